/*
 * Tests the message classes, the configuration values, two notification systems and the bit
 * vector. The probe classes stand in for real listeners: each supplies a map from message to
 * handler, is reachable by broadcasts from construction to destruction, and records what it heard.
 * Much of the state belongs to the process, such as the message index, the configuration and the
 * list of probes heard, so tests put it back, use scoped objects or clear it first.
 */
#include <gtest/gtest.h>

#include "core_ktl.h"
#include "core_ntf.h"
#include "core_ntfq.h"
#include "testkit.h"

TEST(CoreMsg, PlaceholdersFillByNumberInAnyOrderAndRepeated) {
    TK_MESSAGES log;
    auto* m = new MSG_W;
    // Argument 1 is -7 and argument 2 is "b". The second %2 lacks its closing exclamation mark, so
    // it is no placeholder and stays in the text as written.
    m->fill_args("%2!s! then %1!d!, again %2!s%; %1!d!/WTST_ORDER", -7, std::string("b"));
    m->set_id(42);
    // The sub-message travels inside its parent's record, so the log still holds one entry.
    m->add_msg(new MSG_I);
    m->post();
    delete m;
    auto posted = log.all();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].text, "b then -7, again %2!s%; -7");
    EXPECT_EQ(posted[0].name, "WTST_ORDER");
    EXPECT_EQ(posted[0].type, MSG_POST_TYPE_WARNING);
    EXPECT_EQ(posted[0].subs.size(), 1u);
}

TEST(CoreMsg, NullMessagesShowNothingAndOwnTheirSubMessages) {
    TK_MESSAGES log;
    MSG_POST* m = new MSG_W_NULL;
    m->fill_args("x %1!s!/WTST_X", "y");
    m->add_msg(new MSG_E);
    // Even as an error, a null message must not post.
    m->set_type(MSG_POST_TYPE_ERROR);
    EXPECT_FALSE(m->post());
    delete m;
    EXPECT_EQ(log.size(), 0u);
}

TEST(CoreMsg, IndexSuppressesPerId) {
    MSG_INDEX* index = MSG_INDEX::get_default_index();
    EXPECT_FALSE(index->is_suppressed(17863));
    index->set_enabled(17863, 0);
    EXPECT_TRUE(index->is_suppressed(17863));
    EXPECT_FALSE(index->is_suppressed(16579));
    // The index is shared, so the ID is enabled again for later tests.
    index->set_enabled(17863, 1);
    EXPECT_FALSE(index->is_suppressed(17863));
}

TEST(CoreMsg, RegistrarLivesWithItsObject) {
    // The two arrays are matched by position, and the registrar is given their common length.
    const unsigned ids[] = {900001, 900002};
    const MSG_POST_TYPE types[] = {MSG_POST_TYPE_INFO, MSG_POST_TYPE_ERROR};
    {
        MSG_ID_REGISTRAR registrar(ids, types, 2);
        auto registered = msg_registered_ids();
        EXPECT_EQ(registered.at(900001), MSG_POST_TYPE_INFO);
        EXPECT_EQ(registered.at(900002), MSG_POST_TYPE_ERROR);
    }
    EXPECT_EQ(msg_registered_ids().count(900001), 0u);
}

TEST(CoreMsg, InternalErrorIsCatchableUnderTheKit) {
    // Only the formatted text is compared; the module, file and line are not part of it.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(
                  MSG_INTERNAL_ERROR::report_varg("TST", "f.cpp", 3, "Unknown design \"%s\"", "x")),
              "Unknown design \"x\"");
}

TEST(CoreMsgDeathTest, InternalErrorStopsAProgram) {
    EXPECT_DEATH(
        {
            MSG_INTERNAL_ERROR::set_handler(nullptr);
            MSG_INTERNAL_ERROR::report("cond", "TST", "f.cpp", 1);
        },
        "cond");
}

TEST(CoreCfgIni, ValuesSwitchesAndScopeRestore) {
    ASSERT_FALSE(cfg_is_set("tst_switch"));
    {
        // The scope puts back the earlier state when it ends, so both names are unset again after
        // the block.
        TK_INI_SCOPE ini{{"tst_switch", "ON"}, {"tst_count", "12"}};
        // The name is found whatever its case. The second argument is the default, used only when
        // the name is not set.
        EXPECT_TRUE(cfg_is_on("TST_SWITCH", false));
        EXPECT_EQ(cfg_get_int_value("tst_count", 3), 12);
        // Each line is one setting. Spaces around the name and the value are dropped, but the one
        // inside "a b" stays.
        cfg_process_ini_string("tst_switch=off\ntst_text = a b ", false);
        EXPECT_FALSE(cfg_is_on("tst_switch", true));
        EXPECT_EQ(cfg_get_value("tst_text"), "a b");
        // This name was not among those given to the scope, so the test removes it itself.
        cfg_unset("tst_text");
    }
    EXPECT_FALSE(cfg_is_set("tst_switch"));
    EXPECT_TRUE(cfg_is_on("tst_switch", true));
    EXPECT_EQ(cfg_get_int_value("tst_count", 3), 3);
    EXPECT_EQ(cfg_get_value("tst_count"), "");
}

