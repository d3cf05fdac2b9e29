/*
 * Checks a design database service against real files: how paths are parsed and completed, how
 * states and their models are saved, loaded, copied, listed and deleted, and what happens with
 * damaged files, failed writes and processes that die. Most tests share a fixture that starts one
 * service on its own folder and offers helpers that build paths, save small states and read a
 * value back. The usual course is to write through a state or the service, then read through a new
 * state, a second service or a forked child, so that the answer comes from disk and not from
 * memory. Where refusals matter, a message log is set up before the call and its ids and texts are
 * compared.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "kdb_test_model.h"
#include "store_fstatus.h"
#include "testkit.h"

namespace store_kdb_test {

// A service on a fresh folder with handlers for "alpha" and "beta" and default library "rev".
class KdbStore : public ::testing::Test {
  protected:
    // GoogleTest builds a new fixture object for each test, so iterations and states saved by one
    // test are not seen by the next.
    void SetUp() override { service = start(); }

    // Can be called again on the same folder: the new service knows only what is on disk, not
    // which iterations the earlier one handed out. Forked children call it as well, to get a
    // service of their own. The second argument of register_handler lists other model types, and
    // get_handler_model_types gives that list back.
    std::unique_ptr<KDB_SERVICE> start() {
        auto s = kdb_start_service("default", folder.path(), true);
        s->set_default_library("rev");
        s->register_handler(new TEST_HANDLER("alpha"), {});
        s->register_handler(new TEST_HANDLER("beta"), {"alpha"});
        return s;
    }

    // The service turns "blk" into the full identity "_compiler/rev/blk/1.0", where "rev" is the
    // default library set in start(). Iteration 0 means none chosen: the text form leaves it empty
    // and the service has to complete it. An empty model makes the path stand for the whole state.
    KDB_PATH block(const std::string& snapshot, int iteration = 0, const std::string& model = {}) const {
        KDB_PATH p(service->get_vlnv("blk"));
        p.set_snapshot(snapshot);
        p.set_iteration(iteration);
        p.set_model(model);
        return p;
    }

    // Saves the state "final" iteration 1 holding "alpha" models "m0" ... with their index as value, and
    // loads it back.
    void save_and_load_numbered(KDB_BASIC_STATE& loaded, int count) {
        KDB_PATH path = block("final", 1);
        {
            // The inner scope ends the writing state before the load, so the loaded state cannot
            // be handed the same model objects.
            KDB_BASIC_STATE s(path);
            for (int i = 0; i < count; ++i)
                s.put_model(new TEST_MODEL(block("final", 1, "m" + std::to_string(i)), "alpha", i));
            // A fatal assertion in a helper returns only from the helper. Callers wrap the call in
            // ASSERT_NO_FATAL_FAILURE so that the test itself stops as well.
            ASSERT_TRUE(s.save(service.get(), path));
        }
        // Loading is lazy by default, so the caller receives a state with no models in memory yet.
        // The tests that read from several threads depend on this.
        ASSERT_TRUE(loaded.load(service.get(), path));
    }

    // Saves a state at the path holding one "alpha" model "m" with the value.
    void save_alpha(const KDB_PATH& path, int value, const std::string& name = "m") {
        // This state holds just the one model, but saving it over an existing state keeps the
        // models already stored there. Two calls with the names "damaged" and "whole" on one path
        // therefore leave both models in it.
        KDB_BASIC_STATE state(path);
        KDB_PATH mp = path;
        mp.set_model(name);
        state.put_model(new TEST_MODEL(mp, "alpha", value, "v" + std::to_string(value)));
        ASSERT_TRUE(state.save(service.get(), path));
    }

    // Returns -1 when the state does not load, when the model is missing and when it is not a
    // TEST_MODEL, so tests should store values of 0 or more. A new state is used on each call,
    // which keeps models held by an earlier state from answering.
    int load_value(const KDB_PATH& path, const std::string& name = "m") {
        KDB_BASIC_STATE state;
        if (!state.load(service.get(), path))
            return -1;
        auto* m = dynamic_cast<TEST_MODEL*>(state.get_model(name));
        return m != nullptr ? m->payload->value : -1;
    }

    std::string model_file(const KDB_PATH& path) const {
        KDB_PATH p = path;
        // Works on a copy, so a caller's path without an iteration stays that way. EXPECT is used
        // because the ASSERT macros can only be used in functions that return void.
        EXPECT_TRUE(service->complete_path(p, KDB_PATH::ITERATION));
        return KDB_FILE(service->get_root_directory(), p, "cdbx").fullpath();
    }
    std::string state_file(const KDB_PATH& path) const {
        return service->get_state_directory(path).joined("state.kdbs").fullpath();
    }

    // Members are destroyed in reverse order, so the service goes first, while the folder object
    // still exists. Swapping the two declarations would turn that round.
    TEST_FOLDER folder;
    std::unique_ptr<KDB_SERVICE> service;
};

TEST(KdbPath, TextFormRoundTripsAndCompletenessNeedsIteration) {
    // Completeness depends on the iteration and not on the model: "final/3" is complete without a
    // model, while "synthesized//netlist" has a model but an empty iteration and is not. Empty
    // components in the middle keep their slash, which is how "//blk" still puts "blk" in the name
    // position. Each text must come back unchanged from as_string.
    struct CASE {
        const char* text;
        const char* name;
        const char* snapshot;
        int iteration;
        const char* model;
        bool complete;
    } cases[] = {
        {"_compiler/rev/blk/1.0/final/3/names", "blk", "final", 3, "names", true},
        {"_compiler/rev/blk/1.0/final/3", "blk", "final", 3, "", true},
        {"_compiler/rev/blk/1.0/final", "blk", "final", 0, "", false},
        {"_compiler/rev/blk/1.0/synthesized//netlist", "blk", "synthesized", 0, "netlist", false},
        {"//blk", "blk", "", 0, "", false},
    };
    for (const auto& c : cases) {
        KDB_PATH p{std::string(c.text)};
        EXPECT_EQ(p.get_name(), c.name) << c.text;
        EXPECT_EQ(p.get_snapshot(), c.snapshot) << c.text;
        EXPECT_EQ(p.get_iteration(), c.iteration) << c.text;
        EXPECT_EQ(p.get_model(), c.model) << c.text;
        EXPECT_EQ(p.is_path_complete(), c.complete) << c.text;
        EXPECT_EQ(p.as_string(), c.text);
    }
    // A single word without slashes is taken as the name, not as the vendor. The other components
    // stay empty until the service completes the path.
    KDB_PATH bare(std::string("blk"));
    EXPECT_EQ(bare.get_name(), "blk");
    EXPECT_EQ(bare.get(KDB_PATH::VENDOR), "");
    EXPECT_EQ(KDB_VLNV("v", "l", "n", "1.0").to_path_string(), "v/l/n/1.0");
}

TEST_F(KdbStore, NextIterationIsHighestOnDiskPlusOneAndCompletionTakesTheNewest) {
    // Nothing is on disk yet, so counting starts at 1; 0 is left to mean that no iteration is set.
    EXPECT_EQ(service->get_next_iteration(block("final")), 1);
    save_alpha(block("final", 1), 10);
    save_alpha(block("final", 3), 30);
    save_alpha(block("placed", 7), 70);
    // Iterations 1 and 3 exist, so the answer is 3 + 1 = 4. The gap at 2 is not filled, and
    // iteration 7 of the other snapshot does not count.
    EXPECT_EQ(service->get_next_iteration(block("final")), 4);
    EXPECT_EQ(service->get_next_iteration(block("placed", 2)), 8);  // the path's own iteration is ignored

    KDB_PATH p = block("final");
    // The number is the index of the last component to fill in, counted from 0 at the vendor: 3 is
    // the version, 4 the snapshot, 5 the iteration and 6 the model.
    EXPECT_TRUE(service->complete_path(p, 5));
    EXPECT_EQ(p.get_iteration(), 3);
    EXPECT_EQ(load_value(block("final")), 30);

    // Only name and snapshot are given. Vendor, library and version come from the service's
    // defaults, and the iteration from the newest on disk, 7.
    KDB_PATH partial(std::string("blk"));
    partial.set_snapshot("placed");
    EXPECT_TRUE(service->complete_path(partial, 5));
    EXPECT_EQ(partial.as_string(), "_compiler/rev/blk/1.0/placed/7");
    KDB_PATH vlnv_only(std::string("blk"));
    // Filling stops at index 3, the version, so the snapshot and iteration stay empty and the call
    // succeeds without needing a saved state.
    EXPECT_TRUE(service->complete_path(vlnv_only, 3));
    EXPECT_EQ(vlnv_only.as_string(), "_compiler/rev/blk/1.0");

    KDB_PATH absent = block("routed");
    // With no "routed" state on disk there is no iteration to take. Completion fails and leaves
    // the iteration unset instead of making one up.
    EXPECT_FALSE(service->complete_path(absent, 5));
    EXPECT_EQ(absent.get_iteration_str(), "");
}

TEST_F(KdbStore, SaveWithoutIterationLandsWhereCompletionFindsIt) {
    // Nothing handed out and nothing on disk: iteration 1.
    save_alpha(block("final"), 1);
    EXPECT_TRUE(service->state_exists(block("final", 1)));
    // The iteration handed out for the block and snapshot wins over the newest on disk.
    KDB_PATH next = block("final");
    // Asking for the next iteration also makes the service remember 2 for this block and snapshot,
    // although nothing with that number is on disk yet.
    next.set_iteration(service->get_next_iteration(next));
    ASSERT_EQ(next.get_iteration(), 2);
    // Iteration 0 leaves the choice to the service. It goes to the remembered 2; going by the disk
    // alone it would land in iteration 1, and the later read of "x" from the newest state would
    // give -1.
    TEST_MODEL extra(block("final", 0, "x"), "beta", 5);
    ASSERT_TRUE(service->save_model(extra));
    // Saves "m" into the iteration that already holds "x". Both must be readable afterwards, so a
    // save adds to a stored state and does not replace it whole.
    save_alpha(next, 2);
    EXPECT_EQ(load_value(block("final"), "x"), 5);
    EXPECT_EQ(load_value(block("final")), 2);
    EXPECT_EQ(load_value(block("final", 1)), 1);
    // A fresh service (another process) has handed out nothing: the newest on disk is rewritten.
    service = start();
    // The new service remembers no handed-out iteration, so "m" in iteration 2 is overwritten with
    // 3 and no iteration 3 appears. "x" in the same state is left as it was.
    save_alpha(block("final"), 3);
    EXPECT_EQ(load_value(block("final", 2)), 3);
    EXPECT_EQ(load_value(block("final", 2), "x"), 5);
}

TEST_F(KdbStore, StateFlagsPredecessorAndHeadersSurviveAReload) {
    KDB_PATH path = block("planned", 2);
    {
        KDB_BASIC_STATE state(path);
        // 0 differs from the 1 that a cleared state reports, so a load that dropped the field
        // would be noticed.
        state.set_validity(0);
        state.set_predecessor(block("synthesized", 4));
        state.set_imported(true);
        state.set_compatible(true);
        state.set_emptied(true);
        state.set_sdc_preserved(true);
        state.set_internal(true);
        state.set_reuse(true);
        state.set_version("1.2");
        state.set_version_index(12);
        auto* cache = new TEST_MODEL(block("planned", 2, "cache"), "beta", 7);
        cache->get_header().set_trait(KDB_MODEL_TRAIT_CACHE);
        cache->get_header().set_bak(true);
        state.put_model(cache);
        state.put_model(new TEST_MODEL(block("planned", 2, "names"), "alpha", 8));
        ASSERT_TRUE(state.save(service.get(), path));
    }
    // A new service stands for a later process.
    service = start();
    KDB_BASIC_STATE state;
    // The path has no iteration. The load completes it, which is why get_path then answers with
    // iteration 2.
    ASSERT_TRUE(state.load(service.get(), block("planned")));
    EXPECT_EQ(state.get_path(), path);
    EXPECT_EQ(state.get_validity(), 0);
    EXPECT_EQ(state.get_predecessor(), block("synthesized", 4));
    EXPECT_TRUE(state.get_imported());
    EXPECT_TRUE(state.get_compatible());
    EXPECT_TRUE(state.get_emptied());
    EXPECT_TRUE(state.get_sdc_preserved());
    EXPECT_TRUE(state.get_internal());
    EXPECT_TRUE(state.get_reuse());
    EXPECT_EQ(state.get_version(), "1.2");
    EXPECT_EQ(state.get_version_index(), 12);
    EXPECT_TRUE(state.get_models().empty());  // lazy: nothing read yet

    // Headers can be listed without loading a model. "cache" must bring back the trait and bak
    // mark set on it, while "names", saved with neither, must show the normal trait and no mark.
    auto headers = service->list_model_headers(path);
    ASSERT_EQ(headers.size(), 2u);
    EXPECT_EQ(headers[0].get_name(), "cache");
    EXPECT_EQ(headers[0].get_type(), "beta");
    EXPECT_EQ(headers[0].get_trait(), KDB_MODEL_TRAIT_CACHE);
    EXPECT_TRUE(service->is_bak_header(headers[0]));
    EXPECT_EQ(headers[1].get_trait(), KDB_MODEL_TRAIT_NORMAL);
    EXPECT_FALSE(headers[1].is_bak());

    // This first use reads the model from disk and keeps it in the state. That is why get_models
    // then holds exactly one entry, and asking for "missing" gives null.
    auto* cache = dynamic_cast<TEST_MODEL*>(state.get_model("cache"));
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->payload->value, 7);
    EXPECT_EQ(cache->get_type(), "beta");
    EXPECT_EQ(cache->get_header().get_trait(), KDB_MODEL_TRAIT_CACHE);
    EXPECT_EQ(cache->get_path(), block("planned", 2, "cache"));
    EXPECT_EQ(state.get_models().size(), 1u);
    EXPECT_EQ(state.get_model("missing"), nullptr);

    // A fresh state is invalid until marked; clear() goes back to that.
    state.clear();
    EXPECT_EQ(state.get_validity(), 1);
    EXPECT_TRUE(state.get_path().is_empty());
}

TEST_F(KdbStore, EagerLoadReadsEveryModelAndAStateWritesOnlyModelsInMemory) {
    KDB_PATH a = block("final", 1);
    {
        KDB_BASIC_STATE s(a);
        s.put_model(new TEST_MODEL(block("final", 1, "m"), "alpha", 1));
        s.put_model(new TEST_MODEL(block("final", 1, "n"), "beta", 2));
        ASSERT_TRUE(s.save(service.get(), a));
    }
    KDB_BASIC_STATE s;
    // The third argument switches lazy loading off, so both models are in memory as soon as load
    // returns.
    ASSERT_TRUE(s.load(service.get(), a, false));
    EXPECT_EQ(s.get_models().size(), 2u);

    // Lazily loaded and only "m" read: saving elsewhere writes "m" only.
    KDB_BASIC_STATE lazy;
    ASSERT_TRUE(lazy.load(service.get(), a));
    // The check has a needed side effect: it brings "m" into memory. Without it the save below
    // would have no model to write.
    ASSERT_NE(lazy.get_model("m"), nullptr);
    KDB_PATH b = block("final", 2);
    ASSERT_TRUE(lazy.save(service.get(), b));
    EXPECT_TRUE(service->model_exists(block("final", 2, "m")));
    EXPECT_FALSE(service->model_exists(block("final", 2, "n")));
    // Saving to another path moves the in-memory model along: its path changes from iteration 1 to
    // iteration 2.
    EXPECT_EQ(lazy.get_model("m")->get_path(), block("final", 2, "m"));
}

TEST_F(KdbStore, ModelsAreReplacedAndTakenOutByNameOrType) {
    KDB_BASIC_STATE s(block("final", 1));
    s.put_model(new TEST_MODEL(block("final", 1, "m"), "alpha", 1));
    s.put_model(new TEST_MODEL(block("final", 1, "m"), "alpha", 2));  // replaces (and deletes) the first
    ASSERT_EQ(s.get_models().size(), 1u);
    EXPECT_EQ(dynamic_cast<TEST_MODEL*>(s.get_model("m"))->payload->value, 2);
    auto* beta = new TEST_MODEL(block("final", 1, "other"), "beta", 3);
    s.put_model(beta);
    // The filter is compared with both the name and the type of a model, and the result tells
    // whether one was taken out.
    EXPECT_TRUE(s.clear_models_by_filter("beta"));  // by type; the caller owns it now
    EXPECT_EQ(s.get_model("other"), nullptr);
    delete beta;
    // The pointer has to be fetched before the model is taken out. Afterwards the state no longer
    // finds it, and nothing else here would be left to delete it by.
    KDB_MODEL* m = s.get_model("m");
    EXPECT_TRUE(s.clear_models_by_filter("m"));  // by name
    EXPECT_FALSE(s.clear_models_by_filter("m"));
    delete m;
    // Changes who owns models taken out from here on: the state deletes them itself, so a delete
    // by the caller, as above, would be a second one.
    s.delete_models_when_cleared();
    s.put_model(new TEST_MODEL(block("final", 1, "z"), "alpha", 4));
    EXPECT_TRUE(s.clear_models_by_filter("z"));  // deleted by the state (the sanitizer sees no leak)
    // create: a model of the type the name gives, when a handler exists for it.
    s.set_service(service.get());
    // With true as the second argument, a name that is not in the state is also used as the type
    // to create. "alpha" has a handler and gives a new model; "gamma" has none and gives null.
    EXPECT_NE(s.get_model("alpha", true), nullptr);
    EXPECT_EQ(s.get_model("gamma", true), nullptr);
}

TEST_F(KdbStore, HandlersKeepRegistrationOrderAndASecondOneForATypeIsRefused) {
    service->register_handler(new TEST_HANDLER("names"), {});
    service->register_handler(new TEST_HANDLER("netlist"), {"names"});
    service->register_handler(new TEST_HANDLER("constraints"), {"names"});
    // The refused handler must leave the list as it was, which the comparison below proves:
    // "alpha" appears there once, in its first position.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(service->register_handler(new TEST_HANDLER("alpha"), {})),
              "Model type \"alpha\" already has a registered handler");
    std::vector<std::string> order;
    for (auto* h : service->get_handlers())
        order.push_back(h->name_of_handled_type());
    EXPECT_EQ(order, (std::vector<std::string>{"alpha", "beta", "names", "netlist", "constraints"}));
    // The answer is the list given when the handler was registered, not a list worked out from
    // stored models.
    EXPECT_EQ(service->get_handler_model_types("netlist"), std::vector<std::string>{"names"});
    EXPECT_TRUE(service->model_type_has_registered_handler("constraints"));
    EXPECT_FALSE(service->model_type_has_registered_handler("routing"));
    EXPECT_EQ(service->get_handler("beta")->get_type_extension(), "cdbx");
}

TEST_F(KdbStore, ListingGivesStatesOrModelsInComponentOrder) {
    // Iterations 2 and 10 tell number order from text order: compared as text, "10" would come
    // before "2".
    save_alpha(block("final", 2), 1);
    save_alpha(block("final", 10), 1);
    save_alpha(block("synthesized", 1), 1, "names");
    // A second block with the same snapshot name. It must stay out of the listings for "blk" and
    // show up only in the listing that starts from an empty path.
    KDB_PATH other(service->get_vlnv("other"));
    other.set_snapshot("final");
    other.set_iteration(1);
    save_alpha(other, 1);

    std::vector<std::string> states;
    // The last argument is the depth, with the same indexes as complete_path. Depth 5 gives one
    // path for each state, depth 6 goes on to the models, and depth 2 stops at the block name.
    for (const auto& p : service->list_paths(KDB_PATH(service->get_vlnv("blk")), 0, 5))
        states.push_back(p.as_string());
    EXPECT_EQ(states,
              (std::vector<std::string>{"_compiler/rev/blk/1.0/final/2", "_compiler/rev/blk/1.0/final/10",
                                        "_compiler/rev/blk/1.0/synthesized/1"}));
    auto models = service->list_paths(KDB_PATH(service->get_vlnv("blk")), 0, 6);
    ASSERT_EQ(models.size(), 3u);
    EXPECT_EQ(models[2].as_string(), "_compiler/rev/blk/1.0/synthesized/1/names");
    std::vector<std::string> blocks;
    // An empty path matches every block. "blk" holds three states but appears once, since paths
    // are cut off at the name.
    for (const auto& p : service->list_paths(KDB_PATH(), 0, 2))
        blocks.push_back(p.as_string());
    EXPECT_EQ(blocks, (std::vector<std::string>{"_compiler/rev/blk", "_compiler/rev/other"}));

    // A refused read of a path is the file-status library's answer, not the listing's.
    FSTATUS::set_read_state(block("final"), 3);
    EXPECT_EQ(FSTATUS::are_reads_allowed(block("final", 2, "m")), 3);
    EXPECT_EQ(FSTATUS::are_reads_allowed(block("finalx", 2, "m")), 0);
    // The read state is set through the class and not on this test's service, so it is reset here
    // to keep it from reaching other tests in the same process.
    FSTATUS::reset();
    EXPECT_EQ(FSTATUS::are_reads_allowed(block("final", 2, "m")), 0);
}

TEST_F(KdbStore, CopyOneModelOrAllAndDeleteToleratesWhatIsMissing) {
    save_alpha(block("final", 1), 11);
    TEST_MODEL second(block("final", 1, "n"), "beta", 12);
    ASSERT_TRUE(service->save_model(second));

    // The target names a model of its own, so the copy is stored under "renamed" and not under
    // "m".
    EXPECT_TRUE(service->copy(block("final", 1, "m"), block("placed", 1, "renamed"), 0));
    EXPECT_EQ(load_value(block("placed", 1), "renamed"), 11);
    // With 2 the whole state is copied, models of both types included. The same kind of path with
    // 1, further down, is refused.
    EXPECT_TRUE(service->copy(block("final", 1), block("routed", 4), 2));
    EXPECT_EQ(load_value(block("routed", 4), "n"), 12);
    EXPECT_EQ(load_value(block("routed", 4), "m"), 11);
    EXPECT_FALSE(service->copy(block("final", 1, "absent"), block("placed", 1), 0));
    EXPECT_FALSE(service->copy(block("retimed", 1), block("placed", 1), 2));
    EXPECT_FALSE(service->copy(block("final", 1), block("placed", 1), 1));

    // Starts as false so that the first check proves the call set it. The second deletion must
    // then turn it back to false.
    bool ok = false;
    service->delete_model(block("routed", 4, "n"), ok);
    EXPECT_TRUE(ok);
    EXPECT_FALSE(service->model_exists(block("routed", 4, "n")));
    EXPECT_TRUE(service->model_exists(block("routed", 4, "m")));
    service->delete_model(block("routed", 4, "n"), ok);  // gone already: reported through the flag
    EXPECT_FALSE(ok);

    // The rows run in order on the same database. Deleting something that does not exist counts as
    // success, since nothing is left to remove; only a path that names no full block or snapshot
    // is refused.
    struct CASE {
        KDB_PATH path;
        bool result;
    } deletions[] = {
        {block("retimed"), true},               // nothing there
        {block("routed", 9, "m"), true},        // no such iteration
        {block("final", 1, "zzz"), true},       // no such model
        {block("placed", 1), true},             // one state
        {block("final"), true},                 // every iteration of a snapshot
        {KDB_PATH(std::string("blk")), false},  // not a whole block: refused, nothing deleted
    };
    for (const auto& d : deletions)
        EXPECT_EQ(service->delete_path(d.path), d.result) << d.path.as_string();
    EXPECT_FALSE(service->state_exists(block("placed", 1)));
    EXPECT_FALSE(service->state_exists(block("final")));
    EXPECT_TRUE(service->state_exists(block("routed", 4)));
    // The same path gave true in the table above. With true as the second argument, a missing
    // state counts as a failure.
    EXPECT_FALSE(service->delete_path(block("retimed"), true));
    // The full identity with vendor, library and version removes the whole block, while the bare
    // name "blk" was refused above.
    EXPECT_TRUE(service->delete_path(KDB_PATH(service->get_vlnv("blk"))));
    EXPECT_TRUE(service->list_paths(KDB_PATH(), 0, 6).empty());
}

TEST_F(KdbStore, MissingFolderOrUnknownPathIsNotFound) {
    TK_MESSAGES log;
    // With false as the third argument the service still starts but does not create the folder.
    // Every call below, deletions included, has to cope with the missing root and must not create
    // it either.
    auto absent = kdb_start_service("default", folder.path() + "/nowhere", false);
    ASSERT_NE(absent, nullptr);
    absent->register_handler(new TEST_HANDLER("alpha"), {});
    KDB_PATH p = block("final");
    KDB_BASIC_STATE state;
    EXPECT_FALSE(state.load(absent.get(), p));
    EXPECT_FALSE(absent->state_exists(p));
    EXPECT_FALSE(absent->model_exists(block("final", 1, "m")));
    EXPECT_EQ(absent->load_model(block("final", 1, "m")), nullptr);
    EXPECT_TRUE(absent->list_paths(KDB_PATH(), 0, 6).empty());
    EXPECT_TRUE(absent->list_model_headers(p).empty());
    EXPECT_EQ(absent->get_next_iteration(p), 1);
    EXPECT_FALSE(absent->complete_path(p, 5));
    EXPECT_TRUE(absent->delete_path(p));
    EXPECT_FALSE(FIO_FILE_SYSTEM::exists(folder.path() + "/nowhere"));
    // Absence is an ordinary answer and not an error: a missing folder, state or model gives
    // false, null or an empty list and posts no message.
    EXPECT_EQ(log.size(), 0u);
    EXPECT_EQ(kdb_start_service("default", "", true), nullptr);
}

TEST_F(KdbStore, ComponentsThatCannotBeDirectoriesAreNotFoundAndNotWritten) {
    TK_MESSAGES log;
    save_alpha(block("final", 1), 1);
    KDB_PATH escape = block("final", 1);
    // Sets the component directly, without parsing a text. Used as a directory name, ".." would
    // climb out of the library folder.
    escape.set(KDB_PATH::NAME, "..");
    EXPECT_FALSE(service->state_exists(escape));
    KDB_BASIC_STATE s(escape);
    s.put_model(new TEST_MODEL(block("final", 1, "m"), "alpha", 1));
    EXPECT_FALSE(s.save(service.get(), escape));
    // Only the save posts a message. state_exists was asked with the same path before it and just
    // answered false, so one entry is expected.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log.all()[0].id, EKDB_INVALID_PATH);
    EXPECT_EQ(log.all()[0].text, "\"_compiler/rev/../1.0/final/1\" is not a valid design database path");
    // Unlike a path that is valid but missing, which counts as deleted, an invalid path makes
    // delete_path fail.
    EXPECT_FALSE(service->delete_path(escape));
    // A model name can carry slashes of its own, so the check has to cover the model as well as
    // the folder components.
    KDB_PATH sneaky = block("final", 1, "../../x");
    EXPECT_FALSE(service->model_exists(sneaky));
    EXPECT_TRUE(service->state_exists(block("final", 1)));
}

// Each kind of damaged file is refused with its message; the state keeps what it had and the file
// keeps its bytes.
TEST_F(KdbStore, DamagedFilesAreRefusedWithAMessageNamingTheFile) {
    struct CASE {
        const char* what;
        bool state_file;  // else the model file
        // Takes the file's bytes and returns the damaged ones. The "hello" row is only 5 bytes
        // long, shorter than the 8-byte magic, so it is reported as truncated and not as a foreign
        // file.
        std::function<std::string(const std::string&)> damage;
        unsigned id;
        std::string tail;  // the text after the quoted file name
    } cases[] = {
        {"truncated model", false, [](const std::string& b) { return b.substr(0, b.size() - 3); },
         EPDB_FILE_TRUNCATED, " is truncated"},
        {"flipped model byte", false,
         [](std::string b) {
             // Flips one bit near the end and keeps the length. The size and the version still
             // look right, so only the checksum can reveal the change.
             b[b.size() - 2] ^= 0x20;
             return b;
         },
         EPDB_FILE_CORRUPTED, " is corrupted: checksum mismatch"},
        {"newer model format", false,
         [](std::string b) {
             b[8] = 99;  // the frame's format version follows its 8-byte magic
             return b;
         },
         EPDB_NEWER_FORMAT, " was written in format version 99, which is newer than the supported version 1"},
        {"not an archive", false, [](const std::string&) { return std::string("hello"); },
         EPDB_FILE_TRUNCATED, " is truncated"},
        {"truncated state", true, [](const std::string& b) { return b.substr(0, 30); }, EPDB_FILE_TRUNCATED,
         " is truncated"},
        {"newer state format", true,
         [](std::string b) {
             // Same offset as in the model row, since both kinds of file use the same frame.
             // Version 2 is the lowest that must be refused, one above the supported 1.
             b[8] = 2;
             return b;
         },
         EPDB_NEWER_FORMAT, " was written in format version 2, which is newer than the supported version 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        KDB_PATH path = block("final", 1);
        // Every round writes a good state first and deletes it at the end, so the damage of one
        // row cannot affect the next.
        save_alpha(path, 5);
        std::string file = c.state_file ? state_file(path) : model_file(block("final", 1, "m"));
        std::string damaged = c.damage(read_bytes(file));
        write_bytes(file, damaged);

        // The state is filled with a path, a validity and a model that all differ from the stored
        // ones. If a refused load had already copied something over, the checks after it would
        // show it.
        KDB_BASIC_STATE state(block("planned", 2));
        state.set_validity(0);
        auto* kept = new TEST_MODEL(block("planned", 2, "kept"), "alpha", 9);
        state.put_model(kept);
        TK_MESSAGES log;
        bool not_compatible = false;
        // Lazy loading is off so that a damaged model file is met inside load itself. A lazy load
        // would succeed and fail later, as the block for model files shows.
        bool loaded = state.load(service.get(), path, false, &not_compatible);
        EXPECT_FALSE(loaded);
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log.all()[0].id, c.id);
        EXPECT_EQ(log.all()[0].text, "Design database file \"" + file + "\"" + c.tail);
        // The flag is set only when the state file itself is too new. A model file in a newer
        // format makes the load fail as well but leaves the flag false.
        EXPECT_EQ(not_compatible, c.id == EPDB_NEWER_FORMAT && c.state_file);
        EXPECT_EQ(state.get_path(), block("planned", 2));
        EXPECT_EQ(state.get_validity(), 0);
        ASSERT_EQ(state.get_models().size(), 1u);
        EXPECT_EQ(state.get_models().front(), kept);
        EXPECT_EQ(read_bytes(file), damaged);

        if (!c.state_file) {  // a lazy load reads the state and refuses the model on first use
            log.clear();
            KDB_BASIC_STATE lazy;
            ASSERT_TRUE(lazy.load(service.get(), path));
            // A quiet read posts nothing and leaves the refusal to the read that follows.
            EXPECT_EQ(lazy.read_stored_model_quietly("m"), nullptr);
            EXPECT_EQ(log.size(), 0u);
            EXPECT_EQ(lazy.get_model("m"), nullptr);
            EXPECT_TRUE(lazy.get_models().empty());
            EXPECT_EQ(log.count(c.id), 1u);
            EXPECT_EQ(service->load_model(block("final", 1, "m")), nullptr);
        }
        // A save over a damaged state file is refused too: it would lose the stored headers.
        if (c.state_file) {
            log.clear();
            KDB_BASIC_STATE over(path);
            over.put_model(new TEST_MODEL(block("final", 1, "m"), "alpha", 6));
            EXPECT_FALSE(over.save(service.get(), path));
            EXPECT_EQ(log.count(c.id), 1u);
            EXPECT_EQ(read_bytes(file), damaged);
        }
        // Deleting has to work on a damaged state too, even when its state file cannot be read.
        ASSERT_TRUE(service->delete_path(path));
    }
}

TEST_F(KdbStore, AStateFileWithUnreadableContentOrAMissingModelFileIsRefused) {
    KDB_PATH path = block("final", 1);
    save_alpha(path, 5);
    TK_MESSAGES log;
    std::string model = model_file(block("final", 1, "m"));
    // Only the model's file goes. Its entry in the state file stays, so the lazy load still
    // succeeds and the missing file is noticed when the model is first read.
    std::filesystem::remove(model);
    KDB_BASIC_STATE lazy;
    ASSERT_TRUE(lazy.load(service.get(), path));
    EXPECT_EQ(lazy.read_stored_model_quietly("m"), nullptr);
    EXPECT_EQ(log.size(), 0u);
    EXPECT_EQ(lazy.get_model("m"), nullptr);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log.all()[0].id, EKDB_MODEL_NOT_LOADED);
    EXPECT_EQ(log.all()[0].text, "Cannot load model \"m\" from design database file \"" + model + "\"");

    log.clear();
    std::string state = state_file(path);
    // The frame is well formed and its checksum matches, so the refusal must come from the
    // content: the JSON holds the validity and none of the other fields.
    pdb_write_frame(state, "kdb-state", 1, "{\"validity\": 0}");
    KDB_BASIC_STATE s;
    EXPECT_FALSE(s.load(service.get(), path));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log.all()[0].text,
              "Design database file \"" + state + "\" is corrupted: unreadable state content");
    // All the fields are present this time. What must be refused is the file name in the model
    // entry, which leads out of the state's folder.
    pdb_write_frame(
        state, "kdb-state", 1,
        R"({"validity":0,"imported":false,"compatible":false,"emptied":false,"sdc_preserved":false,
                        "internal":false,"reuse":false,"predecessor":"","version":"","version_index":-1,
                        "models":[{"name":"m","type":"alpha","trait":0,"bak":false,"files":["../../escape"]}]})");
    log.clear();
    EXPECT_FALSE(s.load(service.get(), path));
    EXPECT_EQ(log.all().at(0).text,
              "Design database file \"" + state + "\" is corrupted: an invalid model entry");
    EXPECT_FALSE(service->model_exists(block("final", 1, "m")));
}

TEST_F(KdbStore, AFailedWriteChangesNothingOnDisk) {
    save_alpha(block("final", 1), 1);
    std::string before = read_bytes(state_file(block("final", 1)));
    TK_MESSAGES log;
    KDB_BASIC_STATE s(block("final", 1));
    // "m" could be written without trouble. It is here to show that one model that fails, "n",
    // holds back the whole save, including models that are fine.
    s.put_model(new TEST_MODEL(block("final", 1, "m"), "alpha", 2));
    auto* empty = new TEST_MODEL(block("final", 1, "n"), "beta", 3);
    empty->payload.reset();  // the handler refuses a model without payload
    s.put_model(empty);
    EXPECT_FALSE(s.save(service.get(), block("final", 1)));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log.all()[0].id, EKDB_MODEL_NOT_SAVED);
    EXPECT_EQ(read_bytes(state_file(block("final", 1))), before);
    EXPECT_EQ(load_value(block("final", 1)), 1);  // "m" was not replaced either

    log.clear();
    // Makes the write itself fail inside the storage layer. Two messages follow in order: first
    // the cause from that layer, then the service's report that the model was not saved.
    pdb_inject_fault(PDB_FAULT_WRITE, PDB_IO_ERRC::get());
    TEST_MODEL m(block("final", 1, "m"), "alpha", 4);
    EXPECT_FALSE(service->save_model(m));
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log.all()[0].id, EPDB_INJECTED_FAULT);
    EXPECT_EQ(log.all()[1].id, EKDB_MODEL_NOT_SAVED);
    EXPECT_EQ(load_value(block("final", 1)), 1);
    // No handler was registered for "gamma", so the service does not know how to write the model
    // and refuses it.
    TEST_MODEL orphan(block("final", 1, "m"), "gamma", 4);
    EXPECT_FALSE(service->save_model(orphan));
    EXPECT_EQ(log.all().back().text,
              "No model handler is registered for model type \"gamma\" of model \"m\"");
}

// A writer killed between its temporary files and the rename leaves the previous model loadable.
TEST_F(KdbStore, AWriterKilledBeforeTheRenameLeavesThePreviousModel) {
    KDB_PATH path = block("final", 1);
    save_alpha(path, 1);
    std::string before = read_bytes(model_file(block("final", 1, "m")));
    service->release_write_lock();  // a child process holds none of this one's locks
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child inherits a copy of the fixture's service but starts its own, as a separate
        // writer would.
        auto writer = start();
        // The exit code carries the result to the parent, since a failed check in the child would
        // not reach the parent's test result. 0 means the hook ran with files in the temporary
        // directory, 3 that the directory was empty, and 4 that the hook never ran.
        kdb_set_commit_hook([](const std::string& temporary, const std::string&) {
            // The new model is complete in the temporary directory: die here.
            _exit(FIO_FILE_SYSTEM::list(temporary).empty() ? 3 : 0);
        });
        TEST_MODEL m(block("final", 1, "m"), "alpha", 2);
        writer->save_model(m);
        _exit(4);  // the hook did not run
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(load_value(path), 1);
    EXPECT_EQ(read_bytes(model_file(block("final", 1, "m"))), before);
    // The leftover is invisible to listings and removed as a stale temporary.
    EXPECT_EQ(service->list_paths(KDB_PATH(), 0, 6).size(), 1u);
    // The result is the number of entries removed: one, the directory the child left behind.
    EXPECT_EQ(FIO_FILE_SYSTEM::remove_temp_files(service->get_root_directory(), 0), 1);
    // The next writer succeeds.
    TEST_MODEL m(block("final", 1, "m"), "alpha", 3);
    ASSERT_TRUE(service->save_model(m));
    EXPECT_EQ(load_value(path), 3);
}

// What one process commits (a new iteration with its flags and models) the next one loads.
TEST_F(KdbStore, ALaterProcessLoadsWhatAnEarlierOneCommitted) {
    save_alpha(block("synthesized", 1), 1);
    service->release_write_lock();
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit on every path, so it runs no destructors and does not tear
    // down its copies of the fixture's folder and service. The codes tell the parent which step
    // failed: 2 for the load, 3 for the save.
    if (child == 0) {
        auto writer = start();
        KDB_BASIC_STATE s;
        // Reading "m" is more than a check: only models in memory are written by the save, so
        // without it the new iteration would lack "m".
        if (!s.load(writer.get(), block("synthesized")) || s.get_model("m") == nullptr)
            _exit(2);
        KDB_PATH next = block("planned");
        next.set_iteration(writer->get_next_iteration(next));
        // Must come before set_path, because get_path still names the "synthesized" state here. In
        // the other order the state would become its own predecessor.
        s.set_predecessor(s.get_path());
        s.set_path(next);
        s.set_validity(0);
        s.set_sdc_preserved(true);
        // Built without an iteration. The path given to save decides where the model ends up,
        // which is iteration 1 of "planned".
        s.put_model(new TEST_MODEL(block("planned", 0, "routing"), "beta", 42));
        _exit(s.save(writer.get(), next) ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    KDB_BASIC_STATE s;
    ASSERT_TRUE(s.load(service.get(), block("planned")));
    EXPECT_EQ(s.get_path(), block("planned", 1));
    EXPECT_EQ(s.get_predecessor(), block("synthesized", 1));
    EXPECT_EQ(s.get_validity(), 0);
    EXPECT_TRUE(s.get_sdc_preserved());
    EXPECT_FALSE(s.get_imported());
    EXPECT_EQ(dynamic_cast<TEST_MODEL*>(s.get_model("m"))->payload->value, 1);
    EXPECT_EQ(dynamic_cast<TEST_MODEL*>(s.get_model("routing"))->payload->value, 42);
    EXPECT_EQ(service->get_next_iteration(block("planned")), 2);
}

// A change of several folders recorded in the undo journal by a process that ends without ending the
// change: the next service on the folder puts the folders back; an ended change stays.
TEST_F(KdbStore, TheUndoJournalOfAProcessThatDiedIsRolledBackAtTheNextStart) {
    const std::string root = service->get_root_directory();
    const std::string kept = root + "/kept";
    const std::string made = root + "/made";
    // The same change is made twice. Without the commit the start must bring back "before" and
    // remove the new folder; with it "after" and the new folder must stay.
    for (const bool ended : {false, true}) {
        SCOPED_TRACE(ended ? "ended" : "died");
        std::filesystem::remove_all(made);
        std::filesystem::remove_all(kept);
        std::filesystem::create_directories(kept);
        write_bytes(kept + "/file", "before");
        service->release_write_lock();
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            auto writer = start();
            // Both folders are recorded before they are touched. If the change came first, a
            // process dying in between would leave something the journal does not know about.
            if (!writer->undo_set_aside(kept, true) || !writer->undo_record_created(made))
                _exit(2);
            write_bytes(kept + "/file", "after");
            std::filesystem::create_directories(made);
            if (ended)
                writer->undo_commit();
            _exit(0);  // no destructors: as if killed
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 0);
        // Starting the service is the step under test, since the roll-back happens in it.
        auto next = start();
        EXPECT_EQ(read_bytes(kept + "/file"), ended ? "after" : "before");
        EXPECT_EQ(std::filesystem::exists(made), ended);
        // The journal's folder carries the process id of its writer. It has to be gone in both
        // cases, otherwise a later start could find it again.
        EXPECT_FALSE(std::filesystem::exists(root + "/.kdb_undo." + std::to_string(child)));
    }
}

// A journal is a file on disk: one naming a folder outside the database is not rolled back, since the
// roll-back removes what it names.
TEST_F(KdbStore, AJournalNamingAFolderOutsideTheDatabaseIsLeftAlone) {
    const std::string root = service->get_root_directory();
    // The folder lies next to the database, and its name begins with the database's full path. A
    // plain comparison of text prefixes would take it to be inside.
    const std::string victim = root + ".victim";
    std::filesystem::remove_all(victim);
    std::filesystem::create_directories(victim);
    write_bytes(victim + "/file", "kept");
    // A process id that no longer runs: a child that has ended.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(0);
    // Waiting for the child matters: until it is collected, an ended process keeps its id and
    // would still look alive.
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    // Two spellings of the same folder. The first shares only its leading text with the root; the
    // second really starts with the root and a slash but climbs out again through "..".
    for (const std::string& named :
         {victim, root + "/../" + std::filesystem::path(victim).filename().string()}) {
        SCOPED_TRACE(named);
        const std::string dir = root + "/.kdb_undo." + std::to_string(child);
        std::filesystem::create_directories(dir);
        // The arrays are spelled out because nlohmann::json reads a braced list of pairs that
        // begin with a string as an object, which is not the nested list meant here.
        write_bytes(dir + "/journal", nlohmann::json::array({nlohmann::json::array({named, ""})}).dump());
        service->release_write_lock();
        auto next = start();
        EXPECT_EQ(read_bytes(victim + "/file"), "kept");
        // The journal is removed by hand so that the second spelling starts with a folder of its
        // own.
        std::filesystem::remove_all(dir);
    }
    std::filesystem::remove_all(victim);
}

// A stored model that could not be read keeps its state from being saved anywhere: a commit would
// carry the damaged file into the new state.
TEST_F(KdbStore, AStateWithAModelItCouldNotReadIsNotSaved) {
    const KDB_PATH path = block("synthesized", 1);
    save_alpha(path, 1, "damaged");
    save_alpha(path, 2, "whole");
    const std::string file = model_file(block("synthesized", 1, "damaged"));
    // Keeps only the first 5 bytes. The state file is untouched, so the state still loads and the
    // damage appears only when the model is read.
    write_bytes(file, read_bytes(file).substr(0, 5));
    KDB_BASIC_STATE state;
    ASSERT_TRUE(state.load(service.get(), path));
    // Puts one good model in memory, so the save below has something it could write and is refused
    // only because of the other model.
    ASSERT_NE(state.get_model("whole"), nullptr);
    EXPECT_EQ(state.get_model("damaged"), nullptr);
    // The failed read is remembered in the state, and it is this record that makes the later save
    // fail, even though the target is a different path.
    EXPECT_EQ(state.get_unreadable_models(), std::vector<std::string>{"damaged"});
    TK_MESSAGES messages;
    EXPECT_FALSE(state.save(service.get(), block("planned", 1)));
    EXPECT_EQ(messages.count(EKDB_MODEL_NOT_SAVED), 1u);
    EXPECT_FALSE(service->state_exists(block("planned", 1)));
    ASSERT_TRUE(state.load(service.get(), path));  // a new load starts over
    EXPECT_TRUE(state.get_unreadable_models().empty());
}

TEST_F(KdbStore, TwoThreadsReadModelsOfOneState) {
    KDB_BASIC_STATE state;
    ASSERT_NO_FATAL_FAILURE(save_and_load_numbered(state, 16));
    // Each thread appends only to its own vector, so the test needs no lock and the state is the
    // only object both threads work on.
    std::vector<KDB_MODEL*> seen[2];
    // The threads walk the models in opposite directions. Position i of the first therefore
    // matches position 15 - i of the second: "m3" is at 3 in one and at 12 in the other.
    auto reader = [&](int t) {
        for (int i = 0; i < 16; ++i)
            seen[t].push_back(state.get_model("m" + std::to_string(t == 0 ? i : 15 - i)));
    };
    std::thread a(reader, 0), b(reader, 1);
    a.join();
    b.join();
    EXPECT_EQ(state.get_models().size(), 16u);
    for (int i = 0; i < 16; ++i) {
        ASSERT_NE(seen[0][i], nullptr);
        EXPECT_EQ(seen[0][i], seen[1][15 - i]);  // each model read once, shared
        EXPECT_EQ(dynamic_cast<TEST_MODEL*>(seen[0][i])->payload->value, i);
    }
}

TEST_F(KdbStore, QuietReadsHandOutStoredModelsSideBySideWithoutKeepingThem) {
    KDB_BASIC_STATE state;
    ASSERT_NO_FATAL_FAILURE(save_and_load_numbered(state, 8));
    // Puts "m0" in memory beforehand, so the batch below also covers a model that the state
    // already holds.
    ASSERT_NE(state.get_model("m0"), nullptr);
    TK_MESSAGES log;
    std::unique_ptr<KDB_MODEL> read[8];
    std::vector<std::thread> threads;
    // The index is captured by value because the loop changes it while threads are still starting.
    // Each thread writes only its own array element, so the results need no lock.
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] { read[i] = state.read_stored_model_quietly("m" + std::to_string(i)); });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(read[0], nullptr);  // in memory already
    for (int i = 1; i < 8; ++i) {
        ASSERT_NE(read[i], nullptr) << i;
        EXPECT_EQ(dynamic_cast<TEST_MODEL*>(read[i].get())->payload->value, i);
        EXPECT_EQ(read[i]->get_path(), block("final", 1, "m" + std::to_string(i)));
    }
    // Only "m0" is there. The models read quietly belong to the caller and were not added to the
    // state.
    EXPECT_EQ(state.get_models().size(), 1u);
    EXPECT_EQ(state.read_stored_model_quietly("missing"), nullptr);
    EXPECT_EQ(KDB_BASIC_STATE().read_stored_model_quietly("m1"), nullptr);  // no service
    EXPECT_EQ(log.size(), 0u);
    // Handed to the state, a model is what get_model answers.
    KDB_MODEL* m3 = read[3].get();
    state.put_model(read[3].release());
    EXPECT_EQ(state.get_model("m3"), m3);
}

TEST_F(KdbStore, ServiceIdentitiesAndTheDefaultService) {
    // An empty name falls back to the default library's name, which is why "rev" appears both as
    // library and as block.
    EXPECT_EQ(service->get_vlnv("").to_path_string(), "_compiler/rev/rev/1.0");
    // For a flat block the given name becomes the library and the block is called "_flat". An
    // empty name falls back to the default library here too.
    EXPECT_EQ(service->get_flat_block_vlnv("top").to_path_string(), "_compiler/top/_flat/1.0");
    EXPECT_EQ(service->get_flat_block_vlnv("").to_path_string(), "_compiler/rev/_flat/1.0");
    // Snapshot and iteration are empty but keep their places, which gives the three slashes before
    // the model name.
    EXPECT_EQ(service->get_path("names").as_string(), "_compiler/rev/rev/1.0///names");
    KDB_FILE location(service->get_root_directory(), service->get_path(""));
    EXPECT_EQ(location.fullpath(), service->get_root_directory() + "/_compiler/rev/rev/1.0");

    // The plain address is kept for the comparisons, because the move on the next line empties the
    // fixture's pointer.
    KDB_SERVICE* raw = service.get();
    std::unique_ptr<KDB_SERVICE> handle = std::move(service);
    // The call swaps: the handle gives up its service and receives the previous default, which is
    // null here. Passing an empty handle later gets the service back the same way.
    kdb_set_default_service(handle);
    EXPECT_EQ(kdb_get_default_service(), raw);
    EXPECT_EQ(handle, nullptr);
    std::unique_ptr<KDB_SERVICE> none;
    kdb_set_default_service(none);  // gives the previous default back to the caller
    EXPECT_EQ(none.get(), raw);
    EXPECT_EQ(kdb_get_default_service(), nullptr);
    // Returns the service to the fixture, so that it is destroyed together with it and before the
    // folder.
    service = std::move(none);
}

TEST_F(KdbStore, ExportWritesTheStateBelowAnotherFolderWithBakHeaders) {
    KDB_PATH path = block("final", 1);
    {
        KDB_BASIC_STATE s(path);
        s.set_validity(0);
        s.put_model(new TEST_MODEL(block("final", 1, "m"), "alpha", 1));
        s.put_model(new TEST_MODEL(block("final", 1, "n"), "beta", 2));
        ASSERT_TRUE(s.save(service.get(), path));
    }
    KDB_BASIC_STATE s;
    // Loaded lazily, with no model read before the export. Both models must still arrive, so
    // unlike save an export is not limited to the models in memory.
    ASSERT_TRUE(s.load(service.get(), path));
    TEST_FOLDER out;
    ASSERT_TRUE(s.export_models(service.get(), path, out.path(), true));
    // A second service on the export folder, opened like any other database. It needs handlers of
    // its own, since those of the fixture's service are not shared with it.
    auto exported = kdb_start_service("export", out.path(), false);
    exported->register_handler(new TEST_HANDLER("alpha"), {});
    exported->register_handler(new TEST_HANDLER("beta"), {});
    KDB_BASIC_STATE back;
    ASSERT_TRUE(back.load(exported.get(), path, false));
    EXPECT_EQ(back.get_validity(), 0);
    ASSERT_EQ(back.get_models().size(), 2u);
    for (const auto* m : back.get_models())
        EXPECT_TRUE(m->get_header().is_bak());

    TEST_MODEL single(block("final", 1, "solo"), "alpha", 3);
    ASSERT_TRUE(service->write_model_to_directory(single, out.path()));
    // The exporting folder's service was started before this model was written, yet it must find
    // it, so the answer cannot come from what it saw at its start.
    EXPECT_TRUE(exported->model_exists(block("final", 1, "solo")));
}

TEST_F(KdbStore, DirectoryAndIpXactModelsRoundTrip) {
    service->register_handler(new KDB_DIRECTORY_MODEL_HANDLER, {});
    service->register_handler(new KDB_IP_MODEL_HANDLER, {});
    TEST_FOLDER work;
    // One file lies in a subfolder and one at the top, so the round trip covers relative paths as
    // well as plain names.
    std::filesystem::create_directories(work.path() + "/_korvane");
    write_bytes(work.path() + "/_korvane/project.xml", "<a/>");
    write_bytes(work.path() + "/top.txt", "top");

    KDB_PATH path = block("final", 1);
    {
        KDB_BASIC_STATE s(path);
        // The service creates the model through the handler registered for its type, which is why
        // the handlers are added first. The trait given here must survive the save, as checked
        // after the load.
        KDB_MODEL* dir = service->create_model(KDB_DIRECTORY_MODEL::s_model_type_string,
                                               block("final", 1, "metadata"), KDB_MODEL_TRAIT_TEMPORARY);
        ASSERT_NE(dir, nullptr);
        dynamic_cast<KDB_DIRECTORY_MODEL*>(dir)->set_fio_path(work.path());
        s.put_model(dir);
        auto* description = new KDB_IP_XACT_DESCRIPTION;
        auto* component = new KDB_IP_XACT_COMPONENT(path.get_vlnv());
        // "<" and "&" have a special meaning in XML. The stored model must return them unchanged,
        // and they are escaped only when the XML file is written.
        component->add_parameter(new KDB_IP_XACT_PARAMETER("a<b", "1 & 2"));
        description->add_component(component);
        s.put_model(new KDB_IP_XACT_MODEL(block("final", 1, "meta"), description));
        ASSERT_TRUE(s.save(service.get(), path));
    }
    KDB_BASIC_STATE s;
    ASSERT_TRUE(s.load(service.get(), path));
    auto* dir = dynamic_cast<KDB_DIRECTORY_MODEL*>(s.get_model("metadata"));
    ASSERT_NE(dir, nullptr);
    EXPECT_EQ(dir->get_header().get_trait(), KDB_MODEL_TRAIT_TEMPORARY);
    // Two entries: only files are listed, not the subfolder, and their names are relative to the
    // folder that was stored.
    ASSERT_EQ(dir->get_files().size(), 2u);
    EXPECT_EQ(dir->get_files()[0].first, "_korvane/project.xml");
    TEST_FOLDER out;
    ASSERT_TRUE(dir->extract_to(out.path()));
    EXPECT_EQ(read_bytes(out.path() + "/top.txt"), "top");

    auto* ip = dynamic_cast<KDB_IP_XACT_MODEL*>(s.get_model("meta"));
    ASSERT_NE(ip, nullptr);
    // The reference points into a model owned by the loaded state, so it stays valid only as long
    // as that state keeps the model.
    const auto& component = *ip->get_description().get_components().at(0);
    EXPECT_EQ(component.get_vlnv(), path.get_vlnv());
    EXPECT_EQ(component.get_parameters().at(0)->get_value(), "1 & 2");
    ASSERT_TRUE(kdb_write_ip_xact(component, out.path() + "/meta.xml"));
    std::string xml = read_bytes(out.path() + "/meta.xml");
    EXPECT_NE(xml.find("<ipxact:name>a&lt;b</ipxact:name>"), std::string::npos);
    EXPECT_NE(xml.find("<ipxact:value>1 &amp; 2</ipxact:value>"), std::string::npos);
}

}  // namespace store_kdb_test
