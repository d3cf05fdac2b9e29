/*
 * Holds the one process-wide root, which owns the named designs and starts the KDB service with
 * its model handlers. Initialising finds the open project, picks a KDB folder, starts the service
 * and then derives the legacy database folder; reset() takes this down so that another project can
 * follow. Project open and close notifications drive both ends, while create_design() and
 * get_revision_name() initialise on demand. Outside the debug form, a project must already be
 * open, or path, project and revision must all be given so that one can be opened for the duration
 * of the set-up.
 */
#include <cstdlib>
#include <memory>
#include <vector>

#include "atom_atmx.h"
#include "core_cfg_ini.h"
#include "core_fio.h"
#include "core_gen.h"
#include "core_msg.h"
#include "core_ntf.h"
#include "devstore_dbcm.h"
#include "devstore_dev.h"
#include "iofloor_fpp.h"
#include "khd_assert.h"
#include "khd_cli_impl.h"
#include "khd_design_sys.h"
#include "khd_design_utils_sys.h"
#include "khd_kdb_pdb_model_sys.h"
#include "khd_msg.h"
#include "khd_partition_sys.h"
#include "khd_state_sys.h"
#include "model/khd_root_impl.h"
#include "store_acf.h"
#include "store_cdb_mgr.h"
#include "store_cdb_re.h"
#include "store_cdb_sgate.h"
#include "store_hdb.h"
#include "store_idb.h"
#include "store_kcd.h"
#include "store_kdb.h"
#include "store_rdb.h"
#include "store_u2b2_cdb.h"
#include "sysrt_pjc.h"

namespace {

// Fallback for a negative "path_limit" setting as well as for a missing one.
constexpr int k_default_path_limit = 512;
// Message ids that initialize() disables in the default MSG_INDEX when khd_stoic is on.
constexpr unsigned k_stoic_suppressed_ids[] = {17863, 16579};

// Takes ownership: the message is gone on return, so callers pass a fresh one and keep no pointer
// to it.
void khd_post_and_delete(MSG_POST* message) {
    message->post();
    delete message;
}

}  // namespace

KHD_ROOT& KHD_ROOT::get() {
    // Built on the first call, once even if several threads race here, and destroyed at process
    // exit, when its destructor deletes the designs that are left.
    static KHD_ROOT_IMPL root;
    return root;
}

KHD_ROOT_IMPL::~KHD_ROOT_IMPL() {
    // destroy_design() erases the entry, so each pass starts again from begin() instead of
    // advancing an iterator that the erase has invalidated.
    while (!m_designs.empty())
        destroy_design(m_designs.begin()->first);
}

// Returns true only if this call opened the project, which tells initialize() that it must also
// close it. A project that was already open gives false too, so false alone does not mean that
// there is no project.
bool KHD_ROOT_IMPL::open_project(const std::string& path, const std::string& project,
                                 const std::string& revision, const std::string& family_override) {
    ACF_MANAGER* acf_mgr = ACF_MANAGER::get_acf_manager();
    if (path.empty() || project.empty() || revision.empty() || acf_mgr->is_project_open())
        return false;
    // Set ahead of open_project() so that the override is in place while the project is being
    // opened.
    if (!family_override.empty())
        acf_mgr->set_command_line_family_override(family_override);
    const bool opened = acf_mgr->open_project(path, project, revision, false, true, false, false, false,
                                              true) == ACF_MANAGER::LEGAL;
    msg_local_vdebug("KHD", 2, "%s project", opened ? "Successfully opened" : "Could not open");
    return opened;
}

