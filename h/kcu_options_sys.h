// compileutil's command-line option tables for the executable layer: common options, settings-file
// options and multithread options. Each returns the first row of a constant table ended by an
// all-zero row; the handlers act on the current framework (KCU_FRAMEWORK::get_kcu_instance).
#pragma once

#include "cmp_kexe.h"

const KEXE_OPTION_DEFINITION* kcu_get_common_options();
const KEXE_OPTION_DEFINITION* kcu_get_ksf_options();
const KEXE_OPTION_DEFINITION* kcu_get_multithread_options();
