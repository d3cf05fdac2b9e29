/*
 * Keeps one process-wide table from block type to flow name ("bcm" or "bits"), and beside it a set
 * of single blocks enabled by name. Types enter one at a time or in bulk from the device's type
 * list, which is first filtered by the support check and the INI prefixes. A block is in the flow
 * list when either its own name or its type was added. The flow name is fixed when a type is
 * added, so forcing to bits has to come before the types it should cover.
 */
#include "netlist/bsgi_flow_tracker.h"

#include <array>

#include "bsgi_assert.h"
#include "core_cfg_ini.h"
#include "fabric/bsgi_dbcm_importer.h"

namespace {

constexpr const char* k_instance_prefix = "instance:";
constexpr const char* k_soc_sdm = "soc_sdm";
constexpr std::array<const char*, 5> k_unsupported_block_types = {"cs_css", "sn_adc_vs", "sn_adc_ts",
                                                                  "soc_top", "cc_dcm_io_filler_1lab"};

std::string flow_name(bool force_to_bits) {
    return force_to_bits ? "bits" : "bcm";
}

// Drops empty pieces, since an empty prefix would match every type in has_any_prefix. For "ab, cd"
// the first stop is 2 and gives "ab"; start 3 meets the space at once and gives nothing; start 4
// gives "cd".
std::vector<std::string> split_prefixes(const std::string& text) {
    std::vector<std::string> prefixes;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find_first_of(" \t,", start);
        const size_t stop = end == std::string::npos ? text.size() : end;
        if (stop > start)
            prefixes.push_back(text.substr(start, stop - start));
        start = stop + 1;
    }
    return prefixes;
}

bool has_any_prefix(const std::string& text, const std::vector<std::string>& prefixes) {
    for (const std::string& prefix : prefixes)
        if (text.rfind(prefix, 0) == 0)
            return true;
    return false;
}

}  // namespace

BSGI_FLOW_TRACKER::~BSGI_FLOW_TRACKER() = default;

// The static is built at the first call and lives until the process ends, so all callers share one
// state.
BSGI_FLOW_TRACKER& BSGI_FLOW_TRACKER::get_instance() {
    static BSGI_FLOW_TRACKER_IMPL s_tracker;
    return s_tracker;
}

const std::vector<std::string>& bsgi_skip_bcm_prefixes() {
    static const std::vector<std::string> s_prefixes =
        split_prefixes(cfg_get_value("bsgi_skip_bcm_with_prefix"));
    return s_prefixes;
}

// The types pass through a std::set, so the result is ascending and free of duplicates. soc_sdm
// can appear only if enable_soc_sdm was called earlier.
std::vector<std::string> bsgi_flow_default_types() {
    const std::vector<std::string>& prefixes = bsgi_skip_bcm_prefixes();
    std::set<std::string> types;
    BSGI_DBCM_PROXY::get_instance().get_block_types(types);
    BSGI_FLOW_TRACKER& tracker = BSGI_FLOW_TRACKER::get_instance();
    std::vector<std::string> result;
    for (const std::string& type : types)
        if (tracker.is_block_type_supported(type) && !has_any_prefix(type, prefixes))
            result.push_back(type);
    return result;
}

// "instance:abc" enables the block abc alone and touches no type. Repeating an instance is
// harmless because it goes into a set, while repeating a type is an internal error.
void BSGI_FLOW_TRACKER_IMPL::add_flow(const std::string& flow) {
    if (flow.rfind(k_instance_prefix, 0) == 0) {
        m_enabled_block_set.insert(
            BSGI_ICD_BLOCK_INSTANCE(flow.substr(std::char_traits<char>::length(k_instance_prefix))));
        return;
    }
    add_flow(flow, flow_name(m_force_all_flows_to_bits));
}

void BSGI_FLOW_TRACKER_IMPL::add_flow(const std::string& block_type, const std::string& flow_name) {
    if (m_flows.count(block_type) != 0) {
        const std::string text = "Flow " + block_type + " is already being tracked. Cannot add it again.";
        BSGI_INTERNAL_ERROR(text.c_str());
    }
    m_flows.emplace(block_type, flow_name);
}

// A default type that is already tracked runs into the duplicate error of add_flow.
void BSGI_FLOW_TRACKER_IMPL::add_all_default_flows() {
    for (const std::string& type : bsgi_flow_default_types())
        add_flow(type);
}

std::set<std::string> BSGI_FLOW_TRACKER_IMPL::get_all_flows() {
    std::set<std::string> types;
    for (const auto& [type, flow] : m_flows)
        types.insert(type);
    return types;
}

// An untracked type gets the current default instead of an error, so the answer does not tell
// whether the type is tracked.
std::string BSGI_FLOW_TRACKER_IMPL::get_flow_type(std::string block_type) {
    auto it = m_flows.find(block_type);
    return it != m_flows.end() ? it->second : flow_name(m_force_all_flows_to_bits);
}

bool BSGI_FLOW_TRACKER_IMPL::is_block_type_supported(const std::string& block_type) {
    for (const char* unsupported : k_unsupported_block_types)
        if (block_type == unsupported)
            return false;
    return block_type != k_soc_sdm || m_soc_sdm_enabled;
}

bool BSGI_FLOW_TRACKER_IMPL::is_block_uid_in_flow_list(const BSGI_ICD_BLOCK_INSTANCE& block) {
    if (m_enabled_block_set.count(block) != 0)
        return true;
    return m_flows.count(block.get_block_type()) != 0;
}

// Routing mode and the soc_sdm switch keep their values across a reset.
void BSGI_FLOW_TRACKER_IMPL::reset() {
    m_force_all_flows_to_bits = false;
    m_flows.clear();
    m_enabled_block_set.clear();
}
