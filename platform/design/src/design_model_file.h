// Files of the design group's simple models: an ordered name -> text table stored as one archive
// frame of the model's kind.
#pragma once

#include <map>
#include <string>

using DSN_TEXT_TABLE = std::map<std::string, std::string>;

// Replaces the file. Archive errors pass on as KORVANE_EXCEPTION.
void dsn_write_text_table(const std::string& file, const std::string& kind, const DSN_TEXT_TABLE& table);
// Archive errors (missing, corrupted, newer format) pass on as KORVANE_EXCEPTION.
DSN_TEXT_TABLE dsn_read_text_table(const std::string& file, const std::string& kind);

#include <memory>

#include "store_kdb.h"

// Handler bodies for a model class M with a constructor from its path and a table accessor.
template <class M, DSN_TEXT_TABLE& (M::*TABLE)()>
KDB_MODEL* dsn_read_table_model(const KDB_PATH& path, const KDB_FILE& file, const std::string& kind) {
    auto model = std::make_unique<M>(path);
    ((*model).*TABLE)() = dsn_read_text_table(file.fullpath(), kind);
    return model.release();
}

template <class M, DSN_TEXT_TABLE& (M::*TABLE)()>
bool dsn_write_table_model(KDB_MODEL* model, const KDB_FILE& file, const std::string& kind) {
    auto* typed = dynamic_cast<M*>(model);
    if (typed == nullptr)
        return false;
    dsn_write_text_table(file.fullpath(), kind, (typed->*TABLE)());
    return true;
}
