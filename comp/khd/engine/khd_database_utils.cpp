/*
 * Binds a loaded design to the process, takes it apart again, and answers questions about its
 * partitions. The constructor fetches the database service and creates a model linker.
 * unload_design detaches the flat state from the process-wide managers, frees its models and
 * resets the flags that the other methods read from the shared IMPL. Once the names model is gone,
 * m_unloaded makes later entry points refuse to run through refuse_after_unload. The remaining
 * code checks partition names, builds the partition summary table, and copies transceiver settings
 * files into a source model that must be created before it is populated.
 */
#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "atom_cga.h"

#include "core_cfg_ini.h"
#include "core_gen.h"
#include "core_msg.h"
#include "iofloor_fpp.h"
#include "khd_assert.h"
#include "khd_check_design.h"
#include "khd_database_model_utils_sys.h"
#include "khd_database_utils_impl.h"
#include "khd_debug_sys.h"
#include "khd_design_sys.h"
#include "khd_design_utils_sys.h"
#include "khd_msg.h"
#include "khd_partition_sys.h"
#include "khd_root_sys.h"
#include "khd_state_details_sys.h"
#include "khd_state_sys.h"
#include "khd_utils_sys.h"
#include "legal_lregion.h"
#include "store_a2c.h"
#include "store_cdb_atom.h"
#include "store_cdb_mgr.h"
#include "store_hdb.h"
#include "store_idb.h"
#include "store_kcd.h"
#include "store_rdb.h"
#include "sysrt_pjc.h"

namespace {

// Compares with literal ranges, so the answer does not depend on the locale and a negative char is
// simply not a letter.
bool is_ascii_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// "^[A-Za-z][A-Za-z0-9_]*$"
bool is_legal_partition_name(const std::string& name) {
    // The empty test must come first, because front() and begin() + 1 are undefined on an empty
    // string. "a_1" passes, while "1a" and "_a" fail on their first character.
    return !name.empty() && is_ascii_letter(name.front()) &&
           std::all_of(name.begin() + 1, name.end(),
                       [](char c) { return is_ascii_letter(c) || (c >= '0' && c <= '9') || c == '_'; });
}

}  // namespace

// The service must already be registered at the root, otherwise the assertion fires. The linker
// created here belongs to this object and is freed by unload_design or by the destructor,
// whichever comes first.
KHD_DATABASE_UTILS::IMPL::IMPL(KHD_DESIGN& design) : m_khd_design(design) {
    m_kdb_service = KHD_ROOT::get().get_kdb_service();
    KHD_ASSERT(m_kdb_service != nullptr);
    m_model_linker = hdb_create_model_linker();
    // The debug modes are looked up only when debug messages are enabled; otherwise both flags
    // keep their initial values.
    if (MSG_D::debug_messages_enabled()) {
        m_minimal_debug = KHD_DEBUG::minimal_debug_enabled();
        m_full_debug = KHD_DEBUG::full_debug_enabled();
        // Full mode implies minimal mode, so code that tests only m_minimal_debug also runs under
        // full debug.
        if (m_full_debug)
            m_minimal_debug = true;
        khd_debug_printf(2, "KHD minimal debug mode is %s", m_minimal_debug ? "ON" : "OFF");
        khd_debug_printf(2, "KHD full debug mode is %s", m_full_debug ? "ON" : "OFF");
    }
}

KHD_DATABASE_UTILS::IMPL::~IMPL() {
    // After unload_design the pointer is already null and this delete does nothing, so the linker
    // is not freed twice.
    delete m_model_linker;
    m_model_linker = nullptr;
    m_atom_target_map.clear();
    m_preservation_levels.clear();
    m_partition_kdb_files.clear();
}

// Returns a reference into a static map that is built on the first call and lives until the
// process ends. at() throws std::out_of_range for a load type without a row, so a new LOAD_TYPE
// value needs a text here.
const std::string& KHD_DATABASE_UTILS::IMPL::get_load_type_description(LOAD_TYPE load_type) {
    static const std::map<LOAD_TYPE, std::string> descriptions = {
        {LOAD_TYPE::NORMAL, "Normal mode load"},
        {LOAD_TYPE::LIGHT, "Light load (Typically GUI)"},
        {LOAD_TYPE::GUI_FLAT_ONLY, "Flat block load"},
    };
    return descriptions.at(load_type);
}

