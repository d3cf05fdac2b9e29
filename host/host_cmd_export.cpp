// Host commands over block export and import: export a block of the loaded design into a partition
// database archive, list an archive's entries, import an archive as a block of the open project, and
// set an INI switch of the session.
#include <tcl.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <list>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core_cfg_ini.h"
#include "core_fio.h"
#include "core_msg.h"
#include "host_commands.h"
#include "host_preconditions.h"
#include "khd_database_utils_sys.h"
#include "khd_design_sys.h"
#include "khd_export_import_sys.h"
#include "khd_root_sys.h"
#include "store_kcd.h"
#include "store_kdb.h"
#include "store_kdb_archive.h"
#include "sysrt_afm.h"

namespace host_cmd_export {

int fail(Tcl_Interp* interp, const std::string& text) {
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text.c_str(), -1));
    return TCL_ERROR;
}

int set_list(Tcl_Interp* interp, const std::vector<std::string>& items) {
    Tcl_Obj* list = Tcl_NewListObj(0, nullptr);
    for (const std::string& item : items)
        Tcl_ListObjAppendElement(interp, list, Tcl_NewStringObj(item.c_str(), -1));
    Tcl_SetObjResult(interp, list);
    return TCL_OK;
}

// The one option name that is the word or starts with it; empty when none or several are.
std::optional<std::string> match_option(const std::string& word, const std::vector<std::string>& names) {
    std::optional<std::string> found;
    for (const std::string& name : names) {
        if (name == word)
            return name;
        if (!word.empty() && name.compare(0, word.size(), word) == 0) {
            if (found)
                return std::nullopt;
            found = name;
        }
    }
    return found;
}

struct ARGUMENTS {
    std::map<std::string, std::string> values;  // flags hold "1"
    std::vector<std::string> positional;
    bool has(const std::string& name) const { return values.count(name) != 0; }
};

// Parses every word before the command acts: flags, options with one value (exact name or unique
// prefix after "-") and exactly `positional` other words.
bool parse(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[], const std::vector<std::string>& flags,
           const std::vector<std::string>& valued, size_t positional, const std::string& usage,
           ARGUMENTS& args) {
    std::vector<std::string> names = flags;
    names.insert(names.end(), valued.begin(), valued.end());
    for (int i = 1; i < objc; ++i) {
        const std::string word = Tcl_GetString(objv[i]);
        if (word.size() > 1 && word[0] == '-') {
            const std::optional<std::string> name = match_option(word.substr(1), names);
            if (!name) {
                fail(interp, "bad option \"" + word + "\": usage: " + usage);
                return false;
            }
            const bool has_value = std::find(valued.begin(), valued.end(), *name) != valued.end();
            if (has_value && i + 1 == objc) {
                fail(interp, "option \"-" + *name + "\" needs a value: usage: " + usage);
                return false;
            }
            args.values[*name] = has_value ? Tcl_GetString(objv[++i]) : "1";
        } else {
            args.positional.push_back(word);
        }
    }
    if (args.positional.size() != positional) {
        fail(interp, "usage: " + usage);
        return false;
    }
    return true;
}

// The VLNV an exported block's root state is written under; its children go beside it under their
// own names.
const KDB_VLNV k_export_root("_null", "_null", "_kdb_root", "1.0");

const std::vector<std::string> k_export_flags = {"version_compatible", "disable_pr_subblock_exclusion",
                                                 "include_entity_sdc_files", "skip_rtlv_files",
                                                 "report_exported_partitions"};

// A written file's name below the export folder.
std::string entry_below(const std::string& file, const std::string& folder) {
    namespace fs = std::filesystem;
    fs::path relative = fs::path(file).lexically_relative(folder);
    if (relative.empty() || *relative.begin() == "..")
        relative = fs::path(file).lexically_relative(FIO_PATH(folder).become_absolute("").fullpath());
    return relative.generic_string();
}

// Whether the file, its links followed, is the folder or lies below it.
bool lies_inside(const std::string& file, const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code code;
    const fs::path resolved = fs::weakly_canonical(fs::absolute(file, code), code);
    const fs::path root = fs::weakly_canonical(fs::absolute(folder, code), code);
    const fs::path relative = resolved.lexically_relative(root);
    return !relative.empty() && *relative.begin() != "..";
}

