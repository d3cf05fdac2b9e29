/*
 * Keeps the state of one compile: project paths, the bound settings section, the chosen part and
 * families, and the progress of the running stage. Construction sets the project information and
 * creates the family views, which the part and family setters then write to. set_hdb_section binds
 * the settings that set_first_device reads to pick a device, and the chip entry passed in is kept
 * in step with the members. Stages run one at a time between begin_compile_stage and
 * end_compile_stage, and set_progress scales its values into the current range. Progress goes to
 * standard output as plain or JSON lines and, where a flow status database is open, into its
 * records.
 */
#include "kcu_facade_impl.h"

#include <cmath>
#include <cstdio>
#include <iostream>
#include <random>

#include "cmp_kexe.h"
#include "core_cfg_ini.h"
#include "core_fstr.h"
#include "core_gen.h"
#include "core_tst.h"
#include "devstore_dstr.h"
#include "kcu_assert.h"
#include "kcu_framework_sys.h"
#include "kcu_msg.h"
#include "kcu_report_sys.h"
#include "kcu_utility_sys.h"
#include "store_hdb.h"
#include "store_rdb.h"
#include "sysrt_flow.h"
#include "sysrt_pjc.h"

namespace {

constexpr auto k_library_path_variable = static_cast<ACF_VARIABLE_TYPE_ENUM>(356);
constexpr auto k_library_path_list_variable = static_cast<ACF_VARIABLE_TYPE_ENUM>(357);
constexpr auto k_output_directory_variable = static_cast<ACF_VARIABLE_TYPE_ENUM>(146);
constexpr auto k_unique_id_variable = static_cast<ACF_VARIABLE_TYPE_ENUM>(155);
constexpr auto k_default_settings_section = static_cast<ACF_SECTION_TYPE_ENUM>(6);
// Tested against m_client_data in set_progress: with this bit set the value is still remembered,
// but no line or record is written.
constexpr uint64_t k_no_progress_output_bit = uint64_t{1} << 25;

// Real families are 1 to 71; 72 is the generic family.
bool is_real_family(DEV_FAMILY_ENUM family) {
    return family >= 1 && family <= 71;
}

// Gives an empty string both for a missing option and for one with an empty value, so callers can
// test empty() for "not set".
std::string single_option_text(const HDB_OPTION_INTERFACE* target, ACF_VARIABLE_TYPE_ENUM variable) {
    const auto* option = HDB_DERIVED_OPTION<2>::get_single_option(target, variable, false);
    return option ? option->get_value_str() : std::string();
}

std::string generate_unique_id() {
    // The id is two 64-bit draws printed as 16 hexadecimal digits each. That makes 32 characters
    // and a terminator, which fits the 40-byte buffer. The seed joins two 32-bit draws from the
    // random device.
    std::random_device device;
    std::mt19937_64 engine((uint64_t{device()} << 32) ^ device());
    char text[40];
    std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(engine()),
                  static_cast<unsigned long long>(engine()));
    return text;
}

void write_line(const std::string& line) {
    // The flush after each line lets a process reading the output see progress at once and not
    // when a buffer fills.
    std::cout << line << "\n" << std::flush;
}

}  // namespace

std::string kcu_json_escape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // The unsigned value matters for UTF-8 text: where char is signed, bytes from 0x80 up
        // would be negative and would be taken for control characters below 0x20.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char code[8];
            std::snprintf(code, sizeof code, "\\u%04x", byte);
            out += code;
        } else {
            out += c;
        }
    }
    return out;
}

// Writes one line in the form of the active mode, JSON being tested first, and nothing at all when
// neither mode is on. An empty bar name leaves the field out instead of sending an empty one.
void kcu_write_progress_line(int percent, const std::string& progress_bar_name) {
    const std::string p = std::to_string(percent);
    if (kexe_is_ipc_json_mode()) {
        if (progress_bar_name.empty())
            write_line("{\"object_type\":\"report_status\", \"percent\":" + p + "}");
        else
            write_line("{\"object_type\":\"report_status\",\"percent\":" + p + ", \"progress_bar\": \"" +
                       kcu_json_escape(progress_bar_name) + "\"}");
    } else if (kexe_is_ipc_mode()) {
        if (progress_bar_name.empty())
            write_line("report_status " + p);
        else
            write_line("report_status " + p + " -progress_bar \"" + progress_bar_name + "\"");
    }
}

