// The report manager: builds panels through the panel table and files them into their folders.
#include <ctime>
#include <optional>

#include "core/rpt_collector.h"
#include "core/rpt_device_info.h"
#include "core/rpt_panel_table.h"
#include "core_cfg_ini.h"
#include "core_gen.h"
#include "core_thr.h"
#include "devstore_dev.h"
#include "khd_design_sys.h"
#include "khd_partition_sys.h"
#include "khd_root_sys.h"
#include "khd_state_sys.h"
#include "rpt_assert.h"
#include "rpt_common.h"
#include "rpt_manager_sys.h"
#include "rpt_seu_panel_udm_sys.h"
#include "timing_sin.h"

namespace {

constexpr const char* k_fit_creator = "FIT";
constexpr const char* k_global_signal_visualization = "Global Signal Visualization";
constexpr int k_delay_chain_bool = 13;
constexpr int k_operating_conditions_trait = 132;

}  // namespace

void rpt_clear_table_contents_and_annotate_as_unsupported_by_bbic(RDB_TABLE_OBJECT& table) {
    // The footer set below is also the mark by which is_bbic_exempt_table recognizes such a table,
    // so an emptied table can still be filed. Both places must use the same text.
    table.clear_rows();
    table.set_to_output_ascii_footer(true);
    table.set_footer(RDB_BBIC_REPORT_NOT_SHOWN);
}

// The manager owns the feature record and the collector. The facade and the results folder are
// borrowed and must outlive it, as the destructor does not delete them.
RPT_MANAGER::RPT_MANAGER(CMP_FACADE* facade, RDB_FOLDER_OBJECT* results_folder, CUT_RPT_REPORT_MODE mode)
    : m_facade(facade) {
    RPT_ASSERT(m_facade != NULL);
    m_register_packing = cfg_is_on("fsac_ff_enable_mac_regpack_report", true);
    m_creation_time = static_cast<int64_t>(std::time(nullptr));
    rpt_debug_printf(2, "RPT_MANAGER Created...");
    m_device_info = new RPT_DEVICE_INFO();
    RPT_ASSERT(m_device_info != 0);
    // The record is filled before the collector is constructed, since the collector receives the
    // pointer and could read the flags from then on.
    m_device_info->set_for_families(m_facade->get_internal_family(), m_facade->get_base_family());
    m_collector = new RPT_COLLECTOR(m_facade, m_device_info, mode);
    m_results_folder = results_folder;
}

RPT_MANAGER::~RPT_MANAGER() {
    delete m_device_info;
    m_device_info = nullptr;
    delete m_collector;
    m_collector = nullptr;
    rpt_debug_printf(2, "RPT_MANAGER Destroyed...(RPT lived for %d seconds)",
                     static_cast<int>(static_cast<int64_t>(std::time(nullptr)) - m_creation_time));
}

CUT_RPT_REPORT_MODE RPT_MANAGER::get_report_mode() const {
    return m_collector->get_report_mode();
}

// Builds one panel and files it. A null result is dropped by the filing step, so a panel that is
// closed, unknown or already filed by its builder needs no special case here.
void RPT_MANAGER::collect_report_panel(RPT_COLLECTOR_PANEL_ENUM panel, bool success,
                                       RDB_FOLDER_OBJECT* folder) {
    // The name is a local declared before the bin, so its characters are still valid when the bin
    // is destroyed at the end of the scope.
    const std::string bin_name = "RPT_MANAGER::collect_report_panel " + rpt_panel_enum_name(panel);
    const RPT_PROFILE_BIN bin(bin_name.c_str());
    RDB_OBJECT* result = build_panel(panel, success, folder);
    add_panel_to_report_unless_empty_table(result, panel, folder);
}

