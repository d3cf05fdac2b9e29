/*
 * Fills a BSG netlist from the design's atom netlist, either in full or, for routing, with the
 * pads, virtual pins and atoms next to pads. Pads become pins; other imported atoms become nodes,
 * which receive parameters, ports and properties once, when they are created. Nets are joined by
 * name: a driver's output port and the inputs it feeds both take the name of the same source
 * output terminal, through caches the importer keeps for its lifetime. The full import then adapts
 * combinational cells and registers to the form the generator expects, which the routing import
 * leaves out.
 */
#include "netlist/bsgi_atom_importer.h"

#include <string>
#include <vector>

#include "bsgi_assert.h"
#include "bsgi_compiler_proxy_sys.h"
#include "bsgi_import_sys.h"
#include "core_big.h"
#include "core_cfg_ini.h"
#include "core_ksym.h"
#include "core_mem.h"
#include "devstore_dev.h"
#include "devstore_dsym.h"
#include "netlist/bsgi_compiler_proxy.h"
#include "netlist/bsgi_port_text.h"
#include "store_cdb_mgr.h"
#include "store_cut.h"
#include "store_hdb.h"
#include "store_wys.h"

namespace {

constexpr int k_pad_icd_name = 6;              // the pad's string datum of its name in the device
constexpr uint32_t k_name_flag_input_pin = 4;  // the virtual pin is an input
constexpr int k_pin_input_skipped = 3649;      // DB_INPUT_PORT_TYPE no pin net comes from
constexpr int k_pin_output_skipped = 4821;     // DB_OUTPUT_PORT_TYPE no pin net comes from
constexpr int k_register_primitive = 31;       // basic atom type of the family's register primitive
constexpr int k_ram_mode_initialised = 2;      // CDB_RAM_FLAG_ENUM: the port has initial content
constexpr int k_port_symbol_space = 8;         // namespace of the port-type symbols
constexpr int k_phys_impl_register_pair = 401;
// Counted in hex digits, so one mem_init parameter holds at most 2048 bits of content.
constexpr size_t k_mem_init_chunk = 512;

BSGI_ATOM_NAME_PROXY& names() {
    return *BSGI_COMPILER_PROXY::get_instance()->get_atom_name_proxy();
}

// Being connected is not enough: a connected terminal may still have no source once the hierarchy
// is flattened, and such a terminal gives no net.
bool is_driven(const CDB_ATOM_ITERM* term) {
    return term->is_connected() && term->get_source(CDB_TRAVERSE::FLATTEN) != nullptr;
}

// Accepts null, so callers can pass the result of get_atom directly.
bool is_pad(const CDB_ATOM_NODE* atom) {
    return atom != nullptr && atom->is_io_pad();
}

// Base families whose register primitive is "dffeas" with an active-low clear.
bool has_dffeas_registers(DEV_FAMILY_ENUM family) {
    return family == 50 || family == 15;
}

CDB_ATOM_NETLIST* design_atom_netlist() {
    CDB_ATOM_NETLIST* atom_netlist =
        BSGI_COMPILER_PROXY::get_instance()->get_chip_db_entry()->get_atom_netlist();
    BSGI_ASSERT(atom_netlist != NULL);
    return atom_netlist;
}

// INI bsgi_skip_import_atom_input_port_for_io_ibuf_in_routing_flow (default on), read on first use.
bool skip_ibuf_driven_obuf_inputs() {
    static const bool on = cfg_is_on("bsgi_skip_import_atom_input_port_for_io_ibuf_in_routing_flow", true);
    return on;
}

}  // namespace

// ---- parameters ----

std::string& BSGI_CDB_ATOM_PARAMETER_IMPORTER::format_integer(std::string& out,
                                                              const CUT_ATOM_PARAMETER& param) {
    BSGI_ASSERT(param.get_type() == CUT_ATOM_PARAMETER::INTEGER);
    MEM_DETAIL::stl_raw_sprintf(out, "%d", param.get_int_value());
    return out;
}

