// A device built in code, a floorplan of nested PR regions and the mask-generation data over them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "devstore_dmgr.h"
#include "devstore_dygr.h"
#include "kpr_mask.h"
#include "testkit.h"

namespace kpr_mask_test {

constexpr auto FAMILY_28 = static_cast<DEV_FAMILY_ENUM>(28);
constexpr auto FAMILY_48 = static_cast<DEV_FAMILY_ENUM>(48);
constexpr auto FAMILY_50 = static_cast<DEV_FAMILY_ENUM>(50);
constexpr auto FAMILY_15 = static_cast<DEV_FAMILY_ENUM>(15);

// Returns the first listed part of the family, or DEV_PART_INVALID when the family has no part.
inline DEV_PART_ENUM part_of(DEV_FAMILY_ENUM family) {
    for (const DEV_PART_INFO& p : DEV_PART_MANAGER().parts())
        if (p.family == family)
            return p.part;
    return DEV_PART_INVALID;
}

inline DEV_ELEMENT_ENUM T(int type) {
    return static_cast<DEV_ELEMENT_ENUM>(type);
}

// Records what reaches a generator's gid-assignment operation and writes it through.
class RECORDING_GENERATOR : public KPR::MASK::GENERATOR_INTERFACE {
  public:
    explicit RECORDING_GENERATOR(KPR::MASK::DATA* data) : m_data(data) {}
    void create_signal_rowclk_usages_from_global_routing() override {}
    void attribute_routing_gids_for_signals(int32_t) override {}
    void attribute_routing_gids_for_all_regions() override {}
    // The call is recorded before it is written through, so one that ends in an internal error
    // still shows up in calls.
    void add_node_gid_to_region(unsigned gid, int region,
                                const KPR::MASK::ASSIGNMENT_POLICY& policy) override {
        calls.push_back({gid, region});
        KPR::add_node_gid_to_region(*m_data, gid, region, policy);
    }
    std::vector<std::pair<unsigned, int>> calls;

