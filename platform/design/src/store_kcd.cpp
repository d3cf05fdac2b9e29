/*
 * Stores the text of constraint and source files inside design models, and parses the names of
 * metadata options. Both models load and save their tables through the shared table helpers, but
 * key them differently: the SDC model uses a normalised absolute path, while the source model uses
 * a bare file name made unique by a suffix. SDC lookups and additions go through the same path
 * conversion, so different spellings of one path meet at one entry.
 */
#include "store_kcd.h"
#include "core_fio.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "design_model_file.h"
#include "store_acf.h"

const std::string KHD_SDC_DATABASE_MODEL::s_model_type_string = "sdc_database";
// Being static, this flag affects each SDC model written while it is set; the in-memory text stays
// as it is.
bool KHD_SDC_DATABASE_MODEL::s_hide_files_for_exporting = false;

KHD_SDC_DATABASE_MODEL::KHD_SDC_DATABASE_MODEL(const KDB_PATH& path)
    : KDB_MODEL(path, s_model_type_string), m_mutex(thr_mutex_create()) {}

KHD_SDC_DATABASE_MODEL::~KHD_SDC_DATABASE_MODEL() {
    thr_mutex_destroy(m_mutex);
}

// Both slash styles separate parts, and empty parts are dropped, so "/a//b/" gives "a" and "b".
// The leading slash is lost too, so a caller must test for an absolute path before splitting.
std::vector<std::string> KHD_SDC_DATABASE_MODEL::split_path(const std::string& path) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : path) {
        if (c == '/' || c == '\\') {
            if (!part.empty())
                parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty())
        parts.push_back(part);
    return parts;
}

// Works on the text alone, without resolving symbolic links or requiring the file to exist. A
// relative path is placed under the project path: with project "/p/q", "../a/./b.sdc" becomes
// "/p/a/b.sdc". An empty path, or one that climbs above the root, gives no result.
std::optional<std::string> KHD_SDC_DATABASE_MODEL::convert_path_to_contextual_absolute_path(
    const std::string& path) const {
    if (path.empty())
        return std::nullopt;
    std::vector<std::string> parts;
    if (path[0] != '/' && path[0] != '\\')
        parts = split_path(ACF_MANAGER::get_acf_manager()->get_project_path());
    std::vector<std::string> result;
    for (std::vector<std::string> more = split_path(path); const std::string& part : more)
        parts.push_back(part);
    for (const std::string& part : parts) {
        if (part == ".")
            continue;
        if (part == "..") {
            if (result.empty())
                return std::nullopt;
            // Parts are handled left to right, so ".." removes the nearest part kept so far,
            // including one that came from the project path.
            result.pop_back();
            continue;
        }
        result.push_back(part);
    }
    std::string text;
    for (const std::string& part : result)
        text += "/" + part;
    // With no parts left, as for "/" or "/a/..", the result is the root and not an empty key.
    return text.empty() ? std::string("/") : text;
}

bool KHD_SDC_DATABASE_MODEL::add_file(const std::string& path) {
    const std::optional<std::string> key = convert_path_to_contextual_absolute_path(path);
    if (!key || std::filesystem::is_directory(path))
        return false;
    std::string text;
    if (!fio_read_file(path, text))
        return false;
    // Reached only after a successful read, so a failed add keeps the earlier text. Adding the
    // same path again replaces its text.
    m_table[*key] = std::move(text);
    return true;
}

bool KHD_SDC_DATABASE_MODEL::file_exists(const std::string& path) const {
    const std::optional<std::string> key = convert_path_to_contextual_absolute_path(path);
    return key && m_table.count(*key) != 0;
}

// An unknown path and a stored empty file both give an empty string; file_exists tells them apart.
std::string KHD_SDC_DATABASE_MODEL::get_file_contents(const std::string& path) const {
    const std::optional<std::string> key = convert_path_to_contextual_absolute_path(path);
    auto it = key ? m_table.find(*key) : m_table.end();
    return it == m_table.end() ? std::string() : it->second;
}

std::vector<std::string> KHD_SDC_DATABASE_MODEL::get_sdc_filepaths() const {
    std::vector<std::string> paths;
    paths.reserve(m_table.size());
    for (const auto& [path, text] : m_table)
        paths.push_back(path);
    return paths;
}

