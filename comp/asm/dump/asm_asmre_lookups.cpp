// The dumper's lookups: which networks a routing element starts trees in, which pad sits at a GID, and
// how atom terms become routing-element GIDs through the port maps and the configuration-bit blocks.
#include <iterator>
#include <tuple>

#include "asm_assert.h"
#include "core_gen.h"
#include "dump/asm_asmre_dumper.h"
#include "store_cdb_atom.h"
#include "store_dbs.h"

// The value stored in a node is an index, not yet a GID; it becomes one through get_global_id()
// with 0 as first argument. The root maps use this form as their key, so lookups must use it too.
unsigned ASM_ASMRE_DUMPER::gid_of(const NETWORK& network, int node) const {
    return DYGR_ROUTE_INFO::get_global_id(0, static_cast<unsigned>(network.get_value(node)));
}

// Values other than 0 and 1 all select the FCD map; there is no range check.
const KTL_HASH_LITE<unsigned, int>& ASM_ASMRE_DUMPER::get_root_map(int network) const {
    return network == 0 ? m_crf_root_map : network == 1 ? m_blc_root_map : m_fcd_root_map;
}

// Needs all three network pointers to be non-null, as they are used without a test. It must run
// before networks_rooted_at() or get_source_gids(), which read the maps.
void ASM_ASMRE_DUMPER::build_root_maps() {
    const std::pair<const NETWORK*, KTL_HASH_LITE<unsigned, int>*> networks[] = {
        {m_crf_network, &m_crf_root_map}, {m_blc_network, &m_blc_root_map}, {m_fcd_network, &m_fcd_root_map}};
    for (const auto& [network, root_map] : networks) {
        // A pre-order walk meets each node once; the bound ends it on links that loop.
        int steps = network->size();
        // The budget is the node count: with 5 nodes the body runs five times while steps falls
        // from 5 to 0, and a sixth node would fail the test.
        for (int node = network->get_first_root(); node != KGL::NONE && steps-- > 0;
             node = network->next_pre_order(node)) {
            const unsigned gid = gid_of(*network, node);
            ASM_ASSERT_TEXT(gid != DEV_ILLEGAL_GLOBAL_ID, "dest_gid != DEV_ILLEGAL_GLOBAL_ID");
            // Nodes below a root are still checked for a legal GID but not recorded, as the maps
            // answer only where a tree starts.
            if (network->get_parent(node) == KGL::NONE)
                root_map->set(gid, node);
        }
    }
}

// Without pad information no entries are added, and pin lookups then simply find no pad.
void ASM_ASMRE_DUMPER::build_pad_map() {
    for (int i = 0; m_pad_info != nullptr && i < m_pad_info->get_number_of_pads(); ++i) {
        const DEV_PAD* dev_pad = m_pad_info->get_pad(i);
        ASM_ASSERT_TEXT(dev_pad != NULL, "dev_pad != NULL");
        // Integer 0 of a pad is its location GID. Pads without one are left out, and if two pads
        // share a GID the later index replaces the earlier one.
        if (dev_pad->is_valid_int_enum(0))
            m_pad_map[static_cast<unsigned>(dev_pad->get_int_data(0))] = i;
    }
}

// Searches all three maps, since one GID may start trees in more than one network. An empty set
// means that the element starts no tree. Iteration follows node indexes, not the order of the
// lookups here.
ASM_ASMRE_DUMPER::NETWORK_SET ASM_ASMRE_DUMPER::networks_rooted_at(unsigned gid) const {
    NETWORK_SET set;
    if (const int* node = m_crf_root_map.find(gid))
        set.emplace(*node, m_crf_network);
    if (const int* node = m_blc_root_map.find(gid))
        set.emplace(*node, m_blc_network);
    if (const int* node = m_fcd_root_map.find(gid))
        set.emplace(*node, m_fcd_network);
    return set;
}

