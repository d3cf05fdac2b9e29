#include "atom_cga.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "store_cdb_atom.h"
#include "store_hdb.h"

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

namespace {
// Parameters share the atom's string data, above the string kinds.
CGA_STRING_ENUM parameter_kind(CGA_PARAM_ENUM param) {
    return static_cast<CGA_STRING_ENUM>(0x10000 + param);
}
}  // namespace

bool CGA_INTERFACE::get_parameter(const CDB_ATOM_NODE* atom, CGA_PARAM_ENUM param, std::string& value) const {
    return get_string_data(atom, parameter_kind(param), value);
}

bool CGA_INTERFACE::set_parameter(CDB_ATOM_NODE* atom, CGA_PARAM_ENUM param, const std::string& value) const {
    return set_string_data(atom, parameter_kind(param), value);
}

bool CGA_INTERFACE::get_parameter(const CDB_ATOM_NODE* atom, CGA_PARAM_ENUM param, CGA_FLAGS& flags) const {
    flags = CGA_FLAGS();
    std::string bytes;
    if (!get_string_data(atom, parameter_kind(param), bytes) || bytes.size() != sizeof flags.words)
        return false;
    std::memcpy(flags.words, bytes.data(), sizeof flags.words);
    return true;
}

bool CGA_INTERFACE::set_parameter(CDB_ATOM_NODE* atom, CGA_PARAM_ENUM param, const CGA_FLAGS& flags) const {
    return set_string_data(atom, parameter_kind(param),
                           std::string(reinterpret_cast<const char*>(flags.words), sizeof flags.words));
}

bool CGA_INTERFACE::get_bitvec_data(const CDB_ATOM_NODE* atom, CGA_PARAM_ENUM param,
                                    KTL_BOOL_VECTOR& value) const {
    value = KTL_BOOL_VECTOR(CGA_FLAGS::COUNT);
    CGA_FLAGS flags;
    const bool found = get_parameter(atom, param, flags);
    for (int flag = 0; flag < CGA_FLAGS::COUNT; ++flag)
        value.set_bit(static_cast<size_t>(flag), flags.test(flag));
    return found;
}

