/*
 * Exercises how a partition's stored models are brought into a loaded design and split out again:
 * HDB cap and chip entry, BAK A2C data, routing networks, port maps with atom locations, and
 * included directory models. The fixture gives partition a three atoms and a map from stored ids
 * 70, 71 and 72 to their new ids. A typical test puts a hand-made model into a's state, calls a
 * KHD_DATABASE_MODEL_UTILS function, then checks the model, the process-wide singletons and the
 * KHD debug lines. Singletons and debug lines outlive a single call, so loops drop or clear them
 * between cases.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core_ksym.h"
#include "core_ktl.h"
#include "devstore_dbcm.h"
#include "engine/khd_model_processing.h"
#include "khd_database_model_processing_sys.h"
#include "khd_database_model_utils_sys.h"
#include "khd_debug_sys.h"
#include "khd_test_sys.h"
#include "khd_utils_design.h"
#include "store_a2c.h"
#include "store_cdb_mgr.h"
#include "store_cdb_re.h"
#include "store_u2b2_cdb.h"
#include "testkit.h"

namespace khd_model_processing_test {

using S = KHD_SNAPSHOT;
using NETWORK = CDB_ROUTING_MODEL::NETWORK;

// Compares the tag and the whole text, so a message that merely contains the text does not count
// and the expected lines must match the code's wording exactly.
bool has_debug_line(const std::string& text) {
    const std::vector<MSG_DEBUG_LINE> lines = msg_debug_lines();
    return std::any_of(lines.begin(), lines.end(),
                       [&](const MSG_DEBUG_LINE& line) { return line.tag == "KHD" && line.text == text; });
}

std::string read_gzip(const std::string& path) {
    KTL_ZIFSTREAM in;
    std::string text;
    // EXPECT rather than ASSERT, because googletest's ASSERT macros need a function returning
    // void. After a failed open the text comes back as it is, and the caller's own search then
    // fails as well.
    EXPECT_TRUE(in.open(path)) << path;
    EXPECT_TRUE(in.read_all(text)) << path;
    return text;
}

// Children values of a node, in sibling order.
std::vector<int> child_values(const NETWORK& network, int node) {
    std::vector<int> values;
    for (int c = network.get_first_child(node); c != KGL::NONE; c = network.get_next_sibling(c))
        values.push_back(network.get_value(c));
    return values;
}
std::vector<int> root_values(const NETWORK& network) {
    std::vector<int> values;
    // Roots are chained as siblings of one another, so the walk used for children serves here too
    // and also yields KGL::NONE at the end.
    for (int r = network.get_first_root(); r != KGL::NONE; r = network.get_next_sibling(r))
        values.push_back(network.get_value(r));
    return values;
}
// Roots 9, 4 and a node 1 with children 7, 3, 5.
std::unique_ptr<NETWORK> unsorted_network() {
    auto network = std::make_unique<NETWORK>();
    network->add_root(9);
    // Added second on purpose: the sorting test asks for the children of node 1 and means this
    // root. Adding the roots in another order would make it look at a node without children.
    const int node = network->add_root(1);
    network->add_root(4);
    // Neither the children nor the roots are in ascending order, so a sort that did not run shows
    // up in the values.
    for (int v : {7, 3, 5})
        network->add_child(node, v);
    return network;
}

// Design root { a { b }, c }; partition a has three atoms of its own (a LUT, a register and a boundary
// port) that the tests give stored ids.
class MODEL_PROCESSING_TEST : public KHD_UTILS_DESIGN {
  protected:
    // The base set-up and build_tree come first because m_a, whose netlist takes the atoms, is
    // part of the tree.
    void SetUp() override {
        KHD_UTILS_DESIGN::SetUp();
        build_tree();
        CDB_ATOM_NETLIST& netlist = m_a->get_netlist();
        m_lut = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_LCELL_COMB);
        m_ff = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_FF);
        m_port = CDB_ATOM_FACTORY::create_boundary_port(CDB_PORT_INPUT, 0);
        // The cast gives the braced list one element type; without it the list mixes base and
        // derived pointers and the loop does not compile.
        for (CDB_ATOM_NODE* atom : {m_lut, m_ff, static_cast<CDB_ATOM_NODE*>(m_port)})
            netlist.add_node(atom);
        // Stored ids 70, 71, 72 became the atoms' ids.
        m_map.set(70, static_cast<int>(m_lut->get_id()));
        m_map.set(71, static_cast<int>(m_ff->get_id()));
        m_map.set(72, static_cast<int>(m_port->get_id()));
        // State a points at a state really saved on disk, as a2c_file() derives its directory from
        // this path.
        state_a().set_path(store(m_a->get_vlnv(), "placed", false));
        // Last step of the set-up, so that lines written while building and saving cannot satisfy
        // a test's has_debug_line.
        msg_clear_debug_lines();
    }
    // The A2C instance and the singletons are process-wide and would leak into the next test. They
    // go before the base class takes down the design whose netlists they may refer to.
    void TearDown() override {
        A2C_INTERFACE::destroy_instance();
        KHD_DATABASE_MODEL_UTILS::flat_unload_bcm();
        KHD_UTILS_DESIGN::TearDown();
    }

    KDB_SERVICE& service() { return *m_design->get_kdb_service(); }
    KDB_STATE& state_a() { return *m_a->get_state(KHD_PARTITION::s_unspecified).get_kdb_state(); }
    KHD_STATE& flat() { return m_design->get_flat(); }
    int id_of(const CDB_ATOM_NODE* atom) const { return static_cast<int>(atom->get_id()); }

    // A stored state of the block at the snapshot, with an "a2c" model header when asked.
    KDB_PATH store(const KDB_VLNV& block, const std::string& snapshot, bool with_a2c_header) {
        KDB_PATH path(block);
        path.set_snapshot(snapshot);
        path.set_iteration(1);
        KDB_BASIC_STATE state;
        state.set_path(path);
        // The model names are set on copies, so path itself stays without a model for the save and
        // for the caller.
        KDB_PATH names = path;
        names.set_model("names");
        state.put_model(KHD_TEST::create_names_model(names));
        // This stores a model header named "a2c" and no A2C data. Tests write the a2c.cdbx file
        // themselves, which lets them combine a present header with a missing or damaged file.
        if (with_a2c_header) {
            KDB_PATH a2c = path;
            a2c.set_model("a2c");
            state.put_model(KHD_TEST::create_names_model(a2c));
        }
        state.set_validity(0);
        EXPECT_TRUE(state.save(&service(), path));
        return path;
    }
    // Follows the current path of state a, so call it after set_path; a name taken earlier belongs
    // to the former state's directory.
    std::string a2c_file() {
        return FIO_PATH(service().get_state_directory(state_a().get_path())).joined("a2c.cdbx").fullpath();
    }
    // The configuration-bit bundle with an empty base database and the configuration manager.
    static void make_singletons() {
        DBCM_BUNDLE_SINGLETON::create_instance(new DBCM_BUNDLE(nullptr, nullptr, new U2B2_PORT_MAP_DB()));
        U2B2_CFG_DB_MANAGER::create_instance(true);
    }
    // The state takes the model, and the returned pointer stays usable for checks. Loops call this
    // once per round because processing rewrites the ids inside the model: a model already
    // processed no longer holds stored ids such as 70.
    U2B2_MAPPING_MODEL* add_mapping_model(KHD_PARTITION& partition) {
        KDB_PATH path(partition.get_vlnv());
        path.set_model(U2B2_MAPPING_MODEL::s_model_type_string);
        auto* model = new U2B2_MAPPING_MODEL(path);
        partition.get_state(KHD_PARTITION::s_unspecified).get_kdb_state()->put_model(model);
        return model;
    }
    // Each network is a separate copy of the same unsorted graph, so sorting one cannot make
    // another look sorted. Without with_crf the CRF network is a null pointer, not an empty
    // network.
    CDB_ROUTING_MODEL& add_routing_model(KHD_PARTITION& partition, bool with_crf = true) {
        KDB_PATH path(partition.get_vlnv());
        path.set_model("routing");
        auto* model = new CDB_ROUTING_MODEL(path, unsorted_network(), with_crf ? unsorted_network() : nullptr,
                                            unsorted_network());
        partition.get_state(KHD_PARTITION::s_unspecified).get_kdb_state()->put_model(model);
        return *model;
    }
    // The final false turns the debug dumps off; the dump test calls process_u2b2_maps directly
    // with true.
    void process_a_maps(S snapshot, bool load_singletons = true) {
        KHD_DATABASE_MODEL_UTILS::process_u2b2_maps(*m_a, m_map, snapshot, load_singletons, flat(), false);
    }

    TK_INTERNAL_ERROR_TRAP m_trap;
    CDB_ATOM_NODE* m_lut = nullptr;
    CDB_ATOM_NODE* m_ff = nullptr;
    CDB_ATOM_BOUNDARY_PORT* m_port = nullptr;
    // Goes from stored id to the id the atom has now. Processing looks up the ids in the stored
    // models here, and tests overwrite entries to steer atoms to chosen ids.
    KHD_ATOM_ID_MAP m_map;
};

// ---- HDB cap and chip entry ----

TEST_F(MODEL_PROCESSING_TEST, HdbCapBindsTheNameManagerOnlyForFullLoadsAndAlwaysMakesTheDesignNamespace) {
    // A full load cannot do without the cap: null ends in an internal error whose text is the
    // failed condition.
    EXPECT_EQ(
        TK_INTERNAL_ERROR_OF(KHD_DATABASE_MODEL_UTILS::process_hdb_cap(m_root->get_hdb(), nullptr, true)),
        "hdb_cap");
    // Start from an unbound name manager, otherwise the check after the partial load could see a
    // binding made by earlier code.
    HDB_NAME_MGR::uninit();
    KHD_DATABASE_MODEL_UTILS::process_hdb_cap(m_root->get_hdb(), &flat().get_hdb(), false);
    EXPECT_FALSE(HDB_NAME_MGR::is_initialized());
    EXPECT_TRUE(KSYM::has_namespace("DESIGN"));
    EXPECT_TRUE(has_debug_line("Processing HDB cap"));

    KHD_DATABASE_MODEL_UTILS::process_hdb_cap(m_root->get_hdb(), &flat().get_hdb(), true);
    // The namespace bound is the root partition's HDB, the first argument, and not the flat cap
    // passed second.
    EXPECT_EQ(HDB_NAME_MGR::get_namespace(), &m_root->get_hdb());
    // Unbinds the manager again, so it does not keep pointing at this test's root HDB after the
    // design is gone.
    HDB_NAME_MGR::uninit();
}

TEST_F(MODEL_PROCESSING_TEST, ChipEntryIsRegisteredForTheCapAndSurvivesARegistrationAgain) {
    CDB_CHIP_DB_ENTRY& entry = flat().get_chip_db();
    HDB_NAMESPACE* cap = &flat().get_hdb();
    CDB_ATOM_NETLIST& netlist = m_root->get_netlist();
    // With false the entry gets its netlist but nothing is registered for the cap, and this works
    // before the singletons exist.
    KHD_DATABASE_MODEL_UTILS::set_chip_entry(netlist, entry, cap, false);
    EXPECT_EQ(entry.get_atom_netlist(), &netlist);
    EXPECT_EQ(CDB_CMP_ENTRY::get_db_entries_no_update(cap), nullptr);

    make_singletons();
    // The second round repeats the registration with the same entry and must end in the same
    // state, without replacing or losing the entry.
    for (int round = 0; round < 2; ++round) {
        KHD_DATABASE_MODEL_UTILS::set_chip_entry(netlist, entry, cap, true);
        CDB_DB_ENTRIES* entries = CDB_CMP_ENTRY::get_db_entries_no_update(cap);
        ASSERT_NE(entries, nullptr);
        EXPECT_EQ(entries->get_chip_db_entry(), &entry);
        EXPECT_EQ(DBCM_BUNDLE_SINGLETON::get_bundle()->get_atom_netlist(), &netlist);
        char line[128];
        std::snprintf(line, sizeof line, "Setting chip entry for cap %p to %p", static_cast<const void*>(cap),
                      static_cast<const void*>(entries));
        EXPECT_TRUE(has_debug_line(line));
    }
    // The entry belongs to the flat block: taken back before the registration goes.
    CDB_CMP_ENTRY::get_db_entries_no_update(cap)->set_chip_db_entry(nullptr);
    // The registration is removed only after it has let go of the entry; in the other order the
    // entry, which the flat block owns, could go with it.
    CDB_CMP_ENTRY::set_db_entries(cap, nullptr);
    entry.set_atom_netlist(nullptr);
    EXPECT_EQ(&flat().get_chip_db(), &entry);
}

// ---- BAK A2C data ----

TEST_F(MODEL_PROCESSING_TEST, BakA2cFileIsReadOnlyForCompatibleFitStatesWithATypedHeader) {
    const KDB_PATH with_header = store(m_a->get_vlnv(), "placed", true);
    const KDB_PATH synthesized = store(m_a->get_vlnv(), "synthesized", true);
    const KDB_PATH without_header = store(m_a->get_vlnv(), "planned", false);
    struct CASE {
        const char* name;
        KDB_PATH path;
        S snapshot;
        bool compatible;
        bool read;
    };
    // The first case meets the three conditions (fit snapshot, compatible state, stored header),
    // and each of the others breaks exactly one, so a skipped read can be traced to that
    // condition.
    for (const CASE& c : {CASE{"all hold", with_header, S::PLANNED, true, true},
                          CASE{"below fit", synthesized, S::SYNTHESIZED, true, false},
                          CASE{"not bak", with_header, S::PLANNED, false, false},
                          CASE{"no header", without_header, S::PLANNED, true, false}}) {
        SCOPED_TRACE(c.name);
        state_a().set_path(c.path);
        state_a().set_compatible(c.compatible);
        // The file is written in every case, including those that must not read it. A null
        // instance therefore means the read was skipped, not that there was nothing to read.
        std::ofstream(a2c_file()) << "A2C 1\nM 70 1 rowclk3\n";
        A2C_INTERFACE::destroy_instance();
        msg_clear_debug_lines();

        // Skipping counts as success; false is kept for a read that was attempted and failed.
        EXPECT_TRUE(KHD_DATABASE_MODEL_UTILS::process_a2c(*m_a, m_map, c.snapshot));

        EXPECT_EQ(A2C_INTERFACE::get_instance() != nullptr, c.read);
        char line[64];
        // The line reports the conditions one by one. The "below fit" case gives "ini=0 bak=1
        // fit=0 header=1", since SYNTHESIZED comes before PLANNED.
        std::snprintf(line, sizeof line, "ini=0 bak=%d fit=%d header=%d", c.compatible ? 1 : 0,
                      c.snapshot >= S::PLANNED ? 1 : 0, c.path == without_header ? 0 : 1);
        EXPECT_TRUE(has_debug_line(line)) << line;
        if (c.read) {
            // The file names stored id 70, yet the mapping is found under the LUT atom: the ids
            // went through m_map during the read.
            EXPECT_EQ(A2C_INTERFACE::get_instance()->get_atom_mapping(m_lut),
                      std::vector<KSYM>{KSYM::use(1, "rowclk3")});
            EXPECT_TRUE(has_debug_line("Successfully loaded BAK A2C database \"" + a2c_file() + "\""));
        }
    }
}

TEST_F(MODEL_PROCESSING_TEST, MissingOrDamagedBakA2cFileFailsWithItsDebugLines) {
    state_a().set_path(store(m_a->get_vlnv(), "placed", true));
    state_a().set_compatible(true);
    // Taken after set_path, so the expected messages name the file in the directory that is really
    // searched.
    const std::string file = a2c_file();
    const std::string failed = "Failed to load BAK A2C database \"" + file + "\"";
    const std::string missing = "BAK A2C database \"" + file + "\" is missing!";

    // No file has been written yet. At level 2 both the "missing" line and the general failure
    // line appear.
    MSG_D::set_debug_level("KHD", 2);
    EXPECT_FALSE(KHD_DATABASE_MODEL_UTILS::process_a2c(*m_a, m_map, S::PLACED));
    MSG_D::reset_debug_levels();
    EXPECT_TRUE(has_debug_line(missing));
    EXPECT_TRUE(has_debug_line(failed));

    msg_clear_debug_lines();
    // Same failure at the default level: the result is still false, while the detail line stays
    // away.
    EXPECT_FALSE(KHD_DATABASE_MODEL_UTILS::process_a2c(*m_a, m_map, S::PLACED));
    EXPECT_FALSE(has_debug_line(missing)) << "only with debug level 2";

    // Three kinds of damage: a valid record followed by id 99, which m_map does not know; the two
    // bytes that open a gzip stream followed by junk; and a record cut off in the middle.
    for (const char* damaged :
         {"A2C 1\nM 70 1 ok\nM 99 1 not_in_the_map\n", "\x1f\x8b garbage", "A2C 1\nM 70"}) {
        std::ofstream(file, std::ios::binary) << damaged;
        msg_clear_debug_lines();
        EXPECT_FALSE(KHD_DATABASE_MODEL_UTILS::process_a2c(*m_a, m_map, S::PLACED)) << damaged;
        EXPECT_TRUE(has_debug_line(failed));
        // No half-read data may remain. In the first text the record for 70 is good, but the
        // failure on 99 must discard it too.
        EXPECT_EQ(A2C_INTERFACE::get_instance(), nullptr) << damaged;
    }
}

// ---- routing ----

TEST_F(MODEL_PROCESSING_TEST, RoutingIsLeftAloneBeforePlannedAndRequiredFromIt) {
    // State a has no routing model here. Below PLANNED that is accepted silently, and from PLANNED
    // on the same call is an internal error.
    KHD_DATABASE_MODEL_UTILS::process_routing_model(*m_a, m_map, flat(), S::SYNTHESIZED, true);
    EXPECT_FALSE(has_debug_line("Sort re_network graphs when restored from RCF"));
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(
                  KHD_DATABASE_MODEL_UTILS::process_routing_model(*m_a, m_map, flat(), S::PLANNED, true)),
              "While loading partition \"a:\" block _compiler/top/u_a/1.0 is missing routing");
}

TEST_F(MODEL_PROCESSING_TEST, BakNetworksAreSortedOnlyWhenAllThreeExist) {
    struct CASE {
        bool bak;
        bool with_crf;
        bool sorted;
    };
    for (const CASE& c : {CASE{true, true, true}, CASE{true, false, false}, CASE{false, true, false}}) {
        SCOPED_TRACE(testing::Message() << "bak " << c.bak << " crf " << c.with_crf);
        // A new model per case, because sorting changes the networks in place and would carry over
        // into the next case.
        CDB_ROUTING_MODEL& model = add_routing_model(*m_a, c.with_crf);
        // Without a routing-element routing the networks are the routing data, so they must
        // survive the call; with one they are emptied, as the next test shows.
        model.set_routing(nullptr);
        model.get_header().set_bak(c.bak);
        msg_clear_debug_lines();

        KHD_DATABASE_MODEL_UTILS::process_routing_model(*m_a, m_map, flat(), S::PLACED, true);

        EXPECT_EQ(model.get_atom_netlist(), &m_a->get_netlist());
        // The line depends on the BAK flag alone. In the second case it is written although the
        // CRF network is null and nothing gets sorted, so it is no proof of a sort.
        EXPECT_EQ(has_debug_line("Sort re_network graphs when restored from RCF"), c.bak);
        const NETWORK& fcd = *model.get_network(CDB_ROUTING_MODEL::FCD);
        EXPECT_FALSE(fcd.empty()) << "kept without a routing-element routing";
        // Sorting works level by level on the values: roots 9, 1, 4 become 1, 4, 9 and children 7,
        // 3, 5 become 3, 5, 7.
        const std::vector<int> children = c.sorted ? std::vector<int>{3, 5, 7} : std::vector<int>{7, 3, 5};
        const std::vector<int> roots = c.sorted ? std::vector<int>{1, 4, 9} : std::vector<int>{9, 1, 4};
        EXPECT_EQ(root_values(fcd), roots);
        // The 1 is a node id, not a value. It names the same node before and after the sort, so
        // sorting changes the sibling order and leaves the ids alone.
        EXPECT_EQ(child_values(fcd, 1), children);
        EXPECT_EQ(child_values(*model.get_network(CDB_ROUTING_MODEL::BLC), 1), children);
    }
}

TEST_F(MODEL_PROCESSING_TEST, RoutingElementRoutingTakesTheNewAtomIdsAndEmptiesTheNetworks) {
    CDB_ROUTING_MODEL& model = add_routing_model(*m_a);
    auto routing = std::make_unique<CDB_RE_ROUTING>();
    // port_word enters the port in the routing's port table and returns the word that stands for
    // it in a node. The atom ids thus sit in the table, where the remap can change them without
    // touching the nodes.
    const int root = routing->add_root(routing->port_word(CDB_RE_PORT{70, true, 0, 0}));
    routing->add_child(root, routing->port_word(CDB_RE_PORT{71, false, 0, 0}));
    model.set_routing(std::move(routing));
    model.set_power_supply_voltages(std::vector<CDB_POWER_SUPPLY_VOLTAGE>(2));

    KHD_DATABASE_MODEL_UTILS::process_routing_model(*m_a, m_map, flat(), S::ROUTED, true);

    const std::vector<CDB_RE_PORT>& ports = model.get_routing()->ports();
    ASSERT_EQ(ports.size(), 2u);
    // The table keeps the order of the port_word calls: entry 0 went from 70 to the LUT's id,
    // entry 1 from 71 to the register's.
    EXPECT_EQ(ports[0].atom, m_lut->get_id());
    EXPECT_EQ(ports[1].atom, m_ff->get_id());
    EXPECT_EQ(model.get_routing()->get_atom_netlist(), &m_a->get_netlist());
    // Once a routing-element routing is present the three networks are redundant, and both their
    // content and their used count must drop to zero.
    for (int type = 0; type < CDB_ROUTING_MODEL::NUM_NETWORK_TYPES; ++type) {
        EXPECT_TRUE(model.get_network(type)->empty());
        EXPECT_EQ(model.get_network(type)->num_used(), 0u);
    }
    // The network sizes are those from before the emptying: three roots and three children make 6
    // each. The routing has one root and one child, hence 2.
    EXPECT_TRUE(
        has_debug_line("Processing CDB_RE_ROUTING_MODEL for partition u_a containing routing=2 (blc=6, "
                       "crf=6, fcd=6) tiles=0 voltages=2"));
}

// Own process: INI khd_debug is read once.
TEST_F(MODEL_PROCESSING_TEST, MinimalDebugDumpsTheRemappedRoutingOfTheLoad) {
    TK_INI_SCOPE ini;
    ini.set_on("khd_debug");
    KHD_TEST_DEVICE_CREATOR device(3);
    CDB_ROUTING_MODEL& model = add_routing_model(*m_a);
    auto routing = std::make_unique<CDB_RE_ROUTING>();
    routing->add_root(routing->port_word(CDB_RE_PORT{70, true, 0, 0}));
    model.set_routing(std::move(routing));

    KHD_DATABASE_MODEL_UTILS::process_routing_model(*m_a, m_map, flat(), S::ROUTED, true);

    const std::string dump =
        read_gzip(khd_partition_debug_file_name(*m_a, S::ROUTED, true, "routing", "%s") + ".gz");
    // The dump shows the LUT's new id instead of 70, so the routing is written after the remap.
    // The port maps are dumped before theirs.
    EXPECT_NE(dump.find("port 0 atom=" + std::to_string(m_lut->get_id()) + " out"), std::string::npos)
        << dump;
}

// ---- port maps and atom locations at load ----

TEST_F(MODEL_PROCESSING_TEST, PortMapModelIsRequiredOnlyWhereAFitStateMustHaveOne) {
    const std::string not_processing = "Not processing U2B2 Portmap Model from snapshot ";
    make_singletons();
    // No mapping model has been added, which is normal for a synthesized snapshot: a debug line
    // and no error.
    process_a_maps(S::SYNTHESIZED);
    EXPECT_TRUE(has_debug_line(not_processing + "synthesized"));

    struct CASE {
        const char* name;
        bool compatible;
        bool imported;
        const char* error;
    };
    // At a fit snapshot the missing model is excused when the state is compatible or imported.
    // With neither flag the partition should have its own maps, and the load stops with an
    // internal error.
    for (const CASE& c :
         {CASE{"bak", true, false, ""}, CASE{"imported", false, true, ""},
          CASE{"bak imported", true, true, ""},
          CASE{"own", false, false,
               "While loading partition \"a:\" block _compiler/top/u_a/1.0 is missing physical "
               "maps"}}) {
        SCOPED_TRACE(c.name);
        state_a().set_compatible(c.compatible);
        state_a().set_imported(c.imported);
        msg_clear_debug_lines();
        if (*c.error != '\0') {
            EXPECT_EQ(TK_INTERNAL_ERROR_OF(process_a_maps(S::PLACED)), c.error);
        } else {
            process_a_maps(S::PLACED);
            EXPECT_TRUE(has_debug_line(not_processing + "placed"));
        }
        EXPECT_FALSE(has_debug_line("Processing U2B2 Portmap model"));
    }

    // The opposite fault: before the fit snapshots a mapping model must not exist, and one that
    // does is an error rather than ignored.
    add_mapping_model(*m_a);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(process_a_maps(S::SYNTHESIZED)),
              "Found unexpected U2B2 Portmap model in snapshot synthesized");
}

TEST_F(MODEL_PROCESSING_TEST, StoredPortMapsAndLocationsTakeTheNewIdsAndFillTheConfigurationManager) {
    make_singletons();
    U2B2_MAPPING_MODEL* model = add_mapping_model(*m_a);
    model->get_port_map_db().set(0, {70, "dataa"}, "LAB_X1_Y1.A");
    model->get_port_map_db().set(1, {71, "q"}, "LAB_X1_Y1.Q");
    // Id 99 is not in m_map. In the port map such an entry is dropped quietly, whereas an unmapped
    // id in the location map is an internal error.
    model->get_port_map_db().set(1, {99, "q"}, "stale");
    model->get_location_map()[70] = {1, 2, 3, 0};
    model->get_location_map()[71] = {4, 5, 6, -1};
    model->get_location_map()[72] = {7, 8, 9, 0};
    // The boundary port sits on a routing element: its location is not handed over.
    m_port->set_location(0, static_cast<uint32_t>(-5));
    // Needed for the register below: a location with layer -1 is handed over only when the flat
    // namespace is complete.
    flat().get_hdb().set_completion(true);

    process_a_maps(S::PLACED);

    const U2B2_PORT_MAP_DB& db = model->get_port_map_db();
    EXPECT_EQ(db.get(0, {id_of(m_lut), "dataa"}), "LAB_X1_Y1.A");
    EXPECT_EQ(db.get(1, {id_of(m_ff), "q"}), "LAB_X1_Y1.Q");
    EXPECT_EQ(db.size(1), 1u) << "entries of atoms the netlist does not have are dropped";
    const U2B2_MAPPING_MODEL::LOCATION_MAP expected{
        {id_of(m_lut), {1, 2, 3, 0}}, {id_of(m_ff), {4, 5, 6, -1}}, {id_of(m_port), {7, 8, 9, 0}}};
    // The model keeps the locations of the three atoms under their new ids, the boundary port's
    // included. Withholding applies only to the manager.
    EXPECT_EQ(model->get_location_map(), expected);
    const U2B2_CFG_DB_MANAGER* cfg = U2B2_CFG_DB_MANAGER::get_instance();
    EXPECT_EQ(cfg->get_location(id_of(m_lut), false), (U2B2_COORD{1, 2, 3, 0}));
    EXPECT_EQ(cfg->get_location(id_of(m_ff), false), (U2B2_COORD{4, 5, 6, -1}))
        << "layer -1, namespace complete";
    EXPECT_EQ(cfg->get_location(id_of(m_port), false), U2B2_COORD());
    // The port's own location was withheld, yet its id still counts for the size of the manager.
    EXPECT_GE(cfg->get_atom_netlist_size(), static_cast<size_t>(id_of(m_port)) + 1);
    EXPECT_TRUE(has_debug_line("Processing U2B2 Portmap model"));
}

TEST_F(MODEL_PROCESSING_TEST, LocationOfLayerMinusOneNeedsACompleteNamespace) {
    make_singletons();
    U2B2_MAPPING_MODEL* model = add_mapping_model(*m_a);
    model->get_location_map()[70] = {1, 2, 3, 0};
    model->get_location_map()[71] = {4, 5, 6, -1};
    flat().get_hdb().set_completion(false);

    process_a_maps(S::PLACED);

    const U2B2_CFG_DB_MANAGER* cfg = U2B2_CFG_DB_MANAGER::get_instance();
    EXPECT_EQ(cfg->get_location(id_of(m_lut), false), (U2B2_COORD{1, 2, 3, 0}));
    // The register is withheld from the manager and reads as the default coordinate, but no entry
    // is lost: the model still has both locations.
    EXPECT_EQ(cfg->get_location(id_of(m_ff), false), U2B2_COORD());
    EXPECT_EQ(model->get_location_map().size(), 2u);
}

TEST_F(MODEL_PROCESSING_TEST, AtomZeroKeepsItsLocation) {
    make_singletons();
    U2B2_MAPPING_MODEL* model = add_mapping_model(*m_a);
    model->get_location_map()[70] = {1, 2, 3, 0};
    // Redirects the stored LUT id to 0. Zero is an ordinary atom id, so a check such as "id > 0"
    // on the way to the manager would lose this location.
    m_map.set(70, 0);
    flat().get_hdb().set_completion(true);

    process_a_maps(S::PLACED);

    EXPECT_EQ(U2B2_CFG_DB_MANAGER::get_instance()->get_location(0, false), (U2B2_COORD{1, 2, 3, 0}));
}

// Locations move to new ids in any order: entries meeting at one id keep the last in stored order, a
// negative id is kept in the model and never handed over, and the manager is cut after the first id
// handed over, then grows to the largest (what it held above that first id is gone).
TEST_F(MODEL_PROCESSING_TEST, LocationsTakeNewIdsInAnyOrderAndTheManagerIsCutAtTheFirst) {
    const int lut = id_of(m_lut), ff = id_of(m_ff), port = id_of(m_port);
    const int none = port + 20;  // no atom has it
    // Filler that differs from the default coordinate and from the stored locations, so a
    // surviving old entry can be told from a cleared or newly set one.
    const U2B2_COORD was{9, 9, 9, 9};
    struct CASE {
        const char* name;
        std::vector<int> new_ids;  // of stored ids 70, 71, 72 in turn
        size_t size_before;        // the manager's size before, each id below it holding `was`
        U2B2_MAPPING_MODEL::LOCATION_MAP map;
        size_t size_after;
        size_t kept;                                          // ids below it still hold `was`
        std::vector<std::pair<int, U2B2_COORD>> handed_over;  // other ids hold U2B2_COORD()
    };
    const U2B2_COORD c70{1, 2, 3, 0}, c71{4, 5, 6, 0}, c72{7, 8, 9, 0};
    // Take "larger before" with lut, ff and port at 3, 4 and 5, so none is 25. The manager starts
    // with 35 filled entries. Handing over id 3 cuts it to 4 entries, id 25 grows it to 26, and id
    // 4 is then filled in. Ids 0 to 2 still hold the old value, 3, 4 and 25 hold c70, c72 and c71,
    // and the rest are default, which makes 3 + 3 = 6 locations.
    const CASE cases[] = {
        {"rising",
         {lut, ff, port},
         0,
         {{lut, c70}, {ff, c71}, {port, c72}},
         size_t(port) + 1,
         0,
         {{lut, c70}, {ff, c71}}},
        {"falling",
         {none, ff, lut},
         0,
         {{lut, c72}, {ff, c71}, {none, c70}},
         size_t(none) + 1,
         0,
         {{none, c70}, {ff, c71}, {lut, c72}}},
        {"two on one id",
         {ff, lut, ff},
         0,
         {{lut, c71}, {ff, c72}},
         size_t(ff) + 1,
         0,
         {{lut, c71}, {ff, c72}}},
        {"negative first",
         {-3, ff, lut},
         0,
         {{-3, c70}, {lut, c72}, {ff, c71}},
         size_t(ff) + 1,
         0,
         {{ff, c71}, {lut, c72}}},
        {"larger before",
         {lut, none, ff},
         size_t(none) + 10,
         {{lut, c70}, {ff, c72}, {none, c71}},
         size_t(none) + 1,
         size_t(lut),
         {{lut, c70}, {ff, c72}, {none, c71}}},
    };
    // The port is placed on a routing element: its location is never handed over.
    m_port->set_location(0, static_cast<uint32_t>(-5));
    flat().get_hdb().set_completion(true);
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        // The manager still holds the previous case's locations and size, and both are part of
        // what is checked, so each case starts with new singletons.
        KHD_DATABASE_MODEL_UTILS::flat_unload_bcm();
        make_singletons();
        U2B2_CFG_DB_MANAGER* cfg = U2B2_CFG_DB_MANAGER::get_instance();
        cfg->set_atom_netlist_size(c.size_before);
        for (size_t id = 0; id < c.size_before; ++id)
            cfg->set_location(static_cast<int>(id), was);
        U2B2_MAPPING_MODEL* model = add_mapping_model(*m_a);
        for (int old_id : {70, 71, 72}) {
            // The stored id doubles as an index: 70, 71 and 72 pick entries 0, 1 and 2 of new_ids.
            m_map.set(old_id, c.new_ids[static_cast<size_t>(old_id - 70)]);
            model->get_location_map()[old_id] = old_id == 70 ? c70 : old_id == 71 ? c71 : c72;
        }

        process_a_maps(S::PLACED);

        EXPECT_EQ(model->get_location_map(), c.map);
        // ASSERT, because the loop below asks the manager for ids up to size_after and would
        // otherwise query beyond its real size.
        ASSERT_EQ(cfg->get_atom_netlist_size(), c.size_after);
        for (size_t id = 0; id < c.size_after; ++id) {
            // Begins with what the cut left behind, the old value below kept and the default above
            // it, and then lets a location handed over for this id take precedence.
            U2B2_COORD expected = id < c.kept ? was : U2B2_COORD();
            for (const auto& [handed, location] : c.handed_over)
                if (static_cast<size_t>(handed) == id)
                    expected = location;
            EXPECT_EQ(cfg->get_location(static_cast<int>(id), false), expected) << id;
        }
        // Entries with the default coordinate are not counted, so this equals the surviving old
        // entries plus those handed over.
        EXPECT_EQ(cfg->num_locations(), c.kept + c.handed_over.size());
    }
}

TEST_F(MODEL_PROCESSING_TEST, LocationWithoutMappingIsAnInternalError) {
    make_singletons();
    add_mapping_model(*m_a)->get_location_map()[5] = {1, 2, 3, 0};
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(process_a_maps(S::PLACED)), "Can't find mapping for old atom ID: 5");
    // Repeats the check with an empty map, which must not be taken to mean that the ids need no
    // change.
    m_map.clear();
    add_mapping_model(*m_a)->get_location_map()[5] = {1, 2, 3, 0};
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(process_a_maps(S::PLACED)), "Can't find mapping for old atom ID: 5");
}

TEST_F(MODEL_PROCESSING_TEST, SingletonsAreRequiredOnlyForNormalLoads) {
    add_mapping_model(*m_a)->get_location_map()[70] = {1, 2, 3, 0};
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(process_a_maps(S::PLACED)), "bundle || !load_singletons");
    // The same model without the singletons being asked for: the call goes through, and the
    // manager must not be created as a side effect.
    process_a_maps(S::PLACED, false);
    EXPECT_EQ(U2B2_CFG_DB_MANAGER::get_instance(), nullptr);
}

TEST_F(MODEL_PROCESSING_TEST, VepiLocationsAreDroppedAtFastforwardUnderTheForcedFlow) {
    struct CASE {
        int family;
        S snapshot;
        const char* force_ea;  // "" leaves the default
        bool dropped;
    };
    // Family 28 loses its locations at FASTFORWARD by default but keeps them at FINALIZED. Family
    // 50 keeps them without a setting, and family 48 does so with the flow switched off.
    for (const CASE& c : {CASE{28, S::FASTFORWARD, "", true}, CASE{48, S::FASTFORWARD, "off", false},
                          CASE{50, S::FASTFORWARD, "", false}, CASE{28, S::FINALIZED, "", false}}) {
        SCOPED_TRACE(testing::Message() << c.family << " " << c.snapshot.to_string() << " " << c.force_ea);
        // Scoped to one pass of the loop, so a case's setting does not reach the next one.
        TK_INI_SCOPE ini;
        if (*c.force_ea != '\0')
            ini.set("fit_ffc_force_ea_flow", c.force_ea);
        KHD_DATABASE_MODEL_UTILS::flat_unload_bcm();
        make_singletons();
        flat().get_chip_db().set_base_family_enum(static_cast<DEV_FAMILY_ENUM>(c.family));
        flat().get_hdb().set_completion(true);
        U2B2_MAPPING_MODEL* model = add_mapping_model(*m_a);
        model->get_location_map()[70] = {1, 2, 3, 0};

        process_a_maps(c.snapshot);

        // Dropping empties the model itself, not just the hand-over to the manager, so the
        // locations cannot come back from the model later.
        EXPECT_EQ(model->get_location_map().empty(), c.dropped);
        EXPECT_EQ(U2B2_CFG_DB_MANAGER::get_instance()->num_locations(), c.dropped ? 0u : 1u);
    }
}

TEST_F(MODEL_PROCESSING_TEST, PortMapsRunBesideTheRoutingOfTheSamePartition) {
    make_singletons();
    flat().get_hdb().set_completion(true);
    for (int round = 0; round < 20; ++round) {
        // Both models are put into the state before the thread starts, since the two calls then
        // read that state at the same time.
        U2B2_MAPPING_MODEL* model = add_mapping_model(*m_a);
        // The singletons live through the 20 rounds, so x carries the round number: a location
        // left from the round before would differ by one.
        model->get_location_map()[70] = {round, 2, 3, 0};
        model->get_port_map_db().set(0, {71, "d"}, "FF.D");
        // The BAK flag makes the routing call sort its networks, which gives it real work while
        // the port maps are being remapped.
        add_routing_model(*m_a).get_header().set_bak(true);
        std::thread task([&] { process_a_maps(S::ROUTED); });
        KHD_DATABASE_MODEL_UTILS::process_routing_model(*m_a, m_map, flat(), S::ROUTED, true);
        // Joined before the checks, which read the model and the manager the thread writes to.
        task.join();
        EXPECT_EQ(model->get_port_map_db().get(0, {id_of(m_ff), "d"}), "FF.D");
        EXPECT_EQ(U2B2_CFG_DB_MANAGER::get_instance()->get_location(id_of(m_lut), false).x, round);
    }
}

TEST_F(MODEL_PROCESSING_TEST, DamagedStoredRoutingAndPortMapModelsAreMissingAtFitSnapshots) {
    make_singletons();
    const KDB_PATH path = store(m_a->get_vlnv(), "routed", false);
    // The saved state is loaded again, given the two models and saved under the same path, so that
    // both exist as files which can be damaged.
    KDB_BASIC_STATE stored;
    ASSERT_TRUE(service().load_state(stored, path, false, nullptr));
    KDB_PATH model_path = path;
    model_path.set_model(U2B2_MAPPING_MODEL::s_model_type_string);
    auto* model = new U2B2_MAPPING_MODEL(model_path);
    model->get_location_map()[70] = {1, 2, 3, 0};
    stored.put_model(model);
    model_path.set_model("routing");
    stored.put_model(
        new CDB_ROUTING_MODEL(model_path, unsorted_network(), unsorted_network(), unsorted_network()));
    ASSERT_TRUE(stored.save(&service(), path));
    const FIO_PATH directory = service().get_state_directory(path);
    int damaged = 0;
    // The two extensions belong to the files of the mapping and routing models. Cutting them to
    // half their size leaves files that exist but cannot be read completely.
    for (const auto& entry : std::filesystem::directory_iterator(directory.fullpath()))
        if (entry.path().extension() == ".u2b2" || entry.path().extension() == ".kre") {
            std::filesystem::resize_file(entry.path(), std::filesystem::file_size(entry.path()) / 2);
            ++damaged;
        }
    // Guards the test itself: if a model's extension changed, its file would stay whole and the
    // expectations below would fail for a misleading reason.
    ASSERT_EQ(damaged, 2);

    // Loading the state succeeds despite the damaged files; the trouble surfaces when the models
    // are asked for.
    ASSERT_TRUE(state_a().load(&service(), path, true, nullptr));
    TK_MESSAGES messages;
    // A model that cannot be read is treated like one that is not there, with the same error text
    // as for a state that has none.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(process_a_maps(S::ROUTED)),
              "While loading partition \"a:\" block _compiler/top/u_a/1.0 is missing physical maps");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(
                  KHD_DATABASE_MODEL_UTILS::process_routing_model(*m_a, m_map, flat(), S::ROUTED, true)),
              "While loading partition \"a:\" block _compiler/top/u_a/1.0 is missing routing");
    EXPECT_GE(messages.size(), 2u) << "each failed read is posted";
}

// Own process: INI khd_skip_bak_a2c_read is read once.
TEST_F(MODEL_PROCESSING_TEST, SkippedBakA2cReadReadsNoFile) {
    TK_INI_SCOPE ini;
    ini.set_on("khd_skip_bak_a2c_read");
    state_a().set_path(store(m_a->get_vlnv(), "placed", true));
    state_a().set_compatible(true);
    // The file is good and the other conditions hold, so the INI setting is the one reason left
    // for not reading it.
    std::ofstream(a2c_file()) << "A2C 1\nM 70 1 rowclk3\n";

    EXPECT_TRUE(KHD_DATABASE_MODEL_UTILS::process_a2c(*m_a, m_map, S::PLACED));

    EXPECT_EQ(A2C_INTERFACE::get_instance(), nullptr);
    EXPECT_TRUE(has_debug_line("ini=1 bak=1 fit=1 header=1"));
}

// Own process: INI bk_lock_vepi_to_re_flow is read once.
TEST_F(MODEL_PROCESSING_TEST, LockedVepiFlowRemapsPortMapsButKeepsStoredLocationIds) {
    TK_INI_SCOPE ini;
    ini.set_on("bk_lock_vepi_to_re_flow");
    make_singletons();
    U2B2_MAPPING_MODEL* model = add_mapping_model(*m_a);
    model->get_port_map_db().set(0, {70, "dataa"}, "LAB_X1_Y1.A");
    model->get_location_map()[70] = {1, 2, 3, 0};
    flat().get_hdb().set_completion(true);

    process_a_maps(S::PLACED);

    // Both parts of the model start from stored id 70, but in this flow only the port map moves to
    // the LUT's id. The location map keeps 70, and the manager receives nothing.
    EXPECT_EQ(model->get_port_map_db().get(0, {id_of(m_lut), "dataa"}), "LAB_X1_Y1.A");
    const U2B2_MAPPING_MODEL::LOCATION_MAP untouched{{70, {1, 2, 3, 0}}};
    EXPECT_EQ(model->get_location_map(), untouched);
    EXPECT_EQ(U2B2_CFG_DB_MANAGER::get_instance()->num_locations(), 0u);
}

// Own process: INI use_fitx_flow is read once.
TEST_F(MODEL_PROCESSING_TEST, FitxFlowHandsOverOnlyLocationsWithALayerOfACompleteNamespace) {
    TK_INI_SCOPE ini;
    ini.set_on("use_fitx_flow");
    make_singletons();
    U2B2_MAPPING_MODEL* model = add_mapping_model(*m_a);
    model->get_location_map()[70] = {1, 2, 3, 0};
    model->get_location_map()[71] = {4, 5, 6, -1};
    flat().get_hdb().set_completion(true);

    process_a_maps(S::PLACED);

    const U2B2_CFG_DB_MANAGER* cfg = U2B2_CFG_DB_MANAGER::get_instance();
    EXPECT_EQ(cfg->get_location(id_of(m_lut), false), (U2B2_COORD{1, 2, 3, 0}));
    // The namespace is complete, which would be enough in the normal flow. Here layer -1 is
    // withheld all the same.
    EXPECT_EQ(cfg->get_location(id_of(m_ff), false), U2B2_COORD());

    // New singletons, because the location handed over above would otherwise still be counted at
    // the end.
    KHD_DATABASE_MODEL_UTILS::flat_unload_bcm();
    make_singletons();
    model = add_mapping_model(*m_a);
    model->get_location_map()[70] = {1, 2, 3, 0};
    // The second half of the rule: with an incomplete namespace even a location on layer 0 is
    // withheld, while the normal flow hands it over.
    flat().get_hdb().set_completion(false);
    process_a_maps(S::PLACED);
    EXPECT_EQ(U2B2_CFG_DB_MANAGER::get_instance()->num_locations(), 0u);
}

// ---- the commit's split ----

TEST_F(MODEL_PROCESSING_TEST, SplitTakesTheBaseEntriesOfThePartitionsAtomsAtThePath) {
    const KDB_PATH path = state_a().get_path();
    // Without a bundle there is nothing to split, and the result is null rather than an error.
    EXPECT_EQ(KHD_DATABASE_MODEL_UTILS::split_u2b2_maps(*m_a, m_a->get_netlist(), path, S::PLACED, false),
              nullptr);

    make_singletons();
    U2B2_PORT_MAP_DB& base = *DBCM_BUNDLE_SINGLETON::get_bundle()->get_base_port_map_db();
    base.set(0, {id_of(m_lut), "dataa"}, "A");
    base.set(1, {id_of(m_ff), "q"}, "Q");
    // This id is not in a's netlist. The base map covers the whole design, and the split must pick
    // out the partition's entries.
    base.set(1, {100000, "q"}, "another partition's");
    const std::unique_ptr<U2B2_MAPPING_MODEL> model =
        KHD_DATABASE_MODEL_UTILS::split_u2b2_maps(*m_a, m_a->get_netlist(), path, S::PLACED, false);
    ASSERT_NE(model, nullptr);
    // The path passed in names no model; the split completes it with the mapping model's type
    // string.
    EXPECT_EQ(model->get_path().get_model(), U2B2_MAPPING_MODEL::s_model_type_string);
    EXPECT_EQ(model->get_path().get_snapshot(), "placed");
    EXPECT_EQ(model->get_port_map_db().get(0, {id_of(m_lut), "dataa"}), "A");
    EXPECT_EQ(model->get_port_map_db().get(1, {id_of(m_ff), "q"}), "Q");
    EXPECT_EQ(model->get_port_map_db().size(1), 1u);
    EXPECT_TRUE(model->get_location_map().empty()) << "unit-test mode";

    // A bundle without a base map is an internal error, unlike a missing bundle. Setting null just
    // detaches the map, so base stays valid and can be put back below.
    DBCM_BUNDLE_SINGLETON::get_bundle()->set_base_port_map_db(nullptr);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(KHD_DATABASE_MODEL_UTILS::split_u2b2_maps(*m_a, m_a->get_netlist(), path,
                                                                             S::PLACED, false)),
              "merged_port_map != nullptr");
    DBCM_BUNDLE_SINGLETON::get_bundle()->set_base_port_map_db(&base);
}

TEST_F(MODEL_PROCESSING_TEST, SplitLocationsAreExactlyTheAtomsThatAreNeitherBlackBoxNorBoundaryPort) {
    make_singletons();
    U2B2_CFG_DB_MANAGER* cfg = U2B2_CFG_DB_MANAGER::get_instance();
    // Sized one past the port's id, so that the ids set below are within the manager's range.
    cfg->set_atom_netlist_size(id_of(m_port) + 1);
    cfg->set_location(id_of(m_lut), {1, 1, 0, 0});
    cfg->set_location(id_of(m_port), {2, 2, 0, 0});
    // Root netlist: black boxes a and c, plus a register of its own.
    CDB_ATOM_NODE* reg = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_FF);
    m_root->get_netlist().add_node(reg);

    U2B2_MAPPING_MODEL model(KDB_PATH(m_a->get_vlnv()));
    // A value left in the model from earlier must give way to the one the manager holds.
    model.get_location_map()[id_of(m_lut)] = {9, 9, 9, 9};
    KHD_DATABASE_MODEL_UTILS::fill_split_location_map(model, m_a->get_netlist());
    // The register has no location in the manager and still gets an entry, with the default
    // coordinate. The port has one and gets no entry: the kind of atom decides, not whether a
    // location is known.
    const U2B2_MAPPING_MODEL::LOCATION_MAP a_expected{{id_of(m_lut), {1, 1, 0, 0}},
                                                      {id_of(m_ff), U2B2_COORD()}};
    EXPECT_EQ(model.get_location_map(), a_expected);

    U2B2_MAPPING_MODEL root_model(KDB_PATH(m_root->get_vlnv()));
    KHD_DATABASE_MODEL_UTILS::fill_split_location_map(root_model, m_root->get_netlist());
    // The black boxes that stand for a and c are left out, so the root's own register is the
    // single entry.
    const U2B2_MAPPING_MODEL::LOCATION_MAP root_expected{{id_of(reg), U2B2_COORD()}};
    EXPECT_EQ(root_model.get_location_map(), root_expected);
}

TEST_F(MODEL_PROCESSING_TEST, DebugDumpsShowThePortMapsBeforeTheRemapAndTheBaseBesideTheSplit) {
    make_singletons();
    U2B2_MAPPING_MODEL* model = add_mapping_model(*m_a);
    model->get_port_map_db().set(1, {71, "q"}, "LAB_X1_Y1.Q");
    KHD_DATABASE_MODEL_UTILS::process_u2b2_maps(*m_a, m_map, S::PLACED, true, flat(), true);
    EXPECT_TRUE(has_debug_line("Dumping pre-remap portmaps for u_a"));
    const std::string pre =
        read_gzip(khd_partition_debug_file_name(*m_a, S::PLACED, true, "u2b2_port_map_top_level",
                                                "PRE_REMAP-before-%s") +
                  ".gz");
    // The dump still shows stored id 71, which proves that it was written before the ids were
    // changed.
    EXPECT_NE(pre.find("71 q LAB_X1_Y1.Q"), std::string::npos) << pre;

    U2B2_PORT_MAP_DB& base = *DBCM_BUNDLE_SINGLETON::get_bundle()->get_base_port_map_db();
    base.set(0, {id_of(m_lut), "dataa"}, "A");
    base.set(1, {100000, "q"}, "elsewhere");
    // Called for its dumps; the returned model is dropped.
    KHD_DATABASE_MODEL_UTILS::split_u2b2_maps(*m_a, m_a->get_netlist(), state_a().get_path(), S::PLACED,
                                              true);
    // The false selects the names used on the split side, where the load dumps above use true.
    auto dump = [&](const char* kind, const char* pattern) {
        return read_gzip(khd_partition_debug_file_name(*m_a, S::PLACED, false, kind, pattern) + ".gz");
    };
    const std::string lut = std::to_string(id_of(m_lut)) + " dataa A";
    // Map 0 goes to the "timing" dump and map 1 to "top_level". "__flat__" names the dump of the
    // whole base and "%s" that of the partition's share, so the LUT's entry must be in both.
    EXPECT_NE(dump("u2b2_port_map_timing", "__flat__").find(lut), std::string::npos);
    EXPECT_NE(dump("u2b2_port_map_timing", "%s").find(lut), std::string::npos);
    // The entry of id 100000 appears in the base dump and is gone from the partition's, so
    // comparing the two files shows what the split left out.
    EXPECT_NE(dump("u2b2_port_map_top_level", "__flat__").find("100000 q elsewhere"), std::string::npos);
    EXPECT_EQ(dump("u2b2_port_map_top_level", "%s").find("elsewhere"), std::string::npos);
}

// ---- included directory models ----

TEST_F(MODEL_PROCESSING_TEST, IncludedDirectoryModelsAreLoadedIntoTheState) {
    const std::string folder = project_dir() + "/ip_files";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/f.txt") << "x\n";
    const KDB_PATH path = store(m_b->get_vlnv(), "synthesized", false);
    KDB_BASIC_STATE stored;
    ASSERT_TRUE(service().load_state(stored, path, false, nullptr));
    // Two models over the same folder that differ in name and trait, so the trait alone decides
    // which one is loaded.
    for (auto [name, trait] :
         {std::pair{"ip_dir", KDB_MODEL_TRAIT_INCLUDE}, {"other_dir", KDB_MODEL_TRAIT_NORMAL}}) {
        KDB_PATH model_path = path;
        model_path.set_model(name);
        auto* directory = new KDB_DIRECTORY_MODEL(model_path);
        directory->set_fio_path(FIO_PATH(folder));
        directory->get_header().set_trait(trait);
        stored.put_model(directory);
    }
    ASSERT_TRUE(stored.save(&service(), path));

    KDB_BASIC_STATE state;
    ASSERT_TRUE(service().load_state(state, path, true, nullptr));
    // A null service is refused with an internal error even before there is a model to load.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(KHD_DATABASE_MODEL_UTILS::load_included_directory_models(state, nullptr)),
              "kdb_service");
    KHD_DATABASE_MODEL_UTILS::load_included_directory_models(state, &service());

    std::vector<std::string> loaded;
    for (const KDB_MODEL* model : state.get_models())
        loaded.push_back(model->get_name());
    // Neither "other_dir" nor the "names" model that store() saved is present: loading the state
    // this way brought in no models, and the call added just the included one.
    EXPECT_EQ(loaded, std::vector<std::string>{"ip_dir"});
    KDB_PATH ip_path = path;
    ip_path.set_model("ip_dir");
    EXPECT_TRUE(has_debug_line("Set include model in KDB_STATE: " + ip_path.as_string()));
}

}  // namespace khd_model_processing_test
