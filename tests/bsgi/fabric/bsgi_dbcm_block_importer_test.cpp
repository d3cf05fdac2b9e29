/*
 * Checks how the block importer turns configuration instances of the chip into netlist nodes. Each
 * test registers a flow for a block type in the flow tracker, adds instances to the fixture's
 * chip, and calls create_block_node with a netlist and a recipe. It then compares the node's ports
 * and parameters, the recipe's operations and any internal error as text. The flow decides the
 * content: "bcm" gives attribute parameters, "bits" gives assembler bit parameters. Tracker,
 * compiler proxy and INI switches are state outside the importer, so tests set them before making
 * it.
 */
#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "bsgi_bridge_fixture.h"
#include "bsgi_flow_tracker_sys.h"
#include "cmp_bsg.h"
#include "devstore_asmmdb.h"
#include "fabric/bsgi_dbcm_importer.h"
#include "netlist/bsgi_cdb_block_mapper.h"
#include "netlist/bsgi_compiler_proxy.h"
#include "netlist/bsgi_flow_tracker.h"
#include "testkit.h"

namespace bsgi_dbcm_block_importer_test {

using bsgi_bridge_fixture::BSGI_BRIDGE_FIXTURE;

// Gives each test a clean flow tracker, an initialised project and a live block mapper. Tear-down
// goes the opposite way: the mapper goes first, while the project it was made under still exists,
// and the base fixture unloads the project last.
class BsgiDbcmBlockImporter : public BSGI_BRIDGE_FIXTURE {
  protected:
    void SetUp() override {
        BSGI_BRIDGE_FIXTURE::SetUp();
        BSGI_FLOW_TRACKER::get_instance().reset();
        bsgi_init_project();
        m_mapper = std::make_unique<BSGI_CDB_BLOCK_MAPPER>();
    }
    void TearDown() override {
        m_mapper.reset();
        BSGI_FLOW_TRACKER::get_instance().reset();
        BSGI_BRIDGE_FIXTURE::TearDown();
    }

    // The cast is unchecked and relies on the singleton being the implementation class. Tests need
    // that class for record_flow and set_routing_mode.
    static BSGI_FLOW_TRACKER_IMPL& tracker() {
        return static_cast<BSGI_FLOW_TRACKER_IMPL&>(BSGI_FLOW_TRACKER::get_instance());
    }

    // A configuration instance of the chip of the type, whose intent is named after the type.
    static DBCM_INSTANCE* add_block(const std::string& name, const std::string& type) {
        // The type symbol and the intent name are set to the same text, so a test can register its
        // flow under that one name.
        DBCM_INSTANCE* instance = dbcm_chip()->get_impl()->add_instance(name);
        instance->set_type(dbcm_symbol(type));
        instance->edit_intent()->set_intent_name(type);
        return instance;
    }

    // The node's parameters, one "name=value:type" each.
    static std::vector<std::string> params(const BSG_NODE* node) {
        // Keeps the node's parameter order, so the comparisons check order as well as content. A
        // parameter without a type ends in a bare colon, as in "CFF_SEGMENT0=5'b10011:".
        std::vector<std::string> texts;
        for (const BSG_NODE::PARAM& param : node->get_params())
            texts.push_back(param.name + "=" + param.value + ":" + param.type);
        return texts;
    }

    // Builds a vector of the given width with the listed indexes set. Index 0 is the rightmost
    // digit in the importer's text: bits(5, {4, 1}) prints as 5'b10010.
    static KTL_BOOL_VECTOR bits(size_t size, std::initializer_list<size_t> set) {
        KTL_BOOL_VECTOR vector(size);
        for (size_t index : set)
            vector.set_bit(index);
        return vector;
    }

    // The fixture's device is UDM-based: a compiler proxy of family 28 without UDM keeps the dynamic
    // flattener off.
    static void use_static_flattener();

    // Owned through a pointer so that TearDown can destroy it before the base fixture's tear-down
    // runs.
    std::unique_ptr<BSGI_CDB_BLOCK_MAPPER> m_mapper;
};

// The tracker records any flow name through its private two-argument add_flow, named here through the
// rule that lets an explicit instantiation's template argument name a private member.
using ADD_FLOW = void (BSGI_FLOW_TRACKER_IMPL::*)(const std::string&, const std::string&);
// This declaration at namespace scope is what makes the friend defined inside FLOW_RECORDER
// visible to ordinary name lookup and to the using-declaration further down.
void record_flow(BSGI_FLOW_TRACKER_IMPL& tracker, const std::string& type, const std::string& flow);
// The parameter's type ADD_FLOW has two string arguments, which selects the matching overload when
// add_flow is named as the argument.
template <ADD_FLOW member>
struct FLOW_RECORDER {
    // Instantiating the class template defines this function. A second instantiation with another
    // member would define the same function again, so there can be just one.
    friend void record_flow(BSGI_FLOW_TRACKER_IMPL& tracker, const std::string& type,
                            const std::string& flow) {
        (tracker.*member)(type, flow);
    }
};
template struct FLOW_RECORDER<&BSGI_FLOW_TRACKER_IMPL::add_flow>;

// A compiler proxy of the family and device kind alone.
class FAMILY_PROXY : public BSGI_COMPILER_PROXY {
  public:
    // The constructed object becomes the registered compiler proxy through its base class, which
    // is why use_static_flattener can create one without keeping the pointer.
    FAMILY_PROXY(int family, bool udm) : m_family(static_cast<DEV_FAMILY_ENUM>(family)), m_udm(udm) {}
    DEV_FAMILY_ENUM get_internal_family_enum() override { return m_family; }
    DEV_FAMILY_ENUM get_base_family_enum() override { return m_family; }
    // The null and empty answers limit this proxy to code that asks for nothing but the family and
    // the device kind.
    BSGI_ATOM_NAME_PROXY* get_atom_name_proxy() override { return nullptr; }
    CDB_CHIP_DB_ENTRY* get_chip_db_entry() override { return nullptr; }
    std::string get_design_name() override { return ""; }
    bool is_udm_based_device() const override { return m_udm; }

