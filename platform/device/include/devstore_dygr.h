// Device routing-graph library: the die of a device with its placement information (sites and clock
// regions) and its route information (the routing graph).
//
// Stand-in model, read from the die file "die_<name>.json" of the device data folder:
// - the die is a grid of columns x rows;
// - placement sites: element type, x, y, z; a site's id is its location index (its position in the
//   site list, as atoms record their location);
// - clock regions: type (3 row clock, 7 sector), lower-left and upper-right corners, both inclusive;
// - routing elements: element type, x, y, index (among elements of that type at x, y), length,
//   direction, name, fan-out (element indexes; fan-in is derived); optional descriptor (two ints) and
//   vepi partner. A routing element's global id (gid) is its index with bit 31 set.
// - a site may name a block type other than its element type ("block"); tiles are the grid cells;
//   optional crosstalk pairs [victim, aggressor] of routing element indexes ("crosstalk"); a site
//   inside a larger block names that block's site ("in_block", the location-to-block map).
// - identifiers (site location indexes or routing gids) the device leaves disabled ("disabled_ids"),
//   such as the sites a smaller part of the die does not offer.
// - place blocks are the sites; a block's gid is its location index. A site the die marks "excluded"
//   answers its exclusion query with a handle (the block is no block of the die's block map).
// - every fan-out edge lies in one top-level graph (routing entry "graphs", parallel to "fanout";
//   CRF where it gives none); a routing element has a sub-location z (default 0).
// - top-level BLC ports: "blc_ports" lists port classes, each an element type, the element type of the
//   block that owns such ports and its ports in index order (name and BLC port type); a routing element
//   of that element type whose index names a port of the class is that port of the block of the owner
//   type at the element's (x, y, z).
// Placement and routing data are "not loaded" after the device is created; get_place_info and
// get_route_info answer null until load_data loaded the kind; the configuration data (kind 1) has
// nothing to read. Tests can make a kind's load fail.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "devstore_dev.h"

// The top-level graphs of the routing graph: 1 block-level connections, 2 the configurable routing
// fabric, 3 fixed connections.
enum DYGR_GRAPH_TYPE : int {
    DYGR_SUBGRAPH_BLC = 1,
    DYGR_SUBGRAPH_CRF = 2,
    DYGR_SUBGRAPH_FCD = 3,
};

// The direction class of a block's BLC port.
enum BLC_PORT_TYPE : int {
    BLC_PORT_TYPE_INPUT = 1,
    BLC_PORT_TYPE_OUTPUT = 2,
    BLC_PORT_TYPE_BIDIR = 3,
};
// "NONE", "INPUT", "OUTPUT", "BIDIR" by value.
extern const char* const BLC_PORT_TYPE_ENUM_TO_STRING[4];

struct DYGR_POINT {
    int x = 0;
    int y = 0;
};

class DYGR_CLOCK_REGION {
  public:
    int get_type() const { return m_type; }
    const std::string& get_name() const { return m_name; }
    DYGR_POINT get_lower_left_corner() const { return m_lower_left; }
    DYGR_POINT get_upper_right_corner() const { return m_upper_right; }
    bool contains(int x, int y) const {
        return x >= m_lower_left.x && x <= m_upper_right.x && y >= m_lower_left.y && y <= m_upper_right.y;
    }

  private:
    friend struct DYGR_DIE_DATA_READER;
    friend class DYGR_DIE_BUILDER;
    int m_type = 0;
    std::string m_name;
    DYGR_POINT m_lower_left;
    DYGR_POINT m_upper_right;
};

class DYGR_CLOCK_REGION_INFO {
  public:
    enum REGION_TYPES : int { ROW_CLOCK = 3, SECTOR = 7 };
    // The regions of one type in file order (a region's index is its position in this list).
    const std::vector<DYGR_CLOCK_REGION>& get_clock_region_list(int type) const;
    const std::vector<DYGR_CLOCK_REGION>& all() const { return m_regions; }

  private:
    friend struct DYGR_DIE_DATA_READER;
    friend class DYGR_DIE_BUILDER;
    std::vector<DYGR_CLOCK_REGION> m_regions;
    std::vector<std::pair<int, std::vector<DYGR_CLOCK_REGION>>> m_by_type;
};

// What leaves a place block out of the die's blocks; the stand-in keeps only that there is one.
struct DYGR_PLACE_EXCLUSION {};

struct DYGR_PLACE_SITE {
    DEV_ELEMENT_ENUM type;
    int x;
    int y;
    int z;
    bool excluded = false;
    // Non-null for a block the die excludes.
    const DYGR_PLACE_EXCLUSION* get_exclusion() const;
};

