// Message library: message objects, posting, the message index, ID registration, debug lines and
// internal errors.
//
// Stand-in model: a posted message is rendered ("%N!s!" text, "%N!d!"/"%N!i!" integer, filled by
// argument number), printed on standard output as "Error (ID): text", "Warning (ID): text" or
// "Info (ID): text" (sub-messages indented below their parent) and appended to the process-wide post
// log that tests read back. The default report counts what is posted and, once it has an output
// file, appends the same lines to that file.
// The message string handed to fill_args is "text/NAME"; the text shown is the part before the last
// "/" and the name is kept beside it. Posting, the index, the registry and the debug log are guarded
// by one mutex (designhub posts from load tasks).
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

enum MSG_POST_TYPE : int { MSG_POST_TYPE_ERROR = 0, MSG_POST_TYPE_INFO = 1, MSG_POST_TYPE_WARNING = 2 };

class MSG_REPORT;

// A source location attached to a message.
struct MSG_LOCATION {
    std::string source_text;  // the source text as first recorded
    std::string location;
    std::string unit_name;
    std::string extra;
};

// One message as it was posted.
struct MSG_RECORD {
    unsigned id = 0;
    int type = MSG_POST_TYPE_ERROR;
    std::string text;  // placeholders filled, without "/NAME"
    std::string name;  // e.g. "EKPR_PR_POF_PARTITION_DEPTH_EXCEEDED"; empty when the string had none
    int severity_level = 0;
    bool report_flag = true;  // false: shown, but not for the compilation report
    std::vector<MSG_RECORD> subs;
    std::vector<MSG_LOCATION> locations;
};

using MSG_ARG = std::variant<std::string, int>;

class MSG_BASE {
  public:
    MSG_BASE() = default;
    MSG_BASE(const MSG_BASE&) = delete;
    MSG_BASE& operator=(const MSG_BASE&) = delete;
    virtual ~MSG_BASE();

    void set_report(MSG_REPORT* report) { m_report = report; }
    MSG_REPORT* get_report() const { return m_report; }
    void set_id(unsigned id) { m_id = id; }
    unsigned get_id() const { return m_id; }
    void set_severity_level(int level) { m_level = level; }
    int get_severity_level() const { return m_level; }

    // Arguments in placeholder-number order: texts fill "!s!", 32-bit integers "!d!" and "!i!".
    template <class... ARGS>
    void fill_args(const std::string& message_string, const ARGS&... args) {
        fill_args_list(message_string, std::vector<MSG_ARG>{to_arg(args)...});
    }
    virtual void fill_args_list(const std::string& message_string, std::vector<MSG_ARG> args);

    // The text as it would be shown (placeholders filled, without the name).
    virtual std::string get_text() const;
    std::string get_name() const { return m_name; }
    virtual bool is_null() const { return false; }

  private:
    static MSG_ARG to_arg(const std::string& s) { return s; }
    static MSG_ARG to_arg(const char* s) { return std::string(s ? s : ""); }
    static MSG_ARG to_arg(int v) { return v; }
    static MSG_ARG to_arg(unsigned v) { return wide_arg(v); }
    static MSG_ARG to_arg(long v) { return wide_arg(v); }
    static MSG_ARG to_arg(unsigned long v) { return wide_arg(v); }
    // A value outside int's range is passed as its decimal text, never narrowed.
    template <class T>
    static MSG_ARG wide_arg(T v) {
        if (std::in_range<int>(v))
            return static_cast<int>(v);
        return std::to_string(v);
    }

    MSG_REPORT* m_report = nullptr;
    unsigned m_id = 0;
    int m_level = 0;
    std::string m_format;
    std::string m_name;
    std::vector<MSG_ARG> m_args;
};

class MSG_POST : public MSG_BASE {
  public:
    explicit MSG_POST(int type) : m_type(type) {}
    ~MSG_POST() override;

    // Takes ownership of the sub-message.
    virtual void add_msg(MSG_POST* sub);
    size_t get_num_submsg() const { return m_subs.size(); }
    void add_location(const std::string& source_text, const std::string& location,
                      const std::string& unit_name, const std::string& extra);
    const std::vector<MSG_LOCATION>& get_locations() const { return m_locations; }
    void set_type(int type) { m_type = type; }
    int get_type() const { return m_type; }
    // Whether the message goes to the compilation report too (recorded; the text is shown either way).
    void set_report_flag(bool flag) { m_report_flag = flag; }
    bool get_report_flag() const { return m_report_flag; }

    // Shows the message and records it; returns true when something was posted.
    virtual bool post();

    MSG_RECORD to_record() const;

  private:
    int m_type;
    bool m_report_flag = true;
    std::vector<std::unique_ptr<MSG_POST>> m_subs;
    std::vector<MSG_LOCATION> m_locations;
};

class MSG_E : public MSG_POST {
  public:
    MSG_E() : MSG_POST(MSG_POST_TYPE_ERROR) {}
};
class MSG_W : public MSG_POST {
  public:
    MSG_W() : MSG_POST(MSG_POST_TYPE_WARNING) {}
};
class MSG_I : public MSG_POST {
  public:
    MSG_I() : MSG_POST(MSG_POST_TYPE_INFO) {}
};

// Null messages: built for suppressed IDs; they hold nothing and show nothing.
class MSG_W_NULL : public MSG_W {
  public:
    void fill_args_list(const std::string&, std::vector<MSG_ARG>) override {}
    std::string get_text() const override { return {}; }
    void add_msg(MSG_POST* sub) override { delete sub; }
    bool post() override { return false; }
    bool is_null() const override { return true; }
};
class MSG_I_NULL : public MSG_I {
  public:
    void fill_args_list(const std::string&, std::vector<MSG_ARG>) override {}
    std::string get_text() const override { return {}; }
    void add_msg(MSG_POST* sub) override { delete sub; }
    bool post() override { return false; }
    bool is_null() const override { return true; }
};

