/*
 * Checks how design blocks travel between a project database and archive files, by running real
 * imports and exports on small projects and comparing stored states, file listings and message
 * ids. On the import side a second database service is filled with states, packed into an archive
 * and imported under a chosen block name; on the export side a live partition tree is written to a
 * folder and read back through a service opened there. Fixtures build on each other, and a derived
 * one changes its project by overriding settings(). Software version, executable path and recorded
 * debug lines outlive a single call, so tests set, clear or put them back around each use.
 * Expected block names are computed with a local CRC, not copied from results.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>

#include "atom_atmx.h"
#include "core_verno.h"
#include "devstore_dstr.h"
#include "khd_check_design_sys.h"
#include "khd_database_utils_impl.h"
#include "khd_design_utils_sys.h"
#include "khd_export_import_sys.h"
#include "khd_kdb_pdb_model_sys.h"
#include "khd_ksf_reader_sys.h"
#include "khd_netlist_design.h"
#include "khd_sdc_dir_model_utils_sys.h"
#include "khd_utils_sys.h"
#include "store_acf.h"
#include "store_cdb_constraints.h"
#include "store_cdb_mgr.h"
#include "store_cdb_sgate.h"
#include "store_hdb.h"
#include "store_kcd.h"
#include "store_kdb_archive.h"
#include "sysrt_afm.h"
#include "testkit.h"

namespace khd_export_import_test {

// The CRC-32 of zlib, bit by bit, in lower-case hexadecimal.
std::string crc_hex(const std::string& text) {
    // The register starts with all bits set and is inverted once more when printed; both steps
    // belong to CRC-32, and dropping either changes every expected block name.
    uint32_t crc = 0xFFFFFFFFu;
    for (const char c : text) {
        // The cast keeps the byte in 0 to 255. Where char is signed, a byte of 0x80 or above would
        // otherwise sign-extend and disturb the upper 24 bits.
        crc ^= static_cast<unsigned char>(c);
        // One step per bit of the byte, lowest bit first. 0u - (crc & 1u) is 0 when the low bit is
        // clear and all ones when it is set, so the polynomial is applied only when a 1 is shifted
        // out.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    // Eight hexadecimal digits and the terminator are the most that is written, so 16 bytes are
    // enough.
    char out[16];
    // %x does not pad, so a CRC with leading zero digits gives a text shorter than eight
    // characters. The block names compared with it must be unpadded in the same way.
    std::snprintf(out, sizeof out, "%x", static_cast<unsigned>(~crc));
    return out;
}

// Every file below the folder, relative to it, sorted.
std::vector<std::string> files_below(const std::string& folder) {
    // Only non-directories are collected, so an empty folder left behind does not show in a before
    // and after comparison; tests that care about one ask for that folder by name.
    std::vector<std::string> out;
    // With the error code, a folder that cannot be opened gives the end iterator at once and the
    // result is an empty list instead of an exception.
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         it != std::filesystem::recursive_directory_iterator(); ++it)
        if (!it->is_directory())
            out.push_back(std::filesystem::relative(it->path(), folder).string());
    // Directory iteration has no specified order. Sorting lets two listings of an unchanged tree
    // compare equal and makes front() repeatable.
    std::sort(out.begin(), out.end());
    return out;
}

// The first argument supplies the visible prefix and the second goes into the CRC text with the
// block name. For ("core", "core_pr", "x") the result is "core_" plus the CRC of "core_pr_x", so
// the prefix stays the root's name even for a block nested deeper.
TEST(KhdImportedBlockNames, NamesAreTheRootAndTheCrcOfTheirPosition) {
    EXPECT_EQ(KHD_EXPORT_IMPORT::uniquify_imported_block_name("top", "top", "b", {}),
              "top_" + crc_hex("top_b"));
    // A collision takes the CRC of T0 followed by T1 (T0 with one zero).
    std::list<KDB_PATH> taken;
    // This path carries exactly the name the first call produced, so the next call finds its first
    // candidate taken. T0 is then "top_b" and T1 is "top_b0", and the second candidate is the CRC
    // of "top_btop_b0".
    taken.push_back(KDB_PATH("_compiler/rev/top_" + crc_hex("top_b") + "/1.0/synthesized/1"));
    EXPECT_EQ(KHD_EXPORT_IMPORT::uniquify_imported_block_name("top", "top", "b", taken),
              "top_" + crc_hex("top_btop_b0"));
    EXPECT_EQ(KHD_EXPORT_IMPORT::uniquify_imported_block_name("core", "core_pr", "x", {}),
              "core_" + crc_hex("core_pr_x"));
    // An empty root name is a broken precondition, reported as an internal error whose text is the
    // failed condition, and not as a user message.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(KHD_EXPORT_IMPORT::uniquify_imported_block_name("", "p", "b", {})),
              "!root_imported_block_name.empty()");
}

// The running software is at index 40 (major offset 4).
TEST(KhdVersionGate, VersionCompatibleStatesAcrossThreeMajorReleases) {
    // The running version must be fixed before the table is walked, because both the three-release
    // limit and the "later release" row are measured from index 40.
    ver_set_current_version("4.0.0", 40);
    struct CASE {
        const char* version;
        int index;
        bool accepted;
        // Exact message ids in posting order. A row with accepted false and no ids is a silent
        // refusal: an empty version, a negative index, or the library's own verdict.
        std::vector<unsigned> ids;
    } cases[] = {
        {"1.0.0", 10, true, {}},        // offsets 4 - 1 = 3
        {"0.9.0", 9, false, {18641}},   // offsets 4 - 0 = 4
        {"4.1.0", 41, false, {18642}},  // a later release
        {"", 12, false, {}},           {"3.0.0", -1, false, {}},
        {"4.0.0", 40, true, {}},   // the library's own verdict
        {"4.0.1", 40, false, {}},  // same index, refused by the library
    };
    // The whole id list is compared, so an extra message fails a row just as a missing one does.
    // The accepted boundary lies between index 10 (major 1, distance 3) and index 9 (major 0,
    // distance 4).
    for (const CASE& c : cases) {
        TK_MESSAGES messages;
        EXPECT_EQ(KHD_EXPORT_IMPORT::is_version_compatible(c.version, c.index), c.accepted) << c.version;
        std::vector<unsigned> ids;
        for (const MSG_RECORD& record : messages.all())
            ids.push_back(record.id);
        EXPECT_EQ(ids, c.ids) << c.version;
    }
    // The version set above would otherwise stay in force for tests that run later in the same
    // process.
    ver_set_current_version("", 40);
}

// A fresh project whose design-database service imports archives built by the tests.
class KhdImport : public KHD_UTILS_DESIGN {
  protected:
    // build() receives the text from settings(), so a derived fixture gets a different project by
    // overriding that method alone. The source service has a folder of its own next to the
    // project, which keeps states meant for an archive apart from the project's database until
    // they are imported.
    void SetUp() override {
        KHD_UTILS_DESIGN::SetUp();
        build(settings());
        m_source_folder = m_folder.string() + "/source_db";
        m_source = kdb_start_service("source", m_source_folder, true);
        m_source->register_handler(new HDB_MODEL_HANDLER(), {});
    }
    // The source service works in a folder below m_folder, so it is released before the base
    // fixture's teardown runs.
    void TearDown() override {
        m_source.reset();
        KHD_UTILS_DESIGN::TearDown();
    }

    // Settings lines given to build(); each line must end with a newline when an override returns
    // several.
    virtual std::string settings() const { return ""; }
    KDB_SERVICE& kdb() { return *m_helper->service(); }
    KHD_DATABASE_UTILS& db_utils() { return m_design->get_db_utils(); }
    // An empty source service for the next archive.
    void fresh_source() {
        // The service is released before its folder is deleted and started again on an empty one.
        // Handlers belong to the service object, so the new one knows names models only; a test
        // that stores netlists has to register that handler again after this call.
        m_source.reset();
        std::filesystem::remove_all(m_source_folder);
        m_source = kdb_start_service("source", m_source_folder, true);
        m_source->register_handler(new HDB_MODEL_HANDLER(), {});
    }
    // A state of the root block at "synthesized" with version data only.
    void versioned_root(bool compatible, const std::string& version, int index) {
        // The root of an archive is the block "_kdb_root" in library "_null". The state gets no
        // names model, which is enough for the version gate, since the gate is called on the
        // service directly and no import follows.
        KDB_PATH path(KDB_VLNV("_null", "_null", "_kdb_root", "1.0"));
        path.set_snapshot("synthesized");
        path.set_iteration(1);
        KDB_BASIC_STATE state(path);
        state.set_validity(0);
        state.set_compatible(compatible);
        state.set_version(version);
        state.set_version_index(index);
        // A failed ASSERT in this void helper ends the helper only. The failure is recorded, but
        // the calling test goes on.
        ASSERT_TRUE(state.save(m_source.get(), path));
    }

    // A state of the block in the source service at the snapshot: a names model whose namespace
    // holds a PARTITION assignment per child block.
    void source_block(const std::string& block, const std::string& snapshot,
                      const std::vector<std::string>& children = {}, bool sdc_preserved = false) {
        // The library and version are fixed, so the block name alone decides the role: "_kdb_root"
        // becomes the imported target and other names become its children.
        write_block(*m_source, KDB_VLNV("_null", "_null", block, "1.0"), snapshot, children, sdc_preserved);
    }
    void write_block(KDB_SERVICE& service, const KDB_VLNV& block, const std::string& snapshot,
                     const std::vector<std::string>& children, bool sdc_preserved = false) {
        // Writes to the service it is given, so the same shape of block can be placed in the
        // archive source or directly in the project, where tests use it as the state that an
        // import replaces.
        KDB_PATH path(block);
        path.set_snapshot(snapshot);
        path.set_iteration(1);
        KDB_PATH names = path;
        names.set_model("names");
        HDB_MODEL* model = KHD_TEST::create_names_model(names);
        HDB_NAMESPACE& ns = *model->get_namespace();
        for (const std::string& child : children) {
            // A child block "ca" becomes instance "i_ca" with the PARTITION value "ca". Keeping
            // the two names apart lets a test see that an import rewrites the value to the new
            // block name while the instance keeps its place.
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
        // This mark on the root is what makes import_ip refuse an archive with 19112 unless its
        // last argument is true.
        state.set_sdc_preserved(sdc_preserved);
        ASSERT_TRUE(state.save(&service, path));
    }
    std::string pack(const std::string& name = "core.kdb") {
        // The archive is written beside the source folder and not inside it, so it can never pack
        // itself.
        const std::string archive = m_folder.string() + "/" + name;
        // EXPECT is used because an ASSERT cannot appear in a function that returns a value. On
        // failure the path still comes back, and the import that follows fails as well.
        EXPECT_TRUE(kdb_archive_pack(archive, m_source_folder, {"_null"}));
        return archive;
    }
    // A state of the project's block "core" at the snapshot.
    void project_block(const std::string& snapshot) {
        // The block is addressed through the project's own naming, not through "_null" as in the
        // source service. It has no children and serves as existing content that an import must
        // replace, keep or leave untouched.
        KDB_PATH path(kdb().get_vlnv("core"));
        path.set_snapshot(snapshot);
        path.set_iteration(1);
        KDB_PATH names = path;
        names.set_model("names");
        KDB_BASIC_STATE state(path);
        state.put_model(KHD_TEST::create_names_model(names));
        ASSERT_TRUE(state.save(&kdb(), path));
    }
    // No iteration is set, so the question is whether the snapshot exists for the block at all.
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
        // The path is completed before the model name is set, since an imported path may arrive
        // without all of its parts. A model that cannot be loaded gives an empty list, the same as
        // a block without PARTITION assignments, so only a comparison with a non-empty list proves
        // that loading worked.
        KDB_PATH names = block;
        kdb().complete_path(names, 5);
        names.set_model("names");
        std::unique_ptr<KDB_MODEL> model(kdb().load_model(names));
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

// The target "core" takes the content of "_kdb_root", and each child becomes "core_" plus the CRC
// of "core_" and its old name. The imported list is expected with the target first and the
// children in the order of the parent's assignments.
TEST_F(KhdImport, ABlockWithTwoChildrenComesInUnderNewNamesAndAllOrNothing) {
    source_block("_kdb_root", "synthesized", {"ca", "cb"});
    source_block("ca", "synthesized");
    source_block("cb", "synthesized");
    const std::string archive = pack();
    project_block("final");
    // A leftover restore folder from an interrupted import is planted here. The import has to cope
    // with it, and at the end the whole folder must be gone, not just the new content.
    std::filesystem::create_directories(".tmp." + kdb().get_import_library_name() + "/stale");

    std::list<KDB_PATH> imported;
    TK_MESSAGES messages;
    // The fourth argument keeps the target's other snapshots when true, and the fifth tells that
    // the archive comes from a KDB file assignment. Both are off here.
    ASSERT_TRUE(db_utils().import_ip(archive, "core", imported, false, false));
    EXPECT_EQ(messages.size(), 0u);
    const std::string ca = "core_" + crc_hex("core_ca");
    const std::string cb = "core_" + crc_hex("core_cb");
    std::vector<std::string> names;
    for (const KDB_PATH& path : imported)
        names.push_back(path.get_name() + "@" + path.get_snapshot());
    EXPECT_EQ(names,
              (std::vector<std::string>{"core@synthesized", ca + "@synthesized", cb + "@synthesized"}));
    // The parent's values must be rewritten together with the child names; otherwise core would
    // still point at "ca" and "cb", which are not stored in the project under those names.
    EXPECT_EQ(partition_values(imported.front()), (std::vector<std::string>{ca, cb}));
    EXPECT_FALSE(has_snapshot("core", "final"));  // keep off: the target's other snapshots go
    KDB_BASIC_STATE state;
    KDB_PATH core = imported.front();
    kdb().complete_path(core, 5);
    // The imported mark is read from the stored state, which shows that it was saved and not only
    // set in memory.
    ASSERT_TRUE(state.load(&kdb(), core, true));
    EXPECT_TRUE(state.get_imported());
    // Success must also clean up: neither the restore folder in the working directory nor the
    // import library's folder in the project may remain.
    EXPECT_FALSE(std::filesystem::exists(".tmp." + kdb().get_import_library_name()));
    EXPECT_FALSE(
        std::filesystem::exists(kdb().get_root_directory() + "/_null/" + kdb().get_import_library_name()));
}

// The flat block's stored constraints at the snapshot: one per partition, each to an atom of it.
void store_flat_constraints(KDB_SERVICE& kdb, const KDB_VLNV& flat,
                            const std::vector<std::string>& partitions,
                            const std::string& snapshot = "synthesized") {
    // For partition "pr" this stores set_false_path from OPORT(pr 7 0) to NODE(pr 9) and the clock
    // "clk". The numbers are fixed so that only the partition name differs between constraints,
    // and the clock is there because it names no partition and must come through a rename
    // unchanged.
    KDB_PATH path(flat);
    path.set_snapshot(snapshot);
    path.set_iteration(1);
    path.set_model(CDB_CONSTRAINTS_MGR::get_model_name());
    auto* db = new CDB_CONSTRAINTS_DB();
    CDB_CONSTRAINTS& c = db->get_constraints();
    // Partition names are stored as symbols of the design namespace, not as plain text, so a
    // rename has to replace the symbol inside each object.
    const KSYM design = KSYM::use_namespace(DESIGN_NS::s_name);
    for (const std::string& partition : partitions) {
        const int id = c.add_constraint(CDB_CONSTRAINTS_MGR::command_symbol("set_false_path"));
        c.add_serialized_option(id, "-from",
                                {CDB_CONSTRAINT_SOBJ::OPORT{KSYM::use(design, partition), 7, 0}});
        c.add_serialized_option(id, "-to",
                                {CDB_CONSTRAINT_SOBJ::NODE{KSYM::use(design, partition), 9},
                                 CDB_CONSTRAINTS_MGR::get_clock("clk")});
    }
    KDB_PDB_MODEL<CDB_CONSTRAINTS_DB> model(db, CDB_CONSTRAINTS_MGR::get_model_name(), path);
    ASSERT_TRUE(kdb.save_model(model));
}

// Per stored constraint at the snapshot, the partitions its objects name ("clk" for the clock).
std::vector<std::vector<std::string>> flat_constraint_partitions(
    KDB_SERVICE& kdb, const KDB_VLNV& flat, const std::string& snapshot = "synthesized") {
    // Reads the stored model back from the service, so it sees what an import saved. Each row
    // lists the printed objects of one constraint, in the order of the constraint ids.
    KDB_PATH path(flat);
    path.set_snapshot(snapshot);
    kdb.complete_path(path, 5);
    path.set_model(CDB_CONSTRAINTS_MGR::get_model_name());
    std::unique_ptr<KDB_MODEL> model(kdb.load_model(path));
    // The cast gives null both for a model of another type and for a model that was not loaded,
    // and the caller then gets no rows at all.
    auto* constraints = dynamic_cast<KDB_PDB_MODEL<CDB_CONSTRAINTS_DB>*>(model.get());
    std::vector<std::vector<std::string>> out;
    if (constraints == nullptr)
        return out;
    const CDB_CONSTRAINTS& c = constraints->get_payload()->get_constraints();
    for (const int id : c.get_ids()) {
        // The reference stays valid because the outer vector does not grow again until the next
        // constraint is reached.
        std::vector<std::string>& names = out.emplace_back();
        for (const auto& option : c.get(id).serialized_options)
            for (const CDB_CONSTRAINT_SERIALIZED& object : option.second) {
                std::ostringstream text;
                // An option's object is a variant. The generic lambda prints whichever alternative
                // it holds, giving texts such as "NODE(pr 9)", or "clk" for a clock.
                boost::apply_visitor([&](const auto& value) { text << value; }, object);
                names.push_back(text.str());
            }
    }
    return out;
}

// Three fates are covered at once. "pr" is still in the new core, so its constraint takes the new
// name; "old" has no counterpart, so its constraint is removed with one 20855; "u_top" is not part
// of core and stays as it is. Three stored constraints thus become two rows.
TEST_F(KhdImport, TheFlatBlocksConstraintsFollowTheRenamedPartitionsAndLoseTheLeftOutOnes) {
    // The project's core holds pr and old; the archive's core holds pr only, which comes in renamed.
    write_block(kdb(), kdb().get_vlnv("core"), "synthesized", {"pr", "old"});
    write_block(kdb(), kdb().get_vlnv("pr"), "synthesized", {});
    write_block(kdb(), kdb().get_vlnv("old"), "synthesized", {});
    const KDB_VLNV flat = m_design->get_flat_block_vlnv();
    // The constraints must be stored after the project's blocks and before the import, because the
    // import rewrites what it finds in the flat block at that moment.
    store_flat_constraints(kdb(), flat, {"pr", "old", "u_top"});
    source_block("_kdb_root", "synthesized", {"pr"});
    source_block("pr", "synthesized");
    const std::string archive = pack();

    std::list<KDB_PATH> imported;
    TK_MESSAGES messages;
    ASSERT_TRUE(db_utils().import_ip(archive, "core", imported, false, false));
    const std::string pr = "core_" + crc_hex("core_pr");
    using ROWS = std::vector<std::vector<std::string>>;
    EXPECT_EQ(flat_constraint_partitions(kdb(), flat),
              (ROWS{{"OPORT(" + pr + " 7 0)", "NODE(" + pr + " 9)", "clk"},
                    {"OPORT(u_top 7 0)", "NODE(u_top 9)", "clk"}}));
    ASSERT_EQ(messages.count(20855), 1u);
    EXPECT_EQ(messages.with_id(20855).front().text,
              "The set_false_path constraint targets partition \"old\", which the imported block replaced "
              "without a partition at its place. The constraint is removed.");
}

// With -keep over a core that keeps its "final", the flat block's constraints follow pr's new name at
// "synthesized", where the imported core names it, and keep pr at "final", where the kept core still does.
TEST_F(KhdImport, AnImportThatKeepsSnapshotsRenamesOnlyWhereTheImportedSnapshotsNameTheNewPartition) {
    // Both snapshots start out identical, so a difference after the import can only come from the
    // import treating them separately.
    for (const char* snapshot : {"synthesized", "final"}) {
        write_block(kdb(), kdb().get_vlnv("core"), snapshot, {"pr"});
        write_block(kdb(), kdb().get_vlnv("pr"), snapshot, {});
    }
    const KDB_VLNV flat = m_design->get_flat_block_vlnv();
    store_flat_constraints(kdb(), flat, {"pr", "u_top"}, "synthesized");
    store_flat_constraints(kdb(), flat, {"pr", "u_top"}, "final");
    source_block("_kdb_root", "synthesized", {"pr"});
    source_block("pr", "synthesized");
    const std::string archive = pack();

    std::list<KDB_PATH> imported;
    TK_MESSAGES messages;
    // With the keep argument true, core's "final" survives and still names "pr", so a constraint
    // renamed there would point at a partition that core does not have at that snapshot.
    ASSERT_TRUE(db_utils().import_ip(archive, "core", imported, true, false));
    EXPECT_TRUE(has_snapshot("core", "final"));
    const std::string pr = "core_" + crc_hex("core_pr");
    using ROWS = std::vector<std::vector<std::string>>;
    EXPECT_EQ(flat_constraint_partitions(kdb(), flat, "synthesized"),
              (ROWS{{"OPORT(" + pr + " 7 0)", "NODE(" + pr + " 9)", "clk"},
                    {"OPORT(u_top 7 0)", "NODE(u_top 9)", "clk"}}));
    EXPECT_EQ(flat_constraint_partitions(kdb(), flat, "final"),
              (ROWS{{"OPORT(pr 7 0)", "NODE(pr 9)", "clk"}, {"OPORT(u_top 7 0)", "NODE(u_top 9)", "clk"}}));
    // No constraint lost its partition at either snapshot, so the import has nothing to report.
    EXPECT_EQ(messages.size(), 0u);
}

// The flat block's constraints on a block's atoms stay where every netlist the import stores names the
// atom as one stored before did (the same netlist at fewer snapshots); one on an atom that is now of
// another kind, or that the new netlist lacks, goes with 20856.
TEST_F(KhdImport, ConstraintsStayOnAtomsTheImportedNetlistStillNames) {
    // SetUp registers the names handler only; the netlists stored below need this one in the
    // source service too.
    m_source->register_handler(new ATMX_ATOM_MODEL_HANDLER(), {});
    // Returns the result of the save instead of asserting inside, so callers can assert in the
    // test body and stop the test itself.
    const auto write_netlist = [](KDB_SERVICE& service, const KDB_VLNV& block, const std::string& snapshot,
                                  const std::vector<CDB_ATOM_TYPE>& types) {
        KDB_PATH path(block);
        path.set_snapshot(snapshot);
        path.set_iteration(1);
        KDB_PATH names = path;
        names.set_model("names");
        KDB_PATH atoms = path;
        atoms.set_model("netlist");
        auto netlist = std::make_unique<CDB_ATOM_NETLIST>();
        for (const CDB_ATOM_TYPE type : types)
            netlist->add_node(CDB_ATOM_FACTORY::create_node(type));
        CDB_ATOM_ID next = 0;
        // Numbering starts at 0, so three nodes get ids 0, 1 and 2, the ids that the constraints
        // below refer to. The callback is empty because nothing holds the old ids yet.
        netlist->reindex_ids(next, [](CDB_ATOM_ID, CDB_ATOM_ID) {});
        KDB_BASIC_STATE state(path);
        state.put_model(KHD_TEST::create_names_model(names));
        state.put_model(new CDB_ATOM_KDB_MODEL(atoms, std::move(netlist)));
        state.set_validity(0);
        return state.save(&service, path);
    };
    // The netlist each project block starts with. Against it, "retyped" replaces the FF at id 1
    // with a CLKBUF and loses that constraint, and "shorter" has no atom at id 2 and loses that
    // one.
    const std::vector<CDB_ATOM_TYPE> stored = {CDB_ATOM_TYPE_LCELL_COMB, CDB_ATOM_TYPE_FF,
                                               CDB_ATOM_TYPE_LCELL_COMB};
    const struct {
        const char* block;
        std::vector<CDB_ATOM_TYPE> archived;
        std::vector<int> dropped;  // atom ids whose constraint goes
    } cases[] = {
        {"same", stored, {}},
        {"retyped", {CDB_ATOM_TYPE_LCELL_COMB, CDB_ATOM_TYPE_CLKBUF, CDB_ATOM_TYPE_LCELL_COMB}, {1}},
        {"shorter", {CDB_ATOM_TYPE_LCELL_COMB, CDB_ATOM_TYPE_FF}, {2}},
    };
    // Each block at "synthesized" and "final"; the flat block's constraints name each of their atoms.
    const KDB_VLNV flat = m_design->get_flat_block_vlnv();
    // The constraints exist at "synthesized" only, while each block is stored at two snapshots.
    // Since the import drops "final", the "same" row shows that having fewer snapshots is not by
    // itself a reason to remove a constraint.
    KDB_PATH constraints_path(flat);
    constraints_path.set_snapshot("synthesized");
    constraints_path.set_iteration(1);
    constraints_path.set_model(CDB_CONSTRAINTS_MGR::get_model_name());
    auto* db = new CDB_CONSTRAINTS_DB();
    const KSYM design = KSYM::use_namespace(DESIGN_NS::s_name);
    for (const auto& c : cases) {
        for (const char* snapshot : {"synthesized", "final"})
            ASSERT_TRUE(write_netlist(kdb(), kdb().get_vlnv(c.block), snapshot, stored));
        // Three blocks with three atoms each give nine constraints, one object per constraint, so
        // a removed constraint can be traced to exactly one atom.
        for (uint32_t id = 0; id < 3; ++id) {
            const int constraint =
                db->get_constraints().add_constraint(CDB_CONSTRAINTS_MGR::command_symbol("set_false_path"));
            db->get_constraints().add_serialized_option(
                constraint, "-to", {CDB_CONSTRAINT_SOBJ::NODE{KSYM::use(design, c.block), id}});
        }
    }
    KDB_PDB_MODEL<CDB_CONSTRAINTS_DB> model(db, CDB_CONSTRAINTS_MGR::get_model_name(), constraints_path);
    ASSERT_TRUE(kdb().save_model(model));

    // Gathered over all three imports in the order the constraints were added and compared once at
    // the end: 3 rows for "same", 2 for "retyped" and 2 for "shorter". This also shows that an
    // import leaves the constraints of the other blocks alone.
    std::vector<std::vector<std::string>> kept;
    for (const auto& c : cases) {
        fresh_source();
        // fresh_source() started a new service, so the netlist handler registered at the top of
        // the test is no longer there.
        m_source->register_handler(new ATMX_ATOM_MODEL_HANDLER(), {});
        // The archived netlist belongs to the root block, because the root is what replaces the
        // target named in import_ip.
        ASSERT_TRUE(write_netlist(*m_source, KDB_VLNV("_null", "_null", "_kdb_root", "1.0"), "synthesized",
                                  c.archived));
        std::list<KDB_PATH> imported;
        TK_MESSAGES messages;
        ASSERT_TRUE(db_utils().import_ip(pack(), c.block, imported, false, false)) << c.block;
        // However many atoms are affected, an import posts a single 20856 that carries the count;
        // when nothing is dropped it stays silent.
        ASSERT_EQ(messages.count(20856), c.dropped.empty() ? 0u : 1u) << c.block;
        if (!c.dropped.empty())
            EXPECT_EQ(messages.with_id(20856).front().text,
                      std::to_string(c.dropped.size()) + " constraints named nodes of partition \"" +
                          c.block +
                          "\", whose netlist the imported block replaced. The constraints are removed.");
        for (uint32_t id = 0; id < 3; ++id)
            if (std::find(c.dropped.begin(), c.dropped.end(), static_cast<int>(id)) == c.dropped.end())
                kept.push_back({"NODE(" + std::string(c.block) + " " + std::to_string(id) + ")"});
    }
    EXPECT_EQ(flat_constraint_partitions(kdb(), flat), kept);
}

// The second child is the bad one, so the root and "ca" are already good when the failure is met.
// The result must still be all or nothing.
TEST_F(KhdImport, AFailedChildLeavesTheTargetAsItWas) {
    source_block("_kdb_root", "synthesized", {"ca", "cb"});
    source_block("ca", "synthesized");
    // Child cb holds a state without any names model.
    KDB_PATH cb(KDB_VLNV("_null", "_null", "cb", "1.0"));
    // The state is complete except for its names model, so packing succeeds and the fault only
    // comes to light during the import.
    cb.set_snapshot("synthesized");
    cb.set_iteration(1);
    KDB_BASIC_STATE empty(cb);
    empty.set_validity(0);
    ASSERT_TRUE(empty.save(m_source.get(), cb));
    const std::string archive = pack();
    project_block("final");
    project_block("synthesized");
    // The listing is taken after both project snapshots exist, so it shows a lost file as well as
    // an added one.
    const std::vector<std::string> before = files_below(kdb().get_root_directory());

    // The list starts with one entry to show that a failed import neither adds to the caller's
    // list nor clears it.
    std::list<KDB_PATH> imported{KDB_PATH("earlier")};
    TK_MESSAGES messages;
    EXPECT_FALSE(db_utils().import_ip(archive, "core", imported, false, false));
    EXPECT_EQ(messages.count(18634), 1u);
    EXPECT_EQ(imported.size(), 1u);
    EXPECT_EQ(files_below(kdb().get_root_directory()), before);
    EXPECT_TRUE(has_snapshot("core", "final"));
}

TEST_F(KhdImport, RefusedArchivesPostTheirErrorAndChangeNothing) {
    // The last argument marks the root SDC-preserved, which is the only thing wrong with this
    // archive; the end of the test imports it after all.
    source_block("_kdb_root", "synthesized", {}, true);
    const std::string preserved = pack("preserved.kdb");
    std::filesystem::remove_all(m_source_folder);
    // The service is started on an emptied folder so that the second archive holds "other" alone
    // and has no root block.
    m_source = kdb_start_service("source", m_source_folder, true);
    m_source->register_handler(new HDB_MODEL_HANDLER(), {});
    source_block("other", "synthesized");
    const std::string no_root = pack("no_root.kdb");
    project_block("final");
    const std::vector<std::string> before = files_below(kdb().get_root_directory());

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
    // Keeping snapshots is requested here, so the refusals cannot be explained by the handling of
    // "final". The file listing is checked after each archive, and a later row therefore starts
    // from the same project.
    for (const CASE& c : cases) {
        std::list<KDB_PATH> imported;
        TK_MESSAGES messages;
        EXPECT_EQ(db_utils().import_ip(c.archive, "core", imported, true, c.from_kdb_file), c.imported)
            << c.archive;
        EXPECT_EQ(messages.count(c.id), 1u) << c.archive;
        EXPECT_EQ(files_below(kdb().get_root_directory()), before) << c.archive;
    }
    std::list<KDB_PATH> imported;
    // The same file that was refused with 19112 is accepted once the last argument says it comes
    // from a KDB file assignment, so that refusal depends on the caller and not only on the
    // archive.
    EXPECT_TRUE(db_utils().import_ip(preserved, "core", imported, true, true));
    EXPECT_TRUE(has_snapshot("core", "final"));  // kept
}

// Unsafe or damaged archives: 18634, nothing written in the project nor beside the restore folder.
TEST_F(KhdImport, UnsafeArchivesAreRefusedWithoutWritingAnything) {
    source_block("_kdb_root", "synthesized");
    // A real entry name and its real bytes form the good part of each archive below, so the extra
    // entry is what sets the rows apart.
    std::string good = files_below(m_source_folder).front();
    std::string state_bytes;
    {
        // Binary mode keeps the bytes exactly as stored, and the enclosing block closes the stream
        // before the bytes are used.
        std::ifstream in(m_source_folder + "/" + good, std::ios::binary);
        state_bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    struct CASE {
        const char* what;
        // Entries added after the good one, with their kind. "duplicate" repeats the good name
        // itself, so it needs no odd path to be refused.
        std::vector<std::pair<std::string, KDB_ARCHIVE_ENTRY_KIND>> extra;
    } cases[] = {
        {"parent", {{"../x", KDB_ARCHIVE_ENTRY_KIND::FILE}}},
        {"absolute", {{"/abs", KDB_ARCHIVE_ENTRY_KIND::FILE}}},
        {"backslash", {{"a\\..\\b", KDB_ARCHIVE_ENTRY_KIND::FILE}}},
        {"link", {{"_null/_null/l", KDB_ARCHIVE_ENTRY_KIND::LINK}}},
        {"duplicate", {{good, KDB_ARCHIVE_ENTRY_KIND::FILE}}},
    };
    // The listing covers the whole test folder and not just the project, so a file written beside
    // the restore folder or next to the archive is noticed too.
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
        // The archive lies inside the folder being compared, so it has to be removed before the
        // listing is taken.
        std::filesystem::remove(archive);
        EXPECT_EQ(files_below(m_folder.string()), project_before) << c.what;
        // An absolute entry name would land outside the folder that the listing covers, so it
        // needs a check of its own.
        EXPECT_FALSE(std::filesystem::exists("/abs"));
    }
    // Truncated and oversized: an entry declaring 1 TiB, and one past the size-to-stored ratio.
    KDB_ARCHIVE_WRITER writer;
    writer.add(good, state_bytes);
    const std::string bytes = writer.bytes();
    // Returns a copy of the archive in which only the declared size of the first entry is changed;
    // the stored content stays as it was, so declaration and content disagree.
    auto with_size = [&](uint64_t size) {
        std::string out = bytes;
        // Position of the entry's eight-byte size field. The name precedes the field, which is why
        // its length is part of the sum; a change of the archive layout has to be followed here.
        const size_t at = 8 + 4 + 2 + good.size() + 1;
        // The size is written lowest byte first. 1 << 40 sets byte 5 to 1 and the others to 0,
        // while 3 << 30 is 0xC0000000 and sets byte 3 to 0xC0.
        for (int i = 0; i < 8; ++i)
            out[at + static_cast<size_t>(i)] = static_cast<char>((size >> (8 * i)) & 0xff);
        return out;
    };
    // Cutting in half loses a large part of the content, while dropping one byte checks that even
    // the last byte is missed.
    for (const std::string& damaged : {bytes.substr(0, bytes.size() / 2), bytes.substr(0, bytes.size() - 1),
                                       with_size(uint64_t(1) << 40), with_size(uint64_t(3) << 30)}) {
        const std::string archive = m_folder.string() + "/bad.kdb";
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before the import opens it.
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
    // The writer frames the entries correctly, so the archive itself reads well and the damage is
    // found only when the state files are opened.
    KDB_ARCHIVE_WRITER writer;
    writer.add("_null/_null/_kdb_root/1.0/synthesized/1/state.kdbs", "garbage");
    // Added second, under a snapshot name no other test uses, yet this is the file the refusal
    // names. One damaged file is enough to refuse the archive, so just one sub-message is
    // expected.
    writer.add("_null/_null/_kdb_root/1.0/odd_name/1/state.kdbs", "garbage");
    const std::string archive = m_folder.string() + "/odd.kdb";
    ASSERT_TRUE(writer.write(archive));
    project_block("final");
    const std::vector<std::string> before = files_below(kdb().get_root_directory());
    std::list<KDB_PATH> imported;
    TK_MESSAGES messages;
    EXPECT_FALSE(db_utils().import_ip(archive, "core", imported, false, false));
    ASSERT_EQ(messages.count(18634), 1u);
    const MSG_RECORD refusal = messages.with_id(18634)[0];
    ASSERT_EQ(refusal.subs.size(), 1u);
    EXPECT_EQ(refusal.subs[0].text,
              "Damaged file in the archive: _null/_null/_kdb_root/1.0/odd_name/1/state.kdbs.");
    EXPECT_EQ(files_below(kdb().get_root_directory()), before);
    EXPECT_TRUE(imported.empty());
    EXPECT_FALSE(std::filesystem::exists(".tmp." + kdb().get_import_library_name()));
}

// A whole archive whose block holds a damaged netlist (a byte flipped, cut in half, emptied) is refused
// with 18634 naming the archive and the file before anything moves into the project; the whole netlist
// comes in.
TEST_F(KhdImport, ADamagedModelInsideTheArchiveIsRefusedBeforeAnythingMoves) {
    // Without this handler the source service would know names models only, and this test depends
    // on a stored netlist file.
    m_source->register_handler(new ATMX_ATOM_MODEL_HANDLER(), {});
    KDB_PATH path(KDB_VLNV("_null", "_null", "_kdb_root", "1.0"));
    path.set_snapshot("synthesized");
    path.set_iteration(1);
    KDB_PATH names = path;
    names.set_model("names");
    KDB_PATH atoms = path;
    atoms.set_model("netlist");
    auto netlist = std::make_unique<CDB_ATOM_NETLIST>();
    // Sixteen atoms give the netlist file some body, so that half of it and its middle byte are
    // meaningful places to damage.
    for (int k = 0; k < 16; ++k)
        netlist->add_node(CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_LCELL_COMB));
    KDB_BASIC_STATE state(path);
    state.put_model(KHD_TEST::create_names_model(names));
    state.put_model(new CDB_ATOM_KDB_MODEL(atoms, std::move(netlist)));
    state.set_validity(0);
    ASSERT_TRUE(state.save(m_source.get(), path));
    // The folder levels are library, library, block, version, snapshot and iteration, followed by
    // the model's file. The bytes are changed directly in this file, so the state file beside it
    // still describes a complete block.
    const std::string file = m_source_folder + "/_null/_null/_kdb_root/1.0/synthesized/1/netlist.katm";
    std::string whole;
    {
        std::ifstream in(file, std::ios::binary);
        whole.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Guards the damage below: with a very short file, flipping the middle or cutting in half
    // could amount to the same as emptying it.
    ASSERT_GT(whole.size(), 16u);
    std::string flipped = whole;
    // The complement changes all eight bits, so the byte differs whatever its value was.
    flipped[flipped.size() / 2] = static_cast<char>(~flipped[flipped.size() / 2]);
    project_block("final");
    const std::vector<std::string> before = files_below(kdb().get_root_directory());
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {{"flipped", flipped}, {"half", whole.substr(0, whole.size() / 2)}, {"empty", ""}};
    for (const auto& c : cases) {
        // Overwrites the netlist in the source folder, and the stream closes before pack() reads
        // the folder. Each row writes its complete content, so damage from an earlier row does not
        // carry over.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.bytes;
        const std::string archive = pack();
        std::list<KDB_PATH> imported;
        TK_MESSAGES messages;
        EXPECT_FALSE(db_utils().import_ip(archive, "core", imported, false, false)) << c.what;
        ASSERT_EQ(messages.count(18634), 1u) << c.what;
        const MSG_RECORD refusal = messages.with_id(18634)[0];
        // The main message names the archive with its full path, and the single sub-message names
        // the file by its path inside the archive.
        EXPECT_EQ(refusal.text, "Failed to restore Partition Database File '" + archive + "'.");
        ASSERT_EQ(refusal.subs.size(), 1u) << c.what;
        EXPECT_EQ(refusal.subs[0].text,
                  "Damaged file in the archive: _null/_null/_kdb_root/1.0/synthesized/1/netlist.katm.");
        EXPECT_TRUE(imported.empty());
        // "final" is in the project from the start, so this comparison also shows that the import
        // did not clear the target before it had checked the archive.
        EXPECT_EQ(files_below(kdb().get_root_directory()), before) << c.what;
        EXPECT_FALSE(std::filesystem::exists(".tmp." + kdb().get_import_library_name()));
    }
    // The original bytes go back as a counter-check: the same project, block and file layout now
    // import, so the refusals above came from the damage. With keep off, "final" goes this time.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << whole;
    std::list<KDB_PATH> imported;
    EXPECT_TRUE(db_utils().import_ip(pack(), "core", imported, false, false));
    EXPECT_FALSE(has_snapshot("core", "final"));
}

// The target a user names is checked before anything is written: 18820 with the name as given.
TEST_F(KhdImport, AnIllegalTargetIsRefusedBeforeAnythingIsWritten) {
    // The archive is a good one, so the target name is the only reason for a refusal.
    source_block("_kdb_root", "synthesized", {"ca"});
    source_block("ca", "synthesized");
    const std::string archive = pack();
    // Taken over the whole test folder, since a target such as "_compiler/../../x" points outside
    // the project.
    const std::vector<std::string> before = files_below(m_folder.string());
    // The names cover a blank, a hierarchy separator, the prefix of the temporary folders, a
    // parent folder on its own, and parent steps inside names that look like paths.
    for (const char* target : {"a b", "x|y", ".tmp.zz", "..", "_compiler/../../x", "v/l/../1.0"}) {
        std::list<KDB_PATH> imported;
        TK_MESSAGES messages;
        EXPECT_FALSE(db_utils().import_ip(archive, target, imported, false, false)) << target;
        // Exactly one message is allowed, so the name is refused before the archive can produce
        // messages of its own.
        ASSERT_EQ(messages.size(), 1u) << target;
        EXPECT_EQ(messages.all()[0].id, 18820u) << target;
        EXPECT_EQ(messages.all()[0].text, std::string("Illegal partition name \"") + target + "\".");
        EXPECT_TRUE(imported.empty());
        EXPECT_EQ(files_below(m_folder.string()), before) << target;
    }
    // An underscore and a digit are legal, so the check does not simply refuse whatever differs
    // from "core".
    std::list<KDB_PATH> imported;
    EXPECT_TRUE(db_utils().import_ip(archive, "core_2", imported, false, false));
}

// With the INI switch on, the project's entity rebindings apply to the imported block's names as it
// comes in (the switch is read once per process).
class KhdImportRebinding : public KhdImport {
  protected:
    std::string settings() const override {
        // The target "i_ca" is the instance that source_block() creates for child "ca"; the two
        // spellings must stay in step.
        return "set_instance_assignment -name ENTITY_REBINDING new_entity -to \"i_ca\"\n";
    }
};

// The rebinding is looked up in the stored names model after the import, where instance "i_ca"
// must have the entity "new_entity". One 19806 is posted for it.
TEST_F(KhdImportRebinding, TheSwitchRebindsTheImportedNames) {
    // The switch must be set before the import runs; the scope object keeps it set for the rest of
    // the test.
    TK_INI_SCOPE ini{{"new_entity_rebind_during_import_ip", "on"}};
    source_block("_kdb_root", "synthesized", {"ca"});
    source_block("ca", "synthesized");
    const std::string archive = pack();
    std::list<KDB_PATH> imported;
    TK_MESSAGES messages;
    ASSERT_TRUE(db_utils().import_ip(archive, "core", imported, false, false));
    EXPECT_EQ(messages.count(19806), 1u);
    KDB_PATH names = imported.front();
    kdb().complete_path(names, 5);
    names.set_model("names");
    std::unique_ptr<KDB_MODEL> model(kdb().load_model(names));
    ASSERT_NE(model, nullptr);
    const HDB_INSTANCE_NAME* instance =
        static_cast<HDB_MODEL&>(*model).get_namespace()->get_root()->find_in_descendants("i_ca", false,
                                                                                         HDB_SCOPE_LOCAL);
    ASSERT_NE(instance, nullptr);
    ASSERT_NE(instance->get_source_component(), nullptr);
    EXPECT_EQ(instance->get_source_component()->get_name(), "new_entity");
}

// The latest snapshot is worked out from the entry names alone, which allows the check before an
// import without restoring the archive.
TEST_F(KhdImport, ArchiveContentListsEntriesForTheImportCheck) {
    source_block("_kdb_root", "final");
    const std::string archive = pack();
    AFM_FILE_INFO_LIST content;
    ASSERT_TRUE(content.content(archive));
    EXPECT_EQ(KHD_UTILS::get_latest_snapshot_in_archive(content.get_names()),
              KHD_SNAPSHOT(KHD_SNAPSHOT::FINALIZED));
    // A failed read must also empty the list. The object still holds the names from the first
    // archive here, so stale entries would show.
    EXPECT_FALSE(content.content(m_folder.string() + "/missing.kdb"));
    EXPECT_TRUE(content.get_names().empty());
}

// The check has three answers: true to import, false to skip the import and carry on, and no value
// when it cannot go ahead. Without a PRESERVE assignment in this project, an archive at "final" is
// simply accepted.
TEST_F(KhdImport, ImportCheckAgainstTheArchiveSnapshot) {
    struct CASE {
        const char* snapshot;
        std::optional<bool> result;
        unsigned id;
    } cases[] = {
        {"final", true, 0},
        {"wysiwyg", std::nullopt, 19935},
    };
    for (const CASE& c : cases) {
        // Each row needs an archive with a single snapshot, so the source folder is emptied and
        // the service started anew before the root is stored.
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
    // Only "other" is stored this time. An archive without the root block is reported with 18633
    // and yields no value.
    m_source = kdb_start_service("source", m_source_folder, true);
    m_source->register_handler(new HDB_MODEL_HANDLER(), {});
    source_block("other", "final");
    TK_MESSAGES messages;
    EXPECT_EQ(db_utils().check_ip_before_import("core", "u_core", pack()), std::nullopt);
    EXPECT_EQ(messages.count(18633), 1u);
}

// The archive has a root block, but it also holds a block with the project's design name, and that
// makes it a full design. The message shows the file name without its folder.
TEST_F(KhdImport, AFullDesignArchiveIsRefusedByItsFileName) {
    source_block("_kdb_root", "synthesized");
    source_block(kdb().get_design_name(), "synthesized");
    const std::string archive = pack("design.kdb");
    std::list<KDB_PATH> imported;
    TK_MESSAGES messages;
    EXPECT_FALSE(db_utils().import_ip(archive, "core", imported, false, false));
    const std::vector<MSG_RECORD> refused = messages.with_id(18633);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].text,
              "The Korvane Database File \"design.kdb\" contains a full design and cannot be imported "
              "with the import_block command, or as a KDB File Partition assignment.");
    EXPECT_TRUE(imported.empty());
}

// Every state under the paths passes the version gate; the first one refused ends it with 18640.
TEST_F(KhdImport, VersionGateOfTheRestoredStates) {
    // Fixes the running version for the table. Here a refusal posts the reason first, if there is
    // one, and then 18640, which names the file and its version.
    ver_set_current_version("4.0.0", 40);
    struct CASE {
        bool compatible;
        const char* version;
        int index;
        bool accepted;
        // The last two rows separate the two inputs. A state not marked compatible is refused at
        // 3.0.0 although it is only one major release back, while the same mark does no harm when
        // the version equals the running one.
        std::vector<unsigned> ids;
    } cases[] = {
        {true, "1.0.0", 10, true, {}},
        {true, "0.9.0", 9, false, {18641, 18640}},
        {true, "4.1.0", 41, false, {18642, 18640}},
        {true, "3.0.0", -1, false, {18640}},
        {false, "3.0.0", 30, false, {18640}},
        {false, "4.0.0", 40, true, {}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.version);
        fresh_source();
        versioned_root(c.compatible, c.version, c.index);
        // The flag starts as the opposite of the expected value, so it can only be right
        // afterwards if the call wrote it.
        bool compatible = !c.compatible;
        TK_MESSAGES messages;
        EXPECT_EQ(KHD_EXPORT_IMPORT::check_version_compatibility(
                      "core.kdb", *m_source, {KDB_PATH(KDB_VLNV("_null", "_null", "_kdb_root", "1.0"))},
                      compatible),
                  c.accepted);
        EXPECT_EQ(compatible, c.compatible);
        std::vector<unsigned> ids;
        for (const MSG_RECORD& record : messages.all())
            ids.push_back(record.id);
        EXPECT_EQ(ids, c.ids);
        // Checks the text only for rows that expect messages; the exact id list has already been
        // compared.
        if (!c.ids.empty() && messages.count(18640) == 1) {
            EXPECT_EQ(messages.with_id(18640)[0].text,
                      "The Korvane Partition Database File 'core.kdb' was generated using version '" +
                          std::string(c.version) +
                          "', which cannot be read by the current version of the Korvane Crest software. "
                          "Regenerate 'core.kdb' using the current version of the Korvane Crest Software.");
        }
    }
    // No path, or a path without states: false, silently, the flag as the caller set it.
    bool compatible = true;
    TK_MESSAGES messages;
    EXPECT_FALSE(KHD_EXPORT_IMPORT::check_version_compatibility("core.kdb", *m_source, {}, compatible));
    EXPECT_FALSE(KHD_EXPORT_IMPORT::check_version_compatibility(
        "core.kdb", *m_source, {KDB_PATH(KDB_VLNV("_null", "_null", "nothing", "1.0"))}, compatible));
    EXPECT_TRUE(compatible);
    EXPECT_EQ(messages.size(), 0u);
    // Puts the version back for the tests that follow, as it is not tied to this test's project.
    ver_set_current_version("", 40);
}

// Forced imports skip the version rule with one warning per process.
TEST(KhdVersionGate, ForcedImportWarnsOncePerProcess) {
    // Both calls would be refused by the normal rule: index 1 is four major releases back and
    // index -1 is invalid. The one warning quotes "0.1.0", the version of the first call.
    ver_set_current_version("4.0.0", 40);
    TK_INI_SCOPE ini{{"khd_force_bak_import", "on"}};
    TK_MESSAGES messages;
    EXPECT_TRUE(KHD_EXPORT_IMPORT::is_version_compatible("0.1.0", 1));
    EXPECT_TRUE(KHD_EXPORT_IMPORT::is_version_compatible("", -1));
    const std::vector<MSG_RECORD> warned = messages.with_id(18639);
    ASSERT_EQ(warned.size(), 1u);
    EXPECT_EQ(warned[0].type, MSG_POST_TYPE_WARNING);
    EXPECT_EQ(warned[0].text,
              "Skipping database version check for import of database files from  '0.1.0'. The "
              "imported database might be incompatible with current version of the software.");
    // The second forced call adds nothing at all, neither the warning again nor another message.
    EXPECT_EQ(messages.size(), 1u);
    ver_set_current_version("", 40);
}

// The import check against the project's PRESERVE assignments and what its database holds.
class KhdImportCheck : public KhdImport {
  protected:
    std::string settings() const override {
        // Partition "u_core" is to be preserved at "final". The tests below then vary the
        // archive's snapshot and whether the project really holds "final".
        return "set_instance_assignment -name PRESERVE final -to u_core\n";
    }
    // Starts from an empty source each time, so the archive holds exactly one snapshot. The file
    // is named after it, and that name is what the expected message texts quote.
    std::string archive_at(const std::string& snapshot) {
        fresh_source();
        source_block("_kdb_root", snapshot);
        return pack(snapshot + ".kdb");
    }
};

TEST_F(KhdImportCheck, ArchiveSnapshotAgainstThePreserveSnapshot) {
    // The entry ends in ".hdbx" and has one byte of content, so the older format has to be
    // recognised without a model that can be read.
    KDB_ARCHIVE_WRITER old_format;
    old_format.add("_null/_null/_kdb_root/1.0/final/1/names.hdbx", "x");
    const std::string hdbx = m_folder.string() + "/old.kdb";
    ASSERT_TRUE(old_format.write(hdbx));
    const std::string synthesized = archive_at("synthesized");
    const std::string final_archive = archive_at("final");
    struct CASE {
        const char* what;
        std::string hpath;
        std::string archive;
        bool project_final;
        std::optional<bool> result;
        std::vector<unsigned> ids;
    } cases[] = {
        {"older format", "u_core", hdbx, true, std::nullopt, {20065}},
        {"no final state in the project", "u_core", synthesized, false, true, {}},
        {"preserved later than the archive", "u_core", synthesized, true, false, {19937}},
        {"preserved no later than the archive", "u_core", final_archive, true, std::nullopt, {19936}},
        {"below a preserved partition",
         "u_core|sub",
         m_folder.string() + "/missing.kdb",
         true,
         std::nullopt,
         {19934}},
    };
    // The rows share one project, so each one first brings "final" into the state it asks for,
    // storing it only if absent and deleting it otherwise. The order of the rows therefore does
    // not matter.
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.project_final && !has_snapshot("core", "final"))
            project_block("final");
        if (!c.project_final) {
            KDB_PATH path(kdb().get_vlnv("core"));
            path.set_snapshot("final");
            kdb().delete_path(path);
        }
        TK_MESSAGES messages;
        // The row below a preserved partition names an archive that does not exist and still gets
        // only 19934, so the hierarchy is judged before the archive is opened.
        EXPECT_EQ(db_utils().check_ip_before_import("core", c.hpath, c.archive), c.result);
        std::vector<unsigned> ids;
        for (const MSG_RECORD& record : messages.all())
            ids.push_back(record.id);
        EXPECT_EQ(ids, c.ids);
    }
    // The last row left "final" in the project, so the call repeats the "preserved later" case,
    // this time to check the warning's type and wording.
    TK_MESSAGES messages;
    EXPECT_EQ(db_utils().check_ip_before_import("core", "u_core", synthesized), false);
    EXPECT_EQ(messages.with_id(19937)[0].type, MSG_POST_TYPE_WARNING);
    EXPECT_EQ(
        messages.with_id(19937)[0].text,
        "Partition 'core' is assigned to a Partition Database File 'synthesized.kdb' that was exported at "
        "the "
        "'synthesized' snapshot. This partition also has a preservation setting of 'final'. The Partition "
        "Database File 'synthesized.kdb' will be ignored and partition will be preserved at 'final' from "
        "the preserved results.");
}

// First calls the snapshot comparison directly, then runs the full check on the same design. The
// direct calls show that the PRESERVE snapshot only counts once the project's database holds it.
TEST_F(KhdImportCheck, PreservedSnapshotCheckOnItsOwnAndItsDebugLevels) {
    const KHD_SNAPSHOT final_snapshot(KHD_SNAPSHOT::FINALIZED);
    const KHD_SNAPSHOT synthesized(KHD_SNAPSHOT::SYNTHESIZED);
    // Fixes the preserved snapshot at "final", so the archive's snapshot is the only thing that
    // varies between calls.
    const auto check = [&](const KHD_SNAPSHOT& archive) {
        return KHD_CHECK_DESIGN::check_ip_import_against_preserved_snapshot(*m_design, final_snapshot,
                                                                            archive, "core", "x.kdb");
    };
    {
        TK_MESSAGES messages;
        EXPECT_EQ(check(synthesized), true);  // no "final" state of core in the project
        EXPECT_EQ(messages.size(), 0u);
    }
    project_block("final");
    {
        TK_MESSAGES messages;
        // An archive at an earlier snapshot gives false, meaning carry on without it. An archive
        // at the preserved snapshot itself gives no value, and each case posts its own message.
        EXPECT_EQ(check(synthesized), false);
        EXPECT_EQ(check(final_snapshot), std::nullopt);
        EXPECT_EQ(messages.count(19937), 1u);
        EXPECT_EQ(messages.count(19936), 1u);
    }
    // The whole check through the engine: every debug line at levels 2 to 4.
    msg_clear_debug_lines();
    const std::string archive = archive_at("synthesized");
    TK_MESSAGES messages;
    EXPECT_EQ(db_utils().check_ip_before_import("core", "u_core", archive), false);
    // Lines with other tags are dropped, then level, text and order are compared as a whole, so an
    // added or moved debug line in this check has to be reflected here.
    std::vector<std::pair<int, std::string>> lines;
    for (const MSG_DEBUG_LINE& line : msg_debug_lines())
        if (line.tag == "KHD")
            lines.emplace_back(line.level, line.text);
    EXPECT_EQ(lines,
              (std::vector<std::pair<int, std::string>>{
                  {2, "check_ip_before_import on partition name:core hpath:u_core kdb file:" + archive},
                  {3, "Found kdb_snapshot:synthesized"},
                  {2, "... Found PRESERVE assignment of u_core at snapshot final"},
                  {3, "Preserve snapshot final is on disk."},
                  {3, "kdb < pres_snapshot, do not import but continue."}}));
}

}  // namespace khd_export_import_test

namespace khd_export_import_test {

// The design root { a { b }, c } with every state at "synthesized" and its SDC models filled, exported
// into a folder.
class KhdExport : public KHD_NETLIST_DESIGN {
  protected:
    // The order matters: the tree must exist before the states get their paths, and prepare() must
    // run before the SDC models are filled, because a derived fixture adds the files and entities
    // that filling collects.
    void SetUp() override {
        KHD_NETLIST_DESIGN::SetUp();
        build_tree(settings());
        // The root is not in this list and keeps the state that the tree was built with.
        for (KHD_PARTITION* partition : {m_a, m_b, m_c}) {
            KDB_PATH path(partition->get_vlnv());
            path.set_snapshot("synthesized");
            path.set_iteration(1);
            state_of(*partition).set_path(path);
        }
        prepare();
        ASSERT_TRUE(KHD_SDC_DIR_MODEL_UTILS::get_sdc_files_in_design(&flat(), false, false));
        m_export_folder = m_folder.string() + "/export";
        std::filesystem::create_directories(m_export_folder);
    }
    virtual std::string settings() const { return ""; }
    // Runs after the tree is built, before the SDC models are filled.
    virtual void prepare() {}
    // Returns the live state and not a copy. What a test sets here is seen by the export, and
    // marks the export leaves behind are seen by the test.
    KDB_STATE& state_of(const KHD_PARTITION& partition) {
        return *partition.get_state(KHD_PARTITION::s_unspecified).get_kdb_state();
    }
    // The exported blocks, in the order of the file list.
    std::vector<std::string> exported(const std::list<FIO_PATH>& files) {
        // The export folder is cut off the front and the block name is read from the rest, so the
        // exported top block appears as "_kdb_root" and its children under their own names.
        std::vector<std::string> names;
        for (const FIO_PATH& file : files)
            names.push_back(khd_vlnv_from_path(file.fullpath().substr(m_export_folder.size())).name);
        return names;
    }
    bool run(const std::string& block, KHD_EXPORT_IMPORT::KHD_EXPORT_BLOCK_SETTING setting,
             std::list<FIO_PATH>& files) {
        // Switched off because this design's service has no handler for those cache models; an
        // export with them included fails, which one test below checks by calling export_block
        // directly.
        TK_INI_SCOPE ini{{"dsgn_export_include_sin_cache_models", "off"}};
        return KHD_EXPORT_IMPORT::export_block(*m_design, m_export_folder, files, block,
                                               KDB_VLNV("_null", "_null", "_kdb_root", "1.0"), setting);
    }

    std::string m_export_folder;
};

// Follows one export all the way round: written to a folder, read back as a service, packed, and
// imported again as "core". Along the way the live design is checked for traces.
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
    // The block is asked for as "u_a" but stored as "_kdb_root", so the reports use the
    // partition's name while the file list shows the root name.
    ASSERT_TRUE(run("u_a", setting, files));
    EXPECT_EQ(exported(files), (std::vector<std::string>{"u_b", "_kdb_root"}));
    const std::vector<MSG_RECORD> reports = messages.with_id(20980);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].text.find("Partition \"u_b\" is exported."), 0u) << reports[0].text;
    EXPECT_EQ(reports[1].text.find("Partition \"u_a\" is exported."), 0u) << reports[1].text;
    // Marks the export put on the live states are taken back; the archive keeps them.
    EXPECT_FALSE(state_of(*m_b).get_internal());
    EXPECT_FALSE(state_of(*m_a).get_sdc_preserved());
    // The assignment is counted in the live namespace after the export; it must still be there
    // exactly once, neither removed for good nor put back twice.
    size_t auto_exports = 0;
    for (HDB_ASSIGNMENT* assignment : m_a->get_hdb().all_assignments())
        auto_exports += assignment->get_acf_type() == static_cast<ACF_VARIABLE_TYPE_ENUM>(182) ? 1 : 0;
    EXPECT_EQ(auto_exports, 1u);
    auto service = kdb_start_service("export", m_export_folder, false);
    KDB_BASIC_STATE child;
    KDB_PATH child_path(KDB_VLNV("_null", "_null", "u_b", "1.0"));
    child_path.set_snapshot("synthesized");
    child_path.set_iteration(1);
    // The child is loaded from the export folder itself, so its internal and SDC-preserved marks
    // are those that travel with the archive.
    ASSERT_TRUE(child.load(service.get(), child_path, true));
    EXPECT_TRUE(child.get_internal());
    EXPECT_TRUE(child.get_sdc_preserved());

    // The export packed and imported again as block "core": the child comes back renamed.
    std::vector<std::string> entries;
    // The extra 1 skips the slash after the folder, which makes the entry names relative to the
    // export folder.
    for (const FIO_PATH& file : files)
        entries.push_back(file.fullpath().substr(m_export_folder.size() + 1));
    const std::string archive = m_folder.string() + "/u_a.kdb";
    ASSERT_TRUE(kdb_archive_pack(archive, m_export_folder, entries));
    // Has no effect unless the environment variable is set, and then it overwrites an existing
    // file of that name.
    if (const char* seeds = std::getenv("KDB_ARCHIVE_SEED_DIR"))  // refreshes the fuzz seeds
        std::filesystem::copy_file(archive, std::string(seeds) + "/u_a.kdb",
                                   std::filesystem::copy_options::overwrite_existing);
    std::list<KDB_PATH> imported;
    // The last argument is true because a root marked SDC-preserved is otherwise refused with
    // 19112.
    ASSERT_TRUE(m_design->get_db_utils().import_ip(archive, "core", imported, false, true));
    std::vector<std::string> names;
    for (const KDB_PATH& path : imported)
        names.push_back(path.get_name());
    // The child was stored as "u_b" and comes back as "core_" plus the CRC of "core_u_b", the same
    // rule as for archives built by hand.
    EXPECT_EQ(names, (std::vector<std::string>{"core", "core_" + crc_hex("core_u_b")}));
}

// The metadata model travels in the archive only: the live state loses it when the export ends, a
// later save of the state writes no such file, and an import of the archive leaves it out.
TEST_F(KhdExport, TheMetadataModelStaysOutOfTheLiveDesignAndOfTheImport) {
    // The model is looked for in two ways: by model name in a live state, and by this file name
    // below a folder. The second also finds files that no live state knows about.
    const std::string stored = KHD_METADATA_STATE::MODEL_NAME + ".kdir";
    auto holds_metadata = [&](const KDB_STATE& state) {
        return std::any_of(state.get_models().begin(), state.get_models().end(), [](const KDB_MODEL* model) {
            return model->get_name() == KHD_METADATA_STATE::MODEL_NAME;
        });
    };
    auto stored_below = [&](const std::string& folder) {
        std::vector<std::string> found;
        for (const std::string& file : files_below(folder))
            if (FIO_PATH(file).filename() == stored)
                found.push_back(file);
        return found;
    };
    // Partitions whose instance already has a source component keep it; the others get "ent", and
    // a partition without an instance name is skipped.
    for (KHD_PARTITION* partition : {m_root, m_a, m_b, m_c})
        if (HDB_INSTANCE_NAME* instance = partition->get_instance_name();
            instance != nullptr && instance->get_source_component() == nullptr)
            instance->set_source_component(partition->get_hdb().create_source_component("ent"));
    KHD_EXPORT_IMPORT::KHD_EXPORT_BLOCK_SETTING setting;
    setting.metadata_options = {"project_information"};
    std::list<FIO_PATH> files;
    // Cleared just before the export, so the loop after it judges only lines written from here on.
    msg_clear_debug_lines();
    ASSERT_TRUE(run("u_a", setting, files));
    for (const MSG_DEBUG_LINE& line : msg_debug_lines())
        EXPECT_EQ(line.text.find("Failed to delete the generated KDB metadata model."), std::string::npos);
    // Two blocks are exported, but the metadata file is written once.
    EXPECT_EQ(stored_below(m_export_folder).size(), 1u);
    for (const KHD_PARTITION* partition : {m_root, m_a, m_b, m_c})
        EXPECT_FALSE(holds_metadata(state_of(*partition))) << partition->get_partition_name();

    KDB_SERVICE& kdb = *m_helper->service();
    const KDB_PATH path = state_of(*m_a).get_path();
    // Saves the live state again after the export; a metadata model still attached to it would now
    // be written to the project's database.
    ASSERT_TRUE(state_of(*m_a).save(&kdb, path));
    EXPECT_EQ(stored_below(kdb.get_root_directory()), std::vector<std::string>{});

    std::vector<std::string> entries;
    for (const FIO_PATH& file : files)
        entries.push_back(file.fullpath().substr(m_export_folder.size() + 1));
    const std::string archive = m_folder.string() + "/meta.kdb";
    ASSERT_TRUE(kdb_archive_pack(archive, m_export_folder, entries));
    std::list<KDB_PATH> imported;
    // The archive does contain the metadata file, so the empty listing afterwards shows that the
    // import left it out.
    ASSERT_TRUE(m_design->get_db_utils().import_ip(archive, "core", imported, false, true));
    EXPECT_EQ(stored_below(kdb.get_root_directory()), std::vector<std::string>{});
}

// Each refusal is made with a different setting: an unknown block in a plain export, and the root
// partition in a version-compatible one. Both must leave the file list and the folder empty.
TEST_F(KhdExport, RefusedBlocksWriteNothing) {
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
        ASSERT_EQ(messages.size(), 1u) << c.block;  // before any check
        EXPECT_EQ(messages.all()[0].id, c.id) << c.block;
        EXPECT_TRUE(files.empty());
        EXPECT_TRUE(std::filesystem::is_empty(m_export_folder));
    }
    // Without an "hsd" handler the SIN cache models cannot be included: nothing is written.
    std::list<FIO_PATH> files;
    EXPECT_FALSE(KHD_EXPORT_IMPORT::export_block(*m_design, m_export_folder, files, "u_a",
                                                 KDB_VLNV("_null", "_null", "_kdb_root", "1.0"), {}));
    EXPECT_TRUE(std::filesystem::is_empty(m_export_folder));
}

TEST_F(KhdExport, TemporaryExportFolderIsNamedAfterTheArchiveAndEmptiedFirst) {
    // Puts something into the folder first, so the test can tell a folder that was emptied from
    // one that was merely reused.
    std::filesystem::create_directories(".tmp.core.kdb/old");
    // Only the file name of the archive counts. The folder is made in the working directory,
    // although the archive path points elsewhere.
    EXPECT_EQ(KHD_EXPORT_IMPORT::create_temp_export_folder("/elsewhere/dir/core.kdb"), ".tmp.core.kdb");
    EXPECT_TRUE(std::filesystem::is_directory(".tmp.core.kdb"));
    EXPECT_FALSE(std::filesystem::exists(".tmp.core.kdb/old"));
    KHD_EXPORT_IMPORT::remove_temp_folder(".tmp.core.kdb");
    EXPECT_FALSE(std::filesystem::exists(".tmp.core.kdb"));
    // A folder that cannot be made is posted; its name still comes back.
    TK_MESSAGES messages;
    // ".tmp.y.kdb" exists before write permission is taken away and so cannot be removed, while
    // ".tmp.z.kdb" does not exist and cannot be created. The two kinds of failure each post a
    // message of their own.
    std::filesystem::create_directories(".tmp.y.kdb");
    std::filesystem::permissions(".", std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
    EXPECT_EQ(KHD_EXPORT_IMPORT::create_temp_export_folder("y.kdb"), ".tmp.y.kdb");
    EXPECT_EQ(KHD_EXPORT_IMPORT::create_temp_export_folder("z.kdb"), ".tmp.z.kdb");
    // Permission is given back before the checks, so that a failing check cannot leave a working
    // directory that later steps are unable to write to.
    std::filesystem::permissions(".", std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    // The superuser is not held back by permission bits, so the two failures, and with them the
    // messages, occur only for other users.
    if (::geteuid() != 0) {
        EXPECT_EQ(messages.count(20694), 1u);
        EXPECT_EQ(messages.count(20692), 1u);
    }
}

// The entity-bound SDC files of a and b are exported with a; the project's global and IP files are
// reported as left out, c's entity file silently.
class KhdExportSdc : public KhdExport {
  protected:
    std::string settings() const override {
        std::string text;
        // "z.sdc" is assigned before "a.sdc" on purpose; the export must list them sorted, which
        // an already sorted input would not show.
        for (const char* file : {"z.sdc", "a.sdc"})
            text +=
                std::string("set_global_assignment -name SDC_ENTITY_FILE {") + file + "} -entity shared\n";
        return text + "set_global_assignment -name SDC_ENTITY_FILE {o.sdc} -entity other\n";
    }
    void prepare() override {
        // Each file's text contains its own name, so a later comparison can tell that the right
        // file's content was stored.
        for (const char* file : {"z.sdc", "a.sdc", "o.sdc", "g.sdc", "ip.sdc"})
            std::ofstream(m_folder / file) << "# " << file << "\n";
        // The entity decides which files belong to a partition: a and b share one, so exporting a
        // takes "a.sdc" and "z.sdc", while "o.sdc" belongs to c only.
        for (const auto& [partition, entity] : {std::pair{m_a, "shared"}, {m_b, "shared"}, {m_c, "other"}}) {
            HDB_NAMESPACE& ns = partition->get_hdb();
            ns.get_root()->set_source_component(ns.create_source_component(entity));
        }
        KHD_SDC_DIR_MODEL_UTILS::read_sdc_read_order(flat());
        ASSERT_TRUE(
            khd_reread_instance_asgns_from_ksf("korvane_fit", KHD_SNAPSHOT::PLANNED, m_root->get_hdb()));
        // This file has no library and counts as global. The next one belongs to "iplib", so the
        // two get different messages when they are left out.
        flat().create_source_file("g.sdc", 47, m_folder.string(), "", "",
                                  HDB_SOURCE_FILE::FROM_SETTINGS_FILE);
        flat().create_source_file("ip.sdc", 47, m_folder.string(), "iplib", "",
                                  HDB_SOURCE_FILE::FROM_SETTINGS_FILE);
    }
    // The texts of the SDC model of the exported block's state.
    std::map<std::string, std::string> exported_sdc_texts(const std::string& block) {
        // Opens the export folder with a service of its own and registers the SDC handler there. A
        // missing model gives an empty map.
        auto service = kdb_start_service("export", m_export_folder, false);
        service->register_handler(new KHD_SDC_DATABASE_MODEL_HANDLER(), {});
        KDB_PATH path(KDB_VLNV("_null", "_null", block, "1.0"));
        path.set_snapshot("synthesized");
        path.set_iteration(1);
        path.set_model(KHD_SDC_DATABASE_MODEL::s_model_type_string);
        std::unique_ptr<KDB_MODEL> model(service->load_model(path));
        auto* sdc = dynamic_cast<KHD_SDC_DATABASE_MODEL*>(model.get());
        return sdc != nullptr ? sdc->get_files() : std::map<std::string, std::string>{};
    }
    // Joins id and text, so one comparison covers both, together with their order.
    std::vector<std::string> texts(const std::vector<MSG_RECORD>& records) {
        std::vector<std::string> out;
        for (const MSG_RECORD& record : records)
            out.push_back(std::to_string(record.id) + " " + record.text);
        return out;
    }
};

// Exports the same block twice, first with the files' contents and then without, and compares
// messages and stored texts. The live state must not keep the SDC-preserved mark.
TEST_F(KhdExportSdc, EntityFilesAreListedSortedAndTheProjectsOtherFilesReported) {
    const std::string dir = m_folder.string();
    KHD_EXPORT_IMPORT::KHD_EXPORT_BLOCK_SETTING setting;
    setting.include_entity_sdc_files = true;
    std::list<FIO_PATH> files;
    TK_MESSAGES messages;
    ASSERT_TRUE(run("u_a", setting, files));
    const std::vector<MSG_RECORD> included = messages.with_id(19171);
    ASSERT_EQ(included.size(), 1u);
    EXPECT_EQ(
        included[0].text,
        "Partition \"u_a\" was exported with the option to include entity-bound SDC files. The following "
        "entity-bound SDC files are included in the Partition Database File (.kdb):");
    EXPECT_EQ(texts(included[0].subs),
              (std::vector<std::string>{"19172     " + dir + "/a.sdc.", "19172     " + dir + "/z.sdc."}));
    // The left-out files are sub-messages of one report. "o.sdc" is missing from the expected list
    // because a file bound to another partition's entity is not reported.
    const std::vector<MSG_RECORD> ignored = messages.with_id(20253);
    ASSERT_EQ(ignored.size(), 1u);
    EXPECT_EQ(
        texts(ignored[0].subs),
        (std::vector<std::string>{"20251 Ignoring global SDC file located at \"" + dir + "/g.sdc\".",
                                  "20252 Ignoring SDC file \"ip.sdc\" which belongs to the \"iplib\" IP."}));
    EXPECT_EQ(exported_sdc_texts("_kdb_root")[dir + "/a.sdc"], "# a.sdc\n");
    // The flag is static and would affect later saves of SDC models in this process, so it must be
    // back at false after each export.
    EXPECT_FALSE(KHD_SDC_DATABASE_MODEL::s_hide_files_for_exporting);
    EXPECT_FALSE(state_of(*m_a).get_sdc_preserved());

    // Without the files: no list, no report, and the archive's SDC model names the files only.
    std::filesystem::remove_all(m_export_folder);
    std::filesystem::create_directories(m_export_folder);
    files.clear();
    messages.clear();
    ASSERT_TRUE(run("u_a", {}, files));
    EXPECT_EQ(messages.count(19171) + messages.count(20253), 0u);
    const std::map<std::string, std::string> hidden = exported_sdc_texts("_kdb_root");
    // The entry must exist with an empty text: the name travels, the content does not. The count
    // is asserted first because at() throws on a missing key.
    ASSERT_EQ(hidden.count(dir + "/a.sdc"), 1u);
    EXPECT_EQ(hidden.at(dir + "/a.sdc"), "");
    EXPECT_FALSE(KHD_SDC_DATABASE_MODEL::s_hide_files_for_exporting);
}

// Each block check posts its message; only the debug partition and the missing snapshot refuse.
TEST_F(KhdExport, BlockChecksPostTheirMessagesAndOnlyTheirFailuresRefuse) {
    struct POSTED {
        unsigned id;
        int type;
        int severity;
    };
    // A row prepares a fresh design through set_up, exports one block and lists the messages
    // expected from the block checks. Only a row with exported false may leave the file list
    // empty.
    struct CASE {
        const char* what;
        std::function<void()> set_up;
        const char* block;
        bool disable_exclusion;
        bool exported;
        std::vector<POSTED> posted;
    };
    // The option is set in the root's namespace on c's instance, so it marks c as reconfigurable
    // from its parent's side.
    const auto pr_c = [this] {
        m_root->get_hdb().set_option(*m_c->get_instance_name(), ACF_VARIABLE_TYPE_PARTIAL_RECONFIGURATION,
                                     "on");
    };
    const CASE cases[] = {
        {"debug partition",
         [this] {
             m_a->get_hdb().set_option(*m_a->get_hdb().get_root(), static_cast<ACF_VARIABLE_TYPE_ENUM>(1813),
                                       "on");
         },
         "u_a",
         false,
         false,
         {{18915, MSG_POST_TYPE_ERROR, 0}}},
        {"emptied child",
         [this] { state_of(*m_b).set_emptied(true); },
         "u_a",
         false,
         true,
         {{19350, MSG_POST_TYPE_WARNING, 1}}},
        {"missing snapshot in korvane_cdb",
         [this] {
             // The executable decides how a missing snapshot is posted: as an error here and as a
             // warning in the next row. The export is refused in both.
             gen_set_executable_fullpath("/opt/bin/korvane_cdb");
             m_design->record_first_snapshot(*m_a, KHD_SNAPSHOT::FINALIZED);
         },
         "u_a",
         false,
         false,
         {{20954, MSG_POST_TYPE_ERROR, 0}}},
        {"missing snapshot elsewhere",
         [this] {
             gen_set_executable_fullpath("/opt/bin/korvane_fit");
             m_design->record_first_snapshot(*m_a, KHD_SNAPSHOT::FINALIZED);
         },
         "u_a",
         false,
         false,
         {{20954, MSG_POST_TYPE_WARNING, 1}}},
        {"root without PR", [] {}, "root_partition", false, true, {{19736, MSG_POST_TYPE_WARNING, 0}}},
        {"root of a base revision",
         [this] {
             // Marks the project as a base revision, which silences the warning that a root
             // without reconfigurable partitions gets in the row before.
             HDB_CREATE_ASGN_INFO info;
             info.variable = static_cast<ACF_VARIABLE_TYPE_ENUM>(178);
             info.value = "PR_SYNTHESIS";
             flat().create_assignment(info)->create_option(&flat());
         },
         "root_partition",
         false,
         true,
         {}},
        {"root with PR, excluded", pr_c, "root_partition", false, true, {}},
        {"root with PR, not excluded",
         pr_c,
         "root_partition",
         true,
         true,
         {{19795, MSG_POST_TYPE_WARNING, 1}}},
        {"reconfigurable block", pr_c, "u_c", false, true, {{20798, MSG_POST_TYPE_WARNING, 1}}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        // Every row gets a newly built design. The set_up functions capture this and read m_a, m_b
        // and m_c only when called, so they see the rebuilt partitions and not those of the
        // previous row.
        TearDown();
        SetUp();
        c.set_up();
        KHD_EXPORT_IMPORT::KHD_EXPORT_BLOCK_SETTING setting;
        setting.disable_pr_subblock_exclusion = c.disable_exclusion;
        std::list<FIO_PATH> files;
        TK_MESSAGES messages;
        EXPECT_EQ(run(c.block, setting, files), c.exported);
        // Other messages of the export are filtered out, so the order and number of the block
        // checks' own messages can be compared exactly.
        std::vector<unsigned> ids;  // of the block checks' own messages
        for (const MSG_RECORD& record : messages.all())
            if (std::set<unsigned>{18915, 19350, 20954, 19795, 19736, 20798, 20241}.count(record.id) != 0)
                ids.push_back(record.id);
        std::vector<unsigned> expected_ids;
        for (const POSTED& posted : c.posted) {
            expected_ids.push_back(posted.id);
            const std::vector<MSG_RECORD> records = messages.with_id(posted.id);
            ASSERT_EQ(records.size(), 1u);
            EXPECT_EQ(records[0].type, posted.type);
            EXPECT_EQ(records[0].severity_level, posted.severity);
        }
        EXPECT_EQ(ids, expected_ids);
        EXPECT_EQ(files.empty(), !c.exported);
        // The executable path outlives the design, so it is cleared before the next row decides
        // how a missing snapshot is posted.
        gen_set_executable_fullpath("");
    }
}

TEST_F(KhdExport, MissingSnapshotNamesBothSnapshotsAndTheFailedCheckChangesNothing) {
    // The partition is recorded as first loaded at "final", later than the current snapshot; the
    // message has to quote both.
    m_design->record_first_snapshot(*m_a, KHD_SNAPSHOT::FINALIZED);
    HDB_CREATE_ASGN_INFO info;
    info.variable = static_cast<ACF_VARIABLE_TYPE_ENUM>(183);
    info.instance_name = m_a->get_hdb().get_root();
    info.value = "on";
    m_a->get_hdb().create_assignment(info)->create_option(m_a->get_hdb().get_root());
    // Set beforehand so that undoing can be told from clearing: after the refused export b must
    // still have this mark, while a must not have gained it.
    state_of(*m_b).set_sdc_preserved(true);
    std::list<FIO_PATH> files;
    TK_MESSAGES messages;
    KHD_EXPORT_IMPORT::KHD_EXPORT_BLOCK_SETTING setting;
    setting.include_entity_sdc_files = true;
    EXPECT_FALSE(run("u_a", setting, files));
    const std::vector<MSG_RECORD> missing = messages.with_id(20954);
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_EQ(missing[0].text,
              "The \"" + m_design->get_db_utils().get_current_snapshot().to_string() +
                  "\" snapshot for partition \"u_a\" cannot be exported because it is loaded at "
                  "the \"final\" snapshot.");
    EXPECT_TRUE(std::filesystem::is_empty(m_export_folder));
    size_t auto_exports = 0;
    // The assignment put on a's namespace must still be counted once, so the failed export has not
    // left it removed.
    for (HDB_ASSIGNMENT* assignment : m_a->get_hdb().all_assignments())
        auto_exports += assignment->get_acf_type() == static_cast<ACF_VARIABLE_TYPE_ENUM>(183) ? 1 : 0;
    EXPECT_EQ(auto_exports, 1u);
    EXPECT_TRUE(state_of(*m_b).get_sdc_preserved());
    EXPECT_FALSE(state_of(*m_a).get_sdc_preserved());
    EXPECT_FALSE(state_of(*m_b).get_internal());
}

// A root-recompilable child stays out of its parent's export unless the exclusion is switched off.
TEST_F(KhdExport, ExclusionLeavesReconfigurableChildrenOut) {
    // Only c is marked, so u_a and u_b appear in both passes and u_c only when the exclusion is
    // disabled. Children come before their parent in each list, with u_b ahead of u_a.
    m_root->get_hdb().set_option(*m_c->get_instance_name(), ACF_VARIABLE_TYPE_PARTIAL_RECONFIGURATION, "on");
    for (const bool disable : {false, true}) {
        // The folder is emptied between the passes so that the second export does not meet files
        // of the first.
        std::filesystem::remove_all(m_export_folder);
        std::filesystem::create_directories(m_export_folder);
        KHD_EXPORT_IMPORT::KHD_EXPORT_BLOCK_SETTING setting;
        setting.disable_pr_subblock_exclusion = disable;
        std::list<FIO_PATH> files;
        ASSERT_TRUE(run("root_partition", setting, files));
        EXPECT_EQ(exported(files), disable ? (std::vector<std::string>{"u_b", "u_a", "u_c", "_kdb_root"})
                                           : (std::vector<std::string>{"u_b", "u_a", "_kdb_root"}));
    }
}

// Output terminals of a whose global fan-out stays inside a and b are a's global signals.
TEST_F(KhdExport, GlobalSignalsAreThoseWhoseFanOutStaysInTheExportedTree) {
    // The global mark sits on the sink's input terminal, not on the driver, so whether a signal
    // counts as global is decided where it arrives.
    auto drive = [this](const std::string& name, CDB_ATOM_ITERM* sink, bool global) {
        CDB_ATOM_NODE* driver = add_lut(*m_a, name);
        cdb_connect(out_of(driver), sink);
        sink->set_global(global);
        return driver;
    };
    // Four signals cover the rule: "inside" is global within a, "plain" is not global, "leaving"
    // has a global sink in a but also reaches the root, and "down" is global only at its sink
    // inside b.
    drive("inside", in_of(add_lut(*m_a, "l1")), true);
    drive("plain", in_of(add_lut(*m_a, "l2")), false);
    CDB_ATOM_NODE* leaving = drive("leaving", in_of(add_lut(*m_a, "l3")), true);
    const PORT out = add_port(*m_a, "o", CDB_PORT_OUTPUT);
    // Takes the signal out of a: the driver feeds the boundary inside a, and the box terminal
    // outside drives an atom of the root. This one extra sink is enough to rule "leaving" out.
    cdb_connect(out_of(leaving), out.boundary->get_data_iterm());
    cdb_connect(out.box_oterm(), in_of(add_lut(*m_root, "outside")));
    const PORT in = add_port(*m_b, "i", CDB_PORT_INPUT);
    CDB_ATOM_NODE* down = add_lut(*m_a, "down");
    // Crosses into b the other way round: the box terminal is on a's side and the boundary
    // terminal on b's. b belongs to the exported tree, so "down" still counts.
    cdb_connect(out_of(down), in.box_iterm());
    CDB_ATOM_ITERM* below = in_of(add_lut(*m_b, "l4"));
    cdb_connect(in.boundary->get_data_oterm(), below);
    below->set_global(true);

    const std::vector<std::string> signals = KHD_EXPORT_IMPORT::get_global_signals_owned_by_partition(*m_a);
    // The names carry the instance path of the partition in front, and the order is that in which
    // the drivers were added.
    EXPECT_EQ(signals, (std::vector<std::string>{"a|inside", "a|down"}));
    EXPECT_TRUE(KHD_EXPORT_IMPORT::get_global_signals_owned_by_partition(*m_c).empty());
    std::list<FIO_PATH> files;
    TK_MESSAGES messages;
    ASSERT_TRUE(run("u_a", {}, files));
    const std::vector<MSG_RECORD> posted = messages.with_id(20241);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].type, MSG_POST_TYPE_WARNING);
    ASSERT_EQ(posted[0].subs.size(), 2u);
    EXPECT_EQ(posted[0].subs[0].id, 20242u);
    EXPECT_EQ(posted[0].subs[0].text, "a|inside.");
    EXPECT_EQ(posted[0].subs[1].text, "a|down.");
}

// Version-compatible exports need device traits 30 and 31; the INI forces one past the device.
TEST_F(KhdExport, VersionCompatibleExportNeedsBothDeviceTraits) {
    // The four parts cover each combination of the two abilities. When both are lacking, the
    // post-map line comes before the post-fit line.
    struct CASE {
        const char* part;
        bool supported;
        std::vector<std::string> lines;
    } cases[] = {
        {"MORVALEST5_F1932BC2", true, {}},
        {"VT6_PART1",
         false,
         {"Device (VT6_PART1) does not support exporting post-fit version-compatible databases."}},
        {"PLX7205M31C3S2QRT",
         false,
         {"Device (PLX7205M31C3S2QRT) does not support exporting post-map version-compatible databases."}},
        {"BRAE4_F256C8",
         false,
         {"Device (BRAE4_F256C8) does not support exporting post-map version-compatible databases.",
          "Device (BRAE4_F256C8) does not support exporting post-fit version-compatible databases."}},
    };
    for (const CASE& c : cases) {
        const DEV_PART_ENUM part = dstr_get_dev_part_enum_by_string(c.part);
        // The part set in the last row stays in force after the loop, and the export below relies
        // on it being one that supports neither.
        m_design->get_flat().get_chip_db().set_part_enum(part);
        msg_clear_debug_lines();
        EXPECT_EQ(KHD_EXPORT_IMPORT::device_supports_version_compatible_export(*m_design), c.supported)
            << c.part;
        std::vector<std::string> lines;
        // Keeps only the lines about the device, since other code may write debug lines during the
        // same call.
        for (const std::string& line : debug_lines())
            if (line.rfind("Device (", 0) == 0)
                lines.push_back(line);
        EXPECT_EQ(lines, c.lines) << c.part;
    }
    // A child block exported version-compatibly on an unsupported device: 18592, nothing written.
    KHD_EXPORT_IMPORT::KHD_EXPORT_BLOCK_SETTING setting;
    setting.version_compatible = true;
    std::list<FIO_PATH> files;
    TK_MESSAGES messages;
    EXPECT_FALSE(run("u_a", setting, files));
    const std::vector<MSG_RECORD> refused = messages.with_id(18592);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].text,
              "The current device (BRAE4_F256C8) does not support exporting to a version compatible format.");
    EXPECT_TRUE(std::filesystem::is_empty(m_export_folder));
}

}  // namespace khd_export_import_test

namespace khd_export_import_test {

// Stores blocks directly in the project as already imported ones, without an archive, runs
// perform_eco_on_imported_partition on a live partition that uses such a block, and then reads the
// stored names models back. Settings lines name targets by their path in the project, while
// instances inside a block are named relative to that block.
class KhdImportedEco : public KHD_UTILS_DESIGN {
  protected:
    // An imported state of the block at "synthesized" whose names model holds the instances and a
    // PARTITION assignment per (instance, block) pair.
    void imported_block(const std::string& block, const std::vector<std::string>& instances,
                        const std::vector<std::pair<std::string, std::string>> partitions,
                        const std::vector<std::pair<std::string, int>>& options = {}) {
        // Snapshot and iteration are fixed, and entity_of() reads the same two, so both have to
        // change together.
        KDB_PATH path(vlnv(block));
        path.set_snapshot("synthesized");
        path.set_iteration(1);
        KDB_PATH names = path;
        names.set_model("names");
        HDB_MODEL* model = KHD_TEST::create_names_model(names);
        HDB_NAMESPACE& ns = *model->get_namespace();
        // All listed instances share this one entity, which is what lets a test see the difference
        // between moving one instance and renaming the entity.
        HDB_SOURCE_COMPONENT* old_entity = ns.create_source_component("old_entity");
        for (const std::string& instance : instances)
            ns.get_root()
                ->find_in_descendants(instance, true, HDB_SCOPE_LOCAL)
                ->set_source_component(old_entity);
        for (const auto& [instance, value] : partitions) {
            // The lookup is made with true, so a partition instance that is not in the instances
            // list is created on the way. Such an instance has no entity.
            HDB_INSTANCE_NAME* target = ns.get_root()->find_in_descendants(instance, true, HDB_SCOPE_LOCAL);
            HDB_CREATE_ASGN_INFO info;
            info.variable = ACF_VARIABLE_TYPE_PARTITION;
            info.instance_name = target;
            info.to = instance;
            info.value = value;
            ns.create_assignment(info)->create_option(target);
        }
        for (const auto& [instance, variable] : options)
            ns.set_option(*ns.get_root()->find_in_descendants(instance, true, HDB_SCOPE_LOCAL),
                          static_cast<ACF_VARIABLE_TYPE_ENUM>(variable), "on");
        KDB_BASIC_STATE state(path);
        state.put_model(model);
        state.set_validity(0);
        // The mark stands in for a real import, which also leaves it on the block's state.
        state.set_imported(true);
        ASSERT_TRUE(state.save(m_helper->service(), path));
    }
    // Loads the model from the service on each call, so it shows what was saved. The result is
    // empty when the instance is missing or has no entity.
    std::string entity_of(const std::string& block, const std::string& instance) {
        KDB_PATH names(vlnv(block));
        names.set_snapshot("synthesized");
        names.set_iteration(1);
        names.set_model("names");
        std::unique_ptr<KDB_MODEL> model(m_helper->service()->load_model(names));
        HDB_INSTANCE_NAME* name =
            static_cast<HDB_MODEL&>(*model).get_namespace()->get_root()->find_in_descendants(instance, false,
                                                                                             HDB_SCOPE_LOCAL);
        return name && name->get_source_component() ? name->get_source_component()->get_name() : "";
    }
};

// Rebinding targets match below the partition only at a "|"; a PARTITION cycle between imported
// blocks is walked once.
TEST_F(KhdImportedEco, RebindingMatchesAtHierarchyBoundariesAndACycleEnds) {
    build(
        "set_instance_assignment -name ENTITY_REBINDING new_entity -to \"u1|a\"\n"
        "set_instance_assignment -name ENTITY_REBINDING wrong_entity -to \"u1x|a\"\n");
    // "u1x|a" is chosen as a trap: cutting the plain prefix "u1" off it leaves "x|a", an instance
    // that does exist in the block. It must keep "old_entity", because the match ends only at a
    // "|". The PARTITION values of blk_a and blk_b point at each other and form the cycle.
    imported_block("blk_a", {"a", "x|a"}, {{"p", "blk_b"}});
    imported_block("blk_b", {}, {{"q", "blk_a"}});
    KHD_PARTITION& partition = child(*m_root, "u1", "blk_a");
    TK_MESSAGES messages;
    EXPECT_TRUE(m_design->get_db_utils().perform_eco_on_imported_partition(partition));
    EXPECT_EQ(entity_of("blk_a", "a"), "new_entity");
    EXPECT_EQ(entity_of("blk_a", "x|a"), "old_entity");
    EXPECT_EQ(messages.count(19806), 1u);
}

// The walk reaches a block imported inside an imported block at "<hpath>|<partition target>".
TEST_F(KhdImportedEco, ANestedImportedBlockIsReboundAtItsHierarchyPath) {
    // The path is made of three parts: "u1" is the live partition, "p" the instance in blk_a that
    // holds blk_b, and "x" an instance inside blk_b. The change therefore has to be saved in
    // blk_b, not in blk_a.
    build("set_instance_assignment -name ENTITY_REBINDING new_entity -to \"u1|p|x\"\n");
    imported_block("blk_a", {"p"}, {{"p", "blk_b"}});
    imported_block("blk_b", {"x"}, {});
    KHD_PARTITION& partition = child(*m_root, "u1", "blk_a");
    TK_MESSAGES messages;
    EXPECT_TRUE(m_design->get_db_utils().perform_eco_on_imported_partition(partition));
    EXPECT_EQ(entity_of("blk_b", "x"), "new_entity");
    EXPECT_EQ(messages.count(19806), 1u);
}

// Rebinding one of two instances of an entity gives it an entity of its own; without uniquifying,
// the entity itself is renamed and both follow.
TEST_F(KhdImportedEco, UniquifyingMovesOneInstanceRenamingMovesBoth) {
    // Instances "a" and "b" both start with "old_entity" and only "a" is a target. With
    // uniquifying on "b" keeps it, with it off "b" ends up with "new_entity" too, and the message
    // is the same in both passes.
    for (const bool uniquify : {true, false}) {
        SCOPED_TRACE(uniquify);
        build("set_instance_assignment -name ENTITY_REBINDING new_entity -to \"u1|a\"\n");
        imported_block("blk_a", {"a", "b"}, {});
        KHD_PARTITION& partition = child(*m_root, "u1", "blk_a");
        TK_INI_SCOPE ini{{"new_entity_rebind_uniquify", uniquify ? "on" : "off"}};
        TK_MESSAGES messages;
        EXPECT_TRUE(m_design->get_db_utils().perform_eco_on_imported_partition(partition));
        EXPECT_EQ(entity_of("blk_a", "a"), "new_entity");
        EXPECT_EQ(entity_of("blk_a", "b"), uniquify ? "old_entity" : "new_entity");
        const std::vector<MSG_RECORD> rebound = messages.with_id(19806);
        ASSERT_EQ(rebound.size(), 1u);
        EXPECT_EQ(
            rebound[0].text,
            "Entity rebinding has been applied to partition \"u1|a\". The entity has been remapped from "
            "\"old_entity\" to \"new_entity\".");
        // Releases the project of this pass before build() makes the next one.
        m_helper.reset();
    }
}

// Only reconfigurable (1809) and root-reuse (1810) partitions inside the imported block take the
// project's block names.
TEST_F(KhdImportedEco, PartitionNamesChangeOnlyOnReconfigurableOrReusedInstances) {
    // Four targets, two changes: "p" and "s" have an option and a new name, "q" has a new name but
    // no option, and "r" has an option but already carries the name the project gives it, so
    // nothing is posted for it.
    build(
        "set_instance_assignment -name PARTITION new_p -to \"u1|p\"\n"
        "set_instance_assignment -name PARTITION new_q -to \"u1|q\"\n"
        "set_instance_assignment -name PARTITION blk_r -to \"u1|r\"\n"
        "set_instance_assignment -name PARTITION new_s -to \"u1|s\"\n");
    imported_block("blk_a", {}, {{"p", "blk_p"}, {"q", "blk_q"}, {"r", "blk_r"}, {"s", "blk_s"}},
                   {{"p", 1809}, {"r", 1810}, {"s", 1810}});
    KHD_PARTITION& partition = child(*m_root, "u1", "blk_a");
    TK_MESSAGES messages;
    EXPECT_TRUE(m_design->get_db_utils().perform_eco_on_imported_partition(partition));
    std::vector<std::string> renames;
    for (const MSG_RECORD& record : messages.with_id(20854))
        renames.push_back(record.text);
    EXPECT_EQ(renames, (std::vector<std::string>{"Rename imported partition from \"blk_p\" to \"new_p\".",
                                                 "Rename imported partition from \"blk_s\" to \"new_s\"."}));
    // The stored model is read again, because the messages alone would not show that the new names
    // were saved.
    KDB_PATH names(vlnv("blk_a"));
    names.set_snapshot("synthesized");
    names.set_iteration(1);
    names.set_model("names");
    std::unique_ptr<KDB_MODEL> model(m_helper->service()->load_model(names));
    ASSERT_TRUE(model);
    std::map<std::string, std::string> values;
    // Collected by target, so the comparison does not depend on the order of the assignments in
    // the model.
    for (HDB_ASSIGNMENT* assignment :
         KHD_UTILS::get_all_partition_assignments(static_cast<HDB_MODEL&>(*model)))
        values[assignment->get_target_str()] = assignment->get_value_str();
    EXPECT_EQ(values, (std::map<std::string, std::string>{
                          {"p", "new_p"}, {"q", "blk_q"}, {"r", "blk_r"}, {"s", "new_s"}}));
}

// The RTL viewer's names of an imported partition follow the rebinding, silently; a netlist without
// names changes nothing there.
TEST_F(KhdImportedEco, RtlViewerNamesFollowTheRebinding) {
    build(
        "set_instance_assignment -name ENTITY_REBINDING new_entity -to \"u1|a\"\n"
        "set_instance_assignment -name ENTITY_REBINDING new_entity -to \"u2|a\"\n");
    KDB_SERVICE& kdb = *m_helper->service();
    // The project's service may already have these handlers, so each is registered only when its
    // model type has none.
    if (!kdb.model_type_has_registered_handler(CDB_SGATE_RECONSTRUCT_ENTRY_KDB_MODEL::s_model_type_string))
        kdb.register_handler(new CDB_SGATE_RECONSTRUCT_ENTRY_MODEL_HANDLER(), {});
    if (!kdb.model_type_has_registered_handler(CDB_SGATE_RECONSTRUCT_HDB_INFO_KDB_MODEL::s_model_type_string))
        kdb.register_handler(new CDB_SGATE_RECONSTRUCT_HDB_INFO_MODEL_HANDLER(), {});
    // Stores the viewer's models at "partitioned", a different snapshot from the names model at
    // "synthesized". Without names it stops after the netlist, which is the case of blk_b.
    auto rtlv = [&](const std::string& block, bool with_names) {
        KDB_PATH path(vlnv(block));
        path.set_snapshot("partitioned");
        path.set_iteration(1);
        path.set_model("rtlv_netlist");
        std::unique_ptr<KDB_MODEL> netlist(kdb.create_model(
            CDB_SGATE_RECONSTRUCT_ENTRY_KDB_MODEL::s_model_type_string, path, KDB_MODEL_TRAIT_INCLUDE));
        static_cast<CDB_SGATE_RECONSTRUCT_ENTRY_KDB_MODEL&>(*netlist).get_entries()["n1"] = "a";
        ASSERT_TRUE(kdb.save_model(*netlist));
        if (!with_names)
            return;
        path.set_model("rtlv_names");
        std::unique_ptr<KDB_MODEL> names(kdb.create_model(
            CDB_SGATE_RECONSTRUCT_HDB_INFO_KDB_MODEL::s_model_type_string, path, KDB_MODEL_TRAIT_INCLUDE));
        // Maps an instance path to its entity. "x" shares "old_entity" with "a" but is no
        // rebinding target, so it shows that only the matching path changes.
        static_cast<CDB_SGATE_RECONSTRUCT_HDB_INFO_KDB_MODEL&>(*names).get_entries() = {
            {"", "top_entity"}, {"a", "old_entity"}, {"x", "old_entity"}};
        ASSERT_TRUE(kdb.save_model(*names));
    };
    imported_block("blk_a", {"a"}, {});
    imported_block("blk_b", {"a"}, {});
    rtlv("blk_a", true);
    rtlv("blk_b", false);
    TK_MESSAGES messages;
    // The two partitions use different blocks and have one rebinding each, so two messages are
    // expected in total; changes to the viewer's names add none.
    EXPECT_TRUE(m_design->get_db_utils().perform_eco_on_imported_partition(child(*m_root, "u1", "blk_a")));
    EXPECT_TRUE(m_design->get_db_utils().perform_eco_on_imported_partition(child(*m_root, "u2", "blk_b")));
    EXPECT_EQ(messages.count(19806), 2u);  // the names models only
    KDB_PATH names(vlnv("blk_a"));
    names.set_snapshot("partitioned");
    names.set_iteration(1);
    names.set_model("rtlv_names");
    std::unique_ptr<KDB_MODEL> model(kdb.load_model(names));
    ASSERT_TRUE(model);
    EXPECT_EQ(
        static_cast<CDB_SGATE_RECONSTRUCT_HDB_INFO_KDB_MODEL&>(*model).get_entries(),
        (std::map<std::string, std::string>{{"", "top_entity"}, {"a", "new_entity"}, {"x", "old_entity"}}));
    // blk_b has no viewer names, and this must not keep its names model from being rebound.
    EXPECT_EQ(entity_of("blk_b", "a"), "new_entity");
}

}  // namespace khd_export_import_test

namespace khd_export_import_test {

// The stored models of the exported state (model names), read from its state file.
std::vector<KDB_MODEL_HEADER> exported_headers(const std::string& folder, const std::string& block,
                                               const std::string& snapshot) {
    // Opens the export folder as a service and reads the headers only, so no handlers for the
    // stored model types are registered. A snapshot that was not exported gives an empty list.
    auto service = kdb_start_service("export", folder, false);
    KDB_PATH path(KDB_VLNV("_null", "_null", block, "1.0"));
    path.set_snapshot(snapshot);
    path.set_iteration(1);
    return service->list_model_headers(path);
}

// Sorted, so that expected lists can be written alphabetically whatever order the state file has.
std::vector<std::string> names_of(const std::vector<KDB_MODEL_HEADER>& headers) {
    std::vector<std::string> names;
    for (const KDB_MODEL_HEADER& header : headers)
        names.push_back(header.get_name());
    std::sort(names.begin(), names.end());
    return names;
}

// The RTL viewer's netlist and names of the partitioned snapshot go with the block: the first pair,
// then numbered pairs while their netlist exists; a netlist without names ends the export of the
// partition's viewer files (the block itself is exported), and the setting skips them all.
TEST_F(KhdExport, RtlViewerFilesFollowTheBlockInNumberedPairs) {
    KDB_SERVICE& kdb = *m_helper->service();
    if (!kdb.model_type_has_registered_handler(CDB_SGATE_RECONSTRUCT_ENTRY_KDB_MODEL::s_model_type_string))
        kdb.register_handler(new CDB_SGATE_RECONSTRUCT_ENTRY_MODEL_HANDLER(), {});
    if (!kdb.model_type_has_registered_handler(CDB_SGATE_RECONSTRUCT_HDB_INFO_KDB_MODEL::s_model_type_string))
        kdb.register_handler(new CDB_SGATE_RECONSTRUCT_HDB_INFO_MODEL_HANDLER(), {});
    // Names that begin with "rtlv_names" get the names model type, so "rtlv_names1" and
    // "rtlv_names3" are names and the others are netlists.
    auto store = [&](const KHD_PARTITION& partition, const std::vector<std::string>& models) {
        for (const std::string& name : models) {
            KDB_PATH path(partition.get_vlnv());
            path.set_snapshot("partitioned");
            path.set_iteration(1);
            path.set_model(name);
            const bool is_names = name.rfind("rtlv_names", 0) == 0;
            std::unique_ptr<KDB_MODEL> model(
                kdb.create_model(is_names ? CDB_SGATE_RECONSTRUCT_HDB_INFO_KDB_MODEL::s_model_type_string
                                          : CDB_SGATE_RECONSTRUCT_ENTRY_KDB_MODEL::s_model_type_string,
                                 path, KDB_MODEL_TRAIT_INCLUDE));
            ASSERT_TRUE(kdb.save_model(*model));
        }
    };
    // Pairs 0 and 1 are complete. Netlist 2 has no names and ends the walk, but it has already
    // been exported by then. "rtlv_names3" and "rtlv_netlist4" lie beyond that point and must not
    // appear.
    store(*m_a, {"rtlv_netlist", "rtlv_names", "rtlv_netlist1", "rtlv_names1", "rtlv_netlist2", "rtlv_names3",
                 "rtlv_netlist4"});
    store(*m_c, {"rtlv_netlist"});
    auto partitioned_entries = [](const std::list<FIO_PATH>& files) {
        // Counts file list entries of the snapshot, which is compared with the number of stored
        // models, so the list handed to the packer and the state file have to agree.
        return std::count_if(files.begin(), files.end(), [](const FIO_PATH& file) {
            return file.fullpath().find("/partitioned/1") != std::string::npos;
        });
    };
    struct CASE {
        const char* block;
        bool skip;
        bool exported;
        std::vector<std::string> models;
        const char* debug_line;
    } cases[] = {
        {"u_a",
         false,
         true,
         {"rtlv_names", "rtlv_names1", "rtlv_netlist", "rtlv_netlist1", "rtlv_netlist2"},
         nullptr},
        {"u_c", false, true, {"rtlv_netlist"}, "Cannot export rtlv_names.hdb file for partition _kdb_root."},
        {"u_a", true, true, {}, nullptr},
    };
    // The "u_c" row has its first netlist without names, which leaves one model and two debug
    // lines naming "_kdb_root", while the export still succeeds. The last row repeats "u_a" with
    // the setting on and finds nothing at "partitioned".
    for (const CASE& c : cases) {
        std::filesystem::remove_all(m_export_folder);
        std::filesystem::create_directories(m_export_folder);
        KHD_EXPORT_IMPORT::KHD_EXPORT_BLOCK_SETTING setting;
        setting.skip_rtlv_files = c.skip;
        std::list<FIO_PATH> files;
        msg_clear_debug_lines();
        EXPECT_EQ(run(c.block, setting, files), c.exported) << c.block;
        EXPECT_EQ(names_of(exported_headers(m_export_folder, "_kdb_root", "partitioned")), c.models)
            << c.block;
        EXPECT_EQ(partitioned_entries(files), static_cast<long>(c.models.size())) << c.block;
        if (c.debug_line != nullptr) {
            const std::vector<std::string> lines = debug_lines();
            EXPECT_NE(std::find(lines.begin(), lines.end(), c.debug_line), lines.end()) << c.block;
            EXPECT_NE(
                std::find(lines.begin(), lines.end(), "Failed to export files for RTL Viewer for _kdb_root."),
                lines.end())
                << c.block;
        }
    }
}

// On a device with both traits a version-compatible export marks every exported model and adds the
// atom-traits model to each state; the RTL viewer's files stay out.
TEST_F(KhdExport, AVersionCompatibleExportMarksEveryModelAndAddsTheAtomTraits) {
    // The part must be one with both abilities, as otherwise the export is refused with 18592
    // before anything is written.
    m_design->get_flat().get_chip_db().set_part_enum(dstr_get_dev_part_enum_by_string("MORVALEST5_F1932BC2"));
    KHD_EXPORT_IMPORT::KHD_EXPORT_BLOCK_SETTING setting;
    setting.version_compatible = true;
    std::list<FIO_PATH> files;
    TK_MESSAGES messages;
    ASSERT_TRUE(run("u_a", setting, files));
    EXPECT_EQ(messages.count(18592), 0u);
    EXPECT_EQ(exported(files), (std::vector<std::string>{"u_b", "_kdb_root"}));
    // Child and top block are checked alike, because the mark and the extra model have to reach
    // every exported state and not only the block that was asked for.
    for (const char* block : {"u_b", "_kdb_root"}) {
        const std::vector<KDB_MODEL_HEADER> headers = exported_headers(m_export_folder, block, "synthesized");
        ASSERT_FALSE(headers.empty()) << block;
        for (const KDB_MODEL_HEADER& header : headers)
            EXPECT_TRUE(header.is_bak()) << block << " " << header.get_name();
        const std::vector<std::string> names = names_of(headers);
        EXPECT_NE(std::find(names.begin(), names.end(), ATMX_ATOM_TRAITS_MODEL::s_model_type_string),
                  names.end())
            << block;
    }
    EXPECT_TRUE(exported_headers(m_export_folder, "_kdb_root", "partitioned").empty());
}

// The whole-design flag: the children of an exported design stay what they were (no internal mark),
// and the SDC setting marks every exported state SDC-preserved.
TEST_F(KhdExport, AWholeDesignExportLeavesItsChildrenExternal) {
    struct CASE {
        // The two marks go in opposite directions. A whole-design export leaves the child external
        // and marks the states SDC-preserved; an export of a block makes the child internal and
        // does not add the SDC mark.
        bool design_export;
        bool child_internal;
    } cases[] = {{true, false}, {false, true}};
    for (const CASE& c : cases) {
        std::filesystem::remove_all(m_export_folder);
        std::filesystem::create_directories(m_export_folder);
        // Both passes use the same live design, so the marks are cleared first and the second pass
        // cannot inherit them from the first.
        for (KHD_PARTITION* partition : {m_a, m_b, m_c}) {
            state_of(*partition).set_internal(false);
            state_of(*partition).set_sdc_preserved(false);
        }
        KHD_EXPORT_IMPORT::KHD_EXPORT_BLOCK_SETTING setting;
        setting.include_entity_sdc_files = true;
        setting.skip_rtlv_files = true;
        std::list<FIO_PATH> files;
        // Calls export_ip directly instead of going through run(), since the whole-design flag is
        // one of its arguments.
        ASSERT_TRUE(m_design->get_db_utils().export_ip(m_export_folder, *m_a,
                                                       KDB_VLNV("_null", "_null", "_kdb_root", "1.0"), files,
                                                       setting, c.design_export));
        EXPECT_EQ(exported(files), (std::vector<std::string>{"u_b", "_kdb_root"}));
        auto service = kdb_start_service("export", m_export_folder, false);
        for (const char* block : {"u_b", "_kdb_root"}) {
            KDB_BASIC_STATE state;
            KDB_PATH path(KDB_VLNV("_null", "_null", block, "1.0"));
            path.set_snapshot("synthesized");
            path.set_iteration(1);
            ASSERT_TRUE(state.load(service.get(), path, true)) << block;
            // The top block is never internal in either pass; only "u_b" is, and only when a
            // single block is exported.
            EXPECT_EQ(state.get_internal(), std::string(block) == "u_b" && c.child_internal) << block;
            EXPECT_EQ(state.get_sdc_preserved(), c.design_export) << block;
        }
    }
}

// A design whose flat netlist was imported for timing analysis only is not exported: nothing written.
TEST_F(KhdExport, ATimingAnalysisNetlistExportsNoDesign) {
    // The compile status alone turns the design into one that must not be exported. One message is
    // allowed, so the refusal comes before other checks can report, and both file list and folder
    // stay empty.
    flat().set_compile_status(6, true);
    std::list<FIO_PATH> files;
    TK_MESSAGES messages;
    EXPECT_FALSE(m_design->get_db_utils().export_design(m_export_folder, false, files, false, {}, ""));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages.all()[0].id, 18629u);
    EXPECT_TRUE(files.empty());
    EXPECT_TRUE(std::filesystem::is_empty(m_export_folder));
}

}  // namespace khd_export_import_test
