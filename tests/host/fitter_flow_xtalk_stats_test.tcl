# The fitter flow on the sample project with INI collect_pr_xtalk_stats on: the route stage's report
# writes the crosstalk statistics of the reconfigurable partition into the current folder.
#
#   korvane_shell fitter_flow_xtalk_stats_test.tcl SAMPLE_WRITER FOLDER FLOW_SCRIPT
lassign $argv sample_writer folder flow_script
set folder [file normalize $folder]
source [file join [file dirname [info script]] host_test_support.tcl]
fresh_fitter_sample $sample_writer $folder $flow_script

set here [pwd]
cd $folder
project_open $folder
kcu_report_framework -app_name Compile -prepare
host_ini_set collect_pr_xtalk_stats on
expect "plan" [lindex [run fit_plan] 0] 0
expect "place" [lindex [run fit_place] 0] 0
expect "route" [run {run_default_fitter_flow -from route}] {0 {}}
project_close
set files [glob -nocomplain -directory $folder pr_xtalk_stats_*.txt]
expect "statistics files" [llength $files] 1
if {[llength $files] == 1} {
    set in [open [lindex $files 0]]
    expect "first line" [gets $in] "PR crosstalk statistics"
    close $in
}
expect "temporary files left" [glob -nocomplain -directory $folder -types hidden *.tmp] {}
cd $here
file delete -force $folder
puts "fitter flow crosstalk statistics: $problems problems"