// The die's tiles as regions of locations: the tile map gives the tile id of location (x, y) at
// [x * row length + y] (-1 for none). A die has one tile per grid cell, numbered x * rows + y, unless
// a builder set another map.
class DYGR_TILE_REGION_INFO {
  public:
    int get_max_tile_id() const { return m_max_tile_id; }
    const std::vector<int>& get_tile_map() const { return m_map; }
    int get_tile_map_row_length() const { return m_row_length; }

  private:
    friend struct DYGR_DIE_DATA_READER;
    friend class DYGR_DIE_BUILDER;
    void set_one_tile_per_cell(int cols, int rows);
    int m_max_tile_id = -1;
    int m_row_length = 0;
    std::vector<int> m_map;
};

class DYGR_PLACE_INFO {
  public:
    int get_num_cols() const { return m_cols; }
    int get_num_rows() const { return m_rows; }
    // Every site, by location index.
    const std::vector<DYGR_PLACE_SITE>& sites() const { return m_sites; }
    size_t size() const { return m_sites.size(); }
    // Location indexes of the sites at a column and row, in site order (empty outside the grid).
    const std::vector<unsigned>& get_location_indexes(int col, int row) const;
    // The site's block type: the one the die gives it, else its element type; 0 for an index that
    // names no site.
    uint16_t get_block_type(unsigned location_index) const;
    // Ids (location indexes) of the sites of one type, ascending.
    const std::vector<unsigned>& gids(DEV_ELEMENT_ENUM type) const;
    // The block gid of the place block of the element type at (x, y, z); DEV_ILLEGAL_GLOBAL_ID when
    // there is none.
    unsigned get_gid(DEV_ELEMENT_ENUM type, int x, int y, int z) const;
    // The place block of a block gid; null for a gid that names none.
    const DYGR_PLACE_SITE* get_place_block(unsigned gid) const {
        return gid < m_sites.size() ? &m_sites[gid] : nullptr;
    }
    // The site's location; false for an index that names no site.
    bool get_location(unsigned location_index, int* x, int* y) const;
    // A location field of the site: 1 its z (also its attribute of kind 1), 13 its x, 14 its y; false
    // for an index that names no site or another field.
    bool get_location_field(unsigned location_index, int field, int* value) const;
    const DYGR_CLOCK_REGION_INFO* get_clock_region_info() const { return &m_clock_regions; }
    const DYGR_TILE_REGION_INFO* get_tile_region_info() const { return &m_tiles; }
    // Location index -> location index of its enclosing block (sites inside a larger block only).
    const std::unordered_map<unsigned, unsigned>& get_block_map() const { return m_block_map; }
    // ---- lookups of the routing-information dump ----
    // The block id of the site at (x, y) with sub-location z (the die is die 0; another is none);
    // DEV_ILLEGAL_GLOBAL_ID when there is none.
    unsigned get_block_id(int die, int x, int y, int z) const;
    // The outermost block enclosing the location through the block map (the location itself when no
    // larger block holds it); the walk ends on a cycle.
    unsigned get_outermost_block(unsigned location_index) const;
    // ---- end of the lookups of the routing-information dump ----

  private:
    friend struct DYGR_DIE_DATA_READER;
    friend class DYGR_DIE_BUILDER;
    int m_cols = 0;
    int m_rows = 0;
    std::vector<DYGR_PLACE_SITE> m_sites;
    // Sites whose block type is not their element type (die file "block", builder set_site_block_type).
    std::unordered_map<unsigned, uint16_t> m_block_types;
    DYGR_TILE_REGION_INFO m_tiles;
    std::vector<std::vector<unsigned>> m_by_location;  // [col * rows + row]
    std::vector<std::pair<int, std::vector<unsigned>>> m_by_type;
    DYGR_CLOCK_REGION_INFO m_clock_regions;
    std::unordered_map<unsigned, unsigned> m_block_map;
};

// Graph walks read an element's type, location, vepi partner and fan-in and fan-out lists: those sit
// in the first cache line of the element, the rest in the second.
class alignas(64) DYGR_ROUTE_ELEMENT {
  public:
    DEV_ELEMENT_ENUM get_element_enum() const { return m_type; }
    int get_x() const { return m_x; }
    int get_y() const { return m_y; }
    int get_z() const { return m_z; }
    int get_index() const { return m_index; }
    int get_length() const { return m_length; }
    DEV_DIRECTION_ENUM get_direction() const { return m_direction; }
    const std::string& get_name() const { return m_name; }
    const std::vector<unsigned>& fanin_gids() const { return m_fanin; }
    const std::vector<unsigned>& fanout_gids() const { return m_fanout; }
    // The element's own two-integer descriptor; both 0 when it has none.
    int get_descriptor(int which) const { return which == 0 ? m_descriptor[0] : m_descriptor[1]; }