KHD_DATABASE_UTILS::KHD_DATABASE_UTILS(KHD_DESIGN& design) : m_impl(std::make_unique<IMPL>(design)) {}

// Defined here, where IMPL is a complete type, because destroying the owning pointer requires
// that.
KHD_DATABASE_UTILS::~KHD_DATABASE_UTILS() = default;

// Undoes a load in order of dependency: first the users of the netlist and names, then the models
// themselves, and last the flags and the write lock. Moving a step can leave a manager pointing
// into freed memory.
void KHD_DATABASE_UTILS::unload_design() {
    GEN_PROFILER profiler("KHD", "KHD_DATABASE_UTILS::unload_design", "Databases");
    // If another thread holds the mutex this returns at once without waiting, so a caller cannot
    // conclude from the return alone that the design is unloaded.
    std::unique_lock<std::mutex> lock(m_impl->m_mutex, std::try_to_lock);
    if (!lock.owns_lock())
        return;
    KHD_DESIGN& design = m_impl->m_khd_design;
    // Dependents are told first and asked afterwards; if the memory is still in use after the
    // notice, that is an internal error.
    GEN_DEP::memory_is_being_invalidated(&design);
    if (!GEN_DEP::memory_is_now_safe_to_invalidate(&design))
        KHD_INTERNAL_ERROR("GEN_DEP::memory_is_now_safe_to_invalidate( &m_impl->m_khd_design )");
    // The region manager was given the top partition's namespace and netlist by
    // initialize_lregion, so it goes before them. The flag limits this to a manager that was set
    // up through this object.
    if (m_impl->m_lregion_initialized) {
        LREGION::MANAGER::get().destroy();
        m_impl->m_lregion_initialized = false;
    }

    KHD_STATE& flat = design.get_flat();
    KDB_STATE& flat_state = *flat.get_kdb_state();
    // The chip entry drops its netlist pointer before the chip model is deleted further down.
    if (flat.has_chip_db() && flat.get_chip_db().get_atom_netlist() != nullptr)
        flat.get_chip_db().set_atom_netlist(nullptr);
    // Governs the process-wide steps below: the registered database entries, the flat BCM data
    // with the A2C instance, and the name manager. A load without side effects leaves all of these
    // alone.
    const bool side_effects = m_impl->m_side_effects_allowed;
    if (side_effects && flat.has_hdb()) {
        const HDB_NAMESPACE* flat_namespace = &flat.get_hdb();
        if (CDB_DB_ENTRIES* entries = CDB_CMP_ENTRY::get_db_entries_no_update(flat_namespace)) {
            entries->set_chip_db_entry(nullptr);
            // The load registered them for a namespace that goes with this unload: freed here, they
            // neither leak nor answer a later namespace at the same address.
            CDB_CMP_ENTRY::set_db_entries(flat_namespace, nullptr);
        }
    }
    if (!flat_state.get_models().empty() && flat.has_chip_db()) {
        // The pointer is fetched before the filter takes the model out of the state by name, since
        // the delete still needs it. Removing it first means the state is not left holding a freed
        // model.
        CDB_CHIP_KDB_MODEL* chip_model = flat.get_typed_model<CDB_CHIP_KDB_MODEL>();
        flat_state.clear_models_by_filter(chip_model->get_name());
        delete chip_model;
    }

    delete m_impl->m_model_linker;
    // The null is a signal as well: relink_names creates a new linker when it finds none.
    m_impl->m_model_linker = nullptr;
    if (side_effects) {
        KHD_DATABASE_MODEL_UTILS::flat_unload_bcm();
        if (A2C_INTERFACE::get_instance() != nullptr)
            A2C_INTERFACE::destroy_instance();
    }
    // These handlers outlive the design, so their service and state pointers are cleared whether
    // or not side effects were allowed.
    IDB_DATABASE::get_instance().set_kdb_service_and_state(nullptr, nullptr);
    FPP_PLACEMENT_STATE_MODEL_HANDLER::set_kdb_service(nullptr);
    FPP_PLACEMENT_STATE_MODEL_HANDLER::set_kdb_state(nullptr);
    if (side_effects && HDB_NAME_MGR::is_initialized())
        HDB_NAME_MGR::uninit();

    const auto& models = flat_state.get_models();
    // Looks for the names model in the list before asking for it by type. Without one, the
    // namespace steps are skipped and the design is not marked as unloaded.
    const bool has_names = std::any_of(models.begin(), models.end(),
                                       [](const KDB_MODEL* model) { return model->get_name() == "names"; });
    if (has_names) {
        HDB_MODEL* model = flat.get_typed_model<HDB_MODEL>();
        if (model == nullptr)
            KHD_INTERNAL_ERROR("model");
        // The root partition's name (and every other one still in the flat namespace) goes before
        // the namespace does, so that no partition points into freed names.
        std::unordered_set<const HDB_INSTANCE_NAME*> flat_names{model->get_namespace()->get_root()};
        for (const HDB_INSTANCE_NAME* iname :
             model->get_namespace()->get_root()->descendants(HDB_SCOPE_LOCAL))
            flat_names.insert(iname);
        // Partitions whose instance name lies in some other namespace are not in the set and keep
        // their name.
        for (KHD_PARTITION& partition : design.get_partitions())
            if (flat_names.count(std::as_const(partition).get_instance_name()) != 0)
                partition.set_instance_name(nullptr);
        // From here on refuse_after_unload reports an error for the entry points that need the
        // names.
        m_impl->m_unloaded = true;
        flat_state.clear_models_by_filter("names");
        // When the snapshot owns the models, freeing this one is left to it; a delete here would
        // be a second one.
        if (!flat_state.models_are_owned_by_snapshot())
            delete model;
    }
    // A stage that never committed ends here: other processes may write again, and a load after this
    // one starts from what is stored then.
    m_impl->forget_loaded_stamps();
    m_impl->m_check_took_lock = false;
    if (m_impl->m_kdb_service != nullptr)
        m_impl->m_kdb_service->release_write_lock();
    // Cleared only now that what a normal load bound has been released.
    m_impl->m_side_effects_allowed = false;
    m_impl->m_loaded = false;
    m_impl->m_hard_routing_marked = false;
}

