/*
 * Maintains the tree of partitions in a design. Each partition is owned by m_partitions under its
 * ID, found by path through m_partition_ids, and tied to its parent and siblings by pointers, so
 * creating or removing one has to update all three. Discovery turns PARTITION assignments into
 * partitions in path order, and lookups by instance name climb the path to the nearest registered
 * partition. Relinking moves the partitions' instance names between the flat namespace and the top
 * partition's. A separate checker creates partitions without rearranging the tree and afterwards
 * compares recorded parents with the paths.
 */
#include <algorithm>
#include <exception>
#include <ostream>
#include <vector>

#include <boost/range/adaptor/indirected.hpp>
#include <boost/range/adaptor/map.hpp>

#include "core_cfg_ini.h"
#include "core_gen.h"
#include "core_msg.h"
#include "khd_assert.h"
#include "khd_design_impl.h"
#include "khd_root_sys.h"
#include "store_hdb.h"

namespace {

// Callers may write the root as "|", but m_partition_ids holds it under the empty string; the
// lookups translate.
const char* const k_root_path = "|";

std::string vlnv_text(const KDB_VLNV& vlnv) {
    return vlnv.vendor + "/" + vlnv.library + "/" + vlnv.name + "/" + vlnv.version;
}

}  // namespace

// Splits at slashes into vendor, library, name and version after dropping one leading slash.
// "/v/l/n" gives v, l and n and leaves version as KDB_VLNV sets it; in "v/l/n/1/x" the part after
// the fourth field is ignored.
KDB_VLNV khd_vlnv_from_path(const std::string& text) {
    std::string rest = text;
    if (!rest.empty() && rest.front() == '/')
        rest.erase(0, 1);
    std::string* fields[4];
    KDB_VLNV vlnv;
    fields[0] = &vlnv.vendor;
    fields[1] = &vlnv.library;
    fields[2] = &vlnv.name;
    fields[3] = &vlnv.version;
    size_t begin = 0;
    for (std::string* field : fields) {
        if (begin > rest.size())
            break;
        const size_t end = rest.find('/', begin);
        *field = rest.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        if (end == std::string::npos)
            break;
        begin = end + 1;
    }
    return vlnv;
}

// ---- construction ----

KHD_DESIGN* KHD_DESIGN::create() {
    return new KHD_DESIGN_IMPL();
}

// Without a KDB service m_db_utils stays null, and get_db_utils must not be called on such a
// design.
KHD_DESIGN_IMPL::KHD_DESIGN_IMPL() {
    if (KHD_ROOT::get().get_kdb_service() != nullptr)
        m_db_utils = std::make_unique<KHD_DATABASE_UTILS>(*this);
}

KHD_DESIGN_IMPL::~KHD_DESIGN_IMPL() {
    // The design is unloaded while its partitions still exist, then the partitions are deleted,
    // and the utilities, which were given this design, go last.
    if (m_db_utils)
        m_db_utils->unload_design();
    GEN_PROFILER profiler("KHD", "KHD_DESIGN_IMPL::reset", "Databases");
    for (auto& [id, partition] : m_partitions)
        delete partition;
    m_partitions.clear();
    m_db_utils.reset();
}

KDB_SERVICE* KHD_DESIGN_IMPL::get_kdb_service() {
    KDB_SERVICE* kdb = KHD_ROOT::get().get_kdb_service();
    KHD_ASSERT(kdb);
    return kdb;
}

KHD_DATABASE_UTILS& KHD_DESIGN_IMPL::get_db_utils() {
    KHD_ASSERT(m_db_utils);
    return *m_db_utils;
}

// ---- lookups ----

KHD_PARTITION_IMPL* KHD_DESIGN_IMPL::find_registered_partition(int id) const {
    // An unknown ID is an internal error, not a null result, so callers dereference the pointer
    // without a test.
    auto it = m_partitions.find(id);
    if (it == m_partitions.end())
        KHD_INTERNAL_ERROR("Couldn't find partition with ID: %d", id);
    KHD_PARTITION_IMPL* p = it->second;
    KHD_ASSERT(p);
    return p;
}

KHD_PARTITION& KHD_DESIGN_IMPL::get_partition(int id) {
    return *find_registered_partition(id);
}

const KHD_PARTITION& KHD_DESIGN_IMPL::get_partition(int id) const {
    return *find_registered_partition(id);
}

