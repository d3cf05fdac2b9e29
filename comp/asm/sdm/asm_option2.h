// The option block of the secure device manager (SDM): built from the project settings and device traits
// as one PB::OPTIONS message and stored as the section "OPTIONS" of chip 0 of the configuration-bit
// database.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "devstore_dev.h"
#include "progout_options.h"
#include "sdm/asm_option2_pr.h"
#include "store_acf.h"

class CMP_FACADE;
class CDB_CHIP_DB_ENTRY;
class HDB_NAMESPACE;
class DBCM_CHIP;
class DBCM_DEVICE;
class FIO_PATH;

// What the SDM option data and the HPS hand-off data work with: the run's facade, chip entry and part
// manager, the settings of the design's flat block and chip 0 of the configuration-bit database. A
// missing one is an internal error naming it.
struct ASM_RUN_INPUTS {
    ASM_RUN_INPUTS(CMP_FACADE* cmp, CDB_CHIP_DB_ENTRY* chip, const DEV_PART_MANAGER* part_manager);
    CMP_FACADE* m_cmp;
    CDB_CHIP_DB_ENTRY* m_chip;
    const DEV_PART_MANAGER* m_part_manager;
    HDB_NAMESPACE* m_flat_cap = nullptr;
    DBCM_CHIP* m_dbcm_chip = nullptr;
};

// Errors of the option groups counted over the process; each build starts it at 0 and fails when a group
// raised it.
extern int sdm_option_error_count;

// The frequency in Hz of an active serial clock setting value; 0 for a value without one.
uint32_t asm_active_serial_clock_hz_of(int setting_value);

// The key file at the path (full form) as the device entry's design_kky: its whole bytes, 48 to 64 KiB;
// the debug format takes the path and size. A file that is missing, no regular file, of another size or
// not read whole is refused: a debug line with the reason (the failure format, with the path when
// path_in_failure, for a file that is no regular file or reads short), the missing-key-file error with the
// path counted in sdm_option_error_count, no design_kky, and false.
bool asm_read_kky_file(const FIO_PATH& path, const char* debug_format, const char* failure_format,
                       bool path_in_failure, PB::OPTIONS_DEVICE* device);

// A transceiver tile: its position, its vessa type ("" when the part has none there), whether it is powered
// and whether its hard IP carries CvP.
struct HSSI_OPTION_DATA {
    int x0 = 0;
    int x1 = 0;
    std::string vessa_type;
    bool m_is_active = false;
    bool m_hip_enabled = false;
};

// The sector records of an options message, found by (type, x0, x1) in constant time: the first record of
// each identity counts. Records appended to the message elsewhere are indexed on the next lookup; after the
// message was replaced, reset().
class ASM_SECTOR_RECORDS {
  public:
    explicit ASM_SECTOR_RECORDS(PB::OPTIONS* options) : m_options(options) {}
    // The record of the identity, appended with these three values when the message has none.
    PB::OPTIONS_SECTOR* find_or_add(int type, int x0, int x1);
    void reset();

  private:
    using KEY = std::tuple<int, uint32_t, uint32_t>;
    struct KEY_HASH {
        size_t operator()(const KEY& key) const {
            return std::hash<uint64_t>()((static_cast<uint64_t>(std::get<1>(key)) << 32) ^ std::get<2>(key)) ^
                   static_cast<size_t>(std::get<0>(key));
        }
    };
    PB::OPTIONS* m_options;
    std::unordered_map<KEY, int, KEY_HASH> m_index;
    int m_indexed = 0;
};

// Sets SEU priority on the core sectors met at the locations of the placement region ("X<x1> Y<y1> X<x2>
// Y<y2>", both corners inclusive, scanned from 0 up to 4095), with the debug lines of the scan; a malformed
// region or sector name is a debug line and is skipped.
void asm_set_sector_seu_priority_for_region(const DBCM_DEVICE& device, const std::string& region,
                                            ASM_SECTOR_RECORDS* records);

class ASM_OPTION2 {
  public:
    static constexpr int M_SMD_PINMUX = 17;

    ASM_OPTION2(CMP_FACADE* cmp, CDB_CHIP_DB_ENTRY* chip, const DEV_PART_MANAGER* part_manager);
    ~ASM_OPTION2();
    ASM_OPTION2(const ASM_OPTION2&) = delete;
    ASM_OPTION2& operator=(const ASM_OPTION2&) = delete;

    // Builds the message from the settings and stores it; false when a group found an error (posted).
    bool build_option_data();

    // The hashes of the run, set on top of the stored section; always true.
    bool add_cvp_hash_into_dbcm(const char* hash);
    bool add_hpio_hash_into_dbcm(const char* hash);
    bool add_io_hash_into_dbcm(const char* hash);

    // The message from the chip's last "OPTIONS"; false (message kept) when there is none.
    bool load_options_vsection();
    // The message as a new "OPTIONS" of the chip (and the dump file when asked for).
    void save_options_vsection();
    bool check_option_consistency();

    // One settings lookup: the flat block's option, else that of its fitter-settings section, else the
    // default.
    bool get_bool_setting(ACF_VARIABLE_TYPE_ENUM variable, bool default_value) const;
    ACF_ENUM_VALUE_ENUM get_enum_setting(ACF_VARIABLE_TYPE_ENUM variable,
                                         ACF_ENUM_VALUE_ENUM default_value) const;
    unsigned get_int_setting(ACF_VARIABLE_TYPE_ENUM variable, unsigned default_value) const;
    std::string get_string_setting(ACF_VARIABLE_TYPE_ENUM variable) const;

