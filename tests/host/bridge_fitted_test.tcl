# The demo's bridge section, run in a shell of its own: the sample written with its flat block at
# "final" loads as a whole design, with its post-placement netlist checks, and the bridge sees the fitted
# chip (three networks, configuration-bit data) and imports its atoms; a device loaded alone is made once.
# The default sample keeps its fitted snapshot for the partitions only.
#
#   korvane_shell bridge_fitted_test.tcl SAMPLE_WRITER DEMO_DIR SCRATCH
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

set lines [in_shell section "cd [list $scratch]
set tmp [list $scratch]
set sample [list $sample]
set demo_here [list $demo_here]
set demo_scratch [list $scratch]
source [list [file join $demo_here demo_support.tcl]]
source [list [file join $demo_here demo_bridge.tcl]]"]
foreach line {
    "== Bitstream-generator bridge on the fitted sample"
    "bsgi design sample_top device VT6 families 28/0"
    "bsgi networks BLC 1 CRF 4 FCD 2"
    "bsgi bcm data 1"
    "netlist n: 57 nodes, 13 pins, 50 nets, 0 recipes"
    "-- Listed flows"
    "-- Simplifier, configuration bits and exports"
    "routing flows run: 2"
    "borrowed-bit nets: 2 uids, 3 ports, 1 nets"
} {
    expect "section: $line" [expr {$line in $lines}] 1
}
foreach prefix {"BLOCK_IMPORT: " "process block " "BLOCK_RECIPE_GEN: " "FCD_IMPORT: "} {
    expect "section: $prefix" [expr {[lsearch -glob $lines "$prefix*"] >= 0}] 1
}
# The simplifier bypasses the imported pins' I/O buffers; the atom JSON dump holds the used blocks' atoms.
expect "section: buffer bypassed" [expr {"input buffer of din\[0\] after the simplifier: gone" in $lines}] 1
expect "section: atoms dumped" [regexp {atoms dumped: [1-9]} [join $lines \n]] 1
expect "section: used uids" [expr {[lsearch -glob $lines "used uids: *"] >= 0}] 1
expect "section: port map" [expr {[lsearch -glob $lines "port map: u2b2 port map 1 part *"] >= 0}] 1
# The simplifier's part: the port-use query and a configuration-bit segment.
foreach prefix {"Block name is " "port used: " "segment 3/0 of "} {
    expect "section: $prefix" [expr {[lsearch -glob $lines "$prefix*"] >= 0}] 1
}
# The sample's blocks with atoms, in the passes' order: the register's terms mapped onto its block's
# configuration-bit ports, the input buffers' pads mapped by their I/O tile's lane and by a port the pad
# names.
set at {}
foreach line {
    "BLOCK_IMPORT: ALM_X1_Y2_N1"
    "process block ALM_X1_Y2_N1"
    "BLOCK_RECIPE_GEN: ALM_X1_Y2_N1 59 "
    "BSG_SIMPLE_PORT_MAP_OP u_core|r[0]:datain[0] ALM_X1_Y2_N1:i8.0[0]"
    "BSG_DELETE_NODE_OP u_core|r[0]"
    "pad port map src din[0]~ibuf:i[0] map to IO_IBUF_X7_Y0_N6:pad[1]"
    "BSG_PIN_PORT_MAP_OP dio~ibuf:i[0] IO_IBUF_X7_Y3_N5:dio_pad[0]"
    "FCD_IMPORT: ALM_X1_Y2_N1"
} {
    set index [lsearch -exact $lines $line]
    expect "section: $line" [expr {$index >= 0}] 1
    lappend at $index
}
expect "section: block passes in order" [expr {$at eq [lsort -integer $at]}] 1
expect "section: recipes" [regexp {netlist flows: \d+ nodes, \d+ pins, \d+ nets, [1-9]\d* recipes} \
    [join $lines \n]] 1
expect "section: loaded" [expr {[lsearch -glob $lines "Info (16678): Successfully loaded final database*"] >= 0}] 1
expect "section: partition outputs routed" [lsearch -regexp $lines {\((17912|17914)\)}] -1
expect "section: device alone" [lrange $lines end-2 end] [list "-- Device data alone" \
    "chips of korvane_bsg_instance: 1" "chips of korvane_bsg_instance: 1"]

# Default flows of the fitted chip: a second call before bsgi_flow_reset gets the hint, not an
# internal error.
set folder [file join $scratch flows]
exec $sample $folder --flat-final
set lines [in_shell flows "project_open [list $folder]
khd_design_load -snapshot final
bsgi_init_project
puts \"defaults: \[catch bsgi_flow_defaults message\] \$message\"
puts \"again: \[catch bsgi_flow_defaults message\] \$message\"
bsgi_flow_reset
puts \"after reset: \[catch bsgi_flow_defaults message\] \$message\"
bsgi_unload_project
khd_design_unload
project_close"]
expect "flows: defaults" [string trim [lsearch -inline -glob $lines "defaults: *"]] "defaults: 0"
expect "flows: again" [lsearch -inline -regexp $lines {^again: }] \
    "again: 1 flow hssi_tile is already tracked: bsgi_flow_reset first"
expect "flows: after reset" [string trim [lsearch -inline -glob $lines "after reset: *"]] "after reset: 0"

set folder [file join $scratch default]
exec $sample $folder
set lines [in_shell default "project_open [list $folder]
puts \"loaded: \[khd_design_load -snapshot final\]\"
project_close"]
expect "default: no flat block at final" [lrange $lines end-1 end] [list \
    "Error (16546): Cannot load final database - ensure all earlier stages of the compiler have completed." \
    "loaded: 0"]

# The simplifier's commands check what the user typed before the bridge sees it: names that are no
# block, port or configuration-bit instance, kinds and segments the block lacks, wrong argument counts.
set folder [file join $scratch simplify]
exec $sample $folder --flat-final
set lines [in_shell simplify "project_open [list $folder]
khd_design_load -snapshot final
bsgi_init_project
bsgi_flow_defaults
bsgi_flow_add instance:LAB_X0_Y0_N0
bsgi_netlist_new f
bsgi_run_flows f
foreach command {
    {bsgi_optimize f} {bsgi_optimize nope} {bsgi_optimize} {bsgi_rename_pins f} {bsgi_rename_pins nope}
    {bsgi_port_used f LAB_X0_Y0_N0 i0.0} {bsgi_port_used f nope i0.0} {bsgi_port_used f LAB_X0_Y0_N0 nope}
    {bsgi_port_used nope LAB_X0_Y0_N0 i0.0} {bsgi_port_used f LAB_X0_Y0_N0}
    {bsgi_segment_bits LAB_X0_Y0_N0 3 1} {bsgi_segment_bits LAB_X0_Y0_N0 3 2} {bsgi_segment_bits LAB_X0_Y0_N0 7 0}
    {bsgi_segment_bits LAB_X0_Y0_N0 3 -1} {bsgi_segment_bits LAB_X0_Y0_N0 99999999999 0}
    {bsgi_segment_bits nope 3 0} {bsgi_segment_bits LAB_X0_Y0_N0 3}
} {
    puts \"\[lindex \$command 0\]: \[catch \$command message\] \$message\"
}
bsgi_unload_project
khd_design_unload
project_close"]
foreach line {
    "bsgi_optimize: 0 "
    "bsgi_optimize: 1 no netlist nope"
    "bsgi_optimize: 1 usage: bsgi_optimize name"
    "bsgi_rename_pins: 0 "
    "bsgi_rename_pins: 1 no netlist nope"
    "Block name is LAB_X0_Y0_N0"
    "Port name is i0.0"
    "port used: 0"
    "bsgi_port_used: 1 Cannot find block in the netlist, please check the name!"
    "bsgi_port_used: 1 Cannot find port on the block, please check the name!"
    "bsgi_port_used: 1 no netlist nope"
    "bsgi_port_used: 1 usage: bsgi_port_used name block port"
    "segment 3/1 of LAB_X0_Y0_N0: xxx"
    "no segment 3/2 of LAB_X0_Y0_N0"
    "no segment 7/0 of LAB_X0_Y0_N0"
    "bsgi_segment_bits: 1 no configuration-bit instance nope"
    "bsgi_segment_bits: 1 usage: bsgi_segment_bits block kind segment"
} {
    expect "simplify: $line" [expr {[string trim $line] in [lmap l $lines {string trim $l}]}] 1
}
expect "simplify: bad numbers" [llength [lsearch -all -glob $lines \
    "bsgi_segment_bits: 1 usage: bsgi_segment_bits block kind segment (kind and segment are numbers)"]] 2
file delete -force $scratch
puts "bridge fitted: $problems problems"
