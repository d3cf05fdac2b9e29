#include "khd_debug_sys.h"

#include <fstream>
#include <sstream>

#include "core_cfg_ini.h"
#include "core_gen.h"
#include "core_ktl.h"
#include "core_tst.h"
#include "devstore_dmgr.h"
#include "devstore_dygr.h"
#include "khd_assert.h"
#include "khd_check_design.h"
#include "khd_design_sys.h"
#include "khd_design_utils_sys.h"
#include "khd_partition_sys.h"
#include "khd_root_sys.h"
#include "khd_state_details_sys.h"
#include "khd_state_sys.h"
#include "store_cdb_atom.h"
#include "store_cdb_re.h"
#include "store_u2b2_cdb.h"

namespace {

void write_hdb_dump(const HDB_NAMESPACE& ns, const std::string& file_name) {
    std::ostringstream text;
    khd_write_debug_dump(text, ns);
    KTL_ZOFSTREAM out;
    if (!out.open(file_name))
        return;
    out << text.str();
    out.close();
}

// Each line of the text as one debug line.
void print_debug_lines(const std::string& text) {
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        khd_debug_printf(2, "%s", line.c_str());
}

const char* const k_separator = "========================================";

}  // namespace

namespace KHD_DEBUG {

bool minimal_debug_enabled() {
    static const bool enabled = cfg_is_on("khd_debug", false);
    return enabled;
}

bool full_debug_enabled() {
    static const bool enabled = cfg_is_on("khd_debug_high", false);
    return enabled;
}

void get_display_name_for_atom(const CDB_ATOM_NODE* atom, std::string& name) {
    const HDB_INSTANCE_NAME* iname = atom->get_instance_name();
    name = iname != nullptr ? iname->get_short_hpath(HDB_HPATH_FORMAT_0) : std::string();
}

void get_display_name_for_oterm(const CDB_ATOM_OTERM* oterm, std::string& name) {
    const HDB_INSTANCE_NAME* iname = oterm->get_instance_name();
    name = iname != nullptr ? iname->get_unit_name().c_str() : "";
}

void get_partition_display_name_for_atom(const KHD_DESIGN& design, const CDB_ATOM_NODE* atom,
                                         std::string& name) {
    const HDB_INSTANCE_NAME* netlist_name = atom->get_parent_netlist()->get_instance_name();
    name = design.get_partition(netlist_name).get_hpath();
}

void get_debug_info_on_oterm(const KHD_DESIGN& design, const CDB_ATOM_OTERM* oterm, std::string& driver_name,
                             std::string& driver_partition, std::string& sink_name,
                             std::string& sink_partition, std::string& sink_source_name) {
    get_display_name_for_oterm(oterm, driver_name);
    get_partition_display_name_for_atom(design, oterm->get_atom(), driver_partition);

    const CDB_ATOM_ITERM* sink = oterm->get_first_fanout(CDB_TRAVERSE::FLATTEN);
    if (sink == nullptr) {
        const CDB_ATOM_ITERM* local_first = oterm->get_first_fanout(CDB_TRAVERSE::LOCAL);
        for (const CDB_ATOM_ITERM* term : oterm->cfanout(CDB_TRAVERSE::EVERY_NODE))
            if (term != local_first) {
                sink = term;
                break;
            }
    }
    if (sink == nullptr) {
        sink_name.clear();
        sink_partition.clear();
        sink_source_name.clear();
        return;
    }
    get_display_name_for_atom(sink->get_atom(), sink_name);
    get_partition_display_name_for_atom(design, sink->get_atom(), sink_partition);
    const CDB_ATOM_OTERM* source = sink->get_source(CDB_TRAVERSE::LOCAL);
    if (source != nullptr)
        get_display_name_for_oterm(source, sink_source_name);
    else
        sink_source_name.clear();
}

void output_partition_tree_predecessors_for_debugging(const char* stage, const char* snapshot,
                                                      KDB_PATH path) {
    KDB_SERVICE* service = KHD_ROOT::get().get_kdb_service();
    path.set(KDB_PATH::SNAPSHOT, snapshot);
    path.set(KDB_PATH::MODEL, "");
    const int iteration = service->get_iteration(path);
    if (iteration < 0) {
        khd_debug_printf(2, "Path %s doesn't exist on disk so it doesn't have predecessors",
                         path.as_string().c_str());
        return;
    }
    path.set_iteration(iteration);
    khd_debug_printf(2, "Outputting predecessors at stage %s using path %s", stage, path.as_string().c_str());
    for (const char* name : KHD_SNAPSHOT_BASE::s_names) {
        const KDB_PATH predecessor = service->get_predecessor(path, name);
        khd_debug_printf(2, "  %s %s predecessor is %s", stage, name, predecessor.as_string().c_str());
    }
}

void dump_flat_hdb(const KHD_DESIGN& design, const KHD_SNAPSHOT& snapshot, bool is_load) {
    GEN_PROFILER profiler("KHD", "dump_flat_hdb", "Databases");
    write_hdb_dump(design.get_flat().get_hdb(), khd_debug_file_name(design.get_flat_block_vlnv().library,
                                                                    "__flat__", snapshot, is_load, "hdb") +
                                                    ".gz");
}

void dump_hdb(const KHD_PARTITION& partition, const KHD_SNAPSHOT& snapshot, bool is_load) {
    GEN_PROFILER profiler("KHD", "dump_hdb", "Databases");
    const KHD_STATE& state = partition.get_state(KHD_PARTITION::s_unspecified);
    if (!state.has_hdb())
        return;
    write_hdb_dump(state.get_hdb(),
                   khd_partition_debug_file_name(partition, snapshot, is_load, "hdb", "%s") + ".gz");
}

void dump_netlist(KHD_PARTITION& partition, const KHD_SNAPSHOT& snapshot, CDB_CHIP_DB_ENTRY* chip_db,
                  DEV_FAMILY_ENUM family, HDB_NAMESPACE* hdb, bool is_load) {
    GEN_PROFILER profiler("KHD", "dump_netlist", "Databases");
    const KHD_STATE& state = partition.get_state(KHD_PARTITION::s_unspecified);
    if (!state.has_netlist())
        return;
    DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    DEV_DIE_INFO* die_info = device != nullptr ? device->get_die_info() : nullptr;
    if (die_info == nullptr)
        return;
    // Data that someone else loaded stays loaded.
    DYGR_DIE_INFO* die = die_info->get_dygr_die_info();
    const bool place_was_loaded = die->is_loaded(DEV_DIE_INFO_TYPE_PLACE);
    const bool route_was_loaded = die->is_loaded(DEV_DIE_INFO_TYPE_ROUTE);
    khd_debug_printf(2, "Loading place and route info so we can dump stitched routing");
    bool loaded_place_and_route = false;
    KHD_UTILS::load_place_and_route_ddb(&loaded_place_and_route);
    if (!loaded_place_and_route)
        KHD_INTERNAL_ERROR("loaded_place_and_route");

    std::ofstream out(khd_partition_debug_file_name(partition, snapshot, is_load, "atm", "%s"));
    out << "family " << static_cast<int>(family) << " chip " << (chip_db != nullptr ? 1 : 0) << " names "
        << (hdb != nullptr ? hdb->get_root()->get_name() : std::string()) << "\n";
    for (const CDB_ATOM_NODE* atom : state.get_netlist().cnodes(CDB_TRAVERSE::LOCAL))
        out << atom->get_id() << " " << atom->get_node_type() << " " << atom->get_hpath() << " "
            << atom->get_location_element() << " "
            << static_cast<int64_t>(atom->is_placed() ? atom->get_location_index() : -1) << "\n";
    out.close();

    if (!place_was_loaded)
        die->unload_data(DEV_DIE_INFO_TYPE_PLACE);
    if (!route_was_loaded)
        die->unload_data(DEV_DIE_INFO_TYPE_ROUTE);
}

void dump_preserved_slacks(const KHD_PARTITION& partition, const KHD_SNAPSHOT& snapshot, bool is_load) {
    GEN_PROFILER profiler("KHD", "dump_preserved_slacks", "Databases");
    const KHD_STATE& state = partition.get_state(KHD_PARTITION::s_unspecified);
    if (!state.has_routing())
        return;
    std::ofstream out(khd_partition_debug_file_name(partition, snapshot, is_load, "prs", "%s"));
    for (const CDB_RE_PRESSLACK& slack : state.get_routing().get_preserved_slacks())
        out << slack.key << " " << slack.slack << " " << slack.required << "\n";
}

void dump_u2b2_stat(const KHD_DESIGN& design) {
    for (const KHD_PARTITION& partition : design.get_partitions()) {
        khd_debug_printf(2,
                         "==== U2B2 Stats for partition \"%s\" ====", partition.get_partition_name().c_str());
        const KHD_STATE& state = partition.get_state(KHD_PARTITION::s_unspecified);
        if (!state.has_typed_model<U2B2_MAPPING_MODEL>()) {
            khd_debug_printf(2, "U2B2 is not available for this partition.");
            continue;
        }
        const U2B2_PORT_MAP_DB& db = state.get_typed_model<U2B2_MAPPING_MODEL>()->get_port_map_db();
        for (int type : {0, 1})
            khd_debug_printf(2, "  port map %d: %zu entries", type, db.size(type));
    }
}

void dump_design_hdb_stat(const KHD_DESIGN& design, const std::string& title) {
    GEN_PROFILER profiler("KHD", "dump_design_hdb_stat", "Databases");
    khd_debug_printf(2, "HDB STATS ... (%s)", title.c_str());
    khd_debug_printf(2, "%s", k_separator);
    size_t names = 0;
    const KHD_STATE& top_state = design.get_top_partition().get_state(KHD_PARTITION::s_unspecified);
    if (top_state.has_hdb())
        names = top_state.get_hdb().get_root()->descendants(HDB_SCOPE_LINKED).size();
    khd_debug_printf(2, "HDB stat of ALL partitions combined (root_partition if pre-uniquify :/)");
    khd_debug_printf(2, "%s", k_separator);
    khd_debug_printf(2, " - # of partitions: %zu", design.get_num_partitions());
    khd_debug_printf(2, " - # of names in name tree: %zu", names);
    khd_debug_printf(2, "HDB stat of (flat block)");
    khd_debug_printf(2, "%s", k_separator);
    std::ostringstream flat_stat;
    design.get_flat().get_hdb().dump_stat(flat_stat);
    print_debug_lines(flat_stat.str());
    for (const KHD_PARTITION& partition : design.get_partitions()) {
        const KHD_STATE& state = partition.get_state(KHD_PARTITION::s_unspecified);
        if (!state.has_hdb())
            continue;
        const HDB_INSTANCE_NAME* iname = partition.get_instance_name();
        const HDB_SOURCE_COMPONENT* component = iname->get_source_component();
        khd_debug_printf(2, "HDB stat of partition (%s) entity(%s)",
                         iname->get_short_hpath(HDB_HPATH_FORMAT_0).c_str(),
                         component != nullptr ? component->get_name().c_str() : "");
        khd_debug_printf(2, "%s", k_separator);
        std::ostringstream stat;
        state.get_hdb().dump_stat(stat);
        print_debug_lines(stat.str());
    }
}

void dump_merged_re_networks(const KHD_DESIGN&, const KHD_SNAPSHOT&, const std::string&,
                             const KGL::FOREST<int, int>*, const KGL::FOREST<int, int>*,
                             const KGL::FOREST<int, int>*, bool) {}

void dump_design_stat(std::ostream&, const KHD_DESIGN&, const std::string&) {}

void dump_design_partition_stat(const KHD_DESIGN&) {}

}  // namespace KHD_DEBUG

std::string khd_debug_file_name(const std::string& first, const std::string& second,
                                const KHD_SNAPSHOT& snapshot, bool is_load, const std::string& extension) {
    return "khd_debug." + first + "." + second + "." + snapshot.to_string() + "-" +
           (is_load ? "load" : "commit") + "." + extension;
}

std::string khd_partition_debug_file_name(const KHD_PARTITION& partition, const KHD_SNAPSHOT& snapshot,
                                          bool is_load, const std::string& extension,
                                          const std::string& pattern) {
    const KDB_VLNV& vlnv = partition.get_vlnv();
    std::string second = pattern;
    const size_t at = second.find("%s");
    if (at != std::string::npos)
        second.replace(at, 2, vlnv.name);
    return khd_debug_file_name(vlnv.library, second, snapshot, is_load, extension);
}

void khd_run_assignment_regtest(KHD_DESIGN&) {
    if (!tst_is_regtest_mode())
        return;
    khd_debug_printf(2, "Assignment regression test: no assignment variables to record");
}
