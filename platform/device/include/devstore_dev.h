// Device library: families, parts and devices of the catalogue, and the per-device records
// (basic information, element and location descriptions, die information).
//
// Stand-in model: a data-driven catalogue read once per process from the device data folder
// (KORVANE_DEVICE_DATA in the environment, else the folder built in):
// - "families.json": families by number with user name, code name (the debug string), base family
//   and family traits;
// - "devices.json": devices by number with name, device traits, the die they are built on, counts of
//   elements that are no resources ("element_counts": element -> count, integer datum 1),
//   optional integer and boolean data of the basic information ("ints"; 24 the ALEs per LAB;
//   "bools"; 13 delay chains reported, 25 routing data kept loaded by the fitter) and an optional
//   list of the resources the device offers with their counts ("resources": element -> count);
// - "parts.json": parts by number (strictly between DEV_PART_INVALID and DEV_PART_GENERIC) with name,
//   family, device and part traits; every part has a migration chain, the part alone when it lists
//   no migration parts, unless "migration_data" is false (a part whose migration data is missing);
// - "elements.json": element types by number with symbol, user name, integer data, the texts of
//   string kinds 0 ("name") and 2 ("marketing", the display name), boolean data ("bools"; 1 listed in
//   the routing usage), whether the element is a countable
//   resource ("resource"), and the location descriptions of the basic information;
// - "die_<name>.json": one die: grid, placement sites, clock regions and the routing graph
//   (devstore_dygr.h), read when a device on it is created.
// A device offers every element of the table except the resources it does not list; a device without
// a resource list offers them all, each with a count of 0.
// A catalogue that cannot be read (a missing folder or file, a malformed entry) leaves the catalogue empty
// and dev_data_error names the file and the entry; a die or device model file found malformed when a
// device is made is an internal error naming them (dev_data_error checks those files first). Family 0 is "no
// family" and is not in the catalogue; family 72 is the generic family. Managers are cheap values over the
// catalogue; the current device is devstore_dmgr's.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

enum DEV_FAMILY_ENUM : int {
    DEV_FAMILY_INVALID = -1,
    DEV_FAMILY_NONE = 0,
    DEV_FAMILY_GENERIC = 72,
};

enum DEV_FAMILY_TRAIT_ENUM : int {
    DEV_FAMILY_TRAIT_COMPILER_SUPPORT = 5,
    DEV_FAMILY_TRAIT_ARCHIVED_SUPPORT = 6,
    DEV_FAMILY_TRAIT_INSTALLED = 9,
    DEV_FAMILY_TRAIT_SUPPORTS_PR = 40,
    DEV_FAMILY_TRAIT_SUPPORTS_HIERARCHICAL_PR = 41,
    DEV_FAMILY_TRAIT_UNIFIED_HD_FLOW = 42,
    DEV_FAMILY_TRAIT_HAS_HSLP_TILES = 146,
    DEV_FAMILY_TRAIT_INTERACTIVE_TCL_FITTER = 192,
    DEV_FAMILY_TRAIT_ROUTED_STAGE_REPORTS = 203,
    DEV_FAMILY_TRAIT_SUPPORTS_KHD = 212,
    DEV_FAMILY_TRAIT_ALL_USER_PARTITIONS = 214,
    DEV_FAMILY_TRAIT_EARLY_FEATURE_A = 215,
    DEV_FAMILY_TRAIT_EARLY_FEATURE_B = 216,
    DEV_FAMILY_TRAIT_HAS_BRISKO_STYLE_CLOCKING = 220,
};

enum DEV_PART_ENUM : int { DEV_PART_INVALID = 0, DEV_PART_GENERIC = 4096 };
enum DEV_DEVICE_ENUM : int { DEV_DEVICE_INVALID = 0 };
enum DEV_PART_TRAIT_ENUM : int {
    DEV_PART_TRAIT_NO_POF = 4,  // advance-information part
    DEV_PART_TRAIT_READY = 5,   // an advance-information part that is ready
    DEV_PART_TRAIT_NOT_LISTED = 7,
    DEV_PART_TRAIT_NO_PIN_OUT = 9,
    DEV_PART_TRAIT_UNSUPPORTED = 16,
    DEV_PART_TRAIT_AS_DEVICE = 48,
    DEV_PART_TRAIT_PR_POF_ID = 53
};
enum DEV_DEVICE_TRAIT_ENUM : int { DEV_DEVICE_TRAIT_SUPPORTS_PR = 32 };
// Supply voltage levels (texts by dstr_get_user_string): 0 none, 1 1.2 V .. 6 3.3 V.
enum DEV_VOLTAGE_ENUM : int { DEV_VOLTAGE_NONE = 0, DEV_VOLTAGE_INVALID = 0 };

// Element types are numbers of the element table ("elements.json"); 0 is no element.
enum DEV_ELEMENT_ENUM : int { DEV_ELEMENT_INVALID = 0 };
// Integer data of an element description, by number (20: the element's clock category).
// Integer data of an element description, by number (1: how many the device has, the count a device
// lists for the element in "resources", else the element table's datum; 20: the element's clock
// category).
enum DEV_ELEMENT_DESC_INT_DATA_ENUM : int {
    DEV_ELEMENT_DESC_INT_TOTAL_COUNT = 1,
    DEV_ELEMENT_DESC_INT_CLOCK_CATEGORY = 20
};
// The routing category of an element type, derived from the element table: router elements are
// inter-block wires, elements with clock category (datum 20) 3 (row clocks), 4 or 5 are clock wires,
// other elements whose symbol ends in "_RE" are block wires, and the rest (placement sites) have none.
enum DEV_ELEMENT_CATEGORY_ENUM : int {
    DEV_ELEMENT_CATEGORY_NONE = 0,
    DEV_ELEMENT_CATEGORY_BLOCK_WIRE = 1,
    DEV_ELEMENT_CATEGORY_INTER_BLOCK_WIRE = 2,
    DEV_ELEMENT_CATEGORY_CLOCK = 3,
};
// Location descriptions of the basic information, by number.
enum DEV_LOCATION_ENUM : int {};

