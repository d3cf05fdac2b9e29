// The sample project: its settings files, its "synthesized" snapshot as synthesis would have left it
// and its fitted snapshot ("final", atoms placed and nets routed on the device) as a fitter would,
// written through the platform libraries, and a report of what a later process finds in it.
#pragma once

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>

class KDB_SERVICE;

struct SAMPLE_OPTIONS {
    std::string revision = "sample";
    // Extra LUTs generated into the core partition (a large netlist for benchmarks).
    size_t generated_atoms = 0;
    // LVDS SERDES channels behind an LVDS clock tree in the synthesized snapshot (the stand-in fitter
    // has no sites for them, so the fitted snapshot leaves them out).
    bool lvds_channels = false;
    // The flat block at the fitted snapshot too, from the fitted chip: compile status 4 (configuration-bit
    // data) on the top namespace, the chip's configuration-bit model, the fixed connections (FCD)
    // between block ports beside the routed BLC and CRF trees, and the routing port maps (type 1) of the
    // placed atoms' terms; so that the fitted snapshot loads as a whole design.
    bool flat_final = false;
    // The configuration-bit model "config" in the synthesized flat block too, its chip with the region
    // sets the assembler writes programming files for: the reconfigurable partition "pr" (kind 0) and
    // the core (kind 1, error detection).
    bool pr_regions = false;
    // The part of the device catalogue the sample is for ("" the default VT6_PART1), with its family. A
    // part whose device has HPS processor cores gets a hand-off string (HPS_ISW_DATA) on its top partition.
    std::string part;
    // A file whose first line is that hand-off string instead of the sample's own ("" none).
    std::string hps_handoff_file;
    // A file of the user's settings lines, added to the revision's settings before synthesis ("" none):
    // the settings synthesis carries into the partitions (carry_partition_settings) take effect.
    std::string settings_file;
};

// Writes <dir>/<revision>.kpf, <dir>/<revision>.ksf and the snapshots below <dir>/kdb (the fitted one
// only when no atoms are generated). False (with the reason on err) when something could not be
// written.
bool sample_write_project(const std::string& dir, const SAMPLE_OPTIONS& options, std::ostream& err);

// Opens the project of dir and its design database and prints every stored snapshot with its
// partitions and their atom counts.
bool sample_report_project(const std::string& dir, std::ostream& out, std::ostream& err);

// The design database of the project in dir with the handlers of the sample's models; null when it
// cannot be started.
std::unique_ptr<KDB_SERVICE> sample_open_database(const std::string& dir, const std::string& revision);
