// The projected SEU FIT table's components and groups: the catalogue, the lookups, the totals, the
// FIT cell texts and the table; the bit types and module usage read from the device model, and the
// passes that turn them into bits and FIT per component.
#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core_mem.h"
#include "rpt_assert.h"
#include "rpt_common.h"
#include "store_cut.h"
#include "tables/rpt_seu_panel_udm_factory.h"
#include "tables/rpt_seu_tables.h"

namespace {}  // namespace

RPT_SEU_FIT_VALUES& RPT_SEU_FIT_VALUES::operator+=(const RPT_SEU_FIT_VALUES& other) {
    raw += other.raw;
    utilized += other.utilized;
    ecc += other.ecc;
    avf_half += other.avf_half;
    avf_quarter += other.avf_quarter;
    return *this;
}

void RPT_SEU_COMPONENT::debug_dump() const {
    rpt_debug_printf(2, "  +- %s (raw:%.2f used:%.2f ecc:%.2f)", m_name.c_str(), m_values.raw,
                     m_values.utilized, m_values.ecc);
    for (const auto& [bit_type, counts] : m_bit_counts)
        if (counts.raw != 0)
            rpt_debug_printf(2, "     +- (%s) raw:%" PRId64 " used:%" PRId64 " ecc:%" PRId64,
                             bit_type.c_str(), counts.raw, counts.used, counts.ecc);
}

// The first component listing the module wins, and a module listed nowhere lands in the group's
// leftover component, so no bits are dropped. Components with an empty module list, such as
// "Routing" and "Vepi FF", cannot be reached this way and are looked up by name.
RPT_SEU_COMPONENT& RPT_SEU_COMPONENT_GROUP::find_component_by_module(const std::string& module) {
    for (RPT_SEU_COMPONENT& component : m_components)
        if (component.get_modules().count(module) != 0)
            return component;
    return m_other;
}

RPT_SEU_COMPONENT& RPT_SEU_COMPONENT_GROUP::get_component(size_t index) {
    return const_cast<RPT_SEU_COMPONENT&>(
        static_cast<const RPT_SEU_COMPONENT_GROUP*>(this)->get_component(index));
}

// Index size() is valid and stands for the leftover component. Loops over a group therefore run
// with <=: a group of three components is visited at 0, 1, 2 and then 3 for the leftover.
const RPT_SEU_COMPONENT& RPT_SEU_COMPONENT_GROUP::get_component(size_t index) const {
    RPT_ASSERT(index <= m_components.size());
    return index < m_components.size() ? m_components[index] : m_other;
}

RPT_SEU_COMPONENT& RPT_SEU_COMPONENT_GROUP::find_component_by_name(const std::string& name) {
    for (RPT_SEU_COMPONENT& component : m_components)
        if (component.get_name() == name)
            return component;
    if (m_other.get_name() == name)
        return m_other;
    RPT_INTERNAL_ERROR("Unable to find row");
}

// Includes the leftover component, so bits of modules outside the catalogue still count towards
// the group and the table total. The AVF columns are summed too, hence rpt_seu_apply_avf has to
// run before this.
RPT_SEU_FIT_VALUES RPT_SEU_COMPONENT_GROUP::get_total() const {
    RPT_SEU_FIT_VALUES total;
    for (size_t i = 0; i <= m_components.size(); ++i)
        total += get_component(i).values();
    return total;
}

std::vector<RPT_SEU_COMPONENT_GROUP> rpt_seu_component_catalogue() {
    using C = RPT_SEU_COMPONENT;
    // The group order is part of the contract: compute_component_fit takes "Routing" from index 0
    // and "Vepi FF" from index 2. The bit type picks the group before the module picks the row, so
    // cw_mm_m20k can appear in all three: its CRAM goes to "Logic", its M20K bits to "Embedded
    // RAM" and its STD_FF bits to "DSP/M20K FF".
    return {
        RPT_SEU_COMPONENT_GROUP(
            "Configuration (CRAM)", {"CRAM"},
            {C("Logic", {"cw_la_lab", "cw_ml_mlab", "cw_ds", "cw_mm_m20k"}), C("Routing", {})}),
        RPT_SEU_COMPONENT_GROUP("RAM", {"LUTRAM", "M20K", "SRAM_WITHOUT_ECC", "SRAM_WITH_ECC"},
                                {C("Embedded RAM", {"cw_mm_m20k"}), C("MLAB (LUTRAM)", {"cw_ml_mlab"}),
                                 C("HPS", {"soc_hps_wrapper"})}),
        RPT_SEU_COMPONENT_GROUP("Registers", {"VEPI_FF", "STD_FF", "STD_LATCH", "TBFF", "IOCSR_BEADBUS"},
                                {C("Vepi FF", {}), C("DSP/M20K FF", {"cw_ds", "cw_mm_m20k"}),
                                 C("LAB FF", {"cw_la_lab", "cw_ml_mlab"}), C("HPS FF", {"soc_hps_wrapper"})}),
    };
}

