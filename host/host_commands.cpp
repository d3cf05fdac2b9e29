/*
 * Implements Tcl commands that build and report a partition hierarchy held in memory, and commands
 * that open, inspect and close the compile's design. The two sides keep separate state: the
 * hierarchy commands share one owned namespace tree, while the design commands reach a design
 * registered under the empty name in KHD_ROOT. A hierarchy must be created before it is
 * partitioned or reported, and a design must be opened before its tree or snapshot choices are
 * listed. Static group objects in other command files queue their registration functions here, and
 * host_register_commands later runs them on the interpreter. Option matching, snapshot parsing and
 * result helpers complete the shared part.
 */
#include "host_commands.h"
#include "host_preconditions.h"

#include <algorithm>
#include <iomanip>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core_msg.h"
#include "host_project.h"
#include "khd_check_design_sys.h"
#include "khd_cli_sys.h"
#include "khd_database_utils_sys.h"
#include "khd_design_sys.h"
#include "khd_design_utils_sys.h"
#include "khd_partition_kinds_sys.h"
#include "khd_partition_sys.h"
#include "khd_root_sys.h"
#include "khd_snapshot_sys.h"
#include "kpr_assignments_sys.h"
#include "store_hdb.h"

namespace {

// The hierarchy the host's commands build, until projects are opened from settings files.
std::unique_ptr<HDB_NAMESPACE> g_top;

// Empty components are dropped, so "|a||b|" gives a and b, while "" and "|" both give an empty
// list, which the caller has to handle.
std::vector<std::string> split_path(const std::string& path) {
    std::vector<std::string> parts;
    std::stringstream in(path);
    std::string part;
    while (std::getline(in, part, '|'))
        if (!part.empty())
            parts.push_back(part);
    return parts;
}

// Depth-first search by the address of the root instance, not by name, since equal names can occur
// under different parents. Returns null when no partition in the tree is rooted at that instance.
HDB_NAMESPACE* find_partition(HDB_NAMESPACE* ns, const HDB_INSTANCE_NAME* root) {
    if (ns->get_root() == root)
        return ns;
    for (HDB_NAMESPACE* child : ns->children())
        if (HDB_NAMESPACE* found = find_partition(child, root))
            return found;
    return nullptr;
}

// Reusing a child of the same name keeps one instance per path. Without it a repeated path would
// yield a new instance, and find_partition, which compares addresses, would miss the partition
// that exists.
HDB_INSTANCE_NAME* find_or_create_instance(HDB_INSTANCE_NAME* parent, const std::string& name) {
    for (HDB_INSTANCE_NAME* child : parent->children())
        if (child->get_name() == name)
            return child;
    return parent->create_child(name);
}

// Returns TCL_ERROR so that a command can set its message and leave in one statement. Tcl copies
// the text, so a temporary string may be passed.
int error(Tcl_Interp* interp, const std::string& text) {
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text.c_str(), -1));
    return TCL_ERROR;
}

// hierarchy_create TOP: starts a new design hierarchy whose root instance is TOP.
int cmd_hierarchy_create(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    if (objc != 2)
        return error(interp, "usage: hierarchy_create top_name");
    // Assigning here destroys any earlier hierarchy, so pointers into the old tree must not be
    // kept across this command.
    g_top = HDB_NAMESPACE::create("top", Tcl_GetString(objv[1]));
    return TCL_OK;
}

