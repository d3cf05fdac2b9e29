// Output files: the target checked, the text written to a temporary beside it and renamed into place.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core_fio.h"
#include "core_tst.h"

namespace {

// A temporary's name keeps at most this much of the target's name, so that it fits wherever the
// target's name does.
constexpr size_t k_name_kept = 160;
constexpr int k_temporary_attempts = 100;

std::atomic<unsigned> g_serial{0};

std::string folder_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string error_text(int error) {
    switch (error) {
        case ENAMETOOLONG:
            return "its name is longer than the file system allows";
        case ENOENT:
            return "its folder does not exist";
        case ENOTDIR:
            return "a part of its folder is not a folder";
        case EACCES:
        case EPERM:
        case EROFS:
            return "its folder is not writable";
        default:
            return std::strerror(error);
    }
}

}  // namespace

std::string fio_output_target_refusal(const std::string& path) {
    if (path.empty())
        return "no file name";
    if (path.back() == '/')
        return "it names a folder";
    struct stat status {};
    const bool exists = ::lstat(path.c_str(), &status) == 0;
    if (!exists && errno != ENOENT)
        return error_text(errno);
    if (!exists || S_ISREG(status.st_mode)) {
        // The file is made and renamed in its folder.
        const std::string folder = folder_of(path);
        return ::access(folder.empty() ? "." : folder.c_str(), W_OK) == 0 ? std::string() : error_text(errno);
    }
    if (S_ISDIR(status.st_mode))
        return "it is a folder";
    if (S_ISLNK(status.st_mode))
        return "it is a link";
    if (S_ISFIFO(status.st_mode))
        return "it is a FIFO";
    if (S_ISSOCK(status.st_mode))
        return "it is a socket";
    if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode))
        return "it is a device";
    return "it is not a regular file";
}

FIO_OUTPUT_FILE::FIO_OUTPUT_FILE(std::string target) : m_target(std::move(target)) {}

FIO_OUTPUT_FILE::~FIO_OUTPUT_FILE() {
    discard();
}

bool FIO_OUTPUT_FILE::open() {
    discard();
    m_reason.clear();
    m_text.str(std::string());
    m_text.clear();
    if (std::string refusal = fio_output_target_refusal(m_target); !refusal.empty())
        return fail(std::move(refusal));
    const std::string folder = folder_of(m_target);
    const std::string prefix =
        folder + "." + m_target.substr(folder.size(), k_name_kept) + "." + std::to_string(::getpid()) + ".";
    for (int attempt = 0; attempt < k_temporary_attempts; ++attempt) {
        const std::string candidate = prefix + std::to_string(g_serial++) + ".tmp";
        m_fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (m_fd >= 0) {
            m_temporary = candidate;
            return true;
        }
        if (errno != EEXIST)
            return fail(error_text(errno));
    }
    return fail("no temporary file could be made beside it");
}

bool FIO_OUTPUT_FILE::commit(bool written_whole) {
    if (m_fd < 0)
        return fail(m_reason.empty() ? "it was not opened" : m_reason);
    if (!written_whole)
        return fail("its text could not be written whole");
    const std::string text = m_text.str();
    for (size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(m_fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return fail(error_text(n < 0 ? errno : ENOSPC));
        done += static_cast<size_t>(n);
    }
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0)
        return fail(error_text(errno));
    // What appeared at the target meanwhile is checked again: a rename would replace it.
    if (std::string refusal = fio_output_target_refusal(m_target); !refusal.empty())
        return fail(std::move(refusal));
    tst_write_point(m_target);
    if (std::rename(m_temporary.c_str(), m_target.c_str()) != 0)
        return fail(error_text(errno));
    m_temporary.clear();
    m_text.str(std::string());
    return true;
}

void FIO_OUTPUT_FILE::discard() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_temporary.empty())
        ::unlink(m_temporary.c_str());
    m_temporary.clear();
}

std::string FIO_OUTPUT_FILE::error() const {
    return "cannot write " + m_target + ": " + m_reason;
}

bool FIO_OUTPUT_FILE::fail(std::string reason) {
    discard();
    m_reason = std::move(reason);
    return false;
}

bool FIO_FILE_SYSTEM::write_replacing(const std::string& file, const std::string& bytes, std::string* why) {
    FIO_OUTPUT_FILE output(file);
    const bool written = output.open() && (output.stream() << bytes, output.commit());
    if (!written && why != nullptr)
        *why = output.reason();
    return written;
}
