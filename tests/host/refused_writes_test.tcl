# A command that writes the design database and refuses has changed nothing below kdb/ and holds no
# lock it did not hold before. Each case's shell runs the fitter prologue and the case's commands up to
# the refused one (a second shell's writes among them where the case needs another process), then the
# refused command, which answers as the case says: every file below kdb/ has the checksum it had before
# that command, and while all the cases' shells still run one new shell loads each project at once.
#
#   korvane_shell refused_writes_test.tcl SAMPLE_WRITER FOLDER FLOW_SCRIPT
lassign $argv sample_writer folder flow_script role
source [file join [file dirname [info script]] host_test_support.tcl]

# Waits for a line on standard input after telling the test where it stands.
proc pause {where} {
    puts "paused $where"
    flush stdout
    gets stdin
}
# Another process on the same project runs the commands, each one's answer printed.
proc other_shell {commands} {
    global argv
    lassign $argv sample_writer folder flow_script
    catch {exec [info nameofexecutable] [info script] $sample_writer $folder $flow_script other \
               [pwd] $commands 2>@1} output
    puts $output
    return [expr {[string match "*Internal Error*" $output] ? "stopped" : "ran"}]
}

switch $role {
    case {
        lassign [lrange $argv 4 end] project before refused
        cd $project
        # The fitter's packages only where the case uses the fitter.
        if {[regexp {fit} [concat $before $refused]]} {
            run_fitter_commands $project $flow_script $before
        } else {
            project_open $project
            foreach command $before {
                puts "[list $command] -> [list [run $command]]"
            }
        }
        pause before
        puts "[list $refused] -> [list [run $refused]]"
        puts "alive"
        pause after
        catch delete_fitter_netlist
        catch khd_design_unload
        exit 0
    }
    other {
        lassign [lrange $argv 4 end] project commands
        cd $project
        project_open $project
        foreach command $commands {
            puts "other: [list $command] -> [list [run $command]]"
        }
        catch khd_design_unload
        exit 0
    }
    loads {
        host_ini_set kdb_lock_wait_seconds 0
        foreach {project snapshot} [lindex $argv 4] {
            project_open $project
            puts "[file tail $project] -> [list [run [list khd_design_load -snapshot $snapshot]]]"
            catch khd_design_unload
            project_close
        }
        exit 0
    }
}

# Reads the case shell's output up to its next pause; the output read so far is kept in out($case).
proc read_to_pause {case channel} {
    global out
    while {[gets $channel line] >= 0} {
        append out($case) $line \n
        if {[string match "paused *" $line]} {
            return 1
        }
    }
    return 0
}

file delete -force $folder
file mkdir $folder
set plain [file join $folder plain]
exec $sample_writer $plain
set archive [file join $folder pr.kdb]
catch {exec [info nameofexecutable] [info script] $sample_writer $folder $flow_script other $plain [list \
           {host_ini_set dsgn_export_include_sin_cache_models off} {khd_design_load -snapshot synthesized} \
           [list khd_export_block pr -file $archive]] 2>@1} output
check "export of pr" [file exists $archive] $output
# The plain sample with its plan committed.
set planned [file join $folder planned]
file copy $plain $planned
catch {exec [info nameofexecutable] [info script] $sample_writer $folder $flow_script other $planned \
           [list {package require ::korvane::kcu} {package require ::korvane::fitter} [list source $flow_script] \
                {kcu_report_framework -app_name Compile -prepare} fit_plan] 2>@1} output
check "plan" [string match "*fit_plan -> {0 *" $output] $output

set replace_synthesized {other_shell {{khd_design_load -snapshot synthesized} {khd_set_current_snapshot synthesized}
    khd_design_commit}}
set replace_planned {other_shell {{khd_design_load -snapshot synthesized} {khd_set_current_snapshot planned}
    khd_design_unload}}
