// One process writes a snapshot of a small partitioned design through the design database; a second
// process reads it back and finds it equal.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "atom_atmx.h"
#include "atom_cga.h"
#include "kdb_test_model.h"
#include "store_cdb_mgr.h"
#include "store_cdb_re.h"
#include "store_hdb.h"
#include "testkit.h"

namespace cdb_round_trip_test {

// Both processes open the design database through this one function, so the reader has the same
// model handlers as the writer. The traits handler is the one registered with a non-empty list,
// which names the atom model's type.
std::unique_ptr<KDB_SERVICE> start_service(const std::string& folder) {
    auto service = kdb_start_service("default", folder, true);
    service->set_default_library("rev");
    service->register_handler(new HDB_MODEL_HANDLER, {});
    service->register_handler(new CDB_CHIP_MODEL_HANDLER, {});
    service->register_handler(new ATMX_ATOM_MODEL_HANDLER, {});
    service->register_handler(new ATMX_ATOM_TRAITS_MODEL_HANDLER, {CDB_ATOM_KDB_MODEL::s_model_type_string});
    service->register_handler(new CDB_ROUTING_MODEL_HANDLER, {});
    return service;
}

// With an empty model the path names a block's whole state; with a model name it names one model
// inside that state. Callers pass iteration 0 when the iteration is still to be found, as for
// get_next_iteration and resolve.
KDB_PATH block_path(KDB_SERVICE& service, const std::string& block, int iteration,
                    const std::string& model = {}) {
    KDB_PATH p(service.get_vlnv(block));
    p.set_snapshot("synthesized");
    p.set_iteration(iteration);
    p.set_model(model);
    return p;
}

KSYM param_symbol(const char* name) {
    return KSYM::use(KSYM::use_namespace(CGA_PARAM_NAMESPACE::s_name), name);
}

// The two partition netlists, built the same way in both processes (ids restart at 0). The child has
// one boundary port per black-box port; iteration changes the LUT masks so iterations differ.
struct NETLISTS {
    // Members are destroyed in reverse order, so the netlists declared below go before the
    // namespaces that hold their atoms' instance names. Keep the namespaces first. The unique_ptrs
    // also let the writer hand each object to a model without changing its address.
    std::unique_ptr<HDB_NAMESPACE> top_ns = HDB_NAMESPACE::create("rev", "top");
    std::unique_ptr<HDB_NAMESPACE> sub_ns = HDB_NAMESPACE::create("rev", "u_sub");
    std::unique_ptr<CDB_ATOM_NETLIST> top = std::make_unique<CDB_ATOM_NETLIST>();
    std::unique_ptr<CDB_ATOM_NETLIST> sub = std::make_unique<CDB_ATOM_NETLIST>();

    // Names the atom by a new child directly under the namespace root. Returning the atom lets
    // callers cast it and go on configuring it in the same expression.
    CDB_ATOM_NODE* add(CDB_ATOM_NETLIST& netlist, HDB_NAMESPACE& ns, CDB_ATOM_NODE* atom,
                       const std::string& name) {
        netlist.add_node(atom);
        atom->set_instance_name(ns.get_root()->create_child(name));
        return atom;
    }

