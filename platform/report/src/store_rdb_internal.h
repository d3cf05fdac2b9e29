// What the report group's sources share and no platform header offers.
#pragma once

#include <string>
#include <utility>
#include <vector>

class RDB_REPORT;

// The reports registered under (revision, application name) for the revision, by application name.
std::vector<std::pair<std::string, RDB_REPORT*>> rdb_linked_reports(const std::string& revision);

// The revision report and the reports linked into it, kept for later processes in the project's
// database folder (nothing without one): save_revision_reports writes them; load_revision_reports
// reads them into this process (see store_rdb.h, RDB_CONCURRENT_ACCESS::load).
bool rdb_save_revision_reports(const std::string& revision);
bool rdb_load_revision_reports(const std::string& revision);
