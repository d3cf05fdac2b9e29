// The PLL parameter readers: counters, delay steps, fractional division, bandwidth and its range,
// enumerated and time texts, reference-clock sources, the kind each reader reads and the internal
// error of every required read.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "rpt_pll_fixture.h"
#include "store_hdb.h"
#include "testkit.h"

namespace rpt_pll_readers_test {

using rpt_pll_fixture::ATTRIBUTE;
using rpt_pll_fixture::mhz;
using rpt_pll_fixture::named;
using rpt_pll_fixture::ps;

// Checks the functions that turn the attributes of a PLL atom into report texts. A test builds an
// atom with a full attribute set, overrides the values it cares about, and compares the string the
// reader fills in; read() presets that string so that an untouched one can be told from a written
// one. Related checks sit in tables of TEXT_CASE run by run_cases(). A second kind of table, of
// MISSING_CASE, leaves one attribute out, expects the internal error that names the failed read,
// then restores the attribute and calls the reader again. Attributes must be set before the reader
// runs, since it reads them at the call.
const std::string k_util = "comp/rpt/tables/rpt_pll_readers";
// Expected file of the internal errors raised by the rpt_get_iopll_ readers; the readers with the
// general rpt_get_pll_ names report the other one.
const std::string k_iopll_util = "comp/rpt/tables/rpt_collector_iopll_util";

// The counter makes atom names distinct within a test. GoogleTest builds a new fixture object for
// each test, so it starts at 0 again there.
class RptPllReaders : public rpt_pll_fixture::RPT_PLL_FIXTURE {
  public:
    // The default left_out has kind 0, which matches none of the attribute kinds, so the atom then
    // gets the complete set.
    CDB_ATOM_NODE* iopll(ATTRIBUTE left_out = {0, -1}) {
        return pll(CDB_ATOM_TYPE_GENERAL_PLL, "io" + std::to_string(++m_count), left_out);
    }
    // Gets the same attribute set as iopll(), including the I/O PLL attributes. A wrong choice of
    // attribute therefore shows up as a wrong value rather than as a failed read.
    CDB_ATOM_NODE* cmu(ATTRIBUTE left_out = {0, -1}) {
        return pll(CDB_ATOM_TYPE_FRACTIONAL_PLL, "cmu" + std::to_string(++m_count), left_out);
    }
    // An atom that is no PLL and has no attributes, for the branches that answer without reading.
    CDB_ATOM_NODE* logic() { return add(CDB_ATOM_TYPE_LCELL_COMB, "lut" + std::to_string(++m_count)); }
    int m_count = 0;
};

// One reader check. The text function builds or adjusts its atom when it is called, so nothing
// happens until run_cases() reaches the case; the fixture is passed in because a lambda without
// captures has no access to the test object.
struct TEXT_CASE {
    const char* what;
    std::function<std::string(RptPllReaders&)> text;
    std::string expected;
};

// The cases share one fixture and netlist and run in table order. EXPECT lets the remaining cases
// run after a mismatch, and the description says which one failed.
void run_cases(RptPllReaders& t, const std::vector<TEXT_CASE>& cases) {
    for (const TEXT_CASE& c : cases)
        EXPECT_EQ(c.text(t), c.expected) << c.what;
}

// Returns "unset" when the reader leaves its string alone, which is a different outcome from the
// "N/A" that a reader writes itself.
std::string read(const std::function<void(std::string&)>& reader) {
    return rpt_pll_fixture::RPT_PLL_FIXTURE::text_of(reader);
}

TEST_F(RptPllReaders, CountersByKind) {
    run_cases(*this, {
                         {"I/O PLL M counter bypassed: 1 whatever the counts",
                          [](RptPllReaders& t) {
                              CDB_ATOM_NODE* a = t.iopll();
                              // The counts stay at 3 and 2, so a reader that ignored the bypass
                              // would give 5 here.
                              cga_set_bool_data(a, CGA_BOOL_IOPLL_M_CNT_BYPASS_EN, true);
                              return read([&](std::string& s) { rpt_get_pll_m_counter_text(a, s); });
                          },
                          "1"},
                         {"I/O PLL M counter 3 + 2",
                          [](RptPllReaders& t) {
                              CDB_ATOM_NODE* a = t.iopll();
                              // The fixture leaves bypass off with a high count of 3 and a low
                              // count of 2, and the counter is their sum.
                              return read([&](std::string& s) { rpt_get_pll_m_counter_text(a, s); });
                          },
                          "5"},
                         {"I/O PLL N counter bypassed",
                          [](RptPllReaders& t) {
                              CDB_ATOM_NODE* a = t.iopll();
                              cga_set_bool_data(a, CGA_BOOL_IOPLL_N_CNT_BYPASS_EN, true);
                              return read([&](std::string& s) { rpt_get_pll_n_counter_text(a, s); });
                          },
                          "1"},
                         {"CMU fPLL M counter is its division",
                          [](RptPllReaders& t) {
                              CDB_ATOM_NODE* a = t.cmu();
                              // The fixture sets the CMU fPLL M division to 3, a single attribute
                              // with no high and low part to add.
                              return read([&](std::string& s) { rpt_get_pll_m_counter_text(a, s); });
                          },
                          "3"},
                         {"CMU fPLL C counter is the high count alone (bypass and low count absent)",
                          [](RptPllReaders& t) {
                              // Made with add() rather than cmu() so that it has no attributes
                              // beyond the one set next; a required read of a bypass or a low
                              // count would end in an internal error.
                              CDB_ATOM_NODE* a = t.add(CDB_ATOM_TYPE_FRACTIONAL_PLL, "bare");
                              cga_set_int_data(a, 611, 7);
                              return read([&](std::string& s) {
                                  // The -1 stands in the place of the bypass attribute, which this
                                  // kind of PLL does not have.
                                  rpt_get_pll_c_counter_text(a, -1, static_cast<CGA_INT_DATA_ENUM>(611),
                                                             static_cast<CGA_INT_DATA_ENUM>(612), s);
                              });
                          },
                          "7"},
                         {"I/O PLL C counter of the three attributes",
                          [](RptPllReaders& t) {
                              // Bypass attribute 1064 is off in the fixture's set, so the two
                              // counts add up: 4 + 6 = 10.
                              CDB_ATOM_NODE* a = t.iopll();
                              cga_set_int_data(a, 556, 4);
                              cga_set_int_data(a, 557, 6);
                              return read([&](std::string& s) {
                                  rpt_get_pll_c_counter_text(a, 1064, static_cast<CGA_INT_DATA_ENUM>(556),
                                                             static_cast<CGA_INT_DATA_ENUM>(557), s);
                              });
                          },
                          "10"},
                         {"L counter: CMU fPLL only",
                          [](RptPllReaders& t) {
                              // The L division is present on this atom too, since the fixture
                              // gives it to both kinds. The "N/A" therefore comes from the kind of
                              // the PLL and not from a missing attribute.
                              CDB_ATOM_NODE* a = t.iopll();
                              return read([&](std::string& s) { rpt_get_pll_l_counter_text(a, s); });
                          },
                          "N/A"},
                         {"counters of an atom that is no PLL",
                          [](RptPllReaders& t) {
                              CDB_ATOM_NODE* a = t.logic();
                              // The texts of the two readers are joined, so "N/AN/A" means that
                              // both answered "N/A".
                              return read([&](std::string& s) { rpt_get_pll_m_counter_text(a, s); }) +
                                     read([&](std::string& s) { rpt_get_pll_n_counter_text(a, s); });
                          },
                          "N/AN/A"},
                     });
}

TEST_F(RptPllReaders, IoPllCounterReturnsTheValueItWrites) {
    CDB_ATOM_NODE* a = iopll();
    for (bool bypass : {false, true}) {
        cga_set_bool_data(a, CGA_BOOL_IOPLL_M_CNT_BYPASS_EN, bypass);
        std::string text;
        // The returned number and the written text must agree in both states: 3 + 2 = 5 without
        // bypass and 1 with it. Callers can use the number without parsing the text.
        const int32_t value = rpt_get_iopll_counter_text(
            a, CGA_BOOL_IOPLL_M_CNT_BYPASS_EN, CGA_INT_IOPLL_M_CNT_HI_DIV, CGA_INT_IOPLL_M_CNT_LO_DIV, text);
        EXPECT_EQ(text, std::to_string(value));
        EXPECT_EQ(value, bypass ? 1 : 5);
    }
}

TEST_F(RptPllReaders, DelayStepsTruncateTowardZero) {
    struct CASE {
        int64_t ref_buf, cmp_buf;
        const char* steps;
    };
    // A step is 50 ps and the difference is cut, not rounded: 149 / 50 = 2.98 gives 2, and -49 /
    // 50 = -0.98 gives 0. Rounding would give 3 and -1, and flooring would turn -149 into -3.
    for (const CASE& c :
         std::vector<CASE>{{149, 0, "2"}, {0, 0, "0"}, {0, 149, "-2"}, {50, 0, "1"}, {0, 49, "0"}}) {
        for (bool cmu_fpll : {false, true}) {
            // A new atom per pass, with its other delays at 0 ps, so that the result depends on
            // the two delays set here alone. The two kinds keep these delays under different
            // attribute numbers.
            CDB_ATOM_NODE* a = cmu_fpll ? cmu() : iopll();
            cga_set_time_data(a, cmu_fpll ? 140 : 62, ps(c.ref_buf));
            cga_set_time_data(a, cmu_fpll ? 135 : 20, ps(c.cmp_buf));
            EXPECT_EQ(read([&](std::string& s) { rpt_get_pll_delay_chain_text(a, s); }), c.steps)
                << c.ref_buf << " - " << c.cmp_buf << (cmu_fpll ? " CMU fPLL" : " I/O PLL");
        }
    }
    // All six delays: 100 + 30 + 20 - 10 - 20 - 20 = 100 ps.
    CDB_ATOM_NODE* a = iopll();
    // Attributes 62, 91 and 90 count as positive and 20, 89 and 88 as negative. The sum of 100 ps
    // makes 100 / 50 = 2 steps.
    for (auto [number, raw] :
         std::vector<std::pair<int, int64_t>>{{62, 100}, {91, 30}, {90, 20}, {20, 10}, {89, 20}, {88, 20}})
        cga_set_time_data(a, number, ps(raw));
    EXPECT_EQ(read([&](std::string& s) { rpt_get_pll_delay_chain_text(a, s); }), "2");
    EXPECT_EQ(read([&](std::string& s) { rpt_get_pll_delay_chain_text(logic(), s); }), "N/A");
}

TEST_F(RptPllReaders, CounterAndLvdsDelayChains) {
    CDB_ATOM_NODE* a = iopll();
    // The attribute is looked up by name because the reader builds the name from the counter
    // number, too. Coarse and fine add before the division: 100 + 60 = 160 ps, and 160 / 50 = 3.2
    // is cut to 3.
    cga_set_time_data(a, named('t', "TIME_IOPLL_C_CNT_2_COARSE_DLY").second, ps(100));
    cga_set_time_data(a, named('t', "TIME_IOPLL_C_CNT_2_FINE_DLY").second, ps(60));
    EXPECT_EQ(read([&](std::string& s) { rpt_get_pll_c_counter_delay_chain_text(a, 2, s); }), "3");
    CDB_ATOM_NODE* c = cmu();
    // The sign survives the way through the attribute store: -100 ps / 50 = -2 steps.
    cga_set_time_data(c, named('t', "TIME_CMU_FPLL_C_CNT_1_FINE_DLY").second, ps(-100));
    EXPECT_EQ(read([&](std::string& s) { rpt_get_pll_c_counter_delay_chain_text(c, 1, s); }), "-2");
    // The fine delay of this chain stays at 0 ps, so the 200 ps of coarse delay make 4 steps.
    cga_set_time_data(a, named('t', "TIME_IOPLL_PLL_COARSE_DLY_3").second, ps(200));
    EXPECT_EQ(read([&](std::string& s) { rpt_get_pll_lvds_delay_chain_text(a, 3, s); }), "4");
    // A counter number of 4 has no LVDS delay chain, so the answer is "N/A" and not an internal
    // error. The CMU fPLL below gets the same answer for a number that an I/O PLL would accept.
    EXPECT_EQ(read([&](std::string& s) { rpt_get_pll_lvds_delay_chain_text(a, 4, s); }), "N/A");
    EXPECT_EQ(read([&](std::string& s) { rpt_get_pll_lvds_delay_chain_text(c, 0, s); }), "N/A");

    // Enables the chain of counter 1 alone. Counter 0 stays off, and the CMU fPLL answers false
    // even for number 1.
    cga_set_bool_data(a, named('b', "BOOL_IOPLL_PLL_DLY_1_ENABLE").second, true);
    EXPECT_TRUE(rpt_pll_counter_uses_lvds_delay_chain(a, 1));
    EXPECT_FALSE(rpt_pll_counter_uses_lvds_delay_chain(a, 0));
    EXPECT_FALSE(rpt_pll_counter_uses_lvds_delay_chain(c, 1));
    // Counter 4 reads nothing: an atom without any attribute gives false, no internal error.
    CDB_ATOM_NODE* bare = add(CDB_ATOM_TYPE_GENERAL_PLL, "bare");
    EXPECT_FALSE(rpt_pll_counter_uses_lvds_delay_chain(bare, 4));
}

TEST_F(RptPllReaders, FractionalDivision) {
    // Builds a CMU fPLL with the given mode and a division vector of the given width, filled from
    // the low bits of k, and returns the text. The width is a parameter of its own because the
    // reader has to cope with vectors shorter and longer than 32 bits.
    auto with_mode = [&](int mode, size_t bits, uint32_t k) {
        CDB_ATOM_NODE* a = cmu();
        cga_set_enum_data(a, CGA_ENUM_CMU_FPLL_DSM_MODE, mode);
        KTL_BOOL_VECTOR vector(bits);
        // The second bound matters for wide vectors: shifting a 32-bit value by 32 or more is
        // undefined in C++. With 40 bits the loop stops at bit 31 and leaves the upper 8 as the
        // vector was created.
        for (size_t b = 0; b < bits && b < 32; ++b)
            vector.set_bit(b, ((k >> b) & 1u) != 0);
        cga_set_bitvec_data(a, CGA_BITVEC_CMU_FPLL_FRACTIONAL_DIVISION, vector);
        return read([&](std::string& s) { rpt_get_pll_fractional_division_text(a, s); });
    };
    // The denominator is 2^32 in full (not padded, not cut to 32 bits).
    EXPECT_EQ(with_mode(1, 32, 0), "0 / 4294967296");
    // The largest 32-bit numerator must print as unsigned; read as a signed value it would come
    // out as -1.
    EXPECT_EQ(with_mode(1, 32, 0xffffffffu), "4294967295 / 4294967296");
    // Neither a longer nor a shorter vector changes the denominator: 5 in 40 bits and 6 (binary
    // 110) in 3 bits are both shown over 2^32.
    EXPECT_EQ(with_mode(1, 40, 5), "5 / 4294967296");
    EXPECT_EQ(with_mode(1, 3, 6), "6 / 4294967296");
    // In modes 0 and 2 the text is a plain "0", although the vector still holds 5.
    EXPECT_EQ(with_mode(0, 32, 5), "0");
    EXPECT_EQ(with_mode(2, 32, 5), "0");
    // The atom has both the mode and the vector from the fixture, so the "N/A" again follows from
    // the kind.
    EXPECT_EQ(read([&](std::string& s) { rpt_get_pll_fractional_division_text(iopll(), s); }), "N/A");
    // An empty vector is the vector's own internal error.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(with_mode(1, 0, 0)), "num_bits <= BIT_STORE_SIZE && start_idx < size()");
}

TEST_F(RptPllReaders, BandwidthFromAttributeOrAssignment) {
    // Sets the bandwidth option on the instance name of the atom and then reads the text. The atom
    // has to exist first because its name is the key of the setting. Use it with an atom that
    // lacks the bandwidth attribute, since a present attribute takes the place of the assignment.
    auto assigned = [&](CDB_ATOM_NODE* a, const char* value) {
        m_ns->set_option(*a->get_instance_name(), static_cast<ACF_VARIABLE_TYPE_ENUM>(669), value);
        return read([&](std::string& s) { rpt_get_pll_bandwidth_text(a, s); });
    };
    // Without this omission the fixture's attribute value 0 would be there to read, and the
    // assignment would not be reached.
    const ATTRIBUTE none{'e', CGA_ENUM_PLL_BANDWIDTH_SELECT};
    run_cases(*this,
              {
                  {"user text of the attribute",
                   [](RptPllReaders& t) {
                       CDB_ATOM_NODE* a = t.iopll();
                       // Attribute value 3 has a text meant for users, which goes ahead of the
                       // debug text.
                       cga_set_enum_data(a, CGA_ENUM_PLL_BANDWIDTH_SELECT, 3);
                       return read([&](std::string& s) { rpt_get_pll_bandwidth_text(a, s); });
                   },
                   "High"},
                  {"debug text when the value has no user text",
                   [](RptPllReaders& t) {
                       CDB_ATOM_NODE* a = t.cmu();
                       // Value 4 has no user text, so the reader falls back to the debug text
                       // instead of leaving the cell empty.
                       cga_set_enum_data(a, CGA_ENUM_PLL_BANDWIDTH_SELECT, 4);
                       return read([&](std::string& s) { rpt_get_pll_bandwidth_text(a, s); });
                   },
                   "RESERVED"},
                  {"auto assignment on a CMU fPLL",
                   [&](RptPllReaders& t) { return assigned(t.cmu(none), "AUTO"); }, "Auto (Medium)"},
                  {"auto assignment on an I/O PLL",
                   [&](RptPllReaders& t) { return assigned(t.iopll(none), "AUTO"); }, "Auto"},
                  {"high", [&](RptPllReaders& t) { return assigned(t.iopll(none), "HIGH"); }, "High"},
                  {"low", [&](RptPllReaders& t) { return assigned(t.cmu(none), "LOW"); }, "Low"},
                  {"medium", [&](RptPllReaders& t) { return assigned(t.iopll(none), "MEDIUM"); }, "Medium"},
                  {"no PLL",
                   [](RptPllReaders& t) {
                       CDB_ATOM_NODE* a = t.logic();
                       return read([&](std::string& s) { rpt_get_pll_bandwidth_text(a, s); });
                   },
                   "N/A"},
              });
    // Neither attribute nor assignment is there. The new atom has a name of its own, so the
    // options set on the atoms above do not apply to it, and the required read fails.
    CDB_ATOM_NODE* a = iopll(none);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(read([&](std::string& s) { rpt_get_pll_bandwidth_text(a, s); })),
              "cga_current_interface()->get_enum_data(atom, CGA_ENUM_PLL_BANDWIDTH_SELECT, &pll_bw_type)");
    // The general enum reader treats the same missing attribute as an ordinary case and writes
    // "N/A". Swapping the two readers would change an internal error into a text or the other way
    // round.
    EXPECT_EQ(read([&](std::string& s) { rpt_get_enum_attribute_text(a, CGA_ENUM_PLL_BANDWIDTH_SELECT, s); }),
              "N/A");
}

