/*
 * Implements a netlist graph in memory: atoms carry input and output terms, an output threads its
 * sinks on a linked fan-out list, and netlists nest through black boxes. A black box in the parent
 * and the boundary ports of its child netlist are paired by port index, and two equivalence
 * functions turn a term on one side into its partner on the other. FLATTEN walks use that pairing
 * to cross levels, while LOCAL walks stay inside one netlist. Atoms come from the factory with an
 * id and starting ports, and are then added to a netlist, which later destroys them. An id index
 * per netlist is built on demand and dropped, up through the ancestors, when atoms are added,
 * deleted or renumbered.
 */
#include "store_cdb_atom.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "core_msg.h"
#include "devstore_dmgr.h"
#include "devstore_dsym.h"
#include "store_cdb_atom_internal.h"
#include "store_cdb_mgr.h"
#include "store_dbs.h"

namespace {

// The condition is evaluated exactly once in every build, so it may carry side effects, as the
// ++guard in sanity_check does. The do-while wrapper makes the macro one statement, usable in an
// unbraced if.
#define CDB_ASSERT(cond, text)                                           \
    do {                                                                 \
        if (!(cond))                                                     \
            MSG_INTERNAL_ERROR::report(text, "CDB", __FILE__, __LINE__); \
    } while (0)

// A function-local static is built on first use, so atoms created while static objects of other
// files are being constructed still find a working mutex. It guards taking an id, resetting the
// counter and renumbering a netlist.
std::mutex& id_mutex() {
    static std::mutex m;
    return m;
}
bool& id_forbidden() {
    static bool forbidden = false;
    return forbidden;
}

// Counts up by one per atom under the lock, so threads creating atoms at the same time get
// different ids. The id of a destroyed atom is not handed back.
CDB_ATOM_ID take_next_id() {
    std::lock_guard<std::mutex> lock(id_mutex());
    return CDB_ATOM_NODE::s_next_id++;
}

// One row per atom type, with type as the lookup key. Several rows may share a basic type, as the
// PLL and HSSI rows do.
struct TYPE_INFO {
    CDB_ATOM_TYPE type;
    CDB_ATOM_BASIC_TYPE basic;
    // Mask of the status bits a new atom of this type may carry, copied into the atom by its
    // constructor. With 0, set_bit accepts nothing until set_bit_legal opens a bit.
    uint64_t legal_bits;
    const char* name;
};

// The 64-bit one matters: bit(41) or bit(55) would shift a plain int out of range. b must lie in 0
// to 63.
constexpr uint64_t bit(int b) {
    return uint64_t{1} << b;
}

// A new atom type needs a row here, or basic_type_of returns NONE for it and create_node picks
// neither a subclass nor the ports of a basic type. Keep the order of rows that share a basic
// type, because basic_type_name reports the first of them.
const TYPE_INFO k_types[] = {
    {CDB_ATOM_TYPE_BLACKBOX, CDB_ATOM_BASIC_TYPE_BLACKBOX, 0, "BLACKBOX"},
    {CDB_ATOM_TYPE_CLKBUF, CDB_ATOM_BASIC_TYPE_CLKBUF, 0, "CLKBUF"},
    {CDB_ATOM_TYPE_LCELL_COMB, CDB_ATOM_BASIC_TYPE_LCELL_COMB,
     bit(1) | bit(10) | bit(11) | bit(41) | bit(50) | bit(55), "LCELL_COMB"},
    {CDB_ATOM_TYPE_FF, CDB_ATOM_BASIC_TYPE_REGISTER, bit(1) | bit(10) | bit(11) | bit(41) | bit(50), "FF"},
    {CDB_ATOM_TYPE_FF_PRIMITIVE, CDB_ATOM_BASIC_TYPE_REGISTER, bit(1) | bit(10) | bit(11) | bit(41) | bit(50),
     "FF"},
    {CDB_ATOM_TYPE_IO_PAD, CDB_ATOM_BASIC_TYPE_IO, bit(4) | bit(5) | bit(6) | bit(13) | bit(14) | bit(15),
     "IO_PAD"},
    {CDB_ATOM_TYPE_RAM_BLOCK, CDB_ATOM_BASIC_TYPE_RAM, 0, "RAM_BLOCK"},
    {CDB_ATOM_TYPE_DSP, CDB_ATOM_BASIC_TYPE_DSP, bit(2), "DSP"},
    {CDB_ATOM_TYPE_LCELL_COMB_EXT, CDB_ATOM_BASIC_TYPE_LCELL_COMB,
     bit(1) | bit(10) | bit(11) | bit(41) | bit(50) | bit(55), "LCELL_COMB"},
    {CDB_ATOM_TYPE_OCT, CDB_ATOM_BASIC_TYPE_OCT, 0, "OCT"},
    {CDB_ATOM_TYPE_TERMINATION_LOGIC, CDB_ATOM_BASIC_TYPE_TERMINATION_LOGIC, 0, "TERMINATION_LOGIC"},
    {CDB_ATOM_TYPE_IOPLL, CDB_ATOM_BASIC_TYPE_PLL, 0, "IOPLL"},
    {CDB_ATOM_TYPE_HSSI_RX_PCS, CDB_ATOM_BASIC_TYPE_HSSI, 0, "HSSI"},
    {CDB_ATOM_TYPE_HSSI_RX_PCS_DIRECT, CDB_ATOM_BASIC_TYPE_HSSI, 0, "HSSI"},
    {CDB_ATOM_TYPE_HSSI_RX_PMA, CDB_ATOM_BASIC_TYPE_HSSI, 0, "HSSI"},
    {CDB_ATOM_TYPE_HSSI_TX_PCS, CDB_ATOM_BASIC_TYPE_HSSI, 0, "HSSI"},
    {CDB_ATOM_TYPE_HSSI_TX_PCS_DIRECT, CDB_ATOM_BASIC_TYPE_HSSI, 0, "HSSI"},
    {CDB_ATOM_TYPE_HSSI_TX_PMA, CDB_ATOM_BASIC_TYPE_HSSI, 0, "HSSI"},
    {CDB_ATOM_TYPE_HSSI_REFCLK_DIVIDER, CDB_ATOM_BASIC_TYPE_HSSI, 0, "HSSI"},
    {CDB_ATOM_TYPE_HSSI_CDR_PLL, CDB_ATOM_BASIC_TYPE_HSSI, 0, "HSSI"},
    {CDB_ATOM_TYPE_UNVM, CDB_ATOM_BASIC_TYPE_UNVM, 0, "UNVM"},
    {CDB_ATOM_TYPE_BOUNDARY_PORT, CDB_ATOM_BASIC_TYPE_BOUNDARY_PORT, 0, "BOUNDARY_PORT"},
    {CDB_ATOM_TYPE_IOPLL_COMPENSATED, CDB_ATOM_BASIC_TYPE_PLL, 0, "IOPLL"},
    {CDB_ATOM_TYPE_FRACTIONAL_PLL, CDB_ATOM_BASIC_TYPE_PLL, 0, "IOPLL"},
    {CDB_ATOM_TYPE_GENERAL_PLL, CDB_ATOM_BASIC_TYPE_PLL, 0, "IOPLL"},
    {CDB_ATOM_TYPE_IO_IBUF, CDB_ATOM_BASIC_TYPE_IO_IBUF, 0, "IO_IBUF"},
    {CDB_ATOM_TYPE_IO_OBUF, CDB_ATOM_BASIC_TYPE_IO_OBUF, 0, "IO_OBUF"},
    {CDB_ATOM_TYPE_PIN, CDB_ATOM_BASIC_TYPE_PIN,
     bit(4) | bit(5) | bit(6) | bit(13) | bit(14) | bit(15) | bit(41), "PIN"},
    {CDB_ATOM_TYPE_DQS_ENABLE, CDB_ATOM_BASIC_TYPE_DQS_ENABLE, 0, "DQS_ENABLE"},
    {CDB_ATOM_TYPE_RX_RECEIVER, CDB_ATOM_BASIC_TYPE_RX_RECEIVER, 0, "RX_RECEIVER"},
    {CDB_ATOM_TYPE_RX_RECEIVER_DIFF, CDB_ATOM_BASIC_TYPE_RX_RECEIVER, 0, "RX_RECEIVER"},
    {CDB_ATOM_TYPE_OUTPUT_ALIGNMENT, CDB_ATOM_BASIC_TYPE_OUTPUT_ALIGNMENT, 0, "OUTPUT_ALIGNMENT"},
    {CDB_ATOM_TYPE_DELAY_CHAIN, CDB_ATOM_BASIC_TYPE_DELAY_CHAIN, 0, "DELAY_CHAIN"},
    {CDB_ATOM_TYPE_CLK_DELAY_CTRL, CDB_ATOM_BASIC_TYPE_CLK_DELAY_CTRL, 0, "CLK_DELAY_CTRL"},
    {CDB_ATOM_TYPE_IO_SERDES_DPA, CDB_ATOM_BASIC_TYPE_IO_SERDES_DPA, 0, "IO_SERDES_DPA"},
    {CDB_ATOM_MORVALEST_LVDS_CLOCK_TREE_ENUM, CDB_ATOM_BASIC_TYPE_LVDS_CLOCK, 0, "LVDS_CLOCK_TREE"},
    {CDB_ATOM_BRISKO_LVDS_CLOCK_TREE_ENUM, CDB_ATOM_BASIC_TYPE_LVDS_CLOCK, 0, "LVDS_CLOCK_TREE"},
    {CDB_ATOM_TERVALUNDE_IO48_PHYCLK_ENUM, CDB_ATOM_BASIC_TYPE_LVDS_CLOCK, 0, "IO48_PHYCLK"},
    {CDB_ATOM_TYPE_LVDS_RX, CDB_ATOM_BASIC_TYPE_LVDS_CHANNEL, 0, "LVDS_RX"},
    {CDB_ATOM_TYPE_LVDS_TX, CDB_ATOM_BASIC_TYPE_LVDS_CHANNEL, 0, "LVDS_TX"},
    {CDB_ATOM_TYPE_LVDS_TX_SUCCESSOR, CDB_ATOM_BASIC_TYPE_LVDS_CHANNEL, 0, "LVDS_TX_SUCCESSOR"},
    {CDB_ATOM_TYPE_HSSI_ATX_PLL, CDB_ATOM_BASIC_TYPE_HSSI, 0, "HSSI"},
    {CDB_ATOM_TYPE_HSSI_CMU_FPLL, CDB_ATOM_BASIC_TYPE_HSSI, 0, "HSSI"},
    {cdb_hssi_atom_type_of_node_type(106), static_cast<CDB_ATOM_BASIC_TYPE>(106), 0, "HSSI_106"},
    {cdb_hssi_atom_type_of_node_type(114), static_cast<CDB_ATOM_BASIC_TYPE>(114), 0, "HSSI_114"},
    {cdb_hssi_atom_type_of_node_type(117), static_cast<CDB_ATOM_BASIC_TYPE>(117), 0, "HSSI_117"},
    {cdb_hssi_atom_type_of_node_type(123), static_cast<CDB_ATOM_BASIC_TYPE>(123), 0, "HSSI_123"},
    {cdb_hssi_atom_type_of_node_type(129), static_cast<CDB_ATOM_BASIC_TYPE>(129), 0, "HSSI_129"},
    {cdb_hssi_atom_type_of_node_type(132), static_cast<CDB_ATOM_BASIC_TYPE>(132), 0, "HSSI_132"},
    {cdb_hssi_atom_type_of_node_type(135), static_cast<CDB_ATOM_BASIC_TYPE>(135), 0, "HSSI_135"},
    {cdb_hssi_atom_type_of_node_type(183), static_cast<CDB_ATOM_BASIC_TYPE>(183), 0, "HSSI_183"},
};

// Linear search by exact type. Null means the type has no row, so callers test the result before
// using it.
const TYPE_INFO* type_info(CDB_ATOM_TYPE type) {
    for (const TYPE_INFO& t : k_types)
        if (t.type == type)
            return &t;
    return nullptr;
}

// The name belongs to the basic type, not to the atom type: the first matching row wins. An atom
// of type CDB_ATOM_TYPE_LVDS_TX therefore reports "LVDS_RX", and one of type
// CDB_ATOM_TYPE_GENERAL_PLL reports "IOPLL".
const char* basic_type_name(CDB_ATOM_BASIC_TYPE basic) {
    for (const TYPE_INFO& t : k_types)
        if (t.basic == basic)
            return t.name;
    return "UNKNOWN";
}

// A free atom, one without a parent netlist, may be wired to anything, which lets callers connect
// atoms before adding them. Once both are owned they must share a netlist, which sanity_check also
// demands of each source.
bool same_netlist_or_free(const CDB_ATOM_NODE* a, const CDB_ATOM_NODE* b) {
    return a->get_parent_netlist() == nullptr || b->get_parent_netlist() == nullptr ||
           a->get_parent_netlist() == b->get_parent_netlist();
}

// First leaf of a FLATTEN fan-out starting at term: descends while the term continues across a
// boundary into a non-empty fan-out.
CDB_ATOM_ITERM* descend(CDB_ATOM_ITERM* term) {
    for (int guard = 0; term != nullptr; ++guard) {
        CDB_ASSERT(guard < 100000, "hierarchy depth");
        CDB_ATOM_OTERM* across = cdb_hier_get_equivalent_oterm(term);
        // A boundary with nothing connected behind it counts as a leaf itself, so the walk reports
        // the box or port term instead of losing the branch.
        if (across == nullptr || across->get_first_fanout() == nullptr)
            return term;
        term = across->get_first_fanout();
    }
    return nullptr;
}

}  // namespace

