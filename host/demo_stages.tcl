# Fitter stages on a fresh sample project, each in a process of its own as the stage driver runs them
# (host/stage.tcl): synthesized to planned, planned to placed, placed to routed under the GUI (IPC
# mode); then every state the design database holds.

puts "== Fitter stages on the sample project, one process each"
set stages_dir [demo_fresh_sample stages]
set stages_missing {}
foreach command {khd_design_load khd_set_current_snapshot khd_reread_instance_assignments khd_mark_compiled
                 khd_run_checks khd_design_commit khd_design_unload khd_snapshot_report sample_fit_stage} {
    if {[info commands $command] eq ""} {
        lappend stages_missing $command
    }
}
if {[llength $stages_missing] > 0} {
    puts "Skipped: the host lacks [join $stages_missing {, }]."
} else {
    foreach {from to mode} {synthesized planned {} planned placed {} placed routed -ipc} {
        puts "-- $from to $to[expr {$mode eq {} ? {} : { (IPC mode)}}]"
        set failed [catch {exec [info nameofexecutable] [file join $demo_here stage.tcl] \
                               -project $stages_dir -from $from -to $to {*}$mode 2>@1} output]
        puts $output
        if {$failed} {
            break
        }
    }
    puts "== Snapshots of the sample project"
    project_open $stages_dir
    puts -nonewline [khd_snapshot_report]
    project_close
}
file delete -force $stages_dir