// khd_export_block NAME -file ARCHIVE ?-version_compatible? ?-disable_pr_subblock_exclusion?
//   ?-include_entity_sdc_files? ?-skip_rtlv_files? ?-report_exported_partitions?
//   ?-metadata_options NAMES? ?-user_metadata FILE?
// Exports the loaded design's block NAME (by partition name) with the partitions below it into a
// temporary export folder, packs the written files into ARCHIVE and removes the folder. NAMES lists
// product-metadata options separated by ","; FILE is a User Metadata configuration file. Returns the
// packed entries; an error when the export or the packing failed (the export posts its messages, no
// archive is left).
int cmd_export_block(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    std::string usage = "khd_export_block name -file archive";
    for (const std::string& flag : k_export_flags)
        usage += " ?-" + flag + "?";
    usage += " ?-metadata_options names? ?-user_metadata file?";
    ARGUMENTS args;
    if (!parse(interp, objc, objv, k_export_flags, {"file", "metadata_options", "user_metadata"}, 1, usage,
               args))
        return TCL_ERROR;
    if (!args.has("file") || args.values["file"].empty())
        return fail(interp, "usage: " + usage);
    std::vector<std::string> unknown;
    if (args.has("metadata_options"))
        KHD_METADATA_EXPERT::parse_korvane_metadata_options({args.values["metadata_options"]}, &unknown);
    if (!unknown.empty())
        return fail(interp, "unknown metadata option \"" + unknown.front() + "\": usage: " + usage);
    KHD_DESIGN* design = &host_design();
    const std::string archive = args.values["file"];
    if (const std::string refusal = fio_output_target_refusal(archive); !refusal.empty())
        return fail(interp, "cannot write " + archive + ": " + refusal);
    if (const KDB_SERVICE* kdb = KHD_ROOT::get().get_kdb_service();
        kdb != nullptr && lies_inside(archive, kdb->get_root_directory()))
        return fail(interp, "cannot write " + archive +
                                ": it lies inside the open project's design database " +
                                kdb->get_root_directory());
    const std::string& block = args.positional[0];
    KHD_EXPORT_IMPORT::KHD_EXPORT_BLOCK_SETTING setting;
    setting.version_compatible = args.has("version_compatible");
    setting.disable_pr_subblock_exclusion = args.has("disable_pr_subblock_exclusion");
    setting.include_entity_sdc_files = args.has("include_entity_sdc_files");
    setting.skip_rtlv_files = args.has("skip_rtlv_files");
    setting.report_exported_partitions = args.has("report_exported_partitions");
    if (args.has("metadata_options"))
        setting.metadata_options = {args.values["metadata_options"]};
    setting.user_metadata_path = args.has("user_metadata") ? args.values["user_metadata"] : std::string();

    const size_t posted_before = msg_posted_messages().size();
    const std::string folder = KHD_EXPORT_IMPORT::create_temp_export_folder(archive);
    if (!KHD_EXPORT_IMPORT::owns_working_folder(folder, false))
        return fail(interp, "block \"" + block + "\" was not exported: its working folder " + folder +
                                " cannot be made here (" + host_error_since(posted_before) + ")");
    // No other process writes the project while the export reads it.
    KDB_SERVICE* kdb = KHD_ROOT::get().get_kdb_service();
    if (kdb != nullptr && !kdb->lock_for_reading()) {
        KHD_EXPORT_IMPORT::remove_temp_folder(folder);
        return fail(interp, "block \"" + block + "\" was not exported: the project is in use");
    }
    std::list<FIO_PATH> files;
    std::string why;
    const bool exported =
        KHD_EXPORT_IMPORT::export_block(*design, folder, files, block, k_export_root, setting, &why);
    if (kdb != nullptr)
        kdb->unlock_for_reading();
    std::vector<std::string> entries;
    entries.reserve(files.size());
    for (const FIO_PATH& file : files)
        entries.push_back(entry_below(file.fullpath(), folder));
    // Only what this process put in its folder is packed.
    const bool packed = exported && KHD_EXPORT_IMPORT::owns_working_folder(folder, true) &&
                        kdb_archive_pack(archive, folder, entries);
    KHD_EXPORT_IMPORT::remove_temp_folder(folder);
    if (!exported)
        return fail(interp, "block \"" + block + "\" was not exported: " +
                                (why.empty() ? host_error_since(posted_before) : why));
    if (!packed)
        return fail(interp, "cannot pack the export of block \"" + block + "\" into " + archive);
    return set_list(interp, entries);
}

