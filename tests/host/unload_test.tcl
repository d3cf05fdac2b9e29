# Engine calls after khd_design_unload are refused with a clear error, and a second load works, in one
# shell (a sanitizer build reports any use of the released design). A failed load followed by a load
# works too.
#
#   korvane_shell unload_test.tcl SAMPLE_WRITER FOLDER
lassign $argv sample_writer folder
file delete -force $folder
exec $sample_writer $folder
project_open $folder
source [file join [file dirname [info script]] host_test_support.tcl]
expect "first load" [khd_design_load -snapshot synthesized -type normal] 1
khd_design_unload
foreach command {{khd_set_current_snapshot planned} khd_mark_compiled khd_design_commit
                 {khd_run_checks pre-commit} khd_design_unload} {
    set refused [catch $command message]
    expect "$command after the unload" [list $refused $message] \
        [list 1 "no design is loaded: call khd_design_load first"]
}
expect "second load" [khd_design_load -snapshot synthesized -type normal] 1
khd_set_current_snapshot planned
khd_mark_compiled -failed
expect "commit after the second load" [khd_design_commit] 1
khd_design_unload
expect "load of a failed stage" [khd_design_load -snapshot planned -type normal] 0
expect "load after a failed load" [khd_design_load -snapshot synthesized -type normal] 1
khd_design_unload
khd_design_close
project_close
puts "unload: $problems problems"
