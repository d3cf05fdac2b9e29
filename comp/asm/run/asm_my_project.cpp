/*
 * Gathers what the assembler's scripting layer asks about a run, mostly while the project object
 * is constructed, and answers from the stored results. The constructor loads the configuration-bit
 * chip, settles device and part, reads the settings, and then lets the debug-data processor write
 * into the project through MY_SLD. The partition sets follow, because the PR set needs that same
 * processor, and the design hash comes last. Later the scripting layer hands hashes back, which go
 * on to the option builder when there is one. An accessor must already be in the accessor slot
 * before a project is made.
 */
#include "run/asm_my_project.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <utility>

#include "asm_assert.h"
#include "asm_entries_sys.h"
#include "asm_util.h"
#include "cmp_kcu_facade.h"
#include "cmp_kexe.h"
#include "core_cfg_ini.h"
#include "core_fio.h"
#include "core_gen.h"
#include "core_put.h"
#include "devstore_dbcm.h"
#include "devstore_dstr.h"
#include "devstore_dygr.h"
#include "khd_design_sys.h"
#include "khd_partition_sys.h"
#include "khd_root_sys.h"
#include "kpr_utils_sys.h"
#include "run/asm_pr_regions.h"
#include "run/asm_sld_utilities.h"
#include "sdm/asm_option2.h"
#include "sdm/asm_option_texts.h"
#include "store_acf.h"
#include "store_cdb_mgr.h"
#include "store_hdb.h"
#include "sysrt_flow.h"

namespace {

// Tcl's own success code, TCL_OK.
constexpr int k_tcl_ok = 0;

ACF_VARIABLE_TYPE_ENUM var(int number) {
    return static_cast<ACF_VARIABLE_TYPE_ENUM>(number);
}

// The boolean setting of the section; the value given when it has none.
bool setting_bool(const HDB_NAMESPACE* section, ACF_VARIABLE_TYPE_ENUM variable, bool absent) {
    // A null section counts as a section without the setting, so both cases give the absent value.
    const auto* option =
        section != nullptr ? HDB_DERIVED_OPTION<1>::get_single_option(section, variable, true) : nullptr;
    return option != nullptr ? option->get_value() : absent;
}

// The project output directory; the project's own folder when none is set.
std::string output_directory_of(CMP_FACADE* cmp) {
    // Two fallbacks follow in turn, each used only while the text is still empty. The SOF path and
    // the partition sets both take their directory from here, which keeps their files together.
    std::string directory = gen_get_project_output_directory();
    if (directory.empty())
        directory = gen_get_project_dir_path();
    if (directory.empty())
        directory = cmp->get_project_path().fullpath();
    return directory;
}

// The top partition's settings namespace of the design; null without a design.
const HDB_NAMESPACE* top_partition_namespace() {
    // The design is fetched only once has_design has confirmed it. set_design_hash treats the null
    // result as having no stored hash.
    KHD_ROOT& root = KHD_ROOT::get();
    if (!root.has_design(""))
        return nullptr;
    return &root.get_design("")->get_top_partition().get_hdb();
}

}  // namespace

// ---- construction ----

