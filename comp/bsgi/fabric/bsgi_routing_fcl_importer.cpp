/*
 * Joins the borrowed configuration ports of a block to the ports that lend them, by adding
 * create-net operations to a recipe. The first connection makes one shared processor, which loads
 * the current device's table, indexes its names and lays the nets out as one flat run of name
 * triples per borrowing block. Later connections look up the block's name, turn its run into
 * "<block>:<port>" texts and queue a net for each pair whose lender is mapped. The flat run and
 * the index vectors hold pointers into the two bimaps, so the bimaps must stay unchanged until the
 * next rebuild.
 */
#include "fabric/bsgi_routing_fcl_importer.h"

#include <boost/io/quoted.hpp>
#include <cstdint>
#include <iostream>
#include <limits>

#include "bsgi_assert.h"
#include "bsgi_borrowed_bit_nets_sys.h"
#include "cmp_bsg.h"
#include "core_gen.h"
#include "devstore_dstr.h"
#include "netlist/bsgi_cdb_block_mapper.h"
#include "netlist/bsgi_compiler_proxy.h"

const std::map<DEV_FAMILY_ENUM, std::string> l_family_to_string_map = {
    {static_cast<DEV_FAMILY_ENUM>(48), "14nm"},
    {static_cast<DEV_FAMILY_ENUM>(28), "10nm"},
};

BSGI_ROUTING_FCL_PROCESSOR* s_bsgi_routing_fcl_processor = nullptr;

namespace {

// Joins path elements with one "/" between them; an empty element adds nothing.
std::string join_path(std::initializer_list<std::string> elements) {
    std::string path;
    for (const std::string& element : elements) {
        if (element.empty())
            continue;
        // The separator is left out when the path already ends in one: {"/data/", "devinfo"} gives
        // "/data/devinfo". A slash at the start of a later element is kept as it is.
        if (!path.empty() && path.back() != '/')
            path += '/';
        path += element;
    }
    return path;
}

// "<block>:<port>", made in one allocation.
std::string port_text(const std::string& block, const std::string& port) {
    std::string text;
    text.reserve(block.size() + 1 + port.size());
    text.append(block).append(1, ':').append(port);
    return text;
}

// Each index's name in the map, by index from 0 to count - 1; the names point into the map.
void index_names(const BSGI_ROUTING_FCL_PROCESSOR::NAME_INDEX_MAP& map, int32_t count,
                 std::vector<const std::string*>& names) {
    // A slot stays null when the bimap refused its pair because the name was already there: for
    // ports "a", "b", "a" the result is {&"a", &"b", null}. The indices in the map are used
    // unchecked, so each must be from 0 to count - 1.
    names.assign(static_cast<size_t>(count), nullptr);
    for (const auto& entry : map.right)
        names[static_cast<size_t>(entry.first)] = &entry.second;
}

// The name of the index; null for an index the map lacks.
const std::string* name_of(const std::vector<const std::string*>& names, int32_t index) {
    return index >= 0 && static_cast<size_t>(index) < names.size() ? names[static_cast<size_t>(index)]
                                                                   : nullptr;
}

// The maps keep indices as 32-bit values.
constexpr uint64_t k_max_index = static_cast<uint64_t>(std::numeric_limits<int32_t>::max());

}  // namespace

std::string BSGI_ROUTING_FCL_PROCESSOR::get_bb_nets_path() {
    const DEV_BASIC_INFO* info = BSGI_DEV_PROXY::get_instance().get_dev_device()->get_basic_info();
    const DEV_FAMILY_ENUM family = info->get_family_enum();
    const auto folder = l_family_to_string_map.find(family);
    if (folder == l_family_to_string_map.end())
        BSGI_INTERNAL_ERROR("l_family_to_string_map.find( family ) != l_family_to_string_map.end()");
    DEV_DEVICE_ENUM device = info->get_device_enum();
    const DEV_PART_MANAGER parts;
    // A device with a base device reads the base's table, so devices sharing a base share one
    // file. Zero stands for no base and keeps the device itself.
    if (const DEV_DEVICE_ENUM base = parts.get_base_device_of(device); base != 0)
        device = base;
    // The result has the form
    // <data>/devinfo/<folder>/bcm_sim_fcd/<device>/ddb_bsgi_borrowed_bit_nets. For family 48 the
    // folder is "14nm".
    return join_path({gen_get_unshipped_data_fullpath(), "devinfo", folder->second, "bcm_sim_fcd",
                      gen_tolower(dstr_get_debug_string(device)), "ddb_bsgi_borrowed_bit_nets"});
}

BSGI_ROUTING_FCL_PROCESSOR::BSGI_ROUTING_FCL_PROCESSOR() : m_path(get_bb_nets_path()) {
    // The path is printed between double quotes with "&" as the escape character, so a quote or an
    // "&" inside it appears with an "&" in front.
    std::cout << "Loading borrowed bit nets file: " << boost::io::quoted(m_path, '&', '"') << std::endl;
    m_bb_nets = BSGI_BORROWED_BIT_NETS::load_from_file(m_path);
    // A null table is not an error here: the look-ups stay empty and get_borrowed_port_pairs
    // answers each block with no pairs.
    m_has_bb_nets = m_bb_nets != nullptr;
    if (m_has_bb_nets)
        build_borrow_maps();
}

