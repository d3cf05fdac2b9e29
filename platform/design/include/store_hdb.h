// Hierarchy library: namespaces (one per partition), instance names and per-instance options.
//
// Stand-in model:
// - Instance names form one tree per design. Each belongs to the namespace of the nearest partition
//   root at or above it; a namespace owns the instance names that belong to it, and its child
//   namespaces in the order they were created.
// - The short path of an instance is the names below the design's root instance joined by "|"; the
//   root instance's short path is empty.
// - Options are kept per (instance, settings variable) with their value text; a boolean option is true
//   when its text is "on", "true" or "1" (any case).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "store_acf.h"

class HDB_NAMESPACE;

enum HDB_HPATH_FORMAT_TYPE : int { HDB_HPATH_FORMAT_0 = 0, HDB_HPATH_FORMAT_1 = 1, HDB_HPATH_FORMAT_2 = 2 };

class HDB_INSTANCE_NAME {
  public:
    const std::string& get_name() const { return m_name; }
    const HDB_INSTANCE_NAME* get_parent() const { return m_parent; }
    HDB_NAMESPACE* get_namespace() const { return m_namespace; }
    const std::vector<HDB_INSTANCE_NAME*>& children() const { return m_children; }
    std::string get_short_hpath(HDB_HPATH_FORMAT_TYPE format = HDB_HPATH_FORMAT_0) const;

    // A new child instance in this instance's namespace.
    HDB_INSTANCE_NAME* create_child(const std::string& name);

  private:
    friend class HDB_NAMESPACE;
    HDB_INSTANCE_NAME(std::string name, HDB_INSTANCE_NAME* parent, HDB_NAMESPACE* ns)
        : m_name(std::move(name)), m_parent(parent), m_namespace(ns) {}

    std::string m_name;
    HDB_INSTANCE_NAME* m_parent;
    HDB_NAMESPACE* m_namespace;
    std::vector<HDB_INSTANCE_NAME*> m_children;
};

class HDB_OPTION {
  public:
    HDB_OPTION(ACF_VARIABLE_TYPE_ENUM variable, std::string value)
        : m_variable(variable), m_value(std::move(value)) {}

    // The option of the variable on the instance, or null. The flag and the processing flags select
    // inherited and derived values; the stand-in keeps only options set on the instance itself.
    static const HDB_OPTION* get_option(const HDB_INSTANCE_NAME& name, ACF_VARIABLE_TYPE_ENUM variable,
                                        bool flag, int processing_flags);

    ACF_VARIABLE_TYPE_ENUM get_variable() const { return m_variable; }
    bool get_bool_value() const;
    const std::string& get_string_value() const { return m_value; }

  private:
    ACF_VARIABLE_TYPE_ENUM m_variable;
    std::string m_value;
};

class HDB_NAMESPACE {
  public:
    // A top namespace whose root instance has the given name.
    static std::unique_ptr<HDB_NAMESPACE> create(const std::string& library, const std::string& root_name);
    ~HDB_NAMESPACE();
    HDB_NAMESPACE(const HDB_NAMESPACE&) = delete;
    HDB_NAMESPACE& operator=(const HDB_NAMESPACE&) = delete;

    const std::string& get_library() const { return m_library; }
    HDB_INSTANCE_NAME* get_root() const { return m_root; }
    HDB_NAMESPACE* parent() const { return m_parent; }
    const std::vector<HDB_NAMESPACE*>& children() const { return m_child_list; }

    // A child namespace rooted at an instance of this namespace; the instance moves into the child
    // together with its descendants.
    HDB_NAMESPACE* create_child_namespace(HDB_INSTANCE_NAME* root);

    // Sets (or replaces) an option on an instance of this namespace.
    void set_option(const HDB_INSTANCE_NAME& name, ACF_VARIABLE_TYPE_ENUM variable, const std::string& value);
    void remove_option(const HDB_INSTANCE_NAME& name, ACF_VARIABLE_TYPE_ENUM variable);
    const HDB_OPTION* find_option(const HDB_INSTANCE_NAME& name, ACF_VARIABLE_TYPE_ENUM variable) const;

  private:
    friend class HDB_INSTANCE_NAME;
    HDB_NAMESPACE(std::string library, HDB_NAMESPACE* parent)
        : m_library(std::move(library)), m_parent(parent) {}
    HDB_INSTANCE_NAME* adopt(std::unique_ptr<HDB_INSTANCE_NAME> name);
    void move_subtree(HDB_INSTANCE_NAME* name, HDB_NAMESPACE* to);

    std::string m_library;
    HDB_NAMESPACE* m_parent;
    HDB_INSTANCE_NAME* m_root = nullptr;
    std::vector<std::unique_ptr<HDB_INSTANCE_NAME>> m_names;
    std::vector<std::unique_ptr<HDB_NAMESPACE>> m_owned_children;
    std::vector<HDB_NAMESPACE*> m_child_list;
    std::map<std::pair<const HDB_INSTANCE_NAME*, int>, HDB_OPTION> m_options;
};
