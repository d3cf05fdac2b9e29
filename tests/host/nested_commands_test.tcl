# User Tcl run inside a shell command: the flow script's checks, a wrapped commit, the placer's package
# procedures and execution traces. A nested command inside a command that still uses the fitter netlist
# is refused naming the running command; the forwarding commands hold nothing, so the flow's procedures
# behind them run; an enter trace that changes the load meets the command's check after it; an auto
# command after the report was prepared again names the init to run again. Each case runs in a child
# shell on its own copy of the sample; none stops the shell.
#
#   korvane_shell nested_commands_test.tcl SAMPLE_WRITER FOLDER FLOW_SCRIPT
lassign $argv sample_writer folder flow_script role case_folder case_script
source [file join [file dirname [info script]] host_test_support.tcl]

if {$role eq "child"} {
    run_fitter_commands $case_folder $flow_script $case_script
    puts "alive: [fitter_netlist_exists]"
    catch delete_fitter_netlist
    catch project_close
    exit 0
}

set pristine [pristine_sample $sample_writer $folder]

# The refusal of the nested command inside the running one, as the case's records show it.
proc refused {nested running {what "the fitter netlist"}} {
    return "$nested cannot run inside $running: $running still uses $what"
}
# A check of the flow script that records its attempt to run the command, then runs it as the flow
# script would.
proc recording {command} {
    return "lappend ::seen \[catch [list $command] m\] \$m; $command"
}
# Checks of the flow script that try to end the netlist, and the project as the flow would.
set checks [list "proc ::initialize_drc {} {lappend ::seen \[catch delete_fitter_netlist m\] \$m; return 1}" \
                 "proc ::kfit2_default_fitter_flow::run_drc {stage} {[recording project_close]; return 1}"]
set placer_loaded {proc ::iofloor_placer_loaded {} {return 1}}
set flat_load {khd_design_unload; khd_design_load -snapshot synthesized -type flat}
set refusals {}
foreach running {fit_plan fit_place_commit fit_finalize_commit} {
    lappend refusals 1 [refused delete_fitter_netlist $running] 1 [refused project_close $running]
}

# Each case: a name, its commands, and for some of them the pattern of their {code result}.
set cases [list \
    "checks end the netlist and the project inside the stages" \
        [list {*}$checks fit_plan fit_place_init fit_place_auto fit_place_commit fit_global_route \
             delete_fitter_netlist fit_route fit_finalize_init fit_finalize_auto fit_finalize_commit {set ::seen} \
             fitter_netlist_exists] \
        [list fit_plan {0 *} fit_place_commit {0 *} fit_finalize_commit {0 *} {set ::seen} [list 0 $refusals] \
             fitter_netlist_exists {0 1}] \
    "a trace of the creation deletes the netlist inside fit_plan" \
        [list {trace add execution create_fitter_netlist leave {apply {args delete_fitter_netlist}}} fit_plan \
             fitter_netlist_exists] \
        [list fit_plan [list 1 [refused delete_fitter_netlist fit_plan]] fitter_netlist_exists {0 1}] \
    "a wrapped commit deletes the netlist inside fit_place_commit" \
        [list fit_plan fit_place_init fit_place_auto {rename commit_fitter_netlist ::kept_commit} \
             {proc ::commit_fitter_netlist {args} {::kept_commit {*}$args; delete_fitter_netlist}} \
             fit_place_commit fitter_netlist_exists] \
        [list fit_place_commit [list 1 [refused delete_fitter_netlist fit_place_commit]] fitter_netlist_exists {0 1}] \
    "the placer's unload inside delete_fitter_netlist" \
        [list fit_plan $placer_loaded \
             "proc ::unload_iofloor_placer {} {set ::unloaded \[fitter_netlist_exists\]; [recording delete_fitter_netlist]}" \
             delete_fitter_netlist {set ::unloaded} {set ::seen} fitter_netlist_exists] \
        [list delete_fitter_netlist {0 {}} {set ::unloaded} {0 1} \
             {set ::seen} [list 0 [list 1 [refused delete_fitter_netlist delete_fitter_netlist]]] \
             fitter_netlist_exists {0 0}] \
    "the flow's procedure deletes the netlist behind a forwarding command" \
        [list fit_plan {proc ::fit_place_internal {args} {delete_fitter_netlist}} fit_place fitter_netlist_exists] \
        [list fit_place {0 {}} fitter_netlist_exists {0 0}] \
    "the recompile query inside fit_plan -recompile" \
        [list {proc ::load_package {name} {}} {proc ::eco {what} {lappend ::seen $what [fitter_netlist_exists]; return 0}} \
             {fit_plan -recompile} {set ::seen}] \
        [list {fit_plan -recompile} {0 *} {set ::seen} {0 {tried_rapid_recompile_fitter_flow 0}}] \
    "a report prepared again between a stage's init and its auto command" \
        [list fit_plan fit_place_init {kcu_report_framework -app_name Compile -prepare} fit_place_auto] \
        [list fit_place_auto {1 {ERROR: The report was prepared again after fit_place_init, so fit_place_init must run again.}}] \
    "a trace before a command changes the load it checks" \
        [list {khd_design_load -snapshot synthesized} \
             "trace add execution khd_sdc_files enter [list [list apply [list args $flat_load]]]" khd_sdc_files] \
        [list khd_sdc_files {1 {the design is not loaded in normal mode: it is loaded with -type flat; call khd_design_unload, then khd_design_load -type normal}}] \
]

foreach {name script wants} $cases {
    set output [child_case_output $sample_writer $folder $flow_script $pristine $script]
    set lines [split [string trim $output] \n]
    set problem ""
    if {[child_stopped $output]} {
        set problem "stopped"
    } elseif {[lsearch -glob $lines {alive: *}] < 0} {
        set problem "not alive"
    }
    foreach {command want} $wants {
        set prefix "[list $command] -> "
        set got ""
        foreach line $lines {
            if {[string first $prefix $line] == 0} {
                catch {set got [lindex [string range $line [string length $prefix] end] 0]}
                break
            }
        }
        if {$problem eq "" && ([lindex $got 0] ne [lindex $want 0] ||
                               ![string match [lindex $want 1] [lindex $got 1]])} {
            set problem "$command: got \"$got\", want \"$want\""
        }
    }
    if {$problem ne ""} {
        puts "$name: $problem:\n$output"
        incr problems
    } else {
        puts "$name: ok"
    }
}
file delete -force $pristine
puts "nested commands: $problems problems"
