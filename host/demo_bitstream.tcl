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

bitstream_part "-- Atom import" {
bsgi_netlist_new a
bsgi_import a
bsgi_netlist_info a
bsgi_netlist_new r
bsgi_import r -routing
bsgi_netlist_info r
bsgi_netlist_report a -node bs_cell -node bs_reg -node bs_ram -pin dio -pin uib_dq -properties
}
