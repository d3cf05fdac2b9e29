# Netlist and directive rules on a loaded sample: the load's check chain leaves its boundary-port
# summary among the debug lines; the predecessor listing of the flat block; the partition directive
# rules with a command-line "preserve" value that names no snapshot.

puts "== Netlist and directive rules of the sample project"
set rules_dir [demo_fresh_sample netlist_rules]
project_open $rules_dir
khd_debug_lines -clear
if {[llength [info commands khd_design_load]]} {
    set loaded [khd_design_load -snapshot synthesized]
} else {
    set loaded [expr {[khd_design_open -snapshot synthesized] ne ""}]
}
puts "Loaded: $loaded"
foreach line [khd_debug_lines "check_hierarchical_connections found*"] {
    puts $line
}
khd_list_predecessors load synthesized
foreach line [lrange [khd_debug_lines -clear "*predecessor*"] 0 1] {
    puts $line
}
puts "Directive rules with \"preserve core\": [khd_check_directives -preserve core]"
if {[llength [info commands khd_design_unload]]} {
    khd_design_unload
}
khd_design_close
project_close
file delete -force $rules_dir
