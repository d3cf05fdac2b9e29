// bitforge's entries besides the assembly run: SOF processing, the assembler database's block
// versions, the accessor slot and the routing-element network dump.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "asm_assert.h"
#include "asm_entries_sys.h"
#include "asm_iasmre_dumper_sys.h"
#include "asm_util.h"
#include "cmp_kcu_facade.h"
#include "core_gen.h"
#include "devstore_dmgr.h"
#include "devstore_dstr.h"
#include "devstore_dygr.h"
#include "options/asm_options.h"
#include "progout_pgmio.h"
#include "store_cdb_mgr.h"
#include "store_hdb.h"

namespace {

// The slot owns the object it holds: set_and_get_asm_kasm_accessor deletes it when a different one
// is put in. It is null until the first set.
KASM_ACCESSOR_PROXY* g_accessor = nullptr;

struct DEVICE_ASM_DATA {
    DEV_DEVICE* device;
    DEV_ASM_INFO* asm_info;
    // May still be null after loading: load_device_asm_data checks the other two pointers but not
    // this one, so both of its callers assert it before use.
    ASMDB_DIE* asmdb_die;
};

// The device's assembler data loaded: every missing piece is an internal error.
DEVICE_ASM_DATA load_device_asm_data(DEV_DEVICE* device) {
    ASM_ASSERT(device != NULL);
    const DEV_BASIC_INFO* basic_info = device->get_basic_info();
    ASM_ASSERT(basic_info != NULL);
    DEV_ASM_INFO* asm_info = device->get_asm_info();
    ASM_ASSERT(asm_info != NULL);
    // The asserted expression does the load itself, so taking the assertion out would also take
    // out the load. The die is fetched only after it has succeeded.
    ASM_ASSERT_TEXT(asm_info->load_data_from_pdb(basic_info), "Missing Assembler data");
    return {device, asm_info, asm_info->get_asmdb_die()};
}

}  // namespace

KASM_ACCESSOR_PROXY::~KASM_ACCESSOR_PROXY() = default;

// The base class knows no bits: it reports failure and leaves the output argument as it was, so a
// caller must test the result before using the value.
bool KASM_ACCESSOR_PROXY::get_bit_value(unsigned, unsigned&) {
    return false;
}

unsigned KASM_ACCESSOR_PROXY::get_row_length(unsigned) {
    return 0;
}

