// The FCL connectivity model: the blocks an FCL file names, each with its ports and, per port key (port name
// and first bus index, "data3"), copies of the end points the port drives and of those that drive it; and
// the queries that put FCL end points into device terms (routing-element GIDs, device ports, device fan
// maps by subgraph, feedthrough traces along the configurable routing fabric).
//
// Ownership: the processor owns its blocks, a block its fan vectors with their node copies; the caller's
// connection list owns the nodes the blocks' port entries point at, so it must outlive the processor's
// queries. Device port vectors and fan maps own their device ports. Everything is freed with its owner.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "devstore_dygr.h"
#include "fabric/bsgi_fcl_parser.h"
#include "netlist/bsgi_icd_block_instance.h"

// The hash of the model's keys: the standard library's string hash, which names made to collide under a
// simple multiply-and-add cannot defeat; fixed for a build, so the maps' walk order is the same every run.
// The maps start with 8 buckets and a maximum load factor of 1.
struct BSGI_FCL_KEY_HASH {
    size_t operator()(const std::string& key) const;
};
template <class VALUE>
class BSGI_FCL_MAP : public std::unordered_map<std::string, VALUE, BSGI_FCL_KEY_HASH> {
  public:
    BSGI_FCL_MAP() : std::unordered_map<std::string, VALUE, BSGI_FCL_KEY_HASH>(8) {
        this->max_load_factor(1.0f);
    }
};

using BSGI_FCL_FAN_VECTOR = std::vector<BSGI_FCL_NODE>;

class BSGI_FCL_BLOCK {
  public:
    explicit BSGI_FCL_BLOCK(std::string name) : m_name(std::move(name)) {}
    virtual ~BSGI_FCL_BLOCK() = default;
    BSGI_FCL_BLOCK(const BSGI_FCL_BLOCK&) = delete;
    BSGI_FCL_BLOCK& operator=(const BSGI_FCL_BLOCK&) = delete;

    const std::string& get_name() const { return m_name; }
    // Registers the node under its port key unless a node holds the key already.
    void add_port(const BSGI_FCL_NODE* port);
    // Appends a copy of the destination to the fan-outs of the source's key.
    void add_fanout(const BSGI_FCL_NODE* source_port, const BSGI_FCL_BLOCK* dest_block,
                    const BSGI_FCL_NODE* dest_port);
    // Appends a copy of the source to the fan-ins of the destination's key.
    void add_fanin(const BSGI_FCL_NODE* source_port, const BSGI_FCL_NODE* dest_port);
    // The node registered under the key; null when none is.
    const BSGI_FCL_NODE* get_port(const std::string& port_key) const;
    // The fan list of the node's port key; null when the key has none.
    const BSGI_FCL_FAN_VECTOR* get_fanouts(const BSGI_FCL_NODE& node) const;
    const BSGI_FCL_FAN_VECTOR* get_fanins(const BSGI_FCL_NODE& node) const;

    // The maps, walked in their hash order by the listings.
    const BSGI_FCL_MAP<const BSGI_FCL_NODE*>& ports() const { return m_ports; }
    const BSGI_FCL_MAP<BSGI_FCL_FAN_VECTOR>& fanouts() const { return m_fanouts; }
    const BSGI_FCL_MAP<BSGI_FCL_FAN_VECTOR>& fanins() const { return m_fanins; }

  private:
    std::string m_name;
    BSGI_FCL_MAP<const BSGI_FCL_NODE*> m_ports;
    BSGI_FCL_MAP<BSGI_FCL_FAN_VECTOR> m_fanouts;
    BSGI_FCL_MAP<BSGI_FCL_FAN_VECTOR> m_fanins;

  public:
    // Every registered node, in the port map's walk order.
    std::vector<const BSGI_FCL_NODE*> get_ports() const;
};

