// The device-graph proxies of the device proxy: placement (block GIDs by location, intent instances
// and block names) and route (routing-element owners, BLC port names, port GIDs, fan-in and fan-out by
// graph); the routing-element port maps of blocks, made on first request and kept.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "devstore_dygr.h"
#include "netlist/bsgi_icd_block_instance.h"

class BSGI_ICD_INSTANCE_PORT;
class DBCM_INTENT_INSTANCE;

// The route and place information of the current device's die, asked anew on every call.
const DYGR_ROUTE_INFO* bsgi_dygr_get_route_info();
const DYGR_PLACE_INFO* bsgi_dygr_get_place_info();

// x, y, z and a fourth field that is 0 for every place block.
using BSGI_PLACE_BLOCK_COORDINATE = std::array<int32_t, 4>;

struct BSGI_PLACE_BLOCK_COORDINATE_HASH {
    size_t operator()(const BSGI_PLACE_BLOCK_COORDINATE& coordinate) const {
        uint64_t hash = 0;
        for (const int32_t value : coordinate)
            hash = (hash ^ static_cast<uint32_t>(value)) * 0x100000001b3ull;
        return static_cast<size_t>(hash ^ (hash >> 29));
    }
};

class BSGI_DYGR_PLACEMENT_PROXY {
  public:
    // Maps the coordinate of every place block of the die (excluded blocks left out) to its GID.
    BSGI_DYGR_PLACEMENT_PROXY();
    virtual ~BSGI_DYGR_PLACEMENT_PROXY() = default;
    BSGI_DYGR_PLACEMENT_PROXY(const BSGI_DYGR_PLACEMENT_PROXY&) = delete;
    BSGI_DYGR_PLACEMENT_PROXY& operator=(const BSGI_DYGR_PLACEMENT_PROXY&) = delete;

    // The block GID at the location of the configuration-bit instance of the name; a location without
    // place block is entered with GID 0, which it answers from then on.
    unsigned get_gid_by_name(const std::string& name);
    // The same for the intent instance found already (its location without a look-up by name).
    unsigned get_gid_of_intent(const DBCM_INTENT_INSTANCE& intent);
    // The configuration-bit intent instance at the block's place coordinates (null when none).
    const DBCM_INTENT_INSTANCE* get_intent_instance(unsigned gid) const;
    bool has_intent_instance(unsigned gid) const;

  private:
    // Hashed: a look-up per port of every block costs the same on any die size.
    std::unordered_map<BSGI_PLACE_BLOCK_COORDINATE, unsigned, BSGI_PLACE_BLOCK_COORDINATE_HASH>
        m_coord_gid_map;
};

// The block's UID: the name of the intent instance at its place coordinates.
std::string bsgi_dygr_get_block_name(const BSGI_DYGR_PLACEMENT_PROXY* proxy, unsigned gid);

class BSGI_DYGR_ROUTE_PROXY {
  public:
    virtual ~BSGI_DYGR_ROUTE_PROXY() = default;
    // The GID of the block that owns the top-level BLC port.
    unsigned get_block_gid(unsigned re_gid) const;
};

// The route proxy's queries; the proxy argument is not used.
// "(NOT_A_BLC_PORT)" when the GID is no BLC port.
std::string bsgi_dygr_get_blc_port_name(const BSGI_DYGR_ROUTE_PROXY* proxy, unsigned re_gid);
// The port's GID for the given type, else for the types BIDIR, INPUT and OUTPUT in that order;
// DEV_ILLEGAL_GLOBAL_ID when none has it.
unsigned bsgi_dygr_get_block_port_gid(const BSGI_DYGR_ROUTE_PROXY* proxy, unsigned block_gid,
                                      const std::string& port_name, BLC_PORT_TYPE type);
// The output is cleared, then filled in the routing graph's order.
void bsgi_dygr_get_fanin_gids(const BSGI_DYGR_ROUTE_PROXY* proxy, unsigned gid,
                              std::vector<uint32_t>& fanins);
void bsgi_dygr_get_fanout_gids(const BSGI_DYGR_ROUTE_PROXY* proxy, unsigned gid,
                               std::vector<uint32_t>& fanouts);
