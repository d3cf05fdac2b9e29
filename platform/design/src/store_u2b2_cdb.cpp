/*
 * Stores, for atom terms, the text of the physical ports they map to, in one sorted map per type,
 * and reads, writes, merges, renumbers and relocates those entries. Site texts are parsed both to
 * move entries to where a netlist's atoms are placed and to turn them into device port handles.
 * One locked set of process-wide objects owns the location manager and the port-map interface.
 * Check and director classes walk a chip's routing from each net root. The director adds routing
 * entries to the bundle's base database, and the timing utility looks up such routing entries
 * through the bundle's chip.
 */
#include "store_u2b2_cdb.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "devstore_dbcm.h"
#include "devstore_dmgr.h"
#include "devstore_dygr.h"
#include "store_cdb_atom.h"
#include "store_cdb_mgr.h"
#include "store_cdb_re.h"
#include "store_pdb.h"

namespace {

// map[key] = value, quicker for keys that come in ascending order: each goes at the end.
template <class MAP, class K, class V>
void u2b2_set_in_order(MAP& map, K&& key, V&& value) {
    // Only a key strictly above the last one takes the hinted path. An equal or lower key goes
    // through operator[], which replaces the value already there. With keys 1, 4, 4, 2 the first
    // two are appended, the second 4 overwrites, and 2 is inserted by search.
    if (map.empty() || map.rbegin()->first < key)
        map.emplace_hint(map.end(), std::forward<K>(key), std::forward<V>(value));
    else
        map[std::forward<K>(key)] = std::forward<V>(value);
}

// One mutex guards both pointers. The accessors hand out raw pointers after letting the lock go,
// so the lock covers creation, lookup and destruction but not the use of the object. A pointer
// obtained earlier dangles once the matching destroy_instance has run.
struct U2B2_PROCESS_OBJECTS {
    std::mutex mutex;
    std::unique_ptr<U2B2_CFG_DB_MANAGER> cfg_manager;
    std::unique_ptr<U2B2_PORT_MAP_INTERFACE> port_map_interface;
};

// The function-local static is built at the first call, and C++ makes that first construction
// thread-safe, so callers need no set-up step before they lock the mutex inside.
U2B2_PROCESS_OBJECTS& u2b2_process_objects() {
    static U2B2_PROCESS_OBJECTS objects;
    return objects;
}

// Model file: both port-map types (count, then atom id, port, physical port per entry), then the
// location map (count, then atom id and the four ints per entry).
constexpr unsigned k_mapping_model_format = 2;

// The order of writes here must mirror the reads in read_mapping_model, since no field carries a
// tag. A change to the layout needs both functions changed together, and a new
// k_mapping_model_format to mark the difference.
void write_mapping_model(const U2B2_MAPPING_MODEL& model, const std::string& file) {
    PDB_SEGMENT segment;
    const U2B2_PORT_MAP_DB& db = model.get_port_map_db();
    for (int type = 0; type < 2; ++type) {
        segment.begin_collection(db.entries(type).size());
        for (const auto& [key, port] : db.entries(type)) {
            segment.write<int32_t>(key.first);
            segment.write_string(key.second);
            segment.write_string(port);
        }
        segment.end_collection();
    }
    segment.begin_collection(model.get_location_map().size());
    for (const auto& [id, c] : model.get_location_map()) {
        segment.write<int32_t>(id);
        // x, y, z, layer is the order in which the reader assigns the fields.
        for (int32_t v : {c.x, c.y, c.z, c.layer})
            segment.write<int32_t>(v);
    }
    segment.end_collection();
    pdb_write_frame(file, U2B2_MAPPING_MODEL::s_model_type_string, k_mapping_model_format, segment.data());
}

void read_mapping_model(U2B2_MAPPING_MODEL& model, const std::string& file) {
    const PDB_FRAME frame(file, U2B2_MAPPING_MODEL::s_model_type_string, k_mapping_model_format);
    PDB_SEGMENT segment = PDB_SEGMENT::view(frame.payload(), file);
    U2B2_PORT_MAP_DB& db = model.get_port_map_db();
    for (int type = 0; type < 2; ++type) {
        const uint64_t count = segment.read_collection_begin(sizeof(int32_t) + 2 * sizeof(uint64_t));
        for (uint64_t i = 0; i < count; ++i) {
            const int32_t id = segment.read<int32_t>();
            // The logical port is read in a statement of its own because C++ leaves the order of
            // argument evaluation open. With both read_string calls inside set_next, the logical
            // and the physical port could change places.
            std::string port = segment.read_string();
            db.set_next(type, {id, std::move(port)}, segment.read_string());
        }
        segment.read_collection_end();
    }
    // Written in id order: each entry goes at the end, unless a file has them otherwise.
    U2B2_MAPPING_MODEL::LOCATION_MAP& locations = model.get_location_map();
    // Twenty bytes, five int32_t, is exactly what the loop reads for one location: the id and the
    // four coordinates.
    const uint64_t count = segment.read_collection_begin(5 * sizeof(int32_t));
    for (uint64_t i = 0; i < count; ++i) {
        const int32_t id = segment.read<int32_t>();
        U2B2_COORD c;
        c.x = segment.read<int32_t>();
        c.y = segment.read<int32_t>();
        c.z = segment.read<int32_t>();
        c.layer = segment.read<int32_t>();
        u2b2_set_in_order(locations, id, c);
    }
    segment.read_collection_end();
    // Both collections have been read to their counts by now, so bytes left over mean that the
    // file does not have the expected layout, and it is rejected rather than partly accepted.
    if (segment.remaining() != 0)
        segment.raise_corrupt("unread bytes after the location map");
}

}  // namespace

