#include "cmp_asm2.h"

ASM2_IPROJECT::~ASM2_IPROJECT() = default;

int ASM2_ISCRIPTING0::create_sof(ASM2_IPROJECT* project) {
    if (project == nullptr)
        return -1;
    m_slot = ASM2_SOF();
    m_slot.project = project;
    return 0;
}

bool ASM2_ISCRIPTING0::assemble_sof(int index) {
    if (index != 0 || m_slot.project == nullptr)
        return false;
    uint32_t state = m_slot.project->get_jtag_user_code() ^ 0x9E3779B9u;
    for (const char* c = m_slot.project->get_part_name(); c != nullptr && *c != '\0'; ++c)
        state = state * 31u + static_cast<uint8_t>(*c);
    m_slot.image.resize(64);
    for (uint8_t& byte : m_slot.image) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<uint8_t>(state >> 24);
    }
    m_slot.assembled = true;
    return true;
}

void ASM2_ISCRIPTING0::set_sof_path(int index, const std::string& path) {
    if (index == 0 && m_slot.project != nullptr)
        m_slot.path = path;
}

uint32_t ASM2_ISCRIPTING0::get_sof_checksum(int index) const {
    const ASM2_SOF* sof = get_sof(index);
    uint32_t sum = 0;
    if (sof != nullptr)
        for (uint8_t byte : sof->image)
            sum += byte;
    return sum;
}

const ASM2_SOF* ASM2_ISCRIPTING0::get_sof(int index) const {
    return index == 0 && m_slot.project != nullptr ? &m_slot : nullptr;
}

void ASM2_ISCRIPTING0::release_sof(int index) {
    if (index == 0)
        m_slot = ASM2_SOF();
}

ASM2_ISCRIPTING0* asm2_get_iscripting0() {
    static ASM2_ISCRIPTING0 scripting;
    return &scripting;
}
