/*
 * Walks the flattened atom netlist and queues in a recipe the disconnect and create-net operations
 * that join ports along the routing. The constructor indexes the roots of three routing forests by
 * GID; run then indexes the virtual pins, converts boundary ports if asked, and imports the
 * remaining atoms. An atom's output GIDs are followed down the forests on an explicit stack, and a
 * leaf's GID is looked up again as a root. For each tree edge, two edge records tell which ends
 * lie in mapped blocks, and the connect methods either add a net or pass on prev, the last port
 * reached.
 */
#include "fabric/bsgi_routing_importer.h"

#include <algorithm>
#include <iostream>
#include <memory>
#include <stdexcept>

#include "bsgi_assert.h"
#include "bsgi_compiler_proxy_sys.h"
#include "bsgi_import_sys.h"
#include "cmp_bsg.h"
#include "core_cfg_ini.h"
#include "core_ksym.h"
#include "fabric/bsgi_routing_processor.h"
#include "netlist/bsgi_atom_importer.h"
#include "netlist/bsgi_cdb_block_mapper.h"
#include "netlist/bsgi_compiler_proxy.h"
#include "netlist/bsgi_dygr_proxy.h"
#include "netlist/bsgi_u2b2_portmap.h"
#include "store_cdb_atom.h"
#include "store_cut_dev.h"
#include "store_u2b2_cdb.h"

namespace {

constexpr int k_tervalunde_family = 28;
constexpr int k_brisko_family = 48;

bool is_mapped(const BSGI_ICD_BLOCK_INSTANCE& block) {
    return BSGI_CDB_BLOCK_MAPPER::get_instance()->is_mapped_block(block);
}

// The first port text of a record's list; a list without one raises the standard range error.
const std::string& first_of(const std::vector<std::string>& ports) {
    if (ports.empty())
        throw std::out_of_range("invalid vector<T> subscript");
    return ports[0];
}

bool is_enabled_routing(const BSGI_ROUTING_RE_INFO& re) {
    return re.m_is_routing && re.m_is_enabled_routing;
}

bool is_base_family_28() {
    return BSGI_COMPILER_PROXY::get_instance()->get_base_family_enum() == k_tervalunde_family;
}

// The die's text of a GID, for the account and the messages.
std::string die_text(uint32_t gid) {
    const DEV_DIE_INFO* die = bsgi_get_current_die_info();
    const DYGR_DIE_INFO* dygr = die != nullptr ? die->get_dygr_die_info() : nullptr;
    return dygr != nullptr ? dygr->gid_to_string(gid) : std::string();
}

// The text of an end point handed in as none.
constexpr const char* k_no_end_point = "(none)";

bool is_router_location(const DYGR_DIE_INFO* dygr_die_info, uint32_t location) {
    // The illegal id is ruled out first, so is_router_id is not asked about an atom without a
    // location.
    return location != DEV_ILLEGAL_GLOBAL_ID && dygr_die_info->is_router_id(location);
}

const DEV_DIE_INFO* current_die_info() {
    const DEV_DIE_INFO* die_info = bsgi_get_current_die_info();
    if (die_info == nullptr)
        BSGI_INTERNAL_ERROR("die_info");
    return die_info;
}

const DYGR_DIE_INFO* current_dygr_die_info(const DEV_DIE_INFO* die_info) {
    const DYGR_DIE_INFO* dygr_die_info = die_info->get_dygr_die_info();
    if (dygr_die_info == nullptr)
        BSGI_INTERNAL_ERROR("dygr_die_info");
    return dygr_die_info;
}

}  // namespace

// ---- the edge record ----

BSGI_ROUTING_RE_INFO::BSGI_ROUTING_RE_INFO(uint32_t src_gid, uint32_t dest_gid, bool check_routing)
    : m_src_gid(src_gid), m_dest_gid(dest_gid), m_check_routing(check_routing) {
    BSGI_ASSERT(m_dest_gid != DEV_ILLEGAL_GLOBAL_ID);
    m_is_top_level = bsgi_dygr_get_route_info()->is_top_level_blc_port(m_dest_gid);
    if (m_is_top_level)
        m_is_enabled = is_mapped(BSGI_ICD_BLOCK_INSTANCE(m_dest_gid));
    // The root of a tree has no source, so its record ends here with the top-level part alone. The
    // routing fields then keep the values they are declared with.
    if (m_src_gid == DEV_ILLEGAL_GLOBAL_ID || !m_check_routing)
        return;
    BSGI_ROUTING_PROCESSOR* processor = BSGI_ROUTING_PROCESSOR::get_instance();
    // The getters below take no edge, so they answer for the latest connect on this shared
    // processor. Their results are copied into the record before another record is made.
    m_is_routing = processor->connect(m_src_gid, m_dest_gid);
    if (!m_is_routing)
        return;
    m_routing_uid = processor->get_uid();
    m_is_enabled_routing = is_mapped(BSGI_ICD_BLOCK_INSTANCE(m_routing_uid));
    const std::vector<std::string> outputs = processor->get_mux_outputs();
    // More than one port is reported but not refused. The record keeps them all, in the
    // processor's order, and most connection steps then use the first.
    if (outputs.size() >= 2)
        std::cout << "WARNING: Number of output ports is " << outputs.size() << " for BLOCK " << m_routing_uid
                  << std::endl;
    const std::vector<std::string> inputs = processor->get_mux_inputs();
    if (inputs.size() >= 2)
        std::cout << "WARNING: Number of output ports is " << inputs.size() << " for BLOCK " << m_routing_uid
                  << std::endl;
    m_output_ports.reserve(outputs.size());
    // The ports are stored as "<uid>:<name>", the form that lookup_port takes, so later steps need
    // no access to the processor.
    for (const std::string& name : outputs)
        m_output_ports.push_back(m_routing_uid + ":" + name);
    m_input_ports.reserve(inputs.size());
    for (const std::string& name : inputs)
        m_input_ports.push_back(m_routing_uid + ":" + name);
}

// ---- the importer ----

BSGI_ROUTING_IMPORTER::BSGI_ROUTING_IMPORTER(BSG_NETLIST* netlist, BSG_RECIPE* recipe)
    : m_netlist(netlist),
      m_recipe(recipe),
      m_re_gid_port_map(nullptr),
      m_crf_roots(new ROOT_INDEX(ktl_hash_lite_get_next_prime(60))),
      m_blc_roots(new ROOT_INDEX(ktl_hash_lite_get_next_prime(60))),
      m_fcd_roots(new ROOT_INDEX(ktl_hash_lite_get_next_prime(60))) {
    // Read for the bridge's debugging switches; the import does not depend on it.
    (void)cfg_is_on("bsg_routing_debug", false);
    // A destructor does not run for an object whose constructor throws, so the raw pointers are
    // deleted by hand before the exception goes on. The port map starts as null, which makes its
    // delete harmless if its own construction failed.
    try {
        m_re_gid_port_map = new BSGI_RE_GID_PORT_MAP();
        index_roots(DYGR_SUBGRAPH_CRF);
        index_roots(DYGR_SUBGRAPH_BLC);
        index_roots(DYGR_SUBGRAPH_FCD);
    } catch (...) {
        // A constructor that stops leaves no registered port map behind.
        delete m_re_gid_port_map;
        delete m_crf_roots;
        delete m_blc_roots;
        delete m_fcd_roots;
        throw;
    }
    m_route_info = bsgi_dygr_get_route_info();
}

