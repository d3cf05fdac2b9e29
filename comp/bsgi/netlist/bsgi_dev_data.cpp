// The borrowed-bit nets table: additions, accessors, its archive form and registration, its file, and
// the process-wide holder.
#include "netlist/bsgi_dev_data.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>
#include <new>
#include <utility>

#include "bsgi_assert.h"
#include "core_err.h"
#include "core_fio.h"

namespace {

// Whether the exception carries an error of the archive library, which the caller posts.
bool is_archive_error(const KORVANE_EXCEPTION& exception) {
    // A null error object counts as not an archive error, so write_to_file and load_from_file
    // rethrow such an exception instead of posting it.
    const KORVANE_ERROR* error = exception.get_error();
    return error != nullptr && error->is<PDB_ERRC>();
}

// ---- the thunk's factories and hooks ----
void* allocate_table() {
    // This is raw zeroed storage with no object in it yet. construct_table has to run on it before
    // any member is used.
    void* storage = ::operator new(sizeof(BSGI_BORROWED_BIT_NETS));
    std::memset(storage, 0, sizeof(BSGI_BORROWED_BIT_NETS));
    return storage;
}

// Without an allocator the storage comes zeroed from the heap. Storage from the allocator is
// handed on without being cleared here.
void* allocate_table_from(PDB_CHUNK_ALLOCATOR* allocator) {
    return allocator != nullptr ? allocator->allocate(sizeof(BSGI_BORROWED_BIT_NETS)) : allocate_table();
}

// Unlike the single-object factories, this returns constructed tables. The heap branch constructs
// them through new[], the allocator branch one by one in place.
void* allocate_tables(size_t n, PDB_CHUNK_ALLOCATOR* allocator) {
    if (allocator == nullptr || !allocator->is_enabled())
        return new BSGI_BORROWED_BIT_NETS[n];
    auto* tables =
        static_cast<BSGI_BORROWED_BIT_NETS*>(allocator->allocate(n * sizeof(BSGI_BORROWED_BIT_NETS)));
    for (size_t i = 0; i < n; ++i)
        new (tables + i) BSGI_BORROWED_BIT_NETS();
    return tables;
}

PDB_VIRTUAL_OBJECT* construct_table(void* storage) {
    return new (storage) BSGI_BORROWED_BIT_NETS();
}

// Ends the object's lifetime but leaves its storage alone, which makes it the counterpart of
// construct_table and not of the allocating factories.
void destroy_table(PDB_VIRTUAL_OBJECT* object) {
    object->~PDB_VIRTUAL_OBJECT();
}

void serialize_hook(PDB_VIRTUAL_OBJECT* object, PDB_SEGMENT& segment) {
    object->serialize(segment);
}

const PDB_THUNK_INFO* thunk_hook(const PDB_VIRTUAL_OBJECT* object) {
    return object->pdb_thunk_info();
}

void* this_ptr_hook(PDB_VIRTUAL_OBJECT* object) {
    return object->pdb_this_ptr();
}

// Registers the class with the archive library at load and unregisters it at unload.
struct BSGI_BB_NETS_REGISTRATION {
    // Fills the record the archive library uses to create, stream and identify tables. The thunk
    // takes plain function pointers, which is why the member calls go through the free hooks
    // above.
    BSGI_BB_NETS_REGISTRATION() {
        auto* thunk = new PDB_THUNK_INFO;
        thunk->class_id = BSGI_BORROWED_BIT_NETS::CLASS_ID;
        thunk->object_size = sizeof(BSGI_BORROWED_BIT_NETS);
        thunk->tag = "BSGI";
        thunk->allocate = allocate_table;
        thunk->allocate_from = allocate_table_from;
        thunk->allocate_array = allocate_tables;
        thunk->construct = construct_table;
        thunk->destroy = destroy_table;
        thunk->serialize = serialize_hook;
        thunk->thunk_info = thunk_hook;
        thunk->this_ptr = this_ptr_hook;
        thunk->first_flag = false;
        thunk->second_flag = true;
        thunk->type = &typeid(BSGI_BORROWED_BIT_NETS);
        // Set before registration, so pdb_thunk_info already answers with this record when the
        // library first learns of it.
        BSGI_BORROWED_BIT_NETS::s_thunk = thunk;
        pdb_register_thunk(thunk);
    }
    ~BSGI_BB_NETS_REGISTRATION() {
        // Unregistering comes before the delete, otherwise the library would still hold a pointer
        // to freed memory.
        pdb_unregister_thunk(BSGI_BORROWED_BIT_NETS::s_thunk);
        delete BSGI_BORROWED_BIT_NETS::s_thunk;
        BSGI_BORROWED_BIT_NETS::s_thunk = nullptr;
    }
};

// The pointer record's writer and reader.
void write_table(PDB_SEGMENT& segment, const BSGI_BORROWED_BIT_NETS& table) {
    pdb_virtual_object_writer(segment, table);
}

// Hands a newly read table to the caller, who owns it. Both failure branches free the object first
// and then rely on raise_corrupt not returning, since the code below uses the table.
BSGI_BORROWED_BIT_NETS* read_table(PDB_SEGMENT& segment) {
    PDB_VIRTUAL_OBJECT* object = pdb_virtual_object_reader(segment);
    auto* table = dynamic_cast<BSGI_BORROWED_BIT_NETS*>(object);
    // The cast also gives null when the reader returned null; deleting a null object is harmless.
    if (table == nullptr) {
        delete object;
        segment.raise_corrupt("an object that is no borrowed-bit nets table");
    }
    // Checking here means code that gets a table from a file can index its symbols and ports by
    // net without checking ranges again.
    if (!table->has_consistent_nets()) {
        delete table;
        segment.raise_corrupt("nets that name no symbol or port of the table");
    }
    return table;
}

// A vector of 64-bit indices as one collection of one block. Whether every index is below limit; a read
// copies a slice at a time and checks it while it is in the cache.
bool archive_indices(PDB_SEGMENT& segment, const char* name, BSGI_INDEX_VECTOR& values, uint64_t limit) {
    segment.announce_member(name);
    segment.announce_collection("Val");
    // One call serves both directions: a write passes the vector's size in, a read takes the
    // stored count from the result and sizes the vector by it.
    const uint32_t count = segment.collection(values.size(), sizeof(uint64_t));
    if (segment.is_reading())
        values.resize(count);
    constexpr size_t k_slice = 4096;
    uint64_t beyond = 0;
    // For 10000 indices the slices hold 4096, 4096 and 1808. An empty vector skips the loop and
    // counts as within any limit, even 0.
    for (size_t at = 0; at < values.size(); at += k_slice) {
        const size_t n = std::min(k_slice, values.size() - at);
        uint64_t* slice = values.data() + at;
        segment.block64(slice, n);
        // Bad indices are collected with an OR and no early exit, because the remaining slices
        // must still pass through the segment. With limit 3, an index of 2 adds 0 and an index of
        // 3 adds 1, which makes the result false.
        for (size_t i = 0; i < n; ++i)
            beyond |= static_cast<uint64_t>(slice[i] >= limit);
    }
    segment.collection_end();
    return beyond == 0;
}

}  // namespace

