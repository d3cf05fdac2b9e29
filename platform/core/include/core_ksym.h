// Interned-symbol library: symbols (interned texts) in namespaces, and namespace scopes of new
// symbols.
//
// Stand-in model:
// - A symbol is a 32-bit handle (0 = the null symbol) of a text interned in one namespace; the same
//   text in the same namespace always gives the same symbol. Texts live for the whole process, so
//   cname() pointers stay valid.
// - Namespaces are numbered. Numbers below 1000 are the fixed namespaces that callers name by value
//   (KSYM_NAMESPACE_ENUM). A named namespace ("DESIGN", "Properties", ...) is created by
//   create_namespace or use_namespace and gets the next number from 1000 on; its namespace symbol is
//   the name interned in the namespace of namespaces (number -1).
// - Symbols order by handle (the order of interning); all calls are thread-safe.
// - A scope only records its opening and closing ("open <n>", "close <n>") in a process-wide log.
#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

class KSYM {
  public:
    static constexpr int NAMESPACE_OF_NAMESPACES = -1;
    static constexpr int FIRST_NAMED_NAMESPACE = 1000;

    KSYM() = default;

    // The symbol of the text in the numbered namespace, interned on first use.
    static KSYM use(int space, std::string_view text);
    // The symbol of the text in the namespace that the namespace symbol names (created on first use).
    static KSYM use(KSYM space, std::string_view text);
    // The symbol of the text in the namespace that the namespace symbol names when the text was interned
    // there; the null symbol otherwise. Interns nothing.
    static KSYM find(KSYM space, std::string_view text);
    // The namespace symbol of the named namespace; the namespace is created on first use.
    static KSYM use_namespace(std::string_view name);
    static bool has_namespace(std::string_view name);
    // Creates the named namespace (one that exists is kept) and returns its symbol.
    static KSYM create_namespace(std::string_view name);
    // The number of the named namespace, or NAMESPACE_OF_NAMESPACES when there is none of that name.
    static int get_namespace_number(std::string_view name);

    bool is_null() const { return m_id == 0; }
    explicit operator bool() const { return m_id != 0; }
    uint32_t get_id() const { return m_id; }
    // The interned text ("" for the null symbol).
    const char* cname() const;
    std::string str() const { return cname(); }
    // The number of the namespace the symbol lies in (NAMESPACE_OF_NAMESPACES for the null symbol).
    int get_namespace() const;

    friend bool operator==(KSYM a, KSYM b) { return a.m_id == b.m_id; }
    friend bool operator!=(KSYM a, KSYM b) { return a.m_id != b.m_id; }
    friend bool operator<(KSYM a, KSYM b) { return a.m_id < b.m_id; }

  private:
    explicit KSYM(uint32_t id) : m_id(id) {}
    uint32_t m_id = 0;
};

std::ostream& operator<<(std::ostream& out, KSYM symbol);

template <>
struct std::hash<KSYM> {
    size_t operator()(KSYM symbol) const noexcept { return std::hash<uint32_t>()(symbol.get_id()); }
};

[[noreturn]] void ksym_report_foreign_symbol(KSYM symbol, const char* space);

// A symbol that lies in the named namespace of a tag type (TAG::s_name); making one from a non-null
// symbol of another namespace is an internal error "Symbol %s does not belong to namespace %s".
template <class TAG>
class KSYM_SCOPED_SYMBOL {
  public:
    KSYM_SCOPED_SYMBOL() = default;
    KSYM_SCOPED_SYMBOL(KSYM symbol) : m_symbol(symbol) {  // NOLINT: symbols convert when they belong
        if (symbol && symbol.get_namespace() != KSYM::get_namespace_number(TAG::s_name))
            ksym_report_foreign_symbol(symbol, TAG::s_name);
    }
    KSYM get() const { return m_symbol; }
    operator KSYM() const { return m_symbol; }  // NOLINT
    friend bool operator==(KSYM_SCOPED_SYMBOL a, KSYM_SCOPED_SYMBOL b) { return a.m_symbol == b.m_symbol; }
    friend bool operator<(KSYM_SCOPED_SYMBOL a, KSYM_SCOPED_SYMBOL b) { return a.m_symbol < b.m_symbol; }
    friend auto operator<=>(KSYM_SCOPED_SYMBOL a, KSYM_SCOPED_SYMBOL b) {
        return a.m_symbol.get_id() <=> b.m_symbol.get_id();
    }

  private:
    KSYM m_symbol;
};

// The namespace "DESIGN" of partition names.
struct DESIGN_NS {
    static constexpr const char* s_name = "DESIGN";
};

// The namespace "CGA_PARAM" of atom parameter symbols (atom definitions, atom_cga).
struct CGA_PARAM_NAMESPACE {
    static constexpr const char* s_name = "CGA_PARAM";
};
using CGA_PARAM_SCOPED_SYMBOL = KSYM_SCOPED_SYMBOL<CGA_PARAM_NAMESPACE>;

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

// ---- namespaces named by the symbol library's enumeration ----
// Value 7 is the namespace of the configuration-attribute names, debug string "CGA_PARAM"; other values
// have the debug string "".
enum KSYM_NAMESPACE_ENUM : int { KSYM_NAMESPACE_CGA_PARAM = 7 };
const char* ksym_get_debug_string(KSYM_NAMESPACE_ENUM space);
