/*
 * Tracks the stages of a flow as records mirrored to a JSON file, and computes a hash pair for a
 * design. Each change made through the database rewrites the whole file, so a field edited
 * directly on a record reaches disk only with the next such change. The database owns its records,
 * and callers hold plain pointers that must not outlive it. The design hash is independent of the
 * records and can be overridden process-wide.
 */
#include "sysrt_flow.h"

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>

#include "core_fio.h"
#include "core_msg.h"
#include "store_cdb_atom.h"
#include "store_cdb_mgr.h"
#include "store_hdb.h"

namespace {
int g_live = 0;
}

FLOW_STATUS_DB::FLOW_STATUS_DB(std::string directory, std::string revision, std::string run)
    : m_directory(std::move(directory)), m_revision(std::move(revision)), m_run(std::move(run)) {
    // Directory "out" and revision "r1" give "out/flow_status.r1.json"; a directory already ending
    // in a slash, or an empty one, gets no extra slash.
    m_file = m_directory + (m_directory.empty() || m_directory.back() == '/' ? "" : "/") + "flow_status." +
             m_revision + ".json";
    ++g_live;
}

FLOW_STATUS_DB::~FLOW_STATUS_DB() {
    --g_live;
}

FLOW_STATUS_RECORD* FLOW_STATUS_DB::add_record(const FLOW_STATUS_RECORD& record) {
    // Each record has its own allocation, so pointers returned earlier stay valid as the container
    // grows.
    m_records.push_back(std::make_unique<FLOW_STATUS_RECORD>(record));
    save();
    return m_records.back().get();
}

void FLOW_STATUS_DB::start_record(FLOW_STATUS_RECORD* record) {
    if (record == nullptr)
        return;
    record->m_started = true;
    save();
}

FLOW_STATUS_RECORD* FLOW_STATUS_DB::find_record(const std::string& stage, const std::string& run) {
    // Searches newest first, so when a stage is repeated in the same run the latest record is
    // found.
    for (auto it = m_records.rbegin(); it != m_records.rend(); ++it)
        if ((*it)->m_stage == stage && (*it)->m_run == run)
            return it->get();
    return nullptr;
}

void FLOW_STATUS_DB::finish_record(FLOW_STATUS_RECORD* record, const std::string& status, bool success) {
    if (record == nullptr)
        return;
    record->m_finished = true;
    record->m_status = status;
    record->m_success = success;
    save();
}

void FLOW_STATUS_DB::set_record_percent(FLOW_STATUS_RECORD* record, int percent) {
    if (record == nullptr)
        return;
    record->m_percent = percent;
    save();
}

void FLOW_STATUS_DB::release() {
    // The object must have come from new, as in flow_status_db_init, and must not be touched after
    // this call.
    delete this;
}

void FLOW_STATUS_DB::save() const {
    std::error_code ec;
    // Without an existing directory the records live in memory only, and no message is posted.
    if (m_directory.empty() || !std::filesystem::is_directory(m_directory, ec))
        return;
    nlohmann::json out = nlohmann::json::array();
    for (const auto& r : m_records)
        out.push_back({{"stage", r->m_stage},
                       {"run", r->m_run},
                       {"number", r->m_number},
                       {"started", r->m_started},
                       {"finished", r->m_finished},
                       {"status", r->m_status},
                       {"success", r->m_success},
                       {"percent", r->m_percent}});
    std::string why;
    // The replace handler substitutes invalid UTF-8 in names or statuses, where dump's default
    // would throw.
    if (!FIO_FILE_SYSTEM::write_replacing(
            m_file, out.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n", &why))
        msg_post_output_refused(m_file, why);
}

FLOW_STATUS_DB* flow_status_db_init(const std::string& directory, const std::string& revision,
                                    const std::string& run) {
    return new FLOW_STATUS_DB(directory, revision, run);
}

int flow_status_db_live_count() {
    return g_live;
}

namespace {
std::optional<std::pair<uint64_t, uint64_t>>& set_design_hash() {
    static std::optional<std::pair<uint64_t, uint64_t>> hash;
    return hash;
}

// FNV-1a: each byte is XORed in before the multiplication, which wraps modulo 2^64.
uint64_t fnv1a_of(const std::string& text, uint64_t seed) {
    uint64_t hash = seed;
    for (const unsigned char byte : text) {
        hash ^= byte;
        hash *= 1099511628211ULL;
    }
    return hash;
}
}  // namespace

std::pair<uint64_t, uint64_t> flow_get_design_hash(const HDB_NAMESPACE* section) {
    // An explicitly set hash wins for every section until flow_clear_design_hash is called.
    if (set_design_hash())
        return *set_design_hash();
    std::ostringstream design;
    if (section != nullptr) {
        // The name goes in first, so a section without a chip entry or netlist still hashes by its
        // name.
        design << section->get_name() << '\n';
        const CDB_DB_ENTRIES* entries = CDB_CMP_ENTRY::get_db_entries_no_update(section);
        const CDB_CHIP_DB_ENTRY* chip = entries != nullptr ? entries->get_chip_db_entry() : nullptr;
        if (chip != nullptr && chip->get_atom_netlist() != nullptr)
            cdb_write_atom_netlist(*chip->get_atom_netlist(), design, section->get_name());
    }
    const std::string bytes = design.str();
    // The same bytes are hashed from two seeds to give two values. A null section leaves the text
    // empty, so the seeds themselves are returned.
    return {fnv1a_of(bytes, 14695981039346656037ULL), fnv1a_of(bytes, 0x84222325CBF29CE4ULL)};
}

void flow_set_design_hash(uint64_t first, uint64_t second) {
    set_design_hash() = std::make_pair(first, second);
}

void flow_clear_design_hash() {
    set_design_hash().reset();
}
