#include "store_u2b2_cdb.h"

#include "design_model_file.h"

const std::string U2B2_MAPPING_MODEL::s_model_type_string = "u2b2_mapping";

std::string U2B2_MAPPING_MODEL_HANDLER::name_of_handled_type() const {
    return U2B2_MAPPING_MODEL::s_model_type_string;
}

std::string U2B2_MAPPING_MODEL_HANDLER::get_type_extension() const {
    return "u2b2";
}

KDB_MODEL* U2B2_MAPPING_MODEL_HANDLER::create_new_model(const KDB_PATH& path) const {
    return new U2B2_MAPPING_MODEL(path);
}

KDB_MODEL* U2B2_MAPPING_MODEL_HANDLER::read_model_from_file(const KDB_PATH& path,
                                                            const KDB_FILE& file) const {
    return dsn_read_table_model<U2B2_MAPPING_MODEL, &U2B2_MAPPING_MODEL::get_mappings>(
        path, file, U2B2_MAPPING_MODEL::s_model_type_string);
}

bool U2B2_MAPPING_MODEL_HANDLER::write_model_to_file(KDB_MODEL* model, const KDB_FILE& file, bool) const {
    return dsn_write_table_model<U2B2_MAPPING_MODEL, &U2B2_MAPPING_MODEL::get_mappings>(
        model, file, U2B2_MAPPING_MODEL::s_model_type_string);
}