// Derives both columns from the w/ECC figure by assignment, so a w/ECC value of 8 gives 4 and 2.
// It must follow the last pass that adds ECC bits; anything added later would be missing from
// these columns.
void rpt_seu_apply_avf(std::vector<RPT_SEU_COMPONENT_GROUP>& groups) {
    for (RPT_SEU_COMPONENT_GROUP& group : groups)
        for (size_t i = 0; i <= group.get_component_count(); ++i) {
            RPT_SEU_FIT_VALUES& values = group.get_component(i).values();
            values.avf_half = values.ecc * 0.5;
            values.avf_quarter = values.ecc * 0.25;
        }
}

void rpt_seu_debug_dump(const std::vector<RPT_SEU_COMPONENT_GROUP>& groups) {
    for (const RPT_SEU_COMPONENT_GROUP& group : groups) {
        rpt_debug_printf(2, "%s", group.get_name().c_str());
        for (size_t i = 0; i <= group.get_component_count(); ++i)
            group.get_component(i).debug_dump();
    }
}

// Exact zero prints as "0", while a small non-zero figure stays visible as "<1": 0.3 gives "<1",
// 1.4 gives "1" and 1.5 gives "2".
std::string rpt_seu_format_fit(double value) {
    if (value < 1.0 && value != 0.0)
        return "<1";
    const double rounded = std::round(value);
    // Values beyond the 64-bit range keep their digits in floating point.
    if (rounded >= 9.2e18) {
        char text[64];
        std::snprintf(text, sizeof text, "%.0f", rounded);
        return text;
    }
    return std::to_string(static_cast<int64_t>(rounded));
}

void rpt_seu_add_fit_row(RDB_TABLE_OBJECT* table, const std::string& label,
                         const RPT_SEU_FIT_VALUES& values) {
    table->add_row(rdb_create_row({label, rpt_seu_format_fit(values.raw), rpt_seu_format_fit(values.utilized),
                                   rpt_seu_format_fit(values.ecc), rpt_seu_format_fit(values.avf_half),
                                   rpt_seu_format_fit(values.avf_quarter)}));
}

// Writes the group's total first and then its components, leftover included, and returns the
// unrounded total for the caller's grand total.
RPT_SEU_FIT_VALUES rpt_seu_add_group_rows(RDB_TABLE_OBJECT* table, const RPT_SEU_COMPONENT_GROUP& group) {
    const RPT_SEU_FIT_VALUES totals = group.get_total();
    rpt_seu_add_fit_row(table, group.get_name(), totals);
    for (size_t i = 0; i <= group.get_component_count(); ++i) {
        const RPT_SEU_COMPONENT& component = group.get_component(i);
        rpt_seu_add_fit_row(table, "   --" + component.get_name(), component.values());
    }
    return totals;
}

RDB_TABLE_OBJECT* rpt_seu_build_component_table(const std::vector<RPT_SEU_COMPONENT_GROUP>& groups) {
    RDB_TABLE_OBJECT* table = rdb_create_table("Projected SEU FIT by Component Usage");
    table->add_row(rdb_create_row({"Component", "Raw", "Utilized", "w/ECC", "AVF 0.5", "AVF 0.25"}));
    std::vector<RPT_SEU_FIT_VALUES> group_totals;
    for (const RPT_SEU_COMPONENT_GROUP& group : groups)
        group_totals.push_back(rpt_seu_add_group_rows(table, group));
    table->add_row(rdb_create_row(std::string(" "), std::string(" ")));
    // The grand total adds the unrounded group figures, so it can differ from the sum of the
    // printed cells: two groups of 1.4 each print "1", yet the total 2.8 prints "3".
    RPT_SEU_FIT_VALUES total;
    for (const RPT_SEU_FIT_VALUES& values : group_totals)
        total += values;
    rpt_seu_add_fit_row(table, "Total", total);
    return table;
}

