# bitforge: the assembly of the sample with an assembler assignments file (settings
# variable ASSEMBLER_OPTIONS_FILE) whose include holds the netlist specification. The run writes the
# SOF and files its report tables in the compile facade's current folder. The sample stores its fitted
# snapshot for the partitions only (no flat block at "final"), so the design loads at "synthesized".
puts "== Assembly of the sample's fitted snapshot"
set assembler_dir [demo_fresh_sample assembler]
write_file [file join $assembler_dir assembler_netlist.xml] {<?xml version="1.0" encoding="UTF-8"?>
<asm_options>
  <asm_assignments cmp="any" device="any" keyword="any">
    <netlist_spec source_netlist="full_place_and_route">
      <bcm_transform_set list_type="exclusive">
        <block_name>HSSI</block_name>
      </bcm_transform_set>
    </netlist_spec>
  </asm_assignments>
</asm_options>
}
write_file [file join $assembler_dir assembler_options.xml] "<?xml version=\"1.0\" encoding=\"UTF-8\"?>
<asm_options>
  <include path=\"[file join $assembler_dir assembler_netlist.xml]\"/>
  <asm_assignments cmp=\"any\" device=\"any\" keyword=\"any\"/>
</asm_options>
"
set ksf [open [file join $assembler_dir sample.ksf] a]
puts $ksf "set_global_assignment -name ASSEMBLER_OPTIONS_FILE \"[file join $assembler_dir assembler_options.xml]\""
close $ksf
project_open $assembler_dir
package require ::korvane::kcu
kcu_report_framework -app_name Compile -prepare
# The programming files go to the project's output folder.
set assembler_output [report_output_directory]
report_output_directory $assembler_dir
puts [asm_assemble_design -snapshot synthesized]

puts "-- The routing-element network dump of the sample's netlist"
kcu_report_framework -app_name Compile -prepare
puts [asm_dump_re_network -snapshot synthesized pre_asm mcfs]

# SOF processing: an options file that forces CRAM bits 7 to 0, the JTAG user code and an archgroup
# selection of the device's assembler database, and compares bits 7 to 0 against the image as it was;
# a second file compares them again once the SOF was written back.
puts "-- The written SOF processed with bit settings"
proc demo_read_file {path} {
    set f [open $path r]
    set text [read $f]
    close $f
    return $text
}
set sof [lindex [glob -directory $assembler_dir *.sof] 0]
set select {arch_type="MUX" arch_index="0" arg="3" arg_string="" value="none" array_index="-1" array_index_value="0" desc="" bcm_block=""}
write_file [file join $assembler_dir bit_settings.xml] "<?xml version=\"1.0\" encoding=\"UTF-8\"?>
<asm_options>
  <asm_assignments cmp=\"any\" device=\"any\" keyword=\"any\">
    <bit_settings action=\"override\">
      <cram><address_1d addr=\"7:0\" value=\"A5\" desc=\"demo byte\"/></cram>
      <jtag_user_code value=\"C0DE\"/>
      <archgroups><element_index index=\"2\" block_type=\"BLOCK_NO_TYPE\"><select $select/></element_index></archgroups>
      <debug_mode value=\"true\" filename=\"[file join $assembler_dir override_mode.txt]\"/>
    </bit_settings>
    <bit_settings action=\"compare\">
      <cram><address_1d addr=\"7:0\" value=\"A5\"/></cram>
      <jtag_user_code/>
      <debug_mode value=\"true\" filename=\"[file join $assembler_dir debug_mode.txt]\"/>
    </bit_settings>
  </asm_assignments>
</asm_options>
"
write_file [file join $assembler_dir compare_again.xml] "<?xml version=\"1.0\" encoding=\"UTF-8\"?>
<asm_options>
  <asm_assignments cmp=\"any\" device=\"any\" keyword=\"any\">
    <bit_settings action=\"compare\">
      <cram><address_1d addr=\"7:0\" value=\"A5\"/></cram>
      <debug_mode value=\"1\" filename=\"[file join $assembler_dir debug_mode_again.txt]\"/>
    </bit_settings>
  </asm_assignments>
</asm_options>
"
puts "asm_process_sof [file tail $sof] bit_settings.xml -write"
puts [asm_process_sof $sof [file join $assembler_dir bit_settings.xml] -write]
foreach name {override_mode.txt debug_mode.txt} {
    puts "$name:"
    puts -nonewline [demo_read_file [file join $assembler_dir $name]]
}
puts "asm_process_sof [file tail $sof] compare_again.xml"
puts [asm_process_sof $sof [file join $assembler_dir compare_again.xml]]
puts "debug_mode_again.txt:"
puts -nonewline [demo_read_file [file join $assembler_dir debug_mode_again.txt]]
report_output_directory $assembler_output
project_close
file delete -force $assembler_dir

