// The SEU panels of devices with a device model: the gate both panels ask first and the SEU FIT
// parameters table.
#include "rpt_seu_panel_udm_sys.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/rpt_device_info.h"
#include "core_cfg_ini.h"
#include "devstore_dbcm.h"
#include "devstore_dev.h"
#include "devstore_dmgr.h"
#include "devstore_dygr.h"
#include "rpt_assert.h"
#include "rpt_common.h"
#include "store_acf.h"
#include "store_cdb_mgr.h"
#include "tables/rpt_seu_panel_udm_factory.h"
#include "tables/rpt_seu_tables.h"
#include "unidev.h"

namespace {

// Section and variable ids are raw numbers cast to the enum types, so the compiler does not check
// them against the enum's named values.
constexpr auto k_seu_section = static_cast<ACF_SECTION_TYPE_ENUM>(6);
constexpr auto k_neutron_flux_multiplier = static_cast<ACF_VARIABLE_TYPE_ENUM>(1170);
constexpr auto k_seu_report_requested = static_cast<ACF_VARIABLE_TYPE_ENUM>(1171);
constexpr int k_die_location = 7;
// Both ends of this range are accepted: die types 18 and 23 pass the gate, 17 and 24 do not.
constexpr int k_first_seu_die_type = 18;
constexpr int k_last_seu_die_type = 23;

// Shared by both panels through the gate, so whichever is refused first posts the warning and the
// other stays quiet for the rest of the process.
bool s_seu_warning_posted = false;

std::string fixed(double value, int precision) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", precision, value);
    return text;
}

// Option 1170 of the section; the variable's default when the section has none.
double neutron_flux_multiplier(const HDB_SECTION* section) {
    const HDB_DERIVED_OPTION<4, 0>* option =
        section != nullptr
            ? HDB_DERIVED_OPTION<4, 0>::get_single_option(section, k_neutron_flux_multiplier, true)
            : nullptr;
    if (option != nullptr)
        return option->get_value();
    // With no option object the default arrives as text; strtod yields 0.0 if that text does not
    // start with a number.
    return std::strtod(acf_get_variable_default_value(k_neutron_flux_multiplier, DEV_FAMILY_NONE).c_str(),
                       nullptr);
}

}  // namespace

// Takes ownership: the message is deleted after posting, so it must come from new and the caller
// must not touch it afterwards.
void rpt_seu_post_warning(MSG_POST* message) {
    message->set_report(nullptr);
    message->post();
    delete message;
}

bool rpt_seu_warning_posted() {
    return s_seu_warning_posted;
}

// Checks run from silent to noisy. A false ok, a missing section, a missing request option or a
// request set to false all return without a message; once the report has been requested, a
// disabled setting or an unsupported die type posts the warning, at most once. Keep the request
// test ahead of the warning, or designs that did not ask for the report would get it.
bool CUT_RPT_SEU_PANEL_UDM::should_generate_report(const HDB_NAMESPACE& ns, int part, bool ok) {
    if (!ok)
        return false;
    const HDB_SECTION* section = ns.find_section(k_seu_section, "");
    const HDB_DERIVED_OPTION<1, 0>* requested =
        section != nullptr
            ? HDB_DERIVED_OPTION<1, 0>::get_single_option(section, k_seu_report_requested, true)
            : nullptr;
    if (requested == nullptr || !requested->get_value())
        return false;
    const bool enabled = cfg_is_on("rpt_enable_udm_seu_fit_report_generation", false);
    const int die =
        DEV_PART_MANAGER().get_device_die_type_of(static_cast<DEV_PART_ENUM>(part), k_die_location);
    if (enabled && die >= k_first_seu_die_type && die <= k_last_seu_die_type)
        return true;
    if (!s_seu_warning_posted) {
        rpt_seu_post_warning(rpt_make_seu_fit_not_available_warning());
        s_seu_warning_posted = true;
    }
    return false;
}

// Returns null when the gate refuses or the namespace has no database entries, so callers must
// accept a missing table.
RDB_OBJECT* CUT_RPT_SEU_PANEL_UDM::create_panel_seu_input(HDB_NAMESPACE& ns, int part, bool ok) {
    if (!should_generate_report(ns, part, ok))
        return nullptr;
    CDB_DB_ENTRIES* entries = CDB_CMP_ENTRY::get_db_entries(&ns);
    if (entries == nullptr)
        return nullptr;
    const CDB_CHIP_DB_ENTRY* chip = entries->get_chip_db_entry();
    RPT_ASSERT(chip != 0);
    const std::string device = chip->get_device_name();
    const double multiplier = neutron_flux_multiplier(ns.find_section(k_seu_section, ""));

    auto* table = rdb_create_table("SEU FIT Parameters");
    // The first row is the column heading. Altitude and both flux figures are fixed texts; just
    // the device name and the multiplier vary, and a multiplier of 1 prints as "1.000".
    const std::vector<std::vector<std::string>> rows = {
        {"Parameter", "value"},
        {"Device", device},
        {"Altitude", fixed(0.0, 2)},
        {"Neutron Flux", "JESD - 89A assuming sea - level(> 10 MeV) " + fixed(13.0, 2) + " n / hr / cm2"},
        {"Neutron Flux Multiplier", fixed(multiplier, 3)},
        {"Alpha Flux", fixed(0.001, 3) + " CPH/cm^2"},
    };
    for (const std::vector<std::string>& row : rows)
        table->add_row(rdb_create_row(row));
    return table;
}

RDB_OBJECT* CUT_RPT_SEU_PANEL_UDM::create_panel(const CDB_ATOM_NETLIST& netlist,
                                                const CDB_RE_ROUTING& routing, const HDB_NAMESPACE& ns,
                                                int part, bool ok) {
    if (!should_generate_report(ns, part, ok))
        return nullptr;
    const DBCM_BUNDLE* bundle = DBCM_BUNDLE_SINGLETON::get_bundle();
    RPT_ASSERT_TEXT(bundle != nullptr && bundle->get_chip() != nullptr, "No configuration-bit bundle");
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    RPT_ASSERT_TEXT(device != nullptr, "No current device");
    // The factory receives plain pointers from db and translator, so these shared pointers must
    // stay in scope until the table is built.
    const std::shared_ptr<UDM_DB> db = device->get_udm_db();
    RPT_ASSERT_TEXT(db != nullptr, "No device model for the current device");
    const DYGR_PLACE_INFO* place_info = rpt_get_place_info(device);
    RPT_ASSERT_TEXT(place_info != nullptr, "No placement info for the current device");
    const std::shared_ptr<DYGR_UDM_TRANSLATOR> translator = DYGR_UDM_TRANSLATOR::obtain(device, nullptr);

    CUT_RPT_SEU_PANEL_UDM_FACTORY_IMPL<UDM_DB> factory(db.get(), translator.get(), place_info,
                                                       bundle->get_chip(), netlist, routing);
    // Order matters: the groups must exist before the bit traits are sorted into them, and the
    // computation needs both. The table copies the figures out as text, so result may go away on
    // return.
    factory.initialize_components();
    factory.initialize_bit_traits();
    std::vector<RPT_SEU_COMPONENT_GROUP> result;
    factory.compute_component_fit(result);
    return rpt_seu_build_component_table(result);
}