namespace core_test {
class NTF_PROBE : public NTF_NOTIFY_TARGET {
  public:
    int opened = 0;
    // The probes that heard an opening, in the order they heard it.
    static std::vector<const NTF_PROBE*>& heard() {
        static std::vector<const NTF_PROBE*> probes;
        return probes;
    }
    int on_open(uint64_t) {
        heard().push_back(this);
        return ++opened;
    }

  protected:
    // The map and its entries are static because the caller receives their address. The cast is
    // needed since a pointer to a derived class's member does not convert to the base's by itself.
    // A zero entry ends the list, and the map also names the function that gives the base class's
    // map.
    const NTF_NOTIFY_MAP* get_notify_map() const override {
        static const NTF_NOTIFY_MAP_ENTRY entries[] = {{ntf_get_registered_message("PJC_NOTIFY_PROJECT_OPEN"),
                                                        static_cast<NTF_HANDLER>(&NTF_PROBE::on_open)},
                                                       {0, nullptr}};
        static const NTF_NOTIFY_MAP map = {&NTF_NOTIFY_TARGET::get_base_notify_map, entries};
        return &map;
    }
};

class NTFQ_PROBE : public NTFQ_NOTIFY_TARGET {
  public:
    uint64_t seen = 0;
    bool on_close(uint64_t data, bool) {
        seen = data;
        return true;
    }

  protected:
    // Built like the map above, but its entries have a third field, which is -1 in the closing
    // entry.
    const NTFQ_NOTIFY_MAP* get_notify_map() const override {
        static const NTFQ_NOTIFY_MAP_ENTRY entries[] = {
            {ntfq_get_message("NTFQ_MSG_POST_NOTIFY_PROJECT_CLOSE"),
             static_cast<NTFQ_HANDLER>(&NTFQ_PROBE::on_close), 0},
            {0, nullptr, -1}};
        static const NTFQ_NOTIFY_MAP map = {&NTFQ_NOTIFY_TARGET::get_base_notify_map, entries};
        return &map;
    }
};

TEST(CoreNtf, TargetsReceiveTheirMappedMessagesWhileAlive) {
    {
        NTF_PROBE probe;
        NTFQ_PROBE queued;
        EXPECT_EQ(ntf_broadcast("PJC_NOTIFY_PROJECT_OPEN", 0), 1);
        // The probe has no entry for this message, so nothing handles it and the result is 0.
        EXPECT_EQ(ntf_broadcast("PJC_NOTIFY_PROJECT_CLOSE", 0), 0);
        EXPECT_EQ(probe.opened, 1);
        EXPECT_EQ(ntfq_broadcast("NTFQ_MSG_POST_NOTIFY_PROJECT_CLOSE", 77, false), 1);
        EXPECT_EQ(queued.seen, 77u);
    }
    // Both probes are gone, so the same broadcasts now reach nobody.
    EXPECT_EQ(ntf_broadcast("PJC_NOTIFY_PROJECT_OPEN", 0), 0);
    EXPECT_EQ(ntfq_broadcast("NTFQ_MSG_POST_NOTIFY_PROJECT_CLOSE", 1, false), 0);
}

// A target registered later hears a broadcast first: a library lets go of what it holds from the
// libraries it is built on before they hear the message.
TEST(CoreNtf, TheTargetRegisteredLastHearsFirst) {
    NTF_PROBE::heard().clear();
    NTF_PROBE first;
    NTF_PROBE second;
    EXPECT_EQ(ntf_broadcast("PJC_NOTIFY_PROJECT_OPEN", 0), 2);
    EXPECT_EQ(NTF_PROBE::heard(), (std::vector<const NTF_PROBE*>{&second, &first}));
}

TEST(KtlBoolVector, GrowsClearSetsInsideAndRefusesBitsBeyondItsLength) {
    KTL_BOOL_VECTOR bits(3);
    bits.set_bit(2);
    // Growing keeps bit 2 and adds the new bits cleared, so the count below is 2.
    bits.resize(40);
    bits.set_bit(33);
    EXPECT_TRUE(bits.test(2));
    EXPECT_FALSE(bits.test(39));
    EXPECT_EQ(bits.count(), 2u);
    EXPECT_EQ(bits.get_word(0), 0x4u);
    // Words hold 32 bits: bit 33 is bit 1 of word 1, giving 0x2, while bit 2 gives 0x4 in word 0.
    EXPECT_EQ(bits.get_word(1), 0x2u);
    // With a length of 40 the last valid bit is 39. An empty vector has no valid bit, so even bit
    // 0 is refused.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(bits.set_bit(40)), "Out-of-range in KTL_BOOL_VECTOR");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(KTL_BOOL_VECTOR().test(0)), "Out-of-range in KTL_BOOL_VECTOR");
}

}  // namespace core_test
