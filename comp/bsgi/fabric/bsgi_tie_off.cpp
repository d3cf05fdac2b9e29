// The tie-off managers: rules read from the device's rule files, or tables compiled in.
#include "fabric/bsgi_tie_off.h"

#include <google/protobuf/io/tokenizer.h>
#include <google/protobuf/io/zero_copy_stream_impl.h>
#include <google/protobuf/text_format.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <system_error>
#include <tuple>
#include <unordered_map>

#include "bsgi_assert.h"
#include "bsgi_compiler_proxy_sys.h"
#include "bsgi_debug_exports_sys.h"
#include "bsgi_tie_off_rules_sys.h"
#include "core_cfg_ini.h"
#include "core_fio.h"
#include "core_gen.h"
#include "devstore_dev.h"
#include "devstore_dstr.h"
#include "netlist/bsgi_cdb_block_mapper.h"
#include "netlist/bsgi_compiler_proxy.h"
#include "netlist/bsgi_dygr_proxy.h"
#include "netlist/bsgi_icd_block_instance.h"

namespace {

// The morvalest family: the compiled tables by default, and its own LAB and MLAB tables.
constexpr DEV_FAMILY_ENUM k_morvalest = static_cast<DEV_FAMILY_ENUM>(50);

// Registers the schema's descriptors with the protobuf run-time once, at load.
const google::protobuf::Descriptor* const g_bsgi_tie_offs_descriptor = BSGI::TIE_OFFS::descriptor();

// Parse errors of a rule file go to the debug log instead of the protobuf library's own log; the first is
// kept for the refusal.
class RULE_FILE_ERROR_COLLECTOR : public google::protobuf::io::ErrorCollector {
  public:
    // The name is held by reference, so the string passed in must outlive the collector. In
    // read_tie_offs it is the function's own parameter, which does.
    explicit RULE_FILE_ERROR_COLLECTOR(const std::string& file_name) : m_file_name(file_name) {}
    void AddError(int line, google::protobuf::io::ColumnNumber column, const std::string& message) override {
        bsgi_debug_printf(2, "%s:%d:%d: %s", m_file_name.c_str(), line + 1, column + 1, message.c_str());
        if (m_first.empty())
            m_first = (line >= 0 ? "line " + std::to_string(line + 1) + ": " : std::string()) + message;
    }
    const std::string& first() const { return m_first; }

  private:
    const std::string& m_file_name;
    std::string m_first;
};

// Reads one rule file's text: "" or why it fails, naming the file and the line where there is one.
// Vectors over more indices together than any bus has would mean as many lookups per node.
std::string read_tie_offs(std::istream& is, const std::string& file_name, BSGI::TIE_OFFS* tie_offs) {
    google::protobuf::io::IstreamInputStream input(&is);
    RULE_FILE_ERROR_COLLECTOR errors(file_name);
    google::protobuf::TextFormat::Parser parser;
    // Both recorders have to be attached before Parse. The first supplies the text for a file that
    // does not parse; the second remembers where each field stood, so that a file that parses but
    // names too many indices can still be refused with a line.
    parser.RecordErrorsTo(&errors);
    google::protobuf::TextFormat::ParseInfoTree locations;
    parser.WriteLocationsTo(&locations);
    if (!parser.Parse(&input, tie_offs))
        return "the tie-off rule file " + file_name + " does not parse: " + errors.first();
    const google::protobuf::FieldDescriptor* rule_field =
        BSGI::TIE_OFFS::descriptor()->FindFieldByName("tie_off_rule");
    const google::protobuf::FieldDescriptor* vector_field =
        BSGI::TIE_OFFS_TIE_OFF_RULE::descriptor()->FindFieldByName("tie_off_vector");
    // The sum runs over the vectors of the whole file, not per rule, and needs 64 bits: one vector
    // from index 0 to 2147483647 already counts 2147483648, more than a 32-bit int holds.
    int64_t indices = 0;
    for (int r = 0; r < tie_offs->tie_off_rule_size(); ++r) {
        const BSGI::TIE_OFFS_TIE_OFF_RULE& rule = tie_offs->tie_off_rule(r);
        for (int v = 0; v < rule.tie_off_vector_size(); ++v) {
            const BSGI::TIE_OFFS_TIE_OFF_RULE_TIE_OFF_VECTOR& vector = rule.tie_off_vector(v);
            // A vector from 3 to 7 adds 5. One that runs backwards, from 7 to 3, would add -3 and
            // make room for others, so it is raised to 0.
            indices +=
                std::max<int64_t>(0, static_cast<int64_t>(vector.last_bit()) - vector.initial_bit() + 1);
            if (indices <= BSGI_TIE_OFF_MANAGER::k_max_file_indices)
                continue;
            // The line is that of the vector that takes the sum past the limit, which need not be
            // the largest one. The rule's own subtree is looked up first because v counts within
            // rule r; the location is zero-based, hence the + 1 in the text.
            const int line = locations.GetTreeForNested(rule_field, r)->GetLocation(vector_field, v).line;
            return "the tie-off rule file " + file_name + " names more than " +
                   std::to_string(BSGI_TIE_OFF_MANAGER::k_max_file_indices) +
                   " bus indices in its vectors: line " + std::to_string(line + 1);
        }
    }
    return "";
}

// Why the folder's entry cannot be read as a rule file: "" for a regular file (through links) of at most
// the largest size, or for none at all (a dangling link is left to the opening).
std::string unreadable_entry(const std::string& path) {
    // The overloads with an error code do not throw on a file system error. A status that cannot
    // be determined gives a type that is neither not_found nor regular, so such a path is refused
    // by the second test.
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (status.type() == std::filesystem::file_type::not_found)
        return "";
    // This has to be known before the path is opened: opening a named pipe can block until
    // somebody writes to it, and a directory has no text to parse.
    if (status.type() != std::filesystem::file_type::regular)
        return "the tie-off rule file " + path + " is not a regular file";
    // A size of exactly k_max_file_bytes still passes. A size that cannot be read is refused with
    // the same text as one that is too large.
    const uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size > BSGI_TIE_OFF_MANAGER::k_max_file_bytes)
        return "the tie-off rule file " + path + " is larger than " +
               std::to_string(BSGI_TIE_OFF_MANAGER::k_max_file_bytes) + " bytes";
    return "";
}

// The digit the node's name ends in, as its character code minus that of '0'; a range error for an
// empty name.
int location_digit(const BSG_NODE* node) {
    // Just the last character counts: a name ending in "12" gives 2, the same as one ending in
    // "2". A name that ends in a letter gives a number outside 0 to 9, 49 for 'a' in ASCII, which
    // matches no location of one digit.
    const std::string& name = node->get_name();
    return name.at(name.size() - 1) - '0';
}

// A port can take this mark once; a second call for the same port fails the assertion. Rules that
// would mark one port twice are therefore looked for beforehand by BSGI_TIE_OFF_MARKS, which turns
// them into a readable refusal.
void mark_separate_net(BSG_PORT* port) {
    BSG_PROPERTY_SET& props = port->get_properties();
    BSGI_ASSERT(!props.has_int_key("needs_separate_net"));
    props.set_int("needs_separate_net", 1);
}

BSG_PORT::CONNECTION_TYPE setting_of(BSGI::TIE_OFFS_TIE_OFF_RULE_VALUE value) {
    // There is no default case: a value outside the four leaves the switch and ends in the
    // internal error instead of being given some setting silently.
    switch (value) {
        case BSGI::TIE_OFFS_TIE_OFF_RULE::VCC:
            return BSG_PORT::VCC;
        case BSGI::TIE_OFFS_TIE_OFF_RULE::GND:
            return BSG_PORT::GND;
        case BSGI::TIE_OFFS_TIE_OFF_RULE::HI_Z:
            return BSG_PORT::HI_Z;
        case BSGI::TIE_OFFS_TIE_OFF_RULE::UNKNOWN_X:
            return BSG_PORT::UNKNOWN_X;
    }
    BSGI_INTERNAL_ERROR("Unknown tie-off port value in tie-off rules file!");
}

// The CRF fan-in default both managers share.
void crf_fan_in_tie_off(BSG_NODE* node, BSG_RECIPE* recipe) {
    const BSGI_DYGR_ROUTE_PROXY* route_proxy = BSGI_DEV_PROXY::get_instance().get_route_proxy();
    const BSG_NETLIST* netlist = node->get_netlist();
    std::vector<uint32_t> gids;
    bsgi_dygr_get_block_ports_with_crf_fanin(route_proxy, node->get_name(), gids);
    // Nothing is changed on the ports here. Each gets an operation in the recipe that ties it to
    // VCC if it is unconnected, so the result depends on the recipe being run later. A gid without
    // port in the node's netlist, or one that leads to an output, fails an assertion.
    for (uint32_t gid : gids) {
        BSG_PORT* port = BSGI_ICD_INSTANCE_PORT(gid).lookup_bsg_port(netlist);
        BSGI_ASSERT(port);
        BSGI_ASSERT(port->get_direction() != BSG_END_POINT::OUTPUT);
        recipe->add_operation(BSG_TIE_OFF_UNCONNECTED_PORT_OP(port, BSG_PORT::VCC));
    }
    // The ports behind an FCD are a second group. They get the same operation, but only if tracing
    // the port back finds at least one CRF port; with an empty trace the port is left as it is.
    bsgi_dygr_get_block_ports_with_fcd_fanin(route_proxy, node->get_name(), gids);
    for (uint32_t gid : gids) {
        // The local shared pointer keeps the trace result alive while its list is looked at.
        const std::shared_ptr<const BSGI_DYGR_CRF_SRC_TRACER> tracer = bsgi_crf_src_trace(gid);
        if (tracer->m_crf_port_gids.empty())
            continue;
        BSG_PORT* bsg_port = BSGI_ICD_INSTANCE_PORT(gid).lookup_bsg_port(netlist);
        BSGI_ASSERT(bsg_port);
        BSGI_ASSERT(bsg_port->get_direction() != BSG_END_POINT::OUTPUT);
        recipe->add_operation(BSG_TIE_OFF_UNCONNECTED_PORT_OP(bsg_port, BSG_PORT::VCC));
    }
}

