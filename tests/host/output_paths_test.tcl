# Every command that writes a file, asked to write where it must not: a folder, a FIFO, a link to a
# victim, a dangling link, a missing folder, a read-only folder, a read-only file, a name longer than the
# file system allows. Each answers TCL_ERROR naming the path within seconds, its shell lives on, and what was at the
# path (the FIFO, the links, the folder) and the victim stay as they were. An absent path is the control:
# the command writes it. Each command runs in a shell of its own; the routing dumper serves one design
# per process, so it gets a shell per target. The read-only folder runs in a shell of an ordinary user:
# root writes any folder. A device is left to the output routine's own test: none is opened here.
#
#   korvane_shell output_paths_test.tcl SAMPLE_WRITER SCRATCH
lassign $argv sample_writer scratch
source [file join [file dirname [info script]] host_test_support.tcl]
file delete -force $scratch
file mkdir $scratch
set shell [info nameofexecutable]
set project [file join $scratch p]
exec $sample_writer $project --flat-final

# A row: the command's name, its set-up, the command with @ for the path it is given, and the file it
# then writes: "@" plus a suffix for a path the user chooses, or a fixed file (which takes no missing
# folder, read-only folder or long name).
set bridge {project_open $project; khd_design_load -snapshot final; bsgi_init_project}
set design {host_ini_set dsgn_export_include_sin_cache_models off
project_open $project; khd_design_load -snapshot synthesized}
set assembler {project_open $project; package require ::korvane::kcu; kcu_report_framework -app_name Compile -prepare}
set rows [list \
    bsgi_extract_json $bridge {bsgi_extract_json @ ALM_X1_Y2_N1} @ \
    bsgi_bb_nets_write {} {bsgi_bb_nets_write @ {A p[0] B q[0]}} @.ddbx \
    bsgi_bb_nets_roundtrip {} {bsgi_bb_nets_roundtrip @} @.ddbx \
    khd_export_block $design {khd_export_block core -file @ -disable_pr_subblock_exclusion} @ \
    bsgi_dump_port_mapping $bridge {bsgi_dump_port_mapping} [file join $scratch work u2b2_top_level_port_map.txt] \
    asm_assemble_design $assembler {asm_assemble_design} [file join $project sample.sof] \
    asm_dump_re_network $assembler {asm_dump_re_network pre_asm mcfs} \
        [file join $project sample_top.asmre] \
]
set every_target {absent folder fifo link dangling missing_folder long_name}
set fixed_targets {absent folder fifo link dangling}