// Integer data of the basic information by number: 60 the CRAM column count of the device.
enum DEV_BASIC_INFO_INT_ENUM : int { DEV_BASIC_INFO_INT_CRAM_COLS = 60 };
// Hard resources a device counts apart from its elements ("hps_cores" in the device data).
enum DEV_RESOURCE_ENUM : int { DEV_RESOURCE_CPU_CORE = 32 };

// I/O standards by number (their user strings are devstore_dstr's); 0 is none.
enum DEV_IO_STANDARD_ENUM : int {
    DEV_IO_STANDARD_NONE = 0,
    DEV_IO_STANDARD_LVCMOS_12 = 1,
    DEV_IO_STANDARD_LVCMOS_18 = 2,
    DEV_IO_STANDARD_LVCMOS_33 = 3,
    DEV_IO_STANDARD_LVDS = 4,
};

// Pin settings reported by the pin tables (user strings by dstr_get_user_string): current strength
// 0 default, 1..5 2, 4, 8, 12, 16 mA, 6 maximum; on-chip termination 0 none, 1 off, 2..5 series, 6..9
// parallel, 33 and 36 the receiver terminations; output duty cycle 0 default, 1 low, 2 high.
enum DEV_CURRENT_STRENGTH_ENUM : int { DEV_CURRENT_STRENGTH_DEFAULT = 0 };
enum DEV_OCT_IMPEDANCE_MATCHING_ENUM : int { DEV_OCT_NONE = 0, DEV_OCT_OFF = 1 };
enum DEV_OUTPUT_DUTY_CYCLE_ENUM : int { DEV_OUTPUT_DUTY_CYCLE_DEFAULT = 0 };

// Kinds of die data: 4 placement, 2 routing, 1 the configuration data (nothing to read here).
enum DEV_DIE_INFO_TYPE : int {
    DEV_DIE_INFO_TYPE_CONFIG = 1,
    DEV_DIE_INFO_TYPE_ROUTE = 2,
    DEV_DIE_INFO_TYPE_PLACE = 4,
    DEV_DIE_INFO_TYPE_ICNAME = 3,  // the IC-design and schematic names of the routing elements
};
enum DEV_DIRECTION_ENUM : int {
    DEV_DIRECTION_INVALID = 0,
    DEV_DIRECTION_LEFT = 1,
    DEV_DIRECTION_RIGHT = 2,
    DEV_DIRECTION_UP = 3,
    DEV_DIRECTION_DOWN = 4,
};

// A global id: routing elements and placement sites are numbered by index; a routing element's
// global id is its index with bit 31 set.
constexpr unsigned DEV_GLOBAL_ID_BIT = 0x80000000u;
constexpr unsigned DEV_ILLEGAL_GLOBAL_ID = 0xFFFFFFFFu;

struct DEV_FAMILY_INFO {
    DEV_FAMILY_ENUM family;
    std::string name;        // user string
    std::string debug_name;  // code name
    DEV_FAMILY_ENUM base_family;
    std::vector<int> traits;    // ascending
    int auto_default_part = 0;  // "auto_part"; DEV_PART_INVALID when the family has none
    bool new_ddb = true;        // "new_ddb": device data of the new device database
};

// ---- pads and package pins ----
class DEV_IO_STANDARD_DESC;
// A device's pads ("pads" of devices.json, in pad-id order) carry the global id of their placement site
// ("gid"), boolean data ("bools"; 0 user I/O, 9 clock pad, 66 dedicated input pad, 72 and 76 the pad
// that keys its pair) and integer data ("ints"; 1 the package pin, 2 the I/O bank, 6 the partner pad of a
// pair). Its package pins ("pins") carry boolean data (30: not a user pin). A device without them has an
// empty pad and package information.
// Pad data keys the bridge names: string 14 the block type of the pad's I/O block (6 the pin port name
// of a transceiver pad, 7 a port name of the pad's block); int 25 the transceiver channel, 32 the pad's
// index in its I/O tile; bools 74 and 75 a transceiver receive and transmit pin, 76 the positive side
// of a pair (the side that keys it), 153 a reference-clock input pin.
enum DEV_PAD_STRING_ENUM : int { DEV_PAD_STRING_IC_IO_BLOCK_CELL_NAME = 14 };
enum DEV_PAD_INT_ENUM : int { DEV_PAD_INT_HSSI_CHANNEL_ID = 25, DEV_PAD_INT_IO_DECODER_NUMBER = 32 };
enum DEV_PAD_BOOL_ENUM : int {
    DEV_PAD_BOOL_IS_HSSI_INPUT = 74,
    DEV_PAD_BOOL_IS_HSSI_OUTPUT = 75,
    DEV_PAD_BOOL_IS_HSSI_POSITIVE = 76,
};

// The pad's IC-design name (format 1 of the routing-information dump); package pin string 0 is the
// user pin name.
constexpr auto DEV_PAD_STRING_IC_DESIGN_NAME = static_cast<DEV_PAD_STRING_ENUM>(15);
enum DEV_PIN_STRING_ENUM : int { DEV_PIN_STRING_USER_PIN_NAME = 0 };

