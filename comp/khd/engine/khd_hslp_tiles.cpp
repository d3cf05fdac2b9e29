/*
 * Carries HSLP tile data between the partitions and the chip-wide database. On the way out,
 * split_hslp_tiles walks one partition's routing and atoms and fills two vectors in its routing
 * model, a setting and a used flag for each tile ID. On the way back, merge_all_hslp_tile_info
 * passes the partitions to merge_hslp_tile_info, which reads those vectors and writes the used
 * tiles into the flat chip database. Both directions do nothing for a device family without the
 * HSLP trait. split_preserved_routing_slacks works separately, copying to a partition's model the
 * slacks whose keys appear as nodes in its routing.
 */
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "core_cfg_ini.h"
#include "core_gen.h"
#include "core_kgl.h"
#include "core_ktl.h"
#include "core_msg.h"
#include "devstore_dev.h"
#include "devstore_dmgr.h"
#include "devstore_dygr.h"
#include "khd_assert.h"
#include "khd_check_design.h"
#include "khd_database_model_utils_sys.h"
#include "khd_database_utils_sys.h"
#include "khd_debug_sys.h"
#include "khd_design_sys.h"
#include "khd_design_utils_sys.h"
#include "khd_partition_kinds_sys.h"
#include "khd_partition_sys.h"
#include "khd_state_sys.h"
#include "khd_unit_test_sys.h"
#include "store_cdb_mgr.h"
#include "store_cdb_re.h"
#include "store_hdb.h"

namespace {

// Yields null as soon as a link of the chain from device to die is absent, so a caller has to test
// the result before using it.
const DYGR_DIE_INFO* current_dygr_die() {
    DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    DEV_DIE_INFO* die = device != nullptr ? device->get_die_info() : nullptr;
    return die != nullptr ? die->get_dygr_die_info() : nullptr;
}

bool has_hslp_tiles(const CDB_CHIP_DB_ENTRY& chip_db) {
    return DEV_FAMILY_MANAGER().test_trait_of(chip_db.get_base_family_enum(),
                                              DEV_FAMILY_TRAIT_HAS_HSLP_TILES);
}

std::string short_hpath_of(const KHD_PARTITION& partition) {
    const HDB_INSTANCE_NAME* name = partition.get_instance_name();
    return name != nullptr ? name->get_short_hpath() : std::string();
}

// Serves both directions; is_load goes into the file name request. If the file cannot be opened, a
// debug line is printed and the caller carries on.
void dump_tiles(const KHD_PARTITION& partition, const KHD_SNAPSHOT& snapshot, bool is_load,
                const std::vector<CDB_PWR_TILE_SETTING_ENUM>& settings, const std::vector<bool>& usage) {
    KTL_ZOFSTREAM out;
    if (!out.open(khd_partition_debug_file_name(partition, snapshot, is_load, "HSLP_Tiles", "%s") + ".gz")) {
        khd_debug_printf(2, "KHD unable to write HSLP tile information to file");
        return;
    }
    std::string text =
        "Legend: CDB_PWR_TILE_SETTING_MAX_SETTING: " + std::to_string(CDB_PWR_TILE_SETTING_MAX_SETTING) +
        " CDB_PWR_TILE_SETTING_MIN_SETTING: " + std::to_string(CDB_PWR_TILE_SETTING_MIN_SETTING) +
        "\n\nWriting Tile information for Partition " + partition.get_hpath() + " is partition static? " +
        (partition.is_root_recompilable() ? "0" : "1") + "\n";
    // The settings vector drives the loop, so a usage vector that is shorter reads as unused for
    // the remaining tiles instead of being indexed past its end.
    for (size_t i = 0; i < settings.size(); ++i)
        text += "Tile ID: " + std::to_string(i) + " is_used: " + (i < usage.size() && usage[i] ? "1" : "0") +
                " setting: " + std::to_string(settings[i]) + "\n";
    out << text;
    out.close();
}

}  // namespace

