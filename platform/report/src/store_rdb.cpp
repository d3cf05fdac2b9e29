/*
 * Stores reports in memory, moves report panels to and from files, and implements the folders,
 * tables and cells a report is built from. Two registries own the reports, one keyed by revision
 * and type, the other by revision and application name; look-ups hand out borrowed pointers.
 * Ownership runs downwards: a report owns its main folder, a folder its objects, a table its rows,
 * a row its cells. Shared state sits behind separate mutexes, and code holding the access mutex
 * releases it before it turns to the registry.
 */
#include "store_rdb.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>

#include <sanitizer/asan_interface.h>

#include "core_thr.h"
#include "store_hdb.h"
#include "store_rdb_internal.h"

namespace {

// Passed to both the frame reader and the frame writer; a change to the panel layout below
// concerns both sides.
constexpr unsigned k_rdb_format = 1;

struct RDB_PATH_RECORD {
    std::mutex mutex;
    KDB_PATH path;
};

// A function-local static is built on first use, so callers need not care about the initialization
// order of other source files.
RDB_PATH_RECORD& rdb_path_record() {
    static RDB_PATH_RECORD record;
    return record;
}

}  // namespace

void RDB_REPORT::set_kdb_path(const KDB_PATH& path) {
    std::lock_guard<std::mutex> lock(rdb_path_record().mutex);
    rdb_path_record().path = path;
}

namespace {

// Each map owns its reports. A report may sit in one slot only, as a second slot holding the same
// pointer would delete it again.
struct RDB_REGISTRY {
    std::mutex mutex;
    std::map<std::pair<std::string, std::pair<int, int>>, std::unique_ptr<RDB_REPORT>> by_type;
    std::map<std::pair<std::string, std::string>, std::unique_ptr<RDB_REPORT>> by_app;
    int writes = 0;
    std::string last_write_name;
};

RDB_REGISTRY& rdb_registry() {
    static RDB_REGISTRY registry;
    return registry;
}

// Label and snapshot both take part in the key, so one revision can hold several snapshots of the
// same report.
std::pair<std::string, std::pair<int, int>> rdb_key(const std::string& revision,
                                                    const RDB_REPORT_TYPE& type) {
    return {revision, {type.label, type.snapshot}};
}

// Takes no lock, so the caller must hold the registry mutex. The result is borrowed from the map.
template <class MAP, class KEY>
RDB_REPORT* rdb_find(MAP& map, const KEY& key) {
    auto it = map.find(key);
    return it == map.end() ? nullptr : it->second.get();
}

}  // namespace

// The root folder is named from m_name because the parameter has already been moved from.
RDB_REPORT::RDB_REPORT(std::string name) : m_name(std::move(name)), m_main(new RDB_FOLDER_OBJECT(m_name)) {
    m_current = m_main.get();
}

RDB_REPORT::~RDB_REPORT() = default;

// Takes ownership of the folder and deletes the previous root with its content. The current folder
// is moved too, or it could still point into the deleted tree.
void RDB_REPORT::add_main_folder(RDB_FOLDER_OBJECT* folder) {
    m_main.reset(folder);
    m_current = folder;
}

// Looks only at the direct children of the main folder; a flow summary deeper down is not found.
RDB_SUMMARY_TABLE_OBJECT* RDB_REPORT::find_flow_summary() const {
    return rdb_find_summary(m_main.get(), false, "Flow Summary");
}

// The lock covers the look-up only. The pointer stays valid until its slot is replaced or freed,
// which is for the caller to rule out.
RDB_REPORT* RDB_REPORT::get_report(const std::string& revision, const RDB_REPORT_TYPE& type) {
    std::lock_guard<std::mutex> lock(rdb_registry().mutex);
    return rdb_find(rdb_registry().by_type, rdb_key(revision, type));
}

RDB_REPORT* RDB_REPORT::get_report(const std::string& revision, const std::string& app_name) {
    std::lock_guard<std::mutex> lock(rdb_registry().mutex);
    return rdb_find(rdb_registry().by_app, std::make_pair(revision, app_name));
}

void RDB_REPORT::add_report(const std::string& revision, const RDB_REPORT_TYPE& type, RDB_REPORT* report) {
    // Declared before the lock so that it is destroyed after the unlock: deleting a large old
    // report does not hold up other threads, and its destructor runs without the mutex.
    std::unique_ptr<RDB_REPORT> replaced;
    std::lock_guard<std::mutex> lock(rdb_registry().mutex);
    auto& slot = rdb_registry().by_type[rdb_key(revision, type)];
    // Adding the report already in the slot must do nothing. Otherwise the old and the new owner
    // would hold the same pointer, and the report would be deleted while still registered.
    if (slot.get() != report) {
        replaced = std::move(slot);
        slot.reset(report);
    }
}

void RDB_REPORT::add_report(const std::string& revision, const std::string& app_name, RDB_REPORT* report) {
    // As in the overload above, the replaced report outlives the lock.
    std::unique_ptr<RDB_REPORT> replaced;
    std::lock_guard<std::mutex> lock(rdb_registry().mutex);
    auto& slot = rdb_registry().by_app[std::make_pair(revision, app_name)];
    if (slot.get() != report) {
        replaced = std::move(slot);
        slot.reset(report);
    }
}

// The map is ordered, so the reports of a revision come out sorted by application name. The
// pointers stay owned by the registry.
std::vector<std::pair<std::string, RDB_REPORT*>> rdb_linked_reports(const std::string& revision) {
    std::vector<std::pair<std::string, RDB_REPORT*>> reports;
    std::lock_guard<std::mutex> lock(rdb_registry().mutex);
    for (const auto& [key, report] : rdb_registry().by_app)
        if (key.first == revision)
            reports.emplace_back(key.second, report.get());
    return reports;
}

