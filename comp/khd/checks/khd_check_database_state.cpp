#include "checks/khd_check_database_state.h"

#include <unistd.h>

#include <algorithm>
#include <deque>
#include <optional>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "core_cfg_ini.h"
#include "core_fio.h"
#include "core_fstr.h"
#include "core_gen.h"
#include "core_tst.h"
#include "khd_assert.h"
#include "khd_check_design.h"
#include "khd_check_design_sys.h"
#include "khd_cli_impl.h"
#include "khd_database_model_utils_sys.h"
#include "khd_database_utils_impl.h"
#include "khd_design_sys.h"
#include "khd_design_utils_sys.h"
#include "khd_msg.h"
#include "khd_partition_kinds_sys.h"
#include "khd_partition_sys.h"
#include "khd_state_sys.h"
#include "store_acf.h"
#include "store_hdb.h"
#include "store_kdb.h"

namespace {

// (partition, snapshot) pairs whose invalid preservation was posted; kept for the process.
std::vector<std::pair<std::string, std::string>>& reported_preserve_pairs() {
    static std::vector<std::pair<std::string, std::string>> pairs;
    return pairs;
}

bool is_preservable(KHD_SNAPSHOT snapshot) {
    if (cfg_is_on("khd_only_allow_synth_or_final_snapshot_for_preserve_and_export", true))
        return snapshot == KHD_SNAPSHOT::SYNTHESIZED || snapshot == KHD_SNAPSHOT::FINALIZED;
    return snapshot >= KHD_SNAPSHOT::SYNTHESIZED;
}

}  // namespace

namespace KHD_CHECK_DESIGN {

std::optional<KHD_SNAPSHOT> validate_preserve_snapshot(const std::string& partition,
                                                       const std::string& snapshot, bool as_warning) {
    // A directive without a snapshot part is refused like any other name, not handed to the parser.
    const std::optional<KHD_SNAPSHOT> parsed =
        snapshot.empty() ? std::nullopt : khd_parse_snapshot_name(snapshot);
    khd_debug_printf(2, "... Found PRESERVE assignment of %s at snapshot %s", partition.c_str(),
                     snapshot.c_str());
    if (parsed && is_preservable(*parsed))
        return parsed;
    report_invalid_preserve_snapshot(partition, snapshot, as_warning);
    return std::nullopt;
}

void report_invalid_preserve_snapshot(const std::string& partition, const std::string& text,
                                      bool as_warning) {
    auto& reported = reported_preserve_pairs();
    std::pair<std::string, std::string> pair(partition, text);
    if (std::find(reported.begin(), reported.end(), pair) == reported.end()) {
        khd_post_error_or_warning(khd_msg_invalid_preserve_snapshot(partition, text), as_warning);
        reported.push_back(std::move(pair));
    }
}

}  // namespace KHD_CHECK_DESIGN

// ---- Partition directives.

