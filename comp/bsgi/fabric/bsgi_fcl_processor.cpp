// The FCL connectivity model and its device-graph queries.
#include "fabric/bsgi_fcl_processor.h"

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <stdexcept>
#include <string_view>
#include <typeinfo>
#include <unordered_set>

#include "bsgi_assert.h"
#include "core_fio.h"
#include "devstore_dbcm.h"
#include "fabric/bsgi_dbcm_importer.h"
#include "netlist/bsgi_compiler_proxy.h"
#include "netlist/bsgi_dygr_proxy.h"
#include "netlist/bsgi_port_text.h"

// The standard makes a string and a view of the same bytes hash alike, so a key may be looked up
// from either form without building a std::string first.
size_t BSGI_FCL_KEY_HASH::operator()(std::string_view key) const {
    return std::hash<std::string_view>()(key);
}

// ---- blocks ----

BSGI_FCL_BLOCK::BSGI_FCL_BLOCK(std::string name, uint32_t number, const BSGI_FCL_PROCESSOR& model)
    : m_name(std::move(name)), m_number(number), m_model(&model), m_ports(&model.m_arena) {}

// The key is the port name with its decimal first bus index joined straight on, as port_key_of
// builds it: port corein with index 3 is found under "corein3", and a port without a bus under
// index 0. Null means that the block has no such port in the file.
const BSGI_FCL_PORT* BSGI_FCL_BLOCK::find_port(std::string_view port_key) const {
    const auto it = m_ports.find(port_key);
    return it == m_ports.end() ? nullptr : &it->second;
}

namespace {

// A port's node is built on the first request and then kept in the port, so later calls give the
// same address. The port owns it: the pointer lasts as long as the port's entry in the block's
// map, and clear_model ends it. The write goes through a const reference without a lock, so
// callers on several threads need one of their own.
const BSGI_FCL_NODE* node_of_port(const BSGI_FCL_PROCESSOR& model, const BSGI_FCL_PORT& port) {
    if (port.node == nullptr)
        port.node = std::make_unique<BSGI_FCL_NODE>(model.node_of(port.end_point));
    return port.node.get();
}

}  // namespace

// Joins the key look-up with the lazily built node. The caller gets a borrowed pointer, null when
// the key is absent, and must not delete it.
const BSGI_FCL_NODE* BSGI_FCL_BLOCK::get_port(std::string_view port_key) const {
    const BSGI_FCL_PORT* port = find_port(port_key);
    return port == nullptr ? nullptr : node_of_port(*m_model, *port);
}

// Goes by the node's port key alone. The node's block name is not compared with this block, so the
// caller has to pick the block that belongs to the node. The list is a fresh copy in chain order:
// sorting the chain afterwards does not change a vector already handed out.
BSGI_FCL_FAN_VECTOR BSGI_FCL_BLOCK::get_fanouts(const BSGI_FCL_NODE& node) const {
    const BSGI_FCL_PORT* port = find_port(node.get_port_key());
    return port == nullptr ? BSGI_FCL_FAN_VECTOR() : m_model->nodes_of(port->fanouts);
}

BSGI_FCL_FAN_VECTOR BSGI_FCL_BLOCK::get_fanins(const BSGI_FCL_NODE& node) const {
    const BSGI_FCL_PORT* port = find_port(node.get_port_key());
    return port == nullptr ? BSGI_FCL_FAN_VECTOR() : m_model->nodes_of(port->fanins);
}

// Builds and caches the node of each port of the block. The order is that of the map's own
// iteration, so a caller that needs a defined order sorts the result itself, as check_block_ports
// does.
std::vector<const BSGI_FCL_NODE*> BSGI_FCL_BLOCK::get_ports() const {
    std::vector<const BSGI_FCL_NODE*> ports;
    ports.reserve(m_ports.size());
    for (const auto& entry : m_ports)
        ports.push_back(node_of_port(*m_model, entry.second));
    return ports;
}

// ---- orders ----

namespace {

// The three keys of the FCL and device port orders: -1, 0 or 1 as a's key is smaller, equal or greater.
int compare_port_keys(int a_index, const std::string& a_port, const std::string& a_block, int b_index,
                      const std::string& b_port, const std::string& b_block) {
    // The bus index decides first and is compared as a number, so index 10 is greater than index 9
    // although the text "10" would come before "9". Names are looked at only when the indices are
    // equal.
    if (a_index != b_index)
        return a_index > b_index ? 1 : -1;
    // std::string compares bytes as unsigned values, a proper beginning being the smaller.
    if (const int c = a_port.compare(b_port); c != 0)
        return c > 0 ? 1 : -1;
    // The block name is the last key. Two ports of the same name and index on different blocks
    // therefore still have a fixed order.
    if (const int c = a_block.compare(b_block); c != 0)
        return c > 0 ? 1 : -1;
    return 0;
}

// A port without indices counts as index 0. The same rule is used when a device port is turned
// into an FCL port key, so both sides agree on "corein0" for a plain corein.
int first_index(const std::vector<int>& indices) {
    return indices.empty() ? 0 : indices[0];
}

}  // namespace

// True when a has the greater key, so std::sort with this predicate gives a descending list. Equal
// keys give false both ways, which std::sort requires of its comparison.
bool bsgi_fcl_icd_port_before(const BSGI_ICD_INSTANCE_PORT* a, const BSGI_ICD_INSTANCE_PORT* b) {
    return compare_port_keys(first_index(a->get_bus_indices()), a->get_port_name(), a->get_block_name(),
                             first_index(b->get_bus_indices()), b->get_port_name(), b->get_block_name()) > 0;
}

// The same descending order as for device ports. The two must stay alike, because
// check_block_ports walks one list of each kind side by side.
bool bsgi_fcl_node_before(const BSGI_FCL_NODE& a, const BSGI_FCL_NODE& b) {
    return compare_port_keys(a.first_bus_index(), a.get_port_name(), a.get_block_name(), b.first_bus_index(),
                             b.get_port_name(), b.get_block_name()) > 0;
}

// True when the node's key is greater than the port's. In lists sorted in descending order the
// node's place is then ahead of the port, and the merge in check_block_ports concludes that the
// device has no counterpart for the node.
bool bsgi_fcl_node_after_icd_port(const BSGI_FCL_NODE& node, const BSGI_ICD_INSTANCE_PORT& port) {
    return compare_port_keys(node.first_bus_index(), node.get_port_name(), node.get_block_name(),
                             first_index(port.get_bus_indices()), port.get_port_name(),
                             port.get_block_name()) > 0;
}

// The entry's key is the raw pointer and m_ports holds the ownership, so the port is moved only
// after it has really been entered. If the map counts the port as present, the type is replaced,
// the earlier port stays as key and the one passed in is freed on return.
void BSGI_FCL_DEVICE_FAN_MAP::set(std::unique_ptr<BSGI_ICD_INSTANCE_PORT> port, DYGR_GRAPH_TYPE type) {
    const auto [it, inserted] = m_entries.emplace(port.get(), type);
    if (!inserted) {
        it->second = type;
        return;
    }
    m_ports.push_back(std::move(port));
}

// ---- the processor ----

BSGI_FCL_PROCESSOR::BSGI_FCL_PROCESSOR(std::ostream& out)
    : m_out(&out),
      m_underscore_tokenizer("_"),
      m_colon_tokenizer(":"),
      m_open_bracket_tokenizer("["),
      m_close_bracket_tokenizer("]") {}

BSGI_FCL_PROCESSOR::BSGI_FCL_PROCESSOR() : BSGI_FCL_PROCESSOR(std::cout) {}

BSGI_FCL_PROCESSOR::~BSGI_FCL_PROCESSOR() = default;

// ---- the connection checks ----

bool BSGI_FCL_PROCESSOR::check_connection(const BSGI_FCL_NODE* source, const BSGI_FCL_NODE* dest) {
    // Judges one connection the file lists and prints a line unless it passes. Warnings return
    // true and mistakes return false. The blocks are tested before the ports because the port
    // look-up goes through the port map of a block, which is fetched by block name.
    BSGI_ASSERT(source != NULL);
    BSGI_ASSERT(dest != NULL);
    if (!is_block_modeled(source->get_block_name())) {
        *m_out << "WARNING: Block " << source->get_block_name() << " Source block not modeled in KORVANE\n";
        return true;
    }
    if (!is_block_modeled(dest->get_block_name())) {
        *m_out << "WARNING: Block " << dest->get_block_name() << " Dest block not modeled in KORVANE\n";
        return true;
    }
    const int32_t source_gid = get_port_re_gid(*source);
    const int32_t dest_gid = get_port_re_gid(*dest);
    const std::string ports = source->to_display_string() + " -> " + dest->to_display_string();
    if (source_gid == -1) {
        if (dest_gid == -1) {
            *m_out << "WARNING: Ports " << ports
                   << " Both ports of this FCL connection are not in Korvane (blocks exist)\n";
            return true;
        }
        // With one end missing from the device, the remaining end decides. If it has an edge in
        // the routing graph the connection may run another way and a warning is enough; an
        // isolated port makes it a mistake. The branch for a missing destination applies the same
        // test to the source.
        if (has_fanin_or_fanout(dest_gid)) {
            *m_out << "WARNING: Ports " << ports
                   << " Src port missing from KORVANE, dest in Korvane and connected to something else\n";
            return true;
        }
        *m_out << "MISTAKE: Ports " << ports
               << " Src port missing from KORVANE, dest in Korvane, but is unconnected\n";
        return false;
    }
    if (dest_gid == -1) {
        if (has_fanin_or_fanout(source_gid)) {
            *m_out << "WARNING: Ports " << ports
                   << " Src port is connected in KORVANE, dest port missing from Korvane\n";
            return true;
        }
        *m_out << "MISTAKE: Ports " << ports
               << " Src in KORVANE but unconnected, dest missing from Korvane\n";
        return false;
    }
    // Two existing ports pass only through a bidirectional relation of the file; the routing graph is not
    // asked whether one drives the other.
    const uint32_t dest_re_gid = static_cast<uint32_t>(dest_gid);
    // make_device_port gives null for an id that is no top-level configuration-block port. Such a
    // destination has no relation to look up and falls through to the mistake line below.
    if (const std::unique_ptr<BSGI_ICD_INSTANCE_PORT> dest_port = make_device_port(dest_re_gid)) {
        // The flag is needed for the call but not read here: a bidirectional relation of any kind
        // lets the connection pass.
        bool direct = false;
        if (find_bidir_connection(source, dest_port.get(), direct))
            return true;
    }
    *m_out << "MISTAKE :" << ports << "(" << dest_re_gid << ")"
           << " connection not in Korvane\n";
    return false;
}

// Returns whether the file relates the node to the device port through a bidirectional end, and
// sets found when the node itself is the driving side. found is set but not cleared, so the caller
// has to start it at false. The node's block must be in the model by the time relation_of is
// reached, since that raises an internal error for an unknown block.
bool BSGI_FCL_PROCESSOR::find_bidir_connection(const BSGI_FCL_NODE* node,
                                               const BSGI_ICD_INSTANCE_PORT* device_port, bool& found) {
    BSGI_ASSERT(node != NULL);
    BSGI_ASSERT(device_port != NULL);
    const BSGI_FCL_BLOCK* block = get_block(device_port->get_block_name());
    if (block == nullptr)
        return false;
    // The device port is translated into the file's key form, name and first index joined: corein
    // with indices {3} becomes "corein3". Without this step its bracketed text would match no
    // entry of the block's map.
    const BSGI_FCL_NODE* port = block->get_port(device_port->get_port_name() +
                                                std::to_string(first_index(device_port->get_bus_indices())));
    if (port == nullptr)
        return false;
    // One bidirectional end is enough. Between two ordinary ports a relation in the file is no
    // excuse for a difference, so the search stops before the fan lists are walked.
    if (!node->is_inout() && !port->is_inout())
        return false;
    const RELATION relation = relation_of(*node, *port);
    if (relation.kind == RELATION::NONE)
        return false;
    // The relation is direct in three cases: the node drives the port, the port drives the node
    // but the two are equal, or the driver both share is the node itself. A port that merely has a
    // common third driver with the node is related but leaves found untouched.
    if (relation.kind == RELATION::FIRST || (relation.kind == RELATION::SECOND && *port == *node) ||
        (relation.kind == RELATION::DRIVER && same_end_point(relation.driver, *node)))
        found = true;
    return true;
}

namespace {

using NODE_TEXTS = std::unordered_set<std::string>;

// The device text of a port and the text of an FCL node are the common ground on which the two
// sides are compared. Repeated nodes collapse into one entry, which does no harm where only
// membership is asked for.
NODE_TEXTS texts_of(const BSGI_FCL_FAN_VECTOR& nodes) {
    NODE_TEXTS texts;
    texts.reserve(nodes.size());
    for (const BSGI_FCL_NODE& node : nodes)
        texts.insert(node.to_string());
    return texts;
}

// Stops at the first device port whose text is in the set. The empty set is answered first, which
// saves making the text of every device port.
bool has_common_text(const BSGI_FCL_DEVICE_FAN_MAP& map, const NODE_TEXTS& texts) {
    if (texts.empty())
        return false;
    for (const auto& entry : map)
        if (texts.count(entry.first->to_string()) != 0)
            return true;
    return false;
}

}  // namespace

bool BSGI_FCL_PROCESSOR::has_common_port(const BSGI_FCL_DEVICE_FAN_MAP& map,
                                         const BSGI_FCL_FAN_VECTOR& nodes) const {
    if (map.empty() || nodes.empty())
        return false;
    return has_common_text(map, texts_of(nodes));
}

// Judges one member of a bidirectional group against the texts of the whole group. The result
// carries no message: check_bidir_fanout prints it, and can therefore reuse one result for several
// equal members.
BSGI_FCL_PROCESSOR::BIDIR_OUTCOME BSGI_FCL_PROCESSOR::judge_bidir_candidate(
    const BSGI_FCL_NODE& candidate, bool is_node,
    const std::unordered_set<std::string>& candidate_texts) const {
    // The block test has to come first, as get_port_re_gid asks for the port map of that block.
    if (!is_block_modeled(candidate.get_block_name()))
        return BLOCK_OUT;
    const int32_t gid = get_port_re_gid(candidate);
    if (gid == -1)
        return PORT_OUT;
    // The end point itself must drive a destination, a destination be driven by one of the list; a
    // bidirectional candidate may do either.
    bool passes;
    if (candidate.is_inout())
        passes = has_common_text(get_device_fanout_ports(static_cast<uint32_t>(gid)), candidate_texts) ||
                 has_common_text(get_device_fanin_ports(static_cast<uint32_t>(gid)), candidate_texts);
    else if (is_node)
        passes = has_common_text(get_device_fanout_ports(static_cast<uint32_t>(gid)), candidate_texts);
    else
        passes = has_common_text(get_device_fanin_ports(static_cast<uint32_t>(gid)), candidate_texts);
    return passes ? PASSES : FAILS;
}

