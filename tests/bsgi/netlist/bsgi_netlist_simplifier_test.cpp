/*
 * Builds small netlists by hand and checks what three entry points do to them:
 * bsgi_optimize_bsg_netlist, bsgi_rename_pins_to_icd_names and bsgi_single_port_is_used. Each test
 * wires nodes and pins by giving them the same net name, makes its call, and then looks nodes,
 * pins and nets up again to see what is left. Net members are compared as ordered texts, so the
 * order in which end points join a net is part of the expectation. Some results hang on ini
 * settings or on text written to standard output, which the tests switch and capture around the
 * call.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "bsgi_netlist_simplifier_sys.h"
#include "cmp_bsg.h"
#include "testkit.h"

namespace bsgi_netlist_simplifier_test {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// A port of a test node at bus index 0: name, direction, the net it is on ("" none), connection type.
struct PORT_SPEC {
    // The defaults let a brief {"b"} stand for an input that is on no net but still has connection
    // type CONNECTED. Type and net are therefore independent here, and several tests rely on a
    // port that is CONNECTED by type and has no net.
    PORT_SPEC(std::string port_name, BSG_END_POINT::DIRECTION port_direction = BSG_END_POINT::INPUT,
              std::string port_net = "", BSG_PORT::CONNECTION_TYPE port_type = BSG_PORT::CONNECTED)
        : name(std::move(port_name)), direction(port_direction), net(std::move(port_net)), type(port_type) {}
    std::string name;
    BSG_END_POINT::DIRECTION direction;
    std::string net;
    BSG_PORT::CONNECTION_TYPE type;
};

// Ports are added in the order of the specs, each at bus index 0. Nets are joined by name, so two
// nodes whose specs give the same net name end up wired together without any further call.
BSG_NODE* add_node(BSG_NETLIST& netlist, const std::string& name, const std::string& type,
                   const std::vector<PORT_SPEC>& ports) {
    BSG_NODE* node = netlist.create_node_if_needed(name).node;
    node->set_node_type(type);
    for (const PORT_SPEC& spec : ports) {
        auto* port = new BSG_PORT(node, spec.name, spec.direction, {0}, spec.type);
        node->add_port(port);
        // An empty net name leaves the port off every net, whatever its connection type says.
        if (!spec.net.empty())
            port->connect_net(spec.net);
    }
    return node;
}

// Adds a new pin on each call, even for a name already in use, which is how the tests get several
// pins of one name. The index is always 0 here; a test that needs another bit calls set_bus_index
// afterwards. The returned pointer lets a test follow the pin after its name has changed.
BSG_PIN* add_pin(BSG_NETLIST& netlist, const std::string& name, BSG_END_POINT::DIRECTION direction,
                 const std::string& net = "") {
    auto* pin = new BSG_PIN(&netlist, name, direction, {0});
    netlist.add_pin(pin);
    if (!net.empty())
        pin->connect_net(net);
    return pin;
}

// The end points of the net as their debug texts, "(none)" for no net.
std::vector<std::string> members(const BSG_NETLIST& netlist, const std::string& net) {
    // A missing net gives "(none)" and a net without end points would give an empty list, so a
    // deleted net cannot be mistaken for an emptied one.
    const BSG_NET* found = netlist.lookup_net(net);
    if (found == nullptr)
        return {"(none)"};
    std::vector<std::string> texts;
    for (const BSG_END_POINT* end_point : found->get_end_points())
        texts.push_back(end_point->debug_str());
    return texts;
}

// The capture must be closed by GetCapturedStdout before another begins, since googletest allows
// one capture of standard output at a time.
std::string optimize_with_output(BSG_NETLIST& netlist) {
    CaptureStdout();
    bsgi_optimize_bsg_netlist(&netlist);
    return GetCapturedStdout();
}

// These three properties turn an ordinary node into a virtual pin: they supply the name, direction
// and bus index of the pin that replaces it. The index is stored as a list with one entry, as bus
// indices are.
void mark_virtual_pin(BSG_NODE* node, const std::string& pin, const std::string& direction, int index) {
    node->get_properties().set_string("virtual_pin", pin);
    node->get_properties().set_string("virtual_direction", direction);
    node->get_properties().set_int_pin("virtual_index", {index});
}

TEST(BsgiNetlistSimplifier, VirtualPinNodesBecomePins) {
    BSG_NETLIST netlist;
    // Every port unconnected: an unconnected pin.
    mark_virtual_pin(add_node(netlist, "vp_free", "vio", {{"a"}, {"b", BSG_END_POINT::OUTPUT}}), "free",
                     "output", 3);
    // One port on a net: the pin takes the net, the port leaves it.
    add_node(netlist, "drv", "lcell", {{"q", BSG_END_POINT::OUTPUT, "n1"}});
    mark_virtual_pin(add_node(netlist, "vp_on", "vio", {{"a", BSG_END_POINT::INPUT, "n1"}, {"b"}}), "bus",
                     "input", 2);
    bsgi_optimize_bsg_netlist(&netlist);

    EXPECT_EQ(netlist.lookup_node("vp_free"), nullptr);
    EXPECT_EQ(netlist.lookup_node("vp_on"), nullptr);
    const BSG_PIN* free_pin = netlist.lookup_pin("free");
    ASSERT_NE(free_pin, nullptr);
    EXPECT_EQ(free_pin->get_net(), nullptr);
    // The direction comes from the virtual_direction property: vp_free has both an input and an
    // output port, so its ports could not settle it.
    EXPECT_EQ(free_pin->get_direction(), BSG_END_POINT::OUTPUT);
    EXPECT_EQ(free_pin->get_bus_indices(), std::vector<int>{3});
    const BSG_PIN* bus = netlist.lookup_pin("bus");
    ASSERT_NE(bus, nullptr);
    EXPECT_EQ(bus->get_direction(), BSG_END_POINT::INPUT);
    EXPECT_EQ(bus->get_bus_indices(), std::vector<int>{2});
    // The pin takes the place of vp_on:a beside the driver. Had the port stayed on the net, a
    // third member would show up here.
    EXPECT_EQ(members(netlist, "n1"), (std::vector<std::string>{"drv:q[0]", "bus[2]"}));
}

// The two ports sit on different nets, n1 and n2, while the replacing pin can take over just one,
// so the optimizer stops with an internal error instead of choosing.
TEST(BsgiNetlistSimplifier, AVirtualPinWithTwoConnectedPortsIsAnInternalError) {
    BSG_NETLIST netlist;
    mark_virtual_pin(add_node(netlist, "vp", "vio",
                              {{"a", BSG_END_POINT::INPUT, "n1"}, {"b", BSG_END_POINT::OUTPUT, "n2"}}),
                     "p", "input", 0);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(bsgi_optimize_bsg_netlist(&netlist)),
              "virtual pin has multiple iterms/oterms");
}

// Each row puts one node between two others: src:q drives net a, the node leads from a to b, and
// dst:d reads b. Bypassing deletes the node and joins its two nets into one. The rows vary the
// node type, the number of connected ports, the input's connection type and the ini setting.
TEST(BsgiNetlistSimplifier, BuffersAndClockEnablesAreBypassedWithTwoConnectedPorts) {
    struct CASE {
        const char* type;
        const char* in;
        const char* out;
        std::vector<PORT_SPEC> extra;  // further ports of the node
        // False leaves the input port without a net, so only the output counts as connected and
        // src is alone on net a.
        bool input_connected;
        BSG_PORT::CONNECTION_TYPE input_type;
        bool remove_tied_off;
        // The expected outcome: true if the node must still be found after the run.
        bool node_stays;
    };
    const std::vector<CASE> cases = {
        {"io_ibuf", "i", "o", {}, true, BSG_PORT::CONNECTED, false, false},
        {"io_obuf", "i", "o", {}, true, BSG_PORT::CONNECTED, false, false},
        {"x_clkena", "inclk", "outclk", {}, true, BSG_PORT::CONNECTED, false, false},
        // Three connected ports: stays.
        {"x_clkena",
         "inclk",
         "outclk",
         {{"ena", BSG_END_POINT::INPUT, "en"}},
         true,
         BSG_PORT::CONNECTED,
         false,
         true},
        // A connected port of another connection type: stays.
        {"io_ibuf", "i", "o", {}, true, BSG_PORT::CONNECTED_INVERTED, false, true},
        // One connected port: stays, unless tied-off buffers are removed.
        {"io_ibuf", "i", "o", {}, false, BSG_PORT::CONNECTED, false, true},
        {"io_ibuf", "i", "o", {}, false, BSG_PORT::CONNECTED, true, false},
    };
    for (size_t k = 0; k < cases.size(); ++k) {
        const CASE& c = cases[k];
        SCOPED_TRACE(k);
        // Declared inside the loop so that each row starts with its own ini scope; only the last
        // row switches the setting on.
        TK_INI_SCOPE ini;
        if (c.remove_tied_off)
            ini.set_on("bsgi_remove_tied_off_io_buffers");
        BSG_NETLIST netlist;
        add_node(netlist, "src", "lcell", {{"q", BSG_END_POINT::OUTPUT, "a"}});
        add_node(netlist, "dst", "lcell", {{"d", BSG_END_POINT::INPUT, "b"}});
        std::vector<PORT_SPEC> ports = {
            {c.in, BSG_END_POINT::INPUT, c.input_connected ? "a" : "", c.input_type},
            {c.out, BSG_END_POINT::OUTPUT, "b"}};
        // Further ports come after the input and output. In the clkena row, ena on net en raises
        // the connected ports from two to three, which is enough to keep the node.
        ports.insert(ports.end(), c.extra.begin(), c.extra.end());
        add_node(netlist, "buf", c.type, ports);
        bsgi_optimize_bsg_netlist(&netlist);
        EXPECT_EQ(netlist.lookup_node("buf") != nullptr, c.node_stays);
        // The joined net is checked only where the node went and had nets on both sides. For the
        // removed tied-off buffer there is nothing to join, so its absence is the whole check.
        if (!c.node_stays && c.input_connected) {
            EXPECT_EQ(netlist.lookup_net("a"), nullptr);
            // The output's net is the one that survives: src:q moves from a to b and is listed
            // after dst:d, which was already there. Net a is gone.
            EXPECT_EQ(members(netlist, "b"), (std::vector<std::string>{"dst:d[0]", "src:q[0]"}));
        }
    }
}

// Having two connected ports is not enough for a bypass; the input and output must be found under
// their expected names and both be on nets. In buf the input is called x instead of i. In buf2 the
// port i exists but has no net, and the second connected port is z.
TEST(BsgiNetlistSimplifier, ABufferWithoutItsPortsStays) {
    BSG_NETLIST netlist;
    add_node(netlist, "buf", "io_ibuf",
             {{"x", BSG_END_POINT::INPUT, "a"}, {"o", BSG_END_POINT::OUTPUT, "b"}});
    // Two connected ports of type 0, but the input port is another one without net.
    add_node(netlist, "buf2", "io_ibuf",
             {{"i"}, {"o", BSG_END_POINT::OUTPUT, "c"}, {"z", BSG_END_POINT::INPUT, "d"}});
    bsgi_optimize_bsg_netlist(&netlist);
    EXPECT_NE(netlist.lookup_node("buf"), nullptr);
    EXPECT_NE(netlist.lookup_node("buf2"), nullptr);
    // The output is still on its net, so a node that stays has not been partly disconnected.
    EXPECT_EQ(members(netlist, "c"), std::vector<std::string>{"buf2:o[0]"});
}

// The marker KORVANE_CREATED_GND is recognized in three places: in the node name (a, b), in a
// property's value (c, e) and in a property's key (d). Of these five, a, c and d have an
// unconnected output and go, while b and e drive a net and stay. Node f is unconnected but carries
// no marker, so it stays too.
TEST(BsgiNetlistSimplifier, CompilerCreatedGroundsGoOnlyWhenUnconnected) {
    BSG_NETLIST netlist;
    add_node(netlist, "a|KORVANE_CREATED_GND", "gnd", {{"o", BSG_END_POINT::OUTPUT}});
    add_node(netlist, "b|KORVANE_CREATED_GND", "gnd", {{"o", BSG_END_POINT::OUTPUT, "n"}});
    BSG_NODE* lab = add_node(netlist, "c|la_lab", "lab", {{"o", BSG_END_POINT::OUTPUT}});
    lab->get_properties().set_string("origin", "KORVANE_CREATED_GND");
    BSG_NODE* mlab = add_node(netlist, "d|la_mlab", "lab", {{"o", BSG_END_POINT::OUTPUT}});
    // Here the marker is the key of the property, unlike the two la_lab nodes, where it is the
    // value.
    mlab->get_properties().set_string("KORVANE_CREATED_GND", "1");
    BSG_NODE* wired = add_node(netlist, "e|la_lab", "lab", {{"o", BSG_END_POINT::OUTPUT, "m"}});
    wired->get_properties().set_string("origin", "KORVANE_CREATED_GND");
    add_node(netlist, "f|la_lab", "lab", {{"o", BSG_END_POINT::OUTPUT}});
    bsgi_optimize_bsg_netlist(&netlist);
    std::vector<std::string> left;
    // The remaining nodes are compared in the order they were created, so removals must not
    // reorder the others.
    for (const BSG_NODE* node : netlist.get_nodes())
        left.push_back(node->get_name());
    EXPECT_EQ(left, (std::vector<std::string>{"b|KORVANE_CREATED_GND", "e|la_lab", "f|la_lab"}));
}

// Of the five ports only a and b are reported: both are of type UNCONNECTED, have no net and can
// receive a signal. The output q, the grounded c, and d, which was put on net x, are left out.
TEST(BsgiNetlistSimplifier, UnconnectedInputsAreReportedOnRequest) {
    // Shared by both runs, so that the ini setting is the only difference between them.
    const auto build = [](BSG_NETLIST& netlist) {
        add_node(netlist, "n", "lcell",
                 {{"a", BSG_END_POINT::INPUT, "", BSG_PORT::UNCONNECTED},
                  {"b", BSG_END_POINT::INOUT, "", BSG_PORT::UNCONNECTED},
                  {"q", BSG_END_POINT::OUTPUT, "", BSG_PORT::UNCONNECTED},
                  {"c", BSG_END_POINT::INPUT, "", BSG_PORT::GND},
                  {"d", BSG_END_POINT::INPUT, "x", BSG_PORT::UNCONNECTED}});
    };
    {
        // The silent run comes first, before the ini scope below exists, and so shows the
        // behaviour with the setting left alone.
        BSG_NETLIST netlist;
        build(netlist);
        EXPECT_EQ(optimize_with_output(netlist), "");
    }
    TK_INI_SCOPE ini;
    ini.set_on("bsgi_report_unconnected_input_ports");
    BSG_NETLIST netlist;
    build(netlist);
    // Each line gives the direction before the port, and an inout counts as an input for this
    // report.
    EXPECT_EQ(optimize_with_output(netlist),
              "INFO: unconnected input: input n:a[0]\nINFO: unconnected input: inout n:b[0]\n");
}

// A generated pin takes its net with it, and whoever else was on that net is left unconnected.
// Removing gen frees drv:q and the pin other from g; removing genb frees io:pad and partner from
// bd. The nodes and the unmarked pins themselves stay.
TEST(BsgiNetlistSimplifier, GeneratedPinsLeaveWithTheirNets) {
    BSG_NETLIST netlist;
    add_node(netlist, "drv", "lcell", {{"q", BSG_END_POINT::OUTPUT, "g"}});
    BSG_PIN* generated = add_pin(netlist, "gen", BSG_END_POINT::INPUT, "g");
    generated->get_properties().set_string("is_korvane_generated_pin", "");
    BSG_PIN* other = add_pin(netlist, "other", BSG_END_POINT::INPUT, "g");
    // On a bidirectional net with a port and another pin.
    add_node(netlist, "io", "lcell", {{"pad", BSG_END_POINT::INOUT, "bd"}});
    BSG_PIN* bidir = add_pin(netlist, "genb", BSG_END_POINT::INOUT);
    bidir->set_bidir_net("bd");
    bidir->get_properties().set_string("is_korvane_generated_pin", "1");
    // This pin has an ordinary net and a bidirectional one at once, which shows that only the
    // shared bd is taken from it while own remains.
    BSG_PIN* partner = add_pin(netlist, "partner", BSG_END_POINT::INOUT, "own");
    partner->set_bidir_net("bd");
    // Neither net nor bidirectional net: only deleted.
    add_pin(netlist, "lonely", BSG_END_POINT::OUTPUT)
        ->get_properties()
        .set_string("is_korvane_generated_pin", "");
    // Two generated pins of one name.
    add_pin(netlist, "twin", BSG_END_POINT::OUTPUT)
        ->get_properties()
        .set_string("is_korvane_generated_pin", "");
    add_pin(netlist, "twin", BSG_END_POINT::OUTPUT)
        ->get_properties()
        .set_string("is_korvane_generated_pin", "");
    bsgi_optimize_bsg_netlist(&netlist);

    std::vector<std::string> pins;
    for (const BSG_PIN* pin : netlist.get_pins())
        pins.push_back(pin->get_name());
    // Four marked pins were added besides the two listed here, including both twins, which share
    // name and index and must both be gone.
    EXPECT_EQ(pins, (std::vector<std::string>{"other", "partner"}));
    EXPECT_EQ(netlist.lookup_net("g"), nullptr);
    EXPECT_EQ(netlist.lookup_net("bd"), nullptr);
    EXPECT_EQ(other->get_net(), nullptr);
    EXPECT_EQ(netlist.lookup_node("drv")->get_ports()[0]->get_net(), nullptr);
    EXPECT_EQ(netlist.lookup_node("io")->get_ports()[0]->get_net(), nullptr);
    EXPECT_EQ(partner->get_bidir_net(), nullptr);
    EXPECT_EQ(members(netlist, "own"), std::vector<std::string>{"partner[0]"});
}

// The ICD name is taken in lower case, so PIN_A1 becomes pin_a1, and the former name is kept in
// the property rtl_name. A pin without an ICD name keeps its name, but still receives rtl_name,
// the INOUT direction and bus index 0.
TEST(BsgiRenamePins, EveryPinTakesItsIcdNameAndBecomesBidirectional) {
    BSG_NETLIST netlist;
    add_node(netlist, "drv", "lcell", {{"q", BSG_END_POINT::OUTPUT, "din_net"}});
    BSG_PIN* in = add_pin(netlist, "din", BSG_END_POINT::INPUT, "din_net");
    in->get_properties().set_string("icd_name", "PIN_A1");
    // Starts from an index other than 0, so that the reset to 0 checked below can be seen.
    in->set_bus_index({4});
    BSG_PIN* out = add_pin(netlist, "dout", BSG_END_POINT::OUTPUT, "dout_net");
    out->get_properties().set_string("icd_name", "Pin_B2");
    BSG_PIN* floating = add_pin(netlist, "nc", BSG_END_POINT::INPUT);
    floating->get_properties().set_string("icd_name", "PIN_C3");
    BSG_PIN* nameless = add_pin(netlist, "keep", BSG_END_POINT::OUTPUT);
    bsgi_rename_pins_to_icd_names(&netlist);

    struct EXPECTED {
        const BSG_PIN* pin;
        const char* name;
        const char* rtl_name;
    };
    for (const EXPECTED& e : std::vector<EXPECTED>{{in, "pin_a1", "din"},
                                                   {out, "pin_b2", "dout"},
                                                   {floating, "pin_c3", "nc"},
                                                   {nameless, "keep", "keep"}}) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(e.pin->get_name(), e.name);
        EXPECT_EQ(e.pin->get_properties().get_string("rtl_name"), e.rtl_name);
        EXPECT_TRUE(e.pin->has_rtl_names());
        EXPECT_EQ(e.pin->get_direction(), BSG_END_POINT::INOUT);
        EXPECT_EQ(e.pin->get_bus_indices(), std::vector<int>{0});
        // The pin must be found under its new name, so the netlist's lookup has to follow the
        // renaming.
        EXPECT_EQ(netlist.lookup_pin(e.name), e.pin);
    }
    // The former input's net is its bidirectional net of the same name; an output keeps its net.
    EXPECT_EQ(in->get_net(), nullptr);
    ASSERT_NE(in->get_bidir_net(), nullptr);
    EXPECT_EQ(in->get_bidir_net()->get_name(), "din_net");
    // Moving the input's connection to the bidirectional side keeps it a member of the same net,
    // shown with its new name and index.
    EXPECT_EQ(members(netlist, "din_net"), (std::vector<std::string>{"drv:q[0]", "pin_a1[0]"}));
    EXPECT_EQ(out->get_net()->get_name(), "dout_net");
    EXPECT_EQ(out->get_bidir_net(), nullptr);
    EXPECT_EQ(floating->get_net(), nullptr);
    EXPECT_EQ(floating->get_bidir_net(), nullptr);
}

// Pins of one name (the bits of a bus) and pins whose ICD name is another pin's name: each pin takes
// its own ICD name and keeps its own former name.
TEST(BsgiRenamePins, PinsSharingANameTakeTheirOwnIcdNames) {
    struct PIN {
        const char* name;
        int index;
        const char* icd_name;  // null for none
        const char* renamed;
    };
    const std::vector<std::vector<PIN>> cases = {
        {{"din", 0, "PAD_A", "pad_a"}, {"din", 1, "PAD_B", "pad_b"}, {"din", 2, "PAD_C", "pad_c"}},
        // The first bit keeps its name: the second must not take it from the first.
        {{"din", 0, nullptr, "din"}, {"din", 1, "PAD_B", "pad_b"}},
        // The first pin's new name is the second's old one.
        {{"a", 0, "B", "b"}, {"b", 0, "C", "c"}},
    };
    for (const std::vector<PIN>& pins : cases) {
        // Only labels a failure. It needs at least two pins in each case, which the table
        // provides.
        SCOPED_TRACE(pins[1].renamed);
        BSG_NETLIST netlist;
        std::vector<BSG_PIN*> made;
        for (const PIN& spec : pins) {
            BSG_PIN* pin = add_pin(netlist, spec.name, BSG_END_POINT::INPUT);
            pin->set_bus_index({spec.index});
            if (spec.icd_name != nullptr)
                pin->get_properties().set_string("icd_name", spec.icd_name);
            // The pointers are kept because names cannot identify the pins: they may be shared
            // before the renaming and change during it.
            made.push_back(pin);
        }
        bsgi_rename_pins_to_icd_names(&netlist);
        for (size_t i = 0; i < pins.size(); ++i) {
            EXPECT_EQ(made[i]->get_name(), pins[i].renamed);
            // Traced through the last case: the first pin goes from a to b and must keep a as its
            // former name, while the second goes from b to c and must keep b. Reading the former
            // name after an overlapping rename would mix them up.
            EXPECT_EQ(made[i]->get_properties().get_string("rtl_name"), pins[i].name);
            EXPECT_EQ(netlist.lookup_pin(pins[i].renamed), made[i]);
        }
        // The same pin objects in the same order: renaming must not drop, replace or reorder any
        // of them.
        EXPECT_EQ(netlist.get_pins(), made);
    }
}

// A generated bit of a bus goes, the user's bit of the same name stays, whichever comes first.
TEST(BsgiNetlistSimplifier, AGeneratedBusBitLeavesItsNeighbourAlone) {
    // Four runs: either bit may be the generated one, each time with and without a net. A removal
    // that looked the pin up by its name x could delete the wrong bit in one of the two orders.
    for (const bool generated_first : {false, true}) {
        for (const char* net : {"", "g"}) {
            SCOPED_TRACE(std::string(generated_first ? "generated first" : "user first") + " net " + net);
            BSG_NETLIST netlist;
            BSG_PIN* bits[2];
            for (int i = 0; i < 2; ++i) {
                bits[i] = add_pin(netlist, "x", BSG_END_POINT::INPUT);
                bits[i]->set_bus_index({i});
            }
            // The generated pin is bit 1 when the user's comes first and bit 0 otherwise; the
            // user's pin is always the other bit.
            BSG_PIN* generated = bits[generated_first ? 0 : 1];
            BSG_PIN* user = bits[generated_first ? 1 : 0];
            generated->get_properties().set_string("is_korvane_generated_pin", "");
            if (*net != 0)
                generated->connect_net(net);
            bsgi_optimize_bsg_netlist(&netlist);
            EXPECT_EQ(netlist.get_pins(), std::vector<BSG_PIN*>{user});
            EXPECT_EQ(netlist.lookup_pin("x"), user);
            // This only tells something in the runs that connect g: the net must leave together
            // with its generated pin.
            EXPECT_EQ(netlist.lookup_net("g"), nullptr);
        }
    }
}

// A port counts as used when its connection type is anything but UNCONNECTED in these cases, so
// the grounded b is used although it has no net. The port may be given by its bare name, as with
// a, or with its bus indices, as with c[0] and d[1][2].
TEST(BsgiSinglePortIsUsed, ConnectionTypeAndTheNamesChecked) {
    BSG_NETLIST netlist;
    BSG_NODE* node = add_node(netlist, "blk", "lab",
                              {{"a", BSG_END_POINT::INPUT, "", BSG_PORT::UNCONNECTED},
                               {"b", BSG_END_POINT::INPUT, "", BSG_PORT::GND},
                               {"c", BSG_END_POINT::INPUT, "n", BSG_PORT::CONNECTED}});
    // Added by hand because add_node gives each port the single index 0, and this one needs two.
    node->add_port(new BSG_PORT(node, "d", BSG_END_POINT::INPUT, {1, 2}, BSG_PORT::UNCONNECTED));
    struct CASE {
        const char* port;
        bool used;
    };
    for (const CASE& c : std::vector<CASE>{{"a", false}, {"b", true}, {"c[0]", true}, {"d[1][2]", false}}) {
        SCOPED_TRACE(c.port);
        // The list holds exactly two values, the block name first and the port name second.
        const std::vector<const char*> list = {"blk", c.port};
        CaptureStdout();
        const bool used = bsgi_single_port_is_used(&list, &netlist);
        EXPECT_EQ(GetCapturedStdout(), std::string("Block name is blk\nPort name is ") + c.port + "\n");
        EXPECT_EQ(used, c.used);
    }
    const std::vector<const char*> three = {"blk", "a", "b"};
    const std::vector<const char*> no_block = {"nope", "a"};
    const std::vector<const char*> no_port = {"blk", "zz"};
    // One capture spans the three failing calls, since the function may write names before it
    // stops; the text is not compared.
    CaptureStdout();
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(bsgi_single_port_is_used(&three, &netlist)), "value_list->size() == 2");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(bsgi_single_port_is_used(&no_block, &netlist)),
              "Cannot find block in the netlist, please check the name!");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(bsgi_single_port_is_used(&no_port, &netlist)),
              "Cannot find port on the block, please check the name!");
    // Ends the capture and drops its text, so that a later capture can begin.
    GetCapturedStdout();
}

}  // namespace bsgi_netlist_simplifier_test