const KHD_PARTITION& KHD_DESIGN_IMPL::get_partition(const std::string& hpath) const {
    const std::string key = hpath == k_root_path ? std::string() : hpath;
    auto it = m_partition_ids.find(key);
    if (it == m_partition_ids.end())
        KHD_INTERNAL_ERROR("Couldn't find partition: %s", hpath.c_str());
    return get_partition(it->second);
}

KHD_PARTITION& KHD_DESIGN_IMPL::get_partition(const std::string& hpath) {
    return const_cast<KHD_PARTITION&>(std::as_const(*this).get_partition(hpath));
}

bool KHD_DESIGN_IMPL::is_partition(const std::string& hpath) const {
    return m_partition_ids.count(hpath == k_root_path ? std::string() : hpath) != 0;
}

bool KHD_DESIGN_IMPL::is_partition(const HDB_INSTANCE_NAME* iname) const {
    KHD_ASSERT(iname);
    return is_partition(iname->get_short_hpath(HDB_HPATH_FORMAT_1));
}

KHD_PARTITION_IMPL* KHD_DESIGN_IMPL::find_enclosing_partition(const HDB_INSTANCE_NAME* iname) const {
    KHD_ASSERT(iname);
    std::string hpath = iname->get_short_hpath(HDB_HPATH_FORMAT_1);
    // Climbs one level per round: with only "a" and the root registered, "a|b|c" is tried as
    // "a|b|c", "a|b" and "a"; a path without a bar is followed by the empty root key.
    for (;;) {
        auto it = m_partition_ids.find(hpath);
        if (it != m_partition_ids.end())
            return find_registered_partition(it->second);
        // The empty path shortens to itself, so without a registered root partition the loop could
        // not end. The root has to be created first.
        KHD_ASSERT(!hpath.empty());
        const size_t bar = hpath.rfind('|');
        hpath = bar == std::string::npos ? std::string() : hpath.substr(0, bar);
    }
}

const KHD_PARTITION& KHD_DESIGN_IMPL::get_partition(const HDB_INSTANCE_NAME* iname) const {
    return *find_enclosing_partition(iname);
}

KHD_PARTITION& KHD_DESIGN_IMPL::get_partition(const HDB_INSTANCE_NAME* iname) {
    return *find_enclosing_partition(iname);
}

boost::optional<const KHD_PARTITION&> KHD_DESIGN_IMPL::get_partition_by_block_name(
    const std::string& name) const {
    // Only the name field is compared; if partitions share a block name, the first one met in
    // m_partitions is returned.
    for (const auto& [id, partition] : m_partitions)
        if (partition->get_vlnv().name == name)
            return boost::optional<const KHD_PARTITION&>(*partition);
    msg_local_vdebug("KHD", 2, "Couldn't find partition with block name \"%s\".", name.c_str());
    return boost::none;
}

boost::optional<KHD_PARTITION&> KHD_DESIGN_IMPL::get_partition_by_block_name(const std::string& name) {
    boost::optional<const KHD_PARTITION&> found = std::as_const(*this).get_partition_by_block_name(name);
    if (!found)
        return boost::none;
    return boost::optional<KHD_PARTITION&>(const_cast<KHD_PARTITION&>(*found));
}

KHD_DESIGN::CONST_PARTITION_RANGE KHD_DESIGN_IMPL::get_partitions() const {
    return m_partitions | boost::adaptors::map_values | boost::adaptors::indirected;
}

KHD_DESIGN::PARTITION_RANGE KHD_DESIGN_IMPL::get_partitions() {
    return m_partitions | boost::adaptors::map_values | boost::adaptors::indirected;
}

KHD_PARTITION& KHD_DESIGN::get_top_partition() {
    return get_partition(std::string(k_root_path));
}

const KHD_PARTITION& KHD_DESIGN::get_top_partition() const {
    return get_partition(std::string(k_root_path));
}

// ---- tree links ----

void KHD_DESIGN_IMPL::append_child(KHD_PARTITION_IMPL* parent, KHD_PARTITION_IMPL* child) {
    KHD_ASSERT(parent != child);
    // A child still linked elsewhere leaves its old sibling list first; otherwise two lists would
    // run through the same node.
    if (KHD_PARTITION_IMPL* old_parent = child->get_parent_impl())
        detach_child(old_parent, child);
    child->set_parent(parent);
    // The next link of the child is not set here, so it has to be null already, as detach_child
    // leaves it.
    if (KHD_PARTITION_IMPL* last = parent->get_last_child_impl()) {
        last->set_next_sibling(child);
        child->set_prev_sibling(last);
    } else {
        parent->set_first_child(child);
    }
    parent->set_last_child(child);
}