    // The order of creation is part of the expected data. The top netlist gets din, u_sub and dout
    // as nodes 0, 1 and 2; the child gets its three boundary ports as 0 to 2, then lut as 3 and
    // reg as 4. The test below looks atoms up by these positions, so a new atom inserted earlier
    // shifts them.
    explicit NETLISTS(int iteration) {
        CDB_ATOM_NODE::reset_next_id();
        top->set_namespace(top_ns.get());
        sub->set_namespace(sub_ns.get());
        top_ns->set_option(*top_ns->get_root(), ACF_VARIABLE_TYPE_PARTITION, "root_partition");
        sub_ns->set_option(*sub_ns->get_root(), ACF_VARIABLE_TYPE_PARTITION, "u_sub");
        sub_ns->set_option(*sub_ns->get_root(), ACF_VARIABLE_TYPE_PARTIAL_RECONFIGURATION, "ON");
        CDB_ATOM_NODE* pin = add(*top, *top_ns, CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_IO_PAD), "din");
        pin->set_bit(CDB_ATOM_BIT_INPUT_PIN);
        pin->set_location(13, 4242);
        cga_current_interface()->set_param_value(pin, param_symbol("rx_termination"), "r_r1");
        auto* box = static_cast<CDB_ATOM_BLACKBOX*>(
            add(*top, *top_ns, CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_BLACKBOX), "u_sub"));
        // These calls fix the port indexes: a is 0, y is 1 and io is 2. The connections below and
        // the boundary ports of the child rely on them.
        box->add_port("a", CDB_PORT_INPUT);
        box->add_port("y", CDB_PORT_OUTPUT);
        box->add_port("io", CDB_PORT_BIDIR);
        CDB_ATOM_NODE* out = add(*top, *top_ns, CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_IO_PAD), "dout");
        out->set_bit(CDB_ATOM_BIT_OUTPUT_PIN);
        // din feeds port a and port y feeds dout. Port io stays unconnected on this side, so a
        // black-box port without a net is written and read back too.
        cdb_connect(pin->get_output_term(0), box->get_iterm_of_port(0));
        cdb_connect(box->get_oterm_of_port(1), out->get_input_term(0));

        std::vector<CDB_ATOM_BOUNDARY_PORT*> ports;
        // Must list the directions in the order of the add_port calls above, because index i pairs
        // a boundary port with the black-box port whose name it takes.
        const CDB_PORT_DIRECTION directions[] = {CDB_PORT_INPUT, CDB_PORT_OUTPUT, CDB_PORT_BIDIR};
        for (int i = 0; i < 3; ++i)
            ports.push_back(static_cast<CDB_ATOM_BOUNDARY_PORT*>(
                add(*sub, *sub_ns, CDB_ATOM_FACTORY::create_boundary_port(directions[i], i),
                    box->get_port_by_index(i)->get_name())));
        CDB_ATOM_NODE* lut =
            add(*sub, *sub_ns, CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_LCELL_COMB), "lut");
        lut->set_bit(CDB_ATOM_BIT_PR_WIRE_LUT);
        // Iteration 1 gives the mask 0x5555aaaa00000001 and iteration 2 gives 0x5555aaaa00000002,
        // so loading the wrong iteration shows up as a netlist difference.
        lut->get_output_term(0)->set_lutmask(0x5555aaaa00000000ull + static_cast<uint64_t>(iteration));
        CDB_ATOM_NODE* reg = add(*sub, *sub_ns, CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_FF), "reg");
        // The LUT reads a and io, the register takes the LUT's output, and the register drives y
        // and io. The bidirectional port is thus both a source and a sink, and y traces back to
        // reg, which the flattened walk in the test expects.
        cdb_connect(ports[0]->get_data_oterm(), lut->get_input_term(0));
        cdb_connect(ports[2]->get_data_oterm(), lut->get_input_term(1));
        cdb_connect(lut->get_output_term(0), reg->get_input_term(0));
        cdb_connect(reg->get_output_term(0), ports[1]->get_data_iterm());
        cdb_connect(reg->get_output_term(0), ports[2]->get_data_iterm());
        reg->get_input_term(1)->tie_to_gnd();
        sub->set_modifiable(false);
    }
};

// Runs in the writer for the stored entry and in the reader for the expected one. It must
// therefore give the same values on every call and depend on nothing that differs between the
// processes.
void fill_chip(CDB_CHIP_DB_ENTRY& chip) {
    chip.set_base_family_enum(static_cast<DEV_FAMILY_ENUM>(50));
    chip.set_user_family_enum(static_cast<DEV_FAMILY_ENUM>(50));
    chip.set_part_enum(static_cast<DEV_PART_ENUM>(7));
    chip.set_device_name("KV_SMALL_F1");
    chip.set_chip_name("top");
    chip.set_power_supply_voltages({{1, 800}});
    // The tile table is sized before a tile is marked: with 64 tiles, 63 is the last index, so a
    // table that came back one short would be noticed.
    chip.init_pwr_tile_setting_info_if_needed(64);
    chip.get_pwr_tile_setting_info().set_used(63);
    chip.get_crf_routing_constraint_nodes_explicitly_marked_as_hard().insert(12);
    CDB_RE_ROUTING& r = *chip.get_routing();
    // Builds one net: an output port of atom 0, then wire 77, then an input port of atom 1. The
    // inner add_child returns the wire's index, which becomes the parent of the sink.
    int root = r.add_root(r.port_word(CDB_RE_PORT{0, true, DB_PORT_COMBOUT, 0}));
    r.add_child(r.add_child(root, cdb_re_word_of_gid(77)),
                r.port_word(CDB_RE_PORT{1, false, DB_PORT_BOUNDARY_DATA_IN, 0}));
    chip.get_crf_re_network()->add_child(chip.get_crf_re_network()->add_root(77), 78);
    chip.set_dev_mig_targeted_device({"KV_SMALL_F2", "KV_SMALL_F3"});
    chip.set_dev_mig_base_pin_sameframe(true);
    // Only banks 0 and 1 and pins 3 and 7 get a voltage. The test also asks for bank 2 and pin 8
    // to check that unset entries still read as unset ones do.
    chip.set_dev_voltage_at_iobank(0, static_cast<DEV_VOLTAGE_ENUM>(6));
    chip.set_dev_voltage_at_iobank(1, static_cast<DEV_VOLTAGE_ENUM>(4));
    chip.set_voltage_at_pin(3, 30);
    chip.set_voltage_at_pin(7, 6);
}

