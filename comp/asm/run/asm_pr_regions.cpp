/*
 * Turns the regions of a PR run into filled records by going from a region's mask name to its
 * block name, from there to the partition, and on to the settings stored for either. Both
 * set_pr_pof_ids and fill_region_records address the records by region number, so the vector must
 * already cover the region count. Within fill_region_records the skip flags come first, because
 * set_region_base_files reads them. List settings are searched by block name, while settings of
 * one instance are looked up at its instance name. Nothing is cached between calls, so a lookup
 * that posts a message posts it again when repeated.
 */
#include "run/asm_pr_regions.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <stdexcept>

#include "asm_assert.h"
#include "asm_util.h"
#include "core_cfg_ini.h"
#include "core_fio.h"
#include "devstore_dbcm.h"
#include "khd_design_sys.h"
#include "khd_partition_sys.h"
#include "khd_root_sys.h"
#include "khd_state_sys.h"
#include "kpr_utils_sys.h"
#include "run/asm_my_project.h"
#include "run/asm_sld_utilities.h"
#include "sdm/asm_option2.h"
#include "sdm/asm_option2_pr.h"
#include "store_cdb_atom.h"
#include "store_hdb.h"

namespace {

// These ids select the settings in the option lookups below; another number would read another
// setting.
constexpr auto k_hierarchical_pr = static_cast<ACF_VARIABLE_TYPE_ENUM>(603);
constexpr auto k_pr_pof_id = static_cast<ACF_VARIABLE_TYPE_ENUM>(1174);
constexpr auto k_base_sof = static_cast<ACF_VARIABLE_TYPE_ENUM>(1394);
constexpr auto k_base_msf = static_cast<ACF_VARIABLE_TYPE_ENUM>(1395);
constexpr auto k_skip_base_check = static_cast<ACF_VARIABLE_TYPE_ENUM>(1396);
constexpr auto k_pmsf_files = static_cast<ACF_VARIABLE_TYPE_ENUM>(1397);
constexpr auto k_output_files = static_cast<ACF_VARIABLE_TYPE_ENUM>(1398);

// Fills the upper half of a POF id entry when the design is not hierarchical, so value 0x12 is
// stored as 0xFFFFFFFF00000012.
constexpr uint32_t k_no_pof_index = 0xFFFFFFFFu;

KHD_DESIGN& design_of_run() {
    KHD_DESIGN* design = KHD_ROOT::get().get_design("");
    ASM_ASSERT(design != NULL);
    return *design;
}

HDB_NAMESPACE& flat_namespace() {
    return design_of_run().get_flat().get_hdb();
}

// An unknown block is an internal error, not an empty result, so callers use the reference without
// a check.
KHD_PARTITION& partition_of_block(const std::string& block_name) {
    boost::optional<KHD_PARTITION&> partition = design_of_run().get_partition_by_block_name(block_name);
    if (!partition) {
        const std::string text = "Couldn't find partition with block name \"" + block_name + "\".";
        ASM_INTERNAL_ERROR(text.c_str());
    }
    return *partition;
}

// An index outside the records throws; the vector is never grown here, so references taken from it
// stay valid while the regions are walked.
PR_REGION_RECORD& record_at(std::vector<PR_REGION_RECORD>& records, int index) {
    if (index < 0 || static_cast<size_t>(index) >= records.size())
        throw std::out_of_range("invalid vector<T> subscript");
    return records[static_cast<size_t>(index)];
}

// The pieces of a list value between its '=' signs (two in a row give an empty piece).
std::vector<std::string> pieces_of(const std::string& value) {
    std::vector<std::string> pieces;
    size_t start = 0;
    // The search restarts just behind the sign found last: "blk=a.msf" gives "blk" and "a.msf".
    for (size_t at = value.find('='); at != std::string::npos; at = value.find('=', start)) {
        pieces.push_back(value.substr(start, at - start));
        start = at + 1;
    }
    // The rest after the last sign is a piece too, even when empty. The result therefore has at
    // least one piece, which list_entry_of relies on when it calls front().
    pieces.push_back(value.substr(start));
    return pieces;
}

// The second piece of the first value of the list setting whose first piece is the block; "" for a
// value without '='; no value when none names the block.
std::optional<std::string> list_entry_of(ACF_VARIABLE_TYPE_ENUM variable, const std::string& block_name) {
    // The first match wins: with "blk=a.msf" followed by "blk=b.msf" the block gets "a.msf". A
    // bare "blk" yields an empty text, which callers can tell apart from no entry.
    for (const HDB_OPTION* option : HDB_OPTION::get_multi_options(&flat_namespace(), variable)) {
        const std::vector<std::string> pieces = pieces_of(option->get_value_str());
        if (pieces.front() == block_name)
            return pieces.size() > 1 ? pieces[1] : std::string();
    }
    return std::nullopt;
}

// Cuts at the first dot, so "base.x.msf" gives "base"; a name without a dot comes back whole.
std::string stem_of(const std::string& name) {
    return name.substr(0, name.find('.'));
}

}  // namespace

