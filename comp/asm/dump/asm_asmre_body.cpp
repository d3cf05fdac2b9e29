// The body of the routing-information file: pin records, routed and unrouted output records, and the
// walk through the routing trees with its element names and annotations.
#include <algorithm>
#include <iterator>
#include <string>
#include <unordered_set>
#include <vector>

#include "asm_assert.h"
#include "asm_entries_sys.h"
#include "devstore_dsym.h"
#include "dump/asm_asmre_dumper.h"
#include "store_cdb_atom.h"
#include "store_cut_dev.h"
#include "store_dbs.h"
#include "store_hdb.h"

namespace {

// Labels the graph of an edge for write_hop. That method also passes 0 when there is no route info
// to ask, so such edges read DYGR_FULL_GRAPH as well; an unlisted value prints INVALID instead of
// stopping the dump.
const char* graph_name(int graph) {
    switch (graph) {
        case 0:
            return "DYGR_FULL_GRAPH";
        case DYGR_SUBGRAPH_BLC:
            return "DYGR_SUBGRAPH_BLC";
        case DYGR_SUBGRAPH_CRF:
            return "DYGR_SUBGRAPH_CRF";
        case DYGR_SUBGRAPH_FCD:
            return "DYGR_SUBGRAPH_FCD";
        default:
            return "INVALID";
    }
}

// The closing parenthesis matches one the caller has already written: OUT with index 3 gives
// "OUT[3])", and with index -1, which means no index, "OUT)".
std::string indexed(const std::string& name, int index) {
    return index == -1 ? name + ")" : name + "[" + std::to_string(index) + "])";
}

// A tree root entered by the walk: the network and the root's node index.
struct ROOT_KEY {
    // The network is part of the key because a node index has a meaning only within its own
    // network.
    const void* network;
    int node;
    bool operator==(const ROOT_KEY&) const = default;
};

struct ROOT_KEY_HASH {
    // The multiplication spreads small, neighbouring node indexes over the high bits too, so that
    // they do not merely alter the low bits of the pointer's hash.
    size_t operator()(const ROOT_KEY& k) const {
        return std::hash<const void*>()(k.network) ^ (std::hash<int>()(k.node) * 0x9E3779B97F4A7C15ull);
    }
};

}  // namespace

// Ends a line and flushes it, so that finished lines have left the stream's buffer if a later
// internal error ends the run.
void ASM_ASMRE_DUMPER::flushed_line_end() {
    m_stream << "\n";
    m_stream.flush();
}

// Visits the atoms of the whole hierarchy and picks the kind of record. Pins are tested first, so
// they are written whatever their location. Other atoms need a legal location, must not be black
// boxes or boundary ports, and at a VEPI location are taken only if it is a VEPI LAB.
void ASM_ASMRE_DUMPER::write_body() {
    const DYGR_DIE_INFO* dygr_die_info = m_die_info->get_dygr_die_info();
    for (CDB_ATOM_NODE* atom : m_netlist->nodes(CDB_TRAVERSE::FLATTEN)) {
        const unsigned location = atom->get_location_index();
        ASM_ASSERT(dygr_die_info);
        const bool vepi = CUT_DEV_VEPI_UTIL::is_vepi_gid(dygr_die_info, location);
        const bool vepi_lab = CUT_DEV_VEPI_UTIL::is_vepi_lab_gid(dygr_die_info, location);
        if (atom->is_pin()) {
            write_pin_records(atom);
        } else if ((!vepi || vepi_lab) && atom->get_node_type() != CDB_ATOM_BASIC_TYPE_BLACKBOX &&
                   atom->get_node_type() != CDB_ATOM_BASIC_TYPE_BOUNDARY_PORT &&
                   location != DEV_ILLEGAL_GLOBAL_ID) {
            write_output_records(atom);
        }
    }
}

// Writes at most one line per output terminal of a pin, naming its first fan-out only. When
// write_pin_source_text returns false, the destination and the line end are left out with it.
void ASM_ASMRE_DUMPER::write_pin_records(const CDB_ATOM_NODE* atom) {
    for (auto it = atom->begin_oterm(); it != atom->end_oterm(); ++it) {
        const CDB_ATOM_OTERM* oterm = *it;
        if (!oterm->has_fanout(CDB_TRAVERSE::FLATTEN))
            continue;
        const CDB_ATOM_ITERM* first = oterm->get_first_fanout(CDB_TRAVERSE::FLATTEN);
        if (write_pin_source_text(oterm)) {
            write_destination_text(first);
            m_stream << "\n";
        }
    }
}

