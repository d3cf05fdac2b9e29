# The bridge's commands refuse a user's slips on the fitted sample before the bridge runs, and the shell
# lives: another part loaded over the open project, a flow type or an enabled block the device lacks, a
# JSON file that cannot be written, and an import on a part whose pads the sample's pins miss (a family-28
# and a family-50 part). The atom JSON dump holds the atoms inside partitions.
#
#   korvane_shell bridge_slips_test.tcl SAMPLE_WRITER SCRATCH
lassign $argv sample_writer scratch
source [file join [file dirname [info script]] host_test_support.tcl]
file delete -force $scratch
file mkdir $scratch
cd $scratch
exec $sample_writer [file join $scratch p] --flat-final

project_open [file join $scratch p]
khd_design_load -snapshot final
bsgi_init_project
expect "another part" [run {bsgi_load_device BK1_MINI_PART1}] \
    {1 {the bridge's project is open: call bsgi_unload_project first}}

# Each refusal comes before the import: the netlist stays empty for the next.
bsgi_netlist_new f
foreach {flows message} {
    {NOPE_TYPE}                        "NOPE_TYPE is not a valid block type in DBCM"
    {{}}                               " is not a valid block type in DBCM"
    {la_lab instance:NOSUCH_X9_Y9_N9}  "no block NOSUCH_X9_Y9_N9 in the device's configuration bits"
} {
    bsgi_flow_reset
    bsgi_flow_add {*}$flows
    expect "flows of $flows" [run {bsgi_run_flows f}] [list 1 $message]
    expect "routing flows of $flows" [run {bsgi_run_flows f -routing}] [list 1 $message]
    expect "used blocks of $flows" [run {bsgi_used_blocks}] [list 1 $message]
}
bsgi_flow_reset
expect "flows" [run {bsgi_run_flows f}] {0 {}}

# Atoms inside the partition u_core are dumped.
expect "partition atoms" [run {bsgi_extract_json alm.json ALM_X1_Y2_N1}] {0 {}}
set in [open alm.json]
set text [read $in]
close $in
expect "partition atoms in the file" [string match {*"u_core|r\[0\]"*} $text] 1
expect "file not written" [run {bsgi_extract_json sub/none/x.json ALM_X1_Y2_N1}] \
    {1 {could not write sub/none/x.json: its folder does not exist}}
expect "nothing written" [file exists sub] 0

# Samples of other parts: their pins sit where those devices have no pads, and the chip entry carries
# the part's base family. Each in a shell of its own, since the bridge serves the first design of a
# process; the family-50 part lacks hierarchical partial reconfiguration without the switch.
foreach {part family preamble} {
    PLX7205M31C3S2QRT   28/0 {}
    MORVALEST5_F1932BC2 50/0 {host_ini_set khd_enable_hpr on}
} {
    exec $sample_writer [file join $scratch $part] --flat-final --part $part
    set script [file join $scratch $part.tcl]
    set out [open $script w]
    puts $out $preamble
    puts $out [list project_open [file join $scratch $part]]
    puts $out {khd_design_load -snapshot final
bsgi_init_project
bsgi_proxy_info
bsgi_netlist_new a
puts "import: [catch {bsgi_import a} message] $message"
puts "routing import: [catch {bsgi_import a -routing} message] $message"
puts "alive"}
    close $out
    set lines [split [string trim [exec [info nameofexecutable] $script 2>@1]] \n]
    expect "$part: family" [regexp -inline {families \S+} [lsearch -inline -glob $lines "bsgi design *"]] \
        [list "families $family"]
    expect "$part: import" [lsearch -inline -glob $lines "import: *"] \
        {import: 1 pin clk sits where the device has no pad: Could not get dev_pad for atom!}
    expect "$part: routing import" [lsearch -inline -glob $lines "routing import: *"] \
        {routing import: 1 pin clk sits where the device has no pad: Could not get dev_pad for atom!}
    expect "$part: shell lives" [lindex $lines end] alive
}
puts "bridge slips: $problems problems"