CDB_ATOM_ID CDB_ATOM_NODE::s_next_id = 0;

// ---- terms -----------------------------------------------------------------------------------------

CDB_ATOM_OTERM* CDB_ATOM_ITERM::get_source(CDB_TRAVERSE traversal) const {
    // LOCAL gives the directly connected output, even when that output belongs to a black box or
    // boundary port.
    if (traversal == CDB_TRAVERSE::LOCAL)
        return m_source;
    CDB_ATOM_OTERM* source = m_source;
    // A walk back at a term it passed (a loop made only of boundary crossings) has no driver; the mark
    // moves at every power of two steps, so any loop is found.
    const CDB_ATOM_OTERM* mark = source;
    for (size_t steps = 1, limit = 1; source != nullptr && source->get_atom()->is_hierarchical(); ++steps) {
        // An output of a black box or boundary port only relays a signal, so the search moves to
        // the matching input on the other side and asks what drives that.
        CDB_ATOM_ITERM* across = cdb_hier_get_equivalent_iterm(source);
        if (across == nullptr)
            return source;  // a port or box whose other side is missing drives the net here
        source = across->m_source;
        if (source == mark)
            return nullptr;
        // The mark moves after hops 1, 3, 7, 15 and so on. Once it sits inside a loop and limit
        // has reached the loop's length, source meets it again, so no list of visited terms is
        // needed.
        if (steps == limit) {
            mark = source;
            limit *= 2;
            steps = 0;
        }
    }
    // Null here means the chain ended at a boundary input that nothing drives.
    return source;
}

CDB_ATOM_ITERM* CDB_ATOM_ITERM::get_next_fanout(CDB_TRAVERSE traversal) const {
    if (traversal == CDB_TRAVERSE::LOCAL)
        return m_next_fanout;
    // Steps to the next leaf without any saved state. Say a net drives a box input and then y, and
    // the box input feeds p and q inside: from q the list ends, the climb leads back to the box
    // input, and its next sink y is returned.
    const CDB_ATOM_ITERM* at = this;
    for (int guard = 0;; ++guard) {
        CDB_ASSERT(guard < 100000, "hierarchy depth");
        if (at->m_next_fanout != nullptr)
            return descend(at->m_next_fanout);
        // End of one fan-out list: climb back through the boundary it was entered by.
        CDB_ATOM_OTERM* list_owner = at->m_source;
        if (list_owner == nullptr || !list_owner->get_atom()->is_hierarchical())
            return nullptr;
        // Inverse of the step taken by descend: the output that owns this list is mapped back to
        // the input through which the list was entered. No partner means the list is at the
        // outermost level, so the walk is over.
        const CDB_ATOM_ITERM* back = cdb_hier_get_equivalent_iterm(list_owner);
        if (back == nullptr)
            return nullptr;
        at = back;
    }
}

void CDB_ATOM_ITERM::tie_to_vcc() {
    // Disconnecting must come first, since it clears the connected and tie marks that the next
    // line sets. A tied input has no source and sits on no fan-out list, yet counts as connected.
    cdb_disconnect(this);
    m_marks = static_cast<uint8_t>((m_marks & ~MARK_GND) | MARK_VCC | MARK_CONNECTED);
}
void CDB_ATOM_ITERM::tie_to_gnd() {
    cdb_disconnect(this);
    m_marks = static_cast<uint8_t>((m_marks & ~MARK_VCC) | MARK_GND | MARK_CONNECTED);
}

CDB_ATOM_ITERM* CDB_ATOM_OTERM::get_first_fanout(CDB_TRAVERSE traversal) const {
    if (traversal == CDB_TRAVERSE::LOCAL)
        return m_first_fanout;
    return descend(m_first_fanout);
}

size_t CDB_ATOM_OTERM::count_fanouts(CDB_TRAVERSE traversal) const {
    size_t n = 0;
    for (auto it = begin_iterm_fanout(traversal); it != end_iterm_fanout(); ++it)
        ++n;
    return n;
}

// Stops at term n + 1 instead of counting the whole list, which matters for outputs with a very
// large fan-out.
bool CDB_ATOM_OTERM::has_fanout_greater_than(size_t n, CDB_TRAVERSE traversal) const {
    size_t count = 0;
    for (auto it = begin_iterm_fanout(traversal); it != end_iterm_fanout(); ++it)
        if (++count > n)
            return true;
    return false;
}

bool CDB_ATOM_OTERM::has_fanout_exactly(size_t n, CDB_TRAVERSE traversal) const {
    // Exactly n means more than n - 1 but not more than n. For n = 2 neither walk goes beyond the
    // third term. The n == 0 test keeps n - 1 from wrapping round to the largest size_t.
    return !has_fanout_greater_than(n, traversal) && (n == 0 || has_fanout_greater_than(n - 1, traversal));
}

namespace {

// Counts distinct atoms. Most outputs drive a few atoms: a small buffer searched in place, a sorted
// vector beyond it.
class CDB_DISTINCT_ATOM_COUNTER {
  public:
    void add_fanout_of(const CDB_ATOM_OTERM* term, CDB_TRAVERSE traversal) {
        for (auto it = term->begin_iterm_fanout(traversal); it != term->end_iterm_fanout(); ++it)
            add((*it)->get_atom());
    }
    size_t count() {
        // While the vector is empty the buffer holds distinct atoms, so its fill level is the
        // answer. The vector may hold duplicates, so it is sorted first because std::unique drops
        // only neighbouring repeats.
        if (m_many.empty())
            return m_n;
        std::sort(m_many.begin(), m_many.end());
        return static_cast<size_t>(std::unique(m_many.begin(), m_many.end()) - m_many.begin());
    }

  private:
    void add(const CDB_ATOM_NODE* atom) {
        // A non-empty vector marks the second mode. From then on atoms are appended without a
        // search, duplicates included, and count() sorts them out.
        if (!m_many.empty()) {
            m_many.push_back(atom);
        } else if (std::find(m_small, m_small + m_n, atom) == m_small + m_n) {
            if (m_n < k_small) {
                m_small[m_n++] = atom;
            } else {
                // The 17th distinct atom finds the 16 places taken. The buffer is copied over so
                // that the vector alone holds the complete set.
                m_many.assign(m_small, m_small + m_n);
                m_many.push_back(atom);
            }
        }
    }
    static constexpr size_t k_small = 16;
    const CDB_ATOM_NODE* m_small[k_small] = {};
    size_t m_n = 0;
    std::vector<const CDB_ATOM_NODE*> m_many;
};

}  // namespace

