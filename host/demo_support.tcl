# What the demo and its sections share. write_file writes a text file; demo_fresh_sample writes a sample
# project of its own with the sample writer $::sample below $::tmp and returns its folder.
proc write_file {path text} {
    set f [open $path w]
    puts -nonewline $f $text
    close $f
}
proc demo_fresh_sample {name args} {
    global sample tmp
    set dir [file join $tmp korvane_${name}_[pid]]
    file delete -force $dir
    exec $sample $dir {*}$args
    return $dir
}
