// Chip database manager library: the chip database entry of a compile, the registry of database
// entries by settings namespace, and the chip model with its handler.
//
// Stand-in model:
// - CDB_CHIP_DB_ENTRY is the compiled design: its families (base, user, internal), part, device name,
//   atom netlist, routing and routing-element networks (BLC, CRF, FCD), power-supply voltages,
//   preserved router slacks, HS/LP tile settings, the CRF nodes marked as hard routing constraints and
//   the device configuration (CDB_CONFIGURATION_SETTINGS, all off and 0 until set; CRC divisor -1),
//   the voltages chosen for I/O banks and package pins.
//   The entry owns the netlist it holds (whoever hands it a netlist owned elsewhere takes it back with
//   set_atom_netlist(nullptr) before the entry goes); it owns its routing and networks.
// - CDB_CMP_ENTRY is the process-wide registry: one CDB_DB_ENTRIES per settings namespace, owned by
//   the registry until free_all_db_entries; a CDB_DB_ENTRIES owns its chip entry.
// - The chip model (type "chip", flat block only) owns one chip entry and is written as one compact
//   binary file ("<model>.kchp") holding everything above except the netlist (that is the root
//   partition's "netlist" model) and the HDB chip (a pointer into the settings; its name is kept).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core_kgl.h"
#include "devstore_dev.h"
#include "store_cdb_atom.h"
#include "store_cdb_re.h"
#include "store_hdb.h"
#include "store_kdb.h"

enum CDB_PWR_TILE_SETTING_ENUM : int32_t {
    CDB_PWR_TILE_SETTING_MAX_SETTING = 0,  // high speed
    CDB_PWR_TILE_SETTING_MIN_SETTING = 1,  // low power
};

// The chip-wide HS/LP tile settings: one setting per tile, used and constrained bits, a forced setting.
class CDB_PWR_TILE_SETTING_INFO {
  public:
    size_t size() const { return m_tile_settings.size(); }
    bool empty() const { return m_tile_settings.empty(); }
    // Every tile at the setting, no bits set, no forced setting.
    void init(size_t num_tiles, CDB_PWR_TILE_SETTING_ENUM setting = CDB_PWR_TILE_SETTING_MAX_SETTING);
    static bool is_valid_setting(int setting) { return setting == 0 || setting == 1; }

    CDB_PWR_TILE_SETTING_ENUM get_setting(size_t tile) const { return m_tile_settings.at(tile); }
    // No change under a forced setting; changing a constrained tile is the internal error "Can't change
    // the setting of a constrained tile".
    void set_setting(size_t tile, CDB_PWR_TILE_SETTING_ENUM setting);
    const std::vector<CDB_PWR_TILE_SETTING_ENUM>& get_tile_settings() const { return m_tile_settings; }

    bool is_used(size_t tile) const { return test(m_used, tile); }
    void set_used(size_t tile) { set(m_used, tile); }
    bool is_constrained(size_t tile) const { return test(m_constrained, tile); }
    void set_constrained(size_t tile) { set(m_constrained, tile); }
    int get_forced_setting() const { return m_forced; }  // -1 none
    void set_forced_setting(int setting) { m_forced = setting; }

    // ---- the global setting (the forced setting) as the tile counts read it
    size_t get_num_pwr_setting_tiles() const { return m_tile_settings.size(); }
    int get_global_setting() const { return m_forced; }  // -1: each tile has its own
    // False when some tile has setting -1, unless a global setting is given or there are no tiles.
    bool are_all_tiles_valid() const;

    bool operator==(const CDB_PWR_TILE_SETTING_INFO&) const = default;

  private:
    friend class CDB_CHIP_MODEL_HANDLER;
    static bool test(const std::vector<uint32_t>& bits, size_t i) {
        return i / 32 < bits.size() && ((bits[i / 32] >> (i % 32)) & 1u) != 0;
    }
    void set(std::vector<uint32_t>& bits, size_t i);
    std::vector<CDB_PWR_TILE_SETTING_ENUM> m_tile_settings;
    std::vector<uint32_t> m_used;
    std::vector<uint32_t> m_constrained;
    int m_forced = -1;
};

// The chip database's views of a family: the family the compiler works with (internal) and the one
// the user named (external). Family 0 until set.
class CDB_CHIP_DB_ENTRY_INTERNAL_FAMILY_VIEW {
  public:
    DEV_FAMILY_ENUM get_internal_family_enum() const { return m_family; }
    void set_internal_family_enum(DEV_FAMILY_ENUM family) { m_family = family; }

