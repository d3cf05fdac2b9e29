// Log database: the records the fitter's engines log for the reports, per revision and database type.
//
// Stand-in model: a database is a JSON file "<revision>.logdb<type>.json" in the project's database
// folder (gen_get_db_dir_full_name), an array of records {"kind": n, "strings": [...]}; no file is an
// empty database that still loads. One database at a time is loaded (initialize); every load is
// counted.
#pragma once

#include <set>
#include <string>
#include <vector>

enum LOGDB_DB_TYPE : int { LOGDB_DB_TYPE_MAP = 1, LOGDB_DB_TYPE_CMP = 2 };

struct LOGDB_RECORD {
    int kind = 0;
    std::vector<std::string> strings;
};
// A record as the readers of entries see it: its kind, then its text fields.
using LOGDB_DATABASE_ENTRY = LOGDB_RECORD;

class LOGDB_DATABASE {
  public:
    // Loads the revision's database of the type (unloading the one loaded before); false for a file
    // that cannot be read as records.
    static bool initialize(const std::string& revision, LOGDB_DB_TYPE type);
    // The records of the revision's database file of the type (none without a file); false for a
    // file that cannot be read as records.
    static bool read_records(const std::string& revision, LOGDB_DB_TYPE type,
                             std::vector<LOGDB_RECORD>* records);
    static bool delete_database_file(const std::string& revision, LOGDB_DB_TYPE type);
    // Copies the file of one type over that of the other; false when there is none to copy.
    static bool copy_database_file(const std::string& revision, LOGDB_DB_TYPE from, LOGDB_DB_TYPE to);
    // The loaded database; null when none is.
    static LOGDB_DATABASE* get_database();
    static void unload_database();
    static int get_load_count();
    static std::string get_file_name(const std::string& revision, LOGDB_DB_TYPE type);
    // ---- entries: the compile's database is the loaded one, else the current project's revision's
    // compiler database, loaded here (none without a project, or when its file is unreadable).
    static void load_database();
    // How often load_database was called, whether it loaded or not.
    static int get_load_database_call_count();
    int get_number_of_entries() const { return static_cast<int>(m_records.size()); }
    // The record at the index (0 up); an index outside the records is the internal error "index".
    const LOGDB_DATABASE_ENTRY& get_entry(int index) const;

    const std::string& get_revision() const { return m_revision; }
    LOGDB_DB_TYPE get_type() const { return m_type; }
    void add_record(int kind, std::vector<std::string> strings);
    // Drops the records of the kinds and appends those of the list that are of the kinds, in order.
    void replace_records(const std::set<int>& kinds, const std::vector<LOGDB_RECORD>& records);
    // The records of the kind, in order.
    std::vector<LOGDB_RECORD> get_records(int kind) const;
    // Writes the records to the database's file.
    bool save() const;

  private:
    LOGDB_DATABASE(std::string revision, LOGDB_DB_TYPE type)
        : m_revision(std::move(revision)), m_type(type) {}
    std::string m_revision;
    LOGDB_DB_TYPE m_type;
    std::vector<LOGDB_RECORD> m_records;
};
