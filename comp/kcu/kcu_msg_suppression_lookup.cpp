#include <cstdlib>

#include "kcu_msg_suppression_lookup_sys.h"
#include "store_acf.h"

namespace {

constexpr ACF_VARIABLE_TYPE_ENUM k_kcu_suppressed_message_variable = static_cast<ACF_VARIABLE_TYPE_ENUM>(150);

bool kcu_value_names_id(const std::string& value, unsigned id) {
    return std::strtol(value.c_str(), nullptr, 10) == static_cast<long>(id);
}

// The settings manager's global assignments of the variable; false without an open project or
// when the revision cannot be read.
bool kcu_suppressed_by_settings_manager(unsigned id) {
    ACF_MANAGER* manager = ACF_MANAGER::get_acf_manager();
    if (manager == nullptr || !manager->is_project_open() || manager->is_revision_information_unavailable())
        return false;
    if (!manager->read_lock())
        return false;
    ACF_MGR_INPUT_PARAMETERS params;
    params.set_variable_type(k_kcu_suppressed_message_variable);
    ACF_ASSIGNMENT_LIST assignments;
    manager->get_global_assignment_coll(params, &assignments);
    manager->read_unlock();
    for (const ACF_ASSIGNMENT* assignment : assignments)
        if (kcu_value_names_id(assignment->get_value(), id))
            return true;
    return false;
}

}  // namespace

KCU_MSG_SUPPRESSION_LOOKUP::KCU_MSG_SUPPRESSION_LOOKUP() {
    // Built before this object, the default index outlives it.
    MSG_INDEX::get_default_index()->has_lookup_handler(this);
}

KCU_MSG_SUPPRESSION_LOOKUP::~KCU_MSG_SUPPRESSION_LOOKUP() {
    MSG_INDEX::get_default_index()->unregister_lookup_handler(this);
}

bool KCU_MSG_SUPPRESSION_LOOKUP::is_suppressed(unsigned id) {
    return kcu_suppressed_by_settings_manager(id);
}
