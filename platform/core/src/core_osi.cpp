#include "core_osi.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace {

struct OSI_PENDING {
    std::string temporary;
    std::string target;
};

struct OSI_FILES {
    std::mutex mutex;
    std::map<FILE*, OSI_PENDING> pending;
};

OSI_FILES& files() {
    static OSI_FILES f;
    return f;
}

std::string temporary_beside(const std::string& path) {
    static std::atomic<unsigned> serial{0};
    const size_t slash = path.rfind('/');
    const size_t name_at = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(0, name_at) + "." + path.substr(name_at) + "." + std::to_string(::getpid()) + "." +
           std::to_string(serial++) + ".tmp";
}

}  // namespace

FILE* osi_fopen(const char* path, const char* mode) {
    if (path == nullptr || mode == nullptr || *path == '\0') {
        errno = EINVAL;
        return nullptr;
    }
    if (mode[0] != 'w')
        return std::fopen(path, mode);
    const std::string target = path;
    const std::string temporary = temporary_beside(target);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    FILE* file = ::fdopen(fd, mode);
    if (file == nullptr) {
        const int error = errno;
        ::close(fd);
        ::unlink(temporary.c_str());
        errno = error;
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(files().mutex);
    files().pending[file] = {temporary, target};
    return file;
}

int osi_fclose(FILE* file) {
    if (file == nullptr)
        return EOF;
    OSI_PENDING pending;
    bool written = false;
    {
        std::lock_guard<std::mutex> lock(files().mutex);
        auto it = files().pending.find(file);
        if (it != files().pending.end()) {
            pending = std::move(it->second);
            files().pending.erase(it);
            written = true;
        }
    }
    const bool failed = std::ferror(file) != 0;
    const bool closed = std::fclose(file) == 0;
    if (!written)
        return closed && !failed ? 0 : EOF;
    if (closed && !failed && std::rename(pending.temporary.c_str(), pending.target.c_str()) == 0)
        return 0;
    ::unlink(pending.temporary.c_str());
    return EOF;
}
