# The demo's bridge dumps, run in a shell of its own, and the dump commands' usage texts and refusals:
# without a project, then on the fitted sample for blocks, port texts and atoms the dumps cannot take.
#
#   korvane_shell bridge_dumps_test.tcl SAMPLE_WRITER DEMO_DIR SCRATCH
lassign $argv sample demo_here scratch
source [file join [file dirname [info script]] host_test_support.tcl]
file delete -force $scratch
file mkdir $scratch
set shell [info nameofexecutable]

# The lines a script prints in a shell of its own, run in the scratch folder.
proc in_shell {name script} {
    global shell scratch
    set file [file join $scratch $name.tcl]
    set out [open $file w]
    puts $out "cd [list $scratch]\n$script"
    close $out
    return [split [string trim [exec $shell $file 2>@1]] \n]
}

set lines [in_shell section "set tmp [list $scratch]
set sample [list $sample]
set demo_scratch [list $scratch]
source [list [file join $demo_here demo_support.tcl]]
source [list [file join $demo_here demo_bitstream.tcl]]"]
set first [lsearch -exact $lines "-- Dumps"]
expect "dumps part" [expr {$first >= 0}] 1
set part [lrange $lines $first end]
set next [lsearch -glob [lrange $part 1 end] "-- *"]
if {$next >= 0} {
    set part [lrange $part 0 $next]
}
expect "part: network header" [expr {[lsearch -exact $part "RE_NETWORK_HEADER graph_type gid location uid"] > 0}] 1
foreach {what pattern} {
    "network sizes" {[A-Z][A-Z][A-Z] size = [0-9]*}
    "CRF tie-off header" {CRF_DUMP for block_uid:ALM_X1_Y2_N1}
    "CRF-fed port" {CRF: ALM_X1_Y2_N1:*}
    "walk" {NODE: FCD ALM_X1_Y1_N1:d\[3\]\[1\]}
    "port report" {DYGR_DUMP: d\[3\]\[1\] num_fanout=* num_fanin=*}
    "json" {json lab.json: *}
} {
    expect "part: $what" [expr {[lsearch -glob $part $pattern] > 0}] 1
}
expect "part: one size line per network" [llength [lsearch -all -regexp $part {^(FCD|BLC|CRF) size = [0-9]+$}]] 3
# The sample's LAB_X2_Y4_N0 holds one logic cell driven from LAB_X2_Y5_N0: extended, its dump holds both.
foreach line {"json LAB_X2_Y4_N0: 1 atoms" "json -extend LAB_X2_Y4_N0: 2 atoms"} {
    expect "extension: $line" [expr {$line in $lines}] 1
}

# Usage texts, then the missing project.
set usages {
    {bsgi_dump_atom_block_mappings x} {usage: bsgi_dump_atom_block_mappings}
    {bsgi_dump_re_block_mappings x} {usage: bsgi_dump_re_block_mappings}
    {bsgi_dump_crf_tie_offs} {usage: bsgi_dump_crf_tie_offs uid}
    {bsgi_dump_crf_tie_offs a b} {usage: bsgi_dump_crf_tie_offs uid}
    {bsgi_dump_dygr_connectivity} {usage: bsgi_dump_dygr_connectivity block:port?[i]??[j]?}
    {bsgi_dump_dygr_connectivity a:b c} {usage: bsgi_dump_dygr_connectivity block:port?[i]??[j]?}
    {bsgi_dump_dygr_fcd_block_info} {usage: bsgi_dump_dygr_fcd_block_info uid ?uid ...?}
    {bsgi_dump_atom_block_mappings} {no bridge project: call bsgi_init_project first}
    {bsgi_dump_re_block_mappings} {no bridge project: call bsgi_init_project first}
    {bsgi_dump_crf_tie_offs LAB_X0_Y0_N0} {no bridge project: call bsgi_init_project first}
    {bsgi_dump_dygr_connectivity LAB_X0_Y0_N0:i0.0} {no bridge project: call bsgi_init_project first}
    {bsgi_dump_dygr_fcd_block_info LAB_X0_Y0_N0} {no bridge project: call bsgi_init_project first}
}
set script "foreach {command want} [list $usages] {
    puts \"\[catch \$command message\] \$message\"
}"
set lines [in_shell usages $script]
foreach {command want} $usages {
    expect "usage: $command" [lindex $lines 0] "1 $want"
    set lines [lrange $lines 1 end]
}

# On the fitted sample: what the exports would stop on is refused before they see it.
set dir [file join $scratch sample]
exec $sample $dir --flat-final
set refusals {
    {bsgi_dump_crf_tie_offs nope} {1 no block nope in the device's configuration bits}
    {bsgi_dump_dygr_fcd_block_info LAB_X0_Y0_N0 nope} {1 no block nope in the device's configuration bits}
    {bsgi_dump_dygr_connectivity nope:i0.0} {1 no block nope in the device's configuration bits}
    {bsgi_dump_dygr_connectivity LAB_X0_Y0_N0} {1 usage: bsgi_dump_dygr_connectivity block:port?[i]??[j]?}
    {bsgi_dump_dygr_connectivity LAB_X0_Y0_N0:i[0](n)x} {1 usage: bsgi_dump_dygr_connectivity block:port?[i]??[j]?}
    {bsgi_dump_dygr_connectivity LAB_X0_Y0_N0:i[0][1][2]} {1 usage: bsgi_dump_dygr_connectivity block:port?[i]??[j]?}
    {bsgi_dump_atom_block_mappings} {1 atom clk sits in no block: the dump would stop there}
    {bsgi_dump_crf_tie_offs LAB_X0_Y0_N0} {0 }
}
set script "project_open [list $dir]
khd_design_load -snapshot final
bsgi_init_project
foreach {command want} [list $refusals] {
    puts \"\[catch \$command message\] \$message\"
}
puts end
bsgi_unload_project
khd_design_unload
project_close"
set lines [in_shell refusals $script]
foreach {command want} $refusals {
    expect "refusal: $command" [expr {$want in $lines}] 1
}
expect "refusal: the CRF dump after them" [lsearch -exact $lines "CRF_DUMP for block_uid:LAB_X0_Y0_N0"] \
    [expr {[lsearch -exact $lines "0 "] - 1}]
file delete -force $scratch
puts "bridge dumps: $problems problems"
