# The demo's FCL checks, run in a shell of its own, and the FCL commands' refusals: usage texts before
# anything else, then the missing bridge project, then a file that does not open.
#
#   korvane_shell bridge_fcl_test.tcl SAMPLE_WRITER DEMO_DIR SCRATCH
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
source [list [file join $demo_here demo_bitstream.tcl]]"]
# The part's lines, up to the next part.
set first [lsearch -exact $lines "-- FCL checks"]
expect "section: the part" [expr {$first >= 0}] 1
set part [lrange $lines $first end]
set next [lsearch -glob [lrange $part 1 end] "-- *"]
if {$next >= 0} {
    set part [lrange $part 0 $next]
}
foreach text {
    "process file_Stream successfully"
    "WARNING: Block zz_unknown_r1_c1{unknown} is not in KORVANE and the number of ports on it is 1"
    "Port connectivity for LAB_X0_Y1_N0:o0.0 in fcl and fcd is "
    "inside fcl ports dumper"
    "DYGR_DUMP: "
    "Block name is LAB_X0_Y0_N0"
    "On block ft_tr_red_0, there are following FCL ports"
    "Running bsgi_check_block_type_connectivity"
    "FCL and FCD "
} {
    expect "section: $text" [expr {[lsearch -glob $part "*[string map {\[ \\\[ \] \\\] * \\* ? \\?} $text]*"] >= 0}] 1
}
expect "section: the file is removed" [file exists [file join $scratch sample.fcl]] 0

# Refusals.
set fcl [file join $scratch refusals.fcl]
set f [open $fcl w]
puts $f "w a:x b:y"
close $f
set lines [in_shell refusals [string map [list @FCL@ [list $fcl] @SCRATCH@ [list $scratch]] {
set fcl @FCL@
foreach command {
    {bsgi_check_connectivities}
    {bsgi_check_connectivities a b}
    {bsgi_check_single_port_connectivity @FCL@ blk}
    {bsgi_check_single_port_connectivity @FCL@ blk x y}
    {bsgi_check_single_block_connectivity @FCL@}
    {bsgi_check_block_type_connectivity}
    {bsgi_check_ports_on_single_block @FCL@ a b}
    {bsgi_dump_connectivities_on_single_block @FCL@ a b}
    {bsgi_dump_dygr_fcd_port_connectivity a}
    {bsgi_dump_fcl_ports_on_single_block @FCL@}
    {bsgi_dump_single_port_connectivity @FCL@ a}
    {bsgi_dump_single_port_connectivity @FCL@ a \[}
    {bsgi_dump_single_port_connectivity @FCL@ a x\[\]}
    {bsgi_check_connectivities @FCL@}
    {bsgi_dump_dygr_fcd_port_connectivity a x}
} {
    puts "[lindex $command 0]: [catch $command message] $message"
}
}]]
foreach line {
    "bsgi_check_connectivities: 1 usage: bsgi_check_connectivities file"
    "bsgi_check_single_port_connectivity: 1 usage: bsgi_check_single_port_connectivity file block port"
    "bsgi_check_single_block_connectivity: 1 usage: bsgi_check_single_block_connectivity file block"
    "bsgi_check_block_type_connectivity: 1 usage: bsgi_check_block_type_connectivity file ?block ...?"
    "bsgi_check_ports_on_single_block: 1 usage: bsgi_check_ports_on_single_block file block"
    "bsgi_dump_connectivities_on_single_block: 1 usage: bsgi_dump_connectivities_on_single_block file block"
    "bsgi_dump_dygr_fcd_port_connectivity: 1 usage: bsgi_dump_dygr_fcd_port_connectivity block port"
    "bsgi_dump_fcl_ports_on_single_block: 1 usage: bsgi_dump_fcl_ports_on_single_block file block"
    "bsgi_dump_single_port_connectivity: 1 usage: bsgi_dump_single_port_connectivity file block port"
    "bsgi_check_connectivities: 1 no bridge project: call bsgi_init_project first"
    "bsgi_dump_dygr_fcd_port_connectivity: 1 no bridge project: call bsgi_init_project first"
} {
    expect "refusal: $line" [expr {$line in $lines}] 1
}
expect "refusal: usage of the port texts" [llength [lsearch -all -glob $lines \
    "bsgi_dump_single_port_connectivity: 1 usage: bsgi_dump_single_port_connectivity file block port*"]] 3

# With the bridge's project open: files that do not open.
set dir [file join $scratch refusal_sample]
exec $sample $dir --flat-final
set missing [file join $scratch missing.fcl]
set lines [in_shell open_refusals [string map [list @DIR@ [list $dir] @MISSING@ [list $missing] \
    @SCRATCH@ [list $scratch]] {
project_open @DIR@
khd_design_load -snapshot final
bsgi_init_project
foreach command {
    {bsgi_check_connectivities @MISSING@}
    {bsgi_check_single_port_connectivity @MISSING@ a b}
    {bsgi_dump_fcl_ports_on_single_block @SCRATCH@ a}
} {
    puts "[lindex $command 0]: [catch $command message] $message"
}
bsgi_unload_project
khd_design_unload
project_close
}]]
expect "refusal: missing file" [expr {"bsgi_check_connectivities: 1 Can not open file $missing" in $lines}] 1
expect "refusal: missing file of a list" \
    [expr {"bsgi_check_single_port_connectivity: 1 Can not open file $missing" in $lines}] 1
expect "refusal: a folder" [expr {"bsgi_dump_fcl_ports_on_single_block: 1 Can not open file $scratch" in $lines}] 1
file delete -force $scratch
puts "bridge fcl: $problems problems"
