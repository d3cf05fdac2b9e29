// The option store behind KHD_CLI: an ordered multimap from option name to value.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "khd_cli_sys.h"

class KHD_CLI_IMPL final : public KHD_CLI {
  public:
    // The same object as KHD_CLI::get().
    static KHD_CLI_IMPL& get_instance();

    void add(const std::string& name, const std::string& value) override;
    void remove(const std::string& name, const std::string& value) override;

    // Every value added under exactly this name (case-sensitive), in the order added.
    std::vector<std::string> get_values(const std::string& name) const;

    // Removes every name and value (the root's reset).
    void clear();

  private:
    std::multimap<std::string, std::string> m_values;
};
