/*
 * Holds the device model database and fills it from a JSON file per device. The database owns its
 * traits, modules and instances, hands out raw pointers to them, and indexes some by name or block
 * location. Reading follows the references between sections: traits come first, then modules that
 * give them values, instances of those modules, and routing nodes that point at instances. A
 * device without a model file gets empty data, and udm_set_device_model reports a data error
 * instead of passing it on.
 */
#include "unidev.h"

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>

#include "core_msg.h"
#include "devstore_catalogue.h"
#include "devstore_dbcm.h"

void UDM_SPARSE_TRAIT_VISITOR::visit(const UDM_BYTE4_TRAIT&) {}
void UDM_SPARSE_TRAIT_VISITOR::visit(const UDM_FLOAT_TRAIT&) {}

// Visits whatever db.traits() holds, in that order; neither the module's own values nor the last
// flag takes part.
void UDM_MODULE::visit_sparse_traits(const UDM_DB& db, UDM_SPARSE_TRAIT_VISITOR& visitor, bool /*dense*/) {
    for (const std::unique_ptr<UDM_TRAIT>& trait : db.traits())
        trait->accept(visitor);
}

UDM_MODULE* UDM_DB::add_module(const std::string& name, bool routing_root) {
    // Each module is its own heap object, so the returned pointer stays valid when the vector
    // grows.
    m_modules.push_back(std::make_unique<UDM_MODULE>(name, routing_root));
    return m_modules.back().get();
}

UDM_BYTE4_TRAIT* UDM_DB::add_byte4_trait(const std::string& name, const std::string& group) {
    // The number passed is the count of traits so far, shared by both kinds: a byte-4 trait added
    // first gets 0 and a float trait added next gets 1. It has to be taken before the push.
    auto trait = std::make_unique<UDM_BYTE4_TRAIT>(name, group, static_cast<int>(m_traits.size()));
    UDM_BYTE4_TRAIT* added = trait.get();
    m_traits.push_back(std::move(trait));
    return added;
}

UDM_FLOAT_TRAIT* UDM_DB::add_float_trait(const std::string& name, const std::string& group, float value) {
    auto trait = std::make_unique<UDM_FLOAT_TRAIT>(name, group, static_cast<int>(m_traits.size()), value);
    UDM_FLOAT_TRAIT* added = trait.get();
    m_traits.push_back(std::move(trait));
    m_float_traits.emplace(name, added);
    return added;
}

const UDM_UNFOLDED_INSTANCE* UDM_DB::add_instance(UDM_INSTANCE_DESC desc) {
    m_instances.push_back(std::make_unique<UDM_UNFOLDED_INSTANCE>(std::move(desc)));
    const UDM_UNFOLDED_INSTANCE* instance = m_instances.back().get();
    // The description is read back from the stored instance because desc has been moved from by
    // now.
    const UDM_INSTANCE_DESC& added = instance->get_desc();
    if (added.ip_root)
        m_ip_roots.push_back(instance);
    // A negative location means the instance sits on no block, so it is kept out of the index;
    // testing first also keeps -1 from becoming a huge unsigned key.
    if (added.block_location >= 0)
        m_by_block.emplace(static_cast<unsigned>(added.block_location), instance);
    return instance;
}

const UDM_FLOAT_TRAIT* UDM_DB::find_float_trait(const std::string& name) const {
    auto it = m_float_traits.find(name);
    return it == m_float_traits.end() ? nullptr : it->second;
}

const std::vector<const UDM_UNFOLDED_INSTANCE*>& UDM_DB::iter_ip_root_instances(bool /*flag*/) const {
    return m_ip_roots;
}

const UDM_UNFOLDED_INSTANCE* UDM_DB::find_instance_at_block(unsigned block_location) const {
    auto it = m_by_block.find(block_location);
    return it == m_by_block.end() ? nullptr : it->second;
}

// The set is a snapshot: routing roots added to the database afterwards are not in it. Only a
// pointer to the database is kept, so the database must outlive the cache.
UDM_DB_ROUTING_PRIMITIVE_CACHE::UDM_DB_ROUTING_PRIMITIVE_CACHE(const UDM_DB& db) : m_db(&db) {
    for (const std::unique_ptr<UDM_MODULE>& module : db.modules())
        if (module->is_routing_root())
            m_roots.insert(module.get());
}

