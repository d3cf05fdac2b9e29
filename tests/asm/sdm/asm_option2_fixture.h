#pragma once

// Helpers shared by the option builder's tests: settings variables by number, the debug lines written, and
// a project fixture that builds the option data for a part.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "asm_test_project.h"
#include "core_gen.h"
#include "core_msg.h"
#include "devstore_dev.h"
#include "kcu_utility_sys.h"
#include "sdm/asm_option2.h"
#include "store_acf.h"

namespace asm_option2_fixture {

inline ACF_VARIABLE_TYPE_ENUM var(int number) {
    return static_cast<ACF_VARIABLE_TYPE_ENUM>(number);
}

template <typename MATCH>
bool any_debug(MATCH match) {
    const auto lines = msg_debug_lines();
    return std::any_of(lines.begin(), lines.end(), [&](const MSG_DEBUG_LINE& l) { return match(l.text); });
}

inline bool has_debug(const std::string& text) {
    return any_debug([&](const std::string& line) { return line == text; });
}

inline bool any_debug_starts(const std::string& text) {
    return any_debug([&](const std::string& line) { return line.rfind(text, 0) == 0; });
}

inline bool any_debug_contains(const std::string& text) {
    return any_debug([&](const std::string& line) { return line.find(text) != std::string::npos; });
}

// A test project writing into its own output folder, with the debug lines cleared; a settings project the
// test opened is closed and the settings lock granted again at the end.
class ASM_OPTION2_TEST : public asm_test_project::ASM_PROJECT_TEST {
  protected:
    void SetUp() override {
        ASM_PROJECT_TEST::SetUp();
        gen_set_project_output_directory(m_dir.string());
        msg_clear_debug_lines();
    }
    void TearDown() override {
        ACF_MANAGER::get_acf_manager()->set_write_lock_refused(false);
        if (m_opened_project)
            ACF_MANAGER::get_acf_manager()->close_project();
        gen_set_project_output_directory("");
        ASM_PROJECT_TEST::TearDown();
    }
    void set(int variable, const std::string& text) {
        ASSERT_TRUE(kcu_set_assignment(m_facade, var(variable), text.c_str())) << variable << " " << text;
    }
    // The builder with the chip entry on the part and base family.
    std::unique_ptr<ASM_OPTION2> make_for(int part, int family) {
        chip()->set_part_enum(static_cast<DEV_PART_ENUM>(part));
        chip()->set_base_family_enum(static_cast<DEV_FAMILY_ENUM>(family));
        return std::make_unique<ASM_OPTION2>(m_facade, chip(), &m_parts);
    }

    DEV_PART_MANAGER m_parts;
    bool m_opened_project = false;
};

}  // namespace asm_option2_fixture
