// The collector every fitter report panel runs on: what the panels need of the compile (namespace,
// chip entry, atom netlist, device, families, part, used-resource counts, I/O utility), gathered once,
// and what panels create on the way (RAM estimator, logical memories, die data loaded here).
#pragma once

#include <ctime>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cmp_kcu_facade.h"
#include "core/rpt_table_kit.h"
#include "store_cdb_atom.h"
#include "store_cdb_mgr.h"
#include "store_cut.h"
#include "store_rdb.h"

struct RPT_DEVICE_INFO;
class RPT_LOGICAL_MEMORY;
class RUTIL_RAM_ESTIMATOR;
struct RPT_USAGE_SUMMARY_COUNTS;
class RPT_ELEMENT_USAGE_MAP;
struct RPT_RAM_ROW;
struct RPT_PLL_COUNTER_ATTRIBUTES;
// (element symbol name in lower case, parameter name) -> category text of the transceiver tables.
using RPT_ATTR_CAT_TABLE = std::map<std::pair<std::string, std::string>, std::string>;

class RPT_COLLECTOR {
  public:
    RPT_COLLECTOR(CMP_FACADE* facade, RPT_DEVICE_INFO* device_info, CUT_RPT_REPORT_MODE mode);
    ~RPT_COLLECTOR();
    RPT_COLLECTOR(const RPT_COLLECTOR&) = delete;
    RPT_COLLECTOR& operator=(const RPT_COLLECTOR&) = delete;

    // The mode given while INI rpt_bbic_report_mode is on, else DEFAULT.
    CUT_RPT_REPORT_MODE get_report_mode() const;

    // Loads the die's routing and placement data that are missing (routing not when basic-info
    // boolean 25 is set); remembers what it loaded.
    void ensure_route_and_place_loaded();
    // Unloads what ensure_route_and_place_loaded loaded.
    void unload_route_and_place_if_loaded_here();
    // The device's basic-info boolean; false when the device has none.
    bool get_device_bool(int basic_info_bool) const;

    CMP_FACADE* get_facade() const { return m_facade; }
    HDB_NAMESPACE* get_namespace() const { return m_namespace; }
    CDB_CHIP_DB_ENTRY* get_chip() const { return m_cdb_chip; }
    CDB_ATOM_NETLIST* get_atom_netlist() const { return m_atom_netlist; }
    DEV_DEVICE* get_device() const { return m_dev_device; }
    DEV_FAMILY_ENUM get_base_family() const { return m_base_device_family; }
    DEV_FAMILY_ENUM get_user_family() const { return m_user_device_family; }
    DEV_PART_ENUM get_part() const { return m_part; }
    bool has_no_routing_information() const { return m_no_routing_information; }
    bool routing_loaded_here() const { return m_routing_loaded_here; }
    bool placement_loaded_here() const { return m_placement_loaded_here; }
    const CUT_ATOM_IO* get_io_util() const { return m_io_util.get(); }
    bool use_new_pin_delays() const { return m_new_pin_delays; }
    const RPT_DEVICE_INFO* get_device_info() const { return m_device_info; }
    const std::vector<RPT_LOGICAL_MEMORY*>& get_memory_list() const { return m_memory_list; }

    // ---- usage records and rows ----
    void set_usage(RPT_USAGE_RECORD& record, const std::string& label, int used, DEV_ELEMENT_ENUM element,
                   bool allow_exceeding) const;
    void set_usage_from_counter(RPT_USAGE_RECORD& record, const std::string& label,
                                DEV_ELEMENT_ENUM element) const;
    void set_usage_with_element_label(RPT_USAGE_RECORD& record, int used, DEV_ELEMENT_ENUM element) const;
    void set_usage_from_counter_with_element_label(RPT_USAGE_RECORD& record, DEV_ELEMENT_ENUM element) const;
    void set_transceiver_usage(RPT_USAGE_RECORD& record, DEV_ELEMENT_ENUM element, bool user_channels) const;
    // Null when there is nothing to show and the row is not shown always.
    RDB_TABLE_ROW* new_usage_row(const std::string& label, int used, int available, bool separate_percentage,
                                 bool show_always) const;
    RDB_TABLE_ROW* new_usage_row_from_record(const RPT_USAGE_RECORD& record) const;

