// regionkit's debug trace, message post helper and message factories.
#pragma once

#include <string>

#include "core_msg.h"

namespace KPR {

void trace(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Posts with no report, deletes the message and returns what the post returned.
bool post(MSG_POST* message);

MSG_E* msg_preserved_pr_cots_fusa_partition_missing_wirelut(const std::string& kind, const std::string& path);
MSG_E* msg_pr_pof_partition_depth_exceeded(int depth, int limit);
MSG_E* msg_pr_pof_sibling_partition_count_exceeded(int count, const std::string& parent, int limit);
MSG_E* msg_pr_pof_total_pr_partition_count_exceeded(int count, int limit);
// A partition's setting whose text is not the given number of hex digits.
MSG_E* msg_malformed_partition_setting(const std::string& setting, const std::string& value,
                                       const std::string& partition, int digits);

}  // namespace KPR
