// The fitter's database expert: the device, part, seed, log-database, periphery-planner, netlist and
// timing-netlist set-up of its first load, and its assignment finalisation and checks.
#include <atomic>
#include <fstream>
#include <set>

#include "cmp_kcu_facade.h"
#include "cmp_mpp.h"
#include "cmp_rapid.h"
#include "core_cfg_ini.h"
#include "core_fio.h"
#include "core_gen.h"
#include "core_mem.h"
#include "core_msg.h"
#include "core_thr.h"
#include "devstore_dev.h"
#include "devstore_dstr.h"
#include "fit2_assert.h"
#include "fit2_compile_design.h"
#include "fit2_database_expert_sys.h"
#include "fit2_debug.h"
#include "fit2_msg.h"
#include "fit2_profile_bin.h"
#include "fit2_reporting.h"
#include "kcl_vepi.h"
#include "kcu_framework_sys.h"
#include "kcu_implied_settings_sys.h"
#include "kcu_utility_sys.h"
#include "khd_check_design_sys.h"
#include "khd_concurrent_analysis_sys.h"
#include "khd_database_model_utils_sys.h"
#include "khd_database_utils_sys.h"
#include "khd_debug_sys.h"
#include "khd_design_sys.h"
#include "khd_design_utils_sys.h"
#include "khd_floorplan_sys.h"
#include "khd_ksf_reader_sys.h"
#include "khd_partition_sys.h"
#include "khd_root_sys.h"
#include "khd_state_sys.h"
#include "kpr_checks_sys.h"
#include "netif_dtrait.h"
#include "placer_fdrgn.h"
#include "store_acf.h"
#include "store_amm.h"
#include "store_cdb_atom.h"
#include "store_cdb_mgr.h"
#include "store_cut.h"
#include "store_cut_dev.h"
#include "store_hdb.h"
#include "store_logdb.h"
#include "store_place_db.h"
#include "store_u2b2_cdb.h"
#include "sysrt_pjc.h"
#include "sysrt_uc2.h"
#include "timing_tdb.h"

namespace {

// Prepares a freshly loaded design for fitting: it settles part and family, applies the
// assignments, starts the log database, runs MPP, checks the netlist and decides whether the
// timing netlist on disk may stay. The first load calls these steps in a fixed order, and they
// share the facade, the chip database and the recorded family. The part is tested first as a name
// and, once the settings are applied, again as the value the chip entry resolved to. Bad user
// input returns false, usually with a posted message, while broken preconditions are assertions.
const MEM_INITIALIZER g_fit2_mem_initializer("FIT2");

std::atomic<bool> g_mpp_result_notice{false};

// These identifiers are given by number and cast, so they must stay in step with the enumerations
// they are cast to.
constexpr ACF_VARIABLE_TYPE_ENUM k_device_variable = static_cast<ACF_VARIABLE_TYPE_ENUM>(698);
constexpr ACF_VARIABLE_TYPE_ENUM k_seed_variable = static_cast<ACF_VARIABLE_TYPE_ENUM>(843);
constexpr DEV_FAMILY_TRAIT_ENUM k_interactive_tcl_fitter_trait = static_cast<DEV_FAMILY_TRAIT_ENUM>(192);
constexpr DEV_PART_TRAIT_ENUM k_unsupported_part_trait = static_cast<DEV_PART_TRAIT_ENUM>(16);

void fit2_post(MSG_POST* message) {
    fit2_post_message(message, nullptr);
}

// NONE and GENERIC name no definite family. check_family_and_device refuses them, while the later
// consistency check merely leaves them out of its comparison.
bool is_valid_family(int family) {
    return family != DEV_FAMILY_NONE && family != DEV_FAMILY_GENERIC;
}

bool equals_ignoring_case(const std::string& text, const char* word) {
    return gen_stricmp(text.c_str(), word) == 0;
}

// The device name the chip entry's chip records ("" without one).
std::string chip_device_name(const CDB_CHIP_DB_ENTRY* chip_entry) {
    const HDB_CHIP* chip = chip_entry != nullptr ? chip_entry->get_chip() : nullptr;
    const HDB_DEVICE* device = chip != nullptr ? chip->get_device() : nullptr;
    return device != nullptr ? device->get_name() : std::string();
}

// A known part whose device is installed and which is not marked unsupported.
bool is_usable_part(DEV_PART_ENUM part) {
    const DEV_PART_MANAGER parts;
    return parts.device_is_installed(part, "") && !parts.test_part_trait_of(part, k_unsupported_part_trait);
}

}  // namespace

