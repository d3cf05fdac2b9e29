// The steps of the settings-file re-read (khd_ksf_reader.cpp), reachable by the tests.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "core_msg.h"
#include "khd_ksf_reader_sys.h"
#include "store_hdb.h"

class KHD_DESIGN;
class KHD_PARTITION;

// Sections whose deleted assignments were retired, to be made again by the maker (the rest destroyed
// after it ran).
using KHD_RETIRED_SECTIONS = std::vector<HDB_SECTION*>;

// With a retired list, deleted assignments are retired instead of destroyed.
void khd_delete_rereadable_instance_assignments(KHD_DESIGN& design, const KHD_REREAD_CONTEXT& context,
                                                KHD_RETIRED_SECTIONS* retired = nullptr);
void khd_delete_instance_assignments_in_namespace(HDB_NAMESPACE& ns, const KHD_REREAD_CONTEXT& context,
                                                  KHD_RETIRED_SECTIONS* retired = nullptr);
void khd_delete_instance_assignments_in_section(HDB_NAMESPACE& ns, HDB_SECTION& section,
                                                const KHD_REREAD_CONTEXT& context, bool in_source_component,
                                                KHD_RETIRED_SECTIONS* retired = nullptr);
bool khd_is_deletable_instance_assignment(HDB_NAMESPACE& ns, const HDB_ASSIGNMENT& assignment,
                                          const KHD_REREAD_CONTEXT& context, bool in_source_component);
bool khd_assignment_has_target_or_source(const HDB_ASSIGNMENT& assignment);
bool khd_target_in_readonly_namespace(HDB_NAMESPACE& ns, const HDB_ASSIGNMENT& assignment);
HDB_NAMESPACE* khd_find_target_namespace(HDB_NAMESPACE& ns, const std::string& path, bool owned_by_upper);
bool khd_is_partition_rereadable(const KHD_PARTITION& partition, const KHD_REREAD_CONTEXT& context);
bool khd_is_namespace_rereadable(const HDB_NAMESPACE* ns, const KHD_REREAD_CONTEXT& context);
void khd_create_instance_assignments(HDB_NAMESPACE& top, const KHD_REREAD_CONTEXT& context,
                                     std::set<std::string>& affected);
// One ignored assignment under the header (or, final, the end line); a cap of 0 or less lists every
// ignored assignment.
void khd_note_ignored_assignment(int& counter, MSG_POST& header, const ACF_ASSIGNMENT* assignment,
                                 const HDB_NAMESPACE* asgn_namespace, const std::string& what, bool final);
void khd_dump_partition_namespaces(const std::string& tag, const KHD_DESIGN& design);
void khd_delete_global_assignments(HDB_NAMESPACE& ns);
void khd_delete_ksf_sdc_source_files(HDB_NAMESPACE& ns);
void khd_create_global_assignments(HDB_NAMESPACE& ns);
void khd_reorder_ksf_sdc_source_files(HDB_NAMESPACE& ns);
void khd_patch_default_value(HDB_ASSIGNMENT& assignment, DEV_FAMILY_ENUM family);
