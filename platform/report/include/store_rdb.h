// Report database: compilation reports and where they are kept in the design database.
//
// Stand-in model (the part the design model uses): a report is stored in the design database as a
// report model, an ordered table of panel name -> panel text written as one archive frame. The
// report database remembers one design-database path (set_kdb_path); the path of a report model is
// that path with the revision as library, the snapshot "_all" when the path names none, and the
// model "report_<label>" (label and snapshot of the report type; "report_<label>_<snapshot>" for a
// snapshot other than 0).
//
// Reports in memory: the report database keeps the open reports by (revision, report type) and, for
// linked reports, by (revision, application name). get_report gives a registered report or null; a
// report is registered by add_report and freed by free_report or free_all_reports. A report owns its
// main folder; its current folder is one of the folders below (or the main folder itself).
// write_all_reports counts its calls and keeps the name it was given; it writes nothing of its own.
//
// Objects: every report object has a name, a type, a parent folder (null until a folder takes it), a
// creator module, a visibility flag and a footer. A folder owns its children in order: adding hands
// an object over, removing or clearing deletes it; names are matched exactly (case-sensitive), and a
// path names one child per level with the levels joined by "||".
//
// Tables: a table is a named object whose rows are vectors of cells, the first row holding the
// column heads; the table owns the rows it was given and their cells. Columns can be hidden (kept,
// marked). A summary table is a table of (key, value) rows without a head row. The RDB_ texts are
// defined once, in store_rdb_texts.def.
//
// Revision reports: the skeleton main folder holds the flow settings, the non-default global
// settings, the flow elapsed-time table and the flow OS table, each with its head row. Message panels
// are tables ("Type", "ID", "Message") of every message posted in the process, replaced in place at
// each call. Link reports are off unless set; a link object is a folder of the main folder, and its
// link report is registered under (revision, application). A report generator writes a text report
// (one block per panel below its table of contents, tables with aligned columns) and a JSON twin at
// the path with ".json" appended.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core_err.h"
#include "store_kdb.h"

struct RDB_REPORT_TYPE {
    int label = 0;
    int snapshot = 0;  // index of the snapshot the report belongs to ("none" is 0)

    RDB_REPORT_TYPE() = default;
    explicit RDB_REPORT_TYPE(int label_value, int snapshot_value = 0)
        : label(label_value), snapshot(snapshot_value) {}
};

class RDB_FOLDER_OBJECT;
class HDB_INSTANCE_NAME;
namespace RDB {
enum class ERRC : int;
}

class RDB_REPORT {
  public:
    // A new report with an empty main folder named after the report; it belongs to the caller until
    // add_report registers it.
    explicit RDB_REPORT(std::string name);
    ~RDB_REPORT();
    RDB_REPORT(const RDB_REPORT&) = delete;
    RDB_REPORT& operator=(const RDB_REPORT&) = delete;

    static void set_kdb_path(const KDB_PATH& path);
    static KDB_PATH get_kdb_path();
    // The path of the report model of a revision's report of that type.
    static KDB_PATH get_kdb_path(const std::string& revision, const RDB_REPORT_TYPE& type);

    // The registered report; null when none is registered under the key.
    static RDB_REPORT* get_report(const std::string& revision, const RDB_REPORT_TYPE& type);
    static RDB_REPORT* get_report(const std::string& revision, const std::string& app_name);
    // Registers the report (taken over), replacing and deleting one registered under the same key.
    static void add_report(const std::string& revision, const RDB_REPORT_TYPE& type, RDB_REPORT* report);
    static void add_report(const std::string& revision, const std::string& app_name, RDB_REPORT* report);
    static void free_report(const std::string& revision, const RDB_REPORT_TYPE& type);
    static void free_all_reports();
    static bool write_all_reports(std::string name);
    static int get_write_all_reports_count();
    static std::string get_last_write_all_reports_name();
    // The name of the inter-process mutex guarding the report of (revision, type).
    static std::string get_interprocess_mutex(const std::string& revision, const RDB_REPORT_TYPE& type);
    // The registered report of the type, or, with link reports on, the linked report registered under
    // the type's name. None: null and LOAD_REPORT_FAILED_ERRC (or the error a test set, once).
    static RDB_REPORT* get_rpt(const std::string& revision, const RDB_REPORT_TYPE& type, RDB::ERRC* error);
    // Writes the report get_rpt gives: recorded, and the revision's report with the reports registered
    // under its application names kept in the project's database folder, "<revision>.rdb.json" (see
    // RDB_CONCURRENT_ACCESS::load); false when there is none or a test made writes fail.
    static bool write_report(const std::string& revision, const RDB_REPORT_TYPE& type);
    // Marks the revision's report of the type as one the running executable writes, until unset
    // (recorded: rdb_get_exe_reports).
    static void set_as_exe_report(const std::string& revision, const RDB_REPORT_TYPE& type);
    static void unset_exe_report();

