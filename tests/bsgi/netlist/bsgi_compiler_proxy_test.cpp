/*
 * Checks the life cycle and the answers of the process-wide compiler proxy, together with the
 * device proxy, device loading, the debug printer and what the bridge registers at start-up. The
 * tests that need a compiler proxy call bsgi_init_project first, because get_instance raises an
 * internal error while there is none. Expected values are mostly taken from the chip entry, the
 * current device or the atom itself, so the tests follow the source of each answer. Calls that
 * must fail go through TK_INTERNAL_ERROR_OF, whose result is compared with the error text. Device
 * and manager are shared by the whole process, so tests that load a device put the manager back.
 */
#include <gtest/gtest.h>

#include <google/protobuf/descriptor.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "atom_cga.h"
#include "bsgi_assert.h"
#include "bsgi_bridge_fixture.h"
#include "core_mem.h"
#include "devstore_dbcm.h"
#include "devstore_dmgr.h"
#include "devstore_dstr.h"
#include "netlist/bsgi_compiler_proxy.h"
#include "store_cut.h"

namespace bsgi_compiler_proxy_test {

using bsgi_bridge_fixture::BSGI_BRIDGE_FIXTURE;

class BsgiCompilerProxy : public BSGI_BRIDGE_FIXTURE {};

// The manager current before the test, current again after it.
struct CURRENT_MANAGER_SCOPE {
    // Read when the scope is made, so the scope has to stand before the call that may replace the
    // manager. A null is kept and put back like any other value.
    DBCM_DB_MANAGER* saved = DBCM_DB_MANAGER::get_instance();
    // As a destructor this also runs when a failed ASSERT leaves the test early.
    ~CURRENT_MANAGER_SCOPE() { DBCM_DB_MANAGER::set_instance_for_khd(saved); }
};

}  // namespace bsgi_compiler_proxy_test

using bsgi_compiler_proxy_test::BsgiCompilerProxy;

