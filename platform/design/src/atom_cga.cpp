/*
 * Keeps the configuration data of atoms as text in one map per atom and offers typed reads and
 * writes over it. Most accessors turn a number into a map key by adding a base for the value's
 * kind, then go through get_string_data and set_string_data, which check for null and unmodifiable
 * atoms. Reads by symbol first look up the number in a fixed name table, while get_param_value and
 * set_param_value use node traits instead of the map. Separately, cga_write_atm_file lists a
 * netlist in a file and logs the call under a mutex, and cga_init_for records a device family.
 */
#include "atom_cga.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "core_fio.h"
#include "store_cdb_atom.h"
#include "store_hdb.h"

bool CGA_INTERFACE::get_string_data(const CDB_ATOM_NODE* atom, CGA_STRING_ENUM kind,
                                    std::string& value) const {
    // Cleared first, so value is empty after a false return. An atom that has no m_data yet counts
    // as holding nothing.
    value.clear();
    if (atom == nullptr || !atom->m_data)
        return false;
    const auto it = atom->m_data->strings.find(kind);
    if (it == atom->m_data->strings.end())
        return false;
    value = it->second;
    return true;
}

bool CGA_INTERFACE::set_string_data(CDB_ATOM_NODE* atom, CGA_STRING_ENUM kind,
                                    const std::string& value) const {
    if (atom == nullptr || !atom->is_modifiable())
        return false;
    // The data block is created on the first accepted write. The modifiable check comes first, so
    // a refused write does not allocate anything on the atom.
    if (!atom->m_data)
        atom->m_data = std::make_unique<CDB_ATOM_NODE::DATA>();
    atom->m_data->strings[kind] = value;
    return true;
}

