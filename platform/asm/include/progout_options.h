// The option library's message PB::OPTIONS, the option block the secure device manager reads with the
// programming data, with its records.
#pragma once

#include <progout_options.pb.h>
