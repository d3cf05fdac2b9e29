# The default fitter flow on the sample project, then the assembly of its final snapshot in the same
# shell: the load checks that the routing carries every partition output, and the assembly succeeds.
#
#   korvane_shell fitter_flow_assembly_test.tcl SAMPLE_WRITER FOLDER FLOW_SCRIPT
lassign $argv sample_writer folder flow_script
source [file join [file dirname [info script]] host_test_support.tcl]
fresh_fitter_sample $sample_writer $folder $flow_script

project_open $folder
kcu_report_framework -app_name Compile -prepare
expect "default flow" [run run_default_fitter_flow] {0 {}}
project_close

project_open $folder
kcu_report_framework -app_name Compile -prepare
set assembly [run asm_assemble_design]
expect "assembly code" [lindex $assembly 0] 0
expect "assembly result" [regexp {asm_assemble result: 0\n} [lindex $assembly 1]] 1
project_close
file delete -force $folder
puts "fitter flow assembly: $problems problems"