// khd_kdb_content ARCHIVE: the entry names of a partition database archive in stored order.
int cmd_kdb_content(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    ARGUMENTS args;
    if (!parse(interp, objc, objv, {}, {}, 1, "khd_kdb_content archive", args))
        return TCL_ERROR;
    AFM_FILE_INFO_LIST content;
    if (!content.content(args.positional[0]))
        return fail(interp, "cannot read the archive " + args.positional[0]);
    return set_list(interp, {content.get_names().begin(), content.get_names().end()});
}

// khd_import_block ARCHIVE -partition NAME ?-keep? ?-kdb_file?
// Imports the archive as block NAME of the loaded design's database, its own child blocks under new
// names. -keep keeps NAME's other snapshots; -kdb_file imports as a KDB_FILE partition assignment
// does (SDC-preserved states allowed). Returns the imported paths, the block's first; an error when
// refused (posted).
int cmd_import_block(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    const std::string usage = "khd_import_block archive -partition name ?-keep? ?-kdb_file?";
    ARGUMENTS args;
    if (!parse(interp, objc, objv, {"keep", "kdb_file"}, {"partition"}, 1, usage, args))
        return TCL_ERROR;
    if (!args.has("partition") || args.values["partition"].empty())
        return fail(interp, "usage: " + usage);
    KHD_DESIGN* design = &host_design();
    const std::string& archive = args.positional[0];
    // Only a partition of the loaded design takes an archive.
    const std::string block = KDB_PATH(args.values["partition"]).get_name();
    if (!design->get_partition_by_block_name(block))
        return fail(interp, "archive " + archive + " was not imported: the design has no partition \"" +
                                block + "\"");
    std::list<KDB_PATH> imported;
    const size_t posted_before = msg_posted_messages().size();
    if (!design->get_db_utils().import_ip(archive, args.values["partition"], imported, args.has("keep"),
                                          args.has("kdb_file"))) {
        // Every refusal of the import posts its error; the project's database is as it was.
        const std::string why = host_error_since(posted_before);
        return fail(interp, "archive " + archive + " was not imported: " +
                                (why.empty() ? "the project's database could not be written" : why));
    }
    std::vector<std::string> paths;
    for (const KDB_PATH& path : imported)
        paths.push_back(path.as_string());
    return set_list(interp, paths);
}

// host_ini_set NAME VALUE: sets an INI switch for the rest of the session, as a line of korvane.ini
// would. The value is taken as written (a negative number too); the name is one INI name.
int cmd_ini_set(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    if (objc != 3)
        return fail(interp, "usage: host_ini_set name value");
    const std::string name = Tcl_GetString(objv[1]);
    const std::string value = Tcl_GetString(objv[2]);
    const bool named = !name.empty() && !std::isdigit(static_cast<unsigned char>(name[0])) &&
                       std::all_of(name.begin(), name.end(), [](char c) {
                           return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
                       });
    if (!named)
        return fail(interp, "bad INI name \"" + name + "\": must be letters, digits and underscores");
    if (value.find_first_of("\r\n") != std::string::npos)
        return fail(interp, "bad value for INI " + name + ": must be one line");
    cfg_set_value(name, value);
    return TCL_OK;
}

int register_commands(Tcl_Interp* interp) {
    host_create_command(interp, "khd_export_block", cmd_export_block,
                        HOST_NEEDS::DESIGN_LOADED | HOST_NEEDS::CHANGES_SESSION);
    host_create_command(interp, "khd_kdb_content", cmd_kdb_content, HOST_NESTED_OK);
    host_create_command(interp, "khd_import_block", cmd_import_block,
                        HOST_NEEDS::DESIGN_LOADED | HOST_NEEDS::CHANGES_DESIGN);
    host_create_command(interp, "host_ini_set", cmd_ini_set, HOST_NESTED_OK);
    return TCL_OK;
}

const HOST_COMMAND_GROUP k_group(register_commands);

}  // namespace host_cmd_export