bool KHD_ROOT_IMPL::initialize(const std::string& path, const std::string& project,
                               const std::string& revision, const std::string& family_override) {
    GEN_PROFILER profiler("KHD", "KHD_ROOT_IMPL::initialize", "Databases");
    msg_local_vdebug("KHD", 2, "Initializing KHD with path:proj:rev = %s:%s:%s", path.c_str(),
                     project.c_str(), revision.c_str());
    // A debug set-up is dropped before the real one, since set_up() would otherwise raise an error
    // on the differing revision name or path. Designs would be deleted under their users by this,
    // so their presence is an error. reset() clears m_forced_on, hence the line that restores it.
    if (m_forced_on) {
        if (!m_designs.empty())
            KHD_INTERNAL_ERROR("Can't reinitialize after creating a design");
        reset();
        m_forced_on = true;
    }

    ACF_MANAGER* acf_mgr = ACF_MANAGER::get_acf_manager();
    const bool opened_here = open_project(path, project, revision, family_override);
    // Asks the manager rather than opened_here, because a project opened earlier by someone else
    // serves just as well.
    if (!acf_mgr->is_project_open()) {
        msg_local_vdebug("KHD", 2, "Cannot initialize KHD before the project is open");
        return false;
    }

    const DEV_FAMILY_ENUM family = acf_mgr->get_project_family_enum();
    // An unsupported family only posts a message, and set-up goes on. The environment variable
    // counts by being present, whatever its value, so setting it to 0 turns the message on as
    // well.
    if (!DEV_FAMILY_MANAGER().test_trait_of(family, DEV_FAMILY_TRAIT_SUPPORTS_KHD) &&
        (cfg_is_on("KHD_ERROR_ON_UNSUPPORTED_FAMILY") ||
         std::getenv("KHD_ERROR_ON_UNSUPPORTED_FAMILY") != nullptr))
        khd_post_and_delete(khd_msg_khd_forced_on_unsupported_family());
    msg_local_vdebug("KHD", 2, "initialize: KHD is ENABLED");

    const std::string kdb_folder = get_kdb_folder_option();
    // The revision name and path come from the manager, not from the arguments, which may be empty
    // or differ from the project that is already open.
    const bool result =
        set_up(acf_mgr->get_active_revision_name(), acf_mgr->get_active_revision_path(), kdb_folder);
    hdb_set_simple_name_mode();
    if (cfg_is_on("khd_stoic"))
        for (unsigned id : k_stoic_suppressed_ids)
            MSG_INDEX::get_default_index()->set_enabled(id, 0);
    // A failed set-up still counts as initialised; the design then meets its missing service.
    m_initialized = true;
    // Closing waits until here because the folder option and set_up() read the active revision
    // from the manager. A project that the caller had open stays open.
    if (opened_here)
        acf_mgr->close_project(false);
    return result;
}

// Without an active revision the name passed on is empty, so open_project() declines and the call
// succeeds only if a project is open already.
bool KHD_ROOT_IMPL::initialize(const PJC_PROJECT& project) {
    const PJC_REVISION* revision = project.get_active_revision();
    FIO_PATH directory(FIO_PATH(project.get_path()).directory());
    directory.become_absolute("");
    return initialize(directory.fullpath(), project.get_name(),
                      revision != nullptr ? revision->get_name() : "", "");
}

// The command line wins over the project's own assignment, and more than one command-line value is
// an error. An empty result tells set_up() to use the default folder beside the project.
std::string KHD_ROOT_IMPL::get_kdb_folder_option() const {
    ACF_MANAGER* acf_mgr = ACF_MANAGER::get_acf_manager();
    const bool revision_files = acf_mgr->check_for_revision_files(acf_mgr->get_active_revision_path());
    const std::vector<std::string> values = KHD_CLI_IMPL::get_instance().get_values("kdb_path");
    if (values.size() > 1)
        KHD_INTERNAL_ERROR("Multiple --kdb_path given and only one is expected!");
    if (values.size() == 1)
        return values.front();
    if (!revision_files)
        return {};
    KHD_ASSERT(acf_mgr->is_project_open());
    // The lock is taken, and later released, only if nobody holds one; an existing read or write
    // lock is left as it was found.
    const bool take_lock = !acf_mgr->is_read_locked() && !acf_mgr->is_write_locked();
    if (take_lock)
        acf_mgr->read_lock();
    ACF_MGR_INPUT_PARAMETERS params;
    params.set_variable_type(ACF_VARIABLE_TYPE_KDB_PATH);
    std::string folder;
    if (const ACF_ASSIGNMENT* assignment = acf_mgr->get_global_assignment_ptr(params))
        folder = assignment->get_value();
    if (take_lock)
        acf_mgr->read_unlock();
    return folder;
}

