// The fitter flow's stage objects: one process singleton per stage, handed out as a shared pointer,
// prepared when the stage begins and finalised with its outcome.
//
// Stand-in model: every call is recorded in one list, in order, as "<stage> initialize",
// "<stage> finalize 0|1" and "plan hints 0|1" (stages "plan", "place", "route", "finalize").
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace FITTER::FFV {

class STAGE_BASE {
  public:
    explicit STAGE_BASE(const char* name) : m_name(name) {}
    virtual ~STAGE_BASE() = default;
    STAGE_BASE(const STAGE_BASE&) = delete;
    STAGE_BASE& operator=(const STAGE_BASE&) = delete;

    void initialize();
    void finalize(bool success);

  private:
    const char* m_name;
};

class PLAN_PERIPH_PLACE_STAGE : public STAGE_BASE {
  public:
    static std::shared_ptr<PLAN_PERIPH_PLACE_STAGE> get_instance();
    void collect_post_periph_plan_hints(bool all_placed);
    PLAN_PERIPH_PLACE_STAGE() : STAGE_BASE("plan") {}
};

class PLACE_STAGE : public STAGE_BASE {
  public:
    static std::shared_ptr<PLACE_STAGE> get_instance();
    PLACE_STAGE() : STAGE_BASE("place") {}
};

class ROUTE_STAGE : public STAGE_BASE {
  public:
    static std::shared_ptr<ROUTE_STAGE> get_instance();
    ROUTE_STAGE() : STAGE_BASE("route") {}
};

class FINALIZE_STAGE : public STAGE_BASE {
  public:
    static std::shared_ptr<FINALIZE_STAGE> get_instance();
    FINALIZE_STAGE() : STAGE_BASE("finalize") {}
};

}  // namespace FITTER::FFV

std::vector<std::string> ffv_get_calls();
void ffv_clear_calls();
