/*
 * Builds the read order of SDC files and hands out the SDC and Tcl constraint files of a design.
 * read_sdc_read_order numbers the settings into the flat namespace; create_sdc_read_order_and_src
 * looks those numbers up while it makes source files in the partitions, so it has to come later.
 * get_sdc_files_in_design then collects the source files, can refresh the per-partition database
 * models from them, sorts by the flat numbers and can drop repeats. The remaining queries answer
 * from the models, holding the model's mutex. Preserved partitions keep the data they already
 * have.
 */
#include "khd_sdc_dir_model_utils_sys.h"

#include <algorithm>
#include <iterator>
#include <mutex>
#include <set>
#include <stack>

#include "core_cfg_ini.h"
#include "core_fio.h"
#include "core_fstr.h"
#include "core_gen.h"
#include "khd_assert.h"
#include "khd_check_design.h"
#include "khd_database_utils_sys.h"
#include "khd_design_sys.h"
#include "khd_msg.h"
#include "khd_partition_sys.h"
#include "khd_root_sys.h"
#include "khd_state_details_sys.h"
#include "khd_state_sys.h"
#include "store_acf.h"
#include "store_hdb.h"
#include "store_kcd.h"
#include "store_kdb.h"

namespace {

constexpr int k_sdc_file_type = 47;
constexpr int k_tcl_file_type = 46;
constexpr auto EXE_SHELL = static_cast<FSTR_EXECUTABLE_ENUM>(60);

bool running_executable_is(FSTR_EXECUTABLE_ENUM exe) {
    return FIO_PATH(gen_get_executable_fullpath()).base() == fstr_get_exe_name(exe);
}

// The settings can return a null name, and building a std::string from a null pointer is
// undefined, so null becomes an empty key part here.
const char* text_or_empty(const char* text) {
    return text ? text : "";
}

// Both conditions matter: an SDC file without an entity is global, belongs to the flat namespace's
// list and is neither deleted with the entity files nor copied into a partition model.
bool is_entity_constraint_file(const HDB_SOURCE_FILE& file) {
    return (file.get_type() == k_sdc_file_type || file.get_type() == k_tcl_file_type) && file.has_entity();
}

// Looks the design up under the empty name and asserts that it is there, so callers that may run
// without a design must test has_design("") first, as get_sdc_files_in_design does.
KHD_DESIGN& the_design() {
    KHD_DESIGN* design = KHD_ROOT::get().get_design("");
    KHD_ASSERT(design != nullptr);
    return *design;
}

HDB_NAMESPACE& namespace_of(KHD_PARTITION& partition) {
    return partition.get_state(KHD_PARTITION::s_unspecified).get_hdb();
}

const HDB_NAMESPACE& namespace_of(const KHD_PARTITION& partition) {
    return partition.get_state(KHD_PARTITION::s_unspecified).get_hdb();
}

KDB_STATE& kdb_state_of(const KHD_PARTITION& partition) {
    return *partition.get_state(KHD_PARTITION::s_unspecified).get_kdb_state();
}

// Holds a model's mutex for one operation's model calls.
class KHD_SDC_MODEL_LOCK {
  public:
    // The model may be const because the mutex is reached through get_mutex(), which lets
    // read-only queries lock too.
    explicit KHD_SDC_MODEL_LOCK(const KHD_SDC_DATABASE_MODEL& model) : m_mutex(model.get_mutex()) {
        thr_mutex_lock(m_mutex);
    }
    ~KHD_SDC_MODEL_LOCK() { thr_mutex_unlock(m_mutex); }
    // A copy would unlock the same mutex a second time in its destructor, so copying is ruled out.
    KHD_SDC_MODEL_LOCK(const KHD_SDC_MODEL_LOCK&) = delete;
    KHD_SDC_MODEL_LOCK& operator=(const KHD_SDC_MODEL_LOCK&) = delete;

