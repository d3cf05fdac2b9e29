#include "sample_design.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

#include "atom_atmx.h"
#include "atom_cga.h"
#include "core_big.h"
#include "core_fio.h"
#include "core_ksym.h"
#include "devstore_dbcm.h"
#include "devstore_dmgr.h"
#include "devstore_dstr.h"
#include "devstore_dygr.h"
#include "khd_kdb_pdb_model_sys.h"
#include "placer_fdrgn.h"
#include "sample_logdb.h"
#include "store_acf.h"
#include "store_cdb_atom_definition.h"
#include "store_cdb_constraints.h"
#include "store_cdb_mgr.h"
#include "store_cdb_re.h"
#include "store_cut.h"
#include "store_hdb.h"
#include "store_kdb.h"
#include "store_u2b2_cdb.h"
#include "sysrt_flow_util.h"
#include "sysrt_pjc.h"

namespace {

namespace fs = std::filesystem;

const char* const k_snapshot = "synthesized";
const char* const k_fitted_snapshot = "final";
const char* const k_family = "Zedra Korvane";
const char* const k_default_device = "VT6_PART1";
const char* const k_migration_device = "VT6_PART2";
// The hand-off string a part with HPS processor cores gets on its top partition.
const char* const k_hps_isw_data =
    "clk hps_osc 25000000 aix emac0 1 use rgmii0 1 sel 40 5 pll m.pllglob.psrc 3 SDM DDR 1";

// The part the sample is written for: the default one unless the options name another (one per run of
// the sample writer).
std::string& sample_device() {
    static std::string device = k_default_device;
    return device;
}
// The family of that part, as the settings name it.
std::string& sample_family() {
    static std::string family = k_family;
    return family;
}
const char* const k_top = "sample_top";
// The reconfigurable partition's placement and routing regions.
const char* const k_pr_place_region = "2 0 5 3";
const char* const k_pr_route_region = "1 0 6 3";

// The constraint files the settings name: the global one and core's entity file are written beside
// the project; core's second entity file is left missing.
const char* const k_global_sdc = "sample.sdc";
const char* const k_core_sdc = "core.sdc";
const char* const k_core_missing_sdc = "core_extra.sdc";
const char* const k_core_entity = "u_core";

// The HDL files synthesis read (written beside the project), of library "work".
const char* const k_top_hdl = "sample_top.v";
const char* const k_core_hdl = "u_core.v";
const char* const k_hdl_library = "work";
constexpr HDB_SOURCE_FILE::TYPE k_verilog_type = 5;
constexpr HDB_SOURCE_FILE::FLAG_ENUM k_user_file_flag = 9;
constexpr int32_t k_module_kind = 1;

// The locations the settings assign, as sites "<element>_X<x>_Y<y>_N<z>": every pin but scan_en, the
// I/O PLL, the clock delay control and the transceiver blocks (atoms of root_partition by leaf name).
struct ASSIGNED_LOCATION {
    const char* target;  // the instance path below the top
    int element;
    const char* symbol;
    int x, y, z;
};
const ASSIGNED_LOCATION k_assigned_locations[] = {
    {"clk", 1650, "IO_PAD", 7, 0, 2},
    {"din[0]", 1650, "IO_PAD", 7, 0, 3},
    {"din[1]", 1650, "IO_PAD", 7, 1, 2},
    {"din[2]", 1650, "IO_PAD", 7, 1, 3},
    {"din[3]", 1650, "IO_PAD", 7, 2, 2},
    {"dout[0]", 1650, "IO_PAD", 7, 2, 3},
    {"dout[1]", 1650, "IO_PAD", 7, 3, 2},
    {"dout[2]", 1650, "IO_PAD", 7, 3, 3},
    {"dout[3]", 1650, "IO_PAD", 7, 4, 2},
    {"dio", 1650, "IO_PAD", 7, 4, 3},
    {"rx_refclk", 1650, "IO_PAD", 7, 5, 2},
    {"sys_pll", 49, "IOPLL", 7, 0, 9},
    {"rx_refclk~cdc", 1654, "CLK_DELAY_CTRL", 7, 0, 10},
    {"xcvr|rx_pcs", 646, "HSSI_RX_CHANNEL", 0, 0, 2},
    {"xcvr|rx_pma", 646, "HSSI_RX_CHANNEL", 0, 1, 2},
    {"xcvr|tx_pcs", 647, "HSSI_TX_CHANNEL", 0, 0, 3},
    {"xcvr|tx_pma", 647, "HSSI_TX_CHANNEL", 0, 1, 3},
    {"xcvr|pma_block", 3378, "HSSI_PMA", 0, 2, 2},
    {"xcvr|atx_pll", 1381, "ATX_PLL", 0, 3, 2},
};

std::string location_assignments() {
    std::string text;
    for (const ASSIGNED_LOCATION& l : k_assigned_locations)
        text += std::string("set_instance_assignment -name LOCATION ") + l.symbol + "_X" +
                std::to_string(l.x) + "_Y" + std::to_string(l.y) + "_N" + std::to_string(l.z) + " -to {" +
                l.target + "}\n";
    return text;
}

// The revision's settings: family, device, top entity, the revision type (the base of a
// reconfigurable design), programming-file identifiers of reconfigurable partitions, three partitions of
// which "pr" is reconfigurable, its region (placement and routing boxes, reserved and core-only), the
// output-enable group of dout[0], the location assignments, the global SDC file and two SDC files of
// core's entity.
std::string settings_text(const std::string& revision) {
    return "# Revision " + revision +
           " of the sample project\n"
           "set_global_assignment -name FAMILY \"" +
           sample_family() +
           "\"\n"
           "set_global_assignment -name DEVICE " +
           sample_device() +
           "\n"
           "set_global_assignment -name TOP_LEVEL_ENTITY_NAME " +
           k_top +
           "\n"
           "set_global_assignment -name REVISION_TYPE PR_BASE\n"
           "set_global_assignment -name ENABLE_PR_POF_ID ON\n"
           "set_instance_assignment -name PARTITION root_partition -to |\n"
           "set_instance_assignment -name PARTITION core -to u_core\n"
           "set_instance_assignment -name PARTITION pr -to u_core|u_pr\n"
           "set_instance_assignment -name PARTIAL_RECONFIGURATION ON -to u_core|u_pr\n"
           "set_instance_assignment -name PLACE_REGION \"" +
           k_pr_place_region +
           "\" -to u_core|u_pr\n"
           "set_instance_assignment -name ROUTE_REGION \"" +
           k_pr_route_region +
           "\" -to u_core|u_pr\n"
           "set_instance_assignment -name RESERVE_PLACE_REGION ON -to u_core|u_pr\n"
           "set_instance_assignment -name CORE_ONLY_PLACE_REGION ON -to u_core|u_pr\n"
           "set_instance_assignment -name OUTPUT_ENABLE_GROUP 3 -to {dout[0]}\n" +
           location_assignments() + "set_global_assignment -name SDC_FILE " + k_global_sdc + "\n" +
           "set_global_assignment -name SDC_ENTITY_FILE " + k_core_sdc + " -entity " + k_core_entity + "\n" +
           "set_global_assignment -name SDC_ENTITY_FILE " + k_core_missing_sdc + " -entity " + k_core_entity +
           "\n";
}

std::unique_ptr<KDB_SERVICE> start_service(const std::string& dir, const std::string& revision) {
    std::unique_ptr<KDB_SERVICE> service =
        kdb_start_service("default", (fs::path(dir) / "kdb").string(), true);
    if (service == nullptr)
        return nullptr;
    service->set_default_library(revision);
    auto* hdb = new HDB_MODEL_HANDLER;
    service->register_handler(hdb, {});
    const std::vector<std::string> h = {hdb->name_of_handled_type()};
    service->register_handler(new CDB_CHIP_MODEL_HANDLER, h);
    auto* atoms = new ATMX_ATOM_MODEL_HANDLER;
    service->register_handler(atoms, h);
    service->register_handler(new ATMX_ATOM_TRAITS_MODEL_HANDLER, {atoms->name_of_handled_type(), h[0]});
    service->register_handler(new CDB_ROUTING_MODEL_HANDLER, h);
    service->register_handler(
        new KDB_PDB_MODEL_HANDLER<CDB_CONSTRAINTS_DB, 0>(CDB_CONSTRAINTS_MGR::get_model_name()), h);
    service->register_handler(new U2B2_MAPPING_MODEL_HANDLER, h);
    service->register_handler(new DBCM_MODEL_HANDLER, h);
    return service;
}

KDB_PATH state_path(KDB_SERVICE& service, const KDB_VLNV& vlnv, const std::string& snapshot = k_snapshot) {
    KDB_PATH path(vlnv);
    path.set_snapshot(snapshot);
    path.set_iteration(service.get_next_iteration(path));
    return path;
}

KDB_PATH model_path(const KDB_PATH& state, const std::string& model) {
    KDB_PATH path = state;
    path.set_model(model);
    return path;
}

constexpr uint64_t k_buffer = 0xAAAAAAAAAAAAAAAAull;  // f = A
constexpr uint64_t k_xor = 0x6666666666666666ull;     // f = A xor B
constexpr uint64_t k_xor3 = 0x9696969696969696ull;    // f = A xor B xor C
constexpr uint64_t k_xor4 = 0x6996699669966996ull;    // f = A xor B xor C xor D
constexpr uint64_t k_and = 0x8888888888888888ull;     // f = A and B
constexpr auto k_lut_out = static_cast<DB_OUTPUT_PORT_TYPE>(9);
// The I/O buffers' ports: the input buffer's pad input, the output buffer's data and enable inputs.
constexpr auto k_ibuf_in = static_cast<DB_INPUT_PORT_TYPE>(10);
constexpr auto k_obuf_data = static_cast<DB_INPUT_PORT_TYPE>(9);
constexpr auto k_obuf_enable = static_cast<DB_INPUT_PORT_TYPE>(22);
// The clock delay control's clock input and its delay-chain setting.
constexpr auto k_cdc_clock = static_cast<DB_INPUT_PORT_TYPE>(7);
constexpr int k_cdc_delay_chain = 182;
// The I/O PLL's reference clock input CLKIN and its counter outputs (by counter index).
constexpr auto k_pll_refclk = static_cast<DB_INPUT_PORT_TYPE>(3156);
constexpr auto k_pll_counter = static_cast<DB_OUTPUT_PORT_TYPE>(4541);
// The compile status of a fitted design whose configuration-bit data exist.
constexpr int k_compile_status_bcm_data = 4;

// One partition as synthesis leaves it: its namespace (the "names" model) with the chip it was made for,
// and its netlist.
struct PARTITION {
    std::string name;
    std::unique_ptr<HDB_NAMESPACE> ns;
    std::unique_ptr<CDB_ATOM_NETLIST> netlist = std::make_unique<CDB_ATOM_NETLIST>();

    PARTITION(std::string partition, const std::string& library, const std::string& root)
        : name(std::move(partition)), ns(HDB_NAMESPACE::create(library, root)) {
        netlist->set_namespace(ns.get());
        ns->set_option(*ns->get_root(), ACF_VARIABLE_TYPE_PARTITION, name);
        ns->create_chip(root, 1)->set_device(sample_device());
    }

