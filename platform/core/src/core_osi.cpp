/*
 * Opens and closes C streams on top of the FIO file classes, so that written files are committed
 * only at close. osi_fopen hands out a stream on a duplicated descriptor and, for writing, parks
 * the FIO_OUTPUT_FILE in a shared map keyed by the stream. osi_fclose takes it out again and
 * commits it, so streams opened for writing here must be closed there.
 */
#include "core_osi.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "core_fio.h"

namespace {

struct OSI_FILES {
    std::mutex mutex;
    std::map<FILE*, std::unique_ptr<FIO_OUTPUT_FILE>> pending;
};

OSI_FILES& files() {
    static OSI_FILES f;
    return f;
}

}  // namespace

FILE* osi_fopen(const char* path, const char* mode) {
    if (path == nullptr || mode == nullptr || *path == '\0') {
        errno = EINVAL;
        return nullptr;
    }
    // A file both read and written in place has no temporary to stand for it.
    if (std::strchr(mode, '+') != nullptr || (mode[0] != 'r' && mode[0] != 'w' && mode[0] != 'a')) {
        errno = EINVAL;
        return nullptr;
    }
    if (mode[0] == 'r') {
        FIO_INPUT_FILE input(path);
        // The duplicate keeps the stream usable after input is destroyed at the end of this block.
        const int fd = input.open() ? ::fcntl(input.descriptor(), F_DUPFD_CLOEXEC, 0) : -1;
        FILE* file = fd < 0 ? nullptr : ::fdopen(fd, mode);
        // Saved before close, which may change errno.
        const int error = fd < 0 ? input.error_number() : errno;
        if (file == nullptr && fd >= 0)
            ::close(fd);
        errno = error;
        return file;
    }
    auto output = std::make_unique<FIO_OUTPUT_FILE>(path, mode[0] == 'a');
    if (!output->open()) {
        // Failure always leaves a nonzero errno, even when the file object has no system error to
        // give.
        errno = output->error_number() != 0 ? output->error_number() : EINVAL;
        return nullptr;
    }
    // The stream writes a copy of the descriptor; commit closes the original.
    const int fd = ::fcntl(output->descriptor(), F_DUPFD_CLOEXEC, 0);
    FILE* file = fd < 0 ? nullptr : ::fdopen(fd, mode);
    if (file == nullptr) {
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        errno = error;
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(files().mutex);
    files().pending[file] = std::move(output);
    return file;
}

int osi_fclose(FILE* file) {
    if (file == nullptr)
        return EOF;
    // The entry is removed before fclose, because afterwards another open may get the same FILE
    // address. The commit then runs without the lock.
    std::unique_ptr<FIO_OUTPUT_FILE> output;
    {
        std::lock_guard<std::mutex> lock(files().mutex);
        auto it = files().pending.find(file);
        if (it != files().pending.end()) {
            output = std::move(it->second);
            files().pending.erase(it);
        }
    }
    // Has to be read before fclose, after which the stream may not be touched.
    const bool failed = std::ferror(file) != 0;
    const bool closed = std::fclose(file) == 0;
    // A stream with no pending output, such as one opened for reading, has nothing to commit.
    if (output == nullptr)
        return closed && !failed ? 0 : EOF;
    // Commit is told whether all writes and the final flush succeeded, and its own result decides
    // the return value.
    return output->commit(closed && !failed) ? 0 : EOF;
}
