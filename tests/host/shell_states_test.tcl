# A user's commands in the wrong state or with a wrong value, in one shell: each answer is the one the
# table gives (code and text, or the start of the text with "*"), the shell lives, and a refused value
# leaves nothing that makes a later command fail.
#
#   korvane_shell shell_states_test.tcl SAMPLE_WRITER FOLDER
lassign $argv sample_writer folder
source [file join [file dirname [info script]] host_test_support.tcl]
file delete -force $folder
exec $sample_writer [file join $folder p]
file mkdir [file join $folder two]
foreach name {a b} {
    close [open [file join $folder two $name.kpf] w]
}
set project [file join $folder p]
cd $project
package require ::korvane::kcu
package require ::korvane::fitter

# {command code text}: text is the whole result, or its start when it ends with "*".
proc check {what cases} {
    foreach {command code text} $cases {
        set got [run $command]
        if {[string index $text end] eq "*"} {
            set got [list [lindex $got 0] [string range [lindex $got 1] 0 [expr {[string length $text] - 2}]]]
            set text [string range $text 0 end-1]
        }
        expect "$what: $command" $got [list $code $text]
    }
}

check "project paths" [list \
    [list project_open [file join $folder none]] 1 "no folder or project file \"[file join $folder none]\"" \
    [list project_open [file join $folder two]] 1 \
        "folder \"[file join $folder two]\" holds several project files (a.kpf, b.kpf): name one" \
    khd_design_load 1 "no project is open: call project_open first" \
]
# A command keeps its precondition under another name, in a namespace or through an alias.
namespace eval ::renamed {}
rename khd_run_checks ::renamed::checks
interp alias {} ::renamed::commit {} khd_design_commit
check "another name" {
    {::renamed::checks pre-commit} 1 {no project is open: call project_open first}
    ::renamed::commit 1 {no project is open: call project_open first}
}
rename ::renamed::checks ::khd_run_checks
interp alias {} ::renamed::commit {}

project_open $project
# A report framework made by a commit without a preparation: a stage run from another folder writes its
# report in the project's folder.
cd $folder
check "a stage without a prepared report" [list \
    {kcu_report_framework -app_name Compile -commit} 0 {} \
    fit_plan 0 * \
    [list file exists [file join $folder sample.sh.plan.rpt]] 0 0 \
    [list file exists [file join $project sample.sh.plan.rpt]] 0 1 \
    delete_fitter_netlist 0 * \
]
cd $project
kcu_report_framework -app_name Compile -prepare

check "snapshot names" {
    {khd_design_open -snapshot nosuch} 1 {unknown snapshot "nosuch": must be source, elaborated,*}
    {khd_design_open -snapshot ""} 1 {unknown snapshot "": must be source,*}
    {khd_design_load -snapshot none} 1 {unknown snapshot "none": must be source,*}
    {khd_design_open -snapshot Synthesized} 0 *
    {rpt_collect_panels 4} 1 {no design is loaded: call khd_design_load first}
    khd_design_close 0 {}
}

check "after a failed load" {
    {khd_design_load -snapshot final} 0 0
    khd_sdc_files 1 {no design is loaded: call khd_design_load first}
    {khd_reread_global_assignments} 1 {no design is loaded: call khd_design_load first}
    {khd_metadata_work_directory core} 1 {no design is loaded: call khd_design_load first}
    {khd_import_block x.qdb -partition core} 1 {no design is loaded: call khd_design_load first}
    {khd_design_load -snapshot synthesized} 0 1
}

check "values at the door" {
    {khd_run_checks post-commit} 1 {partition "root_partition" has no routing at the loaded snapshot synthesized*}
    {khd_run_checks pre-commit -snapshot ""} 1 {unknown snapshot "": must be source,*}
    {khd_set_current_snapshot none} 1 {unknown snapshot "none": must be source,*}
    {khd_set_current_snapshot _all} 1 {unknown snapshot "_all": must be source,*}
    {asm_assemble_design -snapshot ""} 1 {unknown snapshot ""}
    {khd_design_close now} 1 {usage: khd_design_close}
    {host_ini_set "two words" on} 1 {bad INI name "two words": must be letters, digits and underscores}
    {host_ini_set shell_states_test_value -1} 0 {}
}

