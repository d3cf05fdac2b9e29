// The fitter report: the final report, its set-up and clean-up at the first load of a run, and the
// per-stage reports, all written while the revision report is locked.
#include "fit2_reporting.h"

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <iostream>
#include <memory>

#include "cmp_kexe.h"
#include "cmp_rapid.h"
#include "core_cfg_ini.h"
#include "core_fio.h"
#include "core_gen.h"
#include "core_mem.h"
#include "core_thr.h"
#include "core_tst.h"
#include "devstore_dev.h"
#include "fit2_assert.h"
#include "fit2_compile_design.h"
#include "fit2_debug.h"
#include "fit2_profile_bin.h"
#include "kcu_framework_sys.h"
#include "kcu_report_sys.h"
#include "khd_database_utils_sys.h"
#include "khd_design_sys.h"
#include "khd_design_utils_sys.h"
#include "khd_partition_sys.h"
#include "khd_root_sys.h"
#include "placer_fdrgn.h"
#include "store_cut.h"

namespace {

// Builds the fitter's tree of report folders and writes it out as report files and as the stored
// report. At the first load the tree is linked into the revision report and cleared of panels the
// coming run makes again. Each stage then fills a folder of its own and writes a file for it, and
// the final report refreshes the resource tables, adds the common panels and writes the whole. The
// functions that get the fitter folder by revision name assert that the report exists, so the
// set-up has to come first.
const MEM_INITIALIZER g_fit2_mem_initializer("FIT2");

// Each of the three places that give the report-linking notice has its own flag, so what one
// records does not affect the others.
std::atomic<bool> g_fitter_report_notice{false};
std::atomic<bool> g_stage_report_notice{false};
std::atomic<bool> g_initialize_rdb_notice{false};

constexpr const char* k_report_linking = "Report linking should not infer ownership rules";
constexpr unsigned k_report_linking_case = 361370;
constexpr uint64_t k_ini_access_limit = 2000000;

const RDB_REPORT_TYPE k_revision_report(1);
const RDB_REPORT_TYPE k_fitter_report(8);

// The clean-up finds stage folders by these exact names, while the stage reports build theirs from
// fit2_stage_words plus " Stage". The two must come out the same, or an old folder stays beside
// the new one.
constexpr const char* k_early_place_stage = "Early Place Stage";
constexpr const char* k_place_stage = "Place Stage";
constexpr const char* k_route_stage = "Route Stage";
constexpr const char* k_retime_stage = "Retime Stage";
constexpr const char* k_finalize_stage = "Finalize Stage";

CUT_RPT_REPORT_MODE report_mode_with_line(bool bbic) {
    const CUT_RPT_REPORT_MODE mode = bbic ? CUT_RPT_REPORT_MODE::BBIC : CUT_RPT_REPORT_MODE::DEFAULT;
    fit2_debug_print(2, "Report mode is %s",
                     bbic ? "CUT_RPT_REPORT_MODE::BBIC" : "CUT_RPT_REPORT_MODE::DEFAULT");
    return mode;
}

bool design_has_bbic_partitions() {
    return KHD_UTILS::has_bbic_partitions(fit2_compile_design());
}

// A new folder of a fitter stage's panels.
RDB_FOLDER_OBJECT* new_stage_folder(const std::string& name) {
    auto* folder = new RDB_FOLDER_OBJECT(name);
    folder->m_stage_mark = 1;
    return folder;
}

// The type test keeps a table that happens to share a stage folder's name from being taken for the
// folder.
bool is_named_folder(const RDB_OBJECT* object, const std::string& name) {
    return object->get_type() == RDB_FOLDER_TYPE && object->get_name() == name;
}

bool is_folder_named_ignoring_case(const RDB_OBJECT* object, const std::string& name) {
    return object->get_type() == RDB_FOLDER_TYPE &&
           gen_stricmp(object->get_name().c_str(), name.c_str()) == 0;
}

void remove_stage_folder(RDB_FOLDER_OBJECT& folder, const std::string& name) {
    remove_matching_objects(&folder, [&name](RDB_OBJECT* object) { return is_named_folder(object, name); });
}

void collect_panels(RPT_MANAGER& manager, const std::vector<RPT_COLLECTOR_PANEL_ENUM>& panels, bool flag,
                    RDB_FOLDER_OBJECT* folder) {
    for (RPT_COLLECTOR_PANEL_ENUM panel : panels)
        manager.collect_report_panel(panel, flag, folder);
}

KCU_FRAMEWORK& framework_instance() {
    KCU_FRAMEWORK* framework = KCU_FRAMEWORK::get_kcu_instance();
    FIT2_ASSERT(framework != nullptr);
    return *framework;
}

// "<output directory>/<revision>.<short app>.<word><report extension>".
FIO_PATH report_file_path(const std::string& revision, const char* word) {
    // With revision "top", short name "fit", word "eco" and extension ".rpt" the file is
    // "top.fit.eco.rpt". The part after the revision is cut at 255 characters, while the revision
    // is joined as a string and keeps its full length.
    char extension[256];
    std::snprintf(extension, sizeof(extension), "%s.%s%s", framework_instance().get_short_app_name(), word,
                  FIO_EXTENSION_TYPE_INFO::get_extension_string(FIO_EXTENSION_TYPE_REPORT_FILE));
    return FIO_PATH(gen_get_project_output_directory()).joined(revision + "." + extension);
}

bool ini_access_notice_disabled() {
    // The setting is read once per process, at the first call; a later change to it has no effect.
    static const bool disabled = cfg_is_on("kfit_disable_access_too_many_times_ini_ie");
    return disabled;
}

}  // namespace

