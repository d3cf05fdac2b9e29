// Bit settings of the assembler assignments file: token files and address packages, archgroup
// selections, the cram, cff and expanded_option_register sections, the option register and JTAG user
// code, the evaluation of read and compare requests and their debug files.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <string_view>
#include <unordered_map>

#include "asm_assert.h"
#include "asm_util.h"
#include "core_fio.h"
#include "core_gen.h"
#include "options/asm_options.h"
#include "store_cdb_mgr.h"
#include "store_hdb.h"

using namespace xercesc;

namespace {

// The leading blank is part of the text, because the message builders append it straight after a
// word or a closing quote.
constexpr const char* k_in_file = " in the Assembler assignments file";
// Longest accepted token-file line, without its terminator. read_token_file refuses a longer line
// instead of splitting it into two.
constexpr size_t k_token_line_limit = 65535;

// The file's content cannot be applied: the entry's caller answers with the text.
[[noreturn]] void fail(const std::string& text) {
    // The exception unwinds through the FORGET guards of the readers, and apply_bit_settings turns
    // it into its returned text. The readers therefore need no error results of their own.
    throw ASM_BIT_SETTINGS_REFUSAL(text);
}

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// A decimal number of 32 bits with an optional sign; an absent attribute (empty text) reads as 0.
int32_t decimal(std::string_view text) {
    // This exit must come before text[0] is looked at, here and in the sign tests below.
    if (text.empty())
        return 0;
    const size_t first = text[0] == '-' || text[0] == '+' ? 1 : 0;
    int64_t value = 0;
    // A sign with no digit after it, such as "-", leaves nothing to read and is refused.
    bool valid = first < text.size();
    for (size_t i = first; valid && i < text.size(); ++i) {
        valid = text[i] >= '0' && text[i] <= '9';
        value = value * 10 + (text[i] - '0');
        // The digits are gathered without their sign, so the limit is 2147483648, one above
        // INT32_MAX, to let "-2147483648" through. Testing after each digit ends the loop long
        // before the 64-bit value could overflow.
        valid = valid && value <= int64_t(INT32_MAX) + 1;
    }
    if (text[0] == '-')
        value = -value;
    // The upper bound can be tested only once the sign is applied: "2147483648" is refused here,
    // while "-2147483648" has become negative and passes.
    if (!valid || value > INT32_MAX)
        fail("Value \"" + std::string(text) + "\" is not a valid 32-bit decimal number" + k_in_file);
    return static_cast<int32_t>(value);
}

// A range "A" or "A:B" (split at the first colon), low end first.
std::pair<int32_t, int32_t> range_of(std::string_view text) {
    // Without a colon the first substr takes the whole text and both ends are equal. So "5" gives
    // 5 and 5, "7:3" gives 3 and 7, and an empty text gives 0 and 0. "1:2:3" is refused, because
    // its second part "2:3" is not a decimal number.
    const size_t colon = text.find(':');
    int32_t a = decimal(text.substr(0, colon));
    int32_t b = colon == std::string::npos ? a : decimal(text.substr(colon + 1));
    if (a > b)
        std::swap(a, b);
    return {a, b};
}

std::vector<DOMElement*> children(DOMElement* element, const char* name) {
    std::vector<DOMElement*> list;
    asm_xml_get_child_elements(list, element, name);
    return list;
}

std::vector<DOMElement*> descendants(DOMElement* element, const char* name) {
    std::vector<DOMElement*> list;
    asm_xml_get_descendant_elements(list, element, name);
    return list;
}

// The value must give a hexadecimal character for every four bits of the range.
bool covers(const std::string& value, int64_t bits) {
    // Characters are counted, not significant bits, so a wide range needs leading zeros: "1F"
    // covers 8 bits, and setting just the lowest of 8 bits takes "01". The cast keeps the
    // comparison signed, as the bit counts are.
    return static_cast<int64_t>(value.size()) * 4 >= bits;
}

// The same for rows by columns; each span fits 33 bits, so either above the value's bits fails
// before the product is taken.
bool covers_2d(const std::string& value, int64_t rows, int64_t columns) {
    // For 2 rows by 3 columns "F" covers either span but not the 6 bits of the product, and is
    // refused; "3F" covers 8 bits and passes.
    return covers(value, rows) && covers(value, columns) && covers(value, rows * columns);
}

std::string missing_1d(const std::string& value, int64_t start, int64_t end) {
    // The callers pass the range with the base offset already added, so the text names the
    // addresses that would have been set.
    return "Missing bit settings \"" + value + "\" for address range " + std::to_string(start) + ":" +
           std::to_string(end) + k_in_file;
}

std::string missing_2d(const std::string& value, int32_t r1, int32_t r2, int32_t c1, int32_t c2) {
    // Rows and columns are shown as written in the element or token, before any base offset is
    // added.
    return "Missing bit settings \"" + value + "\" for address range R" + std::to_string(r1) + ":" +
           std::to_string(r2) + " C" + std::to_string(c1) + ":" + std::to_string(c2) + k_in_file;
}

uint32_t add_offset(int32_t address, int32_t offset) {
    // The addition is done unsigned, where wrapping is defined. Negative offsets work (10 and -3
    // give 7), and so do tagged addresses, which are negative when held as int32_t.
    return static_cast<uint32_t>(address) + static_cast<uint32_t>(offset);
}

// Fields of a token-file line: runs of blanks and tabs separate them.
// The line's blank-separated fields, as views into the line.
void fields_of(const char* line, std::vector<std::string_view>& fields) {
    // The vector is cleared and filled again for each line. Its views point into the line buffer,
    // so they hold only until the next line is read, and any name to be kept must be copied first.
    fields.clear();
    const char* p = line;
    while (*p != '\0') {
        while (*p == ' ' || *p == '\t')
            ++p;
        const char* start = p;
        while (*p != '\0' && *p != ' ' && *p != '\t')
            ++p;
        // Trailing blanks lead to an empty run at the end of the line. Dropping it keeps a line of
        // blanks without fields, which is how the caller recognizes it.
        if (p != start)
            fields.emplace_back(start, static_cast<size_t>(p - start));
    }
}

// The address spaces of the evaluation.
struct BIT_SPACE {
    // Used in the refusal text for an index beyond the space's bits.
    const char* name;
    // The bits that mark an address as belonging to the space. append_1d sets them in each address
    // it builds, and evaluate_read_list looks for them to find the space again.
    uint32_t tag;
    // Leaves the bit index of a tagged address. The mask of the CFF row clears bits 31 and 29, so
    // 0xA0000005 gives index 5.
    uint32_t index_mask;
    // Member pointers to the getters of the bytes and of the bit count, so that image_bit can
    // serve all the spaces with one body.
    uint8_t* (ASM_BITFIELD::*bytes)();
    size_t (ASM_BITFIELD::*bits)() const;
    // The refusal text when the bytes are null. It is empty for CRAM, where image_bit gives the
    // address message instead.
    const char* absent;
};
// evaluate_read_list takes the first row whose tag bits are all set in the address, so the order
// of the rows matters if an address carries the bits of more than one.
const BIT_SPACE k_spaces[] = {
    {"CFF", ASM_BIT_TAG_CFF, 0x5FFFFFFFu, &ASM_BITFIELD::get_cff_base_address,
     &ASM_BITFIELD::get_num_cff_bits, "CFF bits don't exist for this device family"},
    {"UNVM", ASM_BIT_TAG_UNVM, 0x6FFFFFFFu, &ASM_BITFIELD::get_unvm_base_address,
     &ASM_BITFIELD::get_num_unvm_bits, "UNVM bits don't exist for this device family"},
    {"option register", ASM_BIT_TAG_OPTION_REG, 0x77FFFFFFu, &ASM_BITFIELD::get_option_reg_base_address,
     &ASM_BITFIELD::get_num_option_reg_bits, "Option Reg bits don't exist for this device family"},
};
// CRAM is kept out of the table because its addresses are recognized by a clear bit 31, not by tag
// bits that are set.
const BIT_SPACE k_cram_space = {
    "CRAM", ASM_BIT_TAG_CRAM, 0x7FFFFFFFu, &ASM_BITFIELD::get_base_address, &ASM_BITFIELD::get_num_cram_bits,
    ""};

uint8_t image_bit(ASM_BITFIELD* bitfield, const BIT_SPACE& space, uint32_t index) {
    const uint8_t* bytes = (bitfield->*space.bytes)();
    // A space other than CRAM may be absent from the device family, which gets its own message.
    // Null CRAM bytes fall through to the address message below.
    if (bytes == nullptr && space.tag != ASM_BIT_TAG_CRAM)
        fail(space.absent);
    // The null test comes first, and the index is held against the bit count so that the byte read
    // below stays inside the space.
    if (bytes == nullptr || index >= (bitfield->*space.bits)())
        fail("Address " + std::to_string(index) + " is outside the " + space.name +
             " bits of the programming image");
    // Bits count from the least significant end of each byte: index 10 is bit 2 of byte 1.
    return static_cast<uint8_t>((bytes[index / 8] >> (index % 8)) & 1u);
}

}  // namespace

