// Atom attribute strings: the user and debug texts of enumerated atom attributes' values.
//
// Stand-in model: the receiver-termination attributes (54052, 53881, 4980, 4582, 5138, 4850) share
// the values 0 "off", 1 "r_ext0", 2 "r_r1", 3 "r_r2"; the termination enable (4864) has 0 "false",
// 1 "true". Debug strings are the user strings in upper case. An attribute or value outside these
// gives false and an empty text.
#pragma once

#include <string>

bool astr_get_enum_data_user_string(int attribute, int value, std::string& text);
bool astr_get_enum_data_debug_string(int attribute, int value, std::string& text);
