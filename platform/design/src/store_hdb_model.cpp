// The hierarchy model, its handler and its JSON form.
#include <nlohmann/json.hpp>

#include "store_hdb.h"

using JSON = nlohmann::json;

namespace {

const char* const k_frame_kind = "hdb-names";

}  // namespace

// Writes and rebuilds namespaces; a friend of the hierarchy classes for the fields without setters.
struct HDB_MODEL_IO {
    static JSON save(const HDB_NAMESPACE& ns) {
        std::map<const HDB_INSTANCE_NAME*, size_t> name_index;
        for (size_t i = 0; i < ns.m_names.size(); ++i)
            name_index[ns.m_names[i].get()] = i;
        std::vector<HDB_SECTION*> ring = ns.ring();
        std::map<const HDB_SECTION*, size_t> section_index;
        for (size_t i = 0; i < ring.size(); ++i)
            section_index[ring[i]] = i;
        auto ref = [&](const HDB_OPTION_TARGET* t) -> JSON {
            if (auto* n = dynamic_cast<const HDB_INSTANCE_NAME*>(t); n && name_index.count(n))
                return {{"name", name_index[n]}};
            if (auto* s = dynamic_cast<const HDB_SECTION*>(t); s && section_index.count(s))
                return {{"section", section_index[s]}};
            return nullptr;
        };

        JSON doc;
        doc["library"] = ns.m_library;
        doc["name"] = ns.get_name();
        doc["complete"] = ns.m_complete;
        doc["status"] = ns.m_status;
        doc["digests"] = ns.m_digests;
        JSON names = JSON::array();
        for (const auto& n : ns.m_names) {
            JSON e = {{"name", n->m_name},
                      {"entity", n->m_entity},
                      {"library", n->m_library},
                      {"flags", n->m_flags.get_word()}};
            e["parent"] =
                n->m_parent && name_index.count(n->m_parent) ? JSON(name_index[n->m_parent]) : JSON(nullptr);
            if (n->m_group && name_index.count(n->m_group))
                e["group"] = name_index[n->m_group];
            if (n->m_synthesized_from && name_index.count(n->m_synthesized_from))
                e["synthesized_from"] = name_index[n->m_synthesized_from];
            if (n->m_component)
                e["component"] = section_index[n->m_component];
            for (const auto& [format, text] : n->m_format_names)
                e["formats"][std::to_string(format)] = text;
            if (!n->m_source_location.empty())
                e["location"] = n->m_source_location;
            if (n->m_kind != HDB_INSTANCE_NAME::HDB_INCLUDE_INSTANCES)
                e["kind"] = n->m_kind;
            names.push_back(e);
        }
        doc["names"] = names;
        doc["root"] = ns.m_root ? JSON(name_index[ns.m_root]) : JSON(nullptr);
        JSON sections = JSON::array();
        for (size_t i = 0; i < ring.size(); ++i) {
            const HDB_SECTION* s = ring[i];
            JSON e = {{"type", s->get_section_type()}, {"name", s->get_name()}};
            if (auto* c = dynamic_cast<const HDB_SOURCE_COMPONENT*>(s)) {
                e["kind"] = "component";
                e["case_sensitive"] = c->get_is_case_sensitive();
                e["primitive"] = c->is_primitive();
            } else if (auto* chip = dynamic_cast<const HDB_CHIP*>(s)) {
                e["kind"] = "chip";
                e["chip_type"] = chip->get_chip_type();
                e["device"] = chip->get_device() ? chip->get_device()->get_name() : "";
            } else if (i > 0) {
                e["kind"] = "section";
                e["owner"] = section_index[s->get_owner_section()];
            }
            JSON assignments = JSON::array();
            for (const auto& a : s->assignments()) {
                JSON ae = {{"variable", a->m_variable}, {"section_type", a->m_section_type},
                           {"value", a->m_value},       {"to", a->m_to},
                           {"from", a->m_from},         {"entity", a->m_entity},
                           {"origin", a->m_origin},     {"flags", a->m_flags}};
                for (const auto& [arg, text] : a->m_arguments)
                    ae["arguments"][std::to_string(arg)] = text;
                JSON options = JSON::array();
                for (const auto& o : a->options()) {
                    JSON target = ref(o->get_target());
                    if (target.is_null())
                        continue;  // an option on another namespace is not part of this model
                    options.push_back(
                        {{"target", target}, {"source", o->get_source() ? ref(o->get_source()) : JSON()}});
                }
                ae["options"] = options;
                assignments.push_back(ae);
            }
            e["assignments"] = assignments;
            sections.push_back(e);
        }
        doc["sections"] = sections;
        JSON files = JSON::array();
        std::map<const HDB_SOURCE_FILE*, size_t> file_index;
        for (const HDB_SOURCE_FILE* f : ns.m_file_order) {
            JSON fe = {{"filename", f->m_filename}, {"unmodified", f->m_unmodified}, {"type", f->m_type},
                       {"library", f->m_library},   {"entity", f->m_entity},         {"flags", f->m_flags}};
            for (const auto& [arg, text] : f->m_arguments)
                fe["arguments"][std::to_string(arg)] = text;
            if (f->m_user_type >= 0)
                fe["user_type"] = f->m_user_type;
            if (!f->m_md5.empty())
                fe["md5"] = f->m_md5;
            file_index[f] = files.size();
            files.push_back(fe);
        }
        doc["source_files"] = files;
        JSON units = JSON::array();
        for (const auto& [key, u] : ns.m_entities) {
            JSON ue = {{"name", u->get_name()},
                       {"library", u->get_library()},
                       {"type", u->get_type_string()},
                       {"kind", u->get_kind()},
                       {"location", u->get_location()}};
            if (u->get_file() != nullptr && file_index.count(u->get_file()))
                ue["file"] = file_index[u->get_file()];
            units.push_back(ue);
        }
        doc["design_units"] = units;
        JSON order = JSON::array();
        for (const auto& [key, number] : ns.m_sdc_order)
            order.push_back({key[0], key[1], key[2], key[3], number});
        doc["sdc_order"] = order;
        return doc;
    }