// ---- bit types and module usage ----

namespace {

// Bit-count traits are named "SEU_FIT_BIT_COUNT_" followed by the bit type.
constexpr size_t k_bit_count_prefix_length = 18;
constexpr uint16_t k_lab_alm = 644;
constexpr uint16_t k_mlab_alm = 645;
constexpr uint16_t k_maib_block = 2194;
constexpr int k_ram_flag_ecc = 82;
constexpr int k_std_ff_per_lab = 40;
constexpr int k_alms_per_lab = 10;
// FIT rates are per 2^20 bits, so a bit count is scaled by this before it is multiplied with a
// rate.
constexpr double k_per_mebibit = 1.0 / 1048576.0;

enum RPT_SEU_COLUMN : int { RPT_SEU_RAW = 0, RPT_SEU_USED = 1, RPT_SEU_ECC = 2 };

bool is_lab_module(const std::string& name) {
    return name == "cw_la_lab" || name == "cw_ml_mlab";
}

// The bit widths of the block's normal and lent attributes.
int64_t own_config_bits(const DBCM_BLOCK& block) {
    int64_t bits = 0;
    // Other attribute categories are left out, and child blocks are not entered;
    // rpt_seu_sum_block_config_bits adds those.
    for (DBCM_ATTRIBUTE::iterator it(block, DBCM_ATTRIBUTE::CAT_NORMAL | DBCM_ATTRIBUTE::CAT_LENT);
         it.is_valid(); ++it)
        bits += it->get_bit_width();
    return bits;
}

}  // namespace

void BIT_COUNT_TRAIT_FINDER::visit(const UDM_BYTE4_TRAIT& trait) {
    if (trait.get_group() == "SEU_FIT")
        m_found.push_back(&trait);
}

template <typename DB>
double rpt_seu_get_fit_rate(const CUT_RPT_SEU_PANEL_UDM_FACTORY_IMPL<DB>& factory, const char* prefix,
                            const std::string& bit_type) {
    const std::string name = std::string(prefix) + bit_type;
    // The full trait name is prefix plus bit type, for example "SEU_FIT_RATE_ALPHA_" and "M20K"
    // give "SEU_FIT_RATE_ALPHA_M20K". A bit type without a rate is an internal error and not a
    // zero, which would silently lower the FIT figures.
    const UDM_FLOAT_TRAIT* trait = factory.get_db()->find_float_trait(name);
    if (trait == nullptr) {
        std::string text;
        MEM_DETAIL::stl_raw_sprintf(text, "Missing %s trait for %s", name.c_str(), bit_type.c_str());
        RPT_INTERNAL_ERROR(text.c_str());
    }
    return static_cast<double>(factory.get_db()->get_value(trait));
}

template <typename DB>
bool rpt_seu_is_powerdown_mode_false(const CUT_RPT_SEU_PANEL_UDM_FACTORY_IMPL<DB>& factory, KSYM instance) {
    const DBCM_CHIP_IMPL* impl = factory.get_chip()->get_impl();
    // A name unknown to the chip counts as not in use, so the instance is looked up after this
    // test alone. An instance lacking the parameter gives false as well.
    if (!impl->has_instance(instance))
        return false;
    static const KSYM s_powerdown_mode = dbcm_symbol("powerdown_mode");
    const DBCM_INSTANCE* found = factory.get_chip()->get_instance(instance);
    return found->has_parameter(s_powerdown_mode) &&
           found->get_symbol(s_powerdown_mode) == dbcm_symbol("FALSE");
}

