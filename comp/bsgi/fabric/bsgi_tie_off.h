// Constant settings of block nodes' ports: the device's tie-off rule files or the tables compiled in,
// and the CRF fan-in default both share.
#pragma once

#include <cstdint>
#include <istream>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "bsgi/tie_off_rule.pb.h"
#include "cmp_bsg.h"

// Ties off the ports of each block node the block importer makes. The mode is chosen once, at
// construction: INI bsgi_use_mz_tie_off_manager on forces the compiled tables, off forces the rule files,
// unset gives the tables to base family 50 and the rule files to every other family. In rule-file mode
// the constructor reads every "*.pb.txt" of the device's rules folder, in ascending name order. A rule
// file is hand-edited device data: rule_files_refusal tells, before a manager is made, why the current
// device's files cannot be read, so that a caller can refuse instead of stopping the run.
class BSGI_TIE_OFF_MANAGER {
  public:
    BSGI_TIE_OFF_MANAGER();
    virtual ~BSGI_TIE_OFF_MANAGER();
    BSGI_TIE_OFF_MANAGER(const BSGI_TIE_OFF_MANAGER&) = delete;
    BSGI_TIE_OFF_MANAGER& operator=(const BSGI_TIE_OFF_MANAGER&) = delete;

    // The node's tie-offs; the operations it records go into the recipe (the caller's).
    void apply_tie_offs(BSG_NODE* node, BSG_RECIPE* recipe);
    // Unconnected-port operations with VCC for the node's ports with CRF fan-in and for its FCD-fed
    // inputs a CRF source reaches.
    void tie_off_crf_fan_in_ports(BSG_NODE* node, BSG_RECIPE* recipe);

    bool uses_mz_tables() const { return m_use_mz_tables; }
    // The rule of the block type; null when there is none.
    const BSGI::TIE_OFFS_TIE_OFF_RULE* find_rule(const std::string& block_type) const;
    // The loaded rules by block type; empty with the compiled tables.
    const std::unordered_map<std::string, BSGI::TIE_OFFS_TIE_OFF_RULE>& get_rules() const { return m_rules; }

    // The vector rules of one file cover at most this many bus indices together; more fail the file.
    static constexpr int64_t k_max_file_indices = 65536;
    // A rule file is a regular file of at most this many bytes.
    static constexpr uintmax_t k_max_file_bytes = 8u << 20;

    // Why the current device's rule files cannot be loaded, naming the folder or the file (and its line
    // where there is one) or the two files that tie off one port; "" when they can or the compiled tables
    // are used.
    static std::string rule_files_refusal();

  protected:
    // A manager of the mode that reads no rule file (tests and the rule-file fuzz target).
    explicit BSGI_TIE_OFF_MANAGER(bool use_mz_tables) : m_use_mz_tables(use_mz_tables) {}

    // The device's rules folder: the base family's device-data folder with its first "/devinfo/" turned
    // into "/not_shipped/devinfo/", then "bcm_sim_tie_offs/<base device, lower case>/". A family folder
    // without "/devinfo/" names none: the internal error of a missing folder.
    static std::string get_rules_folder();
    void load_rule_files(const std::string& folder);
    // The file's rules into the map; internal error naming the file when it does not parse or its
    // vectors cover too many indices.
    void parse_rule_file(std::istream& is, const std::string& file_name);
    // The new rule's ports, then its vectors, after the stored rule's own.
    void merge_rule(BSGI::TIE_OFFS_TIE_OFF_RULE* dst_rule, const BSGI::TIE_OFFS_TIE_OFF_RULE& src_rule);
    void apply_port_rule(BSG_NODE* node, const BSGI::TIE_OFFS_TIE_OFF_RULE_TIE_OFF_PORT& port_rule);
    void apply_vector_rule(BSG_NODE* node, const BSGI::TIE_OFFS_TIE_OFF_RULE_TIE_OFF_VECTOR& vector_rule,
                           BSG_RECIPE* recipe);

