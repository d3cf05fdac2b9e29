/*
 * Runs two design checks against small trees built in memory: one looks up the entity that an
 * assignment names in the root namespace, the other demands that the source and the fan-out of a
 * bidirectional port lie on the same side of the partition boundary. A fixture builds the tree,
 * the static check runs while a TK_MESSAGES log is open, and the return value is compared together
 * with the posted records. The two checks treat as_warning differently: the entity check then
 * passes in spite of its findings, while the bidir check still fails. The loops drop m_helper
 * after each case so that the next one builds a new design.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "khd_check_design_sys.h"
#include "khd_netlist_design.h"
#include "khd_plain_mode_helper.h"
#include "testkit.h"

namespace khd_entity_bidir_rules_test {

// Errors and warnings carry the same id. The severity shows only in the type of the record, so the
// tests compare both.
constexpr unsigned ENTITY_NOT_FOUND = 20846;
constexpr unsigned BIDIR_SPLIT = 20423;

class KhdAssignmentEntityNames : public KHD_NETLIST_DESIGN {
  protected:
    // The tree outside unit-test mode, the root partition holding the entities "Alu" (case sensitive)
    // and "Fifo".
    void build_plain(const std::string& settings) {
        // The ordinary build_tree() leaves unit-test mode on, where the entity rule passes without
        // looking at anything, so this fixture needs the plain-mode helper.
        build<KHD_PLAIN_MODE_HELPER>(settings);
        m_a = &child(*m_root, "a", "u_a");
        // The second argument is the case sensitivity: "Alu" is found by that exact spelling only,
        // while "Fifo" below is found in any case.
        m_root->get_hdb().create_source_component("Alu", true);
        m_root->get_hdb().create_source_component("Fifo", false);
    }
    // The line ends in a newline so that several results can be joined into one settings text.
    static std::string scoped(const std::string& target, const std::string& entity) {
        return "set_instance_assignment -name EMPTY ON -to " + target + " -entity " + entity + "\n";
    }
};

TEST_F(KhdAssignmentEntityNames, EveryAbsentEntityIsReportedUnlessTheTopLevelOneFailsFirst) {
    // "alu" misses the case-sensitive "Alu"; "fifo" and "FIFO" find "Fifo".
    const std::string scoped_ones =
        scoped("x", "alu") + scoped("y", "fifo") + scoped("z", "Alu") + scoped("w", "ghost");
    // FIFO resolves to the case-insensitive "Fifo", so this top level counts as present.
    const std::string top_ok = "set_global_assignment -name TOP_LEVEL_ENTITY_NAME FIFO\n";
    const std::string top_absent = "set_global_assignment -name TOP_LEVEL_ENTITY_NAME chip_top\n";
    struct CASE {
        const char* name;
        std::string settings;
        // Handed to the rule and also used to pick the expected record type.
        bool as_warning;
        bool result;
        std::vector<std::string> entities;  // reported, in order
        // True if the debug line about the TOP_LEVEL_ENTITY_NAME assignment is expected once,
        // false if it must not appear.
        bool no_top_line;
    };
    // In the first row FIFO is found, then "alu" misses, "fifo" and "Alu" hit and "ghost" misses,
    // which gives two errors in assignment order. With chip_top as an error the rule stops after
    // that one record. As a warning it goes on to the other assignments, posts three records and
    // returns true.
    const CASE cases[] = {
        {"present top", top_ok + scoped_ones, false, false, {"alu", "ghost"}, false},
        {"absent top ends the rule", top_absent + scoped_ones, false, false, {"chip_top"}, false},
        {"absent top as warning", top_absent + scoped_ones, true, true, {"chip_top", "alu", "ghost"}, false},
        {"no top assignment", scoped_ones, false, false, {"alu", "ghost"}, true},
        {"all present", top_ok + scoped("y", "fifo"), false, true, {}, false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        build_plain(c.settings);
        // Debug lines outlive a case, so without this the count further down would include lines
        // of earlier rows.
        msg_clear_debug_lines();
        TK_MESSAGES log;
        EXPECT_EQ(KHD_CHECK_DESIGN::check_assignment_entity_name(*m_design, c.as_warning), c.result);
        const std::vector<MSG_RECORD> posted = log.all();
        // Has to be an ASSERT: the loop indexes c.entities by the position in posted and would run
        // past its end if more records came than expected.
        ASSERT_EQ(posted.size(), c.entities.size());
        for (size_t i = 0; i < posted.size(); ++i) {
            EXPECT_EQ(posted[i].id, ENTITY_NOT_FOUND);
            EXPECT_EQ(posted[i].type, c.as_warning ? MSG_POST_TYPE_WARNING : MSG_POST_TYPE_ERROR);
            // rfind with position 0 tests for a prefix. The rest of the text, which quotes the
            // assignment, is left open.
            EXPECT_EQ(posted[i].text.rfind(
                          "The entity name \"" + c.entities[i] + "\" specified on the assignment \"", 0),
                      0u)
                << posted[i].text;
        }
        const std::vector<std::string> lines = debug_lines();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "Couldn't find TOP_LEVEL_ENTITY_NAME assignment?"),
                  c.no_top_line ? 1 : 0);
        m_helper.reset();
    }

    // The same settings end in an error for chip_top in the second row above. With this option on,
    // the rule returns true and posts nothing.
    TK_INI_SCOPE ini{{"khd_disable_asgn_entity_check", "on"}};
    build_plain(top_absent + scoped_ones);
    TK_MESSAGES log;
    EXPECT_TRUE(KHD_CHECK_DESIGN::check_assignment_entity_name(*m_design, false));
    EXPECT_EQ(log.size(), 0u);
}

// chip_top does not exist in this tree either, yet the rule passes, because build_tree() stays in
// unit-test mode.
TEST_F(KhdAssignmentEntityNames, UnitTestModeChecksNothing) {
    build_tree("set_global_assignment -name TOP_LEVEL_ENTITY_NAME chip_top\n");
    TK_MESSAGES log;
    EXPECT_TRUE(KHD_CHECK_DESIGN::check_assignment_entity_name(*m_design, false));
    EXPECT_EQ(log.size(), 0u);
}

class KhdSplitBidirs : public KHD_NETLIST_DESIGN {
  protected:
    // A bidirectional port of a (root { a { b }, c }) whose input is driven from the root side (a logic
    // cell of a) or from below (b's black box), and whose output feeds logic of a or b's bidirectional
    // port.
    struct SHAPE {
        // The port is split when the two flags differ. Equal flags keep source and fan-out
        // together, either both in a or both in b.
        bool driven_from_below;
        bool feeds_below;
    };
    // Starts from a new tree on every call, so an earlier design has to be released first. The
    // returned port is the one of a, named "a|io" in messages.
    CDB_ATOM_BOUNDARY_PORT* build_shape(const SHAPE& shape) {
        build_tree();
        CDB_ATOM_BOUNDARY_PORT* port = add_port(*m_a, "io", CDB_PORT_BIDIR).boundary;
        // Adding a port to b gives both its boundary port inside b and the terms on b's black box,
        // which sits in the netlist of a. The connections below use the box side, so they stay
        // within a.
        const PORT lower = add_port(*m_b, "io", CDB_PORT_BIDIR);
        if (shape.driven_from_below)
            cdb_connect(lower.box_oterm(), port->get_data_iterm());
        else
            cdb_connect(out_of(add_lut(*m_a, "drv")), port->get_data_iterm());
        if (shape.feeds_below)
            cdb_connect(port->get_data_oterm(), lower.box_iterm());
        else
            cdb_connect(port->get_data_oterm(), in_of(add_lut(*m_a, "sink")));
        return port;
    }
};

TEST_F(KhdSplitBidirs, BothDirectionsMustStayOnOneSide) {
    struct CASE {
        SHAPE shape;
        bool split;
    };
    // For {true, false} the input comes from b's box and the output goes to the cell "sink" in a,
    // so the two ends lie on different sides. {false, true} is the mirror image, with "drv" in a
    // as the source and b as the reader.
    const CASE cases[] = {
        {{false, false}, false},
        {{true, true}, false},
        {{true, false}, true},
        {{false, true}, true},
    };
    for (const CASE& c : cases) {
        for (const bool as_warning : {false, true}) {
            SCOPED_TRACE(std::to_string(c.shape.driven_from_below) + std::to_string(c.shape.feeds_below) +
                         (as_warning ? " as warning" : ""));
            build_shape(c.shape);
            TK_MESSAGES log;
            // The result depends on the split alone; as_warning changes just the type of the
            // record.
            EXPECT_EQ(KHD_CHECK_DESIGN::check_no_split_partition_bidirs(*m_design, as_warning), !c.split);
            const std::vector<MSG_RECORD> posted = log.all();
            // Stops before posted[0] is read from an empty vector.
            ASSERT_EQ(posted.size(), c.split ? 1u : 0u);
            if (c.split) {
                EXPECT_EQ(posted[0].id, BIDIR_SPLIT);
                EXPECT_EQ(posted[0].type, as_warning ? MSG_POST_TYPE_WARNING : MSG_POST_TYPE_ERROR);
                EXPECT_EQ(
                    posted[0].text,
                    "The implementation of the following bidirectional port is split across partitions: "
                    "\"a|io\".");
            }
            m_helper.reset();
        }
    }
}

// The rule compares the side of the source with the side of the fan-out, so a port with just one
// of them gives it nothing to compare. Here the existing end lies in b both times, and neither
// port is reported.
TEST_F(KhdSplitBidirs, APortWithoutFanOutOrWithoutSourceIsNotTested) {
    build_tree();
    // Driven from b, feeding nothing.
    CDB_ATOM_BOUNDARY_PORT* no_fanout = add_port(*m_a, "io", CDB_PORT_BIDIR).boundary;
    cdb_connect(add_port(*m_b, "io", CDB_PORT_BIDIR).box_oterm(), no_fanout->get_data_iterm());
    // Feeding b, driven by nothing.
    CDB_ATOM_BOUNDARY_PORT* no_source = add_port(*m_a, "io2", CDB_PORT_BIDIR).boundary;
    cdb_connect(no_source->get_data_oterm(), add_port(*m_b, "io2", CDB_PORT_BIDIR).box_iterm());
    TK_MESSAGES log;
    EXPECT_TRUE(KHD_CHECK_DESIGN::check_no_split_partition_bidirs(*m_design, false));
    EXPECT_EQ(log.size(), 0u);
}

TEST_F(KhdSplitBidirs, OnlyTheFirstSplitPortIsReported) {
    // These flags make "a|io" a split port: driven from b, read in a.
    build_shape({true, false});
    // A second port of a, after the first in the walk, driven from b and feeding a.
    CDB_ATOM_BOUNDARY_PORT* second = add_port(*m_a, "io2", CDB_PORT_BIDIR).boundary;
    cdb_connect(add_port(*m_b, "io2", CDB_PORT_BIDIR).box_oterm(), second->get_data_iterm());
    cdb_connect(second->get_data_oterm(), in_of(add_lut(*m_a, "sink2")));
    TK_MESSAGES log;
    EXPECT_FALSE(KHD_CHECK_DESIGN::check_no_split_partition_bidirs(*m_design, false));
    // Both ports are split in the same way, so a single record shows that the check returns at the
    // first one instead of collecting them.
    ASSERT_EQ(ids_of(log.all()), std::vector<unsigned>{BIDIR_SPLIT});
    EXPECT_NE(log.all()[0].text.find("\"a|io\""), std::string::npos);
}

TEST_F(KhdSplitBidirs, ABidirPortWithoutOneOfItsTermsIsAnInternalError) {
    build_tree();
    CDB_ATOM_BOUNDARY_PORT* port = add_port(*m_a, "io", CDB_PORT_BIDIR).boundary;
    // The input term stays, so the check meets a half-built port. It raises an internal error that
    // names the port, in place of posting a message and returning false.
    port->remove_oterm(port->get_data_oterm());
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(KHD_CHECK_DESIGN::check_no_split_partition_bidirs(*m_design, false)),
              "The boundary port 'a|io' does not have an oterm");
}

}  // namespace khd_entity_bidir_rules_test
