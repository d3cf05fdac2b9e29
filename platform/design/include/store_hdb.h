// Hierarchy library: namespaces with their instance names, sections, assignments and options,
// source components and files, chips, the model linker and the name manager.
//
// Stand-in model:
// - A namespace (HDB_NAMESPACE, itself an HDB_SECTION) owns its instance names, its source components
//   and their sub-sections, its chips and its source files. Every section created in a namespace is
//   on the namespace's ring: the next-section links run through them and back to the namespace.
// - Instance names form a tree; each belongs to one namespace, whose root is its first name. Two
//   ways join namespaces: a model linker links an instance name of an upper namespace to the root of
//   a separate lower namespace (the way loaded models are joined), and create_child_namespace splits
//   a subtree off into a new namespace that stays in the same tree (tests and the host). Either way
//   the lower namespace's parent() is the upper one and it is among the upper one's children(), in
//   order. Scope 1 (HDB_SCOPE_LINKED) walks visit every child and descend from a linked name into
//   the lower namespace's root; scope 0 stays in the namespace.
// - Short paths: the names from below the design root down to the instance, joined by "|". A
//   namespace root linked below an upper name takes that name's place, so it has the upper name's
//   path; an unlinked root has the empty path ("|" is only the callers' alias of the root). Formats
//   0, 1 and 2 give the same path unless an instance has its own name text for a format
//   (set_hpath_name), which then stands for it in that format's paths, its descendants' included.
// - Assignments live in a section (global ones in the namespace itself, instance ones in the
//   instance section of the root's source component) with variable, value, target and source texts
//   (short paths; the root's is empty), entity, origin (settings file, IP file, generated), flags
//   and arguments. An assignment owns the options it creates; an option is attached to its target
//   (an instance name, or a section for a global assignment) and optionally a source, and its value
//   is its assignment's value. Making an assignment equal to one held (variable, target, source,
//   entity) replaces its value, except for a list variable (store_acf trait 4) or an entity-bound
//   constraint file, where only one of the same value is taken again.
// - Option lookups (HDB_OPTION::get_option, HDB_DERIVED_OPTION::get_single_option) return the first
//   option of the variable on the target itself. With inheritance on, a namespace target that has
//   none asks its parent namespaces in turn, and a namespace root linked below an upper name asks
//   that name for a variable owned by the upper partition (trait 68: the maker puts those options
//   on the upper name); other instance names never inherit. The processing flags
//   select wildcard and deferred processing, which this model does not have: every value reads the
//   options as stored. Generated options are all options of a variable in a namespace.
// - A settings assignment keeps the names the assignment maker resolved its target and source to,
//   with the maker namespace's names change count at that time; while the count stays, the maker
//   takes them without a lookup.
// - Link changes, names change counts and the name manager's id table are guarded by one mutex
//   (designhub's load tasks create and link namespaces of different partitions); everything else
//   belongs to one thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "store_acf.h"
#include "store_kdb.h"

class HDB_NAMESPACE;
class HDB_INSTANCE_NAME;
class HDB_SECTION;
class HDB_ASSIGNMENT;
class HDB_OPTION;
class HDB_SOURCE_COMPONENT;
class HDB_MODEL_LINKER;
class HDB_SOURCE_FILE;
class HDB_DESIGN_UNIT;
class HDB_DEVICE;
class FIO_PATH;

enum HDB_HPATH_FORMAT_TYPE : int { HDB_HPATH_FORMAT_0 = 0, HDB_HPATH_FORMAT_1 = 1, HDB_HPATH_FORMAT_2 = 2 };
enum HDB_SCOPE_ENUM : int { HDB_SCOPE_LOCAL = 0, HDB_SCOPE_LINKED = 1 };
enum HDB_ASSIGNMENT_ORIGIN : int {
    HDB_ORIGIN_SETTINGS_FILE = 0,
    HDB_ORIGIN_IP_FILE = 1,
    HDB_ORIGIN_GENERATED = 2
};

// The 32-bit flag word of an instance name.
class HDB_INSTANCE_NAME_FLAG {
  public:
    enum : uint32_t { POST_FITTING = 0x2000, SYNTHESIZED = 0x40000, SLD_TAPPABLE = 0x80000000 };
    HDB_INSTANCE_NAME_FLAG(uint32_t word = 0) : m_word(word) {}
    bool test_flag(uint32_t bits) const { return (m_word & bits) == bits && bits != 0; }
    void set_flag(uint32_t bits) { m_word |= bits; }
    void clear_flag(uint32_t bits) { m_word &= ~bits; }
    uint32_t get_word() const { return m_word; }

  private:
    uint32_t m_word;
};

// Whatever options attach to: instance names and sections. Also the option interface of lookups.
class HDB_OPTION_TARGET {
  public:
    HDB_OPTION_TARGET() = default;
    HDB_OPTION_TARGET(const HDB_OPTION_TARGET&) = delete;
    HDB_OPTION_TARGET& operator=(const HDB_OPTION_TARGET&) = delete;
    virtual ~HDB_OPTION_TARGET();

    // Options whose target, respectively source, this is, in creation order.
    const std::vector<HDB_OPTION*>& options() const { return m_lists ? m_lists->options : s_no_options; }
    const std::vector<HDB_OPTION*>& source_options() const {
        return m_lists ? m_lists->source_options : s_no_options;
    }
    // The namespace this belongs to.
    virtual HDB_NAMESPACE* get_option_namespace() const = 0;
    // A new option of the option's assignment (and source) on this target.
    HDB_OPTION* adopt_option(const HDB_OPTION* option);

  private:
    friend class HDB_OPTION;
    friend class HDB_OPTION_IMPL;
    // Most targets carry no option: the lists exist from the first one on.
    struct OPTION_LISTS {
        std::vector<HDB_OPTION*> options;
        std::vector<HDB_OPTION*> source_options;
    };
    OPTION_LISTS& lists();
    static const std::vector<HDB_OPTION*> s_no_options;
    std::unique_ptr<OPTION_LISTS> m_lists;
};
using HDB_OPTION_INTERFACE = HDB_OPTION_TARGET;

// The controller of depth-first walks (the default one visits everything).
class HDB_DF_DESCENDANT_ITERATOR_BASE_ {
  public:
    struct CONTROLLER {
        virtual ~CONTROLLER() = default;
        virtual bool enter(const HDB_INSTANCE_NAME&) const { return true; }
    };
    static const CONTROLLER* const s_default_controller;
};

// A forward iterator over a walk's instance names.
class HDB_NAME_ITERATOR {
  public:
    HDB_NAME_ITERATOR() = default;
    HDB_NAME_ITERATOR(std::shared_ptr<const std::vector<HDB_INSTANCE_NAME*>> names, size_t index)
        : m_names(std::move(names)), m_index(index) {}
    HDB_INSTANCE_NAME* operator*() const { return (*m_names)[m_index]; }
    HDB_NAME_ITERATOR& operator++() {
        ++m_index;
        return *this;
    }
    bool operator==(const HDB_NAME_ITERATOR& other) const {
        return at_end() == other.at_end() && (at_end() || m_index == other.m_index);
    }
    bool operator!=(const HDB_NAME_ITERATOR& other) const { return !(*this == other); }

  private:
    bool at_end() const { return !m_names || m_index >= m_names->size(); }
    std::shared_ptr<const std::vector<HDB_INSTANCE_NAME*>> m_names;
    size_t m_index = 0;
};

class HDB_INSTANCE_NAME : public HDB_OPTION_TARGET {
  public:
    ~HDB_INSTANCE_NAME() override;

    const std::string& get_name() const { return m_name; }
    const std::string& get_unit_name() const { return m_name; }
    std::string get_unit_name_str() const { return m_name; }
    const std::string& get_entity_name() const { return *m_entity; }
    // The entity (component) the name instantiates: its entity, else its source component's name;
    // null when it has neither.
    const char* get_component_name() const;
    const std::string& get_library() const { return *m_library; }
    HDB_NAMESPACE* get_namespace() const { return m_namespace; }
    HDB_NAMESPACE* get_option_namespace() const override { return m_namespace; }
    // Records another owning namespace, or none, while the namespace that holds the name keeps it
    // (what a broken link leaves behind; consistency checks look for it).
    void set_owning_namespace(HDB_NAMESPACE* ns);
    unsigned get_id() const { return m_id; }

