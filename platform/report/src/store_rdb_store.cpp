// The revision report kept across processes: "<revision>.rdb.json" in the project's database folder
// holds the revision report's object tree and the reports registered under the revision's
// application names (the linked reports), each object with every attribute the report model keeps.

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>

#include "core_fio.h"
#include "core_gen.h"
#include "core_msg.h"
#include "store_rdb.h"
#include "store_rdb_internal.h"

namespace {

using JSON = nlohmann::json;

// Written into each store and compared on loading; a file with another number is refused whole. A
// change of layout that the reader below cannot take needs a new number.
constexpr int k_store_format = 1;
// Report folders nest a few levels; a stored tree deeper than this is refused, never walked.
constexpr int k_max_depth = 32;
// Stored memory images larger than this many cells are refused before any memory is taken.
constexpr uint64_t k_max_memory_cells = uint64_t(1) << 26;

// An empty result means there is no place for a store, and both saving and loading then return
// false. The database folder must already exist, as it is not created here.
std::string store_file(const std::string& revision) {
    const std::string directory = gen_get_db_dir_full_name();
    // With an error code passed in, is_directory reports a failed lookup as false instead of
    // throwing.
    std::error_code error;
    if (directory.empty() || revision.empty() || !std::filesystem::is_directory(directory, error))
        return {};
    return (std::filesystem::path(directory) / (revision + ".rdb.json")).string();
}

// ---- writing

JSON cell_to_json(const RDB_TABLE_ELEMENT& cell) {
    JSON out = JSON::object();
    // The key written tells the reader which kind of cell to build: "location", "path" or "int",
    // and "text" alone for any other kind. cell_from_json tests the keys in the same order, so a
    // new kind needs a key of its own in both functions.
    if (const auto* location = dynamic_cast<const RDB_TABLE_LOCATION_SCHEMA_ELEMENT*>(&cell)) {
        out["location"] = location->get_location();
        out["text"] = location->get_string();
    } else if (const auto* iname = dynamic_cast<const RDB_TABLE_INAME_ELEMENT*>(&cell)) {
        out["path"] = iname->get_hierarchy_path();
        out["text"] = iname->get_string();
    } else if (const auto* integer = dynamic_cast<const RDB_TABLE_INT_ELEMENT*>(&cell)) {
        out["int"] = integer->get_int();
    } else {
        out["text"] = cell.get_string();
    }
    // Colours are written only when set; a missing key leaves the new cell's colour alone on
    // reading.
    if (cell.get_foreground() != RDB_COLOR_NONE)
        out["fg"] = static_cast<int>(cell.get_foreground());
    if (cell.get_background() != RDB_COLOR_NONE)
        out["bg"] = static_cast<int>(cell.get_background());
    return out;
}

void table_to_json(const RDB_TABLE_OBJECT& table, JSON& out) {
    JSON rows = JSON::array();
    JSON colors = JSON::object();
    for (size_t r = 0; r < table.get_number_of_rows(); ++r) {
        JSON row = JSON::array();
        // A missing cell is stored as JSON null, not skipped, so that the cells after it keep
        // their columns.
        for (const RDB_TABLE_ELEMENT* cell : table.get_row(r))
            row.push_back(cell != nullptr ? cell_to_json(*cell) : JSON());
        rows.push_back(std::move(row));
        // Row colours are stored sparsely, keyed by row index. JSON keys are strings, so colour 5
        // on row 3 becomes {"3": 5}, and a row with colour 0 is left out.
        if (table.get_row_color(r) != 0)
            colors[std::to_string(r)] = table.get_row_color(r);
    }
    out["rows"] = std::move(rows);
    if (!colors.empty())
        out["row_colors"] = std::move(colors);
    // Hidden columns are kept as a list of zero-based indices, which is left out when no column is
    // hidden.
    JSON hidden = JSON::array();
    for (size_t c = 0; c < table.get_number_of_columns(); ++c)
        if (table.is_column_hidden(static_cast<int>(c)))
            hidden.push_back(c);
    if (!hidden.empty())
        out["hidden"] = std::move(hidden);
    if (!table.get_header().empty())
        out["header"] = table.get_header();
}

// Writes the attributes common to all objects first, then a "kind" and the fields of that kind,
// calling itself for the children of a folder. Optional attributes are left out at their default,
// so object_from_json must treat a missing key as that default.
JSON object_to_json(const RDB_OBJECT& object) {
    JSON out = {{"name", object.get_name()}, {"type", static_cast<int>(object.get_type())}};
    if (!object.get_creator_module().empty())
        out["creator"] = object.get_creator_module();
    if (!object.is_visible())
        out["hidden_object"] = true;
    if (!object.get_footer().empty())
        out["footer"] = object.get_footer();
    if (object.is_output_ascii_footer())
        out["ascii_footer"] = true;

    // Derived types are tested before their bases, since a cast to the base would also succeed: a
    // link is a folder, and the command and summary tables are tables. Testing the plain table
    // first would store them as "table" and lose what is special to them.
    if (const auto* folder = dynamic_cast<const RDB_FOLDER_OBJECT*>(&object)) {
        out["kind"] = "folder";
        if (const auto* link = dynamic_cast<const RDB_LINK_RPT_OBJECT*>(folder)) {
            // Replaces the "folder" set just above. Only the revision name and report type of the
            // link are stored, not the report it points to; rdb_load_revision_reports finds that
            // report again by its type.
            out["kind"] = "link";
            out["link_revision"] = link->get_rev_name();
            out["link_type"] = link->get_rpt_type();
        }
        if (folder->m_stage_mark != 0)
            out["stage_mark"] = folder->m_stage_mark;
        JSON children = JSON::array();
        for (const RDB_OBJECT* child : *folder)
            children.push_back(object_to_json(*child));
        out["children"] = std::move(children);
    } else if (const auto* text = dynamic_cast<const RDB_TEXT_OBJECT*>(&object)) {
        out["kind"] = "text";
        // Without a held text the "text" key is left out, which lets the reader tell this case
        // from an empty text.
        if (auto* held = const_cast<RDB_TEXT_OBJECT*>(text)->get_text_ptr(); held != nullptr)
            out["text"] = *held;
        if (text->is_json())
            out["json"] = true;
    } else if (const auto* embedded = dynamic_cast<const RDB_EMBEDDED_OBJECT*>(&object)) {
        out["kind"] = "embedded";
        out["embedded_type"] = embedded->get_embedded_type();
        out["info"] = embedded->get_info_str();
        out["message_files"] = embedded->get_message_files();
    } else if (const auto* tcl = dynamic_cast<const RDB_TCL_TABLE_OBJECT*>(&object)) {
        out["kind"] = "tcl_table";
        table_to_json(*tcl, out);
        JSON templates = JSON::array();
        // Each template is an array read back by position: four texts, then two integers. The
        // order and the count of six must match the checks in object_from_json.
        for (const RDB_TCL_TABLE_CMD_TEMPLATE* t : tcl->get_cmd_templates())
            templates.push_back({t->label, t->tool_tip, t->status_text, t->command, t->first, t->second});
        out["templates"] = std::move(templates);
        out["options"] = tcl->get_options();
    } else if (const auto* summary = dynamic_cast<const RDB_SUMMARY_TABLE_OBJECT*>(&object)) {
        out["kind"] = "summary";
        table_to_json(*summary, out);
    } else if (const auto* table = dynamic_cast<const RDB_TABLE_OBJECT*>(&object)) {
        out["kind"] = "table";
        table_to_json(*table, out);
    } else if (const auto* memory = dynamic_cast<const RDB_MEMORY_OBJECT*>(&object)) {
        out["kind"] = "memory";
        out["description"] = memory->get_description();
        out["depth"] = memory->get_depth();
        out["width"] = memory->get_width();
        out["address_width"] = memory->get_address_width();
        // One character per bit, word after word, so the bit at address a and position b is
        // character a * width + b. Two words of width 4 holding 1010 and 0001 give "10100001".
        std::string cells;
        // The cast comes before the multiplication so that the product is formed in size_t rather
        // than in 32 bits.
        cells.reserve(static_cast<size_t>(memory->get_depth()) * memory->get_width());
        for (uint32_t a = 0; a < memory->get_depth(); ++a)
            for (uint32_t b = 0; b < memory->get_width(); ++b)
                cells.push_back(memory->get_value_at(a, b) != 0 ? '1' : '0');
        out["cells"] = std::move(cells);
    } else {
        out["kind"] = "object";
    }
    return out;
}

// A report is stored as its name and the tree below its main folder, which must exist.
JSON report_to_json(const RDB_REPORT& report) {
    return {{"name", report.get_name()}, {"main", object_to_json(*report.get_main_folder())}};
}

// ---- reading: a stored tree that does not have the shape written above is refused whole

struct STORE_ERROR {
    std::string what;
};

// Ends the reading of the whole store from any depth: the exception is caught in
// rdb_load_revision_reports before anything has been registered.
[[noreturn]] void refuse(const std::string& what) {
    throw STORE_ERROR{what};
}

// Returns a reference into the parsed document, which must outlive it. A missing field is refused
// here by name, so the debug message can tell which one it was.
const JSON& member(const JSON& object, const char* name) {
    if (!object.is_object() || !object.contains(name))
        refuse(std::string("missing \"") + name + "\"");
    return object.at(name);
}

std::string text_member(const JSON& object, const char* name) {
    const JSON& value = member(object, name);
    if (!value.is_string())
        refuse(std::string("\"") + name + "\" is not a text");
    return value.get<std::string>();
}

// Accepts integers only; a fraction such as 1.5 or a number kept as text is refused.
template <class T>
T number_member(const JSON& object, const char* name) {
    const JSON& value = member(object, name);
    if (!value.is_number_integer())
        refuse(std::string("\"") + name + "\" is not a number");
    return value.get<T>();
}

// Only absence gives the empty string. A key that is present but holds something other than text
// is still refused.
std::string optional_text(const JSON& object, const char* name) {
    return object.contains(name) ? text_member(object, name) : std::string();
}

// Returns a new cell that the caller owns, or null for a cell stored as null.
RDB_TABLE_ELEMENT* cell_from_json(const JSON& in) {
    if (in.is_null())
        return nullptr;
    RDB_TABLE_ELEMENT* cell = nullptr;
    if (in.contains("location"))
        cell = new RDB_TABLE_LOCATION_SCHEMA_ELEMENT(text_member(in, "text"), text_member(in, "location"));
    else if (in.contains("path"))
        cell = new RDB_TABLE_INAME_ELEMENT(text_member(in, "text"), text_member(in, "path"));
    else if (in.contains("int"))
        cell = new RDB_TABLE_INT_ELEMENT(number_member<int>(in, "int"));
    else
        cell = new RDB_TABLE_STRING_ELEMENT(text_member(in, "text"));
    // Takes ownership before the colours are read, because number_member can throw on a bad colour
    // and the cell would then be lost.
    std::unique_ptr<RDB_TABLE_ELEMENT> owned(cell);
    if (in.contains("fg"))
        cell->set_foreground(static_cast<RDB_COLOR_NAME>(number_member<int>(in, "fg")));
    if (in.contains("bg"))
        cell->set_background(static_cast<RDB_COLOR_NAME>(number_member<int>(in, "bg")));
    return owned.release();
}

void table_from_json(const JSON& in, RDB_TABLE_OBJECT& table) {
    const JSON& rows = member(in, "rows");
    if (!rows.is_array())
        refuse("rows");
    // The row count is known from the array, so room for the rows is requested once before they
    // are added.
    table.reserve_rows(rows.size());
    for (const JSON& row_in : rows) {
        if (!row_in.is_array())
            refuse("row");
        auto row = std::make_unique<RDB_TABLE_ROW>();
        // The row holds plain pointers, so when a later cell is refused the cells already read are
        // deleted here before the exception goes on. Null cells need no test, as deleting null
        // does nothing.
        try {
            for (const JSON& cell : row_in)
                row->push_back(cell_from_json(cell));
        } catch (...) {
            for (RDB_TABLE_ELEMENT* cell : *row)
                delete cell;
            throw;
        }
        // From here on the row belongs to the table.
        table.add_row(row.release());
    }
    if (in.contains("row_colors")) {
        for (const auto& [row, color] : member(in, "row_colors").items()) {
            if (!color.is_number_integer())
                refuse("row colour");
            // The key is the row index written as text, turned back into a number. A key that is
            // not a number makes stoul throw a standard exception, which also ends in the store
            // being refused.
            table.set_row_color(std::stoul(row), color.get<int>());
        }
    }
    // Unlike the other fields, an entry that is not an integer is passed over here and does not
    // refuse the store.
    if (in.contains("hidden"))
        for (const JSON& column : member(in, "hidden"))
            if (column.is_number_integer())
                table.hide_column(column.get<int>());
    table.set_header(optional_text(in, "header"));
}

std::unique_ptr<RDB_OBJECT> object_from_json(const JSON& in, int depth);

void children_from_json(const JSON& in, RDB_FOLDER_OBJECT& folder, int depth) {
    // The main folder is at depth 0 and each level adds one, so folders at depths 0 to 31 are read
    // and one at depth 32 is refused. This bounds the recursion between this function and
    // object_from_json.
    if (depth >= k_max_depth)
        refuse("folders nested too deep");
    if (in.contains("stage_mark"))
        folder.m_stage_mark = number_member<uint8_t>(in, "stage_mark");
    const JSON& children = member(in, "children");
    if (!children.is_array())
        refuse("children");
    // release hands each finished child to the folder, in stored order.
    for (const JSON& child : children)
        folder.add_object_to_list(object_from_json(child, depth + 1).release());
}

// Builds one object from its "kind", after reading the name, type and kind that each stored object
// must have. An unknown kind refuses the store, so a kind added to object_to_json needs a branch
// here too.
std::unique_ptr<RDB_OBJECT> object_from_json(const JSON& in, int depth) {
    const std::string kind = text_member(in, "kind");
    const std::string name = text_member(in, "name");
    const auto type = static_cast<RDB_OBJECT_TYPE>(number_member<int>(in, "type"));
    std::unique_ptr<RDB_OBJECT> object;
    if (kind == "folder" || kind == "link") {
        std::unique_ptr<RDB_FOLDER_OBJECT> folder;
        if (kind == "link") {
            auto link = std::make_unique<RDB_LINK_RPT_OBJECT>(name);
            // The link gets only the names of its target here. The reports it may refer to are not
            // registered yet, so it is connected at the end of the load.
            link->set_rev_name_and_rpt_type(text_member(in, "link_revision"), text_member(in, "link_type"),
                                            false);
            folder = std::move(link);
        } else {
            folder = std::make_unique<RDB_FOLDER_OBJECT>(name);
        }
        children_from_json(in, *folder, depth);
        object = std::move(folder);
    } else if (kind == "text") {
        std::unique_ptr<RDB_TEXT_OBJECT> text;
        // A legal text has a class of its own but is stored with the kind "text", so the stored
        // type decides here. It must have a "text" field, while other text objects may lack one.
        if (type == RDB_LEGAL_TYPE)
            text = std::make_unique<RDB_LEGAL_OBJECT>(text_member(in, "text"));
        else if (in.contains("text"))
            text = std::make_unique<RDB_TEXT_OBJECT>(name, text_member(in, "text"), type);
        else
            text = std::make_unique<RDB_TEXT_OBJECT>(name);
        // The legal object is built from its text alone, so the stored name has to be set
        // afterwards.
        text->set_name(name);
        text->set_is_json(in.contains("json"));
        object = std::move(text);
    } else if (kind == "embedded") {
        auto embedded = std::make_unique<RDB_EMBEDDED_OBJECT>(name, number_member<int>(in, "embedded_type"));
        embedded->set_info_str(text_member(in, "info"));
        for (const JSON& file : member(in, "message_files")) {
            if (!file.is_string())
                refuse("message file");
            embedded->add_message_file(file.get<std::string>());
        }
        object = std::move(embedded);
    } else if (kind == "tcl_table") {
        auto tcl = std::make_unique<RDB_TCL_TABLE_OBJECT>(name);
        table_from_json(in, *tcl);
        for (const JSON& t : member(in, "templates")) {
            // The size is checked before the elements are indexed, and all six types are checked
            // before any is converted.
            if (!t.is_array() || t.size() != 6 || !t[4].is_number_integer() || !t[5].is_number_integer())
                refuse("command template");
            for (size_t i = 0; i < 4; ++i)
                if (!t[i].is_string())
                    refuse("command template");
            tcl->add_cmd_template(rdb_create_rdb_tcl_table_cmd_template(
                t[0].get<std::string>(), t[1].get<std::string>(), t[2].get<std::string>(),
                t[3].get<std::string>(), t[4].get<int>(), t[5].get<int>()));
        }
        tcl->set_option(number_member<unsigned>(in, "options"));
        object = std::move(tcl);
    } else if (kind == "summary" || kind == "table") {
        // Both kinds share the same stored fields and differ only in the class built; the stored
        // type is passed on for the plain table alone.
        std::unique_ptr<RDB_TABLE_OBJECT> table;
        if (kind == "summary")
            table = std::make_unique<RDB_SUMMARY_TABLE_OBJECT>(name);
        else
            table = std::make_unique<RDB_TABLE_OBJECT>(name, type);
        table_from_json(in, *table);
        object = std::move(table);
    } else if (kind == "memory") {
        const auto depth_words = number_member<uint32_t>(in, "depth");
        const auto width = number_member<uint32_t>(in, "width");
        const std::string cells = text_member(in, "cells");
        // The product is formed in 64 bits, because 65536 words of 65536 bits would wrap to 0 in
        // 32 bits and pass the limit. The text must also have exactly one character per cell,
        // which keeps the indexing below within it. Both checks come before the memory object is
        // built.
        if (uint64_t(depth_words) * width > k_max_memory_cells ||
            cells.size() != uint64_t(depth_words) * width)
            refuse("memory image size");
        auto memory =
            std::make_unique<RDB_MEMORY_OBJECT>(name, text_member(in, "description"), depth_words, width,
                                                number_member<uint32_t>(in, "address_width"), nullptr);
        for (uint32_t a = 0; a < depth_words; ++a)
            for (uint32_t b = 0; b < width; ++b)
                memory->set_value_at(a, b, cells[size_t(a) * width + b] == '1' ? 1 : 0);
        object = std::move(memory);
    } else if (kind == "object") {
        object = std::make_unique<RDB_OBJECT>(name, type);
    } else {
        refuse("unknown object kind \"" + kind + "\"");
    }
    // These attributes apply to every kind, so they are set once after the branches. The flags
    // count by presence: the key "ascii_footer" or "hidden_object" decides, whatever value it
    // holds.
    object->set_creator_module(optional_text(in, "creator"));
    object->set_visible(!in.contains("hidden_object"));
    object->set_footer(optional_text(in, "footer"));
    object->set_to_output_ascii_footer(in.contains("ascii_footer"));
    return object;
}

// Builds the report on its own, without registering it, so a later refusal has nothing to undo.
std::unique_ptr<RDB_REPORT> report_from_json(const JSON& in) {
    auto report = std::make_unique<RDB_REPORT>(text_member(in, "name"));
    std::unique_ptr<RDB_OBJECT> main = object_from_json(member(in, "main"), 0);
    auto* folder = dynamic_cast<RDB_FOLDER_OBJECT*>(main.get());
    if (folder == nullptr)
        refuse("a report's main object is not a folder");
    // Ownership is given up only after the cast has succeeded; on a refusal above, main still
    // deletes the object.
    main.release();
    report->add_main_folder(folder);
    return report;
}

}  // namespace

