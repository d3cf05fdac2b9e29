/*
 * Builds a small partitioned design from settings text, re-reads the settings into it and checks
 * what each partition ends up holding: assignments, entity file records, SDC models, read-order
 * numbers, messages and digests. The fixture makes the tree, marks a and c as instances of
 * "shared" and fills the flat namespace's read-order table; a test then changes namespaces or
 * states and calls the re-read. Results are looked up in the flat namespace and in the namespaces
 * of the partitions, which are separate tables. Settings have to be given when the tree is built,
 * and read-only, imported or preserved marks have to be set before the re-read that should respect
 * them. Tests with several cases tear the fixture down and set it up again between rounds.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "constraints/khd_ksf_reader.h"
#include "core_gen.h"
#include "khd_ksf_reader_sys.h"
#include "khd_msg.h"
#include "khd_plain_mode_helper.h"
#include "khd_sdc_dir_model_utils_sys.h"
#include "khd_utils_design.h"
#include "store_acf.h"
#include "store_hdb.h"
#include "store_kcd.h"
#include "testkit.h"

namespace khd_sdc_reread_test {

// Message numbers by which the tests filter the captured log, so that a count such as "exactly one
// warning" is not disturbed by other messages the same re-read may post.
constexpr unsigned IGNORED_HEADER = 19078;
constexpr unsigned NO_ENTITY = 19344;
constexpr unsigned ENTITY_FILE_MISSING = 19182;
constexpr unsigned ENTITY_NOT_FOUND = 20846;
constexpr auto COMMENT = static_cast<ACF_VARIABLE_TYPE_ENUM>(187);  // always re-read, any tool

// The extra text is put straight after the closing brace, so it has to bring its own leading
// space: " -entity shared" after the value t.tcl gives "{t.tcl} -entity shared".
std::string global(const std::string& name, const std::string& value, const std::string& extra = "") {
    return "set_global_assignment -name " + name + " {" + value + "}" + extra + "\n";
}
// The target is a path from the root with "|" between levels: "c" is partition c itself, "c|y" the
// name y inside c.
std::string instance(const std::string& name, const std::string& value, const std::string& target) {
    return "set_instance_assignment -name " + name + " {" + value + "} -to {" + target + "}\n";
}
// Options follow the entity name directly, so they too need a leading space, as in " -shared
// -read_once".
std::string entity_sdc(const std::string& file, const std::string& entity, const std::string& extra = "") {
    return global("SDC_ENTITY_FILE", file, " -entity " + entity + extra);
}

// root { a { b }, c }; a and c instantiate the entity "shared" at their roots.
class KhdSdcReread : public KHD_UTILS_DESIGN {
  protected:
    // The tree has to exist before the entity marks can be placed on a and c, and the settings
    // have to be loaded before the read order can be numbered from them. A test that wants its own
    // records in a namespace adds them after this call.
    void build_sdc(const std::string& settings = "") {
        build_tree(settings);
        add_shared_and_read_order();
    }
    // The same tree outside designhub's unit-test mode, so that the entity-name check runs.
    void build_sdc_plain(const std::string& settings) {
        build_tree<KHD_PLAIN_MODE_HELPER>(settings);
        add_shared_and_read_order();
    }
    // Only a and c get the component, so b and the root serve as partitions that should receive no
    // entity file. The read order goes into the flat namespace alone; the partitions' namespaces
    // get their entries from the re-read.
    void add_shared_and_read_order() {
        for (KHD_PARTITION* p : {m_a, m_c}) {
            HDB_NAMESPACE& names = ns(p);
            names.get_root()->set_source_component(names.create_source_component("shared"));
        }
        KHD_SDC_DIR_MODEL_UTILS::read_sdc_read_order(flat());
    }
    // Every test reaches a partition's namespace through its unspecified state, the same state on
    // which the preserved and imported marks are set, so marks and records belong together.
    static HDB_NAMESPACE& ns(KHD_PARTITION* p) {
        return p->get_state(KHD_PARTITION::s_unspecified).get_hdb();
    }
    // Has to run before the re-read for a file whose contents should reach a partition's model; a
    // listed entity file that is not on disk only earns a warning. The default text is what the
    // contents check of the model compares with.
    void write(const std::string& name, const std::string& text = "# constraints\n") {
        std::ofstream(m_folder / name) << text;
    }
    // The defaults, the fitter at the planned snapshot, suit tests built on COMMENT, which is
    // re-read for any tool at any snapshot. The result is false when an entity file assignment has
    // no entity or when the strict entity-name check fails; a missing file or an ignored
    // assignment leaves it true.
    bool reread(const std::string& tool = "korvane_fit", KHD_SNAPSHOT snapshot = KHD_SNAPSHOT::PLANNED) {
        return khd_reread_instance_asgns_from_ksf(tool, snapshot, ns(m_root));
    }
    // "file:partition" per listed file.
    static std::vector<std::string> listed(const std::vector<KHD_SDC_FILE_INTERFACE>& files) {
        std::vector<std::string> out;
        // A file without a partition is a project-wide one and prints as "global". Partition names
        // read u_a and u_c here, while target paths in the settings say a and c.
        for (const KHD_SDC_FILE_INTERFACE& f : files)
            out.push_back(f.file->get_unmodified_filename() + ":" +
                          (f.partition ? f.partition->get_partition_name() : "global"));
        return out;
    }
    // Gives "name/type/order" for each file that has an entity and passes over plain project
    // files. The order is looked up in the same namespace by file, library and entity, and is -1
    // when there is no such entry. So "e.sdc/47/2" is an SDC file read second, and
    // "stale.sdc/47/-1" is a record the read order does not know.
    static std::vector<std::string> entity_files(const HDB_NAMESPACE& names) {
        std::vector<std::string> out;
        for (const HDB_SOURCE_FILE* f : names.source_files())
            if (f->has_entity())
                out.push_back(f->get_unmodified_filename() + "/" + std::to_string(f->get_type()) + "/" +
                              std::to_string(names.get_sdc_order(f->get_unmodified_filename(),
                                                                 f->get_library(), f->get_entity(), "")));
        return out;
    }
    // Gives an empty string both when the child does not exist and when it exists without a
    // comment, so a test expecting "" does not tell these two apart.
    std::string comment_on(KHD_PARTITION* p, const std::string& child) {
        HDB_INSTANCE_NAME* name = ns(p).get_root()->find_in_descendants(child, false, HDB_SCOPE_LOCAL);
        const HDB_OPTION* option = name ? ns(p).find_option(*name, COMMENT) : nullptr;
        return option ? option->get_value_str() : "";
    }
    // Makes the child as well as its comment, which also gives a re-read of c|y a name to land on.
    // The value "old" differs from what any settings text here assigns, so it shows whether the
    // assignment outlived the re-read.
    void set_old_comment(KHD_PARTITION* p, const std::string& child) {
        HDB_INSTANCE_NAME* name = ns(p).get_root()->create_child(child);
        ns(p).set_option(*name, COMMENT, "old");
    }
};

// MESSAGE_DISABLE and INSTANCE_COMMENT stand between the file entries but take no number, so the
// three files get 1, 2 and 3 without gaps. The partition file has no entity; its target c goes
// into the instance field instead.
TEST_F(KhdSdcReread, ReadOrderNumbersSettingsFilesInTheirOrder) {
    build_sdc(global("SDC_FILE", "g.sdc") + global("MESSAGE_DISABLE", "1") + entity_sdc("e.sdc", "shared") +
              instance("INSTANCE_COMMENT", "x", "a") + instance("KDB_FILE_PARTITION", "blk.kdb", "c"));
    const HDB_SDC_ORDER_LIST list = flat().get_sdc_order_list();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0], (HDB_SDC_ORDER_ITEM{"g.sdc", "", "", "", 1}));
    EXPECT_EQ(list[1], (HDB_SDC_ORDER_ITEM{"e.sdc", "", "shared", "", 2}));
    EXPECT_EQ(list[2], (HDB_SDC_ORDER_ITEM{"blk.kdb", "", "", "c", 3}));

    // Entries the settings no longer name go to the difference list.
    HDB_NAMESPACE& other = ns(m_c);
    // g.sdc is still named by the settings with the same empty library, entity and instance, so it
    // is not a difference. old.sdc is, and it keeps its old number 1 in the difference list.
    other.set_sdc_order("old.sdc", "lib", "", "", 1);
    other.set_sdc_order("g.sdc", "", "", "", 1);
    KHD_SDC_DIR_MODEL_UTILS::read_sdc_read_order(other);
    EXPECT_EQ(other.get_sdc_order_diff_list(), (HDB_SDC_ORDER_LIST{{"old.sdc", "lib", "", "", 1}}));
}

TEST_F(KhdSdcReread, EmptiedSettingsPutEveryOldEntryInTheDifferenceList) {
    build_sdc(instance("INSTANCE_COMMENT", "x", "a"));
    // The three entries cover a project-wide file, an entity file with a library and a partition
    // file. Comparing whole lists checks that every field, the old numbers and their order come
    // through unchanged.
    const HDB_SDC_ORDER_LIST old = {
        {"g.sdc", "", "", "", 1}, {"e.sdc", "lib", "shared", "", 2}, {"blk.kdb", "", "", "c", 3}};
    for (const HDB_SDC_ORDER_ITEM& item : old)
        flat().set_sdc_order(item.file, item.library, item.entity, item.instance, item.order);
    KHD_SDC_DIR_MODEL_UTILS::read_sdc_read_order(flat());
    EXPECT_TRUE(flat().get_sdc_order_list().empty());
    EXPECT_EQ(flat().get_sdc_order_diff_list(), old);
}

TEST_F(KhdSdcReread, EntityFilesInEveryWritablePartitionOfTheEntity) {
    write("e.sdc");
    write("t.tcl");
    build_sdc(global("SDC_FILE", "g.sdc") + entity_sdc("e.sdc", "shared") +
              global("TCL_ENTITY_FILE", "t.tcl", " -entity shared"));
    ASSERT_TRUE(reread());
    // g.sdc takes number 1, which makes e.sdc number 2. The Tcl file is recorded with type 46 but
    // gets no place in the SDC read order, hence -1. g.sdc itself is missing from the list because
    // it has no entity.
    const std::vector<std::string> expected = {"e.sdc/47/2", "t.tcl/46/-1"};
    EXPECT_EQ(entity_files(ns(m_a)), expected);
    EXPECT_EQ(entity_files(ns(m_c)), expected);
    EXPECT_TRUE(entity_files(ns(m_b)).empty());
    EXPECT_TRUE(entity_files(ns(m_root)).empty()) << "the top namespace has no instance of the entity";
    // The top carries its children's order entries up.
    EXPECT_EQ(ns(m_root).get_sdc_order("e.sdc", "", "shared", ""), 2);
    // Each writable partition's model holds the file.
    const std::string full = (m_folder / "e.sdc").string();
    // The model is keyed by the full path, whereas the source record keeps the name as the
    // settings wrote it. Comparing the contents shows that the text on disk was taken into c's
    // model, and the entity comes back with an empty library because the settings name none.
    EXPECT_TRUE(KHD_SDC_DIR_MODEL_UTILS::file_exists_in_sdc_database(m_a, full));
    EXPECT_EQ(KHD_SDC_DIR_MODEL_UTILS::get_contents_of_sdc_file(*m_c, full), "# constraints\n");
    EXPECT_EQ(KHD_SDC_DIR_MODEL_UTILS::get_library_and_entity_from_sdc_entity_file(*m_c, full),
              std::make_pair(std::string(), std::string("shared")));

    // A second re-read rebuilds the same records rather than adding to them.
    ASSERT_TRUE(reread());
    EXPECT_EQ(entity_files(ns(m_a)), expected);
}

TEST_F(KhdSdcReread, EntityAssignmentsWithoutEntityFailTheRefresh) {
    build_sdc(global("SDC_ENTITY_FILE", "one.sdc") + global("TCL_ENTITY_FILE", "two.tcl"));
    TK_MESSAGES log;
    EXPECT_FALSE(reread());
    // Both errors come from one re-read: the first assignment without an entity does not keep the
    // second from being reported. They arrive in the order of the settings.
    const std::vector<MSG_RECORD> errors = log.with_id(NO_ENTITY);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].text,
              "The Entity SDC file assignment for source file \"one.sdc\" does not have the -entity option "
              "defined.");
    EXPECT_EQ(errors[1].text,
              "The Entity TCL file assignment for source file \"two.tcl\" does not have the -entity option "
              "defined.");
}

TEST_F(KhdSdcReread, MissingEntityFileIsReportedOncePerProcess) {
    build_sdc(entity_sdc("missing.sdc", "shared"));
    TK_MESSAGES log;
    // Two partitions use the entity and the re-read runs twice, yet one warning is expected in
    // all. A missing file is no failure: both re-reads return true, and a's model simply lists no
    // file.
    EXPECT_TRUE(reread());
    EXPECT_TRUE(reread());
    const std::vector<MSG_RECORD> warnings = log.with_id(ENTITY_FILE_MISSING);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].text, "The Entity SDC source file cannot be located: \"" +
                                    (m_folder / "missing.sdc").string() +
                                    "\". Evaluation of this SDC file will be skipped.");
    EXPECT_TRUE(KHD_SDC_DIR_MODEL_UTILS::get_list_of_sdc_files_from_partition(*m_a).empty());
}

TEST_F(KhdSdcReread, DesignFilesInReadOrderAndDeduplicated) {
    write("e.sdc");
    write("s.sdc");
    build_sdc(entity_sdc("e.sdc", "shared") + global("SDC_FILE", "g.sdc") +
              entity_sdc("s.sdc", "shared", " -shared -read_once"));
    ASSERT_TRUE(reread());
    const std::string dir = project_dir();
    // The re-read above makes only the entity files' records, so the project-wide g.sdc is added
    // by hand, twice, to give the deduplication an equal pair to drop.
    flat().create_source_file("g.sdc", 47, dir, "", "", HDB_SOURCE_FILE::FROM_SETTINGS_FILE);
    flat().create_source_file("g.sdc", 47, dir, "", "", HDB_SOURCE_FILE::FROM_SETTINGS_FILE);

    auto files = KHD_SDC_DIR_MODEL_UTILS::get_sdc_files_in_design(&flat(), false, false);
    ASSERT_TRUE(files);
    // The settings number e.sdc 1, g.sdc 2 and s.sdc 3, and the list follows these numbers across
    // partitions. Where two partitions hold the same file, c's comes before a's.
    EXPECT_EQ(listed(*files), (std::vector<std::string>{"e.sdc:u_c", "e.sdc:u_a", "g.sdc:global",
                                                        "g.sdc:global", "s.sdc:u_c", "s.sdc:u_a"}));
    // The second argument asks for deduplication, which takes the list from six entries to four:
    // the repeated g.sdc goes, and s.sdc stays for c only because it is both shared and read once.
    // e.sdc has neither option and is still listed for both partitions.
    files = KHD_SDC_DIR_MODEL_UTILS::get_sdc_files_in_design(&flat(), true, false);
    ASSERT_TRUE(files);
    EXPECT_EQ(listed(*files),
              (std::vector<std::string>{"e.sdc:u_c", "e.sdc:u_a", "g.sdc:global", "s.sdc:u_c"}));

    // With the option off the list is grouped by partition: c's files, then a's, then the
    // project-wide ones. Inside a group the order of the settings still holds, so e.sdc comes
    // before s.sdc.
    TK_INI_SCOPE ini{{"khd_sdc_order_ea", "off"}};
    files = KHD_SDC_DIR_MODEL_UTILS::get_sdc_files_in_design(&flat(), false, false);
    ASSERT_TRUE(files);
    EXPECT_EQ(listed(*files), (std::vector<std::string>{"e.sdc:u_c", "s.sdc:u_c", "e.sdc:u_a", "s.sdc:u_a",
                                                        "g.sdc:global", "g.sdc:global"}));
}

// The read order knows a file by its path relative to the project: files the settings name by their
// absolute path inside the project keep their places, and one file named both ways is read once.
TEST_F(KhdSdcReread, AbsolutePathsInsideTheProjectKeepTheSettingsOrder) {
    for (const char* name : {"e.sdc", "g1.sdc", "g2.sdc"})
        write(name);
    const std::string dir = project_dir();
    build_sdc(global("SDC_FILE", dir + "g1.sdc") + entity_sdc(dir + "e.sdc", "shared") +
              global("SDC_FILE", "g2.sdc") + global("SDC_FILE", dir + "g2.sdc"));
    ASSERT_TRUE(hdb_set_assignment(&flat(), nullptr, ACF_VARIABLE_TYPE_FAMILY, m_family, ""));
    // Two re-reads are needed: this one makes the records of the project-wide files g1.sdc and
    // g2.sdc, the next one makes the entity records of e.sdc in a and c.
    khd_reread_global_asgns_from_ksf(flat());
    ASSERT_TRUE(reread());
    // The global re-read makes g2.sdc once; a record of it by its absolute path comes from elsewhere.
    flat().create_source_file(dir + "g2.sdc", 47, dir, "", "", HDB_SOURCE_FILE::FROM_SETTINGS_FILE);
    const std::vector<std::string> all = {dir + "g1.sdc:global", dir + "e.sdc:u_c", dir + "e.sdc:u_a",
                                          "g2.sdc:global", dir + "g2.sdc:global"};
    auto files = KHD_SDC_DIR_MODEL_UTILS::get_sdc_files_in_design(&flat(), false, false);
    ASSERT_TRUE(files);
    EXPECT_EQ(listed(*files), all);
    files = KHD_SDC_DIR_MODEL_UTILS::get_sdc_files_in_design(&flat(), true, false);
    ASSERT_TRUE(files);
    // Only the last entry, g2.sdc by its absolute path, is dropped, because the relative name
    // before it means the same file. e.sdc keeps both of its entries, as it is neither shared nor
    // read once.
    EXPECT_EQ(listed(*files), std::vector<std::string>(all.begin(), all.end() - 1));
}

// An entity file used by two partitions is listed once under dedupe only when it is both shared and
// read once.
TEST_F(KhdSdcReread, DedupeDropsAnEntityFileOnlyWhenSharedAndReadOnce) {
    const std::pair<const char*, size_t> cases[] = {
        {" -shared", 2u}, {" -read_once", 2u}, {" -shared -read_once", 1u}, {"", 2u}};
    for (const auto& [arguments, listed_times] : cases) {
        SCOPED_TRACE(std::string("arguments") + arguments);
        write("s.sdc");
        build_sdc(entity_sdc("s.sdc", "shared", arguments));
        ASSERT_TRUE(reread());
        // s.sdc is the only file in the settings, so the length of the whole list tells how often
        // it is listed: 2 for partitions a and c, 1 when a's entry is dropped.
        auto files = KHD_SDC_DIR_MODEL_UTILS::get_sdc_files_in_design(&flat(), true, false);
        ASSERT_TRUE(files);
        EXPECT_EQ(files->size(), listed_times);
        // Gives the next case a new tree by running the fixture's steps by hand. GoogleTest still
        // calls SetUp before the first round and TearDown after the last, so the two calls have to
        // stay paired and in this order.
        TearDown();
        SetUp();
    }
}

// Option 1813 on a partition's namespace root preserves its SDC files as a preserved state would: the
// refresh neither deletes its entity records nor makes new ones, and its model keeps what it held.
TEST_F(KhdSdcReread, DerivedOption1813PreservesThePartitionsSdcFiles) {
    // The round without the option is the control: with the same stale record and the same model,
    // everything set up by hand below has to be gone after the re-read.
    for (const bool preserved : {true, false}) {
        SCOPED_TRACE(preserved ? "option 1813 on" : "no option 1813");
        write("e.sdc");
        build_sdc(entity_sdc("e.sdc", "shared"));
        if (preserved)
            ns(m_a).set_option(*ns(m_a).get_root(), static_cast<ACF_VARIABLE_TYPE_ENUM>(1813), "on");
        // No settings line names this file, so it has no read-order number and prints as -1. It
        // can still be there after the re-read only if a's records were left alone.
        ns(m_a).create_source_file("stale.sdc", 47, project_dir(), "", "shared", 1);
        KDB_PATH path;
        path.set_model(KHD_SDC_DATABASE_MODEL::s_model_type_string);
        auto* kept = new KHD_SDC_DATABASE_MODEL(path);
        kept->get_files()["/kept.sdc"] = "kept";
        m_a->get_state(KHD_PARTITION::s_unspecified).get_kdb_state()->put_model(kept);
        ASSERT_TRUE(reread());
        // Preserved, a keeps just the stale record and does not get e.sdc, although it
        // instantiates the entity. Otherwise the stale record goes and e.sdc, the only file in the
        // settings, comes in with number 1. c is rebuilt in both rounds.
        EXPECT_EQ(entity_files(ns(m_a)), preserved ? std::vector<std::string>{"stale.sdc/47/-1"}
                                                   : std::vector<std::string>{"e.sdc/47/1"});
        EXPECT_EQ(entity_files(ns(m_c)), std::vector<std::string>{"e.sdc/47/1"});
        const std::vector<std::string> files =
            KHD_SDC_DIR_MODEL_UTILS::get_list_of_sdc_files_from_partition(*m_a);
        // Counts the one path rather than comparing the whole list, since a rebuilt model may hold
        // the files of the settings.
        EXPECT_EQ(std::count(files.begin(), files.end(), "/kept.sdc"), preserved ? 1 : 0);
        TearDown();
        SetUp();
    }
}

TEST_F(KhdSdcReread, PreservedPartitionKeepsItsModelAndMergesItsOrder) {
    write("e.sdc");
    build_sdc(entity_sdc("e.sdc", "shared"));
    KDB_STATE& c_state = *m_c->get_state(KHD_PARTITION::s_unspecified).get_kdb_state();
    KDB_PATH kept_path;
    kept_path.set_model(KHD_SDC_DATABASE_MODEL::s_model_type_string);
    auto* kept = new KHD_SDC_DATABASE_MODEL(kept_path);
    kept->get_files()["/kept.sdc"] = "kept";
    c_state.put_model(kept);
    // Here the mark sits on the partition's state, not on an option in its namespace. It has to be
    // set before the re-read, which would otherwise replace the model put in above.
    c_state.set_sdc_preserved(true);
    ns(m_c).set_sdc_order("imported.sdc", "", "blk", "", 7);

    ASSERT_TRUE(reread());
    EXPECT_EQ(KHD_SDC_DIR_MODEL_UTILS::get_list_of_sdc_files_from_partition(*m_c),
              std::vector<std::string>{"/kept.sdc"});
    EXPECT_TRUE(entity_files(ns(m_c)).empty());
    // The number 7 from c's namespace is not taken over: e.sdc holds 1 in the flat table, so the
    // merged entry becomes 2.
    EXPECT_EQ(flat().get_sdc_order("imported.sdc", "", "blk", ""), 2) << "merged after the settings' entries";
}

// a { b } both preserved: only a, the uppermost, is merged, and the upward copy takes a's entries as
// its namespace holds them without entering a's subtree. Neither has an SDC model: none is made.
TEST_F(KhdSdcReread, PreservedChildOfAPreservedParentIsNotMergedAlone) {
    build_sdc(global("SDC_FILE", "g.sdc"));
    for (KHD_PARTITION* p : {m_a, m_b})
        p->get_state(KHD_PARTITION::s_unspecified).get_kdb_state()->set_sdc_preserved(true);
    ns(m_a).set_sdc_order("a.sdc", "", "ea", "", 4);
    ns(m_b).set_sdc_order("b.sdc", "", "eb", "", 9);
    ASSERT_TRUE(reread()) << "preserved partitions without an SDC model are passed over";
    for (KHD_PARTITION* p : {m_a, m_b})
        EXPECT_EQ(p->get_state(KHD_PARTITION::s_unspecified)
                      .get_kdb_state()
                      ->get_model(KHD_SDC_DATABASE_MODEL::s_model_type_string, false),
                  nullptr);
    // Flat table: g.sdc has 1 from the settings, a's entry follows as 2 instead of its own 4, and
    // b's is absent (-1) since b lies below the preserved a. The root's namespace differs: there
    // a.sdc keeps the 4 that a's namespace holds.
    EXPECT_EQ(flat().get_sdc_order("g.sdc", "", "", ""), 1);
    EXPECT_EQ(flat().get_sdc_order("a.sdc", "", "ea", ""), 2);
    EXPECT_EQ(flat().get_sdc_order("b.sdc", "", "eb", ""), -1);
    EXPECT_EQ(ns(m_root).get_sdc_order("a.sdc", "", "ea", ""), 4) << "a passes up what its namespace holds";
    EXPECT_EQ(ns(m_root).get_sdc_order("b.sdc", "", "eb", ""), -1);
    EXPECT_EQ(ns(m_a).get_sdc_order_list(), (HDB_SDC_ORDER_LIST{{"a.sdc", "", "ea", "", 4}}));
}

// The running program decides whether a read-only or imported partition's entity files are rebuilt:
// only the shell (korvane_sh) rebuilds a read-only namespace, and under it an imported partition is
// preserved only when its state says so. a's "stale.sdc" record goes only where a is rebuilt.
TEST_F(KhdSdcReread, OnlyTheShellRebuildsAReadOnlyNamespace) {
    struct CASE {
        const char* program;
        bool read_only;
        bool imported;
        bool sdc_preserved;
        bool rebuilt;
    };
    const CASE cases[] = {
        {"/opt/bin/korvane_sh", true, false, false, true},
        {"/opt/bin/korvane_fit", true, false, false, false},
        {"/opt/bin/korvane_map", true, false, false, false},
        {"/opt/bin/korvane_sh", false, true, false, true},
        {"/opt/bin/korvane_fit", false, true, false, false},
        {"/opt/bin/korvane_sh", false, true, true, false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::string(c.program) + (c.read_only ? " read-only" : "") +
                     (c.imported ? " imported" : "") + (c.sdc_preserved ? " sdc-preserved" : ""));
        write("e.sdc");
        build_sdc(entity_sdc("e.sdc", "shared"));
        // This first re-read runs while a is still unmarked, so a has its e.sdc record in every
        // case. Only the stale record, added afterwards, can then tell a rebuilt partition from
        // one left alone.
        ASSERT_TRUE(reread());
        KDB_STATE& state = *m_a->get_state(KHD_PARTITION::s_unspecified).get_kdb_state();
        state.set_imported(c.imported);
        state.set_sdc_preserved(c.sdc_preserved);
        ns(m_a).create_source_file("stale.sdc", 47, project_dir(), "", "shared", 1);
        ns(m_a).set_read_only(c.read_only);
        gen_set_executable_fullpath(c.program);
        // The old records have to go before new ones are made from the settings. Where a is
        // rebuilt, stale.sdc is deleted and e.sdc made again; where it is not, both steps pass it
        // over, so stale.sdc stays and e.sdc is not doubled.
        KHD_SDC_DIR_MODEL_UTILS::delete_sdc_entity_file_src_files();
        const bool done = KHD_SDC_DIR_MODEL_UTILS::create_sdc_read_order_and_src();
        // The program path is not part of the fixture's tree, so it is put back right after the
        // two calls, before later rounds or tests could run under it.
        gen_set_executable_fullpath("");
        EXPECT_TRUE(done);
        const std::vector<std::string> expected =
            c.rebuilt ? std::vector<std::string>{"e.sdc/47/1"}
                      : std::vector<std::string>{"e.sdc/47/1", "stale.sdc/47/-1"};
        EXPECT_EQ(entity_files(ns(m_a)), expected);
        EXPECT_EQ(entity_files(ns(m_c)), std::vector<std::string>{"e.sdc/47/1"});
        ns(m_a).set_read_only(false);
        TearDown();
        SetUp();
    }
}

// A debug-IP file of b (below a below the root) is numbered from the process-wide counter and entered
// in the flat table and in b's, a's and the root's namespaces, but not in c's.
TEST_F(KhdSdcReread, DebugIpFileEntersEveryAncestor) {
    build_sdc();
    HDB_SOURCE_FILE* file = ns(m_b).create_source_file("sld.sdc", 47, project_dir(), "sld_lib", "sld_hub", 0);
    // The counter may have been moved by earlier tests in the process, so its value is noted first
    // and the checks are relative to it. If it stands at 5, two pushes bring it to 7, and the four
    // namespaces hold 6 for the file.
    const int first = HDB_SDC_ORDER::s_curr_sld_order;
    KHD_SDC_DIR_MODEL_UTILS::push_sld_sdc_entity_file_to_sdc_ordering(flat(), *m_b, file);
    KHD_SDC_DIR_MODEL_UTILS::push_sld_sdc_entity_file_to_sdc_ordering(flat(), *m_b, file);
    EXPECT_EQ(HDB_SDC_ORDER::s_curr_sld_order, first + 2);
    for (HDB_NAMESPACE* names : {&flat(), &ns(m_b), &ns(m_a), &ns(m_root)})
        EXPECT_EQ(names->get_sdc_order("sld.sdc", "sld_lib", "sld_hub", ""), first + 1);
    EXPECT_EQ(ns(m_c).get_sdc_order("sld.sdc", "sld_lib", "sld_hub", ""), -1);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(
                  KHD_SDC_DIR_MODEL_UTILS::push_sld_sdc_entity_file_to_sdc_ordering(flat(), *m_b, nullptr)),
              "src_file != nullptr");
}

TEST_F(KhdSdcReread, ExportListLeavesOutReconfigurableChildren) {
    write("e.sdc");
    build_sdc(entity_sdc("e.sdc", "shared"));
    // The option is set in the root's namespace on c's instance name, that is on the parent's
    // side, and before the re-read. c still receives its entity file; the option matters only when
    // the export list is made.
    ns(m_root).set_option(*m_c->get_instance_name(), ACF_VARIABLE_TYPE_PARTIAL_RECONFIGURATION, "on");
    ASSERT_TRUE(reread());
    const std::string full = (m_folder / "e.sdc").string();
    using LIST = std::vector<std::pair<std::string, std::string>>;
    // Asked without leaving anything out, the root lists the file twice, once for a and once for
    // c. With the second argument true c's entry goes. c asked for its own list still gives the
    // file, because the rule concerns children and not the partition asked about.
    EXPECT_EQ(KHD_SDC_DIR_MODEL_UTILS::get_list_of_sdc_files_to_export(*m_root, false),
              (LIST{{full, "shared"}, {full, "shared"}}));
    EXPECT_EQ(KHD_SDC_DIR_MODEL_UTILS::get_list_of_sdc_files_to_export(*m_root, true),
              (LIST{{full, "shared"}}));
    EXPECT_EQ(KHD_SDC_DIR_MODEL_UTILS::get_list_of_sdc_files_to_export(*m_c, true), (LIST{{full, "shared"}}));
}

// a|y holds a settings-file assignment the settings no longer name: only a re-readable partition loses
// it; c|y is created again everywhere.
TEST_F(KhdSdcReread, FitterRereadChangesWritablePartitionsOnly) {
    struct CASE {
        const char* name;
        const char* tool;
        bool read_only;
        bool imported;
        bool preserve_imported;
        const char* a_after;
    };
    // An empty last field means that a lost its assignment. The tool here is the name passed to
    // the re-read, not the running program. Synthesis mapping clears a read-only partition's
    // assignments in this table, although under its program path the entity files of a read-only
    // namespace are not rebuilt.
    const CASE cases[] = {
        {"writable", "korvane_fit", false, false, true, ""},
        {"read-only under the fitter", "korvane_fit", true, false, true, "old"},
        {"read-only under the shell", "korvane_sh", true, false, true, ""},
        {"read-only under synthesis mapping", "korvane_map", true, false, true, ""},
        {"imported under the fitter", "korvane_fit", false, true, true, "old"},
        {"imported under the shell", "korvane_sh", false, true, true, ""},
        {"imported, preservation off", "korvane_fit", false, true, false, ""},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        build_sdc(instance("INSTANCE_COMMENT", "new", "c|y"));
        set_old_comment(m_a, "y");
        set_old_comment(m_c, "y");
        ns(m_a).set_read_only(c.read_only);
        m_a->get_state(KHD_PARTITION::s_unspecified).get_kdb_state()->set_imported(c.imported);
        TK_INI_SCOPE ini{{"preserve_imported_assignments", c.preserve_imported ? "on" : "off"}};
        EXPECT_TRUE(reread(c.tool));
        EXPECT_EQ(comment_on(m_a, "y"), c.a_after);
        // c is writable in every case and the settings name c|y, so its "old" is replaced by "new"
        // whichever tool runs. This shows that the re-read did run in the cases where a keeps its
        // value.
        EXPECT_EQ(comment_on(m_c, "y"), "new");
        ns(m_a).set_read_only(false);
        TearDown();
        SetUp();
    }
}

// Under the strict option the entity-name check fails the re-read before anything changes: a's old
// settings-file assignment and entity file stay, c|y is not created, no digest is set. Without it the
// same names are only warned about and the re-read runs.
TEST_F(KhdSdcReread, EntityNameFailureStopsBeforeAnyChange) {
    const std::string settings = instance("INSTANCE_COMMENT", "new", "c|y") +
                                 "set_instance_assignment -name EMPTY ON -to x -entity ghost\n";
    // Both rounds use the same settings, in which "ghost" is an entity the tree does not contain.
    // The plain build is needed, since the check does not run in unit-test mode and the strict
    // round would then not fail.
    for (const bool strict : {true, false}) {
        SCOPED_TRACE(strict ? "strict" : "not strict");
        build_sdc_plain(settings);
        if (strict) {
            ASSERT_TRUE(
                hdb_set_assignment(&flat(), nullptr, static_cast<ACF_VARIABLE_TYPE_ENUM>(193), "ON", ""));
        }
        set_old_comment(m_a, "y");
        // c|y is made without a comment, so an empty result means that the re-read did not reach
        // it, and "new" that it did.
        ns(m_c).get_root()->create_child("y");
        ns(m_a).create_source_file("stale.sdc", 47, project_dir(), "", "shared", 1);
        // FIT_PLAN is the smart action of the planned snapshot, the default used below, so its
        // digest is the one a completed re-read would set. Taking it beforehand lets the strict
        // round show that it did not change.
        const std::string digest_before = flat().get_smart_action_digest("FIT_PLAN");
        TK_MESSAGES log;
        EXPECT_EQ(reread(), !strict);
        const std::vector<MSG_RECORD> reported = log.with_id(ENTITY_NOT_FOUND);
        ASSERT_EQ(reported.size(), 1u);
        EXPECT_EQ(reported[0].type, strict ? MSG_POST_TYPE_ERROR : MSG_POST_TYPE_WARNING);
        // Searching backwards from position 0 can match only at the start, so this checks the
        // beginning of the message and leaves the quoted assignment text after it open.
        EXPECT_EQ(reported[0].text.rfind("The entity name \"ghost\" specified on the assignment \"", 0), 0u)
            << reported[0].text;
        EXPECT_EQ(comment_on(m_a, "y"), strict ? "old" : "");
        EXPECT_EQ(comment_on(m_c, "y"), strict ? "" : "new");
        // Without the strict option the stale record is deleted, and nothing takes its place
        // because the settings name no entity file.
        EXPECT_EQ(entity_files(ns(m_a)),
                  strict ? std::vector<std::string>{"stale.sdc/47/-1"} : std::vector<std::string>{});
        if (strict) {
            EXPECT_EQ(flat().get_smart_action_digest("FIT_PLAN"), digest_before);
        }
        m_helper.reset();
        TearDown();
        SetUp();
    }
}

// An entity assignment made in the top namespace stays there only when an instance of the entity, taken
// in order, resolves the target into the top namespace, or when the first instance that lacks the
// target holds its parent path; otherwise it is destroyed after the expansion, which has given the
// partitions instantiating the entity their own copies.
TEST_F(KhdSdcReread, EntityAssignmentsLeaveTheTopNamespaceUnlessAnInstanceThereHoldsTheTarget) {
    struct CASE {
        const char* name;
        const char* t_holds;  // path made below the top's instance t of "shared" ("-": no such instance)
        bool a_is_instance;   // the top's name of a (linked to a's namespace, which holds x|y) is one too
        bool stays;
    };
    const CASE cases[] = {
        {"no instance in the top namespace", "-", false, false},
        {"target below the instance", "x|y", false, true},
        {"only the target's parent below the instance", "x", false, true},
        {"neither below the instance", "", false, false},
        {"first instance resolves into a lower namespace, next lacks the target", "", true, false},
        {"first instance resolves into a lower namespace, next holds it", "x|y", true, true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        build_sdc("set_instance_assignment -name INSTANCE_COMMENT {v} -to {x|y} -entity shared\n");
        HDB_NAMESPACE& top = ns(m_root);
        // a holds x|y in every case, so the expansion finds a target there and a's copy is
        // expected each time. Only what the top namespace holds varies between the cases.
        ns(m_a).get_root()->create_child("x")->create_child("y");
        HDB_SOURCE_COMPONENT* shared = top.create_source_component("shared");
        if (c.a_is_instance)
            m_a->get_instance_name()->set_source_component(shared);
        // "-" makes no instance t at all, while an empty path makes t with nothing below it. With
        // "x", t lacks x|y but holds its parent x, which is enough for the assignment to stay in
        // the top namespace.
        if (std::string(c.t_holds) != "-") {
            HDB_INSTANCE_NAME* t = top.get_root()->create_child("t");
            t->set_source_component(shared);
            if (*c.t_holds != '\0')
                top.create_instance_name_from_path(c.t_holds, t);
        }
        ASSERT_TRUE(reread());
        // Counts only the comment assignments, so other kinds a component might carry do not
        // change the result.
        const auto count = [](const HDB_SOURCE_COMPONENT* component) {
            size_t n = 0;
            for (const HDB_ASSIGNMENT* a : component->all_assignments())
                n += a->get_acf_type() == COMMENT ? 1 : 0;
            return n;
        };
        EXPECT_EQ(count(shared), c.stays ? 1u : 0u);
        const HDB_SOURCE_COMPONENT* in_a = ns(m_a).find_source_component("shared");
        ASSERT_NE(in_a, nullptr);
        EXPECT_EQ(count(in_a), 1u) << "the expanded copy stays";
        TearDown();
        SetUp();
    }
}

TEST_F(KhdSdcReread, IgnoredAssignmentsListedUpToTheCap) {
    // All 15 assignments are ignored. A cap of 10 gives ten lines and a closing line for the other
    // 5, so 11 in all; a cap of 0 means no limit and gives 15 lines without a closing one.
    for (const auto& [cap, lines, end] : {std::tuple{10, 10u, true}, std::tuple{0, 15u, false}}) {
        SCOPED_TRACE("cap " + std::to_string(cap));
        std::string settings = global("MAX_IGNORED_ASGN_MSG", std::to_string(cap));
        for (int i = 1; i <= 15; ++i)
            settings += instance("INSTANCE_COMMENT", "v", "a|x" + std::to_string(i));
        build_sdc(settings);
        for (int i = 1; i <= 15; ++i)
            ns(m_a).get_root()->create_child("x" + std::to_string(i));
        // Set only after the fifteen children are made, so the targets exist and the read-only
        // mark is the reason the assignments are ignored. Ignoring them is no failure: the re-read
        // below still returns true.
        ns(m_a).set_read_only(true);
        TK_MESSAGES log;
        EXPECT_TRUE(reread());
        const std::vector<MSG_RECORD> headers = log.with_id(IGNORED_HEADER);
        ASSERT_EQ(headers.size(), 1u);
        EXPECT_EQ(headers[0].text, "Instance assignments in read-only partitions are ignored:");
        ASSERT_EQ(headers[0].subs.size(), lines + (end ? 1 : 0));
        EXPECT_EQ(headers[0].subs[0].text,
                  "Ignored assignment \"INSTANCE_COMMENT v -to a|x1\" because target belongs to a read-only "
                  "partition \"a\".");
        if (end) {
            EXPECT_EQ(headers[0].subs.back().text,
                      "Additional 5 ignored instance assignments are not displayed.");
        }
        ns(m_a).set_read_only(false);
        TearDown();
        SetUp();
    }
}

TEST_F(KhdSdcReread, AnIgnoredAssignmentNeedsItsAssignmentAndNamespace) {
    build_sdc(instance("INSTANCE_COMMENT", "v", "a|x1"));
    ACF_ASSIGNMENT_LIST all;
    ACF_MANAGER::get_acf_manager()->get_all_assignments(&all);
    ASSERT_FALSE(all.empty());
    // The test owns this header and passes it by reference, so it is freed here whichever way the
    // test ends. The list has to hold at least one assignment because the second check needs a
    // valid one to get past the first condition.
    std::unique_ptr<MSG_POST> header(khd_msg_assignments_in_readonly_partition_header());
    int counter = 0;
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(
                  khd_note_ignored_assignment(counter, *header, nullptr, &ns(m_a), "target", false)),
              "assignment != nullptr");
    EXPECT_EQ(
        TK_INTERNAL_ERROR_OF(khd_note_ignored_assignment(counter, *header, all[0], nullptr, "target", false)),
        "asgn_namespace != nullptr");
}

TEST_F(KhdSdcReread, DigestsOfTheStageAndTheAffectedSmartActions) {
    build_sdc(instance("OUTPUT_ENABLE_GROUP", "1", "c|y"));
    ns(m_c).get_root()->create_child("y");
    ASSERT_TRUE(reread("korvane_fit", KHD_SNAPSHOT::PLANNED));
    ACF_ASSIGNMENT_LIST all;
    ACF_MANAGER::get_acf_manager()->get_all_assignments(&all);
    // The expected digests are computed from the same complete assignment list the manager holds,
    // so the comparison does not depend on fixed digest values.
    const ACF_SMART_ACTION_DIGEST digest(all);
    EXPECT_EQ(flat().get_smart_action_digest("FIT_PLAN"), digest.get_digest("FIT_PLAN"));
    EXPECT_EQ(flat().get_smart_action_digest("FIT_ROUTE"), digest.get_digest("FIT_ROUTE"));
    // FIT_PLAN is set for the stage and FIT_ROUTE for the assignment on c|y. FIT_PLACE is neither,
    // so it has to read like a name for which no digest was ever set.
    EXPECT_EQ(flat().get_smart_action_digest("FIT_PLACE"), flat().get_smart_action_digest("NEVER_SET"));
}

TEST_F(KhdSdcReread, GlobalRereadReplacesSettingsAssignments) {
    build_sdc(global("DEVICE", "auto") + global("PLACEMENT_EFFORT_MODE", "NORMAL EFFORT") +
              global("SDC_FILE", "g.sdc") + global("MESSAGE_DISABLE", "77"));
    ASSERT_TRUE(hdb_set_assignment(&flat(), nullptr, ACF_VARIABLE_TYPE_FAMILY, m_family, ""));
    // Made without the settings-file origin, so the global re-read must leave this record alone;
    // comparing the pointer later shows that it is the same object and not a new one of the same
    // name.
    HDB_SOURCE_FILE* ip = flat().create_source_file("ip.sdc", 47, project_dir(), "", "", 0);
    // The second pass shows that records are replaced and not added to: there are still two files,
    // g.sdc from the settings and the one made by hand.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE("pass " + std::to_string(pass));
        khd_reread_global_asgns_from_ksf(flat());
        ASSERT_NE(flat().find_assignment(ACF_VARIABLE_TYPE_FAMILY, ""), nullptr);
        // The settings say "auto" for the device and no assignment is made for it. The effort is
        // likewise not taken literally: "NORMAL EFFORT" in the settings ends up as "OPTIMIZED
        // EFFORT". The family, which only the test set, has to survive both passes.
        EXPECT_EQ(flat().find_assignment(ACF_VARIABLE_TYPE_DEVICE, ""), nullptr);
        const HDB_ASSIGNMENT* effort = flat().find_assignment(static_cast<ACF_VARIABLE_TYPE_ENUM>(1178), "");
        ASSERT_NE(effort, nullptr);
        EXPECT_EQ(effort->get_value_str(), "OPTIMIZED EFFORT") << "the family's default";
        const std::vector<HDB_SOURCE_FILE*> files = flat().source_files();
        ASSERT_EQ(files.size(), 2u);
        EXPECT_EQ(files[0]->get_unmodified_filename(), "g.sdc");
        EXPECT_EQ(files[1], ip);
    }
}

}  // namespace khd_sdc_reread_test