  private:
    friend struct DYGR_DIE_DATA_READER;
    friend class DYGR_DIE_BUILDER;
    friend class DYGR_ROUTE_INFO;
    DEV_ELEMENT_ENUM m_type = DEV_ELEMENT_INVALID;
    int m_x = 0;
    int m_y = 0;
    unsigned m_vepi_partner = DEV_ILLEGAL_GLOBAL_ID;  // the other side of its first vepi pair
    std::vector<unsigned> m_fanin;                    // gids
    std::vector<unsigned> m_fanout;                   // gids
    int m_index = 0;
    int m_z = 0;
    int m_length = 1;
    DEV_DIRECTION_ENUM m_direction = DEV_DIRECTION_INVALID;
    std::string m_name;
    int m_descriptor[2] = {0, 0};
};

class DYGR_ROUTE_INFO {
  public:
    using GID_ITERATOR = std::vector<unsigned>::const_iterator;
    using VEPI_ITERATOR = std::vector<std::pair<unsigned, unsigned>>::const_iterator;

    int get_width() const { return m_width; }
    int get_height() const { return m_height; }
    size_t size() const { return m_elements.size(); }
    size_t get_num_node_ids() const { return m_elements.size(); }

    static unsigned get_global_id(unsigned index) { return index | DEV_GLOBAL_ID_BIT; }
    // The same for a graph of the die; the die has one routing graph, graph 0.
    static unsigned get_global_id(int graph, unsigned index) {
        return graph == 0 ? get_global_id(index) : DEV_ILLEGAL_GLOBAL_ID;
    }
    // The element index of a gid (the mask index of the element).
    static unsigned get_node_id(unsigned gid) { return gid & ~DEV_GLOBAL_ID_BIT; }
    bool is_valid_gid(unsigned gid) const {
        return (gid & DEV_GLOBAL_ID_BIT) != 0 && get_node_id(gid) < m_elements.size();
    }

    // The same for a graph of the die (graph 0 only; DEV_ILLEGAL_GLOBAL_ID for another).
    static unsigned get_node_id(int graph, unsigned gid) {
        return graph == 0 ? get_node_id(gid) : DEV_ILLEGAL_GLOBAL_ID;
    }
    // Every element, by index.
    const std::vector<DYGR_ROUTE_ELEMENT>& elements() const { return m_elements; }
    // The element of a gid; null for a gid that names none.
    const DYGR_ROUTE_ELEMENT* get_route_element(unsigned gid) const {
        return is_valid_gid(gid) ? &m_elements[get_node_id(gid)] : nullptr;
    }
    // The gid of the element of a type and index at (x, y) (the lowest such gid); DEV_ILLEGAL_GLOBAL_ID
    // when none. Found through a hash index made on the first call.
    unsigned get_gid(DEV_ELEMENT_ENUM type, int index, int x, int y) const;
    // Gids of the elements of one type, ascending; and how many there are.
    const std::vector<unsigned>& gids(DEV_ELEMENT_ENUM type) const;
    size_t get_num_elements_of_type(DEV_ELEMENT_ENUM type) const { return gids(type).size(); }
    // Every type with its gids (as gids(type)), by ascending type.
    const std::vector<std::pair<int, std::vector<unsigned>>>& gids_by_type() const { return m_by_type; }

    // Fan-in and fan-out of a gid, as gids, in graph order (empty for a gid that names none).
    GID_ITERATOR begin_fanin_gids(unsigned gid) const { return fanin(gid).begin(); }
    GID_ITERATOR end_fanin_gids(unsigned gid) const { return fanin(gid).end(); }
    GID_ITERATOR begin_fanout_gids(unsigned gid) const { return fanout(gid).begin(); }
    GID_ITERATOR end_fanout_gids(unsigned gid) const { return fanout(gid).end(); }
    const std::vector<unsigned>& fanin(unsigned gid) const {
        return is_valid_gid(gid) ? m_elements[get_node_id(gid)].m_fanin : no_gids();
    }
    const std::vector<unsigned>& fanout(unsigned gid) const {
        return is_valid_gid(gid) ? m_elements[get_node_id(gid)].m_fanout : no_gids();
    }

    // Vepi partner pairs (first, second), in file order.
    VEPI_ITERATOR get_begin_itr_vepi_hash() const { return m_vepi_pairs.begin(); }
    VEPI_ITERATOR get_end_itr_vepi_hash() const { return m_vepi_pairs.end(); }
    // The partner of a gid (either side of a pair); DEV_ILLEGAL_GLOBAL_ID when it has none.
    unsigned get_vepi_partner(unsigned gid) const {
        return is_valid_gid(gid) ? m_elements[get_node_id(gid)].m_vepi_partner : DEV_ILLEGAL_GLOBAL_ID;
    }

