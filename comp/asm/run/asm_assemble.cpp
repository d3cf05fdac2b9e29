/*
 * Runs one assembly of the loaded design: it picks the checks and option data for the chip's base
 * family, builds and writes the SOF, and reports the files made. asm_assemble first registers the
 * compile, chip, family and options in ASM_MODEL, then branches on the family number. Families 15
 * and 50 go straight to assemble_dev_device without option data; 28 and 48 first clear stored
 * sections, take the HPS hand-off and build SDM option data. Failures travel back as 0 or -1, with
 * messages posted along the way. The remaining functions answer questions for that core: whether
 * the part may be assembled, which POF id applies, and which secondary files are wanted.
 */
#include "run/asm_assemble.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "asm_assemble_sys.h"
#include "asm_assert.h"
#include "asm_util.h"
#include "cmp_asmcc.h"
#include "cmp_kcu_facade.h"
#include "core_cfg_ini.h"
#include "core_gen.h"
#include "core_ksym.h"
#include "core_tst.h"
#include "devstore_dbcm.h"
#include "devstore_dmgr.h"
#include "devstore_dstr.h"
#include "devstore_dygr.h"
#include "hps/asm_hps_handoff.h"
#include "khd_design_sys.h"
#include "khd_partition_kinds_sys.h"
#include "khd_partition_sys.h"
#include "khd_root_sys.h"
#include "khd_state_sys.h"
#include "kpr_utils_sys.h"
#include "options/asm_options.h"
#include "progout_pgmio.h"
#include "run/asm_my_project.h"
#include "sdm/asm_option2_pr.h"
#include "store_cdb_mgr.h"
#include "store_constra.h"
#include "store_cut.h"
#include "store_hdb.h"
#include "store_u2b2_cdb.h"

namespace {

// Keeps the order of first insertion and drops repeats, so overlapping INI switches can name the
// same block type and it is still checked once.
void add_once(std::vector<std::string>& names, const std::string& name) {
    if (std::find(names.begin(), names.end(), name) == names.end())
        names.push_back(name);
}

// The text passed as condition becomes the internal error's message, so a caller states the check
// in its own words. Only the manager is tested here; whether chip 0 exists is left to the caller.
DBCM_DB_MANAGER* dbcm_manager_or_fail(const char* condition) {
    DBCM_DB_MANAGER* dbcm_db_manager = DBCM_DB_MANAGER::get_or_create_instance();
    if (dbcm_db_manager == nullptr)
        ASM_INTERNAL_ERROR(condition);
    return dbcm_db_manager;
}

void hack_notice_once() {
    // The flag is static, so the notice appears once per process and not once per assembly.
    static bool printed = false;
    if (printed)
        return;
    printed = true;
    asm_debug_print(2, "****** HACK WARNING ******");
    asm_debug_print(2, "\t%s(%d) contains a hack by %s and is tracked by case %u", asm_unit_path, 420,
                    "maintainer", 146276u);
    asm_debug_print(2, "\tDescription: %s.", "Temporarily putting RBC checker inside Assember.");
    asm_debug_print(2, "**** END HACK WARNING ****");
}

const std::vector<std::string>& block_types_of_chip0(DBCM_DB_MANAGER* manager) {
    // The function returns a reference, so the empty list must outlive the call; a local one would
    // leave the caller with a dangling reference when there is no chip 0.
    static const std::vector<std::string> k_none;
    DBCM_CHIP* chip = manager->get_chip(0);
    return chip != nullptr ? chip->get_device()->get_block_types() : k_none;
}

// The SDM option data and the assembly proper of families 28 and 48.
// A hand-off string with refused triples fails the run as a failed option build does, after the option data
// reported its own errors.
int sdm_and_assembly(CMP_FACADE* cmp, CDB_CHIP_DB_ENTRY* chip, ASM_OPTIONS* options, uint32_t support_mask,
                     DEV_FAMILY_ENUM base_family, DEV_FAMILY_ENUM user_family,
                     const DEV_PART_MANAGER* part_manager, bool handoff_good) {
    asm_debug_print(2, "SDM_OPTION create object in ASM");
    // Lives on this stack frame while assemble_dev_device and its project use it by pointer. That
    // holds because the project is destroyed before assemble_dev_device returns.
    ASM_OPTION2 sdm_option_data(cmp, chip, part_manager);
    // With the bypass on, the option build is skipped and the error count is set to 0.
    // assemble_dev_device tests that same count after creating the SOF, so a value left from
    // earlier would end the run there. The bypass does not excuse a bad hand-off, which is still
    // tested below.
    const bool bypass = cfg_is_on("sdm_option_data_bypass");
    if (bypass)
        sdm_option_error_count = 0;
    else if (!sdm_option_data.build_option_data())
        return 0;
    if (!handoff_good)
        return 0;
    return assemble_dev_device(cmp, chip, options, &sdm_option_data, support_mask, base_family, user_family,
                               part_manager);
}

// Each assembly describes the chip anew: the sections an earlier assembly of the loaded design stored go,
// so that the same design gives the same image however often it is assembled.
void drop_stored_sections(DBCM_DB_MANAGER* manager) {
    // The sections object is overwritten with an empty one and not removed, so pointers to it stay
    // valid. Without a chip or sections there is nothing to do.
    DBCM_CHIP* dbcm_chip = manager->get_chip(0);
    if (DBCM_VSECTIONS* vsections = dbcm_chip != nullptr ? dbcm_chip->get_vsections() : nullptr)
        *vsections = DBCM_VSECTIONS();
}

// False when the hand-off string had triples that were refused.
template <class HANDOFF>
bool hps_handoff(CMP_FACADE* cmp, CDB_CHIP_DB_ENTRY* chip, const DEV_PART_MANAGER* part_manager) {
    // A bypassed hand-off counts as good: nothing was read, so nothing was refused.
    if (cfg_is_on("hps_bypass_handoff"))
        return true;
    asm_debug_print(2, "ACID_HPS create object in ASM");
    // HANDOFF is the family's own class; it needs this constructor, add_hand_off_data_into_dbcm
    // and get_refused_count. The count is read after the data was added, since adding is the step
    // that can refuse triples.
    HANDOFF handoff(cmp, chip, part_manager);
    handoff.add_hand_off_data_into_dbcm();
    return handoff.get_refused_count() == 0;
}

// ---- the run core ----

std::string joined(const std::vector<std::string>& names, const char* separator) {
    // The separator is put in only once the text is non-empty: {"A", "B"} with ", " gives "A, B",
    // and an empty list gives an empty string.
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : separator) + name;
    return text;
}