void kcu_write_refresh_line() {
    if (kexe_is_ipc_json_mode())
        write_line("{\"object_type\":\"refresh_report\"}");
    else if (kexe_is_ipc_mode())
        write_line("refresh_report");
}

// ---- construction, project and settings section ----

KCU_FACADE_IMPL::KCU_FACADE_IMPL(const char* project, const char* database_path, const char* revision,
                                 const char* short_app_name)
    : m_short_app_name(short_app_name) {
    // This must come first, because the flow status database below is opened with the project path
    // and revision name set here. The short application name is kept as a pointer, so the caller's
    // string must outlive this object.
    set_project_info("UNKNOWN", project, database_path, revision, "V1", "Compile");
    const std::string module = fstr_get_module_file_name();
    // For these two modules no flow status database is opened, which is why the other methods test
    // the pointer before they use it.
    if (module.find("korvane_map") == std::string::npos && module.find("mirn_test") == std::string::npos) {
        FIO_PATH directory = m_project_path;
        if (!directory.empty())
            directory.become_absolute("");
        m_flow_status_db = flow_status_db_init(directory.fullpath(), m_revision_name, "run1");
    }
}

KCU_FACADE_IMPL::~KCU_FACADE_IMPL() {
    m_short_app_name = nullptr;
    m_internal_family_view.reset();
    m_external_family_view.reset();
    if (m_flow_status_db != nullptr)
        m_flow_status_db->release();
}

// Fills the name members, the database paths and the project path, changes the working directory,
// may read the project ini file, and makes new family views. Null texts are taken as empty.
bool KCU_FACADE_IMPL::set_project_info(const char* name, const char* project, const char* database_directory,
                                       const char* revision, const char* version, const char*) {
    m_name = name ? name : "";
    m_version_name = version ? version : "";
    m_revision_name = revision ? revision : "";

    const std::string project_text = project ? project : "";
    const size_t slash = project_text.rfind('/');
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = project_text.rfind('.');
    // A dot counts only inside the last path component. "/a/b/top.prj" has start 5 and dot 8,
    // giving "top"; "/a.b/top" has its dot at 2, before start 5, so the name runs to the end and
    // is "top" as well.
    if (dot == std::string::npos || dot < start)
        dot = project_text.size();
    m_design_base_name = project_text.substr(start, dot - start);

    const std::string db = database_directory ? database_directory : "";
    m_database_directory = db + "/" + m_design_base_name +
                           FIO_EXTENSION_TYPE_INFO::get_extension_string(FIO_EXTENSION_TYPE_DATABASE);
    gen_set_db_dir_path(!db.empty() && db.back() == '/' ? db : db + "/");
    gen_set_db_dir_full_name(m_database_directory);

    m_project_path = FIO_PATH(gen_get_project_dir_path());
    // This changes the directory of the whole process, so relative paths used after this call
    // resolve against the project directory.
    if (!m_project_path.empty())
        FIO_FILE_SYSTEM::change_current_directory(m_project_path.fullpath());

    const KCU_FRAMEWORK* framework = KCU_FRAMEWORK::get_kcu_instance();
    // Without a framework the ini file is read. It is skipped in grunt mode, and in Tcl mode when
    // a project is already open.
    const bool skip_ini =
        framework != nullptr &&
        (framework->is_grunt_mode() || (framework->is_tcl_mode() && PJC_PROJECT::get_current_project()));
    if (!skip_ini)
        cfg_read_project_ini_file(m_project_path.fullpath(), tst_is_regtest_mode());

    // New views replace the old ones, so a family set before this call is lost. The family and
    // part setters use the views without testing them and must therefore run after this.
    m_internal_family_view = std::make_unique<CDB_CHIP_DB_ENTRY_INTERNAL_FAMILY_VIEW>();
    m_external_family_view = std::make_unique<CDB_CHIP_DB_ENTRY_EXTERNAL_FAMILY_VIEW>();
    return true;
}

