/*
 * Gives certain device parts a built-in floorplan region and decides whether a design with PR
 * partitions may use a given gid. The floorplan is looked up by the part of the flat chip entry
 * and written as assignments in the top partition's namespace. The gid check works on the design
 * passed in and reads the splitter data that KHD_UTILS::initialize_splitter_data builds, so that
 * has to run first for families that need it.
 */
#include <map>
#include <memory>
#include <string>

#include "core_cfg_ini.h"
#include "core_msg.h"
#include "devstore_dstr.h"
#include "khd_assert.h"
#include "khd_design_sys.h"
#include "khd_design_utils_sys.h"
#include "khd_floorplan_sys.h"
#include "khd_msg.h"
#include "khd_partition_kinds_sys.h"
#include "khd_partition_sys.h"
#include "khd_root_sys.h"
#include "khd_state_sys.h"
#include "kpr_interface_sys.h"
#include "store_cdb_mgr.h"
#include "store_hdb.h"

namespace {

// Floorplan-region settings: the region text and the switch of the same region family.
constexpr auto k_floorplan_region = static_cast<ACF_VARIABLE_TYPE_ENUM>(1620);
constexpr auto k_floorplan_region_switch = static_cast<ACF_VARIABLE_TYPE_ENUM>(1624);

// The fixed floorplans: each pair of rows shares one region text.
const struct {
    // The region is a single text of four-number groups separated by semicolons, and it is passed
    // on unchanged.
    const char* part;
    const char* region;
} k_pgd_floorplans[] = {
    {"PLX7205M31C3S2QRT", "0 0 171 211"},
    {"PLX7205M31C2S2QRT", "0 0 171 211"},
    {"PLX7316M31C3S2QRW", "11 0 15 2;12 3 171 43;172 0 334 211"},
    {"PLX7316M31C2S2QRW", "11 0 15 2;12 3 171 43;172 0 334 211"},
};

}  // namespace

namespace KHD_UTILS {

void apply_pgd_floorplan() {
    if (cfg_is_on("khd_skip_pgd_floorplan", false))
        return;
    // Keyed by part enum because that is what the chip entry reports. emplace keeps the first row
    // if two part strings map to the same enum.
    std::map<DEV_PART_ENUM, std::string> table;
    for (const auto& row : k_pgd_floorplans)
        table.emplace(dstr_get_dev_part_enum_by_string(row.part), row.region);

    KHD_DESIGN* design = KHD_ROOT::get().get_design("");
    KHD_PARTITION& top = design->get_top_partition();
    KHD_STATE& flat = design->get_flat();
    if (!flat.has_chip_db())
        return;
    const DEV_PART_ENUM part = flat.get_chip_db().get_part_enum();
    auto it = table.find(part);
    if (it == table.end())
        return;
    const std::string device = dstr_get_user_string(part);
    msg_local_vdebug("KHD", 2, "Found PGD floorplan for current device: %s", device.c_str());
    // A region already set on the top partition wins, so the built-in one does not overwrite it.
    if (HDB_OPTION::get_option(top.get_instance_name(), k_floorplan_region, true, 4) != nullptr) {
        msg_local_vdebug("KHD", 2, "Skipping PGD floorplan. Found existing floorplan.");
        return;
    }
    HDB_NAMESPACE& ns = top.get_state(KHD_PARTITION::s_unspecified).get_hdb();
    HDB_CAP_ASSIGNMENT_MAKER maker(&ns, true);
    maker.set_processing_flag(1, true);
    maker.make(HDB_RAW_ASSIGNMENT_DATA(k_floorplan_region, it->second, "|"), true, nullptr);
    // The region text and its switch are written as a pair.
    maker.make(HDB_RAW_ASSIGNMENT_DATA(k_floorplan_region_switch, "ON", "|"), true, nullptr);
    std::unique_ptr<MSG_W> warning(khd_msg_applying_pgd_floorplan(it->second, device));
    warning->set_report(nullptr);
    warning->post();
}

bool allowed_to_use_vepi_gid(KHD_DESIGN& design, unsigned gid) {
    if (!KHD_DESIGN_UTILS::has_pr_partition(design))
        return true;
    // The splitter data of the design asked about (not of the compile's design).
    const KPR::SPLITTER_DATA* splitter_data = design.get_pr_interface().get_splitter_data();
    // Missing splitter data is acceptable only for a family that does not need it; the assertion
    // catches a call made too early.
    if (splitter_data == nullptr) {
        DEV_FAMILY_ENUM family = KHD_UTILS::get_family(design);
        KHD_ASSERT(!KPR::SPLITTER_DATA::required_for_family(family));
        return true;
    }
    if (splitter_data->get_shared_clock_region(gid) == LREGION::INVALID_ID)
        return true;
    // A gid tied to a shared clock region is allowed only while the top partition starts from a
    // snapshot before ROUTED; from ROUTED onwards it is refused.
    return design.get_first_snapshot(design.get_top_partition()).get_index() < KHD_SNAPSHOT_BASE::ROUTED;
}

}  // namespace KHD_UTILS
