/*
 * Stores, for one process, the symbols and metadata texts attached to netlist atoms and their
 * ports, and loads them from a text form. The key_of overloads turn an atom or term into a
 * PORT_KEY; the reader builds the same keys from numbers, so both meet in the same tables.
 * a2c_read_ascii_for_partition parses and checks the full stream into a record list and only then
 * creates the instance and applies the records, so a rejected stream leaves the store unchanged.
 * The mutex guards the instance pointer, not the tables behind it.
 */
#include "store_a2c.h"

#include <memory>
#include <mutex>
#include <sstream>

#include "store_cdb_atom.h"

namespace {

struct A2C_PROCESS_OBJECTS {
    std::mutex mutex;
    std::unique_ptr<A2C_INTERFACE> instance;
};

A2C_PROCESS_OBJECTS& a2c_process_objects() {
    static A2C_PROCESS_OBJECTS objects;
    return objects;
}

// Lets a lookup that finds nothing return a reference that stays valid.
const std::vector<KSYM>& no_symbols() {
    static const std::vector<KSYM> none;
    return none;
}

// One record of the text form, parsed but not yet applied.
struct A2C_RECORD {
    // parse_record leaves atom_id alone; the caller sets it after mapping and checking the stored
    // id.
    A2C_INTERFACE::PORT_KEY port;
    bool metadata = false;
    KSYM symbol;  // mapping symbol, or metadata key
    std::string text;
};

bool read_int(std::istringstream& in, long long& value) {
    in >> value;
    return !in.fail();
}

// Parses one record line; false when it is not well formed.
bool parse_record(const std::string& line, A2C_RECORD& record, long long& atom_id) {
    std::istringstream in(line);
    std::string tag;
    in >> tag;
    long long space = 0;
    // M names an atom: "M 12 0 foo" is id, symbol space and name.
    if (tag == "M") {
        if (!read_int(in, atom_id) || !read_int(in, space))
            return false;
    } else if (tag == "MI" || tag == "MO" || tag == "PI" || tag == "PO") {
        long long port_type = 0;
        long long literal = 0;
        if (!read_int(in, atom_id) || !read_int(in, port_type) || !read_int(in, literal) ||
            !read_int(in, space))
            return false;
        if (port_type < 0 || port_type > 0xffff || literal < 0 || literal > 0xffff)
            return false;
        record.port.output = tag[1] == 'O';
        record.port.port_type = static_cast<int>(port_type);
        record.port.literal = static_cast<int>(literal);
        record.metadata = tag[0] == 'P';
    } else {
        return false;
    }
    std::string name;
    in >> name;
    // These bounds let space fit in an int, so the cast below keeps its value.
    if (in.fail() || name.empty() || space < -1 || space > 0x7fffffff)
        return false;
    record.symbol = KSYM::use(static_cast<int>(space), name);
    if (record.metadata) {
        std::getline(in, record.text);
        // Leading blanks go, later ones stay, and a missing text becomes an empty one.
        const size_t start = record.text.find_first_not_of(" \t");
        record.text = start == std::string::npos ? std::string() : record.text.substr(start);
    } else {
        // A mapping record ends at the name; a further word makes it malformed.
        std::string rest;
        if (in >> rest)
            return false;
    }
    return true;
}

}  // namespace

A2C_INTERFACE* A2C_INTERFACE::get_instance() {
    A2C_PROCESS_OBJECTS& objects = a2c_process_objects();
    std::lock_guard<std::mutex> lock(objects.mutex);
    return objects.instance.get();
}

A2C_INTERFACE* A2C_INTERFACE::create_instance() {
    A2C_PROCESS_OBJECTS& objects = a2c_process_objects();
    std::lock_guard<std::mutex> lock(objects.mutex);
    if (!objects.instance)
        objects.instance.reset(new A2C_INTERFACE());
    return objects.instance.get();
}

// Pointers obtained from get_instance or create_instance dangle after this.
void A2C_INTERFACE::destroy_instance() {
    A2C_PROCESS_OBJECTS& objects = a2c_process_objects();
    std::lock_guard<std::mutex> lock(objects.mutex);
    objects.instance.reset();
}

namespace {

// The terms of a black box all have literal 0: their port index tells them apart.
template <class TERM>
int literal_of(const TERM* term) {
    const CDB_ATOM_NODE* atom = term->get_atom();
    if (atom->is_blackbox())
        return static_cast<const CDB_ATOM_BLACKBOX*>(atom)->get_index(term);
    return term->get_literal_index();
}

}  // namespace

// Fields other than atom_id keep their defaults, as they do for an M record.
A2C_INTERFACE::PORT_KEY A2C_INTERFACE::key_of(const CDB_ATOM_NODE* atom) {
    PORT_KEY key;
    key.atom_id = atom->get_id();
    return key;
}

