// The stand-in fitter's work on a loaded design: placement of atoms on the die's sites and routing of
// nets over the die's routing graph into the chip-wide routing (fitting proper is outside the system).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "devstore_dev.h"

class CDB_ATOM_NETLIST;
class CDB_ATOM_NODE;
class CDB_CHIP_DB_ENTRY;
class DYGR_BLACKLISTING;
class DYGR_DIE_INFO;

// A rectangle of the die, both corners inclusive.
struct SAMPLE_FIT_BOX {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    bool contains(int x, int y) const { return x >= x1 && x <= x2 && y >= y1 && y <= y2; }
};

// A region value "x1 y1 x2 y2" (corners in either order); nothing when it is not four integers.
std::optional<SAMPLE_FIT_BOX> sample_fit_parse_region(const std::string& value);

// One partition's own netlist and its placement region, if it has one.
struct SAMPLE_FIT_PARTITION {
    CDB_ATOM_NETLIST* netlist = nullptr;
    std::optional<SAMPLE_FIT_BOX> region;
};

// The site types a leaf atom can take, in order of preference; none for black boxes, boundary ports
// and atoms the die has no site kind for.
std::vector<DEV_ELEMENT_ENUM> sample_fit_site_types(const CDB_ATOM_NODE& atom);

// Gives every unplaced leaf atom of the partitions' netlists the first free site of its type in site
// order: inside its partition's region when it has one, outside every other partition's region
// otherwise. Sites of atoms placed already and black-listed locations are not free. Returns the number
// of atoms placed; on failure (an atom without a free site) nothing is placed, the result is -1 and
// error names the atom.
int sample_fit_place(const std::vector<SAMPLE_FIT_PARTITION>& partitions, const DYGR_DIE_INFO& die,
                     const DYGR_BLACKLISTING* blacklist, std::string& error);

// Routes into the chip's routing every net driven by a leaf atom of the netlists that the routing does
// not hold yet: a tree from the driver through the die's wires to each leaf sink, across partition
// boundaries. A sink enters its site through the site's LAB input wire; a global (clock) sink is
// reached from the clock control, any other from the nearest router wire, both by the shortest walk
// back through the graph, over no black-listed element. Each net's wires also go into the chip's BLC (clock)
// or CRF network. Returns the number of nets routed; on failure (a sink not placed or not reachable) the chip
// is left as it was, the result is -1 and error names the net.
int sample_fit_route(const std::vector<const CDB_ATOM_NETLIST*>& netlists, const DYGR_DIE_INFO& die,
                     const DYGR_BLACKLISTING* blacklist, CDB_CHIP_DB_ENTRY& chip, std::string& error);
