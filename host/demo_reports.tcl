# compileutil as a Tcl package: a flow without a compiler executable of its own prepares its folder in
# the revision report, then commits it with its summary and writes its report file.
puts "== Flow report through the ::korvane::kcu package"
set reports_dir [demo_fresh_sample reports]
set reports_cwd [pwd]
project_open $reports_dir
cd $reports_dir
set reports_previous [report_output_directory]
report_output_directory $reports_dir
puts "package require ::korvane::kcu -> [package require ::korvane::kcu]"
puts "prepare -> [kcu_report_framework -app_name Compile -prepare]"
puts "commit -> [kcu_report_framework -app_name Compile -commit -status]"
foreach report_file [lsort [glob -nocomplain -directory $reports_dir *.rpt *.rpt.json]] {
    puts "Written: [file tail $report_file]"
}
# The executable's report file holds its summary panel: print that block.
foreach report_file [lsort [glob -nocomplain -directory $reports_dir *.rpt]] {
    set f [open $report_file]
    set in_summary 0
    foreach line [split [read $f] "\n"] {
        if {[string match "*Compile Summary ;" $line]} {
            set in_summary 1
        } elseif {$in_summary && $line eq ""} {
            break
        }
        if {$in_summary} {
            puts $line
        }
    }
    close $f
}
catch {kcu_report_framework -app_name nosuch_flow -prepare} message
puts $message
cd $reports_cwd
report_output_directory $reports_previous
project_close
file delete -force $reports_dir
