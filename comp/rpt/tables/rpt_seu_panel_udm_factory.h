// The working object of the projected SEU FIT table: what one call reads from the device model, the
// device graph and the design, the component groups, and the computation that fills them.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "devstore_dbcm.h"
#include "devstore_dygr.h"
#include "store_cdb_atom.h"
#include "store_cdb_re.h"
#include "tables/rpt_seu_tables.h"
#include "unidev.h"

// A bit type of the device model: the group reporting it, the per-module bit-count trait and its FIT
// rates per 2^20 bits.
struct RPT_SEU_BIT_TRAIT {
    int group = 0;
    std::string bit_type;
    const UDM_BYTE4_TRAIT* bit_count_trait = nullptr;
    double alpha = 0.0;
    double neutron = 0.0;
};

// Instances of a device-model module in the device, used by the design, and used without protection.
struct RPT_SEU_MODULE_USAGE {
    int32_t instances = 0;
    int32_t used = 0;
    int32_t ecc = 0;
};
using RPT_SEU_USAGE_MAP = std::unordered_map<const UDM_MODULE*, RPT_SEU_MODULE_USAGE>;

// Collects the byte-4 traits of group "SEU_FIT" in visit order.
class BIT_COUNT_TRAIT_FINDER : public UDM_SPARSE_TRAIT_VISITOR {
  public:
    explicit BIT_COUNT_TRAIT_FINDER(std::vector<const UDM_BYTE4_TRAIT*>& found) : m_found(found) {}
    using UDM_SPARSE_TRAIT_VISITOR::visit;
    void visit(const UDM_BYTE4_TRAIT& trait) override;

  private:
    std::vector<const UDM_BYTE4_TRAIT*>& m_found;
};

// The recursive bit width of a configuration-bit block: its normal and lent attributes and those of
// its child blocks.
int64_t rpt_seu_sum_block_config_bits(const DBCM_BLOCK& block);

template <typename DB>
class CUT_RPT_SEU_PANEL_UDM_FACTORY_IMPL {
  public:
    CUT_RPT_SEU_PANEL_UDM_FACTORY_IMPL(const DB* db, const DYGR_UDM_TRANSLATOR* translator,
                                       const DYGR_PLACE_INFO* place_info, const DBCM_CHIP* chip,
                                       const CDB_ATOM_NETLIST& netlist, const CDB_RE_ROUTING& routing)
        : m_db(db),
          m_translator(translator),
          m_block_map(&place_info->get_block_map()),
          m_place_info(place_info),
          m_chip(chip),
          m_netlist(&netlist),
          m_routing(&routing),
          m_routing_primitive_cache(*db),
          m_legacy_api(db->get_legacy_api()),
          m_routing_template_graph(db->get_routing_template_graph()) {}

    void initialize_components() { m_groups = rpt_seu_component_catalogue(); }
    // The bit types of the model's "SEU_FIT" traits with their rates and groups; needs the groups.
    void initialize_bit_traits();

    // The groups with their FIT figures.
    std::vector<RPT_SEU_COMPONENT_GROUP>& compute_component_fit(
        std::vector<RPT_SEU_COMPONENT_GROUP>& result) {
        result = m_groups;
        RPT_SEU_USAGE_MAP modules;
        RPT_SEU_USAGE_MAP routing_roots;
        count_module_instances(modules, routing_roots);
        RPT_SEU_COMPONENT& routing = result[0].find_component_by_name("Routing");
        RPT_SEU_COMPONENT& vepi = result[2].find_component_by_name("Vepi FF");
        accumulate_module_bits(result, modules, vepi, nullptr);
        accumulate_module_bits(result, routing_roots, vepi, &routing);
        accumulate_register_bits(result, modules, vepi);
        accumulate_alm_bits(result, modules);
        accumulate_maib_bits(result, modules);
        rpt_seu_apply_avf(result);
        rpt_seu_debug_dump(result);
        return result;
    }

