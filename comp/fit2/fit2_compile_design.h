// The compile's design (the design "" of designhub's root), which must exist while the fitter works on it.
#pragma once

class KHD_DESIGN;

KHD_DESIGN& fit2_compile_design();
