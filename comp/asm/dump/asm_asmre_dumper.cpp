/*
 * Prepares and runs one dump of routing information. The constructor collects the long-lived
 * pointers: device data, the three routing networks, the port map and the DBCM chip and device. A
 * caller then picks the path with set_output_location(), the bits mode and format with set_mode(),
 * and starts the work with dump(), in that order, because set_mode() puts the extension on the
 * path chosen before. dump() builds the lookup maps first, then opens the stream and writes header
 * and body through it, and publishes the result last. get_dumper_instance() hands out one shared
 * object, so state set by these calls carries over between dumps.
 */
#include "dump/asm_asmre_dumper.h"

#include <cstdio>

#include "asm_assert.h"
#include "asm_entries_sys.h"
#include "core_gen.h"
#include "core_verno.h"
#include "devstore_dmgr.h"
#include "devstore_dstr.h"
#include "store_cdb_mgr.h"

namespace {

const char* const k_extensions[] = {"asmre", "mcfd.asmre", "sch.asmre"};
// Indexed by m_format in step with k_extensions, so format 1 gives "mcfd.asmre" and the IC DESIGN
// line. A new format needs an entry in both arrays and wider range checks in set_mode() and
// write_header().
const char* const k_coordinate_lines[] = {
    "-- Based on SOFTWARE Coordinates\n",
    "-- Based on IC DESIGN Coordinates\n",
    "-- Based on IC DESIGN *Schematic* Coordinates\n",
};

// Families whose routing has no edge information.
constexpr int k_edge_free_families[] = {50, 15};

}  // namespace

ASM_IASMRE_DUMPER::~ASM_IASMRE_DUMPER() = default;

ASM_ASMRE_DUMPER::ASM_ASMRE_DUMPER(CDB_CHIP_DB_ENTRY* chip, int device_handle)
    : m_crf_root_map(ktl_hash_lite_get_next_prime(60)),
      m_blc_root_map(ktl_hash_lite_get_next_prime(60)),
      m_fcd_root_map(ktl_hash_lite_get_next_prime(60)),
      m_device_handle(device_handle) {
    m_dbcm_db_manager = DBCM_DB_MANAGER::get_or_create_instance();
    m_timing_util.reset(U2B2_TIMING_UTIL::create_util(chip));

    m_device = DMGR_UTILITY::get_current_device();
    // With no current device the info pointers keep their null defaults, and the asserts below
    // catch that through m_die_info and m_basic_info.
    if (m_device != nullptr) {
        m_package_info = m_device->get_pkg_info();
        m_basic_info = m_device->get_basic_info();
        m_pad_info = m_device->get_pad_info();
        m_die_info = m_device->get_die_info();
    }
    ASM_ASSERT_TEXT(m_die_info != NULL, "m_die_info!=NULL");
    ASM_ASSERT_TEXT(m_basic_info != NULL, "m_basic_info!=NULL");

    ASM_ASSERT_TEXT(chip != NULL, "chip_db_entry != NULL");
    m_blc_network = chip->get_blc_re_network();
    m_fcd_network = chip->get_fcd_re_network();
    m_crf_network = chip->get_crf_re_network();

    m_part_name = dstr_get_user_string(m_basic_info->get_part_enum());

    DBCM_BUNDLE* bundle = DBCM_BUNDLE_SINGLETON::get_bundle();
    // The bundle's port map is preferred; read_from_pdb() is the fallback when there is no bundle
    // or the bundle yields no map.
    m_port_map_db = bundle != nullptr ? bundle->get_base_port_map_db() : nullptr;
    if (m_port_map_db == nullptr)
        m_port_map_db = U2B2_PORT_MAP_DB::read_from_pdb();
    ASM_ASSERT_TEXT(m_port_map_db != NULL, "m_port_map_db != NULL");

    ASM_ASSERT_TEXT(m_dbcm_db_manager != NULL, "m_dbcm_db_manager !=NULL");
    m_dbcm_chip = m_dbcm_db_manager->get_chip(0);
    ASM_ASSERT_TEXT(m_dbcm_chip != NULL, "m_dbcm_chip!=NULL");
    m_dbcm_device = m_dbcm_chip->get_device();
    ASM_ASSERT_TEXT(m_dbcm_device != NULL, "m_dbcm_device !=NULL");

    m_dbcm_db_manager->load_asm_data();
    asm_debug_print(2, "Copying borrowed bits to lent bits");
    m_dbcm_chip->copy_borrowed_bits_to_lent_bits(2);

    // When there is no DYGR data the place and route pointers stay null; the port lookups test for
    // that and answer with the illegal GID.
    if (DYGR_DIE_INFO* dygr = m_die_info->get_dygr_die_info()) {
        dygr->load_data(DEV_DIE_INFO_TYPE_ROUTE, "");
        dygr->load_data(DEV_DIE_INFO_TYPE_ICNAME, "");
        if (!dygr->is_loaded(DEV_DIE_INFO_TYPE_ROUTE))
            dygr->load_data(DEV_DIE_INFO_TYPE_ROUTE, "");
        if (!dygr->is_loaded(DEV_DIE_INFO_TYPE_PLACE))
            dygr->load_data(DEV_DIE_INFO_TYPE_PLACE, "");
        // Fetched after the loads above, and kept for the lifetime of the dumper.
        m_dygr_route_info = dygr->get_route_info();
        m_dygr_place_info = dygr->get_place_info();
        m_dygr_route_asm_info = dygr->get_route_asm_info();
    }
    m_route_asm_loaded = false;
}