// The two vectors are parallel, indexed by atom id and kept at the same size by
// set_atom_netlist_size. The flag vector is what tells a location that was stored from one that
// merely has its default value. Every access takes the mutex.
struct U2B2_CFG_DB_MANAGER::LOCATIONS {
    mutable std::mutex mutex;
    std::vector<U2B2_COORD> by_id;
    std::vector<bool> set;
};

U2B2_CFG_DB_MANAGER::U2B2_CFG_DB_MANAGER(bool flag)
    : m_flag(flag), m_locations(std::make_shared<LOCATIONS>()) {}

// This must come before set_location, which refuses ids outside the size. Growing keeps the stored
// locations and adds unset ones; shrinking drops those at the end, and growing again does not
// bring them back.
void U2B2_CFG_DB_MANAGER::set_atom_netlist_size(size_t size) {
    std::lock_guard<std::mutex> lock(m_locations->mutex);
    m_locations->by_id.resize(size);
    m_locations->set.resize(size, false);
}

size_t U2B2_CFG_DB_MANAGER::get_atom_netlist_size() const {
    std::lock_guard<std::mutex> lock(m_locations->mutex);
    return m_locations->by_id.size();
}

// Returns false and stores nothing for a negative id or one at or past the netlist size. The sign
// test comes first because a negative int cast to size_t would turn into a huge number.
bool U2B2_CFG_DB_MANAGER::set_location(int atom_id, const U2B2_COORD& location) {
    std::lock_guard<std::mutex> lock(m_locations->mutex);
    if (atom_id < 0 || static_cast<size_t>(atom_id) >= m_locations->by_id.size())
        return false;
    m_locations->by_id[atom_id] = location;
    m_locations->set[atom_id] = true;
    return true;
}

// An id out of range and an id never set both give a default U2B2_COORD, so the result alone does
// not tell whether a location was stored. The second argument has no effect.
U2B2_COORD U2B2_CFG_DB_MANAGER::get_location(int atom_id, bool) const {
    std::lock_guard<std::mutex> lock(m_locations->mutex);
    if (atom_id < 0 || static_cast<size_t>(atom_id) >= m_locations->by_id.size())
        return U2B2_COORD();
    return m_locations->by_id[atom_id];
}

// Counts the ids that were set, not the slots: with a size of 10 and two different ids set, the
// result is 2. Setting the same id twice counts once.
size_t U2B2_CFG_DB_MANAGER::num_locations() const {
    std::lock_guard<std::mutex> lock(m_locations->mutex);
    size_t n = 0;
    for (bool set : m_locations->set)
        n += set ? 1 : 0;
    return n;
}

const std::string U2B2_MAPPING_MODEL::s_model_type_string = "u2b2_mapping";

std::string U2B2_MAPPING_MODEL_HANDLER::name_of_handled_type() const {
    return U2B2_MAPPING_MODEL::s_model_type_string;
}

std::string U2B2_MAPPING_MODEL_HANDLER::get_type_extension() const {
    return "u2b2";
}

KDB_MODEL* U2B2_MAPPING_MODEL_HANDLER::create_new_model(const KDB_PATH& path) const {
    return new U2B2_MAPPING_MODEL(path);
}

KDB_MODEL* U2B2_MAPPING_MODEL_HANDLER::read_model_from_file(const KDB_PATH& path,
                                                            const KDB_FILE& file) const {
    // The unique_ptr frees the model if reading throws. Only a fully read model is released, and
    // the caller then holds the raw pointer.
    auto model = std::make_unique<U2B2_MAPPING_MODEL>(path);
    read_mapping_model(*model, file.fullpath());
    return model.release();
}

bool U2B2_MAPPING_MODEL_HANDLER::write_model_to_file(KDB_MODEL* model, const KDB_FILE& file, bool) const {
    // The cast gives null both for a null model and for a model of another type, so either case
    // returns false before any file is touched.
    auto* typed = dynamic_cast<U2B2_MAPPING_MODEL*>(model);
    if (typed == nullptr)
        return false;
    write_mapping_model(*typed, file.fullpath());
    return true;
}

// Returns the whole stored text, including a "|" and what follows it. A missing key gives an empty
// string, the same as an entry stored empty.
std::string U2B2_PORT_MAP_DB::get(int type, const KEY& key) const {
    const auto& map = m_maps.at(type);
    const auto it = map.find(key);
    return it == map.end() ? std::string() : it->second;
}

namespace {

// The blank-separated words of a stored text: its values, and the ports after "|" (reach).
void u2b2_split_text(const std::string& text, std::vector<std::string>* values,
                     std::vector<std::string>* reach) {
    // The word "|" switches the target to reach, and no later word switches it back. A null target
    // drops its words. For "a b | c", values gets a and b, and reach gets c. A caller may pass the
    // same vector twice to get all the words in their order.
    std::vector<std::string>* into = values;
    size_t at = 0;
    while (at < text.size()) {
        const size_t start = text.find_first_not_of(' ', at);
        if (start == std::string::npos)
            break;
        // Without a further blank, find gives npos, and the minimum turns that into the end of the
        // text, so the last word needs no blank after it.
        const size_t end = std::min(text.find(' ', start), text.size());
        std::string word = text.substr(start, end - start);
        if (word == "|")
            into = reach;
        else if (into != nullptr)
            into->push_back(std::move(word));
        at = end;
    }
}

}  // namespace