template <typename DB>
void CUT_RPT_SEU_PANEL_UDM_FACTORY_IMPL<DB>::initialize_bit_traits() {
    std::vector<const UDM_BYTE4_TRAIT*> found;
    BIT_COUNT_TRAIT_FINDER finder(found);
    UDM_MODULE::visit_sparse_traits(*m_db, finder, false);
    // Starts as an index beyond any real trait list, so the assertion at the end fails if
    // CRAM_USED turns up without a CRAM type.
    size_t cram_index = 99999;
    const UDM_BYTE4_TRAIT* cram_used = nullptr;
    for (const UDM_BYTE4_TRAIT* trait : found) {
        // A name shorter than the prefix is taken whole; no rate or group knows it.
        const std::string& name = trait->get_name();
        // For example "SEU_FIT_BIT_COUNT_CRAM" becomes "CRAM".
        const std::string type =
            name.size() >= k_bit_count_prefix_length ? name.substr(k_bit_count_prefix_length) : name;
        // CRAM_USED is held back because it is no bit type of its own: it needs no rates and no
        // group, and it may come before or after CRAM in visit order.
        if (type == "CRAM_USED") {
            if (cram_used != nullptr)
                RPT_INTERNAL_ERROR("Duplicate CRAM_USED trait");
            cram_used = trait;
            continue;
        }
        if (type == "CRAM")
            cram_index = m_bit_traits.size();
        const double alpha = rpt_seu_get_fit_rate(*this, "SEU_FIT_RATE_ALPHA_", type);
        const double neutron = rpt_seu_get_fit_rate(*this, "SEU_FIT_RATE_NEUTRON_", type);
        size_t group = 0;
        // The first group whose bit types contain this one is taken. With m_groups still empty the
        // loop ends at once and every type that gets here fails as uncategorized, which is why
        // initialize_components comes first.
        while (group < m_groups.size() && m_groups[group].get_bit_types().count(type) == 0)
            ++group;
        if (group == m_groups.size()) {
            std::string text;
            MEM_DETAIL::stl_raw_sprintf(text, "Unable to categorize %s bit type", type.c_str());
            RPT_INTERNAL_ERROR(text.c_str());
        }
        rpt_debug_printf(2, "SEU: bit_type:%s fit_alpha:%.2f fit_neutron:%.2f", type.c_str(), alpha, neutron);
        m_bit_traits.push_back({static_cast<int>(group), type, trait, alpha, neutron});
    }
    if (cram_used != nullptr) {
        RPT_ASSERT(cram_index < m_bit_traits.size());
        // CRAM keeps its own rates and group but takes its per-module count from the CRAM_USED
        // trait, so every later pass reads that count without knowing of the swap.
        m_bit_traits[cram_index].bit_count_trait = cram_used;
    }
}

template <typename DB>
void CUT_RPT_SEU_PANEL_UDM_FACTORY_IMPL<DB>::count_module_instances(RPT_SEU_USAGE_MAP& modules,
                                                                    RPT_SEU_USAGE_MAP& routing_roots) {
    // Three steps fill the maps: device instances give the instance counts and the powered-up
    // ones, protected RAM blocks then lower the ecc counts, and the design's routing elements last
    // give the use of routing modules.
    for (const UDM_UNFOLDED_INSTANCE* instance : m_db->iter_ip_root_instances(false)) {
        const UDM_MODULE* module = instance->get_master()->get_module(UDM_VIEW_TYPE_MODULE);
        const UDM_UNFOLDED_INSTANCE_ATTRIBUTES attributes = m_legacy_api->get_attributes(*instance);
        // Spare rows are skipped before anything is counted, so they add neither raw nor used
        // bits.
        if (attributes.is_spare_row())
            continue;
        if (m_routing_primitive_cache.is_routing_root(module)) {
            // Just the instance count is taken here; used and ecc of routing modules come from the
            // routing elements below.
            routing_roots[module].instances += 1;
            continue;
        }
        RPT_SEU_MODULE_USAGE& usage = modules[module];
        usage.instances += 1;
        // An instance counts as used when its configuration has powerdown_mode FALSE. Both counts
        // start equal, and ecc is lowered afterwards, so this loop has to finish before the
        // protected blocks are subtracted.
        if (rpt_seu_is_powerdown_mode_false(*this, dbcm_symbol(attributes.get_uid()))) {
            usage.used += 1;
            usage.ecc += 1;
        }
    }
    // A protected memory block takes one used instance of its module out of the w/ECC count.
    for (unsigned block : collect_ecc_ram_blocks()) {
        const UDM_UNFOLDED_INSTANCE* instance = m_translator->get_unfolded_instance(block);
        if (instance == nullptr)
            continue;
        RPT_SEU_MODULE_USAGE& usage = modules[instance->get_master()->get_module(UDM_VIEW_TYPE_MODULE)];
        // With 5 used instances and 2 protected blocks, used stays 5 and ecc drops to 3. The floor
        // at 0 keeps a protected block whose instance was not counted as used from producing
        // negative FIT.
        usage.ecc = std::max(usage.ecc - 1, 0);
    }
    for (int element : m_routing->elements()) {
        const CDB_RE_NODE_WORD key = m_routing->node(element);
        // Elements whose word holds no global id name no node that can be looked up, so they are
        // passed over.
        if (!cdb_re_is_gid_word(key))
            continue;
        const UDM_ROUTING::NODE node(*m_routing_template_graph, cdb_re_gid_of(key));
        const UDM_UNFOLDED_INSTANCE* instance =
            m_routing_template_graph->get_unfolded_inst_port(node).get_unfolded_instance();
        if (instance != nullptr && instance->is_inside_ip()) {
            RPT_SEU_MODULE_USAGE& usage =
                routing_roots[instance->get_master()->get_module(UDM_VIEW_TYPE_MODULE)];
            // Adds one per routing element that lies inside an IP. The master need not be a
            // routing root; such a module enters the map with zero instances and so adds used bits
            // but no raw bits.
            usage.used += 1;
            usage.ecc += 1;
        }
    }
}

