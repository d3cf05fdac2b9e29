/*
 * Holds process-wide memory bookkeeping: the tags of live MEM_INITIALIZER objects, a list of
 * formatted debug lines, and one string set by name, along with two text helpers. Each store has
 * its own mutex, and readers get a copy, so a returned list does not change when other threads add
 * to the store. The tag and debug stores are function-local statics built on first use, so an
 * initializer object at namespace scope can register whatever the initialization order.
 */
#include "core_mem.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>

namespace {
struct TAGS {
    std::mutex mutex;
    std::vector<std::string> tags;
};
TAGS& tags() {
    static TAGS t;
    return t;
}
}  // namespace

MEM_INITIALIZER::MEM_INITIALIZER(const char* tag) : m_tag(tag) {
    std::lock_guard<std::mutex> lock(tags().mutex);
    tags().tags.push_back(m_tag);
}

MEM_INITIALIZER::~MEM_INITIALIZER() {
    std::lock_guard<std::mutex> lock(tags().mutex);
    auto& v = tags().tags;
    // Searches from the back so that a repeated tag loses its newest entry. With {a, b, a} and tag
    // a, the match is index 2; std::next(it).base() turns the reverse iterator into a forward one
    // at that same index, leaving {a, b}.
    auto it = std::find(v.rbegin(), v.rend(), m_tag);
    if (it != v.rend())
        v.erase(std::next(it).base());
}

std::vector<std::string> mem_registered_tags() {
    std::lock_guard<std::mutex> lock(tags().mutex);
    return tags().tags;
}

namespace {
struct MEM_DEBUG {
    std::mutex mutex;
    std::vector<MEM_DEBUG_LINE> lines;
};
MEM_DEBUG& mem_debug() {
    static MEM_DEBUG d;
    return d;
}
}  // namespace

void mem_msg_local_vdebug_va(const char* tag, const char* format, va_list args) {
    char buffer[2048];
    std::vsnprintf(buffer, sizeof buffer, format, args);
    // The environment is read once, on the first call; later changes to MEM_DEBUG have no effect.
    static const bool echo = [] {
        const char* v = std::getenv("MEM_DEBUG");
        return v != nullptr && std::string(v) == "1";
    }();
    if (echo)
        std::cerr << "[" << (tag ? tag : "") << ":mem] " << buffer << "\n";
    std::lock_guard<std::mutex> lock(mem_debug().mutex);
    mem_debug().lines.push_back({tag ? tag : "", buffer});
}

void mem_msg_local_vdebug(const char* tag, const char* format, ...) {
    va_list args;
    va_start(args, format);
    mem_msg_local_vdebug_va(tag, format, args);
    va_end(args);
}

std::vector<MEM_DEBUG_LINE> mem_debug_lines() {
    std::lock_guard<std::mutex> lock(mem_debug().mutex);
    return mem_debug().lines;
}

void mem_clear_debug_lines() {
    std::lock_guard<std::mutex> lock(mem_debug().mutex);
    mem_debug().lines.clear();
}

namespace {
std::mutex g_tbb_exe_mutex;
std::string g_tbb_exe_string;
}  // namespace

void mem_set_tbb_exe_string(const char* name) {
    std::lock_guard<std::mutex> lock(g_tbb_exe_mutex);
    g_tbb_exe_string = name != nullptr ? name : "";
}

std::string mem_get_tbb_exe_string() {
    std::lock_guard<std::mutex> lock(g_tbb_exe_mutex);
    return g_tbb_exe_string;
}

void MEM_DETAIL::stl_raw_sprintf(std::string& text, const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    // The measuring pass consumes its va_list, so it works on a copy and args stays fresh for the
    // second pass.
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // The old content is overwritten before the second pass, so no argument may point into text. A
    // zero or negative length leaves text empty.
    text.assign(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    if (length > 0)
        std::vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);
}

void stl_tolower(std::string& text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
}
