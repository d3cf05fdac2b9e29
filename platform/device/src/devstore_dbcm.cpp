/*
 * Builds and holds the configuration-bit model of devices. A manager owns chips; a new chip is
 * filled from the device model file and then from the data file of its die, which is checked
 * completely in a scratch device before anything of it is applied. A model on disk keeps settings
 * and part numbers, and its manager is rebuilt from those parts when it is first asked for. The
 * current manager, the bundle and the powerdown database are process-wide and sit in one struct
 * behind one mutex.
 */
#include "devstore_dbcm.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string_view>

#include "core_fio.h"
#include "core_msg.h"
#include "devstore_catalogue.h"
#include "devstore_dmgr.h"
#include "devstore_dstr.h"

namespace {

// Version 2 adds the chip parts of a DBCM_MODEL after the settings.
constexpr unsigned k_dbcm_format = 2;

// One mutex guards all of these members, and it is not recursive. The constructor and the
// destructor of DBCM_DB_MANAGER both lock it, so a manager must be made and destroyed while the
// calling code does not hold it.
struct DBCM_PROCESS_OBJECTS {
    std::mutex mutex;
    std::set<const DBCM_DB_MANAGER*> alive;  // before the managers: they leave it when they go
    // Not owning: it points at a manager held in created or named, or at one handed to
    // set_instance_for_khd.
    DBCM_DB_MANAGER* manager = nullptr;
    std::unique_ptr<DBCM_DB_MANAGER> created;             // the manager get_or_create_instance made
    std::vector<std::unique_ptr<DBCM_DB_MANAGER>> named;  // the managers create_instance made
    std::unique_ptr<DBCM_BUNDLE> bundle;
    std::unique_ptr<DBCM_POWERDOWN_DB> powerdown;
};

// The local static is built on the first call, so a manager made while other sources run their
// static initialisers still finds it ready.
DBCM_PROCESS_OBJECTS& dbcm_process_objects() {
    static DBCM_PROCESS_OBJECTS objects;
    return objects;
}

}  // namespace

// ---- manager and chips ----

namespace {
// Switches for tests. They are looked at before anything else, so get_or_create_instance and
// read_or_create_chip return null even when a current manager or a matching chip exists.
struct DBCM_REFUSALS {
    bool manager = false;
    bool chip = false;
};
DBCM_REFUSALS& dbcm_refusals() {
    static DBCM_REFUSALS refusals;
    return refusals;
}
}  // namespace

void DBCM_DB_MANAGER::refuse_for_test(bool manager, bool chip) {
    dbcm_refusals() = {manager, chip};
}

// Registers the address for is_alive. Construction alone does not make the manager current;
// create_instance, get_or_create_instance and set_instance_for_khd do that.
DBCM_DB_MANAGER::DBCM_DB_MANAGER(std::string name) : m_name(std::move(name)) {
    DBCM_PROCESS_OBJECTS& objects = dbcm_process_objects();
    std::lock_guard<std::mutex> lock(objects.mutex);
    objects.alive.insert(this);
}

// Detaches from the model first and from the process objects second. When the current manager
// goes, none is current afterwards; there is no fall-back to an earlier one.
DBCM_DB_MANAGER::~DBCM_DB_MANAGER() {
    if (m_model != nullptr) {
        // The model keeps the chips to build its next manager with.
        m_model->m_stored_parts = m_model->get_chip_parts();
        // Cleared only after the parts were taken: get_chip_parts reads the live chips while the
        // model counts its manager as built, and would return the old stored list once the flag is
        // false.
        m_model->m_manager = nullptr;
        m_model->m_manager_built = false;
    }
    DBCM_PROCESS_OBJECTS& objects = dbcm_process_objects();
    std::lock_guard<std::mutex> lock(objects.mutex);
    if (objects.manager == this)
        objects.manager = nullptr;
    objects.alive.erase(this);
}

// Compares addresses and does not look into the object, so it may be asked about a pointer whose
// manager is already gone.
bool DBCM_DB_MANAGER::is_alive(const DBCM_DB_MANAGER* manager) {
    DBCM_PROCESS_OBJECTS& objects = dbcm_process_objects();
    std::lock_guard<std::mutex> lock(objects.mutex);
    return objects.alive.count(manager) != 0;
}

// The manager is made before the lock is taken because its constructor locks the same mutex. It
// becomes the current one; managers named earlier stay in the list, so making another does not
// destroy them.
DBCM_DB_MANAGER* DBCM_DB_MANAGER::create_instance(const std::string& name) {
    auto manager = std::make_unique<DBCM_DB_MANAGER>(name);
    DBCM_PROCESS_OBJECTS& objects = dbcm_process_objects();
    std::lock_guard<std::mutex> lock(objects.mutex);
    objects.named.push_back(std::move(manager));
    objects.manager = objects.named.back().get();
    return objects.manager;
}

namespace {

// Copies a block's attributes and then its children, depth first and in file order. The category
// number is cast unchanged, and DBCM_ATTRIBUTE::iterator later tests its bits against a mask.
void add_block_data(DBCM_BLOCK& block, const UDM_CHIP_BLOCK_DATA& data) {
    for (const UDM_CHIP_BLOCK_DATA::ATTRIBUTE& a : data.attributes)
        block.add_attribute(a.name, static_cast<DBCM_ATTRIBUTE::CATEGORY>(a.category), a.bits);
    for (const UDM_CHIP_BLOCK_DATA& child : data.children)
        add_block_data(*block.add_child(child.name), child);
}

// The configuration-bit blocks and instances the part's device model file gives its chips.
void add_device_chip_data(DBCM_CHIP& chip) {
    const DEV_PART_INFO* part = dev_catalogue().find_part(chip.get_part_enum());
    const DEV_DEVICE_INFO* device = part != nullptr ? dev_catalogue().find_device(part->device) : nullptr;
    // A part or device the catalogue does not know leaves the chip without model data; this is not
    // treated as an error.
    if (device == nullptr)
        return;
    // Stays empty when the device has no model file, so the two loops below then add nothing.
    UDM_DEVICE_MODEL_DATA data;
    try {
        data = udm_read_device_model(dev_data_directory(), *device, dev_catalogue());
    } catch (const DEV_DATA_ERROR& e) {
        MSG_INTERNAL_ERROR::report_varg("DEV", __FILE__, __LINE__, "Device data file %s", e.what());
    }
    DBCM_CHIP_IMPL* impl = chip.get_impl();
    for (const UDM_CHIP_BLOCK_DATA& block : data.blocks)
        add_block_data(*impl->add_block(block.name), block);
    // add_instance returns the existing instance for a uid it has seen, so several parameters of
    // one uid gather on a single instance.
    for (const auto& [uid, parameter, value] : data.parameters)
        impl->add_instance(uid)->set_symbol(dbcm_symbol(parameter), dbcm_symbol(value));
}

}  // namespace

