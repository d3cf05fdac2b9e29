/*
 * Keeps gate netlists, reconstruction entries and instance names in models backed by string
 * tables, and builds object views over those tables on first use. The handlers hand each model's
 * table accessor to shared read and write helpers, so a change made in a view must also reach its
 * table: create_node writes both at once, while save_elab_hdb copies the namespace back just
 * before saving. For reconstruction, load_elab_db fetches the entry and name models, and
 * link_elab_dbs then attaches the names to the entries' hierarchy.
 */
#include "store_cdb_sgate.h"

#include <cstdlib>

#include "design_model_file.h"
#include "store_hdb.h"

const std::string CDB_SGATE_KDB_MODEL::s_model_type_string = "sgate_netlist";

std::string CDB_SGATE_MODEL_HANDLER::name_of_handled_type() const {
    return CDB_SGATE_KDB_MODEL::s_model_type_string;
}

std::string CDB_SGATE_MODEL_HANDLER::get_type_extension() const {
    return "sgate";
}

KDB_MODEL* CDB_SGATE_MODEL_HANDLER::create_new_model(const KDB_PATH& path) const {
    return new CDB_SGATE_KDB_MODEL(path);
}

KDB_MODEL* CDB_SGATE_MODEL_HANDLER::read_model_from_file(const KDB_PATH& path, const KDB_FILE& file) const {
    return dsn_read_table_model<CDB_SGATE_KDB_MODEL, &CDB_SGATE_KDB_MODEL::get_nodes>(
        path, file, CDB_SGATE_KDB_MODEL::s_model_type_string);
}

bool CDB_SGATE_MODEL_HANDLER::write_model_to_file(KDB_MODEL* model, const KDB_FILE& file, bool) const {
    return dsn_write_table_model<CDB_SGATE_KDB_MODEL, &CDB_SGATE_KDB_MODEL::get_nodes>(
        model, file, CDB_SGATE_KDB_MODEL::s_model_type_string);
}

