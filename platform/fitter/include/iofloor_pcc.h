// The periphery placer's flow: the planning of I/O and clock-buffer atoms before core placement.
//
// Stand-in model: plan places the periphery atoms (pins, I/O buffers, clock buffers, PLLs) of the
// fitter engine's design (placer_fdrgn) on the first free sites of their types; atoms of a type the die
// has no site of stay unplaced. It answers (true, true) once that succeeded, (false, false) when no site was
// free or the engine has no design. A successful plan puts the periphery's records (I/O rules, DLL, DQS, DQ,
// transceiver reconfiguration) that the revision's synthesis log database holds into the loaded compile
// log database, in place of its records of those kinds, and saves it. The periphery query walks the engine's
// netlist: every periphery atom of a type the die has sites of must be placed (true without a design). Every
// call is recorded by name; a test can set each answer, which then replaces the work.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

class PCC_PERIPH_FLOW {
  public:
    static bool pre_plan_drafton_flow();
    // (the plan succeeded, every periphery cell is placed)
    static std::pair<bool, bool> plan();
    static bool drafton_init();
    static bool all_periphery_atoms_are_placed();
};

struct PCC_RESULTS {
    std::optional<bool> pre_plan_drafton_flow;
    std::optional<std::pair<bool, bool>> plan;
    std::optional<bool> drafton_init;
    std::optional<bool> all_periphery_atoms_are_placed;
};
// Sets the answers (nullopt: the call works) and forgets the calls recorded.
void pcc_set_results(const PCC_RESULTS& results);
std::vector<std::string> pcc_get_calls();
