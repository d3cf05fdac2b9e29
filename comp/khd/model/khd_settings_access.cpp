// Settings assignment access for the design model.
#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>

#include "core_msg.h"
#include "khd_assert.h"
#include "khd_design_utils_sys.h"
#include "khd_msg.h"
#include "khd_partition_sys.h"
#include "store_hdb.h"

namespace {

// Holds the revision read lock for a query when nobody held a lock before it.
class KHD_ACF_READ_SCOPE {
  public:
    KHD_ACF_READ_SCOPE() {
        ACF_MANAGER* acf_manager = ACF_MANAGER::get_acf_manager();
        KHD_ASSERT(acf_manager);
        m_acf_manager = acf_manager;
        if (!is_locked()) {
            m_acf_manager->read_lock(true);
            m_took_lock = true;
        }
        // Looks again after the attempt, so that a query never runs unnoticed without a lock.
        if (!is_locked())
            MSG_INTERNAL_ERROR::report("Could not obtain the ACF_MANAGER's read_lock.", "KHD", khd_unit_path,
                                       __LINE__);
    }
    // Releases only a lock that this scope took, so scopes can nest and a caller's own lock
    // survives them.
    ~KHD_ACF_READ_SCOPE() {
        if (m_took_lock) {
            ACF_MANAGER* acf_manager = m_acf_manager;
            KHD_ASSERT(acf_manager != nullptr);
            acf_manager->read_unlock();
        }
    }
    KHD_ACF_READ_SCOPE(const KHD_ACF_READ_SCOPE&) = delete;
    KHD_ACF_READ_SCOPE& operator=(const KHD_ACF_READ_SCOPE&) = delete;

    ACF_MANAGER& manager() const { return *m_acf_manager; }

  private:
    // A write lock counts as well: its holder can query without a read lock on top.
    bool is_locked() const { return m_acf_manager->is_read_locked() || m_acf_manager->is_write_locked(); }

