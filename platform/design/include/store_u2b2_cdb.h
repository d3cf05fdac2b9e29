// Port-map library: the mapping of a partition's atom ports to device ports, kept as a model of
// each state; the process-wide configuration manager and port-map interface.
//
// Stand-in model: a port-map database maps (atom id, port name) to a physical port text, separately
// for map types 0 and 1. A text holds the logical port's values separated by blanks; a routing text
// may go on after a blank-separated "|" with further physical ports that the term has to reach (read
// by the timing utility, not values of the port). A mapping model holds the partition's port-map database and
// its location map (atom id -> U2B2_COORD, ascending ids); both are stored in one archive frame of the
// model's kind. The configuration manager keeps one location per atom id below its atom-netlist size (an atom
// without location gives U2B2_COORD(), all -1); its calls are locked. The configuration manager and the
// port-map interface are process-wide singletons; each exists from its creation to its destruction.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core_ksym.h"
#include "core_ktl.h"
#include "devstore_dbcm.h"
#include "store_kdb.h"

class CDB_ATOM_NETLIST;
class CDB_CHIP_DB_ENTRY;
class DBCM_CHIP;

class CDB_ATOM_ITERM;
class CDB_ATOM_OTERM;

// Map types: timing TLP entries (0) and the routing of partition outputs (1).
enum U2B2_PORT_MAP_TYPE_ENUM : int { U2B2_PORT_MAP_TYPE_TIMING = 0, U2B2_PORT_MAP_TYPE_ROUTING = 1 };

class U2B2_PORT_MAP_DB {
  public:
    using KEY = std::pair<int, std::string>;  // atom id, port name

    void set(int type, const KEY& key, const std::string& physical_port) {
        m_maps.at(type)[key] = physical_port;
    }
    // The same, quicker for keys that come in ascending order.
    void set_next(int type, KEY key, std::string physical_port);
    // The stored text of the key; "" when unmapped.
    std::string get(int type, const KEY& key) const;
    // The values of the logical port in the map type, in text order; none when unmapped.
    std::vector<std::string> get(const KEY& port, U2B2_PORT_MAP_TYPE_ENUM type) const;
    bool empty() const { return m_maps[0].empty() && m_maps[1].empty(); }
    size_t size(int type) const { return m_maps.at(type).size(); }
    // The entries of the type in key order.
    const std::map<KEY, std::string>& entries(int type) const { return m_maps.at(type); }
    // Removes every entry of both types.
    void reset();
    // Gives the entries of both types the new atom ids of the map (old id -> new id). An empty map
    // changes nothing; an entry whose id has no mapping is kept under its id when keep_unmapped is
    // set and dropped otherwise.
    void remap_atom_ids(const KTL_HASH_LITE<int, int>& atom_id_map, bool keep_unmapped);
    // Copies into target the entries (both types) of the netlist's own atoms (traversal LOCAL);
    // target's entries of the same keys are replaced.
    void filter(const CDB_ATOM_NETLIST& netlist, U2B2_PORT_MAP_DB& target) const;
    // Adds the entries of both types of source; an entry of source replaces one of the same key.
    void merge(const U2B2_PORT_MAP_DB& source);
    // Runs f(0) ... f(count - 1), possibly side by side, and returns once all have run.
    using FOR_EACH = std::function<void(size_t count, const std::function<void(size_t)>& f)>;
    // Takes the sources in order: while this database is empty it becomes a copy of the source (its
    // relocation record too), after that the source is merged; the same result as one after the
    // other. The sources' entries are copied side by side through for_each, then moved in.
    void copy_or_merge(const std::vector<const U2B2_PORT_MAP_DB*>& sources, const FOR_EACH& for_each);
    // Moves the maps onto the atoms of the netlist (a clone's atoms then use the physical ports of
    // their own region): a physical port "<block>_X<x>_Y<y>_N<z>.<pin>" of a placed atom of the netlist
    // (traversal LOCAL) takes the site of the atom's location on the current device's die; other
    // ports, atoms the netlist does not have, unplaced atoms and sites the die does not know keep
    // theirs. The netlist is recorded.
    void relocate_portmap(const CDB_ATOM_NETLIST* netlist);
    const CDB_ATOM_NETLIST* get_relocated_netlist() const { return m_relocated_onto; }
    size_t get_num_relocations() const { return m_num_relocations; }
    // The port maps of the project database: those of the process's port-map interface; null while
    // there is no interface.
    static U2B2_PORT_MAP_DB* read_from_pdb();
    // The entries of the type in key order, after a header line: "u2b2 port map <type> part <part>"
    // (part -1 without a device); one line "<atom id> <port> <physical port>" per entry.
    void debug_dump(std::ostream& out, int type, const DBCM_CHIP* device) const;
    // Statistics, one line each: "u2b2 port map entries <total>", "  timing (type 0) <count>",
    // "  routing (type 1) <count>", "  relocations <count>".
    void dump_stats(std::ostream& out) const;

