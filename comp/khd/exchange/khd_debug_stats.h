// The statistics behind designhub's statistics dumps: HDB and synthesis-gate figures as JSON lines,
// and the atom counts of the partitions.
#pragma once

#include <QJsonArray>
#include <QJsonObject>

#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>
#include <utility>
#include <vector>

class CDB_ATOM_NODE;
class KHD_DESIGN;
class KHD_PARTITION;

namespace KHD_DEBUG {

// The HDB figures of the design (keys "HDB_INSTANCE_NAME", "HDB_ENTITY", "HDB_OPTION", "HDB_ASSIGNMENT",
// "Stats for ALL partitions combined") and their debug lines; the sections print theirs only under
// INI debug_msg.
QJsonObject dump_design_hdb_stat_to_json(const KHD_DESIGN& design, const std::string& label);
QJsonArray dump_hdb_name_stat_for_design(const KHD_DESIGN& design);
// "Summary" and "Top 20 most-instantiated entities".
QJsonObject dump_hdb_entity_stat_for_design(const KHD_DESIGN& design);
QJsonArray dump_hdb_option_stat_for_design(const KHD_DESIGN& design);
QJsonArray dump_hdb_assignment_stat_for_design(const KHD_DESIGN& design);
// The synthesis-gate figures of all partitions; also printed.
QJsonArray dump_sgate_netlist_stat_for_design(const KHD_DESIGN& design);
// One debug line per element.
void print_stat_lines(const QJsonArray& lines);
// The heading and the namespace's own statistics of a partition with a namespace.
void dump_partition_hdb_stat(const KHD_PARTITION& partition);
// The object as indented JSON text.
void write_json_to_stream(std::ostream& out, const QJsonObject& object);

// The key of the entity table: entity name and the component's second name.
using ENTITY_KEY = std::pair<std::string, std::string>;
struct entity_key_hash {
    size_t operator()(const ENTITY_KEY& key) const;
};

// The most repeated texts of a table ordered by text: the first `slots` entries fill the slots, each
// later one replaces the smallest count it equals or exceeds (so among equal counts the texts that
// sort last stay); the result, at most `slots` long, is ordered by descending count.
std::vector<std::pair<std::string, uint64_t>> select_most_repeated(
    const std::map<std::string, uint64_t>& table, size_t slots);

}  // namespace KHD_DEBUG

// Atom counters of one partition by name, and the table of all partitions plus "_all" and
// "_preserved".
using KHD_PARTITION_COUNTERS = std::map<std::string, int32_t>;
using KHD_PARTITION_STATS = std::map<std::string, KHD_PARTITION_COUNTERS>;

KHD_PARTITION_STATS khd_collect_partition_stats(const KHD_DESIGN& design);
// Counts a black box or boundary port of the partition.
void khd_count_hierarchical_atom(const CDB_ATOM_NODE* node, const KHD_PARTITION& partition,
                                 KHD_PARTITION_COUNTERS& counters);
// " [%d LUT, %d FF, ...]": the summary of one counter map (absent counters are created with 0).
std::string khd_format_partition_stats(KHD_PARTITION_COUNTERS& counters);
void khd_dump_dangling_ports(const KHD_DESIGN& design);