// Passing false leaves the stored files in place.
void KHD_SDC_DATABASE_MODEL::reset_model(bool drop_files) {
    if (drop_files)
        m_table.clear();
}

std::string KHD_SDC_DATABASE_MODEL_HANDLER::name_of_handled_type() const {
    return KHD_SDC_DATABASE_MODEL::s_model_type_string;
}

std::string KHD_SDC_DATABASE_MODEL_HANDLER::get_type_extension() const {
    return "sdcdb";
}

KDB_MODEL* KHD_SDC_DATABASE_MODEL_HANDLER::create_new_model(const KDB_PATH& path) const {
    return new KHD_SDC_DATABASE_MODEL(path);
}

KDB_MODEL* KHD_SDC_DATABASE_MODEL_HANDLER::read_model_from_file(const KDB_PATH& path,
                                                                const KDB_FILE& file) const {
    return dsn_read_table_model<KHD_SDC_DATABASE_MODEL, &KHD_SDC_DATABASE_MODEL::get_files>(
        path, file, KHD_SDC_DATABASE_MODEL::s_model_type_string);
}

bool KHD_SDC_DATABASE_MODEL_HANDLER::write_model_to_file(KDB_MODEL* model, const KDB_FILE& file, bool) const {
    // A model of another type makes the cast null and falls through to the ordinary write below.
    if (auto* sdc = dynamic_cast<KHD_SDC_DATABASE_MODEL*>(model);
        sdc && KHD_SDC_DATABASE_MODEL::s_hide_files_for_exporting) {
        // A temporary model carries the same paths with empty texts, so the written table still
        // lists the files while the live model keeps its contents.
        KHD_SDC_DATABASE_MODEL hidden(sdc->get_path());
        for (const auto& [path, text] : sdc->get_files())
            hidden.get_files().emplace(path, std::string());
        return dsn_write_table_model<KHD_SDC_DATABASE_MODEL, &KHD_SDC_DATABASE_MODEL::get_files>(
            &hidden, file, KHD_SDC_DATABASE_MODEL::s_model_type_string);
    }
    return dsn_write_table_model<KHD_SDC_DATABASE_MODEL, &KHD_SDC_DATABASE_MODEL::get_files>(
        model, file, KHD_SDC_DATABASE_MODEL::s_model_type_string);
}

const std::string KHD_SOURCE_DATABASE_MODEL::s_model_type_string = "source_database";
const std::string KHD_SOURCE_DATABASE_MODEL::s_hssi_dynamic_reconfig_model_name = "hssi_dynamic_reconfig";

// Returns the name the text is stored under, which may differ from the file's own name, so callers
// must keep it. If "top.v" is taken by different text, "top_1.v" is tried, then "top_2.v".
// Directories are not part of the name, so same-named files from different places compete for it.
std::optional<std::string> KHD_SOURCE_DATABASE_MODEL::add_file(const std::string& path) {
    std::string bytes;
    if (!fio_read_file(path, bytes))
        return std::nullopt;
    std::ostringstream text;
    text << bytes;
    const std::filesystem::path file(path);
    const std::string stem = file.stem().string();
    const std::string extension = file.extension().string();
    std::string name = file.filename().string();
    for (int n = 1;; ++n) {
        const auto it = m_table.find(name);
        if (it == m_table.end()) {
            m_table.emplace(name, text.str());
            return name;
        }
        // Identical text under a candidate name is reused, so adding an unchanged file twice makes
        // no second entry.
        if (it->second == text.str())
            return name;
        // The suffix is built from the original stem each time, giving "top_2.v" and not
        // "top_1_2.v".
        name = stem + "_" + std::to_string(n) + extension;
    }
}

std::string KHD_SOURCE_DATABASE_MODEL_HANDLER::name_of_handled_type() const {
    return KHD_SOURCE_DATABASE_MODEL::s_model_type_string;
}

std::string KHD_SOURCE_DATABASE_MODEL_HANDLER::get_type_extension() const {
    return "srcdb";
}

KDB_MODEL* KHD_SOURCE_DATABASE_MODEL_HANDLER::create_new_model(const KDB_PATH& path) const {
    return new KHD_SOURCE_DATABASE_MODEL(path);
}

