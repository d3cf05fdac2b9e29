# Checks shared by the host's Tcl tests: `expect` counts a mismatch in `problems` and prints it; `run`
# evaluates a script at the global level and gives its code and result.
set problems 0
proc expect {what got want} {
    global problems
    if {$got ne $want} {
        puts "$what: got \"$got\", want \"$want\""
        incr problems
    }
}
proc run {script} {
    set code [catch {uplevel #0 $script} message]
    return [list $code $message]
}
# A fresh sample project in the folder, the fitter's and the compile framework's packages loaded and the
# fitter's flow script sourced.
proc fresh_fitter_sample {sample_writer folder flow_script} {
    file delete -force $folder
    exec $sample_writer $folder
    package require ::korvane::fitter
    package require ::korvane::kcu
    uplevel #0 [list source $flow_script]
}
# The output of the demo's assembler section run in a shell of its own in the scratch folder, from the
# named part up to the next part ("-- ..." line).
proc demo_assembler_part {sample demo_here scratch title} {
    file delete -force $scratch
    file mkdir $scratch
    set driver [file join $scratch driver.tcl]
    set f [open $driver w]
    puts $f [list cd $scratch]
    puts $f [list set sample $sample]
    puts $f [list set tmp $scratch]
    puts $f [list source [file join $demo_here demo_support.tcl]]
    puts $f {package require ::korvane::kcu}
    puts $f [list source [file join $demo_here demo_assembler.tcl]]
    close $f
    set output [exec [info nameofexecutable] $driver 2>@1]
    set part [string range $output [string first "-- $title" $output] end]
    if {[set next [string first "\n-- " $part]] >= 0} {
        set part [string range $part 0 $next]
    }
    return $part
}
# The rows of the panel named in a folder tree of rpt_collect_panels, one level below its name line.
proc panel_rows {tree name} {
    set lines [split $tree \n]
    set start [lsearch -exact [lmap line $lines {string trim $line}] $name]
    if {$start < 0} {
        return {}
    }
    set line [lindex $lines $start]
    set prefix [string repeat " " [expr {[string length $line] - [string length [string trimleft $line]] + 2}]]
    set rows {}
    foreach line [lrange $lines [expr {$start + 1}] end] {
        if {[string first $prefix $line] != 0} {
            break
        }
        lappend rows [string range $line [string length $prefix] end]
    }
    return $rows
}
# Runs the script at the global level on the sample project in the folder with its fitter netlist created
# (from the project's folder, where the compile facade finds its database folder), then deletes the
# netlist, closes the project and goes back to the folder it started in.
proc with_fitter_netlist {folder script} {
    set here [pwd]
    cd $folder
    project_open $folder
    package require ::korvane::kcu
    package require ::korvane::fitter
    kcu_report_framework -app_name Compile -prepare
    create_fitter_netlist
    set code [catch {uplevel #0 $script} result]
    delete_fitter_netlist
    project_close
    cd $here
    return -code $code $result
}
# A child shell's part: the sample project in the folder opened with the report framework prepared and
# the fitter's package and flow script loaded, then each command of the script with its code and result.
proc run_fitter_commands {folder flow_script script} {
    project_open $folder
    package require ::korvane::kcu
    kcu_report_framework -app_name Compile -prepare
    package require ::korvane::fitter
    uplevel #0 [list source $flow_script]
    foreach command $script {
        puts "[list $command] -> [list [run $command]]"
    }
}
# A pristine sample project beside the folder, which each child case copies.
proc pristine_sample {sample_writer folder} {
    set pristine $folder.pristine
    file delete -force $pristine
    exec $sample_writer $pristine
    return $pristine
}
# The output of the running test script in a child shell (role "child") on its own copy of the pristine
# sample with the case's script; the copy is removed afterwards.
proc child_case_output {sample_writer folder flow_script pristine script} {
    set case_folder ${folder}_case
    file delete -force $case_folder
    file copy $pristine $case_folder
    set script [string map [list ${folder}_CASE $case_folder] $script]
    catch {exec [info nameofexecutable] [info script] $sample_writer $folder $flow_script child $case_folder \
               $script 2>@1} output
    file delete -force $case_folder
    return $output
}
# Whether a child's output shows that it stopped on an internal error or a sanitizer report.
proc child_stopped {output} {
    return [expr {[string match "*Internal Error*" $output] || [string match "*Sanitizer*" $output] ||
                  [string match "*runtime error*" $output]}]
}
# Every file below the folder (relative paths, with sizes; folders end in "/"), the design database's
# lock file left out.
proc file_tree {dir} {
    set out {}
    foreach entry [lsort [glob -nocomplain -directory $dir * .*]] {
        set name [file tail $entry]
        if {$name in {. .. .kdb_lock}} {
            continue
        }
        if {[file isdirectory $entry]} {
            lappend out $name/ {*}[lmap line [file_tree $entry] {string cat $name/ $line}]
        } else {
            lappend out "$name [file size $entry]"
        }
    }
    return $out
}
# The size and checksum of every file below the project's kdb/ by relative path, the lock file and the
# shell's message log (every posted message goes there) left out.
proc kdb_sums {project} {
    set sums {}
    set kdb [file join $project kdb]
    foreach entry [file_tree $kdb] {
        if {[string index $entry end] eq "/" || [string match *.sh.rpt [lindex $entry 0]]} {
            continue
        }
        lassign $entry name size
        set f [open [file join $kdb $name] rb]
        dict set sums $name [list $size [zlib crc32 [read $f]]]
        close $f
    }
    return $sums
}
# Counts a case in `problems` and prints its output when it is not ok or the output shows an internal
# error or a sanitizer report; prints "WHAT: ok" otherwise.
proc check {what ok output} {
    global problems
    if {!$ok || [string match "*Internal Error*" $output] || [string match "*Sanitizer*" $output]} {
        puts "$what: failed:\n$output"
        incr problems
    } else {
        puts "$what: ok"
    }
}

# The archive written again to the file `to` with every entry passed through the command prefix (called
# with the entry's name and data, answering the new name and data), each checksum recomputed.
proc rewrite_archive {from to transform} {
    set f [open $from rb]
    set bytes [read $f]
    close $f
    binary scan $bytes a8iu magic count
    set out [binary format a8iu $magic $count]
    set at 12
    for {set i 0} {$i < $count} {incr i} {
        binary scan $bytes @${at}su length
        set name [string range $bytes [expr {$at + 2}] [expr {$at + 1 + $length}]]
        incr at [expr {2 + $length}]
        binary scan $bytes @${at}cuwuwuiu kind size stored crc
        incr at 21
        set data [zlib decompress [string range $bytes $at [expr {$at + $stored - 1}]]]
        incr at $stored
        lassign [{*}$transform $name $data] name data
        set packed [zlib compress $data]
        append out [binary format su [string length $name]] $name \
            [binary format cuwuwuiu $kind [string length $data] [string length $packed] [zlib crc32 $data]] $packed
    }
    append out [string range $bytes $at end]
    set f [open $to wb]
    puts -nonewline $f $out
    close $f
}

# The lines of a child shell running the prelude and then the script in the folder, the script written to
# the file; as the user when given. A shell that does not end in two minutes is killed.
proc shell_script_lines {shell file prelude folder script {user {}}} {
    set out [open $file w]
    puts $out $prelude
    puts $out [list cd $folder]
    puts $out $script
    puts $out {puts "shell alive"}
    close $out
    set run [list timeout 120 $shell $file]
    if {$user ne {}} {
        set run [list setpriv --reuid=$user --regid=$user --clear-groups {*}$run]
    }
    catch {exec {*}$run 2>@1} output
    return [split $output \n]
}

# The first failure a child shell's output shows (its markers: @@call before each command, @@done at
# its end, @@prologue_failed when its state was not reached): {kind headline}, or {}.
proc failure_of {output exit hung} {
    foreach {pattern kind} {
        {Internal Error[^\n]*\n[^\n]*} "internal error"
        {terminate called[^\n]*} abort
        {ERROR: (Address|Leak|Memory|Thread|Undefined)Sanitizer: [\w-]+} sanitizer
        {runtime error: [^\n]*} sanitizer
    } {
        if {[regexp $pattern $output headline]} {
            return [list $kind [string range $headline 0 200]]
        }
    }
    if {$hung} {
        set last [lindex [regexp -all -inline {@@call \d+} $output] end]
        return [list hang "no answer after $last"]
    }
    if {$exit ne "0"} {
        return [list abort "the shell exited with $exit"]
    }
    if {[string first @@done $output] < 0 && [string first @@prologue_failed $output] < 0} {
        return [list abort "the shell ended before the sequence did"]
    }
    return {}
}

# Whether the command may legitimately remove or invalidate a stored snapshot: a snapshot made current
# (the stale ones after it are deleted), an import without -keep, a stage committed or marked failed.
proc removes_snapshots {command} {
    set name [lindex $command 0]
    if {[regexp {^(fit_plan|fit_\w+_init|fit_place|fit_global_route|fit_route|fit_retime|fit_fastforward|fit_finalize|create_fitter_netlist|khd_set_current_snapshot|full_fit_init|fit_drafton_init|sample_fit_stage)$} $name]} {
        return 1
    }
    if {$name eq "khd_import_block"} {
        return 1
    }
    if {[regexp {_commit$|^commit_fitter_netlist$|^khd_mark_compiled$|^khd_design_commit$} $name]} {
        return 1
    }
    return 0
}
# The seed of a test's subset: a number from the source tree's commit (git rev-parse HEAD), so that a
# failure runs again from the commit alone; 1 when the tree is no checkout. Gives the seed and what it
# came from.
proc commit_seed {} {
    set tree [file dirname [file dirname [file dirname [file normalize [info script]]]]]
    if {[catch {exec git -C $tree rev-parse HEAD 2>/dev/null} id] || ![regexp {^[0-9a-f]{40}$} $id]} {
        return [list 1 "no checkout"]
    }
    return [list [scan [string range $id 0 6] %x] "commit [string range $id 0 11]"]
}

# The shell's own commands by their names (leading colons trimmed): every command of every namespace that
# a plain interpreter lacks, procs and the commands of Tcl's own object system aside. A probe run in a
# child shell takes the procedure along: [list proc shell_commands {} [info body shell_commands]].
proc shell_commands {} {
    set walk {{} {
        set found {}
        set pending ::
        while {[llength $pending]} {
            set pending [lassign $pending namespace]
            lappend found {*}[info commands [string trimright $namespace :]::*]
            lappend pending {*}[namespace children $namespace]
        }
        return $found
    }}
    set plain [interp create]
    set tcl_own [interp eval $plain [list apply $walk]]
    interp delete $plain
    set own {}
    foreach command [lsort [apply $walk]] {
        if {$command ni $tcl_own && [info procs $command] eq "" && ![regexp {^::(oo|tcl)::} $command]} {
            lappend own [string trimleft $command :]
        }
    }
    return $own
}
