/*
 * Builds report tables for entity, region and DSP block use, and fills assignment tables. The
 * usage tables walk a flattened atom netlist, which is normally reached from the facade through
 * its namespace and chip entry; the fractional entity table and some region rows are handed theirs
 * directly. Entity tables made for a folder, region tables and summary updates also leave a record
 * of the call. Those records sit in three static stores, each with its own mutex, and are read and
 * emptied through the matching get and clear methods.
 */
#include <map>
#include <mutex>

#include "cmp_kcu_facade.h"
#include "store_cdb_mgr.h"
#include "store_cut.h"
#include "store_hdb.h"
#include "store_rdb.h"

namespace {
// The mutex must be held for any access to the calls; update_summary, get_summary_updates and
// clear_summary_updates all take it.
struct SUMMARY_UPDATES {
    std::mutex mutex;
    std::vector<CUT_RPT_UTILITY::SUMMARY_UPDATE> calls;
};
SUMMARY_UPDATES& updates() {
    static SUMMARY_UPDATES u;
    return u;
}

// Kept apart from the summary updates, with its own lock, so clearing one list leaves the other
// alone.
struct ENTITY_UTILIZATION_CALLS {
    std::mutex mutex;
    std::vector<CUT_RPT_UTILITY::ENTITY_UTILIZATION_CALL> calls;
};
ENTITY_UTILIZATION_CALLS& entity_calls() {
    static ENTITY_UTILIZATION_CALLS c;
    return c;
}

// A null facade, namespace or chip entry ends the chain with a null netlist, so callers have one
// case to test.
const CDB_ATOM_NETLIST* netlist_of(const CMP_FACADE* facade) {
    const HDB_NAMESPACE* ns = facade != nullptr ? facade->get_hdb_section() : nullptr;
    CDB_CHIP_DB_ENTRY* chip = ns != nullptr ? CDB_CMP_ENTRY::get_chip_db_entry(ns) : nullptr;
    return chip != nullptr ? chip->get_atom_netlist() : nullptr;
}

// The entity table of the netlist under the name; null without a netlist or named atoms.
RDB_TABLE_OBJECT* entity_utilization_table(const CDB_ATOM_NETLIST* netlist, const std::string& table_name) {
    if (netlist == nullptr)
        return nullptr;
    int total = 0;
    std::map<std::string, int> by_instance;
    for (auto it = netlist->begin_node_list(CDB_TRAVERSE::FLATTEN); it != netlist->end_node_list(); ++it) {
        const HDB_INSTANCE_NAME* name = (*it)->get_instance_name();
        if (name == nullptr)
            continue;
        // Atoms without an instance name were skipped above and are missing from the total as
        // well.
        ++total;
        const std::string path = name->get_short_hpath();
        // Takes the part before the first '|': "cpu|alu|add" counts for "cpu". For a path without
        // '|', such as "led", the part equals the whole path, so that atom enters the total but no
        // instance row.
        const std::string top = path.substr(0, path.find('|'));
        if (!top.empty() && top != path)
            ++by_instance[top];
    }
    if (total == 0)
        return nullptr;
    RDB_TABLE_OBJECT* table = rdb_create_table(table_name);
    table->add_row(rdb_create_row({"Compilation Hierarchy Node", "Atoms", "Full Hierarchy Name"}));
    // The root row carries the total of named atoms. The rows below may add up to less, because
    // atoms directly at the top have no row of their own.
    table->add_row(rdb_create_row({"|", std::to_string(total), "|"}));
    // The map yields the instances sorted by name, which keeps the row order independent of the
    // netlist order.
    for (const auto& [instance, count] : by_instance)
        table->add_row(rdb_create_row({" |" + instance + "|", std::to_string(count), "|" + instance}));
    return table;
}

void add_entity_utilization_table(const CMP_FACADE* facade, RDB_FOLDER_OBJECT* folder,
                                  const std::string& partition) {
    if (folder == nullptr)
        return;
    // The name begins with the folder's own name. For partition "core" it ends in: for Partition
    // "core".
    std::string table_name = folder->get_name() + " " + RDB_ENTITY_RESOURCE_UTILIZATION;
    if (!partition.empty())
        table_name += " for Partition \"" + partition + "\"";
    RDB_TABLE_OBJECT* table = entity_utilization_table(netlist_of(facade), table_name);
    // A table the folder doesn't accept has no other holder, so it is deleted here.
    if (table != nullptr && !rdb_check_and_add_object_to_folder(folder, table))
        delete table;
}

// Holds the arguments of region and partial reconfiguration tables alike, in call order.
struct REGION_TABLE_CALLS {
    std::mutex mutex;
    std::vector<CUT_RPT_UTILITY::REGION_TABLE_CALL> calls;
};
REGION_TABLE_CALLS& region_calls() {
    static REGION_TABLE_CALLS c;
    return c;
}

// Compares whole path elements, not just leading characters. Prefix "cpu|alu" covers itself and
// "cpu|alu|add" but not "cpu|alu2", because the character after the prefix must be '|'. The size
// test makes sure that character exists. The prefix "|" covers the whole design.
bool below_path(const std::string& path, const std::string& prefix) {
    if (prefix == "|")
        return true;
    return path == prefix || (path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0 &&
                              path[prefix.size()] == '|');
}

// A row with its own netlist counts all atoms in it, named or not, and its paths are ignored.
// Otherwise the design's atoms are matched against the row's paths, and unnamed ones are left out.
int atoms_of_row(const CUT_RPT_UTILITY::REGION_UTILIZATION_ARGS& row, const CDB_ATOM_NETLIST* design) {
    const CDB_ATOM_NETLIST* netlist = row.netlist != nullptr ? row.netlist : design;
    if (netlist == nullptr)
        return 0;
    int atoms = 0;
    for (auto it = netlist->begin_node_list(CDB_TRAVERSE::FLATTEN); it != netlist->end_node_list(); ++it) {
        const HDB_INSTANCE_NAME* name = (*it)->get_instance_name();
        if (row.netlist != nullptr) {
            ++atoms;
            continue;
        }
        if (name == nullptr)
            continue;
        const std::string path = name->get_short_hpath();
        for (const std::string& prefix : row.short_hpaths)
            if (below_path(path, prefix)) {
                ++atoms;
                // Leaving the loop at the first match counts an atom once even if the row's paths
                // overlap, as with "cpu" and "cpu|alu".
                break;
            }
    }
    return atoms;
}

long long area_of(const std::vector<KTL::BBOX<2, int>>& rectangles) {
    long long area = 0;
    for (const KTL::BBOX<2, int>& box : rectangles)
        if (!box.is_empty())
            area += static_cast<long long>(box.high(0) - box.low(0) + 1) * (box.high(1) - box.low(1) + 1);
    return area;
}

// Stores the call first and releases the lock before the netlist is walked. A missing design
// netlist doesn't prevent the table; rows without a netlist of their own then show 0 atoms.
RDB_OBJECT* region_table(const CMP_FACADE* facade, const CUT_RPT_UTILITY::REGION_TABLE_CALL& call) {
    {
        std::lock_guard<std::mutex> lock(region_calls().mutex);
        region_calls().calls.push_back(call);
    }
    // The Mark column appears if at least one row is counted or excluded, so all rows must be
    // looked at before the heading is written.
    bool marked = false;
    for (const auto& row : call.rows)
        marked = marked || row.count || row.exclude;
    RDB_TABLE_OBJECT* table = rdb_create_table(call.title);
    std::vector<std::string> heads = {"Name", "Atoms"};
    if (call.flag)
        heads.push_back("Area");
    if (marked)
        heads.push_back("Mark");
    table->add_row(rdb_create_row(heads));
    const CDB_ATOM_NETLIST* design = netlist_of(facade);
    for (const auto& row : call.rows) {
        std::vector<std::string> cells = {row.name, std::to_string(atoms_of_row(row, design))};
        if (call.flag)
            cells.push_back(std::to_string(area_of(row.rectangles)));
        // Rows without a mark get an empty cell to stay in line with the heading. Exclusion wins
        // when both marks are set.
        if (marked)
            cells.push_back(row.exclude ? "Excluded" : row.count ? "Counted" : "");
        table->add_row(rdb_create_row(cells));
    }
    return table;
}

// Serves both DSP tables. The table is created at the first matching atom, so the result is null,
// not an empty table, when there is none.
RDB_OBJECT* dsp_detail_table(const CMP_FACADE* facade, const std::string& title, bool floating_point) {
    const CDB_ATOM_NETLIST* netlist = netlist_of(facade);
    if (netlist == nullptr)
        return nullptr;
    RDB_TABLE_OBJECT* table = nullptr;
    for (auto it = netlist->begin_node_list(CDB_TRAVERSE::FLATTEN); it != netlist->end_node_list(); ++it) {
        const CDB_ATOM_NODE* atom = *it;
        // Element 1329 marks the floating-point blocks. Comparing the test with the flag sends
        // each DSP atom to exactly one of the two tables.
        if (!atom->is_dsp() || (CUT_ATOM_COUNTER::element_of(atom) == 1329) != floating_point)
            continue;
        if (table == nullptr) {
            table = rdb_create_table(title);
            table->add_row(rdb_create_row({"Name", "Mode"}));
        }
        table->add_row(rdb_create_row(
            {CUT_RPT_UTILITY::get_atom_name(atom), floating_point ? "Floating Point" : "Fixed Point"}));
    }
    return table;
}

void record(const CUT_RPT_UTILITY::ENTITY_UTILIZATION_CALL& call) {
    std::lock_guard<std::mutex> lock(entity_calls().mutex);
    entity_calls().calls.push_back(call);
}

}  // namespace

