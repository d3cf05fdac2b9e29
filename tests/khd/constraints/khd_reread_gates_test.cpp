#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "khd_ksf_reader_sys.h"
#include "khd_utils_design.h"
#include "store_acf.h"
#include "store_hdb.h"
#include "testkit.h"

namespace khd_reread_gates_test {

ACF_VARIABLE_TYPE_ENUM var(int number) {
    return static_cast<ACF_VARIABLE_TYPE_ENUM>(number);
}
constexpr int COMMENT = 187;    // INSTANCE_COMMENT: always re-read, any tool may create it (trait 67)
constexpr int NEVER = 314;      // PRESERVED_NODE_NAME: never re-read
constexpr int STA_ONLY = 1085;  // TIMING_ANALYZER_NODE_TAG: re-read by the timing analyzer at final only
constexpr int REGION = 1586;    // REGION_ASSIGNMENT: smart action "FIT_PLACE", no trait 67
constexpr int NOT_REREADABLE = 12;

std::string instance(const std::string& name, const std::string& value, const std::string& target) {
    return "set_instance_assignment -name " + name + " {" + value + "} -to {" + target + "}\n";
}

// root { a { b }, c }, with c|y; the root's namespace holds a section of settings-file assignments.
class KhdRereadGates : public KHD_UTILS_DESIGN {
  protected:
    void build_gates(const std::string& settings = "") {
        build_tree(settings);
        ns(m_c).get_root()->create_child("y");
        ns(m_b).get_root()->create_child("z");
        m_section =
            ns(m_root).create_source_component("gates")->create_section(ACF_SECTION_TYPE_INSTANCE, "");
    }
    static HDB_NAMESPACE& ns(KHD_PARTITION* p) {
        return p->get_state(KHD_PARTITION::s_unspecified).get_hdb();
    }
    HDB_ASSIGNMENT* add(int variable, const std::string& value,
                        HDB_ASSIGNMENT_ORIGIN origin = HDB_ORIGIN_SETTINGS_FILE,
                        const std::string& to = "c|y") {
        HDB_CREATE_ASGN_INFO info;
        info.section_type = ACF_SECTION_TYPE_INSTANCE;
        info.variable = var(variable);
        info.to = to;
        info.value = value;
        info.origin = origin;
        return m_section->create_assignment(info);
    }
    // The values of the section's assignments that are left, in order.
    std::vector<std::string> left() const {
        std::vector<std::string> values;
        for (const auto& a : m_section->assignments())
            values.push_back(a->get_value_str());
        return values;
    }
    // The value of c|y's option of the variable ("" when it has none).
    std::string on_c_y(int variable) {
        const HDB_INSTANCE_NAME* y = ns(m_c).get_root()->find_in_descendants("y", HDB_SCOPE_LOCAL);
        const HDB_OPTION* option = y ? ns(m_c).find_option(*y, var(variable)) : nullptr;
        return option ? option->get_value_str() : "";
    }