// The lowering runs over the finished text, so a value of Auto comes out as "auto" with its
// quotes.
std::string& BSGI_CDB_ATOM_PARAMETER_IMPORTER::format_string(std::string& out,
                                                             const CUT_ATOM_PARAMETER& param) {
    BSGI_ASSERT(param.get_type() == CUT_ATOM_PARAMETER::STRING);
    MEM_DETAIL::stl_raw_sprintf(out, "\"%s\"", param.get_string_value().c_str());
    stl_tolower(out);
    return out;
}

// The width is the number of characters in the value, so 0101 becomes 4'b0101 and leading zeros
// count.
std::string& BSGI_CDB_ATOM_PARAMETER_IMPORTER::format_bit_vector(std::string& out,
                                                                 const CUT_ATOM_PARAMETER& param) {
    BSGI_ASSERT(param.get_type() == CUT_ATOM_PARAMETER::BIT_VECTOR);
    const std::string& value = param.get_string_value();
    MEM_DETAIL::stl_raw_sprintf(out, "%d'b%s", static_cast<int>(value.size()), value.c_str());
    return out;
}

std::string& BSGI_CDB_ATOM_PARAMETER_IMPORTER::format_enum(std::string& out,
                                                           const CUT_ATOM_PARAMETER& param) {
    BSGI_ASSERT(param.get_type() == CUT_ATOM_PARAMETER::ENUM);
    MEM_DETAIL::stl_raw_sprintf(out, "\"%s\"", param.get_string_value().c_str());
    stl_tolower(out);
    return out;
}

// Each digit stands for four bits, so 1F becomes 8'h1F.
std::string& BSGI_CDB_ATOM_PARAMETER_IMPORTER::format_hex_string(std::string& out,
                                                                 const CUT_ATOM_PARAMETER& param) {
    BSGI_ASSERT(param.get_type() == CUT_ATOM_PARAMETER::HEX_STRING);
    const std::string& value = param.get_string_value();
    // The bit count of a text too long for an int is no number the generator can read.
    BSGI_ASSERT(value.size() <= static_cast<size_t>(INT32_MAX / 4));
    MEM_DETAIL::stl_raw_sprintf(out, "%d'h%s", static_cast<int>(value.size() * 4), value.c_str());
    return out;
}

std::string& BSGI_CDB_ATOM_PARAMETER_IMPORTER::format_bool(std::string& out, const CUT_ATOM_PARAMETER&) {
    BSGI_INTERNAL_ERROR("bool parameters not supported yet");
    return out;
}

// Produces the RAM's initial content as hex digits. Returns false without touching out when
// neither port 0 nor port 1 is in the initialised mode.
bool BSGI_CDB_ATOM_PARAMETER_IMPORTER::get_ram_content(CDB_ATOM_NODE* ram_atom, std::string& out) {
    BSGI_ASSERT(ram_atom != NULL);
    if (!CUT_RAM_UTIL::ram_mode_is(ram_atom, 0, k_ram_mode_initialised) &&
        !CUT_RAM_UTIL::ram_mode_is(ram_atom, 1, k_ram_mode_initialised))
        return false;
    const KTL_BOOL_VECTOR content = CUT_RAM_UTIL::get_content(ram_atom);
    const int view = CUT_RAM_UTIL::get_content_view(ram_atom);
    const int64_t first = CUT_RAM_UTIL::get_first_address(ram_atom, view);
    const int64_t last = CUT_RAM_UTIL::get_last_address(ram_atom, view);
    const int64_t data_width = CUT_RAM_UTIL::get_data_width(ram_atom, view);
    const int64_t depth = last - first + 1;
    const auto content_size = static_cast<int64_t>(content.size());
    // The condition is the error's text.
    // clang-format off
    BSGI_ASSERT((depth*data_width) == content_size);
    // clang-format on
    out.clear();
    // The content vector holds depth consecutive bits for each data bit, while the output needs
    // whole words one after another, so this transposes it, taking both the data bits and the
    // positions from the top. With depth 4 and width 2 the bits are read in the order 7, 3, 6, 2,
    // 5, 1, 4, 0.
    std::string tmp_mem;
    tmp_mem.reserve(content.size());
    for (int64_t j = 0; j < depth; ++j)
        for (int64_t i = 0; i < data_width; ++i)
            tmp_mem += content.test(static_cast<size_t>((data_width - i) * depth - j - 1)) ? '1' : '0';
    {
        // The inner scope lets an unsigned content_size hide the signed one above, so the asserted
        // comparison is between two sizes of the same signedness.
        const size_t content_size = content.size();
        BSGI_ASSERT(content_size == tmp_mem.size());
    }
    // The size passed is the bit count rounded up to whole hex digits: 10 bits give 12, 16 stay
    // 16.
    const BIG_CONVERT_RESULT convert_result = big_radix_conversion(
        tmp_mem, BIG_RADIX_VALUE_BINARY, BIG_RADIX_VALUE_HEX, (content.size() + 3) / 4 * 4, out);
    BSGI_ASSERT(convert_result == BIG_CONVERT_OK);
    return true;
}

