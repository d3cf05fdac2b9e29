// The I/O VCC and GND group tables: the groups' usage and currents, and the pins of each group.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/rpt_collector.h"
#include "core_mem.h"
#include "devstore_dstr.h"
#include "pins/rpt_io_standard.h"
#include "rpt_assert.h"
#include "rpt_common.h"
#include "store_rdb.h"

namespace {

// What tells the VCC side from the GND side.
struct IO_GROUP_KIND {
    // Points at the file's shared row vector for this side; the summary and the capacity fill both
    // reach it through here.
    std::vector<RPT_IO_GROUP_ROW>* rows;
    int count_datum;  // pad information: number of groups
    int group_datum;  // pad: its group
    // Serves as the first column's title and as the key by which the finished table is sorted, so
    // the two must stay the same text.
    const char* group_title;
    const char* table_name;
    const char* listing_name;
    RPT_PIN_CURRENT_QUERY current;
};

// Returns one static object. Code here recognises the VCC side by comparing a kind's address with
// this one, so a kind must be passed by reference; a copy would be handled as GND. The numbers are
// the data indexes: 1 on the pad information for the group count, 8 on a pad for its group.
const IO_GROUP_KIND& vcc_kind() {
    static const IO_GROUP_KIND kind{
        &s_iovcc_row_vec,       1, 8, RDB_TBLHDR_IOVCC, RDB_IOVCC_TABLE_NAME, RDB_IOVCC_GROUP_TABLE_NAME,
        rpt_get_pin_vcc_current};
    return kind;
}

// The GND counterpart reads datum 2 for the count and datum 9 for a pad's group.
const IO_GROUP_KIND& gnd_kind() {
    static const IO_GROUP_KIND kind{
        &s_iognd_row_vec,       2, 9, RDB_TBLHDR_IOGND, RDB_IOGND_TABLE_NAME, RDB_IOGND_GROUP_TABLE_NAME,
        rpt_get_pin_gnd_current};
    return kind;
}

std::unique_ptr<CUT_ATOM_IO> new_io_util(const RPT_COLLECTOR& collector) {
    return std::unique_ptr<CUT_ATOM_IO>(
        CUT_ATOM_IO::create_util(MEM_MANAGER::get_default_segment(), collector.get_base_family(), false));
}

// The pad information when it has the datum; null otherwise.
const DEV_PAD_INFO* pad_info_with(const DEV_DEVICE* device, int datum) {
    const DEV_PAD_INFO* pad_info = device != nullptr ? device->get_pad_info() : nullptr;
    return pad_info != nullptr && pad_info->is_valid_int_enum(datum) ? pad_info : nullptr;
}

// Bank 0 is reported as b1 and bank 1 as b2. A bank without a voltage is an internal error, so ask
// only when the chip is expected to have both.
std::string bank_voltage_text(const CDB_CHIP_DB_ENTRY* chip, int bank) {
    const DEV_VOLTAGE_ENUM voltage = chip->get_dev_voltage_at_iobank(bank);
    if (bank == 0)
        RPT_ASSERT_TEXT(voltage != DEV_VOLTAGE_INVALID, "vccio_in_b1 != DEV_VOLTAGE_INVALID");
    else
        RPT_ASSERT_TEXT(voltage != DEV_VOLTAGE_INVALID, "vccio_in_b2 != DEV_VOLTAGE_INVALID");
    return dstr_get_user_string(voltage);
}

// Panels 29 and 30.
RDB_TABLE_OBJECT* collect_io_group_summary(const RPT_COLLECTOR& collector, const IO_GROUP_KIND& kind) {
    const bool vcc = &kind == &vcc_kind();
    std::vector<RPT_IO_GROUP_ROW>& rows = *kind.rows;
    // The vector outlives the call, so rows from an earlier collection must go first. Without pad
    // information it then stays empty, no group is printed and the result is null.
    rows.clear();
    // Both texts stay empty except on the VCC side with a chip of user family 44; the voltage
    // cells of banks 0 and 1 are then blank.
    std::string vccio_in_b1;
    std::string vccio_in_b2;
    std::unique_ptr<CUT_ATOM_IO> cut_io = new_io_util(collector);
    const CDB_ATOM_NETLIST* m_atom_netlist = collector.get_atom_netlist();
    RPT_ASSERT(m_atom_netlist != NULL);
    std::unique_ptr<RDB_TABLE_OBJECT> table_object(rpt_new_table_object(kind.table_name));
    RPT_ASSERT(table_object != NULL);
    if (vcc)
        table_object->add_row(rpt_new_string_row(
            {RDB_TBLHDR_IOVCC, RDB_TBLHDR_IO_PINS, RDB_TBLHDR_VCCIO_VOLTAGE, RDB_TBLHDR_VCCIO_CURRENT}));
    else
        table_object->add_row(
            rpt_new_string_row({RDB_TBLHDR_IOGND, RDB_TBLHDR_IO_PINS, RDB_TBLHDR_GNDIO_CURRENT}));
    const DEV_DEVICE* device = collector.get_device();
    const DEV_PAD_INFO* dev_pad_info = pad_info_with(device, kind.count_datum);
    if (dev_pad_info != nullptr) {
        const CDB_CHIP_DB_ENTRY* chip = collector.get_chip();
        if (vcc && chip != nullptr && collector.get_user_family() == 44) {
            vccio_in_b1 = bank_voltage_text(chip, 0);
            vccio_in_b2 = bank_voltage_text(chip, 1);
        }
        // One zeroed row per group, made before the capacity fill and the pin walk, since both
        // index into the vector and assert that the group exists. The max keeps a negative count
        // from turning into a huge size_t.
        rows.assign(static_cast<size_t>(std::max(0, dev_pad_info->get_int_data(kind.count_datum))),
                    RPT_IO_GROUP_ROW());
        if (vcc)
            rpt_fill_iovcc_group_capacity(dev_pad_info);
        else
            rpt_fill_iognd_group_capacity(dev_pad_info);
        rpt_for_each_io_table_pin(m_atom_netlist, cut_io.get(), [&](const CDB_ATOM_NODE* atom) {
            const DEV_IO_STANDARD_ENUM standard = rpt_get_pin_io_standard(atom);
            const uint32_t location = atom->get_location_index();
            const int pad_id = dev_pad_info->get_pad_id_by_global_id(location);
            if (pad_id == -1)
                return;
            const DEV_PAD* dev_pad = dev_pad_info->get_pad(pad_id);
            RPT_ASSERT(dev_pad != NULL);
            if (!dev_pad->is_valid_int_enum(kind.group_datum))
                return;
            // The cast lets one comparison reject both ends of the range: a group of -1 becomes
            // 4294967295 and fails the size check.
            const unsigned group = static_cast<unsigned>(dev_pad->get_int_data(kind.group_datum));
            if (vcc)
                RPT_ASSERT_TEXT(group < rows.size(), "iovcc_grp < s_iovcc_row_vec.size()");
            else
                RPT_ASSERT_TEXT(group < rows.size(), "iognd_grp < s_iognd_row_vec.size()");
            RPT_IO_GROUP_ROW& row = rows[group];
            // Input pins count as used too; the return below just keeps them from adding current.
            ++row.used_pins;
            if (!atom->test_bit(CDB_ATOM_BIT_OUTPUT_PIN) && !atom->test_bit(CDB_ATOM_BIT_BIDIR_PIN))
                return;
            // Pads in other banks are skipped because there are voltage texts for banks 0 and 1
            // alone.
            if (vcc && dev_pad->is_valid_int_enum(2) &&
                (dev_pad->get_int_data(2) == 0 || dev_pad->get_int_data(2) == 1)) {
                const std::string pin_vccio =
                    rpt_get_pin_vccio_text_with_default(atom, location, device, standard);
                const std::string& bank_vccio = dev_pad->get_int_data(2) == 0 ? vccio_in_b1 : vccio_in_b2;
                // A mismatch is merely reported as debug output; the pin's current is still added
                // to its group.
                if (pin_vccio != bank_vccio)
                    rpt_debug_printf(
                        2,
                        " ~~~ Pin %s with VCCIO voltage %s is placed in IO Bank with VCCIO voltage %s ~~~ ",
                        CUT_RPT_UTILITY::get_atom_name(atom).c_str(), pin_vccio.c_str(), bank_vccio.c_str());
            }
            // Sums whole milliamperes, as the query has already dropped each pin's fraction.
            row.current_ma += kind.current(atom, location, device, standard);
        });
    }
    int used = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        const RPT_IO_GROUP_ROW& row = rows[i];
        // The row's index is the group number, so groups without used pins are listed as well: row
        // 0 is " A" with its usage out of all its pads.
        std::vector<std::string> cells{rpt_format_bank_letters(static_cast<int>(i)),
                                       rpt_format_usage_with_percentage(row.used_pins, row.pad_count)};
        // GND rows have no voltage cell, matching their three titles against four for VCC. A group
        // whose pads gave a bank other than 0 or 1 reads "Invalid".
        if (vcc)
            cells.push_back(row.bank_id == 0 ? vccio_in_b1 : row.bank_id == 1 ? vccio_in_b2 : "Invalid");
        cells.push_back(rpt_format_current(row.current_ma, row.max_current_ma));
        table_object->add_row(rpt_new_string_row(cells));
        used += row.used_pins;
    }
    cut_io.reset();
    RPT_COLLECTOR::sort_table_by_column(table_object.get(), kind.group_title);
    // Groups with pads but no used pin do not make a table: the result is null and the unique_ptr
    // destroys the rows built so far.
    if (used < 1)
        return nullptr;
    return table_object.release();
}