TEST_F(RptPllReaders, BandwidthRanges) {
    run_cases(*this,
              {
                  {"CMU fPLL, preset 0, M divider 1: unit 2",
                   [](RptPllReaders& t) {
                       CDB_ATOM_NODE* a = t.cmu();
                       // Overrides the fixture's division of 3, because the range depends on the M
                       // value as well as on the preset. The preset stays at the fixture's 0.
                       cga_set_int_data(a, CGA_INT_CMU_FPLL_M_CNT_DIV, 1);
                       return read([&](std::string& s) { rpt_get_pll_bandwidth_range_text(a, s); });
                   },
                   "5 to 10 MHz"},
                  {"no M divider (m stays -1): unit 7",
                   [](RptPllReaders& t) {
                       // A missing M division is tolerated here, unlike in the M counter reader,
                       // where the same omission is an internal error. The range is still printed,
                       // with an unknown unit.
                       CDB_ATOM_NODE* a = t.cmu({'i', CGA_INT_CMU_FPLL_M_CNT_DIV});
                       return read([&](std::string& s) { rpt_get_pll_bandwidth_range_text(a, s); });
                   },
                   "5 to 10 Unknown"},
                  {"I/O PLL: M counter 5, high preset",
                   [](RptPllReaders& t) {
                       // For an I/O PLL the M value comes from the counts, 3 + 2 = 5, and preset 3
                       // is the high one.
                       CDB_ATOM_NODE* a = t.iopll();
                       cga_set_enum_data(a, CGA_ENUM_PLL_BANDWIDTH_SELECT, 3);
                       return read([&](std::string& s) { rpt_get_pll_bandwidth_range_text(a, s); });
                   },
                   "20 to 45 MHz"},
                  {"a bandwidth value beyond the presets",
                   [](RptPllReaders& t) {
                       CDB_ATOM_NODE* a = t.iopll();
                       // A value past the presets must give "N/A" and must not be used to select a
                       // range.
                       cga_set_enum_data(a, CGA_ENUM_PLL_BANDWIDTH_SELECT, 5);
                       return read([&](std::string& s) { rpt_get_pll_bandwidth_range_text(a, s); });
                   },
                   "N/A"},
                  {"I/O PLL reader: mode 5 is preset 0",
                   [](RptPllReaders& t) {
                       CDB_ATOM_NODE* a = t.iopll();
                       // The mode of this reader is not numbered like the presets: 5 maps to
                       // preset 0, which has a range but no bandwidth name. With a third argument
                       // of 1 the range equals the one of the CMU fPLL case with M divider 1.
                       cga_set_enum_data(a, CGA_ENUM_IOPLL_BW_MODE, 5);
                       return read([&](std::string& s) { rpt_get_iopll_bandwidth_range_text(a, s, 1); }) +
                              " / " + read([&](std::string& s) { rpt_get_iopll_bandwidth_text(a, s); });
                   },
                   "5 to 10 MHz / N/A"},
                  {"I/O PLL reader: modes 0..2 are presets 1..3",
                   [](RptPllReaders& t) {
                       CDB_ATOM_NODE* a = t.iopll();
                       std::string all;
                       // One atom is overwritten with mode after mode and the answers are joined
                       // in one string, so a mapping shifted by one shows as a wrong name next to
                       // a wrong range.
                       for (int mode : {0, 1, 2}) {
                           cga_set_enum_data(a, CGA_ENUM_IOPLL_BW_MODE, mode);
                           all += read([&](std::string& s) { rpt_get_iopll_bandwidth_text(a, s); }) + " " +
                                  read([&](std::string& s) { rpt_get_iopll_bandwidth_range_text(a, s, 2); }) +
                                  "; ";
                       }
                       return all;
                   },
                   "Low 10 to 20 MHz; Medium 15 to 25 MHz; High 20 to 30 MHz; "},
              });
    // A unit number without a name gives the word "Unknown" and keeps the two limits.
    EXPECT_EQ(rpt_pll_frequency_range_text(5, 10, 7), "5 to 10 Unknown");
    // The limits are 2^32 and 2^64 - 1, so a limit narrowed to 32 bits or treated as signed would
    // show in the text.
    EXPECT_EQ(rpt_pll_frequency_range_text(4294967296ull, 18446744073709551615ull, 3),
              "4294967296 to 18446744073709551615 GHz");
    // The two texts are joined without a separator: units 0 and 1 are Hz and KHz.
    EXPECT_EQ(rpt_pll_frequency_range_text(1, 2, 0) + rpt_pll_frequency_range_text(1, 2, 1),
              "1 to 2 Hz1 to 2 KHz");
}