    // The parent instance; through links (true) a linked namespace root answers its upper name's
    // parent, without (false) only a parent in the same namespace is answered.
    HDB_INSTANCE_NAME* get_parent(bool through_links = true) const;
    // The topmost name above this one (this one when it has no parent).
    HDB_INSTANCE_NAME* get_design_root(bool through_links = true) const;
    // Children in creation order (all of them; scope 0 those of this namespace; scope 1 all, followed
    // by those of the root linked below this name).
    const std::vector<HDB_INSTANCE_NAME*>& children() const { return m_children; }
    std::vector<HDB_INSTANCE_NAME*> children(HDB_SCOPE_ENUM scope) const;
    // Every name below this one, depth first, parents before children, children in order.
    std::vector<HDB_INSTANCE_NAME*> descendants(HDB_SCOPE_ENUM scope) const;
    // The kind of name: an instance (HDB_INCLUDE_INSTANCES) unless it is a pin; inclusion options
    // select children by these bits.
    enum : int {
        HDB_INCLUDE_INSTANCES = 0x4,
        HDB_INCLUDE_INPUT_PINS = 0x80,
        HDB_INCLUDE_OUTPUT_PINS = 0x100,
        HDB_INCLUDE_BIDIR_PINS = 0x200
    };
    int get_name_kind() const { return m_kind; }
    void set_name_kind(int kind) { m_kind = kind; }
    // The children (scope as children()) whose kind the inclusion option holds, in order.
    HDB_NAME_ITERATOR begin_child(int inclusion, HDB_SCOPE_ENUM scope) const;
    // The walk from this name (included) depth first; the controller may skip subtrees.
    HDB_NAME_ITERATOR begin_child(HDB_SCOPE_ENUM scope,
                                  const HDB_DF_DESCENDANT_ITERATOR_BASE_::CONTROLLER* controller =
                                      HDB_DF_DESCENDANT_ITERATOR_BASE_::s_default_controller) const;
    HDB_NAME_ITERATOR end_child() const { return HDB_NAME_ITERATOR(); }

    // The root of the namespace linked below this name, and the upper name a root is linked below.
    HDB_INSTANCE_NAME* get_linked_root() const { return m_extra ? m_extra->linked_root : nullptr; }
    HDB_INSTANCE_NAME* get_link_parent() const { return m_extra ? m_extra->link_parent : nullptr; }

    std::string get_short_hpath(HDB_HPATH_FORMAT_TYPE format = HDB_HPATH_FORMAT_0) const;
    // "|" followed by the format-0 short path ("|" for the root).
    std::string get_hierarchy_path() const;
    // The path from the root to this name: get_hierarchy_path.
    std::string get_hpath_to_root() const { return get_hierarchy_path(); }
    int get_hierarchy_depth() const;
    // This name's own text in one format's paths (tests make the formats differ with it).
    void set_hpath_name(HDB_HPATH_FORMAT_TYPE format, const std::string& text);

    // The instance at a "|"-separated path below this name (the path "" or "|" is this name). Each
    // step matches a child's format-0 name, own children first and, with scope 1, then those of the
    // linked root. With create, missing levels are created in the namespace of the last name found;
    // otherwise a missing level gives null.
    HDB_INSTANCE_NAME* find_in_descendants(const std::string& path, bool create, HDB_SCOPE_ENUM scope);
    const HDB_INSTANCE_NAME* find_in_descendants(const std::string& path, HDB_SCOPE_ENUM scope) const;

    // A new child in this name's namespace.
    HDB_INSTANCE_NAME* create_child(const std::string& name);

    HDB_SOURCE_COMPONENT* get_source_component() const { return m_component; }
    void set_source_component(HDB_SOURCE_COMPONENT* component) { m_component = component; }
    HDB_INSTANCE_NAME* get_group() const { return m_extra ? m_extra->group : nullptr; }
    void set_group(HDB_INSTANCE_NAME* group) { extra().group = group; }
    HDB_INSTANCE_NAME_FLAG get_flag() const { return m_flags; }
    void set_flag(HDB_INSTANCE_NAME_FLAG flags) { m_flags = flags; }
    void add_flag(uint32_t bits) { m_flags.set_flag(bits); }
    // Names elaborated from an encrypted source file (flag 0x10000) or from encrypted maker IP (flag
    // 0x20000).
    enum : uint32_t { ENCRYPTED_FILE_FLAG = 0x10000, ENCRYPTED_MERVAN_IP_FLAG = 0x20000 };
    bool is_from_encrypted_file() const { return m_flags.test_flag(ENCRYPTED_FILE_FLAG); }
    bool is_from_encrypted_mervan_ip() const { return m_flags.test_flag(ENCRYPTED_MERVAN_IP_FLAG); }
    // The name this one was synthesized from (null when none).
    const HDB_INSTANCE_NAME* get_synthesized_from() const {
        return m_extra ? m_extra->synthesized_from : nullptr;
    }
    void set_synthesized_from(const HDB_INSTANCE_NAME* name) { extra().synthesized_from = name; }
    // The source location the name was elaborated from ("file:line"; "" when it has none).
    virtual const std::string& get_source_location() const;
    void set_source_location(const std::string& location) { extra().source_location = location; }

  private:
    friend class HDB_NAMESPACE;
    friend class HDB_MODEL_LINKER;
    friend struct HDB_MODEL_IO;
    // Entity and library are texts of the namespace that makes the name (shared by its names).
    HDB_INSTANCE_NAME(std::string name, const std::string* entity, const std::string* library,
                      HDB_INSTANCE_NAME* parent, HDB_NAMESPACE* ns);
    const std::string& format_name(HDB_HPATH_FORMAT_TYPE format) const;
    HDB_INSTANCE_NAME* find_child(const std::string& name, HDB_SCOPE_ENUM scope) const;

    // What few names have: links, own path-format texts, a child index, group, origin and location.
    struct EXTRA {
        // The children by format-0 name, each list in creation order; built at the first lookup,
        // kept up to date as children are made, rebuilt after a child's format-0 name changes.
        std::unordered_map<std::string, std::vector<HDB_INSTANCE_NAME*>> child_index;
        bool child_index_ready = false;
        std::map<int, std::string> format_names;
        HDB_INSTANCE_NAME* linked_root = nullptr;
        HDB_INSTANCE_NAME* link_parent = nullptr;
        HDB_MODEL_LINKER* linker = nullptr;  // the linker of link_parent
        HDB_INSTANCE_NAME* group = nullptr;
        const HDB_INSTANCE_NAME* synthesized_from = nullptr;
        std::string source_location;
    };
    EXTRA& extra() const {
        if (!m_extra)
            m_extra = std::make_unique<EXTRA>();
        return *m_extra;
    }
    void add_to_child_index(HDB_INSTANCE_NAME* child) const;

    std::string m_name;
    const std::string* m_entity;
    const std::string* m_library;
    HDB_INSTANCE_NAME* m_parent;
    HDB_NAMESPACE* m_namespace;
    std::vector<HDB_INSTANCE_NAME*> m_children;
    mutable std::unique_ptr<EXTRA> m_extra;
    HDB_SOURCE_COMPONENT* m_component = nullptr;
    HDB_INSTANCE_NAME_FLAG m_flags;
    int m_kind = HDB_INCLUDE_INSTANCES;
    unsigned m_id = 0;  // 0 while not registered
};

class HDB_OPTION {
  public:
    virtual ~HDB_OPTION();
    HDB_OPTION(const HDB_OPTION&) = delete;
    HDB_OPTION& operator=(const HDB_OPTION&) = delete;

    // The option of the variable on the target (see the model above), or null.
    static HDB_OPTION* get_option(const HDB_OPTION_INTERFACE* target, ACF_VARIABLE_TYPE_ENUM variable,
                                  bool inherit, int processing_flags);
    static HDB_OPTION* get_option(const HDB_OPTION_INTERFACE& target, ACF_VARIABLE_TYPE_ENUM variable,
                                  bool inherit, int processing_flags) {
        return get_option(&target, variable, inherit, processing_flags);
    }
    // Every option of the variable on the target itself, in creation order.
    static std::vector<HDB_OPTION*> get_multi_options(const HDB_OPTION_INTERFACE* target,
                                                      ACF_VARIABLE_TYPE_ENUM variable);
    static bool value_is_ok(ACF_VARIABLE_TYPE_ENUM variable, const std::string& text) {
        return acf_is_legal_value(variable, text);
    }

