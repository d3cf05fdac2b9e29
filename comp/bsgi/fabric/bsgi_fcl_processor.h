// The FCL connectivity model: the blocks an FCL file names, each with its ports and, per port key (port name
// and first bus index, "data3"), the end points the port drives and those that drive it; and the queries
// that put FCL end points into device terms (routing-element GIDs, device ports, device fan maps by
// subgraph, feedthrough traces along the configurable routing fabric).
//
// Storage: the processor holds one table of the end points of the loaded lines (names by number, each
// name held once) and the links of the fan lists, which chain table entries; a block maps its port keys to
// the entry registered first and the key's two fan lists. Nodes are made from the table when asked for:
// a port's node lives as long as the model, fan lists are handed out as copies. Device port vectors and
// fan maps own their device ports.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "devstore_dygr.h"
#include "fabric/bsgi_fcl_parser.h"
#include "netlist/bsgi_icd_block_instance.h"

// The hash of the model's keys: the standard library's string hash, which names made to collide under a
// simple multiply-and-add cannot defeat; fixed for a build, so the maps' walk order is the same every run.
// The maps start with 8 buckets and a maximum load factor of 1, and are looked up by views as well.
struct BSGI_FCL_KEY_HASH {
    using is_transparent = void;
    size_t operator()(std::string_view key) const;
};

// Memory for the nodes of a model's maps, taken from blocks of 2 MiB (huge pages asked for) and let go all
// at once.
class BSGI_FCL_ARENA {
  public:
    BSGI_FCL_ARENA() = default;
    BSGI_FCL_ARENA(const BSGI_FCL_ARENA&) = delete;
    BSGI_FCL_ARENA& operator=(const BSGI_FCL_ARENA&) = delete;
    ~BSGI_FCL_ARENA() { release(); }

    // Aligned for any node.
    void* take(size_t bytes) {
        bytes = (bytes + 15) & ~size_t{15};
        if (bytes > m_room)
            add_block(bytes);
        void* const taken = m_next;
        m_next += bytes;
        m_room -= bytes;
        return taken;
    }
    void release();

  private:
    void add_block(size_t bytes);

    std::vector<std::pair<void*, size_t>> m_blocks;
    char* m_next = nullptr;
    size_t m_room = 0;
};

// Takes a map's nodes from an arena (none: the heap) and its bucket arrays from the heap.
template <class T>
struct BSGI_FCL_NODE_ALLOCATOR {
    using value_type = T;

    BSGI_FCL_NODE_ALLOCATOR() = default;
    explicit BSGI_FCL_NODE_ALLOCATOR(BSGI_FCL_ARENA* arena) : m_arena(arena) {}
    template <class U>
    BSGI_FCL_NODE_ALLOCATOR(const BSGI_FCL_NODE_ALLOCATOR<U>& other) : m_arena(other.m_arena) {}

    T* allocate(size_t n) {
        if (from_arena(n))
            return static_cast<T*>(m_arena->take(sizeof(T)));
        return std::allocator<T>().allocate(n);
    }
    void deallocate(T* p, size_t n) {
        if (!from_arena(n))
            std::allocator<T>().deallocate(p, n);
    }
    template <class U>
    bool operator==(const BSGI_FCL_NODE_ALLOCATOR<U>& other) const {
        return m_arena == other.m_arena;
    }

    BSGI_FCL_ARENA* m_arena = nullptr;

  private:
    // A node is one element larger than a bucket's pointer.
    bool from_arena(size_t n) const { return m_arena != nullptr && n == 1 && sizeof(T) > sizeof(void*); }
};

template <class VALUE>
using BSGI_FCL_MAP_BASE = std::unordered_map<std::string, VALUE, BSGI_FCL_KEY_HASH, std::equal_to<>,
                                             BSGI_FCL_NODE_ALLOCATOR<std::pair<const std::string, VALUE>>>;
template <class VALUE>
class BSGI_FCL_MAP : public BSGI_FCL_MAP_BASE<VALUE> {
  public:
    // The nodes from the arena, which must outlive the map.
    explicit BSGI_FCL_MAP(BSGI_FCL_ARENA* arena = nullptr)
        : BSGI_FCL_MAP_BASE<VALUE>(8, BSGI_FCL_KEY_HASH(), std::equal_to<>(),
                                   BSGI_FCL_NODE_ALLOCATOR<std::pair<const std::string, VALUE>>(arena)) {
        this->max_load_factor(1.0f);
    }
};

using BSGI_FCL_FAN_VECTOR = std::vector<BSGI_FCL_NODE>;