    // Sorts the rows below the title row by the texts of the titled column (stable: equal texts keep
    // their order). Not re-entrant: the column is process-wide while a sort runs.
    static void sort_table_by_column(RDB_TABLE_OBJECT* table, const std::string& title);
    static bool compare_rows_by_sort_column(const RDB_TABLE_ROW* row1, const RDB_TABLE_ROW* row2);

    // ---- global signals and clock regions ----
    bool node_feeds_global(const CDB_ATOM_NODE* node) const;
    // RDB_YES or RDB_NO by node_feeds_global.
    std::string get_global_yes_no(const CDB_ATOM_NODE* node) const;
    bool oterm_feeds_global(const CDB_ATOM_OTERM* oterm) const;
    bool clkbuf_output_feeds_global(const CDB_ATOM_OTERM* oterm) const;
    // Adds to the counters the global kinds and clock regions the source's outputs reach.
    void count_used_clock_regions(const DEV_DEVICE* device, const CDB_ATOM_NODE* source, int& kind5,
                                  int& lclk, int& fclk, int& kind8, int& pclk, bool no_locations) const;

    // ---- the resource usage summary ----
    // Panel 4; the flag lets the clock-region counts trust routing. Null without a current device.
    RDB_OBJECT* collect_resource_usage_summary_alm_based(bool flag);
    // Recount the filed summary's register and wire-LUT rows and rewrite their values in place. The atom
    // statistics of the netlist for the base family, when given, serve both instead of fresh ones.
    void update_register_rows(RDB_TABLE_OBJECT* table, const CUT_RPT_ATOM_STATS* stats = nullptr) const;
    void update_wire_lut_rows(RDB_TABLE_OBJECT* table, const CUT_RPT_ATOM_STATS* stats = nullptr) const;

    // Panel 67: the high-speed and low-power split of the tiles; the rows only on a family with tile
    // power settings and with routing.
    RDB_TABLE_OBJECT* collect_hslp_summary();
    void add_tile_power_rows(RDB_TABLE_OBJECT* table) const;

    // ---- routing usage and partial-reconfiguration crosstalk ----
    // Panel 60; null without routing.
    RDB_TABLE_OBJECT* collect_routing_usage_summary();
    RDB_TABLE_OBJECT* build_routing_usage_table(const RPT_ELEMENT_USAGE_MAP& usage,
                                                const std::vector<uint32_t>& tracked_counts,
                                                bool has_tracked_connections);
    // Crosstalk across PR boundaries: debug counts and the statistics file, no table.
    void collect_pr_xtalk_stats();

    // ---- I/O rule panels ----
    // Panels 34, 35, 36 from the log database's records; 37 builds nothing.
    RDB_TABLE_OBJECT* collect_io_rules_summary();
    RDB_TABLE_OBJECT* collect_io_rules();
    RDB_TABLE_OBJECT* collect_io_rules_matrix();
    RDB_TABLE_OBJECT* collect_mrvmemphy_summary();

    // ---- utilisation, region and partial-reconfiguration panels ----
    // Panels 43, 6, 7 and 8; the flag is the panel flag of the report manager.
    RDB_OBJECT* collect_entity_utilization_post_fit_alm_based(bool flag);
    RDB_OBJECT* collect_bastide_region_summary_alm_based(bool flag);
    RDB_OBJECT* collect_partial_reconfiguration_summary_alm_based(bool flag);
    RDB_OBJECT* collect_partition_summary_alm_based(bool flag);
    RDB_OBJECT* collect_region_usage_summary_table(CMP_FACADE* facade, bool routing,
                                                   CUT_RPT_REPORT_MODE mode);
    RDB_OBJECT* collect_pr_statistics_table(CMP_FACADE* facade, bool routing, CUT_RPT_REPORT_MODE mode);
    RDB_OBJECT* collect_partition_statistics_table(CMP_FACADE* facade, bool routing,
                                                   CUT_RPT_REPORT_MODE mode);
    // Panels 5, 70 and 71.
    RDB_OBJECT* collect_region_constraints();
    RDB_TABLE_OBJECT* collect_dangling_pr_boundary_ports();
    RDB_TABLE_OBJECT* collect_pr_pof_id_summary();
    // Panel 68: one table per partition with a read-only database model, filed into the folder.
    void collect_preserved_assignments(RDB_FOLDER_OBJECT* folder, const std::string& creator_module);