  private:
    // Borrowed, so the record must outlive the generator and must not be rebuilt while the
    // generator is in use.
    KPR::MASK::DATA* m_data;
};

// Everything a data record refers to, owned together.
struct RUN {
    // The initialisers read the die parameter and not rt_info, because rt_info is assigned only in
    // the body. The die must outlive the run, which keeps pointers into it.
    RUN(DEV_FAMILY_ENUM family, const DYGR_DIE_INFO* die, const DEV_BASIC_INFO* basic)
        : region_map(die, LREGION::MANAGER::get(), die->get_route_info()->get_width(),
                     die->get_route_info()->get_height()),
          mask(die->get_route_info()) {
        clock_regions.load_clock_region_mapping_from_dygr(die->get_place_info(), die->get_route_info(),
                                                          DYGR_CLOCK_REGION_INFO::ROW_CLOCK, family);
        this->family = family;
        this->basic = basic;
        this->rt_info = die->get_route_info();
    }
    // Builds the record (after the networks are filled).
    KPR::MASK::DATA& build(std::shared_ptr<CLK::BLOCK_DB> block_db = nullptr) {
        // The networks are passed by address, so nodes added later are visible through the same
        // record. What is worked out during construction, such as the CRF map, stays as it was
        // until the next build(), which replaces the record and invalidates references to the old
        // one.
        data = std::make_unique<KPR::MASK::DATA>(family, rt_info, basic, region_map, mask, driver_locations,
                                                 clock_regions, block_db, &netlist, &stitched, &routing, &crf,
                                                 &blc);
        return *data;
    }
    DEV_FAMILY_ENUM family;
    const DEV_BASIC_INFO* basic;
    const DYGR_ROUTE_INFO* rt_info;
    KPR::REGION_MAP_2D region_map;
    KPR::MASK::ROUTE_MASK<DYGR_ROUTE_INFO> mask;
    CUT_DEV_DRIVER_LOCATION_UTIL driver_locations;
    CUT_DEV_CLOCK_REGION_LOOKUP clock_regions;
    CDB_ATOM_NETLIST netlist;
    KPR::MASK::STITCHED_NETWORK stitched;
    CDB_RE_ROUTING routing;
    KPR::MASK::RE_NETWORK crf;
    KPR::MASK::RE_NETWORK blc;
    // Declared last so that it is destroyed first, while the networks and the other members it was
    // given are still alive.
    std::unique_ptr<KPR::MASK::DATA> data;
};

// Tests go through the helpers in a fixed order: die(), then add() and edge() on its builder,
// install(), region() from the root downwards, make_run(), and finally build() on the run.
class KprMaskTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The region manager is shared by the whole process, so regions left by an earlier test
        // would mix with the new ones.
        LREGION::MANAGER::get().destroy();
        msg_clear_debug_lines();
    }
    void TearDown() override {
        // The run goes first because it holds pointers into the device that is destroyed last.
        run.reset();
        LREGION::MANAGER::get().destroy();
        DMGR_UTILITY::destroy_device();
    }

    // A die of nx by ny locations with a LAB site at every location and (unless told otherwise) one
    // row-clock region per row.
    DYGR_DIE_BUILDER& die(int nx, int ny, bool row_clock_regions = true) {
        // Replaces any earlier builder, so elements added before a second call are lost.
        builder = std::make_unique<DYGR_DIE_BUILDER>(nx, ny);
        for (int x = 0; x < nx; ++x)
            for (int y = 0; y < ny; ++y)
                builder->add_site(T(226), x, y);
        // Each region spans one full row with inclusive corners: for nx = 8, ROW2 runs from (0, 2)
        // to (7, 2). With the flag false the loop body never runs.
        for (int y = 0; row_clock_regions && y < ny; ++y)
            builder->add_clock_region(DYGR_CLOCK_REGION_INFO::ROW_CLOCK, "ROW" + std::to_string(y), {0, y},
                                      {nx - 1, y});
        return *builder;
    }
    // Returns the gid of the new element. Unnamed elements are called E0, E1 and so on; a named
    // one does not use up a number.
    unsigned add(int type, int x, int y, const std::string& name = "") {
        return builder->add_routing_element(T(type), x, y,
                                            name.empty() ? "E" + std::to_string(next_name++) : name);
    }
    void edge(unsigned from, unsigned to) { builder->add_fanout(from, to); }
    // Makes the family's device current with the built die.
    void install(DEV_FAMILY_ENUM family) {
        ASSERT_TRUE(DMGR_UTILITY::create_device(part_of(family)));
        // dygr() goes through the current device, so create_device has to come first.
        builder->install(*dygr());
        this->family = family;
    }
    DYGR_DIE_INFO* dygr() { return DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info(); }
    const DYGR_ROUTE_INFO* rt() { return dygr()->get_route_info(); }

    // A region with the same placement and route box.
    int region(const std::string& name, int parent, bool is_pr, LREGION::BOX box) {
        // The parent is an id from an earlier call, or -1 for the root, so a tree is created from
        // the top down.
        LREGION::MANAGER& m = LREGION::MANAGER::get();
        int id = m.create_region(name, parent, is_pr);
        m.get_region_for_update(id).boxes[POLYGON_TYPE_PLACEMENT].push_back(box);
        m.get_region_for_update(id).boxes[POLYGON_TYPE_ROUTE].push_back(box);
        return id;
    }

    // Makes the run but not its record: run->data stays null until build() is called, which leaves
    // room to fill the networks first.
    RUN& make_run() {
        run = std::make_unique<RUN>(family, dygr(), DMGR_UTILITY::get_current_device()->get_basic_info());
        return *run;
    }
    int mask_of(unsigned gid) const { return run->mask.get_region(gid); }

    std::unique_ptr<DYGR_DIE_BUILDER> builder;
    std::unique_ptr<RUN> run;
    DEV_FAMILY_ENUM family = FAMILY_48;
    int next_name = 0;
};

}  // namespace kpr_mask_test
