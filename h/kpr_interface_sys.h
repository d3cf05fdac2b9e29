// The partial-reconfiguration object every design carries, and the per-family splitter data it owns.
#pragma once

#include <memory>

#include "devstore_dev.h"

namespace KPR {

// Per-family data the routing splitter consults when it cuts whole-chip routing into partitions.
class SPLITTER_DATA {
  public:
    SPLITTER_DATA() = default;
    SPLITTER_DATA(const SPLITTER_DATA&) {}
    SPLITTER_DATA& operator=(const SPLITTER_DATA&) { return *this; }
    virtual ~SPLITTER_DATA();

    // Region id recorded for a routing element, or -1.
    virtual int get_shared_clock_region(unsigned int gid) const = 0;
    // Whether partition routing only passes through the routing element.
    virtual bool is_pass_through_clock(unsigned int gid) const = 0;

    static bool required_for_family(DEV_FAMILY_ENUM family);
};

class INTERFACE {
  public:
    INTERFACE();
    ~INTERFACE();
    INTERFACE(const INTERFACE&) = delete;
    INTERFACE& operator=(const INTERFACE&) = delete;

    // The installed splitter data, or null when none was installed.
    const SPLITTER_DATA* get_splitter_data() const;

  private:
    struct STATE;
    std::unique_ptr<STATE> m_state;
};

}  // namespace KPR
