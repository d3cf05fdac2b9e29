#include "store_kdb_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "core_fio.h"
#include "core_tst.h"
#include "store_kdb.h"

namespace {

namespace fs = std::filesystem;

const char* const k_lock_file = ".kdb_lock";
const char* const k_undo_prefix = ".kdb_undo.";
const char* const k_temp_prefix = ".kdb_tmp.";
const char* const k_journal_file = "journal";
const char* const k_owner_file = "owner";
constexpr off_t k_data_byte = 0;
constexpr off_t k_gate_byte = 1;
constexpr off_t k_holder_base = 16;

struct FOLDER_LOCK {
    pid_t pid = ::getpid();  // a child of a fork holds none of its parent's locks
    int fd = -1;
    bool writable = false;
    int readers = 0;
    int writers = 0;
};

std::mutex& lock_mutex() {
    static std::mutex m;
    return m;
}
std::map<std::string, FOLDER_LOCK>& folder_locks() {
    static std::map<std::string, FOLDER_LOCK> locks;
    return locks;
}
// Journal folders this process owns.
std::mutex& journal_mutex() {
    static std::mutex m;
    return m;
}
std::set<std::string>& own_journals() {
    static std::set<std::string> journals;
    return journals;
}
std::function<void(const std::string&)>& sync_observer() {
    static std::function<void(const std::string&)> observer;
    return observer;
}

struct flock one_byte(short type, off_t start, off_t length = 1) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = length;
    return fl;
}

// Open-file-description locks: held by the descriptor that took them, so that no other descriptor's close
// in this process lets them go; two descriptions of one process conflict like two processes.
bool set_range(int fd, short type, off_t start) {
    struct flock fl = one_byte(type, start);
    return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

// Such a lock names no process: each holder also locks the byte k_holder_base + its id in the same mode,
// where a waiter reads it. Another holder, 0 when none is seen.
pid_t holder_of(int fd) {
    struct flock fl = one_byte(F_WRLCK, k_holder_base, 0);
    if (::fcntl(fd, F_OFD_GETLK, &fl) != 0 || fl.l_type == F_UNLCK || fl.l_start <= k_holder_base)
        return 0;
    return static_cast<pid_t>(fl.l_start - k_holder_base);
}

// Marks (or unmarks, F_UNLCK) this process as a holder in the given mode.
void mark_holder(int fd, short type) {
    set_range(fd, type, k_holder_base + ::getpid());
}

// Polls for the byte until the deadline; holder receives the last other holder seen.
bool wait_range(int fd, short type, off_t start, std::chrono::steady_clock::time_point deadline,
                pid_t& holder, const std::string& folder) {
    for (bool told = false;; told = true) {
        if (set_range(fd, type, start))
            return true;
        if (errno != EACCES && errno != EAGAIN && errno != EINTR)
            return false;
        if (const pid_t pid = holder_of(fd))
            holder = pid;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        if (!told)
            tst_lock_wait_point(folder);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Why a file of the lock unit is not one (a link, a FIFO, a folder...), "" for a regular file.
std::string kind_refusal(mode_t mode) {
    if (S_ISREG(mode))
        return {};
    if (S_ISDIR(mode))
        return "it is a folder";
    if (S_ISLNK(mode))
        return "it is a symbolic link";
    if (S_ISFIFO(mode))
        return "it is a FIFO";
    return "it is not a regular file";
}

// Opens a file of the lock unit (a lock or owner file) without following a link or waiting, and checks
// that it is a regular file; -1 with why when it cannot be used.
int open_unit_file(const std::string& path, int flags, std::string& why) {
    const int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
        why = errno == ELOOP ? kind_refusal(S_IFLNK) : std::string(std::strerror(errno));
        return -1;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        why = std::strerror(errno);
    else
        why = kind_refusal(status.st_mode);
    if (!why.empty()) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

// "" while the path still names the file open on fd, else why not (a text that starts with "it ").
std::string path_refusal(int fd, const std::string& path) {
    struct stat held {};
    struct stat named {};
    if (::fstat(fd, &held) != 0)
        return std::string("it cannot be examined: ") + std::strerror(errno);
    if (::lstat(path.c_str(), &named) != 0)
        return errno == ENOENT ? std::string("it was removed after it was locked (or its folder moved)")
                               : std::string("it cannot be examined: ") + std::strerror(errno);
    if (held.st_dev != named.st_dev || held.st_ino != named.st_ino)
        return "it was replaced after it was locked";
    return {};
}

std::string parent_of(const std::string& path) {
    return fs::path(path).lexically_normal().parent_path().string();
}

std::string temporary_in(const std::string& folder) {
    static std::atomic<unsigned> counter{0};
    return FIO_PATH(folder)
        .joined(std::string(k_temp_prefix) + std::to_string(::getpid()) + "." + std::to_string(counter++))
        .fullpath();
}

// Whether a path lies below the folder (a journal is a file on disk, and its roll-back removes what it
// names).
bool below_folder(const std::string& folder, const std::string& path) {
    const std::string base = fs::path(folder).lexically_normal().string();
    const std::string normal = fs::path(path).lexically_normal().string();
    return !base.empty() && normal.size() > base.size() + 1 && normal.compare(0, base.size(), base) == 0 &&
           (base.back() == '/' || normal[base.size()] == '/') && normal.find("/../") == std::string::npos;
}

std::string relative_to(const std::string& folder, const std::string& path) {
    return path.empty() ? std::string() : fs::path(path).lexically_relative(folder).string();
}

// A journal entry's path made absolute: relative ones against the database folder.
std::string absolute_in(const std::string& folder, const std::string& path) {
    if (path.empty() || path[0] == '/')
        return path;
    return (fs::path(folder) / path).lexically_normal().string();
}

}  // namespace

bool kdb_remove_folder(const std::string& folder) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(folder, ec)))
        return true;
    const std::string gone = temporary_in(parent_of(folder));
    if (!kdb_move_directory(folder, gone))
        return false;
    fs::remove_all(gone, ec);
    return true;
}

