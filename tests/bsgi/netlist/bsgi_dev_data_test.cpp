// The borrowed-bit nets table: accessors, additions, its archive form, its file and the holder.
#include <google/protobuf/descriptor.h>
#include <google/protobuf/dynamic_message.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bsgi_bridge_fixture.h"
#include "netlist/bsgi_dev_data.h"
#include "store_pdb.h"
#include "testkit.h"

namespace bsgi_dev_data_test {

using bsgi_bridge_fixture::BSGI_BRIDGE_FIXTURE;

// The static helpers cover a round trip: build a known table, turn it into bytes, put possibly
// altered bytes into a file that load_from_file will open, then check the log and compare the
// result. Files are named relative to the working folder.
class BsgiBorrowedBitNets : public BSGI_BRIDGE_FIXTURE {
  protected:
    // Two symbols, three ports, one net: LAB_X0_Y0_N0.bb_in[1] borrows from LAB_X0_Y1_N0.bb_out[0].
    static BSGI_BORROWED_BIT_NETS small_table() {
        // Indices follow the order of the additions: symbols 0 and 1, ports 0 to 2. The net comes
        // last because add_net checks its indices against what is already in the table. Port 0 is
        // used by no net.
        BSGI_BORROWED_BIT_NETS table;
        table.add_uid(KSYM::use(0, "LAB_X0_Y0_N0"));
        table.add_uid(KSYM::use(0, "LAB_X0_Y1_N0"));
        table.add_port("bb_in[0]");
        table.add_port("bb_in[1]");
        table.add_port("bb_out[0]");
        table.add_net(0, 1, 1, 2);
        return table;
    }

    // The table's archived bytes.
    static std::string archive_of(BSGI_BORROWED_BIT_NETS& table) {
        // The same operator writes to a fresh segment and reads from one built on bytes, so it
        // needs a table it may modify; that is why the parameter is not const.
        PDB_SEGMENT_TEMPLATE<PDB_DDB_SEG_BASE> segment;
        table << segment;
        return segment.data();
    }

    // The bytes as the table file's pointer record.
    static void write_record(const std::string& file, const std::string& bytes) {
        // The serializer copies the bytes unchanged, so the caller supplies everything the table
        // would have written, class id included. The extension is the one of the table's own
        // segment type, and the archive is closed before the caller loads the file.
        PDB_ARCHIVE archive(file);
        pdb_write_ptr<std::string>(
            archive, "", PDB_DDB_SEG_BASE::extension(),
            [](PDB_SEGMENT& segment, const std::string& raw) { segment.write_bytes(raw.data(), raw.size()); },
            &bytes, 0, 7, 0);
        archive.close();
    }

    // Wants the exact text, tag and level. It searches all lines since the last clear, so a test
    // that repeats a file name clears them first.
    static bool has_debug(const std::string& text) {
        for (const MSG_DEBUG_LINE& line : msg_debug_lines())
            if (line.tag == "BSGI" && line.level == 2 && line.text == text)
                return true;
        return false;
    }

