# Scripts run with core's SDC files mounted, in the shell: a nested mount is a Tcl error, the routes to
# the disk and to other processes refuse, what the script left behind goes at the unmount, and the shell
# goes on working after each.
#
#   korvane_shell vfs_escape_test.tcl SAMPLE_WRITER FOLDER
lassign $argv sample_writer folder
file delete -force $folder
exec $sample_writer $folder
project_open $folder
khd_design_load -snapshot synthesized -type normal
set dir [file join [pwd] $folder real]
file mkdir $dir
set index [file join $dir tclIndex]
set f [open $index w]
puts $f "# index"
close $f
set rows [list \
    nested {khd_vfs_eval -partition core {set x 1}} \
    mkdir_index [list file mkdir [file join $dir sub tclIndex]] \
    write_index "close \[open $index w\]" \
    delete_index [list file delete -force $index] \
    tempfile_command "close \[::tcl::file::tempfile name [file join $dir t]\]" \
    socket {close [socket -server {} 0]} \
    after [list after 0 [list exec touch [file join $dir by_after]]] \
    renamed_open {rename open kept_open} \
    traced_glob [list trace add command glob delete [list apply [list args [list after 0 [list exec touch [file join $dir by_trace]]]]]] \
]
foreach {what script} $rows {
    set rc [catch {khd_vfs_eval -partition core $script} result]
    update
    puts "$what: $rc [string range $result 0 40] | [lsort [glob -nocomplain -tails -directory $dir *]] | [exec echo alive]"
}
puts "kept_open: [catch {kept_open $index}]"
khd_design_unload
khd_design_close
project_close
file delete -force $folder
puts "vfs escape test done"
