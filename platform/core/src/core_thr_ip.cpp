// Inter-process mutexes: an advisory lock on a file per name, so that a process that dies releases
// its locks; a thread mutex per name keeps threads of one process apart as well, as file locks only
// exclude other processes.
#include <boost/interprocess/sync/file_lock.hpp>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "core_fio.h"
#include "core_gen.h"
#include "core_thr.h"

namespace {

struct IP_MUTEX {
    std::mutex thread_mutex;
    std::unique_ptr<boost::interprocess::file_lock> file;
};

struct IP_MUTEXES {
    std::mutex mutex;
    std::map<std::string, std::unique_ptr<IP_MUTEX>> by_name;
};

IP_MUTEXES& mutexes() {
    static IP_MUTEXES m;
    return m;
}

std::string lock_file_path(const std::string& name) {
    std::string directory = gen_get_db_dir_full_name();
    std::error_code ec;
    if (directory.empty() || !std::filesystem::is_directory(directory, ec))
        directory = std::filesystem::temp_directory_path(ec).string();
    std::string file = name;
    for (char& c : file)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-')
            c = '_';
    return directory + "/" + file + ".lock";
}

IP_MUTEX* find_or_make(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutexes().mutex);
    auto& slot = mutexes().by_name[name];
    if (!slot)
        slot = std::make_unique<IP_MUTEX>();
    return slot.get();
}

}  // namespace

int thr_ip_mutex_lock(const std::string& name) {
    if (name.empty())
        return 0;
    IP_MUTEX* m = find_or_make(name);
    m->thread_mutex.lock();
    try {
        const std::string path = lock_file_path(name);
        // The lock file is made when missing and never truncated: another process may hold it.
        FIO_OUTPUT_FILE lock_file(path, true);
        if (!lock_file.open() || !lock_file.commit())
            throw std::runtime_error(lock_file.error());
        m->file = std::make_unique<boost::interprocess::file_lock>(path.c_str());
        m->file->lock();
    } catch (const std::exception&) {
        m->file.reset();
        m->thread_mutex.unlock();
        return 0;
    }
    return 1;
}

void thr_ip_mutex_unlock(const std::string& name) {
    IP_MUTEX* m = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutexes().mutex);
        auto it = mutexes().by_name.find(name);
        if (it == mutexes().by_name.end())
            return;
        m = it->second.get();
    }
    if (!m->file)
        return;
    try {
        m->file->unlock();
    } catch (const std::exception&) {
    }
    m->file.reset();
    m->thread_mutex.unlock();
}
