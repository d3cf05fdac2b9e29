# The demo flow: what exists of the system, run on a small hierarchy.
puts "== Partition kinds"
hierarchy_create top
hierarchy_partition u_core
hierarchy_partition u_core|u_pr0 -pr
hierarchy_partition u_core|u_pr0|u_sub
hierarchy_partition u_reuse -reuse
hierarchy_partition u_reuse|u_pr1 -pr
hierarchy_partition u_io
puts [kpr_partition_report]
