# Ordinary orders of the fitter, the report and their values, each case in a child shell on its own copy
# of the sample: a stage init that refuses on placement leaves its netlist at the new stage, where a commit
# of unplaced atoms is refused with a text; a commit of a failed stage is announced as any other; every
# stage's commit right after its init answers as documented or refuses a stage whose auto has not run; the
# flow's report commits after a stage; values are read as the commands read them, and what they refuse
# answers a text that names it. No case ends the process.
#
#   korvane_shell fitter_sequences_test.tcl SAMPLE_WRITER FOLDER FLOW_SCRIPT
lassign $argv sample_writer folder flow_script role case_folder case_script
source [file join [file dirname [info script]] host_test_support.tcl]

if {$role eq "child"} {
    run_fitter_commands $case_folder $flow_script $case_script
    puts "alive: [fitter_netlist_exists]"
    catch delete_fitter_netlist
    project_close
    exit 0
}

set pristine [pristine_sample $sample_writer $folder]

set unplaced {ERROR: The design has not been fully placed. Run "fit_place" or equivalent commands to place the design.}
set wrong {1 {ERROR: wrong stage}}
set seed {ERROR: Invalid value for seed (must be a whole number from 0 to 4294967295): }

# Each case: a name, its commands, and the globs that lines of the output must match in order.
set cases [list \
    "refused route init" {fit_plan fit_place_init fit_route_init fit_in_place_stage fit_route_auto
        fit_route_commit fit_place_auto fit_place_commit} [list "fit_route_init -> {1 {$unplaced}}" \
        "fit_in_place_stage -> {0 0}" "fit_route_auto -> {0 0}" "fit_route_commit -> {1 {$unplaced}}" \
        "fit_place_auto -> {$wrong}" "fit_place_commit -> {$wrong}"] \
    "refused first route init" {fit_plan delete_fitter_netlist {khd_design_load -snapshot planned}
        {khd_set_current_snapshot placed} khd_mark_compiled khd_design_commit khd_design_unload fit_route_init
        fitter_netlist_exists fit_route_auto fit_route_commit} [list "fit_route_init -> {1 {$unplaced}}" \
        "fitter_netlist_exists -> {0 1}" "fit_route_auto -> {0 0}" "fit_route_commit -> {1 {$unplaced}}"] \
    "refused global route init" {fit_plan fit_place_init fit_global_route_init fit_global_route_auto
        fit_global_route_commit} [list "fit_global_route_init -> {1 {$unplaced}}" \
        "fit_global_route_auto -> {0 *}" "fit_global_route_commit -> {0 *}"] \
    "failed route commit" {fit_plan fit_place fit_route_init fit_route_auto {fit_route_commit -fail}} \
        [list {*Successfully committed placed database.*} {*Successfully committed routed database.*} \
            {{fit_route_commit -fail} -> {0 0}}] \
    "misspelt snapshot" {fit_plan fit_place fit_route {create_fitter_netlist -stage finalize -snapshot rooted}
        {create_fitter_netlist -stage finalize}} \
        [list {{create_fitter_netlist -stage finalize -snapshot rooted} -> {1 {Invalid snapshot name}}} \
            {{create_fitter_netlist -stage finalize} -> {1 {ERROR: already finalized}}}] \
    "report after plan" {fit_plan {kcu_report_framework -app_name Compile -commit}} \
        [list {{kcu_report_framework -app_name Compile -commit} -> {0 {}}}] \
    "report after creation" {create_fitter_netlist {kcu_report_framework -app_name Compile -commit}} \
        [list {{kcu_report_framework -app_name Compile -commit} -> {0 {}}}] \
    "values" [list {fit_plan -seed -1} fitter_netlist_exists {fit_plan -seed 1.5} {fit_plan -part NOPE} \
        fitter_netlist_exists {report_output_directory /nonexistent/dir} \
        {khd_design_load -snapshot synthesized} {kcu_report_framework -app_name Compile -prepare} \
        {rpt_collect_panels 0 63 72} {rpt_collect_panels 73} {rpt_collect_panels -1} khd_design_unload \
        {fit_plan -seed 12abc} {create_fitter_netlist -stage {}} import_fitter_constraints \
        {write_per_stage_report -stage Route} {write_per_stage_report -stage {}} \
        {write_per_stage_report -stage finalize} {write_per_stage_report -stage plan} delete_fitter_netlist \
        import_fitter_constraints {fit_plan -seed abc}] \
        [list "{fit_plan -seed -1} -> {1 {${seed}-1}}" "fitter_netlist_exists -> {0 1}" \
        "{fit_plan -seed 1.5} -> {1 {${seed}1.5}}" \
        {{fit_plan -part NOPE} -> {1 {ERROR: Device part "NOPE" is illegal}}} "fitter_netlist_exists -> {0 0}" \
        {{report_output_directory /nonexistent/dir} -> {1 {ERROR: The report output directory "/nonexistent/dir" is not an existing folder.}}} \
        "{rpt_collect_panels 0 63 72} -> {0 *" \
        {{rpt_collect_panels 73} -> {1 {bad panel "73" (a panel is a number from 0 to 72): usage: *}}} \
        {{rpt_collect_panels -1} -> {1 {bad *}}} "{fit_plan -seed 12abc} -> {0 1}" \
        {{create_fitter_netlist -stage {}} -> {1 {ERROR: The fitter is already in interactive mode of the periphery placer.}}} \
        "import_fitter_constraints -> {0 *}" \
        {{write_per_stage_report -stage Route} -> {0 {}}} {{write_per_stage_report -stage {}} -> {0 {}}} \
        {{write_per_stage_report -stage finalize} -> {? *}} {{write_per_stage_report -stage plan} -> {0 {}}} \
        "import_fitter_constraints -> {1 {}}" "{fit_plan -seed abc} -> {0 1}"] \
    "stages without their snapshots" {fit_place fit_route} \
        [list {fit_place -> {1 {ERROR: Cannot load planned database - ensure all earlier stages of the compiler have completed.}}} \
        {fit_route -> {1 {ERROR: Cannot load placed database - ensure all earlier stages of the compiler have completed.}}}] \
    "fitter flow after the stage script" [list project_close \
        "exec \[info nameofexecutable\] \[file join \[file dirname \$flow_script\] stage.tcl\] -project\
            ${folder}_CASE -from synthesized -to planned 2>@1" \
        [list project_open ${folder}_CASE] {kcu_report_framework -app_name Compile -prepare} \
        {run_default_fitter_flow -from place}] \
        [list {{run_default_fitter_flow -from place} -> {1 {ERROR: The periphery has not been fully placed. Run "fit_plan" or equivalent commands to place the periphery.}}}] \
    "refused first place init" [list project_close \
        "exec \[info nameofexecutable\] \[file join \[file dirname \$flow_script\] stage.tcl\] -project\
            ${folder}_CASE -from synthesized -to planned 2>@1" \
        [list project_open ${folder}_CASE] {kcu_report_framework -app_name Compile -prepare} \
        fit_place_init fit_in_place_stage fitter_netlist_exists fit_place_auto fit_place_commit fit_route_init \
        fit_route_auto fit_route_commit] \
        [list {fit_place_init -> {1 {ERROR: The periphery has not been fully placed.*}}} \
            "fit_in_place_stage -> {0 1}" "fitter_netlist_exists -> {0 1}" "fit_place_auto -> {0 *}" \
            "fit_place_commit -> {1 {$unplaced}}" "fit_route_init -> {1 {$unplaced}}" \
            "fit_route_auto -> {0 0}" "fit_route_commit -> {1 {$unplaced}}"] \
    "flow from finalize, unfitted" {{run_default_fitter_flow -from finalize}} \
        [list {{run_default_fitter_flow -from finalize} -> {1 {ERROR: ?*}}}] \
]
# Every stage's commit right after its init, with and without -fail: the documented answer, or for a
# stage whose auto has not run a refusal that leaves the stage as it was, so its auto and the same
# commit then give the commit's answer.
set not_run {ERROR: The @ stage has not run. Run "fit_@_auto" before "fit_@_commit".}
foreach {stage before commit failed} [list \
    place fit_plan [list 1 $unplaced] {0 0} \
    global_route {fit_plan fit_place} {0 1} {0 0} \
    route {fit_plan fit_place} not_run not_run \
    retime {fit_plan fit_place fit_route} not_run not_run \
    fastforward {fit_plan fit_place fit_route} {0 1} {0 0} \
    finalize {fit_plan fit_place fit_route} {0 1} {0 0}] {
    foreach option {{} -fail} want [list $commit $failed] answer {{0 1} {0 0}} {
        set command [string trim "fit_${stage}_commit $option"]
        set script [concat $before fit_${stage}_init [list $command]]
        set lines [list "fit_${stage}_init -> {0 {}}"]
        if {$want eq "not_run"} {
            lappend lines "[list $command] -> [list [list 1 [string map [list @ $stage] $not_run]]]" \
                "fit_${stage}_auto -> {0 1}" "[list $command] -> [list $answer]"
            lappend script fit_${stage}_auto $command
        } else {
            lappend lines "[list $command] -> [list $want]"
        }
        lappend cases "$command after its init" $script [lmap line $lines {string map {\[ \\[ \] \\] * \\* ? \\?} $line}]
    }
}

foreach {name script wants} $cases {
    set output [child_case_output $sample_writer $folder $flow_script $pristine $script]
    set lines [split [string trim $output] \n]
    set problem ""
    if {[child_stopped $output]} {
        set problem "stopped"
    } elseif {[lsearch -glob $lines {alive: *}] < 0} {
        set problem "not alive"
    } else {
        set at 0
        foreach want $wants {
            set found [lsearch -glob -start $at $lines $want]
            if {$found < 0} {
                set problem "no line \"$want\""
                break
            }
            set at [expr {$found + 1}]
        }
    }
    if {$problem ne ""} {
        puts "$name: $problem:\n$output"
        incr problems
    } else {
        puts "$name: ok"
    }
}
file delete -force $pristine
puts "fitter sequences: $problems problems"