// Goes from the atom's location index to its place block, from the block's x, y and z to a block
// id, and from there to the port selected by usage and literal index. A gap on the way gives the
// illegal GID instead of an assert, because get_source_gids() can often use the port map instead.
unsigned ASM_ASMRE_DUMPER::get_direct_gid(const CDB_ATOM_OTERM* oterm) const {
    const CDB_ATOM_NODE* atom = oterm->get_atom();
    ASM_ASSERT_TEXT(atom != NULL, "atom != NULL");
    if (m_dygr_place_info == nullptr || m_dygr_route_info == nullptr)
        return DEV_ILLEGAL_GLOBAL_ID;
    const DYGR_PLACE_SITE* block = m_dygr_place_info->get_place_block(atom->get_location_index());
    if (block == nullptr)
        return DEV_ILLEGAL_GLOBAL_ID;
    const unsigned block_id = m_dygr_place_info->get_block_id(0, block->x, block->y, block->z);
    if (block_id == DEV_ILLEGAL_GLOBAL_ID)
        return DEV_ILLEGAL_GLOBAL_ID;
    return m_dygr_route_info->get_port_gid(block_id, oterm->get_any_usage_as(), oterm->get_literal_index());
}

// Finds the port by name and position: the handle gives a port name and a tree node, the node's
// symbol gives an instance location, and the blocks at that x and y are asked for a port of that
// name. Missing place or route data, an unknown location or no match gives the illegal GID.
unsigned ASM_ASMRE_DUMPER::get_bcm_port_gid(DBCM_PORT_HANDLE value, BLC_PORT_TYPE direction) const {
    const std::string port_name = m_dbcm_device->get_port_name(value);
    const DBCM_TREE::NODE bcm_instance_id = m_dbcm_device->get_port_tree_index(value);
    ASM_ASSERT_TEXT(bcm_instance_id != -1, "bcm_instance_id != DBCM_TREE::INVALID");
    const KSYM symbol = m_dbcm_device->get_tree().get_symbol(bcm_instance_id);
    DBCM_INSTANCE_LOCATION location;
    if (m_dygr_place_info == nullptr || m_dygr_route_info == nullptr ||
        !m_dbcm_device->get_instance_location(symbol, &location))
        return DEV_ILLEGAL_GLOBAL_ID;
    unsigned result = DEV_ILLEGAL_GLOBAL_ID;
    // The loop does not stop at a hit, so the last matching block decides: if the first and third
    // of three blocks match, the third one's GID is returned.
    for (unsigned block : m_dygr_place_info->get_location_indexes(location.x, location.y)) {
        unsigned gid = m_dygr_route_info->get_block_icd_port_gid(block, port_name, direction);
        // A port declared bidirectional is not found under the plain input or output direction, so
        // it gets a second try. The exact direction wins within a block.
        if (gid == DEV_ILLEGAL_GLOBAL_ID)
            gid = m_dygr_route_info->get_block_icd_port_gid(block, port_name, BLC_PORT_TYPE_BIDIR);
        if (gid != DEV_ILLEGAL_GLOBAL_ID)
            result = gid;
    }
    return result;
}

unsigned ASM_ASMRE_DUMPER::get_bcm_output_port_gid(DBCM_PORT_HANDLE value) const {
    return get_bcm_port_gid(value, BLC_PORT_TYPE_OUTPUT);
}

unsigned ASM_ASMRE_DUMPER::get_bcm_input_port_gid(DBCM_PORT_HANDLE value) const {
    return get_bcm_port_gid(value, BLC_PORT_TYPE_INPUT);
}

