# Entity SDC files run with core's SDC model mounted: the model's copy of a file runs even after the
# file on disk changed, and commands that reach the disk or start programs refuse until the unmount.
# Then the partition statistics the fitter prints at each load, and the design statistics document.
puts "== Tcl virtual filesystem over core's SDC files"
set vfs_dir [demo_fresh_sample vfs]
project_open $vfs_dir
khd_design_load -snapshot synthesized
khd_set_current_snapshot planned
set model_files {}
# core's entity SDC file (named by the sample's settings) tells which copy ran.
write_file [file join $vfs_dir core.sdc] "set ::vfs_copy model\n"
if {[llength [info commands khd_reread_instance_assignments]] && [llength [info commands khd_sdc_files]]} {
    khd_reread_instance_assignments -tool korvane_fit -snapshot planned
    set model_files [lrange [split [khd_sdc_files -partition core] \n] 1 end]
}
if {[llength $model_files] > 0} {
    set core_sdc [string trim [lindex $model_files 0]]
    puts "core's SDC model holds [llength $model_files] file(s); changing [file tail $core_sdc] on disk"
    set f [open $core_sdc w]
    puts $f {set ::vfs_copy disk}
    close $f
    set ::vfs_copy none
    catch {khd_vfs_eval -partition core [list source $core_sdc]}
    puts "Mounted source ran the $::vfs_copy copy"
} else {
    puts "core's SDC model holds no file"
}
if {[catch {khd_vfs_eval -partition core {exec echo hello}}]} {
    puts "exec while mounted: refused"
}
puts "exec after unmount: [exec echo works]"
puts [khd_partition_stats]
set document [khd_design_stat -stage after_fit_load]
foreach line [split $document \n] {
    if {[regexp {^    "([^"]+)": (.*)$} $line -> key value]} {
        if {$key eq "_stage"} {
            puts "_stage: $value"
        } else {
            puts "key: $key"
        }
    }
}
khd_design_unload
khd_design_close
project_close
file delete -force $vfs_dir
