/*
 * Classifies element types and routing nodes by the category in their device element description.
 * A null basic_info or a type without a description gives false, or the NONE category, instead of
 * an error.
 */
#include "store_cdb_re.h"

namespace CDB_RE_PR_NODE_QUERIES {

DEV_ELEMENT_CATEGORY_ENUM get_element_category(DEV_ELEMENT_ENUM type) {
    // The element table is the same for every device; any basic information reads it.
    const DEV_ELEMENT_DESC* desc = DEV_BASIC_INFO(DEV_PART_INVALID).get_element_by_enum(type);
    return desc != nullptr ? desc->get_category() : DEV_ELEMENT_CATEGORY_NONE;
}

bool is_inter_block_element(DEV_ELEMENT_ENUM type) {
    return get_element_category(type) != DEV_ELEMENT_CATEGORY_NONE;
}

bool get_is_node_global(const DEV_BASIC_INFO* basic_info, DEV_FAMILY_ENUM, DEV_ELEMENT_ENUM type) {
    const DEV_ELEMENT_DESC* desc = basic_info != nullptr ? basic_info->get_element_by_enum(type) : nullptr;
    return desc != nullptr && desc->get_category() == DEV_ELEMENT_CATEGORY_CLOCK;
}

// Membership in global_nodes overrides the category: a wire of the inter-block category gives
// false once its gid is in the set, so one type can give different answers for different gids.
bool is_inter_block_gid(const DEV_BASIC_INFO* basic_info, const CDB_RE_GLOBAL_NODE_SET& global_nodes,
                        DEV_FAMILY_ENUM, DEV_ELEMENT_ENUM type, uint32_t gid) {
    const DEV_ELEMENT_DESC* desc = basic_info != nullptr ? basic_info->get_element_by_enum(type) : nullptr;
    return desc != nullptr && desc->get_category() == DEV_ELEMENT_CATEGORY_INTER_BLOCK_WIRE &&
           !global_nodes.contains(gid);
}

bool is_vepi_type(DEV_ELEMENT_ENUM type) {
    return type == 266 || type == 911 || type == 3287 || type == 1929;
}

}  // namespace CDB_RE_PR_NODE_QUERIES
