/*
 * Sets up and frees the process-wide device data of a loaded design, and merges the port maps and
 * routing of its partitions into those of the whole chip. flat_load_bcm creates the configuration
 * manager, the bundle and an empty base port map; the port-map functions assert that this bundle
 * exists, so they belong between that call and flat_unload_bcm. Routing is merged in parallel by
 * default. When clone reuse is on, partitions are merged one by one instead, because the function
 * that shifts route ids reads the current offset from shared state.
 */
#include "khd_database_model_utils_sys.h"

#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>

#include "core_cfg_ini.h"
#include "core_gen.h"
#include "core_ktl.h"
#include "devstore_dbcm.h"
#include "devstore_dmgr.h"
#include "devstore_dstr.h"
#include "devstore_dygr.h"
#include "khd_assert.h"
#include "khd_check_design.h"
#include "khd_database_utils_impl.h"
#include "khd_debug_sys.h"
#include "khd_design_sys.h"
#include "khd_partition_sys.h"
#include "khd_root_sys.h"
#include "khd_state_details_sys.h"
#include "khd_state_sys.h"
#include "khd_unit_test_sys.h"
#include "store_cdb_mgr.h"
#include "store_cdb_re.h"
#include "store_hdb.h"
#include "store_kdb.h"
#include "store_u2b2_cdb.h"

namespace {

constexpr unsigned k_device_data_debug_level = 3;
const char* const k_config_model = "config";

// f(0) ... f(count - 1) on the task scheduler, each item a task of its own.
void for_each_side_by_side(size_t count, const std::function<void(size_t)>& f) {
    // A grain size of 1 with the simple partitioner splits the range down to single items. The
    // function runs on several threads at once, so it must tolerate concurrent calls; parallel_for
    // returns only when all items are done, which keeps the captured reference valid. A count of
    // zero runs nothing.
    tbb::parallel_for(
        tbb::blocked_range<size_t>(0, count, 1),
        [&f](const tbb::blocked_range<size_t>& range) {
            for (size_t i = range.begin(); i != range.end(); ++i)
                f(i);
        },
        tbb::simple_partitioner());
}

}  // namespace

