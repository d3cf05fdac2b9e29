#include "devstore_dbcm.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>

#include "core_msg.h"
#include "devstore_catalogue.h"
#include "devstore_dmgr.h"
#include "devstore_dstr.h"

namespace {

// Version 2 adds the chip parts of a DBCM_MODEL after the settings.
constexpr unsigned k_dbcm_format = 2;

struct DBCM_PROCESS_OBJECTS {
    std::mutex mutex;
    std::set<const DBCM_DB_MANAGER*> alive;  // before the managers: they leave it when they go
    DBCM_DB_MANAGER* manager = nullptr;
    std::unique_ptr<DBCM_DB_MANAGER> created;             // the manager get_or_create_instance made
    std::vector<std::unique_ptr<DBCM_DB_MANAGER>> named;  // the managers create_instance made
    std::unique_ptr<DBCM_BUNDLE> bundle;
    std::unique_ptr<DBCM_POWERDOWN_DB> powerdown;
};

DBCM_PROCESS_OBJECTS& dbcm_process_objects() {
    static DBCM_PROCESS_OBJECTS objects;
    return objects;
}

}  // namespace

// ---- manager and chips ----

DBCM_DB_MANAGER::DBCM_DB_MANAGER(std::string name) : m_name(std::move(name)) {
    DBCM_PROCESS_OBJECTS& objects = dbcm_process_objects();
    std::lock_guard<std::mutex> lock(objects.mutex);
    objects.alive.insert(this);
}

DBCM_DB_MANAGER::~DBCM_DB_MANAGER() {
    if (m_model != nullptr) {
        // The model keeps the chips to build its next manager with.
        m_model->m_stored_parts = m_model->get_chip_parts();
        m_model->m_manager = nullptr;
        m_model->m_manager_built = false;
    }
    DBCM_PROCESS_OBJECTS& objects = dbcm_process_objects();
    std::lock_guard<std::mutex> lock(objects.mutex);
    if (objects.manager == this)
        objects.manager = nullptr;
    objects.alive.erase(this);
}

bool DBCM_DB_MANAGER::is_alive(const DBCM_DB_MANAGER* manager) {
    DBCM_PROCESS_OBJECTS& objects = dbcm_process_objects();
    std::lock_guard<std::mutex> lock(objects.mutex);
    return objects.alive.count(manager) != 0;
}

DBCM_DB_MANAGER* DBCM_DB_MANAGER::create_instance(const std::string& name) {
    auto manager = std::make_unique<DBCM_DB_MANAGER>(name);
    DBCM_PROCESS_OBJECTS& objects = dbcm_process_objects();
    std::lock_guard<std::mutex> lock(objects.mutex);
    objects.named.push_back(std::move(manager));
    objects.manager = objects.named.back().get();
    return objects.manager;
}

namespace {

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
    if (device == nullptr)
        return;
    UDM_DEVICE_MODEL_DATA data;
    try {
        data = udm_read_device_model(dev_data_directory(), *device, dev_catalogue());
    } catch (const DEV_DATA_ERROR& e) {
        MSG_INTERNAL_ERROR::report_varg("DEV", __FILE__, __LINE__, "Device data file %s", e.what());
    }
    DBCM_CHIP_IMPL* impl = chip.get_impl();
    for (const UDM_CHIP_BLOCK_DATA& block : data.blocks)
        add_block_data(*impl->add_block(block.name), block);
    for (const auto& [uid, parameter, value] : data.parameters)
        impl->add_instance(uid)->set_symbol(dbcm_symbol(parameter), dbcm_symbol(value));
}

}  // namespace

DBCM_CHIP* DBCM_DB_MANAGER::create_chip(DEV_PART_ENUM part) {
    if (!dstr_is_valid_dev_part_enum(part))
        return nullptr;
    m_chips.push_back(std::make_unique<DBCM_CHIP>(part));
    add_device_chip_data(*m_chips.back());
    return m_chips.back().get();
}