// Treats a port and the destinations the file gives it as one group, and asks that each member the
// device knows have a fitting device edge to a member of the group. For A driving B and C, A needs
// a device fan-out among {A, B, C}, while B and C each need a device fan-in from among them.
// Members the device lacks give a warning and leave the result true.
bool BSGI_FCL_PROCESSOR::check_bidir_fanout(const BSGI_FCL_NODE& node) {
    const std::string display = node.to_display_string();
    const std::string key = node.to_string();
    const BSGI_FCL_BLOCK* block = get_block(node.get_block_name());
    if (block == nullptr || !is_block_modeled(node.get_block_name())) {
        *m_out << "WARNING: " << display << " = Block out of KORVANE\n";
        return true;
    }
    if (get_port_re_gid(node) == -1) {
        *m_out << "WARNING: " << display << " = out of KORVANE\n";
        return true;
    }
    BSGI_FCL_FAN_VECTOR candidates = block->get_fanouts(node);
    if (candidates.empty())
        return true;
    // The port joins its own list as the last candidate, so its verdict is printed after those of
    // its destinations.
    candidates.push_back(node);
    // One text set for every candidate's test: the list may be long.
    std::vector<std::string> texts;
    // The keys of the map of judged candidates are views into these strings. The vector must
    // therefore be complete before the loop starts and stay unchanged until it ends.
    texts.reserve(candidates.size());
    for (const BSGI_FCL_NODE& candidate : candidates)
        texts.push_back(candidate.to_string());
    const NODE_TEXTS candidate_texts(texts.begin(), texts.end());
    // Equal candidates (a destination repeated along the line) fare alike: each is judged once, by text
    // and by the has-bus and in-out flags.
    std::unordered_map<std::string_view, std::array<BIDIR_OUTCOME, 4>> judged;
    bool result = true;
    for (size_t k = 0; k < candidates.size(); ++k) {
        const BSGI_FCL_NODE& candidate = candidates[k];
        const auto it =
            judged.try_emplace(texts[k], std::array<BIDIR_OUTCOME, 4>{UNJUDGED, UNJUDGED, UNJUDGED, UNJUDGED})
                .first;
        // The two flags choose one of four slots under the text: a candidate with a bus that is
        // not bidirectional uses slot 2, one with both flags slot 3. Candidates of equal text but
        // different flags can fare differently, since the flags steer the port look-up and the
        // direction of the test.
        BIDIR_OUTCOME& outcome = it->second[(candidate.has_bus() ? 2 : 0) + (candidate.is_inout() ? 1 : 0)];
        // The end point itself is recognised by its text, so a destination that repeats it is
        // judged in the same way, by its fan-out.
        if (outcome == UNJUDGED)
            outcome = judge_bidir_candidate(candidate, texts[k] == key, candidate_texts);
        // The judgement is shared but the message is not: a destination listed three times prints
        // its line three times. A failed candidate is the one outcome that turns the result false.
        switch (outcome) {
            case BLOCK_OUT:
                *m_out << "WARNING: " << display << "= in KORVANE -> " << candidate.to_display_string()
                       << " = Block out of KORVNAE\n";
                break;
            case PORT_OUT:
                *m_out << "WARNING: " << display << " = in KORVANE -> " << candidate.to_display_string()
                       << " = out of KORVANE\n";
                break;
            case FAILS:
                *m_out << "Mistake: " << display << " -> " << candidate.to_display_string()
                       << " connection not in KORVANE (BIDIR)\n";
                result = false;
                break;
            case UNJUDGED:
            case PASSES:
                break;
        }
    }
    return result;
}

namespace {

// The list, null when empty: the comparisons tell a key without list apart.
const BSGI_FCL_FAN_VECTOR* list_or_null(const BSGI_FCL_FAN_VECTOR& list) {
    // The pointer refers to the caller's vector, which has to outlive the comparison it is passed
    // to.
    return list.empty() ? nullptr : &list;
}

}  // namespace

// A block or port the file lacks has nothing to sort and is passed over in silence.
void BSGI_FCL_PROCESSOR::sort_fanouts(const BSGI_FCL_NODE& node) {
    const BSGI_FCL_BLOCK* block = get_block(node.get_block_name());
    if (block == nullptr)
        return;
    if (const BSGI_FCL_PORT* port = block->find_port(node.get_port_key()))
        sort_fanouts(*port);
}

// Sorts the end point numbers held by the links and leaves the links in place. Head, tail, size
// and the next numbers stay valid, and the fan-in chains are untouched because a connection has a
// separate link on either side. Lists of fewer than two entries are already in order.
void BSGI_FCL_PROCESSOR::sort_fanouts(const BSGI_FCL_PORT& port) {
    if (port.fanouts.size < 2)
        return;
    std::vector<uint32_t> entries;
    entries.reserve(port.fanouts.size);
    for (uint32_t link = port.fanouts.head; link != BSGI_FCL_FAN_CHAIN::NONE; link = m_links[link].next)
        entries.push_back(m_links[link].end_point);
    // Compares the table entries directly, without building nodes. The keys and the descending
    // order are those of bsgi_fcl_node_before, so messages come out in the same order as if nodes
    // had been sorted.
    std::sort(entries.begin(), entries.end(), [this](uint32_t a, uint32_t b) {
        const BSGI_FCL_END_POINT& x = m_end_points[a];
        const BSGI_FCL_END_POINT& y = m_end_points[b];
        return compare_port_keys(x.bus_index, m_port_names[x.port_name], m_block_numbers[x.block]->get_name(),
                                 y.bus_index, m_port_names[y.port_name],
                                 m_block_numbers[y.block]->get_name()) > 0;
    });
    // The second walk meets the same links in the same order as the first, so k stays within
    // entries and each link receives one sorted number.
    size_t k = 0;
    for (uint32_t link = port.fanouts.head; link != BSGI_FCL_FAN_CHAIN::NONE; link = m_links[link].next)
        m_links[link].end_point = entries[k++];
}

// The id is cast without a test, so a port the device lacks would be passed on as 4294967295
// instead of -1. check_single_port therefore tests for -1 before it comes here.
bool BSGI_FCL_PROCESSOR::check_port_fanout(const BSGI_FCL_NODE& node) {
    return check_port_fanout(node, get_block(node.get_block_name()),
                             static_cast<uint32_t>(get_port_re_gid(node)));
}

// Sorting comes before the copy, since nodes_of follows the chain as it stands and the order of
// the mistake lines follows the copy. A missing block is compared like a port without fan-out:
// compare_fanout receives a null list.
bool BSGI_FCL_PROCESSOR::check_port_fanout(const BSGI_FCL_NODE& node, const BSGI_FCL_BLOCK* block,
                                           uint32_t gid) {
    if (block == nullptr)
        return compare_fanout(nullptr, get_device_fanout_ports(gid), node);
    // The key is looked up once for the sort and the list.
    const BSGI_FCL_PORT* port = block->find_port(node.get_port_key());
    BSGI_FCL_FAN_VECTOR fanouts;
    if (port != nullptr) {
        sort_fanouts(*port);
        fanouts = nodes_of(port->fanouts);
    }
    return compare_fanout(list_or_null(fanouts), get_device_fanout_ports(gid), node);
}

// The route for checking a whole file. fanout_agrees compares plain texts and settles the matching
// ports without building a node. If it answers false nothing has been decided yet, and the full
// comparison gives the verdict and the messages.
bool BSGI_FCL_PROCESSOR::check_port_fanout(const BSGI_FCL_PORT& port, uint32_t gid, bool any_inout) {
    // The sort must run even when the quick test then settles the port, because it changes the
    // stored chain that later readers see.
    sort_fanouts(port);
    // The comparison's slots are this class's own unless a derived class replaces them.
    if (typeid(*this) == typeid(BSGI_FCL_PROCESSOR) && fanout_agrees(port, gid, any_inout))
        return true;
    const BSGI_FCL_NODE node = node_of(port.end_point);
    const BSGI_FCL_FAN_VECTOR fanouts = nodes_of(port.fanouts);
    return compare_fanout(list_or_null(fanouts), get_device_fanout_ports(gid), node);
}

// Builds the name under which the block's port map knows the end point: "corein" without a bus,
// "corein[3]" with index 3, "corein[3][1]" with a second index. The caller's string is
// overwritten, so one buffer can serve a whole loop.
void BSGI_FCL_PROCESSOR::port_map_name(const BSGI_FCL_END_POINT& e, std::string& name) const {
    name = m_port_names[e.port_name];
    if (!e.has_bus)
        return;
    // Sixteen characters hold any 32-bit number: the longest, -2147483648, takes eleven. to_chars
    // writes no terminator, so the text is appended up to the pointer it returns.
    char digits[16];
    name += '[';
    name.append(digits, std::to_chars(digits, digits + sizeof digits, e.bus_index).ptr);
    name += ']';
    // A bus_count of 2 stands for two or more indices, as add_end_point caps it there. The full
    // list, the first index included, lies in m_more_indices, which is why the second one is read
    // at position 1.
    if (e.bus_count == 2) {
        name += '[';
        name.append(digits,
                    std::to_chars(digits, digits + sizeof digits, m_more_indices[e.more_indices][1]).ptr);
        name += ']';
    }
}

// Gives block, colon, port and bracketed index. The copy has its bus flag forced on, so an end
// point without a bus reads "blk:corein[0]", the form that fanout_agrees compares with the text of
// a device port.
void BSGI_FCL_PROCESSOR::end_point_text(uint32_t end_point, std::string& text) const {
    const BSGI_FCL_END_POINT& e = m_end_points[end_point];
    BSGI_FCL_END_POINT indexed = e;
    indexed.has_bus = true;
    port_map_name(indexed, text);
    text.insert(0, ":");
    text.insert(0, m_block_numbers[e.block]->get_name());
}

// True means that the file and the device list the same fan-out. False means that this test cannot
// tell, not that they differ, so a caller has to go on to the full comparison.
bool BSGI_FCL_PROCESSOR::fanout_agrees(const BSGI_FCL_PORT& port, uint32_t gid, bool any_inout) const {
    // A bidirectional port may be excused by a relation in the file, which plain texts cannot
    // show, so it is left to the full comparison.
    if (m_end_points[port.end_point].is_inout)
        return false;
    // With no fan-out in the file, the two agree if the device has none either. The raw range of
    // the graph is looked at first, as it is usually enough; the map is built only if there are
    // edges, which may all be of kinds or to elements that give no device port.
    if (port.fanouts.size == 0) {
        const DYGR_ROUTE_INFO* route = bsgi_dygr_get_route_info();
        return route->begin_fanout_gids(gid) == route->end_fanout_gids(gid) ||
               get_device_fanout_ports(gid).empty();
    }
    const BSGI_FCL_DEVICE_FAN_MAP device = get_device_fanout_ports(gid);
    // Lists of different length cannot agree, and comparing sizes is cheaper than making the
    // texts.
    if (device.size() != port.fanouts.size)
        return false;
    std::vector<std::string> device_texts, fcl_texts;
    device_texts.reserve(device.size());
    fcl_texts.reserve(device.size());
    for (const auto& entry : device) {
        const BSGI_ICD_INSTANCE_PORT& device_port = *entry.first;
        // A bidirectional end point under the device port's key relates the two ends.
        if (any_inout) {
            const BSGI_FCL_BLOCK* block = get_block(device_port.get_block_name());
            const BSGI_FCL_PORT* fcl_port =
                block == nullptr
                    ? nullptr
                    : block->find_port(device_port.get_port_name() +
                                       std::to_string(first_index(device_port.get_bus_indices())));
            if (fcl_port != nullptr && m_end_points[fcl_port->end_point].is_inout)
                return false;
        }
        device_texts.push_back(device_port.to_string());
    }
    for (uint32_t link = port.fanouts.head; link != BSGI_FCL_FAN_CHAIN::NONE; link = m_links[link].next)
        end_point_text(m_links[link].end_point, fcl_texts.emplace_back());
    // The device map and the file's chain follow different orders, so both are sorted by text
    // before they are compared element by element.
    std::sort(device_texts.begin(), device_texts.end());
    std::sort(fcl_texts.begin(), fcl_texts.end());
    // A text that occurs twice in the file's list is sent to the full comparison, where a device
    // port confirms one copy and the other is judged by itself.
    return std::adjacent_find(fcl_texts.begin(), fcl_texts.end()) == fcl_texts.end() &&
           device_texts == fcl_texts;
}

bool BSGI_FCL_PROCESSOR::check_port_connectivity(const BSGI_FCL_NODE& node) {
    const BSGI_FCL_BLOCK* block = get_block(node.get_block_name());
    // Sorting has to come before get_fanouts, which copies the chain: a sort after it would not
    // reach the copy. The fan-in list keeps the order of the file.
    sort_fanouts(node);
    const BSGI_FCL_FAN_VECTOR fanouts = block != nullptr ? block->get_fanouts(node) : BSGI_FCL_FAN_VECTOR();
    const BSGI_FCL_FAN_VECTOR fanins = block != nullptr ? block->get_fanins(node) : BSGI_FCL_FAN_VECTOR();
    // The cast expects a port the device knows. check_block_connectivity tests for -1 first and
    // sends missing ports to check_missing_port.
    const uint32_t gid = static_cast<uint32_t>(get_port_re_gid(node));
    BSGI_FCL_DEVICE_FAN_MAP device_fanouts = get_device_fanout_ports(gid);
    BSGI_FCL_DEVICE_FAN_MAP device_fanins = get_device_fanin_ports(gid);
    // Both verdicts are worked out before they are joined. Written as one && expression, a fan-out
    // mismatch would suppress the fan-in messages.
    const bool fanout_ok = compare_fanout(list_or_null(fanouts), std::move(device_fanouts), node);
    const bool fanin_ok = compare_fanin(list_or_null(fanins), std::move(device_fanins), node);
    return fanout_ok && fanin_ok;
}

namespace {

// Marks the first element of a fan list, in vector order, that a device port stands for: a connection
// the file lists twice is matched once, and its second copy is checked on its own. False when there is
// none.
bool match_element(const BSGI_FCL_FAN_VECTOR& fans, const BSGI_ICD_INSTANCE_PORT& port,
                   std::vector<char>& matched) {
    // Returns at the first equal element even if that one is marked already, so a later copy stays
    // unmarked and the caller checks it separately.
    const std::string text = port.to_string();
    for (size_t k = 0; k < fans.size(); ++k)
        if (fans[k].to_string() == text) {
            matched[k] = 1;
            return true;
        }
    return false;
}

// Whether the routing element of the tested end point (its text) has a CRF edge to the one the FCL
// reaches beyond the feedthrough element, in the direction of the fan list.
bool feedthrough_confirmed(const BSGI_FCL_PROCESSOR& processor, const BSGI_FCL_NODE& element,
                           const std::string& node_text, bool fanout) {
    // Step one is in the file: from the io-side port across the block to the single end point
    // beyond it. Step two is in the device: that end point must be a CRF neighbour of the tested
    // one. An empty text means that the element is none of the io-side ports that can be crossed.
    const std::string far_end = processor.cross_feedthrough(element);
    if (far_end.empty())
        return false;
    // A port text the device-port parser does not take names no device port.
    const size_t colon = node_text.find(':');
    // The text is tested before BSGI_ICD_INSTANCE_PORT is built from it further down, as that
    // constructor parses the part after the colon.
    if (colon == std::string::npos || !bsgi_port_text_is_valid(node_text.substr(colon + 1)))
        return false;
    std::string block_name, port_key;
    // Turns the text back into the two look-up keys: "blk:corein[3]" gives block "blk" and port
    // key "corein3". The text was made from an end point of this model, so a failed look-up below
    // is an internal error and not a fault of the file.
    processor.split_port_text(far_end, block_name, port_key);
    const BSGI_FCL_BLOCK* feedthrough_block = processor.get_block(block_name);
    if (feedthrough_block == nullptr)
        BSGI_INTERNAL_ERROR("feedthrough_block !=NULL");
    const BSGI_FCL_NODE* feedthrough_fcl_node = feedthrough_block->get_port(port_key);
    if (feedthrough_fcl_node == nullptr)
        BSGI_INTERNAL_ERROR("feedthrough_fcl_node != NULL");
    // A far end whose name gives no row and column is no feedthrough element of the device.
    const int32_t far_gid = processor.decode_re_gid(*feedthrough_fcl_node, false);
    if (far_gid == -1)
        return false;
    const unsigned node_gid = BSGI_ICD_INSTANCE_PORT(node_text).get_re_gid();
    const DYGR_ROUTE_INFO* route_info = bsgi_dygr_get_route_info();
    if (route_info == nullptr)
        BSGI_INTERNAL_ERROR("route_info");
    std::vector<uint32_t> fans, subset_crf_gid_list;
    // The direction follows the list being compared: a destination is sought among the successors
    // of the tested end point, a driver among its predecessors. The other edge kinds are filtered
    // out, so a neighbour reached by them does not confirm the crossing.
    if (fanout) {
        bsgi_dygr_get_fanout_gids(nullptr, node_gid, fans);
        bsgi_dygr_filter_fanout_by_graph_type(nullptr, node_gid, fans, DYGR_SUBGRAPH_CRF,
                                              subset_crf_gid_list);
    } else {
        bsgi_dygr_get_fanin_gids(nullptr, node_gid, fans);
        bsgi_dygr_filter_fanin_by_graph_type(nullptr, node_gid, fans, DYGR_SUBGRAPH_CRF, subset_crf_gid_list);
    }
    for (size_t i = 0; i < subset_crf_gid_list.size(); ++i) {
        if (subset_crf_gid_list.at(i) == DEV_ILLEGAL_GLOBAL_ID)
            BSGI_INTERNAL_ERROR("subset_crf_gid_list.at(i) != DEV_ILLEGAL_GLOBAL_ID");
        if (subset_crf_gid_list.at(i) == static_cast<uint32_t>(far_gid))
            return true;
    }
    return false;
}

}  // namespace

