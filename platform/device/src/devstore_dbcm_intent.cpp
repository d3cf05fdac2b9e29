// Intents, flattening, RPI settings and firmware bits of devstore_dbcm.h.
#include <algorithm>
#include <array>
#include <string_view>

#include "devstore_dbcm.h"

namespace {

// A shared empty vector lets the get_bitvec lookups return a reference on a miss; a temporary
// returned there would dangle. The static is built on first use and then kept until program exit.
const KTL_BOOL_VECTOR& no_bits() {
    static const KTL_BOOL_VECTOR s_none;
    return s_none;
}

}  // namespace

// Collects names by climbing m_parent from this instance, so the chain is leaf first and must be
// read backwards to put the topmost instance at the front. Both unnamed flags are ignored.
std::string DBCM_INSTANCE::get_path_str(const std::string& separator, bool, bool) const {
    std::vector<const DBCM_INSTANCE*> chain;
    for (const DBCM_INSTANCE* instance = this; instance != nullptr; instance = instance->m_parent)
        chain.push_back(instance);
    std::string path;
    // The separator goes in only once path holds text, so three levels a, b, c with separator "/"
    // give "a/b/c", with none at either end.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        path += (path.empty() ? "" : separator) + (*it)->get_name().str();
    return path;
}

// A miss yields the shared empty vector, so a caller cannot tell an absent attribute from one
// stored with no bits.
const KTL_BOOL_VECTOR& DBCM_INSTANCE::get_bitvec(KSYM attribute) const {
    auto it = m_bitvecs.find(attribute);
    return it == m_bitvecs.end() ? no_bits() : it->second;
}

const KTL_BOOL_VECTOR& DBCM_FLATTENED_INSTANCE::get_bitvec(KSYM attribute) const {
    auto it = m_bitvecs.find(attribute);
    return it == m_bitvecs.end() ? no_bits() : it->second;
}

// The -1 for a bad index can go straight into get_path_name, which answers it with an empty
// string.
int DBCM_FLAT_INTENT::get_path_index_for_attribute(int index) const {
    return index >= 0 && index < get_nattributes() ? m_attributes[static_cast<size_t>(index)].path_index : -1;
}

std::string DBCM_FLAT_INTENT::get_path_name(int path_index) const {
    return path_index >= 0 && static_cast<size_t>(path_index) < m_paths.size()
               ? m_paths[static_cast<size_t>(path_index)]
               : std::string();
}

std::string DBCM_FLAT_INTENT::get_attribute_name(int index) const {
    return get_attribute_symbol(index).str();
}

KSYM DBCM_FLAT_INTENT::get_attribute_symbol(int index) const {
    return index >= 0 && index < get_nattributes() ? m_attributes[static_cast<size_t>(index)].name : KSYM();
}

// Codes are those set by DBCM_FLATTENER::flatten: 0 custom, 1 direct, 2 neither flag set; -1 marks
// an index out of range.
int DBCM_FLAT_INTENT::get_attribute_type(int index) const {
    return index >= 0 && index < get_nattributes() ? m_attributes[static_cast<size_t>(index)].type : -1;
}

DBCM_FLAT_INTENT DBCM_FLATTENER::flatten(const DBCM_INTENT& intent) const {
    ++m_flatten_count;
    DBCM_FLAT_INTENT flat;
    flat.m_type = intent.get_intent_name();
    for (const DBCM_INTENT::ATTRIBUTE& attribute : intent.get_attribute_table()) {
        // Equal paths share one entry, kept in order of first appearance: attributes on paths a,
        // b, a get path indexes 0, 1, 0.
        auto path = std::find(flat.m_paths.begin(), flat.m_paths.end(), attribute.path);
        // Inserting can move the storage, so path must take the returned iterator for the index
        // subtraction below to stay valid.
        if (path == flat.m_paths.end())
            path = flat.m_paths.insert(flat.m_paths.end(), attribute.path);
        // Custom is tested first and wins when both flags are set.
        flat.m_attributes.push_back({attribute.attribute,
                                     attribute.custom   ? 0
                                     : attribute.direct ? 1
                                                        : 2,
                                     static_cast<int>(path - flat.m_paths.begin())});
    }
    return flat;
}

// Looks the instance up by name on each call instead of holding a pointer. The result is null
// without a chip, so callers test it before use.
const DBCM_INSTANCE* DBCM_FLAT_INSTANCE::get_instance() const {
    return m_chip == nullptr ? nullptr : m_chip->get_instance(m_name);
}

