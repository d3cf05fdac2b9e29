# The sample written with its LVDS channels: the receiver, DPA receiver and transmitter tables show the
# channels behind the I/O PLL's LVDS clock tree, the package-skew tables stay off for the sample's
# family, the global signals come from the stand-in early objects and the non-global high fan-out
# signals from a minimum fan-out set by the INI.
#
#   korvane_shell sample_lvds_panels_test.tcl SAMPLE_WRITER FOLDER
lassign $argv sample_writer folder
source [file join [file dirname [info script]] host_test_support.tcl]
file delete -force $folder
exec $sample_writer $folder --lvds
# The channels, their clock tree and their four pins (pad and buffer each) are in the synthesized
# snapshot only: the stand-in fitter has no sites for them.
set report [exec $sample_writer --report $folder]
regexp {Snapshot final.*?partition root_partition: (\d+) atoms} $report -> fitted_atoms
regexp {Snapshot synthesized.*?partition root_partition: (\d+) atoms} $report -> synthesized_atoms
expect "LVDS atoms of the synthesized snapshot" [expr {$synthesized_atoms - $fitted_atoms}] 12

with_fitter_netlist $folder {
    # Without the global signals asked for, no stand-in is put into the results folder.
    kcu_report_framework -app_name Compile -prepare
    set lvds_only [rpt_collect_panels -success 1 20]
    host_ini_set rpt_non_global_high_fanout_signals_min_fanouts 2
    kcu_report_framework -app_name Compile -prepare
    set tree [rpt_collect_panels -success 1 20 21 22 23 24 49 50]
    host_ini_set rpt_non_global_high_fanout_signals_min_fanouts 500
    kcu_report_framework -app_name Compile -prepare
    set summary [panel_rows [rpt_collect_panels -success 1 4] "Fitter Resource Usage Summary"]
}
file delete -force $folder

expect "no stand-in without the global signals" \
    [list [string first "Early Global Signal Details" $lvds_only] [string first "Visualization" $lvds_only]] \
    {-1 -1}
# LVDS clock output 1 is counter 2 (800 MHz); the DPA receiver's reset comes over the global line.
expect "receiver" [panel_rows $tree "LVDS Receiver"] [list \
    "Name | Clock | Enable | Data Width | Positive Pin | Data Rate | PLL" \
    "lvds_rx | lvds_tree | VCC | 8 | lvds_rx_in | 800 Mbps | sys_pll"]
expect "DPA receiver" [panel_rows $tree "DPA LVDS Receiver"] [list \
    "Name | Clock | Bitslip | DPA Reset | Data Width | Positive Pin | Data Rate | PLL" \
    "lvds_dpa_rx | lvds_tree | GND | lvds_rst~ibuf | 8 | lvds_dpa_in | 800 Mbps | sys_pll"]
expect "transmitter" [panel_rows $tree "LVDS Transmitter"] [list \
    "Name | Clock | Enable | Data Width | Positive Pin | Data Rate | PLL" \
    "lvds_tx | lvds_tree | VCC | 8 | lvds_tx_out | 800 Mbps | sys_pll"]
expect "package skew off for the family" [regexp {Package Skew} $tree] 0
# The sample's family lays the summary out by clock region: one row per detail record.
expect "global signals" [panel_rows $tree "Global & Other Fast Signals Summary"] [list \
    "Name | Location | Fan-Out | Clock Region" \
    "clk~buf | Unassigned | 17 | Global Clock" \
    "lvds_rst~ibuf | Unassigned | 1 | Global Clock"]
expect "visualization" [panel_rows $tree "Global Signal Visualization"] \
    [list {{"global_signals": [{"name": "clk~buf", "fanout": 17}, {"name": "lvds_rst~ibuf", "fanout": 1}]}}]
expect "detail records" [llength [panel_rows $tree "Early Global Signal Details"]] 15
# Fan-out 2 and more, global terminals not counted (lvds_rst~ibuf feeds only the global reset); the
# family offers no port map, so two columns.
set fanout [panel_rows $tree "Non-Global High Fan-Out Signals"]
expect "fan-out title and first" [lrange $fanout 0 1] [list "Name | Fan-Out" "din\[1\]~ibuf | 6"]
expect "clock tree to two channels" [expr {[lsearch -exact $fanout "lvds_tree | 2"] > 0}] 1
expect "global-only signal left out" [lsearch -glob $fanout "lvds_rst*"] -1
# The resource usage summary's PLL and LVDS rows: the device's I/O PLLs, as many as the bonded banks
# offer, then the two receiver channels and the transmitter against the device's LVDS pad pairs; plain
# pins count only in the I/O pin rows, the sixteen pins against as many user pads. The design fits its
# device, so no row reads above 100 %.
expect "usage summary PLL and LVDS rows" [lsearch -all -inline -regexp $summary {PLL|LVDS}] [list \
    "I/O PLLs | 1 / 6 | 17 %" \
    "IOPLLs | 1 / 6 | 17 %" \
    "    -- Fabric-Feeding IOPLLs | 0 / 2 | 0 %" \
    "    -- I/O Bank IOPLLs | 1 / 4 | 25 %" \
    "LVDS transmitters | 1 / 1 | 100 %" \
    "LVDS receivers | 2 / 2 | 100 %"]
expect "usage summary plain pin rows" [lsearch -all -inline -regexp $summary {^(input|output) pins}] {}
expect "usage summary I/O pin row" [lsearch -all -inline -regexp $summary {^I/O pins}] \
    [list "I/O pins | 16 / 16 | 100 %"]
set over {}
foreach row $summary {
    if {[regexp {\| (\d+) %$} $row -> percent] && $percent > 100} {
        lappend over $row
    }
}
expect "usage summary rows above 100 %" $over {}
puts "sample LVDS panels: $problems problems"