// Binds the settings section and takes over the library paths and output directory found in it. A
// null section only clears the binding and leaves the global paths as they are.
void KCU_FACADE_IMPL::set_hdb_section(HDB_NAMESPACE* section, int value) {
    m_hdb_section = section;
    m_section_value = value;
    if (section == nullptr)
        return;

    // The name manager is bound to this section for the duration, then put back as it was.
    bool reopen = false;
    // There are three cases: the name manager already has this section open and nothing changes;
    // it has another one open, which is swapped and restored; or it is not initialized, and is set
    // up here and torn down at the end.
    HDB_NAMESPACE* previously_open = nullptr;
    bool uninit_at_end = false;
    if (HDB_NAME_MGR::is_initialized()) {
        HDB_NAME_MGR* nmgr = HDB_NAME_MGR::get_current();
        KCU_ASSERT(nmgr != 0);
        previously_open = HDB_NAME_MGR::get_open_cap_inst();
        if (previously_open != section) {
            HDB_NAME_MGR::open_cap_inst(section);
            reopen = true;
        }
    } else {
        HDB_NAME_MGR::init(section);
        uninit_at_end = true;
    }

    // Stays empty if the default settings section is missing, and is still handed on below, so
    // paths of an earlier project do not remain in force.
    std::string project_paths;
    if (const HDB_SECTION* defaults = section->find_section(k_default_settings_section, "")) {
        project_paths = single_option_text(defaults, k_library_path_variable);
        // The single path comes first and the list options follow, joined with semicolons: "a"
        // with the options "b" and "c" gives "a;b;c". The separator is added only after existing
        // text, so there is no leading semicolon.
        for (const auto* option :
             HDB_DERIVED_OPTION<2>::get_all_options(defaults, k_library_path_list_variable)) {
            if (!project_paths.empty())
                project_paths += ";";
            project_paths += option->get_value_str();
        }
        const std::string output = single_option_text(defaults, k_output_directory_variable);
        if (!output.empty())
            gen_set_project_output_directory(output);
    }
    gen_set_project_library_paths(project_paths);
    gen_set_user_library_paths(cfg_get_user_ini_value(CFG_USER_INI_LIBRARY_PATHS));
    const std::string user_paths = cfg_get_user_ini_value(CFG_USER_INI_SEARCH_PATHS);
    // Both user ini values go to the same setter, the search paths second and only when present,
    // so the order of the two calls matters.
    if (!user_paths.empty())
        gen_set_user_library_paths(user_paths);

    // An id is generated only when none is stored, so a project keeps its id when its section is
    // bound again.
    if (single_option_text(section, k_unique_id_variable).empty()) {
        ACF_SECTION_TYPE_ENUM used = ACF_SECTION_TYPE_GLOBAL;
        if (hdb_set_assignment(section, &used, k_unique_id_variable, generate_unique_id(), "")) {
            if (HDB_OPTION* option = HDB_OPTION::get_option(section, k_unique_id_variable, false, 0))
                option->get_assignment()->set_flag(5);
        }
    }

    // The section that was open before may have been null; it is put back all the same, since the
    // flag and not the pointer records that a swap took place.
    if (reopen)
        HDB_NAME_MGR::open_cap_inst(previously_open);
    if (uninit_at_end)
        HDB_NAME_MGR::uninit();
}

// Can be called repeatedly, as the name manager is torn down only if it is initialized. Afterwards
// the section is null, so set_first_device needs a new set_hdb_section first.
bool KCU_FACADE_IMPL::uninit_hdb_section() {
    if (HDB_NAME_MGR::is_initialized())
        HDB_NAME_MGR::uninit();
    m_hdb_section = nullptr;
    return true;
}

bool KCU_FACADE_IMPL::clean_up_and_release_databases(bool) {
    KCU_DEBUG("clean up and release databases ..");
    uninit_hdb_section();
    KCU_DEBUG("done: clean up and released databases");
    return true;
}

DEV_FAMILY_ENUM KCU_FACADE_IMPL::get_internal_family() const {
    return m_internal_family_view ? m_internal_family_view->get_internal_family_enum() : DEV_FAMILY_NONE;
}

// Which settings variable applies depends on the device family, so this getter and the six after
// it ask with the current internal family. Their answers can change after set_family or set_part
// and should not be kept across those calls.
ACF_VARIABLE_TYPE_ENUM KCU_FACADE_IMPL::get_programming_mode_variable() const {
    return acf_get_programming_mode_variable(get_internal_family());
}
ACF_VARIABLE_TYPE_ENUM KCU_FACADE_IMPL::get_device_io_standard_variable() const {
    return acf_get_device_io_standard_variable(get_internal_family());
}
ACF_VARIABLE_TYPE_ENUM KCU_FACADE_IMPL::get_user_jtag_code_variable() const {
    return acf_get_user_jtag_code_variable(get_internal_family());
}
ACF_VARIABLE_TYPE_ENUM KCU_FACADE_IMPL::get_eprom_jtag_code_variable() const {
    return acf_get_eprom_jtag_code_variable(get_internal_family());
}
ACF_VARIABLE_TYPE_ENUM KCU_FACADE_IMPL::get_tech_mapper_variable() const {
    return acf_get_tech_mapper_variable(get_internal_family());
}
ACF_VARIABLE_TYPE_ENUM KCU_FACADE_IMPL::get_optimization_technique_variable() const {
    return acf_get_optimization_technique_variable(get_internal_family());
}
ACF_VARIABLE_TYPE_ENUM KCU_FACADE_IMPL::get_jtag_bst_support_variable() const {
    return acf_get_jtag_bst_support_variable(get_internal_family());
}