  private:
    std::array<std::map<KEY, std::string>, 2> m_maps;
    const CDB_ATOM_NETLIST* m_relocated_onto = nullptr;
    size_t m_num_relocations = 0;
};

using U2B2_LOGICAL_PORT = U2B2_PORT_MAP_DB::KEY;

// The port-map database seen through the configuration-bit data of a device: a routing (type 1) text
// "<block>_X<x>_Y<y>_N<z>.<pin>" names the port <pin> of the device's intent instance at (x, y, z).
class U2B2_PORT_MAP_CONTAINER {
  public:
    // Both are borrowed; either may be null (then no port resolves).
    U2B2_PORT_MAP_CONTAINER(const U2B2_PORT_MAP_DB* db, const DBCM_DEVICE* device)
        : m_db(db), m_device(device) {}
    // The port handles of the logical port's entries in the map type, in order; an entry the data
    // cannot resolve gives none.
    std::vector<DBCM_PORT_HANDLE> get(const U2B2_LOGICAL_PORT& port, U2B2_PORT_MAP_TYPE_ENUM type) const;
    // The port handle a stored text names; an invalid handle for a text that is no site and pin, a site
    // without intent instance or a pin the instance lacks.
    DBCM_PORT_HANDLE storage_to_value(const std::string& text) const;

  private:
    const U2B2_PORT_MAP_DB* m_db;
    const DBCM_DEVICE* m_device;
};

// The logical port of a term: its atom's id and the port's name, "i<port type>.<literal>" for an
// input term, "o<port type>.<literal>" for an output term.
class U2B2_LOGICAL_PORT_FACTORY {
  public:
    static U2B2_PORT_MAP_DB::KEY create(const CDB_ATOM_ITERM* term);
    static U2B2_PORT_MAP_DB::KEY create(const CDB_ATOM_OTERM* term);
};

// A placed location: three coordinates and a layer.
struct U2B2_COORD {
    int32_t x = -1;
    int32_t y = -1;
    int32_t z = -1;
    int32_t layer = -1;
    friend bool operator==(const U2B2_COORD&, const U2B2_COORD&) = default;
};

class U2B2_MAPPING_MODEL : public KDB_MODEL {
  public:
    static const std::string s_model_type_string;  // "u2b2_mapping"
    using LOCATION_MAP = std::map<int, U2B2_COORD>;
    explicit U2B2_MAPPING_MODEL(const KDB_PATH& path) : KDB_MODEL(path, s_model_type_string) {}

    // The partition's port-map database.
    U2B2_PORT_MAP_DB& get_port_map_db() { return m_port_map_db; }
    const U2B2_PORT_MAP_DB& get_port_map_db() const { return m_port_map_db; }
    // The partition's atom locations by atom id.
    LOCATION_MAP& get_location_map() { return m_locations; }
    const LOCATION_MAP& get_location_map() const { return m_locations; }

