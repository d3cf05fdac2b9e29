// The executable's rows in the flow's elapsed-time and operating-system tables, and the parallel
// elapsed-time file through which executables running side by side meet.
#include <algorithm>
#include <cctype>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "cmp_kexe.h"
#include "core_fio.h"
#include "core_gen.h"
#include "core_mem.h"
#include "core_put.h"
#include "core_thr.h"
#include "kcu_assert.h"
#include "kcu_framework_sys.h"
#include "kcu_report_sys.h"
#include "store_rstr.h"

namespace {

// The parallel file's own inter-process mutex: a report type no report uses, so that it never
// meets the flow report's lock held around preparation.
const RDB_REPORT_TYPE k_parallel_file_mutex_type(1, -1);

// One stage option and the name shown for it. The option must be written in lower case, because it
// is searched for in a lower-cased command line.
struct FITTER_STAGE {
    const char* option;
    const char* name;
};

// The order here sets the order of the names, whatever the command line says: "--route --place"
// gives " (Place, Route)". The leading dashes keep entries apart, as "--early_place" does not
// contain "--place".
constexpr FITTER_STAGE k_fitter_stages[] = {
    {"--plan", "Plan"},
    {"--early_place", "Early Place"},
    {"--late_place", "Late Place"},
    {"--place", "Place"},
    {"--route", "Route"},
    {"--retime", "Retime"},
    {"--finalize", "Finalize"},
    {"--fastforward", "Fast Forward"},
    {"--recompile", "Rapid Recompile"},
    {"--eco", "ECO"},
};

using ROW = std::vector<std::string>;

// Gives the name shown in the first column. Only an application named exactly "Fitter" gets the
// stage suffix; matching in the parallel file uses the plain application name instead.
std::string module_name(const KCU_FRAMEWORK& framework) {
    const std::string app_name = framework.get_app_name();
    return app_name == "Fitter" ? app_name + kcu_get_fitter_stage_suffix() : app_name;
}

bool iequals(const std::string& a, const std::string& b) {
    return gen_stricmp(a.c_str(), b.c_str()) == 0;
}

// Copies the cell texts out, letting rows differ in length, so that the table can be cleared and
// rebuilt from the copy by set_rows.
std::vector<ROW> rows_of(const RDB_TABLE_OBJECT& table) {
    std::vector<ROW> rows(table.get_number_of_rows());
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < table.get_row(r).size(); ++c)
            rows[r].push_back(table.get_cell_string(r, c));
    return rows;
}

// Rebuilds the table from text alone. Rows not in the list are lost, so the caller must have
// copied the old ones first.
void set_rows(RDB_TABLE_OBJECT& table, const std::vector<ROW>& rows) {
    table.clear_rows();
    for (const ROW& row : rows)
        table.add_row(rdb_create_row(row));
}

// What the executables that share the file have reported.
struct PARALLEL_FILE {
    bool read = false;
    // Starts true, so without a parallel file the caller goes straight on to update the table; one
    // empty block of another executable makes it false.
    bool complete = true;
    // The file's new content, with this executable's block filled in. It is written back only
    // while others are still to report.
    std::vector<std::string> output;
    // One row for each block that another executable has filled, in file order.
    std::vector<ROW> other_rows;
};

// Walks the file block by block, from "<module:X>" to "</module:X>", and builds the new text as it
// goes. With empty blocks A and B, A ends first, fills its own block and finds the file incomplete
// because B is empty. When B ends, A's block has content, so the file is complete and A's row is
// in other_rows.
PARALLEL_FILE read_parallel_file(const FIO_PATH& path, const std::string& app_name, const ROW& own_row,
                                 int64_t own_seconds, int64_t* total_add) {
    static const std::regex open_block("<module:([^>]+)>");
    static const std::regex close_block("</module:([^>]+)>");
    static const std::regex time_entry("^elapsed_time_entry:(.+)");
    static const std::regex column_entry("^elapsed_time_entry_column:(.+)");

    PARALLEL_FILE file;
    file.read = true;
    FIO_INPUT_FILE input(path.fullpath());
    input.open();
    std::istream& in = input.stream();
    bool in_block = false, own_block = false, filled = false;
    std::string line;
    std::smatch match;
    while (std::getline(in, line)) {
        // Blank lines are not copied and do not count as content, so a block holding only blank
        // lines is still waiting.
        if (line.empty())
            continue;
        // Text outside blocks is kept as it stands. An opening tag goes to the output before
        // anything from its block does.
        if (!in_block) {
            file.output.push_back(line);
            if (std::regex_search(line, match, open_block)) {
                in_block = true;
                own_block = iequals(match[1].str(), app_name);
                filled = false;
                if (own_block) {
                    // Own entries go directly after the opening tag, while whatever the block held
                    // before is dropped further down. Reporting again therefore replaces the old
                    // entries instead of adding to them.
                    file.output.push_back("elapsed_time_entry:" + gen_format_elapsed_time(own_seconds));
                    for (const std::string& text : own_row)
                        file.output.push_back("elapsed_time_entry_column:" + text);
                    filled = true;
                }
            }
            continue;
        }
        if (std::regex_search(line, match, close_block)) {
            file.output.push_back(line);
            in_block = false;
            // Another executable's block that closes without content means that executable has not
            // reported yet.
            if (!own_block && !filled)
                file.complete = false;
            continue;
        }
        if (own_block)
            continue;
        file.output.push_back(line);
        // The first line with text in another's block starts its row, so a row is there before any
        // column entry is appended with back().
        if (!filled) {
            filled = true;
            file.other_rows.emplace_back();
        }
        // The executables run side by side, so their times overlap and only the longest counts:
        // own 100 seconds and another's "00:03:20" give 200, not 300. The colon in the patterns
        // keeps the time line apart from the column lines.
        if (std::regex_search(line, match, time_entry))
            *total_add = std::max(*total_add, kcu_parse_elapsed_time(match[1].str()));
        else if (std::regex_search(line, match, column_entry))
            file.other_rows.back().push_back(match[1].str());
    }
    return file;
}

}  // namespace