void KHD_DESIGN_IMPL::detach_child(KHD_PARTITION_IMPL* parent, KHD_PARTITION_IMPL* child) {
    KHD_ASSERT(child->get_parent() == parent);
    KHD_PARTITION_IMPL* prev = child->get_prev_sibling_impl();
    KHD_PARTITION_IMPL* next = child->get_next_sibling_impl();
    child->set_parent(nullptr);
    // No previous sibling means the child was the first, so the parent's first link moves on; the
    // same holds for next and last. Detaching an only child leaves both parent links null.
    if (prev != nullptr)
        prev->set_next_sibling(next);
    else
        parent->set_first_child(next);
    if (next != nullptr)
        next->set_prev_sibling(prev);
    else
        parent->set_last_child(prev);
    child->set_prev_sibling(nullptr);
    child->set_next_sibling(nullptr);
}

void KHD_DESIGN_IMPL::move_children(KHD_PARTITION_IMPL* from, KHD_PARTITION_IMPL* to) {
    // Taking the first child each time keeps the order of the children. from and to must differ,
    // since a child put back in the same list would keep the loop going forever.
    while (KHD_PARTITION_IMPL* child = from->get_first_child_impl()) {
        detach_child(from, child);
        append_child(to, child);
    }
}

// ---- creating and removing partitions ----

KHD_PARTITION* KHD_DESIGN_IMPL::create_partition(HDB_INSTANCE_NAME* iname, const KDB_VLNV& vlnv) {
    return create_partition(iname, vlnv, true);
}

KHD_PARTITION* KHD_DESIGN_IMPL::create_partition_without_adoption(HDB_INSTANCE_NAME* iname,
                                                                  const KDB_VLNV& vlnv) {
    return create_partition(iname, vlnv, false);
}

KHD_PARTITION* KHD_DESIGN_IMPL::create_partition(HDB_INSTANCE_NAME* iname, const KDB_VLNV& vlnv, bool adopt) {
    KHD_ASSERT(iname);
    KHD_ASSERT(!is_partition(iname));
    HDB_INSTANCE_NAME* parent_iname = iname->get_parent(true);
    // An instance without a parent is the root. m_top_level_partition is filled at that moment, so
    // a second root fails the check.
    if (parent_iname == nullptr) {
        KHD_ASSERT(m_top_level_partition.empty());
        m_top_level_partition = iname->get_short_hpath(HDB_HPATH_FORMAT_0);
    }
    const std::string key = iname->get_short_hpath(HDB_HPATH_FORMAT_1);
    msg_local_vdebug("KHD", 3, "Creating partition %s @ %s", vlnv_text(vlnv).c_str(), key.c_str());
    // A user partition with an invalid name yields null before an ID is taken or anything is
    // entered in the maps.
    if (KHD_PARTITION::is_user_partition(iname) &&
        !KHD_DATABASE_UTILS::valid_partition_name(vlnv.name, false))
        return nullptr;

    auto* partition = new KHD_PARTITION_IMPL(m_next_id++);
    partition->set_instance_name(iname);
    partition->set_vlnv(vlnv);
    m_partitions[partition->get_id()] = partition;
    // Registered before adoption, because the enclosing lookup below has to be able to find the
    // new partition.
    m_partition_ids[key] = partition->get_id();

    if (parent_iname != nullptr) {
        auto* parent_p = dynamic_cast<KHD_PARTITION_IMPL*>(&get_partition(parent_iname));
        KHD_ASSERT(parent_p);
        if (adopt) {
            // The new partition can only take over children of its own parent. If the root holds
            // "a|b|c" and "a|b" is created, the lookup from "a|b" now ends at the new partition,
            // so "a|b|c" moves under it; a child "d" stays.
            KHD_PARTITION_IMPL* child = parent_p->get_first_child_impl();
            while (child != nullptr) {
                // Read before the move, since detach_child clears the sibling links and
                // append_child sets new ones.
                KHD_PARTITION_IMPL* next = child->get_next_sibling_impl();
                KHD_PARTITION_IMPL* tmp_p =
                    find_enclosing_partition(child->get_instance_name()->get_parent(true));
                if (tmp_p == partition) {
                    detach_child(parent_p, child);
                    append_child(partition, child);
                } else {
                    KHD_ASSERT(tmp_p == parent_p);
                }
                child = next;
            }
        }
        append_child(parent_p, partition);
    }
    return partition;
}

