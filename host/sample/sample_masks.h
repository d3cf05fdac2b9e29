// The route masks of the sample project: its floorplan's regions on its device, and how many routing
// elements each region's mask holds.
#pragma once

#include <ostream>
#include <string>

// Opens the project of dir, makes its device current, builds the floorplan from the region settings
// of its partitions, loads the fitted snapshot's partitions as the chip's netlist with the routing
// stored in its top partition, and prints each routed net's wires with their regions and how many
// routing elements each region's mask owns. False (with the reason on err) when the project, its
// device or its fitted snapshot cannot be had.
bool sample_report_masks(const std::string& dir, std::ostream& out, std::ostream& err);
