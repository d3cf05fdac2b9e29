/*
 * Keeps one set of design entries per namespace in a process-wide map and saves or loads the chip
 * entry as a versioned binary file. Ownership runs downwards: the map owns each CDB_DB_ENTRIES,
 * which deletes its chip entry, which deletes its atom netlist. One mutex guards the map alone,
 * not the entries handed out from it. The model handler's reader and writer share an untagged
 * field sequence, so a change to one needs the same change in the other and, for added fields, a
 * version check in the reader.
 */
#include "store_cdb_mgr.h"

#include <map>
#include <mutex>

#include "core_msg.h"
#include "devstore_dygr.h"
#include "store_cdb_re_internal.h"

// ---- tile settings ---------------------------------------------------------------------------------

void CDB_PWR_TILE_SETTING_INFO::init(size_t num_tiles, CDB_PWR_TILE_SETTING_ENUM setting) {
    // One setting per tile, plus two bit masks of 32 tiles per word, rounded up: 33 tiles need (33
    // + 31) / 32 = 2 words. Any forced setting is dropped.
    m_tile_settings.assign(num_tiles, setting);
    m_used.assign((num_tiles + 31) / 32, 0);
    m_constrained.assign((num_tiles + 31) / 32, 0);
    m_forced = -1;
}

void CDB_PWR_TILE_SETTING_INFO::set_setting(size_t tile, CDB_PWR_TILE_SETTING_ENUM setting) {
    // While a setting is forced (anything but -1), per-tile changes are ignored without a report.
    if (m_forced != -1)
        return;
    // Setting a constrained tile to the value it already has is accepted; only a different value
    // is reported. A tile beyond the table makes at() throw.
    if (is_constrained(tile) && m_tile_settings.at(tile) != setting)
        MSG_INTERNAL_ERROR::report("Can't change the setting of a constrained tile", "CDB", __FILE__,
                                   __LINE__);
    m_tile_settings.at(tile) = setting;
}

// A setting of -1 marks a tile not yet decided. A forced setting stands for all tiles, so the
// table is not looked at; an empty table counts as valid.
bool CDB_PWR_TILE_SETTING_INFO::are_all_tiles_valid() const {
    if (m_forced != -1)
        return true;
    for (CDB_PWR_TILE_SETTING_ENUM setting : m_tile_settings)
        if (setting == -1)
            return false;
    return true;
}

// Sets bit i, growing the mask with zero words when it is too short. Tile 37 lands in word 1, bit
// 5.
void CDB_PWR_TILE_SETTING_INFO::set(std::vector<uint32_t>& bits, size_t i) {
    if (i / 32 >= bits.size())
        bits.resize(i / 32 + 1, 0);
    bits[i / 32] |= 1u << (i % 32);
}

// ---- chip entries ----------------------------------------------------------------------------------

CDB_CHIP_DB_ENTRY::CDB_CHIP_DB_ENTRY(int) {}

// m_routing still points at the netlist here and is destroyed after this body. That order works
// because the routing's destructor only gives away its element table and never follows the
// pointer.
CDB_CHIP_DB_ENTRY::~CDB_CHIP_DB_ENTRY() {
    delete m_netlist;
}

void CDB_CHIP_DB_ENTRY::set_atom_netlist(CDB_ATOM_NETLIST* netlist) {
    m_netlist = netlist;
    // With a traversal other than LOCAL, the routing finds an atom by scanning every node of the
    // hierarchy instead of asking the netlist's id index.
    m_routing.attach_atom_netlist(netlist, CDB_TRAVERSE::FLATTEN);
}

// Moves the global atom id counter past the highest id in the netlist, so that new atoms can't
// repeat one. With highest id 120, a counter at 100 becomes 121 and one at 500 stays. The netlist
// itself is not changed.
void CDB_CHIP_DB_ENTRY::reset_netlist_and_next_id() {
    if (m_netlist == nullptr)
        return;
    CDB_ATOM_ID highest = 0;
    bool any = false;
    for (const CDB_ATOM_NODE* atom : m_netlist->cnodes(CDB_TRAVERSE::EVERY_NODE)) {
        highest = std::max(highest, atom->get_id());
        any = true;
    }
    // Without the any flag, an empty netlist would look like one whose highest id is 0.
    if (any && CDB_ATOM_NODE::s_next_id <= highest)
        CDB_ATOM_NODE::s_next_id = highest + 1;
}