FIO_PATH asm_absolute_path(const FIO_PATH& path) {
    if (path.is_absolute())
        return path;
    // The path is resolved in a copy, so the caller's object keeps the form it was given in.
    FIO_PATH copy = path;
    copy.become_absolute(FIO_FILE_SYSTEM::get_current_directory());
    return copy;
}

// ---- the options' entry ----

std::string ASM_OPTIONS::apply_bit_settings(std::vector<DB_BIT_SETTING>& settings, ASM_BITFIELD* bitfield,
                                            DEV_DEVICE* device, ASMDB_DIE* asmdb_die, ASMDB_DIRT* asmdb_dirt,
                                            CDB_CHIP_DB_ENTRY* chip) {
    // Options that were never initialized give the same empty answer as a successful run, and
    // nothing is applied.
    if (!m_initialized)
        return "";
    // The applier is made on the first call and kept for later ones. apply resets m_state on
    // entry, so forced bits and lists of an earlier call do not carry over.
    if (m_bit_settings_applier == nullptr)
        m_bit_settings_applier = new ASM_BIT_SETTINGS_APPLIER(bitfield, device, asmdb_die, asmdb_dirt, chip);
    // A refusal comes before anything is appended or written into the image.
    try {
        m_bit_settings_applier->apply(m_dom_element, settings);
    } catch (const ASM_BIT_SETTINGS_REFUSAL& refusal) {
        // The refusal text becomes the answer, and an empty answer means success. Other exception
        // types are not caught here and pass on to the caller.
        return refusal.what();
    }
    return "";
}

// ---- token files and address packages ----

void ASM_BIT_SETTINGS_APPLIER::read_token_file(const FIO_PATH& path, ASM_TOKEN_TABLE& tokens,
                                               ASM_TOKEN_ARRAY_TABLE& token_arrays,
                                               std::vector<std::string>* added_names) {
    // A line is a comment (first character '#'), an array ("$name member member ...") or a token
    // ("name rows" or "name rows columns"). An array can name only tokens defined above it in the
    // same file, so the order of the lines matters.
    const std::string& name = path.fullpath();
    if (!FIO_FILE_SYSTEM::exists(path))
        fail("Cannot find token file " + name + " as specified in the ASM Options file");
    FIO_INPUT_FILE input(name);
    std::istream& in = input.stream();
    if (!input.open())
        fail("Cannot open TOKEN file " + name + " specified in ASM assignment file");
    // Array members are looked up here and not in tokens, which may also hold names from other
    // files. The views and pointers rely on the table leaving its entries in place while more are
    // added.
    std::unordered_map<std::string_view, const ASM_TOKEN*> file_tokens;  // keys in tokens
    // Tokens and arrays share one set of names, because read_token_entries looks a name up in both
    // tables. The test is needed before each emplace, which would otherwise keep the older entry
    // without a word.
    auto not_unique = [&](const std::string& token) {
        if (tokens.count(token) != 0 || token_arrays.count(token) != 0)
            fail("Token name \"" + token + "\" found in file " + name + " is not unique");
    };
    // One character more than the limit, for the terminator that getline writes.
    std::vector<char> line(k_token_line_limit + 1);
    std::vector<std::string_view> fields;
    // On an overlong line getline fails but has extracted characters. The gcount test lets such a
    // line into the body, where it is refused, instead of ending the loop as if the file were
    // over. After a final newline nothing is extracted and the loop ends.
    while (in.getline(line.data(), static_cast<std::streamsize>(line.size())) || in.gcount() > 0) {
        if (in.fail() && !in.eof())
            fail("Line longer than " + std::to_string(k_token_line_limit) + " characters in TOKEN file " +
                 name);
        // A last line without a newline reaches the end of the file and still has content. It is
        // handled like any other, and the flag then leaves the loop.
        const bool last = in.eof();
        fields_of(line.data(), fields);
        // The marker must be the very first character; a '#' after a blank is an ordinary field.
        // Lines that are empty or hold only blanks are skipped too.
        if (line[0] == '#' || fields.empty()) {
        } else if (line[0] == '$') {
            // The '$' marks the line and is not part of the name that later lookups use.
            const std::string array_name(fields[0].substr(1));
            std::vector<ASM_TOKEN> members;
            std::set<std::string> member_names;
            for (size_t i = 1; i < fields.size(); ++i) {
                const std::string member(fields[i]);
                auto it = file_tokens.find(member);
                if (it == file_tokens.end())
                    fail("Token name \"" + member + "\" not found in file " + name +
                         " and cannot be used in token array declaration");
                if (!member_names.insert(member).second)
                    fail("Token name \"" + member +
                         "\" cannot be added more than once to an array token in file " + name);
                const ASM_TOKEN& token = *it->second;
                // An array spends one bit of its value on each member, so a token that spans a
                // range has no place in it.
                if (!token.is_single_address())
                    fail("Array token name \"" + array_name + "\" cannot include token name \"" + member +
                         "\" because the token refers to multiple addresses in file " + name);
                // Comparing with the first member is enough, since the ones already accepted match
                // it. read_token_entries reads an array in one dimension at a time and relies on
                // this.
                if (!members.empty() && members.front().is_1d() != token.is_1d())
                    fail("Tokens in array \"" + array_name + "\" in file " + name +
                         " must all have the same dimension type");
                // The array holds copies, so it does not depend on the entries of the token table
                // later on.
                members.push_back(token);
            }
            not_unique(array_name);
            token_arrays.emplace(array_name, std::move(members));
            if (added_names != nullptr)
                added_names->push_back(array_name);
        } else {
            if (fields.size() < 2)
                fail("bad token file");
            ASM_TOKEN token;
            // A range may be written in either direction, as range_of puts the low end first.
            std::tie(token.row_begin, token.row_end) = range_of(fields[1]);
            // decimal accepts a minus sign, so negative rows have to be refused here. The low end
            // is tested too, because a range may start below zero and end above it.
            if (token.row_begin < 0 || token.row_end < 0)
                fail("(row_begin >= 0) && (row_end >= 0)");
            // A third field makes the token two-dimensional. Without it the columns keep the
            // defaults of ASM_TOKEN; fields after the third are ignored.
            if (fields.size() >= 3) {
                std::tie(token.column_begin, token.column_end) = range_of(fields[2]);
                if (token.column_begin < 0 || token.column_end < 0)
                    fail("(column_begin >= 0) && (column_end >= 0)");
            }
            const std::string token_name(fields[0]);
            not_unique(token_name);
            const auto added = tokens.emplace(token_name, token).first;
            // The key is taken from the table entry and not from token_name, which goes away at
            // the end of this branch and would leave the view dangling.
            file_tokens[added->first] = &added->second;
            if (added_names != nullptr)
                added_names->push_back(token_name);
        }
        if (last)
            break;
    }
    input.close();
    asm_debug_print(2, "Successfully parsed TOKENS file %s", name.c_str());
}