BSGI_ROUTING_IMPORTER::~BSGI_ROUTING_IMPORTER() {
    delete m_re_gid_port_map;
    // This empties the map only; the ports it refers to are not deleted here.
    m_virtual_pin_ports.clear();
    delete m_crf_roots;
    delete m_blc_roots;
    delete m_fcd_roots;
}

const KGL::FOREST<int, int>& BSGI_ROUTING_IMPORTER::get_forest(DYGR_GRAPH_TYPE type) const {
    // The other graph types are refused, as the importer keeps a root index for these three alone.
    if (type != DYGR_SUBGRAPH_BLC && type != DYGR_SUBGRAPH_CRF && type != DYGR_SUBGRAPH_FCD)
        BSGI_INTERNAL_ERROR("unexpected DYGR_GRAPH_TYPE");
    return BSGI_COMPILER_PROXY::get_instance()->get_re_network(type);
}

// A forest node holds a value, not a GID; the value is turned into a GID here, and the other
// methods go through this one to read a node.
uint32_t BSGI_ROUTING_IMPORTER::gid_of(const KGL::FOREST<int, int>& network, int id) {
    return DYGR_ROUTE_INFO::get_global_id(0, static_cast<unsigned>(network.get_value(id)));
}

// Fills the index of one graph with GID to node id for the roots of its trees. The trace needs
// nothing more, because it reaches the other nodes through the child and sibling links.
void BSGI_ROUTING_IMPORTER::index_roots(DYGR_GRAPH_TYPE type) {
    ROOT_INDEX* index = nullptr;
    switch (type) {
        case DYGR_SUBGRAPH_BLC:
            index = m_blc_roots;
            break;
        case DYGR_SUBGRAPH_CRF:
            index = m_crf_roots;
            break;
        case DYGR_SUBGRAPH_FCD:
            index = m_fcd_roots;
            break;
        default:
            BSGI_INTERNAL_ERROR("unknown DYGR_GRAPH_TYPE");
    }
    const KGL::FOREST<int, int>& forest = get_forest(type);
    // Pre-order over every tree; each slot is visited at most once, so damaged links cannot loop.
    size_t budget = static_cast<size_t>(forest.size());
    for (int id = forest.get_first_root(); id != KGL::NONE && budget > 0;
         id = forest.next_pre_order(id), --budget) {
        const uint32_t dest_gid = gid_of(forest, id);
        // The check covers each node visited, not only the roots, so a node without a legal GID
        // shows up before any tracing starts.
        BSGI_ASSERT(dest_gid != DEV_ILLEGAL_GLOBAL_ID);
        if (forest.get_parent(id) == KGL::NONE)
            index->set(dest_gid, id);
    }
}

void BSGI_ROUTING_IMPORTER::run() {
    import_all_atoms();
}

void BSGI_ROUTING_IMPORTER::import_all_atoms() {
    CDB_ATOM_NETLIST* atoms = BSGI_COMPILER_PROXY::get_instance()->get_atom_netlist();
    // The virtual pins come first, because lookup_end_point prefers their ports and both the
    // conversion and the atom import below look up ports by GID.
    index_virtual_pin_ports(atoms);
    if (bsgi_convert_bp_to_virtual_io())
        convert_bp_to_virtual_io(atoms);
    for (CDB_ATOM_NODE* atom : atoms->nodes(CDB_TRAVERSE::FLATTEN)) {
        if (atom->is_io_pad() || atom->is_pin())
            continue;
        const uint32_t location = atom->get_location_index();
        const DYGR_DIE_INFO* dygr_die_info = current_dygr_die_info(current_die_info());
        // Of the atoms at a VEPI location, only those at a VEPI lab location are imported.
        if (CUT_DEV_VEPI_UTIL::is_vepi_gid(dygr_die_info, location) &&
            !CUT_DEV_VEPI_UTIL::is_vepi_lab_gid(dygr_die_info, location))
            continue;
        import_atom_routing(atom);
    }
}

// Records, for each legal GID of a virtual pin's connected terms, the port that stands for it. A
// GID met again replaces the earlier port, and as an atom's outputs are handled after its inputs,
// an output wins over an input of the same atom.
void BSGI_ROUTING_IMPORTER::index_virtual_pin_ports(const CDB_ATOM_NETLIST* atoms) {
    BSGI_COMPILER_PROXY* proxy = BSGI_COMPILER_PROXY::get_instance();
    for (CDB_ATOM_NODE* atom : atoms->nodes(CDB_TRAVERSE::FLATTEN)) {
        if (!proxy->is_virtual_pin(atom))
            continue;
        for (auto it = atom->begin_iterm(); it != atom->end_iterm(); ++it) {
            // An input without a source or an output without fan-out adds nothing here, so its
            // GIDs are not redirected on its account.
            if ((*it)->get_source(CDB_TRAVERSE::FLATTEN) == nullptr)
                continue;
            for (const uint32_t gid : BSGI_RE_GID_PORT_MAP::get_iterm_re_gids(*it))
                if (gid != DEV_ILLEGAL_GLOBAL_ID)
                    m_virtual_pin_ports[gid] = get_iterm_end_point(*it);
        }
        for (auto it = atom->begin_oterm(); it != atom->end_oterm(); ++it) {
            if (!(*it)->has_fanout(CDB_TRAVERSE::FLATTEN))
                continue;
            for (const uint32_t gid : BSGI_RE_GID_PORT_MAP::get_oterm_re_gids(*it))
                if (gid != DEV_ILLEGAL_GLOBAL_ID)
                    m_virtual_pin_ports[gid] = get_oterm_end_point(*it);
        }
    }
}

// Joins both sides of each boundary port to its end points. The GIDs of whatever drives the data
// input are joined to the input's end point, and the GIDs of whatever the data output feeds are
// joined to the output's end point. The two sides are independent: without a driver the output is
// still handled.
void BSGI_ROUTING_IMPORTER::convert_bp_to_virtual_io(const CDB_ATOM_NETLIST* atoms) {
    const std::unique_ptr<U2B2_TIMING_UTIL> util(U2B2_TIMING_UTIL::create_util(k_brisko_family));
    for (CDB_ATOM_NODE* atom : atoms->nodes(CDB_TRAVERSE::FLATTEN)) {
        if (!atom->is_boundary_port())
            continue;
        CDB_ATOM_ITERM* input = atom->get_input_term_by_type(DB_PORT_BOUNDARY_DATA_IN, 0);
        if (const CDB_ATOM_OTERM* source =
                input != nullptr ? input->get_source(CDB_TRAVERSE::FLATTEN) : nullptr) {
            bsgi_debug_printf(2, "Processing oterm %s on atom %s (%d)",
                              source->get_any_usage_as_symbol().cname(),
                              source->get_atom()->get_string_hpath().c_str(),
                              static_cast<int>(source->get_atom()->get_id()));
            // The end point is fetched once, before the loop, because each fetch also queues a
            // disconnect. Fetching it inside the loop would queue one after nets already made for
            // the same port.
            BSG_PORT* q = get_iterm_end_point(input);
            for (const uint32_t gid : BSGI_RE_GID_PORT_MAP::get_oterm_re_gids(source)) {
                BSGI_ASSERT(gid != DEV_ILLEGAL_GLOBAL_ID);
                create_net(gid, q);
            }
        }
        const CDB_ATOM_OTERM* output = atom->get_output_term_by_type(DB_PORT_BOUNDARY_DATA_OUT, 0);
        if (output == nullptr)
            continue;
        BSG_PORT* p = get_oterm_end_point(output);
        for (const CDB_ATOM_ITERM* fanout : output->cfanout(CDB_TRAVERSE::FLATTEN)) {
            bsgi_debug_printf(2, "Processing iterm %s on atom %s (%d)",
                              fanout->get_any_usage_as_symbol().cname(),
                              fanout->get_atom()->get_string_hpath().c_str(),
                              static_cast<int>(fanout->get_atom()->get_id()));
            // The fan-out's GIDs are found through its port handles and the port map, where the
            // driver's GIDs above come straight from the term.
            const std::vector<DBCM_PORT_HANDLE> handles = util->get_iterm_port_handles(
                BSGI_U2B_PORTMAP_SINGLETON::get_instance().get_port_map_db(), fanout);
            for (const DBCM_PORT_HANDLE handle : handles) {
                const uint32_t gid = BSGI_ICD_INSTANCE_PORT(static_cast<uint64_t>(handle.index)).get_re_gid();
                BSGI_ASSERT(gid != DEV_ILLEGAL_GLOBAL_ID);
                create_net(gid, p);
            }
        }
    }
}