// Writes iterations 1 and 2 of the flat block and both partitions; the second is imported.
int write_snapshot(const std::string& folder) {
    // Symbols interned here only: the parameters by symbol must not depend on the process's symbol ids.
    param_symbol("written_only");
    auto service = start_service(folder);
    for (int iteration = 1; iteration <= 2; ++iteration) {
        // The service must derive the number from what is stored: 1 in the empty folder, then 2
        // once the first pass has saved its states. The return codes 10 and 11 reach the parent as
        // exit statuses and tell which step failed.
        if (service->get_next_iteration(block_path(*service, "_flat", 0)) != iteration)
            return 10;
        NETLISTS n(iteration);
        KDB_BASIC_STATE flat(block_path(*service, "_flat", iteration));
        flat.set_validity(0);
        // Imported here and compatible below are false in iteration 1 and true in iteration 2, so
        // both values of each flag are stored once.
        flat.set_imported(iteration == 2);
        flat.set_sdc_preserved(true);
        auto* chip = new CDB_CHIP_KDB_MODEL(block_path(*service, "_flat", iteration, "chip"));
        fill_chip(*chip->get_chip_db());
        flat.put_model(chip);
        KDB_BASIC_STATE root(block_path(*service, "root_partition", iteration));
        root.set_validity(0);
        // For iteration 1 this path names iteration 0, which is never saved. The predecessor is
        // kept as a path, and the test expects that path back unchanged.
        root.set_predecessor(block_path(*service, "root_partition", iteration - 1));
        // Moving the unique_ptr leaves the netlist and its namespace where they are, so the atoms'
        // instance names stay valid while the two go into separate models.
        root.put_model(new CDB_ATOM_KDB_MODEL(block_path(*service, "root_partition", iteration, "netlist"),
                                              std::move(n.top)));
        root.put_model(
            new HDB_MODEL(block_path(*service, "root_partition", iteration, "names"), std::move(n.top_ns)));
        auto* routing = new CDB_ROUTING_MODEL(block_path(*service, "root_partition", iteration, "routing"));
        routing->set_dangling_wires({iteration});
        root.put_model(routing);
        KDB_BASIC_STATE sub(block_path(*service, "u_sub", iteration));
        sub.set_validity(0);
        sub.set_compatible(iteration == 2);
        sub.put_model(
            new CDB_ATOM_KDB_MODEL(block_path(*service, "u_sub", iteration, "netlist"), std::move(n.sub)));
        sub.put_model(new HDB_MODEL(block_path(*service, "u_sub", iteration, "names"), std::move(n.sub_ns)));
        // The states are saved one after another under their own paths, and the first failure
        // skips the rest.
        if (!flat.save(service.get(), flat.get_path()) || !root.save(service.get(), root.get_path()) ||
            !sub.save(service.get(), sub.get_path()))
            return 11;
    }
    return 0;
}

