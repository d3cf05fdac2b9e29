/*
 * Turns the mapping of atom terms onto device block ports into recipe operations and lookup
 * tables. The port-map database yields port handles for a logical port, routing_values fetches
 * them, and both the GID map and the recipe generator start from that list. The recipe generator
 * traces each handle through the routing-element networks to decide which block ports count, then
 * emits a port map, a pin map or a disconnection for the term. Outputs with several counted ports
 * go to the multi-output generator, which walks the networks to find the fan-outs behind each
 * block port. A BSGI_LOGICAL_PHYSICAL_MAP must be alive while single-port terms are mapped,
 * because those mappings are recorded in it.
 */
#include "netlist/bsgi_u2b2_portmap.h"

#include <algorithm>
#include <functional>
#include <iostream>

#include "bsgi_assert.h"
#include "bsgi_compiler_proxy_sys.h"
#include "cmp_bsg.h"
#include "devstore_dbcm.h"
#include "devstore_dev.h"
#include "fabric/bsgi_dbcm_importer.h"
#include "netlist/bsgi_cdb_block_mapper.h"
#include "netlist/bsgi_pad_port_map.h"
#include "netlist/bsgi_re_network_proxy.h"
#include "store_cdb_atom.h"
#include "store_u2b2_cdb.h"

namespace {

constexpr int k_hack_line = 593;
constexpr unsigned k_hack_case = 190403;

void print_hack_warning_once() {
    static bool s_printed = false;
    if (s_printed)
        return;
    s_printed = true;
    bsgi_debug_printf(2, "****** HACK WARNING ******");
    bsgi_debug_printf(2, "\t%s(%d) contains a hack by %s and is tracked by case %u", bsgi_unit_path,
                      k_hack_line, "maintainer", k_hack_case);
    bsgi_debug_printf(2, "\tDescription: %s.", "Load a proper bundle and make people use it");
    bsgi_debug_printf(2, "**** END HACK WARNING ****");
}

}  // namespace

// The database is chosen at the first call and kept for the life of the process, so a bundle that
// becomes available later is not picked up.
BSGI_U2B_PORTMAP_SINGLETON& BSGI_U2B_PORTMAP_SINGLETON::get_instance() {
    static BSGI_U2B_PORTMAP_SINGLETON s_singleton;
    return s_singleton;
}

BSGI_U2B_PORTMAP_SINGLETON::BSGI_U2B_PORTMAP_SINGLETON() {
    print_hack_warning_once();
    // Two cases lead to the project database below: there is no bundle, or the bundle has no base
    // port map. The manager is remembered only when the bundle supplied the database, and a null
    // manager is what tells get_port_map_db that there is nothing to check.
    if (DBCM_BUNDLE* bundle = DBCM_BUNDLE_SINGLETON::get_bundle(); bundle != nullptr)
        m_port_map_db = bundle->get_base_port_map_db();
    if (m_port_map_db != nullptr)
        m_bundle_manager = DBCM_DB_MANAGER::get_instance();
    else
        m_port_map_db = U2B2_PORT_MAP_DB::read_from_pdb();
    BSGI_ASSERT(m_port_map_db != NULL);
}

U2B2_PORT_MAP_DB* BSGI_U2B_PORTMAP_SINGLETON::get_port_map_db() const {
    // The check is repeated on each call because the pointer was cached at construction, while the
    // bundle's manager can be released afterwards.
    if (m_bundle_manager != nullptr)
        bsgi_check_dbcm_manager(m_bundle_manager);
    return m_port_map_db;
}

BSGI_LOGICAL_PHYSICAL_MAP* BSGI_LOGICAL_PHYSICAL_MAP::s_instance = nullptr;

// Construction registers the object and destruction unregisters it, so one map may follow another
// but two may not overlap in time.
BSGI_LOGICAL_PHYSICAL_MAP::BSGI_LOGICAL_PHYSICAL_MAP() {
    if (s_instance != nullptr)
        BSGI_INTERNAL_ERROR("s_instance==NULL");
    s_instance = this;
}

