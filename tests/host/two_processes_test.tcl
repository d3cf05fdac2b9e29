# Two shells on one project, each interleaving made to happen by a pause the test holds (a shell that
# waits for a line on its standard input at a named point):
# - A runs the default fitter flow twice. A load of "final" between the flows answers 1 with no error;
#   one while the second flow waits before its finalize commit is refused naming A's process; one
#   begun there waits for the lock while A commits, ends after the commit and answers 1 with no error;
#   both flows succeed.
#   Committed again unchanged by a shell that loads it, "final" keeps its stored routing.
# - Two stage processes (planned to placed, placed to routed): the second begun while the first waits
#   before its commit fails with its stage's text, naming the first's process, and the first then
#   commits; begun once the first has committed (the first still open), it commits "routed", which a
#   new shell loads.
# - A shell that loaded "synthesized" before another process imported pr is refused its stage (13529)
#   and writes nothing; one that loaded before another's stage into "planned" replaces that snapshot.
# - A shell in the middle of a stage, which opened and closed the lock file meanwhile, makes another's
#   load refuse with "the project is in use by process N", and each write (make-current, mark, import)
#   of a shell that loaded before; once it is killed its lock is taken over at once.
# - A lock file that is a folder makes the fitter netlist's creation fail with the refusal.
# - Two exports of archives with one name from one folder: the second, begun while the first waits for
#   its project, is refused naming the first; the first packs only its own export and removes the
#   temporaries an ended process left beside its archive.
#
#   korvane_shell two_processes_test.tcl SAMPLE_WRITER FOLDER FLOW_SCRIPT STAGE_SCRIPT
lassign $argv sample_writer folder flow_script stage_script role
source [file join [file dirname [info script]] host_test_support.tcl]
set project [file join $folder project]

# Waits for a line on standard input after telling the test where it stands.
proc pause {where} {
    puts "paused $where"
    flush stdout
    gets stdin
}