// ---- the device model file ----

namespace {

// Turns one parsed document into model data. The checks rely on fail not returning, since the code
// after them goes on to use the very iterator or value that was just rejected.
struct UDM_FILE_READER : DEV_SECTION_READER {
    // An object of string values (a missing key: none).
    std::vector<std::pair<std::string, nlohmann::json>> members(const nlohmann::json& e, const char* key,
                                                                const std::string& section, size_t i) const {
        std::vector<std::pair<std::string, nlohmann::json>> result;
        // The key must be tested first, because the const index operator of nlohmann::json may not
        // be used with a missing key.
        if (!e.contains(key))
            return result;
        if (!e[key].is_object())
            fail(section, i, std::string("\"") + key + "\" must be an object");
        // nlohmann::json keeps object keys sorted by default, so the pairs come back in name order
        // and not in file order.
        for (const auto& [name, value] : e[key].items())
            result.emplace_back(name, value);
        return result;
    }

    // Reads a block and, by recursion, its children. The index i stays that of the top-level
    // entry, so an error deep in the tree is reported against the chip_blocks entry that contains
    // it.
    UDM_CHIP_BLOCK_DATA block(const nlohmann::json& e, size_t i) const {
        UDM_CHIP_BLOCK_DATA data;
        data.name = get<std::string>(e, "name", "chip_blocks", i);
        for (const nlohmann::json& a : list(e, "attributes")) {
            const std::string category = get<std::string>(a, "category", "chip_blocks", i);
            // Each known category maps to one flag; 0 marks an unknown one and is refused below,
            // so no valid category may have the value 0.
            const unsigned bit = category == "normal"   ? DBCM_ATTRIBUTE::CAT_NORMAL
                                 : category == "lent"   ? DBCM_ATTRIBUTE::CAT_LENT
                                 : category == "hidden" ? DBCM_ATTRIBUTE::CAT_HIDDEN
                                                        : 0u;
            if (bit == 0)
                fail("chip_blocks", i, "unknown attribute category \"" + category + "\"");
            const int bits = get<int>(a, "bits", "chip_blocks", i);
            if (bits < 0)
                fail("chip_blocks", i, "an attribute has a negative width");
            data.attributes.push_back({get<std::string>(a, "name", "chip_blocks", i), bit, bits});
        }
        for (const nlohmann::json& child : list(e, "children"))
            data.children.push_back(block(child, i));
        return data;
    }

