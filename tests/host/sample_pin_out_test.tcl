# The sample's package in the fit report: its pin-out file against the golden file beside this script,
# identical in two runs; the non-socket pin mapping's remapped pins, the I/O bank usage with its bank
# and reference voltages and the pad-to-core chains of the sample's inputs.
#
#   korvane_shell sample_pin_out_test.tcl SAMPLE_WRITER FOLDER GOLDEN
lassign $argv sample_writer folder golden
source [file join [file dirname [info script]] host_test_support.tcl]
file delete -force $folder
exec $sample_writer $folder
project_open $folder
package require ::korvane::kcu
khd_design_load -snapshot synthesized -type normal
set output [file join $folder output_files]
file mkdir $output
report_output_directory $output
proc read_text {path} {
    set f [open $path]
    set text [read $f]
    close $f
    return $text
}
# The rows of a panel's table, one level below its name in the folder tree.
proc panel_rows {tree name} {
    set lines [split $tree \n]
    set start [lsearch -regexp $lines "^ *[string map {/ \\/} $name]\$"]
    if {$start < 0} {
        return {}
    }
    set indent [expr {[string length [lindex $lines $start]] -
                      [string length [string trimleft [lindex $lines $start]]] + 2}]
    set rows {}
    foreach line [lrange $lines [expr {$start + 1}] end] {
        if {[string length $line] - [string length [string trimleft $line]] < $indent} {
            break
        }
        lappend rows [string trim $line]
    }
    return $rows
}
set texts {}
foreach run {1 2} {
    kcu_report_framework -app_name Compile -prepare
    set tree [rpt_collect_panels -success 1 13]
    lappend texts [read_text [file join $output sample.pin]]
}
expect "second run" [lindex $texts 1] [lindex $texts 0]
expect "pin-out file" [lindex $texts 0] [read_text $golden]
expect "all package pins, remapped rows" [lsearch -all -inline [panel_rows $tree "All Package Pins"] {A7 *}] \
    [list {A7 | 12 | 1A | GND* |  |  | 3.3V | -- |}]

kcu_report_framework -app_name Compile -prepare
set tree [rpt_collect_panels -success 1 3 12 46]
set mapping [panel_rows $tree "Non-Socket Migration Pin Mapping"]
expect "mapping heads" [lindex $mapping 0] {Name | Pin # | Migration Pin #}
expect "mapping rows" [llength $mapping] 24
expect "remapped pins" [lsearch -all -inline -regexp $mapping {\| (A7|E1) \|}] \
    [list {GND* | A7 | E1} {NC | E1 | A7}]
expect "I/O bank usage" [panel_rows $tree "I/O Bank Usage"] \
    [list {I/O Bank | Usage | VCCIO Voltage | VREF Voltage} {1A | 6 / 7 ( 86 % ) | 3.3V | 0.9V} \
         {2A | 5 / 8 ( 63 % ) | 3.3V | --} {Unplaced | 1 | --}]
expect "pad-to-core chains" [lsearch -all -inline [panel_rows $tree "Pad To Core Delay Chain Fanout"] {- *}] \
    [list {- din_reg[0] | 0 | ON} {- dio_in_reg | 1 | SMALL}]
khd_design_unload
project_close
file delete -force $folder
puts "sample pin-out: $problems problems"
