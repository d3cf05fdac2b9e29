/*
 * Registers the "idb" model type with the design storage layer and gives read access to global
 * data held in a process-wide database object. The handler supplies the type name, extension and
 * factory, and passes loading and saving to shared table helpers, which reach the model's table
 * through its get_data accessor. The database keeps integer and floating-point values in separate
 * maps.
 */
#include "store_idb.h"

#include "design_model_file.h"

const std::string IDB_MODEL::s_model_type_string = "idb";

std::string IDB_MODEL_HANDLER::name_of_handled_type() const {
    return IDB_MODEL::s_model_type_string;
}

std::string IDB_MODEL_HANDLER::get_type_extension() const {
    return "idb";
}

KDB_MODEL* IDB_MODEL_HANDLER::create_new_model(const KDB_PATH& path) const {
    return new IDB_MODEL(path);
}

KDB_MODEL* IDB_MODEL_HANDLER::read_model_from_file(const KDB_PATH& path, const KDB_FILE& file) const {
    return dsn_read_table_model<IDB_MODEL, &IDB_MODEL::get_data>(path, file, IDB_MODEL::s_model_type_string);
}

bool IDB_MODEL_HANDLER::write_model_to_file(KDB_MODEL* model, const KDB_FILE& file, bool) const {
    return dsn_write_table_model<IDB_MODEL, &IDB_MODEL::get_data>(model, file,
                                                                  IDB_MODEL::s_model_type_string);
}

IDB_DATABASE& IDB_DATABASE::get_instance() {
    // The function-local static is built on the first call, and later calls return the same
    // object.
    static IDB_DATABASE instance;
    return instance;
}

bool IDB_DATABASE::instance_exists() {
    // Calling this builds the singleton if needed, so the result tells whether its service pointer
    // is set.
    return get_instance().m_service != nullptr;
}

// On a miss, value is left untouched, so callers must check the result.
bool IDB_DATABASE::get_global_data(int field, int& value) const {
    auto it = m_ints.find(field);
    if (it == m_ints.end())
        return false;
    value = it->second;
    return true;
}

bool IDB_DATABASE::get_global_data(int field, float& value) const {
    auto it = m_floats.find(field);
    if (it == m_floats.end())
        return false;
    value = it->second;
    return true;
}
