# The whole fitter flow on a fresh sample, with the flow script host/fitter_flow.tcl, one stage per
# process as the stage driver runs them: the plan; placement under the GUI (IPC mode) with the refusals
# of a plan after placement and of a routing step out of stage; routing; the rest of the default flow
# (finalize and the final report); the assembly of the final snapshot (its load checks that the routing
# carries every partition output). Then the snapshots and the report files written, with the stage
# folders the final report holds.

puts "== Whole fitter flow on a fresh sample"
set flow_dir [demo_fresh_sample fitter_flow]
set flow_script [file join $demo_here fitter_flow.tcl]
# Each process runs in the project's folder, where the compile's database folder is and the report files
# go; it opens the project, prepares the report framework and loads the fitter's package first.
set flow_before [glob -nocomplain -types f -directory $flow_dir sample.*]
set flow_prologue "cd [list $flow_dir]
project_open [list $flow_dir]
package require ::korvane::kcu
kcu_report_framework -app_name Compile -prepare
package require ::korvane::fitter
source [list $flow_script]
"
set flow_steps [list \
    "-- Plan" {
puts "fit_plan: [catch fit_plan result] $result"
puts "delete_fitter_netlist: [catch delete_fitter_netlist result] $result"
} \
    "-- Place under the GUI" {
host_ipc_mode on
puts "fit_place: [catch fit_place result] $result"
puts "fit_plan: [catch fit_plan result] $result"
puts "fit_route_auto: [catch fit_route_auto result] $result"
puts "fit_place_init -eco: [catch {fit_place_init -eco {[puts [string toupper injected_ran]]}} result] $result"
puts "delete_fitter_netlist: [catch delete_fitter_netlist result] $result"
} \
    "-- Route" {
puts "fit_route: [catch fit_route result] $result"
puts "delete_fitter_netlist: [catch delete_fitter_netlist result] $result"
} \
    "-- Finalize and the final report" {
puts "run_default_fitter_flow -from finalize: [catch {run_default_fitter_flow -from finalize} result] $result"
} \
    "-- Assembly of the final snapshot" {
puts [asm_assemble_design]
}]
foreach {heading step} $flow_steps {
    puts $heading
    set step_file [file join $demo_scratch fitter_flow_step.tcl]
    write_file $step_file "$flow_prologue$step\nproject_close\n"
    set failed [catch {exec [info nameofexecutable] $step_file 2>@1} output]
    puts $output
    if {$failed} {
        break
    }
}
puts "-- Snapshots and report files"
project_open $flow_dir
puts -nonewline [khd_snapshot_report]
project_close
# The files the processes wrote for the revision: the report files, the equations, the pin-out and the
# SOF.
foreach file [lsort [glob -nocomplain -types f -directory $flow_dir sample.*]] {
    if {$file in $flow_before} {
        continue
    }
    puts "[file tail $file] ([file size $file] bytes)"
    if {[file tail $file] eq "sample.sh.rpt"} {
        set report [open $file]
        set text [read $report]
        close $report
        puts "  stage folders: [join [lmap stage {Plan Place Route Retime Finalize} {
            if {[string first "$stage Stage" $text] < 0} continue
            set stage "$stage Stage"
        }] {, }]"
    }
    file delete $file
}
set step_file [file join $demo_scratch fitter_flow_step.tcl]
# The routed design's routing usage and HS/LP tile summaries, then, with the root and core partitions
# preserved at their final snapshots (read-only in a load for the finalize stage), the assignments their
# stored namespaces hold; in a process of its own. The load's route fix-up takes the low-power tiles the
# partitions use back from their routing (without it a load keeps only the high-speed ones).
puts "-- Routing usage, HS/LP tiles and preserved assignments of a routed load"
set ksf [open [file join $flow_dir sample.ksf] a]
puts $ksf "set_instance_assignment -name PRESERVE final -to |"
puts $ksf "set_instance_assignment -name PRESERVE final -to u_core"
close $ksf
set routed_step {host_ini_set route_fixup_load_finalize on
create_fitter_netlist -stage finalize
kcu_report_framework -app_name Compile -prepare
puts [rpt_collect_panels -success 1 60 67]
kcu_report_framework -app_name Compile -prepare
puts [rpt_collect_panels -folder "Preserved Assignments" 68]
delete_fitter_netlist
}
write_file $step_file "$flow_prologue$routed_step\nproject_close\n"
catch {exec [info nameofexecutable] $step_file 2>@1} output
puts $output
# The pin-out file panel of the routed load: the pin-out file of the sample's package, written to the
# report output folder.
puts "-- Pin-out file panel of a routed load"
set pin_out_step "report_output_directory [list [file join $flow_dir output_files]]
create_fitter_netlist -stage finalize
kcu_report_framework -app_name Compile -prepare
puts \[rpt_collect_panels -success 1 2\]
delete_fitter_netlist
"
file mkdir [file join $flow_dir output_files]
write_file $step_file "$flow_prologue$pin_out_step\nproject_close\n"
catch {exec [info nameofexecutable] $step_file 2>@1} output
puts $output
# The fitter's regression-test dumps of the final netlist, in a process of their own that runs as a
# regression test asking for the NOTPUSH dump; last, since its load at the finalize stage is never
# committed and leaves "final" marked invalid.
puts "-- Regression-test dumps of the final netlist"
set regtest_step {regtest_mode on
regtest_value {General Section} CMP_TEST_NOTPUSH_FITTER ON
puts "create_fitter_netlist -stage finalize: [catch {create_fitter_netlist -stage finalize} result] $result"
puts "fit_process_regtest_mode: [catch fit_process_regtest_mode result] $result"
puts "CMP_TEST_NOTPUSH_FITTER: [lindex [regtest_value {General Section} CMP_TEST_NOTPUSH_FITTER] end]"
catch delete_fitter_netlist
}
write_file $step_file "$flow_prologue$regtest_step\nproject_close\n"
catch {exec [info nameofexecutable] $step_file 2>@1} output
puts $output
file delete -force $flow_dir
