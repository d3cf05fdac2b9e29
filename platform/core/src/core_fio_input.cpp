// Input files: opened without waiting, then taken only when they are regular files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core_fio.h"
#include "core_fio_errors.h"

namespace {

// Takes the errno of a failed open and sets code to the one to report. ENOENT and EACCES are
// worded here because fio_error_text blames the folder for them.
std::string open_error_text(const std::string& path, int error, int& code) {
    code = error;
    struct stat status {};
    // A socket does not open at all: what it is says why.
    if (error == ENXIO && ::stat(path.c_str(), &status) == 0)
        return fio_kind_refusal(status.st_mode, code);
    switch (error) {
        case ENOENT:
            return "it does not exist";
        case EACCES:
        case EPERM:
            return "it is not readable";
        default:
            return fio_error_text(error);
    }
}

}  // namespace

FIO_INPUT_FILE::FIO_INPUT_FILE(std::string path) : m_path(std::move(path)) {}

FIO_INPUT_FILE::~FIO_INPUT_FILE() {
    close();
}

// Closes what was open and clears the old reason first, so one object can be opened again after a
// failure.
bool FIO_INPUT_FILE::open() {
    close();
    m_reason.clear();
    m_error = 0;
    m_stream.clear();
    if (m_path.empty())
        return fail("no file name", ENOENT);
    // Without O_NONBLOCK a FIFO with no writer would hold the open forever.
    m_fd = ::open(m_path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    int code = 0;
    if (m_fd < 0) {
        // Built in a statement of its own, since open_error_text sets the code that fail then
        // takes by value.
        std::string reason = open_error_text(m_path, errno, code);
        return fail(std::move(reason), code);
    }
    // The descriptor is examined, not the path, which may name another file by now.
    struct stat status {};
    if (::fstat(m_fd, &status) != 0)
        return fail(fio_error_text(errno), errno);
    if (!S_ISREG(status.st_mode))
        return fail(fio_kind_refusal(status.st_mode, code), code);
    ::fcntl(m_fd, F_SETFL, O_RDONLY);
    m_size = static_cast<int64_t>(status.st_size);
    m_buffer.bind(m_fd, false);
    return true;
}

// Opens the file when needed and reads the descriptor directly, past m_buffer. The file stays open
// at its end, so a second call without open() succeeds with no bytes.
bool FIO_INPUT_FILE::read_all(std::string& bytes) {
    bytes.clear();
    if (m_fd < 0 && !open())
        return false;
    // The size is a hint: a file that grows or shrinks meanwhile is read to its end.
    bytes.reserve(static_cast<size_t>(m_size));
    char block[1 << 16];
    for (;;) {
        const ssize_t n = ::read(m_fd, block, sizeof block);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // The caller gets no partial contents with a failure.
            bytes.clear();
            return fail(fio_error_text(errno), errno);
        }
        if (n == 0)
            return true;
        bytes.append(block, static_cast<size_t>(n));
    }
}

// May be called repeatedly. The reason and the error code are kept.
void FIO_INPUT_FILE::close() {
    m_buffer.bind(-1, false);
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_size = 0;
}

std::string FIO_INPUT_FILE::error() const {
    return "cannot read " + m_path + ": " + m_reason;
}

// The failbit lets code that only looks at the stream see the refusal.
bool FIO_INPUT_FILE::fail(std::string reason, int code) {
    close();
    m_reason = std::move(reason);
    m_error = code;
    m_stream.setstate(std::ios_base::failbit);
    return false;
}

// On failure bytes is empty and why, when given, holds the reason; on success why is not written.
bool fio_read_file(const std::string& path, std::string& bytes, std::string* why) {
    FIO_INPUT_FILE input(path);
    const bool read = input.read_all(bytes);
    if (!read && why != nullptr)
        *why = input.reason();
    return read;
}

// Really opens the file and closes it again; an empty text means it can be opened as input.
std::string fio_input_refusal(const std::string& path) {
    FIO_INPUT_FILE input(path);
    return input.open() ? std::string() : input.reason();
}
