# The synthesis executable: korvane_exe as "Analysis & Synthesis" loads the sample's design at
# "synthesized", prints the analysis-and-elaboration, partition "core" and final reports, and lists its
# results folder in reading order with core's resource usage summary; with the design-units dump on,
# the design units land in entity_units.json beside the project.
puts "== Synthesis reports of the sample project"
set synthesis_dir [demo_fresh_sample synthesis]
set korvane_exe [file join [file dirname [info nameofexecutable]] korvane_exe]
puts [exec $korvane_exe --synthesis [file join $synthesis_dir sample.kpf]]
set units_file [file join $synthesis_dir entity_units.json]
if {[file exists $units_file]} {
    set f [open $units_file]
    puts "entity_units.json: [read $f]"
    close $f
} else {
    puts "entity_units.json: not written"
}
file delete -force $synthesis_dir
