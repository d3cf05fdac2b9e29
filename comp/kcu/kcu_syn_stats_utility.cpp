// Report folder and table operations, and the synthesis statistics tables.
#include "kcu_syn_stats_utility.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

#include "cmp_kcu_facade.h"
#include "core_cfg_ini.h"
#include "kcu_assert.h"
#include "kcu_framework_sys.h"
#include "kcu_utility_sys.h"
#include "store_acf.h"
#include "store_cdb_mgr.h"
#include "store_hdb.h"
#include "store_rdb.h"

namespace {

constexpr const char* k_debug_panels_switch = "kcu_show_debug_synth_rpt_panels";

bool debug_panels_on() {
    return cfg_is_on(k_debug_panels_switch, false);
}

// The register control signals in report order, with the input port type of each.
struct CONTROL_SIGNAL {
    const char* label;
    int port_type;
};
// The position in this list is also the index into the per-signal counters and source maps of the
// register statistics, and sets the row order. The labels are printed, both in the count rows and
// in the debug table.
constexpr std::array<CONTROL_SIGNAL, 6> k_control_signals = {{
    {"Synchronous Clear", 30},
    {"Synchronous Load", 33},
    {"Asynchronous Clear", 6},
    {"Asynchronous Load", 1},
    {"Clock Enable", 8},
    {"Preset", 27},
}};

constexpr int k_inverted_register_limit_variable = 569;
constexpr int k_settings_section = 12;

// The facade's atom netlist; null when its chip entry has none.
CDB_ATOM_NETLIST* synthesized_netlist(CMP_FACADE* facade) {
    return kcu_require_chip_entry(facade, kcu_unit_path).get_atom_netlist();
}

// A bit that is not legal for the atom reads as false, and the legality check keeps test_bit from
// being asked about it.
bool atom_bit_set(const CDB_ATOM_NODE* atom, int bit) {
    return atom->bit_is_legal(bit) && atom->test_bit(bit);
}

bool is_wysiwyg(const CDB_ATOM_NODE* atom) {
    return atom->test_bit(CDB_ATOM_BIT_WYSIWYG) || atom->test_bit(CDB_ATOM_BIT_WYSIWYG_INSTANCE);
}

// Creates the table with its heading row and files it in the folder. The result is null when no
// table could be created under that title; the row helpers accept null, so callers need not test
// for it.
RDB_TABLE_OBJECT* create_statistics_table(KCU_FRAMEWORK* framework, RDB_FOLDER_OBJECT* folder,
                                          const std::string& title) {
    RDB_TABLE_OBJECT* table = rdb_create_unique_table(folder, title);
    if (table != nullptr) {
        table->set_creator_module(framework->get_dbg_name());
        table->add_row(rdb_create_row({RDB_TBLE_HDR_STAT_NAME, RDB_VALUE}));
        folder->add_object_to_list(table);
    }
    return table;
}

}  // namespace

// ---- folders and tables ----

RDB_FOLDER_OBJECT* kcu_find_folder(RDB_FOLDER_OBJECT* start, const std::string& name) {
    if (start == nullptr)
        return nullptr;
    if (start->get_name() == name)
        return start;
    // The search goes depth first: a match deep inside the first sub-folder is returned before a
    // direct child that comes later. Names should therefore be unique within the tree when the
    // caller needs a particular folder.
    for (RDB_OBJECT* child : *start)
        if (child->get_type() == RDB_FOLDER_TYPE)
            if (RDB_FOLDER_OBJECT* found = kcu_find_folder(static_cast<RDB_FOLDER_OBJECT*>(child), name))
                return found;
    return nullptr;
}

// Looks for the parent anywhere below the report's current folder and asks for it directly in the
// current folder only when that fails. The target is then requested in the parent itself, not
// deeper. The result is not null.
RDB_FOLDER_OBJECT* kcu_get_folder(RDB_REPORT* current_report, const std::string& parent_name,
                                  const std::string& folder_name) {
    KCU_ASSERT(current_report != NULL);
    RDB_FOLDER_OBJECT* current = current_report->get_current_folder();
    RDB_FOLDER_OBJECT* parent_folder = kcu_find_folder(current, parent_name);
    if (parent_folder == nullptr)
        parent_folder = rdb_get_folder_by_name(current, parent_name, true);
    KCU_ASSERT(parent_folder != NULL);
    RDB_FOLDER_OBJECT* target_folder = rdb_get_folder_by_name(parent_folder, folder_name, true);
    KCU_ASSERT(target_folder != NULL);
    return target_folder;
}

