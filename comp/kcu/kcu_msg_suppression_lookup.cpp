#include <cstdlib>

#include "cmp_kcu_facade.h"
#include "kcu_msg_suppression_lookup_sys.h"
#include "store_acf.h"
#include "store_hdb.h"

namespace {

constexpr ACF_VARIABLE_TYPE_ENUM k_kcu_suppressed_message_variable = static_cast<ACF_VARIABLE_TYPE_ENUM>(150);

bool kcu_value_names_id(const std::string& value, unsigned id) {
    return std::strtol(value.c_str(), nullptr, 10) == static_cast<long>(id);
}

// The design-model settings of the current facade's section: answers (through *suppressed) only when
// a facade has a section and the name manager is bound to an open action point.
bool kcu_design_model_answers(unsigned id, bool* suppressed) {
    CMP_FACADE* facade = KCU_FACADE_UTIL::get_instance()->get_facade();
    if (facade == nullptr)
        return false;
    HDB_NAMESPACE* section = facade->get_hdb_section();
    if (section == nullptr || !HDB_NAME_MGR::is_initialized())
        return false;
    HDB_NAMESPACE* action_point = HDB_NAME_MGR::get_namespace();
    if (action_point == nullptr)
        return false;
    // Read as decimal, as the settings manager's values are ("020030" is 20030, not octal).
    *suppressed = false;
    for (const auto* option :
         HDB_DERIVED_OPTION<2>::get_all_options(section, k_kcu_suppressed_message_variable))
        if (option != nullptr && kcu_value_names_id(option->get_value(), id))
            *suppressed = true;
    return true;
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
    bool suppressed = false;
    if (kcu_design_model_answers(id, &suppressed))
        return suppressed;
    return kcu_suppressed_by_settings_manager(id);
}
