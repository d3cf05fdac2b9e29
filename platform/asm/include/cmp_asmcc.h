// The bit encoder's model: the static registry an assembly run fills before anything is encoded, the
// netlist questions the encoder asks, and the bit field of a programming image.
//
// Stand-in model:
// - ASM_MODEL keeps what was registered last of each kind. It owns the options object and the netlist
//   questions registered with it: registering another frees the one held, unregister_netlist_faq
//   frees the questions, reset frees both. The project path and the family and part managers are
//   kept as copies (they are small values), so nothing the registry holds dangles after a run.
//   Every registration and withdrawal is recorded by name ("register_cmp", ...) for tests.
// - ASM_BITFIELD wraps a SOF's programming image (PGMIO_BITFIELD, owned): the byte arrays of its bit
//   spaces (null for a space the image does not have) with their sizes, the option register and the
//   JTAG user code. Bit k of a space is bit k mod 8 of byte k / 8. silent_set_bits writes settings by
//   their tagged addresses and skips, without a word, what lies outside the image. Writes of the
//   option register and the JTAG user code are counted for tests.
// - asmcc_get_bool_option and asmcc_get_string_option read a settings variable of a compile's settings
//   section: the chip section's own option first, then the section's (inherited from its parents);
//   the default when neither has one.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core_fio.h"
#include "devstore_dev.h"
#include "progout_pgmio.h"
#include "store_acf.h"
#include "store_asmdb.h"

class CMP_FACADE;
class HDB_NAMESPACE;
class HDB_CHIP;
class CDB_CHIP_DB_ENTRY;

class ASMCC_NETLIST_FAQ {
  public:
    // Source netlist type: 0 post-map, 1 early timing estimate, 2 full place and route.
    ASMCC_NETLIST_FAQ(int source_netlist_type, bool prewired_periphery, bool block_processing_exclusive,
                      bool bcm_transform_exclusive, bool bcm_parameters_mapped_exclusive)
        : m_source(source_netlist_type),
          m_prewired(prewired_periphery),
          m_processing_exclusive(block_processing_exclusive),
          m_transform_exclusive(bcm_transform_exclusive),
          m_mapped_exclusive(bcm_parameters_mapped_exclusive) {}

    void add_block_to_block_processing_set(ASMDB_ARCH_GROUP_BLOCK_TYPE type) { m_processing.insert(type); }
    void add_block_to_bcm_transform_set(ASMDB_ARCH_GROUP_BLOCK_TYPE type) { m_transform.insert(type); }
    void add_block_to_bcm_parameters_mapped_to_bits_set(ASMDB_ARCH_GROUP_BLOCK_TYPE type) {
        m_mapped.insert(type);
    }

    int get_source_netlist_type() const { return m_source; }
    bool get_prewired_periphery() const { return m_prewired; }
    bool is_block_processing_exclusive() const { return m_processing_exclusive; }
    bool is_bcm_transform_exclusive() const { return m_transform_exclusive; }
    bool is_bcm_parameters_mapped_exclusive() const { return m_mapped_exclusive; }
    const std::set<ASMDB_ARCH_GROUP_BLOCK_TYPE>& get_block_processing_set() const { return m_processing; }
    const std::set<ASMDB_ARCH_GROUP_BLOCK_TYPE>& get_bcm_transform_set() const { return m_transform; }
    const std::set<ASMDB_ARCH_GROUP_BLOCK_TYPE>& get_bcm_parameters_mapped_to_bits_set() const {
        return m_mapped;
    }
    // Whether the encoder processes the block type: an exclusive list names the blocks left out, an
    // inclusive one the only blocks taken.
    bool processes_block(ASMDB_ARCH_GROUP_BLOCK_TYPE type) const {
        return (m_processing.count(type) != 0) != m_processing_exclusive;
    }

  private:
    int m_source;
    bool m_prewired;
    bool m_processing_exclusive;
    bool m_transform_exclusive;
    bool m_mapped_exclusive;
    std::set<ASMDB_ARCH_GROUP_BLOCK_TYPE> m_processing;
    std::set<ASMDB_ARCH_GROUP_BLOCK_TYPE> m_transform;
    std::set<ASMDB_ARCH_GROUP_BLOCK_TYPE> m_mapped;
};