TEST_F(RptPllReaders, KindDecidesTheAttributeRead) {
    // An atom both I/O PLL and CMU fPLL reads the I/O PLL attribute.
    CDB_ATOM_NODE* both = add(CDB_ATOM_TYPE_GENERAL_PLL, "both");
    // The flags are, in order, I/O PLL, CMU fPLL and reference-clock selection.
    both->set_pll_kinds(true, true, true);
    // The atom has the I/O PLL attributes set here and no CMU fPLL counterparts, so a reader that
    // tested the CMU kind first would run into an internal error instead of giving "On".
    cga_set_bool_data(both, CGA_BOOL_IOPLL_ENABLE, true);
    cga_set_enum_data(both, CGA_ENUM_IOPLL_PLL_CLKIN_0_SRC, 2);
    EXPECT_EQ(read([&](std::string& s) { rpt_get_pll_enable_text(both, s); }), "On");
    EXPECT_EQ(read([&](std::string& s) { rpt_get_pll_auto_bandwidth_text(both, s); }), "Auto");
    EXPECT_EQ(read([&](std::string& s) { rpt_get_pll_refclk_input0_source_text(both, s); }), "core_refclk");

    CDB_ATOM_NODE* c = cmu();
    // The fixture has switched both enable attributes on. Switching off the CMU one alone means
    // that "Off" can come from no other attribute.
    cga_set_bool_data(c, CGA_BOOL_CMU_FPLL_ENABLE, false);
    // The value names are specific to the attribute: 1 on this CMU fPLL input is "refclk_3".
    cga_set_enum_data(c, CGA_ENUM_CMU_FPLL_PLL_CLKIN_1_SRC, 1);
    EXPECT_EQ(read([&](std::string& s) { rpt_get_pll_enable_text(c, s); }), "Off");
    EXPECT_EQ(read([&](std::string& s) { rpt_get_pll_refclk_input1_source_text(c, s); }), "refclk_3");
    // The I/O PLL attribute is present on this atom with the value true, yet the reader refuses
    // because of the kind.
    EXPECT_EQ(read([&](std::string& s) { rpt_get_pll_bool_attribute_text(c, CGA_BOOL_IOPLL_ENABLE, s); }),
              "N/A");

    // The reference-clock readers go by the reference-clock selection, not by the CMU kind.
    CDB_ATOM_NODE* plain = cmu();
    // Still a CMU fPLL with both source attributes, but the selection flag is off, so the source
    // reader answers "N/A".
    plain->set_pll_kinds(false, true, false);
    EXPECT_EQ(read([&](std::string& s) { rpt_get_pll_refclk_input0_source_text(plain, s); }), "N/A");
    CDB_ATOM_NODE* select_only = add(CDB_ATOM_TYPE_GENERAL_PLL, "select_only");
    // The opposite case: neither PLL kind, but the selection flag on. That flag is enough for the
    // CMU fPLL source attribute to be read.
    select_only->set_pll_kinds(false, false, true);
    cga_set_enum_data(select_only, CGA_ENUM_CMU_FPLL_PLL_CLKIN_0_SRC, 0);
    EXPECT_EQ(read([&](std::string& s) { rpt_get_pll_refclk_input0_source_text(select_only, s); }),
              "refclk_0");
    // The enable reader goes by the two PLL kinds and does not look at the selection flag, so this
    // atom has no enable text.
    EXPECT_EQ(read([&](std::string& s) { rpt_get_pll_enable_text(select_only, s); }), "N/A");
}