// ---- device, part, seed and netlist set-up

bool FIT2_DATABASE_EXPERT_KDB::set_device(std::string part) {
    // Assigns the requested part, validates the name that the chip entry then carries, and only
    // after that lets the facade set the device.
    fit2_debug_print(2, "Setting device \"%s\"", part.c_str());
    CDB_CHIP_DB_ENTRY* chip_entry = kcu_get_chip_entry(m_facade);
    FIT2_ASSERT(chip_entry != NULL);
    // Reset before the new assignment, so that a timing part set for an earlier device does not
    // outlive it.
    chip_entry->set_part_enum_for_timing(DEV_PART_INVALID);
    // An empty request assigns nothing and keeps the device the settings already name; that device
    // still goes through the checks below.
    if (!part.empty() && !kcu_set_assignment(m_facade, k_device_variable, part.c_str()))
        return false;

    // Read back from the chip entry instead of taken from the argument, so that one check covers a
    // requested part and one from the settings.
    const std::string device_name = chip_device_name(chip_entry);
    // A known name must be installed and supported; an unknown one passes only if it spells AUTO
    // in any mix of cases. So "auto" goes on to set_first_device, while a misspelt part never gets
    // there and is reported below.
    const bool accepted = dstr_exists_dev_part_enum_by_string(device_name)
                              ? is_usable_part(dstr_get_dev_part_enum_by_string(device_name))
                              : equals_ignoring_case(device_name, "AUTO");
    bool device_failed = false;
    bool family_failed = false;
    std::string failing_device;
    std::string family_text;
    if (accepted && m_facade->set_first_device(chip_entry, true, nullptr, &device_failed, &family_failed,
                                               &failing_device, &family_text))
        return true;
    // A family failure goes to the debug output only. Otherwise the message names the device that
    // set_first_device reported, or the chip's own device name when there is none, as when that
    // call was never made.
    if (family_failed)
        fit2_debug_print(2, "%s", family_text.c_str());
    else
        fit2_post(fit2_msg_part_not_valid(failing_device.empty() ? device_name : failing_device));
    return false;
}

// Stored as text through the facade, so the facade must already be bound to the loaded design. A
// seed of 7 is assigned as "7".
bool FIT2_DATABASE_EXPERT_KDB::set_seed(unsigned seed) {
    fit2_debug_print(2, "Setting seed (KDB) \"%u\"", seed);
    return kcu_set_assignment(m_facade, k_seed_variable, std::to_string(seed).c_str());
}

// Gives this run's CMP log database the contents of the MAP one. The old CMP file is deleted
// before the copy, so that records of an earlier fit do not remain among the new ones.
bool FIT2_DATABASE_EXPERT_KDB::load_logdb() {
    GEN_PROFILER profiler("FIT2", "load_logdb", nullptr);
    const std::string revision = m_facade->get_revision_name();
    LOGDB_DATABASE::initialize(revision, LOGDB_DB_TYPE_CMP);
    LOGDB_DATABASE::delete_database_file(revision, LOGDB_DB_TYPE_CMP);
    LOGDB_DATABASE::copy_database_file(revision, LOGDB_DB_TYPE_MAP, LOGDB_DB_TYPE_CMP);

    // The text logs go by the revision name in lower case: "Top_A" gives db/top_a.map.psl and
    // db/top_a.cmp.psl. The cast to unsigned char is needed because std::tolower is undefined for
    // negative character values.
    std::string lower = revision;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string map_file = "db/" + lower + ".map.psl";
    const std::string cmp_file = "db/" + lower + ".cmp.psl";
    // Removed before the copy, so that an old log cannot pass for this run's if there is nothing
    // to copy. The outcome of the copy does not affect the return value.
    FIO_FILE_SYSTEM::remove(cmp_file);
    FIO_FILE_SYSTEM::copy(map_file, cmp_file, true, false);
    return true;
}

