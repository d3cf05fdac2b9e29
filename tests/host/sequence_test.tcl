# Random command sequences, seeded: each sequence (1 to 12 commands of the shell, with arguments drawn
# from each command's own options, valid values and wrong ones) runs in a shell of its own, started in one
# of the session's states. After every command the shell lives (no internal error, abort or sanitizer
# report) and answers within 15 s; after every sequence a new shell loads the snapshots that loaded
# before it, unless the sequence legitimately removed them, and no load ends the shell. A failing sequence
# is shrunk to its shortest form and printed as a row for the regression table below, which runs first.
#
#   korvane_shell sequence_test.tcl SAMPLE_WRITER FOLDER FLOW_SCRIPT ?-sequences N? ?-seconds S? ?-seed N?
#
# Sequence i of seed N is always the same sequence. With -seconds the run goes on until the time is up.
lassign $argv sample_writer folder flow_script
set options [dict merge {-sequences 0 -seconds 0 -seed {}} [lrange $argv 3 end]]
set shell [info nameofexecutable]
set step_limit 15000
source [file join [file dirname [info script]] host_test_support.tcl]

# Failing sequences found before, shrunk: {state command ...}. Each runs at every start.
set regressions {
    {synthesized {khd_run_checks pre-commit -snapshot routed}}
    {synthesized {khd_set_current_snapshot final} {khd_run_checks pre-commit}}
    {light {khd_run_checks pre-commit}}
    {flat khd_sdc_files {khd_design_stat -stage x} khd_mark_compiled
     {khd_reread_instance_assignments -tool x -snapshot synthesized}}
    {netlist_place_init khd_design_commit}
}

# --- values ---------------------------------------------------------------------------------------------
set snapshots {source elaborated synthesized planned placed routed retimed fastforward final Final none
               bogus {}}
set partitions {core pr root_partition nosuch {} u_core|u_pr nosuch@final core@final pr@synthesized @final}
set stages {plan early_place place global_route route retime fastforward finalize final Route bogus {}}
set numbers {0 1 -1 2 4 63 72 73 4294967298 abc 12abc 1.5 1e400 {}}
set types {normal light flat bogus {}}
set words {x {} on off ON maybe Compile - -- {a b} a\\b {[x]} {$x} pre-commit post-commit}

# --- set-up ---------------------------------------------------------------------------------------------
file delete -force $folder
file mkdir $folder
set folder [file normalize $folder]
set flow_script [file normalize $flow_script]
exec $sample_writer [file join $folder template_plain]
exec $sample_writer [file join $folder template_flat] --flat-final
file mkdir [file join $folder a_folder] [file join $folder out]
exec mkfifo [file join $folder a_fifo]
set paths [list [file join $folder missing.txt] [file join $folder a_folder] [file join $folder a_fifo] \
               [file join $folder [string repeat a 252].txt] [file join $folder out new.txt] \
               [file join $folder core.kdb] [file join $folder no_folder x.kdb]]

set fitter_prologue [list {package require ::korvane::kcu} {package require ::korvane::fitter} \
                         [list source $flow_script] {kcu_report_framework -app_name Compile -prepare}]
# state -> {sample prologue}
set states [dict create \
    none [list plain {}] \
    opened [list plain {PROJECT}] \
    failed_load [list plain {PROJECT {khd_design_load -snapshot final}}] \
    synthesized [list plain {PROJECT {khd_design_load -snapshot synthesized}}] \
    light [list plain {PROJECT {khd_design_load -snapshot synthesized -type light}}] \
    flat [list plain {PROJECT {khd_design_load -snapshot synthesized -type flat}}] \
    fitter_prepared [list plain [list PROJECT {*}$fitter_prologue]] \
    netlist_plan [list plain [list PROJECT {*}$fitter_prologue fit_plan]] \
    netlist_place_init [list plain [list PROJECT {*}$fitter_prologue fit_plan fit_place_init]] \
    netlist_placed [list plain [list PROJECT {*}$fitter_prologue fit_plan fit_place]] \
    netlist_route_init [list plain [list PROJECT {*}$fitter_prologue fit_plan fit_place fit_route_init]] \
    netlist_routed [list plain [list PROJECT {*}$fitter_prologue fit_plan fit_place fit_route]] \
    netlist_finalized [list plain [list PROJECT {*}$fitter_prologue fit_plan fit_place fit_route \
                                       fit_retime fit_fastforward fit_finalize]] \
    flat_final_bridge [list flat {PROJECT {khd_design_load -snapshot final} bsgi_init_project}] \
]