  private:
    DEV_FAMILY_ENUM m_family;
    bool m_udm;
};

// Defined outside the class because it needs FAMILY_PROXY complete. The current project is
// unloaded first so that the new proxy takes the place of the old one. Tests call this before they
// make their importer.
void BsgiDbcmBlockImporter::use_static_flattener() {
    bsgi_unload_project();
    new FAMILY_PROXY(28, false);  // the fixture's tear-down deletes it
}

}  // namespace bsgi_dbcm_block_importer_test

using bsgi_dbcm_block_importer_test::BsgiDbcmBlockImporter;
using bsgi_dbcm_block_importer_test::FAMILY_PROXY;
using bsgi_dbcm_block_importer_test::record_flow;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Block nodes are named by the block, typed by its intent instance and changed to the wrapper of the
// type's flow; each block and each node name is made once; the FCD import visits them in name order.
TEST_F(BsgiDbcmBlockImporter, BlockNodesByFlowAndTheFcdImportInNameOrder) {
    const BSGI_ICD_BLOCK_INSTANCE y0("LAB_X0_Y0_N0");
    const BSGI_ICD_BLOCK_INSTANCE y1("LAB_X0_Y1_N0");
    // No configuration instance or intent instance has this name, so the block has no type to take
    // a flow from.
    const BSGI_ICD_BLOCK_INSTANCE none("NO_SUCH_BLOCK");
    BSGI_FLOW_TRACKER& tracker = BSGI_FLOW_TRACKER::get_instance();
    BSGI_DBCM_ICD_BLOCK_IMPORTER importer;
    BSG_NETLIST netlist;
    EXPECT_EQ(importer.lookup_block_node(y1), nullptr);

    tracker.add_flow("la_lab");
    BSG_RECIPE recipe;
    // The block's UID becomes the node name and la_lab its type. The wrapper change is only
    // recorded in the recipe, so get_node_type still returns la_lab afterwards.
    BSG_NODE* node = importer.create_block_node(y1, &netlist, &recipe);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node, netlist.lookup_node("LAB_X0_Y1_N0"));
    EXPECT_EQ(node->get_node_type(), "la_lab");
    EXPECT_EQ(importer.lookup_block_node(y1), node);
    EXPECT_EQ(recipe.to_string(), "BSG_CHANGE_NODE_TYPE_OP LAB_X0_Y1_N0 la_lab_sw_wrapper\n");

    // Forcing to bits changes the flow of untracked types only.
    tracker.force_all_flows_to_bits();
    BSG_RECIPE bits;
    // la_lab was tracked before the forcing, so this block still gets the _sw_wrapper suffix.
    importer.create_block_node(y0, &netlist, &bits);
    EXPECT_EQ(bits.to_string(), "BSG_CHANGE_NODE_TYPE_OP LAB_X0_Y0_N0 la_lab_sw_wrapper\n");
    BSG_RECIPE untyped;
    // With an empty type the wrapper name is the suffix alone, and because the empty type is
    // untracked the forcing selects the bits suffix.
    BSG_NODE* other = importer.create_block_node(none, &netlist, &untyped);
    EXPECT_EQ(other->get_node_type(), "");
    EXPECT_EQ(untyped.to_string(), "BSG_CHANGE_NODE_TYPE_OP NO_SUCH_BLOCK _bit_wrapper\n");

    BSG_RECIPE again;
    // Two guards catch duplicates. The same importer stops at its own block map; a second importer
    // has an empty map, passes that check and stops at the node name already present in the
    // netlist.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(importer.create_block_node(y1, &netlist, &again)),
              "m_uid_bsg_node_map.find(block) == m_uid_bsg_node_map.end()");
    BSGI_DBCM_ICD_BLOCK_IMPORTER second;
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(second.create_block_node(y1, &netlist, &again)),
              "netlist->lookup_node(block.get_uid()) == NULL");
    EXPECT_TRUE(again.get_operations().empty());
    // A refused call leaves no trace in the importer's map, just as it adds no operation to the
    // recipe.
    EXPECT_EQ(second.lookup_block_node(y1), nullptr);

    testing::internal::CaptureStdout();
    // The blocks were created in the order Y1, Y0, NO_SUCH_BLOCK, so the expected output shows
    // sorting by name and not by creation.
    importer.import_fcd_connections(&netlist);
    importer.import_fcd_connections_routing(&netlist);
    const std::string names =
        "FCD_IMPORT: LAB_X0_Y0_N0\nFCD_IMPORT: LAB_X0_Y1_N0\nFCD_IMPORT: NO_SUCH_BLOCK\n";
    EXPECT_EQ(testing::internal::GetCapturedStdout(), names + names);
    // Three blocks visited by two imports make six recipes.
    EXPECT_EQ(netlist.get_recipes().size(), 6u);
}

// The dynamic flattener: switched on by the INI switch or a UDM-based device, never for family 50.
TEST_F(BsgiDbcmBlockImporter, DynamicFlattenerByFamilyDeviceAndSwitch) {
    // Removes the project made by SetUp, so that each case's own proxy is the one the importer
    // consults.
    bsgi_unload_project();
    // The expected value follows family != 50 && (udm || ini on). For example {50, true, "off"} is
    // false despite the UDM device, while {28, false, "on"} is true through the switch alone.
    const struct {
        int family;
        bool udm;
        const char* ini;
        bool dynamic;
    } cases[] = {
        {50, false, "on", false}, {28, true, "off", true},  {28, false, "off", false},
        {28, false, "on", true},  {50, true, "off", false}, {48, true, "on", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.family << " " << c.udm << " " << c.ini);
        TK_INI_SCOPE ini;
        ini.set("bsgi_use_dynamic_dbcm_flattener", c.ini);
        ini.set_on("bsgi_use_mz_tie_off_manager");  // no rule files for these families
        // Declared before the importer, so the proxy outlives it; both are destroyed at the end of
        // each pass, before the next case makes its own proxy.
        const std::unique_ptr<FAMILY_PROXY> proxy = std::make_unique<FAMILY_PROXY>(c.family, c.udm);
        const BSGI_DBCM_ICD_BLOCK_IMPORTER importer;
        EXPECT_EQ(importer.uses_dynamic_flattener(), c.dynamic);
    }
}

