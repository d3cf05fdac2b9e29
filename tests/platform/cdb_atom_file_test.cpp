#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "atom_cga.h"
#include "core_err.h"
#include "store_cdb_atom.h"
#include "store_pdb.h"

namespace cdb_atom_file_test {

// A netlist large enough for a file of several checksum chunks and a load on several threads: named
// LUTs fed by earlier ones, a few with an emptied input slot.
struct LARGE_NETLIST {
    std::unique_ptr<HDB_NAMESPACE> ns = HDB_NAMESPACE::create("big", "top");
    CDB_ATOM_NETLIST netlist;

    explicit LARGE_NETLIST(size_t atoms) {
        netlist.set_namespace(ns.get());
        std::vector<CDB_ATOM_NODE*> made;
        HDB_INSTANCE_NAME* block = nullptr;
        for (size_t i = 0; i < atoms; ++i) {
            if (i % 1000 == 0)
                block = ns->get_root()->create_child("blk" + std::to_string(i / 1000));
            auto* atom = new CDB_ATOM_NODE(CDB_ATOM_TYPE_LCELL_COMB);
            for (int k = 0; k < 3; ++k)
                atom->add_iterm(static_cast<DB_INPUT_PORT_TYPE>(DB_PORT_DATAA + k));
            atom->add_oterm(DB_PORT_COMBOUT)->set_lutmask(0x8000000000000001ull ^ i);
            netlist.add_node(atom);
            atom->set_instance_name(block->create_child("n" + std::to_string(i)));
            made.push_back(atom);
            if (i > 997)
                for (int k = 0; k < 3; ++k)
                    cdb_connect(made[i - (k == 0   ? 1
                                          : k == 1 ? 7
                                                   : 997)]
                                    ->get_output_term(0),
                                atom->get_input_term(k));
            if (i % 4099 == 5)
                atom->remove_iterm(atom->get_input_term(1));
        }
    }
};

std::string read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string error_text(const std::function<void()>& read) {
    try {
        read();
    } catch (const KORVANE_EXCEPTION& e) {
        return e.get_error() != nullptr ? e.get_error()->get_message().get_text() : "no error text";
    }
    return "no error";
}

// The checksum of a large body is summed chunk by chunk on several threads (and two chunks at a
// time); it must agree with the writer's running checksum, and a load into storage left behind by
// an earlier load must build the same netlist.
TEST(CdbAtomNetlistLargeFile, ReadsBackEqualFromFileAndStreamAndRefusesAFlippedByte) {
    LARGE_NETLIST big(20000);
    // Named per process: test runs of other trees share the temporary directory.
    const std::string path =
        std::filesystem::temp_directory_path() / ("cdb_atom_file_test." + std::to_string(getpid()) + ".katm");
    cdb_write_atom_netlist_file(big.netlist, path);
    const std::string good = read_bytes(path);
    ASSERT_GT(good.size(), size_t{5} << 19);  // two whole chunks and a part

    for (int round = 0; round < 2; ++round) {
        std::string why;
        auto from_file = cdb_read_atom_netlist_file(path);
        EXPECT_TRUE(cdb_atom_netlists_equal(big.netlist, *from_file, &why)) << round << ": " << why;
        EXPECT_TRUE(from_file->sanity_check(0));
    }
    std::stringstream stream(good);
    auto from_stream = cdb_read_atom_netlist(stream, "big.katm");
    std::string why;
    EXPECT_TRUE(cdb_atom_netlists_equal(big.netlist, *from_stream, &why)) << why;

    // A flipped byte in the first or second chunk of a pair, or in the last partial chunk.
    for (size_t at : {size_t{300}, (size_t{1} << 20) + 17, good.size() - 40}) {
        std::string bad = good;
        bad[at] ^= 0x10;
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bad;
        const std::string prefix = "Design database file \"" + path + "\" is corrupted";
        EXPECT_EQ(error_text([&] { cdb_read_atom_netlist_file(path); }).substr(0, prefix.size()), prefix)
            << at;
        std::stringstream stream(bad);
        EXPECT_EQ(error_text([&] { cdb_read_atom_netlist(stream, "big.katm"); }).substr(0, 38),
                  "Design database file \"big.katm\" is cor")
            << at;
    }
    std::filesystem::remove(path);
}

// Term blocks of 2 MiB and more stay faulted in for the next load when released; smaller ones and
// overflow are cleared and their ranges reused. Loads of a large and a smaller netlist in turn, one
// held while the other loads and each released before the next, all read back equal.
TEST(CdbAtomNetlistLargeFile, LoadsInTurnReuseReleasedTermBlocks) {
    LARGE_NETLIST large(90000), smaller(40000), tiny(30);
    const std::string base =
        std::filesystem::temp_directory_path() / ("cdb_atom_file_test." + std::to_string(getpid()));
    const std::vector<std::pair<const LARGE_NETLIST*, std::string>> files = {
        {&large, base + ".large.katm"}, {&smaller, base + ".smaller.katm"}, {&tiny, base + ".tiny.katm"}};
    for (const auto& [netlist, path] : files)
        cdb_write_atom_netlist_file(netlist->netlist, path);
    std::unique_ptr<CDB_ATOM_NETLIST> held;
    for (int round = 0; round < 7; ++round) {
        const auto& [expected, path] = files[round % 3];
        auto read = cdb_read_atom_netlist_file(path);
        std::string why;
        EXPECT_TRUE(cdb_atom_netlists_equal(expected->netlist, *read, &why)) << round << ": " << why;
        EXPECT_TRUE(read->sanity_check(0)) << round;
        if (round % 2 == 0)
            held = std::move(read);  // released when the next round's load is held
    }
    std::string why;
    EXPECT_TRUE(cdb_atom_netlists_equal(large.netlist, *held, &why)) << why;
    for (const auto& file : files)
        std::filesystem::remove(file.second);
}

// A netlist with every kind of record, large enough that a load from a file reads each section in
// many pieces on several threads: atoms with none to six input terms and one or two output terms,
// records of varying size crossing every piece boundary, named atoms and output terms (two runs of
// names), black boxes whose ports' terms lie deep in the file, boundary ports and atom traits.
struct MIXED_NETLIST {
    std::unique_ptr<HDB_NAMESPACE> ns = HDB_NAMESPACE::create("mixed", "top");
    CDB_ATOM_NETLIST netlist;