  private:
    DEV_FAMILY_ENUM m_family = DEV_FAMILY_NONE;
};

class CDB_CHIP_DB_ENTRY_EXTERNAL_FAMILY_VIEW {
  public:
    DEV_FAMILY_ENUM get_external_family_enum() const { return m_family; }
    void set_external_family_enum(DEV_FAMILY_ENUM family) { m_family = family; }

  private:
    DEV_FAMILY_ENUM m_family = DEV_FAMILY_NONE;
};

// The configuration a compile sets up for the device: on/off switches of configuration pins and
// features, pin reservation modes, programming mode, clocks, VCCIO level and operating conditions. One
// plain record, kept in the chip model file.
struct CDB_CONFIGURATION_SETTINGS {
    enum SWITCH : int {
        DEV_CLR,
        DEV_OE,
        INIT_DONE,
        CRC_ERROR,
        CVP_CONFDONE,
        CRC_ERROR_OPEN_DRAIN,
        CVP_CONFDONE_OPEN_DRAIN,
        INIT_DONE_OPEN_DRAIN,
        MAJOR_CONFIGURATION_PINS,
        JTAG_PIN_SHARING,
        NCE,
        BOOT_SEL,
        PR_PINS_OPEN_DRAIN,
        NCEO_OPEN_DRAIN,
        PR_PINS,
        TRI_STATE_SPI_PINS,
        INTERNAL_SCRUBBING,
        ENFORCE_CONFIGURATION_VCCIO,
        ENABLE_VREF_A,
        ENABLE_VREF_B,
        NUM_SWITCHES
    };
    // The pins whose reservation is configured.
    enum RESERVED_PIN : int {
        NCEO,
        NWS,
        RDYNBUSY,
        DATA7TO1,
        DATA0,
        DATA31TO16,
        SDO,
        DATA1,
        DATA7TO2,
        FLASH_NCE,
        OTHER_APF,
        DCLK,
        UNUSED_PINS,
        DATA15TO8,
        DATA7TO5,
        NUM_RESERVED_PINS
    };
    bool switches[NUM_SWITCHES] = {};
    int32_t reserved_modes[NUM_RESERVED_PINS] = {};  // CDB_CHIP_DB_ENTRY::RESERVED_MODE
    int32_t programming_mode = 0;                    // CDB_MGR_PROGRAMMING_MODE_ENUM
    int32_t crc_clock_divisor = -1;                  // -1: the device's own
    int32_t active_serial_clock = 0;
    int32_t initialization_clock = 0;
    int32_t cvp_mode = 0;
    int32_t configuration_vccio_level = 0;  // DEV_VOLTAGE_ENUM; 0 none
    int32_t nominal_core_voltage_mv = 0;
    int32_t min_junction_temperature = 0;
    int32_t max_junction_temperature = 0;
};

// Programming modes of a chip entry (texts by CUT_UTIL::get_user_string); the assembler knows 0 to 6,
// 8 to 12 and 15 to 17.
enum CDB_MGR_PROGRAMMING_MODE_ENUM : int32_t {
    CDB_MGR_PROGRAMMING_MODE_PASSIVE_SERIAL = 0,
    CDB_MGR_PROGRAMMING_MODE_ACTIVE_SERIAL = 1,
    CDB_MGR_PROGRAMMING_MODE_AVST = 2,
    CDB_MGR_PROGRAMMING_MODE_JTAG = 3,
};

class CDB_CHIP_DB_ENTRY {
  public:
    using NETWORK = KGL::FOREST<int, int>;
    // Pin reservation modes: 0 input tri-stated .. 7 output driving high (see fitreport's texts).
    using RESERVED_MODE = int32_t;
    using CONFIG = CDB_CONFIGURATION_SETTINGS;

    explicit CDB_CHIP_DB_ENTRY(int flags = 0);
    ~CDB_CHIP_DB_ENTRY();
    CDB_CHIP_DB_ENTRY(const CDB_CHIP_DB_ENTRY&) = delete;
    CDB_CHIP_DB_ENTRY& operator=(const CDB_CHIP_DB_ENTRY&) = delete;

