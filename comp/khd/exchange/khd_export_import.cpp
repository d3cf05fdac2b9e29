// Block and IP export, the version gate and naming of imported blocks, and the import of partition
// database archives.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <unordered_set>

#include "atom_atmx.h"
#include "core_cfg_ini.h"
#include "core_err.h"
#include "core_fio.h"
#include "core_fstr.h"
#include "core_gen.h"
#include "core_verno.h"
#include "devstore_dev.h"
#include "devstore_dstr.h"
#include "khd_assert.h"
#include "khd_check_design.h"
#include "khd_check_design_sys.h"
#include "khd_database_model_processing_sys.h"
#include "khd_database_utils_impl.h"
#include "khd_design_sys.h"
#include "khd_design_utils_sys.h"
#include "khd_export_import_sys.h"
#include "khd_kdb_pdb_model_sys.h"
#include "khd_metadata_writer_sys.h"
#include "khd_msg.h"
#include "khd_partition_kinds_sys.h"
#include "khd_partition_sys.h"
#include "khd_root_sys.h"
#include "khd_sdc_dir_model_utils_sys.h"
#include "khd_startup_tables.h"
#include "khd_state_sys.h"
#include "khd_utils_sys.h"
#include "store_acf.h"
#include "store_cdb_constraints.h"
#include "store_cdb_mgr.h"
#include "store_cdb_sgate.h"
#include "store_hdb.h"
#include "store_kcd.h"
#include "store_kdb.h"
#include "store_kdb_archive.h"
#include "sysrt_afm.h"

namespace {

namespace fs = std::filesystem;

// 18634 for an archive that restored but holds a damaged file, which a sub-message names.
void post_damaged_archive(const std::string& archive, const std::string& file) {
    MSG_E* message = khd_msg_import_failed_to_restore_kdb_file(archive);
    message->add_msg(khd_msg_string_message("Damaged file in the archive: " + file));
    khd_post_message(message, nullptr);
}

// Builds text for messages alone; nothing is opened. The path goes in as the caller holds it, so
// the user sees the state's place in the restored archive.
std::string state_file_of(const KDB_PATH& path) {
    return path.as_string() + "/state.kdbs";
}

// Repeats the steps of get_hdb_model_from_kdb, complete to level 5 and then set the model "names",
// so that a message names the path that load tried. It works on a copy; the caller's path keeps
// its model component.
std::string names_path_of(const KDB_SERVICE& service, const KDB_PATH& path) {
    KDB_PATH names = path;
    service.complete_path(names, 5);
    names.set_model("names");
    return names.as_string();
}

// regex_match has to cover the whole text, so "alu_2" passes while "", "a b" and "a/b" do not.
// Names read from stored PARTITION assignments go through this test before they become part of a
// database path.
bool is_block_name_text(const std::string& name) {
    static const std::regex word("[A-Za-z0-9_]+");
    return std::regex_match(name, word);
}

// The path is rebuilt from the VLNV and the snapshot alone, so iteration and model fall away and
// the result is the folder of the whole snapshot. Setting that folder aside therefore covers every
// iteration stored below it.
std::string directory_of_snapshot(const KDB_SERVICE& service, const KDB_PATH& path) {
    KDB_PATH block(path.get_vlnv());
    block.set_snapshot(path.get_snapshot());
    return service.get_root_directory() + "/" + block.as_string();
}

// What an import made and replaced, kept in the service's undo journal so that a failure, or a process
// that dies meanwhile, puts the project's database back.
struct IMPORT_TRANSACTION {
    KDB_SERVICE* kdb = nullptr;
    std::string archive;
    // The caller's list, not owned. Imported block paths are appended while the import runs, and
    // uniquify_imported_block_name reads it to see which names are taken.
    std::list<KDB_PATH>* imported = nullptr;
    // Length of the caller's list when the import began. roll_back shortens the list to this
    // length, so entries the caller brought along survive a failure.
    size_t imported_before = 0;

    // Sets the target snapshot folder aside; with keep_copy a copy stays in place for the import to
    // add to.
    bool set_aside(const std::string& folder, bool keep_copy) {
        return kdb->undo_set_aside(folder, keep_copy);
    }
    // Called before the folder is made, so the journal knows of it even when the process dies
    // between the record and the creation.
    bool will_create(const std::string& folder) { return kdb->undo_record_created(folder); }

    void commit() { kdb->undo_commit(); }

    // Restores the folders first and then the list: with two entries before the import and three
    // added, three are popped from the back and the caller's two remain. This relies on the import
    // appending at the end and nowhere else.
    void roll_back() {
        kdb->undo_roll_back();
        if (imported != nullptr)
            while (imported->size() > imported_before)
                imported->pop_back();
    }
};

// Holds the database for writing while an import changes it; a hold the caller had stays.
class WRITE_HOLD {
  public:
    // Whether the lock was already held is read here, before take() can change the answer. With an
    // outer hold m_had is true and the destructor leaves the lock alone; without one the
    // destructor gives it back on every way out of the import.
    explicit WRITE_HOLD(KDB_SERVICE& kdb) : m_kdb(kdb), m_had(kdb.holds_write_lock()) {}
    ~WRITE_HOLD() {
        if (!m_had)
            m_kdb.release_write_lock();
    }
    WRITE_HOLD(const WRITE_HOLD&) = delete;
    WRITE_HOLD& operator=(const WRITE_HOLD&) = delete;
    bool take() const { return m_kdb.lock_for_writing(); }

