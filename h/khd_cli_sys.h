// The process-wide store of command-line option values by option name, filled by the executables'
// option handlers and read by the design model.
#pragma once

#include <string>

class KHD_CLI {
  public:
    // The store; first use is safe from any thread.
    static KHD_CLI& get();

    // Adds one value under a name, after the values already there; never fails.
    virtual void add(const std::string& name, const std::string& value) = 0;
    // Removes the last value equal to value under the name (nothing when there is none).
    virtual void remove(const std::string& name, const std::string& value) = 0;

    KHD_CLI() = default;
    KHD_CLI(const KHD_CLI&) = default;
    KHD_CLI& operator=(const KHD_CLI&) = default;

  protected:
    ~KHD_CLI() = default;
};
