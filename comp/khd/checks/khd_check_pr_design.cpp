// Partial-reconfiguration and reserved-core design rules.
#include "core_fio.h"
#include "khd_check_design.h"
#include "khd_check_design_sys.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core_cfg_ini.h"
#include "core_gen.h"
#include "devstore_dev.h"
#include "devstore_dloc.h"
#include "devstore_dmgr.h"
#include "devstore_dstr.h"
#include "devstore_dygr.h"
#include "khd_assert.h"
#include "khd_database_utils_impl.h"
#include "khd_database_utils_sys.h"
#include "khd_design_sys.h"
#include "khd_design_utils_sys.h"
#include "khd_msg.h"
#include "khd_partition_kinds_sys.h"
#include "khd_partition_sys.h"
#include "khd_state_sys.h"
#include "kpr_assignments_sys.h"
#include "kpr_checks_sys.h"
#include "kpr_utils_sys.h"
#include "legal_lregion.h"
#include "store_a2c.h"
#include "store_acf.h"
#include "store_cdb_atom.h"
#include "store_cdb_mgr.h"
#include "store_cut.h"
#include "store_cut_dev.h"
#include "store_hdb.h"

namespace {

// Checks a design's PR and reserved-core partitions against its options, revision type, netlists
// and device regions. The option checks resolve assignment targets to names and then to
// partitions; the later ones map placed atoms or region boxes onto the device grid and look for
// collisions. A bool result of false means the rule failed, and the message has usually been
// posted by then, as an error or a warning depending on as_warning. The revision-type checks share
// one starting step, and the row-clock checks share one grid map. Several checks can be switched
// off by a configuration key.
constexpr ACF_VARIABLE_TYPE_ENUM k_var_power_up_level = static_cast<ACF_VARIABLE_TYPE_ENUM>(421);
// Shared by the dangling-port and periphery-atom checks, so that a bad design does not flood the
// message with sub-items.
constexpr size_t k_max_listed_items = 10;

// Meant for the top of a function: callers dereference the pointer straight after this call.
void require_partition(const KHD_PARTITION* partition) {
    if (partition == nullptr)
        MSG_INTERNAL_ERROR::report("partition != nullptr", "KHD", khd_unit_path, __LINE__);
}

// A missing option counts as off, so callers need no null test of their own.
bool option_is_on(const HDB_OPTION* option) {
    return option != nullptr && option->get_bool_value();
}

// The PR options (1809) and then the reserved-core options (1810) of the flat block.
std::vector<HDB_OPTION*> pr_and_cots_options(const KHD_DESIGN& design) {
    // Both kinds go into one vector. The order matters to check_for_valid_pr_partitions, which
    // stops at its first bad target and so reports a PR one ahead of a reserved-core one.
    const HDB_NAMESPACE& ns = design.get_flat().get_hdb();
    std::vector<HDB_OPTION*> options;
    ns.get_all_generated_options(ACF_VARIABLE_TYPE_PARTIAL_RECONFIGURATION, &options, false);
    ns.get_all_generated_options(ACF_VARIABLE_TYPE_RESERVED_CORE, &options, false);
    return options;
}

// An option that no assignment stands behind yields an empty string, which lets callers search and
// build messages without a null test.
std::string target_of(const HDB_OPTION& option) {
    return option.get_assignment() != nullptr ? option.get_assignment()->get_target_str() : std::string();
}

// Null means either that the flat block has no root or that no descendant matches; callers treat
// both as an unknown target. The search starts at the flat block, unlike find_rebinding_target,
// which starts at the top partition.
const HDB_INSTANCE_NAME* find_target(const KHD_DESIGN& design, const std::string& target) {
    HDB_INSTANCE_NAME* root = design.get_flat().get_hdb().get_root();
    return root != nullptr ? root->find_in_descendants(target, false, HDB_SCOPE_LINKED) : nullptr;
}

// The flat block's revision type; empty without one.
std::optional<int> revision_type(const KHD_DESIGN& design) {
    const auto* option = HDB_DERIVED_OPTION<6, 0>::get_single_option(design.get_flat().get_hdb(),
                                                                     ACF_VARIABLE_TYPE_REVISION_TYPE, true);
    if (option == nullptr)
        return std::nullopt;
    // The value is narrowed to signed 16 bits and then widened to int for comparison with the
    // ACF_ENUM_VALUE constants. Since absence is nullopt, a stored 0 still counts as a revision
    // type.
    return static_cast<int16_t>(option->get_value());
}

// Tests presence only: an option that exists but is turned off still gives true. The same holds
// for has_derived_option.
bool has_own_option(const HDB_INSTANCE_NAME* name, ACF_VARIABLE_TYPE_ENUM variable) {
    return HDB_OPTION::get_option(name, variable, false, 0) != nullptr;
}

bool has_derived_option(const HDB_INSTANCE_NAME* name, ACF_VARIABLE_TYPE_ENUM variable) {
    return HDB_DERIVED_OPTION<2>::get_single_option(name, variable, true) != nullptr;
}

// No PR partition below the top partition (reserved-core partitions alone do not count).
bool pr_masks_not_required(const KHD_DESIGN& design) {
    // Asks the top partition's own namespace rather than the flat one. A true result ends the
    // device-support and revision-type checks early, with success.
    const KHD_STATE& top = design.get_top_partition().get_state(KHD_PARTITION::s_unspecified);
    return !KPR::ASSIGNMENTS::is_mask_generation_required(top.get_hdb());
}

}  // namespace