// Releases a folder listing however the loading ends.
class FIND_HANDLE {
  public:
    explicit FIND_HANDLE(intptr_t handle) : m_handle(handle) {}
    // -1 is the handle of a search that matched nothing, so there is no listing to close. Copying
    // is disabled below because two owners would close the same handle twice.
    ~FIND_HANDLE() {
        if (m_handle != -1)
            FIO_FILE_SYSTEM::findclose(m_handle);
    }
    FIND_HANDLE(const FIND_HANDLE&) = delete;
    FIND_HANDLE& operator=(const FIND_HANDLE&) = delete;
    intptr_t get() const { return m_handle; }

  private:
    intptr_t m_handle;
};

// Hands each "*.pb.txt" entry of the folder to visit (entry name, path), in the listing's ascending name
// order, until visit returns false.
template <class VISIT>
void for_each_rule_file(const std::string& folder, VISIT visit) {
    FIO_FIND_DATA entry;
    const FIND_HANDLE handle(FIO_FILE_SYSTEM::findfirst(folder + "/*.pb.txt", &entry));
    if (handle.get() == -1)
        return;
    // "rules" and "rules/" both lead to "rules/a.pb.txt". The test for an empty string must come
    // first, since back() on one is undefined.
    const std::string prefix = !folder.empty() && folder.back() == '/' ? folder : folder + "/";
    // findfirst has already filled entry with the first match, so the body has to run once before
    // findnext overwrites it. A loop that began with findnext would skip that first file.
    do {
        if (!visit(std::string(entry.name), prefix + entry.name))
            return;
    } while (FIO_FILE_SYSTEM::findnext(handle.get(), &entry) == 0);
}

// The mode by the switch and the base family: true for the compiled tables.
bool mz_tables_chosen() {
    // The switch is asked twice with opposite second arguments to tell three cases apart, that
    // argument being the answer for a switch nobody set. Explicitly on gives the compiled tables
    // at once; explicitly off fails both tests and gives the rule files; unset fails the first and
    // passes the second, and the base family decides.
    if (cfg_is_on("bsgi_use_mz_tie_off_manager", false))
        return true;
    if (cfg_is_on("bsgi_use_mz_tie_off_manager", true))
        return BSGI_COMPILER_PROXY::get_instance()->get_base_family_enum() == k_morvalest;
    return false;
}

// The rules folder, or "" for a family path without "/devinfo/".
std::string find_rules_folder() {
    const DEV_DEVICE* device = BSGI_DEV_PROXY::get_instance().get_dev_device();
    BSGI_ASSERT(device != NULL);
    const DEV_DEVICE_ENUM device_enum = device->get_basic_info()->get_device_enum();
    // The rules are filed under the base device, so that several devices can use one folder. Where
    // the part manager answers 0, the device's own enum names the folder instead.
    DEV_DEVICE_ENUM base_device = DEV_PART_MANAGER().get_base_device_of(device_enum);
    if (base_device == 0)
        base_device = device_enum;
    // The folder name is the lower-cased debug string, so on a case-sensitive file system the
    // folder on disk must be in lower case.
    const std::string device_folder = gen_tolower(dstr_get_debug_string(base_device));
    std::string family_path;
    DEV_FAMILY_MANAGER().get_ddb_fullpath_of(BSGI_COMPILER_PROXY::get_instance()->get_base_family_enum(),
                                             family_path);
    // The unshipped data sit beside the shipped ones; a family path without them names no folder.
    const std::string devinfo = "/devinfo/";
    const size_t at = family_path.find(devinfo);
    if (at == std::string::npos)
        return "";
    // Only the first "/devinfo/" is replaced. "/a/devinfo/f" becomes "/a/not_shipped/devinfo/f",
    // gets its slash below and ends as "/a/not_shipped/devinfo/f/bcm_sim_tie_offs/" plus the
    // device folder and a slash.
    family_path.replace(at, devinfo.size(), "/not_shipped/devinfo/");
    if (family_path.back() != '/')
        family_path += '/';
    return family_path + "bcm_sim_tie_offs/" + device_folder + "/";
}

}  // namespace

// ---- rule files ----

void BSGI_TIE_OFF_MARKS::add(const std::string& file, const BSGI::TIE_OFFS_TIE_OFF_RULE& rule) {
    // A file gets a new number only when its name differs from the last one added, so the rules of
    // one file must be added in a row. Interleaved with another file's they would be numbered
    // twice, and a clash inside the file would be reported as one between two files.
    if (m_files.empty() || m_files.back() != file)
        m_files.push_back(file);
    const size_t file_index = m_files.size() - 1;
    // Only the marks for a net of its own clash: of two settings of one port the later wins.
    for (const BSGI::TIE_OFFS_TIE_OFF_RULE_TIE_OFF_PORT& port : rule.tie_off_port())
        if (port.separate_net())
            m_marks[{rule.block_type(), port.port_name()}].push_back({file_index, true, 0, 0, 0});
    // An empty range marks nothing, just as the loop in apply_vector_rule then makes no round. The
    // location is stored because a vector reaches only nodes whose name ends in that digit: the
    // same indices at locations 1 and 2 never meet on one port. A port rule has no location and is
    // stored as a whole-name mark.
    for (const BSGI::TIE_OFFS_TIE_OFF_RULE_TIE_OFF_VECTOR& vector : rule.tie_off_vector())
        if (vector.separate_net() && vector.initial_bit() <= vector.last_bit())
            m_marks[{rule.block_type(), vector.port_name()}].push_back(
                {file_index, false, vector.location(), vector.initial_bit(), vector.last_bit()});
}

// Looks for two marks that would reach the same port, one block type and port name at a time, and
// returns the text of the first clash found, or "" for none. The lists are sorted in place, so one
// pass over neighbours is enough; it is meant to run once the last rule has been added.
std::string BSGI_TIE_OFF_MARKS::refusal() {
    for (auto& [key, marks] : m_marks) {
        const auto& [block_type, port_name] = key;
        // Whole-name marks first, then by location and first index: a clash is with the mark before.
        std::sort(marks.begin(), marks.end(), [](const MARK& a, const MARK& b) {
            // The whole flag is negated because false sorts before true. The marks 4..7 and 0..3
            // of location 0 and a whole-name mark come out as whole, 0..3, 4..7.
            return std::tuple(!a.whole, a.location, a.first) < std::tuple(!b.whole, b.location, b.first);
        });
        const MARK* reach = nullptr;  // the mark of the location so far that reaches furthest
        for (const MARK& mark : marks) {
            // A whole-name mark clashes with whatever follows it, at any location, since a port
            // rule covers each port of that name. Vectors clash within one location: 0..3 and 4..7
            // pass because 4 is above 3, while 0..4 and 4..7 meet at index 4 and are reported as
            // the port name with "[4]". The later mark's first index is the lowest shared one,
            // because the sort put the smaller start first.
            if (reach != nullptr &&
                (reach->whole || (reach->location == mark.location && mark.first <= reach->last)))
                return clash(*reach, mark, block_type,
                             mark.whole ? port_name : port_name + "[" + std::to_string(mark.first) + "]");
            if (reach == nullptr || reach->location != mark.location || mark.last > reach->last)
                reach = &mark;
        }
    }
    return "";
}

std::string BSGI_TIE_OFF_MARKS::clash(const MARK& a, const MARK& b, const std::string& block_type,
                                      const std::string& port) const {
    const std::string what = "port " + port + " of block type " + block_type + " for a net of its own";
    // Equal file numbers mean that both marks come from one file, possibly from two rules in it
    // for the same block type.
    if (a.file == b.file)
        return "the tie-off rule file " + m_files[a.file] + " marks " + what + " twice";
    // The numbers follow the order in which the files were added, so the file read earlier is
    // named first, whichever order the sort gave the marks.
    const auto [first, second] = std::minmax(a.file, b.file);
    return "the tie-off rule files " + m_files[first] + " and " + m_files[second] + " both mark " + what;
}

// The mode is fixed here for the manager's life. With the compiled tables no folder is looked for
// and no rule is loaded. Otherwise a missing folder or a bad file ends in an internal error, so a
// caller that wants a message instead asks rule_files_refusal before constructing.
BSGI_TIE_OFF_MANAGER::BSGI_TIE_OFF_MANAGER() : m_use_mz_tables(mz_tables_chosen()) {
    if (!m_use_mz_tables)
        load_rule_files(get_rules_folder());
}

BSGI_TIE_OFF_MANAGER::~BSGI_TIE_OFF_MANAGER() = default;

// Returns a pointer to the stored rule, not a copy, or null when no loaded file names the block
// type. Where several rules named it, this is the merged one.
const BSGI::TIE_OFFS_TIE_OFF_RULE* BSGI_TIE_OFF_MANAGER::find_rule(const std::string& block_type) const {
    const auto it = m_rules.find(block_type);
    return it != m_rules.end() ? &it->second : nullptr;
}

