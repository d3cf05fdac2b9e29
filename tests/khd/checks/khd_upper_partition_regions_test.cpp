/*
 * Runs the check that compares region boxes given in the settings with the imported boxes stored
 * in the namespace of the partition above. The fixture builds a design whose settings and stored
 * values can disagree, the check runs over it, and the posted warnings are compared with the texts
 * of the row. A row where nothing should be compared expects silence. The second test covers the
 * step from an instance name in an upper namespace to the root name of the linked lower database.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "checks/khd_check_post_synthesis.h"
#include "khd_utils_design.h"
#include "store_acf.h"
#include "store_hdb.h"
#include "store_kdb.h"
#include "testkit.h"

namespace khd_upper_partition_regions_test {

constexpr unsigned BSR_MISMATCH = 20746;
constexpr const char* IMPORTED_BOXES = "0 0 10 10;20 20 30 30";

// root { a { b }, c }: b is a PR partition below a, whose database was imported; the imported value of
// b's region boxes sits on b's name in a's namespace.
class KhdUpperPartitionRegions : public KHD_UTILS_DESIGN {
  protected:
    // The two values under comparison enter by separate ways: the settings go through build_tree,
    // while the imported ones are written straight into a's namespace afterwards, when b's name
    // exists there.
    void build_with(const std::string& settings, bool b_is_pr = true, bool a_imported = true) {
        build_tree(settings);
        HDB_INSTANCE_NAME& b_name = *m_b->get_instance_name();
        HDB_NAMESPACE& a_names = *b_name.get_namespace();
        if (b_is_pr)
            a_names.set_option(b_name, ACF_VARIABLE_TYPE_PARTIAL_RECONFIGURATION, "on");
        a_names.set_option(b_name, ACF_VARIABLE_TYPE_PLACE_REGION, IMPORTED_BOXES);
        a_names.set_option(b_name, ACF_VARIABLE_TYPE_ROUTE_REGION, IMPORTED_BOXES);
        // The child "inner" carries the same boxes but is no partition, so a row can target it
        // with differing boxes and still expect no warning.
        a_names.set_option(*a_names.get_root()->create_child("inner"), ACF_VARIABLE_TYPE_PLACE_REGION,
                           IMPORTED_BOXES);
        // The flag goes on a, which owns the namespace, and not on b. With it left unset, even a
        // differing value on b gives no warning.
        if (a_imported)
            m_a->get_state(KHD_PARTITION::s_unspecified).get_kdb_state()->set_imported(true);
    }
    static std::string place(const std::string& boxes, const std::string& target) {
        return "set_instance_assignment -name PLACE_REGION \"" + boxes + "\" -to \"" + target + "\"\n";
    }
    static std::string route(const std::string& boxes, const std::string& target) {
        return "set_instance_assignment -name ROUTE_REGION \"" + boxes + "\" -to \"" + target + "\"\n";
    }
};

// Order counts as well as content: "20 20 30 30;0 0 10 10" holds the same two boxes as the
// imported value and is still a mismatch. Where both regions differ, the place region is reported
// first although the settings of that row give the route region first.
TEST_F(KhdUpperPartitionRegions, BoxesAgainstTheImportedValue) {
    struct CASE {
        const char* name;
        std::string settings;
        bool b_is_pr;
        bool a_imported;
        std::vector<std::string> texts;
    };
    const std::string reordered = "20 20 30 30;0 0 10 10";
    const std::string mismatch_place = "The \"PLACE_REGION " + reordered +
                                       "\" assignment specified on the target \"a|b\", which belongs to a "
                                       "Partial Reconfiguration or Reserved "
                                       "Core partition, does not match the imported value \"0 0 10 10;20 20 "
                                       "30 30\". The assignment is ignored.";
    const CASE cases[] = {
        {"same boxes in the same order", place(IMPORTED_BOXES, "a|b"), true, true, {}},
        {"reordered boxes", place(reordered, "a|b"), true, true, {mismatch_place}},
        {"one box fewer, route region after place region",
         route("0 0 10 10", "a|b") + place(reordered, "a|b"),
         true,
         true,
         {mismatch_place,
          "The \"ROUTE_REGION 0 0 10 10\" assignment specified on the target \"a|b\", which belongs to a "
          "Partial "
          "Reconfiguration or Reserved Core partition, does not match the imported value \"0 0 10 10;20 20 "
          "30 "
          "30\". The assignment is ignored."}},
        {"not a root-recompilable partition", place(reordered, "a|b"), false, true, {}},
        {"parent not imported", place(reordered, "a|b"), true, false, {}},
        {"target not found", place(reordered, "a|nothing"), true, true, {}},
        {"target inside a partition, not on a boundary", place(reordered, "a|inner"), true, true, {}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        build_with(c.settings, c.b_is_pr, c.a_imported);
        // Declared after the design is built, so that the records read below are those of the
        // check.
        TK_MESSAGES log;
        KHD_CHECK_DESIGN::validate_assignments_owned_by_upper_partition(*m_design);
        std::vector<std::string> texts;
        for (const MSG_RECORD& record : log.all()) {
            EXPECT_EQ(record.id, BSR_MISMATCH);
            EXPECT_EQ(record.type, MSG_POST_TYPE_WARNING);
            texts.push_back(record.text);
        }
        // Comparing the whole list fixes the number and order of the warnings, and an empty list
        // demands that none was posted.
        EXPECT_EQ(texts, c.texts);
        // Resets the fixture's helper before the next row calls build_tree on the same fixture.
        m_helper.reset();
    }
}

TEST_F(KhdUpperPartitionRegions, TheLowerNameOfALinkedNameIsTheLowerRoot) {
    build_tree();
    HDB_INSTANCE_NAME* b_name = m_b->get_instance_name();
    HDB_INSTANCE_NAME* b_root = m_b->get_hdb().get_root();
    // The name in a's namespace leads to the root of b's own database, and that root leads to
    // itself, so applying the step twice does no harm.
    EXPECT_EQ(hdb_get_lower_equivalent_name(b_name), b_root);
    EXPECT_EQ(hdb_get_lower_equivalent_name(b_root), b_root);
    const HDB_INSTANCE_NAME* const_name = b_name;
    EXPECT_EQ(hdb_get_lower_equivalent_name(const_name), b_root);
    // The cast gives the null pointer a type for the call to work with; a null name comes back as
    // null.
    EXPECT_EQ(hdb_get_lower_equivalent_name(static_cast<HDB_INSTANCE_NAME*>(nullptr)), nullptr);
}

}  // namespace khd_upper_partition_regions_test
