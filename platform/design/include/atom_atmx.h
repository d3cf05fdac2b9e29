// Atom model exchange library: the design-database handlers of the netlist model and of the
// atom-traits model.
//
// Stand-in model: ATMX_ATOM_MODEL_HANDLER reads and writes CDB_ATOM_KDB_MODEL (type "netlist") as the
// binary netlist file of store_cdb_atom ("<model>.katm"). The atom-traits model (type "atom_traits",
// "<model>.katt") keeps per-atom trait texts by atom id and trait name; it is a small JSON frame of
// the archive layer. Read errors are raised as the archive layer's exceptions, which the service posts.
#pragma once

#include <map>
#include <string>
#include <utility>

#include "store_cdb_atom.h"
#include "store_kdb.h"

class ATMX_ATOM_MODEL_HANDLER : public KDB_MODEL_HANDLER {
  public:
    std::string name_of_handled_type() const override;
    std::string get_type_extension() const override;
    KDB_MODEL* create_new_model(const KDB_PATH& path) const override;
    KDB_MODEL* read_model_from_file(const KDB_PATH& path, const KDB_FILE& file) const override;
    bool write_model_to_file(KDB_MODEL* model, const KDB_FILE& file, bool flag) const override;
};

// Trait values of atoms, kept by (atom id, trait name).
class ATMX_ATOM_TRAITS_MODEL : public KDB_MODEL {
  public:
    static const std::string s_model_type_string;  // "atom_traits"
    explicit ATMX_ATOM_TRAITS_MODEL(const KDB_PATH& path) : KDB_MODEL(path, s_model_type_string) {}

    using KEY = std::pair<CDB_ATOM_ID, std::string>;
    const std::map<KEY, std::string>& get_traits() const { return m_traits; }
    void set_trait(CDB_ATOM_ID atom, const std::string& name, const std::string& value) {
        m_traits[{atom, name}] = value;
    }
    const std::string* find_trait(CDB_ATOM_ID atom, const std::string& name) const;

  private:
    std::map<KEY, std::string> m_traits;
};

class ATMX_ATOM_TRAITS_MODEL_HANDLER : public KDB_MODEL_HANDLER {
  public:
    std::string name_of_handled_type() const override;
    std::string get_type_extension() const override;
    KDB_MODEL* create_new_model(const KDB_PATH& path) const override;
    KDB_MODEL* read_model_from_file(const KDB_PATH& path, const KDB_FILE& file) const override;
    bool write_model_to_file(KDB_MODEL* model, const KDB_FILE& file, bool flag) const override;
};
