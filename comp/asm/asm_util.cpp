/*
 * Builds bitforge's messages, wraps file streams around the project's input and output files, and
 * turns the assembler's report lines into tables. The message factories come from expanding
 * asm_msg.def, and asm_post_message consumes the message it is given. Both stream classes borrow
 * the stream buffer of a file object they own, so replacing or dropping that object has to go with
 * a change of the buffer pointer. The report builder goes through its lines twice, first for the
 * file and CRC tables and then for the settings tables.
 */
#include "asm_util.h"

#include <cinttypes>
#include <cstdarg>
#include <memory>
#include <sstream>

#include "asm_assert.h"
#include "asm_isld_sys.h"
#include "cmp_kcu_facade.h"
#include "core_big.h"
#include "core_cfg_ini.h"
#include "core_fio.h"
#include "core_mem.h"
#include "devstore_dbcm.h"
#include "store_cdb_mgr.h"
#include "store_rdb.h"

namespace {

template <class MSG, class... ARGS>
MSG* asm_build_msg(unsigned id, int level, const char* message_string, const ARGS&... args) {
    auto* message = new MSG;
    message->fill_args(message_string, args...);
    // A negative level leaves the message at the severity level it was created with.
    if (level >= 0)
        message->set_severity_level(level);
    message->set_id(id);
    return message;
}

// Suppressed IDs give the null message; its inserts are not read.
template <class MSG, class NULL_MSG, class... ARGS>
MSG* asm_build_suppressible_msg(unsigned id, int level, const char* message_string, const ARGS&... args) {
    // The null message is a heap object too, so a caller owns and posts it like a real one and
    // needs no test for suppression.
    if (MSG_INDEX::get_default_index()->is_suppressed(id))
        return new NULL_MSG;
    return asm_build_msg<MSG>(id, level, message_string, args...);
}

}  // namespace

#define ASM_MSG_ARGS_V
// The comma is part of the argument list, so that the V form, which has no inserts, expands to
// nothing and leaves no stray comma after the text in ASM_MSG.
#define ASM_MSG_ARGS_S , a1
#define ASM_MSG_ARGS_SS , a1, a2
#define ASM_MSG_ARGS_D , a1
#define ASM_MSG_ARGS_DD , a1, a2
#define ASM_MSG_ARGS_DS , a1, a2
#define ASM_MSG_ARGS_SD , a1, a2
#define ASM_MSG_ARGS_DSS , a1, a2, a3
#define ASM_MSG_ARGS_SDSD , a1, a2, a3, a4

#define ASM_MSG_BUILD_E asm_build_msg<MSG_E>
#define ASM_MSG_BUILD_W asm_build_suppressible_msg<MSG_W, MSG_W_NULL>
#define ASM_MSG_BUILD_I asm_build_suppressible_msg<MSG_I, MSG_I_NULL>

// Adjacent string literals are joined, so the text of a row must be a literal: kind W, NAME FOO
// and text "Bad" give "Bad/WASM_FOO". The parameter macro names the inserts a1 to a4, and the
// argument macro passes them on under those names.
#define ASM_MSG(kind, NAME, name, id, level, sig, text)                                         \
    ASM_MSG_CLASS_##kind* asm_msg_##name ASM_MSG_PARAMS_##sig {                                 \
        return ASM_MSG_BUILD_##kind(id, level, text "/" #kind "ASM_" #NAME ASM_MSG_ARGS_##sig); \
    }
#define ASM_MSG_ID(id, kind)
#include "asm_msg.def"
#undef ASM_MSG
#undef ASM_MSG_ID

std::string asm_shown_value(const std::string& value) {
    if (value.size() <= k_shown_value_bytes)
        return value;
    // The byte at the cut decides: while it is a UTF-8 continuation byte, the cut moves back. A
    // three-byte character starting at index 255 has such a byte at 256, so the cut ends at 255
    // and the whole character is dropped. The ellipsis comes on top of the limit.
    size_t end = k_shown_value_bytes;
    while (end > 0 && (static_cast<unsigned char>(value[end]) & 0xC0) == 0x80)
        --end;
    return value.substr(0, end) + "\u2026";
}

bool asm_post_message(MSG_POST* message, MSG_REPORT* report) {
    message->set_report(report);
    // The result is kept in a local because the message is deleted before the return, after a
    // failed post as well.
    const bool posted = message->post();
    delete message;
    return posted;
}

DBCM_VSECTIONS* asm_vsections_to_write(DBCM_CHIP* chip, const char* tag) {
    DBCM_VSECTIONS* vsections = chip->get_vsections();
    if (vsections != nullptr) {
        // Existing sections are returned as they are; overwriting is left to the caller's store.
        asm_debug_print(2, "%s vsections has something. Data will be overwritten ", tag);
        return vsections;
    }
    asm_debug_print(2, "%s vsections is Null., Add Section", tag);
    vsections = chip->create_vsections();
    ASM_ASSERT(vsections != nullptr);
    return vsections;
}

bool asm_debug_print(MSG_D_LEVEL level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    msg_local_vdebug_va("ASM", level, format, args);
    va_end(args);
    return true;
}

