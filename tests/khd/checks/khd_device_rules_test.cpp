/*
 * Checks the design rules that depend on the device part, its family, the options set on
 * partitions, the models stored with them and the route regions. A fixture first builds a small
 * partition tree or a small die, the test then adds options, parts, models or regions, calls one
 * KHD_CHECK_DESIGN rule and compares its boolean result with the captured messages or the internal
 * error text. Result and messages are checked separately, because a rule may pass and still post.
 * The region manager is shared by the whole process, so the die fixture empties it before and
 * after a test.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "devstore_dmgr.h"
#include "devstore_dygr.h"
#include "khd_check_design.h"
#include "khd_state_details_sys.h"
#include "khd_utils_design.h"
#include "legal_lregion.h"
#include "store_cdb_mgr.h"
#include "store_hdb.h"
#include "store_kdb.h"
#include "testkit.h"

namespace khd_device_rules_test {

// The options, families and elements are written as raw numbers, so they must stay in step with
// the enums. After a renumbering the code would still compile, but the tests would set or compare
// other values.
constexpr auto k_var_kdb_file = static_cast<ACF_VARIABLE_TYPE_ENUM>(1800);
constexpr auto k_var_preserve = static_cast<ACF_VARIABLE_TYPE_ENUM>(1805);
constexpr auto k_var_pr = static_cast<ACF_VARIABLE_TYPE_ENUM>(1809);
constexpr auto k_var_cots = static_cast<ACF_VARIABLE_TYPE_ENUM>(1810);
constexpr auto k_var_empty = static_cast<ACF_VARIABLE_TYPE_ENUM>(1814);
constexpr auto k_var_classic_region = static_cast<ACF_VARIABLE_TYPE_ENUM>(1586);
// The disabled-feature and DSP column rules act on family 28. Family 50 is the counterexample that
// must pass with the same design contents.
constexpr auto k_family_28 = static_cast<DEV_FAMILY_ENUM>(28);
constexpr auto k_family_50 = static_cast<DEV_FAMILY_ENUM>(50);
constexpr auto k_dsp = static_cast<DEV_ELEMENT_ENUM>(1336);
constexpr auto k_lab = static_cast<DEV_ELEMENT_ENUM>(226);

// Keeps posting order and duplicates, so comparing the result with a list of ids also checks how
// many messages came and in what order.
std::vector<unsigned> ids_of(const std::vector<MSG_RECORD>& records) {
    std::vector<unsigned> ids;
    for (const MSG_RECORD& record : records)
        ids.push_back(record.id);
    return ids;
}

// Root u_top with children a { b } and c, each with its own namespace.
class KhdDeviceRules : public KHD_UTILS_DESIGN {
  protected:
    void SetUp() override {
        KHD_UTILS_DESIGN::SetUp();
        build_tree();
    }
    // Sets an option on the root instance of the partition's own namespace.
    static void set_root_option(KHD_PARTITION& partition, ACF_VARIABLE_TYPE_ENUM variable,
                                const std::string& value) {
        HDB_NAMESPACE& ns = partition.get_state(KHD_PARTITION::s_unspecified).get_hdb();
        ns.set_option(*ns.get_root(), variable, value);
    }
    // Sets an option on the partition's instance, where the PR and reserved-core kinds are read.
    static void set_instance_option(KHD_PARTITION& partition, ACF_VARIABLE_TYPE_ENUM variable,
                                    const std::string& value) {
        // The namespace is taken from the instance name itself. This is a different route from
        // set_root_option, which goes through the partition's state, so the two helpers are not
        // interchangeable.
        HDB_INSTANCE_NAME* instance = partition.get_instance_name();
        instance->get_namespace()->set_option(*instance, variable, value);
    }
    // Reuses the namespace's chip if there is one and creates it otherwise, so the part of one
    // namespace can be changed again and again, as the device table below does.
    static void set_part(HDB_NAMESPACE& ns, const std::string& part) {
        HDB_CHIP* chip = ns.get_chip() != nullptr ? ns.get_chip() : ns.create_chip("chip", 0);
        chip->set_device(part);
    }
    void set_family(DEV_FAMILY_ENUM family) {
        m_design->get_flat().get_chip_db().set_base_family_enum(family);
    }
};

// The current part sits in the flat namespace and the partition's own part in the namespace of
// u_a. The rule weighs the two against the first snapshot recorded for the partition.
TEST_F(KhdDeviceRules, PartitionSnapshotOfAnotherDeviceFollowsTheDeviceTable) {
    // Current part without trait 53 (family 28), with trait 53 (family 28); partition parts of family 28
    // and 15.
    struct CASE {
        const char* current;
        const char* own;
        KHD_SNAPSHOT first;
        // Independent of ids: the second row passes and still posts 20756.
        bool ok;
        std::vector<unsigned> ids;
    };
    // With a current part lacking trait 53, a different part of the same family passes with 20756
    // if the first snapshot is SYNTHESIZED and fails with 20850 if it is FINALIZED. With trait 53,
    // both snapshots tried fail: 20850 for PLANNED and 20848 for SYNTHESIZED. A part of the other
    // family gives 20851 in either case.
    const CASE cases[] = {
        {"PLX7316M31E3S2QRZ", "PLX7316M31E3S2QRZ", KHD_SNAPSHOT::FINALIZED, true, {}},
        {"PLX7316M31E3S2QRZ", "PLX7316M31E3S2QRU", KHD_SNAPSHOT::SYNTHESIZED, true, {20756}},
        {"PLX7316M31E3S2QRZ", "BRAE4_F256C8", KHD_SNAPSHOT::SYNTHESIZED, false, {20851}},
        {"PLX7316M31E3S2QRZ", "PLX7316M31E3S2QRU", KHD_SNAPSHOT::FINALIZED, false, {20850}},
        {"VT6_PART1", "PLX7205M31C3S2QRT", KHD_SNAPSHOT::PLANNED, false, {20850}},
        {"VT6_PART1", "PLX7205M31C3S2QRT", KHD_SNAPSHOT::SYNTHESIZED, false, {20848}},
        {"VT6_PART1", "BRAE4_F256C8", KHD_SNAPSHOT::SYNTHESIZED, false, {20851}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::string(c.current) + " / " + c.own);
        // All rows share one design, so both parts and the first snapshot are set anew before the
        // check. A value left from the previous row would change the outcome.
        set_part(flat(), c.current);
        set_part(m_a->get_hdb(), c.own);
        m_design->record_first_snapshot(*m_a, c.first);
        // Opened after the row's set-up, so that just the messages of the check are compared.
        TK_MESSAGES log;
        EXPECT_EQ(KHD_CHECK_DESIGN::check_device_of_partition_snapshot(*m_design, *m_a), c.ok);
        // Has to be an ASSERT, because the lines below index the first message. A failure here
        // ends the whole test, and the later rows are not run.
        ASSERT_EQ(ids_of(log.all()), c.ids);
        if (!c.ids.empty()) {
            const std::string path = m_a->get_partition_hpath();
            EXPECT_NE(log.all()[0].text.find("\"" + path + "\""), std::string::npos);
            // Both parts are searched with the same pattern, so the test requires that the message
            // quotes the two devices but does not fix which of them comes first.
            EXPECT_NE(log.all()[0].text.find(std::string("device:\"") + c.own + "\""), std::string::npos);
            EXPECT_NE(log.all()[0].text.find(std::string("device:\"") + c.current + "\""), std::string::npos);
        }
    }
}

// The rule posts one message per option, not one per partition that carries it.
TEST_F(KhdDeviceRules, DisabledFeaturesOfFamily28AreReportedOnceEachInOrder) {
    // The untouched tree passes, which ties the failures below to the options set here.
    EXPECT_TRUE(KHD_CHECK_DESIGN::check_disabled_feature_for_vt(*m_design, k_family_28));
    for (KHD_PARTITION* p : {m_a, m_b, m_c})
        set_root_option(*p, k_var_empty, "on");
    {
        TK_MESSAGES log;
        // Both calls share one log. The single 20519 expected below therefore also means that the
        // passing call for family 50 adds no message of its own.
        EXPECT_TRUE(KHD_CHECK_DESIGN::check_disabled_feature_for_vt(*m_design, k_family_50));
        EXPECT_FALSE(KHD_CHECK_DESIGN::check_disabled_feature_for_vt(*m_design, k_family_28));
        ASSERT_EQ(ids_of(log.all()), (std::vector<unsigned>{20519}));
        EXPECT_EQ(log.all()[0].text,
                  "'EMPTY' assignment is not supported for the Zedra Pelorn device family.");
    }
    // The three settings of the first option are still in place, so five settings of two options
    // now exist. Two messages are expected, with PRESERVE second.
    set_root_option(*m_c, k_var_preserve, "final");
    set_root_option(*m_b, k_var_preserve, "off");  // presence counts, not the value
    {
        TK_MESSAGES log;
        EXPECT_FALSE(KHD_CHECK_DESIGN::check_disabled_feature_for_vt(*m_design, k_family_28));
        ASSERT_EQ(ids_of(log.all()), (std::vector<unsigned>{20519, 20519}));
        EXPECT_NE(log.all()[1].text.find("'PRESERVE'"), std::string::npos);
    }
}

// The file option is on u_b and the PR option goes on u_c, a partition outside its branch. A PR
// partition elsewhere in the design is thus enough to lift the failure.
TEST_F(KhdDeviceRules, KdbFilePartitionOnFamily28NeedsAPrPartition) {
    set_root_option(*m_b, k_var_kdb_file, "b.kdb");
    {
        TK_MESSAGES log;
        EXPECT_FALSE(KHD_CHECK_DESIGN::check_disabled_feature_for_vt(*m_design, k_family_28));
        EXPECT_EQ(ids_of(log.all()), (std::vector<unsigned>{20520}));
    }
    set_instance_option(*m_c, k_var_pr, "on");
    // A fresh capture: the 20520 posted inside the block above does not count towards the zero
    // expected here.
    TK_MESSAGES log;
    EXPECT_TRUE(KHD_CHECK_DESIGN::check_disabled_feature_for_vt(*m_design, k_family_28));
    EXPECT_EQ(log.size(), 0u);
}

TEST_F(KhdDeviceRules, ClassicRegionAssignmentsFailAlsoAsAWarning) {
    EXPECT_TRUE(KHD_CHECK_DESIGN::check_for_bad_region_assignments(*m_design, false));
    set_root_option(*m_root, k_var_classic_region, "on");
    for (bool as_warning : {false, true}) {
        TK_MESSAGES log;
        // The flag changes the message type from error to warning and nothing else. The result
        // stays false, so a caller must not take a warning to mean that the check passed.
        EXPECT_FALSE(KHD_CHECK_DESIGN::check_for_bad_region_assignments(*m_design, as_warning));
        ASSERT_EQ(ids_of(log.all()), (std::vector<unsigned>{18210}));
        EXPECT_EQ(log.all()[0].type, as_warning ? MSG_POST_TYPE_WARNING : MSG_POST_TYPE_ERROR);
    }
}

// Here the value counts, unlike the presence test for PRESERVE above: u_c has the PR option set to
// "off" and must not be reported, while u_a and u_b have both options on.
TEST_F(KhdDeviceRules, ReservedCoreAndPrTogetherOnlyWhenBothAreOn) {
    set_root_option(*m_a, k_var_pr, "on");
    set_root_option(*m_a, k_var_cots, "on");
    set_root_option(*m_c, k_var_pr, "off");
    set_root_option(*m_c, k_var_cots, "on");
    set_root_option(*m_b, k_var_pr, "on");
    set_root_option(*m_b, k_var_cots, "on");
    TK_MESSAGES log;
    EXPECT_FALSE(KHD_CHECK_DESIGN::check_no_reserved_core_and_pr_partition(*m_design));
    // One message per offending partition, in contrast to the family rule, which posts once per
    // option.
    ASSERT_EQ(ids_of(log.all()), (std::vector<unsigned>{22137, 22137}));
    EXPECT_EQ(log.all()[0].text, "Partition \"" + m_a->get_hpath() +
                                     "\" cannot be marked both as Reserved Core and Partial "
                                     "Reconfiguration type.");
    EXPECT_NE(log.all()[1].text.find("\"" + m_b->get_hpath() + "\""), std::string::npos);
}

TEST_F(KhdDeviceRules, EveryPartitionNameIsChecked) {
    m_a->set_vlnv(vlnv("1bad"));
    m_c->set_vlnv(vlnv("2bad"));
    TK_MESSAGES log;
    // The rule must go on after the first bad name. It returns false although its messages are
    // warnings.
    EXPECT_FALSE(KHD_CHECK_DESIGN::check_partition_names_are_valid(*m_design, true));
    // Collects the names found in the messages instead of counting messages. Each of the two names
    // has to turn up in exactly one message, that of u_a before that of u_c.
    std::vector<std::string> named;
    for (const MSG_RECORD& record : log.all()) {
        EXPECT_EQ(record.type, MSG_POST_TYPE_WARNING);
        for (const char* name : {"1bad", "2bad"})
            if (record.text.find(name) != std::string::npos)
                named.push_back(name);
    }
    EXPECT_EQ(named, (std::vector<std::string>{"1bad", "2bad"}));
}

// ---- cache models of partition states

// Stores an empty file per model, so that models of any type can be stored.
class KHD_DEVICE_RULES_TEST_HANDLER : public KDB_MODEL_HANDLER {
  public:
    // The type is fixed at construction, so one handler is needed for each model type that a test
    // stores.
    explicit KHD_DEVICE_RULES_TEST_HANDLER(std::string type) : m_type(std::move(type)) {}
    std::string name_of_handled_type() const override { return m_type; }
    std::string get_type_extension() const override { return "txt"; }
    KDB_MODEL* create_new_model(const KDB_PATH& path) const override { return new KDB_MODEL(path, m_type); }
    // The file is not looked at. Reading gives a bare model that has just the path and the type of
    // the handler.
    KDB_MODEL* read_model_from_file(const KDB_PATH& path, const KDB_FILE&) const override {
        return new KDB_MODEL(path, m_type);
    }
    // The model's contents are dropped and an empty file is created. Whether that worked is
    // reported as the result of the write.
    bool write_model_to_file(KDB_MODEL*, const KDB_FILE& file, bool) const override {
        return FIO_FILE_SYSTEM::touch(file.get_fio_path());
    }

  private:
    std::string m_type;
};

// Adds what is needed to save models under a partition: a handler for each type used, and a state
// path with snapshot and iteration for u_a and u_c, the partitions the test stores into.
class KhdCacheModels : public KHD_UTILS_DESIGN {
  protected:
    void SetUp() override {
        KHD_UTILS_DESIGN::SetUp();
        build_tree();
        for (const char* type : {"hsd", "khd_test_cache"})
            m_design->get_kdb_service()->register_handler(new KHD_DEVICE_RULES_TEST_HANDLER(type), {});
        for (KHD_PARTITION* p : {m_a, m_c}) {
            KDB_PATH path(p->get_vlnv());
            path.set_snapshot("synthesized");
            path.set_iteration(1);
            p->get_state(KHD_PARTITION::s_unspecified).get_kdb_state()->set_path(path);
        }
    }
    // Stores a model of the type under the name at the partition's state path.
    void store(KHD_PARTITION& partition, const std::string& name, const std::string& type,
               KDB_MODEL_TRAIT trait) {
        // A local copy of the state's path, so setting the model name here leaves the path of the
        // state itself unchanged.
        KDB_PATH path = partition.get_state(KHD_PARTITION::s_unspecified).get_kdb_state()->get_path();
        path.set_model(name);
        KDB_MODEL model(path, type);
        // Must come before the save, because the model object ends with this function and later
        // checks can only see what was stored.
        model.get_header().set_trait(trait);
        // In a helper, ASSERT returns from the helper alone. The calling test goes on even if the
        // model was not stored.
        ASSERT_TRUE(m_design->get_kdb_service()->save_model(model));
    }
};

// A rejection needs both the CACHE trait and a type other than hsd. The first three models each
// lack one of the two conditions and pass together.
TEST_F(KhdCacheModels, OnlyHsdCacheModelsMayBeInAPartition) {
    EXPECT_TRUE(KHD_CHECK_DESIGN::check_hdb_cache_models_are_white_listed(*m_design));
    store(*m_a, "timing", "hsd", KDB_MODEL_TRAIT_CACHE);
    store(*m_a, "other", "khd_test_cache", KDB_MODEL_TRAIT_NORMAL);
    store(*m_a, "temp", "khd_test_cache", KDB_MODEL_TRAIT_TEMPORARY);
    EXPECT_TRUE(KHD_CHECK_DESIGN::check_hdb_cache_models_are_white_listed(*m_design));

    // Two models are at fault, but the rule ends in an internal error instead of a message, and
    // its text is expected to start with the first one.
    store(*m_c, "bad1", "khd_test_cache", KDB_MODEL_TRAIT_CACHE);
    store(*m_c, "bad2", "khd_test_cache", KDB_MODEL_TRAIT_CACHE);
    const std::string error =
        TK_INTERNAL_ERROR_OF(KHD_CHECK_DESIGN::check_hdb_cache_models_are_white_listed(*m_design));
    // Searching backwards from position 0 is a starts-with test: the result is 0 only if the text
    // begins with these words.
    EXPECT_EQ(error.rfind("Model bad1 type khd_test_cache at ", 0), 0u) << error;
    EXPECT_NE(error.find("was not in the white list of cache models that can be in a partition"),
              std::string::npos);
}

// ---- route regions and DSP columns

// A 10 x 6 die: DSPs in the middle row at columns 3 (left neighbour empty there: recorded as 2) and 7.
class KhdDspColumns : public KHD_UTILS_DESIGN {
  protected:
    void SetUp() override {
        KHD_UTILS_DESIGN::SetUp();
        // The device has to exist before the die is built, because the die is installed into the
        // data of the current device.
        m_device = std::make_unique<KHD_TEST_DEVICE_CREATOR>(3);
        DYGR_DIE_BUILDER die(10, 6);
        // Column 2 is left without a site. The DSP at 3 is therefore taken as the columns 2 and 3,
        // while the one at 7, with a LAB at 6, covers 7 and 8.
        for (int x : {0, 1, 4, 5, 6})
            die.add_site(k_lab, x, 3);
        die.add_site(k_dsp, 3, 3);
        die.add_site(k_dsp, 7, 3);
        die.install(*DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info());
        build();
        m_design->get_flat().get_chip_db().set_base_family_enum(k_family_28);
        // Regions outlive a design, so any left by an earlier test would be checked along with the
        // ones created here.
        LREGION::MANAGER::get().destroy();
    }
    // The device is released last, so it still exists while the base fixture takes the design
    // down.
    void TearDown() override {
        LREGION::MANAGER::get().destroy();
        KHD_UTILS_DESIGN::TearDown();
        m_device.reset();
    }
    // A box is given as left, bottom, right, top with inclusive edges: BOX(0, 0, 9, 5) covers the
    // whole 10 x 6 die.
    static int region(const std::string& name, std::vector<LREGION::BOX> boxes, bool exempt = false) {
        LREGION::MANAGER& manager = LREGION::MANAGER::get();
        const int id = manager.create_region(name, LREGION::INVALID_ID, false);
        manager.get_region_for_update(id).route_region_boxes = std::move(boxes);
        manager.get_region_for_update(id).is_exempt = exempt;
        return id;
    }
    std::unique_ptr<KHD_TEST_DEVICE_CREATOR> m_device;
};

// Six regions are created and two violate the rule. The others show what keeps a region out of the
// list.
TEST_F(KhdDspColumns, RegionsSplittingADspAreListedUnderOneError) {
    using BOX = LREGION::BOX;
    region("ends_on_dsp", {BOX(0, 0, 2, 5)});          // right edge on column 2
    // Rows 1 to 2 leave out row 3, where the DSP site was placed, and the region is still listed:
    // the rule goes by column.
    region("starts_right_of_dsp", {BOX(8, 1, 9, 2)});  // left edge just right of column 7
    region("whole", {BOX(0, 0, 9, 5)});                // holds both columns of both DSPs
    // The boxes meet between columns 7 and 8, inside the second DSP, but both span rows 0 to 5, so
    // together they hold it whole.
    region("meets_same_rows", {BOX(5, 0, 7, 5), BOX(8, 0, 9, 5)});
    // Same box as the first region, so the exempt flag alone keeps it off the list.
    region("exempt", {BOX(0, 0, 2, 5)}, true);
    region("no_route_region", {});
    TK_MESSAGES log;
    EXPECT_FALSE(KHD_CHECK_DESIGN::check_route_region_splits_dsp_column(*m_design));
    ASSERT_EQ(ids_of(log.all()), (std::vector<unsigned>{22255}));
    // Kept in a local copy, because the reference below must stay valid for the rest of the test.
    const std::vector<MSG_RECORD> all = log.all();
    const MSG_RECORD& error = all[0];
    EXPECT_EQ(error.text,
              "The design contains route region(s) that split DSP columns. The following route region(s) are "
              "in violation:");
    ASSERT_EQ(error.subs.size(), 2u);
    EXPECT_EQ(error.subs[0].id, 22256u);
    EXPECT_EQ(error.subs[0].text, "Route region \"ends_on_dsp\" splits the DSP at columns: 2");
    EXPECT_EQ(error.subs[1].text, "Route region \"starts_right_of_dsp\" splits the DSP at columns: 7");
}

TEST_F(KhdDspColumns, RectanglesMeetingAcrossADspSplitItOnlyWhereTheirRowsDiffer) {
    using BOX = LREGION::BOX;
    // The boxes meet between columns 2 and 3, but the left one reaches row 5 and the right one
    // stops at row 3. Rows 4 and 5 have no partner, so column 2 is reported. The second DSP lies
    // inside the right box.
    region("uneven", {BOX(0, 0, 2, 5), BOX(3, 0, 9, 3)});
    TK_MESSAGES log;
    EXPECT_FALSE(KHD_CHECK_DESIGN::check_route_region_splits_dsp_column(*m_design));
    ASSERT_EQ(ids_of(log.all()), (std::vector<unsigned>{22255}));
    ASSERT_EQ(log.all()[0].subs.size(), 1u);
    EXPECT_EQ(log.all()[0].subs[0].text, "Route region \"uneven\" splits the DSP at columns: 2");
}

TEST_F(KhdDspColumns, OtherFamiliesAndTheSkipSwitchNeverReadTheDevice) {
    region("ends_on_dsp", {LREGION::BOX(0, 0, 2, 5)});
    // With the placement data unloaded, a run that reads it ends in an internal error. The passing
    // calls below thus show that the rule returned before touching the device.
    DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info()->unload_data(
        DEV_DIE_INFO_TYPE_PLACE);
    {
        // Limited to this block, so the switch no longer hides the rule when the family is tested
        // next.
        TK_INI_SCOPE ini({{"khd_skip_split_column_check", "on"}});
        EXPECT_TRUE(KHD_CHECK_DESIGN::check_route_region_splits_dsp_column(*m_design));
    }
    m_design->get_flat().get_chip_db().set_base_family_enum(k_family_50);
    EXPECT_TRUE(KHD_CHECK_DESIGN::check_route_region_splits_dsp_column(*m_design));
    // Control case: back on family 28 and without the switch, the rule does reach the unloaded
    // data, which proves that the two passes above were meaningful.
    m_design->get_flat().get_chip_db().set_base_family_enum(k_family_28);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(KHD_CHECK_DESIGN::check_route_region_splits_dsp_column(*m_design)),
              "place_info");
}

}  // namespace khd_device_rules_test
