// The assembler's scripting layer: the project interface the assembler implements, and the scripting
// interface that makes, assembles and keeps SOF images.
//
// Stand-in model: one SOF slot per process. create_sof takes the project (not owned) into slot 0 and
// returns 0, replacing what the slot held; it asks the project its answers and hands it canned hashes.
// assemble_sof encodes the design into the slot's CRAM bytes (below): what the assembly run registered
// with ASM_MODEL (the chip's atom netlist and routing, the netlist questions, the configuration-bit
// sections of DBCM chip 0) and the project's part name and JTAG user code. The same design gives the
// same bytes; a changed location, setting, route or option changes them. write_sof writes the SOF
// image writer's text SOF (progout_pgmio.h) with the CRAM bytes, the project's debug data and its
// answers; the checksum is the CRC-32 (zlib's) of the written file, 0 before it is written. The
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
// A partition set writes, when it is made, one file per region through the SOF image writer,
// "<revision>.<block>.<extension>" in the output folder, whose CRAM is this encoding with no sites,
// ports or routes and the block as part name.
// asm2_decode_design reads this back (a later reader recovers the sites, settings and routes); the
// design hash of the debug-node library is asm2_netlist_hash_text of the same design: two 64-bit
// FNV-1a digests of the SITE, PORT and ROUT sections as 32 upper-case hexadecimal digits.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "devstore_asmmdb.h"

class CDB_ATOM_NETLIST;
class CDB_CHIP_DB_ENTRY;
class DBCM_CHIP;
class DBCM_DEVICE;
class DBCM_REGIONS;
class DYGR_DIE_INFO;
namespace KGL {
template <class K, class V>
class FOREST;
}

// The route information of a die for one family and device. Its two further queries: the die's
// routing elements and its placement sites, each 0 while that data is not loaded.
class ASM2_IROUTE_INFO {
  public:
    ASM2_IROUTE_INFO(const DYGR_DIE_INFO* die, std::string family_name, int device)
        : m_die(die), m_family_name(std::move(family_name)), m_device(device) {}
    virtual ~ASM2_IROUTE_INFO();
    ASM2_IROUTE_INFO(const ASM2_IROUTE_INFO&) = delete;
    ASM2_IROUTE_INFO& operator=(const ASM2_IROUTE_INFO&) = delete;
    virtual int get_routing_element_count() const;
    virtual int get_placement_site_count() const;
    const std::string& get_family_name() const { return m_family_name; }
    int get_device() const { return m_device; }

  private:
    const DYGR_DIE_INFO* m_die;
    std::string m_family_name;
    int m_device;
};

// The route information of the die (not owned) for the family and device; the caller owns it.
std::unique_ptr<ASM2_IROUTE_INFO> cmp_asm2_create_iroute_info(const DYGR_DIE_INFO* die,
                                                              const std::string& family_name, int device);

// One region of a partition set as the assembler describes it; the scripting layer leaves out a
// region whose skip flag is set.
struct PR_REGION_RECORD {
    std::string debug_data;
    std::string base_msf;
    std::string base_sof;
    std::vector<uint64_t> pof_id_entries;  // (PR POF index << 32) | PR POF value
    std::string options_message;
    std::string options_text;
    std::string design_hash;
    std::string pr_pof_value_data;
    bool skip = false;
};

// What a partition set is made for: the output folder, the file name ("<revision>.<extension>"),
// the region records (none for error detection) and the list of files written.
class ASM2_IPROJECT_REVISION_INFO {
  public:
    virtual ~ASM2_IPROJECT_REVISION_INFO();
    virtual const char* get_output_directory() const = 0;
    virtual const char* get_file_name() const = 0;
    // Out of range: std::out_of_range "invalid vector<T> subscript".
    virtual const PR_REGION_RECORD& get_region(size_t index) const = 0;
    virtual std::vector<std::string>& get_file_list() = 0;

  protected:
    ASM2_IPROJECT_REVISION_INFO() = default;
    ASM2_IPROJECT_REVISION_INFO(const ASM2_IPROJECT_REVISION_INFO&) = default;
    ASM2_IPROJECT_REVISION_INFO& operator=(const ASM2_IPROJECT_REVISION_INFO&) = default;
};

// A partition set: one file per region that is not skipped.
class ASM2_IPARTITIONS {
  public:
    int get_partition_count() const { return static_cast<int>(m_file_lines.size() + m_failed_paths.size()); }
    // One line per file written: "<description> ; <output dir>/<revision>.<block>.<extension>".
    const std::vector<std::string>& get_file_lines() const { return m_file_lines; }
    // The files that could not be written.
    const std::vector<std::string>& get_failed_paths() const { return m_failed_paths; }