    const std::string& get_name() const { return m_name; }
    RDB_FOLDER_OBJECT* get_main_folder() const { return m_main.get(); }
    // Replaces (and deletes) the main folder; the new one becomes the current folder.
    void add_main_folder(RDB_FOLDER_OBJECT* folder);
    RDB_FOLDER_OBJECT* get_current_folder() const { return m_current; }
    void set_current_folder(RDB_FOLDER_OBJECT* folder) { m_current = folder; }
    // The summary table named "Flow Summary" in the main folder; null when none.
    class RDB_SUMMARY_TABLE_OBJECT* find_flow_summary() const;

  private:
    std::string m_name;
    std::unique_ptr<RDB_FOLDER_OBJECT> m_main;
    RDB_FOLDER_OBJECT* m_current = nullptr;
};

// Whether reports are linked per application (off unless set).
bool rdb_is_using_link_rpt();
void rdb_set_using_link_rpt(bool on);

class RDB_MODEL : public KDB_MODEL {
  public:
    static const std::string s_model_type_string;  // "rdb"
    explicit RDB_MODEL(const KDB_PATH& path) : KDB_MODEL(path, s_model_type_string) {}

    std::map<std::string, std::string>& get_panels() { return m_panels; }
    const std::map<std::string, std::string>& get_panels() const { return m_panels; }

  private:
    std::map<std::string, std::string> m_panels;
};

class RDB_MODEL_HANDLER : public KDB_MODEL_HANDLER {
  public:
    std::string name_of_handled_type() const override;
    std::string get_type_extension() const override;  // "rdb"
    KDB_MODEL* create_new_model(const KDB_PATH& path) const override;
    KDB_MODEL* read_model_from_file(const KDB_PATH& path, const KDB_FILE& file) const override;
    bool write_model_to_file(KDB_MODEL* model, const KDB_FILE& file, bool flag) const override;
};

// ---- texts ----
#define RDB_TEXT(name, text) extern const char* const name;
#include "store_rdb_texts.def"
#undef RDB_TEXT

// ---- objects and tables ----
enum RDB_OBJECT_TYPE : int {
    RDB_FOLDER_TYPE = 1,
    RDB_TEXT_TYPE = 2,
    RDB_LEGAL_TYPE = 3,
    RDB_TABLE_TYPE = 4,
    RDB_EMBEDDED_TYPE = 5,
    RDB_TCL_TABLE_TYPE = 6,
    RDB_SUMMARY_TYPE = 7,
    RDB_MEMORY_TYPE = 8,
};

class RDB_OBJECT {
  public:
    explicit RDB_OBJECT(std::string name, RDB_OBJECT_TYPE type = RDB_TEXT_TYPE)
        : m_name(std::move(name)), m_type(type) {}
    virtual ~RDB_OBJECT() = default;
    RDB_OBJECT(const RDB_OBJECT&) = delete;
    RDB_OBJECT& operator=(const RDB_OBJECT&) = delete;

    const std::string& get_name() const { return m_name; }
    void set_name(const std::string& name) { m_name = name; }
    RDB_OBJECT_TYPE get_type() const { return m_type; }
    RDB_FOLDER_OBJECT* get_parent() const { return m_parent; }
    void set_creator_module(const std::string& module) { m_creator = module; }
    const std::string& get_creator_module() const { return m_creator; }
    void set_visible(bool visible) { m_visible = visible; }
    bool is_visible() const { return m_visible; }
    void set_footer(const std::string& footer) { m_footer = footer; }
    const std::string& get_footer() const { return m_footer; }
    // Whether the footer is written below the table in text reports too.
    void set_to_output_ascii_footer(bool on) { m_ascii_footer = on; }
    bool is_output_ascii_footer() const { return m_ascii_footer; }

