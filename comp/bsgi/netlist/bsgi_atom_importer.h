// The import of the compiled atom netlist into the bitstream generator's netlist: one node per atom
// (a pin per I/O pad) with its parameters, ports, nets and properties.
#pragma once

#include <string>
#include <unordered_map>

#include "cmp_bsg.h"
#include "core_ksym.h"
#include "store_cdb_atom.h"

class CUT_ATOM_PARAMETER;

// The atom's parameters as name/value texts of the bitstream generator, and a RAM's initial content as
// "mem_init<k>" parameters of at most 512 hexadecimal characters each, "mem_init0" the last.
class BSGI_CDB_ATOM_PARAMETER_IMPORTER {
  public:
    virtual ~BSGI_CDB_ATOM_PARAMETER_IMPORTER() = default;

    void import_parameters(BSG_NODE* node, CDB_ATOM_NODE* atom);

    // "%d" of the integer.
    virtual std::string& format_integer(std::string& out, const CUT_ATOM_PARAMETER& param);
    // The text in double quotes, all in lower case.
    virtual std::string& format_string(std::string& out, const CUT_ATOM_PARAMETER& param);
    // "<bits>'b<text>".
    virtual std::string& format_bit_vector(std::string& out, const CUT_ATOM_PARAMETER& param);
    // As a string.
    virtual std::string& format_enum(std::string& out, const CUT_ATOM_PARAMETER& param);
    // "<4 x digits>'h<text>", the digits as written.
    virtual std::string& format_hex_string(std::string& out, const CUT_ATOM_PARAMETER& param);
    // Boolean parameters cannot be imported: always an internal error.
    virtual std::string& format_bool(std::string& out, const CUT_ATOM_PARAMETER& param);
    // The initial content of the RAM atom as hexadecimal text; false (out untouched) when neither port
    // is initialised.
    virtual bool get_ram_content(CDB_ATOM_NODE* ram_atom, std::string& out);
};

class BSGI_CDB_ATOM_IMPORTER {
  public:
    explicit BSGI_CDB_ATOM_IMPORTER(BSG_NETLIST* netlist) : m_netlist(netlist) {}
    virtual ~BSGI_CDB_ATOM_IMPORTER() = default;

    void import_netlist(CDB_ATOM_NETLIST* atom_netlist);
    // Pins, virtual pins and the atoms next to pins only, without fix-ups.
    void import_netlist_routing(CDB_ATOM_NETLIST* atom_netlist);
    // One atom with the fix-ups of its kind; with connect false no net is joined.
    void import_atom(CDB_ATOM_NODE* atom, bool connect);
    // The atom's node, made with its parameters, ports and properties unless one of its name exists
    // (which is returned untouched).
    BSG_NETLIST::CREATE_NODE_RETURN_VALUE create_node(CDB_ATOM_NODE* atom, bool connect, bool routing);
    void import_ports(BSG_NODE* node, CDB_ATOM_NODE* atom, bool connect, bool routing);
    void import_input_ports(BSG_NODE* node, CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE type, int bit_count,
                            bool connect, bool routing);
    void import_output_ports(BSG_NODE* node, CDB_ATOM_NODE* atom, DB_OUTPUT_PORT_TYPE type, int bit_count,
                             bool connect);
    void import_properties(BSG_NODE* node, CDB_ATOM_NODE* atom);
    void import_pin(CDB_ATOM_NODE* atom);

  private:
    // The name of the net the output term drives, built once per term.
    const std::string& net_name(const CDB_ATOM_OTERM* oterm);
    // The name of the net a driven input term is on: its source's, across hierarchy boundaries.
    const std::string& source_net_name(const CDB_ATOM_ITERM* term);
    // A port type's port name in lower case (and an input type's symbol), worked out once per type.
    struct INPUT_TYPE {
        std::string name;
        KSYM symbol;
    };
    const INPUT_TYPE& input_type(DB_INPUT_PORT_TYPE type);
    const std::string& output_port_name(DB_OUTPUT_PORT_TYPE type);

    BSG_NETLIST* m_netlist;
    std::unordered_map<const CDB_ATOM_OTERM*, std::string> m_net_names;
    std::unordered_map<int, INPUT_TYPE> m_input_types;
    std::unordered_map<int, std::string> m_output_names;
};
