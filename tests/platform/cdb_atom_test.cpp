/*
 * Checks an in-memory atom netlist: walks over its hierarchy, sources and fan-outs across a black
 * box, lookup by id, its file format, and term storage across threads. The hierarchy tests start
 * from a fresh DESIGN, which links a small child netlist below a box of the top one, and they
 * compare results with atoms picked from it. The file tests write such netlists to streams, read
 * them back, and then resolve names or link the pair again, since a netlist read from a file has
 * neither. The thread tests use generated LUT chains, whose links can be recomputed from the atom
 * positions alone.
 */
#include <gtest/gtest.h>

#include <barrier>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "atom_atmx.h"
#include "core_err.h"
#include "devstore_dmgr.h"
#include "kdb_test_model.h"
#include "on_threads.h"
#include "store_cdb_atom.h"
#include "store_cdb_mgr.h"
#include "store_pdb.h"
#include "testkit.h"

namespace cdb_atom_test {

// A top netlist with a black box U standing for a child partition:
//   top:   in_a (input pin) -> U.d, L1.datab;  U.q -> L1.dataa;  L1 -> out_z (output pin);  U.clk <- clk
//   child: P0 (input, port 0) -> C1 -> R.d;  P2 (input, port 2, global clock) -> R.clk;  R -> P1 (output, 1)
struct DESIGN {
    // Members are destroyed in reverse order, so the child netlist goes before the top one, and
    // both go before the namespaces that hold their atoms' names.
    std::unique_ptr<HDB_NAMESPACE> top_ns = HDB_NAMESPACE::create("top", "top");
    std::unique_ptr<HDB_NAMESPACE> child_ns = HDB_NAMESPACE::create("u", "u");
    CDB_ATOM_NETLIST top, child;
    // Plain pointers to atoms that the netlists above own; the constructor sets them all.
    CDB_ATOM_NODE *in_a, *clk, *l1, *out_z, *c1, *r;
    CDB_ATOM_BLACKBOX* u;
    CDB_ATOM_BOUNDARY_PORT *p0, *p1, *p2;

    // Puts the atom in the netlist and names it below the root of that netlist's namespace. It
    // returns the base type, so callers that need a box or a boundary port cast the result back.
    CDB_ATOM_NODE* add(CDB_ATOM_NETLIST& netlist, HDB_NAMESPACE& ns, CDB_ATOM_NODE* atom, const char* name) {
        netlist.add_node(atom);
        atom->set_instance_name(ns.get_root()->create_child(name));
        return atom;
    }

    // Builds the top netlist, then the child, and links them last. The order in which atoms are
    // added is what the tests rely on for walks and for local_nodes(): in_a, clk, u, l1, out_z in
    // the top and d, clk, c1, r, q in the child.
    DESIGN() {
        top.set_namespace(top_ns.get());
        child.set_namespace(child_ns.get());
        in_a = add(top, *top_ns, CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_IO_PAD), "in_a");
        in_a->set_bit(CDB_ATOM_BIT_INPUT_PIN);
        clk = add(top, *top_ns, CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_IO_PAD), "clk");
        clk->set_bit(CDB_ATOM_BIT_INPUT_PIN);
        u = static_cast<CDB_ATOM_BLACKBOX*>(
            add(top, *top_ns, CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_BLACKBOX), "u"));
        // Ports are numbered in the order they are added. The child's boundary ports are created
        // with these same numbers, which is how the two sides find each other.
        EXPECT_EQ(u->add_port("d", CDB_PORT_INPUT), 0);
        EXPECT_EQ(u->add_port("q", CDB_PORT_OUTPUT), 1);
        EXPECT_EQ(u->add_port("clk", CDB_PORT_INPUT), 2);
        l1 = add(top, *top_ns, CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_LCELL_COMB), "l1");
        out_z = add(top, *top_ns, CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_IO_PAD), "out_z");
        out_z->set_bit(CDB_ATOM_BIT_OUTPUT_PIN);
        // The order of these two connections is the order in which the fan-out tests expect the
        // sinks of in_a: the box input first, then l1.
        cdb_connect(in_a->get_output_term(0), u->get_iterm_of_port(0));
        cdb_connect(in_a->get_output_term(0), l1->get_input_term(1));
        cdb_connect(clk->get_output_term(0), u->get_iterm_of_port(2));
        cdb_connect(u->get_oterm_of_port(1), l1->get_input_term(0));
        cdb_connect(l1->get_output_term(0), out_z->get_input_term(0));

        p0 = static_cast<CDB_ATOM_BOUNDARY_PORT*>(
            add(child, *child_ns, CDB_ATOM_FACTORY::create_boundary_port(CDB_PORT_INPUT, 0), "d"));
        // Port 2 is created before port 1, so pairing by position in the child would give a
        // different answer from pairing by index.
        p2 = static_cast<CDB_ATOM_BOUNDARY_PORT*>(
            add(child, *child_ns, CDB_ATOM_FACTORY::create_boundary_port(CDB_PORT_INPUT, 2), "clk"));
        c1 = add(child, *child_ns, CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_LCELL_COMB), "c1");
        r = add(child, *child_ns, CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_FF), "r");
        p1 = static_cast<CDB_ATOM_BOUNDARY_PORT*>(
            add(child, *child_ns, CDB_ATOM_FACTORY::create_boundary_port(CDB_PORT_OUTPUT, 1), "q"));
        cdb_connect(p0->get_data_oterm(), c1->get_input_term(0));
        cdb_connect(c1->get_output_term(0), r->get_input_term_by_type(DB_PORT_DATA_IN));
        cdb_connect(p2->get_data_oterm(), r->get_input_term_by_type(DB_PORT_CLK));
        r->get_input_term_by_type(DB_PORT_CLK)->set_global(true);
        cdb_connect(r->get_output_term(0), p1->get_data_iterm());
        // From here on, walks and lookups that start in the top can reach the child's atoms.
        u->set_child_netlist(&child);
    }
};