  private:
    friend class RDB_FOLDER_OBJECT;
    std::string m_name;
    RDB_OBJECT_TYPE m_type;
    RDB_FOLDER_OBJECT* m_parent = nullptr;
    std::string m_creator;
    bool m_visible = true;
    std::string m_footer;
    bool m_ascii_footer = false;
};

// A text object (the legal notice is one of type RDB_LEGAL_TYPE); its text may be marked as JSON
// (shown as a document rather than as plain text).
class RDB_TEXT_OBJECT : public RDB_OBJECT {
  public:
    RDB_TEXT_OBJECT(std::string name, std::string text, RDB_OBJECT_TYPE type = RDB_TEXT_TYPE)
        : RDB_OBJECT(std::move(name), type), m_text(std::move(text)) {}
    // A text object holding no text yet.
    explicit RDB_TEXT_OBJECT(std::string name)
        : RDB_OBJECT(std::move(name), RDB_TEXT_TYPE), m_has_text(false) {}
    const std::string& get_text() const { return m_text; }
    // The text to edit; null when the object holds none.
    std::string* get_text_ptr() { return m_has_text ? &m_text : nullptr; }
    void set_text(const std::string& text) {
        m_text = text;
        m_has_text = true;
    }
    void set_is_json(bool is_json) { m_is_json = is_json; }
    bool is_json() const { return m_is_json; }

  private:
    std::string m_text;
    bool m_has_text = true;
    bool m_is_json = false;
};

// An object that stands for a file shown in the report (its path in the info string).
class RDB_EMBEDDED_OBJECT : public RDB_OBJECT {
  public:
    RDB_EMBEDDED_OBJECT(std::string name, int embedded_type)
        : RDB_OBJECT(std::move(name), RDB_EMBEDDED_TYPE), m_embedded_type(embedded_type) {}
    int get_embedded_type() const { return m_embedded_type; }
    void set_info_str(const std::string& info) { m_info = info; }
    const std::string& get_info_str() const { return m_info; }
    // The message files the object shows (type 5: a stage's messages), in the order added.
    void add_message_file(const std::string& path) { m_message_files.push_back(path); }
    const std::vector<std::string>& get_message_files() const { return m_message_files; }

  private:
    int m_embedded_type;
    std::string m_info;
    std::vector<std::string> m_message_files;
};

class RDB_LEGAL_OBJECT : public RDB_TEXT_OBJECT {
  public:
    explicit RDB_LEGAL_OBJECT(std::string text)
        : RDB_TEXT_OBJECT("Legal Notice", std::move(text), RDB_LEGAL_TYPE) {}
};

class RDB_FOLDER_OBJECT : public RDB_OBJECT {
  public:
    using OBJECTS = std::vector<RDB_OBJECT*>;
    using const_iterator = OBJECTS::const_iterator;

    explicit RDB_FOLDER_OBJECT(std::string name) : RDB_OBJECT(std::move(name), RDB_FOLDER_TYPE) {}
    ~RDB_FOLDER_OBJECT() override;

    // 1 for a folder that holds one fitter stage's panels; 0 otherwise.
    uint8_t m_stage_mark = 0;

    // The first child of the name; null when none.
    RDB_OBJECT* find_object(const std::string& name) const;
    // The object at the "||"-separated path below this folder; null when a level is missing or is
    // not a folder on the way.
    RDB_OBJECT* find_object_by_path(const std::string& path) const;

    // Take the object over (null adds nothing), at the end or first.
    void add_object_to_list(RDB_OBJECT* object);
    void add_object_to_list_top(RDB_OBJECT* object);
    void push_back(RDB_OBJECT* object) { add_object_to_list(object); }
    // Remove and delete the child (the first of the name); false when it is not a child.
    bool remove_object_from_list(RDB_OBJECT* object);
    bool remove_object_from_list(const std::string& name);
    // Takes the child out without deleting it; the caller owns it again.
    bool remove_object_from_list_without_delete(RDB_OBJECT* object);
    // Deletes every child.
    void clear();
    // Takes every child out, in order, and hands them to the caller; the folder is left empty.
    OBJECTS clear_and_transfer();

