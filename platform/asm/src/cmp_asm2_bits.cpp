// The assembler model of cmp_asm2.h: register, bcm-to-bits converter, instance and bit model.
#include <algorithm>
#include <limits>

#include "cmp_asm2.h"
#include "devstore_dbcm.h"

void ASM2_IREGISTER::set_device(int device, int part) {
    m_registry->record_device(device, part);
}

void ASM2_IREGISTER::set_mode(int mode) {
    m_registry->record_mode(mode);
}

std::unique_ptr<ASM2_IREGISTER> cmp_asm2_create_iregister(ASMMDB_TYPE_FACTORY_REGISTRY* registry) {
    return std::make_unique<ASM2_IREGISTER>(registry);
}

std::unique_ptr<ASMM_IEXTERNALS::IATTRIBUTES_TO_BITS> cmp_asm2_create_bcm2bits(
    const std::string& family_name, const std::string& base_device_name) {
    return std::make_unique<ASMM_IEXTERNALS::IATTRIBUTES_TO_BITS>(family_name, base_device_name);
}

std::unique_ptr<ASM2_IINSTANCE> cmp_asm2_create_iinstance_deprecated(
    ASMMDB_ITYPE_FACTORY* factory, ASMM_IEXTERNALS::IATTRIBUTES_TO_BITS* bcm2bits) {
    return std::make_unique<ASM2_IINSTANCE>(factory, bcm2bits);
}

// ---- bits ----

ASM2_ABITS_FIELD::ASM2_ABITS_FIELD(std::vector<int> segment_widths) : m_widths(std::move(segment_widths)) {
    // The sum is kept in long long so that large segment widths cannot overflow int before the cap
    // below is applied.
    long long size = 0;
    for (int& width : m_widths) {
        // A negative width is written back as zero, so m_widths and the total agree and
        // make_word_field later sees the corrected value.
        width = std::max(width, 0);
        size += width;
    }
    // Positions are ints throughout, so the size is capped at the largest int. All positions start
    // as UNDEFINED, which is neither SET nor CLEAR.
    m_values.assign(static_cast<size_t>(std::min<long long>(size, std::numeric_limits<int>::max())),
                    UNDEFINED);
}

// Reads in one of two addressing modes. In a word field i is the word and j the bit within it, so
// with a word width of 8 the pair (2, 3) reads element 2 * 8 + 3 = 19. In a plain field i is the
// position itself and j has to be 0. Anything out of range reads as UNDEFINED.
ASM2_ABITS_FIELD::VALUE ASM2_ABITS_FIELD::get_value(int i, int j) const {
    if (is_word_field()) {
        if (i < 0 || j < 0 || i >= get_word_count() || j >= m_word_width)
            return UNDEFINED;
        return m_values[static_cast<size_t>(i) * static_cast<size_t>(m_word_width) + static_cast<size_t>(j)];
    }
    if (j != 0 || i < 0 || i >= get_size())
        return UNDEFINED;
    return m_values[static_cast<size_t>(i)];
}

// Takes a flat position in both kinds of field, unlike get_value: bit 3 of word 2 at width 8 is
// written as position 19. An out-of-range position changes nothing and returns false.
bool ASM2_ABITS_FIELD::set_value(int i, VALUE value) {
    if (i < 0 || i >= get_size())
        return false;
    m_values[static_cast<size_t>(i)] = value;
    return true;
}

const ASM2_ABITS_FIELD* ASM2_ABITS::get_field(int kind) const {
    auto it = m_fields.find(kind);
    return it == m_fields.end() ? nullptr : &it->second;
}

ASM2_ABITS_FIELD* ASM2_ABITS::get_field(int kind) {
    auto it = m_fields.find(kind);
    return it == m_fields.end() ? nullptr : &it->second;
}

std::vector<int> ASM2_ABITS::get_segment_widths(int kind) const {
    const ASM2_ABITS_FIELD* field = get_field(kind);
    return field == nullptr ? std::vector<int>() : field->get_segment_widths();
}

