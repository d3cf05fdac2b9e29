#include "khd_ksf_reader_sys.h"

#include "core_msg.h"
#include "store_hdb.h"

bool khd_reread_instance_asgns_from_ksf(const std::string&, KHD_SNAPSHOT, HDB_NAMESPACE&) {
    return true;
}

void khd_reread_global_asgns_from_ksf(HDB_NAMESPACE&) {}