    const_iterator begin() const { return m_objects.begin(); }
    const_iterator end() const { return m_objects.end(); }
    size_t size() const { return m_objects.size(); }
    bool empty() const { return m_objects.empty(); }

  private:
    friend void rdb_reorder_objects(RDB_FOLDER_OBJECT*, const std::vector<std::string>&,
                                    const std::vector<std::string>&);
    OBJECTS m_objects;
};

// Row colours by number (0 none).
enum RDB_COLOR_NAME : int { RDB_COLOR_NONE = 0, RDB_COLOR_HIGHLIGHT = 4 };

// A cell: its text and its foreground and background colours (none unless set). Cells of every kind
// come from the report database's cell store: a freed cell's block backs the next cell of its size
// made on the thread that freed it and is never handed back to the system, so tables of many rows
// built and freed one after another reuse the same memory instead of the system's fresh pages.
class RDB_TABLE_ELEMENT {
  public:
    static void* operator new(size_t size);
    static void operator delete(void* block, size_t size) noexcept;
    virtual ~RDB_TABLE_ELEMENT() = default;
    virtual std::string get_string() const = 0;
    RDB_COLOR_NAME get_foreground() const { return static_cast<RDB_COLOR_NAME>(m_foreground); }
    RDB_COLOR_NAME get_background() const { return static_cast<RDB_COLOR_NAME>(m_background); }
    void set_foreground(RDB_COLOR_NAME color) { m_foreground = static_cast<uint8_t>(color); }
    void set_background(RDB_COLOR_NAME color) { m_background = static_cast<uint8_t>(color); }

  private:
    // Colour numbers are small; kept in bytes, a derived cell's data starts right after them.
    uint8_t m_foreground = RDB_COLOR_NONE;
    uint8_t m_background = RDB_COLOR_NONE;
};

// A cell holding an integer, shown in decimal.
class RDB_TABLE_INT_ELEMENT : public RDB_TABLE_ELEMENT {
  public:
    explicit RDB_TABLE_INT_ELEMENT(int value) : m_value(value) {}
    std::string get_string() const override { return std::to_string(m_value); }
    int get_int() const { return m_value; }

  private:
    int m_value;
};

// A cell showing a text: up to 16 bytes are kept in the cell, a longer text on the heap, so that the
// common cell takes 32 bytes.
class RDB_TABLE_STRING_ELEMENT : public RDB_TABLE_ELEMENT {
  public:
    explicit RDB_TABLE_STRING_ELEMENT(const std::string& text) { assign(text); }
    ~RDB_TABLE_STRING_ELEMENT() override;
    RDB_TABLE_STRING_ELEMENT(const RDB_TABLE_STRING_ELEMENT&) = delete;
    RDB_TABLE_STRING_ELEMENT& operator=(const RDB_TABLE_STRING_ELEMENT&) = delete;
    std::string get_string() const override;
    void set_string(const std::string& text);

  private:
    static constexpr uint8_t k_on_heap = 0xFF;
    void assign(const std::string& text);

    uint8_t m_size = 0;  // the length of the text kept in the cell, or k_on_heap
    union {
        char m_inline[16];
        struct {
            char* data;
            size_t size;
        } m_heap;
    };
};

// A cell naming an instance: it keeps the instance's hierarchy path and shows the instance's name
// until another text is set.
class RDB_TABLE_INAME_ELEMENT : public RDB_TABLE_STRING_ELEMENT {
  public:
    RDB_TABLE_INAME_ELEMENT(std::string text, std::string hierarchy_path)
        : RDB_TABLE_STRING_ELEMENT(std::move(text)), m_path(std::move(hierarchy_path)) {}
    const std::string& get_hierarchy_path() const { return m_path; }

  private:
    std::string m_path;
};

