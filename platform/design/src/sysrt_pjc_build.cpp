/*
 * Compares the first line of "build.txt" in a project's database folder with the running version
 * and returns it when they differ.
 */
#include <filesystem>
#include <fstream>

#include "core_fio.h"
#include "core_gen.h"
#include "core_verno.h"
#include "sysrt_pjc.h"

std::string pjc_has_databases_from_different_build(const std::string& project_path,
                                                   const std::string& /*revision*/) {
    std::error_code ec;
    std::filesystem::path directory(project_path);
    if (!std::filesystem::is_directory(directory, ec))
        directory = directory.parent_path();
    FIO_INPUT_FILE stamp((directory / GEN_KDB_DIR_NAME / "build.txt").string());
    std::string version;
    // A missing or empty stamp also gives an empty result, so that result does not prove a match.
    if (!stamp.open() || !std::getline(stamp.stream(), version) || version.empty() ||
        version == ver_get_full_version())
        return {};
    return version;
}
