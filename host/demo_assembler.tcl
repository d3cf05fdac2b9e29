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
report_output_directory $assembler_output
project_close
file delete -force $assembler_dir