void PR_REGION_DEBUG_SINK::set_debug_data(uint32_t length, const char* bytes) {
    // The length is passed on so that zero bytes inside the data do not end it; a later call
    // replaces what was stored.
    m_record->debug_data.assign(bytes, length);
}

// ---- POF ids ----

void set_pr_pof_ids(ASM_MY_PROJECT& project, const DBCM_REGIONS& regions,
                    std::vector<PR_REGION_RECORD>& records, ASM_SLD_PROCESSOR& sld_processor) {
    // Three cases follow. With PR option data, a record gets its partition's option text, design
    // hash and id text. Without it, a hierarchical design gives each region its own index and
    // value, and any other design gives the regions the project's single id.
    ASM_OPTION2* builder = project.get_option_builder();
    ASM_OPTION2_PR* pr_option_data = builder != nullptr ? builder->get_pr_option_data() : nullptr;
    const bool hierarchical_pr = has_hpr_option();
    // Must run before the loop, which reads the id back from the project for its entries.
    if (pr_option_data == nullptr && !hierarchical_pr) {
        project.set_pr_pof_id(read_pr_pof_id());
        asm_debug_print(2, "Set PR POF ID to 0x%X", project.get_pr_pof_id());
    }
    // Region 0 has no PR partition and so gets no entry; with a count of 0 or 1 nothing is done.
    for (int i = 1; i < regions.get_region_count(); ++i) {
        PR_REGION_RECORD& record = record_at(records, i);
        const std::string block_name = get_pr_block_name(regions.get_mask_name(i));
        const KHD_PARTITION& partition = partition_of_block(block_name);
        PR_REGION_DEBUG_SINK sink(&record);
        sld_processor.process_region_debug_data(&sink);
        const HDB_NAMESPACE& ns = partition.get_hdb();
        if (pr_option_data != nullptr) {
            record.options_message = pr_option_data->get_partition_options(partition, &record.options_text);
            record.design_hash = KPR::UTILS::get_design_hash(ns);
            // The option data read every PR partition's value once (a malformed one posted then).
            const auto& ids = pr_option_data->get_pr_pof_ids();
            // The ids are keyed by partition name, not by the block name used to find the
            // partition. A partition without an id gets an empty text.
            const auto id = ids.find(partition.get_partition_name());
            record.pr_pof_value_data = id != ids.end() ? id->second.value : std::string();
            continue;
        }
        uint32_t index = k_no_pof_index;
        uint32_t value = project.get_pr_pof_id();
        if (hierarchical_pr) {
            index = KPR::UTILS::get_pr_pof_index(ns);
            value = KPR::UTILS::get_pr_pof_value(ns);
            asm_debug_print(2, "Set HPR POF ID for region '%s' to 0x%X : 0x%X", block_name.c_str(), index,
                            value);
        }
        // Index in the high 32 bits, value in the low ones: index 2 and value 0x12345678 give
        // 0x0000000212345678. The index is widened before the shift, since shifting a 32-bit value
        // by 32 is undefined. Entries are appended, so a second call on the same records would add
        // another.
        record.pof_id_entries.push_back((static_cast<uint64_t>(index) << 32) | value);
    }
}

// ---- skip flags and base files ----

