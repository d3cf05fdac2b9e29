// Settings that imply other settings: the optimisation-mode queries other tools use, and the
// expansion of the implied assignments and INI variables on the facade's settings section.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "cmp_kcu_facade.h"
#include "core_ktl.h"
#include "store_acf.h"

// Each variable the mode implies, with its value text (variables of trait 66 left out).
std::shared_ptr<std::map<ACF_VARIABLE_TYPE_ENUM, std::string>> kcu_get_implied_defaults_for_optimization_mode(
    ACF_ENUM_VALUE_ENUM mode);
// Every variable that a selectable (non-debug) optimisation mode implies, each with the value 1.
std::shared_ptr<KTL_HASH_LITE<ACF_VARIABLE_TYPE_ENUM, int>>
kcu_get_sub_settings_affected_by_optimization_modes();

// Expands the implied settings on the facade's current section, then the implied INI variables; true
// when a settings assignment was set. Quiet leaves the mode's description unposted.
bool kcu_process_implied_assignments(CMP_FACADE* facade, bool quiet);
