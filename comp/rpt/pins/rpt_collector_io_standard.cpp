// The I/O standard table and the per-pin texts and queries the I/O tables share.
#include <cstdio>
#include <memory>

#include "core/rpt_collector.h"
#include "core_mem.h"
#include "devstore_dstr.h"
#include "pins/rpt_io_standard.h"
#include "pins/rpt_pin_helpers.h"
#include "rpt_assert.h"
#include "store_rdb.h"

namespace {

// Counts the device's I/O pins by I/O standard and supplies the pin filter, texts and current
// queries that the I/O tables share. For the table, the netlist walk passes on placed pins that
// are not excluded; each gets a row in s_io_standard_row_vec and is then counted in it. The row
// must be found before the count, because the count writes the standard that later lookups
// compare. The finished rows are ordered, printed and deleted, so the vector is empty again after
// the collection. The voltage and current helpers share one pad lookup, which gives a description
// for output and bidirectional pins alone.
template <class... ARGS>
std::string format_text(const char* format, ARGS... args) {
    // At most 127 characters and the terminator fit; snprintf cuts longer text. The return copies
    // the array into a string, so no pointer to it escapes.
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, format, args...);
    return buffer;
}

const DEV_PAD_INFO* checked_pad_info(const DEV_DEVICE* dev_device) {
    RPT_ASSERT(dev_device != NULL);
    const DEV_PAD_INFO* dev_pad_info = dev_device->get_pad_info();
    RPT_ASSERT(dev_pad_info != NULL);
    return dev_pad_info;
}

// The pad's description of the standard for an output or bidirectional pin on a pad; null otherwise.
const DEV_IO_STANDARD_DESC* output_pad_desc(const CDB_ATOM_NODE* atom, uint32_t location,
                                            const DEV_PAD_INFO* dev_pad_info, DEV_IO_STANDARD_ENUM standard) {
    const int pad_id = dev_pad_info->get_pad_id_by_global_id(location);
    // -1 means that no pad sits at the location, so it must be tested before the id reaches
    // get_pad. Input pins stop here too, which is why they get the fallback voltage and a current
    // of 0.
    if (pad_id == -1 || !(atom->test_bit(CDB_ATOM_BIT_OUTPUT_PIN) || atom->test_bit(CDB_ATOM_BIT_BIDIR_PIN)))
        return nullptr;
    const DEV_PAD* dev_pad = dev_pad_info->get_pad(pad_id);
    RPT_ASSERT(dev_pad != NULL);
    return dev_pad->get_io_standard_desc_by_enum(standard);
}

// Starts with the fallback and replaces it when the pin drives and its pad's description of the
// standard has datum 0, the voltage. The flag selects the fallback: the device's default voltage
// or RDB_NONE.
std::string vccio_text(const CDB_ATOM_NODE* atom, uint32_t location, const DEV_DEVICE* device,
                       DEV_IO_STANDARD_ENUM standard, bool with_default) {
    const DEV_PAD_INFO* dev_pad_info = checked_pad_info(device);
    std::string text = with_default ? rpt_get_default_vccio_text(dev_pad_info) : std::string(RDB_NONE);
    const DEV_IO_STANDARD_DESC* desc = output_pad_desc(atom, location, dev_pad_info, standard);
    if (desc != nullptr && desc->is_valid_int_enum(0))
        text = rpt_voltage_text(desc->get_int_data(0));
    return text;
}

// Gives 0 when there is no description or it lacks current 1, so callers can add the result
// without a test. The cast drops any fraction: 7.9 would count as 7.
int pin_current(const CDB_ATOM_NODE* atom, uint32_t location, const DEV_DEVICE* device,
                DEV_IO_STANDARD_ENUM standard, bool vcc) {
    const DEV_PAD_INFO* dev_pad_info = checked_pad_info(device);
    const DEV_IO_STANDARD_DESC* desc = output_pad_desc(atom, location, dev_pad_info, standard);
    if (desc == nullptr || !desc->is_valid_current_enum(1))
        return 0;
    return static_cast<int>(vcc ? desc->get_real_vcc_current(1) : desc->get_real_gnd_current(1));
}

}  // namespace

// Owns its rows through raw pointers: the lookup allocates them and collect_io_standards deletes
// them. As each row is its own allocation, a row pointer stays valid while the vector grows.
std::vector<RPT_IO_STANDARD_ROW*> s_io_standard_row_vec;

