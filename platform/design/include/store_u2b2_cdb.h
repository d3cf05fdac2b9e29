// Port-map library: the mapping of a partition's atom ports to device ports, kept as a model of
// each state.
//
// Stand-in model: a mapping model is an ordered table of port name -> mapped port text, stored as
// one file of the model's kind.
#pragma once

#include <map>
#include <string>

#include "store_kdb.h"

class U2B2_MAPPING_MODEL : public KDB_MODEL {
  public:
    static const std::string s_model_type_string;  // "u2b2_mapping"
    explicit U2B2_MAPPING_MODEL(const KDB_PATH& path) : KDB_MODEL(path, s_model_type_string) {}

    std::map<std::string, std::string>& get_mappings() { return m_table; }
    const std::map<std::string, std::string>& get_mappings() const { return m_table; }

  private:
    std::map<std::string, std::string> m_table;
};

class U2B2_MAPPING_MODEL_HANDLER : public KDB_MODEL_HANDLER {
  public:
    std::string name_of_handled_type() const override;
    std::string get_type_extension() const override;  // "u2b2"
    KDB_MODEL* create_new_model(const KDB_PATH& path) const override;
    KDB_MODEL* read_model_from_file(const KDB_PATH& path, const KDB_FILE& file) const override;
    bool write_model_to_file(KDB_MODEL* model, const KDB_FILE& file, bool flag) const override;
};