// Gives the instance names in the order visited. Names may repeat across netlists: "clk" is both a
// pad of the top and a boundary port of the child.
std::vector<std::string> walk(const CDB_ATOM_NETLIST& netlist, CDB_TRAVERSE traversal) {
    std::vector<std::string> names;
    for (const CDB_ATOM_NODE* atom : netlist.cnodes(traversal))
        names.push_back(atom->get_instance_name()->get_name());
    return names;
}

// Collects the flattened fan-out by stepping from one term to the next, with no iterator object to
// remember the position. The traversal must be passed again at each step. The result is compared
// with that of cfanout().
std::vector<const CDB_ATOM_ITERM*> stateless_fanout(const CDB_ATOM_OTERM* term) {
    std::vector<const CDB_ATOM_ITERM*> out;
    for (CDB_ATOM_ITERM* t = term->get_first_fanout(CDB_TRAVERSE::FLATTEN); t != nullptr;
         t = t->get_next_fanout(CDB_TRAVERSE::FLATTEN))
        out.push_back(t);
    return out;
}

TEST(CdbAtomNetlist, TraversalsVisitTheRightAtomsInOrder) {
    DESIGN d;
    using V = std::vector<std::string>;
    // A local walk stays in the starting netlist and shows the box itself.
    EXPECT_EQ(walk(d.top, CDB_TRAVERSE::LOCAL), (V{"in_a", "clk", "u", "l1", "out_z"}));
    // The black box gives way to its child's leaf atoms; the child's boundary ports are not visited.
    EXPECT_EQ(walk(d.top, CDB_TRAVERSE::FLATTEN), (V{"in_a", "clk", "c1", "r", "l1", "out_z"}));
    // Box, boundary ports and leaf atoms all appear, with the child's five atoms directly after
    // their box: 5 + 5 = 10 names.
    EXPECT_EQ(walk(d.top, CDB_TRAVERSE::EVERY_NODE),
              (V{"in_a", "clk", "u", "d", "clk", "c1", "r", "q", "l1", "out_z"}));
    // Boundary ports count in the netlist the walk starts in.
    EXPECT_EQ(walk(d.child, CDB_TRAVERSE::FLATTEN), (V{"d", "clk", "c1", "r", "q"}));
    // Five atoms of the top, less the box, plus c1 and r from the child: 5 - 1 + 2 = 6.
    EXPECT_EQ(d.top.size(CDB_TRAVERSE::FLATTEN), 6u);

    // A black box whose child netlist is empty, or missing, is visited like any atom.
    CDB_ATOM_NETLIST empty;
    // Giving the box another child also unlinks the previous one.
    d.u->set_child_netlist(&empty);
    EXPECT_EQ(walk(d.top, CDB_TRAVERSE::FLATTEN), (V{"in_a", "clk", "u", "l1", "out_z"}));
    d.u->set_child_netlist(nullptr);
    EXPECT_EQ(walk(d.top, CDB_TRAVERSE::EVERY_NODE), (V{"in_a", "clk", "u", "l1", "out_z"}));
    // The link is kept on both sides, so the former child must no longer name the box as its
    // parent.
    EXPECT_EQ(d.child.get_parent_blackbox(), nullptr);
}

