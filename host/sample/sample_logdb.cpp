#include "sample_logdb.h"

#include <filesystem>
#include <string>
#include <vector>

#include "core_fio.h"
#include "core_gen.h"
#include "store_kdb.h"
#include "store_logdb.h"

namespace {

// The I/O rule check: one summary statistic, the OCT disclaimer and one rule whose ID, category,
// severity and area the device's rule fills in, and the pins' rule matrix (no header record).
enum : int { IO_RULE_SUMMARY = 5, IO_RULE = 6, IO_RULE_MATRIX = 7 };
// The memory interface's DLL, DQS and DQ settings, and the transceiver reconfiguration cells.
enum : int { DLL = 16, DQS = 17, DQ = 18, RECONFIG_CELL = 20 };

struct RECORD {
    int kind;
    std::vector<std::string> strings;
};

const RECORD k_records[] = {
    {IO_RULE_SUMMARY, {"Total Pass", "1"}},
    {IO_RULE, {"DEV_IO_RULE_OCT_DISCLAIMER"}},
    {IO_RULE,
     {"IO_RULE_CLOCK_PIN", "PASS", "", "", "A global clock must be driven by a dedicated clock pin.", "",
      "1 such pin found.", "", "", ""}},
    {IO_RULE_MATRIX, {"clk", "Pass;Inapplicable"}},
    {IO_RULE_MATRIX, {"din[0]", "Inapplicable;Inapplicable"}},
    {DLL,
     {"u_core|mem_if|dll0", "DLL_X0_Y1", "400.0 MHz", "On", "1280", "Dynamic", "8", "Low",
      "u_core|mem_if|dll_offset0", "DLLOFFSETCTRL_X0_Y1", "Off", "0", "--", "--", "--", "--"}},
    {DQS,
     {"u_core|mem_if|dqs0",
      "DQS",
      "u_core|mem_if|dq[3..0]",
      "Bidir",
      "PIN_96",
      "0",
      "1",
      "0",
      "Left",
      "1",
      "SSTL-15",
      "u_core|mem_if|dll0",
      "--",
      "400.0 MHz",
      "90 degrees",
      "8",
      "Low",
      "Off",
      "On",
      "On"}},
    {DQ,
     {"u_core|mem_if|dq[0]", "DQ", "u_core|mem_if|dq[3..0]", "Bidir", "PIN_97", "0", "2", "0", "Left", "1",
      "SSTL-15", "u_core|mem_if|dll0", "--"}},
    {RECONFIG_CELL,
     {"xcvr0", "u_core|xcvr0", "reconfig_avmm0", "Avalon-MM", "Channel PMA", "u_core|xcvr0|pma0"}},
    {RECONFIG_CELL,
     {"xcvr0", "u_core|xcvr0", "reconfig_avmm0", "Avalon-MM", "Channel PCS", "u_core|xcvr0|pcs0"}},
    {RECONFIG_CELL,
     {"xcvr0", "u_core|xcvr0", "reconfig_avmm1", "Avalon-MM", "ATX PLL", "u_core|xcvr0|atx_pll0"}},
};

}  // namespace

bool sample_write_log_database(const std::string& dir, const KDB_SERVICE& service,
                               const std::string& revision, std::ostream& err) {
    // The compile facade's database folder: "<revision>.kdbd" in the folder of the design database's
    // library, below the project's "kdb" folder.
    const KDB_FILE library((std::filesystem::path(dir) / GEN_KDB_DIR_NAME).string(), service.get_path(""));
    const std::string folder = library.get_directory() + "/" + revision +
                               FIO_EXTENSION_TYPE_INFO::get_extension_string(FIO_EXTENSION_TYPE_DATABASE);
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    gen_set_db_dir_full_name(folder);
    if (error) {
        err << "cannot make the log database folder " << folder << "\n";
        return false;
    }
    // Synthesis's log, whose periphery records the plan stage takes over, and the log of the compile
    // that fitted the sample, which the fitter's first load reads.
    for (const LOGDB_DB_TYPE type : {LOGDB_DB_TYPE_MAP, LOGDB_DB_TYPE_CMP}) {
        bool saved = LOGDB_DATABASE::initialize(revision, type);
        if (LOGDB_DATABASE* log = LOGDB_DATABASE::get_database(); saved && log != nullptr) {
            for (const RECORD& record : k_records)
                log->add_record(record.kind, record.strings);
            saved = log->save();
        }
        LOGDB_DATABASE::unload_database();
        if (!saved) {
            err << "cannot write the log database " << LOGDB_DATABASE::get_file_name(revision, type) << "\n";
            return false;
        }
    }
    return true;
}
