/*
 * Builds, prints, logs and remembers messages, and keeps the registries around them: message ids,
 * suppression lookups, debug levels and the internal-error handler. A message is split into format
 * and name by fill_args_list, turned into a MSG_RECORD tree by to_record, and then sent by post to
 * standard output, the report's counts, its optional log file and the posted list. Nearly all of
 * this shares one non-recursive mutex in MSG_STATE. Code that holds it must not call another
 * function that locks it, which is why lookups, the error handler and follow-up messages run after
 * it is released.
 */
#include "core_msg.h"

#include "core_fio.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>

namespace {

// The one mutex also guards the members of MSG_REPORT and MSG_INDEX, not only the fields here.
struct MSG_STATE {
    std::mutex mutex;
    std::vector<MSG_RECORD> posted;
    std::map<unsigned, std::pair<MSG_POST_TYPE, int>> registry;  // id -> type, registrations
    // Kept in construction order and keyed by the registrar's address, so that its destructor can
    // find its own entry.
    std::vector<std::pair<const MSG_ID_REGISTRAR*, std::vector<std::pair<unsigned, MSG_POST_TYPE>>>>
        registrars;
    std::deque<MSG_DEBUG_LINE> debug;         // the last MSG_DEBUG_LINES_KEPT
    // Levels of 0 or below are never stored, so presence in the map alone means that debugging is
    // on for the component.
    std::map<std::string, int> debug_levels;  // component -> level above 0
    MSG_INTERNAL_ERROR::HANDLER handler;
};

MSG_STATE& state() {
    static MSG_STATE s;
    return s;
}

const char* type_word(int type) {
    switch (type) {
        case MSG_POST_TYPE_WARNING:
            return "Warning";
        case MSG_POST_TYPE_INFO:
            return "Info";
        default:
            return "Error";
    }
}

// Fills "%N!s!", "%N!d!" and "%N!i!" by argument number; anything else is copied as it stands.
std::string render(const std::string& format, const std::vector<MSG_ARG>& args) {
    std::string out;
    out.reserve(format.size() + 32);
    // A placeholder is exactly five characters. The bounds test i + 4 < size keeps a cut-off one
    // such as "%1!s" at the end of the text as plain characters.
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 4 < format.size() && format[i + 1] >= '1' && format[i + 1] <= '9' &&
            format[i + 2] == '!' && (format[i + 3] == 's' || format[i + 3] == 'd' || format[i + 3] == 'i') &&
            format[i + 4] == '!') {
            // Argument numbers start at 1, so "%1!s!" reads args[0]. A number past the last
            // argument prints nothing, and the type held by the argument, not the letter, decides
            // how it is printed.
            size_t n = static_cast<size_t>(format[i + 1] - '1');
            if (n < args.size()) {
                if (const auto* s = std::get_if<std::string>(&args[n]))
                    out += *s;
                else
                    out += std::to_string(std::get<int>(args[n]));
            }
            // Skips four characters here and the fifth through the loop's ++i.
            i += 4;
            continue;
        }
        out += format[i];
    }
    return out;
}

void print_record(std::ostream& out, const MSG_RECORD& r, int depth) {
    // Each nesting level indents by four more spaces: a sub-message of a sub-message starts at
    // column 8.
    std::string indent(static_cast<size_t>(depth) * 4, ' ');
    out << indent << type_word(r.type) << " (" << r.id << "): " << r.text << "\n";
    for (const auto& sub : r.subs)
        print_record(out, sub, depth + 1);
}

}  // namespace

MSG_BASE::~MSG_BASE() = default;

void MSG_BASE::fill_args_list(const std::string& message_string, std::vector<MSG_ARG> args) {
    // A trailing "/NAME" is cut off as the message name: "Cannot open/EOPEN" gives the text
    // "Cannot open" and the name "EOPEN". A space or percent sign after the last slash means that
    // the slash belongs to the text, so "Bad read/write mode" stays whole and the name is empty.
    auto slash = message_string.rfind('/');
    if (slash != std::string::npos && slash + 1 < message_string.size() &&
        message_string.find_first_of(" %", slash) == std::string::npos) {
        m_format = message_string.substr(0, slash);
        m_name = message_string.substr(slash + 1);
    } else {
        m_format = message_string;
        m_name.clear();
    }
    m_args = std::move(args);
}

std::string MSG_BASE::get_text() const {
    return render(m_format, m_args);
}