uint16_t KCU_FACADE_IMPL::get_tech_mapper_value(const HDB_INSTANCE_NAME* iname) const {
    KCU_ASSERT(iname != 0);
    // A family may have no such variable. The lookup is then skipped, and the default 84 is
    // returned just as for an option that is not set.
    const ACF_VARIABLE_TYPE_ENUM variable = get_tech_mapper_variable();
    const auto* option = variable == ACF_VARIABLE_TYPE_INVALID
                             ? nullptr
                             : HDB_DERIVED_OPTION<3>::get_single_option(iname, variable, false);
    return option ? static_cast<uint16_t>(option->get_value()) : 84;
}

uint16_t KCU_FACADE_IMPL::get_optimization_technique_value(const HDB_INSTANCE_NAME* iname) const {
    KCU_ASSERT(iname != 0);
    const ACF_VARIABLE_TYPE_ENUM variable = get_optimization_technique_variable();
    const auto* option = variable == ACF_VARIABLE_TYPE_INVALID
                             ? nullptr
                             : HDB_DERIVED_OPTION<3>::get_single_option(iname, variable, false);
    // 51 is the value for a missing option or variable, and the rule below applies to it as well
    // as to a 51 that was set explicitly.
    const uint16_t value = option ? static_cast<uint16_t>(option->get_value()) : 51;
    // Read once, at the first call in the process; a later change of the ini value has no effect
    // here.
    static const bool disable_speed_for_balanced = cfg_is_on("disable_speed_for_balanced", true);
    // With the ini switch on, 51 becomes 31 for base families 48 and 28. An instance without the
    // option therefore gets 31 in base family 48, but 51 in base family 30.
    if (disable_speed_for_balanced && value == 51 && (m_base_family_enum == 48 || m_base_family_enum == 28))
        return 31;
    return value;
}

// ---- device, part and family ----

void KCU_FACADE_IMPL::set_family(DEV_FAMILY_ENUM family) {
    m_internal_family_view->set_internal_family_enum(family);
    m_external_family_view->set_external_family_enum(family);
    // Only the real families have a base to look up; any other value, such as the generic family,
    // stands as its own base.
    m_base_family_enum = is_real_family(family) ? DEV_FAMILY_MANAGER().get_base_family_enum(family) : family;
}

void KCU_FACADE_IMPL::set_part(DEV_PART_ENUM part) {
    m_part_enum = part;
    // For these two values only the part changes and the families stay as they were. A caller that
    // also needs a matching family must set it, as set_device_from_chip_entry does.
    if (part == DEV_PART_GENERIC || part == DEV_PART_INVALID)
        return;
    const DEV_PART_MANAGER parts;
    // The part decides all three families. The external and the internal one are looked up
    // separately because they may differ, and the base follows from the internal one.
    m_external_family_view->set_external_family_enum(parts.get_external_family_of(part));
    const DEV_FAMILY_ENUM internal = parts.get_internal_family_of(part);
    m_internal_family_view->set_internal_family_enum(internal);
    m_base_family_enum = DEV_FAMILY_MANAGER().get_base_family_enum(internal);
}

void KCU_FACADE_IMPL::set_device_from_chip_entry(const CDB_CHIP_DB_ENTRY* chip_entry) {
    set_part(chip_entry->get_part_enum());
    if (chip_entry->get_part_enum() == DEV_PART_GENERIC || chip_entry->get_part_enum() == DEV_PART_INVALID)
        set_family(chip_entry->get_external_family_view()->get_external_family_enum());
}

