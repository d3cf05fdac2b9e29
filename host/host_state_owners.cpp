// Process-wide mutable state and its owners.
//
// Every mutable state that outlives one call in the deliverables, the host and the platform stand-ins
// the flows use, with its owner and the point where that owner ends. A state of the process is never
// reset. Every other one is reset where its owner ends, by the code the last column names; "here" is
// host_end_project below, which project_close runs after the project layer has closed the project (the
// close notifications have then deleted the fitter netlist and reset the design model's root).
//
// Owners: process; project (project_open .. project_close); design load (a load .. its unload);
// fitter netlist (create_fitter_netlist .. delete_fitter_netlist, or the project's close); report
// preparation (kcu_report_framework -prepare .. the next -prepare or the project's close); bridge
// project (bsgi_init_project .. bsgi_unload_project); call (filled and emptied within one command,
// collection, pass or sort).
//
// clang-format off
//  state                               where                               owner          reset
//  ---- regionkit
//  floorplan analyser mutex            kpr_floorplan_analyser              process        -
//  route-mask flood reserve            kpr_mask.h                          process        -
//  splitter debug dump counter         kpr_splitter_data                   process        -
//  ---- designhub
//  KHD_ROOT object                     model/khd_root                      process        -
//  its designs, service and revision   model/khd_root                      project        close notification
//  command-line option store           model/khd_cli                       project        root reset
//  project IP file cache               model/khd_settings_access           project        root reset
//  invalid preservations posted        checks/khd_check_database_state     process        -
//  configuration-bit manager of a load engine/khd_database_model_utils     design load    flat_unload_bcm
//  clone partition offsets             engine/khd_database_model_utils     design load    each clone check
//  relocation of the merged routing    engine/khd_database_model_utils     call           -
//  Tcl filesystem manager, mount flag  constraints/khd_tcl_filesystem_mgr  call (mount)   unmount
//  missing SDC files reported          constraints/khd_sdc_dir_model_utils process        -
//  ignored-assignment listing cap      constraints/khd_ksf_reader          call (pass)    read by each pass
//  assignment regression-test lists    exchange/khd_regtest                process        -
//  export and partition notices        exchange/khd_export_import, model   process        -
//  test project flag, model linkers    exchange/khd_test_helpers           test aids      freed when empty
//  unit-test flag                      exchange/khd_unit_test              process        -
//  project notification targets        khd_startup                         process        -
//  ---- compileutil
//  Tcl-mode framework object           kcu_framework                       process        -
//  the process's framework; the Tcl    kcu_framework                       report prep.   here
//    framework's facade, flow reports  kcu_framework, kcu_report_files     report prep.   here
//  fake fitter framework, namespaces   kcu_utility                         process        -
//  processor-count value, counts, flag kcu_thread_resource_manager         process        -
//  revision text handed out            kcu_facade_impl (thread_local)      call           -
//  message suppression lookup          kcu_startup                         process        -
//  argument tables and definition      kcu_tcl_args_auto                   process        unload
//  ---- fitdriver
//  FIT2_ENV                            fit2_env                            fitter netlist its delete, close
//  full-fit flag                       fit2_env                            process        -
//  six refusal and report notices      fit2_env, fit2_reporting, experts   process        -
//  project-close notification target   fit2_netlist_commands               process        -
//  argument definitions                fit2_tcl_args_auto                  process        -
//  ---- fitreport
//  logical RAM rows, LUT RAM names     tables/rpt_collector_memory_tables  call           end of collection
//  SEU warning flag                    tables/rpt_seu_panel_udm            process        -
//  I/O standard, VCCIO and GND rows    pins/rpt_collector_io_standard*     call           each collection
//  I/O bank notice flag                pins/rpt_collector_io_bank_usage    process        -
//  column of the sort                  core/rpt_collector                  call           -
//  ---- bitforge
//  bit-setting entry id counter        options/asm_options                 process        -
//  assembler notice flag               run/asm_assemble                    process        -
//  SDM option error count              sdm/asm_option2                     call           each option read
//  assembler accessor slot             run/asm_entries                     process        -
//  routing-information dumper          dump                                process        -
//  ---- bitbridge
//  compiler proxy                      netlist/bsgi_compiler_proxy         bridge project bsgi_unload_project
//  device proxy, its re-entry flag     netlist/bsgi_compiler_proxy         process        -
//  network, bit, port-map singletons,  netlist/bsgi_re_network_proxy,      process        -
//    bits converter, FCL processor     fabric, netlist/bsgi_u2b2_portmap
//  port maps, block mapper, routing    netlist/bsgi_u2b2_portmap, fabric   their object   their destructor
//  flow tracker                        netlist/bsgi_flow_tracker           process        bsgi_flow_reset
//  borrowed-bit nets thunk, singleton  netlist/bsgi_dev_data               process        -
//  device-graph warning flags          netlist/bsgi_dygr_proxy             process        -
//  port text scratch                   netlist/bsgi_dygr_proxy             call           -
//  ---- host
//  bridge netlists, bridge's design    host_cmd_bsgi                       process        none; 2nd refused
//  routing dumper used flag            host_cmd_asm                        process        none; 2nd refused
//  precondition tables                 host_preconditions                  process        -
//  hierarchy of the host commands      host_commands                       project        here
//  ---- platform stand-ins
//  project, database, output folders   core_gen, core_gen_env              project        here
//  library search paths                core_gen_env                        report prep.   each facade
//  posted messages, counts, log file   core_msg                            project        here
//  debug lines and levels, index       core_msg                            process        -
//  INI values                          core_cfg_ini                        process        -
//  INI use counts, values used         core_cfg_ini                        project        here
//  reports by revision                 store_rdb                           report prep.   here; fitter delete
//  current compile facade              cmp_kcu_facade                      report prep.   here
//  settings manager's open project     store_acf, sysrt_pjc                project        the layer's close
//  current device, chip entries        devstore_dmgr, store_cdb_mgr        fitter netlist release_databases
//  constraints manager                 store_cdb_constraints               design load    each load
//  placer, timing, periphery engines   placer_*, timing_*, iofloor_*       fitter netlist fitter shutdown
//  registries, symbols, device data,   the other stand-ins                 process        -
//    recorded calls, injected faults
// clang-format on

#include "host_state_owners.h"

#include "core_cfg_ini.h"
#include "core_gen.h"
#include "core_msg.h"
#include "host_commands.h"
#include "kcu_framework_sys.h"
#include "store_hdb.h"

void host_end_project() {
    KCU_TCL_FRAMEWORK::end_preparation();
    host_set_hierarchy(nullptr);
    gen_set_project_output_directory("");
    gen_set_project_dir_path("");
    gen_set_db_dir_path("");
    MSG_REPORT* report = msg_get_default_report();
    report->set_output_file("");
    report->reset_counts();
    msg_clear_posted_messages();
    cfg_reset_usage();
}
