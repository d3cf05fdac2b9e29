// The resource usage summary of the synthesised netlist: one census walk over the atoms, then the
// rows the device's features call for.
#include "kcu_resource_usage_summary.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

#include "cmp_kcu_facade.h"
#include "core_cfg_ini.h"
#include "kcu_assert.h"
#include "kcu_ram_utility.h"
#include "kcu_syn_stats_utility.h"
#include "kcu_utility_sys.h"
#include "store_cdb_atom.h"
#include "store_cdb_mgr.h"
#include "store_cut.h"

namespace {

// Builds the resource usage table of a netlist. take_census cuts the top netlist into chunks,
// walks each with walk_flattened and lets count_atom tally into per-thread CENSUS_PART objects,
// which are then joined. A cell is classified from a CELL_TERMS gathered once, and its carry
// answer must be known before the wire test. Fan-out is credited from the sinks, so a second walk
// can total it only after the join. kcu_collect_resource_usage_summary begins the atom counter and
// the optional logic estimate before the walk, finishes them after it, then writes the rows that
// fit the device's elements.
constexpr const char* k_item = "    -- ";

constexpr DEV_ELEMENT_ENUM element(int number) {
    return static_cast<DEV_ELEMENT_ENUM>(number);
}

// Port types 12 to 19 are the eight LUT data inputs. A data term's type less 12 is its position, 0
// to 7, which indexes both lut_inputs and wire_mask, so a change of range means resizing both.
constexpr int k_first_lut_input = 12;
constexpr int k_last_lut_input = 19;
constexpr int k_lut_histogram_size = 9;
constexpr int k_flag_user_inserted = 0x08;
constexpr int k_flag_protected = 0x02;

void check_logic_cell(const CDB_ATOM_NODE* atom) {
    KCU_ASSERT(atom != 0);
    if (!atom->is_lcell())
        KCU_INTERNAL_ERROR("atom->is_lcell() || atom->is_lcell_comb()");
}

// Legality is asked first and short-circuits, so a bit that is not legal for the atom reads as
// false and test_bit is not called for it.
bool bit_set(const CDB_ATOM_NODE* atom, int bit) {
    return atom->bit_is_legal(bit) && atom->test_bit(bit);
}

// A term tied to a constant through its inversion: connected, without a source, inverted.
bool is_inverted_constant(const CDB_ATOM_ITERM* term) {
    return term->is_connected() && term->get_source() == nullptr && term->is_inverted();
}

std::string usage_label(DEV_ELEMENT_ENUM e) {
    return kcu_get_marketing_name(e) + "s";
}

bool has_any(const DEV_BASIC_INFO* info, std::initializer_list<int> elements) {
    for (int e : elements)
        if (info->get_element_by_enum(element(e)) != nullptr)
            return true;
    return false;
}

void add_empty_row(RDB_TABLE_OBJECT* table) {
    table->add_row(rdb_create_empty_row());
}

// The counters of the census walk.
struct CENSUS {
    int pins = 0, input_pins = 0, output_pins = 0, bidir_pins = 0;
    // logic_cells is the sum of combinational and register_atoms, since an atom counted in it goes
    // to exactly one of the two. A virtual pin is counted in virtual_pins instead and adds to none
    // of these three.
    int logic_cells = 0, combinational = 0, register_atoms = 0, virtual_pins = 0;
    int carry_chain = 0, wire_luts = 0;
    std::array<int, k_lut_histogram_size> luts{};
    int rams = 0, lutrams = 0;
    int rx_pcs = 0, rx_pma = 0, tx_pcs = 0, tx_pma = 0;
    // registers is not the same as register_atoms: it sums kcu_count_atom_registers, which
    // includes registers inside I/O pins and accepts register atoms of physical implementation 392
    // or 394 only.
    int user_inserted = 0, multipliers = 0, registers = 0;
    // fanout_atoms is gathered by the first walk and summed by add. The other two and max_source
    // are filled in after the parts are joined, because the sinks of one source may be spread over
    // several parts.
    int fanout_atoms = 0, total_fanout = 0, max_fanout = 0;
    const CDB_ATOM_NODE* max_source = nullptr;
    bool virtual_pins_possible = false, multiplier_possible = false;

    // Adds the atom counts of another part of a split walk (the fan-out totals are made afterwards).
    void add(const CENSUS& o) {
        // A counter that count_atom raises must be listed here, or the share counted by other
        // tasks is lost without any error. Each pair holds a pointer to this object's field and
        // the other object's value, so the loop adds in place.
        for (auto [into, from] : {std::pair{&pins, o.pins},
                                  {&input_pins, o.input_pins},
                                  {&output_pins, o.output_pins},
                                  {&bidir_pins, o.bidir_pins},
                                  {&logic_cells, o.logic_cells},
                                  {&combinational, o.combinational},
                                  {&register_atoms, o.register_atoms},
                                  {&virtual_pins, o.virtual_pins},
                                  {&carry_chain, o.carry_chain},
                                  {&wire_luts, o.wire_luts},
                                  {&rams, o.rams},
                                  {&lutrams, o.lutrams},
                                  {&rx_pcs, o.rx_pcs},
                                  {&rx_pma, o.rx_pma},
                                  {&tx_pcs, o.tx_pcs},
                                  {&tx_pma, o.tx_pma},
                                  {&user_inserted, o.user_inserted},
                                  {&multipliers, o.multipliers},
                                  {&registers, o.registers},
                                  {&fanout_atoms, o.fanout_atoms}})
            *into += from;
        for (size_t n = 0; n < luts.size(); ++n)
            luts[n] += o.luts[n];
        virtual_pins_possible = virtual_pins_possible || o.virtual_pins_possible;
        multiplier_possible = multiplier_possible || o.multiplier_possible;
    }
};

// Flattened fan-out of every leaf atom, counted from the sink side: each input term that ends a
// flattened fan-out walk adds one for its flattened source, once per (source, sink atom) pair. The
// same counts as get_number_of_fanout_nodes(FLATTEN) without chasing each sink from its source. Fed
// with every atom of the netlists the flattened walk enters (boundary ports and black boxes too: a
// crossing with no fan-out ends the walk there); counts are complete once all are added. A walk split
// over tasks keeps one per task and adds them up (add_parts).
class FANOUT_COUNTS {
  public:
    // Atoms are compared, not output terms, so a sink fed twice by atom A and once by atom B adds
    // one to A and one to B. m_sources holds the atoms found so far for this sink and is reused
    // between calls, which is why two tasks must not share one object.
    void add_sink(const CDB_ATOM_NODE& sink) {
        m_sources.clear();
        for (auto it = sink.begin_iterm(); it != sink.end_iterm(); ++it) {
            const CDB_ATOM_ITERM* term = *it;
            if (sink.is_hierarchical()) {
                // A port whose far side drives something is a passage, not an end. The sinks
                // beyond it are counted themselves, and counting the port too would raise the
                // source's fan-out by one extra.
                const CDB_ATOM_OTERM* across = cdb_hier_get_equivalent_oterm(term);
                if (across != nullptr && across->get_first_fanout() != nullptr)
                    continue;  // the walk goes on across the boundary
            }
            // The local driver is the flattened one unless it is a boundary port or a black box.
            const CDB_ATOM_OTERM* source = term->get_source();
            if (source == nullptr)
                continue;
            const CDB_ATOM_NODE* atom = source->get_atom();
            if (atom->is_hierarchical()) {
                // The local driver is only the near side of a boundary, so the lookup is repeated
                // through the hierarchy. If the flattened source is missing or is itself
                // hierarchical, there is no leaf atom to credit.
                source = term->get_source(CDB_TRAVERSE::FLATTEN);
                if (source == nullptr || source->get_atom()->is_hierarchical())
                    continue;
                atom = source->get_atom();
            }
            if (std::find(m_sources.begin(), m_sources.end(), atom) == m_sources.end())
                m_sources.push_back(atom);
        }
        for (const CDB_ATOM_NODE* atom : m_sources)
            add_one(atom->get_id());
    }

