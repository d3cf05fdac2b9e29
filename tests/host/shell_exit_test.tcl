# The shell stops on a script error with a normally loaded design and its project open; the run
# passes when the error is reported and the exit releases everything (no sanitizer report).
#
#   korvane_shell shell_exit_test.tcl SAMPLE_WRITER FOLDER
lassign $argv sample_writer folder
file delete -force $folder
exec $sample_writer $folder
project_open $folder
if {![khd_design_load -snapshot synthesized -type normal]} {
    puts "the sample does not load"
    exit 2
}
puts "loaded"
shell_exit_test_no_such_command
