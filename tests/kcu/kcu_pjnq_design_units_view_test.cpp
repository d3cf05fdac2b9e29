/*
 * Checks the JSON text that describes the design units of a namespace, and the optional dump of
 * that same text into the current folder. The fixture keeps its units in a namespace apart from
 * the partition tree; only the namespace is handed to the collector, yet a unit whose source file
 * is a partition's database file must come out with that partition and its SDC files. Tests
 * compare the complete text, so key order, spacing and omitted keys all matter.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "../khd/khd_utils_design.h"
#include "kcu_kis_utility_sys.h"
#include "khd_partition_sys.h"
#include "store_hdb.h"
#include "store_kcd.h"
#include "testkit.h"

namespace kcu_pjnq_design_units_view_test {

constexpr const char* k_dump = "entity_units.json";

// A dump that does not exist reads as an empty string, which differs from the "[]" of a dump
// without units.
std::string read_dump() {
    std::ifstream in(k_dump);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The design "" with root { a { b { d }, e }, c } and a namespace of design units of its own; the
// current folder is the fixture's own.
class KcuPjnqDesignUnits : public KHD_UTILS_DESIGN {
  protected:
    // The base class sets up first and tears down last, so the namespace is created and released
    // while the base's design exists.
    void SetUp() override {
        KHD_UTILS_DESIGN::SetUp();
        m_units = HDB_NAMESPACE::create("work", "top");
    }
    void TearDown() override {
        m_units.reset();
        KHD_UTILS_DESIGN::TearDown();
    }
    // Adds d below b and e below a, and marks only these two as internal; b stays as build_tree
    // made it. The four SDC models then differ on purpose: one file for a, none for c, one for d
    // and two for e. Only a and c get a database file, so only they can be matched by a unit.
    void build_design() {
        build_tree();
        m_d = &child(*m_b, "d", "u_d");
        m_e = &child(*m_a, "e", "u_e");
        for (KHD_PARTITION* internal : {m_d, m_e})
            internal->get_state(KHD_PARTITION::s_unspecified).get_kdb_state()->set_internal(true);
        put_sdc(*m_a, {{"/x/a.sdc", "# a"}});
        put_sdc(*m_c, {});
        put_sdc(*m_d, {{"/x/d.sdc", "# d"}});
        put_sdc(*m_e, {{"/x/e1.sdc", "# e1"}, {"/x/e2.sdc", "# e2"}});
        kdb_file(*m_a, "a.qdb");
        kdb_file(*m_c, "c.qdb");
    }
    // The map goes from full path to content. The JSON shows the last path component only, so
    // /x/a.sdc is listed as a.sdc.
    static void put_sdc(KHD_PARTITION& partition, const std::map<std::string, std::string>& files) {
        KDB_PATH path;
        path.set_model(KHD_SDC_DATABASE_MODEL::s_model_type_string);
        auto* model = new KHD_SDC_DATABASE_MODEL(path);
        model->get_files() = files;
        partition.get_state(KHD_PARTITION::s_unspecified).get_kdb_state()->put_model(model);
    }
    static void kdb_file(KHD_PARTITION& partition, const std::string& file) {
        HDB_INSTANCE_NAME& instance = *partition.get_instance_name();
        instance.get_namespace()->set_option(instance, ACF_VARIABLE_TYPE_KDB_FILE_PARTITION, file);
    }
    // With -1 the text comes out on one line without spaces, as the expected strings are written.
    std::string collected() {
        return kcu_pjnq_design_units_text(kcu_pjnq_collect_design_units(m_units.get()), -1);
    }

    std::unique_ptr<HDB_NAMESPACE> m_units;
    // Null until build_design has run; both pointers refer to partitions of the design's tree.
    KHD_PARTITION* m_d = nullptr;
    KHD_PARTITION* m_e = nullptr;
};

// The dump must match the returned text exactly, without a newline at its end.
TEST_F(KcuPjnqDesignUnits, NoUnitsIsAnEmptyArrayAndTheDumpHoldsExactlyThat) {
    EXPECT_EQ(collected(), "[]");
    EXPECT_FALSE(std::filesystem::exists(k_dump)) << "no file unless switched on";
    TK_INI_SCOPE ini{{"kcu_pjnq_dump", "on"}};
    EXPECT_EQ(collected(), "[]");
    EXPECT_EQ(read_dump(), "[]");
}

// The package is created second but listed first. It has no source file, so file_type, filename
// and unmodified_filename are left out, not written as empty. For the other unit, filename joins
// the folder /p with rtl/top.v, while unmodified_filename keeps the name as given.
TEST_F(KcuPjnqDesignUnits, UnitsWithAndWithoutFilesKeysInByteOrder) {
    HDB_SOURCE_FILE* file = m_units->create_source_file("rtl/top.v", 5, "/p", "work", "", 0);
    m_units->create_design_unit("top", "work", "Verilog HDL Module", 3, "rtl/top.v:1", file);
    m_units->create_design_unit("pkg", "", "VHDL Package", -7, "", nullptr);
    TK_INI_SCOPE ini{{"kcu_pjnq_dump", "on"}};
    const std::string expected =
        "[{\"entity\":\"pkg\",\"library\":\"\",\"type\":\"VHDL Package\",\"type_enum\":-7},"
        "{\"entity\":\"top\",\"file_type\":5,\"filename\":\"/p/rtl/top.v\",\"library\":\"work\","
        "\"type\":\"Verilog HDL Module\",\"type_enum\":3,\"unmodified_filename\":\"rtl/top.v\"}]";
    EXPECT_EQ(collected(), expected);
    EXPECT_EQ(read_dump(), expected);
}

TEST_F(KcuPjnqDesignUnits, PartitionDatabaseFilesGetTheirPartitionAndItsInternalSdcFiles) {
    build_design();
    struct CASE {
        const char* file;
        std::string expected;  // the unit's object
    };
    // Units of file type 42 have an sdc array even when it is empty. A file that belongs to no
    // partition, such as none.qdb, lacks the partition key but still has the array.
    const CASE cases[] = {
        // b is not internal: d's file is not listed though d is internal; e's files follow a's.
        {"a.qdb",
         "{\"entity\":\"u\",\"file_type\":42,\"filename\":\"a.qdb\",\"library\":\"\",\"partition\":\"u_a\","
         "\"sdc\":[{\"sdc_content\":\"# a\",\"sdc_filename\":\"a.sdc\"},"
         "{\"sdc_content\":\"# e1\",\"sdc_filename\":\"e1.sdc\"},"
         "{\"sdc_content\":\"# e2\",\"sdc_filename\":\"e2.sdc\"}],"
         "\"type\":\"t\",\"type_enum\":1,\"unmodified_filename\":\"a.qdb\"}"},
        {"c.qdb",
         "{\"entity\":\"u\",\"file_type\":42,\"filename\":\"c.qdb\",\"library\":\"\",\"partition\":\"u_c\","
         "\"sdc\":[],\"type\":\"t\",\"type_enum\":1,\"unmodified_filename\":\"c.qdb\"}"},
        {"none.qdb",
         "{\"entity\":\"u\",\"file_type\":42,\"filename\":\"none.qdb\",\"library\":\"\",\"sdc\":[],"
         "\"type\":\"t\",\"type_enum\":1,\"unmodified_filename\":\"none.qdb\"}"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.file);
        // A new namespace for each case keeps the units of earlier cases out of the text.
        m_units = HDB_NAMESPACE::create("work", "top");
        m_units->create_design_unit("u", "", "t", 1, "",
                                    m_units->create_source_file(c.file, 42, "", "", "", 0));
        EXPECT_EQ(collected(), "[" + c.expected + "]");
    }
}

// The bytes fe and ff never occur in UTF-8, c3 lacks its following byte, and 80 is a following
// byte without a start. Each must become the replacement character U+FFFD, stored as ef bf bd, in
// names and in content alike.
TEST_F(KcuPjnqDesignUnits, TextThatIsNotUtf8ComesOutReplaced) {
    build_design();
    put_sdc(*m_c, {{"/x/bad\xfe.sdc", "set x \xff"}});
    HDB_SOURCE_FILE* file = m_units->create_source_file("c.qdb", 42, "", "", "", 0);
    m_units->create_design_unit("bad\xc3", "lib\x80", "t", 1, "", file);
    TK_INI_SCOPE ini{{"kcu_pjnq_dump", "on"}};
    const std::string expected =
        "[{\"entity\":\"bad\xEF\xBF\xBD\",\"file_type\":42,\"filename\":\"c.qdb\",\"library\":"
        "\"lib\xEF\xBF\xBD\","
        "\"partition\":\"u_c\",\"sdc\":[{\"sdc_content\":\"set x "
        "\xEF\xBF\xBD\",\"sdc_filename\":\"bad\xEF\xBF\xBD.sdc\"}],"
        "\"type\":\"t\",\"type_enum\":1,\"unmodified_filename\":\"c.qdb\"}]";
    EXPECT_EQ(collected(), expected);
    EXPECT_EQ(read_dump(), expected);
}

TEST_F(KcuPjnqDesignUnits, DumpThatCannotBeOpenedLeavesADebugLine) {
    // A folder with the dump's name makes opening it for writing fail. The text must still be
    // returned in full.
    std::filesystem::create_directory(k_dump);
    m_units->create_design_unit("u", "", "t", 1, "", nullptr);
    TK_INI_SCOPE ini{{"kcu_pjnq_dump", "on"}};
    // Emptied first, so that the count of one below refers to this call.
    msg_clear_debug_lines();
    EXPECT_EQ(collected(), "[{\"entity\":\"u\",\"library\":\"\",\"type\":\"t\",\"type_enum\":1}]");
    ASSERT_EQ(msg_debug_lines().size(), 1u);
    EXPECT_EQ(msg_debug_lines()[0].tag, "KCU");
    EXPECT_EQ(msg_debug_lines()[0].text, "Cannot open entity_units.json for writing");
}

// The three functions answer null differently: one returns a JSON null, one raises an internal
// error, and one leaves the given array untouched.
TEST_F(KcuPjnqDesignUnits, NullInputs) {
    EXPECT_TRUE(kcu_pjnq_create_design_units(nullptr).is_null());
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(kcu_pjnq_collect_design_units(nullptr)), "cap_inst != nullptr");
    nlohmann::json sdc = nlohmann::json::array();
    kcu_pjnq_collect_sdc_files(nullptr, sdc);
    EXPECT_TRUE(sdc.empty());
}

}  // namespace kcu_pjnq_design_units_view_test