    // ---- device settings panels ----
    // Panels 64 and 65.
    RDB_TABLE_OBJECT* collect_device_options();
    RDB_TABLE_OBJECT* collect_operating_settings_and_conditions();

    // ---- messages and DSP panels ----
    // Panel 69: the messages of the stage whose folder is given (may be null).
    RDB_EMBEDDED_OBJECT* collect_messages(RDB_FOLDER_OBJECT* folder);
    // Panels 57, 58 and 59, as the report utility builds them.
    RDB_OBJECT* collect_dsp_block_summary();
    RDB_OBJECT* collect_dsp_block_detail();
    RDB_OBJECT* collect_fp_dsp_block_detail();

    // ---- pin tables and migration devices ----
    // Panels 9, 10 and 11: the input, output and bidirectional pins, sorted by name.
    RDB_TABLE_OBJECT* collect_input_pins();
    RDB_TABLE_OBJECT* collect_output_pins();
    RDB_TABLE_OBJECT* collect_bidir_pins();
    // The output-enable source and group cells of an output or bidirectional pin (the caller sets both
    // to "-" first).
    void get_output_enable_source_and_group(const CDB_ATOM_NODE* atom, std::string& source,
                                            std::string& group) const;
    // Panel 13: the all-package-pins table, writing the pin-out file; null without a device, without
    // migration information on the families 15 and 50, or when the part keeps its pin-out hidden.
    RDB_OBJECT* collect_all_package_pins();
    // Panel 2: the pin-out file's place; null without a device or routing, or when hidden.
    RDB_OBJECT* collect_pinout_file();
    // Panel 14; null without migration devices.
    RDB_TABLE_OBJECT* collect_migration_devices();
    // The chip entry's targeted migration devices, copied.
    std::set<std::string> get_migration_device_names() const;
    bool has_migration_devices() const;
    bool has_migration_pin_ids() const;
    // The migration pin ID of the pin's package pin; the text of RDB_UNASSIGNED without one.
    std::string get_migration_pin_id_text(const CDB_ATOM_NODE* atom) const;
    // ---- I/O standard, power and ground tables ----
    // Panel 26: the I/O standards of the placed pins; null when no pin was counted.
    RDB_TABLE_OBJECT* collect_io_standards();
    // Panels 29 and 30: usage and currents of the I/O VCC and GND groups; null when no pin was counted.
    RDB_TABLE_OBJECT* collect_io_vcc();
    RDB_TABLE_OBJECT* collect_io_gnd();
    // Panels 31 and 32: the pins of each group; never null.
    RDB_TABLE_OBJECT* collect_io_vcc_group();
    RDB_TABLE_OBJECT* collect_io_gnd_group();
    // Panel 33: the placed pins on dedicated input pads; never null.
    RDB_TABLE_OBJECT* collect_dedicated_inputs_io();
    // Panel 27: the default output load and termination of each standard of the device; never null.
    RDB_TABLE_OBJECT* collect_tco_load();
    // ---- I/O bank usage ----
    // Panel 12: usage and voltages per bonded or special I/O bank; null for base family 48 without banks.
    RDB_TABLE_OBJECT* collect_io_bank_usage();
    // ---- non-socket pin mapping ----
    // Panel 3: the package pins' counterparts on the other parts of a non-socket migration chain; never
    // null, empty (no title row) without such migration.
    RDB_TABLE_OBJECT* collect_nonsocket_pin_mapping();

