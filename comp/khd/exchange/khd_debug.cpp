/*
 * Gathers statistics on a design's names, entities, options, assignments, gates and atoms, and
 * writes debug dumps of its databases to files. The HDB collectors share one walk over the
 * partitions that have a namespace and return JSON lines, which are also printed when "debug_msg"
 * is on. Atom statistics take another path: counters are collected per partition, summed into
 * "_all" and "_preserved", and then formatted for the log. Dumps that need device data load it
 * first and use earlier load flags to decide what to unload. The file name helpers near the end
 * give partition dumps a common naming scheme.
 */
#include "khd_debug_sys.h"

#include <QJsonDocument>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include <sstream>

#include "atom_cga.h"
#include "core_cfg_ini.h"
#include "core_fio.h"
#include "core_gen.h"
#include "core_ktl.h"
#include "core_tst.h"
#include "devstore_dbcm.h"
#include "devstore_dmgr.h"
#include "devstore_dygr.h"
#include "exchange/khd_debug_stats.h"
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
#include "store_cdb_sgate.h"
#include "store_cut.h"
#include "store_u2b2_cdb.h"

namespace {

// The text is complete in memory before the file is opened, and a file that cannot be opened ends
// the dump without a message.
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
    // A last line without a line feed is still printed, and empty text prints nothing. Passing the
    // line through "%s" keeps percent signs in it from being read as formats.
    for (std::string line; std::getline(in, line);)
        khd_debug_printf(2, "%s", line.c_str());
}

const char* const k_separator = "========================================";

// The namespaces of the partitions that have one, in the design's order.
template <class FN>
void for_each_namespace(const KHD_DESIGN& design, FN&& fn) {
    for (const KHD_PARTITION& partition : design.get_partitions()) {
        const KHD_STATE& state = partition.get_state(KHD_PARTITION::s_unspecified);
        // The has_hdb test must precede get_hdb; callers rely on it and do not test again.
        if (state.has_hdb())
            fn(state.get_hdb());
    }
}

// The name, entity and option statistics all take their names from here, so a change of scope
// shifts all three together.
std::vector<HDB_INSTANCE_NAME*> names_of(const HDB_NAMESPACE& ns) {
    return ns.get_root()->descendants(HDB_SCOPE_LOCAL);
}

// The format must hold one %1. The cast picks the unsigned 64-bit overload of arg, so large counts
// are not narrowed.
QString stat_line(const char* format, uint64_t value) {
    return QString(format).arg(static_cast<qulonglong>(value));
}

void print_section(const char* heading, const QJsonArray& lines) {
    khd_debug_printf(2, "%s", heading);
    khd_debug_printf(2, "%s", k_separator);
    KHD_DEBUG::print_stat_lines(lines);
}

void print_namespace_stat(const HDB_NAMESPACE& ns) {
    std::ostringstream stat;
    ns.dump_stat(stat);
    print_debug_lines(stat.str());
}

// The length of the other name's unit name when the name's own unit name contains it.
uint64_t repeated_length(const HDB_INSTANCE_NAME& name, const HDB_INSTANCE_NAME& other) {
    // With own name "abc_reg" and other name "abc" the result is 3. The length counts once however
    // often the part occurs, and an empty part is ruled out first because find would match it
    // anywhere.
    const std::string& part = other.get_unit_name();
    return !part.empty() && name.get_unit_name().find(part) != std::string::npos ? part.size() : 0;
}

