// The designhub benchmarks' routed design: blocks stored at "routed" as the load and the commit
// benchmarks read them (a netlist of LUT chains with a black box per child, one net, port map and
// location per atom), and the flat block that a normal load takes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "khd_test_sys.h"
#include "store_cdb_atom.h"
#include "store_cdb_mgr.h"
#include "store_cdb_re.h"
#include "store_hdb.h"
#include "store_kdb.h"
#include "store_u2b2_cdb.h"

inline KDB_PATH model_path(const KDB_PATH& state, const std::string& model) {
    KDB_PATH path = state;
    path.set_model(model);
    return path;
}

// One block at "routed": its namespace (with a PARTITION assignment per child instance), a netlist of
// LUT chains (stored ids from 0) with a black box per child, a routing model with one net per atom
// and a mapping model with one port map and one location per atom (location indices from the base, so
// that no two blocks share a location).
inline bool store_block(KDB_SERVICE& service, const KDB_VLNV& vlnv, const std::vector<std::string>& children,
                        size_t atoms, size_t location_base) {
    KDB_PATH path(vlnv);
    path.set_snapshot("routed");
    path.set_iteration(service.get_next_iteration(path));
    KDB_BASIC_STATE state(path);
    state.set_validity(0);
    std::unique_ptr<HDB_NAMESPACE> ns = HDB_NAMESPACE::create(vlnv.library, vlnv.name);
    ns->set_completion(true);
    // The load sets the flat block's device on it.
    ns->create_chip(vlnv.name, 1);
    auto netlist = std::make_unique<CDB_ATOM_NETLIST>();
    netlist->set_namespace(ns.get());
    CDB_ATOM_NODE::s_next_id = 0;
    std::vector<CDB_ATOM_NODE*> made;
    made.reserve(atoms);
    HDB_INSTANCE_NAME* block = nullptr;
    for (size_t i = 0; i < atoms; ++i) {
        if (i % 1000 == 0) {
            std::string block_name = "blk";
            block_name += std::to_string(i / 1000);
            block = ns->get_root()->create_child(block_name);
        }
        std::string name = "n";
        name += std::to_string(i);
        CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_LCELL_COMB);
        netlist->add_node(atom);
        atom->set_instance_name(block->create_child(name));
        atom->set_location(644, static_cast<uint32_t>(location_base + i));
        if (i > 0)
            cdb_connect(made.back()->get_output_term(0), atom->get_input_term(0));
        made.push_back(atom);
    }
    for (const std::string& child : children) {
        HDB_INSTANCE_NAME* iname = ns->get_root()->create_child("u_" + child);
        ns->set_option(*iname, ACF_VARIABLE_TYPE_PARTITION, child);
        CDB_ATOM_NODE* box = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_BLACKBOX);
        netlist->add_node(box);
        box->set_instance_name(iname);
    }

    auto routing = std::make_unique<CDB_RE_ROUTING>();
    auto crf = std::make_unique<CDB_ROUTING_MODEL::NETWORK>();
    auto* maps = new U2B2_MAPPING_MODEL(model_path(path, U2B2_MAPPING_MODEL::s_model_type_string));
    for (size_t i = 0; i < made.size(); ++i) {
        const int net = routing->add_root(routing->port_word(*made[i]->get_output_term(0)));
        if (i + 1 < made.size())
            routing->add_child(net, routing->port_word(*made[i + 1]->get_input_term(0)));
        crf->add_root(static_cast<int>(i));
        const int id = static_cast<int>(made[i]->get_id());
        maps->get_port_map_db().set(0, {id, "dataa"}, "LAB" + std::to_string(i / 10));
        maps->get_location_map()[id] = {static_cast<int32_t>(i % 40), static_cast<int32_t>(i / 40 % 24),
                                        static_cast<int32_t>(i % 10), 0};
    }
    auto* routing_model = new CDB_ROUTING_MODEL(model_path(path, CDB_ROUTING_MODEL::s_model_type_string),
                                                nullptr, std::move(crf), nullptr);
    routing_model->set_routing(std::move(routing));
    state.put_model(routing_model);
    state.put_model(maps);
    auto* atom_model = new CDB_ATOM_KDB_MODEL(model_path(path, "netlist"), std::move(netlist));
    state.put_model(atom_model);
    state.put_model(new HDB_MODEL(model_path(path, HDB_MODEL::s_model_type_string), std::move(ns)));
    const bool saved = state.save(&service, path);
    // The netlist names its atoms in the namespace: it goes first.
    state.clear_models_by_filter("netlist");
    delete atom_model;
    return saved;
}

// The flat block and a first root partition at "routed" as the test helper commits them; the flat
// block complete, valid and with its chip model, so that a normal load takes it.
inline bool store_flat_block(KDB_SERVICE& service, KHD_DESIGN_TEST_HELPER& helper) {
    helper.commit_mock_databases(KHD_SNAPSHOT::ROUTED);
    const KDB_VLNV vlnv = service.get_flat_block_vlnv("top");
    KDB_PATH path(vlnv);
    path.set_snapshot("routed");
    if (!service.complete_path(path, 5))
        return false;
    KDB_BASIC_STATE state;
    if (!service.load_state(state, path, false, nullptr))
        return false;
    auto* names = dynamic_cast<HDB_MODEL*>(state.get_model("names"));
    if (names == nullptr)
        return false;
    names->get_namespace()->set_completion(true);
    CDB_CHIP_KDB_MODEL* chip = KHD_TEST::create_chip_db_model(vlnv, KHD_TEST::find_included_family());
    chip->set_path(model_path(path, CDB_CHIP_KDB_MODEL::s_model_type_string));
    state.put_model(chip);
    state.set_validity(0);
    return state.save(&service, path);
}

// The flat block, a root partition of 16 atoms with the given number of children "p0", "p1", ... of the
// given number of atoms each, at "routed".
inline bool store_routed_design(KDB_SERVICE& service, KHD_DESIGN_TEST_HELPER& helper, int partitions,
                                size_t atoms) {
    KDB_VLNV root = service.get_flat_block_vlnv("top");
    root.name = "root_partition";
    std::vector<std::string> children;
    for (int i = 0; i < partitions; ++i)
        children.push_back("p" + std::to_string(i));
    bool written = store_flat_block(service, helper);
    written = store_block(service, root, children, 16, 0) && written;
    for (size_t i = 0; i < children.size(); ++i)
        written = store_block(service, service.get_vlnv(children[i]), {}, atoms, 16 + i * atoms) && written;
    return written;
}
