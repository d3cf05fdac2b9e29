// Archive library: persistent archives of serialised objects.
//
// Stand-in model. An archive (PDB_ARCHIVE) is a base name on disk; it holds segments, one file each,
// named by PDB_BASE_SEGMENT::filename: the base name, "." and the segment name when there is one,
// "." and the segment kind's extension ("cdbx" for CDB segments, "ddbx" for DDB segments). A segment
// holds named records; pdb_write_ptr/pdb_read_ptr store one object under the record name "ptr",
// serialised by a hook of the payload type (PDB_SERIALIZER<T>, or any writer/reader pair).
//
// Every segment file is a frame (pdb_write_frame): magic, format version, kind, payload length and
// CRC-32 of the payload. Reading refuses a frame of a newer format version, a truncated frame and a
// frame whose length or checksum does not match, each with an error that names the file; reads
// change nothing on disk. A compressed record whose declared size is larger than an archive entry may
// be, or than its stored bytes can inflate to, is corrupted before any memory is taken for it.
// pdb_write_ptr writes the segment file completely before it returns, so an error raised later (while
// closing) does not lose the record.
//
// Errors are KORVANE_EXCEPTIONs with a PDB_ERRC category:
//   PDB_INVALID_PATH_ERRC    file or record missing, or a name that cannot be a file
//   PDB_FORMAT_VERSION_ERRC  written by a newer format version
//   PDB_CORRUPT_ERRC         truncated or corrupted content
//   PDB_IO_ERRC              the operating system refused a read or write
// Tests can make the next open, read, write or close fail with a chosen category (pdb_inject_fault).
//
// Virtual objects (PDB_VIRTUAL_OBJECT) are archived through their class's thunk (PDB_THUNK_INFO),
// registered by class id when the library that defines the class is loaded. Their byte encoding, all
// little-endian as the machine writes it:
//   object      u32 class id, u32 begin mark, the members, u32 end mark
//   collection  u32 count, u32 begin mark, the elements, u32 end mark
//   text        u32 length, the characters (no terminator)
//   64-bit block the values as they lie in memory
//   symbol      i32 namespace number, then its text as a text (no NUL); only symbols of the fixed namespaces
//               (below KSYM::FIRST_NAMED_NAMESPACE) and the null symbol (namespace -1, empty text) are
//               archived, since named namespaces are numbered per process.
// A count of PDB_MAX_COLLECTION_SIZE or more, or one the bytes left in the record cannot hold, is read
// as PDB_CORRUPT_ERRC: no storage is reserved before the count is known to fit. Writing a collection of
// more than UINT_MAX elements ("stsize <= UINT_MAX") or of PDB_MAX_COLLECTION_SIZE or more ("size <
// PDB_MAX_COLLECTION_SIZE") is an internal error (tag "PDB").
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "core_err.h"
#include "core_ksym.h"

// ---- error categories ----
class PDB_ERRC : public KORVANE_ERRC {
  public:
    static const PDB_ERRC& get();
    const char* name() const override { return "PDB_ERRC"; }

  protected:
    PDB_ERRC() = default;
};
class PDB_INVALID_PATH_ERRC : public PDB_ERRC {
  public:
    static const PDB_INVALID_PATH_ERRC& get();
    const char* name() const override { return "PDB_INVALID_PATH_ERRC"; }
};
class PDB_FORMAT_VERSION_ERRC : public PDB_ERRC {
  public:
    static const PDB_FORMAT_VERSION_ERRC& get();
    const char* name() const override { return "PDB_FORMAT_VERSION_ERRC"; }
};
class PDB_CORRUPT_ERRC : public PDB_ERRC {
  public:
    static const PDB_CORRUPT_ERRC& get();
    const char* name() const override { return "PDB_CORRUPT_ERRC"; }
};
class PDB_IO_ERRC : public PDB_ERRC {
  public:
    static const PDB_IO_ERRC& get();
    const char* name() const override { return "PDB_IO_ERRC"; }
};

