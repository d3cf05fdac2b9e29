// The tie-off rule files fuzz target's run, shared with its replay test: the first byte picks the last digit
// of the node's name (its value plus 2, modulo 10: a digit character stands for itself), the rest a rule
// file's text. The text goes through the rule-file parser into a rule-file manager's map, then every rule it
// kept is applied to a small fixed node. A kept rule must carry its key as block type, the kept vectors
// together cover at most the indices a file may name, and the rules warn at most once per port rule and
// per vector; rules that tie off no port twice (BSGI_TIE_OFF_MARKS, the check of the device's files) apply
// without an internal error; any other internal error reaches the caller as whatever its internal-error
// handler raises.
#pragma once

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include "cmp_bsg.h"
#include "core_msg.h"
#include "fabric/bsgi_tie_off.h"

namespace bsgi_tie_off_rules_fuzz {

// A rule-file manager that reads no folder, its parser and rule steps open.
class RULE_FILE_MANAGER : public BSGI_TIE_OFF_MANAGER {
  public:
    RULE_FILE_MANAGER() : BSGI_TIE_OFF_MANAGER(false) {}
    using BSGI_TIE_OFF_MANAGER::apply_port_rule;
    using BSGI_TIE_OFF_MANAGER::apply_vector_rule;
    using BSGI_TIE_OFF_MANAGER::parse_rule_file;
};

// "blk_<digit>" of type la_lab: labclka without index, upndn_b[0..11], upndn_t[0..3] with [2] on a net,
// s_frzlogic[0] and an output o[0].
inline BSG_NODE* make_node(BSG_NETLIST& netlist, int digit) {
    BSG_NODE* node = netlist.create_node_if_needed("blk_" + std::to_string(digit)).node;
    node->set_node_type("la_lab");
    node->add_port(new BSG_PORT(node, "labclka", BSG_END_POINT::INPUT, {}));
    for (int i = 0; i < 12; ++i)
        node->add_port(new BSG_PORT(node, "upndn_b", BSG_END_POINT::INPUT, {i}));
    for (int i = 0; i < 4; ++i)
        node->add_port(new BSG_PORT(node, "upndn_t", BSG_END_POINT::INPUT, {i}));
    node->lookup_port("upndn_t", {2})->connect_net("n");
    node->add_port(new BSG_PORT(node, "s_frzlogic", BSG_END_POINT::INPUT, {0}));
    node->add_port(new BSG_PORT(node, "o", BSG_END_POINT::OUTPUT, {0}));
    return node;
}

// The kept rules applied to the node the first byte names; false when a promise is broken.
inline bool apply_rules(RULE_FILE_MANAGER& manager, std::string_view bytes) {
    BSG_NETLIST netlist;
    BSG_NODE* node = make_node(netlist, (static_cast<unsigned char>(bytes[0]) + 2) % 10);
    BSG_RECIPE recipe;
    size_t overrides = 0;
    int64_t indices = 0;
    size_t vectors = 0;
    for (const auto& [type, rule] : manager.get_rules()) {
        if (type != rule.block_type())
            return false;
        for (const auto& port_rule : rule.tie_off_port())
            manager.apply_port_rule(node, port_rule);
        for (const auto& vector_rule : rule.tie_off_vector()) {
            const int64_t covered = std::max<int64_t>(
                0, static_cast<int64_t>(vector_rule.last_bit()) - vector_rule.initial_bit() + 1);
            indices += covered;
            if (indices > BSGI_TIE_OFF_MANAGER::k_max_file_indices)
                return false;
            if (vector_rule.override())
                overrides += static_cast<size_t>(covered);
            ++vectors;
            manager.apply_vector_rule(node, vector_rule, &recipe);
        }
    }
    // At most one warning per rule: a missing port or one vector's missing indices.
    size_t warnings = 0;
    for (const auto& [type, rule] : manager.get_rules())
        warnings += static_cast<size_t>(rule.tie_off_port_size());
    if (msg_debug_lines().size() > warnings + vectors)
        return false;
    msg_clear_debug_lines();
    // Only override vectors record operations, at most one per index they cover.
    return recipe.get_operations().size() <= overrides;
}

// Raised by an internal error while rules that tie off no port twice are applied.
struct INTERNAL_ERROR_OF_CHECKED_RULES {};

inline bool run_one(std::string_view bytes) {
    if (bytes.empty())
        return true;
    // Warnings of missing ports are recorded: one input's never outlive it.
    msg_clear_debug_lines();
    RULE_FILE_MANAGER manager;
    std::istringstream is{std::string(bytes.substr(1))};
    manager.parse_rule_file(is, "fuzz.pb.txt");
    // Rules the device's files may hold, no port tied off twice, apply without an internal error.
    BSGI_TIE_OFF_MARKS marks;
    for (const auto& [type, rule] : manager.get_rules())
        marks.add("fuzz.pb.txt", rule);
    const bool checked = marks.refusal().empty();
    MSG_INTERNAL_ERROR::HANDLER previous;
    if (checked)
        previous =
            MSG_INTERNAL_ERROR::set_handler([](const std::string&, const std::string&, const std::string&,
                                               int) { throw INTERNAL_ERROR_OF_CHECKED_RULES{}; });
    struct RESTORE {
        bool checked;
        MSG_INTERNAL_ERROR::HANDLER& previous;
        ~RESTORE() {
            if (checked)
                MSG_INTERNAL_ERROR::set_handler(previous);
        }
    } restore{checked, previous};
    try {
        return apply_rules(manager, bytes);
    } catch (const INTERNAL_ERROR_OF_CHECKED_RULES&) {
        return false;
    }
}

}  // namespace bsgi_tie_off_rules_fuzz
