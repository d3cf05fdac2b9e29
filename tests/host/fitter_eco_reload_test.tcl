# A later create_fitter_netlist for route with the snapshot routed asks for an incremental load of the
# route stage, which a loaded design cannot take: the shell running it refuses with a clear error and
# lives. The shell is a child of this one.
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
    delete_fitter_netlist
    project_close
    exit 0
}
file delete -force $folder
exec $sample_writer $folder
catch {exec [info nameofexecutable] [info script] $sample_writer $folder child 2>@1} output
set refusal {ERROR: The fitter netlist is already loaded at the "planned" snapshot; an incremental load needs a new fitter netlist.}
if {[string match "*child survived: $refusal*" $output] && ![string match "*Internal Error*" $output]} {
    puts "eco reload: refused"
} else {
    puts "eco reload: unexpected end:\n$output"
}
file delete -force $folder
