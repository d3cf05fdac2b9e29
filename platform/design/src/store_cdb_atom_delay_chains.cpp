// Delay-chain settings of atoms and the delay chains of input terms, kept in the atom's string data.
#include <cstdio>

#include "store_cdb_atom.h"

namespace {

constexpr int k_pad_to_core_type = 8;
constexpr int k_setting_kind_base = 0x01000000;
constexpr int k_iterm_chain_kind_base = 0x02000000;

// One kind per type, output term slot (0 none) and index.
int setting_kind(int type, const CDB_ATOM_OTERM* oterm, int index) {
    // Slot 0 is reserved for settings without an output term, hence the +1 on the port index.
    const int slot = oterm != nullptr ? oterm->get_port_index() + 1 : 0;
    // Index takes bit 0, the slot the bits from 1 and the type those from 18, so slots must stay
    // below 131072. Type 3, port index 4, index 1 gives slot 5 and kind 0x010C000B.
    return k_setting_kind_base + (type << 18) + (slot << 1) + index;
}

// The type limit keeps setting kinds below k_iterm_chain_kind_base: type 15 adds only 0x3C0000. A
// term of another atom is rejected, since its port index would name a slot of this one.
bool valid_setting_key(const CDB_ATOM_NODE* atom, int type, const CDB_ATOM_OTERM* oterm, int index) {
    return type >= 0 && type < 16 && (index == 0 || index == 1) &&
           (oterm == nullptr || oterm->get_atom() == atom);
}

}  // namespace

const std::string* CDB_ATOM_NODE::find_datum(int kind) const {
    if (!m_data)
        return nullptr;
    const auto it = m_data->strings.find(kind);
    return it != m_data->strings.end() ? &it->second : nullptr;
}

// Storage is created on the first write; an unmodifiable atom is left untouched and yields false.
bool CDB_ATOM_NODE::set_datum(int kind, std::string value) {
    if (!is_modifiable())
        return false;
    if (!m_data)
        m_data = std::make_unique<DATA>();
    m_data->strings[kind] = std::move(value);
    return true;
}

bool CDB_ATOM_NODE::has_delay_chain_setting(int type, const CDB_ATOM_OTERM* oterm, int index) const {
    return valid_setting_key(this, type, oterm, index) &&
           find_datum(setting_kind(type, oterm, index)) != nullptr;
}

// An invalid key, a missing entry and unreadable text all give 0, as does a stored 0;
// has_delay_chain_setting() tells a missing entry apart.
int CDB_ATOM_NODE::get_delay_chain_setting(int type, const CDB_ATOM_OTERM* oterm, int index) const {
    const std::string* text =
        valid_setting_key(this, type, oterm, index) ? find_datum(setting_kind(type, oterm, index)) : nullptr;
    int setting = 0;
    if (text != nullptr && std::sscanf(text->c_str(), "%d", &setting) != 1)
        setting = 0;
    return setting;
}

bool CDB_ATOM_NODE::set_delay_chain_setting(int type, const CDB_ATOM_OTERM* oterm, int index, int setting) {
    return valid_setting_key(this, type, oterm, index) &&
           set_datum(setting_kind(type, oterm, index), std::to_string(setting));
}

// Parses the "index setting" text written by set_delay_chain(): "2 5" gives {2, 5}. Both numbers
// must parse and the index be non-negative, otherwise the pair is {-1, -1}.
std::pair<int, int> CDB_ATOM_ITERM::delay_chain_of(int type) const {
    const std::string* text = type == k_pad_to_core_type && m_atom != nullptr
                                  ? m_atom->find_datum(k_iterm_chain_kind_base + m_slot)
                                  : nullptr;
    int index = -1;
    int setting = -1;
    if (text == nullptr || std::sscanf(text->c_str(), "%d %d", &index, &setting) != 2 || index < 0)
        return {-1, -1};
    return {index, setting};
}

bool CDB_ATOM_ITERM::use_delay_chain(int type) const {
    return delay_chain_of(type).first >= 0;
}

int CDB_ATOM_ITERM::get_delay_chain_index(int type) const {
    return delay_chain_of(type).first;
}

// A stored setting may itself be -1, so use_delay_chain() is the test for presence.
int CDB_ATOM_ITERM::get_delay_chain(int type) const {
    return delay_chain_of(type).second;
}

// The kind holds only the term's slot, so a second call overwrites the first chain.
bool CDB_ATOM_ITERM::set_delay_chain(int type, int index, int setting) {
    return type == k_pad_to_core_type && index >= 0 && m_atom != nullptr &&
           m_atom->set_datum(k_iterm_chain_kind_base + m_slot,
                             std::to_string(index) + " " + std::to_string(setting));
}