    DEV_FAMILY_ENUM get_base_family_enum() const { return m_base_family; }
    void set_base_family_enum(DEV_FAMILY_ENUM family) { m_base_family = family; }
    DEV_FAMILY_ENUM get_user_family_enum() const { return m_user_family; }
    void set_user_family_enum(DEV_FAMILY_ENUM family) { m_user_family = family; }
    // The internal family; the user family while none was set.
    DEV_FAMILY_ENUM get_internal_family_enum() const {
        return m_internal_family != DEV_FAMILY_INVALID ? m_internal_family : m_user_family;
    }
    void set_internal_family_enum(DEV_FAMILY_ENUM family) { m_internal_family = family; }
    DEV_PART_ENUM get_part_enum() const { return m_part; }
    void set_part_enum(DEV_PART_ENUM part) { m_part = part; }
    // The entry's family views (the compile facade keeps them in step with its own; not part of the
    // chip model file).
    CDB_CHIP_DB_ENTRY_INTERNAL_FAMILY_VIEW* get_internal_family_view() { return &m_internal_view; }
    const CDB_CHIP_DB_ENTRY_INTERNAL_FAMILY_VIEW* get_internal_family_view() const {
        return &m_internal_view;
    }
    CDB_CHIP_DB_ENTRY_EXTERNAL_FAMILY_VIEW* get_external_family_view() { return &m_external_view; }
    const CDB_CHIP_DB_ENTRY_EXTERNAL_FAMILY_VIEW* get_external_family_view() const {
        return &m_external_view;
    }
    // The part timing analysis uses; the part while none was set.
    DEV_PART_ENUM get_part_enum_for_timing() const {
        return m_part_for_timing != DEV_PART_INVALID ? m_part_for_timing : m_part;
    }
    void set_part_enum_for_timing(DEV_PART_ENUM part) { m_part_for_timing = part; }
    const std::string& get_device_name() const { return m_device_name; }
    // The number of the secure device manager's I/O pins (17 unless set).
    int get_num_of_sdm_io() const { return m_num_sdm_io; }
    void set_num_of_sdm_io(int count) { m_num_sdm_io = count; }
    void set_device_name(const std::string& name) { m_device_name = name; }
    // The voltage (a DEV_VOLTAGE_ENUM value) the fitter chose for a package pin; 0 for a pin it chose
    // none for.
    int get_voltage_at_pin(int pin) const {
        auto it = m_pin_voltages.find(pin);
        return it != m_pin_voltages.end() ? it->second : 0;
    }
    void set_voltage_at_pin(int pin, int voltage) { m_pin_voltages[pin] = voltage; }
    // The voltage in mV the fitter chose for a power supply (DEV_POWER_SUPPLY_ENUM) in a power region
    // (the third argument selects nothing here); -1 when it chose none (settable).
    int get_power_region_voltage(int supply, int region, int /*index*/) const {
        auto it = m_power_region_mv.find({supply, region});
        return it != m_power_region_mv.end() ? it->second : -1;
    }
    void set_power_region_voltage(int supply, int region, int mv) {
        m_power_region_mv[{supply, region}] = mv;
    }

    // The netlist (owned; see above).
    CDB_ATOM_NETLIST* get_atom_netlist() const { return m_netlist; }
    void set_atom_netlist(CDB_ATOM_NETLIST* netlist);
    // After a netlist was handed over: new atoms take ids after the netlist's highest one.
    void reset_netlist_and_next_id();
    bool netlist_initialized_by_mpp() const { return m_initialized_by_mpp; }
    void set_netlist_initialized_by_mpp(bool on) { m_initialized_by_mpp = on; }
    bool is_netlist_good() const { return m_netlist_good; }
    void set_netlist_good(bool on) { m_netlist_good = on; }
    bool is_fit_successful() const { return m_fit_successful; }
    void set_fit_successful(bool on) { m_fit_successful = on; }
    bool is_fit_finished() const { return m_fit_finished; }
    void set_fit_finished(bool on) { m_fit_finished = on; }

    CDB_RE_ROUTING* get_routing() { return &m_routing; }
    const CDB_RE_ROUTING* get_routing() const { return &m_routing; }
    bool has_routing_information() const { return !m_routing.empty(); }
    NETWORK* get_blc_re_network() { return &m_networks[CDB_ROUTING_MODEL::BLC]; }
    NETWORK* get_crf_re_network() { return &m_networks[CDB_ROUTING_MODEL::CRF]; }
    NETWORK* get_fcd_re_network() { return &m_networks[CDB_ROUTING_MODEL::FCD]; }
    const NETWORK* get_re_network(int type) const { return &m_networks.at(type); }

