/*
 * Takes the routing that the splitter yields for one partition and stores it in that partition's
 * database state as a routing model. Early exits come first, then an optional debug dump, then a
 * comparison with the old routing when the state is read-only. Only a writable state goes on to
 * have a model built, filled and handed over. The return value is false in one case: preserved
 * routing whose trees changed.
 */
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "core_fio.h"
#include "core_gen.h"
#include "core_kgl.h"
#include "core_ktl.h"
#include "core_msg.h"
#include "khd_assert.h"
#include "khd_check_design.h"
#include "khd_database_model_utils_sys.h"
#include "khd_debug_sys.h"
#include "khd_msg.h"
#include "khd_partition_sys.h"
#include "khd_routing_splitter_sys.h"
#include "khd_state_sys.h"
#include "khd_unit_test_sys.h"
#include "store_cdb_mgr.h"
#include "store_cdb_re.h"
#include "store_kdb.h"

namespace {

// Counts valid indices, not the container's size: with size 5 and indices 1 and 3 invalid, the
// result is 3. A null network counts as 0.
size_t count_nodes(const CDB_ROUTING_MODEL::NETWORK* network) {
    if (network == nullptr)
        return 0;
    size_t count = 0;
    for (int i = 0; i < network->size(); ++i)
        count += network->is_valid(i) ? 1 : 0;
    return count;
}

// If the file cannot be opened, the dump is silently skipped, so a failed dump never alters the
// caller's result.
void write_plain_dump(const CDB_RE_ROUTING& routing, bool with_ports, const std::string& file_name) {
    FIO_OUTPUT_FILE out(file_name);
    if (out.open()) {
        routing.debug_dump(out.stream(), with_ports);
        out.commit();
    }
}

}  // namespace

bool KHD_DATABASE_MODEL_UTILS::split_routing_into_models(KHD_PARTITION& partition, const KDB_PATH& path,
                                                         const KHD_SNAPSHOT& snapshot,
                                                         CDB_CHIP_DB_ENTRY* chip_db, bool routed) {
    GEN_PROFILER profiler("KHD", "KHD_DATABASE_MODEL_UTILS::split_routing_into_models", "Databases");
    KHD_ASSERT(chip_db);
    KHD_STATE& state = partition.get_state(KHD_PARTITION::s_unspecified);
    const bool read_only = khd_is_state_read_only(state);
    // A read-only state in a partition with several states is accepted here unchecked, before the
    // splitter runs.
    if (read_only && partition.get_num_states() > 1)
        return true;
    if (snapshot <= KHD_SNAPSHOT::SYNTHESIZED)
        return true;

    // Stays null for a state without routing, which turns off the comparison below.
    const CDB_RE_ROUTING* old_routing = state.has_routing() ? state.get_routing().get_routing() : nullptr;
    std::unique_ptr<CDB_RE_ROUTING> re_routing(KHD_ROUTING_SPLITTER::get_routing_for_partition(&partition));
    KHD_ASSERT(re_routing);

    if (KHD_DEBUG::minimal_debug_enabled()) {
        KTL_ZOFSTREAM out;
        const std::string name =
            khd_partition_debug_file_name(partition, snapshot, false, "routing", "%s") + ".gz";
        if (out.open(name)) {
            std::ostringstream text;
            re_routing->debug_dump(text, read_only);
            out << text.str();
            out.close();
        }
    }

    // The cheap equality test runs first; the canonical networks are built only when it fails.
    if (old_routing != nullptr && routed && read_only && !partition.has_state(KHD_PARTITION::BBIC) &&
        !(*old_routing == *re_routing)) {
        // Routings that differ in form but have the same trees in canonical form still pass as
        // unchanged.
        const KGL::FOREST<int, int> before = old_routing->get_canonical_unified_network();
        const KGL::FOREST<int, int> after = re_routing->get_canonical_unified_network();
        if (!before.same_trees_as(after)) {
            // Both sides are written before the message is posted, under names that differ only in
            // error-input and error-output.
            write_plain_dump(
                *old_routing, true,
                khd_partition_debug_file_name(partition, snapshot, false, "routing", "error-input-%s"));
            write_plain_dump(
                *re_routing, true,
                khd_partition_debug_file_name(partition, snapshot, false, "routing", "error-output-%s"));
            khd_post_message(
                khd_msg_preserved_routing_changed(partition.get_partition_name(), snapshot.to_string()),
                nullptr);
            return false;
        }
    }
    // For a read-only state the work ends with the comparison; no model is put into it.
    if (read_only)
        return true;

    KDB_PATH model_path = path;
    model_path.set(KDB_PATH::MODEL, CDB_ROUTING_MODEL::s_model_type_string);
    auto model = std::make_unique<CDB_ROUTING_MODEL>(
        model_path, std::make_unique<CDB_ROUTING_MODEL::NETWORK>(),
        std::make_unique<CDB_ROUTING_MODEL::NETWORK>(), std::make_unique<CDB_ROUTING_MODEL::NETWORK>());
    CDB_ATOM_NETLIST& netlist = state.get_netlist();
    model->set_atom_netlist(&netlist);
    // The move leaves re_routing empty, so later code must reach the routing through the model.
    model->set_routing(std::move(re_routing));
    if (state.has_routing())
        model->set_dangling_wires(state.get_routing().get_dangling_wires());

    // Both splitting steps need the model's netlist and routing, set above, and are left out for
    // unrouted designs and in unit tests.
    if (routed && !KHD_UNIT_TEST::unit_test()) {
        split_hslp_tiles(model.get(), &partition, &netlist, chip_db, snapshot);
        GEN_PROFILER slack_profiler("KHD", "KHD_DATABASE_MODEL_UTILS::split_preserved_routing_slacks",
                                    "Databases");
        split_preserved_routing_slacks(model.get(), chip_db->get_preserved_router_slacks());
    }

    if (!partition.has_parent()) {
        model->set_power_supply_voltages(chip_db->get_power_supply_voltages());
        khd_debug_printf(2, "Saved power_supply_voltages: %u",
                         static_cast<unsigned>(model->get_power_supply_voltages().size()));
    }

    // The cast selects the const form of the getter; a null result is logged as 0 tiles.
    const auto* tiles = static_cast<const CDB_ROUTING_MODEL&>(*model).get_tile_settings();
    khd_debug_printf(
        2,
        "Split CDB_RE_ROUTING_MODEL for partition %s contains routing=%u (blc=%u, crf=%u, fcd=%u) "
        "tiles=%u voltages=%u",
        partition.get_partition_name().c_str(), static_cast<unsigned>(model->get_routing()->num_used()),
        static_cast<unsigned>(count_nodes(model->get_network(CDB_ROUTING_MODEL::BLC))),
        static_cast<unsigned>(count_nodes(model->get_network(CDB_ROUTING_MODEL::CRF))),
        static_cast<unsigned>(count_nodes(model->get_network(CDB_ROUTING_MODEL::FCD))),
        static_cast<unsigned>(tiles != nullptr ? tiles->size() : 0),
        static_cast<unsigned>(model->get_power_supply_voltages().size()));
    // The release gives up ownership, so model must not be used after this call.
    state.get_kdb_state()->put_model(model.release());
    return true;
}