// The processor owns the table from here on. Building the look-ups may already delete it when its
// indices are out of range, so the caller must not use its pointer after this call; get_bb_nets
// tells whether the table was kept.
BSGI_ROUTING_FCL_PROCESSOR::BSGI_ROUTING_FCL_PROCESSOR(BSGI_BORROWED_BIT_NETS* bb_nets, std::string path)
    : m_path(std::move(path)), m_has_bb_nets(bb_nets != nullptr), m_bb_nets(bb_nets) {
    if (m_has_bb_nets)
        build_borrow_maps();
}

BSGI_ROUTING_FCL_PROCESSOR::~BSGI_ROUTING_FCL_PROCESSOR() {
    // The borrower entries are raw pointers in a vector, so they are deleted by clear_maps and not
    // by the member's own destructor.
    clear_maps();
    delete m_bb_nets;
}

// The look-ups that point into the two bimaps are emptied before the bimaps, so no view or pointer
// outlives the string it refers to.
void BSGI_ROUTING_FCL_PROCESSOR::clear_maps() {
    for (BSGI_BORROWER_ENTRY* entry : m_borrowers_by_uid)
        delete entry;
    m_borrowers_by_uid.clear();
    m_uid_index_by_name.clear();
    m_uid_names_by_index.clear();
    m_port_names_by_index.clear();
    m_named_pairs.clear();
    m_pairs_begin.clear();
    m_block_uids.clear();
    m_port_names.clear();
}

bool BSGI_ROUTING_FCL_PROCESSOR::has_indices_in_range() const {
    const BSGI_BORROWED_BIT_NETS& nets = *m_bb_nets;
    const uint64_t uids = nets.get_num_uids();
    const uint64_t ports = nets.get_num_ports();
    if (uids > k_max_index + 1 || ports > k_max_index + 1)
        return false;
    // The accessors test each index against its own vector, so four vectors of unequal length end
    // here too, as an out-of-range net.
    return nets.has_consistent_nets();
}

void BSGI_ROUTING_FCL_PROCESSOR::build_borrow_maps() {
    clear_maps();
    if (m_bb_nets == nullptr)
        return;
    if (!has_indices_in_range()) {
        // A damaged file: the routing flow goes on without borrowed-bit nets.
        bsgi_debug_printf(2, "Borrowed bit nets file %s has indices out of range", m_path.c_str());
        // Pointer and flag change together, since the query tests the flag alone. The look-ups are
        // already empty at this point.
        delete m_bb_nets;
        m_bb_nets = nullptr;
        m_has_bb_nets = false;
        return;
    }
    const BSGI_BORROWED_BIT_NETS& nets = *m_bb_nets;
    const int32_t uids = static_cast<int32_t>(nets.get_num_uids());
    const int32_t ports = static_cast<int32_t>(nets.get_num_ports());
    // A bimap refuses a pair when either side is present, so a repeated name keeps its first index
    // and the later index gets no name.
    for (int32_t i = 0; i < uids; ++i)
        m_block_uids.insert(NAME_INDEX_MAP::value_type(nets.get_uid(i).cname(), i));
    for (int32_t j = 0; j < ports; ++j)
        m_port_names.insert(NAME_INDEX_MAP::value_type(nets.get_port(j), j));
    index_names(m_block_uids, uids, m_uid_names_by_index);
    // The keys are views of the strings inside the bimap, whose nodes do not move. A query by
    // std::string therefore needs no copy of the name.
    m_uid_index_by_name.reserve(m_block_uids.size());
    for (const auto& entry : m_block_uids.left)
        m_uid_index_by_name.emplace(entry.first, entry.second);
    index_names(m_port_names, ports, m_port_names_by_index);
    m_borrowers_by_uid.assign(static_cast<size_t>(uids), nullptr);
    const uint64_t count = nets.get_num_nets();
    for (uint64_t k = 0; k < count; ++k) {
        const auto borrower = static_cast<int32_t>(nets.get_borrower(k));
        // The reference is to the slot itself, so the new entry is owned by the vector at once and
        // a uid that borrows nothing keeps a null slot.
        BSGI_BORROWER_ENTRY*& entry = m_borrowers_by_uid[static_cast<size_t>(borrower)];
        if (entry == nullptr) {
            entry = new BSGI_BORROWER_ENTRY;
            entry->m_uid_index = borrower;
        }
        // The first net of a borrower port wins.
        entry->m_lenders_by_port.emplace(static_cast<int32_t>(nets.get_borrower_port(k)),
                                         std::make_pair(static_cast<int32_t>(nets.get_lender(k)),
                                                        static_cast<int32_t>(nets.get_lender_port(k))));
    }
    // The entries laid out flat with their names once, so that a block's pairs are read in one run.
    m_pairs_begin.reserve(static_cast<size_t>(uids) + 1);
    for (const BSGI_BORROWER_ENTRY* entry : m_borrowers_by_uid) {
        // Each uid records where its run starts, even when the run is empty. With 2, 0 and 1
        // entries for three uids the starts are 0, 2, 2 and the closing value is 3, so uid 1 reads
        // from 2 up to 2, which is nothing.
        m_pairs_begin.push_back(static_cast<uint32_t>(m_named_pairs.size()));
        if (entry != nullptr)
            for (const auto& [borrow_port, lender] : entry->m_lenders_by_port)
                m_named_pairs.push_back({name_of(m_port_names_by_index, borrow_port),
                                         name_of(m_uid_names_by_index, lender.first),
                                         name_of(m_port_names_by_index, lender.second)});
    }
    // The closing value gives the last uid an end, as the query reads the start of uid + 1.
    m_pairs_begin.push_back(static_cast<uint32_t>(m_named_pairs.size()));
}

