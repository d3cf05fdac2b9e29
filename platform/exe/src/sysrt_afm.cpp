/*
 * Reads an archive's file names into the list, leaving it empty on failure.
 */
#include "sysrt_afm.h"

#include "store_kdb_archive.h"

bool AFM_FILE_INFO_LIST::content(const std::string& archive) {
    m_names.clear();
    std::list<std::string> names;
    if (!kdb_archive_list(archive, names))
        return false;
    m_names = std::move(names);
    return true;
}