    ACF_VARIABLE_TYPE_ENUM get_variable() const { return m_variable; }
    HDB_ASSIGNMENT* get_assignment() const { return m_assignment; }
    HDB_OPTION_TARGET* get_target() const { return m_target; }
    HDB_OPTION_TARGET* get_source() const { return m_source; }
    // The target as an instance name; null when the target is a section.
    HDB_INSTANCE_NAME* cast_target_to_iname() const { return dynamic_cast<HDB_INSTANCE_NAME*>(m_target); }

    const std::string& get_value_str() const;
    const std::string& get_string_value() const { return get_value_str(); }
    bool get_bool_value() const;
    int get_int_value() const;
    unsigned get_unsigned_value() const;
    double get_double_value() const;
    ACF_ENUM_VALUE_ENUM get_enum_value() const;

  protected:
    HDB_OPTION() = default;

  private:
    friend class HDB_OPTION_IMPL;
    friend class HDB_ASSIGNMENT;
    friend class HDB_ASGN_CONTAINER;
    // Takes the option off its target's and source's lists, or puts it back at their ends.
    void set_listed(bool listed);
    // Asks the processor for what set_listed reads: depth 0 the targets, 1 their lists too (the
    // targets are then expected in the cache).
    void prefetch_listing(int depth) const;
    ACF_VARIABLE_TYPE_ENUM m_variable = ACF_VARIABLE_TYPE_INVALID;
    HDB_ASSIGNMENT* m_assignment = nullptr;
    HDB_OPTION_TARGET* m_target = nullptr;
    HDB_OPTION_TARGET* m_source = nullptr;
    bool m_listed = true;
};

template <int KIND>
struct HDB_OPTION_VALUE_TYPE;
template <>
struct HDB_OPTION_VALUE_TYPE<1> {
    using TYPE = bool;
};
template <>
struct HDB_OPTION_VALUE_TYPE<2> {
    using TYPE = std::string;
};
template <>
struct HDB_OPTION_VALUE_TYPE<3> {
    using TYPE = int;
};
template <>
struct HDB_OPTION_VALUE_TYPE<4> {
    using TYPE = double;
};
template <>
struct HDB_OPTION_VALUE_TYPE<5> {
    using TYPE = unsigned;
};
template <>
struct HDB_OPTION_VALUE_TYPE<6> {
    using TYPE = ACF_ENUM_VALUE_ENUM;
};

// A typed view of options: KIND 1 on/off, 2 text, 3 integer, 4 double, 5 unsigned, 6 enumeration
// (the value types of store_acf). Every option is viewable in every kind.
template <int KIND, int FLAGS = 0>
class HDB_DERIVED_OPTION : public virtual HDB_OPTION {
  public:
    using VALUE = typename HDB_OPTION_VALUE_TYPE<KIND>::TYPE;

    static const HDB_DERIVED_OPTION* get_single_option(const HDB_OPTION_INTERFACE* target,
                                                       ACF_VARIABLE_TYPE_ENUM variable, bool inherit) {
        return dynamic_cast<const HDB_DERIVED_OPTION*>(
            HDB_OPTION::get_option(target, variable, inherit, FLAGS));
    }
    static const HDB_DERIVED_OPTION* get_single_option(const HDB_OPTION_INTERFACE& target,
                                                       ACF_VARIABLE_TYPE_ENUM variable, bool inherit) {
        return get_single_option(&target, variable, inherit);
    }
    static std::vector<const HDB_DERIVED_OPTION*> get_all_options(const HDB_OPTION_INTERFACE* target,
                                                                  ACF_VARIABLE_TYPE_ENUM variable) {
        std::vector<const HDB_DERIVED_OPTION*> result;
        for (HDB_OPTION* option : HDB_OPTION::get_multi_options(target, variable))
            result.push_back(dynamic_cast<const HDB_DERIVED_OPTION*>(option));
        return result;
    }

    VALUE get_value() const {
        if constexpr (KIND == 1)
            return get_bool_value();
        else if constexpr (KIND == 2)
            return get_value_str();
        else if constexpr (KIND == 3)
            return get_int_value();
        else if constexpr (KIND == 4)
            return get_double_value();
        else if constexpr (KIND == 5)
            return get_unsigned_value();
        else
            return get_enum_value();
    }

  protected:
    HDB_DERIVED_OPTION() = default;
};

// The record a section makes an assignment from.
struct HDB_CREATE_ASGN_INFO {
    ACF_SECTION_TYPE_ENUM section_type = ACF_SECTION_TYPE_GLOBAL;
    ACF_VARIABLE_TYPE_ENUM variable = ACF_VARIABLE_TYPE_INVALID;
    HDB_INSTANCE_NAME* instance_name = nullptr;  // the target, when known
    std::string to;
    std::string value;
    std::string from;
    std::string entity;
    HDB_ASSIGNMENT_ORIGIN origin = HDB_ORIGIN_SETTINGS_FILE;
    std::map<ACF_ARGUMENT_TYPE_ENUM, std::string> arguments;
};

// The record HDB_CAP_ASSIGNMENT_MAKER makes an assignment from; an empty target is global, "|" the root.
struct HDB_RAW_ASSIGNMENT_DATA {
    HDB_RAW_ASSIGNMENT_DATA(ACF_VARIABLE_TYPE_ENUM variable_, std::string value_, std::string target_ = "",
                            std::string source_ = "")
        : variable(variable_),
          value(std::move(value_)),
          target(std::move(target_)),
          source(std::move(source_)) {}
    ACF_VARIABLE_TYPE_ENUM variable;
    std::string value;
    std::string target;
    std::string source;
};

struct HDB_ASGN_GROUP;

class HDB_ASSIGNMENT {
  public:
    ~HDB_ASSIGNMENT();
    HDB_ASSIGNMENT(const HDB_ASSIGNMENT&) = delete;
    HDB_ASSIGNMENT& operator=(const HDB_ASSIGNMENT&) = delete;

    ACF_VARIABLE_TYPE_ENUM get_acf_type() const { return m_variable; }
    ACF_SECTION_TYPE_ENUM get_type() const { return m_section_type; }
    std::string get_name() const { return acf_get_variable_user_name(m_variable); }
    const std::string& get_value_str() const { return m_value; }
    const std::string& get_target_str() const { return m_to; }
    const std::string& get_source_str() const { return m_from; }
    const std::string& get_entity_str() const { return m_entity; }
    HDB_ASSIGNMENT_ORIGIN get_origin() const { return m_origin; }
    // "ksf", "kip" or "generated".
    std::string get_origin_str() const;
    HDB_SECTION* get_section() const { return m_section; }
    // The namespace arguments name the namespace asking (unused here).
    void set_value(const std::string& value, const HDB_NAMESPACE* ns = nullptr);
    bool test_flag(int bit, const HDB_NAMESPACE* ns = nullptr) const;
    void set_flag(int bit, bool on = true);
    // A parameter of an entity rather than a setting (marked by whoever makes it).
    bool is_parameter() const { return m_parameter; }
    void set_parameter(bool parameter) { m_parameter = parameter; }
    // The parameter text of the assignment ("" when it has none; not kept in the model file).
    const std::string& get_parameter_str() const { return m_parameter_text; }
    void set_parameter_str(const std::string& text) { m_parameter_text = text; }
    bool get_argument_value(ACF_ARGUMENT_TYPE_ENUM argument, std::string* text,
                            const HDB_NAMESPACE* ns) const;
    void set_argument(ACF_ARGUMENT_TYPE_ENUM argument, const std::string& text) {
        m_arguments[argument] = text;
    }
    const std::map<ACF_ARGUMENT_TYPE_ENUM, std::string>& arguments() const { return m_arguments; }
    // Whether the assignment belongs to the partition above its target (variable trait 68).
    bool is_owned_by_upper_partition(const HDB_NAMESPACE* ns = nullptr) const;

    // Creates the assignment's option on the target, with a source for point-to-point assignments.
    HDB_OPTION* create_option(HDB_OPTION_TARGET* target);
    HDB_OPTION* create_option(HDB_OPTION_TARGET* source, HDB_OPTION_TARGET* target);
    void destroy_option(HDB_OPTION* option);
    void destroy_all_options();
    const std::vector<std::unique_ptr<HDB_OPTION>>& options() const { return m_options; }
    // "NAME = value [to=...] [from=...] [entity=...] (origin)"
    std::string debug_repr() const;

