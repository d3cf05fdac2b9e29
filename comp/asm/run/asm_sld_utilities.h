// The debug files packed into the programming file: the debug-data processor the assembler's project
// runs while it sets itself up, the tag creator that gathers the files, one packet per file and the
// two file sources (a file on disk, the design hash in memory).
//
// A packet is a 16-byte header (creation time low 32 bits, its bits 32-39, compressed flag, name
// length N with its zero byte, 4 reserved zero bytes, payload length P; little-endian), the name and
// the payload (the file's bytes, or their zlib stream when the flag is 1). Packets follow each other
// without count or terminator.
#pragma once

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

#include "core_fio.h"

class ASM_ISLD;
class ASM_ISLD_DEBUG;
class CMP_FACADE;
class CDB_CHIP_DB_ENTRY;
class KHD_PARTITION;

// Where one file's status and bytes come from.
class ASM_SLD_FILESYS_INTERFACE {
  public:
    virtual ~ASM_SLD_FILESYS_INTERFACE();
    // Fills at least the size and the creation time.
    virtual bool status(const char* path, FIO_STAT* record) = 0;
    // Fills the buffer with exactly count bytes.
    virtual bool read(const char* path, char* buffer, uint64_t count) = 0;

  protected:
    ASM_SLD_FILESYS_INTERFACE() = default;
    ASM_SLD_FILESYS_INTERFACE(const ASM_SLD_FILESYS_INTERFACE&) = default;
    ASM_SLD_FILESYS_INTERFACE& operator=(const ASM_SLD_FILESYS_INTERFACE&) = default;
};

// A file on disk.
class ASM_SLD_FILESYS_FIO_WRAPPER : public ASM_SLD_FILESYS_INTERFACE {
  public:
    bool status(const char* path, FIO_STAT* record) override;
    bool read(const char* path, char* buffer, uint64_t count) override;
};

// "design_hash.bin" in memory: 2 zero bytes, the hash bytes, 4 zero bytes; created at time 0.
class ASM_SLD_FILESYS_DESIGN_HASH : public ASM_SLD_FILESYS_INTERFACE {
  public:
    ASM_SLD_FILESYS_DESIGN_HASH(const unsigned char* hash, uint64_t size)
        : m_design_hash(hash), m_design_hash_size(size) {}
    bool status(const char* path, FIO_STAT* record) override;
    bool read(const char* path, char* buffer, uint64_t count) override;

  private:
    const unsigned char* m_design_hash;
    uint64_t m_design_hash_size;
};

// One packed file.
class ASM_SLD_FILE_PACKET {
  public:
    ASM_SLD_FILE_PACKET(ASM_SLD_FILESYS_INTERFACE* source, const char* path)
        : m_source(source), m_path(path) {}
    virtual ~ASM_SLD_FILE_PACKET();
    ASM_SLD_FILE_PACKET(const ASM_SLD_FILE_PACKET&) = delete;
    ASM_SLD_FILE_PACKET& operator=(const ASM_SLD_FILE_PACKET&) = delete;

    // Writes header, name and payload; false, with nothing written, when the file's status, bytes or
    // name cannot be had.
    bool pack(std::ostream& out);

  private:
    bool make_payload(bool& compressed);
    bool make_name();

    ASM_SLD_FILESYS_INTERFACE* m_source;
    const char* m_path;
    std::unique_ptr<char[]> m_encoded_name;
    uint16_t m_name_size = 0;
    unsigned char m_header[16] = {};
    std::unique_ptr<char[]> m_payload;
    uint32_t m_payload_size = 0;
};

// Gathers the debug files of one packing into one byte sequence.
class ASM_SLD_TAG_CREATOR {
  public:
    ASM_SLD_TAG_CREATOR(CMP_FACADE* facade, const FIO_PATH* sld_file_path, const unsigned char* design_hash,
                        uint64_t design_hash_size);
    virtual ~ASM_SLD_TAG_CREATOR();
    ASM_SLD_TAG_CREATOR(const ASM_SLD_TAG_CREATOR&) = delete;
    ASM_SLD_TAG_CREATOR& operator=(const ASM_SLD_TAG_CREATOR&) = delete;

    // The design hash, the debug-node file, the JTAG-ID file and the partition debug files of the
    // design; the result is the design-hash packet's.
    bool pack_all();
    bool pack_file(const char* path);
    bool pack_design_hash();
    void write_jtag_id_file();
    // This partition's directory, then its children and its later siblings; stops at a partition
    // that is root-recompilable.
    bool pack_partition_debug_files(KHD_PARTITION* partition);
    // The file-system directory of the partition's "sld_sysconfiles" model; "" when there is none.
    std::string get_partition_debug_directory(KHD_PARTITION* partition);
    std::string get_packed_content() const { return m_packed_content.str(); }

  private:
    std::string m_jtag_id_file_base;
    ASM_SLD_FILESYS_FIO_WRAPPER m_disk;
    std::ostringstream m_packed_content;
    CMP_FACADE* m_facade;
    const FIO_PATH* m_sld_file_path;
    const unsigned char* m_design_hash;
    uint64_t m_design_hash_size;
};

// The debug data of the assembler's project: writes the debug-node file and packs the debug files
// for the programming file.
class ASM_SLD_PROCESSOR {
  public:
    ASM_SLD_PROCESSOR(ASM_ISLD* sld, CMP_FACADE* facade, CDB_CHIP_DB_ENTRY* chip,
                      const std::string& device_name, const FIO_PATH* base_path, bool flag);
    ~ASM_SLD_PROCESSOR();
    ASM_SLD_PROCESSOR(const ASM_SLD_PROCESSOR&) = delete;
    ASM_SLD_PROCESSOR& operator=(const ASM_SLD_PROCESSOR&) = delete;

    void process();
    void process_region_debug_data(ASM_ISLD_DEBUG* region);

    const FIO_PATH& get_sld_file_path() const { return m_sld_file_path; }
    const unsigned char* get_design_hash() const { return m_design_hash.get(); }
    uint64_t get_design_hash_size() const { return m_design_hash_size; }

  private:
    void create_sld_file();
    void pack_into_sof();

    ASM_ISLD* m_sld;
    CMP_FACADE* m_facade;
    const FIO_PATH* m_base_path;
    FIO_PATH m_sld_file_path;
    std::unique_ptr<unsigned char[]> m_design_hash;
    uint64_t m_design_hash_size = 0;
};
