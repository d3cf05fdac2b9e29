// The skeleton of a revision report, its settings information, message panels and updating objects
// in place.
#include <string>
#include <vector>

#include "core_gen.h"
#include "core_msg.h"
#include "store_acf.h"
#include "store_rdb.h"
#include "store_rstr.h"

namespace {

// The headings become row 0 of the table, so the data rows of its callers start at row 1.
RDB_TABLE_OBJECT* table_with_heads(const std::string& name, const std::vector<std::string>& heads) {
    RDB_TABLE_OBJECT* table = rdb_create_table(name);
    table->add_row(rdb_create_row(heads));
    return table;
}

const char* type_text(int type) {
    switch (type) {
        case MSG_POST_TYPE_ERROR:
            return "Error";
        case MSG_POST_TYPE_WARNING:
            return "Warning";
        default:
            return "Info";
    }
}

// Takes a snapshot of the messages posted so far. Messages posted later appear only in a table
// built by another call.
RDB_TABLE_OBJECT* messages_table(const std::string& name) {
    RDB_TABLE_OBJECT* table = table_with_heads(name, {"Type", "ID", "Message"});
    for (const MSG_RECORD& record : msg_posted_messages())
        table->add_row(rdb_create_row({type_text(record.type), std::to_string(record.id), record.text}));
    return table;
}

}  // namespace

// Each panel starts with its heading row alone and is filled by others later. The order of the
// calls sets the order of the panels in the folder, which has an empty name.
RDB_FOLDER_OBJECT* rdb_util_create_skeleton_main_folder() {
    auto* folder = new RDB_FOLDER_OBJECT("");
    folder->add_object_to_list(table_with_heads(RDB_FLOW_SETTINGS, {RDB_OPTION, RDB_SETTING}));
    folder->add_object_to_list(
        table_with_heads(RDB_FLOW_NON_DEFAULT_GLOBAL_SETTINGS,
                         {"Assignment Name", "Value", "Default Value", "Entity Name", "Section Id"}));
    folder->add_object_to_list(table_with_heads(
        std::string("Flow ") + RDB_TIME_ELAPSED,
        {"Module Name", RDB_TIME_ELAPSED, "Peak Virtual Memory", "Average Processors Used"}));
    folder->add_object_to_list(
        table_with_heads(RSTR_PANEL_USER_NAME_FLOW_OS_SUMMARY,
                         {"Module Name", "Machine Hostname", "OS Name", "OS Version", "Processor type"}));
    return folder;
}

// Appends name and value pairs below whatever rows the table already has, so a second call on the
// same table repeats them. The top-level entity row is there only while a project is open.
void rdb_create_settings_information(RDB_NEW_TABLE_OBJECT* table, const std::string& revision) {
    if (table == nullptr)
        return;
    table->add_row(rdb_create_row({"Start date & time", gen_get_current_date_and_time()}));
    table->add_row(rdb_create_row({"Main task", "Compilation"}));
    table->add_row(rdb_create_row({RDB_REVISION_NAME, revision}));
    const ACF_MANAGER* manager = ACF_MANAGER::get_acf_manager();
    if (manager != nullptr && manager->is_project_open())
        table->add_row(rdb_create_row({RDB_TOP_LEVEL_ENTITY_NAME, manager->get_top_level_entity_name()}));
}

// Puts the object in the folder under its name, replacing an older one at the same position: A, B,
// C updated with a new B stays in the order A, B, C. The old object is deleted, so pointers to it
// go stale, and the object passed in must not already be in the folder.
void rdb_util_add_or_update_object(RDB_FOLDER_OBJECT* folder, RDB_OBJECT* object) {
    if (folder == nullptr || object == nullptr)
        return;
    if (folder->find_object(object->get_name()) == nullptr) {
        folder->add_object_to_list(object);
        return;
    }
    // Only the first object of that name is replaced; a further one with the same name is kept.
    bool replaced = false;
    // The folder is emptied and refilled in the old order, since each object taken out must go
    // back in or be deleted.
    for (RDB_OBJECT* old : folder->clear_and_transfer()) {
        if (!replaced && old->get_name() == object->get_name()) {
            delete old;
            folder->push_back(object);
            replaced = true;
        } else {
            folder->push_back(old);
        }
    }
}

void rdb_add_messages(RDB_FOLDER_OBJECT& flow_folder, RDB_FOLDER_OBJECT& exe_folder,
                      const std::string& app_name, const std::string& /*revision*/,
                      const std::string& /*short_app_name*/, const std::string& dbg_name, bool /*final*/) {
    // The table is named after the application, so each application keeps its own table in a
    // shared folder and a repeated call refreshes it.
    RDB_TABLE_OBJECT* exe_messages = messages_table(app_name + " " + RDB_MESSAGE_OBJECT_NAME);
    exe_messages->set_creator_module(dbg_name);
    rdb_util_add_or_update_object(&exe_folder, exe_messages);
    // When both folders are the same one, the flow-wide table is left out. Otherwise it is built
    // from the same posted messages under the flow's own panel name.
    if (&flow_folder != &exe_folder)
        rdb_util_add_or_update_object(&flow_folder, messages_table(RDB_FLOW_MESSAGE_RPT_NAME));
}

RDB_FOLDER_OBJECT* rdb_get_link_rpt_obj_by_name(RDB_FOLDER_OBJECT* folder, const std::string& name,
                                                bool create) {
    // The link object is added before the lookup below, so that the lookup finds it under this
    // name when it may also create a folder.
    if (folder != nullptr && create && folder->find_object(name) == nullptr)
        folder->add_object_to_list(new RDB_LINK_RPT_OBJECT(name));
    return rdb_get_folder_by_name(folder, name, create);
}

// Takes only the name from the link object and registers the new report under (revision,
// app_name). The report is not attached to the link here.
RDB_REPORT* rdb_create_link_report(RDB_FOLDER_OBJECT* link_object, const std::string& revision,
                                   const std::string& app_name) {
    if (link_object == nullptr)
        return nullptr;
    auto* report = new RDB_REPORT(link_object->get_name());
    RDB_REPORT::add_report(revision, app_name, report);
    return report;
}