// One port per IHC port, classes 1, 2 and 3 in that order, unconnected, with the IHC direction; the
// flow's wrapper type and the netlist's record of the flow.
TEST_F(BsgiDbcmBlockImporter, PortsFromTheIhcListAndTheFlowsWrapper) {
    // The ports are added in class order 3, 1, 1, 2 and come out as 1, 1, 2, 3. Within class 1
    // they keep the order of insertion, labclka before d[3][1].
    DBCM_INSTANCE* blk = add_block("BLK_PORTS", "port_type");
    IHC_BLOCK& ihc = blk->get_ihc_block();
    ihc.add_port(3, "io", IHC_PORT::INOUT);
    ihc.add_port(1, "labclka", IHC_PORT::INPUT);
    ihc.add_port(1, "d[3][1]", IHC_PORT::INPUT);
    ihc.add_port(2, "upndn_b[11]", IHC_PORT::OUTPUT);
    // bits_type gets no assembler field description, so the bit import of this block has nothing
    // to work from.
    add_block("BLK_BITS", "bits_type");
    record_flow(tracker(), "port_type", "bcm");
    record_flow(tracker(), "bits_type", "bits");
    // record_flow accepts a flow name the importer does not support, which sets up the refusal at
    // the end of the test.
    record_flow(tracker(), "odd_type", "xyz");

    BSGI_DBCM_ICD_BLOCK_IMPORTER importer;
    BSG_NETLIST netlist;
    BSG_RECIPE recipe;
    BSG_NODE* node = importer.create_block_node(BSGI_ICD_BLOCK_INSTANCE("BLK_PORTS"), &netlist, &recipe);
    std::vector<std::string> ports;
    for (const BSG_PORT* port : node->get_ports()) {
        EXPECT_EQ(port->get_connection_type(), BSG_PORT::UNCONNECTED);
        ports.push_back(port->debug_str() + " " + BSG_END_POINT::direction_to_str(port->get_direction()));
    }
    EXPECT_EQ(ports, (std::vector<std::string>{"BLK_PORTS:labclka[0] input", "BLK_PORTS:d[3][1] input",
                                               "BLK_PORTS:upndn_b[11] output", "BLK_PORTS:io[0] inout"}));
    // Both indexes of d[3][1] are split off the name: the port is found under "d" with the index
    // list {3, 1}.
    EXPECT_EQ(node->lookup_port("d", {3, 1}), node->get_ports()[1]);
    EXPECT_EQ(recipe.to_string(), "BSG_CHANGE_NODE_TYPE_OP BLK_PORTS port_type_sw_wrapper\n");
    EXPECT_EQ(netlist.get_properties().get_string("port_type"), "bcm");

    CaptureStdout();
    BSG_RECIPE bits;
    importer.create_block_node(BSGI_ICD_BLOCK_INSTANCE("BLK_BITS"), &netlist, &bits);
    // A failed bit import is a warning and not an error. The node still receives its wrapper
    // change and the netlist its flow property, but the node has no parameters.
    EXPECT_EQ(GetCapturedStdout(),
              "Bits Progress here\nWarning: Failed to import ASM bits for the node 'BLK_BITS'!\n");
    EXPECT_EQ(bits.to_string(), "BSG_CHANGE_NODE_TYPE_OP BLK_BITS bits_type_bit_wrapper\n");
    EXPECT_EQ(netlist.get_properties().get_string("bits_type"), "bits");
    EXPECT_TRUE(netlist.lookup_node("BLK_BITS")->get_params().empty());

    // Refused: a flow of another name, a port of no direction. The node made stays.
    add_block("BLK_ODD", "odd_type");
    BSG_RECIPE odd;
    EXPECT_EQ(
        TK_INTERNAL_ERROR_OF(importer.create_block_node(BSGI_ICD_BLOCK_INSTANCE("BLK_ODD"), &netlist, &odd)),
        "BSG_NODE with node type odd_type has unsupported flow type xyz");
    EXPECT_NE(netlist.lookup_node("BLK_ODD"), nullptr);
    // The node enters the netlist before the flow is examined, and the importer's map only after
    // success. After a refusal the two therefore differ.
    EXPECT_EQ(importer.lookup_block_node(BSGI_ICD_BLOCK_INSTANCE("BLK_ODD")), nullptr);
    add_block("BLK_NODIR", "port_type")
        ->get_ihc_block()
        .add_port(1, "q", static_cast<IHC_PORT::DIRECTION>(7));
    // Direction 7 matches none of the IHC directions the importer converts, so the port is refused
    // instead of being given a default direction.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(
                  importer.create_block_node(BSGI_ICD_BLOCK_INSTANCE("BLK_NODIR"), &netlist, &odd)),
              "Unexpected IHC port type");
}

