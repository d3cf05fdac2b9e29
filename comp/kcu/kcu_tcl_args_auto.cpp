// The arguments of kcu_report_framework: names and values, the two name tables and the command
// definition handed to the Tcl layer.
#include <string>

#include "core_atcl.h"
#include "core_ktl.h"
#include "kcu_assert.h"
#include "kcu_tcl_sys.h"

namespace {

using NAME_TABLE = KTL_HASH_LITE<std::string, int>;

// One row type serves both tables below, so a name and its shortened forms lead to the same number
// through the same lookup code.
struct NAMED_VALUE {
    const char* name;
    int value;
};

// A new argument needs its row here and its own prefixes in k_prefixes, less those it shares with
// another name. Adding "project", for instance, would make "p" and "pr" ambiguous, so both would
// have to leave that table. The plain numbers there must stay equal to the enum values used here.
constexpr NAMED_VALUE k_full_names[] = {
    {"h", KCU_AUTO_ARGUMENT_H},
    {"help", KCU_AUTO_ARGUMENT_HELP},
    {"long_help", KCU_AUTO_ARGUMENT_LONG_HELP},
    {"app_name", KCU_AUTO_ARGUMENT_APP_NAME},
    {"commit", KCU_AUTO_ARGUMENT_COMMIT},
    {"prepare", KCU_AUTO_ARGUMENT_PREPARE},
    {"status", KCU_AUTO_ARGUMENT_STATUS},
};

// Every proper prefix that identifies one argument ("h" is the short help switch itself).
constexpr NAMED_VALUE k_prefixes[] = {
    {"a", 4},        {"ap", 4}, {"app", 4}, {"app_", 4}, {"app_n", 4}, {"app_na", 4}, {"app_nam", 4},
    {"c", 5},        {"co", 5}, {"com", 5}, {"comm", 5}, {"commi", 5}, {"he", 2},     {"hel", 2},
    {"l", 3},        {"lo", 3}, {"lon", 3}, {"long", 3}, {"long_", 3}, {"long_h", 3}, {"long_he", 3},
    {"long_hel", 3}, {"p", 6},  {"pr", 6},  {"pre", 6},  {"prep", 6},  {"prepa", 6},  {"prepar", 6},
    {"s", 7},        {"st", 7}, {"sta", 7}, {"stat", 7}, {"statu", 7},
};

// Null means not built yet. Each is made on first use and lives until
// kcu_auto_argument_free_tables.
NAME_TABLE* g_full_names = nullptr;
NAME_TABLE* g_prefixes = nullptr;
ATCL_CMD_DEFINITION* g_definition = nullptr;

// Reads the half-open range from begin up to, but not including, end; the caller owns the new
// table.
NAME_TABLE* build(const NAMED_VALUE* begin, const NAMED_VALUE* end) {
    auto* table = new NAME_TABLE;
    for (const NAMED_VALUE* row = begin; row != end; ++row)
        table->set(row->name, row->value);
    return table;
}

}  // namespace

// A linear scan over the full names, so a prefix is never returned. The result points at a string
// literal and stays valid after the tables are freed.
const char* kcu_auto_argument_enum_to_name(int value) {
    for (const NAMED_VALUE& row : k_full_names)
        if (row.value == value)
            return row.name;
    KCU_INTERNAL_ERROR("The calling function has passed an illegal KCU_AUTO_ARGUMENT_ENUM");
    return "";
}

// A full name wins over a prefix, and the prefix table is built only once a full name has missed:
// "h" is found in the first table, "app" misses there and gives 4 from the second, "x" misses both
// and gives 0.
int kcu_auto_argument_name_to_enum(const char* name) {
    if (name == nullptr || *name == '\0')
        return KCU_AUTO_ARGUMENT_NONE;
    if (g_full_names == nullptr)
        g_full_names = build(std::begin(k_full_names), std::end(k_full_names));
    if (const int* value = g_full_names->find(name))
        return *value;
    if (g_prefixes == nullptr)
        g_prefixes = build(std::begin(k_prefixes), std::end(k_prefixes));
    if (const int* value = g_prefixes->find(name))
        return *value;
    return 0;
}

// The definition carries the two lookup functions above, so the Tcl layer translates names through
// the same tables. The reference is valid until kcu_auto_argument_free_tables.
const ATCL_CMD_DEFINITION& kcu_report_framework_definition() {
    if (g_definition == nullptr)
        g_definition = new ATCL_CMD_DEFINITION{
            "kcu",
            "kcu_report_framework",
            kcu_auto_argument_enum_to_name,
            kcu_auto_argument_name_to_enum,
            {{KCU_AUTO_ARGUMENT_APP_NAME, ATCL_ARG_VALUE, true},
             {KCU_AUTO_ARGUMENT_COMMIT, ATCL_ARG_SWITCH, false},
             {KCU_AUTO_ARGUMENT_PREPARE, ATCL_ARG_SWITCH, false},
             {KCU_AUTO_ARGUMENT_STATUS, ATCL_ARG_SWITCH, false}},
            {{KCU_AUTO_ARGUMENT_COMMIT, KCU_AUTO_ARGUMENT_PREPARE},
             {KCU_AUTO_ARGUMENT_PREPARE, KCU_AUTO_ARGUMENT_STATUS}},
            "",
        };
    return *g_definition;
}

// kcu_kcu_unregister_tcl calls this last, once the package that uses the definition is gone.
// Resetting the pointers lets a later lookup build everything again and makes a second call
// harmless.
void kcu_auto_argument_free_tables() {
    delete g_full_names;
    delete g_prefixes;
    delete g_definition;
    g_full_names = nullptr;
    g_prefixes = nullptr;
    g_definition = nullptr;
}
