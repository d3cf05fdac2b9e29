// The flow tracker's implementation.
#pragma once

#include <map>
#include <set>
#include <string>

#include "bsgi_flow_tracker_sys.h"
#include "netlist/bsgi_icd_block_instance.h"

// The public add_flow takes user text and sorts it into m_flows or m_enabled_block_set; the
// private overload only fills m_flows.
class BSGI_FLOW_TRACKER_IMPL : public BSGI_FLOW_TRACKER {
  public:
    BSGI_FLOW_TRACKER_IMPL() = default;

    void add_flow(const std::string& flow) override;
    void add_all_default_flows() override;
    std::set<std::string> get_all_flows() override;
    std::string get_flow_type(std::string block_type) override;
    // Affects types added later and look-ups of untracked types; entries already in m_flows keep
    // their name.
    void force_all_flows_to_bits() override { m_force_all_flows_to_bits = true; }
    bool is_block_type_supported(const std::string& block_type) override;
    bool is_block_uid_in_flow_list(const BSGI_ICD_BLOCK_INSTANCE& block) override;
    bool is_routing_mode() override { return m_routing_mode; }
    void set_routing_mode() override { m_routing_mode = true; }
    // Refers to the live set, so a later add_flow or reset changes what the caller sees.
    const std::set<BSGI_ICD_BLOCK_INSTANCE>& get_enabled_block_set() override { return m_enabled_block_set; }
    void reset() override;
    void enable_soc_sdm() override { m_soc_sdm_enabled = true; }

  private:
    void add_flow(const std::string& block_type, const std::string& flow_name);

    // Block type to "bcm" or "bits".
    std::map<std::string, std::string> m_flows;
    bool m_force_all_flows_to_bits = false;
    // Blocks given as "instance:<name>", in the flow list whatever their type.
    std::set<BSGI_ICD_BLOCK_INSTANCE> m_enabled_block_set;
    bool m_routing_mode = false;
    // While false, the type soc_sdm counts as unsupported.
    bool m_soc_sdm_enabled = false;
};

// The prefixes of INI bsgi_skip_bcm_with_prefix, read at the first call and kept for the process.
const std::vector<std::string>& bsgi_skip_bcm_prefixes();