  private:
    U2B2_PORT_MAP_DB m_port_map_db;
    LOCATION_MAP m_locations;
};

class U2B2_MAPPING_MODEL_HANDLER : public KDB_MODEL_HANDLER {
  public:
    std::string name_of_handled_type() const override;
    std::string get_type_extension() const override;  // "u2b2"
    KDB_MODEL* create_new_model(const KDB_PATH& path) const override;
    KDB_MODEL* read_model_from_file(const KDB_PATH& path, const KDB_FILE& file) const override;
    bool write_model_to_file(KDB_MODEL* model, const KDB_FILE& file, bool flag) const override;
};

class U2B2_CFG_DB_MANAGER {
  public:
    // Creates the process's manager (one that exists is kept); the flag is kept with it.
    static U2B2_CFG_DB_MANAGER* create_instance(bool flag);
    // The manager, or null.
    static U2B2_CFG_DB_MANAGER* get_instance();
    static void destroy_instance();

    bool get_create_flag() const { return m_flag; }

    // Sets the number of atom ids the manager keeps locations for; locations of ids at or above the
    // new size are dropped.
    void set_atom_netlist_size(size_t size);
    size_t get_atom_netlist_size() const;
    // Stores the atom's location; false (nothing stored) for an id outside the atom-netlist size.
    bool set_location(int atom_id, const U2B2_COORD& location);
    // The atom's location, U2B2_COORD() when it has none; the flag is accepted for callers that pass
    // one.
    U2B2_COORD get_location(int atom_id, bool flag) const;
    // Number of atoms with a location.
    size_t num_locations() const;
    // The device information the manager works with (recorded; null clears it).
    void set_device_info(const void* info);
    int get_device_info_calls() const { return m_device_info_calls; }

  private:
    explicit U2B2_CFG_DB_MANAGER(bool flag);
    bool m_flag;
    const void* m_device_info = nullptr;
    int m_device_info_calls = 0;
    struct LOCATIONS;
    std::shared_ptr<LOCATIONS> m_locations;
};

class U2B2_PORT_MAP_INTERFACE {
  public:
    // The process's interface, created on first use.
    static U2B2_PORT_MAP_INTERFACE* get_instance();
    static bool exists();
    static void destroy_instance();
    // The project database's port maps, kept by the interface.
    U2B2_PORT_MAP_DB& get_port_map_db() { return m_port_map_db; }

  private:
    U2B2_PORT_MAP_DB m_port_map_db;
};

// The check that the chip's routing network reaches what the netlist connects. Stand-in model: the
// routing is complete when the chip entry (may be null) holds routing and an atom netlist, and every
// net of the routing that starts at an output term of an atom of the netlist (traversal LOCAL) ends,
// somewhere in its tree (across stitches), at every input term that term drives; a net whose driver
// the netlist does not have is incomplete. Every run is recorded for tests.
class U2B2_RE_NETWORK_CHECKER {
  public:
    explicit U2B2_RE_NETWORK_CHECKER(const CDB_CHIP_DB_ENTRY* chip) : m_chip(chip) {}
    // Whether the routing is complete; routed asks for the check of a routed snapshot.
    bool work(bool routed);

    static int get_num_runs();
    static bool last_run_was_routed();
    static void reset_runs();

  private:
    const CDB_CHIP_DB_ENTRY* m_chip;
};

// The registry of the port-map modules loaded for a compile. Stand-in model: created on demand (tests);
// unregistering its modules is counted.
class U2B2_MODULE_REGISTRY {
  public:
    // The registry, or null when none was created.
    static U2B2_MODULE_REGISTRY* get_instance();
    static U2B2_MODULE_REGISTRY* create_instance();
    static void destroy_instance();

    void unregister_modules() { ++m_unregistrations; }
    int get_unregistrations() const { return m_unregistrations; }

  private:
    U2B2_MODULE_REGISTRY() = default;
    int m_unregistrations = 0;
};

