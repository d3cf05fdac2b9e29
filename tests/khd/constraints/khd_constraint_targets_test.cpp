/*
 * Tests how the targets of timing constraints are turned from pointers into storable objects
 * (partition symbol, node id, port index) and back, for atoms and for synthesis gates. Live
 * constraints are translated, passed through the archive and resolved again, and the targets or
 * the text dump are compared with the originals. Further tests fix the errors for targets that
 * cannot be translated or found. The live constraints sit in one shared manager, which the dump
 * reads and which the fixture clears before and after each test.
 */
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "khd_constraints_sys.h"
#include "khd_partition_sys.h"
#include "khd_state_sys.h"
#include "khd_utils_design.h"
#include "store_cdb_atom.h"
#include "store_cdb_constraints.h"
#include "store_cdb_sgate.h"
#include "testkit.h"

namespace khd_constraint_targets_test {

using CONSTRAINT = CDB_CONSTRAINTS::CONSTRAINT;
// An input type for which the dump has no name, so the terminal is printed by its slot, as
// _IPORT[3].
constexpr auto k_unnamed_port = static_cast<DB_INPUT_PORT_TYPE>(99);

// Partition symbols belong to the DESIGN namespace. A command symbol with the same text is a
// different symbol and is refused as a partition.
KSYM design_symbol(const std::string& name) {
    return KSYM::use(KSYM::use_namespace("DESIGN"), name);
}
KSYM command(const std::string& name) {
    return CDB_CONSTRAINTS_MGR::command_symbol(name);
}

// The design of the utility tests with a register "r" in partition u_b (below u_a): a named data
// input, a clock input and an unnamed input at slot 3, one output; "g" in u_a.
class KhdConstraintTargets : public KHD_UTILS_DESIGN {
  protected:
    void SetUp() override {
        KHD_UTILS_DESIGN::SetUp();
        CDB_CONSTRAINTS_MGR::get().clear();
        build_tree();
        m_reg = add_atom(*m_b, "r", CDB_ATOM_TYPE_FF);
        // The order of these calls fixes the slots: data 0, clock 1, type 98 at 2, and the unnamed
        // input at 3. The port indexes expected in the tests depend on it.
        m_data = m_reg->add_iterm(DB_PORT_DATA_IN);
        m_reg->add_iterm(DB_PORT_CLK);
        m_reg->add_iterm(static_cast<DB_INPUT_PORT_TYPE>(98));
        m_unnamed = m_reg->add_iterm(k_unnamed_port);
        m_out = m_reg->add_oterm(DB_PORT_REGOUT);
        m_gate = add_atom(*m_a, "g", CDB_ATOM_TYPE_LCELL_COMB);
    }
    // The constraints hold plain pointers to atoms and terminals, so they are cleared while the
    // design still exists.
    void TearDown() override {
        CDB_CONSTRAINTS_MGR::get().clear();
        KHD_UTILS_DESIGN::TearDown();
    }
    CDB_ATOM_NODE* add_atom(KHD_PARTITION& partition, const std::string& name, CDB_ATOM_TYPE type) {
        auto* atom = new CDB_ATOM_NODE(type);
        KHD_TEST::add_new_atom(&partition.get_netlist(), atom,
                               partition.get_hdb().get_root()->create_child(name));
        return atom;
    }
    // The loader's table: (partition symbol, id) of every partition's own atoms.
    KHD_ATOM_TARGET_MAP loaded_atoms() const {
        KHD_ATOM_TARGET_MAP table;
        // The walk is limited to each partition's local nodes. Atoms of a child are entered when
        // the child has its turn, under the child's own symbol, and not a second time under the
        // parent's.
        for (const KHD_PARTITION& partition : std::as_const(*m_design).get_partitions())
            for (const CDB_ATOM_NODE* node : partition.get_netlist().nodes(CDB_TRAVERSE::LOCAL))
                table.emplace(
                    KHD_PARTITION_AND_ID(design_symbol(partition.get_partition_name()), node->get_id()),
                    node);
        return table;
    }
    // A clock with source file and line, a path constraint on the register, its terminals and the clock.
    void add_constraints(CDB_CONSTRAINTS& c) {
        const CDB_CONSTRAINTS_CLK* clock = CDB_CONSTRAINTS_MGR::get_clock("clk");
        const int create_clock = c.add_constraint(command("create_clock"), std::string("top.sdc"), 12);
        c.add_value_option(create_clock, "-period", CDB_CONSTRAINT_VALUE(10.5f));
        c.add_target_option(create_clock, "-name", {clock});
        const int path = c.add_constraint(command("set_false_path"));
        // Mixes a named terminal, an unnamed one and a clock in one option, so that the three
        // forms have to come back together.
        c.add_target_option(path, "-from", {m_data, m_unnamed, clock});
        c.add_target_option(path, "-to", {m_reg, m_gate});
        c.add_target_option(path, "-through", {m_out});
        // An option without targets must survive as well: the tests expect four stored options,
        // with the last one empty.
        c.add_target_option(path, "-none", {});
    }
    // The flag selects which family of targets can be named. Dumping a gate target with false is
    // an internal error.
    static std::string dump(bool sgate_names) {
        std::ostringstream out;
        KHD_CONSTRAINTS_TOOLS::dump_constraints_as_sdc(out, sgate_names);
        return out.str();
    }
    // Writes the constraints to bytes and reads them back, as a save and a later load would. The
    // result is returned by value, so it outlives the object that was read, which is freed here.
    static CDB_CONSTRAINTS archived(const CDB_CONSTRAINTS& constraints) {
        CDB_CONSTRAINTS_DB db;
        db.set_constraints(constraints);
        PDB_SEGMENT out;
        PDB_SERIALIZER<CDB_CONSTRAINTS_DB>::write(out, db);
        PDB_SEGMENT in(out.take_data(), "test");
        std::unique_ptr<CDB_CONSTRAINTS_DB> read(PDB_SERIALIZER<CDB_CONSTRAINTS_DB>::read(in));
        return read->get_constraints();
    }