// Writes the atom's parameters to the node as text in the generator's notation, chosen by
// parameter type, and then the initial content of a RAM as mem_init parameters. A boolean or an
// unknown type ends in an internal error.
void BSGI_CDB_ATOM_PARAMETER_IMPORTER::import_parameters(BSG_NODE* node, CDB_ATOM_NODE* atom) {
    CUT_UTIL util(BSGI_COMPILER_PROXY::get_instance()->get_base_family_enum(), nullptr);
    const CUT_PARAMETER_UTIL param_util(util);
    std::vector<CUT_ATOM_PARAMETER> params;
    param_util.get_parameter_list(atom, params, false, true);
    std::string value;
    for (const CUT_ATOM_PARAMETER& param : params) {
        switch (param.get_type()) {
            case CUT_ATOM_PARAMETER::INTEGER:
                format_integer(value, param);
                break;
            case CUT_ATOM_PARAMETER::STRING:
                format_string(value, param);
                break;
            case CUT_ATOM_PARAMETER::HEX_STRING:
                format_hex_string(value, param);
                break;
            case CUT_ATOM_PARAMETER::BOOLEAN:
                format_bool(value, param);
                break;
            case CUT_ATOM_PARAMETER::BIT_VECTOR:
                format_bit_vector(value, param);
                break;
            case CUT_ATOM_PARAMETER::ENUM:
                format_enum(value, param);
                break;
            default:
                BSGI_INTERNAL_ERROR("Unsupported parameter type");
        }
        node->add_param(param.get_name(), value, "");
    }

    std::string hex;
    if (!atom->is_ram() || !get_ram_content(atom, hex))
        return;
    // Content that fits one chunk still uses the numbered name mem_init0, so the numbering starts
    // at 0 however long the content is.
    if (hex.size() <= k_mem_init_chunk) {
        node->add_param("mem_init0", "\"" + hex + "\"", "");
        return;
    }
    // Longer content is cut from its front, and the front goes to the highest number. With 1300
    // digits there are 3 parameters: mem_init2 takes the first 276, mem_init1 the next 512 and
    // mem_init0 the last 512. The short chunk is thus the highest numbered one and the others are
    // full.
    size_t num_of_init_param = (hex.size() + k_mem_init_chunk - 1) / k_mem_init_chunk;
    size_t at = 0;
    // An exact multiple has remainder 0 and must start with a full chunk. Otherwise 1024 digits
    // would give an empty mem_init1, and the last 512 digits would be lost when the count ran out.
    size_t chunk = hex.size() % k_mem_init_chunk == 0 ? k_mem_init_chunk : hex.size() % k_mem_init_chunk;
    while (at < hex.size() && num_of_init_param > 0) {
        --num_of_init_param;
        node->add_param("mem_init" + std::to_string(num_of_init_param), "\"" + hex.substr(at, chunk) + "\"",
                        "");
        at += chunk;
        chunk = k_mem_init_chunk;
    }
    // Reaching 0 shows that the numbering ended at mem_init0, with no lower number left unwritten.
    BSGI_ASSERT(num_of_init_param == 0);
}

// ---- the import ----

