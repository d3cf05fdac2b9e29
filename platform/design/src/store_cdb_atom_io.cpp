// Netlist model files and the resolution of the instance names they carry.
//
// Layout (little-endian, every record of fixed size so a file is read in large blocks):
//   header   magic "KVATMNL", format version, element counts, modifiable flag, checksum of the header
//   names    offsets (u32, count + 1) and one blob of relative instance paths ("" = namespace root)
//   atoms    ATOM_RECORD per atom in node-list order; its input and output terms follow in the term
//            sections in the same order, slot by slot (empty slots are records marked empty)
//   iterms   ITERM_RECORD: port type, literal, marks, black-box port, source and next fan-out (term
//            indices in this file, or NONE)
//   oterms   OTERM_RECORD: port type, literal, marks, black-box port, first and last fan-out, LUT mask,
//            instance name
//   boxes    BOX_RECORD per black box, then its ports (PORT_RECORD) and the port-name blob
//   bports   BPORT_RECORD per boundary port: atom, port index, direction
//   data     DATA_RECORD per atom datum (string data and parameters by kind, node traits with kind -1
//            and their name as key), then the blob of keys and values in record order
//   trailer  checksum of everything between header and trailer, end mark "KVATMEND"
// Every index read is checked against the counts of the header, so a damaged file can never make
// the reader touch memory outside what it allocated.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <bit>
#include <cstring>
#include <exception>
#include <fstream>
#include <mutex>
#include <thread>
#include <type_traits>

#include "core_err.h"
#include "core_fio.h"
#include "core_msg.h"
#include "store_cdb_atom.h"
#include "store_cdb_atom_internal.h"
#include "store_cdb_binary_io.h"
#include "store_pdb.h"