set import [list khd_import_block $archive -partition pr]
# Each case: a name, its project, the commands before the refused one, the refused command, the glob of
# its "code result", a glob its output must match, and the snapshot the new shell loads.
set cases [list \
    "make-current of a snapshot the design cannot be committed at" plain \
        {{khd_design_load -snapshot synthesized}} {khd_set_current_snapshot source} \
        {1 {*no snapshot was made current or deleted}} * synthesized \
    "design commit after an import into the loaded design" plain \
        [list {khd_design_load -snapshot synthesized} $import] khd_design_commit {0 0} *(13529)* synthesized \
    "make-current after an import into the loaded design" plain \
        [list {khd_design_load -snapshot synthesized} $import] {khd_set_current_snapshot planned} \
        {1 {snapshot planned was not made current:*}} *(13529)* synthesized \
    "mark after an import into the loaded design" plain \
        [list {khd_design_load -snapshot synthesized} $import] khd_mark_compiled \
        {1 {the design was not marked:*}} *(13529)* synthesized \
    "design commit after another process rewrote the loaded snapshot" plain \
        [list {khd_design_load -snapshot synthesized} $replace_synthesized] khd_design_commit {0 0} \
        *(13529)* synthesized \
    "a stage after another process replaced the snapshot the netlist committed" plain \
        [list fit_plan $replace_planned] fit_place {1 *} {*(135[23][91])*} synthesized \
    "a stage after the loaded snapshot was deleted" planned \
        {fit_plan {exec rm -rf kdb/_compiler/sample/_flat/1.0/synthesized}} \
        fit_place {1 *} *(13531)* planned \
    "a first netlist for a part that does not exist" planned {} {create_fitter_netlist -part NO_SUCH_PART} \
        {1 *} * planned \
    "a pdp netlist from synthesized committed over its states" plain \
        {{create_fitter_netlist -pdp_mode -snapshot synthesized}} {commit_fitter_netlist -khd} \
        {1 {ERROR: Unable to commit the fitter netlist.}} {*Cannot load synthesized database*} synthesized \
    "a mark on a light load" plain {{khd_design_load -snapshot synthesized -type light}} khd_mark_compiled \
        {0 {}} * synthesized \
]

# The cases' shells start together; each runs to its refused command's end and stays there until one
# shell has loaded every project.
set loads {}
set index 0
foreach {name base before refused want pattern snapshot} $cases {
    set project [file join $folder case$index]
    file copy [file join $folder $base] $project
    set out($index) ""
    set channel($index) [open |[list [info nameofexecutable] [info script] $sample_writer $folder $flow_script \
                                    case $project $before $refused 2>@1] r+]
    fconfigure $channel($index) -buffering line
    lappend loads $project $snapshot
    incr index
}
set index 0
foreach {name base before refused want pattern snapshot} $cases {
    set project [file join $folder case$index]
    if {[read_to_pause $index $channel($index)]} {
        set sums_before [kdb_sums $project]
        puts $channel($index) go
        read_to_pause $index $channel($index)
        set sums_after [kdb_sums $project]
        set changed [lsort -unique [lmap file [concat [dict keys $sums_before] [dict keys $sums_after]] {
            if {[dict exists $sums_before $file] && [dict exists $sums_after $file] &&
                [dict get $sums_before $file] eq [dict get $sums_after $file]} {
                continue
            }
            set file
        }]]
    } else {
        set changed "(no pause)"
    }
    lappend runs $index $name $refused $want $pattern $changed
    incr index
}
catch {exec [info nameofexecutable] [info script] $sample_writer $folder $flow_script loads $loads 2>@1} loaded
foreach {index name refused want pattern changed} $runs {
    catch {puts $channel($index) go}
    while {[gets $channel($index) line] >= 0} {
        append out($index) $line \n
    }
    catch {close $channel($index)}
    set answer [lindex [lsearch -inline -glob [split $out($index) \n] "[list $refused] -> *"] end]
    set load [lindex [lsearch -inline -glob [split $loaded \n] "case$index -> *"] end]
    set ok [expr {[string match $want $answer] && [string match $pattern $out($index)] && $changed eq "" &&
                  $load eq {0 1} && [string match "*\nalive\n*" $out($index)] && ![child_stopped $out($index)]}]
    check "$name (answer [list $answer], changed below kdb/: [list $changed], a new shell's load [list $load])" $ok \
        "$out($index)\n$loaded"
}
file delete -force $folder
puts "refused writes: $problems problems"
