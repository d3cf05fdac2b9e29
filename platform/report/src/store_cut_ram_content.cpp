// RAM blocks' logical memory and initial contents, read from the atoms' parameters.
#include "atom_cga.h"
#include "store_cut.h"

namespace {

bool uint_parameter(const CDB_ATOM_NODE* atom, CGA_PARAM_ENUM param, unsigned& value) {
    return atom != nullptr && cga_current_interface()->get_uint_data(atom, param, value);
}

}  // namespace

HDB_INSTANCE_NAME* CUT_RAM_UTIL::get_logical_name(const CDB_ATOM_NODE* atom) {
    if (atom == nullptr || !atom->is_ram())
        return nullptr;
    const HDB_INSTANCE_NAME* name = atom->get_instance_name();
    HDB_INSTANCE_NAME* logical = name != nullptr ? name->get_parent() : nullptr;
    return logical != nullptr && logical->get_parent() != nullptr ? logical : nullptr;
}

KTL_BOOL_VECTOR CUT_RAM_UTIL::get_content(const CDB_ATOM_NODE* atom) {
    std::string text;
    if (atom == nullptr || !cga_current_interface()->get_parameter(atom, CGA_PARAM_RAM_CONTENT, text))
        return {};
    KTL_BOOL_VECTOR content(text.size());
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '1')
            content.set_bit(i);
    return content;
}

int CUT_RAM_UTIL::get_content_view(const CDB_ATOM_NODE* atom) {
    unsigned view = 0;
    return uint_parameter(atom, CGA_PARAM_RAM_CONTENT_VIEW, view) && view == 1 ? 1 : 0;
}

int CUT_RAM_UTIL::get_first_address(const CDB_ATOM_NODE*, int) {
    return 0;
}

int CUT_RAM_UTIL::get_last_address(const CDB_ATOM_NODE* atom, int port) {
    unsigned last = 0;
    if (uint_parameter(atom, port == 1 ? CGA_PARAM_PORT_B_LAST_ADDRESS : CGA_PARAM_PORT_A_LAST_ADDRESS, last))
        return static_cast<int>(last);
    unsigned depth = 0;
    uint_parameter(atom, CGA_PARAM_LOGICAL_DEPTH, depth);
    return static_cast<int>(depth) - 1;
}
