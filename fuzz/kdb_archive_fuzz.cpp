// libFuzzer target: bytes through the partition database archive reader and a restore into a fresh
// temporary folder. Nothing may be written outside that folder, and nothing may crash.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "store_kdb_archive.h"

namespace {

const std::string& fuzz_root() {
    static const std::string root = [] {
        std::string base = std::filesystem::temp_directory_path().string() + "/kdb_archive_fuzz." +
                           std::to_string(::getpid());
        std::filesystem::create_directories(base);
        return base;
    }();
    return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::vector<KDB_ARCHIVE_ENTRY> entries;
    kdb_archive_read(bytes, entries, true);
    for (const KDB_ARCHIVE_ENTRY& entry : entries)
        kdb_archive_name_is_safe(entry.name);

    const std::string folder = fuzz_root() + "/in";
    std::filesystem::create_directories(folder);
    kdb_archive_restore_bytes(bytes, folder, "(?!([^/]+/){6}(kdb_metadata\\.kdir|\\.temp/kdb_metadata/)).*");
    // Only the restore folder may hold anything.
    for (const auto& entry : std::filesystem::directory_iterator(fuzz_root()))
        if (entry.path().filename() != "in")
            std::abort();
    std::filesystem::remove_all(folder);
    return 0;
}
