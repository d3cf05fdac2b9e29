/*
 * Finds the wire LUT next to a boundary port of a PR partition, and tells from a LUT alone whether
 * it serves an input or an output port. WIRELUT_INFO does its whole search in the constructor; the
 * accessors hand out the stored results and raise an internal error if there are none. The two
 * predicates work the other way round, from the marked LUT to the neighbouring port. The
 * constructor first asks UTILS::has_global_source, while the port checks in UTILS build
 * WIRELUT_INFO objects, so has_global_source must not build one itself or the two would recurse.
 */
#include "kpr_wireluts_sys.h"

#include "core_msg.h"
#include "kpr_msg.h"
#include "kpr_utils_sys.h"
#include "store_cut.h"

namespace {

// The accessors report their errors under this unit name, the constructor under KV_UNIT_PATH.
constexpr const char* k_header_unit = "h/kpr_wireluts_sys";

// The bit is read only where it is legal for the node; other nodes count as unmarked.
bool is_marked_wirelut(const CDB_ATOM_NODE& node) {
    return node.bit_is_legal(CDB_ATOM_BIT_PR_WIRE_LUT) && node.test_bit(CDB_ATOM_BIT_PR_WIRE_LUT);
}

}  // namespace

namespace KPR::WIRELUTS {

// The side and direction select one of four cases. The wire LUT is the neighbour on the chosen
// side, and the annotated port is the term on the opposite side. For an input port with its LUT in
// the child, the LUT is the fan-out of the port's output term, and the annotated port is the
// parent's input term.
WIRELUT_INFO::WIRELUT_INFO(const CDB_ATOM_BOUNDARY_PORT& port, bool wirelut_in_parent_partition)
    : m_wirelut_expected(true),
      m_annotated_port_is_iterm(false),
      m_annotated_atom(nullptr),
      m_wirelut(nullptr) {
    const std::string path = port.get_hpath();
    if (port.is_input() && port.is_output())
        MSG_INTERNAL_ERROR::report_varg("KPR", KV_UNIT_PATH, __LINE__,
                                        "Bidir BP %s not allowed in PR partition", path.c_str());
    const char* direction = "Output";
    if (port.is_input()) {
        m_wirelut_expected = !UTILS::has_global_source(&port);
        direction = "Non-global input";
    }
    // Global inputs stop here with null pointers, which is what makes the accessors raise their
    // errors.
    if (!m_wirelut_expected)
        return;

    if (port.is_input() && !wirelut_in_parent_partition) {
        CDB_ATOM_OTERM* oterm_to_wl = port.get_data_oterm();
        // Rejects only several fan-outs; a term with none passes and is caught by the check at the
        // end, as m_wirelut stays null.
        if (!(oterm_to_wl && !oterm_to_wl->has_fanout_greater_than(1, CDB_TRAVERSE::LOCAL)))
            MSG_INTERNAL_ERROR::report(
                "oterm_to_wl && !oterm_to_wl->has_fanout_greater_than(1, CDB_TRAVERSE::LOCAL)", "KPR",
                KV_UNIT_PATH, __LINE__);
        if (CDB_ATOM_ITERM* fanout = oterm_to_wl->get_first_fanout(CDB_TRAVERSE::LOCAL))
            m_wirelut = fanout->get_atom();
        m_annotated_atom = &port;
        m_annotated_port = CDB_ATOM_PORT_BASE<0>(cdb_hier_get_equivalent_iterm(oterm_to_wl));
    } else if (port.is_input()) {
        CDB_ATOM_ITERM* iterm_to_wl = cdb_hier_get_equivalent_iterm(port.get_data_oterm());
        if (!iterm_to_wl)
            MSG_INTERNAL_ERROR::report("iterm_to_wl", "KPR", KV_UNIT_PATH, __LINE__);
        if (CDB_ATOM_OTERM* source = iterm_to_wl->get_source(CDB_TRAVERSE::LOCAL))
            m_wirelut = source->get_atom();
        m_annotated_atom = iterm_to_wl->get_atom();
        m_annotated_port = CDB_ATOM_PORT_BASE<0>(port.get_data_oterm());
    } else if (!wirelut_in_parent_partition) {
        CDB_ATOM_ITERM* iterm_to_wl = port.get_data_iterm();
        if (!iterm_to_wl)
            MSG_INTERNAL_ERROR::report("iterm_to_wl", "KPR", KV_UNIT_PATH, __LINE__);
        if (CDB_ATOM_OTERM* source = iterm_to_wl->get_source(CDB_TRAVERSE::LOCAL))
            m_wirelut = source->get_atom();
        m_annotated_atom = &port;
        m_annotated_port = CDB_ATOM_PORT_BASE<0>(cdb_hier_get_equivalent_oterm(iterm_to_wl));
    } else {
        CDB_ATOM_OTERM* oterm_to_wl = cdb_hier_get_equivalent_oterm(port.get_data_iterm());
        if (!(oterm_to_wl && !oterm_to_wl->has_fanout_greater_than(1, CDB_TRAVERSE::LOCAL)))
            MSG_INTERNAL_ERROR::report(
                "oterm_to_wl && !oterm_to_wl->has_fanout_greater_than(1, CDB_TRAVERSE::LOCAL)", "KPR",
                KV_UNIT_PATH, __LINE__);
        if (CDB_ATOM_ITERM* fanout = oterm_to_wl->get_first_fanout(CDB_TRAVERSE::LOCAL))
            m_wirelut = fanout->get_atom();
        m_annotated_atom = oterm_to_wl->get_atom();
        m_annotated_port = CDB_ATOM_PORT_BASE<0>(port.get_data_iterm());
    }
    m_annotated_port_is_iterm = m_annotated_port.is_iterm();

    // Common end of all four cases: once construction succeeds, an expected wire LUT is never
    // null. Only the node type is tested, not the PR mark.
    if (m_wirelut == nullptr || m_wirelut->get_node_type() != CDB_ATOM_BASIC_TYPE_LCELL_COMB)
        MSG_INTERNAL_ERROR::report_varg("KPR", KV_UNIT_PATH, __LINE__,
                                        "%s PR BP %s is missing its wirelut_candidate", direction,
                                        path.c_str());
}

CDB_ATOM_NODE& WIRELUT_INFO::get_wirelut() const {
    if (!m_wirelut)
        MSG_INTERNAL_ERROR::report("m_wirelut", "KPR", k_header_unit, __LINE__);
    return *m_wirelut;
}

const CDB_ATOM_NODE& WIRELUT_INFO::get_annotated_atom() const {
    if (!m_annotated_atom)
        MSG_INTERNAL_ERROR::report("m_annotated_atom", "KPR", k_header_unit, __LINE__);
    return *m_annotated_atom;
}

CDB_ATOM_PORT_BASE<0> WIRELUT_INFO::get_annotated_port() const {
    if (!m_wirelut_expected)
        MSG_INTERNAL_ERROR::report("m_wirelut_expected", "KPR", k_header_unit, __LINE__);
    return m_annotated_port;
}

bool WIRELUT_INFO::is_annotated_port_an_iterm() const {
    if (!m_wirelut_expected)
        MSG_INTERNAL_ERROR::report("m_wirelut_expected", "KPR", k_header_unit, __LINE__);
    return m_annotated_port_is_iterm;
}

// True for a marked LUT whose input is driven locally by a boundary port. A marked LUT between an
// input port and an output port satisfies this and is_pr_output_wirelut alike.
bool is_pr_input_wirelut(const CDB_ATOM_NODE* node) {
    if (node == nullptr || !is_marked_wirelut(*node))
        return false;
    CDB_ATOM_ITERM* iterm = CUT_LCELL_UTIL::get_wire_lut_iterm(node);
    if (iterm == nullptr) {
        KPR::trace(4, "Cannot find wirelut iterm of node %s, just pick the first iterm it has.",
                   node->get_hpath().c_str());
        auto first = node->begin_iterm();
        iterm = first != node->end_iterm() ? *first : nullptr;
    }
    CDB_ATOM_OTERM* source = iterm ? iterm->get_source(CDB_TRAVERSE::LOCAL) : nullptr;
    if (source == nullptr || !source->get_atom()->is_boundary_port())
        return false;
    KPR::trace(4, "Node %s is an input wirelut", node->get_hpath().c_str());
    return true;
}

bool is_pr_output_wirelut(const CDB_ATOM_NODE* node) {
    if (node == nullptr || !is_marked_wirelut(*node))
        return false;
    // Only the first fan-out of the first output term is examined.
    auto first = node->begin_oterm();
    CDB_ATOM_ITERM* fanout =
        first != node->end_oterm() ? (*first)->get_first_fanout(CDB_TRAVERSE::LOCAL) : nullptr;
    if (fanout == nullptr || !fanout->get_atom()->is_boundary_port())
        return false;
    KPR::trace(4, "Node %s is an output wirelut", node->get_hpath().c_str());
    return true;
}

}  // namespace KPR::WIRELUTS
