// The compiler proxy's implementation over the chip entry of the compiled design, its atom name proxy,
// and the device proxy over the device current at its first use.
#pragma once

#include <memory>
#include <string>

#include "bsgi_compiler_proxy_sys.h"
#include "netlist/bsgi_dygr_proxy.h"

class CUT_ATOM_IO;
class DEV_DEVICE;
class DEV_DIE_INFO;
class DEV_PAD;

class BSGI_ATOM_HDB_NAME_PROXY : public BSGI_ATOM_NAME_PROXY {
  public:
    // The atom's full hierarchical path: its node's name.
    std::string get_atom_name(const CDB_ATOM_NODE* atom) const override;
    // The short path of the atom's instance name.
    std::string get_pin_name(const CDB_ATOM_NODE* atom) const override;
    // The output term's hierarchical path: the name of the net it drives.
    std::string get_oterm_name(const CDB_ATOM_OTERM* oterm) const override;
};

class BSGI_COMPILER_PROXY_IMPL : public BSGI_COMPILER_PROXY {
  public:
    explicit BSGI_COMPILER_PROXY_IMPL(CDB_CHIP_DB_ENTRY* chip);
    ~BSGI_COMPILER_PROXY_IMPL() override;

    DEV_FAMILY_ENUM get_internal_family_enum() override;
    DEV_FAMILY_ENUM get_base_family_enum() override;
    BSGI_ATOM_NAME_PROXY* get_atom_name_proxy() override { return &m_name_proxy; }
    std::string get_user_location_string(const CDB_ATOM_NODE* atom) override;
    CDB_CHIP_DB_ENTRY* get_chip_db_entry() override { return m_chip; }
    std::string get_design_name() override;
    CDB_ATOM_NETLIST* get_atom_netlist() override;
    const KGL::FOREST<int, int>& get_re_network(DYGR_GRAPH_TYPE type) override;
    bool is_pintable_optional() const override { return m_pintable_optional; }
    bool is_udm_based_device() const override { return m_udm_based_device; }
    bool is_virtual_pin(const CDB_ATOM_NODE* atom) override;
    bool bcm_data_available() override;
    bool is_korvane_generated_pin(const CDB_ATOM_NODE* atom) override;

  private:
    CDB_CHIP_DB_ENTRY* m_chip;
    BSGI_ATOM_HDB_NAME_PROXY m_name_proxy;
    CUT_ATOM_IO* m_atom_io = nullptr;
    bool m_pintable_optional = false;
    bool m_udm_based_device = false;
};

class BSGI_DEV_PROXY {
  public:
    // The proxy of the device current at the first call; internal error "!init" when called again
    // while it is being built.
    static BSGI_DEV_PROXY& get_instance();
    ~BSGI_DEV_PROXY();
    BSGI_DEV_PROXY(const BSGI_DEV_PROXY&) = delete;
    BSGI_DEV_PROXY& operator=(const BSGI_DEV_PROXY&) = delete;

    BSGI_DYGR_PLACEMENT_PROXY* get_placement_proxy() const { return m_placement_proxy; }
    BSGI_DYGR_ROUTE_PROXY* get_route_proxy() const { return m_route_proxy; }
    BSGI_RE_PORTMAP_CACHE* get_re_portmap_cache() const { return m_re_portmap_cache; }
    DEV_DEVICE* get_dev_device() const { return m_dev_device; }

    // dstr_get_debug_string of the device's enum.
    std::string get_device_name() const;
    int get_part_enum() const;
    // The pad at the I/O pad atom's location; null when the device has none there.
    const DEV_PAD* get_pad_of_atom(const CDB_ATOM_NODE* atom) const;

  private:
    BSGI_DEV_PROXY();
    BSGI_DYGR_PLACEMENT_PROXY* m_placement_proxy = nullptr;
    BSGI_DYGR_ROUTE_PROXY* m_route_proxy = nullptr;
    BSGI_RE_PORTMAP_CACHE* m_re_portmap_cache = nullptr;
    DEV_DEVICE* m_dev_device = nullptr;
};

// The die information of the current device.
DEV_DIE_INFO* bsgi_get_current_die_info();
