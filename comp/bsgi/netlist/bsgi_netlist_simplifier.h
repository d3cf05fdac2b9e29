// The netlist simplifier over one bitstream-generator netlist (not owned); its switches are read when
// it is made.
#pragma once

class BSG_NETLIST;
class BSG_NODE;

class BSGI_NETLIST_SIMPLIFIER {
  public:
    explicit BSGI_NETLIST_SIMPLIFIER(BSG_NETLIST* netlist);
    virtual ~BSGI_NETLIST_SIMPLIFIER();
    BSGI_NETLIST_SIMPLIFIER(const BSGI_NETLIST_SIMPLIFIER&) = delete;
    BSGI_NETLIST_SIMPLIFIER& operator=(const BSGI_NETLIST_SIMPLIFIER&) = delete;

    // The node rules over a copy of the node list, then the removal of generated pins.
    void run();

  private:
    void simplify_nodes();
    void convert_virtual_pin(BSG_NODE* node);
    void report_unconnected_inputs(const BSG_NODE* node) const;
    // True when the node was deleted.
    bool delete_created_ground(const BSG_NODE* node);
    void bypass(BSG_NODE* node, const char* input_port, const char* output_port);
    void remove_generated_pins();

    BSG_NETLIST* m_netlist;
    bool m_report_unconnected_inputs;
    bool m_remove_tied_off_io_buffers;
};
