/*
 * Stores shared path settings and supplies string, number and CPU-time helpers. Each setter and
 * getter passes a pointer to a GEN_ENV member to put or get, which do the locking in one place, so
 * a new string setting needs only a field and two thin wrappers. The text helpers keep no state of
 * their own, though the relative-path one reads the current project directory. The load flag is
 * separate for each thread.
 */
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "core_fio.h"
#include "core_gen.h"

namespace {

struct GEN_ENV {
    std::mutex mutex;
    std::string db_full_name;
    std::string output_directory;
    std::string project_library_paths;
    std::string user_library_paths;
};

GEN_ENV& env() {
    static GEN_ENV e;
    return e;
}

void put(std::string GEN_ENV::*field, const std::string& value) {
    std::lock_guard<std::mutex> lock(env().mutex);
    env().*field = value;
}

// The copy is made before the lock is released, so a later put does not affect it.
std::string get(std::string GEN_ENV::*field) {
    std::lock_guard<std::mutex> lock(env().mutex);
    return env().*field;
}

double cpu_seconds() {
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

}  // namespace

void gen_set_db_dir_full_name(const std::string& name) {
    put(&GEN_ENV::db_full_name, name);
}
std::string gen_get_db_dir_full_name() {
    return get(&GEN_ENV::db_full_name);
}
void gen_set_project_output_directory(const std::string& directory) {
    put(&GEN_ENV::output_directory, directory);
}
std::string gen_get_project_output_directory() {
    return get(&GEN_ENV::output_directory);
}
void gen_set_project_library_paths(const std::string& paths) {
    put(&GEN_ENV::project_library_paths, paths);
}
std::string gen_get_project_library_paths() {
    return get(&GEN_ENV::project_library_paths);
}
void gen_set_user_library_paths(const std::string& paths) {
    put(&GEN_ENV::user_library_paths, paths);
}
std::string gen_get_user_library_paths() {
    return get(&GEN_ENV::user_library_paths);
}

int gen_stricmp(const char* a, const char* b) {
    // Null compares as an empty string. Reading through unsigned char keeps bytes above 127 from
    // reaching tolower as negative values, which it does not accept.
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a ? a : "");
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b ? b : "");
    for (;; ++x, ++y) {
        int cx = std::tolower(*x), cy = std::tolower(*y);
        if (cx != cy || cx == 0)
            return cx - cy;
    }
}

int gen_atoi(const char* text) {
    if (text == nullptr)
        return 0;
    while (std::isspace(static_cast<unsigned char>(*text)))
        ++text;
    const bool negative = *text == '-';
    if (*text == '-' || *text == '+')
        ++text;
    // Accumulated as a negative number, whose range holds INT_MIN.
    long long value = 0;
    // Holding the value at INT_MIN - 1 marks overflow and keeps the next multiplication within
    // long long however many digits follow. "2147483648" reaches -2147483648, which is below
    // -INT_MAX, and so returns INT_MAX; with a minus sign the same digits return INT_MIN exactly.
    for (; *text >= '0' && *text <= '9'; ++text)
        value = std::max<long long>(value * 10 - (*text - '0'), INT_MIN - 1LL);
    if (negative)
        return value < INT_MIN ? INT_MIN : static_cast<int>(value);
    return value < -static_cast<long long>(INT_MAX) ? INT_MAX : static_cast<int>(-value);
}

size_t gen_strlen(const char* text) {
    size_t n = 0;
    while (text && text[n] != '\0')
        ++n;
    return n;
}

void GEN_PROCESS_STOPWATCH::start() {
    m_start = cpu_seconds();
}

double GEN_PROCESS_STOPWATCH::get_elapsed_cpu_time() const {
    // A negative start marks a stopwatch that has not been started.
    return m_start < 0 ? 0.0 : cpu_seconds() - m_start;
}

namespace {
thread_local bool t_atcl_load = false;
}

bool gen_is_atcl_load() {
    return t_atcl_load;
}
void gen_set_atcl_load(bool on) {
    t_atcl_load = on;
}

std::string gen_toupper(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::string gen_tolower(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string gen_itoa(int64_t value, int radix) {
    if (radix < 2 || radix > 36)
        return "";
    const bool negative = value < 0;
    // Negating as unsigned is defined even for INT64_MIN, whose magnitude does not fit in int64_t.
    uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    std::string out;
    // Runs at least once so that zero gives "0". Digits come out lowest first and go in at the
    // front: 26 in radix 16 yields a, then 1, for "1a".
    do {
        const int d = static_cast<int>(magnitude % static_cast<uint64_t>(radix));
        out.insert(out.begin(), static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10));
        magnitude /= static_cast<uint64_t>(radix);
    } while (magnitude != 0);
    return negative ? "-" + out : out;
}

std::string gen_ascii_tolower(const std::string& text) {
    std::string lower = text;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

// Digit runs compare by numeric value and other characters without case, so "a9" comes before
// "a10".
int gen_ilexcmp(const std::string& a, const std::string& b) {
    auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (digit(a[i]) && digit(b[j])) {
            size_t ie = i;
            size_t je = j;
            while (ie < a.size() && digit(a[ie]))
                ++ie;
            while (je < b.size() && digit(b[je]))
                ++je;
            size_t is = i;
            size_t js = j;
            // Leading zeros are skipped but one digit is kept, so a run of zeros still counts as
            // 0.
            while (is + 1 < ie && a[is] == '0')
                ++is;
            while (js + 1 < je && b[js] == '0')
                ++js;
            // With zeros gone, the longer run is the larger number; comparing digits as text
            // avoids overflow on long runs.
            if (ie - is != je - js)
                return ie - is < je - js ? -1 : 1;
            const int c = a.compare(is, ie - is, b, js, je - js);
            if (c != 0)
                return c < 0 ? -1 : 1;
            i = ie;
            j = je;
            continue;
        }
        const int ca = std::tolower(static_cast<unsigned char>(a[i]));
        const int cb = std::tolower(static_cast<unsigned char>(b[j]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size() || j < b.size())
        return i < a.size() ? 1 : -1;
    // Equal so far, as with "a07" and "a7", so the exact bytes decide; only identical strings
    // return 0.
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

std::string gen_get_relative_path_if_starts_with_project_dir(const std::string& path) {
    const std::string project = gen_get_project_dir_path();
    if (project.empty() || path.empty() || path[0] != '/')
        return path;
    const std::string root = FIO_PATH(project).become_absolute("").fullpath();
    const std::string full = FIO_PATH(path).become_simplified().fullpath();
    // This root already ends in its slash, so the general test below, which expects one after the
    // root, does not fit.
    if (root == "/")
        return full.size() > 1 ? full.substr(1) : path;
    // The character after the root must be a slash: with root /p/a, /p/a/x.v gives x.v while
    // /p/ab/x.v comes back unchanged, as does the project directory itself.
    if (full.size() <= root.size() + 1 || full.compare(0, root.size(), root) != 0 || full[root.size()] != '/')
        return path;
    return full.substr(root.size() + 1);
}