// Both texts start as the placeholder. Family 70 never sets vref, so its rows print the
// placeholder in that column.
RPT_IO_STANDARD_ROW::RPT_IO_STANDARD_ROW() : io_standard(RDB_NO_SLACK_VAL), vref(RDB_NO_SLACK_VAL) {}

// ---- the pin filter ----

bool rpt_is_excluded_pin(const CDB_ATOM_NODE* atom, const CUT_ATOM_IO* cut_io) {
    RPT_ASSERT(atom != NULL && cut_io != NULL);
    return cut_io->is_excluded_pin(atom);
}

// The exclusion query comes last, so it runs for placed pins alone. It asserts on a null cut_io,
// which therefore must be supplied.
bool rpt_is_io_table_pin(const CDB_ATOM_NODE* atom, const CUT_ATOM_IO* cut_io) {
    RPT_ASSERT(atom != NULL);
    return atom->is_pin() && atom->get_location_index() != CDB_ATOM_UNPLACED &&
           !rpt_is_excluded_pin(atom, cut_io);
}

// Calls the function during the walk and does not keep it, so callers may pass lambdas that
// capture their locals by reference.
void rpt_for_each_io_table_pin(const CDB_ATOM_NETLIST* netlist, const CUT_ATOM_IO* cut_io,
                               const std::function<void(const CDB_ATOM_NODE*)>& function) {
    for (auto it = netlist->begin_node_list(CDB_TRAVERSE::FLATTEN); it != netlist->end_node_list(); ++it)
        if (rpt_is_io_table_pin(*it, cut_io))
            function(*it);
}

const DEV_PAD* rpt_find_pad_of_pin(const DEV_PAD_INFO* pad_info, const CDB_ATOM_NODE* atom) {
    const int pad_id = pad_info->get_pad_id_by_global_id(atom->get_location_index());
    return pad_id == -1 ? nullptr : pad_info->get_pad(pad_id);
}

const DEV_PAD_INFO* rpt_get_pad_info_with_groups(const DEV_DEVICE* device) {
    const DEV_PAD_INFO* pad_info = device != nullptr ? device->get_pad_info() : nullptr;
    // Data 1 and 2 are the VCC and GND group counts that the group tables read; the standard table
    // is filled only when both are present.
    return pad_info != nullptr && pad_info->is_valid_int_enum(2) && pad_info->is_valid_int_enum(1) ? pad_info
                                                                                                   : nullptr;
}

// ---- per-pin texts ----

std::string rpt_get_pin_direction_text(const CDB_ATOM_NODE* atom) {
    // The bidirectional bit wins over the other two, input wins over output, and a pin with none
    // of the three gets an empty text.
    RPT_ASSERT(atom != NULL);
    const bool bidir = atom->test_bit(CDB_ATOM_BIT_BIDIR_PIN);
    if (atom->test_bit(CDB_ATOM_BIT_INPUT_PIN) && !bidir)
        return RDB_INPUT_PIN;
    if (atom->test_bit(CDB_ATOM_BIT_OUTPUT_PIN) && !bidir)
        return RDB_OUTPUT_PIN;
    return bidir ? RDB_BIDIR_PIN : "";
}

std::string rpt_get_io_standard_text(const CDB_ATOM_NODE* atom) {
    return rpt_get_pin_io_standard_name(atom);
}

// A pin that does not drive, or has no known voltage, reads RDB_NONE here; the pin rows of the
// group listings use this form.
std::string rpt_get_pin_vccio_text(const CDB_ATOM_NODE* atom, uint32_t location, const DEV_DEVICE* device,
                                   DEV_IO_STANDARD_ENUM standard) {
    return vccio_text(atom, location, device, standard, false);
}

// Falls back to the device's default voltage, so that the VCC group summary can compare a pin
// without its own voltage with its bank.
std::string rpt_get_pin_vccio_text_with_default(const CDB_ATOM_NODE* atom, uint32_t location,
                                                const DEV_DEVICE* device, DEV_IO_STANDARD_ENUM standard) {
    return vccio_text(atom, location, device, standard, true);
}

// Two steps: datum 3 of the pad information names the default standard, and datum 0 of that
// standard's description is the voltage. The text is empty when either is absent. The pad
// information must not be null.
std::string rpt_get_default_vccio_text(const DEV_PAD_INFO* pad_info) {
    if (!pad_info->is_valid_int_enum(3))
        return "";
    const DEV_IO_STANDARD_DESC* desc = pad_info->get_default_desc_for_io_standard(
        static_cast<DEV_IO_STANDARD_ENUM>(pad_info->get_int_data(3)));
    return desc != nullptr && desc->is_valid_int_enum(0) ? rpt_voltage_text(desc->get_int_data(0))
                                                         : std::string();
}