// Gives " (A, B)" for the stages named on the command line, or an empty string when there are none
// or no command line is known, so the result can be appended as it is.
std::string kcu_get_fitter_stage_suffix() {
    const char* command_line = kexe_get_command_line();
    std::string text = command_line ? command_line : "";
    // The character is taken as unsigned because std::tolower is undefined for negative values,
    // which plain char can hold for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    std::string stages;
    for (const FITTER_STAGE& stage : k_fitter_stages) {
        if (text.find(stage.option) == std::string::npos)
            continue;
        stages += stages.empty() ? "" : ", ";
        stages += stage.name;
    }
    return stages.empty() ? std::string() : " (" + stages + ")";
}

int64_t kcu_parse_elapsed_time(const std::string& text) {
    // The text comes from a file any executable rewrites: at most nine digits of days and two of the
    // other fields keep the sum (and a Total grown from it) far from overflow; a negative field
    // counts as unparsable.
    const auto colons = std::count(text.begin(), text.end(), ':');
    // The number of colons picks the form: "1:02:03:04" has days and gives 86400 + 7200 + 180 + 4
    // = 93784, and "00:01:40" gives 100. With any other number of colons the result is 0.
    long days = 0, hours = 0, minutes = 0, seconds = 0;
    if (colons == 3) {
        if (std::sscanf(text.c_str(), "%9ld:%2ld:%2ld:%2ld", &days, &hours, &minutes, &seconds) != 4)
            return 0;
    } else if (colons == 2) {
        // A leading field wider than its limit fails at the next colon: "100:00:00" reads 10, then
        // meets a 0 where the colon should be, so one field is converted instead of three and the
        // result is 0.
        if (std::sscanf(text.c_str(), "%2ld:%2ld:%2ld", &hours, &minutes, &seconds) != 3)
            return 0;
    } else {
        return 0;
    }
    if (days < 0 || hours < 0 || minutes < 0 || seconds < 0)
        return 0;
    // Days are widened before the multiplication, since long may have 32 bits and nine digits of
    // days times 86400 would not fit. The other fields have at most two digits and stay small.
    return static_cast<int64_t>(days) * 86400 + hours * 3600 + minutes * 60 + seconds;
}

// Searches the first column and returns the first match, or -1 when the table has no Total row
// yet.
int kcu_find_total_row(const RDB_TABLE_OBJECT& table) {
    for (size_t r = 0; r < table.get_number_of_rows(); ++r)
        if (iequals(table.get_cell_string(r, 0), RDB_TOTAL))
            return static_cast<int>(r);
    return -1;
}

void kcu_report_elapsed_time(KCU_FRAMEWORK* framework) {
    kcu_report_elapsed_time(*kcu_get_flow_report_folder(framework), framework);
}