bool KHD_ROOT_IMPL::set_up(const std::string& revision_name, const std::string& project_path,
                           const std::string& kdb_folder) {
    // Repeating the same revision and path is a no-op that returns true, so a second open
    // notification starts no second service. Any other pair needs a reset() first. The flag is set
    // by the callers after this method returns, not here.
    if (m_initialized) {
        if (revision_name != m_revision_name)
            KHD_INTERNAL_ERROR(
                "KHD was previously initialized with revision %s, but is now being reinitialized with "
                "revision %s",
                m_revision_name.c_str(), revision_name.c_str());
        if (project_path == m_project_path)
            return true;
        KHD_INTERNAL_ERROR(
            "KHD was previously initialized with path %s, but is now being reinitialized with path %s",
            m_project_path.c_str(), project_path.c_str());
    }
    m_revision_name = revision_name;
    m_project_path = project_path;

    FIO_PATH project_dir(FIO_PATH(project_path).directory());
    project_dir.become_absolute("");
    // No folder given means GEN_KDB_DIR_NAME in the project's directory; a relative folder is made
    // absolute before use.
    FIO_PATH folder = kdb_folder.empty() ? project_dir.joined(GEN_KDB_DIR_NAME) : FIO_PATH(kdb_folder);
    folder.become_absolute("");
    msg_local_vdebug("KHD", 2, "Setting kdb folder to %s", folder.fullpath().c_str());
    FIO_FILE_SYSTEM::remove_temp_files(folder, 300, nullptr);
    // A folder the user named is made only where its parent is: a mistyped path is not made, with its
    // parents, on a guess.
    if (!kdb_folder.empty() && !FIO_FILE_SYSTEM::is_directory(folder) &&
        !FIO_FILE_SYSTEM::is_directory(FIO_PATH(folder.directory()))) {
        khd_post_and_delete(khd_msg_failed_to_create_directory(folder.fullpath()));
        return false;
    }

    // The service must be running before the legacy folder is worked out, because that path and
    // the report path below are both asked of m_kdb.
    if (!start_kdb_service(folder.fullpath(), revision_name))
        return false;

    FIO_PATH legacy = cfg_is_on("khd_set_legacy_db_path_to_kdb", true)
                          ? project_dir.joined(GEN_KDB_DIR_NAME).joined(m_kdb->get_path("").as_string())
                          : project_dir.joined(GEN_DB_DIR_NAME);
    msg_local_vdebug("KHD", 2, "Setting legacy db folder to %s", legacy.fullpath().c_str());
    FIO_FILE_SYSTEM::remove_temp_files(legacy, 300, nullptr);
    gen_set_db_dir_path(legacy.fullpath());

    RDB_REPORT::set_kdb_path(KDB_PATH(m_kdb->get_vlnv(revision_name)));
    return true;
}