// With the debug switch off this returns null and touches no folder, so a normal report does not
// gain empty debug folders.
RDB_FOLDER_OBJECT* kcu_get_debug_folder(RDB_REPORT* report, const std::string& parent_name,
                                        const std::string& folder_name) {
    return debug_panels_on() ? kcu_get_folder(report, parent_name, folder_name) : nullptr;
}

// Returns the table of that name, or creates one with the given headings. The headings are not
// compared with those of an existing table.
RDB_TABLE_OBJECT* kcu_get_table_object(RDB_FOLDER_OBJECT* current_folder, const std::string& name,
                                       std::vector<std::string>& heads) {
    KCU_ASSERT(current_folder != NULL);
    if (rdb_object_exists_in_folder(current_folder, name)) {
        // When the name belongs to an object of another type the answer is null, and no second
        // object of that name is created.
        RDB_OBJECT* object = current_folder->find_object(name);
        return object != nullptr && object->get_type() == RDB_TABLE_TYPE
                   ? static_cast<RDB_TABLE_OBJECT*>(object)
                   : nullptr;
    }
    RDB_TABLE_OBJECT* table_object = rdb_create_table(name);
    KCU_ASSERT(table_object != NULL);
    table_object->add_row(rdb_create_row(heads));
    current_folder->add_object_to_list(table_object);
    return table_object;
}

// Null when the debug switch is off. The row helpers below ignore a null table, so callers can
// fill it without checking the switch again.
RDB_TABLE_OBJECT* kcu_get_debug_table_object(RDB_FOLDER_OBJECT* folder, const std::string& name,
                                             std::vector<std::string>& heads) {
    return debug_panels_on() ? kcu_get_table_object(folder, name, heads) : nullptr;
}

RDB_SUMMARY_TABLE_OBJECT* kcu_get_summary_table_object(RDB_FOLDER_OBJECT* current_folder,
                                                       const std::string& name) {
    KCU_ASSERT(current_folder != NULL);
    RDB_SUMMARY_TABLE_OBJECT* table_object = nullptr;
    if (rdb_object_exists_in_folder(current_folder, name)) {
        RDB_OBJECT* object = current_folder->find_object(name);
        if (object != nullptr && object->get_type() == RDB_SUMMARY_TYPE)
            table_object = static_cast<RDB_SUMMARY_TABLE_OBJECT*>(object);
        // Unlike the plain table lookup, a name held by another type of object is a programming
        // error here and not a null result.
        KCU_ASSERT(table_object != NULL);
        return table_object;
    }
    table_object = rdb_create_summary_object(name);
    KCU_ASSERT(table_object != NULL);
    current_folder->add_object_to_list(table_object);
    return table_object;
}

// ---- rows ----

void kcu_add_elem_to_report_table_data_row(const std::string& text, std::vector<std::string>& row) {
    row.push_back(text);
}

void kcu_add_elem_to_report_table_data_row(int value, std::vector<std::string>& row) {
    row.push_back(std::to_string(value));
}

// Prints in fixed notation with the requested number of decimals: 3.14159 with 2 becomes "3.14".
// The largest double has 309 digits before the point, so the buffer holds any finite value with up
// to 200 decimals; longer text would be cut.
void kcu_add_elem_to_report_table_data_row(double value, std::vector<std::string>& row, int decimals) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    row.emplace_back(buffer);
}

// A null table is accepted and the row dropped, which is how output to a disabled debug table
// disappears.
void kcu_add_data_row_to_report_table(const std::vector<std::string>& row, RDB_TABLE_OBJECT* table) {
    if (table != nullptr)
        table->add_row(rdb_create_row(row));
}

void kcu_add_count_row_to_report_table(const std::string& label, int value, RDB_TABLE_OBJECT* table) {
    if (table != nullptr)
        table->add_row(rdb_create_row({label, std::to_string(value)}));
}