// Directions turn round at the boundary: an input of the box corresponds to the output term of a
// child's input port, because inside the child that port is a driver. For box outputs it is the
// other way about.
TEST(CdbAtomNetlist, EquivalentTermsPairBlackBoxPortsWithBoundaryPortsByIndex) {
    DESIGN d;
    EXPECT_EQ(d.child.get_parent_blackbox(), d.u);
    EXPECT_EQ(cdb_hier_get_equivalent_oterm(d.u->get_iterm_of_port(0)), d.p0->get_data_oterm());
    EXPECT_EQ(cdb_hier_get_equivalent_iterm(d.p0->get_data_oterm()), d.u->get_iterm_of_port(0));
    EXPECT_EQ(cdb_hier_get_equivalent_iterm(d.u->get_oterm_of_port(1)), d.p1->get_data_iterm());
    EXPECT_EQ(cdb_hier_get_equivalent_oterm(d.p1->get_data_iterm()), d.u->get_oterm_of_port(1));
    EXPECT_EQ(d.u->get_index(d.u->get_iterm_of_port(2)), 2);
    EXPECT_EQ(d.u->get_port_by_index(2)->get_name(), "clk");
    // A term that is not on the box yields -1 and raises no error.
    EXPECT_EQ(d.u->get_index(d.l1->get_input_term(0)), -1);
    // Plain terms have no equivalent, nor does a box without child.
    EXPECT_EQ(cdb_hier_get_equivalent_oterm(d.l1->get_input_term(0)), nullptr);
    // Unlinking removes the equivalence from both sides, as the next two checks show from the box
    // and from the port.
    d.u->set_child_netlist(nullptr);
    EXPECT_EQ(cdb_hier_get_equivalent_oterm(d.u->get_iterm_of_port(0)), nullptr);
    EXPECT_EQ(cdb_hier_get_equivalent_iterm(d.p0->get_data_oterm()), nullptr);
}

// Follows nets through the box in both directions, comparing the local answers, which stop at the
// box, with the flattened ones.
TEST(CdbAtomNetlist, SourcesAndFanoutsCrossBoundariesWithFlatten) {
    DESIGN d;
    CDB_ATOM_ITERM* l1_a = d.l1->get_input_term(0);
    EXPECT_EQ(l1_a->get_source(), d.u->get_oterm_of_port(1));
    // The path goes from box output 1 to boundary port p1 and on to that port's source inside the
    // child, the register.
    EXPECT_EQ(l1_a->get_source(CDB_TRAVERSE::FLATTEN), d.r->get_output_term(0));
    // The opposite direction: c1 is fed by p0, which stands for box input 0, which in_a drives in
    // the top.
    EXPECT_EQ(d.c1->get_input_term(0)->get_source(CDB_TRAVERSE::FLATTEN), d.in_a->get_output_term(0));
    // The helper crosses the boundary without being given a traversal.
    EXPECT_EQ(cdb_hier_get_source_oterm(d.r->get_input_term_by_type(DB_PORT_CLK)), d.clk->get_output_term(0));

    const CDB_ATOM_OTERM* a = d.in_a->get_output_term(0);
    using T = std::vector<const CDB_ATOM_ITERM*>;
    EXPECT_EQ(a->cfanout(CDB_TRAVERSE::LOCAL), (T{d.u->get_iterm_of_port(0), d.l1->get_input_term(1)}));
    // The box input is replaced in place by what it feeds inside the child, so c1 comes first,
    // where the box input stood.
    T flat{d.c1->get_input_term(0), d.l1->get_input_term(1)};
    EXPECT_EQ(a->cfanout(CDB_TRAVERSE::FLATTEN), flat);
    EXPECT_EQ(stateless_fanout(a), flat);
    // Out of the child: the register drives the box output's fan-out in the parent.
    const CDB_ATOM_OTERM* q = d.r->get_output_term(0);
    // The boundary port p1 is not reported as a sink; the walk passes through it to the sink of
    // box output 1.
    EXPECT_EQ(q->cfanout(CDB_TRAVERSE::FLATTEN), (T{d.l1->get_input_term(0)}));
    EXPECT_TRUE(q->has_fanout_exactly(1, CDB_TRAVERSE::FLATTEN));
    // The flattened fan-out is exactly two, and the comparison is strict.
    EXPECT_FALSE(a->has_fanout_greater_than(2, CDB_TRAVERSE::FLATTEN));
    // An input whose equivalent has no fan-out is visited itself.
    cdb_disconnect(d.c1->get_input_term(0));
    // Port p0 now drives nothing, so the walk has nothing to put in place of the box input and
    // reports that input.
    EXPECT_EQ(a->cfanout(CDB_TRAVERSE::FLATTEN), (T{d.u->get_iterm_of_port(0), d.l1->get_input_term(1)}));
    // Distinct atoms: an atom driven on two inputs counts once; the box counts as an atom.
    cdb_connect(d.in_a->get_output_term(0), d.l1->add_iterm(static_cast<DB_INPUT_PORT_TYPE>(40)));
    // Three sink terms: box input 0, l1 input 1 and the input just added to l1. They sit on two
    // atoms, u and l1, hence the 2 on the next line.
    EXPECT_EQ(a->count_fanouts(CDB_TRAVERSE::FLATTEN), 3u);
    EXPECT_EQ(a->get_number_of_fanout_nodes(CDB_TRAVERSE::FLATTEN), 2u);
    EXPECT_EQ(q->get_number_of_fanout_nodes(CDB_TRAVERSE::FLATTEN), 1u);
    EXPECT_EQ(q->get_number_of_fanout_nodes(CDB_TRAVERSE::LOCAL), 1u);  // the child's boundary port
}

