# Every command the shell registers (Tcl's own and procs aside, both packages loaded) in every state of a
# session, built up or reached by ending what a full state holds: a cell is one command in one state, run
# in a child shell of its own on a copy of the state's prepared project, several cells side by side. In a
# cell the command runs with the values its usage and the state give (asked of the state after its
# prologue: its partitions, snapshots, stages, parts and the project's own files), then with wrong ones
# beside them; a call that changes the session is followed by the state made again. Each cell must show
# no internal error, abort, sanitizer report or hang; when it changed the design database, a new shell
# must load what loaded before it unless a command that may remove snapshots ran; a call that succeeds on
# several load types of one snapshot must write the same files on each; and a call that answers an error
# leaves every file below kdb/ as it was, but for what a stage command writes before it refuses
# (refusal_unexcused).
#
#   korvane_shell command_states_test.tcl SAMPLE_WRITER FOLDER FLOW_SCRIPT ?-all? ?-cells N? ?-seed TEXT?
#       ?-jobs N? ?-only {STATE ?COMMAND?}? ?-verbose 1?
# (-only takes glob patterns.)
#
# Without -all: the regression rows, then N cells chosen from the seed (the source tree's commit id when
# not given; printed), so that a failure can be run again from the commit alone.
lassign $argv sample_writer folder flow_script
set options [dict merge {-all 0 -cells 0 -seed {} -jobs 2 -only {} -verbose 0} [lrange $argv 3 end]]
source [file join [file dirname [info script]] host_test_support.tcl]
set shell [info nameofexecutable]
set folder [file normalize $folder]
set flow_script [file normalize $flow_script]
# Seconds a child may stay silent inside a call, and elsewhere (its start, the prologue).
set call_limit 120
set quiet_limit 240

# Cells that failed before: {state command ?call ...?}; without calls, the command's own. Each runs at
# every start.
set regressions {
    {plain_synthesized_normal khd_sdc_files {khd_sdc_files -partition core}}
    {bridge_device fit_plan}
    {bridge_device asm_assemble_design}
    {bridge_final_flat asm_assemble_design}
    {bridge_final_normal asm_assemble_design {asm_assemble_design}}
    {bridge_final_light asm_assemble_design {asm_assemble_design}}
    {bridge_final_normal khd_run_checks {khd_run_checks post-commit}}
    {netlist_planned_bridge bsgi_run_flows {bsgi_run_flows m} {bsgi_run_flows m -routing}}
    {bridge_final_no_framework khd_run_checks {khd_run_checks pre-commit}}
    {netlist_planned_bridge bsgi_extract_json {bsgi_extract_json PROJECT_DIR/x.json LAB_X2_Y4_N0}}
    {full_loaded_unloaded khd_design_load {khd_design_load -snapshot final} {khd_design_load -snapshot placed}}
}

# --- states ---------------------------------------------------------------------------------------------
# A template is a folder holding the project "p" and, for the switch, a second project "q". The prologue's
# words PROJECT and SECOND open them, FRAMEWORK prepares the report framework, FITTER also sources the
# fitter's flow script.
set framework {{kcu_report_framework -app_name Compile -prepare}}
set fitter [list [list source $flow_script] {*}$framework]
set bridge_netlist {bsgi_init_project bsgi_flow_defaults {bsgi_netlist_new m}}
# state -> {template prologue ?wrap?}; a wrap runs each call inside a mounted partition's script.
set states [dict create]
foreach {state template prologue} [list \
    none plain {} \
    project plain {PROJECT} \
    opened plain {PROJECT {khd_design_open -snapshot synthesized}} \
    failed_load plain {PROJECT {khd_design_load -snapshot final}} \
    current_moved plain {PROJECT {khd_design_load -snapshot synthesized}
                         {khd_set_current_snapshot final -keep_stale_snapshots}} \
    plain_framework plain [list PROJECT {*}$framework {khd_design_load -snapshot synthesized}] \
    bridge_device plain [list {bsgi_load_device BK1_MINI_PART1} PROJECT {*}$fitter] \
    bridge_final_no_framework bridge {PROJECT {khd_design_load -snapshot final}} \
    bridge_final_proxy bridge [list PROJECT {*}$framework {khd_design_load -snapshot final} {*}$bridge_netlist] \
    switched switch {PROJECT {khd_design_load -snapshot synthesized} project_close SECOND
                     {khd_design_load -snapshot final}} \
    fitter_prepared plain [list PROJECT {*}$fitter] \
    netlist_created plain [list PROJECT {*}$fitter create_fitter_netlist] \
    netlist_planned plain [list PROJECT {*}$fitter fit_plan] \
    netlist_planned_bridge plain [list PROJECT {*}$fitter fit_plan {*}$bridge_netlist] \
    netlist_place_init plain [list PROJECT {*}$fitter fit_plan fit_place_init] \
    netlist_placed plain [list PROJECT {*}$fitter fit_plan fit_place] \
    netlist_global_routed plain [list PROJECT {*}$fitter fit_plan fit_place fit_global_route] \
    netlist_route_init plain [list PROJECT {*}$fitter fit_plan fit_place fit_route_init] \
    netlist_routed plain [list PROJECT {*}$fitter fit_plan fit_place fit_route] \
    netlist_retimed plain [list PROJECT {*}$fitter fit_plan fit_place fit_route fit_retime] \
    netlist_finalized plain [list PROJECT {*}$fitter fit_plan fit_place fit_route fit_finalize] \
] {
    dict set states $state [list $template $prologue]
}
# States reached by ending: a full state (a second project closed before the fitted one was opened, the report prepared, a mount opened and closed, an archive exported, then a
# design loaded normal or a fitter netlist at a stage, and the bridge project initialised with a netlist),
# then each command that ends or replaces something live in it.
set full_start [list SECOND {khd_design_load -snapshot synthesized} project_close \
                    PROJECT {*}$fitter {khd_design_load -snapshot final} \
                    {khd_vfs_eval -partition core {set mounted 1}} {host_ini_set dsgn_export_include_sin_cache_models off} \
                    {khd_export_block pr -file PROJECT_DIR/pr.kdb}]
