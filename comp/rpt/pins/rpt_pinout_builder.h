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
class RPT_REPORT_FILE;
struct RPT_DEVICE_INFO;

// A package pin of the pin-out walk: its name and index.
struct RPT_PINOUT_PIN_ENTRY {
    std::string name;
    uint32_t pin_id = 0;
};
using RPT_PINOUT_PIN_ENTRIES = std::vector<std::unique_ptr<RPT_PINOUT_PIN_ENTRY>>;

// The fifteen texts of one pin-out row, in the row writer's order.
struct RPT_PINOUT_ROW {
    std::string pad_id;
    std::string name;
    std::string location;
    std::string migration_location;
    std::string direction;
    std::string io_standard;
    std::string voltage;
    std::string io_bank;
    std::string user_assignment;
    std::string location_type;
    std::string termination;
    std::string bus_hold;
    std::string weak_pull_up;
    std::string package_delay;
    std::string name_prefix;

    // The start texts of a pin's row: usage "NC", bank, location type and termination RDB_NONE,
    // package delay "--", and the bus-hold and weak-pull-up texts given.
    static RPT_PINOUT_ROW start(const std::string& bus_hold, const std::string& weak_pull_up) {
        RPT_PINOUT_ROW row;
        row.name = "NC";
        row.io_bank = RDB_NONE;
        row.location_type = RDB_NONE;
        row.termination = RDB_NONE;
        row.bus_hold = bus_hold;
        row.weak_pull_up = weak_pull_up;
        row.package_delay = "--";
        return row;
    }
};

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

    // Fills the table and, unless the facade skips it, the pin-out file; returns the table. Called once.
    RDB_TABLE_OBJECT* write_pin_out_file();

    // Starts the file of the write pass: removes it (a file or a link only) when the facade skips the
    // pin-out file, else opens a new temporary file beside it. A failure gives debug lines and a
    // warning naming the path; writes to a closed or failed stream are dropped.
    void open_pin_out_file();
    // Ends the write pass: the temporary file replaces the pin-out file. A builder that stops before
    // leaves the previous pin-out file as it was.
    void close_pin_out_file();

    // ---- the file's text ----
    // The notice, the usage lines and the legend of the device, up to the empty line before the product
    // line.
    void write_pin_out_file_header_and_legend();
    // The product, chip and migration-list lines that follow the legend.
    void write_pin_out_file_title_lines();
    // The separator under the column heads: 109 hyphens, 32 more with the migration column, 16 more
    // with the package-delay column.
    std::string get_separator_line() const;
    // One row: the NC check, the file line when to_file is set, always one table row.
    void write_pin_row(const RPT_PINOUT_ROW& row, bool to_file);
    // An "NC" row carrying power information is an internal error.
    void check_nc_pin_row(const std::string& name, const std::string& location, const std::string& direction,
                          const std::string& io_standard, const std::string& voltage,
                          const std::string& io_bank) const;
    // A user I/O pin bonded to a transceiver pad that is a user I/O pad.
    bool has_transceiver_user_io() const;
    // The file's name cell: the "SDM_IO.." or "HPS_IO.." part of the text when it has one.
    static std::string get_file_name_text(const std::string& name);

    // ---- rows of the package pins ----
    // User I/O pins: one table row per bonded pad, the first pad's row also in the file.
    void add_io_pin_rows(unsigned pin_id, bool to_file);
    // Power and ground pins, and every other pin: one row each.
    void add_power_pin_row(unsigned pin_id, bool to_file);
    void add_other_pin_row(unsigned pin_id, bool to_file);
    void get_pin_location_usage_and_bank(unsigned pin_id, std::string& location,
                                         std::string& migration_location, std::string& usage,
                                         std::string& bank) const;
    // Direction and I/O standard of the atom placed at the pad; empty without one.
    std::string get_pad_direction_text(unsigned pad_id) const;
    std::string get_pad_io_standard_text(unsigned pad_id) const;
    // "+", "*", "#", "^" or empty.
    std::string get_pad_prefix(unsigned pad_id) const;
    // The pad's package trace delay in ps.
    int get_pad_trace_delay(const DEV_PAD* pad) const;
    // The voltage of the default I/O standard setting of the families 44 and 70; the fallback otherwise.
    std::string get_default_io_standard_voltage_text(const std::string& fallback) const;
    static std::string get_termination_cell() { return RDB_NONE; }
    // Whether the pin bool datum is defined alike (and equal) in the merged package and in the package of
    // the migration part.
    bool pin_bool_matches_part_package(unsigned pin_id, int part_index, int datum) const;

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
    // Write pass: the voltages of the supply pins other parts of the migration chain add (their sides'
    // power-region voltages, else 1) are stored at the pins of the chip.
    void store_migration_supply_voltages();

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
    const std::map<unsigned, CDB_ATOM_NODE*>& get_pad_atoms() const { return m_pad_atoms; }
    // The pin atom placed on the pad (the netlist pass sets these).
    void set_pad_atom(unsigned pad, CDB_ATOM_NODE* atom) { m_pad_atoms[pad] = atom; }
    const std::unordered_set<uint32_t>& get_migration_power_pins() const { return m_migration_power_pins; }
    void add_migration_power_pin(uint32_t pin) { m_migration_power_pins.insert(pin); }

    void set_show_package_delay(bool show) { m_show_package_delay = show; }
    bool show_package_delay() const { return m_show_package_delay; }

  private:
    // Legend entries 4 (core supply) and 5 (bank supplies) and the bank list of entry 5.
    void write_core_supply_legend();
    void write_bank_supply_legend(int level_shifter_standard);
    void write_bank_list(int level_shifter_standard, std::string& separator);
    // Legend entries 11 to 15.
    void write_transceiver_legend();
    void write_family_legend();
    // The I/O standard of the first I/O pad with level-shifter data; 1 without one.
    int find_level_shifter_standard() const;
    // The VCCIO voltage of the bank and the banks with a pad bonded to a package pin.
    DEV_VOLTAGE_ENUM get_bank_vccio_voltage(int bank) const;
    std::vector<bool> find_bonded_banks(int banks) const;
    void write_line(const std::string& line);
    bool user_family_has_trait(int trait) const;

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
    std::unique_ptr<RPT_REPORT_FILE> m_report_file;  // the write pass's temporary file
    std::ofstream m_file;
    uint8_t m_powered_sides = 0;
    bool m_show_package_delay = false;
    RPT_DEVICE_INFO* m_device_info = nullptr;
    std::unordered_set<uint32_t> m_migration_power_pins;
    FIO_PATH m_path;
};

// A bank-numbered reference-voltage name "VREFB<digits>N<digits>" without its "N..." part; other names
// unchanged.
std::string rpt_strip_vref_bank_suffix(const std::string& name);

// The pin-out file: <project output directory>/<revision>.<extension of the pin-out file type>.
FIO_PATH rpt_get_pin_out_file_path(const CMP_FACADE* facade);
// Whether the part or a part of the migration chain (may be null) keeps its pin-out hidden (part trait 9).
bool rpt_pin_out_is_hidden(DEV_PART_ENUM part, const DEV_MIGRATION_INFO* migration);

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
