# A user's project survives an import that does not fit and a damaged model: an archive of another
# netlist comes in with the flat block's constraints on the replaced nodes removed and the project loads
# in a new shell, while the same netlist keeps them all, and those naming a partition an import with -keep
# renamed follow it; an archive that would contain its target, an
# archive holding a damaged model and an import into a partition the design lacks are refused with
# nothing written, and the project loads as before; an export into the project's design database is
# refused with nothing written; an export or import whose working folder cannot
# exist is refused with the shell alive; a truncated constraints model fails the load. Every step is a
# child shell.
#
#   korvane_shell project_data_test.tcl SAMPLE_WRITER FOLDER
lassign $argv sample_writer folder role script
source [file join [file dirname [info script]] host_test_support.tcl]

if {$role eq "child"} {
    foreach command $script {
        puts "[list $command] -> [list [run $command]]"
    }
    exit 0
}

proc child {script} {
    global sample_writer folder
    catch {exec [info nameofexecutable] [info script] $sample_writer $folder child $script 2>@1} output
    return $output
}
proc sample {name args} {
    global folder sample_writer
    file delete -force [file join $folder $name]
    exec $sample_writer [file join $folder $name] {*}$args
    return [file join $folder $name]
}
proc load_script {project snapshot args} {
    return [list "project_open $project" "khd_design_load -snapshot $snapshot $args"]
}
# Every entry below the database folder with its kind, size, inode and modification time (the lock file
# aside): a refusal that wrote and rolled back shows in the times and inodes of the folders it touched.
proc untouched_tree {dir} {
    return [exec find $dir -mindepth 1 -name .kdb_lock -prune -o -printf "%P %y %s %i %T@\n"]
}
# The flat block's stored constraints files, with their contents.
proc flat_constraints {project} {
    set out {}
    foreach file [lsort [glob -nocomplain [file join $project kdb/_compiler/sample/_flat/1.0/*/*/constraints.cdbx]]] {
        set f [open $file rb]
        lappend out $file [read $f]
        close $f
    }
    return $out
}
# The archive rewritten whole (every entry's checksum recomputed) with its block's netlist damaged: a byte
# flipped in the middle, cut in half or emptied.
proc damage_netlist {from to how} {
    rewrite_archive $from $to [list apply {{how name data} {
        if {[string match *_kdb_root*/netlist.katm $name]} {
            set middle [expr {[string length $data] / 2}]
            switch $how {
                flip {
                    binary scan $data @${middle}cu byte
                    set data [string replace $data $middle $middle [binary format c [expr {$byte ^ 0xff}]]]
                }
                half {set data [string range $data 0 [expr {$middle - 1}]]}
                empty {set data ""}
            }
        }
        list $name $data
    }} $how]
}

file delete -force $folder
file mkdir $folder
set target [sample target]
set archive [file join $folder block.kdb]

# An archive of pr from another compile replaces nodes the flat block's constraints name: they go with one
# warning and the project loads; pr exported from the project itself names the same nodes and keeps every
# constraint; core, which holds pr, cannot go below pr and is refused before anything is written.
foreach {what writer_args block outcome} {
    "pr of 50 atoms" {--atoms 50} pr dropped
    "pr of 3 atoms" {--atoms 3} pr dropped
    "pr into itself" {} pr kept
    "core into pr" {} core refused
} {
    set target [sample target]
    set source [expr {$writer_args eq "" ? $target : [sample source {*}$writer_args]}]
    set before [untouched_tree [file join $target kdb]]
    set constraints [flat_constraints $target]
    set output [child [concat {"host_ini_set dsgn_export_include_sin_cache_models off"} \
                           [load_script $source synthesized] \
                           [list "khd_export_block $block -file $archive" khd_design_unload project_close] \
                           [load_script $target synthesized] [list "khd_import_block $archive -partition pr"]]]
    set warned [regexp {Warning \(20856\): [0-9]+ constraints named nodes of partition "pr"} $output]
    switch $outcome {
        refused {
            set ok [expr {[string match "*khd_import_block * -> \{1 *" $output] &&
                          [string match "*Error (20857)*" $output] &&
                          [untouched_tree [file join $target kdb]] eq $before}]
        }
        kept {
            set ok [expr {[string match "*khd_import_block * -> \{0 *" $output] && !$warned &&
                          [flat_constraints $target] eq $constraints}]
        }
        dropped {
            set ok [expr {[string match "*khd_import_block * -> \{0 *" $output] && $warned}]
        }
    }
    check "$what: import" $ok $output
    set output [child [load_script $target synthesized]]
    check "$what: load" [string match "*khd_design_load * -> {0 1}*" $output] $output
}

# core of another compile with pr inside comes in with -keep over a core that keeps its "final" (which
# still names pr): the flat block's constraints at "synthesized" follow pr's new name, so the project loads.
set target [sample target]
set source [sample source]
set output [child [concat {"host_ini_set dsgn_export_include_sin_cache_models off"} \
                       [load_script $source synthesized] \
                       [list "khd_export_block core -file $archive -disable_pr_subblock_exclusion" \
                            khd_design_unload project_close] \
                       [load_script $target synthesized] [list "khd_import_block $archive -partition core -keep"]]]
