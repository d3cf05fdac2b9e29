/*
 * Decides at which stored snapshot each partition of a design is loaded, and reports which
 * snapshots of the flat block are present on disk. For a partition, a snapshot already recorded in
 * the design wins; after that come a preserve request from the command line or from an assignment,
 * then an imported snapshot, then the parent's snapshot. The outcome is recorded in the design,
 * and a child reads its parent's record, so parents must be handled before their children.
 * Preservation levels and KDB file names noted during that choice can be read back later by
 * partition name. The last part fills in the user device family from the chip database or the
 * family option.
 */
#include <set>
#include <string>
#include <vector>

#include "core_cfg_ini.h"
#include "core_gen.h"
#include "core_tst.h"
#include "devstore_dev.h"
#include "devstore_dstr.h"
#include "khd_assert.h"
#include "khd_check_design.h"
#include "khd_check_design_sys.h"
#include "khd_cli_impl.h"
#include "khd_database_utils_impl.h"
#include "khd_design_sys.h"
#include "khd_design_utils_sys.h"
#include "khd_msg.h"
#include "khd_partition_sys.h"
#include "khd_root_sys.h"
#include "store_cdb_mgr.h"
#include "store_fstatus.h"
#include "store_hdb.h"

namespace {

// Gives callers a reference so that none of them has to test the pointer; the service must have
// been created in KHD_ROOT before any snapshot query runs.
KDB_SERVICE& root_kdb_service() {
    KDB_SERVICE* service = KHD_ROOT::get().get_kdb_service();
    if (service == nullptr)
        KHD_INTERNAL_ERROR("Caller must create KDB_SERVICE");
    return *service;
}

}  // namespace

// The result has at least one element, so callers may read parts[0] without a size check. For
// example "a@b" gives {"a", "b"}, "a" gives {"a"}, "a@" gives {"a", ""} and an empty value gives
// {""}.
std::vector<std::string> khd_split_at_signs(const std::string& value) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t at = value.find('@'); at != std::string::npos; at = value.find('@', start)) {
        parts.push_back(value.substr(start, at - start));
        start = at + 1;
    }
    // When the value ends in '@', start equals its length here; substr accepts that position and
    // returns an empty last part instead of throwing.
    parts.push_back(value.substr(start));
    return parts;
}

// ---- snapshots of the flat block on disk ----

KHD_SNAPSHOT KHD_DATABASE_UTILS::get_latest_snapshot(bool successful_only,
                                                     std::set<KHD_SNAPSHOT>* snapshots) {
    GEN_PROFILER profiler("KHD", "KHD_DATABASE_UTILS::get_latest_snapshot", "Databases");
    KDB_SERVICE& service = root_kdb_service();
    const KDB_PATH flat_block_vlnv(service.get_flat_block_vlnv(KHD_ROOT::get().get_revision_name()));
    // The path must name the block alone at this point, because it is the starting point for
    // listing everything stored under it.
    KHD_ASSERT(flat_block_vlnv.get_snapshot().empty());
    KHD_ASSERT(flat_block_vlnv.get_iteration_str().empty());
    KHD_ASSERT(flat_block_vlnv.get_model().empty());

    std::set<KHD_SNAPSHOT> on_disk;
    for (const KDB_PATH& path : service.list_paths(flat_block_vlnv, 0, 6)) {
        // A snapshot counts only through a readable "names" model, so a snapshot that has other
        // models but not this one is left out. Several matching paths of the same snapshot
        // collapse into one entry of the set.
        if (path.get_snapshot() == "fastforward" || FSTATUS::are_reads_allowed(path) != 0 ||
            path.get_model() != "names")
            continue;
        KHD_SNAPSHOT snapshot;
        snapshot.from_string(path.get_snapshot());
        on_disk.insert(snapshot);
    }

    KHD_SNAPSHOT latest = KHD_SNAPSHOT::NONE;
    std::set<KHD_SNAPSHOT> qualifying;
    // Walks from the latest snapshot to the earliest, so the first one that passes is the answer.
    // The success test loads state from disk, which is why it is made here, one snapshot at a
    // time, and not while the listing is read.
    for (auto it = on_disk.rbegin(); it != on_disk.rend(); ++it) {
        if (successful_only && !is_successful_compiled_snapshot(*it))
            continue;
        if (latest == KHD_SNAPSHOT::NONE)
            latest = *it;
        // Without an output set the first hit is enough, and the state of earlier snapshots is
        // never loaded.
        if (snapshots == nullptr)
            break;
        qualifying.insert(*it);
    }
    // The caller's set is replaced, not added to; it ends up empty, and the result is NONE, when
    // nothing qualifies.
    if (snapshots != nullptr)
        *snapshots = std::move(qualifying);
    return latest;
}