const std::string& BSGI_CDB_ATOM_IMPORTER::net_name(const CDB_ATOM_OTERM* oterm) {
    auto [it, made] = m_net_names.try_emplace(oterm);
    if (made)
        it->second = names().get_oterm_name(oterm);
    return it->second;
}

// Names the net after the terminal that drives it, not after the input. The fallback string is
// static because a reference to it is returned.
const std::string& BSGI_CDB_ATOM_IMPORTER::source_net_name(const CDB_ATOM_ITERM* term) {
    static const std::string s_none;
    const CDB_ATOM_OTERM* source = cdb_hier_get_source_oterm(term);
    return source != nullptr ? net_name(source) : s_none;
}

// Keeps two forms of the port type together: the lower-case name for the BSG port and the symbol
// with which the atom's input term is looked up.
const BSGI_CDB_ATOM_IMPORTER::INPUT_TYPE& BSGI_CDB_ATOM_IMPORTER::input_type(DB_INPUT_PORT_TYPE type) {
    auto [it, made] = m_input_types.try_emplace(type);
    if (made) {
        it->second.name = WYS_INFO::get_input_port_name(type);
        stl_tolower(it->second.name);
        it->second.symbol = KSYM::use(k_port_symbol_space, dsym_enum_to_string(type));
    }
    return it->second;
}

// Needs no symbol beside the name, since output terms are looked up by the type itself.
const std::string& BSGI_CDB_ATOM_IMPORTER::output_port_name(DB_OUTPUT_PORT_TYPE type) {
    auto [it, made] = m_output_names.try_emplace(type);
    if (made) {
        it->second = WYS_INFO::get_output_port_name(type);
        stl_tolower(it->second);
    }
    return it->second;
}

void bsgi_import_atom_netlist(BSG_NETLIST* netlist) {
    BSGI_CDB_ATOM_IMPORTER importer(netlist);
    importer.import_netlist(design_atom_netlist());
    netlist->set_design_name(BSGI_COMPILER_PROXY::get_instance()->get_design_name());
}

void bsgi_import_atom_netlist_routing(BSG_NETLIST* netlist) {
    BSGI_CDB_ATOM_IMPORTER importer(netlist);
    importer.import_netlist_routing(design_atom_netlist());
    netlist->set_design_name(BSGI_COMPILER_PROXY::get_instance()->get_design_name());
}

void BSGI_CDB_ATOM_IMPORTER::import_netlist(CDB_ATOM_NETLIST* atom_netlist) {
    for (CDB_ATOM_NODE* atom : atom_netlist->nodes(CDB_TRAVERSE::FLATTEN))
        import_atom(atom, true);
}

// Imports just the boundary of the design. Nodes are made through create_node directly, so the
// tying of inputs, the renaming and the clear inversion of import_atom do not apply to them.
void BSGI_CDB_ATOM_IMPORTER::import_netlist_routing(CDB_ATOM_NETLIST* atom_netlist) {
    BSGI_COMPILER_PROXY* proxy = BSGI_COMPILER_PROXY::get_instance();
    for (CDB_ATOM_NODE* atom : atom_netlist->nodes(CDB_TRAVERSE::FLATTEN)) {
        // Boundary ports are dropped here without asking bsgi_convert_bp_to_virtual_io, unlike in
        // import_atom.
        if (atom->is_boundary_port())
            continue;
        if (atom->is_io_pad()) {
            import_pin(atom);
            continue;
        }
        // Tested before the neighbours, so a virtual pin is imported whether or not it touches a
        // pad.
        if (proxy->is_virtual_pin(atom)) {
            create_node(atom, true, true);
            continue;
        }
        // The first term next to a pad makes the node; the others find it.
        for (auto it = atom->begin_iterm(); it != atom->end_iterm(); ++it) {
            const CDB_ATOM_OTERM* source = (*it)->get_source(CDB_TRAVERSE::FLATTEN);
            if (source != nullptr && is_pad(source->get_atom()))
                create_node(atom, true, true);
        }
        // The same test on the driving side: one pad among the fanouts of an output is enough to
        // bring the atom in.
        for (auto it = atom->begin_oterm(); it != atom->end_oterm(); ++it)
            for (CDB_ATOM_ITERM* fanout = (*it)->get_first_fanout(CDB_TRAVERSE::FLATTEN); fanout != nullptr;
                 fanout = fanout->get_next_fanout(CDB_TRAVERSE::FLATTEN))
                if (is_pad(fanout->get_atom()))
                    create_node(atom, true, true);
    }
}

