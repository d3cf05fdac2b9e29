// The DLL, DQ and DQS summaries: the log database's records of the panel's kind, one row each under
// the panel's titles; and the DQS titles a DQS atom calls for.
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "atom_cga.h"
#include "core/rpt_collector.h"
#include "core_cfg_ini.h"
#include "rpt_assert.h"
#include "store_cut.h"
#include "store_logdb.h"
#include "tables/rpt_periphery_tables.h"

namespace {

// Builds the DLL, DQ and DQS summary tables from log records, selecting them by kind and placing
// them under a fixed title row. A small descriptor per table holds its switch, kind, title and
// columns, so one pair of functions serves all three. The DQS summary differs: it can fall back to
// a table made from the netlist that has titles but no data. A collector returns null when its
// switch is on or when it finds nothing to show.
enum : int { LOG_KIND_DLL = 16, LOG_KIND_DQS = 17, LOG_KIND_DQ = 18 };
// The DQS atom's inputs and attributes that add titles.
constexpr int k_dqsn_port = 77;
// An atom with this input counts as fed by a DLL, which decides several of its titles.
constexpr int k_dll_port = 271;
constexpr int k_dq_bus_attribute = 181;

// The location, use-offset and static-offset titles appear twice on purpose, once after each
// offset control. Columns are told apart by position, so the order here has to match the order of
// the strings in a log record.
const char* const k_dll_titles[] = {
    RDB_TBLHDR_DLL,
    RDB_TBLHDR_DLL_LOCATION,
    RDB_TBLHDR_DLL_INPUT_FREQUENCY,
    RDB_TBLHDR_DLL_JITTER_REDUCTION,
    RDB_TBLHDR_DLL_CYCLES_NEEDED_TO_LOCK,
    RDB_TBLHDR_DLL_DELAYCTRLOUT_MODE,
    RDB_TBLHDR_DLL_DELAY_CHAIN_LENGTH,
    RDB_TBLHDR_DLL_DELAY_BUFFER_MODE,
    RDB_TBLHDR_DLL_OFFSET_CTRL0,
    RDB_TBLHDR_DLL_OFFSET_CTRL_LOCATION,
    RDB_TBLHDR_DLL_OFFSET_CTRL_USE_OFFSET,
    RDB_TBLHDR_DLL_OFFSET_CTRL_STATIC_OFFSET,
    RDB_TBLHDR_DLL_OFFSET_CTRL1,
    RDB_TBLHDR_DLL_OFFSET_CTRL_LOCATION,
    RDB_TBLHDR_DLL_OFFSET_CTRL_USE_OFFSET,
    RDB_TBLHDR_DLL_OFFSET_CTRL_STATIC_OFFSET,
};

// The DQ columns, then the DQS summary's own.
const char* const k_dqs_titles[] = {
    RDB_TBLHDR_DQS_NAME,
    RDB_TBLHDR_DQS_TYPE,
    RDB_TBLHDR_DQS_BUS,
    RDB_TBLHDR_DQS_DIRECTION,
    RDB_TBLHDR_DQS_LOCATION,
    RDB_TBLHDR_DQS_X_LOCATION,
    RDB_TBLHDR_DQS_Y_LOCATION,
    RDB_TBLHDR_DQS_Z_LOCATION,
    RDB_TBLHDR_DQS_IO_EDGE,
    RDB_TBLHDR_DQS_IO_BANK,
    RDB_TBLHDR_DQS_IO_STANDARD,
    RDB_TBLHDR_DQS_DLL,
    RDB_TBLHDR_DQS_DLL_OFFSET_CTRL,
    RDB_TBLHDR_DQS_INPUT_FREQUENCY,
    RDB_TBLHDR_DQS_DLL_PHASE_SHIFT,
    RDB_TBLHDR_DQS_DELAY_CHAIN_LENGTH,
    RDB_TBLHDR_DQS_DELAY_BUFFER_MODE,
    RDB_TBLHDR_DQS_OFFSET_CTRL_ENABLE,
    RDB_TBLHDR_DQS_CTRL_LATCH_ENABLE,
    RDB_TBLHDR_DQS_GATED_DQS,
};
// The DQ table takes the first 13 of the 20 DQS titles, ending with
// RDB_TBLHDR_DQS_DLL_OFFSET_CTRL. A title inserted or removed before that point changes the DQ
// table as well, and this count has to follow.
constexpr size_t k_dq_title_count = 13;

// One member of the log-table family.
struct RPT_LOG_TABLE {
    const char* skip_switch;
    int kind;
    const char* title;
    // Points into one of the static title arrays and owns nothing; column_count says how many
    // titles to take from the front.
    const char* const* columns;
    size_t column_count;
};

const RPT_LOG_TABLE k_dll_table = {"rpt_skip_dll_summary", LOG_KIND_DLL, RDB_DLL_SUMMARY_TABLE_NAME,
                                   k_dll_titles, std::size(k_dll_titles)};
const RPT_LOG_TABLE k_dq_table = {"rpt_skip_dq_summary", LOG_KIND_DQ, RDB_DQ_SUMMARY_TABLE_NAME, k_dqs_titles,
                                  k_dq_title_count};
const RPT_LOG_TABLE k_dqs_table = {"rpt_skip_dqs_summary", LOG_KIND_DQS, RDB_DQS_SUMMARY_TABLE_NAME,
                                   k_dqs_titles, std::size(k_dqs_titles)};

bool logdb_has_records(int kind) {
    // The database is loaded before it is fetched; if there is still none, that counts as having
    // no records.
    LOGDB_DATABASE::load_database();
    const LOGDB_DATABASE* log = LOGDB_DATABASE::get_database();
    if (log == nullptr)
        return false;
    for (int i = 0; i < log->get_number_of_entries(); ++i)
        if (log->get_entry(i).kind == kind)
            return true;
    return false;
}

// The member's table of the log's records; the caller has seen that records of the kind exist.
RDB_TABLE_OBJECT* build_log_table(const RPT_LOG_TABLE& member) {
    LOGDB_DATABASE::load_database();
    // Used without a null check because callers come here only after logdb_has_records returned
    // true, which requires a database.
    const LOGDB_DATABASE* log = LOGDB_DATABASE::get_database();
    RDB_TABLE_OBJECT* table = rpt_new_table_object(member.title);
    table->add_row(
        rpt_new_string_row(std::vector<std::string>(member.columns, member.columns + member.column_count)));
    // Rows keep the order of the log, and records of other kinds are passed over.
    for (int i = 0; i < log->get_number_of_entries(); ++i) {
        const LOGDB_DATABASE_ENTRY& entry = log->get_entry(i);
        if (entry.kind == member.kind)
            table->add_row(rpt_new_string_row(entry.strings));
    }
    return table;
}

// The log-table collector of the member: null when its switch is on or the log has no record of it.
RDB_OBJECT* collect_log_table(const RPT_LOG_TABLE& member) {
    // The switch is tested first, so a skipped table does not load the log at all.
    if (cfg_is_on(member.skip_switch, false) || !logdb_has_records(member.kind))
        return nullptr;
    return build_log_table(member);
}

bool has_input_port(const CDB_ATOM_NODE* atom, int port_type) {
    return atom->has_input_port_type(static_cast<DB_INPUT_PORT_TYPE>(port_type));
}

}  // namespace

