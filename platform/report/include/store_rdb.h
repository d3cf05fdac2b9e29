// Report database: compilation reports and where they are kept in the design database.
//
// Stand-in model (the part the design model uses): a report is stored in the design database as a
// report model, an ordered table of panel name -> panel text written as one archive frame. The
// report database remembers one design-database path (set_kdb_path); the path of a report model is
// that path with the revision as library, the snapshot "_all" when the path names none, and the
// model "report_<label>" (label and snapshot of the report type; "report_<label>_<snapshot>" for a
// snapshot other than 0).
#pragma once

#include <map>
#include <string>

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
