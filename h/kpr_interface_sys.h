// The partial-reconfiguration object every design carries, and the per-family splitter data it owns.
#pragma once

#include <memory>
#include <vector>

#include "core_kgl.h"
#include "devstore_dev.h"
#include "kpr_mask_sys.h"

class CDB_CHIP_DB_ENTRY;
class CDB_RE_ROUTING;
class DYGR_ROUTE_INFO;
struct CDB_RE_STITCHED_NETWORK_NODE;

namespace LREGION {
class MANAGER;
}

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

    // Computes the splitter data of the family from the device's route graph, the floorplan and the
    // routing of the partitions already routed, and installs it in place of any held before.
    void initialize_splitter_data(DEV_FAMILY_ENUM family, const DEV_DEVICE* device,
                                  const LREGION::MANAGER& manager,
                                  const std::vector<const CDB_RE_ROUTING*>& routings);

    // The region of every routing element of the current device for the compiled chip. Needs the
    // splitter data for the families that use it. One generation runs at a time in a process.
    MASK::ROUTE_MASK<DYGR_ROUTE_INFO> generate_pr_route_masks(
        CDB_CHIP_DB_ENTRY* chip, const KGL::FOREST<int, CDB_RE_STITCHED_NETWORK_NODE>* stitched_network);

  private:
    struct STATE;
    std::unique_ptr<STATE> m_state;
};

}  // namespace KPR
