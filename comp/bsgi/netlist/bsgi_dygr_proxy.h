// The device-graph proxies of the device proxy: placement (block names and intent instances by
// location) and route (routing-element owners). Their queries come with the netlist import.
#pragma once

class BSGI_DYGR_PLACEMENT_PROXY {
  public:
    virtual ~BSGI_DYGR_PLACEMENT_PROXY() = default;
};

class BSGI_DYGR_ROUTE_PROXY {
  public:
    virtual ~BSGI_DYGR_ROUTE_PROXY() = default;
};

// The routing-element port maps of blocks, made on first request and kept.
class BSGI_RE_PORTMAP_CACHE {
  public:
    virtual ~BSGI_RE_PORTMAP_CACHE() = default;
};
