#include <map>
#include <mutex>

#include "cmp_kcu_facade.h"
#include "store_cdb_mgr.h"
#include "store_cut.h"
#include "store_hdb.h"
#include "store_rdb.h"

namespace {
struct SUMMARY_UPDATES {
    std::mutex mutex;
    std::vector<CUT_RPT_UTILITY::SUMMARY_UPDATE> calls;
};
SUMMARY_UPDATES& updates() {
    static SUMMARY_UPDATES u;
    return u;
}

struct ENTITY_UTILIZATION_CALLS {
    std::mutex mutex;
    std::vector<CUT_RPT_UTILITY::ENTITY_UTILIZATION_CALL> calls;
};
ENTITY_UTILIZATION_CALLS& entity_calls() {
    static ENTITY_UTILIZATION_CALLS c;
    return c;
}

const CDB_ATOM_NETLIST* netlist_of(const CMP_FACADE* facade) {
    const HDB_NAMESPACE* ns = facade != nullptr ? facade->get_hdb_section() : nullptr;
    CDB_CHIP_DB_ENTRY* chip = ns != nullptr ? CDB_CMP_ENTRY::get_chip_db_entry(ns) : nullptr;
    return chip != nullptr ? chip->get_atom_netlist() : nullptr;
}

void add_entity_utilization_table(const CMP_FACADE* facade, RDB_FOLDER_OBJECT* folder,
                                  const std::string& partition) {
    const CDB_ATOM_NETLIST* netlist = netlist_of(facade);
    if (folder == nullptr || netlist == nullptr)
        return;
    int total = 0;
    std::map<std::string, int> by_instance;
    for (auto it = netlist->begin_node_list(CDB_TRAVERSE::FLATTEN); it != netlist->end_node_list(); ++it) {
        const HDB_INSTANCE_NAME* name = (*it)->get_instance_name();
        if (name == nullptr)
            continue;
        ++total;
        const std::string path = name->get_short_hpath();
        const std::string top = path.substr(0, path.find('|'));
        if (!top.empty() && top != path)
            ++by_instance[top];
    }
    if (total == 0)
        return;
    std::string table_name = folder->get_name() + " " + RDB_ENTITY_RESOURCE_UTILIZATION;
    if (!partition.empty())
        table_name += " for Partition \"" + partition + "\"";
    RDB_TABLE_OBJECT* table = rdb_create_table(table_name);
    table->add_row(rdb_create_row({"Compilation Hierarchy Node", "Atoms", "Full Hierarchy Name"}));
    table->add_row(rdb_create_row({"|", std::to_string(total), "|"}));
    for (const auto& [instance, count] : by_instance)
        table->add_row(rdb_create_row({" |" + instance + "|", std::to_string(count), "|" + instance}));
    if (!rdb_check_and_add_object_to_folder(folder, table))
        delete table;
}

void record(const CUT_RPT_UTILITY::ENTITY_UTILIZATION_CALL& call) {
    std::lock_guard<std::mutex> lock(entity_calls().mutex);
    entity_calls().calls.push_back(call);
}

}  // namespace

void CUT_RPT_UTILITY::create_synthesis_entity_utilization_table(RDB_FOLDER_OBJECT* folder,
                                                                const char* partition, bool flag,
                                                                bool option) {
    const std::string name = partition != nullptr ? partition : "";
    record({folder, name, false, flag, option});
    add_entity_utilization_table(m_facade, folder, name);
}

void CUT_RPT_UTILITY::create_preserved_synthesis_entity_utilization_table(RDB_FOLDER_OBJECT* folder,
                                                                          const std::string& partition,
                                                                          bool option) {
    record({folder, partition, true, true, option});
    add_entity_utilization_table(m_facade, folder, partition);
}

std::vector<CUT_RPT_UTILITY::ENTITY_UTILIZATION_CALL> CUT_RPT_UTILITY::get_entity_utilization_calls() {
    std::lock_guard<std::mutex> lock(entity_calls().mutex);
    return entity_calls().calls;
}

void CUT_RPT_UTILITY::clear_entity_utilization_calls() {
    std::lock_guard<std::mutex> lock(entity_calls().mutex);
    entity_calls().calls.clear();
}

void CUT_RPT_ASSIGNMENT::set_table_header(RDB_TABLE_OBJECT* table) {
    if (table != nullptr)
        table->add_row(rdb_create_row({"Assignment Name", "Value", "From", "To"}));
}

void CUT_RPT_ASSIGNMENT::set_table_contents(RDB_TABLE_OBJECT* table, const HDB_NAMESPACE* ns) {
    if (table == nullptr || ns == nullptr)
        return;
    for (const HDB_ASSIGNMENT* assignment : ns->all_assignments())
        table->add_row(rdb_create_row({assignment->get_name(), assignment->get_value_str(),
                                       assignment->get_source_str(), assignment->get_target_str()}));
}

void CUT_RPT_UTILITY::update_summary(RDB_FOLDER_OBJECT* flow_folder, int summary_type,
                                     const CMP_FACADE* facade, const CDB_ATOM_NETLIST* netlist,
                                     int processing_status, CUT_RPT_MODE mode) {
    std::lock_guard<std::mutex> lock(updates().mutex);
    updates().calls.push_back({flow_folder, summary_type, facade, netlist, processing_status, mode});
}

std::vector<CUT_RPT_UTILITY::SUMMARY_UPDATE> CUT_RPT_UTILITY::get_summary_updates() {
    std::lock_guard<std::mutex> lock(updates().mutex);
    return updates().calls;
}

void CUT_RPT_UTILITY::clear_summary_updates() {
    std::lock_guard<std::mutex> lock(updates().mutex);
    updates().calls.clear();
}
