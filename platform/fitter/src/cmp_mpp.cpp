/*
 * Answers a start request with a result and error texts set beforehand, and counts starts and
 * operating-condition loads. One state behind a mutex holds all of it, shared by the setter, the
 * counters and the reset; a reset brings back success, no errors and zero counts.
 */
#include "cmp_mpp.h"

#include <mutex>

#include "core_msg.h"

namespace {

struct MPP_STATE {
    std::mutex mutex;
    bool result = true;
    std::vector<std::string> errors;
    int starts = 0;
    int loads = 0;
};

MPP_STATE& mpp_state() {
    static MPP_STATE state;
    return state;
}

}  // namespace

bool MPP_ROOT::start(CMP_FACADE* /*facade*/, bool /*flag*/) {
    std::vector<std::string> errors;
    bool result;
    {
        // Result and texts are copied and the lock released before anything is posted, so message
        // handling that comes back into these functions cannot deadlock on the non-recursive
        // mutex.
        std::lock_guard<std::mutex> lock(mpp_state().mutex);
        ++mpp_state().starts;
        errors = mpp_state().errors;
        result = mpp_state().result;
    }
    for (const std::string& text : errors) {
        MSG_E error;
        error.fill_args(text);
        error.post();
    }
    return result;
}

void MPP_ROOT::set_start_result(bool result, std::vector<std::string> errors_to_post) {
    std::lock_guard<std::mutex> lock(mpp_state().mutex);
    mpp_state().result = result;
    mpp_state().errors = std::move(errors_to_post);
}

int MPP_ROOT::get_start_count() {
    std::lock_guard<std::mutex> lock(mpp_state().mutex);
    return mpp_state().starts;
}

void mpp_set_operating_conditions_and_load_timing_info(CMP_FACADE* /*facade*/,
                                                       CDB_CHIP_DB_ENTRY* /*chip_entry*/, bool /*flag*/) {
    std::lock_guard<std::mutex> lock(mpp_state().mutex);
    ++mpp_state().loads;
}

int mpp_get_operating_conditions_load_count() {
    std::lock_guard<std::mutex> lock(mpp_state().mutex);
    return mpp_state().loads;
}

void mpp_reset() {
    std::lock_guard<std::mutex> lock(mpp_state().mutex);
    mpp_state().result = true;
    mpp_state().errors.clear();
    mpp_state().starts = 0;
    mpp_state().loads = 0;
}