// Message IDs of the archive errors (posted by callers through the error's message).
enum PDB_MSG_ID : unsigned {
    EPDB_FILE_NOT_FOUND = 13501,
    EPDB_RECORD_NOT_FOUND = 13502,
    EPDB_NEWER_FORMAT = 13503,
    EPDB_FILE_TRUNCATED = 13504,
    EPDB_FILE_CORRUPTED = 13505,
    EPDB_CANNOT_READ = 13506,
    EPDB_CANNOT_WRITE = 13507,
    EPDB_INVALID_NAME = 13508,
    EPDB_INJECTED_FAULT = 13509,
};

// Raises a KORVANE_EXCEPTION of the category with message id, filled with up to three texts.
[[noreturn]] void pdb_raise(const PDB_ERRC& category, PDB_MSG_ID id, const std::string& arg1,
                            const std::string& arg2 = {}, const std::string& arg3 = {});

// ---- whole-file frames ----
// Writes payload as a frame of the given kind and format version (the file is replaced).
void pdb_write_frame(const std::string& filename, const std::string& kind, unsigned format_version,
                     const std::string& payload);
// Reads a frame's payload. A missing file is PDB_INVALID_PATH_ERRC; another kind, a bad length or
// checksum PDB_CORRUPT_ERRC; a version above max_format_version PDB_FORMAT_VERSION_ERRC.
std::string pdb_read_frame(const std::string& filename, const std::string& kind, unsigned max_format_version,
                           unsigned* format_version = nullptr);
// A frame read in place from a read-only mapping of its file, with the checks and errors of
// pdb_read_frame: the payload takes no memory of its own and is valid while the object lives.
class PDB_FRAME {
  public:
    PDB_FRAME(const std::string& filename, const std::string& kind, unsigned max_format_version);
    PDB_FRAME(const PDB_FRAME&) = delete;
    PDB_FRAME& operator=(const PDB_FRAME&) = delete;

    std::string_view payload() const { return m_payload; }
    unsigned format_version() const { return m_format_version; }

  private:
    struct MAPPING {
        void* data = nullptr;
        size_t size = 0;
        ~MAPPING();
    };
    MAPPING m_mapping;
    std::string_view m_payload;
    unsigned m_format_version = 0;
};

// ---- byte streams ----
// One direction of serialisation: a segment being written, or one being read (with the name of the
// file it came from, for errors). Reading past the end is PDB_CORRUPT_ERRC "truncated".
class PDB_SEGMENT {
  public:
    PDB_SEGMENT() = default;  // writing
    PDB_SEGMENT(std::string data, std::string origin)
        : m_data(std::move(data)), m_origin(std::move(origin)), m_reading(true) {}
    // Reading bytes the segment does not hold (data() is then empty); they must outlive it.
    static PDB_SEGMENT view(std::string_view bytes, std::string origin);

    bool is_reading() const { return m_reading; }
    const std::string& data() const { return m_data; }
    std::string take_data() { return std::move(m_data); }
    const std::string& origin() const { return m_origin; }
    size_t remaining() const { return read_size() - m_pos; }
    void reserve(size_t bytes) { m_data.reserve(bytes); }

    void write_bytes(const void* bytes, size_t size) { m_data.append(static_cast<const char*>(bytes), size); }
    void read_bytes(void* bytes, size_t size);
    template <class T, class = std::enable_if_t<std::is_arithmetic_v<T>>>
    void write(T value) {
        write_bytes(&value, sizeof value);
    }
    template <class T, class = std::enable_if_t<std::is_arithmetic_v<T>>>
    T read() {
        T value;
        read_bytes(&value, sizeof value);
        return value;
    }
    void write_string(const std::string& text);
    std::string read_string();
    // The next bytes where they lie, read past.
    std::string_view read_view(size_t size);
    // Collections: the count (checked against what is left to read), then the elements, then an end
    // mark that reading verifies.
    void begin_collection(uint64_t count);
    uint64_t read_collection_begin(size_t min_element_size = 1);
    void end_collection();
    void read_collection_end();