// Panels 31 and 32.
RDB_TABLE_OBJECT* collect_io_group_listing(const RPT_COLLECTOR& collector, const IO_GROUP_KIND& kind) {
    std::unique_ptr<CUT_ATOM_IO> cut_io = new_io_util(collector);
    std::unique_ptr<RDB_TABLE_OBJECT> table_object(rpt_new_table_object(kind.listing_name));
    RPT_ASSERT(table_object != NULL);
    // The group title comes first and the shared pin titles follow; the rows below must add their
    // cells in the same order.
    std::vector<std::string> titles{kind.group_title};
    rpt_add_io_pin_row_titles(collector, titles);
    table_object->add_row(rpt_new_string_row(titles));
    const CDB_ATOM_NETLIST* m_atom_netlist = collector.get_atom_netlist();
    RPT_ASSERT(m_atom_netlist != NULL);
    // Without pad information or the group count no pins are gathered, and the table holds its
    // titles alone.
    const DEV_PAD_INFO* dev_pad_info = pad_info_with(collector.get_device(), kind.count_datum);
    // The pins with their groups and standards, read in walk order; the rows are made in the table's order.
    struct PIN {
        // Borrowed from the netlist, which must outlive this list.
        const CDB_ATOM_NODE* atom;
        int group;
        DEV_IO_STANDARD_ENUM standard;
    };
    std::vector<PIN> pins;
    if (dev_pad_info != nullptr)
        rpt_for_each_io_table_pin(m_atom_netlist, cut_io.get(), [&](const CDB_ATOM_NODE* atom) {
            const DEV_PAD* dev_pad = rpt_find_pad_of_pin(dev_pad_info, atom);
            // Pins without a pad, or on a pad outside any group of this kind, are left out of the
            // listing.
            if (dev_pad != nullptr && dev_pad->is_valid_int_enum(kind.group_datum))
                pins.push_back(
                    {atom, dev_pad->get_int_data(kind.group_datum), rpt_get_pin_io_standard(atom)});
        });
    table_object->reserve_rows(1 + pins.size());
    // Ordering by the padded letters puts group 1, " B", before group 26, "AA". Pins of one group
    // keep their walk order because the ordering is stable.
    const std::vector<PIN> ordered =
        rpt_stable_order_by_text(pins, [](const PIN& pin) { return rpt_format_bank_letters(pin.group); });
    std::vector<std::string> row;
    for (size_t i = 0; i < ordered.size(); ++i) {
        // The atoms are read in the groups' order, not the netlist's: ask for them some pins ahead.
        constexpr size_t k_ahead = 8;
        // Keeps the look-ahead inside the vector: with 20 pins it runs for i from 0 to 11 and
        // touches entries 8 to 19.
        if (i + k_ahead < ordered.size()) {
            const char* atom = reinterpret_cast<const char*>(ordered[i + k_ahead].atom);
            // Prefetching is a hint to the processor and does not change the result. The second
            // call asks for the bytes from 64 on, the next line where cache lines are 64 bytes
            // long.
            __builtin_prefetch(atom);
            __builtin_prefetch(atom + 64);
        }
        const PIN& pin = ordered[i];
        // The one vector serves all rows; clearing keeps its storage, so the reserve allocates for
        // the first row at most.
        row.clear();
        row.reserve(titles.size());
        row.push_back(rpt_format_bank_letters(pin.group));
        rpt_add_io_pin_row_cells(collector, pin.atom, pin.standard, kind.current, row);
        table_object->add_row(rpt_new_string_row(row));
    }
    cut_io.reset();
    RPT_COLLECTOR::sort_table_by_column(table_object.get(), kind.group_title);
    // Unlike the summary, this returns a table even when no pin was listed.
    return table_object.release();
}