// Walks the proxy through good and bad orders of init, unload and use. The loop leaves no live
// proxy behind after a case, so the cases do not depend on their order.
TEST_F(BsgiCompilerProxy, InitAndUnloadKeepOneLiveProxy) {
    const struct {
        const char* name;
        std::function<void()> steps;
        const char* error;  // "" when the steps end well
    } cases[] = {
        {"init, unload, init",
         [] {
             bsgi_init_project();
             bsgi_unload_project();
             // Succeeds only if the unload has reset s_instance, since init demands a null one.
             bsgi_init_project();
         },
         ""},
        {"unload twice",
         [] {
             bsgi_init_project();
             bsgi_unload_project();
             bsgi_unload_project();
         },
         "s_instance != NULL"},
        {"init twice",
         [] {
             bsgi_init_project();
             bsgi_init_project();
         },
         "s_instance == NULL"},
        {"use without init", [] { BSGI_COMPILER_PROXY::get_instance(); }, "s_instance != NULL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty error text selects the plain call, after which a proxy must be live and tied to
        // the fixture's chip entry.
        if (*c.error == '\0') {
            c.steps();
            // An ASSERT, because with a null instance the next line would raise an internal error
            // instead of a test failure.
            ASSERT_NE(BSGI_COMPILER_PROXY::s_instance, nullptr);
            EXPECT_EQ(BSGI_COMPILER_PROXY::get_instance()->get_chip_db_entry(), m_chip);
        } else {
            EXPECT_EQ(TK_INTERNAL_ERROR_OF(c.steps()), c.error);
        }
        // The good case ends with a live proxy and the double unload with none. The pointer
        // decides, as unloading without a proxy is an error of its own.
        if (BSGI_COMPILER_PROXY::s_instance != nullptr)
            bsgi_unload_project();
    }
}

TEST_F(BsgiCompilerProxy, AnswersFromTheChipEntryAndTheDevice) {
    // Puts a recognisable value on the chip's family view, so that the 29 expected below can be
    // traced back to it.
    m_chip->get_internal_family_view()->set_internal_family_enum(static_cast<DEV_FAMILY_ENUM>(29));
    bsgi_init_project();
    BSGI_COMPILER_PROXY* proxy = BSGI_COMPILER_PROXY::get_instance();
    EXPECT_EQ(proxy->get_base_family_enum(), m_chip->get_base_family_enum());
    EXPECT_EQ(proxy->get_internal_family_enum(), 29);
    EXPECT_EQ(proxy->get_atom_netlist(), m_chip->get_atom_netlist());
    EXPECT_EQ(proxy->get_design_name(), m_chip->get_chip()->get_name());
    EXPECT_FALSE(proxy->is_pintable_optional());  // VT6: no device trait 41
    EXPECT_TRUE(proxy->is_udm_based_device());    // VT6: device trait 44
}

TEST_F(BsgiCompilerProxy, NetworksByGraphType) {
    bsgi_init_project();
    BSGI_COMPILER_PROXY* proxy = BSGI_COMPILER_PROXY::get_instance();
    // Addresses are compared: the proxy has to hand out the chip's own network objects, not
    // copies.
    EXPECT_EQ(&proxy->get_re_network(DYGR_SUBGRAPH_BLC), m_chip->get_blc_re_network());
    EXPECT_EQ(&proxy->get_re_network(DYGR_SUBGRAPH_CRF), m_chip->get_crf_re_network());
    EXPECT_EQ(&proxy->get_re_network(DYGR_SUBGRAPH_FCD), m_chip->get_fcd_re_network());
    EXPECT_EQ(proxy->get_re_network(DYGR_SUBGRAPH_FCD).get_value(0), 30);
    // Neither value selects one of the three networks above. The result is a reference, so there
    // is no null to return and the proxy raises an error.
    for (int type : {0, 4})
        EXPECT_EQ(TK_INTERNAL_ERROR_OF(proxy->get_re_network(static_cast<DYGR_GRAPH_TYPE>(type))),
                  "unexpected DYGR_GRAPH_TYPE!");
}

TEST_F(BsgiCompilerProxy, AtomQuestions) {
    bsgi_init_project();
    BSGI_COMPILER_PROXY* proxy = BSGI_COMPILER_PROXY::get_instance();

    CDB_ATOM_NODE* reg = add_atom(CDB_ATOM_TYPE_FF, "top|remove_from_fit_file_pin_reg");
    EXPECT_FALSE(proxy->is_korvane_generated_pin(reg));  // not a pad, whatever its name
    CDB_ATOM_NODE* pad = add_atom(CDB_ATOM_TYPE_IO_PAD, "remove_from_fit_file_pin_3");
    EXPECT_TRUE(proxy->is_korvane_generated_pin(pad));
    CDB_ATOM_NODE* user_pad = add_atom(CDB_ATOM_TYPE_IO_PAD, "data_in");
    EXPECT_FALSE(proxy->is_korvane_generated_pin(user_pad));

    // Bit 41 made illegal after it was set: not a virtual pin.
    const struct {
        // The legality in the first column holds while the bit is set, the one in the third when
        // the question is asked. No row sets the bit while it is illegal.
        bool legal, set, legal_after, virtual_pin;
    } bits[] = {{false, false, false, false},
                {true, false, true, false},
                {true, true, true, true},
                {true, true, false, false}};
    for (const auto& b : bits) {
        // The pointer difference is the row index, giving the atoms the distinct names vp_0 to
        // vp_3.
        const std::string name = "vp_" + std::to_string(&b - bits);
        SCOPED_TRACE(name);
        CDB_ATOM_NODE* atom = add_atom(CDB_ATOM_TYPE_IO_PAD, name);
        atom->set_bit_legal(41, b.legal);
        if (b.set)
            atom->set_bit(41);
        // The last two rows differ in this call alone, so their different answers show that a set
        // bit is not enough: legality counts at the moment of asking.
        atom->set_bit_legal(41, b.legal_after);
        EXPECT_EQ(proxy->is_virtual_pin(atom), b.virtual_pin);
    }

    BSGI_ATOM_NAME_PROXY* names = proxy->get_atom_name_proxy();
    EXPECT_EQ(names->get_atom_name(reg), reg->get_string_hpath());
    EXPECT_EQ(names->get_pin_name(user_pad), "data_in");
    // An output terminal is named by its own hierarchical path.
    EXPECT_EQ(names->get_oterm_name(reg->get_output_term(0)), reg->get_output_term(0)->get_string_hpath());
    EXPECT_EQ(names->get_atom_type_name(reg), "ff");
}

TEST_F(BsgiCompilerProxy, PinNamesAndGeneratedPins) {
    bsgi_init_project();
    BSGI_COMPILER_PROXY* proxy = BSGI_COMPILER_PROXY::get_instance();
    BSGI_ATOM_NAME_PROXY* names = proxy->get_atom_name_proxy();
    // A user pin name replaces the path, as "dout[2]" does for "dout~pad"; without one the path
    // stands, even with a pad suffix. The exception is the pad whose path is already
    // remove_from_fit_file_pin_user: it keeps that path although "user_pin" is set.
    const struct {
        CDB_ATOM_TYPE type;
        const char* path;
        const char* user_pin;  // "" for none set
        bool programming_io;
        const char* pin_name;
        // True for a pad whose resulting pin name carries the remove_from_fit_file_pin prefix, or
        // which has the programming attribute, as "nconfig" shows. The register in the last row
        // has both and is still not a generated pin.
        bool generated;
    } cases[] = {
        {CDB_ATOM_TYPE_IO_PAD, "dout~pad", "dout[2]", false, "dout[2]", false},
        {CDB_ATOM_TYPE_IO_PAD, "dout~obuf_pad", "", false, "dout~obuf_pad", false},
        {CDB_ATOM_TYPE_IO_PAD, "q~pad", "remove_from_fit_file_pin_q", false, "remove_from_fit_file_pin_q",
         true},
        {CDB_ATOM_TYPE_IO_PAD, "remove_from_fit_file_pin_user", "user_pin", false,
         "remove_from_fit_file_pin_user", true},
        {CDB_ATOM_TYPE_IO_PAD, "nconfig", "", true, "nconfig", true},
        {CDB_ATOM_TYPE_FF, "remove_from_fit_file_pin_ff", "", true, "remove_from_fit_file_pin_ff", false},
    };
    // The user pin names are kept by atom: forgotten before the atoms go.
    std::vector<const CDB_ATOM_NODE*> named;
    struct FORGET {
        // A reference, because the vector is still empty when the guard is made and fills up in
        // the loop below.
        std::vector<const CDB_ATOM_NODE*>& atoms;
        // Runs when the test body ends, ahead of the fixture's TearDown, and before the vector it
        // refers to is destroyed.
        ~FORGET() {
            for (const CDB_ATOM_NODE* atom : atoms)
                CUT_ATOM_IO::set_user_pin_iname(atom, nullptr);
        }
    } forget{named};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        CDB_ATOM_NODE* atom = add_atom(c.type, c.path);
        if (*c.user_pin != '\0') {
            CUT_ATOM_IO::set_user_pin_iname(atom, m_top_ns->create_instance_name_from_path(c.user_pin));
            // Only atoms that were given a name are recorded, so the guard leaves the others
            // alone.
            named.push_back(atom);
        }
        if (c.programming_io)
            cga_current_interface()->set_atom_attribute(atom, CUT_ATOM_IO::ATTR_PROGRAMMING_IO, true);
        EXPECT_EQ(names->get_pin_name(atom), c.pin_name);
        EXPECT_EQ(proxy->is_korvane_generated_pin(atom), c.generated);
    }
}

