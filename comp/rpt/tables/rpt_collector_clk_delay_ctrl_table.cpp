// The clock delay control table: every clock delay control block with the pin that feeds it, its
// location and its delay-chain setting.
#include <memory>
#include <string>
#include <vector>

#include "atom_cga.h"
#include "core/rpt_collector.h"
#include "rpt_assert.h"
#include "rpt_common.h"
#include "tables/rpt_periphery_tables.h"

namespace {

constexpr int k_clock_input_port = 7;
constexpr int k_delay_chain_attribute = 182;

// The short path of the atom's name: its preferred output's, else its own.
std::string atom_display_name(const CDB_ATOM_NODE* atom) {
    const CDB_ATOM_OTERM* oterm = atom->get_preferred_oterm();
    const HDB_INSTANCE_NAME* iname = oterm != nullptr ? oterm->get_instance_name() : nullptr;
    if (iname == nullptr)
        iname = atom->get_instance_name();
    RPT_ASSERT(iname != 0);
    return iname->get_short_hpath(HDB_HPATH_FORMAT_0);
}

// The name of the pin that feeds the block's clock input, straight or through its input buffer.
std::string source_pin_name(const CDB_ATOM_NODE* atom) {
    const CDB_ATOM_ITERM* iterm =
        atom->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(k_clock_input_port));
    RPT_ASSERT_TEXT(iterm != nullptr && iterm->is_connected() && !iterm->is_vcc_or_gnd(),
                    "::cdb_is_connected(iterm) && !iterm->is_vcc_or_gnd()");
    const CDB_ATOM_OTERM* src_oterm = iterm->get_source(CDB_TRAVERSE::FLATTEN);
    RPT_ASSERT_TEXT(::cdb_is_connected(src_oterm, CDB_TRAVERSE::FLATTEN), "::cdb_is_connected(src_oterm)");
    const CDB_ATOM_NODE* src_atom = src_oterm->get_atom();
    if (src_atom != nullptr && src_atom->is_io_ibuf())
        src_atom = CUT_ATOM_IO::get_pad_from_buffer(src_atom, true);
    RPT_ASSERT((src_atom != 0) && src_atom->is_pin());
    return atom_display_name(src_atom);
}

std::string delay_chain_setting(const CDB_ATOM_NODE* atom) {
    int setting = -1;
    cga_current_interface()->get_atom_attribute(atom, k_delay_chain_attribute, setting);
    return setting == -1 ? std::string("N/A") : std::to_string(setting);
}

}  // namespace

void rpt_clk_delay_ctrl_titles(std::vector<std::string>* titles) {
    *titles = {RDB_TBLE_HDR_NAME, RDB_TBLHDR_CLK_DELAY_CTRL_SOURCE_IO, RDB_TBLHDR_CLK_DELAY_CTRL_LOCATION,
               RDB_TBLHDR_CLK_DELAY_CTRL_DELAY_CHAIN_SETTING};
}

RDB_OBJECT* RPT_COLLECTOR::collect_clk_delay_ctrl() {
    rpt_debug_printf(2, "Entering CLK_DELAY_CTRL info collection");
    // Owned here until returned: an internal error on a later block leaves nothing behind.
    std::unique_ptr<RDB_TABLE_OBJECT> table_object;
    for (auto it = m_atom_netlist->begin_node_list(CDB_TRAVERSE::FLATTEN);
         it != m_atom_netlist->end_node_list(); ++it) {
        const CDB_ATOM_NODE* atom = *it;
        RPT_ASSERT(atom != 0);
        if (!atom->is_clk_delay_ctrl())
            continue;
        if (table_object == nullptr) {
            table_object.reset(rpt_new_table_object(RDB_CLK_DELAY_CTRL_TABLE_NAME));
            RPT_ASSERT(table_object != 0);
            std::vector<std::string> titles;
            rpt_clk_delay_ctrl_titles(&titles);
            table_object->add_row(rpt_new_string_row(titles));
        }
        table_object->add_row(rpt_new_string_row({atom_display_name(atom), source_pin_name(atom),
                                                  CUT_RPT_UTILITY::get_atom_location_name(atom, false, false),
                                                  delay_chain_setting(atom)}));
    }
    return table_object.release();
}