    CDB_ATOM_NODE* m_reg = nullptr;
    CDB_ATOM_NODE* m_gate = nullptr;
    CDB_ATOM_ITERM* m_data = nullptr;
    CDB_ATOM_ITERM* m_unnamed = nullptr;
    CDB_ATOM_OTERM* m_out = nullptr;
};

}  // namespace khd_constraint_targets_test
using namespace khd_constraint_targets_test;

TEST_F(KhdConstraintTargets, ChildPartitionAtomsKeepTheirPartitionThroughTheArchive) {
    CDB_CONSTRAINTS& live = CDB_CONSTRAINTS_MGR::get();
    add_constraints(live);
    const std::string before = dump(false);

    // Works on a copy, because the live constraints are needed later as the reference for what was
    // loaded.
    CDB_CONSTRAINTS stored = live;
    KHD_CONSTRAINTS_TOOLS::translate_atom_targets_for_serialization(stored, *m_design);
    // The path constraint was added last, so its id is at the back of the list.
    const CONSTRAINT& path = stored.get(stored.get_ids().back());
    ASSERT_EQ(path.serialized_options.size(), 4u);
    const KSYM u_b = design_symbol("u_b");
    EXPECT_EQ(path.serialized_options[0].first, "-from");
    // The data input is stored as port 0 and the unnamed input as port 3 of the register. The
    // clock is stored as itself, without partition or id.
    EXPECT_EQ(path.serialized_options[0].second,
              (CDB_CONSTRAINTS::SOBJ_SET{CDB_CONSTRAINT_SOBJ::IPORT{u_b, m_reg->get_id(), 0},
                                         CDB_CONSTRAINT_SOBJ::IPORT{u_b, m_reg->get_id(), 3},
                                         CDB_CONSTRAINTS_MGR::get_clock("clk")}));
    EXPECT_EQ(path.serialized_options[1].second,
              (CDB_CONSTRAINTS::SOBJ_SET{CDB_CONSTRAINT_SOBJ::NODE{u_b, m_reg->get_id()},
                                         CDB_CONSTRAINT_SOBJ::NODE{design_symbol("u_a"), m_gate->get_id()}}));
    EXPECT_TRUE(path.serialized_options[3].second.empty());
    EXPECT_EQ(path.target_options, live.get(live.get_ids().back()).target_options);  // targets stay

    // What the next load reads: no targets, only the serialised objects.
    CDB_CONSTRAINTS loaded = archived(stored);
    // Constraint ids must survive the archive, since the comparison below looks up both sides by
    // the same id.
    ASSERT_EQ(loaded.get_ids(), stored.get_ids());
    EXPECT_TRUE(loaded.get(loaded.get_ids().back()).target_options.empty());
    EXPECT_EQ(loaded.get(loaded.get_ids().front()).source_file, std::optional<std::string>("top.sdc"));
    // The table stands for the atoms of a freshly loaded design; the stored partition symbol and
    // id are looked up in it to get the pointers back.
    KHD_CONSTRAINTS_TOOLS::regenerate_atom_targets_from_serialization(loaded, loaded_atoms());
    for (int id : live.get_ids())
        EXPECT_EQ(loaded.get(id).target_options, live.get(id).target_options) << id;
    // The index leads from a target to the constraint id and the position of the option. The
    // register is in "-to", the second option of the path constraint, hence position 1.
    EXPECT_EQ(loaded.get_target_index().at(m_reg), (std::vector<std::pair<int, size_t>>{{path.id, 1}}));
    // The dump reads the shared instance, so the loaded constraints have to replace the live ones
    // before the texts can be compared.
    live = loaded;
    EXPECT_EQ(dump(false), before);
    EXPECT_NE(before.find("DATA_IN#iterm"), std::string::npos) << before;
    EXPECT_NE(before.find("_IPORT[3]#iterm"), std::string::npos) << before;
    EXPECT_NE(before.find("REGOUT#oterm"), std::string::npos) << before;
    EXPECT_NE(before.find("clk#clk"), std::string::npos) << before;
    EXPECT_NE(before.find(" a|b|r "), std::string::npos) << before;
}

