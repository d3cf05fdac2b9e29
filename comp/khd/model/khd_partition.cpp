/*
 * Gives access to a partition's databases and answers questions about its role in the design. A
 * partition owns a map of states, one per state type; the DEFAULT one is made on construction and
 * cannot be removed. The accessors for models, HDB, netlist and routing go through get_state with
 * no type given, so they follow the current state if one is set and otherwise DEFAULT. load_state,
 * in contrast, fills DEFAULT whatever the current state is. The role queries combine settings on
 * the partition's instance with options in its HDB and, for hierarchical PR, a walk down the tree.
 */
#include <mutex>
#include <utility>

#include "khd_assert.h"
#include "khd_check_design.h"
#include "kpr_assignments_sys.h"
#include "model/khd_partition_impl.h"
#include "model/khd_state_impl.h"
#include "store_hdb.h"

template class KHD_SIBLING_ITER<KHD_PARTITION>;
template class KHD_SIBLING_ITER<const KHD_PARTITION>;
template class KHD_TREE_ITER<KHD_PARTITION>;
template class KHD_TREE_ITER<const KHD_PARTITION>;

// Empty on purpose: passing it to get_state means that the partition picks the state.
const boost::optional<KHD_PARTITION::STATE_ENUM> KHD_PARTITION::s_unspecified;

namespace {

// Settings variables read here.
constexpr auto k_var_partition = static_cast<ACF_VARIABLE_TYPE_ENUM>(1798);
constexpr auto k_var_reserved_core = static_cast<ACF_VARIABLE_TYPE_ENUM>(1810);
constexpr auto k_var_1813 = static_cast<ACF_VARIABLE_TYPE_ENUM>(1813);

}  // namespace

KHD_PARTITION::~KHD_PARTITION() = default;

KDB_MODEL* KHD_PARTITION::get_model(const std::string& name) {
    // as_const selects the const overload, which does the lookup; without it this method would
    // call itself endlessly.
    return const_cast<KDB_MODEL*>(std::as_const(*this).get_model(name));
}

const KDB_MODEL* KHD_PARTITION::get_model(const std::string& name) const {
    return get_state(s_unspecified).get_kdb_state()->get_model(name, false);
}

std::list<KDB_MODEL*> KHD_PARTITION::get_models() const {
    return get_state(s_unspecified).get_kdb_state()->get_models();
}

HDB_NAMESPACE& KHD_PARTITION::get_hdb() {
    return get_state(s_unspecified).get_hdb();
}
const HDB_NAMESPACE& KHD_PARTITION::get_hdb() const {
    return get_state(s_unspecified).get_hdb();
}
CDB_ATOM_NETLIST& KHD_PARTITION::get_netlist() {
    return get_state(s_unspecified).get_netlist();
}
const CDB_ATOM_NETLIST& KHD_PARTITION::get_netlist() const {
    return get_state(s_unspecified).get_netlist();
}
CDB_ROUTING_MODEL& KHD_PARTITION::get_routing() {
    return get_state(s_unspecified).get_routing();
}
const CDB_ROUTING_MODEL& KHD_PARTITION::get_routing() const {
    return get_state(s_unspecified).get_routing();
}
bool KHD_PARTITION::has_hdb() const {
    return get_state(s_unspecified).has_hdb();
}
bool KHD_PARTITION::has_netlist() const {
    return get_state(s_unspecified).has_netlist();
}
bool KHD_PARTITION::has_routing() const {
    return get_state(s_unspecified).has_routing();
}

bool KHD_PARTITION::is_user_partition() const {
    return is_user_partition(get_instance_name());
}

// The design root always counts. Any other instance needs a partition assignment that comes from
// the ksf or kip, so one set by other means does not make a user partition.
bool KHD_PARTITION::is_user_partition(const HDB_INSTANCE_NAME* instance_name) {
    if (instance_name == instance_name->get_design_root(false))
        return true;
    const HDB_OPTION* option = HDB_OPTION::get_option(instance_name, k_var_partition, false, 0);
    return option != nullptr && hdb_assignment_is_from_ksf_or_kip(option->get_assignment());
}

bool KHD_PARTITION::is_user_visible() const {
    if (!is_user_partition())
        return false;
    if (get_state(s_unspecified).get_kdb_state()->get_internal())
        return false;
    return !has_derived_option_1813();
}

KHD_PARTITION_IMPL::KHD_PARTITION_IMPL(int id) : m_id(id) {
    create_state(DEFAULT);
}

KHD_PARTITION_IMPL::~KHD_PARTITION_IMPL() {
    for (auto& [state_type, state] : m_states)
        delete state;
}

