// The resource usage summary (panel 4): one walk over the atom netlist for every per-atom count, then
// the table's sections in their fixed order.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <vector>

#include "atom_cga.h"
#include "cmp_rutil.h"
#include "core/rpt_clock_regions.h"
#include "core/rpt_collector.h"
#include "core/rpt_device_info.h"
#include "core/rpt_usage_summary.h"
#include "core/rpt_wire_walks.h"
#include "core_cfg_ini.h"
#include "devstore_dbcm.h"
#include "devstore_dev.h"
#include "devstore_dmgr.h"
#include "devstore_dygr.h"
#include "kcl_vepi.h"
#include "khd_design_utils_sys.h"
#include "khd_root_sys.h"
#include "rpt_assert.h"
#include "rpt_common.h"
#include "store_idb.h"
#include "store_ktk.h"
#include "store_u2b2_cdb.h"

namespace {

// Element numbers, turned into the device library's enum by rpt_element() or a plain cast wherever
// they are used. The same numbers serve as keys for device capacities, atom counts and display
// names.
enum : int {
    ELEMENT_LOGIC_ELEMENT = 7,
    ELEMENT_LAB = 226,
    ELEMENT_REGISTER = 252,
    ELEMENT_HCELL_MACRO = 594,
};
// Integer keys of DEV_BASIC_INFO, read through basic_int(). rpt_get_alm_capacity() multiplies them
// one after the other: LABs by the first gives ALMs, ALMs by the second gives registers.
enum : int { BASIC_INT_ALMS_PER_LAB = 24, BASIC_INT_REGISTERS_PER_ALM = 34 };
// These traits are tested against the device enum, not the family. The first adds the flip-flop
// and latch rows in add_register_rows(), the second makes rpt_count_dedicated_pads() answer 0 at
// once.
enum : int { DEVICE_TRAIT_LATCHES = 56, DEVICE_TRAIT_NO_DEDICATED_PADS = 41 };
// Pad and package-pin data.
enum : int {
    // Three separate key spaces share this enum: PAD_BOOL_ keys go to a pad's bool data, PAD_INT_
    // keys to its integer data and PIN_BOOL_ keys to the package's pin data. Equal numbers are no
    // clash, since PAD_BOOL_LVDS_POSITIVE and PAD_INT_PARTNER are both 6, but a key is only valid
    // with its own getter. PAD_BOOL_CLOCK and PAD_BOOL_DEDICATED_INPUT also serve as the kind
    // argument of rpt_count_dedicated_pads().
    PAD_BOOL_USER_IO = 0,
    PAD_BOOL_LVDS_POSITIVE = 6,
    PAD_BOOL_CLOCK = 9,
    PAD_BOOL_DEDICATED_INPUT = 66,
    PAD_BOOL_PAIRED_A = 69,
    PAD_BOOL_TX_PAIR = 70,
    PAD_BOOL_PAIR_KEY_A = 72,
    PAD_BOOL_PAIRED_B = 74,
    PAD_BOOL_PAIR_KEY_B = 76,
    PAD_BOOL_RX_CAPABLE = 122,
    PAD_BOOL_TX_CAPABLE = 123,
    PAD_BOOL_RX_MODE_A = 3,
    PAD_BOOL_RX_MODE_B = 4,
    PAD_INT_PACKAGE_PIN = 1,
    PAD_INT_PARTNER = 6,
    PIN_BOOL_NOT_USER = 30,
};
// Atom attribute read in rpt_count_ufm_atoms(); an atom that has it set to true is left out of the
// used count.
enum : int { ATTRIBUTE_UFM_EXCLUDED = 638 };
// Global integer fields of the information database: RAM blocks of the three sizes.
enum : int { IDB_INT_BLOCKS_A = 5, IDB_INT_BLOCKS_B = 6, IDB_INT_BLOCKS_C = 7 };

// A datum the device does not carry reads as 0. In rpt_get_alm_capacity() that 0 is a factor, so
// it also zeroes every capacity computed after it.
int basic_int(const DEV_BASIC_INFO* info, int key) {
    int value = 0;
    return info->get_int_data(key, value) ? value : 0;
}

// Used by the walk to limit the virtual pin bit to logic cells and registers; an I/O pad with the
// same bit is not counted as a virtual pin there.
bool is_logic_cell(const CDB_ATOM_NODE* atom) {
    return atom->is_lcell() || atom->is_register();
}

// Drops a null row, so the result of a row builder can be passed straight in without a test at
// each call.
void add_row(RDB_TABLE_OBJECT* table, RDB_TABLE_ROW* row) {
    if (row != nullptr)
        table->add_row(row);
}

// Takes 64 bits so that the total fan-out prints without being narrowed to int; new_count_row()
// below takes an int only.
RDB_TABLE_ROW* new_plain_number_row(const std::string& label, int64_t value) {
    return rpt_new_two_cell_row(label, std::to_string(value));
}

// Fixes the last argument of rpt_new_count_row() in one place, so the count rows of this table are
// all built alike.
RDB_TABLE_ROW* new_count_row(const std::string& label, int value) {
    return rpt_new_count_row(label, value, 10);
}

// Visitor for callers that want only the count; with it, rpt_get_non_global_fanout() and the usage
// walk can share one template.
struct NO_VISIT {
    void operator()(const CDB_ATOM_ITERM*) const {}
};

// One output's part of the count: its non-global terms with the parts of the outputs behind the
// router-created wires it feeds; none when it reaches no term or a global one.
struct FANOUT_PART {
    // The output whose flattened fan-out this part walks: the queried output itself for part 0, an
    // output of a router-created wire for the others.
    const CDB_ATOM_OTERM* oterm;
    // Number of the part whose walk found this one, where 0 is the queried output and i + 1 is
    // behind[i]. For part 0 itself the value is not used.
    size_t parent;
    // Terms counted so far, global ones included; a global term spoils the part through the flag
    // below, not by being left out here.
    int count = 0;
    bool seen = false;
    bool global = false;
    // One global term voids the whole part, including what was folded in from the wires behind it.
    // A part with 5 terms, one of them global, gives 0 and not 4.
    int result() const { return !seen || global ? 0 : count; }
};

// rpt_get_non_global_fanout; visit also gets each term of the output's own flattened fan-out (not
// those reached behind router-created wires), so one walk serves the other per-output measures. Each
// wire is entered once; the parts behind wires are kept in a list, not on the call stack.
template <class VISIT>
int non_global_fanout(const CDB_ATOM_OTERM* oterm, int& all, VISIT&& visit) {
    // The output's own part lives outside the vector, so an output that feeds no router-created
    // wire needs no entry in the list.
    FANOUT_PART own{oterm, 0};
    std::vector<FANOUT_PART> behind;  // part i + 1; a parent's number is below its children's
    // Wires already entered. If the starting atom is itself such a wire it is put in first, so a
    // path that leads back to it does not walk its outputs a second time.
    RPT_VISITED_ATOMS wires;
    if (CUT_LCELL_UTIL::atom_is_router_created_wire(oterm->get_atom()))
        wires.insert(oterm->get_atom());
    // Looks a part up by number on every use. push_back may move the vector's storage, so a
    // reference taken before new parts are appended must not be used after it.
    auto part = [&](size_t i) -> FANOUT_PART& { return i == 0 ? own : behind[i - 1]; };
    // The list grows while it is being walked: the bound is read again on each round, so parts
    // appended by the body get their turn. The <= is right because part 0 is not in the vector.
    for (size_t i = 0; i <= behind.size(); ++i) {
        // Walks the flattened terms of this part's output. The part is looked up only to fetch the
        // first term, so growth of the list during the loop does not disturb the iteration.
        for (CDB_ATOM_ITERM* iterm = part(i).oterm->get_first_fanout(CDB_TRAVERSE::FLATTEN); iterm != nullptr;
             iterm = iterm->get_next_fanout(CDB_TRAVERSE::FLATTEN)) {
            // Only the queried output's own terms are shown to the visitor; terms found behind
            // wires count towards the totals but not towards the caller's other measures.
            if (i == 0)
                visit(iterm);
            const CDB_ATOM_NODE* dst_node = iterm->get_atom();
            RPT_ASSERT(dst_node != 0);
            if (CUT_LCELL_UTIL::atom_is_router_created_wire(dst_node)) {
                // A wire seen for the first time queues one part for each of its outputs, with the
                // current part as parent. On a later arrival nothing is queued, so its
                // destinations are not counted twice.
                if (wires.insert(dst_node))
                    for (auto out = dst_node->begin_oterm(); out != dst_node->end_oterm(); ++out)
                        behind.push_back(FANOUT_PART{*out, i});
                // Reaching a wire marks the part as seen even when the wire was entered before.
                // The wire itself is added neither to all nor to the part's count; only what lies
                // behind it is.
                part(i).seen = true;
            } else if (dst_node->is_clkbuf()) {
                // A clock buffer is a destination for the total, but enters the non-global count
                // only if it uses clkselect. An output that feeds nothing but other clock buffers
                // therefore has a positive total and a non-global count of 0, and the global flag
                // of those terms is not looked at.
                ++all;
                if (CUT_CLKBUF_UTIL::does_clkbuf_use_clkselect(dst_node)) {
                    FANOUT_PART& p = part(i);
                    ++p.count;
                    p.seen = true;
                    p.global = p.global || iterm->is_global();
                }
            } else {
                // Ordinary destinations count in both figures; the global flag is sticky, so the
                // order in which terms are met does not matter.
                ++all;
                FANOUT_PART& p = part(i);
                ++p.count;
                p.seen = true;
                p.global = p.global || iterm->is_global();
            }
        }
    }
    // Folds the parts into their parents from the back. Children have higher numbers than their
    // parent, so a part is complete before its result is passed on. With 2 own terms and 3 behind
    // a wire the result is 5; if one of the 3 is global the wire's part gives 0 and the result is
    // 2, while all stays at 5.
    for (size_t i = behind.size(); i > 0; --i)
        part(behind[i - 1].parent).count += behind[i - 1].result();
    return own.result();
}

// The distinct atoms among the flattened destinations of one atom's outputs: a short list searched in
// place, sorted once when it grows past it.
class DESTINATION_ATOMS {
  public:
    // Empties the list but keeps its storage, so the single object in the walk is reused from atom
    // to atom without allocating anew each time.
    void clear() { m_atoms.clear(); }
    void add(const CDB_ATOM_NODE* atom) {
        // Up to 16 entries, a duplicate is found by a linear search and not stored. From then on
        // atoms are appended unchecked, and count() removes the repeats; this keeps very large
        // fan-outs from costing quadratic time.
        if (m_atoms.size() >= k_short || std::find(m_atoms.begin(), m_atoms.end(), atom) == m_atoms.end())
            m_atoms.push_back(atom);
    }
    // Sorts and removes duplicates only above the limit, because up to 16 entries add() has
    // already kept them distinct. With 16 different atoms and one repeat the list holds 17 entries
    // and shrinks back to 16. It reorders the members, so it is not const.
    size_t count() {
        if (m_atoms.size() > k_short) {
            std::sort(m_atoms.begin(), m_atoms.end());
            m_atoms.erase(std::unique(m_atoms.begin(), m_atoms.end()), m_atoms.end());
        }
        return m_atoms.size();
    }

  private:
    // The limit is shared by add() and count(): an unchecked append happens only at this size or
    // above, which always leaves a list longer than the limit for count() to clean up.
    static constexpr size_t k_short = 16;
    std::vector<const CDB_ATOM_NODE*> m_atoms;
};

}  // namespace

// Builds each capacity from the previous one. With 10 LABs, 10 ALMs per LAB and 4 registers per
// ALM, the results are 100 ALMs, 400 registers and 200 half registers. A datum missing from the
// device gives zeros, not an error.
RPT_ALM_CAPACITY rpt_get_alm_capacity(const DEV_BASIC_INFO* info) {
    RPT_ALM_CAPACITY capacity;
    capacity.labs = CUT_RPT_UTILITY::get_dev_elements_available(rpt_element(ELEMENT_LAB));
    capacity.alms = capacity.labs * basic_int(info, BASIC_INT_ALMS_PER_LAB);
    capacity.registers = capacity.alms * basic_int(info, BASIC_INT_REGISTERS_PER_ALM);
    capacity.half_registers = capacity.registers / 2;
    return capacity;
}