TEST_F(KhdConstraintTargets, TheTextDump) {
    CDB_CONSTRAINTS& live = CDB_CONSTRAINTS_MGR::get();
    EXPECT_EQ(dump(false), "");
    const int bare = live.add_constraint(command("derive_clocks"));
    // Has a line but no source file, which prints as "### : 12". The constraint before it has
    // neither and prints a bare "### ".
    const int line_only = live.add_constraint(command("set_max_delay"), std::nullopt, 12);
    live.add_value_option(line_only, "-value", CDB_CONSTRAINT_VALUE(std::string("abc")));
    // An option without a value is still printed, with "--" in place of the value.
    live.add_value_option(line_only, "-add", std::nullopt);
    live.add_value_option(line_only, "-count", CDB_CONSTRAINT_VALUE(3));
    live.add_value_option(line_only, "-fall", CDB_CONSTRAINT_VALUE(true));
    live.add_target_option(line_only, "-to", {});
    const int sourced = live.add_constraint(command("create_clock"), std::string("a.sdc"), 7);
    // The stream's default of six significant digits turns one third into 0.333333, so the text
    // carries less than the stored value.
    live.add_value_option(sourced, "-period", CDB_CONSTRAINT_VALUE(1.0f / 3));
    live.add_target_option(sourced, "-name", {CDB_CONSTRAINTS_MGR::get_clock("c1")});
    (void)bare;
    // Value options come out sorted by name, -add, -count, -fall, -value, although -value was
    // added first. Target options follow them, and a true value prints as 1.
    EXPECT_EQ(dump(false),
              "### \n"
              "derive_clocks \n"
              "### : 12\n"
              "set_max_delay  [-add] { -- }  [-count] {  3 }  [-fall] {  1 }  [-value] {  abc }  [-to] {  }\n"
              "###  a.sdc: 7\n"
              "create_clock  [-period] {  0.333333 }  [-name] { c1#clk  }\n");
}