class DEV_PAD {
  public:
    bool is_valid_bool_enum(int key) const { return m_bools.count(key) != 0; }
    bool get_bool_data(int key) const;  // false when the pad has no such datum
    bool is_valid_int_enum(int key) const { return m_ints.count(key) != 0; }
    int get_int_data(int key) const;  // -1 when the pad has no such datum
    // Texts of the pad ("strings"; 0 the pad name, 3 the string type name, 4 the auxiliary function
    // name, 24 a transceiver channel name).
    bool is_valid_string_enum(int key) const { return m_strings.count(key) != 0; }
    std::string get_string_data(int key) const;  // "" when the pad has no such text
    unsigned get_global_id() const { return m_gid; }
    int get_id() const { return m_id; }  // the pad's index in its device's pad information
    // The pad's own description of the standard ("io_standards" of the pad, as the device's); null when
    // the pad has none.
    const DEV_IO_STANDARD_DESC* get_io_standard_desc_by_enum(DEV_IO_STANDARD_ENUM standard) const;

  private:
    friend struct DEV_CATALOGUE;
    friend class DEV_PAD_DATA_OVERRIDE;
    unsigned m_gid = DEV_ILLEGAL_GLOBAL_ID;
    int m_id = -1;
    std::map<int, bool> m_bools;
    std::map<int, int> m_ints;
    std::map<int, std::string> m_strings;
    std::vector<DEV_IO_STANDARD_DESC> m_io_standards;
};

// Test hook: changes the data of one catalogue pad (process-wide, every device object of its device sees
// them) while it lives; the destructor gives the pad its data back.
class DEV_PAD_DATA_OVERRIDE {
  public:
    explicit DEV_PAD_DATA_OVERRIDE(const DEV_PAD* pad);
    ~DEV_PAD_DATA_OVERRIDE();
    DEV_PAD_DATA_OVERRIDE(const DEV_PAD_DATA_OVERRIDE&) = delete;
    DEV_PAD_DATA_OVERRIDE& operator=(const DEV_PAD_DATA_OVERRIDE&) = delete;
    void set_bool(int key, bool value) { m_pad->m_bools[key] = value; }
    void set_int(int key, int value) { m_pad->m_ints[key] = value; }
    void set_string(int key, const std::string& value) { m_pad->m_strings[key] = value; }
    // Makes the datum invalid.
    void erase_bool(int key) { m_pad->m_bools.erase(key); }
    void erase_int(int key) { m_pad->m_ints.erase(key); }
    void erase_string(int key) { m_pad->m_strings.erase(key); }

  private:
    DEV_PAD* m_pad;
    std::map<int, bool> m_bools;
    std::map<int, int> m_ints;
    std::map<int, std::string> m_strings;
};

// ---- I/O standards of a device's pads ----
// A device's I/O standards ("io_standards" of devices.json: "standard", "ints", "ints_2d" listing the
// valid two-dimensional data; 11 slew-rate settings, 17 pre-emphasis, 18 differential output voltage;
// int 0 the VCCIO voltage, a DEV_VOLTAGE_ENUM; int 23 the default output load in pF) are the defaults by
// standard; a pad's own descriptors add its currents ("currents": current strength -> [VCC mA, GND mA]).
class DEV_IO_STANDARD_DESC {
  public:
    DEV_IO_STANDARD_ENUM get_io_standard() const { return m_standard; }
    bool is_valid_int_enum(int key) const { return m_ints.count(key) != 0; }
    int get_int_data(int key) const;  // -1 when the standard has no such datum
    // The standard's VCCIO voltage (int 0); DEV_VOLTAGE_NONE without one.
    DEV_VOLTAGE_ENUM get_voltage_enum() const {
        return is_valid_int_enum(0) ? static_cast<DEV_VOLTAGE_ENUM>(get_int_data(0)) : DEV_VOLTAGE_NONE;
    }
    bool is_valid_2d_int_enum(int key) const { return m_ints_2d.count(key) != 0; }
    bool is_valid_current_enum(int strength) const { return m_currents.count(strength) != 0; }
    double get_real_vcc_current(int strength) const;  // 0 when the strength has no currents
    double get_real_gnd_current(int strength) const;

  private:
    friend struct DEV_CATALOGUE;
    DEV_IO_STANDARD_ENUM m_standard = DEV_IO_STANDARD_NONE;
    std::map<int, int> m_ints;
    std::map<int, bool> m_ints_2d;
    std::map<int, std::pair<double, double>> m_currents;
};

// ---- I/O rules of a device ("io_rules" of devices.json: rule number, "ints" 1 category, 2 severity,
// 3 area, "strings" 0 the rule's ID text); their names and texts are devstore_dstr's.
enum DEV_IO_RULE_ENUM : int { DEV_IO_RULE_INVALID = -1 };
enum DEV_IO_RULE_STATUS_ENUM : int { DEV_IO_RULE_STATUS_INVALID = -1 };
enum DEV_IO_RULE_AREA_ENUM : int { DEV_IO_RULE_AREA_INVALID = -1 };
enum DEV_IO_RULE_CATEGORY_ENUM : int { DEV_IO_RULE_CATEGORY_INVALID = -1 };
enum DEV_IO_RULE_SEVERITY_ENUM : int { DEV_IO_RULE_SEVERITY_INVALID = -1 };

class DEV_IO_RULE {
  public:
    DEV_IO_RULE_ENUM get_io_rule_enum() const { return m_rule; }
    bool is_valid_int_enum(int key) const { return m_ints.count(key) != 0; }
    int get_int_data(int key) const;  // -1 when the rule has no such datum
    bool is_valid_string_enum(int key) const { return m_strings.count(key) != 0; }
    std::string get_string_data(int key) const;  // "" when the rule has no such text

  private:
    friend struct DEV_CATALOGUE;
    DEV_IO_RULE_ENUM m_rule = DEV_IO_RULE_INVALID;
    std::map<int, int> m_ints;
    std::map<int, std::string> m_strings;
};