// Always appends a new chip, even when the manager has one of that part; read_or_create_chip is
// the call that reuses. An invalid part gives null and adds nothing.
DBCM_CHIP* DBCM_DB_MANAGER::create_chip(DEV_PART_ENUM part) {
    if (!dstr_is_valid_dev_part_enum(part))
        return nullptr;
    m_chips.push_back(std::make_unique<DBCM_CHIP>(part));
    add_device_chip_data(*m_chips.back());
    const std::string data_file = DBCM_DEVICE::data_file_path(part);
    // The data file is optional. A malformed one does not stop the chip from being made:
    // read_data_file then returns before it changes the device's data or the implementation, and
    // keeps the reason in m_data_error.
    if (!data_file.empty() && std::filesystem::exists(data_file))
        m_chips.back()->get_device()->read_data_file(data_file, m_chips.back()->get_impl());
    // Has to come last, because read_data_file is the step that adds these settings to the
    // implementation.
    m_chips.back()->take_data_rpi_settings();
    return m_chips.back().get();
}

// The earliest chip of the part wins, since the list is searched in creation order. An invalid
// part ends as null through create_chip.
DBCM_CHIP* DBCM_DB_MANAGER::read_or_create_chip(DEV_PART_ENUM part) {
    if (dbcm_refusals().chip)
        return nullptr;
    for (const auto& chip : m_chips)
        if (chip->get_part_enum() == part)
            return chip.get();
    return create_chip(part);
}

DBCM_CHIP* DBCM_DB_MANAGER::get_chip(size_t index) const {
    return index < m_chips.size() ? m_chips[index].get() : nullptr;
}

DBCM_DB_MANAGER* DBCM_DB_MANAGER::get_instance() {
    DBCM_PROCESS_OBJECTS& objects = dbcm_process_objects();
    std::lock_guard<std::mutex> lock(objects.mutex);
    return objects.manager;
}

// The caller keeps ownership, as the pointer enters neither created nor named. Null leaves the
// process without a current manager.
void DBCM_DB_MANAGER::set_instance_for_khd(DBCM_DB_MANAGER* manager) {
    DBCM_PROCESS_OBJECTS& objects = dbcm_process_objects();
    std::lock_guard<std::mutex> lock(objects.mutex);
    objects.manager = manager;
}

// An existing current manager is returned as it is, whatever its chips. Otherwise a new one is
// made, with a chip for the current device's part, or with no chip when there is no current
// device.
DBCM_DB_MANAGER* DBCM_DB_MANAGER::get_or_create_instance() {
    if (dbcm_refusals().manager)
        return nullptr;
    if (DBCM_DB_MANAGER* current = get_instance())
        return current;
    // Built and filled outside the lock: the constructor takes the mutex itself, and create_chip
    // reads files.
    auto manager = std::make_unique<DBCM_DB_MANAGER>("asm");
    if (const DEV_DEVICE* device = DMGR_UTILITY::get_current_device())
        manager->create_chip(device->get_basic_info()->get_part_enum());
    DBCM_PROCESS_OBJECTS& objects = dbcm_process_objects();
    // Declared before the lock so that it is destroyed after the lock is released. The old
    // manager's destructor takes the same mutex and would deadlock under it. There is an old one
    // when, for example, set_instance_for_khd cleared the current pointer while created still
    // owned its manager.
    std::unique_ptr<DBCM_DB_MANAGER> previous;
    std::lock_guard<std::mutex> lock(objects.mutex);
    previous = std::move(objects.created);
    objects.created = std::move(manager);
    objects.manager = objects.created.get();
    return objects.manager;
}

// ---- chips: virtual sections and regions ----

void DBCM_VSECTIONS::add(const std::string& name, int first, int second, std::string bytes, bool flag) {
    m_sections.push_back({name, first, second, std::move(bytes), flag});
}

// Searches from the back, because add keeps sections of equal name side by side and the latest one
// counts.
const DBCM_VSECTION* DBCM_VSECTIONS::find_last(const std::string& name) const {
    for (auto it = m_sections.rbegin(); it != m_sections.rend(); ++it)
        if (it->name == name)
            return &*it;
    return nullptr;
}

// Made on the first call; later calls return the same object with the sections added so far.
DBCM_VSECTIONS* DBCM_CHIP::create_vsections() {
    if (m_vsections == nullptr)
        m_vsections = std::make_unique<DBCM_VSECTIONS>();
    return m_vsections.get();
}

const DBCM_REGIONS* DBCM_CHIP::get_regions(int kind) const {
    auto it = m_regions.find(kind);
    return it == m_regions.end() ? nullptr : &it->second;
}

// A kind not seen before gets an empty region set, and a known kind returns its existing one.
// get_regions does not insert, so it can tell a kind that was never created by returning null.
DBCM_REGIONS* DBCM_CHIP::create_regions(int kind) {
    return &m_regions[kind];
}

// A region is a pair of mask name and fresh flag. An index outside the list gives an empty name
// here and false from is_region_fresh.
std::string DBCM_REGIONS::get_mask_name(int index) const {
    return index >= 0 && index < get_region_count() ? m_regions[static_cast<size_t>(index)].first
                                                    : std::string();
}

bool DBCM_REGIONS::is_region_fresh(int index) const {
    return index >= 0 && index < get_region_count() && m_regions[static_cast<size_t>(index)].second;
}

// ---- device and its tree ----

void DBCM_DEVICE::set_block_types(std::vector<std::string> names) {
    m_block_types = std::move(names);
    // The old nodes go together with the old types. Each type then gets one default node directly
    // under the root: la_lab gets la_lab_0 as both its symbol and its path.
    m_tree.clear();
    for (const std::string& type : m_block_types)
        m_tree.add_node(DBCM_TREE::ROOT, type, type + "_0", type + "_0");
}

// Returns a copy, so the caller may add nodes while walking the list. As in the other accessors of
// the tree, a number outside the table, including the -1 used for no node, gives an empty result.
std::vector<DBCM_TREE::NODE> DBCM_TREE::get_children(NODE node) const {
    return node >= 0 && static_cast<size_t>(node) < m_nodes.size()
               ? m_nodes[static_cast<size_t>(node)].children
               : std::vector<NODE>();
}

KSYM DBCM_TREE::get_type(NODE node) const {
    return node >= 0 && static_cast<size_t>(node) < m_nodes.size() ? m_nodes[static_cast<size_t>(node)].type
                                                                   : KSYM();
}

KSYM DBCM_TREE::get_symbol(NODE node) const {
    return node >= 0 && static_cast<size_t>(node) < m_nodes.size() ? m_nodes[static_cast<size_t>(node)].symbol
                                                                   : KSYM();
}

std::string DBCM_TREE::get_path(NODE node) const {
    return node >= 0 && static_cast<size_t>(node) < m_nodes.size() ? m_nodes[static_cast<size_t>(node)].path
                                                                   : std::string();
}

// A node's number is its position, so with the root at 0 the first node added after clear is 1.
// The parent must already exist; the data file reader checks this before it calls.
DBCM_TREE::NODE DBCM_TREE::add_node(NODE parent, const std::string& type, const std::string& symbol,
                                    const std::string& path) {
    const NODE node = static_cast<NODE>(m_nodes.size());
    m_nodes.push_back({dbcm_symbol(type), dbcm_symbol(symbol), path, {}});
    m_nodes[static_cast<size_t>(parent)].children.push_back(node);
    return node;
}

