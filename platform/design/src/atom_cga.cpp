#include "atom_cga.h"

#include <memory>
#include <unordered_map>

#include "store_cdb_atom.h"

bool CGA_INTERFACE::get_string_data(const CDB_ATOM_NODE* atom, CGA_STRING_ENUM kind,
                                    std::string& value) const {
    value.clear();
    if (atom == nullptr || !atom->m_string_data)
        return false;
    const auto it = atom->m_string_data->find(kind);
    if (it == atom->m_string_data->end())
        return false;
    value = it->second;
    return true;
}

bool CGA_INTERFACE::set_string_data(CDB_ATOM_NODE* atom, CGA_STRING_ENUM kind,
                                    const std::string& value) const {
    if (atom == nullptr || !atom->is_modifiable())
        return false;
    if (!atom->m_string_data)
        atom->m_string_data = std::make_unique<std::unordered_map<int, std::string>>();
    (*atom->m_string_data)[kind] = value;
    return true;
}

CGA_INTERFACE* cga_current_interface() {
    static CGA_INTERFACE interface;
    return &interface;
}
