#pragma once

#include <tcl.h>

// A call of one of the host's commands that the code evaluating Tcl inside a running command makes
// itself: for the object's life, the first call of the command created with `proc` (with `word` among
// its words when given) may run inside the running command; the host's check takes the permission. It
// is withdrawn when the object goes, taken or not; the permission of an evaluation around it comes back.
class ATCL_NESTED_PERMIT {
  public:
    explicit ATCL_NESTED_PERMIT(Tcl_ObjCmdProc* proc, const char* word = nullptr);
    ~ATCL_NESTED_PERMIT();
    ATCL_NESTED_PERMIT(const ATCL_NESTED_PERMIT&) = delete;
    ATCL_NESTED_PERMIT& operator=(const ATCL_NESTED_PERMIT&) = delete;

    // Whether the innermost permission is for this call and still untaken; takes it when it is.
    static bool take(Tcl_ObjCmdProc* proc, int objc, Tcl_Obj* const objv[]);

  private:
    Tcl_ObjCmdProc* m_proc;
    const char* m_word;
    bool m_taken = false;
    ATCL_NESTED_PERMIT* m_outer;
};