// 64-bit FNV-1a: xor with the byte, then multiply, in that order. The product wraps modulo 2^64,
// which is well defined for unsigned types.
uint64_t fnv1a(const std::string& text) {
    uint64_t hash = 14695981039346656037ull;
    // Reading bytes as unsigned char stops values above 127 from being sign-extended into the
    // upper bits of the hash.
    for (const unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

// A component's second identifying name: the library of the namespace that holds it.
std::string entity_second_name(const HDB_SOURCE_COMPONENT& component) {
    const HDB_NAMESPACE* ns = component.get_option_namespace();
    return ns != nullptr ? ns->get_library() : std::string();
}

// Key 0's count, the count of all other keys, and the largest key (0 for an empty histogram).
void append_histogram_lines(QJsonArray& lines, const std::map<int32_t, uint64_t>& histogram,
                            const char* kind) {
    // The keys are option counts and the values are numbers of names. A histogram {0: 4, 1: 3, 5:
    // 2} yields 4 names without options, 5 names with options and a largest count of 5.
    uint64_t none = 0, some = 0;
    for (const auto& [options, names] : histogram)
        (options == 0 ? none : some) += names;
    // The map is ordered, so its last key is the largest; the empty test is needed because rbegin
    // may not be dereferenced then.
    const int32_t largest = histogram.empty() ? 0 : histogram.rbegin()->first;
    lines.append(QString(" - # Inst with 0 %1 options: %2").arg(kind).arg(static_cast<qulonglong>(none)));
    lines.append(QString(" - # Inst with >=1 %1 options: %2").arg(kind).arg(static_cast<qulonglong>(some)));
    lines.append(QString(" - # max_number_%1_options: %2").arg(kind).arg(largest));
}

// The partition's synthesis-gate netlist: its "sgate_netlist" model when that has the gate model's type.
const CDB_SGATE_NETLIST* sgate_netlist_of(const KHD_PARTITION& partition) {
    const KDB_STATE* kdb_state = partition.get_state(KHD_PARTITION::s_unspecified).get_kdb_state();
    if (kdb_state == nullptr)
        return nullptr;
    const KDB_MODEL* model = kdb_state->get_model("sgate_netlist");
    // The static_cast below is unchecked, so this type test is what makes it valid; the model's
    // name alone does not settle the type.
    if (model == nullptr || model->get_type() != CDB_SGATE_KDB_MODEL::s_model_type_string)
        return nullptr;
    return static_cast<const CDB_SGATE_KDB_MODEL*>(model)->get_sgate_netlist();
}

// A partition without a netlist, or whose netlist may not change.
bool is_preserved(const KHD_PARTITION& partition) {
    const KHD_STATE& state = partition.get_state(KHD_PARTITION::s_unspecified);
    return !state.has_netlist() || !state.get_netlist().is_modifiable();
}

// part over total in single precision; a total of 0 is 0%.
double percentage_of(int32_t part, int32_t total) {
    // Avoids a division by zero for a design without counted atoms. Otherwise 1 of 8 gives 12.5.
    if (total == 0)
        return 0.0;
    return static_cast<double>(static_cast<float>(part) / static_cast<float>(total) * 100.0f);
}

// Shared by the network dumps; a file that fails to open is skipped without affecting the dumps
// that follow.
void write_compressed(const std::string& file_name, const std::string& text) {
    KTL_ZOFSTREAM out;
    if (!out.open(file_name))
        return;
    out << text;
    out.close();
}

}  // namespace

namespace KHD_DEBUG {

// The setting is read on the first call and kept in a static, so a later configuration change has
// no effect in the same process.
bool minimal_debug_enabled() {
    static const bool enabled = cfg_is_on("khd_debug", false);
    return enabled;
}

// Read from its own key and likewise cached; turning it on does not turn on minimal_debug_enabled,
// so callers must test the one they mean.
bool full_debug_enabled() {
    static const bool enabled = cfg_is_on("khd_debug_high", false);
    return enabled;
}

// The output string is always overwritten, with empty text if the atom has no instance name, so a
// reused string keeps no old value.
void get_display_name_for_atom(const CDB_ATOM_NODE* atom, std::string& name) {
    const HDB_INSTANCE_NAME* iname = atom->get_instance_name();
    name = iname != nullptr ? iname->get_short_hpath(HDB_HPATH_FORMAT_0) : std::string();
}

// Yields only the unit name of the terminal, unlike the atom version, which yields a hierarchical
// path.
void get_display_name_for_oterm(const CDB_ATOM_OTERM* oterm, std::string& name) {
    const HDB_INSTANCE_NAME* iname = oterm->get_instance_name();
    name = iname != nullptr ? iname->get_unit_name().c_str() : "";
}

// The partition is found through the instance name of the netlist that holds the atom, not through
// the atom's own name. The atom must therefore belong to a netlist.
void get_partition_display_name_for_atom(const KHD_DESIGN& design, const CDB_ATOM_NODE* atom,
                                         std::string& name) {
    const HDB_INSTANCE_NAME* netlist_name = atom->get_parent_netlist()->get_instance_name();
    name = design.get_partition(netlist_name).get_hpath();
}

// Describes the driver first, then one representative sink. The five output strings are all
// written on every path, either with a name or as empty text.
void get_debug_info_on_oterm(const KHD_DESIGN& design, const CDB_ATOM_OTERM* oterm, std::string& driver_name,
                             std::string& driver_partition, std::string& sink_name,
                             std::string& sink_partition, std::string& sink_source_name) {
    get_display_name_for_oterm(oterm, driver_name);
    get_partition_display_name_for_atom(design, oterm->get_atom(), driver_partition);

    const CDB_ATOM_ITERM* sink = oterm->get_first_fanout(CDB_TRAVERSE::FLATTEN);
    if (sink == nullptr) {
        // The flattened search found nothing, so any other terminal reachable through EVERY_NODE
        // is taken. The first local fanout is passed over, which leaves sink null if it is the
        // only one.
        const CDB_ATOM_ITERM* local_first = oterm->get_first_fanout(CDB_TRAVERSE::LOCAL);
        for (const CDB_ATOM_ITERM* term : oterm->cfanout(CDB_TRAVERSE::EVERY_NODE))
            if (term != local_first) {
                sink = term;
                break;
            }
    }
    // With no sink at all, only the driver's two strings carry information.
    if (sink == nullptr) {
        sink_name.clear();
        sink_partition.clear();
        sink_source_name.clear();
        return;
    }
    get_display_name_for_atom(sink->get_atom(), sink_name);
    get_partition_display_name_for_atom(design, sink->get_atom(), sink_partition);
    // This looks back from the sink with LOCAL traversal, so the result may be a different
    // terminal from the one passed in, and its name is reported separately.
    const CDB_ATOM_OTERM* source = sink->get_source(CDB_TRAVERSE::LOCAL);
    if (source != nullptr)
        get_display_name_for_oterm(source, sink_source_name);
    else
        sink_source_name.clear();
}

// The path is taken by value, so the snapshot, model and iteration set below do not reach the
// caller's copy.
void output_partition_tree_predecessors_for_debugging(const char* stage, const char* snapshot,
                                                      KDB_PATH path) {
    KDB_SERVICE* service = KHD_ROOT::get().get_kdb_service();
    path.set(KDB_PATH::SNAPSHOT, snapshot);
    path.set(KDB_PATH::MODEL, "");
    // The snapshot and the empty model must be set before this query, since the iteration is
    // looked up for the path as it then stands.
    const int iteration = service->get_iteration(path);
    if (iteration < 0) {
        khd_debug_printf(2, "Path %s doesn't exist on disk so it doesn't have predecessors",
                         path.as_string().c_str());
        return;
    }
    // The predecessor queries below use the path with this iteration filled in.
    path.set_iteration(iteration);
    khd_debug_printf(2, "Outputting predecessors at stage %s using path %s", stage, path.as_string().c_str());
    for (const char* name : KHD_SNAPSHOT_BASE::s_names) {
        const KDB_PATH predecessor = service->get_predecessor(path, name);
        khd_debug_printf(2, "  %s %s predecessor is %s", stage, name, predecessor.as_string().c_str());
    }
}

// The flat block has no partition to name the file after, so the fixed text "__flat__" takes that
// place. A commit dump is named khd_debug.<library>.__flat__.<snapshot>-commit.hdb.gz.
void dump_flat_hdb(const KHD_DESIGN& design, const KHD_SNAPSHOT& snapshot, bool is_load) {
    GEN_PROFILER profiler("KHD", "dump_flat_hdb", "Databases");
    write_hdb_dump(design.get_flat().get_hdb(), khd_debug_file_name(design.get_flat_block_vlnv().library,
                                                                    "__flat__", snapshot, is_load, "hdb") +
                                                    ".gz");
}

// A partition without a namespace produces no file at all, so a missing dump can simply mean that
// there was nothing to write.
void dump_hdb(const KHD_PARTITION& partition, const KHD_SNAPSHOT& snapshot, bool is_load) {
    GEN_PROFILER profiler("KHD", "dump_hdb", "Databases");
    const KHD_STATE& state = partition.get_state(KHD_PARTITION::s_unspecified);
    if (!state.has_hdb())
        return;
    write_hdb_dump(state.get_hdb(),
                   khd_partition_debug_file_name(partition, snapshot, is_load, "hdb", "%s") + ".gz");
}

// Works in three stages: make sure place and route data is loaded, write the netlist with one of
// two writers, then restore the previous load state. Without a netlist, a current device or its
// die information, nothing is written.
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
    // Both flags must be read before the load below; afterwards they could no longer tell earlier
    // data from data loaded here.
    const bool place_was_loaded = die->is_loaded(DEV_DIE_INFO_TYPE_PLACE);
    const bool route_was_loaded = die->is_loaded(DEV_DIE_INFO_TYPE_ROUTE);
    khd_debug_printf(2, "Loading place and route info so we can dump stitched routing");
    bool loaded_place_and_route = false;
    KHD_UTILS::load_place_and_route_ddb(&loaded_place_and_route);
    // The helper reports through its output flag, which starts false, so a load that does not set
    // it raises the internal error.
    if (!loaded_place_and_route)
        KHD_INTERNAL_ERROR("loaded_place_and_route");

    const std::string file_name = khd_partition_debug_file_name(partition, snapshot, is_load, "atm", "%s");
    // Both branches write to the same file name, so the setting changes the content of the file
    // and not where to look for it.
    if (cfg_is_on("khd_dump_netlists_simple", false)) {
        CUT_ATOM_DUMPER dumper(chip_db);
        dumper.dump_atom_netlist(FIO_PATH(file_name), &state.get_netlist(), true);
    } else {
        cga_write_atm_file(file_name, nullptr, chip_db, family, hdb, state.get_netlist(),
                           static_cast<CGA_ATM_FILE_INTENDED_USE_ENUM>(5),
                           static_cast<CGA_ATM_FILE_CONTENT_TYPE_ENUM>(8), true, false);
    }

    // Each kind is decided separately: if place data was present before and route data was not,
    // only route data is unloaded.
    if (!place_was_loaded)
        die->unload_data(DEV_DIE_INFO_TYPE_PLACE);
    if (!route_was_loaded)
        die->unload_data(DEV_DIE_INFO_TYPE_ROUTE);
}

// Needs routing in the state, since the slacks are read from it. The file name ends in "prs"
// without the ".gz" that the HDB dumps add.
void dump_preserved_slacks(const KHD_PARTITION& partition, const KHD_SNAPSHOT& snapshot, bool is_load) {
    GEN_PROFILER profiler("KHD", "dump_preserved_slacks", "Databases");
    const KHD_STATE& state = partition.get_state(KHD_PARTITION::s_unspecified);
    if (!state.has_routing())
        return;
    CDB_RE_PRESSLACK_UTIL::debug_dump(
        khd_partition_debug_file_name(partition, snapshot, is_load, "prs", "%s"),
        state.get_routing().get_preserved_slacks());
}

void dump_u2b2_stat(const KHD_DESIGN& design) {
    for (const KHD_PARTITION& partition : design.get_partitions()) {
        khd_debug_printf(2,
                         "==== U2B2 Stats for partition \"%s\" ====", partition.get_partition_name().c_str());
        const KHD_STATE& state = partition.get_state(KHD_PARTITION::s_unspecified);
        // The typed model is fetched only after this test; a partition without it gets a log line
        // and the loop goes on.
        if (!state.has_typed_model<U2B2_MAPPING_MODEL>()) {
            khd_debug_printf(2, "U2B2 is not available for this partition.");
            continue;
        }
        std::ostringstream stats;
        state.get_typed_model<U2B2_MAPPING_MODEL>()->get_port_map_db().dump_stats(stats);
        print_debug_lines(stats.str());
    }
}

void print_stat_lines(const QJsonArray& lines) {
    // A value that is not a JSON string would print as an empty line, because toString returns
    // empty text for it. The temporary std::string lives until the call ends, so c_str stays
    // valid.
    for (const QJsonValue& line : lines)
        khd_debug_printf(2, "%s", line.toString().toStdString().c_str());
}

// Sums over all namespaces in one pass, then builds the lines. The lines are returned whether or
// not they are printed.
QJsonArray dump_hdb_name_stat_for_design(const KHD_DESIGN& design) {
    uint64_t components = 0, instance_names = 0, null_names = 0;
    uint64_t names = 0, names_with_location = 0;
    uint64_t synthesized = 0, synthesized_with_location = 0, syn_from_repeated = 0;
    uint64_t group_members = 0, group_members_with_location = 0, group_repeated = 0;
    for_each_namespace(design, [&](const HDB_NAMESPACE& ns) {
        for (const HDB_INSTANCE_NAME* name : names_of(ns)) {
            const bool located = !name->get_source_location().empty();
            ++names;
            // Adding the bool adds 1 for a name with a source location and 0 otherwise; the same
            // idiom serves the two counters below.
            names_with_location += located;
            // The group is tested first, so a name with both a group and a synthesized-from name
            // counts only as a group member. The two classes never overlap, and a name with
            // neither is counted only in the totals.
            if (const HDB_INSTANCE_NAME* group = name->get_group()) {
                ++group_members;
                group_members_with_location += located;
                group_repeated += repeated_length(*name, *group);
            } else if (const HDB_INSTANCE_NAME* from = name->get_synthesized_from()) {
                ++synthesized;
                synthesized_with_location += located;
                syn_from_repeated += repeated_length(*name, *from);
            }
        }
        components += ns.get_components()->size();
        instance_names += ns.names_size();
        // Null names are derived by subtraction: 10 entries by names_size and 7 in the local
        // unordered names give 3.
        null_names += ns.names_size() - ns.local_unordered_names().size();
    });
    QJsonArray lines;
    lines.append(stat_line(" - Total num of src component: %1", components));
    lines.append(stat_line(" - Total num of instance names: %1", instance_names));
    lines.append(stat_line(" - Total num of null instance names: %1", null_names));
    lines.append(stat_line(" - # Number of instance names: %1", names));
    lines.append(stat_line(" -   # Number of instances names with locations: %1", names_with_location));
    lines.append(stat_line(" - # Number of synthesized name: %1", synthesized));
    lines.append(
        stat_line(" -   # Number of synthesized names with locations: %1", synthesized_with_location));
    lines.append(stat_line(" -   # syn_from repeated amount ... : %1", syn_from_repeated));
    lines.append(stat_line(" - # Number of group member name: %1", group_members));
    lines.append(
        stat_line(" -   # Number of group member names with locations: %1", group_members_with_location));
    lines.append(stat_line(" -   # Group name repeated amount ... : %1", group_repeated));
    // The setting governs the printing only; callers that store the JSON get the lines either way.
    if (cfg_is_on("debug_msg", false))
        print_section("HDB name Stats ...", lines);
    return lines;
}

// The factor 7 makes the order of the pair matter, so keys with the two names swapped generally
// hash differently. Both parts enter the hash, just as both take part in key equality.
size_t entity_key_hash::operator()(const ENTITY_KEY& key) const {
    return static_cast<size_t>(7 * fnv1a(key.first) + fnv1a(key.second));
}

namespace {

using ENTITY_TABLE = std::unordered_map<ENTITY_KEY, int32_t, entity_key_hash>;

// Instances per (entity, second name) of every name with a source component.
ENTITY_TABLE count_entity_instances(const KHD_DESIGN& design) {
    ENTITY_TABLE table;
    for_each_namespace(design, [&](const HDB_NAMESPACE& ns) {
        // A name without a source component adds nothing to the table, not even under an empty
        // entity name.
        for (const HDB_INSTANCE_NAME* name : names_of(ns))
            if (const HDB_SOURCE_COMPONENT* component = name->get_source_component())
                ++table[ENTITY_KEY(component->get_component_name(), entity_second_name(*component))];
    });
    return table;
}

}  // namespace

// Counts instances per entity, copies the table into a vector and brings the 20 largest to the
// front. The result holds the summary and the top list under separate keys.
QJsonObject dump_hdb_entity_stat_for_design(const KHD_DESIGN& design) {
    GEN_PROFILER profiler("KHD", "dump_hdb_entity_stat_for_design", "Databases");
    const ENTITY_TABLE table = count_entity_instances(design);
    uint64_t with_entity = 0, without_entity = 0;
    std::vector<std::pair<ENTITY_KEY, int32_t>> entries;
    entries.reserve(table.size());
    // "No entity" here means a component whose name is empty. Names without any component never
    // reached the table, so they are in neither sum.
    for (const auto& entry : table) {
        (entry.first.first.empty() ? without_entity : with_entity) += static_cast<uint64_t>(entry.second);
        entries.push_back(entry);
    }
    // Selection of the largest counts; an equal count never displaces the one chosen first.
    const size_t top = std::min<size_t>(entries.size(), 20);
    // Only the first top positions are put in order, and the rest stay unsorted. Counts 3, 9, 5
    // become 9, 3, 5 after the first round and 9, 5, 3 after the second. Which of several equal
    // counts comes first depends on the hash table's iteration order.
    for (size_t i = 0; i < top; ++i) {
        size_t best = i;
        for (size_t j = i + 1; j < entries.size(); ++j)
            if (entries[j].second > entries[best].second)
                best = j;
        std::swap(entries[i], entries[best]);
    }
    QJsonArray summary;
    // This is the number of distinct pairs of entity and second name, so the same entity name with
    // two second names counts twice.
    summary.append(stat_line("- # Entities: %1", table.size()));
    summary.append(stat_line("- # Instances to those entities: %1", with_entity));
    summary.append(stat_line("- # Instances with no entity: %1", without_entity));
    QJsonArray top_lines;
    // The three texts go into a single arg call, which replaces all markers at once; with chained
    // calls, a "%2" inside an entity name would itself be replaced.
    for (size_t i = 0; i < top; ++i)
        top_lines.append(QString("... Entity %1 (%2) - count (%3)")
                             .arg(QString::fromStdString(entries[i].first.first),
                                  QString::fromStdString(entries[i].first.second),
                                  QString::number(entries[i].second)));
    QJsonObject result;
    result["Summary"] = summary;
    result["Top 20 most-instantiated entities"] = top_lines;
    if (cfg_is_on("debug_msg", false)) {
        print_section("HDB Entity Stats ...", summary);
        khd_debug_printf(2, "HDB \"Top 20 most-instantiated entities:\"");
        khd_debug_printf(2, "=============================================");
        print_stat_lines(top_lines);
    }
    return result;
}

// Builds two histograms in one walk, one of target options and one of source options, each keyed
// by the number of options on a name.
QJsonArray dump_hdb_option_stat_for_design(const KHD_DESIGN& design) {
    std::map<int32_t, uint64_t> target_histogram, source_histogram;
    uint64_t options = 0;
    for_each_namespace(design, [&](const HDB_NAMESPACE& ns) {
        // The instance names are used through HDB_OPTION_TARGET, to which their pointers convert
        // implicitly.
        for (const HDB_OPTION_TARGET* name : names_of(ns)) {
            const size_t count = name->options().size();
            ++target_histogram[static_cast<int32_t>(count)];
            ++source_histogram[static_cast<int32_t>(name->source_options().size())];
            // Only target options enter this total; source options appear in their histogram
            // alone.
            options += count;
        }
    });
    QJsonArray lines;
    lines.append(stat_line(" - Total # of options: %1", options));
    append_histogram_lines(lines, target_histogram, "target");
    append_histogram_lines(lines, source_histogram, "source");
    if (cfg_is_on("debug_msg", false))
        print_section("HDB option targets Stats ...", lines);
    return lines;
}

// Keeps at most the given number of entries and returns them by falling count. With 2 slots and
// {a: 1, b: 1, c: 1, d: 5}, a and b fill the slots, c replaces a, d replaces b, and the result is
// d, c.
std::vector<std::pair<std::string, uint64_t>> select_most_repeated(
    const std::map<std::string, uint64_t>& table, size_t slots) {
    std::vector<std::pair<std::string, uint64_t>> selected;
    selected.reserve(std::min(slots, table.size()));
    for (const auto& entry : table) {
        // While slots are free, entries are taken whatever their count; the comparison starts only
        // when the selection is full.
        if (selected.size() < slots) {
            selected.push_back(entry);
            continue;
        }
        // With no slots the selection stays empty, and min_element would return an end iterator
        // that must not be dereferenced.
        if (slots == 0)
            break;
        // Among equal smallest counts the earliest text gives way, so the last-sorting ones stay.
        auto smallest = std::min_element(selected.begin(), selected.end(), [](const auto& a, const auto& b) {
            return a.second != b.second ? a.second < b.second : a.first < b.first;
        });
        // The >= lets a later text with an equal count push out an earlier one; a plain > would
        // keep the first-sorting texts instead.
        if (entry.second >= smallest->second)
            *smallest = entry;
    }
    // Stability leaves equal counts in slot order, which need not be alphabetical: {a: 1, b: 1, c:
    // 1} with 2 slots gives c, then b.
    std::stable_sort(selected.begin(), selected.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    return selected;
}

// Assignments are grouped by their debug text, so two objects with the same text count as one
// repeated assignment.
QJsonArray dump_hdb_assignment_stat_for_design(const KHD_DESIGN& design) {
    std::map<std::string, uint64_t> table;
    uint64_t assignments = 0;
    for_each_namespace(design, [&](const HDB_NAMESPACE& ns) {
        const std::vector<HDB_ASSIGNMENT*> all = ns.all_assignments();
        // The total includes null entries, which the table leaves out, so it can exceed the sum of
        // the repeat counts.
        assignments += all.size();
        for (const HDB_ASSIGNMENT* assignment : all)
            if (assignment != nullptr)
                ++table[assignment->debug_repr()];
    });
    QJsonArray lines;
    lines.append(stat_line(" - # of assignments: %1", assignments));
    lines.append(stat_line(" - # of unique assignments: %1", table.size()));
    // At most 5 texts are listed, and among equal counts the last-sorting ones stay.
    for (const auto& [text, count] : select_most_repeated(table, 5))
        lines.append(QString("   - repeated count: %1 | %2")
                         .arg(QString::number(count), QString::fromStdString(text)));
    if (cfg_is_on("debug_msg", false))
        print_section("HDB assignments Stats ...", lines);
    return lines;
}

// Prints only and returns nothing. The partition's instance name must exist, while a missing
// source component is shown as an empty entity name.
void dump_partition_hdb_stat(const KHD_PARTITION& partition) {
    const KHD_STATE& state = partition.get_state(KHD_PARTITION::s_unspecified);
    if (!state.has_hdb())
        return;
    const HDB_INSTANCE_NAME* iname = partition.get_instance_name();
    const HDB_SOURCE_COMPONENT* component = iname->get_source_component();
    khd_debug_printf(2, "HDB stat of partition (%s) entity(%s)",
                     iname->get_short_hpath(HDB_HPATH_FORMAT_0).c_str(),
                     component != nullptr ? component->get_component_name().c_str() : "");
    khd_debug_printf(2, "%s", k_separator);
    print_namespace_stat(state.get_hdb());
}

// Runs the four HDB collectors, each with its own walk over the design, and adds the combined
// counts. It also logs the namespace statistics of the flat block and of each partition that has a
// namespace; these do not go into the JSON.
QJsonObject dump_design_hdb_stat_to_json(const KHD_DESIGN& design, const std::string& label) {
    GEN_PROFILER profiler("KHD", "dump_design_hdb_stat", "Databases");
    khd_debug_printf(2, "HDB STATS ... (%s)", label.c_str());
    khd_debug_printf(2, "%s", k_separator);
    QJsonObject result;
    result["HDB_INSTANCE_NAME"] = dump_hdb_name_stat_for_design(design);
    result["HDB_ENTITY"] = dump_hdb_entity_stat_for_design(design);
    result["HDB_OPTION"] = dump_hdb_option_stat_for_design(design);
    result["HDB_ASSIGNMENT"] = dump_hdb_assignment_stat_for_design(design);

    // The top partition must have a namespace, since it is fetched here without the has_hdb test
    // used elsewhere.
    const HDB_INSTANCE_NAME* root =
        design.get_top_partition().get_state(KHD_PARTITION::s_unspecified).get_hdb().get_root();
    // LINKED scope is used here, while names_of uses LOCAL, so this count comes from one walk
    // starting at the top root and not from a sum over partitions.
    const size_t names_in_tree = root->descendants(HDB_SCOPE_LINKED).size();
    QJsonArray combined;
    combined.append(stat_line(" - # of partitions: %1", design.get_num_partitions()));
    combined.append(stat_line(" - # of names in name tree: %1", names_in_tree));
    result["Stats for ALL partitions combined"] = combined;

    khd_debug_printf(2, "HDB stat of ALL partitions combined (root_partition if pre-uniquify :/)");
    khd_debug_printf(2, "%s", k_separator);
    // These lines are logged regardless of "debug_msg", unlike the sections of the four
    // collectors.
    print_stat_lines(combined);
    khd_debug_printf(2, "HDB stat of (flat block)");
    khd_debug_printf(2, "%s", k_separator);
    print_namespace_stat(design.get_flat().get_hdb());
    for (const KHD_PARTITION& partition : design.get_partitions())
        dump_partition_hdb_stat(partition);
    return result;
}

// Wanted for its log output; the JSON result is dropped.
void dump_design_hdb_stat(const KHD_DESIGN& design, const std::string& title) {
    dump_design_hdb_stat_to_json(design, title);
}

// Walks the gate netlists of the partitions that have one. The lines are both logged, whatever the
// "debug_msg" setting, and returned.
QJsonArray dump_sgate_netlist_stat_for_design(const KHD_DESIGN& design) {
    uint64_t nodes = 0, iterms = 0, oterms = 0;
    std::map<std::string, uint64_t> types;
    for (const KHD_PARTITION& partition : design.get_partitions()) {
        const CDB_SGATE_NETLIST* netlist = sgate_netlist_of(partition);
        if (netlist == nullptr)
            continue;
        const std::vector<const CDB_SGATE_NODE*> list = netlist->nodes();
        // Null entries count as nodes here but are skipped for terminals and types, so the type
        // counts can add up to less than this number.
        nodes += list.size();
        for (const CDB_SGATE_NODE* node : list) {
            if (node == nullptr)
                continue;
            iterms += node->get_num_iterms();
            oterms += node->get_num_oterms();
            ++types[node->get_string_type_name()];
        }
    }
    QJsonArray lines;
    lines.append(stat_line("- Num of sgate nodes: %1", nodes));
    lines.append(stat_line("- Num of sgate iterms: %1", iterms));
    lines.append(stat_line("- Num of sgate oterms: %1", oterms));
    lines.append(stat_line("- Num of sgate unique node types: %1", types.size()));
    // Lists up to 100 node types by falling count; the line above gives the number of all types,
    // so a cut list can be recognised.
    for (const auto& [type, count] : select_most_repeated(types, 100))
        lines.append(QString("   - repeated node type count: %1 | %2")
                         .arg(QString::number(count), QString::fromStdString(type)));
    print_stat_lines(lines);
    return lines;
}

void write_json_to_stream(std::ostream& out, const QJsonObject& object) {
    const QByteArray text = QJsonDocument(object).toJson(QJsonDocument::Indented);
    // The explicit length writes the whole array without relying on a terminator. The stream is
    // neither closed nor checked, which is left to the caller.
    out.write(text.constData(), text.size());
}

// Collects all counters first because the percentages need the design total before the first
// partition line is printed.
void dump_design_partition_stat(const KHD_DESIGN& design) {
    khd_debug_printf(2, "FIT Dumping design stats..");
    khd_debug_printf(2, "%s", k_separator);
    KHD_PARTITION_STATS stats = khd_collect_partition_stats(design);
    KHD_PARTITION_COUNTERS& all = stats.at("_all");
    KHD_PARTITION_COUNTERS& preserved = stats.at("_preserved");
    const int32_t total = all.at("all");
    khd_debug_printf(2, "    Design:                    %d nodes %s", total,
                     khd_format_partition_stats(all).c_str());
    // The share is taken of the design's total atom count: 30 preserved out of 100 prints 30.0%.
    khd_debug_printf(2, "    Preserved:                 %d nodes (%.1f%% of design) %s", preserved.at("all"),
                     percentage_of(preserved.at("all"), total),
                     khd_format_partition_stats(preserved).c_str());
    khd_debug_printf(2, "FIT Dumping partition stats...");
    khd_debug_printf(2, "%s", k_separator);
    for (const KHD_PARTITION& partition : design.get_partitions()) {
        // Each partition has an entry because the collector creates one even for a partition
        // without a netlist, so at finds the name.
        KHD_PARTITION_COUNTERS& counters = stats.at(partition.get_partition_name());
        khd_debug_printf(2, "    Partition %-20s %-12s: %4d nodes (%-4.1f%% of design) %s",
                         partition.get_partition_name().c_str(), is_preserved(partition) ? "(preserved)" : "",
                         counters.at("all"), percentage_of(counters.at("all"), total),
                         khd_format_partition_stats(counters).c_str());
    }
    khd_debug_printf(2, "%s", k_separator);
    if (cfg_is_on("fit2_dump_dangling_port_info", false))
        khd_dump_dangling_ports(design);
}

// Writes up to three separate network files and one stitched file. The separate files need no
// device database, so they are written before the conditions for the stitched one are tested.
void dump_merged_re_networks(const KHD_DESIGN& design, const KHD_SNAPSHOT& snapshot, const std::string& tag,
                             const KGL::FOREST<int, int>* crf, const KGL::FOREST<int, int>* blc,
                             const KGL::FOREST<int, int>* fcd, bool write_networks) {
    GEN_PROFILER profiler("KHD", "dump_merged_re_networks", "Databases");
    DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    DEV_DIE_INFO* die_info = device != nullptr ? device->get_die_info() : nullptr;
    DYGR_DIE_INFO* loader = die_info != nullptr ? die_info->get_dygr_die_info() : nullptr;
    bool loaded_routing = false;
    // Data already loaded is left alone; loaded_routing records that this call did the loading and
    // so decides on the unload at the end.
    if (loader != nullptr && !loader->is_loaded(DEV_DIE_INFO_TYPE_ROUTE)) {
        khd_debug_printf(2, "Loading route info so we can dump stitched routing");
        if (!loader->load_data(DEV_DIE_INFO_TYPE_ROUTE, ""))
            KHD_INTERNAL_ERROR("loaded_routing");
        loaded_routing = true;
    }
    // The order must match kinds below, because the same index picks the network and the word in
    // its file name.
    const std::vector<const KGL::FOREST<int, int>*> networks = {crf, blc, fcd};
    const std::string service = const_cast<KHD_DESIGN&>(design).get_kdb_service()->get_name();
    // Gives names such as khd_debug.<service>.__merged__.<snapshot>.<tag>-crf-routing.gz, with
    // "-stitched-routing.gz" as the ending of the combined file.
    const std::string prefix = "khd_debug." + service + ".__merged__." + snapshot.to_string() + "." + tag;
    if (write_networks) {
        const char* const kinds[] = {"crf", "blc", "fcd"};
        for (size_t i = 0; i < networks.size(); ++i) {
            // A missing network has nothing to dump.
            if (networks[i] == nullptr)
                continue;
            std::ostringstream text;
            cdb_re_dump_network(text, *networks[i]);
            write_compressed(prefix + "-" + kinds[i] + "-routing.gz", text.str());
        }
    }

    DBCM_BUNDLE* bundle = DBCM_BUNDLE_SINGLETON::get_bundle();
    if (device == nullptr) {
        khd_debug_printf(2, "Can't dump stitched routing - device database not loaded");
        return;
    }
    if (bundle == nullptr || bundle->get_chip() == nullptr) {
        khd_debug_printf(2, "Can't dump stitched routing - DBCM bundle not loaded");
        return;
    }
    if (bundle->get_base_port_map_db() == nullptr) {
        khd_debug_printf(2, "Can't dump stitched routing - port map not loaded");
        return;
    }
    // Stitching and its dump both use the netlist of the top partition, which must therefore be
    // present.
    const CDB_ATOM_NETLIST& netlist =
        design.get_top_partition().get_state(KHD_PARTITION::s_unspecified).get_netlist();
    std::unique_ptr<KGL::FOREST<int, CDB_RE_STITCHED_NETWORK_NODE>> stitched(
        cdb_re_create_stitched_network(networks, netlist, U2B2_PORT_MAP_INTERFACE::get_instance()));
    // The roots are sorted before the dump, so the order in the file is that of the sort and not
    // that of construction.
    stitched->sort_roots();
    std::ostringstream text;
    cdb_re_dump_stitched_network(*stitched, text, netlist);
    write_compressed(prefix + "-stitched-routing.gz", text.str());
    // The stitched network is freed before the route data is unloaded, not at the end of the
    // scope.
    stitched.reset();
    if (loaded_routing) {
        khd_debug_printf(2, "Unloading route info so as not to impact memory usage");
        loader->unload_data(DEV_DIE_INFO_TYPE_ROUTE);
    }
}

// Besides filling the stream with one JSON document, this logs the text that the two collectors
// print on their way.
void dump_design_stat(std::ostream& out, const KHD_DESIGN& design, const std::string& stage) {
    QJsonObject document;
    document["_stage"] = QString::fromStdString(stage);
    document["HDB stat"] = dump_design_hdb_stat_to_json(design, stage);
    document["CDB_SGATE stat across all partitions"] = dump_sgate_netlist_stat_for_design(design);
    write_json_to_stream(out, document);
}

}  // namespace KHD_DEBUG

// Inputs "lib", "top", snapshot "s", a load and "hdb" give khd_debug.lib.top.s-load.hdb. The load
// or commit part keeps the two dumps of one snapshot from overwriting each other.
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
    // Only the first "%s" is replaced, and as plain text: "error-input-%s" with the name "alu"
    // becomes "error-input-alu". A pattern without the marker is used unchanged, so its files are
    // not told apart by partition name.
    const size_t at = second.find("%s");
    if (at != std::string::npos)
        second.replace(at, 2, vlnv.name);
    return khd_debug_file_name(vlnv.library, second, snapshot, is_load, extension);
}

