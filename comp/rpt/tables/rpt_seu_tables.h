// The SEU panels' shared pieces: the warning's posting and the once-per-process warned flag; the
// components and groups of the projected SEU FIT table and the table built from them.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core_msg.h"
#include "store_rdb.h"

// Posts the message without a report and deletes it.
void rpt_seu_post_warning(MSG_POST* message);
// Whether the SEU gate has warned (or would have, when suppressed) in this process.
bool rpt_seu_warning_posted();

// ---- projected SEU FIT by component usage: components, groups and the table ----

// FIT figures of one row, in column order.
struct RPT_SEU_FIT_VALUES {
    double raw = 0.0;
    double utilized = 0.0;
    double ecc = 0.0;
    double avf_half = 0.0;
    double avf_quarter = 0.0;
    RPT_SEU_FIT_VALUES& operator+=(const RPT_SEU_FIT_VALUES& other);
};

// Bits of one bit type in a component. Counts are 64-bit: instances x bits per instance passes 2^31 on
// large devices.
struct RPT_SEU_BIT_COUNTS {
    int64_t raw = 0;
    int64_t used = 0;
    int64_t ecc = 0;
};

class RPT_SEU_COMPONENT {
  public:
    RPT_SEU_COMPONENT() = default;
    RPT_SEU_COMPONENT(std::string name, std::set<std::string> modules)
        : m_name(std::move(name)), m_modules(std::move(modules)) {}

    const std::string& get_name() const { return m_name; }
    const std::set<std::string>& get_modules() const { return m_modules; }
    void set_modules(std::set<std::string> modules) { m_modules = std::move(modules); }
    std::map<std::string, RPT_SEU_BIT_COUNTS>& bit_counts() { return m_bit_counts; }
    const std::map<std::string, RPT_SEU_BIT_COUNTS>& bit_counts() const { return m_bit_counts; }
    RPT_SEU_FIT_VALUES& values() { return m_values; }
    const RPT_SEU_FIT_VALUES& values() const { return m_values; }
    // Level-2 debug lines: the FIT figures, then the bit counts of each bit type with raw bits.
    void debug_dump() const;

  private:
    std::string m_name;
    std::set<std::string> m_modules;
    std::map<std::string, RPT_SEU_BIT_COUNTS> m_bit_counts;
    RPT_SEU_FIT_VALUES m_values;
};

class RPT_SEU_COMPONENT_GROUP {
  public:
    RPT_SEU_COMPONENT_GROUP(std::string name, std::set<std::string> bit_types,
                            std::vector<RPT_SEU_COMPONENT> components)
        : m_name(std::move(name)),
          m_bit_types(std::move(bit_types)),
          m_components(std::move(components)),
          m_other("Other", {}) {}

    const std::string& get_name() const { return m_name; }
    const std::set<std::string>& get_bit_types() const { return m_bit_types; }
    size_t get_component_count() const { return m_components.size(); }
    // The first component listing the module, else "Other".
    RPT_SEU_COMPONENT& find_component_by_module(const std::string& module);
    // Index i < count: that component; i == count: "Other"; beyond: an internal error.
    RPT_SEU_COMPONENT& get_component(size_t index);
    const RPT_SEU_COMPONENT& get_component(size_t index) const;
    // The components in order, then "Other"; no match is the internal error "Unable to find row".
    RPT_SEU_COMPONENT& find_component_by_name(const std::string& name);
    // The sum of the values of all components including "Other".
    RPT_SEU_FIT_VALUES get_total() const;

  private:
    std::string m_name;
    std::set<std::string> m_bit_types;
    std::vector<RPT_SEU_COMPONENT> m_components;
    RPT_SEU_COMPONENT m_other;
};

// The component catalogue: groups and components in row order.
std::vector<RPT_SEU_COMPONENT_GROUP> rpt_seu_component_catalogue();
// Sets AVF 0.5 and AVF 0.25 of every component from its w/ECC figure.
void rpt_seu_apply_avf(std::vector<RPT_SEU_COMPONENT_GROUP>& groups);
// Level-2 debug dump of the groups.
void rpt_seu_debug_dump(const std::vector<RPT_SEU_COMPONENT_GROUP>& groups);
// The table "Projected SEU FIT by Component Usage" of the groups; the caller owns it.
RDB_TABLE_OBJECT* rpt_seu_build_component_table(const std::vector<RPT_SEU_COMPONENT_GROUP>& groups);
// The group's row and its components' rows; returns the group totals.
RPT_SEU_FIT_VALUES rpt_seu_add_group_rows(RDB_TABLE_OBJECT* table, const RPT_SEU_COMPONENT_GROUP& group);
void rpt_seu_add_fit_row(RDB_TABLE_OBJECT* table, const std::string& label, const RPT_SEU_FIT_VALUES& values);
// "<1" below 1 (but not 0), else the value rounded half away from zero (64-bit).
std::string rpt_seu_format_fit(double value);