void ASM_BIT_SETTINGS_APPLIER::read_address_packages(const std::vector<DOMElement*>& elements,
                                                     ASM_BIT_SETTING_DESCRIPTIONS& descriptions,
                                                     const ASM_TOKEN_TABLE& tokens,
                                                     const ASM_TOKEN_ARRAY_TABLE& token_arrays,
                                                     ASM_ADDRESS_PACKAGE_TABLE& packages) {
    // The bit types a package may name, with the tag that its one-dimensional addresses receive.
    static const std::pair<const char*, uint32_t> k_bit_types[] = {
        {"cram", ASM_BIT_TAG_CRAM},
        {"cff", ASM_BIT_TAG_CFF},
        {"unvm", ASM_BIT_TAG_UNVM},
        {"option_register", ASM_BIT_TAG_OPTION_REG}};
    for (DOMElement* element : elements) {
        const std::string name = asm_xml_get_attribute("name", element);
        const std::string package = "Address package name \"" + name + "\"";
        // The table also holds the packages of the enclosing scopes, so an inner package cannot
        // replace an outer one of the same name.
        if (packages.count(name) != 0)
            fail(package + " is not unique" + k_in_file);
        const std::string bit_type = asm_xml_get_attribute("bit_type", element);
        const auto* type = std::find_if(std::begin(k_bit_types), std::end(k_bit_types),
                                        [&](const auto& t) { return bit_type == t.first; });
        if (type == std::end(k_bit_types))
            fail(package + " contains unsupported bit_type " + quoted(bit_type) + ".");
        const std::vector<DOMElement*> a1 = children(element, "address_1d");
        const std::vector<DOMElement*> a2 = children(element, "address_2d");
        const std::vector<DOMElement*> t1 = children(element, "token_1d");
        const std::vector<DOMElement*> t2 = children(element, "token_2d");
        // Rows and columns exist for CRAM alone: append_2d puts no tag on its addresses, so an
        // entry made from them would land in CRAM whatever the package's bit type.
        if (type->second != ASM_BIT_TAG_CRAM && (!a2.empty() || !t2.empty()))
            fail(package + " contains \"cff\" attribute but also contains 2-d style addresses" + k_in_file);
        // The entries are built with offset 0 and already carry their tag. The base address is
        // added later, by read_address_references, so one package can be placed at several bases.
        ASM_BIT_SETTING_LIST entries;
        read_address_1d(a1, descriptions, entries, type->second, 0);
        read_token_1d(t1, descriptions, entries, tokens, token_arrays, type->second, 0);
        read_address_2d(a2, descriptions, entries, 0);
        read_token_2d(t2, descriptions, entries, tokens, token_arrays, 0);
        packages.emplace(name, std::move(entries));
    }
}

// ---- archgroup selections ----

void ASM_BIT_SETTINGS_APPLIER::read_archgroups(DOMElement* element, ASM_BIT_SETTING_LIST& list,
                                               ASM_BIT_SETTING_DESCRIPTIONS& descriptions) {
    // Selections by index are read before those for all elements, so the list order follows this
    // and not the order in the document.
    for (DOMElement* selection : descendants(element, "element_index"))
        read_element_index_selections(selection, list, descriptions);
    for (DOMElement* selection : descendants(element, "all_elements"))
        read_all_elements_selections(selection, list, descriptions);
}

namespace {

ASMDB_ARCH_GROUP_BLOCK_TYPE selection_block_type(DOMElement* element) {
    const std::string name = asm_xml_get_attribute("block_type", element);
    if (!asmdb_exists_asmdb_arch_group_block_type_by_string(name))
        fail("No match found for block type \"" + name + "\" in block index element" + k_in_file);
    const ASMDB_ARCH_GROUP_BLOCK_TYPE type = asmdb_get_asmdb_arch_group_block_type_by_string(name);
    // Type 1 is folded into "no type", so the composed description leaves the block type out and
    // add_archgroup_settings sees one value for both.
    return type == 1 ? ASMDB_ARCH_GROUP_BLOCK_NO_TYPE : type;
}

}  // namespace