// A rehearsal of the constructor that answers with text: it makes the same choice of mode, walks
// the same folder and applies the same checks, but stops at the first problem with a reason where
// loading raises an internal error. It also finds marks that clash, which loading accepts and
// which would show only when a node is processed. The parsed rules are dropped again.
std::string BSGI_TIE_OFF_MANAGER::rule_files_refusal() {
    if (mz_tables_chosen())
        return "";
    const std::string folder = find_rules_folder();
    // The empty name is tested first, so the file system is not asked about it, and the text shows
    // "(none)" in its place.
    if (folder.empty() || !FIO_FILE_SYSTEM::exists(folder))
        return "the device's tie-off rules folder " + (folder.empty() ? std::string("(none)") : folder) +
               " does not exist";
    std::string refusal;
    BSGI_TIE_OFF_MARKS marks;
    for_each_rule_file(folder, [&refusal, &marks](const std::string&, const std::string& path) {
        refusal = unreadable_entry(path);
        if (refusal.empty()) {
            FIO_INPUT_FILE input(std::filesystem::path(fio_get_unc_full_path(path)).string());
            BSGI::TIE_OFFS tie_offs;
            // The order matters: the stream is read only after open has succeeded, and a failure
            // to open is reported with its own reason rather than as a parse error.
            refusal = !input.open() ? "the tie-off rule file " + path + " cannot be opened: " + input.reason()
                                    : read_tie_offs(input.stream(), path, &tie_offs);
            if (refusal.empty())
                for (const BSGI::TIE_OFFS_TIE_OFF_RULE& rule : tie_offs.tie_off_rule())
                    marks.add(path, rule);
        }
        // The first refusal ends the walk, so the files after it are neither read nor judged.
        return refusal.empty();
    });
    // Marks are compared only after the last file, because two files can clash with each other. If
    // a file was refused, the marks are incomplete and its refusal is returned alone.
    return refusal.empty() ? marks.refusal() : refusal;
}

std::string bsgi_tie_off_rules_refusal() {
    return BSGI_TIE_OFF_MANAGER::rule_files_refusal();
}

// The strict form of find_rules_folder: the empty name that rule_files_refusal turns into text is
// an internal error here, so the constructor does not go on to load from an empty path.
std::string BSGI_TIE_OFF_MANAGER::get_rules_folder() {
    const std::string folder = find_rules_folder();
    if (folder.empty())
        BSGI_INTERNAL_ERROR("Device not_shipped folder doesn't exist!");
    return folder;
}

void BSGI_TIE_OFF_MANAGER::load_rule_files(const std::string& folder) {
    if (!FIO_FILE_SYSTEM::exists(folder))
        BSGI_INTERNAL_ERROR("Device not_shipped folder doesn't exist!");
    for_each_rule_file(folder, [this](const std::string& name, const std::string& path) {
        // The entry is checked again although rule_files_refusal may have passed it: the
        // constructor does not call that function itself, and a folder can change between the two.
        if (const std::string refusal = unreadable_entry(path); !refusal.empty())
            MSG_INTERNAL_ERROR::report_varg("BSGI", bsgi_unit_path, __LINE__, "%s", refusal.c_str());
        FIO_INPUT_FILE input(std::filesystem::path(fio_get_unc_full_path(path)).string());
        // open's own answer is not used. The stream is fetched first and its fail state tested
        // afterwards, which shows whether the opening worked.
        std::istream& is = input.stream();
        input.open();
        BSGI_ASSERT(!is.fail());
        parse_rule_file(is, name);
        return true;
    });
}

void BSGI_TIE_OFF_MANAGER::parse_rule_file(std::istream& is, const std::string& file_name) {
    BSGI::TIE_OFFS tie_offs;
    // Of the returned text only its being empty counts here, and the internal error names just the
    // file. The position of a parse error is found in the debug log, where the collector wrote it.
    if (!read_tie_offs(is, file_name, &tie_offs).empty())
        MSG_INTERNAL_ERROR::report_varg("BSGI", bsgi_unit_path, __LINE__,
                                        "Failed to parse the tie_off_rules file %s!", file_name.c_str());
    for (const BSGI::TIE_OFFS_TIE_OFF_RULE& rule : tie_offs.tie_off_rule()) {
        // The first rule of a block type is copied into the map. A later one, from the same file
        // or the next, leaves the entry in place and is appended to it, so the order of the files
        // decides the order in which rules are applied.
        const auto [it, inserted] = m_rules.try_emplace(rule.block_type(), rule);
        if (!inserted)
            merge_rule(&it->second, rule);
    }
}

// The entries are appended in order, and nothing is replaced or compared. If both rules set one
// unconnected port, it is set twice and the later value stands. Just the two lists are merged:
// other fields, such as is_peripheral, stay as in the rule that was read first.
void BSGI_TIE_OFF_MANAGER::merge_rule(BSGI::TIE_OFFS_TIE_OFF_RULE* dst_rule,
                                      const BSGI::TIE_OFFS_TIE_OFF_RULE& src_rule) {
    BSGI_ASSERT(dst_rule->block_type().compare(src_rule.block_type()) == 0);
    for (const BSGI::TIE_OFFS_TIE_OFF_RULE_TIE_OFF_PORT& port : src_rule.tie_off_port())
        *dst_rule->add_tie_off_port() = port;
    for (const BSGI::TIE_OFFS_TIE_OFF_RULE_TIE_OFF_VECTOR& vector : src_rule.tie_off_vector())
        *dst_rule->add_tie_off_vector() = vector;
}

void BSGI_TIE_OFF_MANAGER::apply_tie_offs(BSG_NODE* node, BSG_RECIPE* recipe) {
    // With the compiled tables the whole node is handed over and the rules are not consulted. The
    // table manager can be made anew for each node because its data are the constant tables of
    // this file.
    if (m_use_mz_tables) {
        BSGI_MZ_TIE_OFF_MANAGER mz_manager;
        mz_manager.apply_tie_offs(node, recipe);
        return;
    }
    // A block type without a rule gets the CRF fan-in default and nothing more. Giving a type its
    // first rule therefore switches that default off, unless the rule is marked as peripheral.
    const auto it = m_rules.find(node->get_node_type());
    if (it == m_rules.end()) {
        tie_off_crf_fan_in_ports(node, recipe);
        return;
    }
    const BSGI::TIE_OFFS_TIE_OFF_RULE& rule = it->second;
    if (rule.is_peripheral())
        tie_off_crf_fan_in_ports(node, recipe);
    // Port rules come before vector rules, and both can write a port's connection type directly.
    // Where a port rule covers a whole bus and a vector without override names some of its
    // indices, the vector's values are the ones that stay.
    for (const BSGI::TIE_OFFS_TIE_OFF_RULE_TIE_OFF_PORT& port_rule : rule.tie_off_port())
        apply_port_rule(node, port_rule);
    for (const BSGI::TIE_OFFS_TIE_OFF_RULE_TIE_OFF_VECTOR& vector_rule : rule.tie_off_vector())
        apply_vector_rule(node, vector_rule, recipe);
}

void BSGI_TIE_OFF_MANAGER::tie_off_crf_fan_in_ports(BSG_NODE* node, BSG_RECIPE* recipe) {
    crf_fan_in_tie_off(node, recipe);
}

// A port rule's override has no effect: connected ports are left to their nets.
void BSGI_TIE_OFF_MANAGER::apply_port_rule(BSG_NODE* node,
                                           const BSGI::TIE_OFFS_TIE_OFF_RULE_TIE_OFF_PORT& port_rule) {
    // The lookup is by name and can give several ports; each of them gets the same value. A name
    // the node lacks is only logged, so one rule can serve nodes that differ in their ports.
    const std::vector<BSG_PORT*> ports = node->lookup_ports(port_rule.port_name());
    if (ports.empty()) {
        bsgi_debug_printf(2, "WARNING: Couldn't find port %s in node %s!", port_rule.port_name().c_str(),
                          node->get_node_type().c_str());
        return;
    }
    for (BSG_PORT* port : ports) {
        // A port that already has a net is skipped altogether: it keeps its connection type and
        // does not get the mark for a net of its own either.
        if (port->get_net() != nullptr)
            continue;
        port->set_connection_type(setting_of(port_rule.value()));
        if (port_rule.separate_net())
            mark_separate_net(port);
    }
}

void BSGI_TIE_OFF_MANAGER::apply_vector_rule(BSG_NODE* node,
                                             const BSGI::TIE_OFFS_TIE_OFF_RULE_TIE_OFF_VECTOR& vector_rule,
                                             BSG_RECIPE* recipe) {
    // A vector for location 3 is applied to a node whose name ends in 3 and passed over, without a
    // warning, for one that ends in 4. This way a single rule can hold different values for
    // neighbouring blocks of one type.
    if (location_digit(node) != vector_rule.location())
        return;
    // 64 bits: a range ending at the largest index must end.
    const int64_t initial_bit = vector_rule.initial_bit();
    // One warning per vector, however many of its indices the node lacks.
    int64_t missing = 0;
    int first_missing = 0;
    for (int64_t i = initial_bit; i <= vector_rule.last_bit(); ++i) {
        const int index = static_cast<int>(i);
        BSG_PORT* port = node->lookup_port(vector_rule.port_name(), {index});
        if (port == nullptr) {
            // The counter rises with each missing index, but only the first is remembered. If
            // indices 2, 3 and 9 are missing, the count is 3 and the log says "index 2 and 2
            // more".
            if (missing++ == 0)
                first_missing = index;
            continue;
        }
        // Bit 0 of the value belongs to initial_bit, not to index 0. With initial_bit 4 and value
        // 5, binary 101, indices 4 and 6 go to VCC and index 5 to GND. The 32 bits repeat on a
        // longer range: index 36 uses bit 0 again and goes to VCC. Without the remainder the shift
        // would reach the width of the value, which is undefined.
        const bool bit = ((vector_rule.value() >> ((i - initial_bit) % 32)) & 1u) != 0;
        const BSG_PORT::CONNECTION_TYPE setting = bit ? BSG_PORT::VCC : BSG_PORT::GND;
        // With override the change is queued in the recipe as an operation for a connected port;
        // otherwise the type is set on the port at once. Unlike apply_port_rule, this path does
        // not look at the port's net first.
        if (vector_rule.override())
            recipe->add_operation(BSG_TIE_OFF_CONNECTED_PORT_OP(port, setting));
        else
            port->set_connection_type(setting);
        if (vector_rule.separate_net())
            mark_separate_net(port);
    }
    if (missing == 1)
        bsgi_debug_printf(2, "WARNING: Couldn't find port %s with index %d in node %s!",
                          vector_rule.port_name().c_str(), first_missing, node->get_node_type().c_str());
    else if (missing > 1)
        bsgi_debug_printf(2, "WARNING: Couldn't find port %s with index %d and %lld more in node %s!",
                          vector_rule.port_name().c_str(), first_missing, static_cast<long long>(missing - 1),
                          node->get_node_type().c_str());
}

