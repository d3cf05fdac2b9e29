/*
 * Reads a user setting as a switch: four words, in any case, mean on.
 */
#include "core_cfg_ini.h"
#include "core_gen.h"

bool cfg_user_ini_is_on(CFG_USER_INI_VAR_ENUM variable) {
    const std::string value = cfg_get_user_ini_value(variable);
    for (const char* on : {"on", "true", "1", "yes"})
        if (gen_stricmp(value.c_str(), on) == 0)
            return true;
    return false;
}
