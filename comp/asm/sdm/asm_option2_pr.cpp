/*
 * Builds the options message of a partition for partial reconfiguration and stores the top
 * partition's one in the chip as section "PR_OPTIONS". Construction takes the switches and the POF
 * ID of each PR partition from the design, keyed by partition name; filling a message later walks
 * the partition tree and looks the IDs up in that map. A design must therefore exist before an
 * object is made. Failure travels as an empty byte string, and counts only while POF IDs are
 * enabled.
 */
#include "sdm/asm_option2_pr.h"

#include <algorithm>
#include <cstdio>

#include "asm_assert.h"
#include "asm_util.h"
#include "core_fio.h"
#include "devstore_dbcm.h"
#include "khd_design_sys.h"
#include "khd_partition_kinds_sys.h"
#include "khd_partition_sys.h"
#include "khd_root_sys.h"
#include "khd_state_sys.h"
#include "kpr_utils_sys.h"
#include "progout_pgmio.h"
#include "sdm/asm_option2.h"
#include "store_hdb.h"

namespace {

// Setting ids given as numbers and cast to the enum. The KIND a lookup uses has to fit the
// setting: here 1 goes with switches, 2 with the key file, 5 with the ratio and 6 with the key
// select.
constexpr auto k_pr_security = static_cast<ACF_VARIABLE_TYPE_ENUM>(1182);
constexpr auto k_key_file = static_cast<ACF_VARIABLE_TYPE_ENUM>(1399);
constexpr auto k_enable_pr_pof_id = static_cast<ACF_VARIABLE_TYPE_ENUM>(1400);
constexpr auto k_key_select = static_cast<ACF_VARIABLE_TYPE_ENUM>(1405);
constexpr auto k_update_ratio = static_cast<ACF_VARIABLE_TYPE_ENUM>(1406);
constexpr auto k_cnoc_scrambling = static_cast<ACF_VARIABLE_TYPE_ENUM>(1407);
constexpr auto k_pr_encryption = static_cast<ACF_VARIABLE_TYPE_ENUM>(1435);

// Looks the design up again on each call and asserts that there is one, so callers get a reference
// without a null check.
KHD_DESIGN& design_of_run() {
    KHD_DESIGN* design = KHD_ROOT::get().get_design("");
    ASM_ASSERT(design != NULL);
    return *design;
}

// A setting of the design's flat block itself: no other section is looked at.
template <int KIND>
const HDB_DERIVED_OPTION<KIND>* flat_setting(ACF_VARIABLE_TYPE_ENUM variable) {
    return HDB_DERIVED_OPTION<KIND>::get_single_option(design_of_run().get_flat().get_hdb(), variable, true);
}

// VALUE is deduced from the default, so the default's type also decides the cast: 0U yields an
// unsigned, false a bool.
template <int KIND, typename VALUE>
VALUE flat_setting_or(ACF_VARIABLE_TYPE_ENUM variable, VALUE default_value) {
    const auto* option = flat_setting<KIND>(variable);
    return option != nullptr ? static_cast<VALUE>(option->get_value()) : default_value;
}

}  // namespace

std::string to_upper_hex(const std::string& bytes) {
    return pgmio_to_upper_hex(bytes);
}

// The index is padded to eight lower-case digits while the hash is upper case: rid 26 starts the
// text with "0x0000001a:". That is 11 characters and the terminator, which fit the 16-byte buffer
// for any 32-bit rid.
std::string pr_pof_id_entry_text(uint32_t rid, const std::string& hash) {
    char index[16];
    std::snprintf(index, sizeof(index), "0x%08x:", rid);
    return index + to_upper_hex(hash);
}

ASM_OPTION2_PR::ASM_OPTION2_PR() {
    m_pr_security = flat_setting_or<1>(k_pr_security, false);
    m_enable_pr_pof_id = flat_setting_or<1>(k_enable_pr_pof_id, true);

    // An unset switch counts as enabled, so the message appears only when the setting is present
    // and off.
    if (const auto* enable = flat_setting<1>(k_enable_pr_pof_id); enable != nullptr && !enable->get_value())
        asm_post_message(asm_msg_asm_pr_pof_id_disabled(), nullptr);
    // Entries are gathered even when POF IDs are disabled. A partition without a value gets a
    // warning and no map entry, which the later lookups treat as a failure.
    for (const KHD_PARTITION* partition : KHD_DESIGN_UTILS::get_pr_partitions(design_of_run())) {
        const HDB_NAMESPACE& ns = partition->get_hdb();
        PR_POF_ID_ENTRY entry;
        entry.index = KPR::UTILS::get_pr_pof_index(ns);
        entry.value = KPR::UTILS::get_pr_pof_value_data(ns, true);
        if (entry.value.empty())
            asm_post_message(asm_msg_asm_missing_prpof_id(partition->get_partition_name()), nullptr);
        else
            m_pr_pof_ids.emplace(partition->get_partition_name(), std::move(entry));
    }

    m_has_key_file = flat_setting<2>(k_key_file) != nullptr;
    m_pr_encryption = flat_setting_or<1>(k_pr_encryption, false);
}

// An empty result stores no section and is an error only while POF IDs are enabled.
bool ASM_OPTION2_PR::write_pr_options(DBCM_CHIP* chip, std::string* text_out) {
    std::string data = get_partition_options(design_of_run().get_top_partition(), text_out);
    if (data.empty()) {
        asm_debug_print(2, "Missing PR options data");
        return !m_enable_pr_pof_id;
    }
    DBCM_VSECTIONS* vsections = chip->get_vsections();
    ASM_ASSERT(vsections);
    vsections->add("PR_OPTIONS", 1, 11, std::move(data), true);
    return true;
}