    // ---- delay chains ----
    // Appends the delay-chain attributes of the current device in column order.
    void get_delay_chain_attributes(std::vector<unsigned>& attributes) const;
    // Appends the delay-chain table's titles (name, pin type, one per chain); nothing without chains.
    void add_delay_chain_titles(std::vector<std::string>& titles, DEV_FAMILY_ENUM user_family) const;
    // Appends a pin's cells under those titles; nothing when the device lists no chains.
    void add_delay_chain_row(const CUT_ATOM_IO* cut_io, const CDB_ATOM_NODE* atom,
                             std::vector<std::string>& row) const;
    // Panel 44: the delay-chain settings of the pins, in netlist order; never null.
    RDB_TABLE_OBJECT* collect_delay_chain();
    // Panel 46: the fan-outs the input pins reach through a pad-to-core delay chain; null unless the
    // device has more than one such chain.
    RDB_TABLE_OBJECT* collect_pad_to_core_fanout();
    // ---- control signal and memory tables ----
    // Panel 47: never null (in BBIC mode an empty table with the BBIC footer).
    RDB_TABLE_OBJECT* collect_control_signals();
    // Panel 52; null without a current device or its basic information.
    RDB_OBJECT* collect_logical_memories();
    // The cells of one logical memory row, in the order of rpt_logical_memory_titles.
    void add_logical_memory_row(std::vector<std::string>& cells, const RPT_RAM_ROW& row,
                                const std::string& locations, DEV_FAMILY_ENUM base_family,
                                const DEV_DEVICE* device) const;
    // Panel 53: the least used physical RAM locations; never null.
    RDB_OBJECT* collect_physical_memories();
    // Panel 54: the initial contents of the initialised RAM and ROM blocks gathered into the memory
    // list, then one memory object per logical memory, in list order (the caller files them).
    void collect_memory_content();
    std::vector<RDB_OBJECT*> make_memory_content_panels();
    // The memory of the name in the list; with create, a missing one is appended.
    RPT_LOGICAL_MEMORY* find_logical_memory(HDB_INSTANCE_NAME* name, bool create);
    void copy_memory_content(RPT_LOGICAL_MEMORY* memory, RDB_MEMORY_OBJECT* object, unsigned depth,
                             unsigned width);
    // ---- global signals, high fan-out signals, LVDS tables ----
    // Panel 49 from the early detail table: checks its global buffer names (BBIC: empties it), then
    // builds the summary (null when the object is not a table).
    void check_global_signal_details(RDB_OBJECT* detail);
    RDB_TABLE_OBJECT* collect_global_and_other_fast_signals(RDB_OBJECT* detail);
    static void fill_global_summary_by_clock_region(const RDB_TABLE_OBJECT& detail,
                                                    RDB_TABLE_OBJECT& summary);
    static void fill_global_summary_by_promotion(const RDB_TABLE_OBJECT& detail, RDB_TABLE_OBJECT& summary);
    // Panel 50: never null.
    RDB_TABLE_OBJECT* collect_non_global_high_fan_out_signals();
    // Whether two pins of the current device's package have different trace delays.
    bool has_distinct_pin_trace_delays() const;
    // Panels 20, 21 and 22: one row per SERDES channel of the table's DPA mode; null without one.
    RDB_TABLE_OBJECT* collect_lvds_receiver();
    RDB_TABLE_OBJECT* collect_dpa_lvds_receiver();
    RDB_TABLE_OBJECT* collect_lvds_transmitter();
    // Append the titles; false (nothing appended, a debug line) when the device has no such table.
    bool add_lvds_titles(std::vector<std::string>& titles) const;
    bool add_dpa_lvds_titles(std::vector<std::string>& titles) const;
    // The source of the atom's input of the port type: the driver's name, RDB_VCC, RDB_GND or RDB_NONE.
    std::string get_lvds_port_source_text(const CDB_ATOM_NODE* atom, int port_type) const;
    // Panels 23 and 24: the trace delay each LVDS channel's board trace should add, by PLL group, with
    // each group's gain; never null.
    RDB_TABLE_OBJECT* collect_lvds_package_skew_compensation_rx();
    RDB_TABLE_OBJECT* collect_lvds_package_skew_compensation_tx();
    // Appends the channel's row (pin, addition) and updates the group's reference or offset extremes.
    RDB_TABLE_OBJECT* add_package_skew_row(const CDB_ATOM_NODE* atom, const CDB_ATOM_NODE* ref_atom,
                                           RDB_TABLE_OBJECT* table, bool is_rx, bool is_tx, int& ref_delay,
                                           int& ref_total, int& max_offset1, int& min_offset1,
                                           int& max_offset2, int& min_offset2);

    // The RAM estimator made by the logical memory table (null until then).
    const RUTIL_RAM_ESTIMATOR* get_ram_estimator() const { return m_ram_estimator; }

