// The pad and package-pin predicates of the pin-out rules and the I/O bank usage table, on the fixture
// part's pads: pad 4 a transceiver pad with bool 76 set, pad 5 one with bool 76 defined and false, and the
// package pin D1 a configuration-only pin.
#include <gtest/gtest.h>

#include "devstore_dmgr.h"
#include "pins/rpt_pin_helpers.h"
#include "rpt_pin_fixture.h"

namespace rpt_pad_predicates_test {

using rpt_pin_fixture::PIN_FIXTURE;

class RptPadPredicates : public PIN_FIXTURE {
  protected:
    const DEV_PAD* pad(int id) const {
        return DMGR_UTILITY::get_current_device()->get_pad_info()->get_pad(id);
    }
};

TEST_F(RptPadPredicates, TransceiverPadsByTheirBoolData) {
    struct CASE {
        int pad;
        bool gnd;
        bool vcc;
    };
    for (const CASE& c : {CASE{0, false, false}, CASE{4, false, true}, CASE{5, true, false}}) {
        EXPECT_EQ(rpt_is_transceiver_gnd_pad(pad(c.pad)), c.gnd) << c.pad;
        EXPECT_EQ(rpt_is_transceiver_vcc_pad(pad(c.pad)), c.vcc) << c.pad;
    }
    // Defined and false is not set.
    EXPECT_TRUE(pad(5)->is_valid_bool_enum(76));
    EXPECT_FALSE(rpt_pad_has_bool(pad(5), 76));
    EXPECT_TRUE(rpt_pad_has_bool(pad(5), 74));
    EXPECT_FALSE(rpt_pad_has_bool(pad(5), 75));
    EXPECT_EQ(pad(5)->get_string_data(24), "GXB_3");
    EXPECT_EQ(pad(5)->get_id(), 5);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(rpt_is_transceiver_gnd_pad(nullptr)), "pad!=0");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(rpt_is_transceiver_vcc_pad(nullptr)), "pad!=0");
}

TEST_F(RptPadPredicates, ConfigurationOnlyPinsByPinBool30) {
    const DEV_PKG_INFO* pkg = DMGR_UTILITY::get_current_device()->get_pkg_info();
    const int d1 = pkg->get_pin_id_by_string("D1");
    ASSERT_NE(d1, DEV_ILLEGAL_PIN_ID);
    EXPECT_TRUE(rpt_is_config_only_pin(pkg, static_cast<unsigned>(d1), "1A"));
    EXPECT_FALSE(rpt_is_config_only_pin(pkg, static_cast<unsigned>(pkg->get_pin_id_by_string("A1")), "1A"));
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(rpt_is_config_only_pin(nullptr, 0, "1A")), "pkg_info != NULL");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(rpt_is_config_only_pin(pkg, 0xFFFFFFFFu, "1A")),
              "pin_id != DEV_ILLEGAL_PIN_ID");
}

}  // namespace rpt_pad_predicates_test