// A null pointer is a constant initialiser, so it is in place before the registration object below
// runs its constructor and cannot overwrite the thunk set there.
PDB_THUNK_INFO* BSGI_BORROWED_BIT_NETS::s_thunk = nullptr;
BSGI_BORROWED_BIT_NETS* BSGI_DEV_DATA_SINGLETON::s_bb_nets = nullptr;

namespace {
const BSGI_BB_NETS_REGISTRATION g_bsgi_bb_nets_registration;
}  // namespace

// The frozen mark is copied too, so a copy of a written or loaded table refuses additions just as
// its source does.
BSGI_BORROWED_BIT_NETS::BSGI_BORROWED_BIT_NETS(const BSGI_BORROWED_BIT_NETS& other)
    : PDB_VIRTUAL_OBJECT(other),
      m_uids(other.m_uids),
      m_ports(other.m_ports),
      m_borrowers(other.m_borrowers),
      m_borrower_ports(other.m_borrower_ports),
      m_lenders(other.m_lenders),
      m_lender_ports(other.m_lender_ports),
      m_frozen(other.m_frozen),
      m_known_consistent(other.m_known_consistent) {}

// The vectors are taken over, while the two flags are copied and stay set in the source. A frozen
// table that was moved from therefore still refuses additions.
BSGI_BORROWED_BIT_NETS::BSGI_BORROWED_BIT_NETS(BSGI_BORROWED_BIT_NETS&& other) noexcept
    : PDB_VIRTUAL_OBJECT(other),
      m_uids(std::move(other.m_uids)),
      m_ports(std::move(other.m_ports)),
      m_borrowers(std::move(other.m_borrowers)),
      m_borrower_ports(std::move(other.m_borrower_ports)),
      m_lenders(std::move(other.m_lenders)),
      m_lender_ports(std::move(other.m_lender_ports)),
      m_frozen(other.m_frozen),
      m_known_consistent(other.m_known_consistent) {}

