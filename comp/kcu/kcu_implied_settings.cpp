/*
 * Expands a few high-level settings into the lower-level settings they imply. Constant tables,
 * built on first use, map a mode, switch or flow to an ordered list of rows, each with a section,
 * variable, value and default or forced state. The kcu_process functions read the controlling
 * option from the facade's section, fetch its list and pass each row to apply_implied_setting,
 * reporting whether anything was applied. kcu_process_implied_assignments runs them in a fixed
 * order and ends with the INI variables, which depend on the resulting settings. The other
 * accessors serve callers that need the tables or descriptions without applying anything.
 */
#include "kcu_implied_settings.h"

#include <initializer_list>
#include <string>

#include "core_cfg_ini.h"
#include "core_gen.h"
#include "core_verno.h"
#include "kcu_assert.h"
#include "kcu_msg.h"
#include "store_hdb.h"

namespace {

// The variable whose values 31 to 44 are the keys of MODE_TABLE.
constexpr auto k_optimization_mode = static_cast<ACF_VARIABLE_TYPE_ENUM>(324);
constexpr auto k_rapid_exploration = static_cast<ACF_VARIABLE_TYPE_ENUM>(339);
constexpr auto k_auto_remove = static_cast<ACF_VARIABLE_TYPE_ENUM>(1221);
// Variables with this trait are left out of the map made by
// kcu_get_implied_defaults_for_optimization_mode.
constexpr int k_never_implied_trait = 66;
constexpr auto k_all_families = static_cast<DEV_FAMILY_ENUM>(72);

// One table row as written: section type (25 the section itself), variable, value text.
struct ROW {
    uint8_t section_type;
    int variable;
    const char* value;
};

constexpr uint8_t S = 25;  // the facade's section
constexpr uint8_t A = 12;  // its analysis sub-section
constexpr auto D = KCU_IMPLIED_SETTING_DEFAULT_STATE;
constexpr auto F = KCU_IMPLIED_SETTING_FORCED_STATE;

// Adds to the end of the list, so several calls can build one list with mixed states, as for flow
// 48. Rows are later applied in this order.
void append(KCU_IMPLIED_SETTING_LIST* list, std::initializer_list<ROW> rows,
            KCU_IMPLIED_SETTING_STATE status) {
    for (const ROW& row : rows)
        list->push_back(
            {row.section_type, static_cast<ACF_VARIABLE_TYPE_ENUM>(row.variable), row.value, status});
}

// ---- optimisation modes ----

constexpr std::initializer_list<ROW> k_performance_rows = {
    {S, 979, "STANDARD FIT"}, {S, 693, "ON"}, {S, 694, "ON"},   {S, 683, "MAXIMUM"},
    {S, 1086, "ON"},          {S, 330, "ON"}, {S, 331, "ON"},   {S, 1190, "ON"},
    {S, 325, "ON"},           {S, 326, "ON"}, {S, 1193, "100"}, {S, 1194, "100"},
};
// Kept apart from the performance rows because only modes 33 and 35 use it. Its value also matches
// the "MAXIMUM EFFORT" rows of variable 1178 in the INI table.
constexpr ROW k_maximum_effort_row = {S, 1178, "MAXIMUM EFFORT"};
constexpr std::initializer_list<ROW> k_speed_first_rows = {{A, 433, "SPEED"}, {A, 340, "OFF"}};
// Shared by modes 43 and 44, which differ only in the state given to the rows.
constexpr std::initializer_list<ROW> k_compile_time_rows = {
    {S, 623, "OFF"},
    {S, 625, "OFF"},
    {S, 544, "OFF"},
    {S, 695, ""},
    {S, 685, "0.25"},
    {S, 683, "MINIMUM"},
    {S, 818, "FORCE ALL USED TILES TO HIGH SPEED"},
    {S, 1186, "OFF"},
    {S, 1176, "ON"},
};

// The performance rows with the maximum-effort row after variable 331.
void append_maximum_effort_rows(KCU_IMPLIED_SETTING_LIST* list) {
    // Copies row by row so that the extra row can be slipped in: variable 331 is seventh of 12, so
    // the maximum-effort row becomes eighth of 13. Without a 331 row in the source list it would
    // not be added at all.
    for (const ROW& row : k_performance_rows) {
        append(list, {row}, D);
        if (row.variable == 331)
            append(list, {k_maximum_effort_row}, D);
    }
}

// Keyed by the numeric value of variable 324. A mode missing here is an internal error in
// kcu_get_optimization_mode_settings, so a new mode needs an entry even if it implies nothing.
struct MODE_TABLE {
    std::map<int, KCU_IMPLIED_SETTING_LIST> rows;
    MODE_TABLE() {
        // Indexing alone creates an empty list, which makes mode 31 a known mode with no implied
        // settings.
        rows[31];
        append(&rows[32], k_performance_rows, D);
        append_maximum_effort_rows(&rows[33]);
        // The two speed-first rows precede the 12 performance rows, giving 14; mode 35 gets 15
        // because it uses the maximum-effort variant.
        append(&rows[34], k_speed_first_rows, D);
        append(&rows[34], k_performance_rows, D);
        append(&rows[35], k_speed_first_rows, D);
        append_maximum_effort_rows(&rows[35]);
        append(&rows[36], {{S, 840, "ALWAYS"}}, D);
        append(&rows[37], {{S, 841, "ON"}}, D);
        append(&rows[38], {{S, 1186, "OFF"}}, D);
        append(&rows[39], {{S, 840, "ALWAYS"}}, D);
        append(&rows[40], {{S, 840, "ALWAYS"}}, D);
        append(&rows[41], {{S, 550, "EXTRA EFFORT"}, {S, 821, "EXTRA EFFORT"}, {S, 828, "ALWAYS"}}, D);
        append(&rows[42], {{A, 433, "AREA"}, {S, 1149, "HIGH"}}, D);
        append(&rows[43], k_compile_time_rows, F);
        append(&rows[44], k_compile_time_rows, D);
    }
};

// ---- ASIC emulation, auto-remove, rapid exploration, switches off ----

constexpr std::initializer_list<ROW> k_emulation_rows = {{S, 1181, "ON"}, {S, 336, "ON"},  {S, 335, "ON"},
                                                         {S, 329, "OFF"}, {S, 482, "OFF"}, {S, 828, "OFF"}};

// Keyed by the number of the switch variable itself, not by a value of it, since each emulation
// mode has its own on/off variable.
struct ASIC_EMULATION_TABLE {
    std::map<int, KCU_IMPLIED_SETTING_LIST> rows;
    ASIC_EMULATION_TABLE() {
        // Known but empty, so turning 332 on is accepted and changes nothing through this table.
        rows[332];
        append(&rows[333], k_emulation_rows, D);
        append(&rows[337], k_emulation_rows, D);
        append(&rows[334],
               {{S, 693, "OFF"},
                {S, 623, "OFF"},
                {S, 625, "OFF"},
                {S, 544, "OFF"},
                {S, 1186, "OFF"},
                {S, 1181, "ON"},
                {S, 329, "OFF"}},
               D);
    }
};

// Both lists set 1214, 1222, 1223 and 1224, so either state gives these four a value; only the off
// list also covers 1215 and 1216.
struct AUTO_REMOVE_TABLE {
    KCU_IMPLIED_SETTING_LIST off;
    KCU_IMPLIED_SETTING_LIST on;
    AUTO_REMOVE_TABLE() {
        append(&off,
               {{S, 1215, "AUTO"},
                {S, 1216, "AUTO"},
                {S, 1214, "-1"},
                {S, 1223, "AUTO"},
                {S, 1224, "AUTO"},
                {S, 1222, "0"}},
               D);
        append(&on, {{S, 1223, "REMOVE"}, {S, 1224, "REMOVE"}, {S, 1222, "-1"}, {S, 1214, "-1"}}, D);
    }
};

// Keyed by the value of variable 339. Flow 3 has an empty list and so implies nothing.
struct RAPID_EXPLORATION_TABLE {
    std::map<int, KCU_IMPLIED_SETTING_LIST> rows;
    RAPID_EXPLORATION_TABLE() {
        rows[3];
        append(&rows[47],
               {{S, 623, "OFF"}, {S, 625, "OFF"}, {S, 544, "OFF"}, {S, 1181, "OFF"}, {S, 685, "0.25"}}, F);
        // Flow 48 mixes states: 623 and 625 are defaults, while the 23 rows appended next are
        // forced. Flow 47 forces the same two variables.
        append(&rows[48], {{S, 623, "OFF"}, {S, 625, "OFF"}}, D);
        append(&rows[48], {{S, 544, "OFF"}, {S, 329, "OFF"},  {S, 312, "30"},      {S, 1161, "OFF"},
                           {S, 695, "OFF"}, {S, 692, "OFF"},  {S, 691, "OFF"},     {S, 1183, "OFF"},
                           {S, 824, "OFF"}, {S, 693, "OFF"},  {S, 918, "OFF"},     {S, 1186, "OFF"},
                           {S, 827, "OFF"}, {S, 685, "0.1"},  {S, 1181, "OFF"},    {S, 839, "NEVER"},
                           {S, 841, "OFF"}, {S, 686, "0.25"}, {S, 683, "MINIMUM"}, {S, 840, "Always"},
                           {S, 694, "OFF"}, {S, 1190, "OFF"}, {S, 311, "30"}},
               F);
    }
};

// Keyed by the variable that is OFF. The map is ordered, so 327 is handled first, then 328, then
// 329.
struct OFF_ASSIGNMENT_TABLE {
    std::map<ACF_VARIABLE_TYPE_ENUM, KCU_IMPLIED_SETTING_LIST> rows;
    OFF_ASSIGNMENT_TABLE() {
        append(&rows[static_cast<ACF_VARIABLE_TYPE_ENUM>(327)], {{A, 412, "OFF"}, {S, 329, "OFF"}}, F);
        append(&rows[static_cast<ACF_VARIABLE_TYPE_ENUM>(328)], {{S, 982, "OFF"}, {S, 329, "OFF"}}, F);
        // Variable 329 is listed under itself, so an OFF found there is passed on again in the
        // forced state.
        append(&rows[static_cast<ACF_VARIABLE_TYPE_ENUM>(329)], {{S, 329, "OFF"}}, F);
    }
};

struct DESCRIPTION {
    const char* aspect;
    const char* cost;
};

struct DESCRIPTION_TABLE {
    std::map<int, std::string> aspects;
    std::map<int, std::string> costs;
    // Modes 31, 37, 38, 39 and 44 have no text here, and for them no description message is made.
    // Both maps are filled from the same rows and so have the same keys.
    DESCRIPTION_TABLE() {
        const std::pair<int, DESCRIPTION> rows[] = {
            {42, {"logic area", "reduced timing performance"}},
            {40, {"dynamic power", "increased compilation time"}},
            {41, {"dynamic power", "reduced timing performance and increased compilation time"}},
            {36, {"routing utilization", "increased compilation time"}},
            {32, {"timing performance", "increased compilation time"}},
            {33, {"timing performance", "increased compilation time"}},
            {34, {"timing performance", "increased logic area and compilation time"}},
            {35, {"timing performance", "increased logic area and compilation time"}},
            {43, {"reduced compilation time", "reduced timing performance"}},
        };
        for (const auto& [mode, text] : rows) {
            aspects[mode] = text.aspect;
            costs[mode] = text.cost;
        }
    }
};

// The tables, each built once on first use (function-local statics are safe against concurrent
// first calls) and never changed.
const MODE_TABLE& mode_table() {
    static const MODE_TABLE table;
    return table;
}

}  // namespace