    // The instance name at a path below the root ("a|b"), made as needed (each level found through the
    // namespace's child index, so a sample of many atoms is written in linear time).
    HDB_INSTANCE_NAME* instance(const std::string& path) {
        return ns->get_root()->find_in_descendants(path, true, HDB_SCOPE_LOCAL);
    }
    // The atom's name instantiates its cell (a block's, the entity the block stands for).
    CDB_ATOM_NODE* add(CDB_ATOM_NODE* atom, const std::string& path) {
        netlist->add_node(atom);
        HDB_INSTANCE_NAME* name = instance(path);
        atom->set_instance_name(name);
        const std::string cell = cell_of(*atom, path);
        HDB_SOURCE_COMPONENT* component = ns->find_source_component(cell);
        name->set_source_component(component != nullptr ? component : ns->create_source_component(cell));
        return atom;
    }
    static std::string cell_of(const CDB_ATOM_NODE& atom, const std::string& path) {
        switch (static_cast<int>(atom.get_atom_type())) {
            case CDB_ATOM_TYPE_BLACKBOX:
                return path.substr(path.rfind('|') + 1);
            case CDB_ATOM_TYPE_IO_PAD:
                return "io_pad";
            case CDB_ATOM_TYPE_IO_IBUF:
                return "io_ibuf";
            case CDB_ATOM_TYPE_IO_OBUF:
                return "io_obuf";
            case CDB_ATOM_TYPE_IOPLL_COMPENSATED:
                return "iopll";
            case CDB_ATOM_TYPE_CLK_DELAY_CTRL:
                return "clk_delay_ctrl";
            case CDB_ATOM_TYPE_LCELL_COMB:
            case CDB_ATOM_TYPE_LCELL_COMB_EXT:
                return "lcell_comb";
            case CDB_ATOM_TYPE_FF:
                return "dffeas";
            case CDB_ATOM_TYPE_CLKBUF:
                return "clkbuf";
            case CDB_ATOM_TYPE_BOUNDARY_PORT:
                return "boundary_port";
            default:
                return "atom_" + std::to_string(static_cast<int>(atom.get_atom_type()));
        }
    }
    CDB_ATOM_NODE* add(CDB_ATOM_TYPE type, const std::string& path) {
        return add(CDB_ATOM_FACTORY::create_node(type), path);
    }
    CDB_ATOM_BOUNDARY_PORT* port(CDB_PORT_DIRECTION direction, int index, const std::string& path) {
        return static_cast<CDB_ATOM_BOUNDARY_PORT*>(
            add(CDB_ATOM_FACTORY::create_boundary_port(direction, index), path));
    }
    CDB_ATOM_BLACKBOX* box(const std::string& path) {
        return static_cast<CDB_ATOM_BLACKBOX*>(add(CDB_ATOM_TYPE_BLACKBOX, path));
    }
    // A pin of the direction bit: its I/O pad with the buffers of its direction, in 3.3-V LVCMOS. The
    // input buffer takes the pad's output on its input 10 and drives the core from output 114; the
    // output buffer drives the pad's data input.
    struct PIN {
        CDB_ATOM_NODE* pad;
        CDB_ATOM_NODE* ibuf;
        CDB_ATOM_NODE* obuf;
    };
    PIN pin(const std::string& path, CDB_ATOM_BITS_ENUM bit) {
        PIN pin{add(CDB_ATOM_TYPE_IO_PAD, path), nullptr, nullptr};
        pin.pad->set_bit(bit);
        cga_current_interface()->set_parameter(pin.pad, CGA_PARAM_IO_STANDARD,
                                               std::to_string(DEV_IO_STANDARD_LVCMOS_33));
        if (bit != CDB_ATOM_BIT_OUTPUT_PIN) {
            pin.ibuf = add(CDB_ATOM_TYPE_IO_IBUF, path + "~ibuf");
            cdb_connect(pin.pad->get_output_term(0), pin.ibuf->get_input_term_by_type(k_ibuf_in));
        }
        if (bit != CDB_ATOM_BIT_INPUT_PIN) {
            pin.obuf = add(CDB_ATOM_TYPE_IO_OBUF, path + "~obuf");
            cdb_connect(pin.obuf->get_output_term(0), pin.pad->get_input_term_by_type(DB_PORT_DATA_IN));
        }
        return pin;
    }
    // A register clocked by a global clock.
    CDB_ATOM_NODE* reg(const std::string& path, CDB_ATOM_OTERM* clock) {
        CDB_ATOM_NODE* r = add(CDB_ATOM_TYPE_FF, path);
        CDB_ATOM_ITERM* clk = r->get_input_term_by_type(DB_PORT_CLK);
        cdb_connect(clock, clk);
        clk->set_global(true);
        return r;
    }
    // A LUT of the given inputs as synthesis leaves it: the inputs on the LUT data ports from
    // DB_PORT_LUT_DATA0 on, the function on the combinational output (port type 9).
    CDB_ATOM_NODE* lut(const std::string& path, std::vector<CDB_ATOM_OTERM*> inputs, uint64_t mask) {
        CDB_ATOM_NODE* l = add(new CDB_ATOM_NODE(CDB_ATOM_TYPE_LCELL_COMB), path);
        for (size_t i = 0; i < inputs.size(); ++i)
            cdb_connect(inputs[i], l->add_iterm(static_cast<DB_INPUT_PORT_TYPE>(DB_PORT_LUT_DATA0 + i)));
        l->add_oterm(k_lut_out)->set_lutmask(mask);
        return l;
    }
    // A wire LUT of a reconfigurable partition's boundary: one input, passed through.
    CDB_ATOM_NODE* wire_lut(const std::string& path, CDB_ATOM_OTERM* input) {
        CDB_ATOM_NODE* l = lut(path, {input}, k_buffer);
        l->set_bit(CDB_ATOM_BIT_PR_WIRE_LUT);
        return l;
    }
};

// Synthesis names every output term after its atom.
void name_output_terms(const CDB_ATOM_NETLIST& netlist) {
    for (CDB_ATOM_NODE* atom : netlist.local_nodes())
        for (auto term = atom->begin_oterm(); term != atom->end_oterm(); ++term)
            if ((*term)->get_instance_name() == nullptr)
                (*term)->set_instance_name(atom->get_instance_name());
}

// Each partition names the partitions below it at their black boxes, as synthesis leaves them: the
// partition assignment holds the lower partition's block name (the design database completes it to
// the block of the revision; an import renames it) and a reconfigurable one keeps its mark.
void name_lower_partitions(const std::vector<std::unique_ptr<PARTITION>>& partitions) {
    for (const auto& p : partitions)
        for (CDB_ATOM_BLACKBOX* box : p->netlist->blackboxes())
            for (const auto& child : partitions) {
                HDB_INSTANCE_NAME* child_root = child->ns->get_root();
                if (child_root->get_name() != box->get_instance_name()->get_name())
                    continue;
                p->ns->set_option(*box->get_instance_name(), ACF_VARIABLE_TYPE_PARTITION, child->name);
                if (HDB_OPTION::get_option(child_root, ACF_VARIABLE_TYPE_PARTIAL_RECONFIGURATION, false, 0))
                    p->ns->set_option(*box->get_instance_name(), ACF_VARIABLE_TYPE_PARTIAL_RECONFIGURATION,
                                      "ON");
            }
}

CDB_ATOM_OTERM* out(CDB_ATOM_NODE* atom) {
    return atom->get_output_term(0);
}
CDB_ATOM_ITERM* data_in(CDB_ATOM_NODE* atom) {
    return atom->get_input_term_by_type(DB_PORT_DATA_IN);
}

// core's memories and control net: the RAM block of logical memory "mem" true dual-port, 256 x 1 on each
// port, its port B slice into a register; an HRAM slice of logical memory "lram" into a register; and
// the enable LUT "en" (of din[1] and that register) into the clock enables of r[2] and r[3].
void add_memories_and_control_net(PARTITION& p, CDB_ATOM_NODE* mem, CDB_ATOM_OTERM* clock,
                                  CDB_ATOM_OTERM* din, const std::vector<CDB_ATOM_NODE*>& regs) {
    CGA_INTERFACE* cga = cga_current_interface();
    CGA_FLAGS mode;
    mode.set(30);
    mode.set(11);
    cga->set_parameter(mem, CGA_PARAM_MODE_FLAGS, mode);
    cga->set_uint_data(mem, CGA_PARAM_LOGICAL_DEPTH, 256);
    cga->set_uint_data(mem, CGA_PARAM_LOGICAL_WIDTH, 1);
    cdb_connect(mem->add_oterm(DB_PORT_B_DATA_OUT), data_in(p.reg("mem_q", clock)));
    CDB_ATOM_NODE* lutram = p.add(CDB_ATOM_TYPE_LCELL_COMB, "lram|lut_ram");
    lutram->set_lutram(true);
    cga->set_uint_data(lutram, CGA_PARAM_LOGICAL_DEPTH, 32);
    cga->set_uint_data(lutram, CGA_PARAM_LOGICAL_WIDTH, 1);
    cdb_connect(din, lutram->get_input_term(0));
    CDB_ATOM_NODE* lram_q = p.reg("lram_q", clock);
    cdb_connect(lutram->add_oterm(DB_PORT_B_DATA_OUT), data_in(lram_q));
    // The logical memories are instances of modules of their own names.
    for (CDB_ATOM_NODE* block : {mem, lutram}) {
        HDB_INSTANCE_NAME* logical = block->get_instance_name()->get_parent();
        HDB_SOURCE_COMPONENT* module = p.ns->find_source_component(logical->get_name());
        logical->set_source_component(module != nullptr ? module
                                                        : p.ns->create_source_component(logical->get_name()));
    }
    CDB_ATOM_NODE* enable = p.lut("en", {din, out(lram_q)}, k_and);
    for (int i : {2, 3})
        cdb_connect(out(enable), regs[static_cast<size_t>(i)]->add_iterm(DB_PORT_ENA));
}

// pr's initialised RAM block: logical memory "coeff", 8 words of 4 bits initialised from "coeff.mif"
// (mode flag 2) with its contents as synthesis leaves them. The region's logic sites are taken, so its
// port A outputs stay unconnected (the physical RAM information leaves it out).
void add_initialised_ram(PARTITION& p, CDB_ATOM_OTERM* clock) {
    const uint32_t words[] = {0x1, 0x2, 0x4, 0x8, 0x3, 0x6, 0xC, 0x9};
    constexpr unsigned depth = 8;
    constexpr unsigned width = 4;
    CDB_ATOM_NODE* ram = p.add(CDB_ATOM_TYPE_RAM_BLOCK, "coeff|ram_block");
    cdb_connect(clock, ram->get_input_term_by_type(DB_PORT_CLK));
    ram->get_input_term_by_type(DB_PORT_CLK)->set_global(true);
    CGA_INTERFACE* cga = cga_current_interface();
    CGA_FLAGS mode;
    mode.set(2);
    mode.set(4);
    cga->set_parameter(ram, CGA_PARAM_MODE_FLAGS, mode);
    cga->set_parameter(ram, CGA_PARAM_INIT_FILE, std::string("coeff.mif"));
    cga->set_uint_data(ram, CGA_PARAM_LOGICAL_DEPTH, depth);
    cga->set_uint_data(ram, CGA_PARAM_LOGICAL_WIDTH, width);
    cga->set_uint_data(ram, CGA_PARAM_PORT_A_DATA_WIDTH, width);
    cga->set_uint_data(ram, CGA_PARAM_PORT_A_LAST_ADDRESS, depth - 1);
    cga->set_uint_data(ram, CGA_PARAM_SLICE_FIRST_ADDRESS, 0);
    cga->set_uint_data(ram, CGA_PARAM_SLICE_LAST_ADDRESS, depth - 1);
    // The content is bit-major: bit j of word i at j x depth + i.
    std::string content(depth * width, '0');
    for (unsigned i = 0; i < depth; ++i)
        for (unsigned j = 0; j < width; ++j)
            if (((words[i] >> j) & 1u) != 0)
                content[j * depth + i] = '1';
    cga->set_parameter(ram, CGA_PARAM_RAM_CONTENT, content);
    for (unsigned bit = 1; bit < width; ++bit)
        ram->add_oterm(DB_PORT_A_DATA_OUT, bit);
    HDB_INSTANCE_NAME* logical = ram->get_instance_name()->get_parent();
    HDB_SOURCE_COMPONENT* module = p.ns->find_source_component(logical->get_name());
    logical->set_source_component(module != nullptr ? module
                                                    : p.ns->create_source_component(logical->get_name()));
}

// The I/O PLL's configuration as synthesis leaves it: reference clock 100 MHz, VCO 800 MHz (M counter
// 4 + 4, N counter bypassed), counter 0 at 100 MHz into the clock tree, counter 1 at 200 MHz into the LVDS
// delay chain (coarse delay 300 ps, fine 50 ps); the other counters' frequencies are 0 MHz. Duty cycles
// 50 %, phase shifts and delays 0 ps, every other count 1, switch off and setting 0.
void configure_iopll(CDB_ATOM_NODE* pll) {
    const auto mhz = [](const char* value) { return BIG_TIME(value, "MHz", true); };
    const BIG_TIME none = BIG_TIME::from_raw_ps(0);
    for (int t : {20, 31, 32, 62, 88, 89, 90, 91})
        cga_set_time_data(pll, t, t == 31 || t == 32 ? mhz("100") : none);
    for (int t = 34; t <= 51; ++t)
        cga_set_time_data(pll, t, t <= 42 ? mhz("0") : none);
    for (int t = 74; t <= 87; ++t)
        cga_set_time_data(pll, t, t <= 78 ? mhz("0") : none);
    for (int t = 118; t <= 122; ++t)
        cga_set_time_data(pll, t, mhz("0"));
    for (int t = 135; t <= 140; ++t)
        cga_set_time_data(pll, t, none);
    for (int t = 2000; t <= 2037; ++t)
        cga_set_time_data(pll, t, none);
    cga_set_time_data(pll, CGA_TIME_REFERENCE_CLOCK_FREQUENCY, mhz("100"));
    cga_set_time_data(pll, CGA_TIME_VCO_FREQUENCY, mhz("800"));
    cga_set_time_data(pll, 74, mhz("100"));
    cga_set_time_data(pll, 75, mhz("200"));
    for (int i = 436; i <= 487; ++i)
        cga_set_int_data(pll, i, 1);
    for (int i = 518; i <= 628; ++i)
        cga_set_int_data(pll, i, i >= 519 && i <= 545 ? 50 : 1);
    // M 4 + 4; C counter 0 4 + 4, C counter 1 2 + 2.
    for (int i : {int(CGA_INT_IOPLL_M_CNT_HI_DIV), int(CGA_INT_IOPLL_M_CNT_LO_DIV), 556, 557})
        cga_set_int_data(pll, i, 4);
    for (int i : {560, 561})
        cga_set_int_data(pll, i, 2);
    for (int b = 911; b <= 943; ++b)
        cga_set_bool_data(pll, b, false);
    for (int b = 1042; b <= 1081; ++b)
        cga_set_bool_data(pll, b, false);
    cga_set_bool_data(pll, CGA_BOOL_IOPLL_ENABLE, true);
    cga_set_bool_data(pll, CGA_BOOL_IOPLL_N_CNT_BYPASS_EN, true);
    for (int e : {1593, 1595, 1599, 1602, 1606, 1953, 1954, 53237, 53238, 53400, 53424, 53425})
        cga_set_enum_data(pll, e, 0);
    for (int n = 0; n <= 3; ++n)
        cga_set_bool_data(pll,
                          cga_find_named_attribute(
                              CGA_PARAM_SYMBOL("BOOL_IOPLL_PLL_DLY_" + std::to_string(n) + "_ENABLE"), 'b'),
                          n == 1);
    cga_set_time_data(pll, cga_find_named_attribute(CGA_PARAM_SYMBOL("TIME_IOPLL_PLL_COARSE_DLY_1"), 't'),
                      BIG_TIME::from_raw_ps(300));
    cga_set_time_data(pll, cga_find_named_attribute(CGA_PARAM_SYMBOL("TIME_IOPLL_PLL_FINE_DLY_1"), 't'),
                      BIG_TIME::from_raw_ps(50));
}

// The transceivers of root_partition: the receiver reference clock pin rx_refclk through a clock delay
// control (delay-chain setting 12); a receiver channel (PCS and PMA), a transmitter channel (PCS and
// PMA), a transceiver block of node type 183 and an ATX PLL, each in its cluster, their PMA and PLL
// parameters set as synthesis leaves them.
void add_transceivers(PARTITION& p) {
    PARTITION::PIN refclk = p.pin("rx_refclk", CDB_ATOM_BIT_INPUT_PIN);
    CDB_ATOM_NODE* cdc = p.add(CDB_ATOM_TYPE_CLK_DELAY_CTRL, "rx_refclk~cdc");
    cdb_connect(refclk.pad->get_output_term(0), cdc->get_input_term_by_type(k_cdc_clock));
    cga_set_int_data(cdc, k_cdc_delay_chain, 12);
    struct BLOCK {
        CDB_ATOM_TYPE type;
        const char* name;
        int cluster_kind;
        const char* cluster;
        std::vector<std::pair<const char*, const char*>> params;
    };
    const BLOCK blocks[] = {
        {CDB_ATOM_TYPE_HSSI_RX_PCS, "xcvr|rx_pcs", 7, "rx_ch0", {}},
        {CDB_ATOM_TYPE_HSSI_RX_PMA,
         "xcvr|rx_pma",
         7,
         "rx_ch0",
         {{"rx_termination", "r_r1"},
          {"rx_data_rate", "10312"},
          {"rx_dfe_mode", "adaptive"},
          {"rx_debug_bits", "1010"}}},
        {CDB_ATOM_TYPE_HSSI_TX_PCS, "xcvr|tx_pcs", 8, "tx_ch0", {}},
        {CDB_ATOM_TYPE_HSSI_TX_PMA,
         "xcvr|tx_pma",
         8,
         "tx_ch0",
         {{"tx_vod", "31"}, {"tx_pre_emphasis", "0110"}}},
        {cdb_hssi_atom_type_of_node_type(183), "xcvr|pma_block", 12, "xcvr0", {{"pma_mode", "duplex"}}},
        {CDB_ATOM_TYPE_HSSI_ATX_PLL,
         "xcvr|atx_pll",
         4,
         "atx0",
         {{"pll_bandwidth", "medium"}, {"pll_output_freq", "5156"}}},
    };
    const KSYM params = KSYM::use_namespace(CGA_PARAM_NAMESPACE::s_name);
    for (const BLOCK& b : blocks) {
        CDB_ATOM_NODE* atom = p.add(b.type, b.name);
        atom->set_trait("hssi_cluster_" + std::to_string(b.cluster_kind), b.cluster);
        for (const auto& [name, value] : b.params)
            cga_current_interface()->set_param_value(atom, KSYM::use(params, name), value);
    }
    // The transceiver instance is one of module "xcvr".
    HDB_INSTANCE_NAME* xcvr = p.instance("xcvr");
    HDB_SOURCE_COMPONENT* module = p.ns->find_source_component("xcvr");
    xcvr->set_source_component(module != nullptr ? module : p.ns->create_source_component("xcvr"));
}

// The delay chains of root_partition's pins: the core-to-output-register chain (type 7) of the output
// pins, ON but MEDIUM for dout[3]; the pad-to-core chains (type 8) of din[0] into din_reg[0] (chain 0,
// ON) and of dio into dio_in_reg (chain 1, SMALL).
constexpr int k_core_to_output_chain = 7;
constexpr int k_pad_to_core_chain = 8;

// The voltages the fitter chose: 3.3 V on both I/O banks and their VCCIO pins, 0.9 V on the core
// supply pin VCC and on bank 1A's reference pin.
void set_chosen_voltages(CDB_CHIP_DB_ENTRY& chip) {
    const DEV_PART_MANAGER parts;
    const DEV_DEVICE_INFO* device = parts.find_device(parts.get_device_of(chip.get_part_enum()));
    if (device == nullptr)
        return;
    constexpr int k_3v3 = 6;
    constexpr int k_0v9 = 30;
    for (int bank : {0, 1})
        chip.set_dev_voltage_at_iobank(bank, static_cast<DEV_VOLTAGE_ENUM>(k_3v3));
    const std::pair<const char*, int> k_pin_voltages[] = {
        {"C1", k_3v3}, {"C2", k_3v3}, {"C3", k_0v9}, {"D3", k_0v9}};
    for (const auto& [name, voltage] : k_pin_voltages) {
        const int pin = device->package.get_pin_id_by_string(name);
        if (pin != DEV_ILLEGAL_PIN_ID)
            chip.set_voltage_at_pin(pin, voltage);
    }
}

// root_partition: pins with their I/O buffers, the I/O PLL feeding the clock buffer from the clock pin, the
// output registers and the black
// box of u_core. The bidirectional pin dio has an input register, an output-enable register and an
// output register (the input register of din[0]); dout[0] is in an output-enable group; scan_en, the
// clock enable of dout_reg[3], is the pin without a location assignment.
const ACF_VARIABLE_TYPE_ENUM k_hps_isw_data_variable = static_cast<ACF_VARIABLE_TYPE_ENUM>(180);

bool has_hps_cores(DEV_PART_ENUM part) {
    const DEV_PART_MANAGER parts;
    return parts.get_device_resource_count_of(part, DEV_RESOURCE_CPU_CORE) > 0;
}

void build_root(PARTITION& p) {
    PARTITION::PIN clk = p.pin("clk", CDB_ATOM_BIT_INPUT_PIN);
    CDB_ATOM_NODE* pll = p.add(CDB_ATOM_TYPE_IOPLL_COMPENSATED, "sys_pll");
    configure_iopll(pll);
    cdb_connect(out(clk.ibuf), pll->add_iterm(k_pll_refclk, 0));
    CDB_ATOM_NODE* buf = p.add(CDB_ATOM_TYPE_CLKBUF, "clk~buf");
    cdb_connect(pll->add_oterm(k_pll_counter, 0), buf->get_input_term(0));
    pll->add_oterm(k_pll_counter, 1);
    CDB_ATOM_OTERM* clock = out(buf);
    CDB_ATOM_BLACKBOX* core = p.box("u_core");
    core->add_port("clk", CDB_PORT_INPUT);
    for (int i = 0; i < 4; ++i)
        core->add_port("din[" + std::to_string(i) + "]", CDB_PORT_INPUT);
    for (int i = 0; i < 4; ++i)
        core->add_port("dout[" + std::to_string(i) + "]", CDB_PORT_OUTPUT);
    cdb_connect(clock, core->get_iterm_of_port(0));
    core->get_iterm_of_port(0)->set_global(true);
    std::vector<CDB_ATOM_OTERM*> din;
    for (int i = 0; i < 4; ++i) {
        PARTITION::PIN pin = p.pin("din[" + std::to_string(i) + "]", CDB_ATOM_BIT_INPUT_PIN);
        din.push_back(out(pin.ibuf));
        cdb_connect(din.back(), core->get_iterm_of_port(1 + i));
    }
    PARTITION::PIN scan_en = p.pin("scan_en", CDB_ATOM_BIT_INPUT_PIN);
    for (int i = 0; i < 4; ++i) {
        CDB_ATOM_NODE* r = p.reg("dout_reg[" + std::to_string(i) + "]", clock);
        cdb_connect(core->get_oterm_of_port(5 + i), data_in(r));
        PARTITION::PIN dout = p.pin("dout[" + std::to_string(i) + "]", CDB_ATOM_BIT_OUTPUT_PIN);
        cdb_connect(out(r), dout.obuf->get_input_term_by_type(k_obuf_data));
        dout.pad->set_delay_chain_setting(k_core_to_output_chain, nullptr, 0, i == 3 ? 3 : 1);
        if (i == 3)
            cdb_connect(out(scan_en.ibuf), r->add_iterm(DB_PORT_ENA));
    }
    PARTITION::PIN dio = p.pin("dio", CDB_ATOM_BIT_BIDIR_PIN);
    CDB_ATOM_NODE* din_reg = p.reg("din_reg[0]", clock);
    cdb_connect(din[0], data_in(din_reg));
    data_in(din_reg)->set_delay_chain(k_pad_to_core_chain, 0, 1);
    CDB_ATOM_NODE* dio_in = p.reg("dio_in_reg", clock);
    cdb_connect(out(dio.ibuf), data_in(dio_in));
    data_in(dio_in)->set_delay_chain(k_pad_to_core_chain, 1, 2);
    dio.pad->set_delay_chain_setting(k_core_to_output_chain, nullptr, 0, 1);
    CDB_ATOM_NODE* dio_oe = p.reg("dio_oe_reg", clock);
    cdb_connect(out(dio_in), data_in(dio_oe));
    cdb_connect(out(din_reg), dio.obuf->get_input_term_by_type(k_obuf_data));
    cdb_connect(out(dio_oe), dio.obuf->get_input_term_by_type(k_obuf_enable));
    add_transceivers(p);
}

// core: mixing LUTs, registers, one RAM and the black box of the reconfigurable partition u_pr;
// generated LUTs (a chain fed by the mixing LUTs) make a large netlist.
void build_core(PARTITION& p, size_t generated) {
    CDB_ATOM_OTERM* clock = p.port(CDB_PORT_INPUT, 0, "clk")->get_data_oterm();
    std::vector<CDB_ATOM_OTERM*> din;
    for (int i = 0; i < 4; ++i)
        din.push_back(p.port(CDB_PORT_INPUT, 1 + i, "din[" + std::to_string(i) + "]")->get_data_oterm());
    std::vector<CDB_ATOM_ITERM*> dout;
    for (int i = 0; i < 4; ++i)
        dout.push_back(p.port(CDB_PORT_OUTPUT, 5 + i, "dout[" + std::to_string(i) + "]")->get_data_iterm());
    std::vector<CDB_ATOM_NODE*> regs;
    for (int i = 0; i < 4; ++i) {
        // Mixing LUTs of four and of three data inputs.
        std::vector<CDB_ATOM_OTERM*> inputs = {din[i], din[(i + 1) % 4], din[(i + 2) % 4]};
        if (i % 2 == 0)
            inputs.push_back(din[(i + 3) % 4]);
        CDB_ATOM_NODE* mix = p.lut("mix[" + std::to_string(i) + "]", inputs, i % 2 == 0 ? k_xor4 : k_xor3);
        CDB_ATOM_NODE* r = p.reg("r[" + std::to_string(i) + "]", clock);
        cdb_connect(out(mix), data_in(r));
        regs.push_back(r);
    }
    CDB_ATOM_NODE* mem = p.add(CDB_ATOM_TYPE_RAM_BLOCK, "mem|ram_block");
    // Both ports on the RAM's first clock.
    CDB_ATOM_ITERM* mem_clock = mem->add_iterm(DB_PORT_RAM_CLK0);
    cdb_connect(clock, mem_clock);
    mem_clock->set_global(true);
    cdb_connect(out(regs[0]), data_in(mem));
    add_memories_and_control_net(p, mem, clock, din[1], regs);
    CDB_ATOM_BLACKBOX* pr = p.box("u_pr");
    pr->add_port("clk", CDB_PORT_INPUT);
    pr->add_port("a[0]", CDB_PORT_INPUT);
    pr->add_port("a[1]", CDB_PORT_INPUT);
    pr->add_port("y[0]", CDB_PORT_OUTPUT);
    pr->add_port("y[1]", CDB_PORT_OUTPUT);
    cdb_connect(clock, pr->get_iterm_of_port(0));
    pr->get_iterm_of_port(0)->set_global(true);
    cdb_connect(out(regs[1]), pr->get_iterm_of_port(1));
    cdb_connect(mem->get_output_term(0), pr->get_iterm_of_port(2));
    cdb_connect(out(regs[2]), dout[0]);
    cdb_connect(out(regs[3]), dout[1]);
    cdb_connect(pr->get_oterm_of_port(3), dout[2]);
    cdb_connect(pr->get_oterm_of_port(4), dout[3]);

    CDB_ATOM_OTERM* previous = out(regs[0]);
    for (size_t i = 0; i < generated; ++i) {
        std::string name = "gen|n";
        name += std::to_string(i);
        CDB_ATOM_NODE* g = p.lut(name, {previous, out(regs[i % 4])}, k_and);
        previous = out(g);
    }
}

// pr: its regions, a wire LUT at every non-global boundary port, and the logic between them.
void build_pr(PARTITION& p) {
    p.ns->set_option(*p.ns->get_root(), ACF_VARIABLE_TYPE_PARTIAL_RECONFIGURATION, "ON");
    p.ns->set_option(*p.ns->get_root(), ACF_VARIABLE_TYPE_PLACE_REGION, k_pr_place_region);
    p.ns->set_option(*p.ns->get_root(), ACF_VARIABLE_TYPE_ROUTE_REGION, k_pr_route_region);
    CDB_ATOM_OTERM* clock = p.port(CDB_PORT_INPUT, 0, "clk")->get_data_oterm();
    CDB_ATOM_OTERM* a0 = p.port(CDB_PORT_INPUT, 1, "a[0]")->get_data_oterm();
    CDB_ATOM_OTERM* a1 = p.port(CDB_PORT_INPUT, 2, "a[1]")->get_data_oterm();
    CDB_ATOM_ITERM* y0 = p.port(CDB_PORT_OUTPUT, 3, "y[0]")->get_data_iterm();
    CDB_ATOM_ITERM* y1 = p.port(CDB_PORT_OUTPUT, 4, "y[1]")->get_data_iterm();
    CDB_ATOM_NODE* w0 = p.wire_lut("a[0]~wirelut", a0);
    CDB_ATOM_NODE* w1 = p.wire_lut("a[1]~wirelut", a1);
    CDB_ATOM_NODE* f0 = p.lut("f0", {out(w0), out(w1)}, k_and);
    CDB_ATOM_NODE* f1 = p.lut("f1", {out(w0), out(w1)}, k_xor);
    CDB_ATOM_NODE* q0 = p.reg("q0", clock);
    CDB_ATOM_NODE* q1 = p.reg("q1", clock);
    cdb_connect(out(f0), data_in(q0));
    cdb_connect(out(f1), data_in(q1));
    cdb_connect(out(p.wire_lut("y[0]~wirelut", out(q0))), y0);
    cdb_connect(out(p.wire_lut("y[1]~wirelut", out(q1))), y1);
    add_initialised_ram(p, clock);
}

CDB_ATOM_NODE* find_atom(const PARTITION& p, const std::string& name) {
    for (CDB_ATOM_NODE* atom : p.netlist->local_nodes())
        if (atom->get_instance_name() != nullptr && atom->get_instance_name()->get_name() == name)
            return atom;
    return nullptr;
}

// ---- LVDS SERDES channels ----
// The ports of the sample family's SERDES channels and LVDS clock trees, and the I/O PLL's LVDS outputs.
constexpr auto k_serdes_clock = static_cast<DB_INPUT_PORT_TYPE>(9280);
constexpr auto k_serdes_enable = static_cast<DB_INPUT_PORT_TYPE>(9281);
constexpr auto k_serdes_bitslip = static_cast<DB_INPUT_PORT_TYPE>(9277);
constexpr auto k_serdes_dpa_reset = static_cast<DB_INPUT_PORT_TYPE>(3375);
constexpr auto k_serdes_dpa_clock = static_cast<DB_INPUT_PORT_TYPE>(9279);
constexpr auto k_serdes_rx_data = static_cast<DB_INPUT_PORT_TYPE>(3377);
constexpr auto k_serdes_tx_data = static_cast<DB_OUTPUT_PORT_TYPE>(4631);
constexpr auto k_lvds_tree_clock = static_cast<DB_INPUT_PORT_TYPE>(9225);
constexpr auto k_lvds_tree_rx_clock = static_cast<DB_OUTPUT_PORT_TYPE>(11278);
constexpr auto k_lvds_tree_tx_clock = static_cast<DB_OUTPUT_PORT_TYPE>(16913);
constexpr auto k_pll_lvds_clock = static_cast<DB_OUTPUT_PORT_TYPE>(11343);
constexpr auto k_pll_dpa_clock = static_cast<DB_OUTPUT_PORT_TYPE>(4350);
// The family's frequency attribute of I/O PLL counter 2, which LVDS clock output 1 runs at.
constexpr int k_pll_counter2_lvds_frequency = 36;

// root_partition's LVDS channels: the I/O PLL's LVDS clock output 1 (counter 2 at 800 MHz) into the LVDS
// clock tree lvds_tree, which clocks a receiver (DPA mode 4), a DPA receiver (mode 1) and a transmitter
// (mode 0) of 8 bits each. The receivers take their serial data from the pins lvds_rx_in and lvds_dpa_in,
// the transmitter drives the pin lvds_tx_out. The DPA receiver's DPA clock comes from the PLL, its reset
// from the pin lvds_rst over a global line, its bitslip is tied to ground; the enables to VCC.
void add_lvds_channels(PARTITION& p) {
    CDB_ATOM_NODE* pll = find_atom(p, "sys_pll");
    cga_set_time_data(pll, k_pll_counter2_lvds_frequency, BIG_TIME("800", "MHz", true));
    CDB_ATOM_NODE* tree = p.add(CDB_ATOM_MORVALEST_LVDS_CLOCK_TREE_ENUM, "lvds_tree");
    cdb_connect(pll->add_oterm(k_pll_lvds_clock, 1), tree->add_iterm(k_lvds_tree_clock));
    CDB_ATOM_OTERM* rx_clock = tree->add_oterm(k_lvds_tree_rx_clock, 0);
    CDB_ATOM_OTERM* tx_clock = tree->add_oterm(k_lvds_tree_tx_clock, 0);
    const auto channel = [&](const std::string& name, int mode, CDB_ATOM_OTERM* clock) {
        CDB_ATOM_NODE* atom = p.add(CDB_ATOM_TYPE_IO_SERDES_DPA, name);
        // Either DPA-mode attribute: the family's own and the one the transmitter's skew pass reads.
        cga_set_enum_data(atom, CGA_ENUM_IO_SERDES_DPA_TOP_MODE, mode);
        cga_set_enum_data(atom, CGA_ENUM_IO_SERDES_DPA_MODE, mode);
        cga_set_int_data(atom, CGA_INT_IO_SERDES_DATA_WIDTH, 8);
        cdb_connect(clock, atom->add_iterm(k_serdes_clock));
        return atom;
    };
    CDB_ATOM_NODE* rx = channel("lvds_rx", 4, rx_clock);
    rx->add_iterm(k_serdes_enable)->tie_to_vcc();
    cdb_connect(out(p.pin("lvds_rx_in", CDB_ATOM_BIT_INPUT_PIN).ibuf), rx->add_iterm(k_serdes_rx_data));

    CDB_ATOM_NODE* dpa = channel("lvds_dpa_rx", 1, rx_clock);
    dpa->add_iterm(k_serdes_bitslip)->tie_to_gnd();
    CDB_ATOM_ITERM* reset = dpa->add_iterm(k_serdes_dpa_reset);
    cdb_connect(out(p.pin("lvds_rst", CDB_ATOM_BIT_INPUT_PIN).ibuf), reset);
    reset->set_global(true);
    cdb_connect(pll->add_oterm(k_pll_dpa_clock, 0), dpa->add_iterm(k_serdes_dpa_clock));
    cdb_connect(out(p.pin("lvds_dpa_in", CDB_ATOM_BIT_INPUT_PIN).ibuf), dpa->add_iterm(k_serdes_rx_data));

    CDB_ATOM_NODE* tx = channel("lvds_tx", 0, tx_clock);
    tx->add_iterm(k_serdes_enable)->tie_to_vcc();
    cdb_connect(tx->add_oterm(k_serdes_tx_data, 0),
                p.pin("lvds_tx_out", CDB_ATOM_BIT_OUTPUT_PIN).obuf->get_input_term_by_type(k_obuf_data));
}

// The atoms the settings assign a location sit on it from synthesis on.
void place_assigned_atoms(const PARTITION& root, const DYGR_PLACE_INFO& place) {
    for (const ASSIGNED_LOCATION& l : k_assigned_locations) {
        const std::string target = l.target;
        CDB_ATOM_NODE* atom = find_atom(root, target.substr(target.rfind('|') + 1));
        for (unsigned site : place.gids(static_cast<DEV_ELEMENT_ENUM>(l.element))) {
            int x = 0, y = 0, z = 0;
            if (atom != nullptr && place.get_location(site, &x, &y) &&
                place.get_location_field(site, 1, &z) && x == l.x && y == l.y && z == l.z)
                atom->set_location(l.element, site);
        }
    }
}

// The fitter's part of the fitted snapshot: the stand-in fitter's placer puts each atom on the first free
// site of its type (logic cells and registers on ALM sites, RAM on M20K sites, DSP blocks on DSP sites,
// pads, their buffers, clock buffers and the rest of the periphery on its sites), the reconfigurable
// partition's atoms inside its placement region "2 0 5 3" and the others outside it.
void place_atoms(const std::vector<std::unique_ptr<PARTITION>>& partitions,
                 const DYGR_PLACE_INFO& /*place*/) {
    std::vector<FDRGN_FIT_PARTITION> fit;
    for (const auto& p : partitions)
        fit.push_back({p->netlist.get(), p->name == "pr"
                                             ? std::optional<FDRGN_FIT_BOX>(FDRGN_FIT_BOX{2, 0, 5, 3})
                                             : std::nullopt});
    std::string error;
    fdrgn_fit_place(fit, *DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info(), nullptr,
                    error, FDRGN_FIT_ATOMS::ALL);
}

// ---- atoms for the bitstream generator's netlist ----
// Added to the fitted root when its flat block is kept at "final", after placement, then placed on the
// sites left free (no port map or route sees them): a logic cell of the WYSIWYG map with one tied input and
// datae missing, a register with sdata and a tied clear carrying parameters of every type but Boolean, a RAM
// block whose initial content gives 525 hexadecimal characters, a virtual pin, two logic cells placed at
// LAB sites, and a UIB pad at a routing element, where the device has no pad.
constexpr auto k_sdata_port = static_cast<DB_INPUT_PORT_TYPE>(30);
constexpr auto k_lab_element = static_cast<DEV_ELEMENT_ENUM>(226);
constexpr uint32_t k_no_pad_location = 0x80000000u;

void add_bitstream_atoms(PARTITION& root) {
    CDB_ATOM_NODE* cell = root.add(CDB_ATOM_TYPE_LCELL_COMB, "bs_cell");
    cell->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(DB_PORT_DATAA + 1))->tie_to_vcc();
    CDB_ATOM_NODE* reg = root.add(CDB_ATOM_TYPE_FF, "bs_reg");
    reg->add_iterm(k_sdata_port);
    reg->add_iterm(DB_PORT_ACLR)->tie_to_vcc();
    CUT_PARAMETER_UTIL::set_parameter_list(reg,
                                           {
                                               {"power_up", CUT_ATOM_PARAMETER::ENUM, 0, "LOW"},
                                               {"lut_offset", CUT_ATOM_PARAMETER::INTEGER, -3, ""},
                                               {"mode_name", CUT_ATOM_PARAMETER::STRING, 0, "Sample_Mode"},
                                               {"select_bits", CUT_ATOM_PARAMETER::BIT_VECTOR, 0, "0110"},
                                               {"init_word", CUT_ATOM_PARAMETER::HEX_STRING, 0, "1F"},
                                           });