// Adds this executable's row and moves the Total on. When several run side by side, each but the
// last only leaves its figures in the parallel file; the last one to finish enters all their rows
// and adds to the Total once.
void kcu_report_elapsed_time(RDB_FOLDER_OBJECT& flow_folder, const KCU_FRAMEWORK* framework) {
    RDB_OBJECT* object = flow_folder.find_object(std::string("Flow ") + RDB_TIME_ELAPSED);
    if (object == nullptr) {
        KCU_DEBUG("Elapsed time report does not exist.  Skipping.");
        return;
    }
    auto* table = dynamic_cast<RDB_TABLE_OBJECT*>(object);
    KCU_ASSERT(table != 0);

    // Read once, so that the row, the parallel file and the Total all work from the same number.
    const int64_t own_seconds = framework->get_elapsed_time();
    // The peak in MB is a 64-bit count, written in full.
    const ROW own_row = {module_name(*framework), gen_format_elapsed_time(own_seconds),
                         std::to_string(mem_info_get_process_peak_virtual_used() >> 20) + " MB"};
    // Starts as this executable's own time; reading the parallel file can only raise it, to the
    // longest time found there.
    int64_t total_add = own_seconds;
    const CMP_FACADE* facade = framework->get_facade();
    if (facade == nullptr)
        KCU_INTERNAL_ERROR("facade");

    const bool interprocess = thr_is_interprocess_mode();
    PARALLEL_FILE parallel;
    std::string mutex;
    bool locked = false;
    if (interprocess) {
        // Held from the existence test to the rewrite, so that executables ending together neither
        // lose a row nor count the Total twice.
        mutex = RDB_REPORT::get_interprocess_mutex(facade->get_revision_name(), k_parallel_file_mutex_type);
        // If the lock is refused the work goes on without it, and the flag keeps the exits from
        // releasing a mutex that was never taken.
        locked = thr_ip_mutex_lock(mutex) != 0;
        FIO_PATH path(gen_get_db_dir_full_name());
        path.cd(facade->get_revision_name() + ".parallel.txt");
        if (FIO_FILE_SYSTEM::exists(path)) {
            parallel = read_parallel_file(path, framework->get_app_name(), own_row, own_seconds, &total_add);
            // Others are still running: save the file with the own block filled in and leave the
            // table alone. A row added now would come a second time when the last executable adds
            // all the rows.
            if (!parallel.complete) {
                if (!parallel.output.empty()) {
                    FIO_OUTPUT_FILE out(path.fullpath());
                    if (out.open()) {
                        for (const std::string& line : parallel.output)
                            out.stream() << line << "\n";
                        out.commit();
                    }
                }
                // This early exit needs its own unlock, or the executables still to finish would
                // be held up at the mutex.
                if (locked)
                    thr_ip_mutex_unlock(mutex);
                return;
            }
        }
    }

    std::vector<ROW> rows = rows_of(*table);
    // The index is valid for the copied rows too, as the table has not changed since the copy was
    // made.
    const int total_index = kcu_find_total_row(*table);
    ROW total_row;
    if (total_index >= 0) {
        total_row = rows[static_cast<size_t>(total_index)];
        // The own row takes the place of the Total, which is put back at the end. Rows A, Total
        // become A, own row, the others' rows, Total.
        rows[static_cast<size_t>(total_index)] = own_row;
    } else {
        rows.push_back(own_row);
    }
    if (interprocess)
        rows.insert(rows.end(), parallel.other_rows.begin(), parallel.other_rows.end());
    if (total_row.empty()) {
        total_row = {RDB_TOTAL, gen_format_elapsed_time(total_add), RDB_NONE, RDB_NONE};
    } else {
        // An existing Total row may be shorter than two cells, and the time cell is written just
        // below.
        total_row.resize(std::max<size_t>(total_row.size(), 2));
        // An old Total of "00:05:00" with 200 to add becomes the format of 500 seconds. An old
        // text that cannot be parsed counts as 0, so the Total then starts again from this run.
        total_row[1] = gen_format_elapsed_time(kcu_parse_elapsed_time(total_row[1]) + total_add);
    }
    rows.push_back(total_row);
    set_rows(*table, rows);
    if (locked)
        thr_ip_mutex_unlock(mutex);
}

void kcu_report_operating_system(KCU_FRAMEWORK* framework) {
    kcu_report_operating_system(*kcu_get_flow_report_folder(framework), framework);
}

// Appends one row about the machine to the flow's table. Nothing looks for an earlier row, so a
// second call adds a second one.
void kcu_report_operating_system(RDB_FOLDER_OBJECT& flow_folder, const KCU_FRAMEWORK* framework) {
    KCU_ASSERT(framework != 0);
    RDB_OBJECT* object = flow_folder.find_object(RSTR_PANEL_USER_NAME_FLOW_OS_SUMMARY);
    if (object == nullptr) {
        KCU_DEBUG("OS Summary report does not exist.  Skipping.");
        return;
    }
    auto* table = dynamic_cast<RDB_TABLE_OBJECT*>(object);
    KCU_ASSERT(table != 0);
    // Empty answers from the system become RDB_NONE, so no cell is left blank.
    auto or_none = [](const std::string& text) { return text.empty() ? std::string(RDB_NONE) : text; };
    table->add_row(rdb_create_row(
        {module_name(*framework), or_none(gen_get_host_name()), or_none(GEN_MACHINE_INFO::get_os_name()),
         or_none(GEN_MACHINE_INFO::get_os_version()), or_none(GEN_MACHINE_INFO::get_hw_name())}));
}
