/*
 * Carries the KPR unit's trace output and builds its user messages. The message ids and their
 * severities are registered by a namespace-scope object from two parallel arrays. Each msg_
 * factory passes its id, text and arguments to make_error, which returns a heap-allocated MSG_E
 * owned by the caller. Handing that object to post ends its life, so a factory call can be written
 * directly as the argument of post.
 */
#include "kpr_msg.h"

#include <cstdarg>

#include "core_mem.h"

namespace {

const MEM_INITIALIZER g_mem_initializer("KPR");

// Entry i of this array takes its severity from entry i of k_message_types: 20836 is third here
// and the third type is ERROR. Add or remove an id in both arrays at the same position; the
// static_assert catches a differing length, but not a wrong order.
const unsigned k_message_ids[] = {20637, 20638, 20836, 21857, 20863, 20864, 20865};
const MSG_POST_TYPE k_message_types[] = {MSG_POST_TYPE_WARNING, MSG_POST_TYPE_WARNING, MSG_POST_TYPE_ERROR,
                                         MSG_POST_TYPE_ERROR,   MSG_POST_TYPE_ERROR,   MSG_POST_TYPE_ERROR,
                                         MSG_POST_TYPE_ERROR};
static_assert(std::size(k_message_ids) == std::size(k_message_types));
const MSG_ID_REGISTRAR g_registrar(k_message_ids, k_message_types, std::size(k_message_ids));

// The arguments fill the numbered placeholders by position, so %1!s! takes the first one. Their
// order and types must match the text.
template <class... ARGS>
MSG_E* make_error(unsigned id, const char* message_string, const ARGS&... args) {
    auto* m = new MSG_E;
    m->fill_args(message_string, args...);
    m->set_id(id);
    return m;
}

}  // namespace

namespace KPR {

void trace(int level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    msg_local_vdebug_va("KPR", level, format, args);
    va_end(args);
}

bool post(MSG_POST* message) {
    // The result is saved before the delete, so message must come from new and must not be used by
    // the caller afterwards.
    message->set_report(nullptr);
    bool posted = message->post();
    delete message;
    return posted;
}

MSG_E* msg_preserved_pr_cots_fusa_partition_missing_wirelut(const std::string& kind,
                                                            const std::string& path) {
    return make_error(
        20836,
        "Preserved %1!s! partition '%2!s!' is missing one or more wire LUT(s). Ensure that the given "
        "partition is marked as a %1!s! partition during initial "
        "compilation./EKPR_PRESERVED_PR_COTS_FUSA_PARTITION_MISSING_WIRELUT",
        kind, path);
}

MSG_E* msg_pr_pof_partition_depth_exceeded(int depth, int limit) {
    return make_error(
        20864,
        "There are \"%1!d!\" levels of partial reconfiguration partitions. Bitstream verification does "
        "not support more than \"%2!d!\" levels./EKPR_PR_POF_PARTITION_DEPTH_EXCEEDED",
        depth, limit);
}

MSG_E* msg_pr_pof_sibling_partition_count_exceeded(int count, const std::string& parent, int limit) {
    return make_error(
        20863,
        "There are \"%1!d!\" partial reconfiguration partitions under \"%2!s!\". Bitstream verification "
        "does not support more than \"%3!d!\" partial reconfiguration "
        "partitions./EKPR_PR_POF_SIBLING_PARTITION_COUNT_EXCEEDED",
        count, parent, limit);
}

MSG_E* msg_pr_pof_total_pr_partition_count_exceeded(int count, int limit) {
    return make_error(
        21857,
        "There are \"%1!d!\" Partial Reconfiguration partitions in total. Bitstream verification does "
        "not support more than \"%2!d!\" Partial Reconfiguration partitions in a "
        "design./EKPR_PR_POF_TOTAL_PR_PARTITION_COUNT_EXCEEDED",
        count, limit);
}

MSG_E* msg_malformed_partition_setting(const std::string& setting, const std::string& value,
                                       const std::string& partition, int digits) {
    return make_error(20865,
                      "The %1!s! value \"%2!s!\" of partition \"%3!s!\" is not %4!d! hexadecimal digits. The "
                      "value is ignored./EKPR_MALFORMED_PARTITION_SETTING",
                      setting, value, partition, digits);
}

}  // namespace KPR
