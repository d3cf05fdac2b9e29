#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <thread>

#include "kdb_test_model.h"
#include "store_kdb_lock.h"
#include "testkit.h"

namespace store_kdb_lock_test {

namespace fs = std::filesystem;

// A child process that asks for a hold of the folder's lock and keeps what it got until it is let go.
class HOLDER {
  public:
    HOLDER(const std::string& folder, bool write, int wait_seconds) {
        EXPECT_EQ(::pipe(m_to), 0);
        EXPECT_EQ(::pipe(m_from), 0);
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(m_to[1]);
            ::close(m_from[0]);
            const KDB_LOCK_ANSWER answer = kdb_lock_acquire(folder, write, wait_seconds);
            const int reply[2] = {answer.held ? 1 : 0, static_cast<int>(answer.holder)};
            if (::write(m_from[1], reply, sizeof reply) != sizeof reply)
                _exit(1);
            char c = 0;
            (void)!::read(m_to[0], &c, 1);  // until let go (or the parent's end closes)
            _exit(0);
        }
    }
    ~HOLDER() { let_go(); }
    HOLDER(const HOLDER&) = delete;
    HOLDER& operator=(const HOLDER&) = delete;

    // Whether the child got its hold (waits for its answer); holder: the other holder it saw.
    bool held(pid_t* holder = nullptr) {
        int reply[2] = {0, 0};
        EXPECT_EQ(::read(m_from[0], reply, sizeof reply), static_cast<ssize_t>(sizeof reply));
        if (holder != nullptr)
            *holder = reply[1];
        return reply[0] == 1;
    }
    void let_go() {
        if (m_pid <= 0)
            return;
        const char go = 'g';
        EXPECT_EQ(::write(m_to[1], &go, 1), 1);
        ::close(m_to[1]);
        ::waitpid(m_pid, nullptr, 0);
        ::close(m_to[0]);
        ::close(m_from[0]);
        ::close(m_from[1]);
        m_pid = 0;
    }

  private:
    int m_to[2] = {-1, -1};
    int m_from[2] = {-1, -1};
    pid_t m_pid = 0;
};

bool try_hold(const std::string& folder, bool write) {
    return HOLDER(folder, write, 0).held();
}

class KdbLock : public ::testing::Test {
  protected:
    void SetUp() override { fs::create_directories(folder.path()); }

    std::unique_ptr<KDB_SERVICE> start() {
        auto s = kdb_start_service("default", folder.path(), true);
        s->set_default_library("rev");
        s->register_handler(new TEST_HANDLER("alpha"), {});
        return s;
    }
    std::string in_db(const std::string& name) const { return folder.path() + "/" + name; }

    TEST_FOLDER folder;
};

// Holds nest within a process; letting go of the write hold keeps the read hold under it; another
// process sees the holder's id.
TEST_F(KdbLock, HoldsNestAndAWriterKeepsItsReadHoldWhenItLetsGo) {
    const std::string& db = folder.path();
    ASSERT_TRUE(kdb_lock_acquire(db, false, 0).held);
    ASSERT_TRUE(kdb_lock_acquire(db, true, 0).held);
    ASSERT_TRUE(kdb_lock_acquire(db, true, 0).held);
    EXPECT_FALSE(try_hold(db, false));
    kdb_lock_release(db, true);
    EXPECT_FALSE(try_hold(db, false));  // one write hold is left
    kdb_lock_release(db, true);
    EXPECT_TRUE(try_hold(db, false));
    pid_t holder = 0;
    EXPECT_FALSE(HOLDER(db, true, 0).held(&holder));
    EXPECT_EQ(holder, ::getpid());
    kdb_lock_release(db, false);
    EXPECT_TRUE(try_hold(db, true));
}

