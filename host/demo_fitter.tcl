# The fitter's Tcl package: loading it adds its commands; the netlist does not exist before a stage
# creates it, and an option prefix that fits two options is refused.
puts "== Fitter Tcl package"
set fitter_before [info commands]
set fitter_version [package require ::korvane::fitter]
set fitter_commands [lmap command [info commands] {
    if {$command in $fitter_before} continue
    set command
}]
puts "::korvane::fitter $fitter_version: [llength $fitter_commands] commands"
puts "fitter_netlist_exists [fitter_netlist_exists]"
catch {create_fitter_netlist -p x} fitter_error
puts $fitter_error