// ---- table accessors ----

const KCU_IMPLIED_SETTING_LIST& kcu_get_optimization_mode_settings(ACF_ENUM_VALUE_ENUM mode) {
    // The returned reference points into a static table and stays valid, so callers need not copy
    // the list.
    const auto it = mode_table().rows.find(mode);
    if (it == mode_table().rows.end())
        KCU_INTERNAL_ERROR("Unknown optimization mode");
    return it->second;
}

const KCU_IMPLIED_SETTING_LIST& kcu_get_asic_emulation_settings(ACF_VARIABLE_TYPE_ENUM variable) {
    static const ASIC_EMULATION_TABLE table;
    const auto it = table.rows.find(variable);
    if (it == table.rows.end())
        KCU_INTERNAL_ERROR("Unknown ASIC emulation mode");
    return it->second;
}

const KCU_IMPLIED_SETTING_LIST& kcu_get_auto_remove_settings(bool on) {
    static const AUTO_REMOVE_TABLE table;
    return on ? table.on : table.off;
}

const KCU_IMPLIED_SETTING_LIST& kcu_get_rapid_exploration_settings(ACF_ENUM_VALUE_ENUM flow) {
    static const RAPID_EXPLORATION_TABLE table;
    const auto it = table.rows.find(flow);
    if (it == table.rows.end())
        KCU_INTERNAL_ERROR("Unknown rapid_design_exploration_option");
    return it->second;
}

