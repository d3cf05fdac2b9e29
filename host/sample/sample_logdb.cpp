#include "sample_logdb.h"

#include "store_logdb.h"
#include "sysrt_pjc.h"

bool sample_write_log_database(const std::string& dir, const std::string& revision, std::ostream& err) {
    if (PJC_PROJECT::open(dir, revision) != 0) {
        err << "cannot open the project for its log database\n";
        return false;
    }
    bool ok = LOGDB_DATABASE::initialize(revision, LOGDB_DB_TYPE_CMP);
    if (ok) {
        LOGDB_DATABASE* log = LOGDB_DATABASE::get_database();
        log->add_record(5, {"Total Pass", "1"});
        log->add_record(6, {"DEV_IO_RULE_OCT_DISCLAIMER"});
        log->add_record(6, {"IO_RULE_VCCIO_COMPATIBILITY", "PASS", "", "",
                            "A bank's pins share one VCCIO voltage.", "", "2 pins checked", "", "", ""});
        log->add_record(7, {"Pin/Rules", "IO_000001;IO_000004"});
        log->add_record(7, {"Total Pass", "1;0"});
        ok = log->save();
        LOGDB_DATABASE::unload_database();
    }
    PJC_PROJECT::close();
    if (!ok)
        err << "cannot write the log database\n";
    return ok;
}
