/*
 * Checks the export of chosen atoms of a netlist to a JSON document. A small named netlist is
 * built in memory, sets of atom ids are passed to filter_and_export_subgraph, and the tests read
 * the document it returns or the text written from it. The first id set picks the atoms, the
 * second those whose inputs are listed with their drivers, and the traversal decides how far a
 * driver is followed across a partition.
 */
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <unordered_set>

#include "store_cut_subgraph.h"
#include "store_hdb.h"

namespace store_cut_subgraph_test {

// pad -> lc -> reg, and lc2 driven by pad; every atom named, lc and reg placed.
struct SUBGRAPH_NETLIST {
    // The namespace and the netlist must stay above the atoms: members are initialised in the
    // order of their declaration, and the initialisers of the atoms call add, which uses both.
    std::unique_ptr<HDB_NAMESPACE> ns = HDB_NAMESPACE::create("work", "top");
    CDB_ATOM_NETLIST netlist;
    CDB_ATOM_NODE* pad = add(CDB_ATOM_TYPE_IO_PAD, "din");
    CDB_ATOM_NODE* lc = add(CDB_ATOM_TYPE_LCELL_COMB, "u|lc");
    CDB_ATOM_NODE* reg = add(CDB_ATOM_TYPE_FF, "u|r");
    CDB_ATOM_NODE* lc2 = add(CDB_ATOM_TYPE_LCELL_COMB, "u|lc2");

    SUBGRAPH_NETLIST() {
        pad->set_bit(CDB_ATOM_BIT_INPUT_PIN);
        lc->set_location(0, 2);
        reg->set_location(0, 0);
        cdb_connect(pad->get_output_term_by_type(DB_PORT_COMBOUT), lc->get_input_term_by_type(DB_PORT_DATAA));
        cdb_connect(pad->get_output_term_by_type(DB_PORT_COMBOUT),
                    lc2->get_input_term_by_type(DB_PORT_DATAA));
        cdb_connect(lc->get_output_term_by_type(DB_PORT_COMBOUT),
                    reg->get_input_term_by_type(DB_PORT_DATA_IN));
    }
    // Gives the new atom's name to each of its output terms as well, which is where the names of
    // the exported outputs come from.
    CDB_ATOM_NODE* add(CDB_ATOM_TYPE type, const std::string& path) {
        CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(type);
        netlist.add_node(atom);
        HDB_INSTANCE_NAME* name = ns->create_instance_name_from_path(path);
        atom->set_instance_name(name);
        for (auto it = atom->begin_oterm(); it != atom->end_oterm(); ++it)
            (*it)->set_instance_name(name);
        return atom;
    }
    static int id(const CDB_ATOM_NODE* atom) { return static_cast<int>(atom->get_id()); }
};

// The input entry of the term of the port type in an exported atom; null when there is none.
const json::Object* input_of(const json::Object& atom, DB_INPUT_PORT_TYPE port) {
    for (const json::Object& input : atom.at("inputs"))
        if (input.at("port") == static_cast<int>(port))
            return &input;
    return nullptr;
}

}  // namespace store_cut_subgraph_test

using store_cut_subgraph_test::SUBGRAPH_NETLIST;

