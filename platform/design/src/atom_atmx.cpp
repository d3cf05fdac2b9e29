/*
 * Stores two kinds of per-design models in files, one handler class for each. The atom model's
 * handler passes reading and writing to the netlist file functions, while the traits handler keeps
 * its data as a JSON list inside an archive frame. Both return null for a file that does not exist
 * and refuse to write a model of another type.
 */
#include "atom_atmx.h"

#include <nlohmann/json.hpp>

#include "store_pdb.h"

namespace {
constexpr unsigned k_traits_format_version = 1;
}

std::string ATMX_ATOM_MODEL_HANDLER::name_of_handled_type() const {
    return CDB_ATOM_KDB_MODEL::s_model_type_string;
}
std::string ATMX_ATOM_MODEL_HANDLER::get_type_extension() const {
    return "katm";
}

KDB_MODEL* ATMX_ATOM_MODEL_HANDLER::create_new_model(const KDB_PATH& path) const {
    return new CDB_ATOM_KDB_MODEL(path);
}

KDB_MODEL* ATMX_ATOM_MODEL_HANDLER::read_model_from_file(const KDB_PATH& path, const KDB_FILE& file) const {
    if (!file.exists())
        return nullptr;
    return new CDB_ATOM_KDB_MODEL(path, cdb_read_atom_netlist_file(file.fullpath()));
}

bool ATMX_ATOM_MODEL_HANDLER::write_model_to_file(KDB_MODEL* model, const KDB_FILE& file, bool) const {
    auto* atom_model = dynamic_cast<CDB_ATOM_KDB_MODEL*>(model);
    // Covers a model of another type as well as an atom model with no netlist; in both cases the
    // file is left untouched.
    if (atom_model == nullptr || atom_model->get_atom_netlist() == nullptr)
        return false;
    cdb_write_atom_netlist_file(*atom_model->get_atom_netlist(), file.fullpath());
    return true;
}

const std::string ATMX_ATOM_TRAITS_MODEL::s_model_type_string = "atom_traits";

// The result points into the model rather than at a copy, and is null when the atom has no trait
// of that name.
const std::string* ATMX_ATOM_TRAITS_MODEL::find_trait(CDB_ATOM_ID atom, const std::string& name) const {
    auto it = m_traits.find({atom, name});
    return it != m_traits.end() ? &it->second : nullptr;
}

std::string ATMX_ATOM_TRAITS_MODEL_HANDLER::name_of_handled_type() const {
    return ATMX_ATOM_TRAITS_MODEL::s_model_type_string;
}
std::string ATMX_ATOM_TRAITS_MODEL_HANDLER::get_type_extension() const {
    return "katt";
}

KDB_MODEL* ATMX_ATOM_TRAITS_MODEL_HANDLER::create_new_model(const KDB_PATH& path) const {
    return new ATMX_ATOM_TRAITS_MODEL(path);
}

KDB_MODEL* ATMX_ATOM_TRAITS_MODEL_HANDLER::read_model_from_file(const KDB_PATH& path,
                                                                const KDB_FILE& file) const {
    if (!file.exists())
        return nullptr;
    std::string payload = pdb_read_frame(file.fullpath(), "atom-traits", k_traits_format_version);
    // The false argument turns off the parser's own exceptions, so bad text comes back as a
    // discarded value and is reported as a corrupted file, like the other format errors.
    nlohmann::json json = nlohmann::json::parse(payload, nullptr, false);
    if (json.is_discarded() || !json.is_array())
        pdb_raise(PDB_CORRUPT_ERRC::get(), EPDB_FILE_CORRUPTED, file.fullpath(), "not a trait list");
    auto model = std::make_unique<ATMX_ATOM_TRAITS_MODEL>(path);
    for (const auto& entry : json) {
        // Types are checked before the get calls, which would otherwise throw the JSON library's
        // own exceptions.
        if (!entry.is_array() || entry.size() != 3 || !entry[0].is_number_unsigned() ||
            !entry[1].is_string() || !entry[2].is_string())
            pdb_raise(PDB_CORRUPT_ERRC::get(), EPDB_FILE_CORRUPTED, file.fullpath(), "not a trait entry");
        model->set_trait(entry[0].get<CDB_ATOM_ID>(), entry[1].get<std::string>(),
                         entry[2].get<std::string>());
    }
    // Ownership passes to the caller only here; until then the unique_ptr frees a half-filled
    // model if a bad entry raises.
    return model.release();
}

bool ATMX_ATOM_TRAITS_MODEL_HANDLER::write_model_to_file(KDB_MODEL* model, const KDB_FILE& file, bool) const {
    auto* traits = dynamic_cast<ATMX_ATOM_TRAITS_MODEL*>(model);
    if (traits == nullptr)
        return false;
    nlohmann::json json = nlohmann::json::array();
    // Trait "a" of atom 7 with value "b" becomes [7,"a","b"], the order and length the reader
    // insists on.
    for (const auto& [key, value] : traits->get_traits())
        json.push_back({key.first, key.second, value});
    pdb_write_frame(file.fullpath(), "atom-traits", k_traits_format_version, json.dump());
    return true;
}
