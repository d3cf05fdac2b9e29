// Settings library: settings variables by number.
//
// Stand-in model: a variable is an ACF_VARIABLE_TYPE_ENUM value; the numbers the system uses are
// named here. (The settings manager, assignments and project files join this header as they are built.)
#pragma once

enum ACF_VARIABLE_TYPE_ENUM : int {
    ACF_VARIABLE_INVALID = 0,
    ACF_PARTITION_PARTIAL_RECONFIGURATION = 1809,  // boolean, on a partition's root instance
    ACF_PARTITION_ROOT_PARTITION_REUSE = 1810,     // boolean, on a partition's root instance
};
