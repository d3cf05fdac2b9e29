/*
 * Writes the debug-node file and packs it, with the design hash, the JTAG ids and the partitions'
 * debug files, into one byte sequence for the programming file. ASM_SLD_PROCESSOR::process creates
 * the node file first, because packing uses the path and hash stored by that step. The tag creator
 * then appends packets to a single stream. A packet reads through a source interface, so a disk
 * file and the hash in memory take the same path. A packet is built completely before its first
 * byte is written, which keeps the stream a row of whole packets.
 */
#include "run/asm_sld_utilities.h"

#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

#include "asm_assert.h"
#include "asm_isld_sys.h"
#include "asm_util.h"
#include "cmp_kcu_facade.h"
#include "core_cfg_ini.h"
#include "core_fio.h"
#include "core_gen.h"
#include "core_thr.h"
#include "core_xml.h"
#include "core_zlib.h"
#include "debug_sci.h"
#include "devstore_dev.h"
#include "khd_design_sys.h"
#include "khd_partition_sys.h"
#include "khd_root_sys.h"
#include "khd_state_sys.h"
#include "store_hdb.h"
#include "store_kdb.h"

namespace {

// Serves as the name inside the packet; the hash source ignores the path, so no disk file of this
// name is read.
constexpr const char* k_design_hash_file = "design_hash.bin";
constexpr const char* k_debug_directory_missing =
    "Something has gone awry, unable to locate debug files.  Tesmor support will be limited.";

// Files larger than this many bytes are compressed.
int compression_threshold() {
    // Read once, on the first call, and kept for the rest of the process. Unset, zero and negative
    // values all give 1024.
    static const int threshold = [] {
        const int value = cfg_get_int_value("sld_asm_file_size_req_for_compress", 0);
        return value <= 0 ? 1024 : value;
    }();
    return threshold;
}

// Both letter cases are accepted, and any other character counts as 0 without an error.
int hex_digit_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 0;
}

// Shifting makes the result independent of the machine's byte order: 0x0102 in 2 bytes is stored
// as 02 01. The target needs room for the given number of bytes, at most 8.
void put_little(unsigned char* at, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        at[i] = static_cast<unsigned char>(value >> (8 * i));
}

using SCIX_CREATE_SLD_FILE = void (*)(std::ostream*, std::string*);

}  // namespace

// ---- file sources ----

ASM_SLD_FILESYS_INTERFACE::~ASM_SLD_FILESYS_INTERFACE() = default;

bool ASM_SLD_FILESYS_FIO_WRAPPER::status(const char* path, FIO_STAT* record) {
    return FIO_FILE_SYSTEM::status(path, record);
}

bool ASM_SLD_FILESYS_FIO_WRAPPER::read(const char* path, char* buffer, uint64_t count) {
    FIO_INPUT_FILE input(path == nullptr ? "" : path);
    // A file that cannot be opened is an ordinary failure the caller can report; one that opens
    // but yields too few bytes is an internal error.
    if (!input.open())
        return false;
    std::istream& in = input.stream();
    in.read(buffer, static_cast<std::streamsize>(count));
    // A stream sets its fail state when it delivers fewer bytes than asked, so a file that shrank
    // after its size was taken ends here.
    if (in.fail())
        ASM_INTERNAL_ERROR("Serious I/O error or a possibly recoverable I/O formatting error");
    return true;
}

bool ASM_SLD_FILESYS_DESIGN_HASH::status(const char* /*path*/, FIO_STAT* record) {
    // Six more than the hash, for the zero bytes around it: a 20-byte hash is reported as 26
    // bytes.
    record->size = static_cast<int64_t>(static_cast<uint32_t>(m_design_hash_size + 6));
    // A fixed time keeps the packet header the same for equal hashes.
    record->creation_time = 0;
    return true;
}

bool ASM_SLD_FILESYS_DESIGN_HASH::read(const char* /*path*/, char* buffer, uint64_t count) {
    const uint64_t content_size = count;
    // The count must be the size that status reported, which is what make_payload passes.
    ASM_ASSERT(content_size == (this->m_design_hash_size + 6));
    // Clearing the whole buffer supplies the 2 zero bytes before the hash and the 4 after it. With
    // an empty hash the copy is left out, and six zero bytes remain.
    std::memset(buffer, 0, count);
    if (m_design_hash_size > 0)
        std::memcpy(buffer + 2, m_design_hash, m_design_hash_size);
    return true;
}

// ---- one packet ----