    // Adds the counts of the other parts of a split walk into this one (their pages may move here).
    void add_parts(const std::vector<FANOUT_COUNTS*>& parts) {
        // Page by page on tasks; what passes the byte goes to the map afterwards.
        std::array<std::vector<std::pair<CDB_ATOM_ID, uint32_t>>, k_pages> over;
        // Each task handles one page number across all parts and writes its own slot of over, so
        // no locks are needed. m_more is a single map and is updated only after the parallel loop
        // has ended.
        tbb::parallel_for(size_t{0}, k_pages, [&](size_t page) {
            for (FANOUT_COUNTS* part : parts) {
                std::unique_ptr<uint8_t[]>& from = part->m_pages[page];
                if (from == nullptr)
                    continue;
                // The first part with this page hands it over whole, which saves an addition and
                // empties that part's slot. The parts are therefore used up by this call and must
                // not be asked for counts later. This object must not be among them, since its
                // pages would be doubled.
                if (m_pages[page] == nullptr) {
                    m_pages[page] = std::move(from);
                    continue;
                }
                add_page(m_pages[page].get(), from.get(), page, over[page]);
            }
        });
        // over holds the excess from joining two bytes, while a part's own m_more holds what had
        // passed its byte earlier, and both are added. With 200 and 100 for one id the byte ends
        // at 255 and 45 goes into the map.
        for (const auto& page : over)
            for (const auto& [id, n] : page)
                m_more[id] += n;
        for (const FANOUT_COUNTS* part : parts)
            for (const auto& [id, n] : part->m_more)
                m_more[id] += n;
    }

    // A byte below 255 is the whole count. At 255 the map may hold more, so 300 sinks read as 255
    // plus 45, and a count of exactly 255 finds no map entry and adds 0. Ids from 2^24 up have no
    // byte and are read from the map alone.
    uint32_t count_of(CDB_ATOM_ID id) const {
        uint32_t dense = 0;
        if (id < k_dense_ids) {
            const uint8_t* page = m_pages[id >> k_page_bits].get();
            dense = page != nullptr ? page[id & k_page_mask] : 0;
            if (dense != k_saturated)
                return dense;
        }
        const auto it = m_more.find(id);
        return dense + (it != m_more.end() ? it->second : 0);
    }

  private:
    // Ids below this are counted in a byte per id (a netlist made or loaded here numbers its atoms
    // densely), in pages made on first use; larger counts and ids above it in a map.
    static constexpr size_t k_dense_ids = size_t{1} << 24;
    // Page number and offset split an id: 70000 lies on page 1 at offset 4464. The 16-bit offset
    // gives pages of 65536 bytes, and 2^24 ids need 256 of them.
    static constexpr unsigned k_page_bits = 16;
    static constexpr size_t k_page_mask = (size_t{1} << k_page_bits) - 1;
    static constexpr size_t k_pages = k_dense_ids >> k_page_bits;
    // A byte that reaches this value stays there and later sinks go to the map. add_one, add_page
    // and count_of must agree on it, or excess would be lost or counted twice.
    static constexpr uint8_t k_saturated = 0xff;

    void add_one(CDB_ATOM_ID id) {
        if (id < k_dense_ids) {
            std::unique_ptr<uint8_t[]>& page = m_pages[id >> k_page_bits];
            if (page == nullptr)
                page = std::make_unique<uint8_t[]>(k_page_mask + 1);
            uint8_t& count = page[id & k_page_mask];
            if (count != k_saturated) {
                ++count;
                return;
            }
        }
        ++m_more[id];
    }
    // into += from, bytes that pass k_saturated stay at it and their excess is listed in over.
    static void add_page(uint8_t* into, const uint8_t* from, size_t page,
                         std::vector<std::pair<CDB_ATOM_ID, uint32_t>>& over) {
        // The page length is a multiple of 64, so the blocks cover it with no remainder. Each
        // block is tested first, and the path that clips bytes and records excess runs only where
        // some sum in the block passes 255.
        constexpr size_t k_step = 64;
        for (size_t at = 0; at <= k_page_mask; at += k_step) {
            bool passes = false;
            // The sum is formed in unsigned int, since 200 + 100 would wrap to 44 in a byte and
            // hide the overflow.
            for (size_t i = at; i < at + k_step; ++i)
                passes |= unsigned{into[i]} + from[i] > k_saturated;
            if (!passes) {
                for (size_t i = at; i < at + k_step; ++i)
                    into[i] = static_cast<uint8_t>(into[i] + from[i]);
                continue;
            }
            for (size_t i = at; i < at + k_step; ++i) {
                const uint32_t sum = uint32_t{into[i]} + from[i];
                if (sum > k_saturated)
                    over.push_back({static_cast<CDB_ATOM_ID>((page << k_page_bits) + i), sum - k_saturated});
                into[i] = static_cast<uint8_t>(std::min<uint32_t>(sum, k_saturated));
            }
        }
    }

    std::array<std::unique_ptr<uint8_t[]>, k_pages> m_pages;
    std::unordered_map<CDB_ATOM_ID, uint32_t> m_more;
    std::vector<const CDB_ATOM_NODE*> m_sources;
};

// Asks for the atom the walk reads some steps ahead (with TERMS, also its line that holds the term
// slots). Always inlined: a function that only prefetches counts as free of effects, and its calls
// would be dropped.
template <bool TERMS>
[[gnu::always_inline]] inline void prefetch_ahead(const std::vector<CDB_ATOM_NODE*>& nodes, size_t index) {
    constexpr size_t k_atoms = 12;
    if (index + k_atoms < nodes.size()) {
        const char* atom = reinterpret_cast<const char*>(nodes[index + k_atoms]);
        __builtin_prefetch(atom);
        if (TERMS)
            __builtin_prefetch(atom + 64);
    }
}

// The flattened node walk (the order of begin_node_list(FLATTEN)) over positions [begin, end) of the
// netlist's nodes: visit gets each atom it gives; every_atom gets every atom of the netlists it enters,
// the ones it passes over too (black boxes standing for their child netlist, boundary ports below the
// top). A black box's child netlist is walked whole.
template <bool TERMS, class EVERY, class VISIT>
void walk_flattened(const CDB_ATOM_NETLIST& netlist, size_t begin, size_t end,
                    std::vector<const CDB_ATOM_NETLIST*>& path, EVERY& every_atom, VISIT& visit) {
    // path is the chain of netlists from the top down to this one. Each call pushes its own entry
    // and pops it at the end, so a netlist used by two sibling boxes is accepted while one nested
    // in itself is caught.
    path.push_back(&netlist);
    const bool below_top = path.size() > 1;
    const std::vector<CDB_ATOM_NODE*>& nodes = netlist.local_nodes();
    for (size_t index = begin; index < end; ++index) {
        prefetch_ahead<TERMS>(nodes, index);
        CDB_ATOM_NODE* atom = nodes[index];
        every_atom(*atom);
        if (atom->is_blackbox()) {
            const CDB_ATOM_NETLIST* child = static_cast<const CDB_ATOM_BLACKBOX*>(atom)->get_child_netlist();
            // A box with no child netlist, or an empty one, has no contents to take its place, so
            // it is visited as an ordinary atom. Otherwise its contents are walked and the box
            // itself is not visited.
            if (child != nullptr && !child->empty()) {
                if (std::find(path.begin(), path.end(), child) != path.end())
                    KCU_INTERNAL_ERROR("black-box child netlist is its own ancestor");
                walk_flattened<TERMS>(*child, 0, child->local_nodes().size(), path, every_atom, visit);
                continue;
            }
        } else if (below_top && atom->is_boundary_port()) {
            // Below the top a boundary port merely joins two netlists. At the top path has one
            // entry, so the port is visited like other atoms.
            continue;
        }
        visit(atom);
    }
    path.pop_back();
}

// Debug notes of the classification, kept and posted in walk order (a split walk posts them once all
// its parts are done).
enum class NOTE { CARRY_IN_WITHOUT_CARRY_OUT, MASK_NEITHER_WIRE };
using NOTES = std::vector<std::pair<NOTE, CDB_ATOM_ID>>;

void post_notes(const NOTES& notes) {
    for (const auto& [note, id] : notes) {
        if (note == NOTE::CARRY_IN_WITHOUT_CARRY_OUT)
            KCU_DEBUG(
                "Atom %d has a CARRY_IN but none of the outputs CARRY_OUT, SUM_OUT, COMB_OUT, REG_OUT, "
                "DATA_OUT0 or DATA_OUT1",
                static_cast<int>(id));
        else
            KCU_DEBUG("lutmask is neither wire nor ~wire!");
    }
}

// The terms of a logic cell the classification asks about, gathered in one pass over its terms. The
// lookups by port type stand for get_input_term_by_type / get_output_term_by_type (the first valid
// term of the type with literal index 0).
struct CELL_TERMS {
    explicit CELL_TERMS(const CDB_ATOM_NODE* atom);