  private:
    KDB_SERVICE& m_kdb;
    bool m_had;
};

// Copies the flags of the source state onto the copy and marks it imported.
bool mark_imported_copy(KDB_SERVICE& kdb, const KDB_PATH& source, const KDB_PATH& target) {
    // Both states are loaded, the source's flags and version go onto the copy, and the copy is
    // saved under its own path. Carrying the version over keeps the version that wrote the data on
    // record. The imported mark is set here and not taken from the source, which need not have it.
    KDB_BASIC_STATE from;
    KDB_BASIC_STATE to;
    if (!from.load(&kdb, source, true) || !to.load(&kdb, target, true))
        return false;
    to.set_validity(from.get_validity());
    to.set_compatible(from.get_compatible());
    to.set_emptied(from.get_emptied());
    to.set_sdc_preserved(from.get_sdc_preserved());
    to.set_internal(from.get_internal());
    to.set_version(from.get_version());
    to.set_version_index(from.get_version_index());
    to.set_imported(true);
    return to.save(&kdb, to.get_path());
}

// The last target snapshot path copied, or none.
std::optional<KDB_PATH> import_snapshot(IMPORT_TRANSACTION& txn, const KDB_PATH& source_path,
                                        const KDB_PATH& target_path, bool keep) {
    // Walks the snapshot names in table order, so the path returned is the last one in that order
    // that the source holds. With keep off the target ends with just the source's snapshots: if
    // the source has A and the target A and B, B is set aside too. With keep on, B is not touched
    // and A's new state is added to what is there.
    GEN_PROFILER profiler("KHD", "KHD_DATABASE_UTILS::import_snapshot", "Databases");
    KDB_SERVICE& kdb = *txn.kdb;
    KDB_PATH source = source_path;
    KDB_PATH target = target_path;
    std::optional<KDB_PATH> last;
    for (int index = 0; index < KHD_SNAPSHOT_BASE::s_count; ++index) {
        const std::string name = KHD_SNAPSHOT_BASE::s_names[index];
        source.set_snapshot(name);
        target.set_snapshot(name);
        source.set_iteration(0);
        target.set_iteration(0);
        // Asked before anything is moved. A missing source snapshot still matters when keep is
        // off, because the target's own snapshot of that name has to go.
        const bool source_exists = kdb.state_exists(source);
        const std::string target_folder = directory_of_snapshot(kdb, target);
        if (!keep || source_exists) {
            std::error_code ec;
            // Looked up before set_aside, which with keep off takes the folder away; afterwards
            // the answer would be lost.
            const bool existed = fs::exists(target_folder, ec);
            if (!txn.set_aside(target_folder, keep))
                return std::nullopt;
            // The folder counts as created when it did not exist or when set_aside moved it away.
            // With keep on and an existing folder a copy stays in place and the journal already
            // holds what a roll back needs, so no creation is recorded.
            if ((!existed || !keep) && !txn.will_create(target_folder))
                return std::nullopt;
        }
        if (!source_exists)
            continue;
        khd_debug_printf(1, " KHD::IMPORT_IP Importing snapshot (%s) from:", name.c_str());
        khd_debug_printf(1, "  %s  to", source.as_string().c_str());
        khd_debug_printf(1, "  %s", target.as_string().c_str());
        KDB_PATH resolved_source = source;
        kdb.complete_path(resolved_source, 5);
        if (!kdb.copy(resolved_source, target, 2))
            return std::nullopt;
        // Completed after the copy, because the state that gets the imported mark exists in the
        // target only from then on.
        KDB_PATH resolved_target = target;
        kdb.complete_path(resolved_target, 5);
        if (!mark_imported_copy(kdb, resolved_source, resolved_target))
            return std::nullopt;
        // The source state is deleted after the copy and the marking, since both read it. The path
        // remembered here is the one before completion; khd_import_ip_block completes it again
        // when it loads the names model.
        last = target;
        kdb.delete_path(source);
    }
    // With keep off the target's snapshots have been set aside by now, although nothing came in
    // their place. The empty result makes the import fail, and the roll back returns them.
    if (!last)
        khd_debug_printf(1, " KHD::IMPORT_IP: KDB file contains no valid snapshot to import?");
    return last;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// version gate and naming

namespace KHD_EXPORT_IMPORT {

// Gates in order: the INI override accepts whatever it is given, a state without version text or
// index is refused silently, a version the library calls compatible passes, an older one passes
// within a distance of three, and a later one is refused with a message. An equal index that the
// library did not accept is refused without a message.
bool is_version_compatible(const std::string& version, int version_index) {
    if (cfg_is_on("khd_force_bak_import", false)) {
        // One warning for the process, naming the version that came through first; an archive with
        // many states would otherwise repeat it for each of them.
        static std::once_flag warned;
        std::call_once(
            warned, [&] { khd_post_message(khd_msg_import_skip_database_version_check(version), nullptr); });
        return true;
    }
    if (version.empty() || version_index == -1)
        return false;
    if (ver_is_db_compatible(version))
        return true;
    const int current = ver_get_current_version_index_number();
    // The indices decide which version is older, the offsets how far apart they are. With a
    // current offset of 10, a stored offset of 7 gives 3 and passes, while 6 gives 4 and is
    // refused with a message.
    if (version_index < current) {
        const int32_t current_offset = ver_get_version_offset_from_version_index(current);
        const int32_t stored_offset = ver_get_version_offset_from_version_index(version_index);
        const int32_t diff = current_offset - stored_offset;
        khd_debug_printf(1, "current major version: %d, db info major version: %d, diff: %d", current_offset,
                         stored_offset, diff);
        if (diff <= 3)
            return true;
        khd_post_message(khd_msg_import_unsupported_db_version(), nullptr);
        return false;
    }
    if (version_index > current)
        khd_post_message(khd_msg_cannot_import_later_db_version(), nullptr);
    return false;
}

// Loads the states below the given paths and stops at the first that does not load or does not
// fit, with one message. An empty list, or a first path without states, leaves result false. On
// return compatible holds the flag of the last state that loaded.
bool check_version_compatibility(const std::string& archive_name, KDB_SERVICE& service,
                                 const std::list<KDB_PATH>& paths, bool& compatible) {
    bool result = false;
    for (const KDB_PATH& below : paths) {
        for (const KDB_PATH& path : service.list_paths(below, 0, 5)) {
            KDB_BASIC_STATE state(path);
            if (!state.load(&service, path, true)) {
                // A state the archive promises but does not hold whole.
                post_damaged_archive(archive_name, state_file_of(path));
                return false;
            }
            khd_debug_printf(1, "State(%s) with version \"%s\"", path.as_string().c_str(),
                             state.get_version().c_str());
            // A state exported as version compatible may be older within the range of
            // is_version_compatible. A plain state has to satisfy ver_is_db_compatible, with no
            // allowance for distance.
            compatible = state.get_compatible();
            result = compatible ? is_version_compatible(state.get_version(), state.get_version_index())
                                : ver_is_db_compatible(state.get_version());
            if (!result) {
                khd_debug_printf(1,
                                 "State(%s) with version \"%s\" is not compatible with this version \"%s\". "
                                 "(From archive %s)",
                                 path.as_string().c_str(), state.get_version().c_str(),
                                 ver_get_full_version(true).c_str(), archive_name.c_str());
                khd_post_message(khd_msg_version_incompatible_databases(state.get_version(), archive_name),
                                 nullptr);
                return false;
            }
        }
        if (!result)
            return false;
    }
    return result;
}

// The new name is the root block's name, "_" and the CRC-32 of the block's place in hex. It
// depends on nothing but the arguments, so importing the same archive to the same target gives the
// same names again. The hex is not padded: for root "cpu" a checksum of 0x0000ab12 gives
// "cpu_ab12".
std::string uniquify_imported_block_name(const std::string& root_block_name, const std::string& prefix,
                                         const std::string& block_name, const std::list<KDB_PATH>& imported) {
    const std::string& root_imported_block_name = root_block_name;
    KHD_ASSERT(!root_imported_block_name.empty());
    KHD_ASSERT(!block_name.empty());
    // The table of the common reflected CRC-32, one entry for each byte value, built on first use.
    // Together with the start value of all ones and the inversion at output it gives the usual
    // checksum, so changing a constant here would rename imported blocks.
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    // The names to avoid are those in the imported list. khd_import_ip_block appends a block
    // before it turns to the children, so a child sees its parent's name and the names of siblings
    // imported earlier.
    std::unordered_set<std::string> taken;
    for (const KDB_PATH& path : imported)
        taken.insert(path.get_name());
    const std::string full = prefix + "_" + block_name;
    std::string text = full;
    // The register is not reset between attempts. The first candidate is the checksum of full; the
    // second continues with full and "0", so it is the checksum of full, full and "0" joined. The
    // inversion applies to the printed value and leaves the register as it is.
    uint32_t reg = 0xFFFFFFFFu;
    std::string candidate;
    unsigned attempts = 0;
    for (;; ++attempts) {
        // Fifty candidates are tried, attempts 0 to 49, before the search counts as an internal
        // error.
        if (attempts >= 50)
            KHD_INTERNAL_ERROR("Maybe CRC-32 is a bad hashing algorithm after all...");
        for (const char c : text)
            reg = table[(reg ^ static_cast<unsigned char>(c)) & 0xFFu] ^ (reg >> 8);
        std::ostringstream out;
        out << root_imported_block_name << "_" << std::hex << static_cast<uint32_t>(~reg);
        candidate = out.str();
        text += "0";
        if (taken.count(candidate) == 0)
            break;
    }
    const std::string& unique_block_name = candidate;
    // The caller's root name was accepted as a partition name earlier, and the suffix adds "_" and
    // hex digits. A refusal here therefore means a broken rule in the program and not bad user
    // input.
    if (!KHD_DATABASE_UTILS::valid_partition_name(unique_block_name, false))
        KHD_INTERNAL_ERROR("KHD_DATABASE_UTILS::valid_partition_name(unique_block_name)");
    khd_debug_printf(1, "uniquify_imported_block_name renamed %s with full path %s to %s (%u attempts)",
                     block_name.c_str(), full.c_str(), candidate.c_str(), attempts + 1);
    return candidate;
}

// ---------------------------------------------------------------------------------------------------
// temporary folders and the archive restore

bool make_working_folder(const std::string& folder) {
    // The folder is this process's from before it is emptied until remove_temp_folder: another process's
    // export or import of the same name waits for it or is refused naming it.
    if (!kdb_take_working_folder(folder))
        return false;
    const FIO_PATH path(folder);
    // From here on the folder belongs to this process, so a failure has to give it up as well as
    // post its message. Success leaves the claim in place for the caller, who ends it with
    // remove_temp_folder.
    const auto refused = [&](MSG_POST* message) {
        khd_post_message(message, nullptr);
        kdb_release_working_folder(folder);
        return false;
    };
    // A plain file of that name is removed first. Whatever still exists after that is removed as a
    // tree, so that nothing from an earlier run mixes with the new content.
    if (FIO_FILE_SYSTEM::is_regular_file(path) && !FIO_FILE_SYSTEM::remove(path))
        return refused(khd_msg_failed_to_remove_file(folder));
    if (FIO_FILE_SYSTEM::exists(path) && !FIO_FILE_SYSTEM::remove_recursively(path))
        return refused(khd_msg_failed_to_remove_directory(folder));
    // A name the file system cannot hold (too long, say) ends here as well.
    if (!FIO_FILE_SYSTEM::create(path) || !FIO_FILE_SYSTEM::is_directory(path))
        return refused(khd_msg_failed_to_create_directory(folder));
    return true;
}

// The folder takes the file name part of the archive, so archives of one name in different
// directories share it and wait for each other. The name is returned even when the folder could
// not be made; the caller learns that from owns_working_folder.
std::string create_temp_export_folder(const std::string& archive) {
    const std::string& filename = archive;
    KHD_ASSERT(!filename.empty());
    const std::string folder = ".tmp." + FIO_PATH(archive).filename();
    if (make_working_folder(folder))
        fio_remove_ended_temporaries(archive);  // of earlier exports to the archive killed while writing it
    return folder;
}

bool owns_working_folder(const std::string& folder, bool posted) {
    return kdb_owns_working_folder(folder, posted);
}

// The tree is removed only when this process holds the folder, so another process's work under the
// same name is left alone. The claim is given up last, after the folder is gone, so that nobody
// takes it while it is being emptied.
void remove_temp_folder(const std::string& folder) {
    if (kdb_owns_working_folder(folder, false) && FIO_FILE_SYSTEM::exists(FIO_PATH(folder)))
        FIO_FILE_SYSTEM::remove_recursively(FIO_PATH(folder));
    kdb_release_working_folder(folder);
}

// A service is started on the working folder and the archive unpacked through it. The service
// comes back even when the restore failed, so callers must look at *ok and not at the pointer; ok
// itself may not be null.
std::unique_ptr<KDB_SERVICE> restore_kdb_archive_to_temp(const std::string& archive,
                                                         const std::string& folder, bool* ok) {
    const std::string absolute = FIO_FILE_SYSTEM::get_current_directory() + "/" + folder;
    std::unique_ptr<KDB_SERVICE> import_service = kdb_start_service(folder, absolute, true);
    KHD_ASSERT(import_service);
    bool* success_ptr = ok;
    KHD_ASSERT(success_ptr);
    std::string reason;
    *ok = kdb_restore_archive(*import_service, archive, KHD_DATABASE_UTILS::RESTORATION_PATH_FILTER, &reason);
    // The detailed reason goes to the debug output, while the user gets the message that names the
    // archive.
    if (!*ok) {
        khd_debug_printf(1, "Archive %s refused: %s", archive.c_str(), reason.c_str());
        khd_post_message(khd_msg_import_failed_to_restore_kdb_file(archive), nullptr);
    }
    return import_service;
}

}  // namespace KHD_EXPORT_IMPORT

// ---------------------------------------------------------------------------------------------------
// import

namespace {

// A state whose snapshot folder is no snapshot name makes the archive damaged (posted).
bool check_models_are_not_sdc_preserved(KDB_SERVICE& service, const std::vector<KDB_PATH>& paths,
                                        const std::string& archive, bool* damaged) {
    // The answer is true when a state is marked SDC preserved, the opposite of what the name
    // suggests. False has two meanings, told apart by *damaged: no such state, or a state that
    // could not be judged. The search ends at the first marked state.
    for (const KDB_PATH& path : paths) {
        const std::optional<KHD_SNAPSHOT> snapshot = khd_parse_snapshot_name(path.get_snapshot());
        if (!snapshot) {
            khd_debug_printf(1, "check_models_are_not_sdc_preserved : odd snapshot folder in %s",
                             path.as_string().c_str());
            post_damaged_archive(archive, state_file_of(path));
            *damaged = true;
            return false;
        }
        // States of snapshots before SYNTHESIZED are passed over without being loaded, so damage
        // in one of them is not found here; archive_content_reads loads the states of the archive
        // later.
        if (*snapshot < KHD_SNAPSHOT(KHD_SNAPSHOT::SYNTHESIZED)) {
            khd_debug_printf(1, "check_models_are_not_sdc_preserved : skipped %s", path.as_string().c_str());
            continue;
        }
        KDB_BASIC_STATE state(path);
        if (!state.load(&service, path, true)) {
            post_damaged_archive(archive, state_file_of(path));
            *damaged = true;
            return false;
        }
        khd_debug_printf(1, "check_models_are_not_sdc_preserved : %s has_preserved_flag : %s",
                         path.as_string().c_str(), state.get_sdc_preserved() ? "true" : "false");
        if (state.get_sdc_preserved())
            return true;
    }
    return false;
}

// A model stored in the restored archive, read from there with the project's handler for its type (the
// archive's own service has none); null when there is no such handler or it does not read (the reader's
// error posted).
std::unique_ptr<KDB_MODEL> read_restored_model(const KDB_SERVICE& temp, const KDB_SERVICE& kdb,
                                               const KDB_MODEL_HEADER& header) {
    const KDB_MODEL_HANDLER* handler = kdb.get_handler(header.get_type());
    if (handler == nullptr)
        return nullptr;
    // The file is addressed by the archive's root folder, the header's path and the extension the
    // project's handler gives for the type. The archive's service thus supplies the place and the
    // project's the way to read it.
    const KDB_FILE file(temp.get_root_directory(), header.get_path(), handler->get_type_extension());
    try {
        return std::unique_ptr<KDB_MODEL>(handler->read_model_from_file(header.get_path(), file));
    } catch (const KORVANE_EXCEPTION& e) {
        // The exception may come without an error object, in which case nothing is posted here.
        // The null result still makes archive_content_reads report the archive as damaged.
        if (const KORVANE_ERROR* error = e.get_error())
            error->msg_post(false, nullptr);
        return nullptr;
    }
}

// Every state of the restored archive and every model it holds reads back, models with the project's
// handlers, so that a damaged file refuses the archive (posted) before anything is moved. A model of a
// type the project has no handler for is left to whatever reads it later, as in the project itself.
bool archive_content_reads(KDB_SERVICE& temp, const KDB_SERVICE& kdb, const std::string& archive) {
    // A trial read: the models are loaded and dropped again. It costs time on a large archive, but
    // it runs while the project's database is still untouched.
    for (const KDB_PATH& path : temp.list_paths(KDB_PATH(), 0, 5)) {
        KDB_BASIC_STATE state(path);
        if (!state.load(&temp, path, true)) {
            post_damaged_archive(archive, state_file_of(path));
            return false;
        }
        for (const KDB_MODEL_HEADER& header : temp.list_model_headers(path)) {
            // With this test passed, a null from read_restored_model can no longer mean a missing
            // handler, so it counts as damage.
            if (!kdb.model_type_has_registered_handler(header.get_type()))
                continue;
            if (!read_restored_model(temp, kdb, header)) {
                // The message names the model's first file, or the model itself when the header
                // lists no files.
                const std::vector<std::string>& files = header.get_files();
                post_damaged_archive(
                    archive, path.as_string() + "/" + (files.empty() ? header.get_name() : files.front()));
                return false;
            }
        }
    }
    return true;
}

std::unique_ptr<KDB_SERVICE> restore_and_check(KDB_SERVICE& kdb, const std::string& folder,
                                               const std::string& archive, const KDB_PATH& root,
                                               bool from_kdb_file) {
    // Unpacks the archive and runs the checks that need its content; a null result means the
    // archive was refused. The version gate comes before the models are read, so an archive of an
    // unsupported version gets the version message and is not called damaged because its models do
    // not read.
    bool ok = false;
    std::unique_ptr<KDB_SERVICE> temp = KHD_EXPORT_IMPORT::restore_kdb_archive_to_temp(archive, folder, &ok);
    if (!ok)
        return nullptr;
    temp->set_default_library(kdb.get_default_library());
    // The restore left the exporter's metadata files out: their headers go too, so that the states
    // copy whole.
    for (const KDB_PATH& path : temp->list_paths(KDB_PATH(), 0, 5)) {
        KDB_PATH metadata = path;
        metadata.set_model(KHD_METADATA_STATE::MODEL_NAME);
        temp->delete_path(metadata, false);
    }
    if (KHD_UTILS::import_service_holds_full_design(temp.get())) {
        khd_post_message(khd_msg_import_block_cannot_import_design(FIO_PATH(archive).filename()), nullptr);
        return nullptr;
    }
    // A root block without any state is no block either.
    if (temp->list_paths(root, 0, 5).empty()) {
        khd_post_message(khd_msg_import_block_not_found(archive), nullptr);
        return nullptr;
    }
    // An archive with SDC-preserved states is accepted only when it comes through the KDB file
    // assignment. For another import one such state refuses it. The damage flag is looked at
    // separately because both kinds of false look alike.
    if (!from_kdb_file) {
        bool damaged = false;
        if (check_models_are_not_sdc_preserved(*temp, temp->list_paths(KDB_PATH(), 0, 5), archive,
                                               &damaged)) {
            khd_post_message(khd_msg_import_block_with_sdc_preserved_must_use_kdb_file_asgn(), nullptr);
            return nullptr;
        }
        if (damaged)
            return nullptr;
    }
    bool compatible = false;
    if (!KHD_EXPORT_IMPORT::check_version_compatibility(archive, *temp, {root}, compatible))
        return nullptr;
    if (!archive_content_reads(*temp, kdb, archive))
        return nullptr;
    return temp;
}

// The folder the restored tree was moved to in the project's service, or none (posted).
std::optional<std::string> move_into_project(KDB_SERVICE& temp, IMPORT_TRANSACTION& txn,
                                             const std::string& library) {
    // The move has two steps: inside the restored tree "_null/_null" becomes "_null/<library>",
    // then that folder goes to the same place below the project's root. import_ip addresses the
    // blocks there by the VLNV "/_null/<library>/_kdb_root/1.0". The restored tree is empty of
    // them afterwards, so checks that read the archive come first.
    KDB_SERVICE& kdb = *txn.kdb;
    const std::string null_folder = temp.get_root_directory() + "/_null";
    const std::string restored = null_folder + "/_null";
    const std::string renamed = null_folder + "/" + library;
    if (!kdb_move_directory(restored, renamed)) {
        khd_post_message(khd_msg_failed_to_move_directory(restored, renamed), nullptr);
        return std::nullopt;
    }
    const std::string project_null = kdb.get_root_directory() + "/_null";
    const std::string destination = project_null + "/" + library;
    // The shared "_null" folder is recorded as created only when it is missing, so a roll back
    // does not remove one that was there before. The destination is recorded in any case. Both
    // records precede the creation.
    if ((!FIO_FILE_SYSTEM::exists(FIO_PATH(project_null)) && !txn.will_create(project_null)) ||
        !txn.will_create(destination) || !FIO_FILE_SYSTEM::create(FIO_PATH(project_null))) {
        khd_post_message(khd_msg_failed_to_create_directory(project_null), nullptr);
        return std::nullopt;
    }
    // A file or folder already at the destination is cleared before the move, so the restored tree
    // does not mix with other content.
    if (FIO_FILE_SYSTEM::is_regular_file(FIO_PATH(destination)) &&
        !FIO_FILE_SYSTEM::remove(FIO_PATH(destination))) {
        khd_post_message(khd_msg_failed_to_remove_file(destination), nullptr);
        return std::nullopt;
    }
    if (FIO_FILE_SYSTEM::is_directory(FIO_PATH(destination)) &&
        !FIO_FILE_SYSTEM::remove_recursively(FIO_PATH(destination))) {
        khd_post_message(khd_msg_failed_to_remove_directory(destination), nullptr);
        return std::nullopt;
    }
    if (!kdb_move_directory(renamed, destination)) {
        khd_post_message(khd_msg_failed_to_move_directory(renamed, destination), nullptr);
        return std::nullopt;
    }
    return destination;
}

std::unique_ptr<HDB_MODEL> get_hdb_model_from_kdb(KDB_SERVICE& kdb, const KDB_PATH& path) {
    GEN_PROFILER profiler("KHD", "KHD_DATABASE_UTILS::get_hdb_model_from_kdb", "Databases");
    KDB_PATH names = path;
    kdb.complete_path(names, 5);
    names.set_model("names");
    std::unique_ptr<KDB_MODEL> model(kdb.load_model(names));
    // The type text is compared before the cast, since a model named "names" need not be an HDB
    // model. A missing model and one of another type both give null; in the second case the
    // unique_ptr frees it.
    if (!model || model->get_type() != HDB_MODEL::s_model_type_string)
        return nullptr;
    return std::unique_ptr<HDB_MODEL>(static_cast<HDB_MODEL*>(model.release()));
}

// A path component the target may use below the project's database folder.
bool is_plain_component(const std::string& part) {
    // An empty component passes, which a plain block name needs because it leaves the other
    // components of its path empty. The cast to unsigned char matters where char is signed: bytes
    // from 0x80 up would be negative there and would count as control characters.
    return part != "." && part != ".." && std::none_of(part.begin(), part.end(), [](char c) {
               return c == '\\' || c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
           });
}

// The import target a user gave: a block name, or a path whose components stay below the database
// folder and whose name is a block name; otherwise 18820 with the text as given.
bool valid_import_target(const std::string& target_text) {
    // Checks every component before the name, so that no ".." or separator can lead out of the
    // database folder. A refused component ends the check with the text as the user typed it.
    const KDB_PATH target(target_text);
    for (int component = 0; component < KDB_PATH::NUM_COMPONENTS; ++component) {
        if (!is_plain_component(target.get(component))) {
            khd_post_message(khd_msg_illegal_partition_name(target_text), nullptr);
            return false;
        }
    }
    // When the parsed name equals the whole text the user gave a bare name, and
    // valid_partition_name alone judges it. Inside a longer path the name must also consist of
    // letters, digits and "_".
    if (target.get_name() != target_text && !is_block_name_text(target.get_name())) {
        khd_post_message(khd_msg_illegal_partition_name(target_text), nullptr);
        return false;
    }
    return KHD_DATABASE_UTILS::valid_partition_name(target.get_name(), false);
}

// The partitions below a block on disk: hierarchy path relative to the block -> block name, from
// the names model of the snapshot chosen for each block.
using BLOCK_TREE = std::map<std::string, std::string>;
using LATEST_SNAPSHOT = std::function<std::optional<KHD_SNAPSHOT>(const KDB_PATH&)>;

// A block's partition tree with the snapshot whose names model gave each block (the block's own
// included).
struct BLOCK_VIEW {
    BLOCK_TREE tree;
    // Block name to snapshot name. A block for which no snapshot was found has no entry here
    // although the tree may list it, so readers must not expect the two maps to hold the same
    // blocks.
    std::map<std::string, std::string> snapshots;
};

// Walks depth first and enters each block name once, which ends cycles. A block used at two places
// is listed at both, but its children just below the first: with u1 and u2 both naming X, and v
// inside X naming Y, the tree holds "u1", "u2" and "u1|v", but no "u2|v".
void collect_block_tree(KDB_SERVICE& kdb, const LATEST_SNAPSHOT& latest, KDB_PATH path,
                        const std::string& hpath, BLOCK_VIEW& view, std::set<std::string>& visited) {
    if (!visited.insert(path.get_name()).second)
        return;
    const std::optional<KHD_SNAPSHOT> snapshot = latest(path);
    if (!snapshot)
        return;
    path.set_snapshot(snapshot->to_string());
    view.snapshots[path.get_name()] = snapshot->to_string();
    std::unique_ptr<HDB_MODEL> model = get_hdb_model_from_kdb(kdb, path);
    if (!model)
        return;
    for (HDB_ASSIGNMENT* assignment : KHD_UTILS::get_all_partition_assignments(*model)) {
        const std::string name = assignment->get_value_str();
        // A block's own assignment names the block itself and would look like a child, so it is
        // passed over. Names that are no block names are skipped before they reach a path.
        if (name == path.get_name() || !is_block_name_text(name))
            continue;
        const std::string child_hpath =
            hpath.empty() ? assignment->get_target_str() : hpath + "|" + assignment->get_target_str();
        view.tree.emplace(child_hpath, name);
        // Snapshot, iteration and model are cleared because the parent's choice need not exist for
        // the child; latest picks anew for each block.
        KDB_PATH child = path;
        child.set_name(name);
        child.set_snapshot("");
        child.set_iteration(0);
        child.set_model("");
        collect_block_tree(kdb, latest, child, child_hpath, view, visited);
    }
}

// Starts with an empty hierarchy path, so the keys of the tree are relative to the block. Trees
// taken before and after an import can therefore be compared key by key.
BLOCK_VIEW block_view(KDB_SERVICE& kdb, const LATEST_SNAPSHOT& latest, const KDB_PATH& block) {
    BLOCK_VIEW view;
    std::set<std::string> visited;
    collect_block_tree(kdb, latest, block, "", view, visited);
    return view;
}

bool snapshot_stored(KDB_SERVICE& kdb, KDB_PATH path, KHD_SNAPSHOT snapshot) {
    // The iteration text is kept and put back after the snapshot is set, so the lookup asks for
    // the iteration the caller meant. The path is a copy, and what resolve does to it does not
    // reach the caller.
    const std::string iteration = path.get_iteration_str();
    path.set_snapshot(snapshot.to_string());
    path.set_iteration_str(iteration);
    kdb.resolve(path, 5);
    return kdb.model_exists(path);
}

// The snapshot of a block that goes with a snapshot of the flat block: the same one, else its latest
// below it, else its latest.
LATEST_SNAPSHOT at_or_below(KDB_SERVICE& kdb, const std::string& flat_snapshot,
                            const LATEST_SNAPSHOT& latest) {
    const std::optional<KHD_SNAPSHOT> at = khd_parse_snapshot_name(flat_snapshot);
    // The search goes down from the flat block's snapshot and skips FASTFORWARD. With the flat
    // block at index 5 and the block stored at 3 and 6, it takes 3, not the newer 6; with 6 alone
    // it falls through to latest. The service is captured by reference, so the function must not
    // outlive it.
    return [&kdb, at, latest](const KDB_PATH& path) -> std::optional<KHD_SNAPSHOT> {
        for (int32_t index = at ? at->get_index() : -1; index >= KHD_SNAPSHOT::SOURCE; --index) {
            const KHD_SNAPSHOT snapshot(static_cast<KHD_SNAPSHOT::ENUM>(index));
            if (index != KHD_SNAPSHOT::FASTFORWARD && snapshot_stored(kdb, path, snapshot))
                return snapshot;
        }
        return latest(path);
    };
}

// The snapshots of the flat block, each with the target's partition tree as a load of it finds them.
using FLAT_VIEWS = std::map<std::string, BLOCK_VIEW>;

FLAT_VIEWS flat_views(KDB_SERVICE& kdb, const KDB_VLNV& flat, const LATEST_SNAPSHOT& latest,
                      const KDB_PATH& target) {
    // One view for each snapshot name: further states of a snapshot already seen are passed over,
    // which saves loading the same names models again. import_ip calls this before and after the
    // import and looks up the second result with the keys of the first.
    FLAT_VIEWS views;
    for (const KDB_PATH& state : kdb.list_paths(KDB_PATH(flat), 0, 5))
        if (views.count(state.get_snapshot()) == 0)
            views.emplace(state.get_snapshot(),
                          block_view(kdb, at_or_below(kdb, state.get_snapshot(), latest), target));
    return views;
}

// Old block name -> new one at the same place below the target; "" when the import left no
// partition there.
std::map<std::string, std::string> replaced_partitions(const BLOCK_TREE& before, const BLOCK_TREE& after) {
    // Places decide, not names. Before {u1: A, u2: B, u3: C} and after {u1: A2, u2: B} give {A:
    // A2, C: ""}. B is missing because it kept its name, and partitions found just in the new tree
    // do not appear. For an old name used at several places the first replacement stays.
    std::map<std::string, std::string> replaced;
    for (const auto& [hpath, old_name] : before) {
        const auto itr = after.find(hpath);
        if (itr == after.end())
            replaced.emplace(old_name, "");
        else if (itr->second != old_name)
            replaced.emplace(old_name, itr->second);
    }
    return replaced;
}

// The partition a stored constraint object names; empty for a clock.
std::string partition_of(const CDB_CONSTRAINT_SERIALIZED& object) {
    // The clock alternative is the one held as a pointer and has no partition. Its empty text
    // matches no key of the replacement maps, whose block names are not empty, so clock objects
    // pass through the carrying unchanged.
    return boost::apply_visitor(
        [](const auto& value) -> std::string {
            if constexpr (std::is_pointer_v<std::decay_t<decltype(value)>>)
                return std::string();
            else
                return value.partition.get().cname();
        },
        object);
}

// The stored atom netlists of a block, every snapshot's or one snapshot's; a model that does not read
// stays null.
using STORED_NETLISTS = std::vector<std::unique_ptr<KDB_MODEL>>;

// With a null snapshot the states of every snapshot count. A netlist that does not load keeps its
// place as a null entry, because an empty list has a meaning of its own in same_target: nothing is
// stored.
STORED_NETLISTS stored_netlists(KDB_SERVICE& kdb, const KDB_VLNV& block, const std::string* snapshot) {
    STORED_NETLISTS netlists;
    for (const KDB_PATH& state : kdb.list_paths(KDB_PATH(block), 0, 5)) {
        if (snapshot != nullptr && state.get_snapshot() != *snapshot)
            continue;
        for (const KDB_MODEL_HEADER& header : kdb.list_model_headers(state))
            if (header.get_type() == CDB_ATOM_KDB_MODEL::s_model_type_string)
                netlists.emplace_back(kdb.load_model(header.get_path()));
    }
    return netlists;
}

// What a stored constraint object names in a netlist: the atom's instance path and type, and for a
// terminal its port's type (an output terminal's own name too); "-" where the netlist has no such atom
// or port, "?" for a netlist that did not read.
std::string named_target(const KDB_MODEL* model, const CDB_CONSTRAINT_SERIALIZED& object) {
    // The text is made for comparing netlists, not for the user. An atom gives "path type", such
    // as "u1|ff 3"; an input terminal adds " i7" for its port type, and an output terminal " o7"
    // and its own name.
    const auto* atoms = dynamic_cast<const CDB_ATOM_KDB_MODEL*>(model);
    const CDB_ATOM_NETLIST* netlist = atoms != nullptr ? atoms->get_atom_netlist() : nullptr;
    if (netlist == nullptr)
        return "?";
    // Without unresolved names in the netlist the name is empty and the text starts with a space.
    // Two such netlists are then compared by atom and port type alone.
    const auto name_of = [netlist](const auto* named) {
        return netlist->has_unresolved_names() ? netlist->get_unresolved_name(named) : std::string();
    };
    // An id without an atom gives no text rather than an empty one, so that the visitor can answer
    // "-" and not mistake it for an atom without a name.
    const auto node_text = [&](uint32_t id) -> std::optional<std::string> {
        const CDB_ATOM_NODE* node = netlist->get_atom_by_id(id);
        if (node == nullptr)
            return std::nullopt;
        return name_of(node) + " " + std::to_string(static_cast<int>(node->get_atom_type()));
    };
    using namespace CDB_CONSTRAINT_SOBJ;
    return boost::apply_visitor(
        [&](const auto& value) -> std::string {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_pointer_v<T>) {
                return "clock";
            } else {
                const std::optional<std::string> node = node_text(value.id);
                if (!node)
                    return "-";
                if constexpr (std::is_same_v<T, NODE>) {
                    return *node;
                } else if constexpr (std::is_same_v<T, IPORT>) {
                    // The atom with this id was found just above, so the second lookup is not
                    // null. The port number may still have no terminal, which gives "-".
                    const CDB_ATOM_ITERM* term =
                        netlist->get_atom_by_id(value.id)->get_input_term(static_cast<int>(value.port));
                    return term == nullptr
                               ? "-"
                               : *node + " i" + std::to_string(static_cast<int>(term->get_port_type()));
                } else {
                    const CDB_ATOM_OTERM* term =
                        netlist->get_atom_by_id(value.id)->get_output_term(static_cast<int>(value.port));
                    return term == nullptr
                               ? "-"
                               : *node + " o" + std::to_string(static_cast<int>(term->get_port_type())) +
                                     " " + name_of(term);
                }
            }
        },
        object);
}

// A partition's stored netlists before and after the import.
struct COMPARED_NETLISTS {
    // Both pointers refer to lists held by the BLOCK_NETLISTS maps of import_ip, so those maps
    // have to live until the constraints are done.
    const STORED_NETLISTS* before = nullptr;
    const STORED_NETLISTS* after = nullptr;

    // The object names the same thing after the import: every netlist now stored names what one of
    // those stored before did, and none lacks it.
    bool same_target(const CDB_CONSTRAINT_SERIALIZED& object) const {
        // With old texts {"a 3"}, new netlists giving "a 3" and "a 3" keep the constraint, while
        // "a 3" and "b 3" drop it. When no netlist is stored now, the object counts as the same
        // only if none was stored before either. If there was none before, a new one matches
        // nothing.
        if (after->empty())
            return before->empty();
        std::set<std::string> old_targets;
        for (const std::unique_ptr<KDB_MODEL>& model : *before)
            old_targets.insert(named_target(model.get(), object));
        for (const std::unique_ptr<KDB_MODEL>& model : *after) {
            const std::string target = named_target(model.get(), object);
            if (target == "-" || target == "?" || old_targets.count(target) == 0)
                return false;
        }
        return true;
    }
};

// Block name -> its stored netlists, for the target block and the partitions below it: every
// snapshot's of the blocks of all views, or those of the snapshot one view read.
using BLOCK_NETLISTS = std::map<std::string, STORED_NETLISTS>;

// Loads the netlists of the target and of each partition that some view lists, once for each block
// name. It has to run before the import, which sets the stored files aside; the loaded models keep
// the old content for the comparison.
BLOCK_NETLISTS block_netlists(KDB_SERVICE& kdb, const KDB_PATH& target, const FLAT_VIEWS& views) {
    BLOCK_NETLISTS netlists;
    KDB_VLNV vlnv = target.get_vlnv();
    netlists[vlnv.name] = stored_netlists(kdb, vlnv, nullptr);
    for (const auto& view : views)
        for (const auto& entry : view.second.tree)
            if (vlnv.name = entry.second; netlists.count(vlnv.name) == 0)
                netlists[vlnv.name] = stored_netlists(kdb, vlnv, nullptr);
    return netlists;
}

// Here each block contributes the netlists of the one snapshot its view read, since a load of the
// flat block at that snapshot sees just those.
BLOCK_NETLISTS block_netlists(KDB_SERVICE& kdb, const KDB_PATH& target, const BLOCK_VIEW& view) {
    BLOCK_NETLISTS netlists;
    KDB_VLNV vlnv = target.get_vlnv();
    for (const auto& [name, snapshot] : view.snapshots) {
        vlnv.name = name;
        netlists[name] = stored_netlists(kdb, vlnv, &snapshot);
    }
    // Blocks without a chosen snapshot get an empty list. compared_netlists looks blocks up with
    // at(), which would throw for a name that is missing.
    netlists.try_emplace(target.get_name());
    for (const auto& entry : view.tree)
        netlists.try_emplace(entry.second);
    return netlists;
}

// The partitions, by the names the flat block's constraints use once renamed, whose place the import
// filled again, with their netlists before and after.
std::map<std::string, COMPARED_NETLISTS> compared_netlists(const KDB_PATH& target, const BLOCK_TREE& before,
                                                           const BLOCK_TREE& after,
                                                           const BLOCK_NETLISTS& old_netlists,
                                                           const BLOCK_NETLISTS& new_netlists) {
    // Keys are the new names, because carry_replacements_into_constraints renames the objects
    // before it compares them. The target keeps its name and stands for itself. Places the import
    // left empty are absent; their constraints are removed on another ground.
    std::map<std::string, COMPARED_NETLISTS> compared;
    compared[target.get_name()] = {&old_netlists.at(target.get_name()), &new_netlists.at(target.get_name())};
    for (const auto& [hpath, old_name] : before) {
        const auto itr = after.find(hpath);
        if (itr != after.end())
            compared[itr->second] = {&old_netlists.at(old_name), &new_netlists.at(itr->second)};
    }
    return compared;
}

// An archive whose block (its root or any block of it below) has a partition naming the target or a
// partition above it in the design would contain its target once imported (posted). The blocks the
// archive holds itself come in under new names; only the names it does not hold stay as they are.
bool archive_contains_its_target(KHD_DESIGN& design, KDB_SERVICE& temp, const KDB_SERVICE& kdb,
                                 const KDB_PATH& root, const std::string& archive, const KDB_PATH& target) {
    // Collects the names that may not turn up below the archive: the target and, when the design
    // has a partition for it, the blocks above that. For a target that is not in the design the
    // set holds the target's name alone.
    std::set<std::string> above{target.get_name()};
    if (const auto partition = design.get_partition_by_block_name(target.get_name()))
        for (const KHD_PARTITION* p = partition->get_parent(); p != nullptr; p = p->get_parent())
            above.insert(p->get_vlnv().name);
    std::set<std::string> visited{root.get_name()};
    std::vector<std::string> blocks{root.get_name()};
    // A worklist over the archive's blocks, starting at the root. The visited set lets each name
    // in once, so assignments that form a cycle in the archive do not keep it running.
    while (!blocks.empty()) {
        KDB_PATH block = root;
        block.set_name(blocks.back());
        blocks.pop_back();
        // Looks at each stored state of the block, since the partitions named can differ between
        // snapshots. A names model that is missing or does not read is passed over here.
        for (KDB_PATH state : temp.list_paths(block, 0, 5)) {
            state.set_model("names");
            const KDB_MODEL_HEADER header = temp.get_model_header(state);
            const std::unique_ptr<KDB_MODEL> model = header.get_type() == HDB_MODEL::s_model_type_string
                                                         ? read_restored_model(temp, kdb, header)
                                                         : nullptr;
            if (!model)
                continue;
            for (HDB_ASSIGNMENT* assignment :
                 KHD_UTILS::get_all_partition_assignments(static_cast<HDB_MODEL&>(*model))) {
                const std::string name = assignment->get_value_str();
                // The target "|" is the block's own place and not a partition below it, so its
                // value is no child.
                if (assignment->get_target_str() == "|")
                    continue;
                KDB_PATH child = root;
                child.set_name(name);
                // Held means that the archive has states for the name, so the block will be
                // imported under a new name and cannot meet the target. With target "alu" below
                // "top", an archive naming "top" without holding it is refused; if it holds its
                // own "top", it is not.
                const bool held = is_block_name_text(name) && !temp.list_paths(child, 0, 5).empty();
                if (!held && above.count(name) != 0) {
                    khd_post_message(khd_msg_import_block_contains_its_target(archive, target.get_name()),
                                     nullptr);
                    return true;
                }
                if (held && visited.insert(name).second)
                    blocks.push_back(name);
            }
        }
    }
    return false;
}

// The constraints follow the partitions the import renamed; one that targets a partition the import
// left out is removed with a warning, one that names an atom or terminal the imported netlists no
// longer hold as before is removed and counted. True when anything changed.
bool carry_replacements_into_constraints(CDB_CONSTRAINTS& constraints,
                                         const std::map<std::string, std::string>& replaced,
                                         const std::map<std::string, COMPARED_NETLISTS>& compared,
                                         std::map<std::string, std::set<std::string>>& dropped) {
    // Three passes in a fixed order: remove constraints of partitions that are gone, rename the
    // objects of those that follow, then compare atoms under the new names. Comparing before
    // renaming would look up the old names and find nothing for renamed partitions.
    bool changed = false;
    std::vector<int> removed;
    for (const int id : constraints.get_ids())
        for (const auto& option : constraints.get(id).serialized_options)
            for (const CDB_CONSTRAINT_SERIALIZED& object : option.second) {
                const auto itr = replaced.find(partition_of(object));
                if (itr == replaced.end() || !itr->second.empty())
                    continue;
                // The objects of one constraint come one after another, so a look at the last
                // entry is enough to list and warn once for each constraint. The warning names the
                // first missing partition found.
                if (removed.empty() || removed.back() != id) {
                    removed.push_back(id);
                    khd_post_message(
                        khd_msg_import_dropped_constraint(constraints.get(id).command.cname(), itr->first),
                        nullptr);
                }
            }
    // Removal waits until the walk over the constraints has ended, as it would change what is
    // being walked.
    for (const int id : removed)
        constraints.remove_constraint(id);
    const KSYM design_ns = KSYM::use_namespace(DESIGN_NS::s_name);
    constraints.transform_serialized([&](CDB_CONSTRAINT_SERIALIZED object) {
        // Each object is looked up once by its old name, so with A to B and B to C an object of A
        // becomes B and not C. Empty replacements no longer occur here: the constraints that named
        // those partitions went in the pass before.
        const auto itr = replaced.find(partition_of(object));
        if (itr == replaced.end())
            return object;
        changed = true;
        const KSYM_SCOPED_SYMBOL<DESIGN_NS> partition(KSYM::use(design_ns, itr->second));
        boost::apply_visitor(
            [&](auto& value) {
                if constexpr (!std::is_pointer_v<std::decay_t<decltype(value)>>)
                    value.partition = partition;
            },
            object);
        return object;
    });
    std::vector<int> stale;
    for (const int id : constraints.get_ids())
        for (const auto& option : constraints.get(id).serialized_options)
            for (const CDB_CONSTRAINT_SERIALIZED& object : option.second) {
                const std::string partition = partition_of(object);
                // Partitions the import did not touch have no entry and keep their constraints
                // without a comparison. For the others a single object that no longer names the
                // same thing removes the whole constraint.
                const auto netlists = compared.find(partition);
                if (netlists == compared.end() || netlists->second.same_target(object))
                    continue;
                // Counted by command and id: the same constraint stored at several snapshots counts once.
                dropped[partition].insert(std::string(constraints.get(id).command.cname()) + "#" +
                                          std::to_string(id));
                if (stale.empty() || stale.back() != id)
                    stale.push_back(id);
            }
    for (const int id : stale)
        constraints.remove_constraint(id);
    return changed || !removed.empty() || !stale.empty();
}

// What one snapshot of the flat block carries into its constraints: the partitions replaced below the
// target as a load of that snapshot finds them, and their netlists before and after.
struct FLAT_SNAPSHOT_CHANGE {
    // Old block name to new one, as replaced_partitions gives it; an empty value means that the
    // partition is gone.
    std::map<std::string, std::string> replaced;
    // New block name to the netlists before and after, as compared_netlists gives them.
    std::map<std::string, COMPARED_NETLISTS> compared;
};

// Every stored state of the flat block carries its snapshot's replacements in its constraints model; a
// state it changes is set aside first, so that a failed import puts it back. False when a model was
// not saved.
bool carry_replacements_into_flat_block(IMPORT_TRANSACTION& txn, const KDB_VLNV& flat,
                                        const std::map<std::string, FLAT_SNAPSHOT_CHANGE>& changes) {
    KDB_SERVICE& kdb = *txn.kdb;
    // Snapshot folders already set aside. Several states can lie in one folder, and a second
    // set_aside would take the changed content for the original.
    std::set<std::string> set_aside;
    std::map<std::string, std::set<std::string>> dropped;
    for (KDB_PATH state : kdb.list_paths(KDB_PATH(flat), 0, 5)) {
        state.set_model(CDB_CONSTRAINTS_MGR::get_model_name());
        // States of a snapshot without a recorded change, or without a constraints model, are left
        // as they are.
        const auto change = changes.find(state.get_snapshot());
        if (change == changes.end() || !kdb.model_exists(state))
            continue;
        std::unique_ptr<KDB_MODEL> model(kdb.load_model(state));
        auto* constraints = dynamic_cast<KDB_PDB_MODEL<CDB_CONSTRAINTS_DB>*>(model.get());
        if (constraints == nullptr || constraints->get_payload() == nullptr)
            continue;
        if (!carry_replacements_into_constraints(constraints->get_payload()->get_constraints(),
                                                 change->second.replaced, change->second.compared, dropped))
            continue;
        const std::string folder = directory_of_snapshot(kdb, state);
        // The folder is set aside with a copy left in place, because the save below writes one
        // model into it and the snapshot's other models must stay. It happens after the change in
        // memory and before the first write.
        if (set_aside.insert(folder).second && !txn.set_aside(folder, true))
            return false;
        if (!kdb.save_model(*model))
            return false;
    }
    // Posted after the last state, when the counts cover all snapshots. The sets hold command and
    // id, so a constraint stored at three snapshots adds one to the count of its partition.
    for (const auto& [partition, constraints] : dropped)
        khd_post_message(
            khd_msg_import_dropped_node_constraints(static_cast<int>(constraints.size()), partition),
            nullptr);
    return true;
}

bool new_entity_rebind_during_import_ip() {
    // Read once for the process; a later change of the INI setting has no effect.
    static const bool on = cfg_is_on("new_entity_rebind_during_import_ip", false);
    return on;
}

}  // namespace

bool khd_import_ip_block(IMPORT_TRANSACTION& txn, const KDB_PATH& source_path, const KDB_PATH& target_path,
                         const std::string& root_block_name, const std::string& prefix, bool keep);

bool khd_import_ip_block(IMPORT_TRANSACTION& txn, const KDB_PATH& source_path, const KDB_PATH& target_path,
                         const std::string& root_block_name, const std::string& prefix, bool keep) {
    // Imports one block and then, by recursion, the blocks its names model assigns as partitions.
    // A false result leaves what was done so far in place; import_ip undoes it through the
    // journal.
    GEN_PROFILER profiler("KHD", "KHD_DATABASE_UTILS::IMPL::import_ip_block", "Databases");
    KDB_SERVICE& kdb = *txn.kdb;
    khd_debug_printf(1, "KHD::IMPORT_IP: tries to import block from %s", source_path.as_string().c_str());
    const std::optional<KDB_PATH> imported_path = import_snapshot(txn, source_path, target_path, keep);
    if (!imported_path)
        return false;
    if (imported_path->is_empty())
        KHD_INTERNAL_ERROR("!imported_path.is_empty()");
    // Appended before the children are named, so that none of them gets the name of this block.
    txn.imported->push_back(*imported_path);

    std::unique_ptr<HDB_MODEL> model = get_hdb_model_from_kdb(kdb, *imported_path);
    if (!model) {
        // The block's names model is missing or damaged.
        post_damaged_archive(txn.archive, names_path_of(kdb, *imported_path));
        return false;
    }
    // Gathers whether the names model needs saving, so that it is written once after all children
    // and not once for each.
    bool changed = false;
    for (HDB_ASSIGNMENT* assignment : KHD_UTILS::get_all_partition_assignments(*model)) {
        const std::string child_name = assignment->get_value_str();
        KDB_PATH child_source = source_path;
        if (!is_block_name_text(child_name)) {
            khd_debug_printf(1, " ... skip block name \"%s\" that is no block name.", child_name.c_str());
            continue;
        }
        child_source.set_name(child_name);
        // A child the archive does not hold keeps its name in the assignment, which then refers to
        // whatever block the project has under it. archive_contains_its_target has already refused
        // names that would lead back to the target.
        if (kdb.list_paths(child_source, 0, 5).empty()) {
            khd_debug_printf(1, " ... skip because no model for child block is found.");
            continue;
        }
        khd_debug_printf(1, " KHD::IMPORT_IP Importing child block %s.", child_name.c_str());
        // The text to hash is the block's path through the archive: for target "cpu" the child
        // "alu" hashes "cpu_alu" and its child "add" hashes "cpu_alu_add". The same block name
        // under different parents thus gets different names, all starting with "cpu_".
        const std::string new_name = KHD_EXPORT_IMPORT::uniquify_imported_block_name(
            root_block_name, prefix, child_name, *txn.imported);
        KDB_PATH child_target = target_path;
        child_target.set_name(new_name);
        if (!khd_import_ip_block(txn, child_source, child_target, root_block_name, prefix + "_" + child_name,
                                 keep))
            return false;
        // The assignment gets the new name only after the child and everything below it came in.
        assignment->set_value(new_name);
        changed = true;
        khd_debug_printf(1, " ... changing PARTITION assignment's block name from %s to %s",
                         child_name.c_str(), new_name.c_str());
    }
    if (new_entity_rebind_during_import_ip())
        changed |= KHD_EXPORT_IMPORT::perform_entity_rebinding_eco_on_hdb(*model->get_namespace(), "", true);
    if (changed && !kdb.save_model(*model))
        return false;
    return true;
}

bool KHD_DATABASE_UTILS::import_ip(const std::string& file, const std::string& target_text,
                                   std::list<KDB_PATH>& imported, bool keep, bool from_kdb_file) {
    // The order is fixed: check the target, take the write lock, claim the folder, restore and
    // check the archive, and only then change the project. Up to the creation of the transaction a
    // failure needs no undo, only the removal of the temporary folder.
    KDB_SERVICE* kdb = m_impl->m_kdb_service;
    KHD_ASSERT(kdb != nullptr);
    // The target is checked before anything is written.
    if (!valid_import_target(target_text))
        return false;
    const WRITE_HOLD write_hold(*kdb);
    if (!write_hold.take() || !m_impl->loaded_snapshots_unchanged("import into the design"))
        return false;
    // An import writes the database, not the loaded design: what it replaces is not the design's own.
    const KDB_FOREIGN_WRITES foreign(*kdb);
    const std::string library = kdb->get_import_library_name();
    const std::string folder = ".tmp." + library;
    if (!KHD_EXPORT_IMPORT::make_working_folder(folder))
        return false;
    // The place where the exported root block lies in a restored archive, before move_into_project
    // gives it the import library's name.
    const KDB_PATH restored_root(khd_vlnv_from_path("/_null/_null/_kdb_root/1.0"));
    std::unique_ptr<KDB_SERVICE> temp = restore_and_check(*kdb, folder, file, restored_root, from_kdb_file);
    KDB_PATH target(target_text);
    kdb->complete_path(target, 3);
    // Ownership of the folder is asked again after the restore, since the checks and the move rely
    // on its content. The test for the target reads the archive through temp, so it has to run
    // before the tree is moved out.
    if (!temp || !KHD_EXPORT_IMPORT::owns_working_folder(folder, true) ||
        archive_contains_its_target(m_impl->m_khd_design, *temp, *kdb, restored_root, file, target)) {
        // The service works on the temporary folder, so it ends before the folder is removed.
        temp.reset();
        KHD_EXPORT_IMPORT::remove_temp_folder(folder);
        return false;
    }
    KHD_ASSERT(
        kdb->model_type_has_registered_handler(CDB_SGATE_RECONSTRUCT_ENTRY_KDB_MODEL::s_model_type_string));
    KHD_ASSERT(kdb->model_type_has_registered_handler(
        CDB_SGATE_RECONSTRUCT_HDB_INFO_KDB_MODEL::s_model_type_string));
    IMPORT_TRANSACTION txn;
    txn.kdb = kdb;
    txn.archive = file;
    txn.imported = &imported;
    // Taken before the first block is appended; roll_back shortens the list to this length.
    txn.imported_before = imported.size();
    const std::optional<std::string> moved = move_into_project(*temp, txn, library);
    bool result = moved.has_value();
    const KDB_PATH source(khd_vlnv_from_path("/_null/" + library + "/_kdb_root/1.0"));
    if (result) {
        khd_debug_printf(1, " KHD::IMPORT_IP importing models from %s to %s", source.as_string().c_str(),
                         target.as_string().c_str());
        // The snapshot used for a block when none at or below the flat block's snapshot is stored.
        // It asks the database at the time of the call, so the same function serves both the views
        // before and those after the import.
        const LATEST_SNAPSHOT latest = [this](const KDB_PATH& path) {
            return m_impl->get_latest_snapshot(path, KHD_SNAPSHOT(KHD_SNAPSHOT::SOURCE), false);
        };
        const KDB_VLNV flat = m_impl->m_khd_design.get_flat_block_vlnv();
        // The trees and the netlists of the old state are read before the import replaces them.
        // The netlists are held in memory until the constraints have been compared.
        const FLAT_VIEWS before = flat_views(*kdb, flat, latest, target);
        const BLOCK_NETLISTS old_netlists = block_netlists(*kdb, target, before);
        // The target's name serves as root name and as first prefix, so names of blocks further
        // down begin with it.
        result = khd_import_ip_block(txn, source, target, target.get_name(), target.get_name(), keep);
        // The flat block's constraints name partitions and their nodes: at each of its snapshots, those
        // of the partitions the import renamed there follow, those naming atoms the imported netlists no
        // longer hold as before go.
        if (result) {
            const FLAT_VIEWS after = flat_views(*kdb, flat, latest, target);
            // Holds the netlists that the compared entries in changes point to. A std::map does
            // not move its values when more snapshots are added, so those pointers stay valid
            // until the carrying is done.
            std::map<std::string, BLOCK_NETLISTS> new_netlists;
            std::map<std::string, FLAT_SNAPSHOT_CHANGE> changes;
            for (const auto& [snapshot, view] : before) {
                // The import writes below the target and not to the flat block, so the flat block
                // has the same snapshots as before and at() finds each one.
                const BLOCK_VIEW& now = after.at(snapshot);
                new_netlists[snapshot] = block_netlists(*kdb, target, now);
                changes[snapshot] = {
                    replaced_partitions(view.tree, now.tree),
                    compared_netlists(target, view.tree, now.tree, old_netlists, new_netlists[snapshot])};
            }
            result = carry_replacements_into_flat_block(txn, flat, changes);
        }
    }
    if (result) {
        // The temporary library goes before the commit. While the journal is still open a process
        // that dies here is undone as a whole and leaves no half-removed library behind.
        FIO_FILE_SYSTEM::remove_recursively(FIO_PATH(*moved));
        txn.commit();
    } else {
        txn.roll_back();
    }
    temp.reset();
    KHD_EXPORT_IMPORT::remove_temp_folder(folder);
    return result;
}

// ---------------------------------------------------------------------------------------------------
// export

namespace {

const ACF_VARIABLE_TYPE_ENUM s_auto_export_after_synthesis = static_cast<ACF_VARIABLE_TYPE_ENUM>(182);
const ACF_VARIABLE_TYPE_ENUM s_auto_export_after_fit = static_cast<ACF_VARIABLE_TYPE_ENUM>(183);
const ACF_VARIABLE_TYPE_ENUM s_revision_type = static_cast<ACF_VARIABLE_TYPE_ENUM>(178);

// Returns the partition's live state, not a copy: marks set and models put through it change the
// loaded design. During an export LIVE_DESIGN_GUARD puts them back.
KDB_STATE& kdb_state_of(const KHD_PARTITION& partition) {
    return *partition.get_state(KHD_PARTITION::s_unspecified).get_kdb_state();
}

// Puts the live design back as an export found it, while the exported files keep what the export
// wrote: the internal and SDC-preserved marks of every partition state and the automatic-export
// assignments removed from the exported partition's namespace.
class LIVE_DESIGN_GUARD {
  public:
    // Records the states of all partitions, since the export marks the blocks below the exported
    // one as well. It has to exist before the first mark is set, or it would restore the export's
    // own values.
    explicit LIVE_DESIGN_GUARD(KHD_DESIGN& design) {
        for (KHD_PARTITION& partition : design.get_partitions()) {
            KDB_STATE& state = kdb_state_of(partition);
            const bool had_metadata = std::any_of(
                state.get_models().begin(), state.get_models().end(),
                [](const KDB_MODEL* model) { return model->get_name() == KHD_METADATA_STATE::MODEL_NAME; });
            m_marks.push_back({&state, state.get_internal(), state.get_sdc_preserved(), had_metadata});
        }
    }
    ~LIVE_DESIGN_GUARD() {
        for (const MARKS& marks : m_marks) {
            marks.state->set_internal(marks.internal);
            marks.state->set_sdc_preserved(marks.sdc_preserved);
            // A metadata model an export wrote never stays in the live design.
            if (!marks.had_metadata)
                marks.state->take_model(KHD_METADATA_STATE::MODEL_NAME);
        }
        // The assignments are made anew from the copied values, with one option for each former
        // target. They are new objects, so pointers to the ones removed must not be used after the
        // export.
        for (REMOVED& removed : m_removed) {
            HDB_ASSIGNMENT* assignment = removed.section->create_assignment(removed.info);
            for (HDB_OPTION_TARGET* target : removed.targets)
                assignment->create_option(target);
        }
    }
    LIVE_DESIGN_GUARD(const LIVE_DESIGN_GUARD&) = delete;
    LIVE_DESIGN_GUARD& operator=(const LIVE_DESIGN_GUARD&) = delete;