    // The sizes are asserted first, since a shorter b would make its accessors throw in the loops.
    // A failed ASSERT leaves only this helper, not the calling test. The frozen flag is not
    // compared; tests check it themselves.
    static void expect_equal(const BSGI_BORROWED_BIT_NETS& a, const BSGI_BORROWED_BIT_NETS& b) {
        ASSERT_EQ(a.get_num_uids(), b.get_num_uids());
        ASSERT_EQ(a.get_num_ports(), b.get_num_ports());
        ASSERT_EQ(a.get_num_nets(), b.get_num_nets());
        for (uint64_t i = 0; i < a.get_num_uids(); ++i)
            EXPECT_EQ(a.get_uid(i), b.get_uid(i));
        for (uint64_t i = 0; i < a.get_num_ports(); ++i)
            EXPECT_EQ(a.get_port(i), b.get_port(i));
        for (uint64_t i = 0; i < a.get_num_nets(); ++i) {
            EXPECT_EQ(a.get_borrower(i), b.get_borrower(i));
            EXPECT_EQ(a.get_borrower_port(i), b.get_borrower_port(i));
            EXPECT_EQ(a.get_lender(i), b.get_lender(i));
            EXPECT_EQ(a.get_lender_port(i), b.get_lender_port(i));
        }
    }
};

TEST_F(BsgiBorrowedBitNets, ADefaultTableArchivesAsSixEmptyCollectionsAndReadsBackEqual) {
    BSGI_BORROWED_BIT_NETS table;
    EXPECT_FALSE(table.is_frozen());
    const std::string bytes = archive_of(table);
    // Object begin (class id, mark), six collections (count, begin and end marks), object end.
    ASSERT_EQ(bytes.size(), 8u + 6 * 12u + 4u);
    // The class id is the first four bytes of the object, and it is the same number under which
    // the class is registered with the archive library.
    uint32_t class_id = 0;
    std::memcpy(&class_id, bytes.data(), 4);
    EXPECT_EQ(class_id, 74847072u);
    // An empty collection takes 12 bytes, so the counts stand at 8, 20, 32, 44, 56 and 68. The
    // variable starts at 1 so that a zero must really come from the bytes.
    for (size_t k = 0; k < 6; ++k) {
        uint32_t count = 1;
        std::memcpy(&count, bytes.data() + 8 + 12 * k, 4);
        EXPECT_EQ(count, 0u) << k;
    }
    PDB_SEGMENT_TEMPLATE<PDB_DDB_SEG_BASE> in(PDB_SEGMENT(bytes, "table"));
    BSGI_BORROWED_BIT_NETS read;
    read << in;
    // Nothing may be left over: the reader has to consume all 84 bytes, the closing mark included.
    EXPECT_EQ(in.remaining(), 0u);
    expect_equal(read, table);
    EXPECT_EQ(read.get_num_nets(), 0u);
}

TEST_F(BsgiBorrowedBitNets, WrittenAndLoadedInOrderAndFrozen) {
    BSGI_BORROWED_BIT_NETS table = small_table();
    // The extra symbol takes index 2 and lies in another namespace, so the namespace must survive
    // the file as well as the text. The extra net borrows into symbol 2 from symbol 0, the reverse
    // of the first net's direction.
    table.add_uid(KSYM::use(KSYM_NAMESPACE_CGA_PARAM, "lender_of_namespace_7"));
    table.add_net(2, 0, 0, 2);
    msg_clear_debug_lines();
    table.write_to_file("bb_nets");
    // Writing is what freezes a table; until then it was open to additions.
    EXPECT_TRUE(table.is_frozen());
    EXPECT_TRUE(has_debug("Successfully wrote bb_nets to file"));
    EXPECT_TRUE(std::filesystem::exists("bb_nets.ddbx"));
    for (const auto& entry : std::filesystem::directory_iterator("."))
        EXPECT_EQ(entry.path().filename().string().find("bb_nets.tmp"), std::string::npos)
            << "no temporary file is left beside the table";

    // The loader returns a raw pointer that the caller owns, or null.
    std::unique_ptr<BSGI_BORROWED_BIT_NETS> read(BSGI_BORROWED_BIT_NETS::load_from_file("bb_nets"));
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(has_debug("Successfully read bb_nets"));
    EXPECT_TRUE(read->is_frozen());
    expect_equal(*read, table);
    EXPECT_EQ(read->get_uid(0).str(), "LAB_X0_Y0_N0");
    EXPECT_EQ(read->get_uid(2).get_namespace(), KSYM_NAMESPACE_CGA_PARAM);
    EXPECT_EQ(read->get_port(2), "bb_out[0]");
    // Equal bytes cover the order of all six collections at once, and show that a frozen table can
    // still be archived.
    EXPECT_EQ(archive_of(*read), archive_of(table));
}

TEST_F(BsgiBorrowedBitNets, AccessorsTestTheirIndices) {
    const BSGI_BORROWED_BIT_NETS table = small_table();
    EXPECT_EQ(table.get_num_uids(), 2u);
    EXPECT_EQ(table.get_num_ports(), 3u);
    EXPECT_EQ(table.get_num_nets(), 1u);
    EXPECT_EQ(table.get_borrower(0), 0u);
    EXPECT_EQ(table.get_borrower_port(0), 1u);
    EXPECT_EQ(table.get_lender(0), 1u);
    EXPECT_EQ(table.get_lender_port(0), 2u);
    // Each index is the first one past the end: 2 of 2 symbols, 3 of 3 ports, 1 of 1 net. The
    // accessors throw a standard exception here, whereas add_net raises an internal error for a
    // bad index.
    EXPECT_THROW(table.get_uid(2), std::out_of_range);
    EXPECT_THROW(table.get_port(3), std::out_of_range);
    EXPECT_THROW(table.get_borrower(1), std::out_of_range);
    EXPECT_THROW(table.get_borrower_port(1), std::out_of_range);
    EXPECT_THROW(table.get_lender(1), std::out_of_range);
    EXPECT_THROW(table.get_lender_port(1), std::out_of_range);
}

TEST_F(BsgiBorrowedBitNets, CopiesAndMovesKeepTheFrozenFlag) {
    BSGI_BORROWED_BIT_NETS frozen = small_table();
    frozen.write_to_file("frozen");
    const BSGI_BORROWED_BIT_NETS copy(frozen);
    EXPECT_TRUE(copy.is_frozen());
    expect_equal(copy, frozen);
    BSGI_BORROWED_BIT_NETS assigned;
    // Assignment brings the flag along with the contents, so a table that was open becomes frozen.
    assigned = frozen;
    EXPECT_TRUE(assigned.is_frozen());
    BSGI_BORROWED_BIT_NETS moved(std::move(assigned));
    EXPECT_TRUE(moved.is_frozen());
    expect_equal(moved, frozen);
    BSGI_BORROWED_BIT_NETS open = small_table();
    // The target had contents of its own and was open; both are replaced by those of the moved
    // table.
    open = std::move(moved);
    EXPECT_TRUE(open.is_frozen());
    EXPECT_EQ(open.get_num_nets(), 1u);
    BSGI_BORROWED_BIT_NETS thawed;
    // A frozen table refuses additions but can still be assigned as a whole. Taking an empty, open
    // table leaves it open again with no symbols.
    open = thawed;
    EXPECT_FALSE(open.is_frozen());
    EXPECT_EQ(open.get_num_uids(), 0u);
}

TEST_F(BsgiBorrowedBitNets, AdditionsAreCheckedAndAFrozenTableTakesNone) {
    BSGI_BORROWED_BIT_NETS table = small_table();
    // Each row has exactly one index that is one past the end, with 0 for the rest, so the
    // condition in the error shows which of the four checks stopped the call.
    const struct {
        uint64_t borrower, borrower_port, lender, lender_port;
        const char* error;
    } cases[] = {
        {2, 0, 0, 0, "borrower_idx < m_uids.size()"},
        {0, 3, 0, 0, "borrower_port_idx < m_ports.size()"},
        {0, 0, 2, 0, "lender_idx < m_uids.size()"},
        {0, 0, 0, 3, "lender_port_idx < m_ports.size()"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TK_INTERNAL_ERROR_OF(table.add_net(c.borrower, c.borrower_port, c.lender, c.lender_port)),
                  c.error);
    EXPECT_EQ(table.get_num_nets(), 1u) << "a refused net adds nothing";
    // An empty name is refused before the table is frozen; otherwise the write to "frozen" below
    // would fail on !m_frozen.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(table.write_to_file("")), "!filename.empty()");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(BSGI_BORROWED_BIT_NETS::load_from_file("")), "!filename.empty()");

    table.write_to_file("frozen");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(table.add_uid(KSYM::use(0, "x"))), "!m_frozen");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(table.add_port("p")), "!m_frozen");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(table.add_net(0, 0, 0, 0)), "!m_frozen");
    // A second write is refused as well, so a table can be written only once, even to another
    // name.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(table.write_to_file("again")), "!m_frozen");
    EXPECT_EQ(table.get_num_uids(), 2u);
}

