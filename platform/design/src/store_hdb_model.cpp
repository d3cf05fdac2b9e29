// The hierarchy model, its handler, its binary file form and its JSON form.
#include <nlohmann/json.hpp>

#include <cstring>
#include <limits>
#include <string_view>
#include <unordered_map>

#include "store_hdb.h"
#include "store_pdb.h"

using JSON = nlohmann::json;

namespace {

// The same string goes to pdb_write_frame when a model is saved and to PDB_FRAME when one is
// opened, so both sides have to keep using this one constant.
const char* const k_frame_kind = "hdb-names";
// The largest 32-bit value doubles as "no link", so it cannot serve as a real position; positions
// are cast to 32 bits when they are stored.
constexpr uint32_t k_none = std::numeric_limits<uint32_t>::max();

// A text in the payload's string table.
struct TEXT_REF {
    // A byte position counted from the start of the string table, with no terminator after the
    // text. The default {0, 0} is what add_shared returns for an empty text.
    uint32_t offset = 0;
    uint32_t size = 0;
};

// One instance name; indices into the name list and the section ring, k_none for none.
struct NAME_RECORD {
    // Four references of 8 bytes each. A name's own text goes in through add, the other three
    // through add_shared, so many records may point at the same bytes.
    TEXT_REF name, entity, library, location;
    // The first three index the name list and component indexes the section ring. A parent has to
    // sit at a lower position than its child, while group and synthesized_from may point forward,
    // which is why read_binary links them in a second pass.
    uint32_t parent, group, synthesized_from, component;
    uint32_t flags;
    int32_t kind;
};
// 4 * 8 bytes of references, 4 * 4 of links, 4 of flags and 4 of kind make 56, with no padding.
// Records are written and read as raw memory in the machine's byte order, so adding, resizing or
// reordering a field changes the file format. Swapping two fields of equal size would pass this
// check and still break existing files.
static_assert(sizeof(NAME_RECORD) == 56);

// A name's own text in one path format.
struct FORMAT_RECORD {
    // Position of the owning name record. A name can have no such record or several, one for each
    // path format it holds.
    uint32_t name;
    int32_t format;
    TEXT_REF text;
};

// Counts and sizes of the parts that follow it in the payload: name records, format records, the
// string table, then the sections, assignments, files and the rest as a segment.
struct PAYLOAD_HEADER {
    // The first two count records, the last two count bytes. With 2 names, 1 format, 30 bytes of
    // strings and 100 bytes of rest, the payload is 32 + 2 * 56 + 1 * 16 + 30 + 100 = 290 bytes.
    uint64_t names, formats, strings, rest;
};

// Where each name sits in the namespace's list.
template <class NAMES>
std::unordered_map<const HDB_INSTANCE_NAME*, uint32_t> index_names(const NAMES& names) {
    // Keyed by address, so a lookup also tells whether a name belongs to this namespace at all: a
    // name of another one is simply not found.
    std::unordered_map<const HDB_INSTANCE_NAME*, uint32_t> index;
    index.reserve(names.size());
    for (size_t i = 0; i < names.size(); ++i)
        index.emplace(names[i].get(), static_cast<uint32_t>(i));
    return index;
}

// Builds the string table; repeated texts other than instance names are stored once.
class STRING_TABLE_WRITER {
  public:
    TEXT_REF add(std::string_view text) {
        // Checked before the append, so that offset and size both fit in 32 bits and the blob is
        // unchanged when this throws.
        if (m_blob.size() + text.size() > std::numeric_limits<uint32_t>::max())
            throw std::length_error("the names model's string table is too large");
        // The reference has to be taken before the append, while the blob's size is still the
        // offset at which the new text will begin.
        TEXT_REF ref{static_cast<uint32_t>(m_blob.size()), static_cast<uint32_t>(text.size())};
        m_blob.append(text);
        return ref;
    }
    // Returns where an equal text was stored first. If "top" is added to an empty table it gets
    // {0, 3}; a second "top" gets {0, 3} again and the blob does not grow. Empty texts take no
    // space and no entry.
    TEXT_REF add_shared(const std::string& text) {
        if (text.empty())
            return {};
        // One lookup both finds and reserves the entry; a fresh one holds the default reference
        // until add fills it in.
        auto [it, fresh] = m_shared.try_emplace(text);
        if (fresh)
            it->second = add(text);
        return it->second;
    }
    const std::string& blob() const { return m_blob; }

  private:
    std::string m_blob;
    // Holds only what came through add_shared. An entity text that equals an instance name is
    // therefore stored once more, since add does not record its texts here.
    std::unordered_map<std::string, TEXT_REF> m_shared;
};

// Copies the vector's memory as it is, so T has to be a plain record without pointers or owned
// data. An empty vector adds nothing.
template <class T>
void append_records(std::string& out, const std::vector<T>& records) {
    out.append(reinterpret_cast<const char*>(records.data()), records.size() * sizeof(T));
}

// Aborts the reading of a damaged payload; namespace_from_payload catches the exception and turns
// it into an error text and a null result. The lambda read_ref ends in this call without a return
// value, which is valid only because the call does not return.
[[noreturn]] void corrupt(const char* what) {
    throw std::runtime_error(what);
}

}  // namespace

// Writes and rebuilds namespaces; a friend of the hierarchy classes for the fields without setters.
struct HDB_MODEL_IO {
    // Names without extra data have a null m_extra; they share one static empty map, so callers
    // can loop over the result without a check.
    static const std::map<int, std::string>& format_names(const HDB_INSTANCE_NAME& n) {
        static const std::map<int, std::string> none;
        return n.m_extra ? n.m_extra->format_names : none;
    }