// Steps through the three sources of a family in order: no device at all, a current device, then a
// chip entry that overrides the device.
TEST(CdbAtomNetlist, AnAtomsFamilyIsItsChipEntrysElseTheCurrentDevicesElseNone) {
    DESIGN d;
    // Holds only while no device is current, so a test that creates one has to destroy it again.
    EXPECT_EQ(d.l1->get_device_family(), DEV_FAMILY_NONE);
    ASSERT_TRUE(DMGR_UTILITY::create_device(static_cast<DEV_PART_ENUM>(3)));
    EXPECT_EQ(d.l1->get_device_family(), 28);
    CDB_CHIP_DB_ENTRY chip;
    chip.set_internal_family_enum(static_cast<DEV_FAMILY_ENUM>(48));
    d.l1->set_chip_db_entry(&chip);
    EXPECT_EQ(d.l1->get_device_family(), 48);
    // Cleared because the entry is a local object that is destroyed before the design is.
    d.l1->set_chip_db_entry(nullptr);
    // The current device is not part of the design and would otherwise stay behind for later
    // tests.
    DMGR_UTILITY::destroy_device();
}

// Which bits an atom accepts depends on its type: the LUT takes the wire-LUT bit, the register
// does not.
TEST(CdbAtomNetlist, BitsIdsAndLocations) {
    DESIGN d;
    EXPECT_TRUE(d.l1->bit_is_legal(CDB_ATOM_BIT_PR_WIRE_LUT));
    EXPECT_FALSE(d.r->bit_is_legal(CDB_ATOM_BIT_PR_WIRE_LUT));
    d.l1->set_bit(CDB_ATOM_BIT_PR_WIRE_LUT);
    EXPECT_TRUE(d.l1->test_bit(CDB_ATOM_BIT_PR_WIRE_LUT));
    // Setting an illegal bit raises an internal error whose text is the condition that failed.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(d.r->set_bit(CDB_ATOM_BIT_PR_WIRE_LUT)), "bit_is_legal(bit)");
    // An atom without a location reports an index of all ones, not zero.
    EXPECT_EQ(d.r->get_location_index(), 0xffffffffu);
    EXPECT_FALSE(d.r->is_placed());

    // Ids grow in the order of creation.
    EXPECT_LT(d.in_a->get_id(), d.out_z->get_id());
    std::vector<std::pair<CDB_ATOM_ID, CDB_ATOM_ID>> renamed;
    CDB_ATOM_ID next = 1000;
    // Renumbers the top's own atoms in local order and reports each old and new id. The counter is
    // passed by reference and ends one past the last id used: five atoms from 1000 take 1000 to
    // 1004 and leave 1005. The child's atoms are not renumbered, or more than five pairs would be
    // reported.
    d.top.reindex_ids(next, [&](CDB_ATOM_ID o, CDB_ATOM_ID n) { renamed.emplace_back(o, n); });
    EXPECT_EQ(next, 1005u);
    ASSERT_EQ(renamed.size(), 5u);
    EXPECT_EQ(renamed[2].second, 1002u);
    EXPECT_EQ(d.top.get_atom_by_id(1002), d.u);
    // The old id must stop working, otherwise a lookup would find the same atom under two ids.
    EXPECT_EQ(d.top.get_atom_by_id(renamed[2].first), nullptr);
    EXPECT_TRUE(d.top.sanity_check(0));
    EXPECT_TRUE(d.top.get_own_all_nodes());
}

