// Preserved clock regions: the spine-clock region each clock input of a child partition was compiled
// with, kept as a trait on the input's atom inside the partition and compared on later compiles.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core_msg.h"
#include "devstore_dmgr.h"
#include "devstore_dygr.h"
#include "khd_assert.h"
#include "khd_database_utils_sys.h"
#include "khd_design_sys.h"
#include "khd_msg.h"
#include "khd_partition_sys.h"
#include "khd_routing_splitter_sys.h"
#include "khd_state_details_sys.h"
#include "khd_state_sys.h"
#include "model/khd_design_utils_impl.h"
#include "store_cdb_atom.h"
#include "store_cdb_mgr.h"
#include "store_cdb_re.h"

namespace {

const char* const k_trait_name = "PRESERVED_CLOCK_REGION";

// The preserved-clock-region trait: a text node trait of the atom, so it is saved and loaded with the
// partition's netlist (the commit drops the atom-traits models, not the netlist's traits).
std::optional<std::string> stored_region(const CDB_ATOM_NODE& node) {
    const std::string* value = node.find_trait(k_trait_name);
    return value != nullptr ? std::optional<std::string>(*value) : std::nullopt;
}

void record_region(CDB_ATOM_NODE& node, const std::string& region) {
    node.check_is_modifiable_or_die();
    node.set_trait(k_trait_name, region);
}

// The region of each clock driver and whether a terminal's inside fan-out reaches a global input are
// separate questions: the routing walk is done once per driver, presence is decided per terminal.
class KHD_CLOCK_REGION_FINDER {
  public:
    KHD_CLOCK_REGION_FINDER(const CDB_RE_ROUTING* routing, const DYGR_ROUTE_INFO* rt_info)
        : m_routing(routing), m_rt_info(rt_info) {}

    // The current clock region of a black-box input; none when its fan-out inside the partition
    // reaches no global input.
    std::optional<std::string> current_region(const CDB_ATOM_ITERM* term) {
        if (!feeds_global_input(term))
            return std::nullopt;
        const CDB_ATOM_OTERM* driver = term->get_source(CDB_TRAVERSE::FLATTEN);
        auto cached = m_boxes.find(driver);
        if (cached == m_boxes.end())
            cached = m_boxes.emplace(driver, clock_region_box(driver)).first;
        return cached->second;
    }

    size_t walks() const { return m_boxes.size(); }

  private:
    static bool feeds_global_input(const CDB_ATOM_ITERM* term) {
        const CDB_ATOM_OTERM* inner = cdb_hier_get_equivalent_oterm(term);
        if (inner == nullptr)
            return false;
        for (auto it = inner->begin_iterm_fanout(CDB_TRAVERSE::FLATTEN); it != inner->end_iterm_fanout();
             ++it)
            if ((*it)->is_global())
                return true;
        return false;
    }

    // "X<xmin>_Y<ymin>_X<xmax>_Y<ymax>" over the deepest preserved spine clocks of the driver's net;
    // empty when the net has none (or there is no net).
    std::string clock_region_box(const CDB_ATOM_OTERM* driver) const {
        if (driver == nullptr)
            return std::string();
        const int root = m_routing->find_element_for_oterm(driver);
        if (root < 0)
            return std::string();
        int xmin = INT_MAX, ymin = INT_MAX, xmax = INT_MIN, ymax = INT_MIN;
        for (int element : m_routing->subtree_range(root)) {
            const CDB_RE_NODE_WORD word = m_routing->node(element);
            if (!cdb_re_is_gid_word(word))
                continue;
            const unsigned gid = static_cast<unsigned>(word);
            if (!KHD_ROUTING_SPLITTER::is_deepest_preserved_sclk(m_rt_info, gid))
                continue;
            const DYGR_ROUTE_ELEMENT* re = m_rt_info->get_route_element(gid);
            KHD_ASSERT(re);
            xmin = std::min(xmin, re->get_x());
            ymin = std::min(ymin, re->get_y());
            xmax = std::max(xmax, re->get_x());
            ymax = std::max(ymax, re->get_y());
        }
        if (xmin > xmax)
            return std::string();
        char text[64];
        std::snprintf(text, sizeof text, "X%d_Y%d_X%d_Y%d", xmin, ymin, xmax, ymax);
        return text;
    }

    const CDB_RE_ROUTING* m_routing;
    const DYGR_ROUTE_INFO* m_rt_info;
    std::map<const CDB_ATOM_OTERM*, std::string> m_boxes;
};

// The four parts of a box separated by blanks, as messages show them.
std::string shown(std::string region) {
    std::replace(region.begin(), region.end(), '_', ' ');
    return region;
}

}  // namespace

namespace KHD_UTILS {

void record_or_compare_clock_regions(KHD_DESIGN& design, const CDB_RE_ROUTING* routing,
                                     const DYGR_ROUTE_INFO* rt_info) {
    KHD_CLOCK_REGION_FINDER finder(routing, rt_info);
    for (KHD_PARTITION& partition : design.get_partitions()) {
        if (partition.get_parent() == nullptr || !partition.is_user_visible())
            continue;
        KHD_STATE& state = partition.get_state(KHD_PARTITION::s_unspecified);
        CDB_ATOM_NETLIST& netlist = state.get_netlist();
        const bool modifiable = netlist.is_modifiable();
        const CDB_ATOM_BLACKBOX* bb = netlist.get_parent_blackbox();
        KHD_ASSERT(bb);
        for (const CDB_ATOM_ITERM* term : bb->iterms()) {
            if (term == nullptr)
                continue;
            const std::optional<std::string> current = finder.current_region(term);
            const CDB_ATOM_OTERM* inner_oterm = cdb_hier_get_equivalent_oterm(term);
            if (inner_oterm == nullptr)
                continue;
            CDB_ATOM_NODE& inner = *inner_oterm->get_atom();
            const std::optional<std::string> stored = stored_region(inner);
            if (stored) {
                if (current && *current == *stored)
                    continue;
                const CDB_ATOM_BLACKBOX_PORT* port = bb->get_port_by_index(bb->get_index(term));
                std::unique_ptr<MSG_W> warning(khd_msg_different_preserved_clock_region(
                    port != nullptr ? port->get_name() : std::string(), partition.get_partition_name(),
                    shown(*stored), current ? shown(*current) : std::string("N/A")));
                warning->set_report(nullptr);
                warning->post();
            } else if (current && modifiable) {
                record_region(inner, *current);
            }
        }
    }
}

void compare_preserved_clock_regions(KHD_DESIGN& design, const CDB_RE_ROUTING* routing,
                                     const DYGR_ROUTE_INFO* rt_info) {
    // Before routing there is no clock routing to compare.
    if (design.get_db_utils().get_current_snapshot() < KHD_SNAPSHOT::ROUTED)
        return;
    record_or_compare_clock_regions(design, routing, rt_info);
}

void process_preserved_clock_regions(KHD_DESIGN& design) {
    KHD_STATE& flat = design.get_flat();
    if (!flat.has_chip_db())
        return;
    DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    KHD_ASSERT(device);
    const DYGR_ROUTE_INFO* rt_info = device->get_die_info()->get_dygr_die_info()->get_route_info();
    KHD_ASSERT(rt_info);
    compare_preserved_clock_regions(design, flat.get_chip_db().get_routing(), rt_info);
}

}  // namespace KHD_UTILS