TEST_F(KhdConstraintTargets, SynthesisGateFamily) {
    KDB_PATH path(m_b->get_vlnv());
    path.set_snapshot("source");
    path.set_model(CDB_SGATE_KDB_MODEL::s_model_type_string);
    auto* model = new CDB_SGATE_KDB_MODEL(path);
    // Ties the gate names to b's database, which is where the path a|b|g1 in the dump comes from.
    // The name itself is created there in the next step.
    model->get_sgate_hierarchy()->set_namespace(&m_b->get_hdb());
    m_b->get_hdb().get_root()->create_child("g1");
    // The node has id 5 and three inputs of which just the first is named, so the third can only
    // be printed by its slot, as _IPORT[2].
    const CDB_SGATE_NODE* g1 = model->get_sgate_netlist()->create_node("g1", 5, {"A", "", ""}, {"Y"});
    m_b->get_state(KHD_PARTITION::s_unspecified).get_kdb_state()->put_model(model);

    CDB_CONSTRAINTS& live = CDB_CONSTRAINTS_MGR::get();
    const int id = live.add_constraint(command("set_false_path"));
    live.add_target_option(id, "-to", {g1, g1->get_iterm(0), g1->get_iterm(2), g1->get_oterm(0)});
    const std::string before = dump(true);
    EXPECT_EQ(before, "### \nset_false_path  [-to] { a|b|g1 A#iterm _IPORT[2]#iterm Y#oterm  }\n");
    // The same constraint dumped for the atom family fails on the first gate target and names its
    // type.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(dump(false)), std::string("Unexpected constraint target type (") +
                                                     typeid(const CDB_SGATE_NODE*).name() + ") found.");

    CDB_CONSTRAINTS stored = live;
    KHD_CONSTRAINTS_TOOLS::translate_sgate_targets_for_serialization(stored, *m_design);
    const KSYM u_b = design_symbol("u_b");
    // Node and terminals share the partition and the id 5. The kind of object tells them apart,
    // and the index says which port is meant.
    EXPECT_EQ(stored.get(id).serialized_options[0].second,
              (CDB_CONSTRAINTS::SOBJ_SET{
                  CDB_CONSTRAINT_SOBJ::NODE{u_b, 5}, CDB_CONSTRAINT_SOBJ::IPORT{u_b, 5, 0},
                  CDB_CONSTRAINT_SOBJ::IPORT{u_b, 5, 2}, CDB_CONSTRAINT_SOBJ::OPORT{u_b, 5, 0}}));
    CDB_CONSTRAINTS loaded = archived(stored);
    // The model read back from its table in another process names the same nodes.
    model->get_sgate_netlist()->reload();
    KHD_CONSTRAINTS_TOOLS::regenerate_sgate_targets_from_serialization(loaded, *m_design);
    live = loaded;
    // The result is judged by its text, since the pointers in the original targets were taken
    // before the gate netlist was reloaded.
    EXPECT_EQ(dump(true), before);

    // An atom target is of the other family.
    live.add_target_option(live.add_constraint(command("set_false_path")), "-to", {m_reg});
    // The live set still holds the valid gate targets. One atom target among them is enough to
    // stop the whole translation.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(
                  KHD_CONSTRAINTS_TOOLS::translate_sgate_targets_for_serialization(live, *m_design)),
              std::string("Unsupported type (") + typeid(const CDB_ATOM_NODE*).name() + ") in this land.");
}