namespace {

constexpr auto k_export_synthesized = static_cast<ACF_VARIABLE_TYPE_ENUM>(182);
constexpr auto k_export_final = static_cast<ACF_VARIABLE_TYPE_ENUM>(183);

std::string target_of(const ACF_ASSIGNMENT& assignment) {
    const char* target = assignment.get_target();
    return target ? target : "";
}

std::string absolute_path(const std::string& value) {
    FIO_PATH path(value);
    path.become_absolute("");
    return path.fullpath();
}

// The partition whose instance is at the path below the flat block's root; null when none.
const KHD_PARTITION* partition_at_hpath(const KHD_DESIGN& design, const std::string& hpath) {
    const HDB_INSTANCE_NAME* root = design.get_flat().get_hdb().get_root();
    if (root == nullptr)
        return nullptr;
    const HDB_INSTANCE_NAME* instance = root->find_in_descendants(hpath, HDB_SCOPE_LINKED);
    if (instance == nullptr || !design.is_partition(instance))
        return nullptr;
    return &design.get_partition(instance);
}

const KHD_PARTITION* partition_named(const KHD_DESIGN& design, const std::string& name) {
    for (const KHD_PARTITION& partition : design.get_partitions())
        if (partition.get_partition_name() == name)
            return &partition;
    return nullptr;
}

const char* directive_name(ACF_VARIABLE_TYPE_ENUM variable) {
    switch (static_cast<int>(variable)) {
        case 183:
            return "EXPORT_PARTITION_SNAPSHOT_FINAL";
        case ACF_VARIABLE_TYPE_KDB_FILE_PARTITION:
            return "KDB_FILE_PARTITION";
        case ACF_VARIABLE_TYPE_PRESERVE:
            return "PRESERVE";
        default:
            MSG_INTERNAL_ERROR::report("Unsupported ACF variable to this function.", "KHD", khd_unit_path,
                                       __LINE__);
    }
}

bool is_ancestor(const KHD_PARTITION& ancestor, const KHD_PARTITION& partition) {
    for (const KHD_PARTITION* parent = partition.get_parent(); parent != nullptr;
         parent = parent->get_parent())
        if (parent == &ancestor)
            return true;
    return false;
}

}  // namespace

const KHD_PARTITION* get_partition_given_acf_instance_assignment(const KHD_DESIGN& design,
                                                                 const ACF_ASSIGNMENT* assignment) {
    const ACF_MANAGER* manager = ACF_MANAGER::get_acf_manager();
    if (!manager->is_read_locked() && !manager->is_write_locked())
        MSG_INTERNAL_ERROR::report(
            "ACF must be locked before calling get_partition_given_acf_instance_assignment", "KHD",
            khd_unit_path, __LINE__);
    return partition_at_hpath(design, target_of(*assignment));
}

bool report_acf_preserves_root_partition(const KHD_DESIGN& design, const KHD_ACF_ASSIGNMENTS& preserves,
                                         bool as_warning) {
    for (const ACF_ASSIGNMENT* preserve : preserves) {
        const std::string target = target_of(*preserve);
        if (!design.is_partition(target) || design.get_partition(target).has_parent())
            continue;
        khd_debug_printf(2,
                         "An ACF assignment preserves the root partition in a design without PR or COTS "
                         "partitions.");
        khd_post_error_or_warning(khd_msg_preserve_on_root_partition(), as_warning);
        return false;
    }
    return true;
}

bool report_cli_preserves_root_partition(const std::vector<std::string>& values, bool as_warning) {
    for (const std::string& value : values) {
        if (khd_split_at_signs(value)[0] != "root_partition")
            continue;
        khd_debug_printf(2,
                         "A command-line option preserves the root partition in a design without PR or COTS "
                         "partitions.");
        khd_post_error_or_warning(khd_msg_preserve_on_root_partition(), as_warning);
        return false;
    }
    return true;
}