void CUT_RPT_UTILITY::create_synthesis_entity_utilization_table(RDB_FOLDER_OBJECT* folder,
                                                                const char* partition, bool flag,
                                                                bool option) {
    // A null partition becomes the empty string, which leaves the partition suffix off the table
    // name.
    const std::string name = partition != nullptr ? partition : "";
    record({folder, name, false, flag, option});
    add_entity_utilization_table(m_facade, folder, name);
}

// Builds the same table as the plain synthesis variant. The difference lies in the record, whose
// third field is true here, with the flag fixed to true.
void CUT_RPT_UTILITY::create_preserved_synthesis_entity_utilization_table(RDB_FOLDER_OBJECT* folder,
                                                                          const std::string& partition,
                                                                          bool option) {
    record({folder, partition, true, true, option});
    add_entity_utilization_table(m_facade, folder, partition);
}

std::vector<CUT_RPT_UTILITY::ENTITY_UTILIZATION_CALL> CUT_RPT_UTILITY::get_entity_utilization_calls() {
    std::lock_guard<std::mutex> lock(entity_calls().mutex);
    return entity_calls().calls;
}

void CUT_RPT_UTILITY::clear_entity_utilization_calls() {
    std::lock_guard<std::mutex> lock(entity_calls().mutex);
    entity_calls().calls.clear();
}

