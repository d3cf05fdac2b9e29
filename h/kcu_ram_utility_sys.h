// compileutil's logical-memory and DSP block summaries of the synthesised netlist, and the display
// names of device elements.
#pragma once

#include <string>

#include "devstore_dev.h"

class CMP_FACADE;
class RDB_OBJECT;

// The logical-memory table (in no folder, owned by the caller); never null.
RDB_OBJECT* kcu_collect_logical_memories(CMP_FACADE* facade, DEV_DEVICE* device, const std::string& prefix,
                                         const std::string& partition);
// The report-counting library's DSP block summary, named for the partition; null when there is none.
RDB_OBJECT* kcu_collect_dsp_block_summary(CMP_FACADE* facade, bool flag, const std::string& prefix,
                                          const std::string& partition);
// The element's display name on the current device; "" without a current device.
std::string kcu_get_marketing_name(DEV_ELEMENT_ENUM element);
