// A logical memory's record: its name, widths and depth.
#include <gtest/gtest.h>

#include "rpt_logical_memory_sys.h"
#include "store_hdb.h"

namespace rpt_logical_memory_test {

TEST(RptLogicalMemory, StartsEmptyAndKeepsItsAddressWidth) {
    RPT_LOGICAL_MEMORY memory(nullptr);
    EXPECT_EQ(memory.get_width(), 0u);
    EXPECT_EQ(memory.get_depth(), 0u);
    EXPECT_EQ(memory.get_address_width(), 0u);
    memory.set_address_width(11);
    EXPECT_EQ(memory.get_address_width(), 11u);
}

}  // namespace rpt_logical_memory_test
