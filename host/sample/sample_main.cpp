// korvane_sample DIR [--atoms N] [--revision NAME] [--lvds] [--flat-final] [--pr-regions] [--part NAME]
// [--hps-handoff FILE] [--settings FILE]: writes the sample project (for the catalogue part NAME and its
// family when given, with the hand-off string of FILE's first line on a part with HPS processor cores, with
// the settings lines of the --settings FILE added to the revision's before synthesis) into DIR (with --lvds
// its synthesized snapshot has LVDS SERDES channels; with --flat-final its fitted snapshot holds the flat
// block too, so that it loads as a whole design; not with --atoms, whose netlist gets no fitted snapshot).
// korvane_sample --report DIR: prints the snapshots and partitions stored in DIR's project. korvane_sample
// --masks DIR: prints the route masks of DIR's fitted snapshot: each routed net's wires with their regions,
// and how many routing elements each region holds. korvane_sample --pr-checks DIR: prints the
// programming-file identifiers and boundary-port findings of the reconfigurable partitions of DIR's fitted
// snapshot.
#include <cstdlib>
#include <iostream>
#include <string>

#include "sample_design.h"
#include "sample_masks.h"
#include "sample_pr_checks.h"

namespace {
int usage() {
    std::cerr
        << "usage: korvane_sample DIR [--atoms N] [--revision NAME] [--lvds] [--flat-final] [--pr-regions] "
           "[--part NAME] [--hps-handoff FILE] [--settings FILE]\n"
           "       korvane_sample --report DIR\n"
           "       korvane_sample --masks DIR\n"
           "       korvane_sample --pr-checks DIR\n";
    return 2;
}
}  // namespace

int main(int argc, char** argv) {
    std::string dir;
    bool report = false;
    bool masks = false;
    bool pr_checks = false;
    SAMPLE_OPTIONS options;
    for (int i = 1; i < argc; ++i) {
        std::string word = argv[i];
        if (word == "--report") {
            report = true;
        } else if (word == "--masks") {
            masks = true;
        } else if (word == "--pr-checks") {
            pr_checks = true;
        } else if (word == "--atoms" && i + 1 < argc) {
            char* end = nullptr;
            long long n = std::strtoll(argv[++i], &end, 10);
            if (end == nullptr || *end != '\0' || n < 0)
                return usage();
            options.generated_atoms = static_cast<size_t>(n);
        } else if (word == "--lvds") {
            options.lvds_channels = true;
        } else if (word == "--flat-final") {
            options.flat_final = true;
        } else if (word == "--pr-regions") {
            options.pr_regions = true;
        } else if (word == "--part" && i + 1 < argc) {
            options.part = argv[++i];
        } else if (word == "--hps-handoff" && i + 1 < argc) {
            options.hps_handoff_file = argv[++i];
        } else if (word == "--settings" && i + 1 < argc) {
            options.settings_file = argv[++i];
        } else if (word == "--revision" && i + 1 < argc) {
            options.revision = argv[++i];
        } else if (!word.empty() && word[0] != '-' && dir.empty()) {
            dir = word;
        } else {
            return usage();
        }
    }
    // A generated netlist gets no fitted snapshot to hold the flat block.
    if (dir.empty() || (options.flat_final && options.generated_atoms != 0))
        return usage();
    if (masks)
        return sample_report_masks(dir, std::cout, std::cerr) ? 0 : 1;
    if (pr_checks)
        return sample_report_pr_checks(dir, std::cout, std::cerr) ? 0 : 1;
    bool ok = report ? sample_report_project(dir, std::cout, std::cerr)
                     : sample_write_project(dir, options, std::cerr);
    return ok ? 0 : 1;
}
