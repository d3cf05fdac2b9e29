# SDC files of the sample: its settings gain a global SDC file and two SDC files of core's entity
# (u_core), one beside the project and one missing. The fitter's instance re-read at "planned" rebuilds
# core's entity files and its SDC model; the missing file is reported once and left out.
puts "== SDC read order and entity files of the sample project"
set sdc_dir [demo_fresh_sample sdc]
set sdc_ksf [lindex [glob [file join $sdc_dir *.ksf]] 0]
set f [open $sdc_ksf a]
puts $f "set_global_assignment -name SDC_FILE sample.sdc"
puts $f "set_global_assignment -name SDC_ENTITY_FILE core.sdc -entity u_core"
puts $f "set_global_assignment -name SDC_ENTITY_FILE core_extra.sdc -entity u_core"
close $f
write_file [file join $sdc_dir sample.sdc] "create_clock -name clk -period 4.0 \[get_ports clk\]\n"
write_file [file join $sdc_dir core.sdc] "set_false_path -from \[get_registers r*\] -to \[get_ports dout*\]\n"
project_open $sdc_dir
khd_design_load -snapshot synthesized
khd_reread_global_assignments
khd_set_current_snapshot planned
puts "Instance re-read as korvane_fit: [khd_reread_instance_assignments -tool korvane_fit -snapshot planned]"
puts [khd_sdc_files]
puts [khd_sdc_files -partition core]
khd_design_unload
khd_design_close
project_close
file delete -force $sdc_dir