// Cuts groups of three from the right and puts what remains in front. For 1234567, n starts at 4
// and takes "567", then at 1 takes "234", and ends at -2.
std::string kcu_format_count_with_separators(int value) {
    const std::string digits = std::to_string(value);
    std::string result;
    long n = static_cast<long>(digits.size()) - 3;
    for (; n > 0; n -= 3)
        result = "," + digits.substr(static_cast<size_t>(n), 3) + result;
    // The loop leaves n between -2 and 0, so n + 3 is the length of the leading group, one to
    // three characters. In the example it is 1, giving "1,234,567"; for 999 the loop does not run
    // and all three digits are taken here.
    return digits.substr(0, static_cast<size_t>(n + 3)) + result;
}

// ---- pruning ----

bool kcu_is_table_without_data(RDB_OBJECT* object) {
    // The first row holds the headings, so fewer than two rows means no data. A null pointer or an
    // object that is not a table gives false.
    return object != nullptr && object->get_type() == RDB_TABLE_TYPE &&
           static_cast<RDB_TABLE_OBJECT*>(object)->get_number_of_rows() < 2;
}

// Drops a table that has at most its heading row and sets the caller's pointer to null, so the
// caller must test it before further use. Objects that are not tables, and tables with data, are
// left alone.
void kcu_check_and_remove_empty_table(RDB_OBJECT** object) {
    if (object == nullptr || *object == nullptr || (*object)->get_type() != RDB_TABLE_TYPE)
        return;
    auto* table_object = dynamic_cast<RDB_TABLE_OBJECT*>(*object);
    KCU_ASSERT(table_object != NULL);
    if (table_object->get_number_of_rows() > 1)
        return;
    // A table in a folder is removed through that folder, so the folder's list keeps no pointer to
    // it. One without a parent is deleted directly.
    if (RDB_FOLDER_OBJECT* parent = table_object->get_parent())
        parent->remove_object_from_list(table_object);
    else
        delete table_object;
    *object = nullptr;
}

// Prunes from the bottom up: tables without data first, then the sub-folders, then the folder
// itself if nothing is left. A chain of folders holding only empty tables therefore disappears in
// one call. The caller's pointer becomes null only when the folder itself was removed.
void kcu_check_and_remove_empty_folder(RDB_FOLDER_OBJECT** folder) {
    if (folder == nullptr || *folder == nullptr)
        return;
    RDB_FOLDER_OBJECT* self = *folder;
    // Takes the children out of the folder, deletes the tables without data and puts the others
    // back in the order they come.
    for (RDB_OBJECT* child : self->clear_and_transfer()) {
        if (kcu_is_table_without_data(child))
            delete child;
        else
            self->push_back(child);
    }
    RDB_FOLDER_OBJECT* parent = self->get_parent();
    // The sub-folders are copied to a separate list because the recursive call may remove one from
    // this folder, which must not happen while its own list is being walked.
    std::vector<RDB_FOLDER_OBJECT*> sub_folders;
    for (RDB_OBJECT* child : *self)
        if (child->get_type() == RDB_FOLDER_TYPE)
            sub_folders.push_back(static_cast<RDB_FOLDER_OBJECT*>(child));
    // The recursion sets only this loop's copy of the pointer to null; the size check that follows
    // looks at the folder's real contents.
    for (RDB_FOLDER_OBJECT* sub : sub_folders)
        kcu_check_and_remove_empty_folder(&sub);
    // An emptied folder without a parent stays with its owner (the report keeps its main folder).
    if (self->size() == 0 && parent != nullptr) {
        parent->remove_object_from_list(self);
        *folder = nullptr;
    }
}

// ---- port use ----

bool kcu_atom_iterm_is_used(CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE type) {
    // Only the first terminal of the type, index 0, is considered. It must exist, be connected and
    // be used in the role asked for; a terminal that is connected but serves another role does not
    // count.
    const CDB_ATOM_ITERM* term = atom->get_input_term_by_type(type, 0);
    return term != nullptr && term->is_connected() && term->is_used_as(type);
}

bool kcu_atom_oterm_is_used(CDB_ATOM_NODE* atom, DB_OUTPUT_PORT_TYPE type) {
    const CDB_ATOM_OTERM* term = atom->get_output_term_by_type(type, 0);
    // The fan-out check stands first, so is_used_as is not called on a terminal that fails it.
    return kcu_has_flattened_fanout(term) && term->is_used_as(type);
}