    HDB_CHIP* get_chip() const { return m_chip; }
    void set_chip(HDB_CHIP* chip);
    // Name of the HDB chip (kept in the model file).
    const std::string& get_chip_name() const { return m_chip_name; }
    void set_chip_name(const std::string& name) { m_chip_name = name; }

    const std::vector<CDB_POWER_SUPPLY_VOLTAGE>& get_power_supply_voltages() const { return m_voltages; }
    void set_power_supply_voltages(const std::vector<CDB_POWER_SUPPLY_VOLTAGE>& voltages) {
        m_voltages = voltages;
    }
    // ---- I/O bank voltages: the voltage chosen for a bank (settable); DEV_VOLTAGE_INVALID when unset.
    DEV_VOLTAGE_ENUM get_dev_voltage_at_iobank(int bank) const {
        auto it = m_iobank_voltages.find(bank);
        return it == m_iobank_voltages.end() ? DEV_VOLTAGE_INVALID : it->second;
    }
    void set_dev_voltage_at_iobank(int bank, DEV_VOLTAGE_ENUM voltage) { m_iobank_voltages[bank] = voltage; }
    CDB_RE_PRESSLACK_CONTAINER& get_preserved_router_slacks() { return m_slacks; }
    const CDB_RE_PRESSLACK_CONTAINER& get_preserved_router_slacks() const { return m_slacks; }
    CDB_PWR_TILE_SETTING_INFO& get_pwr_tile_setting_info() { return m_tiles; }
    const CDB_PWR_TILE_SETTING_INFO& get_pwr_tile_setting_info() const { return m_tiles; }
    // Gives the tile information num_tiles tiles unless it has tiles already.
    void init_pwr_tile_setting_info_if_needed(size_t num_tiles);
    // The same with one tile per grid cell of the device's die (none without a die).
    void init_pwr_tile_setting_info_if_needed(const DEV_DEVICE* device);
    std::set<int>& get_crf_routing_constraint_nodes_explicitly_marked_as_hard() { return m_hard_nodes; }
    const std::set<int>& get_crf_routing_constraint_nodes_explicitly_marked_as_hard() const {
        return m_hard_nodes;
    }