KHD_SNAPSHOT KHD_DATABASE_UTILS::get_latest_snapshot() {
    return get_latest_snapshot(false, nullptr);
}

KHD_SNAPSHOT KHD_DATABASE_UTILS::get_latest_successful_snapshot() {
    return get_latest_snapshot(true, nullptr);
}

// Uses the search only for its output set and drops the latest snapshot it returns, so all
// qualifying snapshots are examined.
std::set<KHD_SNAPSHOT> KHD_DATABASE_UTILS::get_available_snapshots(bool successful_only) {
    std::set<KHD_SNAPSHOT> snapshots;
    get_latest_snapshot(successful_only, &snapshots);
    return snapshots;
}

// A snapshot passes only if it is not NONE, its flat block has a model, the basic state loads and
// the validity in that state is 0. Failing to load is an ordinary "no" here, not an error.
bool KHD_DATABASE_UTILS::is_successful_compiled_snapshot(KHD_SNAPSHOT snapshot) {
    GEN_PROFILER profiler("KHD", "KHD_DATABASE_UTILS::is_successful_compiled_snapshot", "Databases");
    // Each exit goes through this helper, so the debug log shows which of the tests decided the
    // answer.
    auto answer = [&snapshot](bool successful, const char* reason) {
        khd_debug_printf(2, "is_successful_compiled_snapshot(%s) = %d: %s.", snapshot.to_string().c_str(),
                         successful ? 1 : 0, reason);
        return successful;
    };
    if (snapshot == KHD_SNAPSHOT::NONE)
        return answer(false, "Snapshot is KHD_SNAPSHOT::NONE");
    KDB_SERVICE& service = root_kdb_service();
    KDB_PATH path(service.get_flat_block_vlnv(""));
    path.set_snapshot(snapshot.to_string());
    service.resolve(path, 5);
    if (!service.model_exists(path))
        return answer(false, "KDB path does not contain a model");
    KDB_BASIC_STATE state(path);
    if (!service.load_state(state, path, true, nullptr))
        return answer(false, "Failed to load state from KDB path");
    const bool valid = state.get_validity() == 0;
    return answer(valid, valid ? "KDB state is valid" : "KDB state is invalid");
}

bool KHD_DATABASE_UTILS::get_snapshot_to_load(const KHD_PARTITION& partition, KHD_SNAPSHOT stage_snapshot,
                                              KHD_SNAPSHOT& snapshot) const {
    return m_impl->get_snapshot_to_load(partition, stage_snapshot, snapshot);
}

// ---- one block ----

std::optional<KHD_SNAPSHOT> KHD_DATABASE_UTILS::IMPL::get_latest_snapshot(const KDB_PATH& path,
                                                                          KHD_SNAPSHOT minimum,
                                                                          bool imported_only) const {
    GEN_PROFILER profiler("KHD", "get_latest_snapshot(kdb_path)", "Databases");
    // One path object serves all rounds, so both snapshot and iteration are set again before each
    // resolve; the caller's path keeps the iteration that was asked for.
    KDB_PATH snapshot_path = path;
    // Counts down from FINALIZED to the minimum, both included, so the first match is the latest
    // one. A minimum above FINALIZED skips the loop and gives nullopt.
    for (int32_t index = KHD_SNAPSHOT::FINALIZED; index >= minimum.get_index(); --index) {
        if (index == KHD_SNAPSHOT::FASTFORWARD)
            continue;
        const KHD_SNAPSHOT snapshot(static_cast<KHD_SNAPSHOT::ENUM>(index));
        snapshot_path.set_snapshot(snapshot.to_string());
        snapshot_path.set_iteration_str(path.get_iteration_str());  // each snapshot's own newest
        m_kdb_service->resolve(snapshot_path, 5);
        if (!m_kdb_service->model_exists(snapshot_path))
            continue;
        KDB_BASIC_STATE state(snapshot_path);
        m_kdb_service->load_state(state, snapshot_path, true, nullptr);
        // With imported_only false, the existence of a model is enough and the imported flag plays
        // no part.
        if (!imported_only || state.get_imported()) {
            khd_debug_printf(2, "... Partition %s has imported snapshot @ %s.",
                             snapshot_path.get_name().c_str(), snapshot.to_string().c_str());
            return snapshot;
        }
    }
    return std::nullopt;
}

