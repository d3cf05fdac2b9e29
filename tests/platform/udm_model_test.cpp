// The device model and the chips' configuration-bit data read from the device data folder: the sample
// device's model file, its die's block map, and the errors of malformed model files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "devstore_dbcm.h"
#include "devstore_dev.h"
#include "devstore_dmgr.h"
#include "devstore_dygr.h"
#include "unidev.h"

namespace udm_model_test {

namespace fs = std::filesystem;

constexpr auto k_vt6_part = static_cast<DEV_PART_ENUM>(3);  // VT6_PART1, device VT6

// The location index of the site of the type at (x, y).
unsigned site_at(const DYGR_PLACE_INFO& place, int type, int x, int y) {
    for (unsigned site : place.get_location_indexes(x, y))
        if (place.sites()[site].type == type)
            return site;
    // The failure is recorded but the caller runs on with 0, which is itself a possible location
    // index; the recorded failure, not the value, is the sign that no site was found.
    ADD_FAILURE() << "no site of type " << type << " at " << x << ", " << y;
    return 0;
}

// Searches the modules in order and returns null if none has the name. The module belongs to the
// database, so the pointer holds only as long as db does.
const UDM_MODULE* module_named(const UDM_DB& db, const std::string& name) {
    for (const std::unique_ptr<UDM_MODULE>& module : db.modules())
        if (module->get_name() == name)
            return module.get();
    return nullptr;
}

// Null has two causes here: no trait of that name, or a trait of another type, such as a float
// rate, for which the cast fails.
const UDM_BYTE4_TRAIT* byte4_named(const UDM_DB& db, const std::string& name) {
    for (const std::unique_ptr<UDM_TRAIT>& trait : db.traits())
        if (trait->get_name() == name)
            return dynamic_cast<const UDM_BYTE4_TRAIT*>(trait.get());
    return nullptr;
}

// Turns a missing instance into a text, so a comparison fails with a readable message instead of
// reading through null.
std::string uid_of(const UDM_UNFOLDED_INSTANCE* instance) {
    return instance != nullptr ? instance->get_desc().uid : "(none)";
}

}  // namespace udm_model_test

