/*
 * Checks how the bit_settings part of an options file becomes forced bits, register values and
 * debug files. A test passes an XML body to load(), which wraps and parses it, and
 * apply_bit_settings then runs it against a small image and die; the token file tests call the
 * applier directly. The outcome is read as appended settings, a refusal text or the condition of
 * an internal error. Override sections force values, while read and compare sections report on the
 * image through debug files. Calls within one test share the image, so forced register values
 * persist between them.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "asm_test_project.h"
#include "devstore_dmgr.h"
#include "options/asm_options.h"
#include "testkit.h"

namespace asm_bit_settings_test {

using asm_test_project::ASM_PROJECT_TEST;
using asm_test_project::read_text;

// The condition of the internal error or the text of the refusal the statement raises; "" when it raises
// neither.
template <class F>
std::string error_of(F&& statement) {
    try {
        statement();
    } catch (const TK_INTERNAL_ERROR& e) {
        return e.condition();
    } catch (const ASM_BIT_SETTINGS_REFUSAL& e) {
        return e.what();
    }
    return "";
}

// An image of 800 CRAM bits (100 columns by 8 rows) with 64 CFF bits, no UNVM or option-register bits.
class AsmBitSettings : public ASM_PROJECT_TEST {
  protected:
    void SetUp() override {
        ASM_PROJECT_TEST::SetUp();
        auto* image = new PGMIO_BITFIELD();
        // 100 bytes make 800 CRAM bits. The first byte 0x0F sets addresses 0 to 3 and leaves 4 to
        // 7 clear, and CFF bit 0 is set below, so reads and compares meet both values. A row and
        // column map to row * 100 + column: row 2, column 5 is address 205.
        image->cram.assign(100, 0);
        image->cram[0] = 0x0F;
        image->cff.assign(8, 0);
        image->cff[0] = 0x01;
        image->option_register = 0x0000000Fu;
        image->jtag_user_code = 0x12345678u;
        m_bitfield = std::make_unique<ASM_BITFIELD>(image);
        // Four elements of two bits starting at address 100: element 3 covers 100 + 3 * 2 = 106
        // and 107, and the whole group covers 100 to 107.
        m_die.add_arch_group(std::make_unique<ASMDB_ARCH_GROUP>(
            ASMDB_ARCH_GROUP::SPEC{ASMDB_ARCH_GROUP_TYPE_MUX, 0, ASMDB_ARCH_GROUP_BLOCK_NO_TYPE, 4, 2, 100,
                                   ASMDB_ARCH_GROUP_BLOCK_NO_TYPE}));
        // Two elements of four bits starting at address 200, so element 1 begins at 204 and
        // argument 2 lands on 206.
        m_die.add_arch_group(std::make_unique<ASMDB_ARCH_GROUP>(
            ASMDB_ARCH_GROUP::SPEC{ASMDB_ARCH_GROUP_TYPE_RAMMUX, 1, ASMDB_ARCH_GROUP_BLOCK_M20K, 2, 4, 200,
                                   ASMDB_ARCH_GROUP_BLOCK_NO_TYPE}));
    }

    // Loads an options file whose one asm_assignments element holds the body.
    ASM_OPTIONS& load(const std::string& body) {
        // Replaces the options of an earlier call, so a reference returned by that call is no
        // longer valid. The wrapper marks the assignments as any for cmp, device and keyword, so
        // they are taken for the part loaded here.
        m_options = std::make_unique<ASM_OPTIONS>();
        m_options->load(
            write("bits.xml", options_text("  <asm_assignments cmp=\"any\" device=\"any\" keyword=\"any\">" +
                                           body + "</asm_assignments>\n")),
            "top", "VT6_PART1", "");
        EXPECT_TRUE(m_options->m_initialized);
        return *m_options;
    }

    // The settings the body forces.
    std::vector<DB_BIT_SETTING> apply(const std::string& body) {
        std::vector<DB_BIT_SETTING> settings;
        EXPECT_EQ(apply_refusal(body, settings), "");
        return settings;
    }
    std::string apply_refusal(const std::string& body, std::vector<DB_BIT_SETTING>& settings) {
        return load(body).apply_bit_settings(settings, m_bitfield.get(), DMGR_UTILITY::get_current_device(),
                                             &m_die, nullptr, nullptr);
    }
    // The refusal of the body's bit settings or the internal error they raise; a refusal appends nothing.
    std::string apply_error(const std::string& body) {
        std::vector<DB_BIT_SETTING> settings;
        std::string refusal;
        // An internal error leaves before refusal is assigned, so at most one of the two strings
        // holds text; success gives an empty string. The settings are discarded on return, so a
        // test that also wants the forced bits applies the same body again through apply().
        const std::string error = error_of([&] { refusal = apply_refusal(body, settings); });
        if (!refusal.empty())
            EXPECT_TRUE(settings.empty());
        return error.empty() ? refusal : error;
    }

    std::string path(const std::string& name) const { return (m_dir / name).string(); }
    // The element and its value matter separately: read and compare sections need a debug_mode
    // element to be present, and one with value false meets that need without a file being
    // written.
    std::string debug_mode(const std::string& name, const std::string& value = "true") const {
        return "<debug_mode value=\"" + value + "\" filename=\"" + path(name) + "\"/>";
    }

    ASM_BIT_SETTINGS_APPLIER applier() {
        return ASM_BIT_SETTINGS_APPLIER(m_bitfield.get(), DMGR_UTILITY::get_current_device(), &m_die, nullptr,
                                        nullptr);
    }

    std::unique_ptr<ASM_BITFIELD> m_bitfield;
    ASMDB_DIE m_die;
    std::unique_ptr<ASM_OPTIONS> m_options;
};

// Addresses are taken as int64_t so that values above the int32_t range, such as 0xA0000004 for a
// CFF bit, can be listed as they are; the cast keeps the low 32 bits and gives a negative int32_t.
std::vector<DB_BIT_SETTING> bits(std::initializer_list<std::pair<int64_t, int>> list) {
    std::vector<DB_BIT_SETTING> out;
    for (const auto& [address, bit] : list)
        out.push_back({static_cast<int32_t>(address), static_cast<uint8_t>(bit)});
    return out;
}

// ---- token files ----

const char* const k_abcd = "A 3\nB 3:0\n\tC   2 5:4\nD 7\n";

TEST_F(AsmBitSettings, TokenLinesDeclareOneAndTwoDimensionalTokens) {
    ASM_TOKEN_TABLE tokens;
    ASM_TOKEN_ARRAY_TABLE arrays;
    // A # at the very start of a line makes a comment, but here a blank precedes it, so the line
    // declares a token named #.
    applier().read_token_file(FIO_PATH(write("t.tok", std::string(k_abcd) + " # 9\nE 1:2 3 extra")), tokens,
                              arrays);
    struct EXPECTED {
        const char* name;
        int32_t rb, re, cb, ce;
    };
    // Ranges are stored low end first whatever their order in the file, so 3:0 becomes 0 and 3. A
    // single number fills both ends. A token without a column field has -1 in both column ends,
    // which tells it from a two-dimensional one.
    const EXPECTED expected[] = {
        {"A", 3, 3, -1, -1}, {"B", 0, 3, -1, -1}, {"C", 2, 2, 4, 5}, {"D", 7, 7, -1, -1},
        {"#", 9, 9, -1, -1}, {"E", 1, 2, 3, 3},  // the last line has no line end; the fourth field is ignored
    };
    ASSERT_EQ(tokens.size(), std::size(expected));
    for (const EXPECTED& e : expected) {
        SCOPED_TRACE(e.name);
        const ASM_TOKEN& t = tokens.at(e.name);
        EXPECT_EQ(std::vector<int32_t>({t.row_begin, t.row_end, t.column_begin, t.column_end}),
                  std::vector<int32_t>({e.rb, e.re, e.cb, e.ce}));
    }
    EXPECT_TRUE(arrays.empty());
}

TEST_F(AsmBitSettings, TokenArraysTakeOnlySingleAddressTokensOfTheSameFileAndDimension) {
    struct CASE {
        const char* line;
        const char* error;  // "" when the array is declared
        size_t members;
    };
    // Members of a $ line must be declared above it in the same file, stand for one address each,
    // share one dimension and appear once; the array's own name must not be that of a token. E
    // fails because its line follows the array, and G2 because it has a column while A has none.
    // An array without members is accepted.
    const CASE cases[] = {
        {"$P A D", "", 2},
        {"$EMPTY", "", 0},
        {"$Q A C",
         "Array token name \"Q\" cannot include token name \"C\" because the token refers to multiple "
         "addresses in "
         "file @",
         0},
        {"$G A G2", "Tokens in array \"G\" in file @ must all have the same dimension type", 0},
        {"$R A A", "Token name \"A\" cannot be added more than once to an array token in file @", 0},
        {"$S B",
         "Array token name \"S\" cannot include token name \"B\" because the token refers to multiple "
         "addresses in "
         "file @",
         0},
        {"$T A E", "Token name \"E\" not found in file @ and cannot be used in token array declaration", 0},
        {"$A D", "Token name \"A\" found in file @ is not unique", 0},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string file = write("arr.tok", std::string(k_abcd) + "G2 2 4\n" + c.line + "\nE 9\n");
        std::string error = c.error;
        if (const size_t at = error.find('@'); at != std::string::npos)
            error.replace(at, 1, file);
        ASM_TOKEN_TABLE tokens;
        ASM_TOKEN_ARRAY_TABLE arrays;
        EXPECT_EQ(error_of([&] { applier().read_token_file(FIO_PATH(file), tokens, arrays); }), error);
        if (error.empty()) {
            // For "$P A D" the blank is at position 2, so one character, P, is taken. "$EMPTY" has
            // no blank: npos - 1 exceeds the length, and substr stops at the end of the text,
            // giving EMPTY.
            const std::string name = std::string(c.line).substr(1, std::string(c.line).find(' ') - 1);
            ASSERT_EQ(arrays.count(name), 1u);
            EXPECT_EQ(arrays.at(name).size(), c.members);
        }
    }
}

TEST_F(AsmBitSettings, TokenFileFaults) {
    // X stands for a token already in the table from an earlier file. A new X then clashes with
    // it, yet an array in the new file cannot name it, because members are looked up among the
    // tokens of the file being read.
    ASM_TOKEN_TABLE document = {{"X", ASM_TOKEN{1, 1, -1, -1}}};
    struct CASE {
        const char* text;
        const char* error;
    };
    // Blank lines and # comments are skipped, and a name without an address fails. Negative rows
    // or columns raise internal errors instead of refusals, so the text expected for them is a
    // condition.
    const CASE cases[] = {
        {"# comments only\n#\n", ""},
        {"\n   \nA 1\n", ""},
        {"A\n", "bad token file"},
        {"A -1\n", "(row_begin >= 0) && (row_end >= 0)"},
        {"A 1 -3:2\n", "(column_begin >= 0) && (column_end >= 0)"},
        {"X 4\n", "Token name \"X\" found in file @ is not unique"},
        {"$P X\n", "Token name \"X\" not found in file @ and cannot be used in token array declaration"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string file = write("f.tok", c.text);
        std::string error = c.error;
        if (const size_t at = error.find('@'); at != std::string::npos)
            error.replace(at, 1, file);
        ASM_TOKEN_TABLE tokens = document;
        ASM_TOKEN_ARRAY_TABLE arrays;
        EXPECT_EQ(error_of([&] { applier().read_token_file(FIO_PATH(file), tokens, arrays); }), error);
    }
    ASM_TOKEN_TABLE tokens;
    ASM_TOKEN_ARRAY_TABLE arrays;
    EXPECT_EQ(error_of([&] { applier().read_token_file(FIO_PATH(path("none.tok")), tokens, arrays); }),
              "Cannot find token file " + path("none.tok") + " as specified in the ASM Options file");
    // The line of x characters is 65536 long, one over the limit.
    const std::string long_file =
        write("long.tok", "A 1\n" + std::string(65536, 'x') + "\nB " + std::string(65535, '1'));
    EXPECT_EQ(error_of([&] { applier().read_token_file(FIO_PATH(long_file), tokens, arrays); }),
              "Line longer than 65535 characters in TOKEN file " + long_file);
    // The A from the long file's first line may already be in the table and would clash with the A
    // read next.
    tokens.clear();
    // 65533 letters, a blank and a digit make 65535 characters, the longest line allowed; the long
    // name counts as one token beside A.
    const std::string fits = write("fits.tok", "A 1\n" + std::string(65533, 'y') + " 2");
    EXPECT_EQ(error_of([&] { applier().read_token_file(FIO_PATH(fits), tokens, arrays); }), "");
    EXPECT_EQ(tokens.size(), 2u);
}

TEST_F(AsmBitSettings, ScopesOfTokensAndPackages) {
    const std::string doc = write("doc.tok", "X 5\n");
    const std::string again = write("again.tok", "X 6\n");
    const std::string y1 = write("y1.tok", "Y 1\n");
    const std::string y2 = write("y2.tok", "Y 2\n");
    // Tokens loaded at document level are visible inside a section, so the section's own file must
    // not declare X again.
    EXPECT_EQ(apply_error("<token_file filename=\"" + doc +
                          "\"/><bit_settings action=\"override\"><token_file filename=\"" + again +
                          "\"/></bit_settings>"),
              "Token name \"X\" found in file " + again + " is not unique");
    // A token file inside a section holds for that section alone: both files declare Y, and the
    // two sections resolve it to addresses 1 and 2.
    EXPECT_EQ(apply("<bit_settings action=\"override\"><token_file filename=\"" + y1 +
                    "\"/><cram><token_1d name=\"Y\" value=\"1\"/></cram></bit_settings>"
                    "<bit_settings action=\"override\"><token_file filename=\"" +
                    y2 + "\"/><cram><token_1d name=\"Y\" value=\"1\"/></cram></bit_settings>"),
              bits({{1, 1}, {2, 1}}));
    const std::string package =
        "<address_package name=\"P\" bit_type=\"cram\"><address_1d addr=\"1\" "
        "value=\"1\"/></address_package>";
    // Package names, in contrast, are unique across levels: one declared for the document or the
    // section may not return inside the cram element.
    EXPECT_EQ(apply_error(package + "<bit_settings action=\"override\"><cram>" + package +
                          "</cram></bit_settings>"),
              "Address package name \"P\" is not unique in the Assembler assignments file");
    EXPECT_EQ(apply_error("<bit_settings action=\"override\">" + package + "<cram>" + package +
                          "</cram></bit_settings>"),
              "Address package name \"P\" is not unique in the Assembler assignments file");
}

TEST_F(AsmBitSettings, AddressPackageBitTypes) {
    struct CASE {
        const char* package;
        const char* error;
    };
    // Packages of type unvm and option_register take one-dimensional entries; a 2-d address or
    // token is refused. The check runs though no section refers to the package, and token T is
    // declared nowhere, so this refusal comes ahead of a token lookup. The bit type is matched
    // with its case, and leaving it out counts as an empty, unsupported type.
    const CASE cases[] = {
        {"<address_package name=\"U\" bit_type=\"unvm\"><address_2d row=\"0\" column=\"0\" "
         "value=\"1\"/></address_package>",
         "Address package name \"U\" contains \"cff\" attribute but also contains 2-d style addresses in the "
         "Assembler "
         "assignments file"},
        {"<address_package name=\"O\" bit_type=\"option_register\"><token_2d name=\"T\" "
         "value=\"1\"/></address_package>",
         "Address package name \"O\" contains \"cff\" attribute but also contains 2-d style addresses in the "
         "Assembler "
         "assignments file"},
        {"<address_package name=\"B\" bit_type=\"CRAM\"/>",
         "Address package name \"B\" contains unsupported bit_type \"CRAM\"."},
        {"<address_package name=\"E\"/>", "Address package name \"E\" contains unsupported bit_type \"\"."},
        {"<address_package name=\"C\" bit_type=\"cram\"><address_2d row=\"1\" column=\"2\" "
         "value=\"1\"/></address_package>",
         ""},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.package);
        EXPECT_EQ(apply_error(c.package), c.error);
    }
}

TEST_F(AsmBitSettings, PackageReferencesKeepIdsSpaceAndOffset) {
    const std::string packages =
        "<address_package name=\"C\" bit_type=\"cram\"><address_1d addr=\"1:0\" value=\"2\" "
        "desc=\"pkg\"/></address_package>"
        "<address_package name=\"F\" bit_type=\"cff\"><address_1d addr=\"3\" value=\"1\"/></address_package>";
    // Package C covers addresses 0 and 1 with value 2, binary 10, so address 0 gets 0 and address
    // 1 gets 1. Base 10 moves them to 10 and 11, once per reference, with duplicates kept. Base
    // row 1, column 1 is 101, giving 101 and 102. For CFF, 1 + 3 = 4 is combined with 0xA0000000,
    // which keeps CFF addresses apart from CRAM ones in the same list.
    EXPECT_EQ(
        apply(packages +
              "<bit_settings action=\"override\"><cram><base_address_1d addr=\"10\">"
              "<address_reference name=\"C\"/><address_reference name=\"C\"/></base_address_1d>"
              "<base_address_2d row=\"1\" column=\"1\"><address_reference name=\"C\"/></base_address_2d>"
              "</cram><cff><base_address_1d addr=\"1\"><address_reference name=\"F\"/></base_address_1d>"
              "</cff></bit_settings>"),
        bits({{10, 0}, {11, 1}, {10, 0}, {11, 1}, {101, 0}, {102, 1}, {0xA0000004, 1}}));
    // The package exists here, so the refusal is about its bit type: a CRAM section does not take
    // a CFF package, nor a CFF section a CRAM one.
    EXPECT_EQ(
        apply_error(packages + "<bit_settings action=\"override\"><cram><base_address_1d addr=\"0\">"
                               "<address_reference name=\"F\"/></base_address_1d></cram></bit_settings>"),
        "Address reference name \"F\" refers to illegal address space in CRAM bit settings section in the "
        "Assembler assignments file");
    EXPECT_EQ(
        apply_error(packages + "<bit_settings action=\"override\"><cff><base_address_1d addr=\"0\">"
                               "<address_reference name=\"C\"/></base_address_1d></cff></bit_settings>"),
        "Address reference name \"C\" refers to illegal address space in CFF bit settings section in the "
        "Assembler assignments file");
    EXPECT_EQ(
        apply_error(
            packages +
            "<bit_settings action=\"override\"><expanded_option_register><base_address_1d addr=\"0\">"
            "<address_reference name=\"C\"/></base_address_1d></expanded_option_register></bit_settings>"),
        "Address reference name \"C\" refers to illegal address space in Option Register bit settings "
        "section in "
        "the Assembler assignments file");
    EXPECT_EQ(apply_error("<bit_settings action=\"override\"><cram><base_address_1d addr=\"0\">"
                          "<address_reference name=\"Z\"/></base_address_1d></cram></bit_settings>"),
              "Address package name \"Z\" was not found in the Assembler assignments file");
}

// ---- sections and entries ----

TEST_F(AsmBitSettings, WithoutBitSettingsTheImageIsUntouched) {
    EXPECT_TRUE(apply("").empty());
    EXPECT_EQ(m_bitfield->get_num_register_writes(), 0);
    EXPECT_EQ(m_bitfield->get_option_reg(), 0x0000000Fu);
    EXPECT_EQ(m_bitfield->get_jtag_user_code(), 0x12345678u);
}

TEST_F(AsmBitSettings, AddressEntries) {
    struct CASE {
        const char* section;
        std::vector<DB_BIT_SETTING> settings;
        const char* error;
    };
    // A5 is binary 10100101. The lowest bit of the value goes to the lowest address whichever way
    // round the range is written, so 7:0 and 0:7 share this expectation.
    const std::vector<DB_BIT_SETTING> eight =
        bits({{0, 1}, {1, 0}, {2, 1}, {3, 0}, {4, 0}, {5, 1}, {6, 0}, {7, 1}});
    // A hexadecimal digit supplies four bits, so F is too short for the five addresses of 0:4.
    // Surplus high digits are dropped: F0 over 4:7 gives zeros. Negative addresses are left out,
    // so -2:1 keeps 0 and 1. In two dimensions columns run fastest: 9, binary 1001, over rows 0 to
    // 1 and columns 2 to 3 sets 2 and 103. Entries under a 1-d base come before those under a 2-d
    // base, whatever the document order, and a CFF section skips 2-d entries. A missing range end
    // counts as 0.
    const CASE cases[] = {
        {"<cram><address_1d addr=\"7:0\" value=\"A5\"/></cram>", eight, ""},
        {"<cram><address_1d addr=\"0:7\" value=\"A5\"/></cram>", eight, ""},
        {"<cram><address_1d addr=\"0:3\" value=\"F\"/></cram>", bits({{0, 1}, {1, 1}, {2, 1}, {3, 1}}), ""},
        {"<cram><address_1d addr=\"0:4\" value=\"F\"/></cram>",
         {},
         "Missing bit settings \"F\" for address range 0:4 in the Assembler assignments file"},
        {"<cram><address_1d addr=\"4:7\" value=\"F0\"/></cram>", bits({{4, 0}, {5, 0}, {6, 0}, {7, 0}}), ""},
        {"<cram><address_1d addr=\"-2:1\" value=\"F\"/></cram>", bits({{0, 1}, {1, 1}}), ""},
        {"<cram><address_1d addr=\"0:35\" value=\"FFFFFFFFF\"/></cram>",
         {},
         "Address value \"FFFFFFFFF\" is not a valid HEXADECIMAL number (size limited to 32 bits) in the "
         "Assembler "
         "assignments file"},
        {"<cff><address_1d addr=\"2\" value=\"1\"/><address_2d row=\"0\" column=\"0\" value=\"1\"/>"
         "<base_address_2d row=\"1\" column=\"0\"><address_2d row=\"0\" column=\"0\" "
         "value=\"1\"/></base_address_2d></cff>",
         bits({{0xA0000002, 1}}), ""},
        {"<cram><address_2d row=\"1:0\" column=\"2:3\" value=\"9\"/></cram>",
         bits({{2, 1}, {3, 0}, {102, 0}, {103, 1}}), ""},
        {"<cram><address_2d row=\"0:1\" column=\"0:2\" value=\"F\"/></cram>",
         {},
         "Missing bit settings \"F\" for address range R0:1 C0:2 in the Assembler assignments file"},
        {"<cram><base_address_2d row=\"2\" column=\"5\"><address_2d row=\"0\" column=\"1\" "
         "value=\"1\"/></base_address_2d>"
         "<base_address_1d addr=\"50\"><address_1d addr=\"1\" value=\"1\"/></base_address_1d></cram>",
         bits({{51, 1}, {206, 1}}), ""},
        {"<expanded_option_register><address_1d addr=\"4\" value=\"1\"/></expanded_option_register>",
         bits({{0x88000004, 1}}), ""},
        {"<cram><address_2d row=\"-2147483648:2147483647\" column=\"-2147483648:2147483647\" "
         "value=\"1\"/></cram>",
         {},
         "Missing bit settings \"1\" for address range R-2147483648:2147483647 C-2147483648:2147483647 in "
         "the "
         "Assembler assignments file"},
        {"<cram><address_2d row=\"0\" column=\"0:4294967295\" value=\"1\"/></cram>",
         {},
         "Value \"4294967295\" is not a valid 32-bit decimal number in the Assembler assignments file"},
        {"<cram><address_1d addr=\"4294967303\" value=\"1\"/></cram>",
         {},
         "Value \"4294967303\" is not a valid 32-bit decimal number in the Assembler assignments file"},
        {"<cram><address_1d addr=\"O5\" value=\"1\"/></cram>",
         {},
         "Value \"O5\" is not a valid 32-bit decimal number in the Assembler assignments file"},
        {"<cram><address_1d addr=\"1:\" value=\"1\"/></cram>", bits({{0, 1}, {1, 0}}), ""},
        {"<cram><base_address_1d addr=\"-\"><address_1d addr=\"1\" value=\"1\"/></base_address_1d></cram>",
         {},
         "Value \"-\" is not a valid 32-bit decimal number in the Assembler assignments file"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.section);
        const std::string body =
            std::string("<bit_settings action=\"override\">") + c.section + "</bit_settings>";
        EXPECT_EQ(apply_error(body), c.error);
        // apply_error discards the settings, so an accepted body is applied a second time to
        // compare them.
        if (*c.error == '\0') {
            EXPECT_EQ(apply(body), c.settings);
        }
    }
}

TEST_F(AsmBitSettings, TokenEntries) {
    const std::string file = write("t.tok", std::string(k_abcd) + "W 10:12\n$P A D\n$Q D A\n");
    const std::string head =
        "<token_file filename=\"" + file + "\"/><bit_settings action=\"override\"><cram>";
    struct CASE {
        const char* entry;
        std::vector<DB_BIT_SETTING> settings;
        const char* error;
    };
    // An array token spreads the value over its members in declared order: 2 is binary 10, so P
    // gives 0 to A at 3 and 1 to D at 7, while Q, which lists D first, gives the reverse. The
    // 64-bit limit counts digits: 17 of them are refused even when the number is 1. The nine
    // digits of 100000005 pass, and its low three bits, 101, go to addresses 10, 11 and 12. A
    // token must be used through the entry kind of its own dimension.
    const CASE cases[] = {
        {"<token_1d name=\"B\" value=\"6\"/>", bits({{0, 0}, {1, 1}, {2, 1}, {3, 0}}), ""},
        {"<token_1d name=\"P\" value=\"2\"/>", bits({{3, 0}, {7, 1}}), ""},
        {"<token_1d name=\"Q\" value=\"2\"/>", bits({{7, 0}, {3, 1}}), ""},
        {"<token_2d name=\"C\" value=\"2\"/>", bits({{204, 0}, {205, 1}}), ""},
        {"<token_1d name=\"C\" value=\"1\"/>", {}, "Token \"C\" is not a 1-d address"},
        {"<token_2d name=\"A\" value=\"1\"/>", {}, "Token \"A\" is not a 2-d address"},
        {"<token_1d name=\"N\" value=\"1\"/>", {}, "Token \"N\" was not found in the token file(s)"},
        {"<token_1d name=\"W\" value=\"00000000000000001\"/>",
         {},
         "Token value is too large.  Token values may not exceed 64 bits."},
        {"<token_1d name=\"W\" value=\"100000005\"/>", bits({{10, 1}, {11, 0}, {12, 1}}), ""},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.entry);
        const std::string body = head + c.entry + "</cram></bit_settings>";
        EXPECT_EQ(apply_error(body), c.error);
        if (*c.error == '\0') {
            EXPECT_EQ(apply(body), c.settings);
        }
    }
}

TEST_F(AsmBitSettings, OptionRegisterAndJtagUserCode) {
    // Option register and user code entries go into the image and append no settings. Clearing bit
    // 0 turns 0x0F into 0x0E, while index 33 does not change what get_option_reg() returns. The
    // user code is read as hexadecimal.
    EXPECT_TRUE(
        apply("<bit_settings action=\"override\"><option_register index=\"33\" value=\"1\"/>"
              "<option_register index=\"0\" value=\"0\"/><jtag_user_code value=\"CAFE\"/></bit_settings>")
            .empty());
    EXPECT_EQ(m_bitfield->get_option_reg(), 0x0000000Eu);
    EXPECT_EQ(m_bitfield->get_jtag_user_code(), 0xCAFEu);
    struct CASE {
        const char* body;
        const char* error;
    };
    // Repeats are looked for across sections and are refused even when both give the same value,
    // as with index 5. An option value other than 0 or 1 and an unknown action raise internal
    // errors, whereas a negative index or a read without debug_mode is refused with a message.
    const CASE cases[] = {
        {"<bit_settings action=\"override\"><option_register index=\"5\" value=\"1\"/></bit_settings>"
         "<bit_settings action=\"override\"><option_register index=\"5\" value=\"1\"/></bit_settings>",
         "Found repeated forced bit settings for option register index 5 in the Assembler assignments file"},
        {"<bit_settings action=\"override\"><jtag_user_code value=\"1\"/></bit_settings>"
         "<bit_settings action=\"override\"><jtag_user_code value=\"2\"/></bit_settings>",
         "Found repeated JTAG user code settings"},
        {"<bit_settings action=\"override\"><option_register index=\"1\" value=\"2\"/></bit_settings>",
         "(temp == 0) || (temp == 1)"},
        {"<bit_settings action=\"override\"><option_register index=\"-1\" value=\"1\"/></bit_settings>",
         "Value \"-1\" is not a valid option register index in the Assembler assignments file"},
        {"<bit_settings action=\"write\"/>", "write_mode || compare_mode || read_mode"},
        {"<bit_settings action=\"read\"/>",
         "Assembler \"bit_settings\" action modes \"read\" or \"compare\" require that a \"debug_mode\" "
         "element is "
         "specified"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(apply_error(c.body), c.error);
    }
    // Read sections force nothing, so two of them may name the same option register index.
    EXPECT_EQ(apply_error(
                  "<bit_settings action=\"read\"><option_register index=\"5\" value=\"1\"/>" +
                  debug_mode("r1.txt", "false") +
                  "</bit_settings><bit_settings action=\"read\"><option_register index=\"5\" value=\"1\"/>" +
                  debug_mode("r2.txt", "no") + "</bit_settings>"),
              "");
}

TEST_F(AsmBitSettings, ReadsAndComparesSeeTheImageBeforeTheCall) {
    // The override section comes first in the document, yet the reads after it still see the old
    // image: CRAM byte 0x0F and option bit 4 clear. A read ignores the values given and lists the
    // bits of the image. The [project] file has value false, so its name is not expanded; switched
    // on, it would end in the internal error that EvaluationFaults expects.
    const std::vector<DB_BIT_SETTING> forced = apply(
        "<bit_settings action=\"override\"><cram><address_1d addr=\"7:0\" value=\"A5\"/></cram>"
        "<option_register index=\"4\" value=\"1\"/><jtag_user_code value=\"FF\"/></bit_settings>"
        "<bit_settings action=\"read\"><cram><address_1d addr=\"0:7\" value=\"00\" desc=\"low\"/></cram>"
        "<option_register index=\"4\" value=\"0\"/><option_register index=\"0\" "
        "value=\"0\"/><jtag_user_code/>" +
        debug_mode("read.txt") +
        "</bit_settings><bit_settings action=\"compare\"><cram><address_1d addr=\"0:7\" value=\"A5\"/></cram>"
        "<cff><address_1d addr=\"0:1\" value=\"3\"/></cff><option_register index=\"0\" value=\"0\"/>"
        "<jtag_user_code/>" +
        debug_mode("compare.txt") + debug_mode("[project].txt", "false") + "</bit_settings>");
    // All eight come from the override section; the read and compare sections append nothing.
    EXPECT_EQ(forced.size(), 8u);
    // The description follows each of the eight CRAM lines, option indexes are sorted although 4
    // was given first, and the user code 0x12345678 is printed in binary without leading zeros. In
    // the comparison further down a 1 means different: its user code line is 0x12345678 against
    // the forced 0xFF, which gives 0x12345687.
    EXPECT_EQ(
        read_text(path("read.txt")),
        "$CRAM\n0 : 1 : low\n1 : 1 : low\n2 : 1 : low\n3 : 1 : low\n4 : 0 : low\n5 : 0 : low\n6 : 0 : low\n"
        "7 : 0 : low\n\n\n$OPTION_REGISTER\n0 : 1\n4 : 0\n\n$JTAG_USER_CODE : "
        "10010001101000101011001111000\n");
    // Image 0x0F against A5: bits 1, 3, 5 and 7 differ; CFF bit 0 is set in the image, bit 1 is not.
    EXPECT_EQ(read_text(path("compare.txt")),
              "$CRAM\n0 : 0\n1 : 1\n2 : 0\n3 : 1\n4 : 0\n5 : 1\n6 : 0\n7 : 1\n\n$CFF\n0 : 0\n1 : 1\n\n"
              "\n$OPTION_REGISTER\n0 : 1\n\n$JTAG_USER_CODE : 10010001101000101011010000111\n");
    // After the call the override is in place: 0x0F with bit 4 added is 0x1F.
    EXPECT_EQ(m_bitfield->get_option_reg(), 0x1Fu);
    EXPECT_EQ(m_bitfield->get_jtag_user_code(), 0xFFu);
}

TEST_F(AsmBitSettings, EvaluationFaults) {
    struct CASE {
        const char* section;
        const char* error;
    };
    // CRAM addresses end at 799 and CFF addresses at 63, so 800 and 64 are the first ones outside.
    // Address -1 is dropped beforehand instead of being reported. A read looks its bits up in the
    // image even when the debug file is turned off, which is why these faults still appear.
    const CASE cases[] = {
        {"<cram><address_1d addr=\"800\" value=\"1\"/></cram>",
         "Address 800 is outside the CRAM bits of the programming image"},
        {"<cff><address_1d addr=\"64\" value=\"1\"/></cff>",
         "Address 64 is outside the CFF bits of the programming image"},
        {"<expanded_option_register><address_1d addr=\"0\" value=\"1\"/></expanded_option_register>",
         "Option Reg bits don't exist for this device family"},
        {"<cram><address_1d addr=\"799\" value=\"1\"/><address_1d addr=\"-1\" value=\"1\"/></cram>", ""},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.section);
        EXPECT_EQ(apply_error(std::string("<bit_settings action=\"read\">") + c.section +
                              debug_mode("never.txt", "false") + "</bit_settings>"),
                  c.error);
    }
    const std::string unvm =
        "<address_package name=\"U\" bit_type=\"unvm\"><address_1d addr=\"0\" "
        "value=\"1\"/></address_package>";
    EXPECT_EQ(
        apply_error(unvm +
                    "<bit_settings action=\"read\"><cram><base_address_1d addr=\"0\">"
                    "<address_reference name=\"U\"/></base_address_1d></cram>" +
                    debug_mode("x.txt", "0") + "</bit_settings>"),
        "Address reference name \"U\" refers to illegal address space in CRAM bit settings section in the "
        "Assembler assignments file");
    // An option register section accepts a UNVM package, unlike the CRAM section above; the
    // failure comes later, because there are no UNVM bits to look up.
    EXPECT_EQ(
        apply_error("<address_package name=\"U\" bit_type=\"unvm\"><address_1d addr=\"0\" "
                    "value=\"1\"/></address_package>"
                    "<bit_settings action=\"read\"><expanded_option_register><base_address_1d addr=\"0\">"
                    "<address_reference name=\"U\"/></base_address_1d></expanded_option_register>" +
                    debug_mode("x.txt", "0") + "</bit_settings>"),
        "UNVM bits don't exist for this device family");
    EXPECT_FALSE(std::filesystem::exists(path("never.txt")));
    // An enabled debug file whose name holds [project] needs a chip, and with the arguments this
    // fixture passes there is none.
    EXPECT_EQ(
        apply_error(
            "<bit_settings action=\"override\"><debug_mode value=\"1\" filename=\"[project]_bits.txt\"/>"
            "</bit_settings>"),
        "hdb_chip != NULL");
}

// The options file names its debug files: one outside the project and output folders is refused with
// an error naming it, the run goes on; a link at a name inside is refused the same way, not followed.
TEST_F(AsmBitSettings, DebugFilesStayInsideTheProjectFolders) {
    const std::filesystem::path outside =
        std::filesystem::temp_directory_path() / ("asm_outside_" + std::to_string(::getpid()));
    std::filesystem::create_directories(outside);
    const std::string victim = (outside / "victim.txt").string();
    write(victim, "IMPORTANT DATA");
    const std::string climbing = path("../" + outside.filename().string() + "/climb.txt");
    std::filesystem::create_symlink(victim, m_dir / "linked.txt");
    // Unlike debug_mode(), this passes the name on as given, so absolute, climbing and relative
    // names arrive unchanged.
    auto named = [](const std::string& name) {
        return "<debug_mode value=\"true\" filename=\"" + name + "\"/>";
    };
    TK_MESSAGES messages;
    EXPECT_EQ(apply("<bit_settings action=\"override\"><cram><address_1d addr=\"0\" value=\"1\"/></cram>" +
                    named(victim) + named(climbing) + named("relative.txt") + named("linked.txt") +
                    "</bit_settings>"),
              bits({{0, 1}}));
    // There is one error for each refused name, in document order, and each quotes the full path.
    // relative.txt is not among them because it resolves to the project folder and is written.
    const auto errors = messages.with_id(22183);
    ASSERT_EQ(errors.size(), 3U);
    EXPECT_EQ(errors[0].text, "Error: Failed to open file " + victim);
    EXPECT_EQ(errors[1].text, "Error: Failed to open file " + climbing);
    EXPECT_EQ(errors[2].text, "Error: Failed to open file " + path("linked.txt"));
    EXPECT_EQ(read_text(victim), "IMPORTANT DATA");
    EXPECT_FALSE(std::filesystem::exists(outside / "climb.txt"));
    EXPECT_EQ(read_text(path("relative.txt")), "$CRAM\n0 : 1\n\n");
    // The link must still be a link: replacing it by a new file would leave the victim's content
    // intact and so pass the earlier check.
    EXPECT_TRUE(std::filesystem::is_symlink(m_dir / "linked.txt"));
    std::filesystem::remove_all(outside);
}

// ---- archgroups ----

TEST_F(AsmBitSettings, ArchgroupSelectionsAndTheirDescriptions) {
    const std::string select =
        "<select arch_type=\"MUX\" arch_index=\"0\" arg=\"3\" arg_string=\"\" value=\"none\" "
        "array_index=\"-1\" array_index_value=\"0\" desc=\"\" bcm_block=\"\"/>";
    apply("<bit_settings action=\"override\"><archgroups><all_elements block_type=\"LAB\"><group>" + select +
          "</group></all_elements><element_name/><group><element_index index=\"3\" "
          "block_type=\"BLOCK_NO_TYPE\">" +
          select +
          "</element_index></group>"
          "<element_index index=\"1\" block_type=\"M20K\"><select arch_type=\"RAMMUX\" arch_index=\"1\" "
          "arg=\"2\" arg_string=\"\" value=\"1\" array_index=\"-1\" array_index_value=\"0\" desc=\"\" "
          "bcm_block=\"\"/></element_index>"
          "<element_index index=\"0\" block_type=\"LAB\"/></archgroups>" +
          debug_mode("arch.txt") + "</bit_settings>");
    // The selections by index come first and all_elements last, though it opens the document, so
    // 106 and 107 appear twice. Argument 3 sets both bits of a MUX element. The empty element_name
    // and the LAB element without a select add nothing. Block type and value are described for the
    // RAMMUX line; the MUX lines leave them out.
    EXPECT_EQ(read_text(path("arch.txt")),
              "$CRAM\n106 : 1 : arch_type = MUX, arch_index = 0, group_index = 3\n"
              "107 : 1 : arch_type = MUX, arch_index = 0, group_index = 3\n"
              "206 : 1 : arch_type = RAMMUX, arch_index = 1, block_type = M20K, value = 1, group_index = 1\n"
              "100 : 1 : arch_type = MUX, arch_index = 0, all group elements selected\n"
              "101 : 1 : arch_type = MUX, arch_index = 0, all group elements selected\n"
              "102 : 1 : arch_type = MUX, arch_index = 0, all group elements selected\n"
              "103 : 1 : arch_type = MUX, arch_index = 0, all group elements selected\n"
              "104 : 1 : arch_type = MUX, arch_index = 0, all group elements selected\n"
              "105 : 1 : arch_type = MUX, arch_index = 0, all group elements selected\n"
              "106 : 1 : arch_type = MUX, arch_index = 0, all group elements selected\n"
              "107 : 1 : arch_type = MUX, arch_index = 0, all group elements selected\n\n");
}

TEST_F(AsmBitSettings, ArchgroupFaults) {
    struct CASE {
        const char* selection;
        const char* error;
    };
    // Block type and archgroup type must match a known name, and an empty block type does not
    // stand for all of them. The value yes and an array_index_value of 2 raise internal errors, so
    // conditions are expected for them. An array_index of -2 is accepted, so negative indexes
    // other than -1 are no error here.
    const CASE cases[] = {
        {"<element_index index=\"0\" block_type=\"DSP\"/>",
         "No match found for block type \"DSP\" in block index element in the Assembler assignments file"},
        {"<all_elements block_type=\"\"/>",
         "No match found for block type \"\" in block index element in the Assembler assignments file"},
        {"<element_index index=\"0\" block_type=\"LAB\"><select arch_type=\"ALU\" arch_index=\"0\" arg=\"0\" "
         "value=\"none\" array_index=\"-1\" array_index_value=\"0\"/></element_index>",
         "No match found for archgroup type \"ALU\" in archgroup select element in the Assembler assignments "
         "file"},
        {"<element_index index=\"0\" block_type=\"LAB\"><select arch_type=\"MUX\" arch_index=\"0\" arg=\"0\" "
         "value=\"yes\" array_index=\"-1\" array_index_value=\"0\"/></element_index>",
         "ram_select_value || (::gen_strcmp(str.c_str(), \"0\") == 0)"},
        {"<element_index index=\"0\" block_type=\"LAB\"><select arch_type=\"MUX\" arch_index=\"0\" arg=\"0\" "
         "value=\"none\" array_index=\"-1\" array_index_value=\"2\"/></element_index>",
         "array_index_value == 0 || array_index_value == 1"},
        {"<element_index index=\"0\" block_type=\"LAB\"><select arch_type=\"MUX\" arch_index=\"0\" arg=\"0\" "
         "value=\"none\" array_index=\"-2\" array_index_value=\"1\"/></element_index>",
         ""},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.selection);
        EXPECT_EQ(apply_error(std::string("<bit_settings action=\"override\"><archgroups>") + c.selection +
                              "</archgroups></bit_settings>"),
                  c.error);
    }
}

TEST_F(AsmBitSettings, EntryIdsOnlyGrowAndPackagesKeepTheirs) {
    const uint32_t before = asm_next_bit_setting_entry_id();
    apply(
        "<address_package name=\"P\" bit_type=\"cram\"><address_1d addr=\"1:0\" value=\"1\" "
        "desc=\"p\"/></address_package>"
        "<bit_settings action=\"override\"><cram><base_address_1d addr=\"0\"><address_reference name=\"P\"/>"
        "<address_reference name=\"P\"/></base_address_1d></cram>" +
        debug_mode("ids.txt") + "</bit_settings>");
    // The dump below has four lines, yet the counter moves by 3, the calls made here included. The
    // two bits of the package get their ids once, and both references reuse them; new ids per
    // reference would move it further.
    EXPECT_EQ(asm_next_bit_setting_entry_id(), before + 3);
    EXPECT_EQ(read_text(path("ids.txt")), "$CRAM\n0 : 1 : p\n1 : 0 : p\n0 : 1 : p\n1 : 0 : p\n\n");
}

}  // namespace asm_bit_settings_test