class DEV_PAD_INFO {
  public:
    // The I/O standard descriptors in data order.
    std::vector<const DEV_IO_STANDARD_DESC*> get_io_standard_descs() const;
    // The standards the device supports, in data order.
    std::vector<DEV_IO_STANDARD_ENUM> get_io_standard_enums() const;
    // Null when the device has no descriptor of the standard.
    const DEV_IO_STANDARD_DESC* get_default_desc_for_io_standard(DEV_IO_STANDARD_ENUM standard) const;
    // Boolean data of the pad information ("pad_info_bools"; 5 slew rate reported, 15 and 16 input and
    // output termination reported).
    bool is_valid_bool_enum(int key) const { return m_bools.count(key) != 0; }
    bool get_bool_data(int key) const { return m_bools.count(key) != 0 && m_bools.at(key); }
    // Integer data of the pad information ("pad_info_ints"; 1 and 2 the numbers of I/O VCC and GND
    // groups, 3 the default I/O standard).
    bool is_valid_int_enum(int key) const { return m_ints.count(key) != 0; }
    int get_int_data(int key) const { return m_ints.count(key) != 0 ? m_ints.at(key) : -1; }
    // The device's I/O rules in data order.
    std::vector<const DEV_IO_RULE*> get_io_rules() const;
    int get_number_of_pads() const { return static_cast<int>(m_pads.size()); }
    const DEV_PAD* get_pad(int pad_id) const;  // null outside 0 .. pads - 1
    const DEV_PAD* get_pad_by_global_id(unsigned gid) const;
    int get_pad_id_by_global_id(unsigned gid) const;  // -1 when no pad sits there

  private:
    friend struct DEV_CATALOGUE;
    std::vector<DEV_PAD> m_pads;
    std::map<unsigned, int> m_by_gid;
    std::vector<DEV_IO_STANDARD_DESC> m_io_standards;
    std::map<int, bool> m_bools;
    std::map<int, int> m_ints;
    std::vector<DEV_IO_RULE> m_io_rules;
};

constexpr int DEV_ILLEGAL_PIN_ID = -1;

class DEV_PKG_INFO {
  public:
    int get_number_of_pins() const { return static_cast<int>(m_pins.size()); }
    bool is_valid_pin_bool_enum(int pin, int key) const;
    bool get_pin_bool_data(int pin, int key) const;  // false for an unknown pin or datum
    // Texts of a package pin ("strings"; 0 its name, 3 its migration pin ID).
    bool is_valid_pin_string_enum(int pin, int key) const;
    std::string get_pin_string_data(int pin, int key) const;  // "" for an unknown pin or datum
    // The pin whose name (string 0) is the text; DEV_ILLEGAL_PIN_ID when none.
    int get_pin_id_by_string(const std::string& name) const;
    // Integer data of a package pin ("ints"; 9 its trace delay in ps, 11 its power-supply type).
    bool is_valid_pin_int_enum(int pin, int key) const;
    int get_pin_int_data(int pin, int key) const;  // -1 for an unknown pin or datum
    // The pads bonded to the pin (the pads whose int 1 names it), in pad order; none for an unknown pin.
    std::vector<int> get_list_of_pad_ids(int pin) const;
    // Integer-list data of a package pin ("vec_ints"; 3 the I/O banks a supply or reference pin serves).
    bool is_valid_pin_vec_int_enum(int pin, int key) const;
    std::vector<int> get_pin_vec_int_data(int pin, int key) const;  // none for an unknown pin or datum

    // ---- trace delays of the package (pin int 9: the trace delay in ps) ----
    // The package's parasitic data ("parasitic" of the device: parameter -> pad name -> value); null
    // when the device has none.
    struct PARASITIC {
        std::map<std::string, std::map<std::string, double>> values;
    };
    const PARASITIC* get_parasitic() const { return m_parasitic.values.empty() ? nullptr : &m_parasitic; }
    // The parameter's value at the pad (the two further names select nothing here); false when the
    // data has none, the value then untouched.
    bool get_parasitic_value(const std::string& parameter, double& value, const std::string& pad_name,
                             const std::string& from, const std::string& to) const;

    // ---- package data of the pin-out report ----
    // Data of the package itself ("pkg_bools": 4 an exposed pad; "pkg_ints": 14 the core supply, a
    // DEV_POWER_SUPPLY_ENUM).
    bool is_valid_bool_enum(int key) const { return m_bools.count(key) != 0; }
    bool get_bool_data(int key) const { return m_bools.count(key) != 0 && m_bools.at(key); }
    bool is_valid_int_enum(int key) const { return m_ints.count(key) != 0; }
    int get_int_data(int key) const { return m_ints.count(key) != 0 ? m_ints.at(key) : -1; }
    // The package's nets ("nets": net name -> names of its pins), by name.
    std::vector<std::string> get_list_of_pkg_net_names() const;
    // The net's string lists (0 the names of its pins); none for an unknown net or datum.
    std::vector<std::string> get_pkg_net_vec_string_data(const std::string& net, int key) const;

  private:
    friend struct DEV_CATALOGUE;
    std::vector<std::map<int, bool>> m_pins;
    std::vector<std::map<int, std::string>> m_pin_strings;
    std::vector<std::map<int, int>> m_pin_ints;
    std::vector<std::vector<int>> m_pin_pads;
    PARASITIC m_parasitic;
    std::map<int, bool> m_bools;
    std::map<int, int> m_ints;
    std::map<std::string, std::vector<std::string>> m_nets;
    std::vector<std::map<int, std::vector<int>>> m_pin_vec_ints;
};