// Pairs each resource panel with the name of the table it makes, so the final report can delete
// the old table by name and collect the panel again. The entries hold addresses and not copies of
// the names, so this table does not depend on the name objects being constructed first.
const FIT2_RESOURCE_USAGE_PANEL resource_usage_panels[5] = {
    {RPT_PANEL_RESOURCE_USAGE_SUMMARY_ALM_BASED, &RDB_FIT_RESOURCE_USAGE_SUMMARY_TABLE_NAME},
    {RPT_PANEL_ENTITY_UTILIZATION_POST_FIT_ALM_BASED, &RDB_FIT_ENTITY_UTILIZATION_TABLE_NAME},
    {RPT_PANEL_REGION_CONSTRAINTS, &RDB_REGION_CONSTRAINTS_TABLE_NAME},
    {RPT_PANEL_BASTIDE_REGION_SUMMARY_ALM_BASED, &RDB_REGION_USAGE_SUMMARY_TABLE_NAME},
    {RPT_PANEL_PARTIAL_RECONFIGURATION_SUMMARY_ALM_BASED, &RDB_PR_SUMMARY_TABLE_NAME},
};

const std::vector<ACF_FILE_CATEGORY_ENUM> fit2_common_panel_categories = {
    ACF_FILE_CATEGORY_ENUM(0),  ACF_FILE_CATEGORY_ENUM(3),  ACF_FILE_CATEGORY_ENUM(5),
    ACF_FILE_CATEGORY_ENUM(2),  ACF_FILE_CATEGORY_ENUM(1),  ACF_FILE_CATEGORY_ENUM(13),
    ACF_FILE_CATEGORY_ENUM(15), ACF_FILE_CATEGORY_ENUM(24),
};
const std::vector<ACF::REPORT_TYPES::TYPE> fit2_common_panel_report_types = {ACF::REPORT_TYPES::TYPE(0),
                                                                             ACF::REPORT_TYPES::TYPE(3)};

// BBIC mode needs both a design with such partitions and a snapshot other than FINALIZED; a
// finalized one gives DEFAULT here.
CUT_RPT_REPORT_MODE fit2_report_mode(KHD_SNAPSHOT snapshot) {
    return report_mode_with_line(design_has_bbic_partitions() &&
                                 snapshot.get_index() != KHD_SNAPSHOT::FINALIZED);
}

// ---- the final report

namespace {

// The fitter report's folder under the held lock, null without a revision report. A report preparation
// since the first load frees every report in memory and makes a new revision report: the fitter report
// is then set up again as the first load set it up.
RDB_FOLDER_OBJECT* locked_fitter_folder(RDB_CONCURRENT_ACCESS& lock, CMP_FACADE* facade) {
    if (!lock.load())
        return nullptr;
    const std::string revision = facade->get_revision_name();
    // The report is looked up by type and by type name, and only when both miss is it set up
    // again, so a report already in memory keeps its panels.
    if (RDB_REPORT::get_report(revision, k_fitter_report) == nullptr &&
        RDB_REPORT::get_report(revision, rdb_report_type_to_string(k_fitter_report)) == nullptr)
        return set_up_fitter_report(&lock, facade).second;
    return &get_fitter_report_folder(revision);
}

}  // namespace

// Gives false when there is no revision report to load or when storing the fitter report fails.
// The lock is a local object and is not released by hand, so it stays in scope until the function
// returns.
bool write_fitter_report_locked(CMP_FACADE* facade, KHD_SNAPSHOT output_snapshot, bool skip_reports) {
    const std::string revision = facade->get_revision_name();
    RDB_CONCURRENT_ACCESS lock;
    lock.lock(revision, k_revision_report);
    if (locked_fitter_folder(lock, facade) == nullptr)
        return false;
    // The panels must be created before the steps below, since the ECO report and the report files
    // are made from the folders filled here.
    create_fitter_reports(*lock.get_report(), facade, output_snapshot, skip_reports);
    if (output_snapshot.get_index() == KHD_SNAPSHOT::FINALIZED && RAPID_RECOMPILE_OP::is_recompile_eco_flow())
        write_eco_change_report(revision);

    RDB_FOLDER_OBJECT& fitter_folder = get_fitter_report_folder(revision);
    RDB_FOLDER_OBJECT* revision_folder = lock.get_report()->get_main_folder();
    const char* command_line = kexe_get_command_line();
    // The fast-forward branch calls the output routine itself with its own flags, and so also
    // passes by the INI access check in write_fitter_reports.
    if (output_snapshot.get_index() == KHD_SNAPSHOT::FASTFORWARD)
        kcu_output_report_to_file(fitter_folder, *revision_folder, &framework_instance(), command_line, false,
                                  false, true);
    else
        write_fitter_reports(fitter_folder, *revision_folder, command_line);
    fit2_hack_warning(g_fitter_report_notice, fit2_unit_path, __LINE__, k_report_linking_case,
                      k_report_linking);
    return RDB_REPORT::write_report(revision, k_fitter_report);
}