// A cell showing a name that points at a source location ("file:line").
class RDB_TABLE_LOCATION_SCHEMA_ELEMENT : public RDB_TABLE_STRING_ELEMENT {
  public:
    RDB_TABLE_LOCATION_SCHEMA_ELEMENT(std::string text, std::string location)
        : RDB_TABLE_STRING_ELEMENT(std::move(text)), m_location(std::move(location)) {}
    const std::string& get_location() const { return m_location; }

  private:
    std::string m_location;
};

using RDB_TABLE_ROW = std::vector<RDB_TABLE_ELEMENT*>;

class RDB_TABLE_OBJECT : public RDB_OBJECT {
  public:
    explicit RDB_TABLE_OBJECT(std::string name, RDB_OBJECT_TYPE type = RDB_TABLE_TYPE)
        : RDB_OBJECT(std::move(name), type) {}
    ~RDB_TABLE_OBJECT() override;

    // Appends the row (taken over with its cells; null adds nothing).
    void add_row(RDB_TABLE_ROW* row);
    // Room for this many rows in all, so a table of known size is not regrown while it fills.
    void reserve_rows(size_t rows) { m_rows.reserve(rows); }
    // Deletes every row, the head row included.
    void clear_rows();
    // Deletes the row; false past the end.
    bool remove_row(size_t index);
    // The cells of the widest row.
    size_t get_number_of_columns() const;
    // The cell; null past the end.
    RDB_TABLE_ELEMENT* get_element(size_t row, size_t column) const;
    // The text shown above the table; empty for none.
    void set_header(const std::string& header) { m_header = header; }
    const std::string& get_header() const { return m_header; }
    // Writes each row's first cell, the separator and its second cell, one row a line.
    void output_data_strings(std::ostream& out, const std::string& separator) const;
    // Every row, the head row included.
    size_t get_number_of_rows() const { return m_rows.size(); }
    const RDB_TABLE_ROW& get_row(size_t index) const { return *m_rows.at(index); }
    RDB_TABLE_ROW& get_row(size_t index) { return *m_rows.at(index); }
    // Deletes the last row; false for a table without rows.
    bool remove_row() { return !m_rows.empty() && remove_row(m_rows.size() - 1); }
    // The text of a cell; "" past the end of its row.
    std::string get_cell_string(size_t row, size_t column) const;
    // The column whose head is the title; -1 when none.
    int find_col_index(const std::string& title) const;
    // The first row whose first cell reads the text, the head row included; null when none does.
    RDB_TABLE_ROW* find_row(const std::string& text);
    void hide_column(int column) { m_hidden.insert(column); }
    bool is_column_hidden(int column) const { return m_hidden.count(column) != 0; }
    // The colour a row is shown in (kept with the row); 0 for none.
    void set_row_color(size_t row, int color);
    int get_row_color(size_t row) const;
    // The rows in order, the head row first (sorting reorders them in place).
    std::vector<RDB_TABLE_ROW*>::iterator begin() { return m_rows.begin(); }
    std::vector<RDB_TABLE_ROW*>::iterator end() { return m_rows.end(); }
    std::vector<RDB_TABLE_ROW*>::const_iterator begin() const { return m_rows.begin(); }
    std::vector<RDB_TABLE_ROW*>::const_iterator end() const { return m_rows.end(); }

  private:
    std::vector<RDB_TABLE_ROW*> m_rows;
    std::map<const RDB_TABLE_ROW*, int> m_row_colors;
    std::set<int> m_hidden;
    std::string m_header;
};

// A summary table: (key, value) rows in the order the keys were first set.
class RDB_SUMMARY_TABLE_OBJECT : public RDB_TABLE_OBJECT {
  public:
    explicit RDB_SUMMARY_TABLE_OBJECT(std::string name)
        : RDB_TABLE_OBJECT(std::move(name), RDB_SUMMARY_TYPE) {}
    // Sets the value of the key's row, appending the row when the key is new.
    void set_data(const std::string& key, const std::string& value);
    // The value of the key; false when the key has no row.
    bool get_data(const std::string& key, std::string* value) const;
};

