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

bitstream_part "-- Routing flow" {
bsgi_flow_defaults
bsgi_netlist_new w
bsgi_run_flows w -routing
bsgi_routing_cleanup w
bsgi_netlist_info w
}

bitstream_part "-- Atom JSON dump, extended along the drivers of its logic cells" {
    bsgi_extract_json -extend lab.json ALM_X1_Y1_N1
    set f [open lab.json]
    set text [read $f]
    close $f
    file delete lab.json
    puts "json lab.json: [string range $text 0 59]"
}

# The bridge's debug dumps: the block ports of the routing-element networks, the CRF tie-offs of a LAB,
# the routing graph from one of its ports, the fan-in and fan-out of two LABs' ports, then the atoms of
# a block as JSON extended along the drivers of its logic cells.
bitstream_part "-- Dumps" {
    bsgi_dump_re_block_mappings
    bsgi_dump_crf_tie_offs LAB_X0_Y0_N0
    bsgi_dump_dygr_connectivity LAB_X0_Y0_N0:i0.0\[0\]
    bsgi_dump_dygr_fcd_block_info LAB_X0_Y0_N0 LAB_X0_Y1_N0
    bsgi_extract_json -extend lab.json ALM_X1_Y1_N1
    set f [open lab.json]
    set text [read $f]
    close $f
    file delete lab.json
    puts "json lab.json: [string range $text 0 59]"
}