// Compares a port's file destinations with its device destinations in three cases: nothing in the
// file, nothing in the device, or both. A null list means that the file gives none. Each
// difference prints a line where it is found and the loops run on, so one call reports them all.
bool BSGI_FCL_PROCESSOR::compare_fanout(const BSGI_FCL_FAN_VECTOR* fanouts,
                                        BSGI_FCL_DEVICE_FAN_MAP device_fanouts, const BSGI_FCL_NODE& node) {
    const std::string display = node.to_display_string();
    bool verdict = true;
    if (fanouts == nullptr) {
        if (device_fanouts.empty())
            return true;
        // With no list in the file, each device destination has to be excused by a bidirectional
        // relation. Those without one are printed as missing, together with the kind of edge.
        for (const auto& [port, type] : device_fanouts) {
            bool direct = false;
            if (!find_bidir_connection(&node, port, direct)) {
                *m_out << "Mistake: FCL file missing " << display << " -> " << port->to_string()
                       << " with edge type " << get_subgraph_name(type) << "\n";
                verdict = false;
            }
        }
        return verdict;
    }
    if (device_fanouts.empty()) {
        // With no device destinations, a file element passes if it leads through a feedthrough
        // block to a confirmed CRF neighbour. The order of the conditions matters:
        // check_connection prints messages, so it is asked only when the crossing has not
        // confirmed the element.
        for (const BSGI_FCL_NODE& element : *fanouts)
            if (!(is_feedthrough_block(element.get_block_name()) &&
                  feedthrough_confirmed(*this, element, node.to_string(), true)) &&
                !check_connection(&node, &element))
                verdict = false;
        return verdict;
    }
    // One mark per file element, set when a device port confirms it. Elements still at 0 after the
    // device ports have been walked are judged one by one below.
    std::vector<char> matched(fanouts->size(), 0);
    for (const auto& [icd_port, type] : device_fanouts) {
        if (icd_port == nullptr)
            BSGI_INTERNAL_ERROR("icd_port != NULL");
        bool direct = false;
        const bool related = find_bidir_connection(&node, icd_port, direct);
        // When the node itself drives the device port through a bidirectional end, the port is
        // judged as part of its group and not by name. The file element is not marked here and
        // still goes through check_connection below.
        if (direct) {
            if (!check_bidir_fanout(node))
                verdict = false;
            continue;
        }
        if (match_element(*fanouts, *icd_port, matched))
            continue;
        if (!related)
            *m_out << "Mistake: FCL FCD mismatch file missing " << display << " -> " << icd_port->to_string()
                   << " with edge type " << get_subgraph_name(type) << "\n";
        verdict = false;
    }
    // Every unconfirmed element is judged; one mismatch makes the verdict false.
    for (size_t k = 0; k < fanouts->size(); ++k)
        if (!matched[k] && !check_connection(&node, &(*fanouts)[k]))
            verdict = false;
    return verdict;
}

// The counterpart of compare_fanout for drivers. The tested node is now the destination, so the
// relation and the connection checks take the driver first and the node second.
bool BSGI_FCL_PROCESSOR::compare_fanin(const BSGI_FCL_FAN_VECTOR* fanins,
                                       BSGI_FCL_DEVICE_FAN_MAP device_fanins, const BSGI_FCL_NODE& node) {
    const std::string display = node.to_display_string();
    bool verdict = true;
    if (fanins == nullptr) {
        if (device_fanins.empty())
            return true;
        // Unlike on the fan-out side, no bidirectional relation is looked for here: device drivers
        // that the file leaves out altogether make the result false.
        for (const auto& [port, type] : device_fanins)
            *m_out << "MISTAKE: FCL file missing " << port->to_string() << " -> " << display
                   << " with edge type " << get_subgraph_name(type) << "\n";
        return false;
    }
    if (device_fanins.empty()) {
        for (const BSGI_FCL_NODE& element : *fanins)
            if (!(is_feedthrough_block(element.get_block_name()) &&
                  feedthrough_confirmed(*this, element, node.to_string(), false)) &&
                !check_connection(&element, &node))
                verdict = false;
        return verdict;
    }
    // Asked once ahead of the loop, as the answer is the same for each driver. If the device lacks
    // the block, no device port is built for the node and the relation test is skipped.
    const bool node_modeled = is_block_modeled(node.get_block_name());
    std::vector<char> matched(fanins->size(), 0);
    for (const auto& [icd_port, type] : device_fanins) {
        if (icd_port == nullptr)
            BSGI_INTERNAL_ERROR("icd_port != NULL");
        // A driver whose block the file lacks is missing from it as its port would be.
        const BSGI_FCL_BLOCK* src_fcl_block = get_block(icd_port->get_block_name());
        const BSGI_FCL_NODE* fcl_port =
            src_fcl_block == nullptr
                ? nullptr
                : src_fcl_block->get_port(icd_port->get_port_name() +
                                          std::to_string(first_index(icd_port->get_bus_indices())));
        // A device driver that the file does not name at all gives a warning and leaves the
        // verdict alone. It has to be caught before fcl_port is used below.
        if (fcl_port == nullptr) {
            // No line end: the next text continues the line.
            *m_out << "WARNING : Port " << icd_port->to_string() << " -> " << display
                   << " dest is not in FCL but in Korvane";
            continue;
        }
        bool related = false;
        if (node_modeled) {
            // find_bidir_connection wants the second end as a device port, so one is built from
            // the node's text. The driver takes the first place, and direct then means that the
            // driver itself reaches the node.
            const std::unique_ptr<BSGI_ICD_INSTANCE_PORT> dest_icd_port =
                std::make_unique<BSGI_ICD_INSTANCE_PORT>(node.to_string());
            bool direct = false;
            related = find_bidir_connection(fcl_port, dest_icd_port.get(), direct);
            if (direct) {
                // The group belongs to the driver, so its fan-out is checked and not that of the
                // node.
                if (!check_bidir_fanout(*fcl_port))
                    verdict = false;
                continue;
            }
        }
        if (match_element(*fanins, *icd_port, matched))
            continue;
        if (!related)
            *m_out << "Mistake: FCL file missing " << fcl_port->to_display_string() << " -> " << display
                   << " with edge type " << get_subgraph_name(type) << "\n";
        verdict = false;
    }
    for (size_t k = 0; k < fanins->size(); ++k)
        if (!matched[k] && !check_connection(&(*fanins)[k], &node))
            verdict = false;
    return verdict;
}

// Steps across a feedthrough block within the file. hioin with index 3 is paired with key
// "corein3" of the same block, and since the signal leaves there, the partner's fan-out is read.
// For the two outputs the partner's fan-in is read instead. The result is the text of the end
// point found, or an empty string if the port is none of the three io-side names.
std::string BSGI_FCL_PROCESSOR::cross_feedthrough(const BSGI_FCL_NODE& node) const {
    // The io-side port, its core-side partner and the partner's list that leads on.
    static const struct {
        const char* io_side;
        const char* core_side;
        bool fanout;
    } k_crossings[] = {
        {"hioin", "corein", true}, {"hioout", "coreout", false}, {"hclkout", "hioclkout", false}};
    const std::string port_name = node.get_port_name();
    const auto* crossing = std::find_if(std::begin(k_crossings), std::end(k_crossings),
                                        [&](const auto& c) { return port_name == c.io_side; });
    if (crossing == std::end(k_crossings)) {
        *m_out << "Port " << node.to_string() << "not handled" << std::endl;
        return "";
    }
    const BSGI_FCL_BLOCK* block = get_block(node.get_block_name());
    if (block == nullptr)
        BSGI_INTERNAL_ERROR("block != NULL");
    // Two forms of the same port: "corein[3]" for messages and "corein3" for the look-up.
    const std::string partner = crossing->core_side + ("[" + std::to_string(node.first_bus_index()) + "]");
    const BSGI_FCL_PORT* feedthrough_port =
        block->find_port(crossing->core_side + std::to_string(node.first_bus_index()));
    if (feedthrough_port == nullptr)
        throw BSGI_FCL_REFUSAL(node.line(), "feedthrough port " + node.to_string() + " has no partner " +
                                                partner + " in the file");
    const BSGI_FCL_FAN_CHAIN& chain = crossing->fanout ? feedthrough_port->fanouts : feedthrough_port->fanins;
    const size_t count = chain.size;
    // The crossing stands for one path, so the partner must have exactly one end point on its far
    // side. None or several would leave the continuation open, and the file is refused with the
    // line of the port.
    if (count != 1)
        throw BSGI_FCL_REFUSAL(node.line(), "feedthrough port " + node.to_string() + ": its partner " +
                                                partner + (crossing->fanout ? " drives " : " is driven by ") +
                                                std::to_string(count) + " end points, not one");
    // With a chain of size one, head is that single link. The text is made from the table entry,
    // so it carries the name as written at that connection.
    return node_of(m_links[chain.head].end_point).to_string();
}

// Goes from the core-side ports in a fan list to the io-side port of the same block and index,
// then to what lies beyond. The first element that has a list there supplies the whole result;
// later elements are not looked at. The result is empty when no element qualifies.
std::vector<std::string> BSGI_FCL_PROCESSOR::get_feedthrough_names(const BSGI_FCL_FAN_VECTOR& fans) const {
    // Core-side port -> io-side port; an io-side name with "out" is followed through its fan-out.
    static const std::pair<const char*, const char*> k_io_sides[] = {
        {"coreout", "hioout"}, {"hioclkout", "hclkout"}, {"corein", "hioin"}};
    std::vector<std::string> names;
    for (const BSGI_FCL_NODE& element : fans) {
        const std::string port_name = element.get_port_name();
        const auto* io_side = std::find_if(std::begin(k_io_sides), std::end(k_io_sides),
                                           [&](const auto& entry) { return port_name == entry.first; });
        if (io_side == std::end(k_io_sides))
            continue;
        const std::string io_name = io_side->second;
        const std::string port_key = io_name + std::to_string(element.first_bus_index());
        const BSGI_FCL_BLOCK* feedthrough_block = get_block(element.get_block_name());
        if (feedthrough_block == nullptr)
            BSGI_INTERNAL_ERROR("feedthrough_block != NULL");
        const BSGI_FCL_NODE* io_node = feedthrough_block->get_port(port_key);
        if (io_node == nullptr)
            continue;
        // The direction comes from the io-side name: hioout and hclkout contain "out" and are
        // followed to what they drive, hioin to what drives it.
        const BSGI_FCL_FAN_VECTOR list = io_name.find("out") != std::string::npos
                                             ? feedthrough_block->get_fanouts(*io_node)
                                             : feedthrough_block->get_fanins(*io_node);
        if (list.empty())
            continue;
        names.reserve(list.size());
        for (const BSGI_FCL_NODE& far_end : list)
            names.push_back(far_end.to_string());
        return names;
    }
    return names;
}

// ---- the model's table ----

// An end point to enter into the table: from a split line or from a node.
struct BSGI_FCL_PROCESSOR::END_POINT_SOURCE {
    // The names are views and the indices a bare pointer, so the text or node behind them must
    // live until add_end_point returns. That call copies what the model keeps. The pointer is not
    // read when bus_count is 0.
    std::string_view block_name;
    uint64_t block_hash;  // BSGI_FCL_NAME_INDEX::hash of the block name
    std::string_view port_name;
    const int32_t* bus_indices;
    size_t bus_count;
    int32_t tie_off;
    int32_t port_type;
    bool is_inout;
    bool has_bus;
    uint32_t line;
};

namespace {

// Marks the end of a chain and the absence of a number, so it must not become the number of a real
// entry or link.
constexpr uint32_t k_none = BSGI_FCL_FAN_CHAIN::NONE;

// Table entries and links are numbered by 32 bits; a file with more is refused at the line that would
// need one more.
void count_one_more(size_t count, uint32_t line) {
    // count is the number of items held, which is also the number the next one would get. Refusing
    // when it reaches the marker keeps the marker free.
    if (count >= k_none)
        throw BSGI_FCL_REFUSAL(line, "more end points than the model holds");
}

}  // namespace

// ---- the name index and the model's table ----

