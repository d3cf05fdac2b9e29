/*
 * Checks that a constraints payload survives being written to a file and read back through the
 * model handler, and what the handler does when that fails. Most tests build a model around a
 * small constraints database, write it into a scratch directory, then compare the returned model,
 * the files left on disk, the posted messages and the debug lines. Faults injected into the
 * database layer stand in for write, read and close errors. Injected faults and recorded debug
 * lines live outside the fixture, so it resets them around each test.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <memory>

#include "khd_kdb_pdb_model_sys.h"
#include "testkit.h"

namespace khd_kdb_pdb_model_test {

using CONSTRAINTS_MODEL = KDB_PDB_MODEL<CDB_CONSTRAINTS_DB>;
using CONSTRAINTS_HANDLER = KDB_PDB_MODEL_HANDLER<CDB_CONSTRAINTS_DB, 0>;

// Returns a new database that the caller must hand on or delete. Only the clock period varies, so
// a payload made with "10.0" can be told from one made with "5.0", and a second call with the same
// period gives the expected value for a comparison.
CDB_CONSTRAINTS_DB* make_constraints(const std::string& period) {
    auto* db = new CDB_CONSTRAINTS_DB;
    CDB_CONSTRAINTS& constraints = db->get_constraints();
    const int clock = constraints.add_constraint(CDB_CONSTRAINTS_MGR::command_symbol("create_clock"));
    constraints.add_value_option(clock, "-name", CDB_CONSTRAINT_VALUE(std::string("clk")));
    constraints.add_value_option(clock, "-period", CDB_CONSTRAINT_VALUE(period));
    const int path = constraints.add_constraint(CDB_CONSTRAINTS_MGR::command_symbol("set_false_path"));
    constraints.add_value_option(path, "-from", CDB_CONSTRAINT_VALUE(std::string("a|b")));
    // An option without a value, so the round trip also covers the empty case beside the string
    // values.
    constraints.add_value_option(path, "-to", std::nullopt);
    return db;
}

// Matches the whole line, so a changed path or wording in a debug line counts as absent.
bool has_debug_line(const std::string& text) {
    for (const auto& line : msg_debug_lines())
        if (line.text == text)
            return true;
    return false;
}

class KhdConstraintsModelHandler : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test name keep tests that run at the same time out of each
        // other's directory. Several tests compare the full directory listing, so a stray file
        // would fail them.
        m_dir = std::filesystem::temp_directory_path() /
                ("khd_pdb_" + std::to_string(getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A process id can be reused, so leftovers of an earlier run under the same name are
        // removed first.
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
        m_path = KDB_PATH("_compiler/rev/_flat/1.0/synthesized/1/constraints");
        msg_clear_debug_lines();
    }
    void TearDown() override {
        // A fault that was injected but not used up would otherwise hit the next test.
        pdb_clear_faults();
        std::filesystem::remove_all(m_dir);
    }

    KDB_FILE file() const { return KDB_FILE(FIO_PATH((m_dir / "constraints.cdbx").string())); }
    std::vector<std::string> files_in_dir() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_dir))
            names.push_back(entry.path().filename().string());
        return names;
    }
    // Wraps the database in a model made by the handler under test. The static_cast relies on
    // create_new_model returning a CONSTRAINTS_MODEL, which the first test checks with a
    // dynamic_cast.
    std::unique_ptr<KDB_MODEL> model_with(CDB_CONSTRAINTS_DB* db) const {
        std::unique_ptr<KDB_MODEL> model(m_handler.create_new_model(m_path));
        static_cast<CONSTRAINTS_MODEL&>(*model).set_payload(db);
        return model;
    }

    CONSTRAINTS_HANDLER m_handler{"constraints"};
    std::filesystem::path m_dir;
    KDB_PATH m_path;
};

TEST_F(KhdConstraintsModelHandler, NamesItsTypeAndTheBaseSegmentExtension) {
    EXPECT_EQ(m_handler.name_of_handled_type(), "constraints");
    EXPECT_EQ(m_handler.get_type_extension(), "cdbx");
    std::unique_ptr<KDB_MODEL> model(m_handler.create_new_model(m_path));
    auto* pdb_model = dynamic_cast<CONSTRAINTS_MODEL*>(model.get());
    ASSERT_NE(pdb_model, nullptr);
    EXPECT_EQ(pdb_model->get_payload(), nullptr);
    EXPECT_EQ(model->get_type(), "constraints");
    EXPECT_EQ(model->get_path(), m_path);
}

TEST_F(KhdConstraintsModelHandler, WrittenModelReadsBackWithTypeAndPayload) {
    TK_MESSAGES log;
    auto model = model_with(make_constraints("10.0"));
    ASSERT_TRUE(m_handler.write_model_to_file(model.get(), file(), false));
    // The whole listing is compared, so a temporary file left beside the result would fail here
    // too.
    EXPECT_EQ(files_in_dir(), std::vector<std::string>{"constraints.cdbx"});

    std::unique_ptr<KDB_MODEL> read(m_handler.read_model_from_file(m_path, file()));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->get_type(), "constraints");
    EXPECT_EQ(read->get_path(), m_path);
    auto* payload = static_cast<CONSTRAINTS_MODEL&>(*read).get_payload();
    ASSERT_NE(payload, nullptr);
    std::unique_ptr<CDB_CONSTRAINTS_DB> expected(make_constraints("10.0"));
    EXPECT_EQ(payload->get_constraints(), expected->get_constraints());
    EXPECT_EQ(log.size(), 0u);
    // The debug lines name the path without its extension: "constraints", not "constraints.cdbx".
    EXPECT_TRUE(has_debug_line("KDB_PDB_MODEL_HANDLER: writing to " + (m_dir / "constraints").string()));
    EXPECT_TRUE(has_debug_line("KDB_PDB_MODEL_HANDLER: reading from " + (m_dir / "constraints").string()));
}

TEST_F(KhdConstraintsModelHandler, MissingFileReadsAsNullWithoutMessage) {
    TK_MESSAGES log;
    EXPECT_EQ(m_handler.read_model_from_file(m_path, file()), nullptr);
    EXPECT_EQ(log.size(), 0u);
    // A missing file is an ordinary outcome: the handler returns before it records even its
    // "reading from" line.
    EXPECT_TRUE(msg_debug_lines().empty());
}

TEST_F(KhdConstraintsModelHandler, ModelWithoutPayloadIsNotWritten) {
    std::unique_ptr<KDB_MODEL> empty(m_handler.create_new_model(m_path));
    EXPECT_FALSE(m_handler.write_model_to_file(empty.get(), file(), false));
    // A plain KDB_MODEL with the right type string but without the payload class. The matching
    // string is not enough for it to be written.
    KDB_MODEL foreign(m_path, "constraints");
    EXPECT_FALSE(m_handler.write_model_to_file(&foreign, file(), false));
    EXPECT_FALSE(m_handler.write_model_to_file(nullptr, file(), false));
    EXPECT_TRUE(files_in_dir().empty());
}

TEST_F(KhdConstraintsModelHandler, ErrorOnCloseFailsAndLeavesNoFile) {
    TK_MESSAGES log;
    pdb_inject_fault(PDB_FAULT_CLOSE, PDB_IO_ERRC::get());
    auto model = model_with(make_constraints("10.0"));
    EXPECT_FALSE(m_handler.write_model_to_file(model.get(), file(), false));
    EXPECT_TRUE(files_in_dir().empty());
    EXPECT_EQ(log.size(), 1u);
    // The payload was complete: not reported as a failed payload write.
    EXPECT_FALSE(has_debug_line("An error occurred while writing the database."));
}

TEST_F(KhdConstraintsModelHandler, FailedRewriteKeepsThePreviousFile) {
    auto first = model_with(make_constraints("10.0"));
    ASSERT_TRUE(m_handler.write_model_to_file(first.get(), file(), false));
    // The rewrite fails once while writing and once on close. The second model has period 5.0, so
    // reading back 10.0 shows that the old contents survived and not just a file of the same name.
    for (PDB_FAULT_POINT point : {PDB_FAULT_WRITE, PDB_FAULT_CLOSE}) {
        SCOPED_TRACE(point);
        pdb_inject_fault(point, PDB_IO_ERRC::get());
        auto second = model_with(make_constraints("5.0"));
        EXPECT_FALSE(m_handler.write_model_to_file(second.get(), file(), false));
        EXPECT_EQ(files_in_dir(), std::vector<std::string>{"constraints.cdbx"});
        std::unique_ptr<KDB_MODEL> read(m_handler.read_model_from_file(m_path, file()));
        ASSERT_NE(read, nullptr);
        std::unique_ptr<CDB_CONSTRAINTS_DB> expected(make_constraints("10.0"));
        EXPECT_EQ(static_cast<CONSTRAINTS_MODEL&>(*read).get_payload()->get_constraints(),
                  expected->get_constraints());
    }
}

// The counterpart of the close error: here the payload itself is incomplete, so the debug line
// about writing the database must appear.
TEST_F(KhdConstraintsModelHandler, ErrorBeforeThePayloadWasWrittenFails) {
    TK_MESSAGES log;
    pdb_inject_fault(PDB_FAULT_WRITE, PDB_IO_ERRC::get());
    auto model = model_with(make_constraints("10.0"));
    EXPECT_FALSE(m_handler.write_model_to_file(model.get(), file(), false));
    EXPECT_TRUE(files_in_dir().empty());
    EXPECT_EQ(log.size(), 1u);
    EXPECT_TRUE(has_debug_line("An error occurred while writing the database."));
}

TEST_F(KhdConstraintsModelHandler, ReadErrorsByCategory) {
    auto model = model_with(make_constraints("10.0"));
    ASSERT_TRUE(m_handler.write_model_to_file(model.get(), file(), false));
    struct CASE {
        PDB_FAULT_POINT point;
        const PDB_ERRC* category;
        bool model_read;
        size_t messages;
    };
    // An invalid path reads as null in silence, like a missing file, while corruption reads as
    // null with one message. An error on close comes after the payload has been read, so the model
    // is still returned, along with one message.
    const CASE cases[] = {
        {PDB_FAULT_READ, &PDB_INVALID_PATH_ERRC::get(), false, 0},
        {PDB_FAULT_READ, &PDB_CORRUPT_ERRC::get(), false, 1},
        {PDB_FAULT_CLOSE, &PDB_IO_ERRC::get(), true, 1},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.category->name());
        // Created inside the loop so that the count covers this case alone.
        TK_MESSAGES log;
        pdb_inject_fault(c.point, *c.category);
        std::unique_ptr<KDB_MODEL> read(m_handler.read_model_from_file(m_path, file()));
        EXPECT_EQ(read != nullptr, c.model_read);
        EXPECT_EQ(log.size(), c.messages);
        // Clears the fault before the next case injects its own.
        pdb_clear_faults();
    }
}

TEST_F(KhdConstraintsModelHandler, CorruptFileReadsAsNullWithItsMessage) {
    auto model = model_with(make_constraints("10.0"));
    ASSERT_TRUE(m_handler.write_model_to_file(model.get(), file(), false));
    // Cuts the valid file to 10 bytes, so the file exists and can be found but its contents are
    // incomplete.
    std::filesystem::resize_file(m_dir / "constraints.cdbx", 10);
    TK_MESSAGES log;
    EXPECT_EQ(m_handler.read_model_from_file(m_path, file()), nullptr);
    EXPECT_EQ(log.size(), 1u);
}

}  // namespace khd_kdb_pdb_model_test
