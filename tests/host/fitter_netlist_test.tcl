# The fitter netlist commands in one shell on the sample project: without a project nothing is created;
# a refused option of a first call leaves a netlist without stage, a refused snapshot none, and the
# commands that need one say so; refusals keep the shell alive.
#
#   korvane_shell fitter_netlist_test.tcl SAMPLE_WRITER FOLDER
lassign $argv sample_writer folder
file delete -force $folder
exec $sample_writer $folder
package require ::korvane::fitter
package require ::korvane::kcu
source [file join [file dirname [info script]] host_test_support.tcl]

# Without a project: the user's text, and no environment.
expect "no project" [run create_fitter_netlist] \
    {1 {ERROR: You must open a project before you can use this command.}}
expect "no project: exists" [fitter_netlist_exists] 0

project_open $folder
# Without a prepared compile report the creation says so.
expect "not prepared" [run create_fitter_netlist] \
    {1 {ERROR: The compile report is not prepared. Run "kcu_report_framework -app_name Compile -prepare" first.}}
expect "not prepared: exists" [fitter_netlist_exists] 0
kcu_report_framework -app_name Compile -prepare

# A refused option of a first call leaves the netlist it created, at stage none: it exists, has nothing to
# report on or commit, and is deleted as any other; after that every command that needs one says so.
set missing {1 {ERROR: The fitter netlist does not exist. Run "create_fitter_netlist" to create the fitter netlist.}}
set no_stage {1 {ERROR: The fitter netlist has no stage: its creation was refused. Run "create_fitter_netlist" to create the fitter netlist.}}
expect "bogus stage" [run {create_fitter_netlist -stage bogus}] \
    {1 {ERROR: invalid stage 'bogus' (must be 'plan', 'early_place', 'late_place', 'place', 'global_route', 'route', 'finalize').}}
expect "refused: exists" [fitter_netlist_exists] 1
foreach {command without_stage without_netlist} [list \
    commit_fitter_netlist {0 {}} $missing \
    {commit_fitter_netlist -khd} {1 {ERROR: Unable to commit the fitter netlist.}} $missing \
    write_fitter_report $no_stage $missing \
    {write_per_stage_report -stage plan} $no_stage $missing \
    import_fitter_constraints {1 {}} {1 {}}] {
    expect "refused: $command" [run $command] $without_stage
}
expect "refused: delete" [run delete_fitter_netlist] {0 {}}
expect "deleted: exists" [fitter_netlist_exists] 0
foreach {command without_stage without_netlist} [list \
    commit_fitter_netlist {0 {}} $missing \
    {commit_fitter_netlist -khd} {1 {ERROR: Unable to commit the fitter netlist.}} $missing \
    write_fitter_report $no_stage $missing \
    {write_per_stage_report -stage plan} $no_stage $missing \
    import_fitter_constraints {1 {}} {1 {}} \
    delete_fitter_netlist {0 {}} $missing] {
    expect "deleted: $command" [run $command] $without_netlist
}

# The other refusals of the options leave it too; a refused snapshot of a first call leaves none.
foreach {options text exists} {
    {-read_settings_files ON} {ERROR: Invalid value for read_settings_files (must be "on" or "off"): ON} 1
    {-stage place -part VT6_PART1} {ERROR: Can only set part during the planning stage} 1
    {-seed -1} {ERROR: Invalid value for seed (must be a whole number from 0 to 4294967295): -1} 1
    {-stage finalize -snapshot synthesized} {Snapshot cannot be earlier than the Fitter stage} 0
    {-snapshot nosuch} {Invalid snapshot name} 0
} {
    expect "create $options" [run [list create_fitter_netlist {*}$options]] [list 1 $text]
    expect "create $options: exists" [fitter_netlist_exists] $exists
    catch delete_fitter_netlist
}
# A bad option creates nothing.
expect "bad option" [lindex [run {create_fitter_netlist -nosuch}] 0] 1
expect "bad option: exists" [fitter_netlist_exists] 0

# A host without the ECO package refuses a recompile of the plan stage with the script's own text, before
# anything is created.
expect "plan recompile" [run {fit_plan -recompile}] {1 {invalid command name "load_package"}}
expect "plan recompile: exists" [fitter_netlist_exists] 0

# The first creation loads the sample for the plan stage; delete removes it.
expect "load" [run create_fitter_netlist] {0 {}}
expect "load: exists" [fitter_netlist_exists] 1
expect "load: delete" [run delete_fitter_netlist] {0 {}}
expect "load: exists after delete" [fitter_netlist_exists] 0

# With an interactive periphery placer loaded, delete unloads it.
proc ::iofloor_placer_loaded {} {return 1}
proc ::unload_iofloor_placer {} {incr ::placer_unloads}
set placer_unloads 0
expect "placer loaded: load" [run create_fitter_netlist] {0 {}}
expect "placer loaded: delete" [run delete_fitter_netlist] {0 {}}
expect "placer loaded: unloads" $placer_unloads 1
project_close
puts "fitter netlist: $problems problems"
