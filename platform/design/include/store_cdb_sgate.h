// Synthesis-gate netlist library: the gate-level netlist of a partition before synthesis finishes,
// and the reconstruction records kept with it.
//
// Stand-in model: each of the three models is an ordered table of name -> text (nodes of the gate
// netlist; reconstruction entries; the hierarchy records of the reconstruction), stored as one file
// of the model's kind. The gate netlist model has a hierarchy, which is not stored: a loader gives it
// the partition's settings namespace. Its gate netlist (CDB_SGATE_NETLIST) is read from and written to
// its table.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "store_kdb.h"

class HDB_INSTANCE_NAME;
class HDB_NAMESPACE;

// The hierarchy a netlist's nodes are named in.
class CDB_HIERARCHY_BASE {
  public:
    HDB_NAMESPACE* get_namespace() const { return m_namespace; }
    void set_namespace(HDB_NAMESPACE* ns) { m_namespace = ns; }

  private:
    HDB_NAMESPACE* m_namespace = nullptr;
};

class CDB_SGATE_NODE;
class CDB_SGATE_NETLIST;

// A terminal of a gate node: its position among the node's terminals of its direction and its port
// type's symbol ("" for a port type without a name).
class CDB_SGATE_TERM {
  public:
    const CDB_SGATE_NODE* get_node() const { return m_node; }
    uint32_t get_port_index() const { return m_index; }
    const std::string& get_port_symbol() const { return m_symbol; }

  private:
    friend class CDB_SGATE_NETLIST;
    const CDB_SGATE_NODE* m_node = nullptr;
    uint32_t m_index = 0;
    std::string m_symbol;
};

class CDB_SGATE_ITERM : public CDB_SGATE_TERM {};
class CDB_SGATE_OTERM : public CDB_SGATE_TERM {};

// A gate node: an id, a name (its path below the netlist's hierarchy root), a type name ("" when the
// node was made without one) and terminals by index.
class CDB_SGATE_NODE {
  public:
    uint32_t get_id() const { return m_id; }
    const std::string& get_name() const { return m_name; }
    const std::string& get_string_type_name() const { return m_type; }
    // The instance of the name in the netlist's hierarchy namespace; null without one.
    const HDB_INSTANCE_NAME* get_instance_name() const;
    size_t get_num_iterms() const { return m_iterms.size(); }
    size_t get_num_oterms() const { return m_oterms.size(); }
    // The terminal at a position below the count (anything else is out of range).
    const CDB_SGATE_ITERM* get_iterm(size_t index) const { return &m_iterms.at(index); }
    const CDB_SGATE_OTERM* get_oterm(size_t index) const { return &m_oterms.at(index); }

  private:
    friend class CDB_SGATE_NETLIST;
    const CDB_SGATE_NETLIST* m_netlist = nullptr;
    uint32_t m_id = 0;
    std::string m_name;
    std::string m_type;
    std::vector<CDB_SGATE_ITERM> m_iterms;
    std::vector<CDB_SGATE_OTERM> m_oterms;
};

// The gate netlist of a model. Each node is one entry of the model's table: its name, and the text
// "<id>|<input port symbols>|<output port symbols>" (symbols separated by ","), followed by
// "|<type name>" when the node has one; entries of another form are not nodes.
class CDB_SGATE_NETLIST {
  public:
    CDB_SGATE_NETLIST(const CDB_HIERARCHY_BASE* hierarchy, std::map<std::string, std::string>* table)
        : m_hierarchy(hierarchy), m_table(table) {}
    CDB_SGATE_NETLIST(const CDB_SGATE_NETLIST&) = delete;
    CDB_SGATE_NETLIST& operator=(const CDB_SGATE_NETLIST&) = delete;

    // A new node (its table entry written too); a name already there is replaced.
    const CDB_SGATE_NODE* create_node(const std::string& name, uint32_t id,
                                      const std::vector<std::string>& inputs,
                                      const std::vector<std::string>& outputs, const std::string& type = "");
    // The nodes in name order.
    std::vector<const CDB_SGATE_NODE*> nodes() const;
    HDB_NAMESPACE* get_namespace() const { return m_hierarchy->get_namespace(); }
    // Rebuilds the nodes from the table.
    void reload();

  private:
    CDB_SGATE_NODE& make(const std::string& name, uint32_t id, const std::vector<std::string>& inputs,
                         const std::vector<std::string>& outputs, const std::string& type);

    const CDB_HIERARCHY_BASE* m_hierarchy;
    std::map<std::string, std::string>* m_table;
    std::map<std::string, std::unique_ptr<CDB_SGATE_NODE>> m_nodes;
};

