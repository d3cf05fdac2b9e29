// bitbridge's entry: the compiler proxy over the compiled design, project and device loading.
#pragma once

#include <string>

#include "core_kgl.h"
#include "devstore_dev.h"
#include "devstore_dygr.h"

class CDB_ATOM_NETLIST;
class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;
class CDB_CHIP_DB_ENTRY;

// The names the bridge gives atoms, pins and nets.
class BSGI_ATOM_NAME_PROXY {
  public:
    virtual ~BSGI_ATOM_NAME_PROXY();
    virtual std::string get_atom_name(const CDB_ATOM_NODE* atom) const = 0;
    virtual std::string get_pin_name(const CDB_ATOM_NODE* atom) const = 0;
    virtual std::string get_oterm_name(const CDB_ATOM_OTERM* oterm) const = 0;
    // The primitive name of the atom's WYSIWYG type in the compiler proxy's internal family.
    virtual std::string get_atom_type_name(const CDB_ATOM_NODE* atom) const;
};

// The one process-wide view of the compiled design; bsgi_init_project makes it, bsgi_unload_project
// deletes it.
class BSGI_COMPILER_PROXY {
  public:
    virtual ~BSGI_COMPILER_PROXY();
    virtual DEV_FAMILY_ENUM get_internal_family_enum() = 0;
    virtual DEV_FAMILY_ENUM get_base_family_enum() = 0;
    virtual BSGI_ATOM_NAME_PROXY* get_atom_name_proxy() = 0;
    virtual std::string get_user_location_string(const CDB_ATOM_NODE* atom);
    virtual CDB_CHIP_DB_ENTRY* get_chip_db_entry() = 0;
    virtual std::string get_design_name() = 0;
    virtual CDB_ATOM_NETLIST* get_atom_netlist();
    virtual const KGL::FOREST<int, int>& get_re_network(DYGR_GRAPH_TYPE type);
    virtual bool is_pintable_optional() const;
    virtual bool is_udm_based_device() const;
    virtual bool is_virtual_pin(const CDB_ATOM_NODE* atom);
    virtual bool bcm_data_available();
    virtual bool is_korvane_generated_pin(const CDB_ATOM_NODE* atom);

    // The proxy; internal error without one.
    static BSGI_COMPILER_PROXY* get_instance();
    static BSGI_COMPILER_PROXY* s_instance;

  protected:
    BSGI_COMPILER_PROXY();
    BSGI_COMPILER_PROXY(const BSGI_COMPILER_PROXY&) = delete;
    BSGI_COMPILER_PROXY& operator=(const BSGI_COMPILER_PROXY&) = delete;

  private:
    bool no() const { return false; }
};

// Creates the compiler proxy over the compiled design of the open project.
void bsgi_init_project();
// Makes the named part the current device and creates its configuration-bit chip.
void bsgi_load_device(const char* part);
// Deletes the compiler proxy.
void bsgi_unload_project();
// Why the import cannot name the design's pins after the device's pads: the first I/O pad atom that is
// unplaced, or that sits where the device has no pad (a UIB pad aside) while the device's pin table is
// not optional, is named. "" when every pin can be named, or without configuration-bit data.
std::string bsgi_pin_pad_refusal();
