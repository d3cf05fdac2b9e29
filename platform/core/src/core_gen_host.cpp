// The machine and the running program: host name, date, elapsed-time text, executable path, build
// kind and the profiler bins.
#include <unistd.h>

#include <array>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <utility>
#include <vector>

#include "core_gen.h"

namespace {

struct GEN_HOST {
    // Guards the module path override below as well as the fields here.
    std::mutex mutex;
    std::string executable;
    bool customer_build = false;
    std::vector<std::string> bins;
    std::vector<std::string> closed_bins;
};

GEN_HOST& host() {
    static GEN_HOST h;
    return h;
}

}  // namespace

std::string gen_get_host_name() {
    // Passing one byte less than the zero-filled array keeps a terminator even when the name is
    // cut short.
    std::array<char, 256> name{};
    if (::gethostname(name.data(), name.size() - 1) != 0)
        return {};
    return name.data();
}

static std::string& fixed_date_and_time() {
    static std::string text;
    return text;
}

// A non-empty text replaces the clock in gen_get_current_date_and_time; an empty one brings the
// clock back.
void gen_set_fixed_date_and_time(const std::string& text) {
    fixed_date_and_time() = text;
}

std::string gen_get_current_date_and_time() {
    if (!fixed_date_and_time().empty())
        return fixed_date_and_time();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::array<char, 64> text{};
    std::strftime(text.data(), text.size(), "%a %b %d %H:%M:%S %Y", &local);
    return text.data();
}

std::string gen_format_elapsed_time(int64_t seconds) {
    if (seconds < 0)
        seconds = 0;
    const long long days = seconds / 86400;
    const long long hours = seconds / 3600 % 24;
    const long long minutes = seconds / 60 % 60;
    const long long secs = seconds % 60;
    std::array<char, 64> text{};
    // 90061 seconds give 1:01:01:01; below one day the day field is left out, as in 01:02:05 for
    // 3725.
    if (days > 0)
        std::snprintf(text.data(), text.size(), "%lld:%02lld:%02lld:%02lld", days, hours, minutes, secs);
    else
        std::snprintf(text.data(), text.size(), "%02lld:%02lld:%02lld", hours, minutes, secs);
    return text.data();
}

// A path set by gen_set_executable_fullpath wins over the one the system reports.
std::string gen_get_executable_fullpath() {
    {
        std::lock_guard<std::mutex> lock(host().mutex);
        if (!host().executable.empty())
            return host().executable;
    }
    std::array<char, 4096> path{};
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
    // readlink adds no terminator, so its count sets the length; an error or an empty result gives
    // an empty string.
    return n > 0 ? std::string(path.data(), static_cast<size_t>(n)) : std::string();
}

void gen_set_executable_fullpath(const std::string& path) {
    std::lock_guard<std::mutex> lock(host().mutex);
    host().executable = path;
}

bool gen_debug_is_customer_build() {
    std::lock_guard<std::mutex> lock(host().mutex);
    return host().customer_build;
}

void gen_set_customer_build(bool on) {
    std::lock_guard<std::mutex> lock(host().mutex);
    host().customer_build = on;
}

void GEN_PROFILE_BINS::open_with_tag(const char* name, const char* group, const char* tag, int /*limit*/,
                                     const char* user_tag) {
    // Null parts become empty but keep their colons: no tag, group g and name n give ":g:n".
    std::string record = std::string(tag ? tag : "") + ":" + (group ? group : "") + ":" + (name ? name : "");
    if (user_tag != nullptr && *user_tag != '\0')
        record += std::string(":") + user_tag;
    std::lock_guard<std::mutex> lock(host().mutex);
    host().bins.push_back(std::move(record));
}

// Adds to a separate list; the record made on opening stays in get_opened.
void GEN_PROFILE_BINS::close(const char* name) {
    std::lock_guard<std::mutex> lock(host().mutex);
    host().closed_bins.emplace_back(name ? name : "");
}

std::vector<std::string> GEN_PROFILE_BINS::get_closed() {
    std::lock_guard<std::mutex> lock(host().mutex);
    return host().closed_bins;
}

// Starting again while running drops the stretch not yet added; time from earlier stops is kept.
void GEN_STOPWATCH::start() {
    m_start = std::chrono::steady_clock::now();
    m_running = true;
}

void GEN_STOPWATCH::stop() {
    // The check keeps a second stop from adding the same stretch twice.
    if (m_running)
        m_elapsed += std::chrono::steady_clock::now() - m_start;
    m_running = false;
}

// Time since the last start counts only after stop.
double GEN_STOPWATCH::get_elapsed_seconds() const {
    return std::chrono::duration<double>(m_elapsed).count();
}

std::vector<std::string> GEN_PROFILE_BINS::get_opened() {
    std::lock_guard<std::mutex> lock(host().mutex);
    return host().bins;
}

namespace {

std::string& module_path_override() {
    static std::string folder;
    return folder;
}

}  // namespace

std::string gen_get_module_path() {
    {
        // This block must end before gen_get_executable_fullpath runs: that call locks the same
        // non-recursive mutex and would deadlock.
        std::lock_guard<std::mutex> lock(host().mutex);
        if (!module_path_override().empty())
            return module_path_override();
    }
    const std::string exe = gen_get_executable_fullpath();
    const size_t slash = exe.rfind('/');
    // Keeps the trailing slash, so a file name can be appended directly: /p/bin/map gives /p/bin/.
    return slash == std::string::npos ? std::string() : exe.substr(0, slash + 1);
}

void gen_set_module_path(const std::string& folder) {
    std::lock_guard<std::mutex> lock(host().mutex);
    // Adds the slash that the derived path also has; an empty folder stays empty and so removes
    // the override.
    module_path_override() = folder.empty() || folder.back() == '/' ? folder : folder + "/";
}