// Writes the same families to this object and to the chip entry. set_first_device asserts at its
// end that base and internal family agree on both sides, so changes there should go through here.
void KCU_FACADE_IMPL::set_all_families(DEV_FAMILY_ENUM family, DEV_FAMILY_ENUM base,
                                       CDB_CHIP_DB_ENTRY* chip_entry) {
    m_base_family_enum = base;
    chip_entry->set_base_family_enum(base);
    m_internal_family_view->set_internal_family_enum(family);
    m_external_family_view->set_external_family_enum(family);
    chip_entry->get_internal_family_view()->set_internal_family_enum(family);
    chip_entry->get_external_family_view()->set_external_family_enum(family);
}

// Both the part and its family must qualify: the device is installed, the part is not marked
// unsupported, and the family is installed and has compiler support. The part must lie strictly
// between INVALID and GENERIC.
bool KCU_FACADE_IMPL::part_is_installed_and_supported(DEV_PART_ENUM part_enum) const {
    KCU_ASSERT(part_enum > DEV_PART_INVALID && part_enum < DEV_PART_GENERIC);
    const DEV_PART_MANAGER parts;
    const DEV_FAMILY_MANAGER families;
    const DEV_FAMILY_ENUM family = parts.get_family_of(part_enum);
    if (parts.device_is_installed(part_enum, "") &&
        !parts.test_part_trait_of(part_enum, DEV_PART_TRAIT_UNSUPPORTED) &&
        families.test_trait_of(family, DEV_FAMILY_TRAIT_INSTALLED) &&
        families.test_trait_of(family, DEV_FAMILY_TRAIT_COMPILER_SUPPORT))
        return true;
    KCU_DEBUG("Device and/or part and/or family data files not installed or supported");
    return false;
}

void KCU_FACADE_IMPL::apply_part(DEV_PART_ENUM part_enum, CDB_CHIP_DB_ENTRY* chip_entry,
                                 const char* test_key) {
    KCU_ASSERT(part_enum > DEV_PART_INVALID && part_enum < DEV_PART_GENERIC);
    // This also changes the families of this object, but the chip entry only gets the part below.
    // If the part belongs to another family, the caller has to bring the entry back in step.
    set_part(part_enum);
    chip_entry->set_part_enum(part_enum);
    if (!tst_is_regtest_mode() || test_key == nullptr)
        return;
    static const char* const k_test_section = "General Section";
    // A test asks for the traits by setting the key to "ON". The answer overwrites that value, for
    // example with "NO_POF NOT_LISTED ", or with an empty text if none of the three traits
    // applies.
    if (tst_get_value(k_test_section, test_key) != "ON")
        return;
    const DEV_PART_MANAGER parts;
    std::string traits;
    if (parts.test_part_trait_of(part_enum, DEV_PART_TRAIT_NO_POF))
        traits += "NO_POF ";
    if (parts.test_part_trait_of(part_enum, DEV_PART_TRAIT_NOT_LISTED))
        traits += "NOT_LISTED ";
    if (parts.test_part_trait_of(part_enum, DEV_PART_TRAIT_NO_PIN_OUT))
        traits += "NO_PIN_OUT ";
    tst_set_value(k_test_section, test_key, traits);
}