    constexpr unsigned depth = 2100;
    CDB_ATOM_NODE* ram = root.add(CDB_ATOM_TYPE_RAM_BLOCK, "bs_ram");
    CGA_INTERFACE* cga = cga_current_interface();
    CGA_FLAGS mode;
    mode.set(2);
    mode.set(4);
    cga->set_parameter(ram, CGA_PARAM_MODE_FLAGS, mode);
    cga->set_uint_data(ram, CGA_PARAM_PORT_A_DATA_WIDTH, 1);
    cga->set_uint_data(ram, CGA_PARAM_PORT_A_LAST_ADDRESS, depth - 1);
    std::string content(depth, '0');
    for (unsigned i = 0; i < depth; i += 3)
        content[i] = '1';
    cga->set_parameter(ram, CGA_PARAM_RAM_CONTENT, content);
    CUT_PARAMETER_UTIL::set_parameter_list(ram, {{"operation_mode", CUT_ATOM_PARAMETER::ENUM, 0, "ROM"}});

    CDB_ATOM_NODE* virtual_pin = root.add(CDB_ATOM_TYPE_LCELL_COMB, "bs_vpin[1]");
    virtual_pin->set_bit(CDB_ATOM_BIT_VIRTUAL_PIN);

    // Two logic cells at the LAB sites of column 2, rows 4 and 5: the upper drives the lower's datac, so
    // the atom JSON dump of LAB_X2_Y4_N0 extended along that driver takes in LAB_X2_Y5_N0.
    const DYGR_PLACE_INFO* place =
        DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info()->get_place_info();
    CDB_ATOM_NODE* lab_cell = root.add(CDB_ATOM_TYPE_LCELL_COMB, "bs_lab_cell");
    CDB_ATOM_NODE* lab_driver = root.add(CDB_ATOM_TYPE_LCELL_COMB, "bs_lab_driver");
    lab_driver->get_input_term_by_type(DB_PORT_DATAA)->tie_to_vcc();
    cdb_connect(lab_driver->get_output_term_by_type(DB_PORT_COMBOUT),
                lab_cell->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(DB_PORT_DATAA + 2)));
    lab_cell->set_location(0, place->get_gid(k_lab_element, 2, 4, 0));
    lab_driver->set_location(0, place->get_gid(k_lab_element, 2, 5, 0));

    CDB_ATOM_NODE* uib = root.add(CDB_ATOM_TYPE_IO_PAD, "uib_dq[0]");
    uib->set_bit(CDB_ATOM_BIT_INPUT_PIN);
    cga->set_atom_attribute(uib, CUT_ATOM_IO::ATTR_UIB_PAD, true);
    uib->set_location(0, k_no_pad_location);
    name_output_terms(*root.netlist);
}

