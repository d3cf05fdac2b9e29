#include "unidev.h"

void UDM_SPARSE_TRAIT_VISITOR::visit(const UDM_BYTE4_TRAIT&) {}
void UDM_SPARSE_TRAIT_VISITOR::visit(const UDM_FLOAT_TRAIT&) {}

void UDM_MODULE::visit_sparse_traits(const UDM_DB& db, UDM_SPARSE_TRAIT_VISITOR& visitor, bool /*dense*/) {
    for (const std::unique_ptr<UDM_TRAIT>& trait : db.traits())
        trait->accept(visitor);
}

UDM_MODULE* UDM_DB::add_module(const std::string& name, bool routing_root) {
    m_modules.push_back(std::make_unique<UDM_MODULE>(name, routing_root));
    return m_modules.back().get();
}

UDM_BYTE4_TRAIT* UDM_DB::add_byte4_trait(const std::string& name, const std::string& group) {
    auto trait = std::make_unique<UDM_BYTE4_TRAIT>(name, group, static_cast<int>(m_traits.size()));
    UDM_BYTE4_TRAIT* added = trait.get();
    m_traits.push_back(std::move(trait));
    return added;
}

UDM_FLOAT_TRAIT* UDM_DB::add_float_trait(const std::string& name, const std::string& group, float value) {
    auto trait = std::make_unique<UDM_FLOAT_TRAIT>(name, group, static_cast<int>(m_traits.size()), value);
    UDM_FLOAT_TRAIT* added = trait.get();
    m_traits.push_back(std::move(trait));
    m_float_traits.emplace(name, added);
    return added;
}

const UDM_UNFOLDED_INSTANCE* UDM_DB::add_instance(UDM_INSTANCE_DESC desc) {
    m_instances.push_back(std::make_unique<UDM_UNFOLDED_INSTANCE>(std::move(desc)));
    const UDM_UNFOLDED_INSTANCE* instance = m_instances.back().get();
    const UDM_INSTANCE_DESC& added = instance->get_desc();
    if (added.ip_root)
        m_ip_roots.push_back(instance);
    if (added.block_location >= 0)
        m_by_block.emplace(static_cast<unsigned>(added.block_location), instance);
    return instance;
}

const UDM_FLOAT_TRAIT* UDM_DB::find_float_trait(const std::string& name) const {
    auto it = m_float_traits.find(name);
    return it == m_float_traits.end() ? nullptr : it->second;
}

const std::vector<const UDM_UNFOLDED_INSTANCE*>& UDM_DB::iter_ip_root_instances(bool /*flag*/) const {
    return m_ip_roots;
}

const UDM_UNFOLDED_INSTANCE* UDM_DB::find_instance_at_block(unsigned block_location) const {
    auto it = m_by_block.find(block_location);
    return it == m_by_block.end() ? nullptr : it->second;
}

UDM_DB_ROUTING_PRIMITIVE_CACHE::UDM_DB_ROUTING_PRIMITIVE_CACHE(const UDM_DB& db) : m_db(&db) {
    for (const std::unique_ptr<UDM_MODULE>& module : db.modules())
        if (module->is_routing_root())
            m_roots.insert(module.get());
}