KHD_PARTITION* KHD_DESIGN_IMPL::create_root_partition() {
    // The root takes vendor, library and version from the flat block and gets a fixed name.
    KDB_VLNV vlnv = m_flat_block_vlnv;
    vlnv.name = "root_partition";
    return create_partition(m_flat_state.get_hdb().get_root(), vlnv);
}

void KHD_DESIGN_IMPL::unregister_partition(KHD_PARTITION_IMPL* partition) {
    // Takes the partition out of the tree and both maps but does not delete it; that stays with
    // the caller. The root cannot be removed this way, because a parent is required.
    KHD_PARTITION_IMPL* p = find_registered_partition(partition->get_id());
    const std::string key = p->get_instance_name()->get_short_hpath(HDB_HPATH_FORMAT_1);
    auto it = m_partition_ids.find(key);
    if (it == m_partition_ids.end())
        KHD_INTERNAL_ERROR("Couldn't find partition: %s", key.c_str());
    if (p->has_children())
        KHD_INTERNAL_ERROR("Can't remove partition %s because it still has children", key.c_str());
    KHD_PARTITION_IMPL* parent_p = p->get_parent_impl();
    KHD_ASSERT(parent_p);
    detach_child(parent_p, p);
    m_partitions.erase(p->get_id());
    m_partition_ids.erase(it);
}

void KHD_DESIGN_IMPL::remove_partition(int id) {
    auto it = m_partitions.find(id);
    if (it == m_partitions.end())
        KHD_INTERNAL_ERROR("Couldn't find partition with ID: %d", id);
    KHD_PARTITION_IMPL* partition = it->second;
    if (partition == nullptr || partition->get_parent_impl() == nullptr)
        KHD_INTERNAL_ERROR("Partition with ID %d has no parent. Is it the root partition?", id);
    // unregister_partition refuses a partition with children, so they go to the parent first:
    // removing "a" leaves "a|b" under the root, after the root's other children.
    move_children(partition, partition->get_parent_impl());
    unregister_partition(partition);
    delete partition;
}

// ---- discovery ----

bool KHD_DESIGN_IMPL::discover_partitions(HDB_NAMESPACE& name_space) {
    msg_local_vdebug("KHD", 2, "KHD_DESIGN discovering partitions...");
    HDB_INSTANCE_NAME* root = name_space.get_root();
    std::vector<std::pair<std::string, HDB_INSTANCE_NAME*>> found;
    // The root is left out and must already have a partition, because create_partition looks up
    // the enclosing partition of each name.
    for (HDB_INSTANCE_NAME* iname : root->descendants(HDB_SCOPE_LINKED))
        if (iname != root && HDB_OPTION::get_option(iname, ACF_VARIABLE_TYPE_PARTITION, false, 0) != nullptr)
            found.emplace_back(iname->get_short_hpath(HDB_HPATH_FORMAT_0), iname);
    // A path sorts before longer paths that begin with it, "a" before "a|b", so an enclosing
    // partition is created before the ones inside it.
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [hpath, iname] : found) {
        const HDB_OPTION* option = HDB_OPTION::get_option(iname, ACF_VARIABLE_TYPE_PARTITION, false, 0);
        KHD_ASSERT(option);
        msg_local_vdebug("KHD", 2, "KHD_DESIGN found partition (%s)", hpath.c_str());
        if (create_partition_from_assignment(iname, *option) == nullptr)
            KHD_INTERNAL_ERROR("Child partition (%s) fails to be created?!", hpath.c_str());
    }
    return true;
}

KHD_PARTITION* KHD_DESIGN_IMPL::create_partition_from_assignment(HDB_INSTANCE_NAME* iname,
                                                                 const HDB_OPTION& option) {
    KDB_PATH path(option.get_string_value());
    get_kdb_service()->complete_path(path, 3);
    const KDB_VLNV vlnv = khd_vlnv_from_path(path.as_string());
    const std::string key = iname->get_short_hpath(HDB_HPATH_FORMAT_1);
    // An instance that is already a partition keeps its VLNV; only its first snapshot may be
    // updated. Null comes back if create_partition refused the name.
    KHD_PARTITION* partition = is_partition(iname) ? &get_partition(key) : create_partition(iname, vlnv);
    // The first snapshot goes under the partition's own key, where get_first_snapshot reads it.
    if (partition != nullptr && !path.get_snapshot().empty())
        record_first_snapshot(*partition, khd_snapshot_from_string(path.get_snapshot()));
    return partition;
}

