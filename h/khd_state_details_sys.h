// Typed model access of KHD_STATE, for any model class with a static s_model_type_string.
#pragma once

#include <string>

#include "khd_state_sys.h"
#include "store_kdb.h"

class HDB_MODEL;
class CDB_ATOM_KDB_MODEL;

// The model name a state uses for a model type when none is given.
template <class T>
std::string khd_default_model_name() {
    return T::s_model_type_string;
}
template <>
std::string khd_default_model_name<HDB_MODEL>();  // "names"
template <>
std::string khd_default_model_name<CDB_ATOM_KDB_MODEL>();  // "netlist"

[[noreturn]] void khd_state_model_does_not_exist(const std::string& model_name);
[[noreturn]] void khd_state_model_has_other_type(const std::string& model_name, const std::string& type);

template <class T>
T* KHD_STATE::get_typed_model(const std::string& model_name) const {
    const std::string name = model_name.empty() ? khd_default_model_name<T>() : model_name;
    KDB_MODEL* model = get_kdb_state()->get_model(name, false);
    if (model == nullptr)
        khd_state_model_does_not_exist(name);
    auto* typed = dynamic_cast<T*>(model);
    if (model->get_type() != T::s_model_type_string || typed == nullptr)
        khd_state_model_has_other_type(name, T::s_model_type_string);
    return typed;
}

template <class T>
bool KHD_STATE::has_typed_model(const std::string& model_name) const {
    const std::string name = model_name.empty() ? khd_default_model_name<T>() : model_name;
    KDB_MODEL* model = get_kdb_state()->get_model(name, false);
    return model != nullptr && model->get_type() == T::s_model_type_string &&
           dynamic_cast<T*>(model) != nullptr;
}
