/*
 * Splits port texts into a name and bus indices, and checks beforehand whether a text can be
 * split. The parser asserts the same two rules that bsgi_port_text_is_valid tests, so the two must
 * change together.
 */
#include "netlist/bsgi_port_text.h"

#include <algorithm>
#include <string_view>

#include "bsgi_assert.h"
#include "core_gen.h"

int bsgi_read_int(const char* text) {
    return gen_atoi(text);
}

bool bsgi_port_text_is_valid(const std::string& text) {
    const size_t negative_pin_start = text.find("(n)");
    if (negative_pin_start != std::string::npos && negative_pin_start != text.size() - 3)
        return false;
    // Only closing brackets are counted; whether each has its opening one is not looked at.
    return std::count(text.begin(), text.end(), ']') <= 2;
}

void bsgi_parse_port_text(const std::string& text, std::string& port_name, std::vector<int>& bus_indices) {
    bsgi_parse_port_text(text, 0, port_name, bus_indices);
}

// For example, "tx[2][5](n)" gives the name "tx_n_" and appends 2 and 5.
void bsgi_parse_port_text(const std::string& text, size_t from, std::string& port_name,
                          std::vector<int>& bus_indices) {
    std::string_view tmp = std::string_view(text).substr(from);
    const size_t negative_pin_start = tmp.find("(n)");
    const bool negative = negative_pin_start != std::string_view::npos;
    if (negative) {
        BSGI_ASSERT(negative_pin_start == tmp.size() - 3);
        tmp.remove_suffix(3);
    }
    const char* negative_suffix = negative ? "_n_" : "";
    const size_t open = tmp.find('[');
    if (open == std::string_view::npos) {
        port_name.assign(tmp).append(negative_suffix);
        bus_indices.assign(1, 0);
        return;
    }
    const size_t close = tmp.find(']');
    const auto no_of_closing_brackets = std::count(tmp.begin(), tmp.end(), ']');
    BSGI_ASSERT(no_of_closing_brackets <= 2);
    port_name.assign(tmp.substr(0, open)).append(negative_suffix);
    // Each number ends at a character that is no digit: a "]", the "(n)" mark or the text's end.
    const char* start = text.c_str() + from;
    // Read from the text itself, since a string_view has no terminator; its offsets still fit
    // because only the end was cut.
    bus_indices.push_back(bsgi_read_int(start + open + 1));
    // The second number starts two characters past the first "]", behind "][".
    if (no_of_closing_brackets == 2)
        bus_indices.push_back(bsgi_read_int(start + close + 2));
}