// The resource tables and preserved assignments depend on skip_reports, but the common panels and
// the equation files after that branch are made either way. The environment must exist, as its ok
// state is passed on to the panels and the summaries.
void create_fitter_reports(RDB_REPORT& revision_report, CMP_FACADE* facade, KHD_SNAPSHOT output_snapshot,
                           bool skip_reports) {
    FIT2_PROFILE_BIN bin("create_fitter_reports", "Reports");
    FIT2_ASSERT(FIT2_ENV::s_instance != nullptr);
    const bool ok = FIT2_ENV::s_instance->get_ok();
    const std::string revision = facade->get_revision_name();
    RDB_FOLDER_OBJECT& fitter_folder = get_fitter_report_folder(revision);
    RDB_FOLDER_OBJECT* revision_folder = revision_report.get_main_folder();
    const bool fastforward = output_snapshot.get_index() == KHD_SNAPSHOT::FASTFORWARD;

    CUT_RPT_REPORT_MODE mode = fit2_report_mode(output_snapshot);
    // Overrides the choice just made: for a finalized design with such partitions fit2_report_mode
    // gives DEFAULT, and this turns it into BBIC.
    if (design_has_bbic_partitions()) {
        fit2_debug_print(2,
                         "The individual stage report generated here use stale singleton result generated in "
                         "BBIC and has to be in BBIC mode");
        mode = CUT_RPT_REPORT_MODE::BBIC;
    }

    if (skip_reports) {
        // Even when reports are skipped, the resource summary is still made in a new Place Stage
        // folder if both settings are on.
        if (cfg_is_on("fit2_minimal_fitter_reports") && cfg_is_on("fit2_rpt_placer_usage", true)) {
            GEN_PROFILER profiler("FIT2", "RPT_PANEL_RESOURCE_USAGE_SUMMARY_ALM_BASED", "Reports");
            RDB_FOLDER_OBJECT* place_stage = new_stage_folder(k_place_stage);
            RPT_MANAGER manager(facade, &fitter_folder, mode);
            manager.collect_report_panel(RPT_PANEL_RESOURCE_USAGE_SUMMARY_ALM_BASED, ok, place_stage);
            fitter_folder.add_object_to_list(place_stage);
        }
    } else {
        // A fast-forward report leaves the resource tables of the compile it replays as they are.
        RDB_OBJECT* section =
            fastforward ? nullptr : fitter_folder.find_object(RDB_RESOURCE_USAGE_SECTION_NAME);
        // Without a resource section there is nothing to refresh, and the step is passed over
        // without an error.
        if (section != nullptr) {
            auto* resource_section_folder = dynamic_cast<RDB_FOLDER_OBJECT*>(section);
            FIT2_ASSERT(resource_section_folder);
            RPT_MANAGER manager(facade, &fitter_folder, mode);
            // When clustering stored the block locations the tables are built anew; otherwise they
            // are updated in place, and only from PLACED on. Before PLACED without stored
            // locations they stay as they are.
            if (CUT_RPT_ATOM_LOCATIONS::did_clustering_store_block_locations()) {
                // The old tables go first, matched by name against the five entries, so that
                // collecting the same panels again does not leave two of each. Other objects in
                // the section stay.
                remove_matching_objects(resource_section_folder, [](RDB_OBJECT* object) {
                    for (const FIT2_RESOURCE_USAGE_PANEL& entry : resource_usage_panels)
                        if (object->get_name() == *entry.table_name)
                            return true;
                    return false;
                });
                fit2_debug_print(2, "Rebuilding resource usage tables");
                for (const FIT2_RESOURCE_USAGE_PANEL& entry : resource_usage_panels)
                    manager.collect_report_panel(entry.panel, ok, resource_section_folder);
            } else if (output_snapshot.get_index() >= KHD_SNAPSHOT::PLACED) {
                // From ROUTED on, the locations are marked as stored before the update is called;
                // a PLACED snapshot goes straight to the update.
                if (output_snapshot.get_index() >= KHD_SNAPSHOT::ROUTED) {
                    fit2_debug_print(2,
                                     "Post-placed snapshot already have block locations for resource usage "
                                     "table");
                    CUT_RPT_ATOM_LOCATIONS::set_placer_stored_block_locations();
                }
                fit2_debug_print(2, "Updating resource usage tables");
                manager.update_resource_usage_tables(resource_section_folder);
            }
        }
        // The folder is created if missing, because the panel needs somewhere to go. It is taken
        // out again below when the panel added nothing, so the report shows no empty section.
        RDB_FOLDER_OBJECT* preserved_asgn_folder =
            rdb_get_folder_by_name(&fitter_folder, RDB_PRESERVED_ASSIGNMENTS_TABLE_NAME, true);
        FIT2_ASSERT(preserved_asgn_folder);
        RPT_MANAGER manager(facade, &fitter_folder, mode);
        manager.collect_report_panel(RPT_PANEL_PRESERVED_ASSIGNMENTS, ok, preserved_asgn_folder);
        if (preserved_asgn_folder->empty())
            fitter_folder.remove_object_from_list(preserved_asgn_folder);
    }

    KCU_FRAMEWORK* framework = &framework_instance();
    kcu_add_common_panels(*revision_folder, fitter_folder, framework, fit2_common_panel_categories,
                          fit2_common_panel_report_types, false);
    // The status passed on is 1 when the environment is ok and 2 when it is not. Fast-forward
    // leaves the summaries untouched.
    if (!fastforward)
        CUT_RPT_UTILITY(facade).update_summaries(revision_folder, &fitter_folder, 1, ok ? 1 : 2, mode);
    {
        // The inner block ends the profiler's life here, so it times just the equation files and
        // their panel.
        GEN_PROFILER profiler("FIT2", "fit2_equation_files_and_report", nullptr);
        const FIO_PATH equations = cut_write_equation_files(facade, true);
        kcu_add_equations_panel(framework, "FIT", equations);
    }
}

void write_eco_change_report(std::string revision) {
    // The folder is looked up without being created, so a run without ECO changes finds null or an
    // empty folder and writes no file.
    RDB_FOLDER_OBJECT* eco =
        rdb_get_folder_by_name(&get_fitter_report_folder(revision), RDB_ECO_CHANGE_FOLDER_NAME, false);
    if (eco == nullptr || eco->empty())
        return;
    char title[512];
    std::snprintf(title, sizeof(title), "%s %s Change Report for %s", framework_instance().get_app_name(),
                  "ECO", revision.c_str());
    RDB_REPORT_GEN generator(eco, title);
    generator.add_toc_entry(eco);
    generator.write_report_files(report_file_path(revision, "eco"), false);
}

void write_fitter_reports(RDB_FOLDER_OBJECT& fitter_folder, RDB_FOLDER_OBJECT& revision_folder,
                          const char* command_line) {
    FIT2_PROFILE_BIN bin("write_fitter_reports", "Reports");
    const bool notice_disabled = ini_access_notice_disabled();
    KCU_FRAMEWORK* framework = &framework_instance();
    kcu_output_report_to_file(fitter_folder, revision_folder, framework, command_line, true, false, false);
    std::string name;
    uint64_t count = 0;
    // The lookup fills name and count, so it has to stand before the comparison. The limit itself
    // is still accepted: 2000000 accesses raise nothing, 2000001 do. Regression tests, customer
    // releases and the disabling setting each suppress the error.
    if (!tst_is_regtest_mode() && !framework->check_if_customer_release() &&
        cfg_get_single_most_accessed_ini(&name, &count) && count > k_ini_access_limit && !notice_disabled) {
        // The count is printed in decimal on every platform.
        FIT2_INTERNAL_ERROR_VARG("INI variable %s was accessed %" PRIu64
                                 " times in the fitter.  Please fix this.",
                                 name.c_str(), count);
    }
}

