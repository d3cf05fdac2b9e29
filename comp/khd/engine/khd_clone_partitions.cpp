// Clone partitions: which partition of a region is a master and which a clone placed in its master's
// region, the transform that moves the master's placement into the clone's region, and the atoms of
// each clone moved by it.
#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core_gen.h"
#include "core_msg.h"
#include "devstore_dev.h"
#include "devstore_dmgr.h"
#include "devstore_dygr.h"
#include "khd_assert.h"
#include "khd_check_design.h"
#include "khd_database_model_utils_sys.h"
#include "khd_database_utils_impl.h"
#include "khd_database_utils_sys.h"
#include "khd_design_sys.h"
#include "khd_partition_sys.h"
#include "khd_root_sys.h"
#include "khd_state_sys.h"
#include "legal_lregion.h"
#include "store_cdb_atom.h"

namespace {

// Collects one rectangle per placed region, then decides for each partition whether its atoms
// already lie in its own rectangle or still lie in another one. In the second case the clone's
// offset is recorded and its located atoms are shifted, or mirrored about an uncovered device
// column, into its own rectangle. The device is only read, while atom locations and the stored
// clone offsets are changed in place. The region scan must finish before the partition loop
// starts, because a clone may find its master in any of the collected rectangles.
constexpr int k_place_kind = 644;
constexpr int k_place_kind_alias = 645;

// Both corners belong to the rectangle, so x1 = 10 and x2 = 20 span 11 columns, and a width
// compared as x2 - x1 is one less than the column count.
struct RECT {
    int32_t x1, y1, x2, y2;
    bool contains(int x, int y) const { return x1 <= x && x <= x2 && y1 <= y && y <= y2; }
};

// Index -1 marks an atom without a location. Other negative values pass, since they are routing
// locations.
bool is_located(const CDB_ATOM_NODE* atom) {
    return atom->get_location_element() != 0 && static_cast<int32_t>(atom->get_location_index()) != -1;
}

// The sign of the index tells the two location spaces apart: negative values are routing element
// ids, the rest index the placement sites. Because -1 is negative too, callers test is_located
// first.
bool is_routing_location(const CDB_ATOM_NODE* atom) {
    return static_cast<int32_t>(atom->get_location_index()) < 0;
}

// The column of the device that no sector clock region covers and that lies farthest from both
// edges (the lower one on a tie); -1 when every column is covered.
int find_zipper_column(const DYGR_PLACE_INFO& place_info) {
    const int columns = place_info.get_num_cols();
    std::vector<bool> covered(static_cast<size_t>(std::max(columns, 0)), false);
    for (const DYGR_CLOCK_REGION& region :
         place_info.get_clock_region_info()->get_clock_region_list(DYGR_CLOCK_REGION_INFO::SECTOR)) {
        const int low = std::max(region.get_lower_left_corner().x, 0);
        // Clamping keeps the writes inside the vector. A region wholly off the device gives low >
        // high and marks nothing.
        const int high = std::min(region.get_upper_right_corner().x, columns - 1);
        for (int x = low; x <= high; ++x)
            covered[x] = true;
    }
    int zipper = -1;
    // Starting at -1 lets column 0, whose distance is 0, win when it is the only uncovered column.
    int best = -1;
    for (int i = 0; i < columns; ++i) {
        if (covered[i])
            continue;
        const int distance = std::min(i, columns - i);
        // The strict comparison keeps the lower column on a tie. With 10 columns and only 4 and 6
        // uncovered, both have distance 4 and column 4 stays.
        if (distance > best) {
            best = distance;
            zipper = i;
        }
    }
    if (zipper != -1)
        khd_debug_printf(2, "Device Check: zipper found at x= %d", zipper);
    return zipper;
}

// (x, y) of a located atom: its routing element's or its placement site's.
bool atom_position(const CDB_ATOM_NODE* atom, const DYGR_PLACE_INFO& place_info,
                   const DYGR_ROUTE_INFO& route_info, int& x, int& y) {
    if (is_routing_location(atom)) {
        const DYGR_ROUTE_ELEMENT* element = route_info.get_route_element(atom->get_location_index());
        if (element == nullptr)
            return false;
        x = element->get_x();
        y = element->get_y();
        return true;
    }
    return place_info.get_location(atom->get_location_index(), &x, &y);
}

// Moves the atom to (x, y); false when the device has no matching element there.
bool relocate_atom(CDB_ATOM_NODE* atom, int x, int y, const DYGR_PLACE_INFO& place_info,
                   const DYGR_ROUTE_INFO& route_info) {
    // A routing atom keeps its element type and its index within that type, and only the
    // coordinates change. On failure, here as in the placement branch, the atom keeps its old
    // location.
    if (is_routing_location(atom)) {
        const DYGR_ROUTE_ELEMENT* element = route_info.get_route_element(atom->get_location_index());
        if (element == nullptr)
            return false;
        const unsigned gid = route_info.get_gid(element->get_element_enum(), element->get_index(), x, y);
        if (gid == DEV_ILLEGAL_GLOBAL_ID)
            return false;
        atom->set_location(element->get_element_enum(), gid);
        return true;
    }
    const uint32_t index = atom->get_location_index();
    if (index >= place_info.size())
        return false;
    // The move preserves the z position within the tile, so the target site must have the same z
    // as the present one.
    const int z = place_info.sites()[index].z;
    for (unsigned candidate : place_info.get_location_indexes(x, y)) {
        const DYGR_PLACE_SITE& site = place_info.sites()[candidate];
        if (site.z != z)
            continue;
        const int kind = atom->get_location_element();
        // The first site with the right z decides, and a wrong type there ends the search. The
        // alias works one way only: an atom of kind 644 may take a site of type 645, but not the
        // reverse. The atom keeps its own kind in either case.
        if (site.type == kind || (kind == k_place_kind && site.type == k_place_kind_alias)) {
            atom->set_location(kind, candidate);
            return true;
        }
        return false;
    }
    return false;
}

}  // namespace

