// The route masks of the sample project: its floorplan's regions on its device, and how many routing
// elements each region's mask holds.
#pragma once

#include <ostream>
#include <string>

// Opens the project of dir, makes its device current, builds the floorplan from the region settings
// of its partitions, fits a chip with one routed static net (its CRF network and stitched network)
// and prints the routing elements each region's mask owns. False (with the reason on err)
// when the project or its device cannot be had.
bool sample_report_masks(const std::string& dir, std::ostream& out, std::ostream& err);
