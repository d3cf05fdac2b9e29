/*
 * Tests the steps around a compile that prepare or record a design: running a stage's Tcl script,
 * storing the compile success mark, marking preserved routing as hard, and creating the logic
 * regions. The steps are reached through the design's database utilities, and the tests look at
 * debug lines, Tcl variables, a child process's exit code or the chip database. Several steps
 * depend on state of the whole process, namely the host interpreter, the region manager and the Qt
 * flag. The fixtures set these up and put them back, so one test does not affect the next.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tcl.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "cmp_kcu_facade.h"
#include "core_atcl.h"
#include "core_gen.h"
#include "devstore_dmgr.h"
#include "devstore_dygr.h"
#include "khd_check_design.h"
#include "khd_database_utils_sys.h"
#include "khd_design_fixture.h"
#include "khd_utils_design.h"
#include "legal_lregion.h"
#include "store_cdb_mgr.h"
#include "store_cdb_re.h"
#include "testkit.h"

namespace khd_splitter_setup_test {

// A facade that answers only the project path.
class PROJECT_FACADE : public CMP_FACADE {
  public:
    explicit PROJECT_FACADE(std::string directory) : m_directory(std::move(directory)) {}
    // The directory in which run_setup_script() looks for the stage script.
    FIO_PATH get_project_path() const override { return FIO_PATH(m_directory); }

    // From here on the overrides exist so that the class can be instantiated; they do nothing or
    // return an empty, zero or false value.
    bool set_project_info(const char*, const char*, const char*, const char*, const char*,
                          const char*) override {
        return false;
    }
    const std::string& get_name() const override { return m_empty; }
    const std::string& get_revision_name() const override { return m_empty; }
    const std::string& get_version_name() const override { return m_empty; }
    const std::string& get_database_directory() const override { return m_empty; }
    void set_client_data(uint64_t) override {}
    std::string get_design_base_name() const override { return {}; }
    bool set_first_device(CDB_CHIP_DB_ENTRY*, bool, const char*, bool*, bool*, std::string*,
                          std::string*) override {
        return false;
    }
    void set_family(DEV_FAMILY_ENUM) override {}
    void set_device_from_chip_entry(const CDB_CHIP_DB_ENTRY*) override {}
    DEV_FAMILY_ENUM get_base_family_enum() const override { return DEV_FAMILY_ENUM{}; }
    DEV_FAMILY_ENUM get_internal_family() const override { return DEV_FAMILY_ENUM{}; }
    DEV_PART_ENUM get_part_enum() const override { return DEV_PART_ENUM{}; }
    void set_part(DEV_PART_ENUM) override {}
    void set_hdb_section(HDB_NAMESPACE*, int) override {}
    HDB_NAMESPACE* get_hdb_section() override { return nullptr; }
    HDB_NAMESPACE* get_hdb_section() const override { return nullptr; }
    bool uninit_hdb_section() override { return false; }
    bool clean_up_and_release_databases(bool) override { return false; }
    ACF_VARIABLE_TYPE_ENUM get_programming_mode_variable() const override { return {}; }
    ACF_VARIABLE_TYPE_ENUM get_device_io_standard_variable() const override { return {}; }
    ACF_VARIABLE_TYPE_ENUM get_user_jtag_code_variable() const override { return {}; }
    ACF_VARIABLE_TYPE_ENUM get_eprom_jtag_code_variable() const override { return {}; }
    ACF_VARIABLE_TYPE_ENUM get_tech_mapper_variable() const override { return {}; }
    ACF_VARIABLE_TYPE_ENUM get_optimization_technique_variable() const override { return {}; }
    uint16_t get_tech_mapper_value(const HDB_INSTANCE_NAME*) const override { return 0; }
    uint16_t get_optimization_technique_value(const HDB_INSTANCE_NAME*) const override { return 0; }
    ACF_VARIABLE_TYPE_ENUM get_jtag_bst_support_variable() const override { return {}; }
    void begin_compile_stage(const std::string&) override {}
    void end_compile_stage(const std::string&, bool) override {}
    RDB_REPORT* get_current_rdb_report() override { return nullptr; }
    RDB_REPORT* get_current_rdb_flow_report() override { return nullptr; }
    bool write_all_reports(std::string, bool) override { return false; }
    void reserved_operation() override {}
    void set_progress(int) override {}
    void set_aux_flag_1(bool) override {}
    bool get_aux_flag_1() const override { return false; }
    void set_prefit_flow(bool) override {}
    bool is_prefit_flow() const override { return false; }
    void set_progress_range(int, int) override {}
    void set_kis_current_partition(const std::string&) override {}
    std::string get_kis_current_partition() const override { return {}; }
    void set_action_pt_instance(HDB_NAMESPACE*) override {}
    HDB_NAMESPACE* get_action_pt_instance() override { return nullptr; }
    uint64_t get_client_data() const override { return 0; }
    bool get_aux_flag_2() const override { return false; }
    void set_aux_flag_2(bool) override {}
    std::string get_current_stage_name() const override { return {}; }

  private:
    std::string m_directory;
    // The name getters return a reference, so they need a string that lives as long as the facade;
    // a temporary would dangle.
    std::string m_empty;
};

// Keeps the order in which the lines were logged. Tests compare the whole list, so one extra or
// missing KHD line fails them, while lines with other tags are ignored.
std::vector<std::string> debug_texts() {
    std::vector<std::string> texts;
    for (const MSG_DEBUG_LINE& line : msg_debug_lines())
        if (line.tag == "KHD")
            texts.push_back(line.text);
    return texts;
}

// ---- stage scripts

class KhdSetupScript : public KHD_DESIGN_FIXTURE {
  protected:
    void SetUp() override {
        KHD_DESIGN_FIXTURE::SetUp();
        start();
        m_interp = Tcl_CreateInterp();
        // Must be read before the next line replaces it, since TearDown puts it back.
        m_previous = atcl_get_interpreter();
        atcl_set_interpreter(m_interp);
        msg_clear_debug_lines();
    }
    void TearDown() override {
        // The old interpreter is put back before this one is deleted, so the host is not left with
        // a pointer to a deleted interpreter.
        atcl_set_interpreter(m_previous);
        Tcl_DeleteInterp(m_interp);
        KHD_DESIGN_FIXTURE::TearDown();
    }
    // With directory "/tmp/p", revision "top" and stage "fit" this gives "/tmp/p/top.fit.tcl". The
    // tests expect the same text in debug lines, in "info script" and in error traces.
    std::string script_path(const std::string& stage) const {
        return directory() + "/" + KHD_ROOT::get().get_revision_name() + "." + stage + ".tcl";
    }
    void write_script(const std::string& stage, const std::string& text) const {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the script is run. An existing script for the stage is overwritten.
        std::ofstream(script_path(stage)) << text;
    }
    // The project directory without its final "/".
    std::string directory() const {
        std::string dir = project_dir();
        // Drops the last character whatever it is, so project_dir() must not be empty and must end
        // in "/".
        dir.pop_back();
        return dir;
    }
    Tcl_Interp* m_interp = nullptr;
    Tcl_Interp* m_previous = nullptr;
};

TEST_F(KhdSetupScript, AMissingScriptSucceedsSilently) {
    PROJECT_FACADE facade(directory());
    // A stage without a script counts as success, and not even the "running" line is logged.
    EXPECT_TRUE(m_design->get_db_utils().run_setup_script(&facade, "fit"));
    EXPECT_TRUE(debug_texts().empty());
}

TEST_F(KhdSetupScript, TheStageScriptRunsInTheHostInterpreterAndAFailureIsReported) {
    PROJECT_FACADE facade(directory());
    write_script("fit", "set ::khd_stage_ran fit\n");
    write_script("plan", "error \"no plan today\"\n");

    EXPECT_TRUE(m_design->get_db_utils().run_setup_script(&facade, "fit"));
    // The variable is read from the interpreter installed by SetUp, which shows that the script
    // ran there and not in one created for the purpose.
    EXPECT_STREQ(Tcl_GetVar(m_interp, "::khd_stage_ran", TCL_GLOBAL_ONLY), "fit");
    EXPECT_EQ(debug_texts(),
              (std::vector<std::string>{"KHD running stage specific script: " + script_path("fit")}));

    // Clears the line logged for "fit", so that the list below covers the failing script alone.
    msg_clear_debug_lines();
    // A Tcl error makes the call return false, and the interpreter's result follows in a "Result:"
    // line.
    EXPECT_FALSE(m_design->get_db_utils().run_setup_script(&facade, "plan"));
    EXPECT_EQ(debug_texts(),
              (std::vector<std::string>{"KHD running stage specific script: " + script_path("plan"),
                                        "Result: no plan today"}));
}

// The stage script is read once through the input routine: a FIFO in its place is refused at once, never
// waited on. It runs as a sourced file: "info script" names it meanwhile (and is put back after), a
// "return" ends it, an error names its file and line.
TEST_F(KhdSetupScript, TheStageScriptIsReadOnceAndRunsAsASourcedFile) {
    PROJECT_FACADE facade(directory());
    // The "return" stands between the two assignments, so the first variable must be set and the
    // second must not exist.
    write_script("fit", "set ::khd_script [info script]\nreturn\nset ::khd_after_return 1\n");
    EXPECT_TRUE(m_design->get_db_utils().run_setup_script(&facade, "fit"));
    EXPECT_STREQ(Tcl_GetVar(m_interp, "::khd_script", TCL_GLOBAL_ONLY), script_path("fit").c_str());
    EXPECT_EQ(Tcl_GetVar(m_interp, "::khd_after_return", TCL_GLOBAL_ONLY), nullptr);
    ASSERT_EQ(Tcl_Eval(m_interp, "info script"), TCL_OK);
    // No script was being sourced before the call, so the restored name is empty.
    EXPECT_STREQ(Tcl_GetStringResult(m_interp), "");

    write_script("plan", "set ::khd_line 1\nerror \"no plan today\"\n");
    EXPECT_FALSE(m_design->get_db_utils().run_setup_script(&facade, "plan"));
    const std::string trace = Tcl_GetVar(m_interp, "::errorInfo", TCL_GLOBAL_ONLY);
    EXPECT_NE(trace.find("(file \"" + script_path("plan") + "\" line 2)"), std::string::npos) << trace;

    // Opening a FIFO to read blocks until somebody writes, and nobody does here. Without the
    // refusal the test would hang instead of failing.
    ASSERT_EQ(::mkfifo(script_path("place").c_str(), 0666), 0);
    msg_clear_debug_lines();
    EXPECT_FALSE(m_design->get_db_utils().run_setup_script(&facade, "place"));
    // The refusal comes after the "running" line and is reported in the same "Result:" form as an
    // error raised by the script.
    EXPECT_EQ(debug_texts(),
              (std::vector<std::string>{"KHD running stage specific script: " + script_path("place"),
                                        "Result: cannot read " + script_path("place") + ": it is a FIFO"}));
}

// ---- compile success marks

class KhdCompileMarks : public KHD_DESIGN_FIXTURE {
  protected:
    void SetUp() override {
        KHD_DESIGN_FIXTURE::SetUp();
        start_loaded();
    }
};

TEST_F(KhdCompileMarks, AFlatValiditySetAfterACompileIsReadBackByAnotherProcess) {
    // The failure mark comes first, so the second round also shows that a stored failure can be
    // turned into a success.
    for (bool success : {false, true}) {
        SCOPED_TRACE(success);
        KHD_STATE& flat_state = m_design->get_flat();
        KHD_DATABASE_UTILS::set_flat_successfully_compiled(flat_state, success);
        EXPECT_EQ(flat_state.get_hdb().complete_successfully(), success);
        // Setting the mark changes the state in memory; saving stores the state under its own path
        // before the child is started.
        ASSERT_TRUE(
            flat_state.get_kdb_state()->save(m_helper->service(), flat_state.get_kdb_state()->get_path()));
        // The child has its own copy of the memory and cannot use the parent's test assertions, so
        // it answers through its exit code: 0 for compiled successfully, 1 for not.
        const pid_t child = fork();
        ASSERT_NE(child, -1);
        // _exit() ends the child at once, without the exit handlers and buffered output it
        // inherited and without going on into the rest of the test.
        if (child == 0)
            _exit(KHD_DATABASE_UTILS::is_successful_compiled_snapshot(KHD_SNAPSHOT::SYNTHESIZED) ? 0 : 1);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // A child killed by a signal has no exit code to compare, so that case is ruled out first.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), success ? 0 : 1);
    }
}

// ---- hard preserved routing

class KhdHardRouting : public KHD_UTILS_DESIGN {
  protected:
    void SetUp() override {
        KHD_UTILS_DESIGN::SetUp();
        build_tree();
    }
    // A routing model in the partition's state whose CRF network is root { child { leaf } } of the
    // node values given.
    static CDB_ROUTING_MODEL* give_routing(KHD_PARTITION& partition, std::vector<int> values,
                                           bool read_only) {
        KDB_STATE& state = *partition.get_state(KHD_PARTITION::s_unspecified).get_kdb_state();
        // A copy, so setting the model name below leaves the state's own path unchanged.
        KDB_PATH path = state.get_path();
        path.set_model("routing");
        auto network = std::make_unique<CDB_ROUTING_MODEL::NETWORK>();
        int node = network->add_root(values.at(0));
        for (size_t i = 1; i < values.size(); ++i)
            node = network->add_child(node, values[i]);
        auto* model = new CDB_ROUTING_MODEL(path);
        model->set_network(CDB_ROUTING_MODEL::CRF, std::move(network));
        model->set_read_only(read_only);
        state.put_model(model);
        return model;
    }
    // Reads the set from the chip database that the flat state holds at the moment. Call it again
    // after that model has been replaced rather than keeping the reference.
    std::set<int>& hard() {
        return m_design->get_flat()
            .get_chip_db()
            .get_crf_routing_constraint_nodes_explicitly_marked_as_hard();
    }
};

TEST_F(KhdHardRouting, PreservedRoutingIsMarkedHardOncePerLoad) {
    give_routing(*m_a, {11, 12, 13}, true);
    // Writable routing is not preserved, so 21 and 22 must stay out of the set and no "Marking"
    // line may name c.
    CDB_ROUTING_MODEL* writable = give_routing(*m_c, {21, 22}, false);
    msg_clear_debug_lines();
    m_design->get_db_utils().mark_hard_routing_constraints();
    EXPECT_EQ(hard(), (std::set<int>{11, 12, 13}));
    EXPECT_EQ(debug_texts(),
              (std::vector<std::string>{"Marking routing " + m_a->get_instance_name()->get_short_hpath() +
                                        " as hard"}));

    // A second call in the same load adds nothing.
    writable->set_read_only(true);
    m_design->get_db_utils().mark_hard_routing_constraints();
    EXPECT_EQ(hard(), (std::set<int>{11, 12, 13}));

    // Unloaded: the design marks nothing more (a new design's load marks its own, below).
    m_design->get_db_utils().unload_design();
    // A new chip database brings a new, empty set, so a node found in it afterwards could only
    // come from the call below.
    m_design->get_flat().get_kdb_state()->put_model(
        KHD_TEST::create_chip_db_model(vlnv("_flat"), KHD_TEST::find_included_family()));
    TK_MESSAGES messages;
    m_design->get_db_utils().mark_hard_routing_constraints();
    // Without a loaded design the call posts one message and marks nothing.
    EXPECT_EQ(messages.count(16679), 1u);
    EXPECT_TRUE(hard().empty());
}

TEST_F(KhdHardRouting, TwoDesignsOfOneProcessBothGetTheirHardNodes) {
    // The first design uses up its one marking pass. If that were remembered for the process and
    // not for the design, the second design's set would stay empty.
    give_routing(*m_a, {5, 6}, true);
    m_design->get_db_utils().mark_hard_routing_constraints();
    EXPECT_EQ(hard(), (std::set<int>{5, 6}));
    m_design->get_db_utils().unload_design();

    KHD_DESIGN* other = KHD_TEST::create_design(KHD_TEST::create_hdb_model(vlnv("_flat")));
    // Owns the second design, so it is released even if the test stops early. Its unload at the
    // end comes before that release.
    std::unique_ptr<KHD_DESIGN> owned(other);
    KHD_PARTITION* root = KHD_TEST::create_design_models(*other, vlnv("u_top"), KHD_SNAPSHOT::SYNTHESIZED);
    KHD_PARTITION* b =
        KHD_TEST::create_partition(*other, root->get_hdb().get_root()->create_child("b"), vlnv("u_b"), *root);
    give_routing(*b, {7, 8, 9}, true);
    other->get_db_utils().mark_hard_routing_constraints();
    EXPECT_EQ(other->get_flat().get_chip_db().get_crf_routing_constraint_nodes_explicitly_marked_as_hard(),
              (std::set<int>{7, 8, 9}));
    other->get_db_utils().unload_design();
}

// ---- logic regions and the splitter set-up

class KhdSplitterSetup : public KHD_UTILS_DESIGN {
  protected:
    void SetUp() override {
        KHD_UTILS_DESIGN::SetUp();
        m_device = std::make_unique<KHD_TEST_DEVICE_CREATOR>(3);
        DYGR_DIE_BUILDER die(12, 12);
        // The two regions lie side by side, with columns 0 to 5 in the first and 6 to 11 in the
        // second, both over rows 0 to 5.
        die.add_clock_region(3, "rc0", {0, 0}, {5, 5});
        die.add_clock_region(3, "rc1", {6, 0}, {11, 5});
        die.install(*DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info());
        build_tree();
        // The region manager is shared by the whole process, so regions left by other code are
        // removed; the count of 0 expected in Qt mode depends on it.
        LREGION::MANAGER::get().destroy();
    }
    void TearDown() override {
        LREGION::MANAGER::get().destroy();
        // Resets the process-wide flag even when a test ends while it is still on.
        gen_set_is_qt(false);
        KHD_UTILS_DESIGN::TearDown();
        m_device.reset();
    }
    std::unique_ptr<KHD_TEST_DEVICE_CREATOR> m_device;
};

TEST_F(KhdSplitterSetup, QtModeLeavesTheRegionsAlone) {
    // In Qt mode the call succeeds without creating a region. Switching the mode off and calling
    // again creates the root region, so the earlier call has not used up the initialization.
    gen_set_is_qt(true);
    EXPECT_TRUE(m_design->get_db_utils().initialize_lregion());
    EXPECT_EQ(LREGION::MANAGER::get().num_regions(), 0);
    gen_set_is_qt(false);
    EXPECT_TRUE(m_design->get_db_utils().initialize_lregion());
    EXPECT_NE(LREGION::MANAGER::get().get_root_region_id(), LREGION::INVALID_ID);
}

}  // namespace khd_splitter_setup_test
