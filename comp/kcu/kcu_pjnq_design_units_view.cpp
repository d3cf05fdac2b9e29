// The design-units view: the design units of the hierarchy namespace with their source files and,
// for partition database files, the partition's SDC files; as a JSON document, the optional
// "entity_units.json" file and the Design Units report panel.
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "core_cfg_ini.h"
#include "core_fio.h"
#include "core_gen.h"
#include "kcu_assert.h"
#include "kcu_framework_sys.h"
#include "kcu_kis_utility_sys.h"
#include "khd_database_utils_sys.h"
#include "khd_design_sys.h"
#include "khd_partition_sys.h"
#include "khd_root_sys.h"
#include "khd_sdc_dir_model_utils_sys.h"
#include "khd_state_sys.h"

namespace {

constexpr HDB_SOURCE_FILE::TYPE k_partition_database_file = 42;
constexpr const char* k_dump_file = "entity_units.json";

// Looks the partition up by the file's unmodified filename, not its full path. The result can be
// null, and the callers here handle that.
KHD_PARTITION* partition_of(const HDB_SOURCE_FILE& file) {
    KHD_DESIGN* design = KHD_ROOT::get().get_design("");
    return design->get_db_utils().get_partition_for_kdb_file(file.get_unmodified_filename());
}

}  // namespace

std::string kcu_pjnq_design_units_text(const nlohmann::json& document, int indent) {
    // Names and SDC texts come from user files: bytes that are not UTF-8 must not abort the report.
    return document.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Returns a null document when there is no facade or action point, but an empty array when the
// namespace has no entities. The panel code relies on that difference.
nlohmann::json kcu_pjnq_create_design_units(CMP_FACADE* facade) {
    GEN_PROFILER profiler("KCU", "kcu_pjnq_create_design_units", nullptr);
    HDB_NAMESPACE* ns = facade != nullptr ? facade->get_action_pt_instance() : nullptr;
    return ns != nullptr ? kcu_pjnq_collect_design_units(ns) : nlohmann::json();
}

// Builds one JSON object per entity. The file keys appear only if the unit has a source file, and
// "sdc" only for partition database files, where it may be an empty array. Readers must therefore
// test for a key before using it.
nlohmann::json kcu_pjnq_collect_design_units(HDB_NAMESPACE* cap_inst) {
    KCU_ASSERT(cap_inst != nullptr);
    nlohmann::json units = nlohmann::json::array();
    for (auto it = cap_inst->begin_entity(); it != cap_inst->end_entity(); ++it) {
        const HDB_DESIGN_UNIT* entity = it->second;
        KCU_ASSERT(entity != nullptr);
        nlohmann::json unit = {{"entity", entity->get_name()},
                               {"type", entity->get_type_string()},
                               {"type_enum", entity->get_kind()},
                               {"library", entity->get_library()}};
        if (const HDB_SOURCE_FILE* file = entity->get_file()) {
            unit["filename"] = file->get_fullpath();
            unit["unmodified_filename"] = file->get_unmodified_filename();
            unit["file_type"] = file->get_type();
            if (file->get_type() == k_partition_database_file) {
                if (const KHD_PARTITION* partition = partition_of(*file))
                    unit["partition"] = partition->get_vlnv().name;
                unit["sdc"] = kcu_pjnq_create_sdc_array(file);
            }
        }
        units.push_back(std::move(unit));
    }
    // The dump is a side output: a failed write is only logged, and the collected units are still
    // returned.
    if (cfg_is_on("kcu_pjnq_dump")) {
        if (!FIO_FILE_SYSTEM::write_replacing(k_dump_file, kcu_pjnq_design_units_text(units, -1)))
            KCU_DEBUG("Cannot open %s for writing", k_dump_file);
    }
    return units;
}

nlohmann::json kcu_pjnq_create_sdc_array(const HDB_SOURCE_FILE* file) {
    nlohmann::json sdc_array = nlohmann::json::array();
    if (file != nullptr)
        kcu_pjnq_collect_sdc_files(partition_of(*file), sdc_array);
    return sdc_array;
}

// Appends the partition's own SDC files first, then descends into its children, so the array is
// flat with parents before children. Entries do not say which partition they came from. A null
// partition adds nothing.
void kcu_pjnq_collect_sdc_files(const KHD_PARTITION* partition, nlohmann::json& sdc_array) {
    if (partition == nullptr)
        return;
    for (const std::string& name :
         KHD_SDC_DIR_MODEL_UTILS::get_list_of_sdc_files_from_partition(*partition)) {
        nlohmann::json entry = {{"sdc_filename", FIO_PATH(name).filename()}};
        // The content, library and entity keys are left out when their lookup yields nothing, so
        // an entry may hold only "sdc_filename".
        if (auto contents = KHD_SDC_DIR_MODEL_UTILS::get_contents_of_sdc_file(*partition, name))
            entry["sdc_content"] = *contents;
        if (auto pair =
                KHD_SDC_DIR_MODEL_UTILS::get_library_and_entity_from_sdc_entity_file(*partition, name)) {
            entry["sdc_library"] = pair->first;
            entry["sdc_entity"] = pair->second;
        }
        sdc_array.push_back(std::move(entry));
    }
    for (const KHD_PARTITION* child = partition->get_first_child(); child != nullptr;
         child = child->get_next_sibling()) {
        // Only children whose state is marked internal are followed. Skipping a child also skips
        // everything below it, even internal partitions.
        const KDB_STATE* state = child->get_state(KHD_PARTITION::s_unspecified).get_kdb_state();
        if (state != nullptr && state->get_internal())
            kcu_pjnq_collect_sdc_files(child, sdc_array);
    }
}

void kcu_kis_add_design_units_panel(KCU_FRAMEWORK* framework) {
    KCU_ASSERT(framework);
    CMP_FACADE* facade = framework->get_facade();
    KCU_ASSERT(facade);
    const nlohmann::json document = kcu_pjnq_create_design_units(facade);
    // Only a null document suppresses the panel; an empty array still adds one showing "[]".
    if (document.is_null())
        return;
    const std::string text = kcu_pjnq_design_units_text(document, 4);
    RDB_REPORT* report = facade->get_current_rdb_report();
    RDB_FOLDER_OBJECT* folder = report != nullptr ? report->get_current_folder() : nullptr;
    KCU_ASSERT(folder);
    auto* text_object = new RDB_TEXT_OBJECT("Design Units");
    KCU_ASSERT(text_object != nullptr);
    text_object->set_text(text);
    text_object->set_is_json(true);
    // A refused object is still owned here and must be deleted. Once the folder has accepted it,
    // it must not be deleted here, and the pointer serves only for the remaining settings.
    if (!rdb_check_and_add_object_to_folder(folder, text_object)) {
        delete text_object;
        return;
    }
    text_object->set_creator_module(framework->get_dbg_name());
    // The panel is added whatever the setting says; the setting decides only whether it is shown.
    text_object->set_visible(cfg_is_on("kcu_kis_show_design_units"));
}
