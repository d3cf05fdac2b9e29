/*
 * Keeps the process-wide constraint objects and converts a constraint database to and from a
 * PDB_SEGMENT. The writer emits a plain sequence of fields, with flag or tag bytes ahead of
 * optional and variant ones, so the reader must consume the same sequence and the two have to
 * change together. Clocks and symbols travel as names and are looked up again on reading, which
 * gives back the shared instances.
 */
#include "store_cdb_constraints.h"

#include <memory>
#include <mutex>
#include <ostream>

CDB_CONSTRAINTS& CDB_CONSTRAINTS_MGR::get() {
    static CDB_CONSTRAINTS constraints;
    return constraints;
}

const std::string& CDB_CONSTRAINTS_MGR::get_model_name() {
    static const std::string name = "constraints";
    return name;
}

// Equal names yield the same pointer, so clocks can be compared by address. The map owns them
// until the program ends; callers must not delete the result.
const CDB_CONSTRAINTS_CLK* CDB_CONSTRAINTS_MGR::get_clock(const std::string& name) {
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<CDB_CONSTRAINTS_CLK>> clocks;
    std::lock_guard<std::mutex> lock(mutex);
    // operator[] adds an empty slot for a new name, filled just below; the lock covers both steps,
    // so two threads asking for one name can't each create a clock.
    std::unique_ptr<CDB_CONSTRAINTS_CLK>& clock = clocks[name];
    if (!clock)
        clock = std::make_unique<CDB_CONSTRAINTS_CLK>(name);
    return clock.get();
}

KSYM CDB_CONSTRAINTS_MGR::command_symbol(const std::string& name) {
    return KSYM::use(KSYM::use_namespace("SDC_COMMAND"), name);
}

namespace CDB_CONSTRAINT_SOBJ {

std::ostream& operator<<(std::ostream& out, const NODE& node) {
    return out << "NODE(" << node.partition.get() << " " << node.id << ")";
}
std::ostream& operator<<(std::ostream& out, const IPORT& iport) {
    return out << "IPORT(" << iport.partition.get() << " " << iport.id << " " << iport.port << ")";
}
std::ostream& operator<<(std::ostream& out, const OPORT& oport) {
    return out << "OPORT(" << oport.partition.get() << " " << oport.id << " " << oport.port << ")";
}

}  // namespace CDB_CONSTRAINT_SOBJ

// Without this overload a clock pointer would print as an address.
std::ostream& operator<<(std::ostream& out, const CDB_CONSTRAINTS_CLK* clock) {
    return out << (clock != nullptr ? clock->get_name() : std::string("(null clock)"));
}

namespace {

// These tags are stored, so their numbers must stay put. From VALUE_STRING on they must also
// follow the order of the alternatives in CDB_CONSTRAINT_VALUE, because write_value computes the
// tag from which().
enum : uint8_t { VALUE_NONE = 0, VALUE_STRING, VALUE_INT, VALUE_FLOAT, VALUE_BOOL };
enum : uint8_t { SOBJ_NODE = 0, SOBJ_IPORT, SOBJ_OPORT, SOBJ_CLOCK };

// The flag byte keeps an absent text apart from an empty one.
void write_optional_string(PDB_SEGMENT& segment, const std::optional<std::string>& text) {
    segment.write<uint8_t>(text ? 1 : 0);
    if (text)
        segment.write_string(*text);
}

std::optional<std::string> read_optional_string(PDB_SEGMENT& segment) {
    if (segment.read<uint8_t>() == 0)
        return std::nullopt;
    return segment.read_string();
}

void write_value(PDB_SEGMENT& segment, const std::optional<CDB_CONSTRAINT_VALUE>& value) {
    if (!value) {
        segment.write<uint8_t>(VALUE_NONE);
        return;
    }
    // which() counts from 0: a float, the third alternative, gives 1 + 2 = 3, VALUE_FLOAT.
    segment.write<uint8_t>(static_cast<uint8_t>(VALUE_STRING + value->which()));
    if (const auto* text = boost::get<std::string>(&*value))
        segment.write_string(*text);
    else if (const auto* number = boost::get<int>(&*value))
        segment.write<int32_t>(*number);
    else if (const auto* real = boost::get<float>(&*value))
        segment.write<float>(*real);
    else
        segment.write<uint8_t>(boost::get<bool>(*value) ? 1 : 0);
}

std::optional<CDB_CONSTRAINT_VALUE> read_value(PDB_SEGMENT& segment) {
    switch (segment.read<uint8_t>()) {
        case VALUE_NONE:
            return std::nullopt;
        case VALUE_STRING:
            return CDB_CONSTRAINT_VALUE(segment.read_string());
        case VALUE_INT:
            return CDB_CONSTRAINT_VALUE(static_cast<int>(segment.read<int32_t>()));
        case VALUE_FLOAT:
            return CDB_CONSTRAINT_VALUE(segment.read<float>());
        default:
            return CDB_CONSTRAINT_VALUE(segment.read<uint8_t>() != 0);
    }
}

struct SOBJ_WRITER : boost::static_visitor<void> {
    PDB_SEGMENT& segment;
    explicit SOBJ_WRITER(PDB_SEGMENT& s) : segment(s) {}
    // The prefix shared by the three design objects; ports append their port number after it, and
    // read_sobj relies on that order.
    void node(uint8_t kind, KSYM partition, uint32_t id) const {
        segment.write<uint8_t>(kind);
        segment.write_string(partition.str());
        segment.write<uint32_t>(id);
    }
    void operator()(const CDB_CONSTRAINT_SOBJ::NODE& o) const { node(SOBJ_NODE, o.partition, o.id); }
    void operator()(const CDB_CONSTRAINT_SOBJ::IPORT& o) const {
        node(SOBJ_IPORT, o.partition, o.id);
        segment.write<uint32_t>(o.port);
    }
    void operator()(const CDB_CONSTRAINT_SOBJ::OPORT& o) const {
        node(SOBJ_OPORT, o.partition, o.id);
        segment.write<uint32_t>(o.port);
    }
    // A pointer means nothing to a later process, so the name stands for the clock. The pointer
    // must not be null here.
    void operator()(const CDB_CONSTRAINTS_CLK* clock) const {
        segment.write<uint8_t>(SOBJ_CLOCK);
        segment.write_string(clock->get_name());
    }
};

CDB_CONSTRAINT_SERIALIZED read_sobj(PDB_SEGMENT& segment) {
    const uint8_t kind = segment.read<uint8_t>();
    // A clock record has only a name after its kind, so this case has to return before the
    // partition and id are read.
    if (kind == SOBJ_CLOCK)
        return CDB_CONSTRAINTS_MGR::get_clock(segment.read_string());
    const KSYM partition = KSYM::use(KSYM::use_namespace(DESIGN_NS::s_name), segment.read_string());
    const uint32_t id = segment.read<uint32_t>();
    if (kind == SOBJ_NODE)
        return CDB_CONSTRAINT_SOBJ::NODE{partition, id};
    const uint32_t port = segment.read<uint32_t>();
    if (kind == SOBJ_IPORT)
        return CDB_CONSTRAINT_SOBJ::IPORT{partition, id, port};
    return CDB_CONSTRAINT_SOBJ::OPORT{partition, id, port};
}

}  // namespace

