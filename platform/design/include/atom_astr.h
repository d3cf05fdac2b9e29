// Atom attribute strings: the user and debug texts of enumerated atom attributes' values.
//
// Stand-in model: the receiver-termination attributes (54052, 53881, 4980, 4582, 5138, 4850) share
// the values 0 "off", 1 "r_ext0", 2 "r_r1", 3 "r_r2"; the termination enable (4864) has 0 "false",
// 1 "true". Debug strings are the user strings in upper case. An attribute or value outside these
// gives false and an empty text. The PLL bandwidth select (1953) has the user texts 0 "Auto", 1 "Low",
// 2 "Medium", 3 "High"; its value 4 has only the debug text "RESERVED".
//
// Translators: the texts of the values of the enumerated PLL attributes' types, by type
// (ktl_get_translator<E>()); a value without a text gives its decimal number.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core_ktl.h"

// The value types of enumerated PLL attributes.
enum CDB_PLL_COMPENSATION_MODE_ENUM : int {};
enum CDB_IOPLL_FEEDBACK_ENUM : int {};
enum CDB_IOPLL_PLL_CLKIN_0_SRC_ENUM : int {};
enum CDB_IOPLL_PLL_CLKIN_1_SRC_ENUM : int {};
enum CDB_CMU_FPLL_PLL_CLKIN_0_SRC_ENUM : int {};
enum CDB_CMU_FPLL_PLL_CLKIN_1_SRC_ENUM : int {};

// Specialised for the types above.
template <>
const KTL_ENUM_TRANSLATOR* ktl_get_translator<CDB_PLL_COMPENSATION_MODE_ENUM>();
template <>
const KTL_ENUM_TRANSLATOR* ktl_get_translator<CDB_IOPLL_FEEDBACK_ENUM>();
template <>
const KTL_ENUM_TRANSLATOR* ktl_get_translator<CDB_IOPLL_PLL_CLKIN_0_SRC_ENUM>();
template <>
const KTL_ENUM_TRANSLATOR* ktl_get_translator<CDB_IOPLL_PLL_CLKIN_1_SRC_ENUM>();
template <>
const KTL_ENUM_TRANSLATOR* ktl_get_translator<CDB_CMU_FPLL_PLL_CLKIN_0_SRC_ENUM>();
template <>
const KTL_ENUM_TRANSLATOR* ktl_get_translator<CDB_CMU_FPLL_PLL_CLKIN_1_SRC_ENUM>();

bool astr_get_enum_data_user_string(int attribute, int value, std::string& text);
bool astr_get_enum_data_debug_string(int attribute, int value, std::string& text);
