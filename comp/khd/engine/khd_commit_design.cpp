// Committing a loaded design back into the design database at its current snapshot.
#include <list>
#include <string>
#include <vector>

#include "core_cfg_ini.h"
#include "core_fio.h"
#include "core_gen.h"
#include "khd_check_design.h"
#include "khd_concurrent_analysis_sys.h"
#include "khd_database_utils_impl.h"
#include "khd_debug_sys.h"
#include "khd_design_sys.h"
#include "khd_export_import_sys.h"
#include "khd_msg.h"
#include "khd_partition_kinds_sys.h"
#include "khd_partition_sys.h"
#include "khd_utils_sys.h"
#include "kpr_interface_sys.h"
#include "store_kdb.h"

bool KHD_DATABASE_UTILS::commit_design(bool notify_gui) {
    GEN_PROFILER profiler("KHD", "KHD_DATABASE_UTILS::commit_design", "Databases");
    if (m_impl->refuse_after_unload("commit the design") ||
        !m_impl->loaded_snapshots_unchanged("commit the design"))
        return false;
    KHD_DESIGN& design = m_impl->m_khd_design;
    const KHD_SNAPSHOT snapshot = m_impl->m_current_snapshot;
    const std::string snapshot_name = snapshot.to_string();

    // A failed stage's snapshot is written as it is; any other commit of a loaded design writes only
    // what loads. (A design built in memory, never loaded, has no load to answer to.)
    if (m_impl->m_loaded && !commit_records_failure() && !check_commit(snapshot)) {
        khd_debug_printf(2, "The %s snapshot would not load: nothing is committed", snapshot_name.c_str());
        m_impl->m_kdb_service->release_write_lock();
        return false;
    }
    bool ok = true;
    if (KHD_DESIGN_UTILS::has_pr_partition(design) &&
        design.get_pr_interface().get_splitter_data() == nullptr)
        ok = KHD_UTILS::initialize_splitter_data(design);
    ok = ok && m_impl->commit_partition_tree(snapshot);
    ok = ok && design.save_flat_block(snapshot_name);

    if (ok && m_impl->m_minimal_debug) {
        KHD_DEBUG::dump_flat_hdb(design, snapshot, false);
        KHD_DEBUG::output_partition_tree_predecessors_for_debugging(
            "post_khd_database_commit", snapshot_name.c_str(), KDB_PATH(design.get_flat_block_vlnv()));
    }
    if (cfg_is_on("hdb_dump_stat", false))
        KHD_DEBUG::dump_design_hdb_stat(design, "after commit_design");
    if (cfg_is_on("u2b2_dump_stat", false))
        KHD_DEBUG::dump_u2b2_stat(design);
    // Sent after a failed commit too: the partitions written before the failure are announced.
    if (notify_gui)
        KHD_CONCURRENT_ANALYSIS::tell_gui_that_a_snapshot_is_valid(
            KHD_CONCURRENT_ANALYSIS::get_paths_from_design(design), snapshot);
    if (ok)
        khd_post_message(khd_msg_commit_design(snapshot_name), nullptr);
    // The stage's writes end with its commit; the next stage takes the lock again.
    m_impl->m_kdb_service->release_write_lock();
    return ok;
}

void KHD_DATABASE_UTILS::mark_read_only_a2c_constraints() {}

bool KHD_DATABASE_UTILS::export_design(const std::string& file, bool backup, std::list<FIO_PATH>& files,
                                       bool flag, const std::vector<std::string>& strings,
                                       const std::string& text) {
    if (m_impl->refuse_after_unload("export the design") || !m_impl->check_flat_netlist_exportable())
        return false;
    KHD_DESIGN& design = m_impl->m_khd_design;
    KHD_PARTITION& top = design.get_top_partition();
    const KDB_VLNV vlnv = top.get_vlnv();
    KHD_EXPORT_IMPORT::KHD_EXPORT_BLOCK_SETTING setting;
    setting.version_compatible = backup;
    setting.skip_rtlv_files = flag;
    setting.report_exported_partitions = true;
    setting.metadata_options = strings;
    setting.user_metadata_path = text;
    if (!export_ip(file, top, vlnv, files, setting, true))
        return false;
    return KHD_UTILS::export_flat_block_and_reports(design, file, backup, files);
}
