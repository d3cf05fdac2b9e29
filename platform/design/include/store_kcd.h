// Compiler data store: the SDC files and the source files that travel with a design in the design
// database, and the metadata state of an exported partition.
//
// Stand-in model: both models are ordered tables of file name -> file text, stored as one file of
// the model's kind. A source file added by path is stored under its file name; a different file of
// the same name already stored gets "_<n>" before its extension (the first n from 1 that is free).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core_fio.h"
#include "core_thr.h"
#include "store_kdb.h"

// The SDC model ("SDC RamDisk") of a partition state: file texts under their contextual absolute
// paths, the paths made absolute against the open project's directory and simplified lexically ("/" and
// "\\" both separate). Its operations are for the constraint-file code only, under the model's mutex.
class KHD_SDC_DATABASE_MODEL : public KDB_MODEL {
  public:
    static const std::string s_model_type_string;  // "sdc_database"
    // While on, models are written with their paths and empty texts (an export that leaves the files
    // out).
    static bool s_hide_files_for_exporting;
    explicit KHD_SDC_DATABASE_MODEL(const KDB_PATH& path);
    ~KHD_SDC_DATABASE_MODEL() override;

    std::map<std::string, std::string>& get_files() { return m_table; }
    const std::map<std::string, std::string>& get_files() const { return m_table; }
    THR_MUTEX* get_mutex() const { return m_mutex; }

  private:
    friend class KHD_SDC_DIR_MODEL_UTILS;
    friend class KHD_TCL_FILESYSTEM_MGR;
    friend class KHD_SDC_DATABASE_MODEL_HANDLER;
    // Reads the file at the path into the model; false when it cannot be read.
    bool add_file(const std::string& path);
    bool file_exists(const std::string& path) const;
    // The text of the file at the path; "" for a path the model does not hold.
    std::string get_file_contents(const std::string& path) const;
    std::vector<std::string> get_sdc_filepaths() const;
    // The path in the model's context; nothing for an empty path or one that climbs above the root.
    std::optional<std::string> convert_path_to_contextual_absolute_path(const std::string& path) const;
    // With true, drops every file.
    void reset_model(bool drop_files);
    // The path's components, split at "/" and "\\", empty ones dropped.
    static std::vector<std::string> split_path(const std::string& path);

    std::map<std::string, std::string> m_table;
    THR_MUTEX* m_mutex;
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

// What an export asks to travel beside a partition: the product-metadata options (each at most once,
// iterated in ascending value) and the User Metadata configuration file.
//
// Stand-in texts: the metadata directory model is "kdb_metadata"; the defaults read "Unknown". The
// User Metadata expressions are searched anywhere in a token (ECMAScript, also valid Perl syntax): a
// file token ends neither in "/" nor in "..."; a directory token ends in "..."; the forbidden sequence
// is a "." or ".." component ("/" or "\\" separated), which "..." is not. The default destination
// "user/..." is a relative directory token without a forbidden component.
class KHD_METADATA_STATE {
  public:
    // Product-metadata options; a name is also the base name of the option's XML file.
    struct KORVANE_METADATA_BASE {
        enum ENUM : int32_t {
            PROJECT_INFORMATION = 0,
            RESOURCE_UTILIZATION = 1,
        };
        static constexpr int32_t s_count = 2;
        static const char* const s_names[s_count];  // "project_information", "resource_utilization"
    };
    enum EXPORT_FLOW : int { EXPORT_FLOW_DESIGN = 0, EXPORT_FLOW_PARTITION = 1 };
    enum FILE_TYPE : int { FILE_TYPE_FILE = 0, FILE_TYPE_DIRECTORY = 1 };

    static const std::string MODEL_NAME;
    static const std::string DEFAULT_REVISION_TYPE;
    static const std::string DEFAULT_FAMILY_NAME;
    static const std::string DEFAULT_DEVICE_NAME;
    static const std::string USER_METADATA_FILE_RE;
    static const std::string USER_METADATA_DIRECTORY_RE;
    static const std::string USER_METADATA_PATH_ILLEGAL_RE;
    static const std::string DEFAULT_USER_METADATA_DESTINATION;

    KHD_METADATA_STATE() = default;
    virtual ~KHD_METADATA_STATE();

    // A second addition of the same option changes nothing.
    void add_korvane_metadata_option(KORVANE_METADATA_BASE::ENUM option) { m_options.insert(option); }
    const std::set<KORVANE_METADATA_BASE::ENUM>& get_korvane_metadata_options() const { return m_options; }
    void set_user_metadata_path(const FIO_PATH& path) { m_user_metadata_path = path; }
    const std::optional<FIO_PATH>& get_user_metadata_path() const { return m_user_metadata_path; }

  private:
    std::set<KORVANE_METADATA_BASE::ENUM> m_options;
    std::optional<FIO_PATH> m_user_metadata_path;
};

class KHD_METADATA_EXPERT {
  public:
    // The options the texts name, in order of first mention: each text holds names separated by ","
    // (blanks around a name ignored, empty names skipped), matched ignoring case. A name that is no
    // option is left out and, when unknown is given, appended to it.
    static std::vector<KHD_METADATA_STATE::KORVANE_METADATA_BASE::ENUM> parse_korvane_metadata_options(
        const std::vector<std::string>& texts, std::vector<std::string>* unknown = nullptr);
};