set ends_of_both [list \
    closed_reopened {project_close PROJECT} \
    closed_other {project_close SECOND} \
    reprepared $framework \
    bridge_unloaded bsgi_unload_project]
foreach {full live ends} [list \
    full_loaded {} [list {*}$ends_of_both unloaded khd_design_unload \
        current_moved {{khd_set_current_snapshot placed -keep_stale_snapshots}} imported {{khd_import_block PROJECT_DIR/pr.kdb -partition pr -keep}}] \
    full_placed {khd_design_unload fit_plan fit_place} [list {*}$ends_of_both netlist_deleted delete_fitter_netlist] \
    full_routed {khd_design_unload fit_plan fit_place fit_route} [list {*}$ends_of_both netlist_deleted delete_fitter_netlist]] {
    set prologue [list {*}$full_start {*}$live {*}$bridge_netlist]
    dict set states $full [list full $prologue]
    foreach {end commands} $ends {
        dict set states ${full}_$end [list full [list {*}$prologue {*}$commands]]
    }
}
# A device loaded by the bridge (which keeps designs out of the shell), then another.
dict set states full_device [list full [list {bsgi_load_device BK1_MINI_PART1} PROJECT {*}$fitter]]
dict set states full_device_replaced [list full [list {bsgi_load_device BK1_MINI_PART1} PROJECT {*}$fitter \
                                                     {bsgi_load_device VT6_PART1}]]
# Inside a script run with a partition mounted.
dict set states vfs {plain {PROJECT {khd_design_load -snapshot synthesized}} core}
# Normal, light and flat loads at each snapshot of each sample: {sample snapshot} groups them for the
# comparison of what their calls write.
set load_groups [dict create]
foreach {template snapshots} {plain {synthesized} bridge {synthesized final}
                              fitted {planned placed routed final}} {
    foreach snapshot $snapshots {
        foreach type {normal light flat} {
            set name ${template}_${snapshot}_$type
            set prologue [list PROJECT {*}[expr {$template eq "plain" ? {} : $framework}] \
                              [list khd_design_load -snapshot $snapshot -type $type]]
            dict set states $name [list $template $prologue]
            dict set load_groups $name [list $template $snapshot $type]
        }
    }
}

# The device data whose parts the cells try.
set parts_file [file join [expr {[info exists env(KORVANE_DEVICE_DATA)] && $env(KORVANE_DEVICE_DATA) ne "" ?
    $env(KORVANE_DEVICE_DATA) : [file join [file dirname [file dirname [file dirname [file normalize [info script]]]]] \
                                     platform device data]}] parts.json]

# --- templates ------------------------------------------------------------------------------------------
file delete -force $folder
file mkdir [file join $folder cells] [file join $folder logs]
set templates_made {}
# The template's folder, made on first use.
proc template {name} {
    global folder sample_writer templates_made shell fitter
    set dir [file join $folder template_$name]
    if {$name in $templates_made} {
        return $dir
    }
    file mkdir $dir
    switch -- $name {
        plain { exec $sample_writer [file join $dir p] }
        bridge { exec $sample_writer [file join $dir p] --flat-final }
        switch {
            exec $sample_writer [file join $dir p]
            exec $sample_writer [file join $dir q] --flat-final
        }
        full {
            # The fitted sample, and the plain one to be opened and closed before it.
            file copy [file join [template fitted] p] [file join $dir p]
            exec $sample_writer [file join $dir q]
        }
        fitted {
            # The plain sample after the default fitter flow: a snapshot at every stage.
            exec $sample_writer [file join $dir p]
            set script [file join $folder logs fitted.tcl]
            set f [open $script w]
            puts $f "package require ::korvane::kcu\npackage require ::korvane::fitter"
            puts $f [join [list [list cd [file join $dir p]] [list project_open [file join $dir p]] {*}$fitter \
                               run_default_fitter_flow {puts "fitted template made"}] \n]
            close $f
            catch {exec timeout 900 $shell $script 2>@1} output
            if {[string first "fitted template made" $output] < 0} {
                error "the fitted template cannot be made:\n$output"
            }
        }
    }
    lappend templates_made $name
    return $dir
}

# --- the commands and their usage -----------------------------------------------------------------------
# Every command with a procedure that is neither Tcl's own nor a proc, with its answers to an option it
# does not know and to -help, in a loaded state with both packages and the flow script.
proc probe_commands {} {
    global folder shell flow_script
    set probe "[list proc shell_commands {} [info body shell_commands]]\n"
    append probe {
        foreach command [shell_commands] {
            catch {$command -zz_not_an_option} a
            catch {$command -help} b
            # A command that names its keywords shows its usage past the first.
            set c ""
            if {[regexp {must be ([\w-]+)[, ]} "$a $b" -> keyword]} {
                catch {$command $keyword -zz_not_an_option} c
            }
            puts [list @@command $command [string map {\n " @ "} "$a\n$b\n$c"]]
        }
    }
    set prelude "package require ::korvane::kcu\npackage require ::korvane::fitter\n[list source $flow_script]"
    set usages [dict create]
    # Asked with a design loaded and with the fitter's state prepared: most commands show their usage
    # only past their preconditions.
    foreach {name state} {loaded {khd_design_load -snapshot synthesized}
                          fitter {kcu_report_framework -app_name Compile -prepare}} {
        set dir [file join $folder probe_$name]
        file copy [file join [template plain] p] $dir
        set lines [shell_script_lines $shell [file join $folder logs probe_$name.tcl] $prelude $dir \
                       "[list project_open $dir]\n$state\n$probe"]
        file delete -force $dir
        foreach line $lines {
            if {[string match "@@command *" $line] && ![catch {lassign [lrange $line 1 end] command text}]} {
                dict append usages $command "$text @ "
            }
        }
    }
    return $usages
}