namespace KHD_CHECK_DESIGN {

bool check_for_exclusive_pr_or_cots_partitions(KHD_DESIGN& design) {
    if (cfg_is_on("khd_skip_mixed_pr_cots_check", true))
        return true;
    // The flags gather over the whole design, so one PR partition and one reserved-core partition
    // anywhere are enough to fail, whatever their relation in the hierarchy. A single message
    // covers the design.
    bool seen_pr = false;
    bool seen_cots = false;
    for (const KHD_PARTITION& partition : design.get_partitions()) {
        const HDB_INSTANCE_NAME* name = partition.get_instance_name();
        seen_pr |= option_is_on(
            HDB_DERIVED_OPTION<1>::get_single_option(name, ACF_VARIABLE_TYPE_PARTIAL_RECONFIGURATION, true));
        seen_cots |= option_is_on(
            HDB_DERIVED_OPTION<1>::get_single_option(name, ACF_VARIABLE_TYPE_RESERVED_CORE, true));
    }
    if (!(seen_pr && seen_cots))
        return true;
    khd_post_error_or_warning(khd_msg_mixed_pr_and_cots(), false);
    return false;
}

void check_for_dangling_pr_input_ports(KHD_DESIGN& design) {
    // Created at the first dangling input, so a design without one posts nothing. With 12 such
    // ports the message gets ten entries and one "...", while the debug output still names all 12.
    MSG_POST* warning = nullptr;
    size_t listed = 0;
    bool ellipsis_added = false;
    for (KHD_PARTITION* partition : KHD_DESIGN_UTILS::get_pr_partitions(design)) {
        const KHD_STATE& state = partition->get_state(KHD_PARTITION::s_unspecified);
        if (!state.has_netlist())
            continue;
        const std::string partition_name = partition->get_partition_name();
        for (const CDB_ATOM_BOUNDARY_PORT* port : KPR::CHECKS::get_dangling_pr_ports(state.get_netlist())) {
            // The helper hands back dangling ports of more than one direction; outputs are passed
            // over here and do not use up the list limit.
            if (!port->is_input())
                continue;
            if (warning == nullptr)
                warning = khd_msg_dangling_pr_input_port();
            const std::string port_path = port->get_string_hpath();
            khd_debug_printf(2, "Dangling port %s on partition %s", port_path.c_str(),
                             partition_name.c_str());
            if (listed < k_max_listed_items) {
                warning->add_msg(khd_msg_dangling_pr_input_port_sub(port_path, partition_name));
                ++listed;
            } else if (!ellipsis_added) {
                // The flag keeps the ellipsis to a single entry however many ports follow the
                // tenth.
                warning->add_msg(khd_msg_string_message("..."));
                ellipsis_added = true;
            }
        }
    }
    if (warning != nullptr)
        khd_post_message(warning, nullptr);
}

// Support for PR comes down to the hierarchical case here; whether the device supports PR at all
// is tested in check_pr_device_support.
bool check_for_pr_support(KHD_DESIGN& design) {
    return check_hpr_support(design);
}

bool check_hpr_support(KHD_DESIGN& design) {
    const HDB_OPTION* family_option =
        HDB_OPTION::get_option(design.get_flat().get_hdb(), ACF_VARIABLE_TYPE_FAMILY, true, 4);
    const DEV_FAMILY_ENUM family =
        dstr_get_dev_family_enum_by_string(family_option != nullptr ? family_option->get_value_str() : "");
    // A design without hierarchical PR passes whatever its family, including when no family option
    // was found and the lookup ran on empty text.
    if (!KHD_DESIGN_UTILS::has_hierarchical_pr_partition(design))
        return true;
    if (DEV_FAMILY_MANAGER().test_trait_of(family, DEV_FAMILY_TRAIT_SUPPORTS_HIERARCHICAL_PR) ||
        cfg_is_on("khd_enable_hpr"))
        return true;
    // One error carries every hierarchical PR partition as a sub-message, so the user sees the
    // full list at once.
    MSG_E* error = khd_msg_disabled_pr_due_to_no_hpr_support();
    for (const KHD_PARTITION* partition : KHD_DESIGN_UTILS::get_hpr_partitions(std::as_const(design)))
        error->add_msg(khd_msg_hier_partial_reconfig_partition(partition->get_hpath()));
    khd_post_error_or_warning(error, false);
    return false;
}

// Stops at the first bad target and tells an unknown name from a known name that is no partition.
// Options turned off are ignored. check_pr_partitions_are_valid differs on all three points: it
// goes through the whole list, uses one message for both cases and also tests options that are
// off.
bool check_for_valid_pr_partitions(KHD_DESIGN& design, bool as_warning) {
    for (const HDB_OPTION* option : pr_and_cots_options(design)) {
        if (!option->get_bool_value())
            continue;
        const std::string target = target_of(*option);
        const HDB_INSTANCE_NAME* found = find_target(design, target);
        if (found == nullptr) {
            khd_post_error_or_warning(khd_msg_partial_reconfiguration_invalid_partition_no_name(target),
                                      as_warning);
            return false;
        }
        if (!design.is_partition(found)) {
            khd_post_error_or_warning(khd_msg_partial_reconfiguration_invalid_partition(target), as_warning);
            return false;
        }
    }
    return true;
}

bool check_for_multiple_pr_partitions(const KHD_SNAPSHOT& snapshot, KHD_DESIGN& design) {
    if (snapshot.get_index() != KHD_SNAPSHOT::SYNTHESIZED || KHD_DESIGN_UTILS::has_cots_partition(design))
        return true;
    const size_t pr = KHD_DESIGN_UTILS::get_pr_partitions(std::as_const(design)).size();
    const size_t hpr = KHD_DESIGN_UTILS::get_hpr_partitions(std::as_const(design)).size();
    // Allows one more PR partition than there are hierarchical ones: 3 against 2 passes, 4 against
    // 2 warns, and without hierarchy a second PR partition already warns. Adding on the right
    // keeps the unsigned arithmetic from wrapping when a count is 0.
    if (pr > hpr + 1)
        khd_post_message(khd_msg_partial_reconfiguration_multiple_partitions(), nullptr);
    // The warning never fails the check, so callers cannot tell from the result that it was
    // posted.
    return true;
}

// Advisory only: each matching register gets its own message and the result stays true. Partitions
// without a netlist are skipped because there are no atoms to walk.
bool check_power_up_level_in_pr_partitions(KHD_DESIGN& design) {
    for (const KHD_PARTITION* partition : KHD_UTILS::get_non_cots_pr_partitions(design)) {
        const KHD_STATE& state = partition->get_state(KHD_PARTITION::s_unspecified);
        if (!state.has_netlist())
            continue;
        for (const CDB_ATOM_NODE* atom : state.get_netlist().nodes(CDB_TRAVERSE::LOCAL)) {
            // The null test on the instance name must come before the option lookup that uses it.
            if (!atom->is_register() || atom->get_instance_name() == nullptr ||
                HDB_OPTION::get_option(atom->get_instance_name(), k_var_power_up_level, false, 0) == nullptr)
                continue;
            khd_post_message(khd_msg_power_up_level_assignment_used_in_pr_partition(atom->get_string_hpath(),
                                                                                    partition->get_hpath()),
                             nullptr);
        }
    }
    return true;
}

bool check_pr_cots_partitions_have_bsr(bool as_warning, const KHD_PARTITION& partition,
                                       ACF_VARIABLE_TYPE_ENUM variable, bool require_on) {
    const HDB_OPTION* option = HDB_OPTION::get_option(partition.get_instance_name(), variable, false, 0);
    // With require_on false the mere presence of the option satisfies the rule, even if its value
    // is off or not a yes/no value. With require_on true an option that is present but off fails
    // just like a missing one.
    if (option != nullptr && (!require_on || option->get_bool_value()))
        return true;
    khd_post_error_or_warning(khd_msg_missing_bsr_for_pr_cots_partition(
                                  partition.is_reserved_core() ? "Reserved Core" : "Partial Reconfiguration",
                                  partition.get_partition_name(), acf_variable_type_to_string(variable)),
                              as_warning);
    return false;
}

}  // namespace KHD_CHECK_DESIGN

namespace KHD_CHECK_DESIGN {

bool check_pr_device_support(KHD_DESIGN& design, CDB_CHIP_DB_ENTRY* chip, bool as_warning) {
    // Being static, the key is read on the first call and kept for the life of the process;
    // changing the configuration later has no effect here.
    static const bool skip = cfg_is_on("khd_skip_pr_device_check");
    if (skip || chip == nullptr)
        return true;
    if (pr_masks_not_required(design))
        return true;
    const DEV_PART_ENUM part = chip->get_part_enum();
    const DEV_FAMILY_ENUM base_family = chip->get_base_family_enum();
    // The chip entry's caller reports an entry without a usable part or family.
    if (part <= DEV_PART_INVALID || part >= DEV_PART_GENERIC || base_family < 1 || base_family > 71)
        return false;
    const DEV_PART_MANAGER parts;
    const bool device_answer =
        parts.test_device_trait_of(parts.get_device_of(part), DEV_DEVICE_TRAIT_SUPPORTS_PR);
    const bool family_answer = DEV_FAMILY_MANAGER().test_trait_of(base_family, DEV_FAMILY_TRAIT_SUPPORTS_PR);
    // For families 15 and 50 the answer depends on the individual device; for the rest the family
    // as a whole decides. A part of family 15 can therefore be refused while another part of the
    // same family passes.
    const bool supported = (base_family == 15 || base_family == 50) ? device_answer : family_answer;
    if (!supported)
        khd_post_error_or_warning(khd_msg_pr_unsupported_by_device(dstr_get_user_string(part)), as_warning);
    return supported;
}

bool check_project_enables_pr_pof_id(KHD_DESIGN& design, bool apply_to_every_part) {
    const DEV_PART_ENUM part = design.get_flat().get_chip_db().get_part_enum();
    // A part without the trait passes unless the caller asks for the rule on every part. Once the
    // rule applies, a missing option fails the same way as one that is off.
    if (!DEV_PART_MANAGER().test_part_trait_of(part, DEV_PART_TRAIT_PR_POF_ID) && !apply_to_every_part)
        return true;
    const auto* option = HDB_DERIVED_OPTION<1>::get_single_option(design.get_flat().get_hdb(),
                                                                  ACF_VARIABLE_TYPE_ENABLE_PR_POF_ID, true);
    if (option != nullptr && option->get_value())
        return true;
    khd_post_error_or_warning(khd_msg_enable_pr_pof_id_is_disabled(), false);
    return false;
}

// Keeps going after a failure so that each bad target gets its own error. There is no as_warning
// parameter; failures are posted as errors.
bool check_pr_partitions_are_valid(KHD_DESIGN& design) {
    bool valid = true;
    for (const HDB_OPTION* option : pr_and_cots_options(design)) {
        const std::string target = target_of(*option);
        const HDB_INSTANCE_NAME* found = find_target(design, target);
        if (found != nullptr && design.is_partition(found))
            continue;
        khd_post_error_or_warning(khd_msg_partial_reconfiguration_invalid_partition(target), false);
        valid = false;
    }
    return valid;
}

bool check_pr_region_assignments(KHD_DESIGN& design, bool as_warning) {
    if (cfg_is_on("khd_skip_pr_region_check"))
        return true;
    // Pairs a region variable with how strictly it is read: false asks for presence, true asks for
    // a value that is on. A further required region only needs a new row in the table.
    struct REGION_RULE {
        ACF_VARIABLE_TYPE_ENUM variable;
        bool require_on;
    };
    static constexpr REGION_RULE k_rules[] = {
        {ACF_VARIABLE_TYPE_PLACE_REGION, false},
        {ACF_VARIABLE_TYPE_ROUTE_REGION, false},
        {ACF_VARIABLE_TYPE_RESERVE_PLACE_REGION, true},
        {ACF_VARIABLE_TYPE_CORE_ONLY_PLACE_REGION, true},
    };
    bool valid = true;
    for (const KHD_PARTITION& partition : design.get_partitions()) {
        if (!partition.is_root_recompilable())
            continue;
        // The compound assignment evaluates its right side even when valid is already false, so a
        // partition lacking all four regions gets four messages. Rewriting it with && would stop
        // at the first one.
        for (const REGION_RULE& rule : k_rules)
            valid &= check_pr_cots_partitions_have_bsr(as_warning, partition, rule.variable, rule.require_on);
    }
    return valid;
}

bool check_assignment_legality(KHD_DESIGN& design, bool as_warning) {
    return check_pr_region_assignments(design, as_warning);
}

}  // namespace KHD_CHECK_DESIGN

