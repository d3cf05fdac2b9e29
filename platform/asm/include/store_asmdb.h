// Assembler database: archgroups of a die (configurable multiplexers and the like, each of a type, an
// index and a block type) and the configuration-bit settings that select their inputs.
//
// Stand-in model:
// - Archgroup types and block types are small tables of names (asmdb_get_debug_string); block type 0
//   is "BLOCK_NO_TYPE". Names are looked up ignoring case.
// - An ASMDB_DIE holds its archgroups in position order (added by whoever builds the die). An
//   ASMDB_ARCH_GROUP has a number of elements, each configured by a run of bits starting at a base
//   address: element e holds bits base + e * bits_per_element ...; selecting argument a at element e
//   sets those bits to the binary digits of a (least significant first). A select is accepted when
//   the element exists and a fits the bits. A RAM-based select value sets the one bit a (mod the bits
//   per element) of the element to the value. An argument string is the argument in decimal.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

enum ASMDB_ARCH_GROUP_TYPE : int {
    ASMDB_ARCH_GROUP_TYPE_NONE = 0,
    ASMDB_ARCH_GROUP_TYPE_LUT = 1,
    ASMDB_ARCH_GROUP_TYPE_MUX = 2,
    ASMDB_ARCH_GROUP_TYPE_SWITCH = 3,
    ASMDB_ARCH_GROUP_TYPE_CLKMUX = 4,
    ASMDB_ARCH_GROUP_TYPE_RAMMUX = 5,
    ASMDB_ARCH_GROUP_TYPE_INVALID = -1,
};

enum ASMDB_ARCH_GROUP_BLOCK_TYPE : int {
    ASMDB_ARCH_GROUP_BLOCK_NO_TYPE = 0,
    ASMDB_ARCH_GROUP_BLOCK_LAB = 1,
    ASMDB_ARCH_GROUP_BLOCK_MLAB = 2,
    ASMDB_ARCH_GROUP_BLOCK_IOPLL = 3,
    ASMDB_ARCH_GROUP_BLOCK_HSSI = 4,
    ASMDB_ARCH_GROUP_BLOCK_M20K = 5,
    ASMDB_ARCH_GROUP_BLOCK_INVALID = -1,
};

// Names: "NONE", "LUT", "MUX", "SWITCH", "CLKMUX", "RAMMUX"; "BLOCK_NO_TYPE", "LAB", "MLAB", "IOPLL",
// "HSSI", "M20K"; "" for other values.
std::string asmdb_get_debug_string(ASMDB_ARCH_GROUP_TYPE type);
std::string asmdb_get_debug_string(ASMDB_ARCH_GROUP_BLOCK_TYPE type);
// The type of the name, ignoring case; the invalid value for an unknown name.
ASMDB_ARCH_GROUP_TYPE asmdb_get_asmdb_arch_group_type_by_string(const std::string& name);
ASMDB_ARCH_GROUP_BLOCK_TYPE asmdb_get_asmdb_arch_group_block_type_by_string(const std::string& name);
// Whether the name is one of the tables' names, ignoring case.
bool asmdb_exists_asmdb_arch_group_type_by_string(const std::string& name);
bool asmdb_exists_asmdb_arch_group_block_type_by_string(const std::string& name);

// One configuration bit: its address and value.
struct DB_BIT_SETTING {
    int32_t address = 0;
    uint8_t bit = 0;
    bool operator==(const DB_BIT_SETTING&) const = default;
};

// An ordered list of settings.
class ASMDB_SETTING_STREAMS {
  public:
    void push_back(const DB_BIT_SETTING& setting) { m_settings.push_back(setting); }
    size_t size() const { return m_settings.size(); }
    const DB_BIT_SETTING& operator[](size_t i) const { return m_settings[i]; }
    const std::vector<DB_BIT_SETTING>& settings() const { return m_settings; }

  private:
    std::vector<DB_BIT_SETTING> m_settings;
};

class ASMDB_ARCH_GROUP_BASE {
  public:
    virtual ~ASMDB_ARCH_GROUP_BASE();
    virtual ASMDB_ARCH_GROUP_TYPE get_type() const = 0;
    virtual int get_index() const = 0;
    virtual ASMDB_ARCH_GROUP_BLOCK_TYPE get_block_type() const = 0;