// Works in three steps: find the panel's row, test the row's gate, then dispatch on the way the
// row is built. The object returned is not yet filed, and the caller takes it over. Null means
// that there is nothing left to file, either because no panel was made or because the builder
// filed its own.
RDB_OBJECT* RPT_MANAGER::build_panel(RPT_COLLECTOR_PANEL_ENUM panel, bool success,
                                     RDB_FOLDER_OBJECT* folder) {
    const RPT_PANEL_ROW* row = rpt_find_panel_row(panel);
    if (row == nullptr)
        return nullptr;
    const bool memory_content = m_device_info->is_set(RPT_DEVICE_INFO::MEMORY_CONTENT);
    const bool transceiver_tables = m_device_info->is_set(RPT_DEVICE_INFO::TRANSCEIVER_TABLES);
    const bool pll_and_counter_summary = m_device_info->is_set(RPT_DEVICE_INFO::PLL_AND_COUNTER_SUMMARY);
    // A row whose collector is not there yet builds nothing, and its condition is not asked.
    const bool buildable = row->build != RPT_PANEL_BUILD::NOTHING &&
                           (row->build != RPT_PANEL_BUILD::COLLECTOR || row->collect != nullptr ||
                            row->collect_with_success != nullptr);
    // A collector row passes this test with either of its two method pointers set. The dispatch
    // below relies on that when it calls the second pointer because the first is null.
    if (!buildable)
        return nullptr;
    // Starts open, so a gate has to close the panel explicitly.
    bool open = true;
    switch (row->gate) {
        case RPT_PANEL_GATE::ALWAYS:
            break;
        case RPT_PANEL_GATE::SUCCESS_AND_TRANSCEIVER_TABLES:
            open = success && transceiver_tables;
            break;
        case RPT_PANEL_GATE::SUCCESS_AND_PLL_AND_COUNTER_SUMMARY:
            open = success && pll_and_counter_summary;
            break;
        case RPT_PANEL_GATE::MEMORY_CONTENT:
            open = memory_content;
            break;
        case RPT_PANEL_GATE::REGISTER_PACKING:
            // This gate and the next are opposites read from the same member, so of two panels
            // gated this way exactly one is open for a given manager.
            open = m_register_packing;
            break;
        case RPT_PANEL_GATE::NO_REGISTER_PACKING:
            open = !m_register_packing;
            break;
        case RPT_PANEL_GATE::LVDS_SUMMARY:
            // The switch turns the panel off, hence the negation: the panel is open while the
            // switch is off.
            open = !cfg_is_on("skip_lvds_rpt_summary", false);
            break;
        case RPT_PANEL_GATE::DELAY_CHAINS:
            open = m_collector->get_device_bool(k_delay_chain_bool);
            break;
        case RPT_PANEL_GATE::NO_ADVANCED_IO_ANALYSIS:
            open = !SIN_VALUE_UTILS::is_advanced_io_analysis_enabled(0, false, false, DEV_FAMILY_NONE);
            break;
        case RPT_PANEL_GATE::OPERATING_CONDITIONS:
            open = DEV_FAMILY_MANAGER().test_trait_of(
                m_collector->get_user_family(),
                static_cast<DEV_FAMILY_TRAIT_ENUM>(k_operating_conditions_trait));
            break;
        case RPT_PANEL_GATE::FOLDER_GIVEN:
            // For builders that write into the caller's folder directly and have no other target.
            open = folder != nullptr;
            break;
    }
    if (!open)
        return nullptr;
    switch (row->build) {
        case RPT_PANEL_BUILD::COLLECTOR:
            // The method without a parameter is preferred when the row has both; success reaches
            // only the second form.
            return row->collect != nullptr ? (m_collector->*row->collect)()
                                           : (m_collector->*row->collect_with_success)(success);
        case RPT_PANEL_BUILD::MOVED: {
            // The panel already exists in the results folder. It is detached there first, so that
            // filing it again does not leave it in two lists.
            RDB_OBJECT* moved = take_from_results_folder(*row->moved_name);
            // A missing panel is not an error. The line is printed for rows that have one, and the
            // null goes back to the caller.
            if (moved == nullptr && row->missing_debug_line != nullptr)
                rpt_debug_printf(2, "%s", row->missing_debug_line);
            return moved;
        }
        case RPT_PANEL_BUILD::WATTLIB:
            return collect_wattlib_panel();
        case RPT_PANEL_BUILD::SEU:
            return collect_seu_panel(panel, success);
        case RPT_PANEL_BUILD::GLOBAL_SIGNALS:
            // Files up to two further panels itself and returns the detail object, which the
            // caller then files.
            return collect_global_signal_panels(success, folder);
        case RPT_PANEL_BUILD::PRESERVED_ASSIGNMENTS:
            // The collector files its tables into the folder itself.
            m_collector->collect_preserved_assignments(folder, k_fit_creator);
            return nullptr;
        case RPT_PANEL_BUILD::MESSAGES:
            return m_collector->collect_messages(folder);
        case RPT_PANEL_BUILD::MEMORY_CONTENT:
            // One memory object per logical memory, each filed in turn.
            m_collector->collect_memory_content();
            // Filing happens inside the loop because the return value can carry one object at
            // most. The null afterwards keeps the caller from filing anything again.
            for (RDB_OBJECT* object : m_collector->make_memory_content_panels())
                add_panel_to_report_unless_empty_table(object, panel, folder);
            return nullptr;
        case RPT_PANEL_BUILD::NOTHING:
            break;
    }
    return nullptr;
}

