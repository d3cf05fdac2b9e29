// The reconfigurable partitions of the sample's fitted snapshot as regionkit sees them.
#pragma once

#include <ostream>
#include <string>

// Opens the project of dir, loads the partitions of its fitted snapshot, joins them (black boxes to
// the netlists they stand for, namespaces below their black boxes' names) and prints, for every
// reconfigurable partition, its programming-file index and ID value and the findings of the
// boundary-port checks. False (with the reason on err) when the project or snapshot cannot be had.
bool sample_report_pr_checks(const std::string& dir, std::ostream& out, std::ostream& err);