// A context action of a Tcl table: labels (menu, tool tip, status text), the Tcl command run with
// "%COL_<n>%" standing for the text of column n of the chosen row, and two integer arguments.
struct RDB_TCL_TABLE_CMD_TEMPLATE {
    std::string label;
    std::string tool_tip;
    std::string status_text;
    std::string command;
    int first = -1;
    int second = -1;
};

// A table whose rows the GUI can act on through command templates; option bits are kept as set.
class RDB_TCL_TABLE_OBJECT : public RDB_TABLE_OBJECT {
  public:
    explicit RDB_TCL_TABLE_OBJECT(std::string name) : RDB_TABLE_OBJECT(std::move(name), RDB_TCL_TABLE_TYPE) {}
    ~RDB_TCL_TABLE_OBJECT() override;
    // Takes the template over (null adds nothing).
    void add_cmd_template(RDB_TCL_TABLE_CMD_TEMPLATE* cmd_template);
    const std::vector<RDB_TCL_TABLE_CMD_TEMPLATE*>& get_cmd_templates() const { return m_templates; }
    void set_option(unsigned bits) { m_options |= bits; }
    unsigned get_options() const { return m_options; }

  private:
    std::vector<RDB_TCL_TABLE_CMD_TEMPLATE*> m_templates;
    unsigned m_options = 0;
};

// A new table of the name (owned by the caller until handed to a folder); null for an empty name.
RDB_TABLE_OBJECT* rdb_create_table(const std::string& name);
// A new table of the name unless the folder already holds an object of that name (then null).
RDB_TABLE_OBJECT* rdb_create_unique_table(const RDB_FOLDER_OBJECT* folder, const std::string& name);
// A new summary table of the name; null for an empty name.
RDB_SUMMARY_TABLE_OBJECT* rdb_create_summary_object(const std::string& name);
// A new Tcl table of the name; null for an empty name.
RDB_TCL_TABLE_OBJECT* rdb_create_rdb_tcl_table(const std::string& name);
// A new command template (owned by the caller until a table takes it).
RDB_TCL_TABLE_CMD_TEMPLATE* rdb_create_rdb_tcl_table_cmd_template(const std::string& label,
                                                                  const std::string& tool_tip,
                                                                  const std::string& status_text,
                                                                  const std::string& command, int first,
                                                                  int second);
// A new cell naming the instance (see RDB_TABLE_INAME_ELEMENT); null for a null instance.
RDB_TABLE_STRING_ELEMENT* rdb_create_table_element_from_iname(const HDB_INSTANCE_NAME* iname);
// A new row of one text cell per text, in order.
RDB_TABLE_ROW* rdb_create_row(const std::vector<std::string>& texts);
// A new row of two text cells, first then second.
RDB_TABLE_ROW* rdb_create_row(const std::string& first, const std::string& second);
// A new row without cells (a blank line of a table).
RDB_TABLE_ROW* rdb_create_empty_row();

class MEM_SEGMENT;

// A memory image: depth words of width cells (CDB_CAM_DATA_ENUM values 0 and 1, all 0 when made),
// with the width of its addresses; the second name is its description. Rendered one word a line,
// "<address>: <cells, highest bit first>".
class RDB_MEMORY_OBJECT : public RDB_OBJECT {
  public:
    RDB_MEMORY_OBJECT(std::string name, std::string description, uint32_t depth, uint32_t width,
                      uint32_t address_width, MEM_SEGMENT* segment);
    const std::string& get_description() const { return m_description; }
    uint32_t get_depth() const { return m_depth; }
    uint32_t get_width() const { return m_width; }
    uint32_t get_address_width() const { return m_address_width; }
    // False for an address or bit outside the image (nothing changes).
    bool set_value_at(uint32_t address, uint32_t bit, uint8_t value);
    uint8_t get_value_at(uint32_t address, uint32_t bit) const;
    // The rendered lines (see above).
    std::vector<std::string> get_lines() const;

  private:
    std::string m_description;
    uint32_t m_depth;
    uint32_t m_width;
    uint32_t m_address_width;
    std::vector<uint8_t> m_cells;  // depth x width
};

// The tables reports add rows to as they are built.
using RDB_NEW_TABLE_OBJECT = RDB_TABLE_OBJECT;

