/*
 * Keeps an INTERFACE's splitter data behind a private state struct. initialize_splitter_data
 * builds and installs it, and get_splitter_data lends a pointer that is null before the first
 * build and dangles once a later one replaces the data.
 */
#include "kpr_interface_sys.h"

#include "kpr_mask.h"

namespace KPR {

SPLITTER_DATA::~SPLITTER_DATA() = default;

bool SPLITTER_DATA::required_for_family(DEV_FAMILY_ENUM family) {
    return DEV_FAMILY_MANAGER().test_trait_of(family, DEV_FAMILY_TRAIT_HAS_BRISKO_STYLE_CLOCKING);
}

struct INTERFACE::STATE {
    std::unique_ptr<SPLITTER_DATA> splitter_data;
};

INTERFACE::INTERFACE() : m_state(std::make_unique<STATE>()) {}
INTERFACE::~INTERFACE() = default;

const SPLITTER_DATA* INTERFACE::get_splitter_data() const {
    return m_state->splitter_data.get();
}

void INTERFACE::initialize_splitter_data(DEV_FAMILY_ENUM family, const DEV_DEVICE* device,
                                         const LREGION::MANAGER& manager,
                                         const std::vector<const CDB_RE_ROUTING*>& routings) {
    // Built in full before the swap, so an exception here leaves the held data unchanged.
    std::unique_ptr<SPLITTER_DATA> data = build_splitter_data(family, device, manager, routings);
    // The previous data is destroyed after the new one is installed.
    m_state->splitter_data.swap(data);
}

}  // namespace KPR