bool FIT2_DATABASE_EXPERT_KDB::run_mpp_and_load_ddb() {
    GEN_PROFILER profiler("FIT2", "run_mpp_and_load_ddb", nullptr);
    // A netlist that MPP has already initialized needs only its operating conditions and timing
    // information, so the full run below is left out.
    if (m_chip_db != nullptr && m_chip_db->netlist_initialized_by_mpp()) {
        mpp_set_operating_conditions_and_load_timing_info(m_facade, m_chip_db, false);
        return true;
    }
    MSG_REPORT* report = msg_get_default_report();
    // The report may already hold errors from earlier steps, so only the growth counts. With 2
    // errors before and 3 after, the load fails even though start returned true; with 2 and 2 it
    // goes on.
    const int num_errs_before = report->get_count(MSG_POST_TYPE_ERROR);
    FIT2_ASSERT(m_facade);
    {
        // The inner scope destroys the MPP object before the errors are counted again, so that
        // anything its destructor posts is included.
        MPP_ROOT mpp;
        if (!mpp.start(m_facade, false))
            return false;
    }
    fit2_hack_warning(g_mpp_result_notice, fit2_unit_path, __LINE__, 146060,
                      "MPP should return false when it fails");
    const int num_errs_after = report->get_count(MSG_POST_TYPE_ERROR);
    FIT2_ASSERT(num_errs_before <= num_errs_after);
    if (num_errs_after > num_errs_before)
        return false;
    kcu_require_ddb(m_facade, false);
    U2B2_CFG_DB_MANAGER* cfg_db = U2B2_CFG_DB_MANAGER::get_instance();
    FIT2_ASSERT(cfg_db);
    cfg_db->set_device_info(nullptr);
    return true;
}

bool FIT2_DATABASE_EXPERT_KDB::perform_initial_netlist_legality_check() {
    GEN_PROFILER profiler("FIT2", "perform_initial_netlist_legality_check", nullptr);
    // The environment's chip entry is the facade's, and this expert holds the facade.
    CDB_CHIP_DB_ENTRY* chip_entry = m_facade != nullptr ? kcu_get_chip_entry(m_facade) : nullptr;
    // A missing facade, chip entry or netlist all end up as the same null pointer, which the
    // assertion below catches after the debug line has printed it.
    CDB_ATOM_NETLIST* root_netlist = chip_entry != nullptr ? chip_entry->get_atom_netlist() : nullptr;
    fit2_debug_print(2, "First atom netlist %p", static_cast<void*>(root_netlist));
    FIT2_ASSERT(root_netlist != NULL);
    if (cfg_is_on("fit2_dump_initial_netlist")) {
        // The dumper writes the chip entry's netlist, which is the root netlist here.
        CUT_ATOM_DUMPER dumper(chip_entry);
        dumper.dump_current_atom_netlist("fit2_initial_netlist.dump", true);
    }
    // Creates the duplicates immediately ahead of the two checks that look for them, so that a
    // test can make those checks respond.
    if (cfg_is_on("test_duplicate_names"))
        CUT_UTIL::create_duplicate_atom_names(m_facade, root_netlist);
    // These two calls have no influence on the return value; from here on only the atom netlist
    // legality check can make the method fail.
    CUT_UTIL::check_duplicate_atom_names(root_netlist);
    CUT_UTIL::check_duplicate_oterm_names(root_netlist);
    // An active BBIC bypasses the legality check altogether, and the method then succeeds whatever
    // the setting for that check says.
    if (fdrgn_bbic_is_active()) {
        fit2_debug_print(2, "Skipping fit2_initial_netlist_legality_check because BBIC is active!");
    } else if (cfg_is_on("fit2_initial_netlist_legality_check", true)) {
        const int limit = cut_get_drc_detail_message_limit_from_global_namespace(m_facade->get_hdb_section());
        if (!cut_legality_check_atom_netlist(m_facade->get_internal_family(), limit, root_netlist, nullptr,
                                             false, false))
            return false;
    }
    fit2_debug_print(2, "All checks passed.");
    return true;
}