namespace {

using JOURNAL_ENTRIES = std::vector<std::pair<std::string, std::string>>;

// Writes the entries (absolute) as the journal of dir, relative to the database folder, and syncs it.
bool write_journal(const std::string& database, const std::string& dir, const JOURNAL_ENTRIES& entries) {
    nlohmann::json j = nlohmann::json::array();
    for (const auto& [folder, aside] : entries)
        j.push_back({relative_to(database, folder), relative_to(database, aside)});
    const std::string file = FIO_PATH(dir).joined(k_journal_file).fullpath();
    return FIO_FILE_SYSTEM::write_replacing(file, j.dump()) && kdb_sync(file) && kdb_sync(dir);
}

// Removes a journal's folder, the journal first: from then on the change stands (or stays undone).
void remove_journal(const std::string& dir) {
    tst_write_point(dir);  // a kill point; the removal itself is not made to fail
    FIO_FILE_SYSTEM::remove_if_exists(FIO_PATH(dir).joined(k_journal_file));
    kdb_sync(dir);
    std::error_code ec;
    fs::remove_all(dir, ec);
}

// Undoes one entry. A folder created is removed only while the original it replaced (the aside of an
// older entry of the same folder) is still aside: once that is back, nothing is left to undo.
bool undo_entry(const JOURNAL_ENTRIES& entries, size_t index) {
    const auto& [folder, aside] = entries[index];
    std::error_code ec;
    // Only folders are put back or removed: a link or a file planted in their place stays.
    const auto other_kind = [&](const std::string& path) {
        const fs::file_status status = fs::symlink_status(path, ec);
        return fs::exists(status) && !fs::is_directory(status);
    };
    if (other_kind(folder) || (!aside.empty() && other_kind(aside)))
        return false;
    if (aside.empty()) {
        for (size_t older = index; older-- > 0;) {
            if (entries[older].first != folder || entries[older].second.empty())
                continue;
            if (!fs::exists(fs::symlink_status(entries[older].second, ec)))
                return true;
            break;
        }
        return kdb_remove_folder(folder);
    }
    if (!fs::exists(fs::symlink_status(aside, ec)))
        return true;  // put back already, or never moved
    return kdb_remove_folder(folder) && kdb_move_directory(aside, folder);
}

// Puts back what a journal recorded, newest first. Each entry leaves the journal (rewritten and synced)
// once it is undone, so that an undo interrupted anywhere and run again goes on where it stopped. An
// entry that cannot be undone stays, and with it the older entries of its folder; the others are undone.
// The journal goes once it is empty. "" then, else why it stays.
std::string undo_journal(const std::string& database, const std::string& dir, JOURNAL_ENTRIES& entries) {
    std::set<std::string> stuck;
    for (size_t index = entries.size(); index-- > 0;) {
        if (stuck.count(entries[index].first) != 0)
            continue;
        if (!undo_entry(entries, index)) {
            stuck.insert(entries[index].first);
            continue;
        }
        entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(index));
        if (!entries.empty() && !write_journal(database, dir, entries))
            return "its journal could not be rewritten";
    }
    if (!entries.empty())
        return "a folder it names could not be put back";
    remove_journal(dir);
    return {};
}

