// The executable's folder in the revision report, the skeleton of a new flow report, and the report
// files written at the end of a run.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>

#include "cmp_kexe.h"
#include "core_cfg_ini.h"
#include "core_fio.h"
#include "core_gen.h"
#include "core_thr.h"
#include "devstore_dev.h"
#include "kcu_assert.h"
#include "kcu_framework_sys.h"
#include "kcu_msg.h"
#include "kcu_report_sys.h"
#include "kcu_settings_panels_sys.h"
#include "kcu_utility_sys.h"
#include "khd_root_sys.h"
#include "store_cdb_mgr.h"
#include "store_cut.h"
#include "store_hdb.h"
#include "store_kdb.h"
#include "sysrt_pjc.h"

namespace {

// The revision's flow report and its inter-process mutex.
const RDB_REPORT_TYPE k_flow_report_type(1, 0);

// The report most recently given to kcu_write_report_files_for_tcl, or null. It is borrowed, not
// owned, so the functions that free reports clear it first.
RDB_REPORT* the_tcl_report = nullptr;

// Fills a pattern that must hold exactly two %s. The first pass only measures and the second
// writes: "%s report for %s" with "Fitter" and "top" needs 21 characters, and the size of 22
// leaves room for the terminator, which lands on the string's own.
std::string format(const char* pattern, const std::string& a, const std::string& b) {
    const int n = std::snprintf(nullptr, 0, pattern, a.c_str(), b.c_str());
    std::string text(static_cast<size_t>(n), '\0');
    std::snprintf(text.data(), text.size() + 1, pattern, a.c_str(), b.c_str());
    return text;
}

// The output directory with the base name and the extension text: "<D>/<base>.<extension>".
FIO_PATH report_file(const std::string& base, const std::string& extension) {
    // With no output directory the name stands alone and is relative. The extension text may
    // contain dots itself: base "top" with "x.summary" gives "top.x.summary".
    const std::string directory = gen_get_project_output_directory();
    FIO_PATH path(directory);
    return directory.empty() ? FIO_PATH(base + "." + extension) : path.cd(base + "." + extension);
}

const char* report_extension() {
    return FIO_EXTENSION_TYPE_INFO::get_extension_string(FIO_EXTENSION_TYPE_REPORT_FILE);
}

// Points the reports at the design database through a static setting of RDB_REPORT, so it applies
// to the class and not to one report. Preparation calls it before it asks for the flow report.
void set_report_kdb_path() {
    KDB_SERVICE* service = KHD_ROOT::get().get_kdb_service();
    if (service == nullptr) {
        KCU_DEBUG("No design database; report path left unchanged");
        return;
    }
    KDB_PATH path(service->get_vlnv(""));
    path.set(KDB_PATH::SNAPSHOT, "_all");
    service->complete_path(path, 5);
    RDB_REPORT::set_kdb_path(path);
}

// Refreshes the flow summary from the chip's atom netlist. A flow report must already exist, so
// preparation calls this only after creating or finding one.
void update_flow_summary(CMP_FACADE* facade) {
    const char* unkar = std::getenv("KORVANE_UNKAR_MODE");
    // Only the presence of the variable counts, not its value. With it set, a family without the
    // installed trait gets a message and its summary stays as it was.
    if (unkar != nullptr &&
        !DEV_FAMILY_MANAGER().test_trait_of(facade->get_internal_family(), DEV_FAMILY_TRAIT_INSTALLED)) {
        kcu_post_and_delete(kcu_msg_bypass_update_summary());
        return;
    }
    RDB_REPORT* flow_report = facade->get_current_rdb_flow_report();
    KCU_ASSERT(flow_report);
    // Stays null when the facade has no hdb section, and the summary is updated all the same,
    // without netlist data.
    const CDB_ATOM_NETLIST* netlist = nullptr;
    if (const HDB_NAMESPACE* section = facade->get_hdb_section()) {
        const CDB_DB_ENTRIES* db_entries = CDB_CMP_ENTRY::get_db_entries(section);
        KCU_ASSERT(db_entries != NULL && db_entries->get_chip_db_entry() != NULL);
        netlist = db_entries->get_chip_db_entry()->get_atom_netlist();
    }
    CUT_RPT_UTILITY::update_summary(flow_report->get_main_folder(), 0, facade, netlist, 0,
                                    CUT_RPT_MODE_DEFAULT);
}

bool begins_with_partition(const RDB_OBJECT& object) {
    // Compares the first nine characters, with case: "Partition Merge" matches, while "partition"
    // and a shorter name such as "Part" do not.
    return object.get_name().compare(0, 9, "Partition") == 0;
}

}  // namespace