// The constraints synthesis leaves with the flat block, their targets stored as (partition, atom id):
// a clock from the sample's constraints file, a path from a logic cell's output to a register of the
// reconfigurable partition, and a delay to that register's data input.
KDB_MODEL* sample_constraints(const KDB_PATH& path, const PARTITION& pr) {
    if (!KSYM::has_namespace(DESIGN_NS::s_name))
        KSYM::create_namespace(DESIGN_NS::s_name);
    const KSYM_SCOPED_SYMBOL<DESIGN_NS> partition(KSYM::use(KSYM::use_namespace(DESIGN_NS::s_name), pr.name));
    const CDB_ATOM_NODE* reg = find_atom(pr, "q0");
    const CDB_ATOM_NODE* cell = find_atom(pr, "f0");
    const auto input = static_cast<uint32_t>(data_in(const_cast<CDB_ATOM_NODE*>(reg))->get_port_index());
    auto* db = new CDB_CONSTRAINTS_DB();
    CDB_CONSTRAINTS& c = db->get_constraints();
    const int clock =
        c.add_constraint(CDB_CONSTRAINTS_MGR::command_symbol("create_clock"), std::string("sample.sdc"), 1);
    c.add_value_option(clock, "-period", CDB_CONSTRAINT_VALUE(10.0f));
    c.add_serialized_option(clock, "-name", {CDB_CONSTRAINTS_MGR::get_clock("clk")});
    const int path_to_reg =
        c.add_constraint(CDB_CONSTRAINTS_MGR::command_symbol("set_false_path"), std::string("sample.sdc"), 2);
    c.add_serialized_option(path_to_reg, "-from", {CDB_CONSTRAINT_SOBJ::OPORT{partition, cell->get_id(), 0}});
    c.add_serialized_option(path_to_reg, "-to", {CDB_CONSTRAINT_SOBJ::NODE{partition, reg->get_id()}});
    const int delay =
        c.add_constraint(CDB_CONSTRAINTS_MGR::command_symbol("set_max_delay"), std::string("sample.sdc"), 3);
    c.add_value_option(delay, "-delay", CDB_CONSTRAINT_VALUE(2.5f));
    c.add_serialized_option(delay, "-to", {CDB_CONSTRAINT_SOBJ::IPORT{partition, reg->get_id(), input}});
    return new KDB_PDB_MODEL<CDB_CONSTRAINTS_DB>(db, CDB_CONSTRAINTS_MGR::get_model_name(), path);
}