    // ---- PLL tables ----
    // Panel 42: one block of (label, value) rows per PLL atom of types 95, 248, 289 and 372, in walk
    // order; never null.
    RDB_OBJECT* collect_pll_and_counter_summary();
    void add_iopll_usage_rows(CDB_ATOM_NODE* atom, RDB_TABLE_OBJECT* table);
    void add_compensated_iopll_usage_rows(CDB_ATOM_NODE* atom, RDB_TABLE_OBJECT* table);
    void add_fabric_pll_usage_rows(CDB_ATOM_NODE* atom, RDB_TABLE_OBJECT* table);
    // The rows of one output counter in use: of an I/O PLL of type 95 or 248, of an I/O PLL of types
    // 289 and 372 (with its delay chains), of a CMU fPLL (division as high and low count).
    void add_pll_output_counter_rows(CDB_ATOM_NODE* atom, RDB_TABLE_OBJECT* table,
                                     const RPT_PLL_COUNTER_ATTRIBUTES& attributes, uint16_t counter);
    void add_pll_output_counter_rows_with_delay_chain(CDB_ATOM_NODE* atom, RDB_TABLE_OBJECT* table,
                                                      const RPT_PLL_COUNTER_ATTRIBUTES& attributes,
                                                      uint16_t counter);
    void add_cmu_fpll_output_counter_rows(CDB_ATOM_NODE* atom, RDB_TABLE_OBJECT* table, unsigned frequency,
                                          unsigned duty_cycle, unsigned phase_shift, unsigned division,
                                          unsigned ph_mux_prst, unsigned prst, uint16_t counter);
    // Panel 45: the delay chain settings of the I/O PLLs of types 248 and 372; never null.
    RDB_OBJECT* collect_pll_delay_chain();
    void add_pll_delay_chain_rows(CDB_ATOM_NODE* atom, RDB_TABLE_OBJECT* table);
    void add_pll_counter_delay_chain_rows(CDB_ATOM_NODE* atom, RDB_TABLE_OBJECT* table, unsigned frequency,
                                          uint16_t counter);
    // ---- DLL, DQ and DQS, clock delay control, transceiver reconfiguration and PLL usage ----
    // Panels 17, 19, 18: the log database's records of the panel's kind; null when the panel's skip
    // switch is on or there is none.
    RDB_OBJECT* collect_dll_summary();
    RDB_OBJECT* collect_dq_summary();
    RDB_OBJECT* collect_dqs_summary();
    // Panel 25; null without a clock delay control block.
    RDB_OBJECT* collect_clk_delay_ctrl();
    // Panel 66; null without a reconfiguration cell record.
    RDB_OBJECT* collect_reconfig_summary();
    // Panels 15 and 16: a heading row only, never null.
    RDB_OBJECT* collect_pll_summary();
    RDB_OBJECT* collect_pll_usage();

    // ---- transceiver parameter tables ----
    // Panels 38 to 41: the header row and a row group per selected atom; never null.
    RDB_OBJECT* collect_mz_tvl_rx();
    RDB_OBJECT* collect_mz_tvl_tx();
    RDB_OBJECT* collect_ve3_xcvr();
    RDB_OBJECT* collect_mz_tx_pll();
    // The row group of the selected atom in its cluster of the kind, ended by a blank row; the panel's
    // cluster utility is given (nothing without one).
    void add_transceiver_cluster_rows(RDB_TABLE_OBJECT* table, const CDB_ATOM_NODE* atom,
                                      HINF_CLUSTER_TYPE_ENUM kind, const RPT_ATTR_CAT_TABLE& categories,
                                      const CUT_HSSI_NETLIST_UTIL* util);
    // The element heading, name, location and the basic and advanced parameters of the atom.
    void add_transceiver_block_rows(const CDB_ATOM_NODE* atom, RDB_TABLE_OBJECT* table,
                                    const RPT_ATTR_CAT_TABLE& categories);

    // A table collector as a panel collector (the panel table holds panel collectors).
    template <RDB_TABLE_OBJECT* (RPT_COLLECTOR::*COLLECT)()>
    RDB_OBJECT* collect_table_panel() {
        return (this->*COLLECT)();
    }

