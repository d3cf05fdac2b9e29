/*
 * Stores two kinds of models, a set of named files and a list of IP-XACT components, as framed
 * binary segments, and rebuilds them from those frames. The two handlers do the conversion:
 * writing fills a segment and hands its bytes to the frame writer, and reading takes the same
 * fields back in the same order, so each read and write pair must change together. Apart from the
 * frames, a file set can be unpacked into a directory, and a single component can be exported as
 * XML.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "core_fio.h"
#include "store_kdb.h"

namespace {

// The kind and version are given both when a frame is written and when it is read, so the two
// handlers of a model must go on sharing these constants.
const char* const k_directory_kind = "kdb-directory";
const char* const k_ip_xact_kind = "kdb-ip-xact";
constexpr unsigned k_directory_version = 1;
constexpr unsigned k_ip_xact_version = 1;

// Failure is raised, not returned, so an unreadable file cannot be mistaken for an empty one.
std::string read_file(const std::filesystem::path& file) {
    std::string bytes;
    if (!fio_read_file(file.string(), bytes))
        pdb_raise(PDB_IO_ERRC::get(), EPDB_CANNOT_READ, file.string());
    return bytes;
}

// A relative name that stays inside the directory it is extracted to.
bool safe_relative(const std::string& name) {
    if (name.empty() || name[0] == '/')
        return false;
    // Whole path components are compared, not substrings: "a/../b" is refused, while "a..b/c"
    // passes.
    for (const auto& part : std::filesystem::path(name))
        if (part == ".." || part == ".")
            return false;
    return true;
}

// Works in one pass over the input, so the ampersands it inserts are not escaped again: "a<b&c"
// becomes "a&lt;b&amp;c".
std::string xml_escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace

const std::string KDB_DIRECTORY_MODEL::s_model_type_string = "directory";
const std::string KDB_IP_XACT_MODEL::s_model_type_string = "ip_xact";

// Stops at the first name or write that fails; files already written by then stay in the
// directory.
bool KDB_DIRECTORY_MODEL::extract_to(const FIO_PATH& directory) const {
    for (const auto& [name, contents] : m_files) {
        // Checked here as well as in the reader, because a model's files can also be set in memory
        // without passing through a frame.
        if (!safe_relative(name))
            return false;
        FIO_PATH file = directory.joined(name);
        // A name may contain subfolders, such as "a/b.txt", so the file's own parent is created
        // first.
        if (!FIO_FILE_SYSTEM::create(file.directory()))
            return false;
        if (!FIO_FILE_SYSTEM::write_replacing(file.fullpath(), contents))
            return false;
    }
    return true;
}

// A missing file gives null, while a name that would leave the directory is reported as
// corruption. The caller receives a newly allocated model.
KDB_MODEL* KDB_DIRECTORY_MODEL_HANDLER::read_model_from_file(const KDB_PATH& path,
                                                             const KDB_FILE& file) const {
    if (!file.exists())
        return nullptr;
    PDB_SEGMENT in(pdb_read_frame(file.fullpath(), k_directory_kind, k_directory_version), file.fullpath());
    std::vector<std::pair<std::string, std::string>> files;
    uint64_t count = in.read_collection_begin(16);
    for (uint64_t i = 0; i < count; ++i) {
        // The name is read in its own statement because C++ leaves the evaluation order of
        // function arguments open, and the name comes before the contents in the segment.
        std::string name = in.read_string();
        if (!safe_relative(name))
            in.raise_corrupt("a file name outside its directory");
        files.emplace_back(std::move(name), in.read_string());
    }
    in.read_collection_end();
    auto* model = new KDB_DIRECTORY_MODEL(path);
    // This path names the frame file, not a directory, so writing the model again uses the files
    // held in memory.
    model->set_fio_path(file.get_fio_path());
    model->set_files(std::move(files));
    return model;
}

// Returns false for a null model or one of another type, and when the directory walk fails; an
// unreadable source file is raised by read_file instead.
bool KDB_DIRECTORY_MODEL_HANDLER::write_model_to_file(KDB_MODEL* model, const KDB_FILE& file, bool) const {
    auto* dir_model = dynamic_cast<KDB_DIRECTORY_MODEL*>(model);
    if (dir_model == nullptr)
        return false;
    std::vector<std::pair<std::string, std::string>> files = dir_model->get_files();
    const FIO_PATH& source = dir_model->get_fio_path();
    // When the model's path is a directory, what is on disk now replaces the files held in memory.
    // Only regular files are gathered, under names relative to that directory, so empty folders
    // leave no trace in the frame.
    if (FIO_FILE_SYSTEM::is_directory(source)) {
        files.clear();
        std::error_code ec;
        for (std::filesystem::recursive_directory_iterator it(source.fullpath(), ec), end; !ec && it != end;
             it.increment(ec))
            if (it->is_regular_file(ec))
                files.emplace_back(std::filesystem::relative(it->path(), source.fullpath()).string(),
                                   read_file(it->path()));
        // An error while advancing also ends the loop, so this test is what tells a broken walk
        // from a finished one and keeps a partial set from being written.
        if (ec)
            return false;
        // Directory iteration has no specified order; sorting by name makes the same tree give the
        // same sequence of entries.
        std::sort(files.begin(), files.end());
    }
    PDB_SEGMENT out;
    out.begin_collection(files.size());
    for (const auto& [name, contents] : files) {
        out.write_string(name);
        out.write_string(contents);
    }
    out.end_collection();
    pdb_write_frame(file.fullpath(), k_directory_kind, k_directory_version, out.data());
    return true;
}

// Takes over the pointer it is given; null is ignored, so the list holds no null entries and the
// writers can dereference each one.
void KDB_IP_XACT_COMPONENT::add_parameter(KDB_IP_XACT_PARAMETER* parameter) {
    if (parameter != nullptr)
        m_parameters.emplace_back(parameter);
}

void KDB_IP_XACT_DESCRIPTION::add_component(KDB_IP_XACT_COMPONENT* component) {
    if (component != nullptr)
        m_components.emplace_back(component);
}

// Exports one component as XML. The result is that of the final commit, so a true return means the
// output was committed and not merely opened.
bool kdb_write_ip_xact(const KDB_IP_XACT_COMPONENT& component, const FIO_PATH& file) {
    FIO_OUTPUT_FILE output(file.fullpath());
    if (!output.open())
        return false;
    std::ostream& out = output.stream();
    const KDB_VLNV& v = component.get_vlnv();
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<ipxact:component xmlns:ipxact=\"http://www.accellera.org/XMLSchema/IPXACT/1685-2014\">\n"
        << "  <ipxact:vendor>" << xml_escaped(v.vendor) << "</ipxact:vendor>\n"
        << "  <ipxact:library>" << xml_escaped(v.library) << "</ipxact:library>\n"
        << "  <ipxact:name>" << xml_escaped(v.name) << "</ipxact:name>\n"
        << "  <ipxact:version>" << xml_escaped(v.version) << "</ipxact:version>\n"
        << "  <ipxact:parameters>\n";
    for (const auto& p : component.get_parameters())
        out << "    <ipxact:parameter>\n"
            << "      <ipxact:name>" << xml_escaped(p->get_name()) << "</ipxact:name>\n"
            << "      <ipxact:value>" << xml_escaped(p->get_value()) << "</ipxact:value>\n"
            << "    </ipxact:parameter>\n";
    out << "  </ipxact:parameters>\n</ipxact:component>\n";
    return output.commit();
}

// A null description is replaced by an empty one, so a model always has a description and is then
// written as a collection of zero components.
KDB_IP_XACT_MODEL::KDB_IP_XACT_MODEL(const KDB_PATH& path, KDB_IP_XACT_DESCRIPTION* description)
    : KDB_MODEL(path, s_model_type_string),
      m_description(description != nullptr ? description : new KDB_IP_XACT_DESCRIPTION) {}

KDB_MODEL* KDB_IP_MODEL_HANDLER::read_model_from_file(const KDB_PATH& path, const KDB_FILE& file) const {
    if (!file.exists())
        return nullptr;
    PDB_SEGMENT in(pdb_read_frame(file.fullpath(), k_ip_xact_kind, k_ip_xact_version), file.fullpath());
    // The description and each component stay in a unique_ptr while they are filled, so an
    // exception in the middle of reading frees what was built so far.
    auto description = std::make_unique<KDB_IP_XACT_DESCRIPTION>();
    uint64_t components = in.read_collection_begin(40);
    for (uint64_t c = 0; c < components; ++c) {
        KDB_VLNV vlnv;
        in << vlnv.vendor << vlnv.library << vlnv.name << vlnv.version;
        auto component = std::make_unique<KDB_IP_XACT_COMPONENT>(vlnv);
        uint64_t parameters = in.read_collection_begin(16);
        for (uint64_t p = 0; p < parameters; ++p) {
            // Read before the call below so that the name is taken from the segment ahead of the
            // value.
            std::string name = in.read_string();
            component->add_parameter(new KDB_IP_XACT_PARAMETER(name, in.read_string()));
        }
        in.read_collection_end();
        // Ownership passes to the description only once all the component's parameters have been
        // read.
        description->add_component(component.release());
    }
    in.read_collection_end();
    return new KDB_IP_XACT_MODEL(path, description.release());
}

bool KDB_IP_MODEL_HANDLER::write_model_to_file(KDB_MODEL* model, const KDB_FILE& file, bool) const {
    auto* ip = dynamic_cast<KDB_IP_XACT_MODEL*>(model);
    if (ip == nullptr)
        return false;
    // Layout: the component count, then for each component its four identifying strings, its
    // parameter count and its name and value pairs. A component with two parameters thus gives
    // four strings, the count 2 and four more strings.
    PDB_SEGMENT out;
    out.begin_collection(ip->get_description().get_components().size());
    for (const auto& c : ip->get_description().get_components()) {
        KDB_VLNV vlnv = c->get_vlnv();
        out << vlnv.vendor << vlnv.library << vlnv.name << vlnv.version;
        out.begin_collection(c->get_parameters().size());
        for (const auto& p : c->get_parameters()) {
            out.write_string(p->get_name());
            out.write_string(p->get_value());
        }
        out.end_collection();
    }
    out.end_collection();
    pdb_write_frame(file.fullpath(), k_ip_xact_kind, k_ip_xact_version, out.data());
    return true;
}