bool rpt_logdb_has_dll_records() {
    return logdb_has_records(LOG_KIND_DLL);
}

bool rpt_logdb_has_dq_records() {
    return logdb_has_records(LOG_KIND_DQ);
}

bool rpt_logdb_has_dqs_records() {
    return logdb_has_records(LOG_KIND_DQS);
}

// Appends to the titles without clearing them. Leaving flag columns aside, an atom with both the
// DLL and the DQSN input gets nine titles. One with neither input and no bus attribute gets six:
// DQS, location, X, Y, input frequency and static phase shift.
void rpt_append_dqs_atom_titles(const CDB_ATOM_NODE* atom, std::vector<std::string>* titles) {
    const CGA_INTERFACE* cga = cga_current_interface();
    const bool dll_fed = has_input_port(atom, k_dll_port);
    titles->push_back(RDB_TBLHDR_DQS);
    if (has_input_port(atom, k_dqsn_port))
        titles->push_back(RDB_TBLHDR_DQSN);
    titles->insert(titles->end(),
                   {RDB_TBLHDR_DQS_LOCATION, RDB_TBLHDR_DQS_X_LOCATION, RDB_TBLHDR_DQS_Y_LOCATION});
    int bus = 0;
    // Only the lookup's success matters; the bus value itself is not read. A DLL-fed atom gets the
    // column even without the attribute.
    if (cga->get_atom_attribute(atom, k_dq_bus_attribute, bus) || dll_fed)
        titles->push_back(RDB_TBLHDR_DQS_BUS);
    titles->push_back(RDB_TBLHDR_DQS_INPUT_FREQUENCY);
    if (dll_fed)
        titles->insert(titles->end(), {RDB_TBLHDR_DQS_DLL, RDB_TBLHDR_DQS_DLL_PHASE_SHIFT});
    else
        titles->push_back(RDB_TBLHDR_DQS_STATIC_PHASE_SHIFT);
    // Boolean attributes whose presence alone adds the column.
    static const struct {
        int attribute;
        const char* title;
    } k_flag_columns[] = {{129, RDB_TBLHDR_DQS_OFFSET_CTRL_ENABLE},
                          {130, RDB_TBLHDR_DQS_CTRL_LATCH_ENABLE},
                          {131, RDB_TBLHDR_DQS_EDGE_DETECT_ENABLE},
                          {136, RDB_TBLHDR_DQS_GATED_DQS}};
    for (const auto& column : k_flag_columns) {
        bool value = false;
        // The test is on the lookup's result, so an attribute that is present but false still adds
        // its column.
        if (cga->get_atom_attribute(atom, column.attribute, value))
            titles->push_back(column.title);
    }
}