// Decides whether a timing netlist left on disk by an earlier run may stay. Deleting it is the
// default, and the branches below look for reasons to keep it. The method itself does not fail.
bool FIT2_DATABASE_EXPERT_KDB::initialize_tdb(KHD_SNAPSHOT output_snapshot) {
    GEN_PROFILER profiler("FIT2", "initialize_tdb", nullptr);
    TDB_MANAGER* tdb = TDB_MANAGER::get();
    tdb->enable_khd();

    // In the hold fixup flow, either of the two settings is enough to have the netlist considered
    // for keeping; outside that flow they are not read.
    bool keep = false;
    if (RAPID_RECOMPILE_OP::is_recompile_hold_fixup_flow())
        keep = cfg_is_on("khd_write_out_tdb_netlist_after_route") ||
               cfg_is_on("korvane_compile_with_router_fixup");
    bool delete_netlist = true;
    // An output up to ROUTED with no reason to keep the netlist ends here with the deletion. For
    // example, an ordinary PLACE run does not examine any partition.
    if (keep || output_snapshot.get_index() > KHD_SNAPSHOT::ROUTED ||
        RAPID_RECOMPILE_OP::is_recompile_place_fixup_bsyn_use_tdb_netlist()) {
        if (!RAPID_RECOMPILE_OP::is_recompile_requested_for_any_partition()) {
            delete_netlist = false;
        } else if (output_snapshot.get_index() >= KHD_SNAPSHOT::RETIMED) {
            // In a recompile at RETIMED or later, only the number of partitions counts: with one
            // the netlist stays, with three it is deleted.
            delete_netlist = fit2_compile_design().get_num_partitions() > 1;
        } else {
            KHD_DESIGN& design = fit2_compile_design();
            // The lookup has to be built for all partitions before the atoms are walked, since the
            // hints it provides tell old nodes from new ones. A partition without an instance name
            // is given an empty path.
            for (KHD_PARTITION& partition : design.get_partitions()) {
                const HDB_INSTANCE_NAME* iname = partition.get_instance_name();
                RAPID_RECOMPILE_OP::build_placer_hint_id_lookup(
                    &partition.get_netlist(), iname != nullptr ? iname->get_short_hpath() : "");
            }
            // Limits the names printed, not the count: with a limit of 20 and 50 new nodes, 20
            // names appear and num_disengaged still reaches 50. A negative setting is raised to 0
            // before the cast, which would otherwise turn it into a huge unsigned number.
            const int limit = cfg_get_int_value("fit2_rr_hybrid_debug", 20);
            unsigned num_nodes = 0;
            unsigned num_preserved = 0;
            unsigned num_disengaged = 0;
            for (CDB_ATOM_NODE* atom :
                 design.get_top_partition().get_netlist().nodes(CDB_TRAVERSE::FLATTEN)) {
                ++num_nodes;
                const RAPID_RECOMPILE_PLACER_HINT* hint = RAPID_RECOMPILE_OP::get_placer_hint(atom);
                // A node is preserved if its hint comes from the previous netlist or if it cannot
                // be modified. Every other node is counted as disengaged, so the two counts add up
                // to num_nodes.
                if ((hint != nullptr && hint->from_pfit_netlist()) || !atom->is_modifiable()) {
                    ++num_preserved;
                    continue;
                }
                if (num_disengaged < static_cast<unsigned>(std::max(limit, 0))) {
                    const HDB_INSTANCE_NAME* name = atom->get_instance_name();
                    fit2_debug_print(2, "DISENGAGE node %u %s", static_cast<unsigned>(atom->get_id()),
                                     name != nullptr ? name->get_short_hpath().c_str() : "");
                }
                ++num_disengaged;
            }
            fit2_debug_print(2,
                             "RR FLATTEN hybrid_netlist has %u nodes from previous netlist and %u new nodes",
                             num_preserved, num_disengaged);
            // The two fixup flows must not bring in new nodes, so a single disengaged node is an
            // internal error here.
            if (RAPID_RECOMPILE_OP::is_recompile_hold_fixup_flow() ||
                RAPID_RECOMPILE_OP::is_recompile_place_fixup_flow())
                FIT2_ASSERT(num_nodes == num_preserved);
            // Only an unmixed netlist keeps the file. Of 100 nodes, 100 preserved or 100 new both
            // keep it, while 60 preserved and 40 new leave the deletion in force. An empty netlist
            // takes the first branch, since 0 equals 0.
            if (num_preserved == num_nodes) {
                FIT2_ASSERT(num_disengaged == 0);
                delete_netlist = false;
            } else if (num_disengaged == num_nodes) {
                FIT2_ASSERT(num_preserved == 0);
                delete_netlist = false;
            }
        }
    }
    // A global-route run leaves the file on disk whatever was decided above.
    if (!FIT2_ENV::is_at_global_route() && delete_netlist)
        tdb->delete_tdb_netlist_from_disk();
    return true;
}