  private:
    friend std::unique_ptr<ASM2_IPARTITIONS> cmp_asm2_create_ipartitions(const DBCM_REGIONS&, int,
                                                                         ASM2_IPROJECT_REVISION_INFO&);
    std::vector<std::string> m_file_lines;
    std::vector<std::string> m_failed_paths;
};

// The set of the region set of the kind (0 partial reconfiguration, 1 error detection). Each region
// whose record (kind 0) is not skipped gets a file named after the block at the end of its mask name
// ("x.y.<block>"): a partially masked SOF ("pmsf", "msf") or a sensitivity map ("smh"), written
// through the SOF image writer; it is listed in the revision info's file list and in the set's lines.
std::unique_ptr<ASM2_IPARTITIONS> cmp_asm2_create_ipartitions(const DBCM_REGIONS& regions, int kind,
                                                              ASM2_IPROJECT_REVISION_INFO& info);
// The shared set without partitions.
const ASM2_IPARTITIONS& cmp_asm2_get_empty_partitions();

// The debug data of a project: texts set (null until then) and the flash-loader flags.
struct ASM2_SLD_DATA {
    const std::string* crc_data = nullptr;
    const std::string* debug_data = nullptr;
    uint8_t pfl = 0;
    uint8_t sfl = 0;
    uint8_t quad_pfl = 0;
    uint8_t sfl_version = 0;
};

// The chip as the scripting layer asks about it.
class ASM2_ICHIP {
  public:
    virtual ~ASM2_ICHIP();
    virtual const char* get_part_name() const = 0;
    virtual DBCM_CHIP* get_dbcm_chip() const = 0;
    virtual DBCM_DEVICE* get_dbcm_device() const = 0;
    // Never null.
    virtual const ASM2_IPARTITIONS* get_pr_partitions() const = 0;
    virtual const ASM2_IPARTITIONS* get_ed_partitions() const = 0;
    virtual void device_specific_tcl() = 0;
    virtual KGL::FOREST<int, int>* get_crf_re_network() const = 0;
    virtual ASM2_IROUTE_INFO* get_route_info() const = 0;
    virtual int get_route_info_first() const = 0;
    virtual int get_route_info_second() const = 0;

  protected:
    ASM2_ICHIP() = default;
    ASM2_ICHIP(const ASM2_ICHIP&) = default;
    ASM2_ICHIP& operator=(const ASM2_ICHIP&) = default;
};

using ASM2_SDM_OPTION_LIST = std::vector<std::pair<int32_t, int32_t>>;

// The project as the scripting layer asks about it while it builds, assembles and writes the SOF.
class ASM2_IPROJECT : public ASM2_ICHIP {
  public:
    virtual const char* get_sof_path() const = 0;
    virtual uint32_t get_jtag_user_code() const = 0;
    virtual bool get_setting_1319() const = 0;
    virtual void set_cvp_hash(const char* hash) = 0;
    virtual void set_io_hash(const char* hash) = 0;
    virtual std::unique_ptr<ASM2_SDM_OPTION_LIST> get_sdm_option_list() const = 0;
    virtual void set_hpio_hash(const char* hash) = 0;
    virtual const ASM2_SLD_DATA* get_sld_data() const = 0;
    virtual int32_t get_pof_id() const = 0;
    virtual void set_pof_id(int32_t pof_id) = 0;
    // The design hash bytes.
    virtual const std::string& get_design_hash() const = 0;
    virtual int32_t get_initial_index() const = 0;
    virtual uint32_t get_pr_pof_id() const = 0;
    virtual bool has_mailbox_abort_feature() const = 0;
    virtual bool get_setting_1432() const = 0;
};

// What create_sof asked the project, in the order asked (SOF text lines "project <name> <answer>").
using ASM2_PROJECT_ANSWERS = std::vector<std::pair<std::string, std::string>>;

struct ASM2_SOF {
    ASM2_IPROJECT* project = nullptr;
    bool assembled = false;
    bool written = false;
    std::vector<uint8_t> image;
    std::string path;
    ASM2_PROJECT_ANSWERS answers;
    uint32_t file_checksum = 0;
};

// The canned hashes create_sof hands the project.
constexpr const char* ASM2_CANNED_CVP_HASH = "C0FFEE0123456789ABCDEF0123456789";
constexpr const char* ASM2_CANNED_IO_HASH = "10AB10AB10AB10AB10AB10AB10AB10AB";
constexpr const char* ASM2_CANNED_HPIO_HASH = "4B104B104B104B104B104B104B104B10";