// Counts sink atoms, not terms: an atom fed on two of its inputs counts once here but twice in
// count_fanouts.
size_t CDB_ATOM_OTERM::get_number_of_fanout_nodes(CDB_TRAVERSE traversal) const {
    CDB_DISTINCT_ATOM_COUNTER counter;
    counter.add_fanout_of(this, traversal);
    return counter.count();
}

// The result is a snapshot of the sinks, so a caller can disconnect or move them while looping
// over it. Doing that during a live iterator walk would change the links being followed.
std::vector<CDB_ATOM_ITERM*> CDB_ATOM_OTERM::fanout(CDB_TRAVERSE traversal) const {
    std::vector<CDB_ATOM_ITERM*> out;
    for (auto it = begin_iterm_fanout(traversal); it != end_iterm_fanout(); ++it)
        out.push_back(*it);
    return out;
}

std::vector<const CDB_ATOM_ITERM*> CDB_ATOM_OTERM::cfanout(CDB_TRAVERSE traversal) const {
    std::vector<const CDB_ATOM_ITERM*> out;
    for (auto it = begin_iterm_fanout(traversal); it != end_iterm_fanout(); ++it)
        out.push_back(*it);
    return out;
}

CDB_SYS_FANOUT_ITERATOR CDB_ATOM_OTERM::begin_iterm_fanout(CDB_TRAVERSE traversal) const {
    CDB_SYS_FANOUT_ITERATOR it;
    it.m_traversal = traversal;
    it.m_current = m_first_fanout;
    // Settling at once puts the iterator on the first leaf, so the first dereference already sees
    // a term that is not a crossed boundary.
    it.settle();
    return it;
}

CDB_SYS_FANOUT_ITERATOR CDB_ATOM_OTERM::end_iterm_fanout() const {
    return {};
}

std::string CDB_ATOM_OTERM::get_string_hpath() const {
    // Falls back from the term's own name to the path of its atom, and to an empty string for a
    // term without an atom.
    if (HDB_INSTANCE_NAME* name = get_instance_name())
        return name->get_short_hpath(HDB_HPATH_FORMAT_0);
    return m_atom != nullptr ? m_atom->get_hpath() : std::string();
}

namespace {
KSYM usage_symbol(const std::string& name) {
    // The namespace symbol is looked up once, on the first call, and reused afterwards.
    static const KSYM space = KSYM::use_namespace("DB_PORT_USAGES");
    return KSYM::use(space, name);
}
}  // namespace

KSYM CDB_ATOM_OTERM::get_any_usage_as_symbol() const {
    return usage_symbol(DBS_TRANSLATOR::get_debug_string_name(get_any_usage_as()));
}

KSYM CDB_ATOM_ITERM::get_any_usage_as_symbol() const {
    return usage_symbol(DBS_TRANSLATOR::get_debug_string_name(get_port_type()));
}

// One global sink is enough to make the output global. The test follows the direct fan-out list
// and does not cross boundaries.
bool CDB_ATOM_OTERM::is_global() const {
    for (const CDB_ATOM_ITERM* term = m_first_fanout; term != nullptr; term = term->m_next_fanout)
        if (term->is_global())
            return true;
    return false;
}

int CDB_ATOM_NODE::get_element_type() const {
    if (is_lutram())
        return 648;
    if (is_ram())
        return 262;
    return is_lcell_comb() ? 7 : 0;
}

DEV_ELEMENT_ENUM CDB_ATOM_NODE::get_element() const {
    // A result of 0 from get_element_type means the atom's kind does not fix an element, so the
    // element of its location is used instead.
    const int own = get_element_type();
    return static_cast<DEV_ELEMENT_ENUM>(own != 0 ? own : get_location_element());
}

CDB_ATOM_OTERM* CDB_ATOM_NODE::get_preferred_oterm() const {
    for (CDB_ATOM_OTERM* oterm : oterms())
        if (oterm != nullptr)
            return oterm;
    return nullptr;
}

// Moves m_current forward to a reportable leaf. For an output driving x, a box input and y, where
// the box input feeds p and q inside, a FLATTEN walk gives x, p, q, y, and m_entered holds the box
// input while p and q are visited. The walk is finished when m_current is null and m_entered is
// empty.
void CDB_SYS_FANOUT_ITERATOR::settle() {
    if (m_traversal == CDB_TRAVERSE::LOCAL)
        return;
    for (int guard = 0;; ++guard) {
        CDB_ASSERT(guard < 1000000, "hierarchy depth");
        if (m_current == nullptr) {
            if (m_entered.empty())
                return;
            // The inner list is used up, so the walk resumes behind the boundary term it was
            // entered by. Thanks to this stack it ends with the list it began on and does not
            // climb out of it, unlike get_next_fanout with FLATTEN.
            m_current = m_entered.back()->get_next_fanout();
            m_entered.pop_back();
            continue;
        }
        CDB_ATOM_OTERM* across = cdb_hier_get_equivalent_oterm(m_current);
        if (across == nullptr || across->get_first_fanout() == nullptr)
            return;
        m_entered.push_back(m_current);
        m_current = across->get_first_fanout();
    }
}

CDB_SYS_FANOUT_ITERATOR& CDB_SYS_FANOUT_ITERATOR::operator++() {
    // Incrementing a finished iterator leaves it finished.
    if (m_current != nullptr)
        m_current = m_current->get_next_fanout();
    settle();
    return *this;
}

// ---- connections and boundaries -----------------------------------------------------------------

void cdb_disconnect(CDB_ATOM_ITERM* sink) {
    // The list is singly linked, so the sink's predecessor has to be found by walking from the
    // head, and the cost grows with the sink's place in the list. Calling this on an input with no
    // source just clears its marks.
    CDB_ATOM_OTERM* source = sink->m_source;
    if (source != nullptr) {
        CDB_ATOM_ITERM* prev = nullptr;
        for (CDB_ATOM_ITERM* t = source->m_first_fanout; t != nullptr; prev = t, t = t->m_next_fanout) {
            if (t != sink)
                continue;
            (prev ? prev->m_next_fanout : source->m_first_fanout) = t->m_next_fanout;
            // The tail pointer must follow, or the next cdb_connect would append behind a term
            // that is no longer in the list. When the only sink goes, prev is null and both ends
            // become null.
            if (source->m_last_fanout == t)
                source->m_last_fanout = prev;
            break;
        }
    }
    sink->m_source = nullptr;
    sink->m_next_fanout = nullptr;
    // A tie to VCC or GND is dropped too, so this returns an input to the plain unconnected state
    // whatever it was before.
    sink->m_marks &= static_cast<uint8_t>(
        ~(CDB_ATOM_ITERM::MARK_CONNECTED | CDB_ATOM_ITERM::MARK_VCC | CDB_ATOM_ITERM::MARK_GND));
}

void cdb_connect(CDB_ATOM_OTERM* source, CDB_ATOM_ITERM* sink) {
    CDB_ASSERT(source != nullptr && sink != nullptr, "source && sink");
    CDB_ASSERT(same_netlist_or_free(source->get_atom(), sink->get_atom()),
               "source->get_atom()->get_parent_netlist() == sink->get_atom()->get_parent_netlist()");
    // An input has at most one source, so the old link or tie goes first. Reconnecting a sink to
    // the source it already has moves it to the end of the fan-out list.
    cdb_disconnect(sink);
    sink->m_source = source;
    sink->m_next_fanout = nullptr;
    // Appending through the tail pointer costs the same for any list length and keeps the sinks in
    // the order they were connected.
    if (source->m_last_fanout != nullptr)
        source->m_last_fanout->m_next_fanout = sink;
    else
        source->m_first_fanout = sink;
    source->m_last_fanout = sink;
    sink->m_marks |= CDB_ATOM_ITERM::MARK_CONNECTED;
}

// A tied input counts as connected although it has no source. With FLATTEN, an input whose chain
// ends at an undriven boundary does not count.
bool cdb_is_connected(const CDB_ATOM_ITERM* term, CDB_TRAVERSE traversal) {
    return term != nullptr && (term->is_vcc_or_gnd() || term->get_source(traversal) != nullptr);
}
bool cdb_is_connected(const CDB_ATOM_OTERM* term, CDB_TRAVERSE traversal) {
    return term != nullptr && term->has_fanout(traversal);
}

CDB_ATOM_OTERM* cdb_hier_get_equivalent_oterm(const CDB_ATOM_ITERM* term) {
    if (term == nullptr)
        return nullptr;
    const CDB_ATOM_NODE* atom = term->get_atom();
    // Going down: input number i of a black box continues as the data output of boundary port i in
    // the child netlist. An unknown term has index -1, for which the port lookup returns null.
    if (atom->is_blackbox()) {
        const auto* box = static_cast<const CDB_ATOM_BLACKBOX*>(atom);
        if (box->get_child_netlist() == nullptr)
            return nullptr;
        CDB_ATOM_BOUNDARY_PORT* port =
            box->get_child_netlist()->get_boundary_port_by_index(box->get_index(term));
        return port != nullptr ? port->get_data_oterm() : nullptr;
    }
    // Going up: the data input of a boundary port continues as the output of the enclosing black
    // box with the same port index. A top-level netlist has no enclosing box, so the result there
    // is null.
    if (atom->is_boundary_port() && term->get_port_type() == DB_PORT_BOUNDARY_DATA_IN) {
        const auto* port = static_cast<const CDB_ATOM_BOUNDARY_PORT*>(atom);
        CDB_ATOM_NETLIST* netlist = port->get_parent_netlist();
        CDB_ATOM_BLACKBOX* box = netlist != nullptr ? netlist->get_parent_blackbox() : nullptr;
        return box != nullptr ? box->get_oterm_of_port(port->get_port_index()) : nullptr;
    }
    return nullptr;
}