void RDB_REPORT::free_report(const std::string& revision, const RDB_REPORT_TYPE& type) {
    // Takes the report out of the map under the lock and deletes it after the unlock. A missing
    // key is no error.
    std::unique_ptr<RDB_REPORT> freed;
    std::lock_guard<std::mutex> lock(rdb_registry().mutex);
    auto it = rdb_registry().by_type.find(rdb_key(revision, type));
    if (it != rdb_registry().by_type.end()) {
        freed = std::move(it->second);
        rdb_registry().by_type.erase(it);
    }
}

// Swapping empties both registries in one locked step. The reports then die with the local maps,
// which were declared before the lock and so outlive it.
void RDB_REPORT::free_all_reports() {
    std::map<std::pair<std::string, std::pair<int, int>>, std::unique_ptr<RDB_REPORT>> by_type;
    std::map<std::pair<std::string, std::string>, std::unique_ptr<RDB_REPORT>> by_app;
    std::lock_guard<std::mutex> lock(rdb_registry().mutex);
    by_type.swap(rdb_registry().by_type);
    by_app.swap(rdb_registry().by_app);
}

// Counts the call and keeps its name, which the two getters below report.
bool RDB_REPORT::write_all_reports(std::string name) {
    std::lock_guard<std::mutex> lock(rdb_registry().mutex);
    ++rdb_registry().writes;
    rdb_registry().last_write_name = std::move(name);
    return true;
}

int RDB_REPORT::get_write_all_reports_count() {
    std::lock_guard<std::mutex> lock(rdb_registry().mutex);
    return rdb_registry().writes;
}

std::string RDB_REPORT::get_last_write_all_reports_name() {
    std::lock_guard<std::mutex> lock(rdb_registry().mutex);
    return rdb_registry().last_write_name;
}

// Revision "top" with label 8 and snapshot 3 gives "rdb.top.8.3". Processes that share a report
// have to build the same string, so the format must not differ between them.
std::string RDB_REPORT::get_interprocess_mutex(const std::string& revision, const RDB_REPORT_TYPE& type) {
    return "rdb." + revision + "." + std::to_string(type.label) + "." + std::to_string(type.snapshot);
}

namespace {
std::atomic<bool> g_using_link_rpt{false};
}

// Read by get_rpt to decide whether a report missing under its type may be looked up by
// application name.
bool rdb_is_using_link_rpt() {
    return g_using_link_rpt.load();
}

void rdb_set_using_link_rpt(bool on) {
    g_using_link_rpt.store(on);
}

KDB_PATH RDB_REPORT::get_kdb_path() {
    std::lock_guard<std::mutex> lock(rdb_path_record().mutex);
    return rdb_path_record().path;
}

// Starts from the shared path and fills in what the report needs. An empty revision keeps the
// library already set, and an empty snapshot becomes "_all". Label 8 with snapshot 3 gives the
// model "report_8_3"; snapshot 0 adds no suffix, giving "report_8".
KDB_PATH RDB_REPORT::get_kdb_path(const std::string& revision, const RDB_REPORT_TYPE& type) {
    KDB_PATH path = get_kdb_path();
    if (!revision.empty())
        path.set(KDB_PATH::LIBRARY, revision);
    if (path.get_snapshot().empty())
        path.set_snapshot("_all");
    std::string model = "report_" + std::to_string(type.label);
    if (type.snapshot != 0)
        model += "_" + std::to_string(type.snapshot);
    path.set_model(model);
    return path;
}

const std::string RDB_MODEL::s_model_type_string = "rdb";

std::string RDB_MODEL_HANDLER::name_of_handled_type() const {
    return RDB_MODEL::s_model_type_string;
}

std::string RDB_MODEL_HANDLER::get_type_extension() const {
    return "rdb";
}

KDB_MODEL* RDB_MODEL_HANDLER::create_new_model(const KDB_PATH& path) const {
    return new RDB_MODEL(path);
}

// Reads back what write_model_to_file wrote: a count, then a name and a text for each panel. The
// order of the reads has to match the order of the writes.
KDB_MODEL* RDB_MODEL_HANDLER::read_model_from_file(const KDB_PATH& path, const KDB_FILE& file) const {
    PDB_SEGMENT segment(pdb_read_frame(file.fullpath(), RDB_MODEL::s_model_type_string, k_rdb_format),
                        file.fullpath());
    auto model = std::make_unique<RDB_MODEL>(path);
    const uint64_t count = segment.read_collection_begin(2 * sizeof(uint64_t));
    for (uint64_t i = 0; i < count; ++i) {
        // The name is read in its own statement on purpose. In a single assignment C++17 evaluates
        // the right side first, so the text would be read before the name.
        std::string name = segment.read_string();
        model->get_panels()[name] = segment.read_string();
    }
    segment.read_collection_end();
    // Leftover bytes mean the content does not match the count, so the file is rejected rather
    // than half accepted.
    if (segment.remaining() != 0)
        segment.raise_corrupt("unread bytes after the panels");
    // Until this point the unique_ptr owns the model, so an exception during reading frees it. The
    // caller owns it from here on.
    return model.release();
}