MSG_POST::~MSG_POST() = default;

void MSG_POST::add_msg(MSG_POST* sub) {
    // Null is dropped here because to_record dereferences each stored entry.
    if (sub != nullptr)
        m_subs.emplace_back(sub);
}

MSG_RECORD MSG_POST::to_record() const {
    MSG_RECORD r;
    r.id = get_id();
    r.type = m_type;
    r.text = get_text();
    r.name = get_name();
    r.severity_level = get_severity_level();
    r.report_flag = m_report_flag;
    // Recurses through the tree; a sub-message whose is_null() is true is left out together with
    // everything below it.
    for (const auto& sub : m_subs)
        if (!sub->is_null())
            r.subs.push_back(sub->to_record());
    r.locations = m_locations;
    return r;
}

void MSG_POST::add_location(const std::string& source_text, const std::string& location,
                            const std::string& unit_name, const std::string& extra) {
    m_locations.push_back({source_text, location, unit_name, extra});
}

bool MSG_POST::post() {
    // The text is rendered before the lock is taken, so the lock covers only output and
    // bookkeeping.
    MSG_RECORD r = to_record();
    std::ostringstream lines;
    print_record(lines, r, 0);
    std::string refused_file;
    std::string refusal;
    {
        // Holding the lock across printing, counting and storing keeps the message trees of
        // different threads from interleaving and gives output, log and posted list the same
        // order.
        std::lock_guard<std::mutex> lock(state().mutex);
        std::cout << lines.str();
        std::cout.flush();
        MSG_REPORT* report = msg_get_default_report();
        // Only the top message is counted, not its sub-messages. A type outside 0 to 2 is still
        // printed and stored.
        if (r.type >= 0 && r.type < 3)
            ++report->m_counts[r.type];
        // The log grows line by line, so it is appended to in place; a log that cannot be written is
        // told once and no longer written.
        if (!report->m_file.empty() && !report->m_file_refused) {
            // The comma expression writes the text first and then tests commit, so a failure at
            // either opening or committing marks the log as refused.
            FIO_OUTPUT_FILE file(report->m_file, true);
            if (!file.open() || (file.stream() << lines.str(), !file.commit())) {
                refused_file = report->m_file;
                refusal = file.reason();
                report->m_file_refused = true;
            }
        }
        // r is moved from here, so nothing below may read it.
        state().posted.push_back(std::move(r));
    }
    // Posts a further message, which takes the same mutex, so it must wait until the block above
    // has released it. The refused flag is already set, so that nested post skips the log and the
    // recursion ends.
    if (!refused_file.empty())
        msg_post_output_refused(refused_file, refusal);
    return true;
}

void MSG_REPORT::set_output_file(const std::string& path) {
    std::string why;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        // Setting the same path again keeps the log's content and its refused state.
        if (path == m_file)
            return;
        m_file = path;
        // A new path is replaced with an empty file at once, so that post can append to it. An
        // empty path turns logging off and is not a refusal.
        m_file_refused = !m_file.empty() && !FIO_FILE_SYSTEM::write_replacing(m_file, "", &why);
    }
    // Reported after unlocking, since posting takes the same mutex.
    if (!why.empty())
        msg_post_output_refused(path, why);
}

void msg_post_output_refused(const std::string& path, const std::string& reason) {
    MSG_W message;
    message.set_id(k_msg_output_refused);
    message.fill_args("Cannot write file \"%1!s!\": %2!s!/WFIO_OUTPUT_REFUSED", path, reason);
    message.post();
}

std::string MSG_REPORT::get_output_file() const {
    std::lock_guard<std::mutex> lock(state().mutex);
    return m_file;
}

int MSG_REPORT::get_count(int type) const {
    std::lock_guard<std::mutex> lock(state().mutex);
    // An out-of-range type reads as 0 rather than indexing outside the array.
    return type >= 0 && type < 3 ? m_counts[type] : 0;
}

void MSG_REPORT::reset_counts() {
    std::lock_guard<std::mutex> lock(state().mutex);
    m_counts[0] = m_counts[1] = m_counts[2] = 0;
}

void MSG_REPORT::set_stage_boundary(bool /*on*/) {
    std::lock_guard<std::mutex> lock(state().mutex);
    ++m_boundaries;
}

MSG_REPORT* msg_get_default_report() {
    static MSG_REPORT report;
    return &report;
}

MSG_SUPPRESSION_LOOKUP::~MSG_SUPPRESSION_LOOKUP() = default;