check "core with -keep: import" [expr {[string match "*khd_import_block * -> \{0 *core_*" $output] &&
                                       [file isdirectory [file join $target kdb/_compiler/sample/core/1.0/final]]}] \
    $output
set output [child [load_script $target synthesized]]
check "core with -keep: load" [string match "*khd_design_load * -> {0 1}*" $output] $output

# An export never writes into the open project's design database: not over a stored model, not over its
# lock file, not below a link into it; the database is as it was and the project loads.
set target [sample target]
file link -symbolic [file join $folder into_kdb] [file join $target kdb]
set before [untouched_tree [file join $target kdb]]
set lock [file join $target kdb/.kdb_lock]
set lock_size [file size $lock]
set exports {}
foreach file [list [file join $target kdb/_compiler/sample/core/1.0/synthesized/1/names.hdb] $lock \
                  [file join $folder into_kdb/core.kdb] [file join $target kdb/core.kdb]] {
    lappend exports "khd_export_block core -file $file"
}
set output [child [concat {"host_ini_set dsgn_export_include_sin_cache_models off"} \
                       [load_script $target synthesized] $exports]]
check "export into the database" [expr {
    [llength [regexp -all -inline {khd_export_block core -file \S+ -> \{1 \{cannot write \S+: it lies inside the open project's design database } $output]] == 4 &&
    [untouched_tree [file join $target kdb]] eq $before && [file size $lock] == $lock_size}] $output
set output [child [load_script $target synthesized]]
check "export into the database: load" [string match "*khd_design_load * -> {0 1}*" $output] $output
file delete [file join $folder into_kdb]

# An archive whose container is whole but whose block's netlist is damaged: refused naming the archive and
# the damaged file before anything is written; the project loads as before.
set target [sample target]
set output [child [concat {"host_ini_set dsgn_export_include_sin_cache_models off"} \
                       [load_script $target synthesized] [list "khd_export_block core -file $archive"]]]
check "damaged netlist: export" [string match "*khd_export_block * -> \{0 *" $output] $output
foreach how {flip half empty} {
    set damaged [file join $folder damaged.kdb]
    damage_netlist $archive $damaged $how
    set before [untouched_tree [file join $target kdb]]
    set output [child [concat [load_script $target synthesized] \
                           [list "khd_import_block $damaged -partition core"]]]
    check "damaged netlist ($how): import" [expr {
        [string match "*khd_import_block * -> \{1 \{archive * was not imported: Failed to restore*Damaged file in the archive: *_kdb_root/*/netlist.katm*" $output] &&
        [string match "*Error (18634)*" $output] &&
        [untouched_tree [file join $target kdb]] eq $before}] $output
    set output [child [load_script $target synthesized]]
    check "damaged netlist ($how): load" [string match "*khd_design_load * -> {0 1}*" $output] $output
}

# A working folder that cannot exist (".tmp." and a name of 252 characters is too long for a folder
# name) refuses the export with its reason and the shell goes on; so does an import of such an archive.
# An export that cannot include the SIN cache models says why.
set long [string repeat a 248].kdb
set output [child [concat {"host_ini_set dsgn_export_include_sin_cache_models off"} \
                       [load_script $target synthesized] \
                       [list "khd_export_block core -file $long" "khd_import_block $long -partition core" \
                            "host_ini_set dsgn_export_include_sin_cache_models on" \
                            "khd_export_block core -file $archive" khd_design_unload]]]
check "long archive name" [expr {
    [string match "*khd_export_block core -file a* -> \{1 \{block \"core\" was not exported: its working folder .tmp.a* cannot be made here (*unable to create the directory*" $output] &&
    [string match "*khd_import_block a* -> \{1 \{archive a* was not imported: *" $output] &&
    [string match "*khd_export_block core -file * -> \{1 \{block \"core\" was not exported: *SIN cache models*" $output] &&
    [string match "*khd_design_unload -> \{0 *" $output] && ![file exists .tmp.$long]}] $output

# Into a partition the design lacks: refused by name, the database as it was.
set before [file_tree [file join $target kdb]]
set output [child [concat [load_script $target synthesized] \
                       [list "khd_import_block $archive -partition nosuch"]]]
check "no such partition" [expr {[string match "*khd_import_block * -> \{1 *" $output] &&
                                 [string match "*the design has no partition \"nosuch\"*" $output] &&
                                 [file_tree [file join $target kdb]] eq $before}] $output

# A truncated constraints model fails the load.
set damaged [sample damaged]
set constraints [file join $damaged kdb/_compiler/sample/_flat/1.0/synthesized/1/constraints.cdbx]
exec truncate -s 5 $constraints
set output [child [load_script $damaged synthesized]]
check "damaged constraints: load" [expr {[string match "*Error (13522)*" $output] &&
                                         [string match "*khd_design_load * -> {0 0}*" $output]}] $output

file delete -force $folder
puts "project data: $problems problems"