std::string ASM_OPTION2_PR::get_partition_options(const KHD_PARTITION& partition, std::string* text_out) {
    PB::OPTIONS options;
    const bool ok = fill_partition_options(&options, partition);
    // Filled before the outcome is looked at, so the caller gets the text of the collected IDs
    // even when the returned bytes are empty.
    if (text_out != nullptr)
        *text_out = pr_pof_id_text(options);
    std::string bytes;
    if (ok)
        options.SerializeToString(&bytes);
    return bytes;
}

bool ASM_OPTION2_PR::fill_partition_options(PB::OPTIONS* options, const KHD_PARTITION& partition) {
    PB::OPTIONS_DEVICE* device = options->mutable_device();
    // The top partition's message carries none of the security, key or encryption fields, only the
    // POF ID switch and records.
    if (!partition.is_top()) {
        device->set_pr_security(m_pr_security);
        // The read's result is not returned from here: a refused key file leaves design_kky unset
        // and is counted in sdm_option_error_count.
        if (const auto* key_file = flat_setting<2>(k_key_file); m_has_key_file && key_file != nullptr)
            read_pr_kky_file(FIO_PATH(key_file->get_value()), device);
        PB::OPTIONS_SDM* sdm = device->mutable_sdm();
        sdm->set_encryption(m_pr_encryption);
        sdm->set_encryption_key_select(ASM_OPTION2::key_select_of(
            static_cast<int>(flat_setting_or<6>(k_key_select, ACF_ENUM_VALUE_INVALID))));
        sdm->set_encryption_update_ratio(flat_setting_or<5>(k_update_ratio, 0U));
        sdm->set_cnoc_scrambling(flat_setting_or<1>(k_cnoc_scrambling, false));
    }
    device->set_enable_pr_pof_id(m_enable_pr_pof_id);
    const bool ok = add_pr_pof_ids(options, partition);
    // With POF IDs disabled a missing value or index 0 is tolerated, though the records found stay
    // in the message.
    return m_enable_pr_pof_id ? ok : true;
}

bool ASM_OPTION2_PR::add_pr_pof_ids(PB::OPTIONS* options, const KHD_PARTITION& partition) {
    // Without any recorded entry this succeeds at once and adds nothing.
    if (m_pr_pof_ids.empty())
        return true;
    ASM_ASSERT(partition.is_pr_partition() || partition.is_top());
    std::vector<PR_POF_ID_ENTRY> list;
    bool ok;
    if (partition.is_top()) {
        ok = collect_child_pr_pof_ids(&list, partition);
    } else if (auto own = m_pr_pof_ids.find(partition.get_partition_name()); own == m_pr_pof_ids.end()) {
        // A partition whose value was missing (warned at construction) counts like index 0.
        ok = false;
    } else {
        list.push_back(own->second);
        // Index 0 fails the partition and, through the short circuit, leaves its children
        // unvisited; its own entry is already in the list.
        ok = own->second.index != 0 && collect_child_pr_pof_ids(&list, partition);
    }
    // Makes the record order independent of the tree walk: (2,"b"), (1,"c"), (2,"a") become
    // (1,"c"), (2,"a"), (2,"b").
    std::sort(list.begin(), list.end(), [](const PR_POF_ID_ENTRY& a, const PR_POF_ID_ENTRY& b) {
        return a.index != b.index ? a.index < b.index : a.value < b.value;
    });
    for (const PR_POF_ID_ENTRY& entry : list) {
        PB::OPTIONS_PRPOF_ID* id = options->add_prpof_id();
        id->set_rid(entry.index);
        id->set_hash(entry.value);
    }
    return ok;
}

// Only reconfigurable partitions with a non-zero index are descended into; regionkit gives index 0 below
// its PR depth limit, so the recursion stays shallow.
bool ASM_OPTION2_PR::collect_child_pr_pof_ids(std::vector<PR_POF_ID_ENTRY>* list,
                                              const KHD_PARTITION& partition) {
    bool ok = true;
    for (const KHD_PARTITION& child : partition.children()) {
        if (!child.is_pr_partition())
            continue;
        const auto entry = m_pr_pof_ids.find(child.get_partition_name());
        // A child without an entry is not descended into, so partitions below it are left out as
        // well.
        if (entry == m_pr_pof_ids.end()) {
            ok = false;
            continue;
        }
        // Added before the index is tested, so a child with index 0 is still listed while its
        // subtree is not.
        list->push_back(entry->second);
        ok = entry->second.index != 0 && collect_child_pr_pof_ids(list, child);
    }
    return ok;
}

// The true passes the path to the failure format, whose %s needs it.
void ASM_OPTION2_PR::read_pr_kky_file(const FIO_PATH& path, PB::OPTIONS_DEVICE* device) {
    asm_read_kky_file(path, "OPTION_PR_KKY: read %s with bytesize : %d\n", "KKY file %s is not good", true,
                      device);
}

std::string ASM_OPTION2_PR::pr_pof_id_text(const PB::OPTIONS& options) {
    std::string text;
    for (const PB::OPTIONS_PRPOF_ID& id : options.prpof_id()) {
        if (!text.empty())
            text += ' ';
        text += pr_pof_id_entry_text(id.rid(), id.hash());
    }
    return text;
}
