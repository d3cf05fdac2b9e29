#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "kdb_test_model.h"
#include "testkit.h"

namespace store_kdb_loaded_state_test {

namespace fs = std::filesystem;

class KdbLoadedState : public ::testing::Test {
  protected:
    void SetUp() override { fs::create_directories(folder.path()); }

    std::unique_ptr<KDB_SERVICE> start() const {
        auto s = kdb_start_service("default", folder.path(), true);
        s->set_default_library("rev");
        s->register_handler(new TEST_HANDLER("alpha"), {});
        return s;
    }
    static KDB_PATH path(const std::string& snapshot) {
        KDB_PATH p(KDB_VLNV("_compiler", "rev", "blk", "1.0"));
        p.set_snapshot(snapshot);
        p.set_iteration(1);
        return p;
    }
    static bool save(KDB_SERVICE& s, const std::string& snapshot, int value) {
        KDB_BASIC_STATE state(path(snapshot));
        KDB_PATH model = path(snapshot);
        model.set_model("m");
        state.put_model(new TEST_MODEL(model, "alpha", value));
        return state.save(&s, path(snapshot));
    }
    // "planned" stored by a service that has gone.
    bool store_planned() const {
        auto writer = start();
        const bool saved = save(*writer, "planned", 1);
        writer->release_write_lock();
        return saved;
    }
    // Runs the step in another process with a service of its own; true when it succeeded.
    bool in_another_process(const std::function<bool(KDB_SERVICE&)>& step) const {
        const pid_t child = ::fork();
        if (child == 0) {
            auto other = start();
            _exit(step(*other) ? 0 : 1);
        }
        int status = 0;
        return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
               WEXITSTATUS(status) == 0;
    }