    const CDB_ATOM_ITERM* input(int type) const { return inputs[input_slot(type)]; }
    const CDB_ATOM_OTERM* output(int type) const { return outputs[output_slot(type)]; }
    // An input of the type (literal 0) that is connected.
    bool input_used(int type) const { return (used_inputs & (1u << input_slot(type))) != 0; }
    // An output of the type (literal 0) with a fan-out.
    bool output_used(int type) const { return (used_outputs & (1u << output_slot(type))) != 0; }

    // Types 2, 107, 108 and 170 have slots of their own, but every unlisted type also falls into
    // the last one. Callers must keep to these four, as a query for another type would answer for
    // 170 without complaint.
    static constexpr int input_slot(int type) {
        return type == 2 ? 0 : type == 107 ? 1 : type == 108 ? 2 : 3;
    }
    static constexpr int output_slot(int type) {
        switch (type) {
            case 0:
                return 0;
            case 8:
                return 1;
            case 44:
                return 2;
            case 45:
                return 3;
            case 9:
                return 4;
            case 10:
                return 5;
            case 16:
                return 6;
            default:
                return 7;  // 17
        }
    }

    const CDB_ATOM_ITERM* inputs[4] = {};        // port types 2, 107, 108, 170
    const CDB_ATOM_OTERM* outputs[8] = {};       // port types 0, 8, 44, 45, 9, 10, 16, 17
    unsigned used_inputs = 0, used_outputs = 0;  // the used ones of inputs and outputs, by slot
    const CDB_ATOM_ITERM* lut_inputs[8] = {};    // port types k_first_lut_input ..
    int used_lut_inputs = 0;                     // connected among lut_inputs
    const CDB_ATOM_ITERM* data = nullptr;        // the first connected LUT data term of any literal
    int data_terms = 0;                          // connected LUT data terms of any literal, at most 2
    const CDB_ATOM_OTERM* first_output = nullptr;
    const CDB_ATOM_OTERM* driving = nullptr;  // the first output with a fan-out
    int driving_outputs = 0;                  // outputs with a fan-out, at most 2
    bool registered_output = false;
};

CELL_TERMS::CELL_TERMS(const CDB_ATOM_NODE* atom) {
    for (const CDB_ATOM_ITERM* term : atom->iterms()) {
        if (term == nullptr)
            continue;
        const int type = term->get_port_type();
        const bool literal_0 = term->get_literal_index() == 0;
        if (type >= k_first_lut_input && type <= k_last_lut_input) {
            // Data terms are counted whatever their literal index, while lut_inputs and
            // used_lut_inputs take literal 0 alone. With type 12 literal 0 and type 14 literal 1
            // both connected, data_terms is 2 and used_lut_inputs is 1.
            if (term->is_connected()) {
                if (data_terms == 0)
                    data = term;
                data_terms = std::min(data_terms + 1, 2);
            }
            const CDB_ATOM_ITERM*& first = lut_inputs[type - k_first_lut_input];
            if (literal_0 && first == nullptr) {
                first = term;
                used_lut_inputs += term->is_connected() ? 1 : 0;
            }
        } else if (literal_0 && (type == 2 || type == 107 || type == 108 || type == 170)) {
            // The first literal 0 term of a type wins even when it is unconnected, and a later
            // connected one of the same type does not set the used bit.
            const CDB_ATOM_ITERM*& first = inputs[input_slot(type)];
            if (first == nullptr) {
                first = term;
                used_inputs |= term->is_connected() ? 1u << input_slot(type) : 0u;
            }
        }
    }
    for (const CDB_ATOM_OTERM* term : atom->oterms()) {
        if (term == nullptr)
            continue;
        if (first_output == nullptr)
            first_output = term;
        registered_output = registered_output || term->is_registered();
        const bool drives = kcu_has_flattened_fanout(term);
        if (drives) {
            if (driving_outputs == 0)
                driving = term;
            driving_outputs = std::min(driving_outputs + 1, 2);
        }
        const int type = term->get_port_type();
        if (term->get_literal_index() == 0 && (type == 0 || type == 8 || type == 44 || type == 45 ||
                                               type == 9 || type == 10 || type == 16 || type == 17)) {
            const CDB_ATOM_OTERM*& first = outputs[output_slot(type)];
            if (first == nullptr) {
                first = term;
                used_outputs |= drives ? 1u << output_slot(type) : 0u;
            }
        }
    }
}

// Looks for the first used port in a fixed order, inputs before outputs, and a carry on either
// side makes the cell part of a chain. Notes go into the caller's list because census tasks run at
// the same time and the messages must come out in walk order.
bool is_carry_chain_cell(const CDB_ATOM_NODE* atom, const CELL_TERMS& terms, NOTES& notes) {
    bool carry_in = false;
    for (int type : {2, 107, 108}) {
        if (!terms.input_used(type))
            continue;
        // A carry input tied to an inverted constant does not count as one. The break makes the
        // first used type final: with type 2 tied that way, a live type 107 is not looked at.
        carry_in = !is_inverted_constant(terms.input(type));
        break;
    }
    // An output counts by its fan-out; the second carry output (45) by the first one's.
    auto output_counts = [&](int type) { return terms.output_used(type == 45 ? 44 : type); };
    bool carry_out = false, qualified = false;
    for (int type : {0, 8, 44, 45}) {
        if (!terms.output_used(type))
            continue;
        qualified = true;
        carry_out = output_counts(type);
        break;
    }
    // These four output types are asked only when a real carry input exists and none of the first
    // four outputs has a fan-out.
    if (!qualified && carry_in) {
        for (int type : {9, 10, 16, 17}) {
            if (!terms.output_used(type))
                continue;
            carry_out = output_counts(type);
            break;
        }
    }
    if (carry_in && !carry_out)
        notes.push_back({NOTE::CARRY_IN_WITHOUT_CARRY_OUT, atom->get_id()});
    return carry_in || carry_out;
}

// The mask of a six-input function that passes LUT input position through.
const CDB_LUTMASK& wire_mask(int position) {
    // Built on first use and then read by all tasks; the language runs a local static's
    // initialiser once even when several threads arrive together. position must be 0 to 7, as the
    // index is unchecked.
    static const std::array<CDB_LUTMASK, 8> masks = [] {
        std::array<CDB_LUTMASK, 8> m;
        for (int p = 0; p < 8; ++p)
            m[p] = CDB_LUTMASK::imask(CDB_LUTMASK::max_num_inputs(), p);
        return m;
    }();
    return masks[position];
}

// The wire-LUT test for a cell whose carry-chain test is already known.
bool is_wire_lut(const CDB_ATOM_NODE* atom, const CELL_TERMS& terms, bool inverted_wires_allowed, bool carry,
                 NOTES& notes) {
    bool port_170 = false;
    if (terms.input_used(170))
        port_170 = !is_inverted_constant(terms.input(170));
    const CDB_ATOM_ITERM* data = terms.data;
    // A wire has exactly one connected data term, and that term needs a source, so a lone constant
    // input does not qualify. Cells in a carry chain are refused even if their mask passes one
    // input through.
    if (terms.data_terms != 1 || carry || port_170 || data->get_source() == nullptr)
        return false;
    // Type 14 gives position 2. The polarity is read from the literal 0 term at that position,
    // which need not be the data term itself; with no such term the polarity counts as positive.
    const int position = data->get_port_type() - k_first_lut_input;
    const CDB_ATOM_ITERM* polarity_term = terms.lut_inputs[position];
    const bool positive = polarity_term == nullptr || !polarity_term->has_negative_polarity();
    const bool inverted_accepted = inverted_wires_allowed || bit_set(atom, CDB_ATOM_BIT_INVERTED_WIRE);
    // Input inversion and negative polarity each flip the expected mask, so both together cancel.
    // When inverted wires are accepted, by the caller's setting or by the atom's own bit, the
    // complement matches as well.
    auto passes_through = [&](uint64_t value) {
        CDB_LUTMASK mask;
        mask.set_value(CDB_LUTMASK::max_num_inputs(), value);
        CDB_LUTMASK wire = wire_mask(position);
        if (data->is_inverted())
            wire = ~wire;
        if (!positive)
            wire = ~wire;
        return mask == wire || (inverted_accepted && mask == ~wire);
    };
    // The cell's own mask (the typed view's: its combinational output's, else its first output's).
    const bool view_valid = CDB_ATOM_LCELL_VIEW(atom).is_valid();
    const CDB_ATOM_OTERM* mask_term = terms.output(0) != nullptr ? terms.output(0) : terms.first_output;
    const uint64_t cell_mask = view_valid && mask_term != nullptr ? mask_term->get_lutmask() : 0;
    // A cell's own mask does not depend on its outputs: without the debug note to make, a mask that
    // passes nothing through ends the test before the fan-out walks.
    if (view_valid && !inverted_wires_allowed && !passes_through(cell_mask))
        return false;

    if (terms.driving_outputs != 1)
        return false;
    const CDB_ATOM_OTERM* output = terms.driving;
    if (bit_set(atom, CDB_ATOM_BIT_REGISTERED) && output->is_registered())
        return false;
    // With a valid view the cell's mask decides. Without one the mask comes from the driving
    // output, which is why this test waits until that output is known to be the only one.
    if (passes_through(view_valid ? cell_mask : output->get_lutmask()))
        return true;
    if (inverted_wires_allowed)
        notes.push_back({NOTE::MASK_NEITHER_WIRE, atom->get_id()});
    return false;
}

// Counts the atom.
void count_atom(CENSUS& c, CDB_ATOM_NODE* atom, bool inverted_wires, NOTES& notes) {
    if (atom->is_pin()) {
        ++c.pins;
        if (atom->test_bit(CDB_ATOM_BIT_INPUT_PIN))
            ++c.input_pins;
        else if (atom->test_bit(CDB_ATOM_BIT_OUTPUT_PIN))
            ++c.output_pins;
        else if (atom->test_bit(CDB_ATOM_BIT_BIDIR_PIN))
            ++c.bidir_pins;
        else
            KCU_INTERNAL_ERROR("Unsupported atom pin type.");
    } else if (atom->is_lcell() || atom->is_register()) {
        if (!c.virtual_pins_possible)
            c.virtual_pins_possible = atom->bit_is_legal(CDB_ATOM_BIT_VIRTUAL_PIN);
        // Virtual pins are found among logic cells and registers but are reported on a row of
        // their own, so they are taken out before the cell, LUT and carry counts.
        if (bit_set(atom, CDB_ATOM_BIT_VIRTUAL_PIN)) {
            ++c.virtual_pins;
        } else {
            ++c.logic_cells;
            if (atom->is_lcell())
                ++c.combinational;
            else
                ++c.register_atoms;
            // An atom that is both a logic cell and a register is counted under combinational, but
            // its LUT is not classified.
            if (atom->is_lcell() && !atom->is_register()) {
                const CELL_TERMS terms(atom);
                const bool carry = is_carry_chain_cell(atom, terms, notes);
                if (carry)
                    ++c.carry_chain;
                // A simple register with a registered output enters neither the wire count nor the
                // histogram, though its carry answer has been counted. The flag already in terms
                // is tested first and spares cells without a registered output the utility call.
                if (!(terms.registered_output && CUT_ATOM_UTIL::is_simple_register(atom, nullptr, nullptr))) {
                    const int flags = atom->get_flag_byte();
                    // is_wire_lut runs before the flag test, so it may leave its note for a
                    // protected cell too. A wire that is user-inserted or protected goes to the
                    // histogram instead: with one used input it raises luts[1].
                    if (is_wire_lut(atom, terms, inverted_wires, carry, notes) &&
                        (flags & (k_flag_user_inserted | k_flag_protected)) == 0) {
                        ++c.wire_luts;
                    } else {
                        const int num_lut_inputs = terms.used_lut_inputs;
                        const int max_lut_size = k_lut_histogram_size;
                        if (!(num_lut_inputs >= 0 && num_lut_inputs < max_lut_size))
                            KCU_INTERNAL_ERROR("num_lut_inputs >= 0 && num_lut_inputs < max_lut_size");
                        ++c.luts[num_lut_inputs];
                    }
                }
            }
        }
    } else if (atom->is_ram()) {
        ++c.rams;
    } else if (atom->is_lutram()) {
        ++c.lutrams;
    } else if (atom->is_hssi_refclk_divider()) {
        // counted by no transceiver kind
    } else if (atom->is_hssi_rx_pcs() || atom->is_hssi_rx_pcs_direct()) {
        ++c.rx_pcs;
    } else if (atom->is_hssi_rx_pma()) {
        ++c.rx_pma;
    } else if (atom->is_hssi_tx_pcs() || atom->is_hssi_tx_pcs_direct()) {
        ++c.tx_pcs;
    } else if (atom->is_hssi_tx_pma()) {
        ++c.tx_pma;
    }

    if ((atom->get_flag_byte() & k_flag_user_inserted) != 0)
        ++c.user_inserted;
    if (!c.multiplier_possible && atom->bit_is_legal(CDB_ATOM_BIT_MULTIPLIER))
        c.multiplier_possible = true;
    if (bit_set(atom, CDB_ATOM_BIT_MULTIPLIER))
        ++c.multipliers;
    c.registers += kcu_count_atom_registers(atom);
    // This is the divisor of the average fan-out, and it leaves black boxes out just as the
    // totalling walk in take_census does. The two conditions must stay alike.
    if (!atom->is_blackbox())
        ++c.fanout_atoms;
}

// The base family chooses between two ways of counting. The listed families report one total taken
// from the netlist, under a label that depends on the family; the others add two element counts
// from the atom counter, which must be finished before this call.
void add_dsp_rows(RDB_TABLE_OBJECT* table, int base_family, const CDB_ATOM_NETLIST* netlist,
                  const CUT_ATOM_COUNTER& counter) {
    add_empty_row(table);
    int total = 0, fixed = 0, floating = 0;
    switch (base_family) {
        case 7:
        case 14:
        case 18:
        case 47:
        case 54:
        case 57:
        case 64:
        case 67:
        case 71: {
            total = CUT_RPT_UTILITY::get_dsp_mac_elements_used(netlist);
            const char* label =
                base_family == 14 ? RDB_DSP_9_BIT_BLOCK_ELEMENTS_VORLINDII
                : CUT_MAC_UTIL::mac_block_uses_18_bit_elements(static_cast<DEV_FAMILY_ENUM>(base_family))
                    ? RDB_DSP_18_BIT_BLOCK_ELEMENTS
                    : RDB_DSP_9_BIT_BLOCK_ELEMENTS;
            kcu_add_count_row_to_report_table(label, total, table);
            break;
        }
        default:
            fixed = counter.get_count_of(element(264));
            floating = counter.get_count_of(element(1329));
            total = fixed + floating;
            kcu_add_count_row_to_report_table(RDB_DSP_HLES, total, table);
            if (base_family != 8 && base_family != 9 && base_family != 61) {
                table->add_row(
                    rdb_create_row({std::string(k_item) + RDB_INT_DSP_HLES, std::to_string(fixed)}));
                table->add_row(
                    rdb_create_row({std::string(k_item) + RDB_FP_DSP_HLES, std::to_string(floating)}));
            }
            break;
    }
    KCU_DEBUG("Total Number of DSP Elements used = %d", total);
    KCU_DEBUG("Number of Fixed Point DSP MAC Elements used = %d", fixed);
    KCU_DEBUG("Number of Floating Point DSP MAC Elements used = %d", floating);
    add_empty_row(table);
}

// For base family 48 the count row is left out, but both empty rows and the debug lines still
// come.
void add_dsp_prime_rows(RDB_TABLE_OBJECT* table, int base_family, const CUT_ATOM_COUNTER& counter) {
    add_empty_row(table);
    const int used = counter.get_count_of(element(3558));
    if (base_family != 48)
        kcu_add_count_row_to_report_table(RDB_TOTAL_DSP_PRIME_HLES, used, table);
    KCU_DEBUG("Total Number of DSP_PRIME Elements used = %d", used);
    KCU_DEBUG("Number of DSP_PRIME Elements used = %d", used);
    add_empty_row(table);
}

// Kinds with a count of 0 are skipped, so a design without them gets no row. The available number
// is passed as 0, which makes kcu_create_usage_row print the bare count whatever flag says.
void add_hssi_channel_rows(RDB_TABLE_OBJECT* table, const CDB_ATOM_NETLIST* netlist,
                           const CUT_ATOM_COUNTER& counter, bool flag) {
    struct CHANNEL {
        const char* label;
        const char* debug;
        int number;
    };
    const CHANNEL channels[] = {
        {"Total HSSI RX channels", "Number of HSSI RX Channels = %d",
         CUT_RPT_UTILITY::get_lv_rx_pma_used(netlist)},
        {"Total HSSI TX channels", "Number of HSSI TX Channels = %d",
         CUT_RPT_UTILITY::get_lv_tx_pma_used(netlist)},
        {"Total HSSI P-Tiles", "Number of HSSI P-Tiles = %d", counter.get_count_of(element(3508))},
        {"Total HSSI E-Tile Channels", "Number of HSSI E-Tile Channels = %d",
         counter.get_count_of(element(3505))},
        {"Total HSSI PCIEs", "Number of HSSI PCIEs = %d", counter.get_count_of(element(3504))},
        {"Total HSSI EHIPs", "Number of HSSI EHIPs = %d",
         counter.get_count_of(element(3479)) + counter.get_count_of(element(3448))},
    };
    for (const CHANNEL& channel : channels) {
        if (channel.number <= 0)
            continue;
        table->add_row(kcu_create_usage_row(channel.label, channel.number, 0, flag));
        KCU_DEBUG(channel.debug, channel.number);
    }
}

}  // namespace