// Answers true only when a design is found and it has no such partitions. No design at all gives
// false, so the wire LUT row that depends on this is left out rather than shown on a guess.
bool rpt_design_without_bbic_partitions() {
    KHD_ROOT& root = KHD_ROOT::get();
    if (!root.has_design(""))
        return false;
    const KHD_DESIGN* design = root.get_design("");
    return design != nullptr && !KHD_UTILS::has_bbic_partitions(*design);
}

// Prefixes one tab per level and then the indent, which is present even at level 0. Level 2
// therefore gives two tabs, the indent and the text.
std::string rpt_summary_label(int level, const std::string& text) {
    std::string label;
    for (int i = 0; i < level; ++i)
        label += RDB_TAB;
    return label + RDB_INDENT + text;
}

// all is added to, not set, so the caller must start it at 0 unless it wants a running sum. The
// two figures differ: all also counts global terms and clock buffers, while the return value is 0
// as soon as the output itself reaches a counted global term.
int rpt_get_non_global_fanout(const CDB_ATOM_OTERM* oterm, int& all) {
    return non_global_fanout(oterm, all, NO_VISIT());
}

// The order of the tests matters: a virtual pin answers 0 even if its atom has a register, and a
// pad reports its own number of I/O registers, which may be above 1. Other atoms give 1 or 0; the
// conditional covers the whole || expression, not just is_register().
int rpt_get_register_count_of_atom(const CDB_ATOM_NODE* atom) {
    RPT_ASSERT(atom != NULL);
    if (atom->test_bit(CDB_ATOM_BIT_VIRTUAL_PIN))
        return 0;
    if (atom->is_io_pad())
        return CUT_ATOM_IO::get_number_of_io_registers(atom);
    return (atom->is_lcell() && atom->has_registered_oterm()) || atom->is_register() ? 1 : 0;
}

// Called for each atom of the walk but does its work lazily: the estimator is set up at the first
// RAM atom without a location, and estimator_ready then turns the later calls into quick returns.
// get_usage_summary_memory_block_counts() relies on that flag.
void RPT_COLLECTOR::set_up_ram_estimator_for_atom(const CDB_ATOM_NODE* atom, RPT_USAGE_SUMMARY_COUNTS& counts,
                                                  time_t start) {
    if (!atom->is_ram() || counts.estimator_ready ||
        !RUTIL_RAM_ESTIMATOR::works_on_this_family(m_user_device_family))
        return;
    // Placed RAM can be counted from its location; only a RAM atom whose location name is still
    // unassigned calls for the estimator.
    if (CUT_RPT_UTILITY::get_atom_location_name(atom, false, false) != RDB_UNASSIGNED)
        return;
    // An estimator that already exists is reused and only asked whether it is initialized. This
    // also covers a set-up that failed earlier in the walk: the object is not built again for the
    // next unplaced RAM.
    if (m_ram_estimator != nullptr) {
        counts.estimator_ready = m_ram_estimator->is_initialized();
    } else {
        m_ram_estimator = new RUTIL_RAM_ESTIMATOR(m_dev_device->get_basic_info(), m_atom_netlist,
                                                  m_facade->get_revision_name(), false);
        RPT_ASSERT(m_ram_estimator != 0);
        counts.estimator_ready = m_ram_estimator->set_up_rutil_estimator();
        if (counts.estimator_ready)
            RPT_ASSERT(m_ram_estimator->is_initialized());
    }
    // Prints the seconds since the walk began, so the cost of setting up the estimator shows in
    // the debug output.
    rpt_debug_printf(2, "collect_resource_usage_summary checkpoint #1 = %d",
                     static_cast<int>(std::time(nullptr) - start));
}

// Puts a pad into at most one of two groups, clock pin or dedicated input pin, by flags of the pad
// where it is placed. rpt_atom_pad_has_flag() answers false for an unplaced atom, so such atoms
// are counted in neither group.
void RPT_COLLECTOR::count_clock_and_dedicated_input_pin(const CDB_ATOM_NODE* atom,
                                                        RPT_USAGE_SUMMARY_COUNTS& counts) const {
    if (rpt_atom_pad_has_flag(atom, m_dev_device, PAD_BOOL_CLOCK)) {
        // For families 41 to 45 each clock pad counts on its own; the pair handling below does not
        // apply to them.
        if (m_user_device_family >= 41 && m_user_device_family <= 45) {
            ++counts.clock_pins;
        } else if (!rpt_atom_pad_has_flag(atom, m_dev_device, PAD_BOOL_PAIRED_A) &&
                   !rpt_atom_pad_has_flag(atom, m_dev_device, PAD_BOOL_PAIRED_B)) {
            // A clock pad that carries neither paired flag stands alone and needs no key.
            ++counts.clock_pins;
        } else if (atom->get_location_index() != CDB_ATOM_UNPLACED) {
            const DEV_PAD_INFO* pads = m_dev_device->get_pad_info();
            const unsigned location = atom->get_location_index();
            // The two pads of a pair must yield the same key, so that a differential clock counts
            // as one pin. -1 means that no key was found, and the pad is then not counted.
            int key = -1;
            if (rpt_atom_pad_has_flag(atom, m_dev_device, PAD_BOOL_PAIR_KEY_A) ||
                rpt_atom_pad_has_flag(atom, m_dev_device, PAD_BOOL_PAIR_KEY_B)) {
                // A pad that carries a pair-key flag stands for the pair, so its own pad id is the
                // key.
                key = pads->get_pad_id_by_global_id(location);
            } else {
                const DEV_PAD* pad = pads->get_pad_by_global_id(location);
                // The other pad names its partner, whose id is the key. If pad 12 has the key flag
                // and pad 13 has 12 as partner, both arrive at key 12.
                if (pad != nullptr && pad->is_valid_int_enum(PAD_INT_PARTNER))
                    key = pad->get_int_data(PAD_INT_PARTNER);
            }
            // insert() reports whether the key is new, so only the first pad of a pair raises the
            // count, in whichever order the walk meets them.
            if (key != -1 && counts.clock_pin_keys.insert(static_cast<unsigned>(key)).second)
                ++counts.clock_pins;
        }
    } else if (rpt_atom_pad_has_flag(atom, m_dev_device, PAD_BOOL_DEDICATED_INPUT)) {
        // Reached only if the clock flag is off, so a pad with both flags is a clock pin.
        // rpt_count_dedicated_pads() splits the available pads the same way; used and available
        // would not match if only one of them changed.
        ++counts.dedicated_input_pins;
    }
}

// Fills counts in one pass over the flattened netlist and feeds the same atoms to walk_counter
// and, if given, to stats, which is null for devices without ALM based logic rows. The caller
// brackets the call with begin_count() and finish_count(), and counts is expected to start fresh
// because the figures are accumulated.
void RPT_COLLECTOR::walk_for_usage_summary(RPT_USAGE_SUMMARY_COUNTS& counts, bool estimated_clocks,
                                           CUT_ATOM_COUNTER& walk_counter, CUT_RPT_ATOM_STATS* stats) {
    const time_t start = std::time(nullptr);
    DESTINATION_ATOMS destinations;
    // An atom's destinations mostly follow it in the walk: the input terms of the atom some steps
    // ahead are asked for while this one is counted, so its fan-out walk finds them in the cache.
    constexpr int k_ahead = 256;
    // The range is kept in a variable because two iterators run over it: the loop's own and the
    // one ahead of it.
    const auto walk = m_atom_netlist->nodes(CDB_TRAVERSE::FLATTEN);
    // Moves the second iterator up to 256 atoms in front. A netlist with fewer atoms brings it to
    // the end here, and the loop then prefetches nothing.
    auto ahead = walk.begin();
    for (int i = 0; i < k_ahead && ahead != walk.end(); ++i)
        ++ahead;
    for (const CDB_ATOM_NODE* atom : walk) {
        RPT_ASSERT(atom != NULL);
        if (ahead != walk.end()) {
            // Only a hint to the processor: it changes no count. The iterator advances one atom
            // per round, so the distance stays the same until it reaches the end.
            for (const CDB_ATOM_ITERM* term : (*ahead)->iterms())
                __builtin_prefetch(term);
            ++ahead;
        }
        // Each atom goes to the counter, wires and hierarchical atoms included; the used figures
        // of later sections are read from it by element number.
        walk_counter.add_atom(atom);
        if (stats != nullptr)
            stats->add_atom(atom);
        set_up_ram_estimator_for_atom(atom, counts, start);
        const bool wire = CUT_LCELL_UTIL::atom_is_router_created_wire(atom);
        // A hierarchical atom's outputs climb out of its netlist: counted by the atom's own walk.
        const bool own_walk = wire || atom->is_hierarchical();
        // Collects over the atom's outputs whether a term of its own flattened fan-out is global;
        // this decides on the clock regions further down.
        bool feeds_global = false;
        destinations.clear();
        // Router-created wires are skipped here because their destinations were already counted
        // for the output that drives them. Counting them again would add global signals and could
        // raise the maximum fan-out on behalf of a wire.
        if (!wire) {
            int all_destinations = 0;
            for (auto out = atom->begin_oterm(); out != atom->end_oterm(); ++out) {
                // Must be zeroed for each output, since non_global_fanout() only adds to it.
                int all = 0;
                bool global = false;
                // One walk delivers three measures: the returned non-global count, the total in
                // all, and through the visitor the global flag and the distinct destinations. The
                // flag cannot be derived from the return value, because 0 also stands for an
                // output with no counted destination.
                const int non_global = non_global_fanout(*out, all, [&](const CDB_ATOM_ITERM* iterm) {
                    global = global || iterm->is_global();
                    // For atoms counted by their own fan-out function the list would not be used,
                    // so it is not filled.
                    if (!own_walk)
                        destinations.add(iterm->get_atom());
                });
                // Summed over the outputs, so the maximum fan-out is a figure per atom, whereas
                // the highest non-global fan-out is a figure per output.
                all_destinations += all;
                if (non_global > 0 && non_global > counts.highest_non_global_fanout)
                    counts.highest_non_global_fanout = non_global;
                // Counts outputs, not atoms: an atom with two outputs that each reach a global
                // term adds 2.
                if (global)
                    ++counts.global_signals;
                feeds_global = feeds_global || global;
            }
            // The strict comparison keeps the first of several atoms with equal fan-out. That an
            // atom was recorded here is also what later permits the average to be computed.
            if (all_destinations > counts.max_fanout) {
                counts.max_fanout = all_destinations;
                counts.max_fanout_atom = atom;
            }
        }
        ++counts.atoms;
        // Adds distinct destination atoms and not terms. An output wired to two inputs of one cell
        // adds 1 here but 2 to the atom's fan-out above, so total and maximum are not on the same
        // scale. The sum is 64 bits wide because it runs over the whole netlist.
        counts.total_fanout += static_cast<int64_t>(
            own_walk ? atom->get_number_of_fanout_nodes(CDB_TRAVERSE::FLATTEN) : destinations.count());
        // This sum is what the pin section prints on devices without ALM based rows; on the others
        // add_usage_summary_logic_rows() replaces it.
        if (atom->is_io_pad())
            counts.io_registers += CUT_ATOM_IO::get_number_of_io_registers(atom);
        // Only global destinations take clock regions.
        if (feeds_global && !CUT_CLKBUF_UTIL::is_pll_clock_feedback_clkbuf(atom))
            count_used_clock_regions(m_dev_device, atom, counts.clock_regions[0], counts.clock_regions[1],
                                     counts.clock_regions[2], counts.clock_regions[3],
                                     counts.clock_regions[4], estimated_clocks);
        if (atom->is_user_inserted())
            ++counts.user_inserted_cells;
        // The bit may only be tested where it is legal. That it was legal for some atom is
        // remembered separately, so the multiplier row appears even with a count of 0 but not on
        // devices whose atoms do not know the bit.
        if (atom->bit_is_legal(CDB_ATOM_BIT_MULTIPLIER)) {
            counts.bit2_seen = true;
            if (atom->test_bit(CDB_ATOM_BIT_MULTIPLIER))
                ++counts.multiplier_mode_cells;
        }
        // The helper answers 0 for virtual pins, so their registers do not enter the total.
        counts.registers += rpt_get_register_count_of_atom(atom);
        // The pad tests answer false for every other atom.
        if (atom->is_io_pad())
            count_clock_and_dedicated_input_pin(atom, counts);
        // Tallied so that the logic section can subtract these cells from the logic elements used
        // and show them in a row of their own.
        if (is_logic_cell(atom) && atom->test_bit(CDB_ATOM_BIT_VIRTUAL_PIN))
            ++counts.virtual_pins;
        // The two sub-counts are independent tests on an atom already known to be an IOPLL; they
        // are printed as separate rows for family 28 only.
        if (CUT_RPT_UTILITY::atom_is_iopll(atom)) {
            ++counts.iopll;
            counts.fabric_iopll += CUT_RPT_UTILITY::atom_is_fabric_iopll(atom) ? 1 : 0;
            counts.io_bank_iopll += CUT_RPT_UTILITY::atom_is_io_bank_iopll(atom) ? 1 : 0;
        }
        // Held in counts because the transceiver section prints it as a sub-row, long after the
        // walk has ended.
        if (atom->is_hssi_cdr_pll() && CUT_ATOM_UTIL::is_cdr_pll_atom_in_BTI_mode(atom, 1))
            ++counts.cdr_workaround_plls;
    }
}