// Returns the current folder of the current report, which preparation sets. Each missing link
// raises an internal error that names it, which is why callers use the result without a null test.
RDB_FOLDER_OBJECT* kcu_get_exe_report_folder(const KCU_FRAMEWORK* framework) {
    CMP_FACADE* facade = framework->get_facade();
    if (facade == nullptr)
        KCU_INTERNAL_ERROR("facade");
    RDB_REPORT* exe_report = facade->get_current_rdb_report();
    if (exe_report == nullptr)
        KCU_INTERNAL_ERROR("exe_report");
    RDB_FOLDER_OBJECT* exe_folder = exe_report->get_current_folder();
    if (exe_folder == nullptr)
        KCU_INTERNAL_ERROR("exe_folder");
    return exe_folder;
}

// Unlike the getter above, this returns the report's main folder, so the result does not depend on
// which executable's folder is current.
RDB_FOLDER_OBJECT* kcu_get_flow_report_folder(const KCU_FRAMEWORK* framework) {
    CMP_FACADE* facade = framework->get_facade();
    if (facade == nullptr)
        KCU_INTERNAL_ERROR("facade");
    RDB_REPORT* flow_report = facade->get_current_rdb_flow_report();
    if (flow_report == nullptr)
        KCU_INTERNAL_ERROR("flow_report");
    RDB_FOLDER_OBJECT* flow_folder = flow_report->get_main_folder();
    if (flow_folder == nullptr)
        KCU_INTERNAL_ERROR("flow_folder");
    return flow_folder;
}

// Starts the executable with an empty folder: one left by an earlier run is thrown away.
void kcu_prep_report_folder(KCU_FRAMEWORK* framework) {
    kcu_prep_report_folder_impl(framework, false);
}

// Keeps the earlier folder and the panels in it whose names begin with "Partition", provided it
// holds other panels as well.
void kcu_incr_prep_report_folder(KCU_FRAMEWORK* framework) {
    kcu_prep_report_folder_impl(framework, true);
}