  private:
    // Borrowed from the model, which therefore has to outlive the lock object.
    THR_MUTEX* m_mutex;
};

// The state must already hold an SDC model, since the pointer is dereferenced directly.
// move_from_src_to_models is what creates and fills these models.
KHD_SDC_DATABASE_MODEL& sdc_model_of(const KHD_PARTITION& partition) {
    return *partition.get_state(KHD_PARTITION::s_unspecified).get_typed_model<KHD_SDC_DATABASE_MODEL>();
}

void require_hdb(const KHD_PARTITION& partition) {
    if (!partition.get_state(KHD_PARTITION::s_unspecified).has_hdb())
        KHD_INTERNAL_ERROR("partition.has_hdb()");
}

// Missing entity files already reported in this process.
std::set<std::string>& reported_missing_files() {
    // A function-local static lives until the process ends, so a path is remembered across
    // repeated refreshes and across partitions that name the same file.
    static std::set<std::string> paths;
    return paths;
}

}  // namespace

// Entity, partition and order take no part: entries for one file and library compare equal even
// when they belong to different entities. The file name is compared as written, so a relative and
// an absolute spelling of one path differ.
bool KHD_SDC_FILE_INTERFACE::operator==(const KHD_SDC_FILE_INTERFACE& other) const {
    return file->get_library() == other.file->get_library() &&
           file->get_unmodified_filename() == other.file->get_unmodified_filename();
}

// The read order and the entity constraint files.

bool KHD_SDC_DIR_MODEL_UTILS::namespace_must_be_readonly(const HDB_NAMESPACE& ns) {
    // The read-only mark is ignored when the running executable is the shell, so there the same
    // namespace may be rewritten.
    return hdb_namespace_is_readonly(&ns) && !running_executable_is(EXE_SHELL);
}

// Any one of three reasons is enough: the derived option, the preserved flag in the database
// state, or an imported partition while the config switch is on and the executable is not the
// shell. Callers leave the source files and order of such a partition as they are.
bool KHD_SDC_DIR_MODEL_UTILS::is_sdc_preserved_partition(const KHD_PARTITION& partition) {
    return partition.has_derived_option_1813() || kdb_state_of(partition).get_sdc_preserved() ||
           (cfg_is_on("preserve_imported_assignments", true) &&
            KHD_DATABASE_UTILS::partition_was_imported(partition) && !running_executable_is(EXE_SHELL));
}

// Rebuilds the flat order table from the settings and stores which earlier entries disappeared.
// The old list is copied before the reset, because afterwards there would be nothing left to
// compare with.
void KHD_SDC_DIR_MODEL_UTILS::read_sdc_read_order(HDB_NAMESPACE& flat) {
    const HDB_SDC_ORDER_LIST old_list = flat.get_sdc_order_list();
    flat.reset_sdc_order();
    khd_debug_printf(2, "create_sdc_read_order:begin");
    {
        ACF_MANAGER* acf = ACF_MANAGER::get_acf_manager();
        ACF_READ_LOCK_SCOPE lock(acf);
        ACF_ASSIGNMENT_LIST all;
        acf->get_all_assignments(&all, false);
        const std::string project = acf->get_project_path();
        // Numbers start at 1 and advance for recorded entries alone. An entity SDC file, an
        // unrelated setting, a plain SDC file and a partition database file get 1, nothing, 2 and
        // 3.
        int counter = 1;
        for (const ACF_ASSIGNMENT* a : all) {
            const std::string library = a->get_argument_value(ACF_ARGUMENT_TYPE_LIBRARY);
            if (a->get_type() == ACF_VARIABLE_TYPE_SDC_ENTITY_FILE ||
                a->get_type() == ACF_VARIABLE_TYPE_SDC_FILE) {
                // Paths are stored relative to the project because
                // create_sdc_entity_file_src_files and get_sdc_files_in_design look entries up by
                // that same form; another spelling would miss the entry.
                const std::string file = HDB_NAMESPACE::convert_to_relative_path(
                    FIO_PATH(a->get_unmodified_value(false)), project);
                flat.set_sdc_order(file, library, text_or_empty(a->get_entity_name()), "", counter++);
            } else if (a->get_type() == ACF_VARIABLE_TYPE_KDB_FILE_PARTITION) {
                // A partition database file is keyed by its target in the fourth slot, with the
                // entity slot left empty and the value taken as written, without path conversion.
                flat.set_sdc_order(a->get_unmodified_value(false), library, "",
                                   text_or_empty(a->get_target()), counter++);
            }
        }
    }
    khd_debug_printf(2, "create_sdc_read_order:end");
    const HDB_SDC_ORDER_LIST new_list = flat.get_sdc_order_list();
    HDB_SDC_ORDER_LIST gone;
    // Keeps the entries that are in the old list but not in the new one: old {a, b} and new {b, c}
    // give {a}. std::set_difference needs both lists sorted by the items' own ordering.
    std::set_difference(old_list.begin(), old_list.end(), new_list.begin(), new_list.end(),
                        std::back_inserter(gone));
    flat.set_sdc_order_diff_list(gone);
}