// Value 3 stands for no result and is not the top of the scale; the default branch takes 2 and
// anything unexpected as high. add_alm_based_logic_rows() tests for the same 3.
const char* rpt_packing_difficulty_text(int difficulty) {
    switch (difficulty) {
        case 0:
            return RDB_LU_PACKING_DIFFICULTY_LOW;
        case 1:
            return RDB_LU_PACKING_DIFFICULTY_MEDIUM;
        case 3:
            return RDB_NOT_APPLICABLE;
        default:
            return RDB_LU_PACKING_DIFFICULTY_HIGH;
    }
}

// Closes the ALM block: the blank row belongs to this call, so the LAB rows that follow need none
// of their own.
void RPT_COLLECTOR::add_packing_difficulty_row(RDB_TABLE_OBJECT* table, int difficulty) const {
    table->add_row(rpt_new_two_cell_row(RDB_LU_PACKING_DIFFICULTY, rpt_packing_difficulty_text(difficulty)));
    table->add_row(rpt_new_blank_row());
}

// Prints the ALM block in a fixed order. The labels depend on the family, the figures on the
// report mode; BBIC mode keeps the same breakdown labels but shows them as not applicable, so a
// reader of the table finds the rows in either mode.
void RPT_COLLECTOR::add_alm_rows(RDB_TABLE_OBJECT* table, const CUT_RPT_LOGIC_UTILIZATION& utilization,
                                 int alm_capacity) const {
    RPT_ASSERT_TEXT(table != nullptr, "table_object");
    const bool vepi = VEPI::is_vepi_family(m_base_device_family);
    const bool bbic = get_report_mode() == CUT_RPT_REPORT_MODE::BBIC;
    const CUT_RPT_LOGIC_UTILIZATION::COUNTS& c = utilization.get_counts();
    // In BBIC mode the final count stands in for the needed one, so the first rows and the final
    // row agree there.
    const int alms_used = bbic ? c.alms_final : c.alms_needed;
    const std::string tab = RDB_TAB;
    const std::string tab2 = tab + RDB_TAB;
    // The needed ALMs appear twice on purpose: first as a usage row against the capacity, then as
    // the plain count that heads the breakdown.
    add_row(table, new_usage_row(RDB_LOGIC_UTILIZATION_ALM, alms_used, alm_capacity, true, false));
    add_row(table, new_count_row(RDB_LU_ALM_NEEDED, alms_used));
    add_row(table,
            new_usage_row(tab + RDB_LU_ALM_FINAL + RDB_LU_ALM_EQN, c.alms_final, alm_capacity, true, false));
    // The LUT with register and the LUT only counts are each kept as two values; a row shows their
    // sum.
    add_row(table, new_count_row(tab2 + (vepi ? RDB_LU_ALM_LUT_REG_CIRCUITRY : RDB_LU_ALM_LUT_FF),
                                 c.alms_lut_reg[0] + c.alms_lut_reg[1]));
    add_row(table, new_count_row(tab2 + RDB_LU_ALM_LUT, c.alms_lut_only[0] + c.alms_lut_only[1]));
    add_row(table, new_count_row(tab2 + (vepi ? RDB_LU_ALM_REG_CIRCUITRY : RDB_LU_ALM_FF), c.alms_reg_only));
    add_row(table, new_count_row(tab2 + RDB_LU_ALM_MEM + " " + RDB_LU_ALMS_MEM_NOTE, c.alms_memory));
    const std::string recoverable = tab + RDB_LU_ALM_RECOVERABLE;
    const std::string unavailable = tab + RDB_LU_ALM_UNAVAILABLE + RDB_LU_ALM_EQN;
    // causes and cause_counts run in parallel, so an entry added or moved in one must be added or
    // moved in the other, and the loop bound of 3 below adjusted.
    const std::string causes[] = {tab2 + RDB_LU_ALM_UNAVAILABLE_LOCATION_CONSTRAINED_LOGIC,
                                  tab2 + RDB_LU_ALM_UNAVAILABLE_LAB_WIDE_SIGNALS,
                                  tab2 + RDB_LU_ALM_UNAVAILABLE_LAB_INPUT_LIMITS};
    const int cause_counts[] = {c.unavailable_location_constrained, c.unavailable_lab_wide_signals,
                                c.unavailable_lab_input_limits};
    // When virtual I/Os are ignored in reporting, their row is left out in both branches instead
    // of being shown as 0.
    const bool show_virtual_ios = !CUT_RPT_ATOM_STATS::should_virtual_ios_be_ignored_for_all_reporting();
    const std::string virtual_ios = tab2 + RDB_LU_ALM_UNAVAILABLE_VIRTUAL_IOS;
    if (bbic) {
        // Recoverable and unavailable ALMs each get a further line stating that the section is not
        // shown; the causes below them get only the not applicable mark.
        for (const std::string& label : {recoverable, unavailable}) {
            table->add_row(rpt_new_two_cell_row(label, RDB_NOT_APPLICABLE));
            table->add_row(rpt_new_two_cell_row(tab2 + RDB_BBIC_REPORT_SECTION_NOT_SHOWN, " "));
        }
        for (const std::string& label : causes)
            table->add_row(rpt_new_two_cell_row(label, RDB_NOT_APPLICABLE));
        if (show_virtual_ios)
            table->add_row(rpt_new_two_cell_row(virtual_ios, RDB_NOT_APPLICABLE));
    } else {
        // These two are usage rows against the full ALM capacity, while the causes are plain
        // counts that break down the unavailable figure.
        add_row(table, new_usage_row(recoverable, c.alms_recoverable, alm_capacity, true, false));
        add_row(table, new_usage_row(unavailable, c.alms_unavailable, alm_capacity, true, false));
        for (int i = 0; i < 3; ++i)
            add_row(table, new_count_row(causes[i], cause_counts[i]));
        if (show_virtual_ios)
            add_row(table, new_count_row(virtual_ios, utilization.get_unavailable_ales_virtual_ios()));
    }
    table->add_row(rpt_new_blank_row());
}

// Returns label and count through its reference arguments. The count is logic plus memory LABs,
// the same two numbers that add_lab_logic_and_memory_rows() prints below it. Family 70 has a label
// without the suffix about partial or complete LABs.
void RPT_COLLECTOR::get_lab_usage(const CUT_RPT_ALE_COUNT& ale_count, std::string& label, int& count) const {
    count = ale_count.get_logic_lab_count() + ale_count.get_memory_lab_count();
    label = std::string(RDB_TOTAL) + " " + rpt_get_element_name(rpt_element(ELEMENT_LAB)) + "s";
    if (m_base_device_family != 70)
        label += RDB_LU_PARTIAL_OR_COMPLETE;
}

// Expects lab_record to have been filled by set_usage() already, since its available count decides
// on the correction below.
void RPT_COLLECTOR::add_lab_logic_and_memory_rows(RDB_TABLE_OBJECT* table, const CUT_RPT_ALE_COUNT& ale_count,
                                                  const RPT_USAGE_RECORD& lab_record, bool estimate) const {
    int logic = ale_count.get_logic_lab_count();
    const int memory = ale_count.get_memory_lab_count();
    const int excess = logic + memory - lab_record.available;
    // Takes LABs above the device's number off the logic part so that the two rows fit the device.
    // With 95 logic and 10 memory LABs on 100 available, the excess is 5 and the rows show 90 and
    // 10. Estimates stay as they are, and an excess as large as the logic count is not removed, as
    // that would leave 0 or less.
    if (excess > 0 && !estimate && excess < logic)
        logic -= excess;
    const std::string labs = rpt_get_element_name(rpt_element(ELEMENT_LAB)) + "s";
    add_row(table, new_count_row(rpt_summary_label(1, std::string(RDB_LOGIC) + " " + labs), logic));
    add_row(table, new_count_row(rpt_summary_label(
                                     1, std::string(RDB_MEMORY) + " " + labs + " " + RDB_LU_LABS_MEM_NOTE),
                                 memory));
}

// Prints the number of LUTs by input count from the statistics gathered in the walk; stats must
// therefore have received the atoms before.
void RPT_COLLECTOR::add_combinational_alut_rows(RDB_TABLE_OBJECT* table,
                                                const CUT_RPT_ATOM_STATS& stats) const {
    add_row(table,
            new_count_row(std::string(RDB_LU_COMB_ALUT) + " " + RDB_LU_LUTS_LOGIC, stats.get_lut_count()));
    const int inputs_per_lut = CUT_LCELL_UTIL::max_lut_inputs(m_base_device_family);
    // The rows below are laid out for 7 or 8 inputs only. A family with another maximum would need
    // its own set of rows, so it stops here instead of printing an incomplete breakdown.
    RPT_ASSERT_TEXT(inputs_per_lut >= 7 && inputs_per_lut <= 8, "inputs_per_lut >=7 && inputs_per_lut <=8");
    if (inputs_per_lut == 8)
        add_row(table, new_count_row(rpt_summary_label(1, RDB_TOTAL_8LUTS), stats.get_nlut_count(8)));
    add_row(table, new_count_row(rpt_summary_label(1, RDB_TOTAL_7LUTS), stats.get_nlut_count(7)));
    add_row(table, new_count_row(rpt_summary_label(1, RDB_TOTAL_6LUTS), stats.get_nlut_count(6)));
    add_row(table, new_count_row(rpt_summary_label(1, RDB_TOTAL_5LUTS), stats.get_nlut_count(5)));
    add_row(table, new_count_row(rpt_summary_label(1, RDB_TOTAL_4LUTS), stats.get_nlut_count(4)));
    // Sizes 3, 2, 1 and 0 share the last row, so LUTs without any input are not lost from the
    // breakdown.
    add_row(table, new_count_row(rpt_summary_label(1, RDB_TOTAL_LTE_3LUTS),
                                 stats.get_nlut_count(3) + stats.get_nlut_count(2) + stats.get_nlut_count(1) +
                                     stats.get_nlut_count(0)));
    // Needs a known design without BBIC partitions; otherwise the row is missing altogether, not
    // 0.
    if (rpt_design_without_bbic_partitions())
        add_row(table, new_count_row(std::string(RDB_LU_COMB_ALUT) + " " + RDB_LU_LUTS_WIRELUT,
                                     wire_lut_count(stats)));
}

// Adds nothing, not even the closing blank row, when no LUT is used as memory.
void RPT_COLLECTOR::add_memory_alut_rows(RDB_TABLE_OBJECT* table, const CUT_RPT_ATOM_STATS& stats) const {
    if (stats.get_lutram_count() <= 0)
        return;
    // These two families show 16 deep memories in their own row; the others have the smaller
    // depths added to the 32 row.
    const bool sixteen_deep = m_base_device_family == 61 || m_base_device_family == 9;
    add_row(table, new_count_row(RDB_LU_ALUT_MEM_BY_MODE, stats.get_lutram_count()));
    add_row(table,
            new_count_row(rpt_summary_label(1, RDB_LU_MEM_BY_MODE_64), stats.get_lutram_depth_count(6)));
    // Index 6 of the depth counts goes to the 64 row and 5 to the 32 row; 4 down to 1 are the
    // shallow ones. With 10 at index 5 and 3 at index 4, families 61 and 9 print 10 and 3, the
    // others a single 13.
    const int shallow = stats.get_lutram_depth_count(4) + stats.get_lutram_depth_count(3) +
                        stats.get_lutram_depth_count(2) + stats.get_lutram_depth_count(1);
    add_row(table, new_count_row(rpt_summary_label(1, RDB_LU_MEM_BY_MODE_32),
                                 stats.get_lutram_depth_count(5) + (sixteen_deep ? 0 : shallow)));
    if (sixteen_deep)
        add_row(table, new_count_row(rpt_summary_label(1, RDB_LU_MEM_BY_MODE_16), shallow));
    table->add_row(rpt_new_blank_row());
}