bool CGA_INTERFACE::get_uint_data(const CDB_ATOM_NODE* atom, CGA_PARAM_ENUM param, unsigned& value) const {
    value = 0;
    std::string text;
    if (!get_parameter(atom, param, text) || text.empty() || text.size() > 10 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const unsigned long long number = std::stoull(text);
    if (number > 0xffffffffull)
        return false;
    value = static_cast<unsigned>(number);
    return true;
}

namespace {
// Boolean attributes share the atom's string data, above the parameters.
constexpr int k_on_chip_termination = 19;
constexpr int k_termination_off = 1;

CGA_STRING_ENUM attribute_kind(int attribute) {
    return static_cast<CGA_STRING_ENUM>(0x20000 + attribute);
}
}  // namespace

bool CGA_INTERFACE::get_atom_attribute(const CDB_ATOM_NODE* atom, int attribute, bool& value) const {
    std::string text;
    if (!get_string_data(atom, attribute_kind(attribute), text))
        return false;
    value = text == "1";
    return true;
}

bool CGA_INTERFACE::set_atom_attribute(CDB_ATOM_NODE* atom, int attribute, bool value) const {
    return set_string_data(atom, attribute_kind(attribute), value ? "1" : "0");
}

bool CGA_INTERFACE::get_atom_attribute(const CDB_ATOM_NODE* atom, int attribute, int& value) const {
    std::string text;
    if (!get_string_data(atom, attribute_kind(attribute), text)) {
        if (attribute != k_on_chip_termination || atom == nullptr ||
            !(atom->is_io_ibuf() || atom->is_io_obuf()))
            return false;
        value = k_termination_off;
        return true;
    }
    value = std::atoi(text.c_str());
    return true;
}

bool CGA_INTERFACE::set_atom_attribute(CDB_ATOM_NODE* atom, int attribute, int value) const {
    return set_string_data(atom, attribute_kind(attribute), std::to_string(value));
}

CGA_INTERFACE* cga_current_interface() {
    static CGA_INTERFACE interface;
    return &interface;
}

// ---- ATM file writer

namespace {

struct CGA_ATM_FILE_RECORDS {
    std::mutex mutex;
    std::vector<CGA_ATM_FILE_CALL> calls;
};

CGA_ATM_FILE_RECORDS& atm_file_records() {
    static CGA_ATM_FILE_RECORDS records;
    return records;
}

}  // namespace

bool cga_write_atm_file(const std::string& file_name, const std::vector<std::string>* hierarchies,
                        CDB_CHIP_DB_ENTRY* chip, DEV_FAMILY_ENUM family, HDB_NAMESPACE* names,
                        const CDB_ATOM_NETLIST& netlist, CGA_ATM_FILE_INTENDED_USE_ENUM use,
                        CGA_ATM_FILE_CONTENT_TYPE_ENUM content, bool first_flag, bool second_flag) {
    {
        std::lock_guard<std::mutex> lock(atm_file_records().mutex);
        atm_file_records().calls.push_back({file_name, hierarchies != nullptr, chip, family, names, &netlist,
                                            static_cast<int>(use), static_cast<int>(content), first_flag,
                                            second_flag});
    }
    std::ofstream out(file_name, std::ios::trunc);
    out << "atm use " << static_cast<int>(use) << " content " << static_cast<int>(content) << " family "
        << static_cast<int>(family) << " chip " << (chip != nullptr ? 1 : 0) << " names "
        << (names != nullptr && names->get_root() != nullptr ? names->get_root()->get_name() : "none")
        << "\n";
    for (const CDB_ATOM_NODE* atom : netlist.cnodes(CDB_TRAVERSE::LOCAL))
        out << atom->get_id() << ' ' << atom->get_node_type() << ' ' << atom->get_hpath() << ' '
            << atom->get_location_element() << ' '
            << static_cast<int64_t>(atom->is_placed() ? atom->get_location_index() : -1) << '\n';
    return static_cast<bool>(out);
}

std::vector<CGA_ATM_FILE_CALL> cga_atm_file_calls() {
    std::lock_guard<std::mutex> lock(atm_file_records().mutex);
    return atm_file_records().calls;
}

void cga_clear_atm_file_calls() {
    std::lock_guard<std::mutex> lock(atm_file_records().mutex);
    atm_file_records().calls.clear();
}

template <>
const KTL_ENUM_TRANSLATOR* ktl_get_translator<CGA_UINT_DATA_ENUM>() {
    static const KTL_ENUM_TRANSLATOR k_translator({
        {12, "PAD_TO_CORE_DELAY_CHAIN_0"},
        {13, "PAD_TO_CORE_DELAY_CHAIN_1"},
        {14, "TCO_DELAY_CHAIN"},
        {15, "PAD_TO_INPUT_REGISTER_DELAY_CHAIN"},
        {16, "TCOE_DELAY_CHAIN"},
        {17, "DQS_LOCAL_CLOCK_DELAY_CHAIN"},
        {18, "NDQS_LOCAL_CLOCK_DELAY_CHAIN"},
        {19, "DQSOUT_DELAY_CHAIN"},
        {294, "PAD_TO_INPUT_REGISTER_DELAY_CHAIN_0"},
        {296, "PAD_TO_INPUT_REGISTER_DELAY_CHAIN_1"},
        {300, "T1_DELAY_CHAIN_OE"},
        {301, "T10_DELAY_CHAIN_OCT"},
        {302, "T11_DELAY_CHAIN_OCT"},
        {303, "T9_DELAY_CHAIN_OCT_OE"},
        {304, "T7_DELAY_CHAIN_OE"},
        {305, "T9_DELAY_CHAIN_OE_0"},
        {430, "DQS_ENABLE_DELAY_CHAIN"},
        {431, "DQS_DISABLE_DELAY_CHAIN"},
        {446, "PAD_TO_CORE_DUAL_DELAY_CHAIN_0"},
        {447, "PAD_TO_CORE_DUAL_DELAY_CHAIN_1"},
        {448, "INPUT_DELAY_CHAIN_FINE"},
        {449, "OUTPUT_DELAY_CHAIN_FINE"},
    });
    return &k_translator;
}
