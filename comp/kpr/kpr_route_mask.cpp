/*
 * Produces the route mask that assigns routing elements to PR regions. The entry point collects
 * the device, floorplan, clock and netlist data into one DATA object, picks a generator by device
 * family and runs its steps in a fixed order: row-clock usages, then the regions, then signal
 * passes 1 and 2. Both generators work on that shared DATA and delegate most of the work to common
 * passes. They differ mainly in whether splitter data and vepi partners are taken into account.
 */
#include <memory>
#include <mutex>

#include "core_cfg_ini.h"
#include "core_gen.h"
#include "core_msg.h"
#include "devstore_dmgr.h"
#include "kpr_mask.h"
#include "store_cdb_mgr.h"

namespace {

// The do/while wrapper makes the macro a single statement, so it can stand in an unbraced if/else.
// Unlike the standard assert, its check does not depend on NDEBUG.
#define KPR_ASSERT(cond)                                                      \
    do {                                                                      \
        if (!(cond))                                                          \
            MSG_INTERNAL_ERROR::report(#cond, "KPR", KV_UNIT_PATH, __LINE__); \
    } while (false)

}  // namespace

namespace KPR::MASK {

// ---- GENERATOR: families whose masks use the splitter data ----

template <class DATA_T, class SPLITTER_T>
void GENERATOR<DATA_T, SPLITTER_T>::create_signal_rowclk_usages_from_global_routing() {
    PASSES::create_signal_rowclk_usages(*m_data, *this);
}

// Passes 1 and 2 are the ones handled, and any other number is an internal error. Pass 1 also
// hands this generator to the pass function, whereas pass 2 works from the data alone.
template <class DATA_T, class SPLITTER_T>
void GENERATOR<DATA_T, SPLITTER_T>::attribute_routing_gids_for_signals(int32_t pass) {
    if (pass == 1)
        PASSES::attribute_crf_networks(*m_data, *this);
    else if (pass == 2)
        PASSES::attribute_clock_routing_trees(*m_data);
    else
        MSG_INTERNAL_ERROR::report("Unhandled", "KPR", KV_UNIT_PATH, __LINE__);
}

// Assigns the gid itself first and then, depending on the policy, its vepi partner. The KPR::
// qualifier matters: the free function handles one gid, while an unqualified call would find this
// method again and go on to the partner's own partner.
template <class DATA_T, class SPLITTER_T>
void GENERATOR<DATA_T, SPLITTER_T>::add_node_gid_to_region(unsigned gid, int region_id,
                                                           const ASSIGNMENT_POLICY& policy) {
    KPR::add_node_gid_to_region(*m_data, gid, region_id, policy);
    const DYGR_ROUTE_INFO* rt_info = m_data->m_rt_info;
    if (!has_vepi_partner(rt_info, gid))
        return;
    unsigned vepi_gid = rt_info->get_vepi_partner(gid);
    if (!CDB_RE_PR_NODE_QUERIES::is_vepi_type(get_re_type(rt_info, vepi_gid)))
        MSG_INTERNAL_ERROR::report(
            "CDB_RE_PR_NODE_QUERIES::is_vepi_type(get_re_type(m_data.m_rt_info, vepi_gid))", "KPR",
            KV_UNIT_PATH, __LINE__);
    // Mode 0 is rejected only once a partner is known to exist, so a gid without a partner may
    // carry it. Mode 1 assigns the partner under its own fixed policy instead of the caller's, and
    // other modes leave the partner alone.
    if (policy.vepi_partner_mode == 0)
        MSG_INTERNAL_ERROR::report("not implemented", "KPR", KV_UNIT_PATH, __LINE__);
    if (policy.vepi_partner_mode == 1)
        KPR::add_node_gid_to_region(*m_data, vepi_gid, region_id, ASSIGNMENT_POLICY{2, 0, 2});
}

template <class DATA_T, class SPLITTER_T>
void GENERATOR<DATA_T, SPLITTER_T>::attribute_routing_gids_for_all_regions() {
    FLOORPLAN_ANALYZER<DATA_T, SPLITTER_T> analyzer(m_data, m_splitter_data, m_data->m_rt_info->get_width(),
                                                    m_data->m_rt_info->get_height());
    // The splitter data constructor runs the same analyzer with true while it is still collecting;
    // here the finished splitter data is passed in and the argument is false.
    analyzer.work(false);
}

// ---- GENERATOR_MZ: families whose masks follow the static networks ----

template <class DATA_T>
void GENERATOR_MZ<DATA_T>::create_signal_rowclk_usages_from_global_routing() {
    GEN_PROFILER profiler("KPR", "GENERATOR_MZ::create_signal_rowclk_usages_from_global_routing", "");
    // Constructing this object is what does the work, as nothing is called on it afterwards. It
    // reads regions from the placement grid, not the route grid.
    STATIC_NETWORK_WALK walk(m_data->m_stitched_network,
                             m_data->m_region_map.get_loc_to_reg(POLYGON_TYPE_PLACEMENT),
                             m_data->m_global_nodes, *this, m_data->m_root_region_id, m_data->m_debug_high);
}

template <class DATA_T>
void GENERATOR_MZ<DATA_T>::attribute_routing_gids_for_signals(int32_t pass) {
    PASSES::attribute_signals_mz(*m_data, *this, pass);
}

// Unlike GENERATOR, this assigns just the given gid and does not look at a vepi partner.
template <class DATA_T>
void GENERATOR_MZ<DATA_T>::add_node_gid_to_region(unsigned gid, int region_id,
                                                  const ASSIGNMENT_POLICY& policy) {
    KPR::add_node_gid_to_region(*m_data, gid, region_id, policy);
}

template <class DATA_T>
void GENERATOR_MZ<DATA_T>::attribute_routing_gids_for_all_regions() {
    GENERATOR_COMMON::attribute_routing_gids_for_all_regions_common(*m_data, *this,
                                                                    ASSIGNMENT_POLICY{0, 0, 2});
}

// The template bodies live in this source file, so other files can link only against the
// instantiations named here. A new data type needs its own line.
template class GENERATOR<DATA, const SPLITTER_DATA>;
template class GENERATOR_MZ<DATA>;

}  // namespace KPR::MASK

namespace KPR {

MASK::ROUTE_MASK<DYGR_ROUTE_INFO> INTERFACE::generate_pr_route_masks(
    CDB_CHIP_DB_ENTRY* chip, const KGL::FOREST<int, CDB_RE_STITCHED_NETWORK_NODE>* stitched_network) {
    // build_splitter_data takes the same non-recursive mutex, so it must not be called from this
    // thread while the lock is held.
    std::lock_guard<std::mutex> one_at_a_time(MASK::analyser_mutex());

    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    KPR_ASSERT(device);
    const DEV_BASIC_INFO* basic_info = device->get_basic_info();
    const DYGR_DIE_INFO* dygr_die_info = device->get_die_info()->get_dygr_die_info();
    KPR_ASSERT(dygr_die_info);
    const DYGR_ROUTE_INFO* rt_info = dygr_die_info->get_route_info();
    KPR_ASSERT(rt_info);
    const int nx = rt_info->get_width(), ny = rt_info->get_height();

    auto driver_location_util = std::make_unique<CUT_DEV_DRIVER_LOCATION_UTIL>();
    auto region_map = std::make_unique<REGION_MAP_2D>(dygr_die_info, LREGION::MANAGER::get(), nx, ny);
    MASK::ROUTE_MASK<DYGR_ROUTE_INFO> mask(rt_info);
    if (!CDB_RE_ROUTING_INI::use_cdb_re_routing())
        MSG_INTERNAL_ERROR::report("Must use CDB_RE_ROUTING for FITCC_PR_BITS_UTILITY::work()", "KPR",
                                   KV_UNIT_PATH, __LINE__);

    const DEV_FAMILY_ENUM family = chip->get_base_family_enum();
    const CDB_ATOM_NETLIST* netlist = chip->get_atom_netlist();
    const CDB_RE_ROUTING* routing = chip->get_routing();
    const MASK::RE_NETWORK* crf = chip->get_crf_re_network();
    const MASK::RE_NETWORK* blc = chip->get_blc_re_network();

    auto clock_region_lookup = std::make_unique<CUT_DEV_CLOCK_REGION_LOOKUP>();
    clock_region_lookup->load_clock_region_mapping_from_dygr(dygr_die_info->get_place_info(), rt_info,
                                                             DYGR_CLOCK_REGION_INFO::ROW_CLOCK, family);
    std::shared_ptr<CLK::BLOCK_DB> block_db = CLK::obtain_block_db(device, false);
    // DATA is built from the objects created above, so they have to exist before it.
    auto data = std::make_unique<MASK::DATA>(family, rt_info, basic_info, *region_map, mask,
                                             *driver_location_util, *clock_region_lookup, block_db, netlist,
                                             stitched_network, routing, crf, blc);

    std::unique_ptr<MASK::GENERATOR_INTERFACE> analyzer;
    // Families 15 and 50 use the generator without splitter data. Families 28 and 48 need splitter
    // data to be available already. For any other family analyzer stays null and the assertion
    // below reports it.
    if (family == 15 || family == 50) {
        analyzer = std::make_unique<MASK::GENERATOR_MZ<MASK::DATA>>(data.get());
    } else if (family == 28 || family == 48) {
        const SPLITTER_DATA* splitter_data = get_splitter_data();
        KPR_ASSERT(splitter_data);
        analyzer =
            std::make_unique<MASK::GENERATOR<MASK::DATA, const SPLITTER_DATA>>(data.get(), splitter_data);
    }
    KPR_ASSERT(analyzer);

    // The setting defaults to off, so the row-clock step runs unless it is explicitly skipped.
    if (!cfg_is_on("kpr_mask_gen_skip_device_clock_assignment", false))
        analyzer->create_signal_rowclk_usages_from_global_routing();
    analyzer->attribute_routing_gids_for_all_regions();
    analyzer->attribute_routing_gids_for_signals(1);
    analyzer->attribute_routing_gids_for_signals(2);

    // Teardown runs from user to used: the analyzer holds a raw pointer to data, and data was
    // built from the objects released after it. Keep this order when adding another helper.
    analyzer.reset();
    data.reset();
    block_db.reset();
    clock_region_lookup.reset();
    region_map.reset();
    driver_location_util.reset();
    return mask;
}

}  // namespace KPR
