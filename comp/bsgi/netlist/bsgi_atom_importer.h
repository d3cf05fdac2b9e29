// The import of the compiled atom netlist into the bitstream generator's netlist: one node per atom
// (a pin per I/O pad) with its ports, nets and properties.
#pragma once

#include "cmp_bsg.h"

class CDB_ATOM_NETLIST;
class CDB_ATOM_NODE;

class BSGI_CDB_ATOM_IMPORTER {
  public:
    explicit BSGI_CDB_ATOM_IMPORTER(BSG_NETLIST* netlist) : m_netlist(netlist) {}
    virtual ~BSGI_CDB_ATOM_IMPORTER() = default;

    void import_netlist(CDB_ATOM_NETLIST* atom_netlist);
    // Pins, virtual pins and the atoms next to pins only.
    void import_netlist_routing(CDB_ATOM_NETLIST* atom_netlist);
    // One atom; with connect false no net is joined.
    void import_atom(CDB_ATOM_NODE* atom, bool connect);
    // The atom's node, made with its ports and properties unless it exists.
    BSG_NETLIST::CREATE_NODE_RETURN_VALUE create_node(CDB_ATOM_NODE* atom, bool connect, bool routing);
    void import_ports(BSG_NODE* node, CDB_ATOM_NODE* atom, bool connect);
    void import_properties(BSG_NODE* node, CDB_ATOM_NODE* atom);
    void import_pin(CDB_ATOM_NODE* atom);

  private:
    BSG_NETLIST* m_netlist;
};
