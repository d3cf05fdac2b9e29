// Output files: the target checked, the text streamed to a temporary beside it and renamed into place;
// appended files cut back when not committed.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core_fio.h"
#include "core_fio_errors.h"
#include "core_tst.h"

namespace {

// A temporary's name keeps at most this much of the target's name, so that it fits wherever the
// target's name does.
constexpr size_t k_name_kept = 160;
// Bounds the search for a free name when open keeps meeting names already taken.
constexpr int k_temporary_attempts = 100;
constexpr size_t k_buffer_size = size_t{1} << 16;

// Gives each temporary of this process its own number, across threads too; the process id in the
// name separates processes.
std::atomic<unsigned> g_serial{0};

// Keeps the slash, so a file name can be appended directly: "out/top.rpt" gives "out/", and
// "top.rpt" gives an empty text, which callers turn into "." where a folder must be named.
std::string folder_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The reason for a path that is there but no regular file.
std::string kind_refusal(mode_t mode, int& code) {
    // The value for a kind none of the cases below names.
    code = EINVAL;
    if (S_ISDIR(mode))
        return code = EISDIR, "it is a folder";
    if (S_ISLNK(mode))
        return code = ELOOP, "it is a link";
    if (S_ISFIFO(mode))
        return code = ENXIO, "it is a FIFO";
    if (S_ISSOCK(mode))
        return code = ENXIO, "it is a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return code = ENODEV, "it is a device";
    return "it is not a regular file";
}

// appending: the file itself is written, so an existing one needs no writable folder.
std::string target_refusal(const std::string& path, int& code, bool appending = false) {
    // An empty result means the target is acceptable, with code 0; otherwise code holds the errno
    // that goes with the text.
    code = 0;
    if (path.empty())
        return code = ENOENT, "no file name";
    if (path.back() == '/')
        return code = EISDIR, "it names a folder";
    struct stat status {};
    // lstat looks at a link itself, so a link is refused even when it leads to a regular file.
    const bool exists = ::lstat(path.c_str(), &status) == 0;
    // ENOENT alone passes on: it may mean a new file or a missing folder, and the access check on
    // the folder below tells them apart.
    if (!exists && errno != ENOENT)
        return code = errno, fio_error_text(errno);
    if (exists && !S_ISREG(status.st_mode))
        return kind_refusal(status.st_mode, code);
    // A file that may not be truncated in place may not be replaced either.
    if (exists && ::access(path.c_str(), W_OK) != 0)
        return code = errno, errno == EACCES ? "it is read-only" : fio_error_text(errno);
    if (exists && appending)
        return {};
    // The file is made and renamed in its folder.
    const std::string folder = folder_of(path);
    if (::access(folder.empty() ? "." : folder.c_str(), W_OK) != 0)
        return code = errno, fio_error_text(errno);
    return {};
}

// The reason an open that creates a file in the folder failed: a folder that is there but whose file
// system makes no files (/proc, /sys) answers ENOENT too.
std::string creation_error_text(int error, const std::string& folder) {
    struct stat status {};
    if (error == ENOENT && ::stat(folder.empty() ? "." : folder.c_str(), &status) == 0 &&
        S_ISDIR(status.st_mode))
        return "its folder takes no new files";
    return fio_error_text(error);
}

}  // namespace

// The texts are worded for creating or replacing a file, which is why ENOENT and EACCES speak of
// the folder.
std::string fio_error_text(int error) {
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
        case ELOOP:
            return "it is a link";
        default:
            return std::strerror(error);
    }
}

std::string fio_kind_refusal(unsigned mode, int& code) {
    return kind_refusal(static_cast<mode_t>(mode), code);
}

// Asks as for a replacement, so the folder must be writable even when the file exists. An empty
// text means no objection at this moment; open and commit check again.
std::string fio_output_target_refusal(const std::string& path) {
    int code = 0;
    return target_refusal(path, code);
}

// ---- the descriptor's stream buffer ----

void FIO_DESCRIPTOR_BUFFER::bind(int fd, bool for_writing) {
    // Attaches a descriptor for one direction, or detaches with -1. The buffer does not own the
    // descriptor and never closes it. Text not yet drained is dropped here, so commit drains
    // first.
    m_fd = fd;
    m_failed = false;
    m_error = 0;
    // Allocated with the first real descriptor and kept for later ones.
    if (fd >= 0 && !m_buffer)
        m_buffer = std::make_unique_for_overwrite<char[]>(k_buffer_size);
    char* begin = m_buffer.get();
    // The areas set here also record the mode: other methods take a null pbase() as not writing
    // and a null eback() as not reading.
    if (fd >= 0 && for_writing) {
        setp(begin, begin + k_buffer_size);
        setg(nullptr, nullptr, nullptr);
    } else if (fd >= 0) {
        setp(nullptr, nullptr);
        // An empty but non-null get area sends the first read to underflow.
        setg(begin, begin, begin);
    } else {
        setp(nullptr, nullptr);
        setg(nullptr, nullptr, nullptr);
    }
}