// Device ports sort by first bus index, then port name, then block name, all descending (bytes unsigned,
// a proper beginning the smaller); a port without bus index counts as index 0.
bool bsgi_fcl_icd_port_before(const BSGI_ICD_INSTANCE_PORT* a, const BSGI_ICD_INSTANCE_PORT* b);
struct BSGI_FCL_ICD_PORT_ORDER {
    bool operator()(const BSGI_ICD_INSTANCE_PORT* a, const BSGI_ICD_INSTANCE_PORT* b) const {
        return bsgi_fcl_icd_port_before(a, b);
    }
};
// FCL nodes in the same order (the fan lists handed to the comparisons are sorted with it).
bool bsgi_fcl_node_before(const BSGI_FCL_NODE& a, const BSGI_FCL_NODE& b);
// Whether the node's key comes before the device port's in that order: a walk over two lists sorted this
// way is ahead on the node's side.
bool bsgi_fcl_node_after_icd_port(const BSGI_FCL_NODE& node, const BSGI_ICD_INSTANCE_PORT& port);

using BSGI_FCL_DEVICE_PORTS = std::vector<std::unique_ptr<BSGI_ICD_INSTANCE_PORT>>;

// Device ports by the subgraph of their edge (DYGR_SUBGRAPH_FCD or DYGR_SUBGRAPH_CRF), in the device port
// order; ports equal in the three keys share one entry. The map owns its ports.
class BSGI_FCL_DEVICE_FAN_MAP {
  public:
    using MAP = std::map<const BSGI_ICD_INSTANCE_PORT*, DYGR_GRAPH_TYPE, BSGI_FCL_ICD_PORT_ORDER>;

    // Sets the port's value; a port equal to one held updates that entry and is dropped.
    void set(std::unique_ptr<BSGI_ICD_INSTANCE_PORT> port, DYGR_GRAPH_TYPE type);
    const MAP& entries() const { return m_entries; }
    MAP::const_iterator begin() const { return m_entries.begin(); }
    MAP::const_iterator end() const { return m_entries.end(); }
    size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }

  private:
    MAP m_entries;
    std::vector<std::unique_ptr<BSGI_ICD_INSTANCE_PORT>> m_ports;
};

class BSGI_FCL_PROCESSOR {
  public:
    explicit BSGI_FCL_PROCESSOR(std::ostream& out);
    BSGI_FCL_PROCESSOR();  // on standard output
    virtual ~BSGI_FCL_PROCESSOR();
    BSGI_FCL_PROCESSOR(const BSGI_FCL_PROCESSOR&) = delete;
    BSGI_FCL_PROCESSOR& operator=(const BSGI_FCL_PROCESSOR&) = delete;

    // ---- the connection checks' slots ----
    // One FCL connection against the compiler's model of the device.
    virtual bool check_connection(const BSGI_FCL_NODE* source, const BSGI_FCL_NODE* dest);
    // The FCL counterpart of a device port for a bidirectional end point.
    virtual bool find_bidir_connection(const BSGI_FCL_NODE* node, const BSGI_ICD_INSTANCE_PORT* device_port,
                                       bool& found);