// The tag becomes part of the file name, so "fit_load" writes dtrait_dump_at_fit_load; snprintf
// cuts longer names to fit the buffer. A file that cannot be opened is passed over, so that this
// debugging aid cannot make a load fail.
void FIT2_DATABASE_EXPERT_KDB::dump_all_dtraits(const std::string& tag) {
    if (!cfg_is_on("dump_all_dtraits"))
        return;
    char file_name[256];
    std::snprintf(file_name, sizeof(file_name), "dtrait_dump_at_%s", tag.c_str());
    FIO_OUTPUT_FILE out(file_name);
    if (out.open()) {
        DTRAIT::GLOBAL_TRAIT_TABLE_ACCESSOR::debug_dump(out.stream(), {});
        out.commit();
    }
}

// ---- assignment finalisation and checks

bool FIT2_DATABASE_EXPERT_KDB::finalize_assignments(bool read_settings_files, std::string part,
                                                    KHD_SNAPSHOT output_snapshot) {
    GEN_PROFILER profiler("FIT2", "finalize_assignments", nullptr);
    // Each step needs the one before it: the family and part are recorded and checked, then the
    // settings are applied and the device set, and only then does the chip entry hold values that
    // can be compared with the record.
    const bool ok = process_requested_part(part) &&
                    apply_assignments(read_settings_files, part, output_snapshot) &&
                    check_assignments_and_database_consistency(part);
    if (ok) {
        HDB_NAMESPACE& top_hdb = fit2_compile_design().get_top_partition().get_hdb();
        // Switched on only after the assignments have been applied and checked, so that the caches
        // enabled below do not start from values that were still changing.
        top_hdb.enable_wildcard_processing(20);
        top_hdb.enable_wildcard_processing(23);
        CDB_ATOM_NETLIST* netlist = m_chip_db->get_atom_netlist();
        if (netlist != nullptr) {
            if (HDB_NAMESPACE* ns = netlist->get_namespace())
                ns->enable_assignment_resolution_cache();
            // A child netlist behind a black box has a namespace of its own, which the call for
            // the parent does not cover. Nodes of other kinds fail the cast and are skipped, as
            // are black boxes without a child netlist or namespace.
            for (CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE::EVERY_NODE)) {
                const auto* blackbox = dynamic_cast<const CDB_ATOM_BLACKBOX*>(atom);
                const CDB_ATOM_NETLIST* child = blackbox != nullptr ? blackbox->get_child_netlist() : nullptr;
                if (child != nullptr && child->get_namespace() != nullptr)
                    child->get_namespace()->enable_assignment_resolution_cache();
            }
        }
    }
    // Repeats the constructor's reading so that the flag follows the configuration as it now
    // stands. This happens even when the assignments were refused.
    m_skip_reports = cfg_is_on("fit2_minimal_fitter_reports") || cfg_is_on("fit2_skip_fitter_reports");
    return ok;
}

