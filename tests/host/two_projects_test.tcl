# Two projects in one shell: the assembler, the bridge, the export and import, the fitter and its report
# run on project A, A is closed, and the same flows run on project B. Every file B then holds equals what
# a fresh shell writes for B (times aside, and the constraint dumps a load leaves in the working folder),
# and A's folder is as its close left it, also when B's fitter netlist is made from there. Between the two, with B open and nothing prepared, the report
# commands answer as in a fresh shell before any preparation: the commit does nothing, the fitter, the
# assembler and the panel collector refuse. The bridge serves the first design of a process only.
#
#   korvane_shell two_projects_test.tcl SAMPLE_WRITER FOLDER FLOW_SCRIPT ?fresh?
lassign $argv sample_writer folder flow_script role
source [file join [file dirname [info script]] host_test_support.tcl]
package require ::korvane::kcu
package require ::korvane::fitter
source $flow_script
# The stand-in platform has no SIN cache models for an export to include.
host_ini_set dsgn_export_include_sin_cache_models off

set a [file join $folder a]
set b [file join $folder b]

# The answers of the report's users while nothing is prepared, the commit last: a commit makes the
# framework, which the fitter then finds.
proc unprepared_answers {} {
    set answers [list [run fit_plan] [run create_fitter_netlist]]
    run {khd_design_load -snapshot final}
    lappend answers [run {rpt_collect_panels 4}] [run {asm_assemble_design -snapshot final}]
    run khd_design_unload
    run khd_design_close
    return [lappend answers [run {kcu_report_framework -app_name Compile -commit}]]
}

# A fitter netlist of the open project made and deleted from another folder, which stays as it was.
proc netlist_from_elsewhere {} {
    return [list [run {kcu_report_framework -app_name Compile -prepare}] [run create_fitter_netlist] \
                [run delete_fitter_netlist]]
}

# The flows on the project in the folder, run from that folder; the steps that fail, each with its
# answer.
proc flows {dir} {
    cd $dir
    project_open $dir
    set steps {
        {kcu_report_framework -app_name Compile -prepare}
        {report_output_directory [pwd]}
        {khd_design_load -snapshot final}
        {asm_assemble_design -snapshot final}
        bsgi_init_project {bsgi_netlist_new n} {bsgi_import n} bsgi_unload_project
        khd_design_unload khd_design_close
        {khd_design_load -snapshot synthesized}
        {khd_export_block core -file core.kdb}
        {khd_import_block core.kdb -partition core}
        khd_design_unload khd_design_close
        fit_plan
        {kcu_report_framework -app_name Compile -prepare}
        {rpt_collect_panels -success 1 4 9}
        write_fitter_report delete_fitter_netlist
        {kcu_report_framework -app_name Compile -commit}
    }
    set failed {}
    foreach step $steps {
        lassign [run $step] code result
        if {$code != 0} {
            lappend failed $step $result
        }
    }
    project_close
    return $failed
}

# The programming data with the file times of its packed debug files (32-bit seconds within a day of
# now) zeroed.
proc without_file_times {data} {
    set now [clock seconds]
    for {set at 0} {$at + 4 <= [string length $data]} {incr at} {
        binary scan $data @${at}iu value
        if {abs($value - $now) < 86400} {
            set data [string replace $data $at [expr {$at + 3}] [binary format i 0]]
        }
    }
    return $data
}

# Every file below the folder with its contents, times masked; the lock files and the constraint dumps
# of loads left out.
proc contents {dir {prefix {}}} {
    set out {}
    foreach entry [lsort [glob -nocomplain -directory $dir * .*]] {
        set name [file tail $entry]
        if {$name in {. .. .kdb_lock} || [string match _cdb_constraints_after_load_* $name] ||
            [string match *.lock $name]} {
            continue
        }
        if {[file isdirectory $entry]} {
            lappend out {*}[contents $entry $prefix$name/]
            continue
        }
        set f [open $entry rb]
        set data [read $f]
        close $f
        regsub -all {[0-9]{1,2}:[0-9]{2}:[0-9]{2}} $data T data
        regsub -all {[0-9]+ MB} $data M data
        regsub -all {(Mon|Tue|Wed|Thu|Fri|Sat|Sun) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) +[0-9]+} \
            $data D data
        if {[file extension $name] eq ".sof"} {
            set data [without_file_times $data]
        }
        lappend out $prefix$name $data
    }
    return $out
}

