/*
 * Stores small partition trees on disk and checks what loading them makes of ids, links, netlists,
 * routing, port maps and messages. A test describes its blocks with BLOCK, writes them through
 * store() or store_tree(), and then calls load(), which runs load_partition_tree() on the IMPL
 * object of the fixture. Stored atom ids are chosen out of load order, so renumbering and the
 * remapping that follows from it become visible. CDB_ATOM_NODE::s_next_id is shared state: store()
 * moves it, so a test that cares about its value sets it after storing. Tests that need a second
 * clean design call TearDown() and SetUp() by hand and store the tree again.
 */
#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core_ksym.h"
#include "core_ktl.h"
#include "core_msg.h"
#include "devstore_dbcm.h"
#include "devstore_dmgr.h"
#include "devstore_dstr.h"
#include "devstore_dygr.h"
#include "khd_database_model_utils_sys.h"
#include "khd_database_utils_impl.h"
#include "khd_debug_sys.h"
#include "khd_design_fixture.h"
#include "khd_partition_sys.h"
#include "khd_state_sys.h"
#include "khd_test_sys.h"
#include "store_cdb_atom.h"
#include "store_cdb_re.h"
#include "store_cdb_sgate.h"
#include "store_hdb.h"
#include "store_kcd.h"
#include "store_kdb.h"
#include "store_pdb.h"
#include "store_u2b2_cdb.h"
#include "testkit.h"

namespace khd_partition_tree_load_test {

using S = KHD_SNAPSHOT;
using LT = KHD_DATABASE_UTILS::LOAD_TYPE;

// A child partition of a stored block: the instance below the block's root, its block name and
// whether it is reconfigurable.
struct CHILD {
    // Becomes the name of both the instance in the parent's namespace and the black box in the
    // parent's netlist, so it can differ from the block name: instance "a" holds block "u_a".
    std::string instance;
    std::string block;
    bool reconfigurable = false;
};

// What one stored partition state holds.
struct BLOCK {
    std::string block;  // VLNV name; "" is the root partition
    std::vector<CHILD> children;
    size_t atoms = 3;
    CDB_ATOM_ID first_id = 0;  // stored id of the first logic atom
    // False leaves the namespace model out of the stored state; the namespace is still built,
    // since the atoms are named in it.
    bool names = true;
    // The completion flag written into the namespace. False stands for a stage that did not finish
    // and makes the load complain with 16688, unless checks are warnings.
    bool complete = true;
    bool netlist = true;
    // Adds an SDC model with one file, which gives a test a separate file on disk to remove.
    bool sdc = false;
    bool routing = true;    // from "planned" on: a routing model over the first logic atom
    bool port_maps = true;  // from "planned" on: port map and location of the first logic atom
};

class KhdPartitionTreeLoad : public KHD_DESIGN_FIXTURE {
  protected:
    // The IMPL object is built from the design, so it comes after start_loaded().
    void SetUp() override {
        KHD_DESIGN_FIXTURE::SetUp();
        start_loaded();
        m_impl = std::make_unique<KHD_DATABASE_UTILS::IMPL>(*m_design);
    }
    void TearDown() override {
        // Goes before the base class tears down the design it was built on.
        m_impl.reset();
        KHD_DESIGN_FIXTURE::TearDown();
    }

    KDB_SERVICE& service() { return *m_helper->service(); }
    KHD_PARTITION& top() { return m_design->get_top_partition(); }
    // Children live under their own vendor, so that a derived VLNV shows.
    KDB_VLNV block_vlnv(const std::string& block) {
        if (block.empty())
            return top().get_vlnv();
        return KDB_VLNV("acme", top().get_vlnv().library, block, "1.0");
    }
    static KDB_PATH model_path(const KDB_PATH& state, const std::string& model) {
        KDB_PATH path = state;
        path.set_model(model);
        return path;
    }

