# One fitter stage in a process of its own, as the fitter stage driver runs it: open the project, load
# the design at the stage's input snapshot, make the output snapshot current, read the settings file's
# instance assignments again, do the stage's work, mark the design compiled, run the pre-commit checks,
# commit with a notice to the GUI, run the post-commit checks, unload and close. A later process loads
# what this one committed.
#
#   korvane_shell stage.tcl -project DIR -from SNAPSHOT -to SNAPSHOT ?-ipc?
#
# -ipc runs the process as under the GUI, which reads its status lines. A stage moves the design forward:
# it starts from synthesized or a later snapshot and writes a later one, and a stage after routing starts
# from a routed design, as only the routing stage routes; any other pair is refused before the project
# is opened. Exits with 1 (after closing the project) when a step fails or an error was posted.

proc stage_usage {} {
    puts stderr "usage: korvane_shell stage.tcl -project dir -from snapshot -to snapshot ?-ipc?"
    exit 2
}

array set stage {-project "" -from "" -to "" -ipc 0}
for {set i 0} {$i < [llength $argv]} {incr i} {
    set word [lindex $argv $i]
    switch -- $word {
        -ipc {set stage(-ipc) 1}
        -project - -from - -to {
            if {[incr i] >= [llength $argv]} stage_usage
            set stage($word) [lindex $argv $i]
        }
        default stage_usage
    }
}
foreach required {-project -from -to} {
    if {$stage($required) eq ""} stage_usage
}

# What the stage from one snapshot to the other lacks; empty when the pair is a stage's.
proc stage_problem {from to} {
    set order {synthesized planned early_placed placed routed retimed fastforward final}
    set at [lsearch -exact $order $from]
    set to_at [lsearch -exact $order $to]
    set routed [lsearch -exact $order routed]
    if {$at < 0 || $from eq "final"} {
        return "a stage starts from one of: [join [lrange $order 0 end-1] {, }]"
    }
    if {$to_at <= 0} {
        return "a stage writes one of: [join [lrange $order 1 end] {, }]"
    }
    if {$to_at <= $at} {
        return "\"$to\" does not come after \"$from\": a stage moves the design forward"
    }
    if {$to_at > $routed && $at < $routed} {
        return "the stage that writes \"$to\" needs a routed design: start from \"routed\" or a later snapshot"
    }
    return ""
}

# The stand-in fitter's work of each output snapshot; stages without one only move the design on.
proc stage_work {snapshot} {
    if {$snapshot in {placed routed}} {
        puts "Stand-in fitter: [sample_fit_stage $snapshot]"
    }
}

proc stage_fail {what} {
    global stage
    puts "Stage $stage(-from) to $stage(-to) failed: $what"
    catch khd_design_unload
    catch khd_design_close
    catch project_close
    exit 1
}

set errors_before [host_error_count]
if {[set problem [stage_problem $stage(-from) $stage(-to)]] ne ""} {
    stage_fail $problem
}
host_ipc_mode [expr {$stage(-ipc) ? "on" : "off"}]
if {[catch {project_open $stage(-project)} problem]} {
    stage_fail "cannot open the project: $problem"
}
if {[catch {
    if {![khd_design_load -snapshot $stage(-from) -type normal]} {
        stage_fail "the design does not load at $stage(-from)"
    }
    khd_set_current_snapshot $stage(-to)
    # The settings file's instance assignments, as the fitter reads them when it creates its netlist.
    if {![khd_reread_instance_assignments -tool [file tail [info nameofexecutable]] -snapshot $stage(-to)]} {
        stage_fail "the settings file's instance assignments cannot be read"
    }
    stage_work $stage(-to)
    khd_mark_compiled
    if {![khd_run_checks pre-commit]} {
        stage_fail "the pre-commit checks failed"
    }
    if {![khd_design_commit -notify]} {
        stage_fail "the design was not committed at $stage(-to)"
    }
    if {![khd_run_checks post-commit]} {
        stage_fail "the post-commit checks failed"
    }
    khd_design_unload
    khd_design_close
} problem]} {
    stage_fail $problem
}
project_close
if {[set errors [expr {[host_error_count] - $errors_before}]] > 0} {
    stage_fail "$errors [expr {$errors == 1 ? "error was" : "errors were"}] posted"
}