// The chip database is dereferenced at once and the netlist later, so both must be non-null.
// Results accumulate in the model: a second call for the same model adds to the tiles already
// marked instead of starting again.
void KHD_DATABASE_MODEL_UTILS::split_hslp_tiles(CDB_ROUTING_MODEL* model, const KHD_PARTITION* partition,
                                                const CDB_ATOM_NETLIST* netlist,
                                                const CDB_CHIP_DB_ENTRY* chip_db,
                                                const KHD_SNAPSHOT& snapshot) {
    GEN_PROFILER profiler("KHD", "KHD_DATABASE_MODEL_UTILS::split_hslp_tiles", "Databases");
    if (!has_hslp_tiles(*chip_db))
        return;
    const DYGR_DIE_INFO* die = current_dygr_die();
    KHD_ASSERT(die);
    const DYGR_ROUTE_INFO* rt_info = die->get_route_info();
    KHD_ASSERT(rt_info);

    const CDB_ROUTING_MODEL::NETWORK* network = model->get_network(CDB_ROUTING_MODEL::CRF);
    // Routing with at least one root takes precedence: its component network is extracted first
    // and then replaces the CRF network. Without it the CRF network stays, and that may be null,
    // which the walk below allows for.
    if (CDB_RE_ROUTING* routing = model->get_routing(); routing != nullptr && routing->first_root() != -1) {
        routing->extract_component_networks();
        network = &routing->get_component_network();
    }

    const CDB_PWR_TILE_SETTING_INFO& chip_tiles = chip_db->get_pwr_tile_setting_info();
    const size_t num_tiles = chip_tiles.size();
    // Every tile starts at the maximum setting and unused. The setting alone therefore cannot tell
    // a used tile from an untouched one; readers must consult the usage vector as well.
    if (model->get_tile_settings() == nullptr)
        model->set_tile_settings(std::make_unique<std::vector<CDB_PWR_TILE_SETTING_ENUM>>(
            num_tiles, CDB_PWR_TILE_SETTING_MAX_SETTING));
    if (model->get_tile_usage() == nullptr)
        model->set_tile_usage(std::make_unique<std::vector<bool>>(num_tiles, false));
    std::vector<CDB_PWR_TILE_SETTING_ENUM>* tile_settings_vec = model->get_tile_settings();
    std::vector<bool>& usage = *model->get_tile_usage();

    // These count tiles newly marked by this call, so tiles that an earlier call marked are not
    // included.
    int hs = 0;
    int lp = 0;
    // A value of -1 means that nothing is forced and each tile takes its own chip setting; any
    // other value replaces the setting of every recorded tile.
    const int forced = chip_tiles.get_forced_setting();
    // Marks one tile, ignoring -1. If tile 7 comes up twice with the maximum setting, the first
    // visit stores the setting, sets the flag and raises hs to 1; the second merely asserts that
    // the stored setting agrees.
    const auto record = [&](int tile_id) {
        if (tile_id == -1)
            return;
        // A tile the chip does not have comes from foreign data; it cannot be recorded.
        KHD_ASSERT(static_cast<size_t>(tile_id) < tile_settings_vec->size() &&
                   static_cast<size_t>(tile_id) < usage.size());
        const auto setting =
            static_cast<CDB_PWR_TILE_SETTING_ENUM>(forced != -1 ? forced : chip_tiles.get_setting(tile_id));
        if (!usage[tile_id]) {
            (*tile_settings_vec)[tile_id] = setting;
            usage[tile_id] = true;
            // Whatever differs from the maximum setting is counted as LP.
            ++(setting == CDB_PWR_TILE_SETTING_MAX_SETTING ? hs : lp);
        } else {
            KHD_ASSERT((*tile_settings_vec)[tile_id] == setting);
        }
    };

    if (network != nullptr) {
        // Pre-order over the forest without recursion.
        for (int node = network->get_first_root(); node != -1;) {
            // The network stores plain node values; they become global IDs before the die is asked
            // about them.
            const unsigned gid =
                DYGR_ROUTE_INFO::get_global_id(0, static_cast<unsigned>(network->get_value(node)));
            // A node that is not a router records no tile, but the walk still descends to its
            // children.
            if (die->is_router_id(gid)) {
                const int parent = network->get_parent(node);
                std::vector<int> tiles;
                if (parent == -1) {
                    tiles = dygr_get_tile_ids(die, gid);
                } else {
                    const unsigned p =
                        DYGR_ROUTE_INFO::get_global_id(0, static_cast<unsigned>(network->get_value(parent)));
                    // With a router as parent, the tiles are looked up for the pair of parent and
                    // node. A root, or a node below a non-router, is looked up by itself.
                    tiles = die->is_router_id(p) ? dygr_get_tile_ids(die, p, gid, -1)
                                                 : dygr_get_tile_ids(die, gid);
                }
                for (int tile : tiles)
                    record(tile);
            }
            if (network->get_first_child(node) != -1) {
                node = network->get_first_child(node);
                continue;
            }
            // A leaf climbs until some ancestor has a next sibling. For a lone root A with
            // children B and C, the order is A, B, C; from C the climb passes A and reaches -1,
            // which ends the loop.
            while (node != -1 && network->get_next_sibling(node) == -1)
                node = network->get_parent(node);
            if (node != -1)
                node = network->get_next_sibling(node);
        }
    }

    // Placed atoms use tiles too, even where no routing touches them. Blackboxes and boundary
    // ports are left out, and an atom whose location has no tile gives -1, which record drops.
    for (const CDB_ATOM_NODE* atom : netlist->cnodes(CDB_TRAVERSE::LOCAL)) {
        if (atom->is_blackbox() || atom->is_boundary_port())
            continue;
        record(dygr_get_tile_id(die, atom->get_location_index()));
    }

    if (cfg_is_on("khd_debug", false))
        dump_tiles(*partition, snapshot, false, *tile_settings_vec, usage);
    khd_debug_printf(2, "HSLP: Partition %s used %d HS/%d LP tiles (%d total tiles)",
                     short_hpath_of(*partition).c_str(), hs, lp, static_cast<int>(num_tiles));
}

