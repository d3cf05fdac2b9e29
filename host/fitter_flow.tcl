# The fitter flow script: the procedures the fitter's forwarding commands hand their options to, the
# design-rule check hooks and the default flow. Source it after "package require ::korvane::fitter".
#
#   run_default_fitter_flow ?-from plan|place|route|retime|finalize?
#
# runs the stages from the one named (plan when none) to the final report, deleting the fitter netlist
# at the end and after any failure.

namespace eval ::kfit2_default_fitter_flow {
    variable stages {plan place route retime finalize}
}

# The init command's options from the forwarded values: each value given back as its option.
proc ::kfit2_default_fitter_flow::init_options {eco incr force rsf recompile snapshot} {
    set options {}
    if {$eco ne ""} {lappend options -eco $eco}
    if {$incr} {lappend options -fitter_incremental_op}
    if {$force} {lappend options -force_commit}
    if {$rsf ne ""} {lappend options -read_settings_files $rsf}
    if {$recompile} {lappend options -recompile}
    if {$snapshot ne ""} {lappend options -snapshot $snapshot}
    return $options
}

# One stage as init, auto and commit commands and its report. A failed auto commits the stage as
# failed; every failure is a Tcl error.
proc ::kfit2_default_fitter_flow::run_stage {stage init_options auto_options commit_options} {
    fit_${stage}_init {*}$init_options
    if {![fit_${stage}_auto {*}$auto_options]} {
        catch {fit_${stage}_commit -fail}
        error "ERROR: the $stage stage failed"
    }
    fit_${stage}_commit {*}$commit_options
    write_per_stage_report -stage $stage
}

# The commit's -force_commit where the commit command has it.
proc ::kfit2_default_fitter_flow::force_option {stage force} {
    if {$force && $stage in {place route retime}} {
        return -force_commit
    }
    return {}
}

proc fit_place_internal {eco incr force post_place rsf recompile snapshot} {
    set auto {}
    if {$post_place ne ""} {lappend auto -post_place $post_place}
    ::kfit2_default_fitter_flow::run_stage place \
        [::kfit2_default_fitter_flow::init_options $eco $incr $force $rsf $recompile $snapshot] $auto \
        [::kfit2_default_fitter_flow::force_option place $force]
}

proc fit_route_internal {eco incr force post_route rsf recompile snapshot} {
    set init [::kfit2_default_fitter_flow::init_options $eco $incr $force $rsf $recompile $snapshot]
    if {$post_route ne ""} {lappend init -post_route $post_route}
    ::kfit2_default_fitter_flow::run_stage route $init {} [::kfit2_default_fitter_flow::force_option route $force]
}

foreach stage {global_route retime fastforward finalize} {
    proc fit_${stage}_internal {eco incr force rsf recompile snapshot} [string map [list @STAGE@ $stage] {
        ::kfit2_default_fitter_flow::run_stage @STAGE@ \
            [::kfit2_default_fitter_flow::init_options $eco $incr $force $rsf $recompile $snapshot] {} \
            [::kfit2_default_fitter_flow::force_option @STAGE@ $force]
    }]
}
unset stage

proc fit_is_28nm_internal {} {
    return 0
}

# The design-rule check: on while a fitter netlist exists; a stage passes when its netlist still exists.
proc ::initialize_drc {} {
    return [fitter_netlist_exists]
}

proc ::kfit2_default_fitter_flow::run_drc {stage} {
    return [fitter_netlist_exists]
}

proc run_default_fitter_flow {args} {
    set stages $::kfit2_default_fitter_flow::stages
    set from plan
    if {[llength $args] == 2 && [lindex $args 0] eq "-from"} {
        set from [lindex $args 1]
    } elseif {[llength $args] != 0} {
        error "usage: run_default_fitter_flow ?-from [join $stages |]?"
    }
    set first [lsearch -exact $stages $from]
    if {$first < 0} {
        error "ERROR: unknown stage \"$from\" (must be one of: [join $stages {, }])"
    }
    set code [catch {
        if {![fitter_netlist_exists]} {
            kcu_report_framework -app_name Compile -prepare
        }
        full_fit_init
        foreach stage [lrange $stages $first end] {
            switch -- $stage {
                plan {fit_plan}
                place {fit_place}
                route {fit_route}
                retime {
                    if {[is_veltra_retimer_enabled_in_fitter_flow]} {
                        fit_retime
                    }
                }
                finalize {fit_finalize}
            }
        }
        write_fitter_report
        delete_fitter_netlist
    } result options]
    if {$code != 0} {
        catch {delete_fitter_netlist}
    }
    full_fit_uninit
    return -options $options $result
}