// ---- statistics tables ----

void kcu_add_cell_statistics_table(KCU_FRAMEWORK* framework, RDB_FOLDER_OBJECT* folder) {
    // Without an atom netlist there is nothing to count, and no table is requested.
    CDB_ATOM_NETLIST* netlist = synthesized_netlist(framework->get_facade());
    if (netlist == nullptr)
        return;
    int luts = 0, wysiwyg_luts = 0, registers = 0, wysiwyg_registers = 0;
    for (auto it = netlist->begin_node_list(CDB_TRAVERSE::FLATTEN); it != netlist->end_node_list(); ++it) {
        CDB_ATOM_NODE* atom = *it;
        // An atom goes into at most one group: logic cells are tested first, and registers count
        // only when they are not virtual pins. The totals below can be added without counting an
        // atom twice.
        if (atom->is_lcell()) {
            ++luts;
            wysiwyg_luts += is_wysiwyg(atom) ? 1 : 0;
        } else if (atom->is_register() && !atom_bit_set(atom, CDB_ATOM_BIT_VIRTUAL_PIN)) {
            ++registers;
            wysiwyg_registers += is_wysiwyg(atom) ? 1 : 0;
        }
    }
    std::vector<std::string> heads = {RDB_TBLE_HDR_STAT_NAME, RDB_VALUE};
    // With the debug switch off the table is null and the row calls below do nothing.
    RDB_TABLE_OBJECT* table = kcu_get_debug_table_object(folder, RDB_SYNTH_WYSIWYG_CELLS, heads);
    // With 100 LUTs of which 10 are WYSIWYG, and 50 registers of which 5 are, this is 15, and the
    // generated cells come to 100 + 50 - 15 = 135.
    const int wysiwyg = wysiwyg_luts + wysiwyg_registers;
    kcu_add_count_row_to_report_table("Number of WYSIWYG cells", wysiwyg, table);
    kcu_add_count_row_to_report_table("Number of synthesis-generated cells", luts + registers - wysiwyg,
                                      table);
    kcu_add_count_row_to_report_table("Number of WYSIWYG LUTs", wysiwyg_luts, table);
    kcu_add_count_row_to_report_table("Number of synthesis-generated LUTs", luts - wysiwyg_luts, table);
    kcu_add_count_row_to_report_table("Number of WYSIWYG registers", wysiwyg_registers, table);
    kcu_add_count_row_to_report_table("Number of synthesis-generated registers",
                                      registers - wysiwyg_registers, table);
    kcu_add_count_row_to_report_table("Number of cells with combinational logic only", luts, table);
    kcu_add_count_row_to_report_table("Number of cells with registers only", registers, table);
    // The figure is fixed at 0, since the loop above puts no atom into both groups.
    kcu_add_count_row_to_report_table("Number of cells with combinational logic and registers", 0, table);
}

