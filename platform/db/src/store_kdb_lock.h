// The inter-process lock of a design-database folder, the owners of working folders and the undo journals
// of changes made under the lock.
//
// Lock. The folder's file ".kdb_lock" carries open-file-description locks, held by the one descriptor of
// the file a process keeps per folder (holds counted): no other descriptor's close lets them go, and two
// descriptions in one process conflict as two processes do. Byte 0 is held shared by readers and
// exclusively by the writer, byte 1 is a gate a waiting writer closes so that new readers queue behind
// it; each holder also locks byte 16 + its process id in its mode, which is where a waiter reads who
// holds the lock. The kernel drops them when the holder dies. Once the lock is taken, and before each
// write under it, the lock file must still be the file its path names. A lock file that cannot be opened
// in a folder the process may write is a refusal; in a folder it may not write, a reader goes without
// lock (nothing there can change through this process). The lock, owner and journal files are opened
// without following a link or waiting, and anything but a regular file is refused.
//
// Working folders (see store_kdb.h) are owned the same way: one lock file beside each, locked exclusively
// by its own descriptor, its holder's id on the holder byte, and removed by the owner as it lets go; a
// waiter that then finds the path naming another file takes that one.
//
// Journals. A change of several folders records each folder it creates or moves aside in a journal
// folder ".kdb_undo.<pid>.<n>" of the database folder before it touches it: the file "journal" (JSON list
// of [folder, aside], both relative to the database folder; "" for a folder created) and the file
// "owner", which the writing process keeps locked while the journal lives. A journal whose owner is not
// locked belongs to a process that ended (whatever process now runs under its id, and after a restart).
// Such journals are rolled back, and stray temporaries (".kdb_tmp.*") removed, whenever a process newly
// takes the folder's write lock: under that lock no other process writes. An undo is safe to repeat: each
// entry leaves the journal (rewritten and synced) once undone, and a folder created is removed only while
// the original it replaced is still aside. A journal that cannot be read, names a folder outside the
// database, whose owner or journal is no regular file, that names a folder which is now a link or a
// file, or that could not be rolled back whole stays, with the saved copies in its folder, and is
// reported (EKDB_JOURNAL_KEPT) whenever recovery meets it.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

struct KDB_LOCK_ANSWER {
    bool held = false;
    pid_t holder = 0;        // the other holder last seen while waiting (0 unknown)
    std::string unopenable;  // why the lock file could not be opened ("" when it could)
};

// Takes a hold of the folder's lock; waits up to wait_seconds for another process's hold to end. A lock
// file that is not the one the path names once the lock is taken refuses it (unopenable says why).
KDB_LOCK_ANSWER kdb_lock_acquire(const std::string& folder, bool write, int wait_seconds);
void kdb_lock_release(const std::string& folder, bool write);
// Why the folder's lock file this process holds is no longer the file its path names (removed,
// replaced, the folder moved); "" while it is, or when the process holds no lock there.
std::string kdb_lock_refusal(const std::string& folder);
// The wait for another process's lock (INI kdb_lock_wait_seconds).
int kdb_lock_wait_seconds();

// Rolls back the journals of the folder whose owner ended and removes stray temporaries below it. The
// caller holds the folder's write lock.
void kdb_recover_folder(const std::string& folder);
// Whether the folder holds a journal or a temporary below it that recovery may have to put right.
bool kdb_folder_needs_recovery(const std::string& folder);

// Makes the file's or folder's contents and entries durable; false when it could not.
bool kdb_sync(const std::string& path);
// Tests: called with each path synced.
void kdb_set_sync_observer(std::function<void(const std::string&)> observer);
// Copies the folder with everything below it to a new folder and syncs every file and folder of the copy,
// so that the copy may be renamed into place; false when it could not.
bool kdb_copy_folder(const std::string& from, const std::string& to);
// Posts EKDB_JOURNAL_KEPT: the journal folder and why it stays.
void kdb_post_journal_kept(const std::string& dir, const std::string& why);
// Posts EKDB_WORKING_FOLDER_REFUSED: the working folder and why.
void kdb_post_working_folder_refused(const std::string& folder, const std::string& why);

// A new temporary's name in the folder (".kdb_tmp.<pid>.<n>").
std::string kdb_temporary_in(const std::string& folder);

// The undo journal of one service's change.
class KDB_UNDO_JOURNAL {
  public:
    explicit KDB_UNDO_JOURNAL(std::string database);
    ~KDB_UNDO_JOURNAL();
    KDB_UNDO_JOURNAL(const KDB_UNDO_JOURNAL&) = delete;
    KDB_UNDO_JOURNAL& operator=(const KDB_UNDO_JOURNAL&) = delete;

    // Records a folder about to be created.
    bool record_created(const std::string& folder);
    // Moves the folder aside (true when there is none); keep_copy leaves a copy in its place.
    bool set_aside(const std::string& folder, bool keep_copy);
    // The change stands: the journal is removed.
    void commit();
    // Puts the folders back; a journal that could not be rolled back whole stays for a later try.
    void roll_back();
    bool empty() const { return m_entries.empty(); }
    // The journal's folder ("" before the first record).
    const std::string& directory() const { return m_dir; }

  private:
    bool open();
    bool write();
    void close();

    std::string m_database;
    std::string m_dir;
    int m_owner = -1;
    std::vector<std::pair<std::string, std::string>> m_entries;  // absolute (folder, aside or "")
};
