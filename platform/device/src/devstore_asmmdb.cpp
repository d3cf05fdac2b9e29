/*
 * Keeps, for each base device name, a table of block types whose fields each hold a list of
 * segment widths. The registry makes a factory the first time its name is asked for, and a new
 * factory starts with the default types. A type's id is its position in the table; the code here
 * appends types and does not remove them, so an id keeps its meaning. Lookups with an unknown id
 * or kind give empty results, and edits to an unknown id do nothing.
 */
#include "devstore_asmmdb.h"

#include <utility>

const std::vector<std::string>& ASMMDB_ITYPE_FACTORY::k_default_types() {
    static const std::vector<std::string> types = {"la_lab",    "la_mlab",        "iopll_top",
                                                   "hssi_tile", "io48tilelvds_0", "ufi_esramt"};
    return types;
}

const std::vector<int>& ASMMDB_ITYPE_FACTORY::k_field_kinds() {
    static const std::vector<int> kinds = {2, 3, 4, 6, 8, 9};
    return kinds;
}

ASMMDB_ITYPE_FACTORY::ASMMDB_ITYPE_FACTORY(std::string base_device_name)
    : m_base_device_name(std::move(base_device_name)) {
    for (const std::string& name : k_default_types())
        add_type(name);
}

int ASMMDB_ITYPE_FACTORY::find_type(const std::string& name) const {
    for (size_t id = 0; id < m_types.size(); ++id)
        if (m_types[id].name == name)
            return static_cast<int>(id);
    return -1;
}

std::string ASMMDB_ITYPE_FACTORY::get_type_name(int id) const {
    return id >= 0 && id < get_type_count() ? m_types[id].name : std::string();
}

// A name already in the table gives back its existing id and keeps its widths, so edits made with
// set_segment_widths survive a second add.
int ASMMDB_ITYPE_FACTORY::add_type(const std::string& name) {
    if (const int id = find_type(name); id >= 0)
        return id;
    TYPE type{name, {}};
    for (int kind : k_field_kinds())
        type.fields[kind] = {4, 3};
    m_types.push_back(std::move(type));
    return get_type_count() - 1;
}

std::vector<int> ASMMDB_ITYPE_FACTORY::get_field_kinds(int id) const {
    std::vector<int> kinds;
    if (id >= 0 && id < get_type_count())
        for (const auto& [kind, widths] : m_types[id].fields)
            kinds.push_back(kind);
    return kinds;
}

std::vector<int> ASMMDB_ITYPE_FACTORY::get_segment_widths(int id, int kind) const {
    if (id < 0 || id >= get_type_count())
        return {};
    auto it = m_types[id].fields.find(kind);
    return it == m_types[id].fields.end() ? std::vector<int>() : it->second;
}

void ASMMDB_ITYPE_FACTORY::set_segment_widths(int id, int kind, std::vector<int> widths) {
    if (id >= 0 && id < get_type_count())
        m_types[id].fields[kind] = std::move(widths);
}

void ASMMDB_ITYPE_FACTORY::remove_field(int id, int kind) {
    if (id >= 0 && id < get_type_count())
        m_types[id].fields.erase(kind);
}

ASMMDB_ITYPE_FACTORY* ASMMDB_TYPE_FACTORY_REGISTRY::get_factory(const std::string& base_device_name) {
    // operator[] leaves a null pointer for a new name, which is filled at once, so later calls for
    // that name get the same factory.
    std::unique_ptr<ASMMDB_ITYPE_FACTORY>& factory = m_factories[base_device_name];
    if (factory == nullptr)
        factory = std::make_unique<ASMMDB_ITYPE_FACTORY>(base_device_name);
    return factory.get();
}

ASMMDB_TYPE_FACTORY_REGISTRY* asmmdb_get_type_factory_registry() {
    static ASMMDB_TYPE_FACTORY_REGISTRY registry;
    return &registry;
}

ASMM_IEXTERNALS::IATTRIBUTES_TO_BITS::~IATTRIBUTES_TO_BITS() = default;