    static std::unique_ptr<HDB_NAMESPACE> load(const JSON& doc) {
        std::unique_ptr<HDB_NAMESPACE> ns(
            new HDB_NAMESPACE(doc.at("library").get<std::string>(), doc.at("name").get<std::string>()));
        ns->m_complete = doc.at("complete").get<bool>();
        ns->m_status = doc.at("status").get<uint32_t>();
        if (doc.contains("digests"))
            ns->m_digests = doc["digests"].get<std::map<std::string, std::string>>();
        const JSON& sections = doc.at("sections");
        std::vector<HDB_SECTION*> ring{ns.get()};
        for (size_t i = 1; i < sections.size(); ++i) {
            const JSON& e = sections[i];
            std::string kind = e.at("kind").get<std::string>();
            std::string name = e.at("name").get<std::string>();
            if (kind == "component") {
                HDB_SOURCE_COMPONENT* c =
                    ns->create_source_component(name, e.at("case_sensitive").get<bool>());
                c->set_primitive(e.at("primitive").get<bool>());
                ring.push_back(c);
            } else if (kind == "chip") {
                HDB_CHIP* chip = ns->create_chip(name, e.at("chip_type").get<int>());
                chip->set_device(e.at("device").get<std::string>());
                ring.push_back(chip);
            } else {
                size_t owner = e.at("owner").get<size_t>();
                if (owner >= ring.size())
                    throw std::runtime_error("a section before its owner");
                ring.push_back(ring[owner]->create_section(e.at("type").get<ACF_SECTION_TYPE_ENUM>(), name));
            }
        }
        const JSON& names = doc.at("names");
        std::vector<HDB_INSTANCE_NAME*> made;
        for (const JSON& e : names) {
            HDB_INSTANCE_NAME* parent = nullptr;
            if (!e.at("parent").is_null()) {
                size_t p = e.at("parent").get<size_t>();
                if (p >= made.size())
                    throw std::runtime_error("a name before its parent");
                parent = made[p];
            }
            HDB_INSTANCE_NAME* n =
                ns->create_instance_name(e.at("name").get<std::string>(), e.at("entity").get<std::string>(),
                                         e.at("library").get<std::string>(), parent);
            n->m_flags = HDB_INSTANCE_NAME_FLAG(e.at("flags").get<uint32_t>());
            if (e.contains("component"))
                n->m_component = dynamic_cast<HDB_SOURCE_COMPONENT*>(ring.at(e["component"].get<size_t>()));
            if (e.contains("formats"))
                for (const auto& [format, text] : e["formats"].items())
                    n->set_hpath_name(static_cast<HDB_HPATH_FORMAT_TYPE>(std::stoi(format)),
                                      text.get<std::string>());
            if (e.contains("location"))
                n->m_source_location = e["location"].get<std::string>();
            if (e.contains("kind"))
                n->m_kind = e["kind"].get<int>();
            made.push_back(n);
        }
        for (size_t i = 0; i < names.size(); ++i) {
            if (names[i].contains("group"))
                made[i]->m_group = made.at(names[i]["group"].get<size_t>());
            if (names[i].contains("synthesized_from"))
                made[i]->m_synthesized_from = made.at(names[i]["synthesized_from"].get<size_t>());
        }
        ns->m_root = doc.at("root").is_null() ? nullptr : made.at(doc["root"].get<size_t>());
        auto target_of = [&](const JSON& r) -> HDB_OPTION_TARGET* {
            if (r.is_null())
                return nullptr;
            if (r.contains("name"))
                return made.at(r["name"].get<size_t>());
            return ring.at(r.at("section").get<size_t>());
        };
        for (size_t i = 0; i < sections.size(); ++i)
            for (const JSON& ae : sections[i].at("assignments")) {
                HDB_CREATE_ASGN_INFO info;
                info.variable = ae.at("variable").get<ACF_VARIABLE_TYPE_ENUM>();
                info.section_type = ae.at("section_type").get<ACF_SECTION_TYPE_ENUM>();
                info.value = ae.at("value").get<std::string>();
                info.to = ae.at("to").get<std::string>();
                info.from = ae.at("from").get<std::string>();
                info.entity = ae.at("entity").get<std::string>();
                info.origin = ae.at("origin").get<HDB_ASSIGNMENT_ORIGIN>();
                if (ae.contains("arguments"))
                    for (const auto& [arg, text] : ae["arguments"].items())
                        info.arguments[static_cast<ACF_ARGUMENT_TYPE_ENUM>(std::stoi(arg))] =
                            text.get<std::string>();
                HDB_ASSIGNMENT* a = ring[i]->create_assignment(info);
                if (a == nullptr)
                    throw std::runtime_error("an assignment of an unknown variable");
                a->m_flags = ae.at("flags").get<uint32_t>();
                for (const JSON& o : ae.at("options"))
                    a->create_option(target_of(o.at("source")), target_of(o.at("target")));
            }
        for (const JSON& fe : doc.at("source_files")) {
            HDB_SOURCE_FILE* f =
                ns->create_source_file(fe.at("unmodified").get<std::string>(), fe.at("type").get<int>(), "",
                                       fe.at("library").get<std::string>(),
                                       fe.at("entity").get<std::string>(), fe.at("flags").get<uint32_t>());
            f->m_filename = fe.at("filename").get<std::string>();
            if (fe.contains("arguments"))
                for (const auto& [arg, text] : fe["arguments"].items())
                    f->m_arguments[static_cast<ACF_ARGUMENT_TYPE_ENUM>(std::stoi(arg))] =
                        text.get<std::string>();
            if (fe.contains("user_type"))
                f->m_user_type = fe["user_type"].get<int>();
            if (fe.contains("md5"))
                f->m_md5 = fe["md5"].get<std::string>();
        }
        if (doc.contains("design_units"))
            for (const JSON& ue : doc["design_units"]) {
                HDB_SOURCE_FILE* file =
                    ue.contains("file") ? ns->m_file_order.at(ue["file"].get<size_t>()) : nullptr;
                ns->create_design_unit(ue.at("name").get<std::string>(), ue.at("library").get<std::string>(),
                                       ue.at("type").get<std::string>(), ue.at("kind").get<int32_t>(),
                                       ue.at("location").get<std::string>(), file);
            }
        if (doc.contains("sdc_order"))
            for (const JSON& e : doc["sdc_order"])
                ns->m_sdc_order[{e.at(0).get<std::string>(), e.at(1).get<std::string>(),
                                 e.at(2).get<std::string>(), e.at(3).get<std::string>()}] =
                    e.at(4).get<int>();
        return ns;
    }
};

