// Queued notifications: like core_ntf, with handlers that take the data word and a flag and answer bool.
//
// Stand-in model: "NTFQ_MSG_NOTIFY_PROJECT_OPEN" carries the address of an NTFQ_PROJECT_RECORD whose
// second word is the opened project; "NTFQ_MSG_POST_NOTIFY_PROJECT_CLOSE" is sent after a close.
#pragma once

#include <cstdint>

using NTFQ_MESSAGE = unsigned;

class NTFQ_NOTIFY_TARGET;
using NTFQ_HANDLER = bool (NTFQ_NOTIFY_TARGET::*)(uint64_t data, bool flag);

struct NTFQ_NOTIFY_MAP_ENTRY {
    NTFQ_MESSAGE message;
    NTFQ_HANDLER handler;
    int tail;  // -1 on the closing entry
};

struct NTFQ_NOTIFY_MAP {
    const NTFQ_NOTIFY_MAP* (*base_map)();
    const NTFQ_NOTIFY_MAP_ENTRY* entries;
};

struct NTFQ_PROJECT_RECORD {
    uint64_t kind;
    const void* project;
};

NTFQ_MESSAGE ntfq_get_message(const char* name);

class NTFQ_NOTIFY_TARGET {
  public:
    NTFQ_NOTIFY_TARGET();
    virtual ~NTFQ_NOTIFY_TARGET();
    NTFQ_NOTIFY_TARGET(const NTFQ_NOTIFY_TARGET&) = delete;
    NTFQ_NOTIFY_TARGET& operator=(const NTFQ_NOTIFY_TARGET&) = delete;

    // Runs the handler of the first map entry for the message; false when none handles it.
    virtual bool on_ntfq_notify(NTFQ_MESSAGE message, uint64_t data, bool flag);

  protected:
    virtual const NTFQ_NOTIFY_MAP* get_notify_map() const;
    static const NTFQ_NOTIFY_MAP* get_base_notify_map();
};

// Delivers a message to every registered target; returns how many handled it.
int ntfq_broadcast(const char* name, uint64_t data, bool flag);
