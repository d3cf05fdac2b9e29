# The demo's FCL checks, run in a shell of its own, with the seed of the FCL fuzz target that holds its
# file, and the FCL commands' refusals: usage texts before anything else, then the missing bridge
# project, then a file that does not open.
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
# Whether a line of the lines holds the text.
proc has_text {lines text} {
    expr {[lsearch -glob $lines "*[string map {\[ \\\[ \] \\\] * \\* ? \\?} $text]*"] >= 0}
}
foreach text {
    "process file_Stream successfully"
    "WARNING: Block zz_unknown_r1_c1{unknown} is not in KORVANE and the number of ports on it is 1"
    "Port connectivity for "
    "inside fcl ports dumper"
    "DYGR_DUMP: "
    "MISTAKE :ALM_X1_Y1_N1:o0.0 -> ALM_X1_Y2_N1:i7.0("
} {
    expect "section: $text" [has_text $part $text] 1
}
# The whole-file check, up to the single-port check: the device's own connection passes silently; the
# port and the block the device lacks, the wrong destination and the hio block's input are reported.
set whole [lrange $part 0 [lsearch -exact $part "Block name is ALM_X1_Y2_N1"]]
expect "whole file: the device's connection silent" \
    [expr {[has_text $whole "ALM_X1_Y2_N1:o0.0"] || [has_text $whole "ALM_X0_Y4_N1:i8.0"]}] 0
foreach line {
    "WARNING: Block zz_unknown_r1_c1{unknown} is not in KORVANE and the number of ports on it is 1"
    "WARNING: Port ALM_X1_Y1_N1:nowire[2] not in Korvane and the number of fanout is 1"
    "WARNING: Ports ALM_X1_Y1_N1:nowire[2] -> LAB_X0_Y0_N0:i0.0 Both ports of this FCL connection are not in Korvane (blocks exist)"
    "Mistake: FCL FCD mismatch file missing ALM_X1_Y1_N1:o0.0 -> ALM_X1_Y2_N1:d[3][1] with edge type DYGR_SUBGRAPH_FCD"
    "WARNING: Block ft_tr_red_0{unknown} is not in KORVANE and the number of ports on it is 4"
    "WARNING: Port iort_hio_r0_c0:io_datain[0] is not in Korvane"
} {
    expect "whole file: $line" [expr {$line in $whole}] 1
}
# The checks that agree with the device, the block with the wrong destination, the port lists of a
# configured LAB (its IHC ports without routing element left out) and of a LAB without configuration
# data, and the dumps.
foreach line {
    "Port connectivity for ALM_X1_Y2_N1:o0.0 in fcl and fcd is same"
    "FCL and FCD are identical"
    "FCL and FCD are not match to each other"
    "Block uid is ALM_X0_Y4_N1"
    "Block uid is LAB_X0_Y1_N0"
    "WARNING: Port LAB_X0_Y1_N0:i0.0 not in Korvane and the number of fanout is 0"
    "FCL and FCD are match"
    "block name is ALM_X0_Y4_N1"
    "size equal"
    "FCL and FCD data match for Block ALM_X0_Y4_N1"
    "block name is LAB_X0_Y0_N0"
    "size not matching"
    "FCL file has extra port LAB_X0_Y0_N0:d[1]"
    "FCL file has extra port LAB_X0_Y0_N0:i0.0"
    "No of fanout of block ALM_X1_Y2_N1 port o0.0 is 1"
    "ALM_X0_Y4_N1:i8.0[0]"
    "No fanin for block ALM_X1_Y2_N1 port o0.0"
    "On block ft_tr_red_0, there are following FCL ports"
    "port name hioin, bus index is 0, tie_off is -1,port type is NORMAL, is INOUT: 0"
    "DYGR_DUMP: found INPUT o0.0"
    "DYGR_DUMP: o0.0 num_fcd_fanout=1 (ALM_X0_Y4_N1:i8.0[0])"
} {
    expect "section: $line" [expr {$line in $part}] 1
}
# The port agrees without a finding: its verdict follows the loading lines. The block's feedthrough element,
# which the device does not confirm, is judged (a warning) before the block's verdict.
foreach {verdict before} {
    "Port connectivity for ALM_X1_Y2_N1:o0.0 in fcl and fcd is same" "Size of m_blocks map in processor is 9"
    "FCL and FCD are identical" "WARNING: Block ft_tr_red_0 Dest block not modeled in KORVANE"
} {
    set at [lsearch -exact $part $verdict]
    expect "section: before \"$verdict\"" [lindex $part [expr {$at - 1}]] $before
}
# The single-block check of ALM_X1_Y2_N1 names the wrong destination before its verdict; the block-type
# check's blocks agree.
set block [lsearch -exact $part "FCL and FCD are not match to each other"]
expect "section: wrong destination before the verdict" \
    [has_text [lrange $part [expr {$block - 1}] $block] "MISTAKE :ALM_X1_Y1_N1:o0.0 -> ALM_X1_Y2_N1:i7.0("] 1