namespace {

using namespace CDB_BINARY_IO;

// Saves an atom netlist as one binary stream and rebuilds it, with several threads on the way
// back. Writing numbers the atoms through m_scratch, so links between terms become indices, and
// gathers names and data before the header that counts them goes out. Reading checks the header,
// sums the body while counting terms per part, then places atoms and terms where those counts put
// them; black boxes, boundary ports and data follow on one thread. Names stay path text until a
// namespace is set, which finds or creates the instances. Large memory blocks are recycled between
// netlists, and two netlists can be compared position by position.
constexpr char k_magic[8] = {'K', 'V', 'A', 'T', 'M', 'N', 'L', 0};
constexpr char k_end_mark[8] = {'K', 'V', 'A', 'T', 'M', 'E', 'N', 'D'};
// Stands for "no link" or "no name" in the 32-bit index fields. Writer and reader both keep the
// atom and term counts below this value, so it cannot collide with a real index.
constexpr uint32_t NONE = 0xffffffffu;

// Tells the reader which class to construct for an atom. It has to agree with the atom's basic
// type, because later code casts the node on the strength of is_blackbox() and is_boundary_port().
enum RECORD_KIND : uint8_t { KIND_PLAIN = 0, KIND_BLACKBOX = 1, KIND_BOUNDARY_PORT = 2 };
// Shares the kind field with string data, whose kinds are zero or more; the reader refuses other
// negative kinds.
constexpr int32_t k_trait_kind = -1;

#pragma pack(push, 1)
// Packed to 120 bytes. Magic, version and header size fill the first 16, so a file can be
// identified and its version judged before the counts are looked at.
struct HEADER {
    char magic[8];
    uint32_t version;
    uint32_t header_bytes;
    uint64_t n_atoms, n_iterms, n_oterms, n_names, names_bytes, n_boxes, n_box_ports, box_text_bytes,
        n_bports, n_data, data_bytes;
    uint8_t modifiable;
    uint8_t pad[7];
    // Covers the 112 bytes before it, padding included, so it has to stay the last field and the
    // header has to be zeroed before it is filled.
    uint64_t header_hash;
};
// The two term counts are the only link from an atom to its terms: no term index is stored, so an
// atom's terms start where the sum of the counts of the atoms before it ends.
struct ATOM_RECORD {
    uint32_t id;
    uint16_t atom_type;
    uint16_t basic_type;
    uint32_t location_index;
    int32_t location_element;
    uint32_t flags;
    // Index into the name table, or NONE. An atom at the namespace root has an index whose text is
    // empty, which is different from having no name.
    uint32_t name;
    uint64_t legal_bits;
    uint64_t bits;
    uint16_t n_iterms;
    uint16_t n_oterms;
    uint8_t kind;
    uint8_t pad[3];
};
// A null slot keeps its place as a record with present 0, so that slot numbers and the running
// term index stay in step with the atom's count.
struct ITERM_RECORD {
    int32_t port_type;
    uint16_t literal;
    uint8_t marks;
    uint8_t present;
    // Port of the owning black box that this term belongs to; -1 when there is none or when the
    // atom is no black box.
    int32_t bb_port;
    uint32_t source;
    uint32_t next_fanout;
};
struct OTERM_RECORD {
    int32_t port_type;
    uint16_t literal;
    uint8_t marks;
    uint8_t present;
    int32_t bb_port;
    uint32_t first_fanout;
    uint32_t last_fanout;
    uint32_t name;
    uint64_t lutmask;
};
// Ports of the boxes lie one box after another, so a box needs just its first port and a count:
// boxes of 3 and 2 ports have first_port 0 and 3.
struct BOX_RECORD {
    uint32_t atom;
    uint32_t first_port;
    uint32_t n_ports;
};
struct PORT_RECORD {
    uint32_t name_offset;
    uint32_t name_length;
    uint8_t direction;
    uint8_t pad[3];
};
struct BPORT_RECORD {
    uint32_t atom;
    int32_t port_index;
    uint8_t direction;
    uint8_t pad[3];
};
// Carries lengths but no offsets: key and value are found by adding up the lengths of the records
// before, so the order of records and blob must match.
struct DATA_RECORD {
    uint32_t atom;
    int32_t kind;  // k_trait_kind: a node trait
    uint32_t key_length;
    uint32_t value_length;
};
// Written last, so a file whose writing stopped early lacks the end mark.
struct TRAILER {
    uint64_t body_hash;
    char end_mark[8];
};
#pragma pack(pop)

// These sizes are part of the file format, and the section offsets are computed from them. A
// changed field that alters a size breaks reading of existing files and should come with a new
// format version.
static_assert(sizeof(ATOM_RECORD) == 48 && sizeof(ITERM_RECORD) == 20 && sizeof(OTERM_RECORD) == 32);

// Path of an instance name below the root's path ("" for the root itself).
std::string relative_path(const HDB_INSTANCE_NAME* name, const std::string& root_path) {
    // With root "top", the path "top|u1|u2" becomes "u1|u2" and "top" itself becomes "".
    // "topper|x" stays whole, because the character after the prefix has to be the separator;
    // without that test it would lose part of a name.
    std::string path = name->get_short_hpath(HDB_HPATH_FORMAT_0);
    if (root_path.empty())
        return path;
    if (path == root_path)
        return {};
    if (path.size() > root_path.size() && path.compare(0, root_path.size(), root_path) == 0 &&
        path[root_path.size()] == '|')
        return path.substr(root_path.size() + 1);
    return path;
}

// Asks for huge pages on the 2 MiB-aligned interior of a fresh allocation before it is first touched.
void advise_huge(const void* data, size_t bytes) {
    constexpr uintptr_t k_huge = uintptr_t{2} << 20;
    // The start is rounded up and the end down, so advice stays inside the allocation. For 5 MiB
    // at 0x210000 the range is 0x400000 to 0x600000, one huge page; an allocation without a whole
    // aligned page gets no advice.
    auto begin = (reinterpret_cast<uintptr_t>(data) + k_huge - 1) & ~(k_huge - 1);
    auto end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(k_huge - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// Works because reserve constructs no elements: the pages are still untouched when the advice is
// given, and the elements written later land on huge pages.
template <class V>
void reserve_huge(V& v, size_t n) {
    v.reserve(n);
    advise_huge(v.data(), n * sizeof(typename V::value_type));
}

}  // namespace

// ---- storage ---------------------------------------------------------------------------------------

namespace {

constexpr size_t k_huge_page = size_t{2} << 20;
// Released large blocks kept for reuse, at most this many bytes.
constexpr size_t k_block_cache_limit = size_t{1} << 30;

// The mutex guards both fields, and bytes is kept equal to the sum of the sizes in blocks. Adding
// or removing a block must change the two under one lock.
struct BLOCK_CACHE {
    std::mutex mutex;
    std::vector<std::pair<void*, size_t>> blocks;
    size_t bytes = 0;
};
BLOCK_CACHE& block_cache() {
    static auto* cache = new BLOCK_CACHE;  // outlives every netlist destroyed at exit
    return *cache;
}

// The smallest cached mapping of at least length bytes (and not much more), or null.
std::pair<void*, size_t> take_cached_block(size_t length) {
    BLOCK_CACHE& cache = block_cache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    // An index equal to the list's size means that nothing suitable has been found yet.
    size_t best = cache.blocks.size();
    for (size_t i = 0; i < cache.blocks.size(); ++i) {
        size_t have = cache.blocks[i].second;
        // The upper limit stops a small request from tying up a huge block: a request for 5 MiB
        // accepts blocks of 5 to 12 MiB, and the smallest of those is taken.
        if (have >= length && have <= 2 * length + k_huge_page &&
            (best == cache.blocks.size() || have < cache.blocks[best].second))
            best = i;
    }
    if (best == cache.blocks.size())
        return {nullptr, 0};
    auto block = cache.blocks[best];
    cache.blocks.erase(cache.blocks.begin() + static_cast<std::ptrdiff_t>(best));
    cache.bytes -= block.second;
    return block;
}

}  // namespace

// Returns term blocks through their own function, then offers the large mappings to the cache and
// unmaps the rest. Objects placed in this storage become invalid here, so whatever points into it
// must be gone or must not touch it again.
CDB_ATOM_NETLIST::STORAGE::~STORAGE() {
    for (auto& [data, size] : term_blocks)
        give_back_term_block(data, size, keep_released);
    BLOCK_CACHE& cache = block_cache();
    for (auto& [data, size] : blocks) {
        // Mappings made by the small path of allocate are under 2 MiB and those of the large path
        // at least 4 MiB, so this size test keeps just the large ones. The lock is released before
        // munmap is reached.
        if (size > k_huge_page && keep_released) {
            std::lock_guard<std::mutex> lock(cache.mutex);
            if (cache.bytes + size <= k_block_cache_limit) {
                cache.blocks.emplace_back(data, size);
                cache.bytes += size;
                continue;
            }
        }
        munmap(data, size);
    }
}

// Hands out page-backed memory that stays owned by this storage; there is no freeing of a single
// block. Zero bytes give null. A block taken from the cache still holds old contents, so callers
// must not count on zeroed memory.
void* CDB_ATOM_NETLIST::STORAGE::allocate(size_t bytes, FRESH* fresh) {
    if (bytes == 0)
        return nullptr;
    // Rounds up to whole 4096-byte pages: 5000 bytes become 8192.
    size_t size = (bytes + 4095) & ~size_t{4095};
    if (size < k_huge_page) {
        void* data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (data == MAP_FAILED)
            throw std::bad_alloc();
        blocks.emplace_back(data, size);
        return data;
    }
    // Large blocks start on a 2 MiB boundary on huge pages: a few hundred page faults instead of
    // tens of thousands.
    auto aligned = [](void* data) {
        return reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(data) + k_huge_page - 1) &
                                       ~(uintptr_t{k_huge_page} - 1));
    };
    // Moving the start up to a 2 MiB boundary can cost nearly 2 MiB, so that much more is asked
    // for and size bytes still fit after the move. A 3 MiB request looks for a mapping of at least
    // 5 MiB.
    auto [reused, length] = take_cached_block(size + k_huge_page);
    if (reused != nullptr) {
        // The mapping's own start and length are recorded, not the aligned address given out,
        // because munmap and the cache need the whole mapping. The reused block is not entered in
        // fresh.
        blocks.emplace_back(reused, length);
        return aligned(reused);
    }
    void* data =
        mmap(nullptr, size + k_huge_page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (data == MAP_FAILED)
        throw std::bad_alloc();
    blocks.emplace_back(data, size + k_huge_page);
    char* start = aligned(data);
    // Just this path, a new large mapping, passes fresh on. The ranges noted there let the caller
    // fault the pages in later, on several threads.
    populate_huge(start, size, fresh);
    return start;
}

// ---- the writer and the reader --------------------------------------------------------------------

struct CDB_ATOM_NETLIST_IO {
    // Whether the atoms hold the same string data and traits.
    static bool same_data(const CDB_ATOM_NODE& x, const CDB_ATOM_NODE& y) {
        // Stands in for an atom without a data object, so such an atom equals one whose data
        // object is empty.
        static const CDB_ATOM_NODE::DATA k_none;
        const CDB_ATOM_NODE::DATA& a = x.m_data ? *x.m_data : k_none;
        const CDB_ATOM_NODE::DATA& b = y.m_data ? *y.m_data : k_none;
        return a.strings == b.strings && a.traits == b.traits;
    }
    static void write(const CDB_ATOM_NETLIST& netlist, std::ostream& out, const std::string& origin);
    static std::unique_ptr<CDB_ATOM_NETLIST> read(std::istream& in, const std::string& origin);
    static std::unique_ptr<CDB_ATOM_NETLIST> read_file(int fd, size_t size, const std::string& origin);
    // Checks the header read (got bytes of it) and returns the size of the body it announces.
    static uint64_t check_header(const HEADER& h, size_t got, const std::string& origin);
    // The bytes of the body the header announces (counts checked).
    static uint64_t body_size(const HEADER& h);
    // Builds the netlist from the body and trailer. The body's checksum is summed first, while fresh
    // storage is faulted in, and a mismatch is reported before any fault of the build; every index of
    // a damaged body is checked, so it builds nothing outside what the counts allow, and nothing
    // built is returned.
    static std::unique_ptr<CDB_ATOM_NETLIST> build(const HEADER& h, const BODY_SOURCE& body,
                                                   const std::string& origin);
    static void resolve_names(CDB_ATOM_NETLIST& netlist);
};

// Works in two stages: everything that the header must count is gathered first (names, data
// records, term and box totals), then the sections go out in the order that LAYOUT expects. Each
// atom's m_scratch is overwritten with its index and must stay untouched until the last section
// using it is written.
void CDB_ATOM_NETLIST_IO::write(const CDB_ATOM_NETLIST& netlist, std::ostream& out,
                                const std::string& origin) {
    const auto& nodes = netlist.m_nodes;
    std::string root_path;
    if (HDB_INSTANCE_NAME* root = netlist.get_instance_name())
        root_path = root->get_short_hpath(HDB_HPATH_FORMAT_0);

    // Names: resolved ones by path, unresolved ones as they were read.
    std::string names_blob;
    // Starts with the end of nothing, so entry i is the start and entry i + 1 the end of name i.
    // Adding "" and then "u1" gives offsets 0, 0, 2 and returns the indices 0 and 1.
    std::vector<uint32_t> name_offsets{0};
    auto add_name = [&](std::string_view path) {
        names_blob.append(path);
        name_offsets.push_back(static_cast<uint32_t>(names_blob.size()));
        return static_cast<uint32_t>(name_offsets.size() - 2);
    };
    // A name not yet resolved is written from its pending text, so a netlist read without a
    // namespace can be saved again without losing names. Equal paths are not merged: each named
    // object adds an entry.
    auto name_of = [&](const HDB_INSTANCE_NAME* name, const auto* object) -> uint32_t {
        if (name != nullptr)
            return add_name(relative_path(name, root_path));
        return netlist.m_pending != nullptr && CDB_ATOM_NETLIST::PENDING_NAMES::has(object)
                   ? add_name(netlist.m_pending->path(object))
                   : NONE;
    };

    uint64_t n_iterms = 0, n_oterms = 0, n_boxes = 0, n_box_ports = 0, n_bports = 0, box_text = 0;
    for (size_t i = 0; i < nodes.size(); ++i) {
        const CDB_ATOM_NODE* atom = nodes[i];
        // From here on the atom's index can be had from a pointer to it without a lookup table.
        atom->m_scratch = static_cast<uint32_t>(i);
        n_iterms += atom->m_n_iterms;
        n_oterms += atom->m_n_oterms;
        if (atom->is_blackbox()) {
            ++n_boxes;
            for (const auto& port : static_cast<const CDB_ATOM_BLACKBOX*>(atom)->m_ports) {
                ++n_box_ports;
                box_text += port.get_name().size();
            }
        } else if (atom->is_boundary_port()) {
            ++n_bports;
        }
    }
    // Must come before the running sums below, which are 32 bits wide: under this limit neither
    // they nor an index can wrap or reach NONE.
    if (nodes.size() >= NONE || n_iterms >= NONE || n_oterms >= NONE)
        MSG_INTERNAL_ERROR::report("netlist too large for its file format", "CDB", __FILE__, __LINE__);
    std::vector<uint32_t> iterm_base(nodes.size()), oterm_base(nodes.size());
    {
        uint32_t ni = 0, no = 0;
        for (size_t i = 0; i < nodes.size(); ++i) {
            // Index in the file of each atom's first term. Atoms with 2, 0 and 3 inputs get the
            // bases 0, 2 and 2, so slot 1 of the third atom is input term 3.
            iterm_base[i] = ni;
            oterm_base[i] = no;
            ni += nodes[i]->m_n_iterms;
            no += nodes[i]->m_n_oterms;
        }
    }
    auto index_of_atom = [&](const CDB_ATOM_NODE* atom) {
        // The m_scratch of an atom in another netlist holds a number that means nothing here and
        // would be written as a plausible but wrong link.
        if (atom->m_parent != &netlist)
            MSG_INTERNAL_ERROR::report("connection to an atom of another netlist", "CDB", __FILE__, __LINE__);
        return atom->m_scratch;
    };
    auto iterm_index = [&](const CDB_ATOM_ITERM* t) {
        return t == nullptr ? NONE : iterm_base[index_of_atom(t->m_atom)] + t->m_slot;
    };
    auto oterm_index = [&](const CDB_ATOM_OTERM* t) {
        return t == nullptr ? NONE : oterm_base[index_of_atom(t->m_atom)] + t->m_slot;
    };

    std::vector<ATOM_RECORD> atom_records(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) {
        const CDB_ATOM_NODE* atom = nodes[i];
        ATOM_RECORD& r = atom_records[i];
        // Zeroing first gives the padding bytes a fixed value, so they do not make the checksum or
        // the file vary.
        r = ATOM_RECORD{};
        r.id = atom->m_id;
        r.atom_type = atom->m_atom_type;
        r.basic_type = atom->m_basic_type;
        r.location_index = atom->m_location_index;
        r.location_element = atom->m_location_element;
        r.flags = atom->m_flags;
        // Atom names are added here in node order and output-term names in a later loop. Both
        // groups therefore have ascending indices, which lets the reader go through the name table
        // with forward-moving windows.
        r.name = name_of(atom->get_instance_name(), atom);
        r.legal_bits = atom->m_legal_bits;
        r.bits = atom->m_bits;
        r.n_iterms = atom->m_n_iterms;
        r.n_oterms = atom->m_n_oterms;
        r.kind = atom->is_blackbox()        ? KIND_BLACKBOX
                 : atom->is_boundary_port() ? KIND_BOUNDARY_PORT
                                            : KIND_PLAIN;
    }
    std::vector<DATA_RECORD> data_records;
    std::string data_blob;
    // String data are passed with an empty key and traits with their name as key. The reader uses
    // the presence of a key to cross-check the kind.
    auto add_datum = [&](uint32_t atom, int32_t kind, const std::string& key, const std::string& value) {
        if (key.size() >= NONE || value.size() >= NONE)
            MSG_INTERNAL_ERROR::report("atom datum too large for its file format", "CDB", __FILE__, __LINE__);
        data_records.push_back(
            DATA_RECORD{atom, kind, static_cast<uint32_t>(key.size()), static_cast<uint32_t>(value.size())});
        data_blob += key;
        data_blob += value;
    };
    for (size_t i = 0; i < nodes.size(); ++i) {
        const CDB_ATOM_NODE* atom = nodes[i];
        if (!atom->m_data)
            continue;
        std::map<int, const std::string*> by_kind;  // a file does not depend on hash order
        for (const auto& [kind, value] : atom->m_data->strings)
            by_kind.emplace(kind, &value);
        for (const auto& [kind, value] : by_kind)
            add_datum(static_cast<uint32_t>(i), kind, "", *value);
        for (const auto& [name, value] : atom->m_data->traits)
            add_datum(static_cast<uint32_t>(i), k_trait_kind, name, value);
    }
    // Collected before any output, because each one adds to the name table, and that table is
    // written ahead of the terms and counted in the header.
    std::vector<uint32_t> oterm_names;
    oterm_names.reserve(n_oterms);
    for (const CDB_ATOM_NODE* atom : nodes)
        for (const CDB_ATOM_OTERM* t : atom->oterms())
            oterm_names.push_back(t != nullptr ? name_of(t->get_instance_name(), t) : NONE);

    HEADER h{};
    std::memcpy(h.magic, k_magic, sizeof h.magic);
    h.version = CDB_ATOM_NETLIST_FORMAT_VERSION;
    h.header_bytes = sizeof(HEADER);
    h.n_atoms = nodes.size();
    h.n_iterms = n_iterms;
    h.n_oterms = n_oterms;
    h.n_names = name_offsets.size() - 1;
    h.names_bytes = names_blob.size();
    h.n_boxes = n_boxes;
    h.n_box_ports = n_box_ports;
    h.box_text_bytes = box_text;
    h.n_bports = n_bports;
    h.n_data = data_records.size();
    h.data_bytes = data_blob.size();
    h.modifiable = netlist.m_modifiable ? 1 : 0;
    // Has to be computed after the last header field is set.
    h.header_hash = hash_of(&h, offsetof(HEADER, header_hash));

    WRITER w(out, origin);
    // The header goes out raw, like the trailer: it carries its own checksum, and body_hash is for
    // the sections between the two.
    w.write_raw(&h, sizeof h);
    w.put_bytes(name_offsets.data(), name_offsets.size() * sizeof(uint32_t));
    w.put_bytes(names_blob.data(), names_blob.size());
    w.put_bytes(atom_records.data(), atom_records.size() * sizeof(ATOM_RECORD));
    atom_records = {};
    // The black-box port of a term, -1 for none.
    const auto port_of = [](const CDB_ATOM_NODE* atom, const auto* term) {
        return atom->is_blackbox() ? static_cast<const CDB_ATOM_BLACKBOX*>(atom)->get_index(term) : -1;
    };
    // Writes terms in node order, slot by slot, including empty slots. This must be the order from
    // which iterm_base was summed, or the links would point at other terms.
    for (const CDB_ATOM_NODE* atom : nodes) {
        for (const CDB_ATOM_ITERM* t : atom->iterms()) {
            ITERM_RECORD r{};
            if (t != nullptr) {
                r.port_type = t->m_port_type;
                r.literal = t->m_literal;
                r.marks = t->m_marks;
                r.present = 1;
                r.bb_port = port_of(atom, t);
                r.source = oterm_index(t->m_source);
                r.next_fanout = iterm_index(t->m_next_fanout);
            } else {
                r.source = r.next_fanout = NONE;
            }
            w.put(r);
        }
    }
    size_t oterm_at = 0;
    for (const CDB_ATOM_NODE* atom : nodes) {
        for (const CDB_ATOM_OTERM* t : atom->oterms()) {
            OTERM_RECORD r{};
            // oterm_names has one entry per slot, empty slots included, so the counter advances
            // for each record whether or not there is a term.
            r.name = oterm_names[oterm_at++];
            if (t != nullptr) {
                r.port_type = t->m_port_type;
                r.literal = t->m_literal;
                r.marks = t->m_marks;
                r.present = 1;
                r.bb_port = port_of(atom, t);
                r.first_fanout = iterm_index(t->m_first_fanout);
                r.last_fanout = iterm_index(t->m_last_fanout);
                r.lutmask = t->m_lutmask;
            } else {
                r.first_fanout = r.last_fanout = NONE;
            }
            w.put(r);
        }
    }
    std::string box_blob;
    uint32_t first_port = 0;
    for (const CDB_ATOM_NODE* atom : nodes) {
        if (!atom->is_blackbox())
            continue;
        const auto* box = static_cast<const CDB_ATOM_BLACKBOX*>(atom);
        // All box records precede all port records, hence the two separate loops. The second loop
        // visits the boxes in the same order, which is what makes the running first_port correct.
        w.put(BOX_RECORD{atom->m_scratch, first_port, static_cast<uint32_t>(box->m_ports.size())});
        first_port += static_cast<uint32_t>(box->m_ports.size());
    }
    for (const CDB_ATOM_NODE* atom : nodes) {
        if (!atom->is_blackbox())
            continue;
        for (const auto& port : static_cast<const CDB_ATOM_BLACKBOX*>(atom)->m_ports) {
            PORT_RECORD r{};
            // Offset of this name in the port-name blob, which is being built alongside and is
            // written once all port records are out.
            r.name_offset = static_cast<uint32_t>(box_blob.size());
            r.name_length = static_cast<uint32_t>(port.get_name().size());
            r.direction = port.get_direction();
            box_blob += port.get_name();
            w.put(r);
        }
    }
    w.put_bytes(box_blob.data(), box_blob.size());
    for (const CDB_ATOM_NODE* atom : nodes) {
        if (!atom->is_boundary_port())
            continue;
        const auto* port = static_cast<const CDB_ATOM_BOUNDARY_PORT*>(atom);
        BPORT_RECORD r{};
        r.atom = atom->m_scratch;
        r.port_index = port->m_port_index;
        r.direction = port->m_direction;
        w.put(r);
    }
    w.put_bytes(data_records.data(), data_records.size() * sizeof(DATA_RECORD));
    w.put_bytes(data_blob.data(), data_blob.size());
    TRAILER t{};
    t.body_hash = w.body_hash();
    std::memcpy(t.end_mark, k_end_mark, sizeof t.end_mark);
    w.write_raw(&t, sizeof t);
    // A stream keeps its error state, so after the flush this one test also catches a write that
    // failed earlier.
    out.flush();
    if (!out)
        pdb_raise(PDB_IO_ERRC::get(), EPDB_CANNOT_WRITE, origin);
}

// Runs its tests from the least to the most demanding, so that the error names the real cause:
// wrong kind of file, newer version, short file, damage. Returns only when all the counts can be
// used for size calculations.
uint64_t CDB_ATOM_NETLIST_IO::check_header(const HEADER& h, size_t got, const std::string& origin) {
    // With fewer than 16 bytes the version is incomplete. If the magic was read and is wrong, the
    // file is reported as foreign rather than as truncated.
    if (got < offsetof(HEADER, n_atoms)) {
        if (got >= 8 && std::memcmp(h.magic, k_magic, sizeof k_magic) != 0)
            corrupt(origin, "not an atom netlist file");
        truncated(origin);
    }
    if (std::memcmp(h.magic, k_magic, sizeof k_magic) != 0)
        corrupt(origin, "not an atom netlist file");
    // Tested before the header's size and checksum, since a later version may have changed both
    // and would otherwise be reported as damaged.
    if (h.version > CDB_ATOM_NETLIST_FORMAT_VERSION)
        pdb_raise(PDB_FORMAT_VERSION_ERRC::get(), EPDB_NEWER_FORMAT, origin, std::to_string(h.version),
                  std::to_string(CDB_ATOM_NETLIST_FORMAT_VERSION));
    if (got != sizeof h)
        truncated(origin);
    if (h.header_bytes != sizeof(HEADER) || h.header_hash != hash_of(&h, offsetof(HEADER, header_hash)))
        corrupt(origin, "damaged header");
    // With counts under 2^32 and records of at most 48 bytes, the sums in LAYOUT stay far below 64
    // bits and cannot wrap into a small body size.
    constexpr uint64_t k_limit = NONE;
    if (h.n_atoms >= k_limit || h.n_iterms >= k_limit || h.n_oterms >= k_limit || h.n_names >= k_limit ||
        h.names_bytes >= k_limit || h.n_boxes > h.n_atoms || h.n_bports > h.n_atoms ||
        h.n_box_ports >= k_limit || h.box_text_bytes >= k_limit || h.n_data >= k_limit ||
        h.data_bytes >= k_limit)
        corrupt(origin, "impossible element counts");
    return body_size(h);
}

// Loads the whole body into memory and builds from there. The buffer has to live until build
// returns, because the body source refers to it; what the netlist keeps is copied out.
std::unique_ptr<CDB_ATOM_NETLIST> CDB_ATOM_NETLIST_IO::read(std::istream& in, const std::string& origin) {
    HEADER h{};
    in.read(reinterpret_cast<char*>(&h), sizeof h);
    const uint64_t body_bytes = check_header(h, static_cast<size_t>(in.gcount()), origin);
    {
        // A short file is refused before anything is allocated.
        READER sizer(in, origin);
        sizer.require(body_bytes + sizeof(TRAILER));
    }
    CDB_ATOM_NETLIST::STORAGE buffer;
    auto* body = static_cast<char*>(buffer.allocate(body_bytes + sizeof(TRAILER)));
    in.read(body, static_cast<std::streamsize>(body_bytes + sizeof(TRAILER)));
    // The count of bytes that really arrived decides, whatever the size test before it found.
    if (static_cast<uint64_t>(in.gcount()) != body_bytes + sizeof(TRAILER))
        truncated(origin);
    if (in.peek() != std::char_traits<char>::eof())
        corrupt(origin, "bytes after the end mark");
    return build(h, BODY_SOURCE(body, origin), origin);
}

// Reads by position with pread, so the descriptor's own file offset is neither used nor moved.
std::unique_ptr<CDB_ATOM_NETLIST> CDB_ATOM_NETLIST_IO::read_file(int fd, size_t size,
                                                                 const std::string& origin) {
    HEADER h{};
    ssize_t got = ::pread(fd, &h, sizeof h, 0);
    if (got < 0)
        pdb_raise(PDB_IO_ERRC::get(), EPDB_CANNOT_READ, origin);
    const uint64_t body_bytes = check_header(h, static_cast<size_t>(got), origin);
    // The subtraction relies on the header having been read whole: a file of fewer than 120 bytes
    // has been refused above.
    if (size - sizeof h < body_bytes + sizeof(TRAILER))
        truncated(origin);
    if (size - sizeof h > body_bytes + sizeof(TRAILER))
        corrupt(origin, "bytes after the end mark");
    // Read in pieces into buffers the load reuses rather than through a mapping, whose every page
    // would fault on first use.
    return build(h, BODY_SOURCE(fd, sizeof h, origin), origin);
}

namespace {

// Where each section of a body starts, from the counts of its header.
struct LAYOUT {
    uint64_t names_at, blob_at, atoms_at, iterms_at, oterms_at, boxes_at, ports_at, box_text_at, bports_at,
        data_at, data_blob_at, end;
    explicit LAYOUT(const HEADER& h)
        : names_at(0),
          blob_at(names_at + (h.n_names + 1) * 4),
          atoms_at(blob_at + h.names_bytes),
          iterms_at(atoms_at + h.n_atoms * sizeof(ATOM_RECORD)),
          oterms_at(iterms_at + h.n_iterms * sizeof(ITERM_RECORD)),
          boxes_at(oterms_at + h.n_oterms * sizeof(OTERM_RECORD)),
          ports_at(boxes_at + h.n_boxes * sizeof(BOX_RECORD)),
          box_text_at(ports_at + h.n_box_ports * sizeof(PORT_RECORD)),
          bports_at(box_text_at + h.box_text_bytes),
          data_at(bports_at + h.n_bports * sizeof(BPORT_RECORD)),
          data_blob_at(data_at + h.n_data * sizeof(DATA_RECORD)),
          end(data_blob_at + h.data_bytes) {}
};

// Records of one section up to end, read a window at a time as a part asks for them (in ascending
// order, or the window is read again from the record asked for); in place when the body is held in
// memory.
template <class RECORD>
class RECORD_WINDOW {
  public:
    // The end is an index of records, not a byte offset. The capacity must be at least 2 for pair
    // to work from a file.
    RECORD_WINDOW(const BODY_SOURCE& body, uint64_t section_at, uint64_t end, char* buffer, size_t capacity)
        : m_body(body), m_at(section_at), m_end(end), m_buffer(buffer), m_capacity(capacity) {}
    // Record k (below end).
    RECORD operator[](uint64_t k) {
        // Unsigned arithmetic makes one test cover both sides: a k below m_first wraps to a huge
        // number and leads to a refill. Before the first access m_held is 0, which does the same.
        if (k - m_first >= m_held)
            fill(k);
        return held(k);
    }
    // Records k and k + 1 (below end).
    std::pair<RECORD, RECORD> pair(uint64_t k) {
        // Both records have to be in one window. With 0 to 1023 held, pair(1023) reads again from
        // 1023, so that 1024 is there too.
        if (k - m_first >= m_held || k + 1 - m_first >= m_held)
            fill(k);
        return {held(k), held(k + 1)};
    }