// ---- compiled-in tables ----

namespace {

// The last column of the port tables. 1 leaves the port without a mark; 0 is the value that
// apply_port_tie_offs and apply_setting test for before they mark the port for a net of its own.
constexpr int32_t SHARED = 1;
constexpr int32_t SEPARATE = 0;

// The port tables by name.
// LAB-50
const BSGI_PORT_TIE_OFF k_lab_50_tie_offs[] = {
    {"labclka", BSG_PORT::VCC, SHARED},         {"labclkb", BSG_PORT::VCC, SHARED},
    {"labclkc", BSG_PORT::VCC, SHARED},         {"labclkd", BSG_PORT::VCC, SHARED},
    {"leima", BSG_PORT::VCC, SHARED},           {"leimb", BSG_PORT::VCC, SHARED},
    {"leimdc0_", BSG_PORT::VCC, SHARED},        {"leimdc1_", BSG_PORT::VCC, SHARED},
    {"leime0_", BSG_PORT::VCC, SHARED},         {"leime1_", BSG_PORT::VCC, SHARED},
    {"leimf0_", BSG_PORT::VCC, SHARED},         {"leimf1_", BSG_PORT::VCC, SHARED},
    {"lsima", BSG_PORT::VCC, SHARED},           {"lsimb", BSG_PORT::VCC, SHARED},
    {"lsimc", BSG_PORT::VCC, SHARED},           {"lsimd", BSG_PORT::VCC, SHARED},
    {"lsime", BSG_PORT::VCC, SHARED},           {"lsimf", BSG_PORT::VCC, SHARED},
    {"clkmx", BSG_PORT::VCC, SHARED},           {"lsim[0]", BSG_PORT::VCC, SHARED},
    {"lsim[1]", BSG_PORT::VCC, SHARED},         {"lsim[2]", BSG_PORT::VCC, SHARED},
    {"lsim[3]", BSG_PORT::VCC, SHARED},         {"lsim[4]", BSG_PORT::VCC, SHARED},
    {"lsim[5]", BSG_PORT::VCC, SHARED},         {"lsim[6]", BSG_PORT::VCC, SHARED},
    {"lsim[7]", BSG_PORT::VCC, SHARED},         {"labnccin", BSG_PORT::VCC, SHARED},
    {"labatscin", BSG_PORT::GND, SHARED},       {"frzlogic", BSG_PORT::GND, SEPARATE},
    {"frzreg", BSG_PORT::GND, SEPARATE},        {"nfrzdrv", BSG_PORT::VCC, SEPARATE},
    {"tverify", BSG_PORT::GND, SEPARATE},       {"tverify_opbii", BSG_PORT::GND, SEPARATE},
    {"tverify_opbit", BSG_PORT::GND, SEPARATE}, {"clk0regscan", BSG_PORT::GND, SHARED},
    {"regscan", BSG_PORT::GND, SHARED},         {"regscanclken", BSG_PORT::GND, SHARED},
    {"regscanin_l", BSG_PORT::GND, SHARED},     {"regscanin_r", BSG_PORT::GND, SHARED},
    {"t_regscan", BSG_PORT::GND, SHARED},       {"clk0regscan", BSG_PORT::GND, SHARED},
    {"regscanout0_h", BSG_PORT::GND, SHARED},   {"b_regscanout0", BSG_PORT::GND, SHARED},
    {"t_dftunload", BSG_PORT::GND, SHARED},     {"t_regscan_ce", BSG_PORT::GND, SHARED},
    {"vcchg_la", BSG_PORT::VCC, SHARED},        {"vccl_la", BSG_PORT::VCC, SHARED},
    {"leimc0", BSG_PORT::VCC, SHARED},          {"leimc1", BSG_PORT::VCC, SHARED},
    {"leimd0", BSG_PORT::VCC, SHARED},          {"leimd1", BSG_PORT::VCC, SHARED},
    {"leime", BSG_PORT::VCC, SHARED},           {"leimf", BSG_PORT::VCC, SHARED},
};
// LAB
const BSGI_PORT_TIE_OFF k_lab_tie_offs[] = {
    {"leima", BSG_PORT::VCC, SHARED},         {"leimb", BSG_PORT::VCC, SHARED},
    {"leimdc0_", BSG_PORT::VCC, SHARED},      {"leimdc1_", BSG_PORT::VCC, SHARED},
    {"leime0_", BSG_PORT::VCC, SHARED},       {"leime1_", BSG_PORT::VCC, SHARED},
    {"leimf0_", BSG_PORT::VCC, SHARED},       {"leimf1_", BSG_PORT::VCC, SHARED},
    {"lsima", BSG_PORT::VCC, SHARED},         {"lsimb", BSG_PORT::VCC, SHARED},
    {"lsimc", BSG_PORT::VCC, SHARED},         {"lsimd", BSG_PORT::VCC, SHARED},
    {"lsime", BSG_PORT::VCC, SHARED},         {"lsimf", BSG_PORT::VCC, SHARED},
    {"clkmx", BSG_PORT::VCC, SHARED},         {"lsim[0]", BSG_PORT::VCC, SHARED},
    {"lsim[1]", BSG_PORT::VCC, SHARED},       {"lsim[2]", BSG_PORT::VCC, SHARED},
    {"lsim[3]", BSG_PORT::VCC, SHARED},       {"lsim[4]", BSG_PORT::VCC, SHARED},
    {"lsim[5]", BSG_PORT::VCC, SHARED},       {"lsim[6]", BSG_PORT::VCC, SHARED},
    {"lsim[7]", BSG_PORT::VCC, SHARED},       {"labnccin", BSG_PORT::VCC, SHARED},
    {"labatscin", BSG_PORT::GND, SHARED},     {"s_frzlogic", BSG_PORT::GND, SEPARATE},
    {"s_frzreg", BSG_PORT::GND, SEPARATE},    {"s_nfrzdrv", BSG_PORT::VCC, SEPARATE},
    {"clk0regscan", BSG_PORT::GND, SHARED},   {"regscan", BSG_PORT::GND, SHARED},
    {"regscanclken", BSG_PORT::GND, SHARED},  {"regscanin_l", BSG_PORT::GND, SHARED},
    {"regscanin_r", BSG_PORT::GND, SHARED},   {"t_regscan", BSG_PORT::GND, SHARED},
    {"clk0regscan", BSG_PORT::GND, SHARED},   {"regscanout0_h", BSG_PORT::GND, SHARED},
    {"b_regscanout0", BSG_PORT::GND, SHARED}, {"t_dftunload", BSG_PORT::GND, SHARED},
    {"t_regscan_ce", BSG_PORT::GND, SHARED},  {"s_dl_clear", BSG_PORT::GND, SHARED},
    {"t_pre_config", BSG_PORT::GND, SHARED},  {"vcchg_la", BSG_PORT::VCC, SHARED},
    {"vccl_la", BSG_PORT::VCC, SHARED},       {"leimc0", BSG_PORT::VCC, SHARED},
    {"leimc1", BSG_PORT::VCC, SHARED},        {"leimd0", BSG_PORT::VCC, SHARED},
    {"leimd1", BSG_PORT::VCC, SHARED},        {"leime", BSG_PORT::VCC, SHARED},
    {"leimf", BSG_PORT::VCC, SHARED},
};
// MLAB-50
const BSGI_PORT_TIE_OFF k_mlab_50_tie_offs[] = {
    {"labclka", BSG_PORT::VCC, SHARED},         {"labclkb", BSG_PORT::VCC, SHARED},
    {"labclkc", BSG_PORT::VCC, SHARED},         {"labclkd", BSG_PORT::VCC, SHARED},
    {"leima", BSG_PORT::VCC, SHARED},           {"leimb", BSG_PORT::VCC, SHARED},
    {"leimdc0_", BSG_PORT::VCC, SHARED},        {"leimdc1_", BSG_PORT::VCC, SHARED},
    {"leime0_", BSG_PORT::VCC, SHARED},         {"leime1_", BSG_PORT::VCC, SHARED},
    {"leimf0_", BSG_PORT::VCC, SHARED},         {"leimf1_", BSG_PORT::VCC, SHARED},
    {"lsima", BSG_PORT::VCC, SHARED},           {"lsimb", BSG_PORT::VCC, SHARED},
    {"lsimc", BSG_PORT::VCC, SHARED},           {"lsimd", BSG_PORT::VCC, SHARED},
    {"lsime", BSG_PORT::VCC, SHARED},           {"lsimf", BSG_PORT::VCC, SHARED},
    {"clkmx", BSG_PORT::VCC, SHARED},           {"lsim[0]", BSG_PORT::VCC, SHARED},
    {"lsim[1]", BSG_PORT::VCC, SHARED},         {"lsim[2]", BSG_PORT::VCC, SHARED},
    {"lsim[3]", BSG_PORT::VCC, SHARED},         {"lsim[4]", BSG_PORT::VCC, SHARED},
    {"lsim[5]", BSG_PORT::VCC, SHARED},         {"lsim[6]", BSG_PORT::VCC, SHARED},
    {"lsim[7]", BSG_PORT::VCC, SHARED},         {"labnccin", BSG_PORT::VCC, SHARED},
    {"labatscin", BSG_PORT::GND, SHARED},       {"frzlogic", BSG_PORT::GND, SEPARATE},
    {"frzreg", BSG_PORT::GND, SEPARATE},        {"nfrzdrv", BSG_PORT::VCC, SEPARATE},
    {"tverify", BSG_PORT::GND, SEPARATE},       {"tverify_opbii", BSG_PORT::GND, SEPARATE},
    {"tverify_opbit", BSG_PORT::GND, SEPARATE}, {"clk0regscan", BSG_PORT::GND, SHARED},
    {"regscan", BSG_PORT::GND, SHARED},         {"regscanclken", BSG_PORT::GND, SHARED},
    {"regscanin_l", BSG_PORT::GND, SHARED},     {"regscanin_r", BSG_PORT::GND, SHARED},
    {"t_regscan", BSG_PORT::GND, SHARED},       {"clk0regscan", BSG_PORT::GND, SHARED},
    {"b_regscanout0", BSG_PORT::GND, SHARED},   {"t_dftunload", BSG_PORT::GND, SHARED},
    {"t_regscan_ce", BSG_PORT::GND, SHARED},    {"vcchg_la", BSG_PORT::VCC, SHARED},
    {"vccl_la", BSG_PORT::VCC, SHARED},         {"leimc0", BSG_PORT::VCC, SHARED},
    {"leimc1", BSG_PORT::VCC, SHARED},          {"leimd0", BSG_PORT::VCC, SHARED},
    {"leimd1", BSG_PORT::VCC, SHARED},          {"leime", BSG_PORT::VCC, SHARED},
    {"leimf", BSG_PORT::VCC, SHARED},
};
// MLAB
const BSGI_PORT_TIE_OFF k_mlab_tie_offs[] = {
    {"leima", BSG_PORT::VCC, SHARED},         {"leimb", BSG_PORT::VCC, SHARED},
    {"leimc0", BSG_PORT::VCC, SHARED},        {"leimc1", BSG_PORT::VCC, SHARED},
    {"leimd0", BSG_PORT::VCC, SHARED},        {"leimd1", BSG_PORT::VCC, SHARED},
    {"leime", BSG_PORT::VCC, SHARED},         {"leimf", BSG_PORT::VCC, SHARED},
    {"lsim", BSG_PORT::VCC, SHARED},          {"lsima", BSG_PORT::VCC, SHARED},
    {"lsimb", BSG_PORT::VCC, SHARED},         {"lsimc", BSG_PORT::VCC, SHARED},
    {"lsimd", BSG_PORT::VCC, SHARED},         {"lsime", BSG_PORT::VCC, SHARED},
    {"lsimf", BSG_PORT::VCC, SHARED},         {"lsimg", BSG_PORT::VCC, SHARED},
    {"lsimh", BSG_PORT::VCC, SHARED},         {"lsim[0]", BSG_PORT::VCC, SHARED},
    {"lsim[1]", BSG_PORT::VCC, SHARED},       {"lsim[2]", BSG_PORT::VCC, SHARED},
    {"lsim[3]", BSG_PORT::VCC, SHARED},       {"lsim[4]", BSG_PORT::VCC, SHARED},
    {"lsim[5]", BSG_PORT::VCC, SHARED},       {"lsim[6]", BSG_PORT::VCC, SHARED},
    {"lsim[7]", BSG_PORT::VCC, SHARED},       {"rowclk_buf0", BSG_PORT::VCC, SHARED},
    {"rowclk_buf1", BSG_PORT::VCC, SHARED},   {"rowclk_buf2", BSG_PORT::VCC, SHARED},
    {"rowclk_buf3", BSG_PORT::VCC, SHARED},   {"rowclk_buf4", BSG_PORT::VCC, SHARED},
    {"rowclk_buf5", BSG_PORT::VCC, SHARED},   {"rowclk_buf[0]", BSG_PORT::VCC, SHARED},
    {"rowclk_buf[1]", BSG_PORT::VCC, SHARED}, {"rowclk_buf[2]", BSG_PORT::VCC, SHARED},
    {"rowclk_buf[3]", BSG_PORT::VCC, SHARED}, {"rowclk_buf[4]", BSG_PORT::VCC, SHARED},
    {"rowclk_buf[5]", BSG_PORT::VCC, SHARED}, {"labnccin", BSG_PORT::VCC, SHARED},
    {"labatscin", BSG_PORT::GND, SHARED},     {"s_frzlogic", BSG_PORT::GND, SEPARATE},
    {"s_frzreg", BSG_PORT::GND, SEPARATE},    {"s_nfrzdrv", BSG_PORT::VCC, SEPARATE},
    {"clk0regscan", BSG_PORT::GND, SHARED},   {"regscan", BSG_PORT::GND, SHARED},
    {"regscanclken", BSG_PORT::GND, SHARED},  {"regscanin_l", BSG_PORT::GND, SHARED},
    {"regscanin_r", BSG_PORT::GND, SHARED},   {"t_regscan", BSG_PORT::GND, SHARED},
    {"clk0regscan", BSG_PORT::GND, SHARED},   {"b_regscanout0", BSG_PORT::GND, SHARED},
    {"t_dftunload", BSG_PORT::GND, SHARED},   {"s_dl_clear", BSG_PORT::GND, SHARED},
    {"t_pre_config", BSG_PORT::GND, SHARED},  {"vcchg_la", BSG_PORT::VCC, SHARED},
    {"vccl_la", BSG_PORT::VCC, SHARED},
};
// DSP
const BSGI_PORT_TIE_OFF k_dsp_tie_offs[] = {
    {"leim", BSG_PORT::VCC, SHARED},
    {"leimr", BSG_PORT::VCC, SHARED},
    {"clkmx", BSG_PORT::VCC, SHARED},
    {"cascade_in", BSG_PORT::UNKNOWN_X, SHARED},
    {"chain_in", BSG_PORT::UNKNOWN_X, SHARED},
    {"redcascade_in", BSG_PORT::UNKNOWN_X, SHARED},
    {"redchain_in", BSG_PORT::UNKNOWN_X, SHARED},
    {"labclk", BSG_PORT::VCC, SHARED},
    {"cascadein", BSG_PORT::UNKNOWN_X, SHARED},
    {"chainin", BSG_PORT::UNKNOWN_X, SHARED},
    {"redcascadein", BSG_PORT::UNKNOWN_X, SHARED},
    {"redchainin", BSG_PORT::UNKNOWN_X, SHARED},
};
// M20K
const BSGI_PORT_TIE_OFF k_m20k_tie_offs[] = {
    {"leim", BSG_PORT::VCC, SHARED},
    {"leiml", BSG_PORT::VCC, SHARED},
    {"clkmx", BSG_PORT::VCC, SHARED},
};
// IO48
const BSGI_PORT_TIE_OFF k_io48_tie_offs[] = {
    {"frzlogic", BSG_PORT::GND, SEPARATE},
    {"frzreg", BSG_PORT::GND, SEPARATE},
    {"nfrzdrv", BSG_PORT::VCC, SEPARATE},
    {"csren", BSG_PORT::VCC, SHARED},
};
// DCM-IO
const BSGI_PORT_TIE_OFF k_dcm_io_tie_offs[] = {
    {"ch0_pcs_chnl_hip_frzreg", BSG_PORT::GND, SEPARATE},
    {"ch0_pld_chnl_hip_frzreg", BSG_PORT::GND, SEPARATE},
    {"ch1_pcs_chnl_hip_frzreg", BSG_PORT::GND, SEPARATE},
    {"ch1_pld_chnl_hip_frzreg", BSG_PORT::GND, SEPARATE},
    {"ch2_pcs_chnl_hip_frzreg", BSG_PORT::GND, SEPARATE},
    {"ch2_pld_chnl_hip_frzreg", BSG_PORT::GND, SEPARATE},
    {"ch3_pcs_chnl_hip_frzreg", BSG_PORT::GND, SEPARATE},
    {"ch3_pld_chnl_hip_frzreg", BSG_PORT::GND, SEPARATE},
    {"ch4_pcs_chnl_hip_frzreg", BSG_PORT::GND, SEPARATE},
    {"ch4_pld_chnl_hip_frzreg", BSG_PORT::GND, SEPARATE},
    {"ch5_pcs_chnl_hip_frzreg", BSG_PORT::GND, SEPARATE},
    {"ch5_pld_chnl_hip_frzreg", BSG_PORT::GND, SEPARATE},
    {"frzlogic", BSG_PORT::GND, SEPARATE},
    {"nfrzdrv", BSG_PORT::VCC, SEPARATE},
    {"nfrzdrv__tfthru", BSG_PORT::VCC, SEPARATE},
    {"nfrzlogic", BSG_PORT::VCC, SEPARATE},
    {"nfrzlogic__tfthru", BSG_PORT::VCC, SEPARATE},
    {"ch0_pcs_chnl_hip_nfrzdrv", BSG_PORT::VCC, SEPARATE},
    {"ch0_pld_chnl_hip_nfrzdrv", BSG_PORT::VCC, SEPARATE},
    {"ch1_pcs_chnl_hip_nfrzdrv", BSG_PORT::VCC, SEPARATE},
    {"ch1_pld_chnl_hip_nfrzdrv", BSG_PORT::VCC, SEPARATE},
    {"ch2_pcs_chnl_hip_nfrzdrv", BSG_PORT::VCC, SEPARATE},
    {"ch2_pld_chnl_hip_nfrzdrv", BSG_PORT::VCC, SEPARATE},
    {"ch3_pcs_chnl_hip_nfrzdrv", BSG_PORT::VCC, SEPARATE},
    {"ch3_pld_chnl_hip_nfrzdrv", BSG_PORT::VCC, SEPARATE},
    {"ch4_pcs_chnl_hip_nfrzdrv", BSG_PORT::VCC, SEPARATE},
    {"ch4_pld_chnl_hip_nfrzdrv", BSG_PORT::VCC, SEPARATE},
    {"ch5_pcs_chnl_hip_nfrzdrv", BSG_PORT::VCC, SEPARATE},
    {"ch5_pld_chnl_hip_nfrzdrv", BSG_PORT::VCC, SEPARATE},
    {"csr_en", BSG_PORT::VCC, SHARED},
    {"tregscanclk0_t", BSG_PORT::GND, SHARED},
};
// HSSI
const BSGI_PORT_TIE_OFF k_hssi_tie_offs[] = {
    {"ch0_pld_partial_reconfig", BSG_PORT::VCC, SHARED}, {"ch1_pld_partial_reconfig", BSG_PORT::VCC, SHARED},
    {"ch2_pld_partial_reconfig", BSG_PORT::VCC, SHARED}, {"ch3_pld_partial_reconfig", BSG_PORT::VCC, SHARED},
    {"ch4_pld_partial_reconfig", BSG_PORT::VCC, SHARED}, {"ch5_pld_partial_reconfig", BSG_PORT::VCC, SHARED},
    {"ch0_pld_pma_nrpi_freeze", BSG_PORT::VCC, SHARED},  {"ch1_pld_pma_nrpi_freeze", BSG_PORT::VCC, SHARED},
    {"ch2_pld_pma_nrpi_freeze", BSG_PORT::VCC, SHARED},  {"ch3_pld_pma_nrpi_freeze", BSG_PORT::VCC, SHARED},
    {"ch4_pld_pma_nrpi_freeze", BSG_PORT::VCC, SHARED},  {"ch5_pld_pma_nrpi_freeze", BSG_PORT::VCC, SHARED},
    {"ch0_pld_scan_mode_n", BSG_PORT::VCC, SHARED},      {"ch1_pld_scan_mode_n", BSG_PORT::VCC, SHARED},
    {"ch2_pld_scan_mode_n", BSG_PORT::VCC, SHARED},      {"ch3_pld_scan_mode_n", BSG_PORT::VCC, SHARED},
    {"ch4_pld_scan_mode_n", BSG_PORT::VCC, SHARED},      {"ch5_pld_scan_mode_n", BSG_PORT::VCC, SHARED},
    {"ch0_pld_scan_shift_n", BSG_PORT::VCC, SHARED},     {"ch1_pld_scan_shift_n", BSG_PORT::VCC, SHARED},
    {"ch2_pld_scan_shift_n", BSG_PORT::VCC, SHARED},     {"ch3_pld_scan_shift_n", BSG_PORT::VCC, SHARED},
    {"ch4_pld_scan_shift_n", BSG_PORT::VCC, SHARED},     {"ch5_pld_scan_shift_n", BSG_PORT::VCC, SHARED},
    {"pcs_frzreg_in_bot", BSG_PORT::GND, SEPARATE},      {"pcs_nfrzdrv_in_bot", BSG_PORT::VCC, SEPARATE},
    {"pcs_plniotri_in_bot", BSG_PORT::VCC, SHARED},      {"pcs_usermode_in_bot", BSG_PORT::VCC, SHARED},
    {"iocsr_rdy_dly_in_bot", BSG_PORT::VCC, SHARED},     {"iocsr_rdy_in_bot", BSG_PORT::VCC, SHARED},
    {"pcs_npor_in_bot", BSG_PORT::VCC, SEPARATE},        {"csrin", BSG_PORT::GND, SHARED},
};
// RT-LAB
const BSGI_PORT_TIE_OFF k_rt_lab_tie_offs[] = {
    {"nfrzdrv", BSG_PORT::VCC, SEPARATE},
    {"shfrw", BSG_PORT::GND, SEPARATE},
    {"frzlogic", BSG_PORT::GND, SEPARATE},
};
// RT-M20K-DSPR
const BSGI_PORT_TIE_OFF k_rt_m20k_dspr_tie_offs[] = {
    {"nfrzdrv", BSG_PORT::VCC, SEPARATE},
    {"shfrw", BSG_PORT::GND, SEPARATE},
    {"frzlogic", BSG_PORT::GND, SEPARATE},
};
// RT-MPTOL-CRC
const BSGI_PORT_TIE_OFF k_rt_mptol_crc_tie_offs[] = {
    {"nfrzdrv", BSG_PORT::VCC, SEPARATE},
    {"shfrw", BSG_PORT::GND, SEPARATE},
    {"frzlogic", BSG_PORT::GND, SEPARATE},
};
// RT-HIOR
const BSGI_PORT_TIE_OFF k_rt_hior_tie_offs[] = {
    {"nfrzdrv", BSG_PORT::VCC, SEPARATE},
    {"t_nrpi_freeze", BSG_PORT::VCC, SEPARATE},
    {"frzlogic", BSG_PORT::GND, SEPARATE},
};
// RT-MPTPR
const BSGI_PORT_TIE_OFF k_rt_mptpr_tie_offs[] = {
    {"nfrzdrv", BSG_PORT::VCC, SEPARATE},
    {"mpt_hps_local_ctrl_0", BSG_PORT::GND, SEPARATE},
    {"mpt_hps_local_ctrl_1", BSG_PORT::GND, SEPARATE},
    {"frzlogic", BSG_PORT::GND, SEPARATE},
};
// RT-MPTOL
const BSGI_PORT_TIE_OFF k_rt_mptol_tie_offs[] = {
    {"nfrzdrv", BSG_PORT::VCC, SEPARATE},
    {"frzlogic", BSG_PORT::GND, SEPARATE},
};
// RT-MPTOR
const BSGI_PORT_TIE_OFF k_rt_mptor_tie_offs[] = {
    {"nfrzdrv", BSG_PORT::VCC, SEPARATE},
    {"frzlogic", BSG_PORT::GND, SEPARATE},
};
// RT-DSPL
const BSGI_PORT_TIE_OFF k_rt_dspl_tie_offs[] = {
    {"nfrzdrv", BSG_PORT::VCC, SEPARATE},
    {"frzlogic", BSG_PORT::GND, SEPARATE},
};
// RT-HIOL
const BSGI_PORT_TIE_OFF k_rt_hiol_tie_offs[] = {
    {"nfrzdrv", BSG_PORT::VCC, SEPARATE},       {"shfrw", BSG_PORT::GND, SEPARATE},
    {"frzlogic", BSG_PORT::GND, SEPARATE},      {"t_nrpi_freeze", BSG_PORT::VCC, SEPARATE},
    {"b_nrpi_freeze", BSG_PORT::VCC, SEPARATE},
};
// TAP-CS
const BSGI_PORT_TIE_OFF k_tap_cs_tie_offs[] = {
    {"s6__emulation_sclk", BSG_PORT::GND, SEPARATE},
    {"s6__rscan_sclk", BSG_PORT::GND, SEPARATE},
    {"s8__shfrw", BSG_PORT::GND, SEPARATE},
};
// TS-BASE
const BSGI_PORT_TIE_OFF k_ts_base_tie_offs[] = {
    {"s4__nfrzdrv", BSG_PORT::VCC, SEPARATE},          {"s4__frzreg", BSG_PORT::GND, SEPARATE},
    {"s4__frzlogic", BSG_PORT::GND, SEPARATE},         {"s5__rscan_rowclk", BSG_PORT::GND, SEPARATE},
    {"s5__emulation_rowclk", BSG_PORT::GND, SEPARATE},
};
// TS-BASE-RED
const BSGI_PORT_TIE_OFF k_ts_base_red_tie_offs[] = {
    {"s4__nfrzdrv", BSG_PORT::VCC, SEPARATE},          {"s4__frzreg", BSG_PORT::GND, SEPARATE},
    {"s4__frzlogic", BSG_PORT::GND, SEPARATE},         {"s5__rscan_rowclk", BSG_PORT::GND, SEPARATE},
    {"s5__emulation_rowclk", BSG_PORT::GND, SEPARATE},
};
// HSEAM
const BSGI_PORT_TIE_OFF k_hseam_tie_offs[] = {
    {"s2__clr_n", BSG_PORT::VCC, SEPARATE},
};
// VSEAM
const BSGI_PORT_TIE_OFF k_vseam_tie_offs[] = {
    {"s4__clr_n", BSG_PORT::VCC, SEPARATE},
};
// CLKSW-Z
const BSGI_PORT_TIE_OFF k_clksw_z_tie_offs[] = {
    {"s4__clr_n", BSG_PORT::VCC, SEPARATE},
};
// CLKSW-F
const BSGI_PORT_TIE_OFF k_clksw_f_tie_offs[] = {
    {"s4__clr_n", BSG_PORT::VCC, SEPARATE},
};

// Taking the array by reference lets the compiler deduce N, so the row count follows the table
// when rows are added or removed. A pointer parameter would lose it. The result points at the rows
// and does not copy them.
template <size_t N>
BSGI_PORT_TIE_OFF_TABLE table_of(const char* name, const BSGI_PORT_TIE_OFF (&rows)[N]) {
    return {name, rows, static_cast<int>(N)};
}

// mz_dispatch keeps pointers to elements of this vector, so they must not move: it is filled once
// and constant afterwards. A new port table can be found by port_table only after it has been
// entered here under the name used there.
const std::vector<BSGI_PORT_TIE_OFF_TABLE> g_port_tie_off_tables = {
    table_of("LAB-50", k_lab_50_tie_offs),
    table_of("LAB", k_lab_tie_offs),
    table_of("MLAB-50", k_mlab_50_tie_offs),
    table_of("MLAB", k_mlab_tie_offs),
    table_of("DSP", k_dsp_tie_offs),
    table_of("M20K", k_m20k_tie_offs),
    table_of("IO48", k_io48_tie_offs),
    table_of("DCM-IO", k_dcm_io_tie_offs),
    table_of("HSSI", k_hssi_tie_offs),
    table_of("RT-LAB", k_rt_lab_tie_offs),
    table_of("RT-M20K-DSPR", k_rt_m20k_dspr_tie_offs),
    table_of("RT-MPTOL-CRC", k_rt_mptol_crc_tie_offs),
    table_of("RT-HIOR", k_rt_hior_tie_offs),
    table_of("RT-MPTPR", k_rt_mptpr_tie_offs),
    table_of("RT-MPTOL", k_rt_mptol_tie_offs),
    table_of("RT-MPTOR", k_rt_mptor_tie_offs),
    table_of("RT-DSPL", k_rt_dspl_tie_offs),
    table_of("RT-HIOL", k_rt_hiol_tie_offs),
    table_of("TAP-CS", k_tap_cs_tie_offs),
    table_of("TS-BASE", k_ts_base_tie_offs),
    table_of("TS-BASE-RED", k_ts_base_red_tie_offs),
    table_of("HSEAM", k_hseam_tie_offs),
    table_of("VSEAM", k_vseam_tie_offs),
    table_of("CLKSW-Z", k_clksw_z_tie_offs),
    table_of("CLKSW-F", k_clksw_f_tie_offs)};

// Compares the text of the names, not the pointers, one table after the other. An unknown name is
// an internal error, so a misspelt table name in mz_dispatch shows the first time that map is
// built, whatever node asked for it.
const BSGI_PORT_TIE_OFF_TABLE& port_table(const char* name) {
    for (const BSGI_PORT_TIE_OFF_TABLE& table : g_port_tie_off_tables)
        if (std::string(name) == table.name)
            return table;
    BSGI_INTERNAL_ERROR("table");
}

// The second step is needed: without init_connection_settings the per-index list is not built, and
// apply_setting would read past its end. Settings made here are always SHARED, so they do not mark
// ports for a net of their own.
BSGI_TIE_OFF_SETTING make_setting(int32_t location, int32_t initial_bit, int32_t last_bit,
                                  const char* port_name, uint32_t value, bool override) {
    BSGI_TIE_OFF_SETTING setting(location, initial_bit, last_bit, port_name, value, SHARED, override);
    setting.init_connection_settings();
    return setting;
}

// The single settings: the LVDS tile's 12, then the IO tile's 31.
const std::vector<BSGI_TIE_OFF_SETTING> g_single_settings = [] {
    std::vector<BSGI_TIE_OFF_SETTING> settings;
    // The pushes below add up to 12 + 8 + 8 + 8 + 7 = 43. A wrong number here would cost a
    // reallocation at most.
    settings.reserve(43);
    // These 12 entries must stay first and stay 12, because the LVDS and IO lists further down are
    // cut out of the vector by position. An entry put before them would shift both lists.
    for (int32_t location = 0; location < 12; ++location)
        settings.push_back(make_setting(location, 0, 0, "s166_39_0__iooct_enser__enser", 0, false));
    // (2u << location) - 1 sets the lowest location + 1 bits. Location 0 gives 1, so index 0 goes
    // to VCC and 1 to 11 to GND; location 7 gives 255, so indices 0 to 7 go to VCC and 8 to 11 to
    // GND.
    for (int32_t location = 0; location < 8; ++location)
        settings.push_back(make_setting(location, 0, 11, "upndn_t", (2u << location) - 1, false));
    // One bit fewer than for upndn_t: location 0 gives 0 and ties all twelve indices to GND,
    // location 3 gives 7 and ties indices 0 to 2 to VCC, location 7 gives 127.
    for (int32_t location = 0; location < 8; ++location)
        settings.push_back(make_setting(location, 0, 11, "upndn_b", (1u << location) - 1, false));
    settings.push_back(make_setting(7, 0, 0, "enser_top", 0, false));
    settings.push_back(make_setting(7, 0, 0, "clkin_top", 0, false));
    // This entry and the next are the two with override set. apply_setting queues them in the
    // recipe for connected ports, while the other settings are written to the port directly.
    settings.push_back(make_setting(7, 7, 10, "other_enser", 0, true));
    settings.push_back(make_setting(7, 8, 11, "enser_m", 0, true));
    settings.push_back(make_setting(7, 8, 11, "enser_buf_top", 0, false));
    settings.push_back(make_setting(0, 8, 11, "enser_buf_bot", 0, false));
    settings.push_back(make_setting(0, 0, 0, "clkin_bottom", 0, false));
    // Location 0 has last_tile at VCC. The loop after it starts at 1, so that locations 1 to 7 get
    // GND and location 0 is not named twice.
    settings.push_back(make_setting(0, 0, 0, "last_tile", 1, false));
    for (int32_t location = 1; location < 8; ++location)
        settings.push_back(make_setting(location, 0, 0, "last_tile", 0, false));
    return settings;
}();
// The list holds addresses of the elements of g_single_settings, so it has to be defined after
// that vector, as variables of one file are initialised in the order of their definition, and the
// vector must not be resized later.
const std::vector<const BSGI_TIE_OFF_SETTING*> g_single_setting_list = [] {
    std::vector<const BSGI_TIE_OFF_SETTING*> list;
    for (const BSGI_TIE_OFF_SETTING& setting : g_single_settings)
        list.push_back(&setting);
    return list;
}();
// The two tile lists hold copies of the settings, cut at position 12: the first 12 here, the
// remaining 31 in the next list. They also depend on standing below g_single_settings.
const std::vector<BSGI_TIE_OFF_SETTING> g_lvds_tile_settings(g_single_settings.begin(),
                                                             g_single_settings.begin() + 12);
const std::vector<BSGI_TIE_OFF_SETTING> g_io_tile_settings(g_single_settings.begin() + 12,
                                                           g_single_settings.end());

// What a node type gets: a port table (by base family 50 or another; null for none), then the fan-in
// default, then bit settings.
struct MZ_DISPATCH {
    // Used for a base family equal to k_morvalest, whose value is 50; other families use
    // table_other. The two can differ, or one can be null, in which case that family gets no port
    // table for the type.
    const BSGI_PORT_TIE_OFF_TABLE* table_50;
    const BSGI_PORT_TIE_OFF_TABLE* table_other;
    bool fan_in;
    // Points at one of the setting lists of this file and does not own it; null means that the
    // type has no bit settings.
    const std::vector<BSGI_TIE_OFF_SETTING>* settings;
};

// The map is built on the first call and shared by later ones. Building it on demand, not at load,
// lets it take pointers to tables and lists that have been initialised by then.
const std::unordered_map<std::string, MZ_DISPATCH>& mz_dispatch() {
    static const std::unordered_map<std::string, MZ_DISPATCH> dispatch = [] {
        std::unordered_map<std::string, MZ_DISPATCH> rows;
        const auto add = [&rows](std::initializer_list<const char*> types, const char* table_50,
                                 const char* table_other, bool fan_in,
                                 const std::vector<BSGI_TIE_OFF_SETTING>* settings) {
            // The table names are resolved once, while the map is built, so handling a node needs
            // no search by table name. A null name must not reach port_table, which would make a
            // string from it, and is kept as a null pointer.
            const MZ_DISPATCH row{table_50 ? &port_table(table_50) : nullptr,
                                  table_other ? &port_table(table_other) : nullptr, fan_in, settings};
            // Each type of the list gets its own copy of the row. emplace keeps an existing entry,
            // so if a type were added twice, the first row would stay and the second would be
            // ignored without a message.
            for (const char* type : types)
                rows.emplace(type, row);
        };
        add({"la_lab", "cw_la_lab"}, "LAB-50", "LAB", false, nullptr);
        add({"la_mlab", "cw_ml_mlab"}, "MLAB-50", "MLAB", false, nullptr);
        add({"ds_dsp"}, "DSP", "DSP", false, nullptr);
        add({"mm_m20k"}, "M20K", "M20K", false, nullptr);
        add({"io_48_ddr_tile"}, "IO48", "IO48", true, nullptr);
        add({"io_48_lvds_tile", "io_48_lvds_tile_hps", "io_48_lvds_tile_edge", "io_48_3v_tile"}, "IO48",
            "IO48", true, &g_io_tile_settings);
        // Adds io48tilelvds_0 to io48tilelvds_11, which have no port table and get the fan-in
        // default and the LVDS settings. The pointer to the local string is good enough, because
        // the map copies the text into its key before the string goes away.
        for (int n = 0; n < 12; ++n) {
            const std::string type = "io48tilelvds_" + std::to_string(n);
            add({type.c_str()}, nullptr, nullptr, true, &g_lvds_tile_settings);
        }
        add({"cc_dcm_io_t", "cc_dcm_io_t_lpmux", "cc_dcm_io_m", "cc_dcm_io_b_1", "cc_dcm_io_b_2",
             "cc_dcm_io_b_lpmux", "cc_dcm_io_t_lpmux_hip", "cc_dcm_io_t_hip", "cc_dcm_io_m_hip",
             "cc_dcm_io_b_hip_0", "cc_dcm_io_b"},
            "DCM-IO", "DCM-IO", true, nullptr);
        add({"rt_lab_base"}, "RT-LAB", "RT-LAB", false, nullptr);
        add({"rt_m20k_dspr_base"}, "RT-M20K-DSPR", "RT-M20K-DSPR", false, nullptr);
        add({"rt_hior_base"}, "RT-HIOR", "RT-HIOR", false, nullptr);
        add({"rt_mptpr_base"}, "RT-MPTPR", "RT-MPTPR", false, nullptr);
        add({"rt_mptol_base"}, "RT-MPTOL", "RT-MPTOL", false, nullptr);
        add({"rt_mptol_crc_base"}, "RT-MPTOL-CRC", "RT-MPTOL-CRC", false, nullptr);
        add({"rt_mptor_base"}, "RT-MPTOR", "RT-MPTOR", false, nullptr);
        add({"rt_hiol_base"}, "RT-HIOL", "RT-HIOL", false, nullptr);
        add({"rt_dspl_base"}, "RT-DSPL", "RT-DSPL", false, nullptr);
        // From here on the first table is null. With base family 50 these types are found in the
        // map and get nothing, neither a table nor the fan-in default. Removing their rows would
        // change that, since a type missing from the map does get the default.
        add({"cc_tap_cs_bf"}, nullptr, "TAP-CS", false, nullptr);
        add({"cc_ts_base_bf"}, nullptr, "TS-BASE", false, nullptr);
        add({"cc_ts_base_red_bf"}, nullptr, "TS-BASE-RED", false, nullptr);
        add({"cc_hseam_cs_f_bf"}, nullptr, "HSEAM", false, nullptr);
        add({"cc_vseam_tap_f_bf"}, nullptr, "VSEAM", false, nullptr);
        add({"cc_clksw_mux_z_bf"}, nullptr, "CLKSW-Z", false, nullptr);
        add({"cc_clksw_mux_f_bf"}, nullptr, "CLKSW-F", false, nullptr);
        return rows;
    }();
    return dispatch;
}

}  // namespace

