#include "devstore_dbcm.h"

#include <memory>

namespace {
constexpr unsigned k_dbcm_format = 1;
}

const std::string DBCM_MODEL::s_model_type_string = "dbcm";
const std::string DBCM_CHIPX_MODEL::s_model_type_string = "dbcm_chipx";
const std::string DBCM_DEVICE_MODEL::s_model_type_string = "dbcm_device";

KDB_MODEL* DBCM_MODEL_HANDLER_BASE::read_model_from_file(const KDB_PATH& path, const KDB_FILE& file) const {
    PDB_SEGMENT segment(pdb_read_frame(file.fullpath(), m_type, k_dbcm_format), file.fullpath());
    std::unique_ptr<KDB_MODEL> model(create_new_model(path));
    auto& settings = static_cast<DBCM_MODEL&>(*model).get_settings();
    const uint64_t count = segment.read_collection_begin(2 * sizeof(uint64_t));
    for (uint64_t i = 0; i < count; ++i) {
        std::string name = segment.read_string();
        settings[name] = segment.read_string();
    }
    segment.read_collection_end();
    if (segment.remaining() != 0)
        segment.raise_corrupt("unread bytes after the settings");
    return model.release();
}

bool DBCM_MODEL_HANDLER_BASE::write_model_to_file(KDB_MODEL* model, const KDB_FILE& file, bool) const {
    auto* dbcm = dynamic_cast<DBCM_MODEL*>(model);
    if (dbcm == nullptr || dbcm->get_type() != m_type)
        return false;
    PDB_SEGMENT segment;
    segment.begin_collection(dbcm->get_settings().size());
    for (const auto& [name, value] : dbcm->get_settings()) {
        segment.write_string(name);
        segment.write_string(value);
    }
    segment.end_collection();
    pdb_write_frame(file.fullpath(), m_type, k_dbcm_format, segment.data());
    return true;
}