    // One routine for both directions: writes the value, or reads into it.
    template <class T, class = std::enable_if_t<std::is_arithmetic_v<T>>>
    PDB_SEGMENT& operator<<(T& value) {
        if (m_reading)
            value = read<T>();
        else
            write(value);
        return *this;
    }
    PDB_SEGMENT& operator<<(std::string& text);

    [[noreturn]] void raise_corrupt(const std::string& what) const;

    // ---- virtual objects (one routine for both directions) ----
    // The object's begin: its class id (reading: another class id is PDB_CORRUPT_ERRC) and mark.
    void begin_object(uint32_t class_id);
    void end_object();
    // The class id of the object the reader stands at, without reading past it.
    uint32_t peek_class_id();
    // A collection's count and begin mark. Writing passes the size and returns it; reading returns the
    // count, which must be below PDB_MAX_COLLECTION_SIZE and fit the bytes left at min_element_size each.
    uint32_t collection(uint64_t size, size_t min_element_size);
    void collection_end();
    // A text as u32 length and characters.
    void text(std::string& value);
    // count 64-bit values as one block.
    void block64(uint64_t* values, size_t count);
    // Diagnostics: the member being passed, its collection, and its elements by running index (reset
    // after a collection); an archive error raised while reading names them.
    void announce_member(const char* name) {
        m_member = name;
        m_collection = nullptr;
    }
    void announce_collection(const char* name) { m_collection = name; }
    void announce_element(const char* name) {
        m_element = name;
        ++m_element_index;
    }
    void reset_element_index() {
        m_element = nullptr;
        m_element_index = 0;
    }
    // "<member>", "<member> <collection>" or "<member> <element> <index>", empty before any
    // announcement.
    std::string announced() const;

  private:
    const char* read_bytes_at() const { return m_viewing ? m_view.data() : m_data.data(); }
    size_t read_size() const { return m_viewing ? m_view.size() : m_data.size(); }

    std::string m_data;
    std::string_view m_view;
    std::string m_origin;
    size_t m_pos = 0;
    bool m_reading = false;
    bool m_viewing = false;
    const char* m_member = nullptr;
    const char* m_element = nullptr;
    uint64_t m_element_index = 0;
    const char* m_collection = nullptr;
};

// The largest count a collection may have, plus one.
constexpr uint32_t PDB_MAX_COLLECTION_SIZE = 1073741823;

// An internal error of the archive library (tag "PDB"); never returns.
[[noreturn]] void pdb_internal_error(const char* condition);

// A symbol, by the encoding above (reading: a namespace outside the fixed ones is PDB_CORRUPT_ERRC).
PDB_SEGMENT& operator<<(PDB_SEGMENT& segment, KSYM& symbol);

// A segment of a segment kind (PDB_CDB_SEG_BASE, PDB_DDB_SEG_BASE): what the kind's classes archive to.
// It takes over the bytes and position of a plain segment and gives them back.
template <class SEG_BASE>
class PDB_SEGMENT_TEMPLATE : public PDB_SEGMENT {
  public:
    PDB_SEGMENT_TEMPLATE() = default;
    explicit PDB_SEGMENT_TEMPLATE(PDB_SEGMENT&& segment) : PDB_SEGMENT(std::move(segment)) {}
    static const std::string& extension() { return SEG_BASE::extension(); }
};

// ---- object bases ----
class PDB_OBJECT_BASE {
  public:
    virtual ~PDB_OBJECT_BASE();
};
class PDB_VIRTUAL_OBJECT_BASE : public PDB_OBJECT_BASE {};

struct PDB_THUNK_INFO;