// A model of another class, or null, gives false before anything is written.
bool RDB_MODEL_HANDLER::write_model_to_file(KDB_MODEL* model, const KDB_FILE& file, bool) const {
    auto* rdb = dynamic_cast<RDB_MODEL*>(model);
    if (rdb == nullptr)
        return false;
    PDB_SEGMENT segment;
    segment.begin_collection(rdb->get_panels().size());
    for (const auto& [name, text] : rdb->get_panels()) {
        segment.write_string(name);
        segment.write_string(text);
    }
    segment.end_collection();
    pdb_write_frame(file.fullpath(), RDB_MODEL::s_model_type_string, k_rdb_format, segment.data());
    return true;
}

// ---- texts and tables ----

#define RDB_TEXT(name, text) const char* const name = text;
#include "store_rdb_texts.def"
#undef RDB_TEXT

namespace {

// The cell store: each thread keeps a free list per size class and carves new blocks from chunks that
// stay until the process ends (listed in one place, so a thread's exit loses no memory from view).
// A cell freed on another thread than the one that made it joins the freeing thread's list. A block
// on a free list is poisoned for the address sanitizer, so a freed cell read again is still caught.
constexpr size_t k_cell_grain = 16;
// Eight classes of 16 bytes cover cells up to 128 bytes; larger ones go to the global allocator.
constexpr size_t k_cell_classes = 8;
constexpr size_t k_cell_chunk_bytes = size_t{64} << 10;

// Each free entry heads a linked list of released blocks of one class. The range from next to end
// is the unused rest of the current chunk; both start null, so the first request finds no room and
// fetches a chunk.
struct CELL_LISTS {
    void* free[k_cell_classes] = {};
    char* next = nullptr;
    char* end = nullptr;
};

thread_local CELL_LISTS t_cell_lists;

// The mutex and the list are heap objects that are never destroyed, so cells can still be made
// while other statics are being torn down. The lock is taken once per chunk, not per cell.
char* new_cell_chunk() {
    static std::mutex* mutex = new std::mutex();
    static auto* chunks = new std::vector<std::unique_ptr<char[]>>();  // never freed: see above
    std::lock_guard<std::mutex> lock(*mutex);
    chunks->emplace_back(new char[k_cell_chunk_bytes]);
    return chunks->back().get();
}

// Rounds up to whole grains and counts from zero: sizes 1 to 16 give 0, 17 to 32 give 1, 128 gives
// 7. Size 129 gives 8, which is past the last class.
size_t cell_class(size_t size) {
    return (size + k_cell_grain - 1) / k_cell_grain - 1;
}

// A row owns its cells, so they go first. A null cell is allowed, since deleting null does
// nothing.
void rdb_delete_row(RDB_TABLE_ROW* row) {
    for (RDB_TABLE_ELEMENT* cell : *row)
        delete cell;
    delete row;
}

}  // namespace

// Tries the thread's free list, then the rest of its current chunk, then a new chunk. Since the
// lists are per thread, the first two need no lock.
void* RDB_TABLE_ELEMENT::operator new(size_t size) {
    const size_t index = cell_class(size);
    if (index >= k_cell_classes)
        return ::operator new(size);
    CELL_LISTS& lists = t_cell_lists;
    if (void* block = lists.free[index]) {
        // Must come before the next line, which reads the link to the next free block out of this
        // block's own first bytes.
        ASAN_UNPOISON_MEMORY_REGION(block, size);
        lists.free[index] = *static_cast<void**>(block);
        return block;
    }
    const size_t bytes = (index + 1) * k_cell_grain;
    // A rest too small for this block is given up when a new chunk starts. Both pointers move
    // together, so the range never spans two chunks.
    if (static_cast<size_t>(lists.end - lists.next) < bytes) {
        lists.next = new_cell_chunk();
        lists.end = lists.next + k_cell_chunk_bytes;
    }
    void* block = lists.next;
    lists.next += bytes;
    return block;
}

// The size selects the list, so it must be the size passed to operator new. A block filed under a
// larger class would later be handed out for a cell it cannot hold.
void RDB_TABLE_ELEMENT::operator delete(void* block, size_t size) noexcept {
    const size_t index = cell_class(size);
    if (index >= k_cell_classes) {
        ::operator delete(block);
        return;
    }
    CELL_LISTS& lists = t_cell_lists;
    *static_cast<void**>(block) = lists.free[index];
    // The link stored in the block has to be written before the block is poisoned, since poisoned
    // bytes may not be touched.
    lists.free[index] = block;
    ASAN_POISON_MEMORY_REGION(block, size);
}

// ---- folders ----

RDB_FOLDER_OBJECT::~RDB_FOLDER_OBJECT() {
    clear();
}

// Names need not be unique within a folder; the object nearest the front wins.
RDB_OBJECT* RDB_FOLDER_OBJECT::find_object(const std::string& name) const {
    for (RDB_OBJECT* object : m_objects)
        if (object->get_name() == name)
            return object;
    return nullptr;
}

// Resolves one name per level, separated by "||". For "Fitter||Summary" it finds "Fitter" here,
// requires it to be a folder, then looks for "Summary" in it. The last name may be an object of
// any class.
RDB_OBJECT* RDB_FOLDER_OBJECT::find_object_by_path(const std::string& path) const {
    const RDB_FOLDER_OBJECT* folder = this;
    size_t start = 0;
    while (true) {
        const size_t bar = path.find("||", start);
        RDB_OBJECT* object =
            folder->find_object(path.substr(start, bar == std::string::npos ? bar : bar - start));
        // Either this was the last name, so the object or null is the answer, or a name on the way
        // is missing and the rest cannot be resolved.
        if (bar == std::string::npos || object == nullptr)
            return object;
        folder = dynamic_cast<const RDB_FOLDER_OBJECT*>(object);
        if (folder == nullptr)
            return nullptr;
        // Steps over both characters of the separator.
        start = bar + 2;
    }
}