// Tells the message index which IDs the user suppressed.
class MSG_SUPPRESSION_LOOKUP {
  public:
    virtual ~MSG_SUPPRESSION_LOOKUP();
    virtual bool is_suppressed(unsigned id) = 0;
};

// Decides per ID whether warnings and infos are shown: an ID is suppressed when it was disabled or
// when any registered lookup says so (asked in registration order, outside the library's lock).
class MSG_INDEX {
  public:
    static MSG_INDEX* get_default_index();
    bool is_suppressed(unsigned id) const;
    void set_enabled(unsigned id, int enabled);
    void reset();  // every ID enabled again; the lookups stay
    // Registering a lookup again changes nothing; the caller keeps ownership.
    void register_lookup_handler(MSG_SUPPRESSION_LOOKUP* lookup);
    void unregister_lookup_handler(MSG_SUPPRESSION_LOOKUP* lookup);
    bool has_lookup_handler(const MSG_SUPPRESSION_LOOKUP* lookup) const;

  private:
    std::map<unsigned, bool> m_disabled;
    std::vector<MSG_SUPPRESSION_LOOKUP*> m_lookups;
};

// Where posted messages are reported. The default report counts every posted message by type and,
// with an output file, appends each message as printed (the file opened with no link followed, and
// taken only when it is a regular file); pointing it at a file empties that file unless it is already
// the output file. A file that cannot be written is told once with a warning naming it and the reason,
// and no longer written; it stays the named output file.
class MSG_REPORT {
  public:
    void set_output_file(const std::string& path);  // "" stops writing to a file
    std::string get_output_file() const;
    int get_count(int type) const;  // messages of the post type since the last reset
    void reset_counts();
    // Marks a boundary of the fitter's message stream (counted; the flag is kept unused).
    void set_stage_boundary(bool on);
    int get_stage_boundaries() const { return m_boundaries; }

  private:
    friend class MSG_POST;
    std::string m_file;
    bool m_file_refused = false;  // told once, no longer written
    int m_counts[3] = {0, 0, 0};
    int m_boundaries = 0;
};

// The warning for an output file of the platform or the host that could not be written (the message
// log, a summary, the flow status): "Cannot write file "PATH": REASON".
constexpr unsigned k_msg_output_refused = 125043;
void msg_post_output_refused(const std::string& path, const std::string& reason);

// The process-wide default report (never null).
MSG_REPORT* msg_get_default_report();

// Registers message IDs with their post types for the lifetime of the object.
class MSG_ID_REGISTRAR {
  public:
    MSG_ID_REGISTRAR(const unsigned* ids, const MSG_POST_TYPE* types, size_t count);
    ~MSG_ID_REGISTRAR();
    MSG_ID_REGISTRAR(const MSG_ID_REGISTRAR&) = delete;
    MSG_ID_REGISTRAR& operator=(const MSG_ID_REGISTRAR&) = delete;

  private:
    std::vector<unsigned> m_ids;
};

// Every registered ID with its post type.
std::map<unsigned, MSG_POST_TYPE> msg_registered_ids();
// The IDs of each live registrar in its order, registrars in construction order.
std::vector<std::vector<std::pair<unsigned, MSG_POST_TYPE>>> msg_id_registrations();

// The posted messages since the last clear, oldest first.
std::vector<MSG_RECORD> msg_posted_messages();
void msg_clear_posted_messages();
int msg_error_count();

// A debug line's level: 1 and up, higher levels for finer detail.
using MSG_D_LEVEL = int;

// Debug lines: tag, level and the formatted text (shown as MSG_D below decides).
struct MSG_DEBUG_LINE {
    std::string tag;
    int level;
    std::string text;
};
void msg_local_vdebug(const char* tag, int level, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
void msg_local_vdebug_va(const char* tag, int level, const char* format, va_list args);
// The process keeps the last MSG_DEBUG_LINES_KEPT lines recorded since the last clear, oldest first, so a
// long session's debug output never grows without bound.
constexpr size_t MSG_DEBUG_LINES_KEPT = 50000;
std::vector<MSG_DEBUG_LINE> msg_debug_lines();
void msg_clear_debug_lines();

// Debug output switched per component: a level per component tag, 0 (off) unless set. Every line
// is recorded whatever the levels; a line is shown on standard error when its component's level
// reaches the line's level, or for every line when MSG_DEBUG=1 in the environment.
class MSG_D {
  public:
    // With a component: its level is above 0; without: some component's level is.
    static bool debug_messages_enabled(const char* component = nullptr);
    static void set_debug_level(const std::string& component, int level);
    static int get_debug_level(const std::string& component);
    static void reset_debug_levels();
};

// How messages are shown. The IPC mode is set when the compiler runs under the GUI, which reads
// status lines from standard output.
class MSG_DISPLAY {
  public:
    static bool m_ipc_mode;
};

// Broken invariants. Never returns: prints and aborts in programs; the test kit makes it throw.
class MSG_INTERNAL_ERROR {
  public:
    [[noreturn]] static void report(const char* condition, const char* tag, const char* file, int line);
    [[noreturn]] static void report_varg(const char* tag, const char* file, int line, const char* format, ...)
        __attribute__((format(printf, 4, 5)));

    // Called with the condition text, tag, file and line; must not return.
    using HANDLER = std::function<void(const std::string& condition, const std::string& tag,
                                       const std::string& file, int line)>;
    static HANDLER set_handler(HANDLER handler);  // returns the previous one
};