std::string rpt_get_vref_name(int vref_group) {
    switch (vref_group) {
        case 0:
            return "-";
        case 1:
            return RDB_VREFA;
        case 2:
            return RDB_VREFB;
        default:
            return RDB_NO_SLACK_VAL;
    }
}

// The atom is not consulted: group 0 is used for every pin, so the result is "-".
std::string rpt_get_pin_vref_name(const CDB_ATOM_NODE*) {
    return rpt_get_vref_name(0);
}

int rpt_get_pin_vcc_current(const CDB_ATOM_NODE* atom, uint32_t location, const DEV_DEVICE* device,
                            DEV_IO_STANDARD_ENUM standard) {
    return pin_current(atom, location, device, standard, true);
}

int rpt_get_pin_gnd_current(const CDB_ATOM_NODE* atom, uint32_t location, const DEV_DEVICE* device,
                            DEV_IO_STANDARD_ENUM standard) {
    return pin_current(atom, location, device, standard, false);
}

std::string rpt_format_pin_current(int current) {
    return std::to_string(current) + " mA";
}

std::string rpt_format_current(int used, int maximum) {
    // A maximum of 0 means there is nothing to compare with; returning here also avoids the
    // division by zero below.
    if (maximum == 0)
        return format_text(" %d mA ", used);
    const double percentage = static_cast<double>(used) / static_cast<double>(maximum) * 100.0;
    // Keeps a small but real current from being shown as 0 %: 1 of 200 mA is 0.5 % and prints "< 1
    // %", while 0 of 200 mA goes on to print 0 %.
    if (used != 0 && percentage < 1.0)
        return format_text(" %d mA / %d mA( < 1 %% )", used, maximum);
    // Adding 0.5 before the cast rounds to the nearest whole percent: 25 of 200 mA is 12.5 % and
    // prints 13 %.
    return format_text(" %d mA / %d mA ( %d %% )", used, maximum, static_cast<int>(percentage + 0.5));
}

// Numbers groups like spreadsheet columns, padded to two characters: 0 gives " A", 25 gives " Z",
// 26 gives "AA" and 27 gives "AB". The space sorts before the letters, so in plain character order
// the texts follow the indexes. The assertion limits the index to 675, which gives "YZ".
std::string rpt_format_bank_letters(int index) {
    const int quotient = index / 26;
    const int remainder = index % 26;
    RPT_ASSERT(quotient < 26);
    return {quotient == 0 ? ' ' : static_cast<char>(64 + quotient), static_cast<char>(65 + remainder)};
}

// ---- the I/O standard table ----

RPT_IO_STANDARD_ROW* rpt_find_or_add_io_standard_row(const CDB_ATOM_NODE* atom, DEV_FAMILY_ENUM family,
                                                     const DEV_DEVICE*) {
    RPT_ASSERT(atom != NULL);
    // Only families 44 and 70 share rows; any other appends without scanning.
    const bool shared = family == 44 || family == 70;
    // The standard's text is fetched once before the scan, and not at all for families that do not
    // scan.
    const std::string standard = shared ? rpt_get_io_standard_text(atom) : std::string();
    for (size_t i = 0; shared && i < s_io_standard_row_vec.size(); ++i) {
        const RPT_IO_STANDARD_ROW* row = s_io_standard_row_vec[i];
        RPT_ASSERT(row != NULL);
        if (row->io_standard != standard)
            continue;
        // Family 70 matches on the standard alone; family 44 also needs the same VREF name.
        if (family == 70 || row->vref == rpt_get_pin_vref_name(atom))
            return s_io_standard_row_vec[i];
    }
    // The new row still holds placeholders. rpt_count_pin_in_io_standard_row must run on it before
    // the next lookup, or that lookup finds no standard to match.
    s_io_standard_row_vec.push_back(new RPT_IO_STANDARD_ROW());
    return s_io_standard_row_vec.back();
}

