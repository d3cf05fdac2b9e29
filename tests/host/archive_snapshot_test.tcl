# An archive of a block whose entries were renamed to another snapshot (checksums made to match) and
# imported into the bridge's sample: the import is refused or done, and every later load of either
# snapshot answers in a new shell with the shell alive.
#
#   korvane_shell archive_snapshot_test.tcl SAMPLE_WRITER FOLDER
source [file join [file dirname [info script]] host_test_support.tcl]
lassign $argv sample_writer folder role script

if {$role eq "child"} {
    foreach command $script {
        puts "[list $command] -> [list [run $command]]"
    }
    puts "shell alive"
    exit 0
}
proc child {script} {
    global sample_writer folder
    catch {exec [info nameofexecutable] [info script] $sample_writer $folder child $script 2>@1} output
    return $output
}

# The archive with every entry name's "/FROM/" folder renamed "/TO/".
proc rename_snapshot {from_file to_file from to} {
    rewrite_archive $from_file $to_file [list apply {{from to name data} {
        list [string map [list /$from/ /$to/] $name] $data
    }} $from $to]
}

file delete -force $folder
file mkdir $folder
set source [file join $folder source]
exec $sample_writer $source --flat-final
foreach snapshot {synthesized final} {
    set archive($snapshot) [file join $folder pr_$snapshot.kdb]
    child [list "host_ini_set dsgn_export_include_sin_cache_models off" "project_open $source" \
               "khd_design_load -snapshot $snapshot" "khd_export_block pr -file $archive($snapshot)" \
               khd_design_unload project_close]
    if {![file exists $archive($snapshot)]} {
        puts "pr at $snapshot: no archive"
        incr problems
    }
}

foreach {from to} {synthesized final final synthesized synthesized placed final routed} {
    set renamed [file join $folder pr_${from}_as_$to.kdb]
    rename_snapshot $archive($from) $renamed $from $to
    set target [file join $folder target_${from}_as_$to]
    exec $sample_writer $target --flat-final
    set output [child [list "project_open $target" "khd_design_load -snapshot synthesized" \
                           "khd_import_block $renamed -partition pr" khd_design_unload project_close]]
    foreach snapshot {synthesized final} {
        append output [child [list "project_open $target" "khd_design_load -snapshot $snapshot" \
                                  khd_design_unload project_close]]
    }
    set ok [expr {[regexp -all {shell alive} $output] == 3 && ![child_stopped $output] &&
                  [regexp -all {khd_design_load -snapshot [a-z]+\}? -> \{0 [01]\}} $output] == 3}]
    check "pr at $from renamed $to" $ok $output
}
puts "archive snapshots: $problems problems"