class ASM_MODEL {
  public:
    static void register_cmp(CMP_FACADE* facade);
    static void register_project_path(const FIO_PATH& path);
    static void register_cap(HDB_NAMESPACE* cap);
    static void register_chip(CDB_CHIP_DB_ENTRY* chip);
    static void register_base_family(DEV_FAMILY_ENUM family);
    static void register_user_family(DEV_FAMILY_ENUM family);
    static void register_dev_family_manager(const DEV_FAMILY_MANAGER* manager);
    static void register_dev_part_manager(const DEV_PART_MANAGER* manager);
    // Takes the options object over (freeing the one held before).
    template <class OPTIONS>
    static void register_asm_options(OPTIONS* options) {
        set_options(std::shared_ptr<void>(options, [](void* p) { delete static_cast<OPTIONS*>(p); }),
                    options);
    }
    // Takes the questions over (freeing the ones held before); unregistering frees them.
    static void register_netlist_faq(ASMCC_NETLIST_FAQ* faq);
    static void unregister_netlist_faq();

    static CMP_FACADE* get_cmp();
    static const FIO_PATH* get_project_path();  // null until registered
    static HDB_NAMESPACE* get_cap();
    static CDB_CHIP_DB_ENTRY* get_chip();
    static DEV_FAMILY_ENUM get_base_family();
    static DEV_FAMILY_ENUM get_user_family();
    static const DEV_FAMILY_MANAGER* get_dev_family_manager();
    static const DEV_PART_MANAGER* get_dev_part_manager();
    static const void* get_asm_options();
    static ASMCC_NETLIST_FAQ* get_netlist_faq();

    // Registrations and withdrawals by name, in order; reset forgets them and frees what is held.
    static std::vector<std::string> get_registration_log();
    static void reset();

  private:
    static void set_options(std::shared_ptr<void> owner, const void* options);
};

// The bits of a programming image.
class ASM_BITFIELD {
  public:
    explicit ASM_BITFIELD(PGMIO_BITFIELD* image) : m_image(image) {}
    virtual ~ASM_BITFIELD() = default;
    ASM_BITFIELD(const ASM_BITFIELD&) = delete;
    ASM_BITFIELD& operator=(const ASM_BITFIELD&) = delete;

    uint8_t* get_base_address() { return bytes(m_image->cram); }
    uint8_t* get_cff_base_address() { return bytes(m_image->cff); }
    uint8_t* get_unvm_base_address() { return bytes(m_image->unvm); }
    uint8_t* get_option_reg_base_address() { return bytes(m_image->option_bits); }
    // Bits of each space.
    size_t get_num_cram_bits() const { return m_image->cram.size() * 8; }
    size_t get_num_cff_bits() const { return m_image->cff.size() * 8; }
    size_t get_num_unvm_bits() const { return m_image->unvm.size() * 8; }
    size_t get_num_option_reg_bits() const { return m_image->option_bits.size() * 8; }

    uint32_t get_option_reg() const { return m_image->option_register; }
    void set_option_reg(uint32_t value) {
        m_image->option_register = value;
        ++m_register_writes;
    }
    uint32_t get_jtag_user_code() const { return m_image->jtag_user_code; }
    void set_jtag_user_code(uint32_t value) {
        m_image->jtag_user_code = value;
        ++m_register_writes;
    }
    int get_num_register_writes() const { return m_register_writes; }

    // Writes each setting at its tagged address (CRAM when bit 31 is clear, else CFF 0xA0000000, UNVM
    // 0x90000000, option-register bits 0x88000000); other addresses and bits past a space are skipped.
    void silent_set_bits(const std::vector<DB_BIT_SETTING>& settings);

    PGMIO_BITFIELD* get_pgmio_bitfield() { return m_image.get(); }

  private:
    static uint8_t* bytes(std::vector<uint8_t>& v) { return v.empty() ? nullptr : v.data(); }
    std::unique_ptr<PGMIO_BITFIELD> m_image;
    int m_register_writes = 0;
};

// A setting of the settings section and its chip (either may be null), read as on/off or as text.
bool asmcc_get_bool_option(const HDB_NAMESPACE* section, const HDB_CHIP* chip,
                           ACF_VARIABLE_TYPE_ENUM variable, bool default_value = false);
std::string asmcc_get_string_option(const HDB_NAMESPACE* section, const HDB_CHIP* chip,
                                    ACF_VARIABLE_TYPE_ENUM variable, const std::string& default_value = "");