void ASM_BIT_SETTINGS_APPLIER::read_element_index_selections(DOMElement* element, ASM_BIT_SETTING_LIST& list,
                                                             ASM_BIT_SETTING_DESCRIPTIONS& descriptions) {
    // An absent index attribute reads as group 0, because decimal turns empty text into 0.
    const int group_index = decimal(asm_xml_get_attribute("index", element));
    read_archgroup_selects(element, list, descriptions, group_index, selection_block_type(element), false);
}

void ASM_BIT_SETTINGS_APPLIER::read_all_elements_selections(DOMElement* element, ASM_BIT_SETTING_LIST& list,
                                                            ASM_BIT_SETTING_DESCRIPTIONS& descriptions) {
    // The group index 0 is only a filler here; the last argument says that the whole group is
    // meant, and the composed description then omits the index.
    read_archgroup_selects(element, list, descriptions, 0, selection_block_type(element), true);
}

void ASM_BIT_SETTINGS_APPLIER::read_archgroup_selects(DOMElement* element, ASM_BIT_SETTING_LIST& list,
                                                      ASM_BIT_SETTING_DESCRIPTIONS& descriptions,
                                                      int group_index, ASMDB_ARCH_GROUP_BLOCK_TYPE block_type,
                                                      bool all_elements) {
    for (DOMElement* select : descendants(element, "select")) {
        // -1 is accepted here and means that no arch index is mentioned in the composed
        // description. An absent attribute reads as 0, which is mentioned.
        const int arch_index = decimal(asm_xml_get_attribute("arch_index", select));
        const std::string arch_type_name = asm_xml_get_attribute("arch_type", select);
        if (!asmdb_exists_asmdb_arch_group_type_by_string(arch_type_name))
            fail("No match found for archgroup type \"" + arch_type_name + "\" in archgroup select element" +
                 k_in_file);
        const ASMDB_ARCH_GROUP_TYPE arch_type = asmdb_get_asmdb_arch_group_type_by_string(arch_type_name);
        const uint32_t arg = asm_xml_hex_to_unsigned(asm_xml_get_attribute("arg", select));
        const std::string arg_string = asm_xml_get_attribute("arg_string", select);
        const std::string str = asm_xml_get_attribute("value", select);
        // Three texts are accepted: "0", "1" and "none". With "none" has_value is false, the
        // description has no value part, and ram_select_value stays false without meaning a 0.
        const bool has_value = str != "none";
        const bool ram_select_value = str == "1";
        if (has_value && !ram_select_value && str != "0")
            fail("ram_select_value || (::gen_strcmp(str.c_str(), \"0\") == 0)");
        const int array_index = decimal(asm_xml_get_attribute("array_index", select));
        const int array_index_value = decimal(asm_xml_get_attribute("array_index_value", select));
        // The value is a single bit; an absent attribute reads as 0 and passes.
        if (array_index_value != 0 && array_index_value != 1)
            fail("array_index_value == 0 || array_index_value == 1");
        std::string description = asm_xml_get_attribute("desc", select);
        const std::string bcm_block = asm_xml_get_attribute("bcm_block", select);
        // Without a description one is composed from the selection, for instance "arch_type = T,
        // arch_index = 3, value = 1, group_index = 2", so that each entry can be traced to its
        // select element.
        if (description.empty()) {
            description = "arch_type = " + asmdb_get_debug_string(arch_type);
            if (arch_index != -1)
                description += ", arch_index = " + gen_itoa(arch_index, 10);
            if (block_type != ASMDB_ARCH_GROUP_BLOCK_NO_TYPE)
                description += ", block_type = " + asmdb_get_debug_string(block_type);
            if (has_value)
                description += std::string(", value = ") + (ram_select_value ? "1" : "0");
            description += all_elements ? ", all group elements selected"
                                        : ", group_index = " + gen_itoa(group_index, 10);
        }
        add_archgroup_settings(list, descriptions, description, group_index, -1, block_type, arch_type,
                               arch_index, arg, arg_string, has_value, ram_select_value, all_elements,
                               array_index, array_index_value, bcm_block);
    }
}

// ---- entry readers ----

void ASM_BIT_SETTINGS_APPLIER::append_1d(ASM_BIT_SETTING_LIST& list,
                                         ASM_BIT_SETTING_DESCRIPTIONS& descriptions, const std::string& desc,
                                         uint32_t tag, int32_t start, int32_t end, uint64_t value) {
    // The counter has 64 bits so that a range ending at INT32_MAX terminates; a 32-bit one would
    // overflow at the last step.
    for (int64_t i = start; i <= end; ++i) {
        const auto index = static_cast<uint32_t>(static_cast<int32_t>(i));
        // Indices with both top bits set, which are -1073741824 to -1, get no entry but still use
        // up their value bit. With range -1:2 and value "A", bit 0 is dropped with index -1, and
        // indices 0, 1 and 2 receive 1, 0 and 1.
        if ((index & 0xC0000000u) == 0xC0000000u)
            continue;
        const int64_t n = i - start;
        ASM_BIT_SETTING_ENTRY entry;
        entry.setting.address = static_cast<int32_t>(tag | index);
        // Bit 0 of the value goes to the low end of the range. The guard is needed because
        // shifting a 64-bit value by 64 or more is undefined; positions beyond the value read as
        // 0.
        entry.setting.bit = n < 64 ? static_cast<uint8_t>((value >> n) & 1u) : 0;
        // The id ties the entry to its text in descriptions, which is kept apart so that entries
        // stay small. An entry without a description has no row there.
        entry.id = asm_next_bit_setting_entry_id();
        if (!desc.empty())
            descriptions[entry.id] = desc;
        list.push_back(entry);
    }
}

void ASM_BIT_SETTINGS_APPLIER::append_2d(ASM_BIT_SETTING_LIST& list,
                                         ASM_BIT_SETTING_DESCRIPTIONS& descriptions, const std::string& desc,
                                         int32_t r1, int32_t r2, int32_t c1, int32_t c2, int32_t offset,
                                         uint64_t value) {
    // Widened before subtracting, so that a span from a very low to a very high column cannot
    // overflow.
    const int64_t columns = int64_t(c2) - c1 + 1;
    for (int64_t r = r1; r <= r2; ++r)
        for (int64_t c = c1; c <= c2; ++c) {
            // The value runs along the columns first, then down the rows. For R1:2 C4:6 there are
            // 3 columns, so row 2, column 5 takes bit 1 * 3 + 1 = 4.
            const int64_t n = (r - r1) * columns + (c - c1);
            ASM_BIT_SETTING_ENTRY entry;
            // CRAM addresses are linear: row times the columns of the device, plus the column.
            // With 1000 columns, row 1, column 3 and offset 2005 give 3008. No tag is added, since
            // CRAM is the space with bit 31 clear.
            entry.setting.address = static_cast<int32_t>(static_cast<uint32_t>(r * m_num_cram_columns + c) +
                                                         static_cast<uint32_t>(offset));
            entry.setting.bit = n < 64 ? static_cast<uint8_t>((value >> n) & 1u) : 0;
            entry.id = asm_next_bit_setting_entry_id();
            if (!desc.empty())
                descriptions[entry.id] = desc;
            list.push_back(entry);
        }
}

