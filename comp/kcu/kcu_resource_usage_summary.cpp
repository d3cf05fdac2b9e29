// The resource usage summary of the synthesised netlist: one census walk over the atoms, then the
// rows the device's features call for.
#include "kcu_resource_usage_summary.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <unordered_map>
#include <vector>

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

constexpr const char* kcu_unit_path = "comp/kcu/kcu_resource_usage_summary";
constexpr const char* k_item = "    -- ";

constexpr DB_INPUT_PORT_TYPE in_port(int type) {
    return static_cast<DB_INPUT_PORT_TYPE>(type);
}
constexpr DB_OUTPUT_PORT_TYPE out_port(int type) {
    return static_cast<DB_OUTPUT_PORT_TYPE>(type);
}
constexpr DEV_ELEMENT_ENUM element(int number) {
    return static_cast<DEV_ELEMENT_ENUM>(number);
}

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

bool bit_set(const CDB_ATOM_NODE* atom, int bit) {
    return atom->bit_is_legal(bit) && atom->test_bit(bit);
}

// A term tied to a constant through its inversion: connected, without a source, inverted.
bool is_inverted_constant(const CDB_ATOM_ITERM* term) {
    return term->is_connected() && term->get_source() == nullptr && term->is_inverted();
}

bool output_counts(CDB_ATOM_NODE* atom, int type) {
    const CDB_ATOM_OTERM* term = atom->get_output_term_by_type(out_port(type == 45 ? 44 : type));
    return kcu_has_flattened_fanout(term);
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
    int logic_cells = 0, combinational = 0, register_atoms = 0, virtual_pins = 0;
    int carry_chain = 0, wire_luts = 0;
    std::array<int, k_lut_histogram_size> luts{};
    int rams = 0, lutrams = 0;
    int rx_pcs = 0, rx_pma = 0, tx_pcs = 0, tx_pma = 0;
    int user_inserted = 0, multipliers = 0, registers = 0;
    int fanout_atoms = 0, total_fanout = 0, max_fanout = 0;
    const CDB_ATOM_NODE* max_source = nullptr;
    bool virtual_pins_possible = false, multiplier_possible = false;
};

// Flattened fan-out of every leaf atom, counted from the sink side: each input term that ends a
// flattened fan-out walk adds one for its flattened source, once per (source, sink atom) pair. The
// same counts as get_number_of_fanout_nodes(FLATTEN) without chasing each sink from its source. Fed
// with every atom of the netlists the flattened walk enters (boundary ports and black boxes too: a
// crossing with no fan-out ends the walk there); counts are complete once all are added.
class FANOUT_COUNTS {
  public:
    void add_sink(const CDB_ATOM_NODE& sink) {
        m_sources.clear();
        for (auto it = sink.begin_iterm(); it != sink.end_iterm(); ++it) {
            const CDB_ATOM_ITERM* term = *it;
            if (sink.is_hierarchical()) {
                const CDB_ATOM_OTERM* across = cdb_hier_get_equivalent_oterm(term);
                if (across != nullptr && across->get_first_fanout() != nullptr)
                    continue;  // the walk goes on across the boundary
            }
            const CDB_ATOM_OTERM* source = term->get_source(CDB_TRAVERSE::FLATTEN);
            if (source == nullptr || source->get_atom()->is_hierarchical())
                continue;
            const CDB_ATOM_NODE* atom = source->get_atom();
            if (std::find(m_sources.begin(), m_sources.end(), atom) == m_sources.end())
                m_sources.push_back(atom);
        }
        for (const CDB_ATOM_NODE* atom : m_sources) {
            const CDB_ATOM_ID id = atom->get_id();
            if (id >= k_dense_ids) {
                ++m_sparse[id];
                continue;
            }
            if (id >= m_dense.size())
                m_dense.resize(std::max<size_t>(static_cast<size_t>(id) + 1, 2 * m_dense.size()));
            ++m_dense[id];
        }
    }
    // A leaf atom's count by its id.
    int of_leaf(CDB_ATOM_ID id) const {
        if (id < m_dense.size())
            return static_cast<int>(m_dense[id]);
        const auto it = id < k_dense_ids ? m_sparse.end() : m_sparse.find(id);
        return it != m_sparse.end() ? static_cast<int>(it->second) : 0;
    }

