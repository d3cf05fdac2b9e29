// The I/O rule panels (34, 35, 36): the I/O rule check's findings, copied from the log database's
// records into report tables; panel 37 builds nothing.
#include <iterator>
#include <vector>

#include "core/rpt_collector.h"
#include "core/rpt_io_rules.h"
#include "core_ktl.h"
#include "devstore_dstr.h"
#include "store_logdb.h"

namespace {

// Each panel selects its records by comparing an entry's kind with one of these values, so they
// have to stay equal to the numbers stored in the log database.
enum : int { LOG_KIND_SUMMARY = 5, LOG_KIND_RULE = 6, LOG_KIND_MATRIX = 7 };
// The three RULE_INT values index a rule's integer data and RULE_STRING_ID indexes its string
// data. They are separate index spaces, so the 0 does not belong to the 1 to 3 sequence.
enum : int { RULE_INT_CATEGORY = 1, RULE_INT_SEVERITY = 2, RULE_INT_AREA = 3, RULE_STRING_ID = 0 };
// The one status value for which the device cell shows the record's own text instead of "ALL".
constexpr int k_status_device_specific = 1;

// One canned row: key is compared with field 0 of a rule record, text goes into the description
// cell, and area is cast to DEV_IO_RULE_AREA_ENUM to get its display text.
struct RPT_IO_RULE_DISCLAIMER {
    const char* key;
    const char* text;
    int area;
};

const RPT_IO_RULE_DISCLAIMER k_disclaimers[] = {
    {"DEV_IO_RULE_LVDS_DISCLAIMER", "LVDS rules are checked but not reported.", 1},
    {"DEV_IO_RULE_MEMORY_DISCLAIMER", "Memory interface related rules are checked but not reported.", 2},
    {"DEV_IO_RULE_OCT_DISCLAIMER", "OCT rules are checked but not reported.", 3},
    {"DEV_IO_RULE_TVL_DISCLAIMER", "Transceiver block related rules are checked but not reported.", 4},
};

// Exact, case-sensitive match on the whole key. A null result means the record names an ordinary
// rule and takes the normal path in make_row.
const RPT_IO_RULE_DISCLAIMER* find_disclaimer(const std::string& key) {
    for (const RPT_IO_RULE_DISCLAIMER& disclaimer : k_disclaimers)
        if (key == disclaimer.key)
            return &disclaimer;
    return nullptr;
}

// A field of the record; a short record reads its missing fields as empty.
const std::string& field(const LOGDB_DATABASE_ENTRY& entry, size_t index) {
    // The function returns a reference, so the empty string must outlive the call; a local or
    // temporary string would leave the caller with a dangling reference.
    static const std::string empty;
    return index < entry.strings.size() ? entry.strings[index] : empty;
}

// Text in the record wins over the device's rule data. The fallback runs only when the field is
// empty or absent, and it has to accept a null rule, as the four rpt_get_io_rule_*_text functions
// do.
std::string field_or(const LOGDB_DATABASE_ENTRY& entry, size_t index,
                     std::string (*fallback)(const DEV_IO_RULE*), const DEV_IO_RULE* rule) {
    const std::string& text = field(entry, index);
    return text.empty() ? fallback(rule) : text;
}

// The common frame: the table of the panel's kind, made at its first record, one row per record.
template <class HEADER, class ROW>
RDB_TABLE_OBJECT* collect_log_records(const LOGDB_DATABASE* log, int kind, const char* title,
                                      HEADER add_header, ROW make_row) {
    if (log == nullptr)
        return nullptr;
    // Stays null until a record of the wanted kind turns up, so a log without such records yields
    // no table rather than one holding only a header.
    RDB_TABLE_OBJECT* table = nullptr;
    std::vector<std::string> row;
    for (int i = 0; i < log->get_number_of_entries(); ++i) {
        const LOGDB_DATABASE_ENTRY& entry = log->get_entry(i);
        if (entry.kind != kind)
            continue;
        if (table == nullptr) {
            table = rpt_new_table_object(title);
            add_header(table);
        }
        // The same vector serves all records. Clearing it here lets make_row append cells without
        // carrying over those of the previous record.
        row.clear();
        make_row(entry, row);
        table->add_row(rpt_new_string_row(row));
    }
    return table;
}

// Shared by the panel and by rpt_build_io_rules_table. The device_column flag steers both the
// header and the rows, which must agree on it or the cells shift against their titles.
RDB_TABLE_OBJECT* build_io_rules_table(const LOGDB_DATABASE* log, const DEV_DEVICE* device,
                                       bool device_column) {
    auto header = [device_column](RDB_TABLE_OBJECT* table) {
        std::vector<std::string> titles = {RDB_TBLHDR_IO_RULE_STATUS,   RDB_TBLHDR_IO_RULE_ID,
                                           RDB_TBLHDR_IO_RULE_CATEGORY, RDB_TBLHDR_IO_RULE_DESCRIPTION,
                                           RDB_TBLHDR_IO_RULE_SEVERITY, RDB_TBLHDR_IO_RULE_INFORMATION,
                                           RDB_TBLHDR_IO_RULE_AREA,     RDB_TBLHDR_IO_RULE_EXTRA_INFORMATION};
        // Position 6 lies just behind Information and ahead of Area. Both row forms below insert
        // their device cell at the same place, after six cells.
        if (device_column)
            titles.insert(titles.begin() + 6, RDB_TBLHDR_IO_RULE_DEVICE);
        table->add_row(rpt_new_string_row(titles));
    };
    auto make_row = [device, device_column](const LOGDB_DATABASE_ENTRY& entry,
                                            std::vector<std::string>& row) {
        // Disclaimers are tested first because their keys stand for a group of rules, so their
        // text comes from the table above and no rule is looked up on the device.
        if (const RPT_IO_RULE_DISCLAIMER* disclaimer = find_disclaimer(field(entry, 0))) {
            row = {"----", "----", "Disclaimer", disclaimer->text, "None", "----"};
            if (device_column)
                row.push_back("ALL");
            row.push_back(dstr_get_user_string(static_cast<DEV_IO_RULE_AREA_ENUM>(disclaimer->area)));
            return;
        }
        // Field 0 holds the rule's enum name. The rule is null when there is no device or the
        // device does not list it; the row is still built, and cells that the record leaves empty
        // then stay empty.
        const DEV_IO_RULE* rule =
            rpt_find_io_rule(dstr_get_dev_io_rule_enum_by_string(field(entry, 0)), device);
        const DEV_IO_RULE_STATUS_ENUM status = dstr_get_dev_io_rule_status_enum_by_string(field(entry, 1));
        row.push_back(dstr_get_user_string(status));
        // For example, a record whose field 2 is empty shows the ID held by the device's rule,
        // while a filled field 2 is shown as it stands. Fields 3, 5 and 8 work alike; fields 4, 6
        // and 9 have no fallback.
        row.push_back(field_or(entry, 2, rpt_get_io_rule_id_text, rule));
        row.push_back(field_or(entry, 3, rpt_get_io_rule_category_text, rule));
        row.push_back(field(entry, 4));
        row.push_back(field_or(entry, 5, rpt_get_io_rule_severity_text, rule));
        row.push_back(field(entry, 6));
        // Field 7 is used only for the device-specific status. With a different status the row
        // reads "ALL", even if the record carries text in field 7.
        if (device_column)
            row.push_back(status == k_status_device_specific ? field(entry, 7) : std::string("ALL"));
        row.push_back(field_or(entry, 8, rpt_get_io_rule_area_text, rule));
        row.push_back(field(entry, 9));
    };
    return collect_log_records(log, LOG_KIND_RULE, RDB_IO_RULES_TABLE_NAME, header, make_row);
}

// The compile's log database, loaded when it is not.
const LOGDB_DATABASE* compile_log() {
    LOGDB_DATABASE::load_database();
    return LOGDB_DATABASE::get_database();
}

}  // namespace

