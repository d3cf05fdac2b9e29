// The I/O utilities' delay-chain queries.
#include "atom_cga.h"
#include "store_cut.h"

namespace {
constexpr int k_pad_to_core_type = 8;
constexpr int k_pad_to_core_port = 9;
}  // namespace

// The return flag of get_uint_data is the whole answer. The value read is dropped, so a setting of
// 0 is not by itself taken as unused.
bool CUT_ATOM_IO::is_delay_chain_attribute_used(const CDB_ATOM_NODE* pin, unsigned attribute) const {
    unsigned value = 0;
    return cga_current_interface()->get_uint_data(pin, static_cast<CGA_UINT_DATA_ENUM>(attribute), value);
}

std::string CUT_ATOM_IO::get_delay_chain_attribute_setting_text(const CDB_ATOM_NODE* pin,
                                                                unsigned attribute) const {
    unsigned value = 0;
    cga_current_interface()->get_uint_data(pin, static_cast<CGA_UINT_DATA_ENUM>(attribute), value);
    return std::to_string(value);
}

// Type 8 alone leads to an output terminal. Null for another type is a normal result, which
// get_number_of_delay_chains passes on.
CDB_ATOM_OTERM* CUT_ATOM_IO::get_delay_chain_oterm(const CDB_ATOM_NODE* pin, int type) {
    return pin != nullptr && type == k_pad_to_core_type
               ? pin->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(k_pad_to_core_port))
               : nullptr;
}

bool CUT_ATOM_IO::is_delay_chain_type_used(const CDB_ATOM_NODE* pin, int type) const {
    return get_number_of_delay_chains(pin, type) > 0;
}

int CUT_ATOM_IO::get_number_of_delay_chains(const CDB_ATOM_NODE* pin, int type) const {
    const CDB_ATOM_OTERM* oterm = get_delay_chain_oterm(pin, type);
    // A missing terminal ends the count for type 8 only; other types are queried with a null
    // terminal.
    if (pin == nullptr || (type == k_pad_to_core_type && oterm == nullptr) ||
        !pin->has_delay_chain_setting(type, oterm, 0))
        return 0;
    // Index 0 has answered yes by now, so probing index 1 decides between 1 and 2; a setting at
    // index 1 alone counts as 0.
    return pin->has_delay_chain_setting(type, oterm, 1) ? 2 : 1;
}

int CUT_ATOM_IO::get_max_pad_to_core_delay_chains(DEV_FAMILY_ENUM user_family) {
    switch (static_cast<int>(user_family)) {
        case 28:
        case 48:
        case 50:
        case 70:
            return 2;
        default:
            return 1;
    }
}
