// Test support of the stage commands: the loaded-design fixture with the fitter package registered, the
// environment's expert on the compile framework's facade over the design's flat chip entry, the fitter
// engine started on it, and the netlist commands replaced by Tcl procedures that record their words
// ("::created", "::commits" with the ok flag at each commit), move the environment's stage as the
// real command would and fail a commit while "::commit_fails" is 1.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "cmp_kcu_facade.h"
#include "cmp_rapid.h"
#include "core_atcl.h"
#include "core_cfg_ini.h"
#include "core_msg.h"
#include "devstore_dygr_kdl.h"
#include "devstore_fdi_data.h"
#include "fit2_fitter_fixture.h"
#include "fit2_reporting.h"
#include "fit2_tcl_sys.h"
#include "iofloor_pcc.h"
#include "placer_fdrgn.h"
#include "placer_ffv.h"
#include "placer_frpt.h"
#include "store_cut_dev.h"
#include "store_rdb.h"
#include "timing_tdb.h"

namespace fit2_stage_fixture {

inline int test_set_stage(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    FIT2_ENV* env = FIT2_ENV::get(interp);
    if (env == nullptr || objc != 2)
        return TCL_ERROR;
    bool parsed = false;
    const FIT2_ENV::STAGE stage = env->parse_stage_name(Tcl_GetString(objv[1]), &parsed);
    return parsed && env->set_stage(interp, stage) ? TCL_OK : TCL_ERROR;
}

inline int post_test_error(ClientData, Tcl_Interp*, int, Tcl_Obj* const[]) {
    MSG_E error;
    error.fill_args("a test error");
    error.post();
    return TCL_OK;
}

inline int test_env_ok(ClientData, Tcl_Interp* interp, int, Tcl_Obj* const[]) {
    Tcl_SetObjResult(interp, Tcl_NewIntObj(FIT2_ENV::get(nullptr)->get_ok() ? 1 : 0));
    return TCL_OK;
}

class FIT2_STAGE_FIXTURE : public fit2_fitter_fixture::FIT2_FITTER_FIXTURE {
  protected:
    void SetUp() override {
        FIT2_FITTER_FIXTURE::SetUp();
        atcl_ensure_interpreter();
        fit2_fitter_register_tcl();
        atcl_register_command("test_set_stage", test_set_stage);
        atcl_register_command("test_env_ok", test_env_ok);
        atcl_register_command("post_test_error", post_test_error);
        attach_facade();
        ASSERT_TRUE(initialize_rdb(m_facade, KHD_SNAPSHOT::SYNTHESIZED, KHD_SNAPSHOT::PLANNED, false));
        reset_engine();
        ASSERT_EQ(eval(R"(
            foreach name {::drc ::drc_stage ::forwarded ::injected ::last} {unset -nocomplain $name}
            set ::created {}
            set ::commits {}
            set ::commit_fails 0
            proc create_fitter_netlist {args} {
                lappend ::created [info level 0]
                test_set_stage [lindex $args [expr {[lsearch -exact $args -stage] + 1}]]
            }
            proc commit_fitter_netlist {args} {
                lappend ::commits [test_env_ok]
                if {$::commit_fails} {error "ERROR: Unable to commit the fitter netlist."}
                return
            }
            proc ::initialize_drc {} {return 0}
        )")
                      .first,
                  TCL_OK);
        msg_clear_posted_messages();
        msg_clear_debug_lines();
        msg_get_default_report()->reset_counts();
    }

    void TearDown() override {
        fdrgn_shutdown_fitter();
        fit2_fitter_unregister_tcl();
        reset_engine();
        FIT2_FITTER_FIXTURE::TearDown();
    }

    // The environment's expert takes a new facade of the compile framework (which replaces the one
    // before), over the design's flat chip entry; the engine starts on it. The facade's creation posts
    // about the missing project file: forgotten.
    void attach_facade() {
        HDB_NAMESPACE* section = m_facade->get_hdb_section();
        const DEV_FAMILY_ENUM family = m_facade->get_base_family();
        auto* expert = static_cast<FIT2_DATABASE_EXPERT_KDB*>(FIT2_ENV::get(nullptr)->get_db());
        ASSERT_TRUE(expert->set_up_facade());
        m_facade = expert->get_facade();
        m_facade->set_hdb_section(section, 0);
        m_facade->set_family(family);
        ASSERT_EQ(FIT2_ENV::get(nullptr)->get_chip_entry(), m_chip);
        fdrgn_initialize_fitter(m_facade);
        msg_clear_posted_messages();
        msg_get_default_report()->reset_counts();
    }

    static void reset_engine() {
        fdrgn_reset_operations();
        pcc_set_results({});
        ffv_clear_calls();
        frpt_clear_reloads();
        frpt_clear_split_reports();
        rapid_set_conditional_commit(false);
        rapid_clear_fib_deletions();
        rdb_clear_exe_reports();
        fdi_clear_unload_permissions();
        dygr_kdl_clear_unload_permissions();
        CUT_DEV_VEPI_UTIL::set_veltra_retimer_enabled(false);
        CUT_DEV_VEPI_UTIL::set_veltra_retimer_configured(false);
        TDB_MANAGER::get()->reset_record();
    }

    static std::pair<int, std::string> eval(const std::string& script) {
        std::string result;
        const int code = atcl_tcl_eval(script, &result);
        return {code, result};
    }
    static std::string var(const std::string& name) { return eval("set " + name).second; }
    // A new environment (a stage cannot be entered twice) on the design, moved on to the stage.
    void fresh_env_at(const std::vector<const char*>& stages) {
        FIT2_ENV::destroy();
        FIT2_ENV::create();
        attach_facade();
        for (const char* stage : stages)
            move_to(stage);
    }
    // Moves the environment to the stage as the stage's netlist creation would.
    static void move_to(const char* stage) {
        ASSERT_EQ(eval(std::string("test_set_stage ") + stage).first, TCL_OK) << stage;
    }
    std::string compile_stage() const { return m_facade->get_current_stage_name(); }
    static bool posted(unsigned id) {
        for (const MSG_RECORD& record : msg_posted_messages())
            if (record.id == id)
                return true;
        return false;
    }
    // Adds an unplaced register to the chip's netlist.
    CDB_ATOM_NODE* add_unplaced_register() {
        CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_FF);
        m_chip->get_atom_netlist()->add_node(atom);
        return atom;
    }
};

}  // namespace fit2_stage_fixture
