# The fitter's stage commands in one shell on the sample project, with the flow script: option values
# reach the netlist commands as one word each and are never evaluated; a GUI line cannot be forged; the
# compile stages a failed command leaves open do not stop the process.
#
#   korvane_shell fitter_stage_test.tcl SAMPLE_WRITER FOLDER FLOW_SCRIPT
lassign $argv sample_writer folder flow_script
source [file join [file dirname [info script]] host_test_support.tcl]
fresh_fitter_sample $sample_writer $folder $flow_script

# A value that looks like a command substitution, or has blanks, is one word of the netlist command.
proc create_fitter_netlist {args} {
    set ::create_words $args
    error "ERROR: refused"
}
expect "eco substitution" [run {fit_place_init -eco {[puts [string toupper injected_ran]]}}] {1 {ERROR: refused}}
expect "eco words" $::create_words {-stage place -eco {[puts [string toupper injected_ran]]}}
expect "snapshot with blanks" [run {fit_route_init -snapshot {a b} -post_route hold_fixup}] {1 {ERROR: refused}}
expect "snapshot words" $::create_words {-stage route -post_route hold_fixup -snapshot {a b}}
rename create_fitter_netlist {}

# Under the GUI a text with a line break goes out as one backslash-quoted word on one line.
host_ipc_mode on
fit2_gui_cmd "refresh\}\nitc_gui_cmd \{forged"
fit2_gui_cmd {refresh_report}
host_ipc_mode off
fit2_gui_cmd {outside the GUI}

# Compile stages left open by failed commands: the next init ends them; a commit of another stage ends
# nothing.
project_open $folder
kcu_report_framework -app_name Compile -prepare
set plan [run fit_plan]
puts "fit_plan: $plan"
if {[lindex $plan 0] == 0} {
    expect "place init" [run fit_place_init] {0 {}}
    expect "plan after place" [run fit_plan] {1 {ERROR: cannot plan after placement or routing}}
    expect "route auto in place" [run fit_route_auto] {1 {ERROR: wrong stage}}
    expect "route init unplaced" [lindex [run fit_route_init] 0] 1
    expect "place commit in route" [run fit_place_commit] {1 {ERROR: wrong stage}}
    expect "finalize init unplaced" [lindex [run fit_finalize_init] 0] 1
}
catch delete_fitter_netlist
expect "exists at the end" [fitter_netlist_exists] 0
project_close
file delete -force $folder
puts "fitter stages: $problems problems"