// Mirror image of cdb_hier_get_equivalent_oterm, used to walk back towards the driver. A box
// output leads down to the child port's data input, and a boundary port's data output leads up to
// the box input.
CDB_ATOM_ITERM* cdb_hier_get_equivalent_iterm(const CDB_ATOM_OTERM* term) {
    if (term == nullptr)
        return nullptr;
    const CDB_ATOM_NODE* atom = term->get_atom();
    if (atom->is_blackbox()) {
        const auto* box = static_cast<const CDB_ATOM_BLACKBOX*>(atom);
        if (box->get_child_netlist() == nullptr)
            return nullptr;
        CDB_ATOM_BOUNDARY_PORT* port =
            box->get_child_netlist()->get_boundary_port_by_index(box->get_index(term));
        return port != nullptr ? port->get_data_iterm() : nullptr;
    }
    if (atom->is_boundary_port() && term->get_port_type() == DB_PORT_BOUNDARY_DATA_OUT) {
        const auto* port = static_cast<const CDB_ATOM_BOUNDARY_PORT*>(atom);
        CDB_ATOM_NETLIST* netlist = port->get_parent_netlist();
        CDB_ATOM_BLACKBOX* box = netlist != nullptr ? netlist->get_parent_blackbox() : nullptr;
        return box != nullptr ? box->get_iterm_of_port(port->get_port_index()) : nullptr;
    }
    return nullptr;
}

CDB_ATOM_OTERM* cdb_hier_get_source_oterm(const CDB_ATOM_ITERM* term) {
    return term != nullptr ? term->get_source(CDB_TRAVERSE::FLATTEN) : nullptr;
}

// ---- atoms -----------------------------------------------------------------------------------------

void CDB_ATOM_NODE::reset_next_id() {
    // Atoms that already exist keep their ids, so new atoms can repeat them after a reset.
    // get_atom_by_id then returns just one of the atoms that share an id.
    std::lock_guard<std::mutex> lock(id_mutex());
    s_next_id = 0;
}
void CDB_ATOM_NODE::forbid_id_manipulation() {
    id_forbidden() = true;
}
bool CDB_ATOM_NODE::id_manipulation_forbidden() {
    return id_forbidden();
}

CDB_ATOM_NODE::CDB_ATOM_NODE(CDB_ATOM_TYPE type)
    : CDB_ATOM_NODE(type, CDB_ATOM_FACTORY::basic_type_of(type), take_next_id()) {}

// Takes the id as given and leaves the shared counter alone. It adds no terms, so the caller must
// supply them.
CDB_ATOM_NODE::CDB_ATOM_NODE(CDB_ATOM_TYPE type, CDB_ATOM_BASIC_TYPE basic_type, CDB_ATOM_ID id)
    : m_id(id), m_atom_type(type), m_basic_type(basic_type) {
    if (const TYPE_INFO* info = type_info(type))
        m_legal_bits = info->legal_bits;
    if (basic_type == CDB_ATOM_BASIC_TYPE_REGISTER)
        m_phys_impl = 392;
    // The exact types are tested before the basic type. FRACTIONAL_PLL has basic type PLL in the
    // table and would otherwise be set up as a general PLL, while HSSI_CMU_FPLL has basic type
    // HSSI and is recognised by its type alone.
    if (type == CDB_ATOM_TYPE_FRACTIONAL_PLL)
        set_pll_kinds(false, true, true);
    else if (type == CDB_ATOM_TYPE_HSSI_CMU_FPLL)
        set_pll_kinds(false, true, false);
    else if (basic_type == CDB_ATOM_BASIC_TYPE_PLL)
        set_pll_kinds(true, false, false);
}

CDB_ATOM_NODE::~CDB_ATOM_NODE() {
    // An owned atom skips the unlinking. delete_node has already done it, and while a whole
    // netlist is destroyed the neighbours may be gone, so following the links would touch freed
    // memory.
    if (m_parent == nullptr) {
        // A free-standing atom may still be linked to other free atoms.
        for (CDB_ATOM_ITERM* t : iterms())
            if (t != nullptr)
                cdb_disconnect(t);
        for (CDB_ATOM_OTERM* t : oterms())
            if (t != nullptr)
                while (t->m_first_fanout != nullptr)
                    cdb_disconnect(t->m_first_fanout);
    }
    // Terms stored in place were not allocated one by one, so there is nothing to delete.
    if ((m_heap & TERMS_IN_PLACE) != 0)
        return;
    // After slots have moved to the heap, the array may mix terms from the netlist's bulk storage
    // with terms made by add_iterm, so each one is tested. Slots of removed terms are null, and
    // deleting null does nothing.
    for (size_t slot = 0; slot < m_n_iterms; ++slot)
        if (!is_bulk_term(m_iterm_slots[slot]))
            delete m_iterm_slots[slot];
    for (size_t slot = 0; slot < m_n_oterms; ++slot)
        if (!is_bulk_term(m_oterm_slots[slot]))
            delete m_oterm_slots[slot];
    if ((m_heap & HEAP_ISLOTS) != 0)
        delete[] m_iterm_slots;
    if ((m_heap & HEAP_OSLOTS) != 0)
        delete[] m_oterm_slots;
}

// Resolves by basic type, so atom types that share one give the same string.
std::string CDB_ATOM_NODE::get_atom_basic_type_debug_string() const {
    return basic_type_name(m_basic_type);
}

// A bidirectional pin answers yes both here and in is_output.
bool CDB_ATOM_NODE::is_input() const {
    return test_bit(CDB_ATOM_BIT_INPUT_PIN) || test_bit(CDB_ATOM_BIT_BIDIR_PIN);
}
bool CDB_ATOM_NODE::is_output() const {
    return test_bit(CDB_ATOM_BIT_OUTPUT_PIN) || test_bit(CDB_ATOM_BIT_BIDIR_PIN);
}

std::string CDB_ATOM_NODE::get_hpath() const {
    // The resolved instance name wins. Without one, a parent netlist that still holds unresolved
    // names is asked, and an atom with neither has an empty path.
    if (HDB_INSTANCE_NAME* name = get_instance_name())
        return name->get_short_hpath(HDB_HPATH_FORMAT_0);
    if (m_parent != nullptr && m_parent->has_unresolved_names())
        return m_parent->get_unresolved_name(this);
    return {};
}

// Clearing a bit needs it to be legal just as setting it does. set_bit_legal can widen or narrow
// what the type table allowed for this atom.
void CDB_ATOM_NODE::set_bit(int b, bool on) {
    CDB_ASSERT(bit_is_legal(b), "bit_is_legal(bit)");
    m_bits = on ? (m_bits | bit(b)) : (m_bits & ~bit(b));
}

void CDB_ATOM_NODE::set_bit_legal(int b, bool legal) {
    CDB_ASSERT(b >= 0 && b < 64, "bit < CDB_ATOM_BIT_COUNT");
    m_legal_bits = legal ? (m_legal_bits | bit(b)) : (m_legal_bits & ~bit(b));
    // Outlawing a bit also clears it, so no bit stays set that set_bit would refuse to clear.
    if (!legal)
        m_bits &= ~bit(b);
}

// Null covers both a slot outside the range and the slot of a removed term, so callers looping
// over slot numbers must test the result.
CDB_ATOM_ITERM* CDB_ATOM_NODE::get_input_term(int slot) const {
    return slot >= 0 && slot < m_n_iterms ? iterms()[static_cast<size_t>(slot)] : nullptr;
}
CDB_ATOM_OTERM* CDB_ATOM_NODE::get_output_term(int slot) const {
    return slot >= 0 && slot < m_n_oterms ? oterms()[static_cast<size_t>(slot)] : nullptr;
}

// Port type and literal index must both match. If several terms match, the one in the lowest slot
// is returned.
CDB_ATOM_ITERM* CDB_ATOM_NODE::get_input_term_by_type(DB_INPUT_PORT_TYPE type, int literal) const {
    for (CDB_ATOM_ITERM* t : iterms())
        if (t != nullptr && t->get_port_type() == type && t->get_literal_index() == literal)
            return t;
    return nullptr;
}
CDB_ATOM_OTERM* CDB_ATOM_NODE::get_output_term_by_type(DB_OUTPUT_PORT_TYPE type, int literal) const {
    for (CDB_ATOM_OTERM* t : oterms())
        if (t != nullptr && t->get_port_type() == type && t->get_literal_index() == literal)
            return t;
    return nullptr;
}

// Null means either no candidate or more than one, so the result cannot tell these cases apart.
// With connected_only, unconnected terms are passed over and do not spoil uniqueness.
CDB_ATOM_ITERM* CDB_ATOM_NODE::get_single_iterm(bool connected_only) const {
    CDB_ATOM_ITERM* found = nullptr;
    for (CDB_ATOM_ITERM* t : iterms()) {
        if (t == nullptr || (connected_only && !t->is_connected()))
            continue;
        if (found != nullptr)
            return nullptr;
        found = t;
    }
    return found;
}
CDB_ATOM_OTERM* CDB_ATOM_NODE::get_single_oterm(bool connected_only) const {
    CDB_ATOM_OTERM* found = nullptr;
    for (CDB_ATOM_OTERM* t : oterms()) {
        if (t == nullptr || (connected_only && !t->has_fanout()))
            continue;
        if (found != nullptr)
            return nullptr;
        found = t;
    }
    return found;
}

bool CDB_ATOM_NODE::has_multiple_oterms() const {
    size_t valid = 0;
    for (CDB_ATOM_OTERM* t : oterms())
        valid += t != nullptr ? 1 : 0;
    return valid > 1;
}

CDB_ATOM_OTERM* CDB_ATOM_NODE::get_first_valid_oterm() const {
    for (CDB_ATOM_OTERM* t : oterms())
        if (t != nullptr)
            return t;
    return nullptr;
}

namespace {

// Length of a slot array holding count slots.
size_t slot_capacity(size_t count) {
    // Gives 0, 2, 4 and 8 for counts of 0, 1, 3 and 5. The capacity is stored nowhere but worked
    // out from the count, so slot arrays must be allocated with exactly this length or add_term
    // would misjudge the free space.
    return count == 0 ? 0 : std::max<size_t>(2, std::bit_ceil(count));
}

}  // namespace