std::string hdb_namespace_to_json(const HDB_NAMESPACE& ns) {
    return HDB_MODEL_IO::save(ns).dump(-1, ' ', false, JSON::error_handler_t::replace);
}

namespace {

// The document of a model file's payload: CBOR from format 2 on (strings are bytes, kept as they are),
// JSON text before.
std::unique_ptr<HDB_NAMESPACE> namespace_from_payload(const std::string& payload, unsigned format,
                                                      std::string* error) {
    try {
        return HDB_MODEL_IO::load(format >= 2 ? JSON::from_cbor(payload) : JSON::parse(payload));
    } catch (const std::exception& e) {
        if (error)
            *error = e.what();
        return nullptr;
    }
}

}  // namespace

std::unique_ptr<HDB_NAMESPACE> hdb_namespace_from_json(const std::string& text, std::string* error) {
    return namespace_from_payload(text, 1, error);
}

std::string hdb_namespace_to_bytes(const HDB_NAMESPACE& ns) {
    const std::vector<uint8_t> bytes = JSON::to_cbor(HDB_MODEL_IO::save(ns));
    return std::string(bytes.begin(), bytes.end());
}

std::unique_ptr<HDB_NAMESPACE> hdb_namespace_from_bytes(const std::string& bytes, std::string* error) {
    return namespace_from_payload(bytes, HDB_MODEL_FORMAT_VERSION, error);
}