ASM_SLD_FILE_PACKET::~ASM_SLD_FILE_PACKET() = default;

bool ASM_SLD_FILE_PACKET::make_payload(bool& compressed) {
    FIO_STAT record;
    // The header stores the payload size in 32 bits, so a larger file is refused, as is one
    // without a status.
    if (!m_source->status(m_path, &record) || record.size < 0 || record.size > UINT32_MAX)
        return false;
    const uint64_t size = static_cast<uint64_t>(record.size);
    // The limit itself is not compressed: with 1024, a file of 1024 bytes is stored as it is and
    // one of 1025 is compressed.
    compressed = size > static_cast<uint64_t>(compression_threshold());
    // The stored size has 32 bits: a payload whose compressed form might not fit is refused before
    // anything is read, never cut.
    if (compressed && size + 12 + size / 512 > UINT32_MAX)
        return false;
    // The extra byte is never part of the payload; the sizes below leave it out.
    std::unique_ptr<char[]> bytes(new char[size + 1]);
    if (!m_source->read(m_path, bytes.get(), size))
        return false;
    if (!compressed) {
        m_payload = std::move(bytes);
        m_payload_size = static_cast<uint32_t>(size);
        return true;
    }
    // Room for data that grows when compressed: 5120 bytes get 5120 + 12 + 10 = 5142. The call
    // takes this variable as the room available and leaves the compressed length in it, which
    // becomes the payload size.
    uint64_t capacity = size + 12 + size / 512;
    m_payload.reset(new char[capacity]);
    const int rc = zlib_compress(reinterpret_cast<unsigned char*>(m_payload.get()), &capacity,
                                 reinterpret_cast<const unsigned char*>(bytes.get()), size);
    if (rc != 0 || capacity == 0)
        ASM_INTERNAL_ERROR("file compression failed");
    m_payload_size = static_cast<uint32_t>(capacity);
    return true;
}

bool ASM_SLD_FILE_PACKET::make_name() {
    // A file inside the project directory is stored under its relative name, so the packet does
    // not depend on where the project lies.
    const std::string name = gen_get_relative_path_if_starts_with_project_dir(m_path);
    const size_t capacity = 2 * name.size() + 1;
    m_encoded_name.reset(new char[capacity]);
    const long length = xml_encode_to_utf8(name.c_str(), m_encoded_name.get(), capacity);
    // The name length field holds 16 bits.
    if (length < 0 || length + 1 > UINT16_MAX)
        return false;
    // The closing zero byte is counted, so "a.txt" has size 6 and the longest encoded name has
    // 65534 bytes.
    m_name_size = static_cast<uint16_t>(length + 1);
    return true;
}

bool ASM_SLD_FILE_PACKET::pack(std::ostream& out) {
    bool compressed = false;
    // Payload and name are both ready before the stream is touched, so a failure here leaves
    // earlier packets intact.
    if (!make_payload(compressed) || !make_name())
        return false;
    // The status is taken again for the creation time, as make_payload keeps just the size. It
    // succeeded a moment ago, so a failure now is an internal error.
    FIO_STAT record;
    const bool rc = m_source->status(m_path, &record);
    if (!rc)
        ASM_INTERNAL_ERROR("rc");
    const uint64_t ctime = static_cast<uint64_t>(record.creation_time);
    // The time is stored in 40 bits, the low four bytes first and then bits 32 to 39: 0x0123456789
    // becomes 89 67 45 23 01. Higher bits are dropped.
    put_little(m_header, ctime & 0xFFFFFFFFu, 4);
    m_header[4] = static_cast<unsigned char>((ctime >> 32) & 0xFF);
    m_header[5] = compressed ? 1 : 0;
    put_little(m_header + 6, m_name_size, 2);
    put_little(m_header + 8, 0, 4);
    put_little(m_header + 12, m_payload_size, 4);
    out.write(reinterpret_cast<const char*>(m_header), sizeof m_header);
    asm_debug_print(2, "Pack debug file: %s %s with size %d", m_encoded_name.get(),
                    compressed ? "compressed" : "uncompressed", static_cast<int>(m_payload_size));
    out.write(m_encoded_name.get(), m_name_size);
    out.write(m_payload.get(), m_payload_size);
    return true;
}

// ---- the tag creator ----