// Both ends of each used routing edge become keys when both are global ID words. An edge from 40
// to 41 yields keys 40 and 41, so a slack with key 41 is copied and one with key 50 is not. A
// model without routing gets no slacks.
void KHD_DATABASE_MODEL_UTILS::split_preserved_routing_slacks(CDB_ROUTING_MODEL* model,
                                                              const CDB_RE_PRESSLACK_CONTAINER& slacks) {
    std::unordered_set<uint32_t> keys;
    if (const CDB_RE_ROUTING* routing = model->get_routing()) {
        for (int e = 0; e < static_cast<int>(routing->size()); ++e) {
            if (!routing->is_used(e))
                continue;
            const int p = routing->stitched_parent(e);
            if (p == -1 || !cdb_re_is_gid_word(routing->node(e)) || !cdb_re_is_gid_word(routing->node(p)))
                continue;
            keys.insert(static_cast<uint32_t>(routing->node(e)));
            keys.insert(static_cast<uint32_t>(routing->node(p)));
        }
    }
    // Counts the additions of this call, while the last figure in the debug line is the size of
    // the model's whole container.
    unsigned long long copied = 0;
    for (const CDB_RE_PRESSLACK& slack : slacks) {
        if (keys.count(slack.key) != 0) {
            model->get_preserved_slacks().add(slack);
            ++copied;
        }
    }
    khd_debug_printf(
        2,
        "size of gids_in_partition:%u\n\tflat_preserved_slacks:%u\n\trange_of_slacks_in_partition:%llu\n\t"
        "partition_preserved_slacks:%u",
        static_cast<unsigned>(keys.size()), static_cast<unsigned>(slacks.size()), copied,
        static_cast<unsigned>(model->get_preserved_slacks().size()));
}

void KHD_DATABASE_UTILS::merge_all_hslp_tile_info(KHD_DESIGN& design, const KHD_SNAPSHOT& snapshot) {
    if (KHD_UNIT_TEST::unit_test())
        return;
    DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    KHD_ASSERT(device);
    DEV_DIE_INFO* die_info = device->get_die_info();
    if (DYGR_DIE_INFO* die = die_info != nullptr ? die_info->get_dygr_die_info() : nullptr) {
        // Route and place data are loaded before the chip's tile settings are initialised from the
        // device. Without a die of this kind the block is skipped, but the partitions are still
        // merged.
        die->load_data(DEV_DIE_INFO_TYPE_ROUTE, "");
        die->load_data(DEV_DIE_INFO_TYPE_PLACE, "");
        design.get_flat().get_chip_db().init_pwr_tile_setting_info_if_needed(device);
    }
    // Asked once here because the answer concerns the whole design and is the same for each
    // partition.
    const bool has_pr = KHD_DESIGN_UTILS::has_pr_partition(design);
    for (KHD_PARTITION& partition : design.get_partitions())
        if (partition.get_state(KHD_PARTITION::s_unspecified).has_routing() ||
            snapshot >= KHD_SNAPSHOT::PLANNED)
            merge_hslp_tile_info(design, partition, snapshot, has_pr);
}

