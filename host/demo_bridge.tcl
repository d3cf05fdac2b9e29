# bitbridge: the bitstream-generator bridge on a sample whose fitted snapshot holds the flat block, loaded
# at "final": the bridge's project over the loaded design, what its proxy sees (design, device, the three
# routing-element networks, the configuration-bit data) and the atoms imported into a netlist of the
# bitstream generator. Then the family-48 test part loaded alone in a shell of its own, twice: its chip
# is made once.

puts "== Bitstream-generator bridge on the fitted sample"
set bridge_dir [demo_fresh_sample bridge --flat-final]
project_open $bridge_dir
khd_design_load -snapshot final
bsgi_init_project
bsgi_proxy_info
bsgi_netlist_new n
bsgi_import n
bsgi_netlist_info n
bsgi_unload_project
khd_design_unload
project_close
file delete -force $bridge_dir

puts "-- Device data alone"
set bridge_step [file join $demo_scratch bridge_device.tcl]
write_file $bridge_step "bsgi_load_device BK1_MINI_PART1\nbsgi_load_device BK1_MINI_PART1\n"
catch {exec [info nameofexecutable] $bridge_step 2>@1} output
puts $output
