// The hand-off data of the hard processor system (HPS): read the "HANDOFF" section stored in chip 0 of the
// configuration-bit database, add what the design's hand-off string says, build the hand-off image and
// store the completed message under the same name. Built only on devices with HPS processor cores.
#pragma once

#include <cstdint>
#include <string>

#include "devstore_dev.h"
#include "hps/asm_hps_handoff_image.h"
#include "progout_handoff_hps.h"
#include "sdm/asm_option2.h"

class CMP_FACADE;
class CDB_CHIP_DB_ENTRY;

class ASM_HPS_HANDOFF_DATA {
  public:
    static constexpr uint32_t M_HPS_DEDICATED_IO = 48;

    ASM_HPS_HANDOFF_DATA(const ASM_HPS_HANDOFF_DATA&) = delete;
    ASM_HPS_HANDOFF_DATA& operator=(const ASM_HPS_HANDOFF_DATA&) = delete;

    // The I/O control and delay entries of the image from the message.
    virtual void set_io_registers() = 0;
    // The clock words of the image from the named PLL settings.
    virtual void set_clock_registers(ASM_HPS_SETTINGS settings) = 0;

    // The whole run; nothing on a device without HPS cores.
    void add_hand_off_data_into_dbcm();
    // How many triples of the hand-off string were refused (posted) by the run.
    int get_refused_count() const { return m_refused; }
    // The last stored "HANDOFF" as the message (false when there is none), then 48 select and 48 delay
    // records where the message has none.
    bool load_handoff_vsection();
    // The hand-off string: the last partition value longer than one character, else the flat block's.
    std::string get_hps_isw_data();
    void process_handoff_string(const std::string& text);
    // The message as a new "HANDOFF" of the chip (and its text form in the dump file when asked for).
    void save_handoff_vsection();
    void write_io_delays();

    bool is_hps_present() const { return m_hps_present; }
    DEV_FAMILY_ENUM get_device_family() const { return m_device_family; }
    const PB::HANDOFF_HPS& get_message() const { return m_message; }
    const ASM_HPS_HANDOFF_BUFFER& get_image() const { return m_image; }

  protected:
    ASM_HPS_HANDOFF_DATA(CMP_FACADE* cmp, CDB_CHIP_DB_ENTRY* chip, const DEV_PART_MANAGER* part_manager);
    // Nothing deletes a builder through this class.
    ~ASM_HPS_HANDOFF_DATA();

    ASM_RUN_INPUTS m_inputs;
    PB::HANDOFF_HPS m_message;
    bool m_dump = false;
    bool m_hps_present = false;
    int m_refused = 0;
    DEV_FAMILY_ENUM m_device_family = static_cast<DEV_FAMILY_ENUM>(0);
    uint32_t m_dedicated_io = M_HPS_DEDICATED_IO;
    ASM_HPS_HANDOFF_BUFFER m_image;
};

// The VT generation (device family 28).
class VT_ASM_HPS_HANDOFF_DATA final : public ASM_HPS_HANDOFF_DATA {
  public:
    VT_ASM_HPS_HANDOFF_DATA(CMP_FACADE* cmp, CDB_CHIP_DB_ENTRY* chip, const DEV_PART_MANAGER* part_manager)
        : ASM_HPS_HANDOFF_DATA(cmp, chip, part_manager) {}
    void set_io_registers() override;
    void set_clock_registers(ASM_HPS_SETTINGS settings) override;
};

// The BK generation (device family 48).
class BK_ASM_HPS_HANDOFF_DATA final : public ASM_HPS_HANDOFF_DATA {
  public:
    BK_ASM_HPS_HANDOFF_DATA(CMP_FACADE* cmp, CDB_CHIP_DB_ENTRY* chip, const DEV_PART_MANAGER* part_manager)
        : ASM_HPS_HANDOFF_DATA(cmp, chip, part_manager) {}
    void set_io_registers() override;
    void set_clock_registers(ASM_HPS_SETTINGS settings) override;
};
