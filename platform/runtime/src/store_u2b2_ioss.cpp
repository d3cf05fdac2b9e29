// Device-resource library store_u2b2_ioss: loaded by name for the resources it registers at load; no entry
// point is looked up.
extern "C" int store_u2b2_ioss_drl_loaded() {
    return 1;
}
