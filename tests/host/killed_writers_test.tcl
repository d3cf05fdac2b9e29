# Shells killed at each write in turn of a commit, an export and an import: the shell kills itself at its
# N-th write (KV_TEST_KILL_AT_WRITE), each on its own copy of the sample, for N = 1, 2, ... until one
# runs to its end. Then the roll-back of an import that fails (its last write that can fail is made to,
# KV_TEST_FAIL_AT_WRITE) killed at each of its writes, and the shell that recovers a killed import killed
# at each of its writes. KV_KILL_STRIDE=S walks every S-th write from an offset the seed picks
# (KV_TEST_SEED, else the source tree's commit; printed), so that commits rotate over the writes; 1 walks
# them all. After each, a new shell loads the last good snapshot (and a new snapshot whole or not at all),
# an archive is whole or absent, and nothing else under kdb/ changed: an import is rolled back or
# complete, a failed one rolled back. The stage into "planned" replaces that snapshot and the later ones.
#
#   korvane_shell killed_writers_test.tcl SAMPLE_WRITER FOLDER
lassign $argv sample_writer folder role kill_at project
source [file join [file dirname [info script]] host_test_support.tcl]
set archive [file join $folder pr.kdb]

# The killed shell: the design loaded, then the write, killed at its write kill_at (0: never); a second
# number is the write made to fail.
if {$role in {commit export import rollback}} {
    cd $project
    host_ini_set dsgn_export_include_sin_cache_models off
    project_open $project
    khd_design_load -snapshot synthesized
    lassign $kill_at kill fail
    set ::env(KV_TEST_KILL_AT_WRITE) $kill
    if {$fail ne ""} {
        set ::env(KV_TEST_FAIL_AT_WRITE) $fail
    }
    switch $role {
        commit {
            khd_set_current_snapshot planned
            khd_mark_compiled
            khd_design_commit
        }
        export {
            khd_export_block pr -file [file join $project pr.kdb]
        }
        import - rollback {
            puts "import answered [lindex [run [list khd_import_block $archive -partition pr]] 0]"
        }
    }
    unset -nocomplain ::env(KV_TEST_KILL_AT_WRITE) ::env(KV_TEST_FAIL_AT_WRITE)
    puts finished
    exit 0
}
# The recovering shell: the project opened (what a killed writer left is put right), killed at its write
# kill_at.
if {$role eq "recover"} {
    set ::env(KV_TEST_KILL_AT_WRITE) $kill_at
    project_open $project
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
set seed [expr {[info exists ::env(KV_TEST_SEED)] ? $::env(KV_TEST_SEED) : [lindex [commit_seed] 0]}]
set offset [expr {$seed % $stride + 1}]
puts "killed writers: every $stride. write from write $offset (seed $seed, [lindex [commit_seed] 1])"

# Kills at writes first + offset - 1, then every stride, two shells at a time on copies of base, until a
# shell finishes: the projects in order, the last one finished. extra follows the kill point.
proc walk {kind base {first 1} {extra {}}} {
    global sample_writer folder problems stride offset started
    set started [clock milliseconds]
    set projects {}
    for {set at [expr {$first + $offset - 1}]} {$at < $first + 1000} {incr at [expr {2 * $stride}]} {
        set shells {}
        foreach n [list $at [expr {$at + $stride}]] {
            set project [file join $folder $kind$n]
            file copy $base $project
            lappend shells $project [open [list | [info nameofexecutable] [info script] $sample_writer $folder \
                                               $kind [list $n {*}$extra] $project 2>@1] r]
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
            } else {
                file delete -force $project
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
proc write_of {project} {
    regexp {[0-9]+$} [file tail $project] n
    return $n
}

# After each walk a checking shell (for a recovery walk the third shell) opens each project, putting right
# what the killed shell left, and loads it.
proc check {kind projects} {
    global before imported problems started
    set output [shell check 0 $projects]
    set outcomes {}
    foreach project $projects {
        set line [lsearch -inline [split $output \n] "checked $project *"]
        lassign [lrange $line 2 end] synthesized planned content
        set now [file_tree [file join $project kdb]]
        # The change a shell that ran to its end leaves.
        set ended new
        switch $kind {
            commit {
                set kept [expr {[before_planned $now] eq [before_planned $before] && $planned in {{0 1} {0 0}}}]
                set outcome [expr {$planned eq "0 1" ? "new" : "old"}]
            }
            export {
                set kept [expr {$now eq $before && $content in {0 absent}}]
                set outcome [expr {$content eq "0" ? "new" : "old"}]
            }
            import - rollback - recover {
                set kept [expr {$now eq $before || $now eq $imported}]
                set outcome [expr {$now eq $imported ? "new" : "old"}]
                if {$kind ne "import"} {
                    set ended old
                }
            }
        }
        if {$project eq [lindex $projects end] && $outcome ne $ended} {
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
          ([join [lmap {outcome count} [lsort -stride 2 $outcomes] {string cat "$count $outcome"}] {, }])\
          in [expr {([clock milliseconds] - $started) / 1000}] s"
}

set last_killed 0
foreach kind {commit export import} {
    set projects [walk $kind $pristine]
    if {$kind eq "import" && [llength $projects] > 1} {
        # The import killed at its last write walked (with every write walked, the journal's removal): the
        # base of the recovery walk.
        set killed_import [file join $folder killed_import]
        file copy [lindex $projects end-1] $killed_import
        set last_killed [write_of [lindex $projects end-1]]
    }
    check $kind $projects
}

# The roll-back of a failing import: the last write from the last one killed down whose failure fails the
# import is made to fail, and the shell killed at each write after it.
set fail_at 0
for {set at $last_killed} {$at > 0 && $at > $last_killed - 10} {incr at -1} {
    set project [file join $folder failing]
    file copy $pristine $project
    set output [shell rollback [list 0 $at] $project]
    file delete -force $project
    if {[string match "*import answered 1*" $output]} {
        set fail_at $at
        break
    }
}
if {$fail_at == 0} {
    puts "rollback: no write made to fail failed the import"
    incr problems
} else {
    puts "rollback: the import's write $fail_at fails"
    check rollback [walk rollback $pristine [expr {$fail_at + 1}] $fail_at]
}

# The shell that recovers the import killed at its last walked write, killed at each of its own writes.
if {$last_killed > 0} {
    puts "recover: the import killed at its write $last_killed"
    check recover [walk recover $killed_import]
}

file delete -force $folder
puts "killed writers: $problems problems"