MSG_INDEX* MSG_INDEX::get_default_index() {
    static MSG_INDEX index;
    return &index;
}

bool MSG_INDEX::is_suppressed(unsigned id) const {
    std::vector<MSG_SUPPRESSION_LOOKUP*> lookups;
    {
        // An explicit disable wins without asking any lookup. An id that was explicitly enabled is
        // stored as false and still goes on to the lookups, so enabling does not override them.
        std::lock_guard<std::mutex> lock(state().mutex);
        auto it = m_disabled.find(id);
        if (it != m_disabled.end() && it->second)
            return true;
        // The copy holds plain pointers, and unregistering does not wait for a call in progress,
        // so a lookup must stay alive until calls already running have finished with it.
        lookups = m_lookups;
    }
    // A lookup may read settings or post debug lines, so it runs unlocked.
    for (MSG_SUPPRESSION_LOOKUP* lookup : lookups)
        if (lookup->is_suppressed(id))
            return true;
    return false;
}

void MSG_INDEX::register_lookup_handler(MSG_SUPPRESSION_LOOKUP* lookup) {
    std::lock_guard<std::mutex> lock(state().mutex);
    // Registering twice has no further effect, so a single unregister is enough.
    if (lookup != nullptr && std::find(m_lookups.begin(), m_lookups.end(), lookup) == m_lookups.end())
        m_lookups.push_back(lookup);
}

void MSG_INDEX::unregister_lookup_handler(MSG_SUPPRESSION_LOOKUP* lookup) {
    std::lock_guard<std::mutex> lock(state().mutex);
    m_lookups.erase(std::remove(m_lookups.begin(), m_lookups.end(), lookup), m_lookups.end());
}

bool MSG_INDEX::has_lookup_handler(const MSG_SUPPRESSION_LOOKUP* lookup) const {
    std::lock_guard<std::mutex> lock(state().mutex);
    return std::find(m_lookups.begin(), m_lookups.end(), lookup) != m_lookups.end();
}

void MSG_INDEX::set_enabled(unsigned id, int enabled) {
    std::lock_guard<std::mutex> lock(state().mutex);
    // Stores the inverse: enabled 0 becomes true, any other value becomes false.
    m_disabled[id] = enabled == 0;
}

void MSG_INDEX::reset() {
    std::lock_guard<std::mutex> lock(state().mutex);
    m_disabled.clear();
}

MSG_ID_REGISTRAR::MSG_ID_REGISTRAR(const unsigned* ids, const MSG_POST_TYPE* types, size_t count)
    : m_ids(ids, ids + count) {
    std::lock_guard<std::mutex> lock(state().mutex);
    std::vector<std::pair<unsigned, MSG_POST_TYPE>> registered;
    registered.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        // Counts registrations per id. If two registrars name id 7, its count is 2, its type is
        // the one given last, and it stays known until both are destroyed.
        auto& entry = state().registry[ids[i]];
        entry.first = types[i];
        ++entry.second;
        registered.emplace_back(ids[i], types[i]);
    }
    state().registrars.emplace_back(this, std::move(registered));
}

MSG_ID_REGISTRAR::~MSG_ID_REGISTRAR() {
    std::lock_guard<std::mutex> lock(state().mutex);
    for (unsigned id : m_ids) {
        auto it = state().registry.find(id);
        // The entry goes only when its last registration does. The type is not restored to an
        // earlier one while the count is still above zero.
        if (it != state().registry.end() && --it->second.second == 0)
            state().registry.erase(it);
    }
    auto& registrars = state().registrars;
    registrars.erase(std::remove_if(registrars.begin(), registrars.end(),
                                    [this](const auto& entry) { return entry.first == this; }),
                     registrars.end());
}

// Returns one list per live registrar, so an id registered twice shows up twice, unlike in
// msg_registered_ids, which merges them.
std::vector<std::vector<std::pair<unsigned, MSG_POST_TYPE>>> msg_id_registrations() {
    std::lock_guard<std::mutex> lock(state().mutex);
    std::vector<std::vector<std::pair<unsigned, MSG_POST_TYPE>>> out;
    for (const auto& entry : state().registrars)
        out.push_back(entry.second);
    return out;
}

std::map<unsigned, MSG_POST_TYPE> msg_registered_ids() {
    std::lock_guard<std::mutex> lock(state().mutex);
    std::map<unsigned, MSG_POST_TYPE> out;
    for (const auto& [id, entry] : state().registry)
        out.emplace(id, entry.first);
    return out;
}

