// Device utilities of the compiler's utility layer: where a routing element is driven from, and which
// clock region it lies in.
//
// Stand-in model:
// - The driver location of a routing element is the element's own (x, y) in the route graph.
// - The clock-region lookup is loaded for one clock-region type from the placement information's
//   clock-region list of that type (DYGR_CLOCK_REGION_INFO, in list order; a region's number is its
//   position in that list). A routing element lies in the first region of the list that contains its
//   (x, y); an element outside every region, or a gid that names no element, has none (-1).
// - A vepi register location is a gid of a routing element that has a vepi partner.
#pragma once

#include <utility>
#include <vector>

#include "devstore_dygr.h"

class CMP_FACADE;

class CUT_DEV_DRIVER_LOCATION_UTIL {
  public:
    // (x, y) of the element's driver; (-1, -1) for a gid that names no routing element.
    std::pair<int, int> get_driver_location(const DYGR_ROUTE_INFO* rt_info, unsigned gid) const;
};

class CUT_DEV_VEPI_UTIL {
  public:
    // Whether the location (a gid) is a vepi register location of the die; false before the routing
    // data is loaded.
    static bool is_vepi_gid(const DYGR_DIE_INFO* die_info, unsigned gid);
    // Whether the location is a vepi register location inside a LAB (its element's symbol names a LAB).
    static bool is_vepi_lab_gid(const DYGR_DIE_INFO* die_info, unsigned gid);
    // INI fit_veltra_retimer_debugging_flow (default off), read at each call.
    static bool is_veltra_retimer_debugging_flow_enabled();
    // Whether the retimer runs in the fitter flow of the facade's design: off unless set.
    static bool is_veltra_retimer_enabled(const CMP_FACADE* facade);
    static void set_veltra_retimer_enabled(bool enabled);
    // Whether the retimer is configured for the process without a design: off unless set.
    static bool is_veltra_retimer_configured();
    static void set_veltra_retimer_configured(bool configured);
    // Whether retiming is emulated by fast-forward: off unless set.
    static bool is_veltra_retimer_fast_forward_emulate_enabled();
    static void set_veltra_retimer_fast_forward_emulate_enabled(bool enabled);
};

class CUT_DEV_CLOCK_REGION_LOOKUP {
  public:
    // Replaces the mapping with the regions of one type; the family is not read by the stand-in.
    void load_clock_region_mapping_from_dygr(const DYGR_PLACE_INFO* place_info,
                                             const DYGR_ROUTE_INFO* rt_info, int region_type,
                                             DEV_FAMILY_ENUM family);
    // The clock region of a routing element; negative for none.
    short get_clock_region(unsigned gid, const DYGR_ROUTE_INFO* rt_info) const;
    // The extent of a clock region, both corners inclusive; false for a number that names none.
    bool get_clock_region_size(short region, int& xmin, int& ymin, int& xmax, int& ymax) const;
    size_t size() const { return m_regions.size(); }

  private:
    struct EXTENT {
        int xmin, ymin, xmax, ymax;
    };
    std::vector<EXTENT> m_regions;
    int m_nx = 0;
    int m_ny = 0;
    std::vector<short> m_by_location;  // [x * m_ny + y]
};

class DBCM_DEVICE;

// Maps the die's blocks to the configuration-bit device's instances. Stand-in: a block's top-level
// instance is the intent instance at the block site's (x, y, z), else at its (x, y, 0).
class CUT_DEV_DYGR_DBCM_UTIL {
  public:
    CUT_DEV_DYGR_DBCM_UTIL(const DBCM_DEVICE* dbcm_device, const DYGR_DIE_INFO* die_info)
        : m_dbcm_device(dbcm_device), m_die_info(die_info) {}
    // The id of the block's top-level intent instance (DBCM_DEVICE::get_intent_instance_of_id); -1 for a
    // gid that names no block, or a block without one.
    int get_top_level_dbcm_instance_id(unsigned gid) const;

  private:
    const DBCM_DEVICE* m_dbcm_device;
    const DYGR_DIE_INFO* m_die_info;
};