// record is the caller's LAB record, reused for its percentage setting: label, used and available
// are overwritten for each usage row, so its LAB figures are gone afterwards. VEPI families and
// the others differ in the source of the total, the nesting and the closing rows.
void RPT_COLLECTOR::add_register_rows(RDB_TABLE_OBJECT* table, const CUT_RPT_ALE_COUNT& ale_count,
                                      const CUT_RPT_ATOM_STATS& stats, RPT_USAGE_RECORD& record,
                                      int register_capacity) const {
    const bool vepi = VEPI::is_vepi_family(m_base_device_family);
    const bool latches =
        DEV_PART_MANAGER().test_device_trait_of(m_dev_device->get_basic_info()->get_device_enum(),
                                                static_cast<DEV_DEVICE_TRAIT_ENUM>(DEVICE_TRAIT_LATCHES));
    // Primary and secondary registers are each measured against half of the register capacity; the
    // latch rows further down use all of it.
    const int half_capacity = register_capacity / 2;
    const int primary = ale_count.get_primary_register_count();
    const int secondary = ale_count.get_secondary_register_count();
    // Counted from the netlist, and only for VEPI families; the 0 for the others is not printed.
    const int vepi_registers = vepi ? CUT_RPT_UTILITY::get_vepi_registers_used(m_atom_netlist) : 0;
    auto usage = [&](int level, const char* label, int used, int available) {
        record.label = rpt_summary_label(level, label);
        record.used = used;
        record.available = available;
        add_row(table, new_usage_row_from_record(record));
    };
    table->add_row(rpt_new_blank_row());
    // For VEPI families the total is the sum of the parts listed below it. The others take it from
    // the atom statistics, a different source from the placement based primary and secondary
    // counts.
    add_row(table, new_count_row(RDB_LU_FF_LOGIC_REGISTERS,
                                 vepi ? primary + secondary + vepi_registers : stats.get_lab_dff_count()));
    table->add_row(rpt_new_two_cell_row(rpt_summary_label(1, RDB_LU_FF_BY_TYPE), " "));
    // The VEPI layout has one heading more, so the primary and secondary rows move one level
    // deeper to stand beneath it.
    const int level = vepi ? 3 : 2;
    if (vepi)
        table->add_row(rpt_new_two_cell_row(rpt_summary_label(2, RDB_LU_FF_BY_TYPE_LAB_LOGIC), " "));
    usage(level, RDB_LU_FF_BY_TYPE_PRIM, primary, half_capacity);
    usage(level, RDB_LU_FF_BY_TYPE_SEC, secondary, half_capacity);
    if (vepi)
        add_row(table, new_count_row(rpt_summary_label(2, RDB_LU_FF_BY_TYPE_VEPI), vepi_registers));
    if (latches) {
        // Latches are part of the primary and secondary counts, so flip-flops are what remains:
        // 300 primary and 100 secondary registers with 20 latches give rows of 380 and 20.
        usage(2, RDB_LU_FF_LOGIC_FLIP_FLOPS, primary + secondary - ale_count.get_latch_count(),
              register_capacity);
        usage(2, RDB_LU_FF_LOGIC_LATCHES, ale_count.get_latch_count(), register_capacity);
    }
    // The split by function, design against router duplicated, is given for non-VEPI families
    // only; VEPI families get the control circuitry row at the end instead.
    if (!vepi) {
        table->add_row(rpt_new_two_cell_row(rpt_summary_label(1, RDB_LU_FF_BY_FUNCTION), " "));
        add_row(table, new_count_row(rpt_summary_label(2, RDB_LU_FF_BY_FUNCTION_DESIGN),
                                     stats.get_design_lab_ff_count()));
        add_row(table, new_count_row(rpt_summary_label(2, RDB_LU_FF_BY_FUNCTION_ROUTER),
                                     stats.get_router_duplicated_lab_ff_count()));
    }
    table->add_row(rpt_new_blank_row());
    if (vepi) {
        add_row(table, new_count_row(RDB_LU_CONTROL_CIRCUITRY_FOR_POWER,
                                     ale_count.get_control_circuitry_register_count()));
        table->add_row(rpt_new_blank_row());
    }
}

// Picks the best location data on hand in a fixed order: placer, then clustering, then generated
// locations. The return value says whether the counts are an estimate, which switches off the
// trimming to device capacity in the callers. clustered is true only for the middle case.
bool RPT_COLLECTOR::choose_atom_locations(CUT_RPT_ATOM_LOCATIONS& locations, bool& clustered) const {
    clustered = false;
    if (CUT_RPT_ATOM_LOCATIONS::did_placer_store_block_locations()) {
        rpt_debug_printf(2, "RPT: Using Real Placement Data for Reporting");
        // Real placement is the only source that always yields exact figures, hence false.
        locations.get_locations_from_placed_netlist();
        return false;
    }
    if (CUT_RPT_ATOM_LOCATIONS::did_clustering_store_block_locations()) {
        rpt_debug_printf(2, "RPT: Using Clustering Data for Reporting");
        locations.get_locations_from_clustered_netlist();
        clustered = true;
        return true;
    }
    rpt_debug_printf(2, "RPT: Using Prefit Fake Data for Reporting");
    locations.generate_fake_locations_for_estimation(true);
    return !m_no_routing_information;
}

// Families with the trait count wire LUTs by a separate netlist walk with the timing utility; for
// the others the number gathered during the main walk is enough.
int RPT_COLLECTOR::wire_lut_count(const CUT_RPT_ATOM_STATS& stats) const {
    enum : int { FAMILY_TRAIT_TIMING_WIRE_LUTS = 194 };
    if (DEV_FAMILY_MANAGER().test_trait_of(m_user_device_family,
                                           static_cast<DEV_FAMILY_TRAIT_ENUM>(FAMILY_TRAIT_TIMING_WIRE_LUTS)))
        return rpt_count_timing_wire_luts(m_atom_netlist, m_base_device_family);
    return stats.get_wire_lut_count();
}

// Runs a chain in which each step needs the one before: locations, ALE counts, packing difficulty,
// utilization, then the rows. Returns the number of I/O registers from the statistics, which the
// caller stores in place of the walk's own count, or -1 if there is no device.
int RPT_COLLECTOR::add_alm_based_logic_rows(RDB_TABLE_OBJECT* table, const CUT_RPT_ATOM_STATS& stats) const {
    RPT_ASSERT(m_device_info != NULL);
    const bool is_6ble = m_device_info->is_set(RPT_DEVICE_INFO::RESOURCE_USAGE_LOGIC);
    RPT_ASSERT(is_6ble);
    if (m_dev_device == nullptr)
        return -1;
    const DEV_BASIC_INFO* basic_info = m_dev_device->get_basic_info();
    RPT_ASSERT(basic_info != NULL);
    const RPT_ALM_CAPACITY capacity = rpt_get_alm_capacity(basic_info);

    // The ALE counts are taken from these locations, so the source must be chosen before
    // update_ale_counts_from_placement() runs.
    CUT_RPT_ATOM_LOCATIONS locations(m_atom_netlist);
    bool clustered = false;
    const bool estimate = choose_atom_locations(locations, clustered);
    CUT_RPT_ALE_COUNT ale_count;
    ale_count.update_ale_counts_from_placement(m_atom_netlist, locations, m_base_device_family, m_namespace);
    // Held by reference: the difficulty and the utilization statistics come from the same tracker.
    CUT_RPT_WHITESPACE& whitespace = cut_rpt_whitespace_tracker();
    const int difficulty = whitespace.get_clustering_difficulty_of_atoms(m_atom_netlist);
    // True only if the locations come from clustering, the difficulty is 3 (no result), and the
    // stored clustering locations did not come from the pre-checker.
    const bool pre_checker =
        clustered && difficulty == 3 &&
        !CUT_RPT_ATOM_LOCATIONS::did_clustering_store_block_locations_come_from_pre_checker();
    CUT_ALE_UTILIZATION_STATISTICS statistics;
    whitespace.get_logic_utilization_stats(m_atom_netlist, stats, ale_count, pre_checker, false, statistics);
    CUT_RPT_LOGIC_UTILIZATION utilization;
    utilization.collect_counts(ale_count, statistics);
    if (m_facade != nullptr) {
        // Store comes before load, both on the same object, and only if a facade exists. The rows
        // below print whatever the load leaves in it, so the capping has to follow.
        KTK_RR_STATE_MANAGER::store_logic_utilization_values_for_rapid_recompile(utilization);
        KTK_RR_STATE_MANAGER::load_logic_utilization_values_for_rapid_recompile(utilization);
    }
    // For a real result the needed ALMs must not exceed the device: 105 needed on 100 available is
    // shown as 100. An estimate is left above the limit so that the overflow stays visible. The
    // change is made on a copy and written back with set_counts().
    if (utilization.get_counts().alms_needed > capacity.alms && !estimate) {
        CUT_RPT_LOGIC_UTILIZATION::COUNTS capped = utilization.get_counts();
        capped.alms_needed = capacity.alms;
        utilization.set_counts(capped);
    }
    add_alm_rows(table, utilization, capacity.alms);
    add_packing_difficulty_row(table, difficulty);

    // One record serves three steps: set_usage() fills it for the LAB row,
    // add_lab_logic_and_memory_rows() reads its available count, and add_register_rows()
    // overwrites it. The order cannot be changed.
    RPT_USAGE_RECORD lab_record;
    lab_record.separate_percentage = true;
    std::string lab_label;
    int lab_count = 0;
    get_lab_usage(ale_count, lab_label, lab_count);
    set_usage(lab_record, lab_label, lab_count, rpt_element(ELEMENT_LAB), estimate);
    add_row(table, new_usage_row_from_record(lab_record));
    add_lab_logic_and_memory_rows(table, ale_count, lab_record, estimate);
    table->add_row(rpt_new_blank_row());

    add_combinational_alut_rows(table, stats);
    add_memory_alut_rows(table, stats);
    add_register_rows(table, ale_count, stats, lab_record, capacity.registers);

    if (cfg_is_on("logic_util_print_alms_adjustment_for_power", true)) {
        const CUT_RPT_LOGIC_UTILIZATION::COUNTS& c = utilization.get_counts();
        // ALMs used as memory plus the power adjustment, less the final count. With 20, 90 and 100
        // the row shows 10. The capping above touched only the needed ALMs, so it has no influence
        // here.
        add_row(table, new_count_row(RDB_LU_ALMS_ADJUSTMENT_FOR_POWER,
                                     c.alms_memory + c.power_adjustment - c.alms_final));
        table->add_row(rpt_new_blank_row());
    }
    table->set_footer("");
    return stats.get_io_dff_count();
}