std::optional<KHD_SNAPSHOT> KHD_DATABASE_UTILS::IMPL::get_latest_snapshot(const KHD_PARTITION& partition,
                                                                          KHD_SNAPSHOT minimum,
                                                                          bool imported_only) const {
    return get_latest_snapshot(KDB_PATH(partition.get_vlnv()), minimum, imported_only);
}

// ---- preservation ----

bool KHD_DATABASE_UTILS::IMPL::get_preserve_option_from_command_line(const KHD_PARTITION& partition,
                                                                     KHD_SNAPSHOT& snapshot) const {
    // The return value and the snapshot are read together: false means a value for this partition
    // was refused, true with NONE means no value addresses it, and otherwise the validated
    // snapshot is handed back.
    snapshot = KHD_SNAPSHOT::NONE;
    const std::string name = partition.get_partition_name();
    // The first value that matches the partition settles the matter, whether accepted or refused;
    // later values for the same partition are not looked at.
    for (const std::string& value : KHD_CLI_IMPL::get_instance().get_values("preserve")) {
        const std::vector<std::string> parts = khd_split_at_signs(value);
        bool matches = parts[0] == name;
        // The text before the '@' may also be an instance path. It is looked up in the flat
        // hierarchy and compared by short path, since the partition name can differ from the name
        // of its instance.
        if (!matches && !parts[0].empty()) {
            const HDB_INSTANCE_NAME* root = m_khd_design.get_flat().get_hdb().get_root();
            const HDB_INSTANCE_NAME* instance = root->find_in_descendants(parts[0], HDB_SCOPE_LINKED);
            if (instance != nullptr &&
                instance->get_short_hpath() == partition.get_instance_name()->get_short_hpath()) {
                // Naming a partition by its instance path is accepted in regtest mode only;
                // elsewhere it is answered with a message and the whole lookup fails.
                if (!tst_is_regtest_mode()) {
                    khd_post_message(khd_msg_invalid_partition_name_for_preserve_option(parts[0]), nullptr);
                    return false;
                }
                matches = true;
            }
        }
        if (!matches)
            continue;
        // A value without exactly one "@" names no snapshot: refused naming the value as typed.
        if (parts.size() != 2) {
            // So "p" (one part) and "p@x@y" (three parts) end here, while "p@" has two parts and
            // goes on to validation with an empty snapshot name.
            KHD_CHECK_DESIGN::report_invalid_preserve_snapshot(name, value, false);
            return false;
        }
        const std::optional<KHD_SNAPSHOT> preserved =
            KHD_CHECK_DESIGN::validate_preserve_snapshot(name, parts[1], false);
        if (!preserved)
            return false;
        snapshot = *preserved;
        return true;
    }
    return true;
}

// Follows the same convention as the command-line lookup: a missing assignment is success with
// NONE, and false means the value was refused. The whole value is taken as the snapshot name, with
// no splitting at '@'.
bool KHD_DATABASE_UTILS::IMPL::get_preserve_snapshot_from_assignment(const std::string& hpath,
                                                                     KHD_SNAPSHOT& snapshot) const {
    snapshot = KHD_SNAPSHOT::NONE;
    const ACF_ASSIGNMENT* assignment =
        KHD_UTILS::get_acf_instance_assignment(ACF_VARIABLE_TYPE_PRESERVE, hpath);
    if (assignment == nullptr)
        return true;
    const std::optional<KHD_SNAPSHOT> preserved =
        KHD_CHECK_DESIGN::validate_preserve_snapshot(hpath, assignment->get_value(true), false);
    if (!preserved)
        return false;
    snapshot = *preserved;
    return true;
}

bool KHD_DATABASE_UTILS::IMPL::get_preserve_option_on_partition(const KHD_PARTITION& partition,
                                                                KHD_SNAPSHOT& snapshot) const {
    GEN_PROFILER profiler("KHD", "KHD_DATABASE_UTILS::IMPL::get_preserve_option_on_partition", "Databases");
    snapshot = KHD_SNAPSHOT::NONE;
    if (!get_preserve_option_from_command_line(partition, snapshot))
        return false;
    // The command line has precedence: the assignment is read only when no command-line value
    // addressed the partition, and a refused command-line value does not fall back to it.
    if (snapshot != KHD_SNAPSHOT::NONE)
        return true;
    return get_preserve_snapshot_from_assignment(partition.get_hpath(), snapshot);
}

// ---- the choice ----

