// The sample project: its settings files and its "synthesized" snapshot, written through the platform
// libraries as synthesis would have left them, and a report of what a later process finds in it.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>

struct SAMPLE_OPTIONS {
    std::string revision = "sample";
    // Extra LUTs generated into the core partition (a large netlist for benchmarks).
    size_t generated_atoms = 0;
};

// Writes <dir>/<revision>.kpf, <dir>/<revision>.ksf and the snapshot below <dir>/kdb. False (with
// the reason on err) when something could not be written.
bool sample_write_project(const std::string& dir, const SAMPLE_OPTIONS& options, std::ostream& err);

// Opens the project of dir and its design database and prints every stored snapshot with its
// partitions and their atom counts.
bool sample_report_project(const std::string& dir, std::ostream& out, std::ostream& err);
