/*
 * Turns a chip's netlist, routing and option data into a tagged binary image, decodes such images,
 * and places them in SOF files. A job runs through one shared slot: create_sof binds a project and
 * records its answers, assemble_sof gathers and encodes the design, write_sof hands the image to
 * the file scribe and checksums the result, and release_sof empties the slot; the calls belong in
 * that order. The encoder and decoder share one field order, so a layout change has to be made on
 * both sides. Partition files take a separate path: one small image per region, without netlist
 * data.
 */
#include "cmp_asm2.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "cmp_asmcc.h"
#include "core_fio.h"
#include "devstore_dbcm.h"
#include "devstore_dygr.h"
#include "progout_pgmio.h"
#include "store_cdb_atom.h"
#include "store_cdb_mgr.h"
#include "store_cdb_re.h"

namespace {

constexpr char k_magic[4] = {'K', 'V', 'C', 'I'};
// The decoder accepts this exact value and nothing else, so a layout change that old images cannot
// satisfy needs a new number here.
constexpr uint16_t k_format_version = 1;
// Encoder and decoder both index this table by position, so the order here is the order of the
// sections in the image.
constexpr const char* k_tags[4] = {"SITE", "PORT", "ROUT", "OPTS"};
// The configuration-bit sections the encoder takes, in this order.
constexpr const char* k_option_sections[] = {"OPTIONS", "PR_OPTIONS", "HANDOFF"};

// Appends to a byte vector owned by the caller, which has to outlive the writer. Nothing is
// buffered, so the vector is complete after each call.
class WRITER {
  public:
    explicit WRITER(std::vector<uint8_t>& out) : m_out(out) {}
    // Writes sizeof(T) bytes, least significant first, whatever the host's byte order: uint16_t
    // 0x0102 becomes 02 01. The width comes from the argument's type, so changing a field's type
    // changes the layout; casts at the call sites pin the width where it matters. Negative values
    // keep their two's complement bytes, so an int32_t of -1 becomes four FF bytes.
    template <class T>
    void number(T value) {
        auto bits = static_cast<uint64_t>(value);
        for (size_t i = 0; i < sizeof(T); ++i, bits >>= 8)
            m_out.push_back(static_cast<uint8_t>(bits & 0xFFu));
    }
    void bytes(const std::string& text) { raw(text.data(), text.size()); }
    void raw(const char* bytes, size_t count) {
        for (size_t i = 0; i < count; ++i)
            m_out.push_back(static_cast<uint8_t>(bytes[i]));
    }
    // Texts longer than a u16 count are cut; the encoder's texts are short.
    void text(const std::string& value) {
        // The cut comes before the count is written, so the u16 count and the bytes that follow
        // agree.
        const std::string cut = value.substr(0, 0xFFFF);
        number(static_cast<uint16_t>(cut.size()));
        bytes(cut);
    }
    // A section: its tag, then the payload the function writes, with its length before it.
    template <class F>
    void section(const char* tag, F&& payload) {
        raw(tag, 4);
        // An index rather than a pointer or iterator, because the payload grows the vector and may
        // move its storage.
        const size_t at = m_out.size();
        number(uint32_t{0});
        payload();
        // The four placeholder bytes are not part of the length. With the placeholder at 12 and
        // the vector grown to 32 bytes, the payload is 32 - 12 - 4 = 16 bytes, patched in as 10 00
        // 00 00.
        const auto length = static_cast<uint32_t>(m_out.size() - at - 4);
        for (size_t i = 0; i < 4; ++i)
            m_out[at + i] = static_cast<uint8_t>((length >> (8 * i)) & 0xFFu);
    }

