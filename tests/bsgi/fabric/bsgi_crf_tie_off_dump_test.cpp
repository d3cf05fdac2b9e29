// The CRF tie-off dump over the small die.
#include <gtest/gtest.h>

#include <string>

#include "bsgi_bridge_fixture.h"
#include "bsgi_debug_exports_sys.h"
#include "bsgi_flow_tracker_sys.h"
#include "netlist/bsgi_cdb_block_mapper.h"
#include "testkit.h"

namespace bsgi_crf_tie_off_dump_test {

using bsgi_bridge_fixture::BSGI_BRIDGE_FIXTURE;
using bsgi_bridge_fixture::internal_error_of;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// The small die (LAB_X0_Y0_N0: CRF fan-in on i0.0 and d[1], FCD fan-in on d[0] and d[1]) with two CRF-fed
// sources of LAB_X0_Y0_N0:d[0] (LAB_X0_Y1_N0:o0.0 and LAB_X1_Y0_N0:o0.0) and an FCD input of
// LAB_X1_Y0_N0, d, whose source has no CRF fan-in.
class BsgiCrfTieOffDump : public BSGI_BRIDGE_FIXTURE {
  protected:
    // Resetting the tracker keeps flows recorded by an earlier test in the same process out of
    // this one's dump.
    void SetUp() override {
        BSGI_BRIDGE_FIXTURE::SetUp();
        // The callback runs inside install_small_die, after the die's own edges and before the
        // builder installs them, so it has to be assigned before that call.
        m_small_die_extra = [](DYGR_DIE_BUILDER& builder, SMALL_DIE& die) {
            builder.add_fanout(die.crf_wire, die.port(1, "o0.0"), DYGR_SUBGRAPH_CRF);
            // A second FCD source for d[0], next to port(1, o0.0) of the base die. With the CRF
            // edge of the following line both sources are CRF-fed, which gives the
            // MULTIPLE_CRF_FANIN line.
            builder.add_fanout(die.port(2, "o0.0"), die.port(0, "d[0]"), DYGR_SUBGRAPH_FCD);
            builder.add_fanout(die.crf_wire2, die.port(2, "o0.0"), DYGR_SUBGRAPH_CRF);
            // Port io has no CRF fan-in, so d of LAB_X1_Y0_N0 is reported with the plain FCD:
            // prefix and no source list.
            builder.add_fanout(die.port(0, "io"), die.port(2, "d"), DYGR_SUBGRAPH_FCD);
        };
        install_small_die();
        bsgi_init_project();
        BSGI_FLOW_TRACKER::get_instance().reset();
    }
    void TearDown() override {
        BSGI_FLOW_TRACKER::get_instance().reset();
        BSGI_BRIDGE_FIXTURE::TearDown();
    }
    static std::string dump(const char* uid) {
        CaptureStdout();
        bsgi_dump_crf_tie_offs(uid);
        return GetCapturedStdout();
    }
};

}  // namespace bsgi_crf_tie_off_dump_test

using bsgi_crf_tie_off_dump_test::BsgiCrfTieOffDump;

TEST_F(BsgiCrfTieOffDump, CrfFedPortsAndTheCrfSourcesOfFcdInputs) {
    struct CASE {
        const char* uid;
        const char* text;
    };
    // Port d[1] has CRF and FCD fan-in at once, so it appears twice: as a CRF port, and as an FCD
    // input that names itself as its CRF source. Ports without an index print as [0].
    const CASE cases[] = {
        // Sources ascending by GID, each followed by a blank.
        {"LAB_X0_Y0_N0",
         "CRF_DUMP for block_uid:LAB_X0_Y0_N0\n"
         "CRF: LAB_X0_Y0_N0:i0.0[0]\n"
         "CRF: LAB_X0_Y0_N0:d[1]\n"
         "FCD_CRF: MULTIPLE_CRF_FANIN LAB_X0_Y0_N0:d[0] <-- LAB_X0_Y1_N0:o0.0[0] LAB_X1_Y0_N0:o0.0[0] \n"
         "FCD_CRF: LAB_X0_Y0_N0:d[1] <-- LAB_X0_Y0_N0:d[1] \n"},
        {"LAB_X1_Y0_N0",
         "CRF_DUMP for block_uid:LAB_X1_Y0_N0\n"
         "CRF: LAB_X1_Y0_N0:o0.0[0]\n"
         "FCD: LAB_X1_Y0_N0:d[0]\n"},
        {"LAB_X0_Y1_N0",
         "CRF_DUMP for block_uid:LAB_X0_Y1_N0\n"
         "CRF: LAB_X0_Y1_N0:o0.0[0]\n"},
    };
    {
        SCOPED_TRACE("without a flow running: a mapper of the tracked flows for the dump");
        EXPECT_EQ(dump(cases[0].uid), cases[0].text);
        // The mapper used by the dump must be gone again once the call returns.
        EXPECT_EQ(BSGI_CDB_BLOCK_MAPPER::s_instance, nullptr);
    }
    {
        BSGI_CDB_BLOCK_MAPPER mapper;
        for (const CASE& c : cases) {
            SCOPED_TRACE(c.uid);
            EXPECT_EQ(dump(c.uid), c.text);
        }
        // Called without dump(), because an exception there would skip GetCapturedStdout and leave
        // the capture open.
        EXPECT_EQ(bsgi_bridge_fixture::internal_error_of([] { bsgi_dump_crf_tie_offs(nullptr); }),
                  "uid != NULL");
    }
    EXPECT_TRUE(bsgi_is_device_block("LAB_X1_Y0_N0"));
    EXPECT_FALSE(bsgi_is_device_block("LAB_X9_Y9_N9"));
    EXPECT_FALSE(bsgi_is_device_block(nullptr));
    SCOPED_TRACE("a block of the name index: the header alone");
    // The flow names one block instance and is recorded before the mapper is made. The block is
    // then in the name index, and its port lines disappear from the dump.
    BSGI_FLOW_TRACKER::get_instance().add_flow("instance:LAB_X0_Y0_N0");
    BSGI_CDB_BLOCK_MAPPER mapper;
    ASSERT_TRUE(mapper.in_block_name_index("LAB_X0_Y0_N0"));
    EXPECT_EQ(dump("LAB_X0_Y0_N0"), "CRF_DUMP for block_uid:LAB_X0_Y0_N0\n");
}