namespace {

std::string full_path_of(const std::string& path) {
    return FIO_PATH(path).become_absolute("").become_simplified().fullpath();
}

}  // namespace

mervan_ifstream::~mervan_ifstream() {
    // The setter is named through std::ios because std::ifstream has an rdbuf of its own that
    // hides it. The buffer is detached first since it lives inside m_input.
    std::ios::rdbuf(nullptr);
    m_input.reset();
}

bool mervan_ifstream::is_open() const {
    return m_input != nullptr;
}

void mervan_ifstream::open(const std::string& path, std::ios_base::openmode /*mode*/, int /*sharing*/) {
    if (is_open())
        return;
    // Opened once, without waiting on a FIFO; the stream reads what was opened.
    m_input = std::make_unique<FIO_INPUT_FILE>(full_path_of(path));
    // A file that failed to open is dropped at once, because is_open tests nothing but the
    // pointer.
    if (!m_input->open()) {
        m_input.reset();
        setstate(std::ios_base::failbit);
        return;
    }
    std::ios::rdbuf(m_input->stream().rdbuf());
    clear();
}

void mervan_ifstream::close() {
    if (m_input == nullptr) {
        setstate(std::ios_base::failbit);
        return;
    }
    // A null buffer also sets the stream's badbit, so a read after close fails instead of reaching
    // the destroyed file.
    std::ios::rdbuf(nullptr);
    m_input.reset();
}

mervan_ofstream::~mervan_ofstream() {
    // Only close and publish put text in place: a stream destroyed open (an exception) leaves the target.
    std::ios::rdbuf(nullptr);
    m_output.reset();
}

bool mervan_ofstream::is_open() const {
    return m_output != nullptr;
}

void mervan_ofstream::open(const std::string& path, std::ios_base::openmode mode, int /*sharing*/) {
    if (is_open())
        return;
    const std::string full = full_path_of(path);
    m_output = std::make_unique<FIO_OUTPUT_FILE>(full, (mode & std::ios_base::app) != 0);
    m_reason.clear();
    if (!m_output->open()) {
        // The reason is copied out before the object that holds it is destroyed.
        m_reason = m_output->reason();
        m_output.reset();
        setstate(std::ios_base::failbit);
        return;
    }
    // The text streams to the output file's temporary (or, appending, to the file).
    std::ios::rdbuf(m_output->stream().rdbuf());
    clear();
}

bool mervan_ofstream::publish() {
    if (m_output == nullptr)
        return false;
    flush();
    // What was written goes in place; later text is appended to it there.
    const bool put = m_output->commit(!fail());
    m_reason = m_output->reason();
    // The target is saved before m_output is replaced, which destroys the old object. The new one
    // appends, so later text follows what was just committed. If both the commit and this
    // reopening fail, the commit's reason is the one kept.
    const std::string target = m_output->target();
    m_output = std::make_unique<FIO_OUTPUT_FILE>(target, true);
    if (!m_output->open()) {
        if (put)
            m_reason = m_output->reason();
        m_output.reset();
        std::ios::rdbuf(nullptr);
        setstate(std::ios_base::badbit);
        return false;
    }
    std::ios::rdbuf(m_output->stream().rdbuf());
    // Setting the buffer clears the stream's state, so a failed commit has to be recorded after
    // it.
    if (!put)
        setstate(std::ios_base::badbit);
    return put;
}

bool mervan_ofstream::close() {
    if (m_output == nullptr)
        return false;
    flush();
    const bool put = m_output->commit(!fail());
    m_reason = m_output->reason();
    std::ios::rdbuf(nullptr);
    m_output.reset();
    // Detaching the buffer resets the state bits, so the failbit is set last.
    if (!put)
        setstate(std::ios_base::failbit);
    return put;
}

ASM_ISLD_DEBUG::~ASM_ISLD_DEBUG() {}
ASM_ISLD::~ASM_ISLD() {}

// ---- report tables ----

namespace {

// The text from pos on; "" when pos is past the end.
std::string text_from(const std::string& text, size_t pos) {
    // substr throws when pos lies beyond the end, which a text ending in "=" would cause: for
    // "mode=" option_row asks for position 6 of 5 characters.
    return pos < text.size() ? text.substr(pos) : std::string();
}

bool is_crc_line(const std::string& line) {
    return line.find(';') == std::string::npos && line.find_first_of("CR") != std::string::npos;
}

bool has_crc_tables(DEV_FAMILY_ENUM base_family) {
    return base_family == 70 || base_family == 17 || base_family == 14 || base_family == 57;
}

// A two-column row of name and value split at the first "=" ("=" and the character after it go), or
// the whole text and " ".
RDB_TABLE_ROW* option_row(const std::string& text) {
    // For example, "mode= on" has its "=" at 4 and splits into "mode" and, from position 6, "on".
    const size_t e = text.find('=');
    if (e == std::string::npos)
        return rdb_create_row({text, " "});
    return rdb_create_row({text.substr(0, e), text_from(text, e + 2)});
}

void file_table(RDB_FOLDER_OBJECT* folder, RDB_TABLE_OBJECT* table) {
    table->set_creator_module("ASM");
    folder->add_object_to_list(table);
}

}  // namespace