// Each dump is put in place when it ends; a dump cut short is not kept.
ASM_ASMRE_DUMPER::~ASM_ASMRE_DUMPER() = default;

// Replaces the whole dump path, including any extension set earlier. A design path "/a/top.x" with
// directory "/out" becomes "/out/top.x"; an empty directory leaves the design path as it is.
void ASM_ASMRE_DUMPER::set_output_location(const FIO_PATH& design_path, const FIO_PATH& directory) {
    m_dump_path = design_path;
    std::printf("asmre dump directory is %s\n", directory.fullpath().c_str());
    if (!directory.fullpath().empty())
        m_dump_path = FIO_PATH(directory.fullpath() + directory.path_separator() + design_path.filename());
    std::printf("%s\n", m_dump_path.fullpath().c_str());
    std::fflush(stdout);
}

// Formats 1 and 2 are taken only if string 8 exists in the basic info. Otherwise m_format keeps
// its earlier value without an error: asking for 2 on such a device right after construction
// leaves 0 and the extension "asmre".
void ASM_ASMRE_DUMPER::set_mode(int bits_mode, int format) {
    m_bits_mode = bits_mode;
    m_icname_loaded = false;
    if (format == 0) {
        m_format = 0;
    } else if ((format == 1 || format == 2) && m_basic_info->is_valid_string_enum(8)) {
        // dump() unloads this data when it finishes, so a further dump in format 1 or 2 needs a
        // new set_mode() call first.
        DYGR_DIE_INFO* dygr = m_die_info->get_dygr_die_info();
        if (dygr == nullptr || !dygr->load_data(DEV_DIE_INFO_TYPE_ICNAME, ""))
            ASM_INTERNAL_ERROR("Unable to load ICNAME device data");
        m_icname_loaded = true;
        m_format = format;
    }
    if (m_format < 0 || m_format > 2)
        ASM_INTERNAL_ERROR("unknown ASMRE mode");
    m_dump_path.extension(k_extensions[m_format], "");
}

