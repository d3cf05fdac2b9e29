# The bridge's routing flow in the demo's bitstream section, each step in a shell of its own: the
# borrowed-bit nets file of the sample device read once and its used pair connected, the clean-up of
# the netlist; the borrowed-bit file writer and the clean-up command refuse what they cannot take.
#
#   korvane_shell bridge_routing_test.tcl SAMPLE_WRITER DEMO_DIR SCRATCH
lassign $argv sample demo_here scratch
source [file join [file dirname [info script]] host_test_support.tcl]
file delete -force $scratch
file mkdir $scratch
set shell [info nameofexecutable]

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
set demo_scratch [list $scratch]
source [list [file join $demo_here demo_support.tcl]]
source [list [file join $demo_here demo_bitstream.tcl]]"]
set routing [lsearch -exact $lines "-- Routing flow"]
expect "routing part" [expr {$routing >= 0}] 1
set part [lrange $lines $routing end]
expect "loading line once" [llength [lsearch -all -glob $part "Loading borrowed bit nets file: \"*\""]] 1
expect "loading line path" [llength [lsearch -all -glob $part \
    "Loading borrowed bit nets file: \"*/not_shipped/devinfo/10nm/bcm_sim_fcd/vt6/ddb_bsgi_borrowed_bit_nets\""]] 1
expect "used pair" [llength [lsearch -all -exact $part \
    "BSG_CREATE_NET_OP ALM_X1_Y1_N1:i12.0\[0\] ALM_X1_Y2_N1:i8.0\[0\]"]] 1
expect "unused lender" [llength [lsearch -all -glob $part "*LAB_X0_Y0_N0:o0.0*"]] 0
# The trace of mix[0]'s routed net from its pin o9.0 over the routing block's programmable edge to r[0]'s
# pin i8.0: its account and the two nets it makes through the block.
expect "trace account" [expr {[lsearch -glob $part "Begin of trace from parent -- node_id: *"] >= 0}] 1
foreach line {
    "- Parent_RE is top level with port: ALM_X1_Y1_N1:o9.0\[0\]"
    "Parent_RE is not top level and not routing, Node_RE is routing and enabled"
    "WARNING: Number of output ports is 2 for BLOCK RT_X0_Y0_N2"
    "- Node_RE is top level with port: ALM_X1_Y2_N1:i8.0\[0\]"
    "BSG_CREATE_NET_OP RT_X0_Y0_N2:v4_in\[0\] ALM_X1_Y1_N1:o9.0\[0\]"
    "BSG_CREATE_NET_OP ALM_X1_Y2_N1:i8.0\[0\] RT_X0_Y0_N2:h4_out\[0\]"
} {
    expect "trace: $line" [expr {[lsearch -exact $part $line] >= 0}] 1
}
expect "trace nets once" [llength [lsearch -all -glob $part "BSG_CREATE_NET_OP RT_X0_Y0_N2:*"]] 1
expect "clean-up" [llength [lsearch -all -regexp $part {^clean-up of w: [0-9]+ ports set unconnected$}]] 1
expect "info" [llength [lsearch -all -glob $part "netlist w: * nodes, * pins, * nets, * recipes"]] 1

set file [file join $scratch bb]
set lines [in_shell commands "
foreach command {
    {bsgi_bb_nets_write}
    {bsgi_bb_nets_write [list $file] {A p\[0\] B q\[0\]} {A p\[1\] B}}
    {bsgi_bb_nets_write [list $file] {A p\[0\] B q\[0\] C}}
    {bsgi_bb_nets_write [list $file] {A {} B q\[0\]}}
    {bsgi_bb_nets_write [list $file/] {A p\[0\] B q\[0\]}}
    {bsgi_bb_nets_write [list $file] {A p\[0\] B q\[0\]} {B p\[0\] A q\[0\]} {A p\[1\] C q\[0\]}}
    {bsgi_bb_nets_write [list $file.empty]}
    {bsgi_routing_cleanup nope}
    {bsgi_routing_cleanup}
    {bsgi_netlist_new e}
    {bsgi_routing_cleanup e}
} {
    set code \[catch \$command message\]
    puts \"\[lindex \$command 0\]: \$code \$message\"
}"]
set usage "usage: bsgi_bb_nets_write file ?{borrower bport lender lport} ...?"
foreach line [list \
    "bsgi_bb_nets_write: 1 $usage" \
    "bsgi_bb_nets_write: 1 cannot write the borrowed-bit nets file $file/" \
    "borrowed-bit nets written: 3 nets" \
    "borrowed-bit nets written: 0 nets" \
    "bsgi_routing_cleanup: 1 no netlist nope" \
    "bsgi_routing_cleanup: 1 usage: bsgi_routing_cleanup name" \
    "clean-up of e: 0 ports set unconnected" \
] {
    expect "commands: $line" [expr {$line in $lines}] 1
}
expect "commands: malformed entries" [llength [lsearch -all -exact $lines "bsgi_bb_nets_write: 1 $usage"]] 4
expect "commands: written" [file exists $file.ddbx] 1
expect "commands: empty written" [file exists $file.empty.ddbx] 1
file delete -force $scratch
puts "bridge routing: $problems problems"