// The router's part of the fitted snapshot, kept in the root partition's "routing" model: the clock
// from the clock buffer through the clock control to a sector clock tap (a BLC tree), a static net from
// core's r[1] into the reconfigurable partition's wire LUT of a[0], two nets inside that partition, and
// core's mix[0] into r[0] over a routing block's programmable edge (CRF trees), each over the die's
// wires at fixed places (the local wires pair as vepi partners with elements of their own kind, which a
// signal's attribution does not take). A tree starts at the source's output pin and ends at the sink's
// input pin where the die has port elements for them (the pins the routing port maps name). With fixed
// connections, the FCD network holds one tree per logic cell of the reconfigurable partition: the LAB
// expansion bus at the cell's place and the block ports it drives. Null when the die lacks one of them.
std::unique_ptr<CDB_ROUTING_MODEL> route_fitted_chip(
    const KDB_PATH& path, const std::vector<std::unique_ptr<PARTITION>>& partitions,
    const DYGR_ROUTE_INFO& rt_info, const DYGR_PLACE_INFO& place, bool fixed_connections) {
    struct WIRE {
        int type, x, y;
    };
    struct NET {
        size_t source_partition;
        const char* source;
        std::vector<WIRE> wires;
        size_t sink_partition;
        const char* sink;  // "" for a clock that ends on the die's clock tree
        bool clock;
    };
    const NET nets[] = {
        {0, "clk~buf", {{271, 0, 0}, {318, 7, 5}}, 0, "", true},
        {1, "r[1]", {{283, 0, 1}}, 2, "a[0]~wirelut", false},
        {2, "f0", {{283, 0, 2}}, 2, "q0", false},
        {2, "f1", {{283, 4, 2}}, 2, "q1", false},
        // Over the programmable edge V4_X0 -> H4_X0Y0 of the routing block RT_X0_Y0_N2, which the
        // bridge's routing flow maps through that edge, from the pin o9.0 of ALM_X1_Y1_N1 to the pin
        // i8.0 of ALM_X1_Y2_N1.
        {1, "mix[0]", {{284, 0, 0}, {283, 0, 0}, {290, 1, 2}}, 1, "r[0]", false},
    };
    // The die's port element of an atom term's pin at the atom's site, DEV_ILLEGAL_GLOBAL_ID for none.
    auto pin_gid = [&](const CDB_ATOM_NODE& atom, const std::string& port, BLC_PORT_TYPE type) {
        return atom.is_placed() ? rt_info.get_block_icd_port_gid(atom.get_location_index(), port, type)
                                : DEV_ILLEGAL_GLOBAL_ID;
    };
    auto routing = std::make_unique<CDB_RE_ROUTING>();
    auto blc = std::make_unique<CDB_ROUTING_MODEL::NETWORK>();
    auto crf = std::make_unique<CDB_ROUTING_MODEL::NETWORK>();
    for (const NET& net : nets) {
        CDB_ATOM_NODE* source = find_atom(*partitions[net.source_partition], net.source);
        CDB_ATOM_NODE* sink = *net.sink ? find_atom(*partitions[net.sink_partition], net.sink) : nullptr;
        if (source == nullptr || (*net.sink && sink == nullptr))
            return nullptr;
        CDB_ROUTING_MODEL::NETWORK& network = net.clock ? *blc : *crf;
        const CDB_ATOM_OTERM* out = source->get_output_term(0);
        CDB_ATOM_ITERM* in = sink == nullptr       ? nullptr
                             : sink->is_register() ? data_in(sink)
                                                   : sink->get_input_term(0);
        std::vector<unsigned> gids;
        if (unsigned pin =
                pin_gid(*source, U2B2_LOGICAL_PORT_FACTORY::create(out).second, BLC_PORT_TYPE_OUTPUT);
            pin != DEV_ILLEGAL_GLOBAL_ID)
            gids.push_back(pin);
        for (const WIRE& w : net.wires) {
            unsigned gid = rt_info.get_gid(static_cast<DEV_ELEMENT_ENUM>(w.type), 0, w.x, w.y);
            if (gid == DEV_ILLEGAL_GLOBAL_ID)
                return nullptr;
            gids.push_back(gid);
        }
        if (in != nullptr) {
            if (unsigned pin =
                    pin_gid(*sink, U2B2_LOGICAL_PORT_FACTORY::create(in).second, BLC_PORT_TYPE_INPUT);
                pin != DEV_ILLEGAL_GLOBAL_ID)
                gids.push_back(pin);
        }
        int element = routing->add_root(routing->port_word(*out));
        int node = -1;
        for (unsigned gid : gids) {
            element = routing->add_child(element, cdb_re_word_of_gid(gid));
            int index = static_cast<int>(DYGR_ROUTE_INFO::get_node_id(gid));
            node = node < 0 ? network.add_root(index) : network.add_child(node, index);
        }
        if (in != nullptr)
            routing->add_child(element, routing->port_word(*in));
    }
    auto fcd = std::make_unique<CDB_ROUTING_MODEL::NETWORK>();
    constexpr auto k_lab_expansion_bus = static_cast<DEV_ELEMENT_ENUM>(45);
    for (const char* cell : {"f0", "f1"}) {
        if (!fixed_connections)
            break;
        const CDB_ATOM_NODE* atom = find_atom(*partitions[2], cell);
        int x = 0, y = 0;
        if (atom == nullptr || !atom->is_placed() || !place.get_location(atom->get_location_index(), &x, &y))
            return nullptr;
        const unsigned bus = rt_info.get_gid(k_lab_expansion_bus, 0, x, y);
        if (bus == DEV_ILLEGAL_GLOBAL_ID || rt_info.fanout(bus).empty())
            return nullptr;
        const int root = fcd->add_root(static_cast<int>(DYGR_ROUTE_INFO::get_node_id(bus)));
        for (unsigned port : rt_info.fanout(bus))
            fcd->add_child(root, static_cast<int>(DYGR_ROUTE_INFO::get_node_id(port)));
    }
    auto model = std::make_unique<CDB_ROUTING_MODEL>(path, std::move(blc), std::move(crf), std::move(fcd));
    model->set_routing(std::move(routing));
    return model;
}