    // ---- configuration (see CDB_CONFIGURATION_SETTINGS) ----
    CONFIG& get_configuration() { return m_config; }
    const CONFIG& get_configuration() const { return m_config; }
    bool is_dev_clr() const { return m_config.switches[CONFIG::DEV_CLR]; }
    bool is_dev_oe() const { return m_config.switches[CONFIG::DEV_OE]; }
    bool is_init_done() const { return m_config.switches[CONFIG::INIT_DONE]; }
    bool is_crc_error() const { return m_config.switches[CONFIG::CRC_ERROR]; }
    bool is_cvp_confdone() const { return m_config.switches[CONFIG::CVP_CONFDONE]; }
    bool is_crc_error_open_drain() const { return m_config.switches[CONFIG::CRC_ERROR_OPEN_DRAIN]; }
    bool is_cvp_confdone_open_drain() const { return m_config.switches[CONFIG::CVP_CONFDONE_OPEN_DRAIN]; }
    bool is_init_done_open_drain() const { return m_config.switches[CONFIG::INIT_DONE_OPEN_DRAIN]; }
    bool is_major_configuration_pins() const { return m_config.switches[CONFIG::MAJOR_CONFIGURATION_PINS]; }
    bool is_jtag_pin_sharing() const { return m_config.switches[CONFIG::JTAG_PIN_SHARING]; }
    bool is_nce() const { return m_config.switches[CONFIG::NCE]; }
    bool is_boot_sel() const { return m_config.switches[CONFIG::BOOT_SEL]; }
    bool is_pr_pins_open_drain() const { return m_config.switches[CONFIG::PR_PINS_OPEN_DRAIN]; }
    bool is_nceo_open_drain() const { return m_config.switches[CONFIG::NCEO_OPEN_DRAIN]; }
    bool is_pr_pins() const { return m_config.switches[CONFIG::PR_PINS]; }
    bool is_tri_state_spi_pins() const { return m_config.switches[CONFIG::TRI_STATE_SPI_PINS]; }
    bool is_internal_scrubbing() const { return m_config.switches[CONFIG::INTERNAL_SCRUBBING]; }
    bool get_enforce_configuration_vccio() const {
        return m_config.switches[CONFIG::ENFORCE_CONFIGURATION_VCCIO];
    }
    bool is_enable_vref_a() const { return m_config.switches[CONFIG::ENABLE_VREF_A]; }
    bool is_enable_vref_b() const { return m_config.switches[CONFIG::ENABLE_VREF_B]; }
    RESERVED_MODE get_nceo_reserved_mode() const { return m_config.reserved_modes[CONFIG::NCEO]; }
    RESERVED_MODE get_nws_reserved_mode() const { return m_config.reserved_modes[CONFIG::NWS]; }
    RESERVED_MODE get_rdynbusy_reserved_mode() const { return m_config.reserved_modes[CONFIG::RDYNBUSY]; }
    RESERVED_MODE get_data7to1_reserved_mode() const { return m_config.reserved_modes[CONFIG::DATA7TO1]; }
    RESERVED_MODE get_data0_reserved_mode() const { return m_config.reserved_modes[CONFIG::DATA0]; }
    RESERVED_MODE get_data31to16_reserved_mode() const { return m_config.reserved_modes[CONFIG::DATA31TO16]; }
    RESERVED_MODE get_sdo_reserved_mode() const { return m_config.reserved_modes[CONFIG::SDO]; }
    RESERVED_MODE get_data1_reserved_mode() const { return m_config.reserved_modes[CONFIG::DATA1]; }
    RESERVED_MODE get_data7to2_reserved_mode() const { return m_config.reserved_modes[CONFIG::DATA7TO2]; }
    RESERVED_MODE get_flash_nce_reserved_mode() const { return m_config.reserved_modes[CONFIG::FLASH_NCE]; }
    RESERVED_MODE get_other_apf_reserved_mode() const { return m_config.reserved_modes[CONFIG::OTHER_APF]; }
    RESERVED_MODE get_dclk_reserved_mode() const { return m_config.reserved_modes[CONFIG::DCLK]; }
    RESERVED_MODE get_unused_pins_reserved_mode() const {
        return m_config.reserved_modes[CONFIG::UNUSED_PINS];
    }
    RESERVED_MODE get_data15to8_reserved_mode() const { return m_config.reserved_modes[CONFIG::DATA15TO8]; }
    RESERVED_MODE get_data7to5_reserved_mode() const { return m_config.reserved_modes[CONFIG::DATA7TO5]; }
    CDB_MGR_PROGRAMMING_MODE_ENUM get_programming_mode() const {
        return static_cast<CDB_MGR_PROGRAMMING_MODE_ENUM>(m_config.programming_mode);
    }
    // Any number is kept (modes the assembler does not know included).
    void set_programming_mode(int32_t mode) { m_config.programming_mode = mode; }
    int get_crc_clock_divisor() const { return m_config.crc_clock_divisor; }
    int get_active_serial_clock() const { return m_config.active_serial_clock; }
    int get_initialization_clock() const { return m_config.initialization_clock; }
    int get_cvp_mode() const { return m_config.cvp_mode; }
    DEV_VOLTAGE_ENUM get_configuration_vccio_level() const {
        return static_cast<DEV_VOLTAGE_ENUM>(m_config.configuration_vccio_level);
    }
    int get_nominal_core_voltage() const { return m_config.nominal_core_voltage_mv; }
    int get_min_junction_temperature() const { return m_config.min_junction_temperature; }
    int get_max_junction_temperature() const { return m_config.max_junction_temperature; }

    // ---- migration ----
    // The device names the design targets for migration, ascending byte-wise (not in the chip model
    // file); whether the migration devices share the base device's pin frame.
    const std::set<std::string>& get_dev_mig_targeted_device() const { return m_mig_targeted; }
    void set_dev_mig_targeted_device(const std::set<std::string>& names) { m_mig_targeted = names; }
    bool get_dev_mig_base_pin_sameframe() const { return m_mig_sameframe; }
    void set_dev_mig_base_pin_sameframe(bool sameframe) { m_mig_sameframe = sameframe; }