    // Writes the block's state at the snapshot: its namespace with a PARTITION assignment per child,
    // a netlist (an SGATE netlist before "synthesized") with a black box per child and its logic
    // atoms numbered from first_id.
    void store(const BLOCK& b, S snapshot) {
        const KDB_VLNV vlnv = block_vlnv(b.block);
        KDB_PATH path(vlnv);
        path.set_snapshot(snapshot.to_string());
        // Takes a new iteration, so storing a block again does not write over its earlier state.
        path.set_iteration(service().get_next_iteration(path));
        KDB_BASIC_STATE state(path);
        state.set_validity(0);
        std::unique_ptr<HDB_NAMESPACE> ns =
            HDB_NAMESPACE::create(vlnv.library, b.block.empty() ? "top" : b.block);
        ns->set_completion(b.complete);
        auto netlist = std::make_unique<CDB_ATOM_NETLIST>();
        netlist->set_namespace(ns.get());
        // New atoms draw their ids from this counter. With first_id 40 and two atoms, they are
        // stored as 40 and 41. The counter is global and keeps its last value when store()
        // returns.
        CDB_ATOM_NODE::s_next_id = b.first_id;
        // The logic atoms come before the black boxes, so the first one has first_id and is the
        // front of the local nodes, which the routing and port maps below refer to.
        for (size_t i = 0; i < b.atoms; ++i) {
            CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_LCELL_COMB);
            netlist->add_node(atom);
            atom->set_instance_name(ns->get_root()->create_child("n" + std::to_string(i)));
        }
        for (const CHILD& child : b.children) {
            HDB_INSTANCE_NAME* iname = ns->get_root()->create_child(child.instance);
            // The value is the full VLNV path of the child with the "acme" vendor. The load has to
            // rewrite it when the child takes the root's vendor, otherwise the assignment would
            // point to the old name.
            ns->set_option(*iname, ACF_VARIABLE_TYPE_PARTITION,
                           KDB_PATH(block_vlnv(child.block)).as_string());
            if (child.reconfigurable)
                ns->set_option(*iname, ACF_VARIABLE_TYPE_PARTIAL_RECONFIGURATION, "ON");
            CDB_ATOM_NODE* box = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_BLACKBOX);
            netlist->add_node(box);
            box->set_instance_name(iname);
        }
        if (b.sdc) {
            auto* sdc =
                new KHD_SDC_DATABASE_MODEL(model_path(path, KHD_SDC_DATABASE_MODEL::s_model_type_string));
            sdc->get_files()["top.sdc"] = "create_clock -period 10 clk\n";
            state.put_model(sdc);
        }
        // Snapshots compare by their order in the flow, so the physical models exist from
        // "planned" on. Without an atom there is nothing for them to refer to.
        if (snapshot >= S::PLANNED && b.atoms > 0) {
            const CDB_ATOM_NODE* first = netlist->local_nodes().front();
            if (b.routing) {
                auto blc = std::make_unique<CDB_ROUTING_MODEL::NETWORK>();
                // Gives the network one root, so that finding it empty after a load proves that
                // the load processed it.
                blc->add_root(7);
                auto* routing =
                    new CDB_ROUTING_MODEL(model_path(path, CDB_ROUTING_MODEL::s_model_type_string),
                                          std::move(blc), nullptr, nullptr);
                auto re = std::make_unique<CDB_RE_ROUTING>();
                re->add_root(re->port_word(*first->get_output_term(0)));
                routing->set_routing(std::move(re));
                state.put_model(routing);
            }
            if (b.port_maps) {
                auto* maps =
                    new U2B2_MAPPING_MODEL(model_path(path, U2B2_MAPPING_MODEL::s_model_type_string));
                // Both maps use the stored atom id as their key. A load that renumbers the atoms
                // must move these keys too: for u_a the key 7 has to become the new id of that
                // atom.
                maps->get_port_map_db().set(0, {static_cast<int>(first->get_id()), "dataa"}, "X1Y2.A");
                maps->get_location_map()[static_cast<int>(first->get_id())] = {1, 2, 3, 0};
                state.put_model(maps);
            }
        }
        CDB_ATOM_KDB_MODEL* atoms = nullptr;
        // Before "synthesized" the SGATE model is saved in place of the atoms. The atom netlist
        // then stays with this function and, declared after the namespace, is destroyed before it.
        if (b.netlist && snapshot < S::SYNTHESIZED) {
            auto* sgates = new CDB_SGATE_KDB_MODEL(model_path(path, "sgate_netlist"));
            sgates->get_nodes()["n0"] = "lut";
            state.put_model(sgates);
        } else if (b.netlist) {
            atoms = new CDB_ATOM_KDB_MODEL(model_path(path, "netlist"), std::move(netlist));
            state.put_model(atoms);
        }
        // Ownership of the namespace passes to the model here. It has to come after the netlist
        // steps above, which still use it through raw pointers.
        if (b.names)
            state.put_model(new HDB_MODEL(model_path(path, HDB_MODEL::s_model_type_string), std::move(ns)));
        ASSERT_TRUE(state.save(&service(), path));
        // The netlist names its atoms in the namespace: it goes first.
        state.clear_models_by_filter("netlist");
        // Null when no atom netlist was put into the state, in which case the delete does nothing.
        delete atoms;
    }
    // The root with children u_a, u_b, u_c (5, 4, 3 atoms and 2 atoms of the root, stored ids not in
    // load order), each block's state at the snapshot; the tweak changes blocks before they are stored.
    template <class TWEAK>
    void store_tree(S snapshot, TWEAK tweak) {
        // In load order the stored ids start at 40, 7, 0 and 100, so keeping them, or renumbering
        // in the wrong order, gives ids that the tests can tell from the expected ones.
        std::vector<BLOCK> blocks = {
            {"", {{"a", "u_a"}, {"b", "u_b"}, {"c", "u_c"}}, 2, 40},
            {"u_a", {}, 5, 7},
            {"u_b", {}, 4, 0},
            {"u_c", {}, 3, 100},
        };
        for (BLOCK& b : blocks) {
            // Runs before store(), so a tweak can change what is written, including the children
            // of the root. A block dropped from the children is still stored, but the load has no
            // assignment that leads to it.
            tweak(b);
            store(b, snapshot);
        }
    }
    void store_tree(S snapshot) {
        store_tree(snapshot, [](BLOCK&) {});
    }

    bool load(S snapshot, LT type = LT::LIGHT, bool skip_root_recompilable = false) {
        // The fourth argument follows the type: false for a normal load, true for the others.
        return m_impl->load_partition_tree(top(), snapshot, type, type != LT::NORMAL, skip_root_recompilable);
    }
    KHD_PARTITION* partition(const std::string& block) {
        // Searches the partitions by name and gives null when the load never created one, so
        // callers check the result where that can happen.
        for (KHD_PARTITION& p : m_design->get_partitions())
            if (p.get_partition_name() == block)
                return &p;
        return nullptr;
    }
    // The partitions named by the 16734 messages, in posting order.
    static std::vector<std::string> loaded_in_order(const TK_MESSAGES& messages) {
        std::vector<std::string> names;
        // The text before the name, from the last 'partition "' on, is 11 characters long, and two
        // more characters follow the name. For u_a, the size less the position is 16, and 16 - 13
        // gives the 3 characters of the name.
        for (const MSG_RECORD& m : messages.with_id(16734))
            names.push_back(m.text.substr(m.text.rfind("partition \"") + 11,
                                          m.text.size() - m.text.rfind("partition \"") - 13));
        return names;
    }

    // Messages of designhub's own (the design database's read errors left out).
    static std::vector<MSG_RECORD> designhub_messages(const TK_MESSAGES& messages) {
        std::vector<MSG_RECORD> own;
        for (const MSG_RECORD& m : messages.all())
            if (m.id == 16734 || m.id == 16075 || m.id == 19296 || m.id == 18212 || m.id == 16688 ||
                m.id == 16546)
                own.push_back(m);
        return own;
    }
    // 16734 only reports progress, so it is left out; what remains are the errors in the order
    // they were posted.
    static std::vector<unsigned> error_ids(const TK_MESSAGES& messages) {
        std::vector<unsigned> ids;
        for (const MSG_RECORD& m : designhub_messages(messages))
            if (m.id != 16734)
                ids.push_back(m.id);
        return ids;
    }
    KDB_PATH stored_path(const std::string& block, S snapshot) {
        KDB_PATH path(block_vlnv(block));
        path.set_snapshot(snapshot.to_string());
        // store() picks the iteration itself, so the service completes the path here instead of
        // the test building it by hand.
        service().complete_path(path, 5);
        return path;
    }
    // Compares the full text but not the tag.
    bool debug_line_seen(const std::string& text) {
        for (const MSG_DEBUG_LINE& line : msg_debug_lines())
            if (line.text == text)
                return true;
        return false;
    }

    std::unique_ptr<KHD_DATABASE_UTILS::IMPL> m_impl;
};

