# The demo's assembler section run in a shell of its own: its part on SDM option data assembles the loaded
# design a second time with the first's checksum, and shows the conflicting sample's failed assembly with
# the run's value and no file written.
#
#   korvane_shell demo_assembler_sdm_test.tcl SAMPLE_WRITER DEMO_DIR SCRATCH
lassign $argv sample demo_here scratch
source [file join [file dirname [info script]] host_test_support.tcl]
set part [demo_assembler_part $sample $demo_here $scratch "SDM option data"]
expect "part shown" [string match "-- SDM option data*" $part] 1
expect "a checksum" [regexp {SOF image checksum: (0x[0-9A-F]{8})\n} $part -> first] 1
expect "assembled again with the first's checksum" \
    [regexp {assembled again: SOF image checksum (0x[0-9A-F]{8})\n} $part -> again] 1
if {[info exists first] && [info exists again]} {
    expect "same checksum" $again $first
}
expect "conflict fails with the run's value" \
    [regexp {Error \(19989\)[^\n]*\n(.*\n)?asm_assemble result: 0\nno SOF: the assembly failed} $part] 1
file delete -force $scratch
puts "demo assembler sdm: $problems problems"