  private:
    RECORD held(uint64_t k) const {
        RECORD record;
        // Copied byte by byte because a record may start at any address.
        std::memcpy(&record, m_data + (k - m_first) * sizeof(RECORD), sizeof record);
        return record;
    }
    void fill(uint64_t k) {
        // In memory the window becomes the whole section, so this runs once and later accesses
        // need no refill.
        if (m_body.in_memory()) {
            m_first = 0;
            m_held = m_end;
            m_data = m_body.fetch(m_at, 0, nullptr);
            return;
        }
        m_first = k;
        // Clipped at the end so that a window does not read into the records of the next section.
        m_held = std::min<uint64_t>(m_capacity, m_end - k);
        m_data = m_body.fetch(m_at + k * sizeof(RECORD), m_held * sizeof(RECORD), m_buffer);
    }
    const BODY_SOURCE& m_body;
    uint64_t m_at, m_end;
    char* m_buffer;
    size_t m_capacity;
    const char* m_data = nullptr;
    uint64_t m_first = 0, m_held = 0;
};

// A thread's buffer when the body is read from a file: two pieces of the checksum, then a part's
// windows of records.
constexpr size_t k_worker_buffer = CHUNKED_CHECKSUM::PIECES::k_buffer;
// Window sizes in records. The offsets below divide one worker's buffer into an atom, an
// input-term, an output-term and two name windows, 163840 bytes together; the assertion ties a
// change here to the size of the buffer.
constexpr size_t k_atom_window = 1024, k_term_window = 2048, k_name_window = 1024;
constexpr size_t k_iterm_window_at = k_atom_window * sizeof(ATOM_RECORD);
constexpr size_t k_oterm_window_at = k_iterm_window_at + k_term_window * sizeof(ITERM_RECORD);
constexpr size_t k_name_windows_at = k_oterm_window_at + k_term_window * sizeof(OTERM_RECORD);
static_assert(k_name_windows_at + 2 * k_name_window * sizeof(uint32_t) <= k_worker_buffer);

}  // namespace

uint64_t CDB_ATOM_NETLIST_IO::body_size(const HEADER& h) {
    return LAYOUT(h).end;
}

// Goes through fixed phases: allocate, sum and count in parallel, compare checksum and totals,
// build atoms and terms in parallel, check links to empty slots, then the small sections on one
// thread. Each phase relies on what the one before has checked, so their order matters.
std::unique_ptr<CDB_ATOM_NETLIST> CDB_ATOM_NETLIST_IO::build(const HEADER& h, const BODY_SOURCE& body,
                                                             const std::string& origin) {
    using PENDING_NAMES = CDB_ATOM_NETLIST::PENDING_NAMES;
    using STORAGE = CDB_ATOM_NETLIST::STORAGE;
    const LAYOUT at(h);
    const unsigned threads = threads_for(h.n_atoms + h.n_iterms);
    // One buffer per thread when the body is read from a file (first touched by its thread).
    std::unique_ptr<char[]> buffers(body.in_memory() ? nullptr : new char[threads * k_worker_buffer]);
    // Null when the body is in memory, where records are used in place.
    const auto buffer_of = [&](unsigned worker) {
        return buffers ? buffers.get() + worker * k_worker_buffer : nullptr;
    };

    // Storage as the header sizes it (its counts fit the file): fresh blocks are faulted in while the
    // checksum is summed, the name text as it is copied in.
    auto netlist = std::make_unique<CDB_ATOM_NETLIST>();
    netlist->m_modifiable = h.modifiable != 0;
    auto& nodes = netlist->m_nodes;
    // A failure leaves null entries behind; they are dropped before the netlist is torn down.
    struct DROP_UNMADE {
        std::vector<CDB_ATOM_NODE*>& nodes;
        ~DROP_UNMADE() {
            if (std::find(nodes.begin(), nodes.end(), nullptr) != nodes.end())
                std::erase(nodes, nullptr);
        }
    } drop_unmade{nodes};
    auto pending = std::make_unique<PENDING_NAMES>();
    STORAGE::FRESH fresh, copied;
    // Uses its own list, copied, which is not turned into fault items: the pages of the name text
    // are touched when the text is copied in.
    char* const blob = pending->storage.allocate_array<char>(h.names_bytes, &copied);
    pending->blob = blob;
    // The netlist owns the blocks from the start, so the atoms placed in them do not outlive or
    // lose their memory if a later check fails.
    STORAGE& storage = *(netlist->m_storage = std::make_unique<STORAGE>());
    auto* atom_block = storage.allocate_array<CDB_ATOM_NODE>(h.n_atoms, &fresh);
    auto* iterm_block = storage.allocate_terms<CDB_ATOM_ITERM>(h.n_iterms, &fresh);
    auto* oterm_block = storage.allocate_terms<CDB_ATOM_OTERM>(h.n_oterms, &fresh);
    constexpr size_t k_huge = size_t{2} << 20;
    std::vector<std::pair<char*, size_t>> faults;  // fresh ranges cut in huge pages
    for (const auto& [start, length] : fresh)
        for (size_t offset = 0; offset < length; offset += k_huge)
            faults.emplace_back(start + offset, std::min(k_huge, length - offset));

    // Atoms are built in parts, each part's atoms with their terms; the term counts of each part are
    // summed while the checksum is, so every part knows where its terms start and every count is
    // checked before anything is placed.
    const size_t parts = size_t{threads} * 4;
    // Rounded up so the parts cover every atom. 100 atoms in 8 parts give a step of 13: seven
    // parts of 13 and a last one of 9.
    const size_t step = (h.n_atoms + parts - 1) / parts;
    // Atomic because the atoms of one part can lie in several pieces, which different workers sum
    // at the same time.
    std::vector<std::atomic<uint64_t>> counted_i(parts), counted_o(parts);
    // Recorded here instead of raised at once, so that a damaged file is reported as a checksum
    // mismatch first.
    std::atomic<bool> bad_names{false};
    // Every piece of the body as it is summed: the name table is checked, its text copied to where
    // it is kept, and the term counts of the atoms that start in the piece are added to their parts.
    const auto see_piece = [&](uint64_t offset, const char* data, size_t size) {
        const uint64_t end = offset + size;
        if (offset < at.blob_at) {
            // Whole entries: pieces start at multiples of 4 and the table at 0.
            uint32_t previous = 0;
            // Fetches the entry just before the piece, so the step from one piece to the next is
            // checked like the others.
            if (offset > at.names_at)
                body.read(offset - 4, 4, &previous);
            for (uint64_t entry = offset; entry < std::min(end, at.blob_at); entry += 4) {
                uint32_t value;
                std::memcpy(&value, data + (entry - offset), 4);
                // Rising offsets, together with the first and last entry checked later, keep each
                // name inside the blob. The length limit is the one that the packed name field has
                // to respect.
                if (value < previous || value - previous > PENDING_NAMES::k_max_length)
                    bad_names = true;
                previous = value;
            }
        }
        // Copies the overlap of this piece with the name text. Pieces do not overlap, so workers
        // write to separate ranges of the blob without a lock.
        if (const uint64_t from = std::max(offset, at.blob_at), to = std::min(end, at.atoms_at); from < to)
            std::memcpy(blob + (from - at.blob_at), data + (from - offset), to - from);
        if (end > at.atoms_at && offset < at.iterms_at) {
            constexpr size_t k_counts = offsetof(ATOM_RECORD, n_iterms);
            static_assert(offsetof(ATOM_RECORD, n_oterms) == k_counts + 2);
            const uint64_t from = std::max(offset, at.atoms_at), to = std::min(end, at.iterms_at);
            // Both bounds round up, so a record belongs to the piece in which it starts. If a
            // piece boundary lies 100 bytes into the atoms, record 2 (from byte 96) is counted by
            // the piece before and record 3 (from 144) by the next.
            const uint64_t last = (to - at.atoms_at + sizeof(ATOM_RECORD) - 1) / sizeof(ATOM_RECORD);
            uint64_t i = (from - at.atoms_at + sizeof(ATOM_RECORD) - 1) / sizeof(ATOM_RECORD);
            // Without atoms both bounds are 0 and the loop is not entered, which also keeps i /
            // step away from a step of 0.
            while (i < last) {
                const size_t part = i / step;
                const uint64_t part_last = std::min<uint64_t>(last, (part + 1) * step);
                uint64_t ni = 0, no = 0;
                for (; i < part_last; ++i) {
                    const uint64_t field = at.atoms_at + i * sizeof(ATOM_RECORD) + k_counts;
                    uint16_t counts[2];
                    // The counts sit at bytes 40 to 43 of a record, so a record starting 20 bytes
                    // before the end of the piece has them in the next one.
                    if (field + sizeof counts <= end)
                        std::memcpy(counts, data + (field - offset), sizeof counts);
                    else
                        body.read(field, sizeof counts, counts);  // a record running past the piece
                    ni += counts[0];
                    no += counts[1];
                }
                // Summed locally first, so that the shared counters are touched once per part and
                // piece rather than once per atom.
                counted_i[part] += ni;
                counted_o[part] += no;
            }
        }
    };
    CHUNKED_CHECKSUM::PIECES sums(body, at.end);
    // The longest items first, the checksum's even units last: the node list, the fresh blocks' huge
    // pages, then the pairs of chunks.
    const size_t units = sums.units();
    parallel_items(1 + faults.size() + units, threads, [&](size_t item, unsigned worker) {
        if (item == 0) {
            reserve_huge(nodes, h.n_atoms);
            // Sized in full with nulls, so that the workers can later store each atom at its own
            // index without the list moving, and unmade entries can be recognized.
            nodes.assign(h.n_atoms, nullptr);
        } else if (item <= faults.size()) {
            const auto& [start, length] = faults[item - 1];
            STORAGE::fault_in(start, length);
        } else {
            sums.sum(item - 1 - faults.size(), buffer_of(worker), see_piece);
        }
    });
    TRAILER t{};
    body.read(at.end, sizeof t, &t);
    // Nothing derived from the body has been built up to this point; the term counts and name text
    // gathered so far are used only after this test passes.
    if (std::memcmp(t.end_mark, k_end_mark, sizeof k_end_mark) != 0 || t.body_hash != sums.digest())
        corrupt(origin, "checksum mismatch");
    {
        uint32_t first = 0, last = 0;
        body.read(at.names_at, 4, &first);
        body.read(at.names_at + h.n_names * 4, 4, &last);
        // Completes the check of the table: it must start at 0 and end exactly at the size of the
        // text.
        if (bad_names || first != 0 || last != h.names_bytes)
            corrupt(origin, "name table");
    }
    std::vector<uint64_t> part_i(parts + 1), part_o(parts + 1);
    for (size_t p = 0; p < parts; ++p) {
        // Running totals: parts with 4, 0 and 7 input terms give 0, 4, 4, 11, so the third part
        // fills indices 4 to 10.
        part_i[p + 1] = part_i[p] + counted_i[p];
        part_o[p + 1] = part_o[p] + counted_o[p];
    }
    // The blocks were sized from the header's counts, so this equality is what keeps the placement
    // of terms inside them.
    if (part_i[parts] != h.n_iterms || part_o[parts] != h.n_oterms)
        corrupt(origin, "term counts");

    // Every atom keeps its terms in place, side by side in the term blocks; a half-built netlist is
    // torn down without touching them. Black boxes and boundary ports are made one by one.

    // The terms of one atom from their records; returns how many slots are empty.
    const auto make_iterms = [&](CDB_ATOM_NODE* atom, uint64_t first, uint64_t count,
                                 RECORD_WINDOW<ITERM_RECORD>& records) {
        uint64_t absent_here = 0;
        for (uint64_t k = first; k < first + count; ++k) {
            const ITERM_RECORD rec = records[k];
            // Checked before the index is turned into a pointer, and for empty slots too, which
            // must carry NONE or an index in range.
            if ((rec.source != NONE && rec.source >= h.n_oterms) ||
                (rec.next_fanout != NONE && rec.next_fanout >= h.n_iterms))
                corrupt(origin, "input term links");
            CDB_ATOM_ITERM* t = new (iterm_block + k) CDB_ATOM_ITERM;  // no atom: an empty slot
            if (!rec.present) {
                ++absent_here;
                continue;
            }
            t->m_atom = atom;
            // Stores just an address. The other term may belong to a part that is still being
            // built, so it must not be looked at here; whether it is present is checked after all
            // parts are done.
            t->m_source = rec.source != NONE ? oterm_block + rec.source : nullptr;
            t->m_next_fanout = rec.next_fanout != NONE ? iterm_block + rec.next_fanout : nullptr;
            // Checked before the 32-bit value is narrowed for the term's field.
            if (rec.port_type < 0 || rec.port_type > CDB_ATOM_MAX_PORT_TYPE)
                corrupt(origin, "input term port type");
            t->m_port_type = static_cast<uint16_t>(rec.port_type);
            t->m_literal = rec.literal;
            // Position within the atom. Counts are 16 bits wide in the atom record, so it fits.
            t->m_slot = static_cast<uint16_t>(k - first);
            t->m_marks = rec.marks;
        }
        return absent_here;
    };
    // The name field of name index i (checked against the count before). The table was checked as
    // it was summed; a file changed since then must still not name text outside the blob.
    const auto name_bits = [&](RECORD_WINDOW<uint32_t>& offsets, uint32_t i) {
        // A name's end is the start of the next entry, so two neighbouring offsets are needed; the
        // table has one entry more than there are names.
        const auto [from, to] = offsets.pair(i);
        if (to < from || to > h.names_bytes || to - from > PENDING_NAMES::k_max_length)
            corrupt(origin, "name table");
        return PENDING_NAMES::bits_of(from, to - from);
    };
    // Works like make_iterms and also counts the named terms, which later decides whether the name
    // text is kept.
    const auto make_oterms = [&](CDB_ATOM_NODE* atom, uint64_t first, uint64_t count,
                                 RECORD_WINDOW<OTERM_RECORD>& records, RECORD_WINDOW<uint32_t>& names,
                                 uint64_t& named_here) {
        uint64_t absent_here = 0;
        for (uint64_t k = first; k < first + count; ++k) {
            const OTERM_RECORD rec = records[k];
            if ((rec.first_fanout != NONE && rec.first_fanout >= h.n_iterms) ||
                (rec.last_fanout != NONE && rec.last_fanout >= h.n_iterms) ||
                (rec.name != NONE && rec.name >= h.n_names))
                corrupt(origin, "output term links");
            CDB_ATOM_OTERM* t = new (oterm_block + k) CDB_ATOM_OTERM;  // no atom: an empty slot
            if (!rec.present) {
                ++absent_here;
                continue;
            }
            t->m_atom = atom;
            if (rec.name != NONE) {
                t->m_name_bits = name_bits(names, rec.name);
                ++named_here;
            }
            t->m_first_fanout = rec.first_fanout != NONE ? iterm_block + rec.first_fanout : nullptr;
            t->m_last_fanout = rec.last_fanout != NONE ? iterm_block + rec.last_fanout : nullptr;
            t->m_lutmask = rec.lutmask;
            if (rec.port_type < 0 || rec.port_type > CDB_ATOM_MAX_PORT_TYPE)
                corrupt(origin, "output term port type");
            t->m_port_type = static_cast<uint16_t>(rec.port_type);
            t->m_literal = rec.literal;
            t->m_slot = static_cast<uint16_t>(k - first);
            t->m_marks = rec.marks;
        }
        return absent_here;
    };
    std::atomic<uint64_t> boundary_ports{0}, named{0}, absent{0};  // absent: terms of empty slots
    // The parts own separate ranges of atoms and terms, so workers write without locks. A worker's
    // buffer now serves its windows, the checksum phase being over.
    parallel_worker_ranges(parts, threads, [&](size_t begin, size_t end, unsigned worker) {
        char* buffer = buffer_of(worker);
        const auto window = [&](size_t offset) { return buffer != nullptr ? buffer + offset : nullptr; };
        for (size_t p = begin; p < end; ++p) {
            // Clipped because rounding can leave parts at the end empty: 10 atoms in 8 parts give
            // a step of 2, and parts 5 to 7 start and end at 10.
            const size_t first = std::min<size_t>(h.n_atoms, p * step);
            const size_t last = std::min<size_t>(h.n_atoms, (p + 1) * step);
            // The atoms' names and their output terms' names each run in ascending order in files
            // this library writes: a window for each.
            RECORD_WINDOW<ATOM_RECORD> atom_records(body, at.atoms_at, last, window(0), k_atom_window);
            RECORD_WINDOW<ITERM_RECORD> iterm_records(body, at.iterms_at, part_i[p + 1],
                                                      window(k_iterm_window_at), k_term_window);
            RECORD_WINDOW<OTERM_RECORD> oterm_records(body, at.oterms_at, part_o[p + 1],
                                                      window(k_oterm_window_at), k_term_window);
            RECORD_WINDOW<uint32_t> atom_names(body, at.names_at, h.n_names + 1, window(k_name_windows_at),
                                               k_name_window);
            RECORD_WINDOW<uint32_t> term_names(body, at.names_at, h.n_names + 1,
                                               window(k_name_windows_at + k_name_window * 4), k_name_window);
            uint64_t ports = 0, named_here = 0, absent_here = 0;
            uint64_t ni = part_i[p], no = part_o[p];
            for (size_t i = first; i < last; ++i) {
                const ATOM_RECORD a = atom_records[i];
                auto type = static_cast<CDB_ATOM_TYPE>(a.atom_type);
                auto basic = static_cast<CDB_ATOM_BASIC_TYPE>(a.basic_type);
                // A mismatch would make later code cast a plain node to a black box or boundary
                // port, so the kind must agree with the basic type in both directions.
                if ((a.kind == KIND_BLACKBOX) != (basic == CDB_ATOM_BASIC_TYPE_BLACKBOX) ||
                    (a.kind == KIND_BOUNDARY_PORT) != (basic == CDB_ATOM_BASIC_TYPE_BOUNDARY_PORT) ||
                    a.kind > KIND_BOUNDARY_PORT)
                    corrupt(origin, "atom kind");
                if (a.name != NONE && a.name >= h.n_names)
                    corrupt(origin, "atom name index");
                // Counted as the checksum was summed: a file changed since then is refused.
                if (a.n_iterms > part_i[p + 1] - ni || a.n_oterms > part_o[p + 1] - no)
                    corrupt(origin, "term counts");
                CDB_ATOM_NODE* atom;
                if (a.kind == KIND_BLACKBOX) {
                    atom = new CDB_ATOM_BLACKBOX(a.id);
                } else if (a.kind == KIND_BOUNDARY_PORT) {
                    // Direction and index are placeholders until the boundary-port record is
                    // applied; the index -1 marks a port that has not had its record yet.
                    atom = new CDB_ATOM_BOUNDARY_PORT(CDB_PORT_INPUT, -1, a.id);
                } else {
                    atom = new (atom_block + i) CDB_ATOM_NODE(type, basic, a.id);
                    // The atom lies in the netlist's atom block and is not a heap object of its
                    // own, unlike the two classes created with new above.
                    atom->m_heap = 0;
                }
                // Set for all three classes, since the constructors of the black box and the
                // boundary port are not given the type from the record.
                atom->m_atom_type = type;
                atom->m_location_index = a.location_index;
                atom->m_location_element = a.location_element;
                atom->m_flags = a.flags;
                atom->m_legal_bits = a.legal_bits;
                atom->m_bits = a.bits;
                atom->m_parent = netlist.get();
                // Changes the meaning of the two slot fields below: they then hold the address of
                // the first term itself, not of an array of term pointers, which is why the casts
                // are needed.
                atom->m_heap |= CDB_ATOM_NODE::TERMS_IN_PLACE;
                atom->m_iterm_slots = reinterpret_cast<CDB_ATOM_ITERM**>(iterm_block + ni);
                atom->m_n_iterms = a.n_iterms;
                atom->m_oterm_slots = reinterpret_cast<CDB_ATOM_OTERM**>(oterm_block + no);
                atom->m_n_oterms = a.n_oterms;
                // The atom enters the list before its name and terms are read, as those steps can
                // fail; from here on the netlist cleans it up.
                nodes[i] = atom;
                if (a.name != NONE)
                    atom->m_name_bits = name_bits(atom_names, a.name);
                ports += a.kind == KIND_BOUNDARY_PORT ? 1 : 0;
                named_here += a.name != NONE ? 1 : 0;
                absent_here += make_iterms(atom, ni, a.n_iterms, iterm_records);
                absent_here += make_oterms(atom, no, a.n_oterms, oterm_records, term_names, named_here);
                ni += a.n_iterms;
                no += a.n_oterms;
            }
            // A part must use up exactly the terms counted for it, or a gap of unconstructed terms
            // would remain before the next part.
            if (ni != part_i[p + 1] || no != part_o[p + 1])
                corrupt(origin, "term counts");
            boundary_ports += ports;
            named += named_here;
            absent += absent_here;
        }
    });
    // Each boundary-port record is later accepted for a port without one only, so equal numbers
    // mean that no boundary port is left with its placeholder index.
    if (boundary_ports != h.n_bports)
        corrupt(origin, "boundary port without its record");

    // A link may only name a term that exists (checked only when a slot is empty).
    parallel_ranges(absent > 0 ? h.n_iterms : 0, threads, [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            const CDB_ATOM_ITERM* t = iterm_block + i;
            if (t->m_atom != nullptr &&
                ((t->m_source != nullptr && t->m_source->m_atom == nullptr) ||
                 (t->m_next_fanout != nullptr && t->m_next_fanout->m_atom == nullptr)))
                corrupt(origin, "link to an empty term slot");
        }
    });
    parallel_ranges(absent > 0 ? h.n_oterms : 0, threads, [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            const CDB_ATOM_OTERM* t = oterm_block + i;
            if (t->m_atom != nullptr &&
                ((t->m_first_fanout != nullptr && t->m_first_fanout->m_atom == nullptr) ||
                 (t->m_last_fanout != nullptr && t->m_last_fanout->m_atom == nullptr)))
                corrupt(origin, "link to an empty term slot");
        }
    });

    // The small sections: in place when the body is held in memory, else read into staging.
    const auto section = [&](uint64_t offset, uint64_t size, std::vector<char>& staging) {
        staging.resize(body.in_memory() ? 0 : size);
        return body.fetch(offset, size, staging.data());
    };
    std::vector<char> staging;

    // Black boxes and their ports.
    std::vector<BOX_RECORD> boxes(h.n_boxes);
    body.read(at.boxes_at, boxes.size() * sizeof(BOX_RECORD), boxes.data());
    std::vector<PORT_RECORD> ports(h.n_box_ports);
    body.read(at.ports_at, ports.size() * sizeof(PORT_RECORD), ports.data());
    std::string box_blob(h.box_text_bytes, '\0');
    body.read(at.box_text_at, box_blob.size(), box_blob.data());
    for (const BOX_RECORD& b : boxes) {
        // Compares by subtraction, since an addition could wrap: with 5 ports, first_port 4 and
        // n_ports 0xffffffff add up to 3 in 32 bits, while 5 - 4 = 1 exposes the bad count.
        if (b.atom >= nodes.size() || !nodes[b.atom]->is_blackbox() || b.first_port > ports.size() ||
            b.n_ports > ports.size() - b.first_port)
            corrupt(origin, "black-box record");
        auto* box = static_cast<CDB_ATOM_BLACKBOX*>(nodes[b.atom]);
        // A box that already has ports has had its record, so a second one for it is refused.
        if (!box->m_ports.empty() || !box->m_port_iterms.empty())
            corrupt(origin, "black-box record");
        for (uint32_t i = 0; i < b.n_ports; ++i) {
            const PORT_RECORD& p = ports[b.first_port + i];
            if (p.name_offset > box_blob.size() || p.name_length > box_blob.size() - p.name_offset ||
                p.direction < CDB_PORT_INPUT || p.direction > CDB_PORT_BIDIR)
                corrupt(origin, "black-box port");
            box->m_ports.emplace_back(box_blob.substr(p.name_offset, p.name_length),
                                      static_cast<CDB_PORT_DIRECTION>(p.direction));
        }
        // Filled by port number below; a port to which no term refers keeps null in the list.
        box->m_port_iterms.assign(b.n_ports, nullptr);
        box->m_port_oterms.assign(b.n_ports, nullptr);
        // The port of each term, from its record.
        const auto link_ports = [&](auto record_type, uint64_t records_at, uint64_t base, auto terms,
                                    auto& port_terms, std::vector<int32_t>& term_ports) {
            using RECORD = decltype(record_type);
            const char* records =
                section(records_at + base * sizeof(RECORD), terms.size() * sizeof(RECORD), staging);
            term_ports.assign(terms.size(), -1);
            for (size_t slot = 0; slot < terms.size(); ++slot) {
                RECORD record;
                std::memcpy(&record, records + slot * sizeof(RECORD), sizeof record);
                const int32_t port = record.bb_port;
                if (terms[slot] == nullptr || port < 0)
                    continue;
                if (static_cast<uint32_t>(port) >= b.n_ports)
                    corrupt(origin, "black-box port index");
                term_ports[slot] = port;
                port_terms[port] = terms[slot];
            }
        };
        // The slot field holds the address of the box's first term, so its distance from the
        // block's start is the index of the first record to read.
        const auto first_iterm = reinterpret_cast<CDB_ATOM_ITERM*>(box->m_iterm_slots) - iterm_block;
        const auto first_oterm = reinterpret_cast<CDB_ATOM_OTERM*>(box->m_oterm_slots) - oterm_block;
        link_ports(ITERM_RECORD{}, at.iterms_at, static_cast<uint64_t>(first_iterm), box->iterms(),
                   box->m_port_iterms, box->m_iterm_ports);
        link_ports(OTERM_RECORD{}, at.oterms_at, static_cast<uint64_t>(first_oterm), box->oterms(),
                   box->m_port_oterms, box->m_oterm_ports);
    }
    const char* bport_records = section(at.bports_at, h.n_bports * sizeof(BPORT_RECORD), staging);
    for (uint64_t i = 0; i < h.n_bports; ++i) {
        BPORT_RECORD b;
        std::memcpy(&b, bport_records + i * sizeof b, sizeof b);
        // NONE >> 8 is 16777215. m_ports_by_index is indexed by this number, so the limit bounds
        // how large an index a file can ask for.
        if (b.atom >= nodes.size() || !nodes[b.atom]->is_boundary_port() || b.port_index < 0 ||
            b.port_index >= static_cast<int32_t>(NONE >> 8) || b.direction < CDB_PORT_INPUT ||
            b.direction > CDB_PORT_BIDIR)
            corrupt(origin, "boundary-port record");
        auto* port = static_cast<CDB_ATOM_BOUNDARY_PORT*>(nodes[b.atom]);
        if (port->m_port_index != -1)
            corrupt(origin, "boundary-port record");
        // Tested before the port is entered, so that a second port cannot displace the first one
        // at the same index.
        if (static_cast<size_t>(b.port_index) < netlist->m_ports_by_index.size() &&
            netlist->m_ports_by_index[b.port_index] != nullptr)
            corrupt(origin, "boundary port index used twice");
        // Index and direction are set before the netlist is told, so that it is given a finished
        // port.
        port->m_port_index = b.port_index;
        port->m_direction = static_cast<CDB_PORT_DIRECTION>(b.direction);
        netlist->note_boundary_port(port);
    }

    // Records and blob are contiguous.
    const char* data_records = section(at.data_at, at.end - at.data_at, staging);
    const char* data_blob = data_records + (at.data_blob_at - at.data_at);
    uint64_t data_used = 0;
    for (uint64_t i = 0; i < h.n_data; ++i) {
        DATA_RECORD d;
        std::memcpy(&d, data_records + i * sizeof d, sizeof d);
        // Added in 64 bits, as two 32-bit lengths can exceed 32 bits together.
        const uint64_t length = uint64_t{d.key_length} + d.value_length;
        // data_used stays at or below data_bytes because of this very test, so the subtraction
        // cannot wrap. The key must be present for a trait and absent for string data.
        if (d.atom >= nodes.size() || length > h.data_bytes - data_used ||
            (d.kind == k_trait_kind) != (d.key_length != 0) || (d.kind < 0 && d.kind != k_trait_kind))
            corrupt(origin, "atom data record");
        const std::string key(data_blob + data_used, d.key_length);
        std::string value(data_blob + data_used + d.key_length, d.value_length);
        data_used += length;
        CDB_ATOM_NODE* atom = nodes[d.atom];
        if (d.kind == k_trait_kind) {
            atom->set_trait(key, value);
            continue;
        }
        if (!atom->m_data)
            atom->m_data = std::make_unique<CDB_ATOM_NODE::DATA>();
        atom->m_data->strings[d.kind] = std::move(value);
    }
    // Text left over means that the lengths and the blob do not belong together.
    if (data_used != h.data_bytes)
        corrupt(origin, "atom data record");

    // Moving the pointer leaves the text where it is, so the offsets packed into the name fields
    // remain good. Without a named object the text is dropped.
    if (named > 0)
        netlist->m_pending = std::move(pending);
    return netlist;
}