    // The seven operations of an archgroup.
    virtual bool is_select_legal(int group_index, uint32_t arg,
                                 const ASMDB_SETTING_STREAMS& settings) const = 0;
    virtual void get_element_settings(int group_index, uint32_t arg,
                                      ASMDB_SETTING_STREAMS& settings) const = 0;
    virtual void get_ram_select_settings(int group_index, uint32_t arg, bool value,
                                         ASMDB_SETTING_STREAMS& settings) const = 0;
    virtual void get_all_element_settings(uint32_t arg, ASMDB_SETTING_STREAMS& settings) const = 0;
    virtual void get_all_element_settings(const std::string& arg_string,
                                          ASMDB_SETTING_STREAMS& settings) const = 0;
    virtual int get_group_size() const = 0;
    virtual ASMDB_ARCH_GROUP_BLOCK_TYPE get_bcm_block_type() const = 0;
};

class ASMDB_ARCH_GROUP : public ASMDB_ARCH_GROUP_BASE {
  public:
    struct SPEC {
        ASMDB_ARCH_GROUP_TYPE type = ASMDB_ARCH_GROUP_TYPE_MUX;
        int index = 0;
        ASMDB_ARCH_GROUP_BLOCK_TYPE block_type = ASMDB_ARCH_GROUP_BLOCK_NO_TYPE;
        int size = 1;              // elements
        int bits_per_element = 1;  // 1 to 31
        int32_t base_address = 0;
        ASMDB_ARCH_GROUP_BLOCK_TYPE bcm_block_type = ASMDB_ARCH_GROUP_BLOCK_NO_TYPE;
    };
    explicit ASMDB_ARCH_GROUP(const SPEC& spec) : m_spec(spec) {}

    ASMDB_ARCH_GROUP_TYPE get_type() const override { return m_spec.type; }
    int get_index() const override { return m_spec.index; }
    ASMDB_ARCH_GROUP_BLOCK_TYPE get_block_type() const override { return m_spec.block_type; }
    bool is_select_legal(int group_index, uint32_t arg, const ASMDB_SETTING_STREAMS& settings) const override;
    void get_element_settings(int group_index, uint32_t arg, ASMDB_SETTING_STREAMS& settings) const override;
    void get_ram_select_settings(int group_index, uint32_t arg, bool value,
                                 ASMDB_SETTING_STREAMS& settings) const override;
    void get_all_element_settings(uint32_t arg, ASMDB_SETTING_STREAMS& settings) const override;
    void get_all_element_settings(const std::string& arg_string,
                                  ASMDB_SETTING_STREAMS& settings) const override;
    int get_group_size() const override { return m_spec.size; }
    ASMDB_ARCH_GROUP_BLOCK_TYPE get_bcm_block_type() const override { return m_spec.bcm_block_type; }

  private:
    SPEC m_spec;
};

// What the assembler database knows of one block type: its version text and ICD block name.
class ASMDB_BLOCK_INFO {
  public:
    ASMDB_BLOCK_INFO(std::string version, std::string icd_block_name)
        : m_version(std::move(version)), m_icd_block_name(std::move(icd_block_name)) {}
    const std::string& get_version_string() const { return m_version; }
    const std::string& get_icd_block_name() const { return m_icd_block_name; }

  private:
    std::string m_version;
    std::string m_icd_block_name;
};

// The assembler database of a die: its archgroups by position, its block infos by block type and its
// version texts. The device's assembler information (DEV_ASM_INFO) builds it from the device data.
class ASMDB_DIE {
  public:
    using BLOCK_INFO_MAP = std::map<ASMDB_ARCH_GROUP_BLOCK_TYPE, ASMDB_BLOCK_INFO>;
    const BLOCK_INFO_MAP& get_block_info_map() const { return m_block_infos; }
    void add_block_info(ASMDB_ARCH_GROUP_BLOCK_TYPE type, ASMDB_BLOCK_INFO info) {
        m_block_infos.insert_or_assign(type, std::move(info));
    }
    const std::string& get_rba_version_string() const { return m_rba_version; }
    const std::string& get_bvp_version_string() const { return m_bvp_version; }
    void set_version_strings(std::string rba, std::string bvp) {
        m_rba_version = std::move(rba);
        m_bvp_version = std::move(bvp);
    }

    int get_num_groups() const { return static_cast<int>(m_groups.size()); }
    // The archgroup at the position; null outside 0 to get_num_groups() - 1.
    const ASMDB_ARCH_GROUP_BASE* get_arch_group(int position) const;
    void add_arch_group(std::unique_ptr<ASMDB_ARCH_GROUP_BASE> group) {
        m_groups.push_back(std::move(group));
    }

  private:
    std::vector<std::unique_ptr<ASMDB_ARCH_GROUP_BASE>> m_groups;
    BLOCK_INFO_MAP m_block_infos;
    std::string m_rba_version;
    std::string m_bvp_version;
};

// The assembler database's routing data of a die (nothing the stand-in keeps).
class ASMDB_DIRT {};