// Lookup reaches down through boxes to any depth, so changes made in a lower netlist must show in
// the answers of those above it. The test asks the same questions before and after each kind of
// change: adding, deleting, renumbering, unlinking, relinking and destroying.
TEST(CdbAtomNetlist, LookupByIdAnswersForAtomsOfChildNetlistsAndFollowsTheirChanges) {
    DESIGN d;
    // The top answers for the atoms below its black box; a child does not answer for its parent's.
    for (const CDB_ATOM_NODE* atom :
         {d.in_a, static_cast<CDB_ATOM_NODE*>(d.u), d.c1, d.r, static_cast<CDB_ATOM_NODE*>(d.p1)})
        EXPECT_EQ(d.top.get_atom_by_id(atom->get_id()), atom);
    EXPECT_EQ(d.child.get_atom_by_id(d.r->get_id()), d.r);
    EXPECT_EQ(d.child.get_atom_by_id(d.l1->get_id()), nullptr);

    // A grandchild below a box of the child, then changes made below: the top's answers follow.
    CDB_ATOM_NETLIST grandchild;
    auto* box = static_cast<CDB_ATOM_BLACKBOX*>(CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_BLACKBOX));
    d.child.add_node(box);
    box->set_child_netlist(&grandchild);
    CDB_ATOM_NODE* deep = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_FF);
    // The id is taken now because the atom is deleted further down and must not be read after
    // that.
    const CDB_ATOM_ID deep_id = deep->get_id();
    EXPECT_EQ(d.top.get_atom_by_id(deep_id), nullptr);
    // The atom is added to a netlist that is already linked two levels below the top, so the top
    // has to learn of it without a new link being made.
    grandchild.add_node(deep);
    EXPECT_EQ(d.top.get_atom_by_id(deep_id), deep);
    EXPECT_EQ(d.child.get_atom_by_id(deep_id), deep);
    grandchild.delete_node(deep);
    EXPECT_EQ(d.top.get_atom_by_id(deep_id), nullptr);

    const CDB_ATOM_ID old_c1 = d.c1->get_id();
    CDB_ATOM_ID next = 5000;
    // The callback may be empty. The atom c1 is third in the child, so it goes from its old id to
    // 5002.
    d.child.reindex_ids(next, {});
    EXPECT_EQ(d.top.get_atom_by_id(old_c1), nullptr);
    EXPECT_EQ(d.top.get_atom_by_id(d.c1->get_id()), d.c1);

    // Unlinking hides the child's atoms from the top but leaves the child and its atoms intact, so
    // linking it again brings the same answers back.
    d.u->set_child_netlist(nullptr);
    EXPECT_EQ(d.top.get_atom_by_id(d.c1->get_id()), nullptr);
    d.u->set_child_netlist(&d.child);
    EXPECT_EQ(d.top.get_atom_by_id(d.c1->get_id()), d.c1);
    // A child netlist destroyed before its parent leaves no stale answer behind.
    {
        CDB_ATOM_NETLIST brief;
        CDB_ATOM_NODE* gone = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_FF);
        brief.add_node(gone);
        // Takes the place of d.child, which is thereby unlinked until the last line of the test.
        d.u->set_child_netlist(&brief);
        EXPECT_EQ(d.top.get_atom_by_id(gone->get_id()), gone);
    }
    // Destroying the netlist cleared the box's pointer to it.
    EXPECT_EQ(d.u->get_child_netlist(), nullptr);
    EXPECT_EQ(d.top.get_atom_by_id(d.c1->get_id()), nullptr);
    d.u->set_child_netlist(&d.child);
}

// A net may not join atoms of two netlists directly; it has to pass through a box port and its
// boundary port. The error text is the condition that failed.
TEST(CdbAtomNetlist, ConnectionsStayInsideOneNetlist) {
    DESIGN d;
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(cdb_connect(d.in_a->get_output_term(0), d.c1->get_input_term(1))),
              "source->get_atom()->get_parent_netlist() == sink->get_atom()->get_parent_netlist()");
}