namespace KHD_CHECK_DESIGN {

bool has_valid_partition_options_for_pr(const KHD_PARTITION* partition, DEV_FAMILY_ENUM, bool as_warning) {
    require_partition(partition);
    if (!partition->is_root_recompilable())
        return true;
    const HDB_INSTANCE_NAME* name = partition->get_instance_name();
    // Accepts the setting from either source: an option on the instance name or an assignment made
    // in the project for that name. Presence is enough in both.
    auto own_or_project = [name](ACF_VARIABLE_TYPE_ENUM variable) {
        return has_own_option(name, variable) ||
               KHD_UTILS::get_acf_instance_assignment(variable, name) != nullptr;
    };
    const bool preserve = own_or_project(ACF_VARIABLE_TYPE_PRESERVE);
    const bool file = own_or_project(ACF_VARIABLE_TYPE_KDB_FILE_PARTITION);
    const bool empty = has_own_option(name, ACF_VARIABLE_TYPE_EMPTY);
    // Preserve alone or a database file alone is accepted; the two together are refused, and an
    // empty option is refused whatever the others say. For example, preserve without a file
    // passes, but adding empty makes it fail.
    if (!empty && !(preserve && file))
        return true;
    khd_post_error_or_warning(
        khd_msg_invalid_partition_options_for_pr(
            partition->get_hpath(),
            KHD_UTILS::is_non_cots_pr_partition(*partition) ? "Partial Reconfiguration" : "Core Reuse"),
        as_warning);
    return false;
}

// Tests only the top partition, which must not be recompilable at its root; the rest of the design
// does not matter here.
bool check_root_partition_is_not_pr(const KHD_DESIGN& design) {
    if (!design.get_top_partition().is_root_recompilable())
        return true;
    khd_post_error_or_warning(khd_msg_root_partition_is_pr(), false);
    return false;
}

// The start both revision-type checks share: a verdict when one is reached before the type decides,
// else the revision type and whether the design has PR partitions.
static std::optional<bool> revision_type_check_start(KHD_DESIGN& design, std::optional<int>& type,
                                                     bool& has_pr) {
    // This test comes first, so a design whose masks are not required never reaches the revision
    // type. It passes, after a warning where a revision type is set but has no effect.
    if (pr_masks_not_required(design)) {
        warn_periphery_reuse_ignores_revision(design);
        return {true};
    }
    if (cfg_is_on("khd_skip_pr_revision_type_check"))
        return {true};
    type = revision_type(design);
    has_pr = KHD_DESIGN_UTILS::has_pr_partition(design);
    // A missing type is acceptable only without PR partitions. On the one path that returns
    // nullopt, type holds a value and has_pr has been written, so callers may dereference type
    // without testing it. After a verdict neither output should be relied on.
    if (!type) {
        if (!has_pr)
            return {true};
        khd_post_message(khd_msg_pr_revision_type_not_found(), nullptr);
        return {false};
    }
    return std::nullopt;
}

bool run_pr_revision_type_checks_before_syn(KHD_DESIGN& design, DEV_FAMILY_ENUM family) {
    bool has_pr = false;
    std::optional<int> type;
    // The condition tests whether a verdict exists, not whether it is true: a verdict of false
    // also enters the branch and is returned as false.
    if (const std::optional<bool> verdict = revision_type_check_start(design, type, has_pr))
        return *verdict;
    switch (*type) {
        case ACF_ENUM_VALUE_PR_BASE:
            // A base without PR partitions is only reported; synthesis may go on.
            if (!has_pr)
                khd_post_message(khd_msg_pr_base_has_no_pr_partition(), nullptr);
            return true;
        case ACF_ENUM_VALUE_PR_IMPL:
            // An implementation revision may be synthesized only in the unified flow, and then
            // only when the root takes its contents from a database file. The flow is tested
            // first, so a family outside it gets that message and not the one about the missing
            // file.
            if (!KHD_UTILS::unified_hd_flow_is_enabled(family)) {
                khd_post_message(khd_msg_pr_impl_cannot_run_syn(), nullptr);
                return false;
            }
            if (!KHD_UTILS::root_has_kdb_file_partition()) {
                khd_post_message(khd_msg_kdb_file_partition_assignment_missing_on_root(), nullptr);
                return false;
            }
            return true;
        case ACF_ENUM_VALUE_PR_SYNTHESIS:
            // The mirror image of the implementation case: in the unified flow a synthesis
            // revision is refused unless the configuration key allows it, and outside that flow it
            // passes.
            if (KHD_UTILS::unified_hd_flow_is_enabled(family) &&
                !cfg_is_on("allow_syn_revision_in_simplified_pr")) {
                khd_post_message(khd_msg_synthesis_revision_used_in_simplified_pr(), nullptr);
                return false;
            }
            return true;
        default:
            return true;
    }
}

// The fitter's rules differ from those before synthesis: an implementation needs at least one PR
// partition, a synthesis revision is always refused, and other types, the base included, pass
// without a message.
bool run_pr_revision_type_checks_before_fit(KHD_DESIGN& design) {
    bool has_pr = false;
    std::optional<int> type;
    if (const std::optional<bool> verdict = revision_type_check_start(design, type, has_pr))
        return *verdict;
    switch (*type) {
        case ACF_ENUM_VALUE_PR_IMPL:
            if (has_pr)
                return true;
            khd_post_message(khd_msg_pr_impl_has_no_pr_partition(), nullptr);
            return false;
        case ACF_ENUM_VALUE_PR_SYNTHESIS:
            khd_post_message(khd_msg_pr_syn_cannot_run_fit(), nullptr);
            return false;
        default:
            return true;
    }
}

void warn_periphery_reuse_ignores_revision(const KHD_DESIGN& design) {
    // The second operand asks only whether a revision type is present, so any value triggers the
    // warning. Nothing is posted without a reserved-core partition.
    if (KHD_DESIGN_UTILS::has_cots_partition(design) && revision_type(design))
        khd_post_message(khd_msg_periphery_reuse_ignore_revision(), nullptr);
}

bool require_entity_rebinding_for_pr_and_periphery_reuse(KHD_DESIGN& design, DEV_FAMILY_ENUM family) {
    if (cfg_is_on("khd_skip_entity_rebinding_check"))
        return true;
    const std::optional<int> type = revision_type(design);
    // The presence test on type guards the dereference at the end of the condition. When the
    // condition fails, the walk is skipped but the targets are still checked below.
    if (type && KHD_DESIGN_UTILS::has_pr_partition(design) && KHD_UTILS::unified_hd_flow_is_enabled(family) &&
        *type == ACF_ENUM_VALUE_PR_IMPL) {
        const KHD_PARTITION* root = &design.get_top_partition();
        require_partition(root);
        // A stack of siblings to come back to, which lets the walk go down and return without
        // recursion. Entries may be null, when the partition left behind was the last of its
        // siblings.
        std::vector<const KHD_PARTITION*> next_siblings;
        const KHD_PARTITION* current = root;
        while (current != nullptr) {
            const HDB_INSTANCE_NAME* name = current->get_instance_name();
            const bool rebinding = has_derived_option(name, ACF_VARIABLE_TYPE_ENTITY_REBINDING);
            const bool file = has_derived_option(name, ACF_VARIABLE_TYPE_KDB_FILE_PARTITION);
            // A PR partition may get its contents from a rebinding or from a database file; a
            // reserved-core partition, tested next, accepts only a rebinding.
            if (current->is_root_recompilable() && !rebinding && !file)
                khd_post_message(khd_msg_partition_has_no_entity_rebinding_assignment(
                                     "Partial reconfiguration", current->get_partition_name(),
                                     "an ENTITY_REBINDING or a KDB_FILE_PARTITION"),
                                 nullptr);
            if (current->is_reserved_core() && !rebinding)
                khd_post_message(khd_msg_partition_has_no_entity_rebinding_assignment(
                                     "Periphery reuse", current->get_partition_name(), "an ENTITY_REBINDING"),
                                 nullptr);
            // The walk goes below a partition only if it is hierarchical PR and has no rebinding.
            // Once an entity is bound to it, the partitions beneath are not examined.
            if (current->is_hierarchical_pr() && !rebinding) {
                next_siblings.push_back(current->get_next_sibling());
                current = current->get_first_child();
            } else {
                current = current->get_next_sibling();
            }
            // Pops until a real sibling turns up or the stack is empty, because one pop may yield
            // null. If A is the last sibling and has one child B, the stack holds null for A;
            // after B that null is popped and the loop looks further up.
            while (current == nullptr && !next_siblings.empty()) {
                current = next_siblings.back();
                next_siblings.pop_back();
            }
        }
    }
    // The missing-rebinding messages do not influence the result; it depends only on whether the
    // existing rebinding assignments point at suitable partitions.
    return check_entity_rebinding_targets(design);
}

}  // namespace KHD_CHECK_DESIGN