DBCM_CHIP* DBCM_DB_MANAGER::read_or_create_chip(DEV_PART_ENUM part) {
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

void DBCM_DB_MANAGER::set_instance_for_khd(DBCM_DB_MANAGER* manager) {
    DBCM_PROCESS_OBJECTS& objects = dbcm_process_objects();
    std::lock_guard<std::mutex> lock(objects.mutex);
    objects.manager = manager;
}

DBCM_DB_MANAGER* DBCM_DB_MANAGER::get_or_create_instance() {
    if (DBCM_DB_MANAGER* current = get_instance())
        return current;
    auto manager = std::make_unique<DBCM_DB_MANAGER>("asm");
    if (const DEV_DEVICE* device = DMGR_UTILITY::get_current_device())
        manager->create_chip(device->get_basic_info()->get_part_enum());
    DBCM_PROCESS_OBJECTS& objects = dbcm_process_objects();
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

const DBCM_VSECTION* DBCM_VSECTIONS::find_last(const std::string& name) const {
    for (auto it = m_sections.rbegin(); it != m_sections.rend(); ++it)
        if (it->name == name)
            return &*it;
    return nullptr;
}

DBCM_VSECTIONS* DBCM_CHIP::create_vsections() {
    if (m_vsections == nullptr)
        m_vsections = std::make_unique<DBCM_VSECTIONS>();
    return m_vsections.get();
}

void DBCM_CHIP::set_section(const std::string& name, std::string bytes) {
    create_vsections()->add(name, 1, 10, std::move(bytes), true);
}

std::string DBCM_CHIP::get_section(const std::string& name) const {
    const DBCM_VSECTION* section = m_vsections != nullptr ? m_vsections->find_last(name) : nullptr;
    return section != nullptr ? section->bytes : std::string();
}

bool DBCM_CHIP::has_section(const std::string& name) const {
    return m_vsections != nullptr && m_vsections->find_last(name) != nullptr;
}

const DBCM_REGIONS* DBCM_CHIP::get_regions(int kind) const {
    auto it = m_regions.find(kind);
    return it == m_regions.end() ? nullptr : &it->second;
}

DBCM_REGIONS* DBCM_CHIP::create_regions(int kind) {
    return &m_regions[kind];
}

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
    m_tree.clear();
    for (const std::string& type : m_block_types)
        m_tree.add_node(DBCM_TREE::ROOT, type, type + "_0", type + "_0");
}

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

DBCM_TREE::NODE DBCM_TREE::add_node(NODE parent, const std::string& type, const std::string& symbol,
                                    const std::string& path) {
    const NODE node = static_cast<NODE>(m_nodes.size());
    m_nodes.push_back({dbcm_symbol(type), dbcm_symbol(symbol), path, {}});
    m_nodes[static_cast<size_t>(parent)].children.push_back(node);
    return node;
}

void DBCM_TREE::clear() {
    m_nodes.assign(1, ENTRY{});
}

std::vector<std::string> DBCM_DEVICE::dbcm_default_block_types() {
    return {"la_lab", "la_mlab", "iopll_top", "hssi_tile", "io48tilelvds_0", "ufi_esramt"};
}

// ---- models ----

DBCM_MODEL::DBCM_MODEL(const KDB_PATH& path, DBCM_DB_MANAGER* manager)
    : KDB_MODEL(path, s_model_type_string), m_manager(manager), m_manager_built(true) {
    if (manager != nullptr)
        manager->m_model = this;
}

DBCM_MODEL::~DBCM_MODEL() {
    delete m_manager;  // detaches itself
}

DBCM_DB_MANAGER* DBCM_MODEL::get_manager() {
    if (!m_manager_built) {
        m_manager_built = true;
        m_manager = new DBCM_DB_MANAGER(get_path().get(KDB_PATH::LIBRARY));
        m_manager->m_model = this;
        for (DEV_PART_ENUM part : m_stored_parts)
            m_manager->create_chip(part);
        m_stored_parts.clear();
    }
    return m_manager;
}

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

KDB_MODEL* DBCM_MODEL_HANDLER_BASE::read_model_from_file(const KDB_PATH& path, const KDB_FILE& file) const {
    unsigned version = 0;
    PDB_SEGMENT segment(pdb_read_frame(file.fullpath(), m_type, k_dbcm_format, &version), file.fullpath());
    std::unique_ptr<KDB_MODEL> model(create_new_model(path));
    auto& dbcm = static_cast<DBCM_MODEL&>(*model);
    const uint64_t count = segment.read_collection_begin(2 * sizeof(uint64_t));
    for (uint64_t i = 0; i < count; ++i) {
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
    if (segment.remaining() != 0)
        segment.raise_corrupt("unread bytes after the settings");
    return model.release();
}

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
    return objects.bundle.get();
}

void DBCM_BUNDLE_SINGLETON::create_instance(DBCM_BUNDLE* bundle) {
    DBCM_PROCESS_OBJECTS& objects = dbcm_process_objects();
    std::lock_guard<std::mutex> lock(objects.mutex);
    objects.bundle.reset(bundle);
}

void DBCM_BUNDLE_SINGLETON::destroy_instance() {
    create_instance(nullptr);
}

std::string DBCM_POWERDOWN_DB::get_ddb_filepath_for_device(const DEV_DEVICE* device) {
    if (device == nullptr)
        return "";
    return dev_data_directory() + "/" + dstr_get_user_string(device->get_basic_info()->get_part_enum()) +
           ".pdn";
}

DBCM_POWERDOWN_DB* DBCM_POWERDOWN_DB::load_pdb(const std::string& path) {
    std::error_code error;
    if (path.empty() || !std::filesystem::is_regular_file(path, error))
        return nullptr;
    return new DBCM_POWERDOWN_DB(path);
}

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

DBCM_TLP_RECORD DBCM_DEVICE::lookup_timing_tlp(const std::string& value) const {
    DBCM_TLP_RECORD record;
    const size_t plus = value.rfind('+');
    record.first = value.substr(0, plus);
    if (plus != std::string::npos) {
        char* end = nullptr;
        const long offset = std::strtol(value.c_str() + plus + 1, &end, 10);
        if (end != value.c_str() + plus + 1 && *end == '\0')
            record.second = static_cast<int>(offset);
    }
    return record;
}

// ---- chip implementation ----

KSYM dbcm_symbol(std::string_view text) {
    static const KSYM s_space = KSYM::use_namespace("DBCM");
    return KSYM::use(s_space, text);
}

DBCM_ATTRIBUTE::iterator::iterator(const DBCM_BLOCK& block, unsigned categories)
    : m_block(&block), m_categories(categories) {
    settle();
}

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

void DBCM_ATTRIBUTE::iterator::settle() {
    const std::vector<DBCM_ATTRIBUTE>& attributes = m_block->attributes();
    while (m_index < attributes.size() && (attributes[m_index].get_category() & m_categories) == 0)
        ++m_index;
}

const DBCM_INSTANCE* DBCM_CHIP_IMPL::get_instance(KSYM name) const {
    auto it = m_instances.find(name);
    return it == m_instances.end() ? nullptr : it->second.get();
}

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

DBCM_BLOCK* DBCM_CHIP_IMPL::add_block(const std::string& name) {
    std::unique_ptr<DBCM_BLOCK>& block = m_blocks[dbcm_symbol(name)];
    if (block == nullptr)
        block = std::make_unique<DBCM_BLOCK>(dbcm_symbol(name));
    return block.get();
}