void ASM_ASMRE_DUMPER::write_output_records(const CDB_ATOM_NODE* atom) {
    for (auto it = atom->begin_oterm(); it != atom->end_oterm(); ++it) {
        const CDB_ATOM_OTERM* oterm = *it;
        if (!oterm->has_fanout(CDB_TRAVERSE::FLATTEN))
            continue;
        ASM_ASSERT_TEXT(atom->get_instance_name() != NULL, "dest_hdb_inst_name != NULL");
        // An output may have several source gids, each handled as a record of its own. An illegal
        // gid means there is no route, so the line names just the first fan-out; a legal gid
        // writes its trees, or nothing at all if no tree is rooted there.
        for (unsigned gid : get_source_gids(oterm)) {
            const NETWORK_SET roots = networks_rooted_at(gid);
            if (gid == DEV_ILLEGAL_GLOBAL_ID) {
                const CDB_ATOM_ITERM* first = oterm->get_first_fanout(CDB_TRAVERSE::FLATTEN);
                if (first == nullptr || first->get_atom() == nullptr)
                    continue;
                write_source_text(oterm);
                write_destination_text(first);
                // A carry connection is expected to have no routing, so its line ends plainly;
                // other unrouted connections are marked.
                m_stream << (is_carry_connection(oterm, first) ? "\n"
                                                               : " NO ROUTING BETWEEN TWO NODES<DEBUG>\n");
            } else if (!roots.empty()) {
                write_source_text(oterm);
                m_stream << " : " << get_element_name(gid);
                walk_trees(oterm, roots);
                flushed_line_end();
            }
        }
    }
}

void ASM_ASMRE_DUMPER::write_source_text(const CDB_ATOM_OTERM* oterm) {
    const HDB_INSTANCE_NAME* hdb_inst_name = oterm->get_instance_name();
    ASM_ASSERT(hdb_inst_name != NULL);
    if (oterm->get_atom() != nullptr && oterm->get_atom()->is_generic_atom())
        ASM_INTERNAL_ERROR("generic atoms are removed");
    m_stream << hdb_inst_name->get_short_hpath(HDB_HPATH_FORMAT_0) << " --> "
             << DBS_TRANSLATOR::get_debug_string_name(oterm->get_any_usage_as());
}

void ASM_ASMRE_DUMPER::write_destination_text(const CDB_ATOM_ITERM* iterm) {
    const CDB_ATOM_NODE* atom = iterm->get_atom();
    if (atom->is_generic_atom())
        ASM_INTERNAL_ERROR("generic atoms are removed");
    // The destination is named after an output terminal of the receiving atom when that has an
    // instance name, and after the atom itself otherwise. The port type printed behind it comes
    // from the input terminal.
    const CDB_ATOM_OTERM* oterm =
        atom->has_multiple_oterms() ? atom->get_first_valid_oterm() : atom->get_single_oterm(false);
    const HDB_INSTANCE_NAME* dest_hdb_inst_name = oterm != nullptr && oterm->get_instance_name() != nullptr
                                                      ? oterm->get_instance_name()
                                                      : atom->get_instance_name();
    ASM_ASSERT(dest_hdb_inst_name != NULL);
    m_stream << " " << dest_hdb_inst_name->get_short_hpath(HDB_HPATH_FORMAT_0) << " : "
             << DBS_TRANSLATOR::get_debug_string_name(iterm->get_port_type());
}