ASM_SLD_TAG_CREATOR::ASM_SLD_TAG_CREATOR(CMP_FACADE* facade, const FIO_PATH* sld_file_path,
                                         const unsigned char* design_hash, uint64_t design_hash_size)
    : m_jtag_id_file_base("jtag_id"),
      m_packed_content(std::ios::out | std::ios::binary),
      m_facade(facade),
      m_sld_file_path(sld_file_path),
      m_design_hash(design_hash),
      m_design_hash_size(design_hash_size) {}

ASM_SLD_TAG_CREATOR::~ASM_SLD_TAG_CREATOR() = default;

bool ASM_SLD_TAG_CREATOR::pack_all() {
    // This result alone is returned. Failures in the later steps are posted as messages and cost
    // just their own packets, so the rest can still be delivered.
    const bool packed = pack_design_hash();
    pack_file(m_sld_file_path->fullpath().c_str());
    write_jtag_id_file();
    KHD_DESIGN* design = KHD_ROOT::get().get_design("");
    pack_partition_debug_files(&design->get_top_partition());
    return packed;
}

bool ASM_SLD_TAG_CREATOR::pack_file(const char* path) {
    // A failed packet has added nothing to the shared stream, so the next file can follow
    // directly.
    ASM_SLD_FILE_PACKET packet(&m_disk, path);
    if (packet.pack(m_packed_content))
        return true;
    asm_post_message(asm_msg_sld_embedded_file_error(path), msg_get_default_report());
    return false;
}

bool ASM_SLD_TAG_CREATOR::pack_design_hash() {
    // Happens when the processor had no hash to pass on, for instance because its node file could
    // not be written; the hash is then requested for the set of debug file names.
    if (m_design_hash_size == 0) {
        std::set<std::string> names;
        SCI_INSTANCE_BUILDER::get_debug_filenames(names);
        (void)SCI_INSTANCE_BUILDER::get_design_hash(names, m_design_hash, m_design_hash_size);
    }
    ASM_SLD_FILESYS_DESIGN_HASH source(m_design_hash, m_design_hash_size);
    ASM_SLD_FILE_PACKET packet(&source, k_design_hash_file);
    // Unlike pack_file, a failure posts no message here and is told by the result alone.
    return packet.pack(m_packed_content);
}

void ASM_SLD_TAG_CREATOR::write_jtag_id_file() {
    const std::vector<std::string> ids = DEV_PART_MANAGER().get_device_jtag_id(m_facade->get_part());
    FIO_PATH path = FIO_PATH(gen_get_project_output_directory()).joined(m_jtag_id_file_base);
    path.extension(FIO_EXTENSION_TYPE_TEXT, -1);
    // The ids are joined with commas and without a final one, as in "A,B"; a device without ids
    // gives an empty text.
    std::string text;
    for (size_t i = 0; i < ids.size(); ++i)
        text += (i > 0 ? "," : "") + ids[i];
    if (!FIO_FILE_SYSTEM::write_replacing(path.fullpath(), text))
        asm_post_message(asm_msg_asm_fail_to_open_file(path.fullpath()), nullptr);
    // The packet reads from disk, so the text has to be written before this call.
    pack_file(path.fullpath().c_str());
}

bool ASM_SLD_TAG_CREATOR::pack_partition_debug_files(KHD_PARTITION* partition) {
    // A null partition ends the recursion, which lets the calls below pass a missing child or
    // sibling unchecked.
    if (partition == nullptr || partition->is_root_recompilable())
        return true;
    bool all_packed = true;
    const std::string directory = get_partition_debug_directory(partition);
    if (!directory.empty()) {
        FIO_FIND_DATA entry;
        const intptr_t handle = FIO_FILE_SYSTEM::findfirst(directory + "/" + "*", &entry);
        // A search that finds nothing returns -1, so the loop body is not entered and there is no
        // handle to close afterwards.
        for (int rc = handle == -1 ? -1 : 0; rc == 0; rc = FIO_FILE_SYSTEM::findnext(handle, &entry)) {
            // Subdirectories are passed over and not descended into.
            if ((entry.attrib & FIO_FIND_SUBDIR) != 0)
                continue;
            FIO_PATH path(directory + "/" + entry.name);
            path.become_simplified().become_absolute("");
            const std::string full = path.fullpath();
            asm_debug_print(2, "Creating content for file: %s", full.c_str());
            // After the first failure the remaining files of this directory are still listed in
            // the debug output but no longer packed.
            if (all_packed)
                all_packed = pack_file(full.c_str());
        }
        if (handle != -1)
            FIO_FILE_SYSTEM::findclose(handle);
    }
    // The walk goes on even after a failure above; the value returned covers this partition's own
    // directory.
    pack_partition_debug_files(partition->get_first_child());
    pack_partition_debug_files(partition->get_next_sibling());
    return all_packed;
}