const std::vector<BSGI_PORT_TIE_OFF_TABLE>& bsgi_port_tie_off_tables() {
    return g_port_tie_off_tables;
}

// The order is that of the definitions: the 12 LVDS settings first, then the 31 of the IO tile.
const std::vector<const BSGI_TIE_OFF_SETTING*>& bsgi_tie_off_single_settings() {
    return g_single_setting_list;
}

// These are copies of the objects that bsgi_tie_off_single_settings points at, so the two have to
// be compared by content and not by address.
const std::vector<BSGI_TIE_OFF_SETTING>& bsgi_lvds_tile_tie_off_settings() {
    return g_lvds_tile_settings;
}

const std::vector<BSGI_TIE_OFF_SETTING>& bsgi_io_tile_tie_off_settings() {
    return g_io_tile_settings;
}

BSGI_TIE_OFF_SETTING::BSGI_TIE_OFF_SETTING(int32_t location, int32_t initial_bit, int32_t last_bit,
                                           const char* port_name, uint32_t value, int32_t shared_net,
                                           bool override)
    : m_location(location),
      m_initial_bit(initial_bit),
      m_last_bit(last_bit),
      m_port_name(port_name),
      m_value(value),
      m_shared_net(shared_net),
      m_override(override) {}

// Turns the range and the bit value into a list with one entry per index, entry 0 standing for
// m_initial_bit. Clearing first makes a repeated call rebuild the list instead of lengthening it.
void BSGI_TIE_OFF_SETTING::init_connection_settings() {
    m_bsg_connection_settings.clear();
    const int64_t count = static_cast<int64_t>(m_last_bit) - m_initial_bit + 1;
    // For the range 0 to 11 and value 7 this gives three VCC entries and then nine GND entries. As
    // in apply_vector_rule, the bits of the value are used again from bit 0 after 32 indices.
    for (int64_t i = 0; i < count; ++i)
        m_bsg_connection_settings.push_back(((m_value >> (i % 32)) & 1u) != 0 ? BSG_PORT::VCC
                                                                              : BSG_PORT::GND);
    // Catches a range that runs backwards: 5 to 3 has a count of -1, while the list stays at size
    // 0, which raises the error. A range of 5 to 4 has a count of 0 and passes with an empty list.
    if (static_cast<int64_t>(m_bsg_connection_settings.size()) != count)
        BSGI_INTERNAL_ERROR("(int)m_bsg_connection_settings.size() == (m_last_bit-m_initial_bit +1)");
}

