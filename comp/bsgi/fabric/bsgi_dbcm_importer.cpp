/*
 * Carries the device's configuration database over into a netlist. A proxy, built at its first
 * use, opens the database and hands out the chip after checking that the manager still lives. The
 * block importer turns a block instance into a node: first its ports, then the inversions of its
 * inputs, then its configuration as bits or parameters, and last the tie-offs. Changes of type and
 * polarity go into the caller's recipe as operations. The nodes are remembered per block, and the
 * fixed connections are imported from that map, so the block nodes have to be created first.
 */
#include "fabric/bsgi_dbcm_importer.h"

#include <algorithm>
#include <cctype>
#include <iostream>
#include <memory>

#include "bsgi_assert.h"
#include "bsgi_dbcm_proxy_sys.h"
#include "bsgi_flow_tracker_sys.h"
#include "cmp_bsg.h"
#include "core_cfg_ini.h"
#include "devstore_dbcm.h"
#include "fabric/bsgi_fcd_importer.h"
#include "fabric/bsgi_tie_off.h"
#include "netlist/bsgi_asm_bits_converter.h"
#include "netlist/bsgi_cdb_block_mapper.h"
#include "netlist/bsgi_compiler_proxy.h"
#include "netlist/bsgi_dygr_proxy.h"
#include "netlist/bsgi_port_text.h"

namespace {
constexpr const char* k_io_block_prefix = "io48tilelvds_";
}  // namespace

BSGI_DBCM_PROXY& BSGI_DBCM_PROXY::get_instance() {
    static BSGI_DBCM_PROXY s_proxy;
    return s_proxy;
}

BSGI_DBCM_PROXY::BSGI_DBCM_PROXY() {
    m_dbcm_db_manager = DBCM_DB_MANAGER::get_or_create_instance();
    BSGI_ASSERT(m_dbcm_db_manager);
    const auto part = static_cast<DEV_PART_ENUM>(BSGI_DEV_PROXY::get_instance().get_part_enum());
    // The part is taken from the device proxy, which therefore has to know its device before this
    // object is first asked for.
    m_dbcm_chip = m_dbcm_db_manager->read_or_create_chip(part);
    BSGI_ASSERT(m_dbcm_chip);
    m_dbcm_db_manager->load_asm_data();
    bsgi_debug_printf(2, "Copying borrowed bits to lent bits");
    // The copy works on the manager's chip 0, looked up after the chip was read or created above.
    // It runs once, as this constructor serves the single instance.
    DBCM_CHIP* first_chip = m_dbcm_db_manager->get_chip(0);
    BSGI_ASSERT(first_chip);
    first_chip->copy_borrowed_bits_to_lent_bits(2);
}

// The pointer is handed over for the test without being followed, because the manager may already
// be gone.
void bsgi_check_dbcm_manager(const DBCM_DB_MANAGER* manager) {
    if (!DBCM_DB_MANAGER::is_alive(manager))
        BSGI_INTERNAL_ERROR("DBCM manager of the bridge was released");
}

void BSGI_DBCM_PROXY::check_manager() const {
    bsgi_check_dbcm_manager(m_dbcm_db_manager);
}

// Use this getter rather than the member: the check in it turns access after the manager's release
// into an internal error instead of a read through a stale pointer.
DBCM_CHIP* BSGI_DBCM_PROXY::get_chip() const {
    check_manager();
    return m_dbcm_chip;
}

DBCM_DEVICE* BSGI_DBCM_PROXY::get_device() const {
    return get_chip()->get_device();
}

// Adds to the set without clearing it, so types from earlier calls remain. Without a device the
// set is left as it is.
void BSGI_DBCM_PROXY::get_block_types(std::set<std::string>& types) const {
    const DBCM_DEVICE* device = get_device();
    if (device == nullptr)
        return;
    const DBCM_TREE& tree = device->get_tree();
    for (DBCM_TREE::NODE child : tree.get_children(DBCM_TREE::ROOT)) {
        const BCM_SCOPED_SYMBOL symbol = tree.get_type(child);  // a foreign symbol is an internal error
        const std::string type(symbol.get().str());
        // rfind with position 0 tests just the beginning of the type, so the prefix further inside
        // a name does not count.
        if (cfg_is_on("skip_io_blocks", false) && type.rfind(k_io_block_prefix, 0) == 0)
            continue;
        types.insert(type);
    }
}

