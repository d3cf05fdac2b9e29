#include "placer_fdrgn.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <sstream>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "devstore_dygr.h"
#include "store_cdb_atom.h"
#include "store_cdb_mgr.h"
#include "store_cdb_re.h"

namespace {

// Element types of the die that the fitter works with.
constexpr int k_alm = 644;
constexpr int k_alm_in_mlab = 645;
constexpr int k_m20k = 262;
constexpr int k_dsp = 264;
constexpr int k_io_pad = 1650;
constexpr int k_clkbuf_site = 1651;
constexpr int k_io_ibuf_site = 1652;
constexpr int k_io_obuf_site = 1653;
constexpr int k_iopll_site = 49;
constexpr int k_rx_channel_site = 646;
constexpr int k_tx_channel_site = 647;
constexpr int k_hssi_pma_site = 3378;
constexpr int k_atx_pll_site = 1381;
constexpr int k_clk_delay_ctrl_site = 1654;
constexpr int k_lab_input_wire = 282;
constexpr int k_clock_control = 271;
constexpr int k_lab_expansion_bus = 45;
constexpr int k_vertical_wire = 284;
constexpr int k_lab_line = 279;

struct SITE_KIND {
    CDB_ATOM_BASIC_TYPE atom;
    std::vector<DEV_ELEMENT_ENUM> sites;
};

const std::vector<SITE_KIND>& site_kinds() {
    static const std::vector<SITE_KIND> kinds = {
        {CDB_ATOM_BASIC_TYPE_LCELL_COMB, {DEV_ELEMENT_ENUM(k_alm), DEV_ELEMENT_ENUM(k_alm_in_mlab)}},
        {CDB_ATOM_BASIC_TYPE_REGISTER, {DEV_ELEMENT_ENUM(k_alm), DEV_ELEMENT_ENUM(k_alm_in_mlab)}},
        {CDB_ATOM_BASIC_TYPE_RAM, {DEV_ELEMENT_ENUM(k_m20k)}},
        {CDB_ATOM_BASIC_TYPE_DSP, {DEV_ELEMENT_ENUM(k_dsp)}},
        {CDB_ATOM_BASIC_TYPE_IO, {DEV_ELEMENT_ENUM(k_io_pad)}},
        {CDB_ATOM_BASIC_TYPE_CLKBUF, {DEV_ELEMENT_ENUM(k_clkbuf_site)}},
        {CDB_ATOM_BASIC_TYPE_IO_IBUF, {DEV_ELEMENT_ENUM(k_io_ibuf_site)}},
        {CDB_ATOM_BASIC_TYPE_IO_OBUF, {DEV_ELEMENT_ENUM(k_io_obuf_site)}},
        {CDB_ATOM_BASIC_TYPE_PLL, {DEV_ELEMENT_ENUM(k_iopll_site)}},
    };
    return kinds;
}

// Sites by atom type: a transceiver channel's PCS and PMA on the channel sites of their direction, the
// transceiver block of node type 183 on a PMA block site, the ATX PLL and the clock delay control on
// their own.
struct TYPE_SITE {
    CDB_ATOM_TYPE atom;
    DEV_ELEMENT_ENUM site;
};

const std::vector<TYPE_SITE>& type_sites() {
    static const std::vector<TYPE_SITE> sites = {
        {CDB_ATOM_TYPE_HSSI_RX_PCS, DEV_ELEMENT_ENUM(k_rx_channel_site)},
        {CDB_ATOM_TYPE_HSSI_RX_PMA, DEV_ELEMENT_ENUM(k_rx_channel_site)},
        {CDB_ATOM_TYPE_HSSI_TX_PCS, DEV_ELEMENT_ENUM(k_tx_channel_site)},
        {CDB_ATOM_TYPE_HSSI_TX_PMA, DEV_ELEMENT_ENUM(k_tx_channel_site)},
        {cdb_hssi_atom_type_of_node_type(183), DEV_ELEMENT_ENUM(k_hssi_pma_site)},
        {CDB_ATOM_TYPE_HSSI_ATX_PLL, DEV_ELEMENT_ENUM(k_atx_pll_site)},
        {CDB_ATOM_TYPE_CLK_DELAY_CTRL, DEV_ELEMENT_ENUM(k_clk_delay_ctrl_site)},
    };
    return sites;
}

std::string atom_text(const CDB_ATOM_NODE& atom) {
    std::string path = atom.get_hpath();
    return path.empty() ? "atom " + std::to_string(atom.get_id()) : path;
}

// The gids of one element type by location, in gid order: the die's own lookup scans every element of
// the type, which asked per sink or per tile makes the work grow with the die.
class GIDS_AT {
  public:
    GIDS_AT(const DYGR_ROUTE_INFO& route, int type) {
        const std::vector<unsigned>& gids = route.gids(DEV_ELEMENT_ENUM(type));
        m_at.reserve(gids.size());
        for (unsigned gid : gids) {
            const DYGR_ROUTE_ELEMENT& e = *route.get_route_element(gid);
            m_in_column.emplace(e.get_x(), gid);
            if (e.get_index() == 0)
                m_at.emplace(key(e.get_x(), e.get_y()), gid);
        }
    }
    // The first of index 0 at (x, y), as DYGR_ROUTE_INFO::get_gid finds it; DEV_ILLEGAL_GLOBAL_ID when
    // none.
    unsigned at(int x, int y) const {
        auto it = m_at.find(key(x, y));
        return it != m_at.end() ? it->second : DEV_ILLEGAL_GLOBAL_ID;
    }
    // The first in column x; DEV_ILLEGAL_GLOBAL_ID when none.
    unsigned in_column(int x) const {
        auto it = m_in_column.find(x);
        return it != m_in_column.end() ? it->second : DEV_ILLEGAL_GLOBAL_ID;
    }

