// The commit gate: what a commit at a snapshot would write is checked with the load's own checks
// before anything is written or a stale snapshot deleted, so that a commit that records success
// leaves a snapshot that loads.
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "checks/khd_check_netlist.h"
#include "core_gen.h"
#include "devstore_dbcm.h"
#include "engine/khd_model_processing.h"
#include "khd_constraints_sys.h"
#include "khd_database_model_utils_sys.h"
#include "khd_database_utils_impl.h"
#include "khd_debug_sys.h"
#include "khd_design_sys.h"
#include "khd_kdb_pdb_model_sys.h"
#include "khd_msg.h"
#include "khd_partition_sys.h"
#include "khd_state_details_sys.h"
#include "khd_state_sys.h"
#include "store_cdb_atom.h"
#include "store_cdb_constraints.h"
#include "store_kdb.h"

namespace {

KSYM_SCOPED_SYMBOL<DESIGN_NS> symbol_of(const KHD_PARTITION& partition) {
    return KSYM_SCOPED_SYMBOL<DESIGN_NS>(
        KSYM::use(KSYM::use_namespace(DESIGN_NS::s_name), partition.get_partition_name()));
}

void add_atoms(KHD_ATOM_TARGET_MAP& nodes, const KHD_PARTITION& partition, const CDB_ATOM_NETLIST& netlist) {
    const KSYM_SCOPED_SYMBOL<DESIGN_NS> symbol = symbol_of(partition);
    for (const CDB_ATOM_NODE* atom : netlist.cnodes(CDB_TRAVERSE::LOCAL))
        nodes.emplace(KHD_PARTITION_AND_ID(symbol, atom->get_id()), atom);
}

// The atoms of the partition's stored state at the snapshot, as a load reads them; the netlist read is
// kept in `kept` while the table is used. False when the state or its netlist cannot be read.
bool add_stored_atoms(KDB_SERVICE& service, KHD_ATOM_TARGET_MAP& nodes,
                      std::vector<std::unique_ptr<KDB_MODEL>>& kept, const KHD_PARTITION& partition,
                      KHD_SNAPSHOT snapshot) {
    KDB_PATH path(partition.get_vlnv());
    path.set_snapshot(snapshot.to_string());
    service.resolve(path, 5);
    KDB_BASIC_STATE state;
    if (!service.model_exists(path) || !service.load_state(state, path, true, nullptr))
        return false;
    // Reading a netlist takes no id from the loaded design's id space.
    const CDB_ATOM_ID next_id = CDB_ATOM_NODE::s_next_id;
    std::unique_ptr<KDB_MODEL> model =
        state.read_stored_model_quietly(khd_default_model_name<CDB_ATOM_KDB_MODEL>());
    CDB_ATOM_NODE::s_next_id = next_id;
    const auto* atoms = dynamic_cast<const CDB_ATOM_KDB_MODEL*>(model.get());
    if (atoms == nullptr || atoms->get_atom_netlist() == nullptr)
        return false;
    add_atoms(nodes, partition, *atoms->get_atom_netlist());
    kept.push_back(std::move(model));
    return true;
}

// The flat block's constraints stored at the snapshot, read as a load reads them; null when none are.
std::unique_ptr<KDB_MODEL> stored_flat_constraints(KDB_SERVICE& service, const KDB_VLNV& flat,
                                                   KHD_SNAPSHOT snapshot) {
    KDB_PATH path(flat);
    path.set_snapshot(snapshot.to_string());
    service.resolve(path, 5);
    KDB_BASIC_STATE state;
    if (!service.model_exists(path) || !service.load_state(state, path, true, nullptr))
        return nullptr;
    std::unique_ptr<KDB_MODEL> model = state.read_stored_model_quietly(CDB_CONSTRAINTS_MGR::get_model_name());
    if (dynamic_cast<KDB_PDB_MODEL<CDB_CONSTRAINTS_DB>*>(model.get()) == nullptr)
        return nullptr;
    return model;
}

// Why the partition's state, as a commit at the snapshot rewrites it, cannot be loaded at `at`: it gets
// its routing split at a fit snapshot, and port maps where a configuration-bit bundle holds them.
std::string rewritten_models_unfit(KHD_PARTITION& partition, KHD_SNAPSHOT snapshot, KHD_SNAPSHOT at) {
    const bool port_maps =
        KHD_DATABASE_MODEL_UTILS::holds_port_maps(partition) ||
        (snapshot >= KHD_SNAPSHOT::PLANNED && DBCM_BUNDLE_SINGLETON::get_bundle() != nullptr);
    return KHD_DATABASE_MODEL_UTILS::models_unfit_for_snapshot(partition, at, true, port_maps);
}

}  // namespace

