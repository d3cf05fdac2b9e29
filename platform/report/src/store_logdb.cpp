/*
 * Holds at most one log database in memory and maps it to a JSON file per revision and type.
 * Loading reads the file into a list of records, each a kind number with its strings; edits then
 * change only that list until save writes it back. The loaded database is owned by a
 * function-local static, so pointers from get_database become invalid once initialize or
 * unload_database runs. Both load counters are process-wide and never reset here.
 */
#include "store_logdb.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>

#include "core_fio.h"
#include "core_gen.h"
#include "core_msg.h"
#include "store_rdb_internal.h"
#include "sysrt_pjc.h"

namespace {

std::unique_ptr<LOGDB_DATABASE>& loaded_database() {
    static std::unique_ptr<LOGDB_DATABASE> database;
    return database;
}

// Counts successful calls of initialize, while the counter below goes up on each load_database
// call, even one that finds a database already loaded.
std::atomic<int> g_loads{0};
std::atomic<int> g_load_database_calls{0};

}  // namespace

// Revision "top" with a type of value 2 gives "top.logdb2.json" in the database directory.
std::string LOGDB_DATABASE::get_file_name(const std::string& revision, LOGDB_DB_TYPE type) {
    return (std::filesystem::path(gen_get_db_dir_full_name()) /
            (revision + ".logdb" + std::to_string(static_cast<int>(type)) + ".json"))
        .string();
}

// A file that cannot be read counts as an empty database and gives true. False means the file was
// read but its content is malformed; records may then hold the entries parsed before the bad one.
bool LOGDB_DATABASE::read_records(const std::string& revision, LOGDB_DB_TYPE type,
                                  std::vector<LOGDB_RECORD>* records) {
    records->clear();
    std::string text;
    if (!fio_read_file(get_file_name(revision, type), text))
        return true;
    // With exceptions switched off, a syntax error gives a discarded value, which is not an array
    // and so fails the next test.
    const nlohmann::json stored = nlohmann::json::parse(text, nullptr, false);
    if (!stored.is_array())
        return false;
    for (const nlohmann::json& record : stored) {
        if (!record.is_object() || !record.contains("kind") || !record["kind"].is_number_integer() ||
            !record.contains("strings") || !record["strings"].is_array())
            return false;
        LOGDB_RECORD entry;
        entry.kind = record["kind"].get<int>();
        for (const nlohmann::json& text : record["strings"]) {
            if (!text.is_string())
                return false;
            entry.strings.push_back(text.get<std::string>());
        }
        records->push_back(std::move(entry));
    }
    return true;
}

// The old database goes first, so a failed read leaves none loaded rather than the previous one.
bool LOGDB_DATABASE::initialize(const std::string& revision, LOGDB_DB_TYPE type) {
    unload_database();
    std::unique_ptr<LOGDB_DATABASE> database(new LOGDB_DATABASE(revision, type));
    if (!read_records(revision, type, &database->m_records))
        return false;
    // Published only after its records were read in full, so get_database never returns a
    // half-filled one.
    loaded_database() = std::move(database);
    ++g_loads;
    return true;
}

// The error_code overload does not throw on a file system error; both a missing file and a failed
// removal give false.
bool LOGDB_DATABASE::delete_database_file(const std::string& revision, LOGDB_DB_TYPE type) {
    std::error_code error;
    return std::filesystem::remove(get_file_name(revision, type), error);
}

bool LOGDB_DATABASE::copy_database_file(const std::string& revision, LOGDB_DB_TYPE from, LOGDB_DB_TYPE to) {
    return FIO_FILE_SYSTEM::copy(get_file_name(revision, from), get_file_name(revision, to));
}

LOGDB_DATABASE* LOGDB_DATABASE::get_database() {
    return loaded_database().get();
}

void LOGDB_DATABASE::unload_database() {
    loaded_database().reset();
}

int LOGDB_DATABASE::get_load_count() {
    return g_loads;
}

void LOGDB_DATABASE::add_record(int kind, std::vector<std::string> strings) {
    m_records.push_back(LOGDB_RECORD{kind, std::move(strings)});
}

// Removes the stored records of the given kinds, then appends the new ones of those kinds at the
// end. With kinds {2}, stored kinds 1, 2, 3 and new kinds 2, 4, the result is 1, 3, 2: the 4 is
// ignored because its kind was not asked for.
void LOGDB_DATABASE::replace_records(const std::set<int>& kinds, const std::vector<LOGDB_RECORD>& records) {
    m_records.erase(std::remove_if(m_records.begin(), m_records.end(),
                                   [&](const LOGDB_RECORD& record) { return kinds.count(record.kind) != 0; }),
                    m_records.end());
    for (const LOGDB_RECORD& record : records)
        if (kinds.count(record.kind) != 0)
            m_records.push_back(record);
}

std::vector<LOGDB_RECORD> LOGDB_DATABASE::get_records(int kind) const {
    std::vector<LOGDB_RECORD> records;
    for (const LOGDB_RECORD& record : m_records)
        if (record.kind == kind)
            records.push_back(record);
    return records;
}

bool LOGDB_DATABASE::save() const {
    nlohmann::json records = nlohmann::json::array();
    for (const LOGDB_RECORD& record : m_records)
        records.push_back({{"kind", record.kind}, {"strings", record.strings}});
    return FIO_FILE_SYSTEM::write_replacing(get_file_name(m_revision, m_type), records.dump());
}

int LOGDB_DATABASE::get_load_database_call_count() {
    return g_load_database_calls;
}

// Loads on first need, for the active revision of the current project. With no project, an unnamed
// revision or a malformed file, get_database still gives null afterwards, so callers have to test
// it.
void LOGDB_DATABASE::load_database() {
    ++g_load_database_calls;
    if (loaded_database() != nullptr)
        return;
    const PJC_PROJECT* project = PJC_PROJECT::get_current_project();
    if (project != nullptr && !project->get_active_revision()->get_name().empty())
        initialize(project->get_active_revision()->get_name(), LOGDB_DB_TYPE_CMP);
}

const LOGDB_DATABASE_ENTRY& LOGDB_DATABASE::get_entry(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= m_records.size())
        MSG_INTERNAL_ERROR::report("index >= 0 && index < get_number_of_entries()", "LOGDB", __FILE__,
                                   __LINE__);
    return m_records[static_cast<size_t>(index)];
}