bool KHD_ROOT_IMPL::start_kdb_service(const std::string& folder, const std::string& revision_name) {
    // A second start without a reset() would overwrite the pointer to the running service.
    KHD_ASSERT(m_kdb == 0);
    int path_limit = cfg_get_int_value("path_limit", k_default_path_limit);
    if (path_limit < 0)
        path_limit = k_default_path_limit;
    // The limit itself is allowed: with 512, a folder of 512 characters passes and one of 513 is
    // refused. A configured -1 becomes 512 above, while 0 stays 0 and refuses any non-empty
    // folder.
    if (folder.size() > static_cast<size_t>(path_limit)) {
        khd_post_and_delete(khd_msg_base_path_too_long(static_cast<int>(folder.size()), path_limit, folder));
        return false;
    }
    std::unique_ptr<KDB_SERVICE> kdb = kdb_start_service("default", folder, !m_forced_on);
    // The raw pointer is kept for later calls, as the unique_ptr itself is handed to
    // kdb_set_default_service() below.
    m_kdb = kdb.get();
    if (m_kdb != nullptr) {
        msg_local_vdebug("KHD", 2, "Setting default KDB library to %s", revision_name.c_str());
        m_kdb->set_default_library(revision_name);

        // Registered first, with an empty list, because the handlers that follow name its type in
        // theirs. The atom traits handler also names the atom type, so the atom handler has to
        // exist before it.
        auto* hdb_handler = new HDB_MODEL_HANDLER();
        m_kdb->register_handler(hdb_handler, {});
        const std::vector<std::string> h = {hdb_handler->name_of_handled_type()};
        m_kdb->register_handler(new KDB_IP_MODEL_HANDLER(), h);
        m_kdb->register_handler(new CDB_CHIP_MODEL_HANDLER(), h);
        m_kdb->register_handler(new DBCM_MODEL_HANDLER(), h);
        m_kdb->register_handler(new DBCM_CHIPX_MODEL_HANDLER(), h);
        m_kdb->register_handler(new DBCM_DEVICE_MODEL_HANDLER(), h);
        m_kdb->register_handler(new FPP_PLACEMENT_STATE_MODEL_HANDLER(), h);
        auto* atom_handler = new ATMX_ATOM_MODEL_HANDLER();
        m_kdb->register_handler(atom_handler, h);
        m_kdb->register_handler(new ATMX_ATOM_TRAITS_MODEL_HANDLER(),
                                {atom_handler->name_of_handled_type(), h[0]});
        m_kdb->register_handler(new U2B2_MAPPING_MODEL_HANDLER(), h);
        m_kdb->register_handler(new CDB_ROUTING_MODEL_HANDLER(), h);
        m_kdb->register_handler(new RDB_MODEL_HANDLER(), h);
        m_kdb->register_handler(new KDB_DIRECTORY_MODEL_HANDLER(), h);
        m_kdb->register_handler(new IDB_MODEL_HANDLER(), h);
        m_kdb->register_handler(new CDB_SGATE_MODEL_HANDLER(), h);
        m_kdb->register_handler(new KHD_SDC_DATABASE_MODEL_HANDLER(), h);
        m_kdb->register_handler(new KHD_SOURCE_DATABASE_MODEL_HANDLER(), h);
        m_kdb->register_handler(new CDB_SGATE_RECONSTRUCT_ENTRY_MODEL_HANDLER(), h);
        m_kdb->register_handler(new CDB_SGATE_RECONSTRUCT_HDB_INFO_MODEL_HANDLER(), h);
        m_kdb->register_handler(new KDB_PDB_MODEL_HANDLER<CDB_CONSTRAINTS_DB, 0>("constraints"), h);
    }
    // Also reached when the start failed, in which case the pointer passed is empty and the method
    // returns false.
    kdb_set_default_service(kdb);
    return m_kdb != nullptr;
}

// Needs no open project. m_forced_on is set before set_up() because start_kdb_service() reads it,
// and it makes a later initialize() discard this set-up.
bool KHD_ROOT_IMPL::debug_initialize(const std::string& revision_name, const std::string& project_path) {
    m_forced_on = true;
    msg_local_vdebug("KHD", 2, "debug_initialize (force-on version): KHD is ENABLED");
    const bool result = set_up(revision_name, project_path, "");
    m_initialized = true;
    return result;
}

bool KHD_ROOT_IMPL::debug_initialize() {
    return debug_initialize("<debug>", "test_data/");
}

// The empty arguments open nothing, so this works only on a project that is already open. True
// means that set-up was attempted, not that it succeeded: get_kdb_service() can still be null.
bool KHD_ROOT_IMPL::ensure_initialized() {
    if (!m_initialized)
        initialize("", "", "", "");
    return m_initialized;
}

const std::string& KHD_ROOT_IMPL::get_revision_name() {
    if (!ensure_initialized())
        KHD_INTERNAL_ERROR("Can't get revision name if KHD is not initialized");
    return m_revision_name;
}

bool KHD_ROOT_IMPL::has_design(const std::string& name) {
    return !m_designs.empty() && m_designs.count(name) != 0;
}

// The root owns the returned design; callers release it through destroy_design() or reset(), not
// with delete. A name can be reused only after its design was destroyed.
KHD_DESIGN* KHD_ROOT_IMPL::create_design(const std::string& name) {
    const bool is_initialized = ensure_initialized();
    KHD_ASSERT(is_initialized);
    msg_local_vdebug("KHD", 2, "Creating design %s", name.c_str());
    if (m_designs.count(name) != 0)
        KHD_INTERNAL_ERROR("Design \"%s\" already exists!", name.c_str());
    KHD_DESIGN* design = KHD_DESIGN::create();
    KHD_ASSERT(design);
    m_designs.emplace(name, design);
    return design;
}