// Gives only the words before "|"; the null second target makes the split drop the rest. A missing
// entry gives an empty list.
std::vector<std::string> U2B2_PORT_MAP_DB::get(const KEY& port, U2B2_PORT_MAP_TYPE_ENUM type) const {
    std::vector<std::string> values;
    const auto& map = m_maps.at(type);
    const auto it = map.find(port);
    if (it != map.end())
        u2b2_split_text(it->second, &values, nullptr);
    return values;
}

// The second half of the key is the letter i, the port type, a dot and the literal index: type 3
// and index 12 give "i3.12". The letter keeps input terms apart from output terms of the same
// numbers. Keys compare as text, so "i3.12" sorts before "i3.2".
U2B2_PORT_MAP_DB::KEY U2B2_LOGICAL_PORT_FACTORY::create(const CDB_ATOM_ITERM* term) {
    return {static_cast<int>(term->get_atom()->get_id()),
            "i" + std::to_string(term->get_port_type()) + "." + std::to_string(term->get_literal_index())};
}

U2B2_PORT_MAP_DB::KEY U2B2_LOGICAL_PORT_FACTORY::create(const CDB_ATOM_OTERM* term) {
    return {static_cast<int>(term->get_atom()->get_id()),
            "o" + std::to_string(term->get_port_type()) + "." + std::to_string(term->get_literal_index())};
}

// The name describes the fast case, not a condition: keys out of order still land correctly and a
// repeated key replaces the earlier value, only with a search of the map.
void U2B2_PORT_MAP_DB::set_next(int type, KEY key, std::string physical_port) {
    u2b2_set_in_order(m_maps.at(type), std::move(key), std::move(physical_port));
}

namespace {

using U2B2_PORT_MAP = std::map<U2B2_PORT_MAP_DB::KEY, std::string>;

// Adds the entries of source to map, one of the same key replaced; each lands at or after the place
// of the one before it. A source that is not const gives up its entries: their nodes move.
template <class SOURCE>
void u2b2_merge_entries(U2B2_PORT_MAP& map, SOURCE& source) {
    // Whether the source is const is settled at compile time, so for a const source the branches
    // that move or extract are not even instantiated.
    constexpr bool take = !std::is_const_v<SOURCE>;
    auto hint = map.begin();
    for (auto it = source.begin(); it != source.end();) {
        // The hint is searched anew only when it has fallen behind the source key. Take a map with
        // 1, 5, 9 and a source with 5, 7: for 5 the search finds 5, whose value is replaced, and
        // the hint steps to 9; for 7 the hint is already right, so 7 goes in before 9 without a
        // search.
        if (hint != map.end() && hint->first < it->first)
            hint = map.lower_bound(it->first);
        if (hint != map.end() && hint->first == it->first) {
            if constexpr (take)
                hint->second = std::move(it->second);
            else
                hint->second = it->second;
            ++hint;
            ++it;
        } else if constexpr (take) {
            // The post-increment moves the iterator on before extract takes the node out, since
            // the old iterator no longer belongs to the source afterwards. Entries whose key was
            // already present are not extracted: their nodes stay in the source with a moved-from
            // value.
            map.insert(hint, source.extract(it++));
        } else {
            map.emplace_hint(hint, it->first, it->second);
            ++it;
        }
    }
}

}  // namespace

// The source's value wins where both have a key. The source is const here, so its entries are
// copied and it stays unchanged. The relocation record of this database is not touched either.
void U2B2_PORT_MAP_DB::merge(const U2B2_PORT_MAP_DB& source) {
    for (size_t type = 0; type < m_maps.size(); ++type)
        u2b2_merge_entries(m_maps[type], source.m_maps[type]);
}

// The entries end up as if the sources had been merged in list order, so a later source wins over
// an earlier one and over what was here. The work has three stages, each using the results of the
// one before, so for_each must have finished all its calls when it returns.
void U2B2_PORT_MAP_DB::copy_or_merge(const std::vector<const U2B2_PORT_MAP_DB*>& sources,
                                     const FOR_EACH& for_each) {
    // Copies and merges leave the same entries; the relocation record is that of the last source
    // met while empty.
    const U2B2_PORT_MAP_DB* copied = nullptr;
    // Copied stays null when this database already has entries, and its own relocation record is
    // then kept. Otherwise the loop stops at the first source with entries: for an empty target
    // and sources A (empty), B (filled) and C, it ends at B. If all of them are empty, it ends at
    // the last.
    for (size_t i = 0; i < sources.size() && (copied == nullptr ? empty() : copied->empty()); ++i)
        copied = sources[i];
    // Each source map is copied in pieces of consecutive entries, a piece a task, and the pieces are
    // moved in in key order.
    constexpr size_t k_piece = 16384;
    // A piece holds iterators or a pointer into a source map, so the sources must stay unchanged
    // until the copies are made.
    struct PIECE {
        const U2B2_PORT_MAP* whole;  // a small map: copied as it is
        U2B2_PORT_MAP::const_iterator from;
        U2B2_PORT_MAP::const_iterator to;
        U2B2_PORT_MAP copy;
    };
    const size_t types = m_maps.size();
    std::vector<std::vector<PIECE>> pieces(sources.size() * types);  // per source and type
    // The index packs source and type: with two types, i = 5 is source 2, type 1. Each task fills
    // only its own list, so the tasks share nothing that they write.
    for_each(pieces.size(), [&](size_t i) {
        const U2B2_PORT_MAP& map = sources[i / types]->m_maps[i % types];
        if (map.size() <= k_piece) {
            pieces[i].push_back(PIECE{&map, map.begin(), map.end(), {}});
            return;
        }
        // Map iterators can only step, so the ends of the pieces are found by walking. A map of
        // 40000 entries gives pieces of 16384, 16384 and 7232.
        for (auto from = map.begin(); from != map.end();) {
            auto to = from;
            for (size_t n = 0; n < k_piece && to != map.end(); ++n)
                ++to;
            pieces[i].push_back(PIECE{nullptr, from, to, {}});
            from = to;
        }
    });
    // The lists are flattened so that a large map is spread over several tasks. The pointers aim
    // into the lists, which must not grow from here on.
    std::vector<PIECE*> every;
    for (std::vector<PIECE>& list : pieces)
        for (PIECE& piece : list)
            every.push_back(&piece);
    for_each(every.size(), [&](size_t p) {
        PIECE& piece = *every[p];
        if (piece.whole != nullptr)
            piece.copy = *piece.whole;
        else
            piece.copy.insert(piece.from, piece.to);
    });
    // Types have separate maps, so they can be handled side by side. Within a type the sources
    // must go in list order, as that decides whose value stays. An empty target takes over the
    // first piece by a swap, and later pieces are merged by moving their nodes.
    for_each(types, [&](size_t type) {
        U2B2_PORT_MAP& map = m_maps[type];
        for (size_t i = 0; i < sources.size(); ++i)
            for (PIECE& piece : pieces[i * types + type]) {
                if (map.empty())
                    map.swap(piece.copy);
                else
                    u2b2_merge_entries(map, piece.copy);
            }
    });
    if (copied != nullptr) {
        m_relocated_onto = copied->m_relocated_onto;
        m_num_relocations = copied->m_num_relocations;
    }
}