TEST_F(RptPllReaders, ValueTexts) {
    CDB_ATOM_NODE* a = iopll();
    // Value 2 is shown as "Source Synchronous" below. The atoms of this test are made once and
    // captured by reference, so the cases read them and must not depend on changes made by another
    // case.
    cga_set_enum_data(a, CGA_ENUM_PLL_COMPENSATION_MODE, 2);
    // A negative delay goes in through an unsigned raw value and has to come out negative again.
    cga_set_time_data(a, 80, ps(-2500));
    CDB_ATOM_NODE* lut = logic();
    run_cases(
        *this,
        {
            {"reference clock",
             [&](RptPllReaders&) {
                 return read([&](std::string& s) { rpt_get_pll_reference_clock_frequency_text(a, s); });
             },
             "100 MHz"},
            {"VCO",
             [&](RptPllReaders&) {
                 return read([&](std::string& s) { rpt_get_pll_vco_frequency_text(a, s); });
             },
             "800 MHz"},
            {"VCO of no PLL leaves the text",
             [&](RptPllReaders&) {
                 // This reader writes nothing for an atom that is no PLL, so a caller has to give
                 // its string a sensible value beforehand. The time attribute reader below behaves
                 // in the same way.
                 return read([&](std::string& s) { rpt_get_pll_vco_frequency_text(lut, s); });
             },
             "unset"},
            {"time attribute of no PLL leaves the text",
             [&](RptPllReaders&) {
                 return read([&](std::string& s) {
                     rpt_get_pll_time_attribute_text(lut, CGA_TIME_VCO_FREQUENCY, s);
                 });
             },
             "unset"},
            {"reference clock of no PLL",
             [&](RptPllReaders&) {
                 // In contrast to the two cases above, this reader writes "N/A" itself.
                 return read([&](std::string& s) { rpt_get_pll_reference_clock_frequency_text(lut, s); });
             },
             "N/A"},
            {"phase shift in its own unit",
             [&](RptPllReaders&) {
                 return read([&](std::string& s) {
                     rpt_get_pll_phase_shift_text(a, static_cast<CGA_TIME_DATA_ENUM>(80), s);
                 });
             },
             "-2500 ps"},
            {"integer",
             [&](RptPllReaders&) {
                 return read([&](std::string& s) {
                     // Attribute 519 is first set to 1 by the fixture's range loop and then to 50
                     // by the duty-cycle loop, so the order of those loops decides the text.
                     rpt_get_pll_int_attribute_text(a, static_cast<CGA_INT_DATA_ENUM>(519), s);
                 });
             },
             "50"},
            {"integer of no PLL",
             [&](RptPllReaders&) {
                 return read([&](std::string& s) {
                     rpt_get_pll_int_attribute_text(lut, static_cast<CGA_INT_DATA_ENUM>(519), s);
                 });
             },
             "N/A"},
            {"boolean",
             [&](RptPllReaders&) {
                 return read(
                     [&](std::string& s) { rpt_get_pll_bool_attribute_text(a, CGA_BOOL_IOPLL_ENABLE, s); });
             },
             "On"},
            {"operation mode",
             [&](RptPllReaders&) {
                 return read([&](std::string& s) { rpt_get_pll_operation_mode_text(a, s); });
             },
             "Source Synchronous"},
            {"operation mode of no PLL",
             [&](RptPllReaders&) {
                 return read([&](std::string& s) { rpt_get_pll_operation_mode_text(lut, s); });
             },
             "N/A"},
            {"I/O PLL feedback",
             [&](RptPllReaders&) {
                 // Reads the feedback attribute, whose value 0 is "Direct". The general operation
                 // mode above comes from another attribute, so one atom can show two different
                 // modes.
                 return read([&](std::string& s) { rpt_get_iopll_operation_mode_text(a, s); });
             },
             "Direct"},
            {"compensated outclk",
             [&](RptPllReaders&) {
                 // The fixture sets this integer to 1, and the reader prints it without any
                 // offset.
                 return read([&](std::string& s) { rpt_get_iopll_compensated_outclk_text(a, s); });
             },
             "1"},
            {"enable of no PLL",
             [&](RptPllReaders&) { return read([&](std::string& s) { rpt_get_pll_enable_text(lut, s); }); },
             "N/A"},
        });
}

