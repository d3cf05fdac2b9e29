#include "dump/asm_asmre_dumper.h"

#include <cstdio>
#include <fstream>

#include "asm_assert.h"
#include "asm_util.h"
#include "devstore_dmgr.h"
#include "devstore_dygr.h"
#include "store_cdb_mgr.h"
#include "store_cdb_re.h"

namespace {

const char* const k_extensions[] = {"asmre", "mcfd.asmre", "sch.asmre"};

// Whether the chip's device can give the frame coordinates of kinds 1 and 2.
bool supports_frame_coordinates(const CDB_CHIP_DB_ENTRY* chip) {
    if (chip == nullptr)
        return false;
    DEV_DEVICE device(chip->get_part_enum());
    DEV_ASM_INFO* info = device.get_asm_info();
    return info->load_data_from_pdb(device.get_basic_info()) && info->get_data()->cram_rows > 0;
}

}  // namespace

void ASM_IASMRE_DUMPER::set_output_paths(const FIO_PATH& design_path, const FIO_PATH& dump_directory) {
    m_design_path = design_path;
    m_output_path = design_path;
    if (!dump_directory.fullpath().empty())
        m_output_path = dump_directory.joined(design_path.filename());
    std::printf("asmre dump directory is %s\n", dump_directory.fullpath().c_str());
    std::fflush(stdout);
}

void ASM_IASMRE_DUMPER::set_dump_mode(int bit_mode, int file_kind) {
    m_bit_mode = bit_mode;
    if (file_kind == 0 || ((file_kind == 1 || file_kind == 2) && supports_frame_coordinates(m_chip)))
        m_file_kind = file_kind;
}

FIO_PATH ASM_IASMRE_DUMPER::get_dump_path() const {
    return FIO_PATH(m_output_path.fullpath() + "." + k_extensions[m_file_kind]);
}

void ASM_IASMRE_DUMPER::dump_netlist(CDB_ATOM_NETLIST* netlist) {
    if (m_bit_mode == 1 || m_bit_mode == 2) {
        DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
        auto* die = device != nullptr ? dynamic_cast<DYGR_DIE_INFO*>(device->get_die_info()) : nullptr;
        if (die == nullptr || !die->load_data(DEV_DIE_INFO_TYPE_ROUTE))
            ASM_INTERNAL_ERROR("Unable to load dygr_route_asm_info\n");
    }
    asm_debug_print(2, "Writing asmre files");
    const FIO_PATH path = get_dump_path();
    std::ofstream out(path.fullpath(), std::ios::trunc);
    if (!out)
        ASM_INTERNAL_ERROR("Unable to dump out asm routing info");
    const CDB_RE_ROUTING* routing = m_chip != nullptr ? m_chip->get_routing() : nullptr;
    if (routing == nullptr || netlist == nullptr)
        return;
    for (int e : routing->elements()) {
        const CDB_RE_ELEMENT& element = routing->element(e);
        out << "RE " << e << " PARENT " << element.parent << " NODE " << element.node << "\n";
    }
}

ASM_IASMRE_DUMPER* get_dumper_instance(CDB_CHIP_DB_ENTRY* chip, int& device_handle) {
    static ASM_IASMRE_DUMPER dumper(chip, device_handle);
    return &dumper;
}
