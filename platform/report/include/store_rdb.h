// Report database: compilation reports and where they are kept in the design database.
//
// Stand-in model (the part the design model uses): a report is stored in the design database as a
// report model, an ordered table of panel name -> panel text written as one archive frame. The
// report database remembers one design-database path (set_kdb_path); the path of a report model is
// that path with the revision as library, the snapshot "_all" when the path names none, and the
// model "report_<label>" (label and snapshot of the report type; "report_<label>_<snapshot>" for a
// snapshot other than 0).
//
// Tables: a table is a named object whose rows are vectors of cells, the first row holding the
// column heads; the table owns the rows it was given and their cells. Columns can be hidden (kept,
// marked). The RDB_ texts are defined once, in store_rdb_texts.def.
#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "store_kdb.h"

struct RDB_REPORT_TYPE {
    int label = 0;
    int snapshot = 0;  // index of the snapshot the report belongs to ("none" is 0)

    RDB_REPORT_TYPE() = default;
    explicit RDB_REPORT_TYPE(int label_value, int snapshot_value = 0)
        : label(label_value), snapshot(snapshot_value) {}
};

class RDB_REPORT {
  public:
    static void set_kdb_path(const KDB_PATH& path);
    static KDB_PATH get_kdb_path();
    // The path of the report model of a revision's report of that type.
    static KDB_PATH get_kdb_path(const std::string& revision, const RDB_REPORT_TYPE& type);
};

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
class RDB_OBJECT {
  public:
    explicit RDB_OBJECT(std::string name) : m_name(std::move(name)) {}
    virtual ~RDB_OBJECT() = default;
    RDB_OBJECT(const RDB_OBJECT&) = delete;
    RDB_OBJECT& operator=(const RDB_OBJECT&) = delete;

    const std::string& get_name() const { return m_name; }
    void set_name(const std::string& name) { m_name = name; }

  private:
    std::string m_name;
};

class RDB_TABLE_ELEMENT {
  public:
    virtual ~RDB_TABLE_ELEMENT() = default;
    virtual std::string get_string() const = 0;
};

class RDB_TABLE_STRING_ELEMENT : public RDB_TABLE_ELEMENT {
  public:
    explicit RDB_TABLE_STRING_ELEMENT(std::string text) : m_text(std::move(text)) {}
    std::string get_string() const override { return m_text; }
    void set_string(const std::string& text) { m_text = text; }

  private:
    std::string m_text;
};

using RDB_TABLE_ROW = std::vector<RDB_TABLE_ELEMENT*>;

class RDB_TABLE_OBJECT : public RDB_OBJECT {
  public:
    explicit RDB_TABLE_OBJECT(std::string name) : RDB_OBJECT(std::move(name)) {}
    ~RDB_TABLE_OBJECT() override;

    // Appends the row (taken over with its cells; null adds nothing).
    void add_row(RDB_TABLE_ROW* row);
    // Every row, the head row included.
    size_t get_number_of_rows() const { return m_rows.size(); }
    const RDB_TABLE_ROW& get_row(size_t index) const { return *m_rows.at(index); }
    // The text of a cell; "" past the end of its row.
    std::string get_cell_string(size_t row, size_t column) const;
    // The column whose head is the title; -1 when none.
    int find_col_index(const std::string& title) const;
    void hide_column(int column) { m_hidden.insert(column); }
    bool is_column_hidden(int column) const { return m_hidden.count(column) != 0; }

  private:
    std::vector<RDB_TABLE_ROW*> m_rows;
    std::set<int> m_hidden;
};

// A new table of the name (owned by the caller until handed to a folder).
RDB_TABLE_OBJECT* rdb_create_table(const std::string& name);
// A new row of one text cell per text, in order.
RDB_TABLE_ROW* rdb_create_row(const std::vector<std::string>& texts);