// Capacity of the groups: pads, the maximum current and (VCC) the bank, the later pad of a group winning.
void fill_group_capacity(const DEV_PAD_INFO* dev_pad_info, const IO_GROUP_KIND& kind) {
    RPT_ASSERT(dev_pad_info != NULL);
    const bool vcc = &kind == &vcc_kind();
    std::vector<RPT_IO_GROUP_ROW>& rows = *kind.rows;
    // Walks all the device's pads, used or not, so that pad_count can be the total against which
    // used pins are shown.
    for (int pad_id = 0; pad_id < dev_pad_info->get_number_of_pads(); ++pad_id) {
        const DEV_PAD* pad = dev_pad_info->get_pad(pad_id);
        RPT_ASSERT(pad != NULL);
        if (!pad->is_valid_int_enum(kind.group_datum))
            continue;
        const unsigned group = static_cast<unsigned>(pad->get_int_data(kind.group_datum));
        if (vcc)
            RPT_ASSERT_TEXT(group < rows.size(), "iovcc_grp_id < s_iovcc_row_vec.size()");
        else
            RPT_ASSERT_TEXT(group < rows.size(), "iognd_grp_id< s_iognd_row_vec.size()");
        RPT_IO_GROUP_ROW& row = rows[group];
        ++row.pad_count;
        // Datum 10 is a pad's maximum current for its VCC group and datum 11 the one for its GND
        // group.
        const int current_datum = vcc ? 10 : 11;
        // The limit belongs to the whole group, so it is overwritten and not summed: pads giving
        // 40 and then 48 leave 48.
        if (pad->is_valid_int_enum(current_datum))
            row.max_current_ma = pad->get_int_data(current_datum);
        if (vcc && pad->is_valid_int_enum(2)) {
            const int bank_id = pad->get_int_data(2);
            RPT_ASSERT(bank_id != -1);
            row.bank_id = bank_id;
        }
    }
}

}  // namespace

