/*
 * Tests carrying a block out of one design database and into another. Imports start from a second
 * service: source_block saves states there, pack turns them into an archive, and import_ip brings
 * that into the project under the target's name, with child blocks renamed by a CRC. Exports write
 * a live partition tree to a folder, and one test imports the result again. Refusals are checked
 * by message number and often by file lists from before and after, which show added or missing
 * files but not changed contents. The last part rebinds entities in imported blocks.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "core_verno.h"
#include "khd_database_utils_impl.h"
#include "khd_design_utils_sys.h"
#include "khd_export_import_sys.h"
#include "khd_utils_design.h"
#include "khd_utils_sys.h"
#include "store_hdb.h"
#include "store_kdb_archive.h"
#include "sysrt_afm.h"
#include "testkit.h"

namespace khd_export_import_test {

// The CRC-32 of zlib, bit by bit, in lower-case hexadecimal.
std::string crc_hex(const std::string& text) {
    // The register starts from all ones and is complemented at the end, as CRC-32 asks. For empty
    // text no round runs, so the result is ~0xFFFFFFFF, printed as "0".
    uint32_t crc = 0xFFFFFFFFu;
    for (const char c : text) {
        // Without the cast a char of 0x80 or more could be sign-extended and flip the upper 24
        // bits as well.
        crc ^= static_cast<unsigned char>(c);
        // The mask 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is applied only when a one is shifted out. A crc of 3 gives 1 ^ 0xEDB88320 =
        // 0xEDB88321; a crc of 2 gives plain 1.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    char out[16];
    // %x drops leading zeros, so the text can be shorter than eight digits, and the expected block
    // names rely on that form. The buffer needs room for eight digits and the end mark.
    std::snprintf(out, sizeof out, "%x", static_cast<unsigned>(~crc));
    return out;
}

// Every file below the folder, relative to it, sorted.
std::vector<std::string> files_below(const std::string& folder) {
    std::vector<std::string> out;
    // With the error code a missing folder gives the end iterator, and so an empty list instead of
    // an exception.
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         it != std::filesystem::recursive_directory_iterator(); ++it)
        if (!it->is_directory())
            out.push_back(std::filesystem::relative(it->path(), folder).string());
    // The directory iterator promises no order, so two lists can be compared only once sorted.
    // Folders are left out, so an empty one left behind does not show.
    std::sort(out.begin(), out.end());
    return out;
}

TEST(KhdImportedBlockNames, NamesAreTheRootAndTheCrcOfTheirPosition) {
    // The CRC covers the parent's name, an underscore and the child's name, here "top_b"; the
    // first argument supplies the prefix.
    EXPECT_EQ(KHD_EXPORT_IMPORT::uniquify_imported_block_name("top", "top", "b", {}),
              "top_" + crc_hex("top_b"));
    // A collision takes the CRC of T0 followed by T1 (T0 with one zero).
    std::list<KDB_PATH> taken;
    // The taken path carries the very name that the first try gives. T0 is "top_b" and T1 is
    // "top_b0", which together make the "top_btop_b0" expected below.
    taken.push_back(KDB_PATH("_compiler/rev/top_" + crc_hex("top_b") + "/1.0/synthesized/1"));
    EXPECT_EQ(KHD_EXPORT_IMPORT::uniquify_imported_block_name("top", "top", "b", taken),
              "top_" + crc_hex("top_btop_b0"));
    // Root and parent differ here: the prefix is "core", but the CRC is taken over "core_pr_x".
    EXPECT_EQ(KHD_EXPORT_IMPORT::uniquify_imported_block_name("core", "core_pr", "x", {}),
              "core_" + crc_hex("core_pr_x"));
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(KHD_EXPORT_IMPORT::uniquify_imported_block_name("", "p", "b", {})),
              "!root_imported_block_name.empty()");
}

// The running software is at index 40 (major offset 4).
TEST(KhdVersionGate, VersionCompatibleStatesAcrossThreeMajorReleases) {
    ver_set_current_version("4.0.0", 40);
    // The major offset is the index divided by ten, rounded down: 10 gives 1 and 9 gives 0. From
    // offset 4 a distance of 3 passes and one of 4 does not. Index 41 shares the offset of the
    // running software but is later, so it is refused with another message. A missing version text
    // or a negative index is refused silently.
    struct CASE {
        const char* version;
        int index;
        bool accepted;
        std::vector<unsigned> ids;
    } cases[] = {
        {"1.0.0", 10, true, {}},        // offsets 4 - 1 = 3
        {"0.9.0", 9, false, {18641}},   // offsets 4 - 0 = 4
        {"4.1.0", 41, false, {18642}},  // a later release
        {"", 12, false, {}},           {"3.0.0", -1, false, {}},
        {"4.0.0", 40, true, {}},   // the library's own verdict
        {"4.0.1", 40, false, {}},  // same index, refused by the library
    };
    for (const CASE& c : cases) {
        TK_MESSAGES messages;
        EXPECT_EQ(KHD_EXPORT_IMPORT::is_version_compatible(c.version, c.index), c.accepted) << c.version;
        // The whole list is compared, so an extra message fails a case as much as a missing one;
        // an empty list stands for a silent verdict.
        std::vector<unsigned> ids;
        for (const MSG_RECORD& record : messages.all())
            ids.push_back(record.id);
        EXPECT_EQ(ids, c.ids) << c.version;
    }
    // The version is global to the process, so the one used here must not stay for later tests.
    ver_set_current_version("", 40);
}

// A fresh project whose design-database service imports archives built by the tests.
class KhdImport : public KHD_UTILS_DESIGN {
  protected:
    // Order matters: the base class prepares the project, build() provides the design that
    // db_utils() uses, and the source service comes last.
    void SetUp() override {
        KHD_UTILS_DESIGN::SetUp();
        build();
        m_source_folder = m_folder.string() + "/source_db";
        m_source = kdb_start_service("source", m_source_folder, true);
        // The source states carry names models, so the service gets their handler. The
        // registration belongs to the service object, which is why tests that restart the source
        // repeat it.
        m_source->register_handler(new HDB_MODEL_HANDLER(), {});
    }
    // Releases the source service before the base class takes down the project, because the source
    // folder lies inside the project's folder.
    void TearDown() override {
        m_source.reset();
        KHD_UTILS_DESIGN::TearDown();
    }

    KDB_SERVICE& kdb() { return *m_helper->service(); }
    KHD_DATABASE_UTILS& db_utils() { return m_design->get_db_utils(); }

    // A state of the block in the source service at the snapshot: a names model whose namespace
    // holds a PARTITION assignment per child block.
    void source_block(const std::string& block, const std::string& snapshot,
                      const std::vector<std::string>& children = {}, bool sdc_preserved = false) {
        // The library "_null" is the one that pack() puts into the archive; a block saved under
        // another library would be left out.
        KDB_PATH path(KDB_VLNV("_null", "_null", block, "1.0"));
        path.set_snapshot(snapshot);
        path.set_iteration(1);
        KDB_PATH names = path;
        names.set_model("names");
        HDB_MODEL* model = KHD_TEST::create_names_model(names);
        HDB_NAMESPACE& ns = *model->get_namespace();
        for (const std::string& child : children) {
            // Child "ca" gets an instance "i_ca" and an assignment whose value is the block name
            // "ca". It is that value which an import replaces by the child's new name.
            HDB_INSTANCE_NAME* instance = ns.get_root()->create_child("i_" + child);
            HDB_CREATE_ASGN_INFO info;
            info.variable = ACF_VARIABLE_TYPE_PARTITION;
            info.instance_name = instance;
            info.to = "i_" + child;
            info.value = child;
            ns.create_assignment(info)->create_option(instance);
        }
        KDB_BASIC_STATE state(path);
        state.put_model(model);
        state.set_validity(0);
        state.set_sdc_preserved(sdc_preserved);
        // ASSERT leaves only this helper, not the test that called it: a failed save is reported,
        // but the test runs on.
        ASSERT_TRUE(state.save(m_source.get(), path));
    }
    std::string pack(const std::string& name = "core.kdb") {
        const std::string archive = m_folder.string() + "/" + name;
        // ASSERT cannot stand in a function that returns a value, hence EXPECT. The archive takes
        // what the source folder holds under "_null" at this moment, including states saved for an
        // earlier archive.
        EXPECT_TRUE(kdb_archive_pack(archive, m_source_folder, {"_null"}));
        return archive;
    }
    // A state of the project's block "core" at the snapshot.
    void project_block(const std::string& snapshot) {
        // The vlnv comes from the project's own service, unlike the "_null" one in source_block,
        // so the state belongs to the same block that an import into "core" replaces.
        KDB_PATH path(kdb().get_vlnv("core"));
        path.set_snapshot(snapshot);
        path.set_iteration(1);
        KDB_PATH names = path;
        names.set_model("names");
        KDB_BASIC_STATE state(path);
        state.put_model(KHD_TEST::create_names_model(names));
        ASSERT_TRUE(state.save(&kdb(), path));
    }
    bool has_snapshot(const std::string& block, const std::string& snapshot) {
        KDB_PATH path(kdb().get_vlnv(block));
        path.set_snapshot(snapshot);
        return kdb().state_exists(path);
    }
    std::vector<std::string> project_blocks() {
        std::vector<std::string> names;
        for (const KDB_PATH& path : kdb().list_paths(KDB_PATH(kdb().get_vlnv("")).state_path(), 0, 2))
            names.push_back(path.get_name());
        return names;
    }
    // The PARTITION values of the block's names model at the snapshot.
    std::vector<std::string> partition_values(const KDB_PATH& block) {
        KDB_PATH names = block;
        // The path is completed in the project's database before the model is chosen. A model that
        // cannot be loaded gives an empty list, the same answer as a block without PARTITION
        // assignments.
        kdb().complete_path(names, 5);
        names.set_model("names");
        std::unique_ptr<KDB_MODEL> model(kdb().load_model(names));
        // Collected as strings, since the assignments go away with the model when the function
        // returns.
        std::vector<std::string> values;
        if (model)
            for (HDB_ASSIGNMENT* a :
                 KHD_UTILS::get_all_partition_assignments(static_cast<HDB_MODEL&>(*model)))
                values.push_back(a->get_value_str());
        return values;
    }

    std::string m_source_folder;
    std::unique_ptr<KDB_SERVICE> m_source;
};

TEST_F(KhdImport, ABlockWithTwoChildrenComesInUnderNewNamesAndAllOrNothing) {
    // "_kdb_root" is the archive's top block and takes the name given to the import; the children
    // named in its assignments are blocks of their own.
    source_block("_kdb_root", "synthesized", {"ca", "cb"});
    source_block("ca", "synthesized");
    source_block("cb", "synthesized");
    const std::string archive = pack();
    project_block("final");
    // A restore folder left from an earlier run must not disturb the import, and its stale content
    // must be gone at the end too.
    std::filesystem::create_directories(".tmp." + kdb().get_import_library_name() + "/stale");

    std::list<KDB_PATH> imported;
    TK_MESSAGES messages;
    // The fourth argument decides whether the target's other snapshots are kept; the fifth is the
    // one that the table of refused archives calls from_kdb_file.
    ASSERT_TRUE(db_utils().import_ip(archive, "core", imported, false, false));
    EXPECT_EQ(messages.size(), 0u);
    // The parent already counts as "core" here, not as "_kdb_root", so the CRC is taken over
    // "core_ca".
    const std::string ca = "core_" + crc_hex("core_ca");
    const std::string cb = "core_" + crc_hex("core_cb");
    std::vector<std::string> names;
    for (const KDB_PATH& path : imported)
        names.push_back(path.get_name() + "@" + path.get_snapshot());
    // The target comes first, then the children in the order of their assignments.
    EXPECT_EQ(names,
              (std::vector<std::string>{"core@synthesized", ca + "@synthesized", cb + "@synthesized"}));
    // The parent's assignments must follow the renaming; with the old values "ca" and "cb" they
    // would name blocks that were not imported under those names.
    EXPECT_EQ(partition_values(imported.front()), (std::vector<std::string>{ca, cb}));
    EXPECT_FALSE(has_snapshot("core", "final"));  // keep off: the target's other snapshots go
    KDB_BASIC_STATE state;
    KDB_PATH core = imported.front();
    kdb().complete_path(core, 5);
    ASSERT_TRUE(state.load(&kdb(), core, true));
    EXPECT_TRUE(state.get_imported());
    // Neither the restore folder nor the import library inside the project's database may survive
    // a finished import.
    EXPECT_FALSE(std::filesystem::exists(".tmp." + kdb().get_import_library_name()));
    EXPECT_FALSE(
        std::filesystem::exists(kdb().get_root_directory() + "/_null/" + kdb().get_import_library_name()));
}

TEST_F(KhdImport, AFailedChildLeavesTheTargetAsItWas) {
    source_block("_kdb_root", "synthesized", {"ca", "cb"});
    source_block("ca", "synthesized");
    // Child cb holds a state without any names model.
    KDB_PATH cb(KDB_VLNV("_null", "_null", "cb", "1.0"));
    // The block and its state are present, so the import gets past a mere existence check and
    // fails on the names model alone.
    cb.set_snapshot("synthesized");
    cb.set_iteration(1);
    KDB_BASIC_STATE empty(cb);
    empty.set_validity(0);
    ASSERT_TRUE(empty.save(m_source.get(), cb));
    const std::string archive = pack();
    project_block("final");
    // The target has the very snapshot being imported besides another one, so both replacing the
    // first and dropping the second have to wait until the children are in.
    project_block("synthesized");
    const std::vector<std::string> before = files_below(kdb().get_root_directory());

    // The list starts with an entry of the caller's; a failed import must not add its partial
    // results to it.
    std::list<KDB_PATH> imported{KDB_PATH("earlier")};
    TK_MESSAGES messages;
    EXPECT_FALSE(db_utils().import_ip(archive, "core", imported, false, false));
    EXPECT_EQ(messages.count(18634), 1u);
    EXPECT_EQ(imported.size(), 1u);
    EXPECT_EQ(files_below(kdb().get_root_directory()), before);
    EXPECT_TRUE(has_snapshot("core", "final"));
}

TEST_F(KhdImport, RefusedArchivesPostTheirErrorAndChangeNothing) {
    source_block("_kdb_root", "synthesized", {}, true);
    const std::string preserved = pack("preserved.kdb");
    // The source starts anew because pack() takes everything under "_null": with the old root
    // block still there, the second archive would not lack one.
    std::filesystem::remove_all(m_source_folder);
    m_source = kdb_start_service("source", m_source_folder, true);
    m_source->register_handler(new HDB_MODEL_HANDLER(), {});
    source_block("other", "synthesized");
    const std::string no_root = pack("no_root.kdb");
    project_block("final");
    const std::vector<std::string> before = files_below(kdb().get_root_directory());

    // One refusal per row: a root state marked sdc-preserved, an archive without "_kdb_root", and
    // a path where no file exists.
    struct CASE {
        std::string archive;
        bool from_kdb_file;
        unsigned id;
        bool imported;
    } cases[] = {
        {preserved, false, 19112, false},
        {no_root, false, 18625, false},
        {m_folder.string() + "/missing.kdb", false, 18634, false},
    };
    for (const CASE& c : cases) {
        std::list<KDB_PATH> imported;
        TK_MESSAGES messages;
        EXPECT_EQ(db_utils().import_ip(c.archive, "core", imported, true, c.from_kdb_file), c.imported)
            << c.archive;
        EXPECT_EQ(messages.count(c.id), 1u) << c.archive;
        EXPECT_EQ(files_below(kdb().get_root_directory()), before) << c.archive;
    }
    std::list<KDB_PATH> imported;
    // The archive refused with 19112 above passes once from_kdb_file is set, so the sdc-preserved
    // mark alone does not shut it out.
    EXPECT_TRUE(db_utils().import_ip(preserved, "core", imported, true, true));
    EXPECT_TRUE(has_snapshot("core", "final"));  // kept
}

// Unsafe or damaged archives: 18634, nothing written in the project nor beside the restore folder.
TEST_F(KhdImport, UnsafeArchivesAreRefusedWithoutWritingAnything) {
    source_block("_kdb_root", "synthesized");
    // A real file of the source database under its own name, so that each archive has a valid
    // entry and the refusal must come from the added one.
    std::string good = files_below(m_source_folder).front();
    std::string state_bytes;
    {
        std::ifstream in(m_source_folder + "/" + good, std::ios::binary);
        state_bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Each row adds an entry that the restore has to reject: names that lead out of the folder, a
    // link, and a name the archive already holds.
    struct CASE {
        const char* what;
        std::vector<std::pair<std::string, KDB_ARCHIVE_ENTRY_KIND>> extra;
    } cases[] = {
        {"parent", {{"../x", KDB_ARCHIVE_ENTRY_KIND::FILE}}},
        {"absolute", {{"/abs", KDB_ARCHIVE_ENTRY_KIND::FILE}}},
        {"backslash", {{"a\\..\\b", KDB_ARCHIVE_ENTRY_KIND::FILE}}},
        {"link", {{"_null/_null/l", KDB_ARCHIVE_ENTRY_KIND::LINK}}},
        {"duplicate", {{good, KDB_ARCHIVE_ENTRY_KIND::FILE}}},
    };
    // Taken over the test's whole folder and not just the database, so that a file written next to
    // the restore folder shows up as well.
    const std::vector<std::string> project_before = files_below(m_folder.string());
    for (const CASE& c : cases) {
        KDB_ARCHIVE_WRITER writer;
        writer.add(good, state_bytes);
        for (const auto& [name, kind] : c.extra)
            writer.add(name, "x", kind);
        const std::string archive = m_folder.string() + "/bad.kdb";
        ASSERT_TRUE(writer.write(archive));
        std::list<KDB_PATH> imported;
        TK_MESSAGES messages;
        EXPECT_FALSE(db_utils().import_ip(archive, "core", imported, false, false)) << c.what;
        EXPECT_EQ(messages.count(18634), 1u) << c.what;
        // The archive itself lies in the compared folder and must go before the lists are
        // compared.
        std::filesystem::remove(archive);
        EXPECT_EQ(files_below(m_folder.string()), project_before) << c.what;
        EXPECT_FALSE(std::filesystem::exists("/abs"));
    }
    // Truncated and oversized.
    KDB_ARCHIVE_WRITER writer;
    writer.add(good, state_bytes);
    const std::string bytes = writer.bytes();
    // Cut to half its length, and short of a single byte: even the smallest loss at the end has to
    // be noticed.
    for (const std::string& damaged :
         {bytes.substr(0, bytes.size() / 2), bytes.substr(0, bytes.size() - 1)}) {
        const std::string archive = m_folder.string() + "/bad.kdb";
        // The unnamed stream is closed at the end of the statement, so the bytes are written out
        // before the import opens the file.
        std::ofstream(archive, std::ios::binary) << damaged;
        std::list<KDB_PATH> imported;
        TK_MESSAGES messages;
        EXPECT_FALSE(db_utils().import_ip(archive, "core", imported, false, false));
        EXPECT_EQ(messages.count(18634), 1u);
        std::filesystem::remove(archive);
        EXPECT_EQ(files_below(m_folder.string()), project_before);
    }
}

// A corrupt state file inside a well-formed archive is a refusal, never a crash.
TEST_F(KhdImport, ADamagedStateInsideTheArchiveIsARefusal) {
    KDB_ARCHIVE_WRITER writer;
    // Both entry names follow the layout of a state's path down to the iteration, so the archive
    // itself can be read and the trouble starts with its contents. The second has "odd_name" where
    // the snapshot belongs.
    writer.add("_null/_null/_kdb_root/1.0/synthesized/1/state.kdbs", "garbage");
    writer.add("_null/_null/_kdb_root/1.0/odd_name/1/state.kdbs", "garbage");
    const std::string archive = m_folder.string() + "/odd.kdb";
    ASSERT_TRUE(writer.write(archive));
    std::list<KDB_PATH> imported;
    TK_MESSAGES messages;
    EXPECT_FALSE(db_utils().import_ip(archive, "core", imported, false, false));
    // Which message is posted is left open; only a silent refusal fails the test.
    EXPECT_GE(messages.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(".tmp." + kdb().get_import_library_name()));
}

TEST_F(KhdImport, ArchiveContentListsEntriesForTheImportCheck) {
    source_block("_kdb_root", "final");
    const std::string archive = pack();
    AFM_FILE_INFO_LIST content;
    ASSERT_TRUE(content.content(archive));
    // The snapshot is worked out from the entry names alone, without restoring the archive.
    EXPECT_EQ(KHD_UTILS::get_latest_snapshot_in_archive(content.get_names()),
              KHD_SNAPSHOT(KHD_SNAPSHOT::FINALIZED));
    // The same list object is used again: a failed read has to clear the names of the earlier
    // archive, or a caller would judge the wrong one.
    EXPECT_FALSE(content.content(m_folder.string() + "/missing.kdb"));
    EXPECT_TRUE(content.get_names().empty());
}

TEST_F(KhdImport, ImportCheckAgainstTheArchiveSnapshot) {
    // The result can be true, false or no answer at all, and std::nullopt goes with a posted
    // message here. An id of 0 means that no message may appear.
    struct CASE {
        const char* snapshot;
        std::optional<bool> result;
        unsigned id;
    } cases[] = {
        {"final", true, 0},
        {"wysiwyg", std::nullopt, 19935},
    };
    for (const CASE& c : cases) {
        // Rebuilt for each row, since a snapshot left from the row before would be packed too and
        // the archive would hold both.
        std::filesystem::remove_all(m_source_folder);
        m_source = kdb_start_service("source", m_source_folder, true);
        m_source->register_handler(new HDB_MODEL_HANDLER(), {});
        source_block("_kdb_root", c.snapshot);
        const std::string archive = pack();
        TK_MESSAGES messages;
        EXPECT_EQ(db_utils().check_ip_before_import("core", "u_core", archive), c.result) << c.snapshot;
        if (c.id != 0)
            EXPECT_EQ(messages.count(c.id), 1u) << c.snapshot;
        else
            EXPECT_EQ(messages.size(), 0u) << c.snapshot;
    }
    // A block of a full design only, no root entry: 18633.
    std::filesystem::remove_all(m_source_folder);
    m_source = kdb_start_service("source", m_source_folder, true);
    m_source->register_handler(new HDB_MODEL_HANDLER(), {});
    source_block("other", "final");
    TK_MESSAGES messages;
    EXPECT_EQ(db_utils().check_ip_before_import("core", "u_core", pack()), std::nullopt);
    EXPECT_EQ(messages.count(18633), 1u);
}

}  // namespace khd_export_import_test

namespace khd_export_import_test {

// The design root { a { b }, c } with every state at "synthesized", exported into a folder.
class KhdExport : public KHD_UTILS_DESIGN {
  protected:
    void SetUp() override {
        KHD_UTILS_DESIGN::SetUp();
        build_tree();
        // Gives the live states a path at iteration 1; reading the export back uses the same
        // snapshot and iteration, so the two places must change together.
        for (KHD_PARTITION* partition : {m_a, m_b, m_c}) {
            KDB_PATH path(partition->get_vlnv());
            path.set_snapshot("synthesized");
            path.set_iteration(1);
            state_of(*partition).set_path(path);
        }
        m_export_folder = m_folder.string() + "/export";
        std::filesystem::create_directories(m_export_folder);
    }
    // A reference to the live state, not a copy, so marks that an export leaves behind are visible
    // to the tests.
    KDB_STATE& state_of(const KHD_PARTITION& partition) {
        return *partition.get_state(KHD_PARTITION::s_unspecified).get_kdb_state();
    }
    // The exported blocks, in the order of the file list.
    std::vector<std::string> exported(const std::list<FIO_PATH>& files) {
        std::vector<std::string> names;
        // Cutting off the export folder leaves the part of the path that holds the vlnv.
        for (const FIO_PATH& file : files)
            names.push_back(khd_vlnv_from_path(file.fullpath().substr(m_export_folder.size())).name);
        return names;
    }
    bool run(const std::string& block, KHD_EXPORT_IMPORT::KHD_EXPORT_BLOCK_SETTING setting,
             std::list<FIO_PATH>& files) {
        // Lasts for this call only. Without it the export wants to include the SIN cache models
        // and fails, as the end of the test of refused blocks shows.
        TK_INI_SCOPE ini{{"dsgn_export_include_sin_cache_models", "off"}};
        // The chosen block is written as "_kdb_root" whatever its own name is, which is the name
        // an import looks for as the top of the archive.
        return KHD_EXPORT_IMPORT::export_block(*m_design, m_export_folder, files, block,
                                               KDB_VLNV("_null", "_null", "_kdb_root", "1.0"), setting);
    }

    std::string m_export_folder;
};

TEST_F(KhdExport, ChildrenAreWrittenBeforeTheirParentAndTheLiveDesignStaysAsItWas) {
    // An automatic-export assignment on a's namespace is left out of the archive only.
    HDB_CREATE_ASGN_INFO info;
    info.variable = static_cast<ACF_VARIABLE_TYPE_ENUM>(182);
    info.instance_name = m_a->get_hdb().get_root();
    info.value = "on";
    m_a->get_hdb().create_assignment(info)->create_option(m_a->get_hdb().get_root());
    KHD_EXPORT_IMPORT::KHD_EXPORT_BLOCK_SETTING setting;
    setting.report_exported_partitions = true;
    setting.include_entity_sdc_files = true;
    std::list<FIO_PATH> files;
    TK_MESSAGES messages;
    ASSERT_TRUE(run("u_a", setting, files));
    // Block a appears under the top name "_kdb_root", though the report below still calls it
    // "u_a". c is missing because it does not lie below a.
    EXPECT_EQ(exported(files), (std::vector<std::string>{"u_b", "_kdb_root"}));
    const std::vector<MSG_RECORD> reports = messages.with_id(20980);
    // Fatal on failure, because both records are indexed next. Only the start of each text is
    // compared; what follows the sentence is free to change.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].text.find("Partition \"u_b\" is exported."), 0u) << reports[0].text;
    EXPECT_EQ(reports[1].text.find("Partition \"u_a\" is exported."), 0u) << reports[1].text;
    // Marks the export put on the live states are taken back; the archive keeps them.
    EXPECT_FALSE(state_of(*m_b).get_internal());
    EXPECT_FALSE(state_of(*m_a).get_sdc_preserved());
    // Exactly one must remain: an export that deletes the live assignment gives 0, one that puts
    // it back twice gives 2.
    size_t auto_exports = 0;
    for (HDB_ASSIGNMENT* assignment : m_a->get_hdb().all_assignments())
        auto_exports += assignment->get_acf_type() == static_cast<ACF_VARIABLE_TYPE_ENUM>(182) ? 1 : 0;
    EXPECT_EQ(auto_exports, 1u);
    // Reads the folder back through a service of its own, so the marks come from the written files
    // and not from the live states checked above.
    auto service = kdb_start_service("export", m_export_folder, false);
    KDB_BASIC_STATE child;
    KDB_PATH child_path(KDB_VLNV("_null", "_null", "u_b", "1.0"));
    child_path.set_snapshot("synthesized");
    child_path.set_iteration(1);
    ASSERT_TRUE(child.load(service.get(), child_path, true));
    EXPECT_TRUE(child.get_internal());
    EXPECT_TRUE(child.get_sdc_preserved());

    // The export packed and imported again as block "core": the child comes back renamed.
    std::vector<std::string> entries;
    // One character more than the folder's length drops the slash as well, which makes the entries
    // relative to the export folder.
    for (const FIO_PATH& file : files)
        entries.push_back(file.fullpath().substr(m_export_folder.size() + 1));
    const std::string archive = m_folder.string() + "/u_a.kdb";
    ASSERT_TRUE(kdb_archive_pack(archive, m_export_folder, entries));
    // The copy is skipped unless the variable is set, so an ordinary run does not touch the seeds.
    if (const char* seeds = std::getenv("KDB_ARCHIVE_SEED_DIR"))  // refreshes the fuzz seeds
        std::filesystem::copy_file(archive, std::string(seeds) + "/u_a.kdb",
                                   std::filesystem::copy_options::overwrite_existing);
    std::list<KDB_PATH> imported;
    // The last flag is true because this export was asked to include sdc files; the import tests
    // show that with the flag off a root state marked sdc-preserved is refused with 19112.
    ASSERT_TRUE(m_design->get_db_utils().import_ip(archive, "core", imported, false, true));
    std::vector<std::string> names;
    for (const KDB_PATH& path : imported)
        names.push_back(path.get_name());
    // The child's new name uses the CRC of "core_u_b": the target's name takes the place of the
    // exported parent's, so "u_a" plays no part in it.
    EXPECT_EQ(names, (std::vector<std::string>{"core", "core_" + crc_hex("core_u_b")}));
}

TEST_F(KhdExport, RefusedBlocksWriteNothing) {
    // The first row names a partition that the design does not have; the second asks for the root
    // partition in version-compatible form.
    struct CASE {
        const char* block;
        bool version_compatible;
        unsigned id;
    } cases[] = {
        {"nowhere", false, 18146},
        {"root_partition", true, 20339},
    };
    for (const CASE& c : cases) {
        KHD_EXPORT_IMPORT::KHD_EXPORT_BLOCK_SETTING setting;
        setting.version_compatible = c.version_compatible;
        std::list<FIO_PATH> files;
        TK_MESSAGES messages;
        EXPECT_FALSE(run(c.block, setting, files)) << c.block;
        // Exactly one message: a refusal has to end the export at once instead of adding further
        // errors.
        ASSERT_EQ(messages.size(), 1u) << c.block;  // before any check
        EXPECT_EQ(messages.all()[0].id, c.id) << c.block;
        EXPECT_TRUE(files.empty());
        EXPECT_TRUE(std::filesystem::is_empty(m_export_folder));
    }
    // Without an "hsd" handler the SIN cache models cannot be included: nothing is written.
    std::list<FIO_PATH> files;
    // Called directly and not through run(), which would switch the cache models off.
    EXPECT_FALSE(KHD_EXPORT_IMPORT::export_block(*m_design, m_export_folder, files, "u_a",
                                                 KDB_VLNV("_null", "_null", "_kdb_root", "1.0"), {}));
    EXPECT_TRUE(std::filesystem::is_empty(m_export_folder));
}

TEST_F(KhdExport, TemporaryExportFolderIsNamedAfterTheArchiveAndEmptiedFirst) {
    std::filesystem::create_directories(".tmp.core.kdb/old");
    // Only the file name counts: the folder is made in the current directory, not in
    // /elsewhere/dir.
    EXPECT_EQ(KHD_EXPORT_IMPORT::create_temp_export_folder("/elsewhere/dir/core.kdb"), ".tmp.core.kdb");
    EXPECT_TRUE(std::filesystem::is_directory(".tmp.core.kdb"));
    EXPECT_FALSE(std::filesystem::exists(".tmp.core.kdb/old"));
    KHD_EXPORT_IMPORT::remove_temp_folder(".tmp.core.kdb");
    EXPECT_FALSE(std::filesystem::exists(".tmp.core.kdb"));
    // A folder that cannot be made is posted; its name still comes back.
    TK_MESSAGES messages;
    std::filesystem::create_directories(".tmp.y.kdb");
    // Without write permission on the current directory its entries can be neither removed nor
    // added. So y.kdb meets a folder that cannot be replaced and z.kdb one that cannot be made,
    // and each of the two messages is expected once.
    std::filesystem::permissions(".", std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
    EXPECT_EQ(KHD_EXPORT_IMPORT::create_temp_export_folder("y.kdb"), ".tmp.y.kdb");
    EXPECT_EQ(KHD_EXPORT_IMPORT::create_temp_export_folder("z.kdb"), ".tmp.z.kdb");
    // Given back before the checks, so that later steps can change this directory again.
    std::filesystem::permissions(".", std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    // The superuser is not held back by permission bits, so for that user the calls can succeed
    // and post nothing.
    if (::geteuid() != 0) {
        EXPECT_EQ(messages.count(20694), 1u);
        EXPECT_EQ(messages.count(20692), 1u);
    }
}

}  // namespace khd_export_import_test

namespace khd_export_import_test {

// Rebinding is tested on saved states: imported_block writes blocks to the project's database, the
// ECO runs on a live partition bound to one of them, and entity_of reads the outcome back from the
// database.
class KhdImportedEco : public KHD_UTILS_DESIGN {
  protected:
    // An imported state of the block at "synthesized" whose names model holds the instances and a
    // PARTITION assignment per (instance, block) pair.
    void imported_block(const std::string& block, const std::vector<std::string>& instances,
                        const std::vector<std::pair<std::string, std::string>> partitions) {
        KDB_PATH path(vlnv(block));
        path.set_snapshot("synthesized");
        path.set_iteration(1);
        KDB_PATH names = path;
        names.set_model("names");
        HDB_MODEL* model = KHD_TEST::create_names_model(names);
        HDB_NAMESPACE& ns = *model->get_namespace();
        // The namespace is new, so true as the second argument makes the missing names; "x|a"
        // yields an a below x. Each gets the component "old_entity" for a rebinding to replace.
        for (const std::string& instance : instances)
            ns.get_root()
                ->find_in_descendants(instance, true, HDB_SCOPE_LOCAL)
                ->set_source_component(ns.create_source_component("old_entity"));
        // These targets are made on the way too, but get no component; they serve to lead from one
        // block to the next.
        for (const auto& [instance, value] : partitions) {
            HDB_INSTANCE_NAME* target = ns.get_root()->find_in_descendants(instance, true, HDB_SCOPE_LOCAL);
            HDB_CREATE_ASGN_INFO info;
            info.variable = ACF_VARIABLE_TYPE_PARTITION;
            info.instance_name = target;
            info.to = instance;
            info.value = value;
            ns.create_assignment(info)->create_option(target);
        }
        KDB_BASIC_STATE state(path);
        state.put_model(model);
        state.set_validity(0);
        // The mark that an import leaves on its states, set by hand here because no archive is
        // involved.
        state.set_imported(true);
        ASSERT_TRUE(state.save(m_helper->service(), path));
    }
    std::string entity_of(const std::string& block, const std::string& instance) {
        KDB_PATH names(vlnv(block));
        names.set_snapshot("synthesized");
        names.set_iteration(1);
        names.set_model("names");
        // Loaded afresh from the database, so only a change that the ECO saved is seen.
        std::unique_ptr<KDB_MODEL> model(m_helper->service()->load_model(names));
        // Here the second argument is false: a lookup must not create the name it asks about. A
        // missing name and one without a component both give the empty string.
        HDB_INSTANCE_NAME* name =
            static_cast<HDB_MODEL&>(*model).get_namespace()->get_root()->find_in_descendants(instance, false,
                                                                                             HDB_SCOPE_LOCAL);
        return name && name->get_source_component() ? name->get_source_component()->get_name() : "";
    }
};

// Rebinding targets match below the partition only at a "|"; a PARTITION cycle between imported
// blocks is walked once.
TEST_F(KhdImportedEco, RebindingMatchesAtHierarchyBoundariesAndACycleEnds) {
    // Cutting "u1" off the second target without looking for a "|" would leave "x|a", which is a
    // name in the block, and that instance would become wrong_entity. With the boundary respected
    // only "u1|a" matches, leaving "a".
    build(
        "set_instance_assignment -name ENTITY_REBINDING new_entity -to \"u1|a\"\n"
        "set_instance_assignment -name ENTITY_REBINDING wrong_entity -to \"u1x|a\"\n");
    // blk_a leads through p to blk_b, and blk_b through q back to blk_a, so a walk that did not
    // remember visited blocks would not end.
    imported_block("blk_a", {"a", "x|a"}, {{"p", "blk_b"}});
    imported_block("blk_b", {}, {{"q", "blk_a"}});
    KHD_PARTITION& partition = child(*m_root, "u1", "blk_a");
    TK_MESSAGES messages;
    EXPECT_TRUE(m_design->get_db_utils().perform_eco_on_imported_partition(partition));
    EXPECT_EQ(entity_of("blk_a", "a"), "new_entity");
    EXPECT_EQ(entity_of("blk_a", "x|a"), "old_entity");
    EXPECT_EQ(messages.count(19806), 1u);
}

}  // namespace khd_export_import_test