// Writes both netlists and reads them back in two stages. First the names are just stored paths,
// then a namespace is supplied and the paths become instance names.
TEST(CdbAtomNetlistFile, WritesAndReadsBackEqualWithNamesResolvedLater) {
    DESIGN d;
    // The next lines give the file values that differ from the defaults: a mask that needs all 64
    // bits, a location, a tied input and a name on a term.
    d.l1->get_output_term(0)->set_lutmask(0xdeadbeefcafef00dull);
    d.l1->set_location(644, 1234);
    d.l1->get_input_term(3)->tie_to_gnd();
    d.r->get_output_term(0)->set_instance_name(d.child_ns->get_root()->create_child("r_q"));
    // Comes after the edits above. Writing and comparing have to work on a netlist in this state
    // too.
    d.top.set_modifiable(false);
    for (CDB_ATOM_NETLIST* netlist : {&d.top, &d.child}) {
        std::stringstream file;
        cdb_write_atom_netlist(*netlist, file, "n.katm");
        auto back = cdb_read_atom_netlist(file, "n.katm");
        EXPECT_TRUE(back->has_unresolved_names());
        // Until then an atom or term read has a path and no instance name.
        for (size_t i = 0; i < back->local_nodes().size(); ++i) {
            const CDB_ATOM_NODE* atom = back->local_nodes()[i];
            EXPECT_EQ(atom->get_instance_name(), nullptr);
            EXPECT_FALSE(atom->is_instance_name_unique());
            // A path is kept exactly for those atoms that had a name when written.
            EXPECT_EQ(back->get_unresolved_name(atom).empty(),
                      netlist->local_nodes()[i]->get_instance_name() == nullptr);
            for (const CDB_ATOM_OTERM* term : atom->oterms())
                EXPECT_TRUE(term == nullptr || term->get_instance_name() == nullptr);
        }
        if (netlist == &d.child) {
            // Position 3 in the child is the register, whose output was named above.
            EXPECT_EQ(back->get_unresolved_name(back->local_nodes()[3]->get_output_term(0)), "r_q");
        }
        std::string why;
        // Equality must already hold here, with paths on one side and instance names on the other.
        EXPECT_TRUE(cdb_atom_netlists_equal(*netlist, *back, &why)) << why;
        // The names come back in a namespace of the same shape.
        auto ns = HDB_NAMESPACE::create("x", netlist->get_namespace()->get_root()->get_name());
        // Setting the namespace is what turns the stored paths into instance names. Its root
        // carries the same name as the original, so the full paths compare equal below.
        back->set_namespace(ns.get());
        EXPECT_FALSE(back->has_unresolved_names());
        EXPECT_TRUE(cdb_atom_netlists_equal(*netlist, *back, &why)) << why;
        EXPECT_EQ(back->local_nodes()[0]->get_hpath(), netlist->local_nodes()[0]->get_hpath());
        EXPECT_TRUE(back->sanity_check(0));
    }
}

// The files are written and read separately, and the box is given its child by hand. Pairing then
// works because the port indexes travel with each file.
TEST(CdbAtomNetlistFile, ReadBoxAndPortsPairAgainOnceLinked) {
    DESIGN d;
    std::stringstream top_file, child_file;
    cdb_write_atom_netlist(d.top, top_file, "top.katm");
    cdb_write_atom_netlist(d.child, child_file, "child.katm");
    auto top = cdb_read_atom_netlist(top_file, "top.katm");
    auto child = cdb_read_atom_netlist(child_file, "child.katm");
    // Stops the test here if the box is missing, since the next line takes the first element.
    ASSERT_EQ(top->blackboxes().size(), 1u);
    CDB_ATOM_BLACKBOX* box = top->blackboxes()[0];
    box->set_child_netlist(child.get());
    EXPECT_EQ(top->size(CDB_TRAVERSE::FLATTEN), 6u);
    const CDB_ATOM_NODE* in_a = top->local_nodes()[0];
    const CDB_ATOM_NODE* c1 = child->local_nodes()[2];
    // Passes through boundary port 0 and box port 0, so it fails if either index was lost in the
    // file.
    EXPECT_EQ(c1->get_input_term(0)->get_source(CDB_TRAVERSE::FLATTEN), in_a->get_output_term(0));
    EXPECT_EQ(box->get_port_by_index(1)->get_name(), "q");
    EXPECT_EQ(child->get_boundary_port_by_index(2)->get_direction(), CDB_PORT_INPUT);
}

