// Objects compileutil builds at load, in this order, and destroys in reverse order at unload: the
// memory-tracking initialiser first (so it goes last), the static Tcl package, the message-ID registrar, the
// static suppression lookup, the processor cap, the processor-count keywords and the synthesis
// settings-panel lists.
#include <iterator>

#include "core_atcl.h"
#include "core_cfg_ini.h"
#include "core_mem.h"
#include "core_msg.h"
#include "kcu_msg_suppression_lookup_sys.h"
#include "kcu_startup_tables.h"
#include "kcu_tcl_sys.h"

namespace {

const MEM_INITIALIZER g_kcu_mem_initializer("KCU");

// Offers the package for static linking only when Tcl is not loading dynamically. The result is
// always true and exists so that the call can initialise a constant.
bool declare_static_package() {
    if (!atcl_is_dynamically_loading())
        atcl_static_package("Kcu", Kcu_Init, nullptr);
    return true;
}
// Initialising this constant is what makes the call run at load; its value carries no information.
const bool g_kcu_static_package = declare_static_package();

#define KCU_MSG_POST_TYPE_E MSG_POST_TYPE_ERROR
#define KCU_MSG_POST_TYPE_W MSG_POST_TYPE_WARNING
#define KCU_MSG_POST_TYPE_I MSG_POST_TYPE_INFO

// Both lists expand the same definition file, so entry i of the IDs and entry i of the types
// describe the same message.
#define KCU_MSG(sev, NAME, name, id, sig, text) id,
#define KCU_MSG_ID(id, sev) id,
const unsigned k_kcu_message_ids[] = {
#include "kcu_msg.def"
};
#undef KCU_MSG
#undef KCU_MSG_ID

// The severity letter is pasted onto the prefix, so E becomes KCU_MSG_POST_TYPE_E and then
// MSG_POST_TYPE_ERROR. A new letter needs its own define above.
#define KCU_MSG(sev, NAME, name, id, sig, text) KCU_MSG_POST_TYPE_##sev,
#define KCU_MSG_ID(id, sev) KCU_MSG_POST_TYPE_##sev,
const MSG_POST_TYPE k_kcu_message_types[] = {
#include "kcu_msg.def"
};
#undef KCU_MSG
#undef KCU_MSG_ID

// Adding or removing a message in the definition file means changing this count too.
static_assert(std::size(k_kcu_message_ids) == 39);
static_assert(std::size(k_kcu_message_types) == std::size(k_kcu_message_ids));

const MSG_ID_REGISTRAR g_kcu_registrar(k_kcu_message_ids, k_kcu_message_types, std::size(k_kcu_message_ids));

KCU_MSG_SUPPRESSION_LOOKUP g_kcu_msg_suppression_lookup;

constexpr int k_kcu_default_max_processors = 16;
const int g_kcu_max_default_processors_read =
    cfg_get_int_value("KCU_MAX_DEFAULT_PROCESSORS", k_kcu_default_max_processors);

}  // namespace

const std::string KCU_PROCS_KEYWORD_ALL = "ALL";
const std::string KCU_PROCS_KEYWORD_DEFAULT = "DEFAULT";

namespace {

// Built during this file's static initialisation. C++ fixes no order between source files, so
// another file's static initialiser must not count on these lists being ready.
const std::vector<ACF_FILE_CATEGORY_ENUM> g_kcu_kis_settings_file_categories = {
    static_cast<ACF_FILE_CATEGORY_ENUM>(0), static_cast<ACF_FILE_CATEGORY_ENUM>(3),
    static_cast<ACF_FILE_CATEGORY_ENUM>(4), static_cast<ACF_FILE_CATEGORY_ENUM>(24)};
const std::vector<ACF::REPORT_TYPES::TYPE> g_kcu_kis_settings_report_types = {
    static_cast<ACF::REPORT_TYPES::TYPE>(0), static_cast<ACF::REPORT_TYPES::TYPE>(2),
    static_cast<ACF::REPORT_TYPES::TYPE>(3)};

}  // namespace

const std::vector<ACF_FILE_CATEGORY_ENUM>& kcu_kis_settings_file_categories() {
    return g_kcu_kis_settings_file_categories;
}

const std::vector<ACF::REPORT_TYPES::TYPE>& kcu_kis_settings_report_types() {
    return g_kcu_kis_settings_report_types;
}

KCU_MSG_SUPPRESSION_LOOKUP* KCU_MSG_SUPPRESSION_LOOKUP::get() {
    return &g_kcu_msg_suppression_lookup;
}

// A setting of 4 gives 4, while 0 or -2 gives 16.
int kcu_max_default_processors() {
    return g_kcu_max_default_processors_read >= 1 ? g_kcu_max_default_processors_read
                                                  : k_kcu_default_max_processors;
}

// Complements the cap above: a reading of -2 comes back as -2, a reading of 4 as no value.
std::optional<int> kcu_ignored_max_default_processors() {
    if (g_kcu_max_default_processors_read >= 1)
        return std::nullopt;
    return g_kcu_max_default_processors_read;
}