  private:
    static uint64_t key(int x, int y) {
        return static_cast<uint64_t>(static_cast<uint32_t>(x)) << 32 | static_cast<uint32_t>(y);
    }
    std::unordered_map<uint64_t, unsigned> m_at;
    std::unordered_map<int, unsigned> m_in_column;
};

// The gids from an element that satisfies is_head down to entry, found by the shortest walk back
// through fan-ins (ties go to the first fan-in) that passes no black-listed element; empty when no
// such element reaches entry.
template <class HEAD>
std::vector<unsigned> walk_back(const DYGR_ROUTE_INFO& route, const DYGR_BLACKLISTING* blacklist,
                                unsigned entry, HEAD is_head) {
    if (blacklist != nullptr && blacklist->is_gid_blacklisted(entry))
        return {};
    std::unordered_map<unsigned, unsigned> next_of;  // gid -> the gid it feeds on the way to entry
    std::deque<unsigned> work = {entry};
    next_of.emplace(entry, entry);
    while (!work.empty()) {
        unsigned gid = work.front();
        work.pop_front();
        if (is_head(gid)) {
            std::vector<unsigned> path = {gid};
            while (path.back() != entry)
                path.push_back(next_of.at(path.back()));
            return path;
        }
        for (unsigned from : route.fanin(gid))
            if ((blacklist == nullptr || !blacklist->is_gid_blacklisted(from)) &&
                next_of.emplace(from, gid).second)
                work.push_back(from);
    }
    return {};
}

// The direct link from the LEB into the LAB input wire entry: the LEB, one of its LAB lines feeding
// entry, entry; empty when there is none over no black-listed element.
std::vector<unsigned> direct_link(const DYGR_ROUTE_INFO& route, const DYGR_BLACKLISTING* blacklist,
                                  unsigned leb, unsigned entry) {
    auto usable = [blacklist](unsigned gid) {
        return blacklist == nullptr || !blacklist->is_gid_blacklisted(gid);
    };
    if (leb == DEV_ILLEGAL_GLOBAL_ID || !usable(leb) || !usable(entry))
        return {};
    for (unsigned line : route.fanout(leb)) {
        const std::vector<unsigned>& fanout = route.fanout(line);
        if (route.get_route_element(line)->get_element_enum() == k_lab_line && usable(line) &&
            std::find(fanout.begin(), fanout.end(), entry) != fanout.end())
            return {leb, line, entry};
    }
    return {};
}

// The nodes of one net's tree by parent (high half, -1 for none) and value; hashed, as a net may have
// a sink in every tile.
using TREE_NODES = std::unordered_map<uint64_t, int>;

// Adds one node under parent of a tree kept in known, reusing the node when the parent has it already;
// parent -1 adds a root.
template <class ADD_ROOT, class ADD_CHILD>
int tree_node(TREE_NODES& known, int parent, uint32_t value, ADD_ROOT add_root, ADD_CHILD add_child) {
    auto [it, added] =
        known.try_emplace(static_cast<uint64_t>(static_cast<uint32_t>(parent)) << 32 | value, -1);
    if (added)
        it->second = parent < 0 ? add_root() : add_child(parent);
    return it->second;
}

// Routes nets over one die; the die's lookups and the walks back from a LAB input wire are kept for
// every sink that asks again (the sinks of one tile share their entry).
class ROUTER {
  public:
    ROUTER(const DYGR_DIE_INFO& die, const DYGR_BLACKLISTING* blacklist)
        : m_die(die),
          m_place(*die.get_place_info()),
          m_route(*die.get_route_info()),
          m_blacklist(blacklist),
          m_lab_inputs(m_route, k_lab_input_wire),
          m_lebs(m_route, k_lab_expansion_bus),
          m_vertical_wires(m_route, k_vertical_wire) {}

