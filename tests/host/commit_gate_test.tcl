# What a commit writes loads: a snapshot the loaded design cannot be committed at is refused before any
# snapshot is deleted or written, an unchanged fitted design commits again, a light or flat load changes
# nothing, a load of stored constraints that name what the netlists lack fails with its reason, and after
# every case a new shell still loads each snapshot that loaded before it. Each case runs in a shell of its own on a copy of its sample.
#
#   korvane_shell commit_gate_test.tcl SAMPLE_WRITER FOLDER FLOW_SCRIPT
lassign $argv sample_writer folder flow_script
source [file join [file dirname [info script]] host_test_support.tcl]
file delete -force $folder
file mkdir $folder

# The output of a shell of its own that opens the project in the folder (with open) and runs each
# command, printing its code and result, then "alive".
proc shell_run {project commands {prelude {}} {open 1}} {
    set file [file join $project case.tcl]
    set f [open $file w]
    puts $f {proc run {script} {list [catch {uplevel #0 $script} m] $m}}
    puts $f [list cd $project]
    if {$open} {
        puts $f [list project_open $project]
    }
    puts $f $prelude
    puts $f [list foreach command $commands {puts "[list $command] -> [list [run $command]]"}]
    puts $f {puts alive}
    close $f
    catch {exec [info nameofexecutable] $file 2>@1} output
    return $output
}

# The code and result a shell_run output shows for the command; empty when it shows none.
proc answer {output command} {
    foreach line [split $output \n] {
        if {[string first "[list $command] -> " $line] == 0} {
            return [lindex [string range $line [string length "[list $command] -> "] end] 0]
        }
    }
    return {}
}

set samples(plain) [file join $folder plain]
exec $sample_writer $samples(plain)
set samples(bridge) [file join $folder bridge]
exec $sample_writer $samples(bridge) --flat-final
set samples(lvds) [file join $folder lvds]
exec $sample_writer $samples(lvds) --flat-final --lvds
# The plain sample after the default fitter flow.
set samples(flowed) [file join $folder flowed]
file copy $samples(plain) $samples(flowed)
set flow [shell_run $samples(flowed) {run_default_fitter_flow} [join [list \
    {package require ::korvane::kcu} {package require ::korvane::fitter} [list source $flow_script] \
    {kcu_report_framework -app_name Compile -prepare}] \n]]
expect "fitter flow" [answer $flow run_default_fitter_flow] {0 {}}
# The LVDS sample whose fitted flat block keeps the constraints of the synthesized netlists, which
# number the atoms with the LVDS channels.
set samples(lvds_stale) [file join $folder lvds_stale]
file copy $samples(lvds) $samples(lvds_stale)
set flat [file join $samples(lvds_stale) kdb _compiler sample _flat 1.0]
file copy -force [file join $flat synthesized 1 constraints.cdbx] [file join $flat final 1 constraints.cdbx]

# name, sample, {command, pattern of "code result"} pairs, a pattern the output must match, the
# snapshots a new shell loads afterwards.
set cases {
    {"a snapshot before synthesized" plain
        {{khd_design_load -snapshot synthesized} {0 1} {khd_set_current_snapshot source} {1 {*committed at source*}}
         {khd_design_commit} {0 1}}
        {*missing its synthesis-gate netlist*Error (16546)*} {synthesized}}
    {"a snapshot before synthesized, stale snapshots kept" plain
        {{khd_design_load -snapshot synthesized} {0 1}
         {khd_set_current_snapshot source -keep_stale_snapshots} {1 {*committed at source*}}}
        {*Error (16546)*} {synthesized}}
    {"an earlier snapshot the netlists of the bridge sample do not fit" bridge
        {{khd_design_load -snapshot final} {0 1} {khd_set_current_snapshot synthesized} {1 *}}
        {*Cannot find node (partition pr, id *Error (16546)*} {final synthesized}}
    {"the same, stale snapshots kept" bridge
        {{khd_design_load -snapshot final} {0 1}
         {khd_set_current_snapshot synthesized -keep_stale_snapshots} {1 *}}
        {*Cannot find node (partition pr, id *} {final synthesized}}
    {"the bridge sample's unchanged final committed again" bridge
        {{khd_design_load -snapshot final} {0 1} {khd_set_current_snapshot final} {0 {}} {khd_design_commit} {0 1}}
        {*} {final synthesized}}
    {"a light load, then a flat load" bridge
        {{khd_design_load -snapshot final -type light} {0 1} {khd_set_current_snapshot routed} {1 {*normal mode*}}
         {khd_design_commit} {1 {*normal mode*}} {khd_design_unload} {0 {}}
         {khd_design_load -snapshot final -type flat} {0 1} {khd_set_current_snapshot planned} {1 {*normal mode*}}}
        {*} {final synthesized}}
    {"an unrouted routed snapshot" plain
        {{khd_design_load -snapshot synthesized} {0 1} {khd_set_current_snapshot routed} {0 {}}
         {khd_mark_compiled} {0 {}} {khd_design_commit} {0 0}}
        {*Error (17914)*} {synthesized}}
    {"a failed stage writes its snapshot" plain
        {{khd_design_load -snapshot synthesized} {0 1} {khd_set_current_snapshot routed} {0 {}}
         {khd_mark_compiled -failed} {0 {}} {khd_design_commit} {0 1}}
        {*} {synthesized}}
    {"planned from a final load after a fitter flow" flowed
        {{khd_design_load -snapshot final} {0 1} {khd_set_current_snapshot planned} {0 {}}
         {khd_design_commit} {0 1}}
        {*} {planned synthesized}}
    {"the LVDS sample" lvds
        {{khd_design_load -snapshot final} {0 1}}
        {*} {final synthesized}}
    {"stored constraints naming atoms the netlists lack" lvds_stale
        {{khd_design_load -snapshot final} {0 0}}
        {*Cannot find node (partition pr, id *Error (16546)*} {synthesized}}
}

# Each case in a shell of its own on its own copy; then one new shell loads, project by project, what
# loaded before.
set reloads {}
set number 0
foreach case $cases {
    lassign $case name sample steps pattern loads
    set project [file join $folder case[incr number]]
    file copy $samples($sample) $project
    set output [shell_run $project [dict keys $steps]]
    set ok [expr {![child_stopped $output] && [string match "*alive*" $output] && [string match $pattern $output]}]
    dict for {command want} $steps {
        set got [answer $output $command]
        set ok [expr {$ok && [lindex $got 0] eq [lindex $want 0] && [string match [lindex $want 1] [lindex $got 1]]}]
    }
    check $name $ok $output
    foreach snapshot $loads {
        lappend reloads "project_open [list $project]" "khd_design_load -snapshot $snapshot" khd_design_unload \
            project_close
    }
}
set output [shell_run $folder $reloads {} 0]
set number 0
foreach case $cases {
    lassign $case name sample steps pattern loads
    set project [file join $folder case[incr number]]
    set loaded [expr {![child_stopped $output] && [string match "*alive*" $output]}]
    foreach snapshot $loads {
        set at [string first "[list "project_open [list $project]"] -> " $output]
        set got [answer [string range $output $at end] "khd_design_load -snapshot $snapshot"]
        set loaded [expr {$loaded && $at >= 0 && $got eq {0 1}}]
    }
    check "$name, then a new shell loads [join $loads {, }]" $loaded $output
}
puts "commit gate: $problems problems"
