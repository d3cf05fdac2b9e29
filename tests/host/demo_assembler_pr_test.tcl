# The demo's assembler section run in a shell of its own: its part on PR option data and programming files
# gives "pr" its PR parent's PR POF ID (no 20318), shows the CvP hash the scripting layer reports, the PR option section after "OPTIONS", the raw binary file
# made from the partially masked SOF, and a missing key file named with its full path, the assembly failing
# with no file written.
#
#   korvane_shell demo_assembler_pr_test.tcl SAMPLE_WRITER DEMO_DIR SCRATCH
lassign $argv sample demo_here scratch
source [file join [file dirname [info script]] host_test_support.tcl]
set part [demo_assembler_part $sample $demo_here $scratch "PR option data and programming files"]
expect "part shown" [string match "-- PR option data and programming files*" $part] 1
set at 0
foreach text {"Info (20553): Using CVP Hash " "PR_OPTIONS section: 1 11 " ".pr.rbf"
              "Error (20588): The specified file \"" "asm_assemble result: 0"} {
    set found [string first $text $part $at]
    expect "\"$text\" in order" [expr {$found >= 0}] 1
    if {$found >= 0} {
        set at $found
    }
}
set failed [string range $part [string first "Error (20588)" $part] end]
expect "the PR POF ID of the samples' settings: no 20318" [regexp {20318} $part] 0
expect "no file written after the missing key file" [regexp {written: } $failed] 0
expect "PR_OPTIONS after OPTIONS" [regexp {OPTIONS section: 1 10 [0-9]+ bytes\nPR_OPTIONS section: 1 11 [0-9]+ bytes} $part] 1
file delete -force $scratch
puts "demo assembler pr: $problems problems"