TEST_F(BsgiBorrowedBitNets, AWriteTheArchiveRefusesIsAnInternalErrorAfterItsMessage) {
    TK_MESSAGES messages;
    BSGI_BORROWED_BIT_NETS table = small_table();
    // The folder does not exist, so the archive cannot create its file. The archive posts its own
    // message first and the table then turns the failure into an internal error.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(table.write_to_file("no_such_folder/bb_nets")),
              "Could not write no_such_folder/bb_nets to disk");
    EXPECT_EQ(messages.count(EPDB_CANNOT_WRITE), 1u);
}

TEST_F(BsgiBorrowedBitNets, AnUnreadableFileGivesNull) {
    TK_MESSAGES messages;
    msg_clear_debug_lines();
    EXPECT_EQ(BSGI_BORROWED_BIT_NETS::load_from_file("missing"), nullptr);
    EXPECT_TRUE(has_debug("Could not read missing"));
    EXPECT_EQ(messages.size(), 0u) << "a path the archive cannot find is no error";
    EXPECT_FALSE(std::filesystem::exists("missing.ddbx")) << "a read creates no file";

    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the load opens it.
    std::ofstream("garbage.ddbx") << "not an archive";
    EXPECT_EQ(BSGI_BORROWED_BIT_NETS::load_from_file("garbage"), nullptr);
    EXPECT_TRUE(has_debug("Could not read garbage"));
    // The collector has been alive since the start of the test, so the count of 1 also confirms
    // that the missing file added nothing.
    EXPECT_EQ(messages.size(), 1u) << "a damaged file is";

    // A record of another class, and a record that holds null.
    write_record("other", std::string("\x01\x00\x00\x00", 4));
    EXPECT_EQ(BSGI_BORROWED_BIT_NETS::load_from_file("other"), nullptr);
    {
        // The record is written with a null object, so the serializer has nothing to add. The
        // inner scope ends the archive's life before the file is loaded.
        PDB_ARCHIVE archive("null");
        pdb_write_ptr<std::string>(
            archive, "", PDB_DDB_SEG_BASE::extension(), [](PDB_SEGMENT&, const std::string&) {}, nullptr, 0,
            7, 0);
    }
    EXPECT_EQ(BSGI_BORROWED_BIT_NETS::load_from_file("null"), nullptr);
    EXPECT_TRUE(has_debug("Could not read null"));
}

