/*
 * Builds small netlists across partition boundaries and tests which global signals are warned
 * about for having no clock region. The first test asks about one partition and varies how its
 * global input is fed. The second runs the check of the whole design, which chooses the partitions
 * to warn for. Each row builds its own tree and drops it at the end, because ports and cells added
 * for one row would change the next.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "khd_check_design_sys.h"
#include "khd_netlist_design.h"
#include "khd_utils_sys.h"
#include "store_acf.h"
#include "store_hdb.h"
#include "store_kdb.h"
#include "testkit.h"

namespace khd_unconstrained_clock_test {

constexpr unsigned UNCONSTRAINED_CLOCK = 20359;

class KhdUnconstrainedClock : public KHD_NETLIST_DESIGN {
  protected:
    // A register-like cell of the partition whose first input is global.
    static CDB_ATOM_ITERM* global_input(KHD_PARTITION& partition, const std::string& name) {
        CDB_ATOM_ITERM* input = in_of(add_lut(partition, name));
        input->set_global(true);
        return input;
    }
    // A signal of the parent feeding the child's input port "clk"; inside, the port's data term.
    static CDB_ATOM_OTERM* clock_port(KHD_PARTITION& parent, KHD_PARTITION& child,
                                      const std::string& signal) {
        const PORT port = add_port(child, "clk", CDB_PORT_INPUT);
        // The port joins two separate nets: the box input takes the parent's signal, and the
        // boundary's output drives cells inside the child. Tracing a cell's clock back has to step
        // from one to the other.
        cdb_connect(out_of(add_lut(parent, signal)), port.box_iterm());
        return port.boundary->get_data_oterm();
    }
    static std::vector<std::string> texts(const TK_MESSAGES& log) {
        std::vector<std::string> out;
        for (const MSG_RECORD& record : log.all()) {
            EXPECT_EQ(record.id, UNCONSTRAINED_CLOCK);
            EXPECT_EQ(record.type, MSG_POST_TYPE_WARNING);
            out.push_back(record.text);
        }
        return out;
    }
    static std::string warning(const std::string& signal, const std::string& port,
                               const std::string& partition) {
        return "Global signal \"" + signal + "\" that feeds port \"" + port + "\" on partition \"" +
               partition + "\" does not have a clock region constraint.";
    }
};

TEST_F(KhdUnconstrainedClock, GlobalInputsFedThroughBoundaryPorts) {
    enum SETUP {
        THROUGH_LOWER_LEVEL,
        FROM_INSIDE,
        TWO_INPUTS_ONE_PORT,
        NO_OUTSIDE_DRIVER,
        CONSTRAINED,
        NOT_GLOBAL
    };
    struct CASE {
        const char* name;
        SETUP setup;
        std::vector<std::string> texts;
    };
    // Only the first and third rows warn. Two global inputs behind one port give one warning, so
    // the inputs are not reported one by one.
    const CASE cases[] = {
        {"traced through the black box and boundary port of a lower level",
         THROUGH_LOWER_LEVEL,
         {warning("root_clk", "clk", "u_a")}},
        {"driven inside the partition", FROM_INSIDE, {}},
        {"two global inputs behind one port", TWO_INPUTS_ONE_PORT, {warning("root_clk", "clk", "u_a")}},
        {"no driver outside the port", NO_OUTSIDE_DRIVER, {}},
        {"clock region assigned to the signal", CONSTRAINED, {}},
        {"input not global", NOT_GLOBAL, {}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        build_tree();
        switch (c.setup) {
            case THROUGH_LOWER_LEVEL: {
                // root_clk -> a's port clk -> b's port clk (fed inside a) -> a global input in b.
                const PORT a_clk = add_port(*m_a, "clk", CDB_PORT_INPUT);
                cdb_connect(out_of(add_lut(*m_root, "root_clk")), a_clk.box_iterm());
                const PORT b_clk = add_port(*m_b, "clk", CDB_PORT_INPUT);
                cdb_connect(a_clk.boundary->get_data_oterm(), b_clk.box_iterm());
                // The global input lies in b, but the check is run on a. The warning therefore
                // names a's port clk, and as its signal root_clk, the driver beyond both
                // boundaries.
                cdb_connect(b_clk.boundary->get_data_oterm(), global_input(*m_b, "reg"));
                break;
            }
            case FROM_INSIDE:
                // This port has an outside driver but feeds nothing inside, so it must not be
                // reported for the inner clock.
                clock_port(*m_root, *m_a, "root_clk");
                cdb_connect(out_of(add_lut(*m_a, "inner_clk")), global_input(*m_a, "reg"));
                break;
            case TWO_INPUTS_ONE_PORT: {
                CDB_ATOM_OTERM* clk = clock_port(*m_root, *m_a, "root_clk");
                cdb_connect(clk, global_input(*m_a, "reg0"));
                cdb_connect(clk, global_input(*m_a, "reg1"));
                break;
            }
            case NO_OUTSIDE_DRIVER: {
                const PORT port = add_port(*m_a, "clk", CDB_PORT_INPUT);
                // With nothing connected to the box input there is no signal to name.
                cdb_connect(port.boundary->get_data_oterm(), global_input(*m_a, "reg"));
                break;
            }
            case CONSTRAINED: {
                cdb_connect(clock_port(*m_root, *m_a, "root_clk"), global_input(*m_a, "reg"));
                HDB_NAMESPACE& names = m_root->get_hdb();
                // The lookup needs the name root_clk to exist, so the cell is added first. The
                // region is set on the signal's name, not on the port or the partition.
                names.set_option(*names.get_root()->find_in_descendants("root_clk", false, HDB_SCOPE_LOCAL),
                                 ACF_VARIABLE_TYPE_CLOCK_REGION, "SX0Y0");
                break;
            }
            case NOT_GLOBAL: {
                CDB_ATOM_ITERM* input = global_input(*m_a, "reg");
                // Undoes the mark set by the helper. The rest of the circuit is one that would
                // warn.
                input->set_global(false);
                cdb_connect(clock_port(*m_root, *m_a, "root_clk"), input);
                break;
            }
        }
        TK_MESSAGES log;
        KHD_CHECK_DESIGN::warn_on_partition_with_unconstrained_clock(*m_a);
        EXPECT_EQ(texts(log), c.texts);
        m_helper.reset();
    }
}

TEST_F(KhdUnconstrainedClock, PreservedPartitionsBelowAWritableOneAreWarnedFor) {
    // Every partition has an unconstrained clock behind its port, so each one handed to the
    // per-partition warning posts one message naming it.
    struct CASE {
        const char* name;
        std::vector<const char*> read_only;
        std::vector<std::string> warned;
    };
    // A partition is warned for when it is read-only and its parent is writable. In the second row
    // u_b is left out because its parent u_a is read-only. In the last row u_b is warned for below
    // the writable u_a, while u_c is not, since its parent root is read-only.
    const CASE cases[] = {
        {"everything writable", {}, {}},
        {"preserved below the writable root; their subtrees are not visited",
         {"u_a", "u_b", "u_c"},
         {"u_a", "u_c"}},
        {"preserved below a preserved root", {"root", "u_a", "u_b", "u_c"}, {}},
        {"a writable partition between preserved ones", {"root", "u_b", "u_c"}, {"u_b"}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        build_tree();
        cdb_connect(clock_port(*m_root, *m_a, "a_clk"), global_input(*m_a, "reg"));
        cdb_connect(clock_port(*m_a, *m_b, "b_clk"), global_input(*m_b, "reg"));
        cdb_connect(clock_port(*m_root, *m_c, "c_clk"), global_input(*m_c, "reg"));
        for (const char* name : c.read_only) {
            KHD_PARTITION* partition = std::string(name) == "root"  ? m_root
                                       : std::string(name) == "u_a" ? m_a
                                       : std::string(name) == "u_b" ? m_b
                                                                    : m_c;
            // The read-only status is what makes a partition count as preserved here. A new tree
            // starts out writable, so a row lists just the exceptions.
            KHD_UTILS::set_read_only_status(
                *partition->get_state(KHD_PARTITION::s_unspecified).get_kdb_state(), true);
        }
        TK_MESSAGES log;
        KHD_CHECK_DESIGN::warn_on_unconstrained_clock_regions_for_preserved_partitions(*m_design);
        std::vector<std::string> expected;
        // For u_a, dropping the first two characters gives a_clk, a cell of the root and so named
        // without a path. The driver for u_b lies inside a, so its name carries the path: a|b_clk.
        for (const std::string& partition : c.warned)
            expected.push_back(
                warning(partition == "u_b" ? "a|b_clk" : partition.substr(2) + "_clk", "clk", partition));
        EXPECT_EQ(texts(log), expected);
        m_helper.reset();
    }
}

}  // namespace khd_unconstrained_clock_test