// Returns true when the caller has to stop. The action is a verb phrase for the message, such as
// "link the partition names", and the false argument posts it as an error, not as a warning.
bool KHD_DATABASE_UTILS::IMPL::refuse_after_unload(const char* action) const {
    if (!m_unloaded)
        return false;
    khd_post_error_or_warning(khd_msg_design_unloaded(action), false);
    return true;
}

bool KHD_DATABASE_UTILS::is_loaded() const {
    return m_impl->m_loaded;
}

// The flag decides, not the stored value: unload_design clears m_loaded but leaves
// m_loaded_snapshot as it was, so the stale snapshot must be hidden behind NONE.
KHD_SNAPSHOT KHD_DATABASE_UTILS::get_loaded_snapshot() const {
    return m_impl->m_loaded ? m_impl->m_loaded_snapshot : KHD_SNAPSHOT(KHD_SNAPSHOT::NONE);
}

// Does not look at m_loaded, so after an unload it still gives the type that was stored last.
KHD_DATABASE_UTILS::LOAD_TYPE KHD_DATABASE_UTILS::get_load_type() const {
    return m_impl->m_load_type;
}

// Null between unload_design and the next relink_names. The linker stays owned by IMPL, so callers
// must neither delete it nor keep the pointer across an unload.
HDB_MODEL_LINKER* KHD_DATABASE_UTILS::get_model_linker() {
    return m_impl->m_model_linker;
}

KHD_SNAPSHOT KHD_DATABASE_UTILS::get_current_snapshot() {
    return m_impl->m_current_snapshot;
}

// Searches depth first and stops at the first emptied state. The partition passed in is not tested
// itself, only what lies below it.
bool KHD_DATABASE_UTILS::partition_has_any_empty_descendant(const KHD_PARTITION* partition) {
    // The end of the loop is the sibling after the last child, or null when there are no children.
    const KHD_PARTITION* last = partition->get_last_child();
    KHD_SIBLING_ITER<const KHD_PARTITION> end(last != nullptr ? last->get_next_sibling() : nullptr);
    for (KHD_SIBLING_ITER<const KHD_PARTITION> child(partition->get_first_child()); child != end; ++child) {
        if (child->get_state(KHD_PARTITION::s_unspecified).get_kdb_state()->get_emptied())
            return true;
        if (partition_has_any_empty_descendant(&*child))
            return true;
    }
    return false;
}

// ---- partition summary table and partition names ----