// output keeps its default, which must be false for MI and PI records to match this key.
A2C_INTERFACE::PORT_KEY A2C_INTERFACE::key_of(const CDB_ATOM_ITERM* term) {
    PORT_KEY key;
    key.atom_id = term->get_atom()->get_id();
    key.port_type = static_cast<int>(term->get_port_type());
    key.literal = literal_of(term);
    return key;
}

A2C_INTERFACE::PORT_KEY A2C_INTERFACE::key_of(const CDB_ATOM_OTERM* term) {
    PORT_KEY key;
    key.atom_id = term->get_atom()->get_id();
    key.output = true;
    key.port_type = static_cast<int>(term->get_port_type());
    key.literal = literal_of(term);
    return key;
}

const std::vector<KSYM>& A2C_INTERFACE::get_atom_mapping(const CDB_ATOM_NODE* atom) const {
    return get_atom_mapping(key_of(atom));
}

const std::vector<KSYM>& A2C_INTERFACE::get_atom_mapping(const CDB_ATOM_ITERM* term) const {
    return get_atom_mapping(key_of(term));
}

const std::vector<KSYM>& A2C_INTERFACE::get_atom_mapping(const CDB_ATOM_OTERM* term) const {
    return get_atom_mapping(key_of(term));
}

const std::vector<KSYM>& A2C_INTERFACE::get_atom_mapping(const PORT_KEY& key) const {
    const auto found = m_mappings.find(key);
    return found == m_mappings.end() ? no_symbols() : found->second;
}

void A2C_INTERFACE::add_atom_mapping(const PORT_KEY& key, KSYM symbol) {
    std::vector<KSYM>& symbols = m_mappings[key];
    // Duplicates are dropped, and the order of first addition is kept.
    for (KSYM s : symbols)
        if (s == symbol)
            return;
    symbols.push_back(symbol);
}

const A2C_METADATA* A2C_INTERFACE::get_port_metadata(const CDB_ATOM_ITERM* term, KSYM key) const {
    return get_port_metadata(key_of(term), key);
}

const A2C_METADATA* A2C_INTERFACE::get_port_metadata(const CDB_ATOM_OTERM* term, KSYM key) const {
    return get_port_metadata(key_of(term), key);
}

const A2C_METADATA* A2C_INTERFACE::get_port_metadata(const PORT_KEY& port, KSYM key) const {
    const auto found = m_metadata.find({port, key});
    return found == m_metadata.end() ? nullptr : &found->second;
}

// Unlike a mapping, a second text for the same port and key replaces the first.
void A2C_INTERFACE::set_port_metadata(const PORT_KEY& port, KSYM key, const std::string& text) {
    m_metadata.insert_or_assign({port, key}, A2C_METADATA(text));
}

void A2C_INTERFACE::clear() {
    m_mappings.clear();
    m_metadata.clear();
}

bool a2c_read_ascii_for_partition(const CDB_ATOM_NETLIST& netlist, const KTL_HASH_LITE<int, int>& atom_id_map,
                                  KTL_ZIFSTREAM& stream) {
    if (!stream.is_open())
        return false;
    std::vector<A2C_RECORD> records;
    bool header = false;
    std::string line;
    while (stream.getline(line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#')
            continue;
        if (!header) {
            // The first line that is neither blank nor a comment must be exactly this header;
            // leading blanks are allowed, trailing ones are not.
            if (line.substr(start) != "A2C 1")
                return false;
            header = true;
            continue;
        }
        A2C_RECORD record;
        long long stored_id = 0;
        if (!parse_record(line, record, stored_id))
            return false;
        if (stored_id < 0 || stored_id > 0xffffffffLL)
            return false;
        uint32_t id = static_cast<uint32_t>(stored_id);
        // An empty map means the stored ids are used as they are. With a map of 5 to 9, record id
        // 5 becomes 9 and id 6 rejects the stream.
        if (!atom_id_map.empty()) {
            const int* mapped = atom_id_map.find(static_cast<int>(id));
            if (mapped == nullptr)
                return false;
            id = static_cast<uint32_t>(*mapped);
        }
        const CDB_ATOM_NODE* atom = netlist.get_atom_by_id(id);
        // An atom found by id still has to belong to this very netlist.
        if (atom == nullptr || atom->get_parent_netlist() != &netlist)
            return false;
        record.port.atom_id = id;
        records.push_back(std::move(record));
    }
    // A stream without a header fails, while a header alone succeeds.
    if (!header)
        return false;
    A2C_INTERFACE* a2c = A2C_INTERFACE::create_instance();
    // Records add to what the store already holds; nothing is cleared first.
    for (const A2C_RECORD& record : records) {
        if (record.metadata)
            a2c->set_port_metadata(record.port, record.symbol, record.text);
        else
            a2c->add_atom_mapping(record.port, record.symbol);
    }
    return true;
}
