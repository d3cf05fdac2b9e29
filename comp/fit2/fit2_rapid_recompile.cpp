// The members of the rapid-recompile value classes that fitdriver exports.
#include <algorithm>
#include <iterator>

#include "cmp_rapid.h"
#include "core_mem.h"

namespace {
// Copies, reads and sets the plain value members of the recompile classes: placer hints, the
// director's two flag tables, the flow operation and the routing counts. The classes share no
// state here, and a getter returns what the last setter, constructor or assignment stored. The
// assignments are written out member by member, so a field added to one of these classes must also
// be added to its assignment, or copies will keep the old value.
const MEM_INITIALIZER g_fit2_mem_initializer("FIT2");
}  // namespace

RAPID_RECOMPILE_PLACER_HINT& RAPID_RECOMPILE_PLACER_HINT::operator=(
    const RAPID_RECOMPILE_PLACER_HINT& other) {
    m_gid = other.m_gid;
    m_strength = other.m_strength;
    m_box = other.m_box;
    m_from_pfit_netlist = other.m_from_pfit_netlist;
    return *this;
}
uint32_t RAPID_RECOMPILE_PLACER_HINT::gid() const {
    return m_gid;
}
float RAPID_RECOMPILE_PLACER_HINT::strength() const {
    return m_strength;
}
KTL::BBOX<2, int, KTL::DEFAULT_COORDINATE_SPACE> RAPID_RECOMPILE_PLACER_HINT::box() const {
    return m_box;
}
bool RAPID_RECOMPILE_PLACER_HINT::from_pfit_netlist() const {
    return m_from_pfit_netlist;
}
void RAPID_RECOMPILE_PLACER_HINT::set_gid(uint32_t gid) {
    m_gid = gid;
}
void RAPID_RECOMPILE_PLACER_HINT::set_strength(float strength) {
    m_strength = strength;
}
void RAPID_RECOMPILE_PLACER_HINT::set_box(const KTL::BBOX<2, int, KTL::DEFAULT_COORDINATE_SPACE>& box) {
    m_box = box;
}
void RAPID_RECOMPILE_PLACER_HINT::set_from_pfit_netlist(bool from_pfit_netlist) {
    m_from_pfit_netlist = from_pfit_netlist;
}
// Stays just below the locked strength of 1.0, so a comparison can still tell a strong hint from a
// locked one.
float RAPID_RECOMPILE_PLACER_HINT::hint_strength_high() {
    return 0.99f;
}
float RAPID_RECOMPILE_PLACER_HINT::hint_strength_locked() {
    return 1.0f;
}

RAPID_RECOMPILE_DIRECTOR& RAPID_RECOMPILE_DIRECTOR::operator=(const RAPID_RECOMPILE_DIRECTOR& other) {
    std::copy(std::begin(other.m_traits), std::end(other.m_traits), std::begin(m_traits));
    std::copy(std::begin(other.m_optimizations), std::end(other.m_optimizations),
              std::begin(m_optimizations));
    return *this;
}
// Moving copies: the cast to a const reference selects the overload above, so the source keeps its
// tables.
RAPID_RECOMPILE_DIRECTOR& RAPID_RECOMPILE_DIRECTOR::operator=(RAPID_RECOMPILE_DIRECTOR&& other) {
    return *this = static_cast<const RAPID_RECOMPILE_DIRECTOR&>(other);
}
// The enum value is itself the index into the table, so callers must pass one inside its range.
bool RAPID_RECOMPILE_DIRECTOR::get_recompile_trait(RAPID_RECOMPILE_TRAIT_ENUM trait) const {
    return m_traits[trait];
}
bool RAPID_RECOMPILE_DIRECTOR::is_optimization_enabled(RAPID_RECOMPILE_OP_ENUM op) const {
    return m_optimizations[op];
}
bool RAPID_RECOMPILE_DIRECTOR::get_recompile_needs_optimization(RAPID_RECOMPILE_OP_ENUM op) const {
    return is_optimization_enabled(op);
}

RAPID_RECOMPILE_OP& RAPID_RECOMPILE_OP::operator=(const RAPID_RECOMPILE_OP& other) {
    m_value = other.m_value;
    return *this;
}
// One of the three flows is enough, and the later checks are not called once an earlier one is
// true.
bool RAPID_RECOMPILE_OP::is_post_route_fixup_flow() {
    return is_recompile_place_fixup_flow() || is_recompile_place_fixup_bsyn() ||
           is_recompile_hold_fixup_flow();
}

// The counts are widened to unsigned 64-bit values, so callers must pass zero or more: -1 would be
// stored as 18446744073709551615.
RAPID_RECOMPILE_ROUTING_PRESERVATION_STATS::RAPID_RECOMPILE_ROUTING_PRESERVATION_STATS(int num_preserved,
                                                                                       int num_total)
    : m_num_preserved(static_cast<uint64_t>(num_preserved)), m_num_total(static_cast<uint64_t>(num_total)) {}
RAPID_RECOMPILE_ROUTING_PRESERVATION_STATS::~RAPID_RECOMPILE_ROUTING_PRESERVATION_STATS() {}
RAPID_RECOMPILE_ROUTING_PRESERVATION_STATS& RAPID_RECOMPILE_ROUTING_PRESERVATION_STATS::operator=(
    const RAPID_RECOMPILE_ROUTING_PRESERVATION_STATS& other) {
    m_num_preserved = other.m_num_preserved;
    m_num_total = other.m_num_total;
    return *this;
}
uint64_t RAPID_RECOMPILE_ROUTING_PRESERVATION_STATS::get_num_preserved_routing_elements() const {
    return m_num_preserved;
}
uint64_t RAPID_RECOMPILE_ROUTING_PRESERVATION_STATS::get_num_total_routing_elements() const {
    return m_num_total;
}

// Defaulted outside the class, these members are defined in this unit instead of inline in each
// user, which gives the library one definition to export.
RAPID_RECOMPILE_CALLBACK::RAPID_RECOMPILE_CALLBACK() = default;
RAPID_RECOMPILE_CALLBACK::RAPID_RECOMPILE_CALLBACK(const RAPID_RECOMPILE_CALLBACK&) = default;
RAPID_RECOMPILE_CALLBACK::RAPID_RECOMPILE_CALLBACK(RAPID_RECOMPILE_CALLBACK&&) = default;
RAPID_RECOMPILE_ENV::RAPID_RECOMPILE_ENV() = default;
RAPID_RECOMPILE_ENV::RAPID_RECOMPILE_ENV(const RAPID_RECOMPILE_ENV&) = default;
RAPID_RECOMPILE_ENV::RAPID_RECOMPILE_ENV(RAPID_RECOMPILE_ENV&&) = default;