    void read(const nlohmann::json& doc, const DYGR_DIE_INFO& die, UDM_DEVICE_MODEL_DATA& out) const {
        if (!doc.is_object())
            throw DEV_DATA_ERROR(file + ": expected an object");
        auto db = std::make_shared<UDM_DB>();
        std::map<std::string, UDM_BYTE4_TRAIT*> byte4;
        const nlohmann::json& traits = list(doc, "traits");
        for (size_t i = 0; i < traits.size(); ++i) {
            const std::string name = get<std::string>(traits[i], "name", "traits", i);
            const std::string group = get<std::string>(traits[i], "group", "traits", i);
            // Names are unique across both trait kinds, which takes two lookups: byte-4 traits are
            // in the local map, float traits in the database.
            if (byte4.count(name) != 0 || db->find_float_trait(name) != nullptr)
                fail("traits", i, "trait " + name + " is named twice");
            // The presence of "value" decides the kind. With it the trait is a float carrying that
            // one number; without it, it is a byte-4 trait whose numbers come from the modules.
            if (traits[i].contains("value"))
                db->add_float_trait(name, group, get<float>(traits[i], "value", "traits", i));
            else
                byte4[name] = db->add_byte4_trait(name, group);
        }
        std::map<std::string, UDM_MODULE*> modules;
        const nlohmann::json& module_list = list(doc, "modules");
        for (size_t i = 0; i < module_list.size(); ++i) {
            const nlohmann::json& e = module_list[i];
            const std::string name = get<std::string>(e, "name", "modules", i);
            if (modules.count(name) != 0)
                fail("modules", i, "module " + name + " is named twice");
            UDM_MODULE* module = db->add_module(name, get_or<bool>(e, "routing_root", false, "modules", i));
            modules[name] = module;
            for (const auto& [trait, value] : members(e, "values", "modules", i)) {
                // Only byte-4 traits are searched, so a module that tries to set a float trait
                // fails here as well.
                auto it = byte4.find(trait);
                if (it == byte4.end())
                    fail("modules", i, "no byte-4 trait " + trait);
                if (!value.is_number_integer())
                    fail("modules", i, "the value of " + trait + " is no whole number");
                module->set_value(it->second, value.get<int32_t>());
            }
        }

        // Without place data, a "sites" entry makes no instances, whereas an entry with an
        // explicit "site" is refused because its block stays -1.
        const DYGR_PLACE_INFO* place = dygr_read_place_data(die);
        std::map<std::string, const UDM_UNFOLDED_INSTANCE*> by_uid;
        const nlohmann::json& instances = list(doc, "instances");
        for (size_t i = 0; i < instances.size(); ++i) {
            const nlohmann::json& e = instances[i];
            const std::string module_name = get<std::string>(e, "module", "instances", i);
            auto module = modules.find(module_name);
            if (module == modules.end())
                fail("instances", i, "unknown module " + module_name);
            // One description serves the whole entry: the loop below changes only uid and
            // block_location and passes a copy to add_instance each time.
            UDM_INSTANCE_DESC desc;
            desc.module = module->second;
            desc.ip_root = get_or<bool>(e, "ip_root", true, "instances", i);
            desc.spare_row = get_or<bool>(e, "spare_row", false, "instances", i);
            desc.inside_ip = get_or<bool>(e, "inside_ip", false, "instances", i);
            // (uid, block location) of each instance the entry stands for.
            std::vector<std::pair<std::string, int>> made;
            if (e.contains("sites")) {
                // One instance per die site of the element type, named after its site.
                const int type = get<int>(e, "sites", "instances", i);
                if (place != nullptr)
                    for (unsigned site : place->gids(static_cast<DEV_ELEMENT_ENUM>(type))) {
                        const DYGR_PLACE_SITE& s = place->sites()[site];
                        // For module M, a site at x 3, y 5, z 0 gives the uid M_X3_Y5_N0, and the
                        // site's index becomes the block location.
                        made.emplace_back(module_name + "_X" + std::to_string(s.x) + "_Y" +
                                              std::to_string(s.y) + "_N" + std::to_string(s.z),
                                          static_cast<int>(site));
                    }
            } else {
                // An entry without "site" keeps -1, so its instance exists by uid but cannot be
                // found by block.
                int block = -1;
                if (e.contains("site")) {
                    const auto at = get<std::vector<int>>(e, "site", "instances", i);
                    if (at.size() != 3)
                        fail("instances", i, "\"site\" must be [x, y, z]");
                    // Negative x or y is ruled out before the lookup. The lookup gives the sites
                    // at that position, and z then picks among them.
                    if (place != nullptr && at[0] >= 0 && at[1] >= 0)
                        for (unsigned site : place->get_location_indexes(at[0], at[1]))
                            if (place->sites()[site].z == at[2])
                                block = static_cast<int>(site);
                    if (block < 0)
                        fail("instances", i, "\"site\" names no site of the die");
                }
                made.emplace_back(get<std::string>(e, "uid", "instances", i), block);
            }
            const auto parameters = members(e, "parameters", "instances", i);
            for (const auto& [uid, block] : made) {
                // Uids must be unique over all entries, generated names included, because
                // parameters and routing nodes refer to instances by uid alone.
                if (by_uid.count(uid) != 0)
                    fail("instances", i, "instance " + uid + " is named twice");
                desc.uid = uid;
                desc.block_location = block;
                by_uid[uid] = db->add_instance(desc);
                for (const auto& [parameter, value] : parameters) {
                    if (!value.is_string())
                        fail("instances", i, "parameter " + parameter + " is no text");
                    out.parameters.push_back({uid, parameter, value.get<std::string>()});
                }
            }
        }

        const DYGR_ROUTE_INFO* route = dygr_read_route_data(die);
        const nlohmann::json& nodes = list(doc, "routing_nodes");
        for (size_t i = 0; i < nodes.size(); ++i) {
            const nlohmann::json& e = nodes[i];
            const auto element = get<std::vector<int>>(e, "element", "routing_nodes", i);
            if (element.size() != 4)
                fail("routing_nodes", i, "\"element\" must be [type, x, y, index]");
            // The file order differs from the argument order: [5, 10, 20, 3] is type 5, x 10, y
            // 20, index 3, and becomes get_gid(5, 3, 10, 20). Without routing data, any listed
            // node ends up refused.
            const unsigned gid = route != nullptr ? route->get_gid(static_cast<DEV_ELEMENT_ENUM>(element[0]),
                                                                   element[3], element[1], element[2])
                                                  : DEV_ILLEGAL_GLOBAL_ID;
            if (gid == DEV_ILLEGAL_GLOBAL_ID)
                fail("routing_nodes", i, "\"element\" names no routing element of the die");
            const std::string uid = get<std::string>(e, "instance", "routing_nodes", i);
            auto instance = by_uid.find(uid);
            if (instance == by_uid.end())
                fail("routing_nodes", i, "unknown instance " + uid);
            db->get_routing_template_graph()->set_node_port(
                DYGR_ROUTE_INFO::get_node_id(gid),
                {instance->second, get_or<std::string>(e, "port", "", "routing_nodes", i)});
        }

        const nlohmann::json& blocks = list(doc, "chip_blocks");
        for (size_t i = 0; i < blocks.size(); ++i)
            out.blocks.push_back(block(blocks[i], i));
        // The database is handed over only after every section has been read, so a failure leaves
        // out.db untouched, although parameters or blocks may already have been appended.
        out.db = std::move(db);
    }
};

}  // namespace

