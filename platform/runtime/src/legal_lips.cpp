// Device-resource library legal_lips: loaded by name for the resources it registers at load; no entry
// point is looked up.
extern "C" int legal_lips_drl_loaded() {
    return 1;
}