// ---- logic-cell classification ----

int kcu_count_lut_inputs(CDB_ATOM_NODE* atom) {
    check_logic_cell(atom);
    return CELL_TERMS(atom).used_lut_inputs;
}

bool kcu_is_carry_chain_cell(CDB_ATOM_NODE* atom) {
    check_logic_cell(atom);
    NOTES notes;
    const bool carry = is_carry_chain_cell(atom, CELL_TERMS(atom), notes);
    post_notes(notes);
    return carry;
}

bool kcu_is_wire_lut(CDB_ATOM_NODE* atom, bool inverted_wires_allowed) {
    check_logic_cell(atom);
    const CELL_TERMS terms(atom);
    NOTES notes;
    const bool carry = is_carry_chain_cell(atom, terms, notes);
    const bool wire = is_wire_lut(atom, terms, inverted_wires_allowed, carry, notes);
    post_notes(notes);
    return wire;
}

// The order of the tests matters: a virtual pin gives 0 even if it is a register, and a pin
// answers with its I/O registers. A register atom counts 1 only for physical implementation 392 or
// 394, and all other atoms give 0.
int kcu_count_atom_registers(CDB_ATOM_NODE* atom) {
    KCU_ASSERT(atom != NULL);
    if (bit_set(atom, CDB_ATOM_BIT_VIRTUAL_PIN))
        return 0;
    if (atom->is_pin())
        return CUT_ATOM_IO::get_number_of_io_registers(atom);
    if (atom->is_register()) {
        const int impl = atom->get_physical_implementation();
        return impl == 392 || impl == 394 ? 1 : 0;
    }
    return 0;
}