RDB_FOLDER_OBJECT& get_fitter_report_folder(const std::string& revision) {
    // A missing report is an assertion and not a null result, so call this only after
    // set_up_fitter_report or a load has put the report in memory.
    RDB_REPORT* fit_report = RDB_REPORT::get_rpt(revision, k_fitter_report, nullptr);
    FIT2_ASSERT(fit_report);
    return *fit_report->get_main_folder();
}

// Empties the folder first and then puts back what is kept, so the loop never walks a list that is
// being changed. Kept objects stay in order: from A, B, C with B matching, the folder ends as A,
// C. Matching objects are deleted, so pointers to them must not be used afterwards.
void remove_matching_objects(RDB_FOLDER_OBJECT* folder, const std::function<bool(RDB_OBJECT*)>& predicate) {
    for (RDB_OBJECT* object : folder->clear_and_transfer()) {
        if (predicate(object))
            delete object;
        else
            folder->push_back(object);
    }
}

// Compares names exactly and ignores the object's type, so tables go as well as folders.
void remove_objects_named(RDB_FOLDER_OBJECT* folder, const std::vector<std::string>& names) {
    remove_matching_objects(folder, [&names](RDB_OBJECT* object) {
        return std::find(names.begin(), names.end(), object->get_name()) != names.end();
    });
}

// ---- set-up and clean-up at the first load

bool initialize_rdb(CMP_FACADE* facade, KHD_SNAPSHOT input_snapshot, KHD_SNAPSHOT report_snapshot,
                    bool pdp_mode) {
    FIT2_PROFILE_BIN bin("initialize_rdb", "Reports");
    // The process-wide modes and the concurrent access type are set before the lock is made, so
    // the first access to the revision report already runs under them.
    thr_set_interprocess_mode(true);
    rdb_set_using_link_rpt(true);
    const std::string revision = facade->get_revision_name();
    RDB_CONCURRENT_ACCESS::set_report_type_to_concurrent_access_only(revision, k_revision_report);
    // Held by pointer so that it can be destroyed at a chosen point, after the refresh line below,
    // and not just at the end of the scope.
    auto lock = std::make_unique<RDB_CONCURRENT_ACCESS>();
    lock->lock(revision, k_revision_report);
    const auto [revision_folder, fitter_folder] = set_up_fitter_report(lock.get(), facade);

    // In this mode no earlier panel is cleaned up; the set-up above and the summary update below
    // still run.
    if (!pdp_mode) {
        // Cleaning normally starts at the snapshot being reported. If the input lies before it and
        // the report is not past ROUTED, it starts right after the input: with input index 2 and
        // report index 4 it starts at 3, so panels of the steps in between go too.
        KHD_SNAPSHOT clean_up = report_snapshot;
        if (report_snapshot.get_index() <= KHD_SNAPSHOT::ROUTED &&
            input_snapshot.get_index() < report_snapshot.get_index())
            clean_up = static_cast<KHD_SNAPSHOT::ENUM>(input_snapshot.get_index() + 1);
        clean_up_flow_folder(*revision_folder, clean_up);
        clean_up_fitter_folder(*fitter_folder, clean_up);
    }
    // A fast-forward load leaves the existing summary as it stands.
    if (report_snapshot.get_index() != KHD_SNAPSHOT::FASTFORWARD) {
        FDRGN_BBIC_REPORT bbic_report;
        const CDB_ATOM_NETLIST& netlist = fit2_compile_design().get_top_partition().get_netlist();
        const CUT_RPT_REPORT_MODE mode = fit2_report_mode(report_snapshot);
        CUT_RPT_UTILITY::update_summary(revision_folder, 0, facade, &netlist, 0,
                                        static_cast<CUT_RPT_MODE>(mode));
    }
    lock->get_report()->set_current_folder(nullptr);
    fit2_hack_warning(g_initialize_rdb_notice, fit2_unit_path, __LINE__, k_report_linking_case,
                      k_report_linking);
    // The order matters: the report is stored while the lock is held, then the lock is given up,
    // and only then is the refresh line printed. A process that reloads on that line would
    // otherwise read the old report or meet the lock.
    RDB_REPORT::write_report(revision, k_fitter_report);
    lock->unlock(false);
    // std::endl also flushes, so a reader at the other end of a pipe gets the line at once.
    // Outside both modes nothing is printed.
    if (kexe_is_ipc_mode())
        std::cout << "refresh_report" << std::endl;
    else if (kexe_is_ipc_json_mode())
        std::cout << "{\"object_type\":\"refresh_report\"}" << std::endl;
    lock.reset();
    return true;
}

// Returns the main folders of the revision report and of the fitter report, in that order. Both
// belong to their reports, so callers must not delete them. The lock must already be held, because
// a missing revision report is created through it.
std::pair<RDB_FOLDER_OBJECT*, RDB_FOLDER_OBJECT*> set_up_fitter_report(RDB_CONCURRENT_ACCESS* lock,
                                                                       CMP_FACADE* facade) {
    const std::string revision = facade->get_revision_name();
    const std::string type_name = rdb_report_type_to_string(k_fitter_report);
    if (!lock->load()) {
        RDB_REPORT* report = lock->new_report();
        kcu_create_report_skeleton(*report, facade);
    }
    RDB_FOLDER_OBJECT* revision_folder = lock->get_report()->get_main_folder();
    // An earlier fitter entry is removed first, so the lookup below cannot return the old link.
    if (revision_folder->find_object(RDB_FITTER) != nullptr)
        revision_folder->remove_object_from_list(RDB_FITTER);
    auto* link =
        dynamic_cast<RDB_LINK_RPT_OBJECT*>(rdb_get_link_rpt_obj_by_name(revision_folder, RDB_FITTER, true));
    FIT2_ASSERT(link != nullptr);

    RDB::ERRC error = RDB::ERRC::NONE;
    RDB_REPORT* fit_report = RDB_REPORT::get_rpt(revision, k_fitter_report, &error);
    // A report that cannot be loaded is created through the link, and the second lookup must
    // return the very object just made, or panels would go into a report other than the linked
    // one.
    if (error == RDB::ERRC::LOAD_REPORT_FAILED_ERRC) {
        RDB_REPORT* l_fit_report = rdb_create_link_report(link, revision, type_name);
        fit_report = RDB_REPORT::get_rpt(revision, k_fitter_report, nullptr);
        FIT2_ASSERT(l_fit_report == fit_report);
    } else if (error != RDB::ERRC::NONE) {
        // Other read errors end the set-up here, so a report that exists but cannot be read is not
        // replaced by a new one.
        throw KORVANE_EXCEPTION(RDB_ERRC::get(), KORVANE_ERROR_MESSAGE(0, MSG_POST_TYPE_ERROR,
                                                                       "Cannot read the " + type_name +
                                                                           " report of " + revision));
    } else {
        // The report is already there, so the link is just pointed at it and its panels are kept.
        link->set_rev_name_and_rpt_type(revision, type_name, false);
        link->set_link_rpt(fit_report);
    }
    FIT2_ASSERT(fit_report);
    FIT2_ASSERT(fit_report->get_main_folder());
    fit_report->set_current_folder(fit_report->get_main_folder());
    return {revision_folder, fit_report->get_main_folder()};
}

