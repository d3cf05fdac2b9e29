/*
 * Tests that the pointers within a partition's namespace stay in that namespace: the back pointers
 * of instance names, the assignments behind options, and the section rings. Tests that plant a
 * foreign pointer do so by hand, run the check and undo the change before they end. Findings on
 * options come out as debug lines, those on back pointers only as a return value, and broken rings
 * as internal errors.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "khd_check_design.h"
#include "khd_database_utils_impl.h"
#include "khd_utils_design.h"
#include "store_hdb.h"
#include "testkit.h"

namespace khd_namespace_pointers_test {

// Keeps only lines with the KHD tag that begin with "Dirty pointer:", so other debug output does
// not disturb the counts.
std::vector<std::string> dirty_lines() {
    std::vector<std::string> lines;
    for (const MSG_DEBUG_LINE& line : msg_debug_lines())
        if (line.tag == "KHD" && line.text.rfind("Dirty pointer:", 0) == 0)
            lines.push_back(line.text);
    return lines;
}

// An option on the name whose assignment lives in the given section.
HDB_OPTION* option_from(HDB_SECTION& section, HDB_INSTANCE_NAME& name, const std::string& value) {
    // The assignment is created in the section but the option hangs on the name. If the two belong
    // to different namespaces, the option's pointer crosses the boundary, which is what the dirty
    // pointer check looks for.
    HDB_CREATE_ASGN_INFO info;
    info.section_type = ACF_SECTION_TYPE_INSTANCE;
    info.variable = ACF_VARIABLE_TYPE_PLACE_REGION;
    info.to = name.get_short_hpath();
    info.value = value;
    return section.create_assignment(info)->create_option(&name);
}

// A section linked into no ring.
class LOOSE_SECTION : public HDB_SECTION {
  public:
    // The null last argument leaves the section without a ring to follow, so a search for its
    // namespace runs into a null section.
    LOOSE_SECTION() : HDB_SECTION(ACF_SECTION_TYPE_INSTANCE, "loose", nullptr) {}
};

class KhdNamespacePointers : public KHD_UTILS_DESIGN {
  protected:
    void SetUp() override {
        KHD_UTILS_DESIGN::SetUp();
        build_tree();
        // Comes after the build so that lines written while building are not taken for findings.
        msg_clear_debug_lines();
    }
    // The partition is the owner of the namespace; the flat block is passed with a null one.
    static bool clean(const HDB_NAMESPACE& ns, const KHD_PARTITION* partition) {
        return KHD_DATABASE_UTILS::IMPL::check_no_dirty_hdb_option_pointers(ns, partition);
    }
};

TEST_F(KhdNamespacePointers, ABackPointerToAnotherNamespaceFailsSilently) {
    EXPECT_TRUE(KHD_CHECK_DESIGN::check_inames_back_pointer_to_namespace(*m_design));
    HDB_INSTANCE_NAME* x = m_a->get_hdb().get_root()->create_child("x");
    HDB_INSTANCE_NAME* y = m_a->get_hdb().get_root()->create_child("y");
    // A null back pointer is accepted; only one that leads to another namespace fails.
    x->set_owning_namespace(nullptr);
    EXPECT_TRUE(khd_inames_point_to_namespace(m_a->get_hdb()));
    EXPECT_TRUE(KHD_CHECK_DESIGN::check_inames_back_pointer_to_namespace(*m_design));

    TK_MESSAGES log;
    x->set_owning_namespace(&m_c->get_hdb());
    y->set_owning_namespace(&m_c->get_hdb());
    EXPECT_FALSE(khd_inames_point_to_namespace(m_a->get_hdb()));
    // The check walks the names held by a namespace. x and y are still in the tree of a, so c
    // passes even though they point to it.
    EXPECT_TRUE(khd_inames_point_to_namespace(m_c->get_hdb()));
    EXPECT_FALSE(KHD_CHECK_DESIGN::check_inames_back_pointer_to_namespace(*m_design));
    EXPECT_EQ(log.size(), 0u);
    EXPECT_TRUE(msg_debug_lines().empty());
    // The names never left the tree of a, so their pointers are put back before the fixture is
    // torn down.
    x->set_owning_namespace(&m_a->get_hdb());
    y->set_owning_namespace(&m_a->get_hdb());
}

TEST_F(KhdNamespacePointers, EveryForeignAssignmentGivesOneDirtyLine) {
    HDB_NAMESPACE& own = m_a->get_hdb();
    HDB_INSTANCE_NAME* x = own.get_root()->create_child("x");
    HDB_INSTANCE_NAME* y = own.get_root()->create_child("y");
    own.set_option(*x, ACF_VARIABLE_TYPE_PLACE_REGION, "0 0 1 1");
    EXPECT_TRUE(clean(own, m_a));

    // Both options hang on names of a while their assignments live in c. That gives one line for
    // each, x first and then y.
    HDB_OPTION* first = option_from(m_c->get_hdb(), *x, "1 1 2 2");
    HDB_OPTION* second = option_from(m_c->get_hdb(), *y, "2 2 3 3");
    EXPECT_FALSE(clean(own, m_a));
    const std::vector<std::string> lines = dirty_lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(
        lines[0].rfind(
            "Dirty pointer: owning partition: u_a dirty partition: u_c name: PLACE_REGION value: 1 1 2 2 "
            "origin: ",
            0),
        0u)
        << lines[0];
    EXPECT_NE(lines[0].find("target: " + x->get_short_hpath()), std::string::npos);
    EXPECT_NE(lines[1].find("value: 2 2 3 3"), std::string::npos);
    // The assignments belong to c and their options to names in a, so they are removed while both
    // namespaces still exist.
    for (HDB_OPTION* option : {first, second})
        option->get_assignment()->destroy_all_options();
}

TEST_F(KhdNamespacePointers, TheFlatBlockAndForeignNamespacesOutsideThePartitionsAreFlat) {
    // A namespace split off below the flat block at an instance that roots no partition.
    HDB_NAMESPACE* stray = flat().create_child_namespace(flat().get_root()->create_child("q"));
    ASSERT_NE(stray, nullptr);
    HDB_INSTANCE_NAME* x = flat().get_root()->create_child("x");
    HDB_OPTION* stray_option = option_from(*stray, *x, "4 4 5 5");
    // Both sides read "_flat" in the line: the owner because the partition is null, the other
    // because "q" roots no partition.
    EXPECT_FALSE(clean(flat(), nullptr));
    const std::vector<std::string> lines = dirty_lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("Dirty pointer: owning partition: _flat dirty partition: _flat name:", 0), 0u)
        << lines[0];
    // For contrast, a namespace that does belong to a partition gives the name of that partition.
    EXPECT_EQ(khd_get_namespace_partition_name(m_c->get_hdb()), "u_c");
    stray_option->get_assignment()->destroy_all_options();
}

TEST_F(KhdNamespacePointers, BrokenSectionRingsAreInternalErrors) {
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(khd_get_section_namespace(nullptr)), "section != nullptr");
    const LOOSE_SECTION loose;
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(khd_get_section_namespace(&loose)), "curr_section != nullptr");
    // A namespace is itself a section, so the lookup returns it unchanged.
    EXPECT_EQ(khd_get_section_namespace(&m_a->get_hdb()), &m_a->get_hdb());
    const std::set<const HDB_SECTION*> sections = khd_collect_namespace_sections(m_a->get_hdb());
    EXPECT_EQ(sections.count(&m_a->get_hdb()), 1u);
    // Collecting and looking up must agree: from each collected section the ring leads back to the
    // namespace it was collected from.
    for (const HDB_SECTION* section : sections)
        EXPECT_EQ(khd_get_section_namespace(section), &m_a->get_hdb());
}

}  // namespace khd_namespace_pointers_test