    // Pointers become positions: a name is its place in m_names, a section its place in the ring,
    // a file its place in m_file_order. load creates the objects in the same order, so the
    // positions stay valid only as long as both sides keep that order. Place 0 of the ring stands
    // for the namespace itself.
    static JSON save(const HDB_NAMESPACE& ns) {
        std::map<const HDB_INSTANCE_NAME*, size_t> name_index;
        for (size_t i = 0; i < ns.m_names.size(); ++i)
            name_index[ns.m_names[i].get()] = i;
        std::vector<HDB_SECTION*> ring = ns.ring();
        std::map<const HDB_SECTION*, size_t> section_index;
        for (size_t i = 0; i < ring.size(); ++i)
            section_index[ring[i]] = i;
        // Gives {"name": 4} for the fifth name, {"section": 2} for the third section of the ring,
        // and null for a null target or one outside this namespace. The count test comes before
        // operator[], which would otherwise insert the missing pointer with position 0.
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
                      {"entity", n->get_entity_name()},
                      {"library", n->get_library()},
                      {"flags", n->m_flags.get_word()}};
            // A top name gets an explicit null, because load requires the key "parent". The links
            // after it are left out when unset, and load tests for their presence.
            e["parent"] =
                n->m_parent && name_index.count(n->m_parent) ? JSON(name_index[n->m_parent]) : JSON(nullptr);
            if (n->get_group() && name_index.count(n->get_group()))
                e["group"] = name_index[n->get_group()];
            if (n->get_synthesized_from() && name_index.count(n->get_synthesized_from()))
                e["synthesized_from"] = name_index[n->get_synthesized_from()];
            if (n->m_component)
                e["component"] = section_index[n->m_component];
            // JSON object keys are texts, so the format number is written in decimal and load
            // turns it back with std::stoi.
            for (const auto& [format, text] : format_names(*n))
                e["formats"][std::to_string(format)] = text;
            if (!n->get_source_location().empty())
                e["location"] = n->get_source_location();
            // Only a kind that differs from this one is written; without the key, load leaves the
            // kind that the name was created with.
            if (n->m_kind != HDB_INSTANCE_NAME::HDB_INCLUDE_INSTANCES)
                e["kind"] = n->m_kind;
            names.push_back(e);
        }
        doc["names"] = names;
        doc["root"] = ns.m_root ? JSON(name_index[ns.m_root]) : JSON(nullptr);
        JSON sections = JSON::array();
        // The class decides the kind, tested as component first, then chip, then plain section.
        // Entry 0 gets no kind or owner: load starts creating sections at entry 1 and uses entry 0
        // for its assignments only.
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
                // An owner has to come earlier in the ring than its sections, since load refuses
                // an owner it has not created yet.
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
                    // A missing target drops the whole option, while a missing source is kept as
                    // null and read back as a null pointer.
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
        // Filled as the files are written, so that the design units below can name their file by
        // position.
        std::map<const HDB_SOURCE_FILE*, size_t> file_index;
        for (const HDB_SOURCE_FILE* f : ns.m_file_order) {
            JSON fe = {{"filename", f->m_filename}, {"unmodified", f->m_unmodified}, {"type", f->m_type},
                       {"library", f->m_library},   {"entity", f->m_entity},         {"flags", f->m_flags}};
            for (const auto& [arg, text] : f->m_arguments)
                fe["arguments"][std::to_string(arg)] = text;
            // A negative user type counts as not set and is left out.
            if (f->m_user_type >= 0)
                fe["user_type"] = f->m_user_type;
            if (!f->m_md5.empty())
                fe["md5"] = f->m_md5;
            // Taken before the push, when the array's size is still the position this file is
            // about to get.
            file_index[f] = files.size();
            files.push_back(fe);
        }
        doc["source_files"] = files;
        JSON units = JSON::array();
        // The map's key is not written; load hands the stored fields to create_design_unit
        // instead.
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
        // Each entry is a flat row of four key texts and the number, which load reads by place: 0
        // to 3 for the key, 4 for the number.
        for (const auto& [key, number] : ns.m_sdc_order)
            order.push_back({key[0], key[1], key[2], key[3], number});
        doc["sdc_order"] = order;
        return doc;
    }

    // Answers the same question as write_ref without writing, because the number of options has to
    // be known before the first of them goes out. A null target fails both casts and gives false.
    static bool is_in_model(const HDB_OPTION_TARGET* t,
                            const std::unordered_map<const HDB_INSTANCE_NAME*, uint32_t>& name_index,
                            const std::map<const HDB_SECTION*, size_t>& section_index) {
        if (auto* n = dynamic_cast<const HDB_INSTANCE_NAME*>(t))
            return name_index.count(n) != 0;
        auto* sec = dynamic_cast<const HDB_SECTION*>(t);
        return sec != nullptr && section_index.count(sec) != 0;
    }

    // Targets of options in the binary form: 0 none, 1 a name, 2 a section, then the index.
    static void write_ref(PDB_SEGMENT& out, const HDB_OPTION_TARGET* t,
                          const std::unordered_map<const HDB_INSTANCE_NAME*, uint32_t>& name_index,
                          const std::map<const HDB_SECTION*, size_t>& section_index) {
        // The name at position 5 is written as tag 1 and then 5. A null target, or one that
        // neither index holds, falls through to the single tag 0 with no index after it, so the
        // reader has to look at the tag before it reads on.
        if (auto* n = dynamic_cast<const HDB_INSTANCE_NAME*>(t)) {
            if (auto it = name_index.find(n); it != name_index.end()) {
                out.write<uint8_t>(1);
                out.write<uint64_t>(it->second);
                return;
            }
        } else if (auto* sec = dynamic_cast<const HDB_SECTION*>(t)) {
            if (auto it = section_index.find(sec); it != section_index.end()) {
                out.write<uint8_t>(2);
                out.write<uint64_t>(it->second);
                return;
            }
        }
        out.write<uint8_t>(0);
    }

    static void write_arguments(PDB_SEGMENT& out,
                                const std::map<ACF_ARGUMENT_TYPE_ENUM, std::string>& arguments) {
        // The count goes first, then each number with its text; read_arguments has to take them in
        // exactly this order.
        out.begin_collection(arguments.size());
        for (const auto& [arg, text] : arguments) {
            out.write<int32_t>(arg);
            out.write_string(text);
        }
        out.end_collection();
    }

    static std::map<ACF_ARGUMENT_TYPE_ENUM, std::string> read_arguments(PDB_SEGMENT& in) {
        std::map<ACF_ARGUMENT_TYPE_ENUM, std::string> arguments;
        // The size passed here is that of an int32_t for the argument's number plus one 64-bit
        // word for its text.
        const uint64_t count = in.read_collection_begin(sizeof(int32_t) + sizeof(uint64_t));
        for (uint64_t i = 0; i < count; ++i) {
            const auto arg = static_cast<ACF_ARGUMENT_TYPE_ENUM>(in.read<int32_t>());
            // If a number occurs twice, the later text replaces the earlier one.
            arguments[arg] = in.read_string();
        }
        in.read_collection_end();
        return arguments;
    }

    // The model file's payload: a header, the names as fixed records over one string table, then the
    // few sections, assignments and files as a segment.
    static std::string write_binary(const HDB_NAMESPACE& ns) {
        const auto name_index = index_names(ns.m_names);
        std::vector<HDB_SECTION*> ring = ns.ring();
        std::map<const HDB_SECTION*, size_t> section_index;
        for (size_t i = 0; i < ring.size(); ++i)
            section_index.emplace(ring[i], i);
        // Both a null pointer and a name of another namespace become k_none, so a link that leaves
        // this namespace is dropped in silence.
        auto index_of = [&](const HDB_INSTANCE_NAME* n) {
            auto it = n != nullptr ? name_index.find(n) : name_index.end();
            return it == name_index.end() ? k_none : it->second;
        };

        // Collects texts while the records are built. Its blob is complete only after the loop
        // over the names, so the header, which holds the blob's size, is made after that.
        STRING_TABLE_WRITER strings;
        std::vector<NAME_RECORD> names;
        names.reserve(ns.m_names.size());
        std::vector<FORMAT_RECORD> formats;
        for (const auto& n : ns.m_names) {
            NAME_RECORD r{};
            r.name = strings.add(n->m_name);
            r.entity = strings.add_shared(n->get_entity_name());
            r.library = strings.add_shared(n->get_library());
            r.location = strings.add_shared(n->get_source_location());
            r.parent = index_of(n->m_parent);
            r.group = index_of(n->get_group());
            r.synthesized_from = index_of(n->get_synthesized_from());
            // A component that is not in this namespace's ring is written as k_none, just like no
            // component.
            auto component = n->m_component ? section_index.find(n->m_component) : section_index.end();
            r.component =
                component == section_index.end() ? k_none : static_cast<uint32_t>(component->second);
            r.flags = n->m_flags.get_word();
            r.kind = n->m_kind;
            // The record itself is pushed after this loop, so names.size() is still the position
            // of the current name.
            for (const auto& [format, text] : format_names(*n))
                formats.push_back({static_cast<uint32_t>(names.size()), format, strings.add_shared(text)});
            names.push_back(r);
        }

        // The order of the writes from here on is the format: read_binary repeats it step by step,
        // with no field names to fall back on. A field added, removed or moved has to change there
        // too, and files already written still carry the old order.
        PDB_SEGMENT rest;
        rest.write_string(ns.m_library);
        rest.write_string(ns.get_name());
        rest.write<uint8_t>(ns.m_complete ? 1 : 0);
        rest.write<uint32_t>(ns.m_status);
        // Only the position is stored; the reader keeps it aside until the names exist.
        rest.write<uint32_t>(index_of(ns.m_root));
        rest.begin_collection(ns.m_digests.size());
        for (const auto& [key, digest] : ns.m_digests) {
            rest.write_string(key);
            rest.write_string(digest);
        }
        rest.end_collection();
        rest.begin_collection(ring.size());
        // After type and name comes a tag: 1 for a component, 2 for a chip, 3 for a section with
        // an owner, 0 for the namespace at place 0. The tag decides which fields follow, so the
        // reader must branch in the same way.
        for (size_t i = 0; i < ring.size(); ++i) {
            const HDB_SECTION* sec = ring[i];
            rest.write<int32_t>(sec->get_section_type());
            rest.write_string(sec->get_name());
            if (auto* c = dynamic_cast<const HDB_SOURCE_COMPONENT*>(sec)) {
                rest.write<uint8_t>(1);
                rest.write<uint8_t>(c->get_is_case_sensitive() ? 1 : 0);
                rest.write<uint8_t>(c->is_primitive() ? 1 : 0);
            } else if (auto* chip = dynamic_cast<const HDB_CHIP*>(sec)) {
                rest.write<uint8_t>(2);
                rest.write<int32_t>(chip->get_chip_type());
                rest.write_string(chip->get_device() ? chip->get_device()->get_name() : "");
            } else if (i > 0) {
                rest.write<uint8_t>(3);
                auto owner = section_index.find(sec->get_owner_section());
                // An owner that is not in the ring is replaced by 0, which makes the section a
                // direct child of the namespace.
                rest.write<uint64_t>(owner == section_index.end() ? 0 : owner->second);
            } else {
                rest.write<uint8_t>(0);
            }
        }
        rest.end_collection();
        // Assignments follow in a pass of their own, because an option may point at any section,
        // also one later in the ring. There is one collection for each section, in ring order; how
        // many there are is not written again.
        for (const HDB_SECTION* sec : ring) {
            const auto& assignments = sec->assignments();
            rest.begin_collection(assignments.size());
            for (const auto& a : assignments) {
                rest.write<int32_t>(a->m_variable);
                rest.write<int32_t>(a->m_section_type);
                rest.write_string(a->m_value);
                rest.write_string(a->m_to);
                rest.write_string(a->m_from);
                rest.write_string(a->m_entity);
                rest.write<int32_t>(a->m_origin);
                rest.write<uint32_t>(a->m_flags);
                write_arguments(rest, a->m_arguments);
                // An option on another namespace is not part of this model.
                std::vector<const HDB_OPTION*> options;
                // Filtered into a list first, since the collection starts with its count and that
                // count must match what is written after it.
                for (const auto& o : a->options())
                    if (is_in_model(o->get_target(), name_index, section_index))
                        options.push_back(o.get());
                rest.begin_collection(options.size());
                for (const HDB_OPTION* o : options) {
                    // The target goes before the source, the reverse of create_option's
                    // parameters. A source outside this namespace becomes tag 0 and reads back as
                    // null.
                    write_ref(rest, o->get_target(), name_index, section_index);
                    write_ref(rest, o->get_source(), name_index, section_index);
                }
                rest.end_collection();
            }
            rest.end_collection();
        }
        std::map<const HDB_SOURCE_FILE*, size_t> file_index;
        rest.begin_collection(ns.m_file_order.size());
        for (const HDB_SOURCE_FILE* f : ns.m_file_order) {
            // The size is evaluated before the insertion, so distinct files get 0, 1, 2 and so on,
            // in the order they are written.
            file_index.emplace(f, file_index.size());
            rest.write_string(f->m_filename);
            rest.write_string(f->m_unmodified);
            rest.write<int32_t>(f->m_type);
            rest.write_string(f->m_library);
            rest.write_string(f->m_entity);
            rest.write<uint32_t>(f->m_flags);
            write_arguments(rest, f->m_arguments);
            rest.write<int32_t>(f->m_user_type);
            rest.write_string(f->m_md5);
        }
        rest.end_collection();
        rest.begin_collection(ns.m_entities.size());
        for (const auto& [key, u] : ns.m_entities) {
            rest.write_string(u->get_name());
            rest.write_string(u->get_library());
            rest.write_string(u->get_type_string());
            rest.write<int32_t>(u->get_kind());
            rest.write_string(u->get_location());
            auto file = u->get_file() != nullptr ? file_index.find(u->get_file()) : file_index.end();
            // The largest 64-bit value means that the unit has no file among those written above.
            rest.write<uint64_t>(file == file_index.end() ? std::numeric_limits<uint64_t>::max()
                                                          : file->second);
        }
        rest.end_collection();
        rest.begin_collection(ns.m_sdc_order.size());
        for (const auto& [key, number] : ns.m_sdc_order) {
            // The length of the key is written as well, so the reader does not assume a fixed
            // number of parts.
            rest.begin_collection(key.size());
            for (const std::string& part : key)
                rest.write_string(part);
            rest.end_collection();
            rest.write<int32_t>(number);
        }
        rest.end_collection();

        // Made last, when all four parts have their final size. The parts are then appended in the
        // order of its fields, which is the order in which read_binary computes where each one
        // begins.
        const PAYLOAD_HEADER header{names.size(), formats.size(), strings.blob().size(), rest.data().size()};
        std::string payload;
        payload.reserve(sizeof header + names.size() * sizeof(NAME_RECORD) +
                        formats.size() * sizeof(FORMAT_RECORD) + header.strings + header.rest);
        payload.append(reinterpret_cast<const char*>(&header), sizeof header);
        append_records(payload, names);
        append_records(payload, formats);
        payload.append(strings.blob());
        payload.append(rest.data());
        return payload;
    }

    static std::unique_ptr<HDB_NAMESPACE> read_binary(std::string_view payload) {
        // Copied out rather than cast in place, as the payload's bytes need not be aligned for
        // 64-bit fields.
        PAYLOAD_HEADER header;
        if (payload.size() < sizeof header)
            corrupt("a names model shorter than its header");
        std::memcpy(&header, payload.data(), sizeof header);
        const uint64_t left = payload.size() - sizeof header;
        // Each value is compared with the bytes that are left before it is multiplied, so a huge
        // count cannot wrap around and appear to fit. Then the sum has to match exactly: 2 names,
        // 1 format, 30 and 100 bytes need 112 + 16 + 30 + 100 = 258 bytes after the header, and
        // 257 or 259 are both refused.
        if (header.names > left / sizeof(NAME_RECORD) || header.formats > left / sizeof(FORMAT_RECORD) ||
            header.strings > left || header.rest > left ||
            header.names * sizeof(NAME_RECORD) + header.formats * sizeof(FORMAT_RECORD) + header.strings +
                    header.rest !=
                left)
            corrupt("the parts of the names model do not add up to its size");
        const char* at = payload.data() + sizeof header;
        const char* name_records = at;
        const char* format_records = name_records + header.names * sizeof(NAME_RECORD);
        const char* blob = format_records + header.formats * sizeof(FORMAT_RECORD);
        const std::string_view strings(blob, header.strings);
        // The offset is tested first so that the subtraction cannot go below zero, and offset and
        // size are not added, as that sum could wrap in 32 bits. In a table of 10 bytes, offset 8
        // with size 2 passes and with size 3 fails. The result is a copy that does not depend on
        // the payload.
        auto text = [&](const TEXT_REF& ref) {
            if (ref.offset > strings.size() || ref.size > strings.size() - ref.offset)
                corrupt("a text outside the string table");
            return std::string(strings.substr(ref.offset, ref.size));
        };
        PDB_SEGMENT rest = PDB_SEGMENT::view(std::string_view(blob + header.strings, header.rest), "names");

        // Library and name are read in separate statements because C++ does not fix the order in
        // which function arguments are evaluated; two reads inside one call could swap them.
        std::string library = rest.read_string();
        std::string name = rest.read_string();
        std::unique_ptr<HDB_NAMESPACE> ns(new HDB_NAMESPACE(std::move(library), std::move(name)));
        ns->m_complete = rest.read<uint8_t>() != 0;
        ns->m_status = rest.read<uint32_t>();
        // Kept as a number for now: it can be checked and resolved only after the names are made.
        const uint32_t root = rest.read<uint32_t>();
        uint64_t count = rest.read_collection_begin(2 * sizeof(uint64_t));
        for (uint64_t i = 0; i < count; ++i) {
            std::string key = rest.read_string();
            ns->m_digests[key] = rest.read_string();
        }
        rest.read_collection_end();

        // Mirrors the ring that was written: place 0 is the namespace, and each later section is
        // pushed as it is created. A section's position in the file is therefore its position
        // here, which names, options and owners rely on.
        std::vector<HDB_SECTION*> ring{ns.get()};
        const uint64_t sections = rest.read_collection_begin(sizeof(int32_t) + sizeof(uint64_t) + 1);
        for (uint64_t i = 0; i < sections; ++i) {
            const auto type = static_cast<ACF_SECTION_TYPE_ENUM>(rest.read<int32_t>());
            std::string section_name = rest.read_string();
            const auto kind = rest.read<uint8_t>();
            // Tag 0 must appear at place 0 and nowhere else. Nothing is pushed for it, as the
            // namespace is already there, so any other use would shift the positions of all that
            // follows.
            if ((kind == 0) != (i == 0))
                corrupt("a section of the wrong kind");
            if (kind == 1) {
                const bool case_sensitive = rest.read<uint8_t>() != 0;
                HDB_SOURCE_COMPONENT* c = ns->create_source_component(section_name, case_sensitive);
                // The two flags are read in separate steps, since creating the component needs the
                // first and only the second has a setter here.
                c->set_primitive(rest.read<uint8_t>() != 0);
                ring.push_back(c);
            } else if (kind == 2) {
                HDB_CHIP* chip = ns->create_chip(section_name, rest.read<int32_t>());
                chip->set_device(rest.read_string());
                ring.push_back(chip);
            } else if (kind == 3) {
                const auto owner = rest.read<uint64_t>();
                // The ring holds only the sections read so far, so this also refuses a section
                // that names itself or a later one as its owner.
                if (owner >= ring.size())
                    corrupt("a section before its owner");
                // The stored type is used for this kind alone; components and chips are created
                // without it, but it still has to be read to reach the fields after it.
                ring.push_back(ring[owner]->create_section(type, section_name));
            } else if (kind != 0) {
                corrupt("a section of an unknown kind");
            }
        }
        rest.read_collection_end();

        // The names: every parent comes before its children; each parent's list is sized once.
        const uint64_t n_names = header.names;
        // Records are copied out one at a time: the payload holds them unaligned.
        auto record = [name_records](uint64_t i) {
            NAME_RECORD r;
            std::memcpy(&r, name_records + i * sizeof r, sizeof r);
            return r;
        };
        // This pass checks the links of all records before any name is made, so the later passes
        // can index without testing again. The memory it takes is bounded, because the header
        // check has already tied the number of names to the payload's size.
        std::vector<uint32_t> child_count(n_names, 0);
        for (uint64_t i = 0; i < n_names; ++i) {
            const NAME_RECORD r = record(i);
            // Record 3 may have 0, 1 or 2 as its parent. Refusing its own position and later ones
            // also rules out cycles among parents.
            if (r.parent != k_none && r.parent >= i)
                corrupt("a name before its parent");
            if ((r.group != k_none && r.group >= n_names) ||
                (r.synthesized_from != k_none && r.synthesized_from >= n_names) ||
                (r.component != k_none && r.component >= ring.size()))
                corrupt("a name refers to what the model does not hold");
            if (r.parent != k_none)
                ++child_count[r.parent];
        }
        // Names already in the namespace before this loop are skipped when the new ones are
        // registered. Positions in the file index made, not the namespace's own list.
        const size_t first = ns->m_names.size();
        ns->reserve_names(n_names);
        std::vector<HDB_INSTANCE_NAME*> made;
        made.reserve(n_names);
        // Entity and library texts are stored once: the namespace's copy by place in the table.
        std::unordered_map<uint64_t, const std::string*> shared;
        // Gives the namespace's copy of an entity or library text. The key packs both halves of
        // the reference: offset 2 and size 3 give 2 * 4294967296 + 3 = 8589934595. A known
        // reference needs no new copy and no second bounds check; the first use goes through text,
        // which makes that check.
        auto shared_text = [&](const TEXT_REF& ref) {
            if (ref.size == 0)
                return ns->shared_text({});
            auto [it, fresh] = shared.try_emplace(uint64_t{ref.offset} << 32 | ref.size);
            if (fresh)
                it->second = ns->shared_text(text(ref));
            return it->second;
        };
        for (uint64_t i = 0; i < n_names; ++i) {
            const NAME_RECORD r = record(i);
            // Already made, since the first pass ensured that a parent's position is lower than i.
            HDB_INSTANCE_NAME* parent = r.parent == k_none ? nullptr : made[r.parent];
            // The name stays unregistered until register_names is called below, after the links
            // and path formats of all names have been set.
            HDB_INSTANCE_NAME* n = ns->make_unregistered_name(text(r.name), shared_text(r.entity),
                                                              shared_text(r.library), parent);
            // child_count was filled by the first pass, so the list can have its full capacity
            // before the first child is made.
            n->m_children.reserve(child_count[i]);
            n->m_flags = HDB_INSTANCE_NAME_FLAG(r.flags);
            // If the ring holds something other than a component at this position, the cast gives
            // null and the name is left without one.
            if (r.component != k_none)
                n->m_component = dynamic_cast<HDB_SOURCE_COMPONENT*>(ring[r.component]);
            if (r.location.size != 0)
                n->set_source_location(text(r.location));
            n->m_kind = r.kind;
            made.push_back(n);
        }
        // Needs a pass of its own because group and synthesized_from may refer to names later in
        // the list, which did not exist while the earlier ones were being made.
        for (uint64_t i = 0; i < n_names; ++i) {
            const NAME_RECORD r = record(i);
            if (r.group != k_none)
                made[i]->set_group(made[r.group]);
            if (r.synthesized_from != k_none)
                made[i]->set_synthesized_from(made[r.synthesized_from]);
        }
        for (uint64_t i = 0; i < header.formats; ++i) {
            FORMAT_RECORD f;
            std::memcpy(&f, format_records + i * sizeof f, sizeof f);
            // These records were not covered by the first pass, so the position is checked here
            // before it is used.
            if (f.name >= n_names)
                corrupt("a path format of a name the model does not hold");
            made[f.name]->set_hpath_name(static_cast<HDB_HPATH_FORMAT_TYPE>(f.format), text(f.text));
        }
        // Covers every name from first onwards in one call, now that they are complete.
        ns->register_names(first);
        if (root != k_none && root >= n_names)
            corrupt("a root the model does not hold");
        ns->m_root = root == k_none ? nullptr : made[root];

        // Reads what write_ref wrote. The index is present only after a tag other than 0, and an
        // unknown tag or a position out of range ends the whole read.
        auto read_ref = [&]() -> HDB_OPTION_TARGET* {
            const auto kind = rest.read<uint8_t>();
            if (kind == 0)
                return nullptr;
            const auto index = rest.read<uint64_t>();
            if (kind == 1 && index < made.size())
                return made[index];
            if (kind == 2 && index < ring.size())
                return ring[index];
            corrupt("an option on what the model does not hold");
        };
        // The ring has one entry for each section read, so ring[i] is the section whose
        // assignments come next, beginning with the namespace's own.
        for (size_t i = 0; i < sections; ++i) {
            const uint64_t assignments = rest.read_collection_begin(1);
            for (uint64_t k = 0; k < assignments; ++k) {
                HDB_CREATE_ASGN_INFO info;
                info.variable = static_cast<ACF_VARIABLE_TYPE_ENUM>(rest.read<int32_t>());
                info.section_type = static_cast<ACF_SECTION_TYPE_ENUM>(rest.read<int32_t>());
                info.value = rest.read_string();
                info.to = rest.read_string();
                info.from = rest.read_string();
                info.entity = rest.read_string();
                info.origin = static_cast<HDB_ASSIGNMENT_ORIGIN>(rest.read<int32_t>());
                const auto flags = rest.read<uint32_t>();
                info.arguments = read_arguments(rest);
                // A null result means that the variable is not known; the whole model is refused
                // then rather than loaded without the assignment.
                HDB_ASSIGNMENT* a = ring[i]->create_assignment(info);
                if (a == nullptr)
                    corrupt("an assignment of an unknown variable");
                // The creation info is not given the stored flags, so they are set on the finished
                // assignment.
                a->m_flags = flags;
                const uint64_t options = rest.read_collection_begin(2);
                for (uint64_t o = 0; o < options; ++o) {
                    // The target comes first in the stream but second in the call. Reading it into
                    // a variable fixes the order, which the two arguments of one call would not.
                    HDB_OPTION_TARGET* target = read_ref();
                    a->create_option(read_ref(), target);
                }
                rest.read_collection_end();
            }
            rest.read_collection_end();
        }
        count = rest.read_collection_begin(1);
        for (uint64_t i = 0; i < count; ++i) {
            std::string filename = rest.read_string();
            std::string unmodified = rest.read_string();
            const auto type = rest.read<int32_t>();
            std::string file_library = rest.read_string();
            std::string entity = rest.read_string();
            const auto flags = rest.read<uint32_t>();
            // Created from the unmodified name; the stored file name is then set directly, so the
            // file ends up with the exact name that was saved.
            HDB_SOURCE_FILE* f = ns->create_source_file(unmodified, type, "", file_library, entity, flags);
            f->m_filename = std::move(filename);
            f->m_arguments = read_arguments(rest);
            f->m_user_type = rest.read<int32_t>();
            f->m_md5 = rest.read_string();
        }
        rest.read_collection_end();
        count = rest.read_collection_begin(1);
        for (uint64_t i = 0; i < count; ++i) {
            std::string unit = rest.read_string();
            std::string unit_library = rest.read_string();
            std::string type = rest.read_string();
            const auto kind = rest.read<int32_t>();
            std::string location = rest.read_string();
            const auto file = rest.read<uint64_t>();
            // Either the "no file" value or a valid position gets past this check, so the null
            // pointer chosen below stands for the first case only.
            if (file != std::numeric_limits<uint64_t>::max() && file >= ns->m_file_order.size())
                corrupt("a design unit of a file the model does not hold");
            ns->create_design_unit(unit, unit_library, type, kind, location,
                                   file < ns->m_file_order.size() ? ns->m_file_order[file] : nullptr);
        }
        rest.read_collection_end();
        count = rest.read_collection_begin(1);
        for (uint64_t i = 0; i < count; ++i) {
            // The stored count sizes the vector, and its empty strings are then filled in order.
            std::vector<std::string> key(rest.read_collection_begin(sizeof(uint64_t)));
            for (std::string& part : key)
                part = rest.read_string();
            rest.read_collection_end();
            ns->m_sdc_order[key] = rest.read<int32_t>();
        }
        rest.read_collection_end();
        // Bytes left over mean that the reader and the writer disagree about the layout, even if
        // every single read succeeded.
        if (rest.remaining() != 0)
            corrupt("unread bytes after the names model");
        return ns;
    }

    // Rebuilds what save wrote. A required key is fetched with at, which throws when it is
    // missing; the caller turns that into an error, and the unique_ptr frees the half-built
    // namespace.
    static std::unique_ptr<HDB_NAMESPACE> load(const JSON& doc) {
        std::unique_ptr<HDB_NAMESPACE> ns(
            new HDB_NAMESPACE(doc.at("library").get<std::string>(), doc.at("name").get<std::string>()));
        ns->m_complete = doc.at("complete").get<bool>();
        ns->m_status = doc.at("status").get<uint32_t>();
        // Optional, like "design_units" and "sdc_order" below: a document without them still loads
        // and leaves those parts as the constructor made them.
        if (doc.contains("digests"))
            ns->m_digests = doc["digests"].get<std::map<std::string, std::string>>();
        const JSON& sections = doc.at("sections");
        std::vector<HDB_SECTION*> ring{ns.get()};
        // Entry 0 is the namespace, which already exists. As one section is pushed for each entry,
        // ring and sections keep matching positions.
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
                // Only sections created so far are in the ring, so an owner has to come first.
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
                // The list holds just the names before this one, so a name cannot be its own
                // parent or hang below a later one.
                if (p >= made.size())
                    throw std::runtime_error("a name before its parent");
                parent = made[p];
            }
            HDB_INSTANCE_NAME* n =
                ns->create_instance_name(e.at("name").get<std::string>(), e.at("entity").get<std::string>(),
                                         e.at("library").get<std::string>(), parent);
            n->m_flags = HDB_INSTANCE_NAME_FLAG(e.at("flags").get<uint32_t>());
            // The at call throws on a position outside the ring, while an entry that is not a
            // component gives null.
            if (e.contains("component"))
                n->m_component = dynamic_cast<HDB_SOURCE_COMPONENT*>(ring.at(e["component"].get<size_t>()));
            if (e.contains("formats"))
                for (const auto& [format, text] : e["formats"].items())
                    n->set_hpath_name(static_cast<HDB_HPATH_FORMAT_TYPE>(std::stoi(format)),
                                      text.get<std::string>());
            if (e.contains("location"))
                n->set_source_location(e["location"].get<std::string>());
            if (e.contains("kind"))
                n->m_kind = e["kind"].get<int>();
            made.push_back(n);
        }
        // Done after all names exist, as these links may point forward in the list; at refuses a
        // position past the end.
        for (size_t i = 0; i < names.size(); ++i) {
            if (names[i].contains("group"))
                made[i]->set_group(made.at(names[i]["group"].get<size_t>()));
            if (names[i].contains("synthesized_from"))
                made[i]->set_synthesized_from(made.at(names[i]["synthesized_from"].get<size_t>()));
        }
        ns->m_root = doc.at("root").is_null() ? nullptr : made.at(doc["root"].get<size_t>());
        // Reverses the lambda ref in save: null stays null, "name" selects from the names, and
        // anything else must have a "section" key or at throws.
        auto target_of = [&](const JSON& r) -> HDB_OPTION_TARGET* {
            if (r.is_null())
                return nullptr;
            if (r.contains("name"))
                return made.at(r["name"].get<size_t>());
            return ring.at(r.at("section").get<size_t>());
        };
        // Starts at 0, unlike the loop that creates the sections, because the namespace has
        // assignments too. It runs after the names and sections are made, so options can point at
        // any of them.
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
                // Files are created in the loop above, before the units, so the position can be
                // looked up in m_file_order; at throws if it is too large.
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
    // Compact output with non-ASCII characters left unescaped. Bytes that are not valid UTF-8 are
    // replaced by U+FFFD instead of making dump throw, so such texts change in this form, while
    // the binary form keeps their bytes.
    return HDB_MODEL_IO::save(ns).dump(-1, ' ', false, JSON::error_handler_t::replace);
}

