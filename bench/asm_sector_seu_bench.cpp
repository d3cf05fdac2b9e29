// The SEU priority scan of a placement region over a generated configuration-bit device: an intent
// instance at every fourth location in x and in y of a 4096 x 4096 grid, in 1,024 core sectors of
// 128 x 128 locations. The scan of "X0 Y0 X4095 Y4095" (a lookup, a sector and a sector record at each
// instance) is timed against a plain walk of the same locations that only asks whether an instance is
// there, and a region of one location against one lookup; goal: the scan at most 3 times the walk.
#include <cstdio>
#include <string>
#include <vector>

#include "bench_goal.h"
#include "core_msg.h"
#include "devstore_dbcm.h"
#include "khd_bench_project.h"
#include "progout_options.h"
#include "sdm/asm_option2.h"

namespace {

constexpr int k_grid = 4096;
constexpr int k_step = 4;
constexpr int k_sector = 128;

void build(DBCM_DEVICE& device) {
    std::vector<std::vector<std::string>> members(static_cast<size_t>(k_grid / k_sector) *
                                                  (k_grid / k_sector));
    for (int x = 0; x < k_grid; x += k_step)
        for (int y = 0; y < k_grid; y += k_step) {
            const std::string name = "lab_" + std::to_string(x) + "_" + std::to_string(y);
            device.add_intent_instance(name, "lab", x, y, 0);
            members[static_cast<size_t>(x / k_sector) * (k_grid / k_sector) + y / k_sector].push_back(name);
        }
    for (int a = 0; a < k_grid / k_sector; ++a)
        for (int b = 0; b < k_grid / k_sector; ++b)
            device.add_sector("core", "core_" + std::to_string(a) + "_" + std::to_string(b),
                              members[static_cast<size_t>(a) * (k_grid / k_sector) + b]);
}

size_t plain_walk(const DBCM_DEVICE& device, int x1, int y1, int x2, int y2) {
    size_t found = 0;
    for (int x = x1; x <= x2; ++x)
        for (int y = y1; y <= y2; ++y)
            found += device.instance_exists(x, y, 0) ? 1 : 0;
    return found;
}

size_t region_scan(const DBCM_DEVICE& device, const std::string& region) {
    PB::OPTIONS options;
    ASM_SECTOR_RECORDS records(&options);
    asm_set_sector_seu_priority_for_region(device, region, &records);
    msg_clear_debug_lines();
    size_t set = 0;
    for (const PB::OPTIONS_SECTOR& sector : options.sectors())
        set += sector.seu_priority() ? 1 : 0;
    return set;
}

}  // namespace

int main() {
    DBCM_DEVICE device;
    build(device);
    size_t found = 0;
    size_t set = 0;
    const double walk = best_of_three([&] { found = plain_walk(device, 0, 0, k_grid - 1, k_grid - 1); });
    const double scan = best_of_three([&] { set = region_scan(device, "X0 Y0 X4095 Y4095"); });
    if (found != static_cast<size_t>(k_grid / k_step) * (k_grid / k_step) || set != 1024) {
        std::fprintf(stderr, "expected %d instances and 1024 sectors, got %zu and %zu\n",
                     (k_grid / k_step) * (k_grid / k_step), found, set);
        return 1;
    }
    std::printf(
        "4096 x 4096 locations, %zu instances: plain walk %.3f s, region scan %.3f s, ratio %.2f (goal <= "
        "3)\n",
        found, walk, scan, scan / walk);
    bench_goal_at_most("region scan / plain walk", scan / walk, 3);
    const double one_walk = best_of_three([&] {
        for (int i = 0; i < 10000; ++i)
            found = plain_walk(device, 64, 64, 64, 64);
    });
    const double one_scan = best_of_three([&] {
        for (int i = 0; i < 10000; ++i)
            set = region_scan(device, "X64 Y64 X64 Y64");
    });
    std::printf("one location, 10000 times: lookup %.3f s, region scan %.3f s (%zu sector set)\n", one_walk,
                one_scan, set);
    return 0;
}
