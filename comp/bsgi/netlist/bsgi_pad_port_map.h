// The pin port map of a term connected to an I/O pad atom: the term has no block-level port map of its
// own and reaches the device pin through a port of the pad's block, found from the device's pin table.
#pragma once

#include <string>

class BSG_NODE;
class BSG_PORT;
class BSG_RECIPE;
class CDB_ATOM_ITERM;
class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;
class DEV_PAD;

class BSGI_PAD_PORT_MAP {
  public:
    // The atom of the term's source when it is an I/O pad. The term must have a source.
    explicit BSGI_PAD_PORT_MAP(const CDB_ATOM_ITERM* iterm);
    // The atom of the term's last fan-out that is an I/O pad; a term driving a pad must drive it
    // alone. The term must have a fan-out.
    explicit BSGI_PAD_PORT_MAP(const CDB_ATOM_OTERM* oterm);
    virtual ~BSGI_PAD_PORT_MAP() = default;

    bool has_pad_atom() const { return m_pad_atom != nullptr; }
    // Callers generate no pin mapping for a UIB pad.
    bool is_uib_pad() const;
    // Appends one BSG_PIN_PORT_MAP_OP from the atom-side source port to the pad's port of the block node.
    void generate(BSG_RECIPE* recipe, BSG_PORT* source, BSG_NODE* block) const;
    // The pin port name of a transceiver pad: "tx_"/"rx_", "p"/"n", "_ch<channel>", or for a reference
    // clock "refclk_in", "p"/"n", "_b"/"_t".
    static std::string get_hssi_port_name(const DEV_PAD* pad);

  private:
    const CDB_ATOM_NODE* m_pad_atom = nullptr;
};