void DBCM_TREE::clear() {
    // Leaves one empty entry, the root, because add_node needs a parent to attach to.
    m_nodes.assign(1, ENTRY{});
}

// ---- the device's configuration-bit data file ----

namespace {

// 64 times 2^20, which is 67,108,864 bytes. The size is compared before memory for the text is
// taken.
constexpr std::uintmax_t k_dbcm_max_file_bytes = 64u << 20;
constexpr int k_dbcm_max_json_depth = 16;
// 1,048,576. The limit holds for each section, for each list of names and for the length of each
// bits text, not for the file as a whole.
constexpr size_t k_dbcm_max_entries = 1u << 20;
constexpr int k_dbcm_max_nesting = 64;  // tree and instance depth

// Whether a value of the JSON text lies inside more than `limit` containers (a member's key counts as a
// value at its object's depth). The text is sound JSON.
bool json_nesting_exceeds(const std::string& text, int limit) {
    // Counts the containers open at each value. With a limit of 1, the inner bracket of [[5]] is
    // met with one container open and passes; the 5 is then met with two open, and the answer is
    // true.
    int open = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (c) {
            case ' ':
            case '\t':
            case '\n':
            case '\r':
            case ',':
            case ':':
                continue;
            case '}':
            case ']':
                --open;
                continue;
            default:
                break;
        }
        // Tested before the count goes up, so a container is judged by the depth it sits at. An
        // empty container exactly at the limit therefore passes, while a value inside it would
        // not.
        if (open > limit)
            return true;
        if (c == '{' || c == '[') {
            ++open;
        } else if (c == '"') {
            // Runs to the closing quote so that brackets and commas inside a string are not
            // counted. A backslash also skips the character after it, so an escaped quote does not
            // end the string.
            for (++i; i < text.size() && text[i] != '"'; ++i)
                if (text[i] == '\\')
                    ++i;
        } else {
            // A number or literal: up to the next separator.
            while (i + 1 < text.size() &&
                   std::string_view(" \t\n\r,:]}").find(text[i + 1]) == std::string_view::npos)
                ++i;
        }
    }
    return false;
}

}  // namespace

// Reads a data file into a scratch device; the caller swaps it in when the whole file is sound.
struct DBCM_DATA_FILE_READER : DEV_SECTION_READER {
    // One entry of the "instances" section. The parent is an index into the same section, or -1 at
    // the top level, and an empty type means that the file gave none.
    struct INSTANCE {
        std::string name;
        int parent;
        std::string type;
        std::vector<std::pair<std::string, std::string>> attributes;
    };

    // The order of the checks matters: the size comes before the text is read into memory, and the
    // syntax before the nesting, because json_nesting_exceeds relies on well-formed JSON.
    nlohmann::json load() const {
        std::error_code ec;
        // The overload with an error code reports a missing file through ec instead of throwing
        // its own exception, so the caller gets a DEV_DATA_ERROR as for the other failures.
        const std::uintmax_t bytes = std::filesystem::file_size(file, ec);
        if (ec)
            throw DEV_DATA_ERROR(file + ": cannot be read");
        if (bytes > k_dbcm_max_file_bytes)
            throw DEV_DATA_ERROR(file + ": larger than " + std::to_string(k_dbcm_max_file_bytes) + " bytes");
        FIO_INPUT_FILE in(file);
        std::string text(static_cast<size_t>(bytes), '\0');
        // A read that ends early, as when the file shrank after its size was taken, fails the
        // stream and counts as unreadable. An empty file gets past this point and is refused by
        // the parser.
        if (!in.open() || !in.stream().read(text.data(), static_cast<std::streamsize>(text.size())))
            throw DEV_DATA_ERROR(file + ": cannot be read");
        // A parse without callback: the callback parser rescans a container's members at the end of each
        // member object, which is quadratic in the length of a section.
        nlohmann::json doc;
        try {
            doc = nlohmann::json::parse(text);
        } catch (const nlohmann::json::exception& e) {
            throw DEV_DATA_ERROR(file + ": not valid JSON: " + e.what());
        }
        if (json_nesting_exceeds(text, k_dbcm_max_json_depth))
            throw DEV_DATA_ERROR(file + ": nested deeper than " + std::to_string(k_dbcm_max_json_depth) +
                                 " levels");
        if (!doc.is_object())
            throw DEV_DATA_ERROR(file + ": expected an object");
        return doc;
    }

    // Adds the entry limit to list. A missing key gives list's shared empty array, so loops over
    // the result do nothing. Otherwise the reference points into doc, which must outlive it.
    const nlohmann::json& section(const nlohmann::json& doc, const char* key) const {
        const nlohmann::json& entries = list(doc, key);
        if (entries.size() > k_dbcm_max_entries)
            throw DEV_DATA_ERROR(file + ": \"" + key + "\" has more than " +
                                 std::to_string(k_dbcm_max_entries) + " entries");
        return entries;
    }

    // For members that must be present and not empty. Where an empty text is allowed, as for a
    // tree node's path, get is used directly.
    std::string text(const nlohmann::json& e, const char* key, const char* section_name, size_t i) const {
        std::string value = get<std::string>(e, key, section_name, i);
        if (value.empty())
            fail(section_name, i, std::string("\"") + key + "\" is empty");
        return value;
    }

    // A missing key gives an empty list. Empty strings inside the list are let through, so a
    // caller that cannot take them checks for itself, as the IHC ports do.
    std::vector<std::string> texts(const nlohmann::json& e, const char* key, const char* section_name,
                                   size_t i) const {
        std::vector<std::string> values =
            get_or<std::vector<std::string>>(e, key, std::vector<std::string>(), section_name, i);
        if (values.size() > k_dbcm_max_entries)
            fail(section_name, i, std::string("\"") + key + "\" is too long");
        return values;
    }

    // A missing key and -1 both mean no tree node. The count includes the root, so with 5 nodes
    // the numbers 0 to 4 are accepted.
    DBCM_TREE::NODE node(const nlohmann::json& e, const char* section_name, size_t i, size_t nodes) const {
        const int value = get_or<int>(e, "node", -1, section_name, i);
        if (value < -1 || (value >= 0 && static_cast<size_t>(value) >= nodes))
            fail(section_name, i, "\"node\" names no tree node");
        return value;
    }