namespace {

// Which of a boundary port's four dangling conditions hold: an input without an outer source (A) or
// without fanout (B), an output without fanin (C) or without an outer fanout (D). A and D need a parent.
struct DANGLING {
    // False also covers conditions that were not examined: in a partition without a parent this
    // field and out_no_fanout stay false, since there is no outer side to look at.
    bool in_no_source = false;
    bool in_no_fanout = false;
    bool out_no_fanin = false;
    bool out_no_fanout = false;
};

// Inner conditions are read from the port itself, outer ones from the equivalent terminal on the
// parent's side. The argument must be a boundary port with a single terminal to look up.
DANGLING dangling_of(const CDB_ATOM_NODE* port, bool has_parent) {
    DANGLING d;
    if (port->is_input()) {
        if (has_parent) {
            const CDB_ATOM_ITERM* outer = cdb_hier_get_equivalent_iterm(port->get_single_oterm(true));
            // A missing outer terminal counts as having no source, and testing it first protects
            // the call that follows.
            d.in_no_source = outer == nullptr || outer->get_source(CDB_TRAVERSE::FLATTEN) == nullptr;
        }
        d.in_no_fanout = !port->has_fanout(CDB_TRAVERSE::FLATTEN);
    }
    // This is a separate test and not an else, so input and output conditions are judged
    // independently.
    if (port->is_output()) {
        d.out_no_fanin = !port->has_fanin();
        if (has_parent) {
            const CDB_ATOM_OTERM* outer = cdb_hier_get_equivalent_oterm(port->get_single_iterm(true));
            // As for inputs, a port with no equivalent outer terminal is reported as dangling.
            d.out_no_fanout = outer == nullptr || !outer->has_fanout(CDB_TRAVERSE::FLATTEN);
        }
    }
    return d;
}

// True when the outer source exists and either its atom has node type 4 or the outer terminal is
// global. A missing terminal or source gives false, so such a port can still be counted as a
// high-fanout net.
bool is_globally_driven(const CDB_ATOM_NODE* port) {
    const CDB_ATOM_ITERM* outer = cdb_hier_get_equivalent_iterm(port->get_single_oterm(false));
    const CDB_ATOM_OTERM* source = outer != nullptr ? cdb_hier_get_source_oterm(outer) : nullptr;
    // A non-null source implies a non-null outer, which is why outer can be used here without a
    // test of its own.
    return source != nullptr && (source->get_atom()->get_node_type() == 4 || outer->is_global());
}

// Only these counters are summed into "_all" and "_preserved"; the directional, dangling and
// high-fanout counters are kept per partition.
const char* const k_summed_counters[] = {"all", "ff", "comb", "ram", "dsp", "other", "bp", "box"};

}  // namespace

