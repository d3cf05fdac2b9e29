# The assembly of the sample's synthesized snapshot, the default fitter flow on the sample project, then
# the assembly of its final snapshot in the same shell: the load checks that the routing carries every
# partition output, and the assembly succeeds. The two snapshots are two designs: two images and two
# design hashes; the JTAG ID file beside the SOF lists the part's identifiers.
#
#   korvane_shell fitter_flow_assembly_test.tcl SAMPLE_WRITER FOLDER FLOW_SCRIPT
lassign $argv sample_writer folder flow_script
source [file join [file dirname [info script]] host_test_support.tcl]
fresh_fitter_sample $sample_writer $folder $flow_script

proc assemble {folder snapshot} {
    global checksum hash
    project_open $folder
    kcu_report_framework -app_name Compile -prepare
    report_output_directory $folder
    file delete [file join $folder jtag_id.txt]
    set assembly [run [list asm_assemble_design -snapshot $snapshot]]
    expect "$snapshot assembly code" [lindex $assembly 0] 0
    expect "$snapshot assembly result" [regexp {asm_assemble result: 0\n} [lindex $assembly 1]] 1
    set checksum($snapshot) ""
    set hash($snapshot) ""
    regexp {Checksum *\| *(0x[0-9A-F]{8})} [lindex $assembly 1] -> checksum($snapshot)
    regexp {Design hash *\| *([0-9A-F]*)} [lindex $assembly 1] -> hash($snapshot)
    expect "$snapshot design hash digits" [string length $hash($snapshot)] 32
    set f [open [file join $folder jtag_id.txt]]
    expect "$snapshot JTAG IDs" [read $f] "0x02B150DD,0x02B050DD"
    close $f
    project_close
}

assemble $folder synthesized

project_open $folder
kcu_report_framework -app_name Compile -prepare
expect "default flow" [run run_default_fitter_flow] {0 {}}
project_close

assemble $folder final
expect "different checksums" [expr {$checksum(final) ne $checksum(synthesized)}] 1
expect "different design hashes" [expr {$hash(final) ne $hash(synthesized)}] 1
file delete -force $folder
puts "fitter flow assembly: $problems problems"
