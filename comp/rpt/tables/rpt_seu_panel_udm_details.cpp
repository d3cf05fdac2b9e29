// The projected SEU FIT table's components and groups: the catalogue, the lookups, the totals, the
// FIT cell texts and the table.
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "rpt_assert.h"
#include "rpt_common.h"
#include "tables/rpt_seu_tables.h"

namespace {

constexpr const char* rpt_unit_path = "comp/rpt/tables/rpt_seu_panel_udm_details.cpp";

}  // namespace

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

RPT_SEU_FIT_VALUES RPT_SEU_COMPONENT_GROUP::get_total() const {
    RPT_SEU_FIT_VALUES total;
    for (size_t i = 0; i <= m_components.size(); ++i)
        total += get_component(i).values();
    return total;
}

std::vector<RPT_SEU_COMPONENT_GROUP> rpt_seu_component_catalogue() {
    using C = RPT_SEU_COMPONENT;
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
    RPT_SEU_FIT_VALUES total;
    for (const RPT_SEU_FIT_VALUES& values : group_totals)
        total += values;
    rpt_seu_add_fit_row(table, "Total", total);
    return table;
}