ASM_MY_PROJECT::ASM_MY_PROJECT(CMP_FACADE* cmp, const DEV_DEVICE* dev_device,
                               const DEV_PART_MANAGER* part_manager, CDB_CHIP_DB_ENTRY* chip,
                               int initial_index, ASM_OPTION2* option_builder)
    : m_cmp(cmp), m_option_builder(option_builder), m_initial_index(initial_index) {
    ASM_ASSERT(dev_device != NULL);
    ASM_ASSERT(cmp != NULL);
    ASM_ASSERT(chip != NULL);
    DBCM_DB_MANAGER* dbcm_db_manager = DBCM_DB_MANAGER::get_or_create_instance();
    ASM_ASSERT(dbcm_db_manager != NULL);
    m_dbcm_chip = dbcm_db_manager->get_chip(0);
    ASM_ASSERT(m_dbcm_chip != NULL);
    m_dbcm_device = m_dbcm_chip->get_device();
    ASM_ASSERT(m_dbcm_device != NULL);
    // A bundle that already exists is kept, so only the first project creates one. It is in place
    // before the assembler data is loaded.
    if (DBCM_BUNDLE_SINGLETON::get_bundle() == nullptr)
        DBCM_BUNDLE_SINGLETON::create_instance(new DBCM_BUNDLE(m_dbcm_chip, nullptr, nullptr));
    dbcm_db_manager->load_asm_data();
    asm_debug_print(2, "Copying borrowed bits to lent bits");
    m_dbcm_chip->copy_borrowed_bits_to_lent_bits(PUT_PROCESSOR_MANAGER::get_max_threads(2147483647));

    const DEV_BASIC_INFO* basic_info = dev_device->get_basic_info();
    ASM_ASSERT(basic_info != NULL);
    const DEV_PART_ENUM part = basic_info->get_part_enum();
    DEV_DEVICE_ENUM device = basic_info->get_device_enum();
    // Where the device has a base device, that one takes its place for the device name, the
    // accessor and the route information. The part name and the family still come from the actual
    // part.
    if (const DEV_DEVICE_ENUM base_device = part_manager->get_base_device_of(device);
        base_device != DEV_DEVICE_INVALID)
        device = base_device;
    m_device_name = gen_tolower(dstr_get_debug_string(device));
    m_part_name = gen_tolower(dstr_get_user_string(part));
    const DEV_FAMILY_ENUM family = part_manager->get_family_of(part);
    const std::string family_name = gen_tolower(dstr_get_debug_string(family));

    // Passing false only reads the slot. The accessor must have been set beforehand, since a null
    // one stops the run here.
    KASM_ACCESSOR_PROXY* kasm_accessor = set_and_get_asm_kasm_accessor(nullptr, false);
    ASM_ASSERT(kasm_accessor != NULL);
    kasm_accessor->select_device(device, part);

    const DEV_DIE_INFO* die_info = dev_device->get_die_info();
    m_route_info.reset();
    m_route_info = cmp_asm2_create_iroute_info(die_info != nullptr ? die_info->get_dygr_die_info() : nullptr,
                                               family_name, device);

    HDB_NAMESPACE* section = cmp->get_hdb_section();
    // When there is no valid variable or no stored setting, m_jtag_user_code keeps its initial
    // 0xFFFFFFFF.
    if (const ACF_VARIABLE_TYPE_ENUM jtag_variable = cmp->get_user_jtag_code_variable();
        jtag_variable != ACF_VARIABLE_TYPE_INVALID) {
        const auto* jtag = section != nullptr
                               ? HDB_DERIVED_OPTION<2>::get_single_option(section, jtag_variable, true)
                               : nullptr;
        if (jtag != nullptr) {
            // Read as the option data reads it, so that both agree: a value beyond 32 bits saturates; a
            // text without a hexadecimal number keeps the default.
            const std::string& text = jtag->get_value();
            // The conversion serves only to see whether a number is there: "1F" moves end forward
            // and the text is used, while "xyz" leaves end at the start and the default stays.
            // "12G" also counts, as its first digits convert.
            char* end = nullptr;
            (void)std::strtoull(text.c_str(), &end, 16);
            if (end != text.c_str())
                m_jtag_user_code = asm_jtag_user_code_of_text(text);
        }
        if (acf_variable_includes_family(var(1319), family))
            m_setting_1319 = setting_bool(section, var(1319), false);
    }
    // The defaults differ: a missing setting 1432 counts as on for a family that includes it,
    // whereas a missing 1319 counts as off.
    if (acf_variable_includes_family(var(1432), family) && setting_bool(section, var(1432), true))
        m_setting_1432 = true;

    const std::string directory = output_directory_of(cmp);
    FIO_PATH sof_path = FIO_PATH(directory).joined(cmp->get_revision_name());
    // The ending is appended to the full text, so a revision name with a dot stays whole: "rev.a"
    // gives "rev.a.sof".
    m_sof_path = sof_path.fullpath() + ".sof";
    m_crf_re_network = chip->get_crf_re_network();

    // The provider writes straight into this project's members and is needed only during
    // construction. It also answers with m_jtag_user_code, so the JTAG setting has to be read
    // before process() runs.
    MY_SLD sld(this);
    const FIO_PATH base_path = FIO_PATH(directory).joined(cmp->get_revision_name());
    ASM_SLD_PROCESSOR sld_processor(&sld, cmp, chip, m_part_name, &base_path, true);
    sld_processor.process();

    // Parts with this trait get a PR partition set only when one of the two ini switches is on;
    // otherwise a message is posted and m_pr_partitions stays null. Without a region set 0 it
    // stays null with no message.
    const bool advance_information = part_manager->test_part_trait_of(part, DEV_PART_TRAIT_NO_POF);
    if (const DBCM_REGIONS* regions = m_dbcm_chip->get_regions(0)) {
        if (!advance_information || cfg_is_on("asm_enable_advanced_devices") ||
            cfg_is_on("asm_enable_advanced_devices_partial_reconfiguration")) {
            m_pr_partitions = create_partition_set(*regions, 0, &sld_processor);
        } else {
            asm_debug_print(2, "ASM will NOT generate pmsf files");
            asm_post_message(asm_msg_asm_pr_advance_info(m_part_name), msg_get_default_report());
        }
    }
    // Error detection has an ini switch of its own, and nothing is posted when the set is
    // withheld. No processor is passed, because only kind 0 uses one.
    if (const DBCM_REGIONS* regions = m_dbcm_chip->get_regions(1))
        if (!advance_information || cfg_is_on("asm_enable_advanced_devices_error_detection"))
            m_ed_partitions = create_partition_set(*regions, 1, nullptr);

    set_design_hash(family);
}

