# The demo's assembler section run in a shell of its own: its part on PR option data and programming files
# shows the CvP hash the scripting layer reports, the PR option section after "OPTIONS", the raw binary file
# made from the partially masked SOF, and a missing key file named with its full path, the assembly failing
# with no file written.
#
#   korvane_shell demo_assembler_pr_test.tcl SAMPLE_WRITER DEMO_DIR SCRATCH
lassign $argv sample demo_here scratch
source [file join [file dirname [info script]] host_test_support.tcl]
file delete -force $scratch
file mkdir $scratch
set driver [file join $scratch driver.tcl]
set f [open $driver w]
puts $f [list cd $scratch]
puts $f [list set sample $sample]
puts $f [list set tmp $scratch]
puts $f [list source [file join $demo_here demo_support.tcl]]
puts $f {package require ::korvane::kcu}
puts $f [list source [file join $demo_here demo_assembler.tcl]]
close $f
set output [exec [info nameofexecutable] $driver 2>@1]
set part [string range $output [string first "-- PR option data and programming files" $output] end]
# The part ends where the next one begins.
if {[set next [string first "\n-- HPS hand-off and sector options" $part]] >= 0} {
    set part [string range $part 0 $next]
}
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
expect "no file written after the missing key file" [regexp {written: } $failed] 0
expect "PR_OPTIONS after OPTIONS" [regexp {OPTIONS section: 1 10 [0-9]+ bytes\nPR_OPTIONS section: 1 11 [0-9]+ bytes} $part] 1
file delete -force $scratch
puts "demo assembler pr: $problems problems"