// Opens the table after its heading and chooses one of three forms for the logic rows: ALM based,
// registers only for family 44, or logic elements with registers. counts is not const because the
// ALM form replaces io_registers, so this section has to run before the pin section.
void RPT_COLLECTOR::add_usage_summary_logic_rows(RDB_TABLE_OBJECT* table, RPT_USAGE_SUMMARY_COUNTS& counts,
                                                 const CUT_ATOM_COUNTER& walk_counter,
                                                 const CUT_RPT_ATOM_STATS* stats) const {
    RPT_USAGE_RECORD record;
    record.separate_percentage = true;
    set_usage_from_counter_with_element_label(record, rpt_element(ELEMENT_REGISTER));
    add_row(table, new_usage_row_from_record(record));
    if (m_device_info->is_set(RPT_DEVICE_INFO::RESOURCE_USAGE_LOGIC)) {
        RPT_ASSERT(stats != nullptr);
        // The statistics' number takes the place of the sum made in the walk; the pin rows then
        // print this one.
        counts.io_registers = add_alm_based_logic_rows(table, *stats);
    } else if (m_base_device_family == 44) {
        add_row(table,
                new_usage_row(RDB_REGISTERS, counts.registers,
                              CUT_RPT_UTILITY::get_dev_elements_available(rpt_element(ELEMENT_REGISTER)),
                              true, false));
        // Family 44 has no logic elements to report, which is why it gets no such row; the
        // assertion guards that assumption.
        RPT_ASSERT_TEXT(CUT_RPT_UTILITY::get_dev_elements_available(rpt_element(ELEMENT_LOGIC_ELEMENT)) == 0,
                        "CUT_RPT_UTILITY::get_dev_elements_available( DEV_ELEMENT_LE ) == 0");
    } else {
        // Cells that stand for virtual pins are subtracted, since they occupy no logic in the
        // final design and have a row of their own.
        add_row(table,
                new_usage_row(RDB_TOTAL_LOGIC_ELEMENTS,
                              CUT_RPT_UTILITY::get_logic_elements_used(m_atom_netlist) - counts.virtual_pins,
                              CUT_RPT_UTILITY::get_logic_elements_available(), true, false));
        // A register can sit in an I/O cell, in a register element or in a logic element, so the
        // capacity is the sum of the three. The I/O part is 0 for families not listed in
        // k_io_register_capacities.
        add_row(
            table,
            new_usage_row(RDB_REGISTERS, counts.registers,
                          rpt_get_io_register_capacity(m_dev_device, m_user_device_family) +
                              CUT_RPT_UTILITY::get_dev_elements_available(rpt_element(ELEMENT_REGISTER)) +
                              CUT_RPT_UTILITY::get_dev_elements_available(rpt_element(ELEMENT_LOGIC_ELEMENT)),
                          true, false));
    }
    if (counts.user_inserted_cells > 0) {
        // Only the wording depends on this: a device that has the macro element calls the inserted
        // cells macros, any other calls them logic cells.
        const bool hcells = CUT_RPT_UTILITY::get_dev_elements_available(
                                static_cast<DEV_ELEMENT_ENUM>(ELEMENT_HCELL_MACRO)) > 0;
        add_row(table,
                new_plain_number_row(hcells ? RDB_USER_INSERTED_HCELL_MACROS : RDB_USER_INSERTED_LCELLS,
                                     counts.user_inserted_cells));
    }
    if (counts.bit2_seen) {
        const auto element = static_cast<DEV_ELEMENT_ENUM>(ELEMENT_LOGIC_ELEMENT);
        // The percentage refers to the logic elements found in this design, not to those of the
        // device, so the walk counter must have been finished first.
        add_row(table,
                new_usage_row(rpt_get_element_name(element) + "s in multiplier mode",
                              counts.multiplier_mode_cells, walk_counter.get_count_of(element), true, false));
    }
    if (DEV_FAMILY_MANAGER().test_trait_of(m_user_device_family, static_cast<DEV_FAMILY_TRAIT_ENUM>(52)) &&
        !CUT_RPT_ATOM_STATS::should_virtual_ios_be_ignored_for_all_reporting())
        add_row(table, new_count_row(RDB_VIRTUAL_PINS, counts.virtual_pins));
}

// Printed last in the table, though its figures come from the first walk. Needs average_fanout
// already computed by the caller. A design with no fan-out gets none of these rows.
void RPT_COLLECTOR::add_usage_summary_fanout_rows(RDB_TABLE_OBJECT* table,
                                                  const RPT_USAGE_SUMMARY_COUNTS& counts) const {
    if (counts.total_fanout <= 0)
        return;
    add_row(table, new_plain_number_row(RDB_MAX_FANOUT, counts.max_fanout));
    // Left out when it is 0, as happens if each output that has counted destinations reaches a
    // global one.
    if (counts.highest_non_global_fanout > 0)
        add_row(table, new_plain_number_row(RDB_HIGHEST_NONGLOBAL_FANOUT, counts.highest_non_global_fanout));
    add_row(table, new_plain_number_row(RDB_TOTAL_FANOUT, counts.total_fanout));
    char average[64];
    // Two decimals: 7 destinations over 3 atoms are printed as 2.33.
    std::snprintf(average, sizeof average, "%.*f", 2, counts.average_fanout);
    add_row(table, rpt_new_two_cell_row(RDB_AVERAGE_FANOUT, average));
}

// ---- pads ----

bool rpt_atom_pad_has_flag(const CDB_ATOM_NODE* atom, const DEV_DEVICE* device, int pad_bool) {
    // A flag that cannot be looked up counts as not set: no device, no pad atom, no direction, no
    // location or no such pad all answer false. Callers can thus ask about any non-null atom.
    if (device == nullptr)
        return false;
    const bool use_dev =
        DEV_FAMILY_MANAGER().has_new_ddb_support(device->get_basic_info()->get_family_enum());
    RPT_ASSERT(use_dev);
    const DEV_PAD_INFO* pad_info = device->get_pad_info();
    RPT_ASSERT(pad_info != NULL);
    RPT_ASSERT(atom != NULL);
    // The atom must be a pad and be marked as input, output or bidirectional; a pad atom with none
    // of these bits has no pin to describe.
    if (!atom->is_io_pad() ||
        !(atom->test_bit(CDB_ATOM_BIT_INPUT_PIN) || atom->test_bit(CDB_ATOM_BIT_OUTPUT_PIN) ||
          atom->test_bit(CDB_ATOM_BIT_BIDIR_PIN)))
        return false;
    if (atom->get_location_index() == CDB_ATOM_UNPLACED)
        return false;
    // Two steps are needed, from the location's global id to the pad id and from there to the pad.
    // -1 means that no pad belongs to the location and must not be used as a pad number.
    const int pad_id = pad_info->get_pad_id_by_global_id(atom->get_location_index());
    const DEV_PAD* pad = pad_id != -1 ? pad_info->get_pad(pad_id) : nullptr;
    // The key is tested for validity before it is read, because a device need not carry each flag
    // for each pad.
    return pad != nullptr && pad->is_valid_bool_enum(pad_bool) && pad->get_bool_data(pad_bool);
}

namespace {

// Reads a flag the pad does not carry as false. The pad itself must not be null, which the callers
// assert before.
bool pad_bool_set(const DEV_PAD* pad, int key) {
    return pad->is_valid_bool_enum(key) && pad->get_bool_data(key);
}

}  // namespace

// Gives the available side of the clock and dedicated input rows. kind is one of the two PAD_BOOL_
// keys; another value yields 0. all matters for clock pads only: with false a pair counts once,
// with true both of its pads count.
int rpt_count_dedicated_pads(const DEV_DEVICE* device, int kind, bool all) {
    if (device == nullptr)
        return 0;
    const DEV_BASIC_INFO* basic_info = device->get_basic_info();
    RPT_ASSERT_TEXT(basic_info != NULL, "basic_info");
    if (DEV_PART_MANAGER().test_device_trait_of(
            basic_info->get_device_enum(),
            static_cast<DEV_DEVICE_TRAIT_ENUM>(DEVICE_TRAIT_NO_DEDICATED_PADS)))
        return 0;
    const DEV_PAD_INFO* pad_info = device->get_pad_info();
    RPT_ASSERT(pad_info != NULL);
    const DEV_PKG_INFO* pkg_info = device->get_pkg_info();
    RPT_ASSERT(NULL != pkg_info);
    int count = 0;
    for (int i = 0; i < pad_info->get_number_of_pads(); ++i) {
        const DEV_PAD* pad = pad_info->get_pad(i);
        RPT_ASSERT(pad != 0);
        const bool first = pad_bool_set(pad, PAD_BOOL_USER_IO);
        // True for the second pad of a pair: it has a partner but carries no pair-key flag. If
        // pads 12 and 13 form a clock pair and 12 has the key flag, only 13 is paired, so the pair
        // counts 1 without all and 2 with it.
        const bool paired =
            pad->is_valid_int_enum(PAD_INT_PARTNER) && pad->get_int_data(PAD_INT_PARTNER) != -1 &&
            !pad_bool_set(pad, PAD_BOOL_PAIR_KEY_A) && !pad_bool_set(pad, PAD_BOOL_PAIR_KEY_B);
        // -1 stands for a pad that is not brought out to a package pin; such a pad is not excluded
        // by the pin test that follows.
        const int pin =
            pad->is_valid_int_enum(PAD_INT_PACKAGE_PIN) ? pad->get_int_data(PAD_INT_PACKAGE_PIN) : -1;
        const bool excluded = pin != -1 && pkg_info->is_valid_pin_bool_enum(pin, PIN_BOOL_NOT_USER) &&
                              pkg_info->get_pin_bool_data(pin, PIN_BOOL_NOT_USER);
        // Pads that are not user I/O, or whose package pin is marked as not for the user, are in
        // neither group.
        if (!first || excluded)
            continue;
        if (kind == PAD_BOOL_DEDICATED_INPUT) {
            // A pad with both flags belongs to the clock pads, as in
            // count_clock_and_dedicated_input_pin().
            if (pad_bool_set(pad, PAD_BOOL_DEDICATED_INPUT) && !pad_bool_set(pad, PAD_BOOL_CLOCK))
                ++count;
        } else if (kind == PAD_BOOL_CLOCK) {
            if (pad_bool_set(pad, PAD_BOOL_CLOCK) && (all || !paired))
                ++count;
        }
    }
    return count;
}

namespace {

// I/O registers per user pin, less per clock and dedicated input pad, by user family.
struct RPT_IO_REGISTER_CAPACITY {
    // User families the rule applies to. The search stops at the first entry that holds the
    // family, so a family should stand in one entry only.
    std::vector<int> families;
    int per_user_pin;
    // Registers to take off per clock or dedicated input pad; not read when grouped is set.
    int per_dedicated_pad;
    // Chooses between the two formulas in rpt_get_io_register_capacity(), where u, c and d are the
    // user pins, clock pads and dedicated input pads.
    bool grouped;  // per_user_pin x (u - c - d)
};

// With 100 user pins, 8 clock and 4 dedicated input pads, the first entry gives 6 x 100 - 4 x 12 =
// 552, the second 3 x (100 - 12) = 264 and the third 5 x 100 - 3 x 12 = 464.
const RPT_IO_REGISTER_CAPACITY k_io_register_capacities[] = {
    {{70, 6, 7, 11, 37, 38, 39, 54, 59, 60, 64, 65}, 6, 4, false},
    {{66, 17}, 3, 3, true},
    {{14, 18, 57, 63, 71}, 5, 3, false},
};

}  // namespace

// Looks the family up in the table above and applies its formula; an unlisted family has 0, which
// simply drops out of the register capacity it is added to.
int rpt_get_io_register_capacity(const DEV_DEVICE* device, DEV_FAMILY_ENUM user_family) {
    const int u = CUT_RPT_UTILITY::get_user_pins_available();
    // Both pads of a clock pair are wanted here, hence true: the formula works on single pads,
    // whereas the clock pin row counts pairs.
    const int c = rpt_count_dedicated_pads(device, PAD_BOOL_CLOCK, true);
    const int d = rpt_count_dedicated_pads(device, PAD_BOOL_DEDICATED_INPUT, true);
    for (const RPT_IO_REGISTER_CAPACITY& entry : k_io_register_capacities) {
        if (std::find(entry.families.begin(), entry.families.end(), int(user_family)) == entry.families.end())
            continue;
        return entry.grouped ? entry.per_user_pin * (u - c - d)
                             : entry.per_user_pin * u - entry.per_dedicated_pad * (c + d);
    }
    return 0;
}

