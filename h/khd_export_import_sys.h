// Block and IP export into an export folder, and import of partition database archives (".kdb")
// into the project's design database.
#pragma once

#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "khd_snapshot_sys.h"

class ACF_ASSIGNMENT;
class FIO_PATH;
class HDB_NAMESPACE;
class KDB_PATH;
class KDB_SERVICE;
class KDB_STATE;
class KHD_DESIGN;
class KHD_PARTITION;
struct KDB_VLNV;

namespace KHD_EXPORT_IMPORT {

struct KHD_EXPORT_BLOCK_SETTING {
    bool version_compatible = false;             // a database later software versions can import
    bool exclude_pr_subblocks = false;           // root-recompilable children stay out (computed)
    bool disable_pr_subblock_exclusion = false;  // input of export_block: keep them in
    bool include_entity_sdc_files = false;       // entity-bound SDC files go into the archive
    bool skip_rtlv_files = false;                // no RTL-viewer netlist and name files
    bool report_exported_partitions = false;     // an information message per exported partition
    std::vector<std::string> metadata_options;   // as the metadata library parses them
    std::string user_metadata_path;              // empty when none
};

// Writes the partition named block_name (by VLNV name) and the partitions below it into the folder
// under the VLNV; files lists every state written, in writing order. The live design's marks,
// SDC-preservation and instance assignments are as before when it returns.
// A failure that posts no error of its own (a SIN cache model, a state not written) gives its reason in
// why when given.
bool export_block(KHD_DESIGN& design, const std::string& folder, std::list<FIO_PATH>& files,
                  const std::string& block_name, const KDB_VLNV& vlnv,
                  const KHD_EXPORT_BLOCK_SETTING& setting, std::string* why = nullptr);

// Writes the user's metadata beside the exported partition; true when nothing was asked.
// flow: 0 whole design, 1 partition.
bool export_metadata(const KHD_PARTITION& partition, int flow, const KHD_EXPORT_BLOCK_SETTING& setting);

// The working folder of an export or import, taken for this process (the design-database library's
// working-folder owner: another live owner is waited for), emptied and created; false when it could not
// be (posted: the owner's refusal, or 20695, 20694 or 20692 with the name). Never throws on a name the
// file system refuses.
bool make_working_folder(const std::string& folder);
// ".tmp.<archive file name>" in the current directory, made as make_working_folder makes it; the
// temporaries that exports killed while writing the archive left beside it go. The name is returned even
// when it could not be made (posted).
std::string create_temp_export_folder(const std::string& archive);
// Whether this process still owns the working folder it made (with posted, posted when not): only then
// is what lies in it its own.
bool owns_working_folder(const std::string& folder, bool posted);
// Removes the folder if this process owns it, and lets go of it.
void remove_temp_folder(const std::string& folder);

// Restores the archive into a service on the folder (created empty); *ok tells whether every entry
// was restored. A refused archive writes nothing.
std::unique_ptr<KDB_SERVICE> restore_kdb_archive_to_temp(const std::string& archive,
                                                         const std::string& folder, bool* ok);

// The block checks of an export; false when one refuses (posted).
bool check_block_exportable(KHD_DESIGN& design, KHD_PARTITION& partition, const std::string& block_name,
                            bool exclude_pr_subblocks);
// Instance names of the global signals whose drivers lie in the partition, sorted.
std::vector<std::string> get_global_signals_owned_by_partition(KHD_PARTITION& partition);
bool device_supports_version_compatible_export(KHD_DESIGN& design);

// The version gate of the states stored under the paths of a restored archive; compatible receives
// the compatible mark of the last state examined. False at the first state refused (posted).
bool check_version_compatibility(const std::string& archive_name, KDB_SERVICE& service,
                                 const std::list<KDB_PATH>& paths, bool& compatible);
// The rule for a version-compatible state: its version text and version index.
bool is_version_compatible(const std::string& version, int version_index);

// "<root>_<hex CRC-32>" for a child block of an imported block, unlike the names already imported.
std::string uniquify_imported_block_name(const std::string& root_block_name, const std::string& prefix,
                                         const std::string& block_name, const std::list<KDB_PATH>& imported);

// Binds the instances that the project's ENTITY_REBINDING assignments target below the root hierarchy
// path to their new entities; messages posts one information per rebinding. True when one was.
bool perform_entity_rebinding_eco_on_hdb(HDB_NAMESPACE& ns, const std::string& root_hpath, bool messages);
bool perform_entity_rebinding_eco_on_hdb(HDB_NAMESPACE& ns, const std::string& root_hpath,
                                         const std::vector<ACF_ASSIGNMENT*>& assignments, bool messages);

}  // namespace KHD_EXPORT_IMPORT