// ---- Entity rebinding; preserve and import rules in a PR base.

namespace {

const HDB_INSTANCE_NAME* find_rebinding_target(KHD_DESIGN& design, const ACF_ASSIGNMENT& assignment) {
    const char* target = assignment.get_target();
    HDB_INSTANCE_NAME* root = design.get_top_partition().get_hdb().get_root();
    return root != nullptr
               ? root->find_in_descendants(target != nullptr ? target : "", false, HDB_SCOPE_LINKED)
               : nullptr;
}

// Reads the state of the partition's database, so a partition without such a state is not
// imported. is_imported_at_final asks the settings instead, and the two can differ.
bool state_is_imported(const KHD_PARTITION& partition) {
    const KDB_STATE* state = partition.get_state(KHD_PARTITION::s_unspecified).get_kdb_state();
    return state != nullptr && state->get_imported();
}

bool is_imported_at_final(const KHD_DESIGN& design, const KHD_PARTITION& partition) {
    const HDB_INSTANCE_NAME* name = partition.get_instance_name();
    const bool has_file =
        KHD_UTILS::get_acf_instance_assignment(ACF_VARIABLE_TYPE_KDB_FILE_PARTITION, name) != nullptr ||
        HDB_OPTION::get_option(name, ACF_VARIABLE_TYPE_KDB_FILE_PARTITION, false, 0) != nullptr;
    // Having a file is not enough: the first snapshot available for the partition must be the
    // finalized one. An import that starts at an earlier snapshot does not count.
    return has_file && design.get_first_snapshot(partition).get_index() == KHD_SNAPSHOT_BASE::FINALIZED;
}

}  // namespace

// A rebinding is legal only on a PR-type partition that is not itself imported and whose parent
// is. Each assignment is judged separately, so the user gets a message for every bad one.
bool KHD_CHECK_DESIGN::check_entity_rebinding_targets(KHD_DESIGN& design) {
    bool ok = true;
    for (const ACF_ASSIGNMENT* assignment :
         KHD_UTILS::get_acf_instance_assignments(ACF_VARIABLE_TYPE_ENTITY_REBINDING)) {
        const std::string target = assignment->get_target() != nullptr ? assignment->get_target() : "";
        const HDB_INSTANCE_NAME* name = find_rebinding_target(design, *assignment);
        if (name == nullptr || !design.is_partition(name)) {
            khd_post_message(khd_msg_invalid_target_partition_for_assignment(target, "ENTITY_REBINDING"),
                             nullptr);
            ok = false;
            // Skips the rest because get_partition needs a name that belongs to a partition.
            continue;
        }
        const KHD_PARTITION& partition = design.get_partition(name);
        const KHD_PARTITION* parent = partition.get_parent();
        // The parent test must precede the dereference in the last operand; a partition without a
        // parent is rejected by it.
        if (!partition.is_root_recompilable() || state_is_imported(partition) || parent == nullptr ||
            !state_is_imported(*parent)) {
            khd_post_message(khd_msg_rebinding_entity_invalid_partition(target), nullptr);
            ok = false;
        }
    }
    return ok;
}

// Confirms that the entity now present at each target is the one the assignment names. It stops at
// the first difference and leaves only a debug line, so a caller that wants the user to know must
// post its own message.
bool KHD_CHECK_DESIGN::check_entity_rebind_correctly_applied(KHD_DESIGN& design) {
    khd_debug_printf(2, "KHD_CHECK_DESIGN::check_entity_rebind_correctly_applied");
    if (cfg_is_on("khd_skip_entity_rebind_check", false))
        return true;
    for (const ACF_ASSIGNMENT* assignment :
         KHD_UTILS::get_acf_instance_assignments(ACF_VARIABLE_TYPE_ENTITY_REBINDING)) {
        const HDB_INSTANCE_NAME* name = find_rebinding_target(design, *assignment);
        // An unknown target is an internal error here, whereas check_entity_rebinding_targets
        // reports it to the user. This function therefore expects targets that have already been
        // resolved successfully.
        if (name == nullptr)
            MSG_INTERNAL_ERROR::report("name", "KHD", khd_unit_path, __LINE__);
        const HDB_SOURCE_COMPONENT* component = name->get_source_component();
        const std::string entity = component != nullptr ? component->get_component_name() : std::string();
        const std::string& value = assignment->get_value();
        // An exact, case-sensitive comparison. Without a source component the entity is taken as
        // an empty string.
        if (entity != value) {
            khd_debug_printf(
                2,
                "KHD_CHECK_DESIGN found entity_rebind \"%s\" assignment not applied to partition %s "
                "(current entity = %s)",
                value.c_str(), name->get_short_hpath(HDB_HPATH_FORMAT_0).c_str(), entity.c_str());
            return false;
        }
    }
    return true;
}

// Looks only at project assignments, not at options stored on the name as is_imported_at_final
// does. A preserve value that does not resolve to a snapshot gives false, as does any snapshot
// other than the finalized one.
bool KHD_CHECK_DESIGN::is_preserved_at_final(const KHD_PARTITION& partition) {
    const HDB_INSTANCE_NAME* name = partition.get_instance_name();
    const ACF_ASSIGNMENT* preserve = KHD_UTILS::get_acf_instance_assignment(ACF_VARIABLE_TYPE_PRESERVE, name);
    if (preserve == nullptr)
        return false;
    const std::optional<KHD_SNAPSHOT> snapshot =
        validate_preserve_snapshot(name->get_short_hpath(HDB_HPATH_FORMAT_0), preserve->get_value(), false);
    return snapshot && snapshot->get_index() == KHD_SNAPSHOT_BASE::FINALIZED;
}