// Returns false if an entity SDC, entity script or entity Tcl setting names no entity. The loop
// goes on after a hit so that every such setting is reported in one run. as_warning changes how
// the message is posted, not the result.
bool KHD_SDC_DIR_MODEL_UTILS::check_for_bad_sdc_tcl_entity_asgn(bool as_warning) {
    // Filled under the settings read lock and examined after its scope has ended, so no message is
    // posted while the lock is held.
    std::vector<const ACF_ASSIGNMENT*> entity_files;
    {
        ACF_MANAGER* acf = ACF_MANAGER::get_acf_manager();
        ACF_READ_LOCK_SCOPE lock(acf);
        ACF_ASSIGNMENT_LIST all;
        acf->get_all_assignments(&all, false);
        for (const ACF_ASSIGNMENT* a : all)
            if (a->get_type() == ACF_VARIABLE_TYPE_SDC_ENTITY_FILE ||
                a->get_type() == ACF_VARIABLE_TYPE_SDC_ENTITY_SCRIPT_FILE ||
                a->get_type() == ACF_VARIABLE_TYPE_TCL_ENTITY_FILE)
                entity_files.push_back(a);
    }
    bool ok = true;
    for (const ACF_ASSIGNMENT* a : entity_files) {
        if (a->get_entity_name() != nullptr)
            continue;
        // Entity script files are reported as "SDC" although they are stored with the Tcl file
        // type further down.
        const char* kind = a->get_type() == ACF_VARIABLE_TYPE_TCL_ENTITY_FILE ? "TCL" : "SDC";
        khd_post_error_or_warning(khd_msg_sdc_tcl_entity_no_entity_option(kind, a->get_value(false)),
                                  as_warning);
        ok = false;
    }
    return ok;
}

bool KHD_SDC_DIR_MODEL_UTILS::check_for_sdc_entity_collisions(bool) {
    return true;
}