    // Usage per module: non-routing modules into modules, routing roots (and the masters of used
    // routing nodes inside IPs) into routing_roots.
    void count_module_instances(RPT_SEU_USAGE_MAP& modules, RPT_SEU_USAGE_MAP& routing_roots);
    // The master modules of the RAM blocks whose memories use error correction.
    void collect_ecc_ram_modules(std::set<const UDM_MODULE*>& modules);

    // Raw bits of every module of the map; used and unprotected bits except for LAB, MLAB and MAIB.
    void accumulate_module_bits(std::vector<RPT_SEU_COMPONENT_GROUP>& result, const RPT_SEU_USAGE_MAP& usage,
                                RPT_SEU_COMPONENT& vepi, RPT_SEU_COMPONENT* routing);
    // Register bits from the register atoms.
    void accumulate_register_bits(std::vector<RPT_SEU_COMPONENT_GROUP>& result,
                                  const RPT_SEU_USAGE_MAP& usage, RPT_SEU_COMPONENT& vepi);
    // LAB and MLAB bits from the used ALMs.
    void accumulate_alm_bits(std::vector<RPT_SEU_COMPONENT_GROUP>& result, const RPT_SEU_USAGE_MAP& usage);
    // MAIB bits from the used MAIB blocks.
    void accumulate_maib_bits(std::vector<RPT_SEU_COMPONENT_GROUP>& result, const RPT_SEU_USAGE_MAP& usage);

    // The configuration bits of the module's block (its normal and lent attributes); 0 without one.
    int64_t get_module_config_bits(const UDM_MODULE* module) const;
    // The configuration bits of the LAB's or MLAB's control block, with its child blocks.
    int64_t get_lcb_config_bits(const UDM_MODULE* module) const;
    // One key per ALM: the LAB position and the half (z / 6) of the ALM location.
    int32_t get_alm_key(unsigned location_index) const;

    const std::vector<RPT_SEU_COMPONENT_GROUP>& get_groups() const { return m_groups; }
    const std::vector<RPT_SEU_BIT_TRAIT>& get_bit_traits() const { return m_bit_traits; }
    const DB* get_db() const { return m_db; }
    const DBCM_CHIP* get_chip() const { return m_chip; }

  private:
    // Adds n bits of the trait to the column (0 raw, 1 used, 2 ecc) of the component.
    void add_bits(RPT_SEU_COMPONENT& component, const RPT_SEU_BIT_TRAIT& trait, int column, int64_t n);
    // The block locations of the RAM atoms using error correction, ascending.
    std::set<unsigned> collect_ecc_ram_blocks() const;
    // The site of a location index; null for one that names no site.
    const DYGR_PLACE_SITE* site_of(unsigned location_index) const;
    // The block location of a location index; -1 when the block map has none.
    int64_t block_of(unsigned location_index) const;

    const DB* m_db;
    const DYGR_UDM_TRANSLATOR* m_translator;
    const std::unordered_map<unsigned, unsigned>* m_block_map;
    const DYGR_PLACE_INFO* m_place_info;
    const DBCM_CHIP* m_chip;
    const CDB_ATOM_NETLIST* m_netlist;
    const CDB_RE_ROUTING* m_routing;
    UDM_DB_ROUTING_PRIMITIVE_CACHE m_routing_primitive_cache;
    const UDM_LEGACY_API* m_legacy_api;
    const UDM_ROUTING_TEMPLATE_GRAPH* m_routing_template_graph;
    std::vector<RPT_SEU_BIT_TRAIT> m_bit_traits;
    std::vector<RPT_SEU_COMPONENT_GROUP> m_groups;
};

// The device-wide rate of the bit type: the float trait prefix + bit type (internal error without one).
template <typename DB>
double rpt_seu_get_fit_rate(const CUT_RPT_SEU_PANEL_UDM_FACTORY_IMPL<DB>& factory, const char* prefix,
                            const std::string& bit_type);
// Whether the configuration-bit instance of the name has "powerdown_mode" "FALSE".
template <typename DB>
bool rpt_seu_is_powerdown_mode_false(const CUT_RPT_SEU_PANEL_UDM_FACTORY_IMPL<DB>& factory, KSYM instance);

extern template class CUT_RPT_SEU_PANEL_UDM_FACTORY_IMPL<UDM_DB>;
