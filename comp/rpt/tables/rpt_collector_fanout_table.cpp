// The non-global high fan-out signals table: the signals with the most non-global destination
// terminals, looking through router-created wires, with the physical ports behind them when the device
// offers the port map.
#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/rpt_collector.h"
#include "core_cfg_ini.h"
#include "devstore_dbcm.h"
#include "devstore_dev.h"
#include "rpt_assert.h"
#include "store_u2b2_cdb.h"
#include "tables/rpt_signal_lvds_tables.h"

namespace {

constexpr int k_port_map_trait = 194;
constexpr int k_default_max_rows = 1000;
constexpr int k_default_min_fanouts = 500;

struct RPT_FANOUT_CANDIDATE {
    int fanout;
    int physical_fanout;
    HDB_INSTANCE_NAME* name;
    size_t walk_index;
    std::string name_text;  // filled for the candidates that are ordered
};

// The scratch of one signal's walk, reused across signals.
struct RPT_FANOUT_WALK {
    std::vector<const CDB_ATOM_OTERM*> stack;
    std::vector<std::string> ports;
    RPT_VISITED_ATOMS wires;
};

// Counts the non-global terminals behind the output, through router-created wires (each wire entered
// once); physical ports are counted distinct per walked output terminal and summed. For the signal's own
// terminals the collector tests globalness before the atom; behind a wire, and in the counting function,
// the atom comes first.
std::pair<int, int> count_non_global_fanout(const CDB_ATOM_OTERM* oterm, const U2B2_PORT_MAP_DB* port_map_db,
                                            RPT_FANOUT_WALK& walk, bool global_test_first) {
    int fanout = 0;
    int physical_fanout = 0;
    walk.stack.assign(1, oterm);
    walk.wires.clear();
    if (CUT_LCELL_UTIL::atom_is_router_created_wire(oterm->get_atom()))
        walk.wires.insert(oterm->get_atom());
    bool own_terminal = global_test_first;
    while (!walk.stack.empty()) {
        const CDB_ATOM_OTERM* current = walk.stack.back();
        walk.stack.pop_back();
        walk.ports.clear();
        for (CDB_ATOM_ITERM* iterm = current->get_first_fanout(CDB_TRAVERSE::FLATTEN); iterm != nullptr;
             iterm = iterm->get_next_fanout(CDB_TRAVERSE::FLATTEN)) {
            const CDB_ATOM_NODE* dst_node = iterm->get_atom();
            if (own_terminal) {
                if (iterm->is_global())
                    continue;
                RPT_ASSERT_TEXT(dst_node != 0, "dst_node!=0");
            } else {
                RPT_ASSERT(dst_node != 0);
                if (iterm->is_global())
                    continue;
            }
            if (CUT_LCELL_UTIL::atom_is_router_created_wire(dst_node)) {
                if (walk.wires.insert(dst_node))
                    for (auto out = dst_node->begin_oterm(); out != dst_node->end_oterm(); ++out)
                        walk.stack.push_back(*out);
                continue;
            }
            ++fanout;
            if (port_map_db != nullptr)
                for (std::string& port :
                     port_map_db->get(U2B2_LOGICAL_PORT_FACTORY::create(iterm), U2B2_PORT_MAP_TYPE_ROUTING))
                    walk.ports.push_back(std::move(port));
        }
        own_terminal = false;
        if (port_map_db != nullptr) {
            std::sort(walk.ports.begin(), walk.ports.end());
            physical_fanout +=
                static_cast<int>(std::unique(walk.ports.begin(), walk.ports.end()) - walk.ports.begin());
        }
    }
    return {physical_fanout, fanout};
}

const U2B2_PORT_MAP_DB* port_map_db_of(DEV_FAMILY_ENUM base_family) {
    if (!DEV_FAMILY_MANAGER().test_trait_of(base_family,
                                            static_cast<DEV_FAMILY_TRAIT_ENUM>(k_port_map_trait)))
        return nullptr;
    const DBCM_BUNDLE* bundle = DBCM_BUNDLE_SINGLETON::get_bundle();
    return bundle != nullptr ? bundle->get_base_port_map_db() : nullptr;
}

}  // namespace

