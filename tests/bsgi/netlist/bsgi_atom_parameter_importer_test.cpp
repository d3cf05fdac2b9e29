/*
 * Tests how an atom's parameters and a RAM block's initial content become parameters on a netlist
 * node, and the radix conversion between binary and hex text. The fixture builds atoms in a fresh
 * project, runs the importer on a new node and flattens the result to texts, so a test can compare
 * names, values and order at once. RAM tests describe a block by depth, width and a bit string,
 * then check either the hex text directly or the quoted pieces that land on the node. Failure
 * cases compare the exact text of the internal error raised.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "atom_cga.h"
#include "bsgi_bridge_fixture.h"
#include "cmp_bsg.h"
#include "netlist/bsgi_atom_importer.h"
#include "store_cut.h"

namespace bsgi_atom_parameter_importer_test {

using bsgi_bridge_fixture::BSGI_BRIDGE_FIXTURE;

class BsgiAtomParameters : public BSGI_BRIDGE_FIXTURE {
  protected:
    // Overriding SetUp replaces the base version, so it has to be called explicitly; the project
    // is initialised after it and before a test adds atoms.
    void SetUp() override {
        BSGI_BRIDGE_FIXTURE::SetUp();
        bsgi_init_project();
    }

    // The parameters the import gives a node of the atom, as "name=value" texts; a third text that is
    // not empty is appended after "|".
    std::vector<std::string> imported(CDB_ATOM_NODE* atom) {
        // The counter gives each import its own node name (n1, n2, ...), so the returned list
        // holds the parameters of this one import.
        BSG_NODE* node = m_netlist.create_node_if_needed("n" + std::to_string(++m_nodes)).node;
        BSGI_CDB_ATOM_PARAMETER_IMPORTER().import_parameters(node, atom);
        std::vector<std::string> texts;
        for (const BSG_NODE::PARAM& param : node->get_params())
            texts.push_back(param.name + "=" + param.value + (param.type.empty() ? "" : "|" + param.type));
        return texts;
    }

    // A RAM block of the depth and data width (port A) whose content text (one character per bit,
    // '1' set) is given, initialised on port A when init is set.
    CDB_ATOM_NODE* add_ram(const std::string& path, unsigned depth, unsigned width,
                           const std::string& content, bool init = true) {
        CDB_ATOM_NODE* ram = add_atom(CDB_ATOM_TYPE_RAM_BLOCK, path);
        CGA_INTERFACE* cga = cga_current_interface();
        CGA_FLAGS flags;
        // Flag 2 is the one that varies with init: it decides whether the importer treats the
        // content as initial content of port A.
        flags.set(2, init);
        flags.set(3);
        cga->set_parameter(ram, CGA_PARAM_MODE_FLAGS, flags);
        cga->set_uint_data(ram, CGA_PARAM_PORT_A_DATA_WIDTH, width);
        // The last address is stored instead of the depth, so depth 2 is written as 1. Depth must
        // be at least 1, since the unsigned subtraction would wrap at 0.
        cga->set_uint_data(ram, CGA_PARAM_PORT_A_LAST_ADDRESS, depth - 1);
        cga->set_parameter(ram, CGA_PARAM_RAM_CONTENT, content);
        return ram;
    }

    BSG_NETLIST m_netlist;
    int m_nodes = 0;
};

}  // namespace bsgi_atom_parameter_importer_test

using bsgi_atom_parameter_importer_test::BsgiAtomParameters;

TEST_F(BsgiAtomParameters, ValueTextsByTypeInListOrder) {
    CDB_ATOM_NODE* atom = add_atom(CDB_ATOM_TYPE_DSP, "top|m");
    CUT_PARAMETER_UTIL::set_parameter_list(atom, {
                                                     {"i", CUT_ATOM_PARAMETER::INTEGER, -3, ""},
                                                     {"Mode", CUT_ATOM_PARAMETER::STRING, 0, "ABC"},
                                                     {"e", CUT_ATOM_PARAMETER::ENUM, 0, "Fast_Mode"},
                                                     {"b", CUT_ATOM_PARAMETER::BIT_VECTOR, 0, "0101"},
                                                     {"h", CUT_ATOM_PARAMETER::HEX_STRING, 0, "1F"},
                                                     {"i", CUT_ATOM_PARAMETER::INTEGER, 7, ""},
                                                 });
    // Strings and enums come out quoted and in lower case, while hex digits keep their case. The
    // size before the tick follows from the digits: four binary digits give 4, two hex digits give
    // 2 * 4 = 8. The repeated name "i" is neither merged nor overwritten; both entries survive in
    // place.
    EXPECT_EQ(imported(atom), (std::vector<std::string>{"i=-3", "Mode=\"abc\"", "e=\"fast_mode\"",
                                                        "b=4'b0101", "h=8'h1F", "i=7"}));
    // A RAM block without initial content adds nothing more.
    CDB_ATOM_NODE* ram = add_ram("top|ram", 2, 3, "100001", false);
    CUT_PARAMETER_UTIL::set_parameter_list(ram, {{"w", CUT_ATOM_PARAMETER::INTEGER, 3, ""}});
    EXPECT_EQ(imported(ram), std::vector<std::string>{"w=3"});
    EXPECT_TRUE(imported(add_atom(CDB_ATOM_TYPE_DSP, "top|bare")).empty());
}

TEST_F(BsgiAtomParameters, TypesThatCannotBeImportedAndMismatchedFormats) {
    // The casts reach type values outside the supported ones; they get a different message from
    // BOOLEAN, which is recognised but refused.
    const struct {
        CUT_ATOM_PARAMETER::VALUE_TYPE type;
        const char* error;
    } refused[] = {
        {CUT_ATOM_PARAMETER::BOOLEAN, "bool parameters not supported yet"},
        {static_cast<CUT_ATOM_PARAMETER::VALUE_TYPE>(7), "Unsupported parameter type"},
        {static_cast<CUT_ATOM_PARAMETER::VALUE_TYPE>(0), "Unsupported parameter type"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.error);
        CDB_ATOM_NODE* atom = add_atom(CDB_ATOM_TYPE_DSP, "top|bad" + std::to_string(c.type));
        CUT_PARAMETER_UTIL::set_parameter_list(atom, {{"p", c.type, 0, "1"}});
        EXPECT_EQ(TK_INTERNAL_ERROR_OF(imported(atom)), c.error);
    }

    BSGI_CDB_ATOM_PARAMETER_IMPORTER importer;
    const CUT_ATOM_PARAMETER string_param("s", CUT_ATOM_PARAMETER::STRING, 0, "x");
    const CUT_ATOM_PARAMETER int_param("n", CUT_ATOM_PARAMETER::INTEGER, 1, "");
    std::string out = "kept";
    // Each formatter checks the parameter's type itself, so a direct call with the wrong type
    // raises an error too. The expected texts are the failed conditions spelled out, so rewording
    // a check in the importer breaks these lines.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(importer.format_integer(out, string_param)),
              "param.get_type() == CUT_ATOM_PARAMETER::INTEGER");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(importer.format_string(out, int_param)),
              "param.get_type() == CUT_ATOM_PARAMETER::STRING");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(importer.format_hex_string(out, int_param)),
              "param.get_type() == CUT_ATOM_PARAMETER::HEX_STRING");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(importer.format_bit_vector(out, int_param)),
              "param.get_type() == CUT_ATOM_PARAMETER::BIT_VECTOR");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(importer.format_enum(out, int_param)),
              "param.get_type() == CUT_ATOM_PARAMETER::ENUM");
    // No type check comes first here: an integer parameter gets the same message as a real boolean
    // one.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(importer.format_bool(out, int_param)),
              "bool parameters not supported yet");
}

TEST_F(BsgiAtomParameters, RamContentRowsAndHexText) {
    BSGI_CDB_ATOM_PARAMETER_IMPORTER importer;
    // Depth 2, width 3, bits 0 and 5 set: the rows read bits 5, 3, 1 and 4, 2, 0, so "100001".
    std::string hex = "untouched";
    // Six bits are padded on the left to whole hex digits: "100001" becomes 0010 0001, hence "21".
    EXPECT_TRUE(importer.get_ram_content(add_ram("top|small", 2, 3, "100001"), hex));
    EXPECT_EQ(hex, "21");
    // Bit 1 alone: row 0 reads bits 5, 3, 1, so "001000".
    EXPECT_TRUE(importer.get_ram_content(add_ram("top|one", 2, 3, "010000"), hex));
    EXPECT_EQ(hex, "08");

    hex = "untouched";
    // Without initialisation the call reports false and leaves the output as it was.
    EXPECT_FALSE(importer.get_ram_content(add_ram("top|plain", 2, 3, "100001", false), hex));
    EXPECT_EQ(hex, "untouched");
    // Port B's own flags initialise it.
    CDB_ATOM_NODE* port_b = add_ram("top|b", 2, 3, "100001", false);
    CGA_FLAGS b_flags;
    b_flags.set(2);
    cga_current_interface()->set_parameter(port_b, CGA_PARAM_PORT_B_MODE_FLAGS, b_flags);
    EXPECT_TRUE(importer.get_ram_content(port_b, hex));

    // Depth 2 times width 3 needs six characters, so five raise an error instead of being padded.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(importer.get_ram_content(add_ram("top|short", 2, 3, "10000"), hex)),
              "(depth*data_width) == content_size");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(importer.get_ram_content(nullptr, hex)), "ram_atom != NULL");
}

// The hex text is cut from its end, so mem_init0 holds the last 512 characters and the highest
// index, emitted first, takes the remainder: 1100 = 76 + 512 + 512. An exact multiple such as 1024
// yields no empty piece.
TEST_F(BsgiAtomParameters, RamContentInChunksOf512HexCharactersLastOneMemInit0) {
    const struct {
        size_t hex_chars;
        std::vector<std::pair<std::string, size_t>> chunks;  // name and length
    } cases[] = {
        {3, {{"mem_init0", 3}}},
        {512, {{"mem_init0", 512}}},
        {513, {{"mem_init1", 1}, {"mem_init0", 512}}},
        {1024, {{"mem_init1", 512}, {"mem_init0", 512}}},
        {1100, {{"mem_init2", 76}, {"mem_init1", 512}, {"mem_init0", 512}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hex_chars);
        // Width 1: the rows read the content backwards; a set first bit makes the text end in 1.
        std::string content(c.hex_chars * 4, '0');
        content[0] = '1';
        content[content.size() - 1] = '1';
        CDB_ATOM_NODE* ram = add_ram("top|ram" + std::to_string(c.hex_chars),
                                     static_cast<unsigned>(content.size()), 1, content);
        CUT_PARAMETER_UTIL::set_parameter_list(ram, {{"depth", CUT_ATOM_PARAMETER::INTEGER, 1, ""}});
        const std::vector<std::string> params = imported(ram);
        // The extra entry is the atom's own "depth" parameter, which precedes the content pieces.
        // The assertion stops the test before the indexing below could run past the end.
        ASSERT_EQ(params.size(), c.chunks.size() + 1);
        EXPECT_EQ(params[0], "depth=1");
        std::string joined;
        for (size_t k = 0; k < c.chunks.size(); ++k) {
            const std::string& text = params[k + 1];
            const std::string prefix = c.chunks[k].first + "=\"";
            ASSERT_EQ(text.compare(0, prefix.size(), prefix), 0) << text;
            EXPECT_EQ(text.back(), '"');
            // The prefix already counts the opening quote, so one more character remains for the
            // closing one: 11 + 3 + 1 = 15 for the shortest case.
            EXPECT_EQ(text.size(), prefix.size() + c.chunks[k].second + 1);
            joined += text.substr(prefix.size(), c.chunks[k].second);
        }
        // Joining the pieces in emitted order restores the whole text. The set bits at both ends
        // give a leading 1000 and a trailing 0001, so three characters read "801"; a lost or
        // swapped piece would shift or misplace these digits.
        EXPECT_EQ(joined, "8" + std::string(c.hex_chars - 2, '0') + "1");
    }
}

TEST(BsgiBigRadix, BinaryToHexOfAnyLength) {
    const struct {
        std::string binary;
        size_t width;
        std::string hex;
    } cases[] = {
        {"100001", 8, "21"},
        {"1", 4, "1"},
        {"0", 12, "000"},
        {"11111111", 8, "FF"},
        {"1010", 16, "000A"},
        {std::string(4400, '1'), 4400, std::string(1100, 'F')},
        {"1" + std::string(4399, '0'), 4400, "8" + std::string(1099, '0')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.binary.substr(0, 16));
        std::string out;
        // The width counts bits of the result, so "0" at width 12 gives three digits, "000".
        EXPECT_EQ(big_radix_conversion(c.binary, BIG_RADIX_VALUE_BINARY, BIG_RADIX_VALUE_HEX, c.width, out),
                  BIG_CONVERT_OK);
        EXPECT_EQ(out, c.hex);
        std::string back;
        EXPECT_EQ(
            big_radix_conversion(c.hex, BIG_RADIX_VALUE_HEX, BIG_RADIX_VALUE_BINARY, c.hex.size() * 4, back),
            BIG_CONVERT_OK);
        // The way back yields four bits per hex digit, so leading zeros may precede the original:
        // "1" returns as "0001". Only the tail is compared.
        EXPECT_EQ(back.substr(back.size() - c.binary.size()), c.binary);
    }
    std::string out = "kept";
    EXPECT_EQ(big_radix_conversion("102", BIG_RADIX_VALUE_BINARY, BIG_RADIX_VALUE_HEX, 4, out),
              BIG_CONVERT_ILLEGAL_DIGIT);
    // Empty input counts as an illegal digit, not as zero.
    EXPECT_EQ(big_radix_conversion("", BIG_RADIX_VALUE_BINARY, BIG_RADIX_VALUE_HEX, 4, out),
              BIG_CONVERT_ILLEGAL_DIGIT);
    EXPECT_EQ(big_radix_conversion("1G", BIG_RADIX_VALUE_HEX, BIG_RADIX_VALUE_BINARY, 8, out),
              BIG_CONVERT_ILLEGAL_DIGIT);
    EXPECT_EQ(big_radix_conversion("10", BIG_RADIX_VALUE_DECIMAL, BIG_RADIX_VALUE_HEX, 8, out),
              BIG_CONVERT_UNSUPPORTED_RADIX);
    // None of the failed conversions above may write to the output.
    EXPECT_EQ(out, "kept");
}