// ---- ALM estimate and PLL rows ----

namespace {

// The value itself is thrown away, since only the success of get_int_data matters. A null device
// gives false, while a device without basic info fails the assertion.
bool ales_per_lab_defined(const DEV_DEVICE* device) {
    if (device == nullptr)
        return false;
    const DEV_BASIC_INFO* basic_info = device->get_basic_info();
    KCU_ASSERT(basic_info != NULL);
    int ales_per_lab = 0;
    return basic_info->get_int_data(24, ales_per_lab);
}

// The estimate's atom statistics and ALE count, fed by the census walk.
struct LOGIC_ESTIMATE {
    // The steps must run in this order: the locations are made for the netlist, given their
    // estimated places, and only then passed to begin_count. finish_count is left to the caller,
    // once the counts of all parts have been added.
    LOGIC_ESTIMATE(CMP_FACADE* facade, DEV_FAMILY_ENUM base_family, const CDB_ATOM_NETLIST* netlist)
        : base_family(base_family), stats(base_family), locations(netlist) {
        locations.generate_fake_locations_for_estimation(true);
        ale_count.begin_count(netlist, locations, base_family, facade->get_hdb_section());
    }
    DEV_FAMILY_ENUM base_family;
    CUT_RPT_ATOM_STATS stats;
    CUT_RPT_ATOM_LOCATIONS locations;
    CUT_RPT_ALE_COUNT ale_count;
};

// Works from statistics that are already complete, so the census path and the standalone call can
// share it. The return value is the number of I/O registers, which gets no row here because the
// summary prints it further down, after the user I/O pins.
int add_alm_estimate_rows(RDB_TABLE_OBJECT* table, DEV_FAMILY_ENUM base_family, CDB_ATOM_NETLIST* netlist,
                          const CUT_RPT_ATOM_STATS& stats, const CUT_RPT_ALE_COUNT& ale_count) {
    CUT_ALE_UTILIZATION_STATISTICS utilization;
    cut_rpt_whitespace_tracker().get_logic_utilization_stats(netlist, stats, ale_count, false, false,
                                                             utilization);

    // Two units of the count make one ALM, rounded up: 7 gives 4, and 8 also gives 4.
    const int alms = (utilization.get_count(0) + 1) / 2;
    table->add_row(rdb_create_row(
        {std::string("Estimate of ") + RDB_LOGIC_UTILIZATION + " (ALMs needed)", std::to_string(alms)}));
    KCU_DEBUG("Estimated logic utilization (alm needed) %d.", alms);
    add_empty_row(table);

    const int top = base_family == 50 ? 7 : 8;
    for (int n = 0; n <= top; ++n)
        KCU_DEBUG("%dluts: %d", n, stats.get_nlut_count(n));
    KCU_DEBUG("DFFs: %d", stats.get_dff_count());

    auto item = [&](const char* label, int value) {
        table->add_row(rdb_create_row({std::string(k_item) + label, std::to_string(value)}));
    };
    table->add_row(rdb_create_row(
        {std::string(RDB_LU_COMB_ALUT) + " " + RDB_LU_LUTS_LOGIC, std::to_string(stats.get_lut_count())}));
    if (base_family != 50)
        item(RDB_TOTAL_8LUTS, stats.get_nlut_count(8));
    item(RDB_TOTAL_7LUTS, stats.get_nlut_count(7));
    item(RDB_TOTAL_6LUTS, stats.get_nlut_count(6));
    item(RDB_TOTAL_5LUTS, stats.get_nlut_count(5));
    item(RDB_TOTAL_4LUTS, stats.get_nlut_count(4));
    item(RDB_TOTAL_LTE_3LUTS, stats.get_nlut_count(3) + stats.get_nlut_count(2) + stats.get_nlut_count(1) +
                                  stats.get_nlut_count(0));

    if (ale_count.get_logic_module_count() > 0) {
        add_empty_row(table);
        table->add_row(rdb_create_row({"Logic modules", std::to_string(ale_count.get_logic_module_count())}));
    }
    if (stats.get_lutram_count() > 0) {
        add_empty_row(table);
        table->add_row(rdb_create_row({"Memory ALUT usage", std::to_string(stats.get_lutram_count())}));
        item("64-address deep", stats.get_lutram_depth_count(6));
        // The index is the base-2 logarithm of the depth, as 6 goes with 64 addresses. Depths of
        // 16 and less are summed; base family 61 shows them on their own row, the others fold them
        // into the 32-address row.
        const int shallow = stats.get_lutram_depth_count(4) + stats.get_lutram_depth_count(3) +
                            stats.get_lutram_depth_count(2) + stats.get_lutram_depth_count(1);
        if (base_family == 61) {
            item("32-address deep", stats.get_lutram_depth_count(5));
            item("16-address deep", shallow);
        } else {
            item("32-address deep", stats.get_lutram_depth_count(5) + shallow);
        }
    }
    add_empty_row(table);
    kcu_add_count_row_to_report_table(RDB_TOTAL_LAB_REGISTERS, stats.get_lab_dff_count(), table);
    KCU_DEBUG("LAB DFFs: %d", stats.get_lab_dff_count());
    add_empty_row(table);
    return stats.get_io_dff_count();
}

// One task's share of the census walk.
struct CENSUS_PART {
    // stats is built from a base family and exists only when an estimate is wanted. take_census
    // tests it to decide whether an atom is also fed to the estimate's counts.
    explicit CENSUS_PART(std::optional<DEV_FAMILY_ENUM> estimate_family) {
        if (estimate_family)
            stats.emplace(*estimate_family);
    }
    CENSUS census;
    CUT_ATOM_COUNTER counter;
    std::optional<CUT_RPT_ATOM_STATS> stats;  // with the logic estimate
    CUT_RPT_ALE_COUNT ale_count;
    FANOUT_COUNTS fanouts;
};

// A range of the top netlist's node positions, its classification notes and its fan-out totals.
struct CENSUS_CHUNK {
    size_t begin = 0, end = 0;
    NOTES notes;
    int total_fanout = 0, max_fanout = 0;
    const CDB_ATOM_NODE* max_source = nullptr;
};

template <bool TERMS, class EVERY, class VISIT>
void walk_chunk(const CDB_ATOM_NETLIST& netlist, const CENSUS_CHUNK& chunk, EVERY& every_atom, VISIT& visit) {
    std::vector<const CDB_ATOM_NETLIST*> path;
    walk_flattened<TERMS>(netlist, chunk.begin, chunk.end, path, every_atom, visit);
}

// The census of the flattened walk of the netlist: its counts, and the atom counter's and the logic
// estimate's, which the caller has begun and finishes. The walk is split into ranges of the top's
// nodes (a black box's child netlist goes with the range that holds the box) on tasks, each task with
// its own counts; the counts are added up, the fan-out totals made per range once all fan-out is
// counted and combined in walk order, the debug notes posted in walk order: the same results whatever
// the number of threads.
CENSUS take_census(const CDB_ATOM_NETLIST& netlist, bool inverted_wires, CUT_ATOM_COUNTER& counter,
                   LOGIC_ESTIMATE* logic_estimate) {
    const std::vector<CDB_ATOM_NODE*>& nodes = netlist.local_nodes();
    // Aims at about 64 ranges of 64 to 16384 nodes. For 10000 nodes a range has 156, and the
    // rounded-up division gives 65 chunks, the last holding nodes 9984 to 9999. An empty netlist
    // gives no chunks.
    const size_t chunk_nodes = std::clamp<size_t>(nodes.size() / 64, 64, 16384);
    std::vector<CENSUS_CHUNK> chunks((nodes.size() + chunk_nodes - 1) / chunk_nodes);
    for (size_t c = 0; c < chunks.size(); ++c) {
        chunks[c].begin = c * chunk_nodes;
        chunks[c].end = std::min(nodes.size(), chunks[c].begin + chunk_nodes);
    }

    std::optional<DEV_FAMILY_ENUM> estimate_family;
    if (logic_estimate != nullptr)
        estimate_family = logic_estimate->base_family;
    tbb::enumerable_thread_specific<CENSUS_PART> parts(estimate_family);
    // Taken before the parallel loop so that one part exists even when there are no chunks. The
    // fan-out of the other parts is later merged into this one, and the reference stays valid
    // while other threads create theirs.
    CENSUS_PART& own = parts.local();
    tbb::parallel_for(tbb::blocked_range<size_t>(0, chunks.size()), [&](const tbb::blocked_range<size_t>& r) {
        // Each thread counts into its own part, so no locking is needed. Notes go to the chunk
        // instead, which a single task handles, and that keeps them in walk order.
        CENSUS_PART& part = parts.local();
        auto sink = [&](const CDB_ATOM_NODE& atom) { part.fanouts.add_sink(atom); };
        for (size_t c = r.begin(); c != r.end(); ++c) {
            auto visit = [&](CDB_ATOM_NODE* atom) {
                part.counter.add_atom(atom);
                if (part.stats) {
                    part.stats->add_atom(atom);
                    part.ale_count.add_atom(atom);
                }
                count_atom(part.census, atom, inverted_wires, chunks[c].notes);
            };
            walk_chunk<true>(netlist, chunks[c], sink, visit);
        }
    });

    CENSUS census;
    std::vector<FANOUT_COUNTS*> other_fanouts;
    for (CENSUS_PART& part : parts) {
        census.add(part.census);
        counter.add_counts(part.counter);
        if (logic_estimate != nullptr) {
            logic_estimate->stats.add_counts(*part.stats);
            logic_estimate->ale_count.add_counts(part.ale_count);
        }
        if (&part != &own)
            other_fanouts.push_back(&part.fanouts);
    }
    // All fan-out must be in one place before the second walk, since the sinks of one source may
    // have been counted by different threads.
    own.fanouts.add_parts(other_fanouts);
    for (const CENSUS_CHUNK& chunk : chunks)
        post_notes(chunk.notes);

    // A boundary port at the top drives through the hierarchy: its count is walked.
    const FANOUT_COUNTS& fanouts = own.fanouts;
    // The second walk only reads the merged counts, so tasks can share them. It visits the same
    // atoms in the same order as the first, and needs no term prefetch because its counts are
    // looked up by atom id.
    tbb::parallel_for(tbb::blocked_range<size_t>(0, chunks.size()), [&](const tbb::blocked_range<size_t>& r) {
        auto none = [](const CDB_ATOM_NODE&) {};
        for (size_t c = r.begin(); c != r.end(); ++c) {
            CENSUS_CHUNK& chunk = chunks[c];
            auto total = [&](CDB_ATOM_NODE* atom) {
                // A black box that was visited because it has no contents is left out here, in
                // step with fanout_atoms.
                if (atom->is_blackbox())
                    return;
                const int f = atom->is_hierarchical()
                                  ? static_cast<int>(atom->get_number_of_fanout_nodes(CDB_TRAVERSE::FLATTEN))
                                  : static_cast<int>(fanouts.count_of(atom->get_id()));
                chunk.total_fanout += f;
                // Strictly greater keeps the first atom among equals, and the join below does the
                // same by taking chunks in order. With a maximum of 12 in both chunk 0 and chunk
                // 1, the atom from chunk 0 is reported.
                if (f > chunk.max_fanout) {
                    chunk.max_fanout = f;
                    chunk.max_source = atom;
                }
            };
            walk_chunk<false>(netlist, chunk, none, total);
        }
    });
    for (const CENSUS_CHUNK& chunk : chunks) {
        census.total_fanout += chunk.total_fanout;
        if (chunk.max_fanout > census.max_fanout) {
            census.max_fanout = chunk.max_fanout;
            census.max_source = chunk.max_source;
        }
    }
    return census;
}

void debug_ales_per_lab_missing() {
    KCU_DEBUG(
        "WARNING: DEV_BASIC_INFO_INT_ALES_PER_LAB hasn't been defined yet. This should only happen for "
        "new "
        "families. Can't generate a decent report, skipping for now.");
}

}  // namespace