namespace KHD_CHECK_DESIGN {

KHD_ACF_ASSIGNMENTS get_instance_assignments_of_variable(ACF_VARIABLE_TYPE_ENUM variable,
                                                         bool top_level_entity_only) {
    ACF_MANAGER* manager = ACF_MANAGER::get_acf_manager();
    ACF_MGR_INPUT_PARAMETERS params;
    params.set_variable_type(variable);
    if (top_level_entity_only)
        params.set_entity_name(manager->get_top_level_entity_name(), true);
    ACF_ASSIGNMENT_LIST found;
    {
        ACF_READ_LOCK_SCOPE lock(manager);
        manager->get_instance_assignment_coll(params, &found);
    }
    return KHD_ACF_ASSIGNMENTS(found.begin(), found.end());
}

KHD_ASSIGNMENT_PARTITIONS map_assignments_to_partitions(const KHD_DESIGN& design,
                                                           const KHD_ACF_ASSIGNMENTS& assignments) {
    KHD_ASSIGNMENT_PARTITIONS found;
    for (const ACF_ASSIGNMENT* assignment : assignments)
        if (const KHD_PARTITION* partition = get_partition_given_acf_instance_assignment(design, assignment))
            found.emplace_back(assignment, partition);
    return found;
}

bool check_for_overwritten_export_files(const KHD_ACF_ASSIGNMENTS& finals,
                                        const KHD_ACF_ASSIGNMENTS& synthesized,
                                        const KHD_ACF_ASSIGNMENTS& kdb_files, bool as_warning) {
    bool ok = true;
    std::set<std::string> final_paths;
    std::set<std::string> synthesized_paths;
    for (const ACF_ASSIGNMENT* assignment : finals) {
        const std::string path = absolute_path(assignment->get_value());
        if (!final_paths.insert(path).second) {
            khd_post_error_or_warning(
                khd_msg_overwritten_filename_location_for_export_partition_snapshot_synthesized_or_final(
                    path),
                as_warning);
            ok = false;
        }
    }
    for (const ACF_ASSIGNMENT* assignment : synthesized) {
        const std::string path = absolute_path(assignment->get_value());
        if (final_paths.count(path) != 0 || synthesized_paths.count(path) != 0) {
            khd_post_error_or_warning(
                khd_msg_overwritten_filename_location_for_export_partition_snapshot_synthesized_or_final(
                    path),
                as_warning);
            ok = false;
        }
        synthesized_paths.insert(path);
    }
    for (const ACF_ASSIGNMENT* assignment : kdb_files) {
        const std::string path = absolute_path(assignment->get_value());
        if (final_paths.count(path) != 0 || synthesized_paths.count(path) != 0) {
            khd_post_error_or_warning(khd_msg_overwritten_file_for_kdb_file_partition(path), as_warning);
            ok = false;
        }
    }
    return ok;
}

bool check_for_invalid_preserve_targets(const KHD_DESIGN& design, const std::vector<std::string>& values,
                                        bool as_warning) {
    bool ok = true;
    for (const std::string& value : values) {
        const std::vector<std::string> parts = khd_split_at_signs(value);
        const std::string& name = parts[0];
        if (partition_named(design, name) == nullptr) {
            if (partition_at_hpath(design, name) == nullptr) {
                khd_post_error_or_warning(khd_msg_invalid_target_partition_for_preserve_directive(name),
                                          as_warning);
                ok = false;
                continue;
            }
            if (!tst_is_regtest_mode()) {
                khd_post_error_or_warning(khd_msg_invalid_partition_name_for_preserve_option(name),
                                          as_warning);
                ok = false;
                continue;
            }
        }
        if (!ok)
            continue;
        // A value without exactly one "@" names no snapshot: refused naming the value as typed.
        if (parts.size() != 2) {
            report_invalid_preserve_snapshot(name, value, false);
            ok = false;
        } else if (!validate_preserve_snapshot(name, parts[1], false)) {
            ok = false;
        }
    }
    return ok;
}

bool check_for_invalid_target_partition_for_assignment(const KHD_DESIGN& design,
                                                       ACF_VARIABLE_TYPE_ENUM variable,
                                                       const KHD_ACF_ASSIGNMENTS& assignments,
                                                       bool as_warning) {
    const std::string variable_text = directive_name(variable);
    bool ok = true;
    for (const ACF_ASSIGNMENT* assignment : assignments) {
        const std::string target = target_of(*assignment);
        if (partition_at_hpath(design, target) == nullptr) {
            khd_post_error_or_warning(khd_msg_invalid_target_partition_for_assignment(target, variable_text),
                                      as_warning);
            ok = false;
        }
        if (variable == ACF_VARIABLE_TYPE_PRESERVE &&
            !validate_preserve_snapshot(target, assignment->get_unmodified_value(), as_warning))
            ok = false;
    }
    return ok;
}

bool check_for_kdb_file_partition_under_preserved_partition(const KHD_ACF_ASSIGNMENTS& kdb_files) {
    for (const ACF_ASSIGNMENT* assignment : kdb_files)
        if (KHD_UTILS::is_below_preserved_partition(target_of(*assignment)))
            return false;
    return true;
}

bool check_for_post_fit_kdb_used_on_multiple_partitions(const KHD_DATABASE_UTILS::IMPL& impl,
                                                        const KHD_ASSIGNMENT_PARTITIONS& kdb_files,
                                                        bool as_warning) {
    std::map<std::string, KHD_ASSIGNMENT_PARTITIONS> by_file;
    for (const auto& [assignment, partition] : kdb_files)
        by_file[assignment->get_value()].emplace_back(assignment, partition);
    bool ok = true;
    for (auto& [file, users] : by_file) {
        if (users.size() < 2)
            continue;
        std::stable_sort(users.begin(), users.end(), [](const auto& a, const auto& b) {
            return target_of(*a.first) < target_of(*b.first);
        });
        const std::optional<KHD_SNAPSHOT> latest =
            impl.get_latest_snapshot(*users.front().second, KHD_SNAPSHOT::NONE, true);
        if (KHD_DATABASE_MODEL_UTILS::reuse_kdb_for_clone_partition() || !latest ||
            *latest <= KHD_SNAPSHOT(KHD_SNAPSHOT::SYNTHESIZED))
            continue;
        MSG_E* error = khd_msg_post_fit_kdb_used_on_multiple_partitions(file, latest->to_string(),
                                                                        static_cast<int>(users.size()));
        for (const auto& user : users)
            error->add_msg(khd_msg_kdb_partition_assignment(file, user.second->get_partition_name()));
        khd_post_error_or_warning(error, as_warning);
        ok = false;
    }
    return ok;
}

bool check_for_export_at_final_invalid_combination(const KHD_ASSIGNMENT_PARTITIONS& finals,
                                                   const KHD_ASSIGNMENT_PARTITIONS& others,
                                                   bool as_warning) {
    bool ok = true;
    for (const auto& final_entry : finals) {
        const KHD_PARTITION& a = *final_entry.second;
        for (const auto& other_entry : others) {
            const KHD_PARTITION& b = *other_entry.second;
            MSG_E* error = nullptr;
            if (&a == &b)
                error = khd_msg_export_at_final_invalid_use_case(a.get_partition_hpath());
            else if (is_ancestor(a, b))
                error = khd_msg_export_at_final_invalid_use_case_hierachical(
                    a.get_partition_hpath(), b.get_partition_hpath(), "child");
            else if (is_ancestor(b, a))
                error = khd_msg_export_at_final_invalid_use_case_hierachical(
                    a.get_partition_hpath(), b.get_partition_hpath(), "parent");
            if (error != nullptr) {
                khd_post_error_or_warning(error, as_warning);
                ok = false;
            }
        }
    }
    return ok;
}

void check_export_location_is_writable(const ACF_ASSIGNMENT& assignment, const std::string& variable_text) {
    const FIO_PATH path(assignment.get_value());
    const std::string full = path.fullpath();
    bool refused = false;
    if (FIO_FILE_SYSTEM::exists(path))
        refused = FIO_FILE_SYSTEM::is_directory(path) || access(full.c_str(), W_OK) != 0;
    else if (FIO_FILE_SYSTEM::touch(path))
        FIO_FILE_SYSTEM::remove_if_exists(path);
    else
        refused = true;
    if (refused)
        khd_post_message(
            khd_msg_write_denied_for_export_filename_location(variable_text, assignment.get_value()),
            nullptr);
}

}  // namespace KHD_CHECK_DESIGN