// Clears the entries only. The netlist last relocated onto and the relocation count stay as they
// were.
void U2B2_PORT_MAP_DB::reset() {
    for (auto& map : m_maps)
        map.clear();
}

// Renames the atom id in each key and leaves the port half alone. Ids without a mapping are kept
// or dropped as keep_unmapped says, but an empty atom_id_map returns early and drops nothing, even
// with keep_unmapped false.
void U2B2_PORT_MAP_DB::remap_atom_ids(const KTL_HASH_LITE<int, int>& atom_id_map, bool keep_unmapped) {
    if (atom_id_map.empty())
        return;
    // The entries move to their new keys as they are: no entry is copied or made again.
    using NODE = std::map<KEY, std::string>::node_type;
    std::vector<NODE> nodes;
    for (auto& map : m_maps) {
        nodes.clear();
        nodes.reserve(map.size());
        while (!map.empty()) {
            // A key inside a map is const; only an extracted node lets it be changed. All nodes
            // leave the map before the first goes back, so ids may be swapped, 1 to 2 and 2 to 1,
            // without one entry overwriting the other.
            NODE node = map.extract(map.begin());
            const int* id = atom_id_map.find(node.key().first);
            // Skipping the node destroys it at the end of this pass, and the entry goes with it.
            if (id == nullptr && !keep_unmapped)
                continue;
            if (id != nullptr)
                node.key().first = *id;
            nodes.push_back(std::move(node));
        }
        // Ids mapped in their order keep the entries sorted.
        const auto before = [](const NODE& x, const NODE& y) { return x.key() < y.key(); };
        // The sort has to be stable, since the loop below keeps the last of equal keys. If ids 3
        // and 7 both become 5 with the same port, the entry that came from 7 must remain behind
        // the one from 3 in order to win.
        if (!std::is_sorted(nodes.begin(), nodes.end(), before))
            std::stable_sort(nodes.begin(), nodes.end(), before);
        // Of the entries that meet at one key, the last in the old order stays.
        for (size_t i = 0; i < nodes.size(); ++i)
            if (i + 1 == nodes.size() || nodes[i].key() != nodes[i + 1].key())
                map.insert(map.end(), std::move(nodes[i]));
    }
}

// Copies the entries of the netlist's own atoms into target, which is not cleared first: its other
// entries stay, and those of the same key are replaced.
void U2B2_PORT_MAP_DB::filter(const CDB_ATOM_NETLIST& netlist, U2B2_PORT_MAP_DB& target) const {
    for (const CDB_ATOM_NODE* atom : netlist.cnodes(CDB_TRAVERSE::LOCAL)) {
        const int id = static_cast<int>(atom->get_id());
        for (size_t type = 0; type < m_maps.size(); ++type) {
            const auto& map = m_maps[type];
            // An empty port text sorts before all others, so lower_bound lands on the atom's first
            // entry, and the atom's entries follow one another until the id changes.
            for (auto it = map.lower_bound({id, std::string()}); it != map.end() && it->first.first == id;
                 ++it)
                target.m_maps[type][it->first] = it->second;
        }
    }
}