namespace {

// The namespace of a model file's payload: the binary form from format 3 on, the document in CBOR in
// format 2 (strings are bytes, kept as they are), JSON text before.
std::unique_ptr<HDB_NAMESPACE> namespace_from_payload(std::string_view payload, unsigned format,
                                                      std::string* error) {
    // Damaged input shows up as exceptions from the parser, from the conversions or from corrupt.
    // All those derived from std::exception end here, so callers test for a null result instead of
    // catching.
    try {
        if (format >= 3)
            return HDB_MODEL_IO::read_binary(payload);
        return HDB_MODEL_IO::load(format == 2 ? JSON::from_cbor(payload) : JSON::parse(payload));
    } catch (const std::exception& e) {
        // The caller may pass null when the reason does not matter.
        if (error)
            *error = e.what();
        return nullptr;
    }
}

}  // namespace

std::unique_ptr<HDB_NAMESPACE> hdb_namespace_from_json(const std::string& text, std::string* error) {
    // Any format number below 2 selects plain JSON text; 1 is used for that here.
    return namespace_from_payload(text, 1, error);
}

// The result carries no version number of its own. write_model_to_file passes the version to the
// frame around it.
std::string hdb_namespace_to_bytes(const HDB_NAMESPACE& ns) {
    return HDB_MODEL_IO::write_binary(ns);
}