void bsgi_fcl_advise_huge(const void* data, size_t bytes) {
    // The range is narrowed to whole 2 MB pages: the beginning is rounded up and the end down. Six
    // MB starting at address 3 MB give the range from 4 MB to 8 MB. A small buffer may contain no
    // whole page, and then nothing is asked for.
    constexpr uintptr_t k_huge = uintptr_t{2} << 20;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + k_huge - 1) & ~(k_huge - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(k_huge - 1);
    // The answer of madvise is not looked at. The advice affects speed alone, and the memory can
    // be used in the same way if the kernel declines it.
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// Returns zeroed memory that starts on a 2 MB boundary. mmap promises only page alignment, so 2 MB
// more than needed are mapped and the surplus is cut off at both ends. The size has to be a
// multiple of the page size, since the second cut starts at begin + bytes.
void* bsgi_fcl_take_huge(size_t bytes) {
    constexpr uintptr_t k_huge = uintptr_t{2} << 20;
    void* const mapped =
        mmap(nullptr, bytes + k_huge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    const uintptr_t from = reinterpret_cast<uintptr_t>(mapped);
    // Say the mapping for 2 MB lies from 3 MB to 7 MB. begin becomes 4 MB, the first cut gives
    // back 3 to 4 MB, and the second gives back 1 MB from 6 MB on. What remains is the 2 MB from 4
    // to 6 MB.
    const uintptr_t begin = (from + k_huge - 1) & ~(k_huge - 1);
    if (begin > from)
        munmap(mapped, begin - from);
    if (from + k_huge > begin)
        munmap(reinterpret_cast<void*>(begin + bytes), from + k_huge - begin);
    madvise(reinterpret_cast<void*>(begin), bytes, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(begin);
}

// Takes the pointer and the size of the matching bsgi_fcl_take_huge call. A smaller size would
// leave the rest mapped.
void bsgi_fcl_give_back_huge(void* memory, size_t bytes) {
    munmap(memory, bytes);
}

void BSGI_FCL_ARENA::add_block(size_t bytes) {
    constexpr size_t k_block = size_t{2} << 20;
    // Blocks are at least 2 MB and are rounded up to a multiple of it: a request for 3 MB gets 4
    // MB. This also meets the size rule of bsgi_fcl_take_huge.
    const size_t size = (std::max(k_block, bytes) + k_block - 1) & ~(k_block - 1);
    void* const block = bsgi_fcl_take_huge(size);
    m_blocks.emplace_back(block, size);
    // New pieces are cut from this block from now on. Room left in the block before it is given
    // up, but that block stays listed and is returned by release.
    m_next = static_cast<char*>(block);
    m_room = size;
}

// Gives the memory back without running destructors, so the containers that live in the arena must
// be gone first. clear_model keeps to that order. Afterwards the arena has no room, and the next
// request needs a new block.
void BSGI_FCL_ARENA::release() {
    for (const auto& [block, size] : m_blocks)
        bsgi_fcl_give_back_huge(block, size);
    m_blocks = {};
    m_next = nullptr;
    m_room = 0;
}

namespace {

// A vector of n copies of the value, huge pages asked for before it is filled.
template <class T>
std::vector<T> huge_vector(size_t n, const T& value) {
    // reserve fixes the address, and assign is the first to write to it. The advice has to come in
    // between: pages are supplied at their first write, and by then the kernel should know which
    // size is wanted.
    std::vector<T> v;
    v.reserve(n);
    bsgi_fcl_advise_huge(v.data(), n * sizeof(T));
    v.assign(n, value);
    return v;
}

}  // namespace

// The length goes into the starting value, so names that differ only in trailing zero bytes start
// differently. An 11-byte name takes one step of eight bytes and one of three. Words are read in
// the machine's byte order, so the values serve tables in memory and are not to be stored or
// exchanged.
uint64_t BSGI_FCL_NAME_INDEX::hash(std::string_view name) {
    // Eight bytes a step, each folded in through a 128-bit product.
    const auto fold = [](uint64_t a, uint64_t b) {
        // The upper half of the product is folded onto the lower one. Keeping the lower half alone
        // would lose the influence of the high input bits, while the tables pick a slot by the low
        // bits of the hash.
        const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
        return static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
    };
    const char* p = name.data();
    size_t rest = name.size();
    uint64_t h = 0x243f6a8885a308d3ull ^ rest;
    for (; rest >= 8; rest -= 8, p += 8) {
        uint64_t word;
        // memcpy reads the word whatever the alignment of the text; a cast pointer would need an
        // aligned address.
        std::memcpy(&word, p, 8);
        h = fold(h ^ word, 0x9e3779b97f4a7c15ull);
    }
    if (rest > 0) {
        uint64_t word = 0;
        for (size_t k = 0; k < rest; ++k)
            word |= uint64_t{static_cast<unsigned char>(p[k])} << (8 * k);
        h = fold(h ^ word, 0xc2b2ae3d27d4eb4full);
    }
    return fold(h, 0x165667b19e3779f9ull);
}

// Linear probing from the slot the hash names, round the end of the table, to the name or to a
// free slot. The mask needs a table size that is a power of two, and the loop ends on an absent
// name only if a slot is free. insert sees to both by starting at 16 slots, doubling, and filling
// at most half.
size_t BSGI_FCL_NAME_INDEX::slot_of(std::string_view name, uint64_t hash) const {
    const size_t mask = m_slots.size() - 1;
    for (size_t k = static_cast<size_t>(hash) & mask;; k = (k + 1) & mask) {
        const SLOT& slot = m_slots[k];
        // The stored hash is compared first, so the text is read only for a likely match.
        if (slot.number == NONE || (slot.hash == hash && std::string_view(slot.text, slot.size) == name))
            return k;
    }
}

uint32_t BSGI_FCL_NAME_INDEX::find(std::string_view name) const {
    // An index without slots must be answered here, as the mask of slot_of would be taken from
    // size 0 minus 1.
    if (m_slots.empty())
        return NONE;
    return m_slots[slot_of(name, hash(name))].number;
}

// A hint to the processor that changes nothing in the index. It names the first slot of the probe;
// a name pushed further along by collisions may still have to wait for memory.
void BSGI_FCL_NAME_INDEX::prefetch(uint64_t name_hash) const {
    if (!m_slots.empty())
        __builtin_prefetch(&m_slots[static_cast<size_t>(name_hash) & (m_slots.size() - 1)]);
}

// Copies the text into blocks of 64 KB that do not move when the list of blocks grows, so the
// pointers in the slots stay good until clear. A name longer than a block gets one of its own
// size. The copy has no terminator: its length is kept in the slot.
const char* BSGI_FCL_NAME_INDEX::keep(std::string_view name) {
    constexpr size_t k_block = 1 << 16;
    if (name.size() > m_text_room) {
        const size_t size = std::max(k_block, name.size());
        m_texts.emplace_back(new char[size]);
        m_text_room = size;
        m_text_next = m_texts.back().get();
    }
    char* const text = m_text_next;
    m_text_next += name.size();
    m_text_room -= name.size();
    // An empty view may carry a null pointer, which memcpy must not be given even for zero bytes.
    if (!name.empty())
        std::memcpy(text, name.data(), name.size());
    return text;
}

// Numbers are handed out from 0 without gaps, in the order in which new names come. Callers rely
// on that and use the number as a position in a vector they extend whenever added is true.
// name_hash must be the hash of this very name, otherwise the probe starts at the wrong place.
uint32_t BSGI_FCL_NAME_INDEX::insert(std::string_view name, uint64_t name_hash, bool& added) {
    // At most half the slots are taken.
    if (2 * (m_count + 1) > m_slots.size()) {
        std::vector<SLOT> old =
            huge_vector(std::max<size_t>(16, 2 * m_slots.size()), SLOT{0, nullptr, 0, NONE});
        old.swap(m_slots);
        const size_t mask = m_slots.size() - 1;
        for (const SLOT& slot : old) {
            if (slot.number == NONE)
                continue;
            // The stored hashes are reused, so no text is read again. The names are known to
            // differ, so the first free slot will do without a comparison.
            size_t k = static_cast<size_t>(slot.hash) & mask;
            while (m_slots[k].number != NONE)
                k = (k + 1) & mask;
            m_slots[k] = slot;
        }
    }
    SLOT& slot = m_slots[slot_of(name, name_hash)];
    added = slot.number == NONE;
    if (added) {
        // NONE marks a free slot, so it cannot serve as the number of a name.
        if (m_count >= NONE)
            throw std::length_error("more names than the index holds");
        slot = {name_hash, keep(name), static_cast<uint32_t>(name.size()), static_cast<uint32_t>(m_count++)};
    }
    return slot.number;
}

void BSGI_FCL_NAME_INDEX::clear() {
    // Assigning new vectors returns the memory, where clear() would keep the capacity. The slots
    // hold pointers into the text blocks, so both are dropped together.
    m_slots = std::vector<SLOT>();
    m_count = 0;
    m_texts = std::vector<std::unique_ptr<char[]>>();
    m_text_next = nullptr;
    m_text_room = 0;
}

// ---- the model's table ----

uint32_t BSGI_FCL_PROCESSOR::block_number(std::string_view block_name, uint64_t name_hash) {
    // The block's number is its position in m_block_numbers, so the two must grow in step.
    // m_blocks owns the block, while m_block_numbers holds a plain pointer that stays good because
    // the block itself does not move with the map.
    bool added = false;
    const uint32_t number = m_block_index.insert(block_name, name_hash, added);
    if (added) {
        auto block = std::make_unique<BSGI_FCL_BLOCK>(std::string(block_name), number, *this);
        m_block_numbers.push_back(block.get());
        m_blocks.try_emplace(std::string(block_name), std::move(block));
    }
    return number;
}

uint32_t BSGI_FCL_PROCESSOR::port_name_number(std::string_view name) {
    // A file's few port names come back line after line: a small cache by length and last byte comes first.
    uint32_t& cached =
        m_port_name_cache[(name.size() * 7 + (name.empty() ? 0 : static_cast<unsigned char>(name.back()))) %
                          m_port_name_cache.size()];
    // The cached number is a guess until both tests pass: the bound rejects the marker of an empty
    // slot, and the text comparison rejects another name that shares the slot. A collision thus
    // costs one ordinary look-up.
    if (cached < m_port_names.size() && m_port_names[cached] == name)
        return cached;
    bool added = false;
    const uint32_t number = m_port_name_index.insert(name, BSGI_FCL_NAME_INDEX::hash(name), added);
    if (added)
        m_port_names.emplace_back(name);
    cached = number;
    return number;
}

// Joins name and index without a separator, so different ports can share a key: data1 with index 2
// and data with index 12 both give "data12". register_stream_ports handles such pairs.
void BSGI_FCL_PROCESSOR::port_key_of(uint32_t port_name, int32_t bus_index, std::string& key) const {
    key = m_port_names[port_name];
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, bus_index).ptr;
    key.append(digits, end);
}

uint32_t BSGI_FCL_PROCESSOR::add_end_point(const END_POINT_SOURCE& source) {
    // Tested before anything is entered, so a refusal here adds neither a name nor an index list.
    count_one_more(m_end_points.size(), source.line);
    BSGI_FCL_END_POINT entry{};
    entry.block = block_number(source.block_name, source.block_hash);
    entry.port_name = port_name_number(source.port_name);
    // Without indices the value is 0, the same as for an explicit index 0; bus_count keeps the two
    // apart.
    entry.bus_index = source.bus_count > 0 ? source.bus_indices[0] : 0;
    // Capped at 2, which reads as "two or more". The true count is the size of the list in
    // m_more_indices.
    entry.bus_count = static_cast<uint8_t>(std::min<size_t>(source.bus_count, 2));
    entry.more_indices = k_none;
    // The side table holds the complete list, the first index included, so a node can be rebuilt
    // from it alone. The usual end point with one index needs no entry there.
    if (source.bus_count > 1) {
        entry.more_indices = static_cast<uint32_t>(m_more_indices.size());
        m_more_indices.emplace_back(source.bus_indices, source.bus_indices + source.bus_count);
    }
    entry.tie_off = source.tie_off;
    entry.port_type = source.port_type;
    entry.line = source.line;
    entry.is_inout = source.is_inout;
    entry.has_bus = source.has_bus;
    m_end_points.push_back(entry);
    return static_cast<uint32_t>(m_end_points.size() - 1);
}

// Enters the port under its key if it is new. For a known key the port found keeps the end point
// that named it first.
BSGI_FCL_PORT& BSGI_FCL_PROCESSOR::register_end_point(uint32_t end_point) {
    const BSGI_FCL_END_POINT& entry = m_end_points[end_point];
    bool added = false;
    return register_end_point(*m_block_numbers[entry.block], entry.port_name, entry.bus_index, end_point,
                              added);
}

// The key is built in m_key, a buffer shared by all calls, to spare an allocation per look-up. The
// returned reference has to stay valid while further ports are entered: add_connection holds the
// first port's address while it registers the second.
BSGI_FCL_PORT& BSGI_FCL_PROCESSOR::register_end_point(BSGI_FCL_BLOCK& block, uint32_t port_name,
                                                      int32_t bus_index, uint32_t end_point, bool& added) {
    port_key_of(port_name, bus_index, m_key);
    const auto [it, inserted] = block.m_ports.try_emplace(m_key, end_point);
    added = inserted;
    return it->second;
}

// Appends at the tail, so a chain keeps the order in which connections came. Chains refer to links
// by number and not by address, so m_links may reallocate as it grows.
void BSGI_FCL_PROCESSOR::link(BSGI_FCL_FAN_CHAIN& chain, uint32_t end_point) {
    const uint32_t number = static_cast<uint32_t>(m_links.size());
    m_links.push_back({end_point, k_none});
    // An empty chain has no tail, and the new link becomes its head as well. Otherwise the former
    // last link is pointed at the new one.
    if (chain.tail == k_none)
        chain.head = number;
    else
        m_links[chain.tail].next = number;
    chain.tail = number;
    ++chain.size;
}

// A connection takes two links, the destination in the source's fan-out and the source in the
// destination's fan-in. The test uses size + 1 so that the second number is covered too, before
// the first link is laid. With neither laid, the two sides cannot fall apart.
void BSGI_FCL_PROCESSOR::connect(BSGI_FCL_PORT& source, uint32_t source_end_point, BSGI_FCL_PORT& dest,
                                 uint32_t dest_end_point) {
    count_one_more(m_links.size() + 1, m_end_points[dest_end_point].line);
    link(source.fanouts, dest_end_point);
    link(dest.fanins, source_end_point);
}

void BSGI_FCL_PROCESSOR::clear_model() {
    // The blocks' port maps live in the arena and must be destroyed while its memory is still
    // mapped. Swapping these two steps would run their destructors on memory already returned.
    m_blocks = BSGI_FCL_MAP<std::unique_ptr<BSGI_FCL_BLOCK>>();
    m_arena.release();
    m_block_numbers.clear();
    m_block_index.clear();
    m_port_name_index.clear();
    m_port_names.clear();
    // The numbers in the cache refer to the port names just dropped. After new names are entered,
    // a stale number could again pass the bound test, so the slots are reset.
    m_port_name_cache.fill(BSGI_FCL_NAME_INDEX::NONE);
    m_end_points.clear();
    m_links = std::vector<LINK>();
    m_more_indices.clear();
}

// Working tables of one load. Entries are given port numbers as the lines are read, and the
// blocks' maps are filled only afterwards, by register_stream_ports. link_lines then needs just
// the numbers and the pointers in ports.
struct BSGI_FCL_PROCESSOR::STREAM_PORTS {
    // Ports by block, port name and bus index numbers, numbered from 0 in the order they came; one
    // open-addressed table at most three quarters full.
    class PORT_INDEX {
      public:
        static constexpr uint32_t NONE = 0xffffffffu;

        void prefetch(uint32_t block, uint32_t port_name, int32_t bus_index) const {
            if (!m_slots.empty())
                __builtin_prefetch(&m_slots[hash(block, port_name, bus_index) & (m_slots.size() - 1)]);
        }
        // The number of the port, or where to store a new one (NONE there).
        uint32_t& slot(uint32_t block, uint32_t port_name, int32_t bus_index) {
            // The test counts a possible new port: with 64 slots and 48 ports, 4 * 49 = 196
            // exceeds 192 and the table doubles. The reference returned below holds until the next
            // call that grows the table.
            if (4 * (m_count + 1) > 3 * m_slots.size())
                grow();
            const size_t mask = m_slots.size() - 1;
            for (size_t k = hash(block, port_name, bus_index) & mask;; k = (k + 1) & mask) {
                SLOT& slot = m_slots[k];
                // The slot is filled in but its number is still NONE, which also marks free slots.
                // The caller has to store a number before the next call, as enter does; otherwise
                // the slot would be taken for free although it has been counted.
                if (slot.number == NONE) {
                    ++m_count;
                    slot.block = block;
                    slot.port_name = port_name;
                    slot.bus_index = bus_index;
                    return slot.number;
                }
                if (slot.block == block && slot.port_name == port_name && slot.bus_index == bus_index)
                    return slot.number;
            }
        }

        struct SLOT {
            uint32_t block;
            uint32_t port_name;
            int32_t bus_index;
            uint32_t number;
        };
        static size_t hash(uint32_t block, uint32_t port_name, int32_t bus_index) {
            // The index passes through uint32_t first, so a negative one is not widened into the
            // upper half, where the block number lies.
            uint64_t h = (uint64_t{block} << 32 | port_name) ^
                         (uint64_t{static_cast<uint32_t>(bus_index)} * 0x9e3779b97f4a7c15ull);
            // The shifts carry the influence of the high bits down to the low ones, which alone
            // choose the slot once the mask is applied.
            h ^= h >> 33;
            h *= 0xff51afd7ed558ccdull;
            h ^= h >> 33;
            h *= 0xc4ceb9fe1a85ec53ull;
            h ^= h >> 33;
            return static_cast<size_t>(h);
        }
        // Room for the ports without growing, unless the index holds ports already.
        void reserve(size_t ports) {
            // bit_ceil keeps the size a power of two, as the mask requires. For 300 ports it is
            // asked for 300 + 100 + 1 = 401 and gives 512 slots, of which 300 are well under three
            // quarters. An index that holds ports is left alone because its slots would be lost.
            if (m_count == 0)
                m_slots = empty_slots(std::bit_ceil(std::max<size_t>(64, ports + ports / 3 + 1)));
        }

      private:
        // The slots from the system, given back to it whole when done with.
        static BSGI_FCL_CHUNKS<SLOT> empty_slots(size_t count) {
            BSGI_FCL_CHUNKS<SLOT> slots;
            for (size_t k = 0; k < count; ++k)
                slots.push_back(SLOT{0, 0, 0, NONE});
            return slots;
        }
        // Doubling keeps the size a power of two. Positions depend on the size, so each taken slot
        // is placed anew; the count stays as it was because the ports are the same.
        void grow() {
            BSGI_FCL_CHUNKS<SLOT> old = empty_slots(std::max<size_t>(64, 2 * m_slots.size()));
            old.swap(m_slots);
            const size_t mask = m_slots.size() - 1;
            for (size_t at = 0; at < old.size(); ++at) {
                const SLOT& slot = old[at];
                if (slot.number == NONE)
                    continue;
                size_t k = hash(slot.block, slot.port_name, slot.bus_index) & mask;
                while (m_slots[k].number != NONE)
                    k = (k + 1) & mask;
                m_slots[k] = slot;
            }
        }

        BSGI_FCL_CHUNKS<SLOT> m_slots;
        size_t m_count = 0;
    };

    // A port as the stream first names it.
    struct PORT {
        uint32_t block;
        uint32_t port_name;
        int32_t bus_index;
        // Becomes the end point that represents the port in its block's map.
        uint32_t entry;  // the entry that named it first
    };

    // Entries below this number come from earlier loads or single additions. Entry n of this
    // stream is found at entry_ports[n - first].
    uint32_t first = 0;                     // the stream's first entry
    BSGI_FCL_CHUNKS<uint32_t> entry_ports;  // per entry from the first on
    BSGI_FCL_CHUNKS<PORT> named;            // the ports in the order they came
    PORT_INDEX index;
    // Per port, its entry in its block's map once registered.
    std::vector<BSGI_FCL_PORT*> ports;

    void prefetch(const BSGI_FCL_END_POINT& e) const { index.prefetch(e.block, e.port_name, e.bus_index); }
    // Numbers the entry's port on first use.
    void enter(const BSGI_FCL_END_POINT& e) {
        // Has to be called once per entry, in table order, because the entry's number is derived
        // from how many have been entered so far. The reference into the index is written before
        // any further call could move the slots.
        uint32_t& number = index.slot(e.block, e.port_name, e.bus_index);
        const uint32_t entry = first + static_cast<uint32_t>(entry_ports.size());
        if (number == PORT_INDEX::NONE) {
            number = static_cast<uint32_t>(named.size());
            named.push_back({e.block, e.port_name, e.bus_index, entry});
        }
        entry_ports.push_back(number);
    }
};

// Moves the ports of the stream into their blocks' maps and settles which port numbers mean the
// same port. It has to run after the last line is read and before link_lines, which uses both the
// pointers and the settled numbers.
void BSGI_FCL_PROCESSOR::register_stream_ports(STREAM_PORTS& stream) {
    const size_t port_count = stream.named.size();
    // Block by block, each block's ports in the order they came: a block's map is filled in one go, as it
    // would have been over the whole stream.
    std::vector<uint32_t> order = huge_vector<uint32_t>(port_count, 0);
    {
        // A counting sort by block. Three ports in blocks 0, 1, 0 give the counts 0, 2, 1 and the
        // starts 0, 2, 3, and the order becomes 0, 2, 1. Counting at block + 1 makes the running
        // sum yield the first place of a block, and ports of one block keep their order.
        std::vector<uint32_t> place(m_block_numbers.size() + 1, 0);
        for (size_t port = 0; port < port_count; ++port)
            ++place[stream.named[port].block + 1];
        for (size_t k = 1; k < place.size(); ++k)
            place[k] += place[k - 1];
        for (uint32_t port = 0; port < port_count; ++port)
            order[place[stream.named[port].block]++] = port;
    }
    // Ports whose key was held already (a port of the model before the stream, or another port name and
    // bus index of the same key) take the number of the port that holds it.
    std::vector<uint32_t> numbers = huge_vector<uint32_t>(port_count, 0);
    std::unordered_map<const BSGI_FCL_PORT*, uint32_t> held;
    stream.ports = huge_vector<BSGI_FCL_PORT*>(port_count, nullptr);
    for (const uint32_t port : order) {
        const STREAM_PORTS::PORT& named = stream.named[port];
        bool added = false;
        BSGI_FCL_PORT& entry = register_end_point(*m_block_numbers[named.block], named.port_name,
                                                  named.bus_index, named.entry, added);
        stream.ports[port] = &entry;
        uint32_t number = port;
        // If the key was taken by a port of this stream, that port was registered earlier in this
        // loop and its number is already in numbers. If the holder is older than the stream, the
        // first port to meet it lends its number to later ones, so one port's links are not split
        // over several numbers.
        if (!added)
            number = entry.end_point >= stream.first
                         ? numbers[stream.entry_ports[entry.end_point - stream.first]]
                         : held.try_emplace(&entry, port).first->second;
        numbers[port] = number;
    }
    // Done after the loop, because the loop still reads the original numbers through entry_ports.
    // From here on, ports that share a key share a number, and the numbers given up have no
    // entries.
    for (size_t entry = 0; entry < stream.entry_ports.size(); ++entry)
        stream.entry_ports[entry] = numbers[stream.entry_ports[entry]];
    stream.named.clear();
}

// Lays the links of all lines in one go so that a port's links lie side by side. It counts the
// links per port and direction, turns the counts into places, writes the links, and joins each run
// to its port's chain. links must be twice the number of destinations, since each destination
// takes a link on both sides.
void BSGI_FCL_PROCESSOR::link_lines(const BSGI_FCL_CHUNKS<uint32_t>& line_starts, const STREAM_PORTS& stream,
                                    size_t links) {
    if (links == 0)
        return;
    const size_t port_count = stream.ports.size();
    const uint32_t end = static_cast<uint32_t>(m_end_points.size());
    const auto port_of = [&](uint32_t entry) { return stream.entry_ports[entry - stream.first]; };
    // Per port its fan-out links, then its fan-in links: counted, then placed.
    std::vector<uint32_t> place = huge_vector<uint32_t>(2 * port_count + 1, 0);
    for (size_t line = 0; line < line_starts.size(); ++line) {
        const uint32_t source = line_starts[line];
        const uint32_t next = line + 1 < line_starts.size() ? line_starts[line + 1] : end;
        // A line's entries are consecutive: the first is the source and the rest are destinations.
        // Port p counts its fan-out at 2p + 1 and its fan-in at 2p + 2, one place beyond their
        // own, so that the running sum gives starts. With source 0 and destinations 1 and 2 the
        // counts 0,2,0,0,1,0,1 become 0,2,2,2,3,3,4.
        place[2 * port_of(source) + 1] += next - source - 1;
        for (uint32_t dest = source + 1; dest < next; ++dest)
            ++place[2 * port_of(dest) + 2];
    }
    for (size_t k = 1; k < place.size(); ++k)
        place[k] += place[k - 1];
    const size_t base = m_links.size();
    // Existing links are copied into a larger vector whose memory was advised before its first
    // write. Links refer to one another by number, so the move leaves the chains intact.
    if (m_links.capacity() < base + links) {
        std::vector<LINK> grown;
        grown.reserve(base + links);
        bsgi_fcl_advise_huge(grown.data(), (base + links) * sizeof(LINK));
        grown.assign(m_links.begin(), m_links.end());
        m_links.swap(grown);
    }
    m_links.resize(base + links);
    // The cursors move on as links are written, while place keeps the bounds of the runs for the
    // joining step. The last value of place is the total and begins no run, so it is not copied.
    std::vector<uint32_t> cursor = huge_vector<uint32_t>(place.size() - 1, 0);
    std::copy(place.begin(), place.end() - 1, cursor.begin());
    for (size_t line = 0; line < line_starts.size(); ++line) {
        const uint32_t source = line_starts[line];
        const uint32_t next = line + 1 < line_starts.size() ? line_starts[line + 1] : end;
        // Fan-out cursors lie at even positions and fan-in cursors at odd ones, so the two
        // references stay distinct even when a port drives itself.
        uint32_t& fanout = cursor[2 * port_of(source)];
        for (uint32_t dest = source + 1; dest < next; ++dest) {
            // The next number is set to the following place in advance. That is right within a run
            // but wrong for its last link, which the joining loop corrects.
            m_links[base + fanout] = {dest, static_cast<uint32_t>(base + fanout + 1)};
            ++fanout;
            uint32_t& fanin = cursor[2 * port_of(dest) + 1];
            m_links[base + fanin] = {source, static_cast<uint32_t>(base + fanin + 1)};
            ++fanin;
        }
    }
    // Each run of links joins the end of its list.
    for (size_t port = 0; port < port_count; ++port)
        for (const bool fanout : {true, false}) {
            const size_t run = 2 * port + (fanout ? 0 : 1);
            // An empty run has no last link. Without this test the tail would be computed as the
            // place before the run, which belongs to another port or lies outside it.
            if (place[run] == place[run + 1])
                continue;
            const uint32_t head = static_cast<uint32_t>(base + place[run]);
            const uint32_t tail = static_cast<uint32_t>(base + place[run + 1] - 1);
            m_links[tail].next = k_none;
            BSGI_FCL_FAN_CHAIN& chain = fanout ? stream.ports[port]->fanouts : stream.ports[port]->fanins;
            // A port that had links before this load gets the run appended to its tail. Its older
            // connections thus stay ahead of the new ones.
            if (chain.tail == k_none)
                chain.head = head;
            else
                m_links[chain.tail].next = head;
            chain.tail = tail;
            chain.size += place[run + 1] - place[run];
        }
}

namespace {

// The ports to make room for ahead of a stream's load: one every 64 bytes of what is left of a stream that
// can tell its size (a file's lines run to some 70 bytes for three end points, their ports seen more than
// once), at most 16 million; 0 for one that cannot. The stream's position and state stay as they were.
size_t expected_ports(std::istream& in) {
    std::streambuf* const buffer = in.rdbuf();
    if (buffer == nullptr || !in.good())
        return 0;
    // A stream that cannot be positioned answers -1 and is given no estimate. The buffer is asked
    // directly, so the flags of the stream are not touched by a failed seek.
    const std::streampos here = buffer->pubseekoff(0, std::ios::cur, std::ios::in);
    if (here == std::streampos(-1))
        return 0;
    const std::streampos end = buffer->pubseekoff(0, std::ios::end, std::ios::in);
    // Returning to the old place stands first in the condition, so it is done even if finding the
    // end has failed.
    if (buffer->pubseekpos(here, std::ios::in) != here || end == std::streampos(-1) || end <= here)
        return 0;
    // 6400 bytes left give room for 100 ports. The limit is reached at 1 GB; a larger stream still
    // loads, with the index growing as needed.
    return std::min<size_t>(static_cast<size_t>(end - here) / 64, size_t{1} << 24);
}

}  // namespace

// Adds a stream to the model in two phases. The lines are read into table entries and port numbers
// first, then the ports are registered and the links laid for the whole stream. On a line with
// several end points the first drives the others; a line with one gives a port without a link.
void BSGI_FCL_PROCESSOR::process_file_stream(std::istream& in) {
    size_t destinations = 0;
    STREAM_PORTS stream;
    stream.first = static_cast<uint32_t>(m_end_points.size());
    stream.index.reserve(expected_ports(in));
    // Per line with end points, its first entry.
    BSGI_FCL_CHUNKS<uint32_t> line_starts;
    std::vector<uint64_t> hashes;
    try {
        BSGI_FCL_LINE_READER reader(in);
        BSGI_FCL_LINE_SPLITTER splitter;
        while (reader.next()) {
            const uint32_t line = reader.line_number();
            const std::vector<BSGI_FCL_END_POINT_TEXT>& end_points = splitter.split(reader.line(), line);
            // A line without end points adds nothing. Passing over it also protects the
            // subtraction of 1 when the destinations are counted.
            if (end_points.empty())
                continue;
            const uint32_t start = static_cast<uint32_t>(m_end_points.size());
            line_starts.push_back(start);
            // The look-ups of a line's end points overlap: each table's slots are asked for first.
            hashes.clear();
            for (const BSGI_FCL_END_POINT_TEXT& e : end_points) {
                hashes.push_back(BSGI_FCL_NAME_INDEX::hash(e.block_name));
                m_block_index.prefetch(hashes.back());
            }
            for (size_t k = 0; k < end_points.size(); ++k) {
                const BSGI_FCL_END_POINT_TEXT& e = end_points[k];
                add_end_point({e.block_name, hashes[k], e.port_name, &e.bus_index, 1, e.tie_off, e.port_type,
                               e.is_inout, e.has_bus, line});
            }
            // Both loops run over the finished entries of the line: the first asks for the slots
            // and the second uses them, so that the waits for memory overlap. The results would be
            // the same without the first loop.
            for (uint32_t entry = start; entry < m_end_points.size(); ++entry)
                stream.prefetch(m_end_points[entry]);
            for (uint32_t entry = start; entry < m_end_points.size(); ++entry)
                stream.enter(m_end_points[entry]);
            destinations += end_points.size() - 1;
            // Each destination takes a link on either side.
            count_one_more(m_links.size() + 2 * destinations, line);
        }
    } catch (const BSGI_FCL_REFUSAL&) {
        // A refusal empties the whole model, including what it held before this stream, so that no
        // half-loaded file can be queried. Pointers to blocks, ports and nodes taken earlier are
        // then invalid.
        clear_model();
        throw;
    }
    // The port index is done with before the links are laid.
    stream.index = STREAM_PORTS::PORT_INDEX();
    register_stream_ports(stream);
    link_lines(line_starts, stream, 2 * destinations);
    // Counts lines with end points, not pairs: a line with one source and two destinations is one
    // here, though it laid four links.
    const size_t connections = line_starts.size();
    *m_out << "process file_Stream successfully\n";
    if (connections == 0)
        return;
    *m_out << "connectivity is correct\n"
           << "size of the connectivity " << connections << "\n"
           << "end of processor\n"
           << "Size of m_blocks map in processor is " << m_blocks.size() << "\n";
}

namespace {

// Gives the callers something to refer to when an end point has no list. A temporary would end
// with the expression, while this vector stays.
const std::vector<int32_t>& no_indices() {
    static const std::vector<int32_t> none;
    return none;
}

}  // namespace

uint32_t BSGI_FCL_PROCESSOR::add_end_point(const BSGI_FCL_NODE& node) {
    const std::vector<int32_t>& indices = node.get_bus_indices();
    return add_end_point({node.get_block_name(), BSGI_FCL_NAME_INDEX::hash(node.get_block_name()),
                          node.get_port_name(), indices.data(), indices.size(), node.get_tie_off(),
                          node.get_port_type(), node.is_inout(), node.has_bus(), node.line()});
}

// Appends a table entry even if the port is known. In that case the new entry is not used as the
// port's representative, since the first one stays.
void BSGI_FCL_PROCESSOR::add_port(const BSGI_FCL_NODE* port) {
    if (port == nullptr)
        BSGI_INTERNAL_ERROR("port!=NULL");
    register_end_point(add_end_point(*port));
}

void BSGI_FCL_PROCESSOR::add_connection(const BSGI_FCL_NODE* source, const BSGI_FCL_NODE* dest) {
    if (source == nullptr)
        BSGI_INTERNAL_ERROR("source_port!=NULL");
    if (dest == nullptr)
        BSGI_INTERNAL_ERROR("dest_port!=NULL");
    // Both blocks must be in the model already, for example through add_port. The ports themselves
    // need not be, as they are registered below.
    if (get_block(source->get_block_name()) == nullptr)
        BSGI_INTERNAL_ERROR("source_block!= NULL");
    if (get_block(dest->get_block_name()) == nullptr)
        BSGI_INTERNAL_ERROR("dest_block!=NULL");
    uint32_t numbers[2];
    BSGI_FCL_PORT* ports[2];
    const BSGI_FCL_NODE* nodes[2] = {source, dest};
    // Both ends are entered and registered before the link is laid. The numbers passed on are
    // those of the new entries, so the lists show the ends as given here, even if the port was
    // first named with other flags.
    for (int k = 0; k < 2; ++k) {
        numbers[k] = add_end_point(*nodes[k]);
        ports[k] = &register_end_point(numbers[k]);
    }
    connect(*ports[0], numbers[0], *ports[1], numbers[1]);
}

// Rebuilds a node from the compact entry. The block and port names are looked up by number, and
// the indices come from the side table for two or more, from the entry itself for one.
BSGI_FCL_NODE BSGI_FCL_PROCESSOR::node_of(uint32_t end_point) const {
    const BSGI_FCL_END_POINT& e = m_end_points[end_point];
    std::vector<int32_t> indices = e.bus_count == 2   ? m_more_indices[e.more_indices]
                                   : e.bus_count == 1 ? std::vector<int32_t>{e.bus_index}
                                                      : no_indices();
    return BSGI_FCL_NODE(m_block_numbers[e.block]->get_name(), m_port_names[e.port_name], std::move(indices),
                         e.tie_off, e.port_type, e.is_inout, e.has_bus, e.line);
}

// Returns independent nodes in chain order. They are copies, so they survive later changes to the
// model.
BSGI_FCL_FAN_VECTOR BSGI_FCL_PROCESSOR::nodes_of(const BSGI_FCL_FAN_CHAIN& chain) const {
    BSGI_FCL_FAN_VECTOR nodes;
    nodes.reserve(chain.size);
    for (uint32_t link = chain.head; link != k_none; link = m_links[link].next)
        nodes.push_back(node_of(m_links[link].end_point));
    return nodes;
}

const BSGI_FCL_PORT* BSGI_FCL_PROCESSOR::port_entry(const BSGI_FCL_NODE& node) const {
    const BSGI_FCL_BLOCK* block = get_block(node.get_block_name());
    return block == nullptr ? nullptr : block->find_port(node.get_port_key());
}

namespace {

bool same_indices(const BSGI_FCL_END_POINT& e, const std::vector<int32_t>& more,
                  const std::vector<int32_t>& indices) {
    // The entry's own bus_index settles the case of one index. more is read only for two or more,
    // so the caller may pass an empty list otherwise.
    switch (e.bus_count) {
        case 0:
            return indices.empty();
        case 1:
            return indices.size() == 1 && indices[0] == e.bus_index;
        default:
            return more == indices;
    }
}

}  // namespace

bool BSGI_FCL_PROCESSOR::same_end_point(uint32_t a, uint32_t b) const {
    const BSGI_FCL_END_POINT& x = m_end_points[a];
    const BSGI_FCL_END_POINT& y = m_end_points[b];
    // Each distinct name has one number in its index, so comparing numbers is comparing names. The
    // line and the has-bus flag are left out: the same port named on two lines counts as equal.
    if (x.block != y.block || x.port_name != y.port_name || x.is_inout != y.is_inout ||
        x.tie_off != y.tie_off || x.port_type != y.port_type || x.bus_count != y.bus_count ||
        x.bus_index != y.bus_index)
        return false;
    // The first indices are known to be equal here. Entries with fewer than two have nothing else
    // to compare, and their more_indices is the marker and no position.
    return x.bus_count < 2 || m_more_indices[x.more_indices] == m_more_indices[y.more_indices];
}

// A node from outside carries texts and no numbers, so the names are compared as strings. The
// flags and indices come first because they are cheaper to reject.
bool BSGI_FCL_PROCESSOR::same_end_point(uint32_t a, const BSGI_FCL_NODE& b) const {
    const BSGI_FCL_END_POINT& x = m_end_points[a];
    return x.is_inout == b.is_inout() && x.tie_off == b.get_tie_off() && x.port_type == b.get_port_type() &&
           same_indices(x, x.bus_count == 2 ? m_more_indices[x.more_indices] : no_indices(),
                        b.get_bus_indices()) &&
           m_port_names[x.port_name] == b.get_port_name() &&
           m_block_numbers[x.block]->get_name() == b.get_block_name();
}

// Walks the list from the head until a match, so the cost grows with the length of the fan.
bool BSGI_FCL_PROCESSOR::chain_holds(const BSGI_FCL_FAN_CHAIN& chain, const BSGI_FCL_NODE& node) const {
    for (uint32_t link = chain.head; link != k_none; link = m_links[link].next)
        if (same_end_point(m_links[link].end_point, node))
            return true;
    return false;
}

// The model keeps the ownership. The pointer is good until clear_model, which a refused load also
// calls.
BSGI_FCL_BLOCK* BSGI_FCL_PROCESSOR::get_block(std::string_view block_name) const {
    const uint32_t number = m_block_index.find(block_name);
    return number == BSGI_FCL_NAME_INDEX::NONE ? nullptr : m_block_numbers[number];
}

// ---- names in device terms ----

int32_t BSGI_FCL_PROCESSOR::get_re_gid(const BSGI_FCL_NODE& node) const {
    // Refuses names that are too short, where the tolerant form of decode_re_gid would answer -1.
    return decode_re_gid(node, true);
}

int32_t BSGI_FCL_PROCESSOR::decode_re_gid(const BSGI_FCL_NODE& node, bool refuse_short) const {
    // Derives the id from the block and port names, without the block's port map. For a block
    // named a_b_r12_c5 the row is 12 and the column 5, and the port's first bus index completes
    // the address.
    const std::string block_name = node.get_block_name();
    // One exit for all incomplete names. It either throws with the node's line or returns -1, so
    // the caller's choice holds for each part that may be missing.
    const auto short_name = [&](const char* what) {
        if (refuse_short)
            throw BSGI_FCL_REFUSAL(
                node.line(), "block name " + block_name + " has no " + what + " (<a>_<b>_r<row>_c<column>)");
        return -1;
    };
    BSGI_FCL_TOKENIZER_STATE source_state(block_name, true);
    std::string token1, token2, row_str, col_str;
    if (!m_underscore_tokenizer.get_token(source_state, token1) ||
        !m_underscore_tokenizer.get_token(source_state, token2) ||
        !m_underscore_tokenizer.get_token(source_state, row_str))
        return short_name("row");
    // A third part that does not begin with r is another naming scheme and no incomplete name. It
    // gives -1 even when short names are refused.
    if (row_str[0] != 'r')
        return -1;
    const std::string row_no = row_str.substr(1);
    if (!m_underscore_tokenizer.get_token(source_state, col_str))
        return short_name("column");
    const size_t c = col_str.find('c');
    if (c == std::string::npos)
        return -1;
    const std::string col_no = col_str.substr(c + 1);
    // The numbers are tested after both parts have been found, so a_b_r_c5 is reported as lacking
    // its row number. An empty text would otherwise reach bsgi_read_int.
    if (row_no.empty())
        return short_name("row number");
    if (col_no.empty())
        return short_name("column number");

    // Element kinds of the device library's enumeration, the first match winning.
    static const struct {
        const char* port_text;
        int kind;
    } k_kinds[] = {{"hcoreoutdata", 281}, {"io_datain", 270}, {"hio_clkout", 911}};
    const std::string port_name = node.get_port_name();
    int kind = 0;
    // The port name needs to contain the text, not equal it. As the first match wins, the order of
    // the table decides for a name that contains more than one.
    for (const auto& entry : k_kinds)
        if (port_name.find(entry.port_text) != std::string::npos) {
            kind = entry.kind;
            break;
        }
    if (kind == 0)
        return -1;
    const DYGR_ROUTE_INFO* route_info = bsgi_dygr_get_route_info();
    // The column is passed before the row, the reverse of their order in the block name.
    return static_cast<int32_t>(
        route_info->get_global_id(static_cast<DEV_ELEMENT_ENUM>(kind), bsgi_read_int(col_no.c_str()),
                                  bsgi_read_int(row_no.c_str()), 0, node.first_bus_index()));
}

void BSGI_FCL_PROCESSOR::split_port_text(const std::string& text, std::string& block_name,
                                         std::string& port_key) const {
    // Takes "blk:corein[3]" apart into "blk" and the key "corein3"; without brackets the index is
    // "0", which gives "corein0". The tokens are read inside BSGI_ASSERT, so the parse depends on
    // that macro evaluating its argument.
    BSGI_FCL_TOKENIZER_STATE source_state(text, true);
    std::string block_uid, port_full_name, port_name, bus_text, bus_index_str = "0";
    BSGI_ASSERT(m_colon_tokenizer.get_token(source_state, block_uid));
    BSGI_ASSERT(m_colon_tokenizer.get_token(source_state, port_full_name));
    BSGI_FCL_TOKENIZER_STATE port_state(port_full_name, true);
    BSGI_ASSERT(m_open_bracket_tokenizer.get_token(port_state, port_name));
    if (m_open_bracket_tokenizer.get_token(port_state, bus_text)) {
        BSGI_FCL_TOKENIZER_STATE bus_state(bus_text, true);
        BSGI_ASSERT(m_close_bracket_tokenizer.get_token(bus_state, bus_index_str));
    }
    block_name = block_uid;
    port_key = port_name + bus_index_str;
}

// Edges of any kind count here, as no graph-type filter is applied. The fan-out is asked for only
// if there is no fan-in.
bool BSGI_FCL_PROCESSOR::has_fanin_or_fanout(int32_t re_gid) const {
    const unsigned gid = static_cast<unsigned>(re_gid);
    std::vector<uint32_t> gids;
    bsgi_dygr_get_fanin_gids(nullptr, gid, gids);
    if (!gids.empty())
        return true;
    bsgi_dygr_get_fanout_gids(nullptr, gid, gids);
    return !gids.empty();
}

// Goes by the name alone, wherever the text stands in it. The comparisons use it to decide whether
// crossing the block is worth trying before a connection is judged the ordinary way.
bool BSGI_FCL_PROCESSOR::is_feedthrough_block(const std::string& block_name) {
    return block_name.find("tr_red") != std::string::npos;
}

bool BSGI_FCL_PROCESSOR::is_block_modeled(const std::string& block_name) {
    const DBCM_DEVICE* device = BSGI_DBCM_PROXY::get_instance().get_device();
    // A name never interned names no instance: looking it up must not intern it, as a file's names are many.
    const KSYM name = dbcm_find_symbol(block_name);
    // Without a device no block is modelled, and callers then take their paths for missing blocks.
    return device != nullptr && name && device->instance_exists(name);
}

// ---- device-graph queries ----

namespace {

const BSGI_DBCM_RE_GID_PORT_MAP& port_map_of(const std::string& block_name) {
    BSGI_RE_PORTMAP_CACHE* cache = BSGI_DEV_PROXY::get_instance().get_re_portmap_cache();
    BSGI_ASSERT(cache != NULL);
    return cache->get_port_map_by_name(block_name);
}

// The GID of the end point in its block's port map; -1 when the map lacks it.

int32_t port_re_gid(const BSGI_DBCM_RE_GID_PORT_MAP& port_map, const BSGI_FCL_NODE& node) {
    // A port with a bus is looked up under its indexed name and another under its bare name, since
    // the map keeps them that way. The cast to signed is what lets callers test for -1, while code
    // that calls lookup_gid directly compares with DEV_ILLEGAL_GLOBAL_ID.
    return static_cast<int32_t>(
        port_map.lookup_gid(node.has_bus() ? node.get_indexed_name() : node.get_port_name()));
}

}  // namespace

int32_t BSGI_FCL_PROCESSOR::get_port_re_gid(const BSGI_FCL_NODE& node) const {
    return port_re_gid(port_map_of(node.get_block_name()), node);
}

std::vector<std::string> BSGI_FCL_PROCESSOR::get_device_port_names(const std::string& block_name) const {
    std::vector<std::string> names;
    port_map_of(block_name).get_all_port_names(names);
    // Sorting makes the order independent of how the map stores its names.
    std::sort(names.begin(), names.end());
    return names;
}

// The ports come in the order of the names. Names without a routing element should be taken out
// beforehand, as check_block_ports does, because a port is built from whatever id the look-up
// gives.
BSGI_FCL_DEVICE_PORTS BSGI_FCL_PROCESSOR::get_device_ports(const std::vector<std::string>& port_names,
                                                           const std::string& block_name) const {
    const BSGI_DBCM_RE_GID_PORT_MAP& port_map = port_map_of(block_name);
    BSGI_FCL_DEVICE_PORTS ports;
    ports.reserve(port_names.size());
    for (const std::string& name : port_names) {
        const unsigned gid = port_map.lookup_gid(name);
        port_map.get_port_name(gid);  // the map names the GID it gives
        ports.push_back(std::make_unique<BSGI_ICD_INSTANCE_PORT>(gid));
    }
    return ports;
}

// Null is an ordinary answer here and means that the id stands for nothing that can be compared
// with a port in the file. The caller owns the port that is returned.
std::unique_ptr<BSGI_ICD_INSTANCE_PORT> BSGI_FCL_PROCESSOR::make_device_port(uint32_t gid) const {
    const DYGR_DIE_INFO* dygr_die_info = bsgi_get_current_die_info()->get_dygr_die_info();
    if (dygr_die_info == nullptr)
        BSGI_INTERNAL_ERROR("dygr_die_info!=NULL");
    const DYGR_ROUTE_INFO* route_info = bsgi_dygr_get_route_info();
    // An id in the router's range has to belong to an actual routing element before its port
    // properties are asked for.
    if (dygr_die_info->is_router_id(gid) && !route_info->is_routing_element(gid))
        return nullptr;
    // A GID that is no block's top-level port is no configuration-block port either.
    if (!route_info->is_top_level_blc_port(gid) || !bsgi_dygr_is_dbcm_port_gid(gid))
        return nullptr;
    return std::make_unique<BSGI_ICD_INSTANCE_PORT>(gid);
}

// Ids without a device port are dropped, so the result can be shorter than the list and positions
// do not correspond.
BSGI_FCL_DEVICE_PORTS BSGI_FCL_PROCESSOR::make_device_ports(const std::vector<uint32_t>& gids) const {
    BSGI_FCL_DEVICE_PORTS ports;
    for (uint32_t gid : gids)
        if (std::unique_ptr<BSGI_ICD_INSTANCE_PORT> port = make_device_port(gid))
            ports.push_back(std::move(port));
    return ports;
}

// The neighbours are fetched once and filtered twice. CRF comes second, so a port the map already
// holds from the FCD pass ends up with the CRF type, which is the one the messages then name. BLC
// edges are not collected.
BSGI_FCL_DEVICE_FAN_MAP BSGI_FCL_PROCESSOR::get_device_fan_ports(uint32_t gid, bool fanout) const {
    BSGI_FCL_DEVICE_FAN_MAP map;
    std::vector<uint32_t> fans, filtered;
    if (fanout)
        bsgi_dygr_get_fanout_gids(nullptr, gid, fans);
    else
        bsgi_dygr_get_fanin_gids(nullptr, gid, fans);
    for (DYGR_GRAPH_TYPE type : {DYGR_SUBGRAPH_FCD, DYGR_SUBGRAPH_CRF}) {
        if (fanout)
            bsgi_dygr_filter_fanout_by_graph_type(nullptr, gid, fans, type, filtered);
        else
            bsgi_dygr_filter_fanin_by_graph_type(nullptr, gid, fans, type, filtered);
        for (std::unique_ptr<BSGI_ICD_INSTANCE_PORT>& port : make_device_ports(filtered))
            map.set(std::move(port), type);
    }
    return map;
}

BSGI_FCL_DEVICE_FAN_MAP BSGI_FCL_PROCESSOR::get_device_fanout_ports(uint32_t gid) const {
    return get_device_fan_ports(gid, true);
}

BSGI_FCL_DEVICE_FAN_MAP BSGI_FCL_PROCESSOR::get_device_fanin_ports(uint32_t gid) const {
    return get_device_fan_ports(gid, false);
}

int32_t BSGI_FCL_PROCESSOR::trace_feedthrough(uint32_t gid, bool fanout) const {
    const DYGR_ROUTE_INFO* route_info = bsgi_dygr_get_route_info();
    // Each step's result is that of its last CRF edge, so the trace is a walk along one chain; an element
    // met again lies on the current path and gives -1, which every step before it passes on.
    std::unordered_set<uint32_t> on_path;
    std::vector<uint32_t> fans, blc, crf;
    for (uint32_t current = gid;;) {
        // The set covers the path walked so far. Without it a ring of CRF edges would keep the
        // loop running for ever.
        if (!on_path.insert(current).second)
            return -1;
        if (fanout) {
            bsgi_dygr_get_fanout_gids(nullptr, current, fans);
            bsgi_dygr_filter_fanout_by_graph_type(nullptr, current, fans, DYGR_SUBGRAPH_BLC, blc);
            bsgi_dygr_filter_fanout_by_graph_type(nullptr, current, fans, DYGR_SUBGRAPH_CRF, crf);
        } else {
            bsgi_dygr_get_fanin_gids(nullptr, current, fans);
            bsgi_dygr_filter_fanin_by_graph_type(nullptr, current, fans, DYGR_SUBGRAPH_BLC, blc);
            bsgi_dygr_filter_fanin_by_graph_type(nullptr, current, fans, DYGR_SUBGRAPH_CRF, crf);
        }
        // The trace ends at the first routing element with a BLC edge in the chosen direction. The
        // starting element is tested as well, so it can be its own result.
        if (!blc.empty() && route_info->is_routing_element(current))
            return static_cast<int32_t>(current);
        if (crf.empty())
            return -1;
        // An element with CRF neighbours 8 and 9, and no reason to stop, is followed to 9; the
        // branch through 8 is not tried.
        current = crf.back();
    }
}

int32_t BSGI_FCL_PROCESSOR::trace_feedthrough_fanout(uint32_t gid) const {
    return trace_feedthrough(gid, true);
}

int32_t BSGI_FCL_PROCESSOR::trace_feedthrough_fanin(uint32_t gid) const {
    return trace_feedthrough(gid, false);
}

// Looks for the closest relation first: a drives b, then b drives a, then a driver common to both.
// The kind tells which one held, and driver is an end point number that has meaning only for the
// last. Both blocks must be in the model.
BSGI_FCL_PROCESSOR::RELATION BSGI_FCL_PROCESSOR::relation_of(const BSGI_FCL_NODE& a,
                                                             const BSGI_FCL_NODE& b) const {
    const BSGI_FCL_BLOCK* src_block = get_block(a.get_block_name());
    if (src_block == nullptr)
        BSGI_INTERNAL_ERROR("src_block != NULL");
    const BSGI_FCL_BLOCK* dest_block = get_block(b.get_block_name());
    if (dest_block == nullptr)
        BSGI_INTERNAL_ERROR("dest_block != NULL");
    // Stands in for the lists of a port the file lacks. Being empty, it makes the three searches
    // below find nothing, with no test for null in each of them.
    static const BSGI_FCL_FAN_CHAIN k_no_chain;
    const BSGI_FCL_PORT* a_port = src_block->find_port(a.get_port_key());
    const BSGI_FCL_PORT* b_port = dest_block->find_port(b.get_port_key());
    const BSGI_FCL_FAN_CHAIN& a_fanins = a_port != nullptr ? a_port->fanins : k_no_chain;
    const BSGI_FCL_FAN_CHAIN& b_fanins = b_port != nullptr ? b_port->fanins : k_no_chain;
    if (chain_holds(b_fanins, a))
        return {RELATION::FIRST, 0};
    if (chain_holds(a_fanins, b))
        return {RELATION::SECOND, 0};
    // Compares each driver of a with the drivers of b until two agree, so the first driver in a's
    // list that is shared wins. The cost is the product of both lengths, which is why the direct
    // relations are tried before it.
    for (uint32_t x = a_fanins.head; x != k_none; x = m_links[x].next)
        for (uint32_t y = b_fanins.head; y != k_none; y = m_links[y].next)
            if (same_end_point(m_links[y].end_point, m_links[x].end_point))
                return {RELATION::DRIVER, m_links[y].end_point};
    return {RELATION::NONE, 0};
}

// Gives the driving node of the relation by value: a, b, or the common driver. No value means that
// the file does not relate the two.
std::optional<BSGI_FCL_NODE> BSGI_FCL_PROCESSOR::find_fcl_relation(const BSGI_FCL_NODE& a,
                                                                   const BSGI_FCL_NODE& b) const {
    const RELATION relation = relation_of(a, b);
    switch (relation.kind) {
        case RELATION::FIRST:
            return a;
        case RELATION::SECOND:
            return b;
        case RELATION::DRIVER:
            return node_of(relation.driver);
        case RELATION::NONE:
            break;
    }
    return std::nullopt;
}

std::string BSGI_FCL_PROCESSOR::get_subgraph_name(int graph_type) {
    // Covers the edge kinds used in this code; any other number gives "INVALID" instead of an
    // error, as the text serves messages.
    switch (graph_type) {
        case DYGR_SUBGRAPH_BLC:
            return "DYGR_SUBGRAPH_BLC";
        case DYGR_SUBGRAPH_CRF:
            return "DYGR_SUBGRAPH_CRF";
        case DYGR_SUBGRAPH_FCD:
            return "DYGR_SUBGRAPH_FCD";
        default:
            return "INVALID";
    }
}

std::string BSGI_FCL_PROCESSOR::int_to_string(int32_t value) {
    char buffer[100];
    std::snprintf(buffer, sizeof buffer, "%d", value);
    return buffer;
}

// ---- whole-file and single-block checks, and the FCL and device-graph dumps ----

#include <fstream>
#include <list>
#include <memory>

#include "bsgi_debug_exports_sys.h"
#include "core_ksym.h"
#include "fabric/bsgi_fcd_importer.h"

// Lets std::sort order pointers by the nodes behind them, greatest key first. Neither pointer may
// be null, so check_block_ports tests its list before sorting.
bool bsgi_fcl_node_ptr_before(const BSGI_FCL_NODE* a, const BSGI_FCL_NODE* b) {
    return bsgi_fcl_node_before(*a, *b);
}

// The blocks come in the order of the map, and reports over a whole file follow it. The pointers
// are borrowed from the model.
std::vector<BSGI_FCL_BLOCK*> BSGI_FCL_PROCESSOR::get_all_blocks() const {
    std::vector<BSGI_FCL_BLOCK*> blocks;
    blocks.reserve(m_blocks.size());
    for (const auto& [name, block] : m_blocks)
        blocks.push_back(block.get());
    return blocks;
}

std::string BSGI_FCL_PROCESSOR::get_block_type_text(const std::string& block_name) const {
    // Tested first because the placement look-up below goes by the block's name and expects one
    // that the device knows.
    if (!is_block_modeled(block_name))
        return "unknown";
    BSGI_DYGR_PLACEMENT_PROXY* placement = BSGI_DEV_PROXY::get_instance().get_placement_proxy();
    BSGI_ASSERT(placement != NULL);
    const DBCM_INTENT_INSTANCE* intent =
        placement->get_intent_instance(placement->get_gid_by_name(block_name));
    // The configuration-bit device holds the instance but no place block of the die stands at its site.
    if (intent == nullptr)
        return "unknown";
    return intent->get_type().cname();
}

// Turns the port text a user gives into the key of the block's map. "corein[3]" has its brackets
// at 6 and 8 and becomes "corein3"; "corein" becomes "corein0". If the closing bracket is missing,
// the rest of the text is taken as the index.
std::string BSGI_FCL_PROCESSOR::single_port_key(const std::string& port_text) {
    const size_t open = port_text.find('[');
    if (open == std::string::npos)
        return port_text + "0";
    const size_t close = port_text.find(']', open + 1);
    return port_text.substr(0, open) +
           port_text.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
}

void BSGI_FCL_PROCESSOR::split_single_port_text(const std::string& port_text, std::string& port_name,
                                                std::string& index_text) const {
    // Gives the same two parts that single_port_key joins, for callers that print the name alone:
    // "corein[3]" yields "corein" and "3", and "corein" yields "corein" and "0". The results are
    // stored at the end, after both brackets have been dealt with.
    BSGI_FCL_TOKENIZER_STATE port_name_state(port_text, true);
    std::string name, bus_text, bus_index_str = "0";
    if (!m_open_bracket_tokenizer.get_token(port_name_state, name))
        BSGI_INTERNAL_ERROR("m_open_bracket_tokenizer.get_token(port_name_state, port_name)");
    if (m_open_bracket_tokenizer.get_token(port_name_state, bus_text)) {
        BSGI_FCL_TOKENIZER_STATE bus_state(bus_text, true);
        if (!m_close_bracket_tokenizer.get_token(bus_state, bus_index_str))
            BSGI_INTERNAL_ERROR("m_close_bracket_tokenizer.get_token(bus_state, bus_index_str)");
    }
    port_name = name;
    index_text = bus_index_str;
}

namespace {

// The export's words, each checked: a null list or entry is an internal error, as is a list with fewer
// than the entries the export reads (the condition names the count); only those entries are read.
std::vector<std::string> fcl_words(const std::list<const char*>* value_list, size_t read,
                                   const char* short_condition) {
    if (value_list == nullptr)
        BSGI_INTERNAL_ERROR("value_list != NULL");
    if (value_list->size() < read)
        BSGI_INTERNAL_ERROR(short_condition);
    std::vector<std::string> words;
    words.reserve(read);
    for (const char* word : *value_list) {
        if (words.size() == read)
            break;
        if (word == nullptr)
            BSGI_INTERNAL_ERROR("value_list entry != NULL");
        words.emplace_back(word);
    }
    return words;
}

// The words of an export that takes exactly the count.
std::vector<std::string> fcl_exact_words(const std::list<const char*>* value_list, size_t count,
                                         const char* condition) {
    if (value_list == nullptr)
        BSGI_INTERNAL_ERROR("value_list != NULL");
    if (value_list->size() != count)
        BSGI_INTERNAL_ERROR(condition);
    return fcl_words(value_list, count, condition);
}

// A file that cannot be read (missing, a folder, a FIFO, ...) is the user's: refused with the reason.
std::unique_ptr<FIO_INPUT_FILE> open_fcl_file(const std::string& path) {
    auto input = std::make_unique<FIO_INPUT_FILE>(path);
    if (!input->open())
        throw BSGI_FCL_REFUSAL(0, "cannot read it: " + input->reason());
    return input;
}

const char* fcl_port_type_text(int32_t port_type) {
    switch (port_type) {
        case TIEOFF:
            return "TIEOFF";
        case PIN:
            return "PIN";
        default:
            return "NORMAL";
    }
}

const char* const k_no_end_point = "no end point in the file";

// The refusal of a block name the file lacks; a file without end points is refused as such.
[[noreturn]] void refuse_block(const BSGI_FCL_PROCESSOR& processor, const std::string& block_name) {
    if (processor.blocks().empty())
        throw BSGI_FCL_REFUSAL(0, k_no_end_point);
    throw BSGI_FCL_REFUSAL(0, "no block " + block_name + " in the file");
}

// A file without end points, then the first of the names the file lacks, refused.
void require_blocks(const BSGI_FCL_PROCESSOR& processor, const std::vector<std::string>& block_names) {
    // With an empty list of names just the test for a file without end points remains. Callers
    // that print their own line for a missing block use it that way.
    if (processor.blocks().empty())
        throw BSGI_FCL_REFUSAL(0, k_no_end_point);
    for (const std::string& name : block_names)
        if (processor.get_block(name) == nullptr)
            refuse_block(processor, name);
}

// The export's work; a refusal of the file becomes the export's result, naming the file and the line.
std::string refusal_of(const std::string& path, const std::function<void()>& work) {
    // An empty result means that the file was not refused. It does not say that file and device
    // agree, since differences go to the output. Other exceptions pass through to the caller.
    try {
        work();
    } catch (const BSGI_FCL_REFUSAL& refusal) {
        // Report text still in the buffer is written out before the refusal is returned, so it
        // appears ahead of anything the caller prints about it.
        std::cout.flush();
        if (refusal.line() == 0)
            return path + ": " + refusal.what();
        return path + ", line " + std::to_string(refusal.line()) + ": " + refusal.what();
    }
    return "";
}

// A model loaded from the file: the stream and the processor on standard output.
struct FCL_LOADED_FILE {
    // The input stays open as long as the loaded file object lives. An object serves one file: a
    // second open is an internal error.
    std::unique_ptr<FIO_INPUT_FILE> input;
    BSGI_FCL_PROCESSOR processor;

    void open(const std::string& path) {
        if (input != nullptr)
            BSGI_INTERNAL_ERROR("!input_stream.is_open()");
        input = open_fcl_file(path);
    }
    // open has to come first, as input is null until then. The two steps are separate so that a
    // caller can print between them.
    void load() { processor.process_file_stream(input->stream()); }
    void open_and_load(const std::string& path) {
        open(path);
        load();
    }
};

void dump_connectivities_on_single_block(const std::vector<std::string>& words) {
    const std::string& block_name = words[1];
    FCL_LOADED_FILE file;
    file.open_and_load(words[0]);
    require_blocks(file.processor, {});
    std::ostream& out = file.processor.out();
    out << "Block name is " << block_name << "\n";
    const BSGI_FCL_BLOCK* block = file.processor.get_block(block_name);
    // The line in the report and the refusal are both wanted. refuse_block does not return, so
    // block is known to be valid below.
    if (block == nullptr) {
        out << "No such block " << block_name << " in fcl file\n";
        refuse_block(file.processor, block_name);
    }
    const std::vector<const BSGI_FCL_NODE*> ports = block->get_ports();
    if (ports.empty()) {
        out << "No ports on block " << block_name << "\n";
        return;
    }
    for (const BSGI_FCL_NODE* fcl_node : ports) {
        if (fcl_node == nullptr)
            BSGI_INTERNAL_ERROR("fcl_node != NULL");
        const std::string label =
            fcl_node->get_port_name() + "[" + std::to_string(fcl_node->first_bus_index()) + "]";
        // Both directions are handled by one loop, fan-out before fan-in. The lists are copied
        // into this array, which is built anew for each port.
        const struct {
            BSGI_FCL_FAN_VECTOR list;
            const char* count_text;
            const char* none_text;
        } fans[] = {{block->get_fanouts(*fcl_node), "No of fanout of block ", "No fanout for block "},
                    {block->get_fanins(*fcl_node), "No of fanin of block ", "No fanin for block "}};
        for (const auto& fan : fans) {
            if (fan.list.empty()) {
                out << fan.none_text << block_name << " port " << label << "\n";
                continue;
            }
            out << fan.count_text << block_name << " port " << label << " is " << fan.list.size() << "\n";
            for (const BSGI_FCL_NODE& element : fan.list)
                out << element.to_string();
        }
    }
}

void dump_fcl_ports_on_single_block(const std::vector<std::string>& words) {
    const std::string& block_name = words[1];
    std::cout << "inside fcl ports dumper\n";
    FCL_LOADED_FILE file;
    file.open_and_load(words[0]);
    std::ostream& out = file.processor.out();
    // Printed after the load and before the block is looked for, so the name still appears when
    // the file lacks the block.
    out << "block name is " << block_name << std::endl;
    require_blocks(file.processor, {block_name});
    const BSGI_FCL_BLOCK* block = file.processor.get_block(block_name);
    const std::vector<const BSGI_FCL_NODE*> ports = block->get_ports();
    out << "size of ports on this block is " << ports.size() << "\n";
    if (ports.empty()) {
        out << "NO ports on the givien block " << block_name << "\n";
        return;
    }
    out << "On block " << block_name << ", there are following FCL ports\n";
    for (const BSGI_FCL_NODE* fcl_node : ports) {
        if (fcl_node == nullptr)
            BSGI_INTERNAL_ERROR("fcl_node != NULL");
        out << "port name " << fcl_node->get_port_name() << ", bus index is " << fcl_node->first_bus_index()
            << ", tie_off is " << fcl_node->get_tie_off() << ",port type is "
            << fcl_port_type_text(fcl_node->get_port_type())
            << ", is INOUT: " << (fcl_node->is_inout() ? 1 : 0) << "\n";
    }
}

}  // namespace

std::string bsgi_dump_connectivities_on_single_block(const std::list<const char*>* value_list) {
    // The words are the file's path and the block name, in that order. A wrong count is an
    // internal error of the calling side and is raised outside refusal_of, so it is not turned
    // into a message about the file.
    const std::vector<std::string> words = fcl_exact_words(value_list, 2, "value_list->size() ==2");
    return refusal_of(words[0], [&] { dump_connectivities_on_single_block(words); });
}

std::string bsgi_dump_fcl_ports_on_single_block(const std::list<const char*>* value_list) {
    // Words beyond the second are accepted and ignored, unlike in the export above.
    const std::vector<std::string> words = fcl_words(value_list, 2, "value_list->size() >= 2");
    return refusal_of(words[0], [&] { dump_fcl_ports_on_single_block(words); });
}

namespace {

void dump_single_port_connectivity(const std::vector<std::string>& words) {
    const std::string& block_name = words[1];
    const std::string& port_text = words[2];
    std::cout << "Block name is " << block_name << "\n"
              << "Port name is " << port_text << "\n";
    FCL_LOADED_FILE file;
    std::string port_name, index_text;
    // The port text is taken apart before the file is opened, so a text that cannot be split is
    // found without loading the model. The splitting needs the processor's tokenizers but none of
    // its data.
    file.processor.split_single_port_text(port_text, port_name, index_text);
    file.open_and_load(words[0]);
    require_blocks(file.processor, {});
    std::ostream& out = file.processor.out();
    const BSGI_FCL_BLOCK* block = file.processor.get_block(block_name);
    if (block == nullptr) {
        out << "No such block in fcl file"
            << "\n";
        refuse_block(file.processor, block_name);
    }
    const BSGI_FCL_NODE* port = block->get_port(port_name + index_text);
    // A port the block lacks is reported and ends the dump normally, so the export's result stays
    // empty. A missing block, by contrast, is a refusal.
    if (port == nullptr) {
        out << "No such port on block\n";
        return;
    }
    const BSGI_FCL_FAN_VECTOR fanouts = block->get_fanouts(*port);
    if (!fanouts.empty()) {
        out << "No of fanout of block " << block_name << " port " << port_name << " is " << fanouts.size()
            << "\n";
        for (const BSGI_FCL_NODE& element : fanouts)
            out << element.to_string() << "\n";
    } else {
        out << "No fanout for block " << block_name << " port " << port_name << "\n";
    }
    const BSGI_FCL_FAN_VECTOR fanins = block->get_fanins(*port);
    if (!fanins.empty()) {
        out << "No of fanin of block " << block_name << "port " << port_name << " is " << fanins.size()
            << "\n";
        for (const BSGI_FCL_NODE& element : fanins) {
            out << element.get_block_name() << ":" << element.get_port_name();
            if (element.first_bus_index() != -1)
                out << "[" << element.first_bus_index() << "]";
            out << "\n";
        }
    } else {
        out << "No fanin for block " << block_name << " port " << port_name << "\n";
    }
}

}  // namespace

std::string bsgi_dump_single_port_connectivity(const std::list<const char*>* value_list) {
    // The words are the path, the block name and the port text.
    const std::vector<std::string> words = fcl_exact_words(value_list, 3, "value_list->size() == 3");
    return refusal_of(words[0], [&] { dump_single_port_connectivity(words); });
}

bool BSGI_FCL_PROCESSOR::check_block_ports(std::istream& in, const std::string& block_name) {
    // Loads the stream and then compares the ports of one block with those of the device. Both
    // lists are sorted alike and walked side by side. The result is true only if the counts are
    // equal and no port is extra or missing.
    process_file_stream(in);
    *m_out << "block name is " << block_name << "\n";
    const BSGI_FCL_BLOCK* block = get_block(block_name);
    if (block == nullptr) {
        // Without the block there is no FCL port list to compare.
        *m_out << "No such block in fcl file\n";
        return false;
    }
    std::vector<const BSGI_FCL_NODE*> fcl_ports = block->get_ports();
    for (const BSGI_FCL_NODE* fcl_node : fcl_ports)
        if (fcl_node == nullptr)
            BSGI_INTERNAL_ERROR("fcl_node != NULL");
    // The comparator follows the pointers, so the null test above has to be finished by now.
    std::sort(fcl_ports.begin(), fcl_ports.end(), bsgi_fcl_node_ptr_before);
    if (!is_block_modeled(block_name)) {
        *m_out << "No such block " << block_name << " in Korvane\n";
        return false;
    }
    // An IHC port without a routing element is no port of the device graph.
    std::vector<std::string> port_names = get_device_port_names(block_name);
    const BSGI_DBCM_RE_GID_PORT_MAP& port_map = port_map_of(block_name);
    // Has to happen before get_device_ports, which would otherwise build ports from the illegal
    // id, and before the sizes are compared.
    std::erase_if(port_names, [&](const std::string& name) {
        return port_map.lookup_gid(name) == DEV_ILLEGAL_GLOBAL_ID;
    });
    BSGI_FCL_DEVICE_PORTS device_ports = get_device_ports(port_names, block_name);
    std::sort(device_ports.begin(), device_ports.end(),
              [](const std::unique_ptr<BSGI_ICD_INSTANCE_PORT>& a,
                 const std::unique_ptr<BSGI_ICD_INSTANCE_PORT>& b) {
                  return bsgi_fcl_icd_port_before(a.get(), b.get());
              });
    bool result = true;
    if (port_names.size() == fcl_ports.size()) {
        *m_out << "size equal\n";
    } else {
        *m_out << "size not matching\n";
        result = false;
    }
    // A merge of two descending lists. With FCL indices 5, 3, 1 and device indices 5, 4, 1 under
    // one name: 5 matches, 3 is behind 4 so device port 4 is missing, 3 is ahead of 1 so FCL port
    // 3 is extra, and 1 matches.
    size_t j = 0;
    for (size_t i = 0; i < fcl_ports.size();) {
        const BSGI_FCL_NODE& fcl_port = *fcl_ports[i];
        if (j < device_ports.size() && fcl_port.get_indexed_name() == device_ports[j]->get_indexed_name()) {
            ++i;
            ++j;
        } else if (j == device_ports.size() || bsgi_fcl_node_after_icd_port(fcl_port, *device_ports[j])) {
            *m_out << "FCL file has extra port " << fcl_port.to_display_string() << "\n";
            result = false;
            ++i;
        } else {
            *m_out << "FCL file missing port " << device_ports[j]->to_string() << "\n";
            result = false;
            ++j;
        }
    }
    // Device ports that remain when the FCL list is used up have no counterpart. Remaining FCL
    // ports need no such loop, since the branch for a finished device list reports them.
    for (; j < device_ports.size(); ++j) {
        *m_out << "FCL file missing port " << device_ports[j]->to_string() << "\n";
        result = false;
    }
    return result;
}

std::string bsgi_check_ports_on_single_block(const std::list<const char*>* value_list) {
    const std::vector<std::string> words = fcl_words(value_list, 2, "value_list->size() >= 2");
    const std::string& block_name = words[1];
    return refusal_of(words[0], [&] {
        std::cout << "Block name is " << block_name << "\n";
        const std::unique_ptr<FIO_INPUT_FILE> input = open_fcl_file(words[0]);
        BSGI_FCL_PROCESSOR processor;
        const bool same = processor.check_block_ports(input->stream(), block_name);
        // Comes after the check so that the report is printed first. A block missing from the file
        // has merely made the check false, and this turns it into a refusal.
        require_blocks(processor, {block_name});
        if (same)
            std::cout << "FCL and FCD data match for Block " << block_name << "\n";
    });
}

// Compares, for the io-side ports of a feedthrough block, the end the file reaches with the end
// found by tracing the device. Differences are printed and no verdict is returned. Every port's
// name is decoded with get_re_gid, so a block name without row and column refuses the file.
void BSGI_FCL_PROCESSOR::check_hio_block(const BSGI_FCL_BLOCK* block) {
    for (const BSGI_FCL_NODE* fcl_node : block->get_ports()) {
        if (fcl_node == nullptr)
            BSGI_INTERNAL_ERROR("fcl_node != NULL");
        const BSGI_FCL_BLOCK* fcl_block = get_block(fcl_node->get_block_name());
        if (fcl_block == nullptr)
            BSGI_INTERNAL_ERROR("fcl_block != NULL");
        const std::string port_text = fcl_node->to_display_string();
        const int32_t gid = get_re_gid(*fcl_node);
        if (gid == -1) {
            *m_out << "WARNING: Port " << port_text << " is not in Korvane\n";
            continue;
        }
        const DYGR_ROUTE_INFO* route_info = bsgi_dygr_get_route_info();
        if (route_info == nullptr)
            BSGI_INTERNAL_ERROR("route_info");
        const DYGR_ROUTE_ELEMENT* element = route_info->get_route_element(static_cast<unsigned>(gid));
        // The kind is read back from the device, and it decides the direction of the trace. 0
        // stands for no element and leads to the warning below.
        const int kind = element != nullptr ? static_cast<int>(element->get_element_enum()) : 0;
        // These are the kinds that decode_re_gid derives from port names. 281 and 911 are followed
        // through their fan-out and 270 through its fan-in, both in the device and in the file.
        const bool output = kind == 281 || kind == 911;
        if (!output && kind != 270) {
            *m_out << "WARNING: Port " << port_text << " is not Feedthrough \n";
            continue;
        }
        const int32_t traced = output ? trace_feedthrough_fanout(static_cast<unsigned>(gid))
                                      : trace_feedthrough_fanin(static_cast<unsigned>(gid));
        const BSGI_FCL_FAN_VECTOR fans =
            output ? fcl_block->get_fanouts(*fcl_node) : fcl_block->get_fanins(*fcl_node);
        // The names below are taken from this list. A feedthrough port with nothing connected on
        // this side is treated as an error in the file, with the port's line.
        if (fans.empty())
            throw BSGI_FCL_REFUSAL(fcl_node->line(), "feedthrough port " + port_text +
                                                         (output ? " drives" : " is driven by") +
                                                         " no end point in the file");
        const std::vector<std::string> names = get_feedthrough_names(fans);
        // Without a traced end that is a configuration-block port there is nothing to compare
        // with, and the port passes without a message.
        if (traced == -1 || !bsgi_dygr_is_dbcm_port_gid(static_cast<unsigned>(traced)))
            continue;
        const std::string device_text = BSGI_ICD_INSTANCE_PORT(static_cast<uint32_t>(traced)).to_string();
        // Each far end in the file that differs from the traced one gets its own line. If no names
        // were found, nothing is printed.
        for (const std::string& name : names) {
            if (name == device_text)
                continue;
            if (output)
                *m_out << port_text << " -> " << name << " in FCL but -> " << device_text << "in Korvane\n";
            else
                *m_out << name << " in FCL but " << device_text << " in Korvane "
                       << " -> " << port_text << "\n";
        }
    }
}

// A port the device lacks: its warning with the count of its FCL fan-out, then each connection's verdict
// (all are asked; false when one is false).
namespace {

bool check_missing_port(BSGI_FCL_PROCESSOR& processor, const BSGI_FCL_BLOCK& block, const BSGI_FCL_NODE& port,
                        const std::string& port_text) {
    // Each connection is judged on a copy of its destination.
    const BSGI_FCL_FAN_VECTOR dests = block.get_fanouts(port);
    processor.out() << "WARNING: Port " << port_text << " not in Korvane and the number of fanout is "
                    << dests.size() << "\n";
    // The loop goes on after a failure so that each connection gets its line.
    bool result = true;
    for (const BSGI_FCL_NODE& dest : dests)
        if (!processor.check_connection(&port, &dest))
            result = false;
    return result;
}

}  // namespace

// Checks the fan-out alone; fan-ins are compared in check_port_connectivity. The device look-up
// comes first because check_port_fanout casts the id without testing for -1.
bool BSGI_FCL_PROCESSOR::check_single_port(const BSGI_FCL_BLOCK& block, const BSGI_FCL_NODE& port) {
    // A port the device lacks differs from it whatever its connections say.
    if (get_port_re_gid(port) == -1) {
        // Called for its messages. Its verdict is dropped, as the missing port already makes the
        // result false.
        check_missing_port(*this, block, port, port.to_display_string());
        return false;
    }
    return check_port_fanout(port);
}

// Checks the fan-out and fan-in of each port in the block and keeps going after a mismatch, so the
// report is complete. The block has to be in the file, otherwise the file is refused.
bool BSGI_FCL_PROCESSOR::check_block_connectivity(const std::string& block_name) {
    const BSGI_FCL_BLOCK* block = get_block(block_name);
    if (block == nullptr)
        refuse_block(*this, block_name);
    bool result = true;
    for (const BSGI_FCL_NODE* fcl_node : block->get_ports()) {
        if (fcl_node == nullptr)
            BSGI_INTERNAL_ERROR("fcl_node != NULL");
        // A port the device lacks has no id to compare lists with, so its connections are judged
        // one at a time. They can still pass, and then the port does not make the result false.
        if (get_port_re_gid(*fcl_node) == -1) {
            if (!check_missing_port(*this, *block, *fcl_node, fcl_node->to_display_string()))
                result = false;
        } else if (!check_port_connectivity(*fcl_node)) {
            result = false;
        }
    }
    return result;
}

// Goes through the whole model and reports on the output, without returning a verdict. Feedthrough
// blocks, blocks the device lacks and ordinary blocks take separate paths. For ordinary blocks the
// fan-outs are compared, which meets a connection at its driving side.
void BSGI_FCL_PROCESSOR::check_connectivities() {
    const std::vector<BSGI_FCL_BLOCK*> all_blocks = get_all_blocks();
    if (all_blocks.empty())
        throw BSGI_FCL_REFUSAL(0, k_no_end_point);
    // Found once for the model, stopping at the first bidirectional end point. It lets
    // fanout_agrees leave out a look-up per device port in files that have none.
    bool any_inout = false;
    for (size_t k = 0; k < m_end_points.size() && !any_inout; ++k)
        any_inout = m_end_points[k].is_inout;
    std::string name;
    for (const BSGI_FCL_BLOCK* block : all_blocks) {
        if (block == nullptr)
            BSGI_INTERNAL_ERROR("block != NULL");
        const std::string& block_name = block->get_name();
        const bool modeled = is_block_modeled(block_name);
        // Tested before the block is required to be modelled: check_hio_block finds ids from the
        // names, so such a block is handled even if the device has no instance under its name.
        if (block_name.find("rt_hio") != std::string::npos) {
            check_hio_block(block);
            continue;
        }
        if (!modeled) {
            *m_out << "WARNING: Block " << block_name << "{" << get_block_type_text(block_name)
                   << "} is not in KORVANE and the number of ports on it is " << block->ports().size()
                   << "\n";
            continue;
        }
        // Every port of the block looks its GID up in the block's one port map; a port's node is made only
        // for a port that has something to report.
        const BSGI_DBCM_RE_GID_PORT_MAP& port_map = port_map_of(block_name);
        for (const auto& [key, port] : block->ports()) {
            // Written into the same string for each port, which saves an allocation where the
            // capacity suffices. The name has to match the spelling of the port map, brackets
            // included.
            port_map_name(end_point(port.end_point), name);
            const unsigned gid = port_map.lookup_gid(name);
            if (gid == DEV_ILLEGAL_GLOBAL_ID) {
                // The node is needed only for the messages about a missing port, so the ports the
                // device knows are not slowed down by building one.
                const BSGI_FCL_NODE node = node_of(port.end_point);
                check_missing_port(*this, *block, node, node.to_string());
            } else {
                check_port_fanout(port, gid, any_inout);
            }
        }
    }
}

std::string bsgi_check_connectivities(const char* path) {
    if (path == nullptr)
        BSGI_INTERNAL_ERROR("path != NULL");
    // The returned text reports a refused file. Differences between file and device are printed
    // while the check runs and do not appear in it.
    return refusal_of(path, [&] {
        FCL_LOADED_FILE file;
        file.open_and_load(path);
        file.processor.check_connectivities();
    });
}

std::string bsgi_check_single_port_connectivity(const std::list<const char*>* value_list) {
    const std::vector<std::string> words = fcl_exact_words(value_list, 3, "value_list->size() == 3");
    const std::string& block_name = words[1];
    const std::string& port_text = words[2];
    return refusal_of(words[0], [&] {
        std::cout << "Block name is " << block_name << "\n"
                  << "Port name is " << port_text << "\n";
        FCL_LOADED_FILE file;
        file.open_and_load(words[0]);
        require_blocks(file.processor, {});
        const BSGI_FCL_BLOCK* block = file.processor.get_block(block_name);
        if (block == nullptr) {
            std::cout << "Block " << block_name << " is not in FCL\n";
            refuse_block(file.processor, block_name);
        }
        // The user's text "corein[3]" is turned into the stored key "corein3" first; the bracketed
        // form would not be found in the block's map.
        const BSGI_FCL_NODE* port = block->get_port(BSGI_FCL_PROCESSOR::single_port_key(port_text));
        if (port == nullptr) {
            std::cout << "Port " << block_name << ":" << port_text << " not in FCL\n";
            return;
        }
        const bool same = file.processor.check_single_port(*block, *port);
        std::cout << "Port connectivity for " << block_name << ":" << port_text << " in fcl and fcd is "
                  << (same ? "same" : "different") << "\n";
    });
}

std::string bsgi_check_single_block_connectivity(const std::list<const char*>* value_list) {
    const std::vector<std::string> words = fcl_words(value_list, 2, "value_list->size() >= 2");
    return refusal_of(words[0], [&] {
        FCL_LOADED_FILE file;
        // Opening is separate from loading here, so an unreadable file is refused before the
        // block's name is printed and a malformed one after it.
        file.open(words[0]);
        const std::string& block_name = words[1];
        std::cout << "Block name is " << block_name << "\n";
        file.load();
        require_blocks(file.processor, {block_name});
        if (file.processor.check_block_connectivity(block_name))
            std::cout << "FCL and FCD are identical\n";
        else
            std::cout << "FCL and FCD are not match to each other\n";
    });
}

std::string bsgi_check_block_type_connectivity(const std::list<const char*>* value_list) {
    if (value_list == nullptr)
        BSGI_INTERNAL_ERROR("value_list != NULL");
    // The whole list is read, so a null entry anywhere in it is caught. The first word is the path
    // and the others are block names.
    const std::vector<std::string> words =
        fcl_words(value_list, value_list->size(), "value_list->size() >= 1");
    if (words.empty())
        BSGI_INTERNAL_ERROR("value_list->size() >= 1");
    return refusal_of(words[0], [&] {
        FCL_LOADED_FILE file;
        file.open_and_load(words[0]);
        // Every name is checked before the first block is.
        require_blocks(file.processor, std::vector<std::string>(words.begin() + 1, words.end()));
        // Stays true until a block differs. The remaining blocks are still checked, so one run
        // reports on all the names given.
        bool match = true;
        for (size_t k = 1; k < words.size(); ++k) {
            std::cout << "Block uid is " << words[k] << std::endl;
            std::cout << "Running bsgi_check_block_type_connectivity" << std::endl;
            if (!file.processor.check_block_connectivity(words[k]))
                match = false;
        }
        std::cout << (match ? "FCL and FCD are match\n" : "FCL and FCD does not match\n");
    });
}

bool bsgi_is_device_port(const char* port_text) {
    if (port_text == nullptr)
        return false;
    const std::string text = port_text;
    const size_t colon = text.find(':');
    // The conditions run from cheap to costly and protect one another: the colon position is used
    // by both substrings, and the port text must be one the parser takes before
    // BSGI_ICD_INSTANCE_PORT is built from it below.
    if (colon == std::string::npos || !bsgi_port_text_is_valid(text.substr(colon + 1)) ||
        !BSGI_FCL_PROCESSOR::is_block_modeled(text.substr(0, colon)))
        return false;
    return BSGI_ICD_INSTANCE_PORT(text).get_re_gid() != DEV_ILLEGAL_GLOBAL_ID;
}

// Works on the device graph alone and reads no file, so the words are just the block name and the
// port text.
void bsgi_dump_dygr_fcd_port_connectivity(const std::list<const char*>* value_list) {
    const std::vector<std::string> words = fcl_exact_words(value_list, 2, "value_list->size() == 2");
    const std::string& block_name = words[0];
    const std::string& port_text = words[1];
    std::cout << "block name is " << block_name << "\n"
              << "port name is " << port_text << "\n";
    if (!BSGI_FCL_PROCESSOR::is_block_modeled(block_name)) {
        std::cout << "Block " << block_name << "is not in KORVANE\n";
        return;
    }
    // The text is used as it stands, so it has to be spelled as in the port map, with brackets for
    // a bus port. The test above comes first because the port map is fetched by block name.
    const unsigned gid = port_map_of(block_name).lookup_gid(port_text);
    BSGI_FCD_DEBUG_DUMP().dump_port(gid, port_text.c_str(), static_cast<BLC_PORT_TYPE>(1));
}