// Finds an object by name and unlinks it without deleting it, so the caller becomes responsible
// for it. Without a results folder or a match the result is null.
RDB_OBJECT* RPT_MANAGER::take_from_results_folder(const std::string& name) {
    RDB_OBJECT* object = m_results_folder != nullptr ? m_results_folder->find_object(name) : nullptr;
    if (object != nullptr)
        rdb_remove_object_from_list_without_delete(object);
    return object;
}

// Loads the library at run time and fetches the panel through a function looked up by name. A
// library that does not load, or one without the function, ends in an assertion that carries the
// loader's error text.
RDB_OBJECT* RPT_MANAGER::collect_wattlib_panel() {
    THR_DRL_LIBRARY* library = thr_drl_load("wattlib");
    RPT_ASSERT_TEXT(library != nullptr, thr_drl_get_error().c_str());
    using GET_PANEL = RDB_OBJECT* (*)();
    auto get_panel =
        reinterpret_cast<GET_PANEL>(thr_drl_find_function(library, "wattlib_drl_get_files_read_panel"));
    RPT_ASSERT_TEXT(get_panel != nullptr, thr_drl_get_error().c_str());
    // The call has to come before the unload, because the function pointer leads into the
    // library's code.
    RDB_OBJECT* panel = get_panel();
    thr_drl_unload(library);
    return panel;
}

RDB_OBJECT* RPT_MANAGER::collect_seu_panel(RPT_COLLECTOR_PANEL_ENUM panel, bool success) {
    const DEV_PART_MANAGER parts;
    const DEV_DEVICE_ENUM device = parts.get_device_of(m_facade->get_part());
    // The device trait chooses the data source: with it the panels are made from the design
    // database, without it from the facade.
    if (parts.test_device_trait_of(device, static_cast<DEV_DEVICE_TRAIT_ENUM>(44))) {
        KHD_DESIGN* design = KHD_ROOT::get().get_design("");
        RPT_ASSERT(design != nullptr);
        HDB_NAMESPACE& ns = design->get_flat().get_hdb();
        // The inputs panel needs just the namespace and the part, so it returns before the netlist
        // and the routing are fetched.
        if (panel == RPT_PANEL_SEU_INPUTS)
            return CUT_RPT_SEU_PANEL_UDM::create_panel_seu_input(ns, m_facade->get_part(), success);
        const KHD_PARTITION& top = design->get_top_partition();
        const CDB_CHIP_DB_ENTRY& chip = design->get_flat().get_chip_db();
        return CUT_RPT_SEU_PANEL_UDM::create_panel(top.get_netlist(), *chip.get_routing(), ns,
                                                   m_facade->get_part(), success);
    }
    return panel == RPT_PANEL_SEU_INPUTS ? CUT_RPT_SEU_PANEL::create_panel_seu_input(m_facade, success)
                                         : CUT_RPT_SEU_PANEL::create_panel(m_facade, success);
}