# Writes a runner script: the prologue's commands, then the sequence's, each in catch with a line before
# and after it; a prologue command that fails is reported and the runner stops.
proc write_runner {path project prologue sequence} {
    set f [open $path w]
    puts $f [list set prologue [lmap command $prologue {
        expr {$command eq "PROJECT" ? [list project_open $project] : $command}}]]
    puts $f [list set sequence $sequence]
    puts $f [list cd $project]
    puts $f {
        puts @@start
        foreach command $prologue {
            if {[catch {uplevel #0 $command} result]} {
                puts "@@prologue_failed [list $command $result]"
                flush stdout
                exit 0
            }
        }
        puts @@ready
        flush stdout
        set i 0
        foreach command $sequence {
            puts "@@call $i"
            flush stdout
            set code [catch {uplevel #0 $command} result]
            puts "@@step $i $code [list [string range $result 0 300]]"
            flush stdout
            incr i
        }
        puts @@done
        flush stdout
    }
    close $f
}

# Runs a runner in a shell: {output exit hung}. A shell that does not answer a command of the sequence
# within the step limit (or is silent for two minutes elsewhere: its start, the prologue) is killed and
# reported hung.
proc run_shell {script} {
    global shell step_limit run_state
    set chan [open |[list $shell $script 2>@1] r]
    fconfigure $chan -blocking 0 -translation binary
    set key [file tail $script]
    set run_state($key,output) ""
    set run_state($key,hung) 0
    set run_state($key,done) 0
    set run_state($key,timer) [after 120000 [list run_timeout $chan $key]]
    fileevent $chan readable [list run_read $chan $key]
    vwait run_state($key,done)
    set exit 0
    fconfigure $chan -blocking 1
    if {[catch {close $chan} message options]} {
        set code [dict get $options -errorcode]
        set exit [expr {[lindex $code 0] eq "CHILDSTATUS" ? [lindex $code 2] :
                        [lindex $code 0] eq "CHILDKILLED" ? "signal [lindex $code 2]" : 0}]
    }
    set result [list $run_state($key,output) $exit $run_state($key,hung)]
    array unset run_state $key,*
    return $result
}
proc run_read {chan key} {
    global run_state step_limit
    append run_state($key,output) [read $chan]
    if {[eof $chan]} {
        after cancel $run_state($key,timer)
        fileevent $chan readable {}
        set run_state($key,done) 1
        return
    }
    after cancel $run_state($key,timer)
    set run_state($key,timer) [after [limit_of $run_state($key,output)] [list run_timeout $chan $key]]
}
proc limit_of {output} {
    global step_limit
    set markers [regexp -all -inline {@@(?:call|step|ready|start)} $output]
    return [expr {[lindex $markers end] eq "@@call" ? $step_limit : 120000}]
}
proc run_timeout {chan key} {
    global run_state
    set run_state($key,hung) 1
    fileevent $chan readable {}
    catch {exec kill -9 {*}[pid $chan]}
    catch {append run_state($key,output) [read $chan]}
    set run_state($key,done) 1
}

set run_counter 0
# A fresh copy of the state's sample: its folder.
proc fresh_project {sample} {
    global folder run_counter
    set project [file join $folder run[incr run_counter]]
    file delete -force $project
    file copy [file join $folder template_$sample] $project
    return $project
}

# Loads each snapshot in a new shell: a dict snapshot -> 1 loaded, 0 refused; or {kind headline} of an
# ending shell as the value of "failure".
proc load_snapshots {project {snapshots {source synthesized planned placed routed final}}} {
    global folder
    set sequence [lmap snapshot $snapshots {
        list apply {{snapshot} {
            set code [catch {khd_design_load -snapshot $snapshot} result]
            puts "@@load $snapshot [expr {$code == 0 && $result eq "1"}]"
            catch khd_design_unload
        }} $snapshot
    }]
    set script [file join $folder [file tail $project].loads.tcl]
    write_runner $script $project {PROJECT} $sequence
    lassign [run_shell $script] output exit hung
    set loads [dict create]
    if {[llength [set failure [failure_of $output $exit $hung]]]} {
        dict set loads failure $failure
    }
    foreach {- snapshot loaded} [regexp -all -inline {@@load (\w+) (\d)} $output] {
        dict set loads $snapshot $loaded
    }
    return $loads
}

# The snapshots that load after each state's prologue: state (or the sample, for a prologue that removes
# none) -> list.
set loads_before [dict create]
proc loads_before {state} {
    global loads_before states
    lassign [dict get $states $state] sample prologue
    set removes 0
    foreach command $prologue {
        set removes [expr {$removes || [removes_snapshots $command]}]
    }
    set key [expr {$removes ? $state : "sample $sample"}]
    if {![dict exists $loads_before $key]} {
        set project [fresh_project $sample]
        if {$removes} {
            run_sequence_in $project $prologue {}
        }
        set loaded {}
        dict for {snapshot ok} [load_snapshots $project] {
            if {$snapshot ne "failure" && $ok} {
                lappend loaded $snapshot
            }
        }
        dict set loads_before $key $loaded
        file delete -force $project
    }
    return [dict get $loads_before $key]
}

# Runs the prologue and the sequence in a new shell in the project: {output exit hung}.
proc run_sequence_in {project prologue sequence} {
    global folder
    set script [file join $folder [file tail $project].tcl]
    write_runner $script $project $prologue $sequence
    return [run_shell $script]
}

# The failure of a row {state command ...}, {kind headline}, or {} (also when the state was not reached).
proc verdict_of_row {row} {
    global states
    set state [lindex $row 0]
    lassign [dict get $states $state] sample prologue
    set before [loads_before $state]
    set project [fresh_project $sample]
    set sequence [in_project [lrange $row 1 end] $project]
    lassign [run_sequence_in $project $prologue $sequence] output exit hung
    set failure [failure_of $output $exit $hung]
    if {![llength $failure] && [string first @@ready $output] >= 0 && [llength $before]} {
        set after [load_snapshots $project $before]
        if {[dict exists $after failure]} {
            lassign [dict get $after failure] kind headline
            set failure [list "load: $kind" $headline]
        } else {
            set excused 0
            foreach command $sequence {
                set excused [expr {$excused || [removes_snapshots $command]}]
            }
            foreach snapshot $before {
                if {!$excused && (![dict exists $after $snapshot] || ![dict get $after $snapshot])} {
                    set failure [list "snapshot lost" "\"$snapshot\" loaded before the sequence, not after"]
                    break
                }
            }
        }
    }
    file delete -force $project
    return $failure
}

set commands {}
set command_options [dict create]
set keywords [dict create]

# --- the commands and their options ---------------------------------------------------------------------
# Every command with a row (Tcl's own and procs aside), and each one's options and keywords as its
# answers to an option it does not know and to -help show them, asked in a loaded state and in the
# fitter's.
proc probe_commands {} {
    global folder fitter_prologue commands keywords command_options
    set probe "[list proc shell_commands {} [info body shell_commands]]\n"
    append probe {
        foreach command [shell_commands] {
            catch {$command -zz_not_an_option} a
            catch {$command -help} b
            puts [list @@command $command [string map [list \n " "] "$a $b"]]
        }
    }
    set output ""
    foreach prologue [list [list PROJECT {*}$fitter_prologue {khd_design_load -snapshot synthesized}] \
                          [list PROJECT {*}$fitter_prologue]] {
        set project [fresh_project plain]
        lassign [run_sequence_in $project $prologue [list $probe]] out
        append output $out
        file delete -force $project
    }
    set commands {}
    foreach line [split $output \n] {
        if {![string match "@@command *" $line]} {
            continue
        }
        if {[catch {lassign [lrange $line 1 end] command text}]} {
            continue
        }
        if {$command ni $commands} {
            lappend commands $command
        }
        foreach option [regexp -all -inline {(?:^|[^\w-])(-[a-z][a-z0-9_]*)} $text] {
            set option [string trimleft [string trim $option] "\[?(\"'"]
            if {[string match -* $option] && $option ni {-zz_not_an_option -help -h}} {
                dict lappend command_options $command $option
            }
        }
        foreach group [regexp -all -inline {[a-z][a-z0-9_-]*(?:\|[a-z][a-z0-9_-]*)+} $text] {
            foreach word [split $group |] {
                dict lappend keywords $command $word
            }
        }
    }
    foreach dictionary {command_options keywords} {
        dict for {command values} [set $dictionary] {
            dict set $dictionary $command [lsort -unique $values]
        }
    }
}

proc pick {list} {
    lindex $list [expr {int(rand() * [llength $list])}]
}

proc value_for {option project} {
    global snapshots partitions stages numbers types words paths
    set real [list [file join $project sample.ksf] [file join $project core.sdc] $project]
    switch -regexp -- $option {
        {snapshot|^-from$|^-to$} { return [pick $snapshots] }
        {partition|preserve|^-block$|^-instance$} { return [pick $partitions] }
        {stage} { return [pick $stages] }
        {^-type$} { return [pick $types] }
        {file|folder|dir|path|eco|out} { return [pick [concat $paths $real]] }
        {seed|panel|num|count|level|index|max|min|parallel} { return [pick $numbers] }
    }
    return [pick [concat $numbers $words [lrange $snapshots 0 2] [lrange $partitions 0 2]]]
}

proc positional {project command} {
    global snapshots partitions stages numbers words paths keywords
    set pool [list [pick $snapshots] [pick $partitions] [pick $stages] [pick $numbers] [pick $words] \
                  [pick $paths] $project]
    if {[dict exists $keywords $command]} {
        lappend pool [pick [dict get $keywords $command]] [pick [dict get $keywords $command]]
    }
    return [pick $pool]
}

proc random_command {project previous} {
    global commands command_options keywords
    set names $commands
    if {$previous ne "" && rand() < 0.4} {
        # A neighbour of the previous command (fit_route_init, then fit_route_commit): orders matter.
        set stem [join [lrange [split [lindex $previous 0] _] 0 1] _]
        set near [lsearch -all -inline -glob $commands ${stem}*]
        if {[llength $near]} {
            set names $near
        }
    }
    set name [pick $names]
    set command [list $name]
    set options [expr {[dict exists $command_options $name] ? [dict get $command_options $name] : {}}]
    if {[dict exists $keywords $name] && rand() < 0.6} {
        lappend command [pick [dict get $keywords $name]]
    }
    set count [expr {int(rand() * 4)}]
    for {set i 0} {$i < $count} {incr i} {
        if {[llength $options] && rand() < 0.75} {
            set option [pick $options]
            lappend command $option
            if {rand() < 0.85} {
                lappend command [value_for $option $project]
            }
        } else {
            lappend command [positional $project $name]
        }
    }
    return $command
}

# Sequence number i of the seed: {state command ...}. Paths into the project are written as PROJECT.
proc sequence_of {seed i} {
    global states
    expr {srand(($seed * 7919 + $i) % 2147483647)}
    set state [pick [dict keys $states]]
    set length [expr {1 + int(rand() * 12)}]
    set sequence {}
    set previous ""
    for {set n 0} {$n < $length} {incr n} {
        set previous [random_command @PROJECT@ $previous]
        lappend sequence $previous
    }
    return [list $state {*}$sequence]
}

# The sequence with its project's folder put in.
proc in_project {sequence project} {
    lmap command $sequence {
        lmap word $command {string map [list @PROJECT@ $project] $word}
    }
}


# The shortest form of a failing row that fails the same way: commands dropped one at a time, then words
# dropped from the end of each command.
proc shrink {row kind} {
    set tries 0
    set changed 1
    while {$changed && $tries < 40} {
        set changed 0
        for {set i 1} {$i < [llength $row] && [llength $row] > 2 && $tries < 40} {incr i} {
            set candidate [lreplace $row $i $i]
            incr tries
            if {[lindex [verdict_of_row $candidate] 0] eq $kind} {
                set row $candidate
                set changed 1
                incr i -1
            }
        }
        for {set i 1} {$i < [llength $row]} {incr i} {
            while {[llength [lindex $row $i]] > 1 && $tries < 40} {
                set candidate [lreplace $row $i $i [lrange [lindex $row $i] 0 end-1]]
                incr tries
                if {[lindex [verdict_of_row $candidate] 0] ne $kind} {
                    break
                }
                set row $candidate
                set changed 1
            }
        }
    }
    return $row
}

# --- the run --------------------------------------------------------------------------------------------
# An archive of the sample's block "core", a real file for the imports.
set project [fresh_project plain]
run_sequence_in $project {{host_ini_set dsgn_export_include_sin_cache_models off} PROJECT
    {khd_design_load -snapshot synthesized}} [list [list khd_export_block core -file [file join $folder core.kdb]]]
file delete -force $project
probe_commands
puts "sequence test: [llength $commands] commands"
set failures 0
set ran 0
foreach row $regressions {
    incr ran
    if {[llength [set failure [verdict_of_row $row]]]} {
        incr failures
        puts "SEQUENCE FAILURE: regression row [list $row]: [join $failure {: }]"
    }
}
set seed [dict get $options -seed]
if {$seed eq ""} {
    set seed [expr {[clock seconds] % 1000000}]
}
puts "sequence test: seed $seed"
flush stdout
set deadline [expr {[clock seconds] + [dict get $options -seconds]}]
for {set i 0} {$i < [dict get $options -sequences] || [clock seconds] < $deadline} {incr i} {
    set row [sequence_of $seed $i]
    incr ran
    set failure [verdict_of_row $row]
    if {![llength $failure]} {
        continue
    }
    incr failures
    lassign $failure kind headline
    puts "SEQUENCE FAILURE: seed $seed sequence $i: $kind: $headline"
    puts "  sequence: [list $row]"
    flush stdout
    set shrunk [shrink $row $kind]
    puts "  shrunk (a regression row): [list $shrunk]"
    flush stdout
}
puts "sequence test: seed $seed, $ran sequences, $failures failures"