    // The order of the sections matters: the tree is read first because later entries name its
    // nodes, and the intent instances before the ports that belong to them. The device must come
    // with its block types set, since node types are checked against them. An error may leave the
    // device half filled, so callers pass one they can throw away.
    void read(DBCM_DEVICE& device, std::vector<INSTANCE>& instances) const {
        const nlohmann::json doc = load();
        const std::set<std::string> types(device.m_block_types.begin(), device.m_block_types.end());

        // Nodes are numbered from 1 in file order; a parent comes before its children.
        const nlohmann::json& tree = section(doc, "tree");
        // A file with tree entries replaces the default nodes altogether; a file without them
        // keeps the ones set_block_types made.
        if (!tree.empty())
            device.m_tree.clear();
        // Holds the depth of each node by its number, starting with the root's 0, so its size is
        // also the number of nodes read, root included.
        std::vector<int> depth{0};
        for (size_t i = 0; i < tree.size(); ++i) {
            const nlohmann::json& e = tree[i];
            const int parent = get<int>(e, "parent", "tree", i);
            // Entry i becomes node i + 1, so a parent of at most i is the root or an earlier
            // entry: entry 0 can name only 0, and entry 2 can name 0, 1 or 2. This also rules out
            // cycles.
            if (parent < 0 || static_cast<size_t>(parent) > i)
                fail("tree", i, "\"parent\" must name the root or an earlier node");
            const std::string type = text(e, "type", "tree", i);
            if (types.count(type) == 0)
                fail("tree", i, type, "type is not in the block-type table");
            depth.push_back(depth[static_cast<size_t>(parent)] + 1);
            if (depth.back() > k_dbcm_max_nesting)
                fail("tree", i, "nested deeper than " + std::to_string(k_dbcm_max_nesting) + " levels");
            device.m_tree.add_node(parent, type, text(e, "symbol", "tree", i),
                                   get<std::string>(e, "path", "tree", i));
        }
        // Without tree entries depth holds just the root, so the default nodes are counted in:
        // seven block types make 1 + 7 = 8 nodes.
        const size_t nodes =
            depth.size() + (tree.empty() ? device.m_tree.get_children(DBCM_TREE::ROOT).size() : 0);

        const nlohmann::json& intents = section(doc, "intent_instances");
        for (size_t i = 0; i < intents.size(); ++i) {
            const nlohmann::json& e = intents[i];
            const std::string name = text(e, "name", "intent_instances", i);
            const KSYM symbol = dbcm_symbol(name);
            const std::array<int, 3> place{get<int>(e, "x", "intent_instances", i),
                                           get<int>(e, "y", "intent_instances", i),
                                           get<int>(e, "z", "intent_instances", i)};
            // Both indexes store the position the instance is about to take in m_intents, so they
            // are filled before it is appended. A failed emplace is what reveals a duplicate name
            // or place.
            if (!device.m_intent_by_name.emplace(symbol, device.m_intents.size()).second)
                fail("intent_instances", i, name, "named twice");
            if (!device.m_intent_by_place.emplace(place, device.m_intents.size()).second)
                fail("intent_instances", i, name, "a second intent instance at its place");
            device.m_intents.emplace_back(symbol, dbcm_symbol(text(e, "type", "intent_instances", i)),
                                          place[0], place[1], place[2],
                                          get_or<bool>(e, "flagged", false, "intent_instances", i));
            for (const std::string& attribute : texts(e, "valid_attributes", "intent_instances", i))
                device.m_intents.back().add_valid_attribute(dbcm_symbol(attribute));
            const DBCM_TREE::NODE at = node(e, "intent_instances", i, nodes);
            // An instance without a node is left out of the map, and get_instance_location turns
            // that into -1.
            if (at >= 0)
                device.m_intent_nodes[symbol] = at;
        }

        // Members are kept as symbols and are not matched against the intent instances, so a
        // sector may list a name that section does not have.
        const nlohmann::json& sectors = section(doc, "sectors");
        for (size_t i = 0; i < sectors.size(); ++i) {
            const nlohmann::json& e = sectors[i];
            std::vector<KSYM> members;
            for (const std::string& member : texts(e, "instances", "sectors", i))
                members.push_back(dbcm_symbol(member));
            device.m_sectors.emplace_back(dbcm_symbol(text(e, "type", "sectors", i)),
                                          dbcm_symbol(text(e, "name", "sectors", i)), std::move(members));
        }

        const nlohmann::json& ports = section(doc, "ports");
        for (size_t i = 0; i < ports.size(); ++i) {
            const nlohmann::json& e = ports[i];
            const std::string owner = text(e, "instance", "ports", i);
            const KSYM instance = dbcm_symbol(owner);
            if (device.m_intent_by_name.count(instance) == 0)
                fail("ports", i, owner, "names no intent instance");
            std::string name = text(e, "name", "ports", i);
            // The name is passed as a copy, so it is still whole for the error message below.
            if (!device.append_port(instance, name, node(e, "ports", i, nodes)))
                fail("ports", i, owner + "." + name, "named twice");
        }

        // Configuration instances: a parent (an index) comes before its children.
        const nlohmann::json& list_of_instances = section(doc, "instances");
        std::vector<int> nesting;
        // Names have to be unique under one parent, not in the whole file: two instances called
        // "a" may sit under parents 0 and 1, but not both under 0.
        std::set<std::pair<int, std::string>> names;
        for (size_t i = 0; i < list_of_instances.size(); ++i) {
            const nlohmann::json& e = list_of_instances[i];
            INSTANCE instance{text(e, "name", "instances", i),
                              get_or<int>(e, "parent", -1, "instances", i),
                              get_or<std::string>(e, "type", "", "instances", i),
                              {}};
            // Entry i can name only 0 to i - 1. read_data_file depends on this, because it creates
            // the instances in this order and looks the parent up among those already made.
            if (instance.parent < -1 || instance.parent >= static_cast<int>(i))
                fail("instances", i, instance.name, "\"parent\" must be -1 or name an earlier instance");
            // A top-level instance is level 1, so a chain of 64 instances is accepted and the 65th
            // is refused.
            nesting.push_back(instance.parent < 0 ? 1 : nesting[static_cast<size_t>(instance.parent)] + 1);
            if (nesting.back() > k_dbcm_max_nesting)
                fail("instances", i, instance.name,
                     "nested deeper than " + std::to_string(k_dbcm_max_nesting) + " levels");
            if (!names.emplace(instance.parent, instance.name).second)
                fail("instances", i, instance.name, "named twice under one parent");
            const auto attributes = get_or<std::map<std::string, std::string>>(
                e, "attributes", std::map<std::string, std::string>(), "instances", i);
            instance.attributes.assign(attributes.begin(), attributes.end());
            instances.push_back(std::move(instance));
        }
    }

    // The configuration data of a top-level instance (one of "instances" or a new one): its type and
    // custom attribute values, its intent (name, attribute table, child table), IHC port lists, direct
    // attributes, RPI location and the RPI settings there.
    struct CONFIGURATION {
        std::string instance;
        std::string type;
        std::map<std::string, std::string> values;
        std::string intent_name;
        std::vector<DBCM_INTENT::ATTRIBUTE> attributes;
        std::vector<std::string> children;
        std::vector<std::pair<int, IHC_PORT>> ports;
        std::vector<std::pair<std::string, KTL_BOOL_VECTOR>> bitvecs;
        // Applies to the rpi entries below as well; 0 when the file gives none.
        int location = 0;
        std::vector<std::pair<std::string, bool>> rpi;
    };

