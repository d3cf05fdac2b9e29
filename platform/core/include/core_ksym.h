// Interned-symbol library: namespace scopes of new symbols.
//
// Stand-in model: a scope only records its opening and closing ("open <n>", "close <n>") in a
// process-wide log.
#pragma once

#include <string>
#include <vector>

class KSYM_MODIFY_NAMESPACE_SCOPE {
  public:
    explicit KSYM_MODIFY_NAMESPACE_SCOPE(int space);
    ~KSYM_MODIFY_NAMESPACE_SCOPE();
    KSYM_MODIFY_NAMESPACE_SCOPE(const KSYM_MODIFY_NAMESPACE_SCOPE&) = delete;
    KSYM_MODIFY_NAMESPACE_SCOPE& operator=(const KSYM_MODIFY_NAMESPACE_SCOPE&) = delete;

  private:
    int m_space;
};

std::vector<std::string> ksym_namespace_scope_log();
void ksym_clear_namespace_scope_log();