// Does the whole count by itself, without a census: statistics and locations are built from the
// netlist, then the ALE count is made from them. It returns 0 and adds no row when the device is
// null or has no ALEs-per-LAB value.
int kcu_add_alm_estimate_rows(CMP_FACADE* facade, RDB_TABLE_OBJECT* table, DEV_DEVICE* device,
                              DEV_FAMILY_ENUM base_family, CDB_ATOM_NETLIST* netlist) {
    if (device == nullptr)
        return 0;
    if (!ales_per_lab_defined(device)) {
        debug_ales_per_lab_missing();
        return 0;
    }
    CUT_RPT_ATOM_STATS stats(netlist, base_family);
    CUT_RPT_ATOM_LOCATIONS locations(netlist);
    locations.generate_fake_locations_for_estimation(true);
    CUT_RPT_ALE_COUNT ale_count;
    ale_count.update_ale_counts_from_placement(netlist, locations, base_family, facade->get_hdb_section());
    return add_alm_estimate_rows(table, base_family, netlist, stats, ale_count);
}

// The listed element kinds are added up first, so a design without PLLs gets no rows at all, not
// even the closing blank one. Kinds with a zero count are left out of the breakdown.
void kcu_add_pll_rows(CUT_ATOM_COUNTER* counter, const DEV_BASIC_INFO* basic_info,
                      RDB_TABLE_OBJECT* table_object) {
    KCU_ASSERT(table_object != NULL);
    KCU_ASSERT(basic_info != NULL);
    static constexpr int k_plls[] = {49, 193, 3337, 858, 896, 3338, 1381, 1385};
    int total = 0;
    for (int pll : k_plls)
        total += counter->get_count_of(element(pll));
    if (total <= 0)
        return;
    kcu_add_count_row_to_report_table(RDB_TOTAL_PLLS, total, table_object);
    for (int pll : k_plls)
        if (const int n = counter->get_count_of(element(pll)); n > 0)
            kcu_add_count_row_to_report_table(k_item + usage_label(element(pll)), n, table_object);
    table_object->add_row(rdb_create_row({"", ""}));
}