// A damaged count in each collection: one the record's bytes cannot hold, and one at the library's
// limit, are read failures; nothing the size of the count is reserved.
TEST_F(BsgiBorrowedBitNets, ACountTheRecordCannotHoldIsAReadFailure) {
    BSGI_BORROWED_BIT_NETS table = small_table();
    const std::string good = archive_of(table);
    // Offsets of the six counts in the small table's bytes.
    const size_t uids = 8;
    // A symbol takes a namespace (4), a length (4) and 12 characters, so two take 40 bytes. After
    // the count, begin mark and end mark the ports start at 8 + 8 + 40 + 4 = 60.
    const size_t ports = uids + 8 + 2 * (4 + 4 + 12) + 4;
    // A port is a length and its characters: 12, 12 and 13 bytes. The first index collection
    // therefore starts at 60 + 8 + 37 + 4 = 109.
    const size_t borrowers = ports + 8 + (4 + 8) + (4 + 8) + (4 + 9) + 4;
    // The four index collections each hold one 8-byte index and so take 20 bytes, which puts the
    // last three counts at 129, 149 and 169.
    size_t offsets[6] = {uids, ports, borrowers, 0, 0, 0};
    for (size_t k = 3; k < 6; ++k)
        offsets[k] = offsets[k - 1] + 8 + 8 + 4;
    // Proves the computed offsets before anything is damaged. A wrong offset would spoil some
    // other field, and the load might then fail for the wrong reason.
    for (size_t k = 0; k < 6; ++k) {
        uint32_t stored = 0;
        std::memcpy(&stored, good.data() + offsets[k], 4);
        ASSERT_EQ(stored, k == 0 ? 2u : k == 1 ? 3u : 1u) << k;
    }
    const char* members[] = {"m_uids",           "m_ports",   "m_borrowers",
                             "m_borrower_ports", "m_lenders", "m_lender_ports"};
    // Even the small count, 5, is more than a collection here holds, so reading on would take
    // marks and later fields for elements. The two counts from 1073741823 up must be stopped by
    // the library's limit, which the message then names.
    for (size_t k = 0; k < 6; ++k)
        for (uint32_t count : {1073741822u, 1073741823u, 0xFFFFFFFFu, 5u}) {
            SCOPED_TRACE(std::string(members[k]) + " " + std::to_string(count));
            // Each round starts from the good bytes, so only one count is wrong at a time and the
            // message can be tied to that member.
            std::string bad = good;
            std::memcpy(bad.data() + offsets[k], &count, 4);
            write_record("damaged", bad);
            TK_MESSAGES messages;
            msg_clear_debug_lines();
            EXPECT_EQ(BSGI_BORROWED_BIT_NETS::load_from_file("damaged"), nullptr);
            EXPECT_TRUE(has_debug("Could not read damaged"));
            ASSERT_EQ(messages.size(), 1u);
            const std::string text = messages.all()[0].text;
            EXPECT_NE(text.find(members[k]), std::string::npos) << text;
            if (count >= 1073741823u) {
                EXPECT_NE(text.find("size < PDB_MAX_COLLECTION_SIZE"), std::string::npos) << text;
            }
        }
    // The undamaged bytes go through the same helper and load, so the failures above come from the
    // altered counts and not from the way the record was written.
    write_record("intact", good);
    std::unique_ptr<BSGI_BORROWED_BIT_NETS> read(BSGI_BORROWED_BIT_NETS::load_from_file("intact"));
    ASSERT_NE(read, nullptr);
    expect_equal(*read, table);
}

TEST_F(BsgiBorrowedBitNets, ADamagedCountTextOrSymbolNamesItsCollectionOrElement) {
    BSGI_BORROWED_BIT_NETS table = small_table();
    const std::string good = archive_of(table);
    // The second port's length, and the first symbol's namespace.
    const size_t ports = 8 + 8 + 2 * (4 + 4 + 12) + 4;
    // With ports at 60, the second port's length is at 60 + 8 + 12 = 80, and the first symbol's
    // namespace is at 16. The messages differ by level: a bad element is named with its position,
    // as in "val 1", a bad count by its collection, as in "Val".
    const struct {
        size_t offset;
        uint32_t value;
        const char* named;
    } cases[] = {
        {ports + 8 + 4 + 8, 1000000, "m_ports val 1"}, {8 + 8, 1000, "m_uids val 0"},
        {8 + 8, 0x7FFFFFFF, "m_uids val 0"},           {8, 1073741823, "m_uids Val"},
        {109, 1073741823, "m_borrowers Val"},
    };
    for (const auto& c : cases) {
        std::string bad = good;
        std::memcpy(bad.data() + c.offset, &c.value, 4);
        write_record("damaged", bad);
        TK_MESSAGES messages;
        EXPECT_EQ(BSGI_BORROWED_BIT_NETS::load_from_file("damaged"), nullptr);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages.all()[0].text.find(c.named), std::string::npos) << messages.all()[0].text;
    }
}