// Hands out the whole map, since the caller has to try every variable in it.
const std::map<ACF_VARIABLE_TYPE_ENUM, KCU_IMPLIED_SETTING_LIST>& kcu_get_off_assignment_settings() {
    static const OFF_ASSIGNMENT_TABLE table;
    return table.rows;
}

// Returns null for a mode without a description. Otherwise the caller owns the message and has to
// delete it, as kcu_process_optimization_mode_settings does.
MSG_I* kcu_make_optimization_mode_description(ACF_ENUM_VALUE_ENUM mode) {
    static const DESCRIPTION_TABLE table;
    const auto aspect = table.aspects.find(mode);
    if (aspect == table.aspects.end())
        return nullptr;
    // costs.at cannot throw here, because a mode found in aspects is also in costs.
    return kcu_msg_opt_mode_description(acf_enum_type_to_user_string(mode), aspect->second,
                                        table.costs.at(mode));
}

// Builds a new map on each call. It is keyed by variable alone, so the section type and the state
// of a row are lost, and a later row would replace an earlier one for the same variable.
std::shared_ptr<std::map<ACF_VARIABLE_TYPE_ENUM, std::string>> kcu_get_implied_defaults_for_optimization_mode(
    ACF_ENUM_VALUE_ENUM mode) {
    const KCU_IMPLIED_SETTING_LIST& rows = kcu_get_optimization_mode_settings(mode);
    auto result = std::make_shared<std::map<ACF_VARIABLE_TYPE_ENUM, std::string>>();
    for (const KCU_IMPLIED_SETTING& row : rows)
        if (!acf_test_variable_trait_of(row.variable, k_never_implied_trait))
            (*result)[row.variable] = row.value;
    return result;
}