  private:
    friend class HDB_ASGN_CONTAINER;
    friend class HDB_NAMESPACE;
    friend struct HDB_MODEL_IO;
    friend struct HDB_ASGN_GROUP;
    HDB_ASSIGNMENT() = default;
    // What a re-read's deletion step reads comes first: it visits every assignment.
    ACF_VARIABLE_TYPE_ENUM m_variable = ACF_VARIABLE_TYPE_INVALID;
    ACF_SECTION_TYPE_ENUM m_section_type = ACF_SECTION_TYPE_GLOBAL;
    HDB_ASSIGNMENT_ORIGIN m_origin = HDB_ORIGIN_SETTINGS_FILE;
    uint32_t m_flags = 0;
    bool m_parameter = false;
    bool m_retired = false;
    HDB_SECTION* m_section = nullptr;
    HDB_ASGN_GROUP* m_group = nullptr;  // in the container's index
    size_t m_position = 0;              // in the owning container (in its retired list while retired)
    std::vector<std::unique_ptr<HDB_OPTION>> m_options;
    std::string m_to;
    std::string m_from;
    std::string m_entity;
    std::string m_value;
    std::string m_parameter_text;
    std::map<ACF_ARGUMENT_TYPE_ENUM, std::string> m_arguments;
};

// The assignments of a container with the same variable, target, source and entity texts.
struct HDB_ASGN_GROUP {
    // In creation order; retiring leaves an assignment here, flagged, until the group is next read
    // (a re-read retires and revives many assignments without ever reading their groups' lists).
    std::vector<HDB_ASSIGNMENT*> live;
    std::vector<HDB_ASSIGNMENT*> retired;
    const HDB_ASSIGNMENT* keyed = nullptr;  // the member whose texts the index key views
    // Moves the retired assignments still in live to the end of retired, in order.
    void settle();
    // Whether a member is live (not retired).
    bool has_live() const;
};

// The assignments a section owns, in creation order.
class HDB_ASGN_CONTAINER {
  public:
    HDB_ASGN_CONTAINER() = default;
    virtual ~HDB_ASGN_CONTAINER();
    const std::vector<std::unique_ptr<HDB_ASSIGNMENT>>& assignments() const;
    // The first assignment of the variable with the target text, or null.
    HDB_ASSIGNMENT* find_assignment(ACF_VARIABLE_TYPE_ENUM variable, const std::string& target) const;
    // Every assignment of the variable, in creation order.
    std::vector<HDB_ASSIGNMENT*> find_assignments(ACF_VARIABLE_TYPE_ENUM variable) const;
    // The assignments of the variable with these target, source and entity texts, in creation order.
    const std::vector<HDB_ASSIGNMENT*>& find_assignments(ACF_VARIABLE_TYPE_ENUM variable,
                                                         const std::string& to, const std::string& from,
                                                         const std::string& entity) const;
    void destroy_assignment(HDB_ASSIGNMENT* assignment);
    void destroy_all_assignments();
    // Takes the assignment out as destroy_assignment does but keeps it, its options off their
    // targets: the next assignment made here with its variable, target, source and entity is this
    // one, made anew (value, origin, arguments, flags and options as a new one has them).
    // destroy_retired_assignments destroys those not made again.
    void retire_assignment(HDB_ASSIGNMENT* assignment);
    void destroy_retired_assignments();
    // The next retired assignment in the order they were retired, made again as add_assignment
    // would make it, when it has the record's texts and no live assignment has them; else null.
    HDB_ASSIGNMENT* make_next_retired(const HDB_CREATE_ASGN_INFO& info, HDB_OPTION_TARGET* option_source,
                                      HDB_OPTION_TARGET* option_target);

  protected:
    // With an option target, the assignment gets its option on it (and the source).
    HDB_ASSIGNMENT* add_assignment(const HDB_CREATE_ASGN_INFO& info, HDB_SECTION* owner,
                                   HDB_OPTION_TARGET* option_source = nullptr,
                                   HDB_OPTION_TARGET* option_target = nullptr);

  private:
    // Destroyed and retired assignments leave an empty slot (counted) that the next read closes.
    mutable std::vector<std::unique_ptr<HDB_ASSIGNMENT>> m_assignments;
    mutable size_t m_destroyed = 0;
    std::vector<std::unique_ptr<HDB_ASSIGNMENT>> m_retired;  // emptied slots of those made again
    size_t m_next_retired = 0;                               // none before it is left
    // Variable, to, from, entity: views of the texts of one assignment of the group (live or retired).
    struct KEY {
        int variable;
        std::string_view to, from, entity;
        bool operator==(const KEY&) const = default;
    };
    struct KEY_HASH {
        size_t operator()(const KEY& key) const;
    };
    using INDEX = std::unordered_map<KEY, HDB_ASGN_GROUP, KEY_HASH>;
    static KEY key_of(const HDB_ASSIGNMENT& assignment);
    // Drops the assignment from its group's lists; the group goes when empty, else its key views a
    // remaining member when it viewed this one.
    void unlist(HDB_ASSIGNMENT& assignment);
    // The assignment in a new slot at the end.
    void append(std::unique_ptr<HDB_ASSIGNMENT> assignment);
    // A pass that retires or revives the assignments of the list in order is at position at: the
    // records it reads a few steps ahead are asked for, each step's from what the step before brought.
    static void prefetch_ahead(const std::vector<std::unique_ptr<HDB_ASSIGNMENT>>& list, size_t at);
    // A retired assignment of the group back at the end, as new from the record.
    HDB_ASSIGNMENT* revive(HDB_ASSIGNMENT* assignment, const HDB_CREATE_ASGN_INFO& info,
                           HDB_OPTION_TARGET* option_source, HDB_OPTION_TARGET* option_target);
    mutable INDEX m_by_key;  // a group's lists are settled when read
};

class HDB_SECTION : public HDB_OPTION_TARGET, public HDB_ASGN_CONTAINER {
  public:
    ~HDB_SECTION() override;
    ACF_SECTION_TYPE_ENUM get_section_type() const { return m_type; }
    const std::string& get_name() const { return m_name; }
    HDB_NAMESPACE* get_option_namespace() const override { return m_namespace; }
    HDB_SECTION* get_next_section() const { return m_next; }
    // The section this one was created in (null for namespaces, components and chips).
    HDB_SECTION* get_owner_section() const { return m_owner; }
    // The direct sub-section of the type and name, or null.
    HDB_SECTION* find_section(ACF_SECTION_TYPE_ENUM type, const std::string& name) const;
    // The direct sub-sections, in creation order.
    std::vector<HDB_SECTION*> section_cols() const;
    HDB_SECTION* create_section(ACF_SECTION_TYPE_ENUM type, const std::string& name);
    HDB_ASSIGNMENT* create_assignment(const HDB_CREATE_ASGN_INFO& info) { return add_assignment(info, this); }
    // The same with the assignment's option on the target (and the source); no option without target.
    HDB_ASSIGNMENT* create_assignment(const HDB_CREATE_ASGN_INFO& info, HDB_OPTION_TARGET* source,
                                      HDB_OPTION_TARGET* target) {
        return add_assignment(info, this, source, target);
    }
    // The assignments of this section and of its sub-sections, depth first.
    std::vector<HDB_ASSIGNMENT*> all_assignments() const;

  protected:
    HDB_SECTION(ACF_SECTION_TYPE_ENUM type, std::string name, HDB_NAMESPACE* ns);

  private:
    friend class HDB_NAMESPACE;
    ACF_SECTION_TYPE_ENUM m_type;
    std::string m_name;
    HDB_NAMESPACE* m_namespace;
    HDB_SECTION* m_owner = nullptr;
    HDB_SECTION* m_next = nullptr;
    std::vector<std::unique_ptr<HDB_SECTION>> m_sections;
};

// An entity of the design (a source component) with its sections.
class HDB_SOURCE_COMPONENT : public HDB_SECTION {
  public:
    const std::string& get_component_name() const { return get_name(); }
    std::string get_component_name_str() const { return get_name(); }
    bool get_is_case_sensitive() const { return m_case_sensitive; }
    bool is_primitive() const { return m_primitive; }
    void set_primitive(bool primitive) { m_primitive = primitive; }

  private:
    friend class HDB_NAMESPACE;
    HDB_SOURCE_COMPONENT(std::string name, bool case_sensitive, HDB_NAMESPACE* ns)
        : HDB_SECTION(ACF_SECTION_TYPE_ENTITY, std::move(name), ns), m_case_sensitive(case_sensitive) {}
    bool m_case_sensitive;
    bool m_primitive = false;
};
using HDB_SOURCE_COMPONENT_COL = std::vector<HDB_SOURCE_COMPONENT*>;

