#include "core_mem.h"

#include <algorithm>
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
    auto it = std::find(v.rbegin(), v.rend(), m_tag);
    if (it != v.rend())
        v.erase(std::next(it).base());
}

std::vector<std::string> mem_registered_tags() {
    std::lock_guard<std::mutex> lock(tags().mutex);
    return tags().tags;
}
