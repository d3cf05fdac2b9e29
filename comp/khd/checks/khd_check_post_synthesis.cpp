// Post-synthesis rules for imported and reconfigurable partitions.
#include "checks/khd_check_post_synthesis.h"

#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "checks/khd_check_database_state.h"
#include "khd_assert.h"
#include "khd_check_design.h"
#include "khd_database_utils_sys.h"
#include "khd_design_sys.h"
#include "khd_msg.h"
#include "khd_partition_kinds_sys.h"
#include "khd_partition_sys.h"
#include "khd_state_sys.h"
#include "legal_lregion.h"
#include "store_acf.h"
#include "store_hdb.h"
#include "store_kdb.h"

namespace {

// Compares what imported databases recorded about partitions with what the current settings say,
// and posts a warning for each difference found. The partition-type check turns the settings into
// two sets of partitions and tests each partition's own recorded options against them. The region
// check walks from an assignment to its name, to the lower partition and to that partition's
// parent, then hands the pair to the box comparison. The count check stands apart and reads only
// the flat options and the PR partition list. No state is kept between calls, so the checks can
// run in any order.
constexpr const char* k_pr_type_text = "PARTIAL_RECONFIGURATION_PARTITION";
constexpr const char* k_cots_type_text = "RESERVED_CORE";
constexpr int k_max_pr_partitions_for_authentication = 32;
constexpr unsigned k_processing_flags = 4;
constexpr int k_trait_owned_by_upper_partition = 68;

// The partitions that the variable's instance assignments of the top-level entity name.
std::set<const KHD_PARTITION*> partitions_assigned(const KHD_DESIGN& design,
                                                   ACF_VARIABLE_TYPE_ENUM variable) {
    // Holds addresses of partitions owned by the design. Callers look up partitions from
    // get_partitions() in it, so membership works by object identity, not by name.
    std::set<const KHD_PARTITION*> partitions;
    for (const ACF_ASSIGNMENT* assignment :
         KHD_CHECK_DESIGN::get_instance_assignments_of_variable(variable, true)) {
        const char* target = assignment->get_target();
        const std::string hpath = target != nullptr ? target : "";
        // Targets that are not partitions are dropped here without a message, which also keeps
        // get_partition from being asked for them.
        if (design.is_partition(hpath))
            partitions.insert(&design.get_partition(hpath));
    }
    return partitions;
}

// Compares parsed boxes, not text, so two spellings that parse to the same boxes are equal. Order
// counts: boxes A, B against B, A is a mismatch. Two strings that both yield no box compare equal.
bool same_boxes(const std::string& a, const std::string& b) {
    std::vector<LREGION::BOX> first;
    std::vector<LREGION::BOX> second;
    LREGION::UTIL::get_bboxes(a, first);
    LREGION::UTIL::get_bboxes(b, second);
    if (first.size() != second.size())
        return false;
    for (size_t i = 0; i < first.size(); ++i)
        if (!(first[i] == second[i]))
            return false;
    return true;
}

}  // namespace