// The fan-ins (fan-outs) whose edge with the GID lies in the graph, in input order.
void bsgi_dygr_filter_fanin_by_graph_type(const BSGI_DYGR_ROUTE_PROXY* proxy, unsigned gid,
                                          const std::vector<uint32_t>& fanins, DYGR_GRAPH_TYPE type,
                                          std::vector<uint32_t>& filtered);
void bsgi_dygr_filter_fanout_by_graph_type(const BSGI_DYGR_ROUTE_PROXY* proxy, unsigned gid,
                                           const std::vector<uint32_t>& fanouts, DYGR_GRAPH_TYPE type,
                                           std::vector<uint32_t>& filtered);
// The block's port GIDs, ascending, that have a fan-in edge in the CRF (FCD) graph; none for a block in
// the block mapper's block-name index.
void bsgi_dygr_get_block_ports_with_crf_fanin(const BSGI_DYGR_ROUTE_PROXY* proxy,
                                              const std::string& block_name, std::vector<uint32_t>& ports);
void bsgi_dygr_get_block_ports_with_fcd_fanin(const BSGI_DYGR_ROUTE_PROXY* proxy,
                                              const std::string& block_name, std::vector<uint32_t>& ports);

// One block's join of its IHC port list and its routing elements: GID -> IHC port name and back.
class BSGI_DBCM_RE_GID_PORT_MAP {
  public:
    explicit BSGI_DBCM_RE_GID_PORT_MAP(unsigned block_gid);
    virtual ~BSGI_DBCM_RE_GID_PORT_MAP() = default;
    BSGI_DBCM_RE_GID_PORT_MAP(const BSGI_DBCM_RE_GID_PORT_MAP&) = delete;
    BSGI_DBCM_RE_GID_PORT_MAP& operator=(const BSGI_DBCM_RE_GID_PORT_MAP&) = delete;

    // DEV_ILLEGAL_GLOBAL_ID for a name the list lacks or that has no routing element.
    unsigned lookup_gid(const std::string& port_name) const;
    // Internal error for a GID that is no port of the block.
    std::string get_port_name(unsigned gid) const;
    // Ascending.
    void get_all_gids(std::vector<uint32_t>& gids) const;
    void get_all_port_names(std::vector<std::string>& names) const;
    unsigned get_block_gid() const { return m_block_gid; }
    const std::string& get_block_name() const { return m_block_name; }
    bool has_gid(unsigned gid) const { return m_gid_port_name_map.count(gid) != 0; }
    // The port GIDs, ascending, with a fan-in edge in the CRF or the FCD graph; found on first request.
    const std::vector<uint32_t>& get_ports_with_fanin(DYGR_GRAPH_TYPE type) const;

  private:
    struct FANIN_PORTS {
        bool found = false;
        std::vector<uint32_t> gids;
    };
    mutable FANIN_PORTS m_crf_fanin_ports;
    mutable FANIN_PORTS m_fcd_fanin_ports;
    const BSGI_DYGR_ROUTE_PROXY* m_route_proxy;
    unsigned m_block_gid;
    std::string m_block_name;
    std::map<unsigned, std::string> m_gid_port_name_map;
    std::map<std::string, uint32_t> m_port_name_gid_map;
};

class BSGI_RE_PORTMAP_CACHE {
  public:
    BSGI_RE_PORTMAP_CACHE() = default;
    virtual ~BSGI_RE_PORTMAP_CACHE();
    BSGI_RE_PORTMAP_CACHE(const BSGI_RE_PORTMAP_CACHE&) = delete;
    BSGI_RE_PORTMAP_CACHE& operator=(const BSGI_RE_PORTMAP_CACHE&) = delete;

    // The block's port map, built on first request; the same object for every later one.
    const BSGI_DBCM_RE_GID_PORT_MAP& get_port_map(unsigned block_gid);
    const BSGI_DBCM_RE_GID_PORT_MAP& get_port_map_by_name(const std::string& block_name);
    size_t size() const { return m_block_gid_portmap_map.size(); }