TEST_F(KhdConstraintTargets, InternalErrors) {
    const KSYM u_b = design_symbol("u_b");
    // This atom is never added to a netlist, so the translation has no partition to store for it.
    // The test owns it and frees it at the end.
    CDB_ATOM_NODE* loose = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_FF, false);
    std::unique_ptr<CDB_ATOM_NODE> owned(loose);
    struct CASE {
        const char* what;
        // Fills one constraint with a single faulty option. The flag that follows decides whether
        // the fault is met when translating or when regenerating.
        std::function<void(CDB_CONSTRAINTS&, int)> fill;
        bool translate;  // else regenerate
        std::string error;
    };
    const std::vector<CASE> cases = {
        {"a node in no partition's netlist",
         [&](CDB_CONSTRAINTS& c, int id) {
             c.add_target_option(id, "-to", {static_cast<const CDB_ATOM_NODE*>(loose)});
         },
         true, "itr!=node_to_partition_and_id.end()"},
        {"a synthesis-gate target in the atom translation",
         [&](CDB_CONSTRAINTS& c, int id) {
             // The pointer is null on purpose: the type alone gets the target refused.
             c.add_target_option(id, "-to", {static_cast<const CDB_SGATE_OTERM*>(nullptr)});
         },
         true, std::string("Unsupported type (") + typeid(const CDB_SGATE_OTERM*).name() + ") in this land."},
        {"an id the netlist does not have",
         [&](CDB_CONSTRAINTS& c, int id) {
             // An id far beyond what the few atoms of this design use, so the lookup by partition
             // and id finds nothing.
             c.add_serialized_option(id, "-to", {CDB_CONSTRAINT_SOBJ::NODE{u_b, 4000000}});
         },
         false, "Cannot find node (partition u_b, id 4000000 in netlist?"},
        {"no input terminal at the port index",
         [&](CDB_CONSTRAINTS& c, int id) {
             // The register has inputs at slots 0 to 3, so 4 is the first index past the end. The
             // next row does the same with index 1 for its single output.
             c.add_serialized_option(id, "-to", {CDB_CONSTRAINT_SOBJ::IPORT{u_b, m_reg->get_id(), 4}});
         },
         false, "iterm"},
        {"no output terminal at the port index",
         [&](CDB_CONSTRAINTS& c, int id) {
             c.add_serialized_option(id, "-to", {CDB_CONSTRAINT_SOBJ::OPORT{u_b, m_reg->get_id(), 1}});
         },
         false, "oterm"},
        {"a target option named like a value option",
         [&](CDB_CONSTRAINTS& c, int id) {
             // The clash is in the option name alone: the stored option has no targets, and
             // regenerating still fails because "-to" is already a value option.
             c.add_value_option(id, "-to", std::nullopt);
             c.add_serialized_option(id, "-to", {});
         },
         false, "Key (-to) already exist in value options."},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from its own empty set and leaves the shared instance alone, so no
        // fault can carry over to the next.
        CDB_CONSTRAINTS constraints;
        c.fill(constraints, constraints.add_constraint(command("set_false_path")));
        if (c.translate)
            EXPECT_EQ(TK_INTERNAL_ERROR_OF(KHD_CONSTRAINTS_TOOLS::translate_atom_targets_for_serialization(
                          constraints, *m_design)),
                      c.error);
        else
            EXPECT_EQ(TK_INTERNAL_ERROR_OF(KHD_CONSTRAINTS_TOOLS::regenerate_atom_targets_from_serialization(
                          constraints, loaded_atoms())),
                      c.error);
    }
}

