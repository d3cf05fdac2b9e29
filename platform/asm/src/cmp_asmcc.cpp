/*
 * Keeps one process-wide record of what the assembler works with: facade, project path, chip data,
 * families, managers, options and netlist FAQ. Registrations pass through update, which changes
 * the record under its mutex and logs the call by name, while the getters read under the same
 * mutex. Getters that return pointers hand them out past the lock, so a caller must not keep one
 * across a new registration or a reset. Apart from that record, the code writes bit settings into
 * the byte spaces of an image and looks up options, asking the chip before the section.
 */
#include "cmp_asmcc.h"

#include <mutex>

#include "store_hdb.h"

namespace {

// The fields differ in ownership. cmp, cap and chip are borrowed and must outlive their
// registration; the path and the two managers are copies; faq is owned; options is a plain pointer
// stored next to options_owner, which shares ownership of whatever the caller passed. The initial
// values are those reset restores.
struct ASM_MODEL_STATE {
    std::mutex mutex;
    CMP_FACADE* cmp = nullptr;
    std::optional<FIO_PATH> project_path;
    HDB_NAMESPACE* cap = nullptr;
    CDB_CHIP_DB_ENTRY* chip = nullptr;
    DEV_FAMILY_ENUM base_family = DEV_FAMILY_INVALID;
    DEV_FAMILY_ENUM user_family = DEV_FAMILY_INVALID;
    std::optional<DEV_FAMILY_MANAGER> family_manager;
    std::optional<DEV_PART_MANAGER> part_manager;
    std::shared_ptr<void> options_owner;
    const void* options = nullptr;
    std::unique_ptr<ASMCC_NETLIST_FAQ> faq;
    std::vector<std::string> log;
};

// A function-local static is built on first use, and the language makes that first use
// thread-safe, so registrations may come from other static initialisers.
ASM_MODEL_STATE& model() {
    static ASM_MODEL_STATE state;
    return state;
}

// The log entry is added under the same lock as the change, so the log order is the order in which
// changes took effect. The mutex is not recursive: change must not call back into ASM_MODEL, or
// the thread would block on itself.
template <class F>
void update(const char* what, F&& change) {
    ASM_MODEL_STATE& m = model();
    std::lock_guard<std::mutex> lock(m.mutex);
    change(m);
    m.log.push_back(what);
}

// The plain auto return type drops references, so the result is copied while the lock is still
// held.
template <class F>
auto read(F&& get) {
    ASM_MODEL_STATE& m = model();
    std::lock_guard<std::mutex> lock(m.mutex);
    return get(m);
}

}  // namespace

