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

// ---- texts and tables ----

#define RDB_TEXT(name, text) const char* const name = text;
#include "store_rdb_texts.def"
#undef RDB_TEXT

RDB_TABLE_OBJECT::~RDB_TABLE_OBJECT() {
    for (RDB_TABLE_ROW* row : m_rows) {
        for (RDB_TABLE_ELEMENT* cell : *row)
            delete cell;
        delete row;
    }
}

void RDB_TABLE_OBJECT::add_row(RDB_TABLE_ROW* row) {
    if (row != nullptr)
        m_rows.push_back(row);
}

std::string RDB_TABLE_OBJECT::get_cell_string(size_t row, size_t column) const {
    const RDB_TABLE_ROW& cells = get_row(row);
    return column < cells.size() && cells[column] != nullptr ? cells[column]->get_string() : std::string();
}

int RDB_TABLE_OBJECT::find_col_index(const std::string& title) const {
    if (m_rows.empty())
        return -1;
    const RDB_TABLE_ROW& heads = *m_rows.front();
    for (size_t i = 0; i < heads.size(); ++i) {
        if (heads[i] != nullptr && heads[i]->get_string() == title)
            return static_cast<int>(i);
    }
    return -1;
}

RDB_TABLE_OBJECT* rdb_create_table(const std::string& name) {
    return new RDB_TABLE_OBJECT(name);
}

RDB_TABLE_ROW* rdb_create_row(const std::vector<std::string>& texts) {
    auto* row = new RDB_TABLE_ROW();
    row->reserve(texts.size());
    for (const std::string& text : texts)
        row->push_back(new RDB_TABLE_STRING_ELEMENT(text));
    return row;
}