void BSGI_MZ_TIE_OFF_MANAGER::apply_tie_offs(BSG_NODE* node, BSG_RECIPE* recipe) {
    const bool morvalest = BSGI_COMPILER_PROXY::get_instance()->get_base_family_enum() == k_morvalest;
    const std::string& type = node->get_node_type();
    const auto it = mz_dispatch().find(type);
    if (it == mz_dispatch().end()) {
        // Searching for part of the name is a fallback for types that are not in the map; a listed
        // type is handled by its row, whatever its name contains. A type with "hssi" in it gets
        // the HSSI table before the fan-in default, the others just the default.
        if (type.find("hssi") != std::string::npos) {
            const BSGI_PORT_TIE_OFF_TABLE& hssi = port_table("HSSI");
            apply_port_tie_offs(node, hssi.rows, hssi.num_rows);
        }
        tie_off_crf_fan_in_ports(node, recipe);
        return;
    }
    const MZ_DISPATCH& row = it->second;
    // Port table, fan-in default and bit settings follow in this order. The table and the settings
    // without override write to the port at once, so where both name a port the bit setting stays.
    // The fan-in default only queues operations, which see the ports as they are when the recipe
    // runs.
    if (const BSGI_PORT_TIE_OFF_TABLE* table = morvalest ? row.table_50 : row.table_other)
        apply_port_tie_offs(node, table->rows, table->num_rows);
    if (row.fan_in)
        tie_off_crf_fan_in_ports(node, recipe);
    if (row.settings != nullptr)
        for (const BSGI_TIE_OFF_SETTING& setting : *row.settings)
            apply_setting(node, setting, recipe);
}

