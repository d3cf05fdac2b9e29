# Every way a stage commits, each case in a child shell on its own copy of the sample (fresh, or fitted
# by one flow that writes no timing netlist after placement): the fitter stages' commits with and without
# their timing-netlist writes, the low-level netlist commit, the stand-in fitter's work with the design
# commit, and the stage script; on stages whose work never ran, netlists created from an earlier
# snapshot, a second netlist in one shell, an earlier current snapshot, a snapshot before "synthesized",
# a light and a flat load, an unchanged design, failed stages, pdp-mode and forced-ECO netlists that save
# into an earlier snapshot's states, and an import into the loaded design before its commit. The last command answers as the case
# says; then one new shell loads every snapshot a case changed: the one a case committed loads (a failed
# stage's is written and does not), no other snapshot on disk fails to load unless the case's documented
# deletion left it marked invalid, and every snapshot that loaded before still loads unless that deletion
# removed it.
#
#   korvane_shell commit_paths_test.tcl SAMPLE_WRITER FOLDER FLOW_SCRIPT STAGE_SCRIPT
lassign $argv sample_writer folder flow_script stage_script role
source [file join [file dirname [info script]] host_test_support.tcl]

set snapshots {synthesized planned early_placed placed routed retimed fastforward final}

# The child: the fitter prologue, then each command of the case with its code and result.
if {$role eq "child"} {
    lassign [lrange $argv 5 end] case_folder case_script
    run_fitter_commands $case_folder $flow_script $case_script
    puts "alive"
    catch delete_fitter_netlist
    catch khd_design_unload
    catch project_close
    exit 0
}
# The loader: for each project folder and snapshot of the list given, whether every state of it is marked
# valid and whether it loads in this new shell (a state marked invalid refuses every load, so those are
# not tried): "FOLDER SNAPSHOT -> LOADED VALID".
if {$role eq "loads"} {
    foreach {project list} [lindex $argv 5] {
        project_open $project
        set report [split [khd_snapshot_report] \n]
        foreach snapshot $list {
            set valid [expr {[lsearch -glob $report "*/$snapshot/* invalid"] < 0}]
            set loaded [expr {$valid && ![catch {khd_design_load -snapshot $snapshot} ok] && $ok == 1}]
            catch khd_design_unload
            puts "[file tail $project] $snapshot -> $loaded $valid"
        }
        project_close
    }
    exit 0
}

# Each snapshot whose flat block is on disk in the project, with a checksum of every file its states hold.
proc snapshot_sums {project} {
    global snapshots
    set sums {}
    foreach snapshot $snapshots {
        set flat [glob -nocomplain -types d [file join $project kdb * * _flat * $snapshot *]]
        if {$flat eq ""} {
            continue
        }
        set sum {}
        foreach file [lsort [glob -nocomplain -types f [file join $project kdb * * * * $snapshot * *]]] {
            set f [open $file rb]
            lappend sum [file tail [file dirname [file dirname [file dirname [file dirname $file]]]]] \
                [file tail $file] [zlib crc32 [read $f]]
            close $f
        }
        dict set sums $snapshot $sum
    }
    return $sums
}
# Loads the snapshots of each project in one new shell: a dict project -> snapshot -> {loaded valid}.
proc load_in_new_shell {projects_and_snapshots} {
    global sample_writer folder flow_script stage_script
    catch {exec [info nameofexecutable] [info script] $sample_writer $folder $flow_script $stage_script loads \
               $projects_and_snapshots 2>@1} output
    set result {}
    foreach line [split $output \n] {
        if {[regexp {^(\S+) (\S+) -> ([01]) ([01])$} $line -> project snapshot loaded valid]} {
            dict set result $project $snapshot [list $loaded $valid]
        }
    }
    if {[child_stopped $output]} {
        puts "loads stopped:\n$output"
        incr ::problems
    }
    return $result
}

file delete -force $folder
file mkdir $folder
set fresh [file join $folder fresh]
set fitted [file join $folder fitted]
exec $sample_writer $fresh
file copy $fresh $fitted
# The flow that fits the project writes no timing netlist after placement; the cases' placement does. The
# same shell first exports pr, which cases import into their loaded design before committing.
set archive [file join $folder pr.kdb]
catch {exec [info nameofexecutable] [info script] $sample_writer $folder $flow_script $stage_script child $fitted \
           [list {host_ini_set dsgn_export_include_sin_cache_models off} {khd_design_load -snapshot synthesized} \
                [list khd_export_block pr -file $archive] khd_design_unload \
                {host_ini_set khd_write_out_tdb_netlist_after_place off} run_default_fitter_flow] 2>@1} output
check "export of pr" [file exists $archive] $output
check "fitter flow" [string match "*run_default_fitter_flow -> {0 *" $output] $output
foreach base {fresh fitted} {
    set sums($base) [snapshot_sums [file join $folder $base]]
    lappend bases [file join $folder $base] [dict keys $sums($base)]
}
set before [load_in_new_shell $bases]
expect "fitted loads" [dict get $before fitted] {synthesized {1 1} planned {1 1} placed {1 1} routed {1 1} final {1 1}}