// hierarchy_partition PATH ?-pr? ?-reuse?: makes the instance at PATH ("a|b") a partition root.
int cmd_hierarchy_partition(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    if (objc < 2)
        return error(interp, "usage: hierarchy_partition path ?-pr? ?-reuse?");
    if (!g_top)
        return error(interp, "no hierarchy: call hierarchy_create first");
    bool pr = false, reuse = false;
    // Options are parsed before any instance is created, so an unknown one leaves the hierarchy as
    // it was.
    for (int i = 2; i < objc; ++i) {
        std::string opt = Tcl_GetString(objv[i]);
        if (opt == "-pr")
            pr = true;
        else if (opt == "-reuse")
            reuse = true;
        else
            return error(interp, "unknown option \"" + opt + "\": must be -pr or -reuse");
    }
    std::vector<std::string> parts = split_path(Tcl_GetString(objv[1]));
    if (parts.empty())
        return error(interp, "empty partition path");
    // Paths are relative to the root instance, which is not named in them: "a|b" goes from the
    // root to its child a, then to b below it, creating whichever is absent.
    HDB_INSTANCE_NAME* instance = g_top->get_root();
    for (const std::string& part : parts)
        instance = find_or_create_instance(instance, part);
    HDB_NAMESPACE* ns = find_partition(g_top.get(), instance);
    // A partition already rooted here is reused, so the command can be repeated on one path to add
    // an option.
    if (ns == nullptr)
        ns = instance->get_namespace()->create_child_namespace(instance);
    // Options are only ever switched on: a later call without -pr or -reuse does not clear what an
    // earlier one set.
    if (pr)
        ns->set_option(*instance, ACF_VARIABLE_TYPE_PARTIAL_RECONFIGURATION, "on");
    if (reuse)
        ns->set_option(*instance, ACF_VARIABLE_TYPE_RESERVED_CORE, "on");
    return TCL_OK;
}

// The top's short path can be empty; "|" stands in for it so that the report column is not blank.
std::string partition_path(const HDB_NAMESPACE& ns) {
    std::string path = ns.get_root()->get_short_hpath(HDB_HPATH_FORMAT_0);
    return path.empty() ? "|" : path;
}

// Writes the parent before its children, recursively. The widths pad but do not cut, so they must
// stay in step with the header written by cmd_kpr_partition_report.
void report(const HDB_NAMESPACE& ns, std::ostream& out) {
    using namespace KPR::ASSIGNMENTS;
    // The type is asked for only once the root instance is known to be a recompilable partition;
    // others are shown as "plain".
    std::string kind =
        is_root_recompilable_partition(*ns.get_root()) ? get_recompilable_partition_type(ns) : "plain";
    const HDB_NAMESPACE* root = get_root_recompilable_partition(ns);
    out << std::left << std::setw(22) << partition_path(ns) << std::setw(26) << kind << std::setw(20)
        << (root ? partition_path(*root) : "-") << (is_mask_generation_required(ns) ? "yes" : "no") << "\n";
    for (const HDB_NAMESPACE* child : ns.children())
        report(*child, out);
}

// kpr_partition_report: one line per partition with its kind, nearest recompilable ancestor and
// whether route masks are required below it.
int cmd_kpr_partition_report(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const[]) {
    if (objc != 1)
        return error(interp, "usage: kpr_partition_report");
    if (!g_top)
        return error(interp, "no hierarchy: call hierarchy_create first");
    std::ostringstream out;
    out << std::left << std::setw(22) << "Partition" << std::setw(26) << "Kind" << std::setw(20)
        << "Recompilable root"
        << "Route masks\n";
    report(*g_top, out);
    Tcl_SetObjResult(interp, Tcl_NewStringObj(out.str().c_str(), -1));
    return TCL_OK;
}

