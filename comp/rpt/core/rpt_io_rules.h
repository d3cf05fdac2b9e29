// The I/O rule panels' rule look-up and default texts.
#pragma once

#include <string>

#include "devstore_dev.h"

class LOGDB_DATABASE;
class RDB_TABLE_OBJECT;

// The last rule of the device's list with the value; null when none has it.
const DEV_IO_RULE* rpt_find_io_rule(DEV_IO_RULE_ENUM rule, const DEV_DEVICE* device);
// The rule's ID text and the display texts of its category, severity and area; "" without a rule.
std::string rpt_get_io_rule_id_text(const DEV_IO_RULE* rule);
std::string rpt_get_io_rule_category_text(const DEV_IO_RULE* rule);
std::string rpt_get_io_rule_severity_text(const DEV_IO_RULE* rule);
std::string rpt_get_io_rule_area_text(const DEV_IO_RULE* rule);
// The I/O rules table of the log's records of kind 6 (with or without the device column); null
// without such a record.
RDB_TABLE_OBJECT* rpt_build_io_rules_table(const LOGDB_DATABASE& log, const DEV_DEVICE* device,
                                           bool device_column);