void append_file_lines(const ASM2_IPARTITIONS& partitions, std::vector<std::string>& lines) {
    // The partition count decides, not the lines: a set without partitions adds nothing to the
    // report.
    if (partitions.get_partition_count() > 0)
        lines.insert(lines.end(), partitions.get_file_lines().begin(), partitions.get_file_lines().end());
}

// The raw binary file (and with INI pgmio_write_pr_text_file "ttf" the text file) of a partially masked SOF;
// one that cannot be written is posted.
void write_pmsf_secondary_files(const std::string& pmsf, uint32_t flags) {
    ASM_ASSERT_TEXT(
        pmsf.size() > 5 && gen_stricmp(pmsf.substr(pmsf.size() - 5).c_str(), ".pmsf") == 0,
        "pmsf_rbf.size() > 5 && stricmp(pmsf_rbf.substr(pmsf_rbf.size() - 5).c_str(), \".pmsf\") == 0");
    // Cutting 4 characters removes "pmsf" but keeps the dot: "a.pmsf" has 6 characters, the first
    // 2 are "a.", and the result is "a.rbf". The assertion above guarantees the suffix, in upper
    // or lower case.
    const std::string rbf = pmsf.substr(0, pmsf.size() - 4) + "rbf";
    PGMIO_FILE_OPTIONS file_options;
    file_options.set_create_rbf_file(true);
    if (gen_stricmp(cfg_get_value("pgmio_write_pr_text_file").c_str(), "ttf") == 0)
        file_options.set_create_ttf_file(true);
    if (!PGMIO_ASSEMBLER_SCRIBE::write_pmsf_secondary_file(pmsf, rbf, file_options, (flags & 1u) != 0,
                                                           cfg_is_on("enhanced_bitstream_compression")))
        asm_post_message(asm_msg_asm_fail_to_open_file(rbf), msg_get_default_report());
}

}  // namespace