// Connects one atom in two passes. The outputs come first: fan-outs that lack a routing element
// are joined directly, and each legal GID is traced through the forests. The inputs follow,
// limited to those that are connected but have no source atom. Boundary ports are left to
// convert_bp_to_virtual_io.
void BSGI_ROUTING_IMPORTER::import_atom_routing(CDB_ATOM_NODE* atom) {
    if (atom->is_boundary_port())
        return;
    const DEV_DIE_INFO* die_info = current_die_info();
    const DYGR_DIE_INFO* dygr_die_info = current_dygr_die_info(die_info);
    const bool atom_at_router = is_router_location(dygr_die_info, atom->get_location_index());
    for (auto it = atom->begin_oterm(); it != atom->end_oterm(); ++it) {
        const CDB_ATOM_OTERM* oterm = *it;
        if (!oterm->has_fanout(CDB_TRAVERSE::FLATTEN))
            continue;
        for (const uint32_t gid : BSGI_RE_GID_PORT_MAP::get_oterm_re_gids(oterm)) {
            if (gid == DEV_ILLEGAL_GLOBAL_ID) {
                // No routing element: the first fan-out alone is connected directly.
                const CDB_ATOM_ITERM* iterm = oterm->get_first_fanout(CDB_TRAVERSE::FLATTEN);
                const CDB_ATOM_NODE* dest_atom = iterm->get_atom();
                // The next GID is tried after a skip; the output as a whole is not given up.
                if (dest_atom == nullptr || dest_atom->is_io_pad() || dest_atom->is_boundary_port())
                    continue;
                const bool router =
                    atom_at_router || is_router_location(dygr_die_info, dest_atom->get_location_index());
                if (!router) {
                    const BSGI_ICD_BLOCK_INSTANCE src_block(atom);
                    if (is_mapped(src_block) &&
                        src_block.get_name() == BSGI_ICD_BLOCK_INSTANCE(dest_atom).get_name())
                        continue;
                }
                // Only a connection that no mapped block carries, over a port other than entry 0.
                if (is_mapped(BSGI_ICD_BLOCK_INSTANCE(atom)) || is_mapped(BSGI_ICD_BLOCK_INSTANCE(dest_atom)))
                    continue;
                // Entries that are all zero, or an empty list, make no net: {0, 0} is passed over
                // while {0, 7} is connected.
                const std::vector<uint32_t> entries = BSGI_RE_GID_PORT_MAP::get_iterm_re_gids(iterm);
                if (std::find_if(entries.begin(), entries.end(), [](uint32_t e) { return e != 0; }) !=
                    entries.end()) {
                    // The end points are fetched after the tests, because each fetch imports the
                    // atom and queues a disconnect even when no net follows.
                    BSG_PORT* p = get_oterm_end_point(oterm);
                    BSG_PORT* q = get_iterm_end_point(iterm);
                    if (p != nullptr && q != nullptr)
                        create_net(p, q);
                }
                continue;
            }
            // A legal GID can still have fan-outs whose own GID list has a gap. This loop joins
            // those directly; a fan-out with a complete list is passed over here.
            for (const CDB_ATOM_ITERM* iterm : oterm->cfanout(CDB_TRAVERSE::FLATTEN)) {
                if (iterm == nullptr)
                    BSGI_INTERNAL_ERROR("iterm != nullptr");
                const CDB_ATOM_NODE* dest_atom = iterm->get_atom();
                if (dest_atom == nullptr)
                    BSGI_INTERNAL_ERROR("dest_atom != nullptr");
                if (dest_atom->is_io_pad() || dest_atom->is_boundary_port())
                    continue;
                if (atom_at_router || is_router_location(dygr_die_info, dest_atom->get_location_index()))
                    continue;
                const BSGI_ICD_BLOCK_INSTANCE src_block(atom);
                const BSGI_ICD_BLOCK_INSTANCE dest_block(dest_atom);
                const bool src_mapped = is_mapped(src_block);
                // Source and destination in the same mapped block need no net between blocks.
                if (src_mapped && src_block.get_name() == dest_block.get_name())
                    continue;
                if (is_mapped(dest_block))
                    continue;
                const std::vector<uint32_t> dest_gids = BSGI_RE_GID_PORT_MAP::get_iterm_re_gids(iterm);
                // The search is for a gap: without an illegal GID in the list the direct net is
                // not made.
                if (std::find(dest_gids.begin(), dest_gids.end(), DEV_ILLEGAL_GLOBAL_ID) == dest_gids.end())
                    continue;
                // From a mapped source the net starts at the port belonging to the GID. From an
                // unmapped one it starts at the atom's own output port, fetched here so that its
                // disconnect is queued only for this case.
                if (src_mapped) {
                    if (BSG_PORT* q = get_iterm_end_point(iterm))
                        create_net(gid, q);
                } else {
                    BSG_PORT* p = get_oterm_end_point(oterm);
                    BSG_PORT* q = get_iterm_end_point(iterm);
                    if (p != nullptr && q != nullptr)
                        create_net(p, q);
                }
            }
            // The trace runs once for each GID, after the loop over the fan-outs, and starts with
            // no port because none has been reached yet.
            trace_from_gid(gid, nullptr);
        }
    }
    // Undriven connected inputs fed by a chain of single fan-ins.
    std::vector<int> chain;
    std::vector<uint32_t> re_gids;
    for (auto it = atom->begin_iterm(); it != atom->end_iterm(); ++it) {
        const CDB_ATOM_ITERM* iterm = *it;
        // An input with a source atom is covered from that atom's outputs in the pass above.
        if (!iterm->is_connected() || iterm->get_source(CDB_TRAVERSE::FLATTEN) != nullptr)
            continue;
        for (const uint32_t gid : BSGI_RE_GID_PORT_MAP::get_iterm_re_gids(iterm)) {
            if (gid == DEV_ILLEGAL_GLOBAL_ID || !bsgi_cdb_trace_single_fanin_chain(&chain, die_info, gid))
                continue;
            re_gids.assign(chain.begin(), chain.end());
            // The end mark gives the last GID of the chain an empty source, so that it too is
            // examined as a destination in connect_fanin_chain.
            re_gids.push_back(DEV_ILLEGAL_GLOBAL_ID);
            connect_fanin_chain(re_gids);
        }
    }
}

