# The demo's assembler section run in a shell of its own: its part on the HPS hand-off data shows the
# "HANDOFF" section first, the boot-loader binary of the hand-off image and the start of its formatted dump,
# and the stored options with the six transceiver tiles; its settings give the PR POF ID (no 20318).
#
#   korvane_shell demo_assembler_hps_test.tcl SAMPLE_WRITER DEMO_DIR SCRATCH
lassign $argv sample demo_here scratch
source [file join [file dirname [info script]] host_test_support.tcl]
set part [demo_assembler_part $sample $demo_here $scratch "HPS hand-off and sector options"]
expect "part shown" [string match "-- HPS hand-off and sector options*" $part] 1
expect "HANDOFF first" [regexp {\nHANDOFF section: 1 10 [0-9]+ bytes\nOPTIONS section: 1 10 [0-9]+ bytes\nPR_OPTIONS section} $part] 1
expect "boot-loader binary" [expr {[string first "hps_bootloader_handoff.bin: 1573 bytes, starts BOOT\nHPS handoff binary structure\n--- Header ----" $part] >= 0}] 1
expect "six transceiver tiles" [regexp {\noptions: scheme [0-9]+, [0-9]+ pin-mux entries, [0-9]+ features, 6 HSSI sectors, [0-9]+ core sectors, cvp_capable 0(\n|$)} $part] 1
expect "the PR POF ID of the sample's settings: no 20318" [regexp {20318} $part] 0
expect "assembled" [expr {[string first "asm_assemble result: 0" $part] >= 0}] 1
file delete -force $scratch
puts "demo assembler hps: $problems problems"