void ASM_MODEL::register_cmp(CMP_FACADE* facade) {
    update("register_cmp", [&](ASM_MODEL_STATE& m) { m.cmp = facade; });
}
void ASM_MODEL::register_project_path(const FIO_PATH& path) {
    update("register_project_path", [&](ASM_MODEL_STATE& m) { m.project_path = path; });
}
void ASM_MODEL::register_cap(HDB_NAMESPACE* cap) {
    update("register_cap", [&](ASM_MODEL_STATE& m) { m.cap = cap; });
}
void ASM_MODEL::register_chip(CDB_CHIP_DB_ENTRY* chip) {
    update("register_chip", [&](ASM_MODEL_STATE& m) { m.chip = chip; });
}
void ASM_MODEL::register_base_family(DEV_FAMILY_ENUM family) {
    update("register_base_family", [&](ASM_MODEL_STATE& m) { m.base_family = family; });
}
void ASM_MODEL::register_user_family(DEV_FAMILY_ENUM family) {
    update("register_user_family", [&](ASM_MODEL_STATE& m) { m.user_family = family; });
}
// Stores a copy, so the caller's manager need not live on. Null removes the stored copy, after
// which the getter returns null.
void ASM_MODEL::register_dev_family_manager(const DEV_FAMILY_MANAGER* manager) {
    update("register_dev_family_manager", [&](ASM_MODEL_STATE& m) {
        if (manager != nullptr)
            m.family_manager = *manager;
        else
            m.family_manager.reset();
    });
}
void ASM_MODEL::register_dev_part_manager(const DEV_PART_MANAGER* manager) {
    update("register_dev_part_manager", [&](ASM_MODEL_STATE& m) {
        if (manager != nullptr)
            m.part_manager = *manager;
        else
            m.part_manager.reset();
    });
}
// Replaces the options and their owner together, so the pointer and the object behind it change in
// one step. The log records this under the name register_asm_options.
void ASM_MODEL::set_options(std::shared_ptr<void> owner, const void* options) {
    // Declared outside update so that the old owner is let go after the mutex is released. Its
    // deleter may run arbitrary code, and under the lock a call back into ASM_MODEL would
    // deadlock.
    std::shared_ptr<void> previous;
    update("register_asm_options", [&](ASM_MODEL_STATE& m) {
        // The old owner must be moved out before the new one comes in; plain assignment would
        // release it right here, under the lock.
        previous = std::move(m.options_owner);
        m.options_owner = std::move(owner);
        m.options = options;
    });
}
// Takes ownership of faq, and null leaves the slot empty. The previous object is destroyed once
// the lock is released, for the same reason as in set_options.
void ASM_MODEL::register_netlist_faq(ASMCC_NETLIST_FAQ* faq) {
    std::unique_ptr<ASMCC_NETLIST_FAQ> previous;
    update("register_netlist_faq", [&](ASM_MODEL_STATE& m) {
        previous = std::move(m.faq);
        m.faq.reset(faq);
    });
}
void ASM_MODEL::unregister_netlist_faq() {
    std::unique_ptr<ASMCC_NETLIST_FAQ> previous;
    update("unregister_netlist_faq", [&](ASM_MODEL_STATE& m) { previous = std::move(m.faq); });
}

CMP_FACADE* ASM_MODEL::get_cmp() {
    return read([](ASM_MODEL_STATE& m) { return m.cmp; });
}
// Points at the stored path, not at a copy, so a later registration changes what the caller sees.
// Null means no path is registered.
const FIO_PATH* ASM_MODEL::get_project_path() {
    return read(
        [](ASM_MODEL_STATE& m) -> const FIO_PATH* { return m.project_path ? &*m.project_path : nullptr; });
}
HDB_NAMESPACE* ASM_MODEL::get_cap() {
    return read([](ASM_MODEL_STATE& m) { return m.cap; });
}
CDB_CHIP_DB_ENTRY* ASM_MODEL::get_chip() {
    return read([](ASM_MODEL_STATE& m) { return m.chip; });
}
DEV_FAMILY_ENUM ASM_MODEL::get_base_family() {
    return read([](ASM_MODEL_STATE& m) { return m.base_family; });
}
DEV_FAMILY_ENUM ASM_MODEL::get_user_family() {
    return read([](ASM_MODEL_STATE& m) { return m.user_family; });
}
const DEV_FAMILY_MANAGER* ASM_MODEL::get_dev_family_manager() {
    return read([](ASM_MODEL_STATE& m) -> const DEV_FAMILY_MANAGER* {
        return m.family_manager ? &*m.family_manager : nullptr;
    });
}
const DEV_PART_MANAGER* ASM_MODEL::get_dev_part_manager() {
    return read([](ASM_MODEL_STATE& m) -> const DEV_PART_MANAGER* {
        return m.part_manager ? &*m.part_manager : nullptr;
    });
}
const void* ASM_MODEL::get_asm_options() {
    return read([](ASM_MODEL_STATE& m) { return m.options; });
}
ASMCC_NETLIST_FAQ* ASM_MODEL::get_netlist_faq() {
    return read([](ASM_MODEL_STATE& m) { return m.faq.get(); });
}

// Returns a copy, so the caller can walk it while other threads go on registering.
std::vector<std::string> ASM_MODEL::get_registration_log() {
    return read([](ASM_MODEL_STATE& m) { return m.log; });
}