TEST(StoreCutSubgraph, ChosenAtomsInIdOrderWithTheFanInOfTheSecondSet) {
    SUBGRAPH_NETLIST n;
    const int lc = SUBGRAPH_NETLIST::id(n.lc), reg = SUBGRAPH_NETLIST::id(n.reg);
    // The set has no order of its own. lc is expected first because it was created before reg and
    // has the lower id.
    const std::unordered_set<int> atoms{reg, lc, 999999};  // an id of no atom is ignored
    const json::Object document = CUT_ATOM_NETLIST_SUBGRAPH_IMPORT_EXPORT::filter_and_export_subgraph(
        atoms, atoms, n.netlist, CDB_TRAVERSE::LOCAL);
    ASSERT_EQ(document.size(), 1u);
    const json::Object& list = document.at("atoms");
    ASSERT_EQ(list.size(), 2u);
    const json::Object& first = list[0];
    const json::Object& second = list[1];
    EXPECT_EQ(first.at("id"), lc);
    EXPECT_EQ(first.at("name"), n.lc->get_string_hpath());
    EXPECT_EQ(first.at("type"), static_cast<int>(CDB_ATOM_TYPE_LCELL_COMB));
    EXPECT_EQ(first.at("kind"), n.lc->get_atom_basic_type_debug_string());
    EXPECT_EQ(first.at("location"), 2);
    EXPECT_EQ(second.at("id"), reg);
    EXPECT_EQ(second.at("location"), 0);

    // Drivers inside and outside the chosen atoms; an undriven input has none.
    const json::Object* from_pad = store_cut_subgraph_test::input_of(first, DB_PORT_DATAA);
    ASSERT_NE(from_pad, nullptr);
    EXPECT_EQ(from_pad->at("index"), 0);
    // pad was not chosen, yet it is still named as the driver; "inside" tells the two cases apart.
    EXPECT_EQ(from_pad->at("source"), (json::Object{{"atom", SUBGRAPH_NETLIST::id(n.pad)},
                                                    {"port", static_cast<int>(DB_PORT_COMBOUT)},
                                                    {"index", 0},
                                                    {"inside", false}}));
    const json::Object* from_lc = store_cut_subgraph_test::input_of(second, DB_PORT_DATA_IN);
    ASSERT_NE(from_lc, nullptr);
    EXPECT_EQ(from_lc->at("source").at("atom"), lc);
    EXPECT_TRUE(from_lc->at("source").at("inside"));
    // An undriven input keeps its entry and has a null source, so the entry itself must be found.
    const json::Object* clock = store_cut_subgraph_test::input_of(second, DB_PORT_CLK);
    ASSERT_NE(clock, nullptr);
    EXPECT_TRUE(clock->at("source").is_null());

    // Outputs by term, named after the term.
    const json::Object& out = first.at("outputs").at(0);
    EXPECT_EQ(out.at("name"), n.lc->get_output_term_by_type(DB_PORT_COMBOUT)->get_string_hpath());
}

TEST(StoreCutSubgraph, OnlyTheSecondSetCarriesInputsAndNothingChosenIsAnEmptyList) {
    SUBGRAPH_NETLIST n;
    const std::unordered_set<int> atoms{SUBGRAPH_NETLIST::id(n.lc), SUBGRAPH_NETLIST::id(n.reg)};
    const json::Object document = CUT_ATOM_NETLIST_SUBGRAPH_IMPORT_EXPORT::filter_and_export_subgraph(
        atoms, {SUBGRAPH_NETLIST::id(n.reg)}, n.netlist, CDB_TRAVERSE::LOCAL);
    // Index 0 is lc and index 1 is reg, by id. For an atom outside the second set the key is
    // absent, not an empty list.
    EXPECT_FALSE(document.at("atoms").at(0).contains("inputs"));
    EXPECT_TRUE(document.at("atoms").at(1).contains("inputs"));

    const json::Object none = CUT_ATOM_NETLIST_SUBGRAPH_IMPORT_EXPORT::filter_and_export_subgraph(
        {}, {}, n.netlist, CDB_TRAVERSE::LOCAL);
    // The "atoms" key stays even when nothing was chosen, so a reader can rely on it.
    EXPECT_EQ(none, (json::Object{{"atoms", json::Object::array()}}));
    std::ostringstream text;
    json::Writer::Write(none, text);
    EXPECT_EQ(text.str(), "{\n  \"atoms\": []\n}\n");
}