// Whether a live process keeps the journal's owner file locked: 1 owned, 0 not, -1 with why when the
// owner is no regular file (the journal is then left for a person to look at).
int journal_owned(const std::string& dir, std::string& why) {
    const int fd = open_unit_file(FIO_PATH(dir).joined(k_owner_file).fullpath(), O_RDONLY, why);
    if (fd < 0) {
        if (errno == EINVAL || errno == ELOOP) {
            why = "its owner file cannot be used: " + why;
            return -1;
        }
        return errno != ENOENT ? 1 : 0;  // an owner file that cannot be read is not taken for a dead one
    }
    struct flock fl = one_byte(F_WRLCK, 0);
    const bool owned = ::fcntl(fd, F_OFD_GETLK, &fl) != 0 || fl.l_type != F_UNLCK;
    ::close(fd);
    return owned ? 1 : 0;
}

// The entries of a journal, absolute; "" when read, else why it is left for a person to look at (it cannot
// be read, or it names a folder outside the database).
std::string read_journal(const std::string& folder, const std::string& dir, JOURNAL_ENTRIES& entries) {
    const std::string file = FIO_PATH(dir).joined(k_journal_file).fullpath();
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(file, ec);
    if (!fs::exists(status))
        return {};  // a change that ended, or that recorded nothing yet
    if (!fs::is_regular_file(status))
        return "its journal is not a regular file";
    std::string text;
    std::string why;
    if (!fio_read_file(file, text, &why))
        return "its journal cannot be read: " + why;
    try {
        for (const auto& entry : nlohmann::json::parse(text))
            entries.emplace_back(absolute_in(folder, entry.at(0).get<std::string>()),
                                 absolute_in(folder, entry.at(1).get<std::string>()));
    } catch (const nlohmann::json::exception&) {
        entries.clear();
        return "its journal cannot be read";
    }
    const bool inside = std::all_of(entries.begin(), entries.end(), [&](const auto& entry) {
        return below_folder(folder, entry.first) && (entry.second.empty() || below_folder(dir, entry.second));
    });
    return inside ? std::string() : "its journal names a folder outside the database";
}

// The temporaries below the folder (a temporary folder's contents not listed).
std::vector<fs::path> temporaries_below(const std::string& folder) {
    std::error_code ec;
    std::vector<fs::path> stray;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().filename().string().rfind(k_temp_prefix, 0) != 0)
            continue;
        stray.push_back(it->path());
        if (it->is_directory(ec))
            it.disable_recursion_pending();
    }
    return stray;
}