std::unique_ptr<HDB_NAMESPACE> hdb_namespace_from_bytes(const std::string& bytes, std::string* error) {
    // The bytes are taken to be in the current format, as hdb_namespace_to_bytes makes them;
    // nothing here detects an older form.
    return namespace_from_payload(bytes, HDB_MODEL_FORMAT_VERSION, error);
}

KDB_MODEL* HDB_NAMESPACE::get_kdb_model() const {
    // A plain back pointer, set by the HDB_MODEL that owns this namespace. It does not own the
    // model.
    return m_model;
}

bool HDB_NAMESPACE::is_read_only() const {
    // Either the namespace's own flag or its model's state is enough. The pointer is tested first
    // because a namespace may have no model.
    return m_read_only || (m_model != nullptr && m_model->is_read_only());
}

// Given to the KDB_MODEL base by the constructor and set on the path in create_hdb_from_acf, so
// the two agree on the type.
const std::string HDB_MODEL::s_model_type_string = "names";

HDB_MODEL::HDB_MODEL(const KDB_PATH& path, std::unique_ptr<HDB_NAMESPACE> ns)
    : KDB_MODEL(path, s_model_type_string), m_namespace(std::move(ns)) {
    // Takes over the namespace and links it back to this model, which get_kdb_model and
    // is_read_only depend on. A null namespace is accepted and leaves nothing to link.
    if (m_namespace)
        m_namespace->m_model = this;
}

