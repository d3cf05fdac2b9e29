// The atom-to-block mapper of the bitstream-generator bridge on generated placed designs: 50,000 atoms on
// 5,000 blocks and 200,000 atoms on 20,000 blocks (a DYGR_DIE_BUILDER die, one LAB site with one intent
// instance of 8 ports per block, ten registers per block chained through the design, each register's
// data input and output mapped (type 1) onto its block's ports). One size per child process (the
// bridge's device and configuration-bit views live for a process). Timed, best of three: mapper
// construction plus complete_mapping, and a plain walk that reads every atom's location, every term's
// source or fan-out and makes one port-map lookup per connected term. The mapped blocks with their atoms
// are checked against the digest recorded for each full size.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench_digest.h"
#include "bench_goal.h"
#include "bsgi_bench_support.h"
#include "bsgi_compiler_proxy_sys.h"
#include "bsgi_flow_tracker_sys.h"
#include "devstore_dbcm.h"
#include "devstore_dmgr.h"
#include "devstore_dygr.h"
#include "khd_bench_project.h"
#include "netlist/bsgi_cdb_block_mapper.h"
#include "store_cdb_atom.h"
#include "store_cdb_mgr.h"
#include "store_u2b2_cdb.h"

namespace block_mapper_bench {

using bsgi_bench::BENCH_PROXY;
constexpr int k_atoms_per_block = 10;
constexpr int k_ports = 4;  // inputs and outputs each

DEV_ELEMENT_ENUM T(int value) {
    return static_cast<DEV_ELEMENT_ENUM>(value);
}

struct MAPPING_RESULT {
    int blocks = 0;
    int atoms = 0;
    double mapping_seconds = 0;
    double walk_seconds = 0;
    size_t mapped = 0;
    size_t walked = 0;
    uint64_t digest = 0;
};

// The recorded digests of the mapped blocks at the full sizes, small then large.
constexpr uint64_t k_recorded[2] = {0x28ffb834969fa027ull, 0xed74ed5b3d527c39ull};

// Each mapped block's UID and the ids of its atoms, in the mapper's order.
uint64_t mapping_digest(const BSGI_CDB_BLOCK_MAPPER& mapper) {
    BENCH_DIGEST digest;
    for (const BSGI_ICD_BLOCK_INSTANCE& block : mapper.get_mapped_blocks()) {
        digest.add(block.get_uid());
        for (int32_t id : mapper.get_uid_atom_map()->get_atom_ids(block))
            digest.add(std::to_string(id));
    }
    return digest.value();
}

size_t plain_walk(const CDB_ATOM_NETLIST& netlist, const U2B2_PORT_MAP_CONTAINER& maps) {
    size_t sum = 0;
    for (const CDB_ATOM_NODE* atom : netlist.nodes(CDB_TRAVERSE::FLATTEN)) {
        sum += atom->get_location_index();
        for (auto it = atom->begin_iterm(); it != atom->end_iterm(); ++it) {
            sum += reinterpret_cast<uintptr_t>((*it)->get_source()) & 1;
            if ((*it)->is_connected())
                sum += maps.get(U2B2_LOGICAL_PORT_FACTORY::create(*it), U2B2_PORT_MAP_TYPE_ROUTING).size();
        }
        for (auto it = atom->begin_oterm(); it != atom->end_oterm(); ++it)
            if ((*it)->has_fanout(CDB_TRAVERSE::FLATTEN))
                sum += maps.get(U2B2_LOGICAL_PORT_FACTORY::create(*it), U2B2_PORT_MAP_TYPE_ROUTING).size();
    }
    return sum;
}

MAPPING_RESULT run_mapping(int width, int height) {
    MAPPING_RESULT r;
    r.blocks = width * height;
    {
        DYGR_DIE_BUILDER b(width, height);
        for (int x = 0; x < width; ++x)
            for (int y = 0; y < height; ++y)
                b.add_site(T(226), x, y);
        b.install(*DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info());
    }
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    const DEV_PART_ENUM part = device->get_basic_info()->get_part_enum();
    DBCM_CHIP* dbcm_chip = DBCM_DB_MANAGER::get_or_create_instance()->read_or_create_chip(part);
    bsgi_bench::load_lab_dbcm_data(dbcm_chip, "bsgi_block_mapper_bench", width, height, k_ports);

    auto chip = bsgi_bench::new_chip(part);
    CDB_ATOM_NETLIST* atoms = chip->get_atom_netlist();
    U2B2_PORT_MAP_DB port_maps;
    const DYGR_PLACE_INFO* place = device->get_die_info()->get_dygr_die_info()->get_place_info();
    bsgi_bench::add_register_chain(
        *atoms, port_maps, *place, width, height, k_atoms_per_block, [](int a) { return a % k_ports; },
        [&](size_t, int, CDB_ATOM_ITERM*, CDB_ATOM_OTERM*) { ++r.atoms; });
    DBCM_BUNDLE_SINGLETON::create_instance(new DBCM_BUNDLE(dbcm_chip, atoms, &port_maps));
    BSGI_FLOW_TRACKER::get_instance().add_flow("la_lab");
    BENCH_PROXY proxy(chip.get());

    const U2B2_PORT_MAP_CONTAINER maps(&port_maps, dbcm_chip->get_device());
    r.walk_seconds = best_of_three([&] { r.walked = plain_walk(*atoms, maps); });
    r.mapping_seconds = best_of_three([&] {
        BSGI_CDB_BLOCK_MAPPER mapper;
        mapper.complete_mapping();
        r.mapped = mapper.get_mapped_blocks().size();
    });
    BSGI_CDB_BLOCK_MAPPER mapper;
    mapper.complete_mapping();
    r.digest = mapping_digest(mapper);
    return r;
}

// The size run in a child process of its own.
bool mapping_in_child(int width, int height, MAPPING_RESULT* result) {
    return bsgi_bench::run_in_child([&] { return run_mapping(width, height); }, result);
}

}  // namespace block_mapper_bench

