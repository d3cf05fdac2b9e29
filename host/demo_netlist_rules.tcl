# Netlist and directive rules on a loaded sample: the load's check chain leaves its boundary-port
# summary and the flat block's predecessor listing among the debug lines; the partition directive
# rules with a command-line "preserve" value that names no snapshot.

puts "== Netlist and directive rules of the sample project"
set rules_dir [demo_fresh_sample netlist_rules]
project_open $rules_dir
khd_debug_lines -clear
puts "Loaded: [khd_design_load -snapshot synthesized]"
foreach line [khd_debug_lines "check_hierarchical_connections found*"] {
    puts $line
}
foreach line [lrange [khd_debug_lines -clear "*predecessor*"] 0 1] {
    puts $line
}
puts "Directive rules with \"preserve core\": [khd_check_directives -preserve core]"
khd_design_unload
khd_design_close
project_close
file delete -force $rules_dir
