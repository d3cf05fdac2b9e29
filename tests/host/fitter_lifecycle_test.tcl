# The fitter netlist around the stages, each case in a child shell on its own copy of the sample: a
# report framework prepared again while the netlist exists (and committed after what the flow did
# since), a project closed under it, stage moves the stage machine allows onto a design at another
# snapshot, and loads of a design already loaded. None ends the process; a refused move names the
# snapshot the stage needs and leaves "planned" valid.
#
#   korvane_shell fitter_lifecycle_test.tcl SAMPLE_WRITER FOLDER FLOW_SCRIPT
lassign $argv sample_writer folder flow_script role case_folder case_script
source [file join [file dirname [info script]] host_test_support.tcl]

# The child: the prologue, then each command of the case with its code and result, the validity of the
# "planned" states and a last line that shows the process lived.
if {$role eq "child"} {
    run_fitter_commands $case_folder $flow_script $case_script
    puts "alive: [fitter_netlist_exists]"
    if {[catch khd_snapshot_report report]} {
        project_open $case_folder
        set report [khd_snapshot_report]
    }
    set planned [lsearch -all -inline [split $report \n] */planned/*]
    puts "planned: [lsort -unique [lmap line $planned {lindex $line end}]]"
    catch delete_fitter_netlist
    project_close
    exit 0
}

set pristine [pristine_sample $sample_writer $folder]

set needs_placed {*ERROR: The * stage needs the "placed" snapshot, but the fitter netlist is at the "*" snapshot.*}
set needs_routed {*ERROR: The * stage needs the "routed" snapshot, but the fitter netlist is at the "*" snapshot.*}
set needs_planned {*ERROR: The * stage needs the "planned" snapshot, but the fitter netlist is at the "*" snapshot.*}
set already_loaded {*ERROR: The fitter netlist is already loaded at the "*" snapshot; an incremental load needs a new fitter netlist.*}
set missing {1 {ERROR: The fitter netlist does not exist. Run "create_fitter_netlist" to create the fitter netlist.}}

# Each case: a name, its commands, and the glob the last command's line must match. Every case must
# also leave "planned" valid and the shell alive without a netlist check failing.
set cases [list \
    "prepare then stage report" {fit_plan {kcu_report_framework -app_name Compile -prepare} {write_per_stage_report -stage plan}} \
        "* -> {0 *" \
    "prepare then place" {fit_plan {kcu_report_framework -app_name Compile -prepare} fit_place} "fit_place -> {0 *" \
    "prepare then retimer query" {fit_plan {kcu_report_framework -app_name Compile -prepare}
        is_veltra_retimer_enabled_in_fitter_flow} "is_veltra_retimer_enabled_in_fitter_flow -> {0 ?}" \
    "close then exists" {fit_plan project_close fitter_netlist_exists} "fitter_netlist_exists -> {0 0}" \
    "close then delete" {fit_plan project_close delete_fitter_netlist} "delete_fitter_netlist -> [list $missing]" \
    "close then commit" {fit_plan project_close {commit_fitter_netlist -khd}} "* -> [list $missing]" \
    "close then stage report" {fit_plan project_close {write_per_stage_report -stage plan}} "* -> [list $missing]" \
    "close then fitter report" {fit_plan project_close write_fitter_report} "* -> [list $missing]" \
    "close, open, place" [list fit_plan project_close [list project_open ${folder}_CASE] \
                              {kcu_report_framework -app_name Compile -prepare} fit_place_init] \
        "fit_place_init -> {0 *" \
    "plan to route" {fit_plan fit_route_init} "fit_route_init -> {1 $needs_placed" \
    "plan to finalize" {fit_plan fit_finalize_init} "fit_finalize_init -> {1 $needs_routed" \
    "placed to retimed" {fit_plan fit_place fit_retime_init} "fit_retime_init -> {1 $needs_routed" \
    "early placed to placed" {fit_plan {create_fitter_netlist -stage early_place} {commit_fitter_netlist -khd}
        {create_fitter_netlist -stage place}} "* -> {1 $needs_planned" \
    "global route to finalize" {fit_plan fit_place fit_global_route_init fit_global_route_auto
        fit_global_route_commit fit_finalize_init} "fit_finalize_init -> {1 $needs_routed" \
    "incremental place" {fit_plan {fit_place_init -fitter_incremental_op}} "* -> {1 $already_loaded" \
    "route at routed" {fit_plan fit_place {create_fitter_netlist -stage route -snapshot routed}} \
        "* -> {1 $already_loaded" \
    "place at final" {fit_plan {create_fitter_netlist -stage place -snapshot final}} "* -> {1 $already_loaded" \
    "global route, then a new netlist to final" {fit_plan fit_place fit_global_route delete_fitter_netlist
        fit_route fit_finalize} "fit_finalize -> {0 *" \
]
# The report framework prepared again during the flow and committed after what the flow did since: the
# commit writes the report and answers 0.
set prepare {kcu_report_framework -app_name Compile -prepare}
set commit {kcu_report_framework -app_name Compile -commit}
foreach between {{} write_fitter_report {{write_per_stage_report -stage plan}} fit_place
                 {fit_place write_fitter_report}} {
    lappend cases "prepare, [expr {$between eq "" ? "nothing" : [join $between ", "]}], commit" \
        [list fit_plan $prepare {*}$between $commit] "[list $commit] -> {0 {}}"
}

foreach {name script want} $cases {
    set output [child_case_output $sample_writer $folder $flow_script $pristine $script]
    set lines [split [string trim $output] \n]
    set last_command [lsearch -all -inline -glob $lines {* -> *}]
    set problem ""
    if {[child_stopped $output]} {
        set problem "stopped"
    } elseif {![string match $want [lindex $last_command end]]} {
        set problem "last command"
    } elseif {[lsearch -glob $lines {planned: valid}] < 0} {
        set problem "planned not valid"
    } elseif {[lsearch -glob $lines {alive: *}] < 0} {
        set problem "not alive"
    }
    if {$problem ne ""} {
        puts "$name: $problem:\n$output"
        incr problems
    } else {
        puts "$name: [lindex $last_command end]"
    }
}
file delete -force $pristine
puts "fitter lifecycle: $problems problems"