    // ---- the connection checks ----
    // Each writes one line per finding on the output and is true when the FCL agrees with the device;
    // "WARNING" lines leave the result true. find_bidir_connection sets its flag when the relation it finds
    // is the node itself and never clears it.
    // A bidirectional end point: every FCL destination, then the end point itself, must share a device
    // port with the destinations in the right direction. Every candidate is examined.
    bool check_bidir_fanout(const BSGI_FCL_NODE& node);
    // Whether the text of some device port of the map is that of one of the nodes.
    bool has_common_port(const BSGI_FCL_DEVICE_FAN_MAP& map, const BSGI_FCL_FAN_VECTOR& nodes) const;
    // The port's FCL fan-out (sorted in place with bsgi_fcl_node_before) against its device fan-out.
    bool check_port_fanout(const BSGI_FCL_NODE& node);
    // As check_port_fanout, then the FCL fan-in (in file order) against the device fan-in; both run.
    bool check_port_connectivity(const BSGI_FCL_NODE& node);
    // The FCL fan list (null: none) against the device fan map, which the call consumes; an FCL element
    // no device port confirms is judged by check_connection, the last such call deciding the result.
    bool compare_fanout(const BSGI_FCL_FAN_VECTOR* fanouts, BSGI_FCL_DEVICE_FAN_MAP device_fanouts,
                        const BSGI_FCL_NODE& node);
    bool compare_fanin(const BSGI_FCL_FAN_VECTOR* fanins, BSGI_FCL_DEVICE_FAN_MAP device_fanins,
                       const BSGI_FCL_NODE& node);
    // The one FCL end point beyond a feedthrough block from its io-side port (hioin, hioout, hclkout);
    // "" for another port. BSGI_FCL_REFUSAL, naming the node's line, when the file lacks the core-side
    // partner or the partner has not exactly one end point on the list that leads on.
    std::string cross_feedthrough(const BSGI_FCL_NODE& node) const;
    // The io-side end points of the first core-side element (corein, coreout, hioclkout) of the list
    // whose io-side port has the fan list to follow.
    std::vector<std::string> get_feedthrough_names(const BSGI_FCL_FAN_VECTOR& fans) const;

    // ---- the model ----
    // Reads the stream into the caller's list and the model, with the progress texts on the output.
    void process_file_stream(std::istream& in, BSGI_FCL_CONNECTION_LIST& connections);
    // Registers the node with its block, making the block on first use.
    void add_port(const BSGI_FCL_NODE* port);
    void add_connection(const BSGI_FCL_NODE* source, const BSGI_FCL_NODE* dest);
    // Null for a name the file does not use.
    BSGI_FCL_BLOCK* get_block(const std::string& block_name) const;
    const BSGI_FCL_MAP<std::unique_ptr<BSGI_FCL_BLOCK>>& blocks() const { return m_blocks; }
    std::ostream& out() const { return *m_out; }

    // ---- names in device terms ----
    // The routing-element GID the end point's names decode to ("<a>_<b>_r<row>_c<column>" and a port name
    // of a feedthrough kind), or -1; BSGI_FCL_REFUSAL, naming the node's line, for a name cut short of its
    // row or column, or with an empty row or column number.
    int32_t get_re_gid(const BSGI_FCL_NODE& node) const;
    // As get_re_gid; -1 instead of the refusal unless refuse_short is set.
    int32_t decode_re_gid(const BSGI_FCL_NODE& node, bool refuse_short) const;
    // "blk:p[i]" -> "blk" and the port key "p<i as written>" ("p0" without index).
    void split_port_text(const std::string& text, std::string& block_name, std::string& port_key) const;
    bool has_fanin_or_fanout(int32_t re_gid) const;
    static bool is_feedthrough_block(const std::string& block_name);
    // Whether the configuration-bit device holds a block instance of the name.
    static bool is_block_modeled(const std::string& block_name);

    // ---- device-graph queries ----
    // The GID of the port in its block's routing-element port map (the indexed name when the file gave an
    // index, else the bare name); -1 when the map lacks it.
    int32_t get_port_re_gid(const BSGI_FCL_NODE& node) const;
    // The block's port names in its port map, ascending.
    std::vector<std::string> get_device_port_names(const std::string& block_name) const;
    // One device port per name, in the names' order.
    BSGI_FCL_DEVICE_PORTS get_device_ports(const std::vector<std::string>& port_names,
                                           const std::string& block_name) const;
    // The device ports of the GIDs that are ports of configuration blocks, in the GIDs' order.
    BSGI_FCL_DEVICE_PORTS make_device_ports(const std::vector<uint32_t>& gids) const;
    // Null when the GID is no port of a configuration block.
    std::unique_ptr<BSGI_ICD_INSTANCE_PORT> make_device_port(uint32_t gid) const;
    // The device ports at the other end of the GID's FCD and CRF edges (CRF wins for a port on both).
    BSGI_FCL_DEVICE_FAN_MAP get_device_fanout_ports(uint32_t gid) const;
    BSGI_FCL_DEVICE_FAN_MAP get_device_fanin_ports(uint32_t gid) const;
    // The routing element that a chain of CRF fan-outs (fan-ins) from the GID reaches and that has a BLC
    // fan-out (fan-in): the last CRF edge of each step decides; -1 when the chain ends, or comes back to an
    // element of itself, first.
    int32_t trace_feedthrough_fanout(uint32_t gid) const;
    int32_t trace_feedthrough_fanin(uint32_t gid) const;
    // The end point that drives the other (a first), else the first common driver in a's fan-in order;
    // null when there is none.
    const BSGI_FCL_NODE* find_fcl_relation(const BSGI_FCL_NODE& a, const BSGI_FCL_NODE& b) const;
    // "DYGR_SUBGRAPH_BLC", "DYGR_SUBGRAPH_CRF", "DYGR_SUBGRAPH_FCD"; "INVALID" for another value.
    static std::string get_subgraph_name(int graph_type);
    static std::string int_to_string(int32_t value);