// Each kind of damage must raise an exception that carries an error naming the file, whether the
// bytes come from a stream or from a file on disk.
TEST(CdbAtomNetlistFile, DamagedFilesAreRefusedWithTheFileNamed) {
    DESIGN d;
    std::stringstream file;
    cdb_write_atom_netlist(d.top, file, "good.katm");
    const std::string good = file.str();
    // A label for failure output, the damaged bytes, and the start of the expected message.
    struct CASE {
        const char* what;
        std::string bytes;
        std::string text;
    };
    std::string newer = good;
    newer[8] = 3;  // format version
    std::string flipped = good;
    // Changes one bit in the middle of the file and leaves the length alone, so the damage cannot
    // be noticed as truncation.
    flipped[good.size() / 2] ^= 0x20;
    std::string trailing = good + "x";
    const std::string truncated = "Design database file \"bad.katm\" is truncated";
    // Messages are compared as prefixes. The flipped-bit case stops after "corrupted: " and so
    // leaves open which check notices the damage.
    const CASE cases[] = {
        {"empty", "", truncated},
        {"header cut", good.substr(0, 40), truncated},
        {"body cut", good.substr(0, good.size() / 2), truncated},
        {"last byte missing", good.substr(0, good.size() - 1), truncated},
        {"other file", "NOTANETLISTFILE-NOTANETLISTFILE-NOTANETLISTFILE-" + good,
         "Design database file \"bad.katm\" is corrupted: not an atom netlist file"},
        {"flipped bit", flipped, "Design database file \"bad.katm\" is corrupted: "},
        {"bytes after the end", trailing,
         "Design database file \"bad.katm\" is corrupted: bytes after the end mark"},
        {"newer format", newer,
         "Design database file \"bad.katm\" was written in format version 3, which is newer than the "
         "supported"},
    };
    // Both ways in: a stream, and a file (which is mapped rather than read).
    const std::string path = std::filesystem::temp_directory_path() / "bad.katm";
    for (const CASE& c : cases) {
        for (bool mapped : {false, true}) {
            try {
                if (mapped) {
                    // The temporary stream is closed at the end of this statement, so the bytes
                    // are on disk before the file is opened for reading.
                    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
                    cdb_read_atom_netlist_file(path);
                } else {
                    std::stringstream in(c.bytes);
                    cdb_read_atom_netlist(in, "bad.katm");
                }
                // Reached only if the reader accepted the damaged bytes.
                ADD_FAILURE() << c.what << ": no error";
            } catch (const KORVANE_EXCEPTION& e) {
                ASSERT_NE(e.get_error(), nullptr) << c.what;
                // A copy, because the mapped case replaces the short name with the full path; 8 is
                // the length of "bad.katm".
                std::string text = c.text;
                if (mapped)
                    text.replace(text.find("bad.katm"), 8, path);
                EXPECT_EQ(e.get_error()->get_message().get_text().substr(0, text.size()), text) << c.what;
            }
        }
    }
    std::filesystem::remove(path);
}

// Through the design database: a damaged netlist file is refused with its name, and the state keeps
// no half-read model.
TEST(CdbAtomNetlistFile, TheDatabaseRefusesADamagedNetlistModel) {
    TEST_FOLDER folder;
    auto service = kdb_start_service("default", folder.path(), true);
    service->set_default_library("rev");
    service->register_handler(new ATMX_ATOM_MODEL_HANDLER, {});
    KDB_PATH path(service->get_vlnv("blk"));
    path.set_snapshot("synthesized");
    path.set_iteration(1);
    KDB_PATH model_path = path;
    model_path.set_model("netlist");
    {
        // The saved state lives in its own scope, so the load below starts from a new one and has
        // to go to the file.
        KDB_BASIC_STATE state(path);
        state.put_model(new CDB_ATOM_KDB_MODEL(model_path, std::make_unique<CDB_ATOM_NETLIST>()));
        ASSERT_TRUE(state.save(service.get(), path));
    }
    const std::string file = KDB_FILE(service->get_root_directory(), model_path, "katm").fullpath();
    ASSERT_TRUE(std::filesystem::exists(file));
    // Cuts off the last five bytes of a file that was saved whole.
    std::filesystem::resize_file(file, std::filesystem::file_size(file) - 5);
    // Taken after the cut and compared at the end: a failed load must leave the file as it found
    // it.
    const auto size = std::filesystem::file_size(file);
    // Has to exist before the load in order to collect the messages it gives.
    TK_MESSAGES log;
    KDB_BASIC_STATE state;
    // The load as a whole succeeds. The refused model shows only as a missing entry and a single
    // message.
    ASSERT_TRUE(state.load(service.get(), path));
    EXPECT_EQ(state.get_model("netlist"), nullptr);
    EXPECT_TRUE(state.get_models().empty());
    ASSERT_EQ(log.with_id(EPDB_FILE_TRUNCATED).size(), 1u);
    EXPECT_EQ(log.with_id(EPDB_FILE_TRUNCATED)[0].text, "Design database file \"" + file + "\" is truncated");
    EXPECT_EQ(std::filesystem::file_size(file), size);
}