// Normal loads need the configuration-bit bundle and manager that the design load makes first.
class KhdPartitionTreeNormalLoad : public KhdPartitionTreeLoad {
  protected:
    void SetUp() override {
        KhdPartitionTreeLoad::SetUp();
        U2B2_CFG_DB_MANAGER::create_instance(true);
        DBCM_BUNDLE_SINGLETON::create_instance(new DBCM_BUNDLE(nullptr, nullptr, nullptr));
        DBCM_BUNDLE_SINGLETON::get_bundle()->set_base_port_map_db(new U2B2_PORT_MAP_DB());
    }
    void TearDown() override {
        // The configuration-bit data made in SetUp() is unloaded while the design still exists,
        // before the base class removes it.
        KHD_DATABASE_MODEL_UTILS::flat_unload_bcm();
        KhdPartitionTreeLoad::TearDown();
    }
    CDB_ROUTING_MODEL* routing_in_memory(KHD_PARTITION& p) {
        // Goes through the models already in the state, so null means that the load did not read
        // the routing. The light load test relies on that.
        for (KDB_MODEL* model : p.get_state(KHD_PARTITION::s_unspecified).get_kdb_state()->get_models())
            if (model->get_type() == CDB_ROUTING_MODEL::s_model_type_string)
                return dynamic_cast<CDB_ROUTING_MODEL*>(model);
        return nullptr;
    }
    U2B2_MAPPING_MODEL* port_maps_in_memory(KHD_PARTITION& p) {
        for (KDB_MODEL* model : p.get_state(KHD_PARTITION::s_unspecified).get_kdb_state()->get_models())
            if (model->get_type() == U2B2_MAPPING_MODEL::s_model_type_string)
                return dynamic_cast<U2B2_MAPPING_MODEL*>(model);
        return nullptr;
    }
    // The routing is bound to the partition's netlist with its networks emptied.
    void expect_routing_processed(KHD_PARTITION& p) {
        CDB_ROUTING_MODEL* routing = routing_in_memory(p);
        ASSERT_NE(routing, nullptr) << p.get_partition_name();
        EXPECT_EQ(routing->get_atom_netlist(), &p.get_netlist()) << p.get_partition_name();
        // store() put a root into this network, so an empty one is the work of the load and not
        // its initial condition.
        EXPECT_TRUE(routing->get_network(CDB_ROUTING_MODEL::BLC)->empty()) << p.get_partition_name();
    }
    // The first logic atom's port map and location under the id it has now.
    void expect_port_maps_follow_ids(KHD_PARTITION& p) {
        U2B2_MAPPING_MODEL* maps = port_maps_in_memory(p);
        ASSERT_NE(maps, nullptr) << p.get_partition_name();
        const int id = static_cast<int>(p.get_netlist().local_nodes().front()->get_id());
        EXPECT_EQ(maps->get_port_map_db().get(0, {id, "dataa"}), "X1Y2.A") << p.get_partition_name();
        // A single entry shows that the key was moved; a copy under the new id with the stale one
        // left behind would give two.
        EXPECT_EQ(maps->get_port_map_db().size(0), 1u);
        ASSERT_EQ(maps->get_location_map().size(), 1u);
        EXPECT_EQ(maps->get_location_map().begin()->first, id) << p.get_partition_name();
    }
};