// Sends pads to import_pin and makes nodes of the rest, then reshapes the nodes of combinational
// cells and registers. The reshaping assumes that import_ports has already filled the node, since
// it looks up ports by name and changes their connection types.
void BSGI_CDB_ATOM_IMPORTER::import_atom(CDB_ATOM_NODE* atom, bool connect) {
    const DEV_FAMILY_ENUM family = BSGI_COMPILER_PROXY::get_instance()->get_base_family_enum();
    if (atom->is_io_pad()) {
        import_pin(atom);
        return;
    }
    if (atom->is_lcell_comb()) {
        const BSG_NETLIST::CREATE_NODE_RETURN_VALUE made = create_node(atom, connect, false);
        if (!made.created)
            return;
        static const char* const k_tied_inputs[] = {"dataa", "datab", "datac", "datad",  "datae",
                                                    "dataf", "datag", "cin",   "sharein"};
        // Each of these ports must exist on the node. One with no connection is tied to ground,
        // while a port that already carries a net or a constant is left alone.
        for (const char* name : k_tied_inputs) {
            BSG_PORT* port = made.node->lookup_port(name, {0});
            BSGI_ASSERT(port != NULL);
            if (port->get_connection_type() == BSG_PORT::UNCONNECTED) {
                BSGI_ASSERT(port->get_net() == NULL);
                port->set_connection_type(BSG_PORT::GND);
            }
        }
        // These two are optional and are removed whatever their connection.
        for (const char* name : {"propagatein", "propagateout"})
            if (BSG_PORT* port = made.node->lookup_port(name, {0}))
                made.node->delete_port(port);
        return;
    }
    if (atom->is_register()) {
        const BSG_NETLIST::CREATE_NODE_RETURN_VALUE made = create_node(atom, connect, false);
        // An existing node has already been adjusted; going on would invert its clear a second
        // time and so undo the first inversion.
        if (!made.created)
            return;
        BSG_NODE* node = made.node;
        if (has_dffeas_registers(family)) {
            node->set_node_type("dffeas");
        } else {
            // Outside the dffeas families the type name is taken from a prototype atom of the
            // family's register primitive, not from the atom being imported, so the registers that
            // reach this branch share one node type.
            const CDB_ATOM_NODE* prototype = CDB_ATOM_FACTORY_SINGLETON_POOL::get_atom(
                0, cdb_get_atom_type(family, k_register_primitive, false));
            BSGI_ASSERT(prototype != NULL);
            node->set_node_type(names().get_atom_type_name(prototype));
        }
        // Renamed before the next step, so that an unconnected port that came in as sdata is also
        // tied off under its new name.
        if (BSG_PORT* sdata = node->lookup_port("sdata", {0}))
            sdata->set_name("asdata");
        if (BSG_PORT* asdata = node->lookup_port("asdata", {0});
            asdata != nullptr && asdata->get_connection_type() == BSG_PORT::UNCONNECTED)
            asdata->set_connection_type(BSG_PORT::VCC);
        // A dffeas register must have a clear port; for other families its absence just ends the
        // import of the register.
        BSG_PORT* port = node->lookup_port("clrn", {0});
        if (has_dffeas_registers(family))
            BSGI_ASSERT(port != NULL);
        else if (port == nullptr)
            return;
        // The generator's clear is active low: the connection is seen through an inversion.
        switch (port->get_connection_type()) {
            case BSG_PORT::CONNECTED:
                port->set_connection_type(BSG_PORT::CONNECTED_INVERTED);
                break;
            case BSG_PORT::CONNECTED_INVERTED:
                port->set_connection_type(BSG_PORT::CONNECTED);
                break;
            case BSG_PORT::VCC:
                port->set_connection_type(BSG_PORT::GND);
                break;
            case BSG_PORT::GND:
                port->set_connection_type(BSG_PORT::VCC);
                break;
            // An unconnected clear stays unconnected.
            default:
                break;
        }
        return;
    }
    // Boundary ports get a node only when they are to be converted to virtual pins;
    // import_properties makes the same test to describe them.
    if (atom->is_boundary_port() && !bsgi_convert_bp_to_virtual_io())
        return;
    create_node(atom, connect, false);
}