// ---- block importer ----

namespace {

constexpr const char* k_soc_sdm = "soc_sdm";

std::string upper(std::string text) {
    // The character passes through unsigned char because toupper is undefined for negative values.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// Bit-field kinds of segments and of words, in the order their parameters are written.
struct BIT_KIND {
    int kind;
    const char* name;
};
constexpr BIT_KIND k_segment_kinds[] = {{3, "CFF_SEGMENT"},
                                        {8, "CFF_SEGMENT"},
                                        {6, "BEADBUS_SEGMENT"},
                                        {12, "BEADBUS_0_SEGMENT"},
                                        {13, "BEADBUS_1_SEGMENT"}};
constexpr BIT_KIND k_word_kinds[] = {{2, "CRAM_DATA"}, {4, "ERAM_DATA"}, {9, "AVMM_DATA"}};

// The width is the number of characters, so leading zeros count: "0101" gives 4'b0101.
std::string bit_literal(const std::string& bits) {
    return std::to_string(bits.size()) + "'b" + bits;
}

std::string segment_text(const BSGI_ASM_BITS_CONVERTER& converter, const ASM2_ABITS& abits, int kind,
                         size_t segment) {
    // Kinds 3, 8 and 6 have conversions of their own. A kind added to the segment table without a
    // case here takes the general one.
    switch (kind) {
        case 3:
            return converter.get_cff_segment_bits(abits, segment);
        case 8:
            return converter.get_cff_segment_bits_kind8(abits, segment);
        case 6:
            return converter.get_beadbus_segment_bits(abits, segment);
        default:
            return converter.get_segment_bits(abits, kind, segment);
    }
}

// The attribute's value text from an instance's custom or direct attribute; "" and false for none.
template <class INSTANCE>
bool attribute_value(const INSTANCE& instance, const DBCM_INTENT::ATTRIBUTE& attribute, std::string& value) {
    // A custom setting wins over a direct one when an attribute allows both. When neither is set
    // the value is left as passed in, so callers pass a fresh string.
    if (attribute.custom && instance.custom_attr_exists_and_set(attribute.attribute)) {
        value = "\"" + instance.get_symbol(attribute.attribute).str() + "\"";
        return true;
    }
    if (attribute.direct && instance.direct_attr_exists_and_set(attribute.attribute)) {
        value = BSGI_DBCM_ICD_BLOCK_IMPORTER::bit_vector_text(instance.get_bitvec(attribute.attribute));
        return true;
    }
    return false;
}

// The result can be null for a block the chip has no instance of, and callers have to test it.
const DBCM_INSTANCE* dbcm_instance_of(const BSGI_ICD_BLOCK_INSTANCE& block) {
    return BSGI_DBCM_PROXY::get_instance().get_chip()->get_instance(dbcm_symbol(block.get_uid()));
}

}  // namespace

BSGI_DBCM_ICD_BLOCK_IMPORTER::BSGI_DBCM_ICD_BLOCK_IMPORTER() {
    BSGI_COMPILER_PROXY* proxy = BSGI_COMPILER_PROXY::get_instance();
    // Owned by this object and deleted in its destructor.
    m_tie_off_manager = new BSGI_TIE_OFF_MANAGER();
    // The family test outranks the other two: with family 50 the dynamic flattener stays off even
    // if the setting asks for it. The choice is made once and holds for the importer's life.
    m_use_dynamic_flattener =
        (cfg_is_on("bsgi_use_dynamic_dbcm_flattener", false) || proxy->is_udm_based_device()) &&
        proxy->get_base_family_enum() != static_cast<DEV_FAMILY_ENUM>(50);
}

BSGI_DBCM_ICD_BLOCK_IMPORTER::~BSGI_DBCM_ICD_BLOCK_IMPORTER() {
    delete m_tie_off_manager;
}
void bsgi_get_dbcm_block_types(std::set<std::string>& types) {
    BSGI_DBCM_PROXY::get_instance().get_block_types(types);
}

// The order of the steps matters. The inversions look up ports by name and treat a missing one as
// an internal error, so the ports come first. The node enters the map at the very end, so until
// then lookup_block_node gives null for this block.
BSG_NODE* BSGI_DBCM_ICD_BLOCK_IMPORTER::create_block_node(const BSGI_ICD_BLOCK_INSTANCE& block,
                                                          BSG_NETLIST* netlist, BSG_RECIPE* recipe) {
    // A block may be imported once per importer; a second call for it is an internal error.
    BSGI_ASSERT(m_uid_bsg_node_map.find(block) == m_uid_bsg_node_map.end());
    DBCM_CHIP* chip = BSGI_DBCM_PROXY::get_instance().get_chip();
    // A block the chip keeps no configuration instance of is read as an instance without data.
    const KSYM uid = dbcm_symbol(block.get_uid());
    // Declared outside the if because it owns the empty instance that is read until the method
    // returns.
    std::unique_ptr<DBCM_INSTANCE> no_data;
    const DBCM_INSTANCE* instance = chip->get_instance(uid);
    if (instance == nullptr) {
        no_data = std::make_unique<DBCM_INSTANCE>(uid);
        instance = no_data.get();
    }
    // Together with the call below this makes sure that the node is new and carries no ports or
    // parameters from elsewhere.
    BSGI_ASSERT(netlist->lookup_node(block.get_uid()) == NULL);

    BSG_NODE* node = netlist->create_node_if_needed(block.get_uid()).node;
    // The device's intent instance types a configuration instance that carries no type of its own.
    const std::string node_type =
        instance->get_type().is_null() ? block.get_block_type() : instance->get_type().str();
    node->set_node_type(node_type);
    const DBCM_INTENT* intent = instance->get_intent();
    if (intent != nullptr && intent->get_ihc_ports() != nullptr &&
        intent->get_ihc_ports()->get_num_ports() != 0) {
        import_ports(node, *intent);
    } else {
        // Data without IHC lists: the device's ports of the intent instance, bidirectional.
        const DBCM_DEVICE* device = chip->get_device();
        for (const DBCM_PORT_HANDLE port : device->get_instance_ports(uid)) {
            std::string name;
            std::vector<int> bus_indices;
            bsgi_parse_port_text(device->get_port_name(port), name, bus_indices);
            // A port whose name and indices the node already has is skipped, so repeated entries
            // in the device's list give one port.
            if (node->lookup_port(name, bus_indices) == nullptr)
                node->add_port(
                    new BSG_PORT(node, name, BSG_END_POINT::INOUT, bus_indices, BSG_PORT::UNCONNECTED));
        }
    }
    // The inversions and the tie-offs trace the same ports.
    const BSGI_CRF_SRC_TRACE_SCOPE traces;
    // Needs the ports added above, whichever of the two sources they came from.
    import_rpi_inversions(node, recipe, *instance);

    const std::string flow = BSGI_FLOW_TRACKER::get_instance().get_flow_type(node_type);
    if (flow == "bits") {
        import_block_bits(node, *instance, chip);
        // The new type is an operation of the recipe, not a change made here. A node of type "abc"
        // is to become "abc_bit_wrapper" in this flow and "abc_sw_wrapper" in the other.
        recipe->add_operation(BSG_CHANGE_NODE_TYPE_OP(node, node_type + "_bit_wrapper"));
    } else if (flow == "bcm") {
        const bool soc_sdm = block.get_uid().find(k_soc_sdm) != std::string::npos;
        // A hierarchical netlist takes precedence over both flatteners, and firmware bits are not
        // imported on that path.
        if (netlist->m_hierarchical_intent) {
            import_hierarchical_intent_params(node, instance);
        } else if (m_use_dynamic_flattener) {
            // The parameter import returns early for the intent "soc_sdm", so for such a block the
            // firmware bits are what gets written.
            const DBCM_FLAT_INSTANCE flat(get_flat_intent(*instance), chip, instance->get_name());
            import_flat_intent_params(node, flat);
            if (soc_sdm)
                import_fw_bits(node, *instance, chip);
        } else {
            // The flattened instance is owned here and freed when the branch ends.
            const std::unique_ptr<DBCM_FLATTENED_INSTANCE> flattened(chip->flatten(*instance));
            import_flattened_intent_params(node, flattened.get());
            if (soc_sdm)
                import_fw_bits(node, *instance, chip);
        }
        recipe->add_operation(BSG_CHANGE_NODE_TYPE_OP(node, node_type + "_sw_wrapper"));
    } else {
        const std::string text =
            "BSG_NODE with node type " + node_type + " has unsupported flow type " + flow;
        BSGI_INTERNAL_ERROR(text.c_str());
    }
    // Keyed by type and not by block, so further blocks of the same type write the same property
    // again.
    netlist->get_properties().set_string(node_type, flow);
    // Has to stay inside this method's trace scope, which ends on return, to share the traces with
    // the inversions.
    m_tie_off_manager->apply_tie_offs(node, recipe);
    m_uid_bsg_node_map.emplace(block, node);
    return node;
}

BSG_NODE* BSGI_DBCM_ICD_BLOCK_IMPORTER::lookup_block_node(const BSGI_ICD_BLOCK_INSTANCE& block) const {
    auto it = m_uid_bsg_node_map.find(block);
    return it != m_uid_bsg_node_map.end() ? it->second : nullptr;
}

void BSGI_DBCM_ICD_BLOCK_IMPORTER::import_ports(BSG_NODE* node, const DBCM_INTENT& intent) {
    const IHC_BLOCK* ports = intent.get_ihc_ports();
    if (ports == nullptr)
        return;
    // Ports are added class by class in the order of their ids. A class without ports has equal
    // begin and end ids and adds nothing.
    for (int port_class = 1; port_class <= 3; ++port_class)
        for (int id = ports->begin_port_id(port_class); id != ports->end_port_id(port_class); ++id)
            add_ihc_port(node, *ports->get_port_from_id(id));
}

void BSGI_DBCM_ICD_BLOCK_IMPORTER::add_ihc_port(BSG_NODE* node, const IHC_PORT& ihc_port) {
    BSG_END_POINT::DIRECTION direction;
    // The bidirectional test comes first, so a port that also answers as input or output still
    // becomes INOUT. A port with none of the three answers is an internal error, which never
    // returns, so the direction is set whenever it is used.
    if (ihc_port.is_inout())
        direction = BSG_END_POINT::INOUT;
    else if (ihc_port.is_input())
        direction = BSG_END_POINT::INPUT;
    else if (ihc_port.is_output())
        direction = BSG_END_POINT::OUTPUT;
    else
        BSGI_INTERNAL_ERROR("Unexpected IHC port type");
    std::string name;
    std::vector<int> bus_indices;
    bsgi_parse_port_text(ihc_port.get_name(), name, bus_indices);
    auto port = std::make_unique<BSG_PORT>(node, name, direction, bus_indices, BSG_PORT::CONNECTED);
    // The port ends up UNCONNECTED, like those taken from the device's port list. The node
    // receives it in the next step, and until then the unique_ptr would free it if something
    // throws.
    port->set_connection_type(BSG_PORT::UNCONNECTED);
    node->add_port(port.release());
}

// Collects inversions from two sources: the block's own settings, and the settings on ports found
// by tracing inputs that are fed through fixed connections.
void BSGI_DBCM_ICD_BLOCK_IMPORTER::import_rpi_inversions(BSG_NODE* node, BSG_RECIPE* recipe,
                                                         const DBCM_INSTANCE& instance) {
    // Read at the first call and kept for the process, so a later change of the setting has no
    // effect.
    static const bool s_import_rpi = cfg_is_on("bsgi_enable_import_rpi", true);
    if (!s_import_rpi)
        return;
    const DBCM_CHIP* chip = BSGI_DBCM_PROXY::get_instance().get_chip();
    const DBCM_DEVICE* device = chip->get_device();
    // Both conditions are needed to skip: other location kinds are still imported in routing mode.
    if (device->get_location_kind() == DBCM_DEVICE::LOC_BCM_SETTING &&
        BSGI_FLOW_TRACKER::get_instance().is_routing_mode())
        return;

    const DBCM_RPI& rpi = chip->get_rpi(instance.get_location());
    for (auto it = rpi.rpi_begin(); it != rpi.rpi_end(); ++it) {
        // An entry can exist with its bit off, which means no inversion.
        if (!it->second)
            continue;
        const BSG_PORT* port = node->lookup_full_port_string(device->get_rpi_port_text(it->first));
        BSGI_ASSERT(port);
        // Inversion is meant for inputs and bidirectional ports. A setting that leads to an
        // output, or to no port at all, is an internal error.
        BSGI_ASSERT(port->get_direction() != BSG_END_POINT::OUTPUT);
        recipe->add_operation(BSG_INVERT_PORT_OP(port));
    }

    std::vector<uint32_t> gids;
    bsgi_dygr_get_block_ports_with_fcd_fanin(BSGI_DEV_PROXY::get_instance().get_route_proxy(),
                                             node->get_name(), gids);
    // The mapper is fetched just when there are ports to look at. Otherwise it stays null, and the
    // loop below does not run.
    const BSGI_CDB_BLOCK_MAPPER* mapper = gids.empty() ? nullptr : BSGI_CDB_BLOCK_MAPPER::get_instance();
    for (uint32_t gid : gids) {
        const std::shared_ptr<const BSGI_DYGR_CRF_SRC_TRACER> tracer = bsgi_crf_src_trace(gid);
        // The null test must come before the mapper is asked about the block. Ports are also
        // passed over when that block is mapped, or when the trace met no ports whose setting
        // could be read.
        if (tracer->m_first_other_block.is_null() || mapper->is_mapped_block(tracer->m_first_other_block) ||
            tracer->m_crf_port_gids.empty())
            continue;
        const BSG_PORT* bsg_port = BSGI_ICD_INSTANCE_PORT(gid).lookup_bsg_port(node->get_netlist());
        BSGI_ASSERT(bsg_port);
        BSGI_ASSERT(bsg_port->get_direction() != BSG_END_POINT::OUTPUT);
        // The question concerns the ports at the far end of the trace, but the inversion is
        // applied to this block's port.
        if (needs_rpi_inversion(bsg_port, recipe, tracer->m_crf_port_gids))
            recipe->add_operation(BSG_INVERT_PORT_OP(bsg_port));
    }
}

bool BSGI_DBCM_ICD_BLOCK_IMPORTER::needs_rpi_inversion(const BSG_PORT*, BSG_RECIPE*,
                                                       const std::set<unsigned>& crf_gids) {
    const DBCM_CHIP* chip = BSGI_DBCM_PROXY::get_instance().get_chip();
    const DBCM_DEVICE* device = chip->get_device();
    const BSGI_CDB_BLOCK_MAPPER* mapper = BSGI_CDB_BLOCK_MAPPER::get_instance();
    bool invert = false;
    // One inverting port is enough. Inversions are not counted against each other, so two of them
    // still give true.
    for (unsigned gid : crf_gids) {
        const BSGI_ICD_INSTANCE_PORT port(gid);
        const BSGI_ICD_BLOCK_INSTANCE block = port.get_block_instance();
        const DBCM_INSTANCE* instance = dbcm_instance_of(block);
        // A block without a configuration instance has no location to look up and adds no
        // inversion.
        if (instance == nullptr)
            continue;
        const DBCM_RPI& rpi = chip->get_rpi(instance->get_location());
        const uint64_t key =
            device->get_rpi_key(instance->get_location(), dbcm_symbol(bsgi_dygr_get_port_map_name(port)));
        // The presence of the setting is asked before its bit, so a port without one counts as not
        // inverted. Ports of mapped blocks do not count either.
        if (rpi.has_rpi_setting(key) && rpi.get_rpi_bit(key) && !mapper->is_mapped_block(block))
            invert = true;
    }
    return invert;
}

// ---- configuration parameters ----

std::string BSGI_DBCM_ICD_BLOCK_IMPORTER::make_param_name(const std::string& name) {
    return "P_" + upper(name);
}

std::string BSGI_DBCM_ICD_BLOCK_IMPORTER::bit_vector_text(const KTL_BOOL_VECTOR& bits) {
    // Bit 0 is written rightmost, as in a Verilog literal. Of 4 bits with just bit 1 set, index 4
    // - 1 - 1 = 2 becomes '1', which gives 4'b0010.
    std::string text(bits.size(), '0');
    for (size_t i = 0; i < bits.size(); ++i)
        if (bits.test(i))
            text[bits.size() - 1 - i] = '1';
    return bit_literal(text);
}

// Flattening is done once per type name, and later instances of that type get the stored result.
// This relies on instances of one type sharing the same intent.
const DBCM_FLAT_INTENT& BSGI_DBCM_ICD_BLOCK_IMPORTER::get_flat_intent(const DBCM_INSTANCE& instance) {
    const std::string type = instance.get_type().str();
    auto it = m_flat_intent_cache.find(type);
    if (it != m_flat_intent_cache.end())
        return it->second;
    const DBCM_INTENT* bcm_intent = instance.get_intent();
    // Reached just for a type not yet stored, so its first instance must have an intent.
    BSGI_ASSERT(bcm_intent != NULL);
    const auto insertion = m_flat_intent_cache.emplace(type, m_flattener.flatten(*bcm_intent));
    BSGI_ASSERT(insertion.second);
    return insertion.first->second;
}

void BSGI_DBCM_ICD_BLOCK_IMPORTER::import_block_bits(BSG_NODE* node, const DBCM_INSTANCE& instance,
                                                     DBCM_CHIP* chip) {
    BSGI_ASM_BITS_CONVERTER& converter = BSGI_ASM_BITS_CONVERTER::get_instance();
    // Used after the flattened instances of the branches below are destroyed, so what the
    // converter returns must not point into them.
    const ASM2_ABITS* abits = nullptr;
    if (m_use_dynamic_flattener) {
        const DBCM_FLAT_INSTANCE flat(get_flat_intent(instance), chip, instance.get_name());
        std::cout << "Bits Progress here\n";
        abits = converter.get_abits_unflattened(instance, flat);
    } else {
        const std::unique_ptr<DBCM_FLATTENED_INSTANCE> flattened(chip->flatten(instance));
        abits = converter.get_abits(instance, *flattened);
    }
    // Missing bits are not fatal: the node stays without bit parameters, and the caller goes on
    // with its type change and tie-offs.
    if (abits == nullptr) {
        std::cout << "Warning: Failed to import ASM bits for the node '" << node->get_name() << "'!\n";
        return;
    }
    for (const BIT_KIND& kind : k_segment_kinds) {
        const size_t segments = abits->get_segment_widths(kind.kind).size();
        for (size_t s = 0; s < segments; ++s) {
            const std::string bits = segment_text(converter, *abits, kind.kind, s);
            // An empty segment gives no parameter but keeps its number. If segment 1 of three is
            // empty, the names end in 0 and 2.
            if (!bits.empty())
                node->add_param(kind.name + std::to_string(s), bit_literal(bits), "");
        }
    }
    for (const BIT_KIND& kind : k_word_kinds) {
        const ASM2_ABITS_FIELD* field = abits->get_field(kind.kind);
        if (field == nullptr)
            continue;
        for (int r = 0; r < field->get_word_count(); ++r) {
            std::string bits;
            // Runs from the highest bit down, because the literal has bit 0 at its right end. Each
            // word becomes a parameter of its own, numbered from 0.
            for (int j = field->get_word_width() - 1; j >= 0; --j)
                bits += converter.get_bit_text(r, j, *field);
            node->add_param(kind.name + std::to_string(r), bit_literal(bits), "");
        }
    }
}

void BSGI_DBCM_ICD_BLOCK_IMPORTER::import_flattened_intent_params(BSG_NODE* node,
                                                                  const DBCM_FLATTENED_INSTANCE* instance) {
    const DBCM_INTENT* intent = instance->get_intent();
    // The attributes of this intent are left out; create_block_node adds its firmware bits
    // instead.
    if (intent->get_intent_name() == k_soc_sdm)
        return;
    for (const DBCM_INTENT::ATTRIBUTE& attribute : intent->get_attribute_table()) {
        std::string value;
        // Attributes that are not set give no parameter.
        if (attribute_value(*instance, attribute, value))
            node->add_param(make_param_name(attribute.attribute.str()), value, attribute.type.str());
    }
}

void BSGI_DBCM_ICD_BLOCK_IMPORTER::import_flat_intent_params(BSG_NODE* node,
                                                             const DBCM_FLAT_INSTANCE& instance) {
    const DBCM_FLAT_INTENT& intent = instance.get_intent();
    if (intent.get_type() == k_soc_sdm)
        return;
    for (int i = 0; i < intent.get_nattributes(); ++i) {
        if (!instance.is_attribute_defined(i))
            continue;
        const std::string name = intent.get_attribute_name(i);
        const std::string path = intent.get_path_name(intent.get_path_index_for_attribute(i));
        std::string value;
        // Type 0 holds a symbol and is written as a quoted string, type 1 holds bits and is
        // written as a sized literal.
        switch (intent.get_attribute_type(i)) {
            case 0: {
                const KSYM symbol = instance.get_custom_attribute_value(i);
                std::string text = symbol.str();
                // A setting is made unique by the path of its attribute: path "pll" and text
                // "fast" give "PLL__FAST". A text that already begins with the path, or a standard
                // setting, is kept with its case. An empty path counts as already present.
                if (text.rfind(path, 0) != 0 && !DBCM::is_standard_setting(symbol))
                    text = upper(path + "__" + text);
                value = "\"" + text + "\"";
                break;
            }
            case 1:
                value = bit_vector_text(instance.get_direct_attribute_value(i));
                break;
            default:
                break;
        }
        node->add_param(make_param_name(name), value, "OOO");
    }
}

// Walks the instance tree depth first with a stack of its own, so a deep hierarchy does not use up
// the call stack. An instance's parameters are written when it is entered, hence before those of
// its children.
void BSGI_DBCM_ICD_BLOCK_IMPORTER::import_hierarchical_intent_params(BSG_NODE* node,
                                                                     const DBCM_INSTANCE* top) {
    // Each frame is an instance whose children are still to visit, from the next child on.
    struct FRAME {
        const DBCM_INSTANCE* instance;
        size_t next_child;
    };
    std::vector<FRAME> stack;
    // Holds exactly the instances now on the stack. An instance reached again on another branch is
    // therefore no loop.
    std::set<const DBCM_INSTANCE*> on_path;
    // A null instance, such as a child the parent does not have, fails the assertion here just
    // like one without an intent.
    const auto enter = [&](const DBCM_INSTANCE* instance) {
        const DBCM_INTENT* bcm_intent = instance != nullptr ? instance->get_intent() : nullptr;
        BSGI_ASSERT(bcm_intent != NULL);
        const std::string path = instance->get_path_str("__", false, false);
        // Returning before the push leaves out the instance together with everything below it.
        if (path.find(k_soc_sdm) != std::string::npos)
            return;
        // The first path element is the block itself and is dropped. For "top__a__b" the prefix is
        // "a__b__", so attribute "mode" becomes P_A__B__MODE, and the top instance gets no prefix.
        const size_t sep = path.find("__");
        const std::string prefix = sep == std::string::npos ? std::string() : path.substr(sep + 2) + "__";
        for (const DBCM_INTENT::ATTRIBUTE& attribute : bcm_intent->get_attribute_table()) {
            std::string value;
            if (attribute_value(*instance, attribute, value))
                node->add_param(make_param_name(prefix + attribute.attribute.str()), value,
                                attribute.type.str());
        }
        stack.push_back({instance, 0});
        on_path.insert(instance);
    };
    enter(top);
    while (!stack.empty()) {
        FRAME& frame = stack.back();
        const std::vector<KSYM>& children = frame.instance->get_intent()->get_child_table();
        // The children are done, so the instance leaves the path along with its frame, and the two
        // containers stay in step.
        if (frame.next_child == children.size()) {
            on_path.erase(frame.instance);
            stack.pop_back();
            continue;
        }
        // Copied out of the frame because entering the child may grow the stack and move the
        // frames. The reference must not be used after that, which is also why the child counter
        // is advanced beforehand.
        const DBCM_INSTANCE* parent = frame.instance;
        const DBCM_INSTANCE* child = parent->get_child_instance(children[frame.next_child++]);
        // Without this check an instance that is its own ancestor would keep the walk running and
        // the stack growing.
        if (child != nullptr && on_path.count(child) != 0) {
            const std::string text = "intent hierarchy loops at " + parent->get_path_str("__", false, false);
            BSGI_INTERNAL_ERROR(text.c_str());
        }
        enter(child);
    }
}

void BSGI_DBCM_ICD_BLOCK_IMPORTER::import_fw_bits(BSG_NODE* node, const DBCM_INSTANCE& instance,
                                                  DBCM_CHIP* chip) {
    const DBCM_FW_BITS_TABLE* table = chip->get_fw_bits_table();
    // A chip without the table has no firmware bits to give, which is not an error.
    if (table == nullptr)
        return;
    for (const DBCM_FW_BITS_TABLE::ENTRY& entry : table->get_entries()) {
        if (entry.pairs.empty())
            continue;
        std::set<std::string> unique_rtl_paths;
        std::set<std::string> unique_uids;
        for (const auto& [uid, rtl_path] : entry.pairs) {
            unique_uids.insert(uid.str());
            unique_rtl_paths.insert(rtl_path);
        }
        // The pairs of an entry must agree on one instance and one path. This is checked before
        // comparing with the wanted instance, so a mixed entry is an internal error whichever
        // block is being imported.
        BSGI_ASSERT(unique_rtl_paths.size() == 1 && unique_uids.size() == 1);
        if (*unique_uids.begin() != instance.get_name().str())
            continue;
        std::string name;
        // The path becomes a parameter name: "a/b" gives "A__B". Unlike the attribute parameters
        // it gets no "P_" in front.
        for (char c : *unique_rtl_paths.begin())
            name += c == '/' ? std::string("__")
                             : std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
        // Each hex digit stands for 4 bits, leading zeros included: "0F" gives 8'h0F.
        node->add_param(name, std::to_string(4 * entry.hex.size()) + "'h" + entry.hex, "FW BITS");
    }
}

// ---- fixed connections ----

void BSGI_DBCM_ICD_BLOCK_IMPORTER::import_fcd_connections(BSG_NETLIST* netlist) {
    // One importer serves the whole loop and gets this object along with the netlist. Blocks
    // without a node in the map are not visited.
    BSGI_FCD_IMPORTER importer(this, netlist);
    for (const auto& [block, node] : m_uid_bsg_node_map) {
        std::cout << "FCD_IMPORT: " << block.get_name() << "\n";
        auto recipe = std::make_unique<BSG_RECIPE>();
        importer.import_block(recipe.get(), block);
        // Printed before the recipe is handed over, because release leaves the pointer empty.
        std::cout << recipe->to_string();
        netlist->get_recipes().add_recipe(recipe.release());
    }
}

// The same walk for the routing flow, with the importer's routing variant called per block.
void BSGI_DBCM_ICD_BLOCK_IMPORTER::import_fcd_connections_routing(BSG_NETLIST* netlist) {
    BSGI_FCD_IMPORTER importer(this, netlist);
    const BSGI_CDB_BLOCK_MAPPER* mapper = BSGI_CDB_BLOCK_MAPPER::get_instance();
    for (const auto& [block, node] : m_uid_bsg_node_map) {
        // Blocks whose name the mapper has in its index are passed over and get no recipe, not
        // even an empty one.
        if (mapper->in_block_name_index(block.get_name()))
            continue;
        std::cout << "FCD_IMPORT: " << block.get_name() << "\n";
        auto recipe = std::make_unique<BSG_RECIPE>();
        importer.import_block_routing(recipe.get(), block);
        std::cout << recipe->to_string();
        netlist->get_recipes().add_recipe(recipe.release());
    }
}