// Runs twice in a first load: before the output snapshot is made current, and again from
// finalize_assignments after the setup script has run. take_flat_state must come before either
// call.
bool FIT2_DATABASE_EXPERT_KDB::process_requested_part(std::string part) {
    fit2_debug_print(2, "Processing requested part \"%s\"", part.c_str());
    FIT2_ASSERT(m_chip_db != NULL);
    // The fields record the part and family of the design itself. A requested part is only
    // checked, not stored; an empty request has the design's own part checked instead.
    m_part_name = chip_device_name(m_chip_db);
    m_family = m_chip_db->get_user_family_enum();
    return check_family_and_device(part.empty() ? m_part_name : part);
}

// Goes from the general to the particular, family first and then part, so that a refusal names the
// broadest cause. m_family must have been set by process_requested_part.
bool FIT2_DATABASE_EXPERT_KDB::check_family_and_device(std::string part) {
    const auto family = static_cast<DEV_FAMILY_ENUM>(m_family);
    const std::string family_name = dstr_get_user_string(family);
    fit2_debug_print(2, "Checking family and device");
    fit2_debug_print(2, "   Family = %s (%s)", dstr_get_debug_string(family).c_str(), family_name.c_str());
    fit2_debug_print(2, "   Part = %s", part.c_str());
    if (!is_valid_family(m_family)) {
        fit2_post(fit2_msg_family_not_valid(family_name));
        return false;
    }
    // Either the family's trait or the setting is enough to let the family through.
    if (!DEV_FAMILY_MANAGER().test_trait_of(family, k_interactive_tcl_fitter_trait) &&
        !cfg_is_on("fit2_all_family_tcl_fitter_support")) {
        fit2_post(fit2_msg_interactive_tcl_fitter_not_supported(family_name));
        return false;
    }
    if (!kcu_check_family_support(dstr_get_debug_string(family).c_str()))
        return false;
    // Refused here although set_device accepts the same word: at this point the fit must have a
    // definite part, whether requested or recorded in the design.
    if (equals_ignoring_case(part, "auto")) {
        fit2_post(fit2_msg_auto_part_not_valid(family_name));
        return false;
    }
    if (!dstr_exists_dev_part_enum_by_string(part)) {
        fit2_post(fit2_msg_part_not_valid(part));
        return false;
    }
    // A name the library knows can still stand for the invalid or the generic part, so the value
    // is tested as well as the name.
    const DEV_PART_ENUM part_value = dstr_get_dev_part_enum_by_string(part);
    if (part_value == DEV_PART_INVALID) {
        fit2_post(fit2_msg_part_not_valid(part));
        return false;
    }
    if (part_value == DEV_PART_GENERIC) {
        fit2_post(fit2_msg_auto_part_not_valid(family_name));
        return false;
    }
    if (is_usable_part(part_value))
        return true;
    fit2_post(
        fit2_msg_device_not_installed(dstr_get_user_string(DEV_PART_MANAGER().get_device_of(part_value))));
    return false;
}

// The settings are reread first, so that the wildcard set-up and the framework's assignments see
// the new values. The device follows, and the implied assignments are processed only once it has
// been set.
bool FIT2_DATABASE_EXPERT_KDB::apply_assignments(bool read_settings_files, std::string part,
                                                 KHD_SNAPSHOT output_snapshot) {
    HDB_NAMESPACE& top_hdb = fit2_compile_design().get_top_partition().get_hdb();
    KCU_FRAMEWORK* framework = KCU_FRAMEWORK::get_kcu_instance();
    FIT2_ASSERT(framework != nullptr);
    // A failed reread is remembered and not returned at once, so init_wildcarded_assignments still
    // runs before the refusal.
    bool reread_failed = false;
    if (read_settings_files || framework->is_read_ksf()) {
        const std::string tool = FIO_PATH(gen_get_executable_fullpath()).base();
        if (!khd_reread_instance_asgns_from_ksf(tool, output_snapshot, top_hdb))
            reread_failed = true;
        else if (RAPID_RECOMPILE_OP::is_recompile_requested_for_any_partition())
            move_user_pin_options();
    }
    top_hdb.init_wildcarded_assignments();
    if (reread_failed || !framework->set_assignments() || !set_device(part))
        return false;
    kcu_process_implied_assignments(m_facade, false);
    // PLAN is the only stage whose output is PLANNED, so the floorplan is applied in that stage
    // alone.
    if (output_snapshot.get_index() == KHD_SNAPSHOT::PLANNED)
        KHD_UTILS::apply_pgd_floorplan();
    return true;
}