    // See fdrgn_fit_route; on failure what was added stays and the result is -1.
    int route(const std::vector<const CDB_ATOM_NETLIST*>& netlists, CDB_RE_ROUTING& routing,
              CDB_CHIP_DB_ENTRY::NETWORK& blc, CDB_CHIP_DB_ENTRY::NETWORK& crf, std::string& error) {
        std::unordered_set<CDB_RE_NODE_WORD> routed;
        for (int root : routing.net_roots())
            routed.insert(routing.node(root));
        int nets = 0;
        std::vector<const CDB_ATOM_ITERM*> sinks;
        for (const CDB_ATOM_NETLIST* netlist : netlists)
            for (const CDB_ATOM_NODE* driver : netlist->local_nodes()) {
                if (driver->is_hierarchical())
                    continue;
                // The driver's LAB expansion bus and the vertical wire of its column, where the die has
                // them.
                unsigned leb = DEV_ILLEGAL_GLOBAL_ID, column = DEV_ILLEGAL_GLOBAL_ID;
                if (int x = 0, y = 0;
                    driver->is_placed() && m_place.get_location(driver->get_location_index(), &x, &y)) {
                    leb = m_lebs.at(x, y);
                    column = m_vertical_wires.in_column(x);
                }
                for (auto t = driver->begin_oterm(); t != driver->end_oterm(); ++t) {
                    const CDB_ATOM_OTERM& oterm = **t;
                    sinks.clear();
                    for (const CDB_ATOM_ITERM* sink : oterm.cfanout(CDB_TRAVERSE::FLATTEN))
                        if (!sink->get_atom()->is_hierarchical())
                            sinks.push_back(sink);
                    if (sinks.empty())
                        continue;
                    const CDB_RE_NODE_WORD word = routing.port_word(oterm);
                    if (routed.count(word) != 0)
                        continue;
                    TREE_NODES elements, blc_nodes, crf_nodes;
                    const int root = routing.add_root(word);
                    for (const CDB_ATOM_ITERM* sink : sinks) {
                        const CDB_ATOM_NODE& to = *sink->get_atom();
                        auto fail = [&](const std::string& why) {
                            error = "net " + atom_text(*driver) + " -> " + atom_text(to) + ": " + why;
                            return -1;
                        };
                        int x = 0, y = 0;
                        if (!to.is_placed() || !m_place.get_location(to.get_location_index(), &x, &y))
                            return fail("the sink is not placed");
                        const std::vector<unsigned>& path =
                            path_to(m_lab_inputs.at(x, y), *sink, leb, column);
                        if (path.empty())
                            return fail("no wire of the die reaches the sink's site");
                        CDB_CHIP_DB_ENTRY::NETWORK& network = sink->is_global() ? blc : crf;
                        auto& network_nodes = sink->is_global() ? blc_nodes : crf_nodes;
                        int element = root, node = -1;
                        for (unsigned gid : path) {
                            element = tree_node(
                                elements, element, gid, [] { return -1; },
                                [&](int parent) {
                                    return routing.add_child(parent, cdb_re_word_of_gid(gid));
                                });
                            const int index = static_cast<int>(DYGR_ROUTE_INFO::get_node_id(gid));
                            node = tree_node(
                                network_nodes, node, index, [&] { return network.add_root(index); },
                                [&](int parent) { return network.add_child(parent, index); });
                        }
                        routing.add_child(element, routing.port_word(*sink));
                    }
                    routed.insert(word);
                    ++nets;
                }
            }
        return nets;
    }

