# Every command that reads a file the user names (or the project names), given in its place a folder, a
# FIFO, a socket, a missing file, an unreadable file or a 300-character name. Each answers within seconds
# and its shell lives on. A command whose file is refused answers TCL_ERROR naming the path; one whose
# unreadable file is read as a missing one gives, for every kind, the answer it gives for the missing file
# (the control), the path aside. The unreadable file runs in a shell of an ordinary user: root reads any
# file.
#
#   korvane_shell input_paths_test.tcl SAMPLE_WRITER SCRATCH
lassign $argv sample_writer scratch
source [file join [file dirname [info script]] host_test_support.tcl]
file delete -force $scratch
file mkdir $scratch
set shell [info nameofexecutable]
set project [file join $scratch p]
exec $sample_writer $project --flat-final

# A row: the command's name, its set-up, the command with @ for the path, the file it reads ("@" for the
# path given, else a file of the project copy $copy), and what it answers: "error" or "like_missing".
set bridge {project_open $project; khd_design_load -snapshot final; bsgi_init_project}
set rows [list \
    khd_kdb_content {} {khd_kdb_content @} @ error \
    khd_import_block {project_open $project; khd_design_load -snapshot synthesized} \
        {khd_import_block @ -partition core} @ error \
    bsgi_check_connectivities $bridge {bsgi_check_connectivities @} @ error \
    settings_file {} {project_open $copy} {[file join $copy sample.ksf]} error \
    sdc_file {project_open $copy} {khd_design_load -snapshot synthesized} {[file join $copy sample.sdc]} \
        like_missing \
    entity_sdc_file {project_open $copy} {khd_design_load -snapshot synthesized} {[file join $copy core.sdc]} \
        like_missing \
]
set every_kind {missing folder fifo socket long_name}

set preamble {
proc make_bad {kind path} {
    catch {file delete -force $path}
    switch $kind {
        folder {file mkdir $path; close [open [file join $path kept] w]}
        fifo {exec mkfifo $path}
        socket {exec python3 -c "import socket,sys; socket.socket(socket.AF_UNIX).bind(sys.argv\[1\])" $path}
        unreadable {set f [open $path w]; puts $f "unreadable"; close $f; file attributes $path -permissions 0}
    }
}
# The answer with every occurrence of the path made "@" and of the project copy "@copy".
proc answer_of {command path} {
    global copy
    set start [clock milliseconds]
    set code [catch {uplevel #0 $command} message]
    set took [expr {[clock milliseconds] - $start}]
    return [list $code [string map [list $path @ $copy @copy] $message] $took]
}
proc check {name kind command path expect {control {}}} {
    make_bad $kind $path
    lassign [answer_of $command $path] code message took
    set problems {}
    if {$expect eq "error" && ($code != 1 || [string first @ $message] < 0)} {
        lappend problems "answered $code, not naming the path: $message"
    }
    if {$expect eq "like_missing" && [list $code $message] ne $control} {
        lappend problems "answered [list $code $message], the missing file [list $control]"
    }
    if {$took > 10000} {
        lappend problems "took $took ms"
    }
    puts "case $name $kind: [expr {$problems eq {} ? "ok" : [join $problems {; }]}]"
}
}

# The lines of a child shell running the script after the preamble; as the user when given. A shell that
# does not end in two minutes is killed.
proc in_shell {name script {user {}}} {
    global shell scratch preamble project
    return [shell_script_lines $shell [file join $scratch $name.tcl] "[list set project $project]\n$preamble" \
                [file join $scratch work] $script $user]
}

proc expect_case {name kind lines} {
    set line [lsearch -inline -glob $lines "case $name $kind: *"]
    expect "$name $kind" $line "case $name $kind: ok"
    expect "$name $kind: shell alive" [expr {"shell alive" in $lines}] 1
}

file mkdir [file join $scratch work]
set user [expr {[exec id -u] == 0 ? 65534 : {}}]
foreach {name setup command target expect} $rows {
    set kinds [concat $every_kind unreadable]
    if {$target ne "@"} {
        set kinds [lsearch -all -inline -not $kinds long_name]
    }
    foreach kind $kinds {
        set copy [file join $scratch $name.$kind]
        file delete -force $copy
        file copy $project $copy
        set path [expr {$target eq "@" ? [file join $copy [expr {$kind eq "long_name" ? [string repeat n 300]
                                                                                    : "input"}]]
                                    : [subst $target]}]
        set given [string map [list @ [list $path]] $command]
        set script {}
        if {$expect eq "like_missing"} {
            # The control: the same command with the file missing, in a copy of its own.
            set control [file join $scratch $name.$kind.control]
            file delete -force $control
            file copy $project $control
            set control_path [string map [list $copy $control] $path]
            append script "set copy [list $control]\n$setup\n[list make_bad missing $control_path]\n"
            append script "set control \[lrange \[answer_of [list $given] [list $control_path]\] 0 1\]\n"
            append script "catch khd_design_unload\ncatch khd_design_close\ncatch project_close\n"
        } else {
            append script "set control {}\n"
        }
        append script "set copy [list $copy]\n$setup\n"
        append script "[list check $name $kind $given $path $expect] \$control\n"
        if {$kind eq "unreadable"} {
            exec chmod -R a+rwX $scratch
            expect_case $name $kind [in_shell $name.$kind $script $user]
        } else {
            expect_case $name $kind [in_shell $name.$kind $script]
        }
    }
}
exec chmod -R u+rwX $scratch
file delete -force $scratch
puts "input paths: $problems problems"