namespace KHD_CHECK_DESIGN {

bool check_partition_type_against_imported_kdb(const KHD_DESIGN& design, bool as_warning) {
    // Without any import from a database file there is nothing recorded elsewhere to disagree
    // with, so the partition walk is skipped.
    if (get_instance_assignments_of_variable(ACF_VARIABLE_TYPE_KDB_FILE_PARTITION, true).empty())
        return true;
    const std::set<const KHD_PARTITION*> pr =
        partitions_assigned(design, ACF_VARIABLE_TYPE_PARTIAL_RECONFIGURATION);
    const std::set<const KHD_PARTITION*> cots = partitions_assigned(design, ACF_VARIABLE_TYPE_RESERVED_CORE);
    bool reported = false;
    // Posts and remembers in one step, so that no reporting branch below can forget to affect the
    // result.
    const auto report = [&reported](MSG_W* message) {
        khd_post_message(message, nullptr);
        reported = true;
    };
    for (const KHD_PARTITION& partition : design.get_partitions()) {
        const KHD_STATE& state = partition.get_state(KHD_PARTITION::s_unspecified);
        // A partition without a KDB state still goes through the comparison; only one whose state
        // is marked internal is left out.
        if (state.get_kdb_state() != nullptr && state.get_kdb_state()->get_internal())
            continue;
        const HDB_INSTANCE_NAME* root = state.get_hdb().get_root();
        const bool is_pr = HDB_OPTION::get_option(root, ACF_VARIABLE_TYPE_PARTIAL_RECONFIGURATION, true,
                                                  k_processing_flags) != nullptr;
        const bool is_cots = HDB_OPTION::get_option(root, ACF_VARIABLE_TYPE_RESERVED_CORE, true,
                                                    k_processing_flags) != nullptr;
        // The branches below test is_pr first, so a root carrying both types would have its
        // reserved-core side ignored; the assertion rules that case out.
        KHD_ASSERT(!(is_pr && is_cots));
        const std::string name = partition.get_partition_name();
        if (is_pr) {
            // For a recorded PR type there are three outcomes: settings say reserved core, a
            // conflict; settings say neither, a missing type; settings say PR, silence. The
            // reserved-core branch mirrors this.
            if (cots.count(&partition) != 0)
                report(
                    khd_msg_partition_type_in_ksf_conflict_with_kdb(name, k_pr_type_text, k_cots_type_text));
            else if (pr.count(&partition) == 0)
                report(khd_msg_partition_type_in_ksf_missing_on_imported_kdb(name, k_pr_type_text));
        } else if (is_cots) {
            if (pr.count(&partition) != 0)
                report(
                    khd_msg_partition_type_in_ksf_conflict_with_kdb(name, k_cots_type_text, k_pr_type_text));
            else if (cots.count(&partition) == 0)
                report(khd_msg_partition_type_in_ksf_missing_on_imported_kdb(name, k_cots_type_text));
        }
    }
    // The messages are warnings either way; as_warning changes only the result, so a caller
    // passing true goes on even after a mismatch.
    return as_warning || !reported;
}

void validate_assignments_owned_by_upper_partition(const KHD_DESIGN& design) {
    const HDB_INSTANCE_NAME* top_root =
        design.get_top_partition().get_state(KHD_PARTITION::s_unspecified).get_hdb().get_root();
    for (const ACF_VARIABLE_TYPE_ENUM variable :
         {ACF_VARIABLE_TYPE_PLACE_REGION, ACF_VARIABLE_TYPE_ROUTE_REGION}) {
        for (const ACF_ASSIGNMENT* assignment : get_instance_assignments_of_variable(variable, false)) {
            // Both region variables are expected to carry this trait. One that does not ends the
            // whole function, not just this assignment.
            if (!acf_test_variable_trait_of(assignment->get_type(), k_trait_owned_by_upper_partition)) {
                KHD_INTERNAL_ERROR("asgn->test_trait_of(ACF_VARIABLE_TRAIT_TYPE_OWNED_BY_UPPER_PARTITION)");
                return;
            }
            const char* to = assignment->get_target();
            const std::string target = to != nullptr ? to : "";
            const HDB_INSTANCE_NAME* found = top_root->find_in_descendants(target, HDB_SCOPE_LINKED);
            if (found == nullptr)
                continue;
            // Only names on the boundary of a lower partition imported under an imported parent.
            const HDB_INSTANCE_NAME* lower = hdb_get_lower_equivalent_name(found);
            // A name that is its own lower equivalent does not sit on a partition boundary, so no
            // imported parent can hold a second value for it.
            if (lower == found)
                continue;
            const KHD_PARTITION& lower_partition = design.get_partition(lower);
            if (!lower_partition.is_root_recompilable())
                continue;
            // The parent is dereferenced next, and the top partition has none to offer.
            KHD_ASSERT(!lower_partition.is_top());
            if (!KHD_DATABASE_UTILS::partition_was_imported(*lower_partition.get_parent()))
                continue;
            // Read from the upper name, not from lower, because the value of interest is the one
            // held on the parent's side of the boundary.
            const HDB_OPTION* imported =
                HDB_OPTION::get_option(found, assignment->get_type(), true, k_processing_flags);
            if (imported == nullptr)
                continue;
            warn_on_imported_pr_bsr_assignment_mismatch(*imported, *assignment, target);
        }
    }
}

void warn_on_imported_pr_bsr_assignment_mismatch(const HDB_OPTION& imported, const ACF_ASSIGNMENT& assignment,
                                                 const std::string& target) {
    const std::string& imported_value = imported.get_string_value();
    const std::string& value = assignment.get_value(false);
    if (same_boxes(imported_value, value))
        return;
    const char* user_name = acf_get_variable_user_name(assignment.get_type());
    khd_post_message(khd_msg_imported_pr_bsr_asgn_mismatch(user_name != nullptr ? user_name : "", target,
                                                           value, imported_value),
                     nullptr);
}

void warn_if_pr_partition_firmware_count_exceeded(const KHD_DESIGN& design, DEV_FAMILY_ENUM family) {
    if (static_cast<int>(family) != 48 && static_cast<int>(family) != 28)
        return;
    const auto* authentication = HDB_DERIVED_OPTION<1, 0>::get_single_option(
        &design.get_flat().get_hdb(), ACF_VARIABLE_TYPE_ENABLE_PR_POF_ID, true);
    if (authentication == nullptr || !authentication->get_value())
        return;
    // Exactly 32 partitions pass; 33 is the first count that warns. The list is built only after
    // the family and option tests, so other designs skip that work.
    const int count = static_cast<int>(KHD_DESIGN_UTILS::get_pr_partitions(design).size());
    if (count > k_max_pr_partitions_for_authentication)
        khd_post_message(
            khd_msg_pr_partition_fw_count_exceeded(count, k_max_pr_partitions_for_authentication), nullptr);
}

}  // namespace KHD_CHECK_DESIGN