// Readies the flow report for one executable: takes the lock, finds or creates the report, renews
// the executable's folder and makes it current, then refreshes the summary and messages. The panel
// functions depend on the current folder set here, so this has to run before them.
void kcu_prep_report_folder_impl(KCU_FRAMEWORK* framework, bool incremental) {
    KCU_ASSERT(framework != NULL);
    CMP_FACADE* facade = framework->get_facade();
    KCU_ASSERT(facade != NULL);

    // A lock that cannot be taken lets the preparation go on unlocked.
    const std::string mutex =
        RDB_REPORT::get_interprocess_mutex(facade->get_revision_name(), k_flow_report_type);
    const bool locked = !mutex.empty() && thr_ip_mutex_lock(mutex) != 0;

    // Other processes may have changed the reports, so the copies in memory are dropped once the
    // lock has been sought and the report is asked for again below. Report pointers obtained
    // before this call must not be used afterwards.
    if (thr_is_interprocess_mode())
        kcu_free_all_reports();
    set_report_kdb_path();

    RDB_REPORT* report = facade->get_current_rdb_flow_report();
    if (report == nullptr) {
        KCU_DEBUG("Report does not exist...creating skeleton");
        // A new report is registered under the section's name, or under the active revision's when
        // there is no section. Until that happens this function owns it.
        report = kcu_create_report_skeleton(facade);
        if (const HDB_NAMESPACE* section = facade->get_hdb_section()) {
            RDB_REPORT::add_report(section->get_name(), k_flow_report_type, report);
        } else {
            const ACF_MANAGER* acf_mgr = ACF_MANAGER::get_acf_manager();
            if (acf_mgr == nullptr || !acf_mgr->is_project_open()) {
                // Without a section or an open project there is no name to register the report
                // under, so it is freed before the error.
                delete report;
                KCU_INTERNAL_ERROR("facade->get_hdb_section() != NULL || project is open");
            }
            RDB_REPORT::add_report(acf_mgr->get_active_revision_name(), k_flow_report_type, report);
        }
    }

    const std::string folder_name = framework->get_app_name();
    // The folder that is current may be the one removed below, so the report lets go of it first;
    // the new one is set once it exists.
    report->set_current_folder(nullptr);
    RDB_FOLDER_OBJECT* main_folder = report->get_main_folder();
    RDB_OBJECT* existing = main_folder->find_object(folder_name);
    if (existing == nullptr) {
        KCU_DEBUG("Folder \"%s\" doesn't exist... Creating it.", folder_name.c_str());
    } else if (incremental) {
        KCU_DEBUG("Folder \"%s\" already exists... Keeping it for elaborate blackbox", folder_name.c_str());
        if (auto* folder = dynamic_cast<RDB_FOLDER_OBJECT*>(existing)) {
            // Records whether the folder holds anything besides "Partition" panels. With
            // "Partition A" and "Settings" in it, only "Settings" is removed and "Partition A"
            // stays.
            bool any_other = false;
            for (const RDB_OBJECT* object : *folder)
                any_other = any_other || !begins_with_partition(*object);
            // A folder of only "Partition" panels ends empty, as does an empty one.
            if (any_other)
                kcu_remove_folder_objects_if(*folder,
                                             [](const RDB_OBJECT& o) { return !begins_with_partition(o); });
            else
                folder->clear();
        }
    } else {
        KCU_DEBUG("Folder \"%s\" already exists... Deleting it and creating a new one", folder_name.c_str());
        // Taken out of the list so that the lookup by name further down yields a new folder rather
        // than the old one with its panels.
        main_folder->remove_object_from_list(folder_name);
    }

    RDB_FOLDER_OBJECT* folder = nullptr;
    // With link reports the executable's panels live in a report of their own, reached through an
    // object in the flow's main folder; otherwise a plain folder of the main folder holds them.
    if (rdb_is_using_link_rpt()) {
        RDB_FOLDER_OBJECT* lnk_folder = rdb_get_link_rpt_obj_by_name(main_folder, folder_name, true);
        KCU_ASSERT(lnk_folder != 0);
        const HDB_NAMESPACE* section = facade->get_hdb_section();
        RDB_REPORT* link_report =
            rdb_create_link_report(lnk_folder, section ? section->get_name() : facade->get_revision_name(),
                                   framework->get_short_app_name());
        // No link report is accepted: the folder object is still used, and only the link report's
        // own setup is left out.
        if (link_report != nullptr) {
            link_report->get_main_folder()->set_creator_module(framework->get_dbg_name());
            link_report->set_current_folder(link_report->get_main_folder());
        }
        folder = lnk_folder;
    } else {
        folder = rdb_get_folder_by_name(main_folder, folder_name, true);
    }
    folder->set_creator_module(framework->get_dbg_name());
    // Must come before the messages are added, because kcu_get_exe_report_folder raises an error
    // while the current report has no current folder.
    report->set_current_folder(folder);

    update_flow_summary(facade);
    kcu_add_messages(*kcu_get_flow_report_folder(framework), *kcu_get_exe_report_folder(framework), framework,
                     false);

    // The reports are written before the line is printed, so whoever reads the line finds them on
    // disk. std::endl flushes, which gets the line out at once rather than leaving it in a buffer.
    if ((kexe_is_ipc_mode() || kexe_is_ipc_json_mode()) && thr_is_interprocess_mode()) {
        facade->write_all_reports("", false);
        if (kexe_is_ipc_json_mode())
            std::cout << "{\"object_type\":\"refresh_report\"}" << std::endl;
        else
            std::cout << "refresh_report" << std::endl;
    }

    // Released after the reports have been written, so another process that takes the lock does
    // not meet them half done.
    if (locked)
        thr_ip_mutex_unlock(mutex);
}

// The caller owns the new report until it hands it on, as preparation does with
// RDB_REPORT::add_report.
RDB_REPORT* kcu_create_report_skeleton(const CMP_FACADE* facade) {
    auto* report = new RDB_REPORT(facade->get_revision_name());
    kcu_create_report_skeleton(*report, facade);
    return report;
}

