/*
 * Checks the proxy that gives the bridge its chip and device out of the DBCM manager, from its
 * making to its use after the design is gone. The proxy binds to the manager that is current at
 * its first use, so the tests put the design in place before they call get_instance. From there
 * they follow chip and device into the block type list, the port maps and the placement. The last
 * test builds proxies directly, since the shared instance runs its constructor just once.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bsgi_bridge_fixture.h"
#include "devstore_dbcm.h"
#include "devstore_dstr.h"
#include "fabric/bsgi_dbcm_importer.h"
#include "khd_database_model_utils_sys.h"
#include "store_u2b2_cdb.h"

namespace bsgi_dbcm_proxy_test {

using bsgi_bridge_fixture::BSGI_BRIDGE_FIXTURE;

class BsgiDbcmProxy : public BSGI_BRIDGE_FIXTURE {};

}  // namespace bsgi_dbcm_proxy_test

using bsgi_bridge_fixture::internal_error_of;
using bsgi_dbcm_proxy_test::BsgiDbcmProxy;

// The proxy serves the design current at its first use: one test per process uses it.
TEST_F(BsgiDbcmProxy, ServesTheChipOfTheLoadedDesign) {
    DBCM_DB_MANAGER* manager = DBCM_DB_MANAGER::get_instance();
    ASSERT_NE(manager, nullptr);
    DBCM_CHIP* chip = manager->get_chip(0);
    ASSERT_NE(chip, nullptr);
    // The list covers each way a name can meet the filter: la_lab comes twice, two names carry
    // io48tilelvds_ as a prefix, one has it in the middle and one is the bare word without the
    // underscore. Just the two prefixed names drop out when skip_io_blocks is on.
    chip->get_device()->set_block_types({"la_lab", "io48tilelvds_1", "hssi_tile", "io48tilelvds_0", "la_lab",
                                         "my_io48tilelvds_x", "io48tilelvds"});
    // Drops the lines logged so far, so that the copying message found below must come from the
    // making of the proxy.
    msg_clear_debug_lines();

    const BSGI_DBCM_PROXY& proxy = BSGI_DBCM_PROXY::get_instance();
    EXPECT_EQ(&BSGI_DBCM_PROXY::get_instance(), &proxy);
    EXPECT_EQ(proxy.get_chip(), chip);
    EXPECT_EQ(proxy.get_device(), chip->get_device());
    // The list has a single entry although get_instance ran twice, so the second call copied
    // nothing.
    EXPECT_EQ(chip->get_borrowed_bit_copies(), std::vector<int>{2});  // once, at the making
    EXPECT_EQ(manager->get_asm_data_loads(), 1);
    bool copying = false;
    for (const MSG_DEBUG_LINE& line : msg_debug_lines())
        copying |= line.tag == "BSGI" && line.level == 2 && line.text == "Copying borrowed bits to lent bits";
    EXPECT_TRUE(copying);

    const struct {
        const char* skip;
        std::set<std::string> types;
    } cases[] = {
        // Names already in the set stay.
        {"off",
         {"earlier", "hssi_tile", "io48tilelvds", "io48tilelvds_0", "io48tilelvds_1", "la_lab",
          "my_io48tilelvds_x"}},
        {"on", {"earlier", "hssi_tile", "io48tilelvds", "la_lab", "my_io48tilelvds_x"}},
    };
    // With the option off, seven listed types with one duplicate give six names, and "earlier"
    // makes seven. With it on, the two prefixed names are missing and five remain.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.skip);
        // The proxy already exists when the option changes, yet its answer follows the option, so
        // the filter must not be fixed at the making.
        TK_INI_SCOPE ini{{"skip_io_blocks", c.skip}};
        std::set<std::string> types{"earlier", "la_lab"};
        proxy.get_block_types(types);
        EXPECT_EQ(types, c.types);
    }
}

TEST_F(BsgiDbcmProxy, UseAfterTheDesignsUnloadIsAnInternalError) {
    const BSGI_DBCM_PROXY& proxy = BSGI_DBCM_PROXY::get_instance();
    // Makes sure the proxy worked before the unload; otherwise the errors below could have another
    // cause.
    EXPECT_NE(proxy.get_chip(), nullptr);
    KHD_DATABASE_MODEL_UTILS::flat_unload_bcm();  // frees the design's manager
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(proxy.get_chip()), "DBCM manager of the bridge was released");
    std::set<std::string> types;
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(proxy.get_block_types(types)), "DBCM manager of the bridge was released");
}

TEST_F(BsgiDbcmProxy, DeviceLoadedOverTheDesignOutlivesItsUnload) {
    DBCM_DB_MANAGER* design_manager = DBCM_DB_MANAGER::get_instance();
    // Loading a device makes another manager current without ending the design's one, so both
    // exist until the unload.
    bsgi_load_device(dstr_get_user_string(static_cast<DEV_PART_ENUM>(2)).c_str());
    DBCM_DB_MANAGER* bridge_manager = DBCM_DB_MANAGER::get_instance();
    ASSERT_NE(bridge_manager, design_manager);
    KHD_DATABASE_MODEL_UTILS::flat_unload_bcm();
    // From here design_manager points to a freed object. It may still be passed to is_alive, but
    // must not be dereferenced.
    EXPECT_FALSE(DBCM_DB_MANAGER::is_alive(design_manager));
    EXPECT_TRUE(DBCM_DB_MANAGER::is_alive(bridge_manager));
    EXPECT_EQ(bridge_manager->get_num_chips(), 1u);
}

// The placed design's routing port maps, seen through the device of the chip the proxy serves, name the
// ports of the intent instances at the atoms' sites.
TEST_F(BsgiDbcmProxy, RoutingPortMapsOfThePlacedDesignResolveThroughItsChip) {
    // The design has to be placed before the first get_instance, because the proxy keeps the chip
    // it finds then.
    const PLACED_DESIGN d = add_placed_design();
    const BSGI_DBCM_PROXY& proxy = BSGI_DBCM_PROXY::get_instance();
    ASSERT_EQ(proxy.get_chip(), dbcm_chip());
    const DBCM_DEVICE* device = proxy.get_device();
    const U2B2_PORT_MAP_CONTAINER maps(&port_maps(), device);
    const DYGR_PLACE_INFO* place =
        DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info()->get_place_info();
    const struct {
        const char* what;
        const CDB_ATOM_NODE* atom;
        U2B2_LOGICAL_PORT port;
        const char* instance;  // "" for no handle
        const char* port_name;
    } cases[] = {
        {"r's data input", d.reg,
         U2B2_LOGICAL_PORT_FACTORY::create(d.reg->get_input_term_by_type(DB_PORT_DATA_IN)), "LAB_X0_Y0_N0",
         "i0.0"},
        {"r's output", d.reg,
         U2B2_LOGICAL_PORT_FACTORY::create(d.reg->get_output_term_by_type(DB_PORT_REGOUT)), "LAB_X0_Y0_N0",
         "o0.0"},
        {"lc's data input", d.lc,
         U2B2_LOGICAL_PORT_FACTORY::create(d.lc->get_input_term_by_type(DB_PORT_DATAA)), "LAB_X0_Y1_N0",
         "i0.0"},
        {"a port the instance lacks", d.lc,
         U2B2_LOGICAL_PORT_FACTORY::create(d.lc->get_output_term_by_type(DB_PORT_COMBOUT)), "", ""},
        {"a site without intent instance", d.dout,
         U2B2_LOGICAL_PORT_FACTORY::create(d.dout->get_input_term_by_type(DB_PORT_DATA_IN)), "", ""},
        {"an unmapped term", d.din,
         U2B2_LOGICAL_PORT_FACTORY::create(d.din->get_output_term_by_type(DB_PORT_COMBOUT)), "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Only routing handles are mapped by the placed design, so the timing map stays empty for
        // each case, including those with a routing handle.
        EXPECT_TRUE(maps.get(c.port, U2B2_PORT_MAP_TYPE_TIMING).empty());
        const std::vector<DBCM_PORT_HANDLE> handles = maps.get(c.port, U2B2_PORT_MAP_TYPE_ROUTING);
        // Cases without a handle end here, since the checks below read handles[0].
        if (*c.instance == '\0') {
            EXPECT_TRUE(handles.empty());
            continue;
        }
        ASSERT_EQ(handles.size(), 1u);
        // Reaches the same handle by two ways: through the container, and by converting the raw
        // stored value with the container's device.
        EXPECT_EQ(handles[0], maps.storage_to_value(port_maps().get(U2B2_PORT_MAP_TYPE_ROUTING, c.port)));
        EXPECT_EQ(device->get_port_name(handles[0]), c.port_name);
        const KSYM instance = device->get_port_instance(handles[0]);
        EXPECT_EQ(instance, dbcm_symbol(c.instance));
        // The instance sits at the atom's site.
        const DBCM_INTENT_INSTANCE* intent = device->get_intent_instance(instance);
        ASSERT_NE(intent, nullptr);
        int x = -1, y = -1, z = -1;
        ASSERT_TRUE(place->get_location(c.atom->get_location_index(), &x, &y));
        // get_location yields only x and y; z is read separately, as field 1 of the same location
        // index.
        ASSERT_TRUE(place->get_location_field(c.atom->get_location_index(), 1, &z));
        EXPECT_EQ(std::vector<int>({intent->get_x(), intent->get_y(), intent->get_z()}),
                  std::vector<int>({x, y, z}));
    }

    // The timing utility of the bridge's chip entry.
    bsgi_init_project();
    BSGI_COMPILER_PROXY* compiler = BSGI_COMPILER_PROXY::get_instance();
    // The unique_ptr takes over the utility that create_util returns and deletes it at the end of
    // the test.
    std::unique_ptr<U2B2_TIMING_UTIL> util(U2B2_TIMING_UTIL::create_util(compiler->get_chip_db_entry()));
    ASSERT_NE(util, nullptr);
    EXPECT_EQ(util->get_base_family(), compiler->get_base_family_enum());
    EXPECT_TRUE(compiler->bcm_data_available());
}

// A manager or a chip that cannot be had stops the making; a proxy made outside get_instance copies chip
// 0's borrowed bits again.
TEST_F(BsgiDbcmProxy, AMissingManagerOrChipIsAnInternalError) {
    const struct {
        const char* what;
        // True means refused, not present: "no manager" sets manager to true.
        bool manager, chip;
        const char* error;
    } cases[] = {
        {"no manager", true, false, "m_dbcm_db_manager"},
        {"no chip", false, true, "m_dbcm_chip"},
        {"both: the manager first", true, true, "m_dbcm_db_manager"},
        {"neither", false, false, ""},
    };
    DBCM_DB_MANAGER* manager = DBCM_DB_MANAGER::get_instance();
    ASSERT_NE(manager, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The load count belongs to the manager and keeps growing over the cases, so each case
        // compares with its own starting value. Only "neither" gets as far as loading and adds
        // one.
        const int loads = manager->get_asm_data_loads();
        DBCM_DB_MANAGER::refuse_for_test(c.manager, c.chip);
        // A local proxy runs the constructor in every case. An empty result means that no internal
        // error was raised.
        EXPECT_EQ(internal_error_of([] { BSGI_DBCM_PROXY proxy; }), c.error);
        // The refusal is static state that outlives the case. It has to be lifted before the
        // manager and its chip are used again after the loop.
        DBCM_DB_MANAGER::refuse_for_test(false, false);
        EXPECT_EQ(manager->get_asm_data_loads(), loads + (*c.error == '\0' ? 1 : 0));
    }
    const std::vector<int>& copies = manager->get_chip(0)->get_borrowed_bit_copies();
    // The loop below would pass on an empty list without checking anything.
    ASSERT_FALSE(copies.empty());
    for (int argument : copies)
        EXPECT_EQ(argument, 2);
}
