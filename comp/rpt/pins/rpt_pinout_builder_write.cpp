// The pin-out builder's write pass: the migration chain's supply voltages, then the pin rows sorted,
// written to the pin-out file and returned as the all-package-pins table.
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

// Produces the pin-out rows in one pass and returns them as a table, with the text file as an
// optional second output. Pin atoms are first indexed by pad. The package pins are then collected
// and sorted, the powered transceiver sides are found, and the supply voltages implied by the
// other migration parts are stored. Only then are the rows written. The steps share
// m_powered_sides, m_migration_power_pins and the pin voltages held by m_cdb_chip, so their order
// matters.
constexpr int k_left_power_region = 25;
constexpr int k_right_power_region = 89;

}  // namespace

void RPT_PINOUT_BUILDER::store_migration_supply_voltages() {
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    const DEV_MIGRATION_INFO* migration = device != nullptr ? device->get_migration_info() : nullptr;
    if (migration == nullptr || migration->get_number_of_migratable_parts() < 1)
        return;
    const DEV_PART_ENUM current_part = m_basic_info->get_part_enum();
    const std::vector<std::string> own_nets = m_pkg_info->get_list_of_pkg_net_names();
    // Only nets that another part's package has and this one lacks are of interest, so the own
    // names go into a set for quick lookup.
    const std::unordered_set<std::string> own(own_nets.begin(), own_nets.end());
    // At least one word character must follow the prefix: "VCCERL" matches, a bare "VCCER" does
    // not.
    static const KTL_REGEXP k_supply_net("(VCCEHT|VCCER|VCCET)\\w+", true);
    // Stays -1 unless the current part is itself in the migration list, which the assertion after
    // the loop demands.
    int original = -1;
    for (int j = 0; j < migration->get_number_of_migratable_parts(); ++j) {
        if (migration->get_part_enum_of(j) == current_part) {
            original = j;
            continue;
        }
        const DEV_PKG_INFO* package = migration->get_pkg_info_of(j);
        if (package == nullptr)
            continue;
        for (const std::string& net : package->get_list_of_pkg_net_names()) {
            size_t length = 0;
            if (own.count(net) != 0 || k_supply_net.search(net, length) == KTL_REGEXP::not_found)
                continue;
            for (const std::string& pin_name : package->get_pkg_net_vec_string_data(net, 0)) {
                // The default of 1 stands when the pin's side is already powered, when its usage
                // names no side, or when the power region reports -1.
                int voltage = 1;
                // The same pin name is looked up in both packages: the supply number comes from
                // the other part's package, while the pin id and usage come from this one.
                const int supply = package->get_pin_int_data(package->get_pin_id_by_string(pin_name), 12);
                const int pin = m_pkg_info->get_pin_id_by_string(pin_name);
                const std::string usage = m_pkg_info->get_pin_string_data(pin, 1);
                if ((m_powered_sides & POWERED_LEFT) == 0 &&
                    rpt_is_left_side_name(m_device_info, m_pkg_info, static_cast<unsigned>(pin),
                                          usage.c_str())) {
                    const int mv = m_cdb_chip->get_power_region_voltage(supply, k_left_power_region, 0);
                    if (mv != -1)
                        voltage = DEV_VOLTAGE_INFO::voltage_mv_to_enum(mv);
                }
                // Tested independently of the left side, so for a usage that matches both, a valid
                // right voltage replaces the left one.
                if ((m_powered_sides & POWERED_RIGHT) == 0 &&
                    rpt_is_right_side_name(m_device_info, m_pkg_info, static_cast<unsigned>(pin),
                                           usage.c_str())) {
                    const int mv = m_cdb_chip->get_power_region_voltage(supply, k_right_power_region, 0);
                    if (mv != -1)
                        voltage = DEV_VOLTAGE_INFO::voltage_mv_to_enum(mv);
                }
                // apply_rref_usage looks these ids up to treat migration pins differently from the
                // rest.
                m_migration_power_pins.insert(static_cast<uint32_t>(pin));
                // A pin met again through another net or part is overwritten, so the last one
                // visited decides its voltage.
                m_cdb_chip->set_voltage_at_pin(pin, voltage);
            }
        }
    }
    RPT_ASSERT_TEXT(original >= 0, "original_mig_part_id != DEV_ILLEGAL_MIG_PART_ID");
}

