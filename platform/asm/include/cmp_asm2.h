// The assembler's scripting layer: the project interface the assembler implements, and the scripting
// interface that makes, assembles and keeps SOF images.
//
// Stand-in model: one SOF slot per process. create_sof takes the project (not owned) into slot 0 and
// returns 0, replacing what the slot held. assemble_sof encodes the design into the slot's CRAM bytes
// (below): what the assembly run registered with ASM_MODEL (the chip's atom netlist and routing, the
// netlist questions, the configuration-bit sections of DBCM chip 0) and the project's part name and
// JTAG user code. The same design gives the same bytes; a changed location, setting, route or option
// changes them. The checksum is the CRC-32 (zlib's) of the CRAM bytes, 0 for an unassembled SOF. The
// project must outlive its slot's use; release_sof empties the slot.
//
// The CRAM encoding (all numbers little-endian; a text is a u16 length and its bytes):
//   header   "KVCI", u16 format version (1), u16 section count (4)
//   section  4-character tag, u32 payload length, payload; the four in this order:
//   "SITE"   u32 count, then per atom of the chip's netlist (flattened walk, node-list order): u32 atom
//            id, u16 atom type, u16 basic type, i32 location element, u32 location index (0xFFFFFFFF
//            unplaced), u64 setting bits, u16 LUT-mask count, per mask (output terms with a non-zero
//            mask, in port order): u16 port type, u16 literal, u64 mask
//   "PORT"   u32 count, then per entry of the routing's port table, in table order: u32 atom id, u8
//            output (1) or input (0), i32 port type, u16 literal
//   "ROUT"   u32 count, then per routing element in use, in table order: u32 element index, i32
//            parent (-1 for a root), i32 node word (a routing-graph node with bit 31 set, or a
//            port-table index), i32 stitch (-1 for none)
//   "OPTS"   text part name, u32 JTAG user code, i32 source netlist type (-1 without netlist
//            questions), u8 flags (1 prewired periphery, 2/4/8 block processing, BCM transform and
//            BCM parameter lists exclusive), three block-type lists (processing, transform, parameters
//            mapped: u16 count, u16 types), u16 section count, per configuration-bit section stored:
//            text name, u32 length and its bytes
// A partial-reconfiguration partition set writes, when it is made, one partially masked SOF per
// region through the SOF image writer, "<revision>.<region>.pmsf" in the folder (region names are
// partition names: a letter, then letters, digits and '_'), whose CRAM is this encoding of the
// region's own atoms (SITE only; PORT and ROUT empty; OPTS with the part name).
// asm2_decode_design reads this back (a later reader recovers the sites, settings and routes); the
// design hash of the debug-node library is asm2_netlist_hash_text of the same design: two 64-bit
// FNV-1a digests of the SITE, PORT and ROUT sections as 32 upper-case hexadecimal digits.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class CDB_ATOM_NETLIST;
class CDB_CHIP_DB_ENTRY;

class ASM2_IPROJECT {
  public:
    virtual ~ASM2_IPROJECT();
    virtual const char* get_part_name() const = 0;
    virtual const char* get_sof_path() const = 0;
    virtual uint32_t get_jtag_user_code() const = 0;
    // The design hash bytes.
    virtual const std::string& get_design_hash() const = 0;
    // The packed debug files for the programming data; null when there are none.
    virtual const std::string* get_packed_debug_files() const = 0;

  protected:
    ASM2_IPROJECT() = default;
    ASM2_IPROJECT(const ASM2_IPROJECT&) = default;
    ASM2_IPROJECT& operator=(const ASM2_IPROJECT&) = default;
};

struct ASM2_SOF {
    ASM2_IPROJECT* project = nullptr;
    bool assembled = false;
    std::vector<uint8_t> image;
    std::string path;
};

class ASM2_ISCRIPTING0 {
  public:
    // The SOF index (0) for the project; -1 for a null project.
    int create_sof(ASM2_IPROJECT* project);
    bool assemble_sof(int index);
    void set_sof_path(int index, const std::string& path);
    uint32_t get_sof_checksum(int index) const;
    // The SOF of the index; null for an index that holds none.
    const ASM2_SOF* get_sof(int index) const;
    void release_sof(int index);