// Nodes are keyed by atom name, and the contents are filled in only when the node is new. Calling
// this repeatedly for one atom, as the routing import may, therefore adds nothing twice. The
// created flag tells the caller whether further changes to the node are due.
BSG_NETLIST::CREATE_NODE_RETURN_VALUE BSGI_CDB_ATOM_IMPORTER::create_node(CDB_ATOM_NODE* atom, bool connect,
                                                                          bool routing) {
    const BSG_NETLIST::CREATE_NODE_RETURN_VALUE result =
        m_netlist->create_node_if_needed(names().get_atom_name(atom));
    if (result.created) {
        result.node->set_node_type(names().get_atom_type_name(atom));
        BSGI_CDB_ATOM_PARAMETER_IMPORTER().import_parameters(result.node, atom);
        import_ports(result.node, atom, connect, routing);
        import_properties(result.node, atom);
    }
    return result;
}

// The ports come from the port map for the atom's type, not from the terminals the atom happens to
// have, so unused ports appear on the node too, marked unconnected.
void BSGI_CDB_ATOM_IMPORTER::import_ports(BSG_NODE* node, CDB_ATOM_NODE* atom, bool connect, bool routing) {
    const CDB_WYSIWYG_TYPE type = atom->get_atom_type();
    // An atom without a physical implementation uses implementation 1 for the map lookup.
    const int impl = atom->has_physical_implementation() ? atom->get_physical_implementation() : 1;
    const CDB_WYSIWYG_PORT_MAP* map = WYS_INFO::get_port_map(type, impl);
    const int size = WYS_INFO::get_port_map_size(type, impl);
    for (int k = 0; k < size; ++k) {
        const CDB_WYSIWYG_PORT_MAP& record = map[k];
        // Kind 0 marks an input and kind 1 an output; bit_count is the number of ports made for
        // the record, indexed from 0.
        if (record.kind == 0)
            import_input_ports(node, atom, static_cast<DB_INPUT_PORT_TYPE>(record.port_type),
                               record.bit_count, connect, routing);
        else if (record.kind == 1)
            import_output_ports(node, atom, static_cast<DB_OUTPUT_PORT_TYPE>(record.port_type),
                                record.bit_count, connect);
        else
            BSGI_INTERNAL_ERROR("Unrecognized port type");
    }
}