bool KHD_CHECK_DESIGN::check_preserve_pr_in_pr_base(KHD_DESIGN& design) {
    if (!KHD_DESIGN_UTILS::has_pr_partition(design))
        return true;
    const KHD_PARTITION& root = design.get_top_partition();
    // If the root itself is kept or imported at its final state, the finer checks on its children
    // are dropped and the design passes.
    if (is_preserved_at_final(root) || is_imported_at_final(design, root))
        return true;
    bool ok = true;
    for (const KHD_PARTITION& partition : std::as_const(design).get_partitions()) {
        if (partition.get_parent() == nullptr)
            continue;
        // Kept in a variable because it also picks the wording: a partition that is both preserved
        // and imported is reported as preserved. The loop covers every partition with a parent,
        // whether or not it is a PR one.
        const bool preserved = is_preserved_at_final(partition);
        if (preserved || is_imported_at_final(design, partition)) {
            khd_post_message(khd_msg_preserve_pr_in_pr_base(partition.get_partition_name(),
                                                            preserved ? "preserve" : "import", "imported"),
                             nullptr);
            ok = false;
        }
    }
    return ok;
}

// ---- A PR implementation against its base global assignments.

namespace {

constexpr const char* k_base_dump_file = "khd_debug.base_namespace_for_pr_assignment_diff.json";
constexpr const char* k_current_dump_file = "khd_debug.current_namespace_for_pr_assignment_diff.json";

void write_dump_file(const char* file, const HDB_NAMESPACE* ns, bool pointer) {
    // The names are relative, so the dumps land in the current working directory. A file that
    // cannot be opened is skipped silently, since the dump is an aid and must not change the
    // outcome of the check.
    FIO_OUTPUT_FILE out(std::filesystem::absolute(file).string());
    if (!out.open())
        return;
    if (pointer)
        khd_write_debug_dump_of_pointer(out.stream(), ns);
    else
        khd_write_debug_dump(out.stream(), *ns);
    out.commit();
}

}  // namespace

// The replacing error handler matters: with the library's default strict handler, a single invalid
// byte in a name would make dump throw and abort the caller. Indentation is one tab per level.
void khd_write_debug_dump(std::ostream& out, const HDB_NAMESPACE& ns) {
    // Object keys come out sorted; bytes that are not UTF-8 (names and values are bytes) become U+FFFD.
    out << ns.debug_dump().dump(1, '\t', false, nlohmann::json::error_handler_t::replace);
}

void khd_write_debug_dump_of_pointer(std::ostream& out, const HDB_NAMESPACE* ns) {
    if (ns == nullptr)
        MSG_INTERNAL_ERROR::report("data", "KHD", khd_unit_path, __LINE__);
    khd_write_debug_dump(out, *ns);
}

bool KHD_CHECK_DESIGN::check_for_base_assignment_changes(KHD_DESIGN& design) {
    // Both keys are read once per process, on the first call. With comparison off, no dump is
    // written either.
    static const bool compare = cfg_is_on("khd_compare_global_assignments_for_pr", true);
    static const bool dump = cfg_is_on("khd_dump_namespaces_for_pr_assignment_diff", false);
    if (!compare)
        return true;
    HDB_NAMESPACE* base = get_base_assignments_namespace(design);
    khd_debug_printf(2, "KHD_DATABASE: To perform base assignment check => %d", base != nullptr ? 1 : 0);
    // A missing base model is an internal error only if the design has PR partitions and its top
    // partition starts from the finalized snapshot, since then a base must have been stored. In
    // the other cases there is nothing to compare and the check passes.
    if (base == nullptr && KHD_DESIGN_UTILS::has_pr_partition(design) &&
        design.get_first_snapshot(design.get_top_partition()).get_index() == KHD_SNAPSHOT_BASE::FINALIZED)
        MSG_INTERNAL_ERROR::report("PR base assignments model (root_partition/base_assignments.hdb) missing!",
                                   "KHD", khd_unit_path, __LINE__);
    if (base == nullptr)
        return true;
    HDB_NAMESPACE* current = &design.get_flat().get_hdb();
    // Written before the comparison, so both files exist when a mismatch is reported.
    if (dump) {
        write_dump_file(k_base_dump_file, base, true);
        write_dump_file(k_current_dump_file, current, false);
    }
    return verify_global_assignments_against_base(current, base);
}

namespace KHD_CHECK_DESIGN {

// Adds whatever it is given; the caller is responsible for limiting the list.
void report_pr_partition_periphery_atoms(MSG_POST* message, const std::vector<std::string>& atom_paths) {
    for (const std::string& path : atom_paths)
        message->add_msg(khd_msg_pr_partition_with_periphery_atoms_iname_list(path));
}

bool check_pr_reserved_core_periphery_ip(KHD_DESIGN& design, bool as_warning) {
    // A set, so a partition with many offending atoms is named once and the names come out sorted.
    std::set<std::string> partitions;
    std::vector<std::string> listed;
    size_t offending = 0;
    for (const KHD_PARTITION& partition : design.get_partitions()) {
        const KHD_STATE& state = partition.get_state(KHD_PARTITION::s_unspecified);
        if (!state.has_netlist() || !partition.is_root_recompilable())
            continue;
        for (const CDB_ATOM_NODE* atom : state.get_netlist().nodes(CDB_TRAVERSE::LOCAL)) {
            // What can sit in the core is allowed, and hierarchical atoms only stand for other
            // contents; anything left needs the periphery, which a recompilable partition may not
            // hold.
            if (CUT_ATOM_UTIL::can_be_in_core(atom) || CUT_ATOM_UTIL::is_hierarchical(atom))
                continue;
            partitions.insert("\"" + partition.get_hpath() + "\"");
            // The increment happens first, so the 10th atom is still listed and the 11th is not.
            // Counting goes on past the limit, and partitions found later still get into the name
            // set.
            if (++offending <= k_max_listed_items)
                listed.push_back(atom->get_string_hpath());
        }
    }
    if (offending == 0)
        return true;
    std::string names;
    for (const std::string& name : partitions)
        names += (names.empty() ? "" : ", ") + name;
    MSG_E* error = khd_msg_pr_partition_with_periphery_atoms(names, static_cast<int>(k_max_listed_items));
    report_pr_partition_periphery_atoms(error, listed);
    khd_post_error_or_warning(error, as_warning);
    return false;
}

}  // namespace KHD_CHECK_DESIGN

bool KHD_DATABASE_UTILS::check_for_exclusive_pr_or_cots_partitions() const {
    return KHD_CHECK_DESIGN::check_for_exclusive_pr_or_cots_partitions(m_impl->m_khd_design);
}

// ---- Row-clock regions of imported and PR partitions.

