# Metadata beside an exported block: block "core" of a fresh sample goes into an archive with the
# project-information and resource-utilisation components and a User Metadata file of two lines. The
# metadata work directory's files, the project-information parameters and the warnings follow (no
# report of the revision is open, so the resource figures are reported missing and the export goes on).
puts "== Exported-partition metadata"
set metadata_dir [demo_fresh_sample metadata]
host_ini_set dsgn_export_include_sin_cache_models off

set notes [file normalize metadata_notes]
file mkdir [file join $notes docs]
foreach {name text} {readme.txt "Block core: the sample's core partition." docs/interface.txt "clk, d, q"} {
    set channel [open [file join $notes $name] w]
    puts $channel $text
    close $channel
}
set user_metadata [file normalize user_metadata.txt]
set channel [open $user_metadata w]
puts $channel "$notes/readme.txt"
puts $channel "\"$notes/docs/...\" notes/...   # the block's notes"
close $channel

project_open $metadata_dir
khd_design_load -snapshot synthesized
puts "-- Export of block core with metadata"
khd_export_block core -file core_metadata.kdb -metadata_options project_information,resource_utilization \
    -user_metadata $user_metadata
set work [khd_metadata_work_directory core]

proc demo_metadata_files {directory prefix} {
    set files {}
    foreach entry [lsort [glob -nocomplain -directory $directory *]] {
        set name $prefix[file tail $entry]
        if {[file isdirectory $entry]} {
            lappend files {*}[demo_metadata_files $entry $name/]
        } else {
            lappend files $name
        }
    }
    return $files
}
puts "Metadata work directory files:"
foreach file [demo_metadata_files $work ""] {
    puts "  $file"
}
puts "project_information parameters:"
set channel [open [file join $work _korvane project_information.xml]]
set xml [read $channel]
close $channel
set parameter_re {<ipxact:parameter>\s*<ipxact:name>([^<]*)</ipxact:name>\s*<ipxact:value>([^<]*)</ipxact:value>}
foreach {all name value} [regexp -all -inline $parameter_re $xml] {
    puts "  $name = $value"
}

khd_design_unload
khd_design_close
project_close
host_ini_set dsgn_export_include_sin_cache_models on
file delete core_metadata.kdb $user_metadata
file delete -force $notes $metadata_dir
