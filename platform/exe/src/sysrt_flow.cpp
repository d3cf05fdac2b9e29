#include "sysrt_flow.h"

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

namespace {
int g_live = 0;
}

FLOW_STATUS_DB::FLOW_STATUS_DB(std::string directory, std::string revision, std::string run)
    : m_directory(std::move(directory)), m_revision(std::move(revision)), m_run(std::move(run)) {
    m_file = m_directory + (m_directory.empty() || m_directory.back() == '/' ? "" : "/") + "flow_status." +
             m_revision + ".json";
    ++g_live;
}

FLOW_STATUS_DB::~FLOW_STATUS_DB() {
    --g_live;
}

FLOW_STATUS_RECORD* FLOW_STATUS_DB::add_record(const FLOW_STATUS_RECORD& record) {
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
    delete this;
}

void FLOW_STATUS_DB::save() const {
    std::error_code ec;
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
    std::ofstream file(m_file, std::ios::trunc);
    file << out.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
}

FLOW_STATUS_DB* flow_status_db_init(const std::string& directory, const std::string& revision,
                                    const std::string& run) {
    return new FLOW_STATUS_DB(directory, revision, run);
}

int flow_status_db_live_count() {
    return g_live;
}
