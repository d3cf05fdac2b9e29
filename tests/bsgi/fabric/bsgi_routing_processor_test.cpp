/*
 * Drives BSGI_ROUTING_PROCESSOR over four sources of routing data: a hand-built emulator, a
 * translator, a die without an emulator and the catalogue device. Each test sets up its source
 * before the first get_instance(), because the processor keeps the one it was made with. connect()
 * picks an edge and tells whether it exists, and get_uid() and the two mux getters then describe
 * that edge. trace_edge() and get_port_path_uid() take gids of their own instead. The processor
 * and the installed sources are process-wide state, so the fixture clears them after each test.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bsgi_bridge_fixture.h"
#include "devstore_dygr_kdl.h"
#include "fabric/bsgi_routing_processor.h"

namespace bsgi_routing_processor_test {

using bsgi_bridge_fixture::BSGI_BRIDGE_FIXTURE;
using STRINGS = std::vector<std::string>;

// These lie far from the emulator gids 1 to 3 and the translator gids 100 to 102, so a lookup that
// skips the translation finds nothing. k_unknown is registered with no source.
constexpr unsigned k_a = 0x80000001u, k_b = 0x80000002u, k_c = 0x80000003u, k_unknown = 0x80000009u;

class BsgiRoutingProcessor : public BSGI_BRIDGE_FIXTURE {
  protected:
    void TearDown() override {
        // Deleting the processor also resets s_instance, so the next test builds one from its own
        // source. Where a test has already deleted it, the pointer is null and this does nothing.
        delete BSGI_ROUTING_PROCESSOR::s_instance;
        // Without these two resets the next test would still find this test's emulator or
        // translator.
        DYGR_KDL::EMULATOR::install_for_test(nullptr);
        DYGR_KDL_TRANSLATOR::install_for_test(nullptr);
        BSGI_BRIDGE_FIXTURE::TearDown();
    }

    // Routing gids a, b, c are emulator gids 1, 2, 3. Edge a->b of RB_1: mux input node 10 (RB_1:in0),
    // mux output node 11 mapping to 12 (RB_1:out0), an invalid node and 13 (RB_1:out1); it passes 10
    // and 12. Edge b->c of RB_2 has neither mux node; edge a->c's input node 14 is unnamed. Node uids:
    // a's RB_1, b's RB_2; port paths a "rt:in0", b "whole".
    static std::shared_ptr<DYGR_KDL::EMULATOR> emulator() {
        // The argument is the mode: nonzero makes the processor answer from this emulator, 0 sends
        // it to the translator.
        auto e = std::make_shared<DYGR_KDL::EMULATOR>(1);
        e->add_gid(k_a, 1);
        e->add_gid(k_b, 2);
        e->add_gid(k_c, 3);
        e->add_node(10, "RB_1", "in0");
        e->add_node(12, "RB_1", "out0");
        e->add_node(13, "RB_1", "out1");
        e->add_node(11, "RB_1", "mux");
        e->add_edge(1, 2, {"RB_1", EM_HIER_NODE{10}, EM_HIER_NODE{11}});
        // The invalid entry sits between two good ones, so a reader that stops at it instead of
        // passing over it would lose out1.
        e->add_mapped_ports(11, {EM_HIER_NODE{12}, EM_HIER_NODE{}, EM_HIER_NODE{13}});
        e->add_hops(1, 2, {EM_HIER_NODE{10}, EM_HIER_NODE{12}});
        e->add_edge(2, 3, {"RB_2", EM_HIER_NODE{}, EM_HIER_NODE{}});
        // Node 14 is never added and so yields no input name. Node 12 has no mapped ports and
        // stands for itself, giving out0.
        e->add_edge(1, 3, {"RB_3", EM_HIER_NODE{14}, EM_HIER_NODE{12}});
        e->set_node_uid(1, "RB_1");
        e->set_node_uid(2, "RB_2");
        // Only the part after the colon is kept and joined to the node uid: "rt:in0" on RB_1
        // becomes "RB_1:in0".
        e->set_port_path(k_a, "rt:in0");
        e->set_port_path(k_b, "whole");
        return e;
    }

    // The gid of the current die's routing element of the name.
    static unsigned gid_of(const std::string& name) {
        const DYGR_ROUTE_INFO* route = current_die().get_route_info();
        if (route == nullptr)
            return DEV_ILLEGAL_GLOBAL_ID;
        // An element's position in the list is the index its global id is made from, so the first
        // match at k gives the gid directly.
        for (size_t k = 0; k < route->elements().size(); ++k)
            if (route->elements()[k].get_name() == name)
                return DYGR_ROUTE_INFO::get_global_id(static_cast<unsigned>(k));
        return DEV_ILLEGAL_GLOBAL_ID;
    }
};

}  // namespace bsgi_routing_processor_test

using bsgi_bridge_fixture::internal_error_of;
using bsgi_routing_processor_test::BsgiRoutingProcessor;
using bsgi_routing_processor_test::STRINGS;
namespace rpt = bsgi_routing_processor_test;

TEST_F(BsgiRoutingProcessor, EmulatorModeDescribesTheCurrentEdge) {
    DYGR_KDL::EMULATOR::install_for_test(emulator());
    BSGI_ROUTING_PROCESSOR* p = BSGI_ROUTING_PROCESSOR::get_instance();
    const struct {
        unsigned src, dest;
        bool connected;
        const char* uid;
        STRINGS outputs, inputs;
    } cases[] = {
        {rpt::k_a, rpt::k_b, true, "RB_1", {"out0", "out1"}, {"in0"}},  // the invalid mapped port left out
        {rpt::k_b, rpt::k_c, true, "RB_2", {}, {}},                     // no mux nodes
        {rpt::k_a, rpt::k_c, true, "RB_3", {"out0"}, {}},               // an input node without mapping
        {rpt::k_c, rpt::k_a, false, "", {}, {}},
        {rpt::k_unknown, rpt::k_b, false, "", {}, {}},
    };
    // The getters are read only after a successful connect(), since a refused pair leaves no edge
    // of its own to describe. In this mode an unknown gid gives false, not an internal error.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.src) + "->" + std::to_string(c.dest));
        EXPECT_EQ(p->connect(c.src, c.dest), c.connected);
        if (!c.connected)
            continue;
        EXPECT_EQ(p->get_uid(), c.uid);
        EXPECT_EQ(p->get_mux_outputs(), c.outputs);
        EXPECT_EQ(p->get_mux_inputs(), c.inputs);
    }
    EXPECT_EQ(p->trace_edge(rpt::k_a, rpt::k_b), (STRINGS{"RB_1:in0", "RB_1:out0"}));
    // Hops were added for 1 to 2 only; the opposite direction gives an empty list, not an error.
    EXPECT_EQ(p->trace_edge(rpt::k_b, rpt::k_a), STRINGS{});
    EXPECT_EQ(p->get_port_path_uid(rpt::k_a), "RB_1:in0");
    EXPECT_EQ(p->get_port_path_uid(rpt::k_b), "RB_2:whole");  // a path without ":" is taken whole
}

TEST_F(BsgiRoutingProcessor, TheProcessorIsMadeOnceAndOnlyOnce) {
    DYGR_KDL::EMULATOR::install_for_test(emulator());
    BSGI_ROUTING_PROCESSOR* first = BSGI_ROUTING_PROCESSOR::get_instance();
    // A later emulator is not asked for: the device is not touched again.
    DYGR_KDL::EMULATOR::install_for_test(std::make_shared<DYGR_KDL::EMULATOR>(1));
    EXPECT_EQ(BSGI_ROUTING_PROCESSOR::get_instance(), first);
    // The emulator installed second is empty, so this edge can only come from the one the
    // processor was made with.
    EXPECT_TRUE(first->connect(rpt::k_a, rpt::k_b));
    // The constructor itself enforces the single instance, and the failed attempt must leave
    // s_instance pointing at the first.
    EXPECT_EQ(internal_error_of([] { BSGI_ROUTING_PROCESSOR second; }), "s_instance == NULL");
    EXPECT_EQ(BSGI_ROUTING_PROCESSOR::s_instance, first);
    delete first;
    EXPECT_EQ(BSGI_ROUTING_PROCESSOR::s_instance, nullptr);
}

TEST_F(BsgiRoutingProcessor, KdlModeAsksTheDescriptionLayer) {
    // Mode 0: the emulator is there but holds no edges, and the answers below come from the
    // translator.
    DYGR_KDL::EMULATOR::install_for_test(std::make_shared<DYGR_KDL::EMULATOR>(0));
    auto translator = std::make_shared<DYGR_KDL_TRANSLATOR>();
    // Edges are stored under the translated gids, so connect(k_a, k_b) has to look up 100 to 101.
    // An edge lists its inputs before its outputs.
    translator->add_gid(rpt::k_a, 100);
    translator->add_gid(rpt::k_b, 101);
    translator->add_gid(rpt::k_c, 102);
    translator->add_edge(100, 101, {"RB_K", {"a"}, {"b", "c"}});
    translator->add_edge(101, 102, {"RB_L", {}, {}});
    DYGR_KDL_TRANSLATOR::install_for_test(translator);
    BSGI_ROUTING_PROCESSOR* p = BSGI_ROUTING_PROCESSOR::get_instance();

    EXPECT_TRUE(p->connect(rpt::k_a, rpt::k_b));
    EXPECT_EQ(p->get_uid(), "RB_K");
    EXPECT_EQ(p->get_mux_outputs(), (STRINGS{"b", "c"}));
    EXPECT_EQ(p->get_mux_inputs(), STRINGS{"a"});
    EXPECT_TRUE(p->connect(rpt::k_b, rpt::k_c));
    EXPECT_EQ(p->get_uid(), "RB_L");
    EXPECT_EQ(p->get_mux_outputs(), STRINGS{});  // no lists
    EXPECT_EQ(p->get_mux_inputs(), STRINGS{});
    // Both gids translate but no edge runs this way, which is a plain false. A gid that does not
    // translate is an internal error, as the table below shows.
    EXPECT_FALSE(p->connect(rpt::k_b, rpt::k_a));

    // In the second row both gids are unknown, so the error naming the source shows that it is
    // checked before the destination.
    const struct {
        const char* what;
        unsigned src, dest;
        const char* error;
    } refused[] = {
        {"destination", rpt::k_a, rpt::k_unknown, "dest_kdl_gid.is_valid()"},
        {"source first", rpt::k_unknown, rpt::k_unknown, "src_kdl_gid.is_valid()"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(internal_error_of([&] { p->connect(c.src, c.dest); }), c.error);
    }
    // Defined for emulator mode only.
    EXPECT_EQ(internal_error_of([&] { p->trace_edge(rpt::k_a, rpt::k_b); }), "m_edge_api");
    EXPECT_EQ(internal_error_of([&] { p->get_port_path_uid(rpt::k_a); }), "m_edge_api");
}

// The small die names none of the catalogue emulator's elements: the device has no emulator.
TEST_F(BsgiRoutingProcessor, WithoutEmulatorEveryEdgeQueryIsAnInternalError) {
    // The die has to be in place before get_instance(). Making the processor still succeeds, and
    // only the queries fail.
    install_small_die();
    BSGI_ROUTING_PROCESSOR* p = BSGI_ROUTING_PROCESSOR::get_instance();
    const struct {
        const char* call;
        std::function<void()> run;
    } calls[] = {
        {"connect", [&] { p->connect(rpt::k_a, rpt::k_b); }},
        {"get_uid", [&] { p->get_uid(); }},
        {"get_mux_inputs", [&] { p->get_mux_inputs(); }},
        {"get_mux_outputs", [&] { p->get_mux_outputs(); }},
        {"trace_edge", [&] { p->trace_edge(rpt::k_a, rpt::k_b); }},
        {"get_port_path_uid", [&] { p->get_port_path_uid(rpt::k_a); }},
    };
    // The getters run here without a successful connect(), and they too must stop at the
    // m_edge_api check.
    for (const auto& c : calls) {
        SCOPED_TRACE(c.call);
        EXPECT_EQ(internal_error_of(c.run), "m_edge_api");
    }
}

// The catalogue device's emulator data: the programmable edges of routing block RT_X0_Y0_N2.
TEST_F(BsgiRoutingProcessor, TheCatalogueDevicesEmulatorKnowsItsRoutingBlock) {
    bsgi_init_project();
    const unsigned v4 = gid_of("V4_X0"), h4 = gid_of("H4_X0Y0"), lab = gid_of("LAB_RE_X0Y0");
    ASSERT_NE(v4, DEV_ILLEGAL_GLOBAL_ID);
    auto emulator = DYGR_KDL::EMULATOR::obtain(DMGR_UTILITY::get_current_device(), true);
    ASSERT_NE(emulator, nullptr);
    // A nonzero mode means that the processor made next answers from this emulator.
    EXPECT_NE(emulator->get_mode(), 0);
    BSGI_ROUTING_PROCESSOR* p = BSGI_ROUTING_PROCESSOR::get_instance();
    EXPECT_TRUE(p->connect(v4, h4));
    EXPECT_EQ(p->get_uid(), "RT_X0_Y0_N2");
    EXPECT_EQ(p->get_mux_outputs(), (STRINGS{"h4_out[0]", "h4_out[1]"}));
    EXPECT_EQ(p->get_mux_inputs(), STRINGS{"v4_in[0]"});
    // The trace is a single path through the mux: it names h4_out[0] alone, although the edge has
    // two outputs.
    EXPECT_EQ(p->trace_edge(v4, h4), (STRINGS{"RT_X0_Y0_N2:v4_in[0]", "RT_X0_Y0_N2:h4_out[0]"}));
    EXPECT_TRUE(p->connect(h4, lab));
    // The second connect() replaced the current edge, so the getters now describe h4 to lab.
    EXPECT_EQ(p->get_mux_outputs(), STRINGS{"lab_out[0]"});
    EXPECT_FALSE(p->connect(lab, h4));  // an edge of the graph, not a programmable one
    EXPECT_EQ(p->get_port_path_uid(v4), "RT_X0_Y0_N2:v4_in[0]");
    // The uid is that of the gid's own node, here a LAB and not the routing block.
    EXPECT_EQ(p->get_port_path_uid(lab), "LAB_X0_Y0_N0:i0.0");
}