// Colours the table's row (the flag asks for the whole row; only whole rows are coloured here).
void rdb_set_table_row_color(RDB_TABLE_OBJECT* table, size_t row, RDB_COLOR_NAME color, bool whole_row);

// ---- folder helpers ----
bool rdb_object_exists_in_folder(const RDB_FOLDER_OBJECT* folder, const std::string& name);
// Whether the folder holds an object of the object's name.
bool rdb_object_exists_in_folder(const RDB_FOLDER_OBJECT* folder, const RDB_OBJECT* object);
// Takes the object out of its parent folder without deleting it (the caller owns it again); false when
// it has no parent.
bool rdb_remove_object_from_list_without_delete(RDB_OBJECT* object);
// The child folder of the name; with create, a missing one is appended and returned. Null when the
// folder is null, when the name is missing without create, or when the child is not a folder.
RDB_FOLDER_OBJECT* rdb_get_folder_by_name(RDB_FOLDER_OBJECT* folder, const std::string& name, bool create);
// Orders the children: those named in the leading list first, in the list's order, then the others in
// their former order, then those named in the trailing list, in the list's order. Names without a
// child are passed over.
void rdb_reorder_objects(RDB_FOLDER_OBJECT* folder, const std::vector<std::string>& leading,
                         const std::vector<std::string>& trailing);
// Adds the object at the end unless it is null, the folder is null or already holds an object of its
// name; true when the folder took it (otherwise it stays with the caller).
bool rdb_check_and_add_object_to_folder(RDB_FOLDER_OBJECT* folder, RDB_OBJECT* object);
// The summary table of the name in the folder; null when none. With recursive, folders below are
// searched too (depth first, in order).
RDB_SUMMARY_TABLE_OBJECT* rdb_find_summary(const RDB_FOLDER_OBJECT* folder, bool recursive,
                                           const std::string& name = "");
void rdb_set_summary_data(RDB_SUMMARY_TABLE_OBJECT* table, const std::string& key, const std::string& value);

// ---- revision reports ----
// A new skeleton main folder (caller owns it; see the top).
RDB_FOLDER_OBJECT* rdb_util_create_skeleton_main_folder();
// Adds the run's settings rows (start time, main task, revision, top-level entity) to the table.
void rdb_create_settings_information(RDB_NEW_TABLE_OBJECT* table, const std::string& revision);
// Takes the object over: it replaces the folder's first object of its name in place, or is appended.
void rdb_util_add_or_update_object(RDB_FOLDER_OBJECT* folder, RDB_OBJECT* object);
// The message panels: "<app> Messages" in the executable's folder and the flow messages in the flow
// folder (when it is another folder).
void rdb_add_messages(RDB_FOLDER_OBJECT& flow_folder, RDB_FOLDER_OBJECT& exe_folder,
                      const std::string& app_name, const std::string& revision,
                      const std::string& short_app_name, const std::string& dbg_name, bool final);
// The link object of the name (a folder; a missing one is created as an RDB_LINK_RPT_OBJECT when asked);
// null as rdb_get_folder_by_name.
RDB_FOLDER_OBJECT* rdb_get_link_rpt_obj_by_name(RDB_FOLDER_OBJECT* folder, const std::string& name,
                                                bool create);
// A new report registered under (revision, application) for the link object; null without object.
RDB_REPORT* rdb_create_link_report(RDB_FOLDER_OBJECT* link_object, const std::string& revision,
                                   const std::string& app_name);

class RDB_REPORT_GEN {
  public:
    RDB_REPORT_GEN(RDB_FOLDER_OBJECT* folder, std::string title)
        : m_folder(folder), m_title(std::move(title)) {}
    // Null entries are passed over.
    void add_toc_entry(RDB_OBJECT* object);
    // Writes the text file at the path and its JSON twin; true when both were written. The flag asks
    // to replace existing files (they always are).
    bool write_report_files(const FIO_PATH& path, bool replace) const;
    RDB_FOLDER_OBJECT* get_folder() const { return m_folder; }
    const std::string& get_title() const { return m_title; }
    // Whether the compile goes on after the fitter report (process-wide, false at start).
    static void set_ff_flow_compile(bool on);
    static bool is_ff_flow_compile();