void ASM_BIT_SETTINGS_APPLIER::read_address_1d(const std::vector<DOMElement*>& elements,
                                               ASM_BIT_SETTING_DESCRIPTIONS& descriptions,
                                               ASM_BIT_SETTING_LIST& list, uint32_t tag, int32_t offset) {
    for (DOMElement* element : elements) {
        const auto [a, b] = range_of(asm_xml_get_attribute("addr", element));
        const std::string value_text = asm_xml_get_attribute("value", element);
        const uint32_t value = asm_xml_hex_to_unsigned(value_text);
        const int32_t start = static_cast<int32_t>(add_offset(a, offset));
        const int32_t end = static_cast<int32_t>(add_offset(b, offset));
        // The range is inclusive at both ends. For addr 4:11 the value needs two characters; "1F"
        // sets 4 to 8 to 1 and 9 to 11 to 0.
        if (!covers(value_text, int64_t(end) - start + 1))
            fail(missing_1d(value_text, start, end));
        append_1d(list, descriptions, asm_xml_get_attribute("desc", element), tag, start, end, value);
    }
}

void ASM_BIT_SETTINGS_APPLIER::read_address_2d(const std::vector<DOMElement*>& elements,
                                               ASM_BIT_SETTING_DESCRIPTIONS& descriptions,
                                               ASM_BIT_SETTING_LIST& list, int32_t offset) {
    for (DOMElement* element : elements) {
        const auto [r1, r2] = range_of(asm_xml_get_attribute("row", element));
        const auto [c1, c2] = range_of(asm_xml_get_attribute("column", element));
        const std::string value_text = asm_xml_get_attribute("value", element);
        const uint32_t value = asm_xml_hex_to_unsigned(value_text);
        // The spans are widened before subtracting, so that covers_2d receives true counts even
        // for extreme rows and columns.
        if (!covers_2d(value_text, int64_t(r2) - r1 + 1, int64_t(c2) - c1 + 1))
            fail(missing_2d(value_text, r1, r2, c1, c2));
        append_2d(list, descriptions, asm_xml_get_attribute("desc", element), r1, r2, c1, c2, offset, value);
    }
}

void ASM_BIT_SETTINGS_APPLIER::read_token_entries(DOMElement* element,
                                                  ASM_BIT_SETTING_DESCRIPTIONS& descriptions,
                                                  ASM_BIT_SETTING_LIST& list, const ASM_TOKEN_TABLE& tokens,
                                                  const ASM_TOKEN_ARRAY_TABLE& token_arrays, bool two_d,
                                                  uint32_t tag, int32_t offset) {
    const std::string value_text = asm_xml_get_attribute("value", element);
    // Sixteen hexadecimal characters fill the 64-bit value. The limit counts characters, so
    // leading zeros beyond it are refused as well.
    if (value_text.size() > 16)
        fail(std::string("Token value is too large.  Token ") + "values may not exceed 64 bits.");
    uint64_t value = 0;
    // A short text needs one conversion. The split in the other branch would wrap around below 8
    // characters.
    if (value_text.size() <= 8) {
        value = asm_xml_hex_to_unsigned(value_text);
    } else {
        const size_t split = value_text.size() - 8;
        // The last 8 characters are the low word and the rest the high word: "ABCD12345678"
        // becomes 0xABCD shifted up by 32, joined with 0x12345678.
        value = (uint64_t(asm_xml_hex_to_unsigned(value_text.substr(0, split))) << 32) |
                asm_xml_hex_to_unsigned(value_text.substr(split));
    }
    const std::string name = asm_xml_get_attribute("name", element);
    const std::string desc = asm_xml_get_attribute("desc", element);
    // Each token to set with the value it gets. Single tokens and arrays are both brought to this
    // form, so the loop below treats them alike.
    std::vector<std::pair<ASM_TOKEN, uint64_t>> used;
    // Trying tokens before arrays hides nothing, because read_token_file keeps the names unique
    // across both tables.
    if (auto it = tokens.find(name); it != tokens.end()) {
        used.emplace_back(it->second, value);
    } else if (auto array = token_arrays.find(name); array != token_arrays.end()) {
        if (!covers(value_text, static_cast<int64_t>(array->second.size())))
            fail("Missing bit settings \"" + value_text + "\" for array token " + quoted(name) + k_in_file);
        // Bit k of the value goes to member k in the order of the declaration. For an array of
        // three members and value "5", the first and third get 1 and the second gets 0.
        for (size_t k = 0; k < array->second.size(); ++k)
            used.emplace_back(array->second[k], k < 64 ? (value >> k) & 1u : 0);
    } else {
        fail("Token \"" + name + "\" was not found in the token file(s)");
    }
    for (const auto& [token, token_value] : used) {
        if (!two_d) {
            // The check also catches a token element of the wrong kind, such as a token with
            // columns used in a 1-d element.
            if (!token.is_1d())
                fail("Token \"" + name + "\" is not a 1-d address");
            const int32_t start = static_cast<int32_t>(add_offset(token.row_begin, offset));
            const int32_t end = static_cast<int32_t>(add_offset(token.row_end, offset));
            // For an array the text is that of the whole array, but each member has one address,
            // so this check decides something only for a single token that spans a range.
            if (!covers(value_text, int64_t(end) - start + 1))
                fail(missing_1d(value_text, start, end));
            append_1d(list, descriptions, desc, tag, start, end, token_value);
        } else {
            if (!token.is_2d())
                fail("Token \"" + name + "\" is not a 2-d address");
            if (!covers_2d(value_text, int64_t(token.row_end) - token.row_begin + 1,
                           int64_t(token.column_end) - token.column_begin + 1))
                fail(missing_2d(value_text, token.row_begin, token.row_end, token.column_begin,
                                token.column_end));
            append_2d(list, descriptions, desc, token.row_begin, token.row_end, token.column_begin,
                      token.column_end, offset, token_value);
        }
    }
}

void ASM_BIT_SETTINGS_APPLIER::read_token_1d(const std::vector<DOMElement*>& elements,
                                             ASM_BIT_SETTING_DESCRIPTIONS& descriptions,
                                             ASM_BIT_SETTING_LIST& list, const ASM_TOKEN_TABLE& tokens,
                                             const ASM_TOKEN_ARRAY_TABLE& token_arrays, uint32_t tag,
                                             int32_t offset) {
    for (DOMElement* element : elements)
        read_token_entries(element, descriptions, list, tokens, token_arrays, false, tag, offset);
}

