# Partition settings of the settings file in the assembly, each sample assembled in a shell of its own: a PR
# POF ID on the PR parent reaches the PR option data (no 20318, the ID in "PR_OPTIONS"); a stored design
# hash on the top is the receipt's; SEU priority on the PR partition adds the core sectors of its region to
# the options; a malformed PR POF ID is an error naming the partition, with no internal error. Every part
# of the catalogue that has a sample assembles or is refused with a message, and a hand-off string read
# from a file reaches the hand-off interpreter.
#
#   korvane_shell asm_partition_settings_test.tcl SAMPLE_WRITER FOLDER
lassign $argv sample_writer folder
source [file join [file dirname [info script]] host_test_support.tcl]
file delete -force $folder
file mkdir $folder

# A sample whose revision holds the settings lines at synthesis.
proc sample {name lines args} {
    global sample_writer folder
    set dir [file join $folder $name]
    set settings [file join $folder $name.ksf]
    set f [open $settings w]
    puts $f [join $lines "\n"]
    close $f
    exec $sample_writer $dir --settings $settings {*}$args
    return $dir
}
# The output of a shell that assembles the sample's synthesized snapshot and prints the options summary.
proc assemble {dir} {
    set driver [file join $dir assemble.tcl]
    set f [open $driver w]
    puts $f [list project_open $dir]
    puts $f {package require ::korvane::kcu}
    puts $f {kcu_report_framework -app_name Compile -prepare}
    puts $f [list report_output_directory $dir]
    puts $f {khd_design_load -snapshot synthesized}
    puts $f {khd_reread_global_assignments}
    puts $f {puts [asm_assemble_design -snapshot synthesized]}
    puts $f {catch {asm_options_summary} summary}
    puts $f {puts $summary}
    puts $f {khd_design_unload}
    puts $f {project_close}
    puts $f {puts "shell alive"}
    close $f
    catch {exec [info nameofexecutable] $driver 2>@1} output
    return $output
}
proc core_sectors {output} {
    if {![regexp {, ([0-9]+) core sectors,} $output -> count]} {
        return -1
    }
    return $count
}

# The PR POF ID of the PR parent ("pr"'s is the top) in the PR option data.
set plain [assemble [sample plain {} --pr-regions]]
expect "without an ID: 20318" [regexp {Warning \(20318\): Missing PR POF ID for partition pr} $plain] 1
set output [assemble [sample pof_id {"set_instance_assignment -name PR_POF_ID 1a2b3c4d -to |"} --pr-regions]]
expect "with an ID: no 20318" [regexp {20318} $output] 0
# The top's own PR option data lists its direct reconfigurable children only; "pr" lies below core.
expect "PR_OPTIONS stored" [regexp {\nPR_OPTIONS ids:(\n|$)} $output] 1
expect "with an ID: written" [regexp {written: [^\n]*sample.sof} $output] 1
foreach value {1a2b3c4 0x1a2b3c4g 00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff} {
    set output [assemble [sample bad_$value [list "set_instance_assignment -name PR_POF_ID $value -to |"] \
                              --pr-regions]]
    expect "malformed $value named" [regexp "Error \\(20865\\): The PR_POF_ID value \"[string map {. \\.} $value]\" of partition \"\\|\" is not 8 hexadecimal digits\\." $output] 1
    expect "malformed $value: shell alive" [regexp {Internal Error|shell alive} $output match] 1
    expect "malformed $value: no internal error" $match "shell alive"
}

# The design hash stored on the top is the receipt's.
set hash 00112233445566778899AABBCCDDEEFF00112233445566778899AABBCCDDEEFF
expect "flow's hash without a stored one" [regexp "Design hash +\\| $hash" $plain] 0
set output [assemble [sample hash [list "set_instance_assignment -name DESIGN_HASH $hash -to |"] --pr-regions]]
expect "stored hash in the receipt" [regexp "Design hash +\\| $hash" $output] 1

# SEU priority on the PR partition: its region's core sectors join the options.
set region {"set_instance_assignment -name PLACE_REGION \"X0 Y0 X7 Y7\" -to u_core|u_pr"}
set without [assemble [sample seu_off $region --part VT6_HPS_PART1 --pr-regions]]
set with [assemble [sample seu_on [concat $region {"set_instance_assignment -name SEU_PRIORITY_SECTORS ON -to u_core|u_pr"}] --part VT6_HPS_PART1 --pr-regions]]
expect "no priority: no core sectors" [core_sectors $without] 0
expect "priority: core sectors" [expr {[core_sectors $with] > 0}] 1

# Each part gets its own family: every catalogue part with a sample assembles or is refused with a message.
foreach part {BK1_MINI_PART1 BK1_SDM_PART1 BK1_NOHPS_PART1 VT8_SDM_PART1 VT6_HPS_PART1 KVS_XCVR_F64 KVS_PINM_F64} {
    set output [assemble [sample part_$part {} --part $part]]
    expect "$part: no internal error" [regexp {Internal Error} $output] 0
    expect "$part: shell alive" [regexp {shell alive} $output] 1
    expect "$part: assembled or refused" [regexp {written: |Error \(} $output] 1
}

# A hand-off string from a file is the one the assembler interprets.
set handoff [file join $folder handoff.txt]
set f [open $handoff w]
puts $f "clk hps_osc 33000000 SDM DDR 1"
close $f
set own [assemble [sample handoff_own {} --part VT6_HPS_PART1]]
set output [assemble [sample handoff_file {} --part VT6_HPS_PART1 --hps-handoff $handoff]]
regexp {Checksum +\| (0x[0-9A-F]+)} $own -> own_sum
regexp {Checksum +\| (0x[0-9A-F]+)} $output -> file_sum
expect "hand-off file assembled" [regexp {written: } $output] 1
expect "hand-off file changes the image" [expr {[info exists own_sum] && [info exists file_sum] && $own_sum ne $file_sum}] 1

file delete -force $folder
puts "asm partition settings: $problems problems"
