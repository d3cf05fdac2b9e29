# A later create_fitter_netlist for route with the snapshot routed loads the route stage incrementally,
# which a loaded design cannot follow: the shell running it stops with the internal error "!incr_op".
# The stopping shell is a child of this one.
#
#   korvane_shell fitter_eco_reload_test.tcl SAMPLE_WRITER FOLDER
lassign $argv sample_writer folder role
if {$role eq "child"} {
    package require ::korvane::fitter
    package require ::korvane::kcu
    project_open $folder
    kcu_report_framework -app_name Compile -prepare
    create_fitter_netlist
    commit_fitter_netlist -khd
    catch {create_fitter_netlist -stage route -snapshot routed} result
    puts "child survived: $result"
    exit 0
}
file delete -force $folder
exec $sample_writer $folder
catch {exec [info nameofexecutable] [info script] $sample_writer $folder child 2>@1} output
if {[string match "*Internal Error*!incr_op*" $output] && ![string match "*child survived*" $output]} {
    puts "eco reload: stopped at !incr_op"
} else {
    puts "eco reload: unexpected end:\n$output"
}
file delete -force $folder