class HDB_DEVICE {
  public:
    explicit HDB_DEVICE(std::string name) : m_name(std::move(name)) {}
    const std::string& get_name() const { return m_name; }
    void set_name(std::string name) { m_name = std::move(name); }

  private:
    std::string m_name;
};

// The short-name database of a namespace, made with its name vector and shared by the chips built on
// it. It records its namespace only: short names are the namespace's own paths.
class HDB_SHORT_NAME_DB {
  public:
    explicit HDB_SHORT_NAME_DB(const HDB_NAMESPACE* ns) : m_namespace(ns) {}
    const HDB_NAMESPACE* get_namespace() const { return m_namespace; }

  private:
    const HDB_NAMESPACE* m_namespace;
};

// A chip section: its device holds the part name ("AUTO" when none was chosen).
class HDB_CHIP : public HDB_SECTION {
  public:
    int get_chip_type() const { return m_chip_type; }
    const HDB_DEVICE* get_device() const { return m_device.get(); }
    HDB_DEVICE* get_device() { return m_device.get(); }
    void set_device(const std::string& part_name) { m_device = std::make_unique<HDB_DEVICE>(part_name); }
    // The short-name database the chip uses (null until one is given).
    HDB_SHORT_NAME_DB* get_short_name_db() const { return m_short_name_db; }
    void set_short_name_db(HDB_SHORT_NAME_DB* db) { m_short_name_db = db; }

  private:
    friend class HDB_NAMESPACE;
    HDB_CHIP(std::string name, int chip_type, HDB_NAMESPACE* ns)
        : HDB_SECTION(ACF_SECTION_TYPE_DEVICE, std::move(name), ns), m_chip_type(chip_type) {}
    int m_chip_type;
    std::unique_ptr<HDB_DEVICE> m_device;
    HDB_SHORT_NAME_DB* m_short_name_db = nullptr;
};

class HDB_SOURCE_FILE {
  public:
    using TYPE = int;  // 12 and 13: memory-initialisation files; 42: partition database file;
                       // 46 Tcl and 47 SDC constraint files; 191 IP files
    using FLAG_ENUM = int;
    // Bits of the flag word: the file was named by an IP file, respectively by the settings file.
    static constexpr uint32_t FROM_IP_FILE = 0x100;
    static constexpr uint32_t FROM_SETTINGS_FILE = 0x200;

    const std::string& get_filename() const { return m_filename; }
    const std::string& get_fullpath() const { return m_filename; }
    // The name as written in the settings.
    const std::string& get_unmodified_filename() const { return m_unmodified; }
    TYPE get_type() const { return m_type; }
    const std::string& get_library() const { return m_library; }
    bool has_entity() const { return !m_entity.empty(); }
    const std::string& get_entity() const { return m_entity; }
    bool test_flag(FLAG_ENUM flag) const { return flag >= 0 && flag < 32 && (m_flags >> flag) & 1u; }
    uint32_t get_flags() const { return m_flags; }
    // The file type as the tools see it (the record's type unless set).
    int get_fio_user_type() const { return m_user_type < 0 ? m_type : m_user_type; }
    void set_fio_user_type(int type) { m_user_type = type; }
    // The file-system type: the low 16 bits of the user type.
    int get_fio_type() const { return get_fio_user_type() & 0xffff; }
    // The digest recorded when the file was read (hex text; "" when none).
    const std::string& get_md5_digest() const { return m_md5; }
    void set_md5_digest(const std::string& digest) { m_md5 = digest; }
    void set_flag(FLAG_ENUM flag, bool on = true);
    void add_argument(ACF_ARGUMENT_TYPE_ENUM argument, const std::string& value) {
        m_arguments[argument] = value;
    }
    bool get_argument_value(ACF_ARGUMENT_TYPE_ENUM argument, std::string* value) const;

  private:
    friend class HDB_NAMESPACE;
    friend struct HDB_MODEL_IO;
    std::string m_filename;
    std::string m_unmodified;
    TYPE m_type = 0;
    int m_user_type = -1;
    std::string m_library;
    std::string m_entity;
    uint32_t m_flags = 0;
    std::map<ACF_ARGUMENT_TYPE_ENUM, std::string> m_arguments;
    std::string m_md5;
};

// A design unit (entity, package, module, ...) the front end elaborated: name, library, the type as
// text and as the front end's kind code, the source location of its declaration ("file:line"; ""
// when none) and its source file (null when none; a file of the same namespace).
class HDB_DESIGN_UNIT {
  public:
    HDB_DESIGN_UNIT(std::string name, std::string library, std::string type_string, int32_t kind,
                    std::string location, HDB_SOURCE_FILE* file)
        : m_name(std::move(name)),
          m_library(std::move(library)),
          m_type_string(std::move(type_string)),
          m_kind(kind),
          m_location(std::move(location)),
          m_file(file) {}
    const std::string& get_name() const { return m_name; }
    const std::string& get_library() const { return m_library; }
    const std::string& get_type_string() const { return m_type_string; }
    int32_t get_kind() const { return m_kind; }
    const std::string& get_location() const { return m_location; }
    HDB_SOURCE_FILE* get_file() const { return m_file; }

  private:
    friend class HDB_NAMESPACE;
    std::string m_name;
    std::string m_library;
    std::string m_type_string;
    int32_t m_kind;
    std::string m_location;
    HDB_SOURCE_FILE* m_file;
};
// A namespace's design units by (name, library), in that order.
using HDB_ENTITY_MAP = std::map<std::pair<std::string, std::string>, HDB_DESIGN_UNIT*>;

// One entry of a namespace's SDC read-order table: the key (file, library, entity, instance) and its
// number. Entries sort by number, then by key.
struct HDB_SDC_ORDER_ITEM {
    std::string file;
    std::string library;
    std::string entity;
    std::string instance;
    int order = 0;
    bool operator<(const HDB_SDC_ORDER_ITEM& other) const;
    bool operator==(const HDB_SDC_ORDER_ITEM& other) const = default;
};
using HDB_SDC_ORDER_LIST = std::vector<HDB_SDC_ORDER_ITEM>;

// The numbering of debug-IP constraint files: a process-wide counter starting at 1000000, so that
// they follow every file the settings order.
struct HDB_SDC_ORDER {
    static int s_curr_sld_order;
};

class HDB_NAMESPACE : public HDB_SECTION {
  public:
    // A namespace whose root instance and section are called name.
    static std::unique_ptr<HDB_NAMESPACE> create(const std::string& library, const std::string& name);
    ~HDB_NAMESPACE() override;

    const std::string& get_library() const { return m_library; }
    HDB_INSTANCE_NAME* get_root() const { return m_root; }
    HDB_INSTANCE_NAME* get_rooted_at() const { return m_root; }
    // The library the instance was elaborated in ("" when none).
    const std::string& get_iname_library(const HDB_INSTANCE_NAME* iname) const;
    HDB_NAMESPACE* parent() const { return m_parent; }
    const std::vector<HDB_NAMESPACE*>& children() const { return m_children; }

    // A new name: the parent must be a name of this namespace (null: a name without parent).
    HDB_INSTANCE_NAME* create_instance_name(const std::string& name, const std::string& entity,
                                            const std::string& library, HDB_INSTANCE_NAME* parent);
    // The name at the path below a name of this namespace (the root when null), levels created.
    HDB_INSTANCE_NAME* create_instance_name_from_path(const std::string& path,
                                                      HDB_INSTANCE_NAME* below = nullptr);
    std::vector<HDB_INSTANCE_NAME*> local_unordered_names() const;
    size_t names_size() const { return m_names.size(); }
    // Changes whenever a path below the root may come to name another instance, or a name found
    // below it may be gone: a name made, given another text or namespace, a namespace split off,
    // linked or unlinked, here or in a namespace below. Counts come from one process-wide sequence:
    // a namespace made where a destroyed one was never shows a count that one showed.
    uint64_t get_names_change_count() const { return m_names_change.load(std::memory_order_relaxed); }
    // Whether names kept for an assignment were resolved below this namespace's root at its current
    // names change count, so that they stand for a lookup.
    bool keeps_resolved(const ACF_RESOLVED_NAMES& kept) const {
        return kept.names == this && kept.change_count == get_names_change_count();
    }