// The hash serves as a set: the stored 1 carries no meaning, and a variable implied by several
// modes is entered once. Each non-debug mode that the enumeration reports must be in MODE_TABLE,
// or the lookup ends in an internal error.
std::shared_ptr<KTL_HASH_LITE<ACF_VARIABLE_TYPE_ENUM, int>>
kcu_get_sub_settings_affected_by_optimization_modes() {
    auto result = std::make_shared<KTL_HASH_LITE<ACF_VARIABLE_TYPE_ENUM, int>>();
    for (ACF_ENUM_VALUE_ENUM mode :
         acf_get_variable_enum_value_types(k_optimization_mode, false, k_all_families)) {
        if (acf_is_value_debug(k_optimization_mode, mode))
            continue;
        for (const KCU_IMPLIED_SETTING& row : kcu_get_optimization_mode_settings(mode))
            if (result->find(row.variable) == nullptr)
                result->set(row.variable, 1);
    }
    return result;
}

// ---- the expansion ----

namespace {

// The result tells whether the option exists, and its state goes to *value. Without an option
// *value is left untouched, so callers set it beforehand.
bool on_off_option(const CMP_FACADE* facade, ACF_VARIABLE_TYPE_ENUM variable, bool* value) {
    const auto* option =
        HDB_DERIVED_OPTION<1, 0>::get_single_option(facade->get_hdb_section(), variable, true);
    if (option == nullptr)
        return false;
    *value = option->get_value();
    return true;
}

// True when a row was applied.
bool apply_rows(CMP_FACADE* facade, const KCU_IMPLIED_SETTING_LIST& rows) {
    bool applied = false;
    // Does not stop at the first success, because every row has to be tried.
    for (const KCU_IMPLIED_SETTING& row : rows)
        if (apply_implied_setting(facade, row) == KCU_SETTING_APPLIED)
            applied = true;
    return applied;
}

// The mode's value of a row as the user sees it: the user text of an enumeration or on/off value.
std::string shown_default(const KCU_IMPLIED_SETTING& row) {
    const ACF_VALUE_TYPE_ENUM type = acf_get_value_type(row.variable);
    if (type == ACF_VALUE_TYPE_ENUMERATION || type == ACF_VALUE_TYPE_BOOLEAN) {
        // Table texts need not be spelled as the user sees them; variable 840 occurs as both
        // "ALWAYS" and "Always". Converting to the enum value and back gives one form, and a text
        // that does not convert is shown as written.
        const ACF_ENUM_VALUE_ENUM value = acf_variable_ui_string_to_enum(row.variable, row.value, true);
        if (value != ACF_ENUM_VALUE_INVALID)
            return acf_enum_type_to_user_string(value);
    }
    return row.value;
}

}  // namespace