template <typename DB>
std::set<unsigned> CUT_RPT_SEU_PANEL_UDM_FACTORY_IMPL<DB>::collect_ecc_ram_blocks() const {
    // A set, because several RAM atoms can sit in one block, and that block may lower its module's
    // ecc count just once.
    std::set<unsigned> blocks;
    for (const CDB_ATOM_NODE* atom : m_netlist->nodes(CDB_TRAVERSE::FLATTEN)) {
        // Either of the two mode queries is enough to treat the RAM as protected.
        if (!atom->is_ram() || !(CUT_RAM_UTIL::ram_mode_is(atom, 0, k_ram_flag_ecc) ||
                                 CUT_RAM_UTIL::ram_mode_is(atom, 1, k_ram_flag_ecc)))
            continue;
        // Before placement a RAM protects no block yet.
        const unsigned gid = atom->get_location_index();
        if (gid == DEV_ILLEGAL_GLOBAL_ID)
            continue;
        // A RAM site outside any larger block has no block to protect.
        const int64_t block = block_of(gid);
        if (block >= 0)
            blocks.insert(static_cast<unsigned>(block));
    }
    return blocks;
}

template <typename DB>
void CUT_RPT_SEU_PANEL_UDM_FACTORY_IMPL<DB>::collect_ecc_ram_modules(std::set<const UDM_MODULE*>& modules) {
    for (unsigned block : collect_ecc_ram_blocks())
        if (const UDM_UNFOLDED_INSTANCE* instance = m_translator->get_unfolded_instance(block))
            modules.insert(instance->get_master()->get_module(UDM_VIEW_TYPE_MODULE));
}

template <typename DB>
const DYGR_PLACE_SITE* CUT_RPT_SEU_PANEL_UDM_FACTORY_IMPL<DB>::site_of(unsigned location_index) const {
    // The bounds check turns an out-of-range index, the illegal location included if it lies past
    // the end, into null, so callers test the pointer and not the index.
    return location_index < m_place_info->size() ? &m_place_info->sites()[location_index] : nullptr;
}

template <typename DB>
int64_t CUT_RPT_SEU_PANEL_UDM_FACTORY_IMPL<DB>::block_of(unsigned location_index) const {
    // The result is wider than the map's unsigned values, so -1 cannot collide with a real block
    // location.
    auto it = m_block_map->find(location_index);
    return it == m_block_map->end() ? -1 : static_cast<int64_t>(it->second);
}

// ---- accumulation passes ----

template <typename DB>
void CUT_RPT_SEU_PANEL_UDM_FACTORY_IMPL<DB>::add_bits(RPT_SEU_COMPONENT& component,
                                                      const RPT_SEU_BIT_TRAIT& trait, int column, int64_t n) {
    RPT_SEU_BIT_COUNTS& counts = component.bit_counts()[trait.bit_type];
    RPT_SEU_FIT_VALUES& values = component.values();
    // The alpha and neutron rates are added and scaled to the bit count: rates of 2 and 3 with n =
    // 524288, half of 2^20, give 2.5 FIT. Counts and FIT are updated together, so the debug dump
    // and the table stay in step.
    const double fit = (trait.alpha + trait.neutron) * (static_cast<double>(n) * k_per_mebibit);
    switch (column) {
        case RPT_SEU_RAW:
            counts.raw += n;
            values.raw += fit;
            break;
        case RPT_SEU_USED:
            counts.used += n;
            values.utilized += fit;
            break;
        default:
            counts.ecc += n;
            values.ecc += fit;
            break;
    }
}