  private:
    // The routing flag of panels 6, 7, 8 and 43: the panel flag, with a chip entry that has routing.
    bool routing_flag(bool flag) const;
    // The summary's walk; it also feeds the atom counter (begun by the caller) and, when given, the
    // atom statistics of the ALM-based logic rows.
    void walk_for_usage_summary(RPT_USAGE_SUMMARY_COUNTS& counts, bool estimated_clocks,
                                CUT_ATOM_COUNTER& walk_counter, CUT_RPT_ATOM_STATS* stats);
    // Walk step 1: sets up the RAM estimator for a RAM atom without a location.
    void set_up_ram_estimator_for_atom(const CDB_ATOM_NODE* atom, RPT_USAGE_SUMMARY_COUNTS& counts,
                                       time_t start);
    // Walk step 8: clock and dedicated input pins.
    void count_clock_and_dedicated_input_pin(const CDB_ATOM_NODE* atom,
                                             RPT_USAGE_SUMMARY_COUNTS& counts) const;
    void get_usage_summary_memory_block_counts(RPT_USAGE_SUMMARY_COUNTS& counts) const;
    void add_usage_summary_pin_rows(RDB_TABLE_OBJECT* table, const RPT_USAGE_SUMMARY_COUNTS& counts) const;
    void add_hps_rows(RDB_TABLE_OBJECT* table, const CUT_ATOM_COUNTER& walk_counter) const;
    void add_usage_summary_memory_rows(RDB_TABLE_OBJECT* table, const RPT_USAGE_SUMMARY_COUNTS& counts,
                                       const CUT_ATOM_COUNTER& walk_counter) const;
    void add_usage_summary_dsp_rows(RDB_TABLE_OBJECT* table, const CUT_ATOM_COUNTER& walk_counter) const;
    void add_usage_summary_iopll_rows(RDB_TABLE_OBJECT* table, const RPT_USAGE_SUMMARY_COUNTS& counts) const;
    void add_usage_summary_clock_rows(RDB_TABLE_OBJECT* table, const RPT_USAGE_SUMMARY_COUNTS& counts) const;
    void add_usage_summary_lvds_and_serdes_rows(RDB_TABLE_OBJECT* table) const;
    void add_usage_summary_transceiver_rows(RDB_TABLE_OBJECT* table,
                                            const RPT_USAGE_SUMMARY_COUNTS& counts) const;
    void add_usage_summary_closing_element_rows(RDB_TABLE_OBJECT* table) const;
    void count_cdr_pll_workaround_atoms(RPT_USAGE_RECORD& record,
                                        const RPT_USAGE_SUMMARY_COUNTS& counts) const;
    void add_interconnect_usage_rows(RDB_TABLE_OBJECT* table) const;
    // An E-row, only when the device offers the element with a count.
    void add_element_row_if_offered(RDB_TABLE_OBJECT* table, int number) const;
    // stats: the walk's atom statistics, given for the ALM-based logic rows.
    void add_usage_summary_logic_rows(RDB_TABLE_OBJECT* table, RPT_USAGE_SUMMARY_COUNTS& counts,
                                      const CUT_ATOM_COUNTER& walk_counter,
                                      const CUT_RPT_ATOM_STATS* stats) const;
    // Where atom locations come from (placement, clustering, else estimated); whether counts are
    // estimates.
    bool choose_atom_locations(CUT_RPT_ATOM_LOCATIONS& locations, bool& clustered) const;
    int wire_lut_count(const CUT_RPT_ATOM_STATS& stats) const;
    // The ALM-based logic block; the I/O register count, -1 without a device.
    int add_alm_based_logic_rows(RDB_TABLE_OBJECT* table, const CUT_RPT_ATOM_STATS& stats) const;
    void add_alm_rows(RDB_TABLE_OBJECT* table, const CUT_RPT_LOGIC_UTILIZATION& utilization,
                      int alm_capacity) const;
    void add_packing_difficulty_row(RDB_TABLE_OBJECT* table, int difficulty) const;
    void get_lab_usage(const CUT_RPT_ALE_COUNT& ale_count, std::string& label, int& count) const;
    void add_lab_logic_and_memory_rows(RDB_TABLE_OBJECT* table, const CUT_RPT_ALE_COUNT& ale_count,
                                       const RPT_USAGE_RECORD& lab_record, bool estimate) const;
    void add_combinational_alut_rows(RDB_TABLE_OBJECT* table, const CUT_RPT_ATOM_STATS& stats) const;
    void add_memory_alut_rows(RDB_TABLE_OBJECT* table, const CUT_RPT_ATOM_STATS& stats) const;
    void add_register_rows(RDB_TABLE_OBJECT* table, const CUT_RPT_ALE_COUNT& ale_count,
                           const CUT_RPT_ATOM_STATS& stats, RPT_USAGE_RECORD& record,
                           int register_capacity) const;
    void add_usage_summary_fanout_rows(RDB_TABLE_OBJECT* table, const RPT_USAGE_SUMMARY_COUNTS& counts) const;