bool CDB_ATOM_NODE::is_bulk_term(const void* term) const {
    // The answer depends on the parent netlist, so m_parent must stay set for as long as an atom
    // still holds terms from that netlist's storage.
    return m_parent != nullptr && m_parent->m_storage != nullptr && m_parent->m_storage->holds(term);
}

// Switches an atom from in-place terms to heap arrays of pointers so that it can grow. The terms
// keep their addresses, so links to them remain valid.
void CDB_ATOM_NODE::make_term_slots() {
    if ((m_heap & TERMS_IN_PLACE) == 0)
        return;
    auto** islots = new CDB_ATOM_ITERM*[slot_capacity(m_n_iterms)];
    auto** oslots = new CDB_ATOM_OTERM*[slot_capacity(m_n_oterms)];
    // Copied while iterms() and oterms() still describe the in-place terms, before the members and
    // flags are changed.
    std::copy(iterms().begin(), iterms().end(), islots);
    std::copy(oterms().begin(), oterms().end(), oslots);
    m_iterm_slots = islots;
    m_oterm_slots = oslots;
    // Both heap bits are set even for an empty array, because new[] was called for both sides and
    // the destructor must release both.
    m_heap = static_cast<uint8_t>((m_heap & ~TERMS_IN_PLACE) | HEAP_ISLOTS | HEAP_OSLOTS);
}

template <class T>
T* CDB_ATOM_NODE::add_term(T**& slots, uint16_t& size, uint8_t heap_bit, T* term) {
    // Slot numbers and counts are 16 bits wide, so an atom holds at most 65535 slots per side,
    // removed ones included.
    CDB_ASSERT(size < 0xffff, "term slots");
    make_term_slots();
    // Count equal to capacity means the array is full. With 4 slots in use the capacity for 4 is
    // 4, so an array for 5, which has 8 places, replaces it; with 5 in use the capacity is 8 and
    // nothing is allocated.
    if (size == slot_capacity(size)) {
        T** data = new T*[slot_capacity(size + 1u)];
        std::copy(slots, slots + size, data);
        // The old array is freed just when the atom allocated it itself; otherwise the memory is
        // not this atom's to release.
        if ((m_heap & heap_bit) != 0)
            delete[] slots;
        slots = data;
        m_heap |= heap_bit;
    }
    term->m_atom = this;
    term->m_slot = size;
    // New terms go to the end and do not fill the gaps left by removed ones, so a slot number is
    // not reused for a different term.
    slots[size++] = term;
    return term;
}

CDB_ATOM_ITERM* CDB_ATOM_NODE::add_iterm(DB_INPUT_PORT_TYPE type, int literal) {
    CDB_ASSERT(type >= 0 && type <= CDB_ATOM_MAX_PORT_TYPE, "port type");
    auto* term = new CDB_ATOM_ITERM;
    term->m_port_type = static_cast<uint16_t>(type);
    term->m_literal = static_cast<uint16_t>(literal);
    return add_term(m_iterm_slots, m_n_iterms, HEAP_ISLOTS, term);
}
CDB_ATOM_OTERM* CDB_ATOM_NODE::add_oterm(DB_OUTPUT_PORT_TYPE type, int literal) {
    CDB_ASSERT(type >= 0 && type <= CDB_ATOM_MAX_PORT_TYPE, "port type");
    auto* term = new CDB_ATOM_OTERM;
    term->m_port_type = static_cast<uint16_t>(type);
    term->m_literal = static_cast<uint16_t>(literal);
    return add_term(m_oterm_slots, m_n_oterms, HEAP_OSLOTS, term);
}

void CDB_ATOM_NODE::remove_iterm(CDB_ATOM_ITERM* term) {
    CDB_ASSERT(term != nullptr && term->m_atom == this, "term->get_atom() == this");
    // The term must leave its source's fan-out list before its memory goes, or the source would
    // keep a dangling link.
    cdb_disconnect(term);
    if ((m_heap & TERMS_IN_PLACE) != 0) {
        // An in-place term has no pointer slot to clear, so a null owner marks it as removed.
        term->m_atom = nullptr;
        return;
    }
    // The slot is emptied rather than closed up. Later terms keep their slot numbers, which m_slot
    // and the port maps of a black box rely on.
    m_iterm_slots[term->m_slot] = nullptr;
    if (!is_bulk_term(term))
        delete term;
}
void CDB_ATOM_NODE::remove_oterm(CDB_ATOM_OTERM* term) {
    CDB_ASSERT(term != nullptr && term->m_atom == this, "term->get_atom() == this");
    // Taking the first sink each time finds it at the head of the list, so clearing n sinks takes
    // n steps rather than about n squared.
    while (term->m_first_fanout != nullptr)
        cdb_disconnect(term->m_first_fanout);
    if ((m_heap & TERMS_IN_PLACE) != 0) {
        term->m_atom = nullptr;
        return;
    }
    m_oterm_slots[term->m_slot] = nullptr;
    if (!is_bulk_term(term))
        delete term;
}

// An input tied to VCC or GND has no source and does not count as fan-in, although
// cdb_is_connected accepts it.
bool CDB_ATOM_NODE::has_fanin() const {
    for (CDB_ATOM_ITERM* t : iterms())
        if (t != nullptr && t->get_source() != nullptr)
            return true;
    return false;
}
bool CDB_ATOM_NODE::has_fanout(CDB_TRAVERSE traversal) const {
    for (CDB_ATOM_OTERM* t : oterms())
        if (t != nullptr && t->has_fanout(traversal))
            return true;
    return false;
}
size_t CDB_ATOM_NODE::get_number_of_fanout(CDB_TRAVERSE traversal) const {
    size_t n = 0;
    for (CDB_ATOM_OTERM* t : oterms())
        if (t != nullptr)
            n += t->count_fanouts(traversal);
    return n;
}
size_t CDB_ATOM_NODE::get_number_of_fanout_nodes(CDB_TRAVERSE traversal) const {
    // One counter serves all outputs, so an atom driven by two outputs of this one counts once.
    // Adding up the results of the single outputs would count it twice.
    CDB_DISTINCT_ATOM_COUNTER counter;
    for (CDB_ATOM_OTERM* t : oterms())
        if (t != nullptr)
            counter.add_fanout_of(t, traversal);
    return counter.count();
}
DEV_FAMILY_ENUM CDB_ATOM_NODE::get_device_family() const {
    // The atom's own chip entry decides. Without it the family comes from the globally current
    // device, so the answer can change when that device does, and with no device it is
    // DEV_FAMILY_NONE.
    if (m_chip != nullptr)
        return m_chip->get_internal_family_enum();
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    return device != nullptr ? device->get_basic_info()->get_family_enum() : DEV_FAMILY_NONE;
}

bool CDB_ATOM_NODE::has_registered_oterm() const {
    for (CDB_ATOM_OTERM* t : oterms())
        if (t != nullptr && t->is_registered())
            return true;
    return false;
}

const std::string* CDB_ATOM_NODE::find_trait(const std::string& name) const {
    if (!m_data)
        return nullptr;
    const auto it = m_data->traits.find(name);
    return it != m_data->traits.end() ? &it->second : nullptr;
}

void CDB_ATOM_NODE::set_trait(const std::string& name, const std::string& value) {
    // The extra data block is made on the first trait, so atoms without traits carry just a null
    // pointer; find_trait treats that null as not found.
    if (!m_data)
        m_data = std::make_unique<DATA>();
    m_data->traits[name] = value;
}

bool CDB_ATOM_NODE::is_modifiable() const {
    // A free atom may always be changed, while an owned one follows the state of its netlist.
    return m_parent == nullptr || m_parent->is_modifiable();
}
void CDB_ATOM_NODE::check_is_modifiable_or_die() const {
    CDB_ASSERT(is_modifiable(), "is_modifiable()");
}

// ---- black boxes and boundary ports ---------------------------------------------------------------

CDB_ATOM_BLACKBOX::CDB_ATOM_BLACKBOX() : CDB_ATOM_NODE(CDB_ATOM_TYPE_BLACKBOX) {}
CDB_ATOM_BLACKBOX::CDB_ATOM_BLACKBOX(CDB_ATOM_ID id)
    : CDB_ATOM_NODE(CDB_ATOM_TYPE_BLACKBOX, CDB_ATOM_BASIC_TYPE_BLACKBOX, id) {}

void CDB_ATOM_BLACKBOX::set_child_netlist(CDB_ATOM_NETLIST* child) {
    // The back link is cleared only if it still names this box, because the child may since have
    // been attached to another one. The child netlist is not deleted here.
    if (m_child != nullptr && m_child->m_parent_blackbox == this)
        m_child->m_parent_blackbox = nullptr;
    m_child = child;
    if (child != nullptr)
        child->m_parent_blackbox = this;
    // The parent's index and those of its ancestors include the atoms below this box, so a new
    // child makes them stale. The child's own index stays valid.
    if (get_parent_netlist() != nullptr)
        get_parent_netlist()->invalidate_id_index();
}

// Keeps lookups in both directions: port index to terms, and term slot to port index. On an empty
// box, an input port, an output port and a bidirectional port get indices 0, 1 and 2; input slots
// 0 and 1 then map to ports 0 and 2, and output slots 0 and 1 to ports 1 and 2.
int CDB_ATOM_BLACKBOX::add_port(const std::string& name, CDB_PORT_DIRECTION direction) {
    int index = static_cast<int>(m_ports.size());
    m_ports.emplace_back(name, direction);
    CDB_ATOM_ITERM* in = nullptr;
    CDB_ATOM_OTERM* out = nullptr;
    if (direction & CDB_PORT_INPUT) {
        in = add_iterm(DB_PORT_BOUNDARY_DATA_IN, 0);
        // Slots that belong to no port are filled with -1, which get_index passes on as "no port".
        m_iterm_ports.resize(in->m_slot + size_t{1}, -1);
        m_iterm_ports[in->m_slot] = index;
    }
    if (direction & CDB_PORT_OUTPUT) {
        out = add_oterm(DB_PORT_BOUNDARY_DATA_OUT, 0);
        m_oterm_ports.resize(out->m_slot + size_t{1}, -1);
        m_oterm_ports[out->m_slot] = index;
    }
    // Pushed for every port, null where the direction has no such term, so both vectors stay as
    // long as m_ports and share its index.
    m_port_iterms.push_back(in);
    m_port_oterms.push_back(out);
    return index;
}

