// A block instance of the device, named by its UID (the name of its configuration-bit intent instance),
// and a port of such a block ("<block>:<port>[i]" or "<block>:<port>[i][j]"); sets and maps of blocks
// are ordered by UID byte by byte, those of ports by bus indices, then port name, then block name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class BSG_NETLIST;
class BSG_PORT;
class CDB_ATOM_NODE;

class BSGI_ICD_BLOCK_INSTANCE {
  public:
    BSGI_ICD_BLOCK_INSTANCE() : m_uid("(NULL)") {}
    explicit BSGI_ICD_BLOCK_INSTANCE(std::string uid) : m_uid(std::move(uid)) {}
    // The block of a block GID, or the owner block of a top-level BLC port's GID.
    explicit BSGI_ICD_BLOCK_INSTANCE(unsigned gid);
    // The block at the atom's location.
    explicit BSGI_ICD_BLOCK_INSTANCE(const CDB_ATOM_NODE* atom);
    virtual ~BSGI_ICD_BLOCK_INSTANCE() = default;
    BSGI_ICD_BLOCK_INSTANCE(const BSGI_ICD_BLOCK_INSTANCE&) = default;
    BSGI_ICD_BLOCK_INSTANCE& operator=(const BSGI_ICD_BLOCK_INSTANCE&) = default;

    const std::string& get_name() const { return m_uid; }
    const std::string& get_uid() const { return m_uid; }
    bool is_null() const { return m_uid == "(NULL)"; }
    // The type of the configuration-bit intent instance of the name; "" when the device has none.
    std::string get_block_type() const;
    // Whether the configuration-bit device holds an intent instance of the name.
    bool exists_in_dbcm() const;
    // Whether that intent instance is one the device flags.
    bool is_valid_dbcm_block() const;
    bool operator<(const BSGI_ICD_BLOCK_INSTANCE& other) const { return m_uid < other.m_uid; }

  private:
    std::string m_uid;
};

class BSGI_ICD_INSTANCE_PORT {
  public:
    // Parses "<block>:<port text>" at the first colon; the port text as bsgi_parse_port_text reads it.
    explicit BSGI_ICD_INSTANCE_PORT(const std::string& text);
    // The port a routing element stands for: its owner block and its name in the block's port map.
    explicit BSGI_ICD_INSTANCE_PORT(uint32_t re_gid);
    // The port of the configuration-bit device's port handle; its block name is empty when the device
    // places the port in no tree node.
    explicit BSGI_ICD_INSTANCE_PORT(uint64_t dbcm_port_handle);
    virtual ~BSGI_ICD_INSTANCE_PORT() = default;
    BSGI_ICD_INSTANCE_PORT(const BSGI_ICD_INSTANCE_PORT&) = default;
    BSGI_ICD_INSTANCE_PORT& operator=(const BSGI_ICD_INSTANCE_PORT&) = default;

    const std::string& get_block_name() const { return m_block_name; }
    const std::string& get_port_name() const { return m_port_name; }
    const std::vector<int>& get_bus_indices() const { return m_bus_indices; }
    // "<block>:" and the indexed name.
    std::string to_string() const;
    // "<port>[i]" or "<port>[i][j]".
    std::string get_indexed_name() const;
    // The port's routing-element GID in its block's port map; a port written with index 0 also finds
    // one listed without brackets. DEV_ILLEGAL_GLOBAL_ID when the map has none.
    unsigned get_re_gid() const;
    BSGI_ICD_BLOCK_INSTANCE get_block_instance() const { return BSGI_ICD_BLOCK_INSTANCE(m_block_name); }
    // The netlist's port of the block's node; null when the netlist has no node of the block or the
    // node no such port.
    BSG_PORT* lookup_bsg_port(const BSG_NETLIST* netlist) const;
    // The same for a "<block>:<port text>" without building the object: the block name is looked up in
    // place and the parse reuses its buffers (passes that read a text per connection use it).
    static BSG_PORT* lookup_bsg_port(const BSG_NETLIST* netlist, const std::string& text);
    bool operator<(const BSGI_ICD_INSTANCE_PORT& other) const;

  private:
    std::string m_block_name;
    std::vector<int> m_bus_indices;
    std::string m_port_name;
};