// ---- instance names --------------------------------------------------------------------------------

void CDB_ATOM_NETLIST_IO::resolve_names(CDB_ATOM_NETLIST& netlist) {
    // Without a namespace the names stay pending, and a later call with one can still resolve
    // them.
    if (netlist.m_pending == nullptr || netlist.m_namespace == nullptr)
        return;
    using PENDING_NAMES = CDB_ATOM_NETLIST::PENDING_NAMES;
    const PENDING_NAMES& pending = *netlist.m_pending;
    HDB_INSTANCE_NAME* root = netlist.m_namespace->get_root();
    // Children of each parent by name, filled on first use, and the parents resolved so far by path
    // (keys view the names' texts and the pending paths, which outlive both maps).
    std::unordered_map<const HDB_INSTANCE_NAME*, std::unordered_map<std::string_view, HDB_INSTANCE_NAME*>>
        children;
    std::unordered_map<std::string_view, HDB_INSTANCE_NAME*> parents;
    // Finds a child by name or creates it. The first visit to a parent indexes all its children,
    // so many lookups under one parent do not each scan the list; a created child is entered as
    // well and found the next time.
    auto child = [&](HDB_INSTANCE_NAME* parent, std::string_view name) {
        auto [it, fresh] = children.try_emplace(parent);
        if (fresh) {
            it->second.reserve(parent->children().size());
            for (HDB_INSTANCE_NAME* c : parent->children())
                it->second.emplace(c->get_name(), c);
        }
        auto found = it->second.find(name);
        if (found != it->second.end())
            return found->second;
        HDB_INSTANCE_NAME* made = parent->create_child(std::string(name));
        it->second.emplace(made->get_name(), made);
        return made;
    };
    // Up the path to the nearest parent resolved before (or the root), then down making each level:
    // no recursion, however deep the path.
    std::vector<size_t> ends;  // ends of the levels below that parent, deepest first
    // First "a|b|c": "a|b" and "a" are unknown, so ends holds 5 and 3 and "a" is looked up under
    // the root; then "b" and "c" are made below it, with "a" and "a|b" noted in parents. A
    // following "a|b|d" starts directly at "a|b".
    const auto resolve = [&](std::string_view path) -> HDB_INSTANCE_NAME* {
        // An empty path is the root itself, as relative_path writes it.
        if (path.empty())
            return root;
        ends.clear();
        size_t end = path.size();
        HDB_INSTANCE_NAME* name = nullptr;
        for (;;) {
            const size_t bar = path.substr(0, end).rfind('|');
            if (bar == std::string_view::npos) {
                name = child(root, path.substr(0, end));
                break;
            }
            const std::string_view upper = path.substr(0, bar);
            auto found = parents.find(upper);
            HDB_INSTANCE_NAME* parent = upper.empty()            ? root
                                        : found != parents.end() ? found->second
                                                                 : nullptr;
            if (parent != nullptr) {
                name = child(parent, path.substr(bar + 1, end - bar - 1));
                break;
            }
            ends.push_back(end);
            end = bar;
        }
        for (; !ends.empty(); ends.pop_back()) {
            // Entered just before descending, so parents holds the paths that really have
            // something below them; the full path is not entered.
            parents.emplace(path.substr(0, end), name);
            name = child(name, path.substr(end + 1, ends.back() - end - 1));
            end = ends.back();
        }
        return name;
    };
    for (CDB_ATOM_NODE* atom : netlist.m_nodes)
        if (PENDING_NAMES::has(atom))
            atom->m_name = resolve(pending.path(atom));
    for (CDB_ATOM_NODE* atom : netlist.m_nodes)
        for (CDB_ATOM_OTERM* term : atom->oterms())
            if (term != nullptr && PENDING_NAMES::has(term))
                term->m_name = resolve(pending.path(term));
    // Comes after both loops, because path() and the keys of parents refer to the text released
    // here.
    netlist.m_pending.reset();
}

