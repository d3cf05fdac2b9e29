# The SDM option data from the shell: the section and summary commands refuse extra words and answer
# without a configuration-bit chip; a sample with CONF_DONE on SDM_IO16 assembles and stores its options; a
# sample with CONF_DONE on SDM_IO5 fails its assembly; the first sample assembles again in the same process.
#
#   korvane_shell asm_sdm_options_test.tcl SAMPLE_WRITER FOLDER
lassign $argv sample_writer folder
source [file join [file dirname [info script]] host_test_support.tcl]
file delete -force $folder
file mkdir $folder

foreach command {asm_vsections asm_options_summary} {
    expect "$command usage" [run "$command extra"] [list 1 "usage: $command"]
    expect "$command without a chip" [run $command] {1 {no configuration-bit chip: load a design first}}
}

proc sample_with_conf_done {dir pin} {
    global sample_writer
    exec $sample_writer $dir
    set f [open $dir/sample.ksf a]
    puts $f "set_global_assignment -name USE_CONF_DONE $pin"
    close $f
}
proc assemble {dir} {
    project_open $dir
    package require ::korvane::kcu
    kcu_report_framework -app_name Compile -prepare
    khd_design_load -snapshot synthesized
    khd_reread_global_assignments
    set result [list [run {asm_assemble_design -snapshot synthesized}] [run asm_vsections] \
                    [run asm_options_summary]]
    khd_design_unload
    project_close
    return $result
}
sample_with_conf_done $folder/good SDM_IO16
sample_with_conf_done $folder/conflict SDM_IO5
lassign [assemble $folder/good] assembly sections summary
expect "first assembly" [regexp {asm_assemble result: 0\n.*written: } [lindex $assembly 1]] 1
# The build's section, then one again for each hash the scripting layer hands back (CvP, I/O, HPIO).
expect "sections" [llength [regexp -all -line -inline {^OPTIONS section: 1 10 [0-9]+ bytes$} \
                                [lindex $sections 1]]] 4
expect "summary" [lindex $summary 1] \
    "options: scheme 0, 17 pin-mux entries, 1 features, 6 HSSI sectors, 0 core sectors, cvp_capable 0"
lassign [assemble $folder/conflict] assembly sections
expect "conflict result" [regexp {asm_assemble result: 0(\n|$)} [lindex $assembly 1]] 1
expect "conflict is an error" [lindex $assembly 0] 1
expect "options kept for inspection" [regexp {^OPTIONS section: 1 10 } [lindex $sections 1]] 1
expect "conflict writes no SOF" [regexp {written: } [lindex $assembly 1]] 0
lassign [assemble $folder/good] assembly sections
expect "assembled again" [regexp {written: } [lindex $assembly 1]] 1
expect "sections again" [regexp {^OPTIONS section: 1 10 } [lindex $sections 1]] 1
file delete -force $folder
puts "asm sdm options: $problems problems"
