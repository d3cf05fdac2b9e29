// The lookup through which the message library learns which message IDs the user suppressed in the
// project's settings (settings variable 150). One static instance exists per process; the framework
// registers it with the default message index when it creates a facade.
#pragma once

#include "core_msg.h"

class KCU_MSG_SUPPRESSION_LOOKUP : public MSG_SUPPRESSION_LOOKUP {
  public:
    KCU_MSG_SUPPRESSION_LOOKUP();
    ~KCU_MSG_SUPPRESSION_LOOKUP() override;

    // Asks the design-model settings of the current facade's section first; only when that source
    // cannot answer, the settings manager's global assignments.
    bool is_suppressed(unsigned id) override;

    // The process's static instance.
    static KCU_MSG_SUPPRESSION_LOOKUP* get();
};