  private:
    std::unordered_map<unsigned, BSGI_DBCM_RE_GID_PORT_MAP*> m_block_gid_portmap_map;
};

// Whether the top-level BLC port is a port its block's port map knows; false (with a debug warning
// once per process) for a block without intent instance.
bool bsgi_dygr_is_dbcm_port_gid(unsigned re_gid);

// The port's name in its block's IHC port list.
std::string bsgi_dygr_get_port_map_name(const BSGI_ICD_INSTANCE_PORT& port);

// The CRF graph's entries into (source) or exits from (destination) the BLC network of a port: the
// top-level BLC ports met with an edge of the CRF graph on the traced side, and the blocks whose ports
// were traced. Both walk depth first with a stack of their own; results are ready after construction.
class BSGI_DYGR_CRF_SRC_TRACER {
  public:
    explicit BSGI_DYGR_CRF_SRC_TRACER(const BSGI_ICD_INSTANCE_PORT& port);
    virtual ~BSGI_DYGR_CRF_SRC_TRACER() = default;

    // Traces backwards from the GID as a port (a GID that is no top-level BLC port as a wire).
    void trace_port(unsigned gid);
    // Traces backwards from a routing element that is no top-level BLC port along BLC edges.
    void trace_wire(unsigned gid);

    std::set<unsigned> m_visited_port_gids;
    std::set<unsigned> m_visited_wire_gids;
    std::set<unsigned> m_crf_port_gids;
    std::set<std::string> m_block_names;
    std::set<BSGI_ICD_BLOCK_INSTANCE> m_blocks;
    BSGI_ICD_BLOCK_INSTANCE m_start_block;
    BSGI_ICD_BLOCK_INSTANCE m_first_other_block;
};

class BSGI_DYGR_CRF_DEST_TRACER {
  public:
    explicit BSGI_DYGR_CRF_DEST_TRACER(const BSGI_ICD_INSTANCE_PORT& port);
    virtual ~BSGI_DYGR_CRF_DEST_TRACER() = default;

    // Traces forwards from the GID as a port (a GID that is no top-level BLC port as a wire).
    void trace_port(unsigned gid);
    // Traces forwards from a routing element that is no top-level BLC port along BLC edges.
    void trace_wire(unsigned gid);

    std::set<unsigned> m_visited_port_gids;
    std::set<unsigned> m_visited_wire_gids;
    std::set<unsigned> m_crf_port_gids;
    std::set<std::string> m_block_names;
    std::set<BSGI_ICD_BLOCK_INSTANCE> m_blocks;
    BSGI_ICD_BLOCK_INSTANCE m_start_block;
    BSGI_ICD_BLOCK_INSTANCE m_first_other_block;
};

// While one lives on the thread, bsgi_crf_src_trace keeps the source trace of each port GID it is asked
// for and answers a GID asked again with the kept trace (a block's ports are traced for its inversions
// and again for its tie-offs). Scopes nest; the innermost keeps.
class BSGI_CRF_SRC_TRACE_SCOPE {
  public:
    BSGI_CRF_SRC_TRACE_SCOPE();
    ~BSGI_CRF_SRC_TRACE_SCOPE();
    BSGI_CRF_SRC_TRACE_SCOPE(const BSGI_CRF_SRC_TRACE_SCOPE&) = delete;
    BSGI_CRF_SRC_TRACE_SCOPE& operator=(const BSGI_CRF_SRC_TRACE_SCOPE&) = delete;

  private:
    friend std::shared_ptr<const BSGI_DYGR_CRF_SRC_TRACER> bsgi_crf_src_trace(uint32_t gid);
    BSGI_CRF_SRC_TRACE_SCOPE* m_outer;
    std::unordered_map<uint32_t, std::shared_ptr<const BSGI_DYGR_CRF_SRC_TRACER>> m_traces;
};

// The source trace of the port the routing element stands for (BSGI_ICD_INSTANCE_PORT(gid)).
std::shared_ptr<const BSGI_DYGR_CRF_SRC_TRACER> bsgi_crf_src_trace(uint32_t gid);
