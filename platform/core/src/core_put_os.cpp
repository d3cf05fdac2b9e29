/*
 * Reads the system name, release and machine type through uname, one field per call, and gives an
 * empty string if the call fails.
 */
#include <sys/utsname.h>

#include <string>

#include "core_put.h"

namespace {
// 0 the system name, 1 its release, 2 the machine.
std::string uname_field(int which) {
    utsname u{};
    if (::uname(&u) != 0)
        return {};
    return which == 0 ? u.sysname : which == 1 ? u.release : u.machine;
}
}  // namespace

std::string GEN_MACHINE_INFO::get_os_name() {
    return uname_field(0);
}
std::string GEN_MACHINE_INFO::get_os_version() {
    return uname_field(1);
}
std::string GEN_MACHINE_INFO::get_hw_name() {
    return uname_field(2);
}