// Hands the options on a pad's user pin name over to the atom's own name, leaving out those whose
// assignment the atom already has. It walks only the local nodes of the top partition.
void FIT2_DATABASE_EXPERT_KDB::move_user_pin_options() {
    CDB_ATOM_NETLIST& netlist = fit2_compile_design().get_top_partition().get_netlist();
    for (CDB_ATOM_NODE* atom : netlist.nodes(CDB_TRAVERSE::LOCAL)) {
        if (!atom->is_io_pad())
            continue;
        HDB_INSTANCE_NAME* pin_name = CUT_ATOM_IO::get_user_pin_iname(atom);
        HDB_INSTANCE_NAME* atom_name = atom->get_instance_name();
        // A pad whose pin and atom share one name object has nothing to move, and a missing name
        // leaves no source or no target.
        if (pin_name == nullptr || atom_name == nullptr || pin_name == atom_name)
            continue;
        // Assignments are compared by address. If the atom holds A and the pin holds A and B, only
        // B is moved and the pin keeps its A.
        std::set<const HDB_ASSIGNMENT*> held;
        for (const HDB_OPTION* option : atom_name->options())
            held.insert(option->get_assignment());
        // Collected first and moved in a second loop, so that the pin's option list does not
        // change while it is being walked.
        std::vector<const HDB_OPTION*> to_move;
        for (const HDB_OPTION* option : pin_name->options())
            if (held.count(option->get_assignment()) == 0)
                to_move.push_back(option);
        for (const HDB_OPTION* option : to_move) {
            atom_name->adopt_option(option);
            const HDB_ASSIGNMENT* assignment = option->get_assignment();
            fit2_debug_print(2, "Moving option from %s to %s for assignment %s = %s",
                             pin_name->get_short_hpath().c_str(), atom_name->get_short_hpath().c_str(),
                             assignment->get_name().c_str(), assignment->get_value_str().c_str());
        }
    }
}

// The second look at the part: it tests the value that the settings and set_device left on the
// chip entry, so it must run after apply_assignments. A name that passed earlier can still be
// refused here.
bool FIT2_DATABASE_EXPERT_KDB::check_assignments_and_database_consistency(std::string part) {
    fit2_debug_print(2, "Checking assignments and database consistency for part \"%s\"", part.c_str());
    CDB_CHIP_DB_ENTRY* chip_entry = kcu_get_chip_entry(m_facade);
    FIT2_ASSERT(chip_entry != NULL);
    const DEV_FAMILY_ENUM entry_family = chip_entry->get_user_family_enum();
    const DEV_PART_ENUM entry_part = chip_entry->get_part_enum();
    if (entry_part == DEV_PART_GENERIC) {
        fit2_post(fit2_msg_auto_part_not_valid(dstr_get_user_string(entry_family)));
        return false;
    }
    if (entry_part == DEV_PART_INVALID) {
        // The requested part names the device the settings could not resolve.
        fit2_post(fit2_msg_part_not_valid(part));
        return false;
    }
    // m_family was recorded before the settings were applied and entry_family is read after, so a
    // difference means that the settings now ask for another family than the loaded design has.
    // The families are compared only if both are definite.
    if (is_valid_family(entry_family) && is_valid_family(m_family) && entry_family != m_family) {
        // The message mentions a part only if one was requested; otherwise the family alone is
        // named.
        if (part.empty())
            fit2_post(fit2_msg_run_ksyn_with_family(dstr_get_user_string(entry_family)));
        else
            fit2_post(fit2_msg_run_ksyn_with_family_part(dstr_get_user_string(entry_family),
                                                         dstr_get_user_string(entry_part)));
        return false;
    }
    return true;
}
