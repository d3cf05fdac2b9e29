// Engine services for the fitter: the logic-region manager, the PR splitter data, hard preserved
// routing, the stage script, compile success marks and re-linking the partition namespaces.
#include <string>
#include <vector>

#include <tcl.h>

#include "cmp_kcu_facade.h"
#include "core_atcl.h"
#include "core_fio.h"
#include "core_gen.h"
#include "core_msg.h"
#include "devstore_dev.h"
#include "devstore_dmgr.h"
#include "khd_assert.h"
#include "khd_check_design.h"
#include "khd_database_utils_impl.h"
#include "khd_design_sys.h"
#include "khd_design_utils_sys.h"
#include "khd_partition_kinds_sys.h"
#include "khd_partition_sys.h"
#include "khd_root_sys.h"
#include "khd_state_sys.h"
#include "kpr_interface_sys.h"
#include "legal_lregion.h"
#include "store_cdb_atom.h"
#include "store_cdb_mgr.h"
#include "store_cdb_re.h"
#include "store_hdb.h"
#include "store_kdb.h"

namespace {

// A location the device does not have yields 0, which a caller cannot tell apart from a stored
// value of 0.
int location_datum(const DEV_BASIC_INFO& basic_info, int location) {
    const DEV_LOCATION_DESC* desc = basic_info.get_location_by_enum(static_cast<DEV_LOCATION_ENUM>(location));
    return desc != nullptr ? desc->get_int_data(1) : 0;
}

// Post-order from the deepest first descendant of the first root.
void insert_post_order(const CDB_ROUTING_MODEL::NETWORK& network, std::set<int>& nodes) {
    // For a root A with children B and C, where B has a child D, the order is D, B, C, A. The walk
    // uses no recursion, so a deep routing tree costs no stack.
    int node = network.get_first_root();
    if (node == KGL::NONE)
        return;
    while (network.get_first_child(node) != KGL::NONE)
        node = network.get_first_child(node);
    while (node != KGL::NONE) {
        nodes.insert(network.get_value(node));
        // With a sibling, the walk first goes down to that sibling's deepest first child; without
        // one, the children are finished and the parent is next. It ends at a node that has
        // neither.
        int next = network.get_next_sibling(node);
        if (next != KGL::NONE) {
            while (network.get_first_child(next) != KGL::NONE)
                next = network.get_first_child(next);
            node = next;
        } else {
            node = network.get_parent(node);
        }
    }
}

}  // namespace

// Only a call after an unload returns false. Running under the GUI, having no netlist or having no
// current device means there is nothing to set up, and that returns true with
// m_lregion_initialized untouched.
bool KHD_DATABASE_UTILS::initialize_lregion() {
    if (m_impl->refuse_after_unload("initialize the logic regions"))
        return false;
    if (gen_get_is_qt())
        return true;
    KHD_PARTITION& top = m_impl->m_khd_design.get_top_partition();
    KHD_STATE& state = top.get_state(KHD_PARTITION::s_unspecified);
    if (!state.has_netlist())
        return true;
    DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    if (device == nullptr)
        return true;
    const DEV_BASIC_INFO* basic_info = device->get_basic_info();
    if (basic_info == nullptr)
        MSG_INTERNAL_ERROR::report("basic_info", "KHD", khd_unit_path, __LINE__);
    // The manager is handed the top state's namespace and the address of its netlist, so both must
    // stay alive until unload_design destroys it.
    LREGION::MANAGER::get().initialize(location_datum(*basic_info, 13), location_datum(*basic_info, 14),
                                       state.get_hdb(), &state.get_netlist());
    m_impl->m_lregion_initialized = true;
    return true;
}

// The return value reflects only the design checks. A true result does not mean that splitter data
// was built, since the conditions further down may have ruled it out.
bool KHD_UTILS::initialize_splitter_data(KHD_DESIGN& design) {
    GEN_PROFILER profiler("KHD", "KHD_UTILS::initialize_splitter_data", "Databases");
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    if (device == nullptr)
        MSG_INTERNAL_ERROR::report("device", "KHD", khd_unit_path, __LINE__);
    KHD_UTILS::load_place_and_route_ddb();
    KHD_STATE& flat = design.get_flat();
    const CDB_CHIP_DB_ENTRY* chip = flat.has_chip_db() ? &flat.get_chip_db() : nullptr;

    // The checks are chained with &&, so the first failure keeps the later ones from running and
    // reporting their own problems.
    const bool ok = KHD_CHECK_DESIGN::check_for_pr_shared_rowclk_regions(design, chip) &&
                    KHD_CHECK_DESIGN::check_hpr_wirelut_overlap_with_child_regions(design, false, false) &&
                    KHD_CHECK_DESIGN::check_for_imported_rowclk_overlap(design, false);

    // Without a flat chip entry there is no user family to build splitter data for.
    if (chip == nullptr)
        return ok;
    const LREGION::MANAGER& manager = LREGION::MANAGER::get();
    const DEV_FAMILY_ENUM family = chip->get_user_family_enum();
    // The region manager must already have a root region, so initialize_lregion has to run
    // earlier. If the family needs splitter data and this block is skipped for a design with PR
    // partitions, the assertion in allowed_to_use_vepi_gid can fire later.
    if (ok && manager.get_root_region_id() != LREGION::INVALID_ID &&
        KPR::SPLITTER_DATA::required_for_family(family) && KHD_DESIGN_UTILS::has_pr_partition(design)) {
        std::vector<const CDB_RE_ROUTING*> routings;
        for (KHD_PARTITION& partition : design.get_partitions()) {
            KHD_STATE& state = partition.get_state(KHD_PARTITION::s_unspecified);
            // Only imported partitions that start from the finalized snapshot and have routing
            // contribute. The list may end up empty and is still passed on.
            if (!state.get_kdb_state()->get_imported() ||
                design.get_first_snapshot(partition) != KHD_SNAPSHOT::FINALIZED || !state.has_routing())
                continue;
            const CDB_RE_ROUTING* routing = state.get_routing().get_routing();
            if (routing == nullptr)
                MSG_INTERNAL_ERROR::report("re_routing", "KHD", khd_unit_path, __LINE__);
            routings.push_back(routing);
        }
        design.get_pr_interface().initialize_splitter_data(family, device, manager, routings);
        if (design.get_pr_interface().get_splitter_data() == nullptr)
            MSG_INTERNAL_ERROR::report("design.get_pr_interface().get_splitter_data()", "KHD", khd_unit_path,
                                       __LINE__);
    }
    return ok;
}

