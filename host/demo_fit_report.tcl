# fitreport: fitter report panels of the sample, the resource usage summary among them, collected into
# the compile facade's report folder and shown as its folder tree. The sample stores its fitted
# snapshot for the partitions only (no flat block at "final"), so the fitter netlist loads the design
# for the plan stage from "synthesized": the load re-reads the settings and sets the floorplan's
# regions up from the region assignments, as the compiler does. The sample is written with its LVDS
# channels.
puts "== Fitter report panels of the sample's fitted snapshot"
set fit_report_dir [demo_fresh_sample fit_report --lvds]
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
# The sample's LVDS receiver, DPA receiver and transmitter behind the I/O PLL's LVDS clock tree (20-22;
# the package-skew tables 23 and 24 are off for the sample's family, so nothing is filed for them), the
# global signals from the stand-in early detail table and visualization (49) and the non-global signals
# of fan-out 2 or more (50).
puts "== LVDS channels and package skew, global signals and non-global high fan-out signals"
host_ini_set rpt_non_global_high_fanout_signals_min_fanouts 2
kcu_report_framework -app_name Compile -prepare
puts [rpt_collect_panels -success 1 20 21 22 23 24 49 50]
host_ini_set rpt_non_global_high_fanout_signals_min_fanouts 500
# The pin-out file of the sample's package (it goes to the report output folder), the non-socket pin
# mapping to VT6_PART2 and the all-package-pins table; the I/O bank usage and the delay chains; then
# the pin-out file from its first line to the column heads. The pin-out file panel needs routing, which
# a load at the plan stage has not: the whole-flow section shows it for its routed load.
puts "== Pin-out file, non-socket pin mapping, all package pins, I/O bank usage and delay chains"
set pin_out_previous [report_output_directory]
set pin_out_dir [file join $fit_report_dir output_files]
file mkdir $pin_out_dir
report_output_directory $pin_out_dir
kcu_report_framework -app_name Compile -prepare
puts [rpt_collect_panels -success 1 2 3 13]
kcu_report_framework -app_name Compile -prepare
puts [rpt_collect_panels -success 1 12 44 46]
set pin_out [open [file join $pin_out_dir sample.pin]]
while {[gets $pin_out line] >= 0} {
    puts $line
    if {[string match "Pin Name/Usage*" $line]} {
        break
    }
}
close $pin_out
report_output_directory $pin_out_previous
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
