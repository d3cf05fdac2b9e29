/*
 * Fits the stored models of a loaded partition to the atom ids used in this process, and builds a
 * partition's port-map model out of the merged design when that is split. On load the shared input
 * is the map from stored to new atom ids, so the netlist must be renumbered before A2C data,
 * routing, port maps and locations are processed. The unfit checks return their reason as text,
 * which lets a caller refuse a state before the processing functions raise an internal error for
 * the same condition. Port maps and locations can run on two threads, so neither may touch what
 * the other changes.
 */
#include "engine/khd_model_processing.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <tbb/task_group.h>

#include "core_cfg_ini.h"
#include "core_gen.h"
#include "core_ksym.h"
#include "core_ktl.h"
#include "core_msg.h"
#include "devstore_dbcm.h"
#include "kcl_vepi.h"
#include "khd_assert.h"
#include "khd_check_design.h"
#include "khd_database_model_processing_sys.h"
#include "khd_database_model_utils_sys.h"
#include "khd_debug_sys.h"
#include "khd_design_utils_sys.h"
#include "khd_partition_sys.h"
#include "khd_state_sys.h"
#include "khd_unit_test_sys.h"
#include "store_a2c.h"
#include "store_cdb_atom.h"
#include "store_cdb_mgr.h"
#include "store_cdb_re.h"
#include "store_cdb_sgate.h"
#include "store_cut_dev.h"
#include "store_hdb.h"
#include "store_kdb.h"
#include "store_u2b2_cdb.h"

namespace KHD_DATABASE_MODEL_UTILS {

namespace {

constexpr unsigned k_debug_level = 2;

// A netlist's atoms (traversal FLATTEN) by id; of atoms with one id, the first in the walk.
class ATOMS_BY_ID {
  public:
    // Keeps plain pointers into the netlist, so the netlist must outlive this object and its atoms
    // must not be renumbered while it is in use.
    explicit ATOMS_BY_ID(const CDB_ATOM_NETLIST& netlist) {
        for (const CDB_ATOM_NODE* atom : netlist.cnodes(CDB_TRAVERSE::FLATTEN))
            m_atoms.emplace_back(atom->get_id(), atom);
        // A walk that already rises by id costs one pass and no sort. The sort has to be stable: a
        // walk with ids 7, 3, 7 becomes 3, 7, 7 with the first 7 of the walk still in front, and
        // that is the one the binary search in find lands on.
        if (!std::is_sorted(m_atoms.begin(), m_atoms.end(), before))
            std::stable_sort(m_atoms.begin(), m_atoms.end(), before);
    }
    // Null when no atom has the id. Ids asked in rising order are found next to the last one.
    const CDB_ATOM_NODE* find(CDB_ATOM_ID id) const {
        // m_next is the index after the last hit. It can equal the size of the list, which gives
        // the end iterator and sends the lookup to the search below.
        auto it = m_atoms.begin() + static_cast<std::ptrdiff_t>(m_next);
        // The entry before must have a smaller id, or a repeated id would yield its second atom.
        // With ids 4, 4, 9, a first find(4) leaves m_next at 1; a second find(4) sees a 4 there
        // but also a 4 before it, so it searches and gets entry 0 again.
        const bool next = it != m_atoms.end() && it->first == id && (m_next == 0 || (it - 1)->first < id);
        if (!next)
            it = std::lower_bound(m_atoms.begin(), m_atoms.end(), ENTRY(id, nullptr), before);
        // A miss returns before m_next is changed, so the next id in rising order can still use
        // the shortcut.
        if (it == m_atoms.end() || it->first != id)
            return nullptr;
        m_next = static_cast<size_t>(it - m_atoms.begin()) + 1;
        return it->second;
    }