const CDB_ATOM_BLACKBOX_PORT* CDB_ATOM_BLACKBOX::get_port_by_index(int index) const {
    return index >= 0 && static_cast<size_t>(index) < m_ports.size() ? &m_ports[index] : nullptr;
}
int CDB_ATOM_BLACKBOX::get_index(const CDB_ATOM_ITERM* term) const {
    // Checks the owner first, because slot numbers have meaning only within one atom and a foreign
    // term could hit a valid slot by chance.
    return term != nullptr && term->get_atom() == this && term->m_slot < m_iterm_ports.size()
               ? m_iterm_ports[term->m_slot]
               : -1;
}
int CDB_ATOM_BLACKBOX::get_index(const CDB_ATOM_OTERM* term) const {
    return term != nullptr && term->get_atom() == this && term->m_slot < m_oterm_ports.size()
               ? m_oterm_ports[term->m_slot]
               : -1;
}
CDB_ATOM_ITERM* CDB_ATOM_BLACKBOX::get_iterm_of_port(int index) const {
    return index >= 0 && static_cast<size_t>(index) < m_port_iterms.size() ? m_port_iterms[index] : nullptr;
}
CDB_ATOM_OTERM* CDB_ATOM_BLACKBOX::get_oterm_of_port(int index) const {
    return index >= 0 && static_cast<size_t>(index) < m_port_oterms.size() ? m_port_oterms[index] : nullptr;
}

CDB_ATOM_BOUNDARY_PORT::CDB_ATOM_BOUNDARY_PORT(CDB_PORT_DIRECTION direction, int port_index)
    : CDB_ATOM_BOUNDARY_PORT(direction, port_index, take_next_id()) {
    // The directions look swapped because they are seen from inside the child netlist: an output
    // port takes in the signal that leaves, and an input port drives the signal that arrives. A
    // bidirectional port gets both terms.
    if (direction & CDB_PORT_OUTPUT)
        add_iterm(DB_PORT_BOUNDARY_DATA_IN, 0);
    if (direction & CDB_PORT_INPUT)
        add_oterm(DB_PORT_BOUNDARY_DATA_OUT, 0);
}

// Used with a known id; it makes no terms, so the caller has to add them to match the direction.
CDB_ATOM_BOUNDARY_PORT::CDB_ATOM_BOUNDARY_PORT(CDB_PORT_DIRECTION direction, int port_index, CDB_ATOM_ID id)
    : CDB_ATOM_NODE(CDB_ATOM_TYPE_BOUNDARY_PORT, CDB_ATOM_BASIC_TYPE_BOUNDARY_PORT, id),
      m_direction(direction),
      m_port_index(port_index) {}

// ---- factory ---------------------------------------------------------------------------------------

namespace {
// The ports of the I/O kinds (store_cdb_atom.h).
void cdb_add_io_kind_ports(CDB_ATOM_NODE* atom) {
    const auto in = [atom](int port) { atom->add_iterm(static_cast<DB_INPUT_PORT_TYPE>(port)); };
    const auto out = [atom](int port) { atom->add_oterm(static_cast<DB_OUTPUT_PORT_TYPE>(port)); };
    // The calls for one type are made in slot order: the three inputs of an IO_OBUF land in slots
    // 0, 1 and 2.
    switch (static_cast<int>(atom->get_atom_type())) {
        case CDB_ATOM_TYPE_IO_IBUF:
            in(10);
            out(114);
            break;
        case CDB_ATOM_TYPE_IO_OBUF:
            in(9);
            in(22);
            in(392);
            out(3);
            break;
        case CDB_ATOM_TYPE_PIN:
            in(20);
            in(22);
            out(0);
            break;
        case CDB_ATOM_TYPE_DQS_ENABLE:
            in(0);
            out(0);
            break;
        case CDB_ATOM_TYPE_RX_RECEIVER:
            in(17037);
            in(71);
            out(0);
            break;
        case CDB_ATOM_TYPE_RX_RECEIVER_DIFF:
            in(22546);
            in(71);
            out(0);
            break;
        case CDB_ATOM_TYPE_OUTPUT_ALIGNMENT:
        case CDB_ATOM_TYPE_DELAY_CHAIN:
            in(20);
            out(3);
            break;
        case CDB_ATOM_TYPE_CLK_DELAY_CTRL:
            in(7);
            out(0);
            break;
        default:
            // Types above the base get one input and one output. Any other type that reaches this
            // point is left without ports.
            if (atom->get_atom_type() > CDB_ATOM_TYPE_HSSI_NODE_TYPE_BASE) {
                in(0);
                out(0);
            }
            break;
    }
}
}  // namespace

CDB_ATOM_BASIC_TYPE CDB_ATOM_FACTORY::basic_type_of(CDB_ATOM_TYPE type) {
    const TYPE_INFO* info = type_info(type);
    return info != nullptr ? info->basic : CDB_ATOM_BASIC_TYPE_NONE;
}

CDB_ATOM_BOUNDARY_PORT* CDB_ATOM_FACTORY::create_boundary_port(CDB_PORT_DIRECTION direction, int port_index) {
    return new CDB_ATOM_BOUNDARY_PORT(direction, port_index);
}

CDB_ATOM_NODE* CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE type, bool) {
    // Black boxes and boundary ports must be created as their own classes, since code elsewhere
    // casts on is_blackbox() and is_boundary_port() without a further check.
    switch (basic_type_of(type)) {
        case CDB_ATOM_BASIC_TYPE_BLACKBOX:
            return new CDB_ATOM_BLACKBOX;
        case CDB_ATOM_BASIC_TYPE_BOUNDARY_PORT:
            // Starts as an input port with index 0. A netlist accepts an index once, so use
            // create_boundary_port when a netlist needs several ports.
            return new CDB_ATOM_BOUNDARY_PORT(CDB_PORT_INPUT, 0);
        default:
            break;
    }
    auto* atom = new CDB_ATOM_NODE(type);
    switch (atom->get_node_type()) {
        case CDB_ATOM_BASIC_TYPE_LCELL_COMB:
            // Relies on the port types of the four data inputs having consecutive values from
            // DB_PORT_DATAA.
            for (int i = 0; i < 4; ++i)
                atom->add_iterm(static_cast<DB_INPUT_PORT_TYPE>(DB_PORT_DATAA + i));
            atom->add_oterm(DB_PORT_COMBOUT);
            break;
        case CDB_ATOM_BASIC_TYPE_REGISTER:
            atom->add_iterm(DB_PORT_DATA_IN);
            atom->add_iterm(DB_PORT_CLK);
            atom->add_oterm(DB_PORT_REGOUT)->set_registered(true);
            break;
        case CDB_ATOM_BASIC_TYPE_IO:
            atom->add_iterm(DB_PORT_DATA_IN);
            atom->add_oterm(DB_PORT_COMBOUT);
            break;
        case CDB_ATOM_BASIC_TYPE_CLKBUF:
            atom->add_iterm(DB_PORT_CLKBUF_IN);
            atom->add_oterm(DB_PORT_CLKBUF_OUT);
            break;
        case CDB_ATOM_BASIC_TYPE_RAM:
            atom->add_iterm(DB_PORT_CLK);
            atom->add_iterm(DB_PORT_DATA_IN);
            atom->add_oterm(DB_PORT_A_DATA_OUT);
            break;
        case CDB_ATOM_BASIC_TYPE_DSP:
            atom->add_iterm(DB_PORT_DATAA);
            atom->add_iterm(static_cast<DB_INPUT_PORT_TYPE>(DB_PORT_DATAA + 1));
            atom->add_oterm(DB_PORT_COMBOUT);
            break;
        case CDB_ATOM_BASIC_TYPE_PLL:
            atom->add_iterm(DB_PORT_CLK);
            atom->add_oterm(DB_PORT_COMBOUT);
            break;
        default:
            cdb_add_io_kind_ports(atom);
            break;
    }
    return atom;
}

namespace {
int& pool_releases() {
    static int n = 0;
    return n;
}
}  // namespace

void CDB_ATOM_FACTORY_SINGLETON_POOL::release_singleton_pool() {
    ++pool_releases();
}
int CDB_ATOM_FACTORY_SINGLETON_POOL::release_count() {
    return pool_releases();
}

// ---- node walks ------------------------------------------------------------------------------------

template <class NODE_PTR>
CDB_SYS_ATOM_ITERATOR_T<NODE_PTR>::CDB_SYS_ATOM_ITERATOR_T(const CDB_ATOM_NETLIST* netlist,
                                                           CDB_TRAVERSE traversal)
    : m_traversal(traversal) {
    // A null netlist leaves the stack empty, which is the end position; settle brings an empty
    // netlist to the same state.
    if (netlist != nullptr) {
        m_stack.push_back({netlist, 0});
        settle();
    }
}

template <class NODE_PTR>
NODE_PTR CDB_SYS_ATOM_ITERATOR_T<NODE_PTR>::operator*() const {
    CDB_ASSERT(!m_stack.empty(), "atom");
    const LEVEL& top = m_stack.back();
    return top.netlist->m_nodes[top.position];
}

template <class NODE_PTR>
bool CDB_SYS_ATOM_ITERATOR_T<NODE_PTR>::operator==(const CDB_SYS_ATOM_ITERATOR_T& other) const {
    // Two finished walks are equal whatever they walked over. Otherwise the depth and the
    // innermost position are compared, not the whole path.
    if (m_stack.empty() || other.m_stack.empty())
        return m_stack.empty() == other.m_stack.empty();
    return m_stack.back().netlist == other.m_stack.back().netlist &&
           m_stack.back().position == other.m_stack.back().position && m_stack.size() == other.m_stack.size();
}

