# Every command the shell registers in any namespace (Tcl's own and procs aside, the packages loaded),
# called in one state of the session with no arguments, an unknown option, an empty string, a missing
# path, a folder and a 300-character name: the shell lives, no internal error, each answer is TCL_OK or
# TCL_ERROR with a text. A call that leaves the state changed is followed by the state made again.
#
#   korvane_shell command_sweep_test.tcl SAMPLE_WRITER FOLDER STATE
lassign $argv sample_writer folder state
source [file join [file dirname [info script]] host_test_support.tcl]

# Commands swept with the bad arguments only: their run without arguments is the state's end or a long one.
set bad_arguments_only {
    project_close           "closes the project the sweep stands in"
    khd_design_close        "destroys the design the sweep stands in"
    khd_design_unload       "unloads the design the sweep stands in"
    delete_fitter_netlist   "deletes the netlist the sweep stands in"
    bsgi_unload_project     "unbinds the bridge the sweep stands in"
    create_fitter_netlist   "a fitter load, covered by the fitter's own tests"
    fit_plan                "a whole stage, covered by the fitter's own tests"
    fit_place               "a whole stage, covered by the fitter's own tests"
    fit_global_route        "a whole stage, covered by the fitter's own tests"
    fit_route               "a whole stage, covered by the fitter's own tests"
    fit_retime              "a whole stage, covered by the fitter's own tests"
    fit_fastforward         "a whole stage, covered by the fitter's own tests"
    fit_finalize            "a whole stage, covered by the fitter's own tests"
    full_fit_init           "starts a full fit, covered by the fitter's own tests"
    asm_assemble_design     "a whole assembly, covered by the assembler's tests"
    asm_dump_re_network     "a whole routing dump, covered by the assembler's tests"
    bsgi_run_flows          "the whole bridge flows, covered by the bridge's tests"
}

# Commands whose run without arguments fails without a text in some states.
set silent_failures {
    import_fitter_constraints "fails without a text outside the plan stage"
}

set session [file join $folder session]
set missing [file join $folder no_such_folder no_such_file.txt]
set a_folder [file join $folder a_folder]
set arguments [list none {} option [list -no_such_option] empty [list ""] missing [list $missing] \
                   folder [list $a_folder] long [list [string repeat n 300]]]

file delete -force $folder
file mkdir $a_folder
exec $sample_writer $session {*}[expr {$state eq "final_bridge" ? "--flat-final" : ""}]
cd $session
package require ::korvane::kcu
package require ::korvane::fitter

proc quietly {script} {
    return [catch {uplevel #0 $script}]
}

# The session's state as the commands see it.
proc signature {} {
    list project [expr {![quietly project_report]}] design [expr {![quietly khd_partition_tree]}] \
        loaded [expr {![quietly {khd_design_stat -stage sweep}]}] netlist [fitter_netlist_exists]
}

proc make_state {} {
    global state session
    foreach command {delete_fitter_netlist bsgi_unload_project khd_design_unload khd_design_close
                     project_close} {
        quietly $command
    }
    if {$state eq "none"} {
        return
    }
    project_open $session
    kcu_report_framework -app_name Compile -prepare
    switch -- $state {
        project {}
        failed_load {
            expect "failed load" [khd_design_load -snapshot final] 0
        }
        synthesized {
            expect "load" [khd_design_load -snapshot synthesized] 1
        }
        opened {
            khd_design_open -snapshot synthesized
        }
        light {
            expect "light load" [khd_design_load -snapshot synthesized -type light] 1
        }
        flat {
            expect "flat load" [khd_design_load -snapshot synthesized -type flat] 1
        }
        netlist {
            create_fitter_netlist
        }
        final_bridge {
            expect "load" [khd_design_load -snapshot final] 1
            bsgi_init_project
        }
        default {
            error "unknown state $state"
        }
    }
}

make_state
set expected [signature]
set commands [shell_commands]
puts "sweeping [llength $commands] commands in state $state"

set calls 0
foreach command $commands {
    foreach {argument args} $arguments {
        if {($argument eq "none" && [dict exists $bad_arguments_only $command])} {
            continue
        }
        set label "$command $argument"
        puts "call: $label"
        flush stdout
        set code [catch {uplevel #0 [list $command {*}$args]} result]
        incr calls
        set silent [expr {$argument eq "none" && [dict exists $silent_failures $command]}]
        if {$code ni {0 1} || ($code == 1 && $result eq "" && !$silent)} {
            puts "SWEEP PROBLEM: $state: $label: code $code, text \"$result\""
            incr problems
        }
        if {[signature] ne $expected} {
            if {[catch make_state message]} {
                puts "SWEEP PROBLEM: $state: the state cannot be made again after $label: $message"
                incr problems
                break
            }
            expect "state made again after $label" [signature] $expected
        }
    }
}
cd $folder
quietly delete_fitter_netlist
quietly bsgi_unload_project
quietly khd_design_unload
quietly project_close
puts "command sweep $state: $calls calls, $problems problems"