bool KHD_DATABASE_UTILS::IMPL::get_snapshot_to_load(const KHD_PARTITION& partition,
                                                    KHD_SNAPSHOT stage_snapshot, KHD_SNAPSHOT& snapshot) {
    GEN_PROFILER profiler("KHD", "KHD_DATABASE_UTILS::IMPL::get_snapshot_to_load", "Databases");
    const std::string name = partition.get_partition_name();
    // The first decision sticks. Later calls return the recorded snapshot whatever stage_snapshot
    // they pass.
    snapshot = m_khd_design.get_first_snapshot(partition);
    if (snapshot != KHD_SNAPSHOT::NONE) {
        khd_debug_printf(2, " ... Loading partition %s @ %s", name.c_str(), snapshot.to_string().c_str());
        return true;
    }
    // A child partition that is neither a user partition nor marked by the derived option starts
    // from SOURCE, whatever the stage; preserve requests and imports are not consulted for it.
    if (partition.has_parent() && !partition.is_user_partition() && !partition.has_derived_option_1813()) {
        snapshot = KHD_SNAPSHOT::SOURCE;
        m_khd_design.record_first_snapshot(partition, snapshot);
        return true;
    }

    khd_debug_printf(2, "Figuring out what snapshot to load for partition %s (stage_snapshot=%s)",
                     name.c_str(), stage_snapshot.to_string().c_str());
    // Stays NONE for a partition without a parent. For the others the parent's recorded snapshot
    // is needed both for inheritance and for the final check, hence the call order enforced below.
    KHD_SNAPSHOT parent_snapshot = KHD_SNAPSHOT::NONE;
    if (const KHD_PARTITION* parent = partition.get_parent()) {
        parent_snapshot = m_khd_design.get_first_snapshot(*parent);
        khd_debug_printf(2, "Parent is %s, and parent's snapshot is %s", parent->get_partition_name().c_str(),
                         parent_snapshot.to_string().c_str());
        if (parent_snapshot == KHD_SNAPSHOT::NONE)
            KHD_INTERNAL_ERROR(
                "get_snapshot_to_load(parent) must be called before get_snapshot_to_load(child)");
    }

    // The stage snapshot is the fallback; it is replaced only by a preserved, imported or
    // inherited snapshot.
    KHD_SNAPSHOT result = stage_snapshot;
    KHD_SNAPSHOT preserved = KHD_SNAPSHOT::NONE;
    if (!get_preserve_option_on_partition(partition, preserved))
        return false;

    bool look_further = true;
    if (preserved != KHD_SNAPSHOT::NONE) {
        khd_debug_printf(2, "Found preserved snapshot from %s", preserved.to_string().c_str());
        KDB_PATH path(partition.get_vlnv());
        path.set_snapshot(preserved.to_string());
        m_kdb_service->resolve(path, 5);
        if (m_kdb_service->model_exists(path)) {
            // A preserved snapshot found on disk ends the search even if it is too early to be
            // used. With stage RETIMED and PLANNED preserved, the result stays RETIMED, a message
            // is posted, and neither imports nor the parent's level are considered.
            look_further = false;
            if (preserved >= stage_snapshot) {
                result = preserved;
                m_preservation_levels.set(name, preserved.to_string());
            } else {
                khd_debug_printf(
                    2, "Partition preservation @ %s ignored because it's earlier than stage snapshot %s.",
                    preserved.to_string().c_str(), stage_snapshot.to_string().c_str());
                khd_post_message(khd_msg_preserve_snapshot_ignored(partition.get_hpath()), nullptr);
            }
        } else {
            // A preserve request without a stored model is reported but is not a failure:
            // look_further is still true, so imports and inheritance get their turn.
            khd_post_message(khd_msg_partition_not_preserved(name, preserved.to_string(),
                                                             stage_snapshot == KHD_SNAPSHOT::SOURCE
                                                                 ? std::string("Not Set")
                                                                 : stage_snapshot.to_string()),
                             nullptr);
        }
    }

    if (look_further) {
        // The stage snapshot is the lower bound of this search, so an import can move the result
        // later but never earlier than the stage.
        const std::optional<KHD_SNAPSHOT> imported = get_latest_snapshot(partition, stage_snapshot, true);
        const auto* kdb_file = HDB_DERIVED_OPTION<2>::get_single_option(
            partition.get_instance_name(), ACF_VARIABLE_TYPE_KDB_FILE_PARTITION, true);
        // At the SOURCE stage an import counts only if the partition has a KDB file assignment; at
        // other stages the import alone is enough.
        if (imported && (stage_snapshot != KHD_SNAPSHOT::SOURCE || kdb_file != nullptr)) {
            result = *imported;
            m_preservation_levels.set(name, result.to_string());
            if (kdb_file != nullptr)
                m_partition_kdb_files.set(name, kdb_file->get_value_str());
        }
        // Runs after the import step and can therefore raise an imported result too. If the parent
        // is at FINALIZED and the result so far is PLANNED, the child moves to FINALIZED, unless
        // it is root recompilable or the setting is off.
        if (!partition.is_root_recompilable() && partition.has_parent() && result < parent_snapshot &&
            cfg_is_on("khd_inherit_preservation", true)) {
            khd_debug_printf(2, "... Partition %s inheriting preservation at snapshot %s from parent.",
                             name.c_str(), parent_snapshot.to_string().c_str());
            result = parent_snapshot;
            m_preservation_levels.set(name, parent_snapshot.to_string());
        }
    }

    // The last gate before recording: when it refuses, the output stays NONE and the design holds
    // no first snapshot for this partition.
    if (!KHD_UTILS::check_parent_preservation_not_later_than_child(partition, result, parent_snapshot,
                                                                   stage_snapshot))
        return false;
    snapshot = result;
    // This record is what makes repeated calls return early and what the partition's children read
    // as their parent's snapshot.
    m_khd_design.record_first_snapshot(partition, snapshot);
    khd_debug_printf(2, "get_snapshot_to_load return snapshot:%s for partition %s",
                     snapshot.to_string().c_str(), name.c_str());
    return true;
}