RDB_OBJECT* RPT_COLLECTOR::collect_dll_summary() {
    return collect_log_table(k_dll_table);
}

RDB_OBJECT* RPT_COLLECTOR::collect_dq_summary() {
    return collect_log_table(k_dq_table);
}

bool rpt_collect_dqs_titles_with_dqsn(const CDB_ATOM_NETLIST* netlist, std::vector<std::string>* titles) {
    if (netlist == nullptr)
        return false;
    for (auto it = netlist->begin_node_list(CDB_TRAVERSE::FLATTEN); it != netlist->end_node_list(); ++it) {
        // The first DQS atom alone decides the titles; later ones are not examined, even if they
        // have other inputs or attributes.
        if (*it != nullptr && CUT_UTIL::is_dqs(*it)) {
            rpt_append_dqs_atom_titles(*it, titles);
            return true;
        }
    }
    return false;
}

RDB_OBJECT* RPT_COLLECTOR::collect_dqs_summary() {
    // Checked here because this collector does not go through collect_log_table, which does the
    // same test for the other two.
    if (cfg_is_on(k_dqs_table.skip_switch, false))
        return nullptr;
    // The netlist's DQS atoms give a title row only; the log's records take its place.
    std::unique_ptr<RDB_TABLE_OBJECT> table;
    std::vector<std::string> titles;
    if (rpt_collect_dqs_titles_with_dqsn(m_atom_netlist, &titles)) {
        table.reset(rpt_new_table_object(RDB_DQS_SUMMARY_TABLE_NAME));
        RPT_ASSERT_TEXT(table != nullptr, "table_object != NULL");
        RDB_TABLE_ROW* row = rpt_new_string_row(titles);
        RPT_ASSERT_TEXT(row != nullptr, "table_row != NULL");
        table->add_row(row);
        // The sort column is sure to exist, since rpt_append_dqs_atom_titles adds RDB_TBLHDR_DQS
        // for every atom.
        sort_table_by_column(table.get(), RDB_TBLHDR_DQS);
    }
    // When the log has DQS records, its table is returned and the unique_ptr frees the title-only
    // one.
    if (logdb_has_records(k_dqs_table.kind))
        return build_log_table(k_dqs_table);
    // Null when there is neither a DQS atom nor a log record; otherwise ownership of the
    // title-only table passes to the caller.
    return table.release();
}