void CUT_RPT_ASSIGNMENT::set_table_header(RDB_TABLE_OBJECT* table) {
    if (table != nullptr)
        table->add_row(rdb_create_row({"Assignment Name", "Value", "From", "To"}));
}

// Adds rows without a header, so call set_table_header first. The cell order must match its
// columns: name, value, source as From, target as To.
void CUT_RPT_ASSIGNMENT::set_table_contents(RDB_TABLE_OBJECT* table, const HDB_NAMESPACE* ns) {
    if (table == nullptr || ns == nullptr)
        return;
    // Every section of the namespace's ring: its own, then those of its components (where its
    // instance and entity assignments sit), in creation order.
    for (const HDB_SECTION* section : ns->ring())
        for (const auto& assignment : section->assignments())
            table->add_row(rdb_create_row({assignment->get_name(), assignment->get_value_str(),
                                           assignment->get_source_str(), assignment->get_target_str()}));
}

// Stores the arguments for get_summary_updates and does nothing to the folder itself.
void CUT_RPT_UTILITY::update_summary(RDB_FOLDER_OBJECT* flow_folder, int summary_type,
                                     const CMP_FACADE* facade, const CDB_ATOM_NETLIST* netlist,
                                     int processing_status, CUT_RPT_MODE mode) {
    std::lock_guard<std::mutex> lock(updates().mutex);
    updates().calls.push_back({flow_folder, summary_type, facade, netlist, processing_status, mode});
}