// Returns the record to its initial values without going through update, so the reset leaves no
// log entry and the log ends up empty.
void ASM_MODEL::reset() {
    // These locals come before the lock guard because destruction runs in reverse order: the mutex
    // is released first, and only then are the FAQ and the options owner destroyed.
    std::shared_ptr<void> options;
    std::unique_ptr<ASMCC_NETLIST_FAQ> faq;
    ASM_MODEL_STATE& m = model();
    std::lock_guard<std::mutex> lock(m.mutex);
    options = std::move(m.options_owner);
    faq = std::move(m.faq);
    m.options = nullptr;
    m.cmp = nullptr;
    m.project_path.reset();
    m.cap = nullptr;
    m.chip = nullptr;
    m.base_family = DEV_FAMILY_INVALID;
    m.user_family = DEV_FAMILY_INVALID;
    m.family_manager.reset();
    m.part_manager.reset();
    m.log.clear();
}

// Routes each setting to a byte space by the top bits of its address and then sets or clears one
// bit there. Address 0xA000000A goes to cff with index 10, which is byte 1, mask 0x04. Settings
// that match no space are skipped without a report.
void ASM_BITFIELD::silent_set_bits(const std::vector<DB_BIT_SETTING>& settings) {
    for (const DB_BIT_SETTING& setting : settings) {
        const auto address = static_cast<uint32_t>(setting.address);
        std::vector<uint8_t>* space = nullptr;
        uint32_t index = 0;
        if ((address & 0x80000000u) == 0) {
            space = &m_image->cram;
            index = address;
        } else if ((address & 0xC0000000u) == 0xC0000000u) {
            // This test has to precede the others: 0xE0000000, for example, would also pass the
            // cff test.
            continue;
        } else if ((address & 0xA0000000u) == 0xA0000000u) {
            space = &m_image->cff;
            index = address & 0x5FFFFFFFu;
        } else if ((address & 0x90000000u) == 0x90000000u) {
            // The order of the branches decides overlaps. 0x98000000 passes this test and the
            // option_bits one, and lands here with index 0x08000000; 0xB0000000 has already gone
            // to cff.
            space = &m_image->unvm;
            index = address & 0x6FFFFFFFu;
        } else if ((address & 0x88000000u) == 0x88000000u) {
            space = &m_image->option_bits;
            index = address & 0x77FFFFFFu;
        } else {
            continue;
        }
        // The spaces are not grown, so a setting beyond the end is dropped, and an empty space
        // takes none.
        if (index / 8 >= space->size())
            continue;
        uint8_t& byte = (*space)[index / 8];
        // Bits count from the low end of each byte.
        const auto mask = static_cast<uint8_t>(1u << (index % 8));
        byte = setting.bit != 0 ? static_cast<uint8_t>(byte | mask) : static_cast<uint8_t>(byte & ~mask);
    }
}

namespace {

template <int KIND>
const HDB_DERIVED_OPTION<KIND>* section_option(const HDB_NAMESPACE* section, const HDB_CHIP* chip,
                                               ACF_VARIABLE_TYPE_ENUM variable) {
    // An option found on the chip wins, and the section is asked only when the chip is null or has
    // none. With neither, the result is null and the callers fall back to their default.
    if (chip != nullptr)
        if (const auto* option = HDB_DERIVED_OPTION<KIND>::get_single_option(chip, variable, false))
            return option;
    return section != nullptr ? HDB_DERIVED_OPTION<KIND>::get_single_option(section, variable, true)
                              : nullptr;
}

}  // namespace

bool asmcc_get_bool_option(const HDB_NAMESPACE* section, const HDB_CHIP* chip,
                           ACF_VARIABLE_TYPE_ENUM variable, bool default_value) {
    const auto* option = section_option<1>(section, chip, variable);
    // The default stands in for an absent option, not for a false one: a stored false is returned
    // even when the default is true.
    return option != nullptr ? option->get_value() : default_value;
}

std::string asmcc_get_string_option(const HDB_NAMESPACE* section, const HDB_CHIP* chip,
                                    ACF_VARIABLE_TYPE_ENUM variable, const std::string& default_value) {
    const auto* option = section_option<2>(section, chip, variable);
    return option != nullptr ? option->get_value() : default_value;
}
