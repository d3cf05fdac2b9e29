# bitbridge into the bitstream generator's netlist: the fitted sample's atoms, blocks and routing as
# the generator's nodes. The bridge's singletons serve the first device and design of a process, so
# each part runs in a shell of its own on a fresh sample loaded at "final".

puts "== Bitstream-generator netlist of the fitted sample"

# Runs body in a child shell over a fresh --flat-final sample with the bridge's project open, after
# printing heading; prints what the child wrote.
proc bitstream_part {heading body} {
    global demo_scratch
    puts $heading
    set dir [demo_fresh_sample bitstream --flat-final]
    set step [file join $demo_scratch bitstream_step.tcl]
    write_file $step "project_open [list $dir]\nkhd_design_load -snapshot final\nbsgi_init_project\n$body\nbsgi_unload_project\nkhd_design_unload\nproject_close\n"
    catch {exec [info nameofexecutable] $step 2>@1} output
    puts [string trimright $output]
    file delete -force $dir $step
}

# The atoms as generator nodes (a normal and a routing import), a logic cell, a register, the RAM, the
# bidirectional and the UIB pin as the generator sees them; the device's DBCM block types, then one
# programmable edge of the routing block RT_X0_Y0_N2 (V4_X0 -> H4_X0Y0) and one plain edge
# (LAB_RE_X0Y0 -> H4_X0Y0) of the sample's device.
bitstream_part "-- Atom import" {
bsgi_netlist_new a
bsgi_import a
bsgi_netlist_info a
bsgi_netlist_new r
bsgi_import r -routing
bsgi_netlist_info r
bsgi_netlist_report a -node bs_cell -node bs_reg -node bs_ram -pin dio -pin uib_dq -properties
bsgi_dbcm_block_types
bsgi_routing_connect 2147483825 2147483763
bsgi_routing_connect 2147483715 2147483763
}

bitstream_part "-- Blocks used by the design" {
bsgi_flow_defaults
bsgi_used_blocks
bsgi_used_blocks -routing
}

# The normal flow's block nodes: la_lab blocks in the "bcm" flow, la_mlab blocks forced to "bits";
# their nodes' recipes, the port maps and the fixed-connection nets. The MLAB block MLAB_X6_Y5_N1 holds
# no atom and is imported as a single block. Then a LAB's intent attributes ("P_" parameters), its
# ports tied by the device's rule files (some on separate nets) and the MLAB's assembler bits.
bitstream_part "-- Normal flow" {
    bsgi_flow_add la_lab
    bsgi_flow_force_bits
    bsgi_flow_add la_mlab instance:MLAB_X6_Y5_N1
    bsgi_netlist_new n
    bsgi_run_flows n
    bsgi_netlist_info n
    bsgi_netlist_report n -node ALM_X1_Y1_N1 -node MLAB_X6_Y5_N1 -properties
}

# The routing flow: the used blocks with the routing block RT_X0_Y0_N2, the routing recipe with the
# trace account of mix[0]'s net from its pin o9.0 over the block's programmable edge to r[0]'s pin i8.0,
# the fixed-connection nets and the borrowed-bit nets; then the clean-up of the netlist.
bitstream_part "-- Routing flow" {
bsgi_flow_defaults
bsgi_netlist_new w
bsgi_run_flows w -routing
bsgi_routing_cleanup w
bsgi_netlist_info w
}

# The atoms of LAB_X2_Y4_N0, whose logic cell is driven from LAB_X2_Y5_N0: the extended dump takes that
# LAB's atoms in.
bitstream_part "-- Atom JSON dump, extended along the drivers of its logic cells" {
    foreach option {{} -extend} {
        bsgi_extract_json {*}$option lab.json LAB_X2_Y4_N0
        set f [open lab.json]
        set text [read $f]
        close $f
        file delete lab.json
        puts "json[string map {- { -}} $option] LAB_X2_Y4_N0: [regexp -all {"id":} $text] atoms"
    }
}