void remove_temporaries(const std::string& folder) {
    std::error_code ec;
    for (const auto& path : temporaries_below(folder))
        fs::remove_all(path, ec);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// the lock

KDB_LOCK_ANSWER kdb_lock_acquire(const std::string& folder, bool write, int wait_seconds) {
    KDB_LOCK_ANSWER answer;
    std::unique_lock<std::mutex> guard(lock_mutex());
    FOLDER_LOCK& lock = folder_locks()[folder];
    if (lock.pid != ::getpid()) {
        if (lock.fd >= 0)
            ::close(lock.fd);  // the parent's description: closing it here lets go of nothing
        lock = FOLDER_LOCK();
    }
    if (write ? lock.writers > 0 : lock.readers + lock.writers > 0) {
        ++(write ? lock.writers : lock.readers);
        answer.held = true;
        return answer;
    }
    const auto forget = [&] {
        if (lock.readers + lock.writers == 0) {
            if (lock.fd >= 0)
                ::close(lock.fd);
            folder_locks().erase(folder);
        }
    };
    const std::string file = FIO_PATH(folder).joined(k_lock_file).fullpath();
    if (lock.fd < 0 && FIO_FILE_SYSTEM::is_directory(FIO_PATH(folder))) {
        std::string why;
        lock.fd = open_unit_file(file, O_RDWR | O_CREAT, why);
        lock.writable = lock.fd >= 0;
        bool other_kind = lock.fd < 0 && (errno == EINVAL || errno == ELOOP);
        if (lock.fd < 0 && !other_kind && !write) {  // a reader needs only to read the lock file
            lock.fd = open_unit_file(file, O_RDONLY, why);
            other_kind = lock.fd < 0 && (errno == EINVAL || errno == ELOOP);
        }
        // Only in a folder this process cannot write does a missing lock mean nothing: its writes fail
        // there on their own. A lock file of another kind is never gone around.
        if (lock.fd < 0 && (other_kind || ::access(folder.c_str(), W_OK) == 0)) {
            answer.unopenable = why;
            forget();
            return answer;
        }
    }
    if (lock.fd < 0) {
        // A folder that does not exist yet holds nothing to protect. The hold is counted all the same.
        ++(write ? lock.writers : lock.readers);
        answer.held = true;
        return answer;
    }
    if (write && !lock.writable) {
        answer.unopenable = std::strerror(EACCES);
        forget();
        return answer;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(std::max(0, wait_seconds));
    bool ok = false;
    if (write) {
        ok = wait_range(lock.fd, F_WRLCK, k_gate_byte, deadline, answer.holder, folder);
        if (ok && !wait_range(lock.fd, F_WRLCK, k_data_byte, deadline, answer.holder, folder))
            ok = false;
        set_range(lock.fd, F_UNLCK, k_gate_byte);
    } else {
        ok = wait_range(lock.fd, F_RDLCK, k_gate_byte, deadline, answer.holder, folder) &&
             wait_range(lock.fd, F_RDLCK, k_data_byte, deadline, answer.holder, folder);
        set_range(lock.fd, F_UNLCK, k_gate_byte);
    }
    if (ok) {
        // Held by the file the path names now: a lock file removed or replaced meanwhile guards nothing.
        answer.unopenable = path_refusal(lock.fd, file);
        if (!answer.unopenable.empty()) {
            set_range(lock.fd, F_UNLCK, k_data_byte);
            ok = false;
        }
    }
    if (!ok) {
        forget();
        return answer;
    }
    mark_holder(lock.fd, write ? F_WRLCK : F_RDLCK);
    ++(write ? lock.writers : lock.readers);
    answer.held = true;
    guard.unlock();
    if (write)  // newly taken: what writers that ended left behind is put right first
        kdb_recover_folder(folder);
    return answer;
}

std::string kdb_lock_refusal(const std::string& folder) {
    std::lock_guard<std::mutex> guard(lock_mutex());
    auto it = folder_locks().find(folder);
    if (it == folder_locks().end() || it->second.fd < 0 || it->second.pid != ::getpid())
        return {};
    return path_refusal(it->second.fd, FIO_PATH(folder).joined(k_lock_file).fullpath());
}

void kdb_lock_release(const std::string& folder, bool write) {
    std::lock_guard<std::mutex> guard(lock_mutex());
    auto it = folder_locks().find(folder);
    if (it == folder_locks().end())
        return;
    FOLDER_LOCK& lock = it->second;
    if (lock.pid != ::getpid())
        return;
    int& count = write ? lock.writers : lock.readers;
    if (count == 0 || --count > 0)
        return;
    if (lock.fd >= 0 && (write || lock.writers == 0)) {
        const short left = write && lock.readers > 0 ? F_RDLCK : F_UNLCK;
        mark_holder(lock.fd, left);
        set_range(lock.fd, left, k_data_byte);
    }
    if (lock.readers + lock.writers == 0) {
        if (lock.fd >= 0)
            ::close(lock.fd);
        folder_locks().erase(it);
    }
}

// ---------------------------------------------------------------------------------------------------
// working folders

namespace {

struct WORKING_FOLDER_LOCK {
    pid_t pid = ::getpid();
    int fd = -1;
    std::string file;
};

std::map<std::string, WORKING_FOLDER_LOCK>& working_folder_locks() {
    static std::map<std::string, WORKING_FOLDER_LOCK> locks;
    return locks;
}

std::string working_lock_file(const std::string& folder) {
    const fs::path path = fs::path(folder).lexically_normal();
    const std::string name = path.filename().string();
    // Cut to the longest name a folder holds: two names that differ only beyond it share one owner.
    const std::string lock = (".lock" + (name.rfind('.', 0) == 0 ? name : "." + name)).substr(0, NAME_MAX);
    return (path.parent_path() / lock).string();
}

}  // namespace

bool kdb_take_working_folder(const std::string& folder) {
    std::lock_guard<std::mutex> guard(lock_mutex());
    auto& locks = working_folder_locks();
    if (auto it = locks.find(folder); it != locks.end()) {
        if (it->second.pid == ::getpid())
            return true;
        ::close(it->second.fd);  // the parent's description: closing it here lets go of nothing
        locks.erase(it);
    }
    const std::string file = working_lock_file(folder);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kdb_lock_wait_seconds());
    pid_t holder = 0;
    for (;;) {
        std::string why;
        const int fd = open_unit_file(file, O_RDWR | O_CREAT, why);
        if (fd < 0) {
            kdb_post_working_folder_refused(folder,
                                            "its lock file \"" + file + "\" cannot be opened: " + why);
            return false;
        }
        if (!wait_range(fd, F_WRLCK, k_data_byte, deadline, holder, folder)) {
            ::close(fd);
            kdb_post_working_folder_refused(
                folder, "it is in use by process " + (holder != 0 ? std::to_string(holder) : "unknown"));
            return false;
        }
        why = path_refusal(fd, file);
        if (why.empty()) {
            mark_holder(fd, F_WRLCK);
            locks[folder] = {::getpid(), fd, file};
            return true;
        }
        // Its holder removed it as it let go (or it was replaced): the file the path names now is locked.
        ::close(fd);
        if (std::chrono::steady_clock::now() >= deadline) {
            kdb_post_working_folder_refused(folder, "its lock file \"" + file + "\" " + why.substr(3));
            return false;
        }
    }
}

bool kdb_owns_working_folder(const std::string& folder, bool posted) {
    std::lock_guard<std::mutex> guard(lock_mutex());
    auto it = working_folder_locks().find(folder);
    std::string why = "it is not held by this process";
    if (it != working_folder_locks().end() && it->second.pid == ::getpid()) {
        why = path_refusal(it->second.fd, it->second.file);
        if (!why.empty())
            why = "its lock file \"" + it->second.file + "\" " + why.substr(3);
    }
    if (!why.empty() && posted)
        kdb_post_working_folder_refused(folder, why);
    return why.empty();
}

void kdb_release_working_folder(const std::string& folder) {
    std::lock_guard<std::mutex> guard(lock_mutex());
    auto it = working_folder_locks().find(folder);
    if (it == working_folder_locks().end())
        return;
    if (it->second.pid == ::getpid() && path_refusal(it->second.fd, it->second.file).empty())
        ::unlink(it->second.file.c_str());  // removed while held: a waiter on it takes the next one
    ::close(it->second.fd);
    working_folder_locks().erase(it);
}

// ---------------------------------------------------------------------------------------------------
// recovery

void kdb_recover_folder(const std::string& folder) {
    for (const auto& name : FIO_FILE_SYSTEM::list(FIO_PATH(folder))) {
        if (name.rfind(k_undo_prefix, 0) != 0)
            continue;
        const std::string dir = FIO_PATH(folder).joined(name).fullpath();
        {
            std::lock_guard<std::mutex> guard(journal_mutex());
            if (own_journals().count(dir) != 0)
                continue;
        }
        std::error_code ec;
        if (!fs::is_directory(fs::symlink_status(dir, ec)))
            continue;
        std::string why;
        const int owned = journal_owned(dir, why);
        if (owned > 0)
            continue;
        JOURNAL_ENTRIES entries;
        if (owned == 0)
            why = read_journal(folder, dir, entries);
        if (why.empty())
            why = undo_journal(folder, dir, entries);
        if (!why.empty())
            kdb_post_journal_kept(dir, why);
    }
    remove_temporaries(folder);
}

bool kdb_folder_needs_recovery(const std::string& folder) {
    for (const auto& name : FIO_FILE_SYSTEM::list(FIO_PATH(folder)))
        if (name.rfind(k_undo_prefix, 0) == 0)
            return true;
    return !temporaries_below(folder).empty();
}

bool kdb_sync(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0 || errno == EINVAL;  // a file system without sync
    ::close(fd);
    if (synced && sync_observer())
        sync_observer()(path);
    return synced;
}

void kdb_set_sync_observer(std::function<void(const std::string&)> observer) {
    sync_observer() = std::move(observer);
}

std::string kdb_temporary_in(const std::string& folder) {
    return temporary_in(folder);
}

bool kdb_copy_folder(const std::string& from, const std::string& to) {
    if (!FIO_FILE_SYSTEM::copy_dir(FIO_PATH(from), FIO_PATH(to), false, true))
        return false;
    // Entries come before the folders that name them, the deepest first.
    const std::vector<FIO_PATH> entries = FIO_FILE_SYSTEM::list_recursively(FIO_PATH(to));
    return std::all_of(entries.rbegin(), entries.rend(),
                       [](const FIO_PATH& p) { return kdb_sync(p.fullpath()); }) &&
           kdb_sync(to);
}

bool kdb_move_directory(const std::string& from, const std::string& to) {
    if (!tst_write_point(to))
        return false;
    std::error_code ec;
    fs::rename(from, to, ec);
    if (ec && ec.value() == EXDEV) {
        // Across file systems: a whole copy, synced, is renamed into place, then the source goes.
        const std::string copy = temporary_in(parent_of(to));
        ec.clear();
        if (!kdb_copy_folder(from, copy))
            ec = std::make_error_code(std::errc::io_error);
        if (!ec)
            fs::rename(copy, to, ec);
        if (ec) {
            std::error_code ignored;
            fs::remove_all(copy, ignored);
            return false;
        }
        fs::remove_all(from, ec);
        ec.clear();
    }
    if (ec)
        return false;
    kdb_sync(parent_of(to));
    kdb_sync(parent_of(from));
    return true;
}

// ---------------------------------------------------------------------------------------------------
// journals

KDB_UNDO_JOURNAL::KDB_UNDO_JOURNAL(std::string database) : m_database(std::move(database)) {}

KDB_UNDO_JOURNAL::~KDB_UNDO_JOURNAL() {
    close();
}

bool KDB_UNDO_JOURNAL::open() {
    if (!m_dir.empty())
        return true;
    static std::atomic<unsigned> counter{0};
    if (!FIO_FILE_SYSTEM::create(FIO_PATH(m_database)))
        return false;
    // A name no journal on disk has: one left by an earlier process of this id is never taken over.
    std::string dir;
    for (int attempt = 0; attempt < 1000 && dir.empty(); ++attempt) {
        const std::string candidate =
            FIO_PATH(m_database)
                .joined(k_undo_prefix + std::to_string(::getpid()) + "." + std::to_string(counter++))
                .fullpath();
        if (::mkdir(candidate.c_str(), 0777) == 0)
            dir = candidate;
        else if (errno != EEXIST)
            return false;
    }
    if (dir.empty())
        return false;
    {
        std::lock_guard<std::mutex> guard(journal_mutex());
        own_journals().insert(dir);
    }
    m_dir = dir;
    std::string why;
    m_owner = open_unit_file(FIO_PATH(dir).joined(k_owner_file).fullpath(), O_RDWR | O_CREAT | O_EXCL, why);
    if (m_owner < 0 || !set_range(m_owner, F_WRLCK, 0)) {
        close();
        std::error_code ec;
        fs::remove_all(dir, ec);
        return false;
    }
    kdb_sync(m_database);
    return true;
}

void KDB_UNDO_JOURNAL::close() {
    if (m_owner >= 0)
        ::close(m_owner);
    m_owner = -1;
    if (!m_dir.empty()) {
        std::lock_guard<std::mutex> guard(journal_mutex());
        own_journals().erase(m_dir);
    }
    m_dir.clear();
    m_entries.clear();
}

bool KDB_UNDO_JOURNAL::write() {
    return write_journal(m_database, m_dir, m_entries);
}

bool KDB_UNDO_JOURNAL::record_created(const std::string& folder) {
    if (!open())
        return false;
    m_entries.emplace_back(folder, std::string());
    return write();
}

bool KDB_UNDO_JOURNAL::set_aside(const std::string& folder, bool keep_copy) {
    std::error_code ec;
    if (!fs::exists(folder, ec))
        return true;
    if (!open())
        return false;
    const std::string aside = FIO_PATH(m_dir).joined(std::to_string(m_entries.size())).fullpath();
    m_entries.emplace_back(folder, aside);
    if (!write() || !kdb_move_directory(folder, aside))
        return false;
    if (!keep_copy)
        return true;
    // The copy is made beside the folder, synced, and renamed into place whole.
    const std::string copy = temporary_in(parent_of(folder));
    if (!kdb_copy_folder(aside, copy) || !kdb_move_directory(copy, folder)) {
        fs::remove_all(copy, ec);
        return false;
    }
    return true;
}

void KDB_UNDO_JOURNAL::commit() {
    if (m_dir.empty())
        return;
    remove_journal(m_dir);
    close();
}

void KDB_UNDO_JOURNAL::roll_back() {
    if (m_dir.empty())
        return;
    if (const std::string why = undo_journal(m_database, m_dir, m_entries); !why.empty())
        kdb_post_journal_kept(m_dir, why);
    close();  // a journal left behind is dead from now on and tried again at the next write lock
}