// Makes one port per bit and settles its connection: unconnected, constant, or driven either
// directly or through an inversion. The inversion of the terminal is always weighed against the
// polarity of the port type.
void BSGI_CDB_ATOM_IMPORTER::import_input_ports(BSG_NODE* node, CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE type,
                                                int bit_count, bool connect, bool routing) {
    if (type >= 51 && type <= 54)
        return;
    // A register in this implementation keeps only input types 7 and 20.
    if (atom->is_register() && atom->get_physical_implementation() == k_phys_impl_register_pair &&
        type != 7 && type != 20)
        return;
    const INPUT_TYPE& input = input_type(type);
    const std::string& name = input.name;
    const KSYM symbol = input.symbol;
    const bool polarity = atom->get_port_polarity(type);
    std::vector<int> index(1);
    for (int i = 0; i < bit_count; ++i) {
        index[0] = i;
        // The first port with a given name and index wins; testing before the allocation means no
        // port is made that would not be added.
        if (node->lookup_port(name, index) != nullptr)
            continue;
        auto* port = new BSG_PORT(node, name, BSG_END_POINT::INPUT, index, BSG_PORT::CONNECTED);
        const CDB_ATOM_ITERM* term = atom->get_input_term(symbol, i);
        if (term == nullptr || !term->is_connected()) {
            port->set_connection_type(BSG_PORT::UNCONNECTED);
        } else {
            const bool inverted = term->is_inverted();
            const CDB_ATOM_OTERM* source = term->get_source(CDB_TRAVERSE::FLATTEN);
            if (source == nullptr) {
                // A connected term without a source is a constant. With polarity true, a term that
                // is not inverted gives VCC and an inverted one GND; with polarity false it is the
                // other way round.
                port->set_connection_type(inverted != polarity ? BSG_PORT::VCC : BSG_PORT::GND);
            } else {
                // In the routing import an output buffer fed straight from an input buffer gets no
                // net on that input. The port is still added, with the CONNECTED type it was
                // constructed with.
                const bool skip = connect && routing && skip_ibuf_driven_obuf_inputs() &&
                                  atom->is_io_obuf() && source->get_atom()->is_io_ibuf();
                if (connect && !skip)
                    port->connect_net(source_net_name(term));
                // The same rule as for constants: with polarity true an inverted term reads as
                // inverted, and with polarity false a term that is not inverted does. The type is
                // set even when connect is false and no net is attached.
                if (!skip)
                    port->set_connection_type(inverted == polarity ? BSG_PORT::CONNECTED_INVERTED
                                                                   : BSG_PORT::CONNECTED);
            }
        }
        port->get_properties().set_int("db_input_port_type", type);
        node->add_port(port);
    }
}

// Output ports have no inversion or constant to work out: a port is either unconnected or carries
// the net named after its own terminal.
void BSGI_CDB_ATOM_IMPORTER::import_output_ports(BSG_NODE* node, CDB_ATOM_NODE* atom,
                                                 DB_OUTPUT_PORT_TYPE type, int bit_count, bool connect) {
    if (atom->skip_output_port_type(type))
        return;
    const std::string& name = output_port_name(type);
    std::vector<int> index(1);
    for (int i = 0; i < bit_count; ++i) {
        const CDB_ATOM_OTERM* term = atom->get_output_term_by_type(type, i);
        index[0] = i;
        if (node->lookup_port(name, index) != nullptr)
            continue;
        auto* port = new BSG_PORT(node, name, BSG_END_POINT::OUTPUT, index, BSG_PORT::CONNECTED);
        node->add_port(port);
        // A missing term and one with no connection in the flattened view are treated alike. When
        // connect is false, a connected port keeps its CONNECTED type but has no net.
        if (term == nullptr || !cdb_is_connected(term, CDB_TRAVERSE::FLATTEN))
            port->set_connection_type(BSG_PORT::UNCONNECTED);
        else if (connect)
            port->connect_net(net_name(term));
        port->get_properties().set_int("db_output_port_type", type);
    }
}

// Records what the generator cannot get from the ports: the atom's id, the user's location and,
// for virtual pins, the pin's name, index and direction.
void BSGI_CDB_ATOM_IMPORTER::import_properties(BSG_NODE* node, CDB_ATOM_NODE* atom) {
    BSGI_COMPILER_PROXY* proxy = BSGI_COMPILER_PROXY::get_instance();
    BSG_PROPERTY_SET& properties = node->get_properties();
    properties.set_int("atom_id", static_cast<int>(atom->get_id()));
    // A converted boundary port counts as a virtual pin and gets no location property.
    const bool converted = atom->is_boundary_port() && bsgi_convert_bp_to_virtual_io();
    if (!converted) {
        const std::string location = proxy->get_user_location_string(atom);
        if (!location.empty())
            properties.set_string("location", location);
    }
    if (!proxy->is_virtual_pin(atom) && !converted)
        return;
    std::string name;
    std::vector<int> indices;
    bsgi_parse_port_text(names().get_pin_name(atom), name, indices);
    properties.set_string("virtual_pin", name);
    properties.set_int_pin("virtual_index", indices);
    const HDB_INSTANCE_NAME* instance = atom->get_instance_name();
    // Without an instance name the flag cannot be read, and the pin is then taken as an output.
    const bool input = instance != nullptr && instance->get_flag().test_flag(k_name_flag_input_pin);
    properties.set_string("virtual_direction", BSG_END_POINT::direction_to_str(
                                                   input ? BSG_END_POINT::INPUT : BSG_END_POINT::OUTPUT));
}