// ---- usage rows ----

std::string kcu_format_usage(int used, int available) {
    const std::string u = kcu_format_count_with_separators(used);
    // An availability of 0 leaves the count alone on the row, and returning here also keeps the
    // percentage from dividing by zero.
    if (available == 0)
        return u;
    const std::string a = kcu_format_count_with_separators(available);
    // 64 bits: used x 100 exceeds 32 bits from about 21.4 million used (memory bits).
    const int64_t hundredfold = int64_t{used} * 100;
    // 50 of 10000 gives 5000, which is below 10000, so the row says less than one percent. 100 of
    // 10000 prints 1, and 199 of 10000 also prints 1 because integer division drops the fraction.
    // With nothing used the last return prints 0.
    if (used != 0 && hundredfold < available)
        return u + " / " + a + " ( < 1 % )";
    return u + " / " + a + " ( " + std::to_string(hundredfold / available) + " % )";
}

// Setting flag hides the availability, so the row shows the bare count. A null pointer comes back
// when nothing is used and nothing is available, and with flag set that is the case whenever the
// used count is 0.
RDB_TABLE_ROW* kcu_create_usage_row(const std::string& label, int used, int available, bool flag) {
    if (flag)
        available = 0;
    if (used > 0 || available > 0)
        return rdb_create_row({label, kcu_format_usage(used, available)});
    return nullptr;
}

RDB_TABLE_ROW* kcu_create_element_usage_row(DEV_ELEMENT_ENUM e, const CUT_ATOM_COUNTER& counter, bool flag) {
    return kcu_create_usage_row(usage_label(e), counter.get_count_of(e),
                                CUT_RPT_UTILITY::get_dev_elements_available(e), flag);
}

// ---- the summary ----

