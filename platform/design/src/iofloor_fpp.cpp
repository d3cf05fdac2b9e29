/*
 * Connects the placement state model to the database layer: the handler names the type, creates
 * models and moves their location table to and from files through the shared text table helpers.
 * It also keeps the database service and state it was last given, in one process-wide binding.
 */
#include "iofloor_fpp.h"

#include "design_model_file.h"

const std::string FPP_PLACEMENT_STATE_MODEL::s_model_type_string = "fpp_placement_state";

std::string FPP_PLACEMENT_STATE_MODEL_HANDLER::name_of_handled_type() const {
    return FPP_PLACEMENT_STATE_MODEL::s_model_type_string;
}

std::string FPP_PLACEMENT_STATE_MODEL_HANDLER::get_type_extension() const {
    return "fpp";
}

KDB_MODEL* FPP_PLACEMENT_STATE_MODEL_HANDLER::create_new_model(const KDB_PATH& path) const {
    return new FPP_PLACEMENT_STATE_MODEL(path);
}

KDB_MODEL* FPP_PLACEMENT_STATE_MODEL_HANDLER::read_model_from_file(const KDB_PATH& path,
                                                                   const KDB_FILE& file) const {
    // There is no test for a missing file here; the archive error passes on to the caller instead
    // of a null model being returned.
    return dsn_read_table_model<FPP_PLACEMENT_STATE_MODEL, &FPP_PLACEMENT_STATE_MODEL::get_locations>(
        path, file, FPP_PLACEMENT_STATE_MODEL::s_model_type_string);
}

bool FPP_PLACEMENT_STATE_MODEL_HANDLER::write_model_to_file(KDB_MODEL* model, const KDB_FILE& file,
                                                            bool) const {
    return dsn_write_table_model<FPP_PLACEMENT_STATE_MODEL, &FPP_PLACEMENT_STATE_MODEL::get_locations>(
        model, file, FPP_PLACEMENT_STATE_MODEL::s_model_type_string);
}

namespace {
struct FPP_BINDING {
    KDB_SERVICE* service = nullptr;
    KDB_STATE* state = nullptr;
};
// Built on first use and shared by all handlers. Both pointers are null until set, and the setters
// replace them without deleting the old object.
FPP_BINDING& fpp_binding() {
    static FPP_BINDING binding;
    return binding;
}
}  // namespace

void FPP_PLACEMENT_STATE_MODEL_HANDLER::set_kdb_service(KDB_SERVICE* service) {
    fpp_binding().service = service;
}

KDB_SERVICE* FPP_PLACEMENT_STATE_MODEL_HANDLER::get_kdb_service() {
    return fpp_binding().service;
}

void FPP_PLACEMENT_STATE_MODEL_HANDLER::set_kdb_state(KDB_STATE* state) {
    fpp_binding().state = state;
}

KDB_STATE* FPP_PLACEMENT_STATE_MODEL_HANDLER::get_kdb_state() {
    return fpp_binding().state;
}
