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

# The normal flow: the block nodes' recipes (an RPI inversion, the wrappers of both flows, a CRF fan-in
# tie-off), fixed-connection nets between two LABs and through the filler, in UID order; then a LAB's
# intent parameters and rule-file tie-offs and the MLAB's assembler bits.
set normal [lsearch -exact $lines "-- Normal flow"]
expect "normal: part" [expr {$normal >= 0}] 1
set part [lrange $lines $normal [lsearch -exact $lines "-- Routing flow"]]
set at {}
foreach line {
    "BLOCK_IMPORT: ALM_X1_Y1_N1"
    "BSG_INVERT_PORT_OP ALM_X1_Y1_N1:d[3][1]"
    "BSG_CHANGE_NODE_TYPE_OP ALM_X1_Y1_N1 la_lab_sw_wrapper"
    "BSG_TIE_OFF_UNCONNECTED_PORT_OP ALM_X1_Y2_N1:i7.0[0] VCC"
    "BSG_CHANGE_NODE_TYPE_OP MLAB_X6_Y5_N1 la_mlab_bit_wrapper"
    "FCD_IMPORT: ALM_X0_Y4_N1"
    "BSG_CREATE_NET_OP ALM_X1_Y1_N1:d[3][1] ALM_X0_Y4_N1:o0.0[0]"
    "FCD_IMPORT: ALM_X1_Y1_N1"
    "BSG_CREATE_NET_OP ALM_X1_Y1_N1:o0.0[0] ALM_X1_Y2_N1:d[3][1]"
    "FCD_IMPORT: MLAB_X6_Y5_N1"
} {
    set index [lsearch -exact [lmap l $part {string trim $l}] $line]
    expect "normal: $line" [expr {$index >= 0}] 1
    lappend at $index
}
expect "normal: in order" [expr {$at eq [lsort -integer $at]}] 1
foreach line {
    "param P_LAB_CLK_SEL = \"clk1\" (OOO)"
    "param P_LAB_DELAY = 3'b010 (OOO)"
    "port labclka\[0\] input VCC net -"
    "port s_frzlogic\[0\] input GND net - {needs_separate_net=1}"
    "param CFF_SEGMENT0 = 4'b1101"
    "param CRAM_DATA0 = 4'bx0x1"
    "properties la_lab=bcm; la_mlab=bits"
} {
    expect "normal: $line" [has_line $part $line] 1
}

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