TEST_F(KhdPartitionTreeLoad, ParentsFirstWithIdsContinuousFromTheRootAndTargetsByStoredIds) {
    store_tree(S::SYNTHESIZED);
    TK_MESSAGES messages;
    ASSERT_TRUE(load(S::SYNTHESIZED));

    EXPECT_EQ(loaded_in_order(messages), (std::vector<std::string>{"root_partition", "u_a", "u_b", "u_c"}));
    // The first 33 characters end just after "fo", which checks the snapshot name and leaves the
    // partition name to the order check above.
    for (const MSG_RECORD& m : messages.with_id(16734))
        EXPECT_EQ(m.text.substr(0, 33), "Loading \"synthesized\" snapshot fo");
    // Four loading messages and nothing else, neither warnings nor errors.
    EXPECT_EQ(messages.size(), 4u);

    // Ids run on from 0 over root, a, b, c in node order; the target map keeps the stored ones.
    CDB_ATOM_ID next = 0;
    for (const char* block : {"root_partition", "u_a", "u_b", "u_c"}) {
        KHD_PARTITION* p = partition(block);
        ASSERT_NE(p, nullptr) << block;
        const KSYM symbol = KSYM::use(KSYM::use_namespace("DESIGN"), block);
        // Must agree with the first ids in store_tree().
        const CDB_ATOM_ID first_stored = std::string(block) == "root_partition" ? 40
                                         : std::string(block) == "u_a"          ? 7
                                         : std::string(block) == "u_b"          ? 0
                                                                                : 100;
        CDB_ATOM_ID stored = first_stored;
        for (CDB_ATOM_NODE* atom : p->get_netlist().nodes(CDB_TRAVERSE::LOCAL)) {
            EXPECT_EQ(atom->get_id(), next++) << block;
            const auto& targets = m_impl->m_atom_target_map;
            // The key is the block name with the stored id. The stored id alone would not do,
            // since different blocks may use the same numbers.
            const std::pair<KSYM_SCOPED_SYMBOL<DESIGN_NS>, uint32_t> key(symbol, stored++);
            const auto found = std::find_if(targets.begin(), targets.end(),
                                            [&key](const auto& target) { return target.first == key; });
            ASSERT_NE(found, targets.end()) << block;
            EXPECT_EQ(found->second, atom);
        }
    }
    // The counter ends just past the last id given out, so atoms created later cannot collide with
    // loaded ones.
    EXPECT_EQ(CDB_ATOM_NODE::s_next_id, next);
    // One target per atom counted above, so the map holds no leftover entries.
    EXPECT_EQ(m_impl->m_atom_target_map.size(), static_cast<size_t>(next));

    // Child netlists hang below their black boxes, namespaces below their instances, and the
    // children took the root's vendor with the assignment following.
    for (const char* block : {"u_a", "u_b", "u_c"}) {
        KHD_PARTITION* p = partition(block);
        // The blocks were stored under "acme", so this vendor can only come from the load.
        EXPECT_EQ(p->get_vlnv().vendor, "_compiler") << block;
        ASSERT_NE(p->get_netlist().get_parent_blackbox(), nullptr) << block;
        EXPECT_EQ(p->get_netlist().get_parent_blackbox()->get_instance_name(), p->get_instance_name());
        EXPECT_EQ(p->get_hdb().get_root()->get_link_parent(), p->get_instance_name()) << block;
        // The assignment on the instance in the parent must name the child's new VLNV, not the
        // stored one.
        const HDB_OPTION* option =
            HDB_OPTION::get_option(p->get_instance_name(), ACF_VARIABLE_TYPE_PARTITION, false, 0);
        ASSERT_NE(option, nullptr);
        EXPECT_EQ(option->get_string_value(), KDB_PATH(p->get_vlnv()).as_string());
    }
    EXPECT_EQ(top().get_hdb().get_root()->get_link_parent(), m_design->get_flat().get_hdb().get_root());
}

