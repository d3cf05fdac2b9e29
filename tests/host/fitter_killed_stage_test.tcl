# A stage process killed before its commit leaves the states of its output snapshot marked invalid: the
# next stage process refuses to load them, naming the snapshot and the partition, loads nothing and
# lives. Each process is a child shell on the sample.
#
#   korvane_shell fitter_killed_stage_test.tcl SAMPLE_WRITER FOLDER FLOW_SCRIPT
lassign $argv sample_writer folder flow_script role script
source [file join [file dirname [info script]] host_test_support.tcl]

if {$role eq "child"} {
    run_fitter_commands $folder $flow_script $script
    puts "exists: [fitter_netlist_exists]"
    project_close
    exit 0
}

proc child {script} {
    global folder sample_writer flow_script
    catch {exec [info nameofexecutable] [info script] $sample_writer $folder $flow_script child $script \
               2>@1} output
    return $output
}

# Killed while routing, then finalize; killed while placing, then route.
foreach {killed next snapshot} {
    {fit_route_init fit_route_auto} fit_finalize routed
    {fit_place_init fit_place_auto} fit_route placed
} {
    file delete -force $folder
    exec $sample_writer $folder
    set earlier [expr {$snapshot eq "routed" ? "fit_plan fit_place" : "fit_plan"}]
    set output [child [list {*}$earlier {*}$killed {exec kill -9 [pid]}]]
    if {[string match "*exists:*" $output]} {
        puts "$snapshot: the killed process lived:\n$output"
        incr problems
        continue
    }
    set output [child [list $next]]
    set refused [string match "*Error (16688): The \"$snapshot\" snapshot of partition \"*\" was not generated successfully*" \
                     $output]
    if {!$refused || ![string match "*$next -> \{1 *" $output] || ![string match "*exists: 0*" $output] ||
        [string match "*Successfully loaded*" $output] || [string match "*Internal Error*" $output]} {
        puts "$snapshot: not refused cleanly:\n$output"
        incr problems
    } else {
        puts "$snapshot: refused"
    }
}
file delete -force $folder
puts "fitter killed stage: $problems problems"
