// The pin-out builder: gathers the current device's package, pad and basic data for the all-package-pins
// table and the pin-out file "<project output directory>/<revision>.pin", and decides the usage texts
// of pads that carry no design signal and of the transceiver sides.
#pragma once

#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "cmp_kcu_facade.h"
#include "core_fio.h"
#include "devstore_dev.h"
#include "store_cdb_mgr.h"
#include "store_cut.h"
#include "store_rdb.h"

class RPT_COLLECTOR;
struct RPT_DEVICE_INFO;

// A package pin of the pin-out walk: its name and index.
struct RPT_PINOUT_PIN_ENTRY {
    std::string name;
    uint32_t pin_id = 0;
};
using RPT_PINOUT_PIN_ENTRIES = std::vector<std::unique_ptr<RPT_PINOUT_PIN_ENTRY>>;

class RPT_PINOUT_BUILDER {
  public:
    // Legend bits of m_legend_flags.
    enum LEGEND_BIT : uint8_t {
        LEGEND_VCCPGM = 1u << 2,
        LEGEND_VCCINT = 1u << 3,
        LEGEND_RREF = 1u << 4,
        LEGEND_TRANSCEIVER_TX = 1u << 6,
        LEGEND_TRANSCEIVER_RX = 1u << 7,
    };
    enum POWERED_SIDE : uint8_t { POWERED_LEFT = 1u << 0, POWERED_RIGHT = 1u << 1 };

    RPT_PINOUT_BUILDER(RPT_COLLECTOR* collector, RPT_DEVICE_INFO* device_info, CMP_FACADE* facade);
    ~RPT_PINOUT_BUILDER();
    RPT_PINOUT_BUILDER(const RPT_PINOUT_BUILDER&) = delete;
    RPT_PINOUT_BUILDER& operator=(const RPT_PINOUT_BUILDER&) = delete;

    // Starts the file of the write pass: removes it when the facade skips the pin-out file, else opens
    // it for writing (truncating). Failures give debug lines only; writes to a closed or failed stream
    // are dropped.
    void open_pin_out_file();

    // One entry per package pin, in index order, appended.
    static void collect_package_pins(const DEV_PKG_INFO* pkg_info, RPT_PINOUT_PIN_ENTRIES& entries);
    bool has_location_type_data() const;
    // The atom placed at the pad; null for the pad id 0xFFFFFFFF or a pad without one.
    CDB_ATOM_NODE* find_pad_atom(unsigned pad_id) const;
    void copy_device_flags();
    static std::string get_reserved_mode_text(CDB_CHIP_DB_ENTRY::RESERVED_MODE mode);

    // Usage texts of pads without a placed signal.
    std::string get_unused_pad_usage(unsigned pin_id, const DEV_PAD* pad) const;
    std::string get_transceiver_ground_usage(const DEV_PAD* pad) const;
    bool is_unused_transceiver_rx_pad(const DEV_PAD* pad) const;
    bool is_unused_transceiver_tx_pad(const DEV_PAD* pad) const;

    // Transceiver sides powered by the supply pins of the sorted walk (types 23, resp. 24 on the
    // families 15 and 50); always true.
    bool find_powered_sides(const RPT_PINOUT_PIN_ENTRIES& entries);
    bool find_powered_sides_15_50(const RPT_PINOUT_PIN_ENTRIES& entries);
    // A reference-resistor usage ("RREF...") made "RREF" or "GND"; always true.
    bool apply_rref_usage(unsigned pin_id, std::string& usage) const;

    const FIO_PATH& get_path() const { return m_path; }
    RDB_TABLE_OBJECT* get_table() const { return m_table; }
    const std::string& get_reserved_mode_text() const { return m_reserved_mode_text; }
    bool show_location_type() const { return m_show_location_type; }
    bool show_termination() const { return m_show_termination; }
    bool show_migration() const { return m_show_migration; }
    bool show_bus_hold() const { return m_show_bus_hold; }
    bool show_weak_pull_up() const { return m_show_weak_pull_up; }
    uint8_t get_legend_flags() const { return m_legend_flags; }
    bool check_rref() const { return m_check_rref; }
    uint8_t get_powered_sides() const { return m_powered_sides; }
    DEV_FAMILY_ENUM get_user_family() const { return m_user_device_family; }
    const std::ofstream& get_file() const { return m_file; }
    std::map<unsigned, CDB_ATOM_NODE*>& pad_atoms() { return m_pad_atoms; }
    std::unordered_set<uint32_t>& migration_power_pins() { return m_migration_power_pins; }

  private:
    // The transceiver words of an unused pad (receiver pads read "GND" on the families given); false
    // for a pad that is no transceiver pad of those rules.
    bool transceiver_pad_usage(const DEV_PAD* pad, std::initializer_list<int> gnd_families,
                               std::string& usage) const;

    // Sets the powered bits from the supply pins of the type (walk order; stops once both sides were
    // seen); with powered_only, pins below voltage 2 are not seen at all.
    void scan_powered_sides(const RPT_PINOUT_PIN_ENTRIES& entries, int supply_type, bool powered_only);

    bool m_show_location_type = false;
    bool m_show_termination = false;
    bool m_show_migration = false;
    bool m_show_bus_hold = false;
    bool m_show_weak_pull_up = false;
    std::string m_reserved_mode_text;
    uint8_t m_legend_flags = 0;
    bool m_check_rref = false;
    DEV_FAMILY_ENUM m_base_device_family = DEV_FAMILY_NONE;
    DEV_FAMILY_ENUM m_user_device_family = DEV_FAMILY_NONE;
    const DEV_BASIC_INFO* m_basic_info = nullptr;
    const DEV_PAD_INFO* m_pad_info = nullptr;
    const DEV_PKG_INFO* m_pkg_info = nullptr;
    std::map<unsigned, CDB_ATOM_NODE*> m_pad_atoms;
    std::unique_ptr<CUT_ATOM_IO> m_cut_io;
    CDB_ATOM_NETLIST* m_atom_netlist = nullptr;
    HDB_NAMESPACE* m_action_point = nullptr;
    CDB_CHIP_DB_ENTRY* m_cdb_chip = nullptr;
    RPT_COLLECTOR* m_collector = nullptr;
    CMP_FACADE* m_facade = nullptr;
    RDB_TABLE_OBJECT* m_table = nullptr;
    std::ofstream m_file;
    uint8_t m_powered_sides = 0;
    bool m_show_package_delay = false;
    RPT_DEVICE_INFO* m_device_info = nullptr;
    std::unordered_set<uint32_t> m_migration_power_pins;
    FIO_PATH m_path;
};

// Sort predicate of pin entries: gen_ilexcmp of the names is negative.
bool rpt_compare_pin_names(const RPT_PINOUT_PIN_ENTRY* a, const RPT_PINOUT_PIN_ENTRY* b);

// Transceiver side of a text: "TVL", decimal digits, then "L" (left) or "R" (right); false without an
// answer.
bool rpt_parse_transceiver_side(const char* text, bool& left);
// Usage texts of the left and right transceiver sides; the record, package and pin are not read.
bool rpt_is_left_side_name(const RPT_DEVICE_INFO* device_info, const DEV_PKG_INFO* pkg_info, unsigned pin_id,
                           const char* usage_str);
bool rpt_is_right_side_name(const RPT_DEVICE_INFO* device_info, const DEV_PKG_INFO* pkg_info, unsigned pin_id,
                            const char* usage_str);