void CDB_CHIP_DB_ENTRY::set_chip(HDB_CHIP* chip) {
    m_chip = chip;
    // A null chip clears the pointer but keeps the last known name.
    if (chip != nullptr)
        m_chip_name = chip->get_name();
}

void CDB_CHIP_DB_ENTRY::init_pwr_tile_setting_info_if_needed(size_t num_tiles) {
    // Only an empty table is initialised, so calling again doesn't wipe settings already made.
    if (m_tiles.empty())
        m_tiles.init(num_tiles);
}

// A missing device, die or dygr record counts as 0 tiles.
void CDB_CHIP_DB_ENTRY::init_pwr_tile_setting_info_if_needed(const DEV_DEVICE* device) {
    const DEV_DIE_INFO* die = device != nullptr ? device->get_die_info() : nullptr;
    const DYGR_DIE_INFO* dygr = die != nullptr ? die->get_dygr_die_info() : nullptr;
    init_pwr_tile_setting_info_if_needed(dygr != nullptr ? dygr->get_num_tiles() : 0);
}

CDB_DB_ENTRIES::~CDB_DB_ENTRIES() {
    delete m_chip;
}

// ---- the registry ----------------------------------------------------------------------------------

namespace {

struct REGISTRY {
    std::mutex mutex;
    std::map<const HDB_NAMESPACE*, CDB_DB_ENTRIES*> entries;
};

REGISTRY& registry() {
    // Built on first use, so code running during static initialisation elsewhere can already use
    // it.
    static REGISTRY r;
    return r;
}

}  // namespace

CDB_DB_ENTRIES* CDB_CMP_ENTRY::get_db_entries(const HDB_NAMESPACE* ns) {
    return get_db_entries_no_update(ns);
}

// Returns null for an unknown namespace; find, unlike operator[], adds no slot. The pointer stays
// owned by the registry and dangles once the namespace is set anew or everything is freed.
CDB_DB_ENTRIES* CDB_CMP_ENTRY::get_db_entries_no_update(const HDB_NAMESPACE* ns) {
    std::lock_guard<std::mutex> lock(registry().mutex);
    auto it = registry().entries.find(ns);
    return it != registry().entries.end() ? it->second : nullptr;
}

// Takes ownership of entries and deletes what the namespace held before. Passing the pointer
// already held deletes nothing; passing null removes the namespace.
void CDB_CMP_ENTRY::set_db_entries(const HDB_NAMESPACE* ns, CDB_DB_ENTRIES* entries) {
    CDB_DB_ENTRIES* previous = nullptr;
    {
        std::lock_guard<std::mutex> lock(registry().mutex);
        CDB_DB_ENTRIES*& slot = registry().entries[ns];
        if (slot != entries)
            previous = slot;
        slot = entries;
        if (entries == nullptr)
            registry().entries.erase(ns);
    }
    // Deleted after the lock is released: the mutex is not recursive, so a destructor that came
    // back to the registry would deadlock.
    delete previous;
}

CDB_CHIP_DB_ENTRY* CDB_CMP_ENTRY::get_chip_db_entry(const HDB_NAMESPACE* ns) {
    CDB_DB_ENTRIES* entries = get_db_entries(ns);
    return entries != nullptr ? entries->get_chip_db_entry() : nullptr;
}

void CDB_CMP_ENTRY::free_all_db_entries() {
    std::map<const HDB_NAMESPACE*, CDB_DB_ENTRIES*> all;
    {
        std::lock_guard<std::mutex> lock(registry().mutex);
        // The map is emptied under the lock and its entries are deleted outside it, for the same
        // reason as in set_db_entries.
        all.swap(registry().entries);
    }
    for (auto& [ns, entries] : all)
        delete entries;
}

// ---- the chip model --------------------------------------------------------------------------------

const std::string CDB_CHIP_KDB_MODEL::s_model_type_string = "chip";