// Turns the entity file settings in each component's SDC section into source files of ns, and
// rebuilds the order of ns from the numbers in flat. The flat table must be complete by then,
// including merged entries, and ns must be writable.
void KHD_SDC_DIR_MODEL_UTILS::create_sdc_entity_file_src_files(HDB_NAMESPACE& ns, HDB_NAMESPACE& flat) {
    if (namespace_must_be_readonly(ns))
        KHD_INTERNAL_ERROR("!namespace_must_be_readonly(name_space)");
    ns.reset_sdc_order();
    struct ROW {
        ACF_VARIABLE_TYPE_ENUM variable;
        int type;
    };
    static constexpr ROW k_rows[] = {
        {ACF_VARIABLE_TYPE_SDC_ENTITY_FILE, k_sdc_file_type},
        {ACF_VARIABLE_TYPE_SDC_ENTITY_SCRIPT_FILE, k_tcl_file_type},
        {ACF_VARIABLE_TYPE_TCL_ENTITY_FILE, k_tcl_file_type},
    };
    const std::string project = ACF_MANAGER::get_acf_manager()->get_project_path();
    // Iterates over a copy of the component collection, so the loop does not depend on the
    // namespace's own container while source files are being added to it.
    const HDB_SOURCE_COMPONENT_COL components = *ns.get_components();
    for (HDB_SOURCE_COMPONENT* component : components) {
        const HDB_SECTION* section = component->find_section(ACF_SECTION_TYPE_SDC_FILES, "");
        if (section == nullptr)
            continue;
        const std::string entity = component->get_component_name();
        for (const ROW& row : k_rows) {
            for (const HDB_ASSIGNMENT* assignment : section->find_assignments(row.variable)) {
                const FIO_PATH path(assignment->get_value_str());
                std::string library;
                assignment->get_argument_value(ACF_ARGUMENT_TYPE_LIBRARY, &library, nullptr);
                HDB_SOURCE_FILE* file =
                    ns.create_source_file(path.fullpath(), row.type, project, library, entity, 1u);
                file->set_fio_user_type(row.type);
                // What carries over is that the argument is present; its value is written as "on"
                // whatever it was. The dedupe in get_sdc_files_in_design likewise tests for
                // presence and ignores the text.
                for (ACF_ARGUMENT_TYPE_ENUM argument :
                     {ACF_ARGUMENT_TYPE_SHARED, ACF_ARGUMENT_TYPE_READ_ONCE})
                    if (std::string value; assignment->get_argument_value(argument, &value, nullptr))
                        file->add_argument(argument, "on");
                // read_sdc_read_order numbers no script or Tcl entity files, so there is no flat
                // entry to copy for them.
                if (row.variable != ACF_VARIABLE_TYPE_SDC_ENTITY_FILE)
                    continue;
                const std::string relative = HDB_NAMESPACE::convert_to_relative_path(path, project);
                // The key has to match the one used when the flat table was filled: relative path,
                // library, entity and an empty partition name.
                ns.set_sdc_order(relative, library, entity, "",
                                 flat.get_sdc_order(relative, library, entity, ""));
                khd_debug_printf(2, "KHD_SDC_DIR_MODEL_UTILS: create sdc src_file %s for entity %s",
                                 relative.c_str(), entity.c_str());
            }
        }
    }
}

// Copies order entries upwards, children first, so that entries of lower levels arrive as well.
// With top over A over B, B's entries go into A, and then A's list, now holding B's, goes into
// top. A preserved or read-only partition stops the descent and receives nothing, yet its own
// existing list is still copied into its parent.
void KHD_SDC_DIR_MODEL_UTILS::clone_sdc_order_from_children(KHD_PARTITION& partition) {
    HDB_NAMESPACE& ns = namespace_of(partition);
    if (is_sdc_preserved_partition(partition) || namespace_must_be_readonly(ns))
        return;
    for (KHD_PARTITION& child : partition.children()) {
        clone_sdc_order_from_children(child);
        for (const HDB_SDC_ORDER_ITEM& item : namespace_of(child).get_sdc_order_list())
            ns.clone_sdc_order(item);
    }
}

// The steps depend on each other: validate before anything is changed, merge preserved orders into
// flat, create source files that read their numbers from flat, then pass the finished lists up the
// tree. False means a setting without an entity or a failed merge; a failed merge can leave
// earlier merges in place.
bool KHD_SDC_DIR_MODEL_UTILS::create_sdc_read_order_and_src() {
    KHD_DESIGN& design = the_design();
    HDB_NAMESPACE& flat = design.get_flat().get_hdb();
    KHD_PARTITION& top = design.get_top_partition();
    if (!check_for_bad_sdc_tcl_entity_asgn(false))
        return false;
    for (KHD_PARTITION& partition : top.tree()) {
        // Merges just the topmost partition of a preserved chain. If A and its child B are both
        // preserved, A is merged and B is skipped because its parent is preserved.
        if (!kdb_state_of(partition).get_sdc_preserved() ||
            (partition.has_parent() && kdb_state_of(*partition.get_parent()).get_sdc_preserved()))
            continue;
        const HDB_INSTANCE_NAME* instance = partition.get_instance_name();
        KHD_ASSERT(instance != nullptr);
        const HDB_SOURCE_COMPONENT* component = instance->get_source_component();
        khd_debug_printf(2, "Merge sdc order for entity %s or instance %s",
                         component ? component->get_component_name().c_str() : "",
                         instance->get_short_hpath(HDB_HPATH_FORMAT_0).c_str());
        if (!flat.merge_sdc_order_list(*instance, namespace_of(partition).get_sdc_order_list(),
                                       partition.get_partition_name()))
            return false;
    }
    for (KHD_PARTITION& partition : top.tree())
        if (!is_sdc_preserved_partition(partition) && !namespace_must_be_readonly(namespace_of(partition)))
            create_sdc_entity_file_src_files(namespace_of(partition), flat);
    clone_sdc_order_from_children(top);
    return true;
}