    // The descriptor of the element of a type and index (over all elements of that type): its two
    // integers and name; false when there is no such element.
    bool get_element_descriptor(DEV_ELEMENT_ENUM type, int index, int* first, int* second,
                                std::string* name) const;

    // The top-level graph of the edge from one gid to another (DYGR_GRAPH_TYPE); 0 when there is no
    // such edge. The element type narrows nothing in the stand-in (callers pass 0).
    int get_top_level_graph_from_edge(unsigned from_gid, unsigned to_gid, DEV_ELEMENT_ENUM element) const;
    // The BLC-port lookup: the owner block's element type, the port's name and its type for the port of
    // an element type and index; false when no port class has it.
    bool get_blc_port_info(DEV_ELEMENT_ENUM element, int index, DEV_ELEMENT_ENUM* block_type,
                           std::string* port_name, BLC_PORT_TYPE* port_type = nullptr) const;
    // Whether the gid names a routing element that is a top-level BLC port.
    bool is_top_level_blc_port(unsigned gid) const;
    // The gid of the block's port of the name and type; DEV_ILLEGAL_GLOBAL_ID when it has none.
    unsigned get_block_icd_port_gid(unsigned block_gid, const std::string& port_name,
                                    BLC_PORT_TYPE type) const;
    // The graph's text of a gid: the element's name (its type symbol and place when it has none);
    // "(no element)" for a gid that names none.
    std::string gid_to_string(unsigned gid) const;
    // ---- lookups of the routing-information dump ----
    // The gid of an atom's output port (usage, literal index) at a block: the element the die names
    // for it (DYGR_DIE_BUILDER::add_atom_port), else the block's OUTPUT port "o<usage>.<literal>";
    // DEV_ILLEGAL_GLOBAL_ID when neither exists.
    unsigned get_port_gid(unsigned block_gid, int usage, int literal) const;
    // The IC lookup: the IC element and its raw IC name ("abc[12]") for an element type at a
    // coordinate; false when the die names none (DYGR_DIE_BUILDER::add_ic_element).
    bool get_ic_element(DEV_ELEMENT_ENUM element, int coordinate, DEV_ELEMENT_ENUM* ic_element,
                        std::string* ic_name) const;
    // The IC-design (form 1) and schematic (form 2) names of a gid: the ones set for it, else
    // "ICD_<element name>" and "" (a die without schematic names).
    std::string get_ic_name(unsigned gid, int form) const;
    // ---- lookups of the FCL queries ----
    // The gid of the element of the kind with the index at (x, y) whose sub-location is z;
    // DEV_ILLEGAL_GLOBAL_ID when there is none.
    unsigned get_global_id(DEV_ELEMENT_ENUM kind, int x, int y, int z, int index) const {
        const unsigned gid = get_gid(kind, index, x, y);
        const DYGR_ROUTE_ELEMENT* e = get_route_element(gid);
        return e != nullptr && e->get_z() == z ? gid : DEV_ILLEGAL_GLOBAL_ID;
    }
    // Whether the gid names a routing element: every element of the graph unless the die marks it as
    // none (DYGR_DIE_BUILDER::set_not_routing_element).
    bool is_routing_element(unsigned gid) const {
        return is_valid_gid(gid) && m_not_routing_elements.count(gid) == 0;
    }

  private:
    friend class DYGR_DIE_BUILDER;
    std::unordered_set<unsigned> m_not_routing_elements;

  public:
    // ---- end of the lookups of the FCL queries ----

  private:
    struct IC_KEY_HASH {
        size_t operator()(const std::pair<int, int>& k) const {
            return std::hash<uint64_t>()(uint64_t(uint32_t(k.first)) << 32 | uint32_t(k.second));
        }
    };
    std::unordered_map<std::pair<int, int>, std::pair<DEV_ELEMENT_ENUM, std::string>, IC_KEY_HASH>
        m_ic_elements;
    std::unordered_map<unsigned, std::pair<std::string, std::string>> m_ic_names;
    std::unordered_map<uint64_t, unsigned> m_atom_ports;  // (block gid, usage << 16 | literal) -> gid

  public:
    // ---- end of the lookups of the routing-information dump ----
    // Whether the die describes the element of the gid (DYGR_DIE_INFO::get_element_desc is null for one
    // it does not; DYGR_DIE_BUILDER::withhold_element_description makes such elements).
    bool is_element_described(unsigned gid) const { return m_undescribed.count(gid) == 0; }

  private:
    std::unordered_set<unsigned> m_undescribed;

  public:

  private:
    friend struct DYGR_DIE_DATA_READER;
    friend class DYGR_DIE_BUILDER;
    struct BLC_PORT_CLASS {
        DEV_ELEMENT_ENUM block_type;
        std::vector<std::pair<std::string, BLC_PORT_TYPE>> ports;
    };
    struct BLC_PORT_REF {
        const BLC_PORT_CLASS* port_class;
        int index;  // in the class's ports
        unsigned gid;
    };
    const BLC_PORT_CLASS* find_blc_port_class(DEV_ELEMENT_ENUM element) const;
    static const std::vector<unsigned>& no_gids();
    // Indexes every top-level BLC port under its owner block (place blocks of the die).
    void index_blc_ports(const DYGR_PLACE_INFO& place);
    static uint64_t edge_key(unsigned from, unsigned to) { return uint64_t{from} << 32 | to; }
    // Fills every element's fan-in list from the fan-out lists, each list sized once and allocated in
    // element order, so that walks in element order read them from neighbouring memory.
    void link_fanins();
    // Open-addressed table of gids by type, index and location, for the elements there were when it
    // was made (remade when elements were added since).
    struct GID_INDEX {
        size_t elements = 0;
        std::vector<unsigned> slots;  // gid, or 0 for an empty slot; a power of two long
    };
    static uint64_t gid_key_hash(DEV_ELEMENT_ENUM type, int index, int x, int y);
    std::shared_ptr<const GID_INDEX> gid_index() const;
    int m_width = 0;
    int m_height = 0;
    std::vector<DYGR_ROUTE_ELEMENT> m_elements;
    std::vector<std::pair<int, std::vector<unsigned>>> m_by_type;
    mutable std::mutex m_gid_index_mutex;
    mutable std::shared_ptr<const GID_INDEX> m_gid_index;
    std::vector<std::pair<unsigned, unsigned>> m_vepi_pairs;
    // Edges outside the CRF graph: edge key -> graph.
    std::unordered_map<uint64_t, int> m_edge_graphs;
    // Element type -> its port class, by ascending type.
    std::vector<std::pair<int, BLC_PORT_CLASS>> m_blc_port_classes;
    std::unordered_map<unsigned, std::vector<BLC_PORT_REF>> m_block_ports;  // block gid -> its ports
    // Records the pair on both sides; a side already in an earlier pair keeps that one.
    void index_vepi_pair(unsigned first, unsigned second) {
        for (auto [side, other] : {std::pair{first, second}, std::pair{second, first}}) {
            unsigned& partner = m_elements[get_node_id(side)].m_vepi_partner;
            if (partner == DEV_ILLEGAL_GLOBAL_ID)
                partner = other;
        }
    }
};

// Black-listed locations and routing elements of a die.
class DYGR_BLACKLISTING {
  public:
    bool is_location_blacklisted(unsigned location_index) const;
    bool is_gid_blacklisted(unsigned gid) const;
    // The sector clock regions (type 7) that hold at least one site and whose sites (corners inclusive)
    // are all black-listed, in the die's order; filled when the loader sets the black-list up.
    const std::vector<DYGR_CLOCK_REGION>& get_fully_blacklisted_clock_sectors() const {
        return m_fully_blacklisted_sectors;
    }

  private:
    friend struct DYGR_DIE_DATA_READER;
    friend class DYGR_DIE_BUILDER;
    std::vector<unsigned> m_locations;  // ascending
    std::vector<unsigned> m_gids;       // ascending
    friend class DYGR_BLACKLISTING_LOADER;
    std::vector<DYGR_CLOCK_REGION> m_fully_blacklisted_sectors;
};

// Crosstalk between routing wires: the aggressors of each victim wire, by gid.
class DYGR_AGGRESSOR_INFO {
  public:
    explicit DYGR_AGGRESSOR_INFO(unsigned gid) : m_gid(gid) {}
    unsigned get_aggressor_gid() const { return m_gid; }

  private:
    unsigned m_gid;
};

class DYGR_CROSSTALK_INFO {
  public:
    // The aggressors of a victim in the die's order; empty for a wire without any.
    const std::vector<DYGR_AGGRESSOR_INFO>& get_aggressor_info_vector(unsigned victim_gid) const;

  private:
    friend struct DYGR_DIE_DATA_READER;
    friend class DYGR_DIE_BUILDER;
    std::unordered_map<unsigned, std::vector<DYGR_AGGRESSOR_INFO>> m_by_victim;
};

class DYGR_ROUTE_ASM_INFO;

class DYGR_DIE_INFO : public DEV_DIE_INFO {
  public:
    // Reads the die file; a malformed file is an internal error naming it and the entry.
    explicit DYGR_DIE_INFO(const std::string& die_name);
    ~DYGR_DIE_INFO() override;

