// Operations the design database engine runs while it loads a design: INI settings from a model's
// options, child partition identities, memory-initialisation files for the flat block.
#include "core_cfg_ini.h"
#include "core_msg.h"
#include "khd_design_utils_sys.h"
#include "khd_partition_sys.h"
#include "store_hdb.h"
#include "store_kdb.h"

namespace {

// The source-file types of memory-initialisation files (MIF and HEX), and the flag set on every
// copy in the flat block.
constexpr HDB_SOURCE_FILE::TYPE k_mif_file_type = 12;
constexpr HDB_SOURCE_FILE::TYPE k_hex_file_type = 13;
constexpr HDB_SOURCE_FILE::FLAG_ENUM k_copied_file_flag = 3;

}  // namespace

namespace KHD_UTILS {

void apply_ini_vars_from_option(HDB_OPTION_INTERFACE* options, ACF_VARIABLE_TYPE_ENUM variable) {
    const std::string name = acf_variable_type_to_string(variable);
    const auto* option = HDB_DERIVED_OPTION<2>::get_single_option(options, variable, true);
    if (option == nullptr)
        return;
    const std::string value = option->get_value();
    cfg_process_ini_string(value, false);
    msg_local_vdebug("KHD", 2, "Applied the following INIs from %s: %s", name.c_str(), value.c_str());
}

void derive_child_vlnv(KHD_SNAPSHOT parent_chosen, KHD_SNAPSHOT requested, KHD_PARTITION& child) {
    if (child.get_vlnv().vendor == "_compiler")
        return;
    KDB_VLNV vlnv = child.get_parent_ref().get_vlnv();
    std::string name = child.get_vlnv().name;
    const std::string prefix = vlnv.name + "_";
    if (name.compare(0, prefix.size(), prefix) == 0)
        name.erase(0, prefix.size());
    vlnv.name = name;
    child.set_vlnv(vlnv);
    if (parent_chosen <= requested)
        update_vlnv_in_partition_hierarchy_assignment(child, KDB_PATH(vlnv).as_string());
}

void copy_mif_hex_file_asgns_to_flat(HDB_NAMESPACE& flat, const HDB_NAMESPACE& partition) {
    for (auto it = partition.begin_source_file(); it != partition.end_source_file(); ++it) {
        const HDB_SOURCE_FILE* file = *it;
        if (file->get_type() != k_mif_file_type && file->get_type() != k_hex_file_type)
            continue;
        const std::string& name = file->get_unmodified_filename();
        if (flat.find_source_file(name, nullptr, nullptr) != nullptr)
            continue;
        msg_local_vdebug("KHD", 2, "Copying the MIF/HEX assignment for %s to the flat block", name.c_str());
        HDB_SOURCE_FILE* copy = flat.create_source_file(name, file->get_type(), "", "", "", 0);
        copy->set_flag(k_copied_file_flag);
    }
}

}  // namespace KHD_UTILS