BSGI_LOGICAL_PHYSICAL_MAP::~BSGI_LOGICAL_PHYSICAL_MAP() {
    BSGI_ASSERT(s_instance != NULL);
    s_instance = nullptr;
}

BSGI_LOGICAL_PHYSICAL_MAP* BSGI_LOGICAL_PHYSICAL_MAP::get_instance() {
    BSGI_ASSERT(s_instance != NULL);
    return s_instance;
}

// The two directions are filled independently, and emplace keeps an existing entry. After add(A,
// P) and add(A, Q), A still leads to P, while both P and Q lead back to A. generate_iterm relies
// on this when it adds further block ports for an input after its main one.
void BSGI_LOGICAL_PHYSICAL_MAP::add(const BSG_PORT* atom_port, BSG_PORT* block_port) {
    m_logical_physical.emplace(atom_port->debug_str(), block_port);
    m_physical_logical.emplace(block_port->debug_str(), atom_port);
}

BSG_PORT* BSGI_LOGICAL_PHYSICAL_MAP::lookup_bsg_port(const std::string& atom_port_text) const {
    auto it = m_logical_physical.find(atom_port_text);
    return it != m_logical_physical.end() ? it->second : nullptr;
}

const BSG_PORT* BSGI_LOGICAL_PHYSICAL_MAP::lookup_physical_entry(const std::string& block_port_text) const {
    auto it = m_physical_logical.find(block_port_text);
    return it != m_physical_logical.end() ? it->second : nullptr;
}

// ---- routing-element GID port map ----

namespace {

// The DBCM port handles of the logical port's routing values, in the database's order.
std::vector<DBCM_PORT_HANDLE> routing_values(const U2B2_LOGICAL_PORT& port) {
    const U2B2_PORT_MAP_CONTAINER container(BSGI_U2B_PORTMAP_SINGLETON::get_instance().get_port_map_db(),
                                            BSGI_DBCM_PROXY::get_instance().get_device());
    return container.get(port, U2B2_PORT_MAP_TYPE_ROUTING);
}

BSGI_ICD_INSTANCE_PORT port_of_handle(DBCM_PORT_HANDLE handle) {
    // Handle indexes are passed as 64 bits here, while GIDs are passed as 32 bits in
    // find_top_level_ports and add_top_level_port. Keep the widths distinct, since the argument
    // type is what tells the two kinds of number apart.
    return BSGI_ICD_INSTANCE_PORT(static_cast<uint64_t>(handle.index));
}

// An input counts as connected only if it also has a source. The GID map and both recipe flows
// share this test, so they skip the same inputs.
bool is_connected(const CDB_ATOM_ITERM* iterm) {
    return iterm->is_connected() && iterm->get_source() != nullptr;
}

}  // namespace

BSGI_RE_GID_PORT_MAP* BSGI_RE_GID_PORT_MAP::s_instance = nullptr;

BSGI_RE_GID_PORT_MAP::BSGI_RE_GID_PORT_MAP() {
    if (s_instance != nullptr)
        BSGI_INTERNAL_ERROR("s_instance == NULL");
    s_instance = this;
    // The maps are a snapshot taken here; later netlist changes do not reach them. Unconnected
    // inputs and outputs without fan-out are left out.
    for (const CDB_ATOM_NODE* atom :
         BSGI_COMPILER_PROXY::get_instance()->get_atom_netlist()->cnodes(CDB_TRAVERSE::FLATTEN)) {
        if (atom->is_io_pad())
            continue;
        for (auto it = atom->begin_iterm(); it != atom->end_iterm(); ++it) {
            if (!is_connected(*it))
                continue;
            // Terms without routing values come back as a single illegal GID, which must be
            // filtered or unrelated terms would gather under that key. GIDs are not made unique,
            // so an input whose values give the same GID twice is listed twice under it.
            for (const uint32_t gid : get_iterm_re_gids(*it))
                if (gid != DEV_ILLEGAL_GLOBAL_ID)
                    m_iterm_map[gid].push_back(*it);
        }
        for (auto it = atom->begin_oterm(); it != atom->end_oterm(); ++it) {
            if (!(*it)->has_fanout(CDB_TRAVERSE::FLATTEN))
                continue;
            // Assignment replaces an earlier output on the same GID, whereas inputs accumulate:
            // two inputs and two outputs on one GID leave a list of two inputs and the later
            // output.
            for (const uint32_t gid : get_oterm_re_gids(*it))
                if (gid != DEV_ILLEGAL_GLOBAL_ID)
                    m_oterm_map[gid] = *it;
        }
    }
}