    // Configuration scheme, clocks and SDM pin mux.
    PB::OPTIONS_DEVICE_CONFIGURATION_SCHEME get_configuration_scheme(ACF_ENUM_VALUE_ENUM* kept);
    uint32_t get_active_serial_clock_hz();
    bool is_assignment_in_settings_files(const std::string& name) const;
    void set_sdm_pinmux(PB::OPTIONS_SDM* sdm, ACF_ENUM_VALUE_ENUM scheme);
    bool init_sdm_pinmux(PB::OPTIONS_SDM* sdm);
    bool assign_sdm_pin_from_setting(ACF_VARIABLE_TYPE_ENUM variable, const char* function,
                                     PB::OPTIONS_SDM* sdm);
    void assign_sdm_pin(int pin, const char* function, PB::OPTIONS_SDM* sdm);

    // Power management.
    bool set_power_management_options(PB::OPTIONS_SDM* sdm);
    PB::OPTIONS_POWER_MANAGEMENT_SLAVE_DEVICE_TYPE get_pwrmgt_slave_device_type();
    void set_pwrmgt_slave_address(ACF_VARIABLE_TYPE_ENUM variable, PB::OPTIONS_POWER_MANAGEMENT* pm);
    // The address into the slot: overwritten when the list has it, else appended.
    static void put_slave_address(uint32_t slot, uint32_t address, PB::OPTIONS_POWER_MANAGEMENT* pm);
    static int32_t to_int(const std::string& text);

    // HPS options and required features.
    void set_hps_options();
    std::string get_hps_option_text(ACF_VARIABLE_TYPE_ENUM variable);
    std::pair<int, int> get_hps_emif_mode();
    void add_required_features(PB::OPTIONS_SDM* sdm);
    bool has_mailbox_abort_feature() const;
    std::vector<std::pair<int32_t, int32_t>> get_hps_sdm_ddr_records();

    // SEU switches and core sectors: black-listed ones and those in a partition's SEU priority region.
    void set_seu_options(PB::OPTIONS_SDM* sdm);
    void blacklist_core_sectors();
    void set_sector_seu_priority_from_partitions();
    void set_sector_seu_priority_for_region(const std::string& region);
    static int decode_region_coordinate(const std::string& text, const char* letter, int start, int* out);
    // The sector record of the identity, appended when the message has none.
    PB::OPTIONS_SECTOR* find_or_add_sector(int type, int x0, int x1);
    static bool parse_sector_name(const std::string& name, std::string* prefix, int* x0, int* x1);

    // Transceiver tiles and CvP: one sector entry per tile position and the device's CvP capability.
    void add_hssi_options();
    void populate_hssi_bcm_data();
    void populate_hssi_option_data();
    void amend_hssi_option_data();
    bool check_cvp();
    void add_hssi_sector(const std::string& vessa_type, bool is_active, int x0, int x1, bool cvp_enable);
    const std::map<std::string, HSSI_OPTION_DATA>& get_hssi_bcm_data() const { return m_hssi_bcm_data; }
    const std::map<std::string, HSSI_OPTION_DATA>& get_hssi_option_data() const { return m_hssi_option_data; }

    void add_security_options();
    void add_anti_tamper_options();
    bool read_kky_file(const FIO_PATH& path);
    // The fuse value of a fuse setting's value.
    static PB::OPTIONS_FUSE_ENUM_VALUE fuse_value_of(int setting);
    // The key storage of an encryption key select setting's value: BBRAM unless eFuses or PUF.
    static PB::OPTIONS_SDM_ENCRYPTION_KEY_SELECT key_select_of(int setting);

    const PB::OPTIONS& get_options() const { return m_options; }
    PB::OPTIONS* mutable_options() { return &m_options; }
    ASM_OPTION2_PR* get_pr_option_data() const { return m_pr_option_data.get(); }
    CDB_CHIP_DB_ENTRY* get_chip() const { return m_inputs.m_chip; }
    // The text form of the message as the dump file shows it: the key file's bytes are not shown.
    static std::string dump_text(const PB::OPTIONS& options);

  private:
    // Loads the stored section, sets one field of the device record and stores it again, between the debug
    // lines (none for null).
    bool add_hash_into_dbcm(const char* begin_line, const char* end_line,
                            const std::function<void(PB::OPTIONS_DEVICE*)>& set);
    // Calls visit with the assignments of each revision's settings file that exists and whose write lock is
    // granted, in list order, until it answers false; only a granted lock is released.
    void for_each_revision_settings_file(
        const std::function<bool(const std::vector<std::unique_ptr<ACF_ASSIGNMENT>>&, bool read)>& visit)
        const;
    // The encryption key select is the same in every revision's settings file; an error (posted, counted)
    // when not.
    void check_key_select_consistency();
    int get_signed_setting(ACF_VARIABLE_TYPE_ENUM variable, int default_value) const;
    bool part_has_trait(int trait) const;
    bool device_has_trait(int trait) const;
    void set_device_options(ACF_ENUM_VALUE_ENUM* scheme);
    // The access code of the locked bypass switch is given.
    static bool vid_bypass_unlocked();

    ASM_RUN_INPUTS m_inputs;
    PB::OPTIONS m_options;
    std::unique_ptr<ASM_OPTION2_PR> m_pr_option_data;
    std::map<std::string, HSSI_OPTION_DATA> m_hssi_bcm_data;
    std::map<std::string, HSSI_OPTION_DATA> m_hssi_option_data;
    ASM_SECTOR_RECORDS m_sector_records{&m_options};
    bool m_dump_option_data = false;
    bool m_force_all_vessa_na = false;
};