// The folder takes ownership. An object still listed in another folder must be removed there
// first, or both folders would delete it. Equal names are accepted;
// rdb_check_and_add_object_to_folder is the variant that refuses them.
void RDB_FOLDER_OBJECT::add_object_to_list(RDB_OBJECT* object) {
    if (object == nullptr)
        return;
    object->m_parent = this;
    m_objects.push_back(object);
}

void RDB_FOLDER_OBJECT::add_object_to_list_top(RDB_OBJECT* object) {
    if (object == nullptr)
        return;
    object->m_parent = this;
    m_objects.insert(m_objects.begin(), object);
}

// Matches the pointer, not the name. On success the object has no parent and the caller owns it;
// on false nothing has changed.
bool RDB_FOLDER_OBJECT::remove_object_from_list_without_delete(RDB_OBJECT* object) {
    auto it = std::find(m_objects.begin(), m_objects.end(), object);
    if (it == m_objects.end())
        return false;
    m_objects.erase(it);
    object->m_parent = nullptr;
    return true;
}

// Deletes only an object that was really listed here, so a foreign pointer is left alone.
bool RDB_FOLDER_OBJECT::remove_object_from_list(RDB_OBJECT* object) {
    if (!remove_object_from_list_without_delete(object))
        return false;
    delete object;
    return true;
}

// Removes the first object of that name; further ones with the same name stay.
bool RDB_FOLDER_OBJECT::remove_object_from_list(const std::string& name) {
    RDB_OBJECT* object = find_object(name);
    return object != nullptr && remove_object_from_list(object);
}

// The children are detached before they are deleted, so no destructor sees a half-emptied list or
// a parent link to this folder.
void RDB_FOLDER_OBJECT::clear() {
    for (RDB_OBJECT* object : clear_and_transfer())
        delete object;
}

// Empties the folder and hands the objects, in their order, to the caller, who must delete them or
// add them elsewhere.
RDB_FOLDER_OBJECT::OBJECTS RDB_FOLDER_OBJECT::clear_and_transfer() {
    OBJECTS objects;
    objects.swap(m_objects);
    for (RDB_OBJECT* object : objects)
        object->m_parent = nullptr;
    return objects;
}

bool rdb_object_exists_in_folder(const RDB_FOLDER_OBJECT* folder, const std::string& name) {
    return folder != nullptr && folder->find_object(name) != nullptr;
}

// Compares names, so a different object of the same name also counts as present.
bool rdb_object_exists_in_folder(const RDB_FOLDER_OBJECT* folder, const RDB_OBJECT* object) {
    return object != nullptr && rdb_object_exists_in_folder(folder, object->get_name());
}

// Uses the object's own parent link, so the caller need not know the folder. Afterwards the caller
// owns the object; false means it was in no folder.
bool rdb_remove_object_from_list_without_delete(RDB_OBJECT* object) {
    return object != nullptr && object->get_parent() != nullptr &&
           object->get_parent()->remove_object_from_list_without_delete(object);
}

// A name already taken by something other than a folder gives null even with create set, so no
// second object of that name is added.
RDB_FOLDER_OBJECT* rdb_get_folder_by_name(RDB_FOLDER_OBJECT* folder, const std::string& name, bool create) {
    if (folder == nullptr)
        return nullptr;
    if (RDB_OBJECT* object = folder->find_object(name))
        return dynamic_cast<RDB_FOLDER_OBJECT*>(object);
    if (!create)
        return nullptr;
    auto* child = new RDB_FOLDER_OBJECT(name);
    folder->add_object_to_list(child);
    return child;
}

// Moves named objects to the front or the back and leaves the others in their relative order. With
// A, B, C, D, leading {C} and trailing {A}, the result is C, B, D, A. Names that are not found are
// skipped.
void rdb_reorder_objects(RDB_FOLDER_OBJECT* folder, const std::vector<std::string>& leading,
                         const std::vector<std::string>& trailing) {
    if (folder == nullptr)
        return;
    // Works on copies of the pointer list and assigns the result at the end. Each pointer moves to
    // exactly one list, so no object is lost or owned twice.
    RDB_FOLDER_OBJECT::OBJECTS rest = folder->m_objects;
    RDB_FOLDER_OBJECT::OBJECTS front;
    RDB_FOLDER_OBJECT::OBJECTS back;
    // Takes the first remaining object of the name out of rest.
    auto take = [&rest](const std::string& name, RDB_FOLDER_OBJECT::OBJECTS* into) {
        auto it =
            std::find_if(rest.begin(), rest.end(), [&](RDB_OBJECT* o) { return o->get_name() == name; });
        if (it != rest.end()) {
            into->push_back(*it);
            rest.erase(it);
        }
    };
    // Leading names are taken first, so a single object named in both lists ends up at the front.
    for (const std::string& name : leading)
        take(name, &front);
    for (const std::string& name : trailing)
        take(name, &back);
    front.insert(front.end(), rest.begin(), rest.end());
    front.insert(front.end(), back.begin(), back.end());
    folder->m_objects = std::move(front);
}

// On false the object was not added and still belongs to the caller.
bool rdb_check_and_add_object_to_folder(RDB_FOLDER_OBJECT* folder, RDB_OBJECT* object) {
    if (folder == nullptr || object == nullptr || folder->find_object(object->get_name()) != nullptr)
        return false;
    folder->add_object_to_list(object);
    return true;
}