// Direct RPI settings: a set bit inverts the port of the key's text; a clear bit does nothing; a port
// the node lacks, or an output, is refused.
TEST_F(BsgiDbcmBlockImporter, RpiSettingsInvertInputPorts) {
    record_flow(tracker(), "la_lab", "bcm");
    DBCM_DEVICE* device = dbcm_chip()->get_device();
    // Each row holds the settings, the inversion operations expected and the condition text of the
    // expected internal error, where "" means the call succeeds. "port" is the failed check that
    // the node has a port of the key's name.
    const struct {
        const char* name;
        std::vector<std::pair<const char*, bool>> settings;
        const char* recipe;
        const char* error;
    } cases[] = {
        {"RPI_NONE", {}, "", ""},
        {"RPI_CLEAR", {{"d[3][1]", false}}, "", ""},
        {"RPI_SET", {{"labclka", false}, {"d[3][1]", true}}, "BSG_INVERT_PORT_OP RPI_SET:d[3][1]\n", ""},
        {"RPI_MISSING", {{"nope", true}}, "", "port"},
        {"RPI_OUTPUT", {{"upndn_b[0]", true}}, "", "port->get_direction() != BSG_END_POINT::OUTPUT"},
    };
    BSGI_DBCM_ICD_BLOCK_IMPORTER importer;
    BSG_NETLIST netlist;
    int location = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DBCM_INSTANCE* blk = add_block(c.name, "la_lab");
        // Settings are stored by location, so each block needs its own. The first case gets 101,
        // and settings of one case cannot reach the next.
        blk->set_location(++location);
        blk->get_ihc_block().add_port(1, "labclka", IHC_PORT::INPUT);
        blk->get_ihc_block().add_port(1, "d[3][1]", IHC_PORT::INPUT);
        blk->get_ihc_block().add_port(2, "upndn_b[0]", IHC_PORT::OUTPUT);
        // The key is made from the block's location and the full port text, index included, so
        // d[3][1] inverts that one port.
        for (const auto& [port, bit] : c.settings)
            dbcm_chip()->edit_rpi(location).add_setting(device->get_rpi_key(location, dbcm_symbol(port)),
                                                        bit);
        BSG_RECIPE recipe;
        // Returns "" when nothing is thrown, which lets passing and refused cases share one
        // comparison.
        const std::string error = bsgi_bridge_fixture::internal_error_of(
            [&] { importer.create_block_node(BSGI_ICD_BLOCK_INSTANCE(c.name), &netlist, &recipe); });
        EXPECT_EQ(error, c.error);
        if (error.empty()) {
            // Inversions are recorded before the type change, so the expected recipe is the row's
            // text followed by the wrapper operation. RPI_SET has two operations, RPI_CLEAR just
            // the second.
            EXPECT_EQ(recipe.to_string(),
                      std::string(c.recipe) + "BSG_CHANGE_NODE_TYPE_OP " + c.name + " la_lab_sw_wrapper\n");
        }
    }
}

// With INI bsgi_enable_import_rpi off (read once per process) no port is inverted.
TEST_F(BsgiDbcmBlockImporter, RpiSwitchOffInvertsNothing) {
    TK_INI_SCOPE ini;
    // Since the value is kept after its first read, the switch has to be off before the first
    // import in the process that reads it.
    ini.set_off("bsgi_enable_import_rpi");
    record_flow(tracker(), "la_lab", "bcm");
    DBCM_INSTANCE* blk = add_block("RPI_OFF", "la_lab");
    blk->set_location(7);
    blk->get_ihc_block().add_port(1, "d[3][1]", IHC_PORT::INPUT);
    // The same set bit gives a BSG_INVERT_PORT_OP in the test above; here the type change must be
    // the sole operation.
    dbcm_chip()->edit_rpi(7).add_setting(dbcm_chip()->get_device()->get_rpi_key(7, dbcm_symbol("d[3][1]")),
                                         true);
    BSGI_DBCM_ICD_BLOCK_IMPORTER importer;
    BSG_NETLIST netlist;
    BSG_RECIPE recipe;
    importer.create_block_node(BSGI_ICD_BLOCK_INSTANCE("RPI_OFF"), &netlist, &recipe);
    EXPECT_EQ(recipe.to_string(), "BSG_CHANGE_NODE_TYPE_OP RPI_OFF la_lab_sw_wrapper\n");
}

// A device of RPI setting locations takes no RPI settings in the routing flow.
TEST_F(BsgiDbcmBlockImporter, RpiSettingLocationsInTheRoutingFlowInvertNothing) {
    record_flow(tracker(), "la_lab", "bcm");
    DBCM_DEVICE* device = dbcm_chip()->get_device();
    // Marks the device as one whose locations are setting locations; the two passes then differ in
    // the routing mode alone.
    device->set_location_kind(DBCM_DEVICE::LOC_BCM_SETTING);
    BSGI_DBCM_ICD_BLOCK_IMPORTER importer;
    BSG_NETLIST netlist;
    for (const char* name : {"RPI_NORMAL", "RPI_ROUTING"}) {
        SCOPED_TRACE(name);
        DBCM_INSTANCE* blk = add_block(name, "la_lab");
        blk->set_location(9);
        blk->get_ihc_block().add_port(1, "d[3][1]", IHC_PORT::INPUT);
        // Both blocks sit at location 9, and the setting added in the first pass is still there in
        // the second. The second block therefore has a matching set bit that the routing mode
        // makes the importer pass over.
        if (std::string(name) == "RPI_NORMAL")
            dbcm_chip()->edit_rpi(9).add_setting(device->get_rpi_key(9, dbcm_symbol("d[3][1]")), true);
        else
            tracker().set_routing_mode();
        BSG_RECIPE recipe;
        importer.create_block_node(BSGI_ICD_BLOCK_INSTANCE(name), &netlist, &recipe);
        // Two operations are the inversion and the type change; one is the type change alone.
        EXPECT_EQ(recipe.get_operations().size(), std::string(name) == "RPI_NORMAL" ? 2u : 1u);
    }
    // Puts the location kind back so that the change does not outlast the test on this device.
    device->set_location_kind(0);
}

