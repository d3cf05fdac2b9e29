# Hand-edited tie-off rule files of the device, in one shell over a copy of the device data: a file that
# does not parse, one whose 200 vectors name too many bus indices together, a copy of a rule file under
# another name (a port marked twice for a net of its own), a directory and a link to /dev/zero among the
# rule files. The flows and the atom JSON dump refuse each, naming the file or files (and the line where
# there is one); the shell lives and runs the flows once the folder is mended. A second file that only
# ties off a port again is no refusal: the rules merge.
#
#   korvane_shell bridge_tie_off_rules_test.tcl SAMPLE_WRITER DEVICE_DATA SCRATCH
lassign $argv sample device_data scratch
source [file join [file dirname [info script]] host_test_support.tcl]
file delete -force $scratch
file mkdir $scratch
set data [file join $scratch data]
file copy $device_data $data
set rules [file join $data not_shipped devinfo tervalunde bcm_sim_tie_offs vt6]
set project [file join $scratch p]
exec $sample $project --flat-final

set step [file join $scratch step.tcl]
set f [open $step w]
puts $f [list set rules $rules]
puts $f [list project_open $project]
puts $f {
khd_design_load -snapshot final
bsgi_init_project
bsgi_flow_add la_lab
proc attempt {what} {
    bsgi_netlist_new n
    set code [catch {bsgi_run_flows n} message]
    puts "$what: $code $message"
}
proc write_rules {name text} {
    global rules
    set f [open [file join $rules $name] w]
    puts -nonewline $f $text
    close $f
}

write_rules t1.pb.txt "tie_off_rule {\n  block_type: 'la_lab'\n  colour: 1\n}\n"
attempt syntax
file delete [file join $rules t1.pb.txt]

set text "tie_off_rule { block_type: 'la_lab'\n"
for {set i 0} {$i < 200} {incr i} {
    append text "tie_off_vector { port_name: 'nosuch' location: 1 initial_bit: 0 last_bit: 65535 value: 5 }\n"
}
write_rules t4.pb.txt "$text}\n"
attempt vectors
puts "json: [catch {bsgi_extract_json lab.json ALM_X1_Y1_N1} message] $message"
file delete [file join $rules t4.pb.txt]

file mkdir [file join $rules x.pb.txt]
attempt directory
file delete [file join $rules x.pb.txt]

file copy [file join $rules lab_core.pb.txt] [file join $rules lab_copy.pb.txt]
attempt copy
file delete [file join $rules lab_copy.pb.txt]

set f [open [file join $rules lab_again.pb.txt] w]
puts $f "tie_off_rule { block_type: 'la_lab' tie_off_port { port_name: 'labclka' value: GND } }"
close $f
attempt again
file delete [file join $rules lab_again.pb.txt]

file link -symbolic [file join $rules z.pb.txt] /dev/zero
attempt zero
file delete [file join $rules z.pb.txt]

attempt mended
bsgi_netlist_info n
bsgi_unload_project
khd_design_unload
project_close
}
close $f

set ::env(KORVANE_DEVICE_DATA) $data
catch {exec [info nameofexecutable] $step 2>@1} output
set lines [split $output \n]
set file "the tie-off rule file $rules"
foreach {what pattern} [list \
    syntax "syntax: 1 $file/t1.pb.txt does not parse: line 3: *colour*" \
    vectors "vectors: 1 $file/t4.pb.txt names more than 65536 bus indices in its vectors: line 3" \
    json "json: 1 $file/t4.pb.txt names more than 65536 bus indices in its vectors: line 3" \
    directory "directory: 1 $file/x.pb.txt is not a regular file" \
    zero "zero: 1 $file/z.pb.txt is not a regular file" \
    copy "copy: 1 the tie-off rule files $rules/lab_copy.pb.txt and $rules/lab_core.pb.txt both mark port\
        s_frzlogic of block type la_lab for a net of its own" \
    again "again: 0 " \
    mended "mended: 0 " \
    info "netlist n: * nodes, * pins, * nets, * recipes" \
] {
    expect $what [llength [lsearch -all -glob $lines $pattern]] 1
}
if {$problems > 0} {
    puts $output
}
file delete -force $scratch
puts "bridge tie-off rules: $problems problems"
