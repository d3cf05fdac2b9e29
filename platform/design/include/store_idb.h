// Information database: per-design data fields kept with the flat block.
//
// Stand-in model: an IDB model is an ordered table of field name -> value text, stored as one file
// of the model's kind. The database singleton only remembers the service and state it was handed.
#pragma once

#include <map>
#include <string>
#include <utility>

#include "store_kdb.h"

class IDB_MODEL : public KDB_MODEL {
  public:
    static const std::string s_model_type_string;  // "idb"
    explicit IDB_MODEL(const KDB_PATH& path) : KDB_MODEL(path, s_model_type_string) {}

    std::map<std::string, std::string>& get_data() { return m_data; }
    const std::map<std::string, std::string>& get_data() const { return m_data; }

  private:
    std::map<std::string, std::string> m_data;
};

class IDB_MODEL_HANDLER : public KDB_MODEL_HANDLER {
  public:
    std::string name_of_handled_type() const override;
    std::string get_type_extension() const override;  // "idb"
    KDB_MODEL* create_new_model(const KDB_PATH& path) const override;
    KDB_MODEL* read_model_from_file(const KDB_PATH& path, const KDB_FILE& file) const override;
    bool write_model_to_file(KDB_MODEL* model, const KDB_FILE& file, bool flag) const override;
};

class HDB_INSTANCE_NAME;

// A per-instance field: a group and an index within it ({0, 4}: why a RAM was not made a LUT RAM).
struct IDB_FIELD {
    int group = 0;
    int index = 0;
    bool operator<(const IDB_FIELD& other) const {
        return group != other.group ? group < other.group : index < other.index;
    }
};

class IDB_DATABASE {
  public:
    static IDB_DATABASE& get_instance();
    void set_kdb_service_and_state(KDB_SERVICE* service, KDB_STATE* state) {
        m_service = service;
        m_state = state;
    }
    KDB_SERVICE* get_kdb_service() const { return m_service; }
    KDB_STATE* get_kdb_state() const { return m_state; }

    // ---- global data ----
    // The instance exists while a database service is handed to it. Global fields are numbered
    // integers (5..7 the RAM blocks of the three block sizes) and floats (9..14 the peak and average
    // interconnect usage, total, horizontal and vertical), settable; a read of a field never set fails
    // and leaves the value as it was.
    static bool instance_exists();
    bool get_global_data(int field, int& value) const;
    bool get_global_data(int field, float& value) const;
    void set_global_data(int field, int value) { m_ints[field] = value; }
    void set_global_data(int field, float value) { m_floats[field] = value; }
    void clear_global_data() {
        m_ints.clear();
        m_floats.clear();
    }

    // ---- per-instance data ----
    // Integers by instance and field, settable; a read of a pair never set fails and leaves the value.
    template <class T>
    bool get_data(const HDB_INSTANCE_NAME* instance, const IDB_FIELD& field, T& value) const;
    void set_data(const HDB_INSTANCE_NAME* instance, const IDB_FIELD& field, int value) {
        m_instance_ints[{instance, field}] = value;
    }
    void clear_instance_data() { m_instance_ints.clear(); }

  private:
    std::map<std::pair<const HDB_INSTANCE_NAME*, IDB_FIELD>, int> m_instance_ints;
    KDB_SERVICE* m_service = nullptr;
    KDB_STATE* m_state = nullptr;
    std::map<int, int> m_ints;
    std::map<int, float> m_floats;
};

template <>
inline bool IDB_DATABASE::get_data<int>(const HDB_INSTANCE_NAME* instance, const IDB_FIELD& field,
                                        int& value) const {
    const auto it = m_instance_ints.find({instance, field});
    if (it == m_instance_ints.end())
        return false;
    value = it->second;
    return true;
}