    // The "configurations" section, each naming a top-level instance once.
    void read_configurations(std::vector<CONFIGURATION>& out) const {
        // Parses the file again instead of sharing the document of read. The two passes do not
        // depend on each other, and read_data_file applies nothing until both have succeeded.
        const nlohmann::json doc = load();
        const nlohmann::json& entries = section(doc, "configurations");
        std::set<std::string> configured;
        const char* const where = "configurations";
        for (size_t i = 0; i < entries.size(); ++i) {
            const nlohmann::json& e = entries[i];
            CONFIGURATION c;
            c.instance = text(e, "instance", where, i);
            if (!configured.insert(c.instance).second)
                fail(where, i, c.instance, "configured twice");
            c.type = get_or<std::string>(e, "type", "", where, i);
            c.values = get_or<std::map<std::string, std::string>>(
                e, "attributes", std::map<std::string, std::string>(), where, i);
            c.location = get_or<int>(e, "location", 0, where, i);
            const nlohmann::json intent =
                get_or<nlohmann::json>(e, "intent", nlohmann::json::object(), where, i);
            // Reading a member as JSON succeeds for a value of whatever kind, so a number or a
            // list has to be refused here before keys are looked up in it.
            if (!intent.is_object())
                fail(where, i, c.instance, "\"intent\" must be an object");
            c.intent_name = get_or<std::string>(intent, "name", "", where, i);
            const nlohmann::json& attributes = section(intent, "attributes");
            // Errors in an attribute carry the index of the configuration, not the position of the
            // attribute within its list.
            for (const nlohmann::json& a : attributes) {
                DBCM_INTENT::ATTRIBUTE attribute;
                attribute.attribute = dbcm_symbol(text(a, "name", where, i));
                attribute.type = dbcm_symbol(text(a, "type", where, i));
                attribute.custom = get_or<bool>(a, "custom", false, where, i);
                attribute.direct = get_or<bool>(a, "direct", false, where, i);
                attribute.path = get_or<std::string>(a, "path", "", where, i);
                c.attributes.push_back(std::move(attribute));
            }
            c.children = texts(intent, "children", where, i);
            // Port classes 1, 2 and 3 hold the inputs, outputs and bidirectional ports, in that order.
            const nlohmann::json ports =
                get_or<nlohmann::json>(e, "ihc_ports", nlohmann::json::object(), where, i);
            if (!ports.is_object())
                fail(where, i, c.instance, "\"ihc_ports\" must be an object");
            // The row decides the port class as its position plus one, so reordering the rows
            // would renumber the classes: output is row 1 and becomes class 2.
            const std::pair<const char*, IHC_PORT::DIRECTION> classes[] = {
                {"input", IHC_PORT::INPUT}, {"output", IHC_PORT::OUTPUT}, {"inout", IHC_PORT::INOUT}};
            // Only the known keys are read further down, so without this check a misspelt class
            // would be dropped silently with its ports.
            for (auto it = ports.begin(); it != ports.end(); ++it)
                if (std::none_of(std::begin(classes), std::end(classes),
                                 [&](const auto& known) { return it.key() == known.first; }))
                    fail(where, i, c.instance,
                         "port class \"" + it.key() + "\" is not input, output or inout");
            // Goes by the table and not by the file, so inputs come first whatever the order of
            // the keys.
            for (size_t k = 0; k < std::size(classes); ++k)
                for (const std::string& name : texts(ports, classes[k].first, where, i)) {
                    if (name.empty())
                        fail(where, i, c.instance, "an IHC port name is empty");
                    c.ports.emplace_back(static_cast<int>(k) + 1, IHC_PORT(name, classes[k].second));
                }
            const auto bits = get_or<std::map<std::string, std::string>>(
                e, "bits", std::map<std::string, std::string>(), where, i);
            for (const auto& [attribute, value] : bits) {
                // The text holds bit 0 last.
                if (value.size() > k_dbcm_max_entries || value.find_first_not_of("01") != std::string::npos)
                    fail(where, i, attribute, "bits are a text of 0 and 1");
                KTL_BOOL_VECTOR vector(value.size());
                // For the text "110", bit 0 reads the last character and stays unset, while bits 1
                // and 2 read the two ones and are set.
                for (size_t b = 0; b < value.size(); ++b)
                    if (value[value.size() - 1 - b] == '1')
                        vector.set_bit(b);
                c.bitvecs.emplace_back(attribute, std::move(vector));
            }
            const auto rpi =
                get_or<std::map<std::string, bool>>(e, "rpi", std::map<std::string, bool>(), where, i);
            for (const auto& [port, bit] : rpi) {
                if (port.empty())
                    fail(where, i, c.instance, "an RPI port name is empty");
                c.rpi.emplace_back(port, bit);
            }
            out.push_back(std::move(c));
        }
    }
};

// Works in two phases: the whole file is checked into a scratch device and plain records, and only
// then applied. On an error it returns false, with the reason in m_data_error and no other change
// to this device or to impl. With a null impl the device data is taken over, and the instances and
// configurations are dropped.
bool DBCM_DEVICE::read_data_file(const std::string& path, DBCM_CHIP_IMPL* impl) {
    DBCM_DEVICE scratch;
    // The scratch device needs the block types of this one: the tree is checked against them, and
    // they would be lost when the scratch device replaces this one.
    scratch.set_block_types(m_block_types);
    std::vector<DBCM_DATA_FILE_READER::INSTANCE> instances;
    try {
        DBCM_DATA_FILE_READER{{path}}.read(scratch, instances);
    } catch (const DEV_DATA_ERROR& e) {
        m_data_error = e.what();
        return false;
    }
    // Read before the scratch device is moved in, so that an error in a configuration also leaves
    // this device as it was.
    std::vector<DBCM_DATA_FILE_READER::CONFIGURATION> configurations;
    try {
        DBCM_DATA_FILE_READER{{path}}.read_configurations(configurations);
    } catch (const DEV_DATA_ERROR& e) {
        m_data_error = e.what();
        return false;
    }
    *this = std::move(scratch);
    if (impl == nullptr)
        return true;
    // Position i holds the instance made from record i, so a parent index leads straight to its
    // instance.
    std::vector<DBCM_INSTANCE*> made;
    for (const DBCM_DATA_FILE_READER::INSTANCE& record : instances) {
        DBCM_INSTANCE* instance =
            record.parent < 0
                ? impl->add_instance(record.name)
                : made[static_cast<size_t>(record.parent)]->add_child_instance(dbcm_symbol(record.name));
        // An empty type is not applied, so an instance that add_instance found already present
        // keeps the type it has.
        if (!record.type.empty())
            instance->set_type(dbcm_symbol(record.type));
        for (const auto& [attribute, value] : record.attributes)
            instance->set_symbol(dbcm_symbol(attribute), dbcm_symbol(value));
        made.push_back(instance);
    }
    // Applied after the instances, so a configuration works on the instance made above under its
    // name and its values come on top. A name not seen before makes a new top-level instance.
    for (const DBCM_DATA_FILE_READER::CONFIGURATION& c : configurations) {
        DBCM_INSTANCE* instance = impl->add_instance(c.instance);
        if (!c.type.empty())
            instance->set_type(dbcm_symbol(c.type));
        for (const auto& [attribute, value] : c.values)
            instance->set_symbol(dbcm_symbol(attribute), dbcm_symbol(value));
        DBCM_INTENT* intent = instance->edit_intent();
        intent->set_intent_name(c.intent_name);
        for (const DBCM_INTENT::ATTRIBUTE& a : c.attributes)
            intent->add_attribute(a.attribute.str(), a.type.str(), a.custom, a.direct, a.path);
        for (const std::string& child : c.children)
            intent->add_child(child);
        for (const auto& [port_class, port] : c.ports)
            instance->get_ihc_block().add_port(port_class, port.get_name(),
                                               port.is_input()    ? IHC_PORT::INPUT
                                               : port.is_output() ? IHC_PORT::OUTPUT
                                                                  : IHC_PORT::INOUT);
        for (const auto& [attribute, bits] : c.bitvecs)
            instance->set_bitvec(dbcm_symbol(attribute), bits);
        instance->set_location(c.location);
        // Each setting takes the location of its configuration. create_chip calls
        // take_data_rpi_settings once this method has returned.
        for (const auto& [port, bit] : c.rpi)
            impl->add_data_rpi_setting({c.location, port, bit});
    }
    return true;
}