// The walk keeps its own stack, so a tree as deep as the data says never deepens the call stack; a
// leaf does not enter a network root already on its path, so stitched networks that loop end.
void ASM_ASMRE_DUMPER::walk_trees(const CDB_ATOM_OTERM* oterm, const NETWORK_SET& roots) {
    // WALK prints a node and schedules what lies below it, BRANCH starts a new output line, and
    // LEAVE_ROOT takes a root off the current path once everything pushed above it is done.
    enum KIND { WALK, BRANCH, LEAVE_ROOT };
    struct TASK {
        KIND kind;
        const NETWORK* network;
        int node;
        int prefix;  // spaces
        int hops;
    };
    std::vector<TASK> stack;
    std::unordered_set<ROOT_KEY, ROOT_KEY_HASH> on_path;
    // Enters the roots in ascending node order: pushed in reverse, each followed by its leave task.
    auto push_roots = [&](const NETWORK_SET& set, int prefix, int hops, bool separated) {
        // The stack pops in reverse, so for separated roots 5 and 9 the pushes are leave 9, walk
        // 9, branch, leave 5, walk 5. That runs all of 5's tree, then the line break, then 9's
        // tree.
        for (auto it = set.rbegin(); it != set.rend(); ++it) {
            if (on_path.count({it->second, it->first}) != 0)
                continue;
            stack.push_back({LEAVE_ROOT, it->second, it->first, 0, 0});
            stack.push_back({WALK, it->second, it->first, prefix, hops});
            if (separated && std::next(it) != set.rend())
                stack.push_back({BRANCH, nullptr, -1, -1, 0});
        }
    };
    push_roots(roots, 4, 1, true);
    // A path of a well-formed forest is shorter than the networks are large; a longer one follows links
    // that loop and is cut there.
    const int longest = m_crf_network->size() + m_blc_network->size() + m_fcd_network->size() + 1;
    while (!stack.empty()) {
        const TASK task = stack.back();
        stack.pop_back();
        if (task.kind == LEAVE_ROOT) {
            // This has no effect for a root whose walk was cut before it was put on the path.
            on_path.erase({task.network, task.node});
            continue;
        }
        if (task.kind == BRANCH) {
            flushed_line_end();
            // A negative prefix marks the break between two top-level roots, indented by a tab;
            // breaks between siblings use their depth in spaces.
            if (task.prefix < 0)
                m_stream << "\t";
            else
                m_stream << std::string(static_cast<size_t>(task.prefix), ' ');
            continue;
        }
        if (task.hops > longest)
            continue;
        const NETWORK& network = *task.network;
        const int node = task.node;
        // A root joins the path when it is walked, not when it is pushed, so a root still waiting
        // on the stack does not count as being on the path.
        if (network.get_parent(node) == KGL::NONE)
            on_path.insert({task.network, node});
        const unsigned gid = gid_of(network, node);
        ASM_ASSERT_TEXT(gid != DEV_ILLEGAL_GLOBAL_ID, "dest_gid != DEV_ILLEGAL_GLOBAL_ID");
        // Each level indents by 4 more: the first roots arrive with 4, so their children's branch
        // lines start with 8 spaces and the grandchildren's with 12.
        const int prefix = task.prefix + 4;
        int hops = task.hops;
        // A root prints no hop and does not raise the count. When the walk goes from a leaf into
        // another network, the new root has the leaf's gid, which the leaf's own hop has already
        // shown.
        if (network.get_parent(node) != KGL::NONE) {
            const unsigned parent_gid = gid_of(network, network.get_parent(node));
            write_hop(parent_gid, gid, hops);
            ++hops;
        }
        std::vector<int> children;
        // The size test ends the loop if the sibling links run in a circle.
        for (int child = network.get_first_child(node);
             child != KGL::NONE && children.size() <= size_t(network.size());
             child = network.get_next_sibling(child))
            children.push_back(child);
        if (children.empty()) {
            // A leaf's gid may be the root of trees in other networks, and the walk then continues
            // there on the same line with the hop count running on. If all of those roots are
            // already on the path, the line just stops; destinations are written only when no tree
            // starts at the gid.
            const NETWORK_SET next = networks_rooted_at(gid);
            bool entered = false;
            for (const auto& [index, next_network] : next)
                entered = entered || on_path.count({next_network, index}) == 0;
            if (entered)
                push_roots(next, prefix, hops, false);
            else if (next.empty())
                write_leaf_end(oterm, gid);
            continue;
        }
        // Children are pushed last to first. For children a and b the stack gets b, branch, a, so
        // a continues the current line and b starts a new one at this node's indentation.
        for (size_t i = children.size(); i-- > 0;) {
            stack.push_back({WALK, task.network, children[i], prefix, hops});
            if (i > 0)
                stack.push_back({BRANCH, nullptr, -1, prefix, 0});
        }
    }
}