// Returns null without a device or without a match. The loop has no early exit, so if two entries
// share the enum value, the later one is returned.
const DEV_IO_RULE* rpt_find_io_rule(DEV_IO_RULE_ENUM rule, const DEV_DEVICE* device) {
    if (device == nullptr)
        return nullptr;
    const std::vector<const DEV_IO_RULE*> rules = device->get_pad_info()->get_io_rules();
    const DEV_IO_RULE* found = nullptr;
    for (const DEV_IO_RULE* candidate : rules)
        if (candidate->get_io_rule_enum() == rule)
            found = candidate;
    return found;
}

// This and the next three functions turn a null rule into an empty string, which lets field_or
// call them without checking whether the look-up succeeded.
std::string rpt_get_io_rule_id_text(const DEV_IO_RULE* rule) {
    return rule != nullptr ? rule->get_string_data(RULE_STRING_ID) : std::string();
}

std::string rpt_get_io_rule_category_text(const DEV_IO_RULE* rule) {
    return rule != nullptr ? dstr_get_user_string(static_cast<DEV_IO_RULE_CATEGORY_ENUM>(
                                 rule->get_int_data(RULE_INT_CATEGORY)))
                           : std::string();
}

std::string rpt_get_io_rule_severity_text(const DEV_IO_RULE* rule) {
    return rule != nullptr ? dstr_get_user_string(static_cast<DEV_IO_RULE_SEVERITY_ENUM>(
                                 rule->get_int_data(RULE_INT_SEVERITY)))
                           : std::string();
}

