# The demo's bitstream section, run in a shell of its own, and the bridge's commands for the device's
# block types, its routing edges and the blocks used by the design: their output, their usage texts and
# their refusals without a bound design.
#
#   korvane_shell bridge_fabric_test.tcl SAMPLE_WRITER DEMO_DIR SCRATCH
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
    puts $out $script
    close $out
    return [split [string trim [exec $shell $file 2>@1]] \n]
}
proc has_line {lines line} {
    return [expr {[string trim $line] in [lmap l $lines {string trim $l}]}]
}

set lines [in_shell section "cd [list $scratch]
set tmp [list $scratch]
set sample [list $sample]
set demo_here [list $demo_here]
set demo_scratch [list $scratch]
source [list [file join $demo_here demo_support.tcl]]
source [list [file join $demo_here demo_bitstream.tcl]]"]
foreach line {
    "== Bitstream-generator netlist of the fitted sample"
    "-- Atom import"
    "DBCM block types: 7"
    "la_lab"
    "connect 2147483825 -> 2147483763: 1 uid RT_X0_Y0_N2 outputs {h4_out\[0\] h4_out\[1\]} inputs {v4_in\[0\]}"
    "connect 2147483715 -> 2147483763: 0"
    "-- Blocks used by the design"
} {
    expect "section: $line" [has_line $lines $line] 1
}
expect "section: normal blocks" [llength [lsearch -all -glob $lines "used blocks (normal): *"]] 1
expect "section: routing blocks" [llength [lsearch -all -glob $lines "used blocks (routing): *"]] 1
# The routing flow maps the routing block of the sample's programmable CRF edge into the name index.
expect "section: routing block" [has_line $lines "RT_X0_Y0_N2 rt_lab_base atoms 0 name-index"] 1

# Refusals: usage texts first, then the missing design.
set lines [in_shell refusals {
foreach command {
    {bsgi_used_blocks} {bsgi_used_blocks -routing} {bsgi_used_blocks -r} {bsgi_used_blocks -x}
    {bsgi_used_blocks -routing -routing} {bsgi_routing_connect 1} {bsgi_routing_connect x 2147483763}
    {bsgi_routing_connect 2147483825 12} {bsgi_routing_connect 2147483825 -1}
    {bsgi_routing_connect 2147483825 99999999999} {bsgi_routing_connect 2147483825 2147483763}
    {bsgi_dbcm_block_types x} {bsgi_dbcm_block_types}
} {
    puts "[lindex $command 0]: [catch $command message] $message"
}
}]
foreach line {
    "bsgi_used_blocks: 1 no design bound: call bsgi_init_project first"
    "bsgi_used_blocks: 1 usage: bsgi_used_blocks ?-routing?"
    "bsgi_routing_connect: 1 usage: bsgi_routing_connect src_gid dst_gid"
    "bsgi_routing_connect: 1 no bridge project: call bsgi_init_project first"
    "bsgi_dbcm_block_types: 1 usage: bsgi_dbcm_block_types"
    "bsgi_dbcm_block_types: 1 no bridge project: call bsgi_init_project first"
} {
    expect "refusal: $line" [has_line $lines $line] 1
}
expect "refusal: used blocks without design" \
    [llength [lsearch -all $lines "bsgi_used_blocks: 1 no design bound: call bsgi_init_project first"]] 3
expect "refusal: used blocks usage" \
    [llength [lsearch -all $lines "bsgi_used_blocks: 1 usage: bsgi_used_blocks ?-routing?"]] 2
expect "refusal: connect usage" \
    [llength [lsearch -all $lines "bsgi_routing_connect: 1 usage: bsgi_routing_connect src_gid dst_gid"]] 5
file delete -force $scratch
puts "bridge fabric: $problems problems"