    // Removes the assignment and its options, to be made again when the export ends.
    void remove(HDB_ASSIGNMENT* assignment) {
        // Every value is copied out before the assignment is destroyed, as nothing can be read
        // from it afterwards.
        REMOVED removed;
        removed.section = assignment->get_section();
        removed.info.section_type = assignment->get_type();
        removed.info.variable = assignment->get_acf_type();
        removed.info.to = assignment->get_target_str();
        removed.info.value = assignment->get_value_str();
        removed.info.from = assignment->get_source_str();
        removed.info.entity = assignment->get_entity_str();
        removed.info.origin = assignment->get_origin();
        // Options are taken from the back and their targets put in at the front, which keeps the
        // order: options for a, b and c are destroyed as c, b, a, and the list ends as a, b, c.
        // Each target is read before its option is destroyed.
        while (!assignment->options().empty()) {
            HDB_OPTION* option = assignment->options().back().get();
            removed.targets.insert(removed.targets.begin(), option->get_target());
            assignment->destroy_option(option);
        }
        removed.section->destroy_assignment(assignment);
        m_removed.push_back(std::move(removed));
    }

  private:
    struct MARKS {
        // Not owned. The partition's state has to outlive the guard, which writes to it in the
        // destructor.
        KDB_STATE* state;
        bool internal;
        bool sdc_preserved;
        bool had_metadata;
    };
    struct REMOVED {
        HDB_SECTION* section = nullptr;
        HDB_CREATE_ASGN_INFO info;
        std::vector<HDB_OPTION_TARGET*> targets;
    };
    std::vector<MARKS> m_marks;
    std::vector<REMOVED> m_removed;
};

// False with the reason in why: no message is posted for these.
bool include_sin_cache_models(KDB_SERVICE& kdb, KDB_STATE& state, std::string& why) {
    // Loads the state's cache models of type "hsd" into the live state, so that the export writes
    // them with the rest. Without a handler it fails even if the block has no such model; with a
    // handler and no model it succeeds and does nothing.
    if (!kdb.model_type_has_registered_handler("hsd")) {
        why =
            "the design database cannot read SIN cache models (type \"hsd\") to include them; INI "
            "dsgn_export_include_sin_cache_models off exports without them";
        return false;
    }
    for (const KDB_MODEL_HEADER& header : kdb.list_model_headers(state.get_path())) {
        if (header.get_type() != "hsd" || header.get_trait() != KDB_MODEL_TRAIT_CACHE)
            continue;
        khd_debug_printf(1, "Include SIN model in KDB_STATE: %s", header.get_path().as_string().c_str());
        KDB_MODEL* model =
            state.get_transient_model(&kdb, header.get_name(), header.get_type(), header.get_trait());
        if (model == nullptr) {
            khd_debug_printf(1, "SIN model not loaded?");
            why = "the SIN cache model " + header.get_path().as_string() + " could not be read";
            return false;
        }
        state.put_model(model);
    }
    return true;
}

}  // namespace

namespace {

// The SDC models are written without their texts while a block export leaves the files out.
class HIDE_SDC_FILES_SCOPE {
  public:
    // Sets a static flag, so it affects every SDC model written while the scope lives. The end
    // sets it to false and not to its earlier value, so one scope must not be put inside another.
    explicit HIDE_SDC_FILES_SCOPE(bool hide) { KHD_SDC_DATABASE_MODEL::s_hide_files_for_exporting = hide; }
    ~HIDE_SDC_FILES_SCOPE() { KHD_SDC_DATABASE_MODEL::s_hide_files_for_exporting = false; }
    HIDE_SDC_FILES_SCOPE(const HIDE_SDC_FILES_SCOPE&) = delete;
    HIDE_SDC_FILES_SCOPE& operator=(const HIDE_SDC_FILES_SCOPE&) = delete;
};

// Brings the exported files and the design's files to one form, as report_ignored_sdc_files
// compares them as text and a relative path would not match its absolute form.
std::string absolute_path(const std::string& path) {
    FIO_PATH full(path);
    full.become_absolute("");
    return full.fullpath();
}

// Tells the user which global and IP SDC files of the project stay out of the archive.
void report_ignored_sdc_files(const KHD_PARTITION& partition, bool exclude_pr_subblocks) {
    // The files to leave out of the report, by absolute path. What the design has beyond them is
    // sorted into global and IP files.
    std::unordered_set<std::string> exported;
    for (const auto& entry :
         KHD_SDC_DIR_MODEL_UTILS::get_list_of_sdc_files_to_export(partition, exclude_pr_subblocks))
        exported.insert(absolute_path(entry.first));
    KHD_DESIGN* design = KHD_ROOT::get().get_design("");
    const HDB_NAMESPACE* flat = design != nullptr ? &design->get_flat().get_hdb() : nullptr;
    const std::optional<std::vector<KHD_SDC_FILE_INTERFACE>> files =
        KHD_SDC_DIR_MODEL_UTILS::get_sdc_files_in_design(flat, false, false);
    if (!files)
        KHD_INTERNAL_ERROR("Failed to retrieve the list of SDC files in the design.");
    std::vector<std::string> global_files;
    std::vector<std::pair<std::string, std::string>> ip_files;  // (absolute path, library)
    for (const KHD_SDC_FILE_INTERFACE& entry : *files) {
        const HDB_SOURCE_FILE* source_file = entry.file;
        KHD_ASSERT(source_file);
        const std::string path = absolute_path(source_file->get_filename());
        if (exported.count(path) != 0) {
            khd_debug_printf(1, "Skipping addition of SDC file \"%s\" to the list of ignored SDC files.",
                             path.c_str());
            continue;
        }
        khd_debug_printf(1, "Adding SDC file \"%s\" to the list of ignored SDC files.", path.c_str());
        // A file with a library is an IP file even if it has an entity as well. One with an entity
        // but no library is neither kind and appears in the debug output alone. The rest are
        // global files.
        if (!source_file->get_library().empty()) {
            khd_debug_printf(1, "Adding SDC file \"%s\" to the list of ignored IP SDC files.", path.c_str());
            ip_files.emplace_back(path, source_file->get_library());
        } else if (source_file->has_entity()) {
            khd_debug_printf(1, "SDC file \"%s\" is not an IP SDC file or a global SDC file.", path.c_str());
        } else {
            khd_debug_printf(1, "Adding SDC file \"%s\" to the list of ignored global SDC files.",
                             path.c_str());
            global_files.push_back(path);
        }
    }
    if (global_files.empty() && ip_files.empty())
        return;
    // One message with a line for each file. Global files are shown by full path, IP files by file
    // name and library.
    MSG_I* message = khd_msg_export_partition_ignored_sdc();
    for (const std::string& path : global_files)
        message->add_msg(khd_msg_export_partition_ignored_global_sdc(path));
    for (const auto& [path, library] : ip_files)
        message->add_msg(khd_msg_export_partition_ignored_ip_sdc(FIO_PATH(path).filename(), library));
    khd_post_message(message, nullptr);
}

bool run_block_checks(KHD_DESIGN& design, KHD_PARTITION& partition, const std::string& block_name,
                      bool exclude_pr_subblocks, LIVE_DESIGN_GUARD& guard) {
    // The checks go on after a failure, so that the user sees every finding at once. Two of them
    // make the result false: the derived option tested first and a missing snapshot. The others
    // post their messages and leave the result as it is.
    bool result = true;
    if (partition.has_derived_option_1813()) {
        khd_post_message(khd_msg_sld_part_cannot_export(block_name), nullptr);
        result = false;
    }
    if (kdb_state_of(partition).get_emptied() ||
        (partition.get_parent() != nullptr &&
         KHD_DATABASE_UTILS::partition_has_any_empty_descendant(&partition)))
        khd_post_message(khd_msg_export_not_allowed_empty_mode(block_name), nullptr);

    // The design's current snapshot must not lie before the first snapshot of the partition. With
    // the design at index 1 and the partition starting at 2, the export has nothing to write for
    // it.
    const KHD_SNAPSHOT current = design.get_db_utils().get_current_snapshot();
    const KHD_SNAPSHOT first = design.get_first_snapshot(partition);
    if (current < first) {
        MSG_E* message = khd_msg_export_missing_snapshot(current.to_string(), partition.get_partition_name(),
                                                         first.to_string());
        // Outside the CDB executable the message is lowered to a warning, yet the result is false
        // either way. export_block then finds no new error and tells the reason through why.
        const std::string exe = FIO_PATH(gen_get_executable_fullpath()).base();
        if (exe != fstr_get_exe_name(FSTR_EXECUTABLE_CDB)) {
            message->set_type(MSG_POST_TYPE_WARNING);
            message->set_severity_level(1);
        }
        khd_post_message(message, nullptr);
        result = false;
    }

    // These messages concern the root partition alone and are left out when the revision type has
    // the value 5. Without PR or COTS partitions the warning's severity is set to 1 once the
    // design is past SYNTHESIZED.
    if (partition.get_parent() == nullptr) {
        const auto* revision_type =
            HDB_DERIVED_OPTION<6>::get_single_option(design.get_flat().get_hdb(), s_revision_type, true);
        if (revision_type == nullptr || static_cast<int>(revision_type->get_value()) != 5) {
            if (KHD_DESIGN_UTILS::has_pr_partition(design) || KHD_DESIGN_UTILS::has_cots_partition(design)) {
                if (!exclude_pr_subblocks)
                    khd_post_message(khd_msg_export_root_without_exclude_subblocks(), nullptr);
            } else {
                MSG_W* message = khd_msg_export_root_with_no_pr_block();
                if (current > KHD_SNAPSHOT(KHD_SNAPSHOT::SYNTHESIZED))
                    message->set_severity_level(1);
                khd_post_message(message, nullptr);
            }
        }
    }
    KHD_CHECK_DESIGN::check_assignment_legality(design, true);
    const ACF_MANAGER* acf_mgr = ACF_MANAGER::get_acf_manager();
    KHD_ASSERT(acf_mgr != 0);

    // Collected first and removed afterwards, because removing an assignment changes the list
    // being walked. The guard keeps what is needed to make them again, so they are absent from the
    // exported names and return to the live design.
    std::vector<HDB_ASSIGNMENT*> auto_exports;
    for (HDB_ASSIGNMENT* assignment : partition.get_hdb().all_assignments())
        if (assignment->get_acf_type() == s_auto_export_after_synthesis ||
            assignment->get_acf_type() == s_auto_export_after_fit)
            auto_exports.push_back(assignment);
    for (HDB_ASSIGNMENT* assignment : auto_exports)
        guard.remove(assignment);

    if (partition.get_parent() != nullptr && !partition.is_root_recompilable())
        KHD_CHECK_DESIGN::warn_on_partition_with_unconstrained_clock(partition);
    if (partition.get_parent() != nullptr && partition.is_root_recompilable())
        khd_post_message(khd_msg_export_root_in_pr_and_cots_reuse_flows(partition.get_partition_name()),
                         nullptr);
    if (partition.get_parent() != nullptr) {
        const std::vector<std::string> signals =
            KHD_EXPORT_IMPORT::get_global_signals_owned_by_partition(partition);
        if (!signals.empty()) {
            MSG_W* message = khd_msg_export_partition_owns_global_signals();
            for (const std::string& name : signals)
                message->add_msg(khd_msg_export_partition_owns_global_signals_iname_list(name));
            khd_post_message(message, nullptr);
        }
    }
    return result;
}

}  // namespace

namespace KHD_EXPORT_IMPORT {

bool check_block_exportable(KHD_DESIGN& design, KHD_PARTITION& partition, const std::string& block_name,
                            bool exclude_pr_subblocks) {
    // The checks alone, with a guard of their own: the assignments taken off by run_block_checks
    // are back when this returns, so asking leaves the design as it was.
    LIVE_DESIGN_GUARD guard(design);
    return run_block_checks(design, partition, block_name, exclude_pr_subblocks, guard);
}

std::vector<std::string> get_global_signals_owned_by_partition(KHD_PARTITION& partition) {
    std::vector<std::string> signals;
    if (!partition.has_netlist())
        return signals;
    // The netlists that count as inside: those of the partition and the partitions below it. A
    // signal that reaches one of the lower partitions has not left the block.
    std::unordered_set<const CDB_ATOM_NETLIST*> netlists;
    for (const KHD_PARTITION& below : partition.tree())
        if (below.has_netlist())
            netlists.insert(&below.get_netlist());
    for (CDB_ATOM_NODE* node : partition.get_netlist().nodes(CDB_TRAVERSE::LOCAL)) {
        if (node->get_node_type() == 2 || node->get_node_type() == 221)
            continue;
        for (CDB_ATOM_OTERM* oterm : node->oterms()) {
            if (oterm == nullptr)
                continue;
            // The first fanout decides whether the signal is global at all. A terminal without
            // fanout is passed over.
            const CDB_ATOM_ITERM* first = oterm->get_first_fanout(CDB_TRAVERSE::FLATTEN);
            if (first == nullptr || !first->is_global())
                continue;
            // One fanout in a netlist outside the set is enough to leave the signal out, so the
            // result lists global signals that stay entirely within the block.
            bool inside = true;
            for (const CDB_ATOM_ITERM* iterm : oterm->cfanout(CDB_TRAVERSE::FLATTEN))
                if (netlists.count(iterm->get_atom()->get_parent_netlist()) == 0) {
                    inside = false;
                    break;
                }
            // A terminal without a name of its own is named by its atom.
            const HDB_INSTANCE_NAME* name = oterm->get_instance_name() != nullptr ? oterm->get_instance_name()
                                                                                  : node->get_instance_name();
            if (inside && name != nullptr)
                signals.push_back(name->get_short_hpath());
        }
    }
    return signals;
}

bool device_supports_version_compatible_export(KHD_DESIGN& design) {
    // A false answer can also mean that no device is known. export_ip therefore asserts a chip
    // database and a valid part before it names the device in its message.
    if (!design.get_flat().has_chip_db()) {
        khd_debug_printf(1, "No cdb_chip_db; can't locate device used");
        return false;
    }
    const DEV_PART_ENUM part = design.get_flat().get_chip_db().get_part_enum();
    if (!(part > DEV_PART_INVALID && part < DEV_PART_GENERIC)) {
        khd_debug_printf(1, "Invalid device part name");
        return false;
    }
    DEV_PART_MANAGER manager;
    const DEV_DEVICE_ENUM device = manager.get_device_of(part);
    const std::string name = dstr_get_user_string(part);
    // Both traits are tested even when the first is missing, so the debug output tells which kinds
    // of export the device lacks. The result is true only with both.
    bool result = true;
    if (!manager.test_device_trait_of(device, static_cast<DEV_DEVICE_TRAIT_ENUM>(30))) {
        khd_debug_printf(1, "Device (%s) does not support exporting post-map version-compatible databases.",
                         name.c_str());
        result = false;
    }
    if (!manager.test_device_trait_of(device, static_cast<DEV_DEVICE_TRAIT_ENUM>(31))) {
        khd_debug_printf(1, "Device (%s) does not support exporting post-fit version-compatible databases.",
                         name.c_str());
        result = false;
    }
    return result;
}

// The flow number comes from export_ip: 0 for a design export and 1 for a block export. True also
// stands for having nothing to write, when neither options nor a user file were given.
bool export_metadata(const KHD_PARTITION& partition, int flow, const KHD_EXPORT_BLOCK_SETTING& setting) {
    khd_debug_printf(1, "Exporting KDB metadata alongside partition \"%s\".",
                     partition.get_partition_name().c_str());
    KHD_METADATA_WRITER writer;
    if (!setting.metadata_options.empty())
        for (KHD_METADATA_STATE::KORVANE_METADATA_BASE::ENUM option :
             KHD_METADATA_EXPERT::parse_korvane_metadata_options(setting.metadata_options))
            writer.add_korvane_metadata_option(option);
    if (!setting.user_metadata_path.empty())
        writer.set_user_metadata_path(FIO_PATH(setting.user_metadata_path));
    // The metadata writer has nothing to write without options or a user metadata file.
    if (setting.metadata_options.empty() && setting.user_metadata_path.empty())
        return true;
    KDB_SERVICE* kdb = KHD_ROOT::get().get_kdb_service();
    KHD_ASSERT(kdb != nullptr);
    return writer.export_metadata(*kdb, partition, static_cast<KHD_METADATA_STATE::EXPORT_FLOW>(flow),
                                  setting.version_compatible, setting.exclude_pr_subblocks,
                                  setting.include_entity_sdc_files);
}

static bool export_block_and_children(KHD_DESIGN& design, const std::string& folder,
                                      std::list<FIO_PATH>& files, const std::string& block_name,
                                      const KDB_VLNV& vlnv, const KHD_EXPORT_BLOCK_SETTING& setting,
                                      std::string& why) {
    // The partition is looked up by partition name, while the name it is exported under comes from
    // vlnv; the two may differ.
    KHD_PARTITION* partition = nullptr;
    for (KHD_PARTITION& candidate : design.get_partitions())
        if (candidate.get_partition_name() == block_name) {
            partition = &candidate;
            break;
        }
    if (partition == nullptr) {
        khd_post_message(khd_msg_databases_missing_from_file_system(block_name), nullptr);
        return false;
    }
    if (partition->get_parent() == nullptr && setting.version_compatible) {
        khd_post_message(khd_msg_root_bak_export_disabled(), nullptr);
        return false;
    }
    // Exclusion of PR sub-blocks is on unless the setting disables it. The setting's own
    // exclude_pr_subblocks is not consulted and is overwritten in the copy passed on.
    bool exclusion = true;
    if (setting.disable_pr_subblock_exclusion) {
        khd_debug_printf(1, "Excluding PR subblocks is disabled");
        exclusion = false;
    }
    // Lives until the function returns and therefore past export_ip. The files are written with
    // the export's marks and without the automatic-export assignments; the live design gets its
    // own values back afterwards.
    LIVE_DESIGN_GUARD guard(design);
    bool result = run_block_checks(design, *partition, block_name, exclusion, guard);
    if (result && setting.include_entity_sdc_files) {
        const auto exported = KHD_SDC_DIR_MODEL_UTILS::get_list_of_sdc_files_to_export(*partition, exclusion);
        if (!exported.empty()) {
            // The set brings the file paths into order and drops repeated ones, since a file may
            // be listed for several entities.
            std::set<std::string> paths;
            for (const auto& entry : exported)
                paths.insert(entry.first);
            MSG_I* message =
                khd_msg_exporting_partition_with_preserved_entity_sdc_info(partition->get_partition_name());
            for (const std::string& path : paths)
                message->add_msg(khd_msg_exporting_entity_sdc_info(path));
            khd_post_message(message, nullptr);
        }
        // Marks the block and everything below it as SDC preserved, without looking at the
        // exclusion of PR sub-blocks. The marks are in the live states, where export_ip picks them
        // up and the guard takes them back.
        std::vector<KHD_PARTITION*> stack{partition};
        while (!stack.empty()) {
            KHD_PARTITION* next = stack.back();
            stack.pop_back();
            KDB_STATE& state = kdb_state_of(*next);
            if (!state.get_sdc_preserved())
                state.set_sdc_preserved(true);
            for (KHD_PARTITION* child = next->get_first_child(); child != nullptr;
                 child = child->get_next_sibling())
                stack.push_back(child);
        }
        report_ignored_sdc_files(*partition, exclusion);
    }
    if (result && cfg_is_on("dsgn_export_include_sin_cache_models", true))
        result = include_sin_cache_models(*design.get_kdb_service(), kdb_state_of(*partition), why);
    // The SDC texts stay hidden while export_ip writes the models, so the scope has to begin
    // before that call and last until it is over.
    const HIDE_SDC_FILES_SCOPE hide(!setting.include_entity_sdc_files);
    if (!result)
        return false;
    KHD_EXPORT_BLOCK_SETTING copy = setting;
    copy.exclude_pr_subblocks = exclusion;
    return design.get_db_utils().export_ip(folder, *partition, vlnv, files, copy, false);
}

bool export_block(KHD_DESIGN& design, const std::string& folder, std::list<FIO_PATH>& files,
                  const std::string& block_name, const KDB_VLNV& vlnv,
                  const KHD_EXPORT_BLOCK_SETTING& setting, std::string* why) {
    std::string reason;
    // The error count before the export shows afterwards whether the user has been told a cause.
    // Only when the count did not change is why filled: with the recorded reason, else with a note
    // that nothing was written, else with the last path added to files.
    const int errors_before = msg_error_count();
    const bool result = export_block_and_children(design, folder, files, block_name, vlnv, setting, reason);
    // A failure that posted no error of its own is told through why.
    if (!result && why != nullptr && msg_error_count() == errors_before)
        *why = !reason.empty() ? reason
               : files.empty() ? "nothing was written"
                               : "the partition state " + files.back().fullpath() + " was not written";
    return result;
}

}  // namespace KHD_EXPORT_IMPORT

namespace {

bool export_rtlv_files(KDB_SERVICE& kdb, const std::string& folder, const KHD_PARTITION& partition,
                       const KDB_VLNV& vlnv, std::list<FIO_PATH>& files) {
    const std::string folder_path = FIO_PATH(folder).become_absolute("").fullpath();
    // Loading and writing these models needs both handlers. They are registered here when the
    // service does not have them, and stay registered after the export.
    if (!kdb.model_type_has_registered_handler(CDB_SGATE_RECONSTRUCT_ENTRY_KDB_MODEL::s_model_type_string)) {
        khd_debug_printf(1, "Register CDB_SGATE_RECONSTRUCT_ENTRY_MODEL_HANDLER.");
        kdb.register_handler(new CDB_SGATE_RECONSTRUCT_ENTRY_MODEL_HANDLER(), {});
    } else {
        khd_debug_printf(1, "The CDB_SGATE_RECONSTRUCT_ENTRY_MODEL_HANDLER is already registered.");
    }
    if (!kdb.model_type_has_registered_handler(
            CDB_SGATE_RECONSTRUCT_HDB_INFO_KDB_MODEL::s_model_type_string)) {
        khd_debug_printf(1, "Register CDB_SGATE_RECONSTRUCT_HDB_INFO_MODEL_HANDLER.");
        kdb.register_handler(new CDB_SGATE_RECONSTRUCT_HDB_INFO_MODEL_HANDLER(), {});
    } else {
        khd_debug_printf(1, "The CDB_SGATE_RECONSTRUCT_HDB_INFO_MODEL_HANDLER is already registered.");
    }
    // The RTL viewer's models lie at the snapshot "partitioned", whatever snapshot the partition
    // is exported at.
    KDB_PATH source = kdb_state_of(partition).get_path();
    source.set_snapshot("partitioned");
    source.set_iteration(0);
    source.set_model("rtlv_netlist");
    // A negative iteration means that no such netlist is stored. That counts as success, as there
    // is nothing to export.
    const int iteration = kdb.get_iteration(source);
    if (iteration < 0)
        return true;
    source.set_iteration(iteration);
    KDB_PATH target(vlnv);
    target.set_snapshot("partitioned");
    target.set_iteration(1);
    // One model per exported state: the pairs are written one after the other.
    auto export_one = [&](const std::string& name) -> std::optional<bool> {
        KDB_PATH path = source;
        path.set_model(name);
        if (!kdb.model_exists(path))
            return std::nullopt;
        KDB_MODEL* model = kdb.load_model(path);
        if (model == nullptr)
            return std::nullopt;
        // A temporary state with this single model is exported to the target, so the partition's
        // live state is not involved. The model is given the target's path first, or it would
        // still carry its place in the project. The target path goes into files once for each
        // model, even when writing failed.
        KDB_BASIC_STATE temporary(target);
        model->set_path(KDB_PATH(target.as_string() + "/" + name));
        temporary.put_model(model);
        const bool ok = temporary.export_models(&kdb, target, folder_path, false);
        files.push_back(FIO_PATH(folder + "/" + target.as_string()));
        return ok;
    };
    // An empty result means that the model is missing or did not load, false that writing failed.
    // The first netlist and its names are both required; without the names the export ends with
    // the netlist alone.
    std::optional<bool> netlist = export_one("rtlv_netlist");
    if (!netlist) {
        khd_debug_printf(1, "Cannot export rtlv_netlist.cdb file for partition %s.",
                         target.get_name().c_str());
        return false;
    }
    bool result = *netlist;
    if (result) {
        std::optional<bool> names = export_one("rtlv_names");
        if (!names) {
            khd_debug_printf(1, "Cannot export rtlv_names.hdb file for partition %s.",
                             target.get_name().c_str());
            return false;
        }
        result = *names;
    }
    // Numbered pairs start at 1 and end at the first missing netlist: with 1, 2 and 4 stored, 4 is
    // not written. Here a netlist without names is accepted, and the loop goes on to the next
    // number.
    for (int n = 1; result; ++n) {
        std::optional<bool> pair_netlist = export_one("rtlv_netlist" + std::to_string(n));
        if (!pair_netlist)
            break;
        result = *pair_netlist;
        if (std::optional<bool> pair_names = export_one("rtlv_names" + std::to_string(n)))
            result = result && *pair_names;
    }
    return result;
}

}  // namespace

bool KHD_DATABASE_UTILS::export_ip(const std::string& folder, KHD_PARTITION& partition, const KDB_VLNV& vlnv,
                                   std::list<FIO_PATH>& files,
                                   const KHD_EXPORT_IMPORT::KHD_EXPORT_BLOCK_SETTING& setting,
                                   bool design_export) {
    // Children are exported before the block itself, so files lists the lowest blocks first. The
    // recursion runs with the same setting, and the device check is repeated at each level.
    KHD_DESIGN& design = m_impl->m_khd_design;
    KDB_SERVICE* kdb = m_impl->m_kdb_service;
    if (setting.version_compatible) {
        if (!KHD_EXPORT_IMPORT::device_supports_version_compatible_export(design)) {
            if (cfg_is_on("khd_force_bak_export", false)) {
                khd_debug_printf(
                    1,
                    "Device does not support exporting version-compatible databases - export forced by INI");
            } else {
                // The device test also fails without a chip database or a valid part. The message
                // below needs the part's name, so both are required from here on.
                KHD_ASSERT(m_impl->m_khd_design.get_flat().has_chip_db());
                const DEV_PART_ENUM dev_part_enum = design.get_flat().get_chip_db().get_part_enum();
                KHD_ASSERT((dev_part_enum > DEV_PART_INVALID) && (dev_part_enum < DEV_PART_GENERIC));
                khd_post_message(
                    khd_msg_bak_export_unsupported_by_device(dstr_get_user_string(dev_part_enum)), nullptr);
                khd_debug_printf(1, "Use the INI khd_force_bak_export=on to override this error message");
                return false;
            }
        }
    }
    for (KHD_PARTITION* child = partition.get_first_child(); child != nullptr;
         child = child->get_next_sibling()) {
        if (child->is_root_recompilable() && setting.exclude_pr_subblocks) {
            continue;
        }
        // A child keeps its own block name and takes the other components from the VLNV being
        // exported to, so the whole tree lies together even when the top block is exported under
        // another name.
        KDB_VLNV child_vlnv = vlnv;
        child_vlnv.name = child->get_vlnv().name;
        child_vlnv = khd_vlnv_from_path(child_vlnv.to_path_string());
        KDB_STATE& child_state = kdb_state_of(*child);
        // In a block export the children are marked internal before they are exported. The same
        // call for the child then sees the mark and writes no metadata, so metadata goes with the
        // top block alone.
        if (!child_state.get_internal() && !design_export)
            child_state.set_internal(true);
        if (!export_ip(folder, *child, child_vlnv, files, setting, design_export))
            return false;
    }
    if (!m_impl->check_flat_netlist_exportable())
        return false;
    KDB_STATE& state = kdb_state_of(partition);
    bool metadata = false;
    if (design_export) {
        if (setting.include_entity_sdc_files)
            state.set_sdc_preserved(true);
        // A design export writes metadata for the root partition only, a block export for a state
        // that is not marked internal. The result of the metadata writer does not stop the export.
        metadata = partition.get_parent() == nullptr;
    } else {
        metadata = !state.get_internal();
    }
    if (metadata)
        KHD_EXPORT_IMPORT::export_metadata(partition, design_export ? 0 : 1, setting);
    KHD_DATABASE_MODEL_UTILS::load_included_directory_models(state, kdb);
    if (setting.version_compatible) {
        // A version-compatible export carries an additional atom traits model. It is created at
        // the state's own path and put into the state, so that export_models writes it with the
        // others.
        KDB_PATH traits_path = state.get_path();
        traits_path.set_model(ATMX_ATOM_TRAITS_MODEL::s_model_type_string);
        KDB_MODEL* traits_model = kdb->create_model(ATMX_ATOM_TRAITS_MODEL::s_model_type_string, traits_path,
                                                    KDB_MODEL_TRAIT_INCLUDE);
        KHD_ASSERT(traits_model != nullptr);
        state.put_model(traits_model);
    }
    // The target keeps the state's snapshot but takes the VLNV asked for. The iteration is fixed
    // at 1, so exported paths do not depend on how often the project was compiled.
    KDB_PATH target = state.get_path();
    target.set_vlnv(vlnv);
    target.set_iteration(1);
    target.set_model("");
    const bool result = state.export_models(kdb, target, FIO_PATH(folder).become_absolute("").fullpath(),
                                            setting.version_compatible);
    // The metadata writer put its model into the live state, never into the service: it goes from there.
    if (metadata && !state.take_model(KHD_METADATA_STATE::MODEL_NAME))
        khd_debug_printf(1, "Failed to delete the generated KDB metadata model.");
    // Added even when writing failed: export_block uses the last entry to name the state that was
    // not written.
    files.push_back(FIO_PATH(folder + "/" + target.as_string()));
    // The RTL viewer's files are an extra. A failure there goes to the debug output and does not
    // change the result, because the partition itself has been written.
    if (result && !setting.skip_rtlv_files && !setting.version_compatible &&
        cfg_is_on("new_khd_netlist_for_rtlv", true) &&
        !export_rtlv_files(*kdb, folder, partition, vlnv, files))
        khd_debug_printf(1, "Failed to export files for RTL Viewer for %s.", target.get_name().c_str());
    if (result && setting.report_exported_partitions)
        khd_post_message(khd_msg_included_partition_in_export_block(partition.get_partition_name()), nullptr);
    return result;
}

// Asks the flat block's loaded names model and not the partition's, so the answer is the same for
// each block of one export. A model without a namespace passes; a missing model is a broken
// precondition.
bool KHD_DATABASE_UTILS::IMPL::check_flat_netlist_exportable() {
    KDB_MODEL* model = m_khd_design.get_flat().get_kdb_state()->get_model("names");
    HDB_MODEL* flat_names = model != nullptr && model->get_type() == HDB_MODEL::s_model_type_string
                                ? static_cast<HDB_MODEL*>(model)
                                : nullptr;
    KHD_ASSERT(flat_names != nullptr);
    if (flat_names->get_namespace() != nullptr && flat_names->get_namespace()->test_compile_status(6)) {
        khd_post_message(khd_msg_bak_not_allowed_bak_timing_analysis_mode(), nullptr);
        return false;
    }
    return true;
}

std::optional<bool> KHD_DATABASE_UTILS::check_ip_before_import(const std::string& partition_name,
                                                               const std::string& hpath,
                                                               const std::string& file) {
    return m_impl->check_ip_before_import(partition_name, hpath, file);
}

bool KHD_DATABASE_UTILS::perform_eco_on_imported_partition(const KHD_PARTITION& partition) {
    // A partition without an instance name gets the empty path, which relative_target reads as the
    // root: assignment targets are then used as they stand.
    const std::string hpath = partition.get_instance_name() != nullptr
                                  ? partition.get_instance_name()->get_short_hpath()
                                  : std::string();
    return m_impl->perform_eco_on_imported_partition(KDB_PATH(partition.get_vlnv()), hpath);
}

// ---------------------------------------------------------------------------------------------------
// import check and the entity-rebind change of imported partitions

std::optional<bool> KHD_DATABASE_UTILS::IMPL::check_ip_before_import(const std::string& partition_name,
                                                                     const std::string& hpath,
                                                                     const std::string& file) const {
    khd_debug_printf(2, "check_ip_before_import on partition name:%s hpath:%s kdb file:%s",
                     partition_name.c_str(), hpath.c_str(), file.c_str());
    // An empty result means that the archive was refused or could not be judged. In this first
    // case no message is posted here; the later refusals that look at the archive's snapshot or
    // files post theirs.
    if (KHD_UTILS::is_below_preserved_partition(hpath))
        return std::nullopt;
    AFM_FILE_INFO_LIST content;
    if (!content.content(file)) {
        khd_debug_printf(2, "An error occurs when reading content of kdb_file");
        return std::nullopt;
    }
    const std::string name = FIO_PATH(file).filename();
    // The snapshot is worked out from the file names in the archive's listing, so nothing has to
    // be unpacked for this check. Without a recognised snapshot the archive is reported as a
    // design.
    const std::optional<KHD_SNAPSHOT> archive_snapshot =
        KHD_UTILS::get_latest_snapshot_in_archive(content.get_names());
    if (!archive_snapshot) {
        khd_post_message(khd_msg_import_block_cannot_import_design(name), nullptr);
        return std::nullopt;
    }
    if (KHD_UTILS::has_hdbx_file(content.get_names())) {
        khd_post_message(khd_msg_invalid_bak_kdb_file_partition(name), nullptr);
        return std::nullopt;
    }
    khd_debug_printf(3, "Found kdb_snapshot:%s", archive_snapshot->to_string().c_str());
    // An archive at WYSIWYG or before it is refused; the first snapshot accepted is the one after
    // it.
    if (*archive_snapshot <= KHD_SNAPSHOT(KHD_SNAPSHOT::WYSIWYG)) {
        khd_post_message(khd_msg_invalid_pre_synthesized_import(name, archive_snapshot->to_string()),
                         nullptr);
        return std::nullopt;
    }
    KHD_SNAPSHOT preserve;
    if (!get_preserve_snapshot_from_assignment(hpath, preserve))
        return std::nullopt;
    // Without a snapshot to preserve there is nothing to compare, and the archive is accepted at
    // the snapshot found above. Otherwise the comparison of the two snapshots decides.
    if (preserve == KHD_SNAPSHOT(KHD_SNAPSHOT::NONE)) {
        khd_debug_printf(2, "Import kdb_file %s at %s", file.c_str(), archive_snapshot->to_string().c_str());
        return true;
    }
    return KHD_CHECK_DESIGN::check_ip_import_against_preserved_snapshot(
        m_khd_design, preserve, *archive_snapshot, partition_name, name);
}

namespace {

const ACF_VARIABLE_TYPE_ENUM s_partition_variable = static_cast<ACF_VARIABLE_TYPE_ENUM>(1798);
const ACF_VARIABLE_TYPE_ENUM s_entity_rebinding_variable = static_cast<ACF_VARIABLE_TYPE_ENUM>(1802);

// The target relative to the root hierarchy path, which must end at a "|" of the target; none when
// the target is not below it.
std::optional<std::string> relative_target(const std::string& target, const std::string& root_hpath) {
    // With root "u1" the target "u1|a" gives "a", "u1" gives the empty text and "u1x|a" gives
    // none. A root written as "u1|" gives "a" for "u1|a" as well, and an empty root returns the
    // target unchanged.
    if (root_hpath.empty())
        return target;
    if (target.compare(0, root_hpath.size(), root_hpath) != 0)
        return std::nullopt;
    const std::string rest = target.substr(root_hpath.size());
    if (root_hpath.back() != '|' && !rest.empty() && rest.front() != '|')
        return std::nullopt;  // "u1" is no prefix of "u1x|a"
    return rest.empty() || rest.front() != '|' ? rest : rest.substr(1);
}

HDB_INSTANCE_NAME* find_relative(HDB_NAMESPACE& ns, const std::string& relative) {
    // The empty relative path stands for the partition's own root. It finds nothing, so an
    // assignment to the partition itself changes nothing inside it.
    if (ns.get_root() == nullptr || relative.empty())
        return nullptr;
    return ns.get_root()->find_in_descendants(relative, false, HDB_SCOPE_LINKED);
}

bool rename_imported_partition_assignments(const std::string& root_hpath, HDB_NAMESPACE& ns,
                                           const ACF_ASSIGNMENT_LIST& assignments) {
    // Gives partitions inside an imported block the names the project's assignments ask for.
    // Targets outside the block, instances that do not exist and instances without a PARTITION
    // option are passed over.
    bool result = false;
    for (const ACF_ASSIGNMENT* assignment : assignments) {
        const std::optional<std::string> relative =
            relative_target(assignment->get_target() ? assignment->get_target() : "", root_hpath);
        if (!relative)
            continue;
        khd_debug_printf(1, "Before... perform rename on looking for relative name:(%s) root_hpath:(%s)\n",
                         relative->c_str(), root_hpath.c_str());
        HDB_INSTANCE_NAME* instance = find_relative(ns, *relative);
        if (instance == nullptr)
            continue;
        HDB_OPTION* option = HDB_OPTION::get_option(instance, s_partition_variable, false, 0);
        if (option == nullptr || option->get_assignment() == nullptr)
            continue;
        // At least one of these two options must be set on the instance; a PARTITION assignment
        // without either keeps its name.
        if (HDB_OPTION::get_option(instance, static_cast<ACF_VARIABLE_TYPE_ENUM>(1809), false, 0) ==
                nullptr &&
            HDB_OPTION::get_option(instance, static_cast<ACF_VARIABLE_TYPE_ENUM>(1810), false, 0) == nullptr)
            continue;
        // The old name is copied, since its assignment is destroyed before the message is posted.
        // An equal name is skipped, so running the change a second time neither posts nor saves
        // anything for it.
        const std::string old_value = option->get_assignment()->get_value_str();
        const std::string& value = assignment->get_value();
        if (old_value == value)
            continue;
        HDB_ASSIGNMENT* old = option->get_assignment();
        HDB_SECTION* section = old->get_section();
        // Type and target text are taken from the old assignment before it is destroyed. The old
        // one goes before the new one is made, so the section does not hold two for the same
        // instance. The new assignment takes effect on the instance through its option.
        HDB_CREATE_ASGN_INFO info;
        info.section_type = old->get_type();
        info.variable = s_partition_variable;
        info.instance_name = instance;
        info.to = old->get_target_str();
        info.value = value;
        info.origin = HDB_ORIGIN_SETTINGS_FILE;
        section->destroy_assignment(old);
        section->create_assignment(info)->create_option(instance);
        khd_post_message(khd_msg_rename_imported_partition(old_value, value), nullptr);
        result = true;
    }
    return result;
}

void dump_rtlv_names(HDB_NAMESPACE& ns, const char* heading) {
    if (!cfg_is_on("new_entity_rebind_hdb_dump", false))
        return;
    khd_debug_printf(1, "HDB names (%s)", heading);
    for (const HDB_INSTANCE_NAME* name : ns.get_root()->descendants(HDB_SCOPE_LINKED))
        khd_debug_printf(
            1, "- %s \t Entity = %s", name->get_short_hpath().c_str(),
            name->get_source_component() != nullptr ? name->get_source_component()->get_name().c_str() : "");
}

// Rebinds the instances of the partition's RTL-viewer names; true when they changed and were saved.
bool perform_entity_rebind_eco_on_rtlv_things(KDB_SERVICE& kdb, KDB_PATH path, const std::string& hpath,
                                              const ACF_ASSIGNMENT_LIST& rebindings) {
    khd_debug_printf(1, "perform_entity_rebind_eco_on_rtlv_things() on partition (VLNV=%s) hpath=%s",
                     path.as_string().c_str(), hpath.c_str());
    // Whatever snapshot the caller found for the partition, these names are read from
    // "partitioned". Clearing the iteration and the model leaves it to the load to find them.
    path.set_snapshot("partitioned");
    path.set_iteration(0);
    path.set_model("");
    CDB_SGATE_RECONSTRUCT::MODELS models = CDB_SGATE_RECONSTRUCT::load_elab_db(&kdb, path);
    if (!models.first)
        return false;
    if (!models.second) {
        // An export writes the netlist alone when the names are missing.
        khd_debug_printf(1, "No rtlv_names beside rtlv_netlist for %s.", path.as_string().c_str());
        return false;
    }
    // The names are linked before the search, because find_relative and the dump look through the
    // linked scope. The linker is kept until the function ends, past the save.
    std::unique_ptr<HDB_MODEL_LINKER> linker(hdb_create_model_linker());
    CDB_SGATE_RECONSTRUCT::link_elab_dbs(linker.get(), models);
    HDB_NAMESPACE& ns = *models.second->get_namespace();
    dump_rtlv_names(ns, "BEFORE Entity_rebind RTLV");
    // Called without messages, as the same rebindings were already reported for the partition's
    // main names model.
    const bool changed = KHD_EXPORT_IMPORT::perform_entity_rebinding_eco_on_hdb(ns, hpath, rebindings, false);
    dump_rtlv_names(ns, "AFTER Entity_rebind RTLV");
    return changed && CDB_SGATE_RECONSTRUCT::save_elab_hdb(&kdb, models.second.get());
}

}  // namespace

namespace KHD_EXPORT_IMPORT {

bool perform_entity_rebinding_eco_on_hdb(HDB_NAMESPACE& ns, const std::string& root_hpath, bool messages) {
    return perform_entity_rebinding_eco_on_hdb(
        ns, root_hpath, KHD_UTILS::get_acf_instance_assignments(s_entity_rebinding_variable), messages);
}

// Gives the instances named by the assignments another source component. An assignment that finds
// its instance counts as a change even if the entity was already the new one, since the two are
// not compared.
bool perform_entity_rebinding_eco_on_hdb(HDB_NAMESPACE& ns, const std::string& root_hpath,
                                         const ACF_ASSIGNMENT_LIST& assignments, bool messages) {
    bool result = false;
    for (const ACF_ASSIGNMENT* assignment : assignments) {
        const std::string target = assignment->get_target() ? assignment->get_target() : "";
        const std::optional<std::string> relative = relative_target(target, root_hpath);
        if (!relative)
            continue;
        khd_debug_printf(
            1, "... perform_entity_rebinding_eco_on_hdb looking for relative name %s root_hpath(%s)",
            relative->c_str(), root_hpath.c_str());
        HDB_INSTANCE_NAME* instance = find_relative(ns, *relative);
        if (instance == nullptr)
            continue;
        khd_debug_printf(1, "... Found name to ENTITY_REBIND\n");
        HDB_SOURCE_COMPONENT* old_component = instance->get_source_component();
        const std::string old_entity = old_component != nullptr ? old_component->get_name() : std::string();
        const std::string& new_entity = assignment->get_value();
        // An existing component of that name is used again; one is created only when the namespace
        // has none.
        HDB_SOURCE_COMPONENT* component = ns.find_source_component(new_entity);
        if (component == nullptr)
            component = ns.create_source_component(new_entity);
        // By default just the named instance changes. Without an old component this way is taken
        // in any case: the walk below compares with the old component, and a null there would
        // match every instance that has none.
        if (cfg_is_on("new_entity_rebind_uniquify", true) || old_component == nullptr) {
            instance->set_source_component(component);
        } else {
            // Every instance sharing the old entity follows it.
            std::vector<HDB_INSTANCE_NAME*> stack{ns.get_root()};
            while (!stack.empty()) {
                HDB_INSTANCE_NAME* next = stack.back();
                stack.pop_back();
                if (next == nullptr)
                    continue;
                if (next->get_source_component() == old_component)
                    next->set_source_component(component);
                for (HDB_INSTANCE_NAME* child : next->children())
                    stack.push_back(child);
            }
        }
        if (messages)
            khd_post_message(khd_msg_rebinding_entity_in_partition(target, old_entity, new_entity), nullptr);
        result = true;
    }
    return result;
}

}  // namespace KHD_EXPORT_IMPORT

bool KHD_DATABASE_UTILS::IMPL::perform_eco_on_imported_partition(KDB_PATH path, std::string hpath) {
    // A new set for each call from outside, shared by the whole recursion below it.
    std::set<std::string> visited;
    return perform_eco_on_imported_partition(path, hpath, visited);
}

bool KHD_DATABASE_UTILS::IMPL::perform_eco_on_imported_partition(KDB_PATH path, std::string hpath,
                                                                 std::set<std::string>& visited) {
    GEN_PROFILER profiler("KHD", "KHD_DATABASE_UTILS::IMPL::perform_eco_on_imported_partition", "Databases");
    // Three reasons to do nothing: the INI setting is off, the project has neither kind of
    // assignment, or the block was visited before. Visits go by block name, so a block used at two
    // places is handled for the hierarchy path reached first.
    if (!cfg_is_on("new_entity_rebind", true))
        return false;
    const ACF_ASSIGNMENT_LIST rebindings =
        KHD_UTILS::get_acf_instance_assignments(s_entity_rebinding_variable);
    const ACF_ASSIGNMENT_LIST partitions = KHD_UTILS::get_acf_instance_assignments(s_partition_variable);
    if (rebindings.empty() && partitions.empty())
        return false;
    // An imported PARTITION cycle A -> B -> A is walked once.
    if (!visited.insert(path.get_name()).second)
        return false;
    bool result = false;
    const std::optional<KHD_SNAPSHOT> snapshot =
        get_latest_snapshot(path, KHD_SNAPSHOT(KHD_SNAPSHOT::SOURCE), true);
    khd_debug_printf(1, "perform_eco_on_imported_partition on vlnv:%s hpath:%s", path.as_string().c_str(),
                     hpath.c_str());
    if (snapshot) {
        // The newest snapshot stored is the one changed; others keep their names as they are.
        // Without a snapshot or a readable names model nothing is changed, and the blocks below
        // are not visited either.
        path.set_snapshot(snapshot->to_string());
        std::unique_ptr<HDB_MODEL> model = get_hdb_model_from_kdb(*m_kdb_service, path);
        if (model && model->get_namespace() != nullptr) {
            HDB_NAMESPACE& ns = *model->get_namespace();
            bool changed = false;
            if (!rebindings.empty()) {
                changed = KHD_EXPORT_IMPORT::perform_entity_rebinding_eco_on_hdb(ns, hpath, rebindings, true);
                if (cfg_is_on("new_entity_rebind_for_rtlv", true)) {
                    khd_debug_printf(
                        1,
                        "KHD_UTIL::perform_entity_rebind_eco() checking if ENTITY_REBIND needs to be "
                        "performed on this partition (%s)...",
                        hpath.c_str());
                    // Works on models of its own and saves them itself, so its result is not
                    // needed for saving the names model and does not enter the answer of this
                    // method.
                    perform_entity_rebind_eco_on_rtlv_things(*m_kdb_service, path, hpath, rebindings);
                }
            }
            if (!partitions.empty() && rename_imported_partition_assignments(hpath, ns, partitions))
                changed = true;
            if (changed) {
                khd_debug_printf(1, "... Writing out modified HDB for partition %s VLNV %s", hpath.c_str(),
                                 path.as_string().c_str());
                // Only a saved change counts.
                result = m_kdb_service->save_model(*model);
            }
            // Read after the renaming above, so the children are looked up under their new names.
            // The block's own assignment is passed over.
            for (HDB_ASSIGNMENT* assignment : KHD_UTILS::get_all_partition_assignments(*model)) {
                if (assignment->get_value_str() == path.get_name())
                    continue;
                KDB_PATH child = path;
                child.set_name(assignment->get_value_str());
                child.set_snapshot("");
                child.set_iteration(0);
                child.set_model("");
                // The child's hierarchy path: this one's, "|", the assignment's target.
                const std::string& target = assignment->get_target_str();
                // Joined with one "|": "u1" and "v" give "u1|v", and so do "u1|" and "v". For the
                // top of the design the target stands alone.
                const std::string child_hpath =
                    hpath.empty() ? target : hpath + (hpath.back() == '|' ? "" : "|") + target;
                // A change saved further down makes the answer true for the blocks above it as
                // well, even when their own names model stayed the same.
                if (perform_eco_on_imported_partition(child, child_hpath, visited))
                    result = true;
            }
        }
    }
    khd_debug_printf(1, "IMPORT_IP: perform_eco_on_imported_partition did something to %s? %d",
                     path.as_string().c_str(), result ? 1 : 0);
    return result;
}
