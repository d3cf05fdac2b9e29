// The connections of a block's borrowed configuration bits to the blocks that lend them.
#pragma once

#include <boost/bimap.hpp>
#include <boost/bimap/set_of.hpp>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "devstore_dev.h"
#include "netlist/bsgi_icd_block_instance.h"

class BSG_NETLIST;
class BSG_RECIPE;
class BSGI_BORROWED_BIT_NETS;

// The process-node folder of the device data of each family that has borrowed-bit nets.
extern const std::map<DEV_FAMILY_ENUM, std::string> l_family_to_string_map;

// The borrowed ports of one block: borrower port index to (lender uid index, lender port index).
struct BSGI_BORROWER_ENTRY {
    int32_t m_uid_index = 0;
    std::unordered_map<int32_t, std::pair<int32_t, int32_t>> m_lenders_by_port;
};

// The current device's borrowed-bit nets table, indexed by block name for the routing flow.
class BSGI_ROUTING_FCL_PROCESSOR {
  public:
    using NAME_INDEX_MAP = boost::bimap<boost::bimaps::set_of<std::string>, boost::bimaps::set_of<int32_t>>;
    // A borrowing "<block>:<port>" and the lending "<block>:<port>" it is joined to.
    using PORT_PAIR = std::pair<std::string, std::string>;

    // Reads and indexes the table of the device current now; internal error for a family without a
    // device-data folder.
    BSGI_ROUTING_FCL_PROCESSOR();
    // Indexes a table already read from the file (taken; null for none).
    BSGI_ROUTING_FCL_PROCESSOR(BSGI_BORROWED_BIT_NETS* bb_nets, std::string path);
    virtual ~BSGI_ROUTING_FCL_PROCESSOR();
    BSGI_ROUTING_FCL_PROCESSOR(const BSGI_ROUTING_FCL_PROCESSOR&) = delete;
    BSGI_ROUTING_FCL_PROCESSOR& operator=(const BSGI_ROUTING_FCL_PROCESSOR&) = delete;

    // The file of the current device's table; internal error for a family without a folder.
    static std::string get_bb_nets_path();

    // Fills the look-ups from the table, the first of a repeated name or index winning. A table whose
    // indices fall outside its lists or the 32-bit range is dropped.
    void build_borrow_maps();
    // The block's borrowed ports, each with the lending port; none without a table.
    std::vector<PORT_PAIR> get_borrowed_port_pairs(const std::string& block_name) const;

    bool has_bb_nets() const { return m_has_bb_nets; }
    const BSGI_BORROWED_BIT_NETS* get_bb_nets() const { return m_bb_nets; }

  private:
    bool has_indices_in_range() const;
    void clear_maps();

    std::string m_path;
    bool m_has_bb_nets = false;
    BSGI_BORROWED_BIT_NETS* m_bb_nets = nullptr;
    NAME_INDEX_MAP m_block_uids;
    NAME_INDEX_MAP m_port_names;
    std::vector<BSGI_BORROWER_ENTRY*> m_borrowers_by_uid;
    // The block map's indices by name, the names pointing into the map.
    std::unordered_map<std::string_view, int32_t> m_uid_index_by_name;
    // The names of the two maps by index, pointing into the maps; null where a map has no such index.
    std::vector<const std::string*> m_uid_names_by_index;
    std::vector<const std::string*> m_port_names_by_index;
    // Every borrower's entries in its map's order with their names (null where a map lacks the index):
    // those of uid i are from m_pairs_begin[i] up to m_pairs_begin[i + 1].
    struct NAMED_PAIR {
        const std::string* borrow_port;
        const std::string* lend_block;
        const std::string* lend_port;
    };
    std::vector<NAMED_PAIR> m_named_pairs;
    std::vector<uint32_t> m_pairs_begin;
};

// Made by the first connection of the process and kept for it.
extern BSGI_ROUTING_FCL_PROCESSOR* s_bsgi_routing_fcl_processor;

// Appends to the recipe the connections from the block's borrower ports to their lender ports whose
// lender block the design uses.
void bsgi_routing_connect_block_borrowed_bits(BSG_NETLIST* netlist, BSG_RECIPE* recipe,
                                              const BSGI_ICD_BLOCK_INSTANCE& block);
// Appends a net joining the netlist's ports of the two "<block>:<port>" texts; internal error when
// either has no port.
void bsgi_routing_connect_fcl_ports(BSG_NETLIST* netlist, BSG_RECIPE* recipe, const std::string& borrow_text,
                                    const std::string& lend_text);