void KHD_DATABASE_UTILS::merge_hslp_tile_info(KHD_DESIGN& design, KHD_PARTITION& partition,
                                              const KHD_SNAPSHOT& snapshot, bool has_pr) {
    GEN_PROFILER profiler("KHD", "KHD_DATABASE_UTILS::merge_hslp_tile_info", "Databases");
    KHD_STATE& flat_state = design.get_flat();
    KHD_ASSERT(flat_state.has_chip_db());
    CDB_CHIP_DB_ENTRY& chip_db = flat_state.get_chip_db();
    if (!has_hslp_tiles(chip_db))
        return;
    const CDB_ROUTING_MODEL& model = partition.get_state(KHD_PARTITION::s_unspecified).get_routing();
    const std::vector<CDB_PWR_TILE_SETTING_ENUM>* tile_settings_vec = model.get_tile_settings();
    const std::vector<bool>* tile_usage_vec = model.get_tile_usage();
    // A partition whose model lacks either vector contributes nothing.
    if (tile_settings_vec == nullptr || tile_usage_vec == nullptr)
        return;
    CDB_PWR_TILE_SETTING_INFO& tiles = chip_db.get_pwr_tile_setting_info();
    const size_t num_tiles = tiles.size();
    // Tiles are matched purely by position, so both vectors must have been sized for the same chip
    // as the flat database.
    KHD_ASSERT(tile_settings_vec->size() == num_tiles);
    KHD_ASSERT(tile_usage_vec->size() == num_tiles);

    const bool fixup = cfg_is_on("route_fixup_load_finalize", false);
    // Constraining requires that the partition's first snapshot is FINALIZED and that no PR
    // partition contains it.
    const bool final = design.get_first_snapshot(partition) == KHD_SNAPSHOT::FINALIZED;
    const bool pr = KHD_UTILS::is_contained_by_pr_partition(&partition);
    int hs = 0;
    int lp = 0;
    // Reads the setting back from the chip database to validate it, so set_setting has to run
    // before this.
    const auto constrain = [&](size_t i, int& count) {
        if (!CDB_PWR_TILE_SETTING_INFO::is_valid_setting(tiles.get_setting(i)))
            MSG_INTERNAL_ERROR::report("is_valid_setting( m_tile_settings[i] )", "KHD", khd_unit_path,
                                       __LINE__);
        tiles.set_constrained(i);
        ++count;
    };
    for (size_t i = 0; i < num_tiles; ++i) {
        if (!(*tile_usage_vec)[i])
            continue;
        const CDB_PWR_TILE_SETTING_ENUM s = (*tile_settings_vec)[i];
        // Maximum tiles are always written and marked used, while minimum tiles are ignored unless
        // the fixup INI is on. A maximum tile is constrained only if the design has a PR partition
        // or the fixup is on.
        if (s == CDB_PWR_TILE_SETTING_MAX_SETTING) {
            tiles.set_setting(i, CDB_PWR_TILE_SETTING_MAX_SETTING);
            tiles.set_used(i);
            if ((has_pr || fixup) && !pr && final)
                constrain(i, hs);
        } else if (s == CDB_PWR_TILE_SETTING_MIN_SETTING && fixup) {
            tiles.set_setting(i, CDB_PWR_TILE_SETTING_MIN_SETTING);
            tiles.set_used(i);
            if (!pr && final)
                constrain(i, lp);
        }
    }
    if (cfg_is_on("khd_debug", false))
        dump_tiles(partition, snapshot, true, *tile_settings_vec, *tile_usage_vec);
    // The figures are constrained tiles, not used ones: a partition inside a PR partition with
    // five used maximum tiles reports 0 HS.
    khd_debug_printf(2, "HSLP: Partition %s constrained %d HS/%d LP tiles (%d total tiles)",
                     short_hpath_of(partition).c_str(), hs, lp, static_cast<int>(num_tiles));
}
