# bitbridge: the bitstream-generator bridge on a sample whose fitted snapshot holds the flat block, loaded
# at "final": the bridge's project over the loaded design, what its proxy sees (design, device, the three
# routing-element networks, the configuration-bit data) and the atoms imported into a netlist of the
# bitstream generator, whose pins' I/O buffers the simplifier bypasses. Then the listed flows over the device's default block types and two blocks
# enabled by name: block nodes, the port maps of their atoms and the fixed connections, one recipe per
# step; the routing flow runs twice in a shell of its own. Last, the family-48 test part loaded alone in a shell of its own, twice: its
# chip is made once.

puts "== Bitstream-generator bridge on the fitted sample"
set bridge_dir [demo_fresh_sample bridge --flat-final]
project_open $bridge_dir
khd_design_load -snapshot final
bsgi_init_project
bsgi_proxy_info
bsgi_netlist_new n
bsgi_import n
bsgi_netlist_info n
# The simplifier joins each pin's I/O buffer into the pin's net: the input buffer of din[0] goes.
bsgi_optimize n
bsgi_netlist_info n
puts "input buffer of din\[0\] after the simplifier: [expr {[catch {bsgi_netlist_report n -node {din[0]~ibuf}}] ? {gone} : {kept}}]"

puts "-- Listed flows"
bsgi_flow_defaults
bsgi_flow_add instance:LAB_X0_Y0_N0 instance:LAB_X0_Y1_N0
bsgi_netlist_new flows
bsgi_run_flows flows
bsgi_netlist_info flows
bsgi_flow_reset

puts "-- Simplifier, configuration bits and exports"
bsgi_optimize flows
bsgi_netlist_info flows
bsgi_rename_pins flows
bsgi_netlist_info flows
bsgi_port_used flows LAB_X0_Y0_N0 i0.0
bsgi_segment_bits LAB_X0_Y0_N0 3 0
# -- exports
set bridge_here [pwd]
cd $demo_scratch
bsgi_used_uids
bsgi_dump_port_mapping
set port_map [open u2b2_top_level_port_map.txt]
puts "port map: [gets $port_map]"
close $port_map
bsgi_extract_json used_blocks.json LAB_X0_Y0_N0 LAB_X0_Y1_N0 ALM_X1_Y2_N1
set json [open used_blocks.json]
puts "atoms dumped: [regexp -all {"id":} [read $json]]"
close $json
bsgi_bb_nets_roundtrip [file join $demo_scratch bb_nets]
cd $bridge_here
bsgi_unload_project
khd_design_unload
project_close

# The routing flow on two netlists of one process.
set bridge_step [file join $demo_scratch bridge_routing.tcl]
write_file $bridge_step [string map [list @DIR@ [list $bridge_dir]] {project_open @DIR@
khd_design_load -snapshot final
bsgi_init_project
bsgi_flow_defaults
bsgi_flow_add instance:LAB_X0_Y0_N0 instance:LAB_X0_Y1_N0
set runs 0
foreach name {r1 r2} {
    bsgi_netlist_new $name
    if {[catch {bsgi_run_flows $name -routing} message]} {
        puts "routing flow on $name: $message"
    } else {
        incr runs
    }
}
puts "routing flows run: $runs"
bsgi_unload_project
khd_design_unload
project_close
}]
catch {exec [info nameofexecutable] $bridge_step 2>@1} output
puts [lindex [split [string trim $output] \n] end]
file delete -force $bridge_dir

puts "-- Device data alone"
set bridge_step [file join $demo_scratch bridge_device.tcl]
write_file $bridge_step "bsgi_load_device BK1_MINI_PART1\nbsgi_load_device BK1_MINI_PART1\n"
catch {exec [info nameofexecutable] $bridge_step 2>@1} output
puts $output
