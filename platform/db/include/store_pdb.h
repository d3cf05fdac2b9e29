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
// change nothing on disk. pdb_write_ptr writes the segment file completely before it returns, so an
// error raised later (while closing) does not lose the record.
//
// Errors are KORVANE_EXCEPTIONs with a PDB_ERRC category:
//   PDB_INVALID_PATH_ERRC    file or record missing, or a name that cannot be a file
//   PDB_FORMAT_VERSION_ERRC  written by a newer format version
//   PDB_CORRUPT_ERRC         truncated or corrupted content
//   PDB_IO_ERRC              the operating system refused a read or write
// Tests can make the next open, read, write or close fail with a chosen category (pdb_inject_fault).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core_err.h"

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

  private:
    const char* read_bytes_at() const { return m_viewing ? m_view.data() : m_data.data(); }
    size_t read_size() const { return m_viewing ? m_view.size() : m_data.size(); }

    std::string m_data;
    std::string_view m_view;
    std::string m_origin;
    size_t m_pos = 0;
    bool m_reading = false;
    bool m_viewing = false;
};

// ---- object bases ----
class PDB_OBJECT_BASE {
  public:
    virtual ~PDB_OBJECT_BASE();
};
class PDB_VIRTUAL_OBJECT_BASE : public PDB_OBJECT_BASE {};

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
    PDB_SEGMENT segment(archive.read_record(segment_name, extension, "ptr"), file);
    T* result = nullptr;
    if (segment.read<uint8_t>() != 0)
        result = reader(segment);
    if (segment.remaining() != 0) {
        delete result;
        segment.raise_corrupt("unread bytes after the record");
    }
    object = result;
}

// ---- failure injection (tests) ----
enum PDB_FAULT_POINT { PDB_FAULT_OPEN, PDB_FAULT_READ, PDB_FAULT_WRITE, PDB_FAULT_CLOSE };
// After skip further operations at the point, the next one raises an error of the category (once).
void pdb_inject_fault(PDB_FAULT_POINT point, const PDB_ERRC& category, int skip = 0);
void pdb_clear_faults();