class CDB_SGATE_KDB_MODEL : public KDB_MODEL {
  public:
    static const std::string s_model_type_string;  // "sgate_netlist"
    explicit CDB_SGATE_KDB_MODEL(const KDB_PATH& path) : KDB_MODEL(path, s_model_type_string) {}

    std::map<std::string, std::string>& get_nodes() { return m_table; }
    const std::map<std::string, std::string>& get_nodes() const { return m_table; }
    CDB_HIERARCHY_BASE* get_sgate_hierarchy() { return &m_hierarchy; }
    // The gate netlist, read from the table at the first call.
    CDB_SGATE_NETLIST* get_sgate_netlist() const;

  private:
    std::map<std::string, std::string> m_table;
    CDB_HIERARCHY_BASE m_hierarchy;
    mutable std::unique_ptr<CDB_SGATE_NETLIST> m_netlist;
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
    // The names the entries refer to: the linked HDB-info model's namespace (none before linking).
    CDB_HIERARCHY_BASE* get_hierarchy() { return &m_hierarchy; }

  private:
    std::map<std::string, std::string> m_table;
    CDB_HIERARCHY_BASE m_hierarchy;
};

class CDB_SGATE_RECONSTRUCT_ENTRY_MODEL_HANDLER : public KDB_MODEL_HANDLER {
  public:
    std::string name_of_handled_type() const override;
    std::string get_type_extension() const override;  // "sgre"
    KDB_MODEL* create_new_model(const KDB_PATH& path) const override;
    KDB_MODEL* read_model_from_file(const KDB_PATH& path, const KDB_FILE& file) const override;
    bool write_model_to_file(KDB_MODEL* model, const KDB_FILE& file, bool flag) const override;
};

// The hierarchy of the reconstruction: each entry is an instance path below the root ("" the root,
// levels joined with "|") and the entity the instance is bound to. Its namespace is built from the
// entries at the first call and written back into them by CDB_SGATE_RECONSTRUCT::save_elab_hdb.
class CDB_SGATE_RECONSTRUCT_HDB_INFO_KDB_MODEL : public KDB_MODEL {
  public:
    static const std::string s_model_type_string;  // "sgate_reconstruct_hdb_info"
    explicit CDB_SGATE_RECONSTRUCT_HDB_INFO_KDB_MODEL(const KDB_PATH& path);
    ~CDB_SGATE_RECONSTRUCT_HDB_INFO_KDB_MODEL() override;

    std::map<std::string, std::string>& get_entries() { return m_table; }
    const std::map<std::string, std::string>& get_entries() const { return m_table; }
    HDB_NAMESPACE* get_namespace();

  private:
    friend class CDB_SGATE_RECONSTRUCT;
    std::map<std::string, std::string> m_table;
    std::unique_ptr<HDB_NAMESPACE> m_namespace;
};

class CDB_SGATE_RECONSTRUCT_HDB_INFO_MODEL_HANDLER : public KDB_MODEL_HANDLER {
  public:
    std::string name_of_handled_type() const override;
    std::string get_type_extension() const override;  // "sgrh"
    KDB_MODEL* create_new_model(const KDB_PATH& path) const override;
    KDB_MODEL* read_model_from_file(const KDB_PATH& path, const KDB_FILE& file) const override;
    bool write_model_to_file(KDB_MODEL* model, const KDB_FILE& file, bool flag) const override;
};

class HDB_MODEL_LINKER;

// The RTL viewer's elaboration database of a partition: the models "rtlv_netlist" (entries) and
// "rtlv_names" (HDB info) of a state.
class CDB_SGATE_RECONSTRUCT {
  public:
    using MODELS = std::pair<std::unique_ptr<CDB_SGATE_RECONSTRUCT_ENTRY_KDB_MODEL>,
                             std::unique_ptr<CDB_SGATE_RECONSTRUCT_HDB_INFO_KDB_MODEL>>;
    // Both models at their latest iterations below the state path (snapshot set); a missing or
    // unreadable model is null.
    static MODELS load_elab_db(KDB_SERVICE* service, const KDB_PATH& state_path);
    // Binds the entries to the HDB info's names.
    static void link_elab_dbs(HDB_MODEL_LINKER* linker, MODELS& models);
    // Writes the namespace back into the entries and saves the model; false when the save failed.
    static bool save_elab_hdb(KDB_SERVICE* service, CDB_SGATE_RECONSTRUCT_HDB_INFO_KDB_MODEL* model);
};
