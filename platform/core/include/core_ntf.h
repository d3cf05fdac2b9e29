// Notifications (project layer): targets register themselves at construction and receive the
// messages broadcast by name through their notify map, the last registered first.
//
// Stand-in model: message names are numbered on first use; a map is a table of entries ending with
// an entry whose message is 0, chained to the base class's map. The settings manager broadcasts
// "PJC_NOTIFY_PROJECT_OPEN" after opening a project and "PJC_NOTIFY_PROJECT_CLOSE" before closing it.
#pragma once

#include <cstdint>

using NTF_MESSAGE = unsigned;

class NTF_NOTIFY_TARGET;
using NTF_HANDLER = int (NTF_NOTIFY_TARGET::*)(uint64_t data);

struct NTF_NOTIFY_MAP_ENTRY {
    NTF_MESSAGE message;
    NTF_HANDLER handler;
};

struct NTF_NOTIFY_MAP {
    const NTF_NOTIFY_MAP* (*base_map)();
    const NTF_NOTIFY_MAP_ENTRY* entries;
};

// The number of a registered message name (allocated on first use, never 0).
NTF_MESSAGE ntf_get_registered_message(const char* name);

class NTF_NOTIFY_TARGET {
  public:
    NTF_NOTIFY_TARGET();
    virtual ~NTF_NOTIFY_TARGET();
    NTF_NOTIFY_TARGET(const NTF_NOTIFY_TARGET&) = delete;
    NTF_NOTIFY_TARGET& operator=(const NTF_NOTIFY_TARGET&) = delete;

    // Runs the handler of the first map entry for the message; 0 when none handles it.
    virtual int on_ntf_notify(NTF_MESSAGE message, uint64_t data);

  protected:
    virtual const NTF_NOTIFY_MAP* get_notify_map() const;
    static const NTF_NOTIFY_MAP* get_base_notify_map();
};

// Delivers a message to every registered target, the newest first; returns how many handled it.
int ntf_broadcast(const char* name, uint64_t data);
