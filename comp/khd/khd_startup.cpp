// Objects designhub builds at load, in this order, and destroys in reverse order at unload: the
// memory-tracking initialiser first (so it goes last), the IP tables, the message-ID registrar, the
// notification targets, the test families and the archive restore's path filter.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>

#include "core_mem.h"
#include "core_msg.h"
#include "devstore_dstr.h"
#include "khd_database_utils_sys.h"
#include "khd_startup_tables.h"
#include "khd_test_sys.h"
#include "model/khd_root_impl.h"
#include "store_kcd.h"
#include "store_kdb.h"

namespace {

const MEM_INITIALIZER g_khd_mem_initializer("KHD");

}  // namespace

// khd_find_ip_category returns the first row that matches, so row order decides if prefixes
// overlap. The entries are compared as prefixes, so "mervan_lvds_x" falls in the LVDS row.
const std::vector<KHD_CHECK_DESIGN::IP_CATEGORY> KHD_CHECK_DESIGN::ip_categories = {
    {{"mervan_xcvr_native", "mervan_xcvr_atx_pll", "mervan_xcvr_cdr_pll", "mervan_xcvr_fpll"},
     "HSSI Transceiver"},
    {{"mervan_emif_"}, "External Memory interface"},
    {{"mervan_lvds_"}, "LVDS"},
    {{"mervan_sendara_"}, "Sendara"},
    {{"mervan_hbm_"}, "High Bandwidth Memory (HBM2)"},
    {{"mervan_lumetra10_hps"}, "Hard Processor System (HPS)"},
};

// This prefix itself begins with "mervan_emif_", so without the exemption such a library would be
// classed as an External Memory interface.
const std::vector<std::string> KHD_CHECK_DESIGN::exempt_ip_libraries = {"mervan_emif_tg_wbl_"};

namespace {

#define KHD_MSG_POST_TYPE_E MSG_POST_TYPE_ERROR
#define KHD_MSG_POST_TYPE_W MSG_POST_TYPE_WARNING
#define KHD_MSG_POST_TYPE_I MSG_POST_TYPE_INFO

// The ID and the post type of a message are expanded from the same khd_msg.def in two passes, so
// entry i of one array belongs to entry i of the other. KHD_MSG_ID rows add an ID too, without a
// factory in khd_msg.h.
#define KHD_MSG(sev, NAME, name, id, level, sig, text) id,
#define KHD_MSG_ID(id, sev) id,
const unsigned k_khd_message_ids[] = {
#include "khd_msg.def"
};
#undef KHD_MSG
#undef KHD_MSG_ID

#define KHD_MSG(sev, NAME, name, id, level, sig, text) KHD_MSG_POST_TYPE_##sev,
#define KHD_MSG_ID(id, sev) KHD_MSG_POST_TYPE_##sev,
const MSG_POST_TYPE k_khd_message_types[] = {
#include "khd_msg.def"
};
#undef KHD_MSG
#undef KHD_MSG_ID

// Adding or removing a row in khd_msg.def stops the build until this count is changed to match.
static_assert(std::size(k_khd_message_ids) == 219);
static_assert(std::size(k_khd_message_types) == std::size(k_khd_message_ids));

const MSG_ID_REGISTRAR g_khd_registrar(k_khd_message_ids, k_khd_message_types, std::size(k_khd_message_ids));

}  // namespace

// The bound of 3 counts the closing {0, nullptr} entry, so a new handler needs a larger bound as
// well as a row before the terminator.
const NTF_NOTIFY_MAP_ENTRY KHD_NTF_HANDLER::s_notify_map_entries[3] = {
    {ntf_get_registered_message("PJC_NOTIFY_PROJECT_OPEN"),
     static_cast<NTF_HANDLER>(&KHD_NTF_HANDLER::ntf_msg_notify_project_open)},
    {ntf_get_registered_message("PJC_NOTIFY_PROJECT_CLOSE"),
     static_cast<NTF_HANDLER>(&KHD_NTF_HANDLER::ntf_msg_notify_project_close)},
    {0, nullptr}};
const NTF_NOTIFY_MAP KHD_NTF_HANDLER::s_notify_map = {&NTF_NOTIFY_TARGET::get_base_notify_map,
                                                      KHD_NTF_HANDLER::s_notify_map_entries};

