// The dedicated inputs table and the output pin load table with its built-in loads and terminations.
#include <memory>

#include "core/rpt_collector.h"
#include "core_mem.h"
#include "devstore_dstr.h"
#include "pins/rpt_io_standard.h"
#include "rpt_assert.h"
#include "store_rdb.h"

namespace {

// A value of a fixed table keyed by standard numbers.
template <class T>
struct BY_STANDARD {
    // An initializer_list only refers to its numbers and does not own them. The backing array
    // lasts as long as the call that spells the table out, so an entry may be read inside lookup
    // but must not be stored for later.
    std::initializer_list<int> standards;
    T value;
};

// Scans the entries in order and returns a copy of the value of the first one that lists the
// standard, so a number listed twice would take the earlier entry. The cost is linear in the
// table, which is short. T is given explicitly by the callers because it cannot be deduced from
// nested braces.
template <class T>
T lookup(std::initializer_list<BY_STANDARD<T>> table, int standard, T other) {
    for (const BY_STANDARD<T>& entry : table)
        for (int s : entry.standards)
            if (s == standard)
                return entry.value;
    // A standard that no entry lists is an ordinary case, and the caller chooses its answer
    // through this argument.
    return other;
}

}  // namespace

// The built-in load in picofarads, used by collect_tco_load when the device supplies no loads of
// its own. Standard 21 gives 10, standard 22 gives 30, and an unlisted one such as 18 gives 0.
int rpt_get_default_tco_load_pf(DEV_IO_STANDARD_ENUM standard) {
    return lookup<int>({{{4, 5, 6, 7, 11, 12, 13, 16, 17, 21, 24, 25}, 10},
                        {{19, 20}, 8},
                        {{22, 23, 26, 27, 28, 29, 30, 31, 44, 78}, 30},
                        {{45, 46, 49, 50}, 20},
                        {{55, 63, 67, 69}, 4}},
                       standard, 0);
}

// Standards with two terminations get both texts joined by the separator: 26 yields the 50 Ohm
// parallel text followed by the 25 Ohm serial one, while 27 pairs 25 Ohm parallel with the same
// serial text. An unlisted standard yields RDB_TCO_NOT_AVAILABLE.
std::string rpt_get_tco_termination_text(DEV_IO_STANDARD_ENUM standard) {
    const std::string parallel_25 = "25 Ohm (Parallel)";
    const std::string parallel_50 = "50 Ohm (Parallel)";
    const std::string serial_25 = "25 Ohm (Serial)";
    return lookup<std::string>({{{16, 17, 19, 20, 21, 22, 23, 46, 50}, parallel_25},
                                {{44, 45, 49, 67}, parallel_50},
                                {{26, 28, 30}, parallel_50 + RDB_RAM_COMMA_SPACE + serial_25},
                                {{27, 29, 31}, parallel_25 + RDB_RAM_COMMA_SPACE + serial_25},
                                {{55, 58, 63, 69, 95}, "100 Ohm (Differential)"},
                                {{70}, "(See 1.5-V HSTL Class I)"},
                                {{71}, "(See 1.5-V HSTL Class II)"},
                                {{72}, "(See 1.8-V HSTL Class I)"},
                                {{73}, "(See 1.8-V HSTL Class II)"},
                                {{78, 79}, "(See SSTL-2)"},
                                {{80}, "(See SSTL-2 Class II)"},
                                {{81}, "(See 1.8-V SSTL Class I)"},
                                {{82}, "(See 1.8-V SSTL Class II)"}},
                               standard, RDB_TCO_NOT_AVAILABLE);
}