void rpt_count_pin_in_io_standard_row(const CDB_ATOM_NODE* atom, RPT_IO_STANDARD_ROW* row,
                                      const DEV_DEVICE* dev_device, DEV_FAMILY_ENUM family) {
    RPT_ASSERT(atom != NULL);
    const DEV_PAD_INFO* dev_pad_info = checked_pad_info(dev_device);
    const std::string standard = rpt_get_io_standard_text(atom);
    // A pin without a standard is left out of the counts, and its row keeps the placeholder.
    if (standard == RDB_NO_SLACK_VAL)
        return;
    // The first counted pin names the row. Families other than 44 and 70 never set filled, but
    // there each pin has a row of its own, so the name is written once.
    if (!row->filled) {
        row->io_standard = standard;
        if (family == 44) {
            row->vref = rpt_get_pin_vref_name(atom);
            row->filled = true;
        } else if (family == 70) {
            row->filled = true;
        }
    }
    const uint32_t location = atom->get_location_index();
    const int pad_id = location == CDB_ATOM_UNPLACED ? -1 : dev_pad_info->get_pad_id_by_global_id(location);
    if (pad_id == -1)
        return;
    const DEV_PAD* dev_pad = dev_pad_info->get_pad(pad_id);
    RPT_ASSERT_TEXT(dev_pad != nullptr, "dev_pad");
    // Datum 2 is the pad's bank, numbered from 0 while the columns count from 1: bank 0 adds to
    // bank1_pins. Any other bank returns before the total, so total_pins stays the sum of the two
    // bank counts and the dedicated inputs.
    if (dev_pad->is_valid_int_enum(2)) {
        const int bank = dev_pad->get_int_data(2);
        if (bank == 0)
            ++row->bank1_pins;
        else if (bank == 1)
            ++row->bank2_pins;
        else
            return;
        ++row->total_pins;
    } else if (dev_pad->is_valid_bool_enum(66) && dev_pad->get_bool_data(66)) {
        // Reached when the pad has no bank but flag 66 is set. A pad with neither adds nothing.
        ++row->dedicated_input_pins;
        ++row->total_pins;
    }
}

RDB_TABLE_OBJECT* RPT_COLLECTOR::collect_io_standards() {
    s_io_standard_row_vec.clear();
    std::unique_ptr<CUT_ATOM_IO> cut_io(
        CUT_ATOM_IO::create_util(MEM_MANAGER::get_default_segment(), m_base_device_family, false));
    std::unique_ptr<RDB_TABLE_OBJECT> table_object(rpt_new_table_object(RDB_IO_STANDARD_TABLE_NAME));
    RPT_ASSERT(table_object != NULL);
    RPT_ASSERT(m_atom_netlist != NULL);
    table_object->add_row(
        rpt_new_string_row({RDB_TBLHDR_IO_STANDARD, RDB_TBLHDR_VREF, RDB_TBLHDR_DEDICATED_INPUT_PINS,
                            RDB_TBLHDR_BANK1_PINS, RDB_TBLHDR_BANK2_PINS, RDB_TBLHDR_TOTAL}));
    // Without both group counts no pin is walked; the total then stays 0 and the result is null.
    if (rpt_get_pad_info_with_groups(m_dev_device) != nullptr)
        rpt_for_each_io_table_pin(m_atom_netlist, cut_io.get(), [this](const CDB_ATOM_NODE* atom) {
            RPT_IO_STANDARD_ROW* row =
                rpt_find_or_add_io_standard_row(atom, m_base_device_family, m_dev_device);
            rpt_count_pin_in_io_standard_row(atom, row, m_dev_device, m_base_device_family);
        });
    int total = 0;
    // The extra one is the title row added above.
    table_object->reserve_rows(1 + s_io_standard_row_vec.size());
    for (RPT_IO_STANDARD_ROW* io_standard_row : rpt_stable_order_by_text(
             s_io_standard_row_vec, [](const RPT_IO_STANDARD_ROW* row) { return row->io_standard; })) {
        RPT_ASSERT(io_standard_row != NULL);
        table_object->add_row(rpt_new_string_row({io_standard_row->io_standard, io_standard_row->vref,
                                                  std::to_string(io_standard_row->dedicated_input_pins),
                                                  std::to_string(io_standard_row->bank1_pins),
                                                  std::to_string(io_standard_row->bank2_pins),
                                                  std::to_string(io_standard_row->total_pins)}));
        total += io_standard_row->total_pins;
    }
    // The rows are deleted once their cells are made, and the vector is cleared so that no
    // dangling pointer stays in it.
    for (RPT_IO_STANDARD_ROW* io_standard_row : s_io_standard_row_vec)
        delete io_standard_row;
    s_io_standard_row_vec.clear();
    cut_io.reset();
    sort_table_by_column(table_object.get(), RDB_TBLHDR_IO_STANDARD);
    // Null tells the caller that no pin was counted, and the unique_ptr then destroys the table.
    // Otherwise release hands ownership to the caller. A row with zero counts is still printed if
    // another row has pins.
    if (total < 1)
        return nullptr;
    return table_object.release();
}