// Turns two objects of the results folder into as many as three panels: the signal table derived
// from the detail object, the visualization, and the detail object itself. The first two are filed
// here, the last is returned for the caller to file. Either source may be missing without
// affecting the other.
RDB_OBJECT* RPT_MANAGER::collect_global_signal_panels(bool /*success*/, RDB_FOLDER_OBJECT* folder) {
    RDB_OBJECT* detail = take_from_results_folder(RDB_GLOBAL_SIGNAL_DETAIL_TABLE_NAME);
    if (detail != nullptr) {
        m_collector->check_global_signal_details(detail);
        // The derived table is made while the detail object is still held here. Once returned, the
        // detail can be deleted by the filing step if it is a table with fewer than two rows.
        add_panel_to_report_unless_empty_table(m_collector->collect_global_and_other_fast_signals(detail),
                                               RPT_PANEL_GLOBAL_AND_OTHER_FAST_SIGNALS, folder);
    } else {
        rpt_debug_printf(
            2, "RPT_MANAGER::collect_report_panel() unable to find early clock report in results folder");
    }
    RDB_OBJECT* visualization = take_from_results_folder(k_global_signal_visualization);
    if (visualization != nullptr)
        add_panel_to_report_unless_empty_table(visualization, RPT_PANEL_GLOBAL_AND_OTHER_FAST_SIGNALS,
                                               folder);
    else
        rpt_debug_printf(2, "RPT_MANAGER::collect_report_panel() unable to find json dump in results folder");
    return detail;
}

// A table with fewer than two rows is kept when three things hold together: the report mode is
// BBIC, the panel is one of the three listed, and the footer is the "not shown" text. An empty
// table of these panels without that footer is dropped like others.
bool RPT_MANAGER::is_bbic_exempt_table(RDB_TABLE_OBJECT* table, RPT_COLLECTOR_PANEL_ENUM panel) const {
    const RPT_COLLECTOR_PANEL_ENUM exempt[] = {RPT_PANEL_CONTROL_SIGNALS, RPT_PANEL_ROUTING_USAGE_SUMMARY,
                                               RPT_PANEL_GLOBAL_AND_OTHER_FAST_SIGNALS};
    bool exempt_panel = false;
    for (RPT_COLLECTOR_PANEL_ENUM candidate : exempt)
        exempt_panel = exempt_panel || candidate == panel;
    return m_collector->get_report_mode() == CUT_RPT_REPORT_MODE::BBIC && exempt_panel &&
           table->get_footer() == RDB_BBIC_REPORT_NOT_SHOWN;
}

// Takes over the object: it is either deleted as an empty table or added to a folder, so the
// caller must not use it as its own afterwards.
void RPT_MANAGER::add_panel_to_report_unless_empty_table(RDB_OBJECT* object, RPT_COLLECTOR_PANEL_ENUM panel,
                                                         RDB_FOLDER_OBJECT* folder) {
    if (object == nullptr)
        return;
    // The row test applies to tables alone; other kinds of object are filed whatever they contain.
    if (object->get_type() == RDB_TABLE_TYPE) {
        auto* table_object = dynamic_cast<RDB_TABLE_OBJECT*>(object);
        RPT_ASSERT(table_object != NULL);
        // A table with one row is deleted, one with two rows is filed. The exemption is asked just
        // for the short ones.
        if (table_object->get_number_of_rows() < 2 && !is_bbic_exempt_table(table_object, panel)) {
            delete table_object;
            return;
        }
    }
    object->set_creator_module(k_fit_creator);
    // A folder given by the caller takes precedence over the one in the panel's row, and the
    // look-up, which can create folders or assert, is then not made.
    RDB_FOLDER_OBJECT* target = folder != nullptr ? folder : get_folder_for_panel(panel, object);
    // The device options panel can be collected more than once. The older object with the same
    // name leaves the folder before the new one is added, so the latest stays.
    if (panel == RPT_PANEL_DEVICE_OPTIONS && rdb_object_exists_in_folder(target, object)) {
        rpt_debug_printf(2, "%s panel was almost added twice!", rpt_panel_enum_name(panel).c_str());
        RDB_OBJECT* old_panel = target->find_object(object->get_name());
        RPT_ASSERT(old_panel != 0);
        target->remove_object_from_list(old_panel);
    }
    target->add_object_to_list(object);
}

