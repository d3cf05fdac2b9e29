/*
 * Tests loading, unloading and committing a design through its engine, against databases that the
 * fixture stores first. A test calls store to prepare a snapshot, load to read it, and then looks
 * at the engine, the process-wide singletons and the posted messages. An unloaded design cannot be
 * loaded again, so recreate_design has to come between an unload and the next load. To act in the
 * middle of a load, a test stores a probe model whose handler runs g_on_read while it is being
 * read. That hook, the write-failure flag and several singletons outlive a single test, so
 * TearDown resets them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core_msg.h"
#include "devstore_dbcm.h"
#include "khd_cli_impl.h"
#include "khd_database_model_utils_sys.h"
#include "khd_database_utils_impl.h"
#include "khd_design_fixture.h"
#include "khd_kdb_pdb_model_sys.h"
#include "khd_partition_sys.h"
#include "khd_state_sys.h"
#include "khd_test_sys.h"
#include "store_a2c.h"
#include "store_cdb_atom.h"
#include "store_cdb_constraints.h"
#include "store_cdb_mgr.h"
#include "store_cdb_re.h"
#include "store_cdb_sgate.h"
#include "store_hdb.h"
#include "store_idb.h"
#include "store_kdb.h"
#include "store_u2b2_cdb.h"
#include "testkit.h"

namespace khd_load_design_test {

using S = KHD_SNAPSHOT;
using LT = KHD_DATABASE_UTILS::LOAD_TYPE;

// A stored model whose reading runs the test's action in the middle of a load; it reads as empty
// constraints.
const std::string k_probe_type = "khd_load_probe";
// A global, because the handler is created without a link to the running test. Empty means that
// reading the probe has no side effect.
std::function<void()> g_on_read;
// While true, the handler reports each probe write as failed, which makes the save of the state
// that holds the probe fail.
bool g_fail_write = false;

// It has no content of its own. The type string leads the service to PROBE_HANDLER, while the
// model's name comes from the path, so a probe can sit under the name of another model.
class PROBE_MODEL : public KDB_MODEL {
  public:
    explicit PROBE_MODEL(const KDB_PATH& path) : KDB_MODEL(path, k_probe_type) {}
};

// What is written and what is read differ on purpose: a PROBE_MODEL goes out, a constraints model
// comes back, and the file's text is never looked at.
class PROBE_HANDLER : public KDB_MODEL_HANDLER {
  public:
    std::string name_of_handled_type() const override { return k_probe_type; }
    std::string get_type_extension() const override { return "probe"; }
    KDB_MODEL* create_new_model(const KDB_PATH& path) const override { return new PROBE_MODEL(path); }
    KDB_MODEL* read_model_from_file(const KDB_PATH& path, const KDB_FILE&) const override {
        // The action runs before the model exists, while the load that asked for it is still under
        // way. An exception thrown by the action passes out through that load.
        if (g_on_read)
            g_on_read();
        // The load finds the probe under the constraints model's name, so it has to get a model of
        // the type that belongs there to carry on.
        return new KDB_PDB_MODEL<CDB_CONSTRAINTS_DB>(new CDB_CONSTRAINTS_DB(), "constraints", path);
    }
    bool write_model_to_file(KDB_MODEL*, const KDB_FILE& file, bool) const override {
        if (g_fail_write)
            return false;
        std::ofstream(file.fullpath()) << "probe\n";
        return true;
    }
};

// Messages of the load itself.
std::vector<unsigned> load_message_ids(const TK_MESSAGES& messages) {
    // Kept in posting order, so comparing the result with an expected list checks the sequence as
    // well. 16677 opens a load and 16678 closes a successful one. The other three are the failures
    // expected by the table test. Further ids, such as 18111 of the rule checks, are dropped.
    std::vector<unsigned> ids;
    for (const MSG_RECORD& m : messages.all())
        if (m.id == 16677 || m.id == 16678 || m.id == 14959 || m.id == 16546 || m.id == 20275)
            ids.push_back(m.id);
    return ids;
}

class KhdLoadDesign : public KHD_DESIGN_FIXTURE {
  protected:
    void SetUp() override {
        KHD_DESIGN_FIXTURE::SetUp();
        start();
    }
    void TearDown() override {
        // The action can capture the test object or its locals, so it must not outlive the test.
        g_on_read = nullptr;
        g_fail_write = false;
        // The command-line options and the constraints manager are singletons. What one test adds
        // would otherwise reach the loads of the next.
        KHD_CLI_IMPL::get_instance().clear();
        CDB_CONSTRAINTS_MGR::get().clear();
        KHD_DESIGN_FIXTURE::TearDown();
    }

    KDB_SERVICE& service() { return *m_helper->service(); }
    // Fetched from m_design at each call, because recreate_design replaces the design. A reference
    // kept from before that would refer to a destroyed engine.
    KHD_DATABASE_UTILS& engine() { return m_design->get_db_utils(); }
    KDB_VLNV flat_vlnv() { return service().get_flat_block_vlnv("top"); }
    KDB_PATH stored(const KDB_VLNV& vlnv, S snapshot) {
        KDB_PATH path(vlnv);
        path.set_snapshot(snapshot.to_string());
        // A path that cannot be completed fails the test but not the function: gtest's ASSERT
        // macros need a void function, and this one returns a value.
        EXPECT_TRUE(service().complete_path(path, 5));
        return path;
    }

    // The flat block and root partition stored at the snapshot and compiled successfully (the fixture
    // stores "synthesized"); the flat block with a chip database unless chip is off, its device renamed
    // when a name is given, a model named "constraints" that probes its reading when asked.
    void store(S snapshot, bool chip = true, const std::string& device = "", bool probe = false) {
        // The fixture has already stored "synthesized", so only other snapshots need the mock
        // commit.
        if (snapshot != S::SYNTHESIZED)
            m_helper->commit_mock_databases(snapshot);
        const KDB_PATH path = stored(flat_vlnv(), snapshot);
        KDB_BASIC_STATE state;
        ASSERT_TRUE(service().load_state(state, path, false, nullptr));
        auto* names = dynamic_cast<HDB_MODEL*>(state.get_model("names"));
        ASSERT_NE(names, nullptr);
        names->get_namespace()->set_completion(true);
        // Without a name the stored device is left alone, including one written by an earlier call
        // for the same snapshot.
        if (!device.empty())
            names->get_namespace()->get_chip()->set_device(device);
        // Passing false adds no chip database, but it does not remove one that an earlier call
        // saved at this snapshot.
        if (chip) {
            CDB_CHIP_KDB_MODEL* model =
                KHD_TEST::create_chip_db_model(flat_vlnv(), KHD_TEST::find_included_family());
            KDB_PATH model_path = path;
            model_path.set_model(CDB_CHIP_KDB_MODEL::s_model_type_string);
            model->set_path(model_path);
            state.put_model(model);
        }
        if (probe) {
            // The handler has to be known before the save below, which writes the probe through
            // it.
            register_probe();
            KDB_PATH model_path = path;
            // The constraints model's name makes the load read the probe as part of its own work,
            // without any special call.
            model_path.set_model(CDB_CONSTRAINTS_MGR::get_model_name());
            state.put_model(new PROBE_MODEL(model_path));
        }
        state.set_validity(0);
        ASSERT_TRUE(state.save(&service(), path));

        const KDB_PATH root = stored(service().get_vlnv("root_partition"), snapshot);
        KDB_BASIC_STATE root_state;
        ASSERT_TRUE(service().load_state(root_state, root, false, nullptr));
        names = dynamic_cast<HDB_MODEL*>(root_state.get_model("names"));
        ASSERT_NE(names, nullptr);
        names->get_namespace()->set_completion(true);
        root_state.set_validity(0);
        // One atom, so that the root partition has ports. The netlist refers to the namespace: it
        // goes first.
        auto* netlist = dynamic_cast<CDB_ATOM_KDB_MODEL*>(root_state.get_model("netlist"));
        ASSERT_NE(netlist, nullptr);
        HDB_NAMESPACE& ns = *names->get_namespace();
        // Taken before the atom is created: s_next_id is the id the new node will get. A stored
        // constraint can then refer to the atom by this number. Each call of store overwrites it,
        // so it belongs to the latest stored root partition.
        m_root_atom_id = CDB_ATOM_NODE::s_next_id;
        KHD_TEST::add_new_atom(netlist->get_atom_netlist(),
                               CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_LCELL_COMB),
                               ns.get_root()->create_child("n0"));
        ASSERT_TRUE(root_state.save(&service(), root));
        // Taken out of the state first, so that the delete below is the netlist's one release. The
        // state still holds the names model at that point, which keeps the namespace alive for it.
        root_state.clear_models_by_filter("netlist");
        delete netlist;
    }

    CDB_ATOM_ID m_root_atom_id = 0;

    bool load(S snapshot, LT type = LT::NORMAL, bool checks_as_warnings = false) {
        KHD_DATABASE_UTILS::LOAD_SETTING settings;
        settings.checks_as_warnings = checks_as_warnings;
        return engine().load_design(snapshot, type, settings);
    }
    // The stored flat block at the snapshot gets the constraints model (taken).
    void store_constraints(S snapshot, CDB_CONSTRAINTS_DB* db) {
        const KDB_PATH path = stored(flat_vlnv(), snapshot);
        KDB_BASIC_STATE state;
        // The whole state is loaded and saved again, so the models that store put there stay
        // beside the new one.
        ASSERT_TRUE(service().load_state(state, path, false, nullptr));
        KDB_PATH model_path = path;
        model_path.set_model(CDB_CONSTRAINTS_MGR::get_model_name());
        state.put_model(new KDB_PDB_MODEL<CDB_CONSTRAINTS_DB>(db, "constraints", model_path));
        ASSERT_TRUE(state.save(&service(), path));
    }
    void register_probe() {
        // Several tests reach this more than once on one service. The check keeps the handler from
        // being registered twice.
        if (!service().model_type_has_registered_handler(k_probe_type))
            service().register_handler(new PROBE_HANDLER(), {});
    }
    KDB_PATH root_path(S snapshot) {
        // Unlike stored, this does not complete the path, so it can name a snapshot that may not
        // exist yet. That is what the state_exists checks need.
        KDB_PATH path(service().get_vlnv("root_partition"));
        path.set_snapshot(snapshot.to_string());
        return path;
    }
    // The design destroyed and created again, as the owner does after an unload.
    void recreate_design() {
        KHD_ROOT::get().destroy_design("");
        m_design = KHD_ROOT::get().create_design("");
        // The helper still points to the destroyed design until it is given the new one.
        m_helper->set_design(m_design);
    }
};

// A row gives what to store (stored, chip, device), what to ask for (snapshot, type) and what must
// come of it. stored and snapshot are separate so that a row can ask for something other than what
// was stored, as the first one does with NONE.
struct LOAD_CASE {
    const char* what;
    S stored;
    bool chip;
    std::string device;
    S snapshot;
    LT type;
    bool result;
    std::vector<unsigned> ids;
    std::string error;  // text of the last message, when one is expected
};

TEST_F(KhdLoadDesign, ResultAndMessagesByStoredDesign) {
    // clang-format off
    // The device names stay on the stored flat block for the rows after them.
    const LOAD_CASE cases[] = {
        {"snapshot none", S::SYNTHESIZED, true, "", S::NONE, LT::NORMAL, false, {}, ""},
        {"normal load", S::SYNTHESIZED, true, "", S::SYNTHESIZED, LT::NORMAL, true, {16677, 16678}, ""},
        {"flat block only", S::SYNTHESIZED, false, "", S::SYNTHESIZED, LT::GUI_FLAT_ONLY, true, {16677, 16678},
         ""},
        {"device AUTO", S::SYNTHESIZED, true, "AUTO", S::SYNTHESIZED, LT::NORMAL, true, {16677, 16678}, ""},
        {"device auto in any case", S::SYNTHESIZED, true, "aUtO", S::SYNTHESIZED, LT::NORMAL, true,
         {16677, 16678}, ""},
        {"unknown device", S::SYNTHESIZED, true, "NO_SUCH_PART", S::SYNTHESIZED, LT::NORMAL, false,
         {16677, 14959}, "Device part \"NO_SUCH_PART\" is invalid."},
        {"no chip database at planned", S::PLANNED, false, "", S::PLANNED, LT::NORMAL, false, {16677, 20275},
         "Cannot load planned database - ensure that the ENABLE_INTERMEDIATE_SNAPSHOTS KSF assignment is "
         "enabled."},
        {"no chip database at final", S::FINALIZED, false, "", S::FINALIZED, LT::NORMAL, false,
         {16677, 16546}, "Cannot load final database - ensure all earlier stages of the compiler have completed."},
        {"no chip database, light", S::PLANNED, false, "", S::PLANNED, LT::LIGHT, true, {16677, 16678}, ""},
    };
    // clang-format on
    for (const LOAD_CASE& c : cases) {
        // The order of the rows matters. A device name stays in storage, so a "synthesized" row
        // with an empty name placed after "NO_SUCH_PART" would load that device and fail. The rows
        // that follow it use other snapshots.
        SCOPED_TRACE(c.what);
        // The row before ended with an unload, after which its design refuses to load.
        recreate_design();
        store(c.stored, c.chip, c.device);
        // Starts after store, so that only messages of the load are compared.
        TK_MESSAGES messages;
        EXPECT_EQ(load(c.snapshot, c.type), c.result);
        EXPECT_EQ(engine().is_loaded(), c.result);
        // A failed load leaves no current snapshot. For the unknown device, for example, load
        // gives false, is_loaded false, the snapshot is NONE and the ids are 16677 and 14959.
        EXPECT_EQ(engine().get_current_snapshot(), c.result ? c.snapshot : S::NONE);
        EXPECT_EQ(load_message_ids(messages), c.ids);
        // Asking for no snapshot is turned down silently, before a load is even announced.
        if (c.snapshot == S::NONE) {
            EXPECT_EQ(messages.size(), 0u);
        }
        if (!c.error.empty()) {
            ASSERT_FALSE(messages.all().empty());
            // The error has to be the very last message: nothing is posted once the load has given
            // up.
            EXPECT_EQ(messages.all().back().text, c.error);
            EXPECT_EQ(messages.all().back().type, MSG_POST_TYPE_ERROR);
        }
        // A flat-only load loads no partition.
        if (c.result) {
            EXPECT_EQ(m_design->get_top_partition().get_state(KHD_PARTITION::s_unspecified).has_hdb(),
                      c.type != LT::GUI_FLAT_ONLY);
        }
        // Runs after failed loads too, so that whatever a load bound before it failed does not
        // reach the next row.
        engine().unload_design();
    }
}

TEST_F(KhdLoadDesign, NormalLightUnloadNormalInOneProcess) {
    store(S::SYNTHESIZED);
    ASSERT_TRUE(load(S::SYNTHESIZED));
    EXPECT_NE(DBCM_BUNDLE_SINGLETON::get_bundle(), nullptr);
    EXPECT_TRUE(HDB_NAME_MGR::is_initialized());
    // The stored chip entry refers to the flat namespace's chip again, and so to its device.
    KHD_STATE& flat = m_design->get_flat();
    ASSERT_NE(flat.get_hdb().get_chip(), nullptr);
    // Compared by address: the chip database refers to the namespace's own chip, not to an equal
    // copy.
    EXPECT_EQ(flat.get_chip_db().get_chip(), flat.get_hdb().get_chip());
    // The instance is created here so that the unload below has one to destroy.
    A2C_INTERFACE::create_instance();

    // Loaded already: true at once, no new load announced, and the normal load's bindings stay marked
    // for release.
    TK_MESSAGES messages;
    // The load type is not compared with that of the first load. If this call changed the recorded
    // type to LIGHT, the unload below would leave the bundle and the A2C instance in place, and
    // their checks would fail.
    EXPECT_TRUE(load(S::SYNTHESIZED, LT::LIGHT));
    EXPECT_EQ(messages.count(16677), 0u);
    EXPECT_EQ(messages.size(), 0u);

    // The compiler entries the load registered for the flat namespace go with it.
    const HDB_NAMESPACE* flat_namespace = &m_design->get_flat().get_hdb();
    ASSERT_NE(CDB_CMP_ENTRY::get_db_entries_no_update(flat_namespace), nullptr);
    engine().unload_design();
    EXPECT_EQ(CDB_CMP_ENTRY::get_db_entries_no_update(flat_namespace), nullptr);
    EXPECT_FALSE(engine().is_loaded());
    EXPECT_EQ(engine().get_model_linker(), nullptr);
    EXPECT_EQ(DBCM_BUNDLE_SINGLETON::get_bundle(), nullptr);
    EXPECT_EQ(A2C_INTERFACE::get_instance(), nullptr);
    EXPECT_FALSE(HDB_NAME_MGR::is_initialized());
    EXPECT_EQ(IDB_DATABASE::get_instance().get_kdb_state(), nullptr);
    // The flat block keeps its state without the chip and names models.
    for (const KDB_MODEL* model : m_design->get_flat().get_kdb_state()->get_models()) {
        EXPECT_NE(model->get_name(), "names");
        EXPECT_NE(model->get_type(), CDB_CHIP_KDB_MODEL::s_model_type_string);
    }

    // Nothing is stored again here: the unload leaves the stored databases as they were, and a new
    // design object is all the second load needs.
    recreate_design();
    EXPECT_TRUE(load(S::SYNTHESIZED));
    EXPECT_NE(engine().get_model_linker(), nullptr);
    EXPECT_NE(DBCM_BUNDLE_SINGLETON::get_bundle(), nullptr);
}

// The load's later steps: the settings file's globals re-read when asked, the preserve-SDC flags
// dropped under their INI, and every writable partition given the flat block's device.
TEST_F(KhdLoadDesign, GlobalsPreserveSdcAndDeviceFollowTheLoad) {
    // SetUp has already started the fixture without settings. The helper is dropped and the
    // fixture started again, this time with the global assignment.
    m_helper.reset();
    start("set_global_assignment -name PLACEMENT_EFFORT_MODE \"NORMAL EFFORT\"\n");
    store(S::SYNTHESIZED, true, "AUTO");
    {
        // The stored flat block without the global, so that only a re-read brings it back.
        const KDB_PATH flat = stored(flat_vlnv(), S::SYNTHESIZED);
        KDB_BASIC_STATE flat_state;
        ASSERT_TRUE(service().load_state(flat_state, flat, false, nullptr));
        auto* names = dynamic_cast<HDB_MODEL*>(flat_state.get_model("names"));
        ASSERT_NE(names, nullptr);
        // The same lookup as in effort below, so what is removed here is exactly what the test
        // later looks for.
        HDB_ASSIGNMENT* global =
            names->get_namespace()->find_assignment(static_cast<ACF_VARIABLE_TYPE_ENUM>(1178), "");
        ASSERT_NE(global, nullptr);
        global->get_section()->destroy_assignment(global);
        ASSERT_TRUE(flat_state.save(&service(), flat));
    }
    {
        const KDB_PATH root = stored(service().get_vlnv("root_partition"), S::SYNTHESIZED);
        KDB_BASIC_STATE root_state;
        ASSERT_TRUE(service().load_state(root_state, root, false, nullptr));
        // The root partition gets a set flag and a device that differs from the flat block's
        // "AUTO". Both checks below then show a change made by the load and not a value that
        // happened to be stored.
        root_state.set_sdc_preserved(true);
        auto* names = dynamic_cast<HDB_MODEL*>(root_state.get_model("names"));
        ASSERT_NE(names, nullptr);
        names->get_namespace()->get_chip()->set_device("OTHER_PART");
        ASSERT_TRUE(root_state.save(&service(), root));
    }
    // Goes through m_design at each call, since every round has a new design.
    const auto effort = [&] {
        return m_design->get_flat().get_hdb().find_assignment(static_cast<ACF_VARIABLE_TYPE_ENUM>(1178), "");
    };
    const auto printed = [](const std::string& text) {
        const std::vector<MSG_DEBUG_LINE> lines = msg_debug_lines();
        return std::any_of(lines.begin(), lines.end(), [&](const MSG_DEBUG_LINE& line) {
            return line.tag == "KHD" && line.text == text;
        });
    };
    const std::string sdc_line =
        "preserve_sdc disabled for via INI khd_disable_preserve_sdc. WARNING: This option is sticky - will "
        "propagate to subsequent snapshots";
    // One flag drives two independent settings, the re-reading of globals and the INI. Neither
    // round commits, so the second starts from the same stored state as the first.
    for (const bool asked : {false, true}) {
        SCOPED_TRACE(asked);
        recreate_design();
        msg_clear_debug_lines();
        TK_INI_SCOPE ini{{"khd_kis_disable_preserve_sdc", asked ? "on" : "off"}};
        KHD_DATABASE_UTILS::LOAD_SETTING settings;
        settings.reread_global_assignments = asked;
        ASSERT_TRUE(engine().load_design(S::SYNTHESIZED, LT::NORMAL, settings));
        // The stored flat block lacks the assignment, so it is found only in the round that
        // re-reads the settings.
        EXPECT_EQ(effort() != nullptr, asked);
        EXPECT_EQ(printed("Re-reading globals"), asked);
        KHD_STATE& root = m_design->get_top_partition().get_state(KHD_PARTITION::s_unspecified);
        EXPECT_EQ(root.get_kdb_state()->get_sdc_preserved(), !asked);
        EXPECT_EQ(printed(sdc_line), asked);
        ASSERT_NE(root.get_hdb().get_chip(), nullptr);
        // Expected in both rounds: "OTHER_PART" gives way to the flat block's device whatever the
        // settings.
        EXPECT_EQ(root.get_hdb().get_chip()->get_device()->get_name(), "AUTO");
        engine().unload_design();
    }
}

TEST_F(KhdLoadDesign, AnUnloadedDesignRefusesEngineCallsAndKeepsNoNameInTheReleasedNamespace) {
    store(S::SYNTHESIZED);
    ASSERT_TRUE(load(S::SYNTHESIZED));
    engine().unload_design();
    // No partition keeps a name in the released flat namespace.
    for (const KHD_PARTITION& partition : std::as_const(*m_design).get_partitions())
        EXPECT_EQ(partition.get_instance_name(), nullptr) << partition.get_partition_name();

    const auto refused = [](const std::string& action) {
        return "Cannot " + action +
               " because the design database was unloaded. Close the design and load it again.";
    };
    // The optional lets calls with and without a result share one table.
    struct CALL {
        std::string action;
        std::function<std::optional<bool>()> run;  // the call's result, none for calls without one
    };
    std::list<FIO_PATH> files;
    // action is the wording that the message puts after "Cannot", so each row also checks that the
    // call names itself correctly.
    const std::vector<CALL> calls = {
        {"load the design", [&] { return load(S::SYNTHESIZED); }},
        {"set the current snapshot",
         [&]() -> std::optional<bool> {
             engine().set_current_snapshot(S::PLANNED, false, false);
             return std::nullopt;
         }},
        {"commit the design", [&] { return engine().commit_design(true); }},
        {"export the design", [&] { return engine().export_design("x.kdb", false, files, false, {}, ""); }},
        {"check the design", [&] { return engine().check_design(S::SYNTHESIZED); }},
        {"initialize the logic regions", [&] { return engine().initialize_lregion(); }},
        {"process the clone partitions", [&] { return engine().process_clone_partitions(); }},
        {"link the partition names",
         [&]() -> std::optional<bool> {
             engine().relink_names();
             return std::nullopt;
         }},
        {"mark the hard routing",
         [&]() -> std::optional<bool> {
             engine().mark_hard_routing_constraints();
             return std::nullopt;
         }},
    };
    for (const CALL& call : calls) {
        SCOPED_TRACE(call.action);
        TK_MESSAGES messages;
        // Passes for false and for no result. Only a call that claims success fails here.
        EXPECT_NE(call.run(), std::optional<bool>(true));
        // Exactly one message: the refusal comes before any step that could post something of its
        // own.
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages.all()[0].id, 16679u);
        EXPECT_EQ(messages.all()[0].type, MSG_POST_TYPE_ERROR);
        EXPECT_EQ(messages.all()[0].text, refused(call.action));
    }
    EXPECT_FALSE(engine().is_loaded());
    // The unload keeps the snapshot that was loaded, and the refused call with PLANNED has not
    // changed it. A failed load, by contrast, leaves NONE.
    EXPECT_EQ(engine().get_current_snapshot(), S::SYNTHESIZED);
    EXPECT_TRUE(files.empty());

    // A new design object loads the same snapshot.
    recreate_design();
    EXPECT_TRUE(load(S::SYNTHESIZED));
}

TEST_F(KhdLoadDesign, UnloadAfterALightLoadKeepsWhatOnlyANormalLoadBinds) {
    store(S::SYNTHESIZED);
    ASSERT_TRUE(load(S::SYNTHESIZED, LT::LIGHT));
    // The test binds the bundle and creates the A2C instance itself. The unload must leave both,
    // because it releases these only after a normal load.
    KHD_DATABASE_MODEL_UTILS::flat_load_bcm(*m_design,
                                            KHD_DATABASE_MODEL_UTILS::FLAT_BCM::DOES_NOT_HAVE_TO_EXIST);
    A2C_INTERFACE::create_instance();
    engine().unload_design();
    EXPECT_EQ(engine().get_model_linker(), nullptr);
    EXPECT_NE(DBCM_BUNDLE_SINGLETON::get_bundle(), nullptr);
    EXPECT_NE(A2C_INTERFACE::get_instance(), nullptr);
    // The unload left these in place and TearDown does not release them, so the test does it to
    // keep them from the next one.
    KHD_DATABASE_MODEL_UTILS::flat_unload_bcm();
    A2C_INTERFACE::destroy_instance();
}

TEST_F(KhdLoadDesign, ChecksAsWarningsLoadsDespiteAFailingRuleALightLoadRunsNoChain) {
    store(S::SYNTHESIZED);
    // The option stays set for all three loads below, so the difference between them comes from
    // the load type and the setting alone.
    KHD_CLI_IMPL::get_instance().add("preserve", "nowhere@final");
    {
        TK_MESSAGES messages;
        EXPECT_FALSE(load(S::SYNTHESIZED));
        ASSERT_EQ(messages.count(18111), 1u);
        EXPECT_EQ(messages.with_id(18111)[0].type, MSG_POST_TYPE_ERROR);
        // With the rule as an error the load never gets to its success message.
        EXPECT_EQ(messages.count(16678), 0u);
        // The failed load is unloaded as well, so that the next block starts clean with a new
        // design.
        engine().unload_design();
    }
    {
        recreate_design();
        TK_MESSAGES messages;
        EXPECT_TRUE(load(S::SYNTHESIZED, LT::NORMAL, true));
        ASSERT_EQ(messages.count(18111), 1u);
        EXPECT_EQ(messages.with_id(18111)[0].type, MSG_POST_TYPE_WARNING);
        engine().unload_design();
    }
    {
        recreate_design();
        TK_MESSAGES messages;
        EXPECT_TRUE(load(S::SYNTHESIZED, LT::LIGHT));
        // No message of either type: the light load does not run the rule at all, rather than
        // running it and ignoring the outcome.
        EXPECT_EQ(messages.count(18111), 0u);
    }
}

TEST_F(KhdLoadDesign, ALightLoadSkipsTheChainAndTheCurrentSnapshotButRunsTheBaseAssignmentRule) {
    const struct {
        LT type;
        bool chain_and_current;
    } cases[] = {{LT::NORMAL, true}, {LT::LIGHT, false}};
    store(S::SYNTHESIZED);
    // A failing chain rule, a warning only: the normal load goes on.
    KHD_CLI_IMPL::get_instance().add("preserve", "nowhere@final");
    for (const auto& c : cases) {
        SCOPED_TRACE(KHD_DATABASE_UTILS::IMPL::get_load_type_description(c.type));
        recreate_design();
        // The level is raised for the load alone, so that the debug lines checked below are
        // printed.
        MSG_D::set_debug_level("KHD", 2);
        msg_clear_debug_lines();
        TK_MESSAGES messages;
        const bool loaded = load(S::SYNTHESIZED, c.type, true);
        std::vector<std::string> texts;
        for (const MSG_DEBUG_LINE& line : msg_debug_lines())
            texts.push_back(line.text);
        // Reset before the first assertion. A failing ASSERT leaves the function at once and would
        // otherwise leave the level raised for later tests.
        MSG_D::reset_debug_levels();
        const auto printed = [&texts](const std::string& start) {
            return std::any_of(texts.begin(), texts.end(),
                               [&start](const std::string& text) { return text.rfind(start, 0) == 0; });
        };
        ASSERT_TRUE(loaded);
        EXPECT_EQ(messages.count(18111), c.chain_and_current ? 1u : 0u);
        EXPECT_EQ(printed("Setting current ss to synthesized"), c.chain_and_current);
        // Expected for both types: this rule stands apart from the chain that a light load skips.
        EXPECT_TRUE(printed("KHD_DATABASE: To perform base assignment check"));
        engine().unload_design();
    }
}

TEST_F(KhdLoadDesign, ALoadWithinALoadIsAnInternalErrorAndReleasesTheEngine) {
    store(S::SYNTHESIZED, true, "", true);
    // The inner call is made while the outer load is reading the probe. Its error passes through
    // the handler and ends the outer load too, so the macro sees it there.
    g_on_read = [this] { load(S::SYNTHESIZED); };
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(load(S::SYNTHESIZED)), "load design called from within load design");
    // Emptied so that no later read of the probe starts another load.
    g_on_read = nullptr;
    // The exception left the mutex free: the unload runs.
    ASSERT_NE(engine().get_model_linker(), nullptr);
    engine().unload_design();
    EXPECT_EQ(engine().get_model_linker(), nullptr);
}

TEST_F(KhdLoadDesign, AnUnloadDuringALoadDoesNothing) {
    store(S::SYNTHESIZED, true, "", true);
    // Proves that the action ran. Without it the test would also pass if the probe were never
    // read.
    bool unloaded = false;
    g_on_read = [this, &unloaded] {
        engine().unload_design();
        unloaded = true;
    };
    EXPECT_TRUE(load(S::SYNTHESIZED));
    ASSERT_TRUE(unloaded);
    // The unload returned without effect, so the load finishes and its bindings are all there, as
    // after an undisturbed one.
    EXPECT_TRUE(engine().is_loaded());
    EXPECT_NE(engine().get_model_linker(), nullptr);
    EXPECT_NE(DBCM_BUNDLE_SINGLETON::get_bundle(), nullptr);
}

TEST_F(KhdLoadDesign, AThrowingPortMapMergeLeavesTheLoadAsAnExceptionAndFreesTheEngine) {
    store(S::PLANNED, true, "", true);
    // A port-map model on the root partition; the bundle its merge needs is gone by the merge.
    const KDB_PATH root = stored(service().get_vlnv("root_partition"), S::PLANNED);
    // Two models are saved singly into the root partition's stored state, with one path object
    // that is given a new model part for each.
    KDB_PATH model_path = root;
    model_path.set_model(U2B2_MAPPING_MODEL::s_model_type_string);
    U2B2_MAPPING_MODEL port_maps(model_path);
    ASSERT_TRUE(service().save_model(port_maps));
    model_path.set_model(CDB_ROUTING_MODEL::s_model_type_string);
    CDB_ROUTING_MODEL routing(model_path, std::make_unique<CDB_ROUTING_MODEL::NETWORK>(), nullptr, nullptr);
    routing.set_routing(std::make_unique<CDB_RE_ROUTING>());
    ASSERT_TRUE(service().save_model(routing));
    // The probe is read before the merge, so dropping the bundle here takes it away after the load
    // has bound it and before the port maps need it.
    g_on_read = [] { KHD_DATABASE_MODEL_UTILS::flat_unload_bcm(); };
    // The text is the failed condition: the merge insists on having the bundle.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(load(S::PLANNED)), "bundle");
    g_on_read = nullptr;
    EXPECT_FALSE(engine().is_loaded());
    // Must take effect even though the load ended by an exception. A linker left behind would show
    // an engine still held by the load.
    engine().unload_design();
    EXPECT_EQ(engine().get_model_linker(), nullptr);
}

// The split results merge from "synthesized" on: a partition's stored routing joins the chip's only
// then.
TEST_F(KhdLoadDesign, WysiwygMergesNothingSynthesizedDoes) {
    for (const S snapshot : {S::SYNTHESIZED, S::WYSIWYG}) {
        SCOPED_TRACE(snapshot.to_string());
        store(snapshot);
        // Both rounds store the same kind of routing model, so only the snapshot can decide
        // whether it is merged.
        KDB_PATH model_path = stored(service().get_vlnv("root_partition"), snapshot);
        model_path.set_model(CDB_ROUTING_MODEL::s_model_type_string);
        CDB_ROUTING_MODEL routing(model_path, std::make_unique<CDB_ROUTING_MODEL::NETWORK>(), nullptr,
                                  nullptr);
        routing.set_routing(std::make_unique<CDB_RE_ROUTING>());
        ASSERT_TRUE(service().save_model(routing));
        if (snapshot == S::WYSIWYG) {
            // Before synthesis a partition's netlist is its gate netlist.
            model_path.set_model(CDB_SGATE_KDB_MODEL::s_model_type_string);
            CDB_SGATE_KDB_MODEL gates(model_path);
            ASSERT_TRUE(service().save_model(gates));
        }
        // Cleared in each round, or the merge line of the "synthesized" round would still be found
        // in the "wysiwyg" one.
        msg_clear_debug_lines();
        ASSERT_TRUE(load(snapshot));
        bool merged = false;
        for (const MSG_DEBUG_LINE& line : msg_debug_lines())
            merged = merged || line.text == "Merging partition root_partition";
        // The load succeeds in both rounds. The difference is whether the partition's merge is
        // announced.
        EXPECT_EQ(merged, snapshot == S::SYNTHESIZED);
        engine().unload_design();
        recreate_design();
    }
}

TEST_F(KhdLoadDesign, CommitPostsOnlyWhenTreeAndFlatBlockAreSavedAndNotifiesEitherWay) {
    store(S::SYNTHESIZED);
    ASSERT_TRUE(load(S::SYNTHESIZED));
    // Moves the loaded design on to a snapshot that is not stored yet, so that the commit has
    // something new to write.
    engine().set_current_snapshot(S::PLANNED, false, false);
    // A state marked failed is written too, invalid: the commit answers true and says so as any other.
    for (const bool compiled : {false, true}) {
        SCOPED_TRACE(compiled);
        KHD_DATABASE_UTILS::set_flat_successfully_compiled(m_design->get_flat(), compiled);
        TK_MESSAGES messages;
        EXPECT_TRUE(engine().commit_design(false));
        ASSERT_EQ(messages.count(20274), 1u);
        EXPECT_EQ(messages.with_id(20274)[0].text, "Successfully committed planned database.");
        EXPECT_TRUE(service().state_exists(root_path(S::PLANNED)));
    }
    // A flat block whose save fails, after the partition tree was written.
    register_probe();
    g_fail_write = true;
    KDB_PATH probe_path = m_design->get_flat().get_kdb_state()->get_path();
    // The probe goes into the flat block's live state under a name of its own. With g_fail_write
    // set, saving that state fails at this model.
    probe_path.set_model("probe");
    m_design->get_flat().get_kdb_state()->put_model(new PROBE_MODEL(probe_path));
    engine().set_current_snapshot(S::PLACED, false, false);
    // Marked successful, so that the failed write is the only reason for the commit to fail.
    KHD_DATABASE_UTILS::set_flat_successfully_compiled(m_design->get_flat(), true);
    MSG_D::set_debug_level("KHD", 3);
    msg_clear_debug_lines();
    TK_MESSAGES messages;
    EXPECT_FALSE(engine().commit_design(true));
    EXPECT_EQ(messages.count(20274), 0u);
    // The partition tree is written before the flat block and is not taken back when that fails. A
    // false result can therefore leave part of the snapshot stored.
    EXPECT_TRUE(service().state_exists(root_path(S::PLACED)));
    // The notice goes out after a failed commit too.
    const std::string notice =
        "KHD_UTILS::tell_gui_that_a_snapshot_is_valid is letting the GUI know that placed is now valid "
        "(and read-only from now on)";
    // Counted rather than just looked for, so that a notice sent twice fails too.
    size_t notices = 0;
    for (const MSG_DEBUG_LINE& line : msg_debug_lines())
        notices += line.text == notice ? 1 : 0;
    MSG_D::reset_debug_levels();
    EXPECT_EQ(notices, 1u);
}

TEST_F(KhdLoadDesign, ConstraintsGetTheirAtomsBackAndAreDumpedToTheNextFreeFile) {
    const KSYM_SCOPED_SYMBOL<DESIGN_NS> root_symbol(
        KSYM::use(KSYM::use_namespace(DESIGN_NS::s_name), "root_partition"));
    // Without a constraints model the manager keeps what it has and no file is written.
    store(S::SYNTHESIZED);
    // Put in by hand before the load, to show that a load without a stored constraints model does
    // not clear the manager.
    CDB_CONSTRAINTS_MGR::get().add_constraint(CDB_CONSTRAINTS_MGR::command_symbol("set_max_delay"));
    ASSERT_TRUE(load(S::SYNTHESIZED));
    EXPECT_EQ(CDB_CONSTRAINTS_MGR::get().size(), 1u);
    EXPECT_FALSE(std::filesystem::exists("_cdb_constraints_after_load_0"));
    engine().unload_design();

    recreate_design();
    // Not deleted here: store_constraints hands it to the model that it puts into the state.
    auto* db = new CDB_CONSTRAINTS_DB();
    CDB_CONSTRAINTS& stored_constraints = db->get_constraints();
    const int id = stored_constraints.add_constraint(CDB_CONSTRAINTS_MGR::command_symbol("set_false_path"),
                                                     std::string("top.sdc"), 7);
    // The stored form of a target is the partition's symbol and the atom's id, not a pointer. No
    // store has run since the first one, so m_root_atom_id is still the id of the stored atom n0.
    stored_constraints.add_serialized_option(id, "-to",
                                             {CDB_CONSTRAINT_SOBJ::NODE{root_symbol, m_root_atom_id}});
    store_constraints(S::SYNTHESIZED, db);
    // The names ending in 0 and 1 are taken, so the dump has to go to 2.
    for (const char* name : {"_cdb_constraints_after_load_0", "_cdb_constraints_after_load_1"})
        std::ofstream(name) << "earlier\n";
    ASSERT_TRUE(load(S::SYNTHESIZED));

    const CDB_CONSTRAINTS& loaded = CDB_CONSTRAINTS_MGR::get();
    // One and not two: the stored constraints replace the set_max_delay left in the manager by the
    // first half.
    ASSERT_EQ(loaded.size(), 1u);
    const auto& targets = loaded.get(loaded.get_ids().front()).target_options;
    ASSERT_EQ(targets.size(), 1u);
    ASSERT_EQ(targets[0].second.size(), 1u);
    // Given a pointer, boost::get returns null when the variant holds another type. A target still
    // in its stored form would therefore fail the next check.
    const CDB_ATOM_NODE* const* atom = boost::get<const CDB_ATOM_NODE*>(&*targets[0].second.begin());
    ASSERT_NE(atom, nullptr);
    const auto& atoms = m_design->get_top_partition().get_netlist().local_nodes();
    // Compared by address: the target is the loaded partition's own atom and not a second object
    // with the same id.
    EXPECT_NE(std::find(atoms.begin(), atoms.end(), *atom), atoms.end());
    EXPECT_EQ(KHD_TEST::read_file("_cdb_constraints_after_load_0"), "earlier\n");
    // The heading comes from the file name and line given to add_constraint, and n0 is the name of
    // the atom that the id led back to.
    EXPECT_EQ(KHD_TEST::read_file("_cdb_constraints_after_load_2"),
              "###  top.sdc: 7\nset_false_path  [-to] { n0  }\n");
    EXPECT_FALSE(std::filesystem::exists("_cdb_constraints_after_load_3"));
    // Only the manager holds the constraints now.
    auto* model = dynamic_cast<KDB_PDB_MODEL<CDB_CONSTRAINTS_DB>*>(
        m_design->get_flat().get_kdb_state()->get_model(CDB_CONSTRAINTS_MGR::get_model_name()));
    ASSERT_NE(model, nullptr);
    // The model is still in the flat state but its payload is empty: the load moved the
    // constraints to the manager instead of copying them.
    EXPECT_TRUE(model->get_payload()->get_constraints().empty());
}

}  // namespace khd_load_design_test