void ASM_BIT_SETTINGS_APPLIER::read_token_2d(const std::vector<DOMElement*>& elements,
                                             ASM_BIT_SETTING_DESCRIPTIONS& descriptions,
                                             ASM_BIT_SETTING_LIST& list, const ASM_TOKEN_TABLE& tokens,
                                             const ASM_TOKEN_ARRAY_TABLE& token_arrays, int32_t offset) {
    for (DOMElement* element : elements)
        read_token_entries(element, descriptions, list, tokens, token_arrays, true, ASM_BIT_TAG_CRAM, offset);
}

void ASM_BIT_SETTINGS_APPLIER::read_base_address_1d(const std::vector<DOMElement*>& elements,
                                                    ASM_BIT_SETTING_DESCRIPTIONS& descriptions,
                                                    ASM_BIT_SETTING_LIST& list, const ASM_TOKEN_TABLE& tokens,
                                                    const ASM_TOKEN_ARRAY_TABLE& token_arrays, uint32_t tag,
                                                    const ASM_ADDRESS_PACKAGE_TABLE& packages) {
    for (DOMElement* element : elements) {
        // The base is added to each address below it: with base 100, an address_1d of 3:5 sets 103
        // to 105. Package references inside the element move by the same amount.
        const int32_t base = decimal(asm_xml_get_attribute("addr", element));
        read_address_1d(children(element, "address_1d"), descriptions, list, tag, base);
        read_token_1d(children(element, "token_1d"), descriptions, list, tokens, token_arrays, tag, base);
        read_address_references(children(element, "address_reference"), list, packages, tag, base);
    }
}

void ASM_BIT_SETTINGS_APPLIER::read_base_address_2d(const std::vector<DOMElement*>& elements,
                                                    ASM_BIT_SETTING_DESCRIPTIONS& descriptions,
                                                    ASM_BIT_SETTING_LIST& list, const ASM_TOKEN_TABLE& tokens,
                                                    const ASM_TOKEN_ARRAY_TABLE& token_arrays,
                                                    const ASM_ADDRESS_PACKAGE_TABLE& packages) {
    for (DOMElement* element : elements) {
        const int32_t row = decimal(asm_xml_get_attribute("row", element));
        const int32_t column = decimal(asm_xml_get_attribute("column", element));
        // Rows and columns of the base are folded into one linear offset, which append_2d adds to
        // each address. With 1000 columns, row 2 and column 5 give 2005. The unsigned product
        // keeps a wrap defined.
        const auto offset =
            static_cast<int32_t>(static_cast<uint32_t>(row) * static_cast<uint32_t>(m_num_cram_columns) +
                                 static_cast<uint32_t>(column));
        read_address_2d(children(element, "address_2d"), descriptions, list, offset);
        read_token_2d(children(element, "token_2d"), descriptions, list, tokens, token_arrays, offset);
        read_address_references(children(element, "address_reference"), list, packages, ASM_BIT_TAG_2D,
                                offset);
    }
}

void ASM_BIT_SETTINGS_APPLIER::read_address_references(const std::vector<DOMElement*>& elements,
                                                       ASM_BIT_SETTING_LIST& list,
                                                       const ASM_ADDRESS_PACKAGE_TABLE& packages,
                                                       uint32_t tag, int32_t offset) {
    for (DOMElement* element : elements) {
        const std::string name = asm_xml_get_attribute("name", element);
        auto it = packages.find(name);
        if (it == packages.end())
            fail("Address package name \"" + name + "\" was not found" + k_in_file);
        const std::string illegal =
            "Address reference name \"" + name + "\" refers to illegal address space in ";
        for (const ASM_BIT_SETTING_ENTRY& package_entry : it->second) {
            // The copy keeps the id of the package's entry, so every use of the package finds the
            // same description. The package itself must stay unchanged, as other references start
            // from its original addresses.
            ASM_BIT_SETTING_ENTRY entry = package_entry;
            // The stored address includes its tag bits, so the offset is added to the index below
            // them.
            const uint32_t address = add_offset(package_entry.setting.address, offset);
            entry.setting.address = static_cast<int32_t>(address);
            // A CRAM address has bit 31 clear. If the bit is set, the package was made for another
            // space or the offset has moved the address out of CRAM.
            if (tag == ASM_BIT_TAG_CRAM && (address & 0x80000000u) != 0)
                fail(illegal + "CRAM bit settings section" + k_in_file);
            if (tag == ASM_BIT_TAG_CFF && (address & 0xA0000000u) == 0)
                fail(illegal + "CFF bit settings section" + k_in_file);
            if (tag == ASM_BIT_TAG_OPTION_REG && (address & 0x88000000u) == 0)
                fail(illegal + "Option Register bit settings section" + k_in_file);
            list.push_back(entry);
        }
    }
}

void ASM_BIT_SETTINGS_APPLIER::read_section(DOMElement* element, uint32_t tag, ASM_BIT_SETTING_LIST& list,
                                            ASM_BIT_SETTINGS_SCOPE& scope) {
    // The section's packages join the scope for the section only.
    ASM_ADDRESS_PACKAGE_TABLE& packages = scope.address_packages;
    std::vector<std::vector<DOMElement*>> lists;
    asm_xml_get_child_elements(lists, element,
                               {"address_package", "address_1d", "token_1d", "base_address_1d", "address_2d",
                                "token_2d", "base_address_2d"});
    // The positions follow the order of the names in the call above; a name inserted there shifts
    // the ones after it.
    const std::vector<DOMElement*>& own_packages = lists[0];
    const std::vector<DOMElement*>& address_1d = lists[1];
    const std::vector<DOMElement*>& token_1d = lists[2];
    const std::vector<DOMElement*>& base_address_1d = lists[3];
    const std::vector<DOMElement*>& address_2d = lists[4];
    const std::vector<DOMElement*>& token_2d = lists[5];
    const std::vector<DOMElement*>& base_address_2d = lists[6];
    // Packages come first, because the base elements read below may refer to them. Names from the
    // document and the enclosing element are in the same table and can be used as well.
    read_address_packages(own_packages, scope.descriptions, scope.tokens, scope.token_arrays, packages);
    // Takes the section's packages out again on leaving, also on the early return for sections
    // other than CRAM and on a refusal. Another section may then use the same names. Their
    // descriptions stay, since entries already in the list refer to them by id.
    struct FORGET {
        ASM_ADDRESS_PACKAGE_TABLE& packages;
        const std::vector<DOMElement*>& own;
        ~FORGET() {
            for (DOMElement* package : own)
                packages.erase(asm_xml_get_attribute("name", package));
        }
    } forget{packages, own_packages};
    read_address_1d(address_1d, scope.descriptions, list, tag, 0);
    read_token_1d(token_1d, scope.descriptions, list, scope.tokens, scope.token_arrays, tag, 0);
    read_base_address_1d(base_address_1d, scope.descriptions, list, scope.tokens, scope.token_arrays, tag,
                         packages);
    // Elements addressed by row and column belong to CRAM sections; in the others they are not
    // read.
    if (tag != ASM_BIT_TAG_CRAM)
        return;
    read_address_2d(address_2d, scope.descriptions, list, 0);
    read_token_2d(token_2d, scope.descriptions, list, scope.tokens, scope.token_arrays, 0);
    read_base_address_2d(base_address_2d, scope.descriptions, list, scope.tokens, scope.token_arrays,
                         packages);
}