// Applies the rows of the chosen mode and collects, under one description message, each row that
// lost to a value set by the user.
bool kcu_process_optimization_mode_settings(CMP_FACADE* facade, bool quiet) {
    const auto* option =
        HDB_DERIVED_OPTION<6, 0>::get_single_option(facade->get_hdb_section(), k_optimization_mode, true);
    if (option == nullptr)
        return false;
    const ACF_ENUM_VALUE_ENUM mode = option->get_value();
    KCU_DEBUG("Processing implied settings for optimization mode %s:", acf_enum_type_to_string(mode).c_str());
    const KCU_IMPLIED_SETTING_LIST& rows = kcu_get_optimization_mode_settings(mode);
    MSG_I* description = kcu_make_optimization_mode_description(mode);
    bool applied = false;
    for (const KCU_IMPLIED_SETTING& row : rows) {
        switch (apply_implied_setting(facade, row)) {
            case KCU_SETTING_UNCHANGED:
                break;
            case KCU_SETTING_APPLIED:
                applied = true;
                break;
            // The note names the variable and the value the mode would have given it. Modes
            // without a description lose these notes, but the kept value is the same.
            case KCU_SETTING_USER_VALUE_KEPT:
                if (description != nullptr)
                    description->add_msg(kcu_msg_opt_mode_override(
                        acf_get_variable_ui_name_string(row.variable), shown_default(row)));
                break;
            default:
                KCU_INTERNAL_ERROR("Unknown setting status");
        }
    }
    if (description != nullptr) {
        // quiet suppresses only the message. The rows have been applied by now, and the
        // description is deleted in either case.
        if (!quiet)
            description->post();
        delete description;
    }
    return applied;
}

bool kcu_process_off_assignment_settings(CMP_FACADE* facade) {
    bool applied = false;
    for (const auto& [variable, rows] : kcu_get_off_assignment_settings()) {
        bool on = false;
        // Only an explicit OFF passes. A variable without an option is skipped rather than read as
        // OFF, although on starts as false.
        if (!acf_variable_includes_family(variable, facade->get_base_family_enum()) ||
            !on_off_option(facade, variable, &on) || on)
            continue;
        KCU_DEBUG("Processing implied settings for assignment %s OFF",
                  acf_variable_type_to_string(variable).c_str());
        if (apply_rows(facade, rows))
            applied = true;
    }
    return applied;
}

bool kcu_process_auto_remove_settings(CMP_FACADE* facade) {
    bool on = false;
    // The result is ignored on purpose of the default: with no option, on stays false and the off
    // list is applied, so one of the two lists is always processed.
    on_off_option(facade, k_auto_remove, &on);
    return apply_rows(facade, kcu_get_auto_remove_settings(on));
}

bool kcu_process_asic_emulation_settings(CMP_FACADE* facade) {
    bool applied = false;
    for (int number : {332, 333, 337, 334}) {
        const auto variable = static_cast<ACF_VARIABLE_TYPE_ENUM>(number);
        bool on = false;
        // The order of the operands matters: rows are applied only once the switch is known to
        // exist and be on. Several switches may be on together, and then each list is applied in
        // turn, 334 last.
        if (on_off_option(facade, variable, &on) && on &&
            apply_rows(facade, kcu_get_asic_emulation_settings(variable)))
            applied = true;
    }
    return applied;
}

bool kcu_process_rapid_exploration_settings(CMP_FACADE* facade) {
    const auto* option =
        HDB_DERIVED_OPTION<6, 0>::get_single_option(facade->get_hdb_section(), k_rapid_exploration, true);
    if (option == nullptr)
        return false;
    const ACF_ENUM_VALUE_ENUM flow = option->get_value();
    // Flow 3 skips only the debug line; its empty list makes the function return false.
    if (flow != 3)
        KCU_DEBUG("Processing implied settings for rapid design exploration flow %s:",
                  acf_enum_type_to_string(flow).c_str());
    return apply_rows(facade, kcu_get_rapid_exploration_settings(flow));
}

bool kcu_process_implied_assignments(CMP_FACADE* facade, bool quiet) {
    bool applied = kcu_process_optimization_mode_settings(facade, quiet);
    // The call stands to the left of ||, so it runs even when an earlier step has already applied
    // something. With the operands swapped, the first success would keep the remaining steps from
    // running.
    applied = kcu_process_off_assignment_settings(facade) || applied;
    applied = kcu_process_auto_remove_settings(facade) || applied;
    applied = kcu_process_asic_emulation_settings(facade) || applied;
    applied = kcu_process_rapid_exploration_settings(facade) || applied;
    // Runs after all the steps above, so that it looks at the settings they leave behind. It has
    // no part in the returned value.
    kcu_process_implied_ini_settings(facade);
    return applied;
}