// khd_design_open ?-snapshot NAME?: creates the compile's design of the open project, loads its flat
// block at the snapshot ("synthesized" by default) and discovers its partitions; returns their number.
int cmd_khd_design_open(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    std::string snapshot = "synthesized";
    for (int i = 1; i < objc; ++i) {
        const std::string option = Tcl_GetString(objv[i]);
        if (option != "-snapshot" || i + 1 == objc)
            return error(interp, "usage: khd_design_open ?-snapshot name?");
        // A repeated -snapshot overrides the one before it.
        snapshot = Tcl_GetString(objv[++i]);
    }
    const std::optional<KHD_SNAPSHOT> parsed = host_snapshot(interp, snapshot);
    if (!parsed)
        return TCL_ERROR;
    // From here on the parsed value's own name is used, for the load as well as the error text.
    snapshot = parsed->to_string();
    KHD_ROOT& root = KHD_ROOT::get();
    if (!root.ensure_initialized())
        return error(interp, "no project is open: call project_open first");
    if (root.has_design(""))
        return error(interp, "the design is open already");
    KHD_DESIGN* design = root.create_design("");
    // The design has to exist before its flat block can be loaded. On failure it is destroyed
    // again; otherwise the has_design check above would refuse the next attempt as already open.
    if (!design->load_flat_block(snapshot, false)) {
        root.destroy_design("");
        return error(interp, "cannot load the flat block at snapshot " + snapshot);
    }
    // Discovery reads the flat block's database, so it has to follow the load.
    design->discover_partitions(design->get_flat().get_hdb());
    Tcl_SetObjResult(interp, Tcl_NewIntObj(static_cast<int>(design->get_num_partitions())));
    return TCL_OK;
}

// Membership is tested by address, so the partition must be the design's own object; a copy would
// match no list and come out as "plain".
std::string partition_kind(const KHD_DESIGN& design, const KHD_PARTITION& partition) {
    auto listed = [&](const std::vector<const KHD_PARTITION*>& partitions) {
        return std::find(partitions.begin(), partitions.end(), &partition) != partitions.end();
    };
    std::string kind;
    auto add = [&kind](const char* text) { kind += (kind.empty() ? "" : ", ") + std::string(text); };
    // Reserved core takes precedence over partial reconfiguration, so only one of the two is
    // shown. The hierarchical kind is tested on its own and may be appended, as in "reserved core,
    // hierarchical PR".
    if (listed(KHD_DESIGN_UTILS::get_cots_partitions(design)))
        add("reserved core");
    else if (listed(KHD_DESIGN_UTILS::get_pr_partitions(design)))
        add("partial reconfiguration");
    if (listed(KHD_DESIGN_UTILS::get_hpr_partitions(design)))
        add("hierarchical PR");
    return kind.empty() ? "plain" : kind;
}

// khd_partition_tree: the open design's partitions, walked from the top partition, one line each with
// its hierarchy path, block name and kind.
int cmd_khd_partition_tree(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const[]) {
    if (objc != 1)
        return error(interp, "usage: khd_partition_tree");
    const KHD_DESIGN& design = host_design();
    std::ostringstream out;
    out << std::left << std::setw(22) << "Partition" << std::setw(18) << "Block"
        << "Kind\n";
    const KHD_PARTITION& top = design.get_top_partition();
    for (auto it = top.begin_tree(); it != top.end_tree(); ++it) {
        // Depth is the number of ancestors, and each adds two spaces: a partition with two
        // ancestors is indented by four. The indent counts towards the 22-character column.
        int depth = 0;
        for (const KHD_PARTITION* p = it->get_parent(); p != nullptr; p = p->get_parent())
            ++depth;
        out << std::left << std::setw(22) << (std::string(2 * depth, ' ') + it->get_hpath()) << std::setw(18)
            << it->get_partition_name() << partition_kind(design, *it) << "\n";
    }
    Tcl_SetObjResult(interp, Tcl_NewStringObj(out.str().c_str(), -1));
    return TCL_OK;
}

// khd_design_close: destroys the compile's design.
int cmd_khd_design_close(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const[]) {
    if (objc != 1)
        return error(interp, "usage: khd_design_close");
    // References obtained from host_design() must not be used after this.
    KHD_ROOT::get().destroy_design("");
    return TCL_OK;
}