RDB_TABLE_OBJECT* RPT_PINOUT_BUILDER::write_pin_out_file() {
    for (auto it = m_atom_netlist->begin_node_list(CDB_TRAVERSE::FLATTEN);
         it != m_atom_netlist->end_node_list(); ++it) {
        CDB_ATOM_NODE* atom = *it;
        RPT_ASSERT_TEXT(atom != nullptr, "atom != NULL");
        if (!atom->is_pin())
            continue;
        const unsigned pad_id =
            static_cast<unsigned>(m_pad_info->get_pad_id_by_global_id(atom->get_location_index()));
        // emplace keeps the first atom found for a pad id; later atoms on the same pad are
        // ignored.
        m_pad_atoms.emplace(pad_id, atom);
        const HDB_INSTANCE_NAME* iname = atom->get_instance_name();
        RPT_ASSERT_TEXT(iname != nullptr, "iname != NULL");
        // One pin with the option on is enough to show package delays. Once the flag is set it is
        // not cleared here, and the remaining atoms skip the lookup.
        if (!m_show_package_delay) {
            const HDB_DERIVED_OPTION<1, 0>* option =
                HDB_DERIVED_OPTION<1, 0>::get_single_option(iname, k_rpt_package_delay_variable, true);
            if (option != nullptr)
                m_show_package_delay = option->get_value();
        }
    }

    // Skipping the file does not skip the table: each row still goes to its writer, which is told
    // through to_file whether the file is wanted.
    const bool to_file = !m_facade->get_skip_pin_out_file();
    open_pin_out_file();
    if (to_file) {
        write_pin_out_file_header_and_legend();
        write_pin_out_file_title_lines();
    }
    // The titles travel as an ordinary row through write_pin_row, the same way as the pins.
    RPT_PINOUT_ROW heads;
    heads.pad_id = RDB_PIN_PAD_ID;
    heads.name = RDB_PIN_NAME_USAGE;
    heads.location = RDB_PIN_LOCATION;
    heads.migration_location = RDB_PIN_MIGRATION_LOCATION;
    heads.direction = RDB_PIN_DIRECTION;
    heads.io_standard = RDB_PIN_IO_STANDARD;
    heads.voltage = RDB_PIN_VOLTAGE;
    heads.io_bank = RDB_PIN_IO_BANK;
    heads.user_assignment = RDB_PIN_USER_ASSIGNMENT;
    heads.location_type = RDB_PIN_LOCATION_TYPE;
    heads.termination = RDB_TERMINATION;
    heads.bus_hold = RDB_PIN_BUS_HOLD;
    heads.weak_pull_up = RDB_PIN_WEAK_PULL_UP;
    heads.package_delay = RDB_PIN_PACKAGE_DELAY;
    write_pin_row(heads, to_file);
    if (to_file)
        m_file << get_separator_line();

    const bool vref_pins_by_bank = m_pad_info->is_valid_bool_enum(2) && m_pad_info->get_bool_data(2);
    RPT_PINOUT_PIN_ENTRIES entries;
    collect_package_pins(m_pkg_info, entries);
    // Sorting comes before the side scan because the scan may stop early, so the pin order can
    // affect which sides it finds powered.
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return rpt_compare_pin_names(a.get(), b.get()); });
    if (m_user_device_family == 50 || m_user_device_family == 15)
        find_powered_sides_15_50(entries);
    else
        find_powered_sides(entries);
    // Has to follow the scan: it reads m_powered_sides, and it changes pin voltages on the same
    // object from which the scan reads them.
    store_migration_supply_voltages();

    for (const auto& entry : entries) {
        const int pin = static_cast<int>(entry->pin_id);
        // The first matching flag decides the kind of row, so a pin with both flag 0 and flag 4 is
        // written as an I/O pin.
        if (rpt_pin_has_bool(m_pkg_info, pin, 0))
            add_io_pin_rows(entry->pin_id, to_file);
        else if (rpt_pin_has_bool(m_pkg_info, pin, 4) ||
                 (vref_pins_by_bank && rpt_pin_has_bool(m_pkg_info, pin, 16)) ||
                 rpt_pin_has_bool(m_pkg_info, pin, 26))
            add_power_pin_row(entry->pin_id, to_file);
        else
            add_other_pin_row(entry->pin_id, to_file);
    }
    // The exposed pad is not among the sorted entries, so its row is built by hand and comes last;
    // fields not set here keep the row's defaults.
    if (m_pkg_info->is_valid_bool_enum(4) && m_pkg_info->get_bool_data(4)) {
        RPT_PINOUT_ROW epad;
        epad.name = "GND";
        epad.location = "EPAD";
        epad.location_type = "--";
        epad.bus_hold = "--";
        epad.weak_pull_up = "--";
        epad.package_delay = "--";
        write_pin_row(epad, to_file);
    }
    if (to_file)
        close_pin_out_file();
    return m_table;
}