void BSGI_MZ_TIE_OFF_MANAGER::tie_off_crf_fan_in_ports(BSG_NODE* node, BSG_RECIPE* recipe) {
    crf_fan_in_tie_off(node, recipe);
}

void BSGI_MZ_TIE_OFF_MANAGER::apply_port_tie_offs(BSG_NODE* node, const BSGI_PORT_TIE_OFF* tie_offs,
                                                  int num_tie_offs) {
    // The rows are applied from top to bottom, and a name listed twice is set twice, the later row
    // winning. This is harmless for a SHARED row such as clk0regscan in the LAB tables; a repeated
    // SEPARATE row would mark the port twice and fail the assertion in mark_separate_net.
    for (int row = 0; row < num_tie_offs; ++row) {
        const BSGI_PORT_TIE_OFF& tie_off = tie_offs[row];
        // The row stores its setting in a form that is cast further down, so a value other than
        // the four known ones is stopped here, before it reaches a port.
        BSGI_ASSERT(tie_off.setting == BSG_PORT::VCC || tie_off.setting == BSG_PORT::GND ||
                    tie_off.setting == BSG_PORT::UNKNOWN_X || tie_off.setting == BSG_PORT::HI_Z);
        // A name the node lacks gives an empty list and is passed over without a log entry, unlike
        // in apply_port_rule. The tables can therefore name ports that only some node types have.
        for (BSG_PORT* port : node->lookup_ports(tie_off.port_name)) {
            if (port->get_net() != nullptr)
                continue;
            port->set_connection_type(static_cast<BSG_PORT::CONNECTION_TYPE>(tie_off.setting));
            if (tie_off.shared_net == 0)
                mark_separate_net(port);
        }
    }
}