// Collects the nodes of read-only routing into a set held by the flat chip entry, so a node
// reached through several networks is stored once.
void KHD_DATABASE_UTILS::mark_hard_routing_constraints() {
    if (m_impl->refuse_after_unload("mark the hard routing"))
        return;
    KHD_DESIGN& design = m_impl->m_khd_design;
    CDB_CHIP_DB_ENTRY& chip = design.get_flat().get_chip_db();
    // Once per load: a design loaded again, or another one, gets its own hard nodes.
    if (m_impl->m_hard_routing_marked)
        return;
    // Set before the walk and cleared by unload_design, which is what lets the next load mark its
    // own nodes.
    m_impl->m_hard_routing_marked = true;
    std::set<int>& hard = chip.get_crf_routing_constraint_nodes_explicitly_marked_as_hard();
    for (KHD_PARTITION& partition : design.get_top_partition().tree()) {
        KHD_STATE& state = partition.get_state(KHD_PARTITION::s_unspecified);
        // Routing that can still be changed is skipped; its nodes must not be pinned as hard.
        if (!state.has_routing() || !state.get_routing().is_read_only())
            continue;
        const HDB_INSTANCE_NAME* instance = partition.get_instance_name();
        khd_debug_printf(2, "Marking routing %s as hard",
                         instance != nullptr ? instance->get_short_hpath().c_str() : "");
        if (const CDB_ROUTING_MODEL::NETWORK* network =
                state.get_routing().get_network(CDB_ROUTING_MODEL::CRF))
            insert_post_order(*network, hard);
    }
}

// Looks in the project directory for a script named after the revision and the stage. The script
// is optional, so a missing file counts as success.
bool KHD_DATABASE_UTILS::run_setup_script(CMP_FACADE* facade, const std::string& stage) {
    KHD_ASSERT(facade != nullptr);
    const std::string name = KHD_ROOT::get().get_revision_name() + "." +
                             FIO_PATH::extension(stage, FIO_EXTENSION_TYPE_STAGE_SCRIPT);
    const FIO_PATH script = facade->get_project_path().joined(name);
    if (!FIO_FILE_SYSTEM::exists(script))
        return true;
    khd_debug_printf(2, "KHD running stage specific script: %s", script.fullpath().c_str());
    Tcl_Interp* interp = atcl_get_interpreter();
    KHD_ASSERT(interp != nullptr);
    // Read once through the input routine: a FIFO is never waited on.
    std::string refusal;
    // A filled refusal means the file could not be read; otherwise the reason is in the
    // interpreter's result. Both go only to the debug output, so the caller must act on the false.
    // Tcl codes other than TCL_ERROR count as success.
    if (atcl_eval_file(interp, script.fullpath(), &refusal) == TCL_ERROR) {
        if (!refusal.empty())
            khd_debug_printf(2, "Result: cannot read %s: %s", script.fullpath().c_str(), refusal.c_str());
        else
            khd_debug_printf(2, "Result: %s", Tcl_GetStringResult(interp));
        return false;
    }
    return true;
}

// Keeps two records in step: the completion mark in the namespace and the validity in the database
// state. Validity is inverted, so success stores 0 and failure stores 1.
void KHD_DATABASE_UTILS::set_partition_successfully_compiled(KHD_PARTITION& partition, bool success) {
    KHD_STATE& state = partition.get_state(KHD_PARTITION::s_unspecified);
    khd_debug_printf(2, "set_partition_successfully_compiled: %s = %d",
                     state.get_kdb_state()->get_path().as_string().c_str(), success ? 1 : 0);
    state.get_hdb().set_completion(success);
    state.get_kdb_state()->set_validity(success ? 0 : 1);
}

// Sets the same pair of marks, but on the state passed in, without looking up a partition.
void KHD_DATABASE_UTILS::set_flat_successfully_compiled(KHD_STATE& state, bool success) {
    state.get_hdb().set_completion(success);
    state.get_kdb_state()->set_validity(success ? 0 : 1);
}

// Prepares the linker once and then links each partition's namespace to the one above it.
void KHD_DATABASE_UTILS::relink_names() {
    if (m_impl->refuse_after_unload("link the partition names"))
        return;
    // A design loaded again after an unload gets a new linker.
    if (m_impl->m_model_linker == nullptr)
        m_impl->m_model_linker = hdb_create_model_linker();
    m_impl->m_model_linker->prepare();
    for (KHD_PARTITION& partition : m_impl->m_khd_design.get_partitions()) {
        KHD_STATE& state = partition.get_state(KHD_PARTITION::s_unspecified);
        // A netlist with a parent black box sits inside another partition and is linked to that
        // parent. One without is a root, and its namespace is linked to the flat one.
        if (state.get_netlist().get_parent_blackbox() != nullptr)
            m_impl->link_child_namespace_to_parent(partition);
        else
            m_impl->link_root_namespace_to_flat(state.get_hdb());
    }
}