  private:
    RDB_FOLDER_OBJECT* m_folder;
    std::string m_title;
    std::vector<RDB_OBJECT*> m_toc;
};

// ---- report types, concurrent access and report look-up ----
// Report-type labels: 1 the revision report, 3 and 4 per-snapshot timing reports, 8 the fitter report,
// 18 the design-assistant report. The type's name (used when linking) is the label's word, followed by
// "_<snapshot name>" for a snapshot other than "none"; its user string (the name of its folder in the
// revision report) is the label's title, followed by " (<snapshot name>)" likewise.
std::string rdb_report_type_to_string(const RDB_REPORT_TYPE& type);
std::string rdb_report_type_to_user_string(const RDB_REPORT_TYPE& type);

namespace RDB {
enum class ERRC : int { NONE = 0, LOAD_REPORT_FAILED_ERRC = 1, CORRUPT_REPORT_ERRC = 2 };
}
// The category of the report database's errors; the error's message names the code.
class RDB_ERRC : public KORVANE_ERRC {
  public:
    static const RDB_ERRC& get();
    const char* name() const override { return "RDB_ERRC"; }
};

// A link object: a folder of the revision report that stands for a report of its own.
class RDB_LINK_RPT_OBJECT : public RDB_FOLDER_OBJECT {
  public:
    explicit RDB_LINK_RPT_OBJECT(std::string name) : RDB_FOLDER_OBJECT(std::move(name)) {}
    void set_rev_name_and_rpt_type(const std::string& revision, const std::string& type_name, bool flag);
    void set_link_rpt(RDB_REPORT* report) { m_report = report; }
    RDB_REPORT* get_link_rpt() const { return m_report; }
    const std::string& get_rev_name() const { return m_revision; }
    const std::string& get_rpt_type() const { return m_type_name; }

  private:
    std::string m_revision;
    std::string m_type_name;
    RDB_REPORT* m_report = nullptr;
};

void rdb_set_next_get_rpt_error(RDB::ERRC error);
struct RDB_WRITTEN_REPORT {
    std::string revision;
    RDB_REPORT_TYPE type;
};
std::vector<RDB_WRITTEN_REPORT> rdb_get_written_reports();
void rdb_clear_written_reports();
void rdb_set_write_report_failure(bool fail);

// Locks a report for one process (the inter-process mutex of the report) while the object lives.
class RDB_CONCURRENT_ACCESS {
  public:
    RDB_CONCURRENT_ACCESS() = default;
    ~RDB_CONCURRENT_ACCESS();
    RDB_CONCURRENT_ACCESS(const RDB_CONCURRENT_ACCESS&) = delete;
    RDB_CONCURRENT_ACCESS& operator=(const RDB_CONCURRENT_ACCESS&) = delete;

    // Marks the report type as shared with other processes (recorded).
    static void set_report_type_to_concurrent_access_only(const std::string& revision,
                                                          const RDB_REPORT_TYPE& type);
    static bool is_concurrent_access_only(const std::string& revision, const RDB_REPORT_TYPE& type);
    // False when the mutex cannot be taken.
    bool lock(const std::string& revision, const RDB_REPORT_TYPE& type);
    // The flag is kept for callers that pass one.
    void unlock(bool flag);
    bool is_locked() const { return m_locked; }
    // Whether the locked report exists (then get_report gives it). For a revision report (type (1,
    // none)), the one an earlier write_report kept for the revision is read first: its linked reports
    // not registered in this process are registered, and its top-level objects fill in those the
    // registered revision report lacks (or it becomes the revision report when none is registered);
    // what this process holds stays. A stored file that cannot be read is passed over (a debug line).
    bool load();
    // A new empty report registered for the locked type (replacing any).
    RDB_REPORT* new_report();
    RDB_REPORT* get_report() const;

  private:
    std::string m_revision;
    RDB_REPORT_TYPE m_type;
    std::string m_mutex;
    bool m_locked = false;
};

// ---- the executable's reports: the (revision, label) marks of set_as_exe_report and the number of
// unsets, since the last clear.
std::vector<std::pair<std::string, int>> rdb_get_exe_reports();
int rdb_get_exe_report_unsets();
void rdb_clear_exe_reports();