  private:
    std::set<std::string> m_mig_targeted;
    bool m_mig_sameframe = false;
    friend class CDB_CHIP_MODEL_HANDLER;
    DEV_FAMILY_ENUM m_base_family = DEV_FAMILY_INVALID;
    DEV_FAMILY_ENUM m_user_family = DEV_FAMILY_INVALID;
    DEV_FAMILY_ENUM m_internal_family = DEV_FAMILY_INVALID;
    DEV_PART_ENUM m_part = DEV_PART_INVALID;
    DEV_PART_ENUM m_part_for_timing = DEV_PART_INVALID;
    CDB_CHIP_DB_ENTRY_INTERNAL_FAMILY_VIEW m_internal_view;
    CDB_CHIP_DB_ENTRY_EXTERNAL_FAMILY_VIEW m_external_view;
    std::string m_device_name;
    int m_num_sdm_io = 17;
    CDB_ATOM_NETLIST* m_netlist = nullptr;
    bool m_initialized_by_mpp = false;
    bool m_netlist_good = false;
    bool m_fit_successful = false;
    bool m_fit_finished = false;
    CDB_RE_ROUTING m_routing;
    std::array<NETWORK, CDB_ROUTING_MODEL::NUM_NETWORK_TYPES> m_networks;
    HDB_CHIP* m_chip = nullptr;
    std::string m_chip_name;
    std::vector<CDB_POWER_SUPPLY_VOLTAGE> m_voltages;
    CDB_RE_PRESSLACK_CONTAINER m_slacks;
    CDB_PWR_TILE_SETTING_INFO m_tiles;
    std::set<int> m_hard_nodes;
    CONFIG m_config;
    std::map<int, int> m_pin_voltages;
    std::map<std::pair<int, int>, int> m_power_region_mv;
    std::map<int, DEV_VOLTAGE_ENUM> m_iobank_voltages;
};

// The database entries of one settings namespace; owns its chip entry.
class CDB_DB_ENTRIES {
  public:
    explicit CDB_DB_ENTRIES(HDB_NAMESPACE* ns) : m_namespace(ns) {}
    ~CDB_DB_ENTRIES();
    CDB_DB_ENTRIES(const CDB_DB_ENTRIES&) = delete;
    CDB_DB_ENTRIES& operator=(const CDB_DB_ENTRIES&) = delete;

    HDB_NAMESPACE* get_namespace() const { return m_namespace; }
    CDB_CHIP_DB_ENTRY* get_chip_db_entry() const { return m_chip; }
    // Takes the entry; the one held before is only let go (null detaches without deleting).
    void set_chip_db_entry(CDB_CHIP_DB_ENTRY* chip) { m_chip = chip; }

  private:
    HDB_NAMESPACE* m_namespace;
    CDB_CHIP_DB_ENTRY* m_chip = nullptr;
};

// The process-wide registry of database entries by settings namespace.
class CDB_CMP_ENTRY {
  public:
    static CDB_DB_ENTRIES* get_db_entries(const HDB_NAMESPACE* ns);
    static CDB_DB_ENTRIES* get_db_entries_no_update(const HDB_NAMESPACE* ns);
    // Registers the entries (taken) for the namespace; entries registered before for it are deleted.
    static void set_db_entries(const HDB_NAMESPACE* ns, CDB_DB_ENTRIES* entries);
    static CDB_CHIP_DB_ENTRY* get_chip_db_entry(const HDB_NAMESPACE* ns);
    // Deletes every registered entries object with the chip entries they hold.
    static void free_all_db_entries();
};

class CDB_CHIP_KDB_MODEL : public KDB_MODEL {
  public:
    static const std::string s_model_type_string;  // "chip"

    // Over a new chip entry, or the one given (taken).
    explicit CDB_CHIP_KDB_MODEL(const KDB_PATH& path, std::unique_ptr<CDB_CHIP_DB_ENTRY> chip = nullptr);
    ~CDB_CHIP_KDB_MODEL() override;

    CDB_CHIP_DB_ENTRY* get_chip_db() { return m_chip.get(); }
    const CDB_CHIP_DB_ENTRY* get_chip_db() const { return m_chip.get(); }
    std::unique_ptr<CDB_CHIP_DB_ENTRY> release_chip_db() { return std::move(m_chip); }

  private:
    std::unique_ptr<CDB_CHIP_DB_ENTRY> m_chip;
};

constexpr unsigned CDB_CHIP_MODEL_FORMAT_VERSION = 3;

class CDB_CHIP_MODEL_HANDLER : public KDB_MODEL_HANDLER {
  public:
    std::string name_of_handled_type() const override;
    std::string get_type_extension() const override;
    KDB_MODEL* create_new_model(const KDB_PATH& path) const override;
    KDB_MODEL* read_model_from_file(const KDB_PATH& path, const KDB_FILE& file) const override;
    bool write_model_to_file(KDB_MODEL* model, const KDB_FILE& file, bool flag) const override;
};