HDB_MODEL::~HDB_MODEL() = default;

KDB_MODEL* HDB_MODEL_HANDLER::create_new_model(const KDB_PATH& path) const {
    // A path without a name falls back on its library, so a path with library "work" and no name
    // gives a namespace called "work" in "work".
    std::string name = path.get_name().empty() ? path.get(KDB_PATH::LIBRARY) : path.get_name();
    return new HDB_MODEL(path, HDB_NAMESPACE::create(path.get(KDB_PATH::LIBRARY), name));
}

KDB_MODEL* HDB_MODEL_HANDLER::read_model_from_file(const KDB_PATH& path, const KDB_FILE& file) const {
    // The frame has to live until the payload is read, since that is handed on from it.
    const PDB_FRAME frame(file.fullpath(), k_frame_kind, HDB_MODEL_FORMAT_VERSION);
    std::string error;
    // The version recorded in the file picks the reader, not the current one, which is how models
    // in the CBOR and JSON forms still open.
    std::unique_ptr<HDB_NAMESPACE> ns =
        namespace_from_payload(frame.payload(), frame.format_version(), &error);
    // The text of the exception caught while reading goes into the report together with the file's
    // path.
    if (!ns)
        pdb_raise(PDB_CORRUPT_ERRC::get(), EPDB_FILE_CORRUPTED, file.fullpath(), error);
    return new HDB_MODEL(path, std::move(ns));
}

