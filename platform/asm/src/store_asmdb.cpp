/*
 * Converts architecture group and block types to and from their names, and builds the die
 * description a device needs for turning element settings into bit addresses. The die is assembled
 * from the device's block and group data on first request and then kept. Its groups compute
 * addresses from a base address and a fixed number of bits per element, and append the resulting
 * settings to a stream supplied by the caller.
 */
#include "store_asmdb.h"

#include <cstdlib>
#include <iterator>

#include "core_gen.h"
#include "devstore_dev.h"

namespace {

// The position in each table is the enum value, for lookups in both directions. A new name must go
// at the index its enumerator has, or names and types drift apart.
const char* const k_type_names[] = {"NONE", "LUT", "MUX", "SWITCH", "CLKMUX", "RAMMUX"};
const char* const k_block_type_names[] = {"BLOCK_NO_TYPE", "LAB", "MLAB", "IOPLL", "HSSI", "M20K"};

template <size_t N>
int index_of(const char* const (&names)[N], const std::string& name) {
    for (size_t i = 0; i < N; ++i)
        if (gen_stricmp(names[i], name.c_str()) == 0)
            return static_cast<int>(i);
    // With no match the result is -1. The by_string functions cast it to the enum, the exists
    // functions report it as false, and asmdb_get_debug_string turns it into an empty text.
    return -1;
}

}  // namespace

std::string asmdb_get_debug_string(ASMDB_ARCH_GROUP_TYPE type) {
    return type >= 0 && static_cast<size_t>(type) < std::size(k_type_names) ? k_type_names[type] : "";
}

std::string asmdb_get_debug_string(ASMDB_ARCH_GROUP_BLOCK_TYPE type) {
    return type >= 0 && static_cast<size_t>(type) < std::size(k_block_type_names) ? k_block_type_names[type]
                                                                                  : "";
}

ASMDB_ARCH_GROUP_TYPE asmdb_get_asmdb_arch_group_type_by_string(const std::string& name) {
    return static_cast<ASMDB_ARCH_GROUP_TYPE>(index_of(k_type_names, name));
}

ASMDB_ARCH_GROUP_BLOCK_TYPE asmdb_get_asmdb_arch_group_block_type_by_string(const std::string& name) {
    return static_cast<ASMDB_ARCH_GROUP_BLOCK_TYPE>(index_of(k_block_type_names, name));
}

bool asmdb_exists_asmdb_arch_group_type_by_string(const std::string& name) {
    return index_of(k_type_names, name) >= 0;
}

bool asmdb_exists_asmdb_arch_group_block_type_by_string(const std::string& name) {
    return index_of(k_block_type_names, name) >= 0;
}

// Returns a die owned by this object, the same one on later calls, so data that changes after the
// first call is not picked up. Null means there is no device data.
ASMDB_DIE* DEV_ASM_INFO::get_asmdb_die() {
    const DEV_ASM_DATA* data = get_data();
    if (data == nullptr)
        return nullptr;
    if (m_die == nullptr) {
        // Filled as a local and stored last, so an exception on the way leaves m_die null and the
        // next call starts again.
        auto die = std::make_shared<ASMDB_DIE>();
        die->set_version_strings(data->rba_version, data->bvp_version);
        for (const DEV_ASM_BLOCK_DATA& block : data->blocks)
            die->add_block_info(static_cast<ASMDB_ARCH_GROUP_BLOCK_TYPE>(block.block_type),
                                ASMDB_BLOCK_INFO(block.version, block.icd_name));
        for (const DEV_ASM_GROUP_DATA& g : data->groups) {
            ASMDB_ARCH_GROUP::SPEC spec;
            spec.type = static_cast<ASMDB_ARCH_GROUP_TYPE>(g.type);
            spec.index = g.index;
            spec.block_type = static_cast<ASMDB_ARCH_GROUP_BLOCK_TYPE>(g.block_type);
            spec.size = g.size;
            spec.bits_per_element = g.bits_per_element;
            spec.base_address = g.base_address;
            spec.bcm_block_type = static_cast<ASMDB_ARCH_GROUP_BLOCK_TYPE>(g.bcm_block_type);
            die->add_arch_group(std::make_unique<ASMDB_ARCH_GROUP>(spec));
        }
        m_die = std::move(die);
    }
    return m_die.get();
}

ASMDB_DIRT* DEV_ASM_INFO::get_asmdb_dirt() {
    if (get_data() == nullptr)
        return nullptr;
    if (m_dirt == nullptr)
        m_dirt = std::make_shared<ASMDB_DIRT>();
    return m_dirt.get();
}

ASMDB_ARCH_GROUP_BASE::~ASMDB_ARCH_GROUP_BASE() = default;

bool ASMDB_ARCH_GROUP::is_select_legal(int group_index, uint32_t arg, const ASMDB_SETTING_STREAMS&) const {
    // The argument must fit the element: with 3 bits, 7 is legal and 8 is not. The shift needs
    // bits_per_element to be below 32.
    return group_index >= 0 && group_index < m_spec.size && (arg >> m_spec.bits_per_element) == 0;
}

// Appends one setting per bit, lowest bit first, without checking the range. With base 100, 3 bits
// per element, index 2 and arg 5, the addresses 106, 107 and 108 get 1, 0 and 1.
void ASMDB_ARCH_GROUP::get_element_settings(int group_index, uint32_t arg,
                                            ASMDB_SETTING_STREAMS& settings) const {
    const int32_t first = m_spec.base_address + group_index * m_spec.bits_per_element;
    for (int b = 0; b < m_spec.bits_per_element; ++b)
        settings.push_back({first + b, static_cast<uint8_t>((arg >> b) & 1u)});
}

// Here arg picks a single bit of the element and value is what it gets. With base 100, 4 bits per
// element, index 1 and arg 6, the element starts at 104 and 6 % 4 = 2 gives address 106.
// bits_per_element must not be 0.
void ASMDB_ARCH_GROUP::get_ram_select_settings(int group_index, uint32_t arg, bool value,
                                               ASMDB_SETTING_STREAMS& settings) const {
    const int32_t first = m_spec.base_address + group_index * m_spec.bits_per_element;
    settings.push_back({first + static_cast<int32_t>(arg % static_cast<uint32_t>(m_spec.bits_per_element)),
                        static_cast<uint8_t>(value ? 1 : 0)});
}

void ASMDB_ARCH_GROUP::get_all_element_settings(uint32_t arg, ASMDB_SETTING_STREAMS& settings) const {
    for (int e = 0; e < m_spec.size; ++e)
        get_element_settings(e, arg, settings);
}

void ASMDB_ARCH_GROUP::get_all_element_settings(const std::string& arg_string,
                                                ASMDB_SETTING_STREAMS& settings) const {
    char* end = nullptr;
    const unsigned long arg = std::strtoul(arg_string.c_str(), &end, 10);
    // The text has to be a decimal number up to its end. An empty text or one like "12x" appends
    // nothing, and the caller gets no error.
    if (arg_string.empty() || *end != '\0')
        return;
    get_all_element_settings(static_cast<uint32_t>(arg), settings);
}

// The die keeps ownership of the group, and a position outside the list gives null.
const ASMDB_ARCH_GROUP_BASE* ASMDB_DIE::get_arch_group(int position) const {
    return position >= 0 && position < get_num_groups() ? m_groups[static_cast<size_t>(position)].get()
                                                        : nullptr;
}