class ASM2_ISCRIPTING0 {
  public:
    // The SOF index (0) for the project; -1 for a null project. Asks the project its answers (names,
    // chip, partition sets, route information, JTAG code, debug data, design hash, POF ids, memory
    // records, mailbox feature, device script) and hands it the canned CvP, I/O and HPIO hashes.
    int create_sof(ASM2_IPROJECT* project);
    bool assemble_sof(int index);
    void set_sof_path(int index, const std::string& path);
    // Writes the SOF to the path (the SOF image writer's text SOF: the image, the answers, the debug
    // data); false when the index holds no SOF or the file cannot be written.
    bool write_sof(int index, const std::string& path);
    // The CRC-32 (zlib's) of the written file; 0 before it is written.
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

// ---- the assembler model: configuration-bit intent of a block into its assembled bits ----
// Stand-in model (cmp_asm2_bits.cpp), over the type factories of devstore_asmmdb:
// - The register records its set-up in the registry it was made over.
// - An instance is made from a type factory (not owned, it lives with its registry) and a bcm-to-bits
//   converter (not owned). Its attribute reader, bit model, bit store, translator and type table live
//   as long as the instance.
// - The type table names the factory's types; the bit store has assembler bits for each of them:
//   a fresh scratch set on each ask (the caller deletes it) and one assembled set per type, the
//   store's, overwritten by each copy into it.
// - Bits of a type are fields by kind, each with the type's segment widths (a negative width counts as
//   0), positions 0 up to the sum of the widths at second index 0, each 1, 0 or undefined; new bits
//   are all undefined.
// - An attribute handle holds the type's name and the instance's parameters (name and value texts).
//   The translator reads parameters named "<kind>.<position>" (decimal) with the value "1" or "0" into
//   that position of the field; other parameters, kinds the type lacks and positions outside the field
//   set nothing. Two parameters that name one position ("3.1", "3.01") with different values are a
//   conflict: the position keeps the first value in name order. The conflict report has one line per
//   conflict: "conflict: <type> field <kind> position <position>: <name>=<value> against
//   <name>=<value>".
// - Fields of the word kinds 2, 4 and 9 are read as words: one word per segment, each as wide as the
//   first segment (0 without segments); bit (r, j) is position r * width + j, and the field holds
//   words * width positions.

class DBCM_FLATTENED_INSTANCE;
class DBCM_FLAT_INSTANCE;
class DBCM_INSTANCE;
class KSYM;

class ASM2_IREGISTER {
  public:
    explicit ASM2_IREGISTER(ASMMDB_TYPE_FACTORY_REGISTRY* registry) : m_registry(registry) {}
    void set_device(int device, int part);
    void set_mode(int mode);

  private:
    ASMMDB_TYPE_FACTORY_REGISTRY* m_registry;
};

std::unique_ptr<ASM2_IREGISTER> cmp_asm2_create_iregister(ASMMDB_TYPE_FACTORY_REGISTRY* registry);
std::unique_ptr<ASMM_IEXTERNALS::IATTRIBUTES_TO_BITS> cmp_asm2_create_bcm2bits(
    const std::string& family_name, const std::string& base_device_name);

// One field of assembled bits.
class ASM2_ABITS_FIELD {
  public:
    enum VALUE : int { CLEAR = 0, SET = 1, UNDEFINED = 2 };
    explicit ASM2_ABITS_FIELD(std::vector<int> segment_widths);
    const std::vector<int>& get_segment_widths() const { return m_widths; }
    int get_size() const { return static_cast<int>(m_values.size()); }
    // UNDEFINED outside the field (second index other than 0 included).
    VALUE get_value(int i, int j) const;
    bool is_defined(int i, int j) const { return get_value(i, j) != UNDEFINED; }
    bool is_set(int i, int j) const { return get_value(i, j) == SET; }
    // False, nothing changed, outside the field.
    bool set_value(int i, VALUE value);

  private:
    std::vector<int> m_widths;
    std::vector<VALUE> m_values;

  public:
    static bool is_word_kind(int kind) { return kind == 2 || kind == 4 || kind == 9; }
    // Makes the field one of words (all undefined).
    void make_word_field();
    bool is_word_field() const { return m_word_width >= 0; }
    // Without words: one word of width 1 per position.
    int get_word_count() const { return is_word_field() ? static_cast<int>(m_widths.size()) : get_size(); }
    int get_word_width() const { return is_word_field() ? m_word_width : 1; }

  private:
    int m_word_width = -1;
};

// The assembled bits of a block: fields by kind.
class ASM2_ABITS {
  public:
    // The field of the kind; null when the bits have none.
    const ASM2_ABITS_FIELD* get_field(int kind) const;
    ASM2_ABITS_FIELD* get_field(int kind);
    // The segment widths of the kind's field; none when the bits have no such field.
    std::vector<int> get_segment_widths(int kind) const;
    void add_field(int kind, std::vector<int> segment_widths);
    const std::map<int, ASM2_ABITS_FIELD>& fields() const { return m_fields; }