# The bridge's debug dumps: the block ports of the routing-element networks, the CRF tie-offs of a LAB,
# the routing graph from one of its ports, the fan-in and fan-out of two LABs' ports, then the atoms of
# a block as JSON extended along the drivers of its logic cells.
bitstream_part "-- Dumps" {
    bsgi_dump_re_block_mappings
    bsgi_dump_crf_tie_offs ALM_X1_Y2_N1
    bsgi_dump_dygr_connectivity ALM_X1_Y1_N1:d\[3\]\[1\]
    bsgi_dump_dygr_fcd_block_info ALM_X1_Y1_N1 ALM_X1_Y2_N1
    bsgi_extract_json -extend lab.json ALM_X1_Y1_N1
    set f [open lab.json]
    set text [read $f]
    close $f
    file delete lab.json
    puts "json lab.json: [string range $text 0 59]"
}
# An FCL file over the sample's blocks, written in the scratch folder: the device's fixed connection
# from ALM_X1_Y2_N1 to ALM_X0_Y4_N1, a port and a block the device lacks, a wrong destination (the device
# drives ALM_X1_Y2_N1:d[3][1], which no FCL end point can name), a feedthrough block with its port pairs,
# an hio block whose output drives and whose input is driven, a tie-off and comments. Then the checks of
# the whole file, a port and blocks that agree with the device, the block with the wrong destination, the
# port lists of a LAB that agrees with the device and of one without configuration data, and the dumps of
# a port, a block's ports and the device graph. Last the device's connection in a file with CR-LF ends and
# a trailing blank line, and a slip the checks refuse, followed by a good check.
bitstream_part "-- FCL checks" [string map [list @FCL@ [list [file join $demo_scratch sample.fcl]]] {
set fcl @FCL@
set f [open $fcl w]
puts -nonewline $f "# the fitted sample's blocks: the device's fixed connection between two LABs
w1 ALM_X1_Y2_N1:o0.0 ALM_X0_Y4_N1:i8.0
# a port the device lacks, a block it lacks, a wrong destination
w2 ALM_X1_Y1_N1:nowire\[2\] LAB_X0_Y0_N0:i0.0
w3 zz_unknown_r1_c1:q LAB_X0_Y0_N0:i0.0
w4 ALM_X1_Y1_N1:o0.0 ALM_X1_Y2_N1:i7.0
# the feedthrough block's pairs and the hio block
route r1 ALM_X0_Y4_N1:o0.0 ft_tr_red_0:hioin\[0\]
w5 ft_tr_red_0:corein\[0\] LAB_X0_Y1_N0:i0.0
w6 iort_hio_r0_c0:hio_clkout\[0\] ft_tr_red_0:hioout\[0\]
w7 ft_tr_red_0:coreout\[0\] iort_hio_r0_c0:io_datain\[0\]
tieoff 1 tieoff:one LAB_X0_Y0_N0:d\[1\]
"
close $f
bsgi_check_connectivities $fcl
bsgi_check_single_port_connectivity $fcl ALM_X1_Y2_N1 o0.0
bsgi_check_single_block_connectivity $fcl ALM_X0_Y4_N1
bsgi_check_single_block_connectivity $fcl ALM_X1_Y2_N1
bsgi_check_block_type_connectivity $fcl ALM_X0_Y4_N1 LAB_X0_Y1_N0
bsgi_check_ports_on_single_block $fcl ALM_X0_Y4_N1
bsgi_check_ports_on_single_block $fcl LAB_X0_Y0_N0
bsgi_dump_single_port_connectivity $fcl ALM_X1_Y2_N1 o0.0
bsgi_dump_fcl_ports_on_single_block $fcl ft_tr_red_0
bsgi_dump_dygr_fcd_port_connectivity ALM_X1_Y2_N1 o0.0
# The device's connection again, with CR-LF line ends and a trailing blank line: checked without a warning.
set crlf [file join [file dirname $fcl] sample_crlf.fcl]
set f [open $crlf w]
fconfigure $f -translation binary
puts -nonewline $f "w1 ALM_X1_Y2_N1:o0.0 ALM_X0_Y4_N1:i8.0\r\n\r\n"
close $f
puts "CR-LF file:"
bsgi_check_connectivities $crlf
# A slip is refused with the file and the line; the shell goes on with the next check.
set f [open $crlf w]
puts -nonewline $f "w1 ALM_X1_Y2_N1:o0.0 ALM_X0_Y4_N1:i8.0\nw2 ALM_X1_Y2_N1\n"
close $f
puts "refused: [catch {bsgi_check_connectivities $crlf} message] [string map [list [file dirname $crlf]/ {}] $message]"
bsgi_check_single_port_connectivity $fcl ALM_X1_Y2_N1 o0.0
file delete $crlf
file delete $fcl
}]