    DYGR_DIE_INFO* get_dygr_die_info() override { return this; }
    const DYGR_DIE_INFO* get_dygr_die_info() const override { return this; }
    bool is_global_id_enabled() const override { return m_route_loaded; }
    // Whether the identifier (a site's location index or a routing gid) is enabled: global ids are
    // enabled and the device does not leave this one disabled.
    bool is_global_id_enabled(unsigned id) const {
        return is_global_id_enabled() && m_disabled_ids.count(id) == 0;
    }

    const std::string& get_name() const { return m_name; }
    bool is_loaded(DEV_DIE_INFO_TYPE kind) const;
    // Loads one kind of data (the path is the data folder, unused); false when the load fails.
    bool load_data(DEV_DIE_INFO_TYPE kind, const std::string& path = "");
    void unload_data(DEV_DIE_INFO_TYPE kind);
    // Makes later loads of the kind fail (tests of the callers' failure paths).
    void set_load_failure(DEV_DIE_INFO_TYPE kind, bool fail);

    const DYGR_PLACE_INFO* get_place_info() const { return m_place_loaded ? m_place.get() : nullptr; }
    const DYGR_ROUTE_INFO* get_route_info() const { return m_route_loaded ? m_route.get() : nullptr; }
    // The crosstalk information once the routing data is loaded; null when the die has none (a die
    // file without "crosstalk", a builder that added no aggressor and did not enable it).
    const DYGR_CROSSTALK_INFO* get_crosstalk_info() const {
        return m_route_loaded ? m_crosstalk.get() : nullptr;
    }
    // Whether the gid names a router element (its element type is a router in the element table).
    bool is_router_id(unsigned gid) const;
    // The die's descriptive text of a gid: the routing graph's text (DYGR_ROUTE_INFO::gid_to_string);
    // "" before the routing data is loaded.
    std::string gid_to_string(unsigned gid) const;
    // Prepares the graph of the type for queries: types 1, 2 and 4 load the die's data of that kind
    // (configuration, routing, placement) when it is not loaded. Recorded: the types asked for, in order.
    void set_up_graph_type(int type, const std::string& text);
    const std::vector<int>& get_set_up_graph_types() const { return m_set_up_graph_types; }
    // Tiles of the die: the cells of its grid, known from the die file whether or not its data is loaded.
    size_t get_num_tiles() const;
    // The black-list once DYGR_BLACKLISTING_LOADER set it up, else null.
    const DYGR_BLACKLISTING* get_blacklisting() const {
        return m_blacklisting_ready ? m_blacklisting.get() : nullptr;
    }
    // ---- the routing-information dump's view of the die ----
    // The route assembler information of the die (its bit groups); never null.
    DYGR_ROUTE_ASM_INFO* get_route_asm_info();
    // The element description, the location (13 x, 14 y, 1 the element's index) and the name of a
    // routing gid; null, an empty location and "" for a gid that names no element or before the
    // routing data is loaded.
    const DEV_ELEMENT_DESC* get_element_desc(unsigned gid) const;
    // The die's fan-in query: fills the vector with the fan-in gids of a routing gid, in graph order
    // (none for a gid that names no element or before the routing data is loaded).
    void get_fanin_gids(unsigned gid, std::vector<unsigned>& fanin) const;
    DEV_LOCATION get_location(unsigned gid) const;
    std::string get_element_name(unsigned gid) const;
    // The IC name of a gid in form 1 (IC design) or 2 (schematic); "" until the ICNAME data (kind 3) is
    // loaded.
    std::string get_ic_name(unsigned gid, int form) const;
    // How often the ICNAME data was loaded and released.
    int get_icname_loads() const { return m_icname_loads; }
    int get_icname_releases() const { return m_icname_releases; }

  private:
    std::unique_ptr<DYGR_ROUTE_ASM_INFO> m_route_asm;
    bool m_icname_loaded = false;
    bool m_fail_icname = false;
    int m_icname_loads = 0;
    int m_icname_releases = 0;

  public:
    // ---- end of the routing-information dump's view of the die ----

  private:
    friend struct DYGR_DIE_DATA_READER;
    friend class DYGR_DIE_BUILDER;
    friend class DYGR_BLACKLISTING_LOADER;
    std::vector<int> m_set_up_graph_types;
    std::string m_name;
    std::unique_ptr<DYGR_PLACE_INFO> m_place;
    std::unique_ptr<DYGR_ROUTE_INFO> m_route;
    std::unique_ptr<DYGR_BLACKLISTING> m_blacklisting;
    std::unique_ptr<DYGR_CROSSTALK_INFO> m_crosstalk;
    std::unordered_set<unsigned> m_disabled_ids;
    bool m_place_loaded = false;
    bool m_route_loaded = false;
    bool m_config_loaded = false;
    bool m_fail_place = false;
    bool m_fail_route = false;
    bool m_fail_config = false;
    bool m_blacklisting_ready = false;
};