// Takes a netlist holding A, a box and C, where the box contains a boundary port and B. LOCAL
// gives A, box, C; EVERY_NODE gives A, box, port, B, C; FLATTEN gives A, B, C.
template <class NODE_PTR>
CDB_SYS_ATOM_ITERATOR_T<NODE_PTR>& CDB_SYS_ATOM_ITERATOR_T<NODE_PTR>::operator++() {
    CDB_ASSERT(!m_stack.empty(), "atom");
    LEVEL& top = m_stack.back();
    const CDB_ATOM_NODE* node = top.netlist->m_nodes[top.position];
    const CDB_ATOM_NETLIST* child = nullptr;
    if (m_traversal == CDB_TRAVERSE::EVERY_NODE && node->is_blackbox())
        child = static_cast<const CDB_ATOM_BLACKBOX*>(node)->get_child_netlist();
    if (child != nullptr && !child->empty()) {
        // A netlist that contains itself would make the walk endless, so the child is compared
        // with each level still open.
        for (const LEVEL& level : m_stack)
            CDB_ASSERT(level.netlist != child, "black-box child netlist is its own ancestor");
        // May move the stack's storage, so top must not be used after this. The parent's position
        // stays on the box and advances when the child level is popped.
        m_stack.push_back({child, 0});
    } else {
        ++top.position;
    }
    settle();
    return *this;
}

template <class NODE_PTR>
void CDB_SYS_ATOM_ITERATOR_T<NODE_PTR>::settle() {
    while (!m_stack.empty()) {
        LEVEL& top = m_stack.back();
        // Positions are indices into m_nodes, so an atom appended during a walk is still reached,
        // while deleting one shifts those behind it and can make the walk skip an atom.
        if (top.position >= top.netlist->m_nodes.size()) {
            m_stack.pop_back();
            if (!m_stack.empty())
                ++m_stack.back().position;
            continue;
        }
        if (m_traversal != CDB_TRAVERSE::FLATTEN)
            return;
        const CDB_ATOM_NODE* node = top.netlist->m_nodes[top.position];
        if (node->is_blackbox()) {
            const CDB_ATOM_NETLIST* child = static_cast<const CDB_ATOM_BLACKBOX*>(node)->get_child_netlist();
            // FLATTEN replaces a box by its contents. A box without a child, or with an empty one,
            // is returned as an ordinary atom.
            if (child != nullptr && !child->empty()) {
                for (const LEVEL& level : m_stack)
                    CDB_ASSERT(level.netlist != child, "black-box child netlist is its own ancestor");
                m_stack.push_back({child, 0});
                continue;
            }
        } else if (node->is_boundary_port() && m_stack.size() > 1) {
            ++top.position;
            continue;
        }
        return;
    }
}

// The member templates are defined in this source file, so these two instantiations are what other
// files link against.
template class CDB_SYS_ATOM_ITERATOR_T<CDB_ATOM_NODE*>;
template class CDB_SYS_ATOM_ITERATOR_T<const CDB_ATOM_NODE*>;

// ---- netlists --------------------------------------------------------------------------------------

// Atoms by id, own atoms and those of the child netlists below the black boxes.
struct CDB_ATOM_NETLIST::ID_INDEX {
    std::mutex mutex;
    // False means by_id must be rebuilt before use. Both fields are accessed under the mutex,
    // which lets several readers share a const netlist.
    bool built = false;
    std::unordered_map<CDB_ATOM_ID, CDB_ATOM_NODE*> by_id;
};

CDB_ATOM_NETLIST::CDB_ATOM_NETLIST() : m_id_index(std::make_unique<ID_INDEX>()) {}

CDB_ATOM_NETLIST::~CDB_ATOM_NETLIST() {
    // Unhooks this netlist from the box above it, then drops the ancestors' indexes, which still
    // point to the atoms about to be destroyed.
    if (m_parent_blackbox != nullptr && m_parent_blackbox->m_child == this) {
        m_parent_blackbox->m_child = nullptr;
        if (m_parent_blackbox->get_parent_netlist() != nullptr)
            m_parent_blackbox->get_parent_netlist()->invalidate_id_index();
    }
    for (CDB_ATOM_NODE* atom : m_nodes) {
        if (atom->is_blackbox()) {
            auto* box = static_cast<CDB_ATOM_BLACKBOX*>(atom);
            // Child netlists outlive this one: they lose the link to their box but are not
            // deleted.
            if (box->m_child != nullptr && box->m_child->m_parent_blackbox == box)
                box->m_child->m_parent_blackbox = nullptr;
        }
        // Atoms without HEAP_ATOM live in memory that was not allocated for them alone, so the
        // destructor is run by hand and the memory is left to its owner.
        if ((atom->m_heap & CDB_ATOM_NODE::HEAP_ATOM) != 0)
            delete atom;
        else
            atom->~CDB_ATOM_NODE();
    }
}

// The index of every ancestor holds this netlist's atoms too.
void CDB_ATOM_NETLIST::invalidate_id_index() {
    CDB_ATOM_NETLIST* netlist = this;
    for (int guard = 0; netlist != nullptr; ++guard) {
        CDB_ASSERT(guard < 100000, "hierarchy depth");
        {
            // One mutex is held at a time and released before moving up, so this cannot deadlock
            // with another thread working on a different level.
            std::lock_guard<std::mutex> lock(netlist->m_id_index->mutex);
            netlist->m_id_index->built = false;
            netlist->m_id_index->by_id.clear();
        }
        CDB_ATOM_BLACKBOX* box = netlist->m_parent_blackbox;
        netlist = box != nullptr ? box->get_parent_netlist() : nullptr;
    }
}

void CDB_ATOM_NETLIST::add_node(CDB_ATOM_NODE* atom, bool) {
    CDB_ASSERT(atom != nullptr, "atom");
    // An atom belongs to one netlist at most. After this call the netlist destroys it, either in
    // delete_node or in its own destructor.
    CDB_ASSERT(atom->m_parent == nullptr, "atom->get_parent_netlist() == nullptr");
    atom->m_parent = this;
    m_nodes.push_back(atom);
    if (atom->is_boundary_port())
        note_boundary_port(static_cast<CDB_ATOM_BOUNDARY_PORT*>(atom));
    invalidate_id_index();
}

void CDB_ATOM_NETLIST::note_boundary_port(CDB_ATOM_BOUNDARY_PORT* port) {
    int index = port->get_port_index();
    CDB_ASSERT(index >= 0, "port_index >= 0");
    // Ports may arrive in any order. Adding index 3 first grows the vector to four entries, with 0
    // to 2 null until their ports come.
    if (m_ports_by_index.size() <= static_cast<size_t>(index))
        m_ports_by_index.resize(static_cast<size_t>(index) + 1, nullptr);
    CDB_ASSERT(m_ports_by_index[index] == nullptr, "boundary port index used twice");
    m_ports_by_index[index] = port;
}

// The order matters: links are cut and lookups cleaned while the atom is intact, then it leaves
// the node list, and it is destroyed last. Erasing from the vector keeps the order of the
// remaining atoms.
void CDB_ATOM_NETLIST::delete_node(CDB_ATOM_NODE* atom) {
    auto it = std::find(m_nodes.begin(), m_nodes.end(), atom);
    CDB_ASSERT(it != m_nodes.end(), "atom->get_parent_netlist() == this");
    for (CDB_ATOM_ITERM* t : atom->iterms())
        if (t != nullptr)
            cdb_disconnect(t);
    for (CDB_ATOM_OTERM* t : atom->oterms())
        if (t != nullptr)
            while (t->m_first_fanout != nullptr)
                cdb_disconnect(t->m_first_fanout);
    if (atom->is_boundary_port()) {
        int index = static_cast<CDB_ATOM_BOUNDARY_PORT*>(atom)->get_port_index();
        if (index >= 0 && static_cast<size_t>(index) < m_ports_by_index.size() &&
            m_ports_by_index[index] == atom)
            m_ports_by_index[index] = nullptr;
    }
    // Clears the child's link to the dying box. The child netlist itself survives without a
    // parent.
    if (atom->is_blackbox())
        static_cast<CDB_ATOM_BLACKBOX*>(atom)->set_child_netlist(nullptr);
    m_nodes.erase(it);
    invalidate_id_index();
    if ((atom->m_heap & CDB_ATOM_NODE::HEAP_ATOM) != 0) {
        delete atom;  // still knows its netlist, whose bulk storage may hold its terms
    } else {
        atom->~CDB_ATOM_NODE();
    }
}

CDB_ATOM_NODE_RANGE<CDB_SYS_ATOM_ITERATOR> CDB_ATOM_NETLIST::nodes(CDB_TRAVERSE traversal) const {
    return {CDB_SYS_ATOM_ITERATOR(this, traversal), CDB_SYS_ATOM_ITERATOR()};
}
CDB_ATOM_NODE_RANGE<CDB_SYS_CONST_ATOM_ITERATOR> CDB_ATOM_NETLIST::cnodes(CDB_TRAVERSE traversal) const {
    return {CDB_SYS_CONST_ATOM_ITERATOR(this, traversal), CDB_SYS_CONST_ATOM_ITERATOR()};
}

size_t CDB_ATOM_NETLIST::size(CDB_TRAVERSE traversal) const {
    // The local size is stored, while the other traversals have to walk the hierarchy and count.
    if (traversal == CDB_TRAVERSE::LOCAL)
        return m_nodes.size();
    size_t n = 0;
    for (auto it = begin_node_list(traversal); it != end_node_list(); ++it)
        ++n;
    return n;
}

std::vector<CDB_ATOM_BLACKBOX*> CDB_ATOM_NETLIST::blackboxes() const {
    std::vector<CDB_ATOM_BLACKBOX*> out;
    for (CDB_ATOM_NODE* atom : m_nodes)
        if (atom->is_blackbox())
            out.push_back(static_cast<CDB_ATOM_BLACKBOX*>(atom));
    return out;
}