CDB_CHIP_KDB_MODEL::CDB_CHIP_KDB_MODEL(const KDB_PATH& path, std::unique_ptr<CDB_CHIP_DB_ENTRY> chip)
    : KDB_MODEL(path, s_model_type_string),
      m_chip(chip != nullptr ? std::move(chip) : std::make_unique<CDB_CHIP_DB_ENTRY>()) {}

CDB_CHIP_KDB_MODEL::~CDB_CHIP_KDB_MODEL() = default;

namespace {

using namespace CDB_BINARY_IO;

constexpr char k_chip_magic[8] = {'K', 'V', 'C', 'H', 'I', 'P', 0, 0};

}  // namespace

std::string CDB_CHIP_MODEL_HANDLER::name_of_handled_type() const {
    return CDB_CHIP_KDB_MODEL::s_model_type_string;
}
std::string CDB_CHIP_MODEL_HANDLER::get_type_extension() const {
    return "kchp";
}

KDB_MODEL* CDB_CHIP_MODEL_HANDLER::create_new_model(const KDB_PATH& path) const {
    return new CDB_CHIP_KDB_MODEL(path);
}

// Returns null when the file doesn't exist; otherwise the caller gets a new model. The entry is
// held by a unique_ptr until then, so an exception during reading doesn't leak it.
KDB_MODEL* CDB_CHIP_MODEL_HANDLER::read_model_from_file(const KDB_PATH& path, const KDB_FILE& file) const {
    if (!file.exists())
        return nullptr;
    auto chip = std::make_unique<CDB_CHIP_DB_ENTRY>();
    read_model_file(file.fullpath(), k_chip_magic, CDB_CHIP_MODEL_FORMAT_VERSION, [&](READER& r, uint32_t v) {
        CDB_CHIP_DB_ENTRY& c = *chip;
        c.m_base_family = static_cast<DEV_FAMILY_ENUM>(r.get<int32_t>());
        c.m_user_family = static_cast<DEV_FAMILY_ENUM>(r.get<int32_t>());
        c.m_internal_family = static_cast<DEV_FAMILY_ENUM>(r.get<int32_t>());
        c.m_part = static_cast<DEV_PART_ENUM>(r.get<int32_t>());
        c.m_part_for_timing = static_cast<DEV_PART_ENUM>(r.get<int32_t>());
        c.m_device_name = r.get_string();
        c.m_chip_name = r.get_string();
        // Bits from lowest: 1, 2, 4, 8. A value of 10 means netlist good and fit finished.
        uint8_t flags = r.get<uint8_t>();
        c.m_initialized_by_mpp = (flags & 1) != 0;
        c.m_netlist_good = (flags & 2) != 0;
        c.m_fit_successful = (flags & 4) != 0;
        c.m_fit_finished = (flags & 8) != 0;
        c.m_voltages = r.get_vector<CDB_POWER_SUPPLY_VOLTAGE>();
        for (const CDB_RE_PRESSLACK& s : r.get_vector<CDB_RE_PRESSLACK>())
            c.m_slacks.add(s);
        std::vector<int32_t> settings = r.get_vector<int32_t>();
        for (int32_t s : settings)
            c.m_tiles.m_tile_settings.push_back(static_cast<CDB_PWR_TILE_SETTING_ENUM>(s));
        c.m_tiles.m_used = r.get_vector<uint32_t>();
        c.m_tiles.m_constrained = r.get_vector<uint32_t>();
        c.m_tiles.m_forced = r.get<int32_t>();
        for (int node : r.get_vector<int32_t>())
            c.m_hard_nodes.insert(node);
        c.m_config = r.get<CDB_CONFIGURATION_SETTINGS>();
        // Attaches no netlist: port lookups on the loaded routing return null until
        // set_atom_netlist is called.
        CDB_RE_IO::read_routing(r, c.m_routing);
        // The number of networks is not stored, so resizing m_networks would shift every field
        // after it.
        for (auto& network : c.m_networks) {
            std::unique_ptr<KGL::FOREST<int, int>> read = CDB_RE_IO::read_network(r);
            network = read != nullptr ? std::move(*read) : KGL::FOREST<int, int>();
        }
        // Later fields sit at the end behind version checks: a version 1 file stops after the
        // networks, and its entry keeps the defaults for the rest.
        if (v >= 2) {  // the migration targets
            const uint32_t targeted = r.get<uint32_t>();
            for (uint32_t i = 0; i < targeted; ++i)
                c.m_mig_targeted.insert(r.get_string());
            c.m_mig_sameframe = r.get<uint8_t>() != 0;
        }
        if (v >= 3) {  // the I/O bank and package pin voltages
            const uint32_t banks = r.get<uint32_t>();
            for (uint32_t i = 0; i < banks; ++i) {
                const int32_t bank = r.get<int32_t>();
                c.m_iobank_voltages[bank] = static_cast<DEV_VOLTAGE_ENUM>(r.get<int32_t>());
            }
            const uint32_t pins = r.get<uint32_t>();
            for (uint32_t i = 0; i < pins; ++i) {
                const int32_t pin = r.get<int32_t>();
                c.m_pin_voltages[pin] = r.get<int32_t>();
            }
        }
    });
    return new CDB_CHIP_KDB_MODEL(path, std::move(chip));
}

