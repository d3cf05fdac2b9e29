// Port texts of the device data and of user pin names: "name", "name[i]", "name[i][j]", with an optional
// "(n)" mark at the end for the negative side of a pin.
#pragma once

#include <string>
#include <vector>

// The value of the decimal number at the start of the text as the C library's atoi reads it (leading
// blanks, an optional sign, digits up to the first other character; 0 without digits), saturated at
// INT_MIN and INT_MAX where atoi's result would be undefined.
int bsgi_read_int(const char* text);

// Whether bsgi_parse_port_text takes the text: a "(n)" mark only at its end, at most two "]". Texts from
// outside the device data are checked with it before they are parsed.
bool bsgi_port_text_is_valid(const std::string& text);

// Splits the port text into its port name (replaced; "_n_" appended for a negative pin) and its bus
// indices (appended; the single index 0 replaces them for a text without brackets).
void bsgi_parse_port_text(const std::string& text, std::string& port_name, std::vector<int>& bus_indices);
// The same for the text's end from the position on.
void bsgi_parse_port_text(const std::string& text, size_t from, std::string& port_name,
                          std::vector<int>& bus_indices);
