// The routing-information dumper: for every placed atom of the design, how each output port is routed
// through the chip's routing-element networks to the input ports it reaches, in one of three coordinate
// systems and optionally with the configuration bits of every connection.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "asm_iasmre_dumper_sys.h"
#include "asm_util.h"
#include "core_fio.h"
#include "core_kgl.h"
#include "core_ktl.h"
#include "devstore_dbcm.h"
#include "devstore_dev.h"
#include "devstore_dygr.h"
#include "devstore_dygr_kdl.h"
#include "store_u2b2_cdb.h"

class CDB_ATOM_ITERM;
class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;

// The raw pointers are borrowed: the defaulted destructor deletes none of them, so what they point
// to must outlive the dumper's use of it. The stream, the maps and the smart pointers belong to
// the object.
class ASM_ASMRE_DUMPER : public ASM_IASMRE_DUMPER {
  public:
    using NETWORK = KGL::FOREST<int, int>;
    // Node index -> network, ascending: the trees a routing element starts.
    using NETWORK_SET = std::map<int, const NETWORK*>;
    using GID_LIST = std::vector<unsigned>;

    ASM_ASMRE_DUMPER(CDB_CHIP_DB_ENTRY* chip, int device_handle);
    ~ASM_ASMRE_DUMPER() override;
    ASM_ASMRE_DUMPER(const ASM_ASMRE_DUMPER&) = delete;
    ASM_ASMRE_DUMPER& operator=(const ASM_ASMRE_DUMPER&) = delete;

    void set_output_location(const FIO_PATH& design_path, const FIO_PATH& directory) override;
    void set_mode(int bits_mode, int format) override;
    void dump(CDB_ATOM_NETLIST* netlist) override;
    bool get_bit_value(unsigned flat_address, unsigned& device_handle) override;

    int get_bits_mode() const { return m_bits_mode; }
    int get_format() const { return m_format; }
    int get_device_handle() const { return m_device_handle; }
    const FIO_PATH& get_dump_path() const { return m_dump_path; }
    // False until a dump has reached set_up_edge_information(), and describes the latest dump that
    // did.
    bool has_edge_information() const { return m_edge_info; }
    // Writes out what the stream holds (the text after the last flushed line end stays buffered).
    void flush_stream() { m_stream.flush(); }

    // ---- lookups (asm_asmre_lookups.cpp) ----
    void build_root_maps();
    void build_pad_map();
    NETWORK_SET networks_rooted_at(unsigned gid) const;
    // The list holds at least one entry, but an entry can be the illegal GID, so callers must test
    // the values and not just the size.
    GID_LIST get_source_gids(const CDB_ATOM_OTERM* oterm) const;
    unsigned get_direct_gid(const CDB_ATOM_OTERM* oterm) const;
    unsigned get_bcm_output_port_gid(DBCM_PORT_HANDLE value) const;
    unsigned get_bcm_input_port_gid(DBCM_PORT_HANDLE value) const;
    // The routing port's GID comes first and extra timing ports follow. An input without a routing
    // entry gives a list holding just the illegal GID.
    GID_LIST get_iterm_gids(const CDB_ATOM_ITERM* iterm) const;
    // False means that nothing was written to the stream, so the caller is free to write other
    // text in its place. The same holds for write_pin_suffix().
    bool write_pin_source_text(const CDB_ATOM_OTERM* oterm);
    bool write_pin_suffix(const CDB_ATOM_ITERM* iterm);
    // When success is false the remaining fields should not be relied on; index is also -1 for a
    // found name that has no brackets.
    struct IC_ELEMENT {
        bool success = false;
        DEV_ELEMENT_ENUM element = DEV_ELEMENT_INVALID;
        std::string name;
        int index = -1;
    };
    IC_ELEMENT lookup_ic_element(unsigned gid) const;
    // "abc[12]" -> ("abc", 12); a text without both brackets -> (text, -1); an index beyond int saturates.
    static std::pair<std::string, int> split_ic_name(const std::string& raw);
    // The GID must be that of a top-level BLC port, which is asserted.
    unsigned get_top_level_blc_port_block_gid(unsigned gid) const;
    std::string get_block_instance_name(unsigned block_gid) const;
    bool is_carry_connection(const CDB_ATOM_OTERM* oterm, const CDB_ATOM_ITERM* iterm) const;
    const KTL_HASH_LITE<unsigned, int>& get_root_map(int network) const;  // 0 CRF, 1 BLC, 2 FCD
    const std::map<unsigned, int>& get_pad_map() const { return m_pad_map; }

