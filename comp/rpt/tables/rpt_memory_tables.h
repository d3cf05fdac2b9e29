// The logical memory table's records and the functions that gather RAM-block, LUT RAM and HRAM slices
// into them, with the texts of RAM properties.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/rpt_wire_walks.h"
#include "core_ktl.h"
#include "devstore_dev.h"
#include "store_cdb_atom.h"
#include "store_cut.h"

class RUTIL_RAM_ESTIMATOR;

// The record of one logical RAM.
struct RPT_RAM_ROW {
    // Indexes of n_block_counts, by device element 261, 262, 263, 259 and 648.
    enum : int { COUNT_261 = 0, COUNT_262 = 1, COUNT_263 = 2, COUNT_259 = 3, COUNT_648 = 4, COUNTS = 5 };

    std::string name;
    std::string type;
    std::string mode;
    std::string clock_mode;
    std::string mif;
    std::string dcd_mode;
    std::string mixed_port_rdw_mode;
    std::string porta_rdw_mode;
    std::string portb_rdw_mode;
    std::string ecc_mode;
    std::string ecc_pipeline_reg;
    std::string lutram_conversion_failure_reason;
    std::vector<std::string> locations;
    std::vector<std::string> lutram_locations;
    int32_t n_block_counts[COUNTS] = {};
    int32_t n_porta_width = 0;
    int32_t n_porta_depth = 0;
    int32_t n_portb_width = 0;
    int32_t n_portb_depth = 0;
    int32_t n_porta_first_address = 0;
    int32_t n_porta_last_address = 0;
    int32_t n_portb_first_address = 0;
    int32_t n_portb_last_address = 0;
    // Sizes in bits are kept in 64 bits: depth x width passes 2^31 for large memories.
    uint64_t n_size = 0;
    int64_t n_implementation_bits = 0;
    KTL_BOOL_VECTOR n_implementation_porta_width;
    KTL_BOOL_VECTOR n_implementation_portb_width;
    bool is_porta_reg_input = false;
    bool is_porta_reg_output = false;
    bool is_portb_reg_input = false;
    bool is_portb_reg_output = false;
};

// The records of the collection under way, by logical name in byte order; empty outside a collection.
using RPT_RAM_ROW_MAP = std::map<std::string, std::unique_ptr<RPT_RAM_ROW>>;
RPT_RAM_ROW_MAP& rpt_logical_ram_rows();
// The LUT RAM logical names counted in the collection under way.
std::set<std::string>& rpt_lutram_names_seen();
// Empties the row map and the name set when it goes out of scope, also when an internal error unwinds.
class RPT_LOGICAL_RAM_ROWS_SCOPE {
  public:
    RPT_LOGICAL_RAM_ROWS_SCOPE() = default;
    ~RPT_LOGICAL_RAM_ROWS_SCOPE();
    RPT_LOGICAL_RAM_ROWS_SCOPE(const RPT_LOGICAL_RAM_ROWS_SCOPE&) = delete;
    RPT_LOGICAL_RAM_ROWS_SCOPE& operator=(const RPT_LOGICAL_RAM_ROWS_SCOPE&) = delete;
};

// ---- RAM property texts ----
std::string rpt_get_ram_block_type_text(const CDB_ATOM_NODE* atom);
std::string rpt_get_ram_mode_text(const CDB_ATOM_NODE* atom);
std::string rpt_get_ram_clock_mode_text(const CDB_ATOM_NODE* atom);
std::string rpt_get_mixed_port_rdw_text(const CDB_ATOM_NODE* atom);
std::string rpt_get_port_rdw_text(const CDB_ATOM_NODE* atom, int port);
std::string rpt_get_lutram_conversion_failure_text(unsigned reason);
// Plain decimal, unsigned (64 bits).
std::string rpt_uint_to_text(uint64_t number);

// ---- the logical memory table ----
// The column titles for the base family and device (null: no device elements).
void rpt_logical_memory_titles(std::vector<std::string>& titles, DEV_FAMILY_ENUM base_family,
                               const DEV_DEVICE* device);

// ---- block RAM slices ----
struct RPT_BLOCK_RAM_TEXTS {
    std::string name, mif, type, mode, clock_mode, location, dcd_mode, mixed_port_rdw_mode, porta_rdw_mode,
        portb_rdw_mode, ecc_mode, ecc_pipeline_reg, lutram_conversion_failure_reason;
};
struct RPT_BLOCK_RAM_GEOMETRY {
    int32_t porta_depth = 0, porta_width = 0, portb_depth = 0, portb_width = 0;
    uint64_t size = 0;
    int64_t implementation_bits = 0;
    bool porta_reg_input = false, porta_reg_output = false, portb_reg_input = false, portb_reg_output = false;
    bool has_slice_info = false;
    int32_t porta_first_address = 0, porta_last_address = 0, portb_first_address = 0, portb_last_address = 0;
    uint32_t porta_bit = 0, portb_bit = 0;
};
void rpt_gather_block_ram_slices(CDB_ATOM_NODE* atom, std::string location, DEV_FAMILY_ENUM user_family,
                                 RUTIL_RAM_ESTIMATOR* estimator);
void rpt_add_block_ram_row(const CDB_ATOM_NODE* atom, const RPT_BLOCK_RAM_TEXTS& texts,
                           const RPT_BLOCK_RAM_GEOMETRY& geometry, int block_count, int block_type);
void rpt_add_estimated_block_ram_row(const CDB_ATOM_NODE* atom, const RPT_BLOCK_RAM_TEXTS& texts,
                                     const RPT_BLOCK_RAM_GEOMETRY& geometry, int count_a, int count_b,
                                     int count_c);
bool rpt_merge_block_ram_slice(const CDB_ATOM_NODE* atom, const std::string& name,
                               const std::string& location, int use, uint32_t depth, uint32_t width,
                               const CDB_RAM_SLICE_INFO& slice, bool has_slice_info);
int32_t rpt_get_ram_bits_used(const CDB_ATOM_NODE* atom, const CDB_ATOM_OTERM* oterm);

// ---- LUT RAM and HRAM slices ----
void rpt_gather_lutram_slices(CDB_ATOM_NODE* atom, std::string location, const DEV_DEVICE* device);
void rpt_gather_hram_slices(CDB_ATOM_NODE* atom, std::string location, const DEV_DEVICE* device);
bool rpt_merge_lutram_slice(const CDB_ATOM_NODE* atom, const std::string& name, const std::string& location,
                            const std::string& location_text, int use, uint32_t depth, uint32_t width);
std::string rpt_get_lutram_location_text(const CDB_ATOM_NODE* atom, std::string location,
                                         const DEV_DEVICE* device);