// Searches depth first in list order, so a match inside an earlier folder wins over a later
// sibling. An empty name accepts the first summary table found.
RDB_SUMMARY_TABLE_OBJECT* rdb_find_summary(const RDB_FOLDER_OBJECT* folder, bool recursive,
                                           const std::string& name) {
    if (folder == nullptr)
        return nullptr;
    for (RDB_OBJECT* object : *folder) {
        auto* summary = dynamic_cast<RDB_SUMMARY_TABLE_OBJECT*>(object);
        if (summary != nullptr && (name.empty() || summary->get_name() == name))
            return summary;
        if (recursive)
            if (auto* child = dynamic_cast<const RDB_FOLDER_OBJECT*>(object))
                if (RDB_SUMMARY_TABLE_OBJECT* found = rdb_find_summary(child, true, name))
                    return found;
    }
    return nullptr;
}

void rdb_set_summary_data(RDB_SUMMARY_TABLE_OBJECT* table, const std::string& key, const std::string& value) {
    if (table != nullptr)
        table->set_data(key, value);
}

// ---- tables ----

RDB_TABLE_OBJECT::~RDB_TABLE_OBJECT() {
    clear_rows();
}

void RDB_TABLE_OBJECT::clear_rows() {
    // A large table no longer sits in the cache when it is freed: each row's vector, cell pointers and
    // cells are asked for some rows before the row is freed.
    constexpr size_t k_rows = 12, k_slots = 6, k_cells = 3;
    const size_t count = m_rows.size();
    // The distances shrink because each step reads what the previous one fetched. Row 20 has its
    // vector header requested at step 8, its cell pointers at step 14 and its cells at step 17,
    // and is freed at step 20.
    for (size_t i = 0; i < count; ++i) {
        if (i + k_rows < count)
            __builtin_prefetch(m_rows[i + k_rows]);
        if (i + k_slots < count)
            __builtin_prefetch(m_rows[i + k_slots]->data());
        if (i + k_cells < count)
            for (const RDB_TABLE_ELEMENT* cell : *m_rows[i + k_cells])
                __builtin_prefetch(cell);
        rdb_delete_row(m_rows[i]);
    }
    m_rows.clear();
    m_row_colors.clear();
}

// Colors are keyed by the row's address, not its index, so they stay with their rows when an
// earlier row is removed.
void RDB_TABLE_OBJECT::set_row_color(size_t row, int color) {
    if (row < m_rows.size())
        m_row_colors[m_rows[row]] = color;
}

// Zero stands both for a row without a color and for an index out of range.
int RDB_TABLE_OBJECT::get_row_color(size_t row) const {
    if (row >= m_rows.size())
        return 0;
    const auto it = m_row_colors.find(m_rows[row]);
    return it == m_row_colors.end() ? 0 : it->second;
}

void rdb_set_table_row_color(RDB_TABLE_OBJECT* table, size_t row, RDB_COLOR_NAME color, bool) {
    if (table != nullptr)
        table->set_row_color(row, color);
}