// Assigns the members alone; the base class part of the target stays as it was.
BSGI_BORROWED_BIT_NETS& BSGI_BORROWED_BIT_NETS::operator=(const BSGI_BORROWED_BIT_NETS& other) {
    if (this != &other) {
        m_uids = other.m_uids;
        m_ports = other.m_ports;
        m_borrowers = other.m_borrowers;
        m_borrower_ports = other.m_borrower_ports;
        m_lenders = other.m_lenders;
        m_lender_ports = other.m_lender_ports;
        m_frozen = other.m_frozen;
        m_known_consistent = other.m_known_consistent;
    }
    return *this;
}

BSGI_BORROWED_BIT_NETS& BSGI_BORROWED_BIT_NETS::operator=(BSGI_BORROWED_BIT_NETS&& other) noexcept {
    // Without this check a self-move would move each vector onto itself, and its contents could be
    // lost.
    if (this != &other) {
        m_uids = std::move(other.m_uids);
        m_ports = std::move(other.m_ports);
        m_borrowers = std::move(other.m_borrowers);
        m_borrower_ports = std::move(other.m_borrower_ports);
        m_lenders = std::move(other.m_lenders);
        m_lender_ports = std::move(other.m_lender_ports);
        m_frozen = other.m_frozen;
        m_known_consistent = other.m_known_consistent;
    }
    return *this;
}

BSGI_BORROWED_BIT_NETS::~BSGI_BORROWED_BIT_NETS() = default;

void BSGI_BORROWED_BIT_NETS::serialize(PDB_SEGMENT& segment) {
    // The typed segment takes over the state of the caller's segment for the duration of the
    // streaming. It has to be moved back on both the normal and the throwing path, or the caller
    // would be left with a moved-from segment.
    PDB_SEGMENT_TEMPLATE<PDB_DDB_SEG_BASE> ddb(std::move(segment));
    try {
        *this << ddb;
    } catch (...) {
        segment = std::move(ddb);
        throw;
    }
    segment = std::move(ddb);
}

const PDB_THUNK_INFO* BSGI_BORROWED_BIT_NETS::pdb_thunk_info() const {
    return s_thunk;
}

void* BSGI_BORROWED_BIT_NETS::pdb_this_ptr() {
    return this;
}