// Adding a kind that is already present replaces the field and drops the values it held.
void ASM2_ABITS::add_field(int kind, std::vector<int> segment_widths) {
    m_fields.insert_or_assign(kind, ASM2_ABITS_FIELD(std::move(segment_widths)));
    // This has to follow the insertion, since it resizes the stored field and not the temporary it
    // was made from.
    if (ASM2_ABITS_FIELD::is_word_kind(kind))
        m_fields.at(kind).make_word_field();
}

// Turns the field into equal words that all take the first segment's width: widths 8, 8, 8 give
// three words and 24 positions. The values are laid out anew as UNDEFINED, so this must run before
// any bit is set.
void ASM2_ABITS_FIELD::make_word_field() {
    m_word_width = m_widths.empty() ? 0 : m_widths.front();
    const long long size = static_cast<long long>(m_widths.size()) * m_word_width;
    m_values.assign(static_cast<size_t>(std::min<long long>(size, std::numeric_limits<int>::max())),
                    UNDEFINED);
}

// ---- attribute reader ----

namespace {

// Sorting by text fixes an order that does not depend on how KSYM compares.
// ASM2_IBIT_TRANSLATOR::translate relies on a stable order, because the first parameter to reach a
// position keeps it.
std::vector<std::pair<std::string, std::string>> parameter_texts(const std::map<KSYM, KSYM>& parameters) {
    std::vector<std::pair<std::string, std::string>> texts;
    for (const auto& [name, value] : parameters)
        texts.emplace_back(name.str(), value.str());
    std::sort(texts.begin(), texts.end());
    return texts;
}

// A decimal number of at most nine digits; false for any other text.
bool read_number(const std::string& text, int& value) {
    // Nine digits give at most 999999999, which fits a 32-bit int, so std::stoi below cannot
    // throw. The digit test also refuses signs and blanks, which std::stoi would accept.
    if (text.empty() || text.size() > 9 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    value = std::stoi(text);
    return true;
}

}  // namespace

// Returns a handle owned by the caller, holding copies of the texts. It goes back through release,
// which lowers the count raised here and deletes it.
ASM2_ATTRIBUTE_HANDLE* ASM2_IATTRIBUTE_READER::make_handle(KSYM type,
                                                           const DBCM_FLATTENED_INSTANCE& instance) {
    ++m_open;
    return new ASM2_ATTRIBUTE_HANDLE{type.str(), parameter_texts(instance.get_parameters())};
}

ASM2_ATTRIBUTE_HANDLE* ASM2_IATTRIBUTE_READER::make_handle(KSYM type, const DBCM_INSTANCE& instance) {
    ++m_open;
    return new ASM2_ATTRIBUTE_HANDLE{type.str(), parameter_texts(instance.get_parameters())};
}

// Gathers the parameters from the intent: an attribute counts if its type is 0 and the instance
// defines it. Should a symbol occur twice, emplace keeps the value of the lower index.
ASM2_ATTRIBUTE_HANDLE* ASM2_IATTRIBUTE_READER::make_handle(KSYM type, const DBCM_FLAT_INSTANCE& instance) {
    std::map<KSYM, KSYM> parameters;
    const DBCM_FLAT_INTENT& intent = instance.get_intent();
    for (int i = 0; i < intent.get_nattributes(); ++i)
        if (intent.get_attribute_type(i) == 0 && instance.is_attribute_defined(i))
            parameters.emplace(intent.get_attribute_symbol(i), instance.get_custom_attribute_value(i));
    ++m_open;
    return new ASM2_ATTRIBUTE_HANDLE{type.str(), parameter_texts(parameters)};
}

// Counterpart of make_handle. A null handle is ignored and leaves the open count unchanged.
void ASM2_IATTRIBUTE_READER::release(ASM2_ATTRIBUTE_HANDLE* handle) {
    if (handle == nullptr)
        return;
    --m_open;
    delete handle;
}

// ---- bit model ----

int ASM2_ITYPE_TABLE::get_type_id(const std::string& name) const {
    return m_factory->find_type(name);
}

bool ASM2_IBIT_STORE::has_type(int type_id) const {
    return type_id >= 0 && type_id < m_factory->get_type_count();
}

// Builds an empty bit set shaped by the factory's field kinds and segment widths for the type. The
// caller owns the result; an unknown type id gives null.
ASM2_ABITS* ASM2_IBIT_STORE::new_scratch_bits(int type_id) const {
    if (!has_type(type_id))
        return nullptr;
    auto* bits = new ASM2_ABITS;
    for (int kind : m_factory->get_field_kinds(type_id))
        bits->add_field(kind, m_factory->get_segment_widths(type_id, kind));
    return bits;
}

// Returns the store's own bits for the type, built on the first request and kept, so values
// written through the pointer are still there on the next call. The store keeps ownership, unlike
// with new_scratch_bits.
ASM2_ABITS* ASM2_IBIT_STORE::get_abits(int type_id) {
    if (!has_type(type_id))
        return nullptr;
    // The type check has to come first, because operator[] adds an entry for any id it is given.
    std::unique_ptr<ASM2_ABITS>& abits = m_abits[type_id];
    if (abits == nullptr)
        abits.reset(new_scratch_bits(type_id));
    return abits.get();
}

// Reads parameter names of the form kind.position with the value 0 or 1, so "3.17" with value "1"
// sets position 17 of field 3. Other names or values, absent fields and positions past the end are
// skipped without an error.
void ASM2_IBIT_TRANSLATOR::translate(const ASM2_ATTRIBUTE_HANDLE& handle, ASM2_ABITS& scratch,
                                     std::vector<ASM2_BIT_CONFLICT>& conflicts) const {
    std::map<std::pair<int, int>, std::string> setters;  // (kind, position) -> "<name>=<value>"
    for (const auto& [name, value] : handle.parameters) {
        // The split is at the first dot. A name such as "3.1.7" is skipped, since the rest, "1.7",
        // is not all digits.
        const size_t dot = name.find('.');
        int kind = 0;
        int position = 0;
        if (dot == std::string::npos || !read_number(name.substr(0, dot), kind) ||
            !read_number(name.substr(dot + 1), position) || (value != "0" && value != "1"))
            continue;
        ASM2_ABITS_FIELD* field = scratch.get_field(kind);
        if (field == nullptr || position >= field->get_size())
            continue;
        const std::string setter = name + "=" + value;
        // Different names can mean the same position, as "3.07" and "3.7" do. The handle is sorted
        // by text, so "3.07" comes first and keeps position 7, and the later name does not write.
        auto [it, first] = setters.emplace(std::make_pair(kind, position), setter);
        if (!first) {
            if (field->get_value(position, 0) !=
                (value == "1" ? ASM2_ABITS_FIELD::SET : ASM2_ABITS_FIELD::CLEAR))
                conflicts.push_back({kind, position, it->second, setter});
            continue;
        }
        field->set_value(position, value == "1" ? ASM2_ABITS_FIELD::SET : ASM2_ABITS_FIELD::CLEAR);
    }
}

// Gives one line for each conflict and an empty text when there are none. Field 3, position 7 with
// "3.07=0" and "3.7=1" ends in "field 3 position 7: 3.07=0 against 3.7=1".
std::string ASM2_IBIT_TRANSLATOR::conflict_report(const ASM2_ATTRIBUTE_HANDLE& handle, const ASM2_ABITS&,
                                                  const std::vector<ASM2_BIT_CONFLICT>& conflicts) const {
    std::string text;
    for (const ASM2_BIT_CONFLICT& conflict : conflicts)
        text += "conflict: " + handle.type_name + " field " + std::to_string(conflict.kind) + " position " +
                std::to_string(conflict.position) + ": " + conflict.first + " against " + conflict.second +
                "\n";
    return text;
}

// Assigns the whole bit set and does not merge, so a bit the target held is lost where the scratch
// bits leave it UNDEFINED.
void ASM2_IBIT_TRANSLATOR::copy(const ASM2_ABITS& scratch, ASM2_ABITS& abits) const {
    abits = scratch;
}
