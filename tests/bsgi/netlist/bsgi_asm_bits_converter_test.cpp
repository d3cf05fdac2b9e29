/*
 * Checks the way from a configuration instance to bit text. Symbols named field.position become
 * set or clear marks in the fields of the instance's type, the fields are cut into segments, and a
 * segment is printed highest position first with a placeholder for bits nobody defined. Flattened
 * and unflattened reading are expected to give the same bits and the same conflict report. Making
 * a converter depends on the current device, so the last two tests switch devices themselves, one
 * of them in a child process.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "bsgi_bridge_fixture.h"
#include "devstore_asmmdb.h"
#include "devstore_dstr.h"
#include "netlist/bsgi_asm_bits_converter.h"

namespace bsgi_asm_bits_converter_test {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

using bsgi_bridge_fixture::BSGI_BRIDGE_FIXTURE;

// A configuration instance of the type with the parameters (name, value).
DBCM_INSTANCE make_instance(const std::string& type,
                            const std::vector<std::pair<std::string, std::string>>& parameters) {
    DBCM_INSTANCE instance(dbcm_symbol("blk"));
    instance.set_type(dbcm_symbol(type));
    for (const auto& [name, value] : parameters)
        instance.set_symbol(dbcm_symbol(name), dbcm_symbol(value));
    return instance;
}

// Gives tests the type factory, so that one can register a type with segment widths of its own
// instead of relying on the sample data.
class BsgiAsmBitsConverter : public BSGI_BRIDGE_FIXTURE {
  protected:
    // The current device's type factory (the base device of VT6_PART1 is VT6).
    static ASMMDB_ITYPE_FACTORY* factory() { return asmmdb_get_type_factory_registry()->get_factory("vt6"); }
};

TEST_F(BsgiAsmBitsConverter, TheChainIsSetUpForTheCurrentDevice) {
    BSGI_ASM_BITS_CONVERTER converter;
    const ASMMDB_TYPE_FACTORY_REGISTRY* registry = asmmdb_get_type_factory_registry();
    EXPECT_EQ(registry->get_recorded_device(), 3);
    EXPECT_EQ(registry->get_recorded_part(), 3);
    EXPECT_EQ(registry->get_recorded_mode(), 1);
    EXPECT_EQ(&BSGI_ASM_BITS_CONVERTER::get_instance(), &BSGI_ASM_BITS_CONVERTER::get_instance());

    // Every block type of the sample's configuration-bit data has fields of kinds 2, 3, 4, 6, 8 and 9.
    for (const char* type : {"la_lab", "la_mlab", "iopll_top", "hssi_tile", "io48tilelvds_0", "ufi_esramt"}) {
        SCOPED_TRACE(type);
        const DBCM_INSTANCE instance = make_instance(type, {});
        const DBCM_FLATTENED_INSTANCE flattened(instance);
        const ASM2_ABITS* abits = converter.get_abits(instance, flattened);
        ASSERT_NE(abits, nullptr);
        // The vector is compared whole, so the order counts as well as the presence: ascending
        // kinds, with 5 and 7 absent. That is why the next test finds no field for 5.0.
        std::vector<int> kinds;
        for (const auto& [kind, field] : abits->fields())
            kinds.push_back(kind);
        EXPECT_EQ(kinds, (std::vector<int>{2, 3, 4, 6, 8, 9}));
    }
}

TEST_F(BsgiAsmBitsConverter, SegmentsAreReadHighestPositionFirst) {
    BSGI_ASM_BITS_CONVERTER converter;
    // Widths 4 and 3 in every field: 3.0, 3.2 set, 3.3 clear, 3.5 set; 8.6 set; 6.4 clear.
    const DBCM_INSTANCE instance =
        make_instance("la_lab", {{"3.0", "1"},
                                 {"3.2", "1"},
                                 {"3.3", "0"},
                                 {"3.5", "1"},
                                 {"8.6", "1"},
                                 {"6.4", "0"},
                                 // Not read: no such field, outside the field, no bit value, no position.
                                 {"5.0", "1"},
                                 {"3.7", "1"},
                                 {"3.1", "on"},
                                 {"lab_clk_sel", "clk0"},
                                 {"3.x", "1"}});
    const DBCM_FLATTENED_INSTANCE flattened(instance);
    const ASM2_ABITS* abits = converter.get_abits(instance, flattened);
    ASSERT_NE(abits, nullptr);
    struct CASE {
        int kind;
        size_t segment;
        const char* text;
    };
    // Positions run through the whole field from the lowest segment up. Segment 0 covers 0 to 3: 3
    // is clear, 2 set, 1 undefined because the value on is ignored, and 0 set, giving 01x1.
    // Segment 1 covers 4 to 6, so 3.5 lands in its middle (x1x), 8.6 on its top bit (1xx) and 6.4
    // on its lowest (xx0). Field 2 has no symbols and reads all x.
    for (const CASE& c : std::vector<CASE>{
             {3, 0, "01x1"}, {3, 1, "x1x"}, {8, 0, "xxxx"}, {8, 1, "1xx"}, {6, 1, "xx0"}, {2, 0, "xxxx"}}) {
        SCOPED_TRACE(testing::Message() << c.kind << "/" << c.segment);
        EXPECT_EQ(converter.get_segment_bits(*abits, c.kind, c.segment), c.text);
    }
    // The named getters are tied to fields 3, 8 and 6 and must agree with the general call above.
    EXPECT_EQ(converter.get_cff_segment_bits(*abits, 0), "01x1");
    EXPECT_EQ(converter.get_cff_segment_bits_kind8(*abits, 1), "1xx");
    EXPECT_EQ(converter.get_beadbus_segment_bits(*abits, 1), "xx0");
    // With two segments, index 2 is the first out of range. The absent field 5 fails the same
    // check at index 0, as a field with no widths would.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(converter.get_cff_segment_bits(*abits, 2)),
              "segment < segment_widths.size()");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(converter.get_segment_bits(*abits, 5, 0)),
              "segment < segment_widths.size()");

    // The unflattened way reads the same intent.
    const ASM2_ABITS* again = converter.get_abits_unflattened(instance, instance);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(converter.get_cff_segment_bits(*again, 0), "01x1");
}

TEST_F(BsgiAsmBitsConverter, UndefinedBitsAreXOrZeroWithTheSwitch) {
    // One segment of three bits, with bit 2 left undefined. The first two arguments of
    // get_bit_text are the bit and the segment; segment 1 does not exist here and reads as
    // undefined too.
    ASM2_ABITS_FIELD field({3});
    field.set_value(0, ASM2_ABITS_FIELD::SET);
    field.set_value(1, ASM2_ABITS_FIELD::CLEAR);
    {
        BSGI_ASM_BITS_CONVERTER converter;
        EXPECT_EQ(converter.get_bit_text(0, 0, field), "1");
        EXPECT_EQ(converter.get_bit_text(1, 0, field), "0");
        EXPECT_EQ(converter.get_bit_text(2, 0, field), "x");
        EXPECT_EQ(converter.get_bit_text(0, 1, field), "x");
    }
    TK_INI_SCOPE ini;
    ini.set_on("bsgi_set_undefined_bit_to_0");
    BSGI_ASM_BITS_CONVERTER converter;
    ini.set_off("bsgi_set_undefined_bit_to_0");  // read once, when it is made
    // The switch touches undefined bits alone: bit 0 stays 1, while bit 2 turns from x into 0.
    EXPECT_EQ(converter.get_bit_text(0, 0, field), "1");
    EXPECT_EQ(converter.get_bit_text(2, 0, field), "0");
}

TEST_F(BsgiAsmBitsConverter, AZeroWidthSegmentIsEmpty) {
    const int type = factory()->add_type("kv_test_zero_width");
    // An empty segment takes up no position. With widths 0 and 2, symbol 3.0 falls on the lowest
    // bit of segment 1, which reads x1, while segment 0 gives empty text and no error.
    factory()->set_segment_widths(type, 3, {0, 2});
    // No widths means no segments, so even segment 0 is out of range, unlike a segment of width 0,
    // which exists.
    factory()->set_segment_widths(type, 6, {});
    BSGI_ASM_BITS_CONVERTER converter;
    const DBCM_INSTANCE instance = make_instance("kv_test_zero_width", {{"3.0", "1"}});
    const ASM2_ABITS* abits = converter.get_abits(instance, DBCM_FLATTENED_INSTANCE(instance));
    ASSERT_NE(abits, nullptr);
    EXPECT_EQ(converter.get_cff_segment_bits(*abits, 0), "");
    EXPECT_EQ(converter.get_cff_segment_bits(*abits, 1), "x1");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(converter.get_beadbus_segment_bits(*abits, 0)),
              "segment < segment_widths.size()");
}

TEST_F(BsgiAsmBitsConverter, AnUnknownTypeHasNoBitsAndNoConflictCheck) {
    BSGI_ASM_BITS_CONVERTER converter;
    // 3.1 and 3.01 name the same position with different values, a conflict for a known type. An
    // unknown type must give null before such a check prints anything.
    const DBCM_INSTANCE unknown = make_instance("no_such_block", {{"3.1", "1"}, {"3.01", "0"}});
    const DBCM_INSTANCE untyped(dbcm_symbol("untyped"));
    CaptureStdout();
    EXPECT_EQ(converter.get_abits(unknown, DBCM_FLATTENED_INSTANCE(unknown)), nullptr);
    EXPECT_EQ(converter.get_abits_unflattened(untyped, untyped), nullptr);
    EXPECT_EQ(GetCapturedStdout(), "");
}

TEST_F(BsgiAsmBitsConverter, AConflictIsReportedThenAnInternalError) {
    BSGI_ASM_BITS_CONVERTER converter;
    // The position is read as a number, so 3.01 and 3.1 are the same bit. 9.0 lies in another
    // field and must stay out of the report.
    const DBCM_INSTANCE instance = make_instance("la_mlab", {{"3.1", "1"}, {"3.01", "0"}, {"9.0", "1"}});
    // The same value twice is no conflict.
    const DBCM_INSTANCE agreeing = make_instance("la_mlab", {{"3.1", "1"}, {"3.01", "1"}});
    ASSERT_NE(converter.get_abits(agreeing, DBCM_FLATTENED_INSTANCE(agreeing)), nullptr);
    for (bool flattened : {true, false}) {
        SCOPED_TRACE(flattened);
        CaptureStdout();
        const std::string error =
            flattened ? TK_INTERNAL_ERROR_OF(converter.get_abits(instance, DBCM_FLATTENED_INSTANCE(instance)))
                      : TK_INTERNAL_ERROR_OF(converter.get_abits_unflattened(instance, instance));
        EXPECT_EQ(GetCapturedStdout(), "conflict: la_mlab field 3 position 1: 3.01=0 against 3.1=1\n");
        EXPECT_EQ(error, "Assembler bit conflict (see above for details)");
    }
}

// Uses no fixture, because it has to begin without a device and then change the current one
// between constructions.
TEST(BsgiAsmBitsConverterDevice, TheCurrentDeviceNeedsAssemblerData) {
    DMGR_UTILITY::destroy_device();
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(BSGI_ASM_BITS_CONVERTER()), "dev_device != NULL");
    // BK_MINIDEV_45 has no assembler data.
    ASSERT_TRUE(DMGR_UTILITY::create_device(dstr_get_dev_part_enum_by_string("BK_MINIDEV_45_PART1")));
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(BSGI_ASM_BITS_CONVERTER()), "Missing Assembler data");
    // An advance-information part that is ready is supported.
    ASSERT_TRUE(DMGR_UTILITY::create_device(dstr_get_dev_part_enum_by_string("VT6_ADVANCE_PART1")));
    BSGI_ASM_BITS_CONVERTER converter;
    EXPECT_EQ(asmmdb_get_type_factory_registry()->get_recorded_part(),
              dstr_get_dev_part_enum_by_string("VT6_ADVANCE_PART1"));
    DMGR_UTILITY::destroy_device();
}

// The device catalogue is read once per process: a child process reads a copy of it whose ready
// advance-information part lost its ready trait.
TEST(BsgiAsmBitsConverterPart, AnAdvancePartThatIsNotReadyIsUnsupported) {
    // In this style gtest starts the program again for the child, which runs this body from the
    // top down to EXPECT_EXIT. The new process is what lets the catalogue be read afresh.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child inherits the variable set by the parent, and the folder prefix in its value tells
    // the two apart. The path in data cannot serve for that, as it holds the id of the process
    // that computes it.
    const char* const copied = std::getenv("KORVANE_DEVICE_DATA");
    const bool parent = copied == nullptr || std::string(copied).find("bsgi_asm_parts_") == std::string::npos;
    const std::filesystem::path data =
        std::filesystem::temp_directory_path() / ("bsgi_asm_parts_" + std::to_string(::getpid()));
    if (parent) {
        std::filesystem::remove_all(data);
        std::filesystem::copy(dev_data_directory(), data, std::filesystem::copy_options::recursive);
        std::string parts;
        {
            std::ifstream in(data / "parts.json");
            parts.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        const std::string name = "\"VT6_ADVANCE_PART1\", \"family\": 28, \"device\": 3, \"traits\": ";
        const size_t at = parts.find(name + "[4, 5, 53]");
        // Stops the test if the catalogue is laid out differently, as the child would otherwise
        // read unchanged data. The replacement below swaps the ten characters [4, 5, 53] for a
        // list without trait 5.
        ASSERT_NE(at, std::string::npos);
        parts.replace(at, name.size() + 10, name + "[4, 53]");
        std::ofstream(data / "parts.json") << parts;
        ::setenv("KORVANE_DEVICE_DATA", data.c_str(), 1);
    }
    // Exit code 2 keeps a part that could not be created apart from the expected refusal. The
    // refusal's text goes to standard error because EXPECT_EXIT matches its pattern there.
    EXPECT_EXIT(
        {
            if (!DMGR_UTILITY::create_device(dstr_get_dev_part_enum_by_string("VT6_ADVANCE_PART1")))
                std::_Exit(2);
            std::cerr << TK_INTERNAL_ERROR_OF(BSGI_ASM_BITS_CONVERTER::get_instance()) << std::endl;
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "Unsupported device for assembler\\.");
    if (parent) {
        ::unsetenv("KORVANE_DEVICE_DATA");
        std::filesystem::remove_all(data);
    }
}

}  // namespace bsgi_asm_bits_converter_test
