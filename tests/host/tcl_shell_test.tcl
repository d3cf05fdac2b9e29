# The shell is a Tcl 8.6 interpreter for what is not its own, and checks all that is: a compiled
# extension's commands run (an object and a string command, and the object one renamed into a namespace
# under a Tcl name); an execution trace added by a procedure on itself sees its own leave as Tcl does;
# and with the packages loaded every command the shell's code created runs its row's check (its
# procedure is the one of a command known to have a row), every other one being Tcl's own.
#
#   korvane_shell tcl_shell_test.tcl SAMPLE_WRITER EXTENSION
lassign $argv sample_writer extension
source [file join [file dirname [info script]] host_test_support.tcl]

load $extension Kvext
expect "object command" [run {kvext::objcmd a b}] {0 {obj 2}}
expect "string command" [run {kvext::strcmd a}] {0 {str 1}}
namespace eval ::x {}
rename kvext::objcmd ::x::lsort
expect "object command renamed" [run {::x::lsort a}] {0 {obj 1}}

proc p {} {trace add execution p leave {apply {args {append ::log *}}}; append ::log -}
set ::log {}
p
expect "leave trace added while running" $::log -

package require ::korvane::fitter
package require ::korvane::kcu
package require iofloor_fitter

proc all_commands {namespace} {
    set commands [info commands [string trimright $namespace :]::*]
    foreach child [namespace children $namespace] {
        lappend commands {*}[all_commands $child]
    }
    return $commands
}
set plain [interp create]
$plain eval [list proc all_commands {namespace} [info body all_commands]]
set tcl_commands [$plain eval {all_commands ::}]
interp delete $plain

set checked [lindex [kvext::procedure ::project_open] 0]
set tcl_library [lindex [kvext::procedure ::set] 1]
set extension_library [lindex [kvext::procedure ::kvext::procedure] 1]
set count 0
set without_row {}
foreach command [all_commands ::] {
    lassign [kvext::procedure $command] procedure library
    if {$procedure eq $checked} {
        incr count
    } elseif {$library ni [list $tcl_library $extension_library] && $command ni $tcl_commands &&
              [string trimleft $command :] ni $tcl_commands} {
        lappend without_row $command
    }
}
expect "commands of the shell without a row" $without_row {}
foreach command {::create_fitter_netlist ::fit_plan ::kcu_report_framework ::khd_vfs_eval} {
    if {[info commands $command] ne ""} {
        expect "$command checked" [lindex [kvext::procedure $command] 0] $checked
    }
}
if {$count < 100} {
    puts "only $count checked commands"
    incr problems
}
puts "checked commands: $count"
puts "tcl shell: $problems problems"