  private:
    using ENTRY = std::pair<CDB_ATOM_ID, const CDB_ATOM_NODE*>;
    // Compares ids alone, which is why the search key in find can carry a null atom pointer.
    static bool before(const ENTRY& a, const ENTRY& b) { return a.first < b.first; }
    std::vector<ENTRY> m_atoms;
    // Written by find although that is const, so two threads must not look up in one object at the
    // same time.
    mutable size_t m_next = 0;
};

const char* const k_a2c_model = "a2c";
const char* const k_a2c_file = "a2c.cdbx";
const char* const k_timing_map_kind = "u2b2_port_map_timing";
const char* const k_top_level_map_kind = "u2b2_port_map_top_level";
// The type numbers select which map debug_dump writes; each goes with the kind string above that
// names the dump file, so the two must be passed as a pair.
constexpr int k_timing_map = 0;
constexpr int k_top_level_map = 1;

// Lets a caller skip work that serves a debug message alone, such as the file lookup in
// process_a2c.
bool debug_level_enabled(int level) {
    return MSG_D::debug_messages_enabled() && MSG_D::get_debug_level("KHD") >= level;
}

// The border that the rest of this code turns on: from PLANNED upwards a state must have routing
// and may hold port maps, while below it a port-map model is an error.
bool is_fit_snapshot(const KHD_SNAPSHOT& snapshot) {
    return snapshot >= KHD_SNAPSHOT::PLANNED;
}

// For use once the partition's state has been loaded: a state with nothing stored behind it fails
// the assertion instead of giving a null reference.
KDB_STATE& kdb_state_of(KHD_PARTITION& partition) {
    KDB_STATE* state = partition.get_state(KHD_PARTITION::s_unspecified).get_kdb_state();
    KHD_ASSERT(state);
    return *state;
}

// Gives an empty string for a partition without an instance name, so that the messages can be
// built for it as well.
std::string short_hpath_of(const KHD_PARTITION& partition) {
    const HDB_INSTANCE_NAME* name = partition.get_instance_name();
    return name != nullptr ? name->get_short_hpath() : std::string();
}

// A file that cannot be opened costs a debug message and nothing else, so a failed dump does not
// stop a load or a split.
void write_gzip(const std::string& name, const std::string& text) {
    KTL_ZOFSTREAM out;
    if (!out.open(name)) {
        khd_debug_printf(k_debug_level, "Cannot write %s", name.c_str());
        return;
    }
    out << text;
    out.close();
}

// The text is built in memory first and compressed in one go. Without a bundle the dump is still
// made, with a null chip.
void dump_port_map(const KHD_PARTITION& partition, const KHD_SNAPSHOT& snapshot, const U2B2_PORT_MAP_DB& db,
                   int type, const char* kind, const char* pattern, bool is_load) {
    const DBCM_BUNDLE* bundle = DBCM_BUNDLE_SINGLETON::get_bundle();
    std::ostringstream text;
    db.debug_dump(text, type, bundle != nullptr ? bundle->get_chip() : nullptr);
    write_gzip(khd_partition_debug_file_name(partition, snapshot, is_load, kind, pattern) + ".gz",
               text.str());
}

// A network that is not there counts as 0, so the summary in process_routing_model can be printed
// for a partly filled model.
size_t nodes_in_use(const CDB_ROUTING_MODEL::NETWORK* network) {
    return network != nullptr ? network->num_used() : 0;
}

// The state's port-map model; null when none is stored or it has another type.
U2B2_MAPPING_MODEL* port_maps_of(KDB_STATE& state) {
    KDB_MODEL* stored = state.get_model(U2B2_MAPPING_MODEL::s_model_type_string, false);
    return stored != nullptr && stored->get_type() == U2B2_MAPPING_MODEL::s_model_type_string
               ? dynamic_cast<U2B2_MAPPING_MODEL*>(stored)
               : nullptr;
}

// Whether a state at a fit snapshot must hold port maps.
bool port_maps_expected(const KDB_STATE& state, const U2B2_MAPPING_MODEL* model) {
    // A compatible state need not have maps. An imported state counts as expected to have them
    // just when it does have them, so it can never be reported as lacking them. Any other state
    // must have them, whether or not a model was found.
    return !state.get_compatible() && (!state.get_imported() || model != nullptr);
}

}  // namespace

bool holds_port_maps(KHD_PARTITION& partition) {
    return port_maps_of(kdb_state_of(partition)) != nullptr;
}

std::string netlist_unfit_for_snapshot(KHD_PARTITION& partition, const KHD_SNAPSHOT& snapshot) {
    const KHD_STATE& state = partition.get_state(KHD_PARTITION::s_unspecified);
    // The reason is cut to 1023 characters if paths are very long; snprintf still ends it with a
    // zero.
    char text[1024];
    if (snapshot < KHD_SNAPSHOT::SYNTHESIZED) {
        KDB_MODEL* model = kdb_state_of(partition).get_model(CDB_SGATE_KDB_MODEL::s_model_type_string);
        auto* sgates = model != nullptr && model->get_type() == CDB_SGATE_KDB_MODEL::s_model_type_string
                           ? dynamic_cast<CDB_SGATE_KDB_MODEL*>(model)
                           : nullptr;
        if (sgates != nullptr && sgates->get_sgate_hierarchy() != nullptr && !state.has_netlist())
            return {};
        // The missing synthesis-gate netlist is tested first, so a state that lacks it and also
        // holds an atom netlist is reported for the missing one. The second text is reached with a
        // good gate hierarchy and an atom netlist beside it.
        if (sgates == nullptr || sgates->get_sgate_hierarchy() == nullptr)
            std::snprintf(text, sizeof text,
                          "While loading partition \"%s:\" block %s is missing its synthesis-gate netlist",
                          short_hpath_of(partition).c_str(), partition.get_vlnv().to_path_string().c_str());
        else
            std::snprintf(text, sizeof text,
                          "Partition \"%s:\" holds an atom netlist, which snapshot %s cannot hold",
                          short_hpath_of(partition).c_str(), snapshot.to_string().c_str());
        return text;
    }
    if (state.has_netlist())
        return {};
    std::snprintf(text, sizeof text, "While loading partition \"%s:\" block %s is missing netlist",
                  short_hpath_of(partition).c_str(), partition.get_vlnv().to_path_string().c_str());
    return text;
}

std::string models_unfit_for_snapshot(KHD_PARTITION& partition, const KHD_SNAPSHOT& snapshot) {
    // Takes both facts from the state as it stands. The normal load therefore calls this after
    // read_stored_models, and before process_models, where missing routing or maps would end in an
    // internal error instead of a refused load.
    return models_unfit_for_snapshot(partition, snapshot,
                                     partition.get_state(KHD_PARTITION::s_unspecified).has_routing(),
                                     port_maps_of(kdb_state_of(partition)) != nullptr);
}

std::string models_unfit_for_snapshot(KHD_PARTITION& partition, const KHD_SNAPSHOT& snapshot, bool routing,
                                      bool port_maps) {
    KDB_STATE& state = kdb_state_of(partition);
    char text[1024];
    // Below the fit border missing routing is no objection; port maps are the one thing that rules
    // a state out there.
    if (!is_fit_snapshot(snapshot)) {
        if (!port_maps)
            return {};
        std::snprintf(text, sizeof text, "Found unexpected U2B2 Portmap model in snapshot %s",
                      snapshot.to_string().c_str());
    } else if (!routing) {
        std::snprintf(text, sizeof text, "While loading partition \"%s:\" block %s is missing routing",
                      short_hpath_of(partition).c_str(), partition.get_vlnv().to_path_string().c_str());
    } else if (!port_maps && port_maps_expected(state, nullptr)) {
        // Null is right here because port_maps is already known to be false: a compatible or
        // imported state is thereby excused, and one that is neither is refused.
        std::snprintf(text, sizeof text, "While loading partition \"%s:\" block %s is missing physical maps",
                      short_hpath_of(partition).c_str(), partition.get_vlnv().to_path_string().c_str());
    } else {
        return {};
    }
    return text;
}

// The full form rebuilds the process-wide name manager on the root namespace and applies settings
// held in the cap namespace. Without it, as in a light load, the name manager is left as it was
// and just the DESIGN symbol namespace is provided.
void process_hdb_cap(HDB_NAMESPACE& root_hdb, HDB_NAMESPACE* hdb_cap, bool full) {
    khd_debug_printf(k_debug_level, "Processing HDB cap");
    KHD_ASSERT(hdb_cap);
    if (full) {
        // The manager is taken down before it is set up again, so that it refers to the root
        // namespace of the design being loaded and not to an earlier one.
        HDB_NAME_MGR::uninit();
        HDB_NAME_MGR::init(&root_hdb);
        KHD_UTILS::apply_ini_vars_from_option(hdb_cap, static_cast<ACF_VARIABLE_TYPE_ENUM>(385));
        KHD_UTILS::apply_ini_vars_from_option(hdb_cap, static_cast<ACF_VARIABLE_TYPE_ENUM>(845));
    }
    // The test lets a second load in the same process keep the namespace it finds.
    if (!KSYM::has_namespace("DESIGN"))
        KSYM::create_namespace("DESIGN");
}

// Called for the root partition's netlist alone. The entry is tied to the netlist in either case;
// with register_entry false the namespace's registered entries and the bundle stay untouched.
void set_chip_entry(CDB_ATOM_NETLIST& netlist, CDB_CHIP_DB_ENTRY& entry, HDB_NAMESPACE* hdb_cap,
                    bool register_entry) {
    entry.set_atom_netlist(&netlist);
    entry.reset_netlist_and_next_id();
    if (!register_entry)
        return;
    // Entries registered before for the namespace are deleted with their chip entry; this one belongs
    // to the flat block, so it is taken back from them first.
    if (CDB_DB_ENTRIES* previous = CDB_CMP_ENTRY::get_db_entries_no_update(hdb_cap);
        previous != nullptr && previous->get_chip_db_entry() == &entry)
        previous->set_chip_db_entry(nullptr);
    auto* entries = new CDB_DB_ENTRIES(hdb_cap);
    // This replaces what was registered for the namespace, so the entry has to be detached from
    // the previous holder before this line and attached to the new one after it.
    CDB_CMP_ENTRY::set_db_entries(hdb_cap, entries);
    khd_debug_printf(k_debug_level, "Setting chip entry for cap %p to %p", static_cast<const void*>(hdb_cap),
                     static_cast<const void*>(entries));
    entries->set_chip_db_entry(&entry);
    // Points the bundle, if there is one, at the same netlist as the entry, so that both describe
    // the design just loaded.
    if (DBCM_BUNDLE* bundle = DBCM_BUNDLE_SINGLETON::get_bundle())
        bundle->set_atom_netlist(&netlist);
}

// Answers true when there is nothing to read and false when a file that should be read cannot be
// opened or parsed; process_models then fails the load.
bool process_a2c(KHD_PARTITION& partition, const KHD_ATOM_ID_MAP& atom_id_map, const KHD_SNAPSHOT& snapshot,
                 bool /*normal*/, bool /*debug*/) {
    GEN_PROFILER profiler("KHD", "KHD_DATABASE_MODEL_UTILS::process_a2c", "Databases");
    KDB_STATE& state = kdb_state_of(partition);
    KDB_SERVICE* kdb_service = state.get_service();
    KHD_ASSERT(kdb_service != nullptr);
    KDB_PATH a2c_path = state.get_path();
    // The path is a copy, so naming the model in it does not alter the path of the state, which is
    // used again below to find the directory.
    a2c_path.set_model(k_a2c_model);
    const bool header = kdb_service->get_model_header(a2c_path).has_type();
    // Read on the first call and kept for the life of the process; changing the setting later has
    // no effect.
    static const bool ini = cfg_is_on("khd_skip_bak_a2c_read", false);
    const bool bak = state.get_compatible();
    const bool fit = is_fit_snapshot(snapshot);
    khd_debug_printf(k_debug_level, "ini=%d bak=%d fit=%d header=%d", ini ? 1 : 0, bak ? 1 : 0, fit ? 1 : 0,
                     header ? 1 : 0);
    // The file is read when the setting is off and the state is compatible, at a fit snapshot, and
    // has a stored A2C header. With bak=1, fit=1 and header=0, for example, the function answers
    // true without looking for the file.
    if (ini || !bak || !fit || !header)
        return true;

    const std::string file =
        FIO_PATH(kdb_service->get_state_directory(state.get_path())).joined(k_a2c_file).fullpath();
    // This lookup serves the message alone. The load does not branch on it: a file that is missing
    // fails at the open below.
    if (debug_level_enabled(2) && !FIO_FILE_SYSTEM::exists(FIO_PATH(file)))
        khd_debug_printf(k_debug_level, "BAK A2C database \"%s\" is missing!", file.c_str());
    KTL_ZIFSTREAM stream;
    // The reader is handed the id map because the file speaks of stored ids while the netlist has
    // been renumbered by now. It is not called at all when the open fails.
    const bool result =
        stream.open(file) && a2c_read_ascii_for_partition(partition.get_netlist(), atom_id_map, stream);
    if (result)
        khd_debug_printf(k_debug_level, "Successfully loaded BAK A2C database \"%s\"", file.c_str());
    else
        khd_debug_printf(k_debug_level, "Failed to load BAK A2C database \"%s\"", file.c_str());
    return result;
}

void process_routing_model(KHD_PARTITION& partition, const KHD_ATOM_ID_MAP& atom_id_map,
                           const KHD_STATE& /*flat*/, const KHD_SNAPSHOT& snapshot, bool /*normal*/) {
    GEN_PROFILER profiler("KHD", "KHD_DATABASE_MODEL_UTILS::process_routing_model", "Databases");
    khd_debug_printf(3, "KHD_DATABASE_MODEL_UTILS::process_routing_model");
    if (!is_fit_snapshot(snapshot))
        return;
    KHD_STATE& state = partition.get_state(KHD_PARTITION::s_unspecified);
    // A normal load has already refused such a state through models_unfit_for_snapshot, so
    // reaching this means that a caller left out the check.
    if (!state.has_routing())
        KHD_INTERNAL_ERROR("While loading partition \"%s:\" block %s is missing routing",
                           short_hpath_of(partition).c_str(), partition.get_vlnv().to_path_string().c_str());
    CDB_ROUTING_MODEL& model = state.get_routing();
    // May be null although the routing model exists. The summary then counts 0, and the remapping,
    // the attaching and the dump are passed over.
    CDB_RE_ROUTING* routing = model.get_routing();
    khd_debug_printf(
        k_debug_level,
        "Processing CDB_RE_ROUTING_MODEL for partition %s containing routing=%u (blc=%u, crf=%u, "
        "fcd=%u) tiles=%u voltages=%u",
        partition.get_partition_name().c_str(),
        static_cast<unsigned>(routing != nullptr ? routing->num_used() : 0),
        static_cast<unsigned>(nodes_in_use(model.get_network(CDB_ROUTING_MODEL::BLC))),
        static_cast<unsigned>(nodes_in_use(model.get_network(CDB_ROUTING_MODEL::CRF))),
        static_cast<unsigned>(nodes_in_use(model.get_network(CDB_ROUTING_MODEL::FCD))),
        static_cast<unsigned>(model.get_tile_usage() != nullptr ? model.get_tile_usage()->size() : 0),
        static_cast<unsigned>(model.get_power_supply_voltages().size()));

    CDB_ATOM_NETLIST& netlist = partition.get_netlist();
    model.set_atom_netlist(&netlist);
    if (routing != nullptr) {
        // Answers false, leaving new_id alone, for an id that has no entry in the map. When
        // process_netlist keeps the stored ids it fills no map, so each id asked for takes that
        // path.
        routing->remap_atom_ids([&atom_id_map](CDB_ATOM_ID old_id, CDB_ATOM_ID& new_id) {
            const int* mapped = atom_id_map.find(static_cast<int>(old_id));
            if (mapped == nullptr)
                return false;
            new_id = static_cast<CDB_ATOM_ID>(*mapped);
            return true;
        });
        // Comes after the remapping because the netlist already carries the new ids; attaching
        // first would match atoms against stored ones.
        routing->attach_atom_netlist(&netlist, CDB_TRAVERSE::FLATTEN);
        for (int type = 0; type < CDB_ROUTING_MODEL::NUM_NETWORK_TYPES; ++type)
            if (CDB_ROUTING_MODEL::NETWORK* network = model.get_network(type))
                network->clear();
        if (KHD_DEBUG::minimal_debug_enabled()) {
            KHD_UTILS::load_place_and_route_ddb();
            std::ostringstream text;
            routing->debug_dump(text, true);
            write_gzip(khd_partition_debug_file_name(partition, snapshot, true, "routing", "%s") + ".gz",
                       text.str());
        }
    }
    if (model.get_header().is_bak()) {
        khd_debug_printf(k_debug_level, "Sort re_network graphs when restored from RCF");
        CDB_ROUTING_MODEL::NETWORK* blc = model.get_network(CDB_ROUTING_MODEL::BLC);
        CDB_ROUTING_MODEL::NETWORK* crf = model.get_network(CDB_ROUTING_MODEL::CRF);
        CDB_ROUTING_MODEL::NETWORK* fcd = model.get_network(CDB_ROUTING_MODEL::FCD);
        // The three networks are sorted together or not at all: if one is missing, the other two
        // keep their order.
        if (blc != nullptr && crf != nullptr && fcd != nullptr) {
            blc->sort();
            crf->sort();
            fcd->sort();
        }
    }
}

void load_included_directory_models(KDB_STATE& state, KDB_SERVICE* kdb_service) {
    KHD_ASSERT(kdb_service);
    for (const KDB_MODEL_HEADER& header : kdb_service->list_model_headers(state.get_path())) {
        if (header.get_type() != KDB_DIRECTORY_MODEL::s_model_type_string || header.get_trait() != 1)
            continue;
        khd_debug_printf(k_debug_level, "Set include model in KDB_STATE: %s",
                         header.get_path().as_string().c_str());
        // The result is dropped on purpose: the call is made so that the state holds the model.
        // One that cannot be had is not reported from here.
        state.get_model(header.get_name(), false);
    }
}

// ---- port maps and atom locations ----

void process_u2b2_maps(KHD_PARTITION& partition, const KHD_ATOM_ID_MAP& atom_id_map,
                       const KHD_SNAPSHOT& snapshot, bool load_singletons, KHD_STATE& flat, bool debug) {
    GEN_PROFILER profiler("KHD", "KHD_DATABASE_MODEL_UTILS::process_u2b2_maps", "Databases");
    KDB_STATE& state = kdb_state_of(partition);
    U2B2_MAPPING_MODEL* model = port_maps_of(state);
    const bool compatible = state.get_compatible();
    // A compatible state is not expected to have maps, yet maps it does have are processed; that
    // is why compatible is tested separately below.
    const bool expected = port_maps_expected(state, model);
    const std::string snapshot_name = snapshot.to_string();

    if (!is_fit_snapshot(snapshot)) {
        if (model != nullptr)
            KHD_INTERNAL_ERROR("Found unexpected U2B2 Portmap model in snapshot %s", snapshot_name.c_str());
        khd_debug_printf(k_debug_level, "Not processing U2B2 Portmap Model from snapshot %s",
                         snapshot_name.c_str());
        return;
    }
    if (expected && model == nullptr)
        KHD_INTERNAL_ERROR("While loading partition \"%s:\" block %s is missing physical maps",
                           short_hpath_of(partition).c_str(), partition.get_vlnv().to_path_string().c_str());
    // Leaves quietly for a compatible or imported state without maps. Past this point model is not
    // null: a compatible state without one returns here, an imported one too, and for the
    // remaining states the internal error above has stepped in.
    if ((!expected && !compatible) || (compatible && model == nullptr)) {
        khd_debug_printf(k_debug_level, "Not processing U2B2 Portmap Model from snapshot %s",
                         snapshot_name.c_str());
        return;
    }

    khd_debug_printf(k_debug_level, "Processing U2B2 Portmap model");
    if (flat.has_chip_db() && VEPI::is_vepi_family(flat.get_chip_db().get_base_family_enum())) {
        bool empty_locations = false;
        // Stored locations are dropped by default at FASTFORWARD, and at RETIMED or from FINALIZED
        // on when the debugging flow is enabled. With an empty map process_u2b2_loc_map has
        // nothing to move, and leaves the configuration manager's size and locations as they are.
        if (snapshot == KHD_SNAPSHOT::FASTFORWARD)
            empty_locations = cfg_is_on("fit_ffc_force_ea_flow", true);
        else if (snapshot == KHD_SNAPSHOT::RETIMED || snapshot >= KHD_SNAPSHOT::FINALIZED)
            empty_locations = CUT_DEV_VEPI_UTIL::is_veltra_retimer_debugging_flow_enabled();
        if (empty_locations)
            model->get_location_map().clear();
    }
    // With debug on, both steps run in turn on this thread, so the dump of the port maps and the
    // messages about locations come out in a fixed order.
    if (debug) {
        process_u2b2_port_map(partition, *model, atom_id_map, snapshot, load_singletons, debug);
        process_u2b2_loc_map(partition, *model, atom_id_map, snapshot, load_singletons, flat.get_hdb(),
                             debug);
        return;
    }
    // The port maps and the locations share nothing: the port maps on a task beside the locations. What
    // the two assert of the singletons is asserted here first, in their order.
    DBCM_BUNDLE* bundle = DBCM_BUNDLE_SINGLETON::get_bundle();
    KHD_ASSERT(bundle || !load_singletons);
    const U2B2_PORT_MAP_DB* base_db = bundle != nullptr ? bundle->get_base_port_map_db() : nullptr;
    KHD_ASSERT(base_db || !load_singletons);
    U2B2_CFG_DB_MANAGER* cfg_db = U2B2_CFG_DB_MANAGER::get_instance();
    KHD_ASSERT(!load_singletons || cfg_db);
    tbb::task_group group;
    group.run(
        [&] { process_u2b2_port_map(partition, *model, atom_id_map, snapshot, load_singletons, false); });
    // The locations run on this thread and the call returns when both are done. The wait is
    // required before leaving the function, because both lambdas refer to its arguments and
    // locals; an exception from either comes out here.
    group.run_and_wait([&] {
        process_u2b2_loc_map(partition, *model, atom_id_map, snapshot, load_singletons, flat.get_hdb(),
                             false);
    });
}

void process_u2b2_port_map(KHD_PARTITION& partition, U2B2_MAPPING_MODEL& model,
                           const KHD_ATOM_ID_MAP& atom_id_map, const KHD_SNAPSHOT& snapshot,
                           bool load_singletons, bool debug) {
    GEN_PROFILER profiler("KHD", "KHD_DATABASE_MODEL_UTILS::process_u2b2_port_map", "Databases");
    DBCM_BUNDLE* bundle = DBCM_BUNDLE_SINGLETON::get_bundle();
    KHD_ASSERT(bundle || !load_singletons);
    const U2B2_PORT_MAP_DB* base_db = bundle != nullptr ? bundle->get_base_port_map_db() : nullptr;
    KHD_ASSERT(base_db || !load_singletons);
    if (debug) {
        khd_debug_printf(k_debug_level, "Dumping pre-remap portmaps for %s",
                         partition.get_partition_name().c_str());
        // Taken before the remapping, so the dump shows the ids as they were stored.
        dump_port_map(partition, snapshot, model.get_port_map_db(), k_top_level_map, k_top_level_map_kind,
                      "PRE_REMAP-before-%s", true);
    }
    // Rewrites the model's own port maps in place; the base port maps of the bundle are only
    // checked for presence here.
    model.get_port_map_db().remap_atom_ids(atom_id_map, false);
}

void process_u2b2_loc_map(KHD_PARTITION& partition, U2B2_MAPPING_MODEL& model,
                          const KHD_ATOM_ID_MAP& atom_id_map, const KHD_SNAPSHOT& /*snapshot*/,
                          bool load_singletons, HDB_NAMESPACE& flat_hdb, bool debug) {
    GEN_PROFILER profiler("KHD", "KHD_DATABASE_MODEL_UTILS::process_u2b2_loc_map", "Databases");
    U2B2_CFG_DB_MANAGER* cfg_db = U2B2_CFG_DB_MANAGER::get_instance();
    KHD_ASSERT(!load_singletons || cfg_db);
    static const bool lock_vepi_to_re_flow = cfg_is_on("bk_lock_vepi_to_re_flow", false);
    // With this setting process_netlist keeps the stored ids and fills no map. The locations are
    // then keyed correctly as they are, and going on would raise an internal error at the first
    // lookup.
    if (lock_vepi_to_re_flow)
        return;
    static const bool fitx_flow = cfg_is_on("use_fitx_flow", false);
    const bool ok = flat_hdb.complete_successfully();
    U2B2_MAPPING_MODEL::LOCATION_MAP old_map;
    // The map is emptied and built anew because old and new ids can overlap. With 1 becoming 2 and
    // 2 becoming 3, renaming in place would have the first entry collide with the second before
    // that one has moved.
    old_map.swap(model.get_location_map());
    U2B2_MAPPING_MODEL::LOCATION_MAP& new_map = model.get_location_map();

    std::vector<int> new_ids;
    // All ids are translated before the manager is touched, so an unmapped id stops the load ahead
    // of any change to it. new_ids follows the order of old_map, and the loop below relies on that
    // by taking entries from the front.
    new_ids.reserve(old_map.size());
    for (const auto& [old_id, location] : old_map) {
        const int* mapped = atom_id_map.find(old_id);
        if (mapped == nullptr)
            KHD_INTERNAL_ERROR("Can't find mapping for old atom ID: %d", old_id);
        new_ids.push_back(*mapped);
    }
    // The manager's size covers every id set (id 0 included): it is cut after the first id that is
    // not negative, then grows to the largest.
    if (load_singletons && cfg_db != nullptr) {
        // New ids 5, 3, 9 give a first id of 5 and a size of 6, then a largest of 9 and a size of
        // 10. With 5 and 3 alone the size stays 6. If none is zero or above, the size is not
        // touched.
        const auto first = std::find_if(new_ids.begin(), new_ids.end(), [](int id) { return id >= 0; });
        if (first != new_ids.end()) {
            const int largest = *std::max_element(first, new_ids.end());
            cfg_db->set_atom_netlist_size(static_cast<size_t>(*first) + 1);
            if (largest > *first)
                cfg_db->set_atom_netlist_size(static_cast<size_t>(largest) + 1);
        }
    }

    // Built from the renumbered netlist, so it is asked for new ids.
    const ATOMS_BY_ID atoms(partition.get_netlist());
    size_t i = 0;
    while (!old_map.empty()) {
        // Each entry moves to its new id as it is.
        U2B2_MAPPING_MODEL::LOCATION_MAP::node_type entry = old_map.extract(old_map.begin());
        const int new_id = new_ids[i++];
        const U2B2_COORD& location = entry.mapped();
        const CDB_ATOM_NODE* atom = atoms.find(static_cast<CDB_ATOM_ID>(new_id));
        if (debug)
            khd_debug_printf(4, "Atom %d: setting location (%d, %d, %d, layer %d) for %s", new_id, location.x,
                             location.y, location.z, location.layer,
                             atom != nullptr ? atom->get_hpath().c_str() : "");
        if (load_singletons && cfg_db != nullptr) {
            // In the usual flow either a successful flat namespace or a layer other than -1 is
            // enough; the other flow needs both. A location with layer -1 in a successful design
            // is thus passed on in the first and held back in the second.
            const bool set = fitx_flow ? ok && location.layer != -1 : ok || location.layer != -1;
            if (set) {
                // An atom that is not found counts as -1, and -1 is let through. Values below it,
                // such as -2, keep the location from the manager, but the model's map receives the
                // entry in either case.
                const auto index = atom != nullptr ? static_cast<int32_t>(atom->get_location_index()) : -1;
                if (!(index < 0 && index != -1))
                    cfg_db->set_location(new_id, location);
            }
        }
        entry.key() = new_id;
        // New ids mostly arrive in rising order, or at least may, and then the end is the right
        // hint and no search is needed. The comparison is strict, so an id equal to the last one
        // goes to the other branch.
        if (new_map.empty() || new_map.rbegin()->first < new_id) {
            new_map.insert(new_map.end(), std::move(entry));
        } else {
            const auto placed = new_map.insert(std::move(entry));
            // Two old ids can lead to one new id. The insert then hands the node back, and its
            // location replaces the one in place: of two entries that both become 8, the one later
            // in old_map wins.
            if (!placed.inserted)
                placed.position->second = placed.node.mapped();
        }
    }
}

std::unique_ptr<U2B2_MAPPING_MODEL> split_u2b2_maps(KHD_PARTITION& partition, const CDB_ATOM_NETLIST& netlist,
                                                    const KDB_PATH& path, const KHD_SNAPSHOT& snapshot,
                                                    bool debug) {
    GEN_PROFILER profiler("KHD", "KHD_DATABASE_MODEL_UTILS::split_u2b2_maps", "Databases");
    // Without a bundle there are no merged port maps to split, so the answer is null rather than
    // an empty model; split_u2b2_port_map would fail its assertion.
    if (DBCM_BUNDLE_SINGLETON::get_bundle() == nullptr)
        return nullptr;
    // Works on a copy, so the caller's path keeps naming the state and not the model.
    KDB_PATH model_path = path;
    model_path.set_model(U2B2_MAPPING_MODEL::s_model_type_string);
    auto model = std::make_unique<U2B2_MAPPING_MODEL>(model_path);
    split_u2b2_port_map(*model, partition, netlist, snapshot, debug);
    split_u2b2_loc_map(*model, partition, netlist);
    return model;
}

void split_u2b2_port_map(U2B2_MAPPING_MODEL& model, KHD_PARTITION& partition, const CDB_ATOM_NETLIST& netlist,
                         const KHD_SNAPSHOT& snapshot, bool debug) {
    GEN_PROFILER profiler("KHD", "KHD_DATABASE_MODEL_UTILS::split_u2b2_port_map", "Databases");
    DBCM_BUNDLE* bundle = DBCM_BUNDLE_SINGLETON::get_bundle();
    KHD_ASSERT(bundle);
    const U2B2_PORT_MAP_DB* merged_port_map = bundle->get_base_port_map_db();
    KHD_ASSERT(merged_port_map != nullptr);
    U2B2_PORT_MAP_DB& own = model.get_port_map_db();
    // Clears the partition's maps first, so that what they hold afterwards comes from this
    // filtering alone. The merged maps are read and not changed, which lets the next partition be
    // split from them too.
    own.reset();
    merged_port_map->filter(netlist, own);
    if (debug) {
        // For each of the two types the merged maps are written before the partition's own, so
        // that the files can be compared in pairs.
        dump_port_map(partition, snapshot, *merged_port_map, k_timing_map, k_timing_map_kind, "__flat__",
                      false);
        dump_port_map(partition, snapshot, own, k_timing_map, k_timing_map_kind, "%s", false);
        dump_port_map(partition, snapshot, *merged_port_map, k_top_level_map, k_top_level_map_kind,
                      "__flat__", false);
        dump_port_map(partition, snapshot, own, k_top_level_map, k_top_level_map_kind, "%s", false);
    }
}

void fill_split_location_map(U2B2_MAPPING_MODEL& model, const CDB_ATOM_NETLIST& netlist) {
    const U2B2_CFG_DB_MANAGER* cfg_db = U2B2_CFG_DB_MANAGER::get_instance();
    U2B2_MAPPING_MODEL::LOCATION_MAP& locations = model.get_location_map();
    // The LOCAL walk leaves out the atoms of child netlists, which belong to the child partitions'
    // own models. Entries already in the map for other ids are not removed.
    for (const CDB_ATOM_NODE* atom : netlist.cnodes(CDB_TRAVERSE::LOCAL)) {
        if (atom->is_blackbox() || atom->is_boundary_port())
            continue;
        const int id = static_cast<int>(atom->get_id());
        // Without a manager the atom still gets an entry, holding a default coordinate, so the set
        // of keys does not depend on the manager.
        locations[id] = cfg_db != nullptr ? cfg_db->get_location(id, false) : U2B2_COORD();
    }
}

void split_u2b2_loc_map(U2B2_MAPPING_MODEL& model, const KHD_PARTITION& /*partition*/,
                        const CDB_ATOM_NETLIST& netlist) {
    // In unit tests the split leaves the location map empty; a test that wants it filled calls
    // fill_split_location_map itself.
    if (KHD_UNIT_TEST::unit_test())
        return;
    fill_split_location_map(model, netlist);
}

}  // namespace KHD_DATABASE_MODEL_UTILS