BSGI_RE_GID_PORT_MAP::~BSGI_RE_GID_PORT_MAP() {
    BSGI_ASSERT(s_instance != NULL);
    s_instance = nullptr;
}

BSGI_RE_GID_PORT_MAP* BSGI_RE_GID_PORT_MAP::get_instance() {
    BSGI_ASSERT(s_instance != NULL);
    return s_instance;
}

std::vector<uint32_t> BSGI_RE_GID_PORT_MAP::get_re_gids(const U2B2_LOGICAL_PORT& port) {
    const std::vector<DBCM_PORT_HANDLE> values = routing_values(port);
    // The placeholder keeps the result from being empty, so a caller may read the first element
    // but has to compare it with DEV_ILLEGAL_GLOBAL_ID.
    if (values.empty())
        return {DEV_ILLEGAL_GLOBAL_ID};
    std::vector<uint32_t> gids;
    gids.reserve(values.size());
    for (const DBCM_PORT_HANDLE handle : values)
        gids.push_back(port_of_handle(handle).get_re_gid());
    return gids;
}

std::vector<uint32_t> BSGI_RE_GID_PORT_MAP::get_iterm_re_gids(const CDB_ATOM_ITERM* iterm) {
    return get_re_gids(U2B2_LOGICAL_PORT_FACTORY::create(iterm));
}

std::vector<uint32_t> BSGI_RE_GID_PORT_MAP::get_oterm_re_gids(const CDB_ATOM_OTERM* oterm) {
    return get_re_gids(U2B2_LOGICAL_PORT_FACTORY::create(oterm));
}

std::list<const CDB_ATOM_ITERM*> BSGI_RE_GID_PORT_MAP::get_iterms(uint32_t gid) const {
    const auto it = m_iterm_map.find(gid);
    return it != m_iterm_map.end() ? it->second : std::list<const CDB_ATOM_ITERM*>();
}

const CDB_ATOM_OTERM* BSGI_RE_GID_PORT_MAP::get_oterm(uint32_t gid) const {
    const auto it = m_oterm_map.find(gid);
    return it != m_oterm_map.end() ? it->second : nullptr;
}

// ---- port-map recipes ----

namespace {

// A block port the instance port names in the netlist; the block node exists while its recipe is made.
BSG_PORT* block_port_of(const BSGI_ICD_INSTANCE_PORT& port, const BSG_NETLIST* netlist) {
    BSG_PORT* block_port = port.lookup_bsg_port(netlist);
    if (block_port == nullptr)
        BSGI_INTERNAL_ERROR("block_port");
    return block_port;
}

}  // namespace

BSGI_U2B2_PORTMAP_RECIPE_GEN::BSGI_U2B2_PORTMAP_RECIPE_GEN(BSG_NODE* block_node, BSG_RECIPE* recipe,
                                                           U2B2_TIMING_UTIL* timing_util)
    : m_block_node(block_node), m_recipe(recipe), m_timing_util(timing_util) {}

// The generator holds the timing utility by raw pointer and deletes it here, so the caller must
// not delete it or share it with another generator.
BSGI_U2B2_PORTMAP_RECIPE_GEN::~BSGI_U2B2_PORTMAP_RECIPE_GEN() {
    delete m_timing_util;
}

BSG_NETLIST* BSGI_U2B2_PORTMAP_RECIPE_GEN::netlist() const {
    return m_block_node->get_netlist();
}