// ---- assembler data of a device ----
// "asm" of a device entry: the RBA and BVP version texts ("rba", "bvp"), the CRAM rows ("cram_rows";
// the columns are the basic information's integer 60), the bits of the CFF, UNVM and option-register
// spaces ("cff_bits", "unvm_bits", "option_reg_bits"; 0 when the device has none), the block infos
// ("blocks": archgroup block type, "version", "icd" block name) and the archgroups of the assembler
// database ("groups": "type", "index", "block", "size", "bits" per element, "base" address, "bcm"
// block type). A device without "asm" has no assembler data.
struct DEV_ASM_BLOCK_DATA {
    int block_type = 0;
    std::string version;
    std::string icd_name;
};
struct DEV_ASM_GROUP_DATA {
    int type = 0;
    int index = 0;
    int block_type = 0;
    int size = 1;
    int bits_per_element = 1;
    int32_t base_address = 0;
    int bcm_block_type = 0;
};
struct DEV_ASM_DATA {
    bool present = false;
    std::string rba_version;
    std::string bvp_version;
    int cram_rows = 0;
    int cff_bits = 0;
    int unvm_bits = 0;
    int option_reg_bits = 0;
    std::vector<DEV_ASM_BLOCK_DATA> blocks;
    std::vector<DEV_ASM_GROUP_DATA> groups;
};

// ---- power supplies and operating conditions ----
// Power supplies by number (names by ktl_get_translator<DEV_POWER_SUPPLY_ENUM>); 0 the core supply.
enum DEV_POWER_SUPPLY_ENUM : int { DEV_POWER_SUPPLY_VCC = 0, DEV_POWER_SUPPLY_INVALID = -1 };

// One supply of a device ("power_supplies" of devices.json: "supply", "bools" (3: its voltage is set
// by the board's voltage identification), "mv" the voltage in mV per power region).
class DEV_POWER_SUPPLY_DESC {
  public:
    bool is_valid_bool_enum(int key) const { return m_bools.count(key) != 0; }
    bool get_bool_data(int key) const { return m_bools.count(key) != 0 && m_bools.at(key); }

  private:
    friend struct DEV_CATALOGUE;
    friend class DEV_VOLTAGE_INFO;
    std::map<int, bool> m_bools;
    std::vector<int> m_region_mv;
};

class DEV_POWER_SUPPLY_INFO;
// The supplies' voltages by power region.
class DEV_VOLTAGE_INFO {
  public:
    explicit DEV_VOLTAGE_INFO(const DEV_POWER_SUPPLY_INFO* info) : m_info(info) {}
    // The supply's voltage in mV in the region; 0 for an unknown supply or region.
    int get_voltage(DEV_POWER_SUPPLY_ENUM supply, int region) const;
    // The voltage level of the millivolts (devstore_dstr's texts); DEV_VOLTAGE_NONE for none of them.
    static DEV_VOLTAGE_ENUM voltage_mv_to_enum(int mv);

  private:
    const DEV_POWER_SUPPLY_INFO* m_info;
};

class DEV_POWER_SUPPLY_INFO {
  public:
    // Whether the device lists its supplies.
    bool is_initialized() const { return m_initialized; }
    bool is_valid_power_supply_enum(DEV_POWER_SUPPLY_ENUM supply) const {
        return m_supplies.count(supply) != 0;
    }
    // Null for a supply the device does not list.
    const DEV_POWER_SUPPLY_DESC* get_power_supply_desc(DEV_POWER_SUPPLY_ENUM supply) const;
    DEV_VOLTAGE_INFO get_voltage_info() const { return DEV_VOLTAGE_INFO(this); }

  private:
    friend struct DEV_CATALOGUE;
    bool m_initialized = false;
    std::map<int, DEV_POWER_SUPPLY_DESC> m_supplies;
};

// The part's operating conditions: its default core voltage ("default_voltage" of the device entry).
class DEV_OPERATING_CONDITIONS {
  public:
    // DEV_VOLTAGE_NONE for a part without one.
    static DEV_VOLTAGE_ENUM get_default_voltage(DEV_PART_ENUM part);
    static DEV_VOLTAGE_ENUM voltage_mv_to_enum(int mv) { return DEV_VOLTAGE_INFO::voltage_mv_to_enum(mv); }
};

struct DEV_DEVICE_INFO {
    DEV_DEVICE_ENUM device;
    std::string name;
    std::string die;
    std::vector<int> traits;
    std::map<int, int> ints;       // integer data of the basic information
    std::map<int, bool> bools;     // boolean data of the basic information
    bool lists_resources = false;  // "resources" given
    std::map<int, int> resources;  // element -> count offered
    int hps_cpu_cores = 0;         // "hps_cores": processor cores of the hard processor system
    DEV_DEVICE_ENUM base_device = DEV_DEVICE_INVALID;  // "base_device": the device it is built on, if any
    DEV_PAD_INFO pads;
    DEV_PKG_INFO package;
    DEV_ASM_DATA asm_data;                                // "asm"
    DEV_POWER_SUPPLY_INFO power_supplies;                 // "power_supplies"
    DEV_VOLTAGE_ENUM default_voltage = DEV_VOLTAGE_NONE;  // "default_voltage"
    std::map<std::string, std::string> vessa_types;       // "vessa_types": lower-case position -> type
};

struct DEV_PART_INFO {
    DEV_PART_ENUM part;
    std::string name;
    DEV_FAMILY_ENUM family;
    DEV_DEVICE_ENUM device;
    std::vector<int> traits;
    int variant = 0;                     // family variant ("variant"), 0 for none
    std::vector<std::string> migration;  // names of the parts it migrates to ("migration")
    bool nonsocket_migration = false;    // "nonsocket_migration": a migration part sits on another socket
    bool migration_data = true;          // "migration_data": false gives the part no migration chain
    // "pin_map": migration part name -> (pin name here -> pin name there); other pins map by their name.
    std::map<std::string, std::map<std::string, std::string>> pin_map;
    std::vector<std::string> jtag_ids;  // "jtag_ids"
    int die_type = 0;                   // "die_type": the die's type (DEV_DIE_TYPE_ENUM), 0 for none
    int pof_id = 0;                     // "pof_id": the device POF id of the programming files
};