// Accepts hierarchical atoms only; any other atom raises the internal error. Ports and black boxes
// are counted here and are not part of the "all" counter.
void khd_count_hierarchical_atom(const CDB_ATOM_NODE* node, const KHD_PARTITION& partition,
                                 KHD_PARTITION_COUNTERS& counters) {
    if (!node->is_hierarchical())
        KHD_INTERNAL_ERROR("cdb_is_hierarchical(node)");
    // A hierarchical atom that is neither a port nor a black box leaves the counters unchanged.
    if (!node->is_boundary_port()) {
        if (node->is_blackbox())
            ++counters["box"];
        return;
    }
    const bool input = node->is_input();
    ++counters["bp"];
    counters["input_bp"] += input;
    counters["output_bp"] += node->is_output();
    const DANGLING d = dangling_of(node, partition.get_parent() != nullptr);
    counters["in_bp_dangling_input"] += d.in_no_source;
    counters["in_bp_dangling_output"] += d.in_no_fanout;
    counters["out_bp_dangling_input"] += d.out_no_fanin;
    counters["out_bp_dangling_output"] += d.out_no_fanout;
    if (input) {
        const size_t fanouts = node->get_number_of_fanout(CDB_TRAVERSE::LOCAL);
        // The limit is exclusive: 100 local fanouts are not reported, 101 are. The cheap count is
        // tested first, so the driver is looked up only for ports over the limit.
        if (fanouts > 100 && !is_globally_driven(node)) {
            ++counters["high_fanout_net"];
            khd_debug_printf(2, ".. Port (%s) has high number (%d) of local fanouts",
                             node->get_hpath().c_str(), static_cast<int>(fanouts));
        }
    }
}