// Removes the source files that create_sdc_entity_file_src_files makes, under the same two
// exclusions, so preserved and read-only partitions keep theirs.
void KHD_SDC_DIR_MODEL_UTILS::delete_sdc_entity_file_src_files() {
    for (KHD_PARTITION& partition : the_design().get_partitions()) {
        HDB_NAMESPACE& ns = namespace_of(partition);
        if (is_sdc_preserved_partition(partition) || namespace_must_be_readonly(ns))
            continue;
        // Files are collected first and destroyed after the walk, because destroying one inside
        // the loop could invalidate the iterator.
        std::vector<HDB_SOURCE_FILE*> doomed;
        for (auto it = ns.begin_source_file(); it != ns.end_source_file(); ++it)
            if (is_entity_constraint_file(**it)) {
                khd_debug_printf(2, "KHD_SDC_DIR_MODEL_UTILS: delete sdc src_file %s",
                                 (*it)->get_unmodified_filename().c_str());
                doomed.push_back(*it);
            }
        for (HDB_SOURCE_FILE* file : doomed)
            ns.destroy_source_file(file);
    }
}

// Gives the file one number from a counter shared by the whole process and records it in flat, in
// the partition and in all its ancestors. The number is taken once, before the loop, so every
// namespace agrees on the position.
void KHD_SDC_DIR_MODEL_UTILS::push_sld_sdc_entity_file_to_sdc_ordering(HDB_NAMESPACE& flat,
                                                                       KHD_PARTITION& partition,
                                                                       HDB_SOURCE_FILE* src_file) {
    if (src_file == nullptr)
        KHD_INTERNAL_ERROR("src_file != nullptr");
    const std::string& file = src_file->get_unmodified_filename();
    const std::string& library = src_file->get_library();
    const std::string& entity = src_file->get_entity();
    const int number = HDB_SDC_ORDER::s_curr_sld_order++;
    flat.set_sld_sdc_order(file, library, entity, number);
    for (KHD_PARTITION* p = &partition; p != nullptr; p = p->get_parent())
        namespace_of(*p).set_sld_sdc_order(file, library, entity, number);
}

// The SDC database models and the file lists.

void KHD_SDC_DIR_MODEL_UTILS::add_sdc_tcl_files_from_hdb(std::vector<KHD_SDC_FILE_INTERFACE>& files,
                                                         const HDB_NAMESPACE& ns, KHD_PARTITION* partition,
                                                         bool include_tcl) {
    for (auto it = ns.begin_source_file(); it != ns.end_source_file(); ++it) {
        HDB_SOURCE_FILE* file = *it;
        const bool type_ok =
            file->get_type() == k_sdc_file_type || (include_tcl && file->get_type() == k_tcl_file_type);
        // A partition contributes its entity files; a null partition, used for flat or a bare
        // namespace, contributes the files without an entity. The equality test covers both cases,
        // so the two sources do not overlap.
        if (type_ok && file->has_entity() == (partition != nullptr))
            files.emplace_back(file, partition);
    }
}