namespace {
// Parameters share the atom's string data, above the string kinds.
CGA_STRING_ENUM parameter_kind(CGA_PARAM_ENUM param) {
    // Each kind of value gets a key range 0x10000 wide: parameter 5 becomes 0x10005, and
    // attributes start at 0x20000. A number of 0x10000 or more would run into the next range and
    // collide with another kind of data.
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
    // The size must match exactly, so a parameter that was stored as ordinary text of another
    // length is reported as absent and flags keeps its default state.
    if (!get_string_data(atom, parameter_kind(param), bytes) || bytes.size() != sizeof flags.words)
        return false;
    std::memcpy(flags.words, bytes.data(), sizeof flags.words);
    return true;
}

bool CGA_INTERFACE::set_parameter(CDB_ATOM_NODE* atom, CGA_PARAM_ENUM param, const CGA_FLAGS& flags) const {
    // The words are stored as raw memory, which may contain zero bytes, so the string is built
    // with an explicit length. Changing the size of words makes values stored earlier read as
    // absent.
    return set_string_data(atom, parameter_kind(param),
                           std::string(reinterpret_cast<const char*>(flags.words), sizeof flags.words));
}

bool CGA_INTERFACE::get_bitvec_data(const CDB_ATOM_NODE* atom, CGA_PARAM_ENUM param,
                                    KTL_BOOL_VECTOR& value) const {
    // The vector gets its full COUNT length even when the parameter is missing; the bits then come
    // from a default CGA_FLAGS, and only the return value tells the two cases apart.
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
    // Only plain digits pass, so a sign, a space or an empty text fails. Ten digits are enough for
    // the largest 32-bit value, and the limit also keeps stoull from throwing on overflow.
    if (!get_parameter(atom, param, text) || text.empty() || text.size() > 10 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const unsigned long long number = std::stoull(text);
    // Ten digits can still exceed 32 bits: "4294967295" is accepted, while "4294967296" fails and
    // leaves value at 0.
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
    // Bool and int attributes share the same keys, so an attribute written as the integer 2 reads
    // as false here, though the call still returns true.
    value = text == "1";
    return true;
}

bool CGA_INTERFACE::set_atom_attribute(CDB_ATOM_NODE* atom, int attribute, bool value) const {
    return set_string_data(atom, attribute_kind(attribute), value ? "1" : "0");
}

bool CGA_INTERFACE::get_atom_attribute(const CDB_ATOM_NODE* atom, int attribute, int& value) const {
    std::string text;
    if (!get_string_data(atom, attribute_kind(attribute), text)) {
        // A missing on-chip termination on an input or output buffer reads as 1 and counts as
        // found. Other missing attributes return false and leave value unchanged. The null test is
        // needed because a null atom also gets here, and is_io_ibuf would dereference it.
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
    // One instance serves the whole process and is built on the first call; callers share the
    // pointer and must not delete it.
    static CGA_INTERFACE interface;
    return &interface;
}

// ---- ATM file writer

namespace {

// Log of calls to cga_write_atm_file. The mutex guards calls, so code that touches the vector has
// to hold it.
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
        // The lock covers only the log entry and is released before the file is written. Logging
        // comes first, so calls whose file cannot be opened are recorded too.
        std::lock_guard<std::mutex> lock(atm_file_records().mutex);
        // For hierarchies only its presence is logged, and for the netlist only its address, so an
        // entry does not keep the netlist alive.
        atm_file_records().calls.push_back({file_name, hierarchies != nullptr, chip, family, names, &netlist,
                                            static_cast<int>(use), static_cast<int>(content), first_flag,
                                            second_flag});
    }
    FIO_OUTPUT_FILE output(file_name);
    if (!output.open())
        return false;
    std::ostream& out = output.stream();
    // The header line gives the enums as numbers and the chip only as 1 or 0. "none" stands in
    // when there is no namespace or it has no root.
    out << "atm use " << static_cast<int>(use) << " content " << static_cast<int>(content) << " family "
        << static_cast<int>(family) << " chip " << (chip != nullptr ? 1 : 0) << " names "
        << (names != nullptr && names->get_root() != nullptr ? names->get_root()->get_name() : "none")
        << "\n";
    for (const CDB_ATOM_NODE* atom : netlist.cnodes(CDB_TRAVERSE::LOCAL))
        out << atom->get_id() << ' ' << atom->get_node_type() << ' ' << atom->get_hpath() << ' '
            << atom->get_location_element() << ' '
            << static_cast<int64_t>(atom->is_placed() ? atom->get_location_index() : -1) << '\n';
    // Having written all lines is not yet success; the result is what commit reports.
    return output.commit();
}

std::vector<CGA_ATM_FILE_CALL> cga_atm_file_calls() {
    std::lock_guard<std::mutex> lock(atm_file_records().mutex);
    // Returns a copy made under the lock, so the caller can walk it while other threads add
    // entries.
    return atm_file_records().calls;
}

void cga_clear_atm_file_calls() {
    std::lock_guard<std::mutex> lock(atm_file_records().mutex);
    atm_file_records().calls.clear();
}

// ---- configuration attributes by kind

namespace {

// Times and bit vectors have string-data kinds of their own, above the attributes.
CGA_STRING_ENUM time_kind(int number) {
    // For example, time 2001 is stored under 0x307d1, apart from bool or int attribute 2001 under
    // 0x207d1.
    return static_cast<CGA_STRING_ENUM>(0x30000 + number);
}
CGA_STRING_ENUM bitvec_kind(int number) {
    return static_cast<CGA_STRING_ENUM>(0x40000 + number);
}

// What a name stands for: its number and the kind of value it holds. The kind letter is b for
// bool, i for int, t for time, e for enum and v for bit vector, and a lookup must ask for the same
// letter.
struct CGA_NAMED_ATTRIBUTE {
    char kind;
    int number;
};

const std::unordered_map<std::string, CGA_NAMED_ATTRIBUTE>& named_attributes() {
    // The lambda fills the map once, on the first call; afterwards it is const, so lookups need no
    // lock.
    static const std::unordered_map<std::string, CGA_NAMED_ATTRIBUTE> names = [] {
        std::unordered_map<std::string, CGA_NAMED_ATTRIBUTE> m = {
            {"BOOL_IOPLL_N_CNT_BYPASS_EN", {'b', CGA_BOOL_IOPLL_N_CNT_BYPASS_EN}},
            {"BOOL_IOPLL_M_CNT_BYPASS_EN", {'b', CGA_BOOL_IOPLL_M_CNT_BYPASS_EN}},
            {"BOOL_IOPLL_ENABLE", {'b', CGA_BOOL_IOPLL_ENABLE}},
            {"BOOL_CMU_FPLL_ENABLE", {'b', CGA_BOOL_CMU_FPLL_ENABLE}},
            {"INT_IOPLL_CLOCK_TO_COMPENSATE", {'i', CGA_INT_IOPLL_CLOCK_TO_COMPENSATE}},
            {"INT_CMU_FPLL_L_CNT_DIV", {'i', CGA_INT_CMU_FPLL_L_CNT_DIV}},
            {"INT_IOPLL_N_CNT_HI_DIV", {'i', CGA_INT_IOPLL_N_CNT_HI_DIV}},
            {"INT_IOPLL_N_CNT_LO_DIV", {'i', CGA_INT_IOPLL_N_CNT_LO_DIV}},
            {"INT_IOPLL_M_CNT_HI_DIV", {'i', CGA_INT_IOPLL_M_CNT_HI_DIV}},
            {"INT_IOPLL_M_CNT_LO_DIV", {'i', CGA_INT_IOPLL_M_CNT_LO_DIV}},
            {"INT_CMU_FPLL_M_CNT_DIV", {'i', CGA_INT_CMU_FPLL_M_CNT_DIV}},
            {"INT_CMU_FPLL_N_CNT_DIV", {'i', CGA_INT_CMU_FPLL_N_CNT_DIV}},
            {"TIME_REFERENCE_CLOCK_FREQUENCY", {'t', CGA_TIME_REFERENCE_CLOCK_FREQUENCY}},
            {"TIME_IOPLL_CMP_BUF_DLY", {'t', CGA_TIME_IOPLL_CMP_BUF_DLY}},
            {"TIME_IOPLL_REF_BUF_DLY", {'t', CGA_TIME_IOPLL_REF_BUF_DLY}},
            {"TIME_VCO_FREQUENCY", {'t', CGA_TIME_VCO_FREQUENCY}},
            {"TIME_IOPLL_M_CNT_FINE_DLY", {'t', CGA_TIME_IOPLL_M_CNT_FINE_DLY}},
            {"TIME_IOPLL_M_CNT_COARSE_DLY", {'t', CGA_TIME_IOPLL_M_CNT_COARSE_DLY}},
            {"TIME_IOPLL_N_CNT_FINE_DLY", {'t', CGA_TIME_IOPLL_N_CNT_FINE_DLY}},
            {"TIME_IOPLL_N_CNT_COARSE_DLY", {'t', CGA_TIME_IOPLL_N_CNT_COARSE_DLY}},
            {"TIME_CMU_FPLL_CMP_BUF_DLY", {'t', CGA_TIME_CMU_FPLL_CMP_BUF_DLY}},
            {"TIME_CMU_FPLL_M_CNT_COARSE_DLY", {'t', CGA_TIME_CMU_FPLL_M_CNT_COARSE_DLY}},
            {"TIME_CMU_FPLL_M_CNT_FINE_DLY", {'t', CGA_TIME_CMU_FPLL_M_CNT_FINE_DLY}},
            {"TIME_CMU_FPLL_N_CNT_COARSE_DLY", {'t', CGA_TIME_CMU_FPLL_N_CNT_COARSE_DLY}},
            {"TIME_CMU_FPLL_N_CNT_FINE_DLY", {'t', CGA_TIME_CMU_FPLL_N_CNT_FINE_DLY}},
            {"TIME_CMU_FPLL_REF_BUF_DLY", {'t', CGA_TIME_CMU_FPLL_REF_BUF_DLY}},
            {"ENUM_IOPLL_CLKIN_0_SRC", {'e', CGA_ENUM_IOPLL_CLKIN_0_SRC}},
            {"ENUM_IOPLL_BW_MODE", {'e', CGA_ENUM_IOPLL_BW_MODE}},
            {"ENUM_IOPLL_FEEDBACK", {'e', CGA_ENUM_IOPLL_FEEDBACK}},
            {"ENUM_IOPLL_CLKIN_1_SRC", {'e', CGA_ENUM_IOPLL_CLKIN_1_SRC}},
            {"ENUM_IOPLL_TYPE", {'e', CGA_ENUM_IOPLL_TYPE}},
            {"ENUM_PLL_BANDWIDTH_SELECT", {'e', CGA_ENUM_PLL_BANDWIDTH_SELECT}},
            {"ENUM_PLL_COMPENSATION_MODE", {'e', CGA_ENUM_PLL_COMPENSATION_MODE}},
            {"ENUM_IOPLL_PLL_CLKIN_0_SRC", {'e', CGA_ENUM_IOPLL_PLL_CLKIN_0_SRC}},
            {"ENUM_IOPLL_PLL_CLKIN_1_SRC", {'e', CGA_ENUM_IOPLL_PLL_CLKIN_1_SRC}},
            {"ENUM_CMU_FPLL_DSM_MODE", {'e', CGA_ENUM_CMU_FPLL_DSM_MODE}},
            {"ENUM_CMU_FPLL_PLL_CLKIN_0_SRC", {'e', CGA_ENUM_CMU_FPLL_PLL_CLKIN_0_SRC}},
            {"ENUM_CMU_FPLL_PLL_CLKIN_1_SRC", {'e', CGA_ENUM_CMU_FPLL_PLL_CLKIN_1_SRC}},
            {"BITVEC_CMU_FPLL_FRACTIONAL_DIVISION", {'v', CGA_BITVEC_CMU_FPLL_FRACTIONAL_DIVISION}},
        };
        // Adds the numbered names, with coarse delays on even numbers and the matching fine delay
        // one above. Index 3 gives 2006 and 2007, then 2026 and 2027, 2036 and 2037, and 2043 for
        // the enable. The ranges 2000-2017, 2020-2027, 2030-2037 and 2040-2043 do not overlap, and
        // a higher loop limit must keep it so.
        for (int n = 0; n <= 8; ++n) {
            const std::string c = std::to_string(n);
            m["TIME_IOPLL_C_CNT_" + c + "_COARSE_DLY"] = {'t', 2000 + 2 * n};
            m["TIME_IOPLL_C_CNT_" + c + "_FINE_DLY"] = {'t', 2001 + 2 * n};
            // Only the first pair of names runs up to index 8; the rest stop at 3.
            if (n > 3)
                continue;
            m["TIME_CMU_FPLL_C_CNT_" + c + "_COARSE_DLY"] = {'t', 2020 + 2 * n};
            m["TIME_CMU_FPLL_C_CNT_" + c + "_FINE_DLY"] = {'t', 2021 + 2 * n};
            m["TIME_IOPLL_PLL_COARSE_DLY_" + c] = {'t', 2030 + 2 * n};
            m["TIME_IOPLL_PLL_FINE_DLY_" + c] = {'t', 2031 + 2 * n};
            m["BOOL_IOPLL_PLL_DLY_" + c + "_ENABLE"] = {'b', 2040 + n};
        }
        return m;
    }();
    return names;
}

bool read_bool(const CDB_ATOM_NODE* atom, int number, bool& value) {
    // A failed name lookup arrives as -1. Without this test the key would be 0x20000 - 1 =
    // 0x1ffff, which lies in the parameter range.
    return number >= 0 && cga_current_interface()->get_atom_attribute(atom, number, value);
}
bool read_int(const CDB_ATOM_NODE* atom, int number, int32_t& value) {
    // The local int selects the integer overload, so the on-chip termination default applies here
    // as well. On failure the caller's value is left alone.
    int v = 0;
    if (number < 0 || !cga_current_interface()->get_atom_attribute(atom, number, v))
        return false;
    value = v;
    return true;
}
// A time is kept as "<raw value> <t|f>" (f: a frequency).
bool read_time(const CDB_ATOM_NODE* atom, int number, BIG_TIME& value) {
    std::string text;
    if (number < 0 || !cga_current_interface()->get_string_data(atom, time_kind(number), text))
        return false;
    char* end = nullptr;
    const long long raw = std::strtoll(text.c_str(), &end, 10);
    // For "2500 f" strtoll stops at the space and the letter after it marks a frequency. Testing
    // for the space first keeps end[1] from reading past the terminator; text without a suffix
    // counts as a time.
    value = BIG_TIME::from_raw_ps(static_cast<uint64_t>(raw), *end == ' ' && end[1] == 'f');
    return true;
}

}  // namespace

KSYM CGA_PARAM_SYMBOL(const std::string& name) {
    return KSYM::use(KSYM::use_namespace(ksym_get_debug_string(KSYM_NAMESPACE_CGA_PARAM)), name);
}

// Gives -1 for an empty symbol, a symbol from another namespace, an unknown name, or a known name
// of another kind: TIME_VCO_FREQUENCY asked for as 'i' is not found. The read helpers treat -1 as
// absent.
int cga_find_named_attribute(KSYM name, char kind) {
    if (!name ||
        name.get_namespace() != KSYM::get_namespace_number(ksym_get_debug_string(KSYM_NAMESPACE_CGA_PARAM)))
        return -1;
    const auto it = named_attributes().find(name.str());
    return it != named_attributes().end() && it->second.kind == kind ? it->second.number : -1;
}

bool CGA_INTERFACE::get_bool_data(const CDB_ATOM_NODE* atom, CGA_BOOL_DATA_ENUM attribute,
                                  bool& value) const {
    return read_bool(atom, attribute, value);
}
bool CGA_INTERFACE::get_bool_data(const CDB_ATOM_NODE* atom, KSYM name, bool& value) const {
    return read_bool(atom, cga_find_named_attribute(name, 'b'), value);
}
bool CGA_INTERFACE::get_int_data(const CDB_ATOM_NODE* atom, CGA_INT_DATA_ENUM attribute,
                                 int32_t& value) const {
    return read_int(atom, attribute, value);
}
bool CGA_INTERFACE::get_int_data(const CDB_ATOM_NODE* atom, KSYM name, int32_t& value) const {
    return read_int(atom, cga_find_named_attribute(name, 'i'), value);
}
bool CGA_INTERFACE::get_time_data(const CDB_ATOM_NODE* atom, CGA_TIME_DATA_ENUM attribute,
                                  BIG_TIME& value) const {
    return read_time(atom, attribute, value);
}
bool CGA_INTERFACE::get_time_data(const CDB_ATOM_NODE* atom, KSYM name, BIG_TIME& value) const {
    return read_time(atom, cga_find_named_attribute(name, 't'), value);
}
bool CGA_INTERFACE::get_enum_value(const CDB_ATOM_NODE* atom, CGA_ENUM_DATA_ENUM attribute,
                                   int& value) const {
    // Enum values use the integer attribute store, so an enum and an int with the same number are
    // one and the same entry.
    return get_atom_attribute(atom, attribute, value);
}
bool CGA_INTERFACE::get_bitvec_data(const CDB_ATOM_NODE* atom, CGA_BITVEC_DATA_ENUM attribute,
                                    KTL_BOOL_VECTOR& value) const {
    std::string bits;
    if (!get_string_data(atom, bitvec_kind(attribute), bits))
        return false;
    // Character i is bit i, lowest first, so "011" gives three bits with 1 and 2 set. Unlike the
    // CGA_PARAM_ENUM overload, the vector takes its length from the stored text and is left
    // unchanged when nothing is stored.
    value = KTL_BOOL_VECTOR(bits.size());
    for (size_t i = 0; i < bits.size(); ++i)
        value.set_bit(i, bits[i] == '1');
    return true;
}

// This and the setters below return false when the atom is null or not modifiable, a check made in
// set_string_data.
bool cga_set_bool_data(CDB_ATOM_NODE* atom, int number, bool value) {
    return cga_current_interface()->set_atom_attribute(atom, number, value);
}
bool cga_set_int_data(CDB_ATOM_NODE* atom, int number, int32_t value) {
    return cga_current_interface()->set_atom_attribute(atom, number, static_cast<int>(value));
}
bool cga_set_time_data(CDB_ATOM_NODE* atom, int number, const BIG_TIME& value) {
    // Must stay in step with read_time, which relies on the single space and the letter after it:
    // a raw value of 2500 is stored as "2500 t", or "2500 f" for a frequency.
    return cga_current_interface()->set_string_data(
        atom, time_kind(number),
        std::to_string(value.get_time_value()) + (value.is_frequency() ? " f" : " t"));
}
bool cga_set_enum_data(CDB_ATOM_NODE* atom, int number, int value) {
    return cga_current_interface()->set_atom_attribute(atom, number, value);
}
bool cga_set_bitvec_data(CDB_ATOM_NODE* atom, int number, const KTL_BOOL_VECTOR& value) {
    std::string bits;
    // Bit 0 is written first, the order get_bitvec_data expects. An empty vector is stored as an
    // empty text, which still reads back as found.
    for (size_t i = 0; i < value.size(); ++i)
        bits += value.test(i) ? '1' : '0';
    return cga_current_interface()->set_string_data(atom, bitvec_kind(number), bits);
}

namespace {
// Parameters by symbol are node traits named after the symbol, so they keep across processes.
std::string param_trait(CGA_PARAM_SCOPED_SYMBOL symbol) {
    return std::string("CGA_PARAM::") + symbol.get().cname();
}
}  // namespace

bool CGA_INTERFACE::get_param_value(const CDB_ATOM_NODE* atom, int, CGA_PARAM_SCOPED_SYMBOL symbol,
                                    std::string& value) const {
    value.clear();
    // The symbol is tested before param_trait runs, since that helper calls cname on it. The
    // unnamed int argument has no effect on the result.
    const std::string* found =
        atom != nullptr && symbol.get() ? atom->find_trait(param_trait(symbol)) : nullptr;
    if (found == nullptr)
        return false;
    value = *found;
    return true;
}

bool CGA_INTERFACE::set_param_value(CDB_ATOM_NODE* atom, CGA_PARAM_SCOPED_SYMBOL symbol,
                                    const std::string& value) const {
    // Repeats the null and modifiable checks of set_string_data, because traits do not pass
    // through that method.
    if (atom == nullptr || !atom->is_modifiable() || !symbol.get())
        return false;
    atom->set_trait(param_trait(symbol), value);
    return true;
}

template <>
const KTL_ENUM_TRANSLATOR* ktl_get_translator<CGA_UINT_DATA_ENUM>() {
    // The numbers are sparse, jumping from 19 to 294, so they cannot serve as indexes into an
    // array. The table is built on the first call and the returned pointer stays valid afterwards.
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

// ---- unsigned attributes

namespace {
CGA_STRING_ENUM uint_kind(int number) {
    // These keys are separate from those of get_uint_data for a CGA_PARAM_ENUM, which reads from
    // the 0x10000 range, so neither overload sees what is stored for the other.
    return static_cast<CGA_STRING_ENUM>(0x50000 + number);
}
// Holds a DEV_FAMILY_ENUM as an int and is atomic, so one thread may set it while another reads.
// It is DEV_FAMILY_NONE until cga_init_for is called.
std::atomic<int> g_init_family{DEV_FAMILY_NONE};
}  // namespace

bool CGA_INTERFACE::get_uint_data(const CDB_ATOM_NODE* atom, CGA_UINT_DATA_ENUM attribute,
                                  unsigned& value) const {
    std::string text;
    // A negative attribute would give a key in the bit vector range below. On failure value keeps
    // what the caller had, whereas the parameter overload sets it to 0.
    if (attribute < 0 || !get_string_data(atom, uint_kind(attribute), text))
        return false;
    value = static_cast<unsigned>(std::strtoul(text.c_str(), nullptr, 10));
    return true;
}

bool cga_set_uint_data(CDB_ATOM_NODE* atom, int number, unsigned value) {
    // The sign test comes first and short-circuits, so a negative number writes nothing: -1 would
    // otherwise become key 0x4ffff, a bit vector's.
    return number >= 0 &&
           cga_current_interface()->set_string_data(atom, uint_kind(number), std::to_string(value));
}

void cga_init_for(DEV_FAMILY_ENUM family) {
    // Only records the family; a later call replaces the earlier one.
    g_init_family = family;
}

DEV_FAMILY_ENUM cga_get_init_family() {
    return static_cast<DEV_FAMILY_ENUM>(g_init_family.load());
}