  private:
    std::vector<uint8_t>& m_out;
};

// Reads what WRITER writes, over memory it does not own. Failure is sticky: after one read past
// the end or one fail(), later reads return zero or empty values and ok() stays false, so callers
// can read several fields and check once.
class READER {
  public:
    READER(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    size_t left() const { return m_size - m_at; }
    bool ok() const { return m_ok; }
    template <class T>
    T number() {
        if (!take(sizeof(T)))
            return T{};
        // take() has already moved m_at past the value, so its bytes start at m_at - sizeof(T).
        uint64_t bits = 0;
        for (size_t i = 0; i < sizeof(T); ++i)
            bits |= static_cast<uint64_t>(m_data[m_at - sizeof(T) + i]) << (8 * i);
        return static_cast<T>(bits);
    }
    // The count is checked against the bytes left before the string is built, so a huge count in a
    // damaged image allocates nothing.
    std::string bytes(size_t count) {
        if (!take(count))
            return {};
        return std::string(reinterpret_cast<const char*>(m_data + m_at - count), count);
    }
    std::string text() { return bytes(number<uint16_t>()); }
    // A count of records of at least min_size bytes each; a count the bytes left cannot hold fails.
    uint32_t count(size_t min_size) {
        const auto n = number<uint32_t>();
        // Dividing instead of multiplying n by min_size avoids overflow. With 40 bytes left and
        // 16-byte records, up to 2 are possible, so a count of 3 fails. This also bounds the
        // reserve() calls made with the result.
        if (n > left() / min_size)
            m_ok = false;
        return m_ok ? n : 0;
    }
    // The payload of the section with the tag, as a reader of its own.
    READER section(const char* tag) {
        const std::string found = bytes(4);
        const auto length = number<uint32_t>();
        // The order matters: the payload is consumed only once the header was readable and the tag
        // matched.
        if (!m_ok || found != std::string(tag, 4) || !take(length)) {
            m_ok = false;
            // The empty reader itself still reports ok, but its first read fails, so the read
            // function given it returns false as well.
            return READER(m_data, 0);
        }
        return READER(m_data + m_at - length, length);
    }
    void fail() { m_ok = false; }

  private:
    // The one place where m_at moves. It stays at or below m_size, which keeps the subtraction in
    // left() from wrapping.
    bool take(size_t count) {
        if (!m_ok || count > left()) {
            m_ok = false;
            return false;
        }
        m_at += count;
        return true;
    }
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
    bool m_ok = true;
};

// 4 + 2 + 2 + 4 + 4 + 8 bytes of fields plus the 2-byte mask count. These sizes have to follow the
// fields read below, since they decide which record counts are accepted.
constexpr size_t k_site_size = 26;  // without its masks
// Port type 2, literal 2, mask 8.
constexpr size_t k_mask_size = 12;
// Atom id 4, output flag 1, port type 4, literal 2.
constexpr size_t k_port_size = 11;
constexpr size_t k_route_size = 16;

// Kept apart from the options because asm2_netlist_hash_text hashes exactly these bytes. Changing
// a field, its width or the order here changes both the image layout and the hash of existing
// designs.
void write_netlist_sections(WRITER& out, const ASM2_DESIGN& design) {
    out.section(k_tags[0], [&] {
        out.number(static_cast<uint32_t>(design.sites.size()));
        for (const ASM2_SITE& site : design.sites) {
            out.number(site.atom_id);
            out.number(site.atom_type);
            out.number(site.basic_type);
            out.number(site.element);
            out.number(site.index);
            out.number(site.bits);
            out.number(static_cast<uint16_t>(site.lut_masks.size()));
            for (const ASM2_LUT_MASK& mask : site.lut_masks) {
                out.number(mask.port_type);
                out.number(mask.literal);
                out.number(mask.mask);
            }
        }
    });
    out.section(k_tags[1], [&] {
        out.number(static_cast<uint32_t>(design.ports.size()));
        for (const ASM2_ROUTE_PORT& port : design.ports) {
            out.number(port.atom_id);
            out.number(static_cast<uint8_t>(port.output ? 1 : 0));
            out.number(port.port_type);
            out.number(port.literal);
        }
    });
    out.section(k_tags[2], [&] {
        out.number(static_cast<uint32_t>(design.routes.size()));
        for (const ASM2_ROUTE_ELEMENT& element : design.routes) {
            out.number(element.index);
            out.number(element.parent);
            out.number(element.node);
            out.number(element.stitch);
        }
    });
}

// Takes the section's reader by value, so a failure here does not reach the outer reader; the
// return value has to carry it. Records read before a failure stay in the vector, and
// asm2_decode_design drops them with the whole design.
bool read_sites(READER in, std::vector<ASM2_SITE>& sites) {
    const uint32_t n = in.count(k_site_size);
    sites.reserve(n);
    for (uint32_t i = 0; i < n && in.ok(); ++i) {
        ASM2_SITE site;
        site.atom_id = in.number<uint32_t>();
        site.atom_type = in.number<uint16_t>();
        site.basic_type = in.number<uint16_t>();
        site.element = in.number<int32_t>();
        site.index = in.number<uint32_t>();
        site.bits = in.number<uint64_t>();
        const auto masks = in.number<uint16_t>();
        // Same bound as count(), applied by hand because the mask count is a u16. With 30 bytes
        // left, 30 / 12 allows 2 masks.
        if (masks > in.left() / k_mask_size)
            in.fail();
        for (uint16_t m = 0; m < masks && in.ok(); ++m) {
            ASM2_LUT_MASK mask;
            mask.port_type = in.number<uint16_t>();
            mask.literal = in.number<uint16_t>();
            mask.mask = in.number<uint64_t>();
            site.lut_masks.push_back(mask);
        }
        sites.push_back(std::move(site));
    }
    // Leftover bytes also fail, so a section's length and its record count have to agree.
    return in.ok() && in.left() == 0;
}

bool read_ports(READER in, std::vector<ASM2_ROUTE_PORT>& ports) {
    const uint32_t n = in.count(k_port_size);
    ports.reserve(n);
    for (uint32_t i = 0; i < n && in.ok(); ++i) {
        ASM2_ROUTE_PORT port;
        port.atom_id = in.number<uint32_t>();
        const auto output = in.number<uint8_t>();
        // The encoder writes 0 or 1; refusing other values keeps a single encoding per port.
        if (output > 1)
            in.fail();
        port.output = output == 1;
        port.port_type = in.number<int32_t>();
        port.literal = in.number<uint16_t>();
        ports.push_back(port);
    }
    return in.ok() && in.left() == 0;
}

bool read_routes(READER in, std::vector<ASM2_ROUTE_ELEMENT>& routes) {
    const uint32_t n = in.count(k_route_size);
    routes.reserve(n);
    for (uint32_t i = 0; i < n && in.ok(); ++i) {
        ASM2_ROUTE_ELEMENT element;
        element.index = in.number<uint32_t>();
        element.parent = in.number<int32_t>();
        element.node = in.number<int32_t>();
        element.stitch = in.number<int32_t>();
        routes.push_back(element);
    }
    return in.ok() && in.left() == 0;
}

// Reads the fields in the order asm2_encode_design writes them. The number of block lists is not
// stored, so both sides rely on the size of the block_lists array, and changing it changes the
// layout.
bool read_options(READER in, ASM2_OPTION_DATA& options) {
    options.part = in.text();
    options.jtag_user_code = in.number<uint32_t>();
    options.source_netlist = in.number<int32_t>();
    options.flags = in.number<uint8_t>();
    for (std::vector<uint16_t>& list : options.block_lists) {
        const auto n = in.number<uint16_t>();
        // Two bytes per block type: 7 bytes left allow at most 3 entries.
        if (n > in.left() / 2)
            in.fail();
        for (uint16_t i = 0; i < n && in.ok(); ++i)
            list.push_back(in.number<uint16_t>());
    }
    const auto sections = in.number<uint16_t>();
    for (uint16_t i = 0; i < sections && in.ok(); ++i) {
        std::string name = in.text();
        // Section bytes carry a u32 count, unlike the u16 of text(), so they may exceed 65535
        // bytes.
        std::string bytes = in.bytes(in.number<uint32_t>());
        if (in.ok())
            options.sections.emplace_back(std::move(name), std::move(bytes));
    }
    return in.ok() && in.left() == 0;
}

// 64-bit FNV-1a: XOR the byte in, then multiply by the FNV prime modulo 2^64. The seed is a
// parameter so that the same bytes can yield two different hashes.
uint64_t fnv1a(const std::vector<uint8_t>& bytes, uint64_t seed) {
    uint64_t hash = seed;
    for (uint8_t byte : bytes) {
        hash ^= byte;
        hash *= 1099511628211ULL;
    }
    return hash;
}

// What the run registered beyond the netlist: the netlist questions and the configuration-bit sections.
ASM2_OPTION_DATA registered_options(const ASM2_IPROJECT& project) {
    ASM2_OPTION_DATA options;
    // A project without a part name gives an empty text here, whereas ask_project records "null".
    options.part = project.get_part_name() != nullptr ? project.get_part_name() : "";
    options.jtag_user_code = project.get_jtag_user_code();
    // Without a netlist FAQ the source type, flags and block lists keep their defaults.
    if (const ASMCC_NETLIST_FAQ* faq = ASM_MODEL::get_netlist_faq()) {
        options.source_netlist = faq->get_source_netlist_type();
        // One bit per question, so prewired periphery together with an exclusive BCM transform
        // gives 1 | 4 = 5. The bit positions are part of the image layout.
        options.flags = static_cast<uint8_t>((faq->get_prewired_periphery() ? 1 : 0) |
                                             (faq->is_block_processing_exclusive() ? 2 : 0) |
                                             (faq->is_bcm_transform_exclusive() ? 4 : 0) |
                                             (faq->is_bcm_parameters_mapped_exclusive() ? 8 : 0));
        // The order fixes which list lands in which block_lists entry. A std::set iterates in
        // ascending order, so equal sets encode to equal bytes.
        const std::set<ASMDB_ARCH_GROUP_BLOCK_TYPE>* lists[] = {
            &faq->get_block_processing_set(), &faq->get_bcm_transform_set(),
            &faq->get_bcm_parameters_mapped_to_bits_set()};
        for (size_t i = 0; i < 3; ++i)
            for (ASMDB_ARCH_GROUP_BLOCK_TYPE type : *lists[i])
                options.block_lists[i].push_back(static_cast<uint16_t>(type));
    }
    // Manager, chip and section table may each be null; the options then carry no sections. A
    // section that is not found is skipped, which is why the name is stored next to its bytes.
    const DBCM_DB_MANAGER* manager = DBCM_DB_MANAGER::get_instance();
    const DBCM_CHIP* chip = manager != nullptr ? manager->get_chip(0) : nullptr;
    if (const DBCM_VSECTIONS* vsections = chip != nullptr ? chip->get_vsections() : nullptr)
        for (const char* name : k_option_sections)
            if (const DBCM_VSECTION* section = vsections->find_last(name))
                options.sections.emplace_back(name, section->bytes);
    return options;
}

// The sites of the netlist's atoms, flattened, in node-list order.
std::vector<ASM2_SITE> sites_of(const CDB_ATOM_NETLIST* netlist) {
    std::vector<ASM2_SITE> sites;
    if (netlist == nullptr)
        return sites;
    for (CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE::FLATTEN)) {
        ASM2_SITE site;
        site.atom_id = atom->get_id();
        site.atom_type = static_cast<uint16_t>(atom->get_atom_type());
        site.basic_type = static_cast<uint16_t>(atom->get_node_type());
        site.element = atom->get_location_element();
        site.index = atom->get_location_index();
        site.bits = atom->get_bits();
        // Zero masks are left out, so a decoded site cannot tell an output with a zero mask from
        // one with no entry. Port type and literal index identify the output a kept mask belongs
        // to.
        for (auto it = atom->begin_oterm(); it != atom->end_oterm(); ++it)
            if ((*it)->get_lutmask() != 0)
                site.lut_masks.push_back({static_cast<uint16_t>((*it)->get_port_type()),
                                          static_cast<uint16_t>((*it)->get_literal_index()),
                                          (*it)->get_lutmask()});
        sites.push_back(std::move(site));
    }
    return sites;
}

}  // namespace

