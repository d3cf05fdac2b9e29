#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "khd_ksf_reader_sys.h"
#include "khd_utils_design.h"
#include "store_acf.h"
#include "store_hdb.h"
#include "testkit.h"

namespace khd_reread_names_test {

constexpr auto COMMENT = static_cast<ACF_VARIABLE_TYPE_ENUM>(187);  // INSTANCE_COMMENT: always re-read
constexpr unsigned IGNORED_HEADER = 19078;

// Each target's comment is its own path.
const std::vector<std::string> k_targets = {"c|y", "c|w", "a|b|z", "e|q"};

// root { a { b { z } }, c { y, w }, e }, and e's namespace "extra" { q } linked below the root
// partition's e by the test's own linker; the settings comment every target.
class KhdRereadNames : public KHD_UTILS_DESIGN {
  protected:
    void build_names() {
        std::string settings;
        for (const std::string& target : k_targets)
            settings +=
                "set_instance_assignment -name INSTANCE_COMMENT {" + target + "} -to {" + target + "}\n";
        build_tree(settings);
        ns(m_c).get_root()->create_child("y");
        ns(m_c).get_root()->create_child("w");
        ns(m_b).get_root()->create_child("z");
        m_e = top().get_root()->create_child("e");
        m_extra = linked_below_e("extra");
    }
    static HDB_NAMESPACE& ns(KHD_PARTITION* p) {
        return p->get_state(KHD_PARTITION::s_unspecified).get_hdb();
    }
    HDB_NAMESPACE& top() { return ns(m_root); }
    // A namespace { q } linked below e.
    std::unique_ptr<HDB_NAMESPACE> linked_below_e(const std::string& name) {
        std::unique_ptr<HDB_NAMESPACE> made = HDB_NAMESPACE::create("rev", name);
        made->get_root()->create_child("q");
        EXPECT_TRUE(m_linker->link(m_e, made->get_root()));
        return made;
    }
    HDB_INSTANCE_NAME* child_of_c(const std::string& name) {
        return ns(m_c).get_root()->find_in_descendants(name, false, HDB_SCOPE_LOCAL);
    }
    bool reread() { return khd_reread_instance_asgns_from_ksf("korvane_fit", KHD_SNAPSHOT::PLANNED, top()); }
    // What a lookup of the path finds now.
    HDB_INSTANCE_NAME* fresh(const std::string& path) {
        return hdb_get_lower_equivalent_name(
            top().get_root()->find_in_descendants(path, false, HDB_SCOPE_LINKED));
    }
    // Every comment held by a name of the partitions' namespaces and the namespaces below them sits on
    // the name a fresh lookup of its text finds, and every target has its one comment.
    void expect_comments_where_a_fresh_lookup_finds_them() {
        std::vector<HDB_NAMESPACE*> namespaces = {&top(), &ns(m_a), &ns(m_b), &ns(m_c)};
        std::set<HDB_NAMESPACE*> seen;
        std::vector<std::string> found;
        for (size_t i = 0; i < namespaces.size(); ++i) {
            if (!seen.insert(namespaces[i]).second)
                continue;
            for (HDB_NAMESPACE* below : namespaces[i]->children())
                namespaces.push_back(below);
            for (HDB_INSTANCE_NAME* name : namespaces[i]->local_unordered_names())
                for (HDB_OPTION* option : HDB_OPTION::get_multi_options(name, COMMENT)) {
                    const std::string& text = option->get_value_str();
                    EXPECT_EQ(name, fresh(text)) << text << " is on " << name->get_short_hpath();
                    found.push_back(text);
                }
        }
        std::sort(found.begin(), found.end());
        std::vector<std::string> expected = k_targets;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(found, expected);
    }

    std::unique_ptr<HDB_MODEL_LINKER> m_linker{hdb_create_model_linker()};
    HDB_INSTANCE_NAME* m_e = nullptr;
    std::unique_ptr<HDB_NAMESPACE> m_extra;
    std::unique_ptr<HDB_NAMESPACE> m_other;
};

// A re-read after the names changed puts every assignment where a first read would: none stays on the
// name its target named at the pass before.
TEST_F(KhdRereadNames, RereadAfterANameChangeFindsWhatAFreshLookupFinds) {
    struct CASE {
        const char* what;
        std::function<void()> change;
    };
    const CASE cases[] = {
        {"an upper name's own child made, found before the linked root's",
         [&] { child_of_c("")->get_link_parent()->create_child("y"); }},
        {"two names renamed, each to the other's name",
         [&] {
             HDB_INSTANCE_NAME* y = child_of_c("y");
             HDB_INSTANCE_NAME* w = child_of_c("w");
             y->set_hpath_name(HDB_HPATH_FORMAT_0, "w");
             w->set_hpath_name(HDB_HPATH_FORMAT_0, "y");
         }},
        {"a target split off into a namespace of its own",
         [&] { ns(m_c).create_child_namespace(child_of_c("y")); }},
        {"a partition unlinked from its upper name",
         [&] {
             HDB_INSTANCE_NAME* lower = ns(m_c).get_root();
             ASSERT_TRUE(ns(m_c).get_model_linker()->unlink(lower->get_link_parent(), lower));
         }},
        {"a linked namespace replaced by another",
         [&] {
             ASSERT_TRUE(m_linker->unlink(m_e, m_extra->get_root()));
             m_other = linked_below_e("other");
         }},
        {"a linked namespace destroyed", [&] { m_extra.reset(); }},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        build_names();
        ASSERT_TRUE(reread());
        expect_comments_where_a_fresh_lookup_finds_them();
        c.change();
        ASSERT_TRUE(reread());
        expect_comments_where_a_fresh_lookup_finds_them();
        // Once more over the names as they are now.
        ASSERT_TRUE(reread());
        expect_comments_where_a_fresh_lookup_finds_them();
        m_other.reset();
        m_extra.reset();
        TearDown();
        SetUp();
    }
}

// A partition made read-only between re-reads over unchanged names: the next one ignores the
// assignments whose targets lie in it (the partition keeps what it holds), and the one after it was
// made writable again makes them again.
TEST_F(KhdRereadNames, TargetsOfAPartitionMadeReadOnlyAreIgnoredOverUnchangedNames) {
    build_names();
    ASSERT_TRUE(reread());
    ns(m_c).set_read_only(true);
    {
        TK_MESSAGES log;
        ASSERT_TRUE(reread());
        const std::vector<MSG_RECORD> headers = log.with_id(IGNORED_HEADER);
        ASSERT_EQ(headers.size(), 1u);
        std::vector<std::string> lines;
        for (const MSG_RECORD& sub : headers[0].subs)
            lines.push_back(sub.text);
        EXPECT_EQ(lines,
                  (std::vector<std::string>{
                      "Ignored assignment \"INSTANCE_COMMENT c|y -to c|y\" because target belongs to a "
                      "read-only partition \"c\".",
                      "Ignored assignment \"INSTANCE_COMMENT c|w -to c|w\" because target belongs to a "
                      "read-only partition \"c\"."}));
    }
    ns(m_c).set_read_only(false);
    ASSERT_TRUE(reread());
    expect_comments_where_a_fresh_lookup_finds_them();
}

}  // namespace khd_reread_names_test
