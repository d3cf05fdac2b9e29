# The sample's route masks from the routing of its fitted snapshot: every routed net with the regions of
# its wires, and the count of routing elements per region (each CRF node of the fitted chip routed).
#
#   korvane_shell sample_route_masks_test.tcl SAMPLE_WRITER FOLDER
lassign $argv sample_writer folder
source [file join [file dirname [info script]] host_test_support.tcl]
file delete -force $folder
exec $sample_writer $folder
set lines [split [exec $sample_writer --masks $folder] "\n"]
file delete -force $folder

expect "header" [lindex $lines 0] "Route mask of VT6_PART1 from the routing of snapshot final: 365 routing elements"
expect "nets" [lrange $lines 1 5] [list \
    "  net from clk~buf: CLKCTRL_0 \[(no region)\] SCLK_TAP_X7Y5 \[|\]" \
    "  net from u_core|r\[1\]: H4_X0Y1 \[|\]" \
    "  net from u_core|u_pr|f0: H4_X0Y2 \[u_core|u_pr\]" \
    "  net from u_core|u_pr|f1: H4_X4Y2 \[u_core|u_pr\]" \
    [join {"  net from u_core|mix\[0\]: ALM_PORT_X1Y1_O9 \[|\] V4_X0 \[|\] H4_X0Y0 \[|\]"
        "LOCAL_X1Y2 \[|\] ALM_PORT_X1Y2_I8 \[|\]"}]]
expect "regions" [lrange $lines 6 9] [list "Routing elements by region" "  (no region): 243" "  |: 7" \
    "  u_core|u_pr: 115"]
puts "sample route masks: $problems problems"
