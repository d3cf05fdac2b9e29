// Design utilities of designhub: flat-block export, archive inspection, read-only marks and the
// export rule for partitions.
#pragma once

#include <list>
#include <optional>
#include <string>

#include "core_fio.h"
#include "khd_snapshot_sys.h"
#include "store_kdb.h"

class KHD_DESIGN;
class KHD_PARTITION;

// The file a transceiver atom's reconfiguration settings reference names: an absolute reference as it
// is, a relative one in the current project's directory, else in the working directory; nothing when
// there is no such file.
std::optional<std::string> get_resolved_hssi_reconfig_settings_file_path(const std::string& reference);

namespace KHD_UTILS {

// Exports the flat block's state and the report models of the revision into the directory next to an
// exported design; every path written is appended to files. False at the first failed step.
bool export_flat_block_and_reports(KHD_DESIGN& design, const std::string& directory, bool backup,
                                   std::list<FIO_PATH>& files);

// The latest snapshot of the root partition named in a design-database archive's entries; empty when
// none is named or one of them is not a snapshot name.
std::optional<KHD_SNAPSHOT> get_latest_snapshot_in_archive(const std::list<std::string>& entries);

// Whether an entry has the extension "hdbx" (exact case).
bool has_hdbx_file(const std::list<std::string>& entries);

// Whether the restored import service holds a model named like the service's design.
bool import_service_holds_full_design(KDB_SERVICE* import_service);

// Marks every model of the state read-only or writable; cache models stay writable.
void set_read_only_status(KDB_STATE& state, bool read_only);

// Whether the partition may be offered for export.
bool partition_is_exportable(KHD_DESIGN& design, const KHD_PARTITION& partition);

}  // namespace KHD_UTILS
