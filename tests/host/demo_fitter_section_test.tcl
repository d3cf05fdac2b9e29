# The demo's fitter package section counts the package's commands also when an earlier section of the
# same demo process has loaded the package.
#
#   korvane_shell demo_fitter_section_test.tcl SAMPLE_WRITER DEMO_DIR SCRATCH
lassign $argv sample demo_here scratch
file delete -force $scratch
file mkdir $scratch
cd $scratch
set tmp $scratch
source [file join $demo_here demo_support.tcl]
package require ::korvane::kcu
package require ::korvane::fitter
source [file join $demo_here demo_fitter.tcl]
puts "demo fitter section done"
