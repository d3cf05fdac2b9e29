// Objects fitreport builds at load and destroys in reverse order at unload: the memory-tracking tag,
// the message-ID registrar, the debug-location switch, the device-property symbols and the I/O
// standard row lists; and the small helpers shared by the panels (debug lines, profiler bins).
#include <cstdarg>
#include <cstring>
#include <iterator>
#include <new>

#include "core_cfg_ini.h"
#include "core_gen.h"
#include "core_ksym.h"
#include "core_mem.h"
#include "rpt_common.h"
#include "rpt_msg.h"

namespace {

// Sets up the library's load-time state through namespace-scope objects, and supplies small
// helpers for debug lines, profiling, zeroed memory and one warning. Objects with dynamic
// initialization are built in the order they are declared here, so moving one changes when it
// runs. The message tables are both generated from the same list and handed to the registrar as a
// pair.
const MEM_INITIALIZER g_rpt_mem_initializer("RPT");

#define RPT_MSG_POST_TYPE_E MSG_POST_TYPE_ERROR
#define RPT_MSG_POST_TYPE_W MSG_POST_TYPE_WARNING
#define RPT_MSG_POST_TYPE_I MSG_POST_TYPE_INFO

// The list is expanded once for ids and once for types, so index i in both arrays refers to the
// same message.
#define RPT_MSG(sev, NAME, id, text) id,
const unsigned k_rpt_message_ids[] = {
#include "rpt_msg.def"
};
#undef RPT_MSG

// Pastes the severity letter onto the macro prefix: W becomes MSG_POST_TYPE_WARNING. A letter
// without a matching macro above fails to compile.
#define RPT_MSG(sev, NAME, id, text) RPT_MSG_POST_TYPE_##sev,
const MSG_POST_TYPE k_rpt_message_types[] = {
#include "rpt_msg.def"
};
#undef RPT_MSG

static_assert(std::size(k_rpt_message_types) == std::size(k_rpt_message_ids));

const MSG_ID_REGISTRAR g_rpt_registrar(k_rpt_message_ids, k_rpt_message_types, std::size(k_rpt_message_ids));

// Read once at load, so a later change of the setting is not seen by the getter.
const bool g_rpt_pin_table_display_debug_location = cfg_is_on("pin_table_display_debug_location", false);

// Device-property names: each property under the namespace "Properties", and each key under a namespace
// named after its property.
struct RPT_PROPERTY_KEYS {
    const char* property;
    std::vector<const char*> keys;
};

const RPT_PROPERTY_KEYS k_rpt_property_keys[] = {
    {"adc_noise_tolerant_non_user", {"user_pin_type", "non_user_pin_type"}},
    {"adc_noise_tolerant_user", {"user_pin_type"}},
    {"adc_pin_coupling_factor", {"io_std_internal_name", "current_strength", "termination", "property"}},
    {"adc_pin_type", {"pin_aux"}},
    {"lvds_pkg_properties", {"property"}},
    {"lvds_ii_and_ti_rise", {"io_std", "drive_strength", "termination", "slew_rate", "property"}},
    {"lvds_max_ssn_total", {"property", "iobank"}},
    {"lvds_rx_fvid_factor", {"vid", "property"}},
    {"lvds_rx_sw_pre", {"slew_rate"}},
    {"lvds_rx_sw_ssn_nor", {"iobank", "property"}},
    {"lvds_rx_sw_xtalk_nor", {"slew_rate"}},
    {"lvds_tx_tj_nor", {"iobank", "property"}},
};

// Symbols are kept in the same order as the table, so index i links a property to its keys. Each
// property has its own namespace, which keeps the "property" key of "lvds_pkg_properties" apart
// from that of "lvds_rx_fvid_factor".
bool intern_property_symbols() {
    const KSYM properties = KSYM::use_namespace("Properties");
    std::vector<KSYM> property_symbols;
    for (const RPT_PROPERTY_KEYS& entry : k_rpt_property_keys)
        property_symbols.push_back(KSYM::use(properties, entry.property));
    for (size_t i = 0; i < std::size(k_rpt_property_keys); ++i) {
        const KSYM space = KSYM::use_namespace(property_symbols[i].cname());
        for (const char* key : k_rpt_property_keys[i].keys)
            KSYM::use(space, key);
    }
    return true;
}
// The value carries no information; initializing it is what makes the function run at load.
const bool g_rpt_property_symbols = intern_property_symbols();

}  // namespace

bool rpt_pin_table_display_debug_location() {
    return g_rpt_pin_table_display_debug_location;
}

void* rpt_alloc_zeroed(size_t size) {
    // This form of operator new throws on failure, so memset does not receive a null block.
    void* block = ::operator new(size);
    std::memset(block, 0, size);
    return block;
}

MSG_W* rpt_make_seu_fit_not_available_warning() {
    // A null-object message lets the caller post and delete the result the same way in both cases.
    if (MSG_INDEX::get_default_index()->is_suppressed(RPT_MSG_ID_RPT_SEU_FIT_REPORT_NOT_AVAILABLE))
        return new MSG_W_NULL();
    auto* message = new MSG_W();
    message->fill_args(RPT_MSG_RPT_SEU_FIT_REPORT_NOT_AVAILABLE);
    message->set_severity_level(1);
    message->set_id(RPT_MSG_ID_RPT_SEU_FIT_REPORT_NOT_AVAILABLE);
    return message;
}

void rpt_debug_printf(int level, const char* format, ...) {
    // A variadic function cannot pass its "..." on to another one, so both debug helpers build
    // their own va_list.
    va_list args;
    va_start(args, format);
    msg_local_vdebug_va("RPT", level, format, args);
    va_end(args);
}

void rpt_debug_level2(const char* format, ...) {
    va_list args;
    va_start(args, format);
    msg_local_vdebug_va("RPT", 2, format, args);
    va_end(args);
}

RPT_PROFILE_BIN::RPT_PROFILE_BIN(const char* name) : m_name(name) {
    // The same name pointer is used again to close the bin in the destructor.
    GEN_PROFILE_BINS::open_with_tag(m_name, nullptr, "RPT", 2147483647);
}

RPT_PROFILE_BIN::~RPT_PROFILE_BIN() {
    GEN_PROFILE_BINS::close(m_name);
}