// Takes the family from the settings first and then the device from the chip entry; if they
// disagree, the device wins. Returns false if the family or the part cannot be used. The output
// pointers may be null, and the two texts are written only on failure. A section holding a family
// option must be bound.
bool KCU_FACADE_IMPL::set_first_device(CDB_CHIP_DB_ENTRY* chip_entry, bool verbose, const char* test_key,
                                       bool* device_not_recognized, bool* family_not_recognized,
                                       std::string* device_text, std::string* family_text) {
    if (chip_entry == nullptr)
        KCU_INTERNAL_ERROR("0 chip entry passed to set_first_device");
    std::string device_name = chip_entry->get_device_name();
    const HDB_OPTION* family_opt = HDB_OPTION::get_option(m_hdb_section, ACF_VARIABLE_TYPE_FAMILY, false, 0);
    KCU_ASSERT(family_opt != 0);
    const std::string family_name = family_opt->get_value_str();

    if (verbose)
        KCU_DEBUG("** KCU_FACADE_IMPL::set_first_device( Family = %s, Device = %s ) **", family_name.c_str(),
                  device_name.c_str());
    if (device_not_recognized)
        *device_not_recognized = false;
    if (family_not_recognized)
        *family_not_recognized = false;
    bool result = true;
    bool exited = false;

    const DEV_FAMILY_MANAGER families;
    const DEV_PART_MANAGER parts;
    // The name is converted only after the existence test, so an unknown family name ends up as
    // DEV_FAMILY_NONE and is treated like one that is not installed.
    const DEV_FAMILY_ENUM f = dstr_exists_dev_family_enum_by_string(family_name)
                                  ? dstr_get_dev_family_enum_by_string(family_name)
                                  : DEV_FAMILY_NONE;
    const bool family_recognized = f != DEV_FAMILY_NONE &&
                                   families.test_trait_of(f, DEV_FAMILY_TRAIT_INSTALLED) &&
                                   families.test_trait_of(f, DEV_FAMILY_TRAIT_COMPILER_SUPPORT);

    // Records the failure but does not leave the function: control still reaches the assertions at
    // the end, with the families already set and the part unchanged.
    auto device_exit = [&]() {
        if (verbose)
            KCU_DEBUG("Device %s not recognized by DEV_PART_MANAGER or not installed", device_name.c_str());
        if (device_not_recognized)
            *device_not_recognized = true;
        if (device_text)
            *device_text = device_name;
        result = false;
        exited = true;
    };

    if (!family_recognized) {
        if (family_not_recognized)
            *family_not_recognized = true;
        if (family_text)
            *family_text = family_name;
        // Setting the generic family on both sides keeps the closing assertions true on this path.
        // The device name is not looked at.
        set_all_families(DEV_FAMILY_GENERIC, DEV_FAMILY_GENERIC, chip_entry);
        if (verbose)
            KCU_DEBUG("Family %s not recognized. Setting to GENERIC", family_name.c_str());
        result = false;
        exited = true;
    } else {
        set_all_families(f, families.get_base_family_enum(f), chip_entry);

        const std::string forced = cfg_get_value("kcu_set_device");
        // The forced name replaces the one from the chip entry and then passes through the same
        // lookup and installation tests.
        if (!forced.empty()) {
            device_name = forced;
            KCU_DEBUG("Korvane ini: kcu_set_device forced device to be %s", device_name.c_str());
        }

        if (dstr_exists_dev_part_enum_by_string(device_name)) {
            const DEV_PART_ENUM p = dstr_get_dev_part_enum_by_string(device_name);
            if (!part_is_installed_and_supported(p)) {
                device_exit();
            } else {
                apply_part(p, chip_entry, test_key);
                const DEV_FAMILY_ENUM part_family = parts.get_family_of(p);
                if (part_family != f) {
                    if (verbose) {
                        KCU_DEBUG("WARNING: Expected Family was %s for part %s", family_name.c_str(),
                                  device_name.c_str());
                        KCU_DEBUG("Warning:  Device wins;  Fixing ACF_VARIABLE_TYPE_FAMILY");
                    }
                    MSG_W* warning = kcu_msg_dev_fam_conflict(device_name, dstr_get_user_string(part_family),
                                                              dstr_get_user_string(f));
                    warning->post();
                    delete warning;
                    // Applying the part moved only this object's families, so the chip entry is
                    // brought to the part's family here. The stored family setting is rewritten
                    // next, so later readers of the settings see the family of the device.
                    set_all_families(part_family, families.get_base_family_enum(part_family), chip_entry);
                    family_opt->get_assignment()->set_value(dstr_get_user_string(part_family));
                }
            }
        } else if (gen_stricmp(device_name.c_str(), "AUTO") == 0) {
            // AUTO, in any letter case, takes the family's default part. If the family has none,
            // both sides become the generic part and the result stays true; a default that is not
            // installed or supported counts as a failure.
            const DEV_PART_ENUM u = families.get_auto_default_part_of(f);
            if (u == DEV_PART_INVALID) {
                set_part(DEV_PART_GENERIC);
                chip_entry->set_part_enum(DEV_PART_GENERIC);
            } else if (!part_is_installed_and_supported(u)) {
                device_exit();
            } else {
                apply_part(u, chip_entry, test_key);
                device_name = dstr_get_user_string(u);
                HDB_CHIP* chip = m_hdb_section->get_chip();
                if (chip == nullptr)
                    KCU_INTERNAL_ERROR(
                        "HDB_CHIP is 0, when attempting to switch to default device HDB setting");
                if (chip->get_device() == nullptr)
                    KCU_INTERNAL_ERROR(
                        "HDB_CHIP->HDB_DEVICE is 0, when attempting to switch to default device HDB setting");
                // The chosen name replaces AUTO both in the chip and in the default settings
                // section, so the two agree on a concrete device.
                chip->set_device(device_name);
                kcu_set_assignment_in_section(this, k_default_settings_section, ACF_VARIABLE_TYPE_DEVICE,
                                              device_name.c_str(), "");
                if (test_key == nullptr || gen_stricmp(test_key, "UTST_NO_MSG") != 0) {
                    MSG_I* info = kcu_msg_auto_device_replaced(dstr_get_user_string(f), device_name);
                    info->post();
                    delete info;
                }
            }
        }
    }

    if (verbose && !exited) {
        KCU_DEBUG("Device %s has DEV_PART_ENUM %d", device_name.c_str(), static_cast<int>(m_part_enum));
        KCU_DEBUG("Device for chip0 is %s", device_name.c_str());
        KCU_DEBUG("Setting FACADE::m_base_family_enum(%s) to %s(%d)",
                  dstr_get_debug_string(m_base_family_enum).c_str(),
                  dstr_get_user_string(m_base_family_enum).c_str(), static_cast<int>(m_base_family_enum));
        KCU_DEBUG("Setting FACADE::m_user_family_enum(%s) to %s(%d)",
                  dstr_get_debug_string(get_internal_family()).c_str(),
                  dstr_get_user_string(get_internal_family()).c_str(),
                  static_cast<int>(get_internal_family()));
    }

    // These checks run on the failure paths too, so each branch above has to leave valid families
    // and keep this object and the chip entry equal.
    KCU_ASSERT(this->get_base_family_enum() != DEV_FAMILY_INVALID);
    KCU_ASSERT(this->get_internal_family_view()->get_internal_family_enum() != DEV_FAMILY_INVALID);
    KCU_ASSERT(this->get_part_enum() != DEV_PART_INVALID);
    KCU_ASSERT(this->get_base_family_enum() == chip_entry->get_base_family_enum());
    KCU_ASSERT(this->get_internal_family_view()->get_internal_family_enum() ==
               chip_entry->get_internal_family_view()->get_internal_family_enum());
    return result;
}