std::pair<int, int> rpt_count_non_global_fanout(const CDB_ATOM_OTERM* oterm,
                                                const U2B2_PORT_MAP_DB* port_map_db) {
    RPT_FANOUT_WALK walk;
    return count_non_global_fanout(oterm, port_map_db, walk, false);
}

RDB_TABLE_OBJECT* RPT_COLLECTOR::collect_non_global_high_fan_out_signals() {
    static const int max_rows = [] {
        const int rows = cfg_get_int_value("rpt_non_global_high_fanout_signals_max_rows", k_default_max_rows);
        return rows < 0 ? k_default_max_rows : rows;
    }();
    static const int min_fanouts =
        cfg_get_int_value("rpt_non_global_high_fanout_signals_min_fanouts", k_default_min_fanouts);
    const U2B2_PORT_MAP_DB* port_map_db = port_map_db_of(m_base_device_family);

    std::unique_ptr<RDB_TABLE_OBJECT> table(rpt_new_table_object(RDB_FANOUT_TABLE_NAME));
    static const char* const k_titles[] = {RDB_NAME, RDB_FANOUT, RDB_PHYSICAL_FANOUT};
    RPT_TABLE_ROW_UTILITY header;
    header.add_text_cells(port_map_db != nullptr ? 3 : 2, k_titles);
    header.add_to_table(table.get());

    // Only candidates that can give a row are kept: the table stops at the first below the minimum.
    const int least_fanout = std::max(min_fanouts, 2);
    std::vector<RPT_FANOUT_CANDIDATE> candidates;
    RPT_FANOUT_WALK walk;
    RPT_ASSERT(m_atom_netlist != NULL);
    for (auto it = m_atom_netlist->begin_node_list(CDB_TRAVERSE::FLATTEN);
         it != m_atom_netlist->end_node_list(); ++it) {
        const CDB_ATOM_NODE* atom = *it;
        if (CUT_LCELL_UTIL::atom_is_router_created_wire(atom))
            continue;
        for (auto out = atom->begin_oterm(); out != atom->end_oterm(); ++out) {
            const auto [physical_fanout, fanout] = count_non_global_fanout(*out, port_map_db, walk, true);
            if (fanout >= least_fanout)
                candidates.push_back(
                    {fanout, physical_fanout, (*out)->get_instance_name(), candidates.size(), {}});
        }
    }
    for (RPT_FANOUT_CANDIDATE& candidate : candidates)
        candidate.name_text =
            candidate.name != nullptr ? candidate.name->get_hierarchy_path() : std::string();
    // Largest first; ties by the name's text, then walk order, so the cut at the limit follows the design.
    const auto greater = [](const RPT_FANOUT_CANDIDATE& a, const RPT_FANOUT_CANDIDATE& b) {
        if (a.fanout != b.fanout)
            return a.fanout > b.fanout;
        if (a.physical_fanout != b.physical_fanout)
            return a.physical_fanout > b.physical_fanout;
        if (a.name_text != b.name_text)
            return a.name_text < b.name_text;
        return a.walk_index < b.walk_index;
    };
    const size_t n = std::min(static_cast<size_t>(max_rows), candidates.size());
    std::partial_sort(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(n),
                      candidates.end(), greater);
    for (size_t i = 0; i < n; ++i) {
        RPT_TABLE_ROW_UTILITY row;
        row.add_iname_cell(candidates[i].name);
        row.add_int_cell(candidates[i].fanout);
        if (port_map_db != nullptr)
            row.add_int_cell(candidates[i].physical_fanout);
        row.add_to_table(table.get());
    }
    return table.release();
}
