// Panel lists shared by the reading orders of report folders.
#pragma once

#include <string>
#include <vector>

// The panels that close a results folder named folder_name, in their reading order.
std::vector<std::string> kcu_report_trailing_panels(const std::string& folder_name);