// Returns the SOF index when the file was written, -1 when the part is not supported or the write
// failed, and 0 when the option data had errors. option_builder may be null, which skips the
// option error test and the PR security test. The current device, not the chip entry, supplies the
// part used for the support check and the POF id.
int assemble_dev_device(CMP_FACADE* cmp, CDB_CHIP_DB_ENTRY* chip, ASM_OPTIONS* /*options*/,
                        ASM_OPTION2* option_builder, uint32_t support_mask, DEV_FAMILY_ENUM /*base_family*/,
                        DEV_FAMILY_ENUM /*internal_family*/, const DEV_PART_MANAGER* part_manager) {
    ASM_ASSERT(cmp != NULL);
    DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    ASM_RPT_DATA_CACHE cache(chip);
    asm_report_memory_usage("beginning asm_bcm_device");
    const DEV_PART_ENUM dev_part_enum = chip->get_part_enum();
    // The chip entry's part is only checked for being a real one; the value used from here on is
    // the device's.
    ASM_ASSERT((dev_part_enum != DEV_PART_INVALID) && (dev_part_enum != DEV_PART_GENERIC));
    const DEV_BASIC_INFO* basic_info = device != nullptr ? device->get_basic_info() : nullptr;
    ASM_ASSERT(basic_info != nullptr);
    const DEV_PART_ENUM part = basic_info->get_part_enum();

    // This switch lets an unsupported part go on: a SOF is created and written, but assemble_sof
    // is not called. It also skips assemble_sof for a supported part.
    const bool write_empty_sof = cfg_is_on("write_empty_sof");
    const bool supported = check_asm_support(cmp, part_manager, part, support_mask);
    if (!supported && !write_empty_sof)
        return -1;
    DEV_DIE_INFO* die_info = device->get_die_info();
    ASM_ASSERT(die_info != nullptr);
    // Each of the three kinds must load before the project is built; the first that fails raises
    // the internal error.
    for (const int kind : {4, 2, 1})
        if (!die_info->get_dygr_die_info()->load_data(static_cast<DEV_DIE_INFO_TYPE>(kind), ""))
            ASM_INTERNAL_ERROR("Unable to load device data");

    auto asm_project = std::make_unique<ASM_MY_PROJECT>(cmp, device, part_manager, chip, -1, option_builder);
    int32_t pof_id = static_cast<int32_t>(part_manager->get_pof_id_of(part));
    // POF id 4 becomes 8 when some LVDS output is driven by an I/O register set to GPIO. The tree
    // walk runs only for id 4, and the id must be set before create_sof receives the project.
    if (pof_id == 4 && is_lvds_ioreg_gpio_selected(asm_project->get_dbcm_chip()))
        pof_id = 8;
    asm_project->set_pof_id(pof_id);
    ASM2_ISCRIPTING0* scripting = asm2_get_iscripting0();
    const int sof_index = scripting->create_sof(asm_project.get());
    ASM_ASSERT(sof_index >= 0);
    // A region's option record the project refused (its key file) fails the run as the option build does.
    if (option_builder != nullptr && sdm_option_error_count > 0) {
        scripting->release_sof(sof_index);
        return 0;
    }
    if (!cfg_is_on("write_empty_sof"))
        scripting->assemble_sof(sof_index);
    const char* sof_path = asm_project->get_sof_path();
    ASM_ASSERT_TEXT(sof_path != nullptr, "asm_project.get_sof_path() != nullptr");
    // A SOF that could not be written fails the run and is not listed.
    const bool written = scripting->write_sof(sof_index, sof_path);
    if (!written)
        asm_post_message(asm_msg_asm_fail_to_open_file(sof_path), msg_get_default_report());

    const HDB_NAMESPACE* section = cmp->get_hdb_section();
    // Options and report tables need a section with a chip. Without them the SOF is still written
    // and the result is unchanged, but no report is made.
    if (section != nullptr && section->get_chip() != nullptr) {
        uint32_t flags = 0;
        std::vector<std::string> legacy_settings;
        collect_programming_file_options(chip, cmp, flags, legacy_settings);
        if (!legacy_settings.empty())
            asm_post_message(asm_msg_asm_pgm_file_gen_not_supported(joined(legacy_settings, ", ")),
                             msg_get_default_report());
        std::vector<std::string> generated_files;
        std::vector<std::string> pmsf_paths;
        // An unsupported part or an unwritten SOF leaves both lists empty, so the report tables
        // are still created but name no files.
        if (supported && written) {
            // The Part's buffer holds 1023 characters; a longer line is cut there.
            char receipt[1024];
            // The receipt goes first in the list, followed by the lines of the PR partitions and
            // then those of the ED partitions.
            std::snprintf(receipt, sizeof receipt,
                          "JTAG usercode = 0x%08X,Checksum = 0x%08X,Design hash = %s ; %s",
                          asm_project->get_jtag_user_code(), scripting->get_sof_checksum(sof_index),
                          to_upper_hex(asm_project->get_design_hash()).c_str(), sof_path);
            generated_files.emplace_back(receipt);
            const ASM2_IPARTITIONS& pr_partitions = *asm_project->get_pr_partitions();
            append_file_lines(pr_partitions, generated_files);
            for (const std::string& path : pr_partitions.get_failed_paths())
                asm_post_message(asm_msg_asm_fail_to_open_file(path), msg_get_default_report());
            // PR security takes precedence over flag bit 2: the message is posted and no path is
            // collected, so no raw binary is written for the partial files.
            if (option_builder != nullptr && option_builder->get_pr_option_data() != nullptr &&
                option_builder->get_pr_option_data()->get_pr_security()) {
                MSG_I* info = asm_msg_asm_pr_smsf_is_required_for_bitsream_generation();
                info->set_report_flag(false);
                asm_post_message(info, msg_get_default_report());
            } else if ((flags & 2u) != 0) {
                // The set's own file list: a path is never cut out of a report line that may hold ';'.
                for (const std::string& path : asm_project->get_pr_file_list())
                    if (asm_is_pmsf_path(path))
                        pmsf_paths.push_back(path);
            }
            append_file_lines(*asm_project->get_ed_partitions(), generated_files);
        }
        for (const std::string& pmsf : pmsf_paths)
            write_pmsf_secondary_files(pmsf, flags);
        asm_create_report_tables(cmp, generated_files, cache, chip);
    }
    asm_report_memory_usage("before assemble_dev_device clean up");
    // The SOF was created from the raw project pointer, so it is released while the project still
    // exists. The early return above keeps the same order, as the unique_ptr lets go of the
    // project only on leaving the function.
    scripting->release_sof(sof_index);
    asm_project.reset();
    // The index is returned after release_sof was called on it, so it tells the caller that the
    // run succeeded and is not a handle to a live SOF.
    return written ? sof_index : -1;
}