    // ---- the body (asm_asmre_body.cpp) ----
    void write_body();
    std::string get_element_name(unsigned gid) const;

  private:
    void write_header();
    void set_up_edge_information();
    unsigned get_bcm_port_gid(DBCM_PORT_HANDLE value, BLC_PORT_TYPE direction) const;
    unsigned gid_of(const NETWORK& network, int node) const;
    void write_pin_records(const CDB_ATOM_NODE* atom);
    void write_output_records(const CDB_ATOM_NODE* atom);
    void write_source_text(const CDB_ATOM_OTERM* oterm);
    void write_destination_text(const CDB_ATOM_ITERM* iterm);
    void walk_trees(const CDB_ATOM_OTERM* oterm, const NETWORK_SET& roots);
    void write_hop(unsigned parent_gid, unsigned gid, int hops);
    void write_leaf_end(const CDB_ATOM_OTERM* oterm, unsigned gid);
    void write_edge_annotation(unsigned parent_gid, unsigned gid);
    void write_bit_annotation(unsigned parent_gid, unsigned gid);
    void flushed_line_end();
    bool is_edge_free_family() const;

    const DEV_BASIC_INFO* m_basic_info = nullptr;
    DEV_DIE_INFO* m_die_info = nullptr;
    const DEV_PKG_INFO* m_package_info = nullptr;
    const DYGR_PLACE_INFO* m_dygr_place_info = nullptr;
    const DYGR_ROUTE_INFO* m_dygr_route_info = nullptr;
    DYGR_ROUTE_ASM_INFO* m_dygr_route_asm_info = nullptr;
    CDB_ATOM_NETLIST* m_netlist = nullptr;
    NETWORK* m_crf_network = nullptr;
    NETWORK* m_fcd_network = nullptr;
    NETWORK* m_blc_network = nullptr;
    // Location GID to pad index in m_pad_info, filled by build_pad_map() and searched with the
    // location index of a pin atom.
    std::map<unsigned, int> m_pad_map;
    // The three root maps go from a root's GID to its node index. An index has meaning only inside
    // the network that the map belongs to, which is why NETWORK_SET carries the network along.
    KTL_HASH_LITE<unsigned, int> m_crf_root_map;
    KTL_HASH_LITE<unsigned, int> m_blc_root_map;
    KTL_HASH_LITE<unsigned, int> m_fcd_root_map;
    const DEV_PAD_INFO* m_pad_info = nullptr;
    std::string m_part_name;
    U2B2_PORT_MAP_DB* m_port_map_db = nullptr;
    DBCM_DB_MANAGER* m_dbcm_db_manager = nullptr;
    DBCM_CHIP* m_dbcm_chip = nullptr;
    const DBCM_DEVICE* m_dbcm_device = nullptr;
    mervan_ofstream m_stream;
    FIO_PATH m_dump_path;
    // Stays within 0 to 2, since it indexes the extension and header tables.
    int m_format = 0;
    // Stored by set_mode() without a range check.
    int m_bits_mode = 0;
    // Set when set_mode() has loaded the ICNAME data, and read by dump() to decide whether to
    // unload it.
    bool m_icname_loaded = false;
    bool m_route_asm_loaded = false;
    int m_device_handle;
    std::shared_ptr<DYGR_KDL_TRANSLATOR> m_kdl_translator;
    bool m_edge_info = false;
    // Declared ahead of the two API pointers on purpose of lifetime: members are destroyed in
    // reverse order, so the APIs obtained from the emulator go before this reference to it is
    // dropped. Keep that order.
    std::shared_ptr<DYGR_KDL::EMULATOR> m_emulator;
    std::unique_ptr<DYGR_KDL::EDGE_API> m_edge_api;
    std::unique_ptr<DYGR_KDL::NODE_API> m_node_api;
    std::unique_ptr<U2B2_TIMING_UTIL> m_timing_util;
    DEV_DEVICE* m_device = nullptr;
    // The GIDs of input terms, computed once per dump.
    std::unordered_map<const CDB_ATOM_ITERM*, GID_LIST> m_iterm_gids;
};
