/*
 * Carries one chip's hand-off from the stored section, through the design's string, back to a new
 * stored section. The constructor decides whether there is anything to do, and the run then loads
 * the message, lets the string change message and image, and saves. Each step needs the one
 * before: the layout is chosen before a register is written, and the pin records exist before
 * triples address them. The generation classes supply just the two register steps, which reach the
 * interpreter as callbacks.
 */
#include "hps/asm_hps_handoff.h"

#include <google/protobuf/text_format.h>

#include <utility>
#include <vector>

#include "asm_assert.h"
#include "asm_util.h"
#include "core_cfg_ini.h"
#include "devstore_dbcm.h"
#include "devstore_dmgr.h"
#include "khd_design_sys.h"
#include "khd_partition_sys.h"
#include "khd_root_sys.h"
#include "store_hdb.h"

namespace {

const ACF_VARIABLE_TYPE_ENUM k_hps_isw_data = static_cast<ACF_VARIABLE_TYPE_ENUM>(180);
const char* const k_section = "HANDOFF";

}  // namespace

ASM_HPS_HANDOFF_DATA::ASM_HPS_HANDOFF_DATA(CMP_FACADE* cmp, CDB_CHIP_DB_ENTRY* chip,
                                           const DEV_PART_MANAGER* part_manager)
    : m_inputs(cmp, chip, part_manager) {
    m_dump = cfg_is_on("hps_dump_handoff_data", false);
    const DEV_DEVICE* dev_device = DMGR_UTILITY::get_current_device();
    ASM_ASSERT(dev_device != NULL);
    const DEV_PART_ENUM part = dev_device->get_basic_info()->get_part_enum();
    m_device_family = m_inputs.m_part_manager->get_family_of(part);
    // An invalid part counts as zero cores and a count of -1 is turned into 0, so both end as "no
    // HPS" and the debug line shows 0.
    int cores = part == DEV_PART_INVALID
                    ? 0
                    : m_inputs.m_part_manager->get_device_resource_count_of(part, DEV_RESOURCE_CPU_CORE);
    if (cores == -1)
        cores = 0;
    asm_debug_print(2, "ACID_HPS DEV_RESOURCE_CPU_CORE: %d", cores);
    m_hps_present = cores > 0;
}

ASM_HPS_HANDOFF_DATA::~ASM_HPS_HANDOFF_DATA() = default;

void ASM_HPS_HANDOFF_DATA::add_hand_off_data_into_dbcm() {
    if (!m_hps_present)
        return;
    // A new image starts with the BK layout. The assignment replaces the whole buffer, so it has
    // to come before anything is written to it.
    if (m_device_family == 28)
        m_image = ASM_HPS_HANDOFF_BUFFER::vt_layout();
    load_handoff_vsection();
    asm_debug_print(2, "ACID_HPS: add_hand_off_data_into_dbcm");
    process_handoff_string(get_hps_isw_data());
    save_handoff_vsection();
}

bool ASM_HPS_HANDOFF_DATA::load_handoff_vsection() {
    bool found = false;
    if (const DBCM_VSECTIONS* vsections = m_inputs.m_dbcm_chip->get_vsections(); vsections == nullptr) {
        asm_debug_print(2, "ACID_HPS cannot load vsection");
    } else {
        // The loop goes on after a match: of two sections with this name, the second is the one
        // m_message holds at the end.
        for (const DBCM_VSECTION& section : vsections->list()) {
            if (section.name != k_section)
                continue;
            // Bytes that do not parse leave what was read of them.
            m_message.Clear();
            (void)m_message.ParseFromString(section.bytes);
            asm_debug_print(2, "ACID_HPS load vsection");
            found = true;
        }
    }
    // Runs whether or not a section was found, so an empty message gets its default records here.
    // A list that is neither empty nor of full length is raised as an internal error.
    if (const char* condition = asm_hps_complete_records(m_message))
        ASM_INTERNAL_ERROR(condition);
    return found;
}

std::string ASM_HPS_HANDOFF_DATA::get_hps_isw_data() {
    std::string result;
    bool found = false;
    KHD_ROOT& root = KHD_ROOT::get();
    if (root.has_design(""))
        for (KHD_PARTITION& partition : root.get_design("")->get_partitions()) {
            std::vector<HDB_OPTION*> options;
            partition.get_hdb().get_all_generated_options(k_hps_isw_data, &options, false);
            for (const HDB_OPTION* option : options) {
                const std::string& text = option->get_value_str();
                if (m_dump)
                    asm_debug_print(2, "ACID_HPS: HPS_ISW_DATA %s", text.c_str());
                if (text.size() > 1) {
                    result = text;
                    found = true;
                }
            }
        }
    // The flat block is asked only if no partition gave a usable text. Its value is taken at any
    // length, without the test for more than one character.
    if (!found) {
        const auto* option =
            HDB_DERIVED_OPTION<2>::get_single_option(m_inputs.m_flat_cap, k_hps_isw_data, true);
        if (option != nullptr)
            result = option->get_string_value();
    }
    return result;
}

// Adds to m_refused, so the count grows over repeated calls. The lambdas call the virtual steps
// and thereby pick the generation.
void ASM_HPS_HANDOFF_DATA::process_handoff_string(const std::string& text) {
    m_refused += asm_hps_process_handoff_string(
        text, {&m_image, &m_message, m_dump, [this] { set_io_registers(); },
               [this](ASM_HPS_SETTINGS settings) { set_clock_registers(std::move(settings)); }});
}

void ASM_HPS_HANDOFF_DATA::write_io_delays() {
    asm_hps_write_io_delays(m_image, m_message);
}

// Has to follow process_handoff_string, which puts the finished image bytes into the message as
// its last step.
void ASM_HPS_HANDOFF_DATA::save_handoff_vsection() {
    std::string bytes;
    m_message.SerializeToString(&bytes);
    DBCM_VSECTIONS* vsections = asm_vsections_to_write(m_inputs.m_dbcm_chip, "ACID_HPS");
    vsections->add(k_section, 1, 10, std::move(bytes), true);
    if (m_dump) {
        std::string text;
        google::protobuf::TextFormat::PrintToString(m_message, &text);
        asm_hps_write_output_file("asm_hps_handoff_data_dump", "txt", text);
    }
}

void VT_ASM_HPS_HANDOFF_DATA::set_io_registers() {
    asm_hps_set_io_registers(m_image, m_message, ASM_HPS_GENERATION::VT);
}

void VT_ASM_HPS_HANDOFF_DATA::set_clock_registers(ASM_HPS_SETTINGS settings) {
    asm_hps_set_clock_registers(m_image, settings, ASM_HPS_GENERATION::VT);
}

void BK_ASM_HPS_HANDOFF_DATA::set_io_registers() {
    asm_hps_set_io_registers(m_image, m_message, ASM_HPS_GENERATION::BK);
}

void BK_ASM_HPS_HANDOFF_DATA::set_clock_registers(ASM_HPS_SETTINGS settings) {
    asm_hps_set_clock_registers(m_image, settings, ASM_HPS_GENERATION::BK);
}
