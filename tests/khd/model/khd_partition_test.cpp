/*
 * Exercises a partition's set of states, the names and kind flags it derives from its instance,
 * and loading its default state through a KDB service. State lookup has one order throughout: a
 * state asked for by the caller wins, then the current state, then the single existing state, and
 * model access follows the same route with nothing asked. Partitions come from a
 * KHD_PARTITION_FIXTURE tree where parents or instances matter and are otherwise built directly on
 * the stack. Misuse is checked by the text of the failed condition, so rewording a condition in
 * the partition code breaks these expectations.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <utility>

#include "khd_kdb_pdb_model_sys.h"
#include "khd_partition_fixture.h"
#include "khd_state_details_sys.h"
#include "store_hdb.h"
#include "testkit.h"

namespace khd_partition_test {

using STATE = KHD_PARTITION::STATE_ENUM;
// The values are cast from plain numbers, so the compiler cannot notice a renumbering of
// ACF_VARIABLE_TYPE_ENUM; they have to be kept in step by hand.
constexpr auto k_pr = static_cast<ACF_VARIABLE_TYPE_ENUM>(1809);
constexpr auto k_reserved_core = static_cast<ACF_VARIABLE_TYPE_ENUM>(1810);
constexpr auto k_partition = static_cast<ACF_VARIABLE_TYPE_ENUM>(1798);
constexpr auto k_var_1813 = static_cast<ACF_VARIABLE_TYPE_ENUM>(1813);

// The load test stores its state under this name and also sets it on the partition, so the save
// and the load address the same place.
const KDB_VLNV k_vlnv("_compiler", "top", "u1", "1.0");

// Copies k_vlnv and changes only the model part, so two models differ in their path exactly when
// their names differ.
KDB_PATH model_path(const std::string& name) {
    KDB_PATH path(k_vlnv);
    path.set_model(name);
    return path;
}

// Makes deletions visible: the destructor adds one to the caller's counter. Tests hand the raw
// pointer to put_model and never delete it, so a rising counter shows that the owning state
// deleted its models. The counter must outlive the model.
struct COUNTED_MODEL : KDB_MODEL {
    COUNTED_MODEL(const std::string& name, int* counter)
        : KDB_MODEL(model_path(name), "counted"), m_counter(counter) {}
    ~COUNTED_MODEL() override { ++*m_counter; }
    int* m_counter;
};

class KhdPartition : public ::testing::Test {
  protected:
    int m_deleted = 0;  // declared before the tree: counted models die with it, after the test body
    KHD_PARTITION_FIXTURE m_tree;
    // Members are initialised in declaration order, so this has to stay below m_tree, which
    // creates the partition.
    KHD_PARTITION_IMPL* m_partition = m_tree.add("u1");
};

TEST_F(KhdPartition, StartsWithTheDefaultStateOnly) {
    EXPECT_EQ(m_partition->get_num_states(), 1u);
    EXPECT_TRUE(m_partition->has_state(KHD_PARTITION::DEFAULT));
    EXPECT_FALSE(m_partition->has_state(KHD_PARTITION::BBIC));
    EXPECT_FALSE(m_partition->get_current_state_enum());
    // No current state is set, so the unspecified request resolves only because exactly one state
    // exists. Comparing addresses shows that it is the same object, not an equal one.
    EXPECT_EQ(&m_partition->get_state(KHD_PARTITION::s_unspecified),
              &m_partition->get_state(KHD_PARTITION::DEFAULT));
    EXPECT_EQ(m_partition->get_id(), 0);
    EXPECT_FALSE(m_partition->spare_query());
    // The fixture was given no instance for "u1", and the partition then reports a null instance
    // name instead of failing.
    EXPECT_EQ(m_partition->get_instance_name(), nullptr);
}

// Each row builds a new partition, so no state or current setting leaks from one row to the next.
TEST(KhdPartitionStates, ChoosingAState) {
    struct CASE {
        const char* what;
        bool with_bbic;
        boost::optional<STATE> current;
        boost::optional<STATE> asked;
        boost::optional<STATE> chosen;  // none: internal error
        // Text of the condition that must fail; it is read only when chosen is none and stays
        // empty otherwise.
        const char* condition;
    };
    // Take "several, asked over current": DEFAULT and BBIC exist, BBIC is current, DEFAULT is
    // asked, and DEFAULT is returned. With the same two states and neither asked nor current there
    // is no way to decide, so the size check fails. In the last two rows the wanted state is named
    // but absent; falling back to the existing DEFAULT would hide the mistake.
    const CASE cases[] = {
        {"only one, none asked", false, {}, {}, KHD_PARTITION::DEFAULT, ""},
        {"only one, asked", false, {}, KHD_PARTITION::DEFAULT, KHD_PARTITION::DEFAULT, ""},
        {"several, none current", true, {}, {}, {}, "m_states.size() == 1U"},
        {"several, current", true, KHD_PARTITION::BBIC, {}, KHD_PARTITION::BBIC, ""},
        {"several, asked over current", true, KHD_PARTITION::BBIC, KHD_PARTITION::DEFAULT,
         KHD_PARTITION::DEFAULT, ""},
        {"several, asked", true, {}, KHD_PARTITION::BBIC, KHD_PARTITION::BBIC, ""},
        {"current without state", false, KHD_PARTITION::BBIC, {}, {}, "it != m_states.end()"},
        {"asked without state", false, {}, KHD_PARTITION::BBIC, {}, "it != m_states.end()"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        KHD_PARTITION_IMPL partition(7);
        if (c.with_bbic)
            partition.create_state(KHD_PARTITION::BBIC);
        // Setting a current state that does not exist is accepted here; the error appears only at
        // the lookup, which the row "current without state" relies on.
        partition.set_current_state_enum(c.current);
        // The const and non-const overloads of get_state are separate functions, so each row runs
        // through both.
        const KHD_PARTITION& constant = partition;
        if (c.chosen) {
            // The expected object is fetched by naming the chosen state explicitly, which bypasses
            // the current state and the single-state rule.
            EXPECT_EQ(&partition.get_state(c.asked), &partition.get_state(*c.chosen));
            EXPECT_EQ(&constant.get_state(c.asked), &partition.get_state(*c.chosen));
        } else {
            EXPECT_EQ(TK_INTERNAL_ERROR_OF(partition.get_state(c.asked)), c.condition);
            EXPECT_EQ(TK_INTERNAL_ERROR_OF(constant.get_state(c.asked)), c.condition);
        }
    }
}

TEST_F(KhdPartition, StateMisuseIsAnInternalError) {
    // DEFAULT exists from construction, so creating it again is a duplicate and is refused rather
    // than replacing the existing state.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(m_partition->create_state(KHD_PARTITION::DEFAULT)), "result.second");
    // The default state can never be removed, which guarantees that a partition has at least one
    // state.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(m_partition->remove_state(KHD_PARTITION::DEFAULT)),
              "state_type != DEFAULT");
    // Neither refused call may have changed the set of states.
    EXPECT_EQ(m_partition->get_num_states(), 1u);
}

TEST_F(KhdPartition, RemovingAStateClearsAMatchingCurrentState) {
    m_partition->set_current_state_enum(KHD_PARTITION::BBIC);
    // BBIC is current but was never created. The call returns false because nothing was removed,
    // yet it still clears the current setting, which would otherwise name a missing state.
    EXPECT_FALSE(m_partition->remove_state(KHD_PARTITION::BBIC));
    EXPECT_FALSE(m_partition->get_current_state_enum());

    KHD_STATE* bbic = m_partition->create_state(KHD_PARTITION::BBIC);
    EXPECT_EQ(&m_partition->get_state(KHD_PARTITION::BBIC), bbic);
    // The current state now differs from the one being removed, so it has to survive the removal.
    m_partition->set_current_state_enum(KHD_PARTITION::DEFAULT);
    EXPECT_TRUE(m_partition->remove_state(KHD_PARTITION::BBIC));
    EXPECT_TRUE(m_partition->get_current_state_enum() == KHD_PARTITION::DEFAULT);
    EXPECT_FALSE(m_partition->has_state(KHD_PARTITION::BBIC));
    EXPECT_EQ(m_partition->get_num_states(), 1u);
}

TEST_F(KhdPartition, RemovingAStateDeletesItWithItsModels) {
    m_partition->create_state(KHD_PARTITION::BBIC)
        ->get_kdb_state()
        ->put_model(new COUNTED_MODEL("a", &m_deleted));
    m_partition->get_state(KHD_PARTITION::DEFAULT)
        .get_kdb_state()
        ->put_model(new COUNTED_MODEL("b", &m_deleted));
    EXPECT_TRUE(m_partition->remove_state(KHD_PARTITION::BBIC));
    // Only "a" lived in the removed state; "b" sits in the default state and must not be touched.
    EXPECT_EQ(m_deleted, 1);
    // Recreating the state gives a fresh one.
    EXPECT_EQ(m_partition->create_state(KHD_PARTITION::BBIC)->get_kdb_state()->get_models().size(), 0u);
    {
        // The inner scope ends the partition's life before the next check, so this covers deletion
        // by the partition's destructor instead of by remove_state.
        KHD_PARTITION_IMPL partition(1);
        partition.create_state(KHD_PARTITION::BBIC)
            ->get_kdb_state()
            ->put_model(new COUNTED_MODEL("c", &m_deleted));
    }
    // The two deletions are "a" and "c"; "b" is still held by the default state of m_partition.
    EXPECT_EQ(m_deleted, 2);
}

TEST_F(KhdPartition, ModelAccessGoesThroughTheChosenState) {
    m_partition->create_state(KHD_PARTITION::BBIC)
        ->get_kdb_state()
        ->put_model(new COUNTED_MODEL("a", &m_deleted));
    m_partition->set_current_state_enum(KHD_PARTITION::BBIC);
    ASSERT_NE(m_partition->get_model("a"), nullptr);
    // Both overloads must return the same model object, so the const one may not work on a copy.
    EXPECT_EQ(std::as_const(*m_partition).get_model("a"), m_partition->get_model("a"));
    EXPECT_EQ(m_partition->get_models().size(), 1u);
    // Model "a" was put only into BBIC. Switching to DEFAULT makes it invisible without deleting
    // it, and a model that is not found gives null, not an error.
    m_partition->set_current_state_enum(KHD_PARTITION::DEFAULT);
    EXPECT_EQ(m_partition->get_model("a"), nullptr);
    EXPECT_TRUE(m_partition->get_models().empty());
    // With two states and none current, the state lookup fails before any model name is looked at,
    // hence the condition about the number of states.
    m_partition->set_current_state_enum(boost::none);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(m_partition->get_model("a")), "m_states.size() == 1U");
}

TEST(KhdPartitionNames, PathsAndVlnv) {
    auto ns = HDB_NAMESPACE::create("top", "top");
    HDB_INSTANCE_NAME* u1 = ns->get_root()->create_child("u1");
    HDB_INSTANCE_NAME* u2 = u1->create_child("u2");
    // The expected paths below still say "u1|u2", so the partition path is built from the plain
    // instance name and not from this format 1 name.
    u2->set_hpath_name(HDB_HPATH_FORMAT_1, "u2_key");

    KHD_PARTITION_FIXTURE tree;
    KHD_PARTITION_IMPL* root = tree.add("root_partition", nullptr, ns->get_root());
    KHD_PARTITION_IMPL* child = tree.add("u2_part", root, u2);
    // The top instance contributes no name of its own: the root is written as the bare separator,
    // and the child's path starts at "u1" without "top".
    EXPECT_EQ(root->get_hpath(), "|");
    EXPECT_EQ(root->get_partition_hpath(), "|");
    EXPECT_EQ(child->get_hpath(), "u1|u2");
    EXPECT_EQ(child->get_partition_hpath(), "u1|u2");
    EXPECT_EQ(child->get_partition_name(), "u2_part");

    // A partition without parent is the root whatever its instance.
    KHD_PARTITION_IMPL* detached = tree.add("d", nullptr, u1);
    EXPECT_EQ(detached->get_hpath(), "|");

    // The partition name is the third part of the VLNV, so it changes from "u2_part" to "n" along
    // with it.
    child->set_vlnv(KDB_VLNV("v", "l", "n", "2.0"));
    EXPECT_EQ(child->get_vlnv(), KDB_VLNV("v", "l", "n", "2.0"));
    EXPECT_EQ(child->get_partition_name(), "n");
    // The path follows the instance at once, going from "u1|u2" to "u1"; a path cached in the
    // partition would have to be dropped here.
    child->set_instance_name(u1);
    EXPECT_EQ(child->get_instance_name(), u1);
    EXPECT_EQ(child->get_hpath(), "u1");
}

TEST(KhdPartitionKindFlags, RecompilableReservedCoreAndHierarchicalPr) {
    // R{A{A1(PR),A2},B(reserved core)}
    auto ns = HDB_NAMESPACE::create("top", "top");
    HDB_INSTANCE_NAME* a = ns->get_root()->create_child("a");
    HDB_INSTANCE_NAME* a1 = a->create_child("a1");
    HDB_INSTANCE_NAME* a2 = a->create_child("a2");
    HDB_INSTANCE_NAME* b = ns->get_root()->create_child("b");
    // Only A1 and B carry an option. Everything expected of R, A and A2 must come from their place
    // in the tree.
    ns->set_option(*a1, k_pr, "on");
    ns->set_option(*b, k_reserved_core, "on");

    KHD_PARTITION_FIXTURE tree;
    KHD_PARTITION_IMPL* pr = tree.add("R", nullptr, ns->get_root());
    KHD_PARTITION_IMPL* pa = tree.add("A", pr, a);
    KHD_PARTITION_IMPL* pa1 = tree.add("A1", pa, a1);
    KHD_PARTITION_IMPL* pa2 = tree.add("A2", pa, a2);
    KHD_PARTITION_IMPL* pb = tree.add("B", pr, b);
    struct CASE {
        const KHD_PARTITION* partition;
        bool recompilable, reserved_core, hierarchical_pr;
    };
    // B shows that a reserved core alone makes a partition recompilable and a PR partition,
    // although k_pr is never set on it. R and A are hierarchical because A1 lies below them, while
    // A1 and B have nothing recompilable beneath and are not. A2 shows that neither its parent nor
    // its sibling passes a flag on to it.
    const CASE cases[] = {
        {pr, false, false, true},   {pa, false, false, true}, {pa1, true, false, false},
        {pa2, false, false, false}, {pb, true, true, false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.partition->get_partition_name());
        EXPECT_EQ(c.partition->is_root_recompilable(), c.recompilable);
        EXPECT_EQ(c.partition->is_pr_partition(), c.recompilable);
        EXPECT_EQ(c.partition->is_reserved_core(), c.reserved_core);
        EXPECT_EQ(c.partition->is_hierarchical_pr(), c.hierarchical_pr);
    }
}

// Runs in its own process: the notice comes with the first call of the process only.
TEST(KhdPartitionKindFlags, RootRecompilableNoticeOncePerProcess) {
    auto ns = HDB_NAMESPACE::create("top", "top");
    KHD_PARTITION_FIXTURE tree;
    const KHD_PARTITION* root = tree.add("R", nullptr, ns->get_root());
    EXPECT_FALSE(root->is_root_recompilable());
    // The second call is the point of the test: it has to give the same answer without adding
    // another notice.
    EXPECT_FALSE(root->is_root_recompilable());
    // Each comparison adds 0 or 1, so only lines that match in tag, level and full text are
    // counted and unrelated debug output does no harm.
    size_t notices = 0;
    for (const MSG_DEBUG_LINE& line : msg_debug_lines())
        notices += line.tag == "KHD" && line.level == 2 &&
                   line.text ==
                       "Root-recompilable partitions: those with PARTIAL_RECONFIGURATION or a reserved core "
                       "switched on";
    EXPECT_EQ(notices, 1u);
}

TEST(KhdPartitionKindFlags, UserPartitionsAndVisibility) {
    auto ns = HDB_NAMESPACE::create("top", "top");
    HDB_INSTANCE_NAME* from_settings = ns->get_root()->create_child("s");
    HDB_INSTANCE_NAME* generated = ns->get_root()->create_child("g");
    HDB_INSTANCE_NAME* plain = ns->get_root()->create_child("p");
    ns->set_option(*from_settings, k_partition, "s_part");
    ACF_SECTION_TYPE_ENUM section_type;
    // Sets the same variable as on "s", but through hdb_set_assignment instead of set_option. The
    // partition on "g" then does not count as a user partition, so the way an option is set
    // matters, not just its presence.
    ASSERT_TRUE(hdb_set_assignment(ns.get(), &section_type, k_partition, "g_part", "g"));

    EXPECT_TRUE(KHD_PARTITION::is_user_partition(ns->get_root()));
    EXPECT_TRUE(KHD_PARTITION::is_user_partition(from_settings));
    EXPECT_FALSE(KHD_PARTITION::is_user_partition(generated));
    EXPECT_FALSE(KHD_PARTITION::is_user_partition(plain));

    KHD_PARTITION_FIXTURE tree;
    KHD_PARTITION_IMPL* root = tree.add("root_partition", nullptr, ns->get_root());
    KHD_PARTITION_IMPL* user = tree.add("s_part", root, from_settings);
    KHD_PARTITION_IMPL* internal = tree.add("g_part", root, generated);
    EXPECT_TRUE(root->is_user_partition());
    EXPECT_TRUE(root->is_user_visible());
    EXPECT_TRUE(user->is_user_visible());
    EXPECT_FALSE(internal->is_user_visible());

    // Marking the KDB state internal hides even the root, which was visible a few lines above:
    // being a user partition is necessary for visibility but not sufficient.
    root->get_state(KHD_PARTITION::s_unspecified).get_kdb_state()->set_internal(true);
    EXPECT_FALSE(root->is_user_visible());

    // Option 1813 on the root of the partition's own namespace hides it.
    EXPECT_FALSE(user->has_derived_option_1813());
    // This namespace is separate from ns and belongs to the partition's own contents. It is moved
    // into the model below and must not be used after that.
    auto user_ns = HDB_NAMESPACE::create("top", "s");
    user_ns->set_option(*user_ns->get_root(), k_var_1813, "on");
    KDB_PATH names_path = model_path("names");
    user->get_state(KHD_PARTITION::s_unspecified)
        .get_kdb_state()
        ->put_model(new HDB_MODEL(names_path, std::move(user_ns)));
    EXPECT_TRUE(user->has_derived_option_1813());
    EXPECT_FALSE(user->is_user_visible());
}

TEST(KhdPartitionLoad, LoadsTheDefaultStateFromTheService) {
    // The process id keeps test processes running at the same time out of each other's directory.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("khd_partition_load_" + std::to_string(getpid()));
    // A failed ASSERT returns early and skips the removal at the end, so a directory left by an
    // earlier process with the same id is cleared first.
    std::filesystem::remove_all(dir);
    {
        // The service and the partition live in this inner scope, so both are destroyed before
        // their directory is removed.
        std::unique_ptr<KDB_SERVICE> service = kdb_start_service("test", dir.string(), true);
        ASSERT_NE(service, nullptr);
        service->register_handler(new KDB_PDB_MODEL_HANDLER<CDB_CONSTRAINTS_DB, 0>("constraints"), {});
        KDB_PATH stored(k_vlnv);
        stored.set_snapshot("synthesized");
        {
            // The writing state dies at the end of this block, so whatever the partition finds
            // later has come through the service and not from this object.
            KDB_BASIC_STATE state;
            KDB_PATH constraints_path = stored;
            constraints_path.set_model("constraints");
            auto* model = new KDB_PDB_MODEL<CDB_CONSTRAINTS_DB>(new CDB_CONSTRAINTS_DB, "constraints",
                                                                constraints_path);
            CDB_CONSTRAINTS& constraints = model->get_payload()->get_constraints();
            // The inner call creates the constraint and the outer one attaches a value to it,
            // which leaves one constraint; the size check after the load expects that 1.
            constraints.add_value_option(
                constraints.add_constraint(CDB_CONSTRAINTS_MGR::command_symbol("create_clock")), "-period",
                CDB_CONSTRAINT_VALUE(std::string("4")));
            state.put_model(model);
            ASSERT_TRUE(state.save(service.get(), stored));
        }

        KHD_PARTITION_IMPL partition(1);
        partition.set_vlnv(k_vlnv);
        // Each of the two calls breaks just one precondition, so the reported condition shows
        // which argument was rejected.
        EXPECT_EQ(TK_INTERNAL_ERROR_OF(partition.load_state("", service.get(), nullptr)), "!ss_name.empty()");
        EXPECT_EQ(TK_INTERNAL_ERROR_OF(partition.load_state("synthesized", nullptr, nullptr)), "kdb_service");

        bool not_compatible = false;
        ASSERT_TRUE(partition.load_state("synthesized", service.get(), &not_compatible));
        EXPECT_FALSE(not_compatible);
        // The snapshot name given to load_state ends up in the path of the default state, the only
        // one this partition has.
        EXPECT_EQ(partition.get_state(KHD_PARTITION::DEFAULT).get_kdb_state()->get_path().get_snapshot(),
                  "synthesized");
        // The cast succeeds only if the load rebuilt the model with its concrete payload type, so
        // a null here can mean a wrong type as well as a missing model.
        auto* loaded = dynamic_cast<KDB_PDB_MODEL<CDB_CONSTRAINTS_DB>*>(partition.get_model("constraints"));
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->get_payload()->get_constraints().size(), 1u);

        // The successful load may have written lines too; clearing them leaves only those of the
        // failing call to compare.
        msg_clear_debug_lines();
        // Nothing was stored for "final". The failure is reported by the return value, and the
        // compatibility flag may be null.
        EXPECT_FALSE(partition.load_state("final", service.get(), nullptr));
        KDB_PATH missing(k_vlnv);
        missing.set_snapshot("final");
        // Completing the path in the same way as the load gives the text it prints, so the
        // expected message does not depend on how a path is written out.
        service->complete_path(missing, 5);
        std::vector<std::string> lines;
        for (const auto& line : msg_debug_lines())
            if (line.tag == "KHD" && line.level == 2)
                lines.push_back(line.text);
        // Comparing whole vectors fixes the order and the number of the lines as well as their
        // text.
        EXPECT_EQ(lines, (std::vector<std::string>{"*** KHD_PARTITION_IMPL::load_state - load failure.",
                                                   "*** VLNSVI was " + missing.as_string()}));
        // The failed load left the loaded state as it was.
        EXPECT_NE(partition.get_model("constraints"), nullptr);
    }
    std::filesystem::remove_all(dir);
}

}  // namespace khd_partition_test
