// The I/O bank usage table: per bonded (or special) bank its user I/O usage and its supply and
// reference voltages, and a row of the pins without location.
#include "pins/rpt_collector_io_bank_usage.h"

#include <algorithm>
#include <map>
#include <memory>

#include "core/rpt_collector.h"
#include "core_cfg_ini.h"
#include "core_gen.h"
#include "devstore_dstr.h"
#include "pins/rpt_pin_helpers.h"
#include "rpt_assert.h"
#include "rpt_common.h"

namespace {

// Pad booleans of the usage count: a pad counts when it has the first; the others are looked up in
// that order.
constexpr int k_usage_pad_kinds[] = {7, 74, 75, 159, 161};
// A pin counts as a VCCCLKIN supply when its integer 11 has this value; it must also name a bank
// to be recorded.
constexpr int k_vccclkin_supply_type = 17;

// The per-bank vectors have num_banks elements and are indexed unchecked, so this has to run
// first. With 8 banks the valid numbers are 0 to 7.
void check_bank(int pin_bank_num, int num_banks) {
    RPT_ASSERT(pin_bank_num < num_banks);
    RPT_ASSERT(pin_bank_num >= 0);
}

// What the table gathers per bank.
struct IO_BANK_COUNTS {
    // Banks start with no pads counted, not special, and with RPT_IO_BANK_NO_VOLTAGE standing for
    // a reference voltage not yet recorded.
    explicit IO_BANK_COUNTS(int num_banks)
        : used(static_cast<size_t>(num_banks), 0),
          available(static_cast<size_t>(num_banks), 0),
          special(static_cast<size_t>(num_banks), false),
          vref(static_cast<size_t>(num_banks), RPT_IO_BANK_NO_VOLTAGE) {}
    std::vector<int> used;
    std::vector<int> available;
    std::vector<bool> special;
    std::vector<int> vref;
    // Keyed by bank and filled only from supply pins that are found; while a map is empty, its
    // column is left out of the table.
    std::map<int, int> vccpd;
    std::map<int, int> vccclkin;
};

// The map's voltage for the bank when it is known and not DEV_VOLTAGE_INVALID, else RDB_NONE.
std::string map_voltage_text(const std::map<int, int>& voltages, int bank) {
    auto it = voltages.find(bank);
    return it != voltages.end() && it->second != DEV_VOLTAGE_INVALID ? rpt_voltage_text(it->second)
                                                                     : RDB_NONE;
}

}  // namespace

// Merges one pin's reference voltage into its bank. The first voltage is kept, a repeat of it
// changes nothing, and a different one is an internal error, so pins of one bank must agree: 1200,
// 1200 is accepted, 1200, 1500 is not.
void rpt_record_io_bank_vref_voltage(std::vector<int>& vref_voltages, int bank, int voltage) {
    if (voltage == RPT_IO_BANK_NO_VOLTAGE)
        return;
    // Checked only for a real voltage; a call without one has returned already, whatever its bank
    // number.
    check_bank(bank, static_cast<int>(vref_voltages.size()));
    int& recorded = vref_voltages[static_cast<size_t>(bank)];
    if (recorded == RPT_IO_BANK_NO_VOLTAGE)
        recorded = voltage;
    else if (recorded != voltage)
        RPT_INTERNAL_ERROR("Inconsistent VREF voltage for IO bank");
}

// Chooses the VCCIO cell. An invalid voltage gives RDB_NONE even for a shown bank. A bank that is
// not shown can still get a text if it is "3C", has no voltage, and the level shifter standard is
// known: 4 gives "3.3V", 5 gives "3.0V", 2 gives RDB_NONE.
std::string rpt_get_io_bank_vccio_text(int vccio, bool show, int level_shifter_standard,
                                       const std::string& bank_name) {
    if (vccio == DEV_VOLTAGE_INVALID)
        return RDB_NONE;
    if (show)
        return rpt_voltage_text(vccio);
    if (vccio == RPT_IO_BANK_NO_VOLTAGE && level_shifter_standard != 1 && bank_name == "3C") {
        if (level_shifter_standard == 4 || level_shifter_standard == 6)
            return "3.3V";
        if (level_shifter_standard == 5 || level_shifter_standard == 7)
            return "3.0V";
    }
    return RDB_NONE;
}

