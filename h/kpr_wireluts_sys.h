// Wire LUTs at the boundary of recompilable partitions: the LUT atom every crossing signal passes
// through, placed on the child side of the boundary port (inputs fed by a global network go without).
#pragma once

#include "store_cdb_atom.h"

namespace KPR::WIRELUTS {

// Where the wire LUT of one boundary port is expected. The annotated atom lies on the wire LUT's
// side of the boundary (the port itself, or the black box in the parent), the annotated port on
// the other side. Owns nothing.
class WIRELUT_INFO {
  public:
    WIRELUT_INFO(const CDB_ATOM_BOUNDARY_PORT& port, bool wirelut_in_parent_partition);
    WIRELUT_INFO(const WIRELUT_INFO&) = default;
    WIRELUT_INFO(WIRELUT_INFO&&) = default;
    WIRELUT_INFO& operator=(const WIRELUT_INFO&) = default;
    WIRELUT_INFO& operator=(WIRELUT_INFO&&) = default;

    bool is_wirelut_expected() const { return m_wirelut_expected; }
    CDB_ATOM_NODE& get_wirelut() const;
    const CDB_ATOM_NODE& get_annotated_atom() const;
    CDB_ATOM_PORT_BASE<0> get_annotated_port() const;
    bool is_annotated_port_an_iterm() const;

  private:
    bool m_wirelut_expected;
    bool m_annotated_port_is_iterm;
    CDB_ATOM_PORT_BASE<0> m_annotated_port;
    const CDB_ATOM_NODE* m_annotated_atom;
    CDB_ATOM_NODE* m_wirelut;
};

// A marked wire LUT fed by a boundary port.
bool is_pr_input_wirelut(const CDB_ATOM_NODE* node);
// A marked wire LUT feeding a boundary port.
bool is_pr_output_wirelut(const CDB_ATOM_NODE* node);

}  // namespace KPR::WIRELUTS