TEST(StoreCutSubgraph, TheWrittenTextReadsBackAsTheDocument) {
    SUBGRAPH_NETLIST n;
    const std::unordered_set<int> atoms{SUBGRAPH_NETLIST::id(n.pad), SUBGRAPH_NETLIST::id(n.lc2)};
    const json::Object document = CUT_ATOM_NETLIST_SUBGRAPH_IMPORT_EXPORT::filter_and_export_subgraph(
        atoms, atoms, n.netlist, CDB_TRAVERSE::LOCAL);
    // pad is at index 0 because it was created before lc2. The netlist gives neither of them a
    // location, and that is written as -1.
    EXPECT_EQ(document.at("atoms").at(0).at("location"), -1);  // unplaced
    std::ostringstream text;
    json::Writer::Write(document, text);
    EXPECT_EQ(json::Object::parse(text.str()), document);
}

TEST(StoreCutSubgraph, AtomsInsideAPartitionAreChosenAndTheTraversalGovernsOnlyTheirFanIn) {
    // Black box u in the top netlist, driven by pad; its child netlist: boundary port d (port 0) -> u|lc.
    SUBGRAPH_NETLIST n;
    // The cast is valid because the node is created with the black box type.
    CDB_ATOM_BLACKBOX* box = static_cast<CDB_ATOM_BLACKBOX*>(n.add(CDB_ATOM_TYPE_BLACKBOX, "u"));
    ASSERT_EQ(box->add_port("d", CDB_PORT_INPUT), 0);
    cdb_connect(n.pad->get_output_term_by_type(DB_PORT_COMBOUT), box->get_iterm_of_port(0));
    // Declared before the child netlist, which keeps a pointer to it, so the namespace is
    // destroyed after the netlist.
    const std::unique_ptr<HDB_NAMESPACE> child_ns = HDB_NAMESPACE::create("u", "u");
    CDB_ATOM_NETLIST child;
    child.set_namespace(child_ns.get());
    CDB_ATOM_BOUNDARY_PORT* port = CDB_ATOM_FACTORY::create_boundary_port(CDB_PORT_INPUT, 0);
    child.add_node(port);
    port->set_instance_name(child_ns->get_root()->create_child("d"));
    CDB_ATOM_NODE* inner = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_LCELL_COMB);
    child.add_node(inner);
    inner->set_instance_name(child_ns->get_root()->create_child("lc"));
    cdb_connect(port->get_data_oterm(), inner->get_input_term_by_type(DB_PORT_DATAA));
    box->set_child_netlist(&child);

    // The two atoms live in different netlists, inner in the child and reg in the top one, though
    // only the top netlist is passed to the export. Both must be found with either traversal.
    const std::unordered_set<int> atoms{SUBGRAPH_NETLIST::id(inner), SUBGRAPH_NETLIST::id(n.reg)};
    // LOCAL stops at the child's own boundary port, while FLATTEN goes on through port 0 of the
    // box to pad, which drives it from outside.
    const struct {
        CDB_TRAVERSE traversal;
        const CDB_ATOM_NODE* source;
    } cases[] = {{CDB_TRAVERSE::LOCAL, port}, {CDB_TRAVERSE::FLATTEN, n.pad}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.traversal));
        const json::Object document = CUT_ATOM_NETLIST_SUBGRAPH_IMPORT_EXPORT::filter_and_export_subgraph(
            atoms, atoms, n.netlist, c.traversal);
        const json::Object& list = document.at("atoms");
        ASSERT_EQ(list.size(), 2u);
        // Looks the atom up by id, so the test assumes no order between ids of the two netlists.
        const json::Object& exported = list[0].at("id") == SUBGRAPH_NETLIST::id(inner) ? list[0] : list[1];
        EXPECT_EQ(exported.at("id"), SUBGRAPH_NETLIST::id(inner));
        const json::Object* data = store_cut_subgraph_test::input_of(exported, DB_PORT_DATAA);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->at("source").at("atom"), SUBGRAPH_NETLIST::id(c.source));
    }
    // The child is declared after the top netlist and so is destroyed before it. Detaching it
    // keeps the box from holding a pointer to a netlist that is gone.
    box->set_child_netlist(nullptr);
}