TEST_F(KhdPartitionTreeLoad, RelinkingLinksTheRootToTheFlatBlockAndEachChildUnderItsParent) {
    store_tree(S::SYNTHESIZED);
    ASSERT_TRUE(load(S::SYNTHESIZED));
    // The load may write link lines of its own; they are dropped so that the comparison sees those
    // of relink_names() alone.
    msg_clear_debug_lines();
    m_design->get_db_utils().relink_names();
    std::vector<std::string> expected = {"Linked root partition's namespace to the flat block's namespace."};
    for (const char* block : {"u_a", "u_b", "u_c"}) {
        const std::string hpath = partition(block)->get_instance_name()->get_short_hpath();
        expected.push_back("Linked namespace for child partition '" + hpath + "' to parent at '" + hpath +
                           "'.");
    }
    std::vector<std::string> lines;
    for (const MSG_DEBUG_LINE& line : msg_debug_lines())
        if (line.tag == "KHD" && line.text.rfind("Linked ", 0) == 0)
            lines.push_back(line.text);
    // Both lists are sorted, so the test fixes which links are made and how often, but not their
    // order.
    std::sort(lines.begin(), lines.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(lines, expected);
}

TEST_F(KhdPartitionTreeLoad, WysiwygReadsSgateNetlistsAndLeavesAtomIdsAlone) {
    store_tree(S::WYSIWYG);
    // Set after storing, because store() moves the counter itself. Finding 77 again after the load
    // shows that no atom was created or renumbered.
    CDB_ATOM_NODE::s_next_id = 77;
    ASSERT_TRUE(load(S::WYSIWYG));

    for (const char* block : {"root_partition", "u_a", "u_b", "u_c"}) {
        KHD_PARTITION* p = partition(block);
        ASSERT_NE(p, nullptr) << block;
        EXPECT_FALSE(p->has_netlist()) << block;
        auto* sgates = dynamic_cast<CDB_SGATE_KDB_MODEL*>(p->get_model("sgate_netlist"));
        ASSERT_NE(sgates, nullptr) << block;
        EXPECT_EQ(sgates->get_sgate_hierarchy()->get_namespace(), &p->get_hdb()) << block;
    }
    EXPECT_EQ(CDB_ATOM_NODE::s_next_id, 77u);
    EXPECT_TRUE(m_impl->m_atom_target_map.empty());
    // Before "synthesized" there are no atoms to renumber. The result is an empty map and not
    // null, so a caller can tell it from a failure.
    const auto map = m_impl->process_netlist(top(), S::WYSIWYG, true);
    ASSERT_NE(map, nullptr);
    EXPECT_TRUE(map->empty());
}

TEST_F(KhdPartitionTreeLoad, TheIdMapTakesEachStoredIdOnceToItsNewId) {
    store({"", {}, 3, 40}, S::SYNTHESIZED);
    // Takes the steps of a load one by one, in order: the state is read, then the namespace is
    // processed, and then the netlist, which is tied to that namespace as the last check shows.
    ASSERT_TRUE(m_design->get_top_partition().load_state("synthesized", &service(), nullptr));
    ASSERT_TRUE(m_impl->process_hdb(top(), S::SYNTHESIZED, true));
    const auto map = m_impl->process_netlist(top(), S::SYNTHESIZED, true);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->size(), 3u);
    for (int stored = 40; stored < 43; ++stored) {
        ASSERT_NE(map->find(stored), nullptr);
        // Stored 40, 41 and 42 become 0, 1 and 2, as the root is the first partition to be
        // numbered.
        EXPECT_EQ(*map->find(stored), stored - 40);
    }
    EXPECT_EQ(top().get_netlist().get_namespace(), &top().get_hdb());
}

TEST_F(KhdPartitionTreeLoad, TheSynthesisSubtreeLoadLeavesReconfigurableChildrenOut) {
    store_tree(S::SYNTHESIZED, [](BLOCK& b) {
        if (b.block.empty())
            b.children = {{"a", "u_a", true}, {"c", "u_c"}};
    });
    // The call below takes no snapshot argument, so the choice is recorded on the design
    // beforehand.
    m_design->record_first_snapshot(top(), S::SYNTHESIZED);
    ASSERT_TRUE(m_design->get_db_utils().load_pre_compile_partition_in_syn(top()));
    ASSERT_NE(partition("u_a"), nullptr);
    // The partition object exists, since the root's assignment creates it, but its state was not
    // loaded and it has no namespace.
    EXPECT_FALSE(partition("u_a")->has_hdb());
    EXPECT_TRUE(partition("u_c")->has_hdb());

    // Without the skip flag the reconfigurable child is loaded with the rest.
    KhdPartitionTreeLoad::TearDown();
    KhdPartitionTreeLoad::SetUp();
    store_tree(S::SYNTHESIZED, [](BLOCK& b) {
        if (b.block.empty())
            b.children = {{"a", "u_a", true}, {"c", "u_c"}};
    });
    ASSERT_TRUE(load(S::SYNTHESIZED, LT::LIGHT, false));
    EXPECT_TRUE(partition("u_a")->has_hdb());
}