// Counts registers and their control signals in one pass over the netlist, then writes the summary
// table and, with the debug switch on, a table of the individual sources. The inverted-register
// table is added at the end.
void kcu_add_register_statistics_tables(KCU_FRAMEWORK* framework, RDB_FOLDER_OBJECT* folder) {
    CMP_FACADE* facade = framework->get_facade();
    CDB_ATOM_NETLIST* netlist = synthesized_netlist(facade);
    if (netlist != nullptr) {
        int total = 0;
        // Counters and source maps run parallel to the list of control signals: index k means the
        // same signal in all three.
        std::array<int, k_control_signals.size()> counts{};
        std::array<KCU_REGISTERS_FED, k_control_signals.size()> fed;
        for (auto it = netlist->begin_node_list(CDB_TRAVERSE::FLATTEN); it != netlist->end_node_list();
             ++it) {
            CDB_ATOM_NODE* atom = *it;
            // Virtual pins and registers without a registered output are left out of the total and
            // of every signal count.
            if (atom_bit_set(atom, CDB_ATOM_BIT_VIRTUAL_PIN) || !atom->is_register() ||
                !atom->has_registered_oterm())
                continue;
            ++total;
            // One register can add to several signals, so the signal counts may sum to more than
            // the total.
            for (size_t k = 0; k < k_control_signals.size(); ++k) {
                const auto type = static_cast<DB_INPUT_PORT_TYPE>(k_control_signals[k].port_type);
                if (!kcu_atom_iterm_is_used(atom, type))
                    continue;
                CDB_ATOM_OTERM* source =
                    atom->get_input_term_by_type(type)->get_source(CDB_TRAVERSE::FLATTEN);
                // A used input whose source cannot be found is not counted. Both counters move
                // together after this check, so the entries of fed[k] always sum to counts[k].
                if (source == nullptr)
                    continue;
                ++counts[k];
                ++fed[k][source];
            }
        }
        // The title names the current partition when there is one.
        RDB_TABLE_OBJECT* table = create_statistics_table(
            framework, folder,
            std::string(RDB_SYNTH_GENERAL_REGISTER_STATS) + " " +
                (facade->get_kis_current_partition().empty()
                     ? std::string()
                     : "for Partition \"" + facade->get_kis_current_partition() + "\""));
        kcu_add_count_row_to_report_table(RDB_TOTAL_REGISTERS, total, table);
        for (size_t k = 0; k < k_control_signals.size(); ++k)
            kcu_add_count_row_to_report_table(
                std::string("Number of registers using ") + k_control_signals[k].label, counts[k], table);
        if (debug_panels_on()) {
            RDB_REPORT* report = facade->get_current_rdb_report();
            // The debug folder's parent is named after the report's current folder, and an absent
            // folder gives an empty name. The report itself must exist, since the folder lookup
            // below asserts it.
            const std::string current = report != nullptr && report->get_current_folder() != nullptr
                                            ? report->get_current_folder()->get_name()
                                            : std::string();
            RDB_FOLDER_OBJECT* my_dbg_folder = kcu_get_debug_folder(
                report, current + " " + RDB_SYNTH_OPTIMIZATION_RESULTS, RDB_SYNTH_REGISTER_STATS);
            // The switch was tested just above, so null is not an expected answer here, unlike in
            // calls made without that test.
            KCU_ASSERT(my_dbg_folder != NULL);
            std::vector<std::string> heads = {"Full Oterm Name", "Register Control Signal Type",
                                              "Number of Registers Fed"};
            RDB_TABLE_OBJECT* dbg_table_object =
                kcu_get_debug_table_object(my_dbg_folder, "Debug Register Statistics", heads);
            KCU_ASSERT(dbg_table_object != NULL);
            // Signals that no register uses add no rows to the debug table, although the summary
            // above still shows them with 0.
            for (size_t k = 0; k < k_control_signals.size(); ++k)
                if (counts[k] > 0)
                    kcu_add_registers_fed_rows(fed[k], k_control_signals[k].label, dbg_table_object);
        }
    }
    // Called even without a netlist; the function deals with that case itself.
    kcu_add_inverted_register_table(framework, folder);
}

// Writes one debug line for each source, and also a table row if there is a table. A null table
// still leaves the debug trace.
void kcu_add_registers_fed_rows(const KCU_REGISTERS_FED& fed, const std::string& label,
                                RDB_TABLE_OBJECT* table) {
    KCU_DEBUG("Now dumping number of registers fed by each %s signal", label.c_str());
    for (const auto& [oterm, count] : fed) {
        const HDB_INSTANCE_NAME* iname = oterm->get_instance_name();
        // A terminal without an instance name gets a placeholder, so its count is still reported.
        const std::string name =
            iname != nullptr ? iname->get_short_hpath(HDB_HPATH_FORMAT_0) : std::string("Unknown oterm name");
        KCU_DEBUG("Oterm name = %s, Atom ID: %d, Num fanouts = %d", name.c_str(),
                  static_cast<int>(oterm->get_atom()->get_id()), count);
        if (table != nullptr)
            table->add_row(rdb_create_row({name, label, std::to_string(count)}));
    }
}