    explicit MIXED_NETLIST(size_t count) {
        netlist.set_namespace(ns.get());
        std::vector<CDB_ATOM_NODE*> made;
        HDB_INSTANCE_NAME* block = nullptr;
        int boundary_ports = 0;
        for (size_t i = 0; i < count; ++i) {
            if (i % 1000 == 0)
                block = ns->get_root()->create_child("b" + std::to_string(i / 1000));
            CDB_ATOM_NODE* atom;
            if (i % 9973 == 17) {
                auto* box = new CDB_ATOM_BLACKBOX;
                netlist.add_node(box);
                box->add_port("d", CDB_PORT_INPUT);
                box->add_port("q", CDB_PORT_OUTPUT);
                box->add_port("io", CDB_PORT_BIDIR);
                box->add_iterm(DB_PORT_CLK);
                cdb_connect(made[i - 1]->get_output_term(0), box->get_iterm_of_port(0));
                atom = box;
            } else if (i % 15013 == 3) {
                atom = CDB_ATOM_FACTORY::create_boundary_port(CDB_PORT_INPUT, boundary_ports++);
                netlist.add_node(atom);
            } else {
                atom = new CDB_ATOM_NODE(CDB_ATOM_TYPE_LCELL_COMB);
                for (size_t k = 0; k < i % 7; ++k)
                    atom->add_iterm(static_cast<DB_INPUT_PORT_TYPE>(DB_PORT_DATAA + k));
                atom->add_oterm(DB_PORT_COMBOUT)->set_lutmask(i * 0x9E3779B97F4A7C15ull);
                if (i % 3 == 0)
                    atom->add_oterm(DB_PORT_REGOUT);
                netlist.add_node(atom);
                for (size_t k = 0; k < i % 7 && i > 0; ++k)
                    if (CDB_ATOM_OTERM* source =
                            made[i - 1 - (k * 131) % std::min<size_t>(i, 4000)]->get_output_term(0))
                        cdb_connect(source, atom->get_input_term(static_cast<int>(k)));
                if (i % 4 == 1)
                    atom->get_output_term(0)->set_instance_name(block->create_child("o" + std::to_string(i)));
            }
            if (i % 5 != 0)
                atom->set_instance_name(block->create_child("a" + std::to_string(i)));
            if (i % 1001 == 7)
                atom->set_trait("SEEN", std::to_string(i));
            made.push_back(atom);
        }
    }
};

// A load from a file reads the body in pieces and each part's records through windows; it must build
// the same netlist as a load of the same bytes held whole in memory.
TEST(CdbAtomNetlistLargeFile, EveryKindOfRecordReadsBackFromPiecesOfTheFile) {
    MIXED_NETLIST mixed(70000);
    ASSERT_EQ(mixed.netlist.blackboxes().size(), size_t{8});
    const std::string path = std::filesystem::temp_directory_path() /
                             ("cdb_atom_file_test." + std::to_string(getpid()) + ".mixed.katm");
    cdb_write_atom_netlist_file(mixed.netlist, path);
    ASSERT_GT(std::filesystem::file_size(path), size_t{8} << 20);

    std::string why;
    auto from_file = cdb_read_atom_netlist_file(path);
    EXPECT_TRUE(cdb_atom_netlists_equal(mixed.netlist, *from_file, &why)) << why;
    EXPECT_TRUE(from_file->sanity_check(0));
    std::stringstream stream(read_bytes(path));
    auto from_stream = cdb_read_atom_netlist(stream, "mixed.katm");
    EXPECT_TRUE(cdb_atom_netlists_equal(mixed.netlist, *from_stream, &why)) << why;

    // Names resolve alike once a namespace is given.
    auto ns = HDB_NAMESPACE::create("mixed", "top");
    from_file->set_namespace(ns.get());
    const CDB_ATOM_NODE* named = from_file->local_nodes()[69997];
    ASSERT_NE(named->get_instance_name(), nullptr);
    EXPECT_EQ(named->get_instance_name()->get_short_hpath(HDB_HPATH_FORMAT_0), "b69|a69997");
    ASSERT_NE(named->get_output_term(0)->get_instance_name(), nullptr);
    EXPECT_EQ(named->get_output_term(0)->get_instance_name()->get_short_hpath(HDB_HPATH_FORMAT_0),
              "b69|o69997");
    std::filesystem::remove(path);
}

std::vector<CDB_ATOM_NODE*> atoms(const CDB_ATOM_NETLIST& netlist) {
    std::vector<CDB_ATOM_NODE*> all;
    for (CDB_ATOM_NODE* atom : netlist.nodes(CDB_TRAVERSE::LOCAL))
        all.push_back(atom);
    return all;
}

// Atom string data (also parameters) and node traits are part of the file: the rewritten transceiver
// reference and a recorded trait come back in the next process.
TEST(CdbAtomNetlistFile, StringDataAndTraitsComeBack) {
    LARGE_NETLIST small(3);
    CDB_ATOM_NODE* first = atoms(small.netlist)[0];
    CDB_ATOM_NODE* last = atoms(small.netlist)[2];
    CGA_INTERFACE& cga = *cga_current_interface();
    ASSERT_TRUE(cga.set_string_data(first, CGA_STRING_RECONFIG_SETTINGS, "xcvr/settings.txt"));
    ASSERT_TRUE(cga.set_parameter(first, CGA_PARAM_INIT_FILE, std::string("init.hex\0\xe9", 10)));
    last->set_trait("PRESERVED_CLOCK_REGION", "X2_Y1_X5_Y3");
    last->set_trait("EMPTY", "");

    std::stringstream stream;
    cdb_write_atom_netlist(small.netlist, stream, "small.katm");
    auto read = cdb_read_atom_netlist(stream, "small.katm");
    std::string why;
    EXPECT_TRUE(cdb_atom_netlists_equal(small.netlist, *read, &why)) << why;
    const CDB_ATOM_NODE* read_first = atoms(*read)[0];
    const CDB_ATOM_NODE* read_last = atoms(*read)[2];
    std::string value;
    EXPECT_TRUE(cga.get_string_data(read_first, CGA_STRING_RECONFIG_SETTINGS, value));
    EXPECT_EQ(value, "xcvr/settings.txt");
    EXPECT_TRUE(cga.get_parameter(read_first, CGA_PARAM_INIT_FILE, value));
    EXPECT_EQ(value, std::string("init.hex\0\xe9", 10));
    ASSERT_NE(read_last->find_trait("PRESERVED_CLOCK_REGION"), nullptr);
    EXPECT_EQ(*read_last->find_trait("PRESERVED_CLOCK_REGION"), "X2_Y1_X5_Y3");
    ASSERT_NE(read_last->find_trait("EMPTY"), nullptr);
    EXPECT_EQ(read_first->find_trait("PRESERVED_CLOCK_REGION"), nullptr);

    // A differing datum or trait makes the netlists differ.
    last->set_trait("PRESERVED_CLOCK_REGION", "X0_Y0_X0_Y0");
    EXPECT_FALSE(cdb_atom_netlists_equal(small.netlist, *read, &why));
    EXPECT_NE(why.find("string data or traits"), std::string::npos) << why;
}

// Instance paths read from a file resolve part by part without recursing: a path a hundred thousand
// levels deep (a name holding bars, or a damaged name table) resolves instead of overflowing the stack.
TEST(CdbAtomNetlistFile, AVeryDeepInstancePathResolves) {
    LARGE_NETLIST small(2);
    std::string deep = "d0";
    for (int level = 1; level < 100000; ++level)
        deep += "|d" + std::to_string(level % 10);
    atoms(small.netlist)[1]->set_instance_name(small.ns->get_root()->create_child(deep));
    std::stringstream stream;
    cdb_write_atom_netlist(small.netlist, stream, "deep.katm");
    auto read = cdb_read_atom_netlist(stream, "deep.katm");
    auto ns = HDB_NAMESPACE::create("big", "top");
    read->set_namespace(ns.get());
    const HDB_INSTANCE_NAME* name = atoms(*read)[1]->get_instance_name();
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->get_hierarchy_depth(), 100000);
    EXPECT_EQ(name->get_short_hpath(HDB_HPATH_FORMAT_0), deep);
    EXPECT_EQ(atoms(*read)[0]->get_instance_name()->get_short_hpath(HDB_HPATH_FORMAT_0), "blk0|n0");
}