# The SDM option data: a sample whose revision puts CONF_DONE on SDM_IO16 assembles with the option dump on
# and shows the chip's sections, the stored options and the dump's lines for the pin and the features; the
# loaded design assembled a second time shows the first's checksum. The design is loaded first, since the
# assembly unloads a design it loaded itself and the sections with it. A
# second sample puts CONF_DONE on SDM_IO5, a pin of the default active serial scheme: the assembly fails
# with no SOF. The first sample, opened again, assembles again.
puts "-- SDM option data"
proc demo_sdm_sample {name pin} {
    set dir [demo_fresh_sample $name]
    set ksf [open [file join $dir sample.ksf] a]
    puts $ksf "set_global_assignment -name USE_CONF_DONE $pin"
    close $ksf
    return $dir
}
proc demo_sof_image_checksum {dir} {
    set sof [lindex [glob -nocomplain -directory $dir *.sof] 0]
    if {$sof eq "" || ![regexp {\nchecksum (0x[0-9A-F]{8})\n} [demo_read_file $sof] -> checksum]} {
        return none
    }
    return $checksum
}
proc demo_sdm_assemble {dir {show {}}} {
    project_open $dir
    kcu_report_framework -app_name Compile -prepare
    set report_folder [report_output_directory]
    report_output_directory $dir
    khd_design_load -snapshot synthesized
    khd_reread_global_assignments
    # An assembly that writes no SOF is an error whose text still shows the run's value.
    catch {asm_assemble_design -snapshot synthesized} output
    puts $output
    if {$show eq "dump"} {
        # The loaded design assembled again gives the same image (the SOF states its checksum).
        puts "SOF image checksum: [demo_sof_image_checksum $dir]"
        catch {asm_assemble_design -snapshot synthesized}
        puts "assembled again: SOF image checksum [demo_sof_image_checksum $dir]"
    }
    if {$show ne ""} {
        puts [asm_vsections]
        puts [asm_options_summary]
    }
    if {$show eq "dump"} {
        foreach line [split [demo_read_file [file join $dir asm_option_data_dump.txt]] "\n"] {
            if {[string match {*usage: "CONF_DONE"*} $line] || [string match {*name:*} $line]} {
                puts [string trim $line]
            }
        }
    }
    khd_design_unload
    report_output_directory $report_folder
    project_close
}
set sdm_dir [demo_sdm_sample assembler_sdm SDM_IO16]
set sdm_conflict_dir [demo_sdm_sample assembler_sdm_conflict SDM_IO5]
host_ini_set sdm_dump_option_data on
demo_sdm_assemble $sdm_dir dump
host_ini_set sdm_dump_option_data off
demo_sdm_assemble $sdm_conflict_dir
demo_sdm_assemble $sdm_dir sections
file delete -force $sdm_dir $sdm_conflict_dir

# PR option data and programming files: a sample whose configuration-bit chip has the region sets of its
# reconfigurable partition "pr" (after the static region, both compiled fresh) and of the core, whose revision
# asks for PR raw binary files and names the partially masked SOFs ".pmsf"; the settings synthesis read give
# the top, "pr"'s PR parent, a PR POF ID, so no 20318 names "pr". The assembly reports the CvP hash the scripting layer hands back, lists the SOF, the PMSFs and
# the error-detection file, and turns each PMSF into a raw binary file beside it; the chip holds "PR_OPTIONS"
# after "OPTIONS". A second sample names a key file that does not exist: its option data fails and nothing is
# written.
puts "-- PR option data and programming files"
proc demo_pr_sample {name lines args} {
    set dir [demo_fresh_sample $name --pr-regions {*}$args]
    set ksf [open [file join $dir sample.ksf] a]
    foreach line $lines {
        puts $ksf $line
    }
    close $ksf
    return $dir
}
set pr_settings [file join $tmp korvane_assembler_pr_[pid].ksf]
write_file $pr_settings "set_instance_assignment -name PR_POF_ID 1a2b3c4d -to |\n"
set pr_dir [demo_pr_sample assembler_pr {
    "set_global_assignment -name GENERATE_PR_RBF_FILE ON"
    "set_global_assignment -name GENERATE_PMSF_FILES ON"
} --settings $pr_settings]
demo_sdm_assemble $pr_dir sections
puts "raw binary files: [lsort [lmap file [glob -nocomplain -directory $pr_dir *.rbf] {file tail $file}]]"
set key_dir [demo_fresh_sample assembler_pr_key --pr-regions --settings $pr_settings]
file delete $pr_settings
set ksf [open [file join $key_dir sample.ksf] a]
puts $ksf "set_global_assignment -name PROGRAMMING_BITSTREAM_AUTHENTICATION_KEY_FILE \"[file join $key_dir missing.kky]\""
close $ksf
demo_sdm_assemble $key_dir
file delete -force $pr_dir $key_dir