// Lists inverted register outputs with their fan-out, up to a limit taken from the settings,
// followed by the full total. The table is filed in the folder before it is filled and taken out
// again if it turns out to have nothing to show.
void kcu_add_inverted_register_table(KCU_FRAMEWORK* framework, RDB_FOLDER_OBJECT* folder) {
    CMP_FACADE* facade = framework->get_facade();
    CDB_ATOM_NETLIST* netlist = synthesized_netlist(facade);
    // The settings model keeps an unassigned variable at its default, so the option may be missing.
    const HDB_NAMESPACE* cap = facade->get_hdb_section();
    // The limit is looked up in steps: the unnamed section of type 12, then the namespace, and
    // last the variable's default for the family. The first option found is used.
    const HDB_SECTION* settings_section =
        cap->find_section(static_cast<ACF_SECTION_TYPE_ENUM>(k_settings_section), "");
    const auto variable = static_cast<ACF_VARIABLE_TYPE_ENUM>(k_inverted_register_limit_variable);
    const HDB_DERIVED_OPTION<3>* option =
        settings_section != nullptr
            ? HDB_DERIVED_OPTION<3>::get_single_option(settings_section, variable, true)
            : nullptr;
    if (option == nullptr)
        option = HDB_DERIVED_OPTION<3>::get_single_option(cap, variable, true);
    const std::string default_value = acf_get_variable_default_value(variable, facade->get_internal_family());
    // Only the lack of both an option and a default is an error; a missing option alone is normal.
    if (option == nullptr && default_value.empty())
        KCU_INTERNAL_ERROR("table_size_opt != NULL");
    // Negative limits become 0. Default text that does not start with a number also gives 0,
    // because atoi returns that.
    const int limit = std::max(
        0, option != nullptr ? static_cast<int>(option->get_value()) : std::atoi(default_value.c_str()));

    RDB_TABLE_OBJECT* table = rdb_create_unique_table(folder, RDB_SYNTH_INV_REGISTER_STATS);
    if (table == nullptr)
        return;
    table->set_creator_module(framework->get_dbg_name());
    table->add_row(rdb_create_row({"Inverted Register", "Fan out"}));
    folder->add_object_to_list(table);
    // With no netlist the table just filed is withdrawn, so the report does not keep one with
    // headings alone.
    if (netlist == nullptr) {
        folder->remove_object_from_list(table);
        return;
    }
    int inverted = 0;
    for (auto it = netlist->begin_node_list(CDB_TRAVERSE::FLATTEN); it != netlist->end_node_list(); ++it) {
        const CDB_ATOM_NODE* atom = *it;
        if (!atom->is_register())
            continue;
        // Counts outputs and not registers: a register with two connected, inverted outputs
        // contributes two rows and adds 2 to the total.
        for (auto o = atom->begin_oterm(); o != atom->end_oterm(); ++o) {
            const CDB_ATOM_OTERM* oterm = *o;
            if (!cdb_is_connected(oterm, CDB_TRAVERSE::FLATTEN) || !oterm->is_registered() ||
                !oterm->is_inverted_register())
                continue;
            // The counter rises on every match, also past the limit, so the total stays complete
            // while the rows stop. With a limit of 100 and 130 matches, 100 rows are written and
            // the total reads 130.
            if (++inverted <= limit)
                table->add_row(rdb_create_row(
                    {oterm->get_string_hpath(), std::to_string(oterm->count_flatten_fanouts())}));
        }
    }
    char total[128];
    // The asterisk after the total refers to the footer, which is set only when rows were left
    // out. Exactly as many matches as the limit is not a truncation.
    if (inverted > limit) {
        std::snprintf(total, sizeof total, "%s = %d*", "Total number of inverted registers", inverted);
        char footer[512];
        std::snprintf(
            footer, sizeof footer,
            "* Table truncated at %d items. To change the number of inverted registers reported, set "
            "the \"Number of Inverted Registers Reported\" option under Assignments->Settings->Compiler "
            "Settings->Advanced Settings (Synthesis)",
            limit);
        table->set_footer(footer);
    } else {
        std::snprintf(total, sizeof total, "%s = %d", "Total number of inverted registers", inverted);
    }
    // The total goes in last, as a row with a single cell, so it stands below the listed outputs
    // and is not counted against the limit.
    table->add_row(rdb_create_row({total}));
    // With no inverted outputs, or with a limit of 0, the table would show only its headings and
    // the total, so it is taken out of the folder. A limit of 0 thus switches the table off.
    if (inverted == 0 || limit == 0)
        folder->remove_object_from_list(table);
}
