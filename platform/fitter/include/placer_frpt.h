// The placer's report layer: has the report viewer reload the report of an application.
//
// Stand-in model: each reload is recorded with its application name.
#pragma once

#include <string>
#include <vector>

void frpt_reload_report(const char* app_name);
std::vector<std::string> frpt_get_reloads();
void frpt_clear_reloads();

// ---- the split message report of a stage: each opening recorded with its stage name. The stage's
// messages go to a report of their own: the default message report counts from the opening on.
void frpt_create_split_fit_message_report(const char* stage);
std::vector<std::string> frpt_get_split_reports();
void frpt_clear_split_reports();
