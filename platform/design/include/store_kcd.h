// Compiler data store: the SDC files and the source files that travel with a design in the design
// database.
//
// Stand-in model: both models are ordered tables of file name -> file text, stored as one file of
// the model's kind. A source file added by path is stored under its file name; a different file of
// the same name already stored gets "_<n>" before its extension (the first n from 1 that is free).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core_thr.h"
#include "store_kdb.h"

// The SDC model ("SDC RamDisk") of a partition state: file texts under their contextual absolute
// paths, the paths made absolute against the open project's directory and simplified lexically ("/" and
// "\\" both separate). Its operations are for the constraint-file code only, under the model's mutex.
class KHD_SDC_DATABASE_MODEL : public KDB_MODEL {
  public:
    static const std::string s_model_type_string;  // "sdc_database"
    // While on, models are written with their paths and empty texts (an export that leaves the files
    // out).
    static bool s_hide_files_for_exporting;
    explicit KHD_SDC_DATABASE_MODEL(const KDB_PATH& path);
    ~KHD_SDC_DATABASE_MODEL() override;

    std::map<std::string, std::string>& get_files() { return m_table; }
    const std::map<std::string, std::string>& get_files() const { return m_table; }
    THR_MUTEX* get_mutex() const { return m_mutex; }

  private:
    friend class KHD_SDC_DIR_MODEL_UTILS;
    friend class KHD_TCL_FILESYSTEM_MGR;
    friend class KHD_SDC_DATABASE_MODEL_HANDLER;
    // Reads the file at the path into the model; false when it cannot be read.
    bool add_file(const std::string& path);
    bool file_exists(const std::string& path) const;
    // The text of the file at the path; "" for a path the model does not hold.
    std::string get_file_contents(const std::string& path) const;
    std::vector<std::string> get_sdc_filepaths() const;
    // The path in the model's context; nothing for an empty path or one that climbs above the root.
    std::optional<std::string> convert_path_to_contextual_absolute_path(const std::string& path) const;
    // With true, drops every file.
    void reset_model(bool drop_files);
    // The path's components, split at "/" and "\\", empty ones dropped.
    static std::vector<std::string> split_path(const std::string& path);

    std::map<std::string, std::string> m_table;
    THR_MUTEX* m_mutex;
};

class KHD_SDC_DATABASE_MODEL_HANDLER : public KDB_MODEL_HANDLER {
  public:
    std::string name_of_handled_type() const override;
    std::string get_type_extension() const override;  // "sdcdb"
    KDB_MODEL* create_new_model(const KDB_PATH& path) const override;
    KDB_MODEL* read_model_from_file(const KDB_PATH& path, const KDB_FILE& file) const override;
    bool write_model_to_file(KDB_MODEL* model, const KDB_FILE& file, bool flag) const override;
};

class KHD_SOURCE_DATABASE_MODEL : public KDB_MODEL {
  public:
    static const std::string s_model_type_string;  // "source_database"
    // The model name of a partition's copies of transceiver reconfiguration settings files.
    static const std::string s_hssi_dynamic_reconfig_model_name;  // "hssi_dynamic_reconfig"
    explicit KHD_SOURCE_DATABASE_MODEL(const KDB_PATH& path) : KDB_MODEL(path, s_model_type_string) {}

    // Stores the text of the file at the path; the name it is stored under, nothing when the file
    // cannot be read. The same file text under the same name is stored once.
    std::optional<std::string> add_file(const std::string& path);

    std::map<std::string, std::string>& get_files() { return m_table; }
    const std::map<std::string, std::string>& get_files() const { return m_table; }

  private:
    std::map<std::string, std::string> m_table;
};

class KHD_SOURCE_DATABASE_MODEL_HANDLER : public KDB_MODEL_HANDLER {
  public:
    std::string name_of_handled_type() const override;
    std::string get_type_extension() const override;  // "srcdb"
    KDB_MODEL* create_new_model(const KDB_PATH& path) const override;
    KDB_MODEL* read_model_from_file(const KDB_PATH& path, const KDB_FILE& file) const override;
    bool write_model_to_file(KDB_MODEL* model, const KDB_FILE& file, bool flag) const override;
};
