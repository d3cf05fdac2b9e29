# The bridge's commands refuse what would end the shell in an internal error, and serve the design
# loaded first; a device loaded by bsgi_load_device alone is made once.
#
#   korvane_shell bridge_test.tcl SAMPLE_WRITER FOLDER
lassign $argv sample_writer folder
file delete -force $folder
exec $sample_writer $folder
source [file join [file dirname [info script]] host_test_support.tcl]

foreach {command message} {
    {bsgi_load_device}                 "usage: bsgi_load_device part"
    {bsgi_load_device NO_SUCH_PART}    "unknown part NO_SUCH_PART"
    {bsgi_init_project extra}          "usage: bsgi_init_project"
    {bsgi_init_project}                "no design loaded: call khd_design_load first"
    {bsgi_unload_project}              "no bridge project: call bsgi_init_project first"
    {bsgi_proxy_info}                  "no bridge project: call bsgi_init_project first"
    {bsgi_import n}                    "no netlist n"
    {bsgi_netlist_info n}              "no netlist n"
    {bsgi_import n -routing x}         "usage: bsgi_import name ?-routing?"
    {bsgi_run_flows}                   "usage: bsgi_run_flows name ?-routing?"
    {bsgi_run_flows n -r}              "usage: bsgi_run_flows name ?-routing?"
    {bsgi_run_flows n -routing x}      "usage: bsgi_run_flows name ?-routing?"
    {bsgi_run_flows n}                 "no netlist n"
} {
    expect $command [run $command] [list 1 $message]
}
# Flows: wrong arguments get the usage, a tracked type the hint, and a refused command adds nothing.
foreach {command message} {
    {bsgi_flow_add}                    "usage: bsgi_flow_add text ?text ...?"
    {bsgi_flow_reset x}                "usage: bsgi_flow_reset"
    {bsgi_flow_defaults x}             "usage: bsgi_flow_defaults"
    {bsgi_flow_defaults}               "no bridge project: call bsgi_init_project first"
} {
    expect $command [run $command] [list 1 $message]
}
expect "flows" [run {bsgi_flow_add la_lab instance:LAB_X0_Y0_N0 instance:LAB_X0_Y0_N0}] {0 {}}
expect "tracked" [run {bsgi_flow_add hssi_tile la_lab}] {1 {flow la_lab is already tracked: bsgi_flow_reset first}}
expect "twice in one" [run {bsgi_flow_add iopll_top iopll_top}] \
    {1 {flow iopll_top is already tracked: bsgi_flow_reset first}}
expect "nothing added by a refusal" [run {bsgi_flow_add hssi_tile iopll_top}] {0 {}}
expect "reset" [run bsgi_flow_reset] {0 {}}
expect "after reset" [run {bsgi_flow_add la_lab}] {0 {}}
bsgi_flow_reset
bsgi_netlist_new n
expect "empty netlist" [run {bsgi_netlist_info n}] {0 {}}
expect "import without project" [run {bsgi_import n -r}] {1 {usage: bsgi_import name ?-routing?}}
expect "import without project" [run {bsgi_import n}] {1 {no bridge project: call bsgi_init_project first}}
expect "flows without project" [run {bsgi_run_flows n -routing}] \
    {1 {no bridge project: call bsgi_init_project first}}
expect "nothing run" [run {bsgi_netlist_info n}] {0 {}}

project_open $folder
expect "load" [khd_design_load -snapshot synthesized -type normal] 1
expect "init" [run bsgi_init_project] {0 {}}
expect "init again" [run bsgi_init_project] {1 {the bridge's project is open: call bsgi_unload_project first}}
expect "info" [lindex [run bsgi_proxy_info] 0] 0
# The listed flows make block nodes once per netlist.
expect "flows" [run {bsgi_run_flows n}] {0 {}}
expect "flows again" [run {bsgi_run_flows n -routing}] {1 {netlist n is not empty: bsgi_netlist_new n first}}
bsgi_netlist_new n
expect "flows on a new netlist" [run {bsgi_run_flows n -routing}] {0 {}}
expect "unload" [run bsgi_unload_project] {0 {}}
# A device loaded over the design: the design's unload frees the design's manager alone.
expect "device over the design" [run {bsgi_load_device BK1_MINI_PART1}] {0 {}}
khd_design_unload
expect "after the design's unload" [run bsgi_init_project] \
    {1 {the bridge serves the first design of a process: start a new shell}}
khd_design_close
project_close

# A device alone, in a shell of its own: loaded twice, made once.
set shell [info nameofexecutable]
set script [file join [file dirname $folder] bridge_device.tcl]
set out [open $script w]
puts $out {bsgi_load_device BK_MINIDEV_45_PART1; bsgi_load_device BK_MINIDEV_45_PART1
    puts "load: [catch {project_open [lindex $argv 0]; khd_design_load -snapshot synthesized} message] $message"}
close $out
set lines [split [string trim [exec $shell $script $folder]] \n]
expect "device alone" $lines [list "chips of korvane_bsg_instance: 1" "chips of korvane_bsg_instance: 1" \
    "load: 1 a device loaded by bsgi_load_device is current: start a new shell"]
puts "bridge: $problems problems"