// Collects, refreshes the models, sorts, then dedupes. The sort must precede the dedupe, since the
// first entry in read order is the one that stays. nullopt means the model refresh failed, while
// an empty vector means no file qualified. ns is used just when there is no design.
std::optional<std::vector<KHD_SDC_FILE_INTERFACE>> KHD_SDC_DIR_MODEL_UTILS::get_sdc_files_in_design(
    const HDB_NAMESPACE* ns, bool dedupe, bool include_tcl) {
    std::vector<KHD_SDC_FILE_INTERFACE> files;
    const bool has_design = KHD_ROOT::get().has_design("");
    if (has_design) {
        KHD_DESIGN& design = the_design();
        std::stack<KHD_PARTITION*> pending;
        // The explicit stack walks parents before children and takes the last child first: with
        // children c1 and c2 the order is top, c2 and its subtree, then c1.
        pending.push(&design.get_top_partition());
        while (!pending.empty()) {
            KHD_PARTITION* partition = pending.top();
            pending.pop();
            add_sdc_tcl_files_from_hdb(files, namespace_of(*partition), partition, include_tcl);
            for (KHD_PARTITION& child : partition->children())
                pending.push(&child);
        }
        // Global files are appended after all partitions, so without the sort, or on equal
        // numbers, they follow the entity files.
        add_sdc_tcl_files_from_hdb(files, design.get_flat().get_hdb(), nullptr, include_tcl);
    } else if (ns != nullptr) {
        add_sdc_tcl_files_from_hdb(files, *ns, nullptr, include_tcl);
    }
    if (has_design && cfg_is_on("khd_sdc_database_model_reread", true) && !move_from_src_to_models())
        return std::nullopt;
    // The read-order table and the dedupe know a file by its path relative to the project, however the
    // settings wrote it.
    const std::string project = ACF_MANAGER::get_acf_manager()->get_project_path();
    auto order_name = [&](const KHD_SDC_FILE_INTERFACE& entry) {
        return HDB_NAMESPACE::convert_to_relative_path(FIO_PATH(entry.file->get_unmodified_filename()),
                                                       project);
    };
    if (has_design && cfg_is_on("khd_sdc_order_ea", true)) {
        const HDB_NAMESPACE& flat = the_design().get_flat().get_hdb();
        for (KHD_SDC_FILE_INTERFACE& entry : files)
            entry.order = flat.get_sdc_order(order_name(entry), entry.file->get_library(),
                                             entry.file->get_entity(), "");
        // A stable sort leaves entries with equal numbers in the order in which they were
        // collected, which keeps the result repeatable.
        std::stable_sort(files.begin(), files.end(),
                         [](const KHD_SDC_FILE_INTERFACE& a, const KHD_SDC_FILE_INTERFACE& b) {
                             return a.order < b.order;
                         });
    }
    if (dedupe) {
        std::vector<KHD_SDC_FILE_INTERFACE> kept;
        kept.reserve(files.size());
        std::set<std::pair<std::string, std::string>> seen;  // library, file
        for (const KHD_SDC_FILE_INTERFACE& entry : files) {
            std::string shared, once;
            // A global file is read once by nature. An entity file counts as read-once if it
            // carries both the shared and the read-once argument; with one of them it is kept for
            // each entity.
            const bool read_once = !entry.file->has_entity() ||
                                   (entry.file->get_argument_value(ACF_ARGUMENT_TYPE_SHARED, &shared) &&
                                    entry.file->get_argument_value(ACF_ARGUMENT_TYPE_READ_ONCE, &once));
            // Each entry is recorded in seen, even one that is not read-once. So if an ordinary
            // entity entry for a.sdc comes first, a later global a.sdc of the same library is
            // dropped; in the opposite order both are kept.
            const bool first = seen.emplace(entry.file->get_library(), order_name(entry)).second;
            if (read_once && !first)
                continue;
            kept.push_back(entry);
        }
        files = std::move(kept);
    }
    if (cfg_is_on("khd_sdc_read_order_debug", false)) {
        khd_debug_printf(2,
                         "KHD_SDC_DIR_MODEL_UTILS::get_sdc_files_in_design: order of files in list START:");
        for (const KHD_SDC_FILE_INTERFACE& entry : files)
            khd_debug_printf(2, "%s", entry.file->get_unmodified_filename().c_str());
        khd_debug_printf(2, "KHD_SDC_DIR_MODEL_UTILS::get_sdc_files_in_design: order of files in list END:");
    }
    return files;
}