# The files of two content lists that differ, by name.
proc differences {got want} {
    set names [lsort -unique [concat [dict keys $got] [dict keys $want]]]
    return [lmap name $names {
        if {[dict exists $got $name] && [dict exists $want $name] &&
            [dict get $got $name] eq [dict get $want $name]} {
            continue
        }
        set name
    }]
}

if {$role eq "fresh"} {
    project_open $b
    puts "unprepared: [list [unprepared_answers]]"
    project_close
    puts "fresh flows: [list [flows $b]]"
    exit 0
}

file mkdir $folder
set pristine_final $folder.final
file delete -force $pristine_final
exec $sample_writer $pristine_final --flat-final
# A project identifier of its own, so that the settings' digests do not differ by a drawn one.
set ksf [open [file join $pristine_final sample.ksf] a]
puts $ksf "set_global_assignment -name PROJECT_IDENTIFIER 0123456789abcdef0123456789abcdef"
close $ksf

# B alone in a fresh shell.
file delete -force $b
file copy $pristine_final $b
catch {exec [info nameofexecutable] [info script] $sample_writer $folder $flow_script fresh 2>@1} output
check "fresh shell on B" [expr {[regexp {unprepared: ([^\n]*)} $output -> fresh_unprepared] &&
                                 [regexp {fresh flows: ([^\n]*)} $output -> fresh_failed]}] $output
set fresh_unprepared [lindex $fresh_unprepared 0]
expect "failed steps on B in a fresh shell" [lindex $fresh_failed 0] {}
set fresh_b [contents $b]

# A, then B in this shell.
file delete -force $a $b
file copy $pristine_final $a
file copy $pristine_final $b
expect "failed steps on A" [flows $a] {}
set closed_a [contents $a]
set b_before [contents $b]
project_open $b
set unprepared [unprepared_answers]
expect "after A's close, as before any preparation" [join $unprepared \n] [join $fresh_unprepared \n]
expect "the fitter after A's close" [lindex $unprepared 0 1] \
    {ERROR: The compile report is not prepared. Run "kcu_report_framework -app_name Compile -prepare" first.}
expect "the panels after A's close" [lindex $unprepared 2] \
    {1 {no report folder: call kcu_report_framework -prepare first}}
expect "the assembler after A's close" [lindex $unprepared 3] \
    {1 {no report folder: call kcu_report_framework -prepare first}}
expect "the commit after A's close" [lindex $unprepared 4] {0 {}}
expect "B's files before its flows" [differences [contents $b] $b_before] {}
project_close
# The bridge's device proxy and its other singletons live for the process and keep the first design's
# device: a second design is refused.
set bridge_refusal "the bridge serves the first design of a process: start a new shell"
expect "failed steps on B" [flows $b] [list bsgi_init_project $bridge_refusal {bsgi_import n} $bridge_refusal \
                                          bsgi_unload_project "no bridge project: call bsgi_init_project first"]
expect "B's files against a fresh shell's" [differences [contents $b] $fresh_b] {}
# B's fitter netlist made and deleted from A's folder.
cd $a
project_open $b
expect "a fitter netlist of B made from A's folder" [lmap answer [netlist_from_elsewhere] {lindex $answer 0}] {0 0 0}
project_close
expect "A's files after its close" [differences [contents $a] $closed_a] {}
cd $folder
file delete -force $a $b $pristine_final
puts "two projects: $problems problems"