expect "section: no failing block-type verdict" [expr {"FCL and FCD does not match" in $part}] 0
expect "section: the file is removed" [file exists [file join $scratch sample.fcl]] 0
# The CR-LF file passes without a warning; the slip is refused with its file and line, and the shell goes
# on with a check that agrees.
set crlf_at [lsearch -exact $part "CR-LF file:"]
set refused_at [lsearch -glob $part "refused: *"]
expect "section: CR-LF file checked" [expr {$crlf_at >= 0 && $refused_at > $crlf_at}] 1
expect "section: CR-LF file silent" \
    [llength [lsearch -all -glob [lrange $part $crlf_at $refused_at] "*WARNING*"]] 0
expect "section: the slip refused" [lindex $part $refused_at] \
    {refused: 1 sample_crlf.fcl, line 2: end point "ALM_X1_Y2_N1" has no port}
expect "section: a good check after the slip" [lindex $part end] \
    "Port connectivity for ALM_X1_Y2_N1:o0.0 in fcl and fcd is same"

# The demo's file is a seed of the FCL fuzz target: the seed holds the text the part writes.
set demo [open [file join $demo_here demo_bitstream.tcl]]
set demo_text [read $demo]
close $demo
set start [string first "puts -nonewline \$f \"" $demo_text [string first "\"-- FCL checks\"" $demo_text]]
set end [string first "\"\nclose \$f" $demo_text $start]
set written [subst -nocommands -novariables \
    [string range $demo_text [expr {$start + [string length "puts -nonewline \$f \""]}] [expr {$end - 1}]]]
set seed [open [file join $demo_here .. fuzz seeds bsgi_fcl demo_sample]]
expect "seed: the demo's file" [read $seed] $written
close $seed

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

