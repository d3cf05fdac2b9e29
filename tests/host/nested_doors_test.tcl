# Every door through which user Tcl runs inside a command that holds the session, times every command of
# the shell that is not allowed nested (listed from the shell at run time): each nested call, made in
# `catch` so the door's script goes on, is refused naming the running command; the shell does not stop;
# the outer command answers as it does without the nested calls; a new shell loads every snapshot the
# answers claim. Each door runs in a child shell with all its nested calls; a mounted script's files
# stay in the mounted interpreter. Without -all: the doors of the listed faults with the calls that
# caused them, and a slice of the other doors and calls chosen from the commit id.
#
#   korvane_shell nested_doors_test.tcl SAMPLE_WRITER FOLDER FLOW_SCRIPT ?-all 1?
lassign $argv sample_writer folder flow_script
source [file join [file dirname [info script]] host_test_support.tcl]

if {[lindex $argv 3] eq "child"} {
    lassign [lrange $argv 4 end] case_folder kind steps_file calls_file
    set f [open $calls_file]
    set ::calls [read $f]
    close $f
    set f [open $steps_file]
    set steps [read $f]
    close $f
    # The nested calls, once, wherever the door runs them.
    proc ::nested_calls {} {
        if {[info exists ::fired]} {
            return
        }
        set ::fired 1
        foreach call $::calls {
            lappend ::seen [list $call [catch {uplevel #0 $call} message] $message]
        }
    }
    project_open $case_folder
    package require ::korvane::kcu
    kcu_report_framework -app_name Compile -prepare
    package require ::korvane::fitter
    if {$kind eq "plain"} {
        uplevel #0 [list source $flow_script]
    }
    foreach step [lrange $steps 0 end-1] {
        catch {uplevel #0 $step}
    }
    # One line each: a line end in a result becomes a blank.
    puts "OUTER [string map {\n { }} [list [run [lindex $steps end]]]]"
    puts "FIRED [info exists ::fired]"
    foreach record [expr {[info exists ::seen] ? $::seen : {}}] {
        puts "CALL [string map {\n { }} [list $record]]"
    }
    puts "ALIVE [catch {exec true}]"
    catch delete_fitter_netlist
    catch project_close
    exit 0
}

set all [expr {[lindex $argv 4] eq "1" && [lindex $argv 3] eq "-all"}]
lassign [commit_seed] seed origin
expr {srand($seed)}

# The commands that change nothing a running command holds; every other command of the shell must be
# refused inside one.
set allowed_nested {asm_options_summary asm_vsections fit_in_place_stage fit_in_plan_stage fit_is_28nm
    fit_supports_tcl_fitter_flow fitter_netlist_exists host_error_count host_ini_set
    is_veltra_retimer_enabled_in_fitter_flow khd_debug_lines khd_design_stat khd_kdb_content
    khd_list_predecessors khd_metadata_work_directory khd_partition_stats khd_partition_tree
    khd_partition_utilities khd_snapshot_report khd_vfs_eval kpr_partition_report project_report
    report_output_directory}
# The calls that ended the shell or changed what a command held, in the words that did.
set harmful {
    kcu_report_framework {kcu_report_framework -app_name Compile -prepare}
    create_fitter_netlist {create_fitter_netlist -stage place}
    commit_fitter_netlist {commit_fitter_netlist -khd}
    bsgi_load_device {bsgi_load_device BK1_MINI_PART1}
    khd_set_current_snapshot {khd_set_current_snapshot planned}
}
package require ::korvane::fitter
package require ::korvane::kcu
set others {}
foreach command [shell_commands] {
    if {$command ni $allowed_nested && ![dict exists $harmful $command]} {
        lappend others $command
    }
}
set sliced_others {}
for {set i [expr {$seed % 4}]} {$i < [llength $others]} {incr i 4} {
    lappend sliced_others [lindex $others $i]
}
set calls [concat [dict values $harmful] [expr {$all ? $others : $sliced_others}]]

set rest {fit_plan fit_place_init fit_place_auto}
set hook_once {proc ::initialize_drc {} {::nested_calls; return 1}}
set placer_package {package forget iofloor_fitter
    package ifneeded iofloor_fitter 1.0 {::nested_calls; proc ::iofloor_placer_loaded {} {return 0}
        proc ::unload_iofloor_placer {} {}; package provide iofloor_fitter 1.0}}
set mount_setup {{khd_design_load -snapshot synthesized} {khd_set_current_snapshot planned}
    {khd_reread_instance_assignments -tool korvane_fit -snapshot planned}}
# name, sample kind, listed fault (always run), steps (the last answers), its answer {code pattern},
# the snapshots it claims.
set doors [list \
    plan_setup_script plain 1 [list "write_text @D@/sample.plan.tcl ::nested_calls" fit_plan] {0 1} planned \
    stage_move_script plain 0 [list fit_plan "write_text @D@/sample.place.tcl ::nested_calls" fit_place_init] \
        {0 *} planned \
    flow_hook plain 0 [list {*}$rest $hook_once fit_place_commit] {0 *} {planned placed} \
    placer_package plain 1 [list $placer_package fit_plan] {0 1} planned \
    placer_unload plain 0 [list fit_plan {proc ::iofloor_placer_loaded {} {return 1}} \
        {proc ::unload_iofloor_placer {} ::nested_calls} delete_fitter_netlist] {0 {}} planned \
    recompile_query plain 0 [list {proc ::load_package {name} {}} \
        {proc ::eco {what} {::nested_calls; return 0}} {fit_plan -recompile}] {0 *} {} \
    wrapped_commit plain 0 [list {rename commit_fitter_netlist ::kept_commit} \
        {proc ::commit_fitter_netlist {args} {set r [::kept_commit {*}$args]; ::nested_calls; return $r}} \
        fit_plan] {0 1} planned \
    variable_trace plain 0 [list {*}$rest {trace add variable ::success write {apply {args ::nested_calls}}} \
        fit_place_commit] {0 *} {planned placed} \
    tcl_variable_trace plain 0 [list {trace add variable ::errorInfo write {apply {args ::nested_calls}}} \
        {proc ::initialize_drc {} {catch {error raised}; return 1}} fit_plan] {0 1} planned \
    execution_trace plain 0 [list {trace add execution create_fitter_netlist leave {apply {args ::nested_calls}}} \
        fit_plan] {0 1} planned \
    after_event plain 0 [list {*}$rest {after 0 ::nested_calls} {proc ::initialize_drc {} {update; return 1}} \
        fit_place_commit] {0 *} {planned placed} \
    device_script bridge 1 [list {khd_design_load -snapshot final} asm_assemble_design] {0 *} final \
    mounted_script plain 1 [list {*}$mount_setup {khd_vfs_eval -partition core ::nested_calls}] {0 *} {} \
    mounted_files plain 1 [list {*}$mount_setup {interp create other} \
        {list [khd_vfs_eval -partition core {
            set refused [catch {other eval {open core.sdc}}]
            close stdin
            set ::f [open core.sdc]
            set ::kept [open core.sdc]
            list $refused [gets $::f line]
        }] [catch {read $::kept}] [khd_vfs_eval -partition core {set x 1}]}] \
        {0 {{1 [0-9]*} 1 1}} {} \
]
proc write_text {path text} {
    set f [open $path w]
    puts $f $text
    close $f
}
set write_text [list proc write_text [info args write_text] [info body write_text]]

set plain [pristine_sample $sample_writer $folder]
set bridge $folder.bridge
file delete -force $bridge
exec $sample_writer $bridge --flat-final
set internal [file normalize $folder.internal]
file mkdir $internal/kasm
write_text $internal/kasm/vt6.tcl ::nested_calls
set f [open $bridge/sample.ksf a]
puts $f "set_global_assignment -name ENABLE_DEVICE_SPECIFIC_TCL_SCRIPT ON"
close $f
set ::env(KORVANE_TCL_INTERNAL) $internal

set picked {}
foreach {name kind fault steps answer claims} $doors {
    if {$all || $fault || rand() < 0.25} {
        lappend picked $name
    }
}
puts "nested doors: [llength $picked] doors, [llength $calls] calls each ($origin)"
set cells 0
foreach {name kind fault steps answer claims} $doors {
    if {$name ni $picked} {
        continue
    }
    set case ${folder}_case
    file delete -force $case
    file copy [expr {$kind eq "bridge" ? $bridge : $plain}] $case
    set steps [string map [list @D@ [file normalize $case]] [linsert $steps 0 $write_text]]
    write_text $case.steps $steps
    write_text $case.calls [expr {$name eq "mounted_files" ? {} : $calls}]
    catch {exec [info nameofexecutable] [info script] $sample_writer $folder $flow_script child \
               [file normalize $case] $kind $case.steps $case.calls 2>@1} output
    set problem {}
    set got {}
    set records {}
    foreach line [split $output \n] {
        switch -glob -- $line {
            "OUTER *" {set got [lindex [string range $line 6 end] 0]}
            "CALL *" {lappend records [lindex [string range $line 5 end] 0]}
        }
    }
    if {[child_stopped $output]} {
        lappend problem "the shell stopped"
    } elseif {![string match "*ALIVE 0*" $output]} {
        lappend problem "the shell did not go on"
    }
    if {[lindex $got 0] ne [lindex $answer 0] || ![string match [lindex $answer 1] [lindex $got 1]]} {
        lappend problem "answered \"$got\", want \"$answer\""
    }
    if {$name ne "mounted_files" && [llength $records] != [llength $calls]} {
        lappend problem "[llength $records] of [llength $calls] nested calls made"
    }
    foreach record $records {
        lassign $record call code message
        incr cells
        if {$code != 1 || ![string match "* cannot run inside *" $message]} {
            lappend problem "$call: $code \"[string range $message 0 120]\""
        }
    }
    if {![llength $problem] && [llength $claims]} {
        project_open $case
        foreach snapshot $claims {
            if {[catch {khd_design_load -snapshot $snapshot} message]} {
                lappend problem "a new shell cannot load \"$snapshot\": $message"
            }
            catch khd_design_unload
        }
        project_close
    }
    file delete -force $case $case.steps $case.calls
    if {[llength $problem]} {
        puts "$name: failed:\n  [join $problem "\n  "]"
        if {[child_stopped $output]} {
            puts [string range $output end-3000 end]
        }
        incr problems
    } else {
        puts "$name: ok"
    }
}
file delete -force $plain $bridge $internal
puts "nested doors: $cells cells, $problems problems"