    HDB_SECTION* m_section = nullptr;
};

// Only settings-file assignments of re-readable variables without flag 12 are deleted.
TEST_F(KhdRereadGates, DeletionTakesOnlyRereadableSettingsAssignments) {
    build_gates();
    add(COMMENT, "deleted");
    add(COMMENT, "flag 12")->set_flag(NOT_REREADABLE);
    add(COMMENT, "generated", HDB_ORIGIN_GENERATED);
    add(NEVER, "never re-read");
    add(STA_ONLY, "not re-read by the fitter");
    ASSERT_TRUE(khd_reread_instance_asgns_from_ksf("korvane_fit", KHD_SNAPSHOT::PLANNED, ns(m_root)));
    EXPECT_EQ(left(), (std::vector<std::string>{"flag 12", "generated", "never re-read",
                                                "not re-read by the fitter"}));
}

// The timing analyzer re-reads its node tags at final, but a tag whose target lies in a read-only
// partition is kept: that tool may create again only variables of trait 67. The read-only partition may
// be a child of the root's or lie further down.
TEST_F(KhdRereadGates, ReadOnlyTargetsKeepWhatTheToolCannotCreateAgain) {
    struct CASE {
        const char* what;
        char read_only;  // 'b', 'c' or none
        const char* target;
        bool kept;
    };
    const CASE cases[] = {{"c read-only", 'c', "c|y", true},
                          {"c writable", 0, "c|y", false},
                          {"b below a read-only", 'b', "a|b|z", true},
                          {"b writable", 0, "a|b|z", false},
                          {"c read-only, target in b", 'c', "a|b|z", false}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        build_gates();
        add(COMMENT, "comment", HDB_ORIGIN_SETTINGS_FILE, c.target);
        add(STA_ONLY, "tag", HDB_ORIGIN_SETTINGS_FILE, c.target);
        HDB_NAMESPACE* read_only = c.read_only == 'b' ? &ns(m_b) : c.read_only == 'c' ? &ns(m_c) : nullptr;
        if (read_only)
            read_only->set_read_only(true);
        ASSERT_TRUE(khd_reread_instance_asgns_from_ksf("korvane_sta", KHD_SNAPSHOT::FINALIZED, ns(m_root)));
        EXPECT_EQ(left(), c.kept ? std::vector<std::string>{"tag"} : std::vector<std::string>{});
        if (read_only)
            read_only->set_read_only(false);
        TearDown();
        SetUp();
    }
}

// The creation pass makes a settings assignment only when its variable is re-readable and the tool
// may create it again.
TEST_F(KhdRereadGates, CreationNeedsARereadableVariableTheToolMayCreate) {
    struct CASE {
        const char* tool;
        const char* comment;
        const char* region;
    };
    const CASE cases[] = {{"korvane_fit", "c", "r"}, {"korvane_sh", "c", ""}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.tool);
        build_gates(instance("INSTANCE_COMMENT", "c", "c|y") + instance("REGION_ASSIGNMENT", "r", "c|y") +
                    instance("PRESERVED_NODE_NAME", "p", "c|y"));
        ASSERT_TRUE(khd_reread_instance_asgns_from_ksf(c.tool, KHD_SNAPSHOT::PLACED, ns(m_root)));
        EXPECT_EQ(on_c_y(COMMENT), c.comment);
        EXPECT_EQ(on_c_y(REGION), c.region);
        EXPECT_EQ(on_c_y(NEVER), "");
        TearDown();
        SetUp();
    }
}

// Switched off, the instance re-read deletes, creates and digests nothing and still succeeds; the global
// re-read leaves the flat namespace alone.
TEST_F(KhdRereadGates, SwitchedOffRereadsChangeNothing) {
    build_gates(instance("INSTANCE_COMMENT", "new", "c|y") +
                "set_global_assignment -name SEARCH_PATH {new}\n");
    add(COMMENT, "old");
    ASSERT_TRUE(hdb_set_assignment(&flat(), nullptr, ACF_VARIABLE_TYPE_FAMILY, m_family, ""));
    const std::string digest = flat().get_smart_action_digest("FIT_PLAN");
    {
        TK_INI_SCOPE ini{{"khd_reread_instance_assignments", "off"},
                         {"khd_reread_global_assignments", "off"}};
        EXPECT_TRUE(khd_reread_instance_asgns_from_ksf("korvane_fit", KHD_SNAPSHOT::PLANNED, ns(m_root)));
        khd_reread_global_asgns_from_ksf(flat());
    }
    EXPECT_EQ(left(), std::vector<std::string>{"old"});
    EXPECT_EQ(on_c_y(COMMENT), "");
    EXPECT_EQ(flat().get_smart_action_digest("FIT_PLAN"), digest);
    EXPECT_EQ(flat().find_assignment(var(356), ""), nullptr);

    // Switched on, the same calls do all of it.
    EXPECT_TRUE(khd_reread_instance_asgns_from_ksf("korvane_fit", KHD_SNAPSHOT::PLANNED, ns(m_root)));
    khd_reread_global_asgns_from_ksf(flat());
    EXPECT_TRUE(left().empty());
    EXPECT_EQ(on_c_y(COMMENT), "new");
    EXPECT_NE(flat().get_smart_action_digest("FIT_PLAN"), digest);
    EXPECT_NE(flat().find_assignment(var(356), ""), nullptr);
}

// A global SDC file the flat namespace already holds from elsewhere is not made a second time.
TEST_F(KhdRereadGates, NoSecondGlobalSdcFile) {
    build_gates("set_global_assignment -name SDC_FILE g.sdc\n");
    ASSERT_TRUE(hdb_set_assignment(&flat(), nullptr, ACF_VARIABLE_TYPE_FAMILY, m_family, ""));
    flat().create_source_file("g.sdc", 47, project_dir(), "", "", 0);
    khd_reread_global_asgns_from_ksf(flat());
    size_t count = 0;
    for (const HDB_SOURCE_FILE* file : flat().source_files())
        count += file->get_unmodified_filename() == "g.sdc" ? 1 : 0;
    EXPECT_EQ(count, 1u);
}

}  // namespace khd_reread_gates_test