// Atoms read from a file keep their terms in the netlist's bulk storage: terms added afterwards, terms
// removed, atoms deleted and black-box ports added after the load all stay consistent (ASan sees
// every term freed once), and port types up to the largest come back.
TEST(CdbAtomNetlistFile, ReadAtomsAndBoxesChangeAfterTheLoad) {
    LARGE_NETLIST small(4);
    CDB_ATOM_NODE* wide = atoms(small.netlist)[3];
    wide->add_iterm(static_cast<DB_INPUT_PORT_TYPE>(CDB_ATOM_MAX_PORT_TYPE), 2);
    wide->add_oterm(static_cast<DB_OUTPUT_PORT_TYPE>(40000));
    auto* box = new CDB_ATOM_BLACKBOX;
    small.netlist.add_node(box);
    box->add_port("a", CDB_PORT_INPUT);
    box->add_port("y", CDB_PORT_OUTPUT);
    box->add_port("io", CDB_PORT_BIDIR);
    box->add_iterm(DB_PORT_CLK);  // a plain term of a box has no port
    cdb_connect(atoms(small.netlist)[0]->get_output_term(0), box->get_iterm_of_port(2));

    std::stringstream stream;
    cdb_write_atom_netlist(small.netlist, stream, "small.katm");
    auto read = cdb_read_atom_netlist(stream, "small.katm");
    std::string why;
    ASSERT_TRUE(cdb_atom_netlists_equal(small.netlist, *read, &why)) << why;
    const std::vector<CDB_ATOM_NODE*> loaded = atoms(*read);
    ASSERT_EQ(loaded.size(), size_t{5});
    EXPECT_EQ(loaded[3]->get_input_term(3)->get_port_type(), CDB_ATOM_MAX_PORT_TYPE);
    EXPECT_EQ(loaded[3]->get_input_term(3)->get_literal_index(), 2);
    EXPECT_EQ(loaded[3]->get_output_term(1)->get_port_type(), 40000);

    auto* read_box = static_cast<CDB_ATOM_BLACKBOX*>(loaded[4]);
    ASSERT_TRUE(read_box->is_blackbox());
    for (int port = 0; port < 3; ++port) {
        EXPECT_EQ(read_box->get_index(read_box->get_iterm_of_port(port)), port == 1 ? -1 : port);
        EXPECT_EQ(read_box->get_index(read_box->get_oterm_of_port(port)), port == 0 ? -1 : port);
    }
    EXPECT_EQ(read_box->get_index(read_box->get_input_term_by_type(DB_PORT_CLK)), -1);
    EXPECT_EQ(read_box->get_iterm_of_port(2)->get_source(), loaded[0]->get_output_term(0));
    // A port added after the load.
    EXPECT_EQ(read_box->add_port("b", CDB_PORT_BIDIR), 3);
    EXPECT_EQ(read_box->get_index(read_box->get_iterm_of_port(3)), 3);
    EXPECT_EQ(read_box->get_index(read_box->get_oterm_of_port(3)), 3);
    EXPECT_EQ(read_box->get_index(loaded[0]->get_input_term(0)), -1);

    // New terms on loaded atoms, connected to loaded ones; loaded and new terms removed.
    CDB_ATOM_NODE* atom = loaded[1];
    CDB_ATOM_ITERM* added_in = atom->add_iterm(DB_PORT_CLK);
    CDB_ATOM_OTERM* added_out = atom->add_oterm(DB_PORT_REGOUT);
    EXPECT_EQ(added_in->get_port_index(), 3);
    cdb_connect(loaded[0]->get_output_term(0), added_in);
    cdb_connect(added_out, loaded[2]->get_input_term(2));
    atom->remove_iterm(atom->get_input_term(0));
    loaded[2]->remove_oterm(loaded[2]->get_output_term(0));
    EXPECT_EQ(atom->get_input_term(0), nullptr);
    EXPECT_EQ(atom->get_input_term(3), added_in);
    EXPECT_EQ(added_out->count_fanouts(), size_t{1});
    loaded[3]->remove_iterm(loaded[3]->get_input_term(3));
    EXPECT_TRUE(read->sanity_check(0));
    read->delete_node(atom);
    EXPECT_EQ(loaded[0]->get_output_term(0)->count_fanouts(), size_t{1});  // the box's port only
    EXPECT_EQ(loaded[2]->get_input_term(2)->get_source(), nullptr);
    EXPECT_TRUE(read->sanity_check(0));

    // The changed netlist, its emptied slots among them, writes and reads back the same.
    std::stringstream again;
    cdb_write_atom_netlist(*read, again, "again.katm");
    auto reread = cdb_read_atom_netlist(again, "again.katm");
    EXPECT_TRUE(cdb_atom_netlists_equal(*read, *reread, &why)) << why;
    const std::vector<CDB_ATOM_NODE*> again_loaded = atoms(*reread);
    ASSERT_EQ(again_loaded.size(), size_t{4});
    EXPECT_EQ(again_loaded[1]->get_output_term(0), nullptr);
    EXPECT_EQ(again_loaded[2]->get_input_term(3), nullptr);
    EXPECT_EQ(again_loaded[2]->get_output_term(1)->get_port_type(), 40000);
}

}  // namespace cdb_atom_file_test