    // The largest pin trace delay of a package, scanned once per collector.
    int max_pin_trace_delay(const DEV_PKG_INFO* package);
    // A pad's trace delay in a package: by pad from its parasitic data, else by pin id.
    int pad_trace_delay_in(const DEV_PAD* pad, int pin_id, const DEV_PKG_INFO* package) const;
    std::map<const DEV_PKG_INFO*, int> m_max_pin_trace_delays;

    CMP_FACADE* m_facade = nullptr;
    HDB_NAMESPACE* m_namespace = nullptr;
    CDB_CHIP_DB_ENTRY* m_cdb_chip = nullptr;
    CDB_ATOM_NETLIST* m_atom_netlist = nullptr;
    DEV_DEVICE* m_dev_device = nullptr;
    DEV_FAMILY_ENUM m_base_device_family = DEV_FAMILY_NONE;
    DEV_FAMILY_ENUM m_user_device_family = DEV_FAMILY_NONE;
    DEV_PART_ENUM m_part = DEV_PART_INVALID;
    // The used resources of the atom netlist, counted at the first panel that reads them.
    const CUT_ATOM_COUNTER& atom_counter() const;
    mutable CUT_ATOM_COUNTER m_atom_counter;
    mutable bool m_atom_counter_ready = false;
    bool m_no_routing_information = false;
    bool m_routing_loaded_here = false;
    bool m_placement_loaded_here = false;
    std::unique_ptr<CUT_ATOM_IO> m_io_util;
    bool m_new_pin_delays = true;
    CUT_RPT_REPORT_MODE m_report_mode = CUT_RPT_REPORT_MODE::DEFAULT;
    RUTIL_RAM_ESTIMATOR* m_ram_estimator = nullptr;  // made by the memory panels
    RPT_DEVICE_INFO* m_device_info = nullptr;
    std::vector<RPT_LOGICAL_MEMORY*> m_memory_list;
};

// The text of a pin reservation mode (0..7); a mode above 7 is an internal error.
std::string rpt_get_reserve_unused_pins_text(CDB_CHIP_DB_ENTRY::RESERVED_MODE mode);
// The on/off option of the variable at the option interface, else in the namespace's fitter settings
// section (type 21, empty name); null when neither has one.
const HDB_DERIVED_OPTION<1, 0>* rpt_get_single_option_with_fallback(
    const HDB_SECTION* ns, const HDB_OPTION_INTERFACE* option_interface, ACF_VARIABLE_TYPE_ENUM variable);
// Names of the partitions the partition statistics count (preserved at "final", from P down) and
// exclude (root-recompilable ones, from P down), appended to the list.
class KHD_DESIGN;
class KHD_PARTITION;
void rpt_collect_final_partition_names(KHD_DESIGN& design, const KHD_PARTITION& partition,
                                       std::vector<std::string>& names);
void rpt_collect_reconfigurable_partition_names(const KHD_PARTITION& partition,
                                                std::vector<std::string>& names);

// The name of a device element of the current device; "<name not available>" without one, "" without
// a current device.
std::string rpt_get_element_name(DEV_ELEMENT_ENUM element);
// True when the terminal exists and is connected.
bool rpt_iterm_is_connected(const CDB_ATOM_ITERM* iterm);
// The pin's I/O standard and its user text.
DEV_IO_STANDARD_ENUM rpt_get_pin_io_standard(const CDB_ATOM_NODE* atom);
std::string rpt_get_pin_io_standard_name(const CDB_ATOM_NODE* atom);