void ASM_BIT_SETTINGS_APPLIER::read_option_register(const std::vector<DOMElement*>& elements,
                                                    bool write_mode) {
    for (DOMElement* element : elements) {
        const std::string index_text = asm_xml_get_attribute("index", element);
        const int32_t index = decimal(index_text);
        // The sign is refused before the index is turned into a bit position, since the conversion
        // to unsigned would make a large number of it.
        if (index < 0)
            fail("Value \"" + index_text + "\" is not a valid option register index" + k_in_file);
        const uint32_t bit = 1u << (static_cast<uint32_t>(index) % 32);
        const int temp = decimal(asm_xml_get_attribute("value", element));
        // The value is checked in each mode, so a read request is refused for a bad value too; an
        // absent one reads as 0.
        if (temp != 0 && temp != 1)
            fail("(temp == 0) || (temp == 1)");
        if (write_mode) {
            // forced_mask is kept across all override elements of the run, so a repetition is
            // refused even when the two settings stand in different elements.
            if ((m_state.forced_mask & bit) != 0)
                fail("Found repeated forced bit settings for option register index " +
                     gen_itoa(decimal(index_text), 10) + k_in_file);
            m_state.forced_mask |= bit;
            // Both the set and the clear are explicit: for index 5 the bit is 0x20, and value 0
            // removes it from the forced values while the mask still marks it as forced.
            m_state.forced_values = temp != 0 ? m_state.forced_values | bit : m_state.forced_values & ~bit;
        } else {
            m_state.read_mask |= bit;
            // A repeated index is accepted here, and the last expected value stands. Mask and
            // values are cleared after each element by apply.
            m_state.expected_values =
                temp != 0 ? m_state.expected_values | bit : m_state.expected_values & ~bit;
        }
    }
}

void ASM_BIT_SETTINGS_APPLIER::read_jtag_user_code(const std::vector<DOMElement*>& elements,
                                                   bool write_mode) {
    for (DOMElement* element : elements) {
        if (!write_mode) {
            m_state.jtag_requested = true;
            continue;
        }
        // jtag_forced lasts for the whole run, so one override of the user code is allowed in the
        // document.
        if (m_state.jtag_forced)
            fail("Found repeated JTAG user code settings");
        m_state.forced_jtag_user_code = asm_xml_hex_to_unsigned(asm_xml_get_attribute("value", element));
        m_state.jtag_forced = true;
    }
}

// ---- the walk over the bit_settings elements ----

void ASM_BIT_SETTINGS_APPLIER::evaluate_read_list(bool compare_mode) {
    // Replaces the bit of each entry by the result for the debug file. In compare mode the
    // expected bit is overwritten, so a list must be evaluated once; apply clears it after each
    // element for that reason.
    for (ASM_BIT_SETTING_ENTRY& entry : m_state.read_list) {
        const auto address = static_cast<uint32_t>(entry.setting.address);
        uint8_t bit = 0;
        // Bit 31 is tested first: when it is clear the address is a plain CRAM index and needs no
        // mask.
        if ((address & 0x80000000u) == 0) {
            bit = image_bit(m_bitfield, k_cram_space, address);
        } else if ((address & 0xC0000000u) == 0xC0000000u) {
            // Addresses with both top bits set lie in no space. They read as 0 without touching
            // the image, and this must be decided before the tag search.
            bit = 0;
        } else {
            // All bits of a tag must be present, not just one of them, as tags may have bits in
            // common.
            const BIT_SPACE* space =
                std::find_if(std::begin(k_spaces), std::end(k_spaces),
                             [&](const BIT_SPACE& s) { return (address & s.tag) == s.tag; });
            if (space == std::end(k_spaces))
                fail("Unrecognized address");
            bit = image_bit(m_bitfield, *space, address & space->index_mask);
        }
        // The exclusive or turns the result into a difference: image 1 and expected 1 give 0,
        // image 1 and expected 0 give 1. In read mode the bit of the image is stored as it is.
        entry.setting.bit = compare_mode ? static_cast<uint8_t>(bit ^ entry.setting.bit) : bit;
    }
}

FIO_PATH ASM_BIT_SETTINGS_APPLIER::debug_file_path(const std::string& filename) const {
    static const char k_project[] = "[project]";
    // A name shorter than the prefix simply compares unequal, so no length check is needed.
    if (filename.compare(0, std::strlen(k_project), k_project) != 0)
        return FIO_PATH(filename);
    // The chip is needed just for names with the prefix; others work without one.
    const HDB_CHIP* hdb_chip = m_chip != nullptr ? m_chip->get_chip() : nullptr;
    if (hdb_chip == nullptr)
        fail("hdb_chip != NULL");
    // The prefix is replaced by the chip's name and the rest is kept: "[project]_bits.txt" for a
    // chip named top gives "top_bits.txt".
    return FIO_PATH(hdb_chip->get_name() + filename.substr(std::strlen(k_project)));
}

