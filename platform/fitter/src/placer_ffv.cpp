/*
 * Logs calls made on the fitter's stages: initialize, finalize and the plan-hints call each append
 * one text line to a process-wide list, which callers copy out or clear. One mutex guards that
 * list, so lines from several threads stay whole. Each stage class hands out a single shared
 * object.
 */
#include "placer_ffv.h"

#include <mutex>

namespace {
std::mutex g_mutex;
std::vector<std::string> g_calls;

void record(std::string call) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_calls.push_back(std::move(call));
}

// Each STAGE type gets its own static, built once on the first call even when threads race for it.
template <class STAGE>
std::shared_ptr<STAGE> instance() {
    static const std::shared_ptr<STAGE> stage = std::make_shared<STAGE>();
    return stage;
}
}  // namespace

namespace FITTER::FFV {

void STAGE_BASE::initialize() {
    record(std::string(m_name) + " initialize");
}

// With m_name "place", finalize(true) logs "place finalize 1".
void STAGE_BASE::finalize(bool success) {
    record(std::string(m_name) + " finalize " + (success ? "1" : "0"));
}

void PLAN_PERIPH_PLACE_STAGE::collect_post_periph_plan_hints(bool all_placed) {
    record(std::string("plan hints ") + (all_placed ? "1" : "0"));
}

std::shared_ptr<PLAN_PERIPH_PLACE_STAGE> PLAN_PERIPH_PLACE_STAGE::get_instance() {
    return instance<PLAN_PERIPH_PLACE_STAGE>();
}
std::shared_ptr<PLACE_STAGE> PLACE_STAGE::get_instance() {
    return instance<PLACE_STAGE>();
}
std::shared_ptr<ROUTE_STAGE> ROUTE_STAGE::get_instance() {
    return instance<ROUTE_STAGE>();
}
std::shared_ptr<FINALIZE_STAGE> FINALIZE_STAGE::get_instance() {
    return instance<FINALIZE_STAGE>();
}

}  // namespace FITTER::FFV

std::vector<std::string> ffv_get_calls() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_calls;
}

void ffv_clear_calls() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_calls.clear();
}
