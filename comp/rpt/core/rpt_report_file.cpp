// Report files written through the platform's output file, with the warning when one cannot be.
#include "core/rpt_report_file.h"

#include <utility>

#include "core_msg.h"
#include "rpt_msg.h"

RPT_REPORT_FILE::RPT_REPORT_FILE(std::string target) : m_output(std::move(target)) {}

RPT_REPORT_FILE::~RPT_REPORT_FILE() = default;

bool RPT_REPORT_FILE::create() {
    return m_output.open() || fail();
}

bool RPT_REPORT_FILE::commit(bool written_whole) {
    // A file that was never created has had its warning.
    if (m_output.temporary_path().empty())
        return false;
    return m_output.commit(written_whole) || fail();
}

bool RPT_REPORT_FILE::fail() {
    MSG_W message;
    message.fill_args(RPT_MSG_RPT_REPORT_FILE_NOT_WRITTEN, m_output.target(), m_output.reason());
    message.set_id(RPT_MSG_ID_RPT_REPORT_FILE_NOT_WRITTEN);
    message.post();
    return false;
}

bool rpt_write_report_file(const std::string& target, const std::function<bool(const std::string&)>& write) {
    RPT_REPORT_FILE file(target);
    return file.create() && file.commit(write(file.temporary_path()));
}
