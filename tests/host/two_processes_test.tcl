# Two shells on one project. A runs the default fitter flow twice while B loads "final" over and over: a
# load that answers 1 posted no error, every flow of A succeeds, both shells live. Two stage processes
# (planned to placed, placed to routed) at once: each succeeds or fails with its stage's text, and a
# committed "routed" loads. A shell in the middle of a stage makes another's load refuse with "the
# project is in use by process N"; once it is killed its lock is taken over at once. A lock file that
# cannot be opened for writing makes the fitter netlist's creation fail with the refusal.
#
#   korvane_shell two_processes_test.tcl SAMPLE_WRITER FOLDER FLOW_SCRIPT STAGE_SCRIPT
lassign $argv sample_writer folder flow_script stage_script role
source [file join [file dirname [info script]] host_test_support.tcl]
set project [file join $folder project]
set done [file join $folder flows_done]

switch $role {
    flows {
        cd $project
        project_open $project
        package require ::korvane::kcu
        package require ::korvane::fitter
        source $flow_script
        for {set i 0} {$i < 2} {incr i} {
            kcu_report_framework -app_name Compile -prepare
            puts "flow $i -> [list [run run_default_fitter_flow]]"
        }
        close [open $done w]
        puts "flows lived"
        exit 0
    }
    loads {
        project_open $project
        for {set i 0} {$i < 3000 && ![file exists $done]} {incr i} {
            puts "begin $i"
            puts "load -> [list [run {khd_design_load -snapshot final}]]"
            catch khd_design_unload
            catch khd_design_close
        }
        puts "loads lived after $i"
        exit 0
    }
    stage_holder {
        project_open $project
        khd_design_load -snapshot synthesized
        khd_set_current_snapshot planned
        puts "holder [pid] ready"
        flush stdout
        after 60000
        exit 0
    }
    refused {
        host_ini_set kdb_lock_wait_seconds 1
        project_open $project
        puts "refused load -> [list [run {khd_design_load -snapshot synthesized}]]"
        puts "refused lived"
        exit 0
    }
    unopenable {
        cd $project
        host_ini_set kdb_lock_wait_seconds 0
        project_open $project
        package require ::korvane::kcu
        package require ::korvane::fitter
        kcu_report_framework -app_name Compile -prepare
        puts "create -> [list [run create_fitter_netlist]]"
        puts "unopenable lived"
        exit 0
    }
    takeover {
        host_ini_set kdb_lock_wait_seconds 0
        project_open $project
        foreach command {{khd_design_load -snapshot synthesized} {khd_set_current_snapshot planned}
                         khd_mark_compiled khd_design_commit} {
            puts "takeover [lindex $command 0] -> [list [run $command]]"
        }
        exit 0
    }
}

proc shell {role} {
    global sample_writer folder flow_script stage_script
    return [open [list | [info nameofexecutable] [info script] $sample_writer $folder $flow_script $stage_script \
                      $role 2>@1] r]
}
# The outputs of the shells, read side by side to their ends.
proc finish {args} {
    set outputs [lmap chan $args {chan configure $chan -blocking 0; string cat}]
    while {[llength [lsearch -all -inline -not [lmap chan $args {eof $chan}] 1]] > 0} {
        set index 0
        foreach chan $args {
            lset outputs $index [string cat [lindex $outputs $index] [read $chan]]
            incr index
        }
        after 20
    }
    foreach chan $args {
        chan configure $chan -blocking 1
        catch {close $chan}
    }
    return $outputs
}

file delete -force $folder
file mkdir $folder
exec $sample_writer $project

# The flows against the loads.
lassign [finish [shell flows] [shell loads]] flow_output load_output
check "flows" [expr {[regexp -all {flow [0-9] -> \{0 } $flow_output] == 2 &&
                     [string match "*flows lived*" $flow_output]}] $flow_output
set whole 1
foreach chunk [lrange [split [string map [list "\nbegin " \x01] \n$load_output] \x01] 1 end] {
    if {[string match "*load -> {0 1}*" $chunk] && [string match "*Error (*" $chunk]} {
        set whole 0
    }
}
check "loads" [expr {$whole && [string match "*loads lived*" $load_output]}] $load_output
puts "loads of final: [regexp -all {load -> \{0 1\}} $load_output] whole, [regexp -all {load -> \{0 0\}} $load_output] refused"

# Two stage processes at once.
exec [info nameofexecutable] $stage_script -project $project -from synthesized -to planned
set first [open [list | [info nameofexecutable] $stage_script -project $project -from planned -to placed 2>@1] r]
set second [open [list | [info nameofexecutable] $stage_script -project $project -from placed -to routed 2>@1] r]
set outputs [finish $first $second]
set routed [expr {![string match "*Stage placed to routed failed*" [lindex $outputs 1]]}]
set clean 1
foreach output $outputs stage {{planned to placed} {placed to routed}} {
    if {[string match "*Error (*" $output] && ![string match "*Stage $stage failed: *" $output]} {
        set clean 0
    }
}
if {$routed} {
    project_open $project
    set routed [expr {[lindex [run {khd_design_load -snapshot routed}] 1] eq "1"}]
    catch khd_design_unload
    project_close
    lappend outputs "routed loads: $routed"
}
check "stage processes" [expr {$clean && ($routed || [string match "*failed*" [lindex $outputs 1]])}] \
    [join $outputs \n]

# A stage in the middle of its writes: another load is refused naming it; killed, its lock is free.
set holder [shell stage_holder]
while {[gets $holder line] >= 0 && ![regexp {holder ([0-9]+) ready} $line -> holder_pid]} {}
set output [lindex [finish [shell refused]] 0]
check "in use" [expr {[string match "*the project is in use by process $holder_pid*" $output] &&
                      [string match "*refused load -> {0 0}*" $output] &&
                      [string match "*refused lived*" $output]}] $output
exec kill -9 [pid $holder]
catch {close $holder}
set output [lindex [finish [shell takeover]] 0]
check "taken over" [expr {[string match "*takeover khd_design_load -> {0 1}*" $output] &&
                          [string match "*takeover khd_design_commit -> {0 1}*" $output]}] $output

# A lock file that cannot be opened for writing: the design loads, the stage's write lock is refused and
# the fitter netlist's creation fails with that error.
set lock [file join $project kdb .kdb_lock]
file delete -force $lock
file mkdir $lock
set output [lindex [finish [shell unopenable]] 0]
check "unopenable lock" [expr {[string match "*Successfully loaded synthesized*Error (13528)*" $output] &&
                               [string match "*create -> \{1 \{ERROR: Cannot open the design database lock*" $output] &&
                               [string match "*unopenable lived*" $output]}] $output
file delete -force $lock

file delete -force $folder
puts "two processes: $problems problems"
