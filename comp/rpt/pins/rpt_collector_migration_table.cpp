// The migration devices table and the collector's migration queries.
#include <memory>

#include "core/rpt_collector.h"
#include "devstore_dmgr.h"
#include "rpt_assert.h"
#include "store_hdb.h"

namespace {

// Both migration queries test this trait first and answer false for a family without it, before
// they look at options or parts.
constexpr auto k_migration_family_trait = static_cast<DEV_FAMILY_TRAIT_ENUM>(36);
constexpr auto k_migration_variable = static_cast<ACF_VARIABLE_TYPE_ENUM>(374);
constexpr int k_migration_pins_on = 63;

}  // namespace

// Returns null, not an empty table, when no migration device is selected, so the caller must
// check. Names are tested before the table is created, which leaves nothing to free on that
// return. The caller owns the result.
RDB_TABLE_OBJECT* RPT_COLLECTOR::collect_migration_devices() {
    RPT_ASSERT_TEXT(m_cdb_chip != NULL, "m_cdb_chip!=NULL");
    const std::set<std::string> names = get_migration_device_names();
    if (names.empty())
        return nullptr;
    RDB_TABLE_OBJECT* table_object = rpt_new_table_object(RDB_MIGRATION_DEVICES_TABLE_NAME);
    RPT_ASSERT(table_object != NULL);
    table_object->add_row(rpt_new_string_row({RDB_TBLHDR_MIGRATION_DEVICES}));
    for (const std::string& name : names)
        table_object->add_row(rpt_new_string_row({name}));
    return table_object;
}

// The result is a copy, sorted and free of duplicates as a std::set, so the rows of the devices
// table come out in name order.
std::set<std::string> RPT_COLLECTOR::get_migration_device_names() const {
    RPT_ASSERT_TEXT(m_cdb_chip != NULL, "m_cdb_chip!=NULL");
    const std::set<std::string>& targeted = m_cdb_chip->get_dev_mig_targeted_device();
    return std::set<std::string>(targeted.begin(), targeted.end());
}

bool RPT_COLLECTOR::has_migration_devices() const {
    if (!DEV_FAMILY_MANAGER().test_trait_of(m_base_device_family, k_migration_family_trait))
        return false;
    const HDB_SECTION* cap_inst = m_facade->get_hdb_section();
    RPT_ASSERT(cap_inst != NULL);
    // A section without the option answers false.
    const auto* option = HDB_DERIVED_OPTION<6, 0>::get_single_option(cap_inst, k_migration_variable, true);
    if (option == nullptr)
        return false;
    // The option is compared first, so the device names, and the chip assertion behind them, are
    // reached only when the option has the expected value.
    return option->get_value() == k_migration_pins_on && !get_migration_device_names().empty();
}

// Call this only when has_migration_devices() is true: an empty device list trips an assertion
// below instead of giving false.
bool RPT_COLLECTOR::has_migration_pin_ids() const {
    RPT_ASSERT_TEXT(m_cdb_chip != NULL, "m_cdb_chip!=NULL");
    if (!DEV_FAMILY_MANAGER().test_trait_of(m_base_device_family, k_migration_family_trait) ||
        !m_cdb_chip->get_dev_mig_base_pin_sameframe())
        return false;
    const DEV_PART_MANAGER part_mgr;
    const std::string& device_name = m_cdb_chip->get_device_name();
    // The name is checked before it is converted, here and for each migration device, so an
    // unknown part stops at an assertion and does not enter the status query.
    RPT_ASSERT(part_mgr.exists_part_enum_by_string(device_name));
    const DEV_PART_ENUM part = part_mgr.get_part_enum_by_string(device_name);
    const std::set<std::string> selected_migration_devices = get_migration_device_names();
    RPT_ASSERT(selected_migration_devices.size() != 0);
    std::vector<DEV_PART_ENUM> migration_part_enum_list;
    for (auto iter = selected_migration_devices.begin(); iter != selected_migration_devices.end(); ++iter) {
        RPT_ASSERT(part_mgr.exists_part_enum_by_string(*iter));
        migration_part_enum_list.push_back(part_mgr.get_part_enum_by_string(*iter));
    }
    RPT_ASSERT(migration_part_enum_list.size() != 0);
    // The status is a set of bits and just this one counts: a status of 6 gives true, a status of
    // 3 gives false.
    return (part_mgr.get_migration_status(part, migration_part_enum_list) & 4) != 0;
}

// The text stays RDB_UNASSIGNED for a null atom, an atom that is not a pin, a pin without a
// location, and a package pin that has no string 3.
std::string RPT_COLLECTOR::get_migration_pin_id_text(const CDB_ATOM_NODE* atom) const {
    std::string result = RDB_UNASSIGNED;
    const DEV_DEVICE* m_device = DMGR_UTILITY::get_current_device();
    RPT_ASSERT(m_device != NULL);
    const DEV_PKG_INFO* pkg_info = m_device->get_pkg_info();
    RPT_ASSERT(pkg_info != NULL);
    if (atom != nullptr && atom->is_pin()) {
        const std::string location = CUT_RPT_UTILITY::get_atom_location_name(atom, false, false);
        // Unplaced pins must be left out before the lookup, because a location that names no
        // package pin trips the assertion that follows.
        if (location != RDB_UNASSIGNED) {
            const int pin_id = pkg_info->get_pin_id_by_string(location);
            RPT_ASSERT(pin_id != DEV_ILLEGAL_PIN_ID);
            if (pkg_info->is_valid_pin_string_enum(pin_id, 3))
                result = pkg_info->get_pin_string_data(pin_id, 3);
        }
    }
    return result;
}
