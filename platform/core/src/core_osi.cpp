#include "core_osi.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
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
    if (mode[0] != 'w')
        return std::fopen(path, mode);
    auto output = std::make_unique<FIO_OUTPUT_FILE>(path);
    if (!output->open()) {
        errno = EINVAL;
        return nullptr;
    }
    // The stream writes a copy of the temporary's descriptor; commit closes the original.
    const int fd = ::dup(output->descriptor());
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
    std::unique_ptr<FIO_OUTPUT_FILE> output;
    {
        std::lock_guard<std::mutex> lock(files().mutex);
        auto it = files().pending.find(file);
        if (it != files().pending.end()) {
            output = std::move(it->second);
            files().pending.erase(it);
        }
    }
    const bool failed = std::ferror(file) != 0;
    const bool closed = std::fclose(file) == 0;
    if (output == nullptr)
        return closed && !failed ? 0 : EOF;
    return output->commit(closed && !failed) ? 0 : EOF;
}