// Reads and writes with the same statements, so the order of the members here is the archive
// format. Changing it makes existing files unreadable.
void BSGI_BORROWED_BIT_NETS::operator<<(PDB_SEGMENT_TEMPLATE<PDB_DDB_SEG_BASE>& segment) {
    const bool reading = segment.is_reading();
    segment.begin_object(CLASS_ID);

    segment.announce_member("m_uids");
    segment.announce_collection("Val");
    // The element size given for a symbol is 8 bytes, a 4-byte signed part plus a 4-byte unsigned
    // part.
    uint32_t count = segment.collection(m_uids.size(), sizeof(int32_t) + sizeof(uint32_t));
    if (reading)
        m_uids.resize(count);
    for (KSYM& uid : m_uids) {
        segment.announce_element("val");
        segment << uid;
    }
    segment.collection_end();

    segment.announce_member("m_ports");
    segment.announce_collection("Val");
    count = segment.collection(m_ports.size(), sizeof(uint32_t));
    if (reading)
        m_ports.resize(count);
    for (std::string& port : m_ports) {
        segment.announce_element("val");
        // A port name must be shorter than 2147483647 characters. The check matters for writing;
        // when a fresh table is read, the string is still empty here.
        if (!(port.size() < static_cast<unsigned int>(std::numeric_limits<int>::max())))
            BSGI_INTERNAL_ERROR("str.size() < static_cast<unsigned int>((STL_NUMERIC_LIMITS(int)::max)())");
        segment.text(port);
    }
    segment.collection_end();

    // The symbols and ports have to be streamed before the nets, because their sizes are the
    // limits for the indices.
    bool within = archive_indices(segment, "m_borrowers", m_borrowers, m_uids.size());
    // The call stands left of the && on purpose. With the operands swapped, one bad vector would
    // short-circuit the later calls and leave their data unstreamed.
    within = archive_indices(segment, "m_borrower_ports", m_borrower_ports, m_ports.size()) && within;
    within = archive_indices(segment, "m_lenders", m_lenders, m_uids.size()) && within;
    within = archive_indices(segment, "m_lender_ports", m_lender_ports, m_ports.size()) && within;
    const size_t nets = m_lenders.size();
    // Equal lengths are needed as well as valid indices, since net i is spread over position i of
    // four vectors.
    m_known_consistent = within && m_borrowers.size() == nets && m_borrower_ports.size() == nets &&
                         m_lender_ports.size() == nets;
    segment.end_object();
}

bool BSGI_BORROWED_BIT_NETS::has_consistent_nets() const {
    // The additions need not clear this flag: new symbols and ports only widen the limits, and
    // add_net checks its indices and extends all four vectors together.
    if (m_known_consistent)
        return true;
    const size_t nets = m_lenders.size();
    if (m_borrowers.size() != nets || m_borrower_ports.size() != nets || m_lender_ports.size() != nets)
        return false;
    // With 2 symbols and 1 port, a net of borrower 1, lender 0 and port index 0 on both sides
    // passes, while a borrower of 2 fails.
    for (size_t net = 0; net < nets; ++net)
        if (m_borrowers[net] >= m_uids.size() || m_lenders[net] >= m_uids.size() ||
            m_borrower_ports[net] >= m_ports.size() || m_lender_ports[net] >= m_ports.size())
            return false;
    return true;
}

// A symbol's index is its position, so the first one added is 0. Duplicates are not looked for and
// get an index of their own.
void BSGI_BORROWED_BIT_NETS::add_uid(KSYM uid) {
    BSGI_ASSERT(!m_frozen);
    m_uids.push_back(uid);
}

void BSGI_BORROWED_BIT_NETS::add_port(const std::string& port) {
    BSGI_ASSERT(!m_frozen);
    m_ports.push_back(port);
}

// The symbols and ports of a net have to be added before the net, as the indices are checked
// against the current sizes.
void BSGI_BORROWED_BIT_NETS::add_net(uint64_t borrower_idx, uint64_t borrower_port_idx, uint64_t lender_idx,
                                     uint64_t lender_port_idx) {
    BSGI_ASSERT(!m_frozen);
    BSGI_ASSERT(borrower_idx < m_uids.size());
    BSGI_ASSERT(borrower_port_idx < m_ports.size());
    BSGI_ASSERT(lender_idx < m_uids.size());
    BSGI_ASSERT(lender_port_idx < m_ports.size());
    m_borrowers.push_back(borrower_idx);
    m_borrower_ports.push_back(borrower_port_idx);
    m_lenders.push_back(lender_idx);
    m_lender_ports.push_back(lender_port_idx);
}