TEST_F(RptPllReaders, IoPllTypesAndTypeBoundReaders) {
    // Value 2 alone has a text of its own in this list; 0, 1 and 3 share "I/O Bank".
    for (auto [value, text] : std::vector<std::pair<int, const char*>>{
             {0, "I/O Bank"}, {1, "I/O Bank"}, {2, "Fabric-Feeding"}, {3, "I/O Bank"}}) {
        CDB_ATOM_NODE* a = iopll();
        cga_set_enum_data(a, CGA_ENUM_IOPLL_TYPE, value);
        EXPECT_EQ(read([&](std::string& s) { rpt_get_iopll_type_text(a, s); }), text) << value;
    }
    // The type-bound readers answer "N/A" for another type without reading (the atoms have nothing).
    CDB_ATOM_NODE* bare95 = add(CDB_ATOM_TYPE_IOPLL, "bare95");
    CDB_ATOM_NODE* bare248 = add(CDB_ATOM_TYPE_IOPLL_COMPENSATED, "bare248");
    CDB_ATOM_NODE* bare372 = add(CDB_ATOM_TYPE_GENERAL_PLL, "bare372");
    // Each of the two source readers is bound to the other's type here, so both must turn the atom
    // down by its type before they touch an attribute. A read would end in an internal error
    // because the atoms are empty.
    EXPECT_EQ(read([&](std::string& s) { rpt_get_iopll_clkin_source_text(bare248, 0, s); }), "N/A");
    EXPECT_EQ(read([&](std::string& s) { rpt_get_iopll_pll_clkin_source_text(bare95, 1, s); }), "N/A");
    // Here the type is right but the input number is not: the readers know inputs 0 and 1, and 2
    // gives "N/A", again without a read.
    EXPECT_EQ(read([&](std::string& s) { rpt_get_iopll_clkin_source_text(bare95, 2, s); }), "N/A");
    EXPECT_EQ(read([&](std::string& s) { rpt_get_iopll_pll_clkin_source_text(bare248, 2, s); }), "N/A");
    // The general delay chain reader accepts this atom type, but the I/O PLL one does not, so the
    // two cannot be exchanged freely.
    EXPECT_EQ(read([&](std::string& s) { rpt_get_iopll_delay_chain_text(bare372, s); }), "N/A");
    // On their own types they read and translate.
    CDB_ATOM_NODE* p95 = pll(CDB_ATOM_TYPE_IOPLL, "p95");
    // Sets input 1 and leaves input 0 at the fixture's 0, so a reader that ignored the input
    // number would give another source.
    cga_set_enum_data(p95, CGA_ENUM_IOPLL_CLKIN_1_SRC, 1);
    EXPECT_EQ(read([&](std::string& s) { rpt_get_iopll_clkin_source_text(p95, 1, s); }), "ioclkin_3");
    CDB_ATOM_NODE* p248 = pll(CDB_ATOM_TYPE_IOPLL_COMPENSATED, "p248");
    cga_set_enum_data(p248, CGA_ENUM_IOPLL_PLL_CLKIN_0_SRC, 3);
    // The other delays are 0 ps, and 149 / 50 is cut to 2 just as in the general delay chain
    // reader.
    cga_set_time_data(p248, CGA_TIME_IOPLL_REF_BUF_DLY, ps(149));
    EXPECT_EQ(read([&](std::string& s) { rpt_get_iopll_pll_clkin_source_text(p248, 0, s); }),
              "pll_cascade_in");
    EXPECT_EQ(read([&](std::string& s) { rpt_get_iopll_delay_chain_text(p248, s); }), "2");
}

TEST_F(RptPllReaders, InputSourceNames) {
    CDB_ATOM_NODE* a = iopll();
    CDB_ATOM_NODE* driver = add(CDB_ATOM_TYPE_IO_PAD, "clk_pin");
    // Input 0 of this port type is driven by the pad, while input 1 is created next and left
    // without a driver. Together they separate "not connected" from "not there".
    cdb_connect(out(driver), a->add_iterm(static_cast<DB_INPUT_PORT_TYPE>(3156), 0));
    a->add_iterm(static_cast<DB_INPUT_PORT_TYPE>(3156), 1);
    CDB_ATOM_NODE* c = cmu();
    c->add_iterm(static_cast<DB_INPUT_PORT_TYPE>(9284), 0);
    // The same pad output now drives a second atom, so both PLLs have a real source with the name
    // "clk_pin".
    cdb_connect(out(driver), c->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(9284)));
    // Takes the reference-clock selection away while the connection stays. The general name reader
    // must answer "N/A" on the flag alone.
    c->set_pll_kinds(false, true, false);
    run_cases(*this,
              {
                  {"driven input",
                   [&](RptPllReaders&) {
                       return read([&](std::string& s) { rpt_get_pll_input_source_name(a, 3156, 0, s); });
                   },
                   "clk_pin"},
                  {"undriven input",
                   [&](RptPllReaders&) {
                       return read([&](std::string& s) { rpt_get_pll_input_source_name(a, 3156, 1, s); });
                   },
                   "N/A"},
                  {"no terminal of that index",
                   [&](RptPllReaders&) {
                       // Indices 0 and 1 exist, 3 does not; the lookup has to survive a terminal
                       // that was not found.
                       return read([&](std::string& s) { rpt_get_pll_input_source_name(a, 3156, 3, s); });
                   },
                   "N/A"},
                  {"no input of that port type",
                   [&](RptPllReaders&) {
                       // The atom has no terminal of port type 9295 at all, which gives the same
                       // answer as a missing index.
                       return read([&](std::string& s) { rpt_get_pll_input_source_name(a, 9295, 0, s); });
                   },
                   "N/A"},
                  {"CMU fPLL without reference-clock selection",
                   [&](RptPllReaders&) {
                       return read([&](std::string& s) { rpt_get_pll_input_source_name(c, 9284, 0, s); });
                   },
                   "N/A"},
                  {"I/O PLL reader has no kind test",
                   [&](RptPllReaders&) {
                       // The same atom and input as in the case above, but this reader follows the
                       // connection whatever the flags say and finds the pad.
                       return read([&](std::string& s) { rpt_get_iopll_input_source_name(c, 9284, 0, s); });
                   },
                   "clk_pin"},
              });
    // The connection test needs a driver, not just a terminal: input 1 exists and still gives
    // false. A null terminal is accepted and gives false as well, so a lookup result can be passed
    // on without a check.
    EXPECT_TRUE(rpt_iterm_is_connected(a->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(3156), 0)));
    EXPECT_FALSE(rpt_iterm_is_connected(a->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(3156), 1)));
    EXPECT_FALSE(rpt_iterm_is_connected(nullptr));
}

