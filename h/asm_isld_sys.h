// The debug-data interfaces bitforge declares for the assembler's scripting layer: a per-region debug
// object, and the assembler project's debug-data provider.
#pragma once

#include <cstdint>

class ASM_ISLD_DEBUG {
  public:
    virtual ~ASM_ISLD_DEBUG();
    // Takes a copy of the debug data (for the project, the packed debug files of the programming file).
    virtual void set_debug_data(uint32_t length, const char* bytes) = 0;

  protected:
    ASM_ISLD_DEBUG() = default;
    ASM_ISLD_DEBUG(const ASM_ISLD_DEBUG&) = default;
    ASM_ISLD_DEBUG& operator=(const ASM_ISLD_DEBUG&) = default;
};

class ASM_ISLD : public ASM_ISLD_DEBUG {
  public:
    ~ASM_ISLD() override;
    virtual uint32_t get_jtag_user_code() = 0;
    virtual void set_pfl_present(uint8_t present) = 0;
    virtual void set_quad_pfl_present(uint8_t present) = 0;
    virtual void set_sfl_present(uint8_t present) = 0;
    virtual void set_sfl_version(int version) = 0;
    virtual void set_crc_data(uint32_t length, const char* bytes) = 0;
};
