// Entity names used by the settings against the source components of the design.
#include <cctype>
#include <locale>
#include <string>
#include <unordered_set>

#include "core_cfg_ini.h"
#include "khd_assert.h"
#include "khd_check_design.h"
#include "khd_check_design_sys.h"
#include "khd_design_sys.h"
#include "khd_msg.h"
#include "khd_partition_sys.h"
#include "khd_state_sys.h"
#include "khd_unit_test_sys.h"
#include "store_acf.h"
#include "store_hdb.h"

namespace {

// Checks that entity names used by the settings exist among the source components of the design.
// Component names from all partitions are gathered into two sets, one matched exactly and one
// matched in lower case, and the assignments are then tested against them. The top-level entity is
// tested first, since a missing one can end the check before the scoped assignments are looked at.
// The assignment manager stays read-locked while its assignments are walked. With as_warning set,
// findings are posted as warnings and the result stays true.
std::string to_lower(std::string text) {
    const std::locale locale;
    // The two-argument std::tolower from <locale> takes a char as it is, so negative char values
    // need no cast here, unlike with the <cctype> function.
    for (char& c : text)
        c = std::tolower(c, locale);
    return text;
}

struct ENTITY_NAMES {
    std::unordered_set<std::string> case_sensitive;
    std::unordered_set<std::string> case_insensitive;  // lower-cased

    // The exact lookup runs first, and the name is lower-cased only when that misses. A
    // case-insensitive component "Top" is stored as "top", so "TOP" matches it; a case-sensitive
    // "Top" is matched by "Top" alone.
    bool contains(const std::string& name) const {
        return case_sensitive.count(name) != 0 || case_insensitive.count(to_lower(name)) != 0;
    }
};

// Names of all partitions go into one pair of sets, so an entity counts as found whichever
// partition holds it, and repeated names collapse into one entry.
ENTITY_NAMES collect_entity_names(const KHD_DESIGN& design) {
    ENTITY_NAMES names;
    for (const KHD_PARTITION& partition : design.get_partitions()) {
        const HDB_SOURCE_COMPONENT_COL* components =
            partition.get_state(KHD_PARTITION::s_unspecified).get_hdb().get_components();
        KHD_ASSERT(components != nullptr);
        for (const HDB_SOURCE_COMPONENT* component : *components) {
            if (component->get_is_case_sensitive())
                names.case_sensitive.insert(component->get_component_name());
            else
                names.case_insensitive.insert(to_lower(component->get_component_name()));
        }
    }
    return names;
}

}  // namespace

bool KHD_CHECK_DESIGN::check_assignment_entity_name(const KHD_DESIGN& design, bool as_warning) {
    if (cfg_is_on("khd_disable_asgn_entity_check", false) || KHD_UNIT_TEST::unit_test())
        return true;
    const ENTITY_NAMES names = collect_entity_names(design);

    ACF_MANAGER* manager = ACF_MANAGER::get_acf_manager();
    // Taken before the list is filled and held until return, because the list holds pointers to
    // assignments that both loops below read.
    const ACF_READ_LOCK_SCOPE lock(manager);
    ACF_ASSIGNMENT_LIST assignments;
    manager->get_assignment_coll(nullptr, &assignments, true);

    const ACF_ASSIGNMENT* top = nullptr;
    for (const ACF_ASSIGNMENT* assignment : assignments)
        if (assignment->get_type() == ACF_VARIABLE_TYPE_TOP_LEVEL_ENTITY_NAME) {
            top = assignment;
            break;
        }
    if (top == nullptr) {
        khd_debug_printf(2, "Couldn't find TOP_LEVEL_ENTITY_NAME assignment?");
    } else if (const std::string& entity = top->get_value(false); !names.contains(entity)) {
        std::string command;
        top->get_variable_tcl_set_command(&command, nullptr);
        khd_post_error_or_warning(khd_msg_asgn_entity_not_found(entity, command), as_warning);
        // An absent top-level entity makes every scoped assignment suspect: report it alone.
        if (!as_warning)
            return false;
    }

    bool ok = true;
    for (const ACF_ASSIGNMENT* assignment : assignments) {
        const char* entity = assignment->get_entity_name();
        // The null test must come first: contains() takes a std::string, which can't be built from
        // a null pointer. A null entity means the assignment isn't tied to one.
        if (entity == nullptr || names.contains(entity))
            continue;
        std::string command;
        if (!assignment->get_variable_original_tcl_command_from_file(&command))
            continue;
        khd_post_error_or_warning(khd_msg_asgn_entity_not_found(entity, command), as_warning);
        // Without as_warning the first miss turns ok false for good; with it ok stays true. The
        // loop goes on either way, so all unknown entities are reported in one run.
        ok = ok && as_warning;
    }
    return ok;
}