namespace {

// The field kinds of a type of the current device's assembler, each with its segment widths.
void set_asm_type(const std::string& type, const std::vector<std::pair<int, std::vector<int>>>& fields) {
    ASMMDB_ITYPE_FACTORY* factory = asmmdb_get_type_factory_registry()->get_factory("vt6");
    const int id = factory->add_type(type);
    // Several tests describe five_type, so field kinds left from an earlier description are
    // removed before the new ones are set.
    for (int kind : factory->get_field_kinds(id))
        factory->remove_field(id, kind);
    // A kind's widths divide its bit positions into consecutive segments: {4, 2, 3} gives
    // positions 0 to 3, 4 to 5 and 6 to 8.
    for (const auto& [kind, widths] : fields)
        factory->set_segment_widths(id, kind, widths);
}

// A position is written "kind.position" and its value is the symbol "0" or "1". A position that is
// not set stays undefined and prints as x.
void set_bits(DBCM_INSTANCE* instance, const std::vector<std::pair<const char*, const char*>>& values) {
    for (const auto& [position, value] : values)
        instance->set_symbol(dbcm_symbol(position), dbcm_symbol(value));
}

}  // namespace

// The "bits" flow: segments most significant bit first in the kinds' order, words by word, width-0
// segments left out, width-0 words kept.
TEST_F(BsgiDbcmBlockImporter, AssemblerBitsAsSegmentAndWordParameters) {
    use_static_flattener();
    set_asm_type(
        "seg_type",
        {{3, {4, 2, 3}}, {8, {2}}, {6, {1}}, {12, {2}}, {13, {1, 0}}, {2, {3, 3}}, {4, {0}}, {9, {1}}});
    set_asm_type("five_type", {{3, {5}}});
    // None of the types here is tracked, so the forcing gives them all the bits flow.
    tracker().force_all_flows_to_bits();
    DBCM_INSTANCE* seg = add_block("SEG_BLK", "seg_type");
    // For kind 3 with widths {4, 2, 3}, positions 3 down to 0 read 1101, positions 5 and 4 read
    // 10, and positions 8 to 6 read 0x1 because 3.7 is not set. Position 2.4 falls in the second
    // three-bit word of kind 2 as its middle bit, hence CRAM_DATA1=3'bx1x.
    set_bits(seg, {{"3.0", "1"},
                   {"3.1", "0"},
                   {"3.2", "1"},
                   {"3.3", "1"},
                   {"3.4", "0"},
                   {"3.5", "1"},
                   {"3.6", "1"},
                   {"3.8", "0"},
                   {"8.0", "1"},
                   {"6.0", "0"},
                   {"12.1", "1"},
                   {"13.0", "1"},
                   {"2.0", "1"},
                   {"2.4", "1"},
                   {"9.0", "0"}});
    set_bits(add_block("FIVE_BLK", "five_type"), {{"3.4", "1"}, {"3.3", "0"}, {"3.1", "1"}, {"3.0", "1"}});

    BSGI_DBCM_ICD_BLOCK_IMPORTER importer;
    ASSERT_FALSE(importer.uses_dynamic_flattener());
    BSG_NETLIST netlist;
    BSG_RECIPE recipe;
    // Segment numbers restart with each kind, so CFF_SEGMENT0 occurs twice, first for kind 3 and
    // then for kind 8. The zero-width second segment of kind 13 is absent, while the zero-width
    // word of kind 4 remains as 0'b.
    EXPECT_EQ(
        params(importer.create_block_node(BSGI_ICD_BLOCK_INSTANCE("SEG_BLK"), &netlist, &recipe)),
        (std::vector<std::string>{
            "CFF_SEGMENT0=4'b1101:", "CFF_SEGMENT1=2'b10:", "CFF_SEGMENT2=3'b0x1:", "CFF_SEGMENT0=2'bx1:",
            "BEADBUS_SEGMENT0=1'b0:", "BEADBUS_0_SEGMENT0=2'b1x:", "BEADBUS_1_SEGMENT0=1'b1:",
            "CRAM_DATA0=3'bxx1:", "CRAM_DATA1=3'bx1x:", "ERAM_DATA0=0'b:", "AVMM_DATA0=1'b0:"}));
    // Position 3.2 is not set, so reading from 4 down to 0 gives 10x11.
    EXPECT_EQ(params(importer.create_block_node(BSGI_ICD_BLOCK_INSTANCE("FIVE_BLK"), &netlist, &recipe)),
              (std::vector<std::string>{"CFF_SEGMENT0=5'b10x11:"}));
    EXPECT_EQ(recipe.to_string(),
              "BSG_CHANGE_NODE_TYPE_OP SEG_BLK seg_type_bit_wrapper\n"
              "BSG_CHANGE_NODE_TYPE_OP FIVE_BLK five_type_bit_wrapper\n");
}

// Two settings of one assembler bit that disagree: the converter's report on standard output, then the
// internal error; the node made stays, without bit parameters or type change.
TEST_F(BsgiDbcmBlockImporter, ConflictingAssemblerBitsAreRefused) {
    use_static_flattener();
    set_asm_type("five_type", {{3, {5}}});
    tracker().force_all_flows_to_bits();
    // "3.1" and "3.01" are different symbols, so the instance keeps both values, but they read as
    // the same position 1 of kind 3. That is how one bit can receive 1 and 0.
    set_bits(add_block("CLASH_BLK", "five_type"), {{"3.1", "1"}, {"3.01", "0"}, {"3.0", "1"}});
    BSGI_DBCM_ICD_BLOCK_IMPORTER importer;
    BSG_NETLIST netlist;
    BSG_RECIPE recipe;
    CaptureStdout();
    const std::string error = TK_INTERNAL_ERROR_OF(
        importer.create_block_node(BSGI_ICD_BLOCK_INSTANCE("CLASH_BLK"), &netlist, &recipe));
    EXPECT_EQ(GetCapturedStdout(), "conflict: five_type field 3 position 1: 3.01=0 against 3.1=1\n");
    EXPECT_EQ(error, "Assembler bit conflict (see above for details)");
    ASSERT_NE(netlist.lookup_node("CLASH_BLK"), nullptr);
    EXPECT_TRUE(netlist.lookup_node("CLASH_BLK")->get_params().empty());
    EXPECT_TRUE(recipe.get_operations().empty());
    // As with an unsupported flow, the block is missing from the importer's map although its node
    // exists.
    EXPECT_EQ(importer.lookup_block_node(BSGI_ICD_BLOCK_INSTANCE("CLASH_BLK")), nullptr);
}

