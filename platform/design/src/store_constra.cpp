#include "store_constra.h"

#include <mutex>

namespace {

struct CONSTRA_LOG {
    std::mutex mutex;
    std::vector<CONSTRA_CHECK_CALL> calls;
};

CONSTRA_LOG& constra_log() {
    static CONSTRA_LOG log;
    return log;
}

}  // namespace

void constra_check_bcm_chip(DBCM_CHIP* chip, const std::vector<std::string>& block_types,
                            const std::vector<std::string>& second_list) {
    CONSTRA_LOG& log = constra_log();
    std::lock_guard<std::mutex> lock(log.mutex);
    log.calls.push_back({chip, block_types, second_list});
}

std::vector<CONSTRA_CHECK_CALL> constra_check_calls() {
    CONSTRA_LOG& log = constra_log();
    std::lock_guard<std::mutex> lock(log.mutex);
    return log.calls;
}

void constra_clear_check_calls() {
    CONSTRA_LOG& log = constra_log();
    std::lock_guard<std::mutex> lock(log.mutex);
    log.calls.clear();
}
