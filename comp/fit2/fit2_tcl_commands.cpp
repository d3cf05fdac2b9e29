// The fitter library's memory registration (every fitter command now has its own handler unit).
#include "core_mem.h"

namespace {

const MEM_INITIALIZER g_fit2_mem_initializer("FIT2");

}  // namespace
