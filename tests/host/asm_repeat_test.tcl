# The assembler's commands from the shell: a loaded design assembled twice gives the same SOF checksum; an
# assembly that writes no SOF is an error that still shows the run's value; asm_process_sof refuses what
# is no readable SOF; the routing dump never writes through a link in the output folder.
#
#   korvane_shell asm_repeat_test.tcl SAMPLE_WRITER FOLDER
lassign $argv sample_writer folder
source [file join [file dirname [info script]] host_test_support.tcl]
file delete -force $folder
file mkdir $folder

# The image checksum the project's SOF states (the receipt's file checksum also covers the debug files'
# times).
proc image_checksum {dir} {
    set f [open [lindex [glob -directory $dir *.sof] 0] rb]
    set text [read $f]
    close $f
    if {[regexp {\nchecksum (0x[0-9A-F]{8})\n} $text -> checksum]} {
        return $checksum
    }
    return ""
}
proc open_sample {dir} {
    project_open $dir
    package require ::korvane::kcu
    kcu_report_framework -app_name Compile -prepare
    report_output_directory $dir
}

# A link where the routing dump goes (first: the dumper serves the first design of a process): the dump
# is refused and the link's target kept.
exec $sample_writer $folder/dump --flat-final
set f [open $folder/victim.txt w]
puts -nonewline $f "victim"
close $f
file link -symbolic $folder/dump/sample_top.asmre $folder/victim.txt
set here [pwd]
cd $folder/dump
open_sample $folder/dump
run asm_assemble_design
set dumped [run {asm_dump_re_network -snapshot final pre_asm mcfs}]
project_close
cd $here
set f [open $folder/victim.txt r]
expect "victim kept" [read $f] "victim"
close $f
expect "link kept" [file type $folder/dump/sample_top.asmre] link

# Two assemblies of one loaded design.
exec $sample_writer $folder/twice --pr-regions
open_sample $folder/twice
khd_design_load -snapshot synthesized
khd_reread_global_assignments
set first [run {asm_assemble_design -snapshot synthesized}]
set first_checksum [image_checksum $folder/twice]
set second [run {asm_assemble_design -snapshot synthesized}]
set second_checksum [image_checksum $folder/twice]
set sections [run asm_vsections]
khd_design_unload
project_close
expect "first assembly" [lindex $first 0] 0
expect "second assembly" [lindex $second 0] 0
expect "a checksum" [regexp {^0x} $first_checksum] 1
expect "same checksum" $second_checksum $first_checksum
expect "one build's sections" [llength [regexp -all -line -inline {^OPTIONS section} [lindex $sections 1]]] 4

# A key file that does not exist: the option data fails and nothing is written.
exec $sample_writer $folder/nokey
set f [open $folder/nokey/sample.ksf a]
puts $f "set_global_assignment -name PROGRAMMING_BITSTREAM_AUTHENTICATION_KEY_FILE \"$folder/nokey/none.kky\""
close $f
open_sample $folder/nokey
khd_design_load -snapshot synthesized
khd_reread_global_assignments
set failed [run {asm_assemble_design -snapshot synthesized}]
khd_design_unload
project_close
expect "failed assembly code" [lindex $failed 0] 1
expect "failed assembly value" [regexp {^asm_assemble result: 0\n} [lindex $failed 1]] 1
expect "failed assembly reason" [regexp {no SOF: the assembly failed} [lindex $failed 1]] 1
expect "nothing written" [glob -nocomplain $folder/nokey/*.sof] {}

# What asm_process_sof refuses before any work.
set f [open $folder/huge.sof w]
fconfigure $f -translation binary
puts -nonewline $f "KORVANE-SOF 1\npart x\nimage 1073741824\n0123456789"
close $f
foreach {what sof} [list missing $folder/none.sof device /dev/zero "declared 1 GiB" $folder/huge.sof] {
    set answer [run [list asm_process_sof $sof $folder/none.xml]]
    expect "$what: code" [lindex $answer 0] 1
    expect "$what: reason" [lindex $answer 1] "cannot read $sof: no readable SOF"
}

file delete -force $folder
puts "asm repeat: $problems problems"
