# The assembler's commands from the shell: a loaded design assembled twice gives the same SOF checksum; an
# assembly without a report preparation names what ended it, one after collected panels runs; an
# assembly that writes no SOF is an error that still shows the run's value, one skipped by the INI is not;
# asm_process_sof refuses a SOF or a bit-settings file it cannot apply; the routing dump never writes
# through a link in the output folder.
#
#   korvane_shell asm_repeat_test.tcl SAMPLE_WRITER FOLDER
lassign $argv sample_writer folder
source [file join [file dirname [info script]] host_test_support.tcl]
file delete -force $folder
file mkdir $folder

# The image checksum the project's SOF states (the receipt's file checksum also covers the debug files'
# times).
proc image_checksum {dir} {
    set f [open [lindex [glob -directory $dir *.sof] 0] rb]
    set text [read $f]
    close $f
    if {[regexp {\nchecksum (0x[0-9A-F]{8})\n} $text -> checksum]} {
        return $checksum
    }
    return ""
}
proc open_sample {dir} {
    project_open $dir
    package require ::korvane::kcu
    kcu_report_framework -app_name Compile -prepare
    report_output_directory $dir
}

# A link where the routing dump goes (first: the dumper serves the first design of a process): the dump
# is refused and the link's target kept.
exec $sample_writer $folder/dump --flat-final
set f [open $folder/victim.txt w]
puts -nonewline $f "victim"
close $f
file link -symbolic $folder/dump/sample_top.asmre $folder/victim.txt
set here [pwd]
cd $folder/dump
# Unprepared, the assembly is refused before it loads anything.
project_open $folder/dump
set unprepared [run asm_assemble_design]
project_close
open_sample $folder/dump
run asm_assemble_design
set dumped [run {asm_dump_re_network -snapshot final pre_asm mcfs}]
project_close
expect "unprepared" $unprepared {1 {no report folder: call kcu_report_framework -prepare first}}
cd $here
set f [open $folder/victim.txt r]
expect "victim kept" [read $f] "victim"
close $f
expect "link kept" [file type $folder/dump/sample_top.asmre] link

# Panels collected for the loaded design leave the facade bound as they found it.
exec $sample_writer $folder/panels --flat-final
open_sample $folder/panels
khd_design_load -snapshot final
set collected [lindex [run {rpt_collect_panels 1}] 0]
set after_panels [run asm_assemble_design]
khd_design_unload
project_close
expect "panels collected" $collected 0
expect "assembly after the panels" [lindex $after_panels 0] 0

# Two assemblies of one loaded design.
exec $sample_writer $folder/twice --pr-regions
open_sample $folder/twice
khd_design_load -snapshot synthesized
khd_reread_global_assignments
set first [run {asm_assemble_design -snapshot synthesized}]
set first_checksum [image_checksum $folder/twice]
set second [run {asm_assemble_design -snapshot synthesized}]
set second_checksum [image_checksum $folder/twice]
set sections [run asm_vsections]
khd_design_unload
# Deleting a fitter netlist releases the report preparation: the assembly says so, and runs once the
# report is prepared again.
package require ::korvane::fitter
set created [run create_fitter_netlist]
delete_fitter_netlist
set released [run {asm_assemble_design -snapshot synthesized}]
kcu_report_framework -app_name Compile -prepare
set prepared_again [run {asm_assemble_design -snapshot synthesized}]
project_close
expect "netlist created" $created {0 {}}
expect "released" $released [list 1 [join {"no report folder: deleting the fitter netlist (delete_fitter_netlist"
    "or a refused create_fitter_netlist) released the report preparation; call kcu_report_framework"
    "-prepare again"}]]
expect "prepared again" [lindex $prepared_again 0] 0
expect "first assembly" [lindex $first 0] 0
expect "second assembly" [lindex $second 0] 0
expect "a checksum" [regexp {^0x} $first_checksum] 1
expect "same checksum" $second_checksum $first_checksum
expect "one build's sections" [llength [regexp -all -line -inline {^OPTIONS section} [lindex $sections 1]]] 4