// The file is named after the die, so parts whose devices share a die also share the file. An
// unknown part or device gives an empty path, which create_chip treats as no file.
std::string DBCM_DEVICE::data_file_path(DEV_PART_ENUM part) {
    const DEV_PART_INFO* info = dev_catalogue().find_part(part);
    const DEV_DEVICE_INFO* device = info != nullptr ? dev_catalogue().find_device(info->device) : nullptr;
    return device != nullptr ? dev_data_directory() + "/dbcm_" + device->die + ".json" : std::string();
}

// The result points into m_intents, which a successful read_data_file replaces, so it must be
// fetched again after a read.
const DBCM_INTENT_INSTANCE* DBCM_DEVICE::get_intent_instance(KSYM name) const {
    auto it = m_intent_by_name.find(name);
    return it != m_intent_by_name.end() ? &m_intents[it->second] : nullptr;
}

const DBCM_INTENT_INSTANCE* DBCM_DEVICE::get_intent_instance(int x, int y, int z) const {
    auto it = m_intent_by_place.find(std::array<int, 3>{x, y, z});
    return it != m_intent_by_place.end() ? &m_intents[it->second] : nullptr;
}

bool DBCM_DEVICE::is_flagged_instance(KSYM name) const {
    const DBCM_INTENT_INSTANCE* intent = get_intent_instance(name);
    return intent != nullptr && intent->is_flagged();
}

// An unknown name returns false and leaves *location untouched.
bool DBCM_DEVICE::get_instance_location(KSYM name, DBCM_INSTANCE_LOCATION* location) const {
    const DBCM_INTENT_INSTANCE* intent = get_intent_instance(name);
    if (intent == nullptr)
        return false;
    auto node = m_intent_nodes.find(name);
    *location = {intent->get_x(), intent->get_y(), intent->get_z(),
                 node != m_intent_nodes.end() ? node->second : -1};
    return true;
}

// Everything is checked before the first insertion, so a refusal leaves the tables as they were.
// Refused are a symbol that tests false, a name or place already taken and a node outside the
// tree; a node of -1 means none.
bool DBCM_DEVICE::add_intent_instance(const std::string& name, const std::string& type, int x, int y, int z,
                                      bool flagged, DBCM_TREE::NODE node) {
    const KSYM symbol = dbcm_symbol(name);
    if (!symbol || m_intent_by_name.count(symbol) != 0 ||
        m_intent_by_place.count(std::array<int, 3>{x, y, z}) != 0)
        return false;
    if (node < -1 || (node >= 0 && static_cast<size_t>(node) >= m_tree.size()))
        return false;
    m_intent_by_name.emplace(symbol, m_intents.size());
    m_intent_by_place.emplace(std::array<int, 3>{x, y, z}, m_intents.size());
    m_intents.emplace_back(symbol, dbcm_symbol(type), x, y, z, flagged);
    if (node >= 0)
        m_intent_nodes[symbol] = node;
    return true;
}

void DBCM_DEVICE::add_sector(const std::string& type, const std::string& name,
                             const std::vector<std::string>& instances) {
    std::vector<KSYM> members;
    members.reserve(instances.size());
    for (const std::string& instance : instances)
        members.push_back(dbcm_symbol(instance));
    // Appending is enough for lookups: get_sector_instance brings its index up to date on the next
    // call.
    m_sectors.emplace_back(dbcm_symbol(type), dbcm_symbol(name), std::move(members));
}

// The index is built lazily. m_sectors_indexed counts the sectors already entered, so a lookup
// enters just those added since the last one. Although the method is const it updates this index,
// so calls on one device must not run at the same time.
const DBCM_SECTOR* DBCM_DEVICE::get_sector_instance(KSYM instance) const {
    // A data file read replaces the sectors as a whole: index again from the start.
    if (m_sectors_indexed > m_sectors.size() || (m_sectors_indexed == 0 && !m_sector_by_instance.empty())) {
        m_sector_by_instance.clear();
        m_sectors_indexed = 0;
    }
    // emplace keeps the entry that is already there, so an instance listed in sectors 0 and 2 is
    // found in sector 0.
    for (; m_sectors_indexed < m_sectors.size(); ++m_sectors_indexed)
        for (KSYM member : m_sectors[m_sectors_indexed])
            m_sector_by_instance.emplace(member, m_sectors_indexed);
    auto it = m_sector_by_instance.find(instance);
    return it != m_sector_by_instance.end() ? &m_sectors[it->second] : nullptr;
}

// The id is the position in m_intents, so ids follow the order in which instances were added. A
// place without an instance gives -1.
int DBCM_DEVICE::get_intent_instance_id(int x, int y, int z) const {
    auto it = m_intent_by_place.find(std::array<int, 3>{x, y, z});
    return it != m_intent_by_place.end() ? static_cast<int>(it->second) : -1;
}

DBCM_PORT_HANDLE DBCM_DEVICE::add_port(const std::string& instance, const std::string& port_name,
                                       DBCM_TREE::NODE node) {
    const KSYM owner = dbcm_symbol(instance);
    if (m_intent_by_name.count(owner) == 0 || !append_port(owner, port_name, node))
        return DBCM_PORT_HANDLE{};
    // append_port has already added the port, so its index is the size minus one: the first port
    // gets 0.
    return DBCM_PORT_HANDLE{static_cast<int>(m_ports.size()) - 1};
}

// Does not check the owner; read and add_port do so before they call. The name index comes first
// because its emplace is also the test for duplicates, and on a repeated name the port tables stay
// unchanged.
bool DBCM_DEVICE::append_port(KSYM instance, std::string name, DBCM_TREE::NODE node) {
    const DBCM_PORT_HANDLE handle{static_cast<int>(m_ports.size())};
    if (!m_port_by_name.emplace(std::make_pair(instance, name), handle.index).second)
        return false;
    m_ports.push_back({instance, std::move(name), node});
    m_ports_by_instance[instance].push_back(handle);
    return true;
}

// The static empty vector gives an instance without ports something lasting to refer to, since the
// result is a reference.
const std::vector<DBCM_PORT_HANDLE>& DBCM_DEVICE::get_instance_ports(KSYM instance) const {
    static const std::vector<DBCM_PORT_HANDLE> s_none;
    auto it = m_ports_by_instance.find(instance);
    return it != m_ports_by_instance.end() ? it->second : s_none;
}