// Walks the chain from the fed end back to its driver, keeping in pending the port that still
// needs one. Take {10, 20, 30, illegal}, with 10 and 30 enabled top-level ports and an enabled
// routing block on the edge from 30 to 20. Port 10 becomes pending, the block's outputs are joined
// to it, the block's single input becomes pending, and port 30 is joined to that.
void BSGI_ROUTING_IMPORTER::connect_fanin_chain(const std::vector<uint32_t>& re_gids) {
    if (re_gids.empty() || re_gids.back() != DEV_ILLEGAL_GLOBAL_ID)
        BSGI_INTERNAL_ERROR("!re_gids.empty() && re_gids.back() == DEV_ILLEGAL_GLOBAL_ID");
    BSG_PORT* pending = nullptr;
    for (size_t k = 0; k + 1 < re_gids.size(); ++k) {
        const BSGI_ROUTING_RE_INFO re(re_gids[k + 1], re_gids[k], true);
        // The destination is looked at before the routing block of the same edge, since the block
        // lies upstream of it. A port made pending here can thus be joined to the block's outputs
        // in the same step.
        if (re.m_is_top_level && re.m_is_enabled) {
            if (pending != nullptr) {
                create_net(re.m_dest_gid, pending);
                pending = nullptr;
            } else {
                pending = lookup_end_point(re.m_dest_gid);
            }
        }
        if (is_enabled_routing(re)) {
            if (pending != nullptr && !re.m_output_ports.empty()) {
                for (const std::string& output : re.m_output_ports)
                    create_net(output, pending);
                pending = nullptr;
            }
            // The walk goes on through a block with exactly one input. With several inputs there
            // is no single way back, so no new port is made pending.
            if (re.m_input_ports.size() == 1)
                pending = lookup_port(re.m_input_ports[0]);
        }
    }
}

// ---- end points ----

BSG_PORT* BSGI_ROUTING_IMPORTER::lookup_port(const std::string& port_text) const {
    return BSGI_ICD_INSTANCE_PORT::lookup_bsg_port(m_netlist, port_text);
}

BSG_PORT* BSGI_ROUTING_IMPORTER::lookup_end_point(uint32_t gid) const {
    // A GID that is no port has no end point. Callers get null and either pass it on as prev or
    // have create_net report it.
    if (!bsgi_dygr_is_dbcm_port_gid(gid))
        return nullptr;
    // A virtual pin's recorded port goes before the port the netlist has for the GID.
    if (const auto it = m_virtual_pin_ports.find(gid); it != m_virtual_pin_ports.end())
        return it->second;
    return BSGI_ICD_INSTANCE_PORT(gid).lookup_bsg_port(m_netlist);
}

// Makes sure the atom is in the netlist, then finds the port of the term and queues a disconnect
// for it. The disconnect stands in the recipe ahead of any net the caller adds afterwards, so the
// call must come before that create_net. Each call queues another one.
BSG_PORT* BSGI_ROUTING_IMPORTER::get_iterm_end_point(const CDB_ATOM_ITERM* iterm) {
    if (iterm == nullptr)
        return nullptr;
    BSGI_CDB_ATOM_IMPORTER(m_netlist).import_atom(iterm->get_atom(), false);
    BSG_PORT* port = BSGI_ATOM_NETLIST_ADAPTER(m_netlist).get_iterm_port(iterm);
    if (port != nullptr)
        m_recipe->add_operation(BSG_DISCONNECT_END_POINT_OP(port));
    return port;
}

// Works as get_iterm_end_point does, for an output term, with the same disconnect queued on each
// successful call.
BSG_PORT* BSGI_ROUTING_IMPORTER::get_oterm_end_point(const CDB_ATOM_OTERM* oterm) {
    if (oterm == nullptr)
        return nullptr;
    BSGI_CDB_ATOM_IMPORTER(m_netlist).import_atom(oterm->get_atom(), false);
    BSG_PORT* port = BSGI_ATOM_NETLIST_ADAPTER(m_netlist).get_oterm_port(oterm);
    if (port != nullptr)
        m_recipe->add_operation(BSG_DISCONNECT_END_POINT_OP(port));
    return port;
}

// Keeps one element for each input term at the GID, null included, so an empty result means that
// no term is there. A null element is reported when it reaches create_net. Fetching the list
// queues the disconnects even if the caller makes no net.
std::vector<BSG_PORT*> BSGI_ROUTING_IMPORTER::get_iterm_end_points_at_gid(uint32_t gid) {
    std::vector<BSG_PORT*> end_points;
    for (const CDB_ATOM_ITERM* iterm : m_re_gid_port_map->get_iterms(gid))
        end_points.push_back(get_iterm_end_point(iterm));
    return end_points;
}

BSG_PORT* BSGI_ROUTING_IMPORTER::get_oterm_end_point_at_gid(uint32_t gid) {
    const CDB_ATOM_OTERM* oterm = m_re_gid_port_map->get_oterm(gid);
    return oterm != nullptr ? get_oterm_end_point(oterm) : nullptr;
}

// ---- create-net operations ----

std::string BSGI_ROUTING_IMPORTER::gid_text(uint32_t gid) {
    return bsgi_dygr_is_dbcm_port_gid(gid) ? BSGI_ICD_INSTANCE_PORT(gid).to_string() : die_text(gid);
}

// The overloads below end here after finding their two ports. Source and destination are roles in
// the call and the messages, not a promise of signal direction: several callers pass the receiving
// port first, as in create_net(input, prev).
void BSGI_ROUTING_IMPORTER::add_create_net(BSG_END_POINT* src, BSG_END_POINT* dest) {
    m_recipe->add_operation(BSG_CREATE_NET_OP({src, dest}));
}

void BSGI_ROUTING_IMPORTER::create_net(const std::string& src_port, const std::string& dest_port) {
    BSG_PORT* src = lookup_port(src_port);
    if (src == nullptr)
        MSG_INTERNAL_ERROR::report_varg("BSGI", bsgi_unit_path, __LINE__, "Failed to connect source port: %s",
                                        src_port.c_str());
    BSG_PORT* dest = lookup_port(dest_port);
    if (dest == nullptr)
        MSG_INTERNAL_ERROR::report_varg("BSGI", bsgi_unit_path, __LINE__,
                                        "Failed to connect destination port: %s", dest_port.c_str());
    add_create_net(src, dest);
}

// A missing destination is reported before the source is looked up, and as it has no text the
// message shows "(none)".
void BSGI_ROUTING_IMPORTER::create_net(const std::string& src_port, BSG_END_POINT* dest) {
    if (dest == nullptr)
        MSG_INTERNAL_ERROR::report_varg("BSGI", bsgi_unit_path, __LINE__,
                                        "Failed to connect destination port: %s", k_no_end_point);
    BSG_PORT* src = lookup_port(src_port);
    if (src == nullptr)
        MSG_INTERNAL_ERROR::report_varg("BSGI", bsgi_unit_path, __LINE__, "Failed to connect source port: %s",
                                        src_port.c_str());
    add_create_net(src, dest);
}

void BSGI_ROUTING_IMPORTER::create_net(uint32_t src_gid, const std::string& dest_port) {
    BSG_PORT* src = lookup_end_point(src_gid);
    if (src == nullptr)
        MSG_INTERNAL_ERROR::report_varg("BSGI", bsgi_unit_path, __LINE__,
                                        "Failed to connect source port: %s, (GID: %d)",
                                        gid_text(src_gid).c_str(), static_cast<int>(src_gid));
    BSG_PORT* dest = lookup_port(dest_port);
    if (dest == nullptr)
        MSG_INTERNAL_ERROR::report_varg("BSGI", bsgi_unit_path, __LINE__, "Failed to destination port: %s",
                                        dest_port.c_str());
    add_create_net(src, dest);
}