TEST_F(KhdPartitionTreeLoad, DebugDumpsOfALoadedDesign) {
    store_tree(S::SYNTHESIZED);
    ASSERT_TRUE(load(S::SYNTHESIZED));
    KHD_PARTITION& a = *partition("u_a");
    const std::string lib = a.get_vlnv().library;

    KHD_DEBUG::dump_hdb(a, S::SYNTHESIZED, true);
    KHD_DEBUG::dump_flat_hdb(*m_design, S::PLACED, false);
    // The name is made of library, block and snapshot, followed by "load" or "commit". The last
    // argument picks that word: true for the first dump, false for the flat one.
    const std::string hdb_file = "khd_debug." + lib + ".u_a.synthesized-load.hdb.gz";
    const std::string flat_file =
        "khd_debug." + m_design->get_flat_block_vlnv().library + ".__flat__.placed-commit.hdb.gz";
    for (const std::string& file : {hdb_file, flat_file}) {
        KTL_ZIFSTREAM in;
        ASSERT_TRUE(in.open(file)) << file;
        std::string text;
        ASSERT_TRUE(in.read_all(text));
        // Reading through the unzip stream shows that the file is real gzip data, and the brace
        // that the dump starts as expected.
        EXPECT_EQ(text.front(), '{') << file;
    }

    // Without a device the netlist dump writes nothing; with one it leaves loaded only the device
    // data that was loaded before.
    KHD_DEBUG::dump_netlist(a, S::SYNTHESIZED, nullptr, DEV_FAMILY_NONE, &a.get_hdb(), true);
    const std::string atm_file = "khd_debug." + lib + ".u_a.synthesized-load.atm";
    EXPECT_FALSE(std::filesystem::exists(atm_file));
    ASSERT_TRUE(DMGR_UTILITY::create_device(dstr_get_dev_part_enum_by_string("VT6_PART1")));
    DYGR_DIE_INFO* die = DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info();
    // Place data is loaded in advance and route data is not. After the dump the first must still
    // be there and the second must be gone again.
    ASSERT_TRUE(die->load_data(DEV_DIE_INFO_TYPE_PLACE));
    KHD_DEBUG::dump_netlist(a, S::SYNTHESIZED, nullptr, DEV_FAMILY_NONE, &a.get_hdb(), true);
    EXPECT_TRUE(die->is_loaded(DEV_DIE_INFO_TYPE_PLACE));
    EXPECT_FALSE(die->is_loaded(DEV_DIE_INFO_TYPE_ROUTE));
    const std::string atm = KHD_TEST::read_file(atm_file);
    // An atom appears in the dump as its id, node type and hierarchical path, separated by single
    // spaces.
    for (const CDB_ATOM_NODE* atom : a.get_netlist().cnodes(CDB_TRAVERSE::LOCAL))
        EXPECT_NE(atm.find(std::to_string(atom->get_id()) + " " + std::to_string(atom->get_node_type()) +
                           " " + atom->get_hpath()),
                  std::string::npos)
            << atm;
    // The dump needs the route data, so a forced load failure ends in an internal error instead of
    // a partial file.
    die->set_load_failure(DEV_DIE_INFO_TYPE_ROUTE, true);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(
                  KHD_DEBUG::dump_netlist(a, S::SYNTHESIZED, nullptr, DEV_FAMILY_NONE, &a.get_hdb(), true)),
              "loaded_place_and_route");
    // Undone before the device is destroyed, so the forced failure does not stay set on the die.
    die->set_load_failure(DEV_DIE_INFO_TYPE_ROUTE, false);
    DMGR_UTILITY::destroy_device();

    msg_clear_debug_lines();
    KHD_DEBUG::dump_u2b2_stat(*m_design);
    EXPECT_TRUE(debug_line_seen("==== U2B2 Stats for partition \"u_b\" ===="));
    EXPECT_TRUE(debug_line_seen("U2B2 is not available for this partition."));
    KHD_DEBUG::dump_design_hdb_stat(*m_design, "after load");
    EXPECT_TRUE(debug_line_seen("HDB STATS ... (after load)"));
    EXPECT_TRUE(debug_line_seen(" - # of partitions: 4"));
    // This line names the partition by its instance "b", while the U2B2 line above uses the block
    // name "u_b".
    EXPECT_TRUE(debug_line_seen("HDB stat of partition (b) entity()"));
}

TEST_F(KhdPartitionTreeNormalLoad, NormalLoadsBindRoutingAndRemapPortMapsLightLoadsLeaveThemUnread) {
    store_tree(S::ROUTED);
    ASSERT_TRUE(load(S::ROUTED, LT::NORMAL));
    for (const char* block : {"root_partition", "u_a", "u_b", "u_c"}) {
        expect_routing_processed(*partition(block));
        expect_port_maps_follow_ids(*partition(block));
    }
    // The stored id was 40. Together with the port map checks above, this shows that the ids
    // really changed and the keys followed.
    EXPECT_EQ(top().get_netlist().local_nodes().front()->get_id(), 0u);

    KhdPartitionTreeNormalLoad::TearDown();
    KhdPartitionTreeNormalLoad::SetUp();
    store_tree(S::ROUTED);
    ASSERT_TRUE(load(S::ROUTED, LT::LIGHT));
    for (const char* block : {"root_partition", "u_a", "u_b", "u_c"}) {
        // Null means the model was never brought into memory, since the helper looks at loaded
        // models alone. The stored states do contain both models.
        EXPECT_EQ(routing_in_memory(*partition(block)), nullptr) << block;
        EXPECT_EQ(port_maps_in_memory(*partition(block)), nullptr) << block;
    }
}