  private:
    ASM2_SOF m_slot;
};

// The process's scripting interface.
ASM2_ISCRIPTING0* asm2_get_iscripting0();

// ---- the design as the CRAM encodes it (see above) ----

struct ASM2_LUT_MASK {
    uint16_t port_type = 0;
    uint16_t literal = 0;
    uint64_t mask = 0;
    bool operator==(const ASM2_LUT_MASK&) const = default;
};

struct ASM2_SITE {
    uint32_t atom_id = 0;
    uint16_t atom_type = 0;
    uint16_t basic_type = 0;
    int32_t element = 0;
    uint32_t index = 0;
    uint64_t bits = 0;
    std::vector<ASM2_LUT_MASK> lut_masks;
    bool operator==(const ASM2_SITE&) const = default;
};

struct ASM2_ROUTE_PORT {
    uint32_t atom_id = 0;
    bool output = false;
    int32_t port_type = 0;
    uint16_t literal = 0;
    bool operator==(const ASM2_ROUTE_PORT&) const = default;
};

struct ASM2_ROUTE_ELEMENT {
    uint32_t index = 0;
    int32_t parent = -1;
    int32_t node = -1;
    int32_t stitch = -1;
    bool operator==(const ASM2_ROUTE_ELEMENT&) const = default;
};

struct ASM2_OPTION_DATA {
    std::string part;
    uint32_t jtag_user_code = 0xFFFFFFFFu;
    int32_t source_netlist = -1;
    uint8_t flags = 0;
    std::vector<uint16_t> block_lists[3];
    std::vector<std::pair<std::string, std::string>> sections;
    bool operator==(const ASM2_OPTION_DATA&) const = default;
};

struct ASM2_DESIGN {
    std::vector<ASM2_SITE> sites;
    std::vector<ASM2_ROUTE_PORT> ports;
    std::vector<ASM2_ROUTE_ELEMENT> routes;
    ASM2_OPTION_DATA options;
    bool operator==(const ASM2_DESIGN&) const = default;
};

// The sites, ports and routes of the chip (none for a null chip); the options are left empty.
ASM2_DESIGN asm2_read_netlist(const CDB_CHIP_DB_ENTRY* chip);
std::vector<uint8_t> asm2_encode_design(const ASM2_DESIGN& design);
// No value for bytes that are not such an encoding (counts are checked against the bytes left).
std::optional<ASM2_DESIGN> asm2_decode_design(const std::vector<uint8_t>& cram);
std::string asm2_netlist_hash_text(const ASM2_DESIGN& design);
uint32_t asm2_image_checksum(const std::vector<uint8_t>& cram);

// ---- partial-reconfiguration partitions (see above) ----

struct ASM2_PR_REGION {
    std::string name;
    const CDB_ATOM_NETLIST* netlist = nullptr;  // the region's atoms (not owned)
};

class ASM2_IPARTITIONS {
  public:
    int get_partition_count() const { return static_cast<int>(m_file_lines.size() + m_failed_paths.size()); }
    // One line per file written: "Partially masked SOF <region> ; <path>".
    const std::vector<std::string>& get_file_lines() const { return m_file_lines; }
    // The files that could not be written.
    const std::vector<std::string>& get_failed_paths() const { return m_failed_paths; }

  private:
    friend std::unique_ptr<ASM2_IPARTITIONS> cmp_asm2_create_ipartitions(const std::vector<ASM2_PR_REGION>&,
                                                                         const std::string&,
                                                                         const std::string&,
                                                                         const std::string&);
    std::vector<std::string> m_file_lines;
    std::vector<std::string> m_failed_paths;
};

// Writes the regions' files into the folder for the part (the revision names them).
std::unique_ptr<ASM2_IPARTITIONS> cmp_asm2_create_ipartitions(const std::vector<ASM2_PR_REGION>& regions,
                                                              const std::string& directory,
                                                              const std::string& revision,
                                                              const std::string& part);
// The shared set without partitions.
const ASM2_IPARTITIONS& cmp_asm2_get_empty_partitions();