namespace KHD_DATABASE_MODEL_UTILS {

namespace {
// Both ends of the range belong to it: PLANNED and RETIMED themselves are intermediate.
bool is_intermediate(const KHD_SNAPSHOT& snapshot) {
    return snapshot >= KHD_SNAPSHOT::PLANNED && snapshot <= KHD_SNAPSHOT::RETIMED;
}
}  // namespace

// Splits the snapshots into three ranges: up to SYNTHESIZED the answer is no, from FASTFORWARD on
// it is yes, and only in between does the configuration setting decide.
bool khd_will_load_and_save_dbcm_configurations(const KHD_SNAPSHOT& snapshot) {
    if (snapshot <= KHD_SNAPSHOT::SYNTHESIZED)
        return false;
    if (snapshot >= KHD_SNAPSHOT::FASTFORWARD)
        return true;
    return cfg_is_on("khd_enable_intermediate_snapshot_bcm_load_and_save");
}

// Only intermediate snapshots can need a rebuild, and only when their configurations were not
// saved. Turning the intermediate setting on therefore turns this off for those between
// SYNTHESIZED and FASTFORWARD.
bool does_flat_dbcm_data_need_to_be_rebuilt(const KHD_SNAPSHOT& snapshot) {
    return is_intermediate(snapshot) && !khd_will_load_and_save_dbcm_configurations(snapshot);
}

namespace {
// The manager of the loaded design's "config" model; the one flat_unload_bcm frees.
DBCM_DB_MANAGER*& loaded_design_manager() {
    static DBCM_DB_MANAGER* manager = nullptr;
    return manager;
}
}  // namespace

bool flat_load_bcm(KHD_DESIGN& design, FLAT_BCM mode) {
    GEN_PROFILER profiler("KHD", "KHD_DATABASE_UTILS::IMPL::flat_load_bcm", "Databases");
    bool result = true;
    // None of the three singletons may exist yet, so a second load must be preceded by
    // flat_unload_bcm.
    KHD_ASSERT(!DBCM_DB_MANAGER::get_instance());
    KHD_ASSERT(!DBCM_BUNDLE_SINGLETON::get_bundle());
    KHD_ASSERT(!U2B2_CFG_DB_MANAGER::get_instance());

    U2B2_CFG_DB_MANAGER::create_instance(true);
    // The bundle starts out with three null members; the base port map is set right below, and the
    // chip only at the end, once the manager is known.
    DBCM_BUNDLE_SINGLETON::create_instance(new DBCM_BUNDLE(nullptr, nullptr, nullptr));
    DBCM_BUNDLE* bundle = DBCM_BUNDLE_SINGLETON::get_bundle();
    // Held as a raw pointer that this code frees itself: either in flat_unload_bcm or when
    // merge_u2b2_port_maps puts another map in its place.
    bundle->set_base_port_map_db(new U2B2_PORT_MAP_DB());

    KHD_STATE& flat = design.get_flat();
    KDB_STATE& flat_state = *flat.get_kdb_state();
    DBCM_MODEL* model = nullptr;
    if (KDB_MODEL* stored = flat_state.get_model(k_config_model)) {
        // Both the type string and the dynamic type have to agree, which is what makes the
        // static_cast below valid.
        if (stored->get_type() != DBCM_MODEL::s_model_type_string || !dynamic_cast<DBCM_MODEL*>(stored))
            KHD_INTERNAL_ERROR("config model existed but couldn't be cast to DBCM_MODEL");
        model = static_cast<DBCM_MODEL*>(stored);
    } else {
        // Only the return value changes: a new model is created all the same, so the singletons
        // are set up even when false is returned and still have to be unloaded.
        if (mode == FLAT_BCM::MUST_EXIST)
            result = false;
        khd_debug_printf(k_device_data_debug_level, "DBCM not on disk but that's ok. Creating a new manager");
        KDB_PATH path(design.get_flat_block_vlnv());
        path.set(KDB_PATH::MODEL, k_config_model);
        // The new manager is reached through the model, and the model is stored in the flat state,
        // so the next lookup of "config" in this state finds it.
        model = new DBCM_MODEL(path, new DBCM_DB_MANAGER(path.get(KDB_PATH::LIBRARY)));
        flat_state.put_model(model);

        const HDB_NAMESPACE* cap = &flat.get_hdb();
        KHD_ASSERT(cap && cap->get_chip() && cap->get_chip()->get_device());
        const std::string& part_name = cap->get_chip()->get_device()->get_name();
        // "auto" in any case passes the load's device check: no part to create a chip for.
        if (gen_stricmp(part_name.c_str(), "AUTO") != 0) {
            khd_debug_printf(k_device_data_debug_level, "Creating DBCM_CHIP with part %s", part_name.c_str());
            DBCM_CHIP* chip = model->get_manager()->create_chip(dstr_get_dev_part_enum_by_string(part_name));
            KHD_ASSERT(chip != nullptr);
        }
    }

    const std::string powerdown_path =
        DBCM_POWERDOWN_DB::get_ddb_filepath_for_device(DMGR_UTILITY::get_current_device());
    // Power-down data is optional: when nothing can be loaded the singleton is left alone, and
    // flat_unload_bcm tests for it before destroying it.
    if (DBCM_POWERDOWN_DB* powerdown = DBCM_POWERDOWN_DB::load_pdb(powerdown_path))
        DBCM_POWERDOWN_DB::store_db_singleton(powerdown);

    DBCM_DB_MANAGER::set_instance_for_khd(model->get_manager());
    DBCM_DB_MANAGER* dbcm_manager = DBCM_DB_MANAGER::get_instance();
    KHD_ASSERT(dbcm_manager);
    // Remembered separately because the current instance may be another manager by the time of the
    // unload; this pointer tells the design's own manager apart from it.
    loaded_design_manager() = dbcm_manager;
    bundle->set_chip(dbcm_manager->get_chip(0));
    return result;
}

void flat_unload_bcm() {
    // Takes the pointer and empties the slot in one step, so a repeated unload finds null and
    // cannot delete the same manager twice.
    DBCM_DB_MANAGER* design_manager = std::exchange(loaded_design_manager(), nullptr);
    if (DBCM_BUNDLE* bundle = DBCM_BUNDLE_SINGLETON::get_bundle()) {
        // The design's manager only: one the process owns (made current since) is not ours to free.
        if (design_manager != nullptr && DBCM_DB_MANAGER::is_alive(design_manager))
            delete design_manager;
        // The map is freed and the bundle's pointer cleared before the bundle goes, so that
        // destroying the bundle cannot reach a deleted map.
        delete bundle->get_base_port_map_db();
        bundle->set_base_port_map_db(nullptr);
        DBCM_BUNDLE_SINGLETON::destroy_instance();
    }
    // Done after the delete above, so that the current instance does not go on pointing at a freed
    // manager.
    DBCM_DB_MANAGER::set_instance_for_khd(nullptr);
    U2B2_PORT_MAP_INTERFACE::destroy_instance();
    if (U2B2_CFG_DB_MANAGER::get_instance())
        U2B2_CFG_DB_MANAGER::destroy_instance();
    if (DBCM_POWERDOWN_DB::obtain())
        DBCM_POWERDOWN_DB::destroy_db_singleton();
}

namespace {

// Clone partitions found by the clone check, until the load has handled them.
std::map<const KHD_PARTITION*, KHD_CLONE_OFFSET>& clone_offsets() {
    // Keyed by the partition's address, so entries are meaningful only while those partitions
    // live; clear_clone_offsets has to run before an address can be reused by another partition.
    static std::map<const KHD_PARTITION*, KHD_CLONE_OFFSET> table;
    return table;
}

// The relocation of the partition whose routing is being merged.
struct CLONE_RELOCATION {
    const DYGR_ROUTE_INFO* route_info = nullptr;
    KHD_CLONE_OFFSET offset;
};
// merge_partition hands its callback nothing but an id, so the offset and route info travel
// through this shared object. It has no lock, which is why merges with relocation run one after
// the other.
CLONE_RELOCATION& current_relocation() {
    static CLONE_RELOCATION relocation;
    return relocation;
}

// The routing-graph die of the current device, or null.
DYGR_DIE_INFO* current_dygr_die_info() {
    DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    if (device == nullptr)
        return nullptr;
    DEV_DIE_INFO* die = device->get_die_info();
    return die != nullptr ? die->get_dygr_die_info() : nullptr;
}

// Serves debug dumps only: a file that cannot be opened is logged and skipped, and the caller is
// not told, so a failed dump never fails a merge.
void write_gzip_file(const std::string& name, const std::string& text) {
    KTL_ZOFSTREAM out;
    if (!out.open(name)) {
        khd_debug_printf(2, "Cannot write %s", name.c_str());
        return;
    }
    out << text;
    out.close();
}

void dump_routing(const CDB_RE_ROUTING& routing, bool with_ports, const std::string& file_name) {
    std::ostringstream text;
    routing.debug_dump(text, with_ports);
    write_gzip_file(file_name, text.str());
}

// Writes the map twice, as type 0 and as type 1. The pattern goes into the file name and keeps the
// dumps taken before and after one merge apart.
void dump_port_maps(const KHD_PARTITION& partition, const KHD_SNAPSHOT& snapshot, const U2B2_PORT_MAP_DB& db,
                    const DBCM_CHIP* device, const char* pattern) {
    const std::pair<int, const char*> dumps[] = {{0, "u2b2_port_map_timing"}, {1, "u2b2_port_map_top_level"}};
    for (const auto& [type, extension] : dumps) {
        std::ostringstream text;
        db.debug_dump(text, type, device);
        write_gzip_file(khd_partition_debug_file_name(partition, snapshot, true, extension, pattern) + ".gz",
                        text.str());
    }
}

// The name the design-database service gives the run, first in routing dump file names.
std::string kdb_run_name() {
    const KDB_SERVICE* service = KHD_ROOT::get().get_kdb_service();
    return service != nullptr ? service->get_name() : std::string("kdb");
}

}  // namespace

bool reuse_kdb_for_clone_partition() {
    // The setting is read once, on the first call; changing it later in the same process has no
    // effect.
    static const bool on = cfg_is_on("khd_reuse_kdb_for_clone_partition", false);
    return on;
}

// Calling this again for the same partition overwrites its earlier offset. Partitions without an
// entry are merged with a zero offset.
void set_clone_offset(const KHD_PARTITION& partition, int32_t x_offset, int32_t y_offset, bool flip) {
    KHD_CLONE_OFFSET& entry = clone_offsets()[&partition];
    entry.x_offset = x_offset;
    entry.y_offset = y_offset;
    entry.flip = flip;
}

void clear_clone_offsets() {
    clone_offsets().clear();
}

// Maps a route id of a clone to the same kind of element, with the same index, at the shifted
// position. With offset (100, 20), an element at (7, 3) is looked up at (107, 23); with flip, x is
// mirrored to 100 - 7 = 93 and y is still 23.
uint32_t relocate_clone_re_id(uint32_t re_id) {
    const CLONE_RELOCATION& relocation = current_relocation();
    const KHD_CLONE_OFFSET& offset = relocation.offset;
    // A zero offset hands the id back before route_info is touched, so this path also works when
    // there is no die.
    if (offset.x_offset == 0 && offset.y_offset == 0)
        return re_id;
    const DYGR_ROUTE_INFO* route_info = relocation.route_info;
    KHD_ASSERT(route_info != nullptr);
    const DYGR_ROUTE_ELEMENT* element = route_info->get_route_element(DYGR_ROUTE_INFO::get_global_id(re_id));
    KHD_ASSERT(element != nullptr);
    const int x = offset.flip ? offset.x_offset - element->get_x() : offset.x_offset + element->get_x();
    const int y = offset.y_offset + element->get_y();
    const unsigned gid = route_info->get_gid(element->get_element_enum(), element->get_index(), x, y);
    // The target position must hold a matching element; an offset that leads to a place without
    // one stops here instead of producing a wrong id.
    KHD_ASSERT(gid != DEV_ILLEGAL_GLOBAL_ID);
    // The node id is rebuilt from the gid alone, so the DEV_GLOBAL_ID_BIT of the incoming id is
    // carried over separately.
    return DYGR_ROUTE_INFO::get_node_id(gid) | (re_id & DEV_GLOBAL_ID_BIT);
}

// Having nothing to relocate counts as success: without a chip database, or without a device
// outside unit tests, it returns true before looking at the bundle.
bool relocate_base_port_map(KHD_DESIGN& design, const KHD_SNAPSHOT& snapshot) {
    if (!design.get_flat().has_chip_db())
        return true;
    if (DMGR_UTILITY::get_current_device() == nullptr && !KHD_UNIT_TEST::unit_test())
        return true;
    DYGR_DIE_INFO* die = current_dygr_die_info();
    if (die != nullptr) {
        // Route and place data are loaded before relocate_portmap runs on the base map.
        die->load_data(DEV_DIE_INFO_TYPE_ROUTE, "");
        die->load_data(DEV_DIE_INFO_TYPE_PLACE, "");
    }
    DBCM_BUNDLE* bundle = DBCM_BUNDLE_SINGLETON::get_bundle();
    KHD_ASSERT(bundle);
    U2B2_PORT_MAP_DB* base_db = bundle->get_base_port_map_db();
    KHD_ASSERT(base_db);
    // At FINALIZED, or without a die, the base map is left as it is.
    if (die != nullptr && snapshot != KHD_SNAPSHOT::FINALIZED)
        base_db->relocate_portmap(design.get_flat().get_chip_db().get_atom_netlist());
    return true;
}

void merge_u2b2_port_maps(const std::vector<const U2B2_PORT_MAP_DB*>& sources) {
    if (sources.empty())
        return;
    DBCM_BUNDLE* bundle = DBCM_BUNDLE_SINGLETON::get_bundle();
    KHD_ASSERT(bundle);
    U2B2_PORT_MAP_DB* base_db = bundle->get_base_port_map_db();
    KHD_ASSERT(base_db);
    // An empty base gives way to a copy of the next source.
    bool empty = base_db->empty();
    for (size_t i = 0; i < sources.size() && empty; ++i) {
        khd_debug_printf(2, "u2b2 copy instead of merge");
        empty = sources[i]->empty();
    }
    // A base that already has content is merged into where it stands, so pointers to it remain
    // valid.
    if (!base_db->empty()) {
        base_db->copy_or_merge(sources, for_each_side_by_side);
        return;
    }
    // An empty base is replaced: the new map is filled first, then put into the bundle, and the
    // old one is deleted last, so the bundle never points at freed memory. Should the copy throw,
    // the unique_ptr frees the new map and the old one stays. Any base pointer a caller fetched
    // earlier is dangling after this.
    auto merged = std::make_unique<U2B2_PORT_MAP_DB>();
    merged->copy_or_merge(sources, for_each_side_by_side);
    bundle->set_base_port_map_db(merged.release());
    delete base_db;
}

void merge_u2b2_port_map(KHD_PARTITION& partition, U2B2_MAPPING_MODEL& model, const KHD_SNAPSHOT& snapshot,
                         bool dump) {
    DBCM_BUNDLE* bundle = DBCM_BUNDLE_SINGLETON::get_bundle();
    KHD_ASSERT(bundle);
    const DBCM_CHIP* device = bundle->get_chip();
    const U2B2_PORT_MAP_DB* base_db = bundle->get_base_port_map_db();
    KHD_ASSERT(base_db);
    const std::string name = partition.get_partition_name();
    if (dump) {
        khd_debug_printf(2, "Dumping pre-merge portmaps for %s", name.c_str());
        dump_port_maps(partition, snapshot, *base_db, device, "FLAT-before-%s");
    }
    merge_u2b2_port_maps({&model.get_port_map_db()});
    if (dump) {
        khd_debug_printf(2, "Dumping post-merge portmaps for %s", name.c_str());
        // Fetched from the bundle again and not taken from base_db, because the merge may have
        // replaced and deleted that map.
        dump_port_maps(partition, snapshot, *bundle->get_base_port_map_db(), device, "FLAT-after-%s");
    }
}

}  // namespace KHD_DATABASE_MODEL_UTILS