// Works in three passes: the netlist maps pads to atoms, the package pins fill the per-bank counts
// and voltages, and the banks become rows. The second pass needs the map, and the titles need the
// second pass, since two columns depend on what it found. Null is returned only for base family 48
// without banks; otherwise the caller owns the table.
RDB_TABLE_OBJECT* RPT_COLLECTOR::collect_io_bank_usage() {
    const DEV_PAD_INFO* pad_info = m_dev_device != nullptr ? m_dev_device->get_pad_info() : nullptr;
    RPT_ASSERT_TEXT(pad_info != nullptr, "pad_info != 0");
    // A missing or negative bank count is taken as 0, which keeps the vector sizes below valid.
    const int num_banks = pad_info->is_valid_int_enum(4) ? std::max(0, pad_info->get_int_data(4)) : 0;
    IO_BANK_COUNTS banks(num_banks);
    if (m_base_device_family == 48 && num_banks == 0) {
        // Static, so the notice is printed once for the whole process, however often the table is
        // collected.
        static bool noticed = false;
        if (!noticed) {
            noticed = true;
            rpt_debug_printf(2, "The device has no I/O banks: no I/O bank usage table");
        }
        return nullptr;
    }
    const DEV_FAMILY_MANAGER family_manager;
    const bool new_ddb = family_manager.has_new_ddb_support(m_user_device_family);
    const bool vref_pins_on_package = pad_info->is_valid_bool_enum(2) && pad_info->get_bool_data(2);
    std::unique_ptr<RDB_TABLE_OBJECT> table_object(rpt_new_table_object(RDB_IO_BANK_USAGE_TABLE_NAME));
    RPT_ASSERT(table_object != NULL);

    const bool base_new_ddb = family_manager.has_new_ddb_support(m_base_device_family);
    // The first atom met on a pad stays; emplace ignores later ones with the same pad number.
    std::map<int, const CDB_ATOM_NODE*> atom_by_pad;
    int unplaced = 0;
    // Standard 1 is what rpt_get_io_bank_vccio_text treats as no level shifter. If several level
    // shifter data pads exist, the last one in the walk decides.
    int level_shifter_standard = 1;
    if (m_atom_netlist != nullptr) {
        for (auto it = m_atom_netlist->begin_node_list(CDB_TRAVERSE::FLATTEN);
             it != m_atom_netlist->end_node_list(); ++it) {
            const CDB_ATOM_NODE* atom = *it;
            RPT_ASSERT(atom != NULL);
            if (atom->is_pin() && base_new_ddb) {
                atom_by_pad.emplace(pad_info->get_pad_id_by_global_id(atom->get_location_index()), atom);
                if (!atom->is_placed())
                    ++unplaced;
            }
            if (atom->is_io_pad() && CUT_ATOM_IO::is_levelshifter_data(atom))
                level_shifter_standard = CUT_ATOM_IO::get_atom_io_std_using_cga(atom);
        }
    }
    RPT_ASSERT_TEXT(base_new_ddb, "rpt_use_gid(m_base_device_family)");
    const DEV_PKG_INFO* pkg_info = m_dev_device->get_pkg_info();
    RPT_ASSERT_TEXT(pkg_info != nullptr, "pkg_info != 0");
    // Pad -1 is answered with null without a lookup, because atoms whose location maps to no pad
    // would all share that key.
    auto atom_on_pad = [&](int pad_id) -> const CDB_ATOM_NODE* {
        auto found = pad_id != -1 ? atom_by_pad.find(pad_id) : atom_by_pad.end();
        return found != atom_by_pad.end() ? found->second : nullptr;
    };
    // The chip is asserted only when a voltage is asked for, so the passes above do not need it.
    auto voltage_at_pin = [&](int pin) {
        RPT_ASSERT_TEXT(m_cdb_chip != nullptr, "m_cdb_chip!=0");
        return m_cdb_chip->get_voltage_at_pin(pin);
    };

    // Turned on by the first pad with boolean 18 whose boolean 6 is true, and kept on from then.
    // The usage part of a pin runs before its reference part, so the pin that turns it on is
    // already judged by it.
    bool vref_atom_rule = false;
    for (int i = 0; i < pkg_info->get_number_of_pins(); ++i) {
        // Usage and availability of the pin's user I/O pads.
        if (rpt_pin_has_bool(pkg_info, i, 0)) {
            for (int p : pkg_info->get_list_of_pad_ids(i)) {
                const DEV_PAD* pad = pad_info->get_pad(p);
                RPT_ASSERT(pad != NULL);
                // The pad must be a user I/O pad and also be of at least one of the usage kinds.
                if (!rpt_pad_has_bool(pad, 0) ||
                    std::none_of(std::begin(k_usage_pad_kinds), std::end(k_usage_pad_kinds),
                                 [&](int kind) { return rpt_pad_has_bool(pad, kind); }))
                    continue;
                // A pad without a bank number counts neither as used nor as available.
                if (pad->is_valid_int_enum(2)) {
                    const int b = pad->get_int_data(2);
                    check_bank(b, num_banks);
                    const size_t bank = static_cast<size_t>(b);
                    // A special bank gets a row even when it is not bonded, but most of its
                    // voltages are withheld later.
                    if (!banks.special[bank] && (rpt_pad_has_bool(pad, 159) || rpt_pad_has_bool(pad, 161)))
                        banks.special[bank] = true;
                    const std::string name = rpt_user_bank_name(pad_info, b);
                    // An atom on the pad is enough to count it as used; the exclusions below apply
                    // to the available count only.
                    if (atom_on_pad(p) != nullptr)
                        ++banks.used[bank];
                    // Left out of the available count are configuration-only pins, and pads that
                    // have booleans 7 and 18 but not 8. A pad with all three still counts.
                    if (!rpt_is_config_only_pin(pkg_info, static_cast<unsigned>(i), name) &&
                        !(rpt_pad_has_bool(pad, 7) && rpt_pad_has_bool(pad, 18) && !rpt_pad_has_bool(pad, 8)))
                        ++banks.available[bank];
                }
                if (!vref_atom_rule && rpt_pad_has_bool(pad, 18) && pad->is_valid_bool_enum(6))
                    vref_atom_rule = pad->get_bool_data(6);
            }
        }
        // VCCPD supply pins.
        if (rpt_pin_has_bool(pkg_info, i, 11)) {
            // The supply pin names either one bank or a list of banks. If several pins supply the
            // same bank, the last one read sets its voltage.
            const int u = voltage_at_pin(i);
            if (pkg_info->is_valid_pin_int_enum(i, 2))
                banks.vccpd[pkg_info->get_pin_int_data(i, 2)] = u;
            else if (pkg_info->is_valid_pin_vec_int_enum(i, 3))
                for (int b : pkg_info->get_pin_vec_int_data(i, 3))
                    banks.vccpd[b] = u;
            else
                RPT_INTERNAL_ERROR("Missing bank information for VCCPD");
        }
        // VCCCLKIN supply pins.
        if (pkg_info->is_valid_pin_int_enum(i, 11) &&
            pkg_info->get_pin_int_data(i, 11) == k_vccclkin_supply_type &&
            pkg_info->is_valid_pin_int_enum(i, 2))
            banks.vccclkin[pkg_info->get_pin_int_data(i, 2)] = voltage_at_pin(i);
        // Reference pins: marked on the package, else user I/O pads that can take a reference.
        bool has_bank = false;
        // One past the last bank, which check_bank would reject; it is replaced wherever has_bank
        // becomes true.
        int bank = num_banks;
        int u = RPT_IO_BANK_NO_VOLTAGE;
        // A marked pin with a single bank leaves the recording to the end of the loop body. One
        // with a list records each bank at once and keeps has_bank false, so nothing is recorded
        // twice.
        if (vref_pins_on_package && rpt_pin_has_bool(pkg_info, i, 16)) {
            u = voltage_at_pin(i);
            if (pkg_info->is_valid_pin_int_enum(i, 2)) {
                has_bank = true;
                bank = pkg_info->get_pin_int_data(i, 2);
            } else if (pkg_info->is_valid_pin_vec_int_enum(i, 3)) {
                for (int b : pkg_info->get_pin_vec_int_data(i, 3))
                    rpt_record_io_bank_vref_voltage(banks.vref, b, u);
            } else {
                RPT_INTERNAL_ERROR("Incomplete Bank ID info at vref pin");
            }
        } else if (rpt_pin_has_bool(pkg_info, i, 0)) {
            // Tries the pin's pads in turn until one yields a voltage. If none does, the bank may
            // be set but the recording below ignores it.
            for (int p : pkg_info->get_list_of_pad_ids(i)) {
                const DEV_PAD* pad = pad_info->get_pad(p);
                RPT_ASSERT(pad != NULL);
                if (!rpt_pad_has_bool(pad, 18))
                    continue;
                u = voltage_at_pin(i);
                const CDB_ATOM_NODE* atom = atom_on_pad(p);
                // Under the atom rule, a pad occupied by an atom without bit 23 gives no reference
                // voltage; an empty pad keeps the pin's voltage.
                if (vref_atom_rule && atom != nullptr && !atom->test_bit(23))
                    u = RPT_IO_BANK_NO_VOLTAGE;
                if (pad->is_valid_int_enum(2)) {
                    has_bank = true;
                    bank = pad->get_int_data(2);
                }
                if (u != RPT_IO_BANK_NO_VOLTAGE)
                    break;
            }
        }
        if (has_bank)
            rpt_record_io_bank_vref_voltage(banks.vref, bank, u);
    }

    // The optional columns depend on new_ddb and on the two maps, and the rows below test the same
    // conditions. With VCCPD pins but no VCCCLKIN pins there are five columns: bank, usage, VCCIO,
    // VREF and VCCPD.
    std::vector<std::string> titles = {RDB_BANK_ID, RDB_USAGE};
    if (new_ddb) {
        titles.insert(titles.end(), {RDB_TBLHDR_VCCIO_VOLTAGE, RDB_TBLHDR_VREF_VOLTAGE});
        if (!banks.vccpd.empty())
            titles.push_back(RDB_TBLHDR_VCCPD_VOLTAGE);
        if (!banks.vccclkin.empty())
            titles.push_back(RDB_TBLHDR_VCCCLKIN_VOLTAGE);
    }
    table_object->add_row(rpt_new_string_row(titles));

    RPT_ASSERT_TEXT(m_io_util != nullptr, "m_cut_io != NULL");
    // The call below wants a plain bool array, which std::vector<bool> cannot supply. The trailing
    // parentheses set every element to false.
    std::unique_ptr<bool[]> bonded(new bool[static_cast<size_t>(num_banks)]());
    m_io_util->find_io_banks_bonded(bonded.get(), num_banks);
    for (int b = 0; b < num_banks; ++b) {
        const size_t bank = static_cast<size_t>(b);
        const std::string name = rpt_user_bank_name(pad_info, b);
        // Banks that are neither bonded nor special never get a row; with the debug setting on,
        // their counts and voltages are printed instead.
        if (!bonded[bank] && !banks.special[bank]) {
            if (!cfg_is_on("rpt_debug_unbonded_banks", false))
                continue;
            const char* n = name.c_str();
            const std::string unknown = rpt_voltage_text(RPT_IO_BANK_NO_VOLTAGE);
            if (banks.used[bank] != 0)
                rpt_debug_level2_text_number("Unbonded bank %s has %d user I/O", name,
                                             static_cast<unsigned>(banks.used[bank]));
            if (banks.available[bank] != 0)
                rpt_debug_level2_text_number("Unbonded bank %s has %d user I/O available", name,
                                             static_cast<unsigned>(banks.available[bank]));
            const int v = m_io_util->get_vccio_voltage_at_io_bank(b, pkg_info, m_namespace);
            if (v == RPT_IO_BANK_NO_VOLTAGE)
                rpt_debug_printf(2, "Unbonded bank %s has VCCIO %s", n, unknown.c_str());
            else if (v == DEV_VOLTAGE_INVALID)
                rpt_debug_printf(2,
                                 "Invalid voltage value for UNBONDED bank %s from "
                                 "CUT_ATOM_IO::get_vccio_voltage_at_io_bank.",
                                 n);
            if (banks.vref[bank] == RPT_IO_BANK_NO_VOLTAGE)
                rpt_debug_printf(2, "Unbonded bank %s has VREF %s", n, unknown.c_str());
            continue;
        }
        // For transceiver and special banks VREF and VCCPD become RDB_NONE, and VCCIO is left to
        // the "3C" fallback.
        const bool show = !m_io_util->is_transceiver_bank(b) && !banks.special[bank];
        std::vector<std::string> row = {
            name, rpt_format_usage_with_percentage(banks.used[bank], banks.available[bank])};
        RPT_ASSERT_TEXT(m_cdb_chip != nullptr, "m_cdb_chip!=0");
        if (new_ddb) {
            row.push_back(
                rpt_get_io_bank_vccio_text(m_io_util->get_vccio_voltage_at_io_bank(b, pkg_info, m_namespace),
                                           show, level_shifter_standard, name));
            // Only a voltage above the no-voltage marker is printed, so a bank without a recorded
            // reference shows RDB_NONE.
            row.push_back(show && banks.vref[bank] > RPT_IO_BANK_NO_VOLTAGE
                              ? rpt_voltage_text(banks.vref[bank])
                              : RDB_NONE);
            if (!banks.vccpd.empty())
                row.push_back(show ? map_voltage_text(banks.vccpd, b) : RDB_NONE);
            // Unlike VCCPD, this voltage does not depend on show, so transceiver and special banks
            // report it too.
            if (!banks.vccclkin.empty())
                row.push_back(map_voltage_text(banks.vccclkin, b));
        }
        table_object->add_row(rpt_new_string_row(row));
    }
    // Pins not yet placed belong to no bank and are missing from the counts above; their number
    // stands in the usage column, with RDB_NONE under VCCIO.
    if (new_ddb && unplaced > 0)
        table_object->add_row(rpt_new_string_row({RDB_UNKNOWN_IOBANK, gen_itoa(unplaced, 10), RDB_NONE}));
    return table_object.release();
}