// Asks for huge pages over the 2 MiB-aligned interior of a fresh allocation before it is first touched: a
// large table is then laid out in a few page faults instead of thousands.
void bsgi_fcl_advise_huge(const void* data, size_t bytes);
// Memory of a multiple of 2 MiB on a 2 MiB boundary, huge pages asked for, straight from the system and given
// back to it whole; std::bad_alloc when there is none.
void* bsgi_fcl_take_huge(size_t bytes);
void bsgi_fcl_give_back_huge(void* memory, size_t bytes);

// A vector of trivially copyable elements that grows in blocks of 2 MiB (huge pages asked for each), so that
// growing neither moves nor copies what it holds.
template <class T>
class BSGI_FCL_CHUNKS {
  public:
    static_assert(std::is_trivially_copyable_v<T> && (sizeof(T) & (sizeof(T) - 1)) == 0);
    static constexpr size_t BLOCK_BYTES = size_t{2} << 20;
    static constexpr size_t PER_BLOCK = BLOCK_BYTES / sizeof(T);

    BSGI_FCL_CHUNKS() = default;
    BSGI_FCL_CHUNKS(BSGI_FCL_CHUNKS&& other) noexcept { swap(other); }
    BSGI_FCL_CHUNKS& operator=(BSGI_FCL_CHUNKS&& other) noexcept {
        BSGI_FCL_CHUNKS(std::move(other)).swap(*this);
        return *this;
    }
    BSGI_FCL_CHUNKS(const BSGI_FCL_CHUNKS&) = delete;
    BSGI_FCL_CHUNKS& operator=(const BSGI_FCL_CHUNKS&) = delete;
    ~BSGI_FCL_CHUNKS() { clear(); }

    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    T& operator[](size_t k) { return m_blocks[k / PER_BLOCK][k % PER_BLOCK]; }
    const T& operator[](size_t k) const { return m_blocks[k / PER_BLOCK][k % PER_BLOCK]; }
    void push_back(const T& value) {
        if (m_size == m_blocks.size() * PER_BLOCK)
            add_block();
        m_blocks[m_size / PER_BLOCK][m_size % PER_BLOCK] = value;
        ++m_size;
    }
    // Every block let go.
    void clear() {
        for (T* block : m_blocks)
            bsgi_fcl_give_back_huge(block, BLOCK_BYTES);
        m_blocks = std::vector<T*>();
        m_size = 0;
    }
    void swap(BSGI_FCL_CHUNKS& other) noexcept {
        m_blocks.swap(other.m_blocks);
        std::swap(m_size, other.m_size);
    }

  private:
    void add_block() {
        m_blocks.reserve(m_blocks.size() + 1);
        m_blocks.push_back(static_cast<T*>(bsgi_fcl_take_huge(BLOCK_BYTES)));
    }

    std::vector<T*> m_blocks;
    size_t m_size = 0;
};

// Names numbered from 0 in the order they came, found through one open-addressed table of their hashes (the
// index's own, which no map's walk order depends on); the index keeps its own copies of the names, side by
// side.
class BSGI_FCL_NAME_INDEX {
  public:
    static constexpr uint32_t NONE = 0xffffffffu;

    // The name's number; NONE when it has none.
    uint32_t find(std::string_view name) const;
    // The name's number, a new name taking the next one (added set); the hash is hash(name).
    uint32_t insert(std::string_view name, uint64_t name_hash, bool& added);
    // Asks for the first slot of the name of the hash ahead of a look-up.
    void prefetch(uint64_t name_hash) const;
    static uint64_t hash(std::string_view name);
    size_t size() const { return m_count; }
    void clear();

  private:
    struct SLOT {
        uint64_t hash;
        const char* text;
        uint32_t size;
        uint32_t number;  // NONE: an empty slot
    };
    // The slot of the name, or the empty slot where it goes.
    size_t slot_of(std::string_view name, uint64_t hash) const;
    const char* keep(std::string_view name);

    std::vector<SLOT> m_slots;
    size_t m_count = 0;
    std::vector<std::unique_ptr<char[]>> m_texts;
    char* m_text_next = nullptr;  // the unused end of the last text block
    size_t m_text_room = 0;
};

// An end point of a loaded line as the model's table holds it.
struct BSGI_FCL_END_POINT {
    uint32_t block;      // the block's number
    uint32_t port_name;  // the port name's number
    int32_t bus_index;   // the first bus index; 0 without any
    int32_t tie_off;
    uint32_t line;
    uint32_t more_indices;  // with more than one bus index: the number of the whole list
    int32_t port_type;
    uint8_t bus_count;  // 0, 1, or 2 for more than one
    bool is_inout;
    bool has_bus;
};

// A fan list: table entries chained through the model's links, in the order the connections came.
struct BSGI_FCL_FAN_CHAIN {
    static constexpr uint32_t NONE = 0xffffffffu;
    uint32_t head = NONE;
    uint32_t tail = NONE;
    uint32_t size = 0;
};