void ASM_ASMRE_DUMPER::dump(CDB_ATOM_NETLIST* netlist) {
    // The manager taken at construction must still exist: the host unloads designs between dumps.
    ASM_ASSERT_TEXT(DBCM_DB_MANAGER::is_alive(m_dbcm_db_manager), "dumper's DBCM manager was released");
    m_netlist = netlist;
    build_root_maps();
    build_pad_map();
    // Bits modes 1 and 2 need the route asm data, and failing to load it is an internal error;
    // other values skip the load.
    if (m_bits_mode == 1 || m_bits_mode == 2) {
        if (m_dygr_route_asm_info == nullptr || !m_dygr_route_asm_info->load_data(""))
            ASM_INTERNAL_ERROR("Unable to load dygr_route_asm_info\n");
        m_route_asm_loaded = true;
    }
    asm_debug_print(2, "Writing asmre files");
    m_stream.open(m_dump_path.fullpath(), std::ios_base::out, 1);
    // A path that cannot be written (a link, a folder, no permission) is the user's: posted, no dump.
    if (!m_stream.good()) {
        asm_debug_print(2, "Unable to dump out asm routing info");
        asm_post_message(asm_msg_asm_fail_to_open_file(m_dump_path.fullpath()), msg_get_default_report());
        return;
    }
    write_header();
    set_up_edge_information();
    // The cache is keyed by term pointers. Clearing it before the body keeps entries of an earlier
    // netlist from matching reused addresses, and clearing it afterwards leaves no pointers to
    // terms that may be unloaded.
    m_iterm_gids.clear();
    write_body();
    m_iterm_gids.clear();
    // A failure at this late point is posted with the same message as a failed open.
    if (!m_stream.publish())
        asm_post_message(asm_msg_asm_fail_to_open_file(m_dump_path.fullpath()), msg_get_default_report());
    if (m_icname_loaded)
        if (DYGR_DIE_INFO* dygr = m_die_info->get_dygr_die_info())
            dygr->unload_data(DEV_DIE_INFO_TYPE_ICNAME);
}

void ASM_ASMRE_DUMPER::write_header() {
    if (m_format < 0 || m_format > 2)
        ASM_INTERNAL_ERROR("unknown ASMRE mode");
    m_stream << "-- Korvane Assembler Routing Information\n" << k_coordinate_lines[m_format];
    m_stream << "-- " << ver_get_full_version(true) << "\n";
    m_stream << "-- Generated on " << gen_get_current_date_and_time() << "\n";
    m_stream << "-- Design \"" << m_dump_path.base() << "\"\n";
    m_stream << "-- Device: " << m_part_name << "\n";
    if (m_basic_info->is_valid_string_enum(4))
        m_stream << "-- MCF File: " << m_basic_info->get_string_data(4) << "\n";
    if (m_basic_info->is_valid_string_enum(6))
        m_stream << "-- RBA File: " << m_basic_info->get_string_data(6) << "\n";
    // Three outcomes: a blank line if string 8 is absent, the file name for formats 1 and 2, and
    // nothing at all for format 0 when the string is present.
    if (!m_basic_info->is_valid_string_enum(8))
        m_stream << "\n";
    else if (m_format == 1 || m_format == 2)
        m_stream << "-- MCFS_TO_MCFD File: " << m_basic_info->get_string_data(8) << "\n";
}

bool ASM_ASMRE_DUMPER::is_edge_free_family() const {
    for (int family : k_edge_free_families)
        if (m_basic_info->get_family_enum() == family)
            return true;
    return false;
}

// Edge-free families return before an emulator is requested. For the rest, mode 0 works through
// the translator and other modes through the edge and node APIs; has_edge_information() is true
// when an emulator was obtained.
void ASM_ASMRE_DUMPER::set_up_edge_information() {
    if (is_edge_free_family()) {
        m_edge_info = false;
        return;
    }
    m_emulator = DYGR_KDL::EMULATOR::obtain(m_device, false);
    if (m_emulator != nullptr && m_emulator->get_mode() == 0) {
        m_kdl_translator = DYGR_KDL_TRANSLATOR::obtain_translator(m_device);
    } else if (m_emulator != nullptr) {
        m_edge_api.reset(m_emulator->get_edge_api(EM_GID{}, EM_GID{}));
        m_node_api.reset(m_emulator->get_node_api());
    }
    m_edge_info = m_emulator != nullptr;
}

// The answer comes from the KASM accessor, not from the dumper's own state, and the caller's
// device_handle is passed on by reference.
bool ASM_ASMRE_DUMPER::get_bit_value(unsigned flat_address, unsigned& device_handle) {
    KASM_ACCESSOR_PROXY* accessor = set_and_get_asm_kasm_accessor(nullptr, false);
    ASM_ASSERT_TEXT(accessor != NULL, "kasm_accessor != NULL");
    return accessor->get_bit_value(flat_address, device_handle);
}

// The static object is built on the first call, so chip and device_handle have an effect on that
// call alone. It lives until the program exits, which is why dump() checks that the DBCM manager
// is still alive.
ASM_IASMRE_DUMPER& get_dumper_instance(CDB_CHIP_DB_ENTRY* chip, int& device_handle) {
    static ASM_ASMRE_DUMPER dumper(chip, device_handle);
    return dumper;
}