// Reads the SOF, loads the XML's options for the part named in that SOF, turns them into bit
// settings and sets those in the image. A refusal by the options or a failed write comes back as
// text.
std::string asm_process_sof(const FIO_PATH& sof_path, const FIO_PATH& xml_path, bool write_files) {
    asm_debug_print(2, "ASM Begin");
    std::string refusal;
    auto options = std::make_unique<ASM_OPTIONS>();
    PGMIO_BITFIELD* image = nullptr;
    PGMIO_SENSITIVITY_MAP* sensitivity = nullptr;
    PGMIO_PR_MASK* pr_mask = nullptr;
    PGMIO_REGION_MASK* sp_mask = nullptr;
    std::string part_name;
    const bool read = PGMIO_ASSEMBLER_SCRIBE::read_pof(sof_path.fullpath(), image, sensitivity, pr_mask,
                                                       sp_mask, part_name);
    // The owners are made straight after the read, whatever its result, so that what read_pof
    // handed out is freed on each path. The pointers start as null, which makes an unfilled one
    // harmless here.
    std::unique_ptr<PGMIO_BITFIELD> image_owner(image);
    std::unique_ptr<PGMIO_SENSITIVITY_MAP> sensitivity_owner(sensitivity);
    std::unique_ptr<PGMIO_PR_MASK> pr_owner(pr_mask);
    std::unique_ptr<PGMIO_REGION_MASK> sp_owner(sp_mask);
    ASM_ASSERT_TEXT(sensitivity == NULL,
                    "Assembler XML script is not supported for a SOF with sensitivty data");
    ASM_ASSERT(pr_mask == NULL);
    ASM_ASSERT(sp_mask == NULL);
    if (read && image != nullptr) {
        // release() ends image_owner's claim, so from here on the image is reached through the
        // ASM_BITFIELD and image_owner no longer frees it.
        auto bitfield = std::make_unique<ASM_BITFIELD>(image_owner.release());
        options->load(xml_path, "", part_name, "");
        if (!options->m_initialized) {
            refusal = xml_path.fullpath() + " gives no assembler options to apply (see the messages above)";
        } else {
            const DEV_PART_ENUM part = dstr_get_dev_part_enum_by_string(part_name);
            // The current device is replaced by one for the SOF's part, and the earlier one is not
            // put back at the end. A caller cannot count on the device it had before.
            DMGR_UTILITY::destroy_device();
            const bool created_device = DMGR_UTILITY::create_device(part);
            ASM_ASSERT(created_device);
            const DEVICE_ASM_DATA data = load_device_asm_data(DMGR_UTILITY::get_current_device());
            ASM_ASSERT(data.asmdb_die != NULL);
            ASMDB_DIRT* asmdb_dirt = data.asm_info->get_asmdb_dirt();
            auto* die_info = dynamic_cast<DYGR_DIE_INFO*>(data.device->get_die_info());
            ASM_ASSERT(die_info != NULL);
            ASM_ASSERT_TEXT(die_info->load_data(DEV_DIE_INFO_TYPE_PLACE, ""), "Unable to load device data");

            std::vector<DB_BIT_SETTING> settings;
            // The settings are first gathered in a list and reach silent_set_bits only when
            // nothing was refused, so a list from a refused XML is never put into the image.
            refusal = options->apply_bit_settings(settings, bitfield.get(), data.device, data.asmdb_die,
                                                  asmdb_dirt, nullptr);
            if (!refusal.empty())
                refusal = xml_path.fullpath() + ": " + refusal;
            else
                bitfield->silent_set_bits(settings);
            // Without write_files the options are still loaded and applied in memory, so refusals
            // are found but no file changes. With it the output goes to the input path, replacing
            // the SOF that was read.
            if (write_files && refusal.empty()) {
                PGMIO_FILE_OPTIONS file_options;
                file_options.set_create_sof_file(true);
                std::vector<std::string> files;
                if (!PGMIO_ASSEMBLER_SCRIBE::write_all_files(
                        sof_path.fullpath(), *bitfield->get_pgmio_bitfield(), part_name, file_options,
                        nullptr, nullptr, nullptr, files)) {
                    asm_post_message(asm_msg_asm_fail_to_open_file(sof_path.fullpath()),
                                     msg_get_default_report());
                    refusal = "cannot write " + sof_path.fullpath();
                }
            }
        }
    }
    options.reset();
    asm_debug_print(2, "ASM End");
    return refusal;
}

// Appends one "<version> <block>" line per named block, so a block "abc" without a version gives
// "NONE abc". Blocks without an ICD name are left out. Existing lines are kept, and the second
// argument is not touched.
void asm_retrieve_rba_tag_data(std::vector<std::string>& lines, std::string&, std::string& rba_version,
                               std::string& bvp_version) {
    const DEVICE_ASM_DATA data = load_device_asm_data(DMGR_UTILITY::get_current_device());
    ASM_ASSERT(data.asmdb_die != NULL);
    for (const auto& [type, info] : data.asmdb_die->get_block_info_map()) {
        const std::string version = info.get_version_string().empty() ? "NONE" : info.get_version_string();
        if (!info.get_icd_block_name().empty())
            lines.push_back(version + " " + info.get_icd_block_name());
    }
    rba_version = data.asmdb_die->get_rba_version_string();
    bvp_version = data.asmdb_die->get_bvp_version_string();
}

void asm_elaborate(const FIO_PATH&, const FIO_PATH&) {}