set not_run {ERROR: The @ stage has not run. Run "fit_@_auto" before "fit_@_commit".}
set unable {ERROR: Unable to commit the fitter netlist.}
set needs_routed {ERROR: The finalize stage needs the "routed" snapshot, but the fitter netlist is at the "placed" snapshot.}

# Each case: a name, the project it starts from, its commands (fitter-shell commands, or "stage FROM TO"
# for the stage script), the glob of the last command's line (for the stage script its exit code), the
# snapshot it commits with what a new shell's load of it gives (1; 0 for a failed stage's, written
# anyway; - when nothing is to be committed), and the snapshots a documented deletion may remove or
# leave marked invalid (those after the snapshot a netlist creation or a load made current).
set cases [list \
    "route, a second netlist whose auto never ran" fitted \
        {fit_route delete_fitter_netlist {create_fitter_netlist -stage route} fit_route_commit} \
        "fit_route_commit -> [list [list 1 [string map {@ route} $not_run]]]" {routed -} {routed final} \
    "route writing the timing netlist, auto never ran" fitted \
        {{host_ini_set khd_write_out_tdb_netlist_after_route on} fit_route_init fit_route_commit} \
        "fit_route_commit -> [list [list 1 $unable]]" {routed -} {routed final} \
    "route, failed stage" fitted {fit_route_init fit_route_auto {fit_route_commit -fail}} \
        "{fit_route_commit -fail} -> {0 0}" {routed 0} {routed final} \
    "route from a netlist created at placed, then finalize" fitted \
        {{create_fitter_netlist -stage route -snapshot placed} fit_route_auto fit_route_commit fit_finalize} \
        "fit_finalize -> {0 {}}" {final 1} {routed final} \
    "finalize from a netlist created at placed" fitted {{create_fitter_netlist -snapshot placed} fit_finalize} \
        "fit_finalize -> [list [list 1 $needs_routed]]" {final -} {routed final} \
    "retime, auto never ran" fitted {fit_route fit_retime_init fit_retime_commit} \
        "fit_retime_commit -> [list [list 1 [string map {@ retime} $not_run]]]" {retimed -} {routed retimed final} \
    "retime writing the timing netlist, auto never ran" fitted \
        {{host_ini_set khd_write_out_tdb_netlist_after_retime on} fit_route fit_retime_init fit_retime_commit} \
        "fit_retime_commit -> {0 1}" {retimed 1} {routed retimed final} \
    "fast-forward without its auto" fitted {fit_route fit_fastforward_init fit_fastforward_commit} \
        "fit_fastforward_commit -> {0 1}" {fastforward 1} {routed final} \
    "finalize without its auto" fitted {fit_route fit_finalize_init fit_finalize_commit} \
        "fit_finalize_commit -> {0 1}" {final 1} {routed final} \
    "finalize after a global-route auto" fitted \
        {{create_fitter_netlist -stage global_route -snapshot placed} fit_global_route_auto fit_finalize_init} \
        "fit_finalize_init -> [list [list 1 $needs_routed]]" {final -} {routed final} \
    "global route commits nothing" fitted {fit_global_route} "fit_global_route -> {0 {}}" {placed -} {routed final} \
    "netlist commit of an unrouted routed" fitted {{create_fitter_netlist -stage route} {commit_fitter_netlist -khd}} \
        "{commit_fitter_netlist -khd} -> [list [list 1 $unable]]" {routed -} {routed final} \
    "netlist commit after routing" fitted {fit_route_init fit_route_auto {commit_fitter_netlist -khd}} \
        "{commit_fitter_netlist -khd} -> {0 {}}" {routed 1} {routed final} \
    "netlist commit of an unchanged final" fitted \
        {{create_fitter_netlist -stage finalize -snapshot final} {commit_fitter_netlist -khd}} \
        "{commit_fitter_netlist -khd} -> {0 {}}" {final 1} {} \
    "an earlier current snapshot, then place" fitted \
        {{khd_design_load -snapshot final} {khd_set_current_snapshot planned} khd_design_commit khd_design_unload
            fit_place} "fit_place -> {0 {}}" {placed 1} {placed routed final} \
    "a flat load, then finalize" fitted {{khd_design_load -snapshot final -type flat} fit_finalize} \
        "fit_finalize -> {1 *}" {final -} {} \
    "stand-in routing, design commit" fitted \
        {{khd_design_load -snapshot placed} {khd_set_current_snapshot routed} {sample_fit_stage routed}
            khd_mark_compiled khd_design_commit} "khd_design_commit -> {0 1}" {routed 1} {routed final} \
    "stand-in placement only, design commit at routed" fitted \
        {{khd_design_load -snapshot placed} {khd_set_current_snapshot routed} {sample_fit_stage placed}
            khd_mark_compiled khd_design_commit} "khd_design_commit -> {0 0}" {routed -} {routed final} \
    "stand-in work on a light load" fitted {{khd_design_load -snapshot placed -type light} {sample_fit_stage routed}} \
        "{sample_fit_stage routed} -> {1 *}" {routed -} {} \
    "pdp netlist from synthesized, committed over its states" fresh \
        {{create_fitter_netlist -pdp_mode -snapshot synthesized} {commit_fitter_netlist -khd}} \
        "{commit_fitter_netlist -khd} -> [list [list 1 $unable]]" {planned -} {planned} \
    "pdp netlist routed from placed, committed" fitted \
        {{create_fitter_netlist -pdp_mode -stage route -snapshot placed} fit_route_auto {commit_fitter_netlist -khd}} \
        "{commit_fitter_netlist -khd} -> {0 *}" {routed 1} {routed final} \
    "forced ECO plan" fresh {{host_ini_set khd_force_eco_mode on} fit_plan} "fit_plan -> {1 *}" {planned -} \
        {planned} \
    "incremental place" fitted {{fit_place_init -fitter_incremental_op} fit_place_auto fit_place_commit} \
        "fit_place_commit -> {0 *}" {placed 1} {routed final} \
    "an import into the loaded design, its refused commit, a new load and its commit" fresh \
        [list {khd_design_load -snapshot synthesized} [list khd_import_block $archive -partition pr] \
             khd_design_commit khd_design_unload {khd_design_load -snapshot synthesized} khd_design_commit] \
        "khd_design_commit -> {0 1}" {synthesized 1} {} \
    "stage script, synthesized to synthesized" fresh {stage synthesized synthesized} 1 {synthesized -} {} \
    "stage script, source to planned" fresh {stage source planned} 1 {planned -} {} \
    "stage script, placed to planned" fitted {stage placed planned} 1 {planned -} {} \
    "stage script, placed to final" fitted {stage placed final} 1 {final -} {} \
]