# Slips in a file: each refused with the file (and line) while the shell lives, then a good check in the
# same shell. A blank line and CR-LF ends carry nothing.
set good_line "w1 ALM_X1_Y2_N1:o0.0 ALM_X0_Y4_N1:i8.0"
set slips {
    blank_crlf  {bsgi_check_connectivities} "\r\n@GOOD@\r\n\r\n   \t \n"
    empty       {bsgi_check_connectivities} ""
    comments    {bsgi_check_single_block_connectivity @F@ ALM_X1_Y2_N1} "# one\n# two\n"
    no_block    {bsgi_check_single_block_connectivity @F@ NOSUCH} "@GOOD@\n"
    no_block2   {bsgi_check_block_type_connectivity @F@ ALM_X1_Y2_N1 NOSUCH} "@GOOD@\n"
    no_block3   {bsgi_dump_fcl_ports_on_single_block @F@ NOSUCH} "@GOOD@\n"
    no_block4   {bsgi_check_single_port_connectivity @F@ NOSUCH o0.0} "@GOOD@\n"
    short_row   {bsgi_check_connectivities} "w1 rt_hio:hio_clkout ALM_X0_Y4_N1:i8.0\n"
    short_col   {bsgi_check_connectivities} "w1 rt_hio_r_c:hio_clkout ALM_X0_Y4_N1:i8.0\n"
    no_partner  {bsgi_check_connectivities} "@GOOD@\nw2 ALM_X0_Y4_N1:i8.0 ft_tr_red_0:hioin\[0\]\n"
    no_port     {bsgi_check_connectivities} "@GOOD@\nw2 ALM_X1_Y2_N1\n"
    colons      {bsgi_check_connectivities} "w1 ::\n"
    braces      {bsgi_dump_connectivities_on_single_block @F@ ALM_X1_Y2_N1} "w1 blk:\{\{\n"
    brackets    {bsgi_check_ports_on_single_block @F@ ALM_X1_Y2_N1} "w1 blk:\[\[\n"
    empty_index {bsgi_dump_single_port_connectivity @F@ ALM_X1_Y2_N1 o0.0} "w1 blk:p\[\]\n"
    empty_attrs {bsgi_check_single_port_connectivity @F@ ALM_X1_Y2_N1 o0.0} "w1 blk:p\{\}\n"
    negative    {bsgi_check_single_port_connectivity @F@ ZZ a(n)b} "w1 ZZ:a(n)b ft_tr_red_0:hioin\[0\]\nw2 ft_tr_red_0:corein\[0\] LAB_X0_Y1_N0:i0.0\n"
    twice       {bsgi_check_connectivities} "w1 ALM_X1_Y2_N1:o0.0 ALM_X0_Y4_N1:i8.0 ALM_X0_Y4_N1:i8.0\n@GOOD@\n@GOOD@\n"
    twice_port  {bsgi_check_single_port_connectivity @F@ ALM_X1_Y2_N1 o0.0} "@GOOD@\n@GOOD@\n"
    white_ends  {bsgi_check_connectivities} "@GOOD@\v\n@GOOD@\f \t\n"
}
set script "project_open [list $dir]\nkhd_design_load -snapshot final\nbsgi_init_project\n"
set good [file join $scratch good.fcl]
set f [open $good w]
puts $f $good_line
close $f
foreach {name command text} $slips {
    set path [file join $scratch $name.fcl]
    set f [open $path w]
    fconfigure $f -translation binary
    puts -nonewline $f [string map [list @GOOD@ $good_line] $text]
    close $f
    if {[llength $command] == 1} {
        lappend command $path
    }
    set command [string map [list @F@ [list $path]] $command]
    append script "puts \"$name: \[catch [list $command] message\] \$message\"\n"
    append script "puts \"good after $name: \[catch {bsgi_check_single_port_connectivity [list $good] ALM_X1_Y2_N1 o0.0} message\]\"\n"
}
append script "puts \"T4: \[catch {bsgi_dump_dygr_connectivity ALM_X1_Y1_N1:nosuch\\\[0\\\]} message\] \$message\"\n"
append script "puts \"good after T4: \[catch {bsgi_dump_dygr_connectivity ALM_X1_Y2_N1:o0.0} message\]\"\n"
append script "puts \"fcd_port: \[catch {bsgi_dump_dygr_fcd_port_connectivity ALM_X1_Y2_N1 nosuch} message\] \$message\"\n"
append script "puts \"good after fcd_port: \[catch {bsgi_dump_dygr_fcd_port_connectivity ALM_X1_Y2_N1 o0.0} message\]\"\n"
append script "puts \"fcd_block: \[catch {bsgi_dump_dygr_fcd_port_connectivity zz p} message\] \$message\"\n"
append script "puts \"good after fcd_block: \[catch {bsgi_dump_dygr_fcd_port_connectivity ALM_X1_Y2_N1 o0.0} message\]\"\n"
append script "bsgi_unload_project\nkhd_design_unload\nproject_close\n"
set lines [in_shell slips $script]
foreach {name refusal} [list \
    blank_crlf  "blank_crlf: 0 " \
    empty       "empty: 1 [file join $scratch empty.fcl]: no end point in the file" \
    comments    "comments: 1 [file join $scratch comments.fcl]: no end point in the file" \
    no_block    "no_block: 1 [file join $scratch no_block.fcl]: no block NOSUCH in the file" \
    no_block2   "no_block2: 1 [file join $scratch no_block2.fcl]: no block NOSUCH in the file" \
    no_block3   "no_block3: 1 [file join $scratch no_block3.fcl]: no block NOSUCH in the file" \
    no_block4   "no_block4: 1 [file join $scratch no_block4.fcl]: no block NOSUCH in the file" \
    short_row   "short_row: 1 [file join $scratch short_row.fcl], line 1: block name rt_hio has no row (<a>_<b>_r<row>_c<column>)" \
    short_col   "short_col: 1 [file join $scratch short_col.fcl], line 1: block name rt_hio_r_c has no row number (<a>_<b>_r<row>_c<column>)" \
    no_partner  "no_partner: 1 [file join $scratch no_partner.fcl], line 2: feedthrough port ft_tr_red_0:hioin\[0\] has no partner corein\[0\] in the file" \
    no_port     "no_port: 1 [file join $scratch no_port.fcl], line 2: end point \"ALM_X1_Y2_N1\" has no port" \
    colons      "colons: 1 [file join $scratch colons.fcl], line 1: end point \"::\" has no block name" \
    braces      "braces: 1 [file join $scratch braces.fcl], line 1: end point \"blk:\{\{\" has no port name" \
    brackets    "brackets: 1 [file join $scratch brackets.fcl], line 1: end point \"blk:\[\[\" has no port name" \
    empty_index "empty_index: 1 [file join $scratch empty_index.fcl], line 1: end point \"blk:p\[\]\" has an empty bus index" \
    empty_attrs "empty_attrs: 1 [file join $scratch empty_attrs.fcl], line 1: end point \"blk:p\{\}\" has empty attributes" \
    negative    "negative: 0 " \
    twice       "twice: 0 " \
    twice_port  "twice_port: 0 " \
    white_ends  "white_ends: 0 " \
    T4          "T4: 1 no port ALM_X1_Y1_N1:nosuch\[0\] on the device" \
    fcd_port    "fcd_port: 0 " \
    fcd_block   "fcd_block: 0 " \
] {
    expect "slip: $name" [expr {$refusal in $lines}] 1
    expect "slip: good check after $name" [expr {"good after $name: 0" in $lines}] 1
}
# The CR-LF file's check finds nothing: no warning with a byte 13 in a name.
set crlf [lrange $lines 0 [lsearch -glob $lines "blank_crlf: *"]]
expect "slip: CR-LF without a false warning" [llength [lsearch -all -glob $crlf "*WARNING*"]] 0
expect "slip: no byte 13 in the output" [llength [lsearch -all -glob $lines "*\r*"]] 0
expect "slip: the negative pin text is checked" \
    [expr {"Port connectivity for ZZ:a(n)b in fcl and fcd is different" in $lines}] 1