bool RDB_TABLE_OBJECT::remove_row(size_t index) {
    if (index >= m_rows.size())
        return false;
    // The color must go before the row does. A later row allocated at the same address would
    // otherwise inherit it.
    m_row_colors.erase(m_rows[index]);
    rdb_delete_row(m_rows[index]);
    m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

// Rows may differ in length, so the widest one decides. An empty table has no columns.
size_t RDB_TABLE_OBJECT::get_number_of_columns() const {
    size_t columns = 0;
    for (const RDB_TABLE_ROW* row : m_rows)
        columns = std::max(columns, row->size());
    return columns;
}

// Null means either that the position is out of range or that the cell there is itself null.
RDB_TABLE_ELEMENT* RDB_TABLE_OBJECT::get_element(size_t row, size_t column) const {
    if (row >= m_rows.size() || column >= m_rows[row]->size())
        return nullptr;
    return (*m_rows[row])[column];
}

// Writes only the first two columns; a missing cell comes out as empty text.
void RDB_TABLE_OBJECT::output_data_strings(std::ostream& out, const std::string& separator) const {
    for (size_t row = 0; row < m_rows.size(); ++row)
        out << get_cell_string(row, 0) << separator << get_cell_string(row, 1) << "\n";
}

// Changes the first row whose first cell equals the key, or appends a row when there is none. This
// keeps keys unique as long as rows are added through this method.
void RDB_SUMMARY_TABLE_OBJECT::set_data(const std::string& key, const std::string& value) {
    for (size_t row = 0; row < get_number_of_rows(); ++row) {
        if (get_cell_string(row, 0) != key)
            continue;
        RDB_TABLE_ELEMENT* cell = get_element(row, 1);
        // A value cell that is missing or holds no text stays as it is, and no second row is added
        // for the key.
        if (auto* text = dynamic_cast<RDB_TABLE_STRING_ELEMENT*>(cell))
            text->set_string(value);
        return;
    }
    add_row(rdb_create_row({key, value}));
}

// On false the output is left untouched. A null value pointer just asks whether the key exists.
bool RDB_SUMMARY_TABLE_OBJECT::get_data(const std::string& key, std::string* value) const {
    for (size_t row = 0; row < get_number_of_rows(); ++row) {
        if (get_cell_string(row, 0) == key) {
            if (value != nullptr)
                *value = get_cell_string(row, 1);
            return true;
        }
    }
    return false;
}

// The table takes ownership of the row and deletes it in clear_rows or remove_row.
void RDB_TABLE_OBJECT::add_row(RDB_TABLE_ROW* row) {
    if (row != nullptr)
        m_rows.push_back(row);
}

// A column past the end of a short row, or a null cell, reads as empty text. Only the column is
// checked here.
std::string RDB_TABLE_OBJECT::get_cell_string(size_t row, size_t column) const {
    const RDB_TABLE_ROW& cells = get_row(row);
    return column < cells.size() && cells[column] != nullptr ? cells[column]->get_string() : std::string();
}

// The first row serves as the heading row. With headings "Name" and "Value", asking for "Value"
// gives 1, and an unknown title gives -1.
int RDB_TABLE_OBJECT::find_col_index(const std::string& title) const {
    if (m_rows.empty())
        return -1;
    const RDB_TABLE_ROW& heads = *m_rows.front();
    for (size_t i = 0; i < heads.size(); ++i) {
        if (heads[i] != nullptr && heads[i]->get_string() == title)
            return static_cast<int>(i);
    }
    return -1;
}

// Compares the first cell of each row, the heading row included. The row stays owned by the table.
RDB_TABLE_ROW* RDB_TABLE_OBJECT::find_row(const std::string& text) {
    for (RDB_TABLE_ROW* row : m_rows)
        if (row != nullptr && !row->empty() && (*row)[0] != nullptr && (*row)[0]->get_string() == text)
            return row;
    return nullptr;
}

RDB_TCL_TABLE_OBJECT::~RDB_TCL_TABLE_OBJECT() {
    for (RDB_TCL_TABLE_CMD_TEMPLATE* cmd_template : m_templates)
        delete cmd_template;
}

// Takes ownership; the destructor above deletes the templates.
void RDB_TCL_TABLE_OBJECT::add_cmd_template(RDB_TCL_TABLE_CMD_TEMPLATE* cmd_template) {
    if (cmd_template != nullptr)
        m_templates.push_back(cmd_template);
}

RDB_TCL_TABLE_OBJECT* rdb_create_rdb_tcl_table(const std::string& name) {
    return name.empty() ? nullptr : new RDB_TCL_TABLE_OBJECT(name);
}

RDB_TCL_TABLE_CMD_TEMPLATE* rdb_create_rdb_tcl_table_cmd_template(const std::string& label,
                                                                  const std::string& tool_tip,
                                                                  const std::string& status_text,
                                                                  const std::string& command, int first,
                                                                  int second) {
    return new RDB_TCL_TABLE_CMD_TEMPLATE{label, tool_tip, status_text, command, first, second};
}

// At 32 bytes a text cell fills exactly two grains of the cell store, so no byte of its block is
// wasted. A larger cell would move to the next class.
static_assert(sizeof(RDB_TABLE_STRING_ELEMENT) == 32, "a text cell fills one 32-byte block");

// m_size doubles as a tag: k_on_heap says the text lives in m_heap, and any other value is the
// length of the inline text.
RDB_TABLE_STRING_ELEMENT::~RDB_TABLE_STRING_ELEMENT() {
    if (m_size == k_on_heap)
        delete[] m_heap.data;
}

// Both forms carry an explicit length and no terminator, so texts with embedded zero bytes
// survive.
std::string RDB_TABLE_STRING_ELEMENT::get_string() const {
    return m_size == k_on_heap ? std::string(m_heap.data, m_heap.size) : std::string(m_inline, m_size);
}

void RDB_TABLE_STRING_ELEMENT::set_string(const std::string& text) {
    // The old pointer is saved first, because assign overwrites the fields that hold it. It is
    // deleted last, so a failed allocation leaves the old text in place.
    char* old = m_size == k_on_heap ? m_heap.data : nullptr;
    assign(text);
    delete[] old;
}

// Changes the cell only once a heap text could be made.
void RDB_TABLE_STRING_ELEMENT::assign(const std::string& text) {
    // Text that just fits the inline buffer needs no allocation; empty text takes this path too,
    // with length 0.
    if (text.size() <= sizeof m_inline) {
        m_size = static_cast<uint8_t>(text.size());
        std::memcpy(m_inline, text.data(), text.size());
        return;
    }
    char* data = new char[text.size()];
    std::memcpy(data, text.data(), text.size());
    m_size = k_on_heap;
    m_heap.data = data;
    m_heap.size = text.size();
}

RDB_TABLE_STRING_ELEMENT* rdb_create_table_element_from_iname(const HDB_INSTANCE_NAME* iname) {
    if (iname == nullptr)
        return nullptr;
    return new RDB_TABLE_INAME_ELEMENT(iname->get_name(), iname->get_hierarchy_path());
}

RDB_TABLE_OBJECT* rdb_create_table(const std::string& name) {
    return name.empty() ? nullptr : new RDB_TABLE_OBJECT(name);
}

// A null folder holds no names, so the table is then created. The new table is not added to the
// folder; the caller owns it.
RDB_TABLE_OBJECT* rdb_create_unique_table(const RDB_FOLDER_OBJECT* folder, const std::string& name) {
    if (rdb_object_exists_in_folder(folder, name))
        return nullptr;
    return rdb_create_table(name);
}

RDB_SUMMARY_TABLE_OBJECT* rdb_create_summary_object(const std::string& name) {
    return name.empty() ? nullptr : new RDB_SUMMARY_TABLE_OBJECT(name);
}

// The caller owns the row until it is passed to add_row.
RDB_TABLE_ROW* rdb_create_row(const std::vector<std::string>& texts) {
    auto* row = new RDB_TABLE_ROW();
    row->reserve(texts.size());
    for (const std::string& text : texts)
        row->push_back(new RDB_TABLE_STRING_ELEMENT(text));
    return row;
}

RDB_TABLE_ROW* rdb_create_row(const std::string& first, const std::string& second) {
    return rdb_create_row(std::vector<std::string>{first, second});
}

// Uses one byte per bit, all starting at zero. The depth is widened before the multiplication, as
// the product of two 32-bit values could wrap.
RDB_MEMORY_OBJECT::RDB_MEMORY_OBJECT(std::string name, std::string description, uint32_t depth,
                                     uint32_t width, uint32_t address_width, MEM_SEGMENT*)
    : RDB_OBJECT(std::move(name), RDB_MEMORY_TYPE),
      m_description(std::move(description)),
      m_depth(depth),
      m_width(width),
      m_address_width(address_width),
      m_cells(static_cast<size_t>(depth) * width, 0) {}

// Any nonzero value is stored as 1. With width 8, address 2 and bit 3 go to cell 2 * 8 + 3 = 19.
// Both limits are checked, since a bit beyond the width would land in the next address.
bool RDB_MEMORY_OBJECT::set_value_at(uint32_t address, uint32_t bit, uint8_t value) {
    if (address >= m_depth || bit >= m_width)
        return false;
    m_cells[static_cast<size_t>(address) * m_width + bit] = value != 0 ? 1 : 0;
    return true;
}

// Positions out of range read as 0, which cannot be told from a stored 0.
uint8_t RDB_MEMORY_OBJECT::get_value_at(uint32_t address, uint32_t bit) const {
    if (address >= m_depth || bit >= m_width)
        return 0;
    return m_cells[static_cast<size_t>(address) * m_width + bit];
}

std::vector<std::string> RDB_MEMORY_OBJECT::get_lines() const {
    std::vector<std::string> lines;
    for (uint32_t address = 0; address < m_depth; ++address) {
        std::string line = std::to_string(address) + ": ";
        // Prints the highest bit first, so address 0 of width 4 with bits 0 and 1 set gives "0:
        // 0011". The counter runs from the width down to 1 because an unsigned value cannot drop
        // below zero to end the loop.
        for (uint32_t bit = m_width; bit > 0; --bit)
            line += get_value_at(address, bit - 1) != 0 ? '1' : '0';
        lines.push_back(line);
    }
    return lines;
}

RDB_TABLE_ROW* rdb_create_empty_row() {
    return new RDB_TABLE_ROW;
}

// ---- report types, concurrent access and report look-up ----
namespace {

// The position in the array is the snapshot number: 0 is "none", 9 is "routed", 16 is "invalid".
// Inserting or moving an entry renames the snapshots after it.
const char* const g_snapshot_names[] = {
    "none",    "source",       "elaborated", "partitioned", "wysiwyg", "synthesized",
    "planned", "early_placed", "placed",     "routed",      "retimed", "fastforward",
    "final",   "all",          "legacy",     "live",        "invalid"};

// Numbers outside the table come out as plain decimals, so an unknown snapshot still gets a
// distinct name.
std::string rdb_snapshot_name(int snapshot) {
    return snapshot >= 0 && snapshot < static_cast<int>(std::size(g_snapshot_names))
               ? g_snapshot_names[snapshot]
               : std::to_string(snapshot);
}

// The word goes into names used for look-ups, the title into texts shown to users.
struct RDB_LABEL {
    int label;
    const char* word;
    const char* title;
};

const RDB_LABEL g_labels[] = {
    {1, "revision", "Revision"}, {3, "sta", "Timing Analyzer"},   {4, "early_sta", "Early Timing Analyzer"},
    {8, "fit", "Fitter"},        {18, "drc", "Design Assistant"},
};

const RDB_LABEL* rdb_label(int label) {
    for (const RDB_LABEL& entry : g_labels)
        if (entry.label == label)
            return &entry;
    return nullptr;
}

// State shared by look-up, writing and concurrent access. next_error is used up by one get_rpt
// call, while write_failure stays in force until it is switched off.
struct RDB_ACCESS_STATE {
    std::mutex mutex;
    std::set<std::pair<std::string, std::pair<int, int>>> concurrent_only;
    RDB::ERRC next_error = RDB::ERRC::NONE;
    bool write_failure = false;
    std::vector<RDB_WRITTEN_REPORT> written;
};

RDB_ACCESS_STATE& rdb_access_state() {
    static RDB_ACCESS_STATE state;
    return state;
}

}  // namespace

// Label 8 with snapshot 9 gives "fit_routed"; unlisted label 5 with snapshot 0 gives "report_5".
// get_rpt uses this text as an application name, so changing it also changes which linked reports
// are found.
std::string rdb_report_type_to_string(const RDB_REPORT_TYPE& type) {
    const RDB_LABEL* entry = rdb_label(type.label);
    std::string name = entry != nullptr ? entry->word : "report_" + std::to_string(type.label);
    if (type.snapshot != 0)
        name += "_" + rdb_snapshot_name(type.snapshot);
    return name;
}

// The display form of the same type: label 8 with snapshot 9 gives "Fitter (routed)".
std::string rdb_report_type_to_user_string(const RDB_REPORT_TYPE& type) {
    const RDB_LABEL* entry = rdb_label(type.label);
    std::string name = entry != nullptr ? entry->title : "Report " + std::to_string(type.label);
    if (type.snapshot != 0)
        name += " (" + rdb_snapshot_name(type.snapshot) + ")";
    return name;
}

const RDB_ERRC& RDB_ERRC::get() {
    static const RDB_ERRC category;
    return category;
}

void RDB_LINK_RPT_OBJECT::set_rev_name_and_rpt_type(const std::string& revision, const std::string& type_name,
                                                    bool) {
    m_revision = revision;
    m_type_name = type_name;
}

// Looks in the registry by type and, when linked reports are in use, by the type's text as
// application name. A forced error skips both look-ups. The error output is optional and is set to
// NONE on success.
RDB_REPORT* RDB_REPORT::get_rpt(const std::string& revision, const RDB_REPORT_TYPE& type, RDB::ERRC* error) {
    RDB::ERRC forced = RDB::ERRC::NONE;
    {
        std::lock_guard<std::mutex> lock(rdb_access_state().mutex);
        // Swapping reads and clears the forced error in one locked step, so exactly one call sees
        // it. The scope ends before get_report takes the registry mutex.
        std::swap(forced, rdb_access_state().next_error);
    }
    RDB_REPORT* report = nullptr;
    if (forced == RDB::ERRC::NONE) {
        report = get_report(revision, type);
        if (report == nullptr && rdb_is_using_link_rpt())
            report = get_report(revision, rdb_report_type_to_string(type));
    }
    if (error != nullptr)
        *error = report != nullptr
                     ? RDB::ERRC::NONE
                     : (forced != RDB::ERRC::NONE ? forced : RDB::ERRC::LOAD_REPORT_FAILED_ERRC);
    return report;
}

// Passing NONE withdraws an error that no call has picked up yet.
void rdb_set_next_get_rpt_error(RDB::ERRC error) {
    std::lock_guard<std::mutex> lock(rdb_access_state().mutex);
    rdb_access_state().next_error = error;
}

bool RDB_REPORT::write_report(const std::string& revision, const RDB_REPORT_TYPE& type) {
    RDB::ERRC error;
    // The report must be registered before it can be written. This look-up also uses up a forced
    // error, which then makes the write fail.
    if (get_rpt(revision, type, &error) == nullptr)
        return false;
    {
        std::lock_guard<std::mutex> lock(rdb_access_state().mutex);
        if (rdb_access_state().write_failure)
            return false;
        rdb_access_state().written.push_back(RDB_WRITTEN_REPORT{revision, type});
    }
    // Saves the reports of the whole revision, not just this type, and runs after the access mutex
    // is released.
    rdb_save_revision_reports(revision);
    return true;
}

std::vector<RDB_WRITTEN_REPORT> rdb_get_written_reports() {
    std::lock_guard<std::mutex> lock(rdb_access_state().mutex);
    return rdb_access_state().written;
}

void rdb_clear_written_reports() {
    std::lock_guard<std::mutex> lock(rdb_access_state().mutex);
    rdb_access_state().written.clear();
}

void rdb_set_write_report_failure(bool fail) {
    std::lock_guard<std::mutex> lock(rdb_access_state().mutex);
    rdb_access_state().write_failure = fail;
}

// Leaving the scope releases a lock still held, so an early return cannot keep other processes
// waiting.
RDB_CONCURRENT_ACCESS::~RDB_CONCURRENT_ACCESS() {
    unlock(false);
}

void RDB_CONCURRENT_ACCESS::set_report_type_to_concurrent_access_only(const std::string& revision,
                                                                      const RDB_REPORT_TYPE& type) {
    std::lock_guard<std::mutex> lock(rdb_access_state().mutex);
    rdb_access_state().concurrent_only.insert(rdb_key(revision, type));
}

bool RDB_CONCURRENT_ACCESS::is_concurrent_access_only(const std::string& revision,
                                                      const RDB_REPORT_TYPE& type) {
    std::lock_guard<std::mutex> lock(rdb_access_state().mutex);
    return rdb_access_state().concurrent_only.count(rdb_key(revision, type)) != 0;
}

// Gives up any lock already held, since one object tracks a single mutex. Revision and type are
// kept even if locking fails; load, new_report and get_report depend on them, so lock has to be
// called first.
bool RDB_CONCURRENT_ACCESS::lock(const std::string& revision, const RDB_REPORT_TYPE& type) {
    unlock(false);
    m_revision = revision;
    m_type = type;
    m_mutex = RDB_REPORT::get_interprocess_mutex(revision, type);
    m_locked = thr_ip_mutex_lock(m_mutex) != 0;
    return m_locked;
}

// Does nothing without a lock, so calling it twice, or before the destructor runs, is harmless.
void RDB_CONCURRENT_ACCESS::unlock(bool) {
    if (!m_locked)
        return;
    thr_ip_mutex_unlock(m_mutex);
    m_locked = false;
}

// Only label 1 with snapshot 0, the plain revision report, triggers a load. For other types the
// result just tells whether the report is already registered.
bool RDB_CONCURRENT_ACCESS::load() {
    if (m_type.label == 1 && m_type.snapshot == 0)
        rdb_load_revision_reports(m_revision);
    return get_report() != nullptr;
}

// The registry owns the new report and deletes the one it replaces, so pointers obtained earlier
// for this revision and type must not be used afterwards.
RDB_REPORT* RDB_CONCURRENT_ACCESS::new_report() {
    auto* report = new RDB_REPORT(m_revision);
    RDB_REPORT::add_report(m_revision, m_type, report);
    return report;
}

RDB_REPORT* RDB_CONCURRENT_ACCESS::get_report() const {
    return RDB_REPORT::get_report(m_revision, m_type);
}

namespace {
bool g_ff_flow_compile = false;
}  // namespace

// One switch for the whole process; the last value set applies to all later readers.
void RDB_REPORT_GEN::set_ff_flow_compile(bool on) {
    g_ff_flow_compile = on;
}

bool RDB_REPORT_GEN::is_ff_flow_compile() {
    return g_ff_flow_compile;
}