// Each partition's share of the fitted chip's routing, split as a commit splits the chip's routing of the
// loaded design: the nets with a term of one of its own atoms, without the other partitions' sinks.
std::vector<std::unique_ptr<CDB_RE_ROUTING>> split_by_partition(
    const CDB_RE_ROUTING& chip, const std::vector<std::unique_ptr<PARTITION>>& partitions) {
    std::vector<std::unique_ptr<CDB_RE_ROUTING>> shares;
    for (const auto& p : partitions) {
        auto share = std::make_unique<CDB_RE_ROUTING>();
        chip.extract_partition(*p->netlist, *share, {}, {}, {});
        shares.push_back(std::move(share));
    }
    return shares;
}

// The routing port maps (type 1) of a fitted partition: every term of each placed atom maps to the pin of
// its site, "<block>_X<x>_Y<y>_N<z>.<port>" (the block the site's element symbol, the port the term's
// logical port name); and the atoms' locations.
KDB_MODEL* fitted_port_maps(const KDB_PATH& path, const CDB_ATOM_NETLIST& netlist,
                            const DYGR_PLACE_INFO& place) {
    auto* model = new U2B2_MAPPING_MODEL(path);
    U2B2_PORT_MAP_DB& maps = model->get_port_map_db();
    for (const CDB_ATOM_NODE* atom : netlist.cnodes(CDB_TRAVERSE::LOCAL)) {
        if (!atom->is_placed() || atom->get_location_index() >= place.size())
            continue;
        const DYGR_PLACE_SITE& site = place.sites()[atom->get_location_index()];
        const std::string block = dstr_get_debug_string(site.type) + "_X" + std::to_string(site.x) + "_Y" +
                                  std::to_string(site.y) + "_N" + std::to_string(site.z) + ".";
        auto map = [&](const U2B2_PORT_MAP_DB::KEY& key) {
            maps.set(U2B2_PORT_MAP_TYPE_ROUTING, key, block + key.second);
        };
        for (auto it = atom->begin_oterm(); it != atom->end_oterm(); ++it)
            map(U2B2_LOGICAL_PORT_FACTORY::create(*it));
        for (auto it = atom->begin_iterm(); it != atom->end_iterm(); ++it)
            map(U2B2_LOGICAL_PORT_FACTORY::create(*it));
        model->get_location_map()[static_cast<int>(atom->get_id())] = {site.x, site.y, site.z, 0};
    }
    return model;
}

// The configuration-bit model "config" of a chip of the part with the region sets of the reconfigurable
// partition "pr" (kind 0) and of the core (kind 1).
bool put_region_config(KDB_BASIC_STATE& flat, const KDB_PATH& path, DEV_PART_ENUM part) {
    auto* manager = new DBCM_DB_MANAGER(path.get(KDB_PATH::LIBRARY));
    if (manager->create_chip(part) == nullptr) {
        delete manager;
        return false;
    }
    auto* model = new DBCM_MODEL(model_path(path, "config"), manager);
    model->get_settings()["regions.0"] = "0.0.root* 0.0.pr*";
    model->get_settings()["regions.1"] = "0.0.core";
    flat.put_model(model);
    return true;
}

// The flat block at the fitted snapshot: the synthesized one's models with compile status 4 on its
// namespace and the configuration-bit model "config" holding a chip of the design's part; its names are
// also the base assignments of the reconfigurable design, kept with the root partition's fitted state.
bool save_fitted_flat_block(KDB_SERVICE& service, KDB_BASIC_STATE& flat, HDB_MODEL& flat_names,
                            const CDB_CHIP_DB_ENTRY& chip, const std::string& revision,
                            const KDB_PATH& root_state) {
    const KDB_PATH path = state_path(service, service.get_flat_block_vlnv(revision), k_fitted_snapshot);
    auto* manager = new DBCM_DB_MANAGER(path.get(KDB_PATH::LIBRARY));
    if (manager->create_chip(chip.get_part_enum()) == nullptr) {
        delete manager;
        return false;
    }
    flat.put_model(new DBCM_MODEL(model_path(path, "config"), manager));
    flat_names.get_namespace()->set_compile_status(k_compile_status_bcm_data, true);
    if (!flat.save(&service, path))
        return false;
    const KDB_PATH kept = flat_names.get_path();
    flat_names.set_path(model_path(root_state, "base_assignments"));
    const bool saved = service.save_model(flat_names);
    flat_names.set_path(kept);
    return saved;
}

bool write_text(const fs::path& file, const std::string& text, std::ostream& err) {
    std::string why;
    if (!FIO_FILE_SYSTEM::write_replacing(file.string(), text, &why)) {
        err << "cannot write " << file.string() << ": " << why << "\n";
        return false;
    }
    return true;
}

