#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core_msg.h"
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

}  // namespace refused_outputs_test