RDB_OBJECT* kcu_collect_resource_usage_summary(CMP_FACADE* facade, DEV_DEVICE* dev_device, bool flag,
                                               const std::string& prefix, const std::string& partition) {
    CDB_CHIP_DB_ENTRY* chip_entry = &kcu_require_chip_entry(facade, kcu_unit_path);
    CDB_ATOM_NETLIST* netlist = chip_entry->get_atom_netlist();
    const int base_family = facade->get_base_family_enum();
    KCU_ASSERT(dev_device != NULL);
    const DEV_BASIC_INFO* basic_info = dev_device->get_basic_info();
    KCU_ASSERT(basic_info != NULL);
    CENSUS census;
    const bool inverted_wires = cfg_is_on("cut_invertors_are_routing_wires", false);
    // With no netlist there is nothing to count, so null is returned before a table is made, and
    // callers must expect it.
    if (netlist == nullptr)
        return nullptr;

    // Per-cell logic takes precedence: a device with element 7 gets neither the estimate nor its
    // rows, even if it also has one of the ALM kinds.
    const bool per_cell_logic = has_any(basic_info, {7});
    const bool alm_logic = has_any(basic_info, {557, 558, 643, 644, 645});
    const bool skip_estimate =
        !per_cell_logic && alm_logic && cfg_is_on("kcu_dont_run_lv_resource_count", false);
    const bool estimate = !per_cell_logic && alm_logic && !skip_estimate && ales_per_lab_defined(dev_device);
    std::optional<LOGIC_ESTIMATE> logic_estimate;
    if (estimate)
        logic_estimate.emplace(facade, static_cast<DEV_FAMILY_ENUM>(base_family), netlist);

    // One walk feeds the census, the atom counter, the fan-out counts and the logic estimate.
    CUT_ATOM_COUNTER counter;
    // begin_count, the walk and finish_count must come in this order, as the element rows further
    // down read the finished counter. The ALE count follows the same pattern, begun in the
    // LOGIC_ESTIMATE constructor.
    counter.begin_count(netlist);
    census = take_census(*netlist, inverted_wires, counter, logic_estimate ? &*logic_estimate : nullptr);
    counter.finish_count();
    if (logic_estimate)
        logic_estimate->ale_count.finish_count();

    double average_fanout = 0;
    std::string max_source_name;
    // max_source stays null when no visited atom has a fan-out, and testing fanout_atoms keeps the
    // division from zero. In both cases the average stays 0 and the name empty.
    if (census.fanout_atoms > 0 && census.max_source != nullptr) {
        average_fanout = static_cast<double>(census.total_fanout) / census.fanout_atoms;
        max_source_name = CUT_RPT_UTILITY::get_atom_name(census.max_source);
    }

    const bool macrocell_logic = has_any(basic_info, {252});
    const bool memory = has_any(basic_info, {259, 262, 261, 263, 648});
    const bool lutram_bits_feature = has_any(basic_info, {648});
    const bool dsp = has_any(basic_info, {328, 264, 1329});
    const bool ufm = has_any(basic_info, {566});
    const bool dsp_prime = has_any(basic_info, {3558});
    const bool dll = has_any(basic_info, {441});
    const bool serdes = has_any(basic_info, {3384});
    const bool hssi_pcs = has_any(basic_info, {3375});

    const int user_pins = prefix == "Synthesis" ? CUT_RPT_UTILITY::get_user_pins_used_synth(netlist)
                                                : CUT_RPT_UTILITY::get_user_pins_used(netlist);
    std::string scratch;
    const int ram_bits = CUT_RPT_UTILITY::get_ram_bits_used(netlist, dev_device, flag, scratch);
    const int lutram_bits = CUT_RPT_UTILITY::get_lutram_bits_used(netlist, dev_device, flag, scratch);
    const int dlls = CUT_RPT_UTILITY::get_dlls_used(netlist);
    const int ufms = CUT_RPT_UTILITY::get_ufm_blocks_used(netlist);

    std::string title = prefix + " " + RDB_RESOURCE_USAGE_SUMMARY_NAME;
    if (!partition.empty())
        title += " for Partition \"" + partition + "\"";
    RDB_TABLE_OBJECT* table_object = rdb_create_table(title);
    KCU_ASSERT(table_object != NULL);
    RDB_TABLE_OBJECT* table = table_object;
    table->add_row(rdb_create_row({RDB_RESOURCE, RDB_USAGE}));

    int io_registers = 0;
    if (per_cell_logic) {
        kcu_add_count_row_to_report_table(RDB_TOTAL_LCELLS, census.logic_cells, table);
        KCU_DEBUG("Number of logic cells used = %d", census.logic_cells);
        // Wire LUTs are taken out of the row, but the debug line below keeps them in: 120
        // combinational cells with 20 wire LUTs show 100 in the table and 120 in the log.
        kcu_add_count_row_to_report_table(RDB_TOTAL_COMBINATORIAL, census.combinational - census.wire_luts,
                                          table);
        KCU_DEBUG("Number of combinational functions and wire LUTs = %d", census.combinational);
        for (int n = 4; n >= 0; --n) {
            char label[64];
            std::snprintf(label, sizeof label, "Total %d-input functions", n);
            kcu_add_count_row_to_report_table(k_item + std::string(label), census.luts[n], table);
            KCU_DEBUG("Number of %d-input functions = %d", n, census.luts[n]);
        }
        KCU_DEBUG("Number of wire LUTs = %d", census.wire_luts);
        kcu_add_count_row_to_report_table(RDB_TOTAL_REGISTERS, census.registers, table);
        KCU_DEBUG("Number of registers used, not including IO registers and virtual pins = %d",
                  census.register_atoms);
        if (census.carry_chain > 0) {
            kcu_add_count_row_to_report_table("Total logic cells in carry chains", census.carry_chain, table);
            KCU_DEBUG("Total number of logic cells in carry chains = %d", census.carry_chain);
        }
    } else if (alm_logic) {
        // When logic_estimate is empty although the estimate was not switched off, the
        // ALEs-per-LAB value is missing. The call in the second branch then logs that and returns
        // 0, so no separate count takes place.
        if (logic_estimate)
            io_registers = add_alm_estimate_rows(table, static_cast<DEV_FAMILY_ENUM>(base_family), netlist,
                                                 logic_estimate->stats, logic_estimate->ale_count);
        else if (!skip_estimate)
            io_registers = kcu_add_alm_estimate_rows(facade, table, dev_device,
                                                     static_cast<DEV_FAMILY_ENUM>(base_family), netlist);
        KCU_DEBUG("Number of combinational functions and wire LUTs = %d", census.combinational);
        const int top = base_family == 50 && !skip_estimate ? 7 : 8;
        for (int n = top; n >= 0; --n)
            KCU_DEBUG("Number of %d-input functions = %d", n, census.luts[n]);
        KCU_DEBUG("Number of wire LUTs = %d", census.wire_luts);
        KCU_DEBUG("Number of registers used, not including IO registers and virtual pins = %d",
                  census.register_atoms);
    } else if (macrocell_logic) {
        table->add_row(kcu_create_element_usage_row(element(252), counter, flag));
        kcu_add_count_row_to_report_table(RDB_TOTAL_REGISTERS, census.registers, table);
        KCU_DEBUG("Number of registers used, not including IO registers = %d", census.register_atoms);
    }
    if (census.user_inserted > 0)
        kcu_add_count_row_to_report_table(RDB_USER_INSERTED_LCELLS, census.user_inserted, table);
    if (census.multiplier_possible && census.multipliers > 0)
        kcu_add_count_row_to_report_table(RDB_LOGIC_ELEMENTS_MULTIPLIER, census.multipliers, table);
    if (census.virtual_pins_possible && census.virtual_pins > 0) {
        kcu_add_count_row_to_report_table(RDB_VIRTUAL_PINS, census.virtual_pins, table);
        KCU_DEBUG("Number of virtual pins = %d", census.virtual_pins);
    }
    kcu_add_count_row_to_report_table(RDB_USER_IO_PINS, user_pins, table);
    if (io_registers != 0) {
        kcu_add_count_row_to_report_table(RDB_TOTAL_IO_REGISTERS, io_registers, table);
        KCU_DEBUG("I/O DFFs: %d", io_registers);
    }
    KCU_DEBUG("Total number of pins = %d", census.pins);
    KCU_DEBUG("Total number of input pins = %d", census.input_pins);
    KCU_DEBUG("Total number of output pins = %d", census.output_pins);
    KCU_DEBUG("Total number of bidirectional pins = %d", census.bidir_pins);

    // Either bit count is enough to bring in the whole group, so with element 648 present a design
    // that uses LUTRAM alone still asks for the block memory row too.
    if (memory && (ram_bits > 0 || lutram_bits > 0)) {
        if (lutram_bits_feature) {
            kcu_add_count_row_to_report_table(RDB_TOTAL_LUTRAM_BITS, lutram_bits, table);
            kcu_add_count_row_to_report_table(RDB_TOTAL_BLOCK_MEMORY_BITS, ram_bits, table);
            KCU_DEBUG("Number of LUTRAM atoms = %d", census.lutrams);
        } else {
            kcu_add_count_row_to_report_table(
                base_family == 6 ? RDB_TOTAL_BLOCK_MEMORY_BITS : RDB_TOTAL_MEMORY_BITS, ram_bits, table);
        }
        KCU_DEBUG("Number of RAM atoms = %d", census.rams);
    }
    if (ufm && ufms > 0)
        kcu_add_count_row_to_report_table(RDB_UFMS, ufms, table);
    if (dsp)
        add_dsp_rows(table, base_family, netlist, counter);
    if (dsp_prime)
        add_dsp_prime_rows(table, base_family, counter);
    kcu_add_pll_rows(&counter, basic_info, table);
    if (dll && dlls > 0)
        kcu_add_count_row_to_report_table(RDB_TOTAL_DLLS, dlls, table);
    // The two element rows here are requested for every device; an element with neither use nor
    // availability yields null from kcu_create_usage_row.
    table->add_row(kcu_create_element_usage_row(element(66), counter, flag));
    table->add_row(kcu_create_element_usage_row(element(65), counter, flag));
    if (serdes) {
        const int available = CUT_RPT_UTILITY::get_dev_elements_available(element(1120));
        table->add_row(kcu_create_usage_row(
            "SERDES transmitters", CUT_RPT_UTILITY::get_serdes_tx_fifos_used(netlist), available, flag));
        table->add_row(kcu_create_usage_row(
            "SERDES receivers", CUT_RPT_UTILITY::get_serdes_rx_fifos_used(netlist), available, flag));
    }
    table->add_row(kcu_create_element_usage_row(element(189), counter, flag));
    table->add_row(kcu_create_element_usage_row(element(190), counter, flag));
    if (hssi_pcs) {
        // The used PCS counts come from the census, while the availability adds two element kinds.
        // The PMA rows take both numbers from element 3375 or 3378, and the census's own PMA
        // counters go to the debug log alone.
        table->add_row(kcu_create_usage_row("HSSI RX PCSs", census.rx_pcs,
                                            CUT_RPT_UTILITY::get_dev_elements_available(element(3367)) +
                                                CUT_RPT_UTILITY::get_dev_elements_available(element(872)),
                                            flag));
        table->add_row(kcu_create_element_usage_row(element(3375), counter, flag));
        table->add_row(kcu_create_usage_row("HSSI TX PCSs", census.tx_pcs,
                                            CUT_RPT_UTILITY::get_dev_elements_available(element(3368)) +
                                                CUT_RPT_UTILITY::get_dev_elements_available(element(875)),
                                            flag));
        table->add_row(kcu_create_element_usage_row(element(3378), counter, flag));
        KCU_DEBUG("Number of HSSI Receiver PCS atoms = %d", census.rx_pcs);
        KCU_DEBUG("Number of HSSI Receiver PMA atoms = %d", census.rx_pma);
        KCU_DEBUG("Number of HSSI Transmitter PCS atoms = %d", census.tx_pcs);
        KCU_DEBUG("Number of HSSI Transmitter PMA atoms = %d", census.tx_pma);
    }
    if (prefix == "Synthesis" && cfg_is_on("ksyn_report_hssi", true))
        add_hssi_channel_rows(table, netlist, counter, flag);
    table->add_row(kcu_create_element_usage_row(element(255), counter, flag));
    // The used count is fixed at 0 here, so a row is made only when the device offers the element
    // and flag is not set.
    table->add_row(kcu_create_usage_row(usage_label(element(254)), 0,
                                        CUT_RPT_UTILITY::get_dev_elements_available(element(254)), flag));
    // A positive total means that some atom had a positive count, so the source name and the
    // average have been set by now.
    if (census.total_fanout > 0) {
        table->add_row(rdb_create_row({RDB_MAX_FANOUT_SOURCE, max_source_name}));
        kcu_add_count_row_to_report_table(RDB_MAX_FANOUT, census.max_fanout, table);
        kcu_add_count_row_to_report_table(RDB_TOTAL_FANOUT, census.total_fanout, table);
        std::vector<std::string> row = {RDB_AVERAGE_FANOUT};
        kcu_add_elem_to_report_table_data_row(average_fanout, row, 2);
        kcu_add_data_row_to_report_table(row, table);
    }
    return table_object;
}