// Each routing value adds at least one to the count, even when it adds no port to the set. A count
// of 0 therefore means there are no routing values, while a positive count with an empty set means
// the term is reached through other blocks; callers treat these two cases differently. The set is
// cleared on each call, so its content must be used before the next one.
int BSGI_U2B2_PORTMAP_RECIPE_GEN::find_top_level_ports(const U2B2_LOGICAL_PORT& port) {
    m_top_level_ports.clear();
    int count = 0;
    for (const DBCM_PORT_HANDLE handle : routing_values(port)) {
        const BSGI_ICD_INSTANCE_PORT top_port = port_of_handle(handle);
        const BSGI_FCD_RE_NETWORK_TRACER tracer(top_port);
        const bool all_used = BSGI_CDB_BLOCK_MAPPER::get_instance()->contains_all_blocks(tracer.m_blocks);
        // With all traced blocks used and CRF nodes reached, the CRF nodes stand in for the port
        // itself. One value that reaches three CRF GIDs adds 3 to the count, which is enough to
        // send an output to the multi-port generator and to make an input an internal error.
        if (!tracer.m_crf_node_gids.empty() && all_used) {
            for (const uint32_t gid : tracer.m_crf_node_gids) {
                m_top_level_ports.insert(BSGI_ICD_INSTANCE_PORT(static_cast<uint32_t>(gid)));
                ++count;
            }
        } else {
            // The value is counted before the port is considered for the set. With two traced
            // blocks, both used, the count rises by 1 and the set stays as it was; with one block,
            // or with an unused block among them, the port is inserted.
            ++count;
            // A port whose FCD connections lead only to other used blocks is reached through them.
            if (tracer.m_blocks.size() < 2 || !all_used)
                m_top_level_ports.insert(top_port);
        }
    }
    return count;
}

// The flag is written only when a pin map is made and is left alone on disconnection, so the
// caller has to initialise it to false.
template <class TERM>
void BSGI_U2B2_PORTMAP_RECIPE_GEN::map_pad_or_disconnect(const TERM* term, BSG_PORT* port, bool* pin_mapped) {
    const BSGI_PAD_PORT_MAP pad(term);
    if (pad.has_pad_atom() && !pad.is_uib_pad()) {
        pad.generate(m_recipe, port, m_block_node);
        if (pin_mapped != nullptr)
            *pin_mapped = true;
    } else {
        m_recipe->add_operation(BSG_DISCONNECT_END_POINT_OP(port));
    }
}

// The terms are handled before the node's deletion is added, because their operations refer to
// ports of that node.
void BSGI_U2B2_PORTMAP_RECIPE_GEN::generate_atom(const CDB_ATOM_NODE* atom) {
    if (atom->is_io_pad())
        return;
    for (auto it = atom->begin_iterm(); it != atom->end_iterm(); ++it)
        if (is_connected(*it))
            generate_iterm(*it);
    for (auto it = atom->begin_oterm(); it != atom->end_oterm(); ++it)
        if ((*it)->has_fanout(CDB_TRAVERSE::FLATTEN))
            generate_oterm(*it);
    m_recipe->add_operation(BSG_DELETE_NODE_OP(BSGI_ATOM_NETLIST_ADAPTER(netlist()).get_atom_node(atom)));
}

