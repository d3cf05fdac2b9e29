#include <nlohmann/json.hpp>

#include "kcu_assert.h"
#include "kcu_kis_utility_sys.h"

namespace {

constexpr const char* kcu_unit_path = "comp/kcu/kcu_pjnq_design_units_view";

}  // namespace

nlohmann::json kcu_pjnq_create_design_units(CMP_FACADE*) {
    KCU_INTERNAL_ERROR("not built yet");
}

nlohmann::json kcu_pjnq_collect_design_units(HDB_NAMESPACE*) {
    KCU_INTERNAL_ERROR("not built yet");
}

nlohmann::json kcu_pjnq_create_sdc_array(const HDB_SOURCE_FILE*) {
    KCU_INTERNAL_ERROR("not built yet");
}

void kcu_pjnq_collect_sdc_files(const KHD_PARTITION*, nlohmann::json&) {
    KCU_INTERNAL_ERROR("not built yet");
}

std::string kcu_pjnq_design_units_text(const nlohmann::json&, int) {
    KCU_INTERNAL_ERROR("not built yet");
}
