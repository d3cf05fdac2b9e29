/*
 * Implements path text handling and file system operations, plus a small table of known file
 * types. FIO_PATH edits plain text with '/' separators and remembers where the base name ends once
 * a setter has fixed it. The file system functions mostly use the std::filesystem overloads with
 * an error code, so failures come back as false or an empty result. Copies and newly touched files
 * are written through FIO_OUTPUT_FILE and count only after commit, and rename first asks
 * tst_write_point for permission.
 */
#include "core_fio.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "core_tst.h"

namespace fs = std::filesystem;

// A path ending in '/' has an empty filename; tail() skips such slashes.
std::string FIO_PATH::filename() const {
    auto slash = m_text.rfind('/');
    return slash == std::string::npos ? m_text : m_text.substr(slash + 1);
}

// Without a fixed base end, the text after the last dot counts: "a.tar.gz" gives "gz", and
// ".profile" gives none because its only dot comes first. After the setter has joined "tar" and
// "gz", the whole "tar.gz" is the extension.
std::string FIO_PATH::extension() const {
    if (m_base_end != std::string::npos)
        return m_base_end < m_text.size() ? m_text.substr(m_base_end + 1) : std::string();
    std::string name = filename();
    auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return {};
    return name.substr(dot + 1);
}

std::string FIO_PATH::base() const {
    std::string name = filename();
    std::string ext = extension();
    // The extra 1 removes the dot before the extension.
    return ext.empty() ? name : name.substr(0, name.size() - ext.size() - 1);
}

std::string FIO_PATH::no_extension() const {
    if (m_base_end != std::string::npos)
        return m_text.substr(0, m_base_end);
    std::string ext = extension();
    return ext.empty() ? m_text : m_text.substr(0, m_text.size() - ext.size() - 1);
}

// Replaces everything after the last slash, including the old extension. Fixing the base end keeps
// a dot in the new name, as in "v1.2", from being read as the start of an extension.
FIO_PATH& FIO_PATH::base(const std::string& name) {
    const auto slash = m_text.rfind('/');
    m_text = (slash == std::string::npos ? std::string() : m_text.substr(0, slash + 1)) + name;
    m_base_end = m_text.size();
    return *this;
}

// Replaces the extension with up to two pieces. On "out/top.v", ".tar" and "gz" give
// "out/top.tar.gz"; two empty pieces leave "out/top".
FIO_PATH& FIO_PATH::extension(const std::string& first, const std::string& second) {
    const std::string kept = no_extension();
    std::string joined;
    for (const std::string& piece : {first, second}) {
        // Strips leading dots, so "v" and ".v" mean the same. For a piece that is empty or only
        // dots the search gives npos, which min turns into the size, leaving an empty text.
        const std::string text = piece.substr(std::min(piece.find_first_not_of('.'), piece.size()));
        if (!text.empty())
            joined += (joined.empty() ? "" : ".") + text;
    }
    m_text = kept + (joined.empty() ? "" : "." + joined);
    m_base_end = kept.size();
    return *this;
}

FIO_PATH& FIO_PATH::remove_extension() {
    m_text = no_extension();
    m_base_end = m_text.size();
    return *this;
}

std::string FIO_PATH::directory() const {
    auto slash = m_text.rfind('/');
    if (slash == std::string::npos)
        return {};
    // The parent of "/a" is the root; the general case below would return an empty text.
    if (slash == 0)
        return "/";
    return m_text.substr(0, slash);
}

std::string FIO_PATH::tail() const {
    std::string text = m_text;
    // Drops trailing slashes, so "a/b/" gives "b". The size check stops at a lone "/", whose tail
    // is empty.
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    auto slash = text.rfind('/');
    return slash == std::string::npos ? text : text.substr(slash + 1);
}

FIO_PATH& FIO_PATH::cd(const std::string& component) {
    if (component.empty())
        return *this;
    if (!m_text.empty() && m_text.back() != '/')
        m_text += '/';
    m_text += component;
    return *this;
}

// A relative base is itself resolved against the current directory first. An absolute path ignores
// base and is only simplified.
FIO_PATH& FIO_PATH::become_absolute(const std::string& base) {
    if (!is_absolute()) {
        FIO_PATH root(base.empty() ? FIO_FILE_SYSTEM::get_current_directory() : base);
        if (!root.is_absolute())
            root.become_absolute("");
        m_text = root.joined(m_text).fullpath();
    }
    return become_simplified();
}