void BSGI_U2B2_PORTMAP_RECIPE_GEN::generate_iterm(const CDB_ATOM_ITERM* iterm) {
    BSG_PORT* atom_port = BSGI_ATOM_NETLIST_ADAPTER(netlist()).get_iterm_port(iterm);
    U2B2_PORT_MAP_DB* db = BSGI_U2B_PORTMAP_SINGLETON::get_instance().get_port_map_db();
    // These are the block ports the timing utility reports for the input, which can be more than
    // the one port the routing values lead to. They matter only at the end, where two or more of
    // them are joined by a net.
    const std::vector<DBCM_PORT_HANDLE> reach = m_timing_util->get_iterm_port_handles(db, iterm);
    const U2B2_LOGICAL_PORT logical_port = U2B2_LOGICAL_PORT_FACTORY::create(iterm);
    const int count = find_top_level_ports(logical_port);
    if (count == 0) {
        map_pad_or_disconnect(iterm, atom_port, nullptr);
        return;
    }
    if (count >= 2)
        BSGI_INTERNAL_ERROR("BSG does not support iterms with multiple top level port mappings");
    // The count is 1 here but no port was kept: the input is reached through other used blocks, so
    // its atom port needs no block port of its own.
    if (m_top_level_ports.empty()) {
        m_recipe->add_operation(BSG_DISCONNECT_END_POINT_OP(atom_port));
        return;
    }
    BSG_PORT* block_port = block_port_of(*m_top_level_ports.begin(), netlist());
    m_recipe->add_operation(BSG_SIMPLE_PORT_MAP_OP(atom_port, block_port));
    BSGI_LOGICAL_PHYSICAL_MAP* map = BSGI_LOGICAL_PHYSICAL_MAP::get_instance();
    // This entry has to be added before those of the loop below, because the first entry for an
    // atom port stays and lookups should lead to the main block port.
    map->add(atom_port, block_port);
    if (reach.size() < 2)
        return;
    // The count of 1 implies exactly one routing value, since each value adds at least one, so
    // front() is the handle that led to block_port.
    const std::vector<DBCM_PORT_HANDLE> values = routing_values(logical_port);
    std::vector<const BSG_END_POINT*> end_points;
    end_points.reserve(reach.size());
    for (const DBCM_PORT_HANDLE handle : reach) {
        // The handle of the routing value is replaced by the port already mapped, which can differ
        // from the handle's own port when a CRF node stood in for it. For handles h1, h2, h3 with
        // h2 as the routing value, the net joins the port of h1, block_port and the port of h3.
        if (!values.empty() && handle == values.front()) {
            end_points.push_back(block_port);
            continue;
        }
        BSG_PORT* other = block_port_of(port_of_handle(handle), netlist());
        map->add(atom_port, other);
        end_points.push_back(other);
    }
    m_recipe->add_operation(BSG_CREATE_NET_OP(std::move(end_points)));
}

void BSGI_U2B2_PORTMAP_RECIPE_GEN::generate_oterm(const CDB_ATOM_OTERM* oterm) {
    BSG_PORT* atom_port = BSGI_ATOM_NETLIST_ADAPTER(netlist()).get_oterm_port(oterm);
    const int count = find_top_level_ports(U2B2_LOGICAL_PORT_FACTORY::create(oterm));
    if (count == 0) {
        map_pad_or_disconnect(oterm, atom_port, nullptr);
    } else if (count == 1) {
        if (m_top_level_ports.empty()) {
            m_recipe->add_operation(BSG_DISCONNECT_END_POINT_OP(atom_port));
            return;
        }
        BSG_PORT* block_port = block_port_of(*m_top_level_ports.begin(), netlist());
        m_recipe->add_operation(BSG_SIMPLE_PORT_MAP_OP(atom_port, block_port));
        BSGI_LOGICAL_PHYSICAL_MAP::get_instance()->add(atom_port, block_port);
    } else {
        // The count picks this branch, but the set is what gets iterated, so equal ports are
        // handed over once. Mappings made here are not entered in BSGI_LOGICAL_PHYSICAL_MAP.
        BSGI_MULTI_OTERM_PORTMAP_RECIPEGEN multi(oterm, m_block_node);
        for (const BSGI_ICD_INSTANCE_PORT& port : m_top_level_ports)
            multi.add_top_level_port(port);
        multi.generate(m_recipe);
    }
}

