# fitreport: fitter report panels of the sample, the resource usage summary among them, collected into
# the compile facade's report folder and shown as its folder tree. The sample stores its fitted
# snapshot for the partitions only (no flat block at "final"), so the design loads at "synthesized".
puts "== Fitter report panels of the sample's fitted snapshot"
set fit_report_dir [demo_fresh_sample fit_report]
project_open $fit_report_dir
package require ::korvane::kcu
kcu_report_framework -app_name Compile -prepare
khd_design_load -snapshot synthesized -type normal
puts [rpt_collect_panels -success 1 1 4 61 62]
puts "== Device settings, utilisation, region and PR panels, preserved assignments and stage messages"
foreach {folder panels} {"" {64 65 43 5 6 7 8 71} . 70 "Preserved Assignments" 68 "Plan Stage" 69} {
    kcu_report_framework -app_name Compile -prepare
    if {$folder eq ""} {
        puts [rpt_collect_panels -success 1 {*}$panels]
    } else {
        puts [rpt_collect_panels -folder $folder {*}$panels]
    }
}
khd_design_unload
project_close
file delete -force $fit_report_dir