KDB_MODEL* HDB_NAMESPACE::get_kdb_model() const {
    return m_model;
}

bool HDB_NAMESPACE::is_read_only() const {
    return m_read_only || (m_model != nullptr && m_model->is_read_only());
}

const std::string HDB_MODEL::s_model_type_string = "names";

HDB_MODEL::HDB_MODEL(const KDB_PATH& path, std::unique_ptr<HDB_NAMESPACE> ns)
    : KDB_MODEL(path, s_model_type_string), m_namespace(std::move(ns)) {
    if (m_namespace)
        m_namespace->m_model = this;
}

HDB_MODEL::~HDB_MODEL() = default;

KDB_MODEL* HDB_MODEL_HANDLER::create_new_model(const KDB_PATH& path) const {
    std::string name = path.get_name().empty() ? path.get(KDB_PATH::LIBRARY) : path.get_name();
    return new HDB_MODEL(path, HDB_NAMESPACE::create(path.get(KDB_PATH::LIBRARY), name));
}

KDB_MODEL* HDB_MODEL_HANDLER::read_model_from_file(const KDB_PATH& path, const KDB_FILE& file) const {
    unsigned format = 0;
    std::string payload = pdb_read_frame(file.fullpath(), k_frame_kind, HDB_MODEL_FORMAT_VERSION, &format);
    std::string error;
    std::unique_ptr<HDB_NAMESPACE> ns = namespace_from_payload(payload, format, &error);
    if (!ns)
        pdb_raise(PDB_CORRUPT_ERRC::get(), EPDB_FILE_CORRUPTED, file.fullpath(), error);
    return new HDB_MODEL(path, std::move(ns));
}

bool HDB_MODEL_HANDLER::write_model_to_file(KDB_MODEL* model, const KDB_FILE& file, bool) const {
    auto* hdb_model = dynamic_cast<HDB_MODEL*>(model);
    if (hdb_model == nullptr || hdb_model->get_namespace() == nullptr)
        return false;
    pdb_write_frame(file.fullpath(), k_frame_kind, HDB_MODEL_FORMAT_VERSION,
                    hdb_namespace_to_bytes(*hdb_model->get_namespace()));
    return true;
}

HDB_MODEL* HDB_CAP_ASSIGNMENT_MAKER::create_hdb_from_acf(const KDB_VLNV& vlnv, const std::string& snapshot,
                                                         ACF_FILE_CATEGORY_ENUM category) {
    std::unique_ptr<HDB_NAMESPACE> ns = create_namespace_from_acf(snapshot, category);
    if (!ns)
        return nullptr;
    ns->m_revision_settings = false;
    KDB_PATH path(vlnv);
    if (!snapshot.empty())
        path.set_snapshot(snapshot);
    path.set_model(HDB_MODEL::s_model_type_string);
    return new HDB_MODEL(path, std::move(ns));
}