DBCM_PORT_HANDLE DBCM_DEVICE::find_port(KSYM instance, const std::string& port_name) const {
    auto it = m_port_by_name.find({instance, port_name});
    return it != m_port_by_name.end() ? DBCM_PORT_HANDLE{it->second} : DBCM_PORT_HANDLE{};
}

// A handle is a bare index. One outside the current ports gives an empty name, but one kept across
// a data file read may now stand for a different port.
std::string DBCM_DEVICE::get_port_name(DBCM_PORT_HANDLE port) const {
    return port.is_valid() && static_cast<size_t>(port.index) < m_ports.size()
               ? m_ports[static_cast<size_t>(port.index)].name
               : std::string();
}

DBCM_TREE::NODE DBCM_DEVICE::get_port_tree_index(DBCM_PORT_HANDLE port) const {
    return port.is_valid() && static_cast<size_t>(port.index) < m_ports.size()
               ? m_ports[static_cast<size_t>(port.index)].node
               : -1;
}

KSYM DBCM_DEVICE::get_port_instance(DBCM_PORT_HANDLE port) const {
    return port.is_valid() && static_cast<size_t>(port.index) < m_ports.size()
               ? m_ports[static_cast<size_t>(port.index)].instance
               : KSYM();
}

std::vector<std::string> DBCM_DEVICE::dbcm_default_block_types() {
    return {"la_lab", "la_mlab", "iopll_top", "hssi_tile", "io48tilelvds_0", "ufi_esramt", "rt_lab_base"};
}

// ---- models ----

DBCM_MODEL::DBCM_MODEL(const KDB_PATH& path, DBCM_DB_MANAGER* manager)
    : KDB_MODEL(path, s_model_type_string), m_manager(manager), m_manager_built(true) {
    // The link back lets the manager's destructor hand its parts to the model. The model counts as
    // built at this point even with a null manager, so get_manager returns the pointer as given
    // and makes nothing.
    if (manager != nullptr)
        manager->m_model = this;
}

// The manager has to go here and not later: its destructor still writes to the members of this
// model, which are alive until this body ends.
DBCM_MODEL::~DBCM_MODEL() {
    delete m_manager;  // detaches itself
}

namespace {

// The region sets kept with a model go to its first chip.
void add_stored_regions(const std::map<std::string, std::string>& settings, DBCM_CHIP* chip) {
    for (const int kind : {0, 1}) {
        const auto it = settings.find("regions." + std::to_string(kind));
        // A kind without a setting creates no set, so that it stays distinct from a kind whose set
        // is empty. The chip is null when the manager has none.
        if (it == settings.end() || chip == nullptr)
            continue;
        DBCM_REGIONS* regions = chip->create_regions(kind);
        std::istringstream words(it->second);
        // The setting is a list of mask names separated by blanks, where a trailing * marks a
        // fresh region: "a b*" adds a as not fresh and b as fresh. Extraction yields no empty
        // words, so looking at the last character is sound.
        for (std::string word; words >> word;) {
            const bool fresh = word.back() == '*';
            regions->add_region(fresh ? word.substr(0, word.size() - 1) : word, fresh);
        }
    }
}

}  // namespace

// Builds the manager when it is first needed after a load, and again if the earlier one was
// destroyed, since its destructor puts the parts back and resets the flag.
DBCM_DB_MANAGER* DBCM_MODEL::get_manager() {
    if (!m_manager_built) {
        m_manager_built = true;
        m_manager = new DBCM_DB_MANAGER(get_path().get(KDB_PATH::LIBRARY));
        m_manager->m_model = this;
        for (DEV_PART_ENUM part : m_stored_parts)
            m_manager->create_chip(part);
        // From here on the chips themselves are the record of the parts, and get_chip_parts reads
        // them from the manager.
        m_stored_parts.clear();
        add_stored_regions(m_settings, m_manager->get_chip(0));
    }
    return m_manager;
}

// Does not build the manager. A model that was loaded but not used can therefore be written back
// from its stored parts without reading device files.
std::vector<DEV_PART_ENUM> DBCM_MODEL::get_chip_parts() const {
    if (!m_manager_built)
        return m_stored_parts;
    std::vector<DEV_PART_ENUM> parts;
    for (size_t i = 0; m_manager != nullptr && i < m_manager->get_num_chips(); ++i)
        parts.push_back(m_manager->get_chip(i)->get_part_enum());
    return parts;
}

const std::string DBCM_MODEL::s_model_type_string = "dbcm";
const std::string DBCM_CHIPX_MODEL::s_model_type_string = "dbcm_chipx";
const std::string DBCM_DEVICE_MODEL::s_model_type_string = "dbcm_device";

// Reads the items in the order write_model_to_file puts them, so the two must change together. The
// unique_ptr frees the model if a read throws; on success ownership passes to the caller.
KDB_MODEL* DBCM_MODEL_HANDLER_BASE::read_model_from_file(const KDB_PATH& path, const KDB_FILE& file) const {
    unsigned version = 0;
    PDB_SEGMENT segment(pdb_read_frame(file.fullpath(), m_type, k_dbcm_format, &version), file.fullpath());
    std::unique_ptr<KDB_MODEL> model(create_new_model(path));
    auto& dbcm = static_cast<DBCM_MODEL&>(*model);
    const uint64_t count = segment.read_collection_begin(2 * sizeof(uint64_t));
    for (uint64_t i = 0; i < count; ++i) {
        // The name is read in a statement of its own. In a single assignment the right side is
        // evaluated first, which would swap names and values.
        std::string name = segment.read_string();
        dbcm.get_settings()[name] = segment.read_string();
    }
    segment.read_collection_end();
    if (version >= 2) {
        std::vector<DEV_PART_ENUM> parts;
        const uint64_t chips = segment.read_collection_begin(sizeof(int32_t));
        for (uint64_t i = 0; i < chips; ++i)
            parts.push_back(static_cast<DEV_PART_ENUM>(segment.read<int32_t>()));
        segment.read_collection_end();
        dbcm.set_stored_chip_parts(std::move(parts));
    }
    // Leftover bytes mean that the contents do not match the layout of the version, so the file is
    // refused as corrupt.
    if (segment.remaining() != 0)
        segment.raise_corrupt("unread bytes after the settings");
    return model.release();
}

// Returns false before the file is touched when the model is of another kind. A class derived from
// DBCM_MODEL would pass the cast, so the type string is compared as well.
bool DBCM_MODEL_HANDLER_BASE::write_model_to_file(KDB_MODEL* model, const KDB_FILE& file, bool) const {
    auto* dbcm = dynamic_cast<DBCM_MODEL*>(model);
    if (dbcm == nullptr || dbcm->get_type() != m_type)
        return false;
    PDB_SEGMENT segment;
    segment.begin_collection(dbcm->get_settings().size());
    for (const auto& [name, value] : dbcm->get_settings()) {
        segment.write_string(name);
        segment.write_string(value);
    }
    segment.end_collection();
    const std::vector<DEV_PART_ENUM> parts = dbcm->get_chip_parts();
    segment.begin_collection(parts.size());
    // Written as 32 bits because read_model_from_file takes each part back as int32_t.
    for (DEV_PART_ENUM part : parts)
        segment.write<int32_t>(part);
    segment.end_collection();
    pdb_write_frame(file.fullpath(), m_type, k_dbcm_format, segment.data());
    return true;
}