TEST(CdbRoundTrip, ASecondProcessReadsBackTheSnapshotTheFirstWrote) {
    TEST_FOLDER folder;
    // The fork comes before this process starts its service or builds a netlist, so what the
    // parent later loads can reach it only through the folder.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // _exit ends the child without running destructors or exit handlers, so the folder object and
    // the test framework are wound up in the parent alone.
    if (child == 0)
        _exit(write_snapshot(folder.path()));
    int status = 0;
    // Waiting here ensures that the writer has finished before anything is read. WEXITSTATUS has a
    // meaning only after a normal exit, hence the WIFEXITED check before it.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);

    auto service = start_service(folder.path());
    // Resolving takes the newest iteration; the next one follows it.
    KDB_PATH newest = block_path(*service, "u_sub", 0);
    // The path goes in with iteration 0 and resolve changes it in place to 2, the higher of the
    // two saved.
    ASSERT_TRUE(service->resolve(newest, KDB_PATH::ITERATION));
    EXPECT_EQ(newest.get_iteration(), 2);
    EXPECT_EQ(service->get_next_iteration(block_path(*service, "_flat", 0)), 3);

    for (int iteration = 1; iteration <= 2; ++iteration) {
        SCOPED_TRACE("iteration " + std::to_string(iteration));
        // Building the expected netlists restarts the atom ids, so they match those the writer
        // gave to the same iteration.
        NETLISTS expected(iteration);
        KDB_BASIC_STATE flat, root, sub;
        ASSERT_TRUE(flat.load(service.get(), block_path(*service, "_flat", iteration)));
        ASSERT_TRUE(root.load(service.get(), block_path(*service, "root_partition", iteration)));
        ASSERT_TRUE(sub.load(service.get(), block_path(*service, "u_sub", iteration)));
        EXPECT_EQ(flat.get_validity(), 0);
        EXPECT_EQ(flat.get_imported(), iteration == 2);
        EXPECT_TRUE(flat.get_sdc_preserved());
        EXPECT_EQ(sub.get_compatible(), iteration == 2);
        EXPECT_EQ(root.get_predecessor(), block_path(*service, "root_partition", iteration - 1));

        auto* chip_model = dynamic_cast<CDB_CHIP_KDB_MODEL*>(flat.get_model("chip"));
        ASSERT_NE(chip_model, nullptr);
        CDB_CHIP_DB_ENTRY want;
        fill_chip(want);
        const CDB_CHIP_DB_ENTRY& got = *chip_model->get_chip_db();
        EXPECT_EQ(got.get_base_family_enum(), want.get_base_family_enum());
        EXPECT_EQ(got.get_user_family_enum(), want.get_user_family_enum());
        EXPECT_EQ(got.get_part_enum(), want.get_part_enum());
        EXPECT_EQ(got.get_device_name(), "KV_SMALL_F1");
        EXPECT_EQ(got.get_chip_name(), "top");
        EXPECT_EQ(got.get_power_supply_voltages(), want.get_power_supply_voltages());
        EXPECT_TRUE(got.get_pwr_tile_setting_info() == want.get_pwr_tile_setting_info());
        EXPECT_EQ(got.get_crf_routing_constraint_nodes_explicitly_marked_as_hard(),
                  want.get_crf_routing_constraint_nodes_explicitly_marked_as_hard());
        EXPECT_TRUE(*got.get_routing() == *want.get_routing());
        EXPECT_TRUE(*got.get_re_network(CDB_ROUTING_MODEL::CRF) ==
                    *want.get_re_network(CDB_ROUTING_MODEL::CRF));
        EXPECT_EQ(got.get_dev_mig_targeted_device(), want.get_dev_mig_targeted_device());
        EXPECT_TRUE(got.get_dev_mig_base_pin_sameframe());
        for (int bank : {0, 1, 2})
            EXPECT_EQ(got.get_dev_voltage_at_iobank(bank), want.get_dev_voltage_at_iobank(bank)) << bank;
        for (int pin : {3, 7, 8})
            EXPECT_EQ(got.get_voltage_at_pin(pin), want.get_voltage_at_pin(pin)) << pin;

        auto* top = dynamic_cast<CDB_ATOM_KDB_MODEL*>(root.get_model("netlist"));
        auto* subm = dynamic_cast<CDB_ATOM_KDB_MODEL*>(sub.get_model("netlist"));
        ASSERT_NE(top, nullptr);
        ASSERT_NE(subm, nullptr);
        std::string why;
        // This first comparison runs before the loaded netlists are given a namespace; the child
        // is compared again once its names are attached.
        EXPECT_TRUE(cdb_atom_netlists_equal(*expected.top, *top->get_atom_netlist(), &why)) << why;
        std::string termination;
        // Node 0 is din. The symbol is interned anew in this process, so the lookup works only if
        // the file identifies the parameter by something other than the writer's symbol id.
        EXPECT_TRUE(cga_current_interface()->get_param_value(top->get_atom_netlist()->local_nodes()[0], 2,
                                                             param_symbol("rx_termination"), termination));
        EXPECT_EQ(termination, "r_r1");
        EXPECT_TRUE(cdb_atom_netlists_equal(*expected.sub, *subm->get_atom_netlist(), &why)) << why;
        // The names come back with their options and resolve the atoms' instance names.
        auto* top_names = dynamic_cast<HDB_MODEL*>(root.get_model("names"));
        auto* sub_names = dynamic_cast<HDB_MODEL*>(sub.get_model("names"));
        ASSERT_NE(top_names, nullptr);
        ASSERT_NE(sub_names, nullptr);
        const HDB_INSTANCE_NAME* sub_root = sub_names->get_namespace()->get_root();
        const HDB_OPTION* pr =
            HDB_OPTION::get_option(*sub_root, ACF_VARIABLE_TYPE_PARTIAL_RECONFIGURATION, true, 4);
        ASSERT_NE(pr, nullptr);
        EXPECT_TRUE(pr->get_bool_value());
        const HDB_OPTION* partition = HDB_OPTION::get_option(*sub_root, ACF_VARIABLE_TYPE_PARTITION, true, 4);
        ASSERT_NE(partition, nullptr);
        EXPECT_EQ(partition->get_string_value(), "u_sub");
        // The netlists and names were loaded as separate models, so they must be joined here
        // before an instance name is asked for, as is done for node 3 below.
        top->get_atom_netlist()->set_namespace(top_names->get_namespace());
        subm->get_atom_netlist()->set_namespace(sub_names->get_namespace());
        EXPECT_TRUE(cdb_atom_netlists_equal(*expected.sub, *subm->get_atom_netlist(), &why)) << why;
        EXPECT_EQ(subm->get_atom_netlist()->local_nodes()[3]->get_instance_name()->get_name(), "lut");

        auto* routing = dynamic_cast<CDB_ROUTING_MODEL*>(root.get_model("routing"));
        ASSERT_NE(routing, nullptr);
        EXPECT_EQ(routing->get_dangling_wires(), std::vector<int>{iteration});

        // Linked again, the box and the boundary ports pair up across the two files.
        CDB_ATOM_NETLIST& t = *top->get_atom_netlist();
        t.blackboxes().at(0)->set_child_netlist(subm->get_atom_netlist());
        // Flattened, the box and its three boundary ports drop out of the count: din and dout
        // remain from the top, lut and reg from the child.
        EXPECT_EQ(t.size(CDB_TRAVERSE::FLATTEN), 4u);
        const CDB_ATOM_NODE* dout = t.local_nodes()[2];
        // The walk goes from dout to the box's port y, through the child's boundary port 1, and
        // ends at the register that drives it.
        EXPECT_EQ(dout->get_input_term(0)->get_source(CDB_TRAVERSE::FLATTEN)->get_atom()->get_hpath(), "reg");
    }

    // Load tasks read the models of one state from two threads.
    KDB_BASIC_STATE shared;
    ASSERT_TRUE(shared.load(service.get(), block_path(*service, "root_partition", 2)));
    // Indexed by thread, then by model. Each slot is written by one thread only, so the array
    // needs no lock, and a slot left null fails the check below.
    KDB_MODEL* seen[2][3] = {};
    // Thread 0 asks for the models in the order 0, 1, 2 and thread 1 in the order 2, 1, 0, so they
    // can meet on a model neither has loaded yet. Results are stored by model rather than by turn,
    // which keeps the two rows comparable.
    auto reader = [&](int t) {
        const char* names[3] = {"netlist", "names", "routing"};
        for (int i = 0; i < 3; ++i)
            seen[t][t == 0 ? i : 2 - i] = shared.get_model(names[t == 0 ? i : 2 - i]);
    };
    std::thread a(reader, 0), b(reader, 1);
    // Both joins must come before the results are read, since they make the threads' writes
    // visible here.
    a.join();
    b.join();
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(seen[0][i], nullptr);
        // Equal pointers mean that both threads got the same model object, not two copies loaded
        // separately.
        EXPECT_EQ(seen[0][i], seen[1][i]);
    }
    // Counted without flattening, the top netlist has three atoms: din, the box and dout.
    EXPECT_EQ(dynamic_cast<CDB_ATOM_KDB_MODEL*>(seen[0][0])->get_atom_netlist()->size(), 3u);
}

}  // namespace cdb_round_trip_test