namespace {

// Empty text gives an empty list, but empty fields inside a list are kept, because a symbol's
// position becomes its terminal index: "a,,b" gives "a", "" and "b".
std::vector<std::string> split_symbols(const std::string& text) {
    std::vector<std::string> symbols;
    if (text.empty())
        return symbols;
    size_t start = 0;
    for (size_t comma = text.find(','); comma != std::string::npos; comma = text.find(',', start)) {
        symbols.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    // The last symbol has no comma after it, so the loop leaves it for this line; text without a
    // comma arrives here whole.
    symbols.push_back(text.substr(start));
    return symbols;
}

// Reverses split_symbols, provided that no symbol contains a comma or the '|' that separates the
// fields of a stored record.
std::string join_symbols(const std::vector<std::string>& symbols) {
    std::string text;
    for (size_t i = 0; i < symbols.size(); ++i)
        text += (i == 0 ? "" : ",") + symbols[i];
    return text;
}

}  // namespace

// Searches the namespace on every call and caches nothing, so a namespace attached after the node
// was made is still found. Null means that there is no namespace, no root or no matching name.
const HDB_INSTANCE_NAME* CDB_SGATE_NODE::get_instance_name() const {
    const HDB_NAMESPACE* ns = m_netlist->get_namespace();
    if (ns == nullptr || ns->get_root() == nullptr)
        return nullptr;
    return ns->get_root()->find_in_descendants(m_name, HDB_SCOPE_LOCAL);
}

// Builds only the object and leaves the table alone, which lets reload call it while iterating
// over that table.
CDB_SGATE_NODE& CDB_SGATE_NETLIST::make(const std::string& name, uint32_t id,
                                        const std::vector<std::string>& inputs,
                                        const std::vector<std::string>& outputs, const std::string& type) {
    auto node = std::make_unique<CDB_SGATE_NODE>();
    node->m_netlist = this;
    node->m_id = id;
    node->m_name = name;
    node->m_type = type;
    node->m_iterms.resize(inputs.size());
    for (size_t i = 0; i < inputs.size(); ++i) {
        // This back pointer survives the move into m_nodes below, since moving a unique_ptr leaves
        // the node at the same address.
        node->m_iterms[i].m_node = node.get();
        node->m_iterms[i].m_index = static_cast<uint32_t>(i);
        node->m_iterms[i].m_symbol = inputs[i];
    }
    node->m_oterms.resize(outputs.size());
    for (size_t i = 0; i < outputs.size(); ++i) {
        node->m_oterms[i].m_node = node.get();
        node->m_oterms[i].m_index = static_cast<uint32_t>(i);
        node->m_oterms[i].m_symbol = outputs[i];
    }
    // An existing node of the same name is destroyed by the assignment, so pointers to it or its
    // terminals must not be used afterwards.
    std::unique_ptr<CDB_SGATE_NODE>& slot = m_nodes[name];
    slot = std::move(node);
    return *slot;
}

// Updates the table record and the object together, so that a later reload gives the same node. Id
// 7 with inputs a and b, output y and type lut is stored as "7|a,b|y|lut"; with an empty type the
// record ends after the outputs, as "7|a,b|y".
const CDB_SGATE_NODE* CDB_SGATE_NETLIST::create_node(const std::string& name, uint32_t id,
                                                     const std::vector<std::string>& inputs,
                                                     const std::vector<std::string>& outputs,
                                                     const std::string& type) {
    (*m_table)[name] = std::to_string(id) + "|" + join_symbols(inputs) + "|" + join_symbols(outputs) +
                       (type.empty() ? std::string() : "|" + type);
    return &make(name, id, inputs, outputs, type);
}

// The netlist keeps ownership; the pointers last until reload, or until a node of the same name is
// made again.
std::vector<const CDB_SGATE_NODE*> CDB_SGATE_NETLIST::nodes() const {
    std::vector<const CDB_SGATE_NODE*> result;
    result.reserve(m_nodes.size());
    for (const auto& entry : m_nodes)
        result.push_back(entry.second.get());
    return result;
}

// Rebuilds every node from the table text, which invalidates all node pointers handed out before.
void CDB_SGATE_NETLIST::reload() {
    m_nodes.clear();
    for (const auto& [name, text] : *m_table) {
        const size_t first = text.find('|');
        const size_t second = first == std::string::npos ? first : text.find('|', first + 1);
        // A record needs two bars and a nonempty, digits-only id. For "7|a|y" the first non-digit
        // is at 1, the same place as the first bar, so it passes; "x7|a|y" and "7|a" are skipped,
        // though their text stays in the table.
        if (second == std::string::npos || first == 0 || text.find_first_not_of("0123456789") != first)
            continue;
        // The check above guarantees digits up to the first bar, where strtoul stops, so the id
        // needs no cutting out.
        const uint32_t id = static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
        const size_t third = text.find('|', second + 1);
        // The type field is optional. In "7|a,b|y|lut" the bars are at 1, 5 and 7, so the outputs
        // are the one character at 6 and the type starts at 8. Without a third bar the outputs run
        // to the end.
        const std::string outputs = third == std::string::npos ? text.substr(second + 1)
                                                               : text.substr(second + 1, third - second - 1);
        make(name, id, split_symbols(text.substr(first + 1, second - first - 1)), split_symbols(outputs),
             third == std::string::npos ? std::string() : text.substr(third + 1));
    }
}

// The netlist is parsed on the first call and then reused, so text put straight into the table
// later shows up only after reload. The const_cast is needed because the netlist takes writable
// pointers to the model's hierarchy and table.
CDB_SGATE_NETLIST* CDB_SGATE_KDB_MODEL::get_sgate_netlist() const {
    if (!m_netlist) {
        auto* self = const_cast<CDB_SGATE_KDB_MODEL*>(this);
        m_netlist = std::make_unique<CDB_SGATE_NETLIST>(&self->m_hierarchy, &self->m_table);
        m_netlist->reload();
    }
    return m_netlist.get();
}

const std::string CDB_SGATE_RECONSTRUCT_ENTRY_KDB_MODEL::s_model_type_string = "sgate_reconstruct_entry";

std::string CDB_SGATE_RECONSTRUCT_ENTRY_MODEL_HANDLER::name_of_handled_type() const {
    return CDB_SGATE_RECONSTRUCT_ENTRY_KDB_MODEL::s_model_type_string;
}

std::string CDB_SGATE_RECONSTRUCT_ENTRY_MODEL_HANDLER::get_type_extension() const {
    return "sgre";
}

KDB_MODEL* CDB_SGATE_RECONSTRUCT_ENTRY_MODEL_HANDLER::create_new_model(const KDB_PATH& path) const {
    return new CDB_SGATE_RECONSTRUCT_ENTRY_KDB_MODEL(path);
}

KDB_MODEL* CDB_SGATE_RECONSTRUCT_ENTRY_MODEL_HANDLER::read_model_from_file(const KDB_PATH& path,
                                                                           const KDB_FILE& file) const {
    return dsn_read_table_model<CDB_SGATE_RECONSTRUCT_ENTRY_KDB_MODEL,
                                &CDB_SGATE_RECONSTRUCT_ENTRY_KDB_MODEL::get_entries>(
        path, file, CDB_SGATE_RECONSTRUCT_ENTRY_KDB_MODEL::s_model_type_string);
}

bool CDB_SGATE_RECONSTRUCT_ENTRY_MODEL_HANDLER::write_model_to_file(KDB_MODEL* model, const KDB_FILE& file,
                                                                    bool) const {
    return dsn_write_table_model<CDB_SGATE_RECONSTRUCT_ENTRY_KDB_MODEL,
                                 &CDB_SGATE_RECONSTRUCT_ENTRY_KDB_MODEL::get_entries>(
        model, file, CDB_SGATE_RECONSTRUCT_ENTRY_KDB_MODEL::s_model_type_string);
}

const std::string CDB_SGATE_RECONSTRUCT_HDB_INFO_KDB_MODEL::s_model_type_string =
    "sgate_reconstruct_hdb_info";

CDB_SGATE_RECONSTRUCT_HDB_INFO_KDB_MODEL::CDB_SGATE_RECONSTRUCT_HDB_INFO_KDB_MODEL(const KDB_PATH& path)
    : KDB_MODEL(path, s_model_type_string) {}

CDB_SGATE_RECONSTRUCT_HDB_INFO_KDB_MODEL::~CDB_SGATE_RECONSTRUCT_HDB_INFO_KDB_MODEL() = default;

// Built from the table on the first call and owned by the model; later calls return the same
// object, including any changes made to it.
HDB_NAMESPACE* CDB_SGATE_RECONSTRUCT_HDB_INFO_KDB_MODEL::get_namespace() {
    if (!m_namespace) {
        m_namespace = HDB_NAMESPACE::create("rtlv", "rtlv");
        auto bind = [this](HDB_INSTANCE_NAME* name, const std::string& entity) {
            // Instances of one entity share a single source component, so it is created only when
            // the search finds none.
            HDB_SOURCE_COMPONENT* component = m_namespace->find_source_component(entity);
            name->set_source_component(component != nullptr ? component
                                                            : m_namespace->create_source_component(entity));
        };
        // An empty path stands for the root, matching the key that save_elab_hdb writes for it.
        for (const auto& [path, entity] : m_table)
            bind(path.empty() ? m_namespace->get_root() : m_namespace->create_instance_name_from_path(path),
                 entity);
    }
    return m_namespace.get();
}

std::string CDB_SGATE_RECONSTRUCT_HDB_INFO_MODEL_HANDLER::name_of_handled_type() const {
    return CDB_SGATE_RECONSTRUCT_HDB_INFO_KDB_MODEL::s_model_type_string;
}

std::string CDB_SGATE_RECONSTRUCT_HDB_INFO_MODEL_HANDLER::get_type_extension() const {
    return "sgrh";
}

KDB_MODEL* CDB_SGATE_RECONSTRUCT_HDB_INFO_MODEL_HANDLER::create_new_model(const KDB_PATH& path) const {
    return new CDB_SGATE_RECONSTRUCT_HDB_INFO_KDB_MODEL(path);
}

KDB_MODEL* CDB_SGATE_RECONSTRUCT_HDB_INFO_MODEL_HANDLER::read_model_from_file(const KDB_PATH& path,
                                                                              const KDB_FILE& file) const {
    return dsn_read_table_model<CDB_SGATE_RECONSTRUCT_HDB_INFO_KDB_MODEL,
                                &CDB_SGATE_RECONSTRUCT_HDB_INFO_KDB_MODEL::get_entries>(
        path, file, CDB_SGATE_RECONSTRUCT_HDB_INFO_KDB_MODEL::s_model_type_string);
}

bool CDB_SGATE_RECONSTRUCT_HDB_INFO_MODEL_HANDLER::write_model_to_file(KDB_MODEL* model, const KDB_FILE& file,
                                                                       bool) const {
    return dsn_write_table_model<CDB_SGATE_RECONSTRUCT_HDB_INFO_KDB_MODEL,
                                 &CDB_SGATE_RECONSTRUCT_HDB_INFO_KDB_MODEL::get_entries>(
        model, file, CDB_SGATE_RECONSTRUCT_HDB_INFO_KDB_MODEL::s_model_type_string);
}

// Either half of the result can be null on its own, so callers must test both.
CDB_SGATE_RECONSTRUCT::MODELS CDB_SGATE_RECONSTRUCT::load_elab_db(KDB_SERVICE* service,
                                                                  const KDB_PATH& state_path) {
    auto load = [&](const std::string& name, const std::string& type) -> KDB_MODEL* {
        KDB_PATH path = state_path;
        path.set_iteration(0);
        path.set_model(name);
        // A negative iteration means there is nothing to load; otherwise the returned number
        // replaces the 0 used for the query.
        const int iteration = service->get_iteration(path);
        if (iteration < 0)
            return nullptr;
        path.set_iteration(iteration);
        std::unique_ptr<KDB_MODEL> model(service->load_model(path));
        // The static_casts below rely on this type check. A model of another type is not released,
        // so the unique_ptr deletes it.
        return model && model->get_type() == type ? model.release() : nullptr;
    };
    MODELS models;
    models.first.reset(static_cast<CDB_SGATE_RECONSTRUCT_ENTRY_KDB_MODEL*>(
        load("rtlv_netlist", CDB_SGATE_RECONSTRUCT_ENTRY_KDB_MODEL::s_model_type_string)));
    models.second.reset(static_cast<CDB_SGATE_RECONSTRUCT_HDB_INFO_KDB_MODEL*>(
        load("rtlv_names", CDB_SGATE_RECONSTRUCT_HDB_INFO_KDB_MODEL::s_model_type_string)));
    return models;
}

// Does nothing unless both models were loaded. The namespace still belongs to the names model,
// which must therefore outlive use of the hierarchy.
void CDB_SGATE_RECONSTRUCT::link_elab_dbs(HDB_MODEL_LINKER*, MODELS& models) {
    if (models.first && models.second)
        models.first->get_hierarchy()->set_namespace(models.second->get_namespace());
}

bool CDB_SGATE_RECONSTRUCT::save_elab_hdb(KDB_SERVICE* service,
                                          CDB_SGATE_RECONSTRUCT_HDB_INFO_KDB_MODEL* model) {
    // Without a built namespace the table is already the current data and is saved as it stands.
    if (model->m_namespace) {
        HDB_INSTANCE_NAME* root = model->m_namespace->get_root();
        // Clearing first keeps names that are no longer in the namespace from lingering in the
        // saved table.
        model->m_table.clear();
        auto entity_of = [](const HDB_INSTANCE_NAME* name) {
            return name->get_source_component() != nullptr ? name->get_source_component()->get_name()
                                                           : std::string();
        };
        model->m_table[""] = entity_of(root);
        for (const HDB_INSTANCE_NAME* name : root->descendants(HDB_SCOPE_LOCAL))
            model->m_table[name->get_short_hpath()] = entity_of(name);
    }
    return service->save_model(*model);
}
