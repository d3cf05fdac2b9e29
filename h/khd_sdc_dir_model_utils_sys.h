// The design's SDC file order and entity-bound constraint files in its hierarchy namespaces.
#pragma once

class HDB_NAMESPACE;

class KHD_SDC_DIR_MODEL_UTILS {
  public:
    // Brings the namespace's SDC file order up to date from the project's SDC assignments.
    static void read_sdc_read_order(HDB_NAMESPACE& name_space);
};