bool KHD_DATABASE_UTILS::IMPL::check_for_bad_preserve_or_kdb_file_partition_directives(
    KHD_SNAPSHOT snapshot, bool as_warning) const {
    using namespace KHD_CHECK_DESIGN;
    const KHD_DESIGN& design = m_khd_design;
    const KHD_ACF_ASSIGNMENTS preserves =
        get_instance_assignments_of_variable(ACF_VARIABLE_TYPE_PRESERVE, true);
    const KHD_ACF_ASSIGNMENTS kdb_files =
        get_instance_assignments_of_variable(ACF_VARIABLE_TYPE_KDB_FILE_PARTITION, true);
    const KHD_ACF_ASSIGNMENTS finals = get_instance_assignments_of_variable(k_export_final, true);
    const KHD_ACF_ASSIGNMENTS synthesized = get_instance_assignments_of_variable(k_export_synthesized, true);
    const std::vector<std::string> values = KHD_CLI_IMPL::get_instance().get_values("preserve");

    bool ok = check_for_overwritten_export_files(finals, synthesized, kdb_files, as_warning);
    ok = check_for_invalid_preserve_targets(design, values, as_warning) && ok;
    for (const ACF_ASSIGNMENT* assignment : kdb_files)
        if (assignment->does_argument_exist(ACF_ARGUMENT_TYPE_LIBRARY)) {
            khd_post_error_or_warning(khd_msg_kdb_file_partition_has_library_170(), as_warning);
            ok = false;
            break;
        }
    ok = check_for_invalid_target_partition_for_assignment(design, ACF_VARIABLE_TYPE_PRESERVE, preserves,
                                                           as_warning) &&
         ok;
    ok = check_for_invalid_target_partition_for_assignment(design, ACF_VARIABLE_TYPE_KDB_FILE_PARTITION,
                                                           kdb_files, as_warning) &&
         ok;
    ok = check_for_invalid_target_partition_for_assignment(design, k_export_final, finals, as_warning) && ok;
    ok = check_for_kdb_file_partition_under_preserved_partition(kdb_files) && ok;
    if (!cfg_is_on("khd_skip_root_preservation_check", false) &&
        !KHD_DESIGN_UTILS::has_pr_partition(design) && !KHD_DESIGN_UTILS::has_cots_partition(design)) {
        bool root_ok = report_acf_preserves_root_partition(design, preserves, as_warning);
        if (root_ok)
            root_ok = report_cli_preserves_root_partition(values, as_warning);
        ok = root_ok && ok;
    }
    if (ok) {
        ACF_READ_LOCK_SCOPE lock;
        const KHD_ASSIGNMENT_PARTITIONS preserve_map = map_assignments_to_partitions(design, preserves);
        const KHD_ASSIGNMENT_PARTITIONS kdb_file_map = map_assignments_to_partitions(design, kdb_files);
        const KHD_ASSIGNMENT_PARTITIONS final_map = map_assignments_to_partitions(design, finals);
        if (snapshot == KHD_SNAPSHOT::SYNTHESIZED)
            ok = check_for_post_fit_kdb_used_on_multiple_partitions(*this, kdb_file_map, as_warning);
        if (cfg_is_on("khd_check_for_export_at_final_invalid_combination", false)) {
            const bool with_preserves =
                check_for_export_at_final_invalid_combination(final_map, preserve_map, as_warning);
            const bool with_kdb_files =
                check_for_export_at_final_invalid_combination(final_map, kdb_file_map, as_warning);
            ok = with_preserves && with_kdb_files && ok;
        }
    }
    for (const ACF_ASSIGNMENT* assignment : synthesized)
        check_export_location_is_writable(*assignment, "EXPORT_PARTITION_SNAPSHOT_SYNTHESIZED");
    for (const ACF_ASSIGNMENT* assignment : finals)
        check_export_location_is_writable(*assignment, "EXPORT_PARTITION_SNAPSHOT_FINAL");
    return ok;
}