// Adds to the two totals without clearing them, so the caller must pass zeroed counters. Each pair
// is counted through its positive pad, and goes to the receivers or the transmitters but not to
// both.
void rpt_count_lvds_pad_pairs(const DEV_DEVICE* device, int* total_rx_count, int* total_tx_count) {
    RPT_ASSERT(device != 0);
    RPT_ASSERT(total_rx_count != 0);
    RPT_ASSERT(total_tx_count != 0);
    const DEV_PAD_INFO* pad_info = device->get_pad_info();
    RPT_ASSERT(pad_info != 0);
    for (int i = 0; i < pad_info->get_number_of_pads(); ++i) {
        const DEV_PAD* pad = pad_info->get_pad(i);
        RPT_ASSERT(pad != 0);
        // Accepts only the positive pad that also carries the pair key and has a partner entry, so
        // the negative pad of the same pair does not count it again.
        if (!pad_bool_set(pad, PAD_BOOL_USER_IO) || !pad_bool_set(pad, PAD_BOOL_LVDS_POSITIVE) ||
            !pad_bool_set(pad, PAD_BOOL_PAIR_KEY_A) || !pad->is_valid_int_enum(PAD_INT_PARTNER))
            continue;
        const DEV_PAD* negative_lvds_pad = pad_info->get_pad(pad->get_int_data(PAD_INT_PARTNER));
        RPT_ASSERT(negative_lvds_pad != 0);
        // The pair is usable only if both of its pads are user I/O.
        if (!pad_bool_set(negative_lvds_pad, PAD_BOOL_USER_IO))
            continue;
        // This flag alone picks the branch: a pad that has it but fails the receiver tests is not
        // tried as a transmitter. A receiver needs the capability and at least one of the two
        // modes.
        if (pad_bool_set(pad, PAD_BOOL_PAIRED_A)) {
            if (pad_bool_set(pad, PAD_BOOL_RX_CAPABLE) &&
                (pad_bool_set(pad, PAD_BOOL_RX_MODE_A) || pad_bool_set(pad, PAD_BOOL_RX_MODE_B)))
                ++*total_rx_count;
        } else if (pad_bool_set(pad, PAD_BOOL_TX_PAIR) && pad->is_valid_bool_enum(PAD_BOOL_TX_CAPABLE)) {
            if (pad->get_bool_data(PAD_BOOL_TX_CAPABLE))
                ++*total_tx_count;
        }
    }
}

// ---- memories ----

namespace {

// Integer datum of the element description; 0 when the element or the datum is missing.
int element_int(const DEV_BASIC_INFO* basic_info, int number, int key) {
    // Both steps can fail, no device information or no such element, and each leaves a null
    // description that turns into 0 below.
    const DEV_ELEMENT_DESC* desc =
        basic_info != nullptr ? basic_info->get_element_by_enum(rpt_element(number)) : nullptr;
    return desc != nullptr && desc->is_valid_int_enum(key) ? desc->get_int_data(key) : 0;
}

// Whether the device offers the element with a count (its integer 1).
bool device_offers(const DEV_BASIC_INFO* basic_info, int number) {
    // Knowing the element is not enough: the device's own resource list must hold it too. A null
    // basic_info answers false, so callers may use basic_info without a further test once this
    // returned true.
    if (basic_info == nullptr || basic_info->get_element_by_enum(rpt_element(number)) == nullptr)
        return false;
    const DEV_DEVICE_INFO* info = DEV_PART_MANAGER().find_device(basic_info->get_device_enum());
    return info != nullptr && info->resources.count(number) != 0;
}

}  // namespace

// Bits that the occupied blocks hold in total, whether used or not. 10 blocks of 1000 bits and 4
// of 500 give 12000. The arguments must come in the order of block_counts, which matches elements
// 261, 262 and 263.
int rpt_get_block_memory_implementation_bits(int a, int b, int c, const DEV_BASIC_INFO* basic_info) {
    enum : int { ELEMENT_INT_BITS = 6 };
    return a * element_int(basic_info, 261, ELEMENT_INT_BITS) +
           b * element_int(basic_info, 262, ELEMENT_INT_BITS) +
           c * element_int(basic_info, 263, ELEMENT_INT_BITS);
}

// The test comes first because it also covers a null basic_info; 0 makes the memory section drop
// the row.
int rpt_get_ufm_capacity(const DEV_BASIC_INFO* basic_info) {
    return device_offers(basic_info, 566) ? basic_info->get_element_count(rpt_element(566)) : 0;
}

int rpt_count_ufm_atoms(const CDB_ATOM_NETLIST* netlist) {
    int count = 0;
    for (const CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE::FLATTEN)) {
        RPT_ASSERT_TEXT(atom != NULL, "atom");
        if (!atom->is_unvm())
            continue;
        // Starts as false and the outcome of the call is not tested, so an atom for which the call
        // leaves the value alone is counted.
        bool excluded = false;
        cga_current_interface()->get_atom_attribute(atom, ATTRIBUTE_UFM_EXCLUDED, excluded);
        if (!excluded)
            ++count;
    }
    return count;
}

int rpt_count_timing_wire_luts(const CDB_ATOM_NETLIST* netlist, DEV_FAMILY_ENUM base_family) {
    const DBCM_BUNDLE* bundle = DBCM_BUNDLE_SINGLETON::get_bundle();
    RPT_ASSERT(bundle != NULL);
    // Created once for the whole walk from the base family and released when the function returns.
    std::unique_ptr<U2B2_TIMING_UTIL> timing(U2B2_TIMING_UTIL::create_util(base_family));
    int count = 0;
    for (const CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE::FLATTEN)) {
        RPT_ASSERT_TEXT(atom != NULL, "atom");
        // Only placed registers are passed to the timing utility; the location is tested first, so
        // an unplaced register is never asked about.
        if (atom->is_register() && atom->get_location_index() != CDB_ATOM_UNPLACED &&
            timing->is_wire_lut_register(atom))
            ++count;
    }
    return count;
}

// Tries three sources in turn: the netlist, the information database and the RAM estimator. Must
// run after the walk, which decides whether the estimator is ready.
void RPT_COLLECTOR::get_usage_summary_memory_block_counts(RPT_USAGE_SUMMARY_COUNTS& counts) const {
    int& a = counts.block_counts[0];
    int& b = counts.block_counts[1];
    int& c = counts.block_counts[2];
    CUT_RPT_UTILITY::get_memory_block_counts(m_atom_netlist, m_dev_device, &a, &b, &c);
    // One non-zero count is enough to accept the netlist's answer; the other sources are for
    // designs where it finds no blocks at all.
    if (a != 0 || b != 0 || c != 0)
        return;
    bool read = false;
    if (IDB_DATABASE::instance_exists()) {
        const IDB_DATABASE& idb = IDB_DATABASE::get_instance();
        // The call stands to the left of || in the next two lines so that it runs even after an
        // earlier success; turned round, the later counts would not be read. One field found is
        // enough to skip the estimator, even if its value is 0.
        read = idb.get_global_data(IDB_INT_BLOCKS_A, a);
        read = idb.get_global_data(IDB_INT_BLOCKS_B, b) || read;
        read = idb.get_global_data(IDB_INT_BLOCKS_C, c) || read;
    }
    // estimator_ready is only set when the estimator object exists, so the pointer needs no test
    // of its own.
    if (!read && counts.estimator_ready)
        m_ram_estimator->get_memory_block_counts(a, b, c);
}

// ---- sections 4 to 11 ----

void RPT_COLLECTOR::add_element_row_if_offered(RDB_TABLE_OBJECT* table, int number) const {
    // Leaves the row out if the device lacks the element, in contrast to the rows elsewhere that
    // are added without this test and can show 0 available.
    if (!device_offers(m_dev_device->get_basic_info(), number))
        return;
    RPT_USAGE_RECORD record;
    record.separate_percentage = true;
    set_usage_from_counter_with_element_label(record, rpt_element(number));
    add_row(table, new_usage_row_from_record(record));
}

// Used pins come from the netlist or the walk, available ones from the device. Has to follow the
// logic section, which may have replaced io_registers.
void RPT_COLLECTOR::add_usage_summary_pin_rows(RDB_TABLE_OBJECT* table,
                                               const RPT_USAGE_SUMMARY_COUNTS& counts) const {
    add_row(table, new_usage_row(RDB_USER_IO_PINS, CUT_RPT_UTILITY::get_user_pins_used(m_atom_netlist),
                                 CUT_RPT_UTILITY::get_user_pins_available(), true, false));
    // Pairs count once here, as they do in the walk for most families, so that used and available
    // are in the same unit.
    add_row(table, new_usage_row(std::string("    -- ") + RDB_CLOCK_PINS, counts.clock_pins,
                                 rpt_count_dedicated_pads(m_dev_device, PAD_BOOL_CLOCK, false), true, false));
    // Devices with no dedicated input pads get no row, whatever the walk counted.
    const int dedicated = rpt_count_dedicated_pads(m_dev_device, PAD_BOOL_DEDICATED_INPUT, false);
    if (dedicated != 0)
        add_row(table, new_usage_row(std::string("    -- ") + RDB_DEDICATED_INPUT_PINS,
                                     counts.dedicated_input_pins, dedicated, true, false));
    if (counts.io_registers != 0) {
        rpt_debug_printf(2, "I/O DFFs: %d", counts.io_registers);
        add_row(table, new_count_row(RDB_TOTAL_IO_REGISTERS, counts.io_registers));
    }
}

namespace {

// The flag sits above the lower 16 bits, which hold the element number; add_hps_rows() separates
// them with the 0xffff mask.
enum : uint32_t { HPS_GROUP_START = 1u << 16 };

// Hard processor system elements; an entry with the group-start flag opens the next group.
const uint32_t k_hps_entries[35] = {
    3341 | HPS_GROUP_START,
    3342 | HPS_GROUP_START,
    3343 | HPS_GROUP_START,
    3347 | HPS_GROUP_START,
    3345 | HPS_GROUP_START,
    3348 | HPS_GROUP_START,
    3346 | HPS_GROUP_START,
    3349 | HPS_GROUP_START,
    3350 | HPS_GROUP_START,
    3351 | HPS_GROUP_START,
    3352 | HPS_GROUP_START,
    3353 | HPS_GROUP_START,
    3364 | HPS_GROUP_START,
    3365 | HPS_GROUP_START,
    3344 | HPS_GROUP_START,
    3354 | HPS_GROUP_START,
    1257,
    3355 | HPS_GROUP_START,
    1259,
    3356 | HPS_GROUP_START,
    1263,
    3357 | HPS_GROUP_START,
    1267,
    3358 | HPS_GROUP_START,
    1269,
    3359 | HPS_GROUP_START,
    1265,
    3360 | HPS_GROUP_START,
    1273,
    3361 | HPS_GROUP_START,
    1271,
    3362 | HPS_GROUP_START,
    1275,
    3363 | HPS_GROUP_START,
    1277,
};

// One label per group, in the order in which k_hps_entries opens the groups. The two tables are
// tied by position only, so a group inserted in one needs a label at the same place here, and the
// array sizes of 25 must follow.
const char* const k_hps_labels[25] = {
    RDB_HPS_BOOT_FROM_FPGA,
    RDB_HPS_CLOCKS_RESETS,
    RDB_HPS_CROSS_TRIGGER,
    RDB_HPS_HPS2FPGA,
    RDB_HPS_FPGA2HPS,
    RDB_HPS_HPS2FPGA_LIGHT_WEIGHT,
    RDB_HPS_FPGA2SDRAM,
    RDB_HPS_INTERRUPTS,
    RDB_HPS_JTAG,
    RDB_HPS_LOAN_IO,
    RDB_HPS_MPU_EVENT_STANDBY,
    RDB_HPS_MPU_GENERAL_PURPOSE,
    RDB_HPS_STM_EVENT,
    RDB_HPS_TPIU_TRACE,
    RDB_HPS_DMA,
    RDB_HPS_PERIPHERAL_CAN,
    RDB_HPS_PERIPHERAL_EMAC,
    RDB_HPS_PERIPHERAL_I2C,
    RDB_HPS_PERIPHERAL_NAND,
    RDB_HPS_PERIPHERAL_QSPI,
    RDB_HPS_PERIPHERAL_SDMMC,
    RDB_HPS_PERIPHERAL_SPI_MASTER,
    RDB_HPS_PERIPHERAL_SPI_SLAVE,
    RDB_HPS_PERIPHERAL_UART,
    RDB_HPS_PERIPHERAL_USB,
};

}  // namespace