std::vector<CDB_ATOM_BOUNDARY_PORT*> CDB_ATOM_NETLIST::boundary_ports() const {
    std::vector<CDB_ATOM_BOUNDARY_PORT*> out;
    for (CDB_ATOM_NODE* atom : m_nodes)
        if (atom->is_boundary_port())
            out.push_back(static_cast<CDB_ATOM_BOUNDARY_PORT*>(atom));
    return out;
}

CDB_ATOM_BOUNDARY_PORT* CDB_ATOM_NETLIST::get_boundary_port_by_index(int index) const {
    return index >= 0 && static_cast<size_t>(index) < m_ports_by_index.size() ? m_ports_by_index[index]
                                                                              : nullptr;
}

CDB_ATOM_NODE* CDB_ATOM_NETLIST::get_atom_by_id(CDB_ATOM_ID id) const {
    std::lock_guard<std::mutex> lock(m_id_index->mutex);
    auto& by_id = m_id_index->by_id;
    // The index is rebuilt on the first lookup after a change, so a long run of add_node calls
    // costs no rebuild in between.
    if (!m_id_index->built) {
        by_id.clear();
        by_id.reserve(m_nodes.size());
        for (CDB_ATOM_NODE* atom : m_nodes)  // own atoms win over a child's with the same id
            by_id.emplace(atom->get_id(), atom);
        // This walk meets the own atoms again, but emplace leaves existing entries alone, so their
        // priority holds.
        for (CDB_ATOM_NODE* atom : nodes(CDB_TRAVERSE::EVERY_NODE))
            by_id.emplace(atom->get_id(), atom);
        m_id_index->built = true;
    }
    auto it = by_id.find(id);
    return it != by_id.end() ? it->second : nullptr;
}

// Compares name pointers, not text, and returns the first match in walk order. A null iname finds
// the first atom without a name.
CDB_ATOM_NODE* CDB_ATOM_NETLIST::get_atom(const HDB_INSTANCE_NAME* iname, CDB_TRAVERSE traversal) const {
    for (auto it = begin_node_list(traversal); it != end_node_list(); ++it)
        if ((*it)->get_instance_name() == iname)
            return *it;
    return nullptr;
}

// Numbers this netlist's own atoms in list order, so child netlists need their own call with the
// same counter. Atoms with ids 7 and 9 and next_id 0 become 0 and 1, the callback sees (7, 0) and
// (9, 1), and next_id ends at 2.
void CDB_ATOM_NETLIST::reindex_ids(CDB_ATOM_ID& next_id,
                                   const std::function<void(CDB_ATOM_ID, CDB_ATOM_ID)>& renamed) {
    std::vector<CDB_ATOM_ID> old_ids;
    old_ids.reserve(m_nodes.size());
    {
        std::lock_guard<std::mutex> lock(id_mutex());
        for (CDB_ATOM_NODE* atom : m_nodes) {
            old_ids.push_back(atom->m_id);
            atom->m_id = next_id++;
        }
    }
    // Ids are the index keys, so the old index is useless from here on. It is dropped before the
    // callbacks, which can then look atoms up by their new ids.
    invalidate_id_index();
    if (renamed)  // outside the lock: the callback may make atoms
        for (size_t i = 0; i < m_nodes.size(); ++i)
            renamed(old_ids[i], m_nodes[i]->m_id);
}

bool CDB_ATOM_NETLIST::get_own_all_nodes() const {
    for (const CDB_ATOM_NODE* atom : m_nodes)
        if (atom->m_parent != this)
            return false;
    return true;
}

bool CDB_ATOM_NETLIST::sanity_check(int) const {
    for (const CDB_ATOM_NODE* atom : m_nodes) {
        CDB_ASSERT(atom->m_parent == this, "atom->get_parent_netlist() == this");
        for (size_t i = 0; i < atom->m_n_iterms; ++i) {
            const CDB_ATOM_ITERM* t = atom->iterms()[i];
            if (t == nullptr)
                continue;
            CDB_ASSERT(t->m_atom == atom && t->m_slot == i, "iterm->get_atom() == atom");
            // A direct link stays within one netlist. Signals cross levels through the pairing of
            // black boxes and boundary ports, not through m_source.
            if (t->m_source != nullptr)
                CDB_ASSERT(t->m_source->m_atom->m_parent == this, "iterm source in another netlist");
        }
        for (size_t i = 0; i < atom->m_n_oterms; ++i) {
            const CDB_ATOM_OTERM* t = atom->oterms()[i];
            if (t == nullptr)
                continue;
            CDB_ASSERT(t->m_atom == atom && t->m_slot == i, "oterm->get_atom() == atom");
            const CDB_ATOM_ITERM* last = nullptr;
            size_t guard = 0;
            for (const CDB_ATOM_ITERM* f = t->m_first_fanout; f != nullptr; f = f->m_next_fanout) {
                // Checks the link from both ends: a sink on this list must name this output as its
                // source. The guard catches a list that loops back on itself.
                CDB_ASSERT(f->m_source == t, "fanout->get_source() == oterm");
                CDB_ASSERT(++guard <= 100000000, "fan-out list loops");
                last = f;
            }
            // An empty list must have a null tail as well, since cdb_connect decides by the tail
            // whether to append or to start the list.
            CDB_ASSERT(t->m_last_fanout == last, "fan-out list end");
        }
    }
    return true;
}

void CDB_ATOM_NETLIST::clear_all_flags(uint32_t flag) {
    // flag is a bit number, not a mask: 3 clears the mask 8. Numbers from 32 up are ignored
    // because shifting a 32-bit value that far is undefined.
    if (flag >= 32)
        return;
    for (CDB_ATOM_NODE* atom : m_nodes)
        atom->clear_flag(1u << flag);
}

void CDB_ATOM_NETLIST::set_chip_db_entry(CDB_CHIP_DB_ENTRY* chip) {
    for (CDB_ATOM_NODE* atom : m_nodes)
        atom->set_chip_db_entry(chip);
}

HDB_INSTANCE_NAME* CDB_ATOM_NETLIST::get_instance_name() const {
    // A name of its own takes priority over the root of the namespace, and with neither the result
    // is null.
    if (m_own_name != nullptr)
        return m_own_name;
    return m_namespace != nullptr ? m_namespace->get_root() : nullptr;
}

void CDB_ATOM_NETLIST::set_own_all_nodes(bool own) {
    CDB_ASSERT(own, "own_all_nodes");
}

const std::vector<CDB_ATOM_NETLIST::COMPILER_PLACED_REGION>& CDB_ATOM_NETLIST::get_compiler_placed_regions(
    int type) const {
    // Gives an unknown type an empty list with static lifetime, so the returned reference is valid
    // and the lookup adds no entry to the map.
    static const std::vector<COMPILER_PLACED_REGION> k_none;
    auto it = m_compiler_placed_regions.find(type);
    return it != m_compiler_placed_regions.end() ? it->second : k_none;
}

void CDB_ATOM_NETLIST::add_compiler_placed_region(int type, int key, const KTL::BBOX<2, int>& rectangle) {
    m_compiler_placed_regions[type].emplace_back(key, rectangle);
}

// ---- port lookups by name, skipped outputs and primitives ----

CDB_ATOM_ITERM* CDB_ATOM_NODE::get_input_term(KSYM port_name, int literal) const {
    const int type = dsym_string_to_input_port_type(port_name.str());
    // A negative value means the name is no known input port, which gives null just like a known
    // port that this atom lacks.
    return type < 0 ? nullptr : get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(type), literal);
}

// The trait is a list of numbers, each followed by a space, the last one too. In "3 14 " the type
// 14 is compared with "3 " and then matches "14 ".
bool CDB_ATOM_NODE::skip_output_port_type(DB_OUTPUT_PORT_TYPE type) const {
    const std::string* listed = find_trait("skipped_output_port_types");
    if (listed == nullptr)
        return false;
    // The trailing space makes whole numbers compare: type 4 gives "4 ", which does not match the
    // entry "14 ".
    const std::string wanted = std::to_string(static_cast<int>(type)) + " ";
    for (size_t at = 0; at < listed->size();) {
        const size_t end = listed->find(' ', at);
        if (end == std::string::npos)
            return false;
        if (listed->compare(at, end - at + 1, wanted) == 0)
            return true;
        at = end + 1;
    }
    return false;
}

CDB_ATOM_TYPE cdb_get_atom_type(DEV_FAMILY_ENUM, int basic_type, bool) {
    return basic_type == 31 ? CDB_ATOM_TYPE_FF_PRIMITIVE : CDB_ATOM_TYPE_NONE;
}

const CDB_ATOM_NODE* CDB_ATOM_FACTORY_SINGLETON_POOL::get_atom(int physical_implementation,
                                                               CDB_ATOM_TYPE type) {
    static std::mutex lock;
    static std::map<std::pair<int, int>, std::unique_ptr<CDB_ATOM_NODE>> pool;
    // Rejecting unknown types before touching the map keeps empty entries out of the pool.
    if (CDB_ATOM_FACTORY::basic_type_of(type) == CDB_ATOM_BASIC_TYPE_NONE)
        return nullptr;
    const std::lock_guard<std::mutex> guard(lock);
    // operator[] adds a null entry for a new key, which the next test fills. The prototype is
    // shared by later callers with the same pair and stays owned by the pool, so callers must not
    // delete it.
    std::unique_ptr<CDB_ATOM_NODE>& atom = pool[{physical_implementation, static_cast<int>(type)}];
    if (atom == nullptr) {
        // Prototypes take no id from the design's id space.
        const CDB_ATOM_ID next = CDB_ATOM_NODE::s_next_id;
        atom.reset(CDB_ATOM_FACTORY::create_node(type));
        CDB_ATOM_NODE::s_next_id = next;
        atom->set_physical_implementation(physical_implementation);
    }
    return atom.get();
}