void KHD_DATABASE_UTILS::IMPL::post_unloadable(KHD_SNAPSHOT snapshot, const std::string& why) {
    khd_debug_printf(2, "%s", why.c_str());
    khd_post_message(khd_msg_string_message(why), nullptr);
    khd_post_message(khd_msg_cannot_load_database(snapshot.to_string()), nullptr);
}

bool KHD_DATABASE_UTILS::IMPL::partition_rewritten_at(const KHD_PARTITION& partition,
                                                      KHD_SNAPSHOT snapshot) const {
    // Already current: the read-only flags say it. Else as making it current will set them.
    const std::string flat_snapshot = m_khd_design.get_flat().get_kdb_state()->get_path().get_snapshot();
    if (flat_snapshot == snapshot.to_string())
        return !KHD_DATABASE_MODEL_UTILS::khd_is_state_read_only(
            partition.get_state(KHD_PARTITION::s_unspecified));
    return m_khd_design.get_first_snapshot(partition) < snapshot;
}

bool KHD_DATABASE_UTILS::IMPL::load_reads_loaded_state(const KHD_PARTITION& partition,
                                                       KHD_SNAPSHOT snapshot) const {
    const KHD_SNAPSHOT first = m_khd_design.get_first_snapshot(partition);
    if (first == snapshot || partition_rewritten_at(partition, snapshot))
        return true;
    // Chosen by its preservation, its import or its parent's, or a partition always read at "source":
    // a load of another stage chooses the same state again.
    if (first > snapshot && !get_preservation_level(partition.get_partition_name()).empty())
        return true;
    return first == KHD_SNAPSHOT::SOURCE && partition.has_parent() && !partition.is_user_partition() &&
           !partition.has_derived_option_1813();
}

bool KHD_DATABASE_UTILS::IMPL::check_snapshot_inputs(KHD_SNAPSHOT snapshot) {
    GEN_PROFILER profiler("KHD", "KHD_DATABASE_UTILS::IMPL::check_snapshot_inputs", "Databases");
    if (refuse_after_unload("change the design database"))
        return false;
    if (!m_loaded || m_load_type != LOAD_TYPE::NORMAL) {
        khd_post_message(
            khd_msg_string_message("Only a design loaded in normal mode may change the design database"),
            nullptr);
        return false;
    }
    // A stage turns synthesis-gate netlists into atoms, never atoms back.
    const bool atoms = snapshot >= KHD_SNAPSHOT::SYNTHESIZED;
    const bool loaded_atoms = m_loaded_snapshot >= KHD_SNAPSHOT::SYNTHESIZED;
    if (!atoms && loaded_atoms)
        for (KHD_PARTITION& partition : m_khd_design.get_partitions())
            if (const std::string unfit =
                    KHD_DATABASE_MODEL_UTILS::netlist_unfit_for_snapshot(partition, snapshot);
                !unfit.empty()) {
                post_unloadable(snapshot, unfit);
                return false;
            }
    // Synthesis-gate targets get their atoms from the stage that makes the atoms.
    if (!atoms || !loaded_atoms)
        return true;

    const CDB_CONSTRAINTS& live = CDB_CONSTRAINTS_MGR::get();
    if (live.empty() ||
        m_khd_design.get_flat().get_kdb_state()->get_model(CDB_CONSTRAINTS_MGR::get_model_name()) == nullptr)
        return true;
    CDB_CONSTRAINTS written = live;
    if (const std::string why = KHD_CONSTRAINTS_TOOLS::translate_atom_targets_checked(written, m_khd_design);
        !why.empty()) {
        post_unloadable(snapshot, why);
        return false;
    }
    KHD_ATOM_TARGET_MAP nodes;
    std::vector<std::unique_ptr<KDB_MODEL>> stored;
    for (const KHD_PARTITION& partition : m_khd_design.get_partitions()) {
        if (load_reads_loaded_state(partition, snapshot)) {
            add_atoms(nodes, partition, partition.get_state(KHD_PARTITION::s_unspecified).get_netlist());
        } else if (!add_stored_atoms(*m_kdb_service, nodes, stored, partition, snapshot)) {
            khd_post_message(
                khd_msg_cannot_load_partition_state(partition.get_partition_name(), snapshot.to_string()),
                nullptr);
            return false;
        }
    }
    if (const std::string why = KHD_CONSTRAINTS_TOOLS::unresolved_atom_target(written, nodes); !why.empty()) {
        post_unloadable(snapshot, why);
        return false;
    }
    return true;
}