NTFQ_NOTIFY_MAP_ENTRY KHD_NTFQ_NOTIFY_TARGET::m_notify_map_entries[3] = {
    {ntfq_get_message("NTFQ_MSG_NOTIFY_PROJECT_OPEN"),
     static_cast<NTFQ_HANDLER>(&KHD_NTFQ_NOTIFY_TARGET::ntfq_msg_notify_project_open), 0},
    {ntfq_get_message("NTFQ_MSG_POST_NOTIFY_PROJECT_CLOSE"),
     static_cast<NTFQ_HANDLER>(&KHD_NTFQ_NOTIFY_TARGET::ntfq_msg_post_notify_project_close), 0},
    {0, nullptr, -1}};
const NTFQ_NOTIFY_MAP KHD_NTFQ_NOTIFY_TARGET::m_notify_map = {&KHD_NTFQ_NOTIFY_TARGET::get_base_notify_map,
                                                              KHD_NTFQ_NOTIFY_TARGET::m_notify_map_entries};

namespace {

// Defined after the notify maps because objects of one source file are built in order of
// definition, and the map entries get their message numbers from calls made at load.
KHD_NTF_HANDLER g_khd_ntf_handler;
KHD_NTFQ_NOTIFY_TARGET g_khd_ntfq_notify_target;

std::vector<KHD_TEST::FAMILY_INFO> make_families() {
    const struct {
        int family;
        const char* code_name;
        const char* part;
    } rows[] = {{50, "morvalest", "MORVALEST5_F1932BC2"},
                {48, "brisko", "BK_MINIDEV_45_PART1"},
                {28, "tervalunde", "VT6_PART1"}};
    std::vector<KHD_TEST::FAMILY_INFO> families;
    for (const auto& row : rows)
        families.push_back({row.family, row.code_name, dstr_get_dev_part_enum_by_string(row.part)});
    return families;
}

}  // namespace

const std::vector<KHD_TEST::FAMILY_INFO> KHD_TEST::families = make_families();

// ---- the IP tables ----

namespace {
// compare treats a text shorter than the prefix as different, so no length check is needed. Case
// matters here.
bool begins_with(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

std::string regex_escape(const std::string& text) {
    std::string escaped;
    escaped.reserve(text.size() * 2);
    for (char c : text) {
        // strchr also finds the terminating null of its list, so a null character has to be ruled
        // out first or it would gain a backslash.
        if (c != '\0' && std::strchr("\\^$.|?*+()[]{}", c) != nullptr)
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

}  // namespace

bool khd_ip_category_matches(const KHD_CHECK_DESIGN::IP_CATEGORY& row, const std::string& library) {
    return std::any_of(row.library_prefixes.begin(), row.library_prefixes.end(),
                       [&](const std::string& prefix) { return begins_with(library, prefix); });
}

bool khd_ip_library_is_exempt(const std::string& library) {
    return std::any_of(KHD_CHECK_DESIGN::exempt_ip_libraries.begin(),
                       KHD_CHECK_DESIGN::exempt_ip_libraries.end(),
                       [&](const std::string& prefix) { return begins_with(library, prefix); });
}

// The exemption is tested before the rows, so "mervan_emif_tg_wbl_0" gives null although the
// second row matches it. The pointer refers to an element of ip_categories and must not be
// deleted.
const KHD_CHECK_DESIGN::IP_CATEGORY* khd_find_ip_category(const std::string& library) {
    if (khd_ip_library_is_exempt(library))
        return nullptr;
    for (const KHD_CHECK_DESIGN::IP_CATEGORY& row : KHD_CHECK_DESIGN::ip_categories)
        if (khd_ip_category_matches(row, library))
            return &row;
    return nullptr;
}

std::string khd_build_restoration_path_filter(const std::string& metadata_model_name,
                                              const std::string& stored_extension) {
    // Escaped so that a model name is matched as written and "." is not a wildcard.
    const std::string name = regex_escape(metadata_model_name);
    // The lookahead rejects a path from its start. With model name "m" and extension "x",
    // "a/b/c/d/e/f/m.x" and "a/b/c/d/e/f/.temp/m/y" are rejected, while "a/b/m.x" passes because
    // it has fewer than six leading components. The slash after the work directory's name lets
    // ".temp/m2/" through.
    return "(?!"
           "([^/]+/){6}"
           "(" +
           name + "\\." + regex_escape(stored_extension) + "|" + "\\.temp/" + name +
           "/)"
           ").*";
}

// The metadata model is a directory model: its stored file is "<name>.<the directory handler's extension>".
const std::string KHD_DATABASE_UTILS::RESTORATION_PATH_FILTER = khd_build_restoration_path_filter(
    KHD_METADATA_STATE::MODEL_NAME, KDB_DIRECTORY_MODEL_HANDLER().get_type_extension());