// Folds the element list into 25 groups, then prints them if the device has any of the elements.
// Families 48 and 50 need the matching part variant as well, since not all of their parts have the
// processor.
void RPT_COLLECTOR::add_hps_rows(RDB_TABLE_OBJECT* table, const CUT_ATOM_COUNTER& walk_counter) const {
    enum : int { FAMILY_VARIANT_HPS = 23 };
    if ((m_base_device_family == 48 || m_base_device_family == 50) &&
        DEV_PART_MANAGER().get_family_variant_of(m_dev_device->get_basic_info()->get_part_enum()) !=
            FAMILY_VARIANT_HPS)
        return;
    int used[25] = {};
    int available[25] = {};
    int total = 0;
    // Starts before the first group; the first entry carries the start flag, so the index is 0
    // before it is used.
    int group = -1;
    for (uint32_t entry : k_hps_entries) {
        const auto e = rpt_element(static_cast<int>(entry & 0xffffu));
        if ((entry & HPS_GROUP_START) != 0)
            ++group;
        // Every entry adds to the used count of its group, but only the entry that opens the group
        // adds to the available count. The further element is another form of the same resource,
        // not an additional one.
        used[group] += walk_counter.get_count_of(e);
        if ((entry & HPS_GROUP_START) != 0) {
            const int offered = CUT_RPT_UTILITY::get_dev_elements_available(e);
            available[group] += offered;
            total += offered;
        }
        // Limits the group after each entry. With 2 available, 2 used by the first element and 1
        // by the second, the group shows 2 and not 3.
        used[group] = std::min(used[group], available[group]);
    }
    // A device without any of these elements gets no heading, no rows and no blank row.
    if (total == 0)
        return;
    table->add_row(rpt_new_two_cell_row(RDB_TOTAL_HPS, ""));
    for (int g = 0; g < 25; ++g)
        add_row(table,
                new_usage_row(std::string("    -- ") + k_hps_labels[g], used[g], available[g], false, false));
    table->add_row(rpt_new_two_cell_row("", ""));
}

// Block counts must have been settled by get_usage_summary_memory_block_counts() before, as both
// the block rows and the implementation bits are built from them.
void RPT_COLLECTOR::add_usage_summary_memory_rows(RDB_TABLE_OBJECT* table,
                                                  const RPT_USAGE_SUMMARY_COUNTS& counts,
                                                  const CUT_ATOM_COUNTER& walk_counter) const {
    const DEV_BASIC_INFO* basic_info = m_dev_device->get_basic_info();
    RPT_USAGE_RECORD record;
    record.separate_percentage = true;
    // Pairs of element number and used blocks. The last element is listed with 0 used, so its row
    // shows only what the device offers.
    const int blocks[4][2] = {{261, counts.block_counts[0]},
                              {262, counts.block_counts[1]},
                              {263, counts.block_counts[2]},
                              {259, 0}};
    for (const auto& block : blocks) {
        set_usage_with_element_label(record, block[1], rpt_element(block[0]));
        add_row(table, new_usage_row_from_record(record));
    }
    const int ufms = rpt_get_ufm_capacity(basic_info);
    if (ufms > 0)
        add_row(table, new_usage_row(RDB_UFMS, rpt_count_ufm_atoms(m_atom_netlist), ufms, true, false));
    // Receives text from the bit counting calls that this table does not show; the calls only need
    // a string to write to.
    std::string scratch;
    if (device_offers(basic_info, 648))
        add_row(table,
                new_count_row(RDB_TOTAL_LUTRAM_BITS, CUT_RPT_UTILITY::get_lutram_bits_used(
                                                         m_atom_netlist, m_dev_device, false, scratch)));
    const int ram_bits = CUT_RPT_UTILITY::get_ram_bits_available();
    // Both rows share the same capacity but answer different questions: the first counts the bits
    // the design uses, the second all bits of the blocks it occupies, so a half filled block
    // weighs more in the second.
    if (ram_bits > 0) {
        const bool family70 = m_base_device_family == 70;
        add_row(table, new_usage_row(
                           family70 ? RDB_TOTAL_MEMORY_BITS : RDB_TOTAL_BLOCK_MEMORY_BITS,
                           CUT_RPT_UTILITY::get_ram_bits_used(m_atom_netlist, m_dev_device, false, scratch),
                           ram_bits, true, false));
        add_row(table, new_usage_row(family70 ? RDB_TOTAL_RAM_BLOCK_BITS : RDB_TOTAL_BLOCK_MEMORY_IMPL_BITS,
                                     rpt_get_block_memory_implementation_bits(
                                         counts.block_counts[0], counts.block_counts[1],
                                         counts.block_counts[2], basic_info),
                                     ram_bits, true, false));
    }
    const int esram = CUT_RPT_UTILITY::get_dev_elements_available(rpt_element(2873));
    if (esram > 0)
        add_row(table,
                new_usage_row(RDB_ESRAM, walk_counter.get_count_of(rpt_element(2873)), esram, true, false));
}

// The total is derived from the three rows below it: 30 fixed point and 10 floating point blocks,
// of which 4 could be saved by denser merging, give 36. Its capacity is that of the fixed point
// element alone, as both kinds are set against the same blocks.
void RPT_COLLECTOR::add_usage_summary_dsp_rows(RDB_TABLE_OBJECT* table,
                                               const CUT_ATOM_COUNTER& walk_counter) const {
    const int fixed = walk_counter.get_count_of(rpt_element(264));
    const int floating = walk_counter.get_count_of(rpt_element(1329));
    const int recoverable = CUT_RPT_UTILITY::get_recoverable_dsp_count_by_dense_merging(m_atom_netlist);
    add_row(table, new_usage_row(RDB_TOTAL_DSP_HLES, fixed + floating - recoverable,
                                 CUT_RPT_UTILITY::get_dev_elements_available(rpt_element(264)), true, false));
    add_row(table, new_plain_number_row(std::string("    ") + RDB_INT_DSP_HLES, fixed));
    add_row(table, new_plain_number_row(std::string("    ") + RDB_FP_DSP_HLES, floating));
    add_row(table, new_plain_number_row(std::string("    ") + RDB_RECOVERABLE_DSP_HLES, recoverable));
    table->add_row(rpt_new_blank_row());
    // Counted from its own element against its own capacity; it is not part of the total above.
    add_row(table,
            new_usage_row(RDB_TOTAL_DSP_PRIME_HLES, walk_counter.get_count_of(rpt_element(3558)),
                          CUT_RPT_UTILITY::get_dev_elements_available(rpt_element(3558)), true, false));
}

// ---- sections 12 to 19 ----

void RPT_COLLECTOR::add_usage_summary_iopll_rows(RDB_TABLE_OBJECT* table,
                                                 const RPT_USAGE_SUMMARY_COUNTS& counts) const {
    enum : int { FAMILY_TRAIT_IOPLLS = 10 };
    // The trait is tested for the family of the device, not for the user family as in other
    // sections. Without it none of the PLL rows appear.
    const DEV_BASIC_INFO* basic_info = m_dev_device->get_basic_info();
    if (!DEV_FAMILY_MANAGER().test_trait_of(basic_info->get_family_enum(),
                                            static_cast<DEV_FAMILY_TRAIT_ENUM>(FAMILY_TRAIT_IOPLLS)))
        return;
    RPT_USAGE_RECORD record;
    record.separate_percentage = true;
    for (int number : {49, 3338}) {
        set_usage_from_counter_with_element_label(record, rpt_element(number));
        add_row(table, new_usage_row_from_record(record));
    }
    // One IOPLL per bonded bank, but three for family 28. With 12 banks there are 36: the sub-rows
    // then show 12 fabric feeding and 24 I/O bank ones, which add up to the total.
    int banks = CUT_RPT_UTILITY::count_num_bonded_banks();
    if (m_base_device_family == 28)
        banks *= 3;
    add_row(table,
            new_usage_row(rpt_get_element_name(rpt_element(1381)) + "s", counts.iopll, banks, true, false));
    if (m_base_device_family == 28) {
        add_row(table,
                new_usage_row("    -- Fabric-Feeding IOPLLs", counts.fabric_iopll, banks / 3, true, false));
        add_row(table,
                new_usage_row("    -- I/O Bank IOPLLs", counts.io_bank_iopll, 2 * banks / 3, true, false));
    }
    set_usage_from_counter_with_element_label(record, rpt_element(1385));
    add_row(table, new_usage_row_from_record(record));
}

void RPT_COLLECTOR::add_usage_summary_clock_rows(RDB_TABLE_OBJECT* table,
                                                 const RPT_USAGE_SUMMARY_COUNTS& counts) const {
    add_row(table, new_plain_number_row(RDB_GLOBAL_SIGNALS, counts.global_signals));
    auto available = [](int number) {
        return CUT_RPT_UTILITY::get_dev_elements_available(rpt_element(number));
    };
    auto label = [](int number) {
        return rpt_summary_label(1, rpt_get_element_name(rpt_element(number)) + "s");
    };
    // Takes the first of the alternative elements that the device has. If it has none, the first
    // choice is kept for the label and the row shows 0 available.
    const int k = available(339) > 0 ? 339 : available(656) >= 1 ? 656 : 339;
    add_row(table, new_usage_row(label(k), counts.clock_regions[0], available(k), true, false));
    const int l = available(342) > 0 ? 342 : available(1541) >= 1 ? 1541 : available(657) >= 1 ? 657 : 342;
    add_row(table, new_usage_row(label(l), counts.clock_regions[1], available(l), true, false));
    // The available count is not the device's element count as in the rows above but the number of
    // regions found by a helper, so it must not be replaced by available(338).
    add_row(table, new_usage_row(label(338), counts.clock_regions[2], rpt_count_fclk_region_elements(), true,
                                 false));
    // At most one of the two forms is printed, both with the same used count from
    // clock_regions[4]. The test order gives element 658 precedence.
    if (available(658) >= 1) {
        add_row(table,
                new_usage_row(label(658), counts.clock_regions[4],
                              rpt_count_element_locations_with_property(51, rpt_element(658)), true, false));
    } else if (available(1062) >= 1) {
        // One row covers both elements if the device has the second one too; the label then names
        // both, and the count below is taken without limiting it to one element.
        const std::string text = available(1063) >= 1 ? rpt_get_element_name(rpt_element(1062)) + "s and " +
                                                            rpt_get_element_name(rpt_element(1063)) + "s"
                                                      : rpt_get_element_name(rpt_element(1062)) + "s";
        add_row(table, new_usage_row(rpt_summary_label(1, text), counts.clock_regions[4],
                                     rpt_count_element_locations_with_property(51, DEV_ELEMENT_INVALID), true,
                                     false));
    }
}

// Families with the trait measure the LVDS elements against the pad pairs actually found on the
// device; the others use the element counts and leave out what the device does not offer.
void RPT_COLLECTOR::add_usage_summary_lvds_and_serdes_rows(RDB_TABLE_OBJECT* table) const {
    enum : int { FAMILY_TRAIT_LVDS_PAIRS = 154 };
    const DEV_BASIC_INFO* basic_info = m_dev_device->get_basic_info();
    RPT_USAGE_RECORD record;
    record.separate_percentage = true;
    if (DEV_FAMILY_MANAGER().test_trait_of(m_user_device_family,
                                           static_cast<DEV_FAMILY_TRAIT_ENUM>(FAMILY_TRAIT_LVDS_PAIRS))) {
        // Zeroed here because rpt_count_lvds_pad_pairs() only adds. Note the pairing below:
        // element 66 is set against the transmitter pairs and 65 against the receiver pairs.
        int rx = 0;
        int tx = 0;
        rpt_count_lvds_pad_pairs(m_dev_device, &rx, &tx);
        add_row(table, new_usage_row(rpt_get_element_name(rpt_element(66)) + "s",
                                     atom_counter().get_count_of(rpt_element(66)), tx, true, false));
        add_row(table, new_usage_row(rpt_get_element_name(rpt_element(65)) + "s",
                                     atom_counter().get_count_of(rpt_element(65)), rx, true, false));
    } else {
        add_element_row_if_offered(table, 66);
        add_element_row_if_offered(table, 65);
    }
    // -1 means that the device has neither element, and no rows are added; 0 would still print
    // them. The second element counts four to a channel, so 48 of them give 12.
    int serdes = -1;
    if (device_offers(basic_info, 1120))
        serdes = CUT_RPT_UTILITY::get_dev_elements_available(rpt_element(1120));
    else if (device_offers(basic_info, 3384))
        serdes = CUT_RPT_UTILITY::get_dev_elements_available(rpt_element(3384)) / 4;
    if (serdes >= 0) {
        add_row(table, new_usage_row("SERDES Transmitters",
                                     CUT_RPT_UTILITY::get_serdes_tx_fifos_used(m_atom_netlist), serdes, true,
                                     false));
        add_row(table,
                new_usage_row("SERDES Receivers", CUT_RPT_UTILITY::get_serdes_rx_fifos_used(m_atom_netlist),
                              serdes, true, false));
    }
}

