// Clock library: the clock block database of a device, which knows the clock role of routing elements.
//
// Stand-in model: one block database per device object, created on its first request and kept for the
// process (a later request for the same device gets the same database; reload starts a new, empty
// one). A routing element has node type NODE_TYPE_NONE unless one was set for its gid.
#pragma once

#include <memory>

#include "devstore_dev.h"

namespace CLK {

enum NODE_TYPE : int { NODE_TYPE_NONE = 0, ROWCLK_DELAY_MUX = 20 };

class BLOCK_DB {
  public:
    BLOCK_DB();
    int get_node_type(unsigned gid) const;
    void set_node_type(unsigned gid, int type);

  private:
    struct STATE;
    std::shared_ptr<STATE> m_state;
};

// The block database of a device; null for no device. With reload, a new empty one replaces it.
std::shared_ptr<BLOCK_DB> obtain_block_db(const DEV_DEVICE* device, bool reload);

}  // namespace CLK
