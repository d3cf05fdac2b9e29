// The working object of the projected SEU FIT table: what one call reads from the device model, the
// device graph and the design, the component groups, and the computation that fills them.
#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "devstore_dbcm.h"
#include "devstore_dygr.h"
#include "store_cdb_atom.h"
#include "store_cdb_re.h"
#include "tables/rpt_seu_tables.h"
#include "unidev.h"

// A bit type of the device model and its FIT rates (filled from the model's traits).
struct RPT_SEU_BIT_TRAIT {};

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

    // The groups with their FIT figures.
    std::vector<RPT_SEU_COMPONENT_GROUP>& compute_component_fit(
        std::vector<RPT_SEU_COMPONENT_GROUP>& result) {
        result = m_groups;
        // The components the passes address by name must exist.
        result[0].find_component_by_name("Routing");
        result[2].find_component_by_name("Vepi FF");
        rpt_seu_apply_avf(result);
        rpt_seu_debug_dump(result);
        return result;
    }

    const std::vector<RPT_SEU_COMPONENT_GROUP>& get_groups() const { return m_groups; }

  private:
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