KDB_MODEL* KHD_SOURCE_DATABASE_MODEL_HANDLER::read_model_from_file(const KDB_PATH& path,
                                                                   const KDB_FILE& file) const {
    return dsn_read_table_model<KHD_SOURCE_DATABASE_MODEL, &KHD_SOURCE_DATABASE_MODEL::get_files>(
        path, file, KHD_SOURCE_DATABASE_MODEL::s_model_type_string);
}

bool KHD_SOURCE_DATABASE_MODEL_HANDLER::write_model_to_file(KDB_MODEL* model, const KDB_FILE& file,
                                                            bool) const {
    return dsn_write_table_model<KHD_SOURCE_DATABASE_MODEL, &KHD_SOURCE_DATABASE_MODEL::get_files>(
        model, file, KHD_SOURCE_DATABASE_MODEL::s_model_type_string);
}

// The parser casts an index in this array straight to ENUM, so the order here must match the
// enumerators. Entries must be lower case, because input is lowered before comparison.
const char* const KHD_METADATA_STATE::KORVANE_METADATA_BASE::s_names[s_count] = {"project_information",
                                                                                 "resource_utilization"};
const std::string KHD_METADATA_STATE::MODEL_NAME = "kdb_metadata";
const std::string KHD_METADATA_STATE::DEFAULT_REVISION_TYPE = "Unknown";
const std::string KHD_METADATA_STATE::DEFAULT_FAMILY_NAME = "Unknown";
const std::string KHD_METADATA_STATE::DEFAULT_DEVICE_NAME = "Unknown";
// Matches non-empty text that ends in neither "/" nor "...": "a/b.txt" passes, "a/" and "a/..." do
// not.
const std::string KHD_METADATA_STATE::USER_METADATA_FILE_RE = "^(?!.*(/|\\.\\.\\.)$).+$";
const std::string KHD_METADATA_STATE::USER_METADATA_DIRECTORY_RE = "\\.\\.\\.$";
// Finds "." or ".." standing as a whole path component, with either slash style. "a/../b" matches,
// while "a/..." does not, so the trailing "..." directory form stays usable.
const std::string KHD_METADATA_STATE::USER_METADATA_PATH_ILLEGAL_RE = "(^|[/\\\\])\\.\\.?([/\\\\]|$)";
const std::string KHD_METADATA_STATE::DEFAULT_USER_METADATA_DESTINATION = "user/...";

KHD_METADATA_STATE::~KHD_METADATA_STATE() = default;

// Each text may hold several comma-separated names, matched without regard to case. For
// "Project_Information, foo,,project_information" the result holds one option and unknown receives
// "foo". The unknown list may be null, in which case unrecognised names are dropped; otherwise it
// is appended to, not cleared.
std::vector<KHD_METADATA_STATE::KORVANE_METADATA_BASE::ENUM>
KHD_METADATA_EXPERT::parse_korvane_metadata_options(const std::vector<std::string>& texts,
                                                    std::vector<std::string>* unknown) {
    using BASE = KHD_METADATA_STATE::KORVANE_METADATA_BASE;
    const auto lower = [](std::string text) {
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return text;
    };
    std::vector<BASE::ENUM> options;
    for (const std::string& text : texts) {
        std::stringstream names(text);
        std::string name;
        while (std::getline(names, name, ',')) {
            // Empty or blank pieces, such as those between two commas, are skipped and not
            // reported as unknown.
            const size_t first = name.find_first_not_of(" \t");
            if (first == std::string::npos)
                continue;
            // For " ab " the first and last kept positions are 1 and 2, giving length 2. The last
            // search cannot fail, since a non-blank character was already found.
            name = name.substr(first, name.find_last_not_of(" \t") - first + 1);
            const std::string key = lower(name);
            const auto* found = std::find_if(std::begin(BASE::s_names), std::end(BASE::s_names),
                                             [&](const char* option) { return key == option; });
            if (found == std::end(BASE::s_names)) {
                if (unknown != nullptr)
                    unknown->push_back(name);
                continue;
            }
            const auto option = static_cast<BASE::ENUM>(found - std::begin(BASE::s_names));
            // Repeats are dropped across all texts, and options keep the order in which they first
            // appear.
            if (std::find(options.begin(), options.end(), option) == options.end())
                options.push_back(option);
        }
    }
    return options;
}
