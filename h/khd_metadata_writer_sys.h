// The metadata that travels beside an exported partition: IP-XACT component files for the product
// metadata options and the files the User Metadata configuration names, gathered in a work directory
// beside the partition's database state and handed to the state as a directory model.
#pragma once

#include <chrono>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <ratio>
#include <string>
#include <utility>
#include <vector>

#include "khd_snapshot_sys.h"
#include "store_kcd.h"

class ACF_MANAGER;
class KHD_PARTITION;
class MSG_POST;
class RDB_TABLE_OBJECT;

using KHD_METADATA_OPTION = KHD_ENUM_IMPL<KHD_METADATA_STATE::KORVANE_METADATA_BASE>;
// System-clock time in steps of 100 ns.
using KHD_METADATA_TIME = std::chrono::time_point<std::chrono::system_clock,
                                                  std::chrono::duration<int64_t, std::ratio<1, 10000000>>>;

// Holds nothing beyond its metadata state; made, filled and used for one export. Detailed failures
// become sub-messages of the MSG_POST given, the summarising warning of their kind of metadata.
class KHD_METADATA_WRITER : public KHD_METADATA_STATE {
  public:
    // (source token, destination token) of one accepted configuration line.
    using TOKEN_PAIR = std::pair<std::string, std::string>;

    KHD_METADATA_WRITER();
    ~KHD_METADATA_WRITER() override;

    // Writes both kinds of metadata into the work directory beside the partition's current state and,
    // when a file was written, puts a directory model of it into the state. True when both kinds
    // succeeded. The SDC listing flag goes unchanged to the entity-bound SDC file listing.
    bool export_metadata(KDB_SERVICE& kdb, const KHD_PARTITION& partition, EXPORT_FLOW flow,
                         bool version_compatible, bool sdc_listing_flag, bool include_sdc) const;

    // One component file per option into the directory; true when one was written or none was asked.
    bool export_korvane_metadata(MSG_POST& post, const FIO_PATH& directory, const KHD_PARTITION& partition,
                                 EXPORT_FLOW flow, bool version_compatible, bool sdc_listing_flag,
                                 bool include_sdc) const;
    // "<option name>.xml" in the directory.
    bool write_korvane_metadata(const FIO_PATH& directory, const KHD_METADATA_OPTION& option,
                                const KDB_IP_XACT_COMPONENT& component) const;
    // Always true.
    bool source_project_information(KDB_IP_XACT_COMPONENT& component, KHD_METADATA_TIME now,
                                    const KHD_SNAPSHOT& snapshot, const KHD_PARTITION& partition,
                                    EXPORT_FLOW flow, bool version_compatible, bool sdc_listing_flag,
                                    bool include_sdc) const;
    // The REVISION_TYPE value text; nothing when it cannot be read or is not set.
    std::optional<std::string> source_revision_type(ACF_MANAGER* acf) const;

    // User Metadata into the directory; true without a configuration file.
    bool export_user_metadata(MSG_POST& post, const FIO_PATH& directory) const;
    // The configuration file exists and is a regular file.
    bool check_user_metadata(MSG_POST& post) const;
    // The pairs of the accepted lines in line order; nothing only when the file cannot be opened.
    std::optional<std::list<TOKEN_PAIR>> tokenize_user_metadata(MSG_POST& post) const;
    // True when the list is empty or at least one pair was copied.
    bool source_user_metadata(MSG_POST& post, const std::list<TOKEN_PAIR>& pairs,
                              const FIO_PATH& directory) const;
    std::optional<FILE_TYPE> parse_user_metadata_type(MSG_POST& post, const std::string& token) const;
    std::optional<FIO_PATH> parse_user_metadata_path(MSG_POST& post, const std::string& token) const;

    // The partition's resource-utilisation rows as parameters of the component.
    bool source_resource_utilization(MSG_POST& post, KDB_IP_XACT_COMPONENT& component,
                                     const KHD_SNAPSHOT& snapshot, const KHD_PARTITION& partition) const;
    // "||"-separated report path of the table that holds the partition's figures at the snapshot.
    std::optional<std::string> derive_resource_utilization_report_path(MSG_POST& post,
                                                                       const KHD_SNAPSHOT& snapshot,
                                                                       const KHD_PARTITION& partition) const;
    // The column of the partition's values; nothing when the table has none for it.
    std::optional<unsigned> derive_resource_utilization_report_column(MSG_POST& post,
                                                                      const RDB_TABLE_OBJECT& table,
                                                                      const KHD_SNAPSHOT& snapshot,
                                                                      const KHD_PARTITION& partition) const;
    // (first cell, cell of the column) of every data row with a one-line non-empty first cell.
    std::vector<std::unique_ptr<KDB_IP_XACT_PARAMETER>> parse_resource_utilization_report_table(
        const RDB_TABLE_OBJECT& table, unsigned column) const;
};