// Tiles are the grid's cells, numbered x * rows + y. The tiles a routing element spans: from its
// location along its direction for its length (its own cell when it has no direction), clipped to
// the grid; empty for a gid that names no element or before the routing data is loaded.
std::vector<int> dygr_get_tile_ids(const DYGR_DIE_INFO* die, unsigned gid);
// The tiles of a wire between two router elements: the cells from the first one's location along x,
// then along y to the second one's.
std::vector<int> dygr_get_tile_ids(const DYGR_DIE_INFO* die, unsigned from_gid, unsigned to_gid, int graph);
// The tile of a placement site (an atom's location index); -1 for none, or before the placement data
// is loaded.
int dygr_get_tile_id(const DYGR_DIE_INFO* die, unsigned location_index);

class DYGR_BLACKLISTING_LOADER {
  public:
    static void setup_blacklisting(DYGR_DIE_INFO* die_info);
};

// Builds the data of a die in code (tests, benchmarks, generated devices): a grid, placement sites,
// clock regions and routing elements with their fan-outs and vepi pairs; a routing element's index
// counts the elements of its type added before it at its location. install() replaces the die's
// placement and route information and its black-list (empty unless entries were added) and marks
// both loaded; fan-ins are
// derived from the fan-outs as for a die file. An element added without a name keeps an empty one.
// A location outside the grid, an unknown element type or a gid that names no element is an internal
// error.
class DYGR_DIE_BUILDER {
  public:
    DYGR_DIE_BUILDER(int columns, int rows);
    ~DYGR_DIE_BUILDER();

    void reserve_routing(size_t elements);
    void add_site(DEV_ELEMENT_ENUM type, int x, int y, int z = 0);
    void add_clock_region(int type, const std::string& name, DYGR_POINT lower_left, DYGR_POINT upper_right);
    // The new element's gid.
    unsigned add_routing_element(DEV_ELEMENT_ENUM type, int x, int y, const std::string& name = "",
                                 int length = 1, DEV_DIRECTION_ENUM direction = DEV_DIRECTION_INVALID);
    void add_fanout(unsigned from_gid, unsigned to_gid, DYGR_GRAPH_TYPE graph = DYGR_SUBGRAPH_CRF);
    // The element's sub-location (0 unless set).
    void set_routing_element_z(unsigned gid, int z);
    // The die describes the element of the gid no more: its element description is null.
    void withhold_element_description(unsigned gid);
    // A port class: elements of the element type are the ports, in index order, of the blocks of the
    // block type. A second class of one element type replaces the first.
    void add_blc_port_class(DEV_ELEMENT_ENUM element, DEV_ELEMENT_ENUM block_type,
                            std::vector<std::pair<std::string, BLC_PORT_TYPE>> ports);
    // One routing element per port of the element type's class at the place block (a location index),
    // with the block's z and the port's position as index; their gids in port order. An element type
    // without class or a location that names no site is an internal error.
    std::vector<unsigned> add_blc_ports(DEV_ELEMENT_ENUM element, unsigned block_location_index);
    // Marks the site excluded from the die's blocks.
    void exclude_site(unsigned location_index);
    void add_vepi_pair(unsigned first_gid, unsigned second_gid);
    // Entries of the black-list install() gives the die (a location that names no site, or a gid that
    // names no element, is an internal error).
    void add_blacklisted_location(unsigned location_index);
    void add_blacklisted_gid(unsigned gid);
    size_t num_routing_elements() const;
    // A block type other than the site's element type.
    void set_site_block_type(unsigned location_index, uint16_t block_type);
    // The block location of a site inside a larger block (the place info's block map).
    void set_enclosing_block(unsigned location_index, unsigned block_location_index);
    // Replaces the one-tile-per-cell map (ids are not checked against the grid).
    void set_tile_map(int row_length, std::vector<int> map, int max_tile_id);
    // Crosstalk information: an aggressor of a victim wire (enables it), or enabled without any.
    void add_aggressor(unsigned victim_gid, unsigned aggressor_gid);
    void enable_crosstalk_info();
    // An identifier (location index or gid) the device leaves disabled; install() replaces the die's list.
    void disable_id(unsigned id) { m_disabled_ids.insert(id); }
    // ---- data of the routing-information dump ----
    // The element of an atom's output port (usage, literal index) at a block (a location index).
    void add_atom_port(unsigned block_gid, int usage, int literal, unsigned gid);
    // An IC lookup entry: the element type at the coordinate is the IC element with the raw name.
    void add_ic_element(DEV_ELEMENT_ENUM element, int coordinate, DEV_ELEMENT_ENUM ic_element,
                        const std::string& ic_name);
    // The IC-design and schematic names of a routing element.
    void set_ic_names(unsigned gid, const std::string& ic_design, const std::string& schematic);
    // ---- end of the data of the routing-information dump ----
    // An element of the graph that is no routing element (FCL queries).
    void set_not_routing_element(unsigned gid) {
        check_gid(gid);
        m_route->m_not_routing_elements.insert(gid);
    }
    void install(DYGR_DIE_INFO& die);