  private:
    // Walk heads other than one wire (wire gids have bit 31 set).
    static constexpr unsigned k_to_clock_control = 0;
    static constexpr unsigned k_to_router = 1;

    // The wires from the net's start into the sink's LAB input wire entry: from the clock control for a
    // global sink; else a direct link from the driver's LEB, the driver's column wire or a router wire,
    // the first that reaches entry. Empty when none does.
    const std::vector<unsigned>& path_to(unsigned entry, const CDB_ATOM_ITERM& sink, unsigned leb,
                                         unsigned column) {
        if (entry == DEV_ILLEGAL_GLOBAL_ID)
            return m_none;
        if (sink.is_global())
            return walk(entry, k_to_clock_control);
        m_link = direct_link(m_route, m_blacklist, leb, entry);
        if (!m_link.empty())
            return m_link;
        if (column != DEV_ILLEGAL_GLOBAL_ID) {
            const std::vector<unsigned>& path = walk(entry, column);
            if (!path.empty())
                return path;
        }
        return walk(entry, k_to_router);
    }

    // walk_back from entry to head, done once per entry and head.
    const std::vector<unsigned>& walk(unsigned entry, unsigned head) {
        auto [it, added] = m_walks.try_emplace(static_cast<uint64_t>(entry) << 32 | head);
        if (added) {
            if (head == k_to_clock_control)
                it->second = walk_back(m_route, m_blacklist, entry, [this](unsigned gid) {
                    const DYGR_ROUTE_ELEMENT* e = m_route.get_route_element(gid);
                    return e != nullptr && e->get_element_enum() == k_clock_control;
                });
            else if (head == k_to_router)
                it->second = walk_back(m_route, m_blacklist, entry,
                                       [this](unsigned gid) { return m_die.is_router_id(gid); });
            else
                it->second =
                    walk_back(m_route, m_blacklist, entry, [head](unsigned gid) { return gid == head; });
        }
        return it->second;
    }

    const DYGR_DIE_INFO& m_die;
    const DYGR_PLACE_INFO& m_place;
    const DYGR_ROUTE_INFO& m_route;
    const DYGR_BLACKLISTING* m_blacklist;
    const GIDS_AT m_lab_inputs, m_lebs, m_vertical_wires;
    std::unordered_map<uint64_t, std::vector<unsigned>> m_walks;  // by entry << 32 | head
    std::vector<unsigned> m_link;
    const std::vector<unsigned> m_none;
};

// The HS/LP tile settings of the chip's whole routing (see fdrgn_fit_route); nothing for a family
// without such tiles.
void set_tile_settings(const std::vector<const CDB_ATOM_NETLIST*>& netlists, const DYGR_DIE_INFO& die,
                       CDB_CHIP_DB_ENTRY& chip) {
    if (!DEV_FAMILY_MANAGER().test_trait_of(chip.get_base_family_enum(), DEV_FAMILY_TRAIT_HAS_HSLP_TILES))
        return;
    chip.init_pwr_tile_setting_info_if_needed(die.get_num_tiles());
    CDB_PWR_TILE_SETTING_INFO& tiles = chip.get_pwr_tile_setting_info();
    std::vector<bool> high_speed(tiles.size(), false), used(tiles.size(), false);
    auto mark = [](std::vector<bool>& marks, int tile) {
        if (tile >= 0 && static_cast<size_t>(tile) < marks.size())
            marks[static_cast<size_t>(tile)] = true;
    };
    const DYGR_ROUTE_INFO& route = *die.get_route_info();
    const CDB_RE_ROUTING& routing = *chip.get_routing();
    for (int e : routing.elements(true)) {
        const unsigned gid = DYGR_ROUTE_INFO::get_global_id(cdb_re_gid_of(routing.node(e)));
        const DYGR_ROUTE_ELEMENT* wire = route.get_route_element(gid);
        if (wire == nullptr)
            continue;
        for (int tile : dygr_get_tile_ids(&die, gid))
            mark(used, tile);
        const int parent = routing.stitched_parent(e);
        if (wire->get_element_enum() == k_lab_input_wire && parent >= 0 &&
            cdb_re_is_gid_word(routing.node(parent)) &&
            die.is_router_id(DYGR_ROUTE_INFO::get_global_id(cdb_re_gid_of(routing.node(parent)))))
            mark(high_speed, wire->get_x() * route.get_height() + wire->get_y());
    }
    for (const CDB_ATOM_NETLIST* netlist : netlists)
        for (const CDB_ATOM_NODE* atom : netlist->local_nodes())
            if (!atom->is_hierarchical() && atom->is_placed())
                mark(used, dygr_get_tile_id(&die, atom->get_location_index()));
    for (size_t tile = 0; tile < tiles.size(); ++tile) {
        if (!tiles.is_constrained(tile))
            tiles.set_setting(
                tile, high_speed[tile] ? CDB_PWR_TILE_SETTING_MAX_SETTING : CDB_PWR_TILE_SETTING_MIN_SETTING);
        if (used[tile])
            tiles.set_used(tile);
    }
}

}  // namespace