// ---- the run ----

int asm_assemble(CMP_FACADE* cmp, uint32_t support_mask, bool& out_flag, const FIO_PATH& /*path*/) {
    asm_debug_print(2, "ASM Begin");
    asm_report_memory_usage("ASM Begin");
    // Cleared on entry and not set again here, so the caller reads false whatever the outcome.
    out_flag = false;
    int result = 0;
    // A skipped run returns 0 and registers nothing in ASM_MODEL, which is why the unregister call
    // sits inside the other branch.
    if (cfg_is_on("skip_asm")) {
        asm_debug_print(2, "Skipping ASM because skip_asm = ON was found in your korvane.ini file.");
    } else {
        ASM_ASSERT(cmp != NULL);
        ASM_MODEL::register_cmp(cmp);
        const FIO_PATH project_path = cmp->get_project_path();
        ASM_MODEL::register_project_path(project_path);
        HDB_NAMESPACE* cap_inst = cmp->get_hdb_section();
        ASM_ASSERT(cap_inst != NULL);
        ASM_MODEL::register_cap(cap_inst);
        CDB_DB_ENTRIES* db_entries = CDB_CMP_ENTRY::get_db_entries_no_update(cap_inst);
        ASM_ASSERT(db_entries != NULL);
        CDB_CHIP_DB_ENTRY* chip = db_entries->get_chip_db_entry();
        ASM_ASSERT(chip != NULL);
        ASM_MODEL::register_chip(chip);
        // The dump is taken before the options are loaded and before any family step, and is named
        // after the revision: "top" gives "top.pre_asm_netlist".
        if (cfg_is_on("asm_dump_pre_asm_netlist")) {
            CUT_ATOM_DUMPER dumper(chip);
            dumper.dump_current_atom_netlist(cmp->get_revision_name() + ".pre_asm_netlist", true);
        }
        const DEV_FAMILY_ENUM base_family = chip->get_base_family_enum();
        const DEV_FAMILY_ENUM user_family = chip->get_internal_family_view()->get_internal_family_enum();
        ASM_MODEL::register_base_family(base_family);
        ASM_MODEL::register_user_family(user_family);
        const DEV_FAMILY_MANAGER family_manager;
        const DEV_PART_MANAGER part_manager;
        ASM_MODEL::register_dev_family_manager(&family_manager);
        ASM_MODEL::register_dev_part_manager(&part_manager);
        auto* options = new ASM_OPTIONS();
        ASM_MODEL::register_asm_options(options);
        // Loading comes before get_netlist_faq, so what is registered next is taken from options
        // that have been loaded.
        options->locate_and_load(cmp, cap_inst, chip);
        ASM_MODEL::register_netlist_faq(options->get_netlist_faq());

        if (base_family == 15 || base_family == 50) {
            hack_notice_once();
            if (cfg_is_on("rbc_checker_asm", true)) {
                DBCM_DB_MANAGER* manager = dbcm_manager_or_fail("dbcm_db_manager != NULL");
                constra_check_bcm_chip(manager->get_chip(0), {"hssi_tile", "pm_iopll"}, {});
            }
            if (cfg_is_on("attribute_coverage_check_asm", true)) {
                const std::vector<KSYM> symbols = {KSYM::use(1, "la_lab"), KSYM::use(1, "pm_iopll")};
                DBCM_DB_MANAGER* manager = dbcm_manager_or_fail("dbcm_db_manager != NULL");
                U2B2_ATTRIBUTE_COVERAGE_CHECK_OP check(manager->get_chip(0));
                check.work(symbols);
                check.post();
            }
            // Null option data: these families run neither the SDM option build nor the HPS
            // hand-off, and sdm_option_error_count is not consulted for them.
            result = assemble_dev_device(cmp, chip, options, nullptr, support_mask, base_family, user_family,
                                         &part_manager);
        } else if (base_family == 28) {
            // The two switches of this family run separate checks. With both on, the four hssi
            // types are checked again if the chip's own list holds them.
            if (cfg_is_on("rbc_checker_asm_all")) {
                DBCM_DB_MANAGER* manager = dbcm_manager_or_fail("dbcm_db_manager");
                constra_check_bcm_chip(manager->get_chip(0), block_types_of_chip0(manager), {});
            }
            if (cfg_is_on("rbc_checker_asm_hssi")) {
                DBCM_DB_MANAGER* manager = dbcm_manager_or_fail("dbcm_db_manager");
                constra_check_bcm_chip(manager->get_chip(0), {"z1545a", "z1565a", "z1577a", "z1578a"}, {});
            }
            // Clearing must come before the hand-off and the assembly, or sections they store for
            // this run would be lost.
            drop_stored_sections(dbcm_manager_or_fail("dbcm_db_manager"));
            const bool handoff_good = hps_handoff<VT_ASM_HPS_HANDOFF_DATA>(cmp, chip, &part_manager);
            result = sdm_and_assembly(cmp, chip, options, support_mask, static_cast<DEV_FAMILY_ENUM>(28),
                                      user_family, &part_manager, handoff_good);
        } else if (base_family == 48) {
            // Unlike family 28, this one gathers the names from all switches into one list and
            // makes a single check call, which takes place even when the list is empty.
            DBCM_DB_MANAGER* manager = dbcm_manager_or_fail("dbcm_db_manager != NULL");
            const std::vector<std::string> second_list = {"ufi_esramt", "an_cc_rowclkmux_ln"};
            std::vector<std::string> block_types;
            const bool all = cfg_is_on("rbc_checker_asm_all");
            if (cfg_is_on("rbc_checker_asm_hssi"))
                for (const char* name : {"z1501a", "z1501b", "z1545a", "z1565a"})
                    add_once(block_types, name);
            if (cfg_is_on("rbc_checker_asm_iopll", true))
                add_once(block_types, "iopll_top");
            // Both ends are included, giving 13 names from io48tilelvds_0 to io48tilelvds_12.
            if (cfg_is_on("rbc_checker_asm_ioss"))
                for (int i = 0; i <= 12; ++i)
                    add_once(block_types, "io48tilelvds_" + std::to_string(i));
            if (cfg_is_on("rbc_checker_asm_lab")) {
                add_once(block_types, "la_lab");
                add_once(block_types, "la_mlab");
            }
            // The general switch narrows itself: if any type has its own rbc_checker_specific_asm_
            // switch on, just those types are added. If none has, every type of chip 0 is. Names
            // already added by the switches above stay in either case.
            if (all) {
                bool any_specific = false;
                for (const std::string& name : block_types_of_chip0(manager))
                    if (cfg_is_on("rbc_checker_specific_asm_" + name)) {
                        add_once(block_types, name);
                        any_specific = true;
                    }
                if (!any_specific)
                    for (const std::string& name : block_types_of_chip0(manager))
                        add_once(block_types, name);
            }
            constra_check_bcm_chip(manager->get_chip(0), block_types, second_list);
            drop_stored_sections(manager);
            const bool handoff_good = hps_handoff<BK_ASM_HPS_HANDOFF_DATA>(cmp, chip, &part_manager);
            result = sdm_and_assembly(cmp, chip, options, support_mask, static_cast<DEV_FAMILY_ENUM>(48),
                                      user_family, &part_manager, handoff_good);
        } else {
            ASM_INTERNAL_ERROR("Unsupported family");
        }
        // Undoes the registration made after the options were loaded; each supported family passes
        // here whether its assembly succeeded or not.
        ASM_MODEL::unregister_netlist_faq();
    }
    asm_debug_print(2, "ASM End");
    asm_report_memory_usage("ASM End");
    return result;
}