void PDB_SERIALIZER<CDB_CONSTRAINTS_DB>::write(PDB_SEGMENT& segment, const CDB_CONSTRAINTS_DB& db) {
    const CDB_CONSTRAINTS& constraints = db.get_constraints();
    segment.begin_collection(constraints.size());
    for (int id : constraints.get_ids()) {
        const CDB_CONSTRAINTS::CONSTRAINT& c = constraints.get(id);
        segment.write<int32_t>(id);
        segment.write_string(c.command.str());
        write_optional_string(segment, c.source_file);
        segment.write<uint8_t>(c.line ? 1 : 0);
        if (c.line)
            segment.write<int32_t>(*c.line);
        segment.begin_collection(c.value_options.size());
        for (const auto& [name, value] : c.value_options) {
            segment.write_string(name);
            // An option without a value still gets its name and a VALUE_NONE tag, so it survives
            // the round trip.
            write_value(segment, value);
        }
        segment.end_collection();
        segment.begin_collection(c.serialized_options.size());
        for (const auto& [name, objects] : c.serialized_options) {
            segment.write_string(name);
            segment.begin_collection(objects.size());
            for (const CDB_CONSTRAINT_SERIALIZED& object : objects)
                boost::apply_visitor(SOBJ_WRITER(segment), object);
            segment.end_collection();
        }
        segment.end_collection();
    }
    segment.end_collection();
}

// The caller owns the returned object. Until release() the unique_ptr holds it, so an exception
// part-way frees the half-built database.
CDB_CONSTRAINTS_DB* PDB_SERIALIZER<CDB_CONSTRAINTS_DB>::read(PDB_SEGMENT& segment) {
    auto db = std::make_unique<CDB_CONSTRAINTS_DB>();
    CDB_CONSTRAINTS& constraints = db->get_constraints();
    const uint64_t count = segment.read_collection_begin();
    for (uint64_t i = 0; i < count; ++i) {
        // The stored id is read only to move past it; add_constraint below returns the id used
        // from here on, which may differ.
        segment.read<int32_t>();
        const KSYM command = CDB_CONSTRAINTS_MGR::command_symbol(segment.read_string());
        std::optional<std::string> file = read_optional_string(segment);
        std::optional<int> line;
        if (segment.read<uint8_t>() != 0)
            line = segment.read<int32_t>();
        const int id = constraints.add_constraint(command, std::move(file), line);
        const uint64_t values = segment.read_collection_begin();
        for (uint64_t j = 0; j < values; ++j) {
            // Read in its own statement: C++ leaves the order of argument evaluation open, and the
            // name has to be consumed before the value.
            std::string name = segment.read_string();
            constraints.add_value_option(id, name, read_value(segment));
        }
        segment.read_collection_end();
        const uint64_t options = segment.read_collection_begin();
        for (uint64_t j = 0; j < options; ++j) {
            std::string name = segment.read_string();
            CDB_CONSTRAINTS::SOBJ_SET objects;
            const uint64_t n = segment.read_collection_begin();
            for (uint64_t k = 0; k < n; ++k)
                objects.insert(read_sobj(segment));
            segment.read_collection_end();
            // An option stored with no objects still gets here, with an empty set.
            constraints.add_serialized_option(id, name, std::move(objects));
        }
        segment.read_collection_end();
    }
    segment.read_collection_end();
    return db.release();
}