// Removes the folders of other flow steps from the revision report. Objects that are not folders
// stay, and so do the three folders named below and the timing folders. The timing folders are
// left to clean_up_sta_folder, which knows from which snapshot on they are out of date.
void clean_up_flow_folder(RDB_FOLDER_OBJECT& revision_folder, KHD_SNAPSHOT snapshot) {
    if (snapshot.get_index() == KHD_SNAPSHOT::FASTFORWARD)
        return;
    FIT2_PROFILE_BIN bin("clean_up_flow_folder", "Reports");
    // Collects the names to spare: labels 4 and 3 for each index from PLANNED to FASTFORWARD, and
    // type 18. Sparing them here does not settle their fate, as the last call takes out those from
    // the given snapshot on.
    std::vector<std::string> kept;
    for (int index = KHD_SNAPSHOT::PLANNED; index <= KHD_SNAPSHOT::FASTFORWARD; ++index)
        for (int label : {4, 3})
            kept.push_back(rdb_report_type_to_user_string(RDB_REPORT_TYPE(label, index)));
    kept.push_back(rdb_report_type_to_user_string(RDB_REPORT_TYPE(18)));
    remove_matching_objects(&revision_folder, [&kept](RDB_OBJECT* object) {
        if (object->get_type() != RDB_FOLDER_TYPE)
            return false;
        // These names are compared without regard to case, unlike the kept names below, which must
        // match exactly.
        for (const char* name : {RDB_FITTER, RDB_TECHNOLOGY_MAPPER2, RDB_RTM_FAST_FORWARD_FOLDER_NAME})
            if (gen_stricmp(object->get_name().c_str(), name) == 0)
                return false;
        return std::find(kept.begin(), kept.end(), object->get_name()) == kept.end();
    });
    clean_up_sta_folder(revision_folder, snapshot);
}

void clean_up_sta_folder(RDB_FOLDER_OBJECT& folder, KHD_SNAPSHOT snapshot) {
    FIT2_PROFILE_BIN bin("clean_up_sta_folder", "Reports");
    // A snapshot outside PLANNED to FINALIZED is an internal error, so callers must filter such
    // values first.
    if (snapshot.get_index() < KHD_SNAPSHOT::PLANNED || snapshot.get_index() > KHD_SNAPSHOT::FINALIZED)
        FIT2_INTERNAL_ERROR("unhandled snapshot - please update this code");
    std::vector<std::string> names;
    // Each index from the snapshot to FINALIZED gives two names, so starting one before FINALIZED
    // removes up to four folders. Folders of earlier snapshots stay valid and are not listed.
    for (int index = snapshot.get_index(); index <= KHD_SNAPSHOT::FINALIZED; ++index)
        for (int label : {4, 3})
            names.push_back(rdb_report_type_to_user_string(RDB_REPORT_TYPE(label, index)));
    remove_objects_named(&folder, names);
}

void clean_up_fitter_folder(RDB_FOLDER_OBJECT& fitter_folder, KHD_SNAPSHOT snapshot) {
    const int index = snapshot.get_index();
    if (index < KHD_SNAPSHOT::PLANNED || index > KHD_SNAPSHOT::FINALIZED)
        FIT2_INTERNAL_ERROR("unhandled snapshot - please update this code");
    // Each snapshot removes its own stage folder and goes on with the later snapshots' ones.
    switch (index) {
        case KHD_SNAPSHOT::PLANNED:
            // Planning starts the fit over, so the whole folder is emptied, loose tables included.
            fitter_folder.clear();
            break;
        case KHD_SNAPSHOT::FASTFORWARD:
            // Fast-forward results stand apart from the stage sequence, so just their own folder
            // goes. Its name is matched without regard to case.
            remove_matching_objects(&fitter_folder, [](RDB_OBJECT* object) {
                return is_folder_named_ignoring_case(object, RDB_RTM_FAST_FORWARD_FOLDER_NAME);
            });
            break;
        default: {
            // The tests are separate and not an else chain, so an early snapshot passes through
            // several. For PLACED the early place folder stays, while the place, route, retime and
            // finalize folders go.
            if (index <= KHD_SNAPSHOT::EARLY_PLACED)
                remove_stage_folder(fitter_folder, k_early_place_stage);
            // At global route the place results are still wanted, so the global router's folder is
            // removed in their stead.
            if (index <= KHD_SNAPSHOT::PLACED)
                remove_stage_folder(fitter_folder,
                                    FIT2_ENV::is_at_global_route() ? RDB_GR_STAGE_RPT_NAME : k_place_stage);
            if (index <= KHD_SNAPSHOT::ROUTED) {
                remove_stage_folder(fitter_folder, k_route_stage);
                if (cfg_is_on("enable_gr_reports_during_route"))
                    remove_stage_folder(fitter_folder, RDB_GR_STAGE_RPT_NAME);
            }
            if (index <= KHD_SNAPSHOT::RETIMED)
                remove_stage_folder(fitter_folder, k_retime_stage);
            remove_stage_folder(fitter_folder, k_finalize_stage);
            break;
        }
    }
    // Runs after whichever case was taken; after PLANNED the folder is already empty and this
    // finds nothing.
    if (RAPID_RECOMPILE_OP::is_user_rapid_recompile_flow() &&
        RAPID_RECOMPILE_OP::can_skip_current_fitter_stage_for_all_partitions())
        remove_objects_named(&fitter_folder,
                             {"Fitter Messages", "Fitter Netlist Optimizations", "Rapid Recompile Section"});
}