bool KHD_DATABASE_UTILS::merge_re_networks(KHD_DESIGN& design, const KHD_SNAPSHOT& snapshot, bool dump) {
    using namespace KHD_DATABASE_MODEL_UTILS;
    GEN_PROFILER profiler("KHD", "KHD_DATABASE_UTILS::merge_re_networks", "Databases");
    if (!design.get_flat().has_chip_db())
        return true;
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    // Unit tests go on without a device; die and route_info are then null and have to be tolerated
    // below.
    if (device == nullptr && !KHD_UNIT_TEST::unit_test())
        return true;
    CDB_CHIP_DB_ENTRY& chip = design.get_flat().get_chip_db();
    DYGR_DIE_INFO* die = current_dygr_die_info();
    // The data has to be loaded before the route info is asked for.
    if (die != nullptr) {
        die->load_data(DEV_DIE_INFO_TYPE_ROUTE, "");
        die->load_data(DEV_DIE_INFO_TYPE_PLACE, "");
    }
    const DYGR_ROUTE_INFO* route_info = die != nullptr ? die->get_route_info() : nullptr;
    const bool planned_or_later = snapshot >= KHD_SNAPSHOT::PLANNED;
    const bool routed_or_later = snapshot >= KHD_SNAPSHOT::ROUTED;
    CDB_RE_ROUTING* chip_routing = chip.get_routing();
    KHD_ASSERT(chip_routing);
    CDB_RE_ROUTING* routing = chip_routing;
    const std::string run_name = kdb_run_name();
    const std::string snapshot_name = snapshot.to_string();
    if (dump)
        dump_routing(*routing, planned_or_later,
                     "khd_debug." + run_name + ".__flat__." + snapshot_name + ".initial-routing.gz");
    if (chip.has_routing_information())
        khd_debug_printf(2, "merge_partition started with non-empty chip routing!");
    // From ROUTED on, the chip's routing is rebuilt from the partitions alone. At earlier
    // snapshots what is already there is kept and the partitions are added to it.
    if (routed_or_later)
        routing->clear();
    // The chip's routing is tied to the flattened netlist, whereas each partition's routing below
    // is tied only to the local level of its own netlist.
    routing->attach_atom_netlist(chip.get_atom_netlist(), CDB_TRAVERSE::FLATTEN);

    // Clone partitions are relocated one after the other; the others are copied side by side.
    const bool relocating = reuse_kdb_for_clone_partition();
    std::vector<const CDB_RE_ROUTING*> parts;
    bool result = true;
    for (KHD_PARTITION& partition : design.get_partitions()) {
        KHD_STATE& state = partition.get_state(KHD_PARTITION::s_unspecified);
        // Before PLANNED, a partition without routing is skipped here; from PLANNED on, only the
        // null check on its routing object further down leaves it out.
        if (!state.has_routing() && !planned_or_later)
            continue;
        CDB_RE_ROUTING* part = state.get_routing().get_routing();
        const std::string& vlnv_name = partition.get_vlnv().name;
        khd_debug_printf(2, "Merging partition %s", vlnv_name.c_str());
        if (part == nullptr)
            continue;
        if (dump)
            dump_routing(
                *part, planned_or_later,
                "khd_debug." + run_name + "." + vlnv_name + "." + snapshot_name + ".initial-routing.gz");
        part->attach_atom_netlist(&partition.get_netlist(), CDB_TRAVERSE::LOCAL);
        if (!relocating) {
            // Only collected here; the merge itself is made in one call after the loop, once all
            // parts have their netlists attached.
            parts.push_back(part);
            continue;
        }
        CLONE_RELOCATION& relocation = current_relocation();
        relocation.route_info = route_info;
        // Reset for each partition, so that the shift of a clone does not carry over to the next
        // partition.
        relocation.offset = KHD_CLONE_OFFSET();
        const auto entry = clone_offsets().find(&partition);
        // Without route info the offset stays zero even for a clone, which keeps
        // relocate_clone_re_id on its early return and away from its assertion.
        if (entry != clone_offsets().end() && route_info != nullptr)
            relocation.offset = entry->second;
        khd_debug_printf(2, "merge_partition with offset: (%d, %d) flip %s", relocation.offset.x_offset,
                         relocation.offset.y_offset, relocation.offset.flip ? "true" : "false");
        // The first failure ends the loop; partitions merged before it remain in the chip's
        // routing.
        if (!routing->merge_partition(*part, relocate_clone_re_id)) {
            result = false;
            break;
        }
    }
    if (!relocating)
        result = routing->merge_partitions(parts, nullptr, for_each_side_by_side);
    // Runs after a failed merge as well; only the merged dump depends on success.
    routing->compress();
    if (result && dump)
        dump_routing(*routing, planned_or_later,
                     "khd_debug." + run_name + ".__merged__." + snapshot_name + ".merged-routing.gz");
    khd_debug_printf(2, "After merge_partition chip_entry routing=%u",
                     static_cast<unsigned>(routing->num_used()));
    return result;
}

