// Compiler data store: the SDC files and the source files that travel with a design in the design
// database.
//
// Stand-in model: both models are ordered tables of file name -> file text, stored as one file of
// the model's kind.
#pragma once

#include <map>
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
    explicit KHD_SOURCE_DATABASE_MODEL(const KDB_PATH& path) : KDB_MODEL(path, s_model_type_string) {}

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
