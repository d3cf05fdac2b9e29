// Report files written to a temporary file beside the target and renamed over it.
#include "core/rpt_report_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "core_msg.h"
#include "rpt_msg.h"

namespace {

constexpr int k_temporary_attempts = 100;

std::atomic<unsigned> g_temporary_serial{0};

// The target's folder part, with its slash; empty for a name in the current folder.
std::string folder_part(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

RPT_REPORT_FILE::RPT_REPORT_FILE(std::string target) : m_target(std::move(target)) {}

RPT_REPORT_FILE::~RPT_REPORT_FILE() {
    discard();
}

bool RPT_REPORT_FILE::create() {
    discard();
    const std::string folder = folder_part(m_target);
    const std::string prefix =
        folder + "." + m_target.substr(folder.size()) + "." + std::to_string(::getpid()) + ".";
    for (int attempt = 0; attempt < k_temporary_attempts; ++attempt) {
        const std::string candidate = prefix + std::to_string(g_temporary_serial++) + ".tmp";
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            m_temporary = candidate;
            return true;
        }
        if (errno != EEXIST)
            return fail(std::strerror(errno));
    }
    return fail("no temporary file could be made beside it");
}

bool RPT_REPORT_FILE::commit(bool written_whole) {
    if (m_temporary.empty())
        return false;
    if (!written_whole)
        return fail("its text could not be written whole");
    if (std::rename(m_temporary.c_str(), m_target.c_str()) != 0)
        return fail(std::strerror(errno));
    m_temporary.clear();
    return true;
}

bool RPT_REPORT_FILE::fail(const std::string& reason) {
    discard();
    MSG_W message;
    message.fill_args(RPT_MSG_RPT_REPORT_FILE_NOT_WRITTEN, m_target, reason);
    message.set_id(RPT_MSG_ID_RPT_REPORT_FILE_NOT_WRITTEN);
    message.post();
    return false;
}

void RPT_REPORT_FILE::discard() {
    if (!m_temporary.empty())
        ::unlink(m_temporary.c_str());
    m_temporary.clear();
}

bool rpt_write_report_file(const std::string& target, const std::function<bool(const std::string&)>& write) {
    RPT_REPORT_FILE file(target);
    return file.create() && file.commit(write(file.temporary_path()));
}