// The load's check before it regenerates, and the commit's before it writes: a stored target that the
// netlists lack is told (the first one), not an internal error; found targets pass.
TEST_F(KhdConstraintTargets, TargetsTheNetlistsLackAreToldBeforeRegenerating) {
    const KSYM u_b = design_symbol("u_b");
    // One row looks for this id under u_a and must not find it, so the atom in u_a must have a
    // different id.
    const uint32_t reg = m_reg->get_id();
    const CDB_CONSTRAINTS_CLK* clock = CDB_CONSTRAINTS_MGR::get_clock("clk");
    struct CASE {
        const char* what;
        std::vector<CDB_CONSTRAINT_SERIALIZED> targets;
        // The expected explanation. An empty text means that the stored targets were all found.
        std::string why;
    };
    const std::vector<CASE> cases = {
        {"a node, its terminals and a clock",
         {CDB_CONSTRAINT_SOBJ::NODE{u_b, reg}, CDB_CONSTRAINT_SOBJ::IPORT{u_b, reg, 3},
          CDB_CONSTRAINT_SOBJ::OPORT{u_b, reg, 0}, clock},
         ""},
        {"an id the netlist does not have",
         {CDB_CONSTRAINT_SOBJ::NODE{u_b, reg}, CDB_CONSTRAINT_SOBJ::NODE{u_b, 4000000}},
         "Cannot find node (partition u_b, id 4000000 in netlist?"},
        {"an id of another partition",
         {CDB_CONSTRAINT_SOBJ::NODE{design_symbol("u_a"), reg}},
         "Cannot find node (partition u_a, id " + std::to_string(reg) + " in netlist?"},
        {"no input terminal at the port index",
         {CDB_CONSTRAINT_SOBJ::IPORT{u_b, reg, 4}},
         "Cannot find input port 4 of node (partition u_b, id " + std::to_string(reg) + ") in netlist?"},
        {"no output terminal at the port index",
         {CDB_CONSTRAINT_SOBJ::OPORT{u_b, reg, 1}},
         "Cannot find output port 1 of node (partition u_b, id " + std::to_string(reg) + ") in netlist?"},
        {"a terminal of a node the netlist does not have",
         {CDB_CONSTRAINT_SOBJ::IPORT{u_b, 4000000, 0}},
         "Cannot find node (partition u_b, id 4000000 in netlist?"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        CDB_CONSTRAINTS constraints;
        const int id = constraints.add_constraint(command("set_false_path"));
        // Each target is stored by a call of its own. In the second row the first one is found, so
        // the text must name the second, with id 4000000.
        for (const CDB_CONSTRAINT_SERIALIZED& target : c.targets)
            constraints.add_serialized_option(id, "-to", {target});
        EXPECT_EQ(KHD_CONSTRAINTS_TOOLS::unresolved_atom_target(constraints, loaded_atoms()), c.why);
    }

    // What a commit would write: live targets serialised without the internal error, then checked.
    CDB_ATOM_NODE* loose = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_FF, false);
    std::unique_ptr<CDB_ATOM_NODE> owned(loose);
    CDB_CONSTRAINTS written;
    add_constraints(written);
    // The checked form returns its complaint as text where the plain translation raises an
    // internal error, and an empty text means success.
    EXPECT_EQ(KHD_CONSTRAINTS_TOOLS::translate_atom_targets_checked(written, *m_design), "");
    // Confirms that what was just translated can be found again in the table a load would use.
    EXPECT_EQ(KHD_CONSTRAINTS_TOOLS::unresolved_atom_target(written, loaded_atoms()), "");
    CDB_CONSTRAINTS stray;
    // The register can be translated and the loose atom cannot, so a single bad target is enough
    // to have the set refused.
    stray.add_target_option(stray.add_constraint(command("set_false_path")), "-to",
                            {m_reg, static_cast<const CDB_ATOM_NODE*>(loose)});
    EXPECT_EQ(KHD_CONSTRAINTS_TOOLS::translate_atom_targets_checked(stray, *m_design),
              "A constraint names atom " + std::to_string(loose->get_id()) +
                  ", which no partition's netlist holds");
    // A typed null pointer again: the complaint names the type and needs no object.
    CDB_CONSTRAINTS gates;
    gates.add_target_option(gates.add_constraint(command("set_false_path")), "-to",
                            {static_cast<const CDB_SGATE_OTERM*>(nullptr)});
    EXPECT_EQ(KHD_CONSTRAINTS_TOOLS::translate_atom_targets_checked(gates, *m_design),
              std::string("A constraint target of type ") + typeid(const CDB_SGATE_OTERM*).name() +
                  " is not an atom target");
}

// A partition symbol must be of the design's namespace; a clock needs no partition and comes back as
// the clock.
TEST_F(KhdConstraintTargets, PartitionSymbolsAreOfTheDesignNamespaceAndClocksNeedNone) {
    CDB_CONSTRAINT_SOBJ::NODE node;
    node.id = m_reg->get_id();
    // The error is raised as soon as the scoped symbol is made from a symbol of another namespace,
    // before any translation takes place. The text "u_b" is right; the namespace is not.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(node.partition = KSYM_SCOPED_SYMBOL<DESIGN_NS>(command("u_b"))),
              "Symbol u_b does not belong to namespace DESIGN");

    const CDB_CONSTRAINTS_CLK* clock = CDB_CONSTRAINTS_MGR::get_clock("c");
    CDB_CONSTRAINTS constraints;
    const int id = constraints.add_constraint(command("set_false_path"));
    constraints.add_serialized_option(id, "-to", {clock});
    // The table holds nothing but atoms, so the clock has to come back without a lookup in it.
    KHD_CONSTRAINTS_TOOLS::regenerate_atom_targets_from_serialization(constraints, loaded_atoms());
    CDB_CONSTRAINTS expected;
    // Builds the expected result the ordinary way, with a live target, so both sides can be
    // compared as target options.
    expected.add_target_option(expected.add_constraint(command("set_false_path")), "-to", {clock});
    EXPECT_EQ(constraints.get(id).target_options, expected.get(expected.get_ids().back()).target_options);
}

