// RAM blocks' logical memory and initial contents, read from the atoms' parameters.
#include "atom_cga.h"
#include "store_cut.h"

#include <cstdlib>

namespace {

// A null atom counts as a parameter that can't be read, so callers need no check of their own.
bool uint_parameter(const CDB_ATOM_NODE* atom, CGA_PARAM_ENUM param, unsigned& value) {
    return atom != nullptr && cga_current_interface()->get_uint_data(atom, param, value);
}

}  // namespace

HDB_INSTANCE_NAME* CUT_RAM_UTIL::get_logical_name(const CDB_ATOM_NODE* atom) {
    if (atom == nullptr || !atom->is_ram())
        return nullptr;
    const HDB_INSTANCE_NAME* name = atom->get_instance_name();
    HDB_INSTANCE_NAME* logical = name != nullptr ? name->get_parent() : nullptr;
    // The atom's parent instance is the logical memory. A parent that has no parent itself is the
    // root of the hierarchy, not a memory, so it gives null.
    return logical != nullptr && logical->get_parent() != nullptr ? logical : nullptr;
}

KTL_BOOL_VECTOR CUT_RAM_UTIL::get_content(const CDB_ATOM_NODE* atom) {
    std::string text;
    if (atom == nullptr || !cga_current_interface()->get_parameter(atom, CGA_PARAM_RAM_CONTENT, text))
        return {};
    KTL_BOOL_VECTOR content(text.size());
    // Character i of the text decides bit i, so "0110" sets bits 1 and 2. Characters other than
    // '1' set nothing.
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '1')
            content.set_bit(i);
    return content;
}

int CUT_RAM_UTIL::get_content_view(const CDB_ATOM_NODE* atom) {
    unsigned view = 0;
    // View 1 is the one value passed through; an unreadable parameter or another number gives 0.
    return uint_parameter(atom, CGA_PARAM_RAM_CONTENT_VIEW, view) && view == 1 ? 1 : 0;
}

int CUT_RAM_UTIL::get_first_address(const CDB_ATOM_NODE*, int) {
    return 0;
}

// Prefers the port's own last address, where port 1 means B and other numbers mean A. Otherwise it
// derives the address from the logical depth: 512 words end at 511, and a null atom gives -1.
int CUT_RAM_UTIL::get_last_address(const CDB_ATOM_NODE* atom, int port) {
    unsigned last = 0;
    if (uint_parameter(atom, port == 1 ? CGA_PARAM_PORT_B_LAST_ADDRESS : CGA_PARAM_PORT_A_LAST_ADDRESS, last))
        return static_cast<int>(last);
    unsigned depth = 0;
    uint_parameter(atom, CGA_PARAM_LOGICAL_DEPTH, depth);
    return static_cast<int>(depth) - 1;
}

// ---- atom parameter lists ----
// The trait holds one record per parameter: "<type> <name length> <name><value length> <value>", the
// value of an INTEGER in decimal.

namespace {

const char* const k_parameter_trait = "cut_parameters";

// The unsigned decimal number at the position followed by a blank; false when there is none or it is
// larger than the text can hold.
bool read_count(const std::string& text, size_t& at, size_t& value) {
    value = 0;
    const size_t start = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        // Testing before the multiplication keeps the number from overflowing on a long run of
        // digits. In a text of 20 characters, "999" fails at its third digit because 99 already
        // exceeds 20.
        if (value > text.size())
            return false;
        value = value * 10 + static_cast<size_t>(text[at++] - '0');
    }
    // At least one digit and a closing blank are required; the blank is then skipped, leaving the
    // position on the first character of what follows.
    if (at == start || at >= text.size() || text[at] != ' ')
        return false;
    ++at;
    return true;
}

bool read_field(const std::string& text, size_t& at, std::string& field) {
    size_t length = 0;
    // The count leaves the position no further than the end of the text, so the subtraction can't
    // wrap. A length of zero is valid and gives an empty field.
    if (!read_count(text, at, length) || length > text.size() - at)
        return false;
    field = text.substr(at, length);
    at += length;
    return true;
}

}  // namespace

// Appends to the caller's vector without clearing it. Parsing stops at the first malformed record,
// and the parameters read before it are kept.
void CUT_PARAMETER_UTIL::get_parameter_list(const CDB_ATOM_NODE* atom,
                                            std::vector<CUT_ATOM_PARAMETER>& params, bool, bool) const {
    const std::string* text = atom != nullptr ? atom->find_trait(k_parameter_trait) : nullptr;
    if (text == nullptr)
        return;
    size_t at = 0;
    while (at < text->size()) {
        size_t type = 0;
        std::string name;
        std::string value;
        if (!read_count(*text, at, type) || type > 1000 || !read_field(*text, at, name) ||
            !read_field(*text, at, value))
            return;
        const auto value_type = static_cast<CUT_ATOM_PARAMETER::VALUE_TYPE>(type);
        // An INTEGER travels as a number with an empty string, other types as the string with
        // number 0.
        const int number = value_type == CUT_ATOM_PARAMETER::INTEGER ? std::atoi(value.c_str()) : 0;
        params.emplace_back(name, value_type, number,
                            value_type == CUT_ATOM_PARAMETER::INTEGER ? std::string() : value);
    }
}

void CUT_PARAMETER_UTIL::set_parameter_list(CDB_ATOM_NODE* atom,
                                            const std::vector<CUT_ATOM_PARAMETER>& params) {
    std::string text;
    for (const CUT_ATOM_PARAMETER& param : params) {
        const std::string value = param.get_type() == CUT_ATOM_PARAMETER::INTEGER
                                      ? std::to_string(param.get_int_value())
                                      : param.get_string_value();
        // Lengths come before the texts so that names and values may contain blanks and digits,
        // and records follow one another without a separator. Type 3, name WIDTH and value 16 are
        // written as "3 5 WIDTH2 16". The parser in get_parameter_list depends on this exact
        // layout.
        text += std::to_string(static_cast<int>(param.get_type())) + " " +
                std::to_string(param.get_name().size()) + " " + param.get_name() +
                std::to_string(value.size()) + " " + value;
    }
    atom->set_trait(k_parameter_trait, text);
}