// ---- compile stages, progress and reports ----

void KCU_FACADE_IMPL::begin_compile_stage(const std::string& stage) {
    // Stages do not nest: the previous one must have been ended, which clears m_current_stage,
    // before another can begin.
    if (!m_current_stage.empty())
        KCU_INTERNAL_ERROR_VARG("Attempting to start compile stage \"%s\" when \"%s\" is still in progress",
                                stage.c_str(), m_current_stage.c_str());
    m_current_stage = stage;
    kexe_set_ipc_progress_bar_name(stage);
    if (m_flow_status_db != nullptr) {
        FLOW_STATUS_RECORD* record = m_flow_status_db->add_record(FLOW_STATUS_RECORD(stage, m_run_name, 0));
        m_flow_status_db->start_record(record);
    }
    KCU_DEBUG("Stage started: %s", stage.c_str());
    if (m_progress_bar_name.empty())
        m_progress_bar_name = stage;
    // A change of bar restarts the count at 0. Without it the new stage would stay silent until it
    // passed the last value of the old one, because set_progress does not go backwards.
    if (m_progress_bar_name != kexe_ipc_progress_bar_name()) {
        m_progress_bar_name = kexe_ipc_progress_bar_name();
        m_last_percent = 0;
    }
}

void KCU_FACADE_IMPL::end_compile_stage(const std::string& stage, bool success) {
    kexe_set_ipc_progress_bar_name(stage);
    if (m_flow_status_db != nullptr) {
        if (FLOW_STATUS_RECORD* record = m_flow_status_db->find_record(stage, m_run_name)) {
            // This is how a record reaches 100, as set_progress stops at 99. A failed stage keeps
            // its last percentage and is only marked as finished without success.
            if (success)
                m_flow_status_db->set_record_percent(record, 100);
            m_flow_status_db->finish_record(record, "done", success);
        } else {
            KCU_DEBUG("Unable to find status record: %s", stage.c_str());
        }
    }
    KCU_DEBUG("Stage ended: %s, %d", stage.c_str(), success ? 1 : 0);
    if (m_progress_bar_name.empty())
        m_progress_bar_name = stage;
    if (success) {
        // JSON mode gets the final 100 alone, while the plain mode also gets a refresh line. A
        // failed stage writes neither.
        if (kexe_is_ipc_json_mode()) {
            kcu_write_progress_line(100, stage);
        } else if (kexe_is_ipc_mode()) {
            kcu_write_progress_line(100, stage);
            kcu_write_refresh_line();
        }
    }
    // The record and the progress line have already been written when a wrong stage name is caught
    // here.
    if (m_current_stage != stage)
        KCU_INTERNAL_ERROR_VARG("Attempting to end compile stage \"%s\" when compile stage is \"%s\"",
                                stage.c_str(), m_current_stage.empty() ? "null" : m_current_stage.c_str());
    m_current_stage.clear();
}

