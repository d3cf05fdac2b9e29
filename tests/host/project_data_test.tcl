# A user's project survives an import that does not fit and a damaged model: an archive of another
# netlist comes in with the flat block's constraints on the replaced nodes removed and the project loads
# in a new shell; an archive that would contain its target and an import into a partition the design
# lacks are refused with nothing written; a truncated constraints model fails the load. Every step is a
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

file delete -force $folder
file mkdir $folder
set target [sample target]
set archive [file join $folder block.kdb]

# An archive of pr from another compile replaces nodes the flat block's constraints name: they go with one
# warning and the project loads (pr exported from the loaded project itself holds the netlist as the load
# left it, which differs from the stored one); core, which holds pr, cannot go below pr and is refused
# with the database as it was.
foreach {what writer_args block outcome} {
    "pr of 50 atoms" {--atoms 50} pr dropped
    "pr of 3 atoms" {--atoms 3} pr dropped
    "pr into itself" {} pr dropped
    "core into pr" {} core refused
} {
    set target [sample target]
    set source [expr {$writer_args eq "" ? $target : [sample source {*}$writer_args]}]
    set before [file_tree [file join $target kdb]]
    set output [child [concat {"host_ini_set dsgn_export_include_sin_cache_models off"} \
                           [load_script $source synthesized] \
                           [list "khd_export_block $block -file $archive" khd_design_unload project_close] \
                           [load_script $target synthesized] [list "khd_import_block $archive -partition pr"]]]
    set warned [regexp {Warning \(20856\): [0-9]+ constraints named nodes of partition "pr"} $output]
    if {$outcome eq "refused"} {
        set ok [expr {[string match "*khd_import_block * -> \{1 *" $output] &&
                      [string match "*Error (20857)*" $output] && [file_tree [file join $target kdb]] eq $before}]
    } else {
        set ok [expr {[string match "*khd_import_block * -> \{0 *" $output] && $warned}]
    }
    check "$what: import" $ok $output
    set output [child [load_script $target synthesized]]
    check "$what: load" [string match "*khd_design_load * -> {0 1}*" $output] $output
}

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