// ---- the run core's decisions ----

std::string asm_pmsf_path_of_file_line(std::string_view line) {
    // The last ';' counts, so "x ; a.pmsf" is found at index 2 and the path is read from index 4.
    // A path that itself holds a ';' would be cut, which is why assemble_dev_device uses the
    // project's file list instead.
    const size_t semicolon = line.rfind(';');
    // The path starts past the ';' and its blank; a line ending there has none.
    if (semicolon == std::string_view::npos || semicolon + 2 >= line.size())
        return {};
    const std::string_view path = line.substr(semicolon + 2);
    return asm_is_pmsf_path(path) ? std::string(path) : std::string();
}

bool asm_is_pmsf_path(std::string_view path) {
    // A path of the suffix alone names no file.
    constexpr std::string_view k_pmsf = ".pmsf";
    // The comparison respects case, so "a.PMSF" is not accepted here although
    // write_pmsf_secondary_files would take it. The size test also keeps the subtraction from
    // wrapping below zero.
    return path.size() > k_pmsf.size() && path.substr(path.size() - k_pmsf.size()) == k_pmsf;
}

namespace {

// Null in gives null out, so lookups can be nested several levels deep and a missing level simply
// ends as null.
const DBCM_INSTANCE* child_of(const DBCM_INSTANCE* instance, const std::string& name) {
    return instance != nullptr ? instance->get_child_instance(dbcm_symbol(name)) : nullptr;
}

// The format must take exactly one int. The buffer holds 63 characters and a longer name is cut;
// those built here are far shorter.
std::string numbered(const char* format, int number) {
    char name[64];
    std::snprintf(name, sizeof name, format, number);
    return name;
}

// A missing instance counts as a mismatch, so callers need no null test of their own.
bool symbol_is(const DBCM_INSTANCE* instance, const char* parameter, const char* value) {
    return instance != nullptr && instance->get_symbol(dbcm_symbol(parameter)).str() == value;
}

// Whether a GPIO wrapper of the I/O register selects GPIO: the JTAG block's selection when it has one,
// else the register's.
bool ioreg_selects_gpio(const DBCM_INSTANCE* ioereg) {
    const KSYM selection = dbcm_symbol("a_rb_gpio_or_ddr_sel");
    for (int j = 0; j <= 1; ++j) {
        const DBCM_INSTANCE* gpio_reg =
            child_of(child_of(ioereg, numbered("gpio_wrapper_%d", j)), "gpio_reg");
        const DBCM_INSTANCE* jtag = child_of(gpio_reg, "xio_jtag");
        bool hit = false;
        // The JTAG block overrides by having the parameter, not by its value: if it has one that
        // is not GPIO_SEL, the register of this wrapper is not asked and the search moves on to
        // the next wrapper.
        if (jtag != nullptr && jtag->has_parameter(selection)) {
            asm_debug_print(2, "JTAG\n");
            hit = jtag->get_symbol(selection).str() == "GPIO_SEL";
        } else if (gpio_reg != nullptr && gpio_reg->has_parameter(selection)) {
            asm_debug_print(2, "GPIO_REG\n");
            hit = gpio_reg->get_symbol(selection).str() == "GPIO_SEL";
        }
        if (hit)
            return true;
    }
    return false;
}

// Looks at 4 wrappers with 6 outputs each, 24 in all, and stops at the first hit. An output counts
// when it is switched on, its buffer takes its source from the I/O register, and that register
// selects GPIO.
bool lvds_tile_has_gpio_ioreg_output(const DBCM_INSTANCE* tile) {
    for (int h = 0; h <= 3; ++h) {
        const DBCM_INSTANCE* wrapper = child_of(tile, numbered("xio_lane_lvds_wrapper_%d", h));
        const DBCM_INSTANCE* lane = child_of(wrapper, "xio_12_lane");
        for (int i = 0; i <= 5; ++i) {
            // Register and buffer are paired by the same index under the same wrapper: for i = 3
            // these are ioereg_top_3_ and xio_lvdsio_buf_x2_3. Changing one index without the
            // other would join unrelated settings.
            const DBCM_INSTANCE* ioereg = child_of(lane, numbered("ioereg_top_%d_", i));
            const DBCM_INSTANCE* buffer =
                child_of(child_of(wrapper, numbered("xio_lvdsio_buf_x2_%d", i)), "xio_lvds_buf");
            const DBCM_INSTANCE* output = child_of(buffer, "xlvdsout");
            if (symbol_is(output, "a_iob_lvdsout", "A_IOB_LVDSOUT_ON") &&
                symbol_is(buffer, "a_iob_lvdsout_source", "A_IOB_LVDSOUT_SOURCE_IOREG") &&
                ioreg_selects_gpio(ioereg))
                return true;
        }
    }
    return false;
}

}  // namespace