// Makes a pin from a pad, names its pad in the device when configuration data is available, and
// attaches its nets. The input terms are handled before the output terms, so the net driving the
// pad becomes the main net and the net the pad drives can become the second one.
void BSGI_CDB_ATOM_IMPORTER::import_pin(CDB_ATOM_NODE* atom) {
    BSGI_ASSERT(atom->is_pin());
    BSG_END_POINT::DIRECTION port_direction = BSG_END_POINT::INPUT;
    if (atom->is_input() && atom->is_output())
        port_direction = BSG_PORT::INOUT;
    else if (atom->is_input())
        port_direction = BSG_END_POINT::INPUT;
    else if (atom->is_output())
        port_direction = BSG_END_POINT::OUTPUT;
    else
        BSGI_INTERNAL_ERROR("unexpected pin type");

    BSGI_COMPILER_PROXY* proxy = BSGI_COMPILER_PROXY::get_instance();
    std::string name;
    std::vector<int> indices;
    bsgi_parse_port_text(names().get_pin_name(atom), name, indices);
    auto* new_pin = new BSG_PIN(m_netlist, name, port_direction, indices);
    m_netlist->add_pin(new_pin);

    // The name comes from the device pad if there is one, from the atom's path with a prefix for a
    // UIB pad, and otherwise from the bare path. The last case is allowed only where the pin table
    // is optional; elsewhere a missing pad is an internal error.
    if (proxy->bcm_data_available()) {
        std::string icd;
        if (const DEV_PAD* pad = BSGI_DEV_PROXY::get_instance().get_pad_of_atom(atom)) {
            icd = pad->get_string_data(k_pad_icd_name);
        } else if (CUT_ATOM_IO::is_uib_pad(atom)) {
            const std::string path = atom->get_string_hpath();
            icd = "uib_microbump_pad_" + path;
            bsgi_debug_printf(2,
                              "Warning: could not find DEV_PAD for the UIB atom: %s! Will use the following "
                              "icd_name: %s\n",
                              path.c_str(), icd.c_str());
        } else {
            if (!proxy->is_pintable_optional())
                BSGI_INTERNAL_ERROR("Could not get dev_pad for atom!");
            icd = atom->get_string_hpath();
            bsgi_debug_printf(2, "Warning: ignoring missing DEV_PAD for the atom: %s! Using icd_name: %s\n",
                              icd.c_str(), icd.c_str());
        }
        new_pin->get_properties().set_string("icd_name", icd);
    }
    if (proxy->is_korvane_generated_pin(atom))
        new_pin->get_properties().set_string("is_korvane_generated_pin", "korvane_generated_pin");

    for (auto it = atom->begin_iterm(); it != atom->end_iterm(); ++it) {
        if (!is_driven(*it) || (*it)->get_port_type() == k_pin_input_skipped)
            continue;
        // At most one input term may supply a net, so a second driven one stops the import here.
        BSGI_ASSERT(new_pin->get_net() == NULL);
        new_pin->connect_net(source_net_name(*it));
    }
    for (auto it = atom->begin_oterm(); it != atom->end_oterm(); ++it) {
        if (!cdb_is_connected(*it, CDB_TRAVERSE::FLATTEN) || (*it)->get_port_type() == k_pin_output_skipped)
            continue;
        const std::string& net = net_name(*it);
        // A bidirectional pad driven by net a and driving net b ends with a as its main net and b
        // as its bidirectional net. If no net is attached yet, or the name is the same, the
        // output's net goes to the main connection.
        if (new_pin->get_net() != nullptr && new_pin->get_net()->get_name() != net) {
            // A second, different net is legal only on an INOUT pin, and the next check allows
            // just one of them.
            BSGI_ASSERT(port_direction == BSG_PORT::INOUT);
            BSGI_ASSERT(new_pin->get_bidir_net() == NULL);
            new_pin->set_bidir_net(net);
        } else {
            new_pin->connect_net(net);
        }
    }
}