// Both ends go through lookup_end_point, so a virtual pin's recorded port is used on either side,
// and a GID that is not a port is reported as a failed connection.
void BSGI_ROUTING_IMPORTER::create_net(uint32_t src_gid, uint32_t dest_gid) {
    BSG_PORT* src = lookup_end_point(src_gid);
    if (src == nullptr)
        MSG_INTERNAL_ERROR::report_varg("BSGI", bsgi_unit_path, __LINE__,
                                        "Failed to connect source port: %s, (GID: %d)",
                                        gid_text(src_gid).c_str(), static_cast<int>(src_gid));
    BSG_PORT* dest = lookup_end_point(dest_gid);
    if (dest == nullptr)
        MSG_INTERNAL_ERROR::report_varg("BSGI", bsgi_unit_path, __LINE__,
                                        "Failed to connect destination port: %s, (GID: %d)",
                                        gid_text(dest_gid).c_str(), static_cast<int>(dest_gid));
    add_create_net(src, dest);
}

void BSGI_ROUTING_IMPORTER::create_net(uint32_t src_gid, BSG_END_POINT* dest) {
    if (dest == nullptr)
        MSG_INTERNAL_ERROR::report_varg("BSGI", bsgi_unit_path, __LINE__,
                                        "Failed to connect destination port: %s", k_no_end_point);
    BSG_PORT* src = lookup_end_point(src_gid);
    if (src == nullptr)
        MSG_INTERNAL_ERROR::report_varg("BSGI", bsgi_unit_path, __LINE__,
                                        "Failed to connect source port: %s (GID: %d)",
                                        gid_text(src_gid).c_str(), static_cast<int>(src_gid));
    add_create_net(src, dest);
}

// For callers that already hold both ports. Neither pointer can be named when it is null, so both
// messages use the "(none)" text.
void BSGI_ROUTING_IMPORTER::create_net(BSG_END_POINT* src, BSG_END_POINT* dest) {
    if (src == nullptr)
        MSG_INTERNAL_ERROR::report_varg("BSGI", bsgi_unit_path, __LINE__, "Failed to connect source port: %s",
                                        k_no_end_point);
    if (dest == nullptr)
        MSG_INTERNAL_ERROR::report_varg("BSGI", bsgi_unit_path, __LINE__,
                                        "Failed to connect destination port: %s", k_no_end_point);
    add_create_net(src, dest);
}

// ---- the trace ----

// One call of trace or trace_from_gid on the explicit stack that stands for the recursion.
struct BSGI_ROUTING_IMPORTER::TRACE_FRAME {
    enum KIND { FROM_GID, TRACE };
    // Where a trace frame resumes: its edge and first child next, after the first child, at the next
    // sibling, after a sibling, finished (a leaf waiting for its hand-over).
    enum STAGE { START, AFTER_FIRST_CHILD, NEXT_SIBLING, AFTER_SIBLING, DONE };
    KIND kind = TRACE;
    // The last port reached on the way to this frame. It is copied into each child's frame, so
    // what one branch changes is not seen by its siblings.
    BSG_PORT* prev = nullptr;
    // FROM_GID
    uint32_t gid = DEV_ILLEGAL_GLOBAL_ID;
    std::vector<std::pair<int, DYGR_GRAPH_TYPE>> roots;
    // Moved on before the root's frame is pushed, so the next visit to this frame takes the
    // following root.
    size_t next_root = 0;
    // TRACE
    DYGR_GRAPH_TYPE type = DYGR_SUBGRAPH_BLC;
    int id = KGL::NONE;
    STAGE stage = START;
    // The child whose frame was pushed last; the next sibling is found from it once that frame is
    // gone.
    int child = KGL::NONE;
};

// The result is keyed by node id and the CRF index is asked first. Root 5 in CRF with root 9 in
// BLC gives two entries, while root 5 in both gives the CRF entry alone.
BSGI_ROUTING_IMPORTER::ROOT_MAP BSGI_ROUTING_IMPORTER::find_roots(uint32_t gid) const {
    ROOT_MAP roots;
    if (const int* id = m_crf_roots->find(gid))
        roots.emplace(*id, DYGR_SUBGRAPH_CRF);
    if (const int* id = m_blc_roots->find(gid))
        roots.emplace(*id, DYGR_SUBGRAPH_BLC);  // kept out when the node id is taken
    if (const int* id = m_fcd_roots->find(gid))
        roots.emplace(*id, DYGR_SUBGRAPH_FCD);
    return roots;
}

// When the GID is already on the path nothing is pushed, and run_trace returns at once on the
// empty stack.
void BSGI_ROUTING_IMPORTER::trace_from_gid(uint32_t gid, BSG_PORT* prev) {
    std::vector<TRACE_FRAME> stack;
    begin_trace_from_gid(stack, gid, prev);
    run_trace(stack);
}

// Starts at a given node without a FROM_GID frame, so the node's own GID is not marked as being
// traced.
void BSGI_ROUTING_IMPORTER::trace(DYGR_GRAPH_TYPE type, int node_id, BSG_PORT* prev) {
    std::vector<TRACE_FRAME> stack(1);
    stack.back().type = type;
    stack.back().id = node_id;
    stack.back().prev = prev;
    run_trace(stack);
}

void BSGI_ROUTING_IMPORTER::begin_trace_from_gid(std::vector<TRACE_FRAME>& stack, uint32_t gid,
                                                 BSG_PORT* prev) {
    // Leaves hand their GID back to this method, so graphs that lead into one another could go
    // round for ever. A GID still on the path is refused; once its frame is popped it may be
    // traced again by another route.
    if (!m_gids_on_path.insert(gid).second) {
        bsgi_debug_printf(2, "Routing trace: gid %u is already being traced", gid);
        return;
    }
    TRACE_FRAME frame;
    frame.kind = TRACE_FRAME::FROM_GID;
    frame.gid = gid;
    frame.prev = prev;
    for (const auto& [id, type] : find_roots(gid))
        frame.roots.emplace_back(id, type);
    // A GID that is no root gets a frame as well. It finds no root to push, is popped in the next
    // turn and has its mark removed there.
    stack.push_back(std::move(frame));
}

void BSGI_ROUTING_IMPORTER::check_node_id(const KGL::FOREST<int, int>& network, int id) {
    if (!(id >= 0 && id < network.size() && network.is_valid(id)))
        BSGI_INTERNAL_ERROR("id >= 0 && id < network.get_num_node_ids() && network.is_valid_node_id(id)");
}

