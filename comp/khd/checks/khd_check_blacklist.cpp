#include <string>

#include "core_cfg_ini.h"
#include "core_msg.h"
#include "devstore_dmgr.h"
#include "devstore_dygr.h"
#include "khd_assert.h"
#include "khd_check_design.h"
#include "khd_check_design_sys.h"
#include "khd_design_sys.h"
#include "khd_partition_sys.h"
#include "khd_state_sys.h"
#include "store_cdb_atom.h"
#include "store_cdb_mgr.h"
#include "store_cdb_re.h"
#include "store_hdb.h"

namespace {
constexpr unsigned k_max_blacklisted_routing_ids = 100;
}  // namespace

bool KHD_CHECK_DESIGN::check_no_blacklisted_gids(KHD_DESIGN& design, const KHD_SNAPSHOT& /*snapshot*/) {
    if (!cfg_is_on("khd_check_no_blacklisted_gids", true))
        return true;
    DEV_DEVICE* dev_device = DMGR_UTILITY::get_current_device();
    KHD_ASSERT(dev_device);
    DEV_DIE_INFO* di = dev_device->get_die_info();
    KHD_ASSERT(di);
    DYGR_DIE_INFO* dy = di->get_dygr_die_info();
    KHD_ASSERT(dy);
    DYGR_BLACKLISTING_LOADER::setup_blacklisting(dy);
    const CDB_RE_ROUTING* routing = design.get_flat().get_chip_db().get_routing();
    bool too_many = false;
    if (check_no_blacklisted_gids_used(design, routing, dy->get_blacklisting(), true, &too_many))
        return true;
    auto* error = new MSG_E;
    error->fill_args(
        too_many ? "Too many blacklisted routing IDs are used. See the debug messages for details."
                 : "Blacklisted GIDs have been used. Check the debug messages to get the offending IDs");
    khd_post_error_or_warning(error, false);
    return false;
}

bool KHD_CHECK_DESIGN::check_no_blacklisted_gids_used(KHD_DESIGN& design, const CDB_RE_ROUTING* routing,
                                                      const DYGR_BLACKLISTING* blacklisting,
                                                      bool allow_incomplete, bool* too_many) {
    KHD_ASSERT(routing);
    KHD_ASSERT(blacklisting);
    const CDB_ATOM_NETLIST& netlist =
        design.get_top_partition().get_state(KHD_PARTITION::s_unspecified).get_netlist();
    for (const CDB_ATOM_NODE* atom : netlist.cnodes(CDB_TRAVERSE::FLATTEN)) {
        const uint32_t location = atom->get_location_index();
        const HDB_INSTANCE_NAME* name = atom->get_instance_name();
        const std::string path = name != nullptr ? name->get_short_hpath() : std::string();
        if (!allow_incomplete && location == CDB_ATOM_UNPLACED)
            KHD_INTERNAL_ERROR(
                "All atoms should be placed for check_no_blacklisted_gids to be performed. The node at "
                "'%s' has an illegal global ID",
                path.c_str());
        if (blacklisting->is_location_blacklisted(location)) {
            khd_debug_printf(
                2, "The atom '%s' with location index '%u' has been black-listed and should not be used.",
                path.c_str(), location);
            return false;
        }
    }
    unsigned found = 0;
    const size_t n = routing->size();
    for (size_t i = 0; i < n; ++i) {
        const CDB_RE_ELEMENT& element = routing->element(static_cast<int>(i));
        if (!element.in_use || !cdb_re_is_gid_word(element.node))
            continue;
        const auto gid = static_cast<unsigned>(element.node);
        if (blacklisting->is_gid_blacklisted(gid)) {
            khd_debug_printf(
                2, "The routing node with global ID '%u' has been black-listed and should not be used.", gid);
            ++found;
        }
        if (found >= k_max_blacklisted_routing_ids) {
            if (too_many == nullptr) {
                MSG_INTERNAL_ERROR::report(
                    "Too many blacklisted routing IDs are used. See the debug messages for details.", "KHD",
                    khd_unit_path, __LINE__);
                return false;
            }
            *too_many = true;
            return false;
        }
    }
    return found == 0;
}