# The words after the command's name in its usage text. A command that shows none: the keywords its
# answers list ("must be a, b or c") as alternatives, then its options as optional words with a value.
proc usage_words {command text} {
    if {[regexp "usage: [string map {. \\.} $command](\[^@:;\]*)" $text -> rest]} {
        return [regexp -all -inline {\S+} [string trim [string map {\" "" , ""} $rest]]]
    }
    set words {}
    if {[regexp {must be ([\w, -]+ or [\w-]+)} $text -> listed]} {
        lappend words [join [regexp -all -inline {[\w-]+} [string map {" or " " "} $listed]] |]
    }
    set options {}
    foreach option [regexp -all -inline {(?:^|[^\w-])-[a-z][a-z0-9_]*} $text] {
        lappend options [string trimleft $option "\[?(\"' "]
    }
    foreach option [lsort -unique $options] {
        if {$option ni {-zz_not_an_option -help}} {
            lappend words ?$option value?
        }
    }
    return $words
}

# The values a placeholder of the usage takes in a state, from the state's values (state_values):
# {good ...} {bad ...}.
proc placeholder_values {word before values} {
    set word [string tolower [string trim $word {?[]().}]]
    set key "$before $word"
    set v [dict get $values]
    set paths [dict get $v bad_paths]
    switch -regexp -- $key {
        {snapshot|-from |-to | s$} { return [list [dict get $v snapshots] [dict get $v bad_names]] }
        {partition|block|instance|preserve} { return [list [dict get $v partitions] [dict get $v bad_names]] }
        {stage} { return [list [dict get $v stages] [dict get $v bad_names]] }
        {type} { return [list {normal light flat} [dict get $v bad_names]] }
        {part|device} { return [list [dict get $v parts] [dict get $v bad_names]] }
        {dir|folder} { return [list [list [dict get $v project]] $paths] }
        {sdc} { return [list [list {*}[dict get $v files sdc] [dict get $v new_file]] $paths] }
        {sof|pof|programming} { return [list [list {*}[dict get $v files programming] [dict get $v new_file]] $paths] }
        {archive|kdb} { return [list [list {*}[dict get $v files archive] [dict get $v new_file]] $paths] }
        {report|rpt} { return [list [list {*}[dict get $v files report] [dict get $v new_file]] $paths] }
        {settings|ksf|kpf} { return [list [list {*}[dict get $v files settings] [dict get $v new_file]] $paths] }
        {file|path|out|json|xml} {
            set all {}
            dict for {kind files} [dict get $v files] {
                lappend all {*}[lrange $files 0 0]
            }
            return [list [list {*}$all [dict get $v new_file]] $paths]
        }
        {name} {
            return [list [expr {[dict exists $v snapshot_command] ? [dict get $v snapshots] : "m"}] \
                        [dict get $v bad_names]]
        }
        {seed|mask|bits|count|level|num|index|value|handle|id|n$} { return [list {0 1} {-1 abc}] }
        {tool} { return [list {fit} {}] }
    }
    return [list x {}]
}

# The calls of a cell: the command with wrong values first (they leave the state alone), then with each
# good value its usage and the state give.
proc calls_of {command text values} {
    if {[string match *snapshot* $command]} {
        dict set values snapshot_command 1
    }
    set words [usage_words $command $text]
    # Required words and optional groups, in order.
    set required {}
    set groups {}
    set depth 0
    set group {}
    foreach word $words {
        set opens [expr {[string index $word 0] eq "?"}]
        set closes [expr {[string length $word] > 1 && [string index $word end] eq "?"}]
        set clean [string trim $word ?]
        if {$opens || $depth > 0} {
            lappend group $clean
            set depth [expr {$depth + $opens - $closes}]
            if {$depth <= 0} {
                lappend groups $group
                set group {}
                set depth 0
            }
        } elseif {$clean ne "" && $clean ne "..."} {
            lappend required $clean
        }
    }
    # The required words filled with their first good value; the alternatives and values beside them.
    set base [list $command]
    set variants {}
    set bad {}
    set before ""
    foreach word $required {
        if {[string match -* $word]} {
            lappend base $word
        } elseif {[string first | $word] >= 0} {
            set alternatives [split $word |]
            foreach alternative [lrange $alternatives 1 end] {
                lappend variants [list $alternative [llength $base]]
            }
            lappend bad [list bogus [llength $base]]
            lappend base [lindex $alternatives 0]
        } else {
            lassign [placeholder_values $word $before $values] good wrong
            foreach value [lrange $good 1 end] {
                lappend variants [list $value [llength $base]]
            }
            foreach value $wrong {
                lappend bad [list $value [llength $base]]
            }
            lappend base [lindex $good 0]
        }
        set before $word
    }
    set calls [list [list $command -zz_not_an_option] [list $command {}]]
    foreach wrong $bad {
        lassign $wrong value at
        lappend calls [lreplace $base $at $at $value]
    }
    foreach group $groups {
        set option [lindex $group 0]
        if {[string match -* $option] && [llength $group] > 1} {
            lassign [placeholder_values [lindex $group 1] $option $values] good wrong
            lappend calls [list {*}$base $option [lindex $wrong 0]]
        }
    }
    if {[llength $required]} {
        lappend calls [list $command]
    }
    lappend calls $base
    foreach variant $variants {
        lassign $variant value at
        lappend calls [lreplace $base $at $at $value]
    }
    foreach group $groups {
        set option [lindex $group 0]
        if {![string match -* $option]} {
            continue
        }
        if {[llength $group] == 1} {
            lappend calls [list {*}$base $option]
            continue
        }
        lassign [placeholder_values [lindex $group 1] $option $values] good
        foreach value $good {
            lappend calls [list {*}$base $option $value]
        }
    }
    set unique {}
    foreach call $calls {
        if {$call ni $unique} {
            lappend unique $call
        }
    }
    return [lrange $unique 0 23]
}

# --- one cell -------------------------------------------------------------------------------------------
# The values of a state, asked of it in the cell's shell after its prologue: the partitions of the loaded
# design's tree and of the project's settings, the snapshots stored then the names the commands take, the
# stages the fitter has commands for, the design's part and parts of the device data, the project's own
# files by kind, and the wrong values beside them (unknown and empty names, a missing file, a folder, a
# FIFO, a long path).
proc state_values {project parts_file} {
    set partitions {}
    if {![catch {khd_partition_tree} tree]} {
        foreach line [lrange [split $tree \n] 1 end] {
            if {![catch {llength $line} n] && $n >= 2} {
                lappend partitions [lindex $line 1] [lindex $line 0]
            }
        }
    }
    set files [dict create settings {} sdc {} archive {} programming {} report {}]
    set pending [list $project]
    while {[llength $pending]} {
        set pending [lassign $pending dir]
        foreach entry [lsort [glob -nocomplain -directory $dir *]] {
            if {[file isdirectory $entry]} {
                if {[file tail $entry] ne "kdb"} {
                    lappend pending $entry
                }
                continue
            }
            if {[catch {dict get {.ksf settings .kpf settings .sdc sdc .kdb archive .sof programming
                                  .pof programming .rbf programming .rpt report .summary report} \
                            [file extension $entry]} kind]} {
                continue
            }
            dict lappend files $kind $entry
            if {$kind eq "settings" && [file extension $entry] eq ".ksf"} {
                set f [open $entry]
                foreach {- instance block} [regexp -all -inline -- {-name PARTITION (\S+) -to (\S+)} [read $f]] {
                    lappend partitions $block $instance
                }
                close $f
            }
        }
    }
    set snapshots {}
    foreach entry [glob -nocomplain -types d -directory [file join $project kdb _compiler] */*/*/*] {
        lappend snapshots [file tail $entry]
    }
    set snapshots [lsort -unique $snapshots]
    foreach name {synthesized planned early_placed placed routed retimed fastforward final source elaborated
                  partitioned wysiwyg} {
        if {$name ni $snapshots} {
            lappend snapshots $name
        }
    }
    set stages {}
    foreach command [lsort [info commands fit_*_commit]] {
        lappend stages [string range $command 4 end-7]
    }
    if {[llength [info commands fit_plan]]} {
        set stages [linsert $stages 0 plan]
    }
    set parts {}
    if {![catch project_report report]} {
        regexp -line {^\s*DEVICE = (\S+)} $report -> device
        lappend parts $device
    }
    set f [open $parts_file]
    set listed [regexp -all -inline {"name": "([^"]+)"} [read $f]]
    close $f
    foreach {- name} $listed {
        if {$name eq "BK1_MINI_PART1" || $name eq [lindex $listed 1]} {
            lappend parts $name
        }
    }
    file mkdir [file join $project a_folder]
    catch {exec mkfifo [file join $project a_fifo]}
    return [dict create project $project partitions [lsort -unique $partitions] \
                snapshots $snapshots \
                stages $stages parts [lsort -unique $parts] files $files \
                new_file [file join $project out new.txt] bad_names {nosuch {}} \
                bad_paths [list [file join $project missing.txt] [file join $project a_folder] \
                               [file join $project a_fifo] [file join $project [string repeat n 300]] {}]]
}
# A procedure's definition, for a child shell to take along.
proc definition {name} {
    set arguments {}
    foreach argument [info args $name] {
        lappend arguments [expr {[info default $name $argument value] ? [list $argument $value] : $argument}]
    }
    return [list proc $name $arguments [info body $name]]
}

# The runner of a cell: both packages, the prologue (each command in catch; one that fails stops the
# runner), the calls (given, else the command's calls with its usage and the state's values) from the
# first-th on, each with the files it wrote outside the design database; a call that changes the session
# is followed by the session closed and the prologue run again. A prologue the shell cannot run again (the
# bridge serves one design per process) ends the runner with @@unreached: the cell goes on in a new shell.
# A prologue a new shell cannot run on what the calls left is @@lost.
proc write_runner {path dir prologue wrap calls {command {}} {usage {}} {first 0}} {
    global flow_script parts_file
    set project [file join $dir p]
    set f [open $path w]
    puts $f [list set prologue [lmap step $prologue {
        string map [list PROJECT_DIR $project PROJECT [list project_open $project] \
                        SECOND [list project_open [file join $dir q]]] $step}]]
    puts $f [list set calls [string map [list PROJECT_DIR $project] $calls]]
    puts $f [list set command $command]
    puts $f [list set usage $usage]
    puts $f [list set parts_file $parts_file]
    foreach name {state_values usage_words placeholder_values calls_of file_tree kdb_sums} {
        puts $f [definition $name]
    }
    puts $f [list set wrap $wrap]
    puts $f [list set first $first]
    puts $f [list set project $project]
    puts $f [list cd $project]
    puts $f {
        proc quietly {script} {
            return [catch {uplevel #0 $script}]
        }
        proc signature {} {
            list [quietly project_report] [quietly khd_partition_tree] [quietly {khd_design_stat -stage x}] \
                [quietly fitter_netlist_exists]
        }
        # The files outside the design database: name -> size and checksum, the project's path as PROJECT
        # (the size alone is compared across load types: a programming file carries its time).
        proc outputs {{dir .} {prefix {}}} {
            global project
            set found [dict create]
            foreach entry [glob -nocomplain -directory $dir * .*] {
                set name [file tail $entry]
                if {$name in {. .. kdb .kdb_lock} || [string match .tmp* $name]} {
                    continue
                }
                if {[file isdirectory $entry]} {
                    set found [dict merge $found [outputs $entry $prefix$name/]]
                } elseif {[file isfile $entry] && [file readable $entry]} {
                    set f [open $entry rb]
                    set data [string map [list $project PROJECT] [read $f]]
                    close $f
                    dict set found $prefix$name [list [string length $data] [zlib crc32 $data]]
                }
            }
            return $found
        }
        # Every file below kdb/ with its size and time, the lock file and the message log left out.
        proc database {{dir {}} {prefix {}}} {
            global project
            if {$dir eq ""} {
                set dir [file join $project kdb]
            }
            set listing {}
            foreach entry [lsort [glob -nocomplain -directory $dir -types f * .*]] {
                set name [file tail $entry]
                if {$name ne ".kdb_lock" && ![string match *.sh.rpt $name]} {
                    file stat $entry stat
                    lappend listing $prefix$name $stat(size) $stat(mtime)
                }
            }
            foreach entry [lsort [glob -nocomplain -directory $dir -types d * .*]] {
                if {[file tail $entry] ni {. ..}} {
                    lappend listing {*}[database $entry $prefix[file tail $entry]/]
                }
            }
            return $listing
        }
        # The checksums of kdb/ (kdb_sums) as of the listing given, taken again only when a file may
        # have been written since they were: the listing differs, or a file's time (whole seconds)
        # is not before the second they were taken in.
        set digest {}
        set digest_listing -
        set digest_second 0
        proc digest_current {listing} {
            global digest_listing digest_second
            if {$listing ne $digest_listing} {
                return 0
            }
            foreach {name size mtime} $listing {
                if {$mtime >= $digest_second} {
                    return 0
                }
            }
            return 1
        }
        proc take_digest {listing} {
            global project digest digest_listing digest_second
            set digest_second [clock seconds]
            set digest [kdb_sums $project]
            set digest_listing $listing
        }
        # What the files below kdb/ went through since the digest before: {removed|added|changed name}.
        proc digest_changes {listing} {
            global digest
            set before $digest
            take_digest $listing
            set changes {}
            dict for {name sum} $before {
                if {![dict exists $digest $name]} {
                    lappend changes [list removed $name]
                } elseif {[dict get $digest $name] ne $sum} {
                    lappend changes [list changed $name]
                }
            }
            dict for {name sum} $digest {
                if {![dict exists $before $name]} {
                    lappend changes [list added $name]
                }
            }
            return $changes
        }
        proc prologue {} {
            global prologue
            foreach command $prologue {
                if {[catch {uplevel #0 $command} result]} {
                    return [list $command $result]
                }
            }
            return {}
        }
        puts @@start
        flush stdout
        catch {package require ::korvane::kcu}
        catch {package require ::korvane::fitter}
        if {[llength [set failed [prologue]]]} {
            puts [expr {$first ? "@@lost [list $failed]\n@@done" : "@@prologue_failed [list $failed]"}]
            exit 0
        }
        puts @@ready
        flush stdout
        if {![llength $calls] && $command ne ""} {
            set calls [calls_of $command $usage [state_values $project $parts_file]]
        }
        puts [list @@calls $calls]
        flush stdout
        set expected [signature]
        set stored [database]
        # The listing of kdb/ as the last call left it, when nothing ran since.
        set listing {}
        set i $first
        foreach call [lrange $calls $first end] {
            set before [outputs]
            if {$listing eq ""} {
                set listing [database]
            }
            if {![digest_current $listing]} {
                take_digest $listing
            }
            puts "@@call $i"
            flush stdout
            set script [expr {$wrap eq "" ? $call : [list khd_vfs_eval -partition $wrap $call]}]
            set code [catch {uplevel #0 $script} result]
            set written [dict create]
            dict for {name sum} [outputs] {
                if {![dict exists $before $name] || [dict get $before $name] ne $sum} {
                    dict set written $name $sum
                }
            }
            puts [list @@step $i $code [string range [string map {\n " "} $result] 0 200] $written]
            set listing {}
            if {$code == 1} {
                set listing [database]
                if {![digest_current $listing] && [llength [set changes [digest_changes $listing]]]} {
                    puts [list @@kdb $i $changes]
                }
            }
            flush stdout
            incr i
            if {[signature] ne $expected} {
                foreach ender {delete_fitter_netlist bsgi_unload_project khd_design_unload
                               khd_design_close project_close} {
                    quietly $ender
                }
                if {[llength [set failed [prologue]]]} {
                    puts "@@unreached [list $failed]"
                    break
                }
                set expected [signature]
                set listing {}
            }
        }
        puts "@@database_changed [expr {$stored ne [database]}]"
        puts @@done
        flush stdout
    }
    close $f
}

# --- the runner of child shells -------------------------------------------------------------------------
# Jobs run side by side, at most -jobs at once: {script callback ?prepare?}; the prepare script runs when
# the job starts (a cell's project is copied then), the callback gets the output, the exit and whether the
# shell hung.
set queue {}
set running 0
set job_counter 0
proc enqueue {script callback {prepare {}}} {
    global queue
    lappend queue [list $script $callback $prepare]
    start_jobs
}
# A job that follows one that ended (a load check, a cell's next shell) goes before the cells still
# waiting: the folder it keeps is freed, and its failure told, while the run goes on.
proc enqueue_first {script callback} {
    global queue
    set queue [linsert $queue 0 [list $script $callback {}]]
    start_jobs
}
proc start_jobs {} {
    global queue running options shell job job_counter quiet_limit
    while {$running < [dict get $options -jobs] && [llength $queue]} {
        set queue [lassign $queue next]
        lassign $next script callback prepare
        uplevel #0 $prepare
        set key [incr job_counter]
        set chan [open |[list $shell $script 2>@1] r]
        fconfigure $chan -blocking 0 -translation binary
        set job($key,output) ""
        set job($key,hung) 0
        set job($key,callback) $callback
        set job($key,timer) [after [expr {$quiet_limit * 1000}] [list job_timeout $chan $key]]
        fileevent $chan readable [list job_read $chan $key]
        incr running
    }
}
proc job_read {chan key} {
    global job call_limit quiet_limit
    append job($key,output) [read $chan]
    after cancel $job($key,timer)
    if {[eof $chan]} {
        job_end $chan $key
        return
    }
    set markers [regexp -all -inline {@@(?:call|step|ready|start)} $job($key,output)]
    set limit [expr {[lindex $markers end] eq "@@call" ? $call_limit : $quiet_limit}]
    set job($key,timer) [after [expr {$limit * 1000}] [list job_timeout $chan $key]]
}
proc job_timeout {chan key} {
    global job
    set job($key,hung) 1
    catch {exec kill -9 {*}[pid $chan]}
    catch {append job($key,output) [read $chan]}
    job_end $chan $key
}
proc job_end {chan key} {
    global job running finished
    fileevent $chan readable {}
    fconfigure $chan -blocking 1
    set exit 0
    if {[catch {close $chan} message details]} {
        set code [dict get $details -errorcode]
        set exit [expr {[lindex $code 0] eq "CHILDSTATUS" ? [lindex $code 2] :
                        [lindex $code 0] eq "CHILDKILLED" ? "signal [lindex $code 2]" : 0}]
    }
    set callback $job($key,callback)
    set result [list $job($key,output) $exit $job($key,hung)]
    array unset job $key,*
    incr running -1
    if {[catch {{*}$callback {*}$result} message]} {
        puts "COMMAND STATES FAILURE: the test's own error: $message"
        incr ::failures
    }
    start_jobs
    if {!$running && ![llength $::queue]} {
        set finished 1
    }
}

# --- snapshots that load --------------------------------------------------------------------------------
set load_check_snapshots {synthesized planned placed routed final}
# The runner of a load check: each snapshot loaded and unloaded in a new shell.
proc write_load_runner {path dir} {
    global load_check_snapshots
    set project [file join $dir p]
    set f [open $path w]
    puts $f [list cd $project]
    puts $f [list project_open $project]
    puts $f "puts @@ready"
    foreach snapshot $load_check_snapshots {
        puts $f [list puts "@@load $snapshot \[expr {!\[catch {khd_design_load -snapshot $snapshot} r\] && \$r eq {1}}\]"]
        puts $f {catch khd_design_unload}
    }
    puts $f "puts @@done"
    close $f
}
proc loaded_of {output} {
    set loaded {}
    foreach {- snapshot ok} [regexp -all -inline {@@load (\w+) (\d)} $output] {
        if {$ok} {
            lappend loaded $snapshot
        }
    }
    return $loaded
}

# What loads after a state's prologue alone: state -> list, computed once (then the callbacks waiting).
set loads_before [dict create]
set loads_waiting [dict create]
proc with_loads_before {state callback} {
    global loads_before loads_waiting folder states
    if {[dict exists $loads_before $state]} {
        {*}$callback [dict get $loads_before $state]
        return
    }
    set first [expr {![dict exists $loads_waiting $state]}]
    dict lappend loads_waiting $state $callback
    if {!$first} {
        return
    }
    lassign [dict get $states $state] template prologue wrap
    set dir [file join $folder cells before_$state]
    file delete -force $dir
    file copy [template $template] $dir
    set runner [file join $folder logs before_$state.tcl]
    write_runner $runner $dir $prologue {} {}
    enqueue_first $runner [list before_prologue_done $state $dir]
}
proc before_prologue_done {state dir output exit hung} {
    global folder
    set runner [file join $folder logs before_$state.loads.tcl]
    write_load_runner $runner $dir
    enqueue_first $runner [list before_loads_done $state $dir]
}
proc before_loads_done {state dir output exit hung} {
    global loads_before loads_waiting
    dict set loads_before $state [loaded_of $output]
    file delete -force $dir
    foreach callback [dict get $loads_waiting $state] {
        {*}$callback [dict get $loads_before $state]
    }
    dict unset loads_waiting $state
}

# --- what a refusal may leave behind ---------------------------------------------------------------------
set snapshot_order {none source elaborated partitioned wysiwyg synthesized planned early_placed placed routed
                    retimed fastforward final}
# The snapshot a stage command writes at before the stage's own checks and whether it sets the stage up
# (makes that snapshot current) or only commits it: {snapshot moves}, the snapshot "" where the options
# or the netlist's stage choose it; {} for any other command.
proc stage_of {command} {
    switch -- $command {
        create_fitter_netlist - full_fit_init { return {{} 1} }
        commit_fitter_netlist { return {{} 0} }
        fit_plan - fit_drafton_init { return {planned 1} }
    }
    if {[regexp {^fit_(place|global_route|route|retime|fastforward|finalize)(_init|_commit)?$} $command -> \
             stage part]} {
        return [list [dict get {place placed global_route placed route routed retime retimed
                                fastforward fastforward finalize final} $stage] \
                    [expr {$part ne "_commit"}]]
    }
    return {}
}
# The snapshots that making a snapshot current deletes: itself up to final, fastforward passed over
# after routed, and fastforward alone for itself.
proc stale_snapshots {snapshot} {
    global snapshot_order
    set at [lsearch $snapshot_order $snapshot]
    if {$snapshot eq "fastforward"} {
        return fastforward
    }
    if {$at > [lsearch $snapshot_order routed]} {
        return [lsearch -all -inline -not [lrange $snapshot_order $at end] fastforward]
    }
    return [lrange $snapshot_order $at end]
}
# The snapshot of a file below kdb/ (_compiler/PROJECT/BLOCK/VERSION/SNAPSHOT/ITERATION/FILE), or "".
proc snapshot_of {name} {
    set snapshot ""
    regexp {^_compiler/[^/]+/[^/]+/[^/]+/([^/]+)/[^/]+/[^/]+$} $name -> snapshot
    return $snapshot
}
# The changes below kdb/ ({removed|added|changed name}) of a call that answered an error that nothing
# excuses. A stage command refused after it set its stage up may have deleted the stale snapshots of
# the snapshot it made current (the place stage also the early-placed one) and written a new iteration
# of that one; one that commits may have committed the stage as failed, or the partitions of a commit
# whose flat block it could not save: files added or changed at that snapshot. A command whose options
# or netlist choose the snapshot has it from its own changes (the earliest snapshot touched, planned or
# later). Nothing else below kdb/ may change.
proc refusal_unexcused {call changes} {
    global snapshot_order
    set stage [stage_of [lindex $call 0]]
    if {![llength $stage]} {
        return $changes
    }
    lassign $stage snapshot moves
    if {$snapshot eq ""} {
        set touched [lmap change $changes {lsearch $snapshot_order [snapshot_of [lindex $change 1]]}]
        foreach at [lsort -integer $touched] {
            if {$at >= [lsearch $snapshot_order planned]} {
                set snapshot [lindex $snapshot_order $at]
                break
            }
        }
    }
    set unexcused {}
    foreach change $changes {
        lassign $change kind name
        set at [snapshot_of $name]
        if {$snapshot eq "" || $at eq "" ||
            ($kind eq "removed" ? !$moves || ($at ni [stale_snapshots $snapshot] &&
                                               !($at eq "early_placed" && $snapshot eq "placed"))
                                : $at ne $snapshot)} {
            lappend unexcused $change
        }
    }
    return $unexcused
}

# --- cells ----------------------------------------------------------------------------------------------
set failures 0
set cells_run 0
set calls_run 0
# The written files of each call that succeeded on a load type: {template snapshot call} -> type -> files.
set written_by_type [dict create]

proc report {state command kind headline} {
    global failures
    incr failures
    puts "COMMAND STATES FAILURE: [list $state $command]: $kind: $headline"
    flush stdout
}

proc run_cell {state command calls} {
    global folder states usages
    lassign [dict get $states $state] template prologue wrap
    set dir [file join $folder cells [incr ::cell_counter]]
    set runner [file join $folder logs cell$::cell_counter.tcl]
    write_runner $runner $dir $prologue $wrap $calls $command \
        [expr {[dict exists $usages $command] ? [dict get $usages $command] : ""}]
    enqueue $runner [list cell_done $state $command $dir {}] \
        [list apply {{from dir} {file delete -force $dir; file copy $from $dir}} [template $template] $dir]
}

# A cell's shell has ended; earlier: the output of the cell's shells before it.
proc cell_done {state command dir earlier output exit hung} {
    global cells_run calls_run load_groups written_by_type folder options states
    set calls {}
    if {[regexp -line {^@@calls (.*)$} "$earlier$output" -> line]} {
        set calls [lindex $line 0]
    }
    if {[dict get $options -verbose]} {
        puts "cell [list $state $command]:"
        foreach line [split $output \n] {
            if {[regexp {^@@(step|prologue_failed|unreached|lost)} $line]} {
                puts "  [string range $line 0 300]"
            }
        }
    }
    set failure [failure_of $output $exit $hung]
    set steps [regexp -all -inline -line {^@@step (\d+) (\d+) .*$} $output]
    incr calls_run [expr {[llength $steps] / 3}]
    if {[llength $failure]} {
        incr cells_run
        lassign $failure kind headline
        set last [lindex [regexp -all -inline {@@call \d+} $output] end]
        set at [expr {$last eq "" ? "the prologue" : [lindex $calls [lindex $last 1]]}]
        report $state $command $kind "$headline (in: $at)"
        file delete -force $dir
        return
    }
    if {[regexp {@@prologue_failed ([^\n]*)} $output -> why]} {
        incr cells_run
        report $state $command "state not reached" $why
        file delete -force $dir
        return
    }
    # The calls after the one this shell could not make the state again after, in a new shell.
    if {[string first @@unreached $output] >= 0 && [lindex $steps end-1] + 1 < [llength $calls]} {
        set next [expr {[lindex $steps end-1] + 1}]
        lassign [dict get $states $state] template prologue wrap
        set runner [file join $folder logs [file tail $dir].$next.tcl]
        write_runner $runner $dir $prologue $wrap $calls $command {} $next
        enqueue_first $runner [list cell_done $state $command $dir $earlier$output]
        return
    }
    incr cells_run
    set output "$earlier$output"
    set ran [regexp -all -line {^@@step } $output]
    if {$ran < [llength $calls] && [string first @@lost $output] < 0} {
        report $state $command "calls not run" "$ran of [llength $calls] ran"
    }
    foreach line [regexp -all -inline -line {^@@kdb .*$} $output] {
        lassign $line - i changes
        set call [lindex $calls $i]
        if {[llength [set unexcused [refusal_unexcused $call $changes]]]} {
            report $state $command "refusal changed kdb/" \
                "[list $call] answered an error and [llength $unexcused] files below kdb/ changed:\
                 [lrange $unexcused 0 5]"
        }
    }
    # What each call wrote, by load type.
    if {[dict exists $load_groups $state]} {
        lassign [dict get $load_groups $state] template snapshot type
        foreach line [split $output \n] {
            if {[string match "@@step *" $line] && ![catch {lassign [lrange $line 1 end] i code text written}] &&
                $code == 0} {
                set sizes {}
                foreach {name sum} [lsort -stride 2 -index 0 $written] {
                    lappend sizes $name [lindex $sum 0]
                }
                dict set written_by_type [list $template $snapshot [lindex $calls $i]] $type $sizes
            }
        }
    }
    if {[regexp {@@database_changed 1} $output]} {
        set excused 0
        foreach call $calls {
            set excused [expr {$excused || [removes_snapshots $call]}]
        }
        with_loads_before $state [list check_loads_after $state $command $dir $excused]
    } else {
        file delete -force $dir
    }
}

proc check_loads_after {state command dir excused before} {
    global folder
    set runner [file join $folder logs [file tail $dir].loads.tcl]
    write_load_runner $runner $dir
    enqueue_first $runner [list loads_after_done $state $command $dir $excused $before]
}
proc loads_after_done {state command dir excused before output exit hung} {
    set failure [failure_of $output $exit $hung]
    if {[llength $failure]} {
        report $state $command "load after: [lindex $failure 0]" [lindex $failure 1]
    } elseif {!$excused} {
        set after [loaded_of $output]
        foreach snapshot $before {
            if {$snapshot ni $after} {
                report $state $command "snapshot lost" "\"$snapshot\" loaded before the cell, not after"
                break
            }
        }
    }
    file delete -force $dir
}

# --- the run --------------------------------------------------------------------------------------------
set usages [probe_commands]
set commands [dict keys $usages]
puts "command states: [llength $commands] commands, [dict size $states] states"
if {[llength $commands] < 50} {
    puts "COMMAND STATES FAILURE: the probe found [llength $commands] commands"
    exit 1
}
# Every cell, states in order, commands in order.
set all_cells {}
foreach state [dict keys $states] {
    foreach command $commands {
        lappend all_cells [list $state $command]
    }
}
set chosen {}
set only [dict get $options -only]
if {[dict get $options -all]} {
    set chosen $all_cells
} elseif {[llength $only]} {
    foreach cell $all_cells {
        if {[string match [lindex $only 0] [lindex $cell 0]] &&
            ([llength $only] == 1 || [string match [lindex $only 1] [lindex $cell 1]])} {
            lappend chosen $cell
        }
    }
} else {
    foreach row $regressions {
        lappend chosen $row
    }
    set seed [dict get $options -seed]
    set from "-seed"
    if {$seed eq ""} {
        lassign [commit_seed] seed from
    }
    puts "command states: seed $seed ($from)"
    expr {srand([zlib crc32 $seed] & 0x7fffffff)}
    set pool $all_cells
    for {set n 0} {$n < [dict get $options -cells] && [llength $pool]} {incr n} {
        set at [expr {int(rand() * [llength $pool])}]
        lappend chosen [lindex $pool $at]
        set pool [lreplace $pool $at $at]
    }
}
puts "command states: [llength $chosen] of [llength $all_cells] cells"
flush stdout
set started [clock milliseconds]
set cell_counter 0
set finished 0
foreach cell $chosen {
    lassign $cell state command
    run_cell $state $command [lrange $cell 2 end]
}
if {[llength $chosen]} {
    vwait finished
}
# A call that succeeded on several load types of one snapshot wrote the same files on each.
dict for {key by_type} $written_by_type {
    if {[dict size $by_type] < 2} {
        continue
    }
    set first [lindex [dict keys $by_type] 0]
    dict for {type written} $by_type {
        if {$written ne [dict get $by_type $first]} {
            incr failures
            puts "COMMAND STATES FAILURE: [lindex $key 2] at [lrange $key 0 1]: the $first load wrote\
                  [list [dict get $by_type $first]], the $type load [list $written]"
            break
        }
    }
}
set seconds [expr {([clock milliseconds] - $started) / 1000}]
puts "command states: $cells_run cells, $calls_run calls in $seconds s, $failures failures"
