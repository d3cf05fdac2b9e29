# Every file stored under kdb/ of the plain sample and of the bridge's sample (--flat-final), flipped in
# its middle byte, cut in half, emptied or removed, then a normal load: the shell lives, nothing under
# kdb/ changes, and a load of the snapshot the file belongs to answers 0 with the load's documented error
# (or, where the load posts only a debug line, the store's read error naming the file). The cases come
# from the files on disk, so a model kind the samples store is covered the day it is added.
#
#   korvane_shell damaged_files_test.tcl SAMPLE_WRITER FOLDER ?all|SEED?
#
# With "all" every file meets every damage; with a seed (default: one from the source tree's commit,
# printed) every file meets one damage, rotating with the seed. The cases run in child shells, many to a child; a child that
# stops (an internal error, a sanitizer report) is named with its case and the rest go on in a new one.
source [file join [file dirname [info script]] host_test_support.tcl]

set damages {flip half empty remove}
set documented {16546 20275 16075 19296 16688}

proc damage {path how} {
    switch -- $how {
        flip {
            set f [open $path r+]
            fconfigure $f -translation binary
            set middle [expr {[file size $path] / 2}]
            seek $f $middle
            binary scan [read $f 1] cu byte
            seek $f $middle
            puts -nonewline $f [binary format cu [expr {$byte ^ 0xff}]]
            close $f
        }
        half {
            set f [open $path r+]
            chan truncate $f [expr {[file size $path] / 2}]
            close $f
        }
        empty {
            close [open $path w]
        }
        remove {
            file delete $path
        }
    }
}
proc read_bytes {path} {
    set f [open $path rb]
    set bytes [read $f]
    close $f
    return $bytes
}
proc write_bytes {path bytes} {
    set f [open $path wb]
    puts -nonewline $f $bytes
    close $f
}
# The state folder's snapshot of a file below kdb/ (vendor/library/name/version/snapshot/iteration/file),
# else "".
proc file_snapshot {relative} {
    set parts [file split $relative]
    if {[llength $parts] == 8 && [string is digit -strict [lindex $parts 6]]} {
        return [lindex $parts 5]
    }
    return ""
}
proc load_answer {project snapshot} {
    project_open $project
    set code [catch {khd_design_load -snapshot $snapshot -type normal} answer]
    catch {khd_design_close}
    project_close
    return [expr {$code == 0 ? $answer : "error: $answer"}]
}

# ---- the child: runs its cases on one project, putting each file back afterwards ----
if {[lindex $argv 2] eq "child"} {
    lassign $argv - - - project cases
    foreach case $cases {
        lassign $case relative how snapshot
        set path [file join $project $relative]
        set before [file_tree [file join $project kdb]]
        set bytes [read_bytes $path]
        puts "=== case [list $relative $how]"
        damage $path $how
        set after [file_tree [file join $project kdb]]
        puts "answer: [load_answer $project $snapshot]"
        set unchanged [expr {[file_tree [file join $project kdb]] eq $after}]
        puts "written: [expr {$unchanged ? "nothing" : "something"}]"
        write_bytes $path $bytes
        if {[file_tree [file join $project kdb]] ne $before} {
            puts "restore: the project differs from the pristine one"
            break
        }
    }
    puts "=== end"
    exit 0
}

# ---- the driver ----
lassign $argv sample_writer folder selection
if {$selection eq ""} {
    lassign [commit_seed] selection from
    puts "damaged files: seed $selection ($from)"
}
file delete -force $folder
file mkdir $folder
set samples {}
foreach {name options} {plain {} flat_final --flat-final} {
    set project [file join $folder $name]
    exec $sample_writer $project {*}$options
    file copy $project $project.pristine
    lappend samples $name $project
}

set cases 0
set index 0
foreach {name project} $samples {
    # The snapshots a pristine copy loads: a file of another snapshot is read by no load, and only the
    # shell's life and the untouched project count for it.
    set loadable {}
    foreach snapshot {synthesized final} {
        if {[load_answer $project $snapshot] eq "1"} {
            lappend loadable $snapshot
        }
    }
    expect "$name: loadable snapshots" [expr {"synthesized" in $loadable}] 1
    set last [lindex $loadable end]
    set files [lsort [lmap line [file_tree [file join $project kdb]] {
        if {[string index $line end] eq "/"} continue
        string cat kdb/ [lindex $line 0]
    }]]
    set todo {}
    foreach relative $files {
        set snapshot [file_snapshot $relative]
        set expect_refusal [expr {$snapshot in $loadable}]
        if {!$expect_refusal} {
            set snapshot $last
        }
        if {$selection eq "all"} {
            set hows $damages
        } else {
            set hows [list [lindex $damages [expr {($selection + $index) % [llength $damages]}]]]
        }
        incr index
        foreach how $hows {
            lappend todo [list $relative $how $snapshot]
            set refusal([list $relative $how]) $expect_refusal
        }
    }
    incr cases [llength $todo]
    while {[llength $todo] > 0} {
        catch {exec [info nameofexecutable] [info script] $sample_writer $folder child $project $todo 2>@1} output
        set done 0
        foreach chunk [lrange [split [string map [list "=== " \x01] $output] \x01] 1 end] {
            set lines [split $chunk \n]
            set head [lindex $lines 0]
            if {$head eq "end"} {
                break
            }
            set key [lrange $head 1 end]
            incr done
            set what "$name [join $key " "]"
            if {![regexp -line {^answer: (.*)$} $chunk - answer] || [child_stopped $chunk]} {
                puts "$what: the shell stopped:\n[join [lrange $lines end-6 end] \n]"
                incr problems
                file delete -force [file join $project kdb]
                file copy [file join $project.pristine kdb] [file join $project kdb]
                break
            }
            if {![string match "*written: nothing*" $chunk]} {
                puts "$what: the load changed the project"
                incr problems
            }
            if {[string match "*restore: *" $chunk]} {
                puts "$what: the file could not be put back"
                incr problems
                set todo {}
                break
            }
            if {!$refusal($key)} {
                continue
            }
            # The load's own error, or (where the load posts only a debug line) the store's naming the file.
            set ids [regexp -all -inline {Error \(([0-9]+)\)} $chunk]
            set said 0
            foreach {- id} $ids {
                if {$id in $documented} {
                    set said 1
                }
            }
            foreach line [regexp -all -inline -line {^Error \(135[0-9][0-9]\):.*$} $chunk] {
                if {[string first [lindex $key 0] $line] >= 0} {
                    set said 1
                }
            }
            if {$answer ne "0" || !$said} {
                puts "$what: answer $answer, errors [lmap {- id} $ids {set id}]"
                incr problems
            }
        }
        if {$done == 0} {
            puts "$name: a child shell ran no case:\n$output"
            incr problems
            break
        }
        set todo [lrange $todo $done end]
    }
}
puts "damaged files: $cases cases, $problems problems"