# A key file that does not exist: the option data fails and nothing is written.
exec $sample_writer $folder/nokey
set f [open $folder/nokey/sample.ksf a]
puts $f "set_global_assignment -name PROGRAMMING_BITSTREAM_AUTHENTICATION_KEY_FILE \"$folder/nokey/none.kky\""
close $f
open_sample $folder/nokey
khd_design_load -snapshot synthesized
khd_reread_global_assignments
set failed [run {asm_assemble_design -snapshot synthesized}]
khd_design_unload
project_close
expect "failed assembly code" [lindex $failed 0] 1
expect "failed assembly value" [regexp {^asm_assemble result: 0\n} [lindex $failed 1]] 1
expect "failed assembly reason" [regexp {no SOF: the assembly failed} [lindex $failed 1]] 1
expect "nothing written" [glob -nocomplain $folder/nokey/*.sof] {}

# With INI skip_asm the assembly is skipped, which is what was asked: no error.
exec $sample_writer $folder/skip
open_sample $folder/skip
host_ini_set skip_asm on
set skipped [run {asm_assemble_design -snapshot synthesized}]
host_ini_set skip_asm off
project_close
expect "skipped assembly" $skipped \
    [list 0 "asm_assemble result: 0\nno SOF: the assembly was skipped (INI skip_asm)"]

proc write_binary {path text} {
    set f [open $path w]
    fconfigure $f -translation binary
    puts -nonewline $f $text
    close $f
}

# What asm_process_sof refuses before any work.
write_binary $folder/huge.sof "KORVANE-SOF 1\npart x\nimage 1073741824\n0123456789"
foreach {what sof} [list missing $folder/none.sof device /dev/zero "declared 1 GiB" $folder/huge.sof] {
    set answer [run [list asm_process_sof $sof $folder/none.xml]]
    expect "$what: code" [lindex $answer 0] 1
    expect "$what: reason" [lindex $answer 1] "cannot read $sof: no readable SOF"
}

# A SOF or a bit-settings file the settings cannot be applied with is refused with its reason, the SOF
# left as it was and the shell alive.
set good_image "image 4\n\x00\x00\x00\x00\n"
proc options_file {path body} {
    write_binary $path "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<asm_options>\n<asm_assignments cmp=\"any\"\
        device=\"any\" keyword=\"any\"><bit_settings action=\"override\">$body</bit_settings></asm_assignments>\n\
        </asm_options>\n"
}
options_file $folder/good.xml {<cram><address_1d addr="7:0" value="A5"/></cram>}
set cannot "cannot apply bit settings to $folder/bad.sof: "
foreach {what sof reason} [list \
    "magic line only" "KORVANE-SOF 1\n" "${cannot}it holds no image data" \
    "no image" "KORVANE-SOF 1\npart vt6_part1\n" "${cannot}it holds no image data" \
    "no part" "KORVANE-SOF 1\n$good_image" "${cannot}it names no part" \
    "misspelt part" "KORVANE-SOF 1\npart vt6_prat1\n$good_image" \
        "${cannot}its part \"vt6_prat1\" is not in the device catalogue" \
    "part without assembler data" "KORVANE-SOF 1\npart BRAE4_F256C8\n$good_image" \
        "${cannot}the device of its part \"BRAE4_F256C8\" has no assembler data" \
    "sensitivity map" "KORVANE-SOF 1\npart vt6_part1\n${good_image}sensitivity_map\n" \
        "${cannot}it carries a sensitivity map" \
    "PR mask" "KORVANE-SOF 1\npart vt6_part1\n${good_image}pr_mask\n" "${cannot}it carries a PR mask" \
    "region mask" "KORVANE-SOF 1\npart vt6_part1\n${good_image}region_mask\n" "${cannot}it carries a region mask"] {
    write_binary $folder/bad.sof $sof
    set answer [run [list asm_process_sof $folder/bad.sof $folder/good.xml -write]]
    expect "$what: answer" $answer [list 1 $reason]
    set f [open $folder/bad.sof rb]
    expect "$what: SOF kept" [read $f] $sof
    close $f
}
write_binary $folder/good.sof "KORVANE-SOF 1\npart vt6_part1\n$good_image"
write_binary $folder/garbage.xml "not XML at all"
write_binary $folder/misspelt.xml "<?xml version=\"1.0\"?>\n<asm_optoins/>\n"
set no_options "gives no assembler options to apply (see the messages above)"
set in_file " in the Assembler assignments file"
foreach {what xml body reason} [list \
    "missing options file" $folder/none.xml "" "$folder/none.xml $no_options" \
    "not XML" $folder/garbage.xml "" "$folder/garbage.xml $no_options" \
    "misspelt element" $folder/misspelt.xml "" "$folder/misspelt.xml $no_options" \
    "index -1" $folder/bits.xml {<option_register index="-1" value="1"/>} \
        "$folder/bits.xml: Value \"-1\" is not a valid option register index$in_file" \
    "index abc" $folder/bits.xml {<option_register index="abc" value="1"/>} \
        "$folder/bits.xml: Value \"abc\" is not a valid 32-bit decimal number$in_file" \
    "index 0x1f" $folder/bits.xml {<option_register index="0x1f" value="1"/>} \
        "$folder/bits.xml: Value \"0x1f\" is not a valid 32-bit decimal number$in_file" \
    "index 4294967295" $folder/bits.xml {<option_register index="4294967295" value="1"/>} \
        "$folder/bits.xml: Value \"4294967295\" is not a valid 32-bit decimal number$in_file" \
    "index 1.5" $folder/bits.xml {<option_register index="1.5" value="1"/>} \
        "$folder/bits.xml: Value \"1.5\" is not a valid 32-bit decimal number$in_file" \
    "value 2" $folder/bits.xml {<option_register index="3" value="2"/>} \
        "$folder/bits.xml: (temp == 0) || (temp == 1)"] {
    if {$body ne ""} {
        options_file $xml $body
    }
    set answer [run [list asm_process_sof $folder/good.sof $xml -write]]
    expect "$what: answer" $answer [list 1 $reason]
    set f [open $folder/good.sof rb]
    expect "$what: SOF kept" [read $f] "KORVANE-SOF 1\npart vt6_part1\n$good_image"
    close $f
}
# The good pair is applied and written.
expect "applied" [lindex [run [list asm_process_sof $folder/good.sof $folder/good.xml -write]] 0] 0
set f [open $folder/good.sof rb]
expect "written with the setting" [regexp {\nimage 4\n\xA5\x00\x00\x00\n} [read $f]] 1
close $f

file delete -force $folder
puts "asm repeat: $problems problems"