// Runs in two passes: the first fills each partition's counters, the second adds the summed ones
// into the two totals.
KHD_PARTITION_STATS khd_collect_partition_stats(const KHD_DESIGN& design) {
    KHD_PARTITION_STATS stats;
    // The pointers stay in use while later entries are inserted into stats, so its type must keep
    // elements in place on insertion, as std::map does.
    std::vector<std::pair<KHD_PARTITION_COUNTERS*, bool>> partitions;
    for (const KHD_PARTITION& partition : design.get_partitions()) {
        KHD_PARTITION_COUNTERS& counters = stats[partition.get_partition_name()];
        // The flag is stored before the netlist test, because a partition without a netlist counts
        // as preserved too.
        partitions.emplace_back(&counters, is_preserved(partition));
        const KHD_STATE& state = partition.get_state(KHD_PARTITION::s_unspecified);
        if (!state.has_netlist())
            continue;
        // Plain atoms are counted locally; only black boxes and ports go through the named counters.
        int32_t all = 0, ff = 0, comb = 0, ram = 0, dsp = 0, other = 0;
        for (const CDB_ATOM_NODE* atom : state.get_netlist().cnodes(CDB_TRAVERSE::LOCAL)) {
            if (atom->is_hierarchical()) {
                khd_count_hierarchical_atom(atom, partition, counters);
                continue;
            }
            ++all;
            // The first matching test wins, so each atom falls into exactly one class and the five
            // class counts add up to all.
            if (atom->is_register())
                ++ff;
            else if (atom->is_lcell_comb())
                ++comb;
            else if (atom->is_ram())
                ++ram;
            else if (atom->is_dsp())
                ++dsp;
            else
                ++other;
        }
        counters["all"] += all;
        counters["ff"] += ff;
        counters["comb"] += comb;
        counters["ram"] += ram;
        counters["dsp"] += dsp;
        counters["other"] += other;
    }
    KHD_PARTITION_COUNTERS& all = stats["_all"];
    KHD_PARTITION_COUNTERS& preserved = stats["_preserved"];
    for (const char* counter : k_summed_counters)
        for (auto& [counters, is_preserved_partition] : partitions) {
            // Reading through the index operator also creates missing counters as 0, so a
            // partition without a netlist later has the "all" entry that
            // dump_design_partition_stat reads with at.
            const int32_t value = (*counters)[counter];
            all[counter] += value;
            // With one preserved partition of 30 atoms and another of 70, "_all" reaches 100 and
            // "_preserved" 30.
            preserved[counter] += is_preserved_partition ? value : 0;
        }
    return stats;
}