// Needs a non-null chip. Only direct children of the tree's root are looked at, and an instance is
// fetched just for the three LVDS tile types.
bool is_lvds_ioreg_gpio_selected(const DBCM_CHIP* dbcm_chip) {
    const DBCM_TREE& tree = dbcm_chip->get_device()->get_tree();
    for (const DBCM_TREE::NODE node : tree.get_children(DBCM_TREE::ROOT)) {
        const std::string type = tree.get_type(node).str();
        if (type != "io_48_lvds_tile" && type != "io_48_lvds_tile_hps" && type != "io_48_lvds_tile_edge")
            continue;
        if (lvds_tile_has_gpio_ioreg_output(dbcm_chip->get_instance(node)))
            return true;
    }
    return false;
}

namespace {

ACF_VARIABLE_TYPE_ENUM var(int number) {
    return static_cast<ACF_VARIABLE_TYPE_ENUM>(number);
}

// The programming modes of a chip entry: 0 to 6, 8 to 12 and 15 to 17.
bool is_known_programming_mode(int mode) {
    // The gaps 7, 13 and 14 are refused, as are negative values and those above 17.
    return (mode >= 0 && mode <= 6) || (mode >= 8 && mode <= 12) || (mode >= 15 && mode <= 17);
}

}  // namespace

