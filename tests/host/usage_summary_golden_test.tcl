# The sample's resource usage summary (fitter report panel 4) against the golden text beside this
# script: its name, its header and its sections in order.
#
#   korvane_shell usage_summary_golden_test.tcl SAMPLE_WRITER FOLDER GOLDEN
lassign $argv sample_writer folder golden
file delete -force $folder
exec $sample_writer $folder
project_open $folder
package require ::korvane::kcu
kcu_report_framework -app_name Compile -prepare
khd_design_load -snapshot synthesized -type normal
set tree [rpt_collect_panels -success 1 4]
khd_design_unload
project_close
file delete -force $folder

# The panel's name line and its rows, one level below it in the folder tree.
set lines [split $tree \n]
set start [lsearch -regexp $lines {^ *Fitter Resource Usage Summary$}]
if {$start < 0} {
    puts "usage summary golden: no panel 4 in\n$tree"
    exit 1
}
set name [lindex $lines $start]
set indent [expr {[string length $name] - [string length [string trimleft $name]] + 2}]
set prefix [string repeat " " $indent]
set panel [list [string trimleft $name]]
foreach line [lrange $lines [expr {$start + 1}] end] {
    if {[string range $line 0 [expr {$indent - 1}]] ne $prefix} {
        break
    }
    lappend panel [string range $line $indent end]
}
set text [join $panel \n]
set in [open $golden]
set want [string trimright [read $in] \n]
close $in
if {$text eq $want} {
    puts "usage summary golden: match"
} else {
    puts "usage summary golden: differs\n--- got\n$text\n--- want\n$want"
}