std::vector<MSG_RECORD> msg_posted_messages() {
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().posted;
}

void msg_clear_posted_messages() {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().posted.clear();
}

int msg_error_count() {
    std::lock_guard<std::mutex> lock(state().mutex);
    // Counts from the stored records, so msg_clear_posted_messages resets it while
    // MSG_REPORT::reset_counts does not. Errors nested as sub-messages are not counted.
    int n = 0;
    for (const auto& r : state().posted)
        n += r.type == MSG_POST_TYPE_ERROR;
    return n;
}

void msg_local_vdebug_va(const char* tag, int level, const char* format, va_list args) {
    // Text beyond 2047 characters is cut off.
    char buffer[2048];
    std::vsnprintf(buffer, sizeof buffer, format, args);
    static const bool echo = [] {
        const char* v = std::getenv("MSG_DEBUG");
        return v != nullptr && std::string(v) == "1";
    }();
    std::lock_guard<std::mutex> lock(state().mutex);
    auto level_of = state().debug_levels.find(tag ? tag : "");
    // A component at level 2 echoes lines of level 1 and 2 but not 3. With MSG_DEBUG set to 1 at
    // the first call, the level no longer matters.
    if (echo || (level_of != state().debug_levels.end() && level_of->second >= level))
        std::cerr << "[" << tag << ":" << level << "] " << buffer << "\n";
    // Drops the oldest line before adding, so the deque never grows past MSG_DEBUG_LINES_KEPT.
    // Lines are kept whether or not they were echoed.
    if (state().debug.size() == MSG_DEBUG_LINES_KEPT)
        state().debug.pop_front();
    state().debug.push_back({tag, level, buffer});
}

void msg_local_vdebug(const char* tag, int level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    msg_local_vdebug_va(tag, level, format, args);
    va_end(args);
}

std::vector<MSG_DEBUG_LINE> msg_debug_lines() {
    std::lock_guard<std::mutex> lock(state().mutex);
    return {state().debug.begin(), state().debug.end()};
}

void msg_clear_debug_lines() {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().debug.clear();
}

bool MSG_DISPLAY::m_ipc_mode = false;

bool MSG_D::debug_messages_enabled(const char* component) {
    std::lock_guard<std::mutex> lock(state().mutex);
    // A null component asks whether debugging is on for any component.
    if (component == nullptr)
        return !state().debug_levels.empty();
    return state().debug_levels.count(component) != 0;
}

void MSG_D::set_debug_level(const std::string& component, int level) {
    std::lock_guard<std::mutex> lock(state().mutex);
    // A level of 0 or below erases the entry, which debug_messages_enabled relies on.
    if (level > 0)
        state().debug_levels[component] = level;
    else
        state().debug_levels.erase(component);
}

int MSG_D::get_debug_level(const std::string& component) {
    std::lock_guard<std::mutex> lock(state().mutex);
    auto it = state().debug_levels.find(component);
    return it == state().debug_levels.end() ? 0 : it->second;
}

void MSG_D::reset_debug_levels() {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().debug_levels.clear();
}

MSG_INTERNAL_ERROR::HANDLER MSG_INTERNAL_ERROR::set_handler(HANDLER handler) {
    std::lock_guard<std::mutex> lock(state().mutex);
    // After the swap the parameter holds the previous handler, which the caller can pass back
    // later to restore it.
    std::swap(state().handler, handler);
    return handler;
}

void MSG_INTERNAL_ERROR::report(const char* condition, const char* tag, const char* file, int line) {
    HANDLER handler;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        // Copied out so that the handler runs unlocked and may itself post messages or set another
        // handler.
        handler = state().handler;
    }
    // A handler that returns does not stop the abort below; only leaving by another way, such as
    // throwing, avoids it.
    if (handler)
        handler(condition ? condition : "", tag ? tag : "", file ? file : "", line);
    std::fprintf(stderr, "Internal Error: Sub-system: %s, File: %s, Line: %d\n%s\n", tag, file, line,
                 condition);
    std::fflush(stderr);
    std::abort();
}

void MSG_INTERNAL_ERROR::report_varg(const char* tag, const char* file, int line, const char* format, ...) {
    char buffer[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // The formatted text takes the place of the condition, so both entry points share the same
    // handler and abort path.
    report(buffer, tag, file, line);
}
