# Every owner of a process-wide state ended from a full state: the commands that read what it owned then
# answer as in a shell where it never began (the same code and text, the project's folder aside), and no
# shell shows an internal error or a sanitizer report. Each row runs two shells side by side, each on its
# own copy of the sample.
#
#   korvane_shell state_owners_test.tcl SAMPLE_WRITER FOLDER FLOW_SCRIPT
lassign $argv sample_writer folder flow_script
source [file join [file dirname [info script]] host_test_support.tcl]
set folder [file normalize $folder]
set flow_script [file normalize $flow_script]

set fitter [list [list source $flow_script] {kcu_report_framework -app_name Compile -prepare}]
set loaded [list PROJECT {*}$fitter {khd_design_load -snapshot synthesized}]
set bridge {bsgi_init_project bsgi_flow_defaults {bsgi_netlist_new m}}
set fitted [list PROJECT {*}$fitter fit_plan fit_place]
# {owner, the full state and its ending, the state where the owner never began, the readers}; the readers
# run in order, so one that starts the owner again comes last. The second project row ends a project
# whose fitter posted an error and read INI values and which named an output folder, then reads in the
# next one what the first must not leave behind: its message log (which must not grow), its hierarchy,
# output folder and report preparation, the error count a plan checks, the message list and INI
# statistics of the next report.
set rows [list \
    project [list SECOND {catch {khd_design_load -snapshot final}} project_close {*}$loaded {*}$bridge \
                 {catch {khd_design_load -snapshot bogus}} project_close] {} \
        {project_report khd_sdc_files khd_partition_tree khd_snapshot_choice khd_metadata_work_directory
         host_error_count report_output_directory hierarchy_partition kpr_partition_report rpt_collect_panels
         fitter_netlist_exists bsgi_netlist_info {khd_vfs_eval -partition core pwd}} \
    "design load" [list {*}$loaded khd_design_unload] [list PROJECT {*}$fitter] \
        {khd_partition_tree {khd_design_stat -stage x} khd_partition_stats khd_sdc_files khd_snapshot_choice
         {khd_run_checks pre-commit} hierarchy_partition kpr_partition_report {khd_vfs_eval -partition core pwd}
         {khd_export_block pr -file PROJECT_DIR/pr.kdb} {khd_design_load -snapshot synthesized}} \
    "fitter netlist" [list {*}$fitted delete_fitter_netlist] [list PROJECT {*}$fitter] \
        {fitter_netlist_exists fit_is_28nm fit_supports_tcl_fitter_flow report_output_directory rpt_collect_panels
         khd_partition_tree {khd_design_stat -stage x}} \
    "report preparation" [list {*}$fitted delete_fitter_netlist {kcu_report_framework -app_name Compile -prepare}] \
        [list PROJECT {*}$fitter fit_plan fit_place delete_fitter_netlist] \
        {report_output_directory rpt_collect_panels write_fitter_report {khd_design_stat -stage x}} \
    "bridge project" [list {*}$loaded {*}$bridge bsgi_unload_project] $loaded \
        {bsgi_netlist_info bsgi_proxy_info bsgi_used_blocks bsgi_netlist_report {bsgi_extract_json PROJECT_DIR/x.json LAB_X2_Y4_N0} khd_partition_tree} \
    "project, then another" [list SECOND hierarchy_from_project {*}$fitter {catch {khd_design_load -snapshot final}} \
                                 {catch khd_design_unload} fit_plan {report_output_directory PROJECT_DIR} project_close \
                                 PROJECT] \
        [list PROJECT [list source $flow_script]] \
        {{grows SECOND_DIR/kdb/_compiler/sample/sample/sample.sh.rpt {khd_design_load -snapshot synthesized}}
         khd_design_unload host_error_count {hierarchy_partition u_core}
         report_output_directory khd_metadata_work_directory rpt_collect_panels create_fitter_netlist
         {kcu_report_framework -app_name Compile -prepare}
         fit_plan write_fitter_report
         {report_tables PROJECT_DIR/sample.sh.rpt {Compile INI Access Statistics} {Compile Messages}}} \
    mount [list {*}$loaded {khd_vfs_eval -partition core {set mounted 1}}] $loaded \
        {pwd {glob -nocomplain *.sdc} {file exists sample.ksf} {exec true} {khd_vfs_eval -partition pr pwd}
         khd_partition_tree}]

