// Power-analysis library: the report panel of the simulation files its last run read.
#include "store_rdb.h"

extern "C" RDB_OBJECT* wattlib_drl_get_files_read_panel() {
    auto* table = rdb_create_table(RDB_POWER_SIMULATION_FILES_READ);
    table->add_row(rdb_create_row({"File Name", "Read"}));
    table->add_row(rdb_create_row({"top.vcd", "Yes"}));
    return table;
}