void kcu_create_report_skeleton(RDB_REPORT& report, const CMP_FACADE* facade) {
    RDB_FOLDER_OBJECT* main_folder = rdb_util_create_skeleton_main_folder();
    KCU_ASSERT(main_folder);
    report.add_main_folder(main_folder);
    report.set_current_folder(main_folder);
    // Both calls insert at the top, so the later one ends up first: the legal notice leads and the
    // flow summary follows it.
    main_folder->add_object_to_list_top(rdb_create_summary_object("Flow Summary"));
    main_folder->add_object_to_list_top(new RDB_LEGAL_OBJECT(RDB_LEGAL_STR));

    // dynamic_cast gives null for a null pointer as well as for a wrong type, so the single
    // assertion covers a panel that is absent and one of another kind.
    auto* object = dynamic_cast<RDB_NEW_TABLE_OBJECT*>(main_folder->find_object_by_path(RDB_FLOW_SETTINGS));
    KCU_ASSERT(object);
    rdb_create_settings_information(object, facade->get_revision_name());

    // The non-default settings are filled in only when there is an hdb section; without one the
    // panel is neither looked up nor required.
    if (facade->get_hdb_section() != nullptr) {
        object = dynamic_cast<RDB_NEW_TABLE_OBJECT*>(
            main_folder->find_object_by_path(RDB_FLOW_NON_DEFAULT_GLOBAL_SETTINGS));
        KCU_ASSERT(object);
        kcu_create_non_default_global_settings_information(facade, object);
    }

    // Added empty, so that kcu_append_to_flow_log can find it by this exact name later.
    auto* flow_log = new RDB_TEXT_OBJECT("Flow Log", "");
    main_folder->add_object_to_list(flow_log);
}

// Adds one line and its line break to the log. A report without a log is left alone, but an object
// of another type under that name fails the assertion. The line must not be null;
// kcu_output_report_files tests that before calling.
void kcu_append_to_flow_log(RDB_FOLDER_OBJECT& flow_folder, const char* line) {
    RDB_OBJECT* object = flow_folder.find_object("Flow Log");
    if (object == nullptr)
        return;
    auto* batch_log = dynamic_cast<RDB_TEXT_OBJECT*>(object);
    KCU_ASSERT(batch_log != 0);
    // Points at the text inside the log object, so appending changes the log directly and nothing
    // has to be stored back.
    std::string* text = batch_log->get_text_ptr();
    KCU_ASSERT(text != 0);
    *text += line;
    *text += "\n";
}

// For callers that already hold the folders; this form can also leave out the executable's own
// file.
void kcu_output_report_to_file(RDB_FOLDER_OBJECT& exe_folder, RDB_FOLDER_OBJECT& flow_folder,
                               const KCU_FRAMEWORK* framework, const char* flow_log, bool write_summary,
                               bool skip_flow_files, bool skip_exe_file) {
    kcu_output_report_files(exe_folder, flow_folder, framework, flow_log, write_summary, skip_flow_files,
                            skip_exe_file);
}

// Takes the folders from the framework and always writes the executable's own file. Both reports
// are checked before the getters are used.
void kcu_output_report_to_file(const KCU_FRAMEWORK* framework, const char* flow_log, bool write_summary,
                               bool skip_flow_files) {
    KCU_ASSERT(framework != 0);
    CMP_FACADE* facade = framework->get_facade();
    KCU_ASSERT(facade != 0);
    RDB_REPORT* flow_report = facade->get_current_rdb_flow_report();
    RDB_REPORT* exe_report = facade->get_current_rdb_report();
    KCU_ASSERT((flow_report != 0) && (exe_report != 0));
    kcu_output_report_files(*kcu_get_exe_report_folder(framework), *kcu_get_flow_report_folder(framework),
                            framework, flow_log, write_summary, skip_flow_files, false);
}