// An empty string means that no preserved, imported or inherited snapshot was noted for this
// partition name.
std::string KHD_DATABASE_UTILS::IMPL::get_preservation_level(const std::string& partition_name) const {
    const std::string* level = m_preservation_levels.find(partition_name);
    return level != nullptr ? *level : std::string();
}

// Filled only when an imported snapshot was chosen for a partition with a KDB file assignment;
// otherwise the answer is an empty string.
std::string KHD_DATABASE_UTILS::IMPL::get_partition_kdb_file(const std::string& partition_name) const {
    const std::string* file = m_partition_kdb_files.find(partition_name);
    return file != nullptr ? *file : std::string();
}

// ---- device family ----

void KHD_DATABASE_UTILS::IMPL::set_user_family_from_chip_db() {
    KHD_STATE& flat = m_khd_design.get_flat();
    KHD_ASSERT(m_khd_design.get_flat().has_chip_db());
    CDB_CHIP_DB_ENTRY& chip_db = flat.get_chip_db();
    const DEV_FAMILY_ENUM base_family = chip_db.get_base_family_enum();
    // Both bounds are excluded: only a base family strictly between NONE and GENERIC lets the chip
    // database supply the user family. Otherwise the family option must be present.
    if (base_family > DEV_FAMILY_NONE && base_family < DEV_FAMILY_GENERIC) {
        m_user_family = chip_db.get_user_family_enum();
        return;
    }
    const auto* family_opt =
        HDB_DERIVED_OPTION<2>::get_single_option(flat.get_hdb(), ACF_VARIABLE_TYPE_FAMILY, true);
    KHD_ASSERT(family_opt != nullptr);
    const DEV_FAMILY_MANAGER family_manager;
    m_user_family = dstr_get_dev_family_enum_by_string(family_opt->get_value());
    const DEV_FAMILY_ENUM base = family_manager.get_base_family_enum(m_user_family);
    khd_debug_printf(2, "Using user family \"%s,\" base family \"%s\"",
                     dstr_get_debug_string(m_user_family).c_str(), dstr_get_debug_string(base).c_str());
    // Writes the families derived from the option back into the chip database, so that it agrees
    // with m_user_family from here on.
    chip_db.set_base_family_enum(base);
    chip_db.set_user_family_enum(m_user_family);

    const HDB_CHIP* chip = flat.get_hdb().get_chip();
    const std::string device_name =
        chip != nullptr && chip->get_device() != nullptr ? chip->get_device()->get_name() : "";
    // The device name is empty when there is no chip or device. The part is set only for a name
    // that is known as a part, so any other name leaves the part in the chip database as it was.
    if (dstr_exists_dev_part_enum_by_string(device_name)) {
        chip_db.set_part_enum(dstr_get_dev_part_enum_by_string(device_name));
        khd_debug_printf(2, "Part name: %s", device_name.c_str());
    }
}
