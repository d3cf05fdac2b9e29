/*
 * Keeps a table from atom type to parameter definitions, filled from a built-in list. The shared
 * instance fills itself through reset() when first requested; callers then look types up, replace
 * or remove entries, or reset again. The table owns its definitions, so a looked-up pointer
 * dangles once its entry is replaced, erased or reset.
 */
#include "store_cdb_atom_definition.h"

namespace {

using P = CDB_ATOM_DEFINITION_PARAM;

struct BUILT_IN_DEFINITION {
    CDB_ATOM_TYPE type;
    std::vector<std::pair<const char*, P::TYPE>> params;
};

const std::vector<BUILT_IN_DEFINITION>& built_in_definitions() {
    static const std::vector<BUILT_IN_DEFINITION> definitions = {
        {CDB_ATOM_TYPE_HSSI_RX_PMA,
         {{"rx_termination", P::STRING},
          {"rx_data_rate", P::INTEGER},
          {"rx_dfe_mode", P::STRING},
          {"rx_debug_bits", P::BIT_VECTOR}}},
        {CDB_ATOM_TYPE_HSSI_TX_PMA, {{"tx_vod", P::INTEGER}, {"tx_pre_emphasis", P::BIT_VECTOR}}},
        {CDB_ATOM_TYPE_HSSI_ATX_PLL, {{"pll_bandwidth", P::STRING}, {"pll_output_freq", P::INTEGER}}},
        {CDB_ATOM_TYPE_HSSI_CDR_PLL, {{"pll_bandwidth", P::STRING}}},
        {cdb_hssi_atom_type_of_node_type(183), {{"pma_mode", P::STRING}}},
    };
    return definitions;
}

}  // namespace

// The symbol is made from m_name because name has already been moved from, so m_name must be
// declared before m_symbol in the class.
CDB_ATOM_DEFINITION_PARAM::CDB_ATOM_DEFINITION_PARAM(std::string name, TYPE type, bool valid)
    : m_name(std::move(name)),
      m_type(type),
      m_symbol(KSYM::use(KSYM::use_namespace(CGA_PARAM_NAMESPACE::s_name), m_name)),
      m_valid(valid) {}

CDB_ATOM_DEFINITIONS::CDB_ATOM_DEFINITIONS() {
    reset();
}

CDB_ATOM_DEFINITIONS* CDB_ATOM_DEFINITIONS::get_instance() {
    static CDB_ATOM_DEFINITIONS instance;
    return &instance;
}

const CDB_ATOM_DEFINITION* CDB_ATOM_DEFINITIONS::get_definition(CDB_ATOM_TYPE type) const {
    const auto it = m_definitions.find(type);
    return it != m_definitions.end() ? it->second.get() : nullptr;
}

void CDB_ATOM_DEFINITIONS::set_definition(CDB_ATOM_TYPE type,
                                          std::unique_ptr<CDB_ATOM_DEFINITION> definition) {
    // Null removes the entry, so get_definition() finds a stored definition or returns null for an
    // absent type.
    if (definition == nullptr)
        m_definitions.erase(type);
    else
        m_definitions[type] = std::move(definition);
}

void CDB_ATOM_DEFINITIONS::reset() {
    // Clearing first also drops types added through set_definition() that the built-in list lacks.
    m_definitions.clear();
    for (const BUILT_IN_DEFINITION& built_in : built_in_definitions()) {
        std::vector<P> params;
        for (const auto& [name, type] : built_in.params)
            params.emplace_back(name, type);
        // Assignment by key means a type listed twice would keep its last entry.
        m_definitions[built_in.type] = std::make_unique<CDB_ATOM_DEFINITION>(
            std::make_unique<CDB_ATOM_DEFINITION_PARAMS>(std::move(params)));
    }
}