// Returns false for a null model, another model type or a model without a chip entry. The netlist
// and the HDB_CHIP pointer are not saved.
bool CDB_CHIP_MODEL_HANDLER::write_model_to_file(KDB_MODEL* model, const KDB_FILE& file, bool) const {
    auto* chip_model = dynamic_cast<CDB_CHIP_KDB_MODEL*>(model);
    if (chip_model == nullptr || chip_model->get_chip_db() == nullptr)
        return false;
    const CDB_CHIP_DB_ENTRY& c = *chip_model->get_chip_db();
    write_model_file(file.fullpath(), k_chip_magic, CDB_CHIP_MODEL_FORMAT_VERSION, [&](WRITER& w) {
        w.put<int32_t>(c.m_base_family);
        w.put<int32_t>(c.m_user_family);
        w.put<int32_t>(c.m_internal_family);
        w.put<int32_t>(c.m_part);
        w.put<int32_t>(c.m_part_for_timing);
        w.put_string(c.m_device_name);
        w.put_string(c.m_chip_name);
        w.put<uint8_t>(static_cast<uint8_t>((c.m_initialized_by_mpp ? 1 : 0) | (c.m_netlist_good ? 2 : 0) |
                                            (c.m_fit_successful ? 4 : 0) | (c.m_fit_finished ? 8 : 0)));
        w.put_vector(c.m_voltages);
        w.put_vector(std::vector<CDB_RE_PRESSLACK>(c.m_slacks.begin(), c.m_slacks.end()));
        // Enums are widened to int32_t to match the element type the reader asks for.
        w.put_vector(
            std::vector<int32_t>(c.m_tiles.m_tile_settings.begin(), c.m_tiles.m_tile_settings.end()));
        w.put_vector(c.m_tiles.m_used);
        w.put_vector(c.m_tiles.m_constrained);
        w.put<int32_t>(c.m_tiles.m_forced);
        w.put_vector(std::vector<int32_t>(c.m_hard_nodes.begin(), c.m_hard_nodes.end()));
        w.put(c.m_config);
        CDB_RE_IO::write_routing(w, c.m_routing);
        for (const auto& network : c.m_networks)
            CDB_RE_IO::write_network(w, &network);
        w.put<uint32_t>(static_cast<uint32_t>(c.m_mig_targeted.size()));
        for (const std::string& name : c.m_mig_targeted)
            w.put_string(name);
        w.put<uint8_t>(c.m_mig_sameframe ? 1 : 0);
        w.put<uint32_t>(static_cast<uint32_t>(c.m_iobank_voltages.size()));
        for (const auto& [bank, voltage] : c.m_iobank_voltages) {
            w.put<int32_t>(bank);
            w.put<int32_t>(voltage);
        }
        w.put<uint32_t>(static_cast<uint32_t>(c.m_pin_voltages.size()));
        for (const auto& [pin, voltage] : c.m_pin_voltages) {
            w.put<int32_t>(pin);
            w.put<int32_t>(voltage);
        }
    });
    return true;
}