// First completes the content with the log line and the final messages, then writes up to four
// files: the executable's report, the flow report, the compiler report and the summary. Content
// added after this call would not be in them.
void kcu_output_report_files(RDB_FOLDER_OBJECT& exe_folder, RDB_FOLDER_OBJECT& flow_folder,
                             const KCU_FRAMEWORK* framework, const char* flow_log, bool write_summary,
                             bool skip_flow_files, bool skip_exe_file) {
    if (framework == nullptr)
        KCU_INTERNAL_ERROR("framework");
    const CMP_FACADE* facade = framework->get_facade();
    KCU_ASSERT(facade != 0);
    const std::string app_name = framework->get_app_name();
    const std::string revision = facade->get_revision_name();
    const std::string short_app_name = framework->get_short_app_name();
    const std::string dbg_name = framework->get_dbg_name();
    GEN_PROFILE_BINS::open_with_tag("kcu_output_report_to_file", "Reports", "KCU", 0x7fffffff);

    if (flow_log != nullptr)
        kcu_append_to_flow_log(flow_folder, flow_log);
    // Marked final, in contrast to the passes made during preparation and with the common panels;
    // it has to come before the generators, which write what the folders hold at that moment.
    rdb_add_messages(flow_folder, exe_folder, app_name, revision, short_app_name, dbg_name, true);

    const std::string extension = report_extension();
    // The generator starts from the executable's folder when link reports are used, because its
    // panels live apart then, and from the flow folder otherwise. In both cases only the legal
    // notice and the executable's folder are listed as entries.
    if (!skip_exe_file) {
        RDB_REPORT_GEN generator(rdb_is_using_link_rpt() ? &exe_folder : &flow_folder,
                                 format("%s report for %s", app_name, revision));
        generator.add_toc_entry(flow_folder.find_object(RDB_LEGAL_STR));
        generator.add_toc_entry(&exe_folder);
        generator.write_report_files(report_file(revision, short_app_name + extension), true);
    }
    if (!skip_flow_files) {
        RDB_REPORT_GEN generator(&flow_folder, format("%s report for %s", "Flow", revision));
        // The flow file lists the flow's own panels only. Folders are skipped, which leaves out
        // the executables' parts, and so are the two message panels.
        for (RDB_OBJECT* object : flow_folder) {
            const std::string& name = object->get_name();
            if (name == RDB_FLOW_MESSAGE_RPT_NAME || name == RDB_FLOW_SUPPRESSED_MESSAGE_RPT_NAME ||
                object->get_type() == RDB_FOLDER_TYPE)
                continue;
            generator.add_toc_entry(object);
        }
        generator.write_report_files(report_file(revision, "flow" + extension), true);
        // Written only on the user's option and nested in the flow branch, so skipping the flow
        // files skips it too. It gets no explicit entries, unlike the two reports above.
        if (cfg_user_ini_is_on(CFG_USER_INI_WRITE_COMPILER_REPORT)) {
            RDB_REPORT_GEN compiler(&flow_folder, format("%s report for %s", RDB_COMPILER_VAL, revision));
            compiler.write_report_files(report_file(revision, "cmp" + extension), true);
        }
    }
    if (write_summary) {
        // An executable that never added a summary gets no summary file, and this is not treated
        // as an error.
        if (const RDB_SUMMARY_TABLE_OBJECT* summary = rdb_find_summary(&exe_folder, false)) {
            FIO_OUTPUT_FILE out(report_file(revision, short_app_name + ".summary").fullpath());
            if (out.open())
                summary->output_data_strings(out.stream(), " : ");
            // Commit is called whether or not the file could be opened, so this is the one place
            // where a refused output is reported, with its target and reason.
            if (!out.commit())
                msg_post_output_refused(out.target(), out.reason());
        }
    }
    GEN_PROFILE_BINS::close("kcu_output_report_to_file");
}

void kcu_free_all_reports() {
    // Cleared before the reports go, since the pointer would otherwise outlive the report it
    // refers to.
    the_tcl_report = nullptr;
    RDB_REPORT::free_all_reports();
}

void kcu_free_report(const std::string& revision, const RDB_REPORT_TYPE& type) {
    // Compared before the report is freed, while the lookup can still find it. A remembered report
    // of another revision or type is kept.
    if (the_tcl_report != nullptr && the_tcl_report == RDB_REPORT::get_report(revision, type))
        the_tcl_report = nullptr;
    RDB_REPORT::free_report(revision, type);
}

// Works one call behind. A call with a report only remembers it, and a later call with null writes
// that report's files, if a design exists. After calls with R and then null, R is written once and
// nothing is remembered; a second report given in between replaces R without writing it.
void kcu_write_report_files_for_tcl(KCU_FRAMEWORK* framework, RDB_REPORT* report) {
    const bool design_exists = KHD_ROOT::get().has_design("");
    if (report == nullptr && the_tcl_report != nullptr && design_exists) {
        // The final messages go in before the generator runs, so that the written file contains
        // them.
        kcu_add_messages(*kcu_get_flow_report_folder(framework), *kcu_get_exe_report_folder(framework),
                         framework, true);
        RDB_REPORT_GEN generator(the_tcl_report->get_main_folder(),
                                 format("%s report for %s", framework->get_app_name(), framework->get_cap()));
        generator.add_toc_entry(the_tcl_report->get_current_folder());
        generator.write_report_files(
            report_file(framework->get_cap(),
                        std::string(framework->get_short_app_name()) + report_extension()),
            true);
    }
    // Done on every call, whether or not files were written, so a null call also ends the wait for
    // the remembered report.
    the_tcl_report = report;
}