// Writes one step of the route, for example " -> 2,X DYGR_SUBGRAPH_CRF" for hop 2 to element X,
// followed by the annotations that are available. Both gids are needed because graph, edge and
// bits belong to the connection, not to the element reached.
void ASM_ASMRE_DUMPER::write_hop(unsigned parent_gid, unsigned gid, int hops) {
    m_stream << " -> " << hops << "," << get_element_name(gid) << " ";
    ASM_ASSERT_TEXT(parent_gid != DEV_ILLEGAL_GLOBAL_ID, "parent_gid != DEV_ILLEGAL_GLOBAL_ID");
    const int graph = m_dygr_route_info != nullptr ? m_dygr_route_info->get_top_level_graph_from_edge(
                                                         parent_gid, gid, DEV_ELEMENT_INVALID)
                                                   : 0;
    m_stream << graph_name(graph);
    write_edge_annotation(parent_gid, gid);
    // Configuration bits are looked up for CRF edges only, and only once the route's assembler
    // data is loaded.
    if (m_route_asm_loaded && graph == DYGR_SUBGRAPH_CRF)
        write_bit_annotation(parent_gid, gid);
}

// Writes the fan-outs that can be reached at this gid; several may match and all go on the same
// line, while a leaf without a match adds nothing. Each leaf scans all fan-outs of the output, so
// the gids of a terminal are computed once and kept in m_iterm_gids for later leaves.
void ASM_ASMRE_DUMPER::write_leaf_end(const CDB_ATOM_OTERM* oterm, unsigned gid) {
    for (const CDB_ATOM_ITERM* fanout : oterm->cfanout(CDB_TRAVERSE::FLATTEN)) {
        auto known = m_iterm_gids.find(fanout);
        if (known == m_iterm_gids.end())
            known = m_iterm_gids.emplace(fanout, get_iterm_gids(fanout)).first;
        const GID_LIST& gids = known->second;
        if (std::find(gids.begin(), gids.end(), gid) == gids.end())
            continue;
        write_destination_text(fanout);
        write_pin_suffix(fanout);
    }
}

// Names an element in the form m_format selects: 0 gives the die's element name with the IC
// element in parentheses, 1 and 2 give IC design names. Without die info the base name is empty.
std::string ASM_ASMRE_DUMPER::get_element_name(unsigned gid) const {
    const DYGR_DIE_INFO* dygr = m_die_info->get_dygr_die_info();
    switch (m_format) {
        case 0: {
            const std::string base = dygr != nullptr ? dygr->get_element_name(gid) : std::string();
            if (m_dygr_route_info == nullptr)
                return base;
            const IC_ELEMENT ic = lookup_ic_element(gid);
            if (!ic.success)
                return base;
            // The generic element is handled before the symbol lookup below and gets a fixed label
            // instead of a symbol.
            if (ic.element == dsym_get_generic_dev_element_enum())
                return base + " ( DEV_ELEMENT_GENERIC :" + indexed(ic.name, ic.index);
            dsym_enum_to_ksym(ic.element);  // element 0 or beyond the table is an internal error
            const std::string element = dsym_enum_to_symbol(ic.element);
            // A top-level BLC port also carries its block's instance name, as in "base
            // (ELEMENT:block:name[3])"; other elements leave that part out.
            if (m_dygr_route_info->is_top_level_blc_port(gid))
                return base + " (" + element + ":" +
                       get_block_instance_name(get_top_level_blc_port_block_gid(gid)) + ":" +
                       indexed(ic.name, ic.index);
            return base + " (" + element + ":" + indexed(ic.name, ic.index);
        }
        case 1:
        case 2: {
            // Pads come first, ahead of the test for die info, so they are named even without it.
            if (auto pad = m_pad_map.find(gid); pad != m_pad_map.end()) {
                const DEV_PAD* dev_pad = m_pad_info->get_pad(pad->second);
                ASM_ASSERT_TEXT(dev_pad != NULL, "dev_pad != NULL");
                ASM_ASSERT(dev_pad->is_valid_string_enum(DEV_PAD_STRING_IC_DESIGN_NAME));
                return dev_pad->get_string_data(DEV_PAD_STRING_IC_DESIGN_NAME);
            }
            if (dygr == nullptr)
                return std::string();
            if (m_format == 1)
                return dygr->get_ic_name(gid, 1);
            // The "SCH:" prefix marks a name of kind 2; if there is none, the name of kind 1 is
            // written without a prefix, so the two can be told apart.
            const std::string schematic = dygr->get_ic_name(gid, 2);
            return schematic.empty() ? dygr->get_ic_name(gid, 1) : "SCH:" + schematic;
        }
        default:
            ASM_INTERNAL_ERROR("unknown ASMRE mode");
    }
}