// A state at a fitter snapshot without routing or without the port maps it must hold (a file removed,
// an archive stored under another snapshot's name) fails the load before either
// is processed, on one thread or several; no internal error, and its sibling still loads.
TEST_F(KhdPartitionTreeNormalLoad, AStateMissingRoutingOrPortMapsFailsTheLoadBeforeProcessing) {
    struct CASE {
        bool routing, port_maps;
        const char* missing;
    };
    // Each case removes one of the two models from u_b and keeps the other, so the load has
    // something it could wrongly start to process.
    const CASE cases[] = {{true, false, "physical maps"}, {false, true, "routing"}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.missing);
        for (int threads : {1, 4}) {
            // Caps the parallelism of TBB for as long as the object lives, which is one round of
            // the loop including the load.
            const tbb::global_control control(tbb::global_control::max_allowed_parallelism, threads);
            KhdPartitionTreeNormalLoad::TearDown();
            KhdPartitionTreeNormalLoad::SetUp();
            store_tree(S::ROUTED, [&](BLOCK& b) {
                if (b.block == "u_b") {
                    b.routing = c.routing;
                    b.port_maps = c.port_maps;
                }
            });
            std::string condition;
            bool loaded = true;
            // An internal error is caught so that its condition can be compared with the empty
            // string; a failure then prints which condition was hit.
            try {
                loaded = load(S::ROUTED, LT::NORMAL);
            } catch (const TK_INTERNAL_ERROR& e) {
                condition = e.condition();
            }
            EXPECT_EQ(condition, "");
            EXPECT_FALSE(loaded);
            // Here the routing was read while the port maps are missing. A null atom netlist shows
            // that the load gave up on the partition before binding the routing.
            if (c.routing) {
                CDB_ROUTING_MODEL* routing = routing_in_memory(*partition("u_b"));
                ASSERT_NE(routing, nullptr);
                EXPECT_EQ(routing->get_atom_netlist(), nullptr);
            }
            // A failed child does not stop the walk: the sibling after it is loaded and processed.
            expect_routing_processed(*partition("u_c"));
        }
    }
}

// Own process: the switch is read once per process.
TEST_F(KhdPartitionTreeNormalLoad, LockedVepiFlowKeepsStoredIdsPortMapsAndLocations) {
    TK_INI_SCOPE ini;
    // Must be on before the first load reads it, because a later change in the same process has no
    // effect.
    ini.set_on("bk_lock_vepi_to_re_flow");
    store_tree(S::ROUTED);
    ASSERT_TRUE(load(S::ROUTED, LT::NORMAL));
    // The first stored ids from store_tree(). In this flow the atoms keep them, so the same
    // numbers serve as keys into the port map and the location map.
    for (const auto& [block, first_id] :
         {std::pair<const char*, int>{"root_partition", 40}, {"u_a", 7}, {"u_b", 0}, {"u_c", 100}}) {
        KHD_PARTITION& p = *partition(block);
        EXPECT_EQ(p.get_netlist().local_nodes().front()->get_id(), static_cast<CDB_ATOM_ID>(first_id))
            << block;
        U2B2_MAPPING_MODEL* maps = port_maps_in_memory(p);
        ASSERT_NE(maps, nullptr) << block;
        EXPECT_EQ(maps->get_port_map_db().get(0, {first_id, "dataa"}), "X1Y2.A") << block;
        ASSERT_EQ(maps->get_location_map().size(), 1u);
        EXPECT_EQ(maps->get_location_map().begin()->first, first_id) << block;
        EXPECT_EQ(routing_in_memory(p)->get_atom_netlist(), &p.get_netlist()) << block;
    }
    const auto map = m_impl->process_netlist(*partition("u_c"), S::ROUTED, false);
    ASSERT_NE(map, nullptr);
    // No id changed, so there is nothing to translate, and callers that remap by this map leave
    // their keys alone.
    EXPECT_TRUE(map->empty());
}

// One broken stored state of the tree root { u_a { u_a1 }, u_b, u_c } at "synthesized" and what the
// load makes of it.
struct BROKEN_CASE {
    // Also becomes the name of the generated test, so it must be unique and consist of letters,
    // digits and underscores.
    const char* name;
    const char* block;  // the block stored broken; "-" for none
    enum { MISSING, INCOMPATIBLE, INCOMPLETE, NO_NETLIST, NO_NAMES, SDC_UNREADABLE } fault;
    bool checks_as_warnings;
    bool loads;
    std::vector<unsigned> errors;  // designhub's errors, in order
    const char* error_text;
    // May include a partition whose load failed: an incomplete namespace is reported as an error
    // but stays in memory.
    std::vector<std::string> loaded;   // partitions with a namespace afterwards
    std::vector<std::string> derived;  // children that took the root's vendor
};

// Once a child of the root fails, the siblings after it are still loaded but keep their stored
// vendor. With u_b missing, u_c has a namespace and yet only u_a is derived. A failed u_a also
// hides u_a1, which is reached through it. u_a1 keeps its vendor even in the case that loads, as
// only direct children of the root take the new one.
const BROKEN_CASE k_broken_cases[] = {
    {"BStateMissing",
     "u_b",
     BROKEN_CASE::MISSING,
     false,
     false,
     {16075},
     "Cannot load synthesized snapshot of partition \"u_b\" - ensure the partition has been compiled through "
     "all earlier stages.",
     {"root_partition", "u_a", "u_a1", "u_c"},
     {"u_a"}},
    {"RootStateMissing",
     "",
     BROKEN_CASE::MISSING,
     false,
     false,
     {19296},
     "Cannot load synthesized snapshot - ensure the design has been compiled through all earlier stages.",
     {},
     {}},
    {"Incompatible",
     "u_c",
     BROKEN_CASE::INCOMPATIBLE,
     false,
     false,
     {18212},
     "Cannot load synthesized snapshot for partition \"u_c\" - the partition is not in a version compatible "
     "format.",
     {"root_partition", "u_a", "u_a1", "u_b"},
     {"u_a", "u_b"}},
    {"HdbIncomplete",
     "u_b",
     BROKEN_CASE::INCOMPLETE,
     false,
     false,
     {16688},
     "The \"synthesized\" snapshot of partition \"b\" was not generated successfully because an earlier "
     "stage "
     "of the compiler failed.  Resolve the error and re-run the earlier stages of the compiler before "
     "proceeding.",
     {"root_partition", "u_a", "u_a1", "u_b", "u_c"},
     {"u_a"}},
    {"HdbIncompleteAsWarnings",
     "u_b",
     BROKEN_CASE::INCOMPLETE,
     true,
     true,
     {},
     "",
     {"root_partition", "u_a", "u_a1", "u_b", "u_c"},
     {"u_a", "u_b", "u_c"}},
    {"NetlistMissing",
     "u_a",
     BROKEN_CASE::NO_NETLIST,
     false,
     false,
     {16546},
     "Cannot load synthesized database - ensure all earlier stages of the compiler have completed.",
     {"root_partition", "u_a", "u_b", "u_c"},
     {}},
    {"NamesMissing",
     "u_b",
     BROKEN_CASE::NO_NAMES,
     false,
     false,
     {},
     "",
     {"root_partition", "u_a", "u_a1", "u_c"},
     {"u_a"}},
    {"SdcUnreadable",
     "u_c",
     BROKEN_CASE::SDC_UNREADABLE,
     false,
     false,
     {},
     "",
     {"root_partition", "u_a", "u_a1", "u_b", "u_c"},
     {"u_a", "u_b"}},
};