  private:
    // Ids below this are counted in a vector (a netlist made or loaded here numbers its atoms densely);
    // any above it in a map.
    static constexpr CDB_ATOM_ID k_dense_ids = 1u << 24;
    std::vector<uint32_t> m_dense;
    std::unordered_map<CDB_ATOM_ID, uint32_t> m_sparse;
    std::vector<const CDB_ATOM_NODE*> m_sources;
};

// The atoms whose fan-out the summary totals, in walk order; read once the sink-side counts are
// complete. A top-level boundary port drives through the hierarchy: its count is walked at once.
class FANOUT_TOTALS {
  public:
    explicit FANOUT_TOTALS(size_t expected) { m_order.reserve(expected); }
    void add(const CDB_ATOM_NODE* atom) {
        if (atom->is_hierarchical())
            m_order.push_back(
                {atom, 0, static_cast<int>(atom->get_number_of_fanout_nodes(CDB_TRAVERSE::FLATTEN))});
        else
            m_order.push_back({atom, atom->get_id(), -1});
    }
    // Total, maximum and the first atom with it.
    void finish(const FANOUT_COUNTS& counts, int& total, int& maximum, const CDB_ATOM_NODE*& source) const {
        for (const ENTRY& entry : m_order) {
            const int f = entry.walked >= 0 ? entry.walked : counts.of_leaf(entry.id);
            total += f;
            if (f > maximum) {
                maximum = f;
                source = entry.atom;
            }
        }
    }

  private:
    struct ENTRY {
        const CDB_ATOM_NODE* atom;
        CDB_ATOM_ID id;
        int walked;  // the walked count of a boundary port, else -1
    };
    std::vector<ENTRY> m_order;
};

// The flattened node walk (the order of begin_node_list(FLATTEN)): visit gets each atom it gives;
// every_atom gets every atom of the netlists it enters, the ones it passes over too (black boxes
// standing for their child netlist, boundary ports below the top).
template <class EVERY, class VISIT>
void walk_flattened(const CDB_ATOM_NETLIST& netlist, std::vector<const CDB_ATOM_NETLIST*>& path,
                    EVERY& every_atom, VISIT& visit) {
    path.push_back(&netlist);
    const bool below_top = path.size() > 1;
    for (CDB_ATOM_NODE* atom : netlist.local_nodes()) {
        every_atom(*atom);
        if (atom->is_blackbox()) {
            const CDB_ATOM_NETLIST* child = static_cast<const CDB_ATOM_BLACKBOX*>(atom)->get_child_netlist();
            if (child != nullptr && !child->empty()) {
                if (std::find(path.begin(), path.end(), child) != path.end())
                    KCU_INTERNAL_ERROR("black-box child netlist is its own ancestor");
                walk_flattened(*child, path, every_atom, visit);
                continue;
            }
        } else if (below_top && atom->is_boundary_port()) {
            continue;
        }
        visit(atom);
    }
    path.pop_back();
}

// The wire-LUT test for a cell whose carry-chain test is already known.
bool is_wire_lut(CDB_ATOM_NODE* atom, bool inverted_wires_allowed, bool carry);

