# The demo flow: what exists of the system, run on a small project written here.

# A project folder of its own: the project file and the settings file of revision "impl".
set tmp [expr {[info exists ::env(TMPDIR)] ? $::env(TMPDIR) : "/tmp"}]
set demo_dir [file join $tmp korvane_demo_[pid]]
file mkdir $demo_dir
# write_file and demo_fresh_sample, which the sections use.
source [file join [file dirname [file normalize [info script]]] demo_support.tcl]
write_file [file join $demo_dir chip.kpf] "KHD_MODE = \"on\"\n\nPROJECT_REVISION = \"impl\"\n"
write_file [file join $demo_dir impl.ksf] {# Revision impl of the demo chip
set_global_assignment -name FAMILY "Zedra Korvane"
set_global_assignment -name DEVICE VT6_PART1
set_global_assignment -name TOP_LEVEL_ENTITY_NAME chip_top
set_global_assignment -name ENABLE_PR_POF_ID ON
set_instance_assignment -name PARTITION root_partition -to |
set_instance_assignment -name PARTITION core -to u_core
set_instance_assignment -name PARTITION pr0 -to u_core|u_pr0
set_instance_assignment -name PARTIAL_RECONFIGURATION ON -to u_core|u_pr0
set_instance_assignment -name PLACE_REGION "2 0 5 3" -to u_core|u_pr0
set_instance_assignment -name PARTITION sub -to u_core|u_pr0|u_sub
set_instance_assignment -name PARTITION reuse -to u_reuse
set_instance_assignment -name RESERVED_CORE ON -to u_reuse
set_instance_assignment -name PARTITION pr1 -to u_reuse|u_pr1
set_instance_assignment -name PARTIAL_RECONFIGURATION ON -to u_reuse|u_pr1
set_instance_assignment -name PARTITION io -to u_io
set_instance_assignment -name PRESERVE final -to u_core
set_instance_assignment -name PRESERVE synthesized -to u_core|u_pr0|u_sub
set_instance_assignment -name EMPTY ON -to u_io
set_instance_assignment -name PRESERVE placed -to u_io
}

puts "== Project"
project_open $demo_dir -revision impl
puts [project_report]

puts "== Partition kinds"
hierarchy_from_project
puts [kpr_partition_report]

puts "== Partition preservation, attribute rules and family features"
puts [khd_partition_utilities]

project_close
file delete -force $demo_dir

puts "== Sample project"
# One process writes the sample project with its "synthesized" and fitted ("final") snapshots; a
# second one opens it.
set sample [file join [file dirname [info nameofexecutable]] korvane_sample]
set sample_dir [file join $tmp korvane_sample_[pid]]
exec $sample $sample_dir
puts [exec $sample --report $sample_dir]
puts "== Design model of the sample project"
# The open notification sets the design model up; the design loads its flat block at "synthesized"
# and finds its partitions in the settings.
project_open $sample_dir
puts "Partitions: [khd_design_open -snapshot synthesized]"
puts [khd_partition_tree]
puts [khd_partition_utilities]
puts "== Snapshot choice of the sample project"
# The partition pr preserved at its fitted snapshot, as the command-line option "--preserve pr@final".
puts [khd_snapshot_choice -preserve pr@final]
khd_design_close
project_close
puts "== Route masks of the sample project"
puts [exec $sample --masks $sample_dir]
puts "== Programming identifiers and boundary checks of the fitted sample"
puts [exec $sample --pr-checks $sample_dir]
file delete -force $sample_dir

# Later sections, each in a file of its own beside this one (demo_<section>.tcl), in this order.
# Each works on a sample project of its own: demo_fresh_sample writes one and returns its folder.
set demo_here [file dirname [file normalize [info script]]]
# The sections run in a scratch folder: loads write their debug dumps to the current folder.
set demo_scratch [file join $tmp korvane_scratch_[pid]]
file mkdir $demo_scratch
set demo_cwd [pwd]
cd $demo_scratch
foreach section {constraints netlist_rules sdc export metadata vfs reports synthesis fit_report stages fitter assembler fitter_flow bridge bitstream} {
    set section_file [file join $demo_here demo_$section.tcl]
    if {[file exists $section_file]} {
        source $section_file
    }
}
cd $demo_cwd
file delete -force $demo_scratch