// What synthesis read and elaborated: the two HDL files (written beside the project, their digests
// recorded as read) with the design units they declare. The SDC files the settings name are already
// source files of the namespace.
bool record_synthesis_sources(HDB_NAMESPACE& ns, const std::string& dir, std::ostream& err) {
    struct HDL {
        const char* file;
        const char* unit;
        const char* text;
    };
    const HDL files[] = {
        {k_top_hdl, k_top,
         "module sample_top(input clk, input [3:0] din, input scan_en, input rx_refclk, output [3:0] dout,\n"
         "                  inout dio);\nendmodule\n"},
        {k_core_hdl, k_core_entity,
         "module u_core(input clk, input [3:0] din, output [3:0] dout);\nendmodule\n"},
    };
    for (const HDL& hdl : files) {
        const fs::path path = fs::path(dir) / hdl.file;
        if (!write_text(path, hdl.text, err))
            return false;
        HDB_SOURCE_FILE* file = ns.create_source_file(hdl.file, k_verilog_type, dir, k_hdl_library, "", 0);
        file->set_flag(k_user_file_flag);
        file->set_md5_digest(FLOW_FILE_UTIL::get_instance()->get_md5_digest_on_disk(path.string(), true));
        ns.create_design_unit(hdl.unit, k_hdl_library, "Verilog HDL Module", k_module_kind,
                              std::string(hdl.file) + ":1", file);
    }
    return true;
}

// Every elaborated instance of the flat block instantiates the module named like it ("u_core").
void name_elaborated_modules(HDB_NAMESPACE& ns) {
    for (HDB_INSTANCE_NAME* name : ns.get_root()->descendants(HDB_SCOPE_LOCAL)) {
        if (name->get_source_component() != nullptr)
            continue;
        HDB_SOURCE_COMPONENT* module = ns.find_source_component(name->get_name());
        name->set_source_component(module != nullptr ? module : ns.create_source_component(name->get_name()));
    }
}

// The design asks for the projected SEU FIT report (option 1171 on) at a neutron flux multiplier of 1.0
// (option 1170): generated options of the flat block's default-settings section, so that a load's re-read
// of the settings keeps them.
void request_seu_fit_report(HDB_NAMESPACE& ns) {
    HDB_SECTION* section = ns.create_section(ACF_SECTION_TYPE_DEFAULT_SETTINGS, "");
    for (const auto& [variable, value] : {std::pair{1171, "ON"}, std::pair{1170, "1.0"}}) {
        HDB_CREATE_ASGN_INFO info;
        info.variable = static_cast<ACF_VARIABLE_TYPE_ENUM>(variable);
        info.value = value;
        info.origin = HDB_ORIGIN_GENERATED;
        if (HDB_ASSIGNMENT* assignment = section->create_assignment(info))
            assignment->create_option(section);
    }
}

// The text of a regular file of at most 16 MiB; false with the reason on err otherwise.
bool read_small_file(const std::string& what, const std::string& path, std::string* text, std::ostream& err) {
    constexpr std::uintmax_t k_max_bytes = 16u << 20;
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec || !fs::is_regular_file(path, ec)) {
        err << "cannot read the " << what << " file " << path << "\n";
        return false;
    }
    if (size > k_max_bytes) {
        err << "the " << what << " file " << path << " holds more than " << k_max_bytes << " bytes\n";
        return false;
    }
    if (!fio_read_file(path, *text)) {
        err << "cannot read the " << what << " file " << path << "\n";
        return false;
    }
    return true;
}

// The hand-off string of a file: its text up to the first line end.
bool read_hps_handoff(const std::string& path, std::string* text, std::ostream& err) {
    if (!read_small_file("hand-off", path, text, err))
        return false;
    text->erase(std::min(text->find('\n'), text->size()));
    return true;
}

// The user's settings lines of a file, added to the revision's settings before synthesis, ending in a
// line end.
bool read_user_settings(const std::string& path, std::string* text, std::ostream& err) {
    if (!read_small_file("settings", path, text, err))
        return false;
    if (!text->empty() && text->back() != '\n')
        *text += '\n';
    return true;
}

// Settings of the settings file on a partition's root that synthesis carries into the partitions' names:
// the PR POF ID and the stored design hash on the partition's own root; the SEU priority of its sectors,
// with the region that holds them, on the name the partition has in its parent (the top's own root), where
// the partition's region settings belong.
void carry_partition_settings(const std::vector<std::unique_ptr<PARTITION>>& partitions) {
    constexpr auto k_pr_pof_id = static_cast<ACF_VARIABLE_TYPE_ENUM>(1174);
    constexpr auto k_design_hash = static_cast<ACF_VARIABLE_TYPE_ENUM>(1175);
    constexpr auto k_seu_priority = static_cast<ACF_VARIABLE_TYPE_ENUM>(1403);
    // The partitions' roots as the settings write them: the top as "|", the others by their path.
    const std::map<std::string, PARTITION*> roots = {
        {"|", partitions[0].get()}, {"u_core", partitions[1].get()}, {"u_core|u_pr", partitions[2].get()}};
    // The name a partition has in its parent's namespace: the black box of its root.
    auto upper_name = [&](const PARTITION& child) -> std::pair<HDB_NAMESPACE*, HDB_INSTANCE_NAME*> {
        for (const auto& p : partitions)
            for (CDB_ATOM_BLACKBOX* box : p->netlist->blackboxes())
                if (box->get_instance_name()->get_name() == child.ns->get_root()->get_name())
                    return {p->ns.get(), box->get_instance_name()};
        return {child.ns.get(), child.ns->get_root()};
    };
    ACF_ASSIGNMENT_LIST list;
    ACF_MANAGER::get_acf_manager()->get_assignment_coll(nullptr, &list, true);
    std::map<PARTITION*, std::vector<const ACF_ASSIGNMENT*>> seu;
    for (const ACF_ASSIGNMENT* a : list) {
        if (a->get_target() == nullptr || a->get_source() != nullptr || a->get_entity_name() != nullptr)
            continue;
        const auto root = roots.find(a->get_target());
        if (root == roots.end())
            continue;
        PARTITION& partition = *root->second;
        if (a->get_type() == k_pr_pof_id || a->get_type() == k_design_hash)
            partition.ns->set_option(*partition.ns->get_root(), a->get_type(), a->get_value());
        else if (a->get_type() == k_seu_priority || a->get_type() == ACF_VARIABLE_TYPE_PLACE_REGION)
            seu[&partition].push_back(a);
    }
    for (const auto& [partition, assignments] : seu) {
        if (std::none_of(assignments.begin(), assignments.end(),
                         [&](const ACF_ASSIGNMENT* a) { return a->get_type() == k_seu_priority; }))
            continue;
        const auto [ns, name] = upper_name(*partition);
        for (const ACF_ASSIGNMENT* a : assignments)
            ns->set_option(*name, a->get_type(), a->get_value());
    }
}

}  // namespace

std::unique_ptr<KDB_SERVICE> sample_open_database(const std::string& dir, const std::string& revision) {
    return start_service(dir, revision);
}