// An unknown name is an internal error, not a null result, so callers that are unsure ask
// has_design() first.
KHD_DESIGN* KHD_ROOT_IMPL::get_design(const std::string& name) {
    auto it = m_designs.find(name);
    if (it == m_designs.end())
        KHD_INTERNAL_ERROR("Unknown design \"%s\"", name.c_str());
    return it->second;
}

// An unknown name is an error, except for the empty name, which is ignored if no such design
// exists.
void KHD_ROOT_IMPL::destroy_design(const std::string& name) {
    GEN_PROFILER profiler("KHD", "KHD_ROOT_IMPL::destroy_design", "Databases");
    msg_local_vdebug("KHD", 2, "Destroying design %s", name.c_str());
    auto it = m_designs.find(name);
    if (it == m_designs.end()) {
        if (!name.empty())
            KHD_INTERNAL_ERROR("Unknown design \"%s\"", name.c_str());
        return;
    }
    KHD_DESIGN* design = it->second;
    // The destructor passes the map's own key as name, so name dangles after this erase and must
    // not be read below it. Erasing before the delete also keeps the map free of a pointer to a
    // dying design.
    m_designs.erase(it);
    delete design;
}

// Every pointer obtained from create_design(), get_design() or get_kdb_service() is invalid
// afterwards.
void KHD_ROOT_IMPL::reset() {
    msg_local_vdebug("KHD", 2, "Resetting KHD");
    // Designs are deleted while the service is still running, and the service is taken down after
    // them.
    for (auto& [name, design] : m_designs)
        delete design;
    m_designs.clear();
    if (m_kdb != nullptr) {
        // Installs an empty pointer as the default service; whatever the call leaves in previous
        // is destroyed before m_kdb is cleared.
        std::unique_ptr<KDB_SERVICE> previous;
        kdb_set_default_service(previous);
        previous.reset();
        m_kdb = nullptr;
    }
    // With this cleared, set_up() accepts a different revision and path. The old strings stay in
    // their members until it overwrites them.
    m_initialized = false;
    m_forced_on = false;
    KHD_CLI_IMPL::get_instance().clear();
    // The project's IP files are read again for the next project.
    KHD_UTILS::reset_project_ip_files();
    hdb_reset_simple_name_mode();
}

// Works on the design with the empty name, which must already exist, since get_design() raises an
// error otherwise.
extern "C" CDB_ATOM_NETLIST* khd_root_netlist_factory() {
    return &KHD_ROOT::get()
                .get_design("")
                ->get_top_partition()
                .get_state(KHD_PARTITION::s_unspecified)
                .get_netlist();
}

// ---- project notifications ----

int KHD_NTF_HANDLER::ntf_msg_notify_project_open(uint64_t) {
    KHD_ROOT::get().initialize("", "", "", "");
    return 1;
}

int KHD_NTF_HANDLER::ntf_msg_notify_project_close(uint64_t) {
    KHD_ROOT::get().reset();
    return 1;
}

KHD_NTFQ_NOTIFY_TARGET::KHD_NTFQ_NOTIFY_TARGET() = default;
KHD_NTFQ_NOTIFY_TARGET::~KHD_NTFQ_NOTIFY_TARGET() = default;

const NTFQ_NOTIFY_MAP* KHD_NTFQ_NOTIFY_TARGET::get_base_notify_map() {
    return NTFQ_NOTIFY_TARGET::get_base_notify_map();
}

const NTFQ_NOTIFY_MAP* KHD_NTFQ_NOTIFY_TARGET::get_notify_map() const {
    return &m_notify_map;
}

// The integer carries a pointer to a NTFQ_PROJECT_RECORD. Zero, or a record without a project, is
// turned down before the root is touched; the record's project is otherwise not used, as
// initialize() asks the manager.
bool KHD_NTFQ_NOTIFY_TARGET::ntfq_msg_notify_project_open(uint64_t data, bool) {
    if (data == 0 || reinterpret_cast<const NTFQ_PROJECT_RECORD*>(data)->project == nullptr)
        return false;
    KHD_ROOT::get().initialize("", "", "", "");
    return true;
}

bool KHD_NTFQ_NOTIFY_TARGET::ntfq_msg_post_notify_project_close(uint64_t, bool) {
    KHD_ROOT::get().reset();
    return true;
}
