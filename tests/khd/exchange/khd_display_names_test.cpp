/*
 * Checks the texts that debug output uses for atoms, terminals and partitions, and the listing of
 * stored predecessors. The name tests build netlists in memory and, in the longest case, follow a
 * signal across a partition border. The listing tests save states through the root's database
 * service and then read the debug messages.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "khd_debug_sys.h"
#include "khd_utils_design.h"
#include "store_cdb_atom.h"
#include "testkit.h"

namespace khd_display_names_test {

class KhdDisplayNames : public KHD_UTILS_DESIGN {
  protected:
    static CDB_ATOM_NODE* add_lut(KHD_PARTITION& partition, const std::string& name) {
        CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_LCELL_COMB);
        KHD_TEST::add_new_atom(&partition.get_netlist(), atom,
                               partition.get_hdb().get_root()->create_child(name));
        return atom;
    }
    // Gives the output terminal a name of its own, apart from the atom's, so the tests can tell
    // which of the two is shown.
    static CDB_ATOM_OTERM* named_out(KHD_PARTITION& partition, CDB_ATOM_NODE* atom, const std::string& name) {
        CDB_ATOM_OTERM* out = atom->get_output_term_by_type(DB_PORT_COMBOUT);
        out->set_instance_name(partition.get_hdb().get_root()->create_child(name));
        return out;
    }
};

TEST_F(KhdDisplayNames, AtomsTermsAndTheirPartitions) {
    build_tree();
    CDB_ATOM_NODE* in_root = add_lut(*m_root, "top_lut");
    CDB_ATOM_NODE* in_b = add_lut(*m_b, "deep_lut");
    // Starts with old content to show that the call replaces the text instead of appending to it.
    std::string text = "stale";

    KHD_DEBUG::get_display_name_for_atom(in_root, text);
    EXPECT_EQ(text, "top_lut");
    KHD_DEBUG::get_partition_display_name_for_atom(*m_design, in_root, text);
    // The root partition has no path to show and appears as a single bar.
    EXPECT_EQ(text, "|");
    KHD_DEBUG::get_display_name_for_atom(in_b, text);
    EXPECT_EQ(text, "a|b|deep_lut");
    KHD_DEBUG::get_partition_display_name_for_atom(*m_design, in_b, text);
    EXPECT_EQ(text, "a|b");

    KHD_DEBUG::get_display_name_for_oterm(named_out(*m_b, in_b, "sig~out"), text);
    // The terminal shows just its own name, while the atom that owns it was shown with the path
    // a|b in front.
    EXPECT_EQ(text, "sig~out");
}

TEST_F(KhdDisplayNames, DebugInfoOfATerminalWithoutFanoutHasThreeEmptyTexts) {
    build_tree();
    CDB_ATOM_NODE* driver = add_lut(*m_a, "drv");
    CDB_ATOM_OTERM* out = named_out(*m_a, driver, "drv_out");
    std::vector<std::string> texts(5, "stale");
    KHD_DEBUG::get_debug_info_on_oterm(*m_design, out, texts[0], texts[1], texts[2], texts[3], texts[4]);
    // Without a sink the last three texts must still be overwritten, or the caller would see the
    // stale values.
    EXPECT_EQ(texts, (std::vector<std::string>{"drv_out", "a", "", "", ""}));
}

TEST_F(KhdDisplayNames, DebugInfoFollowsTheSignalIntoTheSinkPartition) {
    build_tree();
    // drv in a drives input port "p" of c; inside c the port feeds sink.
    CDB_ATOM_NODE* driver = add_lut(*m_a, "drv");
    CDB_ATOM_OTERM* out = named_out(*m_a, driver, "drv_out");
    CDB_ATOM_BLACKBOX* box_a = m_a->get_netlist().get_parent_blackbox();
    CDB_ATOM_BLACKBOX* box_c = m_c->get_netlist().get_parent_blackbox();
    // The port index returned here links the two sides: the boundary port inside the partition is
    // created with it, and the black box terminal outside is looked up by it.
    const int out_port = box_a->add_port("o", CDB_PORT_OUTPUT);
    const int in_port = box_c->add_port("p", CDB_PORT_INPUT);
    CDB_ATOM_BOUNDARY_PORT* a_out = CDB_ATOM_FACTORY::create_boundary_port(CDB_PORT_OUTPUT, out_port);
    KHD_TEST::add_new_atom(&m_a->get_netlist(), a_out, m_a->get_hdb().get_root()->create_child("o"));
    cdb_connect(out, a_out->get_data_iterm());
    // This is the outer net, from the box of a to the box of c.
    cdb_connect(box_a->get_oterm_of_port(out_port), box_c->get_iterm_of_port(in_port));
    CDB_ATOM_BOUNDARY_PORT* c_in = CDB_ATOM_FACTORY::create_boundary_port(CDB_PORT_INPUT, in_port);
    KHD_TEST::add_new_atom(&m_c->get_netlist(), c_in, m_c->get_hdb().get_root()->create_child("p"));
    c_in->get_data_oterm()->set_instance_name(m_c->get_hdb().get_root()->create_child("p_out"));
    CDB_ATOM_NODE* sink = add_lut(*m_c, "sink");
    cdb_connect(c_in->get_data_oterm(), sink->get_input_term_by_type(DB_PORT_DATAA));

    std::vector<std::string> texts(5);
    KHD_DEBUG::get_debug_info_on_oterm(*m_design, out, texts[0], texts[1], texts[2], texts[3], texts[4]);
    // In order: the terminal, its partition, the sink atom, the sink's partition and the signal's
    // name inside that partition.
    EXPECT_EQ(texts, (std::vector<std::string>{"drv_out", "a", "c|sink", "c", "p_out"}));
}

class KhdPredecessorListing : public KHD_UTILS_DESIGN {
  protected:
    // The path has no iteration; callers that need a stored state set it to 1 themselves.
    KDB_PATH flat_at(const std::string& snapshot) const {
        KDB_PATH path(KDB_VLNV("_compiler", "top", "_flat", "1.0"));
        path.set_snapshot(snapshot);
        return path;
    }
    void store(const std::string& snapshot, const KDB_PATH& predecessor) {
        KDB_BASIC_STATE state;
        state.set_predecessor(predecessor);
        KDB_PATH path = flat_at(snapshot);
        path.set_iteration(1);
        ASSERT_TRUE(KHD_ROOT::get().get_kdb_service()->save_state(state, path, nullptr));
    }
    static std::vector<std::string> lines() {
        std::vector<std::string> out;
        // Keeps messages with tag KHD at level 2, so other debug output cannot shift the indexes
        // used below.
        for (const auto& line : msg_debug_lines())
            if (line.tag == "KHD" && line.level == 2)
                out.push_back(line.text);
        return out;
    }
};

TEST_F(KhdPredecessorListing, AStoredPathListsItsPredecessorAtEverySnapshot) {
    build();
    KDB_PATH synthesized = flat_at("synthesized");
    synthesized.set_iteration(1);
    KDB_PATH planned = flat_at("planned");
    planned.set_iteration(1);
    // Builds a chain: final points to planned, planned to synthesized, and synthesized has no
    // predecessor.
    store("synthesized", KDB_PATH());
    store("planned", synthesized);
    store("final", planned);

    msg_clear_debug_lines();
    // The snapshot routed and the model netlist are there to be replaced: the heading shows final,
    // taken from the argument, with iteration 1 and no model.
    KDB_PATH given = flat_at("routed");
    given.set_model("netlist");
    KHD_DEBUG::output_partition_tree_predecessors_for_debugging("khd_database_load", "final", given);
    const std::vector<std::string> out = lines();
    // One heading and 17 snapshot lines, from none to invalid.
    ASSERT_EQ(out.size(), 18u);
    EXPECT_EQ(
        out[0],
        "Outputting predecessors at stage khd_database_load using path _compiler/top/_flat/1.0/final/1");
    EXPECT_EQ(out[1], "  khd_database_load none predecessor is ");
    // A snapshot's line shows the path the chain holds at that same snapshot; routed was never
    // stored, so its line ends without a path.
    EXPECT_EQ(out[6], "  khd_database_load synthesized predecessor is _compiler/top/_flat/1.0/synthesized/1");
    EXPECT_EQ(out[7], "  khd_database_load planned predecessor is _compiler/top/_flat/1.0/planned/1");
    EXPECT_EQ(out[10], "  khd_database_load routed predecessor is ");
    EXPECT_EQ(out[13], "  khd_database_load final predecessor is _compiler/top/_flat/1.0/final/1");
    EXPECT_EQ(out[17], "  khd_database_load invalid predecessor is ");
}

TEST_F(KhdPredecessorListing, APathNotOnDiskEndsTheListing) {
    build();
    msg_clear_debug_lines();
    KHD_DEBUG::output_partition_tree_predecessors_for_debugging("post_khd_database_commit", "routed",
                                                                flat_at("synthesized"));
    // The argument routed again replaces the snapshot of the given path, and the listing stops
    // after this one line.
    EXPECT_EQ(lines(),
              std::vector<std::string>{"Path _compiler/top/_flat/1.0/routed doesn't exist on disk so it "
                                       "doesn't have predecessors"});
}

}  // namespace khd_display_names_test