ASM2_ICHIP::~ASM2_ICHIP() = default;
ASM2_IPROJECT_REVISION_INFO::~ASM2_IPROJECT_REVISION_INFO() = default;
ASM2_IROUTE_INFO::~ASM2_IROUTE_INFO() = default;

// A missing die and a die without route information both count as 0.
int ASM2_IROUTE_INFO::get_routing_element_count() const {
    const DYGR_ROUTE_INFO* route = m_die != nullptr ? m_die->get_route_info() : nullptr;
    return route != nullptr ? static_cast<int>(route->get_num_node_ids()) : 0;
}

int ASM2_IROUTE_INFO::get_placement_site_count() const {
    const DYGR_PLACE_INFO* place = m_die != nullptr ? m_die->get_place_info() : nullptr;
    return place != nullptr ? static_cast<int>(place->size()) : 0;
}

std::unique_ptr<ASM2_IROUTE_INFO> cmp_asm2_create_iroute_info(const DYGR_DIE_INFO* die,
                                                              const std::string& family_name, int device) {
    return std::make_unique<ASM2_IROUTE_INFO>(die, family_name, device);
}

namespace {

std::string hex_text(uint64_t value) {
    // "0x", up to 16 digits and the terminator need 19 bytes. Digits are not padded: 255 gives
    // "0xFF".
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
    return text;
}

// Gives the count, then the lines in brackets, as in "2 [first] [second]". A null pointer gives
// "null", which differs from the "0" of a present list with no partitions or lines.
std::string partitions_text(const ASM2_IPARTITIONS* partitions) {
    if (partitions == nullptr)
        return "null";
    std::string text = std::to_string(partitions->get_partition_count());
    for (const std::string& line : partitions->get_file_lines())
        text += " [" + line + "]";
    return text;
}

// What the writer asks the project, in this order.
ASM2_PROJECT_ANSWERS ask_project(ASM2_IPROJECT& project) {
    ASM2_PROJECT_ANSWERS answers;
    // Answers are kept as a list of pairs rather than a map, so the order of the calls below is
    // the order of the lines write_sof puts in the file.
    const auto add = [&answers](const char* question, std::string answer) {
        answers.emplace_back(question, std::move(answer));
    };
    add("part_name", project.get_part_name() != nullptr ? project.get_part_name() : "null");
    add("sof_path", project.get_sof_path() != nullptr ? project.get_sof_path() : "null");
    add("dbcm_chip", project.get_dbcm_chip() != nullptr ? "yes" : "null");
    add("dbcm_device", project.get_dbcm_device() != nullptr ? "yes" : "null");
    add("pr_partitions", partitions_text(project.get_pr_partitions()));
    add("ed_partitions", partitions_text(project.get_ed_partitions()));
    add("crf_re_network", project.get_crf_re_network() != nullptr ? "yes" : "null");
    const ASM2_IROUTE_INFO* route = project.get_route_info();
    add("route_info", route != nullptr ? route->get_family_name() : "null");
    add("route_info_first", std::to_string(project.get_route_info_first()));
    add("route_info_second", std::to_string(project.get_route_info_second()));
    add("jtag_user_code", hex_text(project.get_jtag_user_code()));
    add("setting_1319", project.get_setting_1319() ? "1" : "0");
    add("setting_1432", project.get_setting_1432() ? "1" : "0");
    // Within the answer, a missing data block shows as "null" and a present but empty one as 0.
    if (const ASM2_SLD_DATA* sld = project.get_sld_data())
        add("sld_data",
            "crc " + (sld->crc_data != nullptr ? std::to_string(sld->crc_data->size()) : "null") + " debug " +
                (sld->debug_data != nullptr ? std::to_string(sld->debug_data->size()) : "null") + " pfl " +
                std::to_string(sld->pfl) + " sfl " + std::to_string(sld->sfl) + " quad_pfl " +
                std::to_string(sld->quad_pfl) + " sfl_version " + std::to_string(sld->sfl_version));
    else
        add("sld_data", "null");
    add("design_hash", pgmio_to_upper_hex(project.get_design_hash()));
    add("pof_id", std::to_string(project.get_pof_id()));
    add("pr_pof_id", hex_text(project.get_pr_pof_id()));
    add("initial_index", std::to_string(project.get_initial_index()));
    std::string records;
    // The if statement holds the returned unique_ptr, so the list lives through the loop. Pairs
    // are joined by spaces, as in "1:2 3:4"; a null list and an empty one both give an empty
    // answer.
    if (const std::unique_ptr<ASM2_SDM_OPTION_LIST> list = project.get_sdm_option_list())
        for (const auto& [first, second] : *list)
            records += (records.empty() ? "" : " ") + std::to_string(first) + ":" + std::to_string(second);
    add("sdm_option_list", records);
    add("mailbox_abort", project.has_mailbox_abort_feature() ? "1" : "0");
    return answers;
}

}  // namespace

