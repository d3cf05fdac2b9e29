// Netlist name and legality checks, equation files and the compile-stage summaries.
#include <fstream>
#include <map>
#include <mutex>

#include "cmp_kcu_facade.h"
#include "core_fio.h"
#include "store_cdb_mgr.h"
#include "store_cut.h"
#include "store_hdb.h"

namespace {

// State shared by the functions below. The one mutex guards all of these fields and also the user
// pin names further down.
struct CUT_CHECK_STATE {
    std::mutex mutex;
    std::vector<std::string> name_checks;
    bool legality_result = true;
    int legality_checks = 0;
    std::vector<CUT_SUMMARIES_UPDATE> summaries;
};

CUT_CHECK_STATE& check_state() {
    static CUT_CHECK_STATE state;
    return state;
}

// Takes the mutex itself, and std::mutex isn't recursive, so a caller must not already hold it.
void record_name_check(const char* check) {
    std::lock_guard<std::mutex> lock(check_state().mutex);
    check_state().name_checks.emplace_back(check);
}

}  // namespace

void CUT_UTIL::create_duplicate_atom_names(CMP_FACADE*, CDB_ATOM_NETLIST*) {
    record_name_check("create_duplicate_atom_names");
}

bool CUT_UTIL::check_duplicate_atom_names(const CDB_ATOM_NETLIST*) {
    record_name_check("check_duplicate_atom_names");
    return true;
}

bool CUT_UTIL::check_duplicate_oterm_names(const CDB_ATOM_NETLIST*) {
    record_name_check("check_duplicate_oterm_names");
    return true;
}

// Returns a copy made under the lock, so the caller can go through it while other threads record
// more checks.
std::vector<std::string> cut_get_name_checks() {
    std::lock_guard<std::mutex> lock(check_state().mutex);
    return check_state().name_checks;
}

void cut_clear_name_checks() {
    std::lock_guard<std::mutex> lock(check_state().mutex);
    check_state().name_checks.clear();
}

// The answer is the stored result, whatever netlist is passed. It is both returned and written
// through result, which may be null, and each call raises the count.
bool cut_legality_check_atom_netlist(DEV_FAMILY_ENUM, int, const CDB_ATOM_NETLIST*, bool* result, bool,
                                     bool) {
    std::lock_guard<std::mutex> lock(check_state().mutex);
    ++check_state().legality_checks;
    if (result != nullptr)
        *result = check_state().legality_result;
    return check_state().legality_result;
}

// Also restarts the call count, so cut_get_legality_check_count tells how many checks ran since
// the result was last set.
void cut_set_legality_check_result(bool result) {
    std::lock_guard<std::mutex> lock(check_state().mutex);
    check_state().legality_result = result;
    check_state().legality_checks = 0;
}

int cut_get_legality_check_count() {
    std::lock_guard<std::mutex> lock(check_state().mutex);
    return check_state().legality_checks;
}

int cut_get_drc_detail_message_limit_from_global_namespace(const HDB_NAMESPACE*) {
    return 100;
}

// Writes one atom name per line to the revision's file, so revision "top" gives "top.fit.eqn". An
// empty path reports a null facade, a failed open or a failed commit.
FIO_PATH cut_write_equation_files(CMP_FACADE* facade, bool) {
    if (facade == nullptr)
        return FIO_PATH();
    const std::string file = facade->get_revision_name() + ".fit.eqn";
    FIO_OUTPUT_FILE output(file);
    if (!output.open())
        return FIO_PATH();
    std::ostream& out = output.stream();
    // A missing database entry, chip or netlist isn't a failure: the loop is skipped and an empty
    // file is still committed.
    if (CDB_DB_ENTRIES* entries = CDB_CMP_ENTRY::get_db_entries(facade->get_hdb_section()))
        if (CDB_CHIP_DB_ENTRY* chip = entries->get_chip_db_entry())
            if (const CDB_ATOM_NETLIST* netlist = chip->get_atom_netlist())
                for (const CDB_ATOM_NODE* atom : netlist->local_nodes())
                    out << CUT_RPT_UTILITY::get_atom_name(atom) << "\n";
    // The path is handed out only after the commit succeeds, so a caller holding a path knows the
    // file was written.
    return output.commit() ? FIO_PATH(file) : FIO_PATH();
}

void CUT_RPT_UTILITY::update_summaries(RDB_FOLDER_OBJECT* flow_folder, RDB_FOLDER_OBJECT* exe_folder,
                                       int summary_type, int processing_status, CUT_RPT_REPORT_MODE mode) {
    // Records the request with its folder pointers as given; the folders are neither read nor
    // changed here. Updates pile up in call order until cut_clear_summaries_updates.
    std::lock_guard<std::mutex> lock(check_state().mutex);
    check_state().summaries.push_back({flow_folder, exe_folder, summary_type, processing_status, mode});
}

std::vector<CUT_SUMMARIES_UPDATE> cut_get_summaries_updates() {
    std::lock_guard<std::mutex> lock(check_state().mutex);
    return check_state().summaries;
}

void cut_clear_summaries_updates() {
    std::lock_guard<std::mutex> lock(check_state().mutex);
    check_state().summaries.clear();
}

void CUT_RPT_ATOM_LOCATIONS::set_placer_stored_block_locations() {
    // The setter replaces all three flags at once, so the two clustering flags are read back and
    // passed through unchanged.
    set_block_location_flags(true, did_clustering_store_block_locations(),
                             did_clustering_store_block_locations_come_from_pre_checker());
}

namespace {
// Names that replace an atom's own instance name, keyed by the atom's address. Access it with the
// check_state mutex held.
std::map<const CDB_ATOM_NODE*, HDB_INSTANCE_NAME*>& user_pin_names() {
    static std::map<const CDB_ATOM_NODE*, HDB_INSTANCE_NAME*> names;
    return names;
}
}  // namespace

// An override set for the atom wins; otherwise its own instance name is returned, which may be
// null.
HDB_INSTANCE_NAME* CUT_ATOM_IO::get_user_pin_iname(const CDB_ATOM_NODE* atom) {
    if (atom == nullptr)
        return nullptr;
    std::lock_guard<std::mutex> lock(check_state().mutex);
    auto it = user_pin_names().find(atom);
    return it != user_pin_names().end() ? it->second : atom->get_instance_name();
}

// Takes no lock here, because get_user_pin_iname locks the same non-recursive mutex. The same
// holds for is_user_io_pin.
std::string CUT_ATOM_IO::get_user_pin_name(const CDB_ATOM_NODE* atom) {
    const HDB_INSTANCE_NAME* name = get_user_pin_iname(atom);
    return name != nullptr ? name->get_short_hpath(HDB_HPATH_FORMAT_0) : std::string();
}

bool CUT_ATOM_IO::is_user_io_pin(const CDB_ATOM_NODE* atom) const {
    return atom != nullptr && atom->is_io_pad() && get_user_pin_iname(atom) != nullptr;
}

// A null name removes the override, so the atom goes back to its own instance name. A null is
// therefore never stored in the map.
void CUT_ATOM_IO::set_user_pin_iname(const CDB_ATOM_NODE* atom, HDB_INSTANCE_NAME* name) {
    std::lock_guard<std::mutex> lock(check_state().mutex);
    if (name == nullptr)
        user_pin_names().erase(atom);
    else
        user_pin_names()[atom] = name;
}