// khd_snapshot_choice ?-preserve VALUE ...?: the flat block's snapshots on disk, each valid or not, then
// the snapshot each partition of the open design loads at for a "synthesized" stage, in tree order, with
// the preservation values added to the command-line options first.
int cmd_khd_snapshot_choice(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    std::vector<std::string> preserve;
    for (int i = 1; i < objc; ++i) {
        const std::string option = Tcl_GetString(objv[i]);
        if (option != "-preserve" || i + 1 == objc)
            return error(interp, "usage: khd_snapshot_choice ?-preserve partition@snapshot ...?");
        preserve.push_back(Tcl_GetString(objv[++i]));
    }
    KHD_DESIGN& design = host_design();
    // A value kept with a snapshot that cannot be preserved at would refuse every later load.
    for (const std::string& value : preserve) {
        // Exactly one "@" is required: "core@x" splits into "core" and "x", while "core" and
        // "a@b@c" are refused before the validation is reached.
        const size_t at = value.find('@');
        if (at == std::string::npos || value.find('@', at + 1) != std::string::npos ||
            !KHD_CHECK_DESIGN::validate_preserve_snapshot(value.substr(0, at), value.substr(at + 1), false))
            return error(interp,
                         "bad -preserve value \"" + value +
                             "\": must be partition@snapshot, at a snapshot a partition may be preserved at");
    }
    // Adding starts only after every value has passed, so one bad value leaves the options
    // unchanged. The command does not remove the values when it ends.
    for (const std::string& value : preserve)
        KHD_CLI::get().add("preserve", value);

    std::ostringstream out;
    out << "Available snapshots:\n";
    for (const KHD_SNAPSHOT& snapshot : KHD_DATABASE_UTILS::get_available_snapshots(false))
        out << "  " << snapshot.to_string()
            << (KHD_DATABASE_UTILS::is_successful_compiled_snapshot(snapshot) ? " (valid)" : " (invalid)")
            << "\n";
    const KHD_DATABASE_UTILS& db_utils = design.get_db_utils();
    const KHD_PARTITION& top = design.get_top_partition();
    for (auto it = top.begin_tree(); it != top.end_tree(); ++it) {
        KHD_SNAPSHOT snapshot = KHD_SNAPSHOT::NONE;
        out << it->get_partition_name() << ": ";
        // A refusal concerns this partition alone; the walk goes on so that the listing still
        // covers the rest.
        if (!db_utils.get_snapshot_to_load(*it, KHD_SNAPSHOT::SYNTHESIZED, snapshot)) {
            out << "refused\n";
            continue;
        }
        out << snapshot.to_string()
            << (db_utils.get_partition_preservation_level(*it).empty() ? "" : " (preserved)") << "\n";
    }
    Tcl_SetObjResult(interp, Tcl_NewStringObj(out.str().c_str(), -1));
    return TCL_OK;
}