// Results leave through flags and legacy_settings; the return value is false on every normal path.
// Bits are set in flags without clearing it first and names are appended, so the caller starts
// with 0 and an empty list. Bit 1 is handed on to the secondary file writer, and bit 2 asks for
// raw binaries of the partial files.
bool collect_programming_file_options(const CDB_CHIP_DB_ENTRY* chip, CMP_FACADE* cmp, uint32_t& flags,
                                      std::vector<std::string>& legacy_settings) {
    const HDB_NAMESPACE* section = cmp->get_hdb_section();
    const HDB_CHIP* section_chip = section != nullptr ? section->get_chip() : nullptr;
    const auto is_on = [&](int variable) {
        return asmcc_get_bool_option(section, section_chip, var(variable));
    };
    const auto note_legacy = [&](std::initializer_list<int> variables) {
        for (const int variable : variables)
            if (is_on(variable))
                legacy_settings.push_back(acf_get_variable_user_name(var(variable)));
    };
    if (is_on(1304))
        flags |= 1u;
    note_legacy({1365, 1366});
    // Bit 2 is set first and taken back if encryption or a key file rules it out. With 1304, 1367
    // and 1435 on, flags goes 1, 3 and back to 1. Both reasons are tested independently, so both
    // messages can be posted.
    if (is_on(1367)) {
        flags |= 2u;
        // has_design is asked before get_design; with no such design the key file option stays
        // null and its test below is passed over.
        const HDB_NAMESPACE* flat =
            KHD_ROOT::get().has_design("") ? &KHD_ROOT::get().get_design("")->get_flat().get_hdb() : nullptr;
        const auto* key_file =
            flat != nullptr ? HDB_DERIVED_OPTION<2>::get_single_option(flat, var(1399), true) : nullptr;
        if (is_on(1435)) {
            flags &= ~2u;
            asm_post_message(asm_msg_asm_pr_rbf_not_generated_with_encryption(), msg_get_default_report());
        }
        // A key file setting alone does not clear the bit; the named file must exist.
        if (key_file != nullptr && FIO_FILE_SYSTEM::exists(FIO_PATH(key_file->get_value()))) {
            flags &= ~2u;
            asm_post_message(asm_msg_asm_pr_rbf_not_generated_with_kky(), msg_get_default_report());
        }
    }
    note_legacy({1368, 1321, 1523, 1524, 1522, 1521});
    if (!is_known_programming_mode(static_cast<int>(chip->get_programming_mode())))
        ASM_INTERNAL_ERROR("Unrecognized Programming mode");
    return false;
}