// Works on the text alone and does not follow links on disk. "/a/./b/../c" becomes "/a/c", and
// "a/.." becomes ".". Empty parts vanish, so doubled and trailing slashes go too.
FIO_PATH& FIO_PATH::become_simplified() {
    if (m_text.empty())
        return *this;
    bool absolute = is_absolute();
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= m_text.size()) {
        size_t end = m_text.find('/', start);
        if (end == std::string::npos)
            end = m_text.size();
        std::string part = m_text.substr(start, end - start);
        if (part == "..") {
            // A ".." removes the part before it. With nothing left to remove, a relative path
            // keeps it, as in "../x", and an absolute one drops it, because the root has no
            // parent.
            if (!parts.empty() && parts.back() != "..")
                parts.pop_back();
            else if (!absolute)
                parts.push_back(part);
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string out = absolute ? "/" : "";
    for (size_t i = 0; i < parts.size(); ++i)
        out += (i ? "/" : "") + parts[i];
    m_text = out.empty() ? "." : out;
    return *this;
}

bool FIO_FILE_SYSTEM::exists(const FIO_PATH& path) {
    std::error_code ec;
    return !path.empty() && fs::exists(path.fullpath(), ec);
}

bool FIO_FILE_SYSTEM::is_directory(const FIO_PATH& path) {
    std::error_code ec;
    return !path.empty() && fs::is_directory(path.fullpath(), ec);
}

bool FIO_FILE_SYSTEM::is_regular_file(const FIO_PATH& path) {
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(path.fullpath(), ec);
}

bool FIO_FILE_SYSTEM::create(const FIO_PATH& directory) {
    std::error_code ec;
    fs::create_directories(directory.fullpath(), ec);
    // create_directories also returns false when the folder already exists, so the answer comes
    // from checking that it is there now.
    return is_directory(directory);
}

// False when there was nothing to remove, unlike remove_if_exists. Neither removes a folder that
// still has content.
bool FIO_FILE_SYSTEM::remove(const FIO_PATH& path) {
    std::error_code ec;
    return fs::remove(path.fullpath(), ec) && !ec;
}

bool FIO_FILE_SYSTEM::remove_if_exists(const FIO_PATH& path) {
    std::error_code ec;
    fs::remove(path.fullpath(), ec);
    return !ec;
}

bool FIO_FILE_SYSTEM::remove_recursively(const FIO_PATH& path) {
    std::error_code ec;
    fs::remove_all(path.fullpath(), ec);
    return !ec;
}

// An existing regular file is left alone, its time included; only a missing one is created, empty.
bool FIO_FILE_SYSTEM::touch(const FIO_PATH& file) {
    if (is_regular_file(file))
        return true;
    FIO_OUTPUT_FILE output(file.fullpath());
    return output.open() && output.commit();
}

bool FIO_FILE_SYSTEM::copy(const FIO_PATH& from, const FIO_PATH& to) {
    return copy(from, to, true, false);
}

// Without replace, the check uses symlink_status, so a link at the target counts as existing even
// when it points to nothing.
bool FIO_FILE_SYSTEM::copy(const FIO_PATH& from, const FIO_PATH& to, bool replace, bool keep_times) {
    std::error_code ec;
    if (!fs::is_regular_file(from.fullpath(), ec) ||
        (!replace && fs::exists(fs::symlink_status(to.fullpath(), ec))))
        return false;
    // Streamed block by block from the source to the target's temporary.
    FIO_INPUT_FILE in(from.fullpath());
    FIO_OUTPUT_FILE out(to.fullpath());
    if (!in.open() || !out.open())
        return false;
    // Inserting an empty buffer sets the stream's fail bit, so an empty source skips this step and
    // is not taken for an error.
    if (in.size() > 0 && !(out.stream() << in.stream().rdbuf()))
        return false;
    if (in.stream().bad() || !out.commit())
        return false;
    // The time is set after commit, when the finished file is at its target path.
    if (keep_times) {
        const fs::file_time_type time = fs::last_write_time(from.fullpath(), ec);
        if (!ec)
            fs::last_write_time(to.fullpath(), time, ec);
    }
    return !ec;
}

// Copies depth first and stops at the first failure; what was copied up to then stays in place.
// Folders already at the target are merged into.
bool FIO_FILE_SYSTEM::copy_dir(const FIO_PATH& from, const FIO_PATH& to, bool replace, bool keep_times) {
    if (!is_directory(from) || !create(to))
        return false;
    for (const std::string& name : list(from)) {
        const FIO_PATH source = from.joined(name);
        const FIO_PATH target = to.joined(name);
        const bool copied = is_directory(source) ? copy_dir(source, target, replace, keep_times)
                                                 : copy(source, target, replace, keep_times);
        if (!copied)
            return false;
    }
    return true;
}

bool FIO_FILE_SYSTEM::rename(const FIO_PATH& from, const FIO_PATH& to) {
    if (!tst_write_point(to.fullpath()))
        return false;
    std::error_code ec;
    fs::rename(from.fullpath(), to.fullpath(), ec);
    return !ec;
}

std::vector<std::string> FIO_FILE_SYSTEM::list(const FIO_PATH& directory) {
    std::vector<std::string> names;
    std::error_code ec;
    if (!fs::is_directory(directory.fullpath(), ec))
        return names;
    for (fs::directory_iterator it(directory.fullpath(), ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    // Directory iteration has no specified order; sorting gives the same result on each run.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<FIO_PATH> FIO_FILE_SYSTEM::list_recursively(const FIO_PATH& directory) {
    std::vector<FIO_PATH> entries;
    for (const std::string& name : list(directory)) {
        FIO_PATH entry = directory.joined(name);
        entries.push_back(entry);
        // Links to folders are listed but not entered, since a link to a parent folder would make
        // the recursion endless. Each folder comes before its content.
        if (is_directory(entry) && !fs::is_symlink(entry.fullpath())) {
            std::vector<FIO_PATH> below = list_recursively(entry);
            entries.insert(entries.end(), below.begin(), below.end());
        }
    }
    return entries;
}

namespace {
bool is_temporary_name(const std::string& name) {
    return name.rfind(".kdb_tmp.", 0) == 0 ||
           (name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0);
}
}  // namespace

// Removes temporary entries at least age_seconds old and returns how many were removed. A folder
// counts as one, whatever it holds. A null pattern accepts each temporary name, otherwise the name
// must contain it.
int FIO_FILE_SYSTEM::remove_temp_files(const FIO_PATH& folder, int age_seconds, const char* pattern) {
    std::error_code ec;
    if (!fs::is_directory(folder.fullpath(), ec))
        return 0;
    auto now = fs::file_time_type::clock::now();
    // Paths are collected first and removed after the walk, so the iterator does not step through
    // entries that are being deleted.
    std::vector<fs::path> doomed;
    for (fs::recursive_directory_iterator it(folder.fullpath(), ec), end; !ec && it != end;
         it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (!is_temporary_name(name) || (pattern != nullptr && name.find(pattern) == std::string::npos))
            continue;
        auto written = fs::last_write_time(it->path(), ec);
        if (ec)
            continue;
        if (now - written >= std::chrono::seconds(age_seconds)) {
            doomed.push_back(it->path());
            if (it->is_directory(ec))
                it.disable_recursion_pending();
        }
    }
    int removed = 0;
    for (const auto& p : doomed)
        if (fs::remove_all(p, ec) > 0 && !ec)
            ++removed;
    return removed;
}

std::string FIO_FILE_SYSTEM::get_current_directory() {
    std::error_code ec;
    return fs::current_path(ec).string();
}

bool FIO_FILE_SYSTEM::change_current_directory(const std::string& directory) {
    std::error_code ec;
    fs::current_path(directory, ec);
    return !ec;
}

namespace {

struct FIO_FILE_TYPE_ROW {
    int type;
    // Lower-case and without the dot; null marks an unused second place.
    const char* extensions[2];
    const char* description;
};

const FIO_FILE_TYPE_ROW k_fio_file_types[] = {
    {5, {"v", nullptr}, "Verilog HDL File"},
    {7, {"vhd", "vhdl"}, "VHDL File"},
    {8, {"sv", nullptr}, "SystemVerilog HDL File"},
    {12, {"mif", nullptr}, "Memory Initialization File"},
    {13, {"hex", nullptr}, "Hexadecimal (Intel-Format) File"},
    {46, {"tcl", nullptr}, "Tcl Script File"},
    {47, {"sdc", nullptr}, "Synopsys Design Constraints File"},
    {131, {"rpt", nullptr}, "Report File"},
};

}  // namespace

// Ignores case, so "TOP.VHDL" gives 7. An unknown or missing extension gives 0, which no row uses.
int fio_get_file_type(const std::string& filename) {
    std::string extension = FIO_PATH(filename).extension();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const FIO_FILE_TYPE_ROW& row : k_fio_file_types)
        for (const char* text : row.extensions)
            if (text != nullptr && extension == text)
                return row.type;
    return 0;
}

std::string fio_get_file_description(int type) {
    for (const FIO_FILE_TYPE_ROW& row : k_fio_file_types)
        if (row.type == type)
            return row.description;
    return "";
}

// Makes the path absolute and resolves "." and ".." by text only, so the file need not exist. If
// the absolute path cannot be formed, the given path is normalised instead.
std::wstring fio_get_unc_full_path(const std::string& path) {
    std::error_code error;
    std::filesystem::path full = std::filesystem::absolute(path, error);
    if (error)
        full = path;
    return full.lexically_normal().wstring();
}