check "a second load" {
    {khd_design_load -snapshot final} 1 {the design is loaded at synthesized: unload it first}
    {khd_design_load -snapshot synthesized -type light} 1
        {the design is loaded at synthesized with another -type: unload it first}
    {khd_design_load -snapshot synthesized} 0 1
}

check "a mounted script" {
    {khd_vfs_eval -partition core khd_design_unload} 1
        {khd_design_unload cannot run inside a script of khd_vfs_eval: the partition is mounted}
    {khd_vfs_eval -partition core project_close} 1
        {project_close cannot run inside a script of khd_vfs_eval: the partition is mounted}
    {khd_partition_stats} 0 *
}

# Refusals inside a mounted script are posted and leave the result as it was; an unknown command is named;
# a missing file is missing; after any of them the auto-loaded commands work.
check "errors of a mounted script" {
    {khd_vfs_eval -partition core {exec true}} 1 {}
    {khd_vfs_eval -partition core {cd /}} 1 {}
    {khd_vfs_eval -partition core {glob *}} 1 {}
    {khd_vfs_eval -partition core {open nosuch.sdc}} 1 {}
    {khd_vfs_eval -partition core {open nosuch.sdc w}} 1 {}
    {khd_vfs_eval -partition core no_such_cmd} 1 {invalid command name "no_such_cmd"}
    {khd_vfs_eval -partition core {file size nosuch.sdc}} 1 {could not read "nosuch.sdc": no such file or directory}
    {khd_vfs_eval -partition core {source nosuch.sdc}} 1 {couldn't read file "nosuch.sdc": no such file or directory}
    {khd_vfs_eval -partition core {interp issafe}} 0 0
    {khd_vfs_eval -partition core {interp create child}} 1 {}
    {array set ::shell_states_array {x 1}} 0 {}
    {parray ::shell_states_array} 0 {}
    {info exists ::auto_index(parray)} 0 1
}

check "refused preservation values" {
    {khd_check_directives -preserve core@nosuch} 0 0
    khd_design_unload 0 {}
    {khd_design_load -snapshot synthesized} 0 1
    {khd_snapshot_choice -preserve pr@nosuch} 1 {bad -preserve value "pr@nosuch"*}
    khd_design_unload 0 {}
    {khd_design_load -snapshot synthesized} 0 1
    khd_design_unload 0 {}
}

check "checks at a snapshot the design has not reached" {
    {khd_design_load -snapshot synthesized} 0 1
    {khd_run_checks pre-commit -snapshot placed} 0 1
    {khd_run_checks pre-commit -snapshot routed} 1
        {the design has unplaced atoms: the checks before a commit at snapshot routed need it placed}
    {khd_run_checks pre-commit -snapshot final} 1 {the design has unplaced atoms: *}
    {khd_run_checks pre-commit -snapshot nosuch} 1 {unknown snapshot "nosuch": must be source,*}
    {khd_set_current_snapshot final} 0 {}
    {khd_run_checks pre-commit} 1 {the design has unplaced atoms: *}
    {khd_run_checks pre-commit -snapshot placed} 0 1
    khd_design_unload 0 {}
    {khd_design_load -snapshot synthesized} 0 1
    khd_design_unload 0 {}
}

check "a light load" {
    {khd_design_load -snapshot synthesized -type light} 0 1
    {rpt_collect_panels 4} 1 {the design is not loaded in normal mode*}
    {khd_run_checks pre-commit} 1 {the design is not loaded in normal mode: it is loaded with -type light*}
    khd_design_unload 0 {}
}

check "a flat load" {
    {khd_design_load -snapshot synthesized -type flat} 0 1
    khd_sdc_files 1 {the design is not loaded in normal mode: it is loaded with -type flat*}
    khd_mark_compiled 1 {the design is not loaded in normal mode: it is loaded with -type flat*}
    {khd_reread_instance_assignments -tool x -snapshot synthesized} 1 {the design is not loaded in normal mode*}
    {khd_design_stat -stage flat} 1 {the design is not loaded in normal mode*}
    {khd_run_checks pre-commit} 1 {the design is not loaded in normal mode*}
    khd_design_unload 0 {}
}

check "a live fitter netlist" {
    fit_plan 0 *
    {rpt_collect_panels 4} 1 {no report folder: the fitter netlist made a compile facade of its own, which has none; call kcu_report_framework -prepare again}
    khd_design_unload 1 {a fitter netlist is alive: delete_fitter_netlist first}
    khd_design_close 1 {a fitter netlist is alive: delete_fitter_netlist first}
    {khd_set_current_snapshot final} 1 {a fitter netlist is alive: delete_fitter_netlist first}
    {khd_design_load -snapshot synthesized} 1 {a fitter netlist is alive: delete_fitter_netlist first}
    fitter_netlist_exists 0 1
    fit_place_init 0 *
    {khd_set_current_snapshot final} 1 {a fitter netlist is alive: delete_fitter_netlist first}
    khd_design_commit 1 {a fitter netlist is alive: delete_fitter_netlist first}
    khd_mark_compiled 1 {a fitter netlist is alive: delete_fitter_netlist first}
    khd_reread_global_assignments 1 {a fitter netlist is alive: delete_fitter_netlist first}
    {khd_reread_instance_assignments core} 1 {a fitter netlist is alive: delete_fitter_netlist first}
    {khd_import_block core.kdb -partition core} 1 {a fitter netlist is alive: delete_fitter_netlist first}
    fit_place_auto 0 *
    fit_place_commit 0 *
    delete_fitter_netlist 0 *
    fitter_netlist_exists 0 0
}

# An environment whose creation was refused at its options exists at stage none with no design.
check "a fitter netlist refused at its options" {
    {regtest_mode on} 0 1
    {create_fitter_netlist -stage nosuch} 1 *
    fitter_netlist_exists 0 1
    fit_process_regtest_mode 1 {ERROR: The fitter netlist holds no design: its creation was refused before it loaded one.*}
    delete_fitter_netlist 0 *
    fitter_netlist_exists 0 0
    {regtest_mode off} 0 0
}

# A project whose design database did not start (its kdb a file, its folder longer than the path limit):
# project_open answers as ever, each command that needs the database says so, and after project_close the
# same shell works on a good project.
project_close
exec $sample_writer [file join $folder no_kdb]
file delete -force [file join $folder no_kdb kdb]
close [open [file join $folder no_kdb kdb] w]
set no_database "the open project's design database did not start: project_close, put right what project_open reported and open the project again"
foreach {what path limit} [list "kdb a file" [file join $folder no_kdb] 512 "a path over the limit" $project 10] {
    host_ini_set path_limit $limit
    check $what [list \
        [list project_open $path] 0 sample \
        {khd_design_load -snapshot synthesized} 1 $no_database \
        khd_design_open 1 $no_database \
        khd_snapshot_report 1 $no_database \
        create_fitter_netlist 1 $no_database \
        fit_plan 1 $no_database \
        asm_assemble_design 1 $no_database \
        bsgi_init_project 1 $no_database \
        fitter_netlist_exists 0 0 \
        project_close 0 {} \
    ]
}
host_ini_set path_limit 512
check "a good project again" [list [list project_open $project] 0 sample {khd_design_load -snapshot synthesized} 0 1 \
                                  khd_design_unload 0 {}]

cd $folder
project_close
puts "shell states: $problems problems"