// Runs twice, first for ordinary modules with routing null and then for the routing map with the
// "Routing" component. Both vepi and routing refer to elements inside result, so a pass must not
// add or remove groups or components.
template <typename DB>
void CUT_RPT_SEU_PANEL_UDM_FACTORY_IMPL<DB>::accumulate_module_bits(
    std::vector<RPT_SEU_COMPONENT_GROUP>& result, const RPT_SEU_USAGE_MAP& usage_map, RPT_SEU_COMPONENT& vepi,
    RPT_SEU_COMPONENT* routing) {
    for (const auto& [module, usage] : usage_map) {
        const std::string& name = module->get_name();
        // For these modules just the raw bits are added here. Their used and ECC bits come from
        // the ALM and MAIB passes, which count finer than whole instances; adding them here too
        // would count them twice.
        const bool partial = is_lab_module(name) || name == "maib_ss_lib";
        for (const RPT_SEU_BIT_TRAIT& trait : m_bit_traits) {
            int64_t v = module->get_value(trait.bit_count_trait);
            // The M20K count includes the 2048 bits of the ECC code words.
            if (trait.bit_type == "M20K" && name == "cw_mm_m20k" && v == 22528)
                v = 20480;
            int64_t d = v;
            RPT_SEU_COMPONENT* target;
            if (routing != nullptr && trait.bit_type == "CRAM") {
                target = routing;
                // A module in the routing map that is not a routing root has its used CRAM taken
                // from its own configuration attributes instead of the trait. Raw bits still use
                // the trait value v.
                if (!m_routing_primitive_cache.is_routing_root(module))
                    d = get_module_config_bits(module);
            } else if (trait.bit_type == "VEPI_FF") {
                // VEPI_FF bits go to one row whatever module holds them; that row lists no
                // modules, so the lookup by module could not find it.
                target = &vepi;
            } else {
                target = &result[trait.group].find_component_by_module(name);
            }
            add_bits(*target, trait, RPT_SEU_RAW, usage.instances * v);
            if (partial)
                continue;
            add_bits(*target, trait, RPT_SEU_USED, usage.used * d);
            // SRAM_WITH_ECC is protected by its own type and adds nothing to the w/ECC column. For
            // the others the ecc count applies: 3 unprotected instances of 20480 bits add 61440.
            add_bits(*target, trait, RPT_SEU_ECC, trait.bit_type == "SRAM_WITH_ECC" ? 0 : usage.ecc * d);
        }
    }
}

template <typename DB>
int64_t CUT_RPT_SEU_PANEL_UDM_FACTORY_IMPL<DB>::get_module_config_bits(const UDM_MODULE* module) const {
    const DBCM_BLOCK* block = m_chip->get_impl()->get_block(dbcm_symbol(module->get_name()));
    // A module without a block of the same name yields 0, so it adds no used CRAM.
    return block != nullptr ? own_config_bits(*block) : 0;
}

// Walks the whole tree depth first: a block of 100 bits with two childless children of 30 and 20
// gives 150.
int64_t rpt_seu_sum_block_config_bits(const DBCM_BLOCK& block) {
    int64_t bits = own_config_bits(block);
    for (const std::unique_ptr<DBCM_BLOCK>& child : block.get_children())
        bits += rpt_seu_sum_block_config_bits(*child);
    return bits;
}

template <typename DB>
int64_t CUT_RPT_SEU_PANEL_UDM_FACTORY_IMPL<DB>::get_lcb_config_bits(const UDM_MODULE* module) const {
    // Any module other than cw_la_lab gets the MLAB control block, so callers must pass LAB or
    // MLAB modules only.
    const char* name = module->get_name() == "cw_la_lab" ? "cw_la_lcb" : "cw_ml_lcb";
    const DBCM_BLOCK* block = m_chip->get_impl()->get_block(dbcm_symbol(name));
    if (block == nullptr) {
        std::string text;
        MEM_DETAIL::stl_raw_sprintf(text, "No configuration-bit block %s", name);
        RPT_INTERNAL_ERROR(text.c_str());
    }
    return rpt_seu_sum_block_config_bits(*block);
}