// This is the step that turns the path text of a loaded netlist into instances, and it can add
// missing instances to the namespace. Passing null stores null and leaves pending names as they
// are.
void CDB_ATOM_NETLIST::set_namespace(HDB_NAMESPACE* ns) {
    m_namespace = ns;
    CDB_ATOM_NETLIST_IO::resolve_names(*this);
}

// Returns an empty text both for an atom without a pending name and for one named as the root, so
// the result alone does not tell the two apart.
std::string CDB_ATOM_NETLIST::get_unresolved_name(const CDB_ATOM_NODE* atom) const {
    return m_pending != nullptr && PENDING_NAMES::has(atom) ? std::string(m_pending->path(atom))
                                                            : std::string();
}

// ---- the model -------------------------------------------------------------------------------------

const std::string CDB_ATOM_KDB_MODEL::s_model_type_string = "netlist";

// A null argument is replaced by an empty netlist, so a new model has a netlist in either case.
CDB_ATOM_KDB_MODEL::CDB_ATOM_KDB_MODEL(const KDB_PATH& path, std::unique_ptr<CDB_ATOM_NETLIST> netlist)
    : KDB_MODEL(path, s_model_type_string),
      m_netlist(netlist != nullptr ? std::move(netlist) : std::make_unique<CDB_ATOM_NETLIST>()) {}