// The counters are not const because the index operator inserts a 0 for a counter that was never
// touched, which is also what gets printed.
std::string khd_format_partition_stats(KHD_PARTITION_COUNTERS& c) {
    char text[512];
    // The arguments must stay in the order of the format. Output longer than the buffer is cut at
    // 511 characters, still terminated.
    std::snprintf(
        text, sizeof(text),
        " [%d LUT, %d FF, %d RAM, %d DSP, %d Other] & [%d BP (In:%d,Out:%d) (Input Port dangling %d:%d "
        "Output Port dangling %d:%d), %d BOX]",
        c["comb"], c["ff"], c["ram"], c["dsp"], c["other"], c["bp"], c["input_bp"], c["output_bp"],
        c["in_bp_dangling_input"], c["in_bp_dangling_output"], c["out_bp_dangling_input"],
        c["out_bp_dangling_output"], c["box"]);
    return text;
}

// Lists the single ports behind the dangling counters. It uses the same dangling_of test as the
// statistics, so both follow the same conditions.
void khd_dump_dangling_ports(const KHD_DESIGN& design) {
    khd_debug_printf(2, "FIT Dumping dangling ports information:");
    for (const KHD_PARTITION& partition : design.get_partitions()) {
        const KHD_STATE& state = partition.get_state(KHD_PARTITION::s_unspecified);
        if (!state.has_netlist())
            continue;
        khd_debug_printf(2, " Partition %s",
                         partition.get_instance_name()->get_short_hpath(HDB_HPATH_FORMAT_0).c_str());
        // For a partition without a parent, only the inner conditions can be reported.
        const bool has_parent = partition.get_parent() != nullptr;
        for (const CDB_ATOM_NODE* atom : state.get_netlist().cnodes(CDB_TRAVERSE::LOCAL)) {
            if (!atom->is_boundary_port())
                continue;
            const DANGLING d = dangling_of(atom, has_parent);
            // The four conditions fold into two: an input without an outer source and an output
            // without inner fanin both read as "no fanin". An input that lacks source and fanout
            // gives "has no fanin and fanout".
            const bool no_fanin = d.in_no_source || d.out_no_fanin;
            const bool no_fanout = d.in_no_fanout || d.out_no_fanout;
            if (!no_fanin && !no_fanout)
                continue;
            khd_debug_printf(2, "... %s port (%s) has no %s.", atom->is_input() ? "input" : "output",
                             atom->get_hpath().c_str(),
                             no_fanin && no_fanout ? "fanin and fanout" : (no_fanin ? "fanin" : "fanout"));
        }
    }
}
