// The non-socket pin mapping table: for each package pin and each other part of a non-socket migration
// chain that maps it, the pin's signal or usage, its pin ID and the mapped pin's ID on that part.
#include <map>
#include <memory>

#include "core/rpt_collector.h"
#include "devstore_dmgr.h"
#include "pins/rpt_pinout_builder.h"
#include "rpt_assert.h"

namespace {}  // namespace

// Maps pads to pin atoms once, then walks package pins against the parts of the chain and writes
// one row for each valid pair. The caller owns the returned table.
RDB_TABLE_OBJECT* RPT_COLLECTOR::collect_nonsocket_pin_mapping() {
    const DEV_DEVICE* current = DMGR_UTILITY::get_current_device();
    const DEV_MIGRATION_INFO* migr_info = current != nullptr ? current->get_migration_info() : nullptr;
    std::unique_ptr<RDB_TABLE_OBJECT> table_object(
        rpt_new_table_object(RDB_NONSOCKET_PIN_MAPPING_TABLE_NAME));
    RPT_ASSERT(table_object != NULL);
    // Without a non-socket migration the caller still receives a table object, but one with no
    // rows at all, not even the titles.
    if (migr_info == nullptr || migr_info->get_number_of_migratable_parts() == 0 ||
        !migr_info->has_nonsocket_migration())
        return table_object.release();
    table_object->add_row(
        rpt_new_string_row({RDB_TBLHDR_PIN_NAME, RDB_TBLHDR_PIN_ID, RDB_TBLHDR_MIGRATION_PIN_ID}));

    RPT_ASSERT(m_dev_device != NULL);
    const DEV_PKG_INFO* pkg_info = m_dev_device->get_pkg_info();
    const DEV_PART_ENUM current_part = m_dev_device->get_basic_info()->get_part_enum();
    const DEV_PAD_INFO* pad_info = m_dev_device->get_pad_info();
    const int num_pins = pkg_info->get_number_of_pins();
    RPT_PINOUT_BUILDER builder(this, m_device_info, m_facade);
    // The builder's all-package-pins table goes to the caller of its write pass; without one it is ours.
    const std::unique_ptr<RDB_TABLE_OBJECT> unused_pin_table(builder.get_table());

    // Built once so that each pin below needs a map search and not another walk of the netlist.
    // emplace keeps the first atom found for a pad and ignores later ones.
    std::map<int, const CDB_ATOM_NODE*> atom_by_pad;
    for (auto it = m_atom_netlist->begin_node_list(CDB_TRAVERSE::FLATTEN);
         it != m_atom_netlist->end_node_list(); ++it) {
        const CDB_ATOM_NODE* atom = *it;
        RPT_ASSERT(atom != NULL);
        if (atom->is_pin())
            atom_by_pad.emplace(pad_info->get_pad_id_by_global_id(atom->get_location_index()), atom);
    }

    const int num_parts = migr_info->get_number_of_migratable_parts();
    for (int i = 0; i < num_pins; ++i) {
        for (int j = 0; j < num_parts; ++j) {
            // The part index comes first and the pin index second.
            const int mapped = migr_info->get_pin_mapping(j, i);
            // The current part is not compared with itself, and -1 means the part has no
            // counterpart for this pin. In a chain of three parts, a pin mapped on both others
            // gives two rows, and a pin mapped on one gives one row.
            if (migr_info->get_part_enum_of(j) == current_part || mapped == -1)
                continue;
            const std::vector<int> pad_ids = pkg_info->get_list_of_pad_ids(i);
            std::string signal;
            // A package pin without pads has no atom to name, so its own string 1 is shown, or an
            // empty cell when that is not valid.
            if (pad_ids.empty()) {
                if (pkg_info->is_valid_pin_string_enum(i, 1))
                    signal = pkg_info->get_pin_string_data(i, 1);
            } else {
                // Only the first pad of the pin decides the signal.
                const int p = pad_ids.front();
                // A pad ID of -1 never matches an atom, even if a pin atom put that key in the
                // map.
                auto found = p != -1 ? atom_by_pad.find(p) : atom_by_pad.end();
                signal = found != atom_by_pad.end()
                             ? CUT_RPT_UTILITY::get_atom_name(found->second)
                             : builder.get_unused_pad_usage(static_cast<unsigned>(i), pad_info->get_pad(p));
            }
            // The last cell is read from the other part's package with the mapped index; index i
            // is valid only for the current package.
            table_object->add_row(
                rpt_new_string_row({signal, pkg_info->get_pin_string_data(i, 0),
                                    migr_info->get_pkg_info_of(j)->get_pin_string_data(mapped, 0)}));
        }
    }
    return table_object.release();
}
