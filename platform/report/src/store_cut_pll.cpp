/*
 * Reads PLL settings from an atom through the current CGA interface: the M counter value and the
 * nominal VCO period. The two getters are independent, and both test their pointers before
 * touching the atom.
 */
#include "atom_cga.h"
#include "kcl_pll.h"
#include "store_cdb_atom.h"
#include "store_cut.h"

bool CUT_FFPLL_INFO::get_fractional_pll_m_divider(const CDB_ATOM_NODE* atom, int* m) {
    if (atom == nullptr || m == nullptr)
        return false;
    const CGA_INTERFACE* cga = cga_current_interface();
    int32_t value = 0;
    if (atom->is_cmu_fpll() && !atom->is_iopll()) {
        if (!cga->get_int_data(atom, CGA_INT_CMU_FPLL_M_CNT_DIV, value))
            return false;
        *m = value;
        return true;
    }
    if (!atom->is_iopll())
        return false;
    bool bypass = false;
    int32_t high = 0;
    int32_t low = 0;
    // All three settings must be readable before the divider is computed, so *m stays untouched on
    // failure.
    if (!cga->get_bool_data(atom, CGA_BOOL_IOPLL_M_CNT_BYPASS_EN, bypass) ||
        !cga->get_int_data(atom, CGA_INT_IOPLL_M_CNT_HI_DIV, high) ||
        !cga->get_int_data(atom, CGA_INT_IOPLL_M_CNT_LO_DIV, low))
        return false;
    *m = iopll_get_counter_value(high, low, bypass);
    return true;
}

int CUT_PLL_UTIL::get_nominal_vco_period(const CDB_ATOM_NODE* pll, int) {
    BIG_TIME vco;
    // Zero stands for no known period, whether the atom, its data or the time value is missing.
    if (pll == nullptr || !cga_current_interface()->get_time_data(pll, CGA_TIME_VCO_FREQUENCY, vco) ||
        !vco.has_value())
        return 0;
    return vco.convert_to_tsm_delay();
}