// Three cases depend on the number of routing entries for the output: none gives the direct GID,
// even if illegal; one gives a choice between the mapped and the direct GID; several give one GID
// for each entry.
ASM_ASMRE_DUMPER::GID_LIST ASM_ASMRE_DUMPER::get_source_gids(const CDB_ATOM_OTERM* oterm) const {
    const unsigned direct = get_direct_gid(oterm);
    const U2B2_PORT_MAP_CONTAINER container(m_port_map_db, m_dbcm_device);
    const std::vector<DBCM_PORT_HANDLE> entries =
        container.get(U2B2_LOGICAL_PORT_FACTORY::create(oterm), U2B2_PORT_MAP_TYPE_ROUTING);
    // Without an entry the direct GID stands for the output (GID 0 may be a real block).
    if (entries.empty())
        return {direct};
    if (entries.size() == 1) {
        const unsigned re_gid = get_bcm_output_port_gid(entries.front());
        // Checked even when the direct GID is returned below, so a single entry must always
        // resolve to a port.
        ASM_ASSERT_TEXT(re_gid != DEV_ILLEGAL_GLOBAL_ID, "re_gid != DEV_ILLEGAL_GLOBAL_ID");
        const bool direct_roots =
            direct != DEV_ILLEGAL_GLOBAL_ID &&
            (m_crf_root_map.find(direct) != nullptr || m_blc_root_map.find(direct) != nullptr ||
             m_fcd_root_map.find(direct) != nullptr);
        // The conditional covers the whole expression: the direct GID is used only if the family
        // is edge-free and that GID starts a tree in some network. In other cases the mapped port
        // is returned.
        return {is_edge_free_family() && direct_roots ? direct : re_gid};
    }
    // Entries that do not resolve stay in the list as illegal GIDs, so positions match those of
    // the port map entries.
    GID_LIST gids;
    gids.reserve(entries.size());
    for (DBCM_PORT_HANDLE entry : entries)
        gids.push_back(get_bcm_output_port_gid(entry));
    return gids;
}

// Combines the routing port with the ports that the timing utility reports for the same input.
// Without a timing utility the result has the routing port alone.
ASM_ASMRE_DUMPER::GID_LIST ASM_ASMRE_DUMPER::get_iterm_gids(const CDB_ATOM_ITERM* iterm) const {
    const std::vector<DBCM_PORT_HANDLE> timing_values =
        m_timing_util != nullptr ? m_timing_util->get_iterm_port_handles(m_port_map_db, iterm)
                                 : std::vector<DBCM_PORT_HANDLE>();
    const U2B2_PORT_MAP_CONTAINER container(m_port_map_db, m_dbcm_device);
    const std::vector<DBCM_PORT_HANDLE> port_vector =
        container.get(U2B2_LOGICAL_PORT_FACTORY::create(iterm), U2B2_PORT_MAP_TYPE_ROUTING);
    // Timing ports alone are not enough: with no routing entry they are dropped and the illegal
    // GID is returned.
    if (port_vector.empty())
        return {DEV_ILLEGAL_GLOBAL_ID};
    ASM_ASSERT_TEXT(port_vector.empty() || std::next(port_vector.begin()) == port_vector.end(),
                    "port_vector.empty() || std::next(port_vector.begin()) == port_vector.end()");
    GID_LIST gids = {get_bcm_input_port_gid(port_vector.front())};
    // The timing list may name the routing port again, so that handle is skipped. Routing port P
    // with timing ports P and Q gives the GIDs of P and Q, not three entries.
    for (DBCM_PORT_HANDLE value : timing_values)
        if (!(value == port_vector.front()))
            gids.push_back(get_bcm_input_port_gid(value));
    return gids;
}