RDB_TABLE_OBJECT* RPT_COLLECTOR::collect_dedicated_inputs_io() {
    std::unique_ptr<CUT_ATOM_IO> cut_io(
        CUT_ATOM_IO::create_util(MEM_MANAGER::get_default_segment(), m_base_device_family, false));
    std::unique_ptr<RDB_TABLE_OBJECT> table_object(rpt_new_table_object(RDB_DEDICATED_INPUTS_TABLE_NAME));
    RPT_ASSERT(table_object != NULL);
    std::vector<std::string> titles;
    // The titles here and the cells added for each pin come from two separate helpers, which must
    // agree on the number and order of columns.
    rpt_add_io_pin_row_titles(*this, titles);
    table_object->add_row(rpt_new_string_row(titles));
    RPT_ASSERT(m_atom_netlist != NULL);
    // Without pad information no pin can be judged, and the table keeps just its title row.
    if (const DEV_PAD_INFO* dev_pad_info = rpt_get_pad_info_with_groups(m_dev_device))
        rpt_for_each_io_table_pin(m_atom_netlist, cut_io.get(), [&](const CDB_ATOM_NODE* atom) {
            const DEV_PAD* dev_pad = rpt_find_pad_of_pin(dev_pad_info, atom);
            // The flag is read only after its validity check. A pin without a pad, or whose pad
            // has the flag missing or false, gets no row.
            if (dev_pad == nullptr || !dev_pad->is_valid_bool_enum(66) || !dev_pad->get_bool_data(66))
                return;
            std::vector<std::string> row;
            rpt_add_io_pin_row_cells(*this, atom, rpt_get_pin_io_standard(atom), rpt_get_pin_gnd_current,
                                     row);
            table_object->add_row(rpt_new_string_row(row));
        });
    cut_io.reset();
    sort_table_by_column(table_object.get(), RDB_TBLHDR_PIN_NAME);
    // Ownership passes to the caller here; until then the unique_ptr frees the table on an early
    // exit.
    return table_object.release();
}

RDB_TABLE_OBJECT* RPT_COLLECTOR::collect_tco_load() {
    // A missing device is turned into a null pad_info, so the one assertion below covers both
    // cases.
    const DEV_PAD_INFO* pad_info = m_dev_device != nullptr ? m_dev_device->get_pad_info() : nullptr;
    RPT_ASSERT_TEXT(pad_info != nullptr, "pad_info != 0");
    const std::vector<DEV_IO_STANDARD_ENUM> standards = pad_info->get_io_standard_enums();
    std::unique_ptr<RDB_TABLE_OBJECT> table_object(rpt_new_table_object(RDB_TCO_LOAD_TABLE_NAME));
    RPT_ASSERT(table_object != NULL);
    RDB_TABLE_ROW* table_row =
        rpt_new_string_row({RDB_TBLHDR_IO_STANDARD, RDB_TBLE_HDR_LOAD, RDB_TBLE_HDR_TERMINATION_RESISTANCE});
    RPT_ASSERT_TEXT(table_row != nullptr, "table_row != 0");
    table_object->add_row(table_row);
    // The source of the loads is chosen once for the whole table, which is why the standards are
    // walked twice: first to look for a device load, then to write the rows.
    bool device_loads = false;
    for (DEV_IO_STANDARD_ENUM standard : standards) {
        const DEV_IO_STANDARD_DESC* std_desc = pad_info->get_default_desc_for_io_standard(standard);
        RPT_ASSERT_TEXT(std_desc != nullptr, "std_desc!=0");
        device_loads = device_loads || std_desc->is_valid_int_enum(23);
    }
    for (DEV_IO_STANDARD_ENUM standard : standards) {
        const DEV_IO_STANDARD_DESC* std_desc = pad_info->get_default_desc_for_io_standard(standard);
        RPT_ASSERT_TEXT(std_desc != nullptr, "std_desc!=0");
        int load = rpt_get_default_tco_load_pf(standard);
        // Device loads and built-in loads are not mixed. If standard 5 has a device value and
        // standard 4 has none, standard 4 shows 0 pF; if no standard has one, standard 4 shows its
        // built-in 10 pF.
        if (device_loads)
            load = std_desc->is_valid_int_enum(23) ? std_desc->get_int_data(23) : 0;
        table_object->add_row(
            rpt_new_string_row({dstr_get_user_string(standard), std::to_string(load) + " pF",
                                rpt_get_tco_termination_text(standard)}));
    }
    table_object->set_footer(
        "Note: User assignments will override these defaults. The user specified values are listed in the "
        "Output "
        "Pins and Bidir Pins tables.");
    return table_object.release();
}