// Runs the frames until the stack is empty, always working on the top one. A node with children a
// and b goes through START, which pushes a, then AFTER_FIRST_CHILD, NEXT_SIBLING, which pushes b,
// AFTER_SIBLING, and NEXT_SIBLING again, which finds no sibling and pops the frame.
void BSGI_ROUTING_IMPORTER::run_trace(std::vector<TRACE_FRAME>& stack) {
    // A trace that stops early leaves no GID marked as being traced.
    struct PATH_GUARD {
        std::vector<TRACE_FRAME>& stack;
        std::set<uint32_t>& on_path;
        // After a normal end the stack is empty and nothing is erased. After an exception the
        // frames left on it name exactly the GIDs still to be unmarked.
        ~PATH_GUARD() {
            for (const TRACE_FRAME& frame : stack)
                if (frame.kind == TRACE_FRAME::FROM_GID)
                    on_path.erase(frame.gid);
        }
    } guard{stack, m_gids_on_path};

    // The arguments are taken by value because push_back may move the vector's storage, which
    // would leave a reference into the calling frame dangling.
    const auto push_trace = [&stack](DYGR_GRAPH_TYPE type, int id, BSG_PORT* prev) {
        TRACE_FRAME frame;
        frame.type = type;
        frame.id = id;
        frame.prev = prev;
        stack.push_back(std::move(frame));
    };
    while (!stack.empty()) {
        // The reference is taken anew in each turn and is good only until the next push. That is
        // why the code below sets stage and child before it pushes.
        TRACE_FRAME& frame = stack.back();
        if (frame.kind == TRACE_FRAME::FROM_GID) {
            if (frame.next_root < frame.roots.size()) {
                const auto [id, type] = frame.roots[frame.next_root++];
                push_trace(type, id, frame.prev);
            } else {
                m_gids_on_path.erase(frame.gid);
                stack.pop_back();
            }
            continue;
        }
        const KGL::FOREST<int, int>& network = get_forest(frame.type);
        switch (frame.stage) {
            case TRACE_FRAME::START: {
                std::cout << "Begin of trace from parent -- node_id: " << frame.id << std::endl;
                check_node_id(network, frame.id);
                const uint32_t gid = gid_of(network, frame.id);
                std::string node_text;
                // A root has no edge leading to it, so only its children are looked at. For the
                // other nodes this call may change frame.prev, and the children are pushed
                // afterwards so that they receive the new value.
                if (network.get_parent(frame.id) != KGL::NONE) {
                    node_text = die_text(gid);
                    trace_edge_of_node(frame, gid, node_text);
                }
                const int child = network.get_first_child(frame.id);
                if (child == KGL::NONE) {
                    std::cout << "node is leaf " << gid << " node_str=" << node_text << std::endl;
                    std::cout << "is leaf\n";
                    frame.stage = TRACE_FRAME::DONE;
                    // A leaf of one graph may be a root in another, so the trace goes on from its
                    // GID with the port reached so far. If the GID is refused, the DONE stage pops
                    // this frame in the next turn.
                    begin_trace_from_gid(stack, gid, frame.prev);  // may push: frame is not used after
                    break;
                }
                std::cout << "trace\n";
                std::cout << "trace from parent child=" << child << std::endl;
                frame.child = child;
                frame.stage = TRACE_FRAME::AFTER_FIRST_CHILD;
                push_trace(frame.type, child, frame.prev);
                break;
            }
            case TRACE_FRAME::AFTER_FIRST_CHILD:
                std::cout << " end trace from parent child = " << frame.child << std::endl;
                std::cout << " next sibling id is " << network.get_next_sibling(frame.child) << std::endl;
                frame.stage = TRACE_FRAME::NEXT_SIBLING;
                break;
            case TRACE_FRAME::NEXT_SIBLING: {
                const int sibling = network.get_next_sibling(frame.child);
                if (sibling == KGL::NONE) {
                    stack.pop_back();
                    break;
                }
                std::cout << "get next sibling " << sibling << "child id=" << frame.child << std::endl;
                frame.stage = TRACE_FRAME::AFTER_SIBLING;
                frame.child = sibling;
                push_trace(frame.type, sibling, frame.prev);
                break;
            }
            case TRACE_FRAME::AFTER_SIBLING:
                std::cout << "end of trace sibling " << frame.child << std::endl;
                std::cout << "assign child=sibling_id=" << frame.child << std::endl;
                frame.stage = TRACE_FRAME::NEXT_SIBLING;
                break;
            case TRACE_FRAME::DONE:
                stack.pop_back();
                break;
        }
    }
}

// Decides what one tree edge means for the recipe. It builds a record for the edge into the parent
// and one for the edge into the node, classifies both, and runs the first case that fits. The
// outcome is a net, a new value of prev for the children, or both; in some cases neither.
void BSGI_ROUTING_IMPORTER::trace_edge_of_node(TRACE_FRAME& frame, uint32_t gid,
                                               const std::string& node_text) {
    const KGL::FOREST<int, int>& network = get_forest(frame.type);
    const int parent = network.get_parent(frame.id);
    check_node_id(network, parent);
    const uint32_t pgid = gid_of(network, parent);
    const int grandparent = network.get_parent(parent);
    // When the parent is a root this stays illegal, and the parent's record then skips the look-up
    // of a routing block.
    uint32_t ggid = DEV_ILLEGAL_GLOBAL_ID;
    if (grandparent != KGL::NONE) {
        check_node_id(network, grandparent);
        ggid = gid_of(network, grandparent);
    }
    const bool parent_is_root = grandparent == KGL::NONE;
    const bool node_is_leaf = network.get_first_child(frame.id) == KGL::NONE;

    std::cout << "- Node_str: " << node_text << ", Node gid: " << gid << std::endl;
    const std::string parent_text = pgid != DEV_ILLEGAL_GLOBAL_ID ? die_text(pgid) : std::string();
    std::cout << "- Parent_str: " << parent_text << ", parent gid: " << pgid << std::endl;
    std::cout << "- Node GID is: " << gid << ", Parent GID: " << pgid << ", Grandparent GID: " << ggid
              << std::endl;
    // Routing blocks are looked for in the CRF graph only. In the other two graphs the records
    // carry just the top-level part.
    const bool check = frame.type == DYGR_SUBGRAPH_CRF;
    const BSGI_ROUTING_RE_INFO p(ggid, pgid, check);
    const BSGI_ROUTING_RE_INFO n(pgid, gid, check);
    std::cout << "- Node_RE dest GID: " << n.m_dest_gid << ", is_top_level: " << n.m_is_top_level
              << ", is_enabled: " << n.m_is_enabled << ", is_routing: " << n.m_is_routing
              << ", is_enabled_routing: " << n.m_is_enabled_routing << ", routing UID: " << n.m_routing_uid
              << std::endl;
    if (n.m_is_top_level)
        std::cout << "- Node_RE is top level with port: " << BSGI_ICD_INSTANCE_PORT(n.m_dest_gid).to_string()
                  << std::endl;
    if (p.m_is_top_level)
        std::cout << "- Parent_RE is top level with port: "
                  << BSGI_ICD_INSTANCE_PORT(p.m_dest_gid).to_string() << std::endl;
    std::cout << "- Parent_RE dest GID: " << p.m_dest_gid << ", is_top_level: " << p.m_is_top_level
              << ", is_enabled: " << p.m_is_enabled << ", is_routing=" << p.m_is_routing
              << ", is_enabled_routing: " << p.m_is_enabled_routing << ", routing UID: " << p.m_routing_uid
              << std::endl;
    // A reference into the frame, so an assignment here or in the connect methods reaches the
    // frames pushed for the children.
    BSG_PORT*& prev = frame.prev;
    if (prev != nullptr)
        std::cout << "- Has prev_logical_src = " << prev->debug_str() << std::endl;
    else
        std::cout << "- No prev_logical_src" << std::endl;

    const bool blc = frame.type == DYGR_SUBGRAPH_BLC;
    // An anchor is a top-level port in a mapped block, where a net can end; a blocked one is a
    // top-level port whose block is not mapped. In the BLC graph a node counts as neither,
    // although its parent still can.
    const bool parent_anchor = p.m_is_top_level && p.m_is_enabled;
    const bool parent_blocked = p.m_is_top_level && !p.m_is_enabled;
    const bool node_anchor = n.m_is_top_level && n.m_is_enabled && !blc;
    const bool node_blocked = n.m_is_top_level && !n.m_is_enabled && !blc;
    const auto take_parent_output = [&] {
        std::cout << "Parent_RE is either enabled top level or enabled routing block" << std::endl;
        if (!p.m_output_ports.empty())
            prev = lookup_port(p.m_output_ports[0]);
    };
    // The order of the cases matters. Two anchors are joined directly, whatever routing block the
    // records show, and prev keeps its value. The later cases rely on the earlier ones having been
    // ruled out.
    if (parent_anchor && node_anchor) {
        std::cout << "both top level and enabled\n";
        create_net(pgid, gid);
    } else if (parent_anchor && (!n.m_is_top_level || node_blocked)) {
        std::cout << "- Src top level and enabled, dest either not top level or not enabled\n";
        connect_from_enabled_top_level(p, n, prev, node_is_leaf);
    } else if (node_anchor) {
        std::cout << "src is not top level or not enabled, dest is top level and enabled\n";
        connect_to_enabled_top_level(p, n, prev, parent_is_root);
    } else if (parent_blocked || (!p.m_is_top_level && node_blocked)) {
        std::cout << "src is top leve but not enabled or dest is top level but not enabled\n";
        connect_disabled_top_level(p, n, prev, parent_is_root, node_is_leaf);
    } else if (p.m_is_routing && n.m_is_routing) {
        std::cout << "Parent_RE is routing and node_RE is routing\n";
        connect_routing_to_routing(p, n, prev);
    } else if (parent_anchor || is_enabled_routing(p)) {
        // The node is no routing block here, so the parent's first output is just carried down
        // until a later edge has something to connect it to.
        take_parent_output();
    } else if (!p.m_is_top_level && !p.m_is_routing && is_enabled_routing(n)) {
        std::cout << "Parent_RE is not top level and not routing, Node_RE is routing and enabled\n";
        // With no port reached yet there is nothing to drive the block, and prev stays null for
        // the children too.
        if (prev == nullptr)
            return;
        std::cout << "create net between prev logical and child\n";
        std::cout << "child input port size" << n.m_input_ports.size() << std::endl;
        if (!n.m_input_ports.empty()) {
            const std::string& first_input = n.m_input_ports[0];
            if (is_base_family_28()) {
                const std::string path =
                    BSGI_ROUTING_PROCESSOR::get_instance()->get_port_path_uid(n.m_src_gid);
                // No hops are looked up when the path already names the block's first input; the
                // empty list then leads to the direct net below.
                const std::vector<std::string> hops = !path.empty() && path == first_input
                                                          ? std::vector<std::string>()
                                                          : get_edge_hops(n.m_src_gid, n.m_dest_gid);
                if (hops.empty() || hops[0] == first_input) {
                    create_net(first_input, prev);
                } else {
                    std::cout << "CREATE NET BETWEEN: " << prev->debug_str() << " and " << hops[0]
                              << std::endl;
                    create_net(hops[0], prev);
                    // The first hop is joined to prev and the rest are taken in pairs. Hops a, b,
                    // c, d, e give the nets (a, prev), (b, c) and (d, e). With an even number the
                    // last hop has no partner and is left out: a, b, c, d gives (a, prev) and (b,
                    // c).
                    for (size_t i = 1; i + 1 < hops.size(); i += 2) {
                        std::cout << "CREATE NET BETWEEN: " << hops[i + 1] << " and " << hops[i] << std::endl;
                        create_net(hops[i], hops[i + 1]);
                    }
                }
            } else {
                create_net(first_input, prev);
            }
        }
        std::cout << "node output port size = " << n.m_output_ports.size() << std::endl;
        // From here on the block's output is the port the children start from, in place of the one
        // that fed its input.
        if (!n.m_output_ports.empty()) {
            std::cout << "assign src to child output\n";
            prev = lookup_port(n.m_output_ports[0]);
        }
    }
}

