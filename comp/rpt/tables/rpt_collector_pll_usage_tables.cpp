// The PLL summary and PLL usage panels: titled tables of one empty heading row, which the filing
// rule never files.
#include "core/rpt_collector.h"
#include "rpt_assert.h"
#include "store_logdb.h"

namespace {

RDB_TABLE_OBJECT* new_heading_only_table(const char* name) {
    RDB_TABLE_OBJECT* table = rpt_new_table_object(name);
    table->add_row(rpt_new_string_row({}));
    return table;
}

}  // namespace

RDB_OBJECT* RPT_COLLECTOR::collect_pll_summary() {
    RDB_TABLE_OBJECT* table = new_heading_only_table(RDB_PLL_SUMMARY_TABLE_NAME);
    if (LOGDB_DATABASE::get_database() == nullptr) {
        LOGDB_DATABASE::load_database();
        if (LOGDB_DATABASE::get_database() == nullptr) {
            delete table;
            RPT_INTERNAL_ERROR("No LOGDB database loaded!");
        }
    }
    return table;
}

RDB_OBJECT* RPT_COLLECTOR::collect_pll_usage() {
    return new_heading_only_table(RDB_PLL_USAGE_TABLE_NAME);
}