// Returns the slot index, 0, or -1 for a null project. An earlier job in the slot is discarded,
// released or not. The slot keeps the bare pointer, so the project has to outlive its use by the
// later calls.
int ASM2_ISCRIPTING0::create_sof(ASM2_IPROJECT* project) {
    if (project == nullptr)
        return -1;
    m_slot = ASM2_SOF();
    m_slot.project = project;
    // Asked before the Tcl step and the hash setters below, so the answers show the project as it
    // was handed in.
    m_slot.answers = ask_project(*project);
    project->device_specific_tcl();
    project->set_cvp_hash(ASM2_CANNED_CVP_HASH);
    project->set_io_hash(ASM2_CANNED_IO_HASH);
    project->set_hpio_hash(ASM2_CANNED_HPIO_HASH);
    return 0;
}

// Fails for an index other than 0 or a slot without a project. Calling it again reads the chip and
// options afresh and replaces the image; the answers from create_sof stay as they were.
bool ASM2_ISCRIPTING0::assemble_sof(int index) {
    if (index != 0 || m_slot.project == nullptr)
        return false;
    // With no current chip this is an empty design, which still encodes and counts as assembled.
    ASM2_DESIGN design = asm2_read_netlist(ASM_MODEL::get_chip());
    design.options = registered_options(*m_slot.project);
    m_slot.image = asm2_encode_design(design);
    m_slot.assembled = true;
    return true;
}