namespace {

// The texts are borrowed report constants, so nothing here is freed.
struct PARTITION_KIND_TEXTS {
    const char* type;
    const char* classification;
};

// The order of the tests matters. A reserved core is also root recompilable, so it must be tested
// first or it would be listed as reconfigurable. The last three cases share the default type and
// differ only in their classification.
PARTITION_KIND_TEXTS partition_kind_texts(const KHD_PARTITION& partition) {
    if (partition.is_root_recompilable() && partition.is_reserved_core())
        return {RDB_SYNTH_PARTITION_SUMMARY_TYPE_RESERVED_CORE,
                RDB_SYNTH_PARTITION_SUMMARY_CLASSIFICATION_RESERVED_CORE};
    if (partition.is_root_recompilable())
        return {RDB_SYNTH_PARTITION_SUMMARY_TYPE_RECONFIGURABLE,
                RDB_SYNTH_PARTITION_SUMMARY_CLASSIFICATION_RECONFIGURABLE};
    if (partition.get_parent() == nullptr)
        return {RDB_SYNTH_PARTITION_SUMMARY_TYPE_DEFAULT, RDB_SYNTH_PARTITION_SUMMARY_CLASSIFICATION_TOP};
    if (partition.has_derived_option_1813())
        return {RDB_SYNTH_PARTITION_SUMMARY_TYPE_DEFAULT, RDB_SYNTH_PARTITION_SUMMARY_CLASSIFICATION_SLD};
    return {RDB_SYNTH_PARTITION_SUMMARY_TYPE_DEFAULT, RDB_SYNTH_PARTITION_SUMMARY_CLASSIFICATION_USER};
}

}  // namespace

// Writes a header and then one row per partition in pre-order, so a parent's row stands directly
// before those of its descendants.
RDB_TABLE_OBJECT* KHD_DATABASE_UTILS::create_partition_summary_table(const std::string& name) {
    RDB_TABLE_OBJECT* table_object = rdb_create_table(name);
    KHD_ASSERT(table_object);
    // The seven headings must stay in the same order as the seven values that add_rows puts in
    // each row below.
    RDB_TABLE_ROW* table_row = rdb_create_row(
        {RDB_PARTITION_NAME, RDB_SYNTH_PARTITION_HIERARCHY_PATH, RDB_SYNTH_PARTITION_SUMMARY_TYPE,
         RDB_SYNTH_PARTITION_SUMMARY_CLASSIFICATION, RDB_SYNTH_PARTITION_SUMMARY_PRESERVATION,
         RDB_SYNTH_PARTITION_SUMMARY_EMPTY, RDB_SYNTH_PARTITION_SUMMARY_KDB_FILE});
    KHD_ASSERT(table_row);
    table_object->add_row(table_row);

    const KHD_DESIGN& design = m_impl->m_khd_design;
    // A lambda has no name inside its own body, so it receives itself as the first argument in
    // order to recurse.
    auto add_rows = [&](const auto& self, const KHD_PARTITION& partition, size_t depth) -> void {
        // Returning here also skips the children, so the whole subtree is absent from the table.
        if (design.get_first_snapshot(partition) == KHD_SNAPSHOT::NONE) {
            khd_debug_printf(
                2,
                "ALERT: get_snapshot_to_load() not called on partition %s - skipping partition in "
                "Partition Summary Report",
                partition.get_hpath().c_str());
            return;
        }
        const std::string partition_name = partition.get_partition_name();
        const PARTITION_KIND_TEXTS kind = partition_kind_texts(partition);
        // The name is indented by one space per level: at depth 2 "core" becomes "  core". The
        // file lookup uses the plain name, without the indent.
        RDB_TABLE_ROW* table_row =
            rdb_create_row({std::string(depth, ' ') + partition_name, partition.get_partition_hpath(),
                            kind.type, kind.classification, get_partition_preservation_level(partition),
                            KHD_UTILS::partition_is_empty(partition) ? "Yes" : "",
                            m_impl->get_partition_kdb_file(partition_name)});
        KHD_ASSERT(table_row);
        table_object->add_row(table_row);
        for (const KHD_PARTITION& child : partition.children())
            self(self, child, depth + 1);
    };
    add_rows(add_rows, design.get_top_partition(), 0);

    // The column is hidden, not removed, so its values stay in the table. It is found by its
    // heading, which therefore has to match the header row.
    table_object->hide_column(table_object->find_col_index(RDB_SYNTH_PARTITION_SUMMARY_CLASSIFICATION));
    return table_object;
}

