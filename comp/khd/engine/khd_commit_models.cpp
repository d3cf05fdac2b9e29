/*
 * Flags the HDB instance names of a netlist as post-fitting when models are committed.
 * commit_models sends the netlist through mark_post_fitting_names, which flags all names of an
 * atom, refines the output names by kind of driver, and checks that their groups are flagged too.
 * It may then destroy the HDB options. The flags sit on the instance names themselves, so the walk
 * changes them in place. In unit tests nothing is touched.
 */
#include "core_cfg_ini.h"
#include "core_gen.h"
#include "core_msg.h"
#include "khd_assert.h"
#include "khd_database_model_utils_sys.h"
#include "khd_unit_test_sys.h"
#include "store_cdb_atom.h"
#include "store_cut.h"
#include "store_hdb.h"

namespace {

// Separate single bits, so they can be combined: a registered RAM output gains 0x20 and 0x40,
// together 0x60.
constexpr uint32_t k_memory_output = 0x20;
constexpr uint32_t k_registered_output = 0x40;
constexpr uint32_t k_non_memory_output = 0x4000000;

bool transient_options() {
    // Read once per process; a later change of the setting has no effect.
    static const bool on = cfg_is_on("khd_transient_options", false);
    return on;
}

void check_group_is_post_fitting(const HDB_INSTANCE_NAME& iname) {
    if (const HDB_INSTANCE_NAME* group = iname.get_group()) {
        const HDB_INSTANCE_NAME_FLAG group_flag = group->get_flag();
        KHD_ASSERT(group_flag.test_flag(HDB_INSTANCE_NAME_FLAG::POST_FITTING));
    }
}

}  // namespace

void KHD_DATABASE_MODEL_UTILS::commit_models(HDB_NAMESPACE& hdb, CDB_ATOM_NETLIST& netlist) {
    GEN_PROFILER profiler("KHD", "KHD_DATABASE_MODEL_UTILS::commit_models", "Databases");
    if (KHD_UNIT_TEST::unit_test())
        return;
    mark_post_fitting_names(netlist);
    if (transient_options())
        hdb_destroy_all_options(&hdb);
}

void KHD_DATABASE_MODEL_UTILS::mark_post_fitting_names(CDB_ATOM_NETLIST& netlist) {
    for (auto it = netlist.begin_node_list(); it != netlist.end_node_list(); ++it) {
        CDB_ATOM_NODE* atom = *it;
        KHD_ASSERT(atom != nullptr);
        // Must come before the terminal loop, which asserts that each output name already carries
        // POST_FITTING.
        CUT_UTIL::add_flag_to_all_atom_names(atom, HDB_INSTANCE_NAME_FLAG::POST_FITTING);
        const bool memory = atom->is_ram() || atom->is_lutram();
        for (auto term = atom->begin_oterm(); term != atom->end_oterm(); ++term) {
            const CDB_ATOM_OTERM* oterm = *term;
            mark_ram_logical_name(*oterm);
            HDB_INSTANCE_NAME* iname = oterm->get_instance_name();
            KHD_ASSERT(iname);
            HDB_INSTANCE_NAME_FLAG flag = iname->get_flag();
            KHD_ASSERT(flag.test_flag(HDB_INSTANCE_NAME_FLAG::POST_FITTING));
            flag.set_flag(memory ? k_memory_output : k_non_memory_output);
            if (oterm->is_registered())
                flag.set_flag(k_registered_output);
            // flag is a copy that started from the name's current flags, so writing it back keeps
            // POST_FITTING.
            iname->set_flag(flag);
            check_group_is_post_fitting(*iname);
        }
        if (atom->is_instance_name_unique()) {
            HDB_INSTANCE_NAME* iname = atom->get_instance_name();
            iname->add_flag(HDB_INSTANCE_NAME_FLAG::POST_FITTING |
                            (atom->is_ram() ? k_memory_output : k_non_memory_output));
            check_group_is_post_fitting(*iname);
        }
    }
}

// Flags the logical name behind a RAM slice, reached through the data outputs of port A or B;
// other terminals, and slices without a logical name, are passed over.
void KHD_DATABASE_MODEL_UTILS::mark_ram_logical_name(const CDB_ATOM_OTERM& oterm) {
    const CDB_ATOM_NODE* atom = oterm.get_atom();
    if (!atom->is_ram())
        return;
    if (!oterm.is_used_as(DB_PORT_A_DATA_OUT) && !oterm.is_used_as(DB_PORT_B_DATA_OUT))
        return;
    const CDB_RAM_SLICE_INFO info = CUT_RAM_UTIL::get_slice_info(atom, &oterm);
    if (HDB_INSTANCE_NAME* logical = info.get_logical_name())
        logical->add_flag(HDB_INSTANCE_NAME_FLAG::POST_FITTING);
}
