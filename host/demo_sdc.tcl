# SDC files of the sample: its settings name a global SDC file and two SDC files of core's entity
# (u_core), one beside the project and one missing. The fitter's instance re-read at "planned" rebuilds
# core's entity files and its SDC model; the missing file is reported once and left out.
puts "== SDC read order and entity files of the sample project"
set sdc_dir [demo_fresh_sample sdc]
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