// With INI bsgi_set_undefined_bit_to_0 (read when the converter is made) undefined bits are 0.
TEST_F(BsgiDbcmBlockImporter, UndefinedBitsAreZeroWithTheSwitch) {
    use_static_flattener();
    TK_INI_SCOPE ini;
    // Must be set before the importer is made below, since a converter made earlier would keep
    // printing x.
    ini.set_on("bsgi_set_undefined_bit_to_0");
    set_asm_type("five_type", {{3, {5}}});
    tracker().force_all_flows_to_bits();
    set_bits(add_block("FIVE_BLK", "five_type"), {{"3.4", "1"}, {"3.3", "0"}, {"3.1", "1"}, {"3.0", "1"}});
    BSGI_DBCM_ICD_BLOCK_IMPORTER importer;
    BSG_NETLIST netlist;
    BSG_RECIPE recipe;
    // The settings are those of FIVE_BLK in the segment test, where the result was 10x11; the
    // unset position 2 now prints as 0.
    EXPECT_EQ(params(importer.create_block_node(BSGI_ICD_BLOCK_INSTANCE("FIVE_BLK"), &netlist, &recipe)),
              (std::vector<std::string>{"CFF_SEGMENT0=5'b10011:"}));
}

// The dynamic flattener flattens each type once; its bits come from the intent's attributes.
TEST_F(BsgiDbcmBlockImporter, DynamicFlattenerFlattensEachTypeOnce) {
    TK_INI_SCOPE ini;
    ini.set_on("bsgi_use_dynamic_dbcm_flattener");
    set_asm_type("dyn_type", {{3, {2}}});
    tracker().force_all_flows_to_bits();
    for (const char* name : {"DYN_A", "DYN_B"}) {
        DBCM_INSTANCE* blk = add_block(name, "dyn_type");
        // The dynamic flattener takes its bits from attributes, so position 3.0 has to be declared
        // in the intent as well as set on the instance.
        blk->edit_intent()->add_attribute("3.0", "bit", true, false);
        // Character 4 of the name is its last letter, so DYN_A gets 1 and DYN_B gets 0. The two
        // blocks share a type but must keep their own values.
        set_bits(blk, {{"3.0", name[4] == 'A' ? "1" : "0"}});
    }
    BSGI_DBCM_ICD_BLOCK_IMPORTER importer;
    ASSERT_TRUE(importer.uses_dynamic_flattener());
    BSG_NETLIST netlist;
    BSG_RECIPE recipe;
    CaptureStdout();
    const BSG_NODE* a = importer.create_block_node(BSGI_ICD_BLOCK_INSTANCE("DYN_A"), &netlist, &recipe);
    const BSG_NODE* b = importer.create_block_node(BSGI_ICD_BLOCK_INSTANCE("DYN_B"), &netlist, &recipe);
    // The progress line is printed once per block, although the type is flattened once.
    EXPECT_EQ(GetCapturedStdout(), "Bits Progress here\nBits Progress here\n");
    // Position 3.1 is neither declared nor set, so the upper of the two bits stays x.
    EXPECT_EQ(params(a), (std::vector<std::string>{"CFF_SEGMENT0=2'bx1:"}));
    EXPECT_EQ(params(b), (std::vector<std::string>{"CFF_SEGMENT0=2'bx0:"}));
    EXPECT_EQ(importer.get_flatten_count(), 1);
}

// "bcm" flow over the flattened instance: custom attributes quoted with their type, direct ones as bit
// literals; unset attributes give nothing; an intent named soc_sdm gives nothing.
TEST_F(BsgiDbcmBlockImporter, FlattenedIntentAttributesAsParameters) {
    use_static_flattener();
    record_flow(tracker(), "la_lab", "bcm");
    record_flow(tracker(), "soc_sdm", "bcm");
    DBCM_INSTANCE* blk = add_block("ATTR_BLK", "la_lab");
    DBCM_INTENT* intent = blk->edit_intent();
    // The two flags mark an attribute as custom (true, false) or direct (false, true). A custom
    // value is read from a symbol, a direct one from a bit vector.
    intent->add_attribute("mode_sel", "mode_t", true, false);
    intent->add_attribute("dsel", "bits_t", false, true);
    intent->add_attribute("unset", "mode_t", true, false);
    intent->add_attribute("wide", "bits_t", false, true);
    blk->set_symbol(dbcm_symbol("mode_sel"), dbcm_symbol("fast"));
    blk->set_bitvec(dbcm_symbol("dsel"), bits(3, {0}));
    blk->set_bitvec(dbcm_symbol("wide"), bits(5, {4, 1}));
    // This block has an attribute with a value, so its empty parameter list comes from the
    // intent's name and not from a lack of data.
    add_block("SDM_BLK", "soc_sdm")->edit_intent()->add_attribute("mode_sel", "mode_t", true, false);
    dbcm_chip()->get_impl()->add_instance("SDM_BLK")->set_symbol(dbcm_symbol("mode_sel"),
                                                                 dbcm_symbol("fast"));

    BSGI_DBCM_ICD_BLOCK_IMPORTER importer;
    BSG_NETLIST netlist;
    BSG_RECIPE recipe;
    // Parameters follow the order in which the attributes were added, with "unset" dropping out
    // between dsel and wide.
    EXPECT_EQ(params(importer.create_block_node(BSGI_ICD_BLOCK_INSTANCE("ATTR_BLK"), &netlist, &recipe)),
              (std::vector<std::string>{"P_MODE_SEL=\"fast\":mode_t", "P_DSEL=3'b001:bits_t",
                                        "P_WIDE=5'b10010:bits_t"}));
    EXPECT_TRUE(importer.create_block_node(BSGI_ICD_BLOCK_INSTANCE("SDM_BLK"), &netlist, &recipe)
                    ->get_params()
                    .empty());
    EXPECT_EQ(BSGI_DBCM_ICD_BLOCK_IMPORTER::make_param_name("mode_Sel2"), "P_MODE_SEL2");
    // An empty vector still gives a literal, of width 0 and without digits.
    EXPECT_EQ(BSGI_DBCM_ICD_BLOCK_IMPORTER::bit_vector_text(KTL_BOOL_VECTOR()), "0'b");
}