void fill_region_records(const DBCM_REGIONS& regions, std::vector<PR_REGION_RECORD>& records) {
    // The flags are set for the regions from 1 even when the function returns early below, so a
    // skipped region is known as such without any base files.
    for (int i = 1; i < regions.get_region_count(); ++i) {
        const std::string block_name = get_pr_block_name(regions.get_mask_name(i));
        record_at(records, i).skip = is_output_suppressed(block_name) || is_reserved_core_block(block_name);
    }
    // The count is tested first so that region 0 is not queried when there are no regions.
    if (regions.get_region_count() == 0 || regions.is_region_fresh(0))
        return;
    // Region 0 has no block in a mask name, so its base files are listed under the name of the top
    // partition.
    const std::string top_name = design_of_run().get_top_partition().get_vlnv().name;
    PR_REGION_RECORD& static_record = record_at(records, 0);
    static_record.base_msf = get_pr_base_msf(top_name, true);
    static_record.base_sof = get_pr_base_sof(top_name);
    // Set after the static part's files are read; unlike the other regions, it gets them in spite
    // of its skip flag.
    static_record.skip = true;
    for (int i = 1; i < regions.get_region_count(); ++i)
        set_region_base_files(regions.get_mask_name(i), record_at(records, i), !regions.is_region_fresh(i));
}

void set_region_base_files(const std::string& mask_name, PR_REGION_RECORD& record, bool preserved) {
    const std::string block_name = get_pr_block_name(mask_name);
    // The flag is tested first, so no skip warning is posted for a region that is skipped anyway.
    if (record.skip || skip_base_check(block_name))
        return;
    // A missing entry is reported just for a preserved region, as a fresh one may still get a name
    // from its parent below.
    record.base_msf = get_pr_base_msf(block_name, preserved);
    // A fresh region with an entry of its own keeps it and gets no SOF. A preserved region asks
    // for its SOF even when its MSF is missing, so both gaps are reported in one run.
    if (!record.base_msf.empty() || preserved) {
        if (preserved)
            record.base_sof = get_pr_base_sof(block_name);
        return;
    }
    // A fresh region is verified against its parent's base MSF, under its own name.
    const std::string parent_msf = get_parent_pr_base_msf(block_name);
    // Without a parent base both file names stay empty, and nothing is posted.
    if (parent_msf.empty())
        return;
    const FIO_PATH parent_path(parent_msf);
    const std::string parent_base = parent_path.base();
    if (parent_base.find('.') == std::string::npos) {
        const std::string text = "Invalid partial reconfiguration base MSF name " + parent_base;
        ASM_INTERNAL_ERROR(text.c_str());
    }
    // The cut is at the first dot here, while get_pr_block_name cuts at the last: "x.y.blk" gives
    // the suffix ".y.blk" but the block "blk".
    const size_t mask_dot = mask_name.find('.');
    if (mask_dot == std::string::npos) {
        const std::string text = "Invalid partial reconfiguration mask name " + mask_name;
        ASM_INTERNAL_ERROR(text.c_str());
    }
    const std::string extension = parent_path.extension();
    // For a parent file "base.static.msf" and the mask "x.y.blk" the name becomes
    // "base.y.blk.msf": the parent's stem, the mask name from its first dot on, and the parent's
    // extension.
    const std::string file_name = stem_of(parent_base) + mask_name.substr(mask_dot) +
                                  (extension.empty() ? std::string() : "." + extension);
    const std::string directory = parent_path.directory();
    // The file is expected beside the parent's. The name is composed and made absolute, but
    // whether the file exists is not checked here.
    FIO_PATH path = directory.empty() ? FIO_PATH(file_name) : FIO_PATH(directory).joined(file_name);
    if (path.relative())
        path.become_absolute("");
    record.base_msf = path.fullpath();
}

// A mask name without a dot is an internal error; one that ends in a dot gives an empty block
// name.
std::string get_pr_block_name(const std::string& mask_name) {
    const size_t dot = mask_name.rfind('.');
    if (dot == std::string::npos) {
        const std::string text = "Invalid partial reconfiguration mask name " + mask_name;
        ASM_INTERNAL_ERROR(text.c_str());
    }
    return mask_name.substr(dot + 1);
}

std::string get_pr_base_msf(const std::string& block_name, bool report_missing) {
    // An entry that names the block but has no file counts as found: "" is returned and nothing is
    // posted.
    if (std::optional<std::string> entry = list_entry_of(k_base_msf, block_name))
        return *entry;
    if (report_missing)
        asm_post_message(asm_msg_asm_pr_missing_base_msf_assignment(block_name), msg_get_default_report());
    return {};
}