    TEST_FOLDER folder;
};

// A state loaded at "planned" and what happens to the stored states afterwards: this process's own
// writes and deletions (under its write lock, held or let go) are no change; another process's save or
// deletion of the loaded state is one, and stays one after this process's own later writes; another
// process's write of another snapshot is none. A change posts the refusal naming the action.
TEST_F(KdbLoadedState, OnlyAnotherProcessChangingTheLoadedStateCounts) {
    using STEP = std::function<bool(KDB_SERVICE&)>;
    const STEP own_save = [](KDB_SERVICE& s) { return save(s, "planned", 2); };
    const STEP own_delete = [](KDB_SERVICE& s) { return s.delete_path(path("planned"), true); };
    const STEP let_go = [](KDB_SERVICE& s) {
        s.release_write_lock();
        return true;
    };
    const STEP other_save = [this](KDB_SERVICE& s) {
        s.release_write_lock();
        return in_another_process([](KDB_SERVICE& o) { return save(o, "planned", 3); });
    };
    const STEP other_delete = [this](KDB_SERVICE& s) {
        s.release_write_lock();
        return in_another_process([](KDB_SERVICE& o) { return o.delete_path(path("planned"), true); });
    };
    const STEP other_elsewhere = [this](KDB_SERVICE& s) {
        s.release_write_lock();
        return in_another_process([](KDB_SERVICE& o) { return save(o, "placed", 3); });
    };
    const STEP take_lock = [](KDB_SERVICE& s) { return s.lock_for_writing(); };
    // What a process that takes no lock does (a file removed or replaced by a tool), while this one holds it.
    const STEP removed_behind_lock = [](KDB_SERVICE& s) {
        const FIO_PATH dir = s.get_state_directory(path("planned"));
        return s.lock_for_writing() && fs::remove_all(dir.fullpath()) > 0;
    };
    const STEP replaced_behind_lock = [](KDB_SERVICE& s) {
        if (!s.lock_for_writing())
            return false;
        const std::string file = s.get_state_directory(path("planned")).fullpath() + "/state.kdbs";
        fs::copy_file(file, file + ".copy");
        fs::rename(file + ".copy", file);
        return true;
    };
    const STEP foreign_save = [](KDB_SERVICE& s) {
        const KDB_FOREIGN_WRITES foreign(s);
        return save(s, "planned", 4);
    };
    const struct {
        const char* name;
        std::vector<STEP> steps;
        bool unchanged;
        KDB_MSG_ID refusal = EKDB_SNAPSHOT_CHANGED;
    } cases[] = {
        {"nothing", {}, true},
        {"own save, lock held", {own_save}, true},
        {"own save, let go, taken again", {own_save, let_go, take_lock}, true},
        {"own deletion, let go, taken again", {own_delete, let_go, take_lock}, true},
        {"own save, let go, not taken again", {own_save, let_go}, true},
        {"another process's save", {other_save, take_lock}, false},
        {"another process's save, lock not taken", {other_save}, false},
        {"another process's deletion", {other_delete, take_lock}, false, EKDB_SNAPSHOT_DELETED},
        {"another process's save, then own writes",
         {other_save, take_lock, own_save, let_go, take_lock},
         false},
        {"own save, then another process's", {own_save, other_save, take_lock}, false},
        {"another process's other snapshot", {other_elsewhere, take_lock}, true},
        {"removed under this process's lock", {removed_behind_lock}, false, EKDB_SNAPSHOT_DELETED},
        {"replaced under this process's lock", {replaced_behind_lock}, false},
        {"own save as a change of the database (an import)", {foreign_save}, false},
        {"a change of the database, then own save", {foreign_save, own_save}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder.path());
        fs::create_directories(folder.path());
        ASSERT_TRUE(store_planned());
        auto service = start();
        KDB_BASIC_STATE loaded;
        ASSERT_TRUE(loaded.load(service.get(), path("planned"), true));
        for (const STEP& step : c.steps)
            ASSERT_TRUE(step(*service));
        TK_MESSAGES messages;
        EXPECT_EQ(loaded.source_unchanged("commit the design"), c.unchanged);
        const std::vector<MSG_RECORD> refused = messages.with_id(c.refusal);
        ASSERT_EQ(refused.size(), c.unchanged ? 0u : 1u);
        const char* text =
            c.refusal == EKDB_SNAPSHOT_DELETED
                ? "is missing: it was deleted after it was loaded, so it cannot commit the design"
                : "changed since it was loaded: load it again to commit the design";
        if (!c.unchanged)
            EXPECT_NE(refused[0].text.find(text), std::string::npos) << refused[0].text;
        EXPECT_EQ(
            messages
                .with_id(c.refusal == EKDB_SNAPSHOT_DELETED ? EKDB_SNAPSHOT_CHANGED : EKDB_SNAPSHOT_DELETED)
                .size(),
            0u);
        service->release_write_lock();
    }
}

// What a loaded state saved belongs to what it stands on: another process's later save there is a
// change, this process's own is not; once the stamps are forgotten (an unload) a new load starts afresh.
TEST_F(KdbLoadedState, WhatTheStateSavedCountsAsLoaded) {
    ASSERT_TRUE(store_planned());
    auto service = start();
    KDB_BASIC_STATE loaded;
    ASSERT_TRUE(loaded.load(service.get(), path("planned"), false));
    ASSERT_TRUE(loaded.save(service.get(), path("placed")));
    ASSERT_TRUE(save(*service, "placed", 2));
    service->release_write_lock();
    EXPECT_TRUE(loaded.source_unchanged("commit the design"));
    ASSERT_TRUE(in_another_process([](KDB_SERVICE& o) { return save(o, "placed", 3); }));
    TK_MESSAGES messages;
    EXPECT_FALSE(loaded.source_unchanged("commit the design"));
    const std::vector<MSG_RECORD> refused = messages.with_id(EKDB_SNAPSHOT_CHANGED);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_NE(refused[0].text.find("placed"), std::string::npos) << refused[0].text;

    loaded.forget_stamps();
    KDB_BASIC_STATE again;
    ASSERT_TRUE(again.load(service.get(), path("placed"), true));
    EXPECT_TRUE(again.source_unchanged("commit the design"));
}

// A state that was not loaded from the database has nothing to compare.
TEST_F(KdbLoadedState, AStateNotLoadedIsUnchanged) {
    KDB_BASIC_STATE state(path("planned"));
    EXPECT_TRUE(state.source_unchanged("commit the design"));
}

}  // namespace store_kdb_loaded_state_test