# What the child shells share: the victim, making a bad target, and one checked case.
set victim [file join $scratch victim.txt]
set preamble {
proc make_bad {kind path} {
    global victim
    switch $kind {
        folder {file mkdir $path; close [open [file join $path kept] w]}
        fifo {exec mkfifo $path}
        link {file link -symbolic $path $victim}
        dangling {exec ln -s [file join [file dirname $path] nowhere] $path}
        read_only_file {
            set f [open $path w]
            puts -nonewline $f kept
            close $f
            file attributes $path -permissions 0444
        }
    }
}
proc state_of {path} {
    if {[catch {file lstat $path status}]} {
        return none
    }
    switch $status(type) {
        link {return "link [file readlink $path]"}
        directory {return "directory [lsort [glob -nocomplain -tails -directory $path *]]"}
        default {return $status(type)}
    }
}
proc check {name kind command target} {
    global victim
    catch {file delete -force $target}
    make_bad $kind $target
    set before [state_of $target]
    set start [clock milliseconds]
    set code [catch {uplevel #0 $command} message]
    set took [expr {[clock milliseconds] - $start}]
    set problems {}
    if {$kind eq "absent"} {
        # The control: a path free to take the file.
        if {$code != 0 || [state_of $target] ne "file"} {
            lappend problems "answered $code, wrote [state_of $target]: $message"
        }
        set before file
    } elseif {$code != 1 || [string first $target $message] < 0} {
        lappend problems "answered $code, not naming $target: $message"
    }
    if {$took > 10000} {
        lappend problems "took $took ms"
    }
    if {[state_of $target] ne $before} {
        lappend problems "the target was [list $before], is [list [state_of $target]]"
    }
    set f [open $victim]
    if {[read $f] ne "precious"} {
        lappend problems "the victim changed"
    }
    close $f
    if {[file exists [file join [file dirname $target] nowhere]]} {
        lappend problems "the dangling link's target was made"
    }
    puts "case $name $kind: [expr {$problems eq {} ? "ok" : [join $problems {; }]}]"
}
}

# The lines of a child shell running the script after the preamble, in the work folder; as the user
# when given. A shell that does not end in two minutes is killed.
proc in_shell {name script {user {}}} {
    global shell scratch preamble project victim
    return [shell_script_lines $shell [file join $scratch $name.tcl] \
                "[list set victim $victim]\n[list set project $project]\n$preamble" [file join $scratch work] \
                $script $user]
}

# The cases of a row over the targets, with their paths below the row's folder.
proc cases {name command file targets} {
    global scratch
    set script {}
    foreach kind $targets {
        set base [file join $scratch $name $kind]
        file mkdir $base
        switch $kind {
            missing_folder {set given [file join $base missing out]}
            long_name {set given [file join $base [string repeat n 300]]}
            read_only {
                set given [file join $base out]
                file attributes $base -permissions 0555
            }
            read_only_file {
                # The ordinary user makes the read-only file in a folder open to it.
                set given [file join $base out]
                file attributes $base -permissions 0777
            }
            default {set given [file join $base out]}
        }
        set path [expr {[string index $file 0] eq "@" ? "$given[string range $file 1 end]" : $file}]
        append script [list check $name $kind [string map [list @ [list $given]] $command] $path] \n
    }
    return $script
}

proc expect_cases {name lines targets} {
    foreach kind $targets {
        set line [lsearch -inline -glob $lines "case $name $kind: *"]
        expect "$name $kind" $line "case $name $kind: ok"
    }
    expect "$name: shell alive" [expr {"shell alive" in $lines}] 1
}

set f [open $victim w]
puts -nonewline $f "precious"
close $f
file mkdir [file join $scratch work]
# An ordinary user's shell for the read-only folder: every folder open to it but that one.
set user [expr {[exec id -u] == 0 ? 65534 : {}}]
foreach {name setup command file} $rows {
    if {[string index $file 0] ne "@"} {
        if {$name eq "asm_dump_re_network"} {
            foreach kind $fixed_targets {
                expect_cases $name [in_shell $name.$kind "$setup\n[cases $name $command $file $kind]"] $kind
            }
        } else {
            expect_cases $name [in_shell $name "$setup\n[cases $name $command $file $fixed_targets]"] \
                $fixed_targets
        }
        continue
    }
    expect_cases $name [in_shell $name "$setup\n[cases $name $command $file $every_target]"] $every_target
    exec chmod -R a+rwX $scratch
    set script "$setup\n[cases $name $command $file {read_only read_only_file}]"
    expect_cases $name [in_shell $name.read_only $script $user] {read_only read_only_file}
}

# Which commands take a path: every command the shell registers (Tcl's own and procs aside), asked with an
# unknown option in a session with the bridge's design loaded, answers with its usage; a usage naming a
# file, archive, folder, directory or path marks a command that takes one. Each is a row above or named
# here with why it has none, so that a new command taking a path fails this test until it has its row.
set no_output_row {
    khd_kdb_content                          "reads its archive: input_paths_test.tcl"
    khd_import_block                         "reads its archive: input_paths_test.tcl"
    bsgi_check_connectivities                "reads its FCL file: input_paths_test.tcl"
    bsgi_check_block_type_connectivity       "reads its FCL file as bsgi_check_connectivities does"
    bsgi_check_ports_on_single_block         "reads its FCL file as bsgi_check_connectivities does"
    bsgi_check_single_block_connectivity     "reads its FCL file as bsgi_check_connectivities does"
    bsgi_check_single_port_connectivity      "reads its FCL file as bsgi_check_connectivities does"
    bsgi_dump_connectivities_on_single_block "reads its FCL file as bsgi_check_connectivities does"
    bsgi_dump_fcl_ports_on_single_block      "reads its FCL file as bsgi_check_connectivities does"
    bsgi_dump_single_port_connectivity       "reads its FCL file as bsgi_check_connectivities does"
    report_output_directory                  "names the folder of the report files, an existing one"
    rpt_collect_panels                       "-folder names a folder of the report database, no file"
}
set listing {
set plain [interp create]
set tcl_own [interp eval $plain {info commands}]
interp delete $plain
foreach command [lsort [info commands]] {
    if {$command in $tcl_own || [info procs $command] ne ""} {
        continue
    }
    catch {uplevel #0 [list $command -no_such_option]} usage
    if {[regexp -nocase {\m(file|archive|folder|directory|dir|path|filename)\M} $usage]} {
        puts "takes a path: $command"
    }
}
}
set with_row [dict create]
foreach {name setup command file} $rows {
    dict set with_row $name 1
}
set listed 0
foreach line [in_shell listing "$bridge\n$listing"] {
    if {[regexp {^takes a path: (\S+)$} $line -> command]} {
        incr listed
        if {![dict exists $with_row $command] && ![dict exists $no_output_row $command]} {
            puts "$command takes a path and has no row"
            incr problems
        }
    }
}
expect "commands taking a path found" [expr {$listed > 0}] 1
foreach command [dict keys $no_output_row] {
    if {[dict exists $with_row $command]} {
        puts "$command is named as having no row but has one"
        incr problems
    }
}
exec chmod -R u+rwX $scratch
file delete -force $scratch
puts "output paths: $problems problems"