// Makes the device of the chip database current if that is possible. A missing database or an
// unusable part only leaves a debug message, so callers must not take a current device for granted
// afterwards.
void KHD_DATABASE_UTILS::IMPL::try_load_ddb(const CDB_CHIP_DB_ENTRY* cdb_chip_db) {
    GEN_PROFILER profiler("KHD", "KHD_DATABASE_UTILS::IMPL::try_load_ddb", "Databases");
    if (cdb_chip_db == nullptr) {
        khd_debug_printf(k_device_data_debug_level, "No cdb_chip_db; can't load DDB");
        return;
    }
    const DEV_PART_ENUM part = cdb_chip_db->get_part_enum();
    // A current device of the same part is kept; one of a different part does not stop the
    // creation below.
    if (const DEV_DEVICE* current = DMGR_UTILITY::get_current_device();
        current != nullptr && current->get_basic_info()->get_part_enum() == part) {
        khd_debug_printf(k_device_data_debug_level, "DDB already loaded");
        return;
    }
    if (!(part > DEV_PART_INVALID && part < DEV_PART_GENERIC)) {
        khd_debug_printf(k_device_data_debug_level, "Invalid device part name; can't load DDB");
        return;
    }
    // Once the part is known to lie strictly between INVALID and GENERIC, failing to create its
    // device is no longer skipped but trips the assertion.
    const bool created_device = DMGR_UTILITY::create_device(part);
    KHD_ASSERT(created_device);
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    KHD_ASSERT(device);
    const DEV_BASIC_INFO* basic_info = device->get_basic_info();
    KHD_ASSERT(basic_info);
}

// A single read-only model makes the whole state read-only; a state without models counts as
// writable.
bool KHD_DATABASE_MODEL_UTILS::khd_is_state_read_only(const KHD_STATE& state) {
    for (const KDB_MODEL* model : state.get_kdb_state()->get_models())
        if (model->is_read_only())
            return true;
    return false;
}
