# Shells killed at each write in turn of a commit, an export and an import: the shell kills itself at its
# N-th write (KV_TEST_KILL_AT_WRITE), each on its own copy of the sample, for N = 1, 2, ... until one
# runs to its end. KV_KILL_STRIDE=S walks every S-th write from an offset the seed picks (KV_TEST_SEED,
# else the clock; printed), so that runs rotate over the writes; 1 walks them all. After each, a new shell loads the last good snapshot (and a new snapshot whole or not
# at all), an archive is whole or absent, and nothing else under kdb/ changed: an import is rolled back
# or complete. The stage into "planned" replaces that snapshot and the later ones.
#
#   korvane_shell killed_writers_test.tcl SAMPLE_WRITER FOLDER
lassign $argv sample_writer folder role kill_at project
source [file join [file dirname [info script]] host_test_support.tcl]
set archive [file join $folder pr.kdb]

# The killed shell: the design loaded, then the write, killed at its write kill_at (0: never).
if {$role in {commit export import}} {
    cd $project
    host_ini_set dsgn_export_include_sin_cache_models off
    project_open $project
    khd_design_load -snapshot synthesized
    set ::env(KV_TEST_KILL_AT_WRITE) $kill_at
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
    unset ::env(KV_TEST_KILL_AT_WRITE)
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
    global sample_writer folder
    catch {exec [info nameofexecutable] [info script] $sample_writer $folder {*}$args 2>@1} output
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
set made [shell export 0 $pristine]
if {![string match "*finished*" $made]} {
    puts "the archive was not made:\n$made"
    incr problems
}
file rename [file join $pristine pr.kdb] $archive
set before [file_tree [file join $pristine kdb]]
# The database after an import that ran to its end.
set whole [file join $folder whole]
file copy $pristine $whole
shell import 0 $whole
shell check $whole
set imported [file_tree [file join $whole kdb]]

set stride [expr {[info exists ::env(KV_KILL_STRIDE)] ? $::env(KV_KILL_STRIDE) : 1}]
set seed [expr {[info exists ::env(KV_TEST_SEED)] ? $::env(KV_TEST_SEED) : [clock seconds]}]
set offset [expr {$seed % $stride + 1}]
puts "killed writers: every $stride. write from write $offset (seed $seed)"

# Kills at writes offset, offset + stride, ... two shells at a time, until a shell finishes: the projects
# in order, the last one finished.
proc walk {kind} {
    global sample_writer folder pristine problems stride offset
    set projects {}
    for {set at $offset} {$at < 1000} {incr at [expr {2 * $stride}]} {
        set shells {}
        foreach n [list $at [expr {$at + $stride}]] {
            set project [file join $folder $kind$n]
            file copy $pristine $project
            lappend shells $project [open [list | [info nameofexecutable] [info script] $sample_writer $folder \
                                               $kind $n $project 2>@1] r]
        }
        set finished 0
        foreach {project chan} $shells {
            set output [read $chan]
            catch {close $chan}
            if {[child_stopped $output]} {
                puts "$kind [file tail $project]: the killed shell failed:\n$output"
                incr problems
            }
            if {!$finished} {
                lappend projects $project
            }
            set finished [expr {$finished || [string match "*finished*" $output]}]
        }
        if {$finished} {
            return $projects
        }
    }
    puts "$kind: no shell finished"
    incr problems
    return $projects
}

foreach kind {commit export import} {
    set projects [walk $kind]
    set output [shell check 0 $projects]
    set outcomes {}
    foreach project $projects {
        set line [lsearch -inline [split $output \n] "checked $project *"]
        lassign [lrange $line 2 end] synthesized planned content
        set now [file_tree [file join $project kdb]]
        switch $kind {
            commit {
                set kept [expr {[before_planned $now] eq [before_planned $before] && $planned in {{0 1} {0 0}}}]
                set outcome [expr {$planned eq "0 1" ? "new" : "old"}]
            }
            export {
                set kept [expr {$now eq $before && $content in {0 absent}}]
                set outcome [expr {$content eq "0" ? "new" : "old"}]
            }
            import {
                set kept [expr {$now eq $before || $now eq $imported}]
                set outcome [expr {$now eq $imported ? "new" : "old"}]
            }
        }
        # The shell that ran to its end left the change whole.
        if {$project eq [lindex $projects end] && $outcome ne "new"} {
            set kept 0
        }
        dict incr outcomes $outcome
        if {$synthesized ne "0 1" || !$kept || [child_stopped $output]} {
            puts "$kind [file tail $project]: not whole (load $synthesized, planned $planned, archive $content):"
            puts [join [lmap entry [concat $now $before] {expr {$entry in $before && $entry in $now ? [continue] : $entry}}] \n]
            incr problems
        }
        file delete -force $project
    }
    puts "$kind: killed at [expr {[llength $projects] - 1}] writes\
          ([join [lmap {outcome count} [lsort -stride 2 $outcomes] {string cat "$count $outcome"}] {, }])"
}
file delete -force $folder
puts "killed writers: $problems problems"
