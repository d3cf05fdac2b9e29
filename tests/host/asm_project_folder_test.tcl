# The assembly from a shell standing in another folder: a bare ASSEMBLER_OPTIONS_FILE name is found in
# the project's folder, and the SOF goes to the project's folder too, nothing to the shell's.
#
#   korvane_shell asm_project_folder_test.tcl SAMPLE_WRITER FOLDER
lassign $argv sample_writer folder
source [file join [file dirname [info script]] host_test_support.tcl]
file delete -force $folder
file mkdir $folder/elsewhere
exec $sample_writer $folder/p
set f [open $folder/p/opts.xml w]
puts $f {<?xml version="1.0" encoding="UTF-8"?>
<asm_options>
  <asm_assignments cmp="any" device="any" keyword="any">
    <netlist_spec source_netlist="post_map"/>
  </asm_assignments>
</asm_options>}
close $f
set f [open $folder/p/sample.ksf a]
puts $f "set_global_assignment -name ASSEMBLER_OPTIONS_FILE opts.xml"
close $f

set here [pwd]
cd $folder/elsewhere
host_ini_set asm_dump_options on
project_open ../p
package require ::korvane::kcu
kcu_report_framework -app_name Compile -prepare
set assembly [run {asm_assemble_design -snapshot synthesized}]
project_close
cd $here
expect "assembly code" [lindex $assembly 0] 0
expect "assembly result" [regexp {asm_assemble result: 0\n} [lindex $assembly 1]] 1
expect "options read" [file exists $folder/p/opts_debug.xml] 1
expect "sof in the project" [llength [glob -nocomplain $folder/p/*.sof $folder/p/*/*.sof]] 1
expect "files in the shell's folder" [glob -nocomplain -directory $folder/elsewhere *] {}
file delete -force $folder
puts "asm project folder: $problems problems"
