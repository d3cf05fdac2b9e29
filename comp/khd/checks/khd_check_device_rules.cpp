// Device, family and feature rules, the cache-model white list and the DSP-column rule of route
// regions.
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core_cfg_ini.h"
#include "core_msg.h"
#include "devstore_dev.h"
#include "devstore_dmgr.h"
#include "devstore_dstr.h"
#include "devstore_dygr.h"
#include "khd_assert.h"
#include "khd_check_design.h"
#include "khd_database_utils_sys.h"
#include "khd_design_sys.h"
#include "khd_design_utils_sys.h"
#include "khd_msg.h"
#include "khd_partition_kinds_sys.h"
#include "khd_partition_sys.h"
#include "khd_state_sys.h"
#include "legal_lregion.h"
#include "store_hdb.h"
#include "store_kdb.h"

namespace {

// These ids are cast from plain numbers, so the compiler cannot notice if the enumerations are
// renumbered; they have to be kept in step by hand.
constexpr auto k_var_kdb_file_partition = static_cast<ACF_VARIABLE_TYPE_ENUM>(1800);
constexpr auto k_var_preserve = static_cast<ACF_VARIABLE_TYPE_ENUM>(1805);
constexpr auto k_var_pr = static_cast<ACF_VARIABLE_TYPE_ENUM>(1809);
constexpr auto k_var_reserved_core = static_cast<ACF_VARIABLE_TYPE_ENUM>(1810);
constexpr auto k_var_empty = static_cast<ACF_VARIABLE_TYPE_ENUM>(1814);
constexpr auto k_var_classic_region = static_cast<ACF_VARIABLE_TYPE_ENUM>(1586);
constexpr auto k_split_family = static_cast<DEV_FAMILY_ENUM>(28);
constexpr uint16_t k_dsp_block_type = 1336;

// Reads a partition's setting from the root instance of its own namespace. Null means either that
// the namespace has no root or that the option is not set.
const HDB_OPTION* root_option(const KHD_PARTITION& partition, ACF_VARIABLE_TYPE_ENUM variable) {
    const HDB_INSTANCE_NAME* root = partition.get_state(KHD_PARTITION::s_unspecified).get_hdb().get_root();
    return root != nullptr ? HDB_OPTION::get_option(root, variable, true, 4) : nullptr;
}

// A missing option counts as off. Rules that care about mere presence test the pointer from
// root_option instead.
bool option_on(const HDB_OPTION* option) {
    return option != nullptr && option->get_bool_value();
}

// The part name of a namespace's chip record; "" without one.
std::string part_name_of(const HDB_NAMESPACE& ns) {
    const HDB_CHIP* chip = ns.get_chip();
    return chip != nullptr && chip->get_device() != nullptr ? chip->get_device()->get_name() : std::string();
}

// Drops the result of posting, so a rule's verdict does not depend on whether its message was
// actually shown.
void post(MSG_POST* message) {
    khd_post_message(message, nullptr);
}

}  // namespace