// khd_partition_utilities: one line per partition (those of the open design, else those the open
// project's settings name) with its preservation, the verdict of the partition attribute rules, and the
// early-feature and unified-flow answers of the family (the design's, else the project's).
int cmd_khd_partition_utilities(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const[]) {
    if (objc != 1)
        return error(interp, "usage: khd_partition_utilities");
    ACF_MANAGER* acf = ACF_MANAGER::get_acf_manager();
    // A null design selects the project-only mode for the rest of the command: paths come from
    // partition assignments, and the family from the project.
    const KHD_DESIGN* design = KHD_ROOT::get().has_design("") ? KHD_ROOT::get().get_design("") : nullptr;
    std::vector<std::string> hpaths;
    if (design != nullptr) {
        for (const KHD_PARTITION& partition : design->get_partitions())
            hpaths.push_back(partition.get_hpath());
    } else {
        for (const ACF_ASSIGNMENT* assignment :
             KHD_UTILS::get_acf_instance_assignments(ACF_VARIABLE_TYPE_PARTITION))
            hpaths.push_back(assignment->get_target());
    }

    const DEV_FAMILY_ENUM family =
        design != nullptr ? KHD_UTILS::get_family(*design) : acf->get_project_family_enum();
    const std::vector<int> supported = {50, 15, 48, 28, 23, 51};
    std::string features;
    // Families not in the list skip the feature queries but still get the unified-flow answer
    // below.
    if (std::find(supported.begin(), supported.end(), family) == supported.end()) {
        features = "none (family not supported)";
    } else {
        // Design features with the design, GUI features without one.
        const int first = design != nullptr ? 0 : 1;
        // The step of two keeps to one kind: 0, 2 and 4 are queried with a design, 1, 3 and 5
        // without.
        for (int feature = first; feature < 6; feature += 2)
            features += "f" + std::to_string(feature) + "=" +
                        (KHD_UTILS::is_early_feature_enabled(static_cast<KHD_UTILS::EARLY_FEATURE>(feature),
                                                             family, design)
                             ? "on "
                             : "off ");
    }
    features += std::string("unified=") + (KHD_UTILS::unified_hd_flow_is_enabled(family) ? "on" : "off");

    std::ostringstream out;
    out << std::left << std::setw(22) << "Partition" << std::setw(12) << "Preserve" << std::setw(12)
        << "Attributes"
        << "Family features\n";
    // The feature text depends on the family and not on the partition, so it is built once and
    // repeated on each line.
    for (const std::string& hpath : hpaths) {
        const ACF_ASSIGNMENT* preserve =
            KHD_UTILS::get_acf_instance_assignment(ACF_VARIABLE_TYPE_PRESERVE, hpath);
        std::string problem;
        const bool ok = KHD_UTILS::check_for_incompatible_partition_attributes(hpath, problem);
        out << std::left << std::setw(22) << hpath << std::setw(12)
            << (preserve ? preserve->get_value() : "-") << std::setw(12) << (ok ? "ok" : "broken") << features
            << "\n";
        if (!ok) {
            std::string shown = problem;
            // The problem text may hold a "%s" placeholder for the partition; the first one is
            // replaced by its path.
            const size_t at = shown.find("%s");
            if (at != std::string::npos)
                shown.replace(at, 2, hpath);
            out << "    " << shown << "\n";
        }
    }
    Tcl_SetObjResult(interp, Tcl_NewStringObj(out.str().c_str(), -1));
    return TCL_OK;
}

}  // namespace

namespace {

// A function-local static is constructed on first use. Group objects in other files register
// during static initialization, whose order across files is unspecified, so a plain global vector
// might not be constructed yet.
std::vector<int (*)(Tcl_Interp*)>& command_groups() {
    static std::vector<int (*)(Tcl_Interp*)> groups;
    return groups;
}

}  // namespace

// Only stores the function, because no interpreter is at hand during static initialization;
// host_register_commands calls it later.
HOST_COMMAND_GROUP::HOST_COMMAND_GROUP(int (*register_fn)(Tcl_Interp*)) {
    command_groups().push_back(register_fn);
}

// Takes ownership and destroys the previous hierarchy. Passing null leaves none, and the commands
// then ask for hierarchy_create.
void host_set_hierarchy(std::unique_ptr<HDB_NAMESPACE> top) {
    g_top = std::move(top);
}

// Groups run in the order they were queued, so none should rely on another file's group having
// run. The first failure stops registration, and commands already created are not removed here.
int host_register_commands(Tcl_Interp* interp) {
    host_register_project_commands(interp);
    // The hierarchy commands work on g_top rather than on a project or design, and those that need
    // a hierarchy check for it themselves.
    host_create_command(interp, "hierarchy_create", cmd_hierarchy_create, HOST_NEEDS::NOTHING);
    host_create_command(interp, "hierarchy_partition", cmd_hierarchy_partition, HOST_NEEDS::NOTHING);
    host_create_command(interp, "kpr_partition_report", cmd_kpr_partition_report, HOST_NESTED_OK);
    host_create_command(interp, "khd_design_open", cmd_khd_design_open,
                        HOST_NEEDS::DATABASE_OPEN | HOST_NEEDS::CHANGES_SESSION | HOST_NEED_NO_BRIDGE_DEVICE);
    host_create_command(interp, "khd_partition_tree", cmd_khd_partition_tree,
                        HOST_NEEDS::DESIGN_OPEN | HOST_NESTED_OK);
    host_create_command(interp, "khd_design_close", cmd_khd_design_close, HOST_NEEDS::CHANGES_DESIGN);
    host_create_command(interp, "khd_partition_utilities", cmd_khd_partition_utilities,
                        HOST_NEEDS::PROJECT_OPEN | HOST_NESTED_OK);
    host_create_command(interp, "khd_snapshot_choice", cmd_khd_snapshot_choice, HOST_NEEDS::DESIGN_OPEN);
    for (auto register_fn : command_groups())
        if (register_fn(interp) != TCL_OK)
            return TCL_ERROR;
    return TCL_OK;
}