// Adds the edge's name and its input and output ports from one of two sources: the KDL translator
// when the emulator is in mode 0, the emulator's edge and node interfaces otherwise. If the source
// or the edge is not there, the hop simply stays without annotation.
void ASM_ASMRE_DUMPER::write_edge_annotation(unsigned parent_gid, unsigned gid) {
    if (!m_edge_info || m_emulator == nullptr)
        return;
    if (m_emulator->get_mode() == 0) {
        if (m_kdl_translator == nullptr)
            return;
        // -1 means the gid has no KDL counterpart; the edge is looked up only if both ends have
        // one.
        const long long from = m_kdl_translator->convert_dev_global_id_to_kdl_gid(parent_gid);
        const long long to = m_kdl_translator->convert_dev_global_id_to_kdl_gid(gid);
        const DYGR_KDL_TRANSLATOR::EDGE* edge =
            from != -1 && to != -1 ? m_kdl_translator->find_edge(from, to) : nullptr;
        if (edge == nullptr)
            return;
        m_stream << " : " << edge->name;
        // A port is named only when it is the single one on its side; with none or several, that
        // side is left out.
        if (edge->input_ports.size() == 1)
            m_stream << " : input = " << edge->input_ports.front();
        if (edge->output_ports.size() == 1)
            m_stream << " : output = " << edge->output_ports.front();
        return;
    }
    if (m_edge_api == nullptr || m_node_api == nullptr)
        return;
    // update_edge sets m_edge_api to this edge, and the uid and mux ports read below belong to it,
    // so it must succeed before they are used.
    const EM_GID from = m_emulator->get_emulator_gid(parent_gid, true);
    const EM_GID to = m_emulator->get_emulator_gid(gid, true);
    if (!from.valid() || !to.valid() || !m_edge_api->update_edge(from, to))
        return;
    m_stream << " : " << m_edge_api->get_uid();
    const std::pair<EM_HIER_NODE, const char*> ports[] = {{m_edge_api->get_mux_input(), " : input = "},
                                                          {m_edge_api->get_mux_output(), " : output = "}};
    for (const auto& [node, label] : ports) {
        if (!node.valid())
            continue;
        // The port is shown by the name of the port it maps to, and is skipped when it has no
        // mapping.
        const EM_HIER_NODE mapped = m_node_api->get_mapped_port(node, 0);
        if (mapped.valid())
            m_stream << label << m_node_api->get_inst_port_pair(mapped).second;
    }
}

// Lists the bits that configure this connection with their current values. They are kept with the
// parent: the destination selects a bit group, and the bits of that group are read from the
// parent's node. A negative group means there are none to show.
void ASM_ASMRE_DUMPER::write_bit_annotation(unsigned parent_gid, unsigned gid) {
    const int group = m_dygr_route_asm_info->get_destination_bit_group(parent_gid, gid);
    if (group < 0)
        return;
    const DYGR_ROUTE_ASM_NODE node = m_dygr_route_asm_info->get_asm_node(parent_gid);
    const int count = node.get_num_bits_in_group(group);
    unsigned handle = static_cast<unsigned>(m_device_handle);
    for (int i = 0; i < count; ++i) {
        // Adding 6 turns the first of the two marks below into 0 and the second into 1 << 28, the
        // one bit the mask clears, so a single test catches both.
        const unsigned address = node.get_single_bit(group, i).get_flat_address();
        // Addresses -6 and 268435450 mark bits that have no place in the bit array.
        if (((address + 6u) & ~(1u << 28)) == 0)
            continue;
        // Mode 1 shows the flat address, mode 2 the row and column: with a row length of 100,
        // address 1234 set to 1 reads " (b: 1234:1)" or "(b: (12,34):1)". In any other mode
        // nothing is written.
        if (m_bits_mode == 1) {
            m_stream << " (b: " << address;
        } else if (m_bits_mode == 2) {
            KASM_ACCESSOR_PROXY* accessor = set_and_get_asm_kasm_accessor(nullptr, false);
            ASM_ASSERT_TEXT(accessor != NULL, "kasm_accessor != NULL");
            const unsigned row_length = accessor->get_row_length(handle);
            // The row length is the divisor for both row and column, so zero is stopped here.
            ASM_ASSERT(row_length != 0);
            m_stream << "(b: (" << address / row_length << "," << address % row_length << ")";
        } else {
            continue;
        }
        m_stream << ":" << (get_bit_value(address, handle) ? 1 : 0) << ")";
    }
}