namespace {

// A physical-port text "<block>_X<x>_Y<y>_N<z>[.<pin>]": its block, place and pin.
struct U2B2_SITE_TEXT {
    std::string block;
    int x = 0;
    int y = 0;
    int z = 0;
    // Tells a text that ends after the coordinates from one with a dot and an empty pin, so that
    // relocate_portmap can rebuild either form.
    bool has_pin = false;
    std::string pin;
};

// The end of "-?<digits>" at pos; npos when there are no digits.
size_t u2b2_number_end(const std::string& text, size_t pos) {
    if (pos < text.size() && text[pos] == '-')
        ++pos;
    const size_t digits = pos;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9')
        ++pos;
    return pos == digits ? std::string::npos : pos;
}

// The last "_X<x>_Y<y>_N<z>" that ends the text or a "." starts the pin after; a text holding a line
// break names no site. A coordinate beyond int names none either.
bool u2b2_parse_site_text(const std::string& text, U2B2_SITE_TEXT* site) {
    if (text.find_first_of("\r\n") != std::string::npos)
        return false;
    // The search runs from the right because a block or a pin may contain "_X" too.
    // "A_X1_X2_Y3_N0.p" gives block "A_X1" at 2, 3, 0. In "B_X1_Y2_N3.q_X" the last "_X" has no
    // number, so the search goes on to the one before. At 0 it must stop: 0 - 1 would wrap round
    // and start again from the end.
    for (size_t at = text.rfind("_X"); at != std::string::npos;
         at = at == 0 ? std::string::npos : text.rfind("_X", at - 1)) {
        size_t bounds[3][2];
        size_t pos = at;
        bool matched = true;
        for (size_t i = 0; i < 3 && matched; ++i) {
            const char* const key = i == 0 ? "_X" : i == 1 ? "_Y" : "_N";
            const size_t end =
                text.compare(pos, 2, key) == 0 ? u2b2_number_end(text, pos + 2) : std::string::npos;
            // A failed part leaves pos at npos, and the loop condition ends the loop before that
            // value is used as a position.
            matched = end != std::string::npos;
            bounds[i][0] = pos + 2;
            bounds[i][1] = end;
            pos = end;
        }
        if (!matched || (pos != text.size() && text[pos] != '.'))
            continue;
        int* coordinates[] = {&site->x, &site->y, &site->z};
        for (size_t i = 0; i < 3; ++i) {
            const char* first = text.data() + bounds[i][0];
            const char* last = text.data() + bounds[i][1];
            // The digits were checked already, so an error here means a number too large for int.
            // The text is then refused outright, with no try further left. Some coordinates may
            // have been written by then, so site counts only when the result is true.
            const auto [end, error] = std::from_chars(first, last, *coordinates[i]);
            if (error != std::errc() || end != last)
                return false;
        }
        site->block = text.substr(0, at);
        site->has_pin = pos != text.size();
        site->pin = site->has_pin ? text.substr(pos + 1) : std::string();
        return true;
    }
    return false;
}

}  // namespace

// Texts that do not lead to a valid port are left out, so the list may be shorter than the stored
// one, and its positions need not match the positions in the text.
std::vector<DBCM_PORT_HANDLE> U2B2_PORT_MAP_CONTAINER::get(const U2B2_LOGICAL_PORT& port,
                                                           U2B2_PORT_MAP_TYPE_ENUM type) const {
    std::vector<DBCM_PORT_HANDLE> handles;
    if (m_db == nullptr)
        return handles;
    for (const std::string& text : m_db->get(port, type)) {
        const DBCM_PORT_HANDLE handle = storage_to_value(text);
        if (handle.is_valid())
            handles.push_back(handle);
    }
    return handles;
}

// Finds the instance by its coordinates and then the port by the instance's name and the pin. The
// block in the text plays no part in the lookup. A text without a pin names no port and gives an
// invalid handle.
DBCM_PORT_HANDLE U2B2_PORT_MAP_CONTAINER::storage_to_value(const std::string& text) const {
    U2B2_SITE_TEXT site;
    if (m_device == nullptr || !u2b2_parse_site_text(text, &site) || site.pin.empty())
        return {};
    const DBCM_INTENT_INSTANCE* intent = m_device->get_intent_instance(site.x, site.y, site.z);
    return intent != nullptr ? m_device->find_port(intent->get_name(), site.pin) : DBCM_PORT_HANDLE{};
}

void U2B2_PORT_MAP_DB::relocate_portmap(const CDB_ATOM_NETLIST* netlist) {
    // The netlist and the count are recorded before the checks, so a call that returns early still
    // counts as a relocation.
    m_relocated_onto = netlist;
    ++m_num_relocations;
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    const DEV_DIE_INFO* die = device != nullptr ? device->get_die_info() : nullptr;
    const DYGR_PLACE_INFO* place = die != nullptr && die->get_dygr_die_info() != nullptr
                                       ? die->get_dygr_die_info()->get_place_info()
                                       : nullptr;
    if (netlist == nullptr || place == nullptr)
        return;
    // Indexing the atoms by id once lets each entry of the maps find its atom without another walk
    // over the netlist.
    std::unordered_map<int, const CDB_ATOM_NODE*> atoms;
    for (const CDB_ATOM_NODE* atom : netlist->cnodes(CDB_TRAVERSE::LOCAL))
        atoms.emplace(static_cast<int>(atom->get_id()), atom);
    for (auto& map : m_maps) {
        for (auto& [key, port] : map) {
            const auto atom = atoms.find(key.first);
            if (atom == atoms.end() || !atom->second->is_placed())
                continue;
            const uint32_t location = atom->second->get_location_index();
            int x = 0, y = 0, z = 0;
            U2B2_SITE_TEXT site;
            // If a coordinate cannot be had or the text does not parse, the entry keeps its old
            // text. Entries of unknown or unplaced atoms were skipped the same way above.
            if (!place->get_location(location, &x, &y) || !place->get_location_field(location, 1, &z) ||
                !u2b2_parse_site_text(port, &site))
                continue;
            // Only the coordinates change; the block and the pin are carried over. With the atom
            // at 10, 20, 4, "B_X1_Y2_N3.q" becomes "B_X10_Y20_N4.q".
            port = site.block + "_X" + std::to_string(x) + "_Y" + std::to_string(y) + "_N" +
                   std::to_string(z) + (site.has_pin ? "." + site.pin : "");
        }
    }
}

void U2B2_PORT_MAP_DB::debug_dump(std::ostream& out, int type, const DBCM_CHIP* device) const {
    out << "u2b2 port map " << type << " part "
        << (device != nullptr ? static_cast<int>(device->get_part_enum()) : -1) << "\n";
    for (const auto& [key, port] : m_maps.at(type))
        out << key.first << " " << key.second << " " << port << "\n";
}

