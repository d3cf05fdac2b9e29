// The routing importer: the routed connections of every atom, appended to a recipe.
#pragma once

class BSG_NETLIST;
class BSG_RECIPE;

class BSGI_ROUTING_IMPORTER {
  public:
    BSGI_ROUTING_IMPORTER(BSG_NETLIST* netlist, BSG_RECIPE* recipe);
    virtual ~BSGI_ROUTING_IMPORTER();
    void run();

  private:
    BSG_NETLIST* m_netlist;
    BSG_RECIPE* m_recipe;
};
