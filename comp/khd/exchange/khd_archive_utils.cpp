// Inspection of design-database archives and of import services, and read-only marks of states.
#include <algorithm>
#include <cctype>
#include <set>

#include "khd_assert.h"
#include "khd_utils_sys.h"

namespace {

// The cast matters because isalnum is undefined for negative values, which a plain char above 127
// can have.
bool is_word_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// The snapshot group of the first match of "_null/_null/_kdb_root/1.0/(\w+)/1/\w+" in the entry
// ("." matches any character but a line feed); false without a match.
bool find_root_snapshot_entry(const std::string& entry, std::string* snapshot) {
    static const std::string head = "_null/_null/_kdb_root/1";
    // A failed candidate resumes the search one character further on, so a later occurrence of the
    // head can still match.
    for (size_t at = entry.find(head); at != std::string::npos; at = entry.find(head, at + 1)) {
        size_t pos = at + head.size();
        // The size test comes first so that the indexing and compare below stay inside the entry.
        if (pos + 3 > entry.size() || entry[pos] == '\n' || entry.compare(pos + 1, 2, "0/") != 0)
            continue;
        pos += 3;
        const size_t name_begin = pos;
        while (pos < entry.size() && is_word_char(entry[pos]))
            ++pos;
        // \w+ backtracks, but "/1/" cannot start inside a run of word characters.
        if (pos == name_begin || entry.compare(pos, 3, "/1/") != 0 || pos + 3 >= entry.size() ||
            !is_word_char(entry[pos + 3]))
            continue;
        *snapshot = entry.substr(name_begin, pos - name_begin);
        // For "_null/_null/_kdb_root/1.0/abc/1/x" the name is "abc"; the text after the matched
        // character is not examined.
        return true;
    }
    return false;
}

}  // namespace

namespace KHD_UTILS {

// Names are gathered in a set first, so a snapshot found in many entries is parsed once. The
// result is empty when no entry matches.
std::optional<KHD_SNAPSHOT> get_latest_snapshot_in_archive(const std::list<std::string>& entries) {
    std::set<std::string> names;
    for (const std::string& entry : entries) {
        std::string name;
        if (find_root_snapshot_entry(entry, &name))
            names.insert(name);
    }
    std::optional<KHD_SNAPSHOT> latest;
    for (const std::string& name : names) {
        std::optional<KHD_SNAPSHOT> snapshot = khd_parse_snapshot_name(name);
        // One name that does not parse voids the whole result, even if other names gave a
        // snapshot.
        if (!snapshot)
            return std::nullopt;
        if (!latest || *latest < *snapshot)
            latest = snapshot;
    }
    return latest;
}

// The extension must equal "hdbx" exactly; an empty list gives false.
bool has_hdbx_file(const std::list<std::string>& entries) {
    return std::any_of(entries.begin(), entries.end(),
                       [](const std::string& entry) { return FIO_PATH(entry).extension() == "hdbx"; });
}

// One listed path named like the design is enough for true.
bool import_service_holds_full_design(KDB_SERVICE* import_service) {
    KHD_ASSERT(import_service);
    const std::vector<KDB_PATH> paths = import_service->list_paths(KDB_PATH(), false, 2);
    const std::string& design_name = import_service->get_design_name();
    return std::any_of(paths.begin(), paths.end(),
                       [&](const KDB_PATH& path) { return path.get_name() == design_name; });
}

// Models with the cache trait are set writable whatever read_only says; the others follow the
// argument.
void set_read_only_status(KDB_STATE& state, bool read_only) {
    for (KDB_MODEL* model : state.get_models())
        model->set_read_only(model->get_header().get_trait() == KDB_MODEL_TRAIT_CACHE ? false : read_only);
}

}  // namespace KHD_UTILS