// ---- process-wide objects ----

DBCM_BUNDLE* DBCM_BUNDLE_SINGLETON::get_bundle() {
    DBCM_PROCESS_OBJECTS& objects = dbcm_process_objects();
    std::lock_guard<std::mutex> lock(objects.mutex);
    // The lock covers only the reading of the pointer. The bundle itself stays valid until
    // create_instance or destroy_instance replaces it.
    return objects.bundle.get();
}

// Takes ownership and deletes the earlier bundle while the lock is held, so a bundle's destructor
// must not call back into functions that take this mutex. Passing the bundle already held would
// delete it and keep its pointer.
void DBCM_BUNDLE_SINGLETON::create_instance(DBCM_BUNDLE* bundle) {
    DBCM_PROCESS_OBJECTS& objects = dbcm_process_objects();
    std::lock_guard<std::mutex> lock(objects.mutex);
    objects.bundle.reset(bundle);
}

void DBCM_BUNDLE_SINGLETON::destroy_instance() {
    create_instance(nullptr);
}

// Only composes the path, from the part's user string and not from the device name; load_pdb tests
// whether the file is there.
std::string DBCM_POWERDOWN_DB::get_ddb_filepath_for_device(const DEV_DEVICE* device) {
    if (device == nullptr)
        return "";
    return dev_data_directory() + "/" + dstr_get_user_string(device->get_basic_info()->get_part_enum()) +
           ".pdn";
}

// The caller owns the result and can pass it on to store_db_singleton. With the error code, a path
// that cannot be examined counts as no file and gives null instead of an exception.
DBCM_POWERDOWN_DB* DBCM_POWERDOWN_DB::load_pdb(const std::string& path) {
    std::error_code error;
    if (path.empty() || !std::filesystem::is_regular_file(path, error))
        return nullptr;
    return new DBCM_POWERDOWN_DB(path);
}

// Takes ownership and deletes the database held before, so pointers from an earlier obtain are no
// longer valid. Null just clears it.
void DBCM_POWERDOWN_DB::store_db_singleton(DBCM_POWERDOWN_DB* db) {
    DBCM_PROCESS_OBJECTS& objects = dbcm_process_objects();
    std::lock_guard<std::mutex> lock(objects.mutex);
    objects.powerdown.reset(db);
}

DBCM_POWERDOWN_DB* DBCM_POWERDOWN_DB::obtain() {
    DBCM_PROCESS_OBJECTS& objects = dbcm_process_objects();
    std::lock_guard<std::mutex> lock(objects.mutex);
    return objects.powerdown.get();
}

void DBCM_POWERDOWN_DB::destroy_db_singleton() {
    store_db_singleton(nullptr);
}

// Splits at the last plus sign: "a+b+12" gives "a+b" and 12. Without a plus the whole text becomes
// the first part. If the tail is not a number, as in "a+x", the first part is still "a" and the
// second keeps its default.
DBCM_TLP_RECORD DBCM_DEVICE::lookup_timing_tlp(const std::string& value) const {
    DBCM_TLP_RECORD record;
    const size_t plus = value.rfind('+');
    record.first = value.substr(0, plus);
    if (plus != std::string::npos) {
        char* end = nullptr;
        const long offset = std::strtol(value.c_str() + plus + 1, &end, 10);
        // Both tests are needed: an end at the start of the tail means that no digits were read,
        // and a character left at the end means trailing text, as in "12x".
        if (end != value.c_str() + plus + 1 && *end == '\0')
            record.second = static_cast<int>(offset);
    }
    return record;
}

// ---- chip implementation ----

namespace {

KSYM dbcm_namespace() {
    static const KSYM s_space = KSYM::use_namespace("DBCM");
    return s_space;
}

}  // namespace

// The comma expression calls dbcm_namespace first, so that the namespace has been set up before
// its number is asked for.
KSYM dbcm_symbol(std::string_view text) {
    // The namespace's number once: a symbol by number skips the look-up of the namespace by its name.
    static const int s_space = (dbcm_namespace(), KSYM::get_namespace_number("DBCM"));
    return KSYM::use(s_space, text);
}

KSYM dbcm_find_symbol(std::string_view text) {
    return KSYM::find(dbcm_namespace(), text);
}

// settle moves on to the first attribute of a wanted category, so a new iterator stands either on
// a match or past the end.
DBCM_ATTRIBUTE::iterator::iterator(const DBCM_BLOCK& block, unsigned categories)
    : m_block(&block), m_categories(categories) {
    settle();
}

// operator* indexes the attributes directly, so it may be used only while this is true.
bool DBCM_ATTRIBUTE::iterator::is_valid() const {
    return m_index < m_block->attributes().size();
}

const DBCM_ATTRIBUTE& DBCM_ATTRIBUTE::iterator::operator*() const {
    return m_block->attributes()[m_index];
}

DBCM_ATTRIBUTE::iterator& DBCM_ATTRIBUTE::iterator::operator++() {
    ++m_index;
    settle();
    return *this;
}

// Categories are bits, and the mask may join several: a mask of 3 stops at categories 1 and 2 and
// passes over 4.
void DBCM_ATTRIBUTE::iterator::settle() {
    const std::vector<DBCM_ATTRIBUTE>& attributes = m_block->attributes();
    while (m_index < attributes.size() && (attributes[m_index].get_category() & m_categories) == 0)
        ++m_index;
}

const DBCM_INSTANCE* DBCM_CHIP_IMPL::get_instance(KSYM name) const {
    auto it = m_instances.find(name);
    return it == m_instances.end() ? nullptr : it->second.get();
}

// A known name returns its existing instance, which is how parameters from the model file and
// records from the data file meet on one object. The map holds pointers, so an instance keeps its
// address as others are added.
DBCM_INSTANCE* DBCM_CHIP_IMPL::add_instance(const std::string& name) {
    std::unique_ptr<DBCM_INSTANCE>& instance = m_instances[dbcm_symbol(name)];
    if (instance == nullptr)
        instance = std::make_unique<DBCM_INSTANCE>(dbcm_symbol(name));
    return instance.get();
}

const DBCM_BLOCK* DBCM_CHIP_IMPL::get_block(KSYM name) const {
    auto it = m_blocks.find(name);
    return it == m_blocks.end() ? nullptr : it->second.get();
}

// Follows the same rule as add_instance: a repeated name gives the block made before and not a
// fresh one.
DBCM_BLOCK* DBCM_CHIP_IMPL::add_block(const std::string& name) {
    std::unique_ptr<DBCM_BLOCK>& block = m_blocks[dbcm_symbol(name)];
    if (block == nullptr)
        block = std::make_unique<DBCM_BLOCK>(dbcm_symbol(name));
    return block.get();
}