// The flag matters only to the call that creates the manager. Later calls return the existing one
// and ignore their argument until destroy_instance has run.
U2B2_CFG_DB_MANAGER* U2B2_CFG_DB_MANAGER::create_instance(bool flag) {
    U2B2_PROCESS_OBJECTS& objects = u2b2_process_objects();
    std::lock_guard<std::mutex> lock(objects.mutex);
    if (!objects.cfg_manager)
        objects.cfg_manager.reset(new U2B2_CFG_DB_MANAGER(flag));
    return objects.cfg_manager.get();
}

// Returns null until create_instance has been called; unlike the port-map interface, the manager
// is not made on demand here.
U2B2_CFG_DB_MANAGER* U2B2_CFG_DB_MANAGER::get_instance() {
    U2B2_PROCESS_OBJECTS& objects = u2b2_process_objects();
    std::lock_guard<std::mutex> lock(objects.mutex);
    return objects.cfg_manager.get();
}

void U2B2_CFG_DB_MANAGER::destroy_instance() {
    U2B2_PROCESS_OBJECTS& objects = u2b2_process_objects();
    std::lock_guard<std::mutex> lock(objects.mutex);
    objects.cfg_manager.reset();
}

U2B2_PORT_MAP_INTERFACE* U2B2_PORT_MAP_INTERFACE::get_instance() {
    U2B2_PROCESS_OBJECTS& objects = u2b2_process_objects();
    std::lock_guard<std::mutex> lock(objects.mutex);
    if (!objects.port_map_interface)
        objects.port_map_interface = std::make_unique<U2B2_PORT_MAP_INTERFACE>();
    return objects.port_map_interface.get();
}

// Asks without creating, which get_instance cannot do as it builds the interface when there is
// none.
bool U2B2_PORT_MAP_INTERFACE::exists() {
    U2B2_PROCESS_OBJECTS& objects = u2b2_process_objects();
    std::lock_guard<std::mutex> lock(objects.mutex);
    return objects.port_map_interface != nullptr;
}

// No file is read: the result points to the database inside the interface, which keeps ownership,
// or is null when there is no interface. The pointer is taken from the objects directly, because
// calling the interface's get_instance under this lock would lock the same non-recursive mutex
// twice.
U2B2_PORT_MAP_DB* U2B2_PORT_MAP_DB::read_from_pdb() {
    U2B2_PROCESS_OBJECTS& objects = u2b2_process_objects();
    std::lock_guard<std::mutex> lock(objects.mutex);
    return objects.port_map_interface ? &objects.port_map_interface->get_port_map_db() : nullptr;
}

void U2B2_PORT_MAP_INTERFACE::destroy_instance() {
    U2B2_PROCESS_OBJECTS& objects = u2b2_process_objects();
    std::lock_guard<std::mutex> lock(objects.mutex);
    objects.port_map_interface.reset();
}

namespace {
std::atomic<int> g_checker_runs{0};
std::atomic<bool> g_checker_last_routed{false};

using ATOMS_BY_ID = std::unordered_map<CDB_ATOM_ID, const CDB_ATOM_NODE*>;

ATOMS_BY_ID atoms_by_id(const CDB_ATOM_NETLIST& netlist, CDB_TRAVERSE traversal) {
    ATOMS_BY_ID atoms;
    for (const CDB_ATOM_NODE* atom : netlist.cnodes(traversal))
        atoms.emplace(atom->get_id(), atom);
    return atoms;
}

// The output term a net's root names; null for a root that is not an output term's port.
const CDB_RE_PORT* driver_port(const CDB_RE_ROUTING& routing, int root) {
    const CDB_RE_NODE_WORD word = routing.node(root);
    // A port word is itself the index into ports(), so it must be tested as one before it is used
    // there.
    return cdb_re_is_port_word(word) && routing.ports()[word].output ? &routing.ports()[word] : nullptr;
}

// The atom's output term a routing port names; null when it has none.
const CDB_ATOM_OTERM* driving_term(const CDB_ATOM_NODE& atom, const CDB_RE_PORT& port) {
    // The port type and the literal index must both match. The loop does not stop at a match, so
    // the last matching term would win. Null terms in the list are skipped.
    const CDB_ATOM_OTERM* source = nullptr;
    for (const CDB_ATOM_OTERM* term : atom.oterms())
        if (term != nullptr && static_cast<int32_t>(term->get_port_type()) == port.port_type &&
            term->get_literal_index() == port.literal)
            source = term;
    return source;
}
}  // namespace

// Checks that each fanout of a routed net's driver is reached by that net's routing. The run is
// counted before the checks, so failed ones count too. The routed argument is only recorded and
// does not change the check.
bool U2B2_RE_NETWORK_CHECKER::work(bool routed) {
    ++g_checker_runs;
    g_checker_last_routed = routed;
    if (m_chip == nullptr || !m_chip->has_routing_information() || m_chip->get_atom_netlist() == nullptr)
        return false;
    const ATOMS_BY_ID atoms = atoms_by_id(*m_chip->get_atom_netlist(), CDB_TRAVERSE::LOCAL);
    const CDB_RE_ROUTING& routing = *m_chip->get_routing();
    for (int root : routing.net_roots()) {
        const CDB_RE_PORT* driver = driver_port(routing, root);
        // A net whose root is not an output port is passed over, whereas a driver atom or term
        // that cannot be found fails the whole check.
        if (driver == nullptr)
            continue;
        const auto atom = atoms.find(driver->atom);
        if (atom == atoms.end())
            return false;
        const CDB_ATOM_OTERM* source = driving_term(*atom->second, *driver);
        if (source == nullptr)
            return false;
        // Collects the input ports in the net's subtree as a set, so each fanout is a single
        // lookup. The check goes one way only: ports that are reached but are not among the
        // fanouts are not reported.
        std::unordered_set<CDB_RE_PORT, CDB_RE_PORT_HASH> reached;
        for (int e : routing.subtree_range(root))
            if (cdb_re_is_port_word(routing.node(e)) && !routing.ports()[routing.node(e)].output)
                reached.insert(routing.ports()[routing.node(e)]);
        for (const CDB_ATOM_ITERM* sink = source->get_first_fanout(); sink != nullptr;
             sink = sink->get_next_fanout())
            if (reached.count({sink->get_atom()->get_id(), false, static_cast<int32_t>(sink->get_port_type()),
                               static_cast<uint16_t>(sink->get_literal_index())}) == 0)
                return false;
    }
    return true;
}