// Returns true only when no clone was counted as incompatible. A false result does not undo
// anything: offsets already recorded and atoms already moved stay as they are.
bool KHD_DATABASE_UTILS::process_clone_partitions() {
    GEN_PROFILER profiler("KHD", "KHD_DATABASE_UTILS::process_clone_partitions", "Databases");
    if (m_impl->refuse_after_unload("process the clone partitions"))
        return false;
    initialize_lregion();
    const LREGION::MANAGER& manager = LREGION::MANAGER::get();
    KHD_DESIGN* design = KHD_ROOT::get().get_design("");
    KHD_ASSERT(design != nullptr);
    DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    KHD_ASSERT(device != nullptr);
    // A device without die information has neither placement nor routing information.
    DEV_DIE_INFO* die_info = device->get_die_info();
    DYGR_DIE_INFO* die = die_info != nullptr ? die_info->get_dygr_die_info() : nullptr;
    if (die != nullptr) {
        die->load_data(DEV_DIE_INFO_TYPE_PLACE, "");
        die->load_data(DEV_DIE_INFO_TYPE_ROUTE, "");
    }
    const DYGR_PLACE_INFO* place_info = die != nullptr ? die->get_place_info() : nullptr;
    const DYGR_ROUTE_INFO* route_info = die != nullptr ? die->get_route_info() : nullptr;
    if (place_info == nullptr || route_info == nullptr) {
        MSG_INTERNAL_ERROR::report("place_info != 0 && route_info != 0", "KHD", khd_unit_path, __LINE__);
        return false;
    }
    // Offsets of an earlier run are dropped first, so a partition skipped below is left with none
    // instead of a stale one.
    KHD_DATABASE_MODEL_UTILS::clear_clone_offsets();
    const int zipper = find_zipper_column(*place_info);

    std::map<KHD_PARTITION*, RECT> own_rects;
    std::vector<RECT> rects;
    for (const LREGION::REGION& region : manager.regions()) {
        // Only the first member of a region is looked at, and it must name a partition.
        if (region.is_excluded || region.members.empty() || !design->is_partition(region.members.front()))
            continue;
        KHD_PARTITION& partition = design->get_partition(region.members.front());
        const std::vector<LREGION::BOX>& boxes = region.get_boxes(POLYGON_TYPE_PLACEMENT);
        if (boxes.empty())
            continue;
        // The first placement box stands for the whole region, and further boxes are ignored.
        const RECT rect{boxes.front().low(0), boxes.front().low(1), boxes.front().high(0),
                        boxes.front().high(1)};
        khd_debug_printf(2, "Partition Check: partition %s has region X%d Y%d X%d Y%d",
                         partition.get_hpath().c_str(), rect.x1, rect.y1, rect.x2, rect.y2);
        own_rects[&partition] = rect;
        rects.push_back(rect);
    }

    int total_relocated = 0;
    int clones = 0;
    int incompatible = 0;
    for (const auto& [partition, own] : own_rects) {
        const std::string hpath = partition->get_hpath();
        CDB_ATOM_NETLIST& netlist = partition->get_state(KHD_PARTITION::s_unspecified).get_netlist();
        // One located atom stands for the whole partition: the rectangle it lies in decides
        // between master and clone.
        const CDB_ATOM_NODE* first = nullptr;
        for (const CDB_ATOM_NODE* atom : netlist.nodes(CDB_TRAVERSE::FLATTEN)) {
            if (is_located(atom)) {
                first = atom;
                break;
            }
        }
        if (first == nullptr) {
            khd_debug_printf(2, "Partition Check: partition %s has no placed atom", hpath.c_str());
            continue;
        }
        int x = 0;
        int y = 0;
        KHD_ASSERT(atom_position(first, *place_info, *route_info, x, y));

        // A master keeps its own rectangle here, so the size check passes and both offsets come
        // out as 0.
        RECT master = own;
        if (own.contains(x, y)) {
            khd_debug_printf(2, "Partition Check: partition %s is master", hpath.c_str());
        } else {
            // With overlapping regions the first match in the manager's region order is taken as
            // the master.
            auto found =
                std::find_if(rects.begin(), rects.end(), [&](const RECT& r) { return r.contains(x, y); });
            if (found == rects.end()) {
                khd_debug_printf(2, "Partition Check: Error: partition %s has no master", hpath.c_str());
                MSG_INTERNAL_ERROR::report("0", "KHD", khd_unit_path, __LINE__);
                break;
            }
            master = *found;
            khd_debug_printf(2, "Partition Check: partition %s is clone", hpath.c_str());
        }
        // Shifting or mirroring maps one rectangle onto the other only if their sizes agree. A
        // mismatch counts as an incompatible clone, gets no offset, and its atoms are not moved.
        if (own.x2 - own.x1 != master.x2 - master.x1 || own.y2 - own.y1 != master.y2 - master.y1) {
            khd_debug_printf(2, "Partition Check: Error: partition %s dimension does not match its master.",
                             hpath.c_str());
            ++clones;
            ++incompatible;
            continue;
        }
        const int dx = own.x1 - master.x1;
        const int dy = own.y1 - master.y1;
        khd_debug_printf(2, "Partition Check: partition %s has direct offset %d %d", hpath.c_str(), dx, dy);
        // Only a master gets here: a clone's atom lies outside its own rectangle, so its master's
        // rectangle, equal in size, must start elsewhere.
        if (dx == 0 && dy == 0) {
            KHD_DATABASE_MODEL_UTILS::set_clone_offset(*partition, 0, 0, false);
            continue;
        }
        bool mirrored = false;
        if (zipper != -1) {
            if (master.x1 < zipper && master.x2 > zipper)
                MSG_INTERNAL_ERROR::report("!(rgna.xmin () < m_zip_col && rgna.xmax () > m_zip_col)", "KHD",
                                           khd_unit_path, __LINE__);
            if (own.x1 < zipper && own.x2 > zipper)
                MSG_INTERNAL_ERROR::report("!(rgnb.xmin () < m_zip_col && rgnb.xmax () > m_zip_col)", "KHD",
                                           khd_unit_path, __LINE__);
            // Mirroring applies only when the two regions lie strictly on opposite sides of the
            // zipper. A region that touches the zipper column is on neither side and gets a plain
            // shift.
            mirrored = (master.x1 > zipper && own.x2 < zipper) || (master.x2 < zipper && own.x1 > zipper);
        }
        // When mirrored, t is a sum and the new column is t - x, otherwise it is a difference and
        // the new column is t + x. With a master at 10..20, a clone at 40..50 and the zipper at
        // 30, t = 50 + 10 = 60, so column 10 goes to 50 and column 20 to 40. Rows are always
        // shifted, never mirrored.
        const int t = mirrored ? own.x2 + master.x1 : dx;
        KHD_DATABASE_MODEL_UTILS::set_clone_offset(*partition, t, dy, mirrored);

        int relocated = 0;
        int illegal = 0;
        for (CDB_ATOM_NODE* atom : netlist.nodes(CDB_TRAVERSE::FLATTEN)) {
            if (!is_located(atom))
                continue;
            int ax = 0;
            int ay = 0;
            // The position is read before the move, and an atom whose position is unknown counts
            // as illegal without being touched. Once the first located atom has moved into its own
            // region, another run would take this partition for a master.
            if (atom_position(atom, *place_info, *route_info, ax, ay) &&
                relocate_atom(atom, mirrored ? t - ax : t + ax, ay + dy, *place_info, *route_info))
                ++relocated;
            else
                ++illegal;
        }
        khd_debug_printf(2, "Partition Check: relocated %d atoms in partition %s.", relocated, hpath.c_str());
        if (illegal > 0) {
            khd_debug_printf(2, "Partition Check: Error: %d atoms in partition %s have illegal placement.",
                             illegal, hpath.c_str());
            // Counted once per partition, however many of its atoms failed, so the summary
            // compares clones with clones.
            ++incompatible;
        }
        ++clones;
        total_relocated += relocated;
    }
    khd_debug_printf(2,
                     "Partition Check: Summary: %d atoms relocated in %d clone partitions (%d clones not "
                     "compatible).",
                     total_relocated, clones, incompatible);
    return incompatible == 0;
}