// "bcm" flow over the dynamic flattener's flat intent: custom values under a path get it prefixed,
// unless they begin with it or are standard settings; type text "OOO".
TEST_F(BsgiDbcmBlockImporter, FlatIntentValuesUnderTheirPath) {
    TK_INI_SCOPE ini;
    ini.set_on("bsgi_use_dynamic_dbcm_flattener");
    record_flow(tracker(), "flat_type", "bcm");
    DBCM_INSTANCE* blk = add_block("FLAT_BLK", "flat_type");
    DBCM_INTENT* intent = blk->edit_intent();
    const struct {
        const char* attribute;
        const char* path;
        const char* value;
    } customs[] = {{"a1", "top", "ab"}, {"a2", "top", "top_x"}, {"a3", "top", "auto"}, {"a4", "", "cd"}};
    // With path "top", the value "ab" becomes "TOP__AB" in upper case. "top_x" already starts with
    // the path and "auto" is a standard setting, so both stay as they are; "cd" has no path and
    // keeps its lower case.
    for (const auto& c : customs) {
        intent->add_attribute(c.attribute, "t", true, false, c.path);
        blk->set_symbol(dbcm_symbol(c.attribute), dbcm_symbol(c.value));
    }
    // a5 has a path but no value, so it must give no parameter at all, not even the bare prefix.
    intent->add_attribute("a5", "t", true, false, "top");
    intent->add_attribute("d1", "t", false, true, "top");
    // Direct values are bit literals and take no prefix even under a path: index 1 of two bits
    // gives 2'b10.
    blk->set_bitvec(dbcm_symbol("d1"), bits(2, {1}));

    BSGI_DBCM_ICD_BLOCK_IMPORTER importer;
    BSG_NETLIST netlist;
    BSG_RECIPE recipe;
    EXPECT_EQ(params(importer.create_block_node(BSGI_ICD_BLOCK_INSTANCE("FLAT_BLK"), &netlist, &recipe)),
              (std::vector<std::string>{"P_A1=\"TOP__AB\":OOO", "P_A2=\"top_x\":OOO", "P_A3=\"auto\":OOO",
                                        "P_A4=\"cd\":OOO", "P_D1=2'b10:OOO"}));
}

