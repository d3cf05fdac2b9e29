/*
 * Holds process-wide timing settings: an atomic flag for advanced I/O analysis and a mutex-guarded
 * map of output loads by atom.
 */
#include "timing_sin.h"

#include <atomic>
#include <map>
#include <mutex>

namespace {

std::atomic<bool> g_advanced_io_analysis{false};

struct OUTPUT_LOADS {
    std::mutex mutex;
    std::map<const CDB_ATOM_NODE*, int> loads;
};

OUTPUT_LOADS& output_loads() {
    // Built on first use, so static initialisers elsewhere can call in before this file's globals
    // exist.
    static OUTPUT_LOADS loads;
    return loads;
}

}  // namespace

// The arguments are ignored; one flag answers for every family.
bool SIN_VALUE_UTILS::is_advanced_io_analysis_enabled(int, bool, bool, DEV_FAMILY_ENUM) {
    return g_advanced_io_analysis;
}

void SIN_VALUE_UTILS::set_advanced_io_analysis_enabled(bool on) {
    g_advanced_io_analysis = on;
}

int SIN_VALUE_UTILS::get_io_output_load(const CDB_ATOM_NODE* atom) {
    std::lock_guard<std::mutex> lock(output_loads().mutex);
    auto it = output_loads().loads.find(atom);
    // -1 means no load was set, which keeps it distinct from a stored 0.
    return it == output_loads().loads.end() ? -1 : it->second;
}

void SIN_VALUE_UTILS::set_io_output_load(const CDB_ATOM_NODE* atom, int load) {
    std::lock_guard<std::mutex> lock(output_loads().mutex);
    // Setting the same atom again replaces its load.
    output_loads().loads[atom] = load;
}

void SIN_VALUE_UTILS::clear_io_output_loads() {
    std::lock_guard<std::mutex> lock(output_loads().mutex);
    output_loads().loads.clear();
}
