// Global assignments of a partial-reconfiguration implementation against its base compilation.
#include <algorithm>
#include <cctype>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "devstore_dev.h"
#include "devstore_dstr.h"
#include "khd_assert.h"
#include "khd_check_design.h"
#include "khd_check_design_sys.h"
#include "khd_design_sys.h"
#include "khd_msg.h"
#include "khd_partition_sys.h"
#include "khd_state_sys.h"
#include "store_acf.h"
#include "store_hdb.h"
#include "store_kdb.h"

namespace {

// Compares a design's global assignments, device and source files with those recorded for its base
// compilation. A table maps variable numbers to a criticality, and each listed variable is looked
// up in both namespaces and compared by a rule that depends on the variable. A mismatch with
// criticality 1 fails the check, while one with criticality 0 only posts a message. Source files
// are compared in both directions to find added and removed ones. The final verdict joins the
// results of the three comparisons after all of them have run and posted their messages.
constexpr unsigned k_processing_flags = 4;
constexpr ACF_VARIABLE_TYPE_ENUM k_var_extended = static_cast<ACF_VARIABLE_TYPE_ENUM>(1120);
constexpr ACF_VARIABLE_TYPE_ENUM k_var_family = static_cast<ACF_VARIABLE_TYPE_ENUM>(380);
constexpr ACF_VARIABLE_TYPE_ENUM k_var_defaulted = static_cast<ACF_VARIABLE_TYPE_ENUM>(1182);
constexpr DEV_FAMILY_ENUM k_default_family = static_cast<DEV_FAMILY_ENUM>(72);

// The length test lets one index serve both strings. The casts to unsigned char are needed because
// std::toupper is undefined for negative values other than EOF, which a plain char above 127 can
// become.
bool equal_ignoring_case(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

constexpr HDB_SOURCE_FILE::TYPE k_compared_file_types[] = {191, 47};

// Restricts the source file comparison to the two types in the table; files of other types may
// differ from the base without any message.
bool is_compared_source_file(const HDB_SOURCE_FILE* file) {
    return std::find(std::begin(k_compared_file_types), std::end(k_compared_file_types), file->get_type()) !=
           std::end(k_compared_file_types);
}

// An absent option counts as false.
bool extended_table(const HDB_NAMESPACE* current) {
    const auto* option = HDB_DERIVED_OPTION<1, 0>::get_single_option(current, k_var_extended, true);
    return option != nullptr && option->get_value();
}

}  // namespace

// Gives the text for one side of a mismatch message: a value of AUTO becomes = "AUTO", and a null
// option becomes "does not exist", so callers can pass lookup results without testing them.
std::string describe_option_value(const HDB_OPTION* option) {
    return option != nullptr ? "= \"" + option->get_value_str() + "\"" : "does not exist";
}

std::string describe_source_file_presence(bool present, const std::string& file_name) {
    return present ? "contains file: \"" + file_name + "\"" : "does not contain file";
}

// One-way comparison: appends to missing each compared file of a that b doesn't find by unmodified
// filename and library. The vector isn't cleared first and receives pointers, not copies. Returns
// true when nothing was appended by this call. Swapping a and b gives the opposite direction.
bool collect_source_files_missing_in(const HDB_NAMESPACE* a, const HDB_NAMESPACE* b,
                                     std::vector<HDB_SOURCE_FILE*>& missing) {
    bool none = true;
    for (auto it = a->begin_source_file(); it != a->end_source_file(); ++it) {
        HDB_SOURCE_FILE* file = *it;
        if (!is_compared_source_file(file))
            continue;
        if (b->find_source_file(file->get_unmodified_filename(), &file->get_library(), nullptr) == nullptr) {
            missing.push_back(file);
            none = false;
        }
    }
    return none;
}

// Returns null in three cases: the top partition has no KDB state, the state has no model under
// this name, or the model has another type.
KDB_MODEL* KHD_CHECK_DESIGN::get_base_assignments_model(KHD_DESIGN& design) {
    KDB_STATE* state = design.get_top_partition().get_state(KHD_PARTITION::s_unspecified).get_kdb_state();
    if (state == nullptr)
        return nullptr;
    KDB_MODEL* model = state->get_model("base_assignments");
    return model != nullptr && model->get_type() == HDB_MODEL::s_model_type_string ? model : nullptr;
}

HDB_NAMESPACE* KHD_CHECK_DESIGN::get_base_assignments_namespace(KHD_DESIGN& design) {
    // dynamic_cast of a null pointer yields null, so the single test below covers both a missing
    // model and one of another class.
    auto* model = dynamic_cast<HDB_MODEL*>(get_base_assignments_model(design));
    return model != nullptr ? model->get_namespace() : nullptr;
}

// Maps variable numbers to their criticality: 1 makes a mismatch fail the check, 0 only reports
// it. compare_source_files_with_base reads the same table to choose its message, so a changed row
// affects both users.
KHD_BASE_ASSIGNMENT_OPTIONS KHD_CHECK_DESIGN::get_base_assignment_options(bool /*extended*/) {
    // The extended table adds no variables of its own yet.
    KHD_BASE_ASSIGNMENT_OPTIONS options = {{83, 0},   {88, 0},   {146, 0},  {380, 1},  {386, 1},
                                           {726, 1},  {728, 1},  {729, 1},  {765, 1},  {777, 1},
                                           {1118, 1}, {1179, 1}, {1182, 1}, {1328, 1}, {1329, 1},
                                           {1343, 1}, {1344, 1}, {1349, 1}, {1773, 1}};
    // Both ends are included, which adds nine critical rows to the nineteen above.
    for (int variable = 1331; variable <= 1339; ++variable)
        options[variable] = 1;
    return options;
}

// Returns false only for a mismatch with criticality 1; other mismatches post a message and still
// return true. Two absent options match. An option present on one side only is a mismatch, except
// that variable 1182 missing from the base is compared through its default value.
bool KHD_CHECK_DESIGN::compare_global_assignment_with_base(const HDB_OPTION* current, const HDB_OPTION* base,
                                                           ACF_VARIABLE_TYPE_ENUM variable, int critical) {
    if (current == nullptr && base == nullptr)
        return true;
    // The condition requires a current option, so a variable set only in the base skips the
    // comparison and goes straight to the mismatch messages.
    if (current != nullptr && (base != nullptr || variable == k_var_defaulted)) {
        const std::string& current_text = current->get_value_str();
        const std::string base_text = base != nullptr
                                          ? base->get_value_str()
                                          : acf_get_variable_default_value(variable, k_default_family);
        bool equal;
        // Families are compared as enum values, so different spellings that resolve to the same
        // family are equal. Variables with trait 1 need an exact text match, and the rest ignore
        // case.
        if (variable == k_var_family)
            equal = dstr_get_dev_family_enum_by_string(current_text) ==
                    dstr_get_dev_family_enum_by_string(base_text);
        else if (acf_test_variable_trait_of(variable, 1))
            equal = current_text == base_text;
        else
            equal = equal_ignoring_case(current_text, base_text) ||
                    ((variable == 728 || variable == 729) && equal_ignoring_case(current_text, "Off") &&
                     equal_ignoring_case(base_text, "AUTO"));
        if (equal)
            return true;
    }
    const char* user_name = acf_get_variable_user_name(variable);
    // A std::string can't be built from a null pointer, so a variable without a user name is
    // reported with an empty one.
    const std::string name = user_name != nullptr ? user_name : "";
    if (critical == 1) {
        khd_post_message(khd_msg_critical_assignment_does_not_match_base_design(
                             name, describe_option_value(base), describe_option_value(current)),
                         nullptr);
        return false;
    }
    khd_post_message(khd_msg_important_assignment_does_not_match_base_design(
                         name, describe_option_value(base), describe_option_value(current)),
                     nullptr);
    return true;
}

bool KHD_CHECK_DESIGN::check_global_assignments_match_base(HDB_NAMESPACE* current, HDB_NAMESPACE* base) {
    bool ok = true;
    for (const auto& [key, critical] : get_base_assignment_options(extended_table(current))) {
        const auto variable = static_cast<ACF_VARIABLE_TYPE_ENUM>(key);
        const HDB_OPTION* current_option =
            HDB_OPTION::get_option(current, variable, true, k_processing_flags);
        const HDB_OPTION* base_option = HDB_OPTION::get_option(base, variable, true, k_processing_flags);
        // The call stands left of && so that it runs for every row. With ok in front, the first
        // critical mismatch would short-circuit the rest and their messages would be lost.
        ok = compare_global_assignment_with_base(current_option, base_option, variable, critical) && ok;
    }
    return ok;
}

// Both namespaces must have a chip; a missing one is an internal error, not a mismatch. A chip
// without a device yields an empty part name. Parts are compared as enum values, so the texts
// themselves may differ in spelling.
bool KHD_CHECK_DESIGN::check_device_matches_base(HDB_NAMESPACE* current, HDB_NAMESPACE* base) {
    const HDB_CHIP* current_chip = current->get_chip();
    if (current_chip == nullptr)
        KHD_INTERNAL_ERROR("current_chip");
    const HDB_CHIP* base_chip = base->get_chip();
    if (base_chip == nullptr)
        KHD_INTERNAL_ERROR("base_chip");
    const auto part_text = [](const HDB_CHIP* chip) {
        return chip->get_device() != nullptr ? chip->get_device()->get_name() : std::string();
    };
    const std::string current_part = part_text(current_chip);
    const std::string base_part = part_text(base_chip);
    if (dstr_get_dev_part_enum_by_string(current_part) != dstr_get_dev_part_enum_by_string(base_part)) {
        khd_post_message(khd_msg_device_does_not_match_base_design(base_part, current_part), nullptr);
        return false;
    }
    return true;
}

// Posts the message for one file that exists on a single side. The file type is translated to its
// assignment variable, and that variable's row in the table picks the wording: criticality 1 gives
// the critical message, while 0 or no row at all gives the important one.
void KHD_CHECK_DESIGN::compare_source_files_with_base(HDB_SOURCE_FILE::TYPE file_type, bool in_base,
                                                      bool in_current, const std::string& file_name,
                                                      bool extended) {
    const ACF_VARIABLE_TYPE_ENUM variable = acf_fio_file_type_to_var_type(file_type, false);
    const std::string name = acf_variable_type_to_string(variable);
    const std::string base_text = describe_source_file_presence(in_base, file_name);
    const std::string current_text = describe_source_file_presence(in_current, file_name);
    const KHD_BASE_ASSIGNMENT_OPTIONS options = get_base_assignment_options(extended);
    const auto row = options.find(static_cast<int32_t>(variable));
    if (row != options.end() && row->second == 1)
        khd_post_message(
            khd_msg_critical_assignment_does_not_match_base_design(name, base_text, current_text), nullptr);
    else
        khd_post_message(
            khd_msg_important_assignment_does_not_match_base_design(name, base_text, current_text), nullptr);
}

// The result is true whichever files differ; differences show up only as messages. The first pass
// finds files added since the base, and the second, with the namespaces swapped, finds files
// removed from it. A file whose lookup key changed can therefore be reported twice, once as added
// and once as removed.
bool KHD_CHECK_DESIGN::check_source_files_match_base(HDB_NAMESPACE* current, HDB_NAMESPACE* base) {
    std::vector<HDB_SOURCE_FILE*> added;
    collect_source_files_missing_in(current, base, added);
    for (const HDB_SOURCE_FILE* file : added)
        compare_source_files_with_base(file->get_type(), false, true, file->get_unmodified_filename(),
                                       extended_table(current));
    std::vector<HDB_SOURCE_FILE*> removed;
    collect_source_files_missing_in(base, current, removed);
    for (const HDB_SOURCE_FILE* file : removed)
        compare_source_files_with_base(file->get_type(), true, false, file->get_unmodified_filename(),
                                       extended_table(current));
    return true;
}

// Each result is stored before they are joined. Calling the three functions inside the &&
// expression would skip the later ones after a failure, along with their messages.
bool KHD_CHECK_DESIGN::verify_global_assignments_against_base(HDB_NAMESPACE* current, HDB_NAMESPACE* base) {
    khd_debug_printf(
        2, "Verifying important global assignments have not changed with respect to the base compilation.");
    const bool assignments_ok = check_global_assignments_match_base(current, base);
    const bool device_ok = check_device_matches_base(current, base);
    const bool files_ok = check_source_files_match_base(current, base);
    return assignments_ok && device_ok && files_ok;
}