template <typename DB>
void CUT_RPT_SEU_PANEL_UDM_FACTORY_IMPL<DB>::accumulate_register_bits(
    std::vector<RPT_SEU_COMPONENT_GROUP>& result, const RPT_SEU_USAGE_MAP& usage_map,
    RPT_SEU_COMPONENT& vepi) {
    // Every LAB and MLAB in the device counts, used or not, because this feeds the raw figure: 2
    // LABs and 1 MLAB give 40 * 3 = 120 flip-flops.
    int64_t labs = 0;
    for (const auto& [module, usage] : usage_map)
        if (is_lab_module(module->get_name()))
            labs += usage.instances;
    int64_t vepi_regs = 0;
    int64_t std_regs = 0;
    // Each register atom is counted in exactly one of the two totals, depending on its VEPI mark.
    for (const CDB_ATOM_NODE* atom : m_netlist->nodes(CDB_TRAVERSE::FLATTEN))
        if (atom->is_register())
            ++(CUT_ATOM_UTIL::is_vepi_marked_reg(atom) ? vepi_regs : std_regs);
    for (const RPT_SEU_BIT_TRAIT& trait : m_bit_traits) {
        RPT_SEU_COMPONENT* target;
        int64_t raw;
        int64_t used;
        if (trait.bit_type == "STD_FF") {
            // Standard registers are reported in the row that owns cw_la_lab, since this count
            // does not look at where a register is placed.
            target = &result[trait.group].find_component_by_module("cw_la_lab");
            raw = k_std_ff_per_lab * labs;
            used = std_regs;
        } else if (trait.bit_type == "VEPI_FF") {
            target = &vepi;
            // The raw VEPI bits were already added per module by accumulate_module_bits, so this
            // pass adds just the used ones.
            raw = 0;
            used = vepi_regs;
        } else {
            continue;
        }
        add_bits(*target, trait, RPT_SEU_RAW, raw);
        add_bits(*target, trait, RPT_SEU_USED, used);
        // The same count goes into both columns, so error correction does not lower the register
        // rows here.
        add_bits(*target, trait, RPT_SEU_ECC, used);
    }
}

template <typename DB>
int32_t CUT_RPT_SEU_PANEL_UDM_FACTORY_IMPL<DB>::get_alm_key(unsigned location_index) const {
    const DYGR_PLACE_SITE* site =
        static_cast<int32_t>(location_index) >= 0 ? site_of(location_index) : nullptr;
    // Callers must filter first: a location that is negative as a signed value, out of range or
    // not an LAB or MLAB ALM fails the assertion.
    RPT_ASSERT_TEXT(site != nullptr && (site->type == k_lab_alm || site->type == k_mlab_alm),
                    "is_lab_alm(gid) || is_mlab_alm(gid)");
    // Packs x, y and z / 6 into one number. For x = 3, y = 5, z = 13 the position is 3 * 4096 + 5
    // = 12293, and the key is 12293 * 256 + 2 = 3147010. Locations with z from 12 to 17 share that
    // key. Keys stay distinct while x and y are below 4096 and z / 6 is below 256.
    const uint32_t position = (static_cast<uint32_t>(site->x) << 12) | static_cast<uint32_t>(site->y);
    return static_cast<int32_t>((position << 8) | static_cast<uint32_t>(site->z / 6));
}

