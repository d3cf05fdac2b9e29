#include "store_hdb.h"

#include <algorithm>
#include <cctype>

std::string HDB_INSTANCE_NAME::get_short_hpath(HDB_HPATH_FORMAT_TYPE) const {
    std::vector<const HDB_INSTANCE_NAME*> chain;
    for (const HDB_INSTANCE_NAME* n = this; n->m_parent != nullptr; n = n->m_parent)
        chain.push_back(n);
    std::string path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (!path.empty())
            path += '|';
        path += (*it)->m_name;
    }
    return path;
}

HDB_INSTANCE_NAME* HDB_INSTANCE_NAME::create_child(const std::string& name) {
    HDB_INSTANCE_NAME* child = m_namespace->adopt(
        std::unique_ptr<HDB_INSTANCE_NAME>(new HDB_INSTANCE_NAME(name, this, m_namespace)));
    m_children.push_back(child);
    return child;
}

bool HDB_OPTION::get_bool_value() const {
    std::string v = m_value;
    std::transform(v.begin(), v.end(), v.begin(), [](unsigned char c) { return std::tolower(c); });
    return v == "on" || v == "true" || v == "1";
}

const HDB_OPTION* HDB_OPTION::get_option(const HDB_INSTANCE_NAME& name, ACF_VARIABLE_TYPE_ENUM variable, bool,
                                         int) {
    const HDB_NAMESPACE* ns = name.get_namespace();
    return ns ? ns->find_option(name, variable) : nullptr;
}

std::unique_ptr<HDB_NAMESPACE> HDB_NAMESPACE::create(const std::string& library,
                                                     const std::string& root_name) {
    std::unique_ptr<HDB_NAMESPACE> ns(new HDB_NAMESPACE(library, nullptr));
    ns->m_root =
        ns->adopt(std::unique_ptr<HDB_INSTANCE_NAME>(new HDB_INSTANCE_NAME(root_name, nullptr, ns.get())));
    return ns;
}

HDB_NAMESPACE::~HDB_NAMESPACE() {
    // Children first: their instance names point into this namespace's names.
    m_child_list.clear();
    while (!m_owned_children.empty())
        m_owned_children.pop_back();
}

HDB_INSTANCE_NAME* HDB_NAMESPACE::adopt(std::unique_ptr<HDB_INSTANCE_NAME> name) {
    m_names.push_back(std::move(name));
    return m_names.back().get();
}

void HDB_NAMESPACE::move_subtree(HDB_INSTANCE_NAME* name, HDB_NAMESPACE* to) {
    auto it = std::find_if(m_names.begin(), m_names.end(), [&](auto& p) { return p.get() == name; });
    if (it == m_names.end())
        return;
    std::unique_ptr<HDB_INSTANCE_NAME> owned = std::move(*it);
    m_names.erase(it);
    for (auto o = m_options.begin(); o != m_options.end();) {
        if (o->first.first == name) {
            to->m_options.emplace(o->first, o->second);
            o = m_options.erase(o);
        } else {
            ++o;
        }
    }
    name->m_namespace = to;
    to->adopt(std::move(owned));
    for (HDB_INSTANCE_NAME* child : name->m_children)
        move_subtree(child, to);
}

HDB_NAMESPACE* HDB_NAMESPACE::create_child_namespace(HDB_INSTANCE_NAME* root) {
    std::unique_ptr<HDB_NAMESPACE> child(new HDB_NAMESPACE(m_library, this));
    move_subtree(root, child.get());
    child->m_root = root;
    m_child_list.push_back(child.get());
    m_owned_children.push_back(std::move(child));
    return m_child_list.back();
}

void HDB_NAMESPACE::set_option(const HDB_INSTANCE_NAME& name, ACF_VARIABLE_TYPE_ENUM variable,
                               const std::string& value) {
    m_options.insert_or_assign({&name, static_cast<int>(variable)}, HDB_OPTION(variable, value));
}

void HDB_NAMESPACE::remove_option(const HDB_INSTANCE_NAME& name, ACF_VARIABLE_TYPE_ENUM variable) {
    m_options.erase({&name, static_cast<int>(variable)});
}

const HDB_OPTION* HDB_NAMESPACE::find_option(const HDB_INSTANCE_NAME& name,
                                             ACF_VARIABLE_TYPE_ENUM variable) const {
    auto it = m_options.find({&name, static_cast<int>(variable)});
    return it == m_options.end() ? nullptr : &it->second;
}
