// Configuration-bit rule checker library.
//
// Stand-in model: a check finds nothing; every call is recorded for tests with its chip and the two
// name lists as given.
#pragma once

#include <string>
#include <vector>

class DBCM_CHIP;

// Runs the rule checks of the block types named in the first list on the chip; the second list is
// the checker's own business.
void constra_check_bcm_chip(DBCM_CHIP* chip, const std::vector<std::string>& block_types,
                            const std::vector<std::string>& second_list);

struct CONSTRA_CHECK_CALL {
    DBCM_CHIP* chip = nullptr;
    std::vector<std::string> block_types;
    std::vector<std::string> second_list;
};
std::vector<CONSTRA_CHECK_CALL> constra_check_calls();
void constra_clear_check_calls();
