// The all-package-pins table and the pin-out file panel.
#include <algorithm>
#include <memory>
#include <unordered_set>

#include "core/rpt_collector.h"
#include "core/rpt_device_info.h"
#include "core_cfg_ini.h"
#include "core_ktl.h"
#include "devstore_dmgr.h"
#include "pins/rpt_pin_helpers.h"
#include "pins/rpt_pinout_builder.h"
#include "rpt_assert.h"
#include "store_hdb.h"

namespace {

// Produces the table of all package pins and the panel that refers to the pin-out file. Both
// collectors first ask pin_out_produced, so a part that hides its pin-out loses both, and the INI
// override brings both back. A null result means there is nothing to report.
constexpr int k_pinfile_embedded_type = 7;

// Whether the panel is produced under the part-trait-9 rule.
bool pin_out_produced(DEV_PART_ENUM part, const DEV_MIGRATION_INFO* migration) {
    // The setting is off by default and matters only for a hidden part, since the first test
    // already lets the others through.
    return !rpt_pin_out_is_hidden(part, migration) || cfg_is_on("rpt_dump_pin_file", false);
}

}  // namespace

// One part with the trait anywhere in the migration chain hides the pin-out of the whole chain.
// Without migration information only the part itself decides.
bool rpt_pin_out_is_hidden(DEV_PART_ENUM part, const DEV_MIGRATION_INFO* migration) {
    const DEV_PART_MANAGER parts;
    if (parts.test_part_trait_of(part, DEV_PART_TRAIT_NO_PIN_OUT))
        return true;
    if (migration == nullptr)
        return false;
    for (DEV_PART_ENUM chain_part : migration->get_part_enum_list_in_migration_chain())
        if (parts.test_part_trait_of(chain_part, DEV_PART_TRAIT_NO_PIN_OUT))
            return true;
    return false;
}

RDB_OBJECT* RPT_COLLECTOR::collect_all_package_pins() {
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    if (device == nullptr || device->get_pad_info() == nullptr || device->get_pkg_info() == nullptr)
        return nullptr;
    const DEV_MIGRATION_INFO* migration = device->get_migration_info();
    if (migration == nullptr) {
        // For these two base families missing migration information just means no table; for
        // others it is an internal error.
        if (m_base_device_family == 50 || m_base_device_family == 15)
            return nullptr;
        RPT_INTERNAL_ERROR("migr_info != NULL");
    }
    if (!pin_out_produced(m_facade->get_part(), migration))
        return nullptr;
    RPT_PINOUT_BUILDER builder(this, m_device_info, m_facade);
    // Held until the write pass ends, so an internal error that unwinds leaves nothing behind.
    std::unique_ptr<RDB_TABLE_OBJECT> owned(builder.get_table());
    RDB_TABLE_OBJECT* table = builder.write_pin_out_file();
    // The caller owns the table from here; without the release it would be deleted on return.
    owned.release();
    table->set_footer(std::string("Note: ") + RDB_PIN_DIRECTIONS_IN_USER_MODE_NOTICE);
    return table;
}

RDB_OBJECT* RPT_COLLECTOR::collect_pinout_file() {
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    if (device == nullptr || m_no_routing_information)
        return nullptr;
    // Migration information may be null here, because rpt_pin_out_is_hidden accepts that; the
    // table above is stricter.
    if (!pin_out_produced(m_facade->get_part(), device->get_migration_info()))
        return nullptr;
    auto* object = new RDB_EMBEDDED_OBJECT(RDB_PINFILE, k_pinfile_embedded_type);
    // The panel stores only the path; the file is neither opened nor written here.
    object->set_info_str(rpt_get_pin_out_file_path(m_facade).fullpath());
    return object;
}
