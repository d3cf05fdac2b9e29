# The demo's assembler section run in a shell of its own: its part on the routing information of the
# fitted sample refuses a second dump in the demo's shell, dumps in child shells and shows the file's
# header lines and an unrouted record.
#
#   korvane_shell demo_assembler_asmre_test.tcl SAMPLE_WRITER DEMO_DIR SCRATCH
lassign $argv sample demo_here scratch
source [file join [file dirname [info script]] host_test_support.tcl]
set part [demo_assembler_part $sample $demo_here $scratch "Routing information of the fitted sample"]
expect "part shown" [string match "-- Routing information of the fitted sample*" $part] 1
set at 0
foreach text {"the routing dumper serves the first design of a process: start a new shell" "dump file: "
              "-- Korvane Assembler Routing Information" "-- Based on SOFTWARE Coordinates"
              " NO ROUTING BETWEEN TWO NODES<DEBUG>"} {
    set found [string first $text $part $at]
    expect "\"$text\" in order" [expr {$found >= 0}] 1
    if {$found >= 0} {
        set at $found
    }
}
file delete -force $scratch
puts "demo assembler asmre: $problems problems"
