// A small routed design for the routing-information dumper: a device made current with a die built in
// code, a configuration-bit manager and bundle with the port maps, a chip entry with its three networks
// and an atom netlist with instance names.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "asm_entries_sys.h"
#include "core_gen.h"
#include "devstore_dbcm.h"
#include "devstore_dmgr.h"
#include "devstore_dygr.h"
#include "devstore_dygr_kdl.h"
#include "dump/asm_asmre_dumper.h"
#include "store_cdb_atom.h"
#include "store_cdb_mgr.h"
#include "store_hdb.h"
#include "store_u2b2_cdb.h"
#include "testkit.h"

namespace asm_asmre_fixture {

constexpr auto k_lab = static_cast<DEV_ELEMENT_ENUM>(226);
constexpr auto k_lab_port = static_cast<DEV_ELEMENT_ENUM>(282);
constexpr auto k_wire = static_cast<DEV_ELEMENT_ENUM>(283);
constexpr auto k_bus = static_cast<DEV_ELEMENT_ENUM>(45);

// An accessor that answers the bits it was given and a set row length.
class BIT_ACCESSOR : public KASM_ACCESSOR_PROXY {
  public:
    void select_device(DEV_DEVICE_ENUM, DEV_PART_ENUM) override {}
    bool get_bit_value(unsigned address, unsigned&) override { return set_bits.count(address) != 0; }
    unsigned get_row_length(unsigned) override { return row_length; }
    std::set<unsigned> set_bits;
    unsigned row_length = 100;
};

class ASMRE_TEST : public testing::Test {
  protected:
    explicit ASMRE_TEST(int part = 3) : m_part(static_cast<DEV_PART_ENUM>(part)) {}