# Every case runs first, each on its own copy; then one new shell loads the snapshots they changed.
set runs {}
set changed {}
foreach {name base script want commit deletable} $cases {
    set case_folder [file join $folder case[expr {[llength $runs] / 5}]]
    file copy [file join $folder $base] $case_folder
    if {[lindex $script 0] eq "stage"} {
        lassign $script - from to
        set code [catch {exec [info nameofexecutable] $stage_script -project $case_folder -from $from -to $to 2>@1} \
                      output]
        set ok [expr {($code == 0 ? 0 : [lindex $::errorCode 2]) eq $want}]
    } else {
        catch {exec [info nameofexecutable] [info script] $sample_writer $folder $flow_script $stage_script child \
                   $case_folder $script 2>@1} output
        set lines [lsearch -all -inline -glob [split $output \n] {* -> *}]
        set ok [expr {[string match $want [lindex $lines end]] && [lsearch -exact [split $output \n] alive] >= 0}]
    }
    if {!$ok || [child_stopped $output]} {
        puts "$name: the last command did not answer \"$want\":\n$output"
        incr problems
    }
    set sums_after [snapshot_sums $case_folder]
    set list [dict keys [dict filter $sums_after script {snapshot sum} {
        expr {![dict exists $sums($base) $snapshot] || [dict get $sums($base) $snapshot] ne $sum}
    }]]
    lappend runs $name $base $case_folder $commit $deletable
    lappend changed $case_folder $list
}
set after [load_in_new_shell $changed]
foreach {name base case_folder commit deletable} $runs {
    set project [file tail $case_folder]
    # What a new shell's load gives for each snapshot on disk: the load just done where it changed, the
    # load before where it did not.
    set loads {}
    foreach snapshot [dict keys [snapshot_sums $case_folder]] {
        if {[dict exists $after $project $snapshot]} {
            dict set loads $snapshot [dict get $after $project $snapshot]
        } else {
            dict set loads $snapshot [dict get $before $base $snapshot]
        }
    }
    set problem ""
    lassign $commit written wanted
    if {$wanted ne "-" && !([dict exists $loads $written] && [lindex [dict get $loads $written] 0] == $wanted &&
                            [dict exists $after $project $written])} {
        set problem "\"$written\" was not committed to load as [expr {$wanted ? "a stage's" : "a failed stage's"}]"
    }
    dict for {snapshot result} [expr {[dict exists $after $project] ? [dict get $after $project] : {}}] {
        lassign $result loaded valid
        if {!$loaded && !($snapshot eq $written && $wanted eq "0") && !($snapshot in $deletable && !$valid)} {
            set problem "\"$snapshot\" was changed and does not load"
        }
    }
    dict for {snapshot result} [dict get $before $base] {
        if {[lindex $result 0] && $snapshot ni $deletable &&
            !([dict exists $loads $snapshot] && [lindex [dict get $loads $snapshot] 0])} {
            set problem "\"$snapshot\" loaded before and no longer loads"
        }
    }
    if {$problem ne ""} {
        puts "$name: $problem ([list $loads])"
        incr problems
    } else {
        puts "$name: ok"
    }
}
file delete -force $folder
puts "commit paths: $problems problems"