bool KHD_DATABASE_UTILS::check_for_bad_preserve_or_kdb_file_partition_directives(KHD_SNAPSHOT snapshot,
                                                                                 bool as_warning) const {
    return m_impl->check_for_bad_preserve_or_kdb_file_partition_directives(snapshot, as_warning);
}

bool KHD_DATABASE_UTILS::check_partition_not_postfit_tapped(KHD_PARTITION* partition) const {
    KHD_ASSERT(partition);
    return KHD_CHECK_DESIGN::check_partition_not_postfit_tapped(*partition, false);
}

// ---- Snapshots of the loaded partitions.

namespace {

bool suppress_flow_error_to_warning() {
    static const bool on = cfg_is_on("khd_suppress_flow_error_to_warning", false);
    return on;
}

}  // namespace

namespace KHD_CHECK_DESIGN {

bool check_for_prohibited_recompile_of_imported_final(const KHD_DESIGN& design, KHD_SNAPSHOT snapshot,
                                                      bool as_warning) {
    const KDB_STATE* flat = design.get_flat().get_kdb_state();
    if (flat == nullptr || !flat->get_imported() || snapshot != KHD_SNAPSHOT::SYNTHESIZED)
        return true;
    for (const KHD_PARTITION& partition : design.get_partitions())
        if (design.get_first_snapshot(partition) < KHD_SNAPSHOT(KHD_SNAPSHOT::FINALIZED))
            return true;
    const bool warning = as_warning || suppress_flow_error_to_warning();
    khd_post_error_or_warning(khd_msg_prohibited_flow_recompiling_imported_final(), warning);
    return warning;
}

bool check_preserved_partition_not_postfit_tapped(KHD_DESIGN& design, bool as_warning) {
    khd_debug_printf(2, "KHD_CHECK_DESIGN::check_preserved_partition_not_postfit_tapped");
    const int executable = static_cast<int>(fstr_get_module_enum());
    if (executable != FSTR_EXECUTABLE_FIT && executable != 63)
        return true;
    if (gen_get_command_line().find("--recompile") != std::string::npos)
        return true;
    if (executable == FSTR_EXECUTABLE_FIT) {
        unsigned partitions = 0;
        unsigned at_final = 0;
        for (const KHD_PARTITION& partition : design.get_partitions()) {
            ++partitions;
            if (design.get_first_snapshot(partition) == KHD_SNAPSHOT::FINALIZED)
                ++at_final;
        }
        if (partitions > 0 && partitions == at_final) {
            khd_debug_printf(
                2, "Skip check for preserved postfit tapped since all partitions are at final %u %u",
                partitions, at_final);
            return true;
        }
    }
    bool ok = true;
    for (const KHD_PARTITION& partition : design.get_partitions())
        if (partition.get_state(KHD_PARTITION::s_unspecified).has_netlist() &&
            KHD_SNAPSHOT(KHD_SNAPSHOT::SYNTHESIZED) < design.get_first_snapshot(partition) &&
            !check_partition_not_postfit_tapped(partition, as_warning))
            ok = false;
    return ok;
}

bool check_partition_not_postfit_tapped(const KHD_PARTITION& partition, bool as_warning) {
    khd_debug_printf(2, "KHD_CHECK_DESIGN::check_partition_not_postfit_tapped(partition)");
    const HDB_INSTANCE_NAME* iname = partition.get_instance_name();
    KHD_ASSERT(iname != nullptr);
    HDB_IF_JSON description(iname);
    description.init();
    if (!description.has_assignment())
        return true;
    for (const std::string& type : description.get_types())
        if (HDB_IF_INTERFACE::is_type(type, HDB_IF_INTERFACE::POST_FIT_TAP)) {
            khd_post_error_or_warning(khd_msg_preserve_partition_has_post_fit_tap(iname->get_short_hpath()),
                                      as_warning);
            return false;
        }
    return true;
}

bool check_for_preserved_snapshot_order(KHD_DESIGN& design, KHD_SNAPSHOT snapshot, bool as_warning) {
    KHD_DATABASE_UTILS& db_utils = design.get_db_utils();
    auto snapshot_to_load = [&](const KHD_PARTITION& partition) {
        KHD_SNAPSHOT chosen = KHD_SNAPSHOT::NONE;
        if (!db_utils.get_snapshot_to_load(partition, snapshot, chosen))
            chosen = KHD_SNAPSHOT::NONE;
        return chosen;
    };
    std::deque<const KHD_PARTITION*> queue{&design.get_top_partition()};
    while (!queue.empty()) {
        const KHD_PARTITION& parent = *queue.front();
        queue.pop_front();
        const KHD_SNAPSHOT parent_snapshot = snapshot_to_load(parent);
        for (const KHD_PARTITION& child : parent.children()) {
            queue.push_back(&child);
            if (child.is_root_recompilable())
                continue;
            const KHD_SNAPSHOT child_snapshot = snapshot_to_load(child);
            if (child_snapshot < parent_snapshot) {
                khd_post_error_or_warning(khd_msg_preserved_snapshot_of_parent_partition_is_later_than_child(
                                              parent.get_hpath(), parent_snapshot.to_string(),
                                              child.get_hpath(), child_snapshot.to_string()),
                                          as_warning);
                return false;
            }
        }
    }
    return true;
}

namespace {

// Below a writable partition a read-only one is handed to the clock warning and its subtree is not
// visited; a read-only partition under read-only ones only passes the walk on.
void warn_on_unconstrained_clock_regions_below(KHD_PARTITION& partition, bool writable_above) {
    if (KHD_DATABASE_MODEL_UTILS::khd_is_state_read_only(partition.get_state(KHD_PARTITION::s_unspecified))) {
        if (writable_above) {
            KHD_CHECK_DESIGN::warn_on_partition_with_unconstrained_clock(partition);
            return;
        }
        for (KHD_PARTITION& child : partition.children())
            warn_on_unconstrained_clock_regions_below(child, false);
        return;
    }
    for (KHD_PARTITION& child : partition.children())
        warn_on_unconstrained_clock_regions_below(child, true);
}

}  // namespace

void warn_on_unconstrained_clock_regions_for_preserved_partitions(KHD_DESIGN& design) {
    warn_on_unconstrained_clock_regions_below(design.get_top_partition(), false);
}

std::optional<bool> check_ip_import_against_preserved_snapshot(const KHD_DESIGN& design,
                                                               const KHD_SNAPSHOT& preserve_snapshot,
                                                               const KHD_SNAPSHOT& archive_snapshot,
                                                               const std::string& partition_name,
                                                               const std::string& file_name) {
    // The service only answers queries here; the design is not changed.
    const KDB_SERVICE* service = const_cast<KHD_DESIGN&>(design).get_kdb_service();
    KDB_PATH path(service->get_vlnv(""));
    path.set_name(partition_name);
    path.set_snapshot(preserve_snapshot.to_string());
    service->complete_path(path, 5);
    if (!service->state_exists(path)) {
        khd_debug_printf(2, "Import kdb_file %s at %s", file_name.c_str(),
                         archive_snapshot.to_string().c_str());
        return true;
    }
    khd_debug_printf(3, "Preserve snapshot %s is on disk.", preserve_snapshot.to_string().c_str());
    if (archive_snapshot < preserve_snapshot) {
        khd_debug_printf(3, "kdb < pres_snapshot, do not import but continue.");
        khd_post_message(
            khd_msg_import_kdb_preserve_later(partition_name, file_name, archive_snapshot.to_string(),
                                              preserve_snapshot.to_string()),
            nullptr);
        return false;
    }
    khd_debug_printf(3, "kdb >= pres_snapshot, user must choose to change their preserve setting");
    khd_post_message(
        khd_msg_import_kdb_preserve_earlier(partition_name, file_name, archive_snapshot.to_string(),
                                            preserve_snapshot.to_string()),
        nullptr);
    return std::nullopt;
}

}  // namespace KHD_CHECK_DESIGN