bool FIO_DESCRIPTOR_BUFFER::write_all(const char* data, size_t size) {
    // A failure lasts until the next bind, so no later text can land in the file after a gap.
    if (m_failed || m_fd < 0)
        return m_failed = true, false;
    // A write may take only a part: if 60 of 100 bytes go out, the next call starts at byte 60
    // with 40 left.
    for (size_t done = 0; done < size;) {
        const ssize_t n = ::write(m_fd, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that takes nothing and gives no errno is counted as a full device, since
            // trying again might never end.
            m_error = n < 0 ? errno : ENOSPC;
            m_failed = true;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Writes out what is buffered and empties the buffer, even on failure; m_failed then remembers the
// loss. Without a put area it only reports whether a failure has happened.
bool FIO_DESCRIPTOR_BUFFER::drain() {
    if (pbase() == nullptr)
        return !m_failed;
    const bool written = write_all(pbase(), static_cast<size_t>(pptr() - pbase()));
    setp(pbase(), epptr());
    return written;
}

// Called when the put area is full. After the drain, c becomes the first character of the emptied
// buffer; an eof for c asks for the drain alone.
FIO_DESCRIPTOR_BUFFER::int_type FIO_DESCRIPTOR_BUFFER::overflow(int_type c) {
    if (pbase() == nullptr || !drain())
        return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    // Turns an eof argument into another value, because returning eof would mean failure.
    return traits_type::not_eof(c);
}

std::streamsize FIO_DESCRIPTOR_BUFFER::xsputn(const char* data, std::streamsize size) {
    // Text of 65536 bytes or more goes straight to the descriptor without being copied. What is
    // buffered must go out first to keep the order. Shorter text takes the usual way through the
    // buffer.
    if (pbase() != nullptr && size >= epptr() - pbase())
        return drain() && write_all(data, static_cast<size_t>(size)) ? size : 0;
    return std::streambuf::xsputn(data, size);
}

int FIO_DESCRIPTOR_BUFFER::sync() {
    return drain() ? 0 : -1;
}

FIO_DESCRIPTOR_BUFFER::int_type FIO_DESCRIPTOR_BUFFER::underflow() {
    // Unread characters are served before the descriptor is asked again.
    if (gptr() < egptr())
        return traits_type::to_int_type(*gptr());
    if (m_fd < 0 || eback() == nullptr || m_failed)
        return traits_type::eof();
    ssize_t n = 0;
    do
        n = ::read(m_fd, m_buffer.get(), k_buffer_size);
    while (n < 0 && errno == EINTR);
    if (n < 0) {
        m_error = errno;
        m_failed = true;
        // The stream takes a throwing buffer as a bad read.
        throw std::ios_base::failure(std::strerror(m_error));
    }
    // At the end of the file n is 0 and the get area is left empty, so a later read asks the
    // descriptor again.
    setg(m_buffer.get(), m_buffer.get(), m_buffer.get() + n);
    return n == 0 ? traits_type::eof() : traits_type::to_int_type(*gptr());
}

// Works for reading only; a buffer bound for writing answers -1.
FIO_DESCRIPTOR_BUFFER::pos_type FIO_DESCRIPTOR_BUFFER::seekoff(off_type offset,
                                                               std::ios_base::seekdir direction,
                                                               std::ios_base::openmode) {
    if (m_fd < 0 || eback() == nullptr)
        return pos_type(off_type(-1));
    // The descriptor stands where the buffer ends.
    const off_t here = ::lseek(m_fd, 0, SEEK_CUR);
    if (here < 0)
        return pos_type(off_type(-1));
    // With the descriptor at 65536 and 65000 characters unread, the reader stands at 536.
    const off_type current = here - (egptr() - gptr());
    // A mere question for the position keeps the buffered characters.
    if (direction == std::ios_base::cur && offset == 0)
        return pos_type(current);
    off_t target = 0;
    if (direction == std::ios_base::beg)
        target = ::lseek(m_fd, offset, SEEK_SET);
    else if (direction == std::ios_base::cur)
        target = ::lseek(m_fd, current + offset, SEEK_SET);
    else
        target = ::lseek(m_fd, offset, SEEK_END);
    // The buffered characters belong to the old place, so the next read must go through underflow.
    setg(m_buffer.get(), m_buffer.get(), m_buffer.get());
    return pos_type(off_type(target));
}

FIO_DESCRIPTOR_BUFFER::pos_type FIO_DESCRIPTOR_BUFFER::seekpos(pos_type position,
                                                               std::ios_base::openmode which) {
    return seekoff(off_type(position), std::ios_base::beg, which);
}

// ---- output files ----

FIO_OUTPUT_FILE::FIO_OUTPUT_FILE(std::string target, bool append)
    : m_target(std::move(target)), m_append(append) {}

// Output that was not committed is thrown away. After a successful commit there is no descriptor
// or temporary left for discard to act on.
FIO_OUTPUT_FILE::~FIO_OUTPUT_FILE() {
    discard();
}

// An output still open from an earlier call is discarded first. In replacing mode the target stays
// as it is until commit renames the temporary over it.
bool FIO_OUTPUT_FILE::open() {
    discard();
    m_reason.clear();
    m_error = 0;
    m_stream.clear();
    int code = 0;
    if (std::string refusal = target_refusal(m_target, code, m_append); !refusal.empty())
        return fail(std::move(refusal), code);
    if (m_append)
        return open_append();
    struct stat before {};
    const bool replacing = ::stat(m_target.c_str(), &before) == 0;
    const std::string folder = folder_of(m_target);
    // For "out/top.rpt" in process 321 the first name is "out/.top.rpt.321.0.tmp". It lies in the
    // target's folder because rename cannot cross file systems. fio_remove_ended_temporaries
    // relies on this form.
    const std::string prefix =
        folder + "." + m_target.substr(folder.size(), k_name_kept) + "." + std::to_string(::getpid()) + ".";
    for (int attempt = 0; attempt < k_temporary_attempts; ++attempt) {
        const std::string candidate = prefix + std::to_string(g_serial++) + ".tmp";
        // O_EXCL makes the open fail on a name that exists, so a file or link already there is
        // never written through.
        m_fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (m_fd >= 0) {
            // Recorded before the steps below can fail, so that fail removes the file.
            m_temporary = candidate;
            // The file replaced keeps its permission bits and, where the process may, its owner.
            if (replacing) {
                // Refused unless the process may give the file away; the file is then the process's.
                if (::fchown(m_fd, before.st_uid, before.st_gid) != 0)
                    errno = 0;
                // The mode comes after the owner, because a change of owner can clear the set-id
                // bits. The mask drops the file type from st_mode.
                if (::fchmod(m_fd, before.st_mode & 07777) != 0)
                    return fail(fio_error_text(errno), errno);
            }
            m_buffer.bind(m_fd, true);
            return true;
        }
        // Another name helps only against a name already taken; other errors end the attempts.
        if (errno != EEXIST)
            return fail(creation_error_text(errno, folder), errno);
    }
    return fail("no temporary file could be made beside it", EEXIST);
}

// Tries to create the file exclusively and opens the existing one only if that fails with EEXIST.
// So m_made tells for certain whether this call made the file, and discard may unlink it or must
// only cut it back.
bool FIO_OUTPUT_FILE::open_append() {
    m_made = true;
    m_fd = ::open(m_target.c_str(),
                  O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (m_fd < 0 && errno == EEXIST) {
        m_made = false;
        m_fd = ::open(m_target.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    }
    if (m_fd < 0)
        return fail(creation_error_text(errno, folder_of(m_target)), errno);
    // What was opened is checked, not what the name was a moment ago.
    struct stat status {};
    int code = 0;
    if (::fstat(m_fd, &status) != 0)
        return fail(fio_error_text(errno), errno);
    if (!S_ISREG(status.st_mode)) {
        m_made = false;
        return fail(kind_refusal(status.st_mode, code), code);
    }
    ::fcntl(m_fd, F_SETFL, O_WRONLY | O_APPEND);
    // The length discard restores, whatever was appended in between.
    m_start_size = static_cast<int64_t>(status.st_size);
    // There is no temporary in this mode. The append branch of discard returns before the unlink
    // of m_temporary, so this name does not cost the existing file.
    m_temporary = m_target;
    m_buffer.bind(m_fd, true);
    return true;
}

// Makes the output final, or discards it and returns false. The steps run in order: drain, close,
// check the target again, rename. written_whole is the caller's word that the text was produced
// completely.
bool FIO_OUTPUT_FILE::commit(bool written_whole) {
    // After a failed open the first reason and code are repeated, not hidden by a general one.
    if (m_fd < 0)
        return fail(m_reason.empty() ? "it was not opened" : m_reason, m_error != 0 ? m_error : EBADF);
    if (!written_whole)
        return fail("its text could not be written whole", EIO);
    // Also fails when an earlier write went wrong while the stream was being filled, even if
    // nothing is buffered now.
    if (!m_buffer.drain())
        return fail(fio_error_text(m_buffer.error()), m_buffer.error());
    m_buffer.bind(-1, true);
    const int fd = m_fd;
    // Cleared before the close, so that discard cannot close the same number again when the close
    // reports an error.
    m_fd = -1;
    // Some file systems report a failed write only at the close, so the result counts before the
    // target is replaced.
    if (::close(fd) != 0)
        return fail(fio_error_text(errno), errno);
    // The text is in the target already, so there is nothing to rename.
    if (m_append) {
        m_temporary.clear();
        return true;
    }
    // What appeared at the target meanwhile is checked again: a rename would replace it.
    int code = 0;
    if (std::string refusal = target_refusal(m_target, code); !refusal.empty())
        return fail(std::move(refusal), code);
    // A false result stops before the rename: the temporary is removed and the target keeps its
    // old contents.
    if (!tst_write_point(m_target))
        return fail(fio_error_text(EIO), EIO);
    // Rename swaps the name in one step, so a reader finds either the old file or the new one, not
    // a half-written one.
    if (std::rename(m_temporary.c_str(), m_target.c_str()) != 0)
        return fail(fio_error_text(errno), errno);
    // The name is given up, so that discard does not try to unlink it later.
    m_temporary.clear();
    return true;
}

// Undoes an output not yet committed and may be called repeatedly. The buffer is detached first,
// which drops its text unwritten.
void FIO_OUTPUT_FILE::discard() {
    m_buffer.bind(-1, true);
    if (m_append) {
        // The file is cut back to what it held; a file open made goes again.
        if (m_fd >= 0 && !m_made && ::ftruncate(m_fd, static_cast<off_t>(m_start_size)) != 0)
            m_reason = fio_error_text(errno);
        if (m_fd >= 0 && m_made)
            ::unlink(m_target.c_str());
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        m_made = false;
        m_temporary.clear();
        return;
    }
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    // Separate from the descriptor: commit may have closed it and then failed, with the temporary
    // still there.
    if (!m_temporary.empty())
        ::unlink(m_temporary.c_str());
    m_temporary.clear();
}

std::string FIO_OUTPUT_FILE::error() const {
    return "cannot write " + m_target + ": " + m_reason;
}

// discard runs first because in append mode it may set m_reason itself; the reason given here must
// win. It is passed by value, so commit can hand in m_reason.
bool FIO_OUTPUT_FILE::fail(std::string reason, int code) {
    discard();
    m_reason = std::move(reason);
    m_error = code;
    return false;
}

bool FIO_FILE_SYSTEM::write_replacing(const std::string& file, const std::string& bytes, std::string* why) {
    FIO_OUTPUT_FILE output(file);
    // commit is reached only after a successful open, so a refusal by open keeps its own reason.
    const bool written = output.open() && (output.stream() << bytes, output.commit());
    if (!written && why != nullptr)
        *why = output.reason();
    return written;
}

// Removes temporaries of this target whose process has ended without commit or discard. Those of
// running processes, this one included, stay.
void fio_remove_ended_temporaries(const std::string& target) {
    const std::string folder = folder_of(target);
    // Must be cut and joined as in open, or the leftovers are not recognised.
    const std::string prefix = "." + target.substr(folder.size(), k_name_kept) + ".";
    const std::string suffix = ".tmp";
    for (const std::string& name : FIO_FILE_SYSTEM::list(FIO_PATH(folder.empty() ? "." : folder))) {
        // The length test leaves at least one character between prefix and suffix, so the two
        // cannot overlap and the length of the middle cannot wrap below zero.
        if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        // "<pid>.<n>" between them, both numbers.
        const std::string middle = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
        const size_t dot = middle.find('.');
        // At most nine digits, so the value, 999999999 at the highest, fits a 32-bit pid_t and
        // std::stol does not throw.
        const auto digits = [](const std::string& text) {
            return !text.empty() && text.size() < 10 &&
                   text.find_first_not_of("0123456789") == std::string::npos;
        };
        // Keeps other targets' files out: for "top" the name ".top.rpt.321.0.tmp" has the middle
        // "rpt.321.0", and "rpt" is no number.
        if (dot == std::string::npos || !digits(middle.substr(0, dot)) || !digits(middle.substr(dot + 1)))
            continue;
        const pid_t pid = static_cast<pid_t>(std::stol(middle.substr(0, dot)));
        // Signal 0 sends nothing and only asks whether the process exists. ESRCH alone proves it
        // gone; EPERM means it runs under another user. A pid of 0 would address the caller's own
        // process group.
        if (pid > 0 && pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH)
            ::unlink((folder + name).c_str());
    }
}
