// designhub's design rule checks.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "khd_snapshot_sys.h"

class HDB_NAMESPACE;

class CDB_CHIP_DB_ENTRY;
class CDB_RE_ROUTING;
class DYGR_BLACKLISTING;
class KHD_DESIGN;
class KHD_PARTITION;
class MSG_POST;
enum ACF_VARIABLE_TYPE_ENUM : int;
enum DEV_FAMILY_ENUM : int;

namespace KHD_CHECK_DESIGN {

// The snapshot a preservation directive names when it may be preserved at ("synthesized" or "final";
// "synthesized" or later with INI khd_only_allow_synth_or_final_snapshot_for_preserve_and_export
// off). Otherwise empty, after EKHD_INVALID_PRESERVE_SNAPSHOT was posted (as a warning when asked)
// the first time the pair was seen in the process; an empty snapshot text is such a failure too.
std::optional<KHD_SNAPSHOT> validate_preserve_snapshot(const std::string& partition,
                                                       const std::string& snapshot, bool as_warning);

// Whether a partition database file exported at archive_snapshot is imported into a partition
// preserved at preserve_snapshot: true when the project's database holds no state of the partition
// there; false (warned) when the archive is older, so the preserved results stay; otherwise empty,
// after the error asking to change the preservation setting.
std::optional<bool> check_ip_import_against_preserved_snapshot(const KHD_DESIGN& design,
                                                               const KHD_SNAPSHOT& preserve_snapshot,
                                                               const KHD_SNAPSHOT& archive_snapshot,
                                                               const std::string& partition_name,
                                                               const std::string& file_name);

// Partial-reconfiguration (PR) and reserved-core rules. A rule that fails has posted its message.

// False when the design has both PR and reserved-core partitions (INI khd_skip_mixed_pr_cots_check,
// default on, skips the rule).
bool check_for_exclusive_pr_or_cots_partitions(KHD_DESIGN& design);
// One warning listing (up to ten) input ports of PR and reserved-core partitions that drive nothing.
void check_for_dangling_pr_input_ports(KHD_DESIGN& design);

bool check_for_pr_support(KHD_DESIGN& design);
// False when hierarchical PR is used on a family that does not support it (INI khd_enable_hpr allows it).
bool check_hpr_support(KHD_DESIGN& design);
// False at the first PR or reserved-core assignment that is on and names no partition.
bool check_for_valid_pr_partitions(KHD_DESIGN& design, bool as_warning);
bool check_for_multiple_pr_partitions(const KHD_SNAPSHOT& snapshot, KHD_DESIGN& design);
bool check_power_up_level_in_pr_partitions(KHD_DESIGN& design);
// False when the partition lacks the region assignment, or with require_on has it off.
bool check_pr_cots_partitions_have_bsr(bool as_warning, const KHD_PARTITION& partition,
                                       ACF_VARIABLE_TYPE_ENUM variable, bool require_on);

bool check_pr_device_support(KHD_DESIGN& design, CDB_CHIP_DB_ENTRY* chip, bool as_warning);
bool check_project_enables_pr_pof_id(KHD_DESIGN& design, bool apply_to_every_part);
// Every PR or reserved-core assignment, on or off, must name a partition; each offender is reported.
bool check_pr_partitions_are_valid(KHD_DESIGN& design);
bool check_pr_region_assignments(KHD_DESIGN& design, bool as_warning);
bool check_assignment_legality(KHD_DESIGN& design, bool as_warning);
bool check_pr_reserved_core_periphery_ip(KHD_DESIGN& design, bool as_warning);
void report_pr_partition_periphery_atoms(MSG_POST* message, const std::vector<std::string>& atom_paths);

bool has_valid_partition_options_for_pr(const KHD_PARTITION* partition, DEV_FAMILY_ENUM family,
                                        bool as_warning);
bool check_root_partition_is_not_pr(const KHD_DESIGN& design);

// Warns (WKHD_PARTITION_WITH_UNCONSTRAINED_CLOCK) for each boundary port of the partition through
// which a global input inside is fed by a signal that has no clock-region constraint.
void warn_on_partition_with_unconstrained_clock(const KHD_PARTITION& partition);
// The clock warning for every read-only (preserved) partition that lies below a writable one.
void warn_on_unconstrained_clock_regions_for_preserved_partitions(KHD_DESIGN& design);
bool run_pr_revision_type_checks_before_syn(KHD_DESIGN& design, DEV_FAMILY_ENUM family);
bool run_pr_revision_type_checks_before_fit(KHD_DESIGN& design);
bool require_entity_rebinding_for_pr_and_periphery_reuse(KHD_DESIGN& design, DEV_FAMILY_ENUM family);
void warn_periphery_reuse_ignores_revision(const KHD_DESIGN& design);

// Periphery IP placement on the namespace of the root partition: every IP instance in the root
// partition; all instances of one IP category in one partition, with no partition declared below
// them. Errors (warnings with INI khd_allow_periphery_partition) are posted per failed category.
bool check_ip_things_are_in_root_partition(HDB_NAMESPACE* ns);
bool check_ip_things_are_in_same_partition(HDB_NAMESPACE* ns);
// The short hierarchy paths of the namespace's IP instances, category by category.
std::vector<std::string> get_any_ips_in_partition(HDB_NAMESPACE* ns);

// Every ENTITY_REBINDING assignment must target a PR or reserved-core partition that was not imported
// below an imported parent; each offender is reported.
bool check_entity_rebinding_targets(KHD_DESIGN& design);
// False, with a debug line only, at the first rebinding whose instance does not have the entity
// (compared case-sensitively). INI khd_skip_entity_rebind_check skips it.
bool check_entity_rebind_correctly_applied(KHD_DESIGN& design);

// With PR or reserved-core partitions, no other partition may be preserved or imported at "final"
// unless the root is.
bool check_preserve_pr_in_pr_base(KHD_DESIGN& design);
bool is_preserved_at_final(const KHD_PARTITION& partition);

// A PR implementation's settings against the top partition's base assignments; true when INI
// khd_compare_global_assignments_for_pr is off or there is no base.
bool check_for_base_assignment_changes(KHD_DESIGN& design);

// ---- Check chains of the compile flow. Each joins its rules with a logical and; a failing rule has
// posted its message.

// After synthesis has uniquified the design.
bool syn_post_uniquify_design_check(KHD_DESIGN& design, DEV_FAMILY_ENUM family);
// Before a fitter stage commits; always true (a finding short of an internal error is only reported).
bool fit_pre_commit_design_check(const KHD_DESIGN& design, KHD_SNAPSHOT snapshot);
// After a successful commit; its result is the commit step's.
bool fit_post_commit_design_check(const KHD_DESIGN& design, KHD_SNAPSHOT snapshot);
// After the fitter has re-read the settings file's assignments.
bool fit_post_reread_assignments_checks(const KHD_DESIGN& design);

// Every entity name the settings use (the top-level entity, the entities assignments are scoped to)
// names a source component of the design.
bool check_assignment_entity_name(const KHD_DESIGN& design, bool as_warning);
// Both directions of a bidirectional port lie on one side of every partition boundary; false after
// the first split port was posted, also as a warning.
bool check_no_split_partition_bidirs(KHD_DESIGN& design, bool as_warning);

// ---- Black-listed device resources.

// False, with an error posted, when an atom of the design sits on a black-listed location or the flat
// routing uses a black-listed routing node (INI khd_check_no_blacklisted_gids, default on, read every
// call): a stored design reaches it.
bool check_no_blacklisted_gids(KHD_DESIGN& design, const KHD_SNAPSHOT& snapshot);
// False when a black-listed location or routing node is used (debug lines name them); an unplaced
// atom is an internal error unless allow_incomplete. The walk stops at the hundredth black-listed
// routing node: with too_many given it is set and the answer is false, else that is an internal error.
bool check_no_blacklisted_gids_used(KHD_DESIGN& design, const CDB_RE_ROUTING* routing,
                                    const DYGR_BLACKLISTING* blacklisting, bool allow_incomplete,
                                    bool* too_many = nullptr);

// ---- Netlist rules.

// Whether a leaf atom of the top partition's netlist (black boxes and boundary ports left out) has
// no location.
bool has_unplaced_atoms(const KHD_DESIGN& design);

}  // namespace KHD_CHECK_DESIGN