// Hops without a port in the netlist are removed while the order of the others is kept. Callers
// that pair hops by position therefore count only the hops that can be connected, and must expect
// an empty list.
std::vector<std::string> BSGI_ROUTING_IMPORTER::get_edge_hops(uint32_t src_gid, uint32_t dest_gid) const {
    std::vector<std::string> hops = BSGI_ROUTING_PROCESSOR::get_instance()->trace_edge(src_gid, dest_gid);
    std::erase_if(hops, [this](const std::string& hop) { return lookup_port(hop) == nullptr; });
    return hops;
}

// Handles an edge whose parent is an enabled top-level port. An enabled routing block is joined to
// that port and its output is passed on. A disabled one is stepped over, with the parent's port
// passed on in its place. In the remaining cases the port goes either to the atoms at a disabled
// leaf or on to the children.
void BSGI_ROUTING_IMPORTER::connect_from_enabled_top_level(const BSGI_ROUTING_RE_INFO& parent,
                                                           const BSGI_ROUTING_RE_INFO& node, BSG_PORT*& prev,
                                                           bool node_is_leaf) {
    if (node.m_is_routing && node.m_is_enabled_routing) {
        create_net(parent.m_dest_gid, first_of(node.m_input_ports));
        if (!node.m_output_ports.empty())
            prev = lookup_port(node.m_output_ports[0]);
        return;
    }
    if (node.m_is_routing) {
        prev = lookup_end_point(parent.m_dest_gid);
        return;
    }
    // A leaf in an unmapped block is reached through the input terms at its GID, each getting its
    // own net. When no term is found, the code below passes the parent's port on, so the trace can
    // continue from the leaf's GID.
    if (node.m_is_top_level && !node.m_is_enabled && node_is_leaf) {
        const std::vector<BSG_PORT*> end_points = get_iterm_end_points_at_gid(node.m_dest_gid);
        if (!end_points.empty()) {
            for (BSG_PORT* end_point : end_points)
                create_net(parent.m_dest_gid, end_point);
            return;
        }
    }
    prev = lookup_end_point(parent.m_dest_gid);
}

// Handles an edge that ends at an enabled top-level port, looking for its driver in a fixed order:
// the parent's enabled routing block, then prev, then an atom output at a disabled root. When the
// node's edge has an enabled routing block of its own, the driver goes to that block's input and
// the block's output goes to the port.
void BSGI_ROUTING_IMPORTER::connect_to_enabled_top_level(const BSGI_ROUTING_RE_INFO& parent,
                                                         const BSGI_ROUTING_RE_INFO& node, BSG_PORT*& prev,
                                                         bool parent_is_root) {
    const bool node_enabled_routing = is_enabled_routing(node);
    if (is_enabled_routing(parent)) {
        if (node_enabled_routing) {
            if (!node.m_input_ports.empty())
                create_net(first_of(parent.m_output_ports), node.m_input_ports[0]);
            create_net(node.m_dest_gid, first_of(node.m_output_ports));
        } else if (is_base_family_28() && parent.m_output_ports.size() > 1) {
            for (const std::string& output : parent.m_output_ports) {
                // With several outputs, the one that is the first hop of this edge is taken. If no
                // output matches, no net is made; if the edge has no connectable hop, first_of
                // raises the range error.
                const std::vector<std::string> hops = get_edge_hops(parent.m_dest_gid, node.m_dest_gid);
                if (first_of(hops) == output)
                    create_net(node.m_dest_gid, output);
            }
        } else {
            create_net(node.m_dest_gid, first_of(parent.m_output_ports));
        }
        return;
    }
    if (parent.m_is_routing) {
        // A disabled routing block hands on only what came before it.
        if (prev == nullptr)
            return;
        // An enabled block without input ports still has its output joined to the node here,
        // whereas in the case below, with a parent that is no routing block, such a node is joined
        // straight to prev.
        if (node_enabled_routing) {
            if (!node.m_input_ports.empty())
                create_net(node.m_input_ports[0], prev);
            create_net(node.m_dest_gid, first_of(node.m_output_ports));
        } else {
            create_net(node.m_dest_gid, prev);
        }
        return;
    }
    if (prev != nullptr) {
        if (node_enabled_routing && !node.m_input_ports.empty()) {
            create_net(node.m_input_ports[0], prev);
            create_net(node.m_dest_gid, first_of(node.m_output_ports));
        } else {
            create_net(node.m_dest_gid, prev);
        }
        return;
    }
    // Without a port from above, a driver is sought only at a root in an unmapped block, where an
    // atom's output may sit at the parent's GID.
    if (!(parent.m_is_top_level && !parent.m_is_enabled && parent_is_root))
        return;
    BSG_PORT* q = get_oterm_end_point_at_gid(parent.m_dest_gid);
    if (q == nullptr)
        return;
    prev = q;
    if (node_enabled_routing && !node.m_input_ports.empty()) {
        create_net(node.m_input_ports[0], q);
        create_net(node.m_dest_gid, first_of(node.m_output_ports));
    } else {
        create_net(node.m_dest_gid, q);
    }
    create_net(node.m_dest_gid, q);
}