namespace {

// A device grid flattened into one vector, column after column. With ny = 10, cell (2, 3) is
// element 23. at() does no range check, so coordinates must be tested before the call.
struct ROWCLK_MAP {
    int nx = 0;
    int ny = 0;
    std::vector<int> cells;  // x * ny + y -> row-clock region index, or -1
    int at(int x, int y) const { return cells[static_cast<size_t>(x) * ny + y]; }
};

// Returns die data owned by the current device. With load_place false the placement data must
// already have been loaded, or place_info_of will report it missing.
const DYGR_DIE_INFO* current_die_info(bool load_place) {
    DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    DEV_DIE_INFO* die = device != nullptr ? device->get_die_info() : nullptr;
    DYGR_DIE_INFO* die_info = die != nullptr ? die->get_dygr_die_info() : nullptr;
    if (die_info == nullptr)
        MSG_INTERNAL_ERROR::report("die_info", "KHD", khd_unit_path, __LINE__);
    if (load_place && !die_info->load_data(DEV_DIE_INFO_TYPE_PLACE, ""))
        MSG_INTERNAL_ERROR::report("die_info->load_data(DEV_DIE_INFO_TYPE_PLACE)", "KHD", khd_unit_path,
                                   __LINE__);
    return die_info;
}

const DYGR_PLACE_INFO& place_info_of(const DYGR_DIE_INFO& die_info) {
    const DYGR_PLACE_INFO* place_info = die_info.get_place_info();
    if (place_info == nullptr)
        MSG_INTERNAL_ERROR::report("place_info", "KHD", khd_unit_path, __LINE__);
    return *place_info;
}

ROWCLK_MAP build_rowclk_map(const DYGR_PLACE_INFO& place_info) {
    ROWCLK_MAP map;
    map.nx = place_info.get_num_cols();
    map.ny = place_info.get_num_rows();
    if (map.nx < 0 || map.ny < 0)
        MSG_INTERNAL_ERROR::report("num_rows >= 0 && num_cols >= 0", "KHD", khd_unit_path, __LINE__);
    // The widening cast comes before the multiplication, so the product is not computed in int.
    // Filling with -1 marks cells that no region covers and lets the loop below detect a cell
    // claimed twice.
    map.cells.assign(static_cast<size_t>(map.nx) * map.ny, -1);
    const auto& regions =
        place_info.get_clock_region_info()->get_clock_region_list(DYGR_CLOCK_REGION_INFO::ROW_CLOCK);
    for (size_t i = 0; i < regions.size(); ++i) {
        const DYGR_POINT low = regions[i].get_lower_left_corner();
        const DYGR_POINT high = regions[i].get_upper_right_corner();
        // Both corners belong to the region: one from (0, 0) to (3, 1) fills 4 x 2 = 8 cells.
        for (int x = low.x; x <= high.x; ++x) {
            for (int y = low.y; y <= high.y; ++y) {
                // The range tests must stay ahead of map.at, which would otherwise index outside
                // the vector. A cell already holding an index means two regions overlap, and that
                // breaks the rule of one region per cell.
                if (x < 0 || x >= map.nx || y < 0 || y >= map.ny || map.at(x, y) >= 0)
                    MSG_INTERNAL_ERROR::report("rowclk_region_map[x][y] < 0", "KHD", khd_unit_path, __LINE__);
                map.cells[static_cast<size_t>(x) * map.ny + y] = static_cast<int>(i);
            }
        }
    }
    return map;
}

// The row-clock regions the partition's region record touches; empty without a counted record.
std::set<unsigned> pr_rowclk_regions(const KHD_PARTITION& partition, const ROWCLK_MAP& map,
                                     POLYGON_TYPE polygon) {
    std::set<unsigned> touched;
    const LREGION::MANAGER& manager = LREGION::MANAGER::get();
    const HDB_INSTANCE_NAME* instance = partition.get_instance_name();
    if (instance == nullptr)
        return touched;
    LREGION::MANAGER::REGION_ITER it = manager.get_region_iter(*instance, false);
    // Only a primary record marked as PR counts. A partition without one touches no region and so
    // cannot collide with its siblings.
    if (it == manager.end_regions() || it->is_secondary || !it->is_pr)
        return touched;
    for (const LREGION::BOX& box : it->get_boxes(polygon)) {
        for (int x = box.low(0); x <= box.high(0); ++x) {
            for (int y = box.low(1); y <= box.high(1); ++y) {
                if (x < 0 || x >= map.nx)
                    MSG_INTERNAL_ERROR::report("pt.x() >= 0 && pt.x() < nx", "KHD", khd_unit_path, __LINE__);
                if (y < 0 || y >= map.ny)
                    MSG_INTERNAL_ERROR::report("pt.y() >= 0 && pt.y() < ny", "KHD", khd_unit_path, __LINE__);
                // Cells outside all row-clock regions are passed over; casting their -1 to
                // unsigned would put a huge, shared index into the set and make unrelated
                // partitions appear to collide.
                if (map.at(x, y) >= 0)
                    touched.insert(static_cast<unsigned>(map.at(x, y)));
            }
        }
    }
    return touched;
}

// The index is unsigned, and all bits set (0xFFFFFFFF) reads as -1 after the cast.
bool is_unplaced(const CDB_ATOM_NODE* atom) {
    return static_cast<int32_t>(atom->get_location_index()) == -1;
}

// The source in front of a chain of vepi registers; a chain that loops ends at its last new driver.
const CDB_ATOM_OTERM* rowclk_driver(const CDB_ATOM_ITERM& term, const DYGR_DIE_INFO& die_info) {
    const CDB_ATOM_OTERM* driver = term.get_source(CDB_TRAVERSE::FLATTEN);
    // The loop below looks up the driver's location, so an unplaced driver has to end the search
    // here.
    if (driver == nullptr || is_unplaced(driver->get_atom()))
        return driver;
    std::set<const CDB_ATOM_OTERM*> visited{driver};
    // Steps from register to register towards the source. For source S feeding r1, r1 feeding r2
    // and r2 feeding the term, the driver goes r2, r1, S. Partitions fed through different
    // registers thus count as sharing one driver.
    while (CUT_DEV_VEPI_UTIL::is_vepi_gid(&die_info, driver->get_atom()->get_location_index())) {
        const CDB_ATOM_ITERM* input = driver->get_atom()->get_input_term_by_type(DB_PORT_BOUNDARY_DATA_IN, 0);
        const CDB_ATOM_OTERM* next = input != nullptr ? input->get_source(CDB_TRAVERSE::FLATTEN) : nullptr;
        // A failed insert means this driver was seen before, so the chain loops; without the test
        // the walk would never end. A register without a source also stops here and is itself
        // returned.
        if (next == nullptr || !visited.insert(next).second)
            break;
        driver = next;
        if (is_unplaced(driver->get_atom()))
            break;
    }
    return driver;
}

// Walks both sorted sets in step, so the cost is the sum of their sizes. For {1, 4, 7} and {2, 4}
// it drops 1, then 2, and meets at 4. An empty set shares nothing.
bool share_an_index(const std::set<unsigned>& a, const std::set<unsigned>& b) {
    auto i = a.begin();
    auto j = b.begin();
    while (i != a.end() && j != b.end()) {
        if (*i == *j)
            return true;
        if (*i < *j)
            ++i;
        else
            ++j;
    }
    return false;
}

// Compares the PR children of the partition pairwise, then walks each child.
void compare_pr_siblings(KHD_DESIGN& design, const KHD_PARTITION& parent,
                         const std::map<const KHD_PARTITION*, std::set<unsigned>>& touched,
                         const std::string& kind, MSG_E*& error) {
    std::vector<const HDB_NAMESPACE*> namespaces;
    KPR::UTILS::get_pr_children(parent.get_state(KHD_PARTITION::s_unspecified).get_hdb(), namespaces);
    std::vector<const KHD_PARTITION*> children;
    children.reserve(namespaces.size());
    for (const HDB_NAMESPACE* ns : namespaces)
        children.push_back(&design.get_partition(ns->get_root()));
    // Static so that regions_of can return a reference to it for a partition without an entry.
    static const std::set<unsigned> none;
    auto regions_of = [&](const KHD_PARTITION* p) -> const std::set<unsigned>& {
        auto it = touched.find(p);
        return it != touched.end() ? it->second : none;
    };
    for (size_t c = 0; c < children.size(); ++c) {
        // Starting at c + 1 tests each pair once: three children give (0,1), (0,2) and (1,2). Only
        // siblings are compared; a child is never held against its own parent.
        for (size_t j = c + 1; j < children.size(); ++j) {
            if (!share_an_index(regions_of(children[c]), regions_of(children[j])))
                continue;
            if (error == nullptr)
                error = khd_msg_shared_pr_rowclk_region(kind);
            error->add_msg(khd_msg_shared_pr_rowclk_region_sub(children[c]->get_partition_name(),
                                                               children[j]->get_partition_name()));
        }
        // The error is passed by reference, so collisions from all levels end up as sub-messages
        // of one error, created at the first collision found.
        compare_pr_siblings(design, *children[c], touched, kind, error);
    }
}

}  // namespace