// Filled by the summaries and kept until the next one of the same side clears it; the listings do
// not read it.
std::vector<RPT_IO_GROUP_ROW> s_iovcc_row_vec;
std::vector<RPT_IO_GROUP_ROW> s_iognd_row_vec;

// The vector must already have one row per group. The fill adds to pad_count without resetting it,
// so a second run on the same rows would double the pads.
void rpt_fill_iovcc_group_capacity(const DEV_PAD_INFO* dev_pad_info) {
    fill_group_capacity(dev_pad_info, vcc_kind());
}

void rpt_fill_iognd_group_capacity(const DEV_PAD_INFO* dev_pad_info) {
    fill_group_capacity(dev_pad_info, gnd_kind());
}

// Must stay in step with rpt_add_io_pin_row_cells: same order and same migration condition. It
// appends seven titles, or eight with the migration column.
void rpt_add_io_pin_row_titles(const RPT_COLLECTOR& collector, std::vector<std::string>& titles) {
    titles.push_back(RDB_TBLHDR_PIN_NAME);
    titles.push_back(RDB_TBLHDR_PIN_ID);
    if (collector.has_migration_devices() && collector.has_migration_pin_ids())
        titles.push_back(RDB_TBLHDR_MIGRATION_PIN_ID);
    for (const char* title :
         {RDB_TBLHDR_PIN_TYPE, RDB_TBLHDR_VCCIO, RDB_TBLHDR_IO_STANDARD, RDB_TBLHDR_VREF, RDB_TBLHDR_CURRENT})
        titles.push_back(title);
}

// Appends to the row without clearing it, so a caller can put its own cells first, as the listings
// do with the group. The standard is passed in because the caller has already read it, and the
// query decides whether VCC or GND current is shown.
void rpt_add_io_pin_row_cells(const RPT_COLLECTOR& collector, const CDB_ATOM_NODE* atom,
                              DEV_IO_STANDARD_ENUM standard, RPT_PIN_CURRENT_QUERY current,
                              std::vector<std::string>& row) {
    const uint32_t location = atom->get_location_index();
    const DEV_DEVICE* device = collector.get_device();
    row.push_back(CUT_RPT_UTILITY::get_atom_name(atom));
    row.push_back(CUT_RPT_UTILITY::get_atom_location_name(atom, false, false));
    if (collector.has_migration_devices() && collector.has_migration_pin_ids())
        row.push_back(collector.get_migration_pin_id_text(atom));
    row.push_back(rpt_get_pin_direction_text(atom));
    // The form without a default, so input pins show RDB_NONE here and not the device's voltage.
    row.push_back(rpt_get_pin_vccio_text(atom, location, device, standard));
    row.push_back(dstr_get_user_string(standard));
    row.push_back(rpt_get_pin_vref_name(atom));
    row.push_back(rpt_format_pin_current(current(atom, location, device, standard)));
}

// The two summaries return null when no pin is used; otherwise the caller owns the table.
RDB_TABLE_OBJECT* RPT_COLLECTOR::collect_io_vcc() {
    return collect_io_group_summary(*this, vcc_kind());
}
RDB_TABLE_OBJECT* RPT_COLLECTOR::collect_io_gnd() {
    return collect_io_group_summary(*this, gnd_kind());
}
// The two listings always return a table that the caller owns, possibly with titles alone.
RDB_TABLE_OBJECT* RPT_COLLECTOR::collect_io_vcc_group() {
    return collect_io_group_listing(*this, vcc_kind());
}
RDB_TABLE_OBJECT* RPT_COLLECTOR::collect_io_gnd_group() {
    return collect_io_group_listing(*this, gnd_kind());
}