    // Splits the instance and the names below it in this namespace off into a new namespace owned by
    // this one, with the instance as its root (a convenience of tests and the host); null for the
    // root or a name of another namespace.
    HDB_NAMESPACE* create_child_namespace(HDB_INSTANCE_NAME* at);

    // Sets (or replaces) an instance option as if read from the settings file, with the assignment's
    // arguments (kept when replacing with none); the instance must be a name of this namespace.
    void set_option(const HDB_INSTANCE_NAME& name, ACF_VARIABLE_TYPE_ENUM variable, const std::string& value,
                    const std::map<ACF_ARGUMENT_TYPE_ENUM, std::string>& arguments = {});
    // Destroys the assignments of the variable on the instance.
    void remove_option(const HDB_INSTANCE_NAME& name, ACF_VARIABLE_TYPE_ENUM variable);
    const HDB_OPTION* find_option(const HDB_INSTANCE_NAME& name, ACF_VARIABLE_TYPE_ENUM variable) const {
        return HDB_OPTION::get_option(&name, variable, false, 0);
    }
    // Appends every option of the variable on this namespace and its names, in section and creation
    // order; with the flag, then those of the namespaces linked below it, depth first.
    void get_all_generated_options(ACF_VARIABLE_TYPE_ENUM variable, std::vector<HDB_OPTION*>* list,
                                   bool with_children) const;

    // Source components.
    HDB_SOURCE_COMPONENT* create_source_component(const std::string& name, bool case_sensitive = false);
    HDB_SOURCE_COMPONENT* find_source_component(const std::string& name) const;
    const HDB_SOURCE_COMPONENT_COL* get_components() const { return &m_component_list; }
    const HDB_SOURCE_COMPONENT_COL& get_source_components() const { return m_component_list; }
    // The instance names recorded for the entity exactly, then those of its case-insensitive match.
    std::vector<HDB_INSTANCE_NAME*> get_entity_instances(const std::string& entity) const;

    // Set-up of a namespace that names are built into: the type database (recorded only), and the
    // name vector, whose root entry is named by the argument while the root instance keeps its own
    // name; it gives a root without source component the one of the root's name and makes the
    // short-name database (null before). Neither is saved with a model.
    void create_type_db() { m_has_type_db = true; }
    bool has_type_db() const { return m_has_type_db; }
    void initialize_name_vector(const std::string& root_entity);
    HDB_SHORT_NAME_DB* get_short_name_db() const { return m_short_name_db.get(); }

    // Chips.
    HDB_CHIP* create_chip(const std::string& name, int chip_type);
    HDB_CHIP* get_chip() const { return m_chips.empty() ? nullptr : m_chips.front().get(); }
    // Every chip, in creation order.
    std::vector<HDB_CHIP*> chips() const;
    HDB_CHIP* find_chip(const std::string& name) const;

    // Design units: a unit replaces one of the same name and library.
    HDB_DESIGN_UNIT* create_design_unit(const std::string& name, const std::string& library,
                                        const std::string& type_string, int32_t kind,
                                        const std::string& location, HDB_SOURCE_FILE* file);
    HDB_ENTITY_MAP::const_iterator begin_entity() const { return m_entities.begin(); }
    HDB_ENTITY_MAP::const_iterator end_entity() const { return m_entities.end(); }
    // The unit of the name (the first library in order), respectively of the name and library; null
    // when none.
    HDB_DESIGN_UNIT* find_entity(const std::string& name) const;
    HDB_DESIGN_UNIT* find_entity(const std::string& name, const std::string& library) const;

    // Source files, in order.
    HDB_SOURCE_FILE* create_source_file(const std::string& path, HDB_SOURCE_FILE::TYPE type,
                                        const std::string& directory, const std::string& library,
                                        const std::string& entity, uint32_t flags);
    // The file whose name as written (or full name) is the name, of the library and entity when given.
    HDB_SOURCE_FILE* find_source_file(const std::string& name, const std::string* library,
                                      const std::string* entity) const;
    void destroy_source_file(HDB_SOURCE_FILE* file);
    // Puts the given files first, in the given order; the others follow in their order.
    void reorder_source_files(const std::vector<HDB_SOURCE_FILE*>& order);
    // The path relative to the directory when it lies below it (lexically), else the path as given.
    static std::string convert_to_relative_path(const FIO_PATH& path, const std::string& directory);

    // The SDC read-order table (saved with the namespace). A key not in the table reads as -1.
    void set_sdc_order(const std::string& file, const std::string& library, const std::string& entity,
                       const std::string& instance, int order);
    int get_sdc_order(const std::string& file, const std::string& library, const std::string& entity,
                      const std::string& instance) const;
    HDB_SDC_ORDER_LIST get_sdc_order_list() const;
    void reset_sdc_order() { m_sdc_order.clear(); }
    void clone_sdc_order(const HDB_SDC_ORDER_ITEM& item);
    // Merges the read order of a preserved partition rooted at the instance: each entry whose key is
    // not in the table yet is entered after the table's last number, in the list's order; a key the
    // table holds keeps its number. False, merging nothing, when an entry has no file name.
    bool merge_sdc_order_list(const HDB_INSTANCE_NAME& instance, const HDB_SDC_ORDER_LIST& list,
                              const std::string& partition_name);
    // The entries that left the table at its last rebuild.
    void set_sdc_order_diff_list(const HDB_SDC_ORDER_LIST& list) { m_sdc_order_diff = list; }
    const HDB_SDC_ORDER_LIST& get_sdc_order_diff_list() const { return m_sdc_order_diff; }
    // A debug-IP file: the key with the empty instance.
    void set_sld_sdc_order(const std::string& file, const std::string& library, const std::string& entity,
                           int order) {
        set_sdc_order(file, library, entity, "", order);
    }
    std::vector<HDB_SOURCE_FILE*> source_files() const;
    std::vector<HDB_SOURCE_FILE*>::const_iterator begin_source_file() const;
    std::vector<HDB_SOURCE_FILE*>::const_iterator end_source_file() const;

    // Completion and compile status, read-only flag.
    bool complete_successfully() const { return m_complete; }
    void set_completion(bool success) { m_complete = success; }
    bool test_compile_status(int status) const {
        return status >= 0 && status < 32 && (m_status >> status) & 1u;
    }
    void set_compile_status(int status, bool on);
    // Read-only when marked so or when its model is.
    bool is_read_only() const;
    void set_read_only(bool read_only) { m_read_only = read_only; }
    class HDB_MODEL* get_model() const {
        return m_model;
    }
    // The namespace's design-database model (its HDB model); null when it has none.
    KDB_MODEL* get_kdb_model() const;

    // Digests of the settings the namespace was built from: by smart action, the settings' own digest
    // standing for every smart action without one of its own ("" when none was set).
    void set_all_smart_action_digest(const ACF_SMART_ACTION_DIGEST& digest);
    void set_smart_action_digest(const std::string& smart_action, const std::string& digest);
    std::string get_smart_action_digest(const std::string& smart_action) const;
    // Point-to-point options of this model's names keep their sources across links here: nothing to
    // restore.
    void restore_p2p_source_link(HDB_INSTANCE_NAME* root, bool flag) const;

    // The linker that linked this namespace below its parent, else the namespace's own one.
    HDB_MODEL_LINKER* get_model_linker() const;

    // The ring of sections, from the namespace on.
    std::vector<HDB_SECTION*> ring() const;
    // Whether create_namespace_from_acf made it as the revision's settings namespace.
    bool is_revision_settings() const { return m_revision_settings; }
    // The namespace as a JSON value: library, name, flags, names with their paths and options,
    // sections with their assignments, chips and source files.
    nlohmann::json debug_dump() const;
    void dump_stat(std::ostream& out) const;

    // Wildcard processing of assignments by variable trait, the assignment resolution cache and the
    // initialisation of wildcarded assignments: switches kept for the readers (values read the same
    // either way in this model).
    void enable_wildcard_processing(int variable_trait) { m_wildcard_traits.push_back(variable_trait); }
    void disable_wildcard_processing() { m_wildcard_traits.clear(); }
    const std::vector<int>& get_wildcard_processing_traits() const { return m_wildcard_traits; }
    void enable_assignment_resolution_cache() { m_resolution_cache = true; }
    bool is_assignment_resolution_cache_enabled() const { return m_resolution_cache; }
    void init_wildcarded_assignments() { ++m_wildcard_inits; }
    int get_wildcarded_assignment_inits() const { return m_wildcard_inits; }
    // Whether programming files may be made for the design (off for a design synthesized in a
    // benchmarking mode); on unless set. Kept in memory only.
    bool get_enable_pof() const { return m_enable_pof; }
    void set_enable_pof(bool on) { m_enable_pof = on; }

