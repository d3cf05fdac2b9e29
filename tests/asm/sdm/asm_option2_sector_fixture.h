#pragma once

// A builder on a configuration-bit manager of the test's own (chip 0 on the fixture's part), with helpers
// that give the chip's device intent instances and sectors, and the sector records of the message.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "asm_option2_fixture.h"
#include "devstore_dbcm.h"
#include "sdm/asm_option2.h"

namespace asm_option2_sector_fixture {

class ASM_OPTION2_SECTOR_TEST : public asm_option2_fixture::ASM_OPTION2_TEST {
  protected:
    void SetUp() override {
        ASM_OPTION2_TEST::SetUp();
        sdm_option_error_count = 0;
        fresh_chip("sector_test");
    }
    // A current manager of the name whose chip 0 has a device without intent instances or sectors.
    void fresh_chip(const std::string& name) {
        m_chip = DBCM_DB_MANAGER::create_instance(name)->create_chip(chip()->get_part_enum());
        ASSERT_NE(m_chip, nullptr);
        *m_chip->get_device() = DBCM_DEVICE();
    }
    void TearDown() override {
        DBCM_DB_MANAGER::set_instance_for_khd(nullptr);
        ASM_OPTION2_TEST::TearDown();
    }
    DBCM_DEVICE* device() { return m_chip->get_device(); }
    std::unique_ptr<ASM_OPTION2> make() { return std::make_unique<ASM_OPTION2>(m_facade, chip(), &m_parts); }
    // An intent instance at (x, y, 0).
    void intent(const std::string& name, int x, int y) {
        ASSERT_TRUE(device()->add_intent_instance(name, "blk", x, y, 0)) << name;
    }
    // The records of the message of the type, in order.
    static std::vector<PB::OPTIONS_SECTOR> sectors_of(const ASM_OPTION2& option,
                                                      PB::OPTIONS_SECTOR_TYPE type) {
        std::vector<PB::OPTIONS_SECTOR> list;
        for (const PB::OPTIONS_SECTOR& sector : option.get_options().sectors())
            if (sector.type() == type)
                list.push_back(sector);
        return list;
    }

    DBCM_CHIP* m_chip = nullptr;
};

}  // namespace asm_option2_sector_fixture