std::string ASM_SLD_TAG_CREATOR::get_partition_debug_directory(KHD_PARTITION* partition) {
    KDB_SERVICE* service = KHD_ROOT::get().get_kdb_service();
    if (service != nullptr) {
        // The model is replaced in a local copy of the path, which then points to the debug files
        // stored for the same partition state.
        KDB_PATH path = partition->get_state(KHD_PARTITION::s_unspecified).get_kdb_state()->get_path();
        path.set_model("sld_sysconfiles");
        KDB_MODEL* model = service->find_model(path);
        // The type is compared before the cast, because just a directory model has a file-system
        // path to give.
        if (model != nullptr && model->get_type() == KDB_DIRECTORY_MODEL::s_model_type_string)
            return static_cast<KDB_DIRECTORY_MODEL*>(model)->get_fio_path().fullpath();
    }
    // Reached without a service, without such a model, or with a model of another type; the caller
    // then packs no files for this partition but still visits its children and siblings.
    asm_debug_print(2, "%s", k_debug_directory_missing);
    return {};
}

// ---- the processor ----

ASM_SLD_PROCESSOR::ASM_SLD_PROCESSOR(ASM_ISLD* sld, CMP_FACADE* facade, CDB_CHIP_DB_ENTRY* /*chip*/,
                                     const std::string& /*device_name*/, const FIO_PATH* base_path,
                                     bool /*flag*/)
    : m_sld(sld), m_facade(facade), m_base_path(base_path) {}

ASM_SLD_PROCESSOR::~ASM_SLD_PROCESSOR() = default;

void ASM_SLD_PROCESSOR::process() {
    create_sld_file();
    pack_into_sof();
}

void ASM_SLD_PROCESSOR::process_region_debug_data(ASM_ISLD_DEBUG* /*region*/) {
    asm_debug_print(2, "Not Implemented Yet");
}

void ASM_SLD_PROCESSOR::create_sld_file() {
    FIO_PATH path = *m_base_path;
    // The base path supplies the directory, and the name comes from the settings section of the
    // project.
    path.filename(m_facade->get_hdb_section()->get_name());
    path.extension(FIO_EXTENSION_TYPE_DEBUG_NODES, -1);
    // Stored before the file is written, so the path is known to the packing step even when
    // writing fails.
    m_sld_file_path = path;
    std::ostringstream out;
    THR_DRL_LIBRARY* library = thr_drl_load("debug_scix");
    if (library == nullptr)
        ASM_INTERNAL_ERROR(thr_drl_get_error().c_str());
    // The function comes from a library loaded at run time, and the cast checks nothing: its real
    // signature must match SCIX_CREATE_SLD_FILE.
    auto create =
        reinterpret_cast<SCIX_CREATE_SLD_FILE>(thr_drl_find_function(library, "scix_create_sld_file"));
    if (create == nullptr)
        ASM_INTERNAL_ERROR(thr_drl_get_error().c_str());
    std::string hash;
    create(&out, &hash);
    // A failed write leaves the hash unset, and the tag creator then requests one itself.
    if (!FIO_FILE_SYSTEM::write_replacing(path.fullpath(), out.str()))
        return;
    if (!hash.empty()) {
        // Two hex digits make one byte, the high one first: "0A1F" gives the 2 bytes 0x0A and
        // 0x1F.
        m_design_hash_size = hash.size() / 2;
        m_design_hash.reset(new unsigned char[m_design_hash_size]);
        for (uint64_t i = 0; i < m_design_hash_size; ++i)
            m_design_hash[i] = static_cast<unsigned char>(hex_digit_value(hash[2 * i]) * 16 +
                                                          hex_digit_value(hash[2 * i + 1]));
    }
}

void ASM_SLD_PROCESSOR::pack_into_sof() {
    if (cfg_is_on("sld_sof_omit_debug_files"))
        return;
    // The creator borrows the path and the hash from this object, which outlives it.
    ASM_SLD_TAG_CREATOR creator(m_facade, &m_sld_file_path, m_design_hash.get(), m_design_hash_size);
    if (creator.pack_all()) {
        // The text is held in a variable because the pointer passed on must stay valid during the
        // call.
        const std::string content = creator.get_packed_content();
        m_sld->set_debug_data(static_cast<uint32_t>(content.size()), content.data());
    }
}