template <typename DB>
void CUT_RPT_SEU_PANEL_UDM_FACTORY_IMPL<DB>::accumulate_alm_bits(std::vector<RPT_SEU_COMPONENT_GROUP>& result,
                                                                 const RPT_SEU_USAGE_MAP& usage_map) {
    std::set<int32_t> keys;
    int64_t lab_alms = 0;
    int64_t mlab_alms = 0;
    for (const CDB_ATOM_NODE* atom : m_netlist->nodes(CDB_TRAVERSE::FLATTEN)) {
        const unsigned location = atom->get_location_index();
        // Unplaced atoms and other indexes with the top bit set are dropped here, which also meets
        // the precondition of get_alm_key.
        if (static_cast<int32_t>(location) < 0)
            continue;
        const DYGR_PLACE_SITE* site = site_of(location);
        if (site == nullptr || (site->type != k_lab_alm && site->type != k_mlab_alm))
            continue;
        // An ALM can hold several atoms; insert reports true for the first of them alone, so each
        // ALM is counted once.
        if (keys.insert(get_alm_key(location)).second)
            ++(site->type == k_lab_alm ? lab_alms : mlab_alms);
    }
    rpt_debug_printf(2, "SEU: used %" PRId64 " LAB ALMs", lab_alms);
    rpt_debug_printf(2, "SEU: used %" PRId64 " MLAB ALMs", mlab_alms);
    for (const auto& [module, usage] : usage_map) {
        const std::string& name = module->get_name();
        if (!is_lab_module(name))
            continue;
        rpt_debug_printf(2, "SEU: %s per ALM bits", name.c_str());
        for (const RPT_SEU_BIT_TRAIT& trait : m_bit_traits) {
            // Only CRAM has a control-block share; for other bit types the whole module count is
            // spread over the ALMs.
            const int64_t lcb = trait.bit_type == "CRAM" ? get_lcb_config_bits(module) : 0;
            // The control block belongs to the whole LAB, so its bits are removed before the rest
            // is divided among 10 ALMs. The integer division drops a remainder: 1005 bits with a
            // control block of 200 give 80 per ALM.
            const int64_t per_alm = (module->get_value(trait.bit_count_trait) - lcb) / k_alms_per_lab;
            const int64_t alms = name == "cw_la_lab" ? lab_alms : mlab_alms;
            // The control block is charged once per used LAB and the rest per used ALM. With 80
            // bits per ALM, a control block of 200, 3 used ALMs and 2 used LABs, this gives 240 +
            // 400 = 640.
            const int64_t used = alms * per_alm + usage.used * lcb;
            RPT_SEU_COMPONENT& target = result[trait.group].find_component_by_module(name);
            add_bits(target, trait, RPT_SEU_USED, used);
            add_bits(target, trait, RPT_SEU_ECC, used);
            rpt_debug_printf(2, "    bit_type:%s per_alm:%" PRId64 " lcb:%" PRId64 " used:%" PRId64,
                             trait.bit_type.c_str(), per_alm, lcb, used);
        }
    }
}

template <typename DB>
void CUT_RPT_SEU_PANEL_UDM_FACTORY_IMPL<DB>::accumulate_maib_bits(
    std::vector<RPT_SEU_COMPONENT_GROUP>& result, const RPT_SEU_USAGE_MAP& usage_map) {
    // Many atoms can map to the same block, so the set makes each used block count once. Atoms
    // without a location or without an enclosing block are passed over.
    std::set<unsigned> blocks;
    for (const CDB_ATOM_NODE* atom : m_netlist->nodes(CDB_TRAVERSE::FLATTEN)) {
        const unsigned location = atom->get_location_index();
        if (location == DEV_ILLEGAL_GLOBAL_ID)
            continue;
        const int64_t block = block_of(location);
        if (block < 0)
            continue;
        // The type is read from the site of the enclosing block and not from the atom's own site.
        const DYGR_PLACE_SITE* site = site_of(static_cast<unsigned>(block));
        if (site != nullptr && site->type == k_maib_block)
            blocks.insert(static_cast<unsigned>(block));
    }
    const int64_t used_blocks = static_cast<int64_t>(blocks.size());
    rpt_debug_printf(2, "SEU: %" PRId64 " used maib_ss_lib", used_blocks);
    for (const auto& [module, usage] : usage_map) {
        if (module->get_name() != "maib_ss_lib")
            continue;
        for (const RPT_SEU_BIT_TRAIT& trait : m_bit_traits) {
            // A used block is charged in full: 3 used blocks with 500 bits each add 1500, however
            // few atoms each holds. This supplies the used and ECC bits that
            // accumulate_module_bits left out for maib_ss_lib.
            const int64_t used = module->get_value(trait.bit_count_trait) * used_blocks;
            RPT_SEU_COMPONENT& target = result[trait.group].find_component_by_module(module->get_name());
            add_bits(target, trait, RPT_SEU_USED, used);
            add_bits(target, trait, RPT_SEU_ECC, used);
        }
    }
}

// The template bodies live in this source file, so the explicit instantiations here provide the
// code other sources link against. Another DB type would need its own set of lines.
template class CUT_RPT_SEU_PANEL_UDM_FACTORY_IMPL<UDM_DB>;
template double rpt_seu_get_fit_rate(const CUT_RPT_SEU_PANEL_UDM_FACTORY_IMPL<UDM_DB>&, const char*,
                                     const std::string&);
template bool rpt_seu_is_powerdown_mode_false(const CUT_RPT_SEU_PANEL_UDM_FACTORY_IMPL<UDM_DB>&, KSYM);