int U2B2_RE_NETWORK_CHECKER::get_num_runs() {
    return g_checker_runs;
}

bool U2B2_RE_NETWORK_CHECKER::last_run_was_routed() {
    return g_checker_last_routed;
}

void U2B2_RE_NETWORK_CHECKER::reset_runs() {
    g_checker_runs = 0;
    g_checker_last_routed = false;
}

// The relocation figure counts calls, including those that moved nothing, and copy_or_merge may
// have replaced it with a source's count.
void U2B2_PORT_MAP_DB::dump_stats(std::ostream& out) const {
    out << "u2b2 port map entries " << size(0) + size(1) << "\n";
    out << "  timing (type 0) " << size(0) << "\n";
    out << "  routing (type 1) " << size(1) << "\n";
    out << "  relocations " << m_num_relocations << "\n";
}

// Keeps just the pointer, not the data behind it. The counter goes up on each call, even if the
// pointer is the same as before.
void U2B2_CFG_DB_MANAGER::set_device_info(const void* info) {
    m_device_info = info;
    ++m_device_info_calls;
}

namespace {
// Returns a reference to the owning pointer, so that creating and destroying through it change the
// one registry.
std::unique_ptr<U2B2_MODULE_REGISTRY>& module_registry() {
    static std::unique_ptr<U2B2_MODULE_REGISTRY> registry;
    return registry;
}
}  // namespace

U2B2_MODULE_REGISTRY* U2B2_MODULE_REGISTRY::get_instance() {
    return module_registry().get();
}

U2B2_MODULE_REGISTRY* U2B2_MODULE_REGISTRY::create_instance() {
    if (!module_registry())
        module_registry().reset(new U2B2_MODULE_REGISTRY);
    return module_registry().get();
}

void U2B2_MODULE_REGISTRY::destroy_instance() {
    module_registry().reset();
}

// ---- attribute-coverage check ----

namespace {

struct COVERAGE_RUNS {
    std::mutex mutex;
    std::vector<U2B2_ATTRIBUTE_COVERAGE_CHECK_OP::RUN> runs;
};

COVERAGE_RUNS& coverage_runs() {
    static COVERAGE_RUNS runs;
    return runs;
}

}  // namespace

// The run is recorded only when the operation is destroyed, so get_runs does not show it while the
// object is alive. The chip is noted at that moment, after any calls to work and post.
U2B2_ATTRIBUTE_COVERAGE_CHECK_OP::~U2B2_ATTRIBUTE_COVERAGE_CHECK_OP() {
    m_run.chip = m_chip;
    COVERAGE_RUNS& runs = coverage_runs();
    std::lock_guard<std::mutex> lock(runs.mutex);
    runs.runs.push_back(m_run);
}

// Adds to the list without clearing it, so several calls on one operation gather their block types
// in one run.
void U2B2_ATTRIBUTE_COVERAGE_CHECK_OP::work(const std::vector<KSYM>& block_types) {
    for (const KSYM& symbol : block_types)
        m_run.block_types.push_back(symbol.str());
}

void U2B2_ATTRIBUTE_COVERAGE_CHECK_OP::post() {
    m_run.posted = true;
}

// Returns a copy made under the lock, so the caller can go through it while other operations add
// theirs.
std::vector<U2B2_ATTRIBUTE_COVERAGE_CHECK_OP::RUN> U2B2_ATTRIBUTE_COVERAGE_CHECK_OP::get_runs() {
    COVERAGE_RUNS& runs = coverage_runs();
    std::lock_guard<std::mutex> lock(runs.mutex);
    return runs.runs;
}

void U2B2_ATTRIBUTE_COVERAGE_CHECK_OP::reset_runs() {
    COVERAGE_RUNS& runs = coverage_runs();
    std::lock_guard<std::mutex> lock(runs.mutex);
    runs.runs.clear();
}

namespace {
std::vector<U2B2_DIRECTOR_RUN> g_director_runs;
}  // namespace

U2B2_DIRECTOR_ARGS U2B2_DIRECTOR_ARGS::get_default_args() {
    return U2B2_DIRECTOR_ARGS();
}