// Returns false without writing when there is no store location or no report registered for the
// revision itself, even if linked reports exist. Otherwise the result is that of the file write.
bool rdb_save_revision_reports(const std::string& revision) {
    const std::string file = store_file(revision);
    const RDB_REPORT* report = RDB_REPORT::get_report(revision, RDB_REPORT_TYPE(1));
    if (file.empty() || report == nullptr)
        return false;
    JSON linked = JSON::object();
    for (const auto& [app_name, linked_report] : rdb_linked_reports(revision))
        linked[app_name] = report_to_json(*linked_report);
    const JSON store = {
        {"format", k_store_format}, {"revision", report_to_json(*report)}, {"linked", linked}};
    return FIO_FILE_SYSTEM::write_replacing(file, store.dump());
}

// Works in two phases: the whole file is first turned into reports that nobody else can see, and
// only then merged with what the process holds. A refused file therefore leaves the registered
// reports unchanged.
bool rdb_load_revision_reports(const std::string& revision) {
    const std::string file = store_file(revision);
    if (file.empty())
        return false;
    std::string bytes;
    if (!fio_read_file(file, bytes))
        return false;
    // With exceptions switched off, a syntax error gives a discarded value, which is tested first
    // thing in the try block.
    const JSON store = JSON::parse(bytes, nullptr, false);
    std::unique_ptr<RDB_REPORT> stored;
    std::vector<std::pair<std::string, std::unique_ptr<RDB_REPORT>>> linked;
    try {
        if (store.is_discarded() || number_member<int>(store, "format") != k_store_format)
            refuse("not a stored report of this format");
        stored = report_from_json(member(store, "revision"));
        const JSON& links = member(store, "linked");
        if (!links.is_object())
            refuse("linked");
        for (const auto& [app_name, linked_report] : links.items())
            linked.emplace_back(app_name, report_from_json(linked_report));
    } catch (const STORE_ERROR& error) {
        msg_local_vdebug("RDB", 1, "Stored report %s not read: %s", file.c_str(), error.what.c_str());
        return false;
    } catch (const std::exception& error) {
        // STORE_ERROR does not derive from std::exception, so two handlers are needed. This one
        // takes failures raised by the libraries, such as stoul on a bad row key.
        msg_local_vdebug("RDB", 1, "Stored report %s not read: %s", file.c_str(), error.what());
        return false;
    }

    // What this process holds stays: stored reports and top-level objects fill in only what is missing.
    for (auto& [app_name, linked_report] : linked)
        if (RDB_REPORT::get_report(revision, app_name) == nullptr)
            RDB_REPORT::add_report(revision, app_name, linked_report.release());
    // The linked reports were registered just above, so that the links in the tree can be
    // connected to them further down. Those not needed are still owned by the vector and are freed
    // with it.
    RDB_REPORT* report = RDB_REPORT::get_report(revision, RDB_REPORT_TYPE(1));
    if (report == nullptr) {
        // The report's ownership leaves the unique_ptr here, and the rest of the function works on
        // the registered report.
        report = stored.release();
        RDB_REPORT::add_report(revision, RDB_REPORT_TYPE(1), report);
    } else {
        RDB_FOLDER_OBJECT* main = report->get_main_folder();
        // The objects taken out belong to this loop, so each is either added or deleted. If the
        // process holds "A" and the store has "A" and "B", only "B" is added. Names are compared
        // at the top level alone: the contents of two folders with the same name are not merged.
        for (RDB_OBJECT* object : stored->get_main_folder()->clear_and_transfer()) {
            if (main->find_object(object->get_name()) == nullptr)
                main->add_object_to_list(object);
            else
                delete object;
        }
    }
    // Visits every folder below the main one with an explicit stack instead of recursion. The walk
    // covers objects the process already had as well as those just read.
    std::vector<RDB_FOLDER_OBJECT*> folders{report->get_main_folder()};
    while (!folders.empty()) {
        RDB_FOLDER_OBJECT* folder = folders.back();
        folders.pop_back();
        for (RDB_OBJECT* object : *folder) {
            // Only a link with no report yet and a known report type is connected; an existing
            // connection is kept. The report is looked up under the revision being loaded, not
            // under the revision name stored in the link.
            if (auto* link = dynamic_cast<RDB_LINK_RPT_OBJECT*>(object);
                link != nullptr && link->get_link_rpt() == nullptr && !link->get_rpt_type().empty())
                link->set_link_rpt(RDB_REPORT::get_report(revision, link->get_rpt_type()));
            // A link is itself a folder, so it passes this test too and its own children are
            // searched for further links.
            if (auto* child = dynamic_cast<RDB_FOLDER_OBJECT*>(object))
                folders.push_back(child);
        }
    }
    // True means that the store was read and accepted, even when the process already held
    // everything in it.
    return true;
}
