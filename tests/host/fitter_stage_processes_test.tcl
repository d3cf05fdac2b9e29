# The fitter flow one stage per process on the sample project, as the stage driver runs it: each stage
# adds its folder to the report earlier processes wrote; the compile's log database carries the
# periphery's records into every later process; a stage's error count is its own.
#
#   korvane_shell fitter_stage_processes_test.tcl SAMPLE_WRITER FOLDER FLOW_SCRIPT
lassign $argv sample_writer folder flow_script
set support [file join [file dirname [file normalize [info script]]] host_test_support.tcl]
source $support
file delete -force $folder
exec $sample_writer $folder

# Runs the script in a child shell from the project's folder (where the report files go) with the
# project open, the report framework prepared and the flow script sourced; gives its output. A child
# that does not end with 0, or whose output shows an internal error or a sanitizer report, is a problem.
proc stage_process {script} {
    global folder flow_script support
    set file [file join $folder stage_process.tcl]
    set f [open $file w]
    puts $f "source [list $support]
cd [list $folder]
project_open [list $folder]
package require ::korvane::kcu
kcu_report_framework -app_name Compile -prepare
package require ::korvane::fitter
source [list $flow_script]
$script
project_close"
    close $f
    set code [catch {exec [info nameofexecutable] $file 2>@1} output]
    file delete $file
    if {$code != 0 || [child_stopped $output]} {
        puts "stage process failed:\n$script\n$output"
        incr ::problems
    }
    return $output
}
# The line of the output that starts with the prefix, without it.
proc output_line {output prefix} {
    foreach line [split $output \n] {
        if {[string first $prefix $line] == 0} {
            return [string range $line [string length $prefix] end]
        }
    }
    return "(no line \"$prefix\")"
}
# The report file's table-of-contents folders of the fitter report, in order.
proc stage_folders {} {
    global folder
    set f [open [file join $folder sample.sh.rpt]]
    set text [read $f]
    close $f
    return [regexp -all -inline {(?:Plan|Early Place|Place|Route|Retime|Finalize) Stage} $text]
}

# The plan after an unrelated error in the same shell: the stage's error count is its own, so the plan
# succeeds; then one process per stage.
set output [stage_process {
catch {create_fitter_netlist -snapshot nosuch}
puts "fit_plan: [catch fit_plan]"
catch delete_fitter_netlist
}]
expect "plan after an error" [output_line $output "fit_plan: "] 0
foreach stage {place route} {
    set output [stage_process "puts \"fit_$stage: \[catch fit_$stage\]\"\ndelete_fitter_netlist"]
    expect "fit_$stage" [output_line $output "fit_$stage: "] 0
}
set output [stage_process {
puts "fit_finalize: [catch fit_finalize]"
puts "write_fitter_report: [catch write_fitter_report]"
delete_fitter_netlist
}]
expect "fit_finalize" [output_line $output "fit_finalize: "] 0
expect "write_fitter_report" [output_line $output "write_fitter_report: "] 0
set folders [lsort -unique [stage_folders]]
expect "stage folders of the final report" $folders [lsort {{Plan Stage} {Place Stage} {Route Stage} {Finalize Stage}}]

# A second compile's plan in a new process, with the compile's log database gone: the plan logs the
# periphery's records synthesis left, and its report shows their panels.
foreach file [exec find $folder -name sample.logdb2.json] {
    file delete $file
}
set output [stage_process {
puts "fit_plan: [catch fit_plan]"
puts "write_fitter_report: [catch write_fitter_report]"
delete_fitter_netlist
}]
expect "second plan" [output_line $output "fit_plan: "] 0
set f [open [file join $folder sample.sh.rpt]]
set report [read $f]
close $f
foreach panel {"I/O Rules Summary" "DLL Summary" "DQS Summary" "DQ Summary" "Transceiver Reconfiguration Summary"} {
    expect "second plan: $panel" [expr {[string first $panel $report] >= 0}] 1
}

# A later process's first load reads the records the plan saved: its panels show them.
set output [stage_process {
create_fitter_netlist
kcu_report_framework -app_name Compile -prepare
set tree [rpt_collect_panels -success 1 34 17 66]
puts "I/O rules: [llength [panel_rows $tree {I/O Rules Summary}]]"
puts "DLL: [llength [panel_rows $tree {DLL Summary}]]"
puts "reconfiguration: [llength [panel_rows $tree {Transceiver Reconfiguration Summary}]]"
delete_fitter_netlist
}]
expect "later process: I/O rules" [output_line $output "I/O rules: "] 2
expect "later process: DLL" [output_line $output "DLL: "] 2
expect "later process: reconfiguration" [output_line $output "reconfiguration: "] 7
file delete -force $folder
puts "fitter stage processes: $problems problems"
