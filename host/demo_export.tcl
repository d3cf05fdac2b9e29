# Block export and import: block "core" of the loaded sample goes, with its reconfigurable child "pr"
# (exclusion off), into the partition database archive core.kdb; a second sample project imports the
# archive as its block "core", the child under a name of its own derived from its position, and loads
# again with it.
puts "== Block export and import"
set export_dir [demo_fresh_sample export]
set import_dir [demo_fresh_sample import]
# The stand-in platform has no SIN cache models for an export to include.
host_ini_set dsgn_export_include_sin_cache_models off

project_open $export_dir
khd_design_load -snapshot synthesized
puts "-- Export of block core"
set packed [khd_export_block core -file core.kdb -report_exported_partitions -disable_pr_subblock_exclusion]
puts "Packed into core.kdb:"
foreach entry $packed {
    puts "  $entry"
}
khd_design_unload
khd_design_close
project_close
puts "Entries of core.kdb:"
foreach entry [khd_kdb_content core.kdb] {
    puts "  $entry"
}

puts "-- Import of core.kdb as block core of a second project"
project_open $import_dir
khd_design_load -snapshot synthesized
puts "Imported paths:"
foreach path [khd_import_block core.kdb -partition core] {
    puts "  $path"
}
khd_design_unload
khd_design_close
project_close
puts "-- The importing project reloaded at synthesized"
# The flat block's constraints follow the child partition's new name.
project_open $import_dir
khd_design_load -snapshot synthesized
puts [khd_partition_tree]
khd_design_unload
khd_design_close
project_close

host_ini_set dsgn_export_include_sin_cache_models on
file delete core.kdb
file delete -force $export_dir $import_dir