void BSGI_U2B2_PORTMAP_RECIPE_GEN::generate_atom_routing(const CDB_ATOM_NODE* atom) {
    const std::string name = BSGI_COMPILER_PROXY::get_instance()->get_atom_name_proxy()->get_atom_name(atom);
    if (atom->is_io_pad())
        return;
    const BSGI_ATOM_NETLIST_ADAPTER adapter(netlist());
    // This test has to come before get_atom_node, which raises an internal error for an atom
    // without a node.
    if (!adapter.has_atom_node(atom)) {
        std::cout << "Warning: atom " << name << " is not converted to BSG node\n";
        return;
    }
    std::vector<const BSG_PORT*> pin_mapped_ports;
    bool pin_mapped = false;
    // A term without block-level ports is pin-mapped through its pad or disconnected.
    auto map_unmapped = [&](const auto* term,
                            BSG_PORT* (*port_of)(const BSGI_ATOM_NETLIST_ADAPTER&, decltype(term))) {
        // The count is tested rather than the set, so a term that is reached through other used
        // blocks is also left as it is.
        if (find_top_level_ports(U2B2_LOGICAL_PORT_FACTORY::create(term)) != 0)
            return;
        BSG_PORT* port = port_of(adapter, term);
        bool mapped = false;
        map_pad_or_disconnect(term, port, &mapped);
        if (mapped) {
            pin_mapped = true;
            pin_mapped_ports.push_back(port);
        }
    };
    // One generic lambda serves inputs and outputs, with the port lookup passed in as a function
    // pointer. The unary plus converts each captureless lambda to that pointer type.
    for (auto it = atom->begin_iterm(); it != atom->end_iterm(); ++it)
        if (is_connected(*it))
            map_unmapped(
                static_cast<const CDB_ATOM_ITERM*>(*it),
                +[](const BSGI_ATOM_NETLIST_ADAPTER& a, const CDB_ATOM_ITERM* t) {
                    return a.get_iterm_port(t);
                });
    for (auto it = atom->begin_oterm(); it != atom->end_oterm(); ++it)
        if ((*it)->has_fanout(CDB_TRAVERSE::FLATTEN))
            map_unmapped(
                static_cast<const CDB_ATOM_OTERM*>(*it),
                +[](const BSGI_ATOM_NETLIST_ADAPTER& a, const CDB_ATOM_OTERM* t) {
                    return a.get_oterm_port(t);
                });
    // Without a pin map the node stays, and with it the terms that have block-level ports.
    if (!pin_mapped)
        return;
    BSG_NODE* node = adapter.get_atom_node(atom);
    // The node is about to be deleted, so its ports that were not mapped onto a pin are
    // disconnected first. With four ports and one pin map, three disconnections precede the
    // deletion.
    for (BSG_PORT* port : node->get_ports())
        if (std::find(pin_mapped_ports.begin(), pin_mapped_ports.end(), port) == pin_mapped_ports.end())
            m_recipe->add_operation(BSG_DISCONNECT_END_POINT_OP(port));
    m_recipe->add_operation(BSG_DELETE_NODE_OP(node));
}

// ---- several block ports of one output ----

bool BSGI_MULTI_OTERM_PORTMAP_RECIPEGEN::PORT_TEXT_ORDER::operator()(const BSG_PORT* a,
                                                                     const BSG_PORT* b) const {
    // Comparing texts makes the order independent of memory addresses. The pointer comparison only
    // breaks ties, so that two different ports with equal texts remain separate keys.
    const std::string text_a = a->debug_str();
    const std::string text_b = b->debug_str();
    return text_a != text_b ? text_a < text_b : std::less<const BSG_PORT*>()(a, b);
}

