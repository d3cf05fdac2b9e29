/*
 * Checks that a design using black-listed device locations or routing nodes is refused. The
 * fixture builds a small die with known black-listed sites and wires, and a design with two
 * registers and one permitted net; each test then adds offending atoms or nets and runs the check.
 * Results are read from three places: the returned bool, the single posted error, and the debug
 * lines that name the offenders. The debug lines accumulate, so they are cleared before the step
 * whose lines are counted.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "devstore_dmgr.h"
#include "devstore_dygr.h"
#include "khd_check_design_sys.h"
#include "khd_partition_sys.h"
#include "khd_state_sys.h"
#include "khd_test_sys.h"
#include "khd_utils_design.h"
#include "store_cdb_atom.h"
#include "store_cdb_mgr.h"
#include "store_cdb_re.h"
#include "testkit.h"

namespace khd_blacklist_test {

const DEV_ELEMENT_ENUM k_bl_wire = static_cast<DEV_ELEMENT_ENUM>(290);
// One wire for each cell of the 12 x 10 die. The first 100 are black-listed and the nets that must
// pass use 110 and 111, so the number cannot drop below 112.
constexpr int k_bl_wires = 120;
const char* const k_used =
    "Blacklisted GIDs have been used. Check the debug messages to get the offending IDs";
const char* const k_too_many =
    "Too many blacklisted routing IDs are used. See the debug messages for details.";

// Counts the KHD debug lines that begin with the prefix, since the last clearing. Searching
// backwards from position 0 can match only at the start, so the text is not found further inside a
// line.
size_t count_starting(const std::string& prefix) {
    const std::vector<MSG_DEBUG_LINE> lines = msg_debug_lines();
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const MSG_DEBUG_LINE& line) {
        return line.tag == "KHD" && line.text.rfind(prefix, 0) == 0;
    }));
}

// A 12 x 10 die with a site per cell and k_bl_wires wires; sites 3 and 4 and the first 100 wires are
// black-listed. The root partition has a placed and an unplaced register, and the flat routing a net
// over the wires 110 and 111.
class BLACKLIST_TEST : public KHD_UTILS_DESIGN {
  protected:
    // The order matters: dygr() goes through the current device, so the device exists before the
    // die is installed, and add_net ends at m_placed, so that register is made first. The debug
    // lines are cleared last so that tests count only their own.
    void SetUp() override {
        KHD_UTILS_DESIGN::SetUp();
        m_device = std::make_unique<KHD_TEST_DEVICE_CREATOR>(3);
        DYGR_DIE_BUILDER die(12, 10);
        // The index runs along a row of 12 and then to the next: site 4 lies at column 4, row 0,
        // and site 119 at column 11, row 9.
        for (int i = 0; i < 120; ++i)
            die.add_site(k_bl_wire, i % 12, i / 12);
        for (int i = 0; i < k_bl_wires; ++i)
            m_wires.push_back(die.add_routing_element(k_bl_wire, i % 12, i / 12));
        die.add_blacklisted_location(3);
        die.add_blacklisted_location(4);
        for (int i = 0; i < 100; ++i)
            die.add_blacklisted_gid(m_wires[i]);
        die.install(dygr());
        build();
        m_placed = add_reg("placed");
        m_placed->set_location(290, 10);
        m_unplaced = add_reg("unplaced");
        add_net({110, 111});
        msg_clear_debug_lines();
    }
    // The base is torn down while the test device still exists; the device goes afterwards.
    void TearDown() override {
        KHD_UTILS_DESIGN::TearDown();
        m_device.reset();
    }

    // Looked up on each call through the current device, so it must not be used while m_device is
    // empty.
    static DYGR_DIE_INFO& dygr() {
        return *DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info();
    }
    // The register has no location until the caller sets one, which is what makes "unplaced"
    // unplaced.
    CDB_ATOM_NODE* add_reg(const std::string& name) {
        CDB_ATOM_NODE* reg = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_FF);
        KHD_TEST::add_new_atom(&m_root->get_netlist(), reg, iname(name));
        return reg;
    }
    CDB_RE_ROUTING& flat() { return *m_design->get_flat().get_chip_db().get_routing(); }
    // A chain over the wires, ending at the placed register.
    void add_net(const std::vector<int>& wires) {
        // -1 means that no node exists yet: the first wire becomes the root and each further one a
        // child of the wire before. For 110 and 111 this gives root 110, child 111 and below it
        // the register's data input. The list needs at least one wire, or the port would have no
        // parent.
        int at = -1;
        for (int w : wires) {
            const CDB_RE_NODE_WORD word = static_cast<CDB_RE_NODE_WORD>(m_wires[w]);
            at = at == -1 ? flat().add_root(word) : flat().add_child(at, word);
        }
        flat().add_child(at, flat().port_word(*m_placed->get_input_term_by_type(DB_PORT_DATA_IN)));
    }
    bool check() { return KHD_CHECK_DESIGN::check_no_blacklisted_gids(*m_design, KHD_SNAPSHOT::ROUTED); }
    // The one error a failed check posts, after it answered false.
    static void expect_posted(TK_MESSAGES& log, const char* text) {
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log.all()[0].type, MSG_POST_TYPE_ERROR);
        EXPECT_EQ(log.all()[0].text, text);
    }

    std::unique_ptr<KHD_TEST_DEVICE_CREATOR> m_device;
    // The ids the die gave to its wires, in order of creation. Tests name wires by their index
    // here, not by id.
    std::vector<unsigned> m_wires;
    CDB_ATOM_NODE* m_placed = nullptr;
    CDB_ATOM_NODE* m_unplaced = nullptr;
};

TEST_F(BLACKLIST_TEST, NothingBlackListedPassesWithUnplacedAtomsAllowed) {
    // The last argument of the walk decides about unplaced atoms. With true they are passed over,
    // as they are in check(); with false the first one is an internal error that names its node.
    EXPECT_TRUE(check());
    EXPECT_EQ(count_starting("The "), 0u);
    EXPECT_TRUE(KHD_CHECK_DESIGN::check_no_blacklisted_gids_used(*m_design, &flat(),
                                                                 dygr().get_blacklisting(), true));
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(KHD_CHECK_DESIGN::check_no_blacklisted_gids_used(
                  *m_design, &flat(), dygr().get_blacklisting(), false)),
              "All atoms should be placed for check_no_blacklisted_gids to be performed. The node at '" +
                  m_unplaced->get_hpath() + "' has an illegal global ID");
}

TEST_F(BLACKLIST_TEST, SwitchedOffNoDeviceIsRead) {
    TK_INI_SCOPE ini({{"khd_check_no_blacklisted_gids", "off"}});
    // Without a device a check that still ran could not look up the black list. A new one is made
    // at the end so that the base's teardown finds a device, as in the other tests.
    m_device.reset();
    EXPECT_TRUE(check());
    m_device = std::make_unique<KHD_TEST_DEVICE_CREATOR>(3);
}

TEST_F(BLACKLIST_TEST, ABlackListedAtomStopsBeforeTheRouting) {
    // Black-listed wires are added on purpose: no line may mention them, as the check stops at the
    // atom. The second bad atom, at 3, is not listed either, so exactly one line starts with "The
    // ".
    add_net({0, 1});
    CDB_ATOM_NODE* bad = add_reg("bad");
    bad->set_location(290, 4);
    add_reg("also_bad")->set_location(290, 3);
    TK_MESSAGES log;
    EXPECT_FALSE(check());
    expect_posted(log, k_used);
    EXPECT_EQ(count_starting("The atom '" + bad->get_hpath() +
                             "' with location index '4' has been black-listed and should not be used."),
              1u);
    EXPECT_EQ(count_starting("The "), 1u);
}

TEST_F(BLACKLIST_TEST, PreCommitCheckReportsTheRoutingAndStopsOnlyAtABlackListedAtom) {
    // Both registers now have permitted locations, 10 and 20, so the first call meets no offending
    // atom and succeeds.
    m_unplaced->set_location(290, 20);
    m_design->get_flat().get_hdb().set_completion(true);
    EXPECT_TRUE(KHD_CHECK_DESIGN::fit_pre_commit_design_check(*m_design, KHD_SNAPSHOT::ROUTED));
    EXPECT_EQ(count_starting("Snapshot has"), 1u);
    EXPECT_EQ(count_starting("The "), 0u);
    // The atom at location 4 turns the same call into a failure with the ordinary "used" error.
    add_reg("bad")->set_location(290, 4);
    TK_MESSAGES log;
    EXPECT_FALSE(KHD_CHECK_DESIGN::fit_pre_commit_design_check(*m_design, KHD_SNAPSHOT::ROUTED));
    expect_posted(log, k_used);
}

TEST_F(BLACKLIST_TEST, BlackListedRoutingNodesAreListedUpToTheLimit) {
    struct ROW {
        int nodes;
        const char* error;
    };
    // The limit lies at 100 nodes: 99 still give the ordinary error, 100 the "too many" one, and
    // all of them are listed either way. The row of 100 must stay last, because the call after the
    // loop works on the routing it leaves behind.
    for (const ROW& row : {ROW{1, k_used}, ROW{99, k_used}, ROW{100, k_too_many}}) {
        SCOPED_TRACE(row.nodes);
        // Removes the net from SetUp and those of the previous pass, so that the count of listed
        // nodes is exactly the row's.
        flat().clear();
        std::vector<int> wires;
        for (int i = 0; i < row.nodes; ++i)
            wires.push_back(i);
        add_net(wires);
        // A net over a permitted wire goes in beside the offending one and must not add to the
        // count.
        add_net({110});
        msg_clear_debug_lines();
        TK_MESSAGES log;
        EXPECT_FALSE(check());
        expect_posted(log, row.error);
        EXPECT_EQ(count_starting("The routing node with global ID '"), static_cast<size_t>(row.nodes));
        EXPECT_EQ(count_starting("The routing node with global ID '" + std::to_string(m_wires[0]) +
                                 "' has been black-listed and should not be used."),
                  1u);
    }
    // Called on its own, the walk keeps its internal error at the limit.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(KHD_CHECK_DESIGN::check_no_blacklisted_gids_used(
                  *m_design, &flat(), dygr().get_blacklisting(), true)),
              k_too_many);
}

}  // namespace khd_blacklist_test
