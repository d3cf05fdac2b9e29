#include "store_rdb.h"

#include <memory>
#include <mutex>

namespace {

constexpr unsigned k_rdb_format = 1;

struct RDB_PATH_RECORD {
    std::mutex mutex;
    KDB_PATH path;
};

RDB_PATH_RECORD& rdb_path_record() {
    static RDB_PATH_RECORD record;
    return record;
}

}  // namespace

void RDB_REPORT::set_kdb_path(const KDB_PATH& path) {
    std::lock_guard<std::mutex> lock(rdb_path_record().mutex);
    rdb_path_record().path = path;
}

KDB_PATH RDB_REPORT::get_kdb_path() {
    std::lock_guard<std::mutex> lock(rdb_path_record().mutex);
    return rdb_path_record().path;
}

KDB_PATH RDB_REPORT::get_kdb_path(const std::string& revision, const RDB_REPORT_TYPE& type) {
    KDB_PATH path = get_kdb_path();
    if (!revision.empty())
        path.set(KDB_PATH::LIBRARY, revision);
    if (path.get_snapshot().empty())
        path.set_snapshot("_all");
    std::string model = "report_" + std::to_string(type.label);
    if (type.snapshot != 0)
        model += "_" + std::to_string(type.snapshot);
    path.set_model(model);
    return path;
}

const std::string RDB_MODEL::s_model_type_string = "rdb";

std::string RDB_MODEL_HANDLER::name_of_handled_type() const {
    return RDB_MODEL::s_model_type_string;
}

std::string RDB_MODEL_HANDLER::get_type_extension() const {
    return "rdb";
}

KDB_MODEL* RDB_MODEL_HANDLER::create_new_model(const KDB_PATH& path) const {
    return new RDB_MODEL(path);
}

KDB_MODEL* RDB_MODEL_HANDLER::read_model_from_file(const KDB_PATH& path, const KDB_FILE& file) const {
    PDB_SEGMENT segment(pdb_read_frame(file.fullpath(), RDB_MODEL::s_model_type_string, k_rdb_format),
                        file.fullpath());
    auto model = std::make_unique<RDB_MODEL>(path);
    const uint64_t count = segment.read_collection_begin(2 * sizeof(uint64_t));
    for (uint64_t i = 0; i < count; ++i) {
        std::string name = segment.read_string();
        model->get_panels()[name] = segment.read_string();
    }
    segment.read_collection_end();
    if (segment.remaining() != 0)
        segment.raise_corrupt("unread bytes after the panels");
    return model.release();
}

bool RDB_MODEL_HANDLER::write_model_to_file(KDB_MODEL* model, const KDB_FILE& file, bool) const {
    auto* rdb = dynamic_cast<RDB_MODEL*>(model);
    if (rdb == nullptr)
        return false;
    PDB_SEGMENT segment;
    segment.begin_collection(rdb->get_panels().size());
    for (const auto& [name, text] : rdb->get_panels()) {
        segment.write_string(name);
        segment.write_string(text);
    }
    segment.end_collection();
    pdb_write_frame(file.fullpath(), RDB_MODEL::s_model_type_string, k_rdb_format, segment.data());
    return true;
}