# HPS hand-off data: a sample for a family-28 part with two HPS processor cores, whose top partition
# carries a hand-off string (clock, peripheral, FPGA switch, pin-mux select, PLL setting and an SDM
# triple), assembles with the hand-off dump on. The chip holds "HANDOFF" before the option sections; the
# boot-loader binary and the formatted dump of the image are in the project's output folder. The revision
# asks for SEU priority on the sectors of the PR partition's placement region (and gives the PR POF ID);
# the stored options hold the six transceiver tiles and the core sectors found there.
puts "-- HPS hand-off and sector options"
proc demo_hps_file {path {mode r}} {
    set f [open $path $mode]
    set bytes [read $f]
    close $f
    return $bytes
}
set hps_settings [file join $tmp korvane_assembler_hps_[pid].ksf]
write_file $hps_settings "set_instance_assignment -name PR_POF_ID 5e6f7a8b -to |
set_instance_assignment -name SEU_PRIORITY_SECTORS ON -to u_core|u_pr
set_instance_assignment -name PLACE_REGION \"X1 Y1 X3 Y2\" -to u_core|u_pr
"
set hps_dir [demo_fresh_sample assembler_hps --part VT6_HPS_PART1 --pr-regions --settings $hps_settings]
file delete $hps_settings
host_ini_set hps_dump_handoff_data on
project_open $hps_dir
kcu_report_framework -app_name Compile -prepare
set hps_output [report_output_directory]
report_output_directory $hps_dir
khd_design_load -snapshot synthesized
khd_reread_global_assignments
puts [asm_assemble_design -snapshot synthesized]
puts [asm_vsections]
set hps_binary [demo_hps_file [file join $hps_dir hps_bootloader_handoff.bin] rb]
puts "hps_bootloader_handoff.bin: [string length $hps_binary] bytes, starts [string range $hps_binary 0 3]"
set hps_formatted [split [demo_hps_file [file join $hps_dir hps_handoff_array_formated.txt]] "\n"]
puts [join [lrange $hps_formatted 0 1] "\n"]
puts [asm_options_summary]
khd_design_unload
host_ini_set hps_dump_handoff_data off
report_output_directory $hps_output
project_close
file delete -force $hps_dir

# Routing information of the fitted sample. The dumper serves the first design of a process, and this
# shell's dumper took the "synthesized" load above, so each dump runs in a shell of its own: the first
# assembles the final snapshot (its SOF gives the configuration bits) and dumps in software coordinates,
# the second dumps with the bits by flat address.
puts "-- Routing information of the fitted sample"
catch {asm_dump_re_network -snapshot final pre_asm mcfs} refusal
puts "a second dump in this shell: $refusal"
set asmre_dir [demo_fresh_sample assembler_asmre --flat-final]
set asmre_prologue "cd [list $asmre_dir]
project_open [list $asmre_dir]
package require ::korvane::kcu
kcu_report_framework -app_name Compile -prepare
report_output_directory [list $asmre_dir]
"
proc demo_asmre_child {script} {
    global asmre_dir asmre_prologue
    set step_file [file join $asmre_dir asmre_step.tcl]
    write_file $step_file "$asmre_prologue$script\nproject_close\n"
    catch {exec [info nameofexecutable] $step_file 2>@1} output
    file delete $step_file
    return $output
}
proc demo_asmre_lines {} {
    global asmre_dir
    set files [glob -nocomplain -directory $asmre_dir *.asmre]
    if {[llength $files] == 0} {
        return {}
    }
    set f [open [lindex [lsort $files] 0] r]
    set lines [split [read $f] "\n"]
    close $f
    return $lines
}
set asmre_output [demo_asmre_child {
puts [lindex [split [asm_assemble_design] "\n"] 0]
puts [asm_dump_re_network -snapshot final pre_asm mcfs]
}]
foreach line [split $asmre_output "\n"] {
    if {[string match "asm_assemble result:*" $line] || [string match "dump file: *" $line]} {
        puts $line
    }
}
# The file's lines are shown indented.
set asmre_lines [demo_asmre_lines]
foreach line [lrange $asmre_lines 0 1] {
    puts "  $line"
}
# A pin record names the pad's cell and pin before its arrow.
set asmre_pin [lsearch -inline -regexp $asmre_lines {^[^>]* : \S+ -->}]
puts "first pin record:\n  $asmre_pin"
puts "first routed record:\n  [lsearch -inline -glob $asmre_lines {* -> 1,*}]"
puts "first unrouted record:\n  [lsearch -inline -glob $asmre_lines {* NO ROUTING BETWEEN TWO NODES*}]"
foreach file [glob -nocomplain -directory $asmre_dir *.asmre] {
    file delete $file
}
demo_asmre_child {puts [asm_dump_re_network -snapshot final pre_asm_with_bits mcfs]}
puts "first bit annotation:\n  [lsearch -inline -glob [demo_asmre_lines] {* (b: *}]"
file delete -force $asmre_dir