// Zero-filled storage handed out in chunks and freed with the allocator (objects in it are not
// destroyed by it).
class PDB_CHUNK_ALLOCATOR {
  public:
    explicit PDB_CHUNK_ALLOCATOR(bool enabled = true) : m_enabled(enabled) {}
    ~PDB_CHUNK_ALLOCATOR();
    PDB_CHUNK_ALLOCATOR(const PDB_CHUNK_ALLOCATOR&) = delete;
    PDB_CHUNK_ALLOCATOR& operator=(const PDB_CHUNK_ALLOCATOR&) = delete;

    bool is_enabled() const { return m_enabled; }
    void* allocate(size_t bytes);
    size_t get_num_chunks() const { return m_chunks.size(); }

  private:
    bool m_enabled;
    std::vector<void*> m_chunks;
};

// A class whose objects are archived through its thunk. Virtual operations in slot order: the
// destructor, serialize, pdb_thunk_info, pdb_this_ptr.
class PDB_VIRTUAL_OBJECT : public PDB_VIRTUAL_OBJECT_BASE {
  public:
    ~PDB_VIRTUAL_OBJECT() override;
    virtual void serialize(PDB_SEGMENT& segment) = 0;
    virtual const PDB_THUNK_INFO* pdb_thunk_info() const = 0;
    virtual void* pdb_this_ptr() = 0;
};

// A class's registration with the archive library.
struct PDB_THUNK_INFO {
    uint32_t class_id = 0;
    size_t object_size = 0;
    const char* tag = "";
    // One object's zero-filled storage; one from the allocator when one is given; n constructed objects
    // (from the allocator when it is enabled, else as an array of new[]).
    void* (*allocate)() = nullptr;
    void* (*allocate_from)(PDB_CHUNK_ALLOCATOR* allocator) = nullptr;
    void* (*allocate_array)(size_t n, PDB_CHUNK_ALLOCATOR* allocator) = nullptr;
    // Default construction in the storage, and destruction in place.
    PDB_VIRTUAL_OBJECT* (*construct)(void* storage) = nullptr;
    void (*destroy)(PDB_VIRTUAL_OBJECT* object) = nullptr;
    // Forwarders to the object's virtual operations of these names.
    void (*serialize)(PDB_VIRTUAL_OBJECT* object, PDB_SEGMENT& segment) = nullptr;
    const PDB_THUNK_INFO* (*thunk_info)(const PDB_VIRTUAL_OBJECT* object) = nullptr;
    void* (*this_ptr)(PDB_VIRTUAL_OBJECT* object) = nullptr;
    bool first_flag = false;
    bool second_flag = false;
    const std::type_info* type = nullptr;
};

// Registration by class id: a second thunk for a registered id is the internal error
// "pdb_find_thunk(thunk->class_id) == nullptr"; unregistering forgets the id.
void pdb_register_thunk(const PDB_THUNK_INFO* thunk);
void pdb_unregister_thunk(const PDB_THUNK_INFO* thunk);
const PDB_THUNK_INFO* pdb_find_thunk(uint32_t class_id);

// The pointer writer and reader of virtual objects: the writer serialises the object; the reader
// creates an object of the class the record names through its thunk (an unknown class id is
// PDB_CORRUPT_ERRC) and reads it; on an error the object is deleted.
void pdb_virtual_object_writer(PDB_SEGMENT& segment, const PDB_VIRTUAL_OBJECT& object);
PDB_VIRTUAL_OBJECT* pdb_virtual_object_reader(PDB_SEGMENT& segment);

// ---- archives ----
class PDB_ARCHIVE {
  public:
    // Opens the archive for reading and writing; nothing is touched on disk until a record is read
    // or written.
    explicit PDB_ARCHIVE(const std::string& name);
    ~PDB_ARCHIVE();
    PDB_ARCHIVE(const PDB_ARCHIVE&) = delete;
    PDB_ARCHIVE& operator=(const PDB_ARCHIVE&) = delete;

    const std::string& get_name() const { return m_name; }
    bool is_open() const { return m_open; }
    void close();