bool DBCM_FLAT_INSTANCE::is_attribute_defined(int index) const {
    const DBCM_INSTANCE* instance = get_instance();
    if (instance == nullptr)
        return false;
    const KSYM name = m_intent->get_attribute_symbol(index);
    switch (m_intent->get_attribute_type(index)) {
        case 0:
            return instance->custom_attr_exists_and_set(name);
        case 1:
            return instance->direct_attr_exists_and_set(name);
        // Type 2 accepts either kind of attribute. An out-of-range index also lands here, with a
        // default KSYM as its name.
        default:
            return instance->custom_attr_exists_and_set(name) || instance->direct_attr_exists_and_set(name);
    }
}

KSYM DBCM_FLAT_INSTANCE::get_custom_attribute_value(int index) const {
    const DBCM_INSTANCE* instance = get_instance();
    return instance == nullptr ? KSYM() : instance->get_symbol(m_intent->get_attribute_symbol(index));
}

KTL_BOOL_VECTOR DBCM_FLAT_INSTANCE::get_direct_attribute_value(int index) const {
    const DBCM_INSTANCE* instance = get_instance();
    return instance == nullptr ? KTL_BOOL_VECTOR()
                               : instance->get_bitvec(m_intent->get_attribute_symbol(index));
}

// Matches whole text and is case-sensitive: "on" is accepted, "ON" is not.
bool DBCM::is_standard_setting(KSYM value) {
    static constexpr std::array<std::string_view, 7> k_settings = {"auto",  "on",   "off",    "true",
                                                                   "false", "none", "default"};
    const std::string_view text = value.cname();
    return std::find(k_settings.begin(), k_settings.end(), text) != k_settings.end();
}

bool DBCM_RPI::has_rpi_setting(uint64_t key) const {
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [key](const ENTRY& entry) { return entry.first == key; });
}

// The first entry with the key decides, even if later ones repeat it. False also means no entry,
// which has_rpi_setting can tell apart.
bool DBCM_RPI::get_rpi_bit(uint64_t key) const {
    for (const ENTRY& entry : m_entries)
        if (entry.first == key)
            return entry.second;
    return false;
}

uint64_t DBCM_DEVICE::get_rpi_key(int location, KSYM port_map_name) const {
    // Location fills the upper 32 bits and the symbol id the lower: location 3 with id 5 gives
    // 0x0000000300000005. The halves stay distinct only while the id fits in 32 bits.
    const uint64_t key =
        (static_cast<uint64_t>(static_cast<uint32_t>(location)) << 32) | port_map_name.get_id();
    // Remembers the port name so get_rpi_port_text can turn the key back into text, which the id
    // alone would not allow.
    if (m_rpi_port_texts.find(key) == m_rpi_port_texts.end())
        m_rpi_port_texts.emplace(key, port_map_name.str());
    return key;
}

std::string DBCM_DEVICE::get_rpi_port_text(uint64_t key) const {
    auto it = m_rpi_port_texts.find(key);
    return it == m_rpi_port_texts.end() ? std::string() : it->second;
}

const DBCM_RPI& DBCM_CHIP::get_rpi(int location) const {
    static const DBCM_RPI s_none;
    auto it = m_rpi.find(location);
    return it == m_rpi.end() ? s_none : it->second;
}

void DBCM_CHIP::take_data_rpi_settings() {
    // Port names become symbols and then keys through the device's get_rpi_key, so later lookups
    // must build their keys the same way to match.
    for (const DBCM_CHIP_IMPL::RPI_SETTING& setting : m_impl.take_data_rpi_settings())
        edit_rpi(setting.location)
            .add_setting(m_device.get_rpi_key(setting.location, dbcm_symbol(setting.port)), setting.bit);
}

// The result comes from new and no pointer to it is kept here, so releasing it falls to the
// caller.
DBCM_FLATTENED_INSTANCE* DBCM_CHIP::flatten(const DBCM_INSTANCE& instance) const {
    auto* flattened = new DBCM_FLATTENED_INSTANCE(instance);
    const DBCM_INTENT* intent = instance.get_intent();
    // An instance without an intent is flattened with an empty one. Either way the conditional
    // produces a temporary DBCM_INTENT that dies after this statement, so the callee must not keep
    // a reference to it.
    flattened->set_flattened_data(intent != nullptr ? *intent : DBCM_INTENT(), instance.get_bitvecs());
    return flattened;
}
