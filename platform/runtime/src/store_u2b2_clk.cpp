// Device-resource library store_u2b2_clk: loaded by name for the resources it registers at load; no entry
// point is looked up.
extern "C" int store_u2b2_clk_drl_loaded() {
    return 1;
}
