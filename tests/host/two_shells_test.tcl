# Two shells at once, seeded: each round starts two shells, on one project or on two projects from one
# working folder, and feeds each a random sequence of the shell's commands (loads, stages, make-current,
# mark, commit, import, export, and Tcl's own file and open on the project's files), the two interleaved
# at random. The oracle: no shell ends or reports an internal error, each command answers within the lock
# wait and a margin, the snapshot of the last commit answered 1 loads in a new process, and every archive
# an export answered for imports into a fresh project whose design then loads.
#
#   korvane_shell two_shells_test.tcl SAMPLE_WRITER FOLDER ?-rounds N? ?-seconds S? ?-seed N? ?-commands N?
#     ?-wait S?
#
# Round i of seed N is always the same round; without -seed the seed comes from the source tree's commit
# (printed). With -seconds the run goes on until the time is up. -commands: each shell's commands a round;
# -wait: the shells' lock wait in seconds.
lassign $argv sample_writer folder
set options [dict merge {-rounds 0 -seconds 0 -seed {} -commands 10 -wait 1} [lrange $argv 2 end]]
set shell [info nameofexecutable]
set lock_wait [dict get $options -wait]
set answer_limit [expr {($lock_wait * 4 + 60) * 1000}]
source [file join [file dirname [info script]] host_test_support.tcl]

file delete -force $folder
file mkdir $folder
set folder [file normalize $folder]
exec $sample_writer [file join $folder template]