TEST(UdmModel, SampleDeviceReadsItsModelFromTheDeviceData) {
    using namespace udm_model_test;
    ASSERT_TRUE(DMGR_UTILITY::create_device(k_vt6_part));
    // A failing ASSERT returns from the test at once. The destructor takes the current device down
    // on that path too, so later tests do not start with it.
    struct DESTROY {
        ~DESTROY() { DMGR_UTILITY::destroy_device(); }
    } destroy;
    DEV_DEVICE& device = *DMGR_UTILITY::get_current_device();
    const std::shared_ptr<UDM_DB> db = device.get_udm_db();
    ASSERT_NE(db, nullptr);

    // Traits in slot order: the bit counts, then their rates.
    ASSERT_EQ(db->traits().size(), 15u);
    EXPECT_EQ(db->traits()[0]->get_name(), "SEU_FIT_BIT_COUNT_CRAM");
    EXPECT_EQ(db->traits()[0]->get_group(), "SEU_FIT");
    EXPECT_NE(dynamic_cast<const UDM_BYTE4_TRAIT*>(db->traits()[4].get()), nullptr);
    ASSERT_NE(db->find_float_trait("SEU_FIT_RATE_NEUTRON_M20K"), nullptr);
    // A float rate is one value of the whole database and is read from db; a byte-4 bit count has
    // a value per module and is read from the module, as below.
    EXPECT_EQ(db->get_value(db->find_float_trait("SEU_FIT_RATE_NEUTRON_M20K")), 172.0f);
    EXPECT_EQ(db->traits()[8]->get_slot(), 8);

    // Module values; a value the file leaves out is 0.
    const UDM_MODULE* m20k = module_named(*db, "cw_mm_m20k");
    ASSERT_NE(m20k, nullptr);
    EXPECT_EQ(m20k->get_value(byte4_named(*db, "SEU_FIT_BIT_COUNT_M20K")), 22528);
    EXPECT_EQ(m20k->get_value(byte4_named(*db, "SEU_FIT_BIT_COUNT_LUTRAM")), 0);
    ASSERT_NE(module_named(*db, "cw_clk_mux"), nullptr);
    EXPECT_TRUE(module_named(*db, "cw_clk_mux")->is_routing_root());
    EXPECT_FALSE(m20k->is_routing_root());

    // One IP-root instance per LAB, MLAB, M20K and DSP block of the die, named after its site and
    // standing for it; the clock muxes' roots without a site; the instances inside IPs are no roots.
    DYGR_DIE_INFO* die = device.get_die_info()->get_dygr_die_info();
    // The place data has to be loaded before get_place_info is dereferenced; the route data
    // further down needs its own load.
    ASSERT_TRUE(die->load_data(DEV_DIE_INFO_TYPE_PLACE));
    const DYGR_PLACE_INFO& place = *die->get_place_info();
    const std::vector<const UDM_UNFOLDED_INSTANCE*>& roots = db->iter_ip_root_instances(false);
    // 30 LABs, 6 MLABs, 6 M20Ks, 6 DSP blocks and 2 clock roots make 50. The ASSERT also guards
    // the accesses to the first and last root below.
    ASSERT_EQ(roots.size(), 30u + 6u + 6u + 6u + 2u);
    EXPECT_EQ(uid_of(roots[0]), "cw_la_lab_X0_Y0_N0");
    EXPECT_EQ(uid_of(roots.back()), "sclk_tap_0");
    struct CASE {
        int type, x, y;
        const char* uid;
    };
    const CASE cases[] = {
        {226, 0, 0, "cw_la_lab_X0_Y0_N0"},  {226, 7, 5, "cw_la_lab_X7_Y5_N0"},
        {642, 6, 2, "cw_ml_mlab_X6_Y2_N0"}, {262, 5, 1, "cw_mm_m20k_X5_Y1_N0"},
        {1336, 3, 4, "cw_ds_X3_Y4_N0"},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(uid_of(db->find_instance_at_block(site_at(place, c.type, c.x, c.y))), c.uid) << c.uid;
    EXPECT_EQ(db->find_instance_at_block(site_at(place, 644, 0, 0)), nullptr);  // an ALM is no block

    // The die's block map: ALMs in their LAB or MLAB, the DSP column's parts in its DSP block.
    const std::unordered_map<unsigned, unsigned>& blocks = place.get_block_map();
    const std::pair<int, int> inner_outer[] = {{644, 226}, {645, 642}, {264, 1336}, {3558, 1336}};
    for (auto [inner, outer] : inner_outer) {
        // Picks a column that has the inner type: 6 for 645, 1 for 644 and 3 for the two DSP
        // parts. For 264 the block found in row 2 must be the 1336 site at 3, 2.
        const int x = inner == 645 ? 6 : inner == 644 ? 1 : 3;
        auto it = blocks.find(site_at(place, inner, x, 2));
        ASSERT_NE(it, blocks.end()) << inner;
        EXPECT_EQ(it->second, site_at(place, outer, x, 2)) << inner;
    }
    EXPECT_EQ(blocks.count(site_at(place, 262, 5, 0)), 0u);  // an M20K is a block of its own

    // Routing nodes of the die's clock network stand for ports of the clock muxes inside the IP.
    ASSERT_TRUE(die->load_data(DEV_DIE_INFO_TYPE_ROUTE));
    const DYGR_ROUTE_INFO& route = *die->get_route_info();
    const unsigned gid = route.get_gid(static_cast<DEV_ELEMENT_ENUM>(318), 0, 7, 5);
    ASSERT_NE(gid, DEV_ILLEGAL_GLOBAL_ID);
    const UDM_ROUTING::NODE node(*db->get_routing_template_graph(), DYGR_ROUTE_INFO::get_node_id(gid));
    const UDM_UNFOLDED_INST_PORT port = db->get_routing_template_graph()->get_unfolded_inst_port(node);
    // The part before the bar is the root instance, the part after it the instance inside. uid_of
    // copes with null, so the ASSERT is needed only before the direct call below.
    EXPECT_EQ(uid_of(port.get_unfolded_instance()), "sclk_tap_0|mux");
    EXPECT_EQ(port.get_port_name(), "clkin");
    ASSERT_NE(port.get_unfolded_instance(), nullptr);
    EXPECT_TRUE(port.get_unfolded_instance()->is_inside_ip());
    // The graph holds just the few routing elements that the model file lists, not the whole
    // routing of the die.
    EXPECT_EQ(db->get_routing_template_graph()->num_nodes(), 2u);
}

TEST(UdmModel, OnlyTheCurrentDeviceOfADeviceWithAModelFileHasOne) {
    using namespace udm_model_test;
    EXPECT_EQ(DEV_DEVICE(k_vt6_part).get_udm_db(), nullptr);  // none until one is set
    // Creating a device replaces the current one, so no destroy is needed between the calls, and
    // the model follows the device.
    ASSERT_TRUE(
        DMGR_UTILITY::create_device(DEV_PART_MANAGER().get_part_enum_by_string("MORVALEST5_F1932BC2")));
    EXPECT_EQ(DMGR_UTILITY::get_current_device()->get_udm_db(), nullptr);
    ASSERT_TRUE(DMGR_UTILITY::create_device(k_vt6_part));
    EXPECT_NE(DMGR_UTILITY::get_current_device()->get_udm_db(), nullptr);
    DMGR_UTILITY::destroy_device();
}

TEST(UdmModel, ChipsOfTheSampleDeviceStartWithItsBlocksAndPowerDownModes) {
    using namespace udm_model_test;
    DBCM_DB_MANAGER manager("top");
    DBCM_CHIP* chip = manager.create_chip(k_vt6_part);
    ASSERT_NE(chip, nullptr);
    const DBCM_BLOCK* lcb = chip->get_impl()->get_block(dbcm_symbol("cw_la_lcb"));
    ASSERT_NE(lcb, nullptr);
    // The size is asserted before the attributes are indexed, since the lines below reach up to
    // index 3.
    ASSERT_EQ(lcb->attributes().size(), 4u);
    EXPECT_EQ(lcb->attributes()[2].get_category(), DBCM_ATTRIBUTE::CAT_LENT);
    EXPECT_EQ(lcb->attributes()[3].get_bit_width(), 6);
    ASSERT_EQ(lcb->get_children().size(), 1u);
    EXPECT_EQ(lcb->get_children()[0]->attributes()[0].get_bit_width(), 12);
    EXPECT_TRUE(chip->get_impl()->has_block(dbcm_symbol("cw_ml_lcb")));

    const KSYM powerdown = dbcm_symbol("powerdown_mode");
    struct CASE {
        const char* uid;
        const char* mode;  // null: no configuration-bit instance
    };
    // clk_ctrl_0 is an instance of the model file but gets no configuration-bit instance in the
    // chip. The DSP block differs from the other blocks by starting with TRUE.
    const CASE cases[] = {
        {"cw_la_lab_X0_Y0_N0", "FALSE"}, {"cw_ml_mlab_X6_Y5_N0", "FALSE"}, {"cw_mm_m20k_X5_Y3_N0", "FALSE"},
        {"cw_ds_X3_Y0_N0", "TRUE"},      {"clk_ctrl_0", nullptr},
    };
    for (const CASE& c : cases) {
        const DBCM_INSTANCE* instance = chip->get_instance(dbcm_symbol(c.uid));
        if (c.mode == nullptr) {
            EXPECT_EQ(instance, nullptr) << c.uid;
            continue;
        }
        ASSERT_NE(instance, nullptr) << c.uid;
        EXPECT_EQ(instance->get_symbol(powerdown), dbcm_symbol(c.mode)) << c.uid;
    }

    // A part of a device without a model file: an empty chip.
    DBCM_CHIP* other = manager.create_chip(DEV_PART_MANAGER().get_part_enum_by_string("MORVALEST5_F1932BC2"));
    ASSERT_NE(other, nullptr);
    // Both chips come from the same manager, so this also shows that the blocks and instances of
    // the first do not turn up in the second.
    EXPECT_FALSE(other->get_impl()->has_block(dbcm_symbol("cw_la_lcb")));
    EXPECT_FALSE(other->get_impl()->has_instance(dbcm_symbol("cw_la_lab_X0_Y0_N0")));
}

// A copy of the data folder with the sample device's model file changed: the error names the file, the
// section and the entry.
TEST(UdmModel, MalformedModelFilesNameTheFileAndTheEntry) {
    using namespace udm_model_test;
    const fs::path source = dev_data_directory();
    struct CASE {
        std::function<void(nlohmann::json&)> change;
        const char* error;  // after "<folder>/udm_VT6.json: "
    };
    // A message counts entries from 0 within their section, so a change to traits[5] is reported
    // as entry 5. In the first case entry 1 takes the name of entry 0, and the later of the two is
    // blamed.
    const CASE cases[] = {
        {[](nlohmann::json& j) { j["traits"][1]["name"] = "SEU_FIT_BIT_COUNT_CRAM"; },
         "traits entry 1: trait SEU_FIT_BIT_COUNT_CRAM is named twice"},
        {[](nlohmann::json& j) { j["traits"][5]["value"] = "high"; },
         "traits entry 5: \"value\" has the wrong type"},
        {[](nlohmann::json& j) { j["modules"][0]["values"]["SEU_FIT_RATE_ALPHA_CRAM"] = 3; },
         "modules entry 0: no byte-4 trait SEU_FIT_RATE_ALPHA_CRAM"},
        {[](nlohmann::json& j) { j["modules"][1]["values"]["SEU_FIT_BIT_COUNT_CRAM"] = 1.5; },
         "modules entry 1: the value of SEU_FIT_BIT_COUNT_CRAM is no whole number"},
        {[](nlohmann::json& j) { j["instances"][0]["module"] = "cw_xx"; },
         "instances entry 0: unknown module cw_xx"},
        {[](nlohmann::json& j) {
             // The die has an M20K site at 5, 0; it is the 9 that matches no site there.
             j["instances"][4]["site"] = {5, 0, 9};
         },
         "instances entry 4: \"site\" names no site of the die"},
        {[](nlohmann::json& j) { j["instances"][5]["uid"] = "clk_ctrl_0"; },
         "instances entry 5: instance clk_ctrl_0 is named twice"},
        {[](nlohmann::json& j) { j["instances"][4].erase("uid"); }, "instances entry 4: missing \"uid\""},
        {[](nlohmann::json& j) { j["instances"][0]["parameters"]["powerdown_mode"] = false; },
         "instances entry 0: parameter powerdown_mode is no text"},
        {[](nlohmann::json& j) {
             // The first test finds element 318 at 7, 5 with index 0; index 1 names none.
             j["routing_nodes"][1]["element"] = {318, 7, 5, 1};
         },
         "routing_nodes entry 1: \"element\" names no routing element of the die"},
        {[](nlohmann::json& j) { j["routing_nodes"][0]["instance"] = "nowhere"; },
         "routing_nodes entry 0: unknown instance nowhere"},
        {[](nlohmann::json& j) { j["chip_blocks"][2]["attributes"][0]["category"] = "secret"; },
         "chip_blocks entry 2: unknown attribute category \"secret\""},
        {[](nlohmann::json& j) { j["chip_blocks"][0]["children"][0]["attributes"][0]["bits"] = -1; },
         "chip_blocks entry 0: an attribute has a negative width"},
    };
    const fs::path copy = fs::temp_directory_path() / ("kv_udm_" + std::to_string(getpid()));
    // Clears what an aborted run may have left: fs::copy without an overwrite option fails on
    // files that exist.
    fs::remove_all(copy);
    fs::copy(source, copy, fs::copy_options::recursive);
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.error);
        // Parsed afresh from the untouched source in each round, so a change does not carry over
        // into the next case.
        nlohmann::json doc = nlohmann::json::parse(std::ifstream(source / "udm_VT6.json"));
        c.change(doc);
        // The temporary stream closes at the end of the statement, so the file is written out
        // before the check reads it.
        std::ofstream(copy / "udm_VT6.json") << doc.dump(1);
        EXPECT_EQ(dev_check_data_directory(copy.string()), (copy / "udm_VT6.json").string() + ": " + c.error);
    }
    std::ofstream(copy / "udm_VT6.json") << "{\"traits\": ";
    const std::string error = dev_check_data_directory(copy.string());
    // rfind from position 0 can match only at the start, so this is a prefix test; whatever text
    // follows the prefix is left open.
    EXPECT_EQ(error.rfind((copy / "udm_VT6.json").string() + ": not valid JSON", 0), 0u) << error;
    fs::remove_all(copy);
}