  private:
    int32_t trace_feedthrough(uint32_t gid, bool fanout) const;
    BSGI_FCL_DEVICE_FAN_MAP get_device_fan_ports(uint32_t gid, bool fanout) const;

    BSGI_FCL_MAP<std::unique_ptr<BSGI_FCL_BLOCK>> m_blocks;
    std::ostream* m_out;
    BSGI_FCL_TOKENIZER m_underscore_tokenizer;
    BSGI_FCL_TOKENIZER m_colon_tokenizer;
    BSGI_FCL_TOKENIZER m_open_bracket_tokenizer;
    BSGI_FCL_TOKENIZER m_close_bracket_tokenizer;

    // ---- whole-file and single-block checks ----
  public:
    // Every block, in the block map's walk order.
    std::vector<BSGI_FCL_BLOCK*> get_all_blocks() const;
    // The whole-file check over the loaded model: each block, port and connection the device lacks or
    // connects differently, as lines on the output; BSGI_FCL_REFUSAL for a model without blocks.
    void check_connectivities();
    // The type of the configuration-bit intent instance of the block; "unknown" for a block not modelled.
    std::string get_block_type_text(const std::string& block_name) const;
    // The feedthrough check of a block named after its row and column: each port's device trace through
    // the feedthrough against the FCL ends reached through the block.
    void check_hio_block(const BSGI_FCL_BLOCK* block);
    // The single-port check of a port of the block: its fan-out against the device's; a port the device
    // lacks gets the warning of the other checks, its connections judged, and is false.
    bool check_single_port(const BSGI_FCL_BLOCK& block, const BSGI_FCL_NODE& port);
    // Whether every port of the block agrees with the device; BSGI_FCL_REFUSAL for a block the file lacks.
    bool check_block_connectivity(const std::string& block_name);
    // Loads the stream, then whether the block's FCL ports and its device ports are the same.
    bool check_block_ports(std::istream& in, const std::string& block_name);
    // The key the single-port check looks a port text up with: "p[3]" -> "p3", "p[03]" -> "p03", "p" -> "p0".
    static std::string single_port_key(const std::string& port_text);
    // The port name and index text of a port text for the single-port dump (the index text "0" when the text
    // has no bracket); internal errors for a text without port name or with an empty index.
    void split_single_port_text(const std::string& port_text, std::string& port_name,
                                std::string& index_text) const;

  private:
    // check_port_fanout of a port of the block whose GID is known.
    bool check_port_fanout(const BSGI_FCL_NODE& node, const BSGI_FCL_BLOCK* block, uint32_t gid);
    // The end points of the stream check_block_ports loads, alive as long as the model.
    BSGI_FCL_CONNECTION_LIST m_loaded_connections;
};

// FCL port lists sort by first bus index, then port name, then block name, all descending.
bool bsgi_fcl_node_ptr_before(const BSGI_FCL_NODE* a, const BSGI_FCL_NODE* b);
