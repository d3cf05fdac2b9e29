// bitbridge's flow tracker: which device blocks the bridge imports, by block type ("bcm": the
// configuration-bit intent, "bits": the assembled bits) or by instance name, plus the routing mode and
// the soc_sdm switch.
#pragma once

#include <set>
#include <string>
#include <vector>

class BSGI_ICD_BLOCK_INSTANCE;

class BSGI_FLOW_TRACKER {
  public:
    // The one tracker of the process, made at its first use.
    static BSGI_FLOW_TRACKER& get_instance();

    // "instance:<name>" enables that block; any other text is a block type tracked with "bcm" (or
    // "bits" once forced). A type tracked already is an internal error.
    virtual void add_flow(const std::string& flow) = 0;
    // Every supported type of the device's configuration-bit tree whose name begins with none of the
    // prefixes of INI bsgi_skip_bcm_with_prefix.
    virtual void add_all_default_flows() = 0;
    virtual std::set<std::string> get_all_flows() = 0;
    // The type's flow; for an untracked type the one a new flow would get.
    virtual std::string get_flow_type(std::string block_type) = 0;
    virtual void force_all_flows_to_bits() = 0;
    virtual bool is_block_type_supported(const std::string& block_type) = 0;
    virtual bool is_block_uid_in_flow_list(const BSGI_ICD_BLOCK_INSTANCE& block) = 0;
    virtual bool is_routing_mode() = 0;
    virtual void set_routing_mode() = 0;
    virtual const std::set<BSGI_ICD_BLOCK_INSTANCE>& get_enabled_block_set() = 0;
    // Forgets the flows, the enabled blocks and the forcing; the routing mode and soc_sdm stay.
    virtual void reset() = 0;
    virtual void enable_soc_sdm() = 0;
    virtual ~BSGI_FLOW_TRACKER();

  protected:
    BSGI_FLOW_TRACKER() = default;
};

// The block types add_all_default_flows adds, ascending.
std::vector<std::string> bsgi_flow_default_types();