// Returns a model that is ready to be filled, either new or emptied. A null result is no failure:
// it says a model exists and reset was not asked for, so the caller must leave its contents alone.
KHD_SDC_DATABASE_MODEL* KHD_SDC_DIR_MODEL_UTILS::get_or_create_sdc_database_model(KHD_PARTITION& partition,
                                                                                  bool reset) {
    khd_debug_printf(3, "Getting KHD_SDC_DATABASE_MODEL for partition %s", partition.get_vlnv().name.c_str());
    KDB_STATE& state = kdb_state_of(partition);
    KDB_PATH path = state.get_path();
    path.set_model(KHD_SDC_DATABASE_MODEL::s_model_type_string);
    KDB_MODEL* model = state.get_model(KHD_SDC_DATABASE_MODEL::s_model_type_string, false);
    if (model != nullptr && reset) {
        khd_debug_printf(3, "SDC RamDisk already exists for partition %s. Resetting...",
                         partition.get_partition_name().c_str());
        if (auto* sdc = dynamic_cast<KHD_SDC_DATABASE_MODEL*>(model)) {
            KHD_SDC_MODEL_LOCK lock(*sdc);
            sdc->reset_model(true);
        }
    } else if (model != nullptr) {
        khd_debug_printf(3, "SDC RamDisk already exists for partition %s. Skipping...",
                         partition.get_partition_name().c_str());
        return nullptr;
    } else {
        KDB_SERVICE* service = KHD_ROOT::get().get_kdb_service();
        KHD_ASSERT(service != nullptr);
        model =
            service->create_model(KHD_SDC_DATABASE_MODEL::s_model_type_string, path, KDB_MODEL_TRAIT_INCLUDE);
    }
    // Checks the model from either path, reused or new, by C++ class and by its type string before
    // it is handed out as an SDC model.
    auto* sdc_model = dynamic_cast<KHD_SDC_DATABASE_MODEL*>(model);
    if (sdc_model == nullptr || model->get_type() != KHD_SDC_DATABASE_MODEL::s_model_type_string)
        KHD_INTERNAL_ERROR("sdc_model");
    return sdc_model;
}

// Refills the models from the entity source files on disk. Ordinary partitions are reset first, so
// files dropped from the settings vanish from the model too. A failed add_file makes the result
// false, but the remaining files and partitions are still processed.
bool KHD_SDC_DIR_MODEL_UTILS::move_from_src_to_models() {
    const std::string project = ACF_MANAGER::get_acf_manager()->get_project_path();
    khd_debug_printf(
        3,
        "Copying SDC/TCL_ENTITY files into KHD_SDC_DATABASE_MODELs. Resolving relative paths using "
        "project path \"%s\"",
        project.c_str());
    bool result = true;
    for (KHD_PARTITION& partition : the_design().get_partitions()) {
        KDB_STATE& state = kdb_state_of(partition);
        const bool preserved = state.get_sdc_preserved();
        // With the derived option set, an existing model is left untouched because the call below
        // returns null; a model that does not exist yet is created and filled.
        const bool reset = !partition.has_derived_option_1813() && !preserved;
        // A preserved partition keeps the files it came with; one that came without a model has none,
        // and none is made up for it.
        if (preserved && state.get_model(KHD_SDC_DATABASE_MODEL::s_model_type_string, false) == nullptr) {
            khd_debug_printf(3, "No SDC RamDisk for preserved partition %s. Skipping...",
                             partition.get_partition_name().c_str());
            continue;
        }
        KHD_SDC_DATABASE_MODEL* model = get_or_create_sdc_database_model(partition, reset);
        if (model == nullptr)
            continue;
        const HDB_NAMESPACE& ns = namespace_of(partition);
        for (auto it = ns.begin_source_file(); it != ns.end_source_file(); ++it) {
            const HDB_SOURCE_FILE& file = **it;
            if (!is_entity_constraint_file(file))
                continue;
            FIO_PATH full(file.get_unmodified_filename());
            // The project path is the base for relative names, so the existence test and the
            // stored path do not depend on the current directory.
            full.become_absolute(project);
            const std::string& fullpath = full.fullpath();
            if (FIO_FILE_SYSTEM::exists(fullpath)) {
                KHD_SDC_MODEL_LOCK lock(*model);
                if (!model->add_file(fullpath))
                    result = false;
            } else if (reported_missing_files().insert(fullpath).second) {
                khd_post_message(khd_msg_sdc_entity_file_missing(
                                     fullpath, file.get_type() == k_tcl_file_type ? "TCL" : "SDC"),
                                 nullptr);
            }
        }
        state.put_model(model);
    }
    return result;
}

