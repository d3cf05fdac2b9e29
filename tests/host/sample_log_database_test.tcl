# The sample's log database where a compile of the sample project finds it: the fitter netlist's load
# reads it, and the I/O rule, DLL, DQS, DQ and reconfiguration panels show its records.
#
#   korvane_shell sample_log_database_test.tcl SAMPLE_WRITER FOLDER
lassign $argv sample_writer folder
source [file join [file dirname [info script]] host_test_support.tcl]
file delete -force $folder
exec $sample_writer $folder
with_fitter_netlist $folder {
    kcu_report_framework -app_name Compile -prepare
    set tree [rpt_collect_panels -success 1 34 35 36 17 18 19 66]
}
file delete -force $folder

expect "I/O rules summary" [lrange [panel_rows $tree "I/O Rules Summary"] 1 end] [list "Total Pass | 1"]
# The disclaimer row, and the rule's empty ID, category, severity and area from the device's rule; the
# sample's part has migration parts, so the rows carry the device column.
expect "I/O rules" [lrange [panel_rows $tree "I/O Rules Details"] 1 end] [list \
    "---- | ---- | Disclaimer | OCT rules are checked but not reported. | None | ---- | ALL | OCT" \
    "Pass | IO_000004 | Clocking | A global clock must be driven by a dedicated clock pin. | High | 1 such pin found. | ALL | I/O | "]
expect "I/O rules matrix" [panel_rows $tree "I/O Rules Matrix"] \
    [list "clk | Pass | Inapplicable" "din\[0\] | Inapplicable | Inapplicable"]
foreach {name first} {"DLL Summary" "u_core|mem_if|dll0 | DLL_X0_Y1 | "
                       "DQS Summary" "u_core|mem_if|dqs0 | DQS | "
                       "DQ Summary" "u_core|mem_if|dq\[0\] | DQ | "} {
    set rows [panel_rows $tree $name]
    expect "$name rows" [llength $rows] 2
    expect "$name record" [string first $first [lindex $rows 1]] 0
}
expect "reconfiguration summary" [lrange [panel_rows $tree "Transceiver Reconfiguration Summary"] 1 end] [list \
    "u_core|xcvr0 |  | " \
    "    -- Reconfiguration Interface reconfig_avmm0 | Avalon-MM | " \
    "         -- Reconfiguration Cell | Channel PMA | u_core|xcvr0|pma0" \
    "         -- Reconfiguration Cell | Channel PCS | u_core|xcvr0|pcs0" \
    "    -- Reconfiguration Interface reconfig_avmm1 | Avalon-MM | " \
    "         -- Reconfiguration Cell | ATX PLL | u_core|xcvr0|atx_pll0"]
puts "sample log database: $problems problems"