TEST_F(BsgiCompilerProxy, LocationTextOnlyWithConfigurationBitData) {
    bsgi_init_project();
    BSGI_COMPILER_PROXY* proxy = BSGI_COMPILER_PROXY::get_instance();
    CDB_ATOM_NODE* reg = add_atom(CDB_ATOM_TYPE_FF, "r");
    // The location stays the same through both halves of the test; only the availability of the
    // data changes between them.
    reg->set_location(0, 0);
    set_bcm_data(false);
    EXPECT_FALSE(proxy->bcm_data_available());
    EXPECT_EQ(proxy->get_user_location_string(reg), "");
    set_bcm_data(true);
    EXPECT_TRUE(proxy->bcm_data_available());  // looked up again on every call
    // The expected text comes from the die info itself, so the test does not depend on how a
    // location is written.
    const std::string expected = DMGR_UTILITY::get_current_device()->get_die_info()->location_index_to_string(
        reg->get_location_index());
    EXPECT_EQ(proxy->get_user_location_string(reg), expected);
}

TEST_F(BsgiCompilerProxy, LoadDeviceOfTheCurrentPartCreatesNothing) {
    bsgi_compiler_proxy_test::CURRENT_MANAGER_SCOPE scope;
    DBCM_DB_MANAGER* before = DBCM_DB_MANAGER::get_instance();
    // There may be no manager at all; the count is then 0 here and in the comparison below.
    const size_t chips = before != nullptr ? before->get_num_chips() : 0;
    // With part 3 already current, the call must neither swap the manager nor add a chip to it.
    bsgi_load_device(dstr_get_user_string(static_cast<DEV_PART_ENUM>(3)).c_str());
    EXPECT_EQ(DBCM_DB_MANAGER::get_instance(), before);
    EXPECT_EQ(before != nullptr ? before->get_num_chips() : 0, chips);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(bsgi_load_device("NO_SUCH_PART")), "dstr_is_valid_dev_part_enum(part)");
}