// The host's hierarchical intents: every instance of the hierarchy in table order, names below the
// top carrying the path; a soc_sdm path ends its branch; a missing intent and a loop are refused.
TEST_F(BsgiDbcmBlockImporter, HierarchicalIntentsWalkTheChildTable) {
    record_flow(tracker(), "hier_type", "bcm");
    DBCM_INSTANCE* top = add_block("HBLK", "hier_type");
    // Declares a custom attribute in the instance's own intent and sets its value on that same
    // instance, so each level of the hierarchy carries its own data.
    const auto attribute = [](DBCM_INSTANCE* instance, const char* name, const char* value) {
        instance->edit_intent()->add_attribute(name, "t", true, false);
        instance->set_symbol(dbcm_symbol(name), dbcm_symbol(value));
    };
    attribute(top, "a", "1");
    DBCM_INSTANCE* sub = top->add_child_instance(dbcm_symbol("sub"));
    DBCM_INSTANCE* deep = sub->add_child_instance(dbcm_symbol("deep"));
    DBCM_INSTANCE* sdm = top->add_child_instance(dbcm_symbol("soc_sdm_core"));
    DBCM_INSTANCE* below_sdm = sdm->add_child_instance(dbcm_symbol("inner"));
    attribute(sub, "x_attr", "2");
    attribute(deep, "y", "3");
    attribute(sdm, "s", "4");
    attribute(below_sdm, "i", "5");
    // Added after the children's attributes, yet expected right after "a": an instance's own
    // attributes come out together before its children are visited.
    attribute(top, "b", "6");
    // The walk follows the intent's child table, not the instances themselves. "missing" is listed
    // without an instance and stands last, so the other branches are finished before it is
    // refused.
    for (const char* child : {"sub", "soc_sdm_core", "missing"})
        top->edit_intent()->add_child(child);
    sub->edit_intent()->add_child("deep");
    sdm->edit_intent()->add_child("inner");

    BSGI_DBCM_ICD_BLOCK_IMPORTER importer;
    BSG_NETLIST netlist;
    // Set before the import, since the netlist tells the importer to walk the hierarchy instead of
    // flattening the intent.
    netlist.set_hierarchical_intent(true);
    BSG_RECIPE recipe;
    // The table's child that the instance lacks has no intent.
    EXPECT_EQ(
        TK_INTERNAL_ERROR_OF(importer.create_block_node(BSGI_ICD_BLOCK_INSTANCE("HBLK"), &netlist, &recipe)),
        "bcm_intent != NULL");
    // Parameters written before the refusal stay on the node. Neither soc_sdm_core's "s" nor "i"
    // of the instance below it appears, so the whole branch is cut.
    EXPECT_EQ(params(netlist.lookup_node("HBLK")),
              (std::vector<std::string>{"P_A=\"1\":t", "P_B=\"6\":t", "P_SUB__X_ATTR=\"2\":t",
                                        "P_SUB__DEEP__Y=\"3\":t"}));

    // A deep chain is walked without recursion; a child table leading back to the chain is refused.
    DBCM_INSTANCE* chain = add_block("CHAIN", "hier_type");
    DBCM_INSTANCE* last = chain;
    // Each level is both listed in the table and created as an instance, because the walk needs
    // the two to match.
    for (int level = 0; level < 3000; ++level) {
        last->edit_intent()->add_child("c");
        last = last->add_child_instance(dbcm_symbol("c"));
    }
    attribute(last, "leaf", "7");
    BSGI_DBCM_ICD_BLOCK_IMPORTER chain_importer;
    BSG_NETLIST chain_netlist;
    chain_netlist.set_hierarchical_intent(true);
    const BSG_NODE* node =
        chain_importer.create_block_node(BSGI_ICD_BLOCK_INSTANCE("CHAIN"), &chain_netlist, &recipe);
    // Only the last instance has an attribute, so one parameter results. Its name repeats "C__"
    // for every level after "P_", and the first eight characters are enough to show the path.
    ASSERT_EQ(node->get_params().size(), 1u);
    EXPECT_EQ(node->get_params()[0].name.substr(0, 8), "P_C__C__");

    DBCM_INSTANCE* ring = add_block("RING", "hier_type");
    DBCM_INSTANCE* ring_sub = ring->add_child_instance(dbcm_symbol("sub"));
    ring->edit_intent()->add_child("sub");
    ring_sub->edit_intent()->add_child("back");
    // Links the existing top instance as a child instead of making a new one, which closes the
    // ring RING, sub, back to RING.
    ring_sub->link_child_instance(dbcm_symbol("back"), ring);
    // The message names the path of the instance whose child table leads back, here sub, and not
    // the repeated instance.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(
                  chain_importer.create_block_node(BSGI_ICD_BLOCK_INSTANCE("RING"), &chain_netlist, &recipe)),
              "intent hierarchy loops at RING__sub");

    DBCM_INSTANCE* bare = add_block("BARE", "hier_type");
    // Here the block itself lacks an intent, and the check that refused the missing child refuses
    // the top as well.
    bare->remove_intent();
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(
                  chain_importer.create_block_node(BSGI_ICD_BLOCK_INSTANCE("BARE"), &chain_netlist, &recipe)),
              "bcm_intent != NULL");
}

// Firmware bits of soc_sdm blocks: the entry of the block's UID as a hexadecimal literal under its RTL
// path; other UIDs are skipped, an entry naming two RTL paths is refused.
TEST_F(BsgiDbcmBlockImporter, FirmwareBitsOfSdmBlocks) {
    record_flow(tracker(), "soc_sdm", "bcm");
    // The attribute and its value show that a soc_sdm block's own settings are left out: the
    // parameter list expected below holds the firmware entry alone.
    add_block("X_soc_sdm_0", "soc_sdm")->edit_intent()->add_attribute("mode", "t", true, false);
    dbcm_chip()->get_impl()->add_instance("X_soc_sdm_0")->set_symbol(dbcm_symbol("mode"), dbcm_symbol("on"));
    add_block("X_soc_sdm_1", "soc_sdm");
    add_block("X_soc_sdm_2", "soc_sdm");
    BSGI_DBCM_ICD_BLOCK_IMPORTER importer;
    BSG_NETLIST netlist;
    BSG_RECIPE recipe;
    // The chip has no firmware table yet, so the import that follows covers that state and must
    // give no parameters.
    ASSERT_EQ(dbcm_chip()->get_fw_bits_table(), nullptr);
    EXPECT_TRUE(importer.create_block_node(BSGI_ICD_BLOCK_INSTANCE("X_soc_sdm_2"), &netlist, &recipe)
                    ->get_params()
                    .empty());

    DBCM_FW_BITS_TABLE* table = dbcm_chip()->create_fw_bits_table();
    // Two entries that must be passed over: one for another UID, and one that names no block at
    // all.
    table->add_entry({"ff", {{dbcm_symbol("OTHER"), "top/other"}}});
    table->add_entry({"00", {}});
    // The same UID and path pair is listed twice. Duplicates collapse to one unique pair, so the
    // entry is accepted.
    table->add_entry(
        {"1f0a", {{dbcm_symbol("X_soc_sdm_0"), "top/sdm/fw"}, {dbcm_symbol("X_soc_sdm_0"), "top/sdm/fw"}}});
    // Four hexadecimal digits at four bits each give the width 16. The path top/sdm/fw turns into
    // TOP__SDM__FW, without the P_ prefix that attributes get.
    EXPECT_EQ(params(importer.create_block_node(BSGI_ICD_BLOCK_INSTANCE("X_soc_sdm_0"), &netlist, &recipe)),
              (std::vector<std::string>{"TOP__SDM__FW=16'h1f0a:FW BITS"}));

    // One UID with two different paths leaves two unique RTL paths, so the check for exactly one
    // fails.
    table->add_entry({"1", {{dbcm_symbol("X_soc_sdm_1"), "top/a"}, {dbcm_symbol("X_soc_sdm_1"), "top/b"}}});
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(
                  importer.create_block_node(BSGI_ICD_BLOCK_INSTANCE("X_soc_sdm_1"), &netlist, &recipe)),
              "unique_rtl_paths.size() == 1 && unique_uids.size() == 1");
}