// One required read. The attribute left out makes that read fail, cmu_fpll chooses the type of
// atom, and condition and file are what the resulting internal error must report. The condition is
// compared as exact text, so renaming a variable or reformatting the check in the reader changes
// the expected string.
struct MISSING_CASE {
    ATTRIBUTE left_out;
    bool cmu_fpll;
    std::function<void(const CDB_ATOM_NODE*)> call;
    std::string condition;
    std::string file;
};

TEST_F(RptPllReaders, EveryRequiredReadNamesItself) {
    // Turns a reader of an atom and a string into a call that takes the atom alone, since the
    // written text does not matter here. The reader is captured by value because the returned
    // lambda outlives the parameter.
    auto text = [](auto reader) {
        return [reader](const CDB_ATOM_NODE* a) {
            std::string s;
            reader(a, s);
        };
    };
    // The conditions of attributes looked up by a built name contain quote characters themselves;
    // they are spliced in with this string instead of being escaped one by one.
    const std::string q = "\"";
    const std::vector<MISSING_CASE> cases = {
        {{'t', 8},
         false,
         text(rpt_get_pll_reference_clock_frequency_text),
         "cga_current_interface()->get_time_data(atom, CGA_TIME_REFERENCE_CLOCK_FREQUENCY, "
         "&reference_clock_frequency)",
         k_util},
        {{'t', 78},
         true,
         text(rpt_get_pll_vco_frequency_text),
         "cga_current_interface()->get_time_data(atom, CGA_TIME_VCO_FREQUENCY, &output_clock_frequency)",
         k_util},
        {{'t', 74},
         false,
         [](const CDB_ATOM_NODE* a) {
             // Readers that need more than an atom and a string do not fit the helper above, so
             // they get a lambda of their own with the extra arguments filled in.
             std::string s;
             rpt_get_pll_time_attribute_text(a, static_cast<CGA_TIME_DATA_ENUM>(74), s);
         },
         "cga_current_interface()->get_time_data(atom, cga_time_data_enum, &output_clock_frequency)",
         k_util},
        {{'t', 79},
         true,
         [](const CDB_ATOM_NODE* a) {
             std::string s;
             // The reader gets the attribute as an argument, so the condition shows the parameter
             // name and not a constant. The number passed has to be the one left out, or the read
             // would succeed.
             rpt_get_pll_phase_shift_text(a, static_cast<CGA_TIME_DATA_ENUM>(79), s);
         },
         "cga_current_interface()->get_time_data(atom, cga_time_data_enum, &phase_shift)",
         k_util},
        {{'i', 519},
         false,
         [](const CDB_ATOM_NODE* a) {
             std::string s;
             // The atom is an I/O PLL and passes the kind test, which is needed for the read to
             // take place; a non-PLL would have given "N/A".
             rpt_get_pll_int_attribute_text(a, static_cast<CGA_INT_DATA_ENUM>(519), s);
         },
         "cga_current_interface()->get_int_data(atom, cga_int_data_enum, &int_value)",
         k_util},
        {{'b', 1065},
         false,
         [](const CDB_ATOM_NODE* a) {
             std::string s;
             rpt_get_pll_bool_attribute_text(a, static_cast<CGA_BOOL_DATA_ENUM>(1065), s);
         },
         "cga_current_interface()->get_bool_data(atom, cga_bool_data_enum, &bool_value)",
         k_util},
        {{'e', 1954},
         true,
         text(rpt_get_pll_operation_mode_text),
         "cga_current_interface()->get_enum_data(atom, CGA_ENUM_PLL_COMPENSATION_MODE, &compensation_mode)",
         k_util},
        {{'e', 1953},
         true,
         text(rpt_get_pll_bandwidth_range_text),
         "cga_current_interface()->get_enum_data(atom, CGA_ENUM_PLL_BANDWIDTH_SELECT, &pll_bw_type)",
         k_util},
        {{'b', 1058},
         false,
         text(rpt_get_pll_enable_text),
         "cga_current_interface()->get_bool_data(atom, CGA_BOOL_IOPLL_ENABLE, &bool_value)",
         k_util},
        {{'b', 1143},
         true,
         text(rpt_get_pll_enable_text),
         "cga_current_interface()->get_bool_data(atom, CGA_BOOL_CMU_FPLL_ENABLE, &bool_value)",
         k_util},
        {{'b', 1044},
         false,
         text(rpt_get_pll_m_counter_text),
         "cga_current_interface()->get_bool_data(atom, CGA_BOOL_IOPLL_M_CNT_BYPASS_EN, &bypass)",
         k_util},
        {{'i', 549},
         false,
         text(rpt_get_pll_m_counter_text),
         "cga_current_interface()->get_int_data(atom, CGA_INT_IOPLL_M_CNT_HI_DIV, &high_value)",
         k_util},
        {{'i', 550},
         false,
         text(rpt_get_pll_m_counter_text),
         "cga_current_interface()->get_int_data(atom, CGA_INT_IOPLL_M_CNT_LO_DIV, &low_value)",
         k_util},
        {{'i', 625},
         true,
         text(rpt_get_pll_m_counter_text),
         "cga_current_interface()->get_int_data(atom, CGA_INT_CMU_FPLL_M_CNT_DIV, &m)",
         k_util},
        {{'b', 1042},
         false,
         text(rpt_get_pll_n_counter_text),
         "cga_current_interface()->get_bool_data(atom, CGA_BOOL_IOPLL_N_CNT_BYPASS_EN, &bypass)",
         k_util},
        {{'i', 548},
         false,
         text(rpt_get_pll_n_counter_text),
         "cga_current_interface()->get_int_data(atom, CGA_INT_IOPLL_N_CNT_LO_DIV, &low_value)",
         k_util},
        {{'i', 628},
         true,
         text(rpt_get_pll_n_counter_text),
         "cga_current_interface()->get_int_data(atom, CGA_INT_CMU_FPLL_N_CNT_DIV, &n)",
         k_util},
        {{'i', 557},
         false,
         [](const CDB_ATOM_NODE* a) {
             std::string s;
             // Attributes 1064 and 556 are there and bypass is off, so the failing read is the one
             // of the low count.
             rpt_get_pll_c_counter_text(a, 1064, static_cast<CGA_INT_DATA_ENUM>(556),
                                        static_cast<CGA_INT_DATA_ENUM>(557), s);
         },
         "cga_current_interface()->get_int_data(atom, low_div_enum, &low_value)",
         k_util},
        {{'i', 611},
         true,
         [](const CDB_ATOM_NODE* a) {
             std::string s;
             // Passes 611 for the high and the low count alike. The condition names the variable
             // c, which belongs to the CMU fPLL path with its single count.
             rpt_get_pll_c_counter_text(a, -1, static_cast<CGA_INT_DATA_ENUM>(611),
                                        static_cast<CGA_INT_DATA_ENUM>(611), s);
         },
         "cga_current_interface()->get_int_data(atom, high_div_enum, &c)",
         k_util},
        {{'i', 518},
         true,
         text(rpt_get_pll_l_counter_text),
         "cga_current_interface()->get_int_data(atom, CGA_INT_CMU_FPLL_L_CNT_DIV, &l)",
         k_util},
        {{'e', 53400},
         true,
         text(rpt_get_pll_fractional_division_text),
         "cga_current_interface()->get_enum_data(atom, CGA_ENUM_CMU_FPLL_DSM_MODE, &dsm_mode)",
         k_util},
        {{'t', 91},
         false,
         text(rpt_get_pll_delay_chain_text),
         "cga_current_interface()->get_time_data(atom, CGA_TIME_IOPLL_N_CNT_COARSE_DLY, &n_coarse)",
         k_util},
        {{'t', 137},
         true,
         text(rpt_get_pll_delay_chain_text),
         "cga_current_interface()->get_time_data(atom, CGA_TIME_CMU_FPLL_M_CNT_FINE_DLY, &m_fine)",
         k_util},
        {named('t', "TIME_IOPLL_C_CNT_2_COARSE_DLY"), false,
         [](const CDB_ATOM_NODE* a) {
             // named() turns the attribute name into the kind and number to leave out, and the
             // number 2 passed here has to match the one in that name. The condition shows the
             // expression that builds the name, not the finished name, so it reads the same for
             // any counter.
             std::string s;
             rpt_get_pll_c_counter_delay_chain_text(a, 2, s);
         },
         "cga_current_interface()->get_time_data(atom, CGA_PARAM_SYMBOL( " + q + "TIME_IOPLL_C_CNT_" + q +
             " + gen_itoa( counter_num, GEN_DECIMAL_RADIX ) + " + q + "_COARSE_DLY" + q + " ), &coarse)",
         k_util},
        {named('t', "TIME_CMU_FPLL_C_CNT_3_FINE_DLY"), true,
         [](const CDB_ATOM_NODE* a) {
             // The CMU fPLL path builds the name with its own prefix, so its error text differs
             // from the one for an I/O PLL counter.
             std::string s;
             rpt_get_pll_c_counter_delay_chain_text(a, 3, s);
         },
         "cga_current_interface()->get_time_data(atom, CGA_PARAM_SYMBOL( " + q + "TIME_CMU_FPLL_C_CNT_" + q +
             " + gen_itoa( counter_num, GEN_DECIMAL_RADIX ) + " + q + "_FINE_DLY" + q + " ), &fine)",
         k_util},
        {named('b', "BOOL_IOPLL_PLL_DLY_0_ENABLE"), false,
         [](const CDB_ATOM_NODE* a) { rpt_pll_counter_uses_lvds_delay_chain(a, 0); },
         "cga_current_interface()->get_bool_data(atom, CGA_PARAM_SYMBOL( " + q + "BOOL_IOPLL_PLL_DLY_" + q +
             " + gen_itoa( counter_num, GEN_DECIMAL_RADIX ) + " + q + "_ENABLE" + q +
             " ), &delay_chain_used)",
         k_util},
        {named('t', "TIME_IOPLL_PLL_FINE_DLY_1"), false,
         [](const CDB_ATOM_NODE* a) {
             // The coarse delay of chain 1 is present, which leaves the fine delay as the read
             // that fails.
             std::string s;
             rpt_get_pll_lvds_delay_chain_text(a, 1, s);
         },
         "cga_current_interface()->get_time_data(atom, CGA_PARAM_SYMBOL( " + q + "TIME_IOPLL_PLL_FINE_DLY_" +
             q + " + gen_itoa( counter_num, GEN_DECIMAL_RADIX ) ), &fine)",
         k_util},
        {{'e', 53238},
         false,
         text(rpt_get_pll_refclk_input1_source_text),
         "cga_current_interface()->get_enum_data(atom, CGA_ENUM_IOPLL_PLL_CLKIN_1_SRC, &clkin_1_src)",
         k_util},
        {{'e', 53424},
         true,
         text(rpt_get_pll_refclk_input0_source_text),
         "cga_current_interface()->get_enum_data(atom, CGA_ENUM_CMU_FPLL_PLL_CLKIN_0_SRC, &clkin_0_src)",
         k_util},
        {{'e', 1606},
         false,
         text(rpt_get_iopll_type_text),
         "cga_current_interface()->get_enum_data(atom, CGA_ENUM_IOPLL_TYPE, &pll_type)",
         k_iopll_util},
        {{'e', 1595},
         false,
         text(rpt_get_iopll_bandwidth_text),
         "cga_current_interface()->get_enum_data(atom, CGA_ENUM_IOPLL_BW_MODE, &pll_bw_type)",
         k_iopll_util},
        {{'e', 1595},
         false,
         [](const CDB_ATOM_NODE* a) {
             // The same attribute and condition as in the previous case, but reached through
             // another reader; both have to check the read on their own.
             std::string s;
             rpt_get_iopll_bandwidth_range_text(a, s, 1);
         },
         "cga_current_interface()->get_enum_data(atom, CGA_ENUM_IOPLL_BW_MODE, &pll_bw_type)",
         k_iopll_util},
        {{'t', 74},
         false,
         [](const CDB_ATOM_NODE* a) {
             // Attribute 74 is also used with the general time reader above. The variable name in
             // the condition and the expected file tell which of the two raised the error.
             std::string s;
             rpt_get_iopll_time_attribute_text(a, static_cast<CGA_TIME_DATA_ENUM>(74), s);
         },
         "cga_current_interface()->get_time_data(atom, cga_time_data_enum, &output_time)",
         k_iopll_util},
        {{'i', 519},
         false,
         [](const CDB_ATOM_NODE* a) {
             // Same attribute and same condition text as for the general integer reader, so here
             // the file alone separates the two.
             std::string s;
             rpt_get_iopll_int_attribute_text(a, static_cast<CGA_INT_DATA_ENUM>(519), s);
         },
         "cga_current_interface()->get_int_data(atom, cga_int_data_enum, &int_value)",
         k_iopll_util},
        {{'b', 1058},
         false,
         [](const CDB_ATOM_NODE* a) {
             std::string s;
             rpt_get_iopll_bool_attribute_text(a, CGA_BOOL_IOPLL_ENABLE, s);
         },
         "cga_current_interface()->get_bool_data(atom, cga_bool_data_enum, &bool_value)",
         k_iopll_util},
        {{'b', 1044},
         false,
         [](const CDB_ATOM_NODE* a) {
             // This reader is told which attributes to use, so the condition shows bypass_enum,
             // while the general M counter reader names the constant for the same missing
             // attribute.
             std::string s;
             rpt_get_iopll_counter_text(a, CGA_BOOL_IOPLL_M_CNT_BYPASS_EN, CGA_INT_IOPLL_M_CNT_HI_DIV,
                                        CGA_INT_IOPLL_M_CNT_LO_DIV, s);
         },
         "cga_current_interface()->get_bool_data(atom, bypass_enum, &bypass)",
         k_iopll_util},
        {{'i', 549},
         false,
         [](const CDB_ATOM_NODE* a) {
             // Bypass is present and off, so the reader goes on to the counts and fails on the
             // high one.
             std::string s;
             rpt_get_iopll_counter_text(a, CGA_BOOL_IOPLL_M_CNT_BYPASS_EN, CGA_INT_IOPLL_M_CNT_HI_DIV,
                                        CGA_INT_IOPLL_M_CNT_LO_DIV, s);
         },
         "cga_current_interface()->get_int_data(atom, high_div_enum, &high_value)",
         k_iopll_util},
        {{'e', 1599},
         false,
         text(rpt_get_iopll_operation_mode_text),
         "cga_current_interface()->get_enum_data(atom, CGA_ENUM_IOPLL_FEEDBACK, &compensation_mode)",
         k_iopll_util},
        {{'i', 487},
         false,
         text(rpt_get_iopll_compensated_outclk_text),
         "cga_current_interface()->get_int_data(atom, CGA_INT_IOPLL_CLOCK_TO_COMPENSATE, &clk_to_cmp_int)",
         k_iopll_util},
        {{'t', 88},
         false,
         text(rpt_get_iopll_delay_chain_text),
         "cga_current_interface()->get_time_data(atom, CGA_TIME_IOPLL_M_CNT_FINE_DLY, &m_fine)",
         k_iopll_util},
        {{'e', 1593},
         false,
         [](const CDB_ATOM_NODE* a) {
             // The condition of this case and the next holds the name of the clkin attribute,
             // which makes the loop below choose the atom type that this reader accepts.
             std::string s;
             rpt_get_iopll_clkin_source_text(a, 0, s);
         },
         "cga_current_interface()->get_enum_data(atom, CGA_ENUM_IOPLL_CLKIN_0_SRC, &clkin_0_src)",
         k_iopll_util},
        {{'e', 1602},
         false,
         [](const CDB_ATOM_NODE* a) {
             std::string s;
             rpt_get_iopll_clkin_source_text(a, 1, s);
         },
         "cga_current_interface()->get_enum_data(atom, CGA_ENUM_IOPLL_CLKIN_1_SRC, &clkin_1_src)",
         k_iopll_util},
        {{'e', 53237},
         false,
         [](const CDB_ATOM_NODE* a) {
             // This reader wants the other type, the one the loop uses for I/O PLL cases by
             // default.
             std::string s;
             rpt_get_iopll_pll_clkin_source_text(a, 0, s);
         },
         "cga_current_interface()->get_enum_data(atom, CGA_ENUM_IOPLL_PLL_CLKIN_0_SRC, &clkin_0_src)",
         k_iopll_util},
    };
    for (const MISSING_CASE& c : cases) {
        // The type-bound I/O PLL readers need their type: 95 for the clkin source, 248 for the others.
        CDB_ATOM_TYPE type = c.cmu_fpll ? CDB_ATOM_TYPE_FRACTIONAL_PLL : CDB_ATOM_TYPE_IOPLL_COMPENSATED;
        // The search text does not match the CGA_ENUM_IOPLL_PLL_CLKIN_ names, because PLL_ follows
        // IOPLL_ there. With a shorter text those cases would get the wrong type, the reader would
        // answer "N/A", and no error would be raised.
        if (c.condition.find("CGA_ENUM_IOPLL_CLKIN_") != std::string::npos)
            type = CDB_ATOM_TYPE_IOPLL;
        CDB_ATOM_NODE* a = pll(type, "missing" + std::to_string(++m_count), c.left_out);
        try {
            c.call(a);
            // Reached when the call returns normally. The failure is recorded without leaving the
            // loop, so the remaining cases still run.
            ADD_FAILURE() << "no internal error for " << c.condition;
        } catch (const TK_INTERNAL_ERROR& e) {
            // The condition identifies the read, while tag and file identify the source that
            // raised the error; a correct condition from the wrong reader would still be caught by
            // the file.
            EXPECT_EQ(e.condition(), c.condition);
            EXPECT_EQ(e.tag(), "RPT") << c.condition;
            EXPECT_EQ(e.file(), c.file) << c.condition;
        }
        // The same atom with the attribute reads without an internal error.
        rpt_pll_fixture::give_pll_attributes(a);
        // Stands outside the try block, so a second internal error would end the test as a
        // failure. Passing here shows that the attribute left out was the sole reason for the
        // first error.
        c.call(a);
    }
    // The fractional division vector, when the mode asks for it.
    CDB_ATOM_NODE* c =
        pll(CDB_ATOM_TYPE_FRACTIONAL_PLL, "frac", {'v', CGA_BITVEC_CMU_FPLL_FRACTIONAL_DIVISION});
    // The fixture sets mode 0, for which the text is just "0". Mode 1 makes the reader need the
    // vector that was left out.
    cga_set_enum_data(c, CGA_ENUM_CMU_FPLL_DSM_MODE, 1);
    EXPECT_EQ(
        TK_INTERNAL_ERROR_OF(read([&](std::string& s) { rpt_get_pll_fractional_division_text(c, s); })),
        "cga_current_interface()->get_bitvec_data(atom, CGA_BITVEC_CMU_FPLL_FRACTIONAL_DIVISION, &bitvec_k)");
}