TEST_F(BsgiCompilerProxy, DieInfoOfTheCurrentDevice) {
    EXPECT_EQ(bsgi_get_current_die_info(), DMGR_UTILITY::get_current_device()->get_die_info());
}

TEST(BsgiStartup, RegistersItsMemoryTagAndSchema) {
    const std::vector<std::string> tags = mem_registered_tags();
    // Exactly one: a tag registered twice would fail as well as a missing one.
    EXPECT_EQ(std::count(tags.begin(), tags.end(), "BSGI"), 1);
    // Generated protobuf code enters its descriptors in this pool during static initialisation, so
    // the lookup needs no earlier call into the bridge.
    EXPECT_NE(google::protobuf::DescriptorPool::generated_pool()->FindMessageTypeByName("PB.BorrowedBitNet"),
              nullptr);
}

TEST(BsgiStartup, ConvertSwitchIsReadOnceAtLoad) {
    EXPECT_FALSE(bsgi_convert_bp_to_virtual_io());
    // The setting arrives after load and must have no effect. The test relies on the switch being
    // off when the process starts.
    TK_INI_SCOPE ini{{"bsgi_convert_bp_to_virtual_io", "on"}};
    EXPECT_FALSE(bsgi_convert_bp_to_virtual_io());
}

TEST(BsgiDebug, LinesCarryTheBridgeTag) {
    // Drops lines left from earlier work, so the last line read below is the one printed here.
    msg_clear_debug_lines();
    bsgi_debug_printf(2, "Copying %s", "bits");
    const std::vector<MSG_DEBUG_LINE> lines = msg_debug_lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().tag, "BSGI");
    EXPECT_EQ(lines.back().text, "Copying bits");
}

TEST_F(BsgiCompilerProxy, DeviceProxyAnswersForItsDevice) {
    BSGI_DEV_PROXY& proxy = BSGI_DEV_PROXY::get_instance();
    EXPECT_EQ(&BSGI_DEV_PROXY::get_instance(), &proxy);
    EXPECT_EQ(proxy.get_part_enum(), 3);
    EXPECT_EQ(proxy.get_device_name(),
              dstr_get_debug_string(proxy.get_dev_device()->get_basic_info()->get_device_enum()));
    CDB_ATOM_NODE* reg = add_atom(CDB_ATOM_TYPE_FF, "r");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(proxy.get_pad_of_atom(reg)), "atom->is_io_pad()");
    CDB_ATOM_NODE* pad = add_atom(CDB_ATOM_TYPE_IO_PAD, "p");
    // A pad passes the type check that stopped the register and then fails on its location, so an
    // atom must be a placed pad before its pad can be looked up.
    pad->set_location(0, DEV_ILLEGAL_GLOBAL_ID);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(proxy.get_pad_of_atom(pad)), "gid != DEV_ILLEGAL_GLOBAL_ID");
}

TEST(BsgiDeviceProxy, KeepsTheDeviceCurrentAtItsFirstUse) {
    // There is no fixture here, so the device is created by hand. This has to precede the first
    // use of the device proxy in the process, which fixes its device.
    ASSERT_TRUE(DMGR_UTILITY::create_device(static_cast<DEV_PART_ENUM>(3)));
    BSGI_DEV_PROXY& proxy = BSGI_DEV_PROXY::get_instance();
    DEV_DEVICE* first = proxy.get_dev_device();
    const std::vector<int> graph_types = first->get_die_info()->get_dygr_die_info()->get_set_up_graph_types();
    // Compared as a vector, so the order 4, 2, 1 matters as well as the members.
    EXPECT_EQ(graph_types, (std::vector<int>{4, 2, 1}));
    bsgi_compiler_proxy_test::CURRENT_MANAGER_SCOPE scope;
    // Part 2 differs from the current part 3, so this load switches the current device and leaves
    // a manager with one chip, which the scope above replaces again at the end.
    bsgi_load_device(dstr_get_user_string(static_cast<DEV_PART_ENUM>(2)).c_str());
    EXPECT_EQ(DMGR_UTILITY::get_current_device()->get_basic_info()->get_part_enum(), 2);
    ASSERT_NE(DBCM_DB_MANAGER::get_instance(), nullptr);
    EXPECT_EQ(DBCM_DB_MANAGER::get_instance()->get_name(), "korvane_bsg_instance");
    EXPECT_EQ(DBCM_DB_MANAGER::get_instance()->get_num_chips(), 1u);
    // The current device is now part 2, yet the proxy still answers with part 3.
    EXPECT_EQ(BSGI_DEV_PROXY::get_instance().get_part_enum(), 3);
}