// A port key of a block: the entry registered first under the key and the key's fan lists.
struct BSGI_FCL_PORT {
    explicit BSGI_FCL_PORT(uint32_t entry) : end_point(entry) {}
    uint32_t end_point;
    BSGI_FCL_FAN_CHAIN fanouts;
    BSGI_FCL_FAN_CHAIN fanins;
    // The registered end point as a node, made when first asked for.
    mutable std::unique_ptr<BSGI_FCL_NODE> node;
};

class BSGI_FCL_PROCESSOR;

class BSGI_FCL_BLOCK {
  public:
    // The port map's nodes come from the model's arena.
    BSGI_FCL_BLOCK(std::string name, uint32_t number, const BSGI_FCL_PROCESSOR& model);
    virtual ~BSGI_FCL_BLOCK() = default;
    BSGI_FCL_BLOCK(const BSGI_FCL_BLOCK&) = delete;
    BSGI_FCL_BLOCK& operator=(const BSGI_FCL_BLOCK&) = delete;

    const std::string& get_name() const { return m_name; }
    uint32_t number() const { return m_number; }
    // The node registered under the key; null when none is.
    const BSGI_FCL_NODE* get_port(std::string_view port_key) const;
    // The fan list of the node's port key in connection order; empty when the key has none.
    BSGI_FCL_FAN_VECTOR get_fanouts(const BSGI_FCL_NODE& node) const;
    BSGI_FCL_FAN_VECTOR get_fanins(const BSGI_FCL_NODE& node) const;
    // The entry of the key; null when none is.
    const BSGI_FCL_PORT* find_port(std::string_view port_key) const;

    // The port map, walked in its hash order by the listings.
    const BSGI_FCL_MAP<BSGI_FCL_PORT>& ports() const { return m_ports; }
    // Every registered node, in the port map's walk order.
    std::vector<const BSGI_FCL_NODE*> get_ports() const;

  private:
    friend class BSGI_FCL_PROCESSOR;
    std::string m_name;
    uint32_t m_number;
    const BSGI_FCL_PROCESSOR* m_model;
    BSGI_FCL_MAP<BSGI_FCL_PORT> m_ports;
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
    // Reads the stream into the model, with the progress texts on the output. A refused line leaves the
    // model empty.
    void process_file_stream(std::istream& in);
    // Registers a copy of the node with its block under its port key unless the key has an entry, making
    // the block on first use.
    void add_port(const BSGI_FCL_NODE* port);
    // Appends a copy of the destination to the fan-outs of the source's key and a copy of the source to the
    // fan-ins of the destination's key, registering them as add_port does; both blocks must exist.
    void add_connection(const BSGI_FCL_NODE* source, const BSGI_FCL_NODE* dest);
    // Null for a name the file does not use.
    BSGI_FCL_BLOCK* get_block(std::string_view block_name) const;
    const BSGI_FCL_MAP<std::unique_ptr<BSGI_FCL_BLOCK>>& blocks() const { return m_blocks; }
    // The table entry as a node; the fan list as nodes, in its order.
    BSGI_FCL_NODE node_of(uint32_t end_point) const;
    BSGI_FCL_FAN_VECTOR nodes_of(const BSGI_FCL_FAN_CHAIN& chain) const;
    const BSGI_FCL_END_POINT& end_point(uint32_t number) const { return m_end_points[number]; }
    const std::string& port_name(uint32_t number) const { return m_port_names[number]; }
    // The number of table entries (end points of the loaded lines and copies added).
    size_t end_point_count() const { return m_end_points.size(); }
    // Sorts the fan-outs of the node's key with bsgi_fcl_node_before, in place: later checks see that order.
    void sort_fanouts(const BSGI_FCL_NODE& node);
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
    std::optional<BSGI_FCL_NODE> find_fcl_relation(const BSGI_FCL_NODE& a, const BSGI_FCL_NODE& b) const;
    // "DYGR_SUBGRAPH_BLC", "DYGR_SUBGRAPH_CRF", "DYGR_SUBGRAPH_FCD"; "INVALID" for another value.
    static std::string get_subgraph_name(int graph_type);
    static std::string int_to_string(int32_t value);

  private:
    int32_t trace_feedthrough(uint32_t gid, bool fanout) const;
    void sort_fanouts(const BSGI_FCL_PORT& port);
    // find_fcl_relation's answer: a, b, the entry of the common driver, or none.
    struct RELATION {
        enum KIND { NONE, FIRST, SECOND, DRIVER } kind;
        uint32_t driver;
    };
    RELATION relation_of(const BSGI_FCL_NODE& a, const BSGI_FCL_NODE& b) const;
    // check_bidir_fanout's outcome for one candidate, in the order it lists them.
    enum BIDIR_OUTCOME : int8_t { UNJUDGED = -1, BLOCK_OUT, PORT_OUT, PASSES, FAILS };
    // The outcome of a candidate (is_node: the end point itself).
    BIDIR_OUTCOME judge_bidir_candidate(const BSGI_FCL_NODE& candidate, bool is_node,
                                        const std::unordered_set<std::string>& candidate_texts) const;
    BSGI_FCL_DEVICE_FAN_MAP get_device_fan_ports(uint32_t gid, bool fanout) const;