namespace KHD_CHECK_DESIGN {

bool check_for_imported_rowclk_overlap(KHD_DESIGN& design, bool as_warning) {
    GEN_PROFILER profiler("KHD", "KHD_CHECK_DESIGN::check_for_imported_rowclk_overlap", "Databases");
    if (KHD_UTILS::get_family(design) != static_cast<DEV_FAMILY_ENUM>(48))
        return true;
    const DYGR_DIE_INFO& die_info = *current_die_info(true);
    const DYGR_PLACE_INFO& place_info = place_info_of(die_info);
    const A2C_INTERFACE* a2c = A2C_INTERFACE::get_instance();
    if (a2c == nullptr)
        return true;
    const ROWCLK_MAP map = build_rowclk_map(place_info);

    struct USAGE {
        std::set<const CDB_ATOM_OTERM*> drivers;
        std::set<const KHD_PARTITION*> partitions;
    };
    // Filled by the walk over the partitions and judged only afterwards, because a conflict can
    // involve partitions that are far apart in the walk.
    std::map<int, std::map<KSYM, USAGE>> usage;  // row-clock region -> symbol -> usage
    for (const KHD_PARTITION& partition : design.get_partitions()) {
        const CDB_ATOM_NETLIST& netlist = partition.get_state(KHD_PARTITION::s_unspecified).get_netlist();
        // Modifiable netlists are left out; only contents that can no longer change take part in
        // the comparison.
        if (netlist.is_modifiable())
            continue;
        for (const CDB_ATOM_NODE* atom : netlist.nodes(CDB_TRAVERSE::LOCAL)) {
            const uint32_t location = atom->get_location_index();
            int x = 0;
            int y = 0;
            // Skips atoms with a negative location index and those whose location has no place on
            // the grid, since neither can be tied to a region.
            if (static_cast<int32_t>(location) < 0 || !place_info.get_location(location, &x, &y))
                continue;
            if (x < 0 || x >= map.nx)
                MSG_INTERNAL_ERROR::report("x >= 0 && x < nx", "KHD", khd_unit_path, __LINE__);
            if (y < 0 || y >= map.ny)
                MSG_INTERNAL_ERROR::report("y >= 0 && y < ny", "KHD", khd_unit_path, __LINE__);
            const int region = map.at(x, y);
            if (region < 0)
                continue;
            for (auto term = atom->begin_iterm(); term != atom->end_iterm(); ++term) {
                if (!(*term)->is_global())
                    continue;
                // One terminal may map to several device symbols; only those whose name starts
                // with "rowclk" occupy a row-clock resource.
                for (KSYM symbol : a2c->get_atom_mapping(*term)) {
                    if (!std::string_view(symbol.cname()).starts_with("rowclk"))
                        continue;
                    USAGE& entry = usage[region][symbol];
                    // A terminal without a driver still records its partition but adds nothing to
                    // the driver set, so it cannot cause a conflict by itself.
                    if (const CDB_ATOM_OTERM* driver = rowclk_driver(**term, die_info))
                        entry.drivers.insert(driver);
                    entry.partitions.insert(&partition);
                }
            }
        }
    }

    std::set<std::string> names;
    for (const auto& [region, symbols] : usage) {
        for (const auto& [symbol, entry] : symbols) {
            // One row-clock resource can carry one signal. If A and B use the same symbol in
            // region 5 from one source, the set has size 1 and passes; with two sources both
            // partitions are reported. Two drivers within a single partition also count.
            if (entry.drivers.size() <= 1)
                continue;
            for (const KHD_PARTITION* p : entry.partitions) {
                // Climbs to the nearest ancestor the user knows, because an internal partition's
                // name would mean nothing in the message. Several internal partitions may end at
                // the same name, which the set merges.
                while (p != nullptr && !p->is_user_visible())
                    p = p->get_parent();
                if (p == nullptr)
                    MSG_INTERNAL_ERROR::report("p", "KHD", khd_unit_path, __LINE__);
                names.insert(p->get_partition_name());
            }
        }
    }
    if (names.empty())
        return true;
    std::string joined;
    for (const std::string& name : names)
        joined += (joined.empty() ? "" : ", ") + name;
    khd_post_error_or_warning(khd_msg_shared_imported_rowclk(joined), as_warning);
    return false;
}

bool check_for_pr_shared_rowclk_regions(KHD_DESIGN& design, const CDB_CHIP_DB_ENTRY* chip) {
    GEN_PROFILER profiler("KHD", "KHD_CHECK_DESIGN::check_for_pr_shared_rowclk_regions", "Databases");
    // Passes false, so the placement data is expected to be loaded already.
    const ROWCLK_MAP map = build_rowclk_map(place_info_of(*current_die_info(false)));
    // Without a chip entry the design's own family decides the region kind.
    const DEV_FAMILY_ENUM family =
        chip != nullptr ? chip->get_base_family_enum() : KHD_UTILS::get_family(design);
    // The one flag picks both the word in the message and the polygon that is measured below; the
    // two must stay in step or the message would name the wrong kind of region.
    const bool route = DEV_FAMILY_MANAGER().test_trait_of(family, static_cast<DEV_FAMILY_TRAIT_ENUM>(220));
    const std::string kind = route ? "Route" : "Bastide";

    // Computed once per partition in advance, because the pairwise comparison reads each set
    // several times.
    std::map<const KHD_PARTITION*, std::set<unsigned>> touched;
    for (const KHD_PARTITION* partition : KHD_DESIGN_UTILS::get_pr_partitions(design))
        touched[partition] =
            pr_rowclk_regions(*partition, map, route ? POLYGON_TYPE_ROUTE : POLYGON_TYPE_PLACEMENT);

    // Stays null until a collision is found, which makes it the pass/fail result as well.
    MSG_E* error = nullptr;
    compare_pr_siblings(design, design.get_top_partition(), touched, kind, error);
    if (error == nullptr)
        return true;
    khd_post_error_or_warning(error, false);
    return false;
}

}  // namespace KHD_CHECK_DESIGN

// ---- Wire LUTs of hierarchical PR.

int32_t khd_get_wirelut_location(const CDB_ATOM_BOUNDARY_PORT* port) {
    // Each way of not finding a location ends in -1, and the caller skips such ports, so a port
    // without a wire LUT is not a failure.
    const A2C_INTERFACE* a2c = A2C_INTERFACE::get_instance();
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    if (a2c == nullptr || device == nullptr || port == nullptr)
        return -1;
    const DLOC_TRANSLATOR* translator = dloc_get_translator(device->get_basic_info()->get_part_enum());
    const KSYM key = KSYM::use(4, "WIRELUT_LOCATION");
    const A2C_METADATA* metadata = nullptr;
    // An input port drives into its own netlist through an output terminal, so its counterpart
    // across the hierarchy is an input terminal; for other ports the roles are swapped. The
    // metadata is read from that counterpart, using the port's first terminal only.
    if (port->is_input()) {
        if (port->begin_oterm() == port->end_oterm())
            return -1;
        const CDB_ATOM_ITERM* term = cdb_hier_get_equivalent_iterm(*port->begin_oterm());
        metadata = term != nullptr ? a2c->get_port_metadata(term, key) : nullptr;
    } else {
        if (port->begin_iterm() == port->end_iterm())
            return -1;
        const CDB_ATOM_OTERM* term = cdb_hier_get_equivalent_oterm(*port->begin_iterm());
        metadata = term != nullptr ? a2c->get_port_metadata(term, key) : nullptr;
    }
    uint32_t location = 0;
    // The null tests come first because the last operand uses both pointers. Text that does not
    // translate to a location is treated as no location.
    if (metadata == nullptr || translator == nullptr ||
        !translator->string_to_location(metadata->get_text(), location))
        return -1;
    return static_cast<int32_t>(location);
}

namespace {

// A region made of several boxes gives several of these, each repeating the child's path.
struct CHILD_RECT {
    LREGION::BOX box;
    std::string child;
};

// One record per port and rectangle, so a port lying in two child boxes is listed twice. The port
// pointer refers to an atom of the parent's netlist and must not outlive it.
struct WIRELUT_OVERLAP {
    const CDB_ATOM_BOUNDARY_PORT* port;
    int32_t x;
    int32_t y;
    std::string child;
};

// The rectangles of the regions of the PR partitions below the parent, in pre-order.
std::vector<CHILD_RECT> pr_child_rects(const KHD_PARTITION& parent, bool skip_missing_place_regions) {
    std::vector<CHILD_RECT> rects;
    const LREGION::MANAGER& manager = LREGION::MANAGER::get();
    for (auto it = parent.begin_sub_tree(); it != parent.end_sub_tree(); ++it) {
        const KHD_PARTITION& child = *it;
        if (!child.is_root_recompilable())
            continue;
        const HDB_INSTANCE_NAME* instance =
            child.get_state(KHD_PARTITION::s_unspecified).get_netlist().get_instance_name();
        if (instance == nullptr ||
            HDB_OPTION::get_option(instance, ACF_VARIABLE_TYPE_PLACE_REGION, true, 4) == nullptr) {
            // The caller decides what a missing place region means: tolerated with the flag set,
            // otherwise an internal error, because the child's area would go unchecked.
            if (!skip_missing_place_regions)
                MSG_INTERNAL_ERROR::report("skip_missing_place_regions", "KHD", khd_unit_path, __LINE__);
            continue;
        }
        const std::string path = instance->get_short_hpath(HDB_HPATH_FORMAT_0);
        LREGION::MANAGER::REGION_ITER region = manager.get_region_iter(*instance, false);
        // A child that has the option but no region record adds no rectangles and is passed over
        // without a message.
        if (region == manager.end_regions())
            continue;
        for (const LREGION::BOX& box : region->get_boxes(POLYGON_TYPE_PLACEMENT))
            rects.push_back({box, path});
    }
    return rects;
}

}  // namespace

