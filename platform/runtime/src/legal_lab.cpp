// Device-resource library legal_lab: loaded by name for the resources it registers at load; no entry
// point is looked up.
extern "C" int legal_lab_drl_loaded() {
    return 1;
}