CDB_ATOM_KDB_MODEL::~CDB_ATOM_KDB_MODEL() = default;

std::string CDB_ATOM_NETLIST::get_unresolved_name(const CDB_ATOM_OTERM* term) const {
    return m_pending != nullptr && PENDING_NAMES::has(term) ? std::string(m_pending->path(term))
                                                            : std::string();
}

// ---- entry points ----------------------------------------------------------------------------------

void cdb_write_atom_netlist(const CDB_ATOM_NETLIST& netlist, std::ostream& out, const std::string& origin) {
    CDB_ATOM_NETLIST_IO::write(netlist, out, origin);
}

std::unique_ptr<CDB_ATOM_NETLIST> cdb_read_atom_netlist(std::istream& in, const std::string& origin) {
    return CDB_ATOM_NETLIST_IO::read(in, origin);
}

// commit is reached only if writing did not raise an error. A failed write leaves the function
// earlier, without committing the output.
void cdb_write_atom_netlist_file(const CDB_ATOM_NETLIST& netlist, const std::string& filename) {
    FIO_OUTPUT_FILE out(filename);
    if (!out.open())
        pdb_raise(PDB_IO_ERRC::get(), EPDB_CANNOT_WRITE, filename);
    cdb_write_atom_netlist(netlist, out.stream(), filename);
    if (!out.commit())
        pdb_raise(PDB_IO_ERRC::get(), EPDB_CANNOT_WRITE, filename);
}