std::string udm_model_file_path(const std::string& directory, const std::string& device_name) {
    return directory + "/udm_" + device_name + ".json";
}

UDM_DEVICE_MODEL_DATA udm_read_device_model(const std::string& directory, const DEV_DEVICE_INFO& device,
                                            const DYGR_DIE_INFO& die) {
    UDM_DEVICE_MODEL_DATA data;
    const std::string path = udm_model_file_path(directory, device.name);
    std::error_code error;
    // This overload of exists reports trouble through the error code instead of throwing, so a
    // path that cannot be examined counts as having no model.
    if (!std::filesystem::exists(path, error))
        return data;
    UDM_FILE_READER{{path}}.read(dev_read_json_file(path), die, data);
    return data;
}

UDM_DEVICE_MODEL_DATA udm_read_device_model(const std::string& directory, const DEV_DEVICE_INFO& device,
                                            const DEV_CATALOGUE& catalogue) {
    std::error_code error;
    // Checking for the model first avoids reading the die file for a device that has none.
    if (!std::filesystem::exists(udm_model_file_path(directory, device.name), error))
        return {};
    DYGR_DIE_INFO die("");  // an empty name reads nothing
    if (!device.die.empty())
        dygr_read_die_file(directory, device.die, catalogue, die);
    return udm_read_device_model(directory, device, die);
}

// Attaches the model database to the device and drops the parameters and blocks read with it.
// Nothing happens when the catalogue entry or die data is missing. After a data error the device
// keeps the database it had, because the exception leaves before set_udm_db is called.
void udm_set_device_model(DEV_DEVICE& device) {
    const DEV_DEVICE_INFO* info = dev_catalogue().find_device(device.get_basic_info()->get_device_enum());
    const DEV_DIE_INFO* die = device.get_die_info();
    if (info == nullptr || die == nullptr || die->get_dygr_die_info() == nullptr)
        return;
    try {
        device.set_udm_db(udm_read_device_model(dev_data_directory(), *info, *die->get_dygr_die_info()).db);
    } catch (const DEV_DATA_ERROR& e) {
        MSG_INTERNAL_ERROR::report_varg("DEV", __FILE__, __LINE__, "Device data file %s", e.what());
    }
}