  private:
    friend class HDB_INSTANCE_NAME;
    friend class HDB_SECTION;
    friend class HDB_MODEL_LINKER;
    friend class HDB_CAP_ASSIGNMENT_MAKER;
    friend struct HDB_MODEL_IO;
    friend class HDB_MODEL;
    HDB_NAMESPACE(std::string library, std::string name);
    void add_to_ring(HDB_SECTION* section);
    void remove_from_ring(HDB_SECTION* section);
    // A name without its id (a model read makes its names so, then gives them ids under one lock);
    // entity and library are texts of this namespace (shared_text).
    HDB_INSTANCE_NAME* make_unregistered_name(std::string name, const std::string* entity,
                                              const std::string* library, HDB_INSTANCE_NAME* parent);
    // The namespace's one copy of the text (the empty text is shared by every namespace).
    const std::string* shared_text(std::string_view text);
    // Room for that many more names in one block of the name pool.
    void reserve_names(size_t count);
    // Ids for the names from the index on.
    void register_names(size_t first);
    HDB_SECTION* instance_section();

    std::string m_library;
    HDB_INSTANCE_NAME* m_root = nullptr;
    HDB_NAMESPACE* m_parent = nullptr;
    std::vector<HDB_NAMESPACE*> m_children;
    // The names live in blocks of slots released with the namespace (a namespace split off below
    // this one keeps names in this one's blocks: it is destroyed first). The texts names share.
    struct NAME_POOL;
    struct NAME_DELETER {
        void operator()(HDB_INSTANCE_NAME* name) const { name->~HDB_INSTANCE_NAME(); }
    };
    std::unique_ptr<NAME_POOL> m_name_pool;
    std::unordered_set<std::string> m_shared_texts;
    std::vector<std::unique_ptr<HDB_INSTANCE_NAME, NAME_DELETER>> m_names;
    std::vector<std::unique_ptr<HDB_SOURCE_COMPONENT>> m_components;
    HDB_SOURCE_COMPONENT_COL m_component_list;
    std::vector<std::unique_ptr<HDB_CHIP>> m_chips;
    std::vector<std::unique_ptr<HDB_SOURCE_FILE>> m_files;
    std::vector<HDB_SOURCE_FILE*> m_file_order;
    std::vector<std::unique_ptr<HDB_DESIGN_UNIT>> m_units;
    HDB_ENTITY_MAP m_entities;
    std::vector<HDB_SECTION*> m_ring;
    std::vector<std::unique_ptr<HDB_NAMESPACE>> m_owned_children;
    std::unique_ptr<HDB_MODEL_LINKER> m_own_linker;
    class HDB_MODEL* m_model = nullptr;
    std::map<std::string, std::string> m_digests;  // "" holds the settings' own digest
    std::map<std::vector<std::string>, int> m_sdc_order;
    HDB_SDC_ORDER_LIST m_sdc_order_diff;
    bool m_complete = false;
    bool m_read_only = false;
    bool m_has_type_db = false;
    bool m_revision_settings = false;
    std::unique_ptr<HDB_SHORT_NAME_DB> m_short_name_db;
    uint32_t m_status = 0;
    std::vector<int> m_wildcard_traits;
    bool m_resolution_cache = false;
    int m_wildcard_inits = 0;
    bool m_enable_pof = true;
    // A new count for this namespace and every one above it.
    void names_changed();
    std::atomic<uint64_t> m_names_change;
};

// Links names of upper namespaces to roots of lower ones and undoes its links when destroyed.
class HDB_MODEL_LINKER {
  public:
    HDB_MODEL_LINKER() = default;
    ~HDB_MODEL_LINKER();
    HDB_MODEL_LINKER(const HDB_MODEL_LINKER&) = delete;
    HDB_MODEL_LINKER& operator=(const HDB_MODEL_LINKER&) = delete;

    // False when the lower name is not a namespace root, either side is linked already, or the
    // link would put a namespace below itself.
    bool link(HDB_INSTANCE_NAME* upper, HDB_INSTANCE_NAME* lower_root);
    // False when the two are not linked by this linker.
    bool unlink(HDB_INSTANCE_NAME* upper, HDB_INSTANCE_NAME* lower_root);
    // Undoes every link of this linker (a new pass of links follows).
    void prepare();
    size_t size() const { return m_links.size(); }

  private:
    friend class HDB_NAMESPACE;
    void forget(HDB_INSTANCE_NAME* lower_root);
    std::vector<std::pair<HDB_INSTANCE_NAME*, HDB_INSTANCE_NAME*>> m_links;
};

// A new linker owned by the caller.
HDB_MODEL_LINKER* hdb_create_model_linker();
// The name that stands for the instance in the lowest namespace: the root linked below it (through
// every level of links); the name itself when none is linked below it.
HDB_INSTANCE_NAME* hdb_get_lower_equivalent_name(HDB_INSTANCE_NAME* name);
const HDB_INSTANCE_NAME* hdb_get_lower_equivalent_name(const HDB_INSTANCE_NAME* name);

// Makes assignments with their options in a namespace.
class HDB_CAP_ASSIGNMENT_MAKER {
  public:
    enum PROCESSING_FLAGS : int { PROCESSING_NONE = 0, PROCESSING_CREATE_TARGETS = 1 };
    // What a settings assignment became: nothing, an assignment, the chip's device or a source file.
    using RESULT = std::variant<std::monostate, HDB_ASSIGNMENT*, HDB_DEVICE*, HDB_SOURCE_FILE*>;

    HDB_CAP_ASSIGNMENT_MAKER(HDB_NAMESPACE* ns, bool flag);
    void set_processing_flag(int flag, bool on);
    // The assignment of the record (replacing the value of an equal one) with its option: an empty
    // target is global, "|" the root, any other path an instance below the root, looked up with
    // scope 1 (missing levels created with processing flag 1, else the assignment is refused with
    // null). Origin: generated.
    HDB_ASSIGNMENT* make(const HDB_RAW_ASSIGNMENT_DATA& data, bool flag, HDB_NAMESPACE** made_in);
    // Makes a settings assignment (origin: settings file), with its arguments:
    // - the device (698, global): the part of the namespace's chip (created when missing);
    // - a source-file variable (trait 3, global): a source file of the namespace flagged
    //   FROM_SETTINGS_FILE (type 47 for SDC_FILE, 191 for IP_FILE), made even when the namespace holds
    //   that file already (callers that want one record check first);
    // - an entity assignment: in the maker's namespace, in the entity's component (created when
    //   missing): entity-bound constraint files (84 to 86) in its sub-section of type 38 with the empty
    //   name, other assignments with a target in its instance section, the rest in the component; no
    //   option. The namespace used is the maker's. Each is kept for the bulk expansion;
    // - an instance assignment: in the namespace of the target (its lower equivalent name unless the
    //   variable is owned by the upper partition; the source's when there is one), or in the namespace
    //   *made_in names when it is not null; nothing when the target is not found and processing flag 1
    //   is off;
    // - any other: in the maker's namespace.
    // *made_in is set to the namespace used.
    RESULT make(const ACF_ASSIGNMENT& assignment, bool flag, HDB_NAMESPACE** made_in);
    // Copies each entity assignment made since the last call into every writable namespace of the
    // maker's namespace tree (its own included) that holds an instance of the entity, with options on
    // the targets below those instances; the copies in other namespaces are kept in the entity's
    // component there. The number of options made.
    size_t bulk_expand_entity_and_wildcard_assignments();