std::string rpt_get_io_rule_area_text(const DEV_IO_RULE* rule) {
    return rule != nullptr
               ? dstr_get_user_string(static_cast<DEV_IO_RULE_AREA_ENUM>(rule->get_int_data(RULE_INT_AREA)))
               : std::string();
}

// Takes the log and the device column choice from the caller, where collect_io_rules uses the
// compile's log and derives the choice from the migration info.
RDB_TABLE_OBJECT* rpt_build_io_rules_table(const LOGDB_DATABASE& log, const DEV_DEVICE* device,
                                           bool device_column) {
    return build_io_rules_table(&log, device, device_column);
}

RDB_TABLE_OBJECT* RPT_COLLECTOR::collect_io_rules_summary() {
    return collect_log_records(
        compile_log(), LOG_KIND_SUMMARY, RDB_IO_RULES_SUMMARY_TABLE_NAME,
        [](RDB_TABLE_OBJECT* table) {
            table->add_row(
                rpt_new_string_row({RDB_TBLHDR_IO_RULE_SUMMARY_STATISTIC, RDB_TBLHDR_IO_RULE_SUMMARY_COUNT}));
        },
        [](const LOGDB_DATABASE_ENTRY& entry, std::vector<std::string>& row) {
            row = {field(entry, 0), field(entry, 1)};
        });
}

RDB_TABLE_OBJECT* RPT_COLLECTOR::collect_io_rules() {
    const DEV_MIGRATION_INFO* migration =
        m_dev_device != nullptr ? m_dev_device->get_migration_info() : nullptr;
    // The device column appears only when the device has at least one migratable part; a missing
    // device or missing migration info counts as none.
    const bool device_column = migration != nullptr && migration->get_number_of_migratable_parts() != 0;
    return build_io_rules_table(compile_log(), m_dev_device, device_column);
}

RDB_TABLE_OBJECT* RPT_COLLECTOR::collect_io_rules_matrix() {
    const KTL_TOKENIZER tokenizer(";", true, "", "", "", false);
    // The header callback adds nothing, so the first matrix record becomes the table's first row.
    return collect_log_records(
        compile_log(), LOG_KIND_MATRIX, RDB_IO_RULES_MATRIX_TABLE_NAME, [](RDB_TABLE_OBJECT*) {},
        [&tokenizer](const LOGDB_DATABASE_ENTRY& entry, std::vector<std::string>& row) {
            // Field 0 is kept whole as the first cell, and only field 1 is split at semicolons.
            // With field 0 "R1" and field 1 "Pass;Fail", the row is R1, Pass, Fail, so its width
            // follows the record.
            row.push_back(field(entry, 0));
            std::vector<std::string> pieces;
            tokenizer.tokenize(field(entry, 1), pieces);
            row.insert(row.end(), pieces.begin(), pieces.end());
        });
}

RDB_TABLE_OBJECT* RPT_COLLECTOR::collect_mrvmemphy_summary() {
    return nullptr;
}