// A writer waiting behind a reader closes the gate: a new reader queues behind it instead of keeping
// the writer out for ever.
TEST_F(KdbLock, AWaitingWriterClosesTheGateToNewReaders) {
    const std::string& db = folder.path();
    HOLDER reader(db, false, 0);
    ASSERT_TRUE(reader.held());
    HOLDER writer(db, true, 20);
    bool gate_closed = false;
    for (int i = 0; i < 400 && !gate_closed; ++i) {
        const KDB_LOCK_ANSWER answer = kdb_lock_acquire(db, false, 0);
        if (answer.held) {
            kdb_lock_release(db, false);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        gate_closed = !answer.held;
    }
    EXPECT_TRUE(gate_closed);
    reader.let_go();
    EXPECT_TRUE(writer.held());
    EXPECT_FALSE(kdb_lock_acquire(db, false, 0).held);
    writer.let_go();
    EXPECT_TRUE(kdb_lock_acquire(db, false, 0).held);
    kdb_lock_release(db, false);
}

// A lock file that cannot be opened for writing in a folder the process may write refuses the write
// lock with a message naming it; the writes that need the lock fail.
TEST_F(KdbLock, ALockFileThatCannotBeOpenedRefusesTheWriteLock) {
    auto service = start();
    fs::remove(in_db(".kdb_lock"));
    fs::create_directories(in_db(".kdb_lock"));  // opening it for writing fails whoever runs the test
    TK_MESSAGES messages;
    EXPECT_FALSE(kdb_lock_acquire(folder.path(), true, 0).held);
    EXPECT_FALSE(kdb_lock_acquire(folder.path(), true, 0).unopenable.empty());
    EXPECT_FALSE(service->lock_for_writing());
    EXPECT_EQ(messages.count(EKDB_LOCK_NOT_OPENED), 1u);
    KDB_PATH path(service->get_vlnv("blk"));
    path.set_snapshot("final");
    path.set_iteration(1);
    KDB_BASIC_STATE state(path);
    KDB_PATH model = path;
    model.set_model("m");
    state.put_model(new TEST_MODEL(model, "alpha", 1));
    EXPECT_FALSE(state.save(service.get(), path));
    EXPECT_FALSE(service->state_exists(path));
}

// A journal left by a process that ended is rolled back whenever the write lock is newly taken, also by
// a service that started before, and also when the process that left it had this process's id (the id
// was reused). A change that follows uses a journal of its own.
TEST_F(KdbLock, ADeadJournalIsRolledBackWhenTheWriteLockIsNewlyTaken) {
    auto service = start();
    const std::string kept = in_db("kept");
    const std::string made = in_db("made");
    for (const bool same_id : {false, true}) {
        SCOPED_TRACE(same_id ? "journal named by this process's id" : "journal of a child");
        fs::remove_all(kept);
        fs::remove_all(made);
        fs::create_directories(kept);
        write_bytes(kept + "/file", "before");
        std::string journal;
        if (same_id) {
            // As an earlier process of this id left it: the old journal form, absolute paths.
            journal = in_db(".kdb_undo." + std::to_string(::getpid()));
            fs::create_directories(journal);
            fs::rename(kept, journal + "/0");
            fs::create_directories(kept);
            write_bytes(kept + "/file", "after");
            fs::create_directories(made);
            write_bytes(journal + "/journal",
                        nlohmann::json::array({nlohmann::json::array({kept, journal + "/0"}),
                                               nlohmann::json::array({made, ""})})
                            .dump());
        } else {
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                auto writer = start();
                if (!writer->undo_set_aside(kept, true) || !writer->undo_record_created(made))
                    _exit(2);
                write_bytes(kept + "/file", "after");
                fs::create_directories(made);
                _exit(0);  // no destructors: as if killed
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        ASSERT_EQ(read_bytes(kept + "/file"), "after");
        ASSERT_TRUE(service->lock_for_writing());
        EXPECT_EQ(read_bytes(kept + "/file"), "before");
        EXPECT_FALSE(fs::exists(made));
        for (const auto& name : FIO_FILE_SYSTEM::list(FIO_PATH(folder.path())))
            EXPECT_NE(name.rfind(".kdb_undo.", 0), 0u) << name;
        // This process's own change, then ended: its journal goes, the change stands.
        ASSERT_TRUE(service->undo_set_aside(kept, true));
        write_bytes(kept + "/file", "mine");
        service->undo_commit();
        EXPECT_EQ(read_bytes(kept + "/file"), "mine");
        service->release_write_lock();
    }
}

// The folders of a change as an import makes it: each original set aside, then a new folder made in its
// place.
const char* const k_changed[] = {"a", "b"};

void make_originals(const std::string& db) {
    for (const char* name : k_changed) {
        fs::remove_all(db + "/" + name);
        fs::create_directories(db + "/" + name);
        write_bytes(db + "/" + name + "/file", std::string(name) + " old");
    }
}

bool change_folders(KDB_UNDO_JOURNAL& journal, const std::string& db) {
    for (const char* name : k_changed) {
        const std::string folder = db + "/" + name;
        if (!journal.set_aside(folder, false) || !journal.record_created(folder))
            return false;
        fs::create_directories(folder);
        write_bytes(folder + "/file", "new");
    }
    return true;
}

// The originals are back whole, and no journal is left.
void expect_originals(const std::string& db) {
    for (const char* name : k_changed) {
        EXPECT_EQ(read_bytes(db + "/" + name + "/file"), std::string(name) + " old") << name;
        EXPECT_EQ(FIO_FILE_SYSTEM::list(FIO_PATH(db + "/" + name)), std::vector<std::string>{"file"}) << name;
    }
    for (const auto& name : FIO_FILE_SYSTEM::list(FIO_PATH(db)))
        EXPECT_NE(name.rfind(".kdb_undo.", 0), 0u) << name;
}

// Runs the body in a child killed at its write kill_at (0: never); true when the child was killed.
bool killed_child(long kill_at, const std::function<void()>& body) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (kill_at > 0)
            ::setenv("KV_TEST_KILL_AT_WRITE", std::to_string(kill_at).c_str(), 1);
        body();
        _exit(0);
    }
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) || (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL));
    return WIFSIGNALED(status);
}