bool HDB_MODEL_HANDLER::write_model_to_file(KDB_MODEL* model, const KDB_FILE& file, bool) const {
    auto* hdb_model = dynamic_cast<HDB_MODEL*>(model);
    // A model of another class, or one without a namespace, is refused before the file is touched.
    if (hdb_model == nullptr || hdb_model->get_namespace() == nullptr)
        return false;
    // Uses the current version whatever the model was read from, so a model loaded from an older
    // form is saved in the binary one.
    pdb_write_frame(file.fullpath(), k_frame_kind, HDB_MODEL_FORMAT_VERSION,
                    hdb_namespace_to_bytes(*hdb_model->get_namespace()));
    return true;
}

HDB_MODEL* HDB_CAP_ASSIGNMENT_MAKER::create_hdb_from_acf(const KDB_VLNV& vlnv, const std::string& snapshot,
                                                         ACF_FILE_CATEGORY_ENUM category) {
    // Null is passed on to the caller when no namespace comes back, before any path or model is
    // made.
    std::unique_ptr<HDB_NAMESPACE> ns = create_namespace_from_acf(snapshot, category);
    if (!ns)
        return nullptr;
    ns->m_revision_settings = false;
    KDB_PATH path(vlnv);
    // With an empty snapshot the path is left as the VLNV made it.
    if (!snapshot.empty())
        path.set_snapshot(snapshot);
    path.set_model(HDB_MODEL::s_model_type_string);
    // The path is complete by now, and the new model takes over the namespace and links it back to
    // itself.
    return new HDB_MODEL(path, std::move(ns));
}
