// The two kinds of state: a partition's (native) and the design flat block's. Each owns a basic
// design-database state for its whole life and serves only the models that exist for its kind.
#pragma once

#include "khd_state_sys.h"
#include "store_kdb.h"

class KHD_NATIVE_STATE final : public KHD_STATE {
  public:
    KHD_NATIVE_STATE();
    ~KHD_NATIVE_STATE() override;
    KHD_NATIVE_STATE(const KHD_NATIVE_STATE&) = delete;
    KHD_NATIVE_STATE& operator=(const KHD_NATIVE_STATE&) = delete;

    KDB_STATE* get_kdb_state() const override { return m_kdb_state; }
    const HDB_NAMESPACE& get_hdb() const override;
    HDB_NAMESPACE& get_hdb() override;
    bool has_hdb() const override;
    const CDB_ATOM_NETLIST& get_netlist() const override;
    CDB_ATOM_NETLIST& get_netlist() override;
    bool has_netlist() const override;
    const CDB_ROUTING_MODEL& get_routing() const override;
    CDB_ROUTING_MODEL& get_routing() override;
    bool has_routing() const override;
    // Not served for partitions.
    const CDB_CHIP_DB_ENTRY& get_chip_db() const override;
    CDB_CHIP_DB_ENTRY& get_chip_db() override;
    bool has_chip_db() const override;

  private:
    KDB_STATE* m_kdb_state;
};

class KHD_FLAT_STATE final : public KHD_STATE {
  public:
    KHD_FLAT_STATE();
    ~KHD_FLAT_STATE() override;
    KHD_FLAT_STATE(const KHD_FLAT_STATE&) = delete;
    KHD_FLAT_STATE& operator=(const KHD_FLAT_STATE&) = delete;

    KDB_STATE* get_kdb_state() const override { return m_kdb_state; }
    const HDB_NAMESPACE& get_hdb() const override;
    HDB_NAMESPACE& get_hdb() override;
    bool has_hdb() const override;
    // Netlist and routing are not served for the flat block.
    const CDB_ATOM_NETLIST& get_netlist() const override;
    CDB_ATOM_NETLIST& get_netlist() override;
    bool has_netlist() const override;
    const CDB_ROUTING_MODEL& get_routing() const override;
    CDB_ROUTING_MODEL& get_routing() override;
    bool has_routing() const override;
    const CDB_CHIP_DB_ENTRY& get_chip_db() const override;
    CDB_CHIP_DB_ENTRY& get_chip_db() override;
    bool has_chip_db() const override;

  private:
    KDB_STATE* m_kdb_state;
};