  private:
    bool m_use_mz_tables = false;
    std::unordered_map<std::string, BSGI::TIE_OFFS_TIE_OFF_RULE> m_rules;
};

// The ports rules mark for a net of their own, to find one that two rules mark (a second mark would be a
// broken invariant; two plain settings of a port are not: the later wins): a port rule takes every index
// of its name on every node of the block type, a vector rule its indices on the nodes of its location
// digit.
class BSGI_TIE_OFF_MARKS {
  public:
    // The rule, read from the file (a file's rules are added together).
    void add(const std::string& file, const BSGI::TIE_OFFS_TIE_OFF_RULE& rule);
    // "" or the first port two rules mark for a net of its own, naming the file or the two files.
    std::string refusal();

  private:
    struct MARK {
        size_t file;
        bool whole;
        int32_t location;
        int32_t first;
        int32_t last;
    };
    std::string clash(const MARK& a, const MARK& b, const std::string& block_type,
                      const std::string& port) const;

    std::vector<std::string> m_files;
    std::map<std::pair<std::string, std::string>, std::vector<MARK>> m_marks;
};

// One constant per whole port name. shared_net 0 marks the port "needs_separate_net".
struct BSGI_PORT_TIE_OFF {
    const char* port_name;
    int32_t setting;
    int32_t shared_net;
};

// A bit pattern over bus indices m_initial_bit..m_last_bit of a port, on nodes whose name ends in the
// digit m_location; bit 0 of m_value belongs to m_initial_bit, bits repeat every 32 indices.
class BSGI_TIE_OFF_SETTING {
  public:
    BSGI_TIE_OFF_SETTING(int32_t location, int32_t initial_bit, int32_t last_bit, const char* port_name,
                         uint32_t value, int32_t shared_net, bool override);
    virtual ~BSGI_TIE_OFF_SETTING() = default;
    BSGI_TIE_OFF_SETTING(const BSGI_TIE_OFF_SETTING&) = default;
    BSGI_TIE_OFF_SETTING& operator=(const BSGI_TIE_OFF_SETTING&) = default;

    void init_connection_settings();

    int32_t m_location;
    int32_t m_initial_bit;
    int32_t m_last_bit;
    const char* m_port_name;
    uint32_t m_value;
    int32_t m_shared_net;
    bool m_override;
    std::vector<BSG_PORT::CONNECTION_TYPE> m_bsg_connection_settings;
};

// The compiled-in tables by node type (and, for some types, base family 50 or another).
class BSGI_MZ_TIE_OFF_MANAGER {
  public:
    BSGI_MZ_TIE_OFF_MANAGER() = default;
    virtual ~BSGI_MZ_TIE_OFF_MANAGER() = default;

    void apply_tie_offs(BSG_NODE* node, BSG_RECIPE* recipe);
    void tie_off_crf_fan_in_ports(BSG_NODE* node, BSG_RECIPE* recipe);
    void apply_port_tie_offs(BSG_NODE* node, const BSGI_PORT_TIE_OFF* tie_offs, int num_tie_offs);
    void apply_setting(BSG_NODE* node, const BSGI_TIE_OFF_SETTING& setting, BSG_RECIPE* recipe);
};

// The compiled-in tables by name ("LAB-50", "LAB", ..., "CLKSW-F"), and the bit settings: the 43 single
// ones and the LVDS-tile (12) and IO-tile (31) arrays made of their copies.
struct BSGI_PORT_TIE_OFF_TABLE {
    const char* name;
    const BSGI_PORT_TIE_OFF* rows;
    int num_rows;
};
const std::vector<BSGI_PORT_TIE_OFF_TABLE>& bsgi_port_tie_off_tables();
const std::vector<const BSGI_TIE_OFF_SETTING*>& bsgi_tie_off_single_settings();
const std::vector<BSGI_TIE_OFF_SETTING>& bsgi_lvds_tile_tie_off_settings();
const std::vector<BSGI_TIE_OFF_SETTING>& bsgi_io_tile_tie_off_settings();
