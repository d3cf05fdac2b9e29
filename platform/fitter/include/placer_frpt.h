// The placer's report layer: has the report viewer reload the report of an application.
//
// Stand-in model: each reload is recorded with its application name.
#pragma once

#include <string>
#include <vector>

void frpt_reload_report(const char* app_name);
std::vector<std::string> frpt_get_reloads();
void frpt_clear_reloads();
