# The fitter's Tcl package: loading it adds its commands (counted in a shell of their own, since an
# earlier section may have loaded the package here); the netlist does not exist before a stage creates
# it, and an option prefix that fits two options is refused.
puts "== Fitter Tcl package"
set fitter_count_script [file join [pwd] fitter_package_count.tcl]
write_file $fitter_count_script {set before [info commands]
set version [package require ::korvane::fitter]
puts "::korvane::fitter $version: [llength [lmap command [info commands] {
    if {$command in $before} continue
    set command
}]] commands"
}
puts [exec [info nameofexecutable] $fitter_count_script]
file delete $fitter_count_script
package require ::korvane::fitter
puts "fitter_netlist_exists [fitter_netlist_exists]"
catch {create_fitter_netlist -p x} fitter_error
puts $fitter_error

# The fitter netlist's life on a fresh sample: the first creation loads the plan stage from the
# "synthesized" snapshot; a commit without -khd writes nothing, with -khd the "planned" snapshot; a
# later creation may not read the settings files again; the snapshots the commit wrote; a refused stage.
puts "== Fitter netlist commands on a fresh sample"
set netlist_dir [demo_fresh_sample fitter_netlist]
project_open $netlist_dir
kcu_report_framework -app_name Compile -prepare
# The files below the project's design database folder.
proc demo_database_files {{dir {}}} {
    global netlist_dir
    if {$dir eq {}} {
        set dir [file join $netlist_dir kdb]
    }
    set count [llength [glob -nocomplain -types f -directory $dir *]]
    foreach sub [glob -nocomplain -types d -directory $dir *] {
        incr count [demo_database_files $sub]
    }
    return $count
}
puts "create_fitter_netlist: [catch {create_fitter_netlist} netlist_result] $netlist_result"
puts "database files: [demo_database_files]"
puts "commit_fitter_netlist: [catch {commit_fitter_netlist} netlist_result] $netlist_result"
puts "database files: [demo_database_files]"
puts "commit_fitter_netlist -khd: [catch {commit_fitter_netlist -khd} netlist_result] $netlist_result"
puts "database files: [demo_database_files]"
catch {create_fitter_netlist -read_settings_files on} netlist_result
puts "create_fitter_netlist -read_settings_files on: $netlist_result"
puts "delete_fitter_netlist: [catch {delete_fitter_netlist} netlist_result] $netlist_result"
puts -nonewline [khd_snapshot_report]
catch {create_fitter_netlist -stage bogus} netlist_result
puts "create_fitter_netlist -stage bogus: $netlist_result"
puts "fitter_netlist_exists: [fitter_netlist_exists]"
project_close
file delete -force $netlist_dir