// Mapping of 50K atoms on 5K blocks and 200K atoms on 20K blocks against a plain walk of each; false when
// a size run failed. The divisor makes the designs smaller (a quick run).
bool bench_mapping(int divisor) {
    using namespace block_mapper_bench;
    MAPPING_RESULT small, large;
    if (!mapping_in_child(100 / divisor, 50, &small) || !mapping_in_child(200 / divisor, 100, &large)) {
        std::printf("a mapping size run failed\n");
        return false;
    }
    // Every block carries atoms of the listed flow: each one is mapped.
    for (const MAPPING_RESULT* r : {&small, &large})
        if (r->mapped != static_cast<size_t>(r->blocks)) {
            std::printf("%d blocks, %zu mapped\n", r->blocks, r->mapped);
            return false;
        }
    bool same = true;
    for (int k = 0; k < 2; ++k) {
        const MAPPING_RESULT& r = k == 0 ? small : large;
        std::printf("%7d atoms: mapping digest %016llx\n", r.atoms,
                    static_cast<unsigned long long>(r.digest));
        same = bench_digest_matches("mapped blocks", r.digest, divisor == 1 ? k_recorded[k] : 0) && same;
    }
    if (!same)
        return false;
    for (const MAPPING_RESULT* r : {&small, &large})
        std::printf(
            "%7d atoms on %6d blocks: mapping %.3f s (%zu blocks), plain walk %.3f s "
            "(mapping / walk %.2f, goal <= 3)\n",
            r->atoms, r->blocks, r->mapping_seconds, r->mapped, r->walk_seconds,
            r->mapping_seconds / r->walk_seconds);
    std::printf("time ratio large/small: mapping %.2f (goal <= 4.4), plain walk %.2f (atom ratio %.1f)\n",
                large.mapping_seconds / small.mapping_seconds, large.walk_seconds / small.walk_seconds,
                static_cast<double>(large.atoms) / small.atoms);
    for (const MAPPING_RESULT* r : {&small, &large})
        bench_goal_at_most((std::to_string(r->atoms) + " atoms: mapping / walk").c_str(),
                           r->mapping_seconds / r->walk_seconds, 3);
    bench_goal_at_most("mapping time, large / small", large.mapping_seconds / small.mapping_seconds, 4.4);
    return true;
}

// An optional argument divides the column counts (a quick run of smaller designs).
int main(int argc, char** argv) {
    const int divisor = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
    return bench_mapping(divisor) ? 0 : 1;
}