// The attribute-coverage check of a configuration-bit chip. Stand-in model: the check finds nothing
// and posts nothing; each run (the chip, the symbol texts given to work, whether post was called) is
// recorded for tests when the object is destroyed.
class U2B2_ATTRIBUTE_COVERAGE_CHECK_OP {
  public:
    explicit U2B2_ATTRIBUTE_COVERAGE_CHECK_OP(DBCM_CHIP* chip) : m_chip(chip) {}
    ~U2B2_ATTRIBUTE_COVERAGE_CHECK_OP();
    U2B2_ATTRIBUTE_COVERAGE_CHECK_OP(const U2B2_ATTRIBUTE_COVERAGE_CHECK_OP&) = delete;
    U2B2_ATTRIBUTE_COVERAGE_CHECK_OP& operator=(const U2B2_ATTRIBUTE_COVERAGE_CHECK_OP&) = delete;

    // Checks the block types named by the symbols.
    void work(const std::vector<KSYM>& block_types);
    // Posts the findings.
    void post();

    struct RUN {
        DBCM_CHIP* chip = nullptr;
        std::vector<std::string> block_types;
        bool posted = false;
    };
    static std::vector<RUN> get_runs();
    static void reset_runs();

  private:
    RUN m_run;
    DBCM_CHIP* m_chip;
};

// The port-map director: rebuilds the chip entry's configuration-block data. Stand-in model: each run is
// recorded with its entry and routed flag. A routed run maps, as routing (type 1) in the configuration
// bundle's base port-map database, every partition output the entry's routing carries: the output
// term of an atom of a black box's child netlist whose routed net reaches an input term of an atom of
// another netlist maps to the current die's name of the first routing element of the net (nothing
// without a bundle, a die with routing data, or routing in the entry).
struct U2B2_DIRECTOR_ARGS {
    bool routed = false;
    static U2B2_DIRECTOR_ARGS get_default_args();
};

class U2B2_DIRECTOR {
  public:
    U2B2_DIRECTOR(CDB_CHIP_DB_ENTRY* chip_entry, const U2B2_DIRECTOR_ARGS& args)
        : m_chip_entry(chip_entry), m_args(args) {}
    bool work();

  private:
    CDB_CHIP_DB_ENTRY* m_chip_entry;
    U2B2_DIRECTOR_ARGS m_args;
};
struct U2B2_DIRECTOR_RUN {
    CDB_CHIP_DB_ENTRY* chip_entry;
    bool routed;
};
std::vector<U2B2_DIRECTOR_RUN> u2b2_get_director_runs();
void u2b2_clear_director_runs();

// ---- timing utility ----
class CDB_ATOM_NODE;

// The timing model's view of a family's atoms. Stand-in model: a register's data input is a wire LUT
// when it is driven by a router-created wire (a logic cell with node flag byte 0x10).
class U2B2_TIMING_UTIL {
  public:
    // A new utility for the base family (the caller deletes it).
    static U2B2_TIMING_UTIL* create_util(int base_family);
    // The same for the base family of the chip entry (the caller deletes it); null without an entry.
    static U2B2_TIMING_UTIL* create_util(const CDB_CHIP_DB_ENTRY* chip);
    bool is_wire_lut_register(const CDB_ATOM_NODE* atom) const;
    // The port handles of the physical ports the input term has to reach, resolved on the device of
    // the configuration-bit bundle: those of the term's routing (type 1) values, the first value first,
    // then those of the ports after its text's "|". Texts that resolve to no port are left out; none
    // without a database, a bundle or a term.
    std::vector<DBCM_PORT_HANDLE> get_iterm_port_handles(const U2B2_PORT_MAP_DB* db,
                                                         const CDB_ATOM_ITERM* iterm) const;
    int get_base_family() const { return m_family; }

  private:
    explicit U2B2_TIMING_UTIL(int family) : m_family(family) {}
    int m_family;
};