std::vector<BSGI_ROUTING_FCL_PROCESSOR::PORT_PAIR> BSGI_ROUTING_FCL_PROCESSOR::get_borrowed_port_pairs(
    const std::string& block_name) const {
    std::vector<PORT_PAIR> pairs;
    if (!m_has_bb_nets)
        return pairs;
    const auto block_it = m_uid_index_by_name.find(block_name);
    if (block_it == m_uid_index_by_name.end())
        return pairs;
    // A uid that borrows nothing has no pairs.
    const size_t uid = static_cast<size_t>(block_it->second);
    pairs.reserve(m_pairs_begin[uid + 1] - m_pairs_begin[uid]);
    for (size_t i = m_pairs_begin[uid]; i < m_pairs_begin[uid + 1]; ++i) {
        const NAMED_PAIR& pair = m_named_pairs[i];
        // A missing name is reported when a block that uses it is queried, not while the table is
        // indexed, so a gap in one block's nets does not stop the others.
        if (pair.borrow_port == nullptr)
            BSGI_INTERNAL_ERROR("borrow_port_it != m_port_names.right.end()");
        if (pair.lend_block == nullptr)
            BSGI_INTERNAL_ERROR("lend_block_it != m_block_uids.right.end()");
        if (pair.lend_port == nullptr)
            BSGI_INTERNAL_ERROR("lend_port_it != m_port_names.right.end()");
        pairs.emplace_back(port_text(block_name, *pair.borrow_port),
                           port_text(*pair.lend_block, *pair.lend_port));
    }
    return pairs;
}

void bsgi_routing_connect_block_borrowed_bits(BSG_NETLIST* netlist, BSG_RECIPE* recipe,
                                              const BSGI_ICD_BLOCK_INSTANCE& block) {
    // The table is chosen by the device that is current at the first call; a later change of
    // device does not reload it.
    if (s_bsgi_routing_fcl_processor == nullptr)
        s_bsgi_routing_fcl_processor = new BSGI_ROUTING_FCL_PROCESSOR();
    const std::vector<BSGI_ROUTING_FCL_PROCESSOR::PORT_PAIR> pairs =
        s_bsgi_routing_fcl_processor->get_borrowed_port_pairs(block.get_name());
    if (pairs.empty())
        return;
    const BSGI_CDB_BLOCK_MAPPER* mapper = BSGI_CDB_BLOCK_MAPPER::get_instance();
    for (const auto& [borrow_text, lend_text] : pairs) {
        // The lender's block name is the text before the first colon: "B2:q" gives "B2".
        const BSGI_ICD_BLOCK_INSTANCE lender(lend_text.substr(0, lend_text.find(':')));
        // Unmapped lenders are passed over before the port look-up, because
        // bsgi_routing_connect_fcl_ports treats a port it cannot find as an internal error.
        if (mapper->is_mapped_block(lender))
            bsgi_routing_connect_fcl_ports(netlist, recipe, borrow_text, lend_text);
    }
}

void bsgi_routing_connect_fcl_ports(BSG_NETLIST* netlist, BSG_RECIPE* recipe, const std::string& borrow_text,
                                    const std::string& lend_text) {
    const BSG_PORT* borrow_port = BSGI_ICD_INSTANCE_PORT::lookup_bsg_port(netlist, borrow_text);
    const BSG_PORT* lend_port = BSGI_ICD_INSTANCE_PORT::lookup_bsg_port(netlist, lend_text);
    if (borrow_port == nullptr)
        MSG_INTERNAL_ERROR::report_varg("BSGI", bsgi_unit_path, __LINE__, "Failed to find FCL port: %s!",
                                        borrow_text.c_str());
    if (lend_port == nullptr)
        MSG_INTERNAL_ERROR::report_varg("BSGI", bsgi_unit_path, __LINE__, "Failed to find FCL port: %s!",
                                        lend_text.c_str());
    recipe->add_operation(BSG_CREATE_NET_OP({borrow_port, lend_port}));
}