// The descriptor belongs to input, which must stay open until read_file returns, as the body is
// read through it during the build.
std::unique_ptr<CDB_ATOM_NETLIST> cdb_read_atom_netlist_file(const std::string& filename) {
    FIO_INPUT_FILE input(filename);
    if (!input.open())
        pdb_raise(PDB_INVALID_PATH_ERRC::get(), EPDB_FILE_NOT_FOUND, filename);
    const int fd = input.descriptor();
    size_t size = static_cast<size_t>(input.size());
    if (size == 0)
        truncated(filename);
    return CDB_ATOM_NETLIST_IO::read_file(fd, size, filename);
}

// ---- comparison ------------------------------------------------------------------------------------

namespace {

// Gives the same text for a resolved name and for a pending one, both relative to the root. A
// netlist can therefore be compared with its reloaded copy before that has a namespace.
template <class T>
std::string name_text(const CDB_ATOM_NETLIST& netlist, const T* object) {
    if (object->get_instance_name() == nullptr)
        return netlist.get_unresolved_name(object);
    std::string root;
    if (HDB_INSTANCE_NAME* r = netlist.get_instance_name())
        root = r->get_short_hpath(HDB_HPATH_FORMAT_0);
    return relative_path(object->get_instance_name(), root);
}

// Pointers of two netlists cannot be compared, so a term is described by its atom's position and
// its port index. Null gives -1, -1, and an atom outside the netlist gives -2 as its position.
template <class T>
std::pair<long, long> term_position(const T* term,
                                    const std::unordered_map<const CDB_ATOM_NODE*, long>& index) {
    if (term == nullptr)
        return {-1, -1};
    auto it = index.find(term->get_atom());
    return {it != index.end() ? it->second : -2, term->get_port_index()};
}

}  // namespace