// With set false the accessor argument is ignored and the slot is only read, as ASM_MY_PROJECT
// does. With set true the slot takes ownership, and passing null deletes the held object and
// empties the slot.
KASM_ACCESSOR_PROXY* set_and_get_asm_kasm_accessor(KASM_ACCESSOR_PROXY* accessor, bool set) {
    if (!set)
        return g_accessor;
    // Setting the object the slot holds keeps it: deleting it would leave the slot dangling.
    if (g_accessor != accessor)
        delete g_accessor;
    g_accessor = accessor;
    return g_accessor;
}

void asm_get_design_file_path(CMP_FACADE* cmp, CDB_CHIP_DB_ENTRY* chip, FIO_PATH& path,
                              bool use_project_path) {
    const HDB_CHIP* hdb_chip = chip->get_chip();
    ASM_ASSERT(hdb_chip != NULL);
    // The whole path is assigned before its base is set, so whatever the caller's path held
    // earlier has no effect.
    path = use_project_path ? cmp->get_project_path() : FIO_PATH(gen_get_project_output_directory());
    path.base(hdb_chip->get_name());
}

// Takes the bit mode, the file kind and an optional device handle as words: "pre_asm_with_bits",
// "sch", "2" give bit_mode 1, file_kind 2 and handle 2. A design must be open, since each lookup
// below asserts its result.
void asm_dump_re_network(const std::vector<const char*>* str_list) {
    std::printf("_____DBG_____ Calling asm_dump_re_network()\n");
    std::fflush(stdout);
    const std::vector<std::string> words(str_list->begin(), str_list->end());
    ASM_ASSERT_TEXT(str_list->size() >= 2, "str_list->size() >=2");
    // Stays -1 when there is no third word; a third word that is not a number becomes 0 through
    // atoi.
    int device_handle = -1;
    if (words.size() >= 3)
        device_handle = std::atoi(words[2].c_str());
    std::printf("outside dump bits and device_handle from tcl is %d\n", device_handle);
    std::fflush(stdout);
    static const char* const k_bit_modes[] = {"pre_asm", "pre_asm_with_bits", "pre_asm_with_2d_bits"};
    static const char* const k_file_kinds[] = {"mcfs", "mcfd", "sch"};
    int bit_mode = 0;
    int file_kind = 0;
    // The position in each table is the number handed to set_mode, so the entries must keep their
    // order. A word found in neither table leaves 0, the same as "pre_asm" or "mcfs".
    for (int i = 0; i < 3; ++i) {
        if (words[0] == k_bit_modes[i])
            bit_mode = i;
        if (words[1] == k_file_kinds[i])
            file_kind = i;
    }

    HDB_NAME_MGR* hdb_mgr = HDB_NAME_MGR::get_current();
    ASM_ASSERT(hdb_mgr != NULL);
    HDB_NAMESPACE* cap_inst = HDB_NAME_MGR::get_open_cap_inst();
    ASM_ASSERT(cap_inst != NULL);
    CDB_DB_ENTRIES* db_entries = CDB_CMP_ENTRY::get_db_entries_no_update(cap_inst);
    ASM_ASSERT(db_entries != NULL);
    CDB_CHIP_DB_ENTRY* chip = db_entries->get_chip_db_entry();
    ASM_ASSERT_TEXT(chip != NULL, "chip !=NULL");
    KCU_FACADE_UTIL* facade_util = KCU_FACADE_UTIL::get_instance();
    ASM_ASSERT_TEXT(facade_util != NULL, "facade_util!= NULL");
    CMP_FACADE* cmp = facade_util->get_facade();
    ASM_ASSERT(cmp != NULL);
    CDB_ATOM_NETLIST* netlist = chip->get_atom_netlist();

    FIO_PATH design_path;
    asm_get_design_file_path(cmp, chip, design_path, true);
    const FIO_PATH dump_directory(gen_get_project_output_directory());
    ASM_IASMRE_DUMPER& dumper = get_dumper_instance(chip, device_handle);
    // Location and mode are set anew before each dump, so nothing is carried over from an earlier
    // use of the dumper.
    dumper.set_output_location(design_path, dump_directory);
    dumper.set_mode(bit_mode, file_kind);
    dumper.dump(netlist);
}
