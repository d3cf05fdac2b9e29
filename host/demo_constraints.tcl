# The sample's constraints through the design database engine: a normal load gives their stored
# targets (partition and atom id) back and dumps them; the design is committed at "planned" with them,
# and a second process loads that snapshot and finds the same objects.

puts "== Constraints of the sample project after a load"
set constraints_dir [demo_fresh_sample constraints]
set constraints_cwd [pwd]
# The dumps go to the working directory.
cd $constraints_dir

proc constraints_dump {name} {
    set f [open $name]
    set text [read $f]
    close $f
    return "$name:\n$text"
}

project_open $constraints_dir
if {[khd_design_load -snapshot synthesized]} {
    puts -nonewline [constraints_dump _cdb_constraints_after_load_0]
    khd_set_current_snapshot planned
    khd_mark_compiled
    khd_design_commit
}
khd_design_unload
khd_design_close
project_close

set constraints_script [file join $constraints_dir load_planned.tcl]
set f [open $constraints_script w]
puts $f "project_open [list $constraints_dir]
cd [list $constraints_dir]
khd_design_load -snapshot planned
khd_design_unload
khd_design_close
project_close"
close $f
puts "-- A second process loads \"planned\""
if {[catch {exec [info nameofexecutable] $constraints_script 2>@1} output]} {
    puts $output
} elseif {[file exists _cdb_constraints_after_load_1]} {
    puts -nonewline [constraints_dump _cdb_constraints_after_load_1]
}
cd $constraints_cwd
file delete -force $constraints_dir
