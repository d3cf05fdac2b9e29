/*
 * Exercises the name database: hierarchical names in namespaces, links between namespaces,
 * assignments with their options, sections, source files and the saved model. Most tests build a
 * namespace in memory, change it through the public calls and read it back by path, by option
 * lookup or by walking a list. LOADED_DESIGN supplies three linked namespaces for the lookup and
 * inheritance tests, and REMADE supplies a section whose assignments are retired or destroyed and
 * then compared as text. The model tests send a namespace through bytes, JSON or a file and expect
 * equal dumps, or an error for damaged input. The name manager and the settings manager are shared
 * by the whole process, so the tests that use them unbind or close them again.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>
#include <tuple>

#include "store_hdb.h"
#include "store_kdb.h"
#include "store_pdb.h"
#include "testkit.h"

namespace fs = std::filesystem;

namespace store_hdb_test {

// The numbered option aliases below select how a value is read: ON_OFF gives something usable as a
// bool, TEXT gives a string and ENUMERATION gives an enum value.
constexpr auto PR = ACF_VARIABLE_TYPE_PARTIAL_RECONFIGURATION;
constexpr auto PARTITION = ACF_VARIABLE_TYPE_PARTITION;
using ON_OFF = HDB_DERIVED_OPTION<1>;
using TEXT = HDB_DERIVED_OPTION<2>;
using ENUMERATION = HDB_DERIVED_OPTION<6>;

// A flat namespace holding the whole hierarchy top { u_core { u_pr { leaf } }, u_io }, and the
// partition namespaces of the loaded design linked below each other: the root partition's below the
// flat root, u_core's below the root partition's u_core.
struct LOADED_DESIGN {
    // Member order matters. The names further down are created from root and core while the struct
    // is initialised, so those must come first. Destruction runs backwards: the linker goes first,
    // then core, root and flat. The instance name pointers own nothing.
    std::unique_ptr<HDB_NAMESPACE> flat = HDB_NAMESPACE::create("rev", "top");
    std::unique_ptr<HDB_NAMESPACE> root = HDB_NAMESPACE::create("rev", "root_partition");
    std::unique_ptr<HDB_NAMESPACE> core = HDB_NAMESPACE::create("rev", "core");
    std::unique_ptr<HDB_MODEL_LINKER> linker{hdb_create_model_linker()};
    HDB_INSTANCE_NAME* root_core = root->get_root()->create_child("u_core");
    HDB_INSTANCE_NAME* root_io = root->get_root()->create_child("u_io");
    HDB_INSTANCE_NAME* core_pr = core->get_root()->create_child("u_pr");
    HDB_INSTANCE_NAME* core_leaf = core_pr->create_child("leaf");

    // After both links a name in core gets its path by climbing through them: leaf, u_pr, core's
    // root standing for u_core, then root's root standing for the flat root, which adds no text.
    // The flat namespace also has its own separate names with the same paths.
    LOADED_DESIGN() {
        flat->create_instance_name_from_path("u_core|u_pr|leaf");
        flat->create_instance_name_from_path("u_io");
        EXPECT_TRUE(linker->link(flat->get_root(), root->get_root()));
        EXPECT_TRUE(linker->link(root_core, core->get_root()));
    }
};

TEST(HdbNames, ShortPathsInEachFormatAndTheRootsEmptyPath) {
    LOADED_DESIGN d;
    EXPECT_EQ(d.flat->get_root()->get_short_hpath(HDB_HPATH_FORMAT_0), "");
    EXPECT_EQ(d.root->get_root()->get_short_hpath(HDB_HPATH_FORMAT_1), "");
    EXPECT_EQ(d.core->get_root()->get_short_hpath(HDB_HPATH_FORMAT_0),
              "u_core");  // takes the linked name's place
    EXPECT_EQ(d.core_leaf->get_short_hpath(HDB_HPATH_FORMAT_0), "u_core|u_pr|leaf");
    // The full forms begin with a bar, unlike the short path; the top alone is just "|".
    EXPECT_EQ(d.core_leaf->get_hierarchy_path(), "|u_core|u_pr|leaf");
    EXPECT_EQ(d.core_leaf->get_hpath_to_root(), "|u_core|u_pr|leaf");
    EXPECT_EQ(d.flat->get_root()->get_hpath_to_root(), "|");
    // Three levels: u_core, u_pr and leaf. A linked root and the name it hangs on count as one
    // level, and the top counts as none.
    EXPECT_EQ(d.core_leaf->get_hierarchy_depth(), 3);

    // Formats agree until a name has its own text for one of them; descendants carry it.
    d.root_core->set_hpath_name(HDB_HPATH_FORMAT_1, "\\u_core");
    // Each format changes only its own segment. Format 1 has a text on u_core and format 2 has one
    // on u_pr; a segment without a text for the asked format shows its plain name.
    d.core_pr->set_hpath_name(HDB_HPATH_FORMAT_2, "core_ent:u_pr");
    struct CASE {
        HDB_HPATH_FORMAT_TYPE format;
        const char* path;
    };
    for (const CASE& c :
         {CASE{HDB_HPATH_FORMAT_0, "u_core|u_pr|leaf"}, CASE{HDB_HPATH_FORMAT_1, "\\u_core|u_pr|leaf"},
          CASE{HDB_HPATH_FORMAT_2, "u_core|core_ent:u_pr|leaf"}})
        EXPECT_EQ(d.core_leaf->get_short_hpath(c.format), c.path) << c.format;

    // Unlinked, the lower namespace's root is a root again.
    ASSERT_TRUE(d.linker->unlink(d.root_core, d.core->get_root()));
    // With the link gone, core's root no longer stands for u_core, so the first segment drops out
    // of the path.
    EXPECT_EQ(d.core_leaf->get_short_hpath(), "u_pr|leaf");
    EXPECT_EQ(d.core->parent(), nullptr);
    EXPECT_TRUE(d.root->children().empty());
}

// Names made in many pool blocks, a namespace split off below with names made in it afterwards, and a
// model read of the lot: every name keeps its texts, parent and namespace until its namespace goes.
TEST(HdbNames, NamesOfSplitAndReadNamespacesKeepTheirFields) {
    // The sizes are chosen to fill more than one storage block: five groups of 40 children, with
    // names too long for the usual inline buffer of a string.
    std::unique_ptr<HDB_NAMESPACE> ns = HDB_NAMESPACE::create("lib", "top");
    std::vector<HDB_INSTANCE_NAME*> blocks;
    for (int b = 0; b < 5; ++b) {
        blocks.push_back(
            ns->create_instance_name("blk" + std::to_string(b), b % 2 ? "ent" : "", "lib", ns->get_root()));
        for (int i = 0; i < 40; ++i)
            blocks.back()->create_child("a_name_longer_than_a_short_string_" + std::to_string(i));
    }
    // One source location and one group reference are set so that the read below has more than
    // names to bring back. The group is a pointer to another name, which has to be rebuilt in the
    // copy.
    blocks[1]->set_source_location("top.v:7");
    blocks[1]->set_group(blocks[0]);
    // From here blk3 heads a namespace of its own. A child made under it belongs to the new
    // namespace, while a child of the old root stays in ns.
    HDB_NAMESPACE* split = ns->create_child_namespace(blocks[3]);
    ASSERT_NE(split, nullptr);
    HDB_INSTANCE_NAME* late = blocks[3]->create_child("late");
    ns->get_root()->create_child("after_split");
    EXPECT_EQ(late->get_namespace(), split);
    EXPECT_EQ(late->get_short_hpath(), "blk3|late");
    EXPECT_EQ(blocks[3]->children().size(), 41u);
    // The expected total is 208: the root, five groups of 1 + 40 names, and the two names made
    // after the split.
    EXPECT_EQ(ns->names_size() + split->names_size(), 1u + 5 * 41 + 2);

    std::string error;
    // The bytes cover just the names ns still owns, without the split-off part, as the equal sizes
    // below show.
    std::unique_ptr<HDB_NAMESPACE> back = hdb_namespace_from_bytes(hdb_namespace_to_bytes(*ns), &error);
    ASSERT_NE(back, nullptr) << error;
    EXPECT_EQ(back->names_size(), ns->names_size());
    for (const HDB_INSTANCE_NAME* name : ns->local_unordered_names()) {
        // The short path serves as the key between the two copies. For the root it is empty, and
        // an empty path finds the starting name itself.
        const HDB_INSTANCE_NAME* read =
            back->get_root()->find_in_descendants(name->get_short_hpath(), HDB_SCOPE_LOCAL);
        ASSERT_NE(read, nullptr) << name->get_short_hpath();
        EXPECT_EQ(read->get_entity_name(), name->get_entity_name());
        EXPECT_EQ(read->get_library(), name->get_library());
        EXPECT_EQ(read->get_source_location(), name->get_source_location());
        EXPECT_EQ(read->get_namespace(), back.get());
    }
    const HDB_INSTANCE_NAME* blk1 = back->get_root()->find_in_descendants("blk1", HDB_SCOPE_LOCAL);
    ASSERT_NE(blk1, nullptr);
    // The group must be the copy's own blk0; a pointer into the old namespace would dangle after
    // the reset below.
    EXPECT_EQ(blk1->get_group(), back->get_root()->find_in_descendants("blk0", HDB_SCOPE_LOCAL));
    ns.reset();  // the split-off namespace and its names go first
}

TEST(HdbNames, FindInDescendantsCrossesModelLinksOnlyWithScopeOne) {
    LOADED_DESIGN d;
    HDB_INSTANCE_NAME* top = d.root->get_root();
    EXPECT_EQ(top->find_in_descendants("u_core|u_pr|leaf", false, HDB_SCOPE_LINKED), d.core_leaf);
    // Both root_core and core's root answer to this path, and the lookup returns the name on the
    // upper side of the link. A leading bar is accepted.
    EXPECT_EQ(top->find_in_descendants("|u_core", false, HDB_SCOPE_LINKED), d.root_core);  // the upper name
    // The name u_core is in root's own namespace, but u_pr lies beyond the link, so a local search
    // stops there and finds nothing.
    EXPECT_EQ(top->find_in_descendants("u_core|u_pr", false, HDB_SCOPE_LOCAL), nullptr);
    // An empty path or a lone bar means the starting name itself, in either scope.
    EXPECT_EQ(top->find_in_descendants("", false, HDB_SCOPE_LINKED), top);
    EXPECT_EQ(top->find_in_descendants("|", false, HDB_SCOPE_LOCAL), top);
    EXPECT_EQ(top->find_in_descendants("u_core|nope", false, HDB_SCOPE_LINKED), nullptr);
    // From the flat root scope 0 stays in the flat namespace; scope 1 prefers the flat's own names.
    HDB_INSTANCE_NAME* flat_leaf =
        d.flat->get_root()->find_in_descendants("u_core|u_pr|leaf", false, HDB_SCOPE_LOCAL);
    ASSERT_NE(flat_leaf, nullptr);
    EXPECT_EQ(flat_leaf->get_namespace(), d.flat.get());
    EXPECT_EQ(d.flat->get_root()->find_in_descendants("u_core|u_pr|leaf", false, HDB_SCOPE_LINKED),
              flat_leaf);

    // Creating missing levels happens in the namespace of the last name found.
    HDB_INSTANCE_NAME* made = top->find_in_descendants("u_core|u_pr|new|deeper", true, HDB_SCOPE_LINKED);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->get_namespace(), d.core.get());
    EXPECT_EQ(made->get_short_hpath(), "u_core|u_pr|new|deeper");
    // Two steps up from "deeper" lead over "new" to the existing u_pr, so no second u_pr was made
    // on the way.
    EXPECT_EQ(made->get_parent(true)->get_parent(true), d.core_pr);

    std::vector<std::string> walk;
    // The walk starts with the name itself and shows a name before its children. It crosses into
    // core, yet u_core appears once: core's root is not listed apart from the name it is linked
    // to. The two names created above are part of the walk.
    for (HDB_NAME_ITERATOR it = top->begin_child(HDB_SCOPE_LINKED); it != top->end_child(); ++it)
        walk.push_back((*it)->get_short_hpath());
    EXPECT_EQ(walk, (std::vector<std::string>{"", "u_core", "u_core|u_pr", "u_core|u_pr|leaf",
                                              "u_core|u_pr|new", "u_core|u_pr|new|deeper", "u_io"}));
}

TEST(HdbNames, LinkerRefusesBadLinksAndDestroyedNamespacesLeaveNoLinks) {
    LOADED_DESIGN d;
    auto other = HDB_NAMESPACE::create("rev", "other");
    // Four refusals, each for its own reason. The last guards against a cycle: core_leaf already
    // lies below flat by way of root, so linking flat under it would make a path climb without
    // end.
    EXPECT_FALSE(d.linker->link(d.root_io, d.core->get_root()));    // the root is linked already
    EXPECT_FALSE(d.linker->link(d.root_core, other->get_root()));   // the name links one already
    EXPECT_FALSE(d.linker->link(d.root_io, d.core_pr));             // not a namespace root
    EXPECT_FALSE(d.linker->link(d.core_leaf, d.flat->get_root()));  // would put flat below itself
    // The refused calls must leave the two existing links as they were.
    EXPECT_EQ(d.core->parent(), d.root.get());
    EXPECT_EQ(d.root->parent(), d.flat.get());
    EXPECT_EQ(d.flat->children(), std::vector<HDB_NAMESPACE*>{d.root.get()});
    EXPECT_EQ(d.core->get_model_linker(), d.linker.get());

    // Destroying a linked namespace removes its link from both the upper name and the linker,
    // which leaves only the link between flat and root.
    d.core.reset();
    EXPECT_TRUE(d.root->children().empty());
    EXPECT_EQ(d.root_core->get_linked_root(), nullptr);
    EXPECT_EQ(d.linker->size(), 1u);
    // Undoes the remaining link, while both of its namespaces stay alive.
    d.linker->prepare();
    EXPECT_EQ(d.root->parent(), nullptr);
    EXPECT_EQ(d.linker->size(), 0u);
}

// Every change that may make a path name another instance, or leave a found name destroyed, gives the
// namespace it happens in and each one above it a count none showed before; the others keep theirs.
TEST(HdbNames, NameChangesGiveNewChangeCountsUpwards) {
    // With a namespace "io" to link below the root partition's u_io.
    struct DESIGN : LOADED_DESIGN {
        // Being in the derived struct, io is destroyed before the linker and the namespaces of the
        // base.
        std::unique_ptr<HDB_NAMESPACE> io = HDB_NAMESPACE::create("rev", "io");
        void link_io() { EXPECT_TRUE(linker->link(root_io, io->get_root())); }
    };
    using STEP = std::function<void(DESIGN&)>;
    struct CASE {
        const char* what;
        STEP before;  // not counted
        STEP change;
        const char* changed;  // of flat, root and core ('f', 'r', 'c')
    };
    // Used for the cases that need no preparation.
    const STEP nothing = [](DESIGN&) {};
    // The letters follow the links upwards. A change in core shows in core, root and flat ("frc"),
    // one in root shows in root and flat ("fr"), and one in flat shows in flat alone ("f").
    // Linking or destroying io happens at root's u_io, so core keeps its count.
    const CASE cases[] = {
        {"a name made in the lowest namespace", nothing, [](DESIGN& d) { d.core_leaf->create_child("x"); },
         "frc"},
        {"a name made in the middle one", nothing, [](DESIGN& d) { d.root_io->create_child("x"); }, "fr"},
        {"a name made from a path", nothing,
         [](DESIGN& d) { d.flat->create_instance_name_from_path("u_io|x"); }, "f"},
        {"a name made by a lookup", nothing,
         [](DESIGN& d) { d.root->get_root()->find_in_descendants("u_core|u_pr|x", true, HDB_SCOPE_LINKED); },
         "frc"},
        {"a name's text for lookups", nothing,
         [](DESIGN& d) { d.core_pr->set_hpath_name(HDB_HPATH_FORMAT_0, "u_pr_0"); }, "frc"},
        {"a name given to another namespace", nothing,
         [](DESIGN& d) { d.core_leaf->set_owning_namespace(d.root.get()); }, "frc"},
        {"a name given back to its namespace", [](DESIGN& d) { d.core_leaf->set_owning_namespace(nullptr); },
         [](DESIGN& d) { d.core_leaf->set_owning_namespace(d.core.get()); }, "frc"},
        {"a subtree split off", nothing, [](DESIGN& d) { d.core->create_child_namespace(d.core_pr); }, "frc"},
        {"a namespace unlinked", nothing,
         [](DESIGN& d) { EXPECT_TRUE(d.linker->unlink(d.root_core, d.core->get_root())); }, "frc"},
        {"a namespace linked", nothing, [](DESIGN& d) { d.link_io(); }, "fr"},
        {"a linked namespace destroyed", [](DESIGN& d) { d.link_io(); }, [](DESIGN& d) { d.io.reset(); },
         "fr"},
        {"every link undone", nothing, [](DESIGN& d) { d.linker->prepare(); }, "frc"},
        {"the linker destroyed", nothing, [](DESIGN& d) { d.linker.reset(); }, "frc"},
    };
    // Shared by the whole table and not reset between cases, so a new count has to exceed those
    // seen on the namespaces of earlier cases too.
    uint64_t highest = 0;
    auto count_of = [&](const HDB_NAMESPACE& ns) {
        highest = std::max(highest, ns.get_names_change_count());
        return ns.get_names_change_count();
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        DESIGN d;
        c.before(d);
        const HDB_NAMESPACE* namespaces[] = {d.flat.get(), d.root.get(), d.core.get()};
        std::vector<uint64_t> before;
        for (const HDB_NAMESPACE* ns : namespaces)
            before.push_back(count_of(*ns));
        // Must be copied before the change, because reading the counts afterwards raises highest.
        const uint64_t highest_before = highest;
        c.change(d);
        for (size_t i = 0; i < 3; ++i) {
            const uint64_t after = count_of(*namespaces[i]);
            // The index picks a letter from "frc", and strchr asks whether the case lists it. For
            // "fr" and i == 2 the letter is 'c', which is not listed, so core must show exactly
            // its old count.
            if (std::strchr(c.changed, "frc"[i]) != nullptr)
                EXPECT_GT(after, highest_before) << "frc"[i];
            else
                EXPECT_EQ(after, before[i]) << "frc"[i];
        }
    }

    // A namespace made or read shows a count no other showed, even where a destroyed one was.
    const uint64_t before_made = highest;
    auto made = HDB_NAMESPACE::create("rev", "made");
    const uint64_t first = made->get_names_change_count();
    EXPECT_GT(first, before_made);
    // A new namespace may get the same address as the destroyed one. Since its count is higher, a
    // cache that remembers address and count can still tell the two apart.
    made.reset();
    made = HDB_NAMESPACE::create("rev", "made");
    EXPECT_GT(made->get_names_change_count(), first);
    std::string error;
    auto read = hdb_namespace_from_bytes(hdb_namespace_to_bytes(*made), &error);
    ASSERT_NE(read, nullptr) << error;
    EXPECT_GT(read->get_names_change_count(), made->get_names_change_count());
}

TEST(HdbNames, ParallelLoadsLinkTheirOwnNamespaces) {
    auto top = HDB_NAMESPACE::create("rev", "top");
    std::unique_ptr<HDB_MODEL_LINKER> linker{hdb_create_model_linker()};
    std::vector<HDB_INSTANCE_NAME*> slots;
    // The slots are made before a thread starts, so the threads do not add names to the shared top
    // namespace; they only link below it.
    for (int i = 0; i < 8; ++i)
        slots.push_back(top->get_root()->create_child("p" + std::to_string(i)));
    // Sized in advance so that each thread writes its own element and the vector does not move
    // while they run.
    std::vector<std::unique_ptr<HDB_NAMESPACE>> parts(slots.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < slots.size(); ++i)
        threads.emplace_back([&, i] {
            parts[i] = HDB_NAMESPACE::create("rev", "p");
            for (int n = 0; n < 50; ++n)
                parts[i]->get_root()->create_child("n" + std::to_string(n));
            EXPECT_TRUE(linker->link(slots[i], parts[i]->get_root()));
        });
    // The joins must come before the checks, which read what the threads wrote.
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(top->children().size(), slots.size());
    // For i == 3 the path "p3|n49" must end in parts[3]. A link attached to the wrong slot would
    // give another namespace.
    for (size_t i = 0; i < slots.size(); ++i)
        EXPECT_EQ(top->get_root()
                      ->find_in_descendants("p" + std::to_string(i) + "|n49", false, HDB_SCOPE_LINKED)
                      ->get_namespace(),
                  parts[i].get());
}

TEST(HdbOptions, LookupByVariableTargetAndOrigin) {
    auto ns = HDB_NAMESPACE::create("rev", "top");
    HDB_INSTANCE_NAME* a = ns->create_instance_name_from_path("a");
    // An option set directly on the namespace counts as coming from the settings file, with origin
    // "ksf". One made through hdb_set_assignment below has the origin "generated".
    ns->set_option(*a, PR, "on");
    ACF_SECTION_TYPE_ENUM used = ACF_SECTION_TYPE_INVALID;
    // The call reports through used which section it chose: an empty target goes to the global
    // section, a named one to the instance section.
    ASSERT_TRUE(hdb_set_assignment(ns.get(), &used, ACF_VARIABLE_TYPE_FAMILY, "Zedra Pelorn", ""));
    EXPECT_EQ(used, ACF_SECTION_TYPE_GLOBAL);
    ASSERT_TRUE(hdb_set_assignment(ns.get(), &used, PARTITION, "p_a", "a"));
    EXPECT_EQ(used, ACF_SECTION_TYPE_INSTANCE);
    // A value the variable does not accept makes the call return false.
    EXPECT_FALSE(hdb_set_assignment(ns.get(), &used, ACF_VARIABLE_TYPE_EMPTY, "perhaps", "a"));

    HDB_OPTION* pr = HDB_OPTION::get_option(*a, PR, true, 4);
    ASSERT_NE(pr, nullptr);
    EXPECT_TRUE(pr->get_bool_value());
    EXPECT_EQ(pr->cast_target_to_iname(), a);
    EXPECT_TRUE(hdb_assignment_is_from_ksf_or_kip(pr->get_assignment()));
    EXPECT_EQ(pr->get_assignment()->get_origin_str(), "ksf");
    EXPECT_EQ(pr->get_assignment()->get_target_str(), "a");

    const auto* partition = TEXT::get_single_option(a, PARTITION, true);
    ASSERT_NE(partition, nullptr);
    EXPECT_EQ(partition->get_value(), "p_a");
    EXPECT_FALSE(hdb_assignment_is_from_ksf_or_kip(partition->get_assignment()));
    EXPECT_EQ(partition->get_assignment()->get_origin_str(), "generated");

    // Global options sit on the namespace; an instance name does not inherit them.
    EXPECT_EQ(TEXT::get_single_option(ns.get(), ACF_VARIABLE_TYPE_FAMILY, false)->get_value(),
              "Zedra Pelorn");
    EXPECT_EQ(HDB_OPTION::get_option(a, ACF_VARIABLE_TYPE_FAMILY, true, 4), nullptr);
    EXPECT_EQ(HDB_OPTION::get_option(ns->get_root(), PR, true, 4), nullptr);

    // A namespace split off below inherits the global with the flag, not without it.
    HDB_NAMESPACE* child = ns->create_child_namespace(a);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->get_root(), a);
    EXPECT_EQ(HDB_OPTION::get_option(child, ACF_VARIABLE_TYPE_FAMILY, false, 0), nullptr);
    EXPECT_NE(HDB_OPTION::get_option(child, ACF_VARIABLE_TYPE_FAMILY, true, 0), nullptr);

    // Setting again replaces the value; the option follows its assignment.
    ASSERT_TRUE(hdb_set_assignment(ns.get(), &used, PARTITION, "p_a2", "a"));
    // The pointer obtained before the second call still works and shows the new text, so the
    // assignment was updated in place.
    EXPECT_EQ(partition->get_value(), "p_a2");
    // The value is changed on the assignment and then read through the option, which therefore
    // holds no stale copy.
    pr->get_assignment()->set_value("off");
    EXPECT_FALSE(ON_OFF::get_single_option(a, PR, true)->get_value());

    // The setting is given as text and read back as an enum value.
    ASSERT_TRUE(hdb_set_assignment(ns.get(), &used, ACF_VARIABLE_TYPE_REVISION_TYPE, "PR_BASE", ""));
    EXPECT_EQ(ENUMERATION::get_single_option(ns.get(), ACF_VARIABLE_TYPE_REVISION_TYPE, true)->get_value(),
              ACF_ENUM_VALUE_PR_BASE);

    std::vector<HDB_OPTION*> generated;
    // The option is still listed by ns, although its target now heads the split-off namespace.
    ns->get_all_generated_options(PARTITION, &generated, false);
    ASSERT_EQ(generated.size(), 1u);
    // This removes the options only. The lookup on a finds nothing, but the family assignment
    // keeps its value in its section. Option pointers fetched earlier must not be used after this
    // call.
    hdb_destroy_all_options(ns.get());
    EXPECT_EQ(HDB_OPTION::get_option(a, PARTITION, true, 4), nullptr);
    EXPECT_EQ(ns->find_assignment(ACF_VARIABLE_TYPE_FAMILY, "")->get_value_str(), "Zedra Pelorn");
}

// Assignments of an instance section made, retired (or destroyed) and made again.
struct REMADE {
    std::unique_ptr<HDB_NAMESPACE> ns = HDB_NAMESPACE::create("rev", "top");
    HDB_SECTION* section = nullptr;  // the namespace's instance section
    std::map<std::string, HDB_INSTANCE_NAME*> names;
    std::vector<HDB_ASSIGNMENT*> doomed;

    // The variable used for several assignments on one target, so that the order among equals can
    // be seen.
    static constexpr auto COMMENT = static_cast<ACF_VARIABLE_TYPE_ENUM>(187);

    REMADE() {
        // The names exist before any assignment is made, and the map gives the state text a stable
        // order.
        for (const char* n : {"a", "b", "c", "s"})
            names[n] = ns->create_instance_name_from_path(n);
        // Five assignments result, in this order: COMMENT on a, PARTITION on b, COMMENT on b from
        // s, PR on a, COMMENT "1b" on a. The fourth is not in doomed, so it stays in the section
        // and on a's option list between two that leave.
        doomed = {make(COMMENT, "1", "a"), make(PARTITION, "p", "b"), make(COMMENT, "2", "b", "s")};
        section = doomed[0]->get_section();
        // An equal assignment made directly, and one that stays, between them on a's options.
        make(PR, "on", "a");
        doomed.push_back(create(COMMENT, "1b", "a", true));
        // Flag, argument, parameter and an additional option on c are leftovers on purpose. An
        // assignment that is reused after being retired must come back without them, or its state
        // would differ from that of a newly made one.
        doomed[0]->set_flag(3);
        doomed[0]->set_argument(ACF_ARGUMENT_TYPE_LIBRARY, "lib");
        doomed[1]->set_parameter(true);
        doomed[1]->set_parameter_str("x");
        doomed[2]->create_option(names["c"]);
    }
    // Goes through the maker, the path that can take up a retired assignment again. A new maker is
    // built for each call, so nothing is carried over in it.
    HDB_ASSIGNMENT* make(ACF_VARIABLE_TYPE_ENUM v, const std::string& value, const std::string& to,
                         const std::string& from = "") {
        HDB_CAP_ASSIGNMENT_MAKER maker(ns.get(), true);
        return maker.make(HDB_RAW_ASSIGNMENT_DATA(v, value, to, from), true, nullptr);
    }
    // Goes straight to the section without a maker. With with_option set the target's name gets an
    // option too; otherwise the assignment is made without one.
    HDB_ASSIGNMENT* create(ACF_VARIABLE_TYPE_ENUM v, const std::string& value, const std::string& to,
                           bool with_option) {
        HDB_CREATE_ASGN_INFO info;
        info.section_type = ACF_SECTION_TYPE_INSTANCE;
        info.variable = v;
        info.value = value;
        info.to = to;
        return with_option ? section->create_assignment(info, nullptr, names[to])
                           : section->create_assignment(info);
    }
    // Everything a reader can see of the assignments and their options.
    std::string state() const {
        std::ostringstream out;
        // Assignments are printed as positions in the section, since pointers would differ between
        // two objects that are otherwise equal.
        std::map<const HDB_ASSIGNMENT*, size_t> position;
        for (const auto& a : section->assignments()) {
            // The right side is evaluated before the left in C++17, so the size is taken before
            // the key is inserted and the first assignment gets position 0.
            position[a.get()] = position.size();
            out << a->debug_repr() << " flags " << a->test_flag(3) << " parameter " << a->is_parameter()
                << " '" << a->get_parameter_str() << "' arguments " << a->arguments().size() << " options";
            // The casts expect instance names as targets and sources, which holds for the options
            // REMADE makes; another kind of target would give null here. An option without a
            // source prints nothing after the "<".
            for (const auto& o : a->options())
                out << " " << dynamic_cast<HDB_INSTANCE_NAME*>(o->get_target())->get_name() << "<"
                    << (o->get_source() ? dynamic_cast<HDB_INSTANCE_NAME*>(o->get_source())->get_name() : "");
            out << "\n";
        }
        // For each name the options aimed at it come first and, after the slash, those it is the
        // source of. The at() call throws if a list still holds an option whose assignment has
        // left the section.
        for (const auto& [n, name] : names) {
            out << n << ":";
            for (const HDB_OPTION* o : name->options())
                out << " " << position.at(o->get_assignment());
            out << " /";
            for (const HDB_OPTION* o : name->source_options())
                out << " " << position.at(o->get_assignment());
            out << "\n";
        }
        // Queries the index by variable, target and source. Together with the lists above, it
        // shows an index entry that is missing, left over or out of order.
        for (const auto& [v, to, from] : {std::tuple{COMMENT, "a", ""},
                                          {PARTITION, "b", ""},
                                          {COMMENT, "b", "s"},
                                          {PR, "a", ""},
                                          {COMMENT, "c", ""}}) {
            out << to << from << ":";
            for (const HDB_ASSIGNMENT* a : section->find_assignments(v, to, from, ""))
                out << " " << position.at(a);
            out << "\n";
        }
        return out.str();
    }
};

// Retired assignments made again leave the section, the targets' option lists and the index as
// destroyed ones made anew would, in any order of making, with some left out or made directly.
TEST(HdbAssignments, RetiredAndMadeAgainAsDestroyedAndMadeAnew) {
    using STEPS = std::function<void(REMADE&)>;
    // Each entry is run on two equal objects, one with destroyed and one with retired assignments.
    // The entries vary the order of making, the values, the targets and the mix of maker and
    // direct calls, because reuse must not show in the result.
    const std::vector<std::pair<const char*, STEPS>> cases = {
        {"same order",
         [](REMADE& r) {
             r.make(REMADE::COMMENT, "1", "a");
             r.make(PARTITION, "p", "b");
             r.make(REMADE::COMMENT, "2", "b", "s");
         }},
        {"reversed",
         [](REMADE& r) {
             // The value differs from the retired "2" while variable, target and source are the
             // same, so a reused assignment must take the new text.
             r.make(REMADE::COMMENT, "2x", "b", "s");
             r.make(PARTITION, "p", "b");
             r.make(REMADE::COMMENT, "1", "a");
         }},
        {"some left out", [](REMADE& r) { r.make(PARTITION, "q", "b"); }},
        {"other target first",
         [](REMADE& r) {
             r.make(REMADE::COMMENT, "1", "c");
             r.make(REMADE::COMMENT, "1", "a");
         }},
        {"made directly",
         [](REMADE& r) {
             r.create(REMADE::COMMENT, "d", "a", false);
             r.create(REMADE::COMMENT, "e", "a", true);
             r.create(REMADE::COMMENT, "f", "a", true);
         }},
        {"equal live one made first",
         [](REMADE& r) {
             // A live assignment with the same variable and target already exists when the maker
             // runs, while the old one is still retired.
             r.create(PARTITION, "live", "b", true);
             r.make(PARTITION, "p", "b");
             r.make(REMADE::COMMENT, "1", "a");
         }},
    };
    for (const auto& [name, steps] : cases) {
        REMADE destroyed, retired;
        for (HDB_ASSIGNMENT* a : destroyed.doomed)
            destroyed.section->destroy_assignment(a);
        for (HDB_ASSIGNMENT* a : retired.doomed)
            retired.section->retire_assignment(a);
        // Compared before anything is made again: a retired assignment must already be as
        // invisible to readers as a destroyed one.
        EXPECT_EQ(retired.state(), destroyed.state()) << name;
        steps(destroyed);
        steps(retired);
        EXPECT_EQ(retired.state(), destroyed.state()) << name;
        // Frees the retired assignments that were not made again, which must not change anything a
        // reader sees.
        retired.section->destroy_retired_assignments();
        EXPECT_EQ(retired.state(), destroyed.state()) << name;
        // The first of a's comments goes: the index still finds the others.
        for (REMADE* r : {&destroyed, &retired}) {
            // The list may be empty: "some left out" makes no COMMENT on a. It is a reference into
            // the index, so it is not used again after the destroy call.
            const auto& same = r->section->find_assignments(REMADE::COMMENT, "a", "", "");
            if (!same.empty())
                r->section->destroy_assignment(same.front());
        }
        EXPECT_EQ(retired.state(), destroyed.state()) << name;
    }
    // Made again in the order retired, the assignments are the retired ones.
    REMADE r;
    const std::vector<HDB_ASSIGNMENT*> before = r.doomed;
    for (HDB_ASSIGNMENT* a : r.doomed)
        r.section->retire_assignment(a);
    // The same pointers come back, so the objects themselves are reused and not just their
    // contents.
    EXPECT_EQ(r.make(REMADE::COMMENT, "1", "a"), before[0]);
    EXPECT_EQ(r.make(PARTITION, "p", "b"), before[1]);
    EXPECT_EQ(r.make(REMADE::COMMENT, "2", "b", "s"), before[2]);
    r.section->destroy_retired_assignments();
    // The fourth doomed assignment, "1b" on a, was not made again and is destroyed with the
    // retired ones. This leaves a single COMMENT on a.
    EXPECT_EQ(r.section->find_assignments(REMADE::COMMENT, "a", "", ""),
              std::vector<HDB_ASSIGNMENT*>{before[0]});
}

// Every assignment of the section retired (as a re-read does): those made again take the slots from
// the start, and one destroyed afterwards is found in its slot.
TEST(HdbAssignments, AllRetiredAndMadeAgainAsAllDestroyedAndMadeAnew) {
    // Copies the pointers first, because destroying or retiring changes the section's list and
    // must not happen while iterating over it.
    const auto listed = [](const REMADE& r) {
        std::vector<HDB_ASSIGNMENT*> list;
        for (const auto& a : r.section->assignments())
            list.push_back(a.get());
        return list;
    };
    REMADE destroyed, retired;
    for (HDB_ASSIGNMENT* a : listed(destroyed))
        destroyed.section->destroy_assignment(a);
    for (HDB_ASSIGNMENT* a : listed(retired))
        retired.section->retire_assignment(a);
    for (REMADE* r : {&destroyed, &retired}) {
        r->make(REMADE::COMMENT, "1", "a");
        r->make(PR, "on", "a");
        r->make(REMADE::COMMENT, "2", "b", "s");
    }
    EXPECT_EQ(retired.state(), destroyed.state());
    for (REMADE* r : {&destroyed, &retired}) {
        // Position 1 holds the PR assignment, the second of the three just made. Removing it and
        // adding a PARTITION on c leaves three again, which is the size expected at the end.
        r->section->destroy_assignment(listed(*r).at(1));
        r->make(PARTITION, "q", "c");
    }
    retired.section->destroy_retired_assignments();
    EXPECT_EQ(retired.state(), destroyed.state());
    EXPECT_EQ(listed(retired).size(), 3u);
}

TEST(HdbOptions, GeneratedOptionsWalkLinkedChildrenWithTheFlag) {
    LOADED_DESIGN d;
    // One PARTITION option lies above the link and one below it. The PR option between them must
    // be left out, as the variable does not match.
    d.root->set_option(*d.root_core, PARTITION, "core");
    d.core->set_option(*d.core_pr, PR, "on");
    d.core->set_option(*d.core_leaf, PARTITION, "leaf");
    std::vector<HDB_OPTION*> options;
    d.root->get_all_generated_options(PARTITION, &options, false);
    EXPECT_EQ(options.size(), 1u);
    options.clear();
    d.root->get_all_generated_options(PARTITION, &options, true);
    ASSERT_EQ(options.size(), 2u);
    // The upper namespace's option comes first. The target text of the lower one is the full path
    // across the link, although its assignment belongs to core.
    EXPECT_EQ(options[1]->get_assignment()->get_target_str(), "u_core|u_pr|leaf");
}

// The upper partition's region assignments on the name a lower namespace is linked below apply to
// that namespace's root with inheritance: only for variables owned by the upper partition, and the
// root's own option comes first.
TEST(HdbOptions, ALinkedRootSeesTheUpperPartitionsRegionAssignmentsOnItsName) {
    LOADED_DESIGN d;
    HDB_INSTANCE_NAME* core_root = d.core->get_root();
    d.root->set_option(*d.root_core, ACF_VARIABLE_TYPE_PLACE_REGION, "2 0 5 3");
    d.root->set_option(*d.root_core, ACF_VARIABLE_TYPE_RESERVE_PLACE_REGION, "on");
    d.root->set_option(*d.root_core, PR, "on");
    // Two region variables are found by inheritance. The other rows find nothing: one asks without
    // inheritance, PR is set on the name but does not pass the link, and the route region was not
    // set at all.
    struct CASE {
        ACF_VARIABLE_TYPE_ENUM variable;
        bool inherit;
        const char* value;  // null: none found
    } cases[] = {
        {ACF_VARIABLE_TYPE_PLACE_REGION, true, "2 0 5 3"},
        {ACF_VARIABLE_TYPE_RESERVE_PLACE_REGION, true, "on"},
        {ACF_VARIABLE_TYPE_PLACE_REGION, false, nullptr},
        {PR, true, nullptr},
        {ACF_VARIABLE_TYPE_ROUTE_REGION, true, nullptr},
    };
    for (const CASE& c : cases) {
        const HDB_OPTION* option = HDB_OPTION::get_option(core_root, c.variable, c.inherit, 4);
        if (c.value == nullptr) {
            EXPECT_EQ(option, nullptr) << c.variable << " " << c.inherit;
        } else {
            ASSERT_NE(option, nullptr) << c.variable;
            EXPECT_EQ(option->get_value_str(), c.value) << c.variable;
        }
    }
    // A name that is no linked root does not ask its parent.
    EXPECT_EQ(HDB_OPTION::get_option(d.core_pr, ACF_VARIABLE_TYPE_PLACE_REGION, true, 4), nullptr);
    // The root's own value "0 0 1 1" now hides the "2 0 5 3" set above the link.
    d.core->set_option(*core_root, ACF_VARIABLE_TYPE_PLACE_REGION, "0 0 1 1");
    EXPECT_EQ(TEXT::get_single_option(core_root, ACF_VARIABLE_TYPE_PLACE_REGION, true)->get_value(),
              "0 0 1 1");
    // The inherited value came through the link, so it is gone as soon as the link is undone.
    ASSERT_TRUE(d.linker->unlink(d.root_core, core_root));
    EXPECT_EQ(HDB_OPTION::get_option(core_root, ACF_VARIABLE_TYPE_RESERVE_PLACE_REGION, true, 4), nullptr);
}

TEST(HdbSections, RingStartsAndEndsAtTheNamespace) {
    auto ns = HDB_NAMESPACE::create("rev", "top");
    HDB_SOURCE_COMPONENT* top = ns->create_source_component("top", false);
    HDB_SECTION* instance = top->create_section(ACF_SECTION_TYPE_INSTANCE, "");
    HDB_CHIP* chip = ns->create_chip("top", 1);
    HDB_SECTION* fitter = ns->create_section(ACF_SECTION_TYPE_FITTER_SETTINGS, "");
    std::vector<HDB_SECTION*> ring{ns.get()};
    // The ring leads back to the namespace and has no null end, so the loop must stop on ns
    // itself.
    for (HDB_SECTION* s = ns->get_next_section(); s != ns.get(); s = s->get_next_section())
        ring.push_back(s);
    // A component's section follows its component, and the rest come in the order they were made.
    EXPECT_EQ(ring, (std::vector<HDB_SECTION*>{ns.get(), top, instance, chip, fitter}));
    EXPECT_EQ(top->find_section(ACF_SECTION_TYPE_INSTANCE, ""), instance);
    EXPECT_EQ(ns->find_section(ACF_SECTION_TYPE_FITTER_SETTINGS, ""), fitter);
    // Type and name must both match: the section was made with an empty name, so asking for "x"
    // gives null.
    EXPECT_EQ(ns->find_section(ACF_SECTION_TYPE_FITTER_SETTINGS, "x"), nullptr);
    // A chip whose device has not been set reports "AUTO".
    EXPECT_EQ(chip->get_device()->get_name(), "AUTO");
    EXPECT_EQ(ns->get_chip(), chip);
    EXPECT_FALSE(hdb_namespace_is_readonly(ns.get()));
    EXPECT_FALSE(ns->complete_successfully());

    const nlohmann::json json = ns->debug_dump();
    // Five sections are dumped, so the namespace counts as one of them, as in the ring.
    EXPECT_EQ(json["sections"].size(), 5u);
    EXPECT_EQ(json["chips"][0]["device"], "AUTO");
}

TEST(HdbSourceFiles, CreateFindReorderDestroy) {
    auto ns = HDB_NAMESPACE::create("rev", "top");
    HDB_SOURCE_FILE* a = ns->create_source_file("a.mif", 12, "/proj", "", "", 0);
    HDB_SOURCE_FILE* b = ns->create_source_file("root_partition.kdb", 42, "/proj", "lib", "", 0);
    EXPECT_EQ(a->get_fullpath(), "/proj/a.mif");
    // Null for library and entity means they are not compared. A given library must match, as the
    // "lib" and "other" lookups show.
    EXPECT_EQ(ns->find_source_file("a.mif", nullptr, nullptr), a);
    std::string lib = "lib", other = "other";
    EXPECT_EQ(ns->find_source_file("root_partition.kdb", &lib, nullptr), b);
    EXPECT_EQ(ns->find_source_file("root_partition.kdb", &other, nullptr), nullptr);
    // Files named in the list go to the front, and those not named, here a, follow them.
    ns->reorder_source_files({b});
    EXPECT_EQ(ns->source_files(), (std::vector<HDB_SOURCE_FILE*>{b, a}));
    a->set_flag(3);
    EXPECT_TRUE(a->test_flag(3));
    // After this b must not be used; only a is left in the list.
    ns->destroy_source_file(b);
    EXPECT_EQ(ns->source_files(), std::vector<HDB_SOURCE_FILE*>{a});
}

TEST(HdbNameManager, NamesByIdWhileBound) {
    auto ns = HDB_NAMESPACE::create("rev", "top");
    HDB_INSTANCE_NAME* a = ns->create_instance_name_from_path("a");
    // An id can be had before the manager knows the namespace, but turning it back into a name
    // needs the binding.
    unsigned id = HDB_NAME_MGR::get_iname_id(a);
    EXPECT_EQ(HDB_NAME_MGR::get_iname(id), nullptr);  // not bound yet
    HDB_NAME_MGR::init(ns.get());
    EXPECT_TRUE(HDB_NAME_MGR::is_initialized());
    EXPECT_EQ(HDB_NAME_MGR::get_iname(id), a);
    // Destroying the bound namespace also ends the binding, so an old id gives null and not a
    // dangling pointer.
    ns.reset();
    EXPECT_EQ(HDB_NAME_MGR::get_iname(id), nullptr);
    EXPECT_EQ(HDB_NAME_MGR::get_namespace(), nullptr);
    // The manager is shared by the whole process; this puts it back for the tests that run later.
    HDB_NAME_MGR::uninit();
    EXPECT_FALSE(HDB_NAME_MGR::is_initialized());
}

TEST(HdbFromSettings, NamespaceMirrorsTheOpenRevision) {
    // The process id in the name keeps test processes running at the same time apart, and the
    // removal clears what an earlier run left.
    fs::path dir = fs::temp_directory_path() / ("kv_hdb_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    // Each stream is a temporary that closes at the end of its statement, so both files are
    // complete before the project is opened.
    std::ofstream(dir / "chip.kpf") << "KHD_MODE = \"on\"\nPROJECT_REVISION = \"rev\"\n";
    std::ofstream(dir / "rev.ksf")
        << "set_global_assignment -name TOP_LEVEL_ENTITY_NAME chip_top\n"
           "set_global_assignment -name DEVICE VT6_PART1\n"
           "set_instance_assignment -name PARTITION root_partition -to |\n"
           "set_instance_assignment -name PARTITION p_pr -to u_core|u_pr\n"
           "set_instance_assignment -name PARTIAL_RECONFIGURATION ON -to u_core|u_pr\n"
           "set_instance_assignment -name EMPTY ON -to u_x -entity sub\n";
    // With no project open there are no settings to mirror, and the result is null.
    EXPECT_EQ(HDB_CAP_ASSIGNMENT_MAKER::create_namespace_from_acf("", ACF_FILE_CATEGORY_ALL), nullptr);
    ACF_MANAGER* acf = ACF_MANAGER::get_acf_manager();
    ASSERT_EQ(acf->open_project(dir.string(), "chip", "rev"), ACF_MANAGER::LEGAL);
    std::unique_ptr<HDB_NAMESPACE> ns =
        HDB_CAP_ASSIGNMENT_MAKER::create_namespace_from_acf("", ACF_FILE_CATEGORY_ALL);
    // The project is closed and its files are removed before the checks, so the namespace must
    // hold its own copy of what it read.
    acf->close_project(false);
    fs::remove_all(dir);
    ASSERT_NE(ns, nullptr);

    // The library takes the revision's name, and the root takes the top-level entity from the
    // settings.
    EXPECT_EQ(ns->get_library(), "rev");
    EXPECT_EQ(ns->get_root()->get_name(), "chip_top");
    EXPECT_EQ(ns->get_chip()->get_device()->get_name(), "VT6_PART1");
    // No name is created by hand here: the path exists because an assignment is aimed at it.
    HDB_INSTANCE_NAME* pr = ns->get_root()->find_in_descendants("u_core|u_pr", false, HDB_SCOPE_LOCAL);
    ASSERT_NE(pr, nullptr);
    EXPECT_TRUE(HDB_OPTION::get_option(pr, PR, true, 4)->get_bool_value());
    // The target "|" stands for the top, so the option sits on the root and its target text below
    // is empty.
    EXPECT_EQ(HDB_OPTION::get_option(ns->get_root(), PARTITION, true, 4)->get_value_str(), "root_partition");
    std::vector<HDB_OPTION*> partitions;
    ns->get_all_generated_options(PARTITION, &partitions, false);
    ASSERT_EQ(partitions.size(), 2u);
    EXPECT_EQ(partitions[0]->get_assignment()->get_target_str(), "");  // recorded on the top itself
    EXPECT_EQ(partitions[1]->get_assignment()->get_target_str(), "u_core|u_pr");
    EXPECT_TRUE(hdb_assignment_is_from_ksf_or_kip(partitions[1]->get_assignment()));
    // Another entity's assignment stays with that entity, without an option.
    HDB_SOURCE_COMPONENT* sub = ns->find_source_component("sub");
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(ns->get_root()->find_in_descendants("u_x", false, HDB_SCOPE_LOCAL), nullptr);
    EXPECT_EQ(sub->all_assignments().size(), 1u);
}

TEST(HdbModel, NamespaceSurvivesTheDesignDatabase) {
    fs::path folder = fs::temp_directory_path() / ("kv_hdb_model_" + std::to_string(getpid()));
    fs::remove_all(folder);
    // Started on an empty folder, so that what is loaded later can only come from the save in this
    // test.
    auto service = kdb_start_service("default", folder.string(), true);
    ASSERT_NE(service, nullptr);
    service->set_default_library("rev");
    ASSERT_TRUE(service->register_handler(new HDB_MODEL_HANDLER, {}));
    KDB_PATH path(service->get_vlnv("blk"));
    path.set_snapshot("synthesized");
    path.set_iteration(1);
    // The two paths differ only in the model name: the state is saved under path, and the single
    // model is loaded by model_path.
    KDB_PATH model_path = path;
    model_path.set_model("names");

    // Declared outside the block so that the dump taken before saving is still there for the
    // loaded copy.
    nlohmann::json saved;
    {
        auto* model =
            dynamic_cast<HDB_MODEL*>(service->create_model(HDB_MODEL::s_model_type_string, model_path));
        ASSERT_NE(model, nullptr);
        HDB_NAMESPACE* ns = model->get_namespace();
        // A new model's root is named after the block in its path.
        EXPECT_EQ(ns->get_root()->get_name(), "blk");
        HDB_SOURCE_COMPONENT* top = ns->create_source_component("blk", true);
        ns->get_root()->set_source_component(top);
        HDB_INSTANCE_NAME* a = ns->create_instance_name_from_path("a|b");
        a->set_hpath_name(HDB_HPATH_FORMAT_1, "\\b");
        a->add_flag(HDB_INSTANCE_NAME_FLAG::POST_FITTING);
        ns->create_chip("blk", 1)->set_device("VT6_PART1");
        ns->set_option(*a, PR, "on");
        ACF_SECTION_TYPE_ENUM used;
        hdb_set_assignment(ns, &used, ACF_VARIABLE_TYPE_FAMILY, "Zedra Korvane", "");
        HDB_CREATE_ASGN_INFO p2p;
        p2p.section_type = ACF_SECTION_TYPE_INSTANCE;
        p2p.variable = ACF_VARIABLE_TYPE_CLOCK_REGION;
        p2p.value = "X0_Y0";
        p2p.to = "a|b";
        p2p.from = "a";
        p2p.arguments[ACF_ARGUMENT_TYPE_LIBRARY] = "lib";
        HDB_ASSIGNMENT* p2p_assignment =
            top->create_section(ACF_SECTION_TYPE_INSTANCE, "")->create_assignment(p2p);
        p2p_assignment->set_flag(9);
        // The first argument is the source and the second the target. The variable a holds the
        // name "a|b", so this option runs from "a" to "a|b", as the check on the loaded option
        // confirms.
        p2p_assignment->create_option(ns->get_root()->find_in_descendants("a", false, HDB_SCOPE_LOCAL), a);
        ns->create_source_file("m.mif", 12, "/proj", "", "", 1u << 3);
        ns->set_completion(true);
        ns->set_smart_action_digest("fit", "0123456789abcdef");
        // Taken after the last change; anything set later would be in the file but not in the
        // dump.
        saved = ns->debug_dump();

        KDB_BASIC_STATE state(path);
        state.put_model(model);
        ASSERT_TRUE(state.save(service.get(), path));
    }
    std::unique_ptr<KDB_MODEL> loaded(service->load_model(model_path));
    // The folder goes before the checks, so the loaded model cannot depend on reading more from
    // disk.
    fs::remove_all(folder);
    auto* model = dynamic_cast<HDB_MODEL*>(loaded.get());
    ASSERT_NE(model, nullptr);
    HDB_NAMESPACE* ns = model->get_namespace();
    EXPECT_EQ(ns->debug_dump(), saved);
    HDB_INSTANCE_NAME* b = ns->get_root()->find_in_descendants("a|b", false, HDB_SCOPE_LOCAL);
    ASSERT_NE(b, nullptr);
    // The parent has no text of its own for this format and shows its plain name.
    EXPECT_EQ(b->get_short_hpath(HDB_HPATH_FORMAT_1), "a|\\b");
    EXPECT_TRUE(b->get_flag().test_flag(HDB_INSTANCE_NAME_FLAG::POST_FITTING));
    HDB_OPTION* region = HDB_OPTION::get_option(b, ACF_VARIABLE_TYPE_CLOCK_REGION, true, 4);
    ASSERT_NE(region, nullptr);
    // The source is restored as a pointer to the loaded namespace's own name, not just as text.
    EXPECT_EQ(region->get_source(), b->get_parent());
    EXPECT_TRUE(region->get_assignment()->test_flag(9));
    std::string library;
    EXPECT_TRUE(region->get_assignment()->get_argument_value(ACF_ARGUMENT_TYPE_LIBRARY, &library, nullptr));
    EXPECT_EQ(library, "lib");
    EXPECT_EQ(ns->get_root()->get_source_component()->get_component_name(), "blk");
    EXPECT_EQ(ns->find_source_file("m.mif", nullptr, nullptr)->get_fullpath(), "/proj/m.mif");

    EXPECT_EQ(ns->get_smart_action_digest("fit"), "0123456789abcdef");
    // A step without a stored digest gives an empty string, not an error.
    EXPECT_EQ(ns->get_smart_action_digest("asm"), "");
    EXPECT_FALSE(hdb_namespace_is_readonly(ns));
    // The read-only state is set on the model, and asking the namespace has to show it.
    model->set_read_only(true);
    EXPECT_TRUE(hdb_namespace_is_readonly(ns));

    std::string error;
    // A library that is a number and not a string is refused with null, and the reason goes into
    // error.
    EXPECT_EQ(hdb_namespace_from_json("{\"library\": 1}", &error), nullptr);
    EXPECT_FALSE(error.empty());
}

// A namespace with every field its model file keeps.
std::unique_ptr<HDB_NAMESPACE> every_field_namespace() {
    std::unique_ptr<HDB_NAMESPACE> ns = HDB_NAMESPACE::create("rev", "blk");
    HDB_SOURCE_COMPONENT* top = ns->create_source_component("blk", true);
    top->set_primitive(true);
    ns->get_root()->set_source_component(top);
    HDB_INSTANCE_NAME* a = ns->create_instance_name("a", "ent", "lib", ns->get_root());
    HDB_INSTANCE_NAME* b = ns->create_instance_name("b\xe9", "ent", "lib", a);  // Latin-1, not UTF-8
    HDB_INSTANCE_NAME* pin = ns->create_instance_name("pin", "", "", ns->get_root());
    b->set_hpath_name(HDB_HPATH_FORMAT_1, "\\b");
    // Two formats get different texts, so that mixing them up would be noticed.
    b->set_hpath_name(HDB_HPATH_FORMAT_2, "b2");
    b->add_flag(HDB_INSTANCE_NAME_FLAG::POST_FITTING);
    b->set_group(a);
    // Group and synthesized-from are references to other names: one points to the parent, the
    // other to a name made later, so reading cannot rely on the order of creation.
    b->set_synthesized_from(pin);
    b->set_source_location("top.v:12");
    pin->set_name_kind(HDB_INSTANCE_NAME::HDB_INCLUDE_INPUT_PINS);
    a->set_source_component(ns->create_source_component("ent"));
    HDB_CHIP* chip = ns->create_chip("blk", 1);
    chip->set_device("VT6_PART1");
    HDB_SECTION* instances = top->create_section(ACF_SECTION_TYPE_INSTANCE, "");
    ns->set_option(*b, PR, "on", {{ACF_ARGUMENT_TYPE_LIBRARY, "lib"}});
    ACF_SECTION_TYPE_ENUM used;
    hdb_set_assignment(ns.get(), &used, ACF_VARIABLE_TYPE_FAMILY, "Zedra Korvane", "");
    HDB_CREATE_ASGN_INFO p2p;
    p2p.section_type = ACF_SECTION_TYPE_INSTANCE;
    p2p.variable = ACF_VARIABLE_TYPE_CLOCK_REGION;
    p2p.value = "X0_Y0";
    p2p.to = "a|b";
    p2p.from = "a";
    p2p.entity = "ent";
    p2p.origin = HDB_ORIGIN_GENERATED;
    HDB_ASSIGNMENT* region = instances->create_assignment(p2p);
    region->set_flag(9);
    // One assignment gets two kinds of option: a pair of names, with a as source and b as target,
    // and one on the chip. Both kinds of target must survive the file.
    region->create_option(a, b);
    region->create_option(chip);
    HDB_SOURCE_FILE* file = ns->create_source_file("m.mif", 12, "/proj", "lib", "ent", 1u << 3);
    file->add_argument(ACF_ARGUMENT_TYPE_LIBRARY, "lib");
    file->set_fio_user_type(7);
    file->set_md5_digest("d41d8cd98f00b204e9800998ecf8427e");
    // One design unit refers to a source file and the other has none, so both the set and the null
    // reference are covered.
    ns->create_design_unit("ent", "lib", "entity", 2, "top.v:3", file);
    ns->create_design_unit("pkg", "lib", "package", 5, "", nullptr);
    ns->set_sdc_order("a.sdc", "lib", "ent", "a", 3);
    ns->set_completion(true);
    ns->set_compile_status(4, true);
    ns->set_smart_action_digest("fit", "0123456789abcdef");
    return ns;
}

// The model file's payload gives back every field, texts byte for byte.
TEST(HdbModel, BinaryFormKeepsEveryField) {
    std::unique_ptr<HDB_NAMESPACE> ns = every_field_namespace();
    std::string error;
    std::unique_ptr<HDB_NAMESPACE> back = hdb_namespace_from_bytes(hdb_namespace_to_bytes(*ns), &error);
    ASSERT_NE(back, nullptr) << error;
    // The JSON text and the dump are compared separately, as each is produced by its own call.
    EXPECT_EQ(hdb_namespace_to_json(*back), hdb_namespace_to_json(*ns));
    EXPECT_EQ(back->debug_dump(), ns->debug_dump());
    const HDB_INSTANCE_NAME* b = back->get_root()->find_in_descendants("a|b\xe9", HDB_SCOPE_LOCAL);
    ASSERT_NE(b, nullptr);
    // Only b has a text for this format, so a appears under its plain name.
    EXPECT_EQ(b->get_short_hpath(HDB_HPATH_FORMAT_2), "a|b2");
    EXPECT_EQ(b->get_entity_name(), "ent");
    EXPECT_EQ(b->get_source_location(), "top.v:12");
    // Ids are given to names that were read as well, and 0 is not used for them.
    EXPECT_EQ(HDB_NAME_MGR::get_iname_id(b), b->get_id());
    EXPECT_NE(b->get_id(), 0u);
    // Names of one entity and library share one copy of each text.
    const HDB_INSTANCE_NAME* a = back->get_root()->find_in_descendants("a", HDB_SCOPE_LOCAL);
    ASSERT_NE(a, nullptr);
    // Compares addresses, not texts: the getters return references, and equal texts held in two
    // copies would fail here.
    EXPECT_EQ(&a->get_entity_name(), &b->get_entity_name());
    EXPECT_EQ(&a->get_library(), &b->get_library());
}

// Files of the earlier formats (the document as JSON text, then as CBOR) are still read.
TEST(HdbModel, EarlierFormatsAreStillRead) {
    std::unique_ptr<HDB_NAMESPACE> ns = every_field_namespace();
    // The JSON text must itself be valid UTF-8, since parse refuses anything else, although one of
    // the names contains the single byte 0xe9.
    const std::string json = hdb_namespace_to_json(*ns);
    const std::vector<uint8_t> cbor = nlohmann::json::to_cbor(nlohmann::json::parse(json));
    const struct {
        unsigned format;
        std::string payload;
    } cases[] = {{1, json}, {2, std::string(cbor.begin(), cbor.end())}};
    const fs::path file = fs::temp_directory_path() / ("kv_hdb_format_" + std::to_string(getpid()) + ".hdb");
    for (const auto& c : cases) {
        // The frame records the format number, and the reader uses it to choose how to decode the
        // payload: 1 for text, 2 for CBOR.
        pdb_write_frame(file.string(), "hdb-names", c.format, c.payload);
        std::unique_ptr<KDB_MODEL> model(
            HDB_MODEL_HANDLER().read_model_from_file(KDB_PATH(), KDB_FILE(file.string())));
        auto* names = dynamic_cast<HDB_MODEL*>(model.get());
        ASSERT_NE(names, nullptr) << c.format;
        // Turning the loaded namespace back into JSON must give the very text the payload was made
        // from.
        EXPECT_EQ(hdb_namespace_to_json(*names->get_namespace()), json) << c.format;
        EXPECT_NE(names->get_namespace()->get_root()->find_in_descendants("a", HDB_SCOPE_LOCAL), nullptr);
    }
    fs::remove(file);
}

// A payload whose checksum matches but whose content is damaged, and a newer format, are refused with
// an error that names the file.
TEST(HdbModel, DamagedBinaryFormIsRefusedByName) {
    // The namespace is a temporary that lives to the end of this statement, which is long enough
    // because the bytes are a copy.
    const std::string good = hdb_namespace_to_bytes(*every_field_namespace());
    // Header: four 64-bit counts; then the name records (56 bytes: four texts, then the parent).
    constexpr size_t header = 32, record = 56, parent = 32;
    // Overwrites four bytes in a copy, so each case starts from undamaged data. The memcpy works
    // at any offset, whatever its alignment.
    auto with_word = [&](size_t at, uint32_t word) {
        std::string bytes = good;
        std::memcpy(bytes.data() + at, &word, sizeof word);
        return bytes;
    };
    // Each row damages one thing. In the parent row the second record, index 1, names record 3 as
    // its parent; parents must come before their children, so that is refused. The newer format
    // carries undamaged bytes, which shows that the number alone is enough to refuse it.
    const struct {
        const char* what;
        unsigned format;
        std::string payload;
        const char* text;
    } cases[] = {
        {"truncated", 3, good.substr(0, good.size() - 1), "is corrupted"},
        {"shorter than its header", 3, good.substr(0, 8), "is corrupted"},
        {"name count too large", 3, with_word(0, 1000000), "is corrupted"},
        {"name text outside the table", 3, with_word(header + record, 0xfffffff0u), "is corrupted"},
        {"a parent after its child", 3, with_word(header + record + parent, 3), "is corrupted"},
        {"newer format", HDB_MODEL_FORMAT_VERSION + 1, good, "newer"},
    };
    const fs::path file = fs::temp_directory_path() / ("kv_hdb_damaged_" + std::to_string(getpid()) + ".hdb");
    for (const auto& c : cases) {
        // The frame is written anew around the damaged payload, so its checksum matches and the
        // refusal has to come from the content or the format number.
        pdb_write_frame(file.string(), "hdb-names", c.format, c.payload);
        try {
            // Expected to throw. If it does return a model, the delete frees it and the next line
            // records the failure.
            delete HDB_MODEL_HANDLER().read_model_from_file(KDB_PATH(), KDB_FILE(file.string()));
            ADD_FAILURE() << c.what << ": read";
        } catch (const KORVANE_EXCEPTION& e) {
            const std::string text = e.what();
            // The message must contain both the file's path and the reason, so that a user can
            // tell which file to replace.
            EXPECT_NE(text.find(file.string()), std::string::npos) << c.what << ": " << text;
            EXPECT_NE(text.find(c.text), std::string::npos) << c.what << ": " << text;
        }
    }
    fs::remove(file);
    std::string error;
    // Forty bytes hold the 32-byte header and only 8 bytes of the first record. Called directly,
    // the decoder reports this with null and an error text, where the file reader throws.
    EXPECT_EQ(hdb_namespace_from_bytes(good.substr(0, 40), &error), nullptr);
    EXPECT_FALSE(error.empty());
}

}  // namespace store_hdb_test