std::string KHD_PARTITION_IMPL::get_hpath() const {
    if (m_parent == nullptr)
        return "|";
    KHD_ASSERT(m_instance_name);
    return m_instance_name->get_short_hpath(HDB_HPATH_FORMAT_0);
}

KHD_STATE* KHD_PARTITION_IMPL::create_state(STATE_ENUM state_type) {
    auto result = m_states.emplace(state_type, nullptr);
    // A second state of the same type is a caller error; going on would overwrite the pointer and
    // leak the existing state.
    KHD_ASSERT(result.second);
    result.first->second = new KHD_NATIVE_STATE;
    return result.first->second;
}

bool KHD_PARTITION_IMPL::remove_state(STATE_ENUM state_type) {
    KHD_ASSERT(state_type != DEFAULT);
    bool removed = false;
    auto it = m_states.find(state_type);
    if (it != m_states.end()) {
        KHD_STATE* state = it->second;
        m_states.erase(it);
        delete state;
        removed = true;
    }
    // The choice is dropped along with the state, as get_state would otherwise look for a type
    // that is no longer in the map.
    if (m_current_state && *m_current_state == state_type)
        m_current_state.reset();
    return removed;
}

bool KHD_PARTITION_IMPL::load_state(const std::string& ss_name, KDB_SERVICE* kdb_service, bool* out_flag) {
    KHD_ASSERT(!ss_name.empty());
    KHD_ASSERT(kdb_service);
    KDB_PATH path(m_vlnv);
    path.set_snapshot(ss_name);
    kdb_service->complete_path(path, 5);
    KDB_STATE& kdb_state = *get_state(DEFAULT).get_kdb_state();
    if (!kdb_state.load(kdb_service, path, true, out_flag)) {
        msg_local_vdebug("KHD", 2, "*** KHD_PARTITION_IMPL::load_state - load failure.");
        msg_local_vdebug("KHD", 2, "*** VLNSVI was %s", path.as_string().c_str());
        return false;
    }
    // The path may be completed before loading, but the snapshot that arrives must be the one
    // asked for.
    KHD_ASSERT(ss_name == kdb_state.get_path().get_snapshot());
    return true;
}

KHD_STATE& KHD_PARTITION_IMPL::get_state(const boost::optional<STATE_ENUM>& state_type) {
    return const_cast<KHD_STATE&>(std::as_const(*this).get_state(state_type));
}

// An explicit type wins, then the current state, then DEFAULT. The last is accepted only while
// DEFAULT is the sole state: once a second one is created, callers that name no type need a
// current state to be set, or the assertion fails.
const KHD_STATE& KHD_PARTITION_IMPL::get_state(const boost::optional<STATE_ENUM>& state_type) const {
    STATE_ENUM chosen = DEFAULT;
    if (state_type) {
        chosen = *state_type;
    } else if (m_current_state) {
        chosen = *m_current_state;
    } else {
        KHD_ASSERT(m_states.size() == 1U);
    }
    auto it = m_states.find(chosen);
    KHD_ASSERT(it != m_states.end());
    return *it->second;
}

bool KHD_PARTITION_IMPL::is_root_recompilable() const {
    static std::once_flag notice;
    std::call_once(notice, [] {
        khd_debug_printf(
            2,
            "Root-recompilable partitions: those with PARTIAL_RECONFIGURATION or a reserved core "
            "switched on");
    });
    return KPR::ASSIGNMENTS::is_root_recompilable_partition(*m_instance_name);
}

// Reads the option at the root of the partition's own HDB, not on its instance in the parent;
// without an HDB the answer is false.
bool KHD_PARTITION_IMPL::has_derived_option_1813() const {
    const KHD_STATE& state = get_state(s_unspecified);
    if (!state.has_hdb())
        return false;
    const auto* option =
        HDB_DERIVED_OPTION<1>::get_single_option(state.get_hdb().get_root(), k_var_1813, true);
    return option != nullptr && option->get_value();
}

bool KHD_PARTITION_IMPL::is_reserved_core() const {
    const HDB_OPTION* option = HDB_OPTION::get_option(m_instance_name, k_var_reserved_core, true, 4);
    return option != nullptr && option->get_bool_value();
}

// Looks only at descendants, so a root-recompilable partition without children gives false. If A
// contains B and B contains a root-recompilable C, both A and B give true.
bool KHD_PARTITION_IMPL::is_hierarchical_pr() const {
    for (const KHD_PARTITION& child : children())
        if (child.is_root_recompilable() || child.is_hierarchical_pr())
            return true;
    return false;
}