std::string get_pr_base_sof(const std::string& block_name) {
    // With this switch on, one global setting serves every block and the per-block list is not
    // consulted, even when the global setting is missing.
    if (cfg_is_on("asm_use_global_pr_base_sof")) {
        if (const auto* global = HDB_DERIVED_OPTION<2>::get_single_option(flat_namespace(), k_base_sof, true))
            return global->get_value();
        asm_post_message(asm_msg_asm_pr_missing_base_sof_assignment(""), msg_get_default_report());
        return {};
    }
    if (std::optional<std::string> entry = list_entry_of(k_base_sof, block_name))
        return *entry;
    asm_post_message(asm_msg_asm_pr_missing_base_sof_assignment(block_name), msg_get_default_report());
    return {};
}

std::string get_parent_pr_base_msf(const std::string& block_name) {
    // The search starts one level up, so a block never finds itself; a partition without a parent
    // has no parent base.
    const KHD_PARTITION* partition = partition_of_block(block_name).get_parent();
    if (partition == nullptr)
        return {};
    // The top partition ends the climb even when it is not a PR partition, so its entry is the
    // last resort.
    while (!partition->is_pr_partition() && !partition->is_top())
        partition = partition->get_parent();
    // A parent compiled again has no base of its own; one without netlist here was not.
    if (partition->has_netlist() && partition->get_netlist().is_modifiable())
        return {};
    // No report is asked for, because the caller takes "" to mean that the region has no base.
    return get_pr_base_msf(partition->get_vlnv().name, false);
}

std::string get_pr_file_extension() {
    const auto* pmsf = HDB_DERIVED_OPTION<1>::get_single_option(flat_namespace(), k_pmsf_files, true);
    return pmsf != nullptr && pmsf->get_value() ? "pmsf" : "msf";
}

// ---- settings of one partition ----

uint32_t read_pr_pof_id() {
    const HDB_INSTANCE_NAME* top = design_of_run().get_top_partition().get_instance_name();
    const auto* option =
        top != nullptr ? HDB_DERIVED_OPTION<2>::get_single_option(top, k_pr_pof_id, true) : nullptr;
    // A missing instance name and a missing setting end alike, with all bits set as the id.
    if (option == nullptr)
        return 0xFFFFFFFFu;
    // An empty path is replaced by "|", so the name handed over for messages is never blank.
    const std::string path = top->get_short_hpath(HDB_HPATH_FORMAT_0);
    return KPR::UTILS::pr_pof_value_of_text(option->get_value(), path.empty() ? "|" : path);
}

bool is_output_suppressed(const std::string& block_name) {
    const KHD_PARTITION& partition = partition_of_block(block_name);
    const HDB_INSTANCE_NAME* instance = partition.get_instance_name();
    const char* kind = "instance";
    const auto* option = instance != nullptr
                             ? HDB_DERIVED_OPTION<1>::get_single_option(instance, k_output_files, true)
                             : nullptr;
    // The global setting is read just when the instance has none, so an instance switched on still
    // produces files while the global setting is off.
    if (option == nullptr) {
        kind = "global";
        option = HDB_DERIVED_OPTION<1>::get_single_option(flat_namespace(), k_output_files, true);
    }
    // Output is the default: suppression needs a setting that exists and is off.
    if (option == nullptr || option->get_value())
        return false;
    asm_debug_print(2,
                    "Due to SUPR ACF %s assignment, no output files will be generated for Partition=%s with "
                    "instance_name=%s",
                    kind, partition.get_partition_name().c_str(),
                    instance != nullptr ? instance->get_hpath_to_root().c_str() : "");
    return true;
}

bool is_reserved_core_block(const std::string& block_name) {
    return partition_of_block(block_name).is_reserved_core();
}

bool skip_base_check(const std::string& block_name) {
    // The presence of an entry decides, so a bare block name is enough; its second piece is not
    // looked at.
    if (!list_entry_of(k_skip_base_check, block_name))
        return false;
    asm_post_message(asm_msg_asm_pr_skip_base_check(block_name), msg_get_default_report());
    return true;
}

bool has_hpr_option() {
    KHD_PARTITION& top = design_of_run().get_top_partition();
    // The netlist's namespace is preferred; the partition's own one is the fallback when there is
    // no netlist or it has no namespace.
    const HDB_NAMESPACE* ns = top.has_netlist() ? top.get_netlist().get_namespace() : nullptr;
    if (ns == nullptr)
        ns = &top.get_hdb();
    std::vector<HDB_OPTION*> options;
    ns->get_all_generated_options(k_hierarchical_pr, &options, false);
    // One option that is on is enough; an empty list gives false.
    return std::any_of(options.begin(), options.end(),
                       [](const HDB_OPTION* option) { return option->get_bool_value(); });
}