    ACF_MANAGER* m_acf_manager = nullptr;
    bool m_took_lock = false;
};

// Ties the query to the top-level entity. Instance lookups then narrow it with set_to().
ACF_MGR_INPUT_PARAMETERS make_query(const ACF_MANAGER& acf_manager, ACF_VARIABLE_TYPE_ENUM type) {
    ACF_MGR_INPUT_PARAMETERS query;
    query.reset();
    query.set_variable_type(type);
    query.set_variable_string(acf_get_variable_user_name(type));
    query.set_entity_name(acf_manager.get_top_level_entity_name(), true);
    return query;
}

// A text shorter than the prefix does not match, and an empty prefix matches everything.
bool starts_with(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

bool is_word_char(char c) {
    // The cast matters because isalnum() is undefined for negative char values, which bytes above
    // 127 can be.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// The path without entity or library qualifiers: every run of word characters followed by ":".
std::string strip_qualifiers(std::string path) {
    // For "top|lib:ent:inst" the scan keeps "top", removes "lib:" and then "ent:", and returns
    // "top|inst".
    size_t i = 0;
    while (i < path.size()) {
        if (!is_word_char(path[i])) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < path.size() && is_word_char(path[end]))
            ++end;
        // After an erase i stays put, since the next run has moved to that position; this is how
        // chained qualifiers all go.
        if (end < path.size() && path[end] == ':')
            path.erase(i, end + 1 - i);
        else
            i = end;
    }
    return path;
}

// The root's own path comes back empty, while assignments name it "|".
std::string short_hpath_or_root(const HDB_INSTANCE_NAME* instance_name, HDB_HPATH_FORMAT_TYPE format) {
    std::string hpath = instance_name->get_short_hpath(format);
    return hpath.empty() ? "|" : hpath;
}

// The project's existing IP files, read on first use after each reset.
struct KHD_IP_FILE_CACHE {
    std::mutex mutex;
    // Null means not read yet; an empty vector means read with nothing found, and is not read
    // again.
    std::unique_ptr<std::vector<FIO_PATH>> files;
};

KHD_IP_FILE_CACHE& ip_file_cache() {
    static KHD_IP_FILE_CACHE cache;
    return cache;
}

std::vector<FIO_PATH> read_project_ip_files() {
    ACF_ASSIGNMENT_LIST assignments;
    {
        KHD_ACF_READ_SCOPE lock;
        ACF_MGR_INPUT_PARAMETERS query;
        query.set_variable_type(ACF_VARIABLE_TYPE_IP_FILE);
        lock.manager().get_global_assignment_coll(query, &assignments);
    }
    std::vector<FIO_PATH> files;
    for (const ACF_ASSIGNMENT* assignment : assignments) {
        FIO_PATH file(assignment->get_value());
        // Files that do not exist at this moment are left out for as long as the cache lives.
        if (FIO_FILE_SYSTEM::exists(file))
            files.push_back(file);
    }
    return files;
}

}  // namespace

namespace KHD_UTILS {

// The lock covers the lookup only. A caller that wants it held while it uses the result takes it
// beforehand, and the scope then leaves that lock in place.
ACF_ASSIGNMENT* get_acf_global_assignment(ACF_VARIABLE_TYPE_ENUM type) {
    KHD_ACF_READ_SCOPE lock;
    ACF_MGR_INPUT_PARAMETERS query = make_query(lock.manager(), type);
    return lock.manager().get_global_assignment_ptr(query);
}

ACF_ASSIGNMENT* get_acf_instance_assignment(ACF_VARIABLE_TYPE_ENUM type, const std::string& hpath) {
    KHD_ACF_READ_SCOPE lock;
    ACF_MGR_INPUT_PARAMETERS query = make_query(lock.manager(), type);
    query.set_to(hpath);
    return lock.manager().get_instance_assignment_ptr(query);
}

// Tries the two path formats in turn; an assignment found under the first hides one under the
// second.
ACF_ASSIGNMENT* get_acf_instance_assignment(ACF_VARIABLE_TYPE_ENUM type,
                                            const HDB_INSTANCE_NAME* instance_name) {
    if (ACF_ASSIGNMENT* found =
            get_acf_instance_assignment(type, short_hpath_or_root(instance_name, HDB_HPATH_FORMAT_1)))
        return found;
    return get_acf_instance_assignment(type, short_hpath_or_root(instance_name, HDB_HPATH_FORMAT_2));
}

ACF_ASSIGNMENT_LIST get_acf_instance_assignments(ACF_VARIABLE_TYPE_ENUM type) {
    KHD_ACF_READ_SCOPE lock;
    ACF_MGR_INPUT_PARAMETERS query = make_query(lock.manager(), type);
    ACF_ASSIGNMENT_LIST assignments;
    lock.manager().get_instance_assignment_coll(query, &assignments);
    return assignments;
}

std::vector<HDB_ASSIGNMENT*> get_all_partition_assignments(HDB_MODEL& model) {
    std::vector<HDB_OPTION*> options;
    model.get_namespace()->get_all_generated_options(ACF_VARIABLE_TYPE_PARTITION, &options, false);
    std::vector<HDB_ASSIGNMENT*> assignments;
    for (const HDB_OPTION* option : options) {
        HDB_ASSIGNMENT* assignment = option->get_assignment();
        KHD_ASSERT(assignment);
        // Assignments without a target are skipped, as they name no partition.
        if (!assignment->get_target_str().empty())
            assignments.push_back(assignment);
    }
    return assignments;
}

// More than a query: the first match also posts an error message. The root is below nothing and
// returns false at once.
bool is_below_preserved_partition(const std::string& hpath) {
    if (hpath.empty() || hpath == "|")
        return false;
    const ACF_ASSIGNMENT_LIST preserves = get_acf_instance_assignments(ACF_VARIABLE_TYPE_PRESERVE);
    const std::string child_hpath = strip_qualifiers(hpath);
    for (const ACF_ASSIGNMENT* preserve : preserves) {
        const char* target = preserve->get_target();
        const std::string parent_hpath = strip_qualifiers(target ? target : "");
        // The added "|" makes the match end at a whole path element: a target "a|b" covers
        // "a|b|c", but neither "a|bc" nor "a|b" itself. A preserved root covers every other path.
        if (parent_hpath != "|" && !starts_with(child_hpath, parent_hpath + "|"))
            continue;
        msg_local_vdebug("KHD", 2, "Found child_hpath: %s starts parent_path: %s", child_hpath.c_str(),
                         parent_hpath.c_str());
        std::unique_ptr<MSG_E> error(
            khd_msg_import_kdb_under_preserve_partition(target ? target : "", hpath));
        error->set_report(nullptr);
        error->post();
        return true;
    }
    return false;
}

bool has_no_child_partition(const std::string& hpath) {
    // The separator keeps siblings out: for "a|b", a target "a|b|c" counts as a child and "a|bc"
    // does not.
    const std::string below = hpath + "|";
    for (const ACF_ASSIGNMENT* partition : get_acf_instance_assignments(ACF_VARIABLE_TYPE_PARTITION)) {
        const char* target = partition->get_target();
        if (target != nullptr && starts_with(target, below))
            return false;
    }
    return true;
}

bool root_has_kdb_file_partition() {
    const ACF_ASSIGNMENT* kdb_file =
        get_acf_instance_assignment(ACF_VARIABLE_TYPE_KDB_FILE_PARTITION, std::string("|"));
    if (kdb_file == nullptr)
        return false;
    std::string extension = FIO_PATH(kdb_file->get_unmodified_value()).extension();
    // Lower-casing makes the test ignore case, so an extension of "KDB" also counts.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == "kdb";
}

boost::optional<FIO_PATH> find_project_ip_file(const std::string& path) {
    KHD_IP_FILE_CACHE& cache = ip_file_cache();
    // Held across the first read, so that two threads do not both read the list. The mutex is not
    // recursive, so nothing called from here may come back to this function or to
    // reset_project_ip_files().
    std::lock_guard<std::mutex> guard(cache.mutex);
    if (!cache.files)
        cache.files = std::make_unique<std::vector<FIO_PATH>>(read_project_ip_files());
    // Only the file name is compared, not the directory: "x/core.ip" finds "ip/core.ip". With
    // equal names the first assignment wins. The result is a copy and stays valid after the cache
    // is reset.
    const std::string name = FIO_PATH(path).filename();
    for (const FIO_PATH& file : *cache.files)
        if (file.filename() == name)
            return file;
    return boost::none;
}

void update_vlnv_in_partition_hierarchy_assignment(KHD_PARTITION& partition, const std::string& vlnv) {
    const HDB_INSTANCE_NAME* root = partition.get_instance_name();
    msg_local_vdebug(
        "KHD", 2,
        "KHD_DATABASE_UTILS::update_vlnv_in_partition_hierarchy_assignment partition(%s) new_vlnv(%s)",
        root->get_short_hpath(HDB_HPATH_FORMAT_0).c_str(), vlnv.c_str());
    // The partition must already have a partition assignment; this changes its value and does not
    // create one.
    const HDB_OPTION* option = HDB_OPTION::get_option(root, ACF_VARIABLE_TYPE_PARTITION, true, 4);
    KHD_ASSERT(option);
    HDB_ASSIGNMENT* assignment = option->get_assignment();
    KHD_ASSERT(assignment);
    assignment->set_value(vlnv, nullptr);
}

// Called from KHD_ROOT_IMPL::reset(), so that one project's files are not offered to the next; the
// following lookup reads them afresh.
void reset_project_ip_files() {
    KHD_IP_FILE_CACHE& cache = ip_file_cache();
    std::lock_guard<std::mutex> guard(cache.mutex);
    cache.files.reset();
}

}  // namespace KHD_UTILS