expect "slip: every good check agrees" \
    [llength [lsearch -all -exact $lines "Port connectivity for ALM_X1_Y2_N1:o0.0 in fcl and fcd is same"]] 20
# A connection listed twice, on one line or on two: the first copy is the device's connection, each
# further copy is checked on its own and gives its finding. A vertical tab or form feed ending a line is
# part of the last name, which the device lacks.
set sections {}
foreach {name previous} {twice negative twice_port twice white_ends twice_port} {
    dict set sections $name \
        [lrange $lines [lsearch -glob $lines "good after $previous: *"] [lsearch -glob $lines "$name: *"]]
}
expect "slip: twice, each further copy checked" [llength [lsearch -all -glob [dict get $sections twice] \
    "MISTAKE :ALM_X1_Y2_N1:o0.0 -> ALM_X0_Y4_N1:i8.0(*) connection not in Korvane"]] 3
expect "slip: twice_port is different" [expr {"Port connectivity for ALM_X1_Y2_N1:o0.0 in fcl and fcd is different" in \
    [dict get $sections twice_port]}] 1
foreach end [list \v \f] {
    expect "slip: white_ends keeps [scan $end %c] in the name" [llength [lsearch -all -glob \
        [dict get $sections white_ends] "WARNING: Port ALM_X0_Y4_N1:i8.0$end\\\[0\\\] not in Korvane*"]] 1
}
# The FCD port dump of a port the block lacks, and of a block the device lacks.
expect "fcd_port: the report of ID -1" [expr {"DYGR_DUMP: top level port not found nosuch" in $lines}] 1
set fcd_block [lrange $lines [lsearch -glob $lines "good after fcd_port: *"] [lsearch -glob $lines "fcd_block: *"]]
expect "fcd_block: the name lines and the block not in the device" [lrange $fcd_block end-3 end-1] \
    [list "block name is zz" "port name is p" "Block zzis not in KORVANE"]
file delete -force $scratch
puts "bridge fcl: $problems problems"