// A net must name symbols and ports of the table, and the four index collections must have one length.
TEST_F(BsgiBorrowedBitNets, NetsThatNameNoSymbolOrPortAreAReadFailure) {
    BSGI_BORROWED_BIT_NETS table = small_table();
    const std::string good = archive_of(table);
    const size_t borrowers = 109;  // the first index collection's count
    // Six records are collected: four with an index out of range and two with a collection shorter
    // than the others. They all remain readable as collections, so only the check on the nets as a
    // whole can reject them.
    std::vector<std::string> damaged;
    // The index itself lies 8 bytes after its collection's count. Each new value is the first
    // invalid one, 2 for a symbol and 3 for a port, at offsets 117, 137, 157 and 177.
    for (const auto& [offset, value] : {std::pair<size_t, uint64_t>{borrowers + 8, 2},
                                        {borrowers + 28, 3},
                                        {borrowers + 48, 2},
                                        {borrowers + 68, 3}}) {
        std::string bad = good;
        // Starts out of range so that the assertion below holds only if a real index, 0 to 2, was
        // read from this offset.
        uint64_t stored = 9;
        std::memcpy(&stored, bad.data() + offset, 8);
        ASSERT_LE(stored, 2u);
        std::memcpy(bad.data() + offset, &value, 8);
        damaged.push_back(bad);
    }
    // No lenders, or no lender ports, for the one net.
    for (const size_t count : {borrowers + 40, borrowers + 60}) {
        // The count becomes 0 and the one index is cut out, while both marks stay. The result is a
        // proper empty collection, so reading succeeds and only the lengths disagree.
        std::string shorter = good;
        const uint32_t zero = 0;
        std::memcpy(shorter.data() + count, &zero, 4);
        shorter.erase(count + 8, 8);
        damaged.push_back(shorter);
    }
    for (const std::string& bad : damaged) {
        write_record("damaged", bad);
        TK_MESSAGES messages;
        EXPECT_EQ(BSGI_BORROWED_BIT_NETS::load_from_file("damaged"), nullptr);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages.all()[0].text.find("nets that name no symbol or port"), std::string::npos);
    }
}

TEST_F(BsgiBorrowedBitNets, WritingACollectionAtTheLimitIsTheLibrarysInternalError) {
    PDB_SEGMENT segment;
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(segment.collection(PDB_MAX_COLLECTION_SIZE, 8)),
              "size < PDB_MAX_COLLECTION_SIZE");
    // This size also exceeds the collection limit, yet the error names the 32-bit check, so that
    // check must come before the limit.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(segment.collection(uint64_t(UINT_MAX) + 1, 8)), "stsize <= UINT_MAX");
    // The limit is exclusive: one less is the largest size accepted, and the call hands the size
    // back.
    EXPECT_EQ(segment.collection(PDB_MAX_COLLECTION_SIZE - 1, 8), PDB_MAX_COLLECTION_SIZE - 1);
}

TEST_F(BsgiBorrowedBitNets, TheClassIsRegisteredWithTheArchiveLibrary) {
    const PDB_THUNK_INFO* thunk = pdb_find_thunk(74847072);
    ASSERT_NE(thunk, nullptr);
    // The lookup by class id and the class's own accessor must give the same record, not merely
    // equal ones.
    EXPECT_EQ(thunk, BSGI_BORROWED_BIT_NETS::pdb_thunk());
    EXPECT_STREQ(thunk->tag, "BSGI");
    EXPECT_EQ(thunk->object_size, sizeof(BSGI_BORROWED_BIT_NETS));
    EXPECT_FALSE(thunk->first_flag);
    EXPECT_TRUE(thunk->second_flag);
    EXPECT_EQ(*thunk->type, typeid(BSGI_BORROWED_BIT_NETS));
    // A class id can be registered only once, and registering the very same record again is
    // refused too.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(pdb_register_thunk(thunk)), "pdb_find_thunk(thunk->class_id) == nullptr");

    // One object: made, its hooks forwarding to it, destroyed.
    std::unique_ptr<PDB_VIRTUAL_OBJECT> object(thunk->construct(thunk->allocate()));
    // The thunk works with the base type, so the cast checks that a table was really built. The
    // owning pointer deletes it through that base.
    auto* table = dynamic_cast<BSGI_BORROWED_BIT_NETS*>(object.get());
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->get_num_uids(), 0u);
    EXPECT_FALSE(table->is_frozen());
    EXPECT_EQ(thunk->this_ptr(object.get()), table);
    EXPECT_EQ(thunk->thunk_info(object.get()), thunk);
    PDB_SEGMENT segment;
    thunk->serialize(object.get(), segment);
    // The hook must produce the same bytes as the table's own operator, since a reader cannot tell
    // which of the two wrote a record.
    EXPECT_EQ(segment.data(), archive_of(*table));

    // From a chunk allocator, and arrays with and without chunk allocation.
    PDB_CHUNK_ALLOCATOR chunks;
    // The memory belongs to the chunk allocator, so the object is ended with the thunk's destroy
    // and is never deleted.
    PDB_VIRTUAL_OBJECT* chunked = thunk->construct(thunk->allocate_from(&chunks));
    EXPECT_EQ(chunks.get_num_chunks(), 1u);
    thunk->destroy(chunked);
    auto* array = static_cast<BSGI_BORROWED_BIT_NETS*>(thunk->allocate_array(3, &chunks));
    // The array of three adds one chunk, not three. Its elements are still destroyed one by one.
    EXPECT_EQ(chunks.get_num_chunks(), 2u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(array[i].get_num_nets(), 0u);
        thunk->destroy(&array[i]);
    }
    // With chunking switched off the array comes from the ordinary heap and the allocator counts
    // no chunk, so it has to be released with delete[].
    PDB_CHUNK_ALLOCATOR disabled(false);
    auto* counted = static_cast<BSGI_BORROWED_BIT_NETS*>(thunk->allocate_array(2, &disabled));
    EXPECT_EQ(disabled.get_num_chunks(), 0u);
    EXPECT_EQ(counted[1].get_num_ports(), 0u);
    delete[] counted;
}