std::vector<CUT_RPT_UTILITY::SUMMARY_UPDATE> CUT_RPT_UTILITY::get_summary_updates() {
    std::lock_guard<std::mutex> lock(updates().mutex);
    return updates().calls;
}

void CUT_RPT_UTILITY::clear_summary_updates() {
    std::lock_guard<std::mutex> lock(updates().mutex);
    updates().calls.clear();
}

std::string CUT_UTIL::get_user_string(CDB_MGR_PROGRAMMING_MODE_ENUM mode) {
    static const char* const k_texts[] = {"Passive Serial", "Active Serial", "Avalon-ST", "JTAG"};
    const int value = static_cast<int>(mode);
    // The range test protects the array access: mode 2 gives "Avalon-ST", while 4 or a negative
    // value gives an empty string.
    return value >= 0 && value < 4 ? k_texts[value] : "";
}

// Appends to both lists in step, so a path and its instance are added together; null names add to
// neither. The paths are what atoms_of_row matches against.
void CUT_RPT_UTILITY::REGION_UTILIZATION_ARGS::populate_from_hdb_instance_names(
    const std::vector<const HDB_INSTANCE_NAME*>& names) {
    for (const HDB_INSTANCE_NAME* name : names) {
        if (name == nullptr)
            continue;
        short_hpaths.push_back(name->get_short_hpath(HDB_HPATH_FORMAT_0));
        instances.push_back(const_cast<HDB_INSTANCE_NAME*>(name));
    }
}

// Uses the netlist it is given instead of the facade's and records no call. The result is null if
// the netlist is null or has no named atoms.
RDB_OBJECT* CUT_RPT_UTILITY::collect_entity_utilization_table_fractional(const CDB_ATOM_NETLIST* netlist,
                                                                         const HDB_NAMESPACE*,
                                                                         DEV_FAMILY_ENUM, bool,
                                                                         CUT_RPT_REPORT_MODE) {
    return entity_utilization_table(netlist, RDB_ENTITY_RESOURCE_UTILIZATION);
}

// Differs from the partial reconfiguration variant just in the last field of the record, false
// here and true there; the table is built the same way.
RDB_OBJECT* CUT_RPT_UTILITY::collect_region_utilization_table_fractional(
    const std::string& title, const std::vector<REGION_UTILIZATION_ARGS>& rows, bool routing, bool flag,
    CUT_RPT_REPORT_MODE mode) {
    return region_table(m_facade, {title, rows, routing, flag, mode, false});
}

RDB_OBJECT* CUT_RPT_UTILITY::collect_partial_reconfiguration_utilization_table_fractional(
    const std::string& title, const std::vector<REGION_UTILIZATION_ARGS>& rows, bool routing, bool flag,
    CUT_RPT_REPORT_MODE mode) {
    return region_table(m_facade, {title, rows, routing, flag, mode, true});
}

// Returns a copy taken under the lock, so a later clear_region_table_calls doesn't affect it.
std::vector<CUT_RPT_UTILITY::REGION_TABLE_CALL> CUT_RPT_UTILITY::get_region_table_calls() {
    std::lock_guard<std::mutex> lock(region_calls().mutex);
    return region_calls().calls;
}

void CUT_RPT_UTILITY::clear_region_table_calls() {
    std::lock_guard<std::mutex> lock(region_calls().mutex);
    region_calls().calls.clear();
}

RDB_OBJECT* CUT_RPT_UTILITY::collect_dsp_block_detail() {
    return dsp_detail_table(m_facade, "DSP Block Details", false);
}

RDB_OBJECT* CUT_RPT_UTILITY::collect_fp_dsp_block_detail() {
    return dsp_detail_table(m_facade, "Floating Point DSP Block Details", true);
}