namespace {

// Maps into the bundle's base port-map database, as routing (type 1), every partition output the
// chip's routing carries: the output term of an atom of a black box's child netlist whose routed net
// reaches an input term of an atom of another netlist maps to the die's name of the first routing
// element the net takes.
void map_routed_partition_outputs(const CDB_CHIP_DB_ENTRY* chip) {
    const DBCM_BUNDLE* bundle = DBCM_BUNDLE_SINGLETON::get_bundle();
    U2B2_PORT_MAP_DB* db = bundle != nullptr ? bundle->get_base_port_map_db() : nullptr;
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    const DEV_DIE_INFO* die = device != nullptr ? device->get_die_info() : nullptr;
    const DYGR_ROUTE_INFO* graph = die != nullptr && die->get_dygr_die_info() != nullptr
                                       ? die->get_dygr_die_info()->get_route_info()
                                       : nullptr;
    // Everything needed is checked up front, so a missing bundle, device graph or routing leaves
    // the database as it was.
    if (db == nullptr || graph == nullptr || chip == nullptr || !chip->has_routing_information() ||
        chip->get_atom_netlist() == nullptr)
        return;
    // The traversal is flattened because the drivers sought sit in child netlists, below the
    // chip's own one.
    const ATOMS_BY_ID atoms = atoms_by_id(*chip->get_atom_netlist(), CDB_TRAVERSE::FLATTEN);
    const CDB_RE_ROUTING& routing = *chip->get_routing();
    for (int root : routing.net_roots()) {
        const CDB_RE_PORT* port = driver_port(routing, root);
        const auto driver = port != nullptr ? atoms.find(port->atom) : atoms.end();
        if (driver == atoms.end() || driver->second->get_parent_netlist()->get_parent_blackbox() == nullptr)
            continue;
        const CDB_ATOM_OTERM* term = driving_term(*driver->second, *port);
        const CDB_ATOM_NETLIST* own = driver->second->get_parent_netlist();
        const DYGR_ROUTE_ELEMENT* first = nullptr;
        bool leaves = false;
        for (int e : routing.subtree_range(root)) {
            const CDB_RE_NODE_WORD node = routing.node(e);
            // Takes the first element in subtree order that the graph knows: if the lookup gives
            // null, first stays null and the next gid word is tried.
            if (cdb_re_is_gid_word(node) && first == nullptr) {
                first = graph->get_route_element(cdb_re_gid_of(node) | DEV_GLOBAL_ID_BIT);
            } else if (cdb_re_is_port_word(node) && !routing.ports()[node].output) {
                // A sink counts as outside only if its atom is found and belongs to another
                // netlist; an unknown atom does not make the net leave.
                const auto sink = atoms.find(routing.ports()[node].atom);
                leaves = leaves || (sink != atoms.end() && sink->second->get_parent_netlist() != own);
            }
        }
        // A net that stays within its own netlist adds no entry, and neither does one without a
        // matching term or a known route element.
        if (term != nullptr && first != nullptr && leaves)
            db->set(U2B2_PORT_MAP_TYPE_ROUTING, U2B2_LOGICAL_PORT_FACTORY::create(term), first->get_name());
    }
}

}  // namespace

bool U2B2_DIRECTOR::work() {
    // The run is noted whether or not it is a routed one; the port map is extended only for routed
    // runs. The result is true in both cases, even if nothing could be mapped.
    g_director_runs.push_back({m_chip_entry, m_args.routed});
    if (m_args.routed)
        map_routed_partition_outputs(m_chip_entry);
    return true;
}

std::vector<U2B2_DIRECTOR_RUN> u2b2_get_director_runs() {
    return g_director_runs;
}

void u2b2_clear_director_runs() {
    g_director_runs.clear();
}

// ---- timing utility ----

U2B2_TIMING_UTIL* U2B2_TIMING_UTIL::create_util(int base_family) {
    // The object comes from a plain new, so the caller has to delete it.
    return new U2B2_TIMING_UTIL(base_family);
}

U2B2_TIMING_UTIL* U2B2_TIMING_UTIL::create_util(const CDB_CHIP_DB_ENTRY* chip) {
    return chip != nullptr ? create_util(static_cast<int>(chip->get_base_family_enum())) : nullptr;
}

bool U2B2_TIMING_UTIL::is_wire_lut_register(const CDB_ATOM_NODE* atom) const {
    if (atom == nullptr || !atom->is_register())
        return false;
    for (auto in = atom->begin_iterm(); in != atom->end_iterm(); ++in) {
        if ((*in)->get_port_type() != DB_PORT_DATA_IN)
            continue;
        // The first data input decides: the loop returns for it whatever the answer, and other
        // data inputs are not looked at. A data input without a source gives false.
        const CDB_ATOM_OTERM* source = (*in)->get_source(CDB_TRAVERSE::FLATTEN);
        return source != nullptr && source->get_atom()->is_lcell() &&
               (source->get_atom()->get_flag_byte() & 0x10) != 0;
    }
    return false;
}

std::vector<DBCM_PORT_HANDLE> U2B2_TIMING_UTIL::get_iterm_port_handles(const U2B2_PORT_MAP_DB* db,
                                                                       const CDB_ATOM_ITERM* iterm) const {
    std::vector<DBCM_PORT_HANDLE> handles;
    const DBCM_BUNDLE* bundle = DBCM_BUNDLE_SINGLETON::get_bundle();
    if (db == nullptr || iterm == nullptr || bundle == nullptr || bundle->get_chip() == nullptr)
        return handles;
    std::vector<std::string> texts;
    // Passing the same list for both targets keeps the ports before and after "|", in the order of
    // the text. U2B2_PORT_MAP_CONTAINER::get would give only those before it.
    u2b2_split_text(db->get(U2B2_PORT_MAP_TYPE_ROUTING, U2B2_LOGICAL_PORT_FACTORY::create(iterm)), &texts,
                    &texts);
    const U2B2_PORT_MAP_CONTAINER container(db, bundle->get_chip()->get_device());
    for (const std::string& text : texts) {
        const DBCM_PORT_HANDLE handle = container.storage_to_value(text);
        if (handle.is_valid())
            handles.push_back(handle);
    }
    return handles;
}