class DEV_FAMILY_MANAGER {
  public:
    bool test_trait_of(DEV_FAMILY_ENUM family, DEV_FAMILY_TRAIT_ENUM trait) const;
    bool is_valid(DEV_FAMILY_ENUM family) const;
    // The family a user family is built on; the family itself when it names none, 0 for unknown ones.
    DEV_FAMILY_ENUM get_base_family_enum(DEV_FAMILY_ENUM family) const;
    // Every family of the catalogue, in ascending number.
    const std::vector<DEV_FAMILY_INFO>& families() const;
    const DEV_FAMILY_INFO* find(DEV_FAMILY_ENUM family) const;
    // The part chosen for the device "AUTO"; DEV_PART_INVALID when the family has none.
    DEV_PART_ENUM get_auto_default_part_of(DEV_FAMILY_ENUM family) const;
    bool has_new_ddb_support(DEV_FAMILY_ENUM family) const;
    // The family's device-data folder, "<device data>/devinfo/<family code>/"; "" for an unknown family.
    void get_ddb_fullpath_of(DEV_FAMILY_ENUM family, std::string& path) const;
};

class DEV_PART_MANAGER {
  public:
    bool test_part_trait_of(DEV_PART_ENUM part, DEV_PART_TRAIT_ENUM trait) const;
    bool test_device_trait_of(DEV_DEVICE_ENUM device, DEV_DEVICE_TRAIT_ENUM trait) const;
    DEV_DEVICE_ENUM get_device_of(DEV_PART_ENUM part) const;  // DEV_DEVICE_INVALID for unknown parts
    // The device the device is built on; the device itself when it names none.
    DEV_DEVICE_ENUM get_base_device_of(DEV_DEVICE_ENUM device) const;
    DEV_FAMILY_ENUM get_family_of(DEV_PART_ENUM part) const;  // DEV_FAMILY_NONE for unknown parts
    // The part's device POF id ("pof_id" of parts.json); 0 for none and for unknown parts.
    int get_pof_id_of(DEV_PART_ENUM part) const;
    // The family views of a part: both are the part's family here.
    DEV_FAMILY_ENUM get_internal_family_of(DEV_PART_ENUM part) const { return get_family_of(part); }
    DEV_FAMILY_ENUM get_external_family_of(DEV_PART_ENUM part) const { return get_family_of(part); }
    // Every catalogue part is installed; the path argument is the installation folder, unused.
    bool device_is_installed(DEV_PART_ENUM part, const std::string& path) const;
    const std::vector<DEV_PART_INFO>& parts() const;  // ascending part number
    const DEV_PART_INFO* find(DEV_PART_ENUM part) const;
    const DEV_DEVICE_INFO* find_device(DEV_DEVICE_ENUM device) const;
    // The family variant of the part; 0 for none and for unknown parts.
    int get_family_variant_of(DEV_PART_ENUM part) const;
    // Parts by name (case ignored).
    bool exists_part_enum_by_string(const std::string& name) const;
    DEV_PART_ENUM get_part_enum_by_string(const std::string& name) const;  // DEV_PART_INVALID if unknown
    // The migration status of the part against the parts: bit 2 (4) when every one of them is in the
    // part's migration list ("migration" of parts.json) or is the part itself; 0 otherwise.
    int get_migration_status(DEV_PART_ENUM part, const std::vector<DEV_PART_ENUM>& parts) const;
    // The part's JTAG identifiers; none for unknown parts.
    std::vector<std::string> get_device_jtag_id(DEV_PART_ENUM part) const;
    // The type (DEV_DIE_TYPE_ENUM) of the part's die at the location (DEV_DIE_LOCATION_ENUM): the
    // part's "die_type" at every location; 0 for none and for unknown parts.
    int get_device_die_type_of(DEV_PART_ENUM part, int location) const;
    // Overrides the part's die type for tests (process-wide); a negative type removes the override.
    static void set_device_die_type_for_test(DEV_PART_ENUM part, int die_type);
    // How many of the hard resource the part's device has (devstore_dev_resources.cpp).
    int get_device_resource_count_of(DEV_PART_ENUM part, DEV_RESOURCE_ENUM resource) const;
    // The vessa type of a transceiver-tile position ("HSSI_<x0>_<x1>", any letter case) in the part: a
    // test's override, else the device's "vessa_types" entry; "" when there is none.
    std::string get_vessa_type(DEV_PART_ENUM part, const std::string& name) const;
    // Overrides a position's vessa type for tests (process-wide; "" says the part has none there).
    static void set_vessa_type_for_test(DEV_PART_ENUM part, const std::string& name, const std::string& type);
    static void clear_vessa_types_for_test();
};

// One element type of the element table.
class DEV_ELEMENT_DESC {
  public:
    DEV_ELEMENT_ENUM get_element_enum() const { return m_element; }
    bool is_valid_int_enum(int key) const { return m_ints.count(key) != 0; }
    int get_int_data(int key) const;  // 0 when the element has no such datum
    // Texts by kind: 0 the name, 2 the display name.
    bool is_valid_string_enum(int kind) const { return m_strings.count(kind) != 0; }
    std::string get_string_data(int kind) const;  // "" when the element has no such text
    // Boolean data ("bools"); false when the element has no such datum.
    bool is_valid_bool_enum(int key) const { return m_bools.count(key) != 0; }
    bool get_bool_data(int key) const { return m_bools.count(key) != 0 && m_bools.at(key); }
    bool is_resource() const { return m_resource; }
    // The coordinates of a location of the element ("location_enums"), in order.
    const std::vector<DEV_LOCATION_ENUM>& get_location_enums() const { return m_location_enums; }
    const std::string& get_symbol() const { return m_symbol; }
    const std::string& get_user_name() const { return m_user_name; }
    bool is_router() const { return m_router; }
    DEV_ELEMENT_CATEGORY_ENUM get_category() const {
        if (m_router)
            return DEV_ELEMENT_CATEGORY_INTER_BLOCK_WIRE;
        int clock = get_int_data(DEV_ELEMENT_DESC_INT_CLOCK_CATEGORY);
        if (clock >= 3 && clock <= 5)
            return DEV_ELEMENT_CATEGORY_CLOCK;
        if (m_symbol.size() > 3 && m_symbol.compare(m_symbol.size() - 3, 3, "_RE") == 0)
            return DEV_ELEMENT_CATEGORY_BLOCK_WIRE;
        return DEV_ELEMENT_CATEGORY_NONE;
    }