  private:
    void check_gid(unsigned gid) const;
    std::unique_ptr<DYGR_PLACE_INFO> m_place;
    std::unique_ptr<DYGR_ROUTE_INFO> m_route;
    std::unique_ptr<DYGR_BLACKLISTING> m_blacklisting;
    std::unique_ptr<DYGR_CROSSTALK_INFO> m_crosstalk;
    std::unordered_set<unsigned> m_disabled_ids;
    std::unordered_map<uint64_t, int> m_next_index;  // (type, x, y) -> index of the next element there
};

class UDM_UNFOLDED_INSTANCE;

// Translates between the device graph's blocks and the device model's instances of one device.
// Stand-in: one per device and route info, kept while someone holds it.
class DYGR_UDM_TRANSLATOR {
  public:
    explicit DYGR_UDM_TRANSLATOR(const DEV_DEVICE* device) : m_device(device) {}
    const DEV_DEVICE* get_device() const { return m_device; }
    // The translator of the device (route info null: none); null without a device.
    static std::shared_ptr<DYGR_UDM_TRANSLATOR> obtain(const DEV_DEVICE* device,
                                                       const DYGR_ROUTE_INFO* route_info);
    // The device model's instance standing for the block location; null when none does (or the
    // device has no model).
    const UDM_UNFOLDED_INSTANCE* get_unfolded_instance(unsigned block_location) const;

  private:
    const DEV_DEVICE* m_device;
};

// ---- route assembler information: the configuration bits of the routing connections ----
// Stand-in model: the connection from one routing element to another on a CRF edge has the bit group
// given by the position of the destination in the source's fan-out, holding one bit at the flat address
// (source element index * 64 + group). Tests replace the bits of a connection (set_bit_group). The data
// is "not loaded" until load_data; tests can make the load fail.
class DYGR_ROUTE_ASM_BIT {
  public:
    explicit DYGR_ROUTE_ASM_BIT(unsigned address) : m_address(address) {}
    unsigned get_flat_address() const { return m_address; }

  private:
    unsigned m_address;
};

class DYGR_ROUTE_ASM_INFO;

class DYGR_ROUTE_ASM_NODE {
  public:
    DYGR_ROUTE_ASM_NODE(const DYGR_ROUTE_ASM_INFO* info, unsigned gid) : m_info(info), m_gid(gid) {}
    int get_num_bits_in_group(int group) const;
    // The bit at the position of the group (the group's bits in order).
    DYGR_ROUTE_ASM_BIT get_single_bit(int group, int position) const;

  private:
    const DYGR_ROUTE_ASM_INFO* m_info;
    unsigned m_gid;
};

class DYGR_ROUTE_ASM_INFO {
  public:
    explicit DYGR_ROUTE_ASM_INFO(const DYGR_DIE_INFO* die) : m_die(die) {}
    // False when the load fails or the die's routing data is not loaded.
    bool load_data(const std::string& path);
    bool is_loaded() const { return m_loaded; }
    void set_load_failure(bool fail) { m_fail = fail; }
    int get_num_loads() const { return m_loads; }
    // The bit group of the connection; negative when the connection has none.
    int get_destination_bit_group(unsigned from_gid, unsigned to_gid) const;
    DYGR_ROUTE_ASM_NODE get_asm_node(unsigned gid) const { return DYGR_ROUTE_ASM_NODE(this, gid); }
    // Replaces the bits of the connection (its group stays the default one when it has one).
    void set_bit_group(unsigned from_gid, unsigned to_gid, std::vector<unsigned> addresses);
    void clear_bit_groups() { m_overrides.clear(); }

  private:
    friend class DYGR_ROUTE_ASM_NODE;
    const std::vector<unsigned>* overridden(unsigned from_gid, int group) const;
    const DYGR_DIE_INFO* m_die;
    bool m_loaded = false;
    bool m_fail = false;
    int m_loads = 0;
    std::unordered_map<uint64_t, std::vector<unsigned>> m_overrides;  // (from gid, group) -> addresses
    std::unordered_map<uint64_t, int> m_override_groups;              // (from gid, to gid) -> group
};
// ---- end of the route assembler information ----