// ---- relinking ----

void KHD_DESIGN_IMPL::relink_partition_names_to_flat() {
    HDB_NAMESPACE& flat_namespace = m_flat_state.get_hdb();
    HDB_INSTANCE_NAME* flat_root = flat_namespace.get_root();
    HDB_INSTANCE_NAME* top_root = nullptr;
    for (auto& [id, partition] : m_partitions) {
        // top_root is known only once the loop has reached the root partition, so that one has to
        // come before any partition whose name is missing in the flat namespace.
        if (partition->get_parent_impl() == nullptr)
            top_root = partition->get_hdb().get_root();
        const std::string hpath = partition->get_instance_name()->get_short_hpath(HDB_HPATH_FORMAT_0);
        HDB_INSTANCE_NAME* iname2 = flat_root->find_in_descendants(hpath, false, HDB_SCOPE_LOCAL);
        if (iname2 == nullptr) {
            // None after the design was unloaded.
            HDB_MODEL_LINKER* model_linker = get_db_utils().get_model_linker();
            KHD_ASSERT(model_linker);
            KHD_ASSERT(top_root);
            // The two namespaces are linked again as soon as the name exists; the calls must stay
            // paired or the flat namespace would be left unlinked.
            model_linker->unlink(flat_root, top_root);
            iname2 = flat_namespace.create_instance_name_from_path(hpath, flat_root);
            KHD_ASSERT(iname2->get_namespace() == &flat_namespace);
            model_linker->link(flat_root, top_root);
        }
        if (iname2 != partition->get_instance_name()) {
            msg_local_vdebug("KHD", 2, "Changed partition name %s to name in flat namespace", hpath.c_str());
            partition->set_instance_name(iname2);
        }
    }
}

void KHD_DESIGN_IMPL::relink_partition_names_to_parent() {
    KHD_PARTITION& top = get_top_partition();
    HDB_NAMESPACE& top_namespace = top.get_hdb();
    HDB_INSTANCE_NAME* top_root = top_namespace.get_root();
    for (auto& [id, partition] : m_partitions) {
        // The root is skipped; the other names are looked up from the top partition's root in
        // linked scope, and created in its namespace if absent.
        if (partition->get_parent_impl() == nullptr)
            continue;
        const std::string hpath = partition->get_instance_name()->get_short_hpath(HDB_HPATH_FORMAT_0);
        HDB_INSTANCE_NAME* iname = top_root->find_in_descendants(hpath, false, HDB_SCOPE_LINKED);
        if (iname == nullptr)
            iname = top_namespace.create_instance_name_from_path(hpath, top_root);
        if (iname != partition->get_instance_name()) {
            msg_local_vdebug("KHD", 2, "Changed partition name %s from flat to parent partition",
                             hpath.c_str());
            partition->set_instance_name(iname);
        }
    }
}

// ---- first snapshots ----

KHD_SNAPSHOT KHD_DESIGN_IMPL::get_first_snapshot(const std::string& hpath) const {
    auto it = m_first_snapshots.find(hpath);
    // A recorded snapshot with index 0 or below counts as not recorded.
    if (it == m_first_snapshots.end() || it->second.get_index() <= 0)
        return KHD_SNAPSHOT::NONE;
    return it->second;
}

KHD_SNAPSHOT KHD_DESIGN_IMPL::get_first_snapshot(const KHD_PARTITION& partition) const {
    // First snapshots are keyed by the HDB_HPATH_FORMAT_0 path, unlike m_partition_ids, which uses
    // HDB_HPATH_FORMAT_1, so callers passing a string need the former.
    return get_first_snapshot(partition.get_instance_name()->get_short_hpath(HDB_HPATH_FORMAT_0));
}

void KHD_DESIGN_IMPL::record_first_snapshot(const std::string& hpath, KHD_SNAPSHOT snapshot) {
    msg_local_vdebug("KHD", 3, "Recording that first snapshot for partition \"%s\" is %s", hpath.c_str(),
                     snapshot.to_string().c_str());
    m_first_snapshots[hpath] = snapshot;
}