// True means a full SOF is to be made: the part is allowed and POF output is enabled. False covers
// both the empty SOF and no SOF at all, so assemble_dev_device reads write_empty_sof itself to
// tell them apart.
bool check_asm_support(CMP_FACADE* cmp, const DEV_PART_MANAGER* part_manager, DEV_PART_ENUM part,
                       uint32_t support_mask) {
    asm_debug_print(2, "Checking for ASM support");
    asm_debug_print(2, "Initial ASM support_mask is 0x%X", support_mask);
    const bool write_empty_sof = cfg_is_on("write_empty_sof");
    bool supported = true;
    // Trait 4 blocks a part, and only a part that also has trait 5 can be let through, by the INI
    // switch or by regtest mode. A part without trait 4 is supported at once and trait 5 is not
    // looked at.
    if (part_manager->test_part_trait_of(part, static_cast<DEV_PART_TRAIT_ENUM>(4))) {
        supported = false;
        if (part_manager->test_part_trait_of(part, static_cast<DEV_PART_TRAIT_ENUM>(5))) {
            if (cfg_is_on("asm_enable_advanced_devices")) {
                asm_debug_print(2, "INI variable forces ASM. Where did you get this?");
                supported = true;
            } else if (tst_is_regtest_mode()) {
                asm_debug_print(2, "Regtest mode enables ASM because this part is ready");
                supported = true;
            }
        }
    }
    HDB_NAMESPACE* cap_inst = cmp->get_hdb_section();
    ASM_ASSERT_TEXT(cap_inst != nullptr, "cap_inst");
    if (supported) {
        if (cap_inst->get_enable_pof()) {
            asm_debug_print(2, "ASM will generate SOF file");
            return true;
        }
        asm_debug_print(2, "POF is disabled because MERVAN_ENABLE_POF is set to OFF");
        asm_post_message(asm_msg_asm_benchmark_compile(), msg_get_default_report());
    }
    // Tested after the POF setting, so an empty SOF can follow either a blocked part or disabled
    // POF output; in both cases the advance information message is not posted.
    if (write_empty_sof) {
        asm_debug_print(2, "ASM will generate empty SOF file");
        return false;
    }
    asm_debug_print(2, "ASM will NOT generate a sof file");
    asm_post_message(asm_msg_asm_advance_info(dstr_get_user_string(part)), msg_get_default_report());
    return false;
}
