// The life of the fitter netlist: the common shut-down of the fitter environment.
#pragma once

// Shuts the fitter engine down, unloads the expert and destroys the environment, which must exist.
void fit2_shutdown_fitter_environment();