namespace KHD_CHECK_DESIGN {

bool check_hpr_wirelut_overlap_with_child_regions(KHD_DESIGN& design, bool as_warning,
                                                  bool skip_missing_place_regions) {
    if (!KHD_DESIGN_UTILS::has_pr_partition(design))
        return true;
    // Parents are examined one at a time, and the first with an overlap ends the check, so
    // overlaps in later parents appear only once this one is resolved.
    for (const KHD_PARTITION* parent : KHD_DESIGN_UTILS::get_hpr_partitions(design)) {
        std::vector<const CDB_ATOM_BOUNDARY_PORT*> ports;
        for (const CDB_ATOM_NODE* atom :
             parent->get_state(KHD_PARTITION::s_unspecified).get_netlist().nodes(CDB_TRAVERSE::LOCAL))
            if (atom->is_boundary_port())
                ports.push_back(static_cast<const CDB_ATOM_BOUNDARY_PORT*>(atom));
        const std::vector<CHILD_RECT> rects = pr_child_rects(*parent, skip_missing_place_regions);

        const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
        if (device == nullptr) {
            MSG_INTERNAL_ERROR::report("device", "KHD", khd_unit_path, __LINE__);
            return true;
        }
        const DYGR_DIE_INFO* die =
            device->get_die_info() != nullptr ? device->get_die_info()->get_dygr_die_info() : nullptr;
        const DYGR_PLACE_INFO* place_info = die != nullptr ? die->get_place_info() : nullptr;
        if (place_info == nullptr)
            MSG_INTERNAL_ERROR::report("place_info", "KHD", khd_unit_path, __LINE__);

        std::vector<WIRELUT_OVERLAP> overlaps;
        for (const CDB_ATOM_BOUNDARY_PORT* port : ports) {
            const int32_t location = khd_get_wirelut_location(port);
            if (location == -1)
                continue;
            int x = 0;
            int y = 0;
            // A port that does have a location must map to a grid position; failing that is an
            // internal inconsistency, not a user error.
            if (!place_info->get_location(static_cast<uint32_t>(location), &x, &y))
                MSG_INTERNAL_ERROR::report("place_block", "KHD", khd_unit_path, __LINE__);
            for (const CHILD_RECT& rect : rects)
                if (rect.box.low(0) <= x && x <= rect.box.high(0) && rect.box.low(1) <= y &&
                    y <= rect.box.high(1))
                    overlaps.push_back({port, x, y, rect.child});
        }
        if (overlaps.empty())
            continue;
        const std::string parent_path = parent->get_hpath();
        MSG_E* error = khd_msg_hpr_wirelut_overlap_with_child_region(parent_path);
        for (const WIRELUT_OVERLAP& overlap : overlaps) {
            const HDB_INSTANCE_NAME* name = overlap.port->get_instance_name();
            error->add_msg(khd_msg_hpr_wirelut_overlap_with_child_region_detail(
                name != nullptr ? name->get_unit_name() : std::string(), overlap.x, overlap.y, parent_path,
                overlap.child));
        }
        // Added after the details so that the advice closes the message.
        error->add_msg(khd_msg_hpr_wirelut_overlap_with_child_region_recommendation());
        khd_post_error_or_warning(error, as_warning);
        return false;
    }
    return true;
}

// Global inputs of the partition fed through one of its boundary ports by a signal that has no
// clock-region constraint outside.
void warn_on_partition_with_unconstrained_clock(const KHD_PARTITION& partition) {
    const CDB_ATOM_NETLIST& netlist = partition.get_state(KHD_PARTITION::s_unspecified).get_netlist();
    // A set, so a boundary port feeding many global inputs leads to one warning, not one per
    // input.
    std::set<const CDB_ATOM_OTERM*> boundary_oterms;
    for (const CDB_ATOM_NODE* atom : netlist.cnodes(CDB_TRAVERSE::FLATTEN)) {
        for (auto it = atom->begin_iterm(); it != atom->end_iterm(); ++it) {
            if (!(*it)->is_global())
                continue;
            // Back through black boxes and lower boundary ports to a boundary port of this netlist.
            const CDB_ATOM_ITERM* term = *it;
            // Each round finds the local source of the term. It ends with a hit at a port of this
            // netlist, without one at an ordinary driver or a missing source, and otherwise
            // crosses a level of hierarchy and tries again.
            while (term != nullptr) {
                const CDB_ATOM_OTERM* source = term->get_source(CDB_TRAVERSE::LOCAL);
                if (source == nullptr)
                    break;
                const CDB_ATOM_NODE* driver = source->get_atom();
                // The netlist comparison is essential: boundary ports of lower partitions met on
                // the way must be crossed, not collected.
                if (driver->is_boundary_port() && driver->get_parent_netlist() == &netlist) {
                    boundary_oterms.insert(source);
                    break;
                }
                if (!driver->is_hierarchical())
                    break;
                term = cdb_hier_get_equivalent_iterm(source);
            }
        }
    }
    const CDB_ATOM_BLACKBOX* box = netlist.get_parent_blackbox();
    for (const CDB_ATOM_OTERM* bp_oterm : boundary_oterms) {
        if (!bp_oterm->get_atom()->is_boundary_port()) {
            MSG_INTERNAL_ERROR::report("bp_oterm->get_my_node()->is_port()", "KHD", khd_unit_path, __LINE__);
            return;
        }
        // Steps to the terminal outside the partition and follows it through all hierarchy to the
        // real driver. A port with no driver, or with a driver that has no name, cannot be
        // described to the user and is skipped.
        const CDB_ATOM_ITERM* outside = cdb_hier_get_equivalent_iterm(bp_oterm);
        const CDB_ATOM_OTERM* driver =
            outside != nullptr ? outside->get_source(CDB_TRAVERSE::FLATTEN) : nullptr;
        if (driver == nullptr || driver->get_atom()->get_instance_name() == nullptr)
            continue;
        // Normalized to the lower name, because one signal can have a name on each side of a
        // partition boundary.
        const HDB_INSTANCE_NAME* signal =
            hdb_get_lower_equivalent_name(driver->get_atom()->get_instance_name());
        const HDB_INSTANCE_NAME* parent = signal->get_parent();
        bool constrained = false;
        if (parent != nullptr) {
            for (const HDB_INSTANCE_NAME* candidate : parent->children(HDB_SCOPE_LINKED)) {
                // Searches the signal's siblings for any name with the same lower equivalent, so a
                // constraint placed on the upper name is found as well. Looking only at signal
                // itself would warn about clocks that are constrained. A signal without a parent
                // is treated as unconstrained.
                if (hdb_get_lower_equivalent_name(candidate) == signal &&
                    HDB_OPTION::get_option(candidate, ACF_VARIABLE_TYPE_CLOCK_REGION, false, 0) != nullptr) {
                    constrained = true;
                    break;
                }
            }
        }
        if (constrained)
            continue;
        // A netlist without an enclosing black box, or a terminal the box does not know, gives
        // index -1 and an empty port name; the warning is still posted.
        const int index = box != nullptr ? box->get_index(outside) : -1;
        const CDB_ATOM_BLACKBOX_PORT* port = index >= 0 ? box->get_port_by_index(index) : nullptr;
        khd_post_message(khd_msg_partition_with_unconstrained_clock(
                             signal->get_short_hpath(HDB_HPATH_FORMAT_0),
                             port != nullptr ? port->get_name() : "", partition.get_partition_name()),
                         nullptr);
    }
}

}  // namespace KHD_CHECK_DESIGN
