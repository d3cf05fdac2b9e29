#include "store_kcd.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "design_model_file.h"

const std::string KHD_SDC_DATABASE_MODEL::s_model_type_string = "sdc_database";

std::string KHD_SDC_DATABASE_MODEL_HANDLER::name_of_handled_type() const {
    return KHD_SDC_DATABASE_MODEL::s_model_type_string;
}

std::string KHD_SDC_DATABASE_MODEL_HANDLER::get_type_extension() const {
    return "sdcdb";
}

KDB_MODEL* KHD_SDC_DATABASE_MODEL_HANDLER::create_new_model(const KDB_PATH& path) const {
    return new KHD_SDC_DATABASE_MODEL(path);
}

KDB_MODEL* KHD_SDC_DATABASE_MODEL_HANDLER::read_model_from_file(const KDB_PATH& path,
                                                                const KDB_FILE& file) const {
    return dsn_read_table_model<KHD_SDC_DATABASE_MODEL, &KHD_SDC_DATABASE_MODEL::get_files>(
        path, file, KHD_SDC_DATABASE_MODEL::s_model_type_string);
}

bool KHD_SDC_DATABASE_MODEL_HANDLER::write_model_to_file(KDB_MODEL* model, const KDB_FILE& file, bool) const {
    return dsn_write_table_model<KHD_SDC_DATABASE_MODEL, &KHD_SDC_DATABASE_MODEL::get_files>(
        model, file, KHD_SDC_DATABASE_MODEL::s_model_type_string);
}

const std::string KHD_SOURCE_DATABASE_MODEL::s_model_type_string = "source_database";
const std::string KHD_SOURCE_DATABASE_MODEL::s_hssi_dynamic_reconfig_model_name = "hssi_dynamic_reconfig";

std::optional<std::string> KHD_SOURCE_DATABASE_MODEL::add_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in || std::filesystem::is_directory(path))
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad())
        return std::nullopt;
    const std::filesystem::path file(path);
    const std::string stem = file.stem().string();
    const std::string extension = file.extension().string();
    std::string name = file.filename().string();
    for (int n = 1;; ++n) {
        const auto it = m_table.find(name);
        if (it == m_table.end()) {
            m_table.emplace(name, text.str());
            return name;
        }
        if (it->second == text.str())
            return name;
        name = stem + "_" + std::to_string(n) + extension;
    }
}

std::string KHD_SOURCE_DATABASE_MODEL_HANDLER::name_of_handled_type() const {
    return KHD_SOURCE_DATABASE_MODEL::s_model_type_string;
}

std::string KHD_SOURCE_DATABASE_MODEL_HANDLER::get_type_extension() const {
    return "srcdb";
}

KDB_MODEL* KHD_SOURCE_DATABASE_MODEL_HANDLER::create_new_model(const KDB_PATH& path) const {
    return new KHD_SOURCE_DATABASE_MODEL(path);
}

KDB_MODEL* KHD_SOURCE_DATABASE_MODEL_HANDLER::read_model_from_file(const KDB_PATH& path,
                                                                   const KDB_FILE& file) const {
    return dsn_read_table_model<KHD_SOURCE_DATABASE_MODEL, &KHD_SOURCE_DATABASE_MODEL::get_files>(
        path, file, KHD_SOURCE_DATABASE_MODEL::s_model_type_string);
}

bool KHD_SOURCE_DATABASE_MODEL_HANDLER::write_model_to_file(KDB_MODEL* model, const KDB_FILE& file,
                                                            bool) const {
    return dsn_write_table_model<KHD_SOURCE_DATABASE_MODEL, &KHD_SOURCE_DATABASE_MODEL::get_files>(
        model, file, KHD_SOURCE_DATABASE_MODEL::s_model_type_string);
}
