// Synthesis-gate netlist library: the gate-level netlist of a partition before synthesis finishes,
// and the reconstruction records kept with it.
//
// Stand-in model: each of the three models is an ordered table of name -> text (nodes of the gate
// netlist; reconstruction entries; the hierarchy records of the reconstruction), stored as one file
// of the model's kind. The gate netlist model has a hierarchy, which is not stored: a loader gives it
// the partition's settings namespace.
#pragma once

#include <map>
#include <string>

#include "store_kdb.h"

class HDB_NAMESPACE;

// The hierarchy a netlist's nodes are named in.
class CDB_HIERARCHY_BASE {
  public:
    HDB_NAMESPACE* get_namespace() const { return m_namespace; }
    void set_namespace(HDB_NAMESPACE* ns) { m_namespace = ns; }

  private:
    HDB_NAMESPACE* m_namespace = nullptr;
};

class CDB_SGATE_KDB_MODEL : public KDB_MODEL {
  public:
    static const std::string s_model_type_string;  // "sgate_netlist"
    explicit CDB_SGATE_KDB_MODEL(const KDB_PATH& path) : KDB_MODEL(path, s_model_type_string) {}

    std::map<std::string, std::string>& get_nodes() { return m_table; }
    const std::map<std::string, std::string>& get_nodes() const { return m_table; }
    CDB_HIERARCHY_BASE* get_sgate_hierarchy() { return &m_hierarchy; }

  private:
    std::map<std::string, std::string> m_table;
    CDB_HIERARCHY_BASE m_hierarchy;
};

class CDB_SGATE_MODEL_HANDLER : public KDB_MODEL_HANDLER {
  public:
    std::string name_of_handled_type() const override;
    std::string get_type_extension() const override;  // "sgate"
    KDB_MODEL* create_new_model(const KDB_PATH& path) const override;
    KDB_MODEL* read_model_from_file(const KDB_PATH& path, const KDB_FILE& file) const override;
    bool write_model_to_file(KDB_MODEL* model, const KDB_FILE& file, bool flag) const override;
};

class CDB_SGATE_RECONSTRUCT_ENTRY_KDB_MODEL : public KDB_MODEL {
  public:
    static const std::string s_model_type_string;  // "sgate_reconstruct_entry"
    explicit CDB_SGATE_RECONSTRUCT_ENTRY_KDB_MODEL(const KDB_PATH& path)
        : KDB_MODEL(path, s_model_type_string) {}

    std::map<std::string, std::string>& get_entries() { return m_table; }
    const std::map<std::string, std::string>& get_entries() const { return m_table; }

  private:
    std::map<std::string, std::string> m_table;
};

class CDB_SGATE_RECONSTRUCT_ENTRY_MODEL_HANDLER : public KDB_MODEL_HANDLER {
  public:
    std::string name_of_handled_type() const override;
    std::string get_type_extension() const override;  // "sgre"
    KDB_MODEL* create_new_model(const KDB_PATH& path) const override;
    KDB_MODEL* read_model_from_file(const KDB_PATH& path, const KDB_FILE& file) const override;
    bool write_model_to_file(KDB_MODEL* model, const KDB_FILE& file, bool flag) const override;
};

class CDB_SGATE_RECONSTRUCT_HDB_INFO_KDB_MODEL : public KDB_MODEL {
  public:
    static const std::string s_model_type_string;  // "sgate_reconstruct_hdb_info"
    explicit CDB_SGATE_RECONSTRUCT_HDB_INFO_KDB_MODEL(const KDB_PATH& path)
        : KDB_MODEL(path, s_model_type_string) {}

    std::map<std::string, std::string>& get_entries() { return m_table; }
    const std::map<std::string, std::string>& get_entries() const { return m_table; }

  private:
    std::map<std::string, std::string> m_table;
};

class CDB_SGATE_RECONSTRUCT_HDB_INFO_MODEL_HANDLER : public KDB_MODEL_HANDLER {
  public:
    std::string name_of_handled_type() const override;
    std::string get_type_extension() const override;  // "sgrh"
    KDB_MODEL* create_new_model(const KDB_PATH& path) const override;
    KDB_MODEL* read_model_from_file(const KDB_PATH& path, const KDB_FILE& file) const override;
    bool write_model_to_file(KDB_MODEL* model, const KDB_FILE& file, bool flag) const override;
};