bool sample_write_project(const std::string& dir, const SAMPLE_OPTIONS& options, std::ostream& err) {
    if (!options.part.empty()) {
        const DEV_PART_MANAGER parts;
        const DEV_PART_ENUM part = parts.get_part_enum_by_string(options.part);
        if (part == DEV_PART_INVALID) {
            err << "no part " << options.part << " in the device catalogue\n";
            return false;
        }
        sample_device() = parts.find(part)->name;
        sample_family() = dstr_get_user_string(parts.get_family_of(part));
    }
    std::string hps_isw_data = k_hps_isw_data;
    if (!options.hps_handoff_file.empty() && !read_hps_handoff(options.hps_handoff_file, &hps_isw_data, err))
        return false;
    std::string user_settings;
    if (!options.settings_file.empty() && !read_user_settings(options.settings_file, &user_settings, err))
        return false;
    std::error_code ec;
    fs::create_directories(dir, ec);
    const std::string& revision = options.revision;
    if (!write_text(fs::path(dir) / (revision + ".kpf"),
                    "KHD_MODE = \"on\"\n\nPROJECT_REVISION = \"" + revision + "\"\n", err) ||
        !write_text(fs::path(dir) / (revision + ".ksf"), settings_text(revision) + user_settings, err) ||
        !write_text(fs::path(dir) / k_global_sdc, "create_clock -name clk -period 4.0 [get_ports clk]\n",
                    err) ||
        !write_text(fs::path(dir) / k_core_sdc,
                    "set_false_path -from [get_registers r*] -to [get_ports dout*]\n", err))
        return false;
    if (PJC_PROJECT::open(dir, revision) != 0) {
        err << "cannot open the project: " << ACF_MANAGER::get_acf_manager()->get_last_error_message()
            << "\n";
        return false;
    }
    struct CLOSE {
        ~CLOSE() { PJC_PROJECT::close(); }
    } close_project;
    std::unique_ptr<KDB_SERVICE> service = start_service(dir, revision);
    if (service == nullptr) {
        err << "cannot start the design database in " << dir << "\n";
        return false;
    }

    // The flat block: the hierarchy from the settings and the chip.
    KDB_PATH flat_path = state_path(*service, service->get_flat_block_vlnv(revision));
    HDB_MODEL* flat_names = HDB_CAP_ASSIGNMENT_MAKER::create_hdb_from_acf(flat_path.get_vlnv(), k_snapshot,
                                                                          ACF_FILE_CATEGORY_ALL);
    if (flat_names == nullptr) {
        err << "cannot build the hierarchy from the settings\n";
        return false;
    }
    KDB_BASIC_STATE flat(flat_path);
    flat_names->set_path(model_path(flat_path, HDB_MODEL::s_model_type_string));
    // Synthesis completed: the design model loads only snapshots whose compile completed.
    flat_names->get_namespace()->set_completion(true);
    name_elaborated_modules(*flat_names->get_namespace());
    request_seu_fit_report(*flat_names->get_namespace());
    if (!record_synthesis_sources(*flat_names->get_namespace(), dir, err)) {
        delete flat_names;
        return false;
    }
    flat.put_model(flat_names);
    auto* chip_model = new CDB_CHIP_KDB_MODEL(model_path(flat_path, CDB_CHIP_KDB_MODEL::s_model_type_string));
    CDB_CHIP_DB_ENTRY& chip = *chip_model->get_chip_db();
    const DEV_FAMILY_ENUM family = dstr_get_dev_family_enum_by_string(sample_family());
    chip.set_base_family_enum(DEV_FAMILY_MANAGER().get_base_family_enum(family));
    chip.set_user_family_enum(family);
    chip.set_part_enum(dstr_get_dev_part_enum_by_string(sample_device()));
    chip.set_device_name(sample_device());
    // The configuration the device runs with: nCEO driving ground, 0.9 V core, 0 to 100 degrees.
    CDB_CONFIGURATION_SETTINGS& configuration = chip.get_configuration();
    configuration.reserved_modes[CDB_CONFIGURATION_SETTINGS::NCEO] = 1;
    configuration.nominal_core_voltage_mv = 900;
    configuration.max_junction_temperature = 100;
    // The device the design is to migrate to, on the same package frame.
    if (sample_device() == k_default_device)
        chip.set_dev_mig_targeted_device({k_migration_device});
    chip.set_dev_mig_base_pin_sameframe(true);
    set_chosen_voltages(chip);
    chip.set_chip(flat_names->get_namespace()->get_chip());
    flat.put_model(chip_model);
    flat.set_validity(0);

    // The partitions, each with its names and its netlist; black boxes stand for the lower ones. The
    // fitted snapshot (written unless the netlist was generated large) holds the same netlists with
    // their atoms placed on the device.
    const DYGR_PLACE_INFO* place = nullptr;
    const DYGR_ROUTE_INFO* route = nullptr;
    if (options.generated_atoms == 0 && DMGR_UTILITY::create_device(chip.get_part_enum())) {
        DYGR_DIE_INFO* die = DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info();
        if (die->load_data(DEV_DIE_INFO_TYPE_PLACE))
            place = die->get_place_info();
        if (die->load_data(DEV_DIE_INFO_TYPE_ROUTE))
            route = die->get_route_info();
    }
    bool ok = true;
    for (const char* snapshot : {k_snapshot, k_fitted_snapshot}) {
        const bool fitted = snapshot != k_snapshot;
        if (fitted && place == nullptr)
            break;
        std::vector<std::unique_ptr<PARTITION>> partitions;
        partitions.push_back(std::make_unique<PARTITION>("root_partition", revision, k_top));
        partitions.push_back(std::make_unique<PARTITION>("core", revision, "u_core"));
        partitions.push_back(std::make_unique<PARTITION>("pr", revision, "u_pr"));
        CDB_ATOM_NODE::reset_next_id();
        build_root(*partitions[0]);
        if (has_hps_cores(chip.get_part_enum()))
            partitions[0]->ns->set_option(*partitions[0]->ns->get_root(), k_hps_isw_data_variable,
                                          hps_isw_data);
        if (options.lvds_channels && !fitted)
            add_lvds_channels(*partitions[0]);
        build_core(*partitions[1], options.generated_atoms);
        build_pr(*partitions[2]);
        name_lower_partitions(partitions);
        carry_partition_settings(partitions);
        for (auto& p : partitions)
            name_output_terms(*p->netlist);
        if (place != nullptr)
            place_assigned_atoms(*partitions[0], *place);
        if (fitted) {
            place_atoms(partitions, *place);
            if (options.flat_final) {
                add_bitstream_atoms(*partitions[0]);
                place_atoms(partitions, *place);
                // The fitted netlists number their atoms afresh (without the LVDS channels), partition
                // after partition in node-list order as a load numbers them, so that a commit of the
                // loaded design names them as stored: the fitted flat block's constraints name the
                // atoms by those ids.
                CDB_ATOM_NODE::reset_next_id();
                for (auto& p : partitions)
                    p->netlist->reindex_ids(CDB_ATOM_NODE::s_next_id, [](CDB_ATOM_ID, CDB_ATOM_ID) {});
                flat.put_model(sample_constraints(
                    model_path(flat_path, CDB_CONSTRAINTS_MGR::get_model_name()), *partitions[2]));
            }
        } else {
            flat.put_model(sample_constraints(model_path(flat_path, CDB_CONSTRAINTS_MGR::get_model_name()),
                                              *partitions[2]));
            if (options.pr_regions && !put_region_config(flat, flat_path, chip.get_part_enum()))
                ok = false;
            ok = flat.save(service.get(), flat_path) && ok;
        }

        KDB_PATH root_state;
        std::vector<std::unique_ptr<CDB_RE_ROUTING>> shares;
        for (size_t i = 0; i < partitions.size(); ++i) {
            auto& p = partitions[i];
            KDB_PATH path = state_path(*service, service->get_vlnv(p->name), snapshot);
            if (p == partitions.front())
                root_state = path;
            KDB_BASIC_STATE state(path);
            state.set_validity(0);
            if (fitted && route != nullptr && p == partitions.front()) {
                auto routing = route_fitted_chip(model_path(path, CDB_ROUTING_MODEL::s_model_type_string),
                                                 partitions, *route, *place, options.flat_final);
                if (routing == nullptr) {
                    err << "the fitted chip cannot be routed on " << sample_device() << "\n";
                    ok = false;
                } else {
                    // The chip keeps the fitted networks, which a load of the whole design reads.
                    if (options.flat_final) {
                        *chip.get_blc_re_network() = *routing->get_network(CDB_ROUTING_MODEL::BLC);
                        *chip.get_crf_re_network() = *routing->get_network(CDB_ROUTING_MODEL::CRF);
                        *chip.get_fcd_re_network() = *routing->get_network(CDB_ROUTING_MODEL::FCD);
                        shares = split_by_partition(*routing->get_routing(), partitions);
                        routing->set_routing(std::move(shares.front()));
                    }
                    state.put_model(routing.release());
                }
            } else if (fitted && options.flat_final) {
                // The root's model keeps the networks; the other partitions' hold their share of the nets.
                auto routing = std::make_unique<CDB_ROUTING_MODEL>(
                    model_path(path, CDB_ROUTING_MODEL::s_model_type_string));
                routing->set_routing(i < shares.size() ? std::move(shares[i])
                                                       : std::make_unique<CDB_RE_ROUTING>());
                state.put_model(routing.release());
            }
            if (fitted && options.flat_final) {
                state.put_model(fitted_port_maps(model_path(path, U2B2_MAPPING_MODEL::s_model_type_string),
                                                 *p->netlist, *place));
                if (p == partitions.front())
                    p->ns->set_compile_status(k_compile_status_bcm_data, true);
            }
            p->ns->set_completion(true);
            state.put_model(
                new HDB_MODEL(model_path(path, HDB_MODEL::s_model_type_string), std::move(p->ns)));
            state.put_model(new CDB_ATOM_KDB_MODEL(model_path(path, "netlist"), std::move(p->netlist)));
            ok = state.save(service.get(), path) && ok;
        }
        if (fitted && options.flat_final &&
            !save_fitted_flat_block(*service, flat, *flat_names, chip, revision, root_state)) {
            err << "cannot save the fitted flat block\n";
            ok = false;
        }
    }
    ok = sample_write_log_database(dir, *service, revision, err) && ok;
    if (place != nullptr)
        DMGR_UTILITY::destroy_device();
    if (!ok)
        err << "cannot save the snapshot\n";
    return ok;
}

bool sample_report_project(const std::string& dir, std::ostream& out, std::ostream& err) {
    if (PJC_PROJECT::open(dir, "") != 0) {
        err << "cannot open the project in " << dir << ": "
            << ACF_MANAGER::get_acf_manager()->get_last_error_message() << "\n";
        return false;
    }
    struct CLOSE {
        ~CLOSE() { PJC_PROJECT::close(); }
    } close_project;
    const PJC_PROJECT* project = PJC_PROJECT::get_current_project();
    const std::string revision = project->get_active_revision()->get_name();
    std::unique_ptr<KDB_SERVICE> service = start_service(dir, revision);
    if (service == nullptr) {
        err << "cannot open the design database in " << dir << "\n";
        return false;
    }
    out << "Project \"" << project->get_name() << "\", revision \"" << revision << "\"\n";

    // States by (snapshot, iteration), the flat block first and then the partitions as stored.
    std::map<std::pair<std::string, int>, std::vector<KDB_PATH>> snapshots;
    for (const KDB_PATH& path : service->list_paths(KDB_PATH(), 0, KDB_PATH::ITERATION))
        snapshots[{path.get_snapshot(), path.get_iteration()}].push_back(path);
    if (snapshots.empty())
        out << "No snapshot is stored.\n";
    for (auto& [key, paths] : snapshots) {
        std::stable_partition(paths.begin(), paths.end(),
                              [](const KDB_PATH& p) { return p.get_name() == "_flat"; });
        out << "Snapshot " << key.first << ", iteration " << key.second << "\n";
        struct LOADED {
            std::string name;
            std::unique_ptr<KDB_BASIC_STATE> state;
            CDB_ATOM_NETLIST* netlist = nullptr;
        };
        std::vector<LOADED> loaded;
        for (const KDB_PATH& path : paths) {
            auto state = std::make_unique<KDB_BASIC_STATE>();
            if (!state->load(service.get(), path)) {
                out << "  " << path.get_name() << ": cannot be loaded\n";
                continue;
            }
            if (path.get_name() == "_flat") {
                auto* chip = dynamic_cast<CDB_CHIP_KDB_MODEL*>(
                    state->get_model(CDB_CHIP_KDB_MODEL::s_model_type_string));
                out << "  flat block: ";
                if (chip != nullptr)
                    out << "family " << dstr_get_user_string(chip->get_chip_db()->get_base_family_enum())
                        << ", device " << chip->get_chip_db()->get_device_name() << "\n";
                else
                    out << "no chip database\n";
                continue;
            }
            auto* names = dynamic_cast<HDB_MODEL*>(state->get_model(HDB_MODEL::s_model_type_string));
            auto* atoms = dynamic_cast<CDB_ATOM_KDB_MODEL*>(state->get_model("netlist"));
            LOADED entry{path.get_name(), std::move(state),
                         atoms != nullptr ? atoms->get_atom_netlist() : nullptr};
            if (entry.netlist != nullptr && names != nullptr)
                entry.netlist->set_namespace(names->get_namespace());
            loaded.push_back(std::move(entry));
        }
        // Link every black box to the partition whose root instance it names.
        for (LOADED& parent : loaded) {
            if (parent.netlist == nullptr)
                continue;
            for (CDB_ATOM_BLACKBOX* box : parent.netlist->blackboxes())
                for (LOADED& child : loaded)
                    if (child.netlist != nullptr && child.netlist->get_instance_name() != nullptr &&
                        box->get_instance_name() != nullptr &&
                        child.netlist->get_instance_name()->get_name() ==
                            box->get_instance_name()->get_name())
                        box->set_child_netlist(child.netlist);
        }
        // Partitions in tree order: each top netlist, then depth first through its black boxes.
        std::vector<const LOADED*> order;
        auto entry_of = [&](const CDB_ATOM_NETLIST* netlist) -> const LOADED* {
            for (const LOADED& l : loaded)
                if (l.netlist == netlist)
                    return &l;
            return nullptr;
        };
        std::function<void(const LOADED&)> visit = [&](const LOADED& l) {
            if (std::find(order.begin(), order.end(), &l) != order.end())
                return;
            order.push_back(&l);
            if (l.netlist != nullptr)
                for (CDB_ATOM_BLACKBOX* box : l.netlist->blackboxes())
                    if (const LOADED* child = entry_of(box->get_child_netlist()))
                        visit(*child);
        };
        for (const LOADED& l : loaded)
            if (l.netlist == nullptr || l.netlist->get_parent_blackbox() == nullptr)
                visit(l);
        for (const LOADED& l : loaded)
            visit(l);
        size_t total = 0;
        for (const LOADED* p : order) {
            out << "  partition " << p->name << ": ";
            if (p->netlist == nullptr) {
                out << "no netlist\n";
                continue;
            }
            size_t boxes = p->netlist->blackboxes().size(), ports = p->netlist->boundary_ports().size();
            total += p->netlist->size();
            out << p->netlist->size() << " atoms (" << boxes
                << (boxes == 1 ? " black box, " : " black boxes, ") << ports
                << (ports == 1 ? " boundary port)" : " boundary ports)") << "\n";
        }
        for (const LOADED& p : loaded)
            if (p.netlist != nullptr && p.netlist->get_parent_blackbox() == nullptr)
                out << "  design from " << p.name << ": " << total << " atoms in " << loaded.size()
                    << " partitions, " << p.netlist->size(CDB_TRAVERSE::FLATTEN)
                    << " leaf atoms through the black boxes\n";
    }
    return true;
}