// An undo is safe to repeat: one that put the originals back but ended before its journal went (the
// journal as it was written, the saved copies gone), and one that put back only the second folder, leave
// the originals whole when recovery runs it again.
TEST_F(KdbLock, AnUndoRunAgainKeepsWhatItPutBack) {
    const std::string& db = folder.path();
    for (const bool both_back : {true, false}) {
        SCOPED_TRACE(both_back ? "both put back" : "b put back");
        make_originals(db);
        const std::string dir = in_db(".kdb_undo.999999999.0");
        fs::create_directories(dir);
        if (!both_back) {
            fs::rename(in_db("a"), dir + "/0");
            fs::create_directories(in_db("a"));
            write_bytes(in_db("a/file"), "new");
        }
        write_bytes(
            dir + "/journal",
            nlohmann::json::array({nlohmann::json::array({"a", fs::path(dir).filename().string() + "/0"}),
                                   nlohmann::json::array({"a", ""}),
                                   nlohmann::json::array({"b", fs::path(dir).filename().string() + "/2"}),
                                   nlohmann::json::array({"b", ""})})
                .dump());
        kdb_recover_folder(db);
        expect_originals(db);
    }
}

// A roll-back killed at each of its writes in turn, then a recovery killed at its own write of the same
// number (each interrupted state meets a recovery interrupted at another point), then a third run: the
// originals come back whole every time.
TEST_F(KdbLock, ARollBackAndARecoveryKilledAnywhereEndWithTheOriginalsWhole) {
    const std::string& db = folder.path();
    long roll_back_writes = 0;
    int recoveries_killed = 0;
    for (long at = 1; roll_back_writes == 0 && at < 100; ++at) {
        SCOPED_TRACE("killed at write " + std::to_string(at));
        make_originals(db);
        const bool killed = killed_child(0, [&] {
            KDB_UNDO_JOURNAL journal(db);
            if (!change_folders(journal, db))
                _exit(2);
            ::setenv("KV_TEST_KILL_AT_WRITE", std::to_string(at).c_str(), 1);
            journal.roll_back();
        });
        if (!killed) {
            roll_back_writes = at;
        } else {
            recoveries_killed += killed_child(at, [&] { kdb_recover_folder(db); }) ? 1 : 0;
            kdb_recover_folder(db);
        }
        expect_originals(db);
    }
    EXPECT_GT(roll_back_writes, 6);
    EXPECT_GT(recoveries_killed, 2);
}

// A roll-back whose write fails at each point in turn keeps what it could not undo in its journal, says
// so, and a recovery run later puts the rest back.
TEST_F(KdbLock, AnUndoThatFailsIsKeptAndFinishedByTheNextRecovery) {
    const std::string& db = folder.path();
    long failures = 0;
    for (long fail_at = 1; fail_at < 100; ++fail_at) {
        SCOPED_TRACE("write " + std::to_string(fail_at) + " fails");
        make_originals(db);
        TK_MESSAGES messages;
        std::string dir;
        {
            KDB_UNDO_JOURNAL journal(db);
            ASSERT_TRUE(change_folders(journal, db));
            dir = journal.directory();
            ::setenv("KV_TEST_FAIL_AT_WRITE", std::to_string(fail_at).c_str(), 1);
            journal.roll_back();
            ::unsetenv("KV_TEST_FAIL_AT_WRITE");
        }
        if (messages.count(EKDB_JOURNAL_KEPT) == 0) {
            expect_originals(db);
            break;
        }
        ++failures;
        EXPECT_NE(messages.with_id(EKDB_JOURNAL_KEPT)[0].text.find(dir), std::string::npos);
        EXPECT_TRUE(fs::exists(dir + "/journal"));
        messages.clear();
        kdb_recover_folder(db);
        expect_originals(db);
        EXPECT_EQ(messages.count(EKDB_JOURNAL_KEPT), 0u);
    }
    EXPECT_GT(failures, 4);
}