    // The model's loading and its table.
    struct END_POINT_SOURCE;
    uint32_t add_end_point(const END_POINT_SOURCE& source);
    uint32_t add_end_point(const BSGI_FCL_NODE& node);
    uint32_t block_number(std::string_view block_name, uint64_t name_hash);
    uint32_t port_name_number(std::string_view name);
    // The entry of the end point's key in its block, the end point registered when the key has none (added
    // set).
    BSGI_FCL_PORT& register_end_point(uint32_t end_point);
    BSGI_FCL_PORT& register_end_point(BSGI_FCL_BLOCK& block, uint32_t port_name, int32_t bus_index,
                                      uint32_t end_point, bool& added);
    // The ports a stream's entries are registered under, and each entry's.
    struct STREAM_PORTS;
    // Registers the stream's ports with their blocks and gives the entries of ports that share a key one
    // number.
    void register_stream_ports(STREAM_PORTS& stream);
    // Appends the destinations of the stream's lines (per line its first entry, the source) to the fan
    // lists, in entry order: each port's new links side by side.
    void link_lines(const BSGI_FCL_CHUNKS<uint32_t>& line_starts, const STREAM_PORTS& ports, size_t links);
    void link(BSGI_FCL_FAN_CHAIN& chain, uint32_t end_point);
    void connect(BSGI_FCL_PORT& source, uint32_t source_end_point, BSGI_FCL_PORT& dest,
                 uint32_t dest_end_point);
    void clear_model();
    // The entry of the node's key in its block; null when the block or the key is missing.
    const BSGI_FCL_PORT* port_entry(const BSGI_FCL_NODE& node) const;
    // Whether the chain holds an entry equal to the node, or to the entry.
    bool chain_holds(const BSGI_FCL_FAN_CHAIN& chain, const BSGI_FCL_NODE& node) const;
    bool same_end_point(uint32_t a, uint32_t b) const;
    bool same_end_point(uint32_t a, const BSGI_FCL_NODE& b) const;
    // The port key of the entry in the buffer.
    void port_key_of(uint32_t port_name, int32_t bus_index, std::string& key) const;

    friend class BSGI_FCL_BLOCK;
    // The nodes of the blocks' port maps; it outlives the blocks.
    mutable BSGI_FCL_ARENA m_arena;
    BSGI_FCL_MAP<std::unique_ptr<BSGI_FCL_BLOCK>> m_blocks;
    std::vector<BSGI_FCL_BLOCK*> m_block_numbers;
    BSGI_FCL_NAME_INDEX m_block_index;  // block numbers by name
    std::deque<std::string> m_port_names;
    BSGI_FCL_NAME_INDEX m_port_name_index;
    // Port name numbers by a small hash of the name (NONE: none).
    std::array<uint32_t, 16> m_port_name_cache = [] {
        std::array<uint32_t, 16> cache{};
        cache.fill(BSGI_FCL_NAME_INDEX::NONE);
        return cache;
    }();
    BSGI_FCL_CHUNKS<BSGI_FCL_END_POINT> m_end_points;
    struct LINK {
        uint32_t end_point;
        uint32_t next;
    };
    std::vector<LINK> m_links;
    std::deque<std::vector<int32_t>> m_more_indices;
    std::string m_key;  // the port key being looked up while loading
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
    // Loads the stream into the model, then whether the block's FCL ports and its device ports are the same.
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
    // check_port_fanout of the port's registered end point, whose GID is known; any_inout: some end point
    // of the model is bidirectional.
    bool check_port_fanout(const BSGI_FCL_PORT& port, uint32_t gid, bool any_inout);
    // Whether the comparison of the port's sorted fan-out with the device's would find nothing to report:
    // the registered end point is not bidirectional and the two lists hold the same texts, each once, none
    // of their keys registered as bidirectional. False also when it cannot tell.
    bool fanout_agrees(const BSGI_FCL_PORT& port, uint32_t gid, bool any_inout) const;
    // The text to_string gives the end point, into the buffer.
    void end_point_text(uint32_t end_point, std::string& text) const;
    // The end point's name in its block's port map (the indexed name when it has a bus), into the buffer.
    void port_map_name(const BSGI_FCL_END_POINT& e, std::string& name) const;
};

// FCL port lists sort by first bus index, then port name, then block name, all descending.
bool bsgi_fcl_node_ptr_before(const BSGI_FCL_NODE* a, const BSGI_FCL_NODE* b);
