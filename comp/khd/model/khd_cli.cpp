/*
 * Stores option values by name in one shared instance, built on the first call to get; values of a
 * repeated name keep the order they were added.
 */
#include "khd_cli_impl.h"

KHD_CLI& KHD_CLI::get() {
    return KHD_CLI_IMPL::get_instance();
}

KHD_CLI_IMPL& KHD_CLI_IMPL::get_instance() {
    static KHD_CLI_IMPL instance;
    return instance;
}

void KHD_CLI_IMPL::add(const std::string& name, const std::string& value) {
    // Inserting at the upper bound keeps repeated options in the order given.
    m_values.emplace_hint(m_values.upper_bound(name), name, value);
}

// Searches from the back, so of equal pairs the one added last goes: with values 1, 2, 1 removing
// 1 leaves 1, 2. An unknown pair changes nothing.
void KHD_CLI_IMPL::remove(const std::string& name, const std::string& value) {
    auto [first, last] = m_values.equal_range(name);
    while (last != first)
        if ((--last)->second == value) {
            m_values.erase(last);
            return;
        }
}

std::vector<std::string> KHD_CLI_IMPL::get_values(const std::string& name) const {
    std::vector<std::string> values;
    auto [first, last] = m_values.equal_range(name);
    for (auto it = first; it != last; ++it)
        values.push_back(it->second);
    return values;
}

void KHD_CLI_IMPL::clear() {
    m_values.clear();
}