// Compares the option text exactly, so "a/b" and "./a/b" count as different files. The first
// partition that matches wins, and null means that none did.
KHD_PARTITION* KHD_DATABASE_UTILS::get_partition_for_kdb_file(const std::string& file) {
    for (KHD_PARTITION& partition : m_impl->m_khd_design.get_partitions()) {
        const auto* option = HDB_DERIVED_OPTION<2>::get_single_option(
            partition.get_instance_name(), ACF_VARIABLE_TYPE_KDB_FILE_PARTITION, false);
        if (option != nullptr && option->get_value() == file)
            return &partition;
    }
    return nullptr;
}

std::string KHD_DATABASE_UTILS::get_partition_preservation_level(const KHD_PARTITION& partition) const {
    return m_impl->get_preservation_level(partition.get_partition_name());
}

// Both checks run, so a name that is too long and also illegal gets two messages. as_warning
// changes only how the message is posted; the result is false either way.
bool KHD_DATABASE_UTILS::valid_partition_name(const std::string& name, bool as_warning) {
    bool valid = true;
    const size_t max_length = KDB_SERVICE::get_max_block_name_length();
    // The limit is inclusive: a name of exactly max_length characters passes and one more fails.
    // The configuration switch turns off only this check, not the one on characters.
    if (cfg_is_on("khd_enable_partition_name_length_check", true) && name.size() > max_length) {
        khd_post_error_or_warning(khd_msg_partition_name_too_long(name, static_cast<int>(max_length)),
                                  as_warning);
        valid = false;
    }
    if (!is_legal_partition_name(name)) {
        khd_post_error_or_warning(khd_msg_illegal_partition_name(name), as_warning);
        valid = false;
    }
    return valid;
}

// Partitions with a parent follow the general naming rule, while the root must have its one fixed
// name.
bool KHD_DATABASE_UTILS::valid_partition_name(const KHD_PARTITION* partition, bool as_warning) {
    KHD_ASSERT(partition != nullptr);
    if (partition->get_parent() != nullptr)
        return valid_partition_name(partition->get_partition_name(), as_warning);
    // The root's name can also come from an option, so both the option value and the partition's
    // own name must be legal. A bad option value returns early, which avoids posting the same
    // message twice.
    const auto* option = HDB_DERIVED_OPTION<2>::get_single_option(partition->get_instance_name(),
                                                                  ACF_VARIABLE_TYPE_PARTITION, false);
    if (option != nullptr && !valid_root_partition_name(option->get_value(), as_warning))
        return false;
    return valid_root_partition_name(partition->get_partition_name(), as_warning);
}

// The comparison is exact and case-sensitive, so "Root_Partition" is refused.
bool KHD_DATABASE_UTILS::valid_root_partition_name(const std::string& name, bool as_warning) {
    if (name == "root_partition")
        return true;
    khd_post_error_or_warning(khd_msg_illegal_root_partition_name(), as_warning);
    return false;
}

// Returns the absolute path of the first candidate that is a regular file, or nothing for an empty
// reference or when no candidate fits. A relative reference is tried in the project directory
// first and then in the current directory, so the project's file wins if both exist.
std::optional<std::string> get_resolved_hssi_reconfig_settings_file_path(const std::string& reference) {
    namespace fs = std::filesystem;
    if (reference.empty())
        return std::nullopt;
    const fs::path file(reference);
    std::vector<fs::path> candidates;
    if (file.is_absolute()) {
        candidates.push_back(file);
    } else {
        if (const PJC_PROJECT* project = PJC_PROJECT::get_current_project())
            candidates.push_back(fs::path(project->get_directory()) / file);
        candidates.push_back(fs::current_path() / file);
    }
    for (const fs::path& candidate : candidates) {
        // The error_code overloads do not report file system errors by throwing, so a missing or
        // unreadable candidate just counts as no match and the next one is tried.
        std::error_code error;
        if (fs::is_regular_file(candidate, error))
            return fs::absolute(candidate, error).lexically_normal().string();
    }
    return std::nullopt;
}