bool KHD_DATABASE_UTILS::IMPL::check_snapshot_results(KHD_SNAPSHOT snapshot) {
    GEN_PROFILER profiler("KHD", "KHD_DATABASE_UTILS::IMPL::check_snapshot_results", "Databases");
    for (KHD_PARTITION& partition : m_khd_design.get_partitions()) {
        if (!load_reads_loaded_state(partition, snapshot))
            continue;
        std::string unfit = KHD_DATABASE_MODEL_UTILS::netlist_unfit_for_snapshot(partition, snapshot);
        if (unfit.empty() && partition_rewritten_at(partition, snapshot))
            unfit = rewritten_models_unfit(partition, snapshot, snapshot);
        if (!unfit.empty()) {
            post_unloadable(snapshot, unfit);
            return false;
        }
    }
    return KHD_CHECK_DESIGN::check_database_consistency(m_khd_design, snapshot);
}

bool KHD_DATABASE_UTILS::IMPL::written_in_place_at(const KHD_PARTITION& partition, KHD_SNAPSHOT snapshot,
                                                   KHD_SNAPSHOT written) const {
    const KDB_STATE* state = partition.get_state(KHD_PARTITION::s_unspecified).get_kdb_state();
    if (state == nullptr ||
        KHD_DATABASE_MODEL_UTILS::khd_is_state_read_only(partition.get_state(KHD_PARTITION::s_unspecified)))
        return false;
    const std::string at = state->get_path().get_snapshot();
    return at != snapshot.to_string() && at == written.to_string();
}

bool KHD_DATABASE_UTILS::IMPL::check_snapshots_written_in_place(KHD_SNAPSHOT snapshot) {
    GEN_PROFILER profiler("KHD", "KHD_DATABASE_UTILS::IMPL::check_snapshots_written_in_place", "Databases");
    // Each partition is saved into the path its state carries: in ECO mode that may be the state of an
    // earlier snapshot, which its loads read again.
    std::set<int> earlier;
    for (const KHD_PARTITION& partition : m_khd_design.get_partitions()) {
        const KDB_STATE* state = partition.get_state(KHD_PARTITION::s_unspecified).get_kdb_state();
        const std::string at = state == nullptr ? std::string() : state->get_path().get_snapshot();
        const std::optional<KHD_SNAPSHOT> written = at.empty() ? std::nullopt : khd_parse_snapshot_name(at);
        if (written && written_in_place_at(partition, snapshot, *written))
            earlier.insert(written->get_index());
    }
    for (const int index : earlier) {
        const KHD_SNAPSHOT at(static_cast<KHD_SNAPSHOT::ENUM>(index));
        for (KHD_PARTITION& partition : m_khd_design.get_partitions()) {
            if (!written_in_place_at(partition, snapshot, at))
                continue;
            std::string unfit = KHD_DATABASE_MODEL_UTILS::netlist_unfit_for_snapshot(partition, at);
            if (unfit.empty())
                unfit = rewritten_models_unfit(partition, snapshot, at);
            if (!unfit.empty()) {
                post_unloadable(at, unfit);
                return false;
            }
        }
        if (at < KHD_SNAPSHOT::SYNTHESIZED)
            continue;
        // The constraints stored at that snapshot must still name nodes of what its load would read.
        const std::unique_ptr<KDB_MODEL> model =
            stored_flat_constraints(*m_kdb_service, m_khd_design.get_flat_block_vlnv(), at);
        if (model == nullptr)
            continue;
        const CDB_CONSTRAINTS& stored =
            dynamic_cast<KDB_PDB_MODEL<CDB_CONSTRAINTS_DB>&>(*model).get_payload()->get_constraints();
        KHD_ATOM_TARGET_MAP nodes;
        std::vector<std::unique_ptr<KDB_MODEL>> kept;
        for (const KHD_PARTITION& partition : m_khd_design.get_partitions()) {
            if (written_in_place_at(partition, snapshot, at))
                add_atoms(nodes, partition, partition.get_state(KHD_PARTITION::s_unspecified).get_netlist());
            else
                add_stored_atoms(*m_kdb_service, nodes, kept, partition, at);
        }
        if (const std::string why = KHD_CONSTRAINTS_TOOLS::unresolved_atom_target(stored, nodes);
            !why.empty()) {
            post_unloadable(at, why);
            return false;
        }
    }
    return true;
}

bool KHD_DATABASE_UTILS::check_commit(KHD_SNAPSHOT snapshot) {
    return m_impl->check_snapshot_inputs(snapshot) && m_impl->check_snapshot_results(snapshot) &&
           m_impl->check_snapshots_written_in_place(snapshot);
}

bool KHD_DATABASE_UTILS::check_snapshot_change(KHD_SNAPSHOT snapshot) {
    if (m_impl->check_snapshot_inputs(snapshot))
        return true;
    m_impl->release_lock_of_refused_change();
    return false;
}

bool KHD_DATABASE_UTILS::commit_records_failure() const {
    const KDB_STATE* flat = m_impl->m_khd_design.get_flat().get_kdb_state();
    return flat != nullptr && flat->get_validity() != 0;
}