    // A new hierarchy model "names" (at the VLNV's path, at the snapshot when one is given) over the
    // namespace built from the open revision's settings (create_namespace_from_acf); null when no
    // project is open. The caller owns it.
    static class HDB_MODEL* create_hdb_from_acf(const KDB_VLNV& vlnv, const std::string& snapshot,
                                                ACF_FILE_CATEGORY_ENUM category);
    // A namespace built from the open revision's settings: library the revision, root and root
    // component the top-level entity, a chip with the DEVICE value ("AUTO" when none), the global
    // assignments on the namespace and the instance assignments on the instances they target
    // (created from their paths), all with origin settings file. Assignments scoped to another
    // entity are kept in that entity's component without options. Null when no project is open.
    // It is the revision's settings namespace: a global assignment hdb_set_assignment makes in it
    // while that revision is open is set in the settings manager too, so that both answer with it
    // (a hierarchy model's namespace, create_hdb_from_acf, keeps its assignments to itself).
    static std::unique_ptr<HDB_NAMESPACE> create_namespace_from_acf(const std::string& snapshot,
                                                                    ACF_FILE_CATEGORY_ENUM category);

  private:
    HDB_NAMESPACE* m_namespace;
    int m_flags = 0;
    std::vector<HDB_ASSIGNMENT*> m_entity_assignments;
    std::set<const HDB_ASSIGNMENT*> m_entity_assignment_set;
    // Whether the last variable made belongs to the upper partition (trait 68).
    ACF_VARIABLE_TYPE_ENUM m_upper_variable = ACF_VARIABLE_TYPE_INVALID;
    bool m_upper = false;
};

// The process-wide name manager: names by id for the namespace it is bound to.
class HDB_NAME_MGR {
  public:
    static void init(HDB_NAMESPACE* ns);
    static void uninit();
    static bool is_initialized();
    static HDB_NAMESPACE* get_namespace();
    // The name with the id when the manager is bound and the name lives; null otherwise.
    static HDB_INSTANCE_NAME* get_iname(unsigned id);
    static unsigned get_iname_id(const HDB_INSTANCE_NAME* name) { return name ? name->get_id() : 0; }
    // The current manager: non-null while initialised.
    static HDB_NAME_MGR* get_current();
    // The action point (cap namespace) open in the manager: the bound namespace. Opening another one
    // rebinds the manager.
    static HDB_NAMESPACE* get_open_cap_inst() { return get_namespace(); }
    static void open_cap_inst(HDB_NAMESPACE* ns);
};

bool hdb_namespace_is_readonly(const HDB_NAMESPACE* ns);
bool hdb_assignment_is_from_ksf_or_kip(const HDB_ASSIGNMENT* assignment);
// Sets (or replaces) a generated assignment with its option in the namespace: global for an empty
// target, else on the instance at the target path. A variable that lives in sub-sections of one type
// (acf_get_variable_home_section_type) is set in the namespace's sub-section of that type with the
// empty name instead, created when missing. The section type used is returned: the device section
// type (24) for the device variable, the home section type of such a variable, else the
// assignment's own. A global assignment in the open revision's settings namespace is also set in the
// settings manager.
bool hdb_set_assignment(HDB_NAMESPACE* ns, ACF_SECTION_TYPE_ENUM* section_type,
                        ACF_VARIABLE_TYPE_ENUM variable, const std::string& value, const std::string& target);
// The same in the namespace's sub-section of the type and name (created when missing).
bool hdb_set_assignment_in_section(HDB_NAMESPACE* ns, ACF_SECTION_TYPE_ENUM section_type,
                                   ACF_VARIABLE_TYPE_ENUM variable, const std::string& value,
                                   const std::string& section_name, const std::string& target);
// Destroys every option of the namespace; the assignments stay.
void hdb_destroy_all_options(HDB_NAMESPACE* ns);
void hdb_set_simple_name_mode();
void hdb_reset_simple_name_mode();
bool hdb_is_simple_name_mode();
// Names in reports by entity: leaves simple-name mode when it is on and records that it did; the
// owner puts the mode back (hdb_set_simple_name_mode) when has_changed_mode says so.
class HDB_USE_ENTITY_NAME_IN_REPORT {
  public:
    HDB_USE_ENTITY_NAME_IN_REPORT();
    HDB_USE_ENTITY_NAME_IN_REPORT(const HDB_USE_ENTITY_NAME_IN_REPORT&) = delete;
    HDB_USE_ENTITY_NAME_IN_REPORT& operator=(const HDB_USE_ENTITY_NAME_IN_REPORT&) = delete;
    bool has_changed_mode() const { return m_changed; }

  private:
    bool m_changed = false;
};
void hdb_dump_stat(const HDB_NAMESPACE& ns, std::ostream& out);

// A state's hierarchy model (default name "names"): it owns one namespace, which is read-only while
// the model is.
class HDB_MODEL : public KDB_MODEL {
  public:
    static const std::string s_model_type_string;  // "names"

    HDB_MODEL(const KDB_PATH& path, std::unique_ptr<HDB_NAMESPACE> ns);
    ~HDB_MODEL() override;
    HDB_NAMESPACE* get_namespace() const { return m_namespace.get(); }

  private:
    std::unique_ptr<HDB_NAMESPACE> m_namespace;
};

// Writes and reads hierarchy models: one archive frame "<model>.hdb" (kind "hdb-names", format
// version HDB_MODEL_FORMAT_VERSION) holding the namespace in binary form: its names as fixed records
// (flags, parent, group, component) over one string table, their path-format texts, then the
// components, sections, chips, assignments with their options, source files, completion and compile
// status. Names and values are bytes and come back as they were written, whatever their encoding.
// Format 2 files (the document as CBOR) and format 1 files (as JSON text) are still read. Links and
// namespaces split off below are not part of a model.
constexpr unsigned HDB_MODEL_FORMAT_VERSION = 3;

class HDB_MODEL_HANDLER : public KDB_MODEL_HANDLER {
  public:
    std::string name_of_handled_type() const override { return HDB_MODEL::s_model_type_string; }
    std::string get_type_extension() const override { return "hdb"; }
    // A model over a namespace named after the path's block, of the path's library.
    KDB_MODEL* create_new_model(const KDB_PATH& path) const override;
    KDB_MODEL* read_model_from_file(const KDB_PATH& path, const KDB_FILE& file) const override;
    bool write_model_to_file(KDB_MODEL* model, const KDB_FILE& file, bool flag) const override;
};

// Interface descriptions of instances. The description of an instance is the JSON text of its own
// INTERFACE_DESCRIPTION option (variable 1900), an object whose "types" member lists the instance's
// interface type texts; a text that is not such an object describes no type.
class HDB_IF_INTERFACE {
  public:
    enum TYPE : int { CONDUIT = 0, CLOCK = 1, RESET = 2, POST_FIT_TAP = 3 };
    // Whether the type text names the type: "conduit", "clock", "reset", "post_fit_tap".
    static bool is_type(const std::string& text, TYPE type);
};

class HDB_IF_JSON {
  public:
    explicit HDB_IF_JSON(const HDB_INSTANCE_NAME* instance) : m_instance(instance) {}
    // Reads the instance's description (nothing for a null instance).
    void init();
    bool has_assignment() const { return m_has_assignment; }
    const std::vector<std::string>& get_types() const { return m_types; }

  private:
    const HDB_INSTANCE_NAME* m_instance;
    bool m_has_assignment = false;
    std::vector<std::string> m_types;
};

// The namespace as the model's document in JSON text (bytes that are not UTF-8 become U+FFFD there),
// and back (null with the reason for a text that is not one).
std::string hdb_namespace_to_json(const HDB_NAMESPACE& ns);
std::unique_ptr<HDB_NAMESPACE> hdb_namespace_from_json(const std::string& text, std::string* error);
// The namespace as the model file's payload (the binary form, every text kept byte for byte), and back.
std::string hdb_namespace_to_bytes(const HDB_NAMESPACE& ns);
std::unique_ptr<HDB_NAMESPACE> hdb_namespace_from_bytes(const std::string& bytes, std::string* error);

// Turns off the look-up of the global namespace by name for the rest of the process (the fitter's
// load does so unless told otherwise); the query gives whether that was done, the reset is for tests.
void hdb_disable_get_global_namespace_function();
bool hdb_is_get_global_namespace_function_disabled();
void hdb_reset_get_global_namespace_function();

// ---- location assignments ----
// The location assignment of an instance name: its option of variable 2040 ("LOCATION"); null when the
// name has none.
class HDB_LOCATION_OPTION {
  public:
    static constexpr ACF_VARIABLE_TYPE_ENUM VARIABLE = static_cast<ACF_VARIABLE_TYPE_ENUM>(2040);
    static const HDB_OPTION* get_option(const HDB_INSTANCE_NAME* name, bool inherit) {
        return name != nullptr ? HDB_OPTION::get_option(name, VARIABLE, inherit, 0) : nullptr;
    }
};