namespace {

// Read once and kept for the life of the process; changing the setting later has no effect. It is
// off by default, so a settings file that is not found is posted as an error.
bool src_db_model_error_to_warning() {
    static const bool on = cfg_is_on("khd_src_db_model_error_to_warning", false);
    return on;
}

// Copies the atom's settings file into the model and points the atom at the copy.
bool add_reconfig_settings_file(CDB_ATOM_NODE* atom, KHD_SOURCE_DATABASE_MODEL& model) {
    // An atom with no setting, an empty one or "{}" has nothing to copy. That counts as success,
    // so the loop over the netlist goes on.
    std::string reference;
    if (!cga_current_interface()->get_string_data(atom, CGA_STRING_RECONFIG_SETTINGS, reference) ||
        reference.empty() || reference == "{}")
        return true;
    const std::optional<std::string> full_path = get_resolved_hssi_reconfig_settings_file_path(reference);
    if (!full_path) {
        // The switch changes only the kind of message; the function still returns false and ends
        // the population.
        khd_post_error_or_warning(khd_msg_khd_source_database_model_cannot_add_file(reference),
                                  src_db_model_error_to_warning());
        return false;
    }
    khd_debug_printf(2, "get_resolved_hssi_reconfig_settings_file_path converted %s to %s", reference.c_str(),
                     full_path->c_str());
    // add_file returns the name of the stored copy. Writing that name back below makes the atom
    // refer to the model instead of the user's path.
    const std::optional<std::string> opt = model.add_file(*full_path);
    if (!opt)
        return false;
    khd_debug_printf(2, "Added %s as %s", full_path->c_str(), opt->c_str());
    if (!cga_current_interface()->set_string_data(atom, CGA_STRING_RECONFIG_SETTINGS, *opt))
        KHD_INTERNAL_ERROR(
            "cga_current_interface()->set_string_data(atom, CGA_STRING_RECONFIG_SETTINGS, *opt)");
    return true;
}

}  // namespace

// Puts an empty source model into the partition's state for
// populate_dynamic_reconfig_model_for_partition to fill. Problems surface as assertions or
// internal errors, so the return value is true whenever it returns.
bool KHD_DATABASE_UTILS::create_dynamic_reconfig_model_for_partition(KHD_PARTITION& partition) {
    khd_debug_printf(2, "Creating a HSSI Dynamic Reconfiguration Source Database for partition \"%s\"",
                     partition.get_partition_name().c_str());
    KHD_ASSERT(partition.get_netlist().is_modifiable());
    KDB_STATE* state = partition.get_state(KHD_PARTITION::s_unspecified).get_kdb_state();
    // Works on a copy of the state's path, so setting the model part does not alter the state's
    // own path.
    KDB_PATH path = state->get_path();
    path.set_model(KHD_SOURCE_DATABASE_MODEL::s_hssi_dynamic_reconfig_model_name);
    KDB_SERVICE* kdb = KHD_ROOT::get().get_kdb_service();
    KHD_ASSERT(kdb != nullptr);
    KDB_MODEL* model = kdb->create_model(KHD_SOURCE_DATABASE_MODEL::s_model_type_string, path);
    KHD_ASSERT(model != nullptr);
    // The service returns a base pointer, so the real type is verified here. On a mismatch the
    // model is deleted first, because no state holds it yet.
    if (dynamic_cast<KHD_SOURCE_DATABASE_MODEL*>(model) == nullptr) {
        delete model;
        KHD_INTERNAL_ERROR("kdb_model_cast_to<KHD_SOURCE_DATABASE_MODEL>(model) != nullptr");
    }
    state->put_model(model);
    return true;
}

// Stops at the first atom whose file cannot be added. Atoms handled before it keep their rewritten
// references, as nothing is rolled back.
bool KHD_DATABASE_UTILS::populate_dynamic_reconfig_model_for_partition(KHD_PARTITION& partition) {
    khd_debug_printf(2, "Populating the HSSI Dynamic Reconfiguration Source Database for partition \"%s\"",
                     partition.get_partition_name().c_str());
    CDB_ATOM_NETLIST& netlist = partition.get_netlist();
    KHD_ASSERT(netlist.is_modifiable());
    // Finds the model by the name under which create_dynamic_reconfig_model_for_partition stored
    // it, so that call has to come first.
    KHD_SOURCE_DATABASE_MODEL* model = partition.get_state(KHD_PARTITION::s_unspecified)
                                           .get_typed_model<KHD_SOURCE_DATABASE_MODEL>(
                                               KHD_SOURCE_DATABASE_MODEL::s_hssi_dynamic_reconfig_model_name);
    for (CDB_ATOM_NODE* atom : netlist.nodes(CDB_TRAVERSE::LOCAL))
        if (!add_reconfig_settings_file(atom, *model))
            return false;
    return true;
}
