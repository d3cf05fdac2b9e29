// The static Tcl package "Fitter" as the library declares it at load: declared unless the host loads
// packages itself, and unregistered at unload only in a Qt process.
#pragma once

#include "core_atcl.h"
#include "core_gen.h"
#include "fit2_tcl_sys.h"

class FIT2_STATIC_PACKAGE {
  public:
    FIT2_STATIC_PACKAGE() {
        if (!atcl_is_dynamically_loading())
            atcl_static_package("Fitter", Fitter_Init, nullptr);
    }
    ~FIT2_STATIC_PACKAGE() {
        if (gen_get_is_qt())
            fit2_fitter_unregister_tcl();
    }
    FIT2_STATIC_PACKAGE(const FIT2_STATIC_PACKAGE&) = delete;
    FIT2_STATIC_PACKAGE& operator=(const FIT2_STATIC_PACKAGE&) = delete;
};