# The driver each shell runs: one command a line from standard input, its answer after it.
set driver [file join $folder driver.tcl]
set f [open $driver w]
puts $f {
    host_ini_set dsgn_export_include_sin_cache_models off
    while {[gets stdin line] >= 0} {
        set code [catch {uplevel #0 $line} result]
        puts "@@answer [list $code $result]"
        flush stdout
    }
}
close $f

proc pick {list} {
    return [lindex $list [expr {int(rand() * [llength $list])}]]
}

# One random command for a shell on the project; archives go to the working folder's a/ and b/ under one
# name, so that two exports share the working folder's name.
proc random_command {project} {
    global folder
    set archive [file join $folder [pick {a b}] x.kdb]
    set file [file join $project kdb [pick {.kdb_lock . _compiler}]]
    return [pick [list \
        [list khd_design_load -snapshot [pick {synthesized synthesized planned final}]] \
        khd_design_unload \
        [list khd_set_current_snapshot [pick {planned planned placed}]] \
        khd_mark_compiled \
        khd_design_commit \
        khd_design_commit \
        [list khd_export_block [pick {core pr}] -file $archive -disable_pr_subblock_exclusion] \
        [list khd_import_block [file join $folder core.kdb] -partition core] \
        [list close [list open $file]] \
        [list file stat $file stat] \
        [list glob -nocomplain -directory [file join $project kdb] *] \
        project_close \
        [list project_open $project]]]
}

# Round i of the seed: {projects sequences order}: the shells' projects (one or two), each shell's
# commands and the order in which the shells are fed (a list of 0 and 1).
proc round_of {seed i} {
    global options
    expr {srand($seed * 7919 + $i)}
    set two [expr {rand() < 0.5}]
    set projects [list p0 [expr {$two ? "p1" : "p0"}]]
    set sequences {}
    set order {}
    foreach s {0 1} {
        set commands [list [list host_ini_set kdb_lock_wait_seconds $::lock_wait] [list project_open PROJECT$s]]
        for {set n 0} {$n < [dict get $options -commands]} {incr n} {
            lappend commands [random_command PROJECT$s]
        }
        lappend sequences $commands
        lappend order {*}[lrepeat [llength $commands] $s]
    }
    # A random interleaving that keeps each shell's own order.
    for {set n [expr {[llength $order] - 1}]} {$n > 0} {incr n -1} {
        set m [expr {int(rand() * ($n + 1))}]
        set t [lindex $order $n]
        lset order $n [lindex $order $m]
        lset order $m $t
    }
    return [list $projects $sequences $order]
}

# Reads a shell's output up to its next answer, or until the limit or its end: {output answer} with
# answer "" when it ended or hung ("hung" then in output).
proc next_answer {chan} {
    global answer_limit reading
    set reading(output) ""
    set reading(state) ""
    set timer [after $answer_limit {set reading(state) hung}]
    fileevent $chan readable [list read_answer $chan]
    while {$reading(state) eq ""} {
        vwait reading(state)
    }
    after cancel $timer
    fileevent $chan readable {}
    if {$reading(state) eq "hung"} {
        return [list "$reading(output)\nhung" ""]
    }
    if {$reading(state) eq "end"} {
        return [list $reading(output) ""]
    }
    return [list $reading(output) $reading(state)]
}
proc read_answer {chan} {
    global reading
    if {[gets $chan line] >= 0} {
        if {[string first "@@answer " $line] == 0} {
            set reading(state) [string range $line 9 end]
        } else {
            append reading(output) $line \n
        }
    } elseif {[eof $chan]} {
        set reading(state) end
    }
}

proc in_project {text projects} {
    global folder
    return [string map [list PROJECT0 [file join $folder [lindex $projects 0]] \
                            PROJECT1 [file join $folder [lindex $projects 1]]] $text]
}

# Whether the project's snapshot loads in this process (a new one to both shells).
proc loads {project snapshot} {
    if {[lindex [run [list project_open $project]] 0] != 0} {
        return 0
    }
    set loaded [run [list khd_design_load -snapshot $snapshot]]
    catch khd_design_unload
    catch project_close
    return [expr {$loaded eq {0 1}}]
}

# Runs round i of the seed: "" when the oracle holds, else what failed.
proc run_round {seed i} {
    global folder shell driver
    lassign [round_of $seed $i] projects sequences order
    foreach project [lsort -unique $projects] {
        file delete -force [file join $folder $project]
        file copy [file join $folder template] [file join $folder $project]
    }
    file delete -force {*}[glob -nocomplain -directory $folder -types f -- */x.kdb]
    set chans {}
    foreach s {0 1} {
        lappend chans [open |[list $shell $driver 2>@1] r+]
        fconfigure [lindex $chans $s] -blocking 0 -buffering line
    }
    set next {0 0}
    set log {}
    set failure ""
    set committed {}
    set current {{} {}}
    set exported {}
    foreach s $order {
        set chan [lindex $chans $s]
        set command [in_project [lindex $sequences $s [lindex $next $s]] $projects]
        lset next $s [expr {[lindex $next $s] + 1}]
        puts $chan $command
        lassign [next_answer $chan] output answer
        lappend log "shell $s: $command -> $answer"
        if {$answer eq "" || [child_stopped $output]} {
            set failure "shell $s ended or hung at [list $command]:\n$output"
            break
        }
        lassign $answer code result
        # A make-current or an import on the project may remove what a commit claimed before.
        if {$code == 0 && [lindex $command 0] in {khd_set_current_snapshot khd_import_block} &&
            [lindex $committed 0] eq [lindex $projects $s]} {
            set committed {}
        }
        switch -- [lindex $command 0] {
            khd_set_current_snapshot {
                if {$code == 0} {
                    lset current $s [lindex $command 2]
                }
            }
            khd_design_load - khd_design_unload - project_close {
                lset current $s {}
            }
            khd_design_commit {
                if {$code == 0 && $result eq "1" && [lindex $current $s] ne ""} {
                    set committed [list [lindex $projects $s] [lindex $current $s]]
                }
            }
            khd_export_block {
                if {$code == 0} {
                    dict set exported [lindex $command 3] [lindex $command 1]
                }
            }
        }
    }
    foreach chan $chans {
        catch {close $chan w}
        fconfigure $chan -blocking 1
        catch {read $chan}
        catch {close $chan}
    }
    if {$failure eq "" && [llength $committed]} {
        lassign $committed project snapshot
        if {![loads [file join $folder $project] $snapshot]} {
            set failure "$snapshot of $project, committed with 1, does not load"
        }
    }
    dict for {archive block} $exported {
        if {$failure ne "" || ![file exists $archive]} {
            if {$failure eq ""} {
                set failure "the archive $archive an export answered is missing"
            }
            break
        }
        set check [file join $folder check]
        file delete -force $check
        file copy [file join $folder template] $check
        project_open $check
        khd_design_load -snapshot synthesized
        set imported [run [list khd_import_block $archive -partition $block]]
        catch khd_design_unload
        catch project_close
        if {[lindex $imported 0] != 0 || ![loads $check synthesized]} {
            set failure "the archive $archive of $block an export answered does not import and load: $imported"
        }
    }
    if {$failure ne ""} {
        return "$failure\n  [join $log "\n  "]"
    }
    return ""
}

# An archive of the sample's block "core" for the imports.
project_open [file join $folder template]
khd_design_load -snapshot synthesized
cd $folder
host_ini_set dsgn_export_include_sin_cache_models off
khd_export_block core -file [file join $folder core.kdb]
khd_design_unload
project_close
file mkdir [file join $folder a] [file join $folder b]

set seed [dict get $options -seed]
set origin "given"
if {$seed eq ""} {
    lassign [commit_seed] seed origin
}
puts "two shells: seed $seed ($origin)"
flush stdout
set failures 0
set deadline [expr {[clock seconds] + [dict get $options -seconds]}]
for {set i 0} {$i < [dict get $options -rounds] || [clock seconds] < $deadline} {incr i} {
    set failure [run_round $seed $i]
    if {$failure ne ""} {
        incr failures
        puts "TWO SHELLS FAILURE: seed $seed round $i: $failure"
        flush stdout
    }
}
file delete -force $folder
puts "two shells: seed $seed, $i rounds, $failures failures"