// The archive's errors while writing: posted, then the write stops, unless the record was out.
TEST_F(BsgiBorrowedBitNets, ArchiveFaultsWhileWriting) {
    // Opening and writing fail before the record is in the file, so no file may remain. A failing
    // close comes after the record is out, so the write counts as done and the file must load.
    const struct {
        PDB_FAULT_POINT point;
        bool written;
    } cases[] = {{PDB_FAULT_OPEN, false}, {PDB_FAULT_WRITE, false}, {PDB_FAULT_CLOSE, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.point);
        const std::string file = "faulted" + std::to_string(c.point);
        // A new table for each case, because a write attempt freezes the table and it could not be
        // written again.
        BSGI_BORROWED_BIT_NETS table = small_table();
        TK_MESSAGES messages;
        msg_clear_debug_lines();
        pdb_inject_fault(c.point, PDB_IO_ERRC::get());
        if (c.written) {
            table.write_to_file(file);
            // The load runs while the close fault has not yet been cleared, but just one fault
            // message is expected in total, so the fault must be spent by the write.
            std::unique_ptr<BSGI_BORROWED_BIT_NETS> read(BSGI_BORROWED_BIT_NETS::load_from_file(file));
            ASSERT_NE(read, nullptr);
            expect_equal(*read, table);
        } else {
            EXPECT_EQ(TK_INTERNAL_ERROR_OF(table.write_to_file(file)),
                      "Could not write " + file + " to disk");
            EXPECT_FALSE(std::filesystem::exists(file + ".ddbx"));
        }
        // Faults are process-wide; one that did not fire would otherwise strike in the next case.
        pdb_clear_faults();
        // The table is frozen even when the write failed, so a failed write cannot be retried with
        // the same table.
        EXPECT_TRUE(table.is_frozen());
        EXPECT_EQ(messages.count(EPDB_INJECTED_FAULT), 1u);
        EXPECT_EQ(has_debug("Successfully wrote " + file + " to file"), c.written);
    }
}

// The archive's errors while reading: a path the read cannot find is quiet, any other error is
// posted; a close that fails after the record was read keeps the table.
TEST_F(BsgiBorrowedBitNets, ArchiveFaultsWhileReading) {
    BSGI_BORROWED_BIT_NETS table = small_table();
    // The file is written once, before any fault is set, and serves all the cases; a failed read
    // must leave it usable for the next one.
    table.write_to_file("bb_nets");
    // The point of failure matters as well as its kind: an invalid path is quiet when it arises in
    // reading, but the same category in opening is posted like other errors.
    const struct {
        PDB_FAULT_POINT point;
        const PDB_ERRC* category;
        size_t messages;
        bool read;
    } cases[] = {
        {PDB_FAULT_READ, &PDB_INVALID_PATH_ERRC::get(), 0, false},
        {PDB_FAULT_READ, &PDB_CORRUPT_ERRC::get(), 1, false},
        {PDB_FAULT_READ, &PDB_FORMAT_VERSION_ERRC::get(), 1, false},
        {PDB_FAULT_OPEN, &PDB_INVALID_PATH_ERRC::get(), 1, false},
        {PDB_FAULT_OPEN, &PDB_IO_ERRC::get(), 1, false},
        {PDB_FAULT_CLOSE, &PDB_IO_ERRC::get(), 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.point) + " " + c.category->name());
        TK_MESSAGES messages;
        msg_clear_debug_lines();
        pdb_inject_fault(c.point, *c.category);
        std::unique_ptr<BSGI_BORROWED_BIT_NETS> read(BSGI_BORROWED_BIT_NETS::load_from_file("bb_nets"));
        // Cleared before the checks, so that neither a failed check nor the next case meets an
        // active fault.
        pdb_clear_faults();
        EXPECT_EQ(messages.size(), c.messages);
        EXPECT_EQ(read != nullptr, c.read);
        EXPECT_EQ(has_debug("Successfully read bb_nets"), c.read);
        EXPECT_EQ(has_debug("Could not read bb_nets"), !c.read);
        if (read != nullptr) {
            EXPECT_TRUE(read->is_frozen());
            expect_equal(*read, table);
        }
    }
}