// Records the path without touching the disk. write_sof replaces it with its own argument, and a
// wrong index or empty slot is ignored.
void ASM2_ISCRIPTING0::set_sof_path(int index, const std::string& path) {
    if (index == 0 && m_slot.project != nullptr)
        m_slot.path = path;
}

// Needs assemble_sof first, because the image stored there becomes the file's configuration data.
// Returns false for a wrong index, an empty slot, an empty path or a failed write.
bool ASM2_ISCRIPTING0::write_sof(int index, const std::string& path) {
    if (index != 0 || m_slot.project == nullptr || path.empty())
        return false;
    m_slot.path = path;
    ASM2_IPROJECT& project = *m_slot.project;
    PGMIO_BITFIELD image;
    // A copy, so the slot keeps its image and can be written again under another path.
    image.cram = m_slot.image;
    // User code, design hash and debug files are asked from the project now, while the answer
    // lines below date from create_sof.
    image.jtag_user_code = project.get_jtag_user_code();
    image.design_hash = pgmio_to_upper_hex(project.get_design_hash());
    if (const ASM2_SLD_DATA* sld = project.get_sld_data(); sld != nullptr && sld->debug_data != nullptr)
        image.debug_files = *sld->debug_data;
    for (const auto& [question, answer] : m_slot.answers)
        image.project_answers += question + " " + answer + "\n";
    PGMIO_FILE_OPTIONS options;
    options.set_create_sof_file(true);
    std::vector<std::string> written;
    if (!PGMIO_ASSEMBLER_SCRIBE::write_all_files(path, image, project.get_part_name(), options, nullptr,
                                                 nullptr, nullptr, written))
        return false;
    std::string bytes;
    fio_read_file(path, bytes);
    // Taken over the bytes of the file rather than over the image, so it also covers what the
    // scribe puts around the configuration data. That is why the file is read back.
    m_slot.file_checksum = asm2_image_checksum(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    m_slot.written = true;
    return true;
}

// Returns 0 until a write has succeeded, and also for a wrong index or an empty slot.
uint32_t ASM2_ISCRIPTING0::get_sof_checksum(int index) const {
    const ASM2_SOF* sof = get_sof(index);
    return sof != nullptr && sof->written ? sof->file_checksum : 0;
}

// The pointer leads to the slot itself, not to a copy: a later create_sof or release_sof changes
// what it shows.
const ASM2_SOF* ASM2_ISCRIPTING0::get_sof(int index) const {
    return index == 0 && m_slot.project != nullptr ? &m_slot : nullptr;
}

// Drops the image, answers and project pointer; the project itself is not deleted. Until the next
// create_sof, the other calls treat index 0 as empty.
void ASM2_ISCRIPTING0::release_sof(int index) {
    if (index == 0)
        m_slot = ASM2_SOF();
}

// One instance for the whole process, built on first use, so all callers share its single slot. It
// has static storage and must not be deleted.
ASM2_ISCRIPTING0* asm2_get_iscripting0() {
    static ASM2_ISCRIPTING0 scripting;
    return &scripting;
}

// Collects sites, ports and routes and leaves the options at their defaults; assemble_sof fills
// those in. A null chip gives an empty design.
ASM2_DESIGN asm2_read_netlist(const CDB_CHIP_DB_ENTRY* chip) {
    ASM2_DESIGN design;
    if (chip == nullptr)
        return design;
    design.sites = sites_of(chip->get_atom_netlist());
    const CDB_RE_ROUTING* routing = chip->get_routing();
    design.ports.reserve(routing->ports().size());
    for (const CDB_RE_PORT& port : routing->ports())
        design.ports.push_back({port.atom, port.output, port.port_type, port.literal});
    for (int e : routing->elements()) {
        const CDB_RE_ELEMENT& element = routing->element(e);
        // The element's index is stored with it, so it does not have to match the position in the
        // routes list.
        design.routes.push_back({static_cast<uint32_t>(e), element.parent, element.node, element.stitch});
    }
    return design;
}

// Header of 8 bytes (magic, version, section count), then the four sections. The first tag
// therefore sits at byte 8, and with no sites its section takes 12 bytes (tag, length, zero
// count), which puts the next tag at byte 20.
std::vector<uint8_t> asm2_encode_design(const ASM2_DESIGN& design) {
    std::vector<uint8_t> cram;
    WRITER out(cram);
    out.raw(k_magic, 4);
    out.number(k_format_version);
    out.number(static_cast<uint16_t>(4));
    write_netlist_sections(out, design);
    out.section(k_tags[3], [&] {
        const ASM2_OPTION_DATA& options = design.options;
        out.text(options.part);
        out.number(options.jtag_user_code);
        out.number(options.source_netlist);
        out.number(options.flags);
        for (const std::vector<uint16_t>& list : options.block_lists) {
            out.number(static_cast<uint16_t>(list.size()));
            for (uint16_t type : list)
                out.number(type);
        }
        out.number(static_cast<uint16_t>(options.sections.size()));
        for (const auto& [name, bytes] : options.sections) {
            out.text(name);
            // text() would cut long section contents, so the bytes go out with their own u32
            // count.
            out.number(static_cast<uint32_t>(bytes.size()));
            out.bytes(bytes);
        }
    });
    return cram;
}

// Gives a design when the whole image matches, and nullopt otherwise; no partly read design gets
// out. Empty input already fails at the magic.
std::optional<ASM2_DESIGN> asm2_decode_design(const std::vector<uint8_t>& cram) {
    READER in(cram.data(), cram.size());
    // These reads move the reader, and || evaluates them left to right, so the order of the
    // conditions is the order of the header fields. The same holds for the sections below.
    if (in.bytes(4) != std::string(k_magic, 4) || in.number<uint16_t>() != k_format_version ||
        in.number<uint16_t>() != 4)
        return std::nullopt;
    ASM2_DESIGN design;
    if (!read_sites(in.section(k_tags[0]), design.sites) ||
        !read_ports(in.section(k_tags[1]), design.ports) ||
        !read_routes(in.section(k_tags[2]), design.routes) ||
        !read_options(in.section(k_tags[3]), design.options) || !in.ok() || in.left() != 0)
        return std::nullopt;
    return design;
}

// Returns 32 hex digits, zero-padded, so the length is fixed. The options are not hashed: designs
// differing only in part name or user code give the same text.
std::string asm2_netlist_hash_text(const ASM2_DESIGN& design) {
    std::vector<uint8_t> bytes;
    WRITER out(bytes);
    write_netlist_sections(out, design);
    // Two 16-digit halves and the terminator.
    char text[33];
    // The first seed is the standard 64-bit FNV offset basis; the second is the same value with
    // its 32-bit halves swapped, so the two halves of the text differ in their starting state.
    std::snprintf(text, sizeof text, "%016llX%016llX",
                  static_cast<unsigned long long>(fnv1a(bytes, 14695981039346656037ULL)),
                  static_cast<unsigned long long>(fnv1a(bytes, 0x84222325CBF29CE4ULL)));
    return text;
}

// CRC-32 as zlib computes it; empty input gives 0.
uint32_t asm2_image_checksum(const std::vector<uint8_t>& cram) {
    if (cram.empty())
        return 0;
    uLong crc = crc32(0L, Z_NULL, 0);
    const uint8_t* at = cram.data();
    for (size_t left = cram.size(); left > 0;) {
        // zlib takes the length as a uInt, which can be narrower than size_t, so large input goes
        // in pieces of at most 1 GiB. The running value is passed on, so 2.5 GiB in three pieces
        // gives the same result as one pass.
        const auto chunk = static_cast<uInt>(std::min<size_t>(left, 1u << 30));
        crc = crc32(crc, at, chunk);
        at += chunk;
        left -= chunk;
    }
    return static_cast<uint32_t>(crc);
}

// Writes one file per region, in region order, and goes on after a failed one. Written files are
// listed in the result and in the revision's file list; failed paths go to a list of their own.
// The kind picks the description, and kind 0 also honours the skip mark.
std::unique_ptr<ASM2_IPARTITIONS> cmp_asm2_create_ipartitions(const DBCM_REGIONS& regions, int kind,
                                                              ASM2_IPROJECT_REVISION_INFO& info) {
    auto partitions = std::make_unique<ASM2_IPARTITIONS>();
    const std::string file_name = info.get_file_name();
    const size_t dot = file_name.rfind('.');
    const std::string revision = file_name.substr(0, dot);
    const std::string extension = dot == std::string::npos ? "" : file_name.substr(dot + 1);
    PGMIO_FILE_OPTIONS options;
    options.set_create_sof_file(true);
    for (int i = 0; i < regions.get_region_count(); ++i) {
        if (kind == 0 && info.get_region(static_cast<size_t>(i)).skip)
            continue;
        const std::string mask = regions.get_mask_name(i);
        // Keeps the part after the last dot. Without a dot, rfind gives npos, npos + 1 wraps to 0,
        // and the whole name is used.
        const std::string block = mask.substr(mask.rfind('.') + 1);
        // A file name of "top.sof" and a mask "a.b" give "top.b.sof" in the output directory.
        // Regions whose masks end in the same part share a path.
        const std::string path =
            FIO_PATH(info.get_output_directory()).joined(revision + "." + block + "." + extension).fullpath();
        const std::string description = (kind == 0   ? "Partially masked SOF "
                                         : kind == 1 ? "Sensitivity map "
                                                     : "Region ") +
                                        block;
        // No sites, ports or routes are filled in, so the image differs between regions only by
        // the block name stored as the part.
        ASM2_DESIGN design;
        design.options.part = block;
        PGMIO_BITFIELD image;
        image.cram = asm2_encode_design(design);
        std::vector<std::string> written;
        if (PGMIO_ASSEMBLER_SCRIBE::write_all_files(path, image, block, options, nullptr, nullptr, nullptr,
                                                    written)) {
            partitions->m_file_lines.push_back(description + " ; " + path);
            info.get_file_list().push_back(path);
        } else {
            partitions->m_failed_paths.push_back(path);
        }
    }
    return partitions;
}

// The reference stays valid until the program's static objects are destroyed, so callers can hold
// it instead of a null pointer.
const ASM2_IPARTITIONS& cmp_asm2_get_empty_partitions() {
    static const ASM2_IPARTITIONS empty;
    return empty;
}