// Needs a non-null partition whose state already holds an SDC model.
bool KHD_SDC_DIR_MODEL_UTILS::file_exists_in_sdc_database(KHD_PARTITION* partition, const std::string& path) {
    KHD_ASSERT(partition != nullptr);
    const KHD_SDC_DATABASE_MODEL& model = sdc_model_of(*partition);
    KHD_SDC_MODEL_LOCK lock(model);
    return model.file_exists(path);
}

std::optional<std::string> KHD_SDC_DIR_MODEL_UTILS::get_contents_of_sdc_file(const KHD_PARTITION& partition,
                                                                             const std::string& path) {
    require_hdb(partition);
    const KHD_SDC_DATABASE_MODEL& model = sdc_model_of(partition);
    KHD_SDC_MODEL_LOCK lock(model);
    return model.get_file_contents(path);
}

std::vector<std::string> KHD_SDC_DIR_MODEL_UTILS::get_list_of_sdc_files_from_partition(
    const KHD_PARTITION& partition) {
    require_hdb(partition);
    const KHD_SDC_DATABASE_MODEL& model = sdc_model_of(partition);
    KHD_SDC_MODEL_LOCK lock(model);
    return model.get_sdc_filepaths();
}

// Finds the source file whose name, resolved by the model, equals path, and returns its library
// and entity. path must therefore be in the model's absolute form, as
// get_list_of_sdc_files_from_partition supplies it to the export below. The first match wins;
// nullopt means none matched.
std::optional<std::pair<std::string, std::string>>
KHD_SDC_DIR_MODEL_UTILS::get_library_and_entity_from_sdc_entity_file(const KHD_PARTITION& partition,
                                                                     const std::string& path) {
    require_hdb(partition);
    const KHD_SDC_DATABASE_MODEL& model = sdc_model_of(partition);
    // Held over the whole search because the path conversion in the loop is a call on the model.
    KHD_SDC_MODEL_LOCK lock(model);
    const HDB_NAMESPACE& ns = namespace_of(partition);
    for (auto it = ns.begin_source_file(); it != ns.end_source_file(); ++it) {
        const HDB_SOURCE_FILE& file = **it;
        const std::optional<std::string> converted =
            model.convert_path_to_contextual_absolute_path(file.get_unmodified_filename());
        if (is_entity_constraint_file(file) && converted && *converted == path)
            return std::make_pair(file.get_library(), file.get_entity());
    }
    return std::nullopt;
}

// Returns pairs of path and entity for this partition, followed by those of its children,
// recursively. The helpers take and release the model's mutex themselves, so none is held here
// between calls.
std::vector<std::pair<std::string, std::string>> KHD_SDC_DIR_MODEL_UTILS::get_list_of_sdc_files_to_export(
    const KHD_PARTITION& partition, bool skip_root_recompilable) {
    std::vector<std::pair<std::string, std::string>> files;
    for (const std::string& path : get_list_of_sdc_files_from_partition(partition)) {
        const auto library_and_entity = get_library_and_entity_from_sdc_entity_file(partition, path);
        // A model file with no matching source file is still exported, with an empty entity name.
        files.emplace_back(path, library_and_entity ? library_and_entity->second : std::string());
    }
    for (const KHD_PARTITION& child : partition.children()) {
        // Skipping a child leaves out its whole subtree. The partition passed in by the caller is
        // not tested itself, so its own files are listed either way.
        if (skip_root_recompilable && child.is_root_recompilable())
            continue;
        for (auto& entry : get_list_of_sdc_files_to_export(child, skip_root_recompilable))
            files.push_back(std::move(entry));
    }
    return files;
}