// Writes the cell name and the user pin name with the arrow at the end, so that the routing text
// can follow on the same line. The atom must be a pin.
bool ASM_ASMRE_DUMPER::write_pin_source_text(const CDB_ATOM_OTERM* oterm) {
    const CDB_ATOM_NODE* atom = oterm->get_atom();
    ASM_ASSERT(atom->is_pin());
    // An unplaced pin (a dump before the fitter) is on no pad: no text, as for a pin off the pads.
    const unsigned atom_gid = atom->get_location_index();
    auto pad = m_pad_map.find(atom_gid);
    if (atom_gid == DEV_ILLEGAL_GLOBAL_ID || pad == m_pad_map.end())
        return false;
    const DEV_PAD* dev_pad = m_pad_info->get_pad(pad->second);
    ASM_ASSERT_TEXT(dev_pad != NULL, "dev_pad != NULL");
    // Integer 1 of a pad is its package pin id, the key for the user pin name in the package
    // information.
    const int dev_pin_id = dev_pad->get_int_data(1);
    ASM_ASSERT(m_package_info->is_valid_pin_string_enum(dev_pin_id, DEV_PIN_STRING_USER_PIN_NAME));
    ASM_ASSERT(dev_pad->is_valid_string_enum(DEV_PAD_STRING_IC_IO_BLOCK_CELL_NAME));
    m_stream << dev_pad->get_string_data(DEV_PAD_STRING_IC_IO_BLOCK_CELL_NAME) << " : "
             << m_package_info->get_pin_string_data(dev_pin_id, DEV_PIN_STRING_USER_PIN_NAME) << " -->";
    return true;
}

// Looks one step past the input: if the atom that owns it drives a pin placed on a pad, that pad
// and pin are appended. The search ends at the first such pin, so an atom driving several pins
// shows one of them. The arrow leads here, as the text continues a line.
bool ASM_ASMRE_DUMPER::write_pin_suffix(const CDB_ATOM_ITERM* iterm) {
    const CDB_ATOM_NODE* owner = iterm->get_atom();
    for (auto out = owner->begin_oterm(); out != owner->end_oterm(); ++out) {
        if (!(*out)->has_fanout(CDB_TRAVERSE::FLATTEN))
            continue;
        for (const CDB_ATOM_ITERM* fanout : (*out)->cfanout(CDB_TRAVERSE::FLATTEN)) {
            const CDB_ATOM_NODE* atom = fanout->get_atom();
            // The null test has to stay ahead of is_pin(), which is called on the same pointer.
            if (fanout->is_vcc_or_gnd() || !fanout->is_connected() || atom == nullptr || !atom->is_pin())
                continue;
            const unsigned atom_gid = atom->get_location_index();
            auto pad = m_pad_map.find(atom_gid);
            if (atom_gid == DEV_ILLEGAL_GLOBAL_ID || pad == m_pad_map.end())
                continue;
            const DEV_PAD* dev_pad = m_pad_info->get_pad(pad->second);
            ASM_ASSERT_TEXT(dev_pad != NULL, "dev_pad != NULL");
            const int dev_pin_id = dev_pad->get_int_data(1);
            ASM_ASSERT(m_package_info->is_valid_pin_string_enum(dev_pin_id, DEV_PIN_STRING_USER_PIN_NAME));
            ASM_ASSERT(dev_pad->is_valid_string_enum(DEV_PAD_STRING_IC_IO_BLOCK_CELL_NAME));
            m_stream << " --> " << dev_pad->get_string_data(DEV_PAD_STRING_IC_IO_BLOCK_CELL_NAME) << " : "
                     << m_package_info->get_pin_string_data(dev_pin_id, DEV_PIN_STRING_USER_PIN_NAME);
            return true;
        }
    }
    return false;
}

// For "abc[12]" open is 3 and close is 6, so two characters from position 4 are read. Only the
// first bracket of each kind counts and text after the closing one is dropped: "a[1][2]" gives
// ("a", 1).
std::pair<std::string, int> ASM_ASMRE_DUMPER::split_ic_name(const std::string& raw) {
    const size_t open = raw.find('[');
    const size_t close = raw.find(']');
    if (open == std::string::npos || close == std::string::npos)
        return {raw, -1};
    // If the closing bracket comes first the digits are empty, which reads as 0: "a]b[" gives
    // ("a]b", 0), not -1. Without this test the length would wrap around below zero.
    const std::string digits = close > open ? raw.substr(open + 1, close - open - 1) : std::string();
    // gen_atoi reads as atoi does and saturates beyond int.
    return {raw.substr(0, open), gen_atoi(digits.c_str())};
}