BSGI_MULTI_OTERM_PORTMAP_RECIPEGEN::BSGI_MULTI_OTERM_PORTMAP_RECIPEGEN(const CDB_ATOM_OTERM* oterm,
                                                                       BSG_NODE* block_node)
    : m_block_node(block_node) {
    // Callers have to filter outputs without fan-out beforehand, as generate_atom does.
    if (!oterm->has_fanout(CDB_TRAVERSE::FLATTEN))
        BSGI_INTERNAL_ERROR("oterm->has_fanout()");
    const BSGI_ATOM_NETLIST_ADAPTER adapter(block_node->get_netlist());
    // A fan-out with two routing values is entered under both block ports, and one without values
    // gets no entry and thus no edge map. Looking up the port is an internal error if the
    // fan-out's atom has no node, so those nodes must still exist at this point.
    for (const CDB_ATOM_ITERM* fanout = oterm->get_first_fanout(CDB_TRAVERSE::FLATTEN); fanout != nullptr;
         fanout = fanout->get_next_fanout(CDB_TRAVERSE::FLATTEN))
        for (const DBCM_PORT_HANDLE handle : routing_values(U2B2_LOGICAL_PORT_FACTORY::create(fanout)))
            m_fanout_map[port_of_handle(handle)].push_back(adapter.get_iterm_port(fanout));
    m_oterm_port = adapter.get_oterm_port(oterm);
}

// Walks depth first from the block port through the networks and collects the fan-outs whose GIDs
// it meets. A port that reaches none of them leaves no entry, and a second call for the same port
// replaces its entry.
void BSGI_MULTI_OTERM_PORTMAP_RECIPEGEN::add_top_level_port(BSGI_ICD_INSTANCE_PORT port) {
    std::set<uint32_t> wanted;
    for (const auto& entry : m_fanout_map)
        wanted.insert(entry.first.get_re_gid());
    // Routing data may hold rings: a node taken off the stack is never walked again.
    BSGI_RE_NETWORK_PROXY& proxy = BSGI_RE_NETWORK_PROXY::get_instance();
    std::set<uint32_t> found;
    std::set<std::pair<int, int>> taken;
    std::vector<BSGI_RE_NETWORK_NODE> stack;
    std::vector<BSGI_RE_NETWORK_NODE> fanout;
    proxy.get_port_nodes(port, stack);
    while (!stack.empty()) {
        const BSGI_RE_NETWORK_NODE node = stack.back();
        stack.pop_back();
        // A node can be pushed by several parents before it is first taken off, so the test at
        // this point is what ends the walk on a ring; the test before pushing merely keeps the
        // stack small.
        if (!taken.emplace(static_cast<int>(node.get_type()), node.get_index()).second)
            continue;
        const uint32_t gid = node.get_gid();
        // The start nodes are tested too, and a match does not stop the walk, since further
        // fan-outs may lie behind the matched node.
        if (wanted.count(gid) != 0)
            found.insert(gid);
        proxy.get_fanout_nodes(node, fanout);
        for (const BSGI_RE_NETWORK_NODE& next : fanout)
            if (taken.count({static_cast<int>(next.get_type()), next.get_index()}) == 0)
                stack.push_back(next);
    }
    std::vector<const BSG_PORT*> fanout_ports;
    // The set holds each GID once even if it was met in several networks, and it gives the
    // fan-outs an order that does not depend on the walk.
    for (const uint32_t gid : found) {
        const std::vector<const BSG_PORT*>& ports =
            m_fanout_map[BSGI_ICD_INSTANCE_PORT(static_cast<uint32_t>(gid))];
        fanout_ports.insert(fanout_ports.end(), ports.begin(), ports.end());
    }
    if (fanout_ports.empty())
        return;
    const BSG_PORT* output_port = port.lookup_bsg_port(m_block_node->get_netlist());
    if (output_port == nullptr)
        BSGI_INTERNAL_ERROR("output_port");
    m_output_port_map[output_port] = std::move(fanout_ports);
}

// If block port P reaches fan-outs f1 and f2 and Q reaches f2, three edge maps are added and then
// one disconnection. The disconnection follows the edge maps that name the output port, and it is
// added even when no block port reached a fan-out.
void BSGI_MULTI_OTERM_PORTMAP_RECIPEGEN::generate(BSG_RECIPE* recipe) const {
    for (const auto& [output_port, fanout_ports] : m_output_port_map)
        for (const BSG_PORT* fanout_port : fanout_ports)
            recipe->add_operation(BSG_EDGE_PORT_MAP_OP(m_oterm_port, fanout_port, output_port));
    recipe->add_operation(BSG_DISCONNECT_END_POINT_OP(m_oterm_port));
}