// Every partition of the design must have its netlist when targets are translated, and a
// synthesis-gate model must hold a gate netlist.
TEST_F(KhdConstraintTargets, APartitionWithoutItsNetlistIsAnInternalError) {
    CDB_CONSTRAINTS constraints;
    // The target lies in a, but it is c that loses its netlist below. The translation fails all
    // the same, since it needs the netlist of partitions that no constraint mentions.
    constraints.add_target_option(constraints.add_constraint(command("set_false_path")), "-to", {m_gate});
    KDB_STATE& state = *m_c->get_state(KHD_PARTITION::s_unspecified).get_kdb_state();
    // The pointer is kept so that the same model can be put back when the test is done.
    KDB_MODEL* netlist = state.get_model(CDB_ATOM_KDB_MODEL::s_model_type_string);
    ASSERT_TRUE(state.clear_models_by_filter(CDB_ATOM_KDB_MODEL::s_model_type_string));
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(
                  KHD_CONSTRAINTS_TOOLS::translate_atom_targets_for_serialization(constraints, *m_design)),
              "netlist");
    // Reported from its unit, named by its path in the component whatever the build folder.
    std::string unit;
    // Repeats the call with a catch of its own, to read the file recorded in the error. If nothing
    // were thrown, the text would stay empty and the comparison would fail.
    try {
        KHD_CONSTRAINTS_TOOLS::translate_atom_targets_for_serialization(constraints, *m_design);
    } catch (const TK_INTERNAL_ERROR& e) {
        unit = e.file();
    }
    EXPECT_EQ(unit, "comp/khd/constraints/khd_constraints");
    // Restores c's netlist, so that the fixture is torn down with a complete design.
    state.put_model(netlist);
}

TEST_F(KhdConstraintTargets, SynthesisGatePortIndexBeyondTheNodeIsAnInternalError) {
    KDB_PATH path(m_c->get_vlnv());
    path.set_snapshot("source");
    path.set_model(CDB_SGATE_KDB_MODEL::s_model_type_string);
    auto* model = new CDB_SGATE_KDB_MODEL(path);
    // One input and one output, so 0 is the only valid port index on either side. No namespace is
    // attached, as the node is found by its id and not by its name.
    model->get_sgate_netlist()->create_node("g", 9, {"A"}, {"Y"});
    m_c->get_state(KHD_PARTITION::s_unspecified).get_kdb_state()->put_model(model);
    const KSYM u_c = design_symbol("u_c");
    // Covers the first index past the end and the largest 32-bit value. The latter would be -1 if
    // read as a signed number and could slip under an upper limit, so it has to be refused too.
    for (const auto& [object, error] : std::vector<std::pair<CDB_CONSTRAINT_SERIALIZED, std::string>>{
             {CDB_CONSTRAINT_SOBJ::IPORT{u_c, 9, 1}, "iterm"},
             {CDB_CONSTRAINT_SOBJ::IPORT{u_c, 9, 0xffffffffu}, "iterm"},
             {CDB_CONSTRAINT_SOBJ::OPORT{u_c, 9, 1}, "oterm"}}) {
        CDB_CONSTRAINTS constraints;
        constraints.add_serialized_option(constraints.add_constraint(command("set_false_path")), "-to",
                                          {object});
        EXPECT_EQ(TK_INTERNAL_ERROR_OF(KHD_CONSTRAINTS_TOOLS::regenerate_sgate_targets_from_serialization(
                      constraints, *m_design)),
                  error);
    }
}