// A table written by one process is read whole by another.
TEST_F(BsgiBorrowedBitNets, AnEmptyTableWrittenByOneProcessIsReadByAnother) {
    // Text still buffered at the fork would exist in both processes and could be printed twice.
    std::cout.flush();
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        BSGI_BORROWED_BIT_NETS empty;
        empty.write_to_file("empty");
        // The child must end here, or it would go on to run the remaining tests. This exit skips
        // destructors and exit handlers, so the fixture is torn down only in the parent; the code
        // tells the parent whether the file exists.
        std::_Exit(std::filesystem::exists("empty.ddbx") ? 0 : 1);
    }
    int status = -1;
    // Waiting comes before the load, so the parent opens the file only after the writer has
    // finished.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::unique_ptr<BSGI_BORROWED_BIT_NETS> read(BSGI_BORROWED_BIT_NETS::load_from_file("empty"));
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->is_frozen());
    EXPECT_EQ(read->get_num_uids(), 0u);
    EXPECT_EQ(read->get_num_ports(), 0u);
    EXPECT_EQ(read->get_num_nets(), 0u);
}

TEST_F(BsgiBorrowedBitNets, RepeatedNamesTakeIndicesOfTheirOwnAndTheLastIndexIsAccepted) {
    BSGI_BORROWED_BIT_NETS table;
    // The same name is added twice and gets indices 0 and 1: the table does not merge equal
    // entries, though both symbols compare equal.
    table.add_uid(KSYM::use(0, "LAB"));
    table.add_uid(KSYM::use(0, "LAB"));
    table.add_port("p");
    table.add_port("p");
    EXPECT_EQ(table.get_num_uids(), 2u);
    EXPECT_EQ(table.get_num_ports(), 2u);
    // Index 1 is the last valid one for both lists. Using it once on the borrower's side and once
    // on the lender's side covers the upper bound of all four checks.
    table.add_net(1, 1, 0, 0);
    table.add_net(0, 0, 1, 1);
    EXPECT_EQ(table.get_num_nets(), 2u);
    EXPECT_EQ(table.get_borrower(0), 1u);
    EXPECT_EQ(table.get_lender_port(1), 1u);
    EXPECT_EQ(table.get_uid(0), table.get_uid(1));

    table.write_to_file("repeated");
    std::unique_ptr<BSGI_BORROWED_BIT_NETS> read(BSGI_BORROWED_BIT_NETS::load_from_file("repeated"));
    ASSERT_NE(read, nullptr);
    expect_equal(*read, table);
    // A loaded table is frozen from the start, so it refuses the same calls as the one that was
    // written.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(read->add_uid(KSYM::use(0, "x"))), "!m_frozen");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(read->add_port("x")), "!m_frozen");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(read->add_net(0, 0, 0, 0)), "!m_frozen");
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(read->write_to_file("again")), "!m_frozen");
}