void KHD_DESIGN_IMPL::record_first_snapshot(const KHD_PARTITION& partition, KHD_SNAPSHOT snapshot) {
    record_first_snapshot(partition.get_instance_name()->get_short_hpath(HDB_HPATH_FORMAT_0), snapshot);
}

// ---- settings ----

void KHD_DESIGN_IMPL::process_ini_vars() {
    const auto* option =
        HDB_DERIVED_OPTION<2>::get_single_option(m_flat_state.get_hdb(), ACF_VARIABLE_TYPE_INI_VARS, true);
    if (option == nullptr)
        return;
    const std::string value = option->get_value();
    msg_local_vdebug("KHD", 2, "Processed INI_VARS: %s", value.c_str());
    cfg_process_ini_string(value, false);
}

const HDB_OPTION* KHD_DESIGN::get_kdb_file_partition_opt(const KHD_PARTITION& partition) {
    // The nearest option wins, starting with the partition itself. A root-recompilable partition
    // is still asked for its own option, but the walk ends there, so ancestors above it do not
    // apply.
    for (const KHD_PARTITION* p = &partition; p != nullptr; p = p->get_parent()) {
        if (const auto* option = HDB_DERIVED_OPTION<2>::get_single_option(
                p->get_instance_name(), ACF_VARIABLE_TYPE_KDB_FILE_PARTITION, true))
            return option;
        if (p->is_root_recompilable())
            return nullptr;
    }
    return nullptr;
}

// ---- the post-condition checker ----

KHD_PARTITION* KHD_PARTITION_CREATOR_POST_COND_CHECKER::create_partition(HDB_INSTANCE_NAME* iname,
                                                                         const KDB_VLNV& vlnv) {
    // Without adoption a wrong creation order stays visible: creating "a|b" before "a" leaves
    // "a|b" under the root, and check_contract_no_throw then finds "a" as its enclosing partition.
    return m_design->create_partition_without_adoption(iname, vlnv);
}

bool KHD_PARTITION_CREATOR_POST_COND_CHECKER::check_contract_no_throw() const {
    for (const KHD_PARTITION& partition : std::as_const(*m_design).get_partitions()) {
        const KHD_PARTITION* parent = partition.get_parent();
        if (parent == nullptr)
            continue;
        const HDB_INSTANCE_NAME* parent_iname = partition.get_instance_name()->get_parent(true);
        if (parent_iname == nullptr)
            continue;
        // The parent of record must be the partition that encloses the parent instance; the search
        // starts at the parent name, as the partition's own name would find itself.
        if (std::as_const(*m_design).get_partition(parent_iname).get_id() != parent->get_id()) {
            msg_local_vdebug("KHD", 2, "partition %s actual parent is different from the parent of record!",
                             partition.get_partition_name().c_str());
            return false;
        }
    }
    return true;
}

void KHD_PARTITION_CREATOR_POST_COND_CHECKER::check_contract() const {
    KHD_ASSERT(check_contract_no_throw());
}

KHD_PARTITION_CREATOR_POST_COND_CHECKER::~KHD_PARTITION_CREATOR_POST_COND_CHECKER() noexcept(false) {
    // An exception leaving a destructor during unwinding ends the program, so the check is skipped
    // while one is in flight; otherwise noexcept(false) lets an exception from the check reach the
    // caller.
    if (m_check && std::uncaught_exceptions() == 0)
        KHD_ASSERT(check_contract_no_throw());
}

// ---- debug output ----

void khd_print_partition_namespaces(const KHD_DESIGN& design, std::ostream& out) {
    for (const KHD_PARTITION& partition : design.get_top_partition().tree()) {
        const HDB_NAMESPACE& ns = partition.get_state(KHD_PARTITION::s_unspecified).get_hdb();
        out << "Partition '" << KDB_PATH(partition.get_vlnv()).as_string() << "' ("
            << static_cast<const void*>(&partition) << ") at iname '"
            << ns.get_root()->get_short_hpath(HDB_HPATH_FORMAT_0) << "':\n"
            << "\tnamespace (" << static_cast<const void*>(&ns) << ") is "
            << (hdb_namespace_is_readonly(&ns) ? "readonly" : "writeable") << "\n";
    }
    out << "Flat block (" << static_cast<const void*>(&design.get_flat().get_hdb()) << ")\n";
}