// Handles edges where a top-level end lies in an unmapped block, so that atoms' terms stand in for
// the block's port. The cases are split by whether parent and node are top-level and whether the
// parent's edge has a routing block. Each ends with a return, so a later one can count on the
// earlier conditions being false.
void BSGI_ROUTING_IMPORTER::connect_disabled_top_level(const BSGI_ROUTING_RE_INFO& parent,
                                                       const BSGI_ROUTING_RE_INFO& node, BSG_PORT*& prev,
                                                       bool parent_is_root, bool node_is_leaf) {
    if (parent.m_is_top_level && node.m_is_top_level) {
        if (parent_is_root && !node_is_leaf) {
            // The atom output at the root becomes the port for the children. It replaces the old
            // value even when it is null.
            prev = get_oterm_end_point_at_gid(parent.m_dest_gid);
        } else if (!parent_is_root) {
            // Between two disabled ports inside a tree, nets are made only at a leaf; for an inner
            // node prev passes through unchanged.
            if (prev != nullptr && node_is_leaf)
                for (BSG_PORT* end_point : get_iterm_end_points_at_gid(node.m_dest_gid))
                    create_net(prev, end_point);
        } else {
            BSG_PORT* q = get_oterm_end_point_at_gid(parent.m_dest_gid);
            const std::vector<BSG_PORT*> end_points = get_iterm_end_points_at_gid(node.m_dest_gid);
            if (q == nullptr) {
                for (BSG_PORT* end_point : end_points)
                    create_net(prev, end_point);
            } else if (end_points.empty()) {
                prev = q;
            }
        }
        return;
    }
    if (!parent.m_is_top_level && parent.m_is_routing) {
        // Fetching the end points queues their disconnects, so they are fetched once and the list
        // is used for the tests as well as for the nets.
        const std::vector<BSG_PORT*> end_points = get_iterm_end_points_at_gid(node.m_dest_gid);
        const bool node_enabled_routing = is_enabled_routing(node);
        if (node_enabled_routing) {
            // The block on the node's edge is fed by the parent's block if that one is enabled,
            // and otherwise by the port reached earlier. With neither, its input gets no net here.
            if (parent.m_is_enabled_routing)
                create_net(first_of(parent.m_output_ports), first_of(node.m_input_ports));
            else if (prev != nullptr)
                create_net(first_of(node.m_input_ports), prev);
        }
        if (!end_points.empty()) {
            const std::string text = select_port_text(parent, node);
            if (node_enabled_routing || parent.m_is_enabled_routing) {
                for (BSG_PORT* end_point : end_points)
                    create_net(text, end_point);
            } else if (prev != nullptr) {
                for (BSG_PORT* end_point : end_points)
                    create_net(prev, end_point);
            }
        } else if (parent.m_is_enabled_routing) {
            // No atom takes the signal at this GID, so the output of the nearest enabled block is
            // passed down for a later edge.
            prev = lookup_port(select_port_text(parent, node));
        }
        return;
    }
    if (parent.m_is_top_level) {
        BSG_PORT* q = nullptr;
        if (node.m_is_routing) {
            std::cout << "- Node is top level but not enabled, child is routing block\n";
            // The parent's block is unmapped, so the driver is the atom output at the parent's
            // GID. It feeds an enabled block directly or is passed on past a disabled one; without
            // such an output, prev feeds the enabled block.
            q = get_oterm_end_point_at_gid(parent.m_dest_gid);
            if (q != nullptr) {
                if (node.m_is_enabled_routing) {
                    const std::string& input = first_of(node.m_input_ports);
                    std::cout << "- Create net between " << q->debug_str() << " -> " << input << std::endl;
                    create_net(input, q);
                } else {
                    prev = q;
                }
            } else if (node.m_is_enabled_routing && prev != nullptr) {
                create_net(first_of(node.m_input_ports), prev);
            }
        } else if ((q = get_oterm_end_point_at_gid(parent.m_dest_gid)) != nullptr) {
            prev = q;
        }
        return;
    }
    if (!parent.m_is_routing) {
        // The parent is now neither a top-level port nor a routing block, so the atoms at the node
        // can be driven by prev alone.
        const std::vector<BSG_PORT*> end_points = get_iterm_end_points_at_gid(node.m_dest_gid);
        if (prev != nullptr)
            for (BSG_PORT* end_point : end_points)
                create_net(prev, end_point);
    }
}

// Handles two routing blocks in a row. With one output on the parent and one input on the node the
// pairing is clear: two enabled blocks are joined, and a disabled one is stepped over by leaving
// or setting prev. With both disabled, prev passes through untouched.
void BSGI_ROUTING_IMPORTER::connect_routing_to_routing(const BSGI_ROUTING_RE_INFO& parent,
                                                       const BSGI_ROUTING_RE_INFO& node, BSG_PORT*& prev) {
    if (node.m_input_ports.size() == 1 && parent.m_output_ports.size() == 1) {
        if (parent.m_is_enabled_routing && node.m_is_enabled_routing) {
            create_net(parent.m_output_ports[0], node.m_input_ports[0]);
            if (!node.m_output_ports.empty())
                prev = lookup_port(node.m_output_ports[0]);
        } else if (parent.m_is_enabled_routing) {
            prev = lookup_port(parent.m_output_ports[0]);
        } else if (node.m_is_enabled_routing) {
            if (prev != nullptr)
                create_net(node.m_input_ports[0], prev);
            else
                std::cout << "prev logical src is null\n";
        }
        return;
    }
    // Equal uids mean that both edges run through the same block, so no net is needed and the
    // trace moves on to the block's output. Other port counts change nothing.
    if (node.m_output_ports.size() == 1 && parent.m_input_ports.size() == 1 &&
        parent.m_routing_uid == node.m_routing_uid && node.m_is_enabled_routing)
        prev = lookup_port(node.m_output_ports[0]);
}

std::string BSGI_ROUTING_IMPORTER::select_port_text(const BSGI_ROUTING_RE_INFO& parent,
                                                    const BSGI_ROUTING_RE_INFO& node) {
    // The node's block lies nearer to the end point, so its output is preferred when it is
    // enabled. The parent's output is returned without a test of whether that block is enabled,
    // which is left to the caller.
    return is_enabled_routing(node) ? first_of(node.m_output_ports) : first_of(parent.m_output_ports);
}

// A port left without a net but still marked connected would claim a connection that does not exist.
void bsgi_routing_cleanup_netlist(BSG_NETLIST* netlist) {
    // The nets must already exist when this runs: a port whose net is still only queued in a
    // recipe would be marked as unconnected too. Ports with another connection type keep it.
    for (BSG_NODE* node : netlist->get_nodes())
        for (BSG_PORT* port : node->get_ports())
            if (port->get_net() == nullptr && port->get_connection_type() == BSG_PORT::CONNECTED)
                port->set_connection_type(BSG_PORT::UNCONNECTED);
}
