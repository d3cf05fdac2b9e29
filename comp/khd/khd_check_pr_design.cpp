// Partial-reconfiguration and reserved-core design rules.
#include "khd_check_design.h"
#include "khd_check_design_sys.h"
