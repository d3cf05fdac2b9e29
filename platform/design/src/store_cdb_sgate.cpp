#include "store_cdb_sgate.h"

#include "design_model_file.h"

const std::string CDB_SGATE_KDB_MODEL::s_model_type_string = "sgate_netlist";

std::string CDB_SGATE_MODEL_HANDLER::name_of_handled_type() const {
    return CDB_SGATE_KDB_MODEL::s_model_type_string;
}

std::string CDB_SGATE_MODEL_HANDLER::get_type_extension() const {
    return "sgate";
}

KDB_MODEL* CDB_SGATE_MODEL_HANDLER::create_new_model(const KDB_PATH& path) const {
    return new CDB_SGATE_KDB_MODEL(path);
}

KDB_MODEL* CDB_SGATE_MODEL_HANDLER::read_model_from_file(const KDB_PATH& path, const KDB_FILE& file) const {
    return dsn_read_table_model<CDB_SGATE_KDB_MODEL, &CDB_SGATE_KDB_MODEL::get_nodes>(
        path, file, CDB_SGATE_KDB_MODEL::s_model_type_string);
}

bool CDB_SGATE_MODEL_HANDLER::write_model_to_file(KDB_MODEL* model, const KDB_FILE& file, bool) const {
    return dsn_write_table_model<CDB_SGATE_KDB_MODEL, &CDB_SGATE_KDB_MODEL::get_nodes>(
        model, file, CDB_SGATE_KDB_MODEL::s_model_type_string);
}

const std::string CDB_SGATE_RECONSTRUCT_ENTRY_KDB_MODEL::s_model_type_string = "sgate_reconstruct_entry";

std::string CDB_SGATE_RECONSTRUCT_ENTRY_MODEL_HANDLER::name_of_handled_type() const {
    return CDB_SGATE_RECONSTRUCT_ENTRY_KDB_MODEL::s_model_type_string;
}

std::string CDB_SGATE_RECONSTRUCT_ENTRY_MODEL_HANDLER::get_type_extension() const {
    return "sgre";
}

KDB_MODEL* CDB_SGATE_RECONSTRUCT_ENTRY_MODEL_HANDLER::create_new_model(const KDB_PATH& path) const {
    return new CDB_SGATE_RECONSTRUCT_ENTRY_KDB_MODEL(path);
}

KDB_MODEL* CDB_SGATE_RECONSTRUCT_ENTRY_MODEL_HANDLER::read_model_from_file(const KDB_PATH& path,
                                                                           const KDB_FILE& file) const {
    return dsn_read_table_model<CDB_SGATE_RECONSTRUCT_ENTRY_KDB_MODEL,
                                &CDB_SGATE_RECONSTRUCT_ENTRY_KDB_MODEL::get_entries>(
        path, file, CDB_SGATE_RECONSTRUCT_ENTRY_KDB_MODEL::s_model_type_string);
}

bool CDB_SGATE_RECONSTRUCT_ENTRY_MODEL_HANDLER::write_model_to_file(KDB_MODEL* model, const KDB_FILE& file,
                                                                    bool) const {
    return dsn_write_table_model<CDB_SGATE_RECONSTRUCT_ENTRY_KDB_MODEL,
                                 &CDB_SGATE_RECONSTRUCT_ENTRY_KDB_MODEL::get_entries>(
        model, file, CDB_SGATE_RECONSTRUCT_ENTRY_KDB_MODEL::s_model_type_string);
}

const std::string CDB_SGATE_RECONSTRUCT_HDB_INFO_KDB_MODEL::s_model_type_string =
    "sgate_reconstruct_hdb_info";

std::string CDB_SGATE_RECONSTRUCT_HDB_INFO_MODEL_HANDLER::name_of_handled_type() const {
    return CDB_SGATE_RECONSTRUCT_HDB_INFO_KDB_MODEL::s_model_type_string;
}

std::string CDB_SGATE_RECONSTRUCT_HDB_INFO_MODEL_HANDLER::get_type_extension() const {
    return "sgrh";
}

KDB_MODEL* CDB_SGATE_RECONSTRUCT_HDB_INFO_MODEL_HANDLER::create_new_model(const KDB_PATH& path) const {
    return new CDB_SGATE_RECONSTRUCT_HDB_INFO_KDB_MODEL(path);
}

KDB_MODEL* CDB_SGATE_RECONSTRUCT_HDB_INFO_MODEL_HANDLER::read_model_from_file(const KDB_PATH& path,
                                                                              const KDB_FILE& file) const {
    return dsn_read_table_model<CDB_SGATE_RECONSTRUCT_HDB_INFO_KDB_MODEL,
                                &CDB_SGATE_RECONSTRUCT_HDB_INFO_KDB_MODEL::get_entries>(
        path, file, CDB_SGATE_RECONSTRUCT_HDB_INFO_KDB_MODEL::s_model_type_string);
}

bool CDB_SGATE_RECONSTRUCT_HDB_INFO_MODEL_HANDLER::write_model_to_file(KDB_MODEL* model, const KDB_FILE& file,
                                                                       bool) const {
    return dsn_write_table_model<CDB_SGATE_RECONSTRUCT_HDB_INFO_KDB_MODEL,
                                 &CDB_SGATE_RECONSTRUCT_HDB_INFO_KDB_MODEL::get_entries>(
        model, file, CDB_SGATE_RECONSTRUCT_HDB_INFO_KDB_MODEL::s_model_type_string);
}
