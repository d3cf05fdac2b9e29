// Compiler utility library: the export of a part of the atom netlist as one JSON document.
//
// Stand-in model: the document is an object with the member "atoms", the chosen atoms of the netlist
// (walked with the given traversal) in ascending id order. Each atom is an object with "id", "name"
// (its full hierarchical name), "type" (its atom type), "kind" (its basic type's debug text),
// "location" (its location index, -1 unplaced) and "outputs" (per valid output term "port", "index" and
// "name"). An atom of the second set also has "inputs": per valid input term "port", "index" and
// "source", the driver (its "atom", "port", "index" and "inside", whether the driving atom is chosen
// too) or null when the term is undriven. Ids that name no atom of the walk are ignored.
#pragma once

#include <nlohmann/json.hpp>

#include <iosfwd>
#include <unordered_set>

#include "store_cdb_atom.h"

namespace json {
// A JSON object; members keep the order they were added in.
using Object = nlohmann::ordered_json;

class Writer {
  public:
    // Writes the document as indented text.
    static void Write(const Object& document, std::ostream& out);
};
}  // namespace json

class CUT_ATOM_NETLIST_SUBGRAPH_IMPORT_EXPORT {
  public:
    // The atoms of the first set, those inside black boxes' child netlists included, with the fan-in
    // (sources found with the traversal) of those also in the second set.
    static json::Object filter_and_export_subgraph(const std::unordered_set<int>& atoms,
                                                   const std::unordered_set<int>& with_inputs,
                                                   const CDB_ATOM_NETLIST& netlist, CDB_TRAVERSE traversal);
};