// The table's name is the folder's name, a space and the summary title. A table of that name from
// an earlier call is removed before the new one is added, so repeated calls leave one. The fitter
// report must already be in memory.
void add_partition_summary_table(CMP_FACADE* facade) {
    FDRGN_BBIC_REPORT bbic_report;
    RDB_FOLDER_OBJECT& fitter_folder = get_fitter_report_folder(facade->get_revision_name());
    const std::string name = fitter_folder.get_name() + " " + RDB_SYNTH_PARTITION_SUMMARY;
    RDB_TABLE_OBJECT* table_object =
        fit2_compile_design().get_db_utils().create_partition_summary_table(name);
    FIT2_ASSERT(table_object);
    if (fitter_folder.find_object(name) != nullptr)
        fitter_folder.remove_object_from_list(name);
    fitter_folder.add_object_to_list(table_object);
}

// ---- per-stage reports

const std::vector<RPT_COLLECTOR_PANEL_ENUM> plan_stage_panels = {
    RPT_PANEL_DEVICE_OPTIONS,
    RPT_PANEL_OPERATING_SETTINGS_AND_CONDITIONS,
    RPT_PANEL_PINOUT_FILE,
    RPT_PANEL_NONSOCKET_PIN_MAPPING,
    RPT_PANEL_INPUT_PINS,
    RPT_PANEL_OUTPUT_PINS,
    RPT_PANEL_BIDIR_PINS,
    RPT_PANEL_IO_BANK_USAGE,
    RPT_PANEL_ALL_PACKAGE_PINS,
    RPT_PANEL_MIGRATION_DEVICES,
    RPT_PANEL_PLL_SUMMARY,
    RPT_PANEL_PLL_USAGE,
    RPT_PANEL_PLL_AND_COUNTER_SUMMARY,
    RPT_PANEL_DLL_SUMMARY,
    RPT_PANEL_DQS_SUMMARY,
    RPT_PANEL_DQ_SUMMARY,
    RPT_PANEL_LVDS_RECEIVER,
    RPT_PANEL_DPA_LVDS_RECEIVER,
    RPT_PANEL_LVDS_TRANSMITTER,
    RPT_PANEL_LVDS_PACKAGE_SKEW_COMPENSATION_RX,
    RPT_PANEL_LVDS_PACKAGE_SKEW_COMPENSATION_TX,
    RPT_PANEL_CLK_DELAY_CTRL,
    RPT_PANEL_IO_STANDARDS,
    RPT_PANEL_TCO_LOAD,
    RPT_PANEL_IO_ASSIGNMENT_WARNINGS,
    RPT_PANEL_IO_VCC,
    RPT_PANEL_IO_GND,
    RPT_PANEL_IO_VCC_GROUP,
    RPT_PANEL_IO_GND_GROUP,
    RPT_PANEL_DEDICATED_INPUTS_IO,
    RPT_PANEL_IO_RULES_SUMMARY,
    RPT_PANEL_IO_RULES,
    RPT_PANEL_IO_RULES_MATRIX,
    RPT_PANEL_MRVMEMPHY_SUMMARY,
    RPT_PANEL_MZ_TVL_RX,
    RPT_PANEL_MZ_TVL_TX,
    RPT_PANEL_VE3_XCVR,
    RPT_PANEL_MZ_TX_PLL,
    RPT_PANEL_RECONFIG_SUMMARY,
    RPT_PANEL_PERIPHERY_TO_CORE_TRANSFER_OPTIMIZATION,
    RPT_PANEL_CONTROL_SIGNALS,
    RPT_PANEL_GLOBAL_AND_OTHER_FAST_SIGNALS,
    RPT_PANEL_INT_DSP_REGPACK_SUMMARY,
    RPT_PANEL_INT_DSP_REGPACK_DETAILS,
    RPT_PANEL_FP_DSP_BLOCK_DETAIL,
    RPT_PANEL_MESSAGES,
};

// Serves both early place and place, so a change here shows in both reports. The first five
// entries are the panels of resource_usage_panels, which the final report may rebuild.
const std::vector<RPT_COLLECTOR_PANEL_ENUM> place_stage_panels = {
    RPT_PANEL_RESOURCE_USAGE_SUMMARY_ALM_BASED,
    RPT_PANEL_ENTITY_UTILIZATION_POST_FIT_ALM_BASED,
    RPT_PANEL_REGION_CONSTRAINTS,
    RPT_PANEL_BASTIDE_REGION_SUMMARY_ALM_BASED,
    RPT_PANEL_PARTIAL_RECONFIGURATION_SUMMARY_ALM_BASED,
    RPT_PANEL_PARTITION_SUMMARY_ALM_BASED,
    RPT_PANEL_GLOBAL_AND_OTHER_FAST_SIGNALS,
    RPT_PANEL_FITTER_DUPLICATION_SUMMARY,
    RPT_PANEL_NON_GLOBAL_HIGH_FAN_OUT_SIGNALS,
    RPT_PANEL_LOGICAL_MEMORIES,
    RPT_PANEL_PHYSICAL_MEMORIES,
    RPT_PANEL_DSP_BLOCK_SUMMARY,
    RPT_PANEL_DSP_BLOCK_DETAIL,
    RPT_PANEL_MESSAGES,
};

const std::vector<RPT_COLLECTOR_PANEL_ENUM> route_stage_panels = {
    RPT_PANEL_PLL_DELAY_CHAIN,
    RPT_PANEL_DELAY_CHAIN,
    RPT_PANEL_ROUTING_USAGE_SUMMARY,
    RPT_PANEL_MESSAGES,
};

const std::vector<RPT_COLLECTOR_PANEL_ENUM> finalize_stage_panels = {
    RPT_PANEL_POWER_SIMULATION_FILES_READ,
    RPT_PANEL_HSLP_SUMMARY,
    RPT_PANEL_PAD_TO_CORE_FANOUT,
    RPT_PANEL_MEMORY_CONTENT,
    RPT_PANEL_SEU_INPUTS,
    RPT_PANEL_SEU_SUMMARY,
    RPT_PANEL_MESSAGES,
};

