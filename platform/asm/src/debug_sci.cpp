/*
 * Keeps a process-wide set of debug file names and the raw bytes of a design hash, which the
 * setters store and the getters hand out. One mutex guards both, along with a count of hash
 * requests that reset returns to zero.
 */
#include "debug_sci.h"

#include <mutex>

#include "progout_pgmio.h"

namespace {

struct SCI_STATE {
    std::mutex mutex;
    std::set<std::string> names;
    std::string hash;
    int hash_calls = 0;
};

SCI_STATE& state() {
    static SCI_STATE s;
    return s;
}

}  // namespace

void SCI_INSTANCE_BUILDER::get_debug_filenames(std::set<std::string>& names) {
    std::lock_guard<std::mutex> lock(state().mutex);
    // Adds to the caller's set, keeping what it already holds.
    names.insert(state().names.begin(), state().names.end());
}

// Returns the hash as upper-case hex and also lends its raw bytes. The pointer leads into the
// stored string, so it holds until the next set_design_hash or reset. An empty hash gives null and
// length 0.
std::string SCI_INSTANCE_BUILDER::get_design_hash(const std::set<std::string>& /*names*/,
                                                  const unsigned char*& bytes, uint64_t& length) {
    std::lock_guard<std::mutex> lock(state().mutex);
    ++state().hash_calls;
    const std::string& hash = state().hash;
    bytes = hash.empty() ? nullptr : reinterpret_cast<const unsigned char*>(hash.data());
    length = hash.size();
    return pgmio_to_upper_hex(hash);
}

void SCI_INSTANCE_BUILDER::set_debug_filenames(std::set<std::string> names) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().names = std::move(names);
}

void SCI_INSTANCE_BUILDER::set_design_hash(std::string bytes) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().hash = std::move(bytes);
}

int SCI_INSTANCE_BUILDER::get_design_hash_calls() {
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().hash_calls;
}

void SCI_INSTANCE_BUILDER::reset() {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().names.clear();
    state().hash.clear();
    state().hash_calls = 0;
}