// A chain of LUTs: atom i takes atom i - 1 on its first input and atom i / 2 on its second.
std::unique_ptr<CDB_ATOM_NETLIST> chain_netlist(int atoms) {
    auto netlist = std::make_unique<CDB_ATOM_NETLIST>();
    std::vector<CDB_ATOM_NODE*> made;
    for (int i = 0; i < atoms; ++i) {
        CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_LCELL_COMB);
        netlist->add_node(atom);
        made.push_back(atom);
        // Atom 0 has no inputs. Atom 1 takes atom 0 on both, since 1 - 1 and 1 / 2 are both 0;
        // atom 5 takes atoms 4 and 2.
        if (i > 0) {
            cdb_connect(made[i - 1]->get_output_term(0), atom->get_input_term(0));
            cdb_connect(made[i / 2]->get_output_term(0), atom->get_input_term(1));
        }
    }
    return netlist;
}

// Whether every link of a chain netlist is as made.
bool chain_is_intact(const CDB_ATOM_NETLIST& netlist) {
    // Looks at the links from both ends. The sources are recomputed from the positions, and the
    // fan-outs are summed, which would show a sink lost from or left over in a driver's list.
    const auto& atoms = netlist.local_nodes();
    size_t fanouts = 0;
    for (size_t i = 0; i < atoms.size(); ++i) {
        fanouts += atoms[i]->get_output_term(0)->count_fanouts();
        if (i > 0 && (atoms[i]->get_input_term(0)->get_source() != atoms[i - 1]->get_output_term(0) ||
                      atoms[i]->get_input_term(1)->get_source() != atoms[i / 2]->get_output_term(0) ||
                      atoms[i]->get_input_term(1)->get_source()->get_atom() != atoms[i / 2]))
            return false;
    }
    // Each atom but the first has two inputs, so a chain of 200 atoms has 398 fan-outs.
    return fanouts == 2 * (atoms.size() - 1) && netlist.sanity_check(0);
}

// Terms made one by one come from stores of the thread that makes or releases them: netlists built
// on one thread and destroyed on another, side by side, keep every link (the sanitizer build also
// reports a term used after its release or released twice).
TEST(CdbAtomTerms, NetlistsMadeAndDestroyedOnOtherThreads) {
    constexpr int k_threads = 4;
    constexpr int k_rounds = 5;
    std::vector<std::unique_ptr<CDB_ATOM_NETLIST>> netlists(k_threads);
    // Holds int and not bool, because vector<bool> packs its elements into shared words, and
    // threads writing neighbouring ones would race.
    std::vector<int> intact(k_threads, 0);
    std::barrier sync(k_threads);
    kv_test_support::on_threads(k_threads, [&](size_t t) {
        for (int round = 0; round < k_rounds; ++round) {
            // Sizes differ by thread and round, so chains of unequal length are released and built
            // in turn: thread 2 in round 3 makes 200 + 100 + 3 = 303 atoms.
            auto made = chain_netlist(200 + 50 * static_cast<int>(t) + round);
            intact[t] += chain_is_intact(*made) ? 1 : 0;
            sync.arrive_and_wait();
            // Within a round the threads pick different slots, as their t differs. Thread 2 in
            // round 3 clears slot 1. In round 0 the slots are still empty and nothing is released.
            netlists[(t + round) % k_threads].reset();  // another thread's netlist of the last round
            // Without this wait a thread could store into its slot while another is still clearing
            // it.
            sync.arrive_and_wait();
            netlists[t] = std::move(made);
            sync.arrive_and_wait();
        }
    });
    for (int t = 0; t < k_threads; ++t) {
        EXPECT_EQ(intact[t], k_rounds) << t;
        // The chains of the last round are still held here, and the test's own thread releases
        // them when the vector goes.
        ASSERT_NE(netlists[t], nullptr);
        EXPECT_TRUE(chain_is_intact(*netlists[t])) << t;
    }
}

#if defined(__SANITIZE_ADDRESS__)
// The term space is poisoned where no term lives: the sanitizer build reports a term read after its
// atom was deleted, as it would for the heap.
TEST(CdbAtomTermsDeathTest, ATermReadAfterItsAtomIsDeletedIsReported) {
    // The statement runs in a child process, whose error output must contain the given text.
    // Printing the value makes sure that the term really is read.
    EXPECT_DEATH(
        {
            CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_LCELL_COMB);
            const CDB_ATOM_ITERM* term = atom->get_input_term(0);
            delete atom;
            std::fprintf(stderr, "%d\n", static_cast<int>(term->get_port_type()));
        },
        "use-after-poison");
}
#endif

}  // namespace cdb_atom_test