void BSGI_BORROWED_BIT_NETS::write_to_file(const std::string& filename) {
    BSGI_ASSERT(!m_frozen);
    BSGI_ASSERT(!filename.empty());
    // Frozen before anything is written and left so even if the write fails, so a second write or
    // a later addition trips an assertion.
    m_frozen = true;
    // The archive is written under a short name beside the file and put in place as an output file once
    // the record is out.
    const std::string& extension = PDB_DDB_SEG_BASE::extension();
    // For "out/dev" and process 123 the temporary name is "out/.bb_nets.123"; without a slash it
    // is ".bb_nets.123". The process number keeps the temporary files of different processes
    // apart.
    const size_t slash = filename.rfind('/');
    const std::string temp = filename.substr(0, slash == std::string::npos ? 0 : slash + 1) + ".bb_nets." +
                             std::to_string(::getpid());
    const std::string temp_file = temp + "." + extension;
    bool written = false;
    try {
        PDB_ARCHIVE archive(temp);
        pdb_write_ptr<BSGI_BORROWED_BIT_NETS>(archive, "", extension, write_table, this, 0, 7, 0);
        // The record is complete once written; a failing close is reported but loses nothing.
        written = true;
        archive.close();
    } catch (const KORVANE_EXCEPTION& exception) {
        // Other errors leave at once, so the temporary file must be removed here. Archive errors
        // are posted and go on to the common clean-up below.
        if (!is_archive_error(exception)) {
            FIO_FILE_SYSTEM::remove(temp_file);
            throw;
        }
        exception.get_error()->msg_post();
    }
    if (written && !FIO_FILE_SYSTEM::copy(temp_file, filename + "." + extension))
        written = false;
    FIO_FILE_SYSTEM::remove(temp_file);
    if (!written) {
        MSG_INTERNAL_ERROR::report_varg("BSGI", bsgi_unit_path, __LINE__, "Could not write %s to disk",
                                        filename.c_str());
    }
    bsgi_debug_printf(2, "Successfully wrote %s to file", filename.c_str());
}

// Takes the name without its extension, as write_to_file does. The caller owns the returned table;
// a null result stands for a missing file as well as a failed read.
BSGI_BORROWED_BIT_NETS* BSGI_BORROWED_BIT_NETS::load_from_file(const std::string& filename) {
    BSGI_ASSERT(!filename.empty());
    BSGI_BORROWED_BIT_NETS* table = nullptr;
    bool opened = false;
    bool read = false;
    try {
        PDB_ARCHIVE archive(filename);
        opened = true;
        pdb_read_ptr<BSGI_BORROWED_BIT_NETS>(archive, "", PDB_DDB_SEG_BASE::extension(), read_table, table);
        // Set before the close, so an archive error while closing is posted but the table is still
        // returned.
        read = true;
        archive.close();
    } catch (const KORVANE_EXCEPTION& exception) {
        if (!is_archive_error(exception)) {
            // The table can already be set here if the close was what threw.
            delete table;
            throw;
        }
        // A file that is not there is an ordinary answer of the read: no message.
        const bool missing = opened && !read && exception.get_error()->is<PDB_INVALID_PATH_ERRC>();
        if (!missing)
            exception.get_error()->msg_post();
    } catch (const std::exception& failure) {
        // Out of memory, or a size the library refuses: no table, as for any other failed read.
        bsgi_debug_printf(2, "Reading %s failed: %s", filename.c_str(), failure.what());
        read = false;
    }
    if (!read || table == nullptr) {
        delete table;
        bsgi_debug_printf(2, "Could not read %s", filename.c_str());
        return nullptr;
    }
    bsgi_debug_printf(2, "Successfully read %s", filename.c_str());
    // A loaded table is read-only: additions and write_to_file assert on it.
    table->m_frozen = true;
    return table;
}

void BSGI_DEV_DATA_SINGLETON::create_borrowed_bit_nets() {
    // An existing table has to be destroyed before another is created or set.
    BSGI_ASSERT(s_bb_nets == nullptr);
    s_bb_nets = new BSGI_BORROWED_BIT_NETS();
}

void BSGI_DEV_DATA_SINGLETON::destroy_borrowed_bit_nets() {
    BSGI_ASSERT(s_bb_nets != nullptr);
    delete s_bb_nets;
    // Clearing the pointer lets create or set be called again.
    s_bb_nets = nullptr;
}

// Takes ownership, as destroy_borrowed_bit_nets later deletes the table; it must therefore come
// from new.
void BSGI_DEV_DATA_SINGLETON::set_borrowed_bit_nets(BSGI_BORROWED_BIT_NETS* nets) {
    BSGI_ASSERT(s_bb_nets == nullptr);
    s_bb_nets = nets;
}