void count_atom(CENSUS& c, CDB_ATOM_NODE* atom, bool inverted_wires, FANOUT_TOTALS& fanouts) {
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
        if (bit_set(atom, CDB_ATOM_BIT_VIRTUAL_PIN)) {
            ++c.virtual_pins;
        } else {
            ++c.logic_cells;
            if (atom->is_lcell())
                ++c.combinational;
            else
                ++c.register_atoms;
            if (atom->is_lcell() && !atom->is_register()) {
                const bool carry = kcu_is_carry_chain_cell(atom);
                if (carry)
                    ++c.carry_chain;
                if (!(atom->has_registered_oterm() &&
                      CUT_ATOM_UTIL::is_simple_register(atom, nullptr, nullptr))) {
                    const int flags = atom->get_flag_byte();
                    if (is_wire_lut(atom, inverted_wires, carry) &&
                        (flags & (k_flag_user_inserted | k_flag_protected)) == 0) {
                        ++c.wire_luts;
                    } else {
                        const int num_lut_inputs = kcu_count_lut_inputs(atom);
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
    if (!atom->is_blackbox()) {
        ++c.fanout_atoms;
        fanouts.add(atom);
    }
}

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

void add_dsp_prime_rows(RDB_TABLE_OBJECT* table, int base_family, const CUT_ATOM_COUNTER& counter) {
    add_empty_row(table);
    const int used = counter.get_count_of(element(3558));
    if (base_family != 48)
        kcu_add_count_row_to_report_table(RDB_TOTAL_DSP_PRIME_HLES, used, table);
    KCU_DEBUG("Total Number of DSP_PRIME Elements used = %d", used);
    KCU_DEBUG("Number of DSP_PRIME Elements used = %d", used);
    add_empty_row(table);
}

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
    // One pass: the first term of each data-input type decides whether that input is used.
    unsigned seen = 0;
    int n = 0;
    for (auto it = atom->begin_iterm(); it != atom->end_iterm(); ++it) {
        const CDB_ATOM_ITERM* term = *it;
        const int type = term->get_port_type();
        if (type < k_first_lut_input || type > k_last_lut_input || term->get_literal_index() != 0)
            continue;
        const unsigned bit = 1u << (type - k_first_lut_input);
        if ((seen & bit) != 0)
            continue;
        seen |= bit;
        n += term->is_connected() ? 1 : 0;
    }
    return n;
}

bool kcu_is_carry_chain_cell(CDB_ATOM_NODE* atom) {
    check_logic_cell(atom);
    bool carry_in = false;
    for (int type : {2, 107, 108}) {
        if (!kcu_atom_iterm_is_used(atom, in_port(type)))
            continue;
        const CDB_ATOM_ITERM* term = atom->get_input_term_by_type(in_port(type));
        carry_in = term != nullptr && !is_inverted_constant(term);
        break;
    }
    bool carry_out = false, qualified = false;
    for (int type : {0, 8, 44, 45}) {
        if (!kcu_atom_oterm_is_used(atom, out_port(type)))
            continue;
        qualified = true;
        carry_out = output_counts(atom, type);
        break;
    }
    if (!qualified && carry_in) {
        for (int type : {9, 10, 16, 17}) {
            if (!kcu_atom_oterm_is_used(atom, out_port(type)))
                continue;
            carry_out = output_counts(atom, type);
            break;
        }
    }
    if (carry_in && !carry_out)
        KCU_DEBUG(
            "Atom %d has a CARRY_IN but none of the outputs CARRY_OUT, SUM_OUT, COMB_OUT, REG_OUT, DATA_OUT0 "
            "or "
            "DATA_OUT1",
            static_cast<int>(atom->get_id()));
    return carry_in || carry_out;
}

bool kcu_is_wire_lut(CDB_ATOM_NODE* atom, bool inverted_wires_allowed) {
    check_logic_cell(atom);
    return is_wire_lut(atom, inverted_wires_allowed, kcu_is_carry_chain_cell(atom));
}

namespace {

bool is_wire_lut(CDB_ATOM_NODE* atom, bool inverted_wires_allowed, bool carry) {
    bool port_170 = false;
    if (kcu_atom_iterm_is_used(atom, in_port(170)))
        port_170 = !is_inverted_constant(atom->get_input_term_by_type(in_port(170)));

    const CDB_ATOM_ITERM* data = nullptr;
    int inputs = 0;
    for (auto it = atom->begin_iterm(); it != atom->end_iterm() && inputs < 2; ++it) {
        const CDB_ATOM_ITERM* term = *it;
        const int type = term->get_port_type();
        if (term->is_connected() && type >= k_first_lut_input && type <= k_last_lut_input &&
            term->is_used_as(in_port(type))) {
            data = term;
            ++inputs;
        }
    }
    if (inputs != 1 || carry || port_170 || data->get_source() == nullptr)
        return false;
    const DB_INPUT_PORT_TYPE type = data->get_port_type();
    const int position =
        CDB_ATOM_NODE::get_lut_position(type) - CDB_ATOM_NODE::get_lut_position(in_port(k_first_lut_input));
    const bool inverted_accepted = inverted_wires_allowed || bit_set(atom, CDB_ATOM_BIT_INVERTED_WIRE);
    auto passes_through = [&](uint64_t value) {
        CDB_LUTMASK mask;
        mask.set_value(CDB_LUTMASK::max_num_inputs(), value);
        CDB_LUTMASK wire = CDB_LUTMASK::imask(CDB_LUTMASK::max_num_inputs(), position);
        if (data->is_inverted())
            wire = ~wire;
        if (!atom->get_port_polarity(type))
            wire = ~wire;
        return mask == wire || (inverted_accepted && mask == ~wire);
    };
    // A cell's own mask does not depend on its outputs: without the debug note to make, a mask that
    // passes nothing through ends the test before the fan-out walks.
    const CDB_ATOM_LCELL_VIEW view(atom);
    if (view.is_valid() && !inverted_wires_allowed && !passes_through(CUT_LCELL_UTIL::get_lutmask(view)))
        return false;

    const CDB_ATOM_OTERM* output = nullptr;
    int outputs = 0;
    for (auto it = atom->begin_oterm(); it != atom->end_oterm() && outputs < 2; ++it) {
        if (kcu_has_flattened_fanout(*it)) {
            output = *it;
            ++outputs;
        }
    }
    if (outputs != 1)
        return false;
    if (bit_set(atom, CDB_ATOM_BIT_REGISTERED) && output->is_registered())
        return false;
    if (passes_through(view.is_valid() ? CUT_LCELL_UTIL::get_lutmask(view) : output->get_lutmask()))
        return true;
    if (inverted_wires_allowed)
        KCU_DEBUG("lutmask is neither wire nor ~wire!");
    return false;
}

}  // namespace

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
    LOGIC_ESTIMATE(CMP_FACADE* facade, DEV_FAMILY_ENUM base_family, const CDB_ATOM_NETLIST* netlist)
        : stats(base_family), locations(netlist) {
        locations.generate_fake_locations_for_estimation(true);
        ale_count.begin_count(netlist, locations, base_family, facade->get_hdb_section());
    }
    void add_atom(const CDB_ATOM_NODE* atom) {
        stats.add_atom(atom);
        ale_count.add_atom(atom);
    }
    CUT_RPT_ATOM_STATS stats;
    CUT_RPT_ATOM_LOCATIONS locations;
    CUT_RPT_ALE_COUNT ale_count;
};

int add_alm_estimate_rows(RDB_TABLE_OBJECT* table, DEV_FAMILY_ENUM base_family, CDB_ATOM_NETLIST* netlist,
                          const CUT_RPT_ATOM_STATS& stats, const CUT_RPT_ALE_COUNT& ale_count) {
    CUT_ALE_UTILIZATION_STATISTICS utilization;
    cut_rpt_whitespace_tracker().get_logic_utilization_stats(netlist, stats, ale_count, false, false,
                                                             utilization);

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

void debug_ales_per_lab_missing() {
    KCU_DEBUG(
        "WARNING: DEV_BASIC_INFO_INT_ALES_PER_LAB hasn't been defined yet. This should only happen for "
        "new "
        "families. Can't generate a decent report, skipping for now.");
}

}  // namespace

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
    if (available == 0)
        return u;
    const std::string a = kcu_format_count_with_separators(available);
    // 64 bits: used x 100 exceeds 32 bits from about 21.4 million used (memory bits).
    const int64_t hundredfold = int64_t{used} * 100;
    if (used != 0 && hundredfold < available)
        return u + " / " + a + " ( < 1 % )";
    return u + " / " + a + " ( " + std::to_string(hundredfold / available) + " % )";
}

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
    if (netlist == nullptr)
        return nullptr;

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
    counter.begin_count(netlist);
    FANOUT_COUNTS fanouts;
    FANOUT_TOTALS fanout_totals(netlist->local_nodes().size());
    auto sink = [&](const CDB_ATOM_NODE& atom) { fanouts.add_sink(atom); };
    auto visit = [&](CDB_ATOM_NODE* atom) {
        counter.add_atom(atom);
        if (logic_estimate)
            logic_estimate->add_atom(atom);
        count_atom(census, atom, inverted_wires, fanout_totals);
    };
    std::vector<const CDB_ATOM_NETLIST*> path;
    walk_flattened(*netlist, path, sink, visit);
    counter.finish_count();
    if (logic_estimate)
        logic_estimate->ale_count.finish_count();
    fanout_totals.finish(fanouts, census.total_fanout, census.max_fanout, census.max_source);

    double average_fanout = 0;
    std::string max_source_name;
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
    table->add_row(kcu_create_usage_row(usage_label(element(254)), 0,
                                        CUT_RPT_UTILITY::get_dev_elements_available(element(254)), flag));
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