  private:
    std::map<int, ASM2_ABITS_FIELD> m_fields;
};

struct ASM2_ATTRIBUTE_HANDLE {
    std::string type_name;
    std::vector<std::pair<std::string, std::string>> parameters;  // name order
};

class ASM2_IATTRIBUTE_READER {
  public:
    ASM2_ATTRIBUTE_HANDLE* make_handle(KSYM type, const DBCM_FLATTENED_INSTANCE& instance);
    ASM2_ATTRIBUTE_HANDLE* make_handle(KSYM type, const DBCM_INSTANCE& instance);
    // The flat instance's defined custom attributes as parameters.
    ASM2_ATTRIBUTE_HANDLE* make_handle(KSYM type, const DBCM_FLAT_INSTANCE& instance);
    void release(ASM2_ATTRIBUTE_HANDLE* handle);
    // Handles made and not released.
    int get_open_handles() const { return m_open; }

  private:
    int m_open = 0;
};

struct ASM2_BIT_CONFLICT {
    int kind = 0;
    int position = 0;
    std::string first;  // "<name>=<value>"
    std::string second;
};

class ASM2_ITYPE_TABLE {
  public:
    explicit ASM2_ITYPE_TABLE(const ASMMDB_ITYPE_FACTORY* factory) : m_factory(factory) {}
    // -1 for a name the table does not have.
    int get_type_id(const std::string& name) const;

  private:
    const ASMMDB_ITYPE_FACTORY* m_factory;
};

class ASM2_IBIT_STORE {
  public:
    explicit ASM2_IBIT_STORE(const ASMMDB_ITYPE_FACTORY* factory) : m_factory(factory) {}
    bool has_type(int type_id) const;
    // Fresh bits of the type, all undefined (the caller deletes them); null for a type it lacks.
    ASM2_ABITS* new_scratch_bits(int type_id) const;
    // The type's assembled bits (the store's); null for a type it lacks.
    ASM2_ABITS* get_abits(int type_id);

  private:
    const ASMMDB_ITYPE_FACTORY* m_factory;
    std::map<int, std::unique_ptr<ASM2_ABITS>> m_abits;
};

class ASM2_IBIT_TRANSLATOR {
  public:
    void translate(const ASM2_ATTRIBUTE_HANDLE& handle, ASM2_ABITS& scratch,
                   std::vector<ASM2_BIT_CONFLICT>& conflicts) const;
    std::string conflict_report(const ASM2_ATTRIBUTE_HANDLE& handle, const ASM2_ABITS& scratch,
                                const std::vector<ASM2_BIT_CONFLICT>& conflicts) const;
    // Copies every field of the scratch bits over the assembled bits.
    void copy(const ASM2_ABITS& scratch, ASM2_ABITS& abits) const;
};

class ASM2_IBIT_MODEL {
  public:
    explicit ASM2_IBIT_MODEL(const ASMMDB_ITYPE_FACTORY* factory) : m_store(factory), m_types(factory) {}
    ASM2_IBIT_STORE* get_bit_store() { return &m_store; }
    ASM2_IBIT_TRANSLATOR* get_bit_translator() { return &m_translator; }
    ASM2_ITYPE_TABLE* get_type_table() { return &m_types; }

  private:
    ASM2_IBIT_STORE m_store;
    ASM2_IBIT_TRANSLATOR m_translator;
    ASM2_ITYPE_TABLE m_types;
};

class ASM2_IINSTANCE {
  public:
    ASM2_IINSTANCE(ASMMDB_ITYPE_FACTORY* factory, ASMM_IEXTERNALS::IATTRIBUTES_TO_BITS* bcm2bits)
        : m_factory(factory), m_bcm2bits(bcm2bits), m_model(factory) {}
    ASM2_IATTRIBUTE_READER* get_attribute_reader() { return &m_reader; }
    ASM2_IBIT_MODEL* get_bit_model() { return &m_model; }
    ASMMDB_ITYPE_FACTORY* get_type_factory() const { return m_factory; }
    ASMM_IEXTERNALS::IATTRIBUTES_TO_BITS* get_bcm2bits() const { return m_bcm2bits; }

  private:
    ASMMDB_ITYPE_FACTORY* m_factory;
    ASMM_IEXTERNALS::IATTRIBUTES_TO_BITS* m_bcm2bits;
    ASM2_IATTRIBUTE_READER m_reader;
    ASM2_IBIT_MODEL m_model;
};

std::unique_ptr<ASM2_IINSTANCE> cmp_asm2_create_iinstance_deprecated(
    ASMMDB_ITYPE_FACTORY* factory, ASMM_IEXTERNALS::IATTRIBUTES_TO_BITS* bcm2bits);
// ---- end of the assembler model ----
