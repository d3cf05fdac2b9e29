// Configuration-bit database: the configuration data of a chip, of its extension chips and of the
// device, kept with the flat block in the design database.
//
// Stand-in model: each of the three models is an ordered table of setting name -> value text (the
// flat block's configuration model is usually named "config"), stored as one archive frame of the
// model's kind.
#pragma once

#include <map>
#include <string>
#include <utility>

#include "store_kdb.h"

class DBCM_MODEL : public KDB_MODEL {
  public:
    static const std::string s_model_type_string;  // "dbcm"
    explicit DBCM_MODEL(const KDB_PATH& path, const std::string& type = s_model_type_string)
        : KDB_MODEL(path, type) {}

    std::map<std::string, std::string>& get_settings() { return m_settings; }
    const std::map<std::string, std::string>& get_settings() const { return m_settings; }

  private:
    std::map<std::string, std::string> m_settings;
};

// The models of the three handlers differ only in their type.
class DBCM_CHIPX_MODEL : public DBCM_MODEL {
  public:
    static const std::string s_model_type_string;  // "dbcm_chipx"
    explicit DBCM_CHIPX_MODEL(const KDB_PATH& path) : DBCM_MODEL(path, s_model_type_string) {}
};

class DBCM_DEVICE_MODEL : public DBCM_MODEL {
  public:
    static const std::string s_model_type_string;  // "dbcm_device"
    explicit DBCM_DEVICE_MODEL(const KDB_PATH& path) : DBCM_MODEL(path, s_model_type_string) {}
};

// Reads and writes the DBCM models of one type.
class DBCM_MODEL_HANDLER_BASE : public KDB_MODEL_HANDLER {
  public:
    std::string name_of_handled_type() const override { return m_type; }
    std::string get_type_extension() const override { return m_extension; }
    KDB_MODEL* read_model_from_file(const KDB_PATH& path, const KDB_FILE& file) const override;
    bool write_model_to_file(KDB_MODEL* model, const KDB_FILE& file, bool flag) const override;

  protected:
    DBCM_MODEL_HANDLER_BASE(std::string type, std::string extension)
        : m_type(std::move(type)), m_extension(std::move(extension)) {}

  private:
    std::string m_type;
    std::string m_extension;
};

class DBCM_MODEL_HANDLER : public DBCM_MODEL_HANDLER_BASE {
  public:
    DBCM_MODEL_HANDLER() : DBCM_MODEL_HANDLER_BASE(DBCM_MODEL::s_model_type_string, "dbcm") {}
    KDB_MODEL* create_new_model(const KDB_PATH& path) const override { return new DBCM_MODEL(path); }
};

class DBCM_CHIPX_MODEL_HANDLER : public DBCM_MODEL_HANDLER_BASE {
  public:
    DBCM_CHIPX_MODEL_HANDLER() : DBCM_MODEL_HANDLER_BASE(DBCM_CHIPX_MODEL::s_model_type_string, "chipx") {}
    KDB_MODEL* create_new_model(const KDB_PATH& path) const override { return new DBCM_CHIPX_MODEL(path); }
};

class DBCM_DEVICE_MODEL_HANDLER : public DBCM_MODEL_HANDLER_BASE {
  public:
    DBCM_DEVICE_MODEL_HANDLER()
        : DBCM_MODEL_HANDLER_BASE(DBCM_DEVICE_MODEL::s_model_type_string, "dbcmdev") {}
    KDB_MODEL* create_new_model(const KDB_PATH& path) const override { return new DBCM_DEVICE_MODEL(path); }
};