namespace KHD_CHECK_DESIGN {

// Compares the part recorded in the partition's namespace with that of the flat design. Equal
// parts pass silently; otherwise the tests run in a fixed order and the first that fails picks the
// message.
bool check_device_of_partition_snapshot(KHD_DESIGN& design, const KHD_PARTITION& partition) {
    const std::string current_name = part_name_of(design.get_flat().get_hdb());
    const std::string partition_name =
        part_name_of(partition.get_state(KHD_PARTITION::s_unspecified).get_hdb());
    const DEV_PART_ENUM current = dstr_get_dev_part_enum_by_string(current_name);
    const DEV_PART_ENUM own = dstr_get_dev_part_enum_by_string(partition_name);
    if (current == own)
        return true;
    const DEV_PART_MANAGER parts;
    const bool synthesized = design.get_first_snapshot(partition) == KHD_SNAPSHOT::SYNTHESIZED;
    const bool same_family = parts.get_family_of(current) == parts.get_family_of(own);
    // The trait is tested on the design's current part, not on the part the partition was built
    // for.
    const bool traited = parts.test_part_trait_of(current, static_cast<DEV_PART_TRAIT_ENUM>(53));
    const std::string path = partition.get_partition_hpath();
    // The snapshot is tested first, so a partition that is not at the synthesized snapshot gets
    // this message even if the family differs too.
    if (!synthesized) {
        post(khd_msg_cross_device_invalid_snapshot(path, partition_name, current_name));
        return false;
    }
    if (!same_family) {
        post(khd_msg_cross_device_cross_family(path, partition_name, current_name));
        return false;
    }
    if (traited) {
        post(khd_msg_partition_base_assignment_mismatch(path, partition_name, current_name));
        return false;
    }
    // Reached with a synthesized snapshot, the same family and a current part without the trait.
    // The difference is still reported, but the check passes.
    post(khd_msg_cross_device_import_kdb_partition(path, partition_name, current_name));
    return true;
}

bool check_disabled_feature_for_vt(const KHD_DESIGN& design, DEV_FAMILY_ENUM family) {
    if (family != k_split_family)
        return true;
    bool empty = false;
    bool preserve = false;
    bool kdb_file = false;
    // Presence is what counts here: an option that is set to off still raises its flag. Gathering
    // flags over the partitions first gives one message per kind of assignment, not one per
    // partition.
    for (const KHD_PARTITION& partition : design.get_partitions()) {
        empty |= root_option(partition, k_var_empty) != nullptr;
        preserve |= root_option(partition, k_var_preserve) != nullptr;
        kdb_file |= root_option(partition, k_var_kdb_file_partition) != nullptr;
    }
    bool result = true;
    if (empty) {
        post(khd_msg_assignment_disabled_for_vt("EMPTY"));
        result = false;
    }
    if (preserve) {
        post(khd_msg_assignment_disabled_for_vt("PRESERVE"));
        result = false;
    }
    // A partition database file is acceptable in this family as soon as the design has at least
    // one PR partition, whichever partition carries the assignment.
    if (kdb_file && KHD_DESIGN_UTILS::get_pr_partitions(design).empty()) {
        post(khd_msg_kdb_file_partition_non_pr_vt());
        return false;
    }
    return result;
}

// Looks in the top partition's namespace. One option is enough to fail, and a single message is
// posted however many are found. as_warning changes the severity but not the false result.
bool check_for_bad_region_assignments(KHD_DESIGN& design, bool as_warning) {
    std::vector<HDB_OPTION*> options;
    design.get_top_partition()
        .get_state(KHD_PARTITION::s_unspecified)
        .get_hdb()
        .get_all_generated_options(k_var_classic_region, &options, true);
    if (options.empty())
        return true;
    khd_post_error_or_warning(khd_msg_invalid_region_assignment(), as_warning);
    return false;
}

bool check_partition_names_are_valid(KHD_DESIGN& design, bool as_warning) {
    bool result = true;
    // The &= evaluates its right side even when result is already false, so the remaining names
    // are still validated and reported.
    for (const KHD_PARTITION& partition : design.get_partitions())
        result &= KHD_DATABASE_UTILS::valid_partition_name(&partition, as_warning);
    return result;
}

bool check_no_reserved_core_and_pr_partition(const KHD_DESIGN& design) {
    bool result = true;
    for (const KHD_PARTITION& partition : design.get_partitions()) {
        // Both options must be present and on, so a partition with one of them explicitly turned
        // off passes.
        if (option_on(root_option(partition, k_var_pr)) &&
            option_on(root_option(partition, k_var_reserved_core))) {
            post(khd_msg_invalid_partition_reserved_core_and_partial_reconfiguration(partition.get_hpath()));
            result = false;
        }
    }
    return result;
}

// A cache model whose type is not listed raises an internal error instead of a false result.
// Models without a type, or with a trait other than cache, are not examined.
bool check_hdb_cache_models_are_white_listed(KHD_DESIGN& design) {
    const std::vector<std::string> white_list{"hsd"};
    KDB_SERVICE* service = design.get_kdb_service();
    for (const KHD_PARTITION& partition : design.get_partitions()) {
        const KDB_PATH& path = partition.get_state(KHD_PARTITION::s_unspecified).get_kdb_state()->get_path();
        // An empty path means there is no file to list headers from.
        if (path.is_empty())
            continue;
        // One read of the state's file gives every model's header.
        for (const KDB_MODEL_HEADER& header : service->list_model_headers(path)) {
            if (!header.has_type() || header.get_trait() != KDB_MODEL_TRAIT_CACHE)
                continue;
            if (std::find(white_list.begin(), white_list.end(), header.get_type()) == white_list.end())
                MSG_INTERNAL_ERROR::report_varg("KHD", khd_unit_path, __LINE__,
                                                "Model %s type %s at %s was not in the white list of cache "
                                                "models that can be in a partition",
                                                header.get_name().c_str(), header.get_type().c_str(),
                                                header.get_path().as_string().c_str());
        }
    }
    return true;
}

// Finds route regions whose boundary runs between the two columns of a DSP. DSP columns are read
// from the middle row of the die, then each region's box edges are matched against them, with
// edges shared by two adjoining boxes cancelling out.
bool check_route_region_splits_dsp_column(const KHD_DESIGN& design) {
    if (cfg_is_on("khd_skip_split_column_check", false) || KHD_UTILS::get_family(design) != k_split_family)
        return true;
    DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    if (device == nullptr)
        MSG_INTERNAL_ERROR::report("device", "KHD", khd_unit_path, __LINE__);
    const DYGR_DIE_INFO* die =
        device->get_die_info() != nullptr ? device->get_die_info()->get_dygr_die_info() : nullptr;
    // Missing die information and missing placement information both end as a null place_info, so
    // one test below covers both.
    const DYGR_PLACE_INFO* place_info = die != nullptr ? die->get_place_info() : nullptr;
    if (place_info == nullptr)
        MSG_INTERNAL_ERROR::report("place_info", "KHD", khd_unit_path, __LINE__);

    const int rows = place_info->get_num_rows();
    // One row stands for the whole column: with 9 rows, row 4 is sampled.
    const int middle = rows / 2;
    std::set<unsigned> dsp_columns;
    for (int i = 0; i < place_info->get_num_cols(); ++i) {
        for (unsigned location : place_info->get_location_indexes(i, middle)) {
            if (place_info->get_block_type(location) != k_dsp_block_type)
                continue;
            // The set holds the left column of the boundary that must not be cut. A DSP found in
            // column 12 is stored as 11 when column 11 is empty in the middle row, otherwise as
            // 12. Column 0 has no left neighbour and is stored as itself.
            const bool left_empty = i > 0 && place_info->get_location_indexes(i - 1, middle).empty();
            dsp_columns.insert(static_cast<unsigned>(left_empty ? i - 1 : i));
        }
    }
    // A box starting at column 0 asks about column -1, which is rejected before the cast to
    // unsigned.
    auto is_dsp_column = [&](int column) {
        return column >= 0 && dsp_columns.count(static_cast<unsigned>(column)) != 0;
    };

    bool result = true;
    MSG_E* error = nullptr;
    for (const LREGION::REGION& region : LREGION::MANAGER::get().regions()) {
        if (region.route_region_boxes.empty() || region.is_exempt)
            continue;
        // Holds, per DSP column, one bit for each row where the region's outline runs along its
        // right side. Say 11 is a DSP column: a box over columns 5 to 11, rows 0 to 9, sets bits 0
        // to 9; a second over columns 12 to 20, rows 0 to 4, flips bits 0 to 4 back. Bits 5 to 9
        // remain, so column 11 is reported. The cancelling relies on the boxes of a region not
        // overlapping.
        std::map<int, std::vector<bool>> toggled;
        auto toggle = [&](int column, int bottom, int top) {
            std::vector<bool>& bits = toggled[column];
            // The map creates an empty vector on first access, which is sized here to one bit per
            // row.
            if (bits.empty())
                bits.assign(static_cast<size_t>(rows), false);
            // Both ends of the range are inclusive and clipped to the die, so a box reaching
            // beyond it cannot index outside the vector.
            for (int row = std::max(bottom, 0); row <= top && row < rows; ++row)
                bits[row] = !bits[row];
        };
        for (const LREGION::BOX& box : region.route_region_boxes) {
            // A box can cut at either side: its last column may be the left column of a DSP, or
            // its first column may lie just to the right of one.
            if (is_dsp_column(box.high(0)))
                toggle(box.high(0), box.low(1), box.high(1));
            if (is_dsp_column(box.low(0) - 1))
                toggle(box.low(0) - 1, box.low(1), box.high(1));
        }
        // A column whose bits have all cancelled is left out. The map is ordered, so the rest are
        // listed in ascending order, such as "11, 30".
        std::string columns;
        for (const auto& [column, bits] : toggled)
            if (std::find(bits.begin(), bits.end(), true) != bits.end())
                columns += (columns.empty() ? "" : ", ") + std::to_string(column);
        if (columns.empty())
            continue;
        result = false;
        // The message is created at the first offending region and later regions are added beneath
        // it, so a null pointer at the end means there is nothing to post.
        if (error == nullptr)
            error = khd_msg_route_region_splits_dsp_column();
        error->add_msg(khd_msg_route_region_splits_dsp_column_sub(
            "Route region \"" + region.name + "\" splits the DSP at columns: " + columns));
    }
    if (error != nullptr)
        khd_post_message(error, nullptr);
    return result;
}

}  // namespace KHD_CHECK_DESIGN