namespace {

// Built at the first call and not at program start, so the name constants from other units are
// ready when they are copied.
const std::vector<std::string>& bbic_table_set() {
    static const std::vector<std::string> tables = {
        RDB_REC_DELAY_ADDED_FOR_HOLD_TIMING_SUMMARY_TBL, RDB_REC_DELAY_ADDED_FOR_HOLD_TIMING_DETAILS_TBL,
        RDB_GR_CONGESTION_PEAK_WIRE_DETAILS_TABLE_NAME,  RDB_GR_CONGESTION_PEAK_WIRE_SUMMARY_TABLE_NAME,
        RDB_GR_CONGESTION_REGIONS_DETAILS_TABLE_NAME,    RDB_GR_CONGESTION_REGIONS_SUMMARY_TABLE_NAME,
    };
    return tables;
}

// An existing stage folder the stage's engine made (retime, fast-forward); null when there is none.
RDB_FOLDER_OBJECT* existing_stage_folder(RDB_FOLDER_OBJECT& fitter_folder, const std::string& name,
                                         const char* missing_line) {
    // The lookup never creates a folder: without results from the engine there is no stage to
    // report, and the callers take null as success with nothing to write.
    RDB_OBJECT* object = fitter_folder.find_object(name);
    if (object == nullptr) {
        fit2_debug_print(2, "%s", missing_line);
        return nullptr;
    }
    auto* existing_stage_folder = dynamic_cast<RDB_FOLDER_OBJECT*>(object);
    FIT2_ASSERT(existing_stage_folder);
    return existing_stage_folder;
}

}  // namespace

// Turns a stage name into title words: "early_place" becomes "Early Place". The first letter and
// each letter after an underscore are raised, other letters stay as they are, and two underscores
// in a row give two spaces.
std::string fit2_stage_words(FIT2_ENV::STAGE stage) {
    std::string words = fit2_stage_name(stage);
    bool word_start = true;
    for (char& c : words) {
        if (c == '_') {
            c = ' ';
            word_start = true;
        } else {
            // The cast to unsigned char is needed because std::toupper is undefined for negative
            // values, which a plain char can hold.
            if (word_start)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            word_start = false;
        }
    }
    return words;
}

// Gives false without a revision report, or when the stage report or the final storing fails. The
// legal notice is taken from the revision report, so it can be read only once that report is
// locked and loaded.
bool write_per_stage_report_locked(CMP_FACADE* facade, FIT2_ENV::STAGE stage) {
    FDRGN_BBIC_REPORT bbic_report;
    const std::string revision = facade->get_revision_name();
    RDB_CONCURRENT_ACCESS lock;
    lock.lock(revision, k_revision_report);
    RDB_FOLDER_OBJECT* locked_folder = locked_fitter_folder(lock, facade);
    if (locked_folder == nullptr)
        return false;
    RDB_OBJECT* legal_notice = lock.get_report()->get_main_folder()->find_object(RDB_LEGAL_STR);
    RDB_FOLDER_OBJECT& fitter_folder = *locked_folder;
    // FINALIZE uses DEFAULT mode even with BBIC partitions, unlike create_fitter_reports, which
    // forces BBIC for them.
    const CUT_RPT_REPORT_MODE mode =
        report_mode_with_line(design_has_bbic_partitions() && stage != FIT2_ENV::FINALIZE);
    RPT_MANAGER manager(facade, &fitter_folder, mode);
    const bool written = write_per_stage_fit_report(fitter_folder, stage, facade, manager, legal_notice);
    fit2_hack_warning(g_stage_report_notice, fit2_unit_path, __LINE__, k_report_linking_case,
                      k_report_linking);
    // The stored report is written only if the stage report succeeded.
    return written && RDB_REPORT::write_report(revision, k_fitter_report);
}