// These readers check the atom before they use it, and the failed check carries the same condition
// in each. They include the I/O PLL readers bound to one type, which must not look at the type of
// a null atom first.
TEST_F(RptPllReaders, NullAtomIsAnInternalError) {
    const std::vector<std::function<void()>> calls = {
        [] {
            std::string s;
            // The string is there because the signature needs it; its content is not looked at
            // after the error.
            rpt_get_pll_delay_chain_text(nullptr, s);
        },
        [] {
            std::string s;
            rpt_get_pll_c_counter_delay_chain_text(nullptr, 0, s);
        },
        [] { rpt_pll_counter_uses_lvds_delay_chain(nullptr, 0); },
        [] {
            std::string s;
            rpt_get_pll_lvds_delay_chain_text(nullptr, 0, s);
        },
        [] {
            std::string s;
            rpt_get_pll_refclk_input0_source_text(nullptr, s);
        },
        [] {
            std::string s;
            rpt_get_pll_refclk_input1_source_text(nullptr, s);
        },
        [] {
            std::string s;
            // The port type and index are the ones used for a real terminal in the input source
            // test, so the null atom is the one thing wrong with the call.
            rpt_get_pll_input_source_name(nullptr, 3156, 0, s);
        },
        [] {
            std::string s;
            rpt_get_iopll_clkin_source_text(nullptr, 0, s);
        },
        [] {
            std::string s;
            rpt_get_iopll_pll_clkin_source_text(nullptr, 0, s);
        },
        [] {
            std::string s;
            rpt_get_iopll_input_source_name(nullptr, 3156, 0, s);
        },
    };
    // The calls expect the same condition text, so the message adds the position in the list,
    // counted from 0; without it a failure could not be traced to its reader.
    for (size_t i = 0; i < calls.size(); ++i)
        EXPECT_EQ(TK_INTERNAL_ERROR_OF(calls[i]()), "atom != NULL") << "call " << i;
}

}  // namespace rpt_pll_readers_test
