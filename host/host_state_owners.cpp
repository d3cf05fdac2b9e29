// Process-wide mutable state and its owners.
//
// TABLE
#include "host_state_owners.h"

#include "core_cfg_ini.h"
#include "core_gen.h"
#include "core_msg.h"
#include "kcu_framework_sys.h"

void host_end_project() {
    KCU_TCL_FRAMEWORK::end_preparation();
    gen_set_project_output_directory("");
    gen_set_project_dir_path("");
    gen_set_db_dir_path("");
    msg_get_default_report()->set_output_file("");
    msg_get_default_report()->reset_counts();
    msg_clear_posted_messages();
    cfg_reset_usage();
}