// A dead journal that cannot be read is reported whenever recovery meets it, naming its folder; nothing
// is deleted: the saved copy stays in the journal's folder, the half change where it is.
TEST_F(KdbLock, ADeadJournalThatCannotBeReadIsReportedAndKept) {
    const std::string& db = folder.path();
    make_originals(db);
    auto service = start();
    service->release_write_lock();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        KDB_UNDO_JOURNAL journal(db);
        _exit(change_folders(journal, db) ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::string dir;
    for (const auto& name : FIO_FILE_SYSTEM::list(FIO_PATH(db)))
        if (name.rfind(".kdb_undo.", 0) == 0)
            dir = in_db(name);
    ASSERT_FALSE(dir.empty());
    const std::string journal = read_bytes(dir + "/journal");
    write_bytes(dir + "/journal", journal.substr(0, journal.size() / 2));
    const auto tree = [&] {
        std::vector<std::string> paths;
        for (const FIO_PATH& p : FIO_FILE_SYSTEM::list_recursively(FIO_PATH(db)))
            if (p.filename() != ".kdb_lock")
                paths.push_back(p.fullpath());
        return paths;
    };
    const std::vector<std::string> before = tree();
    for (int meeting = 0; meeting < 2; ++meeting) {
        TK_MESSAGES messages;
        ASSERT_TRUE(service->lock_for_writing());
        service->release_write_lock();
        ASSERT_EQ(messages.count(EKDB_JOURNAL_KEPT), 1u) << meeting;
        const MSG_RECORD said = messages.with_id(EKDB_JOURNAL_KEPT)[0];
        EXPECT_EQ(said.type, MSG_POST_TYPE_WARNING);
        EXPECT_NE(said.text.find("\"" + dir + "\""), std::string::npos) << said.text;
        EXPECT_NE(said.text.find("cannot be read"), std::string::npos) << said.text;
        EXPECT_NE(said.text.find("saved copies"), std::string::npos) << said.text;
        EXPECT_EQ(tree(), before);
    }
    EXPECT_EQ(read_bytes(dir + "/0/file"), "a old");
    EXPECT_EQ(read_bytes(in_db("a/file")), "new");
}

// The copy a kept folder leaves in place, and the copy of a move across file systems, are synced file by
// file and folder by folder before they are renamed into place.
TEST_F(KdbLock, CopiesAreSyncedBeforeTheyAreRenamedIntoPlace) {
    std::vector<std::string> synced;
    kdb_set_sync_observer([&](const std::string& path) { synced.push_back(path); });
    const auto synced_under_temporary = [&](const std::string& parent, const std::string& relative) {
        return std::any_of(synced.begin(), synced.end(), [&](const std::string& p) {
            return p.rfind(parent + "/.kdb_tmp.", 0) == 0 &&
                   (relative.empty()
                        ? p.find('/', parent.size() + 1) == std::string::npos
                        : p.size() > relative.size() && p.compare(p.size() - relative.size() - 1,
                                                                  std::string::npos, "/" + relative) == 0);
        });
    };
    const std::string kept = in_db("kept");
    fs::create_directories(kept + "/sub");
    write_bytes(kept + "/file", "kept");
    write_bytes(kept + "/sub/deep", "deep");
    {
        KDB_UNDO_JOURNAL journal(folder.path());
        ASSERT_TRUE(journal.set_aside(kept, true));
        for (const std::string relative : {"file", "sub/deep", "sub", ""})
            EXPECT_TRUE(synced_under_temporary(folder.path(), relative)) << relative;
        EXPECT_EQ(read_bytes(kept + "/sub/deep"), "deep");
        journal.commit();
    }
    // Across file systems where the machine has two (the shared-memory folder is usually one of its own).
    TEST_FOLDER other_folder;
    std::string other = "/dev/shm/" + fs::path(other_folder.path()).filename().string();
    struct stat here {};
    struct stat there {};
    if (::stat("/dev/shm", &there) != 0 || ::stat(folder.path().c_str(), &here) != 0 ||
        here.st_dev == there.st_dev)
        other = other_folder.path();
    fs::create_directories(other);
    synced.clear();
    ASSERT_TRUE(kdb_move_directory(kept, other + "/moved"));
    EXPECT_EQ(read_bytes(other + "/moved/sub/deep"), "deep");
    EXPECT_FALSE(fs::exists(kept));
    if (here.st_dev != there.st_dev)
        for (const std::string relative : {"file", "sub/deep", "sub", ""})
            EXPECT_TRUE(synced_under_temporary(other, relative)) << relative;
    fs::remove_all(other);
    kdb_set_sync_observer(nullptr);
}

// A journal whose process still runs is left alone, whoever takes the write lock meanwhile; once that
// process has ended it is rolled back.
TEST_F(KdbLock, AJournalOfALiveProcessIsLeftAlone) {
    const std::string kept = in_db("kept");
    fs::create_directories(kept);
    write_bytes(kept + "/file", "before");
    int to[2];
    int from[2];
    ASSERT_EQ(::pipe(to), 0);
    ASSERT_EQ(::pipe(from), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(to[1]);
        auto writer = start();
        char c = writer->undo_set_aside(kept, true) ? 'y' : 'n';
        write_bytes(kept + "/file", "after");
        writer->release_write_lock();  // the journal stays with its owner
        if (::write(from[1], &c, 1) != 1 || ::read(to[0], &c, 1) < 0)
            _exit(1);
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(from[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    auto service = start();
    ASSERT_TRUE(service->lock_for_writing());
    EXPECT_EQ(read_bytes(kept + "/file"), "after");
    service->release_write_lock();
    ::close(to[1]);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    ASSERT_TRUE(service->lock_for_writing());
    EXPECT_EQ(read_bytes(kept + "/file"), "before");
    for (int fd : {to[0], from[0], from[1]})
        ::close(fd);
}

// Temporaries that writers which ended left below the folder go when a service starts on it; the rest
// stays.
TEST_F(KdbLock, StrayTemporariesAreRemovedAtSetUp) {
    const std::string state = in_db("v/rev/blk/1.0/planned/1");
    fs::create_directories(state + "/.kdb_tmp.4242.0/0");
    write_bytes(state + "/.kdb_tmp.4242.0/0/m.cdbx", "half");
    write_bytes(state + "/.kdb_tmp.4242.state.kdbs", "half");
    write_bytes(state + "/kept.cdbx", "kept");
    auto service = start();
    EXPECT_EQ(FIO_FILE_SYSTEM::list(FIO_PATH(state)), std::vector<std::string>{"kept.cdbx"});
}

// A folder move is a rename: one that fails (a target that exists, a missing folder) changes nothing,
// never copies.
TEST_F(KdbLock, AFolderMoveThatFailsChangesNothing) {
    const std::string from = in_db("from");
    const std::string to = in_db("to");
    fs::create_directories(from);
    write_bytes(from + "/a", "a");
    fs::create_directories(to);
    write_bytes(to + "/b", "b");
    EXPECT_FALSE(kdb_move_directory(from, to));
    EXPECT_EQ(FIO_FILE_SYSTEM::list(FIO_PATH(from)), std::vector<std::string>{"a"});
    EXPECT_EQ(FIO_FILE_SYSTEM::list(FIO_PATH(to)), std::vector<std::string>{"b"});
    EXPECT_FALSE(kdb_move_directory(from, in_db("missing/to")));
    EXPECT_TRUE(fs::exists(from + "/a"));
    EXPECT_TRUE(kdb_move_directory(from, in_db("moved")));
    EXPECT_EQ(read_bytes(in_db("moved/a")), "a");
    EXPECT_FALSE(fs::exists(from));
}

// A model read lazily after the load: when another process replaced the snapshot meanwhile the read
// fails with a message saying so, and the state is not saved; this process's own saves are no change.
TEST_F(KdbLock, ALazyReadAfterAnotherProcessReplacedTheSnapshotFails) {
    auto service = start();
    KDB_PATH path(service->get_vlnv("blk"));
    path.set_snapshot("final");
    path.set_iteration(1);
    const auto save = [&](KDB_SERVICE& s, int value) {
        KDB_BASIC_STATE state(path);
        for (const std::string name : {"m", "n"}) {
            KDB_PATH model = path;
            model.set_model(name);
            state.put_model(new TEST_MODEL(model, "alpha", value));
        }
        return state.save(&s, path);
    };
    ASSERT_TRUE(save(*service, 1));
    KDB_BASIC_STATE loaded;
    ASSERT_TRUE(loaded.load(service.get(), path, true));
    ASSERT_TRUE(save(*service, 2));  // this process's own write
    ASSERT_NE(loaded.get_model("m"), nullptr);
    service->release_write_lock();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto writer = start();
        _exit(save(*writer, 3) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    TK_MESSAGES messages;
    EXPECT_EQ(loaded.get_model("n"), nullptr);
    EXPECT_EQ(messages.count(EKDB_SNAPSHOT_CHANGED), 1u);
    EXPECT_FALSE(loaded.save(service.get(), path));
    KDB_BASIC_STATE again;
    ASSERT_TRUE(again.load(service.get(), path, true));
    ASSERT_NE(again.get_model("n"), nullptr);
    EXPECT_EQ(dynamic_cast<TEST_MODEL*>(again.get_model("n"))->payload->value, 3);
}

// A writer killed at each of its writes in turn (saving a new state, replacing a model by one with
// other files, deleting a snapshot): a new service finds each state whole or absent, never listed with
// a model it cannot read.
TEST_F(KdbLock, AWriterKilledAtAnyWriteLeavesEachStateWholeOrAbsent) {
    const auto path = [&](const std::string& snapshot, const std::string& model = {}) {
        KDB_PATH p(KDB_VLNV("_compiler", "rev", "blk", "1.0"));
        p.set_snapshot(snapshot);
        p.set_iteration(1);
        p.set_model(model);
        return p;
    };
    const auto save = [&](KDB_SERVICE& s, const std::string& snapshot, int value, int models) {
        KDB_BASIC_STATE state(path(snapshot));
        for (int i = 0; i < models; ++i)
            state.put_model(new TEST_MODEL(path(snapshot, "m" + std::to_string(i)), "alpha", value,
                                           std::string(value, 'x')));
        return state.save(&s, path(snapshot));
    };
    const std::string pristine = folder.path() + ".pristine";
    fs::remove_all(pristine);
    {
        auto s = start();
        ASSERT_TRUE(save(*s, "planned", 1, 2));
        ASSERT_TRUE(save(*s, "final", 1, 2));
    }
    fs::copy(folder.path(), pristine, fs::copy_options::recursive);
    int finished = 0;
    for (int kill_at = 1; finished == 0 && kill_at < 200; ++kill_at) {
        SCOPED_TRACE("killed at write " + std::to_string(kill_at));
        fs::remove_all(folder.path());
        fs::copy(pristine, folder.path(), fs::copy_options::recursive);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            auto s = start();
            ::setenv("KV_TEST_KILL_AT_WRITE", std::to_string(kill_at).c_str(), 1);
            const bool done = save(*s, "placed", 2, 3) && save(*s, "planned", 3, 1) &&
                              s->delete_path(path("final").state_path());
            _exit(done ? 0 : 2);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        if (WIFEXITED(status)) {
            ASSERT_EQ(WEXITSTATUS(status), 0);
            finished = kill_at;
        } else {
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        }
        auto s = start();
        for (const std::string snapshot : {"planned", "placed", "final"}) {
            KDB_BASIC_STATE state;
            if (!state.load(s.get(), path(snapshot)))
                continue;
            const auto headers = state.get_stored_headers();
            for (const auto& h : headers)
                EXPECT_NE(state.get_model(h.get_name()), nullptr) << snapshot << " " << h.get_name();
            const size_t whole = snapshot == "placed" ? 3 : snapshot == "final" ? 2 : 0;
            if (whole != 0)
                EXPECT_EQ(headers.size(), whole) << snapshot;
        }
        EXPECT_TRUE(s->state_exists(path("planned")));
    }
    EXPECT_GT(finished, 6);
    fs::remove_all(pristine);
}

// Runs the function in a child process and gives its exit code; -1 when it did not end within the
// seconds (the child is then killed), so that a wait becomes a failure instead of a hang.
int in_child(const std::function<int()>& run, int seconds) {
    const pid_t child = ::fork();
    if (child == 0)
        _exit(run());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The lock is the holding descriptor's: an open and close of the lock file elsewhere in the holding
// process lets go of nothing, and another process is still refused and told who holds it.
TEST_F(KdbLock, AnOpenAndCloseOfTheLockFileInTheHoldingProcessKeepsTheLock) {
    auto service = start();
    ASSERT_TRUE(service->lock_for_writing());
    ::close(::open(in_db(".kdb_lock").c_str(), O_RDONLY));
    std::string text;
    EXPECT_TRUE(fio_read_file(in_db(".kdb_lock"), text));
    pid_t holder = 0;
    EXPECT_FALSE(HOLDER(folder.path(), false, 0).held(&holder));
    EXPECT_EQ(holder, ::getpid());
    service->release_write_lock();
    EXPECT_TRUE(try_hold(folder.path(), true));
}

// Once the lock file's path names another file than the one locked (removed, replaced, the database
// moved), a write under the lock is refused with the reason and writes nothing, not even the folders.
TEST_F(KdbLock, AWriteUnderALockWhosePathNamesAnotherFileIsRefused) {
    const std::string moved = folder.path() + ".moved";
    const struct {
        const char* name;
        std::function<void()> act;
        const char* reason;
    } cases[] = {
        {"removed", [&] { fs::remove(in_db(".kdb_lock")); }, "removed"},
        {"replaced",
         [&] {
             write_bytes(in_db(".kdb_lock.new"), "");
             fs::rename(in_db(".kdb_lock.new"), in_db(".kdb_lock"));
         },
         "replaced"},
        {"database moved", [&] { fs::rename(folder.path(), moved); }, "removed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(moved);
        fs::remove_all(folder.path());
        fs::create_directories(folder.path());
        auto service = start();
        KDB_PATH path(service->get_vlnv("blk"));
        path.set_snapshot("final");
        path.set_iteration(1);
        ASSERT_TRUE(service->lock_for_writing());
        c.act();
        TK_MESSAGES messages;
        KDB_BASIC_STATE state(path);
        KDB_PATH model = path;
        model.set_model("m");
        state.put_model(new TEST_MODEL(model, "alpha", 1));
        EXPECT_FALSE(state.save(service.get(), path));
        ASSERT_EQ(messages.count(EKDB_LOCK_NOT_OPENED), 1u);
        EXPECT_NE(messages.with_id(EKDB_LOCK_NOT_OPENED)[0].text.find(c.reason), std::string::npos)
            << messages.with_id(EKDB_LOCK_NOT_OPENED)[0].text;
        for (const std::string& db : {folder.path(), moved})
            EXPECT_FALSE(fs::exists(db + "/" + service->get_vlnv("blk").vendor)) << db;
        service->release_write_lock();
    }
    fs::remove_all(moved);
}

// A lock file that is a link or a FIFO is neither followed nor waited on: both locks are refused with
// the reason, and what a link points at is not made.
TEST_F(KdbLock, ALockFileOfAnotherKindIsRefused) {
    const std::string target = folder.path() + ".target";
    for (const bool fifo : {false, true}) {
        SCOPED_TRACE(fifo ? "FIFO" : "link");
        fs::remove(in_db(".kdb_lock"));
        fs::remove(target);
        if (fifo)
            ASSERT_EQ(::mkfifo(in_db(".kdb_lock").c_str(), 0666), 0);
        else
            fs::create_symlink(target, in_db(".kdb_lock"));
        for (const bool write : {false, true}) {
            const int code = in_child(
                [&] {
                    const KDB_LOCK_ANSWER answer = kdb_lock_acquire(folder.path(), write, 0);
                    const bool named = answer.unopenable.find(fifo ? "FIFO" : "link") != std::string::npos;
                    return !answer.held && named ? 0 : 1;
                },
                10);
            EXPECT_EQ(code, 0) << write;
        }
        EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
    }
    fs::remove(in_db(".kdb_lock"));
}

// A dead journal whose owner or journal file is no regular file, or that names a folder now replaced by
// a link, is reported when a service starts on the database (no wait on a FIFO, no link followed) and
// kept as it is.
TEST_F(KdbLock, ADeadJournalWithAFileOfAnotherKindIsReportedAndKept) {
    const std::string& db = folder.path();
    const std::string outside = db + ".outside";
    const std::string dir = in_db(".kdb_undo.99999.0");
    const struct {
        const char* name;
        std::function<void()> plant;
        const char* reason;
    } cases[] = {
        {"owner a FIFO", [&] { ASSERT_EQ(::mkfifo((dir + "/owner").c_str(), 0666), 0); }, "FIFO"},
        {"owner a link to an unlocked file",
         [&] {
             write_bytes(outside + "/owner", "");
             fs::create_symlink(outside + "/owner", dir + "/owner");
         },
         "link"},
        {"owner a folder", [&] { fs::create_directories(dir + "/owner"); }, "folder"},
        {"journal a link",
         [&] {
             write_bytes(outside + "/journal", R"([["a", ".kdb_undo.99999.0/0"]])");
             fs::remove(dir + "/journal");
             fs::create_symlink(outside + "/journal", dir + "/journal");
         },
         "not a regular file"},
        {"a saved copy a link",
         [&] {
             fs::remove_all(dir + "/0");
             fs::create_directories(outside + "/a");
             fs::create_symlink(outside + "/a", dir + "/0");
         },
         "could not be put back"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(db);
        fs::remove_all(outside);
        fs::create_directories(outside);
        make_originals(db);
        fs::create_directories(dir + "/0");
        fs::rename(in_db("a/file"), dir + "/0/file");
        write_bytes(in_db("a/file"), "new");
        write_bytes(dir + "/journal", R"([["a", ".kdb_undo.99999.0/0"]])");
        c.plant();
        const auto listing = [&] {
            std::vector<std::string> paths;
            for (fs::recursive_directory_iterator it(db), end; it != end; ++it)
                if (it->path().filename() != ".kdb_lock")
                    paths.push_back(it->path().string());
            std::sort(paths.begin(), paths.end());
            return paths;
        };
        const std::vector<std::string> before = listing();
        const int code = in_child(
            [&] {
                TK_MESSAGES messages;
                auto service = start();
                const auto kept = messages.with_id(EKDB_JOURNAL_KEPT);
                return kept.size() == 1 && kept[0].text.find(c.reason) != std::string::npos ? 0 : 1;
            },
            10);
        EXPECT_EQ(code, 0);
        EXPECT_EQ(listing(), before);
        EXPECT_EQ(read_bytes(in_db("a/file")), "new");
    }
    fs::remove_all(outside);
}

// A working folder has one owner at a time: another process is refused naming it while it lives, takes
// the folder at once when it was killed, and the lock file beside the folder goes when its owner lets go.
// A lock file removed under its owner takes the folder from it.
TEST_F(KdbLock, AWorkingFolderHasOneOwner) {
    const std::string work = in_db(".tmp.x.kdb");
    const std::string lock = in_db(".lock.tmp.x.kdb");
    TK_INI_SCOPE ini({{"kdb_lock_wait_seconds", "0"}});
    int to[2];
    int from[2];
    ASSERT_EQ(::pipe(to), 0);
    ASSERT_EQ(::pipe(from), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        char c = kdb_take_working_folder(work) ? 'y' : 'n';
        if (::write(from[1], &c, 1) != 1 || ::read(to[0], &c, 1) < 0)
            _exit(1);
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(from[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    {
        TK_MESSAGES messages;
        EXPECT_FALSE(kdb_take_working_folder(work));
        ASSERT_EQ(messages.count(EKDB_WORKING_FOLDER_REFUSED), 1u);
        const std::string text = messages.with_id(EKDB_WORKING_FOLDER_REFUSED)[0].text;
        EXPECT_NE(text.find("in use by process " + std::to_string(child)), std::string::npos) << text;
        EXPECT_FALSE(kdb_owns_working_folder(work, false));
    }
    ::kill(child, SIGKILL);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    ASSERT_TRUE(kdb_take_working_folder(work));
    EXPECT_TRUE(kdb_owns_working_folder(work, false));
    kdb_release_working_folder(work);
    EXPECT_FALSE(fs::exists(lock));
    ASSERT_TRUE(kdb_take_working_folder(work));
    fs::remove(lock);
    {
        TK_MESSAGES messages;
        EXPECT_FALSE(kdb_owns_working_folder(work, true));
        EXPECT_EQ(messages.count(EKDB_WORKING_FOLDER_REFUSED), 1u);
    }
    kdb_release_working_folder(work);
    for (int fd : {to[0], to[1], from[0], from[1]})
        ::close(fd);
}

}  // namespace store_kdb_lock_test