// Changes only the two counts of the record. The label left from the row before has to be replaced
// by the caller.
void RPT_COLLECTOR::count_cdr_pll_workaround_atoms(RPT_USAGE_RECORD& record,
                                                   const RPT_USAGE_SUMMARY_COUNTS& counts) const {
    record.used = counts.cdr_workaround_plls;
    record.available = CUT_RPT_UTILITY::get_dev_elements_available(rpt_element(3492));
}

// Three device generations take different paths, told apart by the elements they offer: one with
// element 740 and one without 3375 return early, the rest get the full channel list. Rows meant
// for all of them must therefore come before these tests.
void RPT_COLLECTOR::add_usage_summary_transceiver_rows(RDB_TABLE_OBJECT* table,
                                                       const RPT_USAGE_SUMMARY_COUNTS& counts) const {
    enum : int { FAMILY_TRAIT_ELEMENT_27 = 20, PLACEMENT_KIND_CMU = 473, PLACEMENT_KIND_ATX = 477 };
    const DEV_BASIC_INFO* basic_info = m_dev_device->get_basic_info();
    RPT_USAGE_RECORD record;
    record.separate_percentage = true;
    if (DEV_FAMILY_MANAGER().test_trait_of(m_user_device_family,
                                           static_cast<DEV_FAMILY_TRAIT_ENUM>(FAMILY_TRAIT_ELEMENT_27))) {
        set_usage_from_counter_with_element_label(record, rpt_element(27));
        add_row(table, new_usage_row_from_record(record));
    }
    for (int number : {443, 439, 440, 687})
        add_element_row_if_offered(table, number);
    // Off unless the setting turns it on, so these rows are normally absent even on a device that
    // has the elements.
    if (cfg_is_on("rpt_show_bias_tsd_resource_count", false))
        for (int number : {736, 691})
            add_element_row_if_offered(table, number);
    add_element_row_if_offered(table, 814);

    // Adds the row without asking whether the device offers the element. The record is shared with
    // the rest of the method and refilled on each call.
    auto element_row = [&](int number) {
        set_usage_from_counter_with_element_label(record, rpt_element(number));
        add_row(table, new_usage_row_from_record(record));
    };
    // A given label is set after the usage call so that it replaces the one the call left in the
    // record; null keeps that one.
    auto channel_row = [&](int number, const char* label) {
        set_transceiver_usage(record, rpt_element(number), true);
        if (label != nullptr)
            record.label = label;
        add_row(table, new_usage_row_from_record(record));
    };
    if (device_offers(basic_info, 740)) {
        for (int number : {737, 738, 739, 740})
            element_row(number);
        // The PLL locations are read from the tool's current device, which is tested for its own
        // null and its own offer, apart from m_dev_device used elsewhere in the method.
        const DEV_DEVICE* current = DMGR_UTILITY::get_current_device();
        if (current != nullptr && device_offers(current->get_basic_info(), 193)) {
            int cmu = 0;
            int atx = 0;
            const DYGR_DIE_INFO* dygr = rpt_get_dygr_die_info(current);
            const DYGR_PLACE_INFO* place = rpt_get_place_info(current);
            if (place != nullptr)
                for (unsigned location : place->gids(rpt_element(193))) {
                    int kind = 0;
                    // Places that are disabled on this die, or whose kind cannot be read, are in
                    // neither count. If there is no place information at all, both rows show 0
                    // available.
                    if (!dygr->is_global_id_enabled(location) ||
                        !place->get_location_field(location, 1, &kind))
                        continue;
                    cmu += kind == PLACEMENT_KIND_CMU ? 1 : 0;
                    atx += kind == PLACEMENT_KIND_ATX ? 1 : 0;
                }
            RPT_ASSERT(m_atom_netlist != NULL);
            // The used count is a constant 0 in these two rows; only the available side is worked
            // out.
            add_row(table, new_usage_row("HSSI CMU PLLs", 0, cmu, true, false));
            add_row(table, new_usage_row("HSSI ATX PLLs", 0, atx, true, false));
        }
        return;
    }
    for (int number : {3539, 3339})
        if (device_offers(basic_info, number))
            channel_row(number, nullptr);
    if (!device_offers(basic_info, 3375)) {
        element_row(189);
        element_row(190);
        return;
    }
    // These two families use fixed names for the PCS rows and leave out elements 872 and 875; the
    // others take the element's own name and show both.
    const bool literal_pcs = m_user_device_family == 50 || m_user_device_family == 15;
    channel_row(3367, literal_pcs ? "HSSI RX PCSs" : nullptr);
    if (!literal_pcs)
        channel_row(872, nullptr);
    channel_row(3375, nullptr);
    channel_row(3368, literal_pcs ? "HSSI TX PCSs" : nullptr);
    if (!literal_pcs)
        channel_row(875, nullptr);
    channel_row(3378, nullptr);
    element_row(3337);
    set_usage_from_counter(record, "HSSI CDR PLL", rpt_element(3492));
    add_row(table, new_usage_row_from_record(record));
    // Follows the CDR PLL row because it reuses that record: the counts are replaced here, the
    // label on the next line, and the row reads as a sub-item of the one above.
    count_cdr_pll_workaround_atoms(record, counts);
    record.label = "    -- CDR PLLs for Unused RX Clock Workaround";
    add_row(table, new_usage_row_from_record(record));
    // Both elements are printed under the same label, so a reader tells the two rows apart by
    // their figures only.
    for (int number : {858, 3540}) {
        set_usage_from_counter(record, "HSSI ATX PLL", rpt_element(number));
        add_row(table, new_usage_row_from_record(record));
    }
}

// The first and last rows are added on every device; the middle one depends on flag 5 of element
// 162, although the row itself reports element 595.
void RPT_COLLECTOR::add_usage_summary_closing_element_rows(RDB_TABLE_OBJECT* table) const {
    RPT_USAGE_RECORD record;
    record.separate_percentage = true;
    set_usage_from_counter_with_element_label(record, rpt_element(255));
    add_row(table, new_usage_row_from_record(record));
    const DEV_BASIC_INFO* basic_info = m_dev_device->get_basic_info();
    const DEV_ELEMENT_DESC* desc =
        basic_info != nullptr ? basic_info->get_element_by_enum(rpt_element(162)) : nullptr;
    if (desc != nullptr && desc->is_valid_bool_enum(5) && desc->get_bool_data(5)) {
        set_usage_from_counter_with_element_label(record, rpt_element(595));
        add_row(table, new_usage_row_from_record(record));
    }
    set_usage_from_counter_with_element_label(record, rpt_element(3340));
    add_row(table, new_usage_row_from_record(record));
}

void RPT_COLLECTOR::add_interconnect_usage_rows(RDB_TABLE_OBJECT* table) const {
    // The figures exist only for a routed chip whose results are in the database; in any other
    // case the table goes without these rows.
    if (!IDB_DATABASE::instance_exists() || m_cdb_chip == nullptr || !m_cdb_chip->has_routing_information())
        return;
    const IDB_DATABASE& idb = IDB_DATABASE::get_instance();
    // Average and peak fields alternate: 10, 12 and 14 land in values 0, 2 and 4, which form the
    // average row, and 9, 11 and 13 in values 1, 3 and 5 for the peak row.
    const int fields[6] = {10, 9, 12, 11, 14, 13};
    float values[6] = {};
    // One unreadable field drops both rows, so no row is printed with a default 0 among real
    // figures.
    for (int i = 0; i < 6; ++i)
        if (!idb.get_global_data(fields[i], values[i]))
            return;
    char text[128];
    // Yields text such as 12.3% / 10.0% / 15.2%; the doubled percent signs print as one.
    std::snprintf(text, sizeof text, "%0.1f%% / %0.1f%% / %0.1f%%", values[0], values[2], values[4]);
    table->add_row(rpt_new_two_cell_row(RDB_DETAILED_INTERCONNECT_AVERAGE_USAGE, text));
    std::snprintf(text, sizeof text, "%0.1f%% / %0.1f%% / %0.1f%%", values[1], values[3], values[5]);
    table->add_row(rpt_new_two_cell_row(RDB_DETAILED_INTERCONNECT_PEAK_USAGE, text));
}

// Drives the whole table: loads the data, walks the netlist once, settles the derived counts and
// then calls the sections in print order. Returns null without a device; otherwise the caller
// receives ownership of the table.
RDB_OBJECT* RPT_COLLECTOR::collect_resource_usage_summary_alm_based(bool flag) {
    ensure_route_and_place_loaded();
    // Every section reads the device; without one there is no summary.
    if (m_dev_device == nullptr)
        return nullptr;
    const DEV_BASIC_INFO* basic_info = m_dev_device->get_basic_info();
    RPT_ASSERT(basic_info != NULL);

    bool routing_trusted = false;
    if (m_cdb_chip != nullptr) {
        rpt_debug_printf(2, "status: %d m_cdb_chip->has_routing_information():%d\n", flag ? 1 : 0,
                         m_cdb_chip->has_routing_information() ? 1 : 0);
        // Routing is relied on only if the caller says so and the chip has it. Without a chip the
        // value stays false.
        routing_trusted = flag && m_cdb_chip->has_routing_information();
    }
    // Clock regions are estimated unless trusted routing is present, and this has to be known
    // before the walk because the regions are counted in it.
    const bool estimated_clocks = m_no_routing_information || !routing_trusted;

    // Held until it is handed over: an internal error on the way leaves nothing behind.
    std::unique_ptr<RDB_TABLE_OBJECT> table(
        rpt_new_table_object(std::string(RDB_FITTER) + " " + RDB_RESOURCE_USAGE_SUMMARY_NAME));
    RDB_TABLE_OBJECT* table_object = table.get();
    RPT_ASSERT(table_object != NULL);
    table_object->add_row(rpt_new_string_row({RDB_RESOURCE, RDB_USAGE, RDB_PERCENTAGE}));

    RPT_ASSERT(m_atom_netlist != NULL);
    CUT_ATOM_COUNTER walk_counter;
    // Opens the count that finish_count() closes after the walk. The sections read the counter
    // only after that.
    walk_counter.begin_count(m_atom_netlist);
    // Exists only for devices with ALM based logic; for the others a null pointer is passed on,
    // and the walk and the logic section both test which case they have.
    std::optional<CUT_RPT_ATOM_STATS> stats;
    if (m_device_info->is_set(RPT_DEVICE_INFO::RESOURCE_USAGE_LOGIC))
        stats.emplace(m_base_device_family);
    RPT_USAGE_SUMMARY_COUNTS counts;
    walk_for_usage_summary(counts, estimated_clocks, walk_counter, stats ? &*stats : nullptr);
    walk_counter.finish_count();
    RPT_ASSERT_TEXT(DEV_FAMILY_MANAGER().has_new_ddb_support(m_user_device_family),
                    "fam_info.has_new_ddb_support(user_device)");
    // Must follow the walk, where the RAM estimator is made ready, and precede the memory section,
    // which prints the counts.
    get_usage_summary_memory_block_counts(counts);
    // The test keeps the division away from an empty netlist and from one where no atom has
    // fan-out. 900 destinations over 300 atoms give 3.0.
    if (counts.atoms > 0 && counts.max_fanout_atom != nullptr)
        counts.average_fanout = static_cast<double>(counts.total_fanout) / counts.atoms;

    // Comes before the pin rows for a reason besides print order: it may overwrite
    // counts.io_registers, which they show.
    add_usage_summary_logic_rows(table_object, counts, walk_counter, stats ? &*stats : nullptr);
    add_usage_summary_pin_rows(table_object, counts);
    table_object->add_row(rpt_new_blank_row());
    add_hps_rows(table_object, walk_counter);
    add_usage_summary_memory_rows(table_object, counts, walk_counter);
    table_object->add_row(rpt_new_blank_row());
    add_usage_summary_dsp_rows(table_object, walk_counter);
    add_usage_summary_iopll_rows(table_object, counts);
    add_usage_summary_clock_rows(table_object, counts);
    add_usage_summary_lvds_and_serdes_rows(table_object);
    add_usage_summary_transceiver_rows(table_object, counts);
    add_usage_summary_closing_element_rows(table_object);
    add_interconnect_usage_rows(table_object);
    add_usage_summary_fanout_rows(table_object, counts);
    // Gives up ownership without deleting the table; until this line an exception would have
    // destroyed it.
    return table.release();
}
