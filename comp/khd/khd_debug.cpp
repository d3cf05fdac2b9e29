#include "khd_debug_sys.h"

#include "core_cfg_ini.h"
#include "khd_check_design.h"
#include "khd_design_sys.h"
#include "khd_partition_sys.h"
#include "khd_root_sys.h"
#include "store_cdb_atom.h"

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