  private:
    friend struct DEV_CATALOGUE;
    DEV_ELEMENT_ENUM m_element = DEV_ELEMENT_INVALID;
    std::string m_symbol;
    std::string m_user_name;
    bool m_router = false;
    bool m_resource = false;
    std::map<int, int> m_ints;
    std::map<int, std::string> m_strings;
    std::map<int, bool> m_bools;
    std::vector<DEV_LOCATION_ENUM> m_location_enums;
};

class DEV_LOCATION_DESC {
  public:
    DEV_LOCATION_ENUM get_location_enum() const { return m_location; }
    bool is_valid_int_enum(int key) const { return m_ints.count(key) != 0; }
    int get_int_data(int key) const;  // 0 when the location has no such datum
    // Texts ("strings"; 2 the column title); the debug string is dstr's ("debug").
    bool is_valid_string_enum(int kind) const { return m_strings.count(kind) != 0; }
    std::string get_string_data(int kind) const;  // "" when the location has no such text
    const std::string& get_debug_name() const { return m_debug; }

  private:
    friend struct DEV_CATALOGUE;
    DEV_LOCATION_ENUM m_location{};
    std::map<int, int> m_ints;
    std::map<int, std::string> m_strings;
    std::string m_debug;
};

// A placement location by its coordinates: location enumeration 13 the column, 14 the row, 1 the
// site's number at that place; other enumerations do not exist.
constexpr auto DEV_LOCATION_INVALID = static_cast<DEV_LOCATION_ENUM>(0);
constexpr auto DEV_LOCATION_X = static_cast<DEV_LOCATION_ENUM>(13);
constexpr auto DEV_LOCATION_Y = static_cast<DEV_LOCATION_ENUM>(14);
constexpr auto DEV_LOCATION_SUB_LOCATION = static_cast<DEV_LOCATION_ENUM>(15);
class DEV_LOCATION {
  public:
    bool location_exists(DEV_LOCATION_ENUM e) const { return m_coordinates.count(e) != 0; }
    int operator[](DEV_LOCATION_ENUM e) const;  // -1 for a coordinate that does not exist
    void set(DEV_LOCATION_ENUM e, int value) { m_coordinates[e] = value; }

  private:
    std::map<int, int> m_coordinates;
};

class DEV_BASIC_INFO {
  public:
    explicit DEV_BASIC_INFO(DEV_PART_ENUM part);
    DEV_PART_ENUM get_part_enum() const { return m_part; }
    DEV_FAMILY_ENUM get_family_enum() const { return m_family; }
    DEV_DEVICE_ENUM get_device_enum() const { return m_device; }
    // The description of an element type; null for a type the table does not have or a resource the
    // device does not offer.
    const DEV_ELEMENT_DESC* get_element_by_enum(DEV_ELEMENT_ENUM element) const;
    std::vector<DEV_ELEMENT_ENUM> get_element_enums() const;
    // How many of the element the device offers; 0 when it offers none.
    int get_element_count(DEV_ELEMENT_ENUM element) const;
    // The device's integer datum; false when it has none.
    bool get_int_data(int key, int& value) const;
    bool is_valid_int_enum(int key) const;
    int get_int_data(int key) const;  // 0 when the device has no such datum
    // How many of the hard resource the device has; 0 when none.
    int get_resource_count(DEV_RESOURCE_ENUM resource) const;
    // Whether the device has the boolean datum; the datum (false when it has none).
    bool is_valid_bool_enum(int key) const;
    bool get_bool_data(int key) const;
    const DEV_LOCATION_DESC* get_location_by_enum(DEV_LOCATION_ENUM location) const;
    // The device's texts by kind: 0 is "Typical" for the typical device of a family (made by the
    // device manager's create_typical_device); other devices have none.
    // Texts 4, 6 and 8 (the MCF, RBA and MCFS-to-MCFD file names) come from set_string_data_for_test.
    bool is_valid_string_enum(int kind) const { return (kind == 0 && m_typical) || has_test_string(kind); }
    std::string get_string_data(int kind) const;  // "" when the device has no such text
    // Test hook: a text of the part's basic information (process-wide); an empty text removes it.
    static void set_string_data_for_test(DEV_PART_ENUM part, int kind, const std::string& text);

  private:
    bool has_test_string(int kind) const;
    friend class DEV_DEVICE;
    DEV_PART_ENUM m_part;
    DEV_FAMILY_ENUM m_family;
    DEV_DEVICE_ENUM m_device;
    const DEV_DEVICE_INFO* m_info;  // catalogue entry of the device; null for unknown parts
    bool m_typical = false;
};

class DYGR_DIE_INFO;

// The die of a device; the routing-graph part of it is its DYGR_DIE_INFO (devstore_dygr.h).
class DEV_DIE_INFO {
  public:
    virtual ~DEV_DIE_INFO();
    virtual DYGR_DIE_INFO* get_dygr_die_info() = 0;
    virtual const DYGR_DIE_INFO* get_dygr_die_info() const = 0;
    // Global ids are enabled once the routing data is loaded.
    virtual bool is_global_id_enabled() const = 0;
    // The location text of a placement site, "X<column>_Y<row>_N<number>" (devstore_dloc's form); ""
    // for an index that names no site or before the placement data is loaded.
    std::string location_index_to_string(unsigned location_index) const;
    // The location index of the site the text names; false, the index untouched, when it names none.
    bool location_text_to_index(const std::string& text, unsigned& location_index) const;
    // The coordinates the text names; false for a text that names no site. The flag (cells or debug
    // text) gives the same coordinates here.
    bool string_to_location(const std::string& text, DEV_LOCATION& location, bool flag) const;
    // The location record of a placement site: 13 its column, 14 its row, 15 its sub-location; an empty
    // record for an index that names no site or before the placement data is loaded.
    DEV_LOCATION get_site_location(uint32_t location_index) const;
    // The site of the kind at a location index; false when the index names none of that kind (kind 5:
    // a memory LAB site, element 645, of the loaded placement data; its site id is its index).
    virtual bool get_site_of_kind(uint32_t location_index, int kind, uint32_t& site) const;
};

