#include <gtest/gtest.h>

#include <memory>

#include "store_cut.h"

namespace store_cut_test {

TEST(StoreCutAtomUtil, FabricAtomsCanBeInTheCoreAndBlackBoxesAndPortsAreHierarchical) {
    struct CASE {
        CDB_ATOM_TYPE type;
        bool core;
        bool hierarchical;
    };
    const CASE cases[] = {
        {CDB_ATOM_TYPE_LCELL_COMB, true, false}, {CDB_ATOM_TYPE_LCELL_COMB_EXT, true, false},
        {CDB_ATOM_TYPE_FF, true, false},         {CDB_ATOM_TYPE_RAM_BLOCK, true, false},
        {CDB_ATOM_TYPE_DSP, true, false},        {CDB_ATOM_TYPE_IO_PAD, false, false},
        {CDB_ATOM_TYPE_IOPLL, false, false},     {CDB_ATOM_TYPE_CLKBUF, false, false},
        {CDB_ATOM_TYPE_BLACKBOX, false, true},   {CDB_ATOM_TYPE_BOUNDARY_PORT, false, true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        std::unique_ptr<CDB_ATOM_NODE> atom(CDB_ATOM_FACTORY::create_node(c.type));
        EXPECT_EQ(CUT_ATOM_UTIL::can_be_in_core(atom.get()), c.core);
        EXPECT_EQ(CUT_ATOM_UTIL::is_hierarchical(atom.get()), c.hierarchical);
    }
    EXPECT_FALSE(CUT_ATOM_UTIL::can_be_in_core(nullptr));
    EXPECT_FALSE(CUT_ATOM_UTIL::is_hierarchical(nullptr));
}

}  // namespace store_cut_test
