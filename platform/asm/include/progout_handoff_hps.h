// The hand-off library's message PB::HANDOFF_HPS, the data the boot firmware of the hard processor
// system applies before the user's software starts, with its records.
#pragma once

#include <progout_handoff_hps.pb.h>
