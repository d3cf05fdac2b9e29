// Delay chains of the stand-in netlist: an atom's settings by type, term and index, the pad-to-core
// chain of input terms, unsigned attributes, their trip through a netlist file, and the I/O utility's
// queries over them.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "atom_cga.h"
#include "store_cdb_atom.h"
#include "store_cut.h"

namespace cdb_delay_chain_test {

// One pin and one register, unconnected. The initializers run in declaration order: the netlist
// must exist before add() uses it, and the pin before it is given its extra output. The pin is
// therefore local node 0 and the register node 1.
struct PIN_NETLIST {
    CDB_ATOM_NETLIST netlist;
    CDB_ATOM_NODE* pin = add(CDB_ATOM_TYPE_PIN);
    CDB_ATOM_NODE* sink = add(CDB_ATOM_TYPE_FF);
    // An additional output of port type 9, next to the pin's output term 0. The tests look it up
    // again by this type.
    CDB_ATOM_OTERM* to_core = pin->add_oterm(static_cast<DB_OUTPUT_PORT_TYPE>(9));

    CDB_ATOM_NODE* add(CDB_ATOM_TYPE type) {
        CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(type);
        netlist.add_node(atom);
        return atom;
    }
};

// Type, term and index together form the key, and a null term is a key of its own. Nothing falls
// back from one key to another.
TEST(CdbDelayChains, SettingsAreKeptByTypeTermAndIndex) {
    PIN_NETLIST n;
    CDB_ATOM_OTERM* out0 = n.pin->get_output_term(0);
    // An unset chain reads as 0, so the has query is what tells it from a chain set to 0.
    EXPECT_FALSE(n.pin->has_delay_chain_setting(8, n.to_core, 0));
    EXPECT_EQ(n.pin->get_delay_chain_setting(8, n.to_core, 0), 0);
    ASSERT_TRUE(n.pin->set_delay_chain_setting(8, n.to_core, 1, 3));
    ASSERT_TRUE(n.pin->set_delay_chain_setting(8, nullptr, 0, 2));
    ASSERT_TRUE(n.pin->set_delay_chain_setting(6, out0, 0, 5));
    // Lists the keys set above along with near misses that differ from them in one part. For type
    // 8, index 1 is set on to_core but index 0 is not, although index 0 is set for the null term.
    struct CASE {
        int type;
        const CDB_ATOM_OTERM* oterm;
        int index;
        bool set;
        int setting;
    } const cases[] = {
        {8, n.to_core, 1, true, 3}, {8, n.to_core, 0, false, 0}, {8, nullptr, 0, true, 2},
        {8, nullptr, 1, false, 0},  {6, out0, 0, true, 5},       {6, n.to_core, 0, false, 0},
        {7, nullptr, 0, false, 0},
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(n.pin->has_delay_chain_setting(c.type, c.oterm, c.index), c.set)
            << c.type << " " << c.index;
        EXPECT_EQ(n.pin->get_delay_chain_setting(c.type, c.oterm, c.index), c.setting)
            << c.type << " " << c.index;
    }
    // Refused: an index other than 0/1, a type outside 0..15, another atom's term.
    EXPECT_FALSE(n.pin->set_delay_chain_setting(8, n.to_core, 2, 1));
    EXPECT_FALSE(n.pin->set_delay_chain_setting(16, nullptr, 0, 1));
    // The register's term does not belong to the pin, so the setter refuses it and the query below
    // reports nothing.
    EXPECT_FALSE(n.pin->set_delay_chain_setting(8, n.sink->get_output_term(0), 0, 1));
    EXPECT_FALSE(n.pin->has_delay_chain_setting(8, n.sink->get_output_term(0), 0));
}

// On an input term type 8 is accepted and type 6 is refused. The arguments are type, index and
// setting: (8, 1, 2) then reads back as index 1 and setting 2.
TEST(CdbDelayChains, AnInputTermUsesOnlyThePadToCoreChain) {
    PIN_NETLIST n;
    CDB_ATOM_ITERM* data = n.sink->get_input_term_by_type(DB_PORT_DATA_IN);
    CDB_ATOM_ITERM* clock = n.sink->get_input_term_by_type(DB_PORT_CLK);
    EXPECT_FALSE(data->use_delay_chain(8));
    // Without a chain the index is -1, since 0 is a valid index.
    EXPECT_EQ(data->get_delay_chain_index(8), -1);
    EXPECT_FALSE(data->set_delay_chain(6, 0, 1));
    EXPECT_FALSE(data->set_delay_chain(8, -1, 1));
    ASSERT_TRUE(data->set_delay_chain(8, 1, 2));
    EXPECT_TRUE(data->use_delay_chain(8));
    EXPECT_FALSE(data->use_delay_chain(6));
    EXPECT_EQ(data->get_delay_chain_index(8), 1);
    EXPECT_EQ(data->get_delay_chain(8), 2);
    EXPECT_FALSE(clock->use_delay_chain(8));  // per term, not per atom
}

// Puts one value of each kind on the netlist, writes it to a stream and looks for 4, 3 and 17 in
// the copy.
TEST(CdbDelayChains, SettingsChainsAndUnsignedAttributesTravelWithTheFile) {
    PIN_NETLIST n;
    ASSERT_TRUE(n.pin->set_delay_chain_setting(8, n.to_core, 1, 4));
    ASSERT_TRUE(n.sink->get_input_term_by_type(DB_PORT_DATA_IN)->set_delay_chain(8, 1, 3));
    ASSERT_TRUE(cga_set_uint_data(n.pin, 447, 17));
    std::stringstream stream;
    cdb_write_atom_netlist(n.netlist, stream, "chains.katm");
    auto read = cdb_read_atom_netlist(stream, "chains.katm");
    const std::vector<CDB_ATOM_NODE*>& atoms = read->local_nodes();
    ASSERT_EQ(atoms.size(), 2u);
    // Settings are kept by term, so the query needs the copy's own term, found again by port type;
    // n.to_core belongs to the original pin.
    const CDB_ATOM_OTERM* to_core = atoms[0]->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(9));
    EXPECT_EQ(atoms[0]->get_delay_chain_setting(8, to_core, 1), 4);
    EXPECT_EQ(atoms[1]->get_input_term_by_type(DB_PORT_DATA_IN)->get_delay_chain(8), 3);
    unsigned value = 0;
    EXPECT_TRUE(
        cga_current_interface()->get_uint_data(atoms[0], static_cast<CGA_UINT_DATA_ENUM>(447), value));
    EXPECT_EQ(value, 17u);
    // A recognisable value, to show that a failed read does not touch the output argument.
    // Attribute 446 was not set; its neighbour 447 was.
    value = 9;
    EXPECT_FALSE(
        cga_current_interface()->get_uint_data(atoms[0], static_cast<CGA_UINT_DATA_ENUM>(446), value));
    EXPECT_EQ(value, 9u);  // left as it was
    cga_init_for(static_cast<DEV_FAMILY_ENUM>(70));
    EXPECT_EQ(cga_get_init_family(), 70);
}

