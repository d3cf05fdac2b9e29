// compileutil's resource usage summary of the synthesised netlist.
#pragma once

#include <string>

class CMP_FACADE;
class DEV_DEVICE;
class RDB_OBJECT;

// The two-column table "<prefix> Resource Usage Summary[ for Partition "<partition>"]" (in no folder,
// owned by the caller); null when the chip has no atom netlist. The flag (a typical device of the
// family) leaves the device's capacity out of every usage cell.
RDB_OBJECT* kcu_collect_resource_usage_summary(CMP_FACADE* facade, DEV_DEVICE* device, bool flag,
                                               const std::string& prefix, const std::string& partition);
