// Checks shared by the message-catalogue suites of the deliverables.
#pragma once

#include <gtest/gtest.h>

#include "core_msg.h"
#include "testkit.h"

namespace kv_test_support {

// Suppresses IDs for its lifetime.
class MSG_SUPPRESS_SCOPE {
  public:
    ~MSG_SUPPRESS_SCOPE() { MSG_INDEX::get_default_index()->reset(); }
    void suppress(unsigned id) { MSG_INDEX::get_default_index()->set_enabled(id, 0); }
};

inline bool post_and_delete(MSG_POST* message) {
    message->set_report(nullptr);
    bool posted = message->post();
    delete message;
    return posted;
}

// A catalogue row (build, id, type, name, text, and level where the catalogue has one) builds the
// message of its class and posts exactly what the row says.
template <class ROW>
void expect_factory_posts_row(const ROW& row) {
    SCOPED_TRACE(row.name);
    TK_MESSAGES log;
    MSG_POST* message = row.build();
    EXPECT_FALSE(message->is_null());
    EXPECT_EQ(message->get_type(), row.type);
    EXPECT_EQ(message->get_id(), row.id);
    switch (row.type) {
        case MSG_POST_TYPE_ERROR:
            EXPECT_NE(dynamic_cast<MSG_E*>(message), nullptr);
            break;
        case MSG_POST_TYPE_WARNING:
            EXPECT_NE(dynamic_cast<MSG_W*>(message), nullptr);
            break;
        case MSG_POST_TYPE_INFO:
            EXPECT_NE(dynamic_cast<MSG_I*>(message), nullptr);
            break;
        default:
            ADD_FAILURE() << "unexpected type " << row.type;
    }
    EXPECT_TRUE(post_and_delete(message));
    auto posted = log.all();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].id, row.id);
    EXPECT_EQ(posted[0].type, row.type);
    if constexpr (requires { row.level; }) {
        EXPECT_EQ(posted[0].severity_level, row.level);
    }
    EXPECT_EQ(posted[0].name, row.name);
    EXPECT_EQ(posted[0].text, row.text);
}

}  // namespace kv_test_support