ASM_ASMRE_DUMPER::IC_ELEMENT ASM_ASMRE_DUMPER::lookup_ic_element(unsigned gid) const {
    IC_ELEMENT result;
    const DYGR_DIE_INFO* dygr = m_die_info->get_dygr_die_info();
    if (dygr == nullptr || m_dygr_route_info == nullptr)
        return result;
    const DEV_ELEMENT_DESC* desc = dygr->get_element_desc(gid);
    // A GID without a descriptor is passed on as DEV_ELEMENT_INVALID, and get_ic_element() decides
    // whether that succeeds.
    const DEV_ELEMENT_ENUM element = desc != nullptr ? desc->get_element_enum() : DEV_ELEMENT_INVALID;
    const int coordinate = dygr->get_location(gid)[static_cast<DEV_LOCATION_ENUM>(1)];
    std::string raw;
    result.success = m_dygr_route_info->get_ic_element(element, coordinate, &result.element, &raw);
    // The raw text is split only after a successful lookup, so a failed one keeps the empty name
    // and index -1.
    if (result.success)
        std::tie(result.name, result.index) = split_ic_name(raw);
    return result;
}

// Turns a port into the block that carries it: the element type and index of the port identify the
// block type, and the port's own x, y and z serve as the block's position. The port name is
// fetched because the call returns it, but is not used.
unsigned ASM_ASMRE_DUMPER::get_top_level_blc_port_block_gid(unsigned re_gid) const {
    ASM_ASSERT(m_dygr_route_info->is_top_level_blc_port(re_gid));
    const DYGR_ROUTE_ELEMENT* re = m_dygr_route_info->get_route_element(re_gid);
    ASM_ASSERT(re != NULL);
    DEV_ELEMENT_ENUM block_type = DEV_ELEMENT_INVALID;
    std::string port_name;
    const bool success = m_dygr_route_info->get_blc_port_info(re->get_element_enum(), re->get_index(),
                                                              &block_type, &port_name);
    ASM_ASSERT(success);
    return m_dygr_place_info->get_gid(block_type, re->get_x(), re->get_y(), re->get_z());
}

std::string ASM_ASMRE_DUMPER::get_block_instance_name(unsigned block_gid) const {
    ASM_ASSERT(block_gid != DEV_ILLEGAL_GLOBAL_ID);
    // The instance is looked up by the position of the outermost enclosing block, so a GID nested
    // inside a larger block gives the name found for the whole.
    const DYGR_PLACE_SITE* block =
        m_dygr_place_info->get_place_block(m_dygr_place_info->get_outermost_block(block_gid));
    if (block == nullptr)
        return std::string();
    const DBCM_INTENT_INSTANCE* instance = m_dbcm_device->get_intent_instance(block->x, block->y, block->z);
    return instance != nullptr ? instance->get_name().str() : std::string();
}

// True for a COUT output feeding a CIN input, compared by exact port name. Generic atoms get an
// empty name and so cannot match, while a term without an atom is not treated as generic and still
// has its port name looked up.
bool ASM_ASMRE_DUMPER::is_carry_connection(const CDB_ATOM_OTERM* oterm, const CDB_ATOM_ITERM* iterm) const {
    const bool out_generic = oterm->get_atom() != nullptr && oterm->get_atom()->is_generic_atom();
    const bool in_generic = iterm->get_atom() != nullptr && iterm->get_atom()->is_generic_atom();
    const std::string out =
        out_generic ? std::string() : DBS_TRANSLATOR::get_debug_string_name(oterm->get_any_usage_as());
    const std::string in =
        in_generic ? std::string() : DBS_TRANSLATOR::get_debug_string_name(iterm->get_port_type());
    return in == "CIN" && out == "COUT";
}