std::optional<FDRGN_FIT_BOX> fdrgn_fit_parse_region(const std::string& value) {
    std::istringstream in(value);
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    std::string rest;
    if (!(in >> x1 >> y1 >> x2 >> y2) || (in >> rest))
        return std::nullopt;
    return FDRGN_FIT_BOX{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

std::vector<DEV_ELEMENT_ENUM> fdrgn_fit_site_types(const CDB_ATOM_NODE& atom) {
    for (const TYPE_SITE& kind : type_sites())
        if (atom.get_atom_type() == kind.atom)
            return {kind.site};
    for (const SITE_KIND& kind : site_kinds())
        if (atom.get_node_type() == kind.atom)
            return kind.sites;
    return {};
}

bool fdrgn_fit_is_periphery(const CDB_ATOM_NODE& atom) {
    switch (static_cast<int>(atom.get_node_type())) {
        case CDB_ATOM_BASIC_TYPE_IO:
        case CDB_ATOM_BASIC_TYPE_PIN:
        case CDB_ATOM_BASIC_TYPE_IO_IBUF:
        case CDB_ATOM_BASIC_TYPE_IO_OBUF:
        case CDB_ATOM_BASIC_TYPE_CLKBUF:
        case CDB_ATOM_BASIC_TYPE_PLL:
        case CDB_ATOM_BASIC_TYPE_CLK_DELAY_CTRL:
        case CDB_ATOM_BASIC_TYPE_HSSI:
            return true;
        default:
            return atom.get_atom_type() > CDB_ATOM_TYPE_HSSI_NODE_TYPE_BASE;
    }
}

int fdrgn_fit_place(const std::vector<FDRGN_FIT_PARTITION>& partitions, const DYGR_DIE_INFO& die,
                    const DYGR_BLACKLISTING* blacklist, std::string& error, FDRGN_FIT_ATOMS atoms) {
    const DYGR_PLACE_INFO* place = die.get_place_info();
    if (place == nullptr) {
        error = "the die's placement data is not loaded";
        return -1;
    }
    std::vector<bool> used(place->size(), false);
    for (const FDRGN_FIT_PARTITION& p : partitions)
        for (const CDB_ATOM_NODE* atom : p.netlist->local_nodes())
            if (atom->is_placed() && atom->get_location_index() < used.size())
                used[atom->get_location_index()] = true;
    if (blacklist != nullptr)
        for (unsigned site = 0; site < used.size(); ++site)
            used[site] = used[site] || blacklist->is_location_blacklisted(site);

    // A core site takes its data through the LAB input wire of its tile: a tile with such a wire that no
    // router reaches over no black-listed element cannot be routed to, so its sites are passed over.
    const DYGR_ROUTE_INFO* route = die.get_route_info();
    std::optional<GIDS_AT> lab_inputs;
    std::map<std::pair<int, int>, bool> reachable_tiles;
    auto reachable = [&](int x, int y) {
        if (route == nullptr)
            return true;
        auto [it, added] = reachable_tiles.emplace(std::make_pair(x, y), false);
        if (added) {
            if (!lab_inputs)
                lab_inputs.emplace(*route, k_lab_input_wire);
            const unsigned entry = lab_inputs->at(x, y);
            it->second =
                entry == DEV_ILLEGAL_GLOBAL_ID || !walk_back(*route, blacklist, entry, [&](unsigned gid) {
                                                       return die.is_router_id(gid);
                                                   }).empty();
        }
        return it->second;
    };

    std::vector<std::pair<CDB_ATOM_NODE*, std::pair<int, unsigned>>> chosen;
    for (const FDRGN_FIT_PARTITION& p : partitions) {
        auto allowed = [&](int x, int y) {
            if (p.region)
                return p.region->contains(x, y);
            for (const FDRGN_FIT_PARTITION& other : partitions)
                if (other.region && other.region->contains(x, y))
                    return false;
            return true;
        };
        std::map<int, size_t> first_candidate;  // per site type, within this partition's run
        for (CDB_ATOM_NODE* atom : p.netlist->local_nodes()) {
            if (atom->is_hierarchical() || atom->is_placed())
                continue;
            const bool periphery = fdrgn_fit_is_periphery(*atom);
            if (atoms != FDRGN_FIT_ATOMS::ALL && periphery != (atoms == FDRGN_FIT_ATOMS::PERIPHERY))
                continue;
            const std::vector<DEV_ELEMENT_ENUM> types = fdrgn_fit_site_types(*atom);
            if (periphery && atoms == FDRGN_FIT_ATOMS::PERIPHERY &&
                std::none_of(types.begin(), types.end(),
                             [&](DEV_ELEMENT_ENUM type) { return !place->gids(type).empty(); }))
                continue;
            bool placed = false;
            for (DEV_ELEMENT_ENUM type : types) {
                // Sites only get used and the partition's region stays, so the search of a type goes on
                // where the partition's last one stopped.
                const std::vector<unsigned>& sites = place->gids(type);
                size_t& next = first_candidate[type];
                for (; next < sites.size() && !placed; ++next) {
                    const unsigned site = sites[next];
                    int x = 0, y = 0;
                    if (used[site] || !place->get_location(site, &x, &y) || !allowed(x, y) ||
                        (!periphery && !reachable(x, y)))
                        continue;
                    used[site] = true;
                    chosen.push_back({atom, {type, site}});
                    placed = true;
                }
                if (placed)
                    break;
            }
            if (!placed) {
                error = "no free site for " + atom_text(*atom) + " (" +
                        atom->get_atom_basic_type_debug_string() + ")";
                return -1;
            }
        }
    }
    for (auto& [atom, site] : chosen)
        atom->set_location(site.first, site.second);
    return static_cast<int>(chosen.size());
}

int fdrgn_fit_route(const std::vector<const CDB_ATOM_NETLIST*>& netlists, const DYGR_DIE_INFO& die,
                    const DYGR_BLACKLISTING* blacklist, CDB_CHIP_DB_ENTRY& chip, std::string& error) {
    if (die.get_place_info() == nullptr || die.get_route_info() == nullptr) {
        error = "the die's placement and routing data are not loaded";
        return -1;
    }
    // The nets go into the chip's own routing and networks (copying a large routing back would cost
    // about as much as routing it); a failure puts back what the chip had.
    CDB_RE_ROUTING& routing = *chip.get_routing();
    CDB_CHIP_DB_ENTRY::NETWORK& blc = *chip.get_blc_re_network();
    CDB_CHIP_DB_ENTRY::NETWORK& crf = *chip.get_crf_re_network();
    const CDB_RE_ROUTING routing_before = routing;
    const CDB_CHIP_DB_ENTRY::NETWORK blc_before = blc, crf_before = crf;
    const int nets = ROUTER(die, blacklist).route(netlists, routing, blc, crf, error);
    if (nets < 0) {
        routing = routing_before;
        blc = blc_before;
        crf = crf_before;
        return -1;
    }
    set_tile_settings(netlists, die, chip);
    return nets;
}