ASM_RPT_DATA_CACHE::ASM_RPT_DATA_CACHE(const CDB_CHIP_DB_ENTRY* chip)
    : m_crc_clock_divisor(chip != NULL ? chip->get_crc_clock_divisor() : -1) {}

ASM_RPT_DATA_CACHE::~ASM_RPT_DATA_CACHE() = default;

void asm_create_report_tables(CMP_FACADE* facade, std::vector<std::string> lines,
                              const ASM_RPT_DATA_CACHE& cache, const CDB_CHIP_DB_ENTRY* chip) {
    ASM_ASSERT(facade != NULL);
    ASM_ASSERT(chip != NULL);
    RDB_REPORT* report = facade->get_flow_report();
    ASM_ASSERT(report != NULL);
    RDB_FOLDER_OBJECT* folder = report->get_current_folder();
    ASM_ASSERT(folder != NULL);
    asm_debug_print(2, " Creating the asm.rpt tables...");

    RDB_TABLE_OBJECT* table_object = rdb_create_table(RDB_ASSEMBLER_FILES_TABLE_NAME);
    ASM_ASSERT(table_object != NULL);
    table_object->add_row(rdb_create_row({RDB_ASSEMBLER_FILENAME}));
    const bool crc_family = has_crc_tables(chip->get_base_family_enum());
    std::unique_ptr<RDB_TABLE_OBJECT> crc_table;
    for (const std::string& line : lines) {
        const size_t p = line.find(';');
        if (p != std::string::npos) {
            table_object->add_row(rdb_create_row({text_from(line, p + 2)}));
            continue;
        }
        // Lines that fit neither form are passed over here; the second loop raises the internal
        // error for them, after the file and CRC tables have been filed.
        if (!is_crc_line(line) || !crc_family)
            continue;
        // Each CRC line starts a table of its own; only the last one is filed.
        crc_table.reset(rdb_create_table(RDB_ASSEMBLER_CRC_TABLE_NAME));
        RDB_TABLE_OBJECT* table_object_for_crc = crc_table.get();
        ASM_ASSERT(table_object_for_crc != NULL);
        table_object_for_crc->add_row(rdb_create_row({RDB_OPTION, RDB_SETTING}));
        table_object_for_crc->add_row(option_row(line));
        const DEV_FAMILY_ENUM internal = chip->get_internal_family_view()->get_internal_family_enum();
        // The rate shown is 80 or 100 MHz, by internal family, divided by the chip's divisor: 100
        // MHz with a divisor of 4 gives 25 MHz.
        const bool slow = internal == 14 || internal == 17 || internal == 57 || internal == 66;
        const BIG_TIME clock(slow ? "80" : "100", "MHz", true);
        const auto divisor = static_cast<int64_t>(static_cast<uint32_t>(cache.get_crc_clock_divisor()));
        table_object_for_crc->add_row(rdb_create_row({RDB_CRC_CLOCK_RATE, (clock / divisor).to_string(2)}));
    }
    file_table(folder, table_object);
    // The table is released to the folder, since the unique_ptr would otherwise delete an object
    // the folder lists.
    if (crc_table != nullptr)
        file_table(folder, crc_table.release());

    for (const std::string& line : lines) {
        const size_t p = line.find(';');
        if (p == std::string::npos) {
            if (is_crc_line(line) && crc_family)
                continue;
            asm_debug_print(2, "Oops: %s ", line.c_str());
            ASM_INTERNAL_ERROR("Unhandled report data");
        }
        // A line without a comma is already in the files table and gets no settings table.
        if (line.find(',') == std::string::npos)
            continue;
        std::string file = text_from(line, p + 2);
        const size_t backslash = file.rfind('\\');
        if (backslash != std::string::npos)
            file = file.substr(backslash + 1);
        std::string items = line.substr(0, p);
        RDB_TABLE_OBJECT* settings = rdb_create_table(std::string(RDB_ASSEMBLER_FILE_SETTINGS) + file);
        ASM_ASSERT_TEXT(settings != NULL, "table_object != NULL");
        settings->add_row(rdb_create_row({RDB_OPTION, RDB_SETTING}));
        // Cuts one item off the front per round: "x= 1,y" gives the rows "x", "1" and "y", " ". A
        // trailing comma adds no row, because the rest is then empty.
        while (!items.empty()) {
            const size_t comma = items.find(',');
            const std::string item = items.substr(0, comma);
            items = comma == std::string::npos ? std::string() : items.substr(comma + 1);
            settings->add_row(option_row(item));
        }
        file_table(folder, settings);
    }
}

void asm_report_memory_usage(const char* label) {
    static const bool on = cfg_is_on("asm_report_memory");
    // The memory totals are queried only when the setting is on, so a checkpoint costs one test
    // otherwise.
    if (on)
        asm_debug_print(2, "[%s] ASM memory system current %" PRIu64 ", system peak %" PRIu64, label,
                        MEM_MANAGER::current_total_memory(), MEM_MANAGER::peak_total_memory());
}
