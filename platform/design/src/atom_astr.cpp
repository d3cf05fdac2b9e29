#include "atom_astr.h"

#include <cctype>

namespace {

const char* user_text(int attribute, int value) {
    static const char* const k_termination[] = {"off", "r_ext0", "r_r1", "r_r2"};
    static const char* const k_enable[] = {"false", "true"};
    switch (attribute) {
        case 54052:
        case 53881:
        case 4980:
        case 4582:
        case 5138:
        case 4850:
            return value >= 0 && value < 4 ? k_termination[value] : nullptr;
        case 4864:
            return value >= 0 && value < 2 ? k_enable[value] : nullptr;
        default:
            return nullptr;
    }
}

}  // namespace

bool astr_get_enum_data_user_string(int attribute, int value, std::string& text) {
    const char* found = user_text(attribute, value);
    text = found != nullptr ? found : "";
    return found != nullptr;
}

bool astr_get_enum_data_debug_string(int attribute, int value, std::string& text) {
    if (!astr_get_enum_data_user_string(attribute, value, text))
        return false;
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return true;
}