    // Record access of the pointer functions: writing replaces the record and rewrites the segment
    // file at once; reading a missing record is PDB_INVALID_PATH_ERRC.
    void write_record(const std::string& segment_name, const std::string& extension,
                      const std::string& record, const std::string& bytes, int first, int second,
                      int compression);
    std::string read_record(const std::string& segment_name, const std::string& extension,
                            const std::string& record);
    // Reading in place: use gets the record's bytes where the mapped file holds them (decompressed
    // bytes for a compressed record), valid during the call; the checks and errors of read_record.
    void read_record_with(const std::string& segment_name, const std::string& extension,
                          const std::string& record, const std::function<void(std::string_view)>& use);

  private:
    struct RECORD;
    std::vector<RECORD> load_segment(const std::string& filename, bool for_writing) const;

    std::string m_name;
    bool m_open = true;
};

class PDB_BASE_SEGMENT {
  public:
    static std::string filename(const PDB_ARCHIVE& archive, const std::string& segment_name,
                                const std::string& extension);
};
class PDB_CDB_SEG_BASE {
  public:
    static const std::string& extension();  // "cdbx"
};
class PDB_DDB_SEG_BASE {
  public:
    static const std::string& extension();  // "ddbx"
};

// ---- pointer records ----
// A payload type is archived by specialising PDB_SERIALIZER<T> with
//   static void write(PDB_SEGMENT&, const T&);
//   static T* read(PDB_SEGMENT&);   // a new object, caller owns it
// or by passing any writer/reader pair of these shapes.
template <class T>
struct PDB_SERIALIZER;

template <class T>
using PDB_PTR_WRITER = void (*)(PDB_SEGMENT&, const T&);
template <class T>
using PDB_PTR_READER = T* (*)(PDB_SEGMENT&);

template <class T>
void pdb_ptr_writer(PDB_SEGMENT& segment, const T& object) {
    PDB_SERIALIZER<T>::write(segment, object);
}
template <class T>
T* pdb_ptr_reader(PDB_SEGMENT& segment) {
    return PDB_SERIALIZER<T>::read(segment);
}

void pdb_check_fault_read(const PDB_ARCHIVE& archive);  // raises an injected read fault

// Writes the object (null is stored as null) as record "ptr" of the segment. first and second are
// kept with the record; compression 0 stores the bytes as they are, 1 compresses them (zlib).
template <class T>
void pdb_write_ptr(PDB_ARCHIVE& archive, const std::string& segment_name, const std::string& extension,
                   PDB_PTR_WRITER<T> writer, const T* object, int first, int second, int compression) {
    PDB_SEGMENT segment;
    segment.write<uint8_t>(object != nullptr);
    if (object != nullptr)
        writer(segment, *object);
    archive.write_record(segment_name, extension, "ptr", segment.data(), first, second, compression);
}

// Reads record "ptr" of the segment into object (a new object, or null when null was stored). On an
// error object is left as it was.
template <class T>
void pdb_read_ptr(PDB_ARCHIVE& archive, const std::string& segment_name, const std::string& extension,
                  PDB_PTR_READER<T> reader, T*& object) {
    pdb_check_fault_read(archive);
    std::string file = PDB_BASE_SEGMENT::filename(archive, segment_name, extension);
    T* result = nullptr;
    archive.read_record_with(segment_name, extension, "ptr", [&](std::string_view bytes) {
        PDB_SEGMENT segment = PDB_SEGMENT::view(bytes, file);
        if (segment.read<uint8_t>() != 0)
            result = reader(segment);
        if (segment.remaining() != 0) {
            delete result;
            segment.raise_corrupt("unread bytes after the record");
        }
    });
    object = result;
}

// ---- failure injection (tests) ----
enum PDB_FAULT_POINT { PDB_FAULT_OPEN, PDB_FAULT_READ, PDB_FAULT_WRITE, PDB_FAULT_CLOSE };
// After skip further operations at the point, the next one raises an error of the category (once).
void pdb_inject_fault(PDB_FAULT_POINT point, const PDB_ERRC& category, int skip = 0);
void pdb_clear_faults();
