// Device-resource library legal_lblk: loaded by name for the resources it registers at load; no entry
// point is looked up.
extern "C" int legal_lblk_drl_loaded() {
    return 1;
}
