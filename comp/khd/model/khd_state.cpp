/*
 * Gives typed access to the models held by a design state: names, netlist, routing and chip
 * database. Each accessor looks its model up by type and hands out a reference, so a missing part
 * ends in an error rather than a null result. The two kinds of state support different parts:
 * native ones offer names, netlist and routing, flat ones names and the chip database. What a kind
 * does not support raises an internal error, even in the has_ queries.
 */
#include "khd_assert.h"
#include "khd_state_details_sys.h"
#include "model/khd_state_impl.h"
#include "store_cdb_atom.h"
#include "store_cdb_mgr.h"
#include "store_cdb_re.h"
#include "store_hdb.h"

// The name under which this model type is looked up by default; changing it would stop models
// stored under the old name from being found that way.
template <>
std::string khd_default_model_name<HDB_MODEL>() {
    return "names";
}

template <>
std::string khd_default_model_name<CDB_ATOM_KDB_MODEL>() {
    return "netlist";
}

void khd_state_model_does_not_exist(const std::string& model_name) {
    KHD_INTERNAL_ERROR("Model '%s' does not exist", model_name.c_str());
}

void khd_state_model_has_other_type(const std::string& model_name, const std::string& type) {
    KHD_INTERNAL_ERROR("Model '%s' does not have type '%s'", model_name.c_str(), type.c_str());
}

KHD_STATE::~KHD_STATE() = default;

namespace {

// Takes a const state yet returns a mutable namespace, so it serves both forms of get_hdb(); the
// const one adds the const again in its return type.
HDB_NAMESPACE& khd_state_hdb(const KHD_STATE& state) {
    HDB_NAMESPACE* name_space = state.get_typed_model<HDB_MODEL>()->get_namespace();
    KHD_ASSERT(name_space);
    return *name_space;
}

// Being noreturn lets the accessors that call it end without a return value.
[[noreturn]] void khd_state_not_for_flat_block() {
    KHD_INTERNAL_ERROR("not implemented for flat block");
}

[[noreturn]] void khd_state_not_implemented() {
    KHD_INTERNAL_ERROR("not implemented yet");
}

}  // namespace

// The state object is owned here and deleted in the destructor.
KHD_NATIVE_STATE::KHD_NATIVE_STATE() : m_kdb_state(new KDB_BASIC_STATE) {}

KHD_NATIVE_STATE::~KHD_NATIVE_STATE() {
    delete m_kdb_state;
}

const HDB_NAMESPACE& KHD_NATIVE_STATE::get_hdb() const {
    return khd_state_hdb(*this);
}
HDB_NAMESPACE& KHD_NATIVE_STATE::get_hdb() {
    return khd_state_hdb(*this);
}
bool KHD_NATIVE_STATE::has_hdb() const {
    return has_typed_model<HDB_MODEL>();
}

const CDB_ATOM_NETLIST& KHD_NATIVE_STATE::get_netlist() const {
    CDB_ATOM_NETLIST* netlist = get_typed_model<CDB_ATOM_KDB_MODEL>()->get_atom_netlist();
    KHD_ASSERT(netlist);
    return *netlist;
}
CDB_ATOM_NETLIST& KHD_NATIVE_STATE::get_netlist() {
    CDB_ATOM_NETLIST* netlist = get_typed_model<CDB_ATOM_KDB_MODEL>()->get_atom_netlist();
    KHD_ASSERT(netlist);
    return *netlist;
}
// Tells only that the model exists. get_netlist() further requires that the model holds a netlist.
bool KHD_NATIVE_STATE::has_netlist() const {
    return has_typed_model<CDB_ATOM_KDB_MODEL>();
}

const CDB_ROUTING_MODEL& KHD_NATIVE_STATE::get_routing() const {
    return *get_typed_model<CDB_ROUTING_MODEL>();
}
CDB_ROUTING_MODEL& KHD_NATIVE_STATE::get_routing() {
    return *get_typed_model<CDB_ROUTING_MODEL>();
}
bool KHD_NATIVE_STATE::has_routing() const {
    return has_typed_model<CDB_ROUTING_MODEL>();
}

const CDB_CHIP_DB_ENTRY& KHD_NATIVE_STATE::get_chip_db() const {
    khd_state_not_implemented();
}
CDB_CHIP_DB_ENTRY& KHD_NATIVE_STATE::get_chip_db() {
    khd_state_not_implemented();
}
// Raises the error too instead of returning false, so it cannot be used to probe a native state.
bool KHD_NATIVE_STATE::has_chip_db() const {
    khd_state_not_implemented();
}

KHD_FLAT_STATE::KHD_FLAT_STATE() : m_kdb_state(new KDB_BASIC_STATE) {}

KHD_FLAT_STATE::~KHD_FLAT_STATE() {
    delete m_kdb_state;
}

const HDB_NAMESPACE& KHD_FLAT_STATE::get_hdb() const {
    return khd_state_hdb(*this);
}
HDB_NAMESPACE& KHD_FLAT_STATE::get_hdb() {
    return khd_state_hdb(*this);
}
bool KHD_FLAT_STATE::has_hdb() const {
    return has_typed_model<HDB_MODEL>();
}

const CDB_ATOM_NETLIST& KHD_FLAT_STATE::get_netlist() const {
    khd_state_not_for_flat_block();
}
CDB_ATOM_NETLIST& KHD_FLAT_STATE::get_netlist() {
    khd_state_not_for_flat_block();
}
// Asking is already an error on a flat state, so code that handles both kinds must know which one
// it has before it calls this or has_routing().
bool KHD_FLAT_STATE::has_netlist() const {
    khd_state_not_for_flat_block();
}
const CDB_ROUTING_MODEL& KHD_FLAT_STATE::get_routing() const {
    khd_state_not_for_flat_block();
}
CDB_ROUTING_MODEL& KHD_FLAT_STATE::get_routing() {
    khd_state_not_for_flat_block();
}
bool KHD_FLAT_STATE::has_routing() const {
    khd_state_not_for_flat_block();
}

const CDB_CHIP_DB_ENTRY& KHD_FLAT_STATE::get_chip_db() const {
    // The cast to a const model makes the call below resolve to a const member, in line with this
    // accessor's own constness.
    const CDB_CHIP_DB_ENTRY* chip_db =
        static_cast<const CDB_CHIP_KDB_MODEL*>(get_typed_model<CDB_CHIP_KDB_MODEL>())->get_chip_db();
    KHD_ASSERT(chip_db);
    return *chip_db;
}
CDB_CHIP_DB_ENTRY& KHD_FLAT_STATE::get_chip_db() {
    CDB_CHIP_DB_ENTRY* chip_db = get_typed_model<CDB_CHIP_KDB_MODEL>()->get_chip_db();
    KHD_ASSERT(chip_db);
    return *chip_db;
}
// True says that the model is there; get_chip_db() also asserts that it contains a database.
bool KHD_FLAT_STATE::has_chip_db() const {
    return has_typed_model<CDB_CHIP_KDB_MODEL>();
}
