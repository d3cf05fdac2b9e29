#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core_fio.h"
#include "core_msg.h"
#include "store_rdb.h"
#include "sysrt_flow.h"

namespace refused_outputs_test {

namespace fs = std::filesystem;

// The warnings about the path posted since the last clear.
int warnings_about(const std::string& path, const std::string& reason) {
    int found = 0;
    for (const MSG_RECORD& record : msg_posted_messages())
        if (record.id == k_msg_output_refused && record.type == MSG_POST_TYPE_WARNING &&
            record.text == "Cannot write file \"" + path + "\": " + reason)
            ++found;
    return found;
}

// A flow status whose file cannot be written is told by a warning naming it and why, at each change
// that could not be saved; what is in the way stays.
TEST(RefusedOutputs, AFlowStatusThatCannotBeWrittenIsTold) {
    const fs::path dir = fs::temp_directory_path() / ("refused_outputs." + std::to_string(::getpid()));
    fs::remove_all(dir);
    const fs::path file = dir / "flow_status.rev.json";
    fs::create_directories(file / "inside");
    msg_clear_posted_messages();
    FLOW_STATUS_DB* db = flow_status_db_init(dir.string(), "rev", "run");
    FLOW_STATUS_RECORD* record = db->add_record(FLOW_STATUS_RECORD("fit", "run", 1));
    EXPECT_EQ(warnings_about(file.string(), "it is a folder"), 1);
    db->finish_record(record, "done", true);
    EXPECT_EQ(warnings_about(file.string(), "it is a folder"), 2);
    EXPECT_TRUE(fs::is_directory(file / "inside"));
    fs::remove_all(file);
    db->set_record_percent(record, 100);
    EXPECT_EQ(warnings_about(file.string(), "it is a folder"), 2);
    EXPECT_TRUE(fs::is_regular_file(file));
    db->release();
    msg_clear_posted_messages();
    fs::remove_all(dir);
}

// A report file and its JSON twin that cannot be written are each told by a warning with the real reason:
// a folder that does not exist, one that is there but takes no new files (or, for an ordinary user, is
// not writable).
TEST(RefusedOutputs, AReportFileThatCannotBeWrittenIsTold) {
    const fs::path dir = fs::temp_directory_path() / ("refused_reports." + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    struct CASE {
        std::string folder;
        std::string reason;
    };
    const CASE cases[] = {
        {(dir / "missing").string(), "its folder does not exist"},
        {"/proc", ::geteuid() == 0 ? "its folder takes no new files" : "its folder is not writable"},
    };
    RDB_FOLDER_OBJECT folder("Flow");
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.folder);
        msg_clear_posted_messages();
        const RDB_REPORT_GEN generator(&folder, "Flow report for rev");
        const std::string file = c.folder + "/rev.flow.rpt";
        EXPECT_FALSE(generator.write_report_files(FIO_PATH(file), true));
        EXPECT_EQ(warnings_about(file, c.reason), 1);
        EXPECT_EQ(warnings_about(file + ".json", c.reason), 1);
        EXPECT_EQ(msg_posted_messages().size(), 2u);
    }
    msg_clear_posted_messages();
    const RDB_REPORT_GEN generator(&folder, "Flow report for rev");
    EXPECT_TRUE(generator.write_report_files(FIO_PATH((dir / "rev.flow.rpt").string()), true));
    EXPECT_TRUE(msg_posted_messages().empty());
    fs::remove_all(dir);
}

}  // namespace refused_outputs_test
