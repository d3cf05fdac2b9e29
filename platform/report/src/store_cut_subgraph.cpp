// The atom-subgraph export.
#include "store_cut_subgraph.h"

#include <algorithm>
#include <ostream>
#include <vector>

// Two-space indentation keeps the output readable, and the added newline ends the last line, which
// dump itself leaves open.
void json::Writer::Write(const Object& document, std::ostream& out) {
    out << document.dump(2) << "\n";
}

namespace {

// Atom ids are narrowed to int before the look-up, so the sets must hold ids in that form.
bool chosen(const std::unordered_set<int>& ids, const CDB_ATOM_NODE* atom) {
    return ids.count(static_cast<int>(atom->get_id())) != 0;
}

// Gives one entry per input terminal, in terminal order. An unconnected input still gets an entry,
// with its source left null, so a reader can tell it from an input that was not exported.
json::Object export_inputs(const CDB_ATOM_NODE& atom, const std::unordered_set<int>& atoms,
                           CDB_TRAVERSE traversal) {
    json::Object inputs = json::Object::array();
    for (auto it = atom.begin_iterm(); it != atom.end_iterm(); ++it) {
        const CDB_ATOM_ITERM* term = *it;
        json::Object input{{"port", static_cast<int>(term->get_port_type())},
                           {"index", term->get_literal_index()},
                           {"source", nullptr}};
        // The traversal decides which output counts as the driver. The driver may lie outside the
        // chosen atoms, and "inside" tells the reader whether its id will be found in the exported
        // list.
        const CDB_ATOM_OTERM* source = term->get_source(traversal);
        if (source != nullptr && source->get_atom() != nullptr)
            input["source"] = json::Object{{"atom", source->get_atom()->get_id()},
                                           {"port", static_cast<int>(source->get_port_type())},
                                           {"index", source->get_literal_index()},
                                           {"inside", chosen(atoms, source->get_atom())}};
        inputs.push_back(std::move(input));
    }
    return inputs;
}

}  // namespace

json::Object CUT_ATOM_NETLIST_SUBGRAPH_IMPORT_EXPORT::filter_and_export_subgraph(
    const std::unordered_set<int>& atoms, const std::unordered_set<int>& with_inputs,
    const CDB_ATOM_NETLIST& netlist, CDB_TRAVERSE traversal) {
    // The chosen atoms are found wherever they sit, in a partition's netlist too; the traversal governs
    // only the fan-in reported.
    std::vector<const CDB_ATOM_NODE*> selected;
    for (const CDB_ATOM_NODE* atom : netlist.cnodes(CDB_TRAVERSE::FLATTEN))
        if (chosen(atoms, atom))
            selected.push_back(atom);
    // Sorting by id puts repeated pointers next to each other, which std::unique needs, and makes
    // the output order independent of the walk.
    std::sort(selected.begin(), selected.end(),
              [](const CDB_ATOM_NODE* a, const CDB_ATOM_NODE* b) { return a->get_id() < b->get_id(); });
    // A walk may meet an atom more than once; it is exported once.
    selected.erase(std::unique(selected.begin(), selected.end()), selected.end());

    json::Object list = json::Object::array();
    for (const CDB_ATOM_NODE* atom : selected) {
        json::Object outputs = json::Object::array();
        for (auto it = atom->begin_oterm(); it != atom->end_oterm(); ++it)
            outputs.push_back(json::Object{{"port", static_cast<int>((*it)->get_port_type())},
                                           {"index", (*it)->get_literal_index()},
                                           {"name", (*it)->get_string_hpath()}});
        // An atom without a placement reports location -1. The index is read only after is_placed
        // has confirmed there is one.
        json::Object entry{
            {"id", atom->get_id()},
            {"name", atom->get_string_hpath()},
            {"type", static_cast<int>(atom->get_atom_type())},
            {"kind", atom->get_atom_basic_type_debug_string()},
            {"location", atom->is_placed() ? static_cast<int64_t>(atom->get_location_index()) : -1},
            {"outputs", std::move(outputs)}};
        // The "inputs" key is absent, not empty, for an atom outside with_inputs. An id listed in
        // with_inputs alone exports nothing, because only atoms chosen through the first set reach
        // this loop.
        if (chosen(with_inputs, atom))
            entry["inputs"] = export_inputs(*atom, atoms, traversal);
        list.push_back(std::move(entry));
    }
    return json::Object{{"atoms", std::move(list)}};
}
