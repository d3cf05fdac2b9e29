// Report files: a text report and its JSON twin over the objects of a table of contents.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "core_fio.h"
#include "core_msg.h"
#include "store_rdb.h"

namespace {

// Returns the text with its JSON quotes already around it, so callers append the result as it is.
// Bytes from 0x80 up pass through unchanged, which keeps UTF-8 text intact.
std::string json_string(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char code[8];
                    std::snprintf(code, sizeof code, "\\u%04x", static_cast<unsigned>(c));
                    out += code;
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

// Collects both outputs in one walk, so the text report and the JSON panels hold the same objects
// in the same order.
struct WRITER {
    std::ostringstream text;
    std::vector<std::string> panels;  // JSON objects

    // A folder writes nothing itself but passes its name down as the path: object "B" in folder
    // "A" is titled "A||B". A top-level folder with an empty name adds no prefix, since its
    // children again see an empty path.
    void object(const RDB_OBJECT& object, const std::string& path) {
        const std::string name = path.empty() ? object.get_name() : path + "||" + object.get_name();
        if (const auto* folder = dynamic_cast<const RDB_FOLDER_OBJECT*>(&object)) {
            for (const RDB_OBJECT* child : *folder)
                this->object(*child, name);
            return;
        }
        // The dashes cover the name and the one space on each side of it, so a name of 4 bytes
        // gets 6 dashes.
        text << "+" << std::string(name.size() + 2, '-') << "+\n; " << name << " ;\n+"
             << std::string(name.size() + 2, '-') << "+\n";
        std::string json = "{\"name\":" + json_string(name) + ",";
        if (const auto* table = dynamic_cast<const RDB_TABLE_OBJECT*>(&object)) {
            // The text layout needs two passes: this one finds the longest cell of each column,
            // the next one prints. The column count must cover the longest row, because widths is
            // indexed by cell position.
            std::vector<size_t> widths(table->get_number_of_columns(), 0);
            for (size_t r = 0; r < table->get_number_of_rows(); ++r)
                for (size_t c = 0; c < table->get_row(r).size(); ++c)
                    widths[c] = std::max(widths[c], table->get_cell_string(r, c).size());
            json += "\"type\":\"table\",\"rows\":[";
            for (size_t r = 0; r < table->get_number_of_rows(); ++r) {
                text << ";";
                json += r == 0 ? "[" : ",[";
                for (size_t c = 0; c < widths.size(); ++c) {
                    const std::string cell = table->get_cell_string(r, c);
                    // Pads the cell to its column's width: in a column 7 wide, a cell of 4 bytes
                    // is followed by 3 spaces.
                    text << " " << cell << std::string(widths[c] - cell.size(), ' ') << " ;";
                    json += (c == 0 ? "" : ",") + json_string(cell);
                }
                text << "\n";
                json += "]";
            }
            json += "]";
            if (table->is_output_ascii_footer() && !table->get_footer().empty())
                json += ",\"footer\":" + json_string(table->get_footer());
            json += "}";
            if (table->is_output_ascii_footer() && !table->get_footer().empty())
                text << table->get_footer() << "\n";
        } else if (const auto* memory = dynamic_cast<const RDB_MEMORY_OBJECT*>(&object)) {
            json += "\"type\":\"memory\",\"words\":[";
            const std::vector<std::string> lines = memory->get_lines();
            for (size_t i = 0; i < lines.size(); ++i) {
                text << lines[i] << "\n";
                json += (i == 0 ? "" : ",") + json_string(lines[i]);
            }
            json += "]}";
        } else if (const auto* embedded = dynamic_cast<const RDB_EMBEDDED_OBJECT*>(&object)) {
            text << embedded->get_info_str() << "\n";
            json += "\"type\":\"embedded\",\"info\":" + json_string(embedded->get_info_str()) + "}";
        } else if (const auto* text_object = dynamic_cast<const RDB_TEXT_OBJECT*>(&object)) {
            text << text_object->get_text() << "\n";
            json += "\"type\":\"text\",\"text\":" + json_string(text_object->get_text()) + "}";
        } else {
            // An object of no kind tested above still gets its title box in the text and a panel
            // with only name and type.
            json += "\"type\":\"object\"}";
        }
        text << "\n";
        panels.push_back(json);
    }
};

// A report file that cannot be written is told with the reason.
bool write_file(const std::string& path, const std::string& content) {
    std::string why;
    if (FIO_FILE_SYSTEM::write_replacing(path, content, &why))
        return true;
    msg_post_output_refused(path, why);
    return false;
}

}  // namespace

// Keeps only the pointer. The object is read when write_report_files runs, so it must live until
// then and is reported as it stands at that time.
void RDB_REPORT_GEN::add_toc_entry(RDB_OBJECT* object) {
    if (object != nullptr)
        m_toc.push_back(object);
}

bool RDB_REPORT_GEN::write_report_files(const FIO_PATH& path, bool /*replace*/) const {
    WRITER writer;
    writer.text << m_title << "\n" << std::string(m_title.size(), '=') << "\n\n";
    for (const RDB_OBJECT* object : m_toc)
        writer.object(*object, "");
    std::string json = "{\"title\":" + json_string(m_title) + ",\"panels\":[";
    for (size_t i = 0; i < writer.panels.size(); ++i)
        json += (i == 0 ? "" : ",") + writer.panels[i];
    json += "]}\n";
    const bool text_written = write_file(path.fullpath(), writer.text.str());
    // write_file stands left of the && so that the JSON file is attempted even when the text file
    // failed; the result is true only if both were written.
    return write_file(path.fullpath() + ".json", json) && text_written;
}
