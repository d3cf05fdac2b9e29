// The option data of partial-reconfiguration (PR) designs: the top partition's PR POF identifiers as the
// chip's section "PR_OPTIONS", and per PR region the options of its partition (security settings and PR
// POF identifiers) with the text list of those identifiers.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "progout_options.h"

class DBCM_CHIP;
class FIO_PATH;
class KHD_PARTITION;

// A partition's PR POF index and its PR POF value as bytes.
struct PR_POF_ID_ENTRY {
    uint32_t index = 0;
    std::string value;
};

// "0x", the rid as 8 lower-case hex digits, ":" and the hash in upper-case hex.
std::string pr_pof_id_entry_text(uint32_t rid, const std::string& hash);
// Two upper-case hex digits per byte; "" for no bytes.
std::string to_upper_hex(const std::string& bytes);

class ASM_OPTION2_PR {
  public:
    // Reads the settings of the design's flat block and the PR POF identifiers of its reconfigurable
    // partitions, warning about those without a value.
    ASM_OPTION2_PR();

    // Stores the top partition's options as "PR_OPTIONS"; false when they are missing while PR POF
    // identifiers are enabled. The text output (may be null) receives the identifiers' text.
    bool write_pr_options(DBCM_CHIP* chip, std::string* text_out);
    // The partition's options serialized, "" when they could not be completed; the text output (may be
    // null) receives the identifiers' text either way.
    std::string get_partition_options(const KHD_PARTITION& partition, std::string* text_out);
    bool fill_partition_options(PB::OPTIONS* options, const KHD_PARTITION& partition);
    // The identifiers of the partition (its own, then those below it) sorted by index, then value; false
    // when one of them is missing or has index 0.
    bool add_pr_pof_ids(PB::OPTIONS* options, const KHD_PARTITION& partition);
    // Appends the identifiers of the reconfigurable children and, below each whose identifier is usable,
    // of theirs; the answer is that of the last reconfigurable child (true without one).
    bool collect_child_pr_pof_ids(std::vector<PR_POF_ID_ENTRY>* list, const KHD_PARTITION& partition);
    void read_pr_kky_file(const FIO_PATH& path, PB::OPTIONS_DEVICE* device);
    // The message's identifiers in message order, one blank between them.
    static std::string pr_pof_id_text(const PB::OPTIONS& options);

    bool get_pr_security() const { return m_pr_security; }
    bool get_enable_pr_pof_id() const { return m_enable_pr_pof_id; }
    const std::unordered_map<std::string, PR_POF_ID_ENTRY>& get_pr_pof_ids() const { return m_pr_pof_ids; }

  protected:
    bool m_pr_security = false;
    bool m_enable_pr_pof_id = true;
    std::unordered_map<std::string, PR_POF_ID_ENTRY> m_pr_pof_ids;
    bool m_has_key_file = false;
    bool m_pr_encryption = false;
};
