# Shells killed (SIGKILL from outside) at varied moments of a commit, an export and an import, each on its
# own copy of the sample: a new shell then loads the last good snapshot, a new snapshot loads whole or
# fails cleanly, an archive is whole or absent, and nothing else under kdb/ changed (an import is rolled
# back or complete). The stage into "planned" replaces that snapshot and the later ones. The moments come
# from a seeded generator.
#
#   korvane_shell killed_writers_test.tcl SAMPLE_WRITER FOLDER ?RUNS?
lassign $argv sample_writer folder runs role project
source [file join [file dirname [info script]] host_test_support.tcl]
if {$runs eq ""} {
    set runs 20
}
set archive [file join $folder pr.kdb]

# The killed shell: the design loaded, "ready" said, then the write.
if {$role in {commit export import}} {
    host_ini_set dsgn_export_include_sin_cache_models off
    project_open $project
    khd_design_load -snapshot synthesized
    puts ready
    flush stdout
    switch $role {
        commit {
            khd_set_current_snapshot planned
            khd_mark_compiled
            khd_design_commit
        }
        export {
            khd_export_block pr -file [file join $project pr.kdb]
        }
        import {
            khd_import_block $archive -partition pr
        }
    }
    puts finished
    exit 0
}
# The checking shell: each project opened in turn, its snapshots loaded, its archive read.
if {$role eq "check"} {
    foreach dir $project {
        project_open $dir
        set line [list $dir [run {khd_design_load -snapshot synthesized}]]
        catch khd_design_unload
        lappend line [run {khd_design_load -snapshot planned}]
        catch khd_design_unload
        project_close
        set file [file join $dir pr.kdb]
        lappend line [expr {[file exists $file] ? [lindex [run [list khd_kdb_content $file]] 0] : "absent"}]
        puts "checked $line"
    }
    exit 0
}

proc shell {args} {
    global sample_writer folder runs
    catch {exec [info nameofexecutable] [info script] $sample_writer $folder $runs {*}$args 2>@1} output
    return $output
}
# The tree without "planned" and the later snapshots, which a stage into "planned" replaces.
proc before_planned {tree} {
    return [lsearch -all -inline -not -regexp $tree {/(planned|early_placed|placed|routed|retimed|fastforward|final)/}]
}

file delete -force $folder
file mkdir $folder
set pristine [file join $folder pristine]
exec $sample_writer $pristine
set made [shell export $pristine]
if {![string match "*finished*" $made]} {
    puts "the archive was not made:\n$made"
}
file rename [file join $pristine pr.kdb] $archive
set before [file_tree [file join $pristine kdb]]
# The database after an import that ran to its end.
set whole [file join $folder whole]
file copy $pristine $whole
shell import $whole
shell check $whole
set imported [file_tree [file join $whole kdb]]

expr {srand(20261217)}
set delays {commit 60 export 8 import 140}
# Two shells at a time, each killed at its own moment after it said "ready".
proc kill_pair {kind projects} {
    global sample_writer folder runs delays
    set kills {}
    foreach project $projects {
        set chan [open [list | [info nameofexecutable] [info script] $sample_writer $folder $runs $kind $project \
                            2>@1] r]
        lappend kills [list [expr {int(rand() * [dict get $delays $kind])}] $chan]
    }
    foreach kill $kills {
        while {[gets [lindex $kill 1] line] >= 0 && $line ne "ready"} {}
    }
    set waited 0
    foreach kill [lsort -integer -index 0 $kills] {
        lassign $kill delay chan
        after [expr {$delay - $waited}]
        set waited $delay
        catch {exec kill -9 [pid $chan]}
        catch {close $chan}
    }
}

foreach kind {commit export import} {
    set projects {}
    for {set i 0} {$i < $runs} {incr i} {
        set project [file join $folder $kind$i]
        file copy $pristine $project
        lappend projects $project
    }
    for {set i 0} {$i < $runs} {incr i 2} {
        kill_pair $kind [lrange $projects $i [expr {$i + 1}]]
    }
    set output [shell check $projects]
    set outcomes {}
    foreach project $projects {
        set line [lsearch -inline [split $output \n] "checked $project *"]
        lassign [lrange $line 2 end] synthesized planned content
        set now [file_tree [file join $project kdb]]
        switch $kind {
            commit {
                set kept [expr {[before_planned $now] eq [before_planned $before]}]
                set outcome [expr {$planned eq "0 1" ? "whole" : "none"}]
            }
            export {
                set kept [expr {$now eq $before && $content in {0 absent}}]
                set outcome [expr {$content eq "0" ? "whole" : "absent"}]
            }
            import {
                set kept [expr {$now eq $before || $now eq $imported}]
                set outcome [expr {$now eq $imported ? "complete" : "rolled back"}]
            }
        }
        dict incr outcomes $outcome
        if {$synthesized ne "0 1" || $planned ni {{0 1} {0 0}} || !$kept || [string match "*Internal Error*" $output]} {
            puts "$kind [file tail $project]: not whole (load $synthesized, planned $planned, archive $content):"
            puts [join [lmap entry [concat $now $before] {expr {$entry in $before && $entry in $now ? [continue] : $entry}}] \n]
            incr problems
        }
    }
    puts "$kind: $runs killed ([join [lmap {outcome count} [lsort -stride 2 $outcomes] {string cat "$count $outcome"}] {, }])"
}
file delete -force $folder
puts "killed writers: $problems problems"