// The migration chain of a part: the part itself first, then the parts of its "migration" list in order
// (names the catalogue does not know are left out). A pin maps to the pin of the same name on the other
// part's package unless the part's "pin_map" names another.
class DEV_MIGRATION_INFO {
  public:
    explicit DEV_MIGRATION_INFO(const DEV_PART_INFO& part);
    int get_number_of_migratable_parts() const { return static_cast<int>(m_parts.size()); }
    DEV_PART_ENUM get_part_enum_of(int j) const;       // DEV_PART_INVALID outside the chain
    const DEV_PKG_INFO* get_pkg_info_of(int j) const;  // null outside the chain
    // The index on part j's package of the pin with this index on the part's own package; -1 when the
    // pin has no counterpart there (or j or the pin is out of range).
    int get_pin_mapping(int j, int pin) const;
    bool has_nonsocket_migration() const { return m_nonsocket; }
    const std::vector<DEV_PART_ENUM>& get_part_enum_list_in_migration_chain() const { return m_parts; }

  private:
    std::vector<DEV_PART_ENUM> m_parts;
    std::vector<const DEV_PKG_INFO*> m_packages;
    std::vector<std::vector<int>> m_pin_maps;  // per part of the chain, per own pin
    bool m_nonsocket = false;
};

class DEV_ASM_INFO;
class UDM_DB;

class DEV_DEVICE {
  public:
    // A typical device stands for its family rather than for one part (basic string 0 "Typical").
    explicit DEV_DEVICE(DEV_PART_ENUM part, bool typical = false);
    ~DEV_DEVICE();
    DEV_DEVICE(const DEV_DEVICE&) = delete;
    DEV_DEVICE& operator=(const DEV_DEVICE&) = delete;

    const DEV_BASIC_INFO* get_basic_info() const { return &m_basic; }
    DEV_DIE_INFO* get_die_info();
    const DEV_DIE_INFO* get_die_info() const;
    // The device's pads and package pins; never null.
    const DEV_PAD_INFO* get_pad_info() const;
    const DEV_PKG_INFO* get_pkg_info() const;
    // The part's migration chain (the part alone when it lists no migration parts); null when the
    // part's migration data is missing.
    const DEV_MIGRATION_INFO* get_migration_info() const { return m_migration.get(); }
    DEV_ASM_INFO* get_asm_info();  // never null
    // The device's power supplies; never null (not initialised for a device that lists none).
    const DEV_POWER_SUPPLY_INFO* get_power_supply_info() const;
    // The device model (unidev.h); null when the device has none. Stand-in: none until one is set.
    std::shared_ptr<UDM_DB> get_udm_db() const { return m_udm_db; }
    void set_udm_db(std::shared_ptr<UDM_DB> db) { m_udm_db = std::move(db); }

  private:
    DEV_BASIC_INFO m_basic;
    DEV_DIE_INFO* m_die;  // owned
    std::unique_ptr<DEV_ASM_INFO> m_asm;
    std::shared_ptr<UDM_DB> m_udm_db;
    std::unique_ptr<DEV_MIGRATION_INFO> m_migration;
};

// The folder the catalogue is read from.
std::string dev_data_directory();

// Reads and checks every catalogue file of a folder (the die files its devices name included);
// returns the empty text when all are sound, else the error naming the file and the entry.
std::string dev_check_data_directory(const std::string& directory);
// Why the device data cannot serve the process: the catalogue read at first use could not be read
// (the catalogue is then empty), or the folder named now fails dev_check_data_directory (each folder
// checked once). Empty when the data is sound; callers that make a device current ask first.
std::string dev_data_error();

class ASMDB_DIE;
class ASMDB_DIRT;

// The assembler information of a device: its assembler data once loaded, and the assembler database's
// die and routing data built from it (defined by store_asmdb, which builds them on first use).
class DEV_ASM_INFO {
  public:
    explicit DEV_ASM_INFO(const DEV_ASM_DATA* data) : m_data(data) {}
    ~DEV_ASM_INFO();
    DEV_ASM_INFO(const DEV_ASM_INFO&) = delete;
    DEV_ASM_INFO& operator=(const DEV_ASM_INFO&) = delete;
    // False when the device has no assembler data.
    bool load_data_from_pdb(const DEV_BASIC_INFO* basic_info);
    // The data once loaded, else null.
    const DEV_ASM_DATA* get_data() const { return m_loaded ? m_data : nullptr; }
    // Null until the data is loaded.
    ASMDB_DIE* get_asmdb_die();
    ASMDB_DIRT* get_asmdb_dirt();

  private:
    const DEV_ASM_DATA* m_data;
    bool m_loaded = false;
    std::shared_ptr<ASMDB_DIE> m_die;
    std::shared_ptr<ASMDB_DIRT> m_dirt;
};

// ---- hard resources of a part (devstore_dev_resources.cpp) ----
// DEV_PART_MANAGER::get_device_resource_count_of: the count of the part's device ("hps_cores" for
// DEV_RESOURCE_CPU_CORE; a negative "hps_cores" says that the device data have none); -1 when the
// catalogue has none: an unknown part, such a device, another resource.
// ---- end of the hard resources of a part ----