void BSGI_MZ_TIE_OFF_MANAGER::apply_setting(BSG_NODE* node, const BSGI_TIE_OFF_SETTING& setting,
                                            BSG_RECIPE* recipe) {
    const int location = location_digit(node);
    // Walks over the node's ports and keeps those that match in name, location and index. The bus
    // index is read before the name is compared, so it is needed on ports the setting does not
    // concern as well.
    for (BSG_PORT* port : node->get_ports()) {
        // A port without bus index is a range error, whatever its name.
        const int idx = port->get_bus_indices().at(0);
        // Past this test idx lies within the setting's range, so the offset used below fits the
        // list that init_connection_settings built. For enser_m, range 8 to 11 at location 7, a
        // port with index 10 reads entry 2.
        if (port->get_name() != setting.m_port_name || location != setting.m_location ||
            idx < setting.m_initial_bit || idx > setting.m_last_bit)
            continue;
        const BSG_PORT::CONNECTION_TYPE value =
            setting.m_bsg_connection_settings[idx - setting.m_initial_bit];
        if (setting.m_override)
            recipe->add_operation(BSG_TIE_OFF_CONNECTED_PORT_OP(port, value));
        else
            port->set_connection_type(value);
        // Settings from make_setting are SHARED and do not come in here; the branch serves one
        // constructed with 0 for its shared net.
        if (setting.m_shared_net == 0)
            mark_separate_net(port);
    }
}

// ---- CRF tie-off dump ----

void bsgi_dump_crf_tie_offs(const char* uid) {
    BSGI_ASSERT(uid != NULL);
    // The fan-in services leave out the blocks of the mapper's name index: without a flow running, those
    // of a mapper of the tracked flows, made for the dump.
    std::unique_ptr<BSGI_CDB_BLOCK_MAPPER> own_mapper;
    // A mapper made here lives until the function returns, which covers both fan-in queries below.
    // If one is registered already, it is used and own_mapper stays null.
    if (BSGI_CDB_BLOCK_MAPPER::s_instance == nullptr)
        own_mapper = std::make_unique<BSGI_CDB_BLOCK_MAPPER>();
    const BSGI_DYGR_ROUTE_PROXY* route_proxy = BSGI_DEV_PROXY::get_instance().get_route_proxy();
    std::cout << "CRF_DUMP for block_uid:" << uid << "\n";
    std::vector<uint32_t> gids;
    bsgi_dygr_get_block_ports_with_crf_fanin(route_proxy, uid, gids);
    for (uint32_t gid : gids)
        std::cout << "CRF: " << BSGI_ICD_INSTANCE_PORT(gid).to_string() << "\n";
    bsgi_dygr_get_block_ports_with_fcd_fanin(route_proxy, uid, gids);
    // Prints the same two groups that crf_fan_in_tie_off handles, so the dump shows which ports it
    // would queue: those on CRF and FCD_CRF lines.
    for (uint32_t gid : gids) {
        const BSGI_ICD_INSTANCE_PORT port(gid);
        const BSGI_DYGR_CRF_SRC_TRACER tracer(port);
        // No CRF source was found by tracing back from this port. crf_fan_in_tie_off skips such a
        // port, and here it is listed as plain FCD.
        if (tracer.m_crf_port_gids.empty()) {
            std::cout << "FCD: " << port.to_string() << "\n";
            continue;
        }
        // A port with two sources prints as "FCD_CRF: MULTIPLE_CRF_FANIN", the port, " <-- " and
        // both sources. With one source the marker is left out and the rest of the line keeps its
        // form.
        std::cout << "FCD_CRF: " << (tracer.m_crf_port_gids.size() > 1 ? "MULTIPLE_CRF_FANIN " : "")
                  << port.to_string() << " <-- ";
        for (unsigned source : tracer.m_crf_port_gids)
            std::cout << BSGI_ICD_INSTANCE_PORT(source).to_string() << " ";
        std::cout << "\n";
    }
}