TEST(CdbDelayChains, TheIoUtilityReadsTheChainsOfAPin) {
    PIN_NETLIST n;
    std::unique_ptr<CUT_ATOM_IO> io(
        CUT_ATOM_IO::create_util(nullptr, static_cast<DEV_FAMILY_ENUM>(50), true));
    ASSERT_NE(io, nullptr);
    EXPECT_EQ(io->get_number_of_delay_chains(n.pin, 8), 0);
    // A type-8 setting counts only on the output of port type 9; other types only without a term.
    ASSERT_TRUE(n.pin->set_delay_chain_setting(8, nullptr, 0, 1));
    // This setting and the one before it are stored successfully but sit on the wrong term for
    // their types, so neither counts as used.
    ASSERT_TRUE(n.pin->set_delay_chain_setting(7, n.pin->get_output_term(0), 0, 1));
    EXPECT_FALSE(io->is_delay_chain_type_used(n.pin, 8));
    EXPECT_FALSE(io->is_delay_chain_type_used(n.pin, 7));
    ASSERT_TRUE(n.pin->set_delay_chain_setting(8, n.to_core, 0, 1));
    ASSERT_TRUE(n.pin->set_delay_chain_setting(7, nullptr, 0, 1));
    EXPECT_TRUE(io->is_delay_chain_type_used(n.pin, 8));
    EXPECT_TRUE(io->is_delay_chain_type_used(n.pin, 7));
    EXPECT_EQ(io->get_number_of_delay_chains(n.pin, 8), 1);
    // Chains are counted by index on the type-9 output: index 0 alone gives 1, and index 1 makes
    // it 2. The type-8 setting without a term is not counted.
    ASSERT_TRUE(n.pin->set_delay_chain_setting(8, n.to_core, 1, 2));
    EXPECT_EQ(io->get_number_of_delay_chains(n.pin, 8), 2);
    EXPECT_EQ(CUT_ATOM_IO::get_delay_chain_oterm(n.pin, 8), n.to_core);
    // Type 7 is in use here, but it is kept without a term, so there is none to return.
    EXPECT_EQ(CUT_ATOM_IO::get_delay_chain_oterm(n.pin, 7), nullptr);

    EXPECT_FALSE(io->is_delay_chain_attribute_used(n.pin, 12));
    // Setting an attribute to 0 still makes it used: what counts is that a value is present, not
    // what it is.
    ASSERT_TRUE(cga_set_uint_data(n.pin, 12, 0));
    EXPECT_TRUE(io->is_delay_chain_attribute_used(n.pin, 12));
    EXPECT_EQ(io->get_delay_chain_attribute_setting_text(n.pin, 12), "0");
    // A second set replaces the first value.
    ASSERT_TRUE(cga_set_uint_data(n.pin, 12, 25));
    EXPECT_EQ(io->get_delay_chain_attribute_setting_text(n.pin, 12), "25");

    // Pairs of device family and the expected maximum, which is asked for without an atom or a
    // utility object.
    const std::pair<int, int> max_chains[] = {{28, 2}, {48, 2}, {50, 2}, {70, 2}, {15, 1}, {44, 1}};
    for (const auto& [family, chains] : max_chains)
        EXPECT_EQ(CUT_ATOM_IO::get_max_pad_to_core_delay_chains(static_cast<DEV_FAMILY_ENUM>(family)), chains)
            << family;
}

}  // namespace cdb_delay_chain_test