// Picks or creates the stage's folder, fills it with panels, attaches it to the fitter folder and
// writes a file of just that stage. A true result can also mean that there was nothing to report.
bool write_per_stage_fit_report(RDB_FOLDER_OBJECT& fitter_folder, FIT2_ENV::STAGE stage, CMP_FACADE* facade,
                                RPT_MANAGER& manager, RDB_OBJECT* legal_notice) {
    FIT2_PROFILE_BIN bin("write_per_stage_fit_report", "Reports");
    FIT2_ASSERT(FIT2_ENV::s_instance != nullptr);
    const bool ok = FIT2_ENV::s_instance->get_ok();
    // Late place takes over the identity of place before the names are formed, so it uses the same
    // title, folder name and file name.
    if (stage == FIT2_ENV::LATE_PLACE)
        stage = FIT2_ENV::PLACE;
    const std::string words = fit2_stage_words(stage);
    const std::string name = words + " Stage";

    // The three excluded stages work in a folder that already belongs to the fitter report, so
    // nothing is created for them and target stays null until their case sets it. For the others
    // the pointer owns the folder, so an exception while panels are collected does not leak it.
    std::unique_ptr<RDB_FOLDER_OBJECT> new_folder;
    if (stage != FIT2_ENV::GLOBAL_ROUTE && stage != FIT2_ENV::RETIME && stage != FIT2_ENV::FASTFORWARD)
        new_folder.reset(new_stage_folder(name));
    RDB_FOLDER_OBJECT* target = new_folder.get();

    switch (stage) {
        case FIT2_ENV::PLAN:
            collect_panels(manager, plan_stage_panels, ok, target);
            break;
        case FIT2_ENV::EARLY_PLACE:
            // Early place passes false instead of the environment's ok state, though it shares the
            // panel list with place.
            collect_panels(manager, place_stage_panels, false, target);
            break;
        case FIT2_ENV::PLACE:
            collect_panels(manager, place_stage_panels, ok, target);
            break;
        case FIT2_ENV::GLOBAL_ROUTE:
            // Looked up or created inside the fitter folder itself, so it is not added again after
            // the switch. The stage mark is set by hand because new_stage_folder was not used.
            target = rdb_get_folder_by_name(&fitter_folder, RDB_GR_STAGE_RPT_NAME, true);
            FIT2_ASSERT(target != nullptr);
            target->m_stage_mark = 1;
            manager.collect_report_panel(RPT_PANEL_MESSAGES, ok, target);
            break;
        case FIT2_ENV::ROUTE:
            collect_panels(manager, route_stage_panels, ok, target);
            // These two objects sit directly in the fitter folder and are moved into the route
            // stage. Each is detached without being deleted and then added, so it lives on and
            // stands in one list only.
            for (const char* moved : {RDB_REC_DELAY_ADDED_FOR_HOLD_TIMING_SUMMARY_FOLDER, RDB_GR_RPT_NAME}) {
                RDB_OBJECT* object = fitter_folder.find_object(moved);
                if (object == nullptr)
                    continue;
                rdb_remove_object_from_list_without_delete(object);
                // In BBIC mode the tables without valid content are cleared and marked while the
                // folder is being moved, before the stage file is written from it.
                if (manager.get_report_mode() == CUT_RPT_REPORT_MODE::BBIC)
                    if (auto* folder = dynamic_cast<RDB_FOLDER_OBJECT*>(object))
                        annotate_bbic_unsupported_tables(folder);
                target->add_object_to_list(object);
            }
            break;
        case FIT2_ENV::RETIME:
            // A missing folder ends the report early with true, so a run without retiming results
            // does not count as failed.
            target = existing_stage_folder(fitter_folder, name, "Cannot find Retiming Folder");
            if (target == nullptr)
                return true;
            manager.collect_report_panel(RPT_PANEL_MESSAGES, ok, target);
            break;
        case FIT2_ENV::FASTFORWARD: {
            target = existing_stage_folder(fitter_folder, RDB_RTM_FAST_FORWARD_FOLDER_NAME,
                                           "Cannot find Fastforward Folder");
            if (target == nullptr)
                return true;
            // The folder carries the usual stage name only while the messages are collected. Its
            // own name, copied beforehand, is put back because the clean-up and the next lookup
            // find the folder by that name.
            const std::string own_name = target->get_name();
            target->set_name(name);
            manager.collect_report_panel(RPT_PANEL_MESSAGES, ok, target);
            target->set_name(own_name);
            break;
        }
        case FIT2_ENV::FINALIZE: {
            ACF_MANAGER* acf_mgr = ACF_MANAGER::get_acf_manager();
            FIT2_ASSERT(acf_mgr != NULL);
            // The routing usage panel goes in only for device families with this trait, and it
            // comes before the common finalize panels.
            if (DEV_FAMILY_MANAGER().test_trait_of(acf_mgr->get_project_family_enum(),
                                                   DEV_FAMILY_TRAIT_ROUTED_STAGE_REPORTS))
                manager.collect_report_panel(RPT_PANEL_ROUTING_USAGE_SUMMARY, ok, target);
            collect_panels(manager, finalize_stage_panels, ok, target);
            // A hold-timing folder still in the fitter folder is dropped here, whereas the global
            // router's one is moved into this stage. Both are optional.
            if (fitter_folder.find_object(RDB_REC_DELAY_ADDED_FOR_HOLD_TIMING_SUMMARY_FOLDER) != nullptr)
                fitter_folder.remove_object_from_list(RDB_REC_DELAY_ADDED_FOR_HOLD_TIMING_SUMMARY_FOLDER);
            if (RDB_OBJECT* global_router = fitter_folder.find_object(RDB_GR_RPT_NAME)) {
                rdb_remove_object_from_list_without_delete(global_router);
                target->add_object_to_list(global_router);
            }
            if (cfg_is_on("fit2_rpt_gen_pr_pof_id"))
                manager.collect_report_panel(RPT_PANEL_PR_POF_ID_SUMMARY, ok, target);
            break;
        }
        default:
            FIT2_INTERNAL_ERROR("FIT2_ENV::STAGE should have a value!");
    }
    // Ownership passes to the fitter folder here. The raw pointer in target stays usable for the
    // file written below, which is why it was taken earlier.
    if (new_folder != nullptr)
        fitter_folder.add_object_to_list(new_folder.release());

    KCU_FRAMEWORK* framework = KCU_FRAMEWORK::get_kcu_instance();
    FIT2_ASSERT(framework != nullptr);
    const std::string revision = facade->get_revision_name();
    char title[512];
    std::snprintf(title, sizeof(title), "%s %s Stage Report for %s", framework->get_app_name(), words.c_str(),
                  revision.c_str());
    RDB_REPORT_GEN generator(target, title);
    // The legal notice is added ahead of the stage's folder, so it comes first in the contents.
    generator.add_toc_entry(legal_notice);
    generator.add_toc_entry(target);
    // The file name uses the raw stage name and the title the spaced words: "early_place" in the
    // file name, "Early Place" in the title.
    generator.write_report_files(report_file_path(revision, fit2_stage_name(stage)), false);
    return true;
}

// Looks at the folder's direct children only and does not go down into subfolders. Objects that
// are not tables fail the cast and are passed over, as are tables whose names are not in the set.
void annotate_bbic_unsupported_tables(RDB_FOLDER_OBJECT* folder) {
    const std::vector<std::string>& tables = bbic_table_set();
    for (RDB_OBJECT* object : *folder) {
        auto* table = dynamic_cast<RDB_TABLE_OBJECT*>(object);
        if (table != nullptr && std::find(tables.begin(), tables.end(), table->get_name()) != tables.end())
            rpt_clear_table_contents_and_annotate_as_unsupported_by_bbic(*table);
    }
}

// Puts the panel straight into the fitter folder and not into a stage folder. It takes no lock and
// stores nothing itself, so the report must already be in memory and a later write has to save the
// panel.
void report_dangling_pr_boundary_ports(CMP_FACADE* facade) {
    RDB_FOLDER_OBJECT& fitter_folder = get_fitter_report_folder(facade->get_revision_name());
    RPT_MANAGER manager(facade, &fitter_folder, report_mode_with_line(design_has_bbic_partitions()));
    manager.collect_report_panel(RPT_PANEL_DANGLING_PR_BOUNDARY_PORTS, true, &fitter_folder);
}