class KhdPartitionTreeLoadBroken : public KhdPartitionTreeLoad,
                                   public ::testing::WithParamInterface<BROKEN_CASE> {};

TEST_P(KhdPartitionTreeLoadBroken, FailsByItsMessageAndLoadsTheRest) {
    const BROKEN_CASE& c = GetParam();
    store_tree(S::SYNTHESIZED, [&](BLOCK& b) {
        if (b.block == "u_a")
            b.children = {{"a1", "u_a1"}};
        if (b.block == "u_c")
            b.sdc = true;
        // The changes above apply in every case; those below only to the block under test. For the
        // root the name is empty on both sides, so it matches too.
        if (b.block != c.block)
            return;
        b.complete = c.fault != BROKEN_CASE::INCOMPLETE;
        b.netlist = c.fault != BROKEN_CASE::NO_NETLIST;
        b.names = c.fault != BROKEN_CASE::NO_NAMES;
    });
    // Not part of the list in store_tree(), so it is written separately, and always intact.
    store({"u_a1", {}, 2, 3}, S::SYNTHESIZED);
    if (c.fault == BROKEN_CASE::MISSING) {
        // Without an iteration the path covers all stored iterations, so no older state is left
        // for the load to fall back on.
        KDB_PATH every_iteration(block_vlnv(c.block));
        every_iteration.set_snapshot("synthesized");
        ASSERT_TRUE(service().delete_path(every_iteration));
    }
    if (c.fault == BROKEN_CASE::INCOMPATIBLE) {
        const std::string file = service()
                                     .get_state_directory(stored_path(c.block, S::SYNTHESIZED))
                                     .joined("state.kdbs")
                                     .fullpath();
        // Writes the same content back under a version one higher than the current format. The
        // state remains readable as a frame, so the version alone causes the rejection.
        pdb_write_frame(file, "kdb-state", KDB_STATE_FORMAT_VERSION + 1,
                        pdb_read_frame(file, "kdb-state", 1));
    }
    if (c.fault == BROKEN_CASE::SDC_UNREADABLE) {
        KDB_PATH sdc = stored_path(c.block, S::SYNTHESIZED);
        sdc.set_model(KHD_SDC_DATABASE_MODEL::s_model_type_string);
        ASSERT_TRUE(
            std::filesystem::remove(KDB_FILE(service().get_root_directory(), sdc, "sdcdb").fullpath()));
    }

    m_impl->m_checks_as_warnings = c.checks_as_warnings;
    TK_MESSAGES messages;
    EXPECT_EQ(load(S::SYNTHESIZED), c.loads);

    EXPECT_EQ(error_ids(messages), c.errors);
    // Checks the wording too. Cases without designhub errors have an empty text and pass through
    // here with progress messages alone.
    for (const MSG_RECORD& m : designhub_messages(messages)) {
        if (m.id != 16734) {
            EXPECT_EQ(m.text, c.error_text);
        }
    }
    std::vector<std::string> loaded, derived;
    for (const KHD_PARTITION& p : m_design->get_partitions()) {
        if (p.has_hdb())
            loaded.push_back(p.get_partition_name());
        // The root has this vendor from the start, so it is left out by asking for a parent.
        if (p.has_parent() && p.get_vlnv().vendor == "_compiler")
            derived.push_back(p.get_partition_name());
    }
    std::vector<std::string> expected_loaded = c.loaded;
    std::sort(loaded.begin(), loaded.end());
    std::sort(expected_loaded.begin(), expected_loaded.end());
    EXPECT_EQ(loaded, expected_loaded);
    // Not sorted, unlike the loaded names, so the expected list has to follow the order of
    // get_partitions().
    EXPECT_EQ(derived, c.derived);
}

// Runs the test once per entry of the table and names each run after its case.
INSTANTIATE_TEST_SUITE_P(Cases, KhdPartitionTreeLoadBroken, ::testing::ValuesIn(k_broken_cases),
                         [](const ::testing::TestParamInfo<BROKEN_CASE>& info) { return info.param.name; });

}  // namespace khd_partition_tree_load_test