ASM_MY_PROJECT::~ASM_MY_PROJECT() = default;

void ASM_MY_PROJECT::set_design_hash(DEV_FAMILY_ENUM family) {
    const HDB_NAMESPACE* top = top_partition_namespace();
    const std::string stored = top != nullptr ? KPR::UTILS::get_design_hash(*top) : std::string();
    // Family 50 takes the flow's hash even when the partition has a stored one. Other families
    // fall back to it only when nothing is stored.
    if (family != 50 && !stored.empty()) {
        m_design_hash = stored;
        return;
    }
    // The flow's hash: the second value's bytes, then the first's, each lowest byte first.
    const auto [first, second] = flow_get_design_hash(m_cmp->get_hdb_section());
    // The result is 16 bytes: with first 0x0102030405060708 and second 0x1112131415161718 it runs
    // 18 17 ... 11, then 08 07 ... 01. Bytes may be zero, so the string must be used with its
    // length, not as C text.
    m_design_hash.clear();
    for (const uint64_t value : {second, first})
        for (int i = 0; i < 8; ++i)
            m_design_hash += static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::unique_ptr<ASM2_IPARTITIONS> ASM_MY_PROJECT::create_partition_set(const DBCM_REGIONS& regions, int kind,
                                                                       ASM_SLD_PROCESSOR* sld_processor) {
    std::string extension;
    std::vector<PR_REGION_RECORD> records;
    if (kind == 1) {
        extension = "smh";
    } else if (kind == 0) {
        // One record per region, made before the two calls below fill them in place. Error
        // detection leaves the list empty.
        records.resize(static_cast<size_t>(regions.get_region_count()));
        ASM_ASSERT_TEXT(sld_processor != nullptr, "sld_processor");
        // The project itself is passed along because the project-wide PR POF id is stored in it
        // through set_pr_pof_id during this step.
        set_pr_pof_ids(*this, regions, records, *sld_processor);
        fill_region_records(regions, records);
        extension = get_pr_file_extension();
    }
    // For revision "top", kind 1 gives "top.smh"; with an empty extension the name is plain "top",
    // without a trailing dot.
    const std::string file_name = m_cmp->get_revision_name() + (extension.empty() ? "" : "." + extension);
    ASM2_PROJECT_REVISION_INFO info(output_directory_of(m_cmp), file_name, records);
    std::unique_ptr<ASM2_IPARTITIONS> partitions = cmp_asm2_create_ipartitions(regions, kind, info);
    // info ends with this function, so the list of written files is copied out now. Only the PR
    // set does this, which keeps a later error-detection set from overwriting it.
    if (kind == 0)
        m_pr_file_list = info.get_file_list();
    return partitions;
}

// ---- the scripting layer's questions ----

const ASM2_IPARTITIONS* ASM_MY_PROJECT::get_pr_partitions() const {
    // The result is never null: without a PR set the shared empty one is returned, so the
    // scripting layer can ask it without a test.
    return m_pr_partitions != nullptr ? m_pr_partitions.get() : &cmp_asm2_get_empty_partitions();
}

const ASM2_IPARTITIONS* ASM_MY_PROJECT::get_ed_partitions() const {
    return m_ed_partitions != nullptr ? m_ed_partitions.get() : &cmp_asm2_get_empty_partitions();
}

// Runs the device's own script when setting 621 is on. A missing, empty or failing script leaves a
// debug line and the run goes on.
void ASM_MY_PROJECT::device_specific_tcl() {
    const HDB_NAMESPACE* section = m_cmp->get_hdb_section();
    if (!setting_bool(section, var(621), false))
        return;
    // The file is named after m_device_name, which is in lower case and may be the base device's
    // name, so devices with the same base share one script.
    FIO_PATH path = FIO_PATH(gen_get_tcl_internal_fullpath()).joined("kasm").joined(m_device_name);
    path.extension(FIO_EXTENSION_TYPE_STAGE_SCRIPT, -1);
    const std::string script = path.fullpath();
    if (!FIO_FILE_SYSTEM::exists(script)) {
        asm_debug_print(2, "device_specific_tcl: Not found %s", script.c_str());
        return;
    }
    asm_debug_print(2, "device_specific_tcl: Found %s", script.c_str());
    std::string tcl_value;
    fio_read_file(script, tcl_value);
    if (tcl_value.empty()) {
        asm_debug_print(2, "device_specific_tcl: Empty tcl_value");
        return;
    }
    // A failing script changes nothing else.
    if (kexe_evaluate_tcl_command(tcl_value) == k_tcl_ok)
        asm_debug_print(2, "device_specific_tcl: TCL_OK ");
    else
        asm_debug_print(2, "device_specific_tcl: TCL_FAIL ");
}

// Without an option builder the hash is dropped and only the debug lines appear. With one, it is
// also posted as a message, which the IO and HPIO hashes are not.
void ASM_MY_PROJECT::set_cvp_hash(const char* hash) {
    asm_debug_print(2, "CVP_HASH:ASM_MY_PROJECT::set_cvp_hash begin...");
    if (m_option_builder != nullptr) {
        asm_debug_print(2, "  CVP_HASH:ASM_MY_PROJECT::set_cvp_hash to call asm_option2 object");
        asm_post_message(asm_msg_asm_report_hash("CVP", hash), msg_get_default_report());
        m_option_builder->add_cvp_hash_into_dbcm(hash);
    }
    asm_debug_print(2, "CVP_HASH:ASM_MY_PROJECT::set_cvp_hash end...");
}

void ASM_MY_PROJECT::set_io_hash(const char* hash) {
    asm_debug_print(2, "IO_HASH:ASM_MY_PROJECT::set_io_hash begin...");
    if (m_option_builder != nullptr) {
        asm_debug_print(2, "  IO_HASH:ASM_MY_PROJECT::set_io_hash to call asm_option2 object");
        m_option_builder->add_io_hash_into_dbcm(hash);
    }
    asm_debug_print(2, "IO_HASH:ASM_MY_PROJECT::set_io_hash end...");
}

void ASM_MY_PROJECT::set_hpio_hash(const char* hash) {
    if (m_option_builder != nullptr)
        m_option_builder->add_hpio_hash_into_dbcm(hash);
}

// The caller owns the list and always gets one; it is left as constructed when there is no option
// builder.
std::unique_ptr<ASM2_SDM_OPTION_LIST> ASM_MY_PROJECT::get_sdm_option_list() const {
    auto list = std::make_unique<ASM2_SDM_OPTION_LIST>();
    if (m_option_builder != nullptr)
        *list = m_option_builder->get_hps_sdm_ddr_records();
    return list;
}

bool ASM_MY_PROJECT::has_mailbox_abort_feature() const {
    return m_option_builder != nullptr && m_option_builder->has_mailbox_abort_feature();
}

// ---- the debug data ----

void ASM_MY_PROJECT::MY_SLD::set_debug_data(uint32_t length, const char* bytes) {
    // The length is given explicitly, so zero bytes inside the data are kept. m_sld_data then
    // points at the project's own string, so the data is valid only as long as the project lives,
    // and a second call replaces the contents behind the same pointer.
    m_project->m_debug_data.assign(bytes, length);
    m_project->m_sld_data.debug_data = &m_project->m_debug_data;
}

void ASM_MY_PROJECT::MY_SLD::set_sfl_version(int version) {
    // The version has to fit in four bits, so 15 is the largest allowed.
    ASM_ASSERT(version < 16);
    m_project->m_sld_data.sfl_version = static_cast<uint8_t>(version & 0xF);
}

// Stored like the debug data: the bytes are copied into the project, so the caller's buffer need
// not outlive the call.
void ASM_MY_PROJECT::MY_SLD::set_crc_data(uint32_t length, const char* bytes) {
    m_project->m_crc_data.assign(bytes, length);
    m_project->m_sld_data.crc_data = &m_project->m_crc_data;
}

// ---- the revision info of one partition set ----

ASM2_PROJECT_REVISION_INFO::~ASM2_PROJECT_REVISION_INFO() = default;

// An index past the records throws instead of reading beyond the list. The error-detection set is
// made with no records, so for it each index throws.
const PR_REGION_RECORD& ASM2_PROJECT_REVISION_INFO::get_region(size_t index) const {
    if (index >= m_region_records.size())
        throw std::out_of_range("invalid vector<T> subscript");
    return m_region_records[index];
}