// The last error posted after the first `from` messages (the refusal of the step that failed, after what
// it called posted) with its sub-messages, for a refusal's text; empty when none was.
std::string host_error_since(size_t from) {
    const std::vector<MSG_RECORD> posted = msg_posted_messages();
    // Walks backwards so that the newest error wins: with five messages and from = 3, indices 4
    // and 3 are examined. When from exceeds the number posted, the whole log is searched.
    for (size_t i = posted.size(); i > (from <= posted.size() ? from : 0); --i) {
        const MSG_RECORD& record = posted[i - 1];
        if (record.type != MSG_POST_TYPE_ERROR)
            continue;
        std::string text = record.text;
        for (const MSG_RECORD& sub : record.subs)
            text += " " + sub.text;
        return text;
    }
    return std::string();
}

// Accepts a full choice or an unambiguous prefix: among "plan", "place" and "route", "r" gives
// "route", while "pl" fits two and gives nothing. Empty text is never taken as a prefix.
std::optional<std::string> host_match(const std::string& text, const std::vector<std::string>& choices) {
    std::optional<std::string> found;
    for (const std::string& choice : choices) {
        if (choice == text)
            return choice;
        if (!text.empty() && choice.compare(0, text.size(), text) == 0) {
            if (found)
                return std::nullopt;
            found = choice;
        }
    }
    return found;
}

// On failure the interpreter already holds the error message, so callers just return TCL_ERROR. A
// name that parses to a value outside SOURCE to FINALIZED is refused like an unknown one.
std::optional<KHD_SNAPSHOT> host_snapshot(Tcl_Interp* interp, const std::string& text) {
    std::optional<KHD_SNAPSHOT> snapshot = text.empty() ? std::nullopt : khd_parse_snapshot_name(text);
    if (snapshot && *snapshot >= KHD_SNAPSHOT::SOURCE && *snapshot <= KHD_SNAPSHOT::FINALIZED)
        return snapshot;
    std::string names;
    // Builds the list from the same range that is accepted above, joined as "a, b or c". It relies
    // on the enumerators being consecutive indices into s_names.
    for (int index = KHD_SNAPSHOT::SOURCE; index <= KHD_SNAPSHOT::FINALIZED; ++index)
        names += std::string(index == KHD_SNAPSHOT::SOURCE      ? ""
                             : index == KHD_SNAPSHOT::FINALIZED ? " or "
                                                                : ", ") +
                 KHD_SNAPSHOT_BASE::s_names[index];
    error(interp, "unknown snapshot \"" + text + "\": must be " + names);
    return std::nullopt;
}

// Does not check that the design exists. The commands in this file that call it are registered
// with DESIGN_OPEN, and a new caller needs a comparable precondition.
KHD_DESIGN& host_design() {
    return *KHD_ROOT::get().get_design("");
}

// Removes a single trailing newline, so "a\n\n" becomes "a\n". The text is taken by value, which
// leaves the caller's string untouched.
int host_set_printed_result(Tcl_Interp* interp, std::string text) {
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text.c_str(), static_cast<int>(text.size())));
    return TCL_OK;
}