// Maps the folder code of the panel's row to a folder. A panel without a row, or with the code
// NONE, has no folder and runs into the assertion below, so such a panel must be filed with a
// folder given by the caller.
RDB_FOLDER_OBJECT* RPT_MANAGER::get_folder_for_panel(RPT_COLLECTOR_PANEL_ENUM panel, RDB_OBJECT* /*object*/) {
    const RPT_PANEL_ROW* row = rpt_find_panel_row(panel);
    RDB_FOLDER_OBJECT* folder_object = nullptr;
    switch (row != nullptr ? row->folder : RPT_PANEL_FOLDER::NONE) {
        case RPT_PANEL_FOLDER::NONE:
            break;
        case RPT_PANEL_FOLDER::FS:
            folder_object = get_fitter_section();
            break;
        case RPT_PANEL_FOLDER::IOS:
            folder_object = get_folder_in_fitter_section(RDB_IO_STANDARDS_FOLDER_NAME);
            break;
        case RPT_PANEL_FOLDER::TVL:
            folder_object = get_folder_in_fitter_section(RDB_TVL_REPORT_FOLDER_NAME);
            break;
        case RPT_PANEL_FOLDER::MEM:
            folder_object = get_folder_in_fitter_section(RDB_MEMORY_CONTENT_FOLDER_NAME);
            break;
        case RPT_PANEL_FOLDER::ROUT:
            folder_object = get_folder_in_fitter_section(RDB_ROUTING_SECTIONS_FOLDER_NAME);
            break;
        case RPT_PANEL_FOLDER::IOR:
            // The I/O rules folder hangs directly under the results folder, while the other named
            // folders lie inside the fitter section.
            folder_object = get_folder_in_results_section(RDB_IO_RULES_FOLDER_NAME, k_fit_creator);
            break;
    }
    RPT_ASSERT(folder_object != NULL);
    return folder_object;
}

RDB_FOLDER_OBJECT* RPT_MANAGER::get_fitter_section() {
    // The section is looked up once and its pointer kept, so the folder must not be deleted while
    // the manager is in use.
    if (m_fitter_section == nullptr) {
        RDB_FOLDER_OBJECT* new_folder =
            rdb_get_folder_by_name(m_results_folder, RDB_RESOURCE_USAGE_SECTION_NAME, true);
        RPT_ASSERT(new_folder != NULL);
        new_folder->set_creator_module(k_fit_creator);
        m_fitter_section = new_folder;
    }
    return m_fitter_section;
}

RDB_FOLDER_OBJECT* RPT_MANAGER::get_folder_in_fitter_section(const std::string& name) {
    // Asking for the fitter section first ensures that the parent exists. The subfolder itself is
    // not cached but looked up by name on each call.
    RDB_FOLDER_OBJECT* new_folder = rdb_get_folder_by_name(get_fitter_section(), name, true);
    RPT_ASSERT(new_folder != NULL);
    new_folder->set_creator_module(k_fit_creator);
    return new_folder;
}

RDB_FOLDER_OBJECT* RPT_MANAGER::get_folder_in_results_section(const std::string& name,
                                                              const std::string& creator) {
    RDB_FOLDER_OBJECT* new_folder = rdb_get_folder_by_name(m_results_folder, name, true);
    RPT_ASSERT(new_folder != NULL);
    new_folder->set_creator_module(creator);
    return new_folder;
}

// Refreshes the summary table in place after the netlist or placement has changed. The table must
// already be in the folder: a null folder, a missing object or an object that is not a table ends
// in an assertion.
void RPT_MANAGER::update_resource_usage_tables(RDB_FOLDER_OBJECT* folder) {
    const std::string path = std::string(RDB_FITTER) + " " + RDB_RESOURCE_USAGE_SUMMARY_NAME;
    RDB_OBJECT* obj = folder != nullptr ? folder->find_object_by_path(path) : nullptr;
    RPT_ASSERT(obj != nullptr);
    RPT_ASSERT(m_collector != nullptr);
    auto* table = dynamic_cast<RDB_TABLE_OBJECT*>(obj);
    RPT_ASSERT(table != nullptr);
    // One set of atom statistics serves both recounts.
    std::optional<CUT_RPT_ATOM_STATS> stats;
    // Without a netlist the optional stays empty and the recounts receive null; they assert on the
    // netlist themselves.
    if (m_collector->get_atom_netlist() != nullptr)
        stats.emplace(m_collector->get_atom_netlist(), m_collector->get_base_family());
    // The pointer refers to the local optional, which lives until both recounts are done.
    m_collector->update_register_rows(table, stats ? &*stats : nullptr);
    m_collector->update_wire_lut_rows(table, stats ? &*stats : nullptr);
}
