// Design-trait library: the process-wide table of design traits.
//
// Stand-in model: the table holds the trait names registered with it, in order; its debug dump writes
// the line "design traits: <count>" and then one line per trait the filter lets through (an empty filter
// lets every trait through).
#pragma once

#include <functional>
#include <ostream>
#include <string>

namespace DTRAIT {

class GLOBAL_TRAIT_TABLE_ACCESSOR {
  public:
    static void register_trait(const std::string& name);
    static void debug_dump(std::ostream& out, const std::function<bool(const std::string&)>& filter);
};

}  // namespace DTRAIT
