# Device data that cannot be read is an error of the command that needs it, never an internal error: a
# shell started on a missing folder, and one whose folder is changed to a copy without its die file
# after it started, refuse to load the sample with the load's error and the data's, and the bridge
# refuses to make a device; the shell lives.
#
#   korvane_shell device_data_test.tcl SAMPLE_WRITER FOLDER DEVICE_DATA
source [file join [file dirname [info script]] host_test_support.tcl]
lassign $argv sample_writer folder data role

if {$role eq "child"} {
    lassign $argv - - - - project later
    if {$later ne ""} {
        set ::env(KORVANE_DEVICE_DATA) $later
    }
    foreach command [list "project_open $project" "khd_design_load -snapshot synthesized" khd_design_close \
                         "khd_design_load -snapshot synthesized -type light" khd_design_close project_close \
                         "bsgi_load_device VT6_PART1"] {
        puts "[list $command] -> [list [run $command]]"
    }
    puts "shell alive"
    exit 0
}

file delete -force $folder
file mkdir $folder
set project [file join $folder sample]
exec $sample_writer $project
set no_die [file join $folder no_die]
file copy $data $no_die
file delete {*}[glob [file join $no_die die_*.json]]

foreach {what start later why} [list "missing folder" /nonexistent "" /nonexistent/families.json \
                                       "die file gone after the start" $data $no_die $no_die/die_] {
    set env(KORVANE_DEVICE_DATA) $start
    catch {exec [info nameofexecutable] [info script] $sample_writer $folder $data child $project $later 2>@1} output
    set reason "The device data cannot be read: $why"
    set bridge_refused "*bsgi_load_device VT6_PART1\} -> \{1 \{the device data cannot be read: $why*"
    set refused_loads [llength [lsearch -all -glob [split $output \n] "*$reason*"]]
    set ok [expr {[string match "*shell alive*" $output] && ![child_stopped $output] &&
                  [regexp -all {Error \(16546\)} $output] == 2 && $refused_loads == 2 &&
                  [regexp -all {khd_design_load -snapshot synthesized[a-z -]*\}? -> \{0 0\}} $output] == 2 &&
                  [string match $bridge_refused $output]}]
    check $what $ok $output
}
puts "device data: $problems problems"