// Compares by position, so the same atoms in another order count as different. It stops at the
// first difference and describes it in difference, which may be null.
bool cdb_atom_netlists_equal(const CDB_ATOM_NETLIST& a, const CDB_ATOM_NETLIST& b, std::string* difference) {
    auto differ = [difference](const std::string& what) {
        if (difference != nullptr)
            *difference = what;
        return false;
    };
    const auto& na = a.local_nodes();
    const auto& nb = b.local_nodes();
    if (na.size() != nb.size())
        return differ("atom count " + std::to_string(na.size()) + " vs " + std::to_string(nb.size()));
    if (a.is_modifiable() != b.is_modifiable())
        return differ("modifiable flag");
    // Built only after the sizes were found equal, since one loop fills both maps.
    std::unordered_map<const CDB_ATOM_NODE*, long> ia, ib;
    for (size_t i = 0; i < na.size(); ++i) {
        ia[na[i]] = static_cast<long>(i);
        ib[nb[i]] = static_cast<long>(i);
    }
    for (size_t i = 0; i < na.size(); ++i) {
        const CDB_ATOM_NODE* x = na[i];
        const CDB_ATOM_NODE* y = nb[i];
        std::string at = "atom " + std::to_string(i) + ": ";
        if (x->get_id() != y->get_id() || x->get_atom_type() != y->get_atom_type() ||
            x->get_node_type() != y->get_node_type())
            return differ(at + "id or type");
        if (x->get_location_index() != y->get_location_index() ||
            x->get_location_element() != y->get_location_element())
            return differ(at + "location");
        if (x->get_legal_bits() != y->get_legal_bits() || x->get_bits() != y->get_bits() ||
            x->get_flags() != y->get_flags())
            return differ(at + "bits or flags");
        if (!CDB_ATOM_NETLIST_IO::same_data(*x, *y))
            return differ(at + "string data or traits");
        if (name_text(a, x) != name_text(b, y))
            return differ(at + "name \"" + name_text(a, x) + "\" vs \"" + name_text(b, y) + "\"");
        if (x->iterms().size() != y->iterms().size() || x->oterms().size() != y->oterms().size())
            return differ(at + "term slots");
        for (size_t s = 0; s < x->iterms().size(); ++s) {
            const CDB_ATOM_ITERM* p = x->iterms()[s];
            const CDB_ATOM_ITERM* q = y->iterms()[s];
            // An empty slot must match an empty slot; after this test a null p means that q is
            // null too.
            if ((p == nullptr) != (q == nullptr))
                return differ(at + "input slot " + std::to_string(s));
            if (p == nullptr)
                continue;
            if (p->get_port_type() != q->get_port_type() ||
                p->get_literal_index() != q->get_literal_index() || p->get_marks() != q->get_marks() ||
                term_position(p->get_source(), ia) != term_position(q->get_source(), ib) ||
                term_position(p->get_next_fanout(), ia) != term_position(q->get_next_fanout(), ib))
                return differ(at + "input term " + std::to_string(s));
            // y is cast because of a test on x, which holds since the types of the two were
            // compared above.
            if (x->is_blackbox() && static_cast<const CDB_ATOM_BLACKBOX*>(x)->get_index(p) !=
                                        static_cast<const CDB_ATOM_BLACKBOX*>(y)->get_index(q))
                return differ(at + "black-box port of input term " + std::to_string(s));
        }
        for (size_t s = 0; s < x->oterms().size(); ++s) {
            const CDB_ATOM_OTERM* p = x->oterms()[s];
            const CDB_ATOM_OTERM* q = y->oterms()[s];
            if ((p == nullptr) != (q == nullptr))
                return differ(at + "output slot " + std::to_string(s));
            if (p == nullptr)
                continue;
            if (p->get_port_type() != q->get_port_type() ||
                p->get_literal_index() != q->get_literal_index() || p->get_marks() != q->get_marks() ||
                p->get_lutmask() != q->get_lutmask() ||
                term_position(p->get_first_fanout(), ia) != term_position(q->get_first_fanout(), ib) ||
                name_text(a, p) != name_text(b, q))
                return differ(at + "output term " + std::to_string(s));
            if (x->is_blackbox() && static_cast<const CDB_ATOM_BLACKBOX*>(x)->get_index(p) !=
                                        static_cast<const CDB_ATOM_BLACKBOX*>(y)->get_index(q))
                return differ(at + "black-box port of output term " + std::to_string(s));
        }
        if (x->is_blackbox()) {
            const auto* bx = static_cast<const CDB_ATOM_BLACKBOX*>(x);
            const auto* by = static_cast<const CDB_ATOM_BLACKBOX*>(y);
            if (bx->get_num_ports() != by->get_num_ports())
                return differ(at + "black-box port count");
            for (size_t p = 0; p < bx->get_num_ports(); ++p) {
                const auto* px = bx->get_port_by_index(static_cast<int>(p));
                const auto* py = by->get_port_by_index(static_cast<int>(p));
                if (px->get_name() != py->get_name() || px->get_direction() != py->get_direction())
                    return differ(at + "black-box port " + std::to_string(p));
            }
        }
        if (x->is_boundary_port()) {
            const auto* px = static_cast<const CDB_ATOM_BOUNDARY_PORT*>(x);
            const auto* py = static_cast<const CDB_ATOM_BOUNDARY_PORT*>(y);
            if (px->get_port_index() != py->get_port_index() || px->get_direction() != py->get_direction())
                return differ(at + "boundary port");
        }
    }
    return true;
}
