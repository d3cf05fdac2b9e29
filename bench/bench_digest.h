// A benchmark's check of its output: a digest of the texts it made, against the digest the same run gave
// when the figure was first recorded. Only the full sizes have a recorded digest; a quick run prints its
// digest and checks nothing.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>

// FNV-1a over texts fed in order.
class BENCH_DIGEST {
  public:
    void add(std::string_view text) {
        for (const char c : text)
            m_value = (m_value ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
        // A separator, so that texts split differently digest differently.
        m_value = (m_value ^ 0xffu) * 0x100000001b3ull;
    }
    uint64_t value() const { return m_value; }

  private:
    uint64_t m_value = 0xcbf29ce484222325ull;
};

// Whether the digest is the recorded one (a recorded 0: none to check); a difference is printed.
inline bool bench_digest_matches(const char* what, uint64_t digest, uint64_t recorded) {
    if (recorded == 0 || digest == recorded)
        return true;
    std::printf("%s: output digest %016llx, recorded %016llx\n", what,
                static_cast<unsigned long long>(digest), static_cast<unsigned long long>(recorded));
    return false;
}