# The sample project and another, opened and closed before it.
set template [file join $folder template]
file delete -force $folder
file mkdir $template
exec $sample_writer [file join $template p]
exec $sample_writer [file join $template q]

# A shell on its own copy: the prologue (a step that fails is printed), then each reader's code and text.
proc start_shell {name prologue readers} {
    global folder template
    set dir [file join $folder $name]
    file delete -force $dir
    file copy $template $dir
    set project [file join $dir p]
    set script [file join $folder $name.tcl]
    set f [open $script w]
    puts $f "package require ::korvane::kcu\npackage require ::korvane::fitter"
    puts $f [list cd $project]
    # Whether the script makes the file grow; the rows of the named tables of a report file, elapsed
    # times left out.
    puts $f {
        proc grows {file script} {
            set before [expr {[file exists $file] ? [file size $file] : 0}]
            uplevel #0 $script
            return [expr {[file exists $file] && [file size $file] > $before}]
        }
        proc report_tables {file args} {
            set f [open $file]
            set lines [split [read $f] \n]
            close $f
            set rows {}
            foreach title $args {
                set at [lsearch -glob $lines "*||$title ;"]
                foreach line [lrange $lines [expr {$at + 2}] end] {
                    if {$at < 0 || $line eq ""} {
                        break
                    }
                    lappend rows [regsub -all {elapsed time is [0-9:]+} $line {elapsed time is T}]
                }
            }
            return $rows
        }
    }
    foreach step $prologue {
        set step [string map [list PROJECT_DIR $project PROJECT [list project_open $project] \
                                  SECOND [list project_open [file join $dir q]]] $step]
        puts $f [list if "\[catch [list $step] r\]" [list puts "@@prologue [list $step] failed: \$r"]]
    }
    foreach reader $readers {
        set call [string map [list PROJECT_DIR $project SECOND_DIR [file join $dir q]] $reader]
        puts $f "puts \[list @@read [list $reader] \[catch [list $call] r\] \[string map {\\n { | }} \$r\]\]"
    }
    puts $f {puts @@done}
    close $f
    return [list [open |[list timeout 300 [info nameofexecutable] $script 2>@1] r] $project]
}
proc finish_shell {shell} {
    lassign $shell chan project
    set output [read $chan]
    catch {close $chan}
    return [string map [list $project PROJECT] $output]
}

foreach {owner full reference readers} $rows {
    set name [string map {" " _} $owner]
    set ended [start_shell ${name}_ended $full $readers]
    set never [start_shell ${name}_never $reference $readers]
    set outputs [list [finish_shell $ended] [finish_shell $never]]
    set answers {}
    foreach output $outputs kind {ended never} {
        if {[child_stopped $output] || [string first @@done $output] < 0 ||
            [regexp {@@prologue ([^\n]*)} $output -> failed]} {
            puts "$owner ($kind): the shell failed:\n$output"
            incr problems
            continue
        }
        dict set answers $kind [regexp -all -inline -line {^@@read .*$} $output]
    }
    if {[dict size $answers] < 2} {
        continue
    }
    foreach after [dict get $answers ended] before [dict get $answers never] {
        if {$after ne $before} {
            puts "$owner ended: [string range $after 7 400]\n  where it never began: [string range $before 7 400]"
            incr problems
        }
    }
}
puts "state owners: [expr {[llength $rows] / 4}] owners, $problems problems"