// The message form of the table, registered when the library loads.
TEST_F(BsgiBorrowedBitNets, TheMessageFormOfTheTable) {
    // Looked up by name in the pool of compiled-in descriptors, so the test depends on the
    // registration and on no generated class.
    const google::protobuf::Descriptor* table =
        google::protobuf::DescriptorPool::generated_pool()->FindMessageTypeByName("PB.BorrowedBitNet");
    ASSERT_NE(table, nullptr);
    const google::protobuf::Descriptor* net = table->FindNestedTypeByName("NET");
    ASSERT_NE(net, nullptr);
    EXPECT_EQ(net->full_name(), "PB.BorrowedBitNet.NET");
    using FD = google::protobuf::FieldDescriptor;
    const struct {
        const google::protobuf::Descriptor* message;
        const char* name;
        int number;
        FD::Label label;
        FD::Type type;
    } fields[] = {
        {table, "uid", 1, FD::LABEL_REPEATED, FD::TYPE_STRING},
        {table, "port", 2, FD::LABEL_REPEATED, FD::TYPE_STRING},
        {table, "net", 3, FD::LABEL_REPEATED, FD::TYPE_MESSAGE},
        {net, "borrow_uid_index", 1, FD::LABEL_REQUIRED, FD::TYPE_UINT32},
        {net, "borrow_port_index", 2, FD::LABEL_REQUIRED, FD::TYPE_UINT32},
        {net, "lend_uid_index", 3, FD::LABEL_REQUIRED, FD::TYPE_UINT32},
        {net, "lend_port_index", 4, FD::LABEL_REQUIRED, FD::TYPE_UINT32},
    };
    // The loop below finds fields by name and would miss an extra one; the two counts rule that
    // out.
    EXPECT_EQ(table->field_count(), 3);
    EXPECT_EQ(net->field_count(), 4);
    for (const auto& f : fields) {
        const FD* field = f.message->FindFieldByName(f.name);
        ASSERT_NE(field, nullptr) << f.name;
        EXPECT_EQ(field->number(), f.number) << f.name;
        EXPECT_EQ(field->label(), f.label) << f.name;
        EXPECT_EQ(field->type(), f.type) << f.name;
    }
    EXPECT_EQ(table->FindFieldByName("net")->message_type(), net);

    // A net is complete only with all four indices.
    google::protobuf::DynamicMessageFactory factory;
    // The message is declared after its factory and is therefore destroyed first, as messages made
    // by a dynamic factory must be.
    std::unique_ptr<google::protobuf::Message> entry(factory.GetPrototype(net)->New());
    const google::protobuf::Reflection* reflection = entry->GetReflection();
    // The check stands before each assignment, so the entry is seen incomplete with 0, 1, 2 and 3
    // indices. A required field counts as set even when its value is 0, as for the first one.
    for (int k = 0; k < 4; ++k) {
        EXPECT_FALSE(entry->IsInitialized()) << k;
        reflection->SetUInt32(entry.get(), net->field(k), static_cast<uint32_t>(k));
    }
    EXPECT_TRUE(entry->IsInitialized());
}

TEST_F(BsgiBorrowedBitNets, TheProcessWideTableIsMadeOrSetOnce) {
    // The table is process-wide, so the test demands an empty start and leaves it empty at its
    // end. Destroying while there is none is an error, not a silent no-op.
    ASSERT_EQ(BSGI_DEV_DATA_SINGLETON::get_borrowed_bit_nets(), nullptr);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(BSGI_DEV_DATA_SINGLETON::destroy_borrowed_bit_nets()),
              "s_bb_nets != nullptr");
    BSGI_DEV_DATA_SINGLETON::create_borrowed_bit_nets();
    BSGI_BORROWED_BIT_NETS* made = BSGI_DEV_DATA_SINGLETON::get_borrowed_bit_nets();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->get_num_uids(), 0u);
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(BSGI_DEV_DATA_SINGLETON::create_borrowed_bit_nets()),
              "s_bb_nets == nullptr");
    // The refused table remains owned by this pointer. Had the holder accepted it, two owners
    // would exist.
    auto other = std::make_unique<BSGI_BORROWED_BIT_NETS>();
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(BSGI_DEV_DATA_SINGLETON::set_borrowed_bit_nets(other.get())),
              "s_bb_nets == nullptr");
    EXPECT_EQ(BSGI_DEV_DATA_SINGLETON::get_borrowed_bit_nets(), made);
    BSGI_DEV_DATA_SINGLETON::destroy_borrowed_bit_nets();
    EXPECT_EQ(BSGI_DEV_DATA_SINGLETON::get_borrowed_bit_nets(), nullptr);

    BSGI_BORROWED_BIT_NETS table = small_table();
    table.write_to_file("bb_nets");
    // The loaded table is handed straight to the holder with no owner left here, and it is ended
    // through destroy_borrowed_bit_nets.
    BSGI_DEV_DATA_SINGLETON::set_borrowed_bit_nets(BSGI_BORROWED_BIT_NETS::load_from_file("bb_nets"));
    ASSERT_NE(BSGI_DEV_DATA_SINGLETON::get_borrowed_bit_nets(), nullptr);
    EXPECT_EQ(BSGI_DEV_DATA_SINGLETON::get_borrowed_bit_nets()->get_num_nets(), 1u);
    BSGI_DEV_DATA_SINGLETON::destroy_borrowed_bit_nets();

    // Setting null is allowed while nothing is held and changes nothing: the create that follows
    // still finds the place free.
    BSGI_DEV_DATA_SINGLETON::set_borrowed_bit_nets(nullptr);
    EXPECT_EQ(BSGI_DEV_DATA_SINGLETON::get_borrowed_bit_nets(), nullptr);
    BSGI_DEV_DATA_SINGLETON::create_borrowed_bit_nets();
    BSGI_DEV_DATA_SINGLETON::destroy_borrowed_bit_nets();
}

}  // namespace bsgi_dev_data_test
