#include <mutex>

#include "store_cut.h"

namespace {
struct SUMMARY_UPDATES {
    std::mutex mutex;
    std::vector<CUT_RPT_UTILITY::SUMMARY_UPDATE> calls;
};
SUMMARY_UPDATES& updates() {
    static SUMMARY_UPDATES u;
    return u;
}
}  // namespace

void CUT_RPT_UTILITY::update_summary(RDB_FOLDER_OBJECT* flow_folder, int summary_type,
                                     const CMP_FACADE* facade, const CDB_ATOM_NETLIST* netlist,
                                     int processing_status, CUT_RPT_MODE mode) {
    std::lock_guard<std::mutex> lock(updates().mutex);
    updates().calls.push_back({flow_folder, summary_type, facade, netlist, processing_status, mode});
}

std::vector<CUT_RPT_UTILITY::SUMMARY_UPDATE> CUT_RPT_UTILITY::get_summary_updates() {
    std::lock_guard<std::mutex> lock(updates().mutex);
    return updates().calls;
}

void CUT_RPT_UTILITY::clear_summary_updates() {
    std::lock_guard<std::mutex> lock(updates().mutex);
    updates().calls.clear();
}
