# The stage script from synthesized through every later snapshot, one process per stage on a fresh
# sample: each stage commits its snapshot, and a new shell loads it with no error.
#
#   korvane_shell stage_chain_test.tcl SAMPLE_WRITER FOLDER STAGE_SCRIPT
lassign $argv sample_writer folder stage_script role snapshot
source [file join [file dirname [info script]] host_test_support.tcl]

if {$role eq "load"} {
    project_open $folder
    puts "load $snapshot -> [list [run [list khd_design_load -snapshot $snapshot]]]"
    catch khd_design_unload
    project_close
    exit 0
}

file delete -force $folder
exec $sample_writer $folder
set from synthesized
foreach to {planned early_placed placed routed retimed fastforward final} {
    set code [catch {exec [info nameofexecutable] $stage_script -project $folder -from $from -to $to 2>@1} output]
    check "stage $from to $to" [expr {$code == 0 && [string match "*Successfully committed $to database.*" $output] &&
                                      ![string match "*Error (*" $output]}] $output
    catch {exec [info nameofexecutable] [info script] $sample_writer $folder $stage_script load $to 2>@1} output
    check "load $to" [expr {[string match "*load $to -> {0 1}*" $output] && ![string match "*Error (*" $output]}] \
        $output
    set from $to
}
file delete -force $folder
puts "stage chain: $problems problems"
