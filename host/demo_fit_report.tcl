# fitreport: fitter report panels of the sample, the resource usage summary among them, collected into
# the compile facade's report folder and shown as its folder tree. The sample stores its fitted
# snapshot for the partitions only (no flat block at "final"), so the fitter netlist loads the design
# for the plan stage from "synthesized": the load re-reads the settings and sets the floorplan's
# regions up from the region assignments, as the compiler does.
puts "== Fitter report panels of the sample's fitted snapshot"
set fit_report_dir [demo_fresh_sample fit_report]
project_open $fit_report_dir
# The compile facade finds the project's database folder (the log database among it) from the
# current folder: the section runs in the project's folder.
cd $fit_report_dir
package require ::korvane::kcu
package require ::korvane::fitter
kcu_report_framework -app_name Compile -prepare
create_fitter_netlist
kcu_report_framework -app_name Compile -prepare
# The sample asks for the projected SEU FIT; the INI switch allows the SEU panels of its device model.
host_ini_set rpt_enable_udm_seu_fit_report_generation on
puts [rpt_collect_panels -success 1 1 4 61 62]
puts "== Control signals and logical memories"
kcu_report_framework -app_name Compile -prepare
puts [rpt_collect_panels 47 52]
puts "== Device settings, utilisation, region and PR panels, preserved assignments and stage messages"
foreach {folder panels} {"" {64 65 43 5 6 7 8 71} . 70 "Preserved Assignments" 68 "Plan Stage" 69} {
    kcu_report_framework -app_name Compile -prepare
    if {$folder eq ""} {
        puts [rpt_collect_panels -success 1 {*}$panels]
    } else {
        puts [rpt_collect_panels -folder $folder {*}$panels]
    }
}
puts "== I/O standards, I/O VCC and GND groups, dedicated inputs and output pin loads"
kcu_report_framework -app_name Compile -prepare
puts [rpt_collect_panels -success 1 26 29 30 31 32 33 27]
# The sample's pins, I/O PLL, clock delay control and transceivers, placed where the settings assign
# them (scan_en has no location assignment and stays unplaced; the fitter places the I/O buffers).
puts "== Pins and migration devices, PLLs, clock delay control and transceivers"
kcu_report_framework -app_name Compile -prepare
puts [rpt_collect_panels -success 1 9 10 11 14]
kcu_report_framework -app_name Compile -prepare
puts [rpt_collect_panels -success 1 42 45 25]
kcu_report_framework -app_name Compile -prepare
puts [rpt_collect_panels -success 1 38 39 40 41]
puts "== I/O rule check, DLL, DQS and DQ summaries and transceiver reconfiguration from the log database"
kcu_report_framework -app_name Compile -prepare
puts [rpt_collect_panels -success 1 34 35 36 17 18 19 66]
# The physical RAM information, and the memory initial contents while the INI switch allows them (one
# memory object per logical memory; the sample's family files none, so its initialised RAM shows none).
puts "== Physical RAM information and memory initial contents"
host_ini_set enable_display_memory_content_report_for_MZ_BK on
kcu_report_framework -app_name Compile -prepare
puts [rpt_collect_panels -success 1 53 54]
host_ini_set enable_display_memory_content_report_for_MZ_BK off
host_ini_set rpt_enable_udm_seu_fit_report_generation off
delete_fitter_netlist
project_close
cd $demo_scratch
file delete -force $fit_report_dir