    void SetUp() override {
        gen_set_fixed_date_and_time("Wed Dec 16 00:00:00 2026");
        ASSERT_TRUE(DMGR_UTILITY::create_device(m_part));
        m_dir = std::filesystem::temp_directory_path() /
                ("asmre_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
        m_manager = DBCM_DB_MANAGER::create_instance("asmre_test");
        m_dbcm_chip = m_manager->create_chip(m_part);
        DBCM_BUNDLE_SINGLETON::create_instance(new DBCM_BUNDLE(m_dbcm_chip, nullptr, &m_port_maps));
        m_ns = HDB_NAMESPACE::create("work", "top");
        m_entry = std::make_unique<CDB_CHIP_DB_ENTRY>();
        m_entry->set_part_enum(m_part);
        m_netlist = std::make_unique<CDB_ATOM_NETLIST>();
        m_builder = std::make_unique<DYGR_DIE_BUILDER>(8, 8);
        accessor = new BIT_ACCESSOR();
        set_and_get_asm_kasm_accessor(accessor, true);
    }

    void TearDown() override {
        set_and_get_asm_kasm_accessor(nullptr, true);
        DYGR_KDL::EMULATOR::install_for_test(nullptr);
        DYGR_KDL_TRANSLATOR::install_for_test(nullptr);
        DBCM_BUNDLE_SINGLETON::destroy_instance();
        DBCM_DB_MANAGER::set_instance_for_khd(nullptr);
        for (int kind : {4, 6, 8})
            DEV_BASIC_INFO::set_string_data_for_test(m_part, kind, "");
        m_netlist.reset();
        DMGR_UTILITY::destroy_device();
        gen_set_fixed_date_and_time("");
        std::filesystem::remove_all(m_dir);
    }

    DYGR_DIE_INFO* die() { return DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info(); }
    void install_die() { m_builder->install(*die()); }

    // A placed atom of the type at the site, named by the path (its output terms too).
    CDB_ATOM_NODE* add_atom(CDB_ATOM_TYPE type, const std::string& name, unsigned site,
                            CDB_ATOM_NETLIST* netlist = nullptr) {
        CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(type);
        atom->set_instance_name(m_ns->create_instance_name_from_path(name));
        for (auto it = atom->begin_oterm(); it != atom->end_oterm(); ++it)
            (*it)->set_instance_name(atom->get_instance_name());
        atom->set_location(k_lab, site);
        (netlist != nullptr ? netlist : m_netlist.get())->add_node(atom);
        return atom;
    }

    // A LAB block at (x, y) with an input port "i<t>.0" per input type and an output port "o0.0",
    // known to the configuration bits as instance "lab_<x>_<y>"; its site index.
    unsigned add_lab(int x, int y) {
        m_builder->add_site(k_lab, x, y);
        const unsigned site = m_sites++;
        const std::string name = "lab_" + std::to_string(x) + "_" + std::to_string(y);
        for (DBCM_DEVICE* device : {m_dbcm_chip->get_device(), bundle_device()}) {
            const DBCM_TREE::NODE node = device->edit_tree().add_node(DBCM_TREE::ROOT, "LAB", name, name);
            device->add_intent_instance(name, "LAB", x, y, 0, false, node);
            for (const char* port : {"i0.0", "i1.0", "i40.0", "o0.0", "o5.0"})
                device->add_port(name, port, node);
        }
        return site;
    }
    DBCM_DEVICE* bundle_device() {
        return const_cast<DBCM_DEVICE*>(DBCM_BUNDLE_SINGLETON::get_bundle()->get_device());
    }
    // The port-map entry of a term: the LAB port of the same name at (x, y).
    template <class TERM>
    void map_term(const TERM* term, int x, int y) {
        const U2B2_LOGICAL_PORT key = U2B2_LOGICAL_PORT_FACTORY::create(term);
        std::string text = m_port_maps.get(U2B2_PORT_MAP_TYPE_ROUTING, key);
        text += (text.empty() ? "" : " ") + std::string("LAB_X") + std::to_string(x) + "_Y" +
                std::to_string(y) + "_N0." + key.second;
        m_port_maps.set(U2B2_PORT_MAP_TYPE_ROUTING, key, text);
    }

    std::unique_ptr<ASM_ASMRE_DUMPER> make_dumper(int device_handle = 7) {
        testing::internal::CaptureStdout();
        auto dumper = std::make_unique<ASM_ASMRE_DUMPER>(m_entry.get(), device_handle);
        dumper->set_output_location(FIO_PATH((m_dir / "chip").string()), FIO_PATH(""));
        testing::internal::GetCapturedStdout();
        return dumper;
    }
    // Dumps with the modes and returns the file's text.
    std::string dump_text(ASM_ASMRE_DUMPER& dumper, int bits_mode = 0, int format = 0) {
        dumper.set_mode(bits_mode, format);
        dumper.dump(m_netlist.get());
        dumper.flush_stream();
        std::ifstream in(dumper.get_dump_path().fullpath());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The body: the text after the header's closing empty line.
    static std::string body_of(const std::string& text) {
        const size_t end = text.find("\n\n");
        return end == std::string::npos ? text : text.substr(end + 2);
    }

    DEV_PART_ENUM m_part;
    std::filesystem::path m_dir;
    DBCM_DB_MANAGER* m_manager = nullptr;
    DBCM_CHIP* m_dbcm_chip = nullptr;
    U2B2_PORT_MAP_DB m_port_maps;
    std::unique_ptr<HDB_NAMESPACE> m_ns;
    std::unique_ptr<CDB_CHIP_DB_ENTRY> m_entry;
    std::vector<std::unique_ptr<CDB_ATOM_NETLIST>> m_children;  // black boxes' netlists, after m_netlist
    std::unique_ptr<CDB_ATOM_NETLIST> m_netlist;
    std::unique_ptr<DYGR_DIE_BUILDER> m_builder;
    unsigned m_sites = 0;
    BIT_ACCESSOR* accessor = nullptr;
};

}  // namespace asm_asmre_fixture
