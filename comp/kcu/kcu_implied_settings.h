// The implied-setting tables and the steps of the implied-assignment expansion.
#pragma once

#include <map>
#include <vector>

#include "core_msg.h"
#include "kcu_implied_settings_sys.h"
#include "kcu_utility_sys.h"

using KCU_IMPLIED_SETTING_LIST = std::vector<KCU_IMPLIED_SETTING>;

// The rows of an optimisation mode, an ASIC-emulation switch, the on/off value of the auto-remove
// switch and a rapid-exploration flow; a key outside a table is an internal error.
const KCU_IMPLIED_SETTING_LIST& kcu_get_optimization_mode_settings(ACF_ENUM_VALUE_ENUM mode);
const KCU_IMPLIED_SETTING_LIST& kcu_get_asic_emulation_settings(ACF_VARIABLE_TYPE_ENUM variable);
const KCU_IMPLIED_SETTING_LIST& kcu_get_auto_remove_settings(bool on);
const KCU_IMPLIED_SETTING_LIST& kcu_get_rapid_exploration_settings(ACF_ENUM_VALUE_ENUM flow);
// The rows implied by an on/off switch that is off, by switch.
const std::map<ACF_VARIABLE_TYPE_ENUM, KCU_IMPLIED_SETTING_LIST>& kcu_get_off_assignment_settings();
// The mode's description message (the caller posts and deletes it), or null for a mode without one.
MSG_I* kcu_make_optimization_mode_description(ACF_ENUM_VALUE_ENUM mode);

bool kcu_process_optimization_mode_settings(CMP_FACADE* facade, bool quiet);
bool kcu_process_off_assignment_settings(CMP_FACADE* facade);
bool kcu_process_auto_remove_settings(CMP_FACADE* facade);
bool kcu_process_asic_emulation_settings(CMP_FACADE* facade);
bool kcu_process_rapid_exploration_settings(CMP_FACADE* facade);
void kcu_process_implied_ini_settings(CMP_FACADE* facade);