void ASM_BIT_SETTINGS_APPLIER::apply(DOMElement* element, std::vector<DB_BIT_SETTING>& settings) {
    // Works in two stages. The elements are first read into m_state, with debug files written on
    // the way, and the settings and registers are handed over after the last one. A refusal in
    // between therefore leaves both alone.
    m_state = APPLY_STATE();
    // Option register and user code are taken once, at the start. Read and compare elements see
    // these values, not the overrides of earlier elements, which reach the image only at the end.
    m_state.option_register = m_bitfield->get_option_reg();
    m_state.jtag_user_code = m_bitfield->get_jtag_user_code();

    ASM_BIT_SETTINGS_SCOPE document;
    // Token files come before the packages, whose token elements look the names up.
    for (DOMElement* token_file : children(element, "token_file"))
        read_token_file(asm_absolute_path(FIO_PATH(asm_xml_get_attribute("filename", token_file))),
                        document.tokens, document.token_arrays);
    read_address_packages(children(element, "address_package"), document.descriptions, document.tokens,
                          document.token_arrays, document.address_packages);

    for (DOMElement* bit_settings : children(element, "bit_settings")) {
        const std::string action = asm_xml_get_attribute("action", bit_settings);
        const bool write_mode = action == "override";
        const bool compare_mode = action == "compare";
        const bool read_mode = action == "read";
        // Any other action text, an empty one included, is refused; there is no default mode.
        if (!write_mode && !compare_mode && !read_mode)
            fail("write_mode || compare_mode || read_mode");
        const std::vector<DOMElement*> debug_modes = children(bit_settings, "debug_mode");
        // The result of a read or compare goes nowhere but into the debug file. The check asks for
        // the element alone; whether it is switched on is looked at further down.
        if (!write_mode && debug_modes.empty())
            fail(
                "Assembler \"bit_settings\" action modes \"read\" or \"compare\" require that a "
                "\"debug_mode\" "
                "element is specified");

        // The element's scope is the document's names with its own added for the element's time: what
        // it adds is taken out again afterwards, so no element copies the document's tables.
        ASM_BIT_SETTINGS_SCOPE& scope = document;
        // Entry ids only grow: descriptions after the document's last one are the element's.
        const bool had_descriptions = !scope.descriptions.empty();
        // The id is meaningful only together with had_descriptions. Ids and descriptions of the
        // document's own packages are at or below it and survive the cleanup.
        const uint32_t last_document_id = had_descriptions ? scope.descriptions.rbegin()->first : 0;
        // Filled by read_token_file while the guard below already refers to it. It is declared
        // first so that it is still alive when the guard's destructor runs.
        std::vector<std::string> own_tokens;
        const std::vector<DOMElement*> own_packages = children(bit_settings, "address_package");
        // Set up before the element adds anything, so that its additions are removed on a refusal
        // halfway through as well. A refusal ends the whole run, so document names caught by the
        // erase are not needed any more.
        struct FORGET {
            ASM_BIT_SETTINGS_SCOPE& scope;
            const std::vector<std::string>& tokens;
            const std::vector<DOMElement*>& packages;
            bool had_descriptions;
            uint32_t last_document_id;
            ~FORGET() {
                // The list does not say which table a name went into. Erasing it from both is
                // harmless, because a name is in one of them and the other erase finds nothing.
                for (const std::string& name : tokens) {
                    scope.tokens.erase(name);
                    scope.token_arrays.erase(name);
                }
                for (DOMElement* package : packages)
                    scope.address_packages.erase(asm_xml_get_attribute("name", package));
                // upper_bound keeps the document's last description and removes those after it. If
                // the document had none, everything goes, since id 0 would not tell an empty table
                // from one with a single entry.
                scope.descriptions.erase(had_descriptions ? scope.descriptions.upper_bound(last_document_id)
                                                          : scope.descriptions.begin(),
                                         scope.descriptions.end());
            }
        } forget{scope, own_tokens, own_packages, had_descriptions, last_document_id};
        // The names are noted in own_tokens as they are added, which the document's own files do
        // without, as theirs last for the run.
        for (DOMElement* token_file : children(bit_settings, "token_file"))
            read_token_file(asm_absolute_path(FIO_PATH(asm_xml_get_attribute("filename", token_file))),
                            scope.tokens, scope.token_arrays, &own_tokens);
        read_address_packages(own_packages, scope.descriptions, scope.tokens, scope.token_arrays,
                              scope.address_packages);

        // Overrides of all elements gather in write_list until the end, while read_list serves one
        // element at a time.
        ASM_BIT_SETTING_LIST& target = write_mode ? m_state.write_list : m_state.read_list;
        // The kinds are read in a fixed order, so entries follow that order and not the mixed
        // order of the elements in the document.
        for (DOMElement* section : children(bit_settings, "cram"))
            read_section(section, ASM_BIT_TAG_CRAM, target, scope);
        for (DOMElement* section : children(bit_settings, "cff"))
            read_section(section, ASM_BIT_TAG_CFF, target, scope);
        read_option_register(children(bit_settings, "option_register"), write_mode);
        for (DOMElement* section : children(bit_settings, "expanded_option_register"))
            read_section(section, ASM_BIT_TAG_OPTION_REG, target, scope);
        read_jtag_user_code(children(bit_settings, "jtag_user_code"), write_mode);
        for (DOMElement* archgroups : children(bit_settings, "archgroups"))
            read_archgroups(archgroups, target, scope.descriptions);

        // All sections must have been read by now, and the debug files below need the evaluated
        // bits.
        if (!write_mode)
            evaluate_read_list(compare_mode);
        for (DOMElement* debug_mode : debug_modes) {
            const std::string enabled = asm_xml_get_attribute("value", debug_mode);
            // A switched-off debug mode writes nothing, but its presence has already met the
            // requirement of the read and compare actions.
            if (enabled != "true" && enabled != "1")
                continue;
            const FIO_PATH path = debug_file_path(asm_xml_get_attribute("filename", debug_mode));
            const bool cram_2d = asm_xml_get_attribute("cram_style", debug_mode) == "2-d";
            // write_list is not cleared between elements, so the file of an override also holds
            // the entries of the overrides before it.
            if (write_mode)
                write_debug_file(m_state.write_list, scope.descriptions, path, cram_2d, m_state.forced_values,
                                 m_state.forced_mask, m_state.forced_jtag_user_code, m_state.jtag_forced);
            else
                write_debug_file(m_state.read_list, scope.descriptions, path, cram_2d,
                                 compare_mode ? m_state.option_register ^ m_state.expected_values
                                              : m_state.option_register,
                                 m_state.read_mask,
                                 compare_mode ? m_state.jtag_user_code ^ m_state.forced_jtag_user_code
                                              : m_state.jtag_user_code,
                                 m_state.jtag_requested);
        }
        // The read requests end with their element. Left in place, the entries would be evaluated
        // again by the next one, and a compare would take results for expected bits.
        m_state.read_list.clear();
        m_state.read_mask = 0;
        m_state.expected_values = 0;
        m_state.jtag_requested = false;
    }

    // Reached only when no element was refused. The ids stay behind, because the caller receives
    // the bare settings.
    for (const ASM_BIT_SETTING_ENTRY& entry : m_state.write_list)
        settings.push_back(entry.setting);
    // Only bits in the mask change: a register of 0xF0 with mask 0x11 and values 0x01 becomes
    // 0xE1. Without a forced bit the register is not written at all.
    if (m_state.forced_mask != 0)
        m_bitfield->set_option_reg((m_state.option_register & ~m_state.forced_mask) |
                                   (m_state.forced_values & m_state.forced_mask));
    // A flag is used and not a test of the code itself, because 0 is a user code that can be
    // forced too.
    if (m_state.jtag_forced)
        m_bitfield->set_jtag_user_code(m_state.forced_jtag_user_code);
}
