// The fitter's profiling bin (tag "FIT2", the full bin limit, an optional user tag), open while the object
// lives and so closed on every way out of its scope.
#pragma once

#include "core_gen.h"

class FIT2_PROFILE_BIN {
  public:
    FIT2_PROFILE_BIN(const char* name, const char* category, const char* user_tag = nullptr) : m_name(name) {
        GEN_PROFILE_BINS::open_with_tag(name, category, "FIT2", k_bin_limit, user_tag);
    }
    ~FIT2_PROFILE_BIN() { GEN_PROFILE_BINS::close(m_name); }
    FIT2_PROFILE_BIN(const FIT2_PROFILE_BIN&) = delete;
    FIT2_PROFILE_BIN& operator=(const FIT2_PROFILE_BIN&) = delete;

  private:
    static constexpr int k_bin_limit = 2147483647;
    const char* m_name;
};
