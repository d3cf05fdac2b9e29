#include "kcu_assert.h"
#include "kcu_framework_sys.h"
#include "kcu_kis_utility_sys.h"

namespace {

constexpr const char* kcu_unit_path = "comp/kcu/kcu_kis_utility";

}  // namespace

void kcu_kis_reorder_report_panels(RDB_FOLDER_OBJECT*) {
    KCU_INTERNAL_ERROR("not built yet");
}

void kcu_kis_create_entity_instances_panel(KCU_FRAMEWORK*) {
    KCU_INTERNAL_ERROR("not built yet");
}

void kcu_kis_create_all_pins_panel(KCU_FRAMEWORK*) {
    KCU_INTERNAL_ERROR("not built yet");
}

void kcu_kis_add_entity_instance_rows(HDB_NAMESPACE*, HDB_INSTANCE_NAME*, RDB_TABLE_OBJECT*) {
    KCU_INTERNAL_ERROR("not built yet");
}

void kcu_kis_add_all_pins_rows(HDB_NAMESPACE*, HDB_INSTANCE_NAME*, RDB_TABLE_OBJECT*) {
    KCU_INTERNAL_ERROR("not built yet");
}

void kcu_kis_add_design_units_panel(KCU_FRAMEWORK*) {
    KCU_INTERNAL_ERROR("not built yet");
}

RDB_TCL_TABLE_OBJECT* kcu_kis_create_source_files_read_panel(CMP_FACADE*, const std::string&) {
    KCU_INTERNAL_ERROR("not built yet");
}