switch $role {
    flows {
        cd $project
        project_open $project
        package require ::korvane::kcu
        package require ::korvane::fitter
        source $flow_script
        rename fit_finalize_commit paused_fit_finalize_commit
        proc fit_finalize_commit {args} {
            if {$::flow > 0} {
                pause "before the finalize commit"
            }
            set committed [paused_fit_finalize_commit {*}$args]
            puts "committed at [clock milliseconds]"
            return $committed
        }
        for {set flow 0} {$flow < 2} {incr flow} {
            kcu_report_framework -app_name Compile -prepare
            puts "flow $flow -> [list [run run_default_fitter_flow]]"
            if {$flow == 0} {
                pause "between the flows"
            }
        }
        puts "flows lived"
        exit 0
    }
    load {
        host_ini_set kdb_lock_wait_seconds [lindex $argv end]
        set ::env(KV_TEST_TELL_LOCK_WAIT) 1
        project_open $project
        puts "loading"
        flush stdout
        puts "load -> [list [run {khd_design_load -snapshot final}]]"
        puts "loaded at [clock milliseconds]"
        catch khd_design_unload
        puts "load lived"
        exit 0
    }
    stage {
        # The stage script with a pause before or after its commit.
        set argv [lassign [lrange $argv 5 end] when]
        rename khd_design_commit paused_khd_design_commit
        proc khd_design_commit {args} {
            if {$::when eq "before"} {
                pause "before the commit"
            }
            set committed [paused_khd_design_commit {*}$args]
            if {$::when eq "after"} {
                pause "after the commit"
            }
            return $committed
        }
        source $stage_script
        exit 0
    }
    stage_holder {
        project_open $project
        khd_design_load -snapshot synthesized
        khd_set_current_snapshot planned
        # The lock stays the holder's whatever else of this process opens and closes its file.
        close [open [file join $project kdb .kdb_lock]]
        pause "in a stage"
        exit 0
    }
    refused_writes {
        # Loaded before another process took the lock: each write is refused naming the holder.
        host_ini_set kdb_lock_wait_seconds 0
        project_open $project
        khd_design_load -snapshot synthesized
        pause "loaded"
        foreach command [list {khd_set_current_snapshot planned} khd_mark_compiled \
                             [list khd_import_block [file join $folder pr.kdb] -partition pr]] {
            puts "refused [lindex $command 0] -> [list [run $command]]"
        }
        exit 0
    }
    exporter_to {
        # Exports pr of a project into an archive from the test's folder, once let go after the load.
        lassign [lrange $argv 5 end] export_project archive wait
        cd $folder
        host_ini_set kdb_lock_wait_seconds $wait
        host_ini_set dsgn_export_include_sin_cache_models off
        set ::env(KV_TEST_TELL_LOCK_WAIT) 1
        project_open $export_project
        khd_design_load -snapshot synthesized
        pause "loaded"
        puts "export -> [list [run [list khd_export_block pr -file $archive]]]"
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
    exporter {
        cd $folder
        host_ini_set dsgn_export_include_sin_cache_models off
        project_open $project
        khd_design_load -snapshot synthesized
        puts "export -> [list [run [list khd_export_block pr -file [file join $folder pr.kdb]]]]"
        exit 0
    }
    importer {
        cd $folder
        project_open $project
        khd_design_load -snapshot synthesized
        puts "import -> [list [run [list khd_import_block [file join $folder pr.kdb] -partition pr]]]"
        exit 0
    }
    loaded_first {
        # Loads, waits while another process writes, then runs a stage on what it loaded.
        project_open $project
        khd_design_load -snapshot synthesized
        pause "loaded"
        foreach command {{khd_set_current_snapshot planned} khd_mark_compiled khd_design_commit} {
            puts "stage [lindex $command 0] -> [list [run $command]]"
        }
        exit 0
    }
    recommit {
        project_open $project
        foreach command {{khd_design_load -snapshot final} {khd_set_current_snapshot final} khd_design_commit} {
            puts "recommit [lindex $command 0] -> [list [run $command]]"
        }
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

# A shell of the role (further words are its arguments) whose standard input the test holds.
proc shell {role args} {
    global sample_writer folder flow_script stage_script
    return [open [list | [info nameofexecutable] [info script] $sample_writer $folder $flow_script $stage_script \
                      $role {*}$args 2>@1] r+]
}
# The shell's output up to the line that starts with the prefix, that line included (all of it at an
# end of file).
proc read_to {chan prefix} {
    set output ""
    while {[gets $chan line] >= 0} {
        append output $line \n
        if {[string first $prefix $line] == 0} {
            break
        }
    }
    return $output
}
# Lets the shell go on from its pause and gives the rest of its output and whether it exited with 0.
proc release {chan} {
    catch {
        puts $chan go
        flush $chan
    }
    set output [read $chan]
    return [list [expr {![catch {close $chan}]}] $output]
}
# The whole output of a shell of the role.
proc run_shell {role args} {
    return [lindex [release [shell $role {*}$args]] 1]
}
proc no_error {output} {
    return [expr {![string match "*Error (*" $output]}]
}

file delete -force $folder
file mkdir $folder
exec $sample_writer $project

# The flows against loads of "final".
set flows [shell flows]
set output [read_to $flows "paused between"]
check "first flow" [string match "*flow 0 -> {0 *paused between the flows*" $output] $output
set output [run_shell load 1]
check "load between the flows" [expr {[string match "*load -> {0 1}*load lived*" $output] && [no_error $output]}] \
    $output
puts $flows go
flush $flows
set output [read_to $flows "paused before"]
check "second flow at its finalize commit" [string match "*paused before the finalize commit*" $output] $output
set output [run_shell load 1]
check "load refused during a flow" [expr {[string match "*the project is in use by process [pid $flows]*" $output] &&
                                           [string match "*load -> {0 0}*load lived*" $output]}] $output
# The load asks for the lock while A still waits before its commit, and ends after A committed.
set waiting [shell load 600]
set output [read_to $waiting loading]
# A is let go only once the load has told that it waits for the lock.
append output [read_to $waiting "waiting for the lock of"]
set asked [string match "*\nwaiting for the lock of *" $output]
lassign [release $flows] flows_exited flow_output
append output [lindex [release $waiting] 1]
set waited [expr {$asked && [regexp {loaded at (\d+)} $output -> loaded_at] &&
                  [regexp {committed at (\d+)} $flow_output -> committed_at] && $loaded_at > $committed_at}]
check "load waiting for a flow's commit" [expr {[string match "*load -> {0 1}*load lived*" $output] &&
                                                [no_error $output] && $waited}] "$output$flow_output"
set flow_done [string match "*flow 1 -> {0 *flows lived*" $flow_output]
check "second flow" [expr {$flows_exited && $flow_done}] $flow_output
# The fitted design committed again unchanged: every partition keeps its stored routing.
set output [run_shell recommit]
check "final committed again" [expr {[string match "*recommit khd_design_commit -> {0 1}*" $output] && [no_error $output]}] \
    $output

# Two stage processes, the second begun before and after the first's commit, each from "planned".
file delete -force $project
exec $sample_writer $project
exec [info nameofexecutable] $stage_script -project $project -from synthesized -to planned
file copy $project $folder/planned
foreach when {before after} {
    file delete -force $project
    file copy $folder/planned $project
    set first [shell stage $when -project $project -from planned -to placed]
    set first_pid [pid $first]
    set first_output [read_to $first "paused"]
    set code [catch {exec [info nameofexecutable] $stage_script -project $project -from placed -to routed 2>@1} \
                  second_output]
    lassign [release $first] first_exited output
    append first_output $output
    check "first stage, second begun $when its commit" \
        [expr {$first_exited && [string match "*Successfully committed placed database.*" $first_output] &&
               [no_error $first_output]}] $first_output
    if {$when eq "before"} {
        set ok [expr {$code == 1 && [string match "*the project is in use by process $first_pid*" $second_output] &&
                      [string match "*Stage placed to routed failed: the design does not load at placed*" $second_output] &&
                      ![string match "*committed routed*" $second_output]}]
        set load placed
    } else {
        set ok [expr {$code == 0 && [string match "*Successfully committed routed database.*" $second_output] &&
                      [no_error $second_output]}]
        set load routed
    }
    check "second stage, begun $when the first's commit" $ok $second_output
    project_open $project
    set output [run [list khd_design_load -snapshot $load]]
    catch khd_design_unload
    project_close
    check "$load loads after the stages that began $when" [expr {$output eq {0 1}}] $output
}

# A shell that loaded "synthesized" before another process wrote: after an import of pr its stage is
# refused and writes nothing (the import loads); after a stage into "planned", which leaves what it
# loaded as it was, its own stage replaces that snapshot and commits.
foreach between {import stage} {
    file delete -force $project $folder/pr.kdb
    exec $sample_writer $project
    set output [run_shell exporter]
    check "export of pr" [string match "*export -> \{0 *" $output] $output
    set first [shell loaded_first]
    set output [read_to $first "paused"]
    if {$between eq "import"} {
        set between_output [run_shell importer]
        set between_ok [string match "*import -> \{0 *" $between_output]
    } else {
        set between_ok [expr {![catch {exec [info nameofexecutable] $stage_script -project $project -from synthesized \
                                              -to planned 2>@1} between_output]}]
    }
    check "$between between the load and the stage" $between_ok $between_output
    lassign [release $first] first_exited output
    if {$between eq "import"} {
        set refusal "*changed since it was loaded: load it again*"
        set ok [expr {[string match "*stage khd_set_current_snapshot -> {1 {snapshot planned was not made current: $refusal}}*" \
                           $output] &&
                      [string match "*stage khd_mark_compiled -> {1 {the design was not marked: $refusal}}*" $output] &&
                      [string match "*Error (13529): $refusal to commit the design*stage khd_design_commit -> {0 0}*" \
                           $output]}]
    } else {
        set ok [expr {[string match "*stage khd_design_commit -> {0 1}*" $output] && [no_error $output]}]
    }
    check "stage of the shell that loaded before the $between" [expr {$first_exited && $ok}] $output
    project_open $project
    set report [khd_snapshot_report]
    set output {}
    foreach snapshot {synthesized planned} {
        lappend output [run [list khd_design_load -snapshot $snapshot]]
        catch khd_design_unload
    }
    project_close
    set want [expr {$between eq "import" ? {{0 1} {0 0}} : {{0 1} {0 1}}}]
    check "loads after the $between and the stage" [expr {$output eq $want}] "$output\n$report"
}

# A stage in the middle of its writes, which opened and closed the lock file: another load is refused
# naming it, and so is each write of a shell that loaded before; killed, its lock is free.
set writer [shell refused_writes]
read_to $writer "paused"
set holder [shell stage_holder]
set output [read_to $holder "paused"]
check "holder in its stage" [string match "*paused in a stage*" $output] $output
set output [run_shell refused]
check "in use" [expr {[string match "*the project is in use by process [pid $holder]*" $output] &&
                      [string match "*refused load -> {0 0}*" $output] &&
                      [string match "*refused lived*" $output]}] $output
lassign [release $writer] writer_exited output
set named 1
foreach command {khd_set_current_snapshot khd_mark_compiled khd_import_block} {
    set pattern [format {refused %s -> \{1 \{[^\n]*in use by process %s} $command [pid $holder]]
    set named [expr {$named && [regexp $pattern $output]}]
}
check "writes refused naming the holder" [expr {$writer_exited && $named}] $output
exec kill -9 [pid $holder]
catch {close $holder}
set output [run_shell takeover]
check "taken over" [expr {[string match "*takeover khd_design_load -> {0 1}*" $output] &&
                          [string match "*takeover khd_design_commit -> {0 1}*" $output]}] $output

# A lock file that is a folder: no lock is taken on it, the fitter netlist's creation fails with the
# refusal.
set lock [file join $project kdb .kdb_lock]
file delete -force $lock
file mkdir $lock
set output [run_shell unopenable]
check "unopenable lock" [expr {[string match "*Error (13528): Cannot open the design database lock file*it is a folder*" $output] &&
                               [string match "*create -> \{1 \{ERROR: Cannot open the design database lock*" $output] &&
                               [string match "*unopenable lived*" $output]}] $output
file delete -force $lock

# Two exports of archives with one name from one working folder, the first held between its working
# folder and its project's lock by a stage of its project: the second, of another project, is refused
# naming the first, which packs what it exported and nothing else. The first removes the temporaries
# that an ended process left beside its archive, not those of a live one.
set other_project [file join $folder other]
exec $sample_writer $other_project
file mkdir $folder/a $folder/b
set first [shell exporter_to $project $folder/a/x.kdb 600]
read_to $first "paused"
set holder [shell stage_holder]
read_to $holder "paused"
set ended [open |true]
set ended_pid [pid $ended]
close $ended
set ended_temporary $folder/a/.x.kdb.$ended_pid.4.tmp
set live_temporary $folder/a/.x.kdb.[pid].0.tmp
foreach file [list $ended_temporary $live_temporary] {
    close [open $file w]
}
puts $first go
flush $first
set output [read_to $first "waiting for the lock of"]
set second [run_shell exporter_to $other_project $folder/b/x.kdb 1]
set refusal "*Error (13532): The working folder \".tmp.x.kdb\" cannot be used: it is in use by process [pid $first]*"
check "second export with the name refused" [expr {[string match "${refusal}export -> \{1 *" $second] &&
                                                   ![file exists $folder/b/x.kdb]}] $second
release $holder
lassign [release $first] first_exited first_output
append output $first_output
# Every entry of the archive lies below a state the export answered.
set packed [regexp {export -> (\{0 [^\n]*\})} $output -> answer]
set content [khd_kdb_content $folder/a/x.kdb]
foreach entry $content {
    set below 0
    foreach state [lindex $answer 0 1] {
        set below [expr {$below || [string first $state/ $entry] == 0}]
    }
    set packed [expr {$packed && $below}]
}
set packed [expr {$packed && [llength $content] > 0}]
append output "archive: $content\n"
check "first export packs its own" [expr {$first_exited && $packed && [no_error $output]}] $output
check "ended temporaries removed, live kept" \
    [expr {![file exists $ended_temporary] && [file exists $live_temporary]}] [glob -nocomplain -directory $folder/a .*]
check "working folders gone" [expr {[glob -nocomplain -directory $folder .tmp.* .lock.*] eq {}}] \
    [glob -nocomplain -directory $folder .*]

file delete -force $folder
puts "two processes: $problems problems"