// The range is given in percent of the outer range. With an outer range of 20 to 60 the span is
// 40, so 50 to 100 becomes 40 to 60. Integer division drops fractions.
void KCU_FACADE_IMPL::set_progress_range(int low, int high) {
    KCU_ASSERT((high <= 100) && (low >= 0) && (high >= low));
    const int span = m_outer_progress_high - m_outer_progress_low;
    m_progress_low = m_outer_progress_low + span * low / 100;
    m_progress_high = m_outer_progress_low + span * high / 100;
}

// Scales the percentage into the current range, rounding up. In the range 40 to 60, 33 percent
// gives 20 * 33 / 100 = 6.6, rounded to 7, so the value is 47.
void KCU_FACADE_IMPL::set_progress(int percent) {
    KCU_ASSERT(percent >= 0 && percent <= 100);
    const int previous = m_last_percent;
    int value = m_progress_low +
                static_cast<int>(
                    std::ceil(static_cast<double>((m_progress_high - m_progress_low) * percent) / 100.0));
    // Progress does not fall within one bar, even if a new range starts lower, and 100 is left for
    // the successful end of the stage.
    if (value < previous)
        value = previous;
    if (value > 99)
        value = 99;
    // The value is stored before the output test, so progress made while output is off still
    // counts later. A value equal to the previous one is not written again.
    m_last_percent = value;
    if ((m_client_data & k_no_progress_output_bit) != 0 || value <= previous)
        return;
    const std::string& bar = kexe_ipc_progress_bar_name();
    // Without a bar name there is no key to find a status record by, so only the unnamed line is
    // written.
    if (bar.empty()) {
        kcu_write_progress_line(value, "");
        return;
    }
    KCU_DEBUG("Progress bar GUI update: reporting %d%% to %s", value, bar.c_str());
    if (m_flow_status_db != nullptr)
        if (FLOW_STATUS_RECORD* record = m_flow_status_db->find_record(bar, m_run_name))
            m_flow_status_db->set_record_percent(record, value);
    kcu_write_progress_line(value, bar);
}

const std::string& KCU_FACADE_IMPL::revision_for_reports() const {
    // The returned reference points to this per-thread text, and the next call on the same thread
    // overwrites it. Copy it if it has to last longer than the expression it is used in.
    static thread_local std::string revision;
    ACF_MANAGER* acf_mgr = ACF_MANAGER::get_acf_manager();
    KCU_ASSERT(acf_mgr != NULL);
    // The name of the bound section comes first. Without one, a project must be open, and its
    // active revision gives the name.
    if (m_hdb_section != nullptr) {
        revision = m_hdb_section->get_name();
    } else {
        const PJC_PROJECT* cap_inst = PJC_PROJECT::get_current_project();
        KCU_ASSERT(cap_inst != 0);
        revision = cap_inst->get_active_revision()->get_name();
    }
    return revision;
}

RDB_REPORT* KCU_FACADE_IMPL::get_current_rdb_flow_report() {
    return RDB_REPORT::get_report(revision_for_reports(), RDB_REPORT_TYPE(1));
}

RDB_REPORT* KCU_FACADE_IMPL::get_current_rdb_report() {
    // Without link reports the flow report serves as the current one. Otherwise the report is
    // looked up by the short application name, with a null name taken as empty.
    if (!rdb_is_using_link_rpt())
        return get_current_rdb_flow_report();
    return RDB_REPORT::get_report(revision_for_reports(),
                                  std::string(m_short_app_name ? m_short_app_name : ""));
}

bool KCU_FACADE_IMPL::write_all_reports(std::string name, bool free_after) {
    const bool written = RDB_REPORT::write_all_reports(name);
    // The reports are freed whether or not the write worked, so pointers obtained earlier from the
    // report getters should not be used after a call with free_after set.
    if (free_after)
        kcu_free_all_reports();
    return written;
}
