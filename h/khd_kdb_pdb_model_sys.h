// Design-database models whose payload is archived as the base segment of an archive, and the
// handler that creates, reads and writes them. Instantiated in designhub for the constraints
// database.
#pragma once

#include <string>

#include "store_cdb_constraints.h"
#include "store_kdb.h"

// A model holding an owned payload, which may be null.
template <class T>
class KDB_PDB_MODEL : public KDB_MODEL {
  public:
    KDB_PDB_MODEL(T* payload, const std::string& type, const KDB_PATH& path)
        : KDB_MODEL(path, type), m_payload(payload) {}
    ~KDB_PDB_MODEL() override { delete m_payload; }

    T* get_payload() const { return m_payload; }
    // Takes the new payload and deletes the previous one.
    void set_payload(T* payload) {
        if (payload != m_payload)
            delete m_payload;
        m_payload = payload;
    }

  private:
    T* m_payload;
};

template <class T, int N>
class KDB_PDB_MODEL_HANDLER : public KDB_MODEL_HANDLER {
  public:
    explicit KDB_PDB_MODEL_HANDLER(const std::string& handled_type);
    ~KDB_PDB_MODEL_HANDLER() override;

    std::string name_of_handled_type() const override { return m_handled_type; }
    std::string get_type_extension() const override { return m_type_extension; }
    KDB_MODEL* create_new_model(const KDB_PATH& path) const override;
    // Null when the file does not exist or holds no payload.
    KDB_MODEL* read_model_from_file(const KDB_PATH& path, const KDB_FILE& file) const override;
    // False without a payload, or when the archive could not be written completely; the file is
    // then as it was before.
    bool write_model_to_file(KDB_MODEL* model, const KDB_FILE& file, bool flag) const override;

  private:
    KDB_MODEL* make_model(T* payload, const KDB_PATH& path) const;

    std::string m_handled_type;
    std::string m_type_extension;
};

extern template class KDB_PDB_MODEL<CDB_CONSTRAINTS_DB>;
extern template class KDB_PDB_MODEL_HANDLER<CDB_CONSTRAINTS_DB, 0>;
