# A normal load of a damaged project fails with the load's own error and false, also when the flat block
# stores constraints whose targets lie in the damaged partition: each case in a shell of its own, whose
# output must show the case's error, the false result and no internal error or sanitizer report.
#
#   korvane_shell failed_load_test.tcl SAMPLE_WRITER FOLDER
lassign $argv sample_writer folder
file delete -force $folder
file mkdir $folder
set pristine [file join $folder pristine]
exec $sample_writer $pristine

proc core_file {project name} {
    return [file join $project kdb _compiler sample core 1.0 synthesized 1 $name]
}
proc truncate {path} {
    set size [file size $path]
    set f [open $path r+]
    chan truncate $f [expr {$size / 2}]
    close $f
}
proc overwrite_middle {path} {
    set f [open $path r+]
    fconfigure $f -translation binary
    seek $f [expr {[file size $path] / 2}]
    puts -nonewline $f "\x00\xff\x00\xff\x00\xff"
    close $f
}

# name, damage, snapshot of the load, message ID of the load's error
set cases {
    {"missing child snapshot" {file delete -force [file dirname [core_file $p state.kdbs]]} synthesized 16075}
    {"truncated netlist" {truncate [core_file $p netlist.katm]} synthesized 16546}
    {"truncated names" {truncate [core_file $p names.hdb]} synthesized 13504}
    {"corrupted state" {overwrite_middle [core_file $p state.kdbs]} synthesized 16075}
    {"failed stage" {} planned 16688}
}

set failures 0
foreach case $cases {
    lassign $case name damage snapshot error
    set p [file join $folder [string map {" " _} $name]]
    file copy $pristine $p
    if {![file exists [file join $p kdb _compiler sample _flat 1.0 synthesized 1 constraints.cdbx]]} {
        puts "$name: the sample stores no constraints"
        incr failures
        continue
    }
    eval $damage
    set script [file join $p load.tcl]
    set f [open $script w]
    if {$name eq "failed stage"} {
        puts $f "project_open [list $p]
khd_design_load -snapshot synthesized -type normal
khd_set_current_snapshot planned
khd_mark_compiled -failed
khd_design_commit
khd_design_unload
khd_design_close
project_close"
    }
    puts $f "project_open [list $p]
puts \"result: \[khd_design_load -snapshot $snapshot -type normal\]\"
khd_design_close
project_close
puts done"
    close $f
    catch {exec [info nameofexecutable] $script 2>@1} output
    set last [lrange [split [string trim $output] \n] end-3 end]
    if {[regexp {Internal Error|Sanitizer|runtime error} $output] || ![string match "*Error ($error)*" $output] ||
        ![string match "*result: 0*done*" $output]} {
        puts "$name: not a clean failure:\n[join $last \n]"
        incr failures
    } else {
        puts "$name: Error ($error), false"
    }
}
puts "damaged projects: $failures unclean"
