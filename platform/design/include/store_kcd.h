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

#include "store_kdb.h"

class KHD_SDC_DATABASE_MODEL : public KDB_MODEL {
  public:
    static const std::string s_model_type_string;  // "sdc_database"
    explicit KHD_SDC_DATABASE_MODEL(const KDB_PATH& path) : KDB_MODEL(path, s_model_type_string) {}

    std::map<std::string, std::string>& get_files() { return m_table; }
    const std::map<std::string, std::string>& get_files() const { return m_table; }

  private:
    std::map<std::string, std::string> m_table;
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
