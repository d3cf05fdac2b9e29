// I/O floorplan placement: the placement state of the periphery, kept with the flat block.
//
// Stand-in model: the placement-state model is an ordered table of element name -> location text,
// stored as one file of the model's kind. The handler remembers the service and state it is handed
// (process-wide, as the layer reads models through them).
#pragma once

#include <map>
#include <string>

#include "store_kdb.h"

class FPP_PLACEMENT_STATE_MODEL : public KDB_MODEL {
  public:
    static const std::string s_model_type_string;  // "fpp_placement_state"
    explicit FPP_PLACEMENT_STATE_MODEL(const KDB_PATH& path) : KDB_MODEL(path, s_model_type_string) {}

    std::map<std::string, std::string>& get_locations() { return m_table; }
    const std::map<std::string, std::string>& get_locations() const { return m_table; }

  private:
    std::map<std::string, std::string> m_table;
};

class FPP_PLACEMENT_STATE_MODEL_HANDLER : public KDB_MODEL_HANDLER {
  public:
    std::string name_of_handled_type() const override;
    std::string get_type_extension() const override;  // "fpp"
    KDB_MODEL* create_new_model(const KDB_PATH& path) const override;
    KDB_MODEL* read_model_from_file(const KDB_PATH& path, const KDB_FILE& file) const override;
    bool write_model_to_file(KDB_MODEL* model, const KDB_FILE& file, bool flag) const override;

    static void set_kdb_service(KDB_SERVICE* service);
    static KDB_SERVICE* get_kdb_service();
    static void set_kdb_state(KDB_STATE* state);
    static KDB_STATE* get_kdb_state();
};
