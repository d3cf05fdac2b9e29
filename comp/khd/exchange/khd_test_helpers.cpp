// Builders of test projects, designs and models, the design test fixture and the device creator.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

#include "core_cfg_ini.h"
#include "core_fio.h"
#include "core_gen.h"
#include "core_verno.h"
#include "devstore_dmgr.h"
#include "devstore_dstr.h"
#include "devstore_dygr.h"
#include "khd_assert.h"
#include "khd_database_utils_sys.h"
#include "khd_design_impl.h"
#include "khd_root_sys.h"
#include "khd_test_sys.h"
#include "khd_unit_test_sys.h"
#include "store_cdb_atom.h"
#include "store_cdb_mgr.h"

namespace {

// Passed to each create_chip call in the builders, so the test namespaces all get a chip of the
// same type.
constexpr int k_chip_type = 1;
constexpr DEV_FAMILY_ENUM k_chip_db_family = static_cast<DEV_FAMILY_ENUM>(50);

// Whether open_project_and_revision opened (or found) the project.
bool g_khd_test_project_opened = false;

// Removes the old file first because create_file refuses a path that exists. If the removal
// reports false, nothing is written.
bool replace_file(const std::string& file, const std::string& text) {
    if (!FIO_FILE_SYSTEM::remove_if_exists(file))
        return false;
    return KHD_TEST::create_file(file, text);
}

// Equal lengths are checked first, so the walk over a cannot run past the end of b.
bool equal_ignoring_case(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Keeps a linker made by the builders while it holds links; the namespaces undo their links when they
// go, and linkers left without any are released on the next call.
HDB_MODEL_LINKER* keep_model_linker(HDB_MODEL_LINKER* linker) {
    // Takes ownership of the linker. The clean-up runs before the new one is stored: a fresh
    // linker has no links until the caller adds them after this returns, and cleaning afterwards
    // would delete it at once. A returned pointer stays valid only while its linker holds links or
    // until the next call.
    static std::vector<std::unique_ptr<HDB_MODEL_LINKER>> linkers;
    linkers.erase(
        std::remove_if(linkers.begin(), linkers.end(),
                       [](const std::unique_ptr<HDB_MODEL_LINKER>& kept) { return kept->size() == 0; }),
        linkers.end());
    linkers.emplace_back(linker);
    return linker;
}

// The project's folder, absolute, with a trailing "/" so that its directory part is the folder.
FIO_PATH absolute_project_path(const std::string& project_path) {
    return FIO_PATH(FIO_PATH(project_path).become_absolute("").fullpath() + "/");
}

// The root must already have its database service, so builders that go through it can run only
// after the root has been initialized.
KDB_SERVICE* root_kdb_service() {
    KDB_SERVICE* kdb = KHD_ROOT::get().get_kdb_service();
    KHD_ASSERT(kdb);
    return kdb;
}

// A model of the type made by the root's service at the path.
template <class MODEL>
MODEL* create_service_model(const KDB_PATH& path) {
    // The type string picks what the service builds, and the cast then confirms that the result
    // really is the requested class.
    KDB_MODEL* kdb_model = root_kdb_service()->create_model(MODEL::s_model_type_string, path);
    KHD_ASSERT(kdb_model);
    auto* model = dynamic_cast<MODEL*>(kdb_model);
    if (model == nullptr) {
        // The model is deleted before the assertion on the null cast result, because nothing else
        // holds it at that point.
        delete kdb_model;
        KHD_ASSERT(model);
    }
    return model;
}

}  // namespace

// ---- files and projects ----

bool KHD_TEST::create_file(const std::string& path, const std::string& text) {
    // Never overwrites: an existing path gives false and is left untouched. Callers that want
    // replacement go through replace_file.
    if (FIO_FILE_SYSTEM::exists(path))
        return false;
    return FIO_FILE_SYSTEM::write_replacing(path, text);
}

// Every line gets a newline back, including the last. A file holding "a" without a final newline
// is returned as "a\n", and an empty file as an empty string.
std::string KHD_TEST::read_file(const std::string& path) {
    FIO_INPUT_FILE input(path);
    input.open();
    std::istream& in = input.stream();
    std::string text;
    std::string line;
    while (std::getline(in, line))
        text += line + "\n";
    return text;
}

void KHD_TEST::delete_directory(const std::string& name) {
    // The name must be a plain entry of the current directory. Separators, wildcards and ".." are
    // checked first because the removal below is recursive.
    KHD_ASSERT(name.find('/') == std::string::npos);
    KHD_ASSERT(name.find('\\') == std::string::npos);
    KHD_ASSERT(name.find('*') == std::string::npos);
    KHD_ASSERT(name.find('?') == std::string::npos);
    KHD_ASSERT(name.find("..") == std::string::npos);
    FIO_FILE_SYSTEM::remove_recursively(FIO_PATH(FIO_FILE_SYSTEM::get_current_directory()).joined(name));
}

// Writes the mode line, a blank line and one PROJECT_REVISION line per revision in the order
// given. For a revision named top the line is PROJECT_REVISION = "top". An empty list still gives
// a file with the mode line.
bool KHD_TEST::create_kpf(const std::string& project, const std::vector<REVISION_INFO>& revisions) {
    std::string text = "KHD_MODE = \"on\"\n\n";
    for (const REVISION_INFO& revision : revisions)
        text += "PROJECT_REVISION = \"" + revision.name + "\"\n";
    return replace_file(project + ".kpf", text);
}

bool KHD_TEST::create_ksf(const std::string& revision, const std::string& text) {
    return replace_file(revision + ".ksf", text);
}

// Writes the project file first, then one settings file per revision, and stops at the first
// failure, so files already written stay on disk. With no revisions the project file is written,
// yet the result is false.
bool KHD_TEST::create_project_and_revision_files(const std::string& project,
                                                 const std::vector<REVISION_INFO>& revisions) {
    if (!create_kpf(project, revisions) || revisions.empty())
        return false;
    for (const REVISION_INFO& revision : revisions)
        if (!create_ksf(revision.name, revision.text))
            return false;
    return true;
}

bool KHD_TEST::remove_project_and_revision_files(const std::string& project,
                                                 const std::vector<REVISION_INFO>& revisions) {
    bool removed = true;
    for (const REVISION_INFO& revision : revisions)
        removed = FIO_FILE_SYSTEM::remove(revision.name + ".ksf") && removed;
    return FIO_FILE_SYSTEM::remove(project + ".kpf") && removed;
}

std::string KHD_TEST::get_full_project_path(const std::string& project) {
    return FIO_PATH(project).become_absolute("").fullpath();
}

// Opens a project in the current directory and uses the same name for its revision. Unlike
// open_project_and_revision, it does not touch the root or the flag that
// close_project_and_revision checks, so close_project is its counterpart.
void KHD_TEST::open_project(const std::string& name) {
    const FIO_PATH path = FIO_PATH(FIO_FILE_SYSTEM::get_current_directory()).joined(name);
    ACF_MANAGER* acf_mgr = ACF_MANAGER::get_acf_manager();
    KHD_ASSERT(acf_mgr);
    const ACF_MANAGER::STATUS status =
        acf_mgr->open_project(path.directory(), path.base(), name, false, true, true, false, false, false);
    KHD_ASSERT(status == ACF_MANAGER::LEGAL);
}

void KHD_TEST::close_project() {
    ACF_MANAGER* acf_mgr = ACF_MANAGER::get_acf_manager();
    KHD_ASSERT(acf_mgr);
    acf_mgr->close_project(false);
}

// A project that is already open is used as it is, without comparing its name to the one asked
// for. The flag is set in that case too, so close_project_and_revision will close it. The root is
// initialized only when a project is open.
bool KHD_TEST::open_project_and_revision(const std::string& project, const std::string& revision) {
    const std::string full_path = get_full_project_path(project);
    ACF_MANAGER* acf_mgr = ACF_MANAGER::get_acf_manager();
    bool opened = acf_mgr->is_project_open();
    if (!opened)
        opened = acf_mgr->open_project(full_path, project, revision, false, true, false, false, false,
                                       false) == ACF_MANAGER::LEGAL;
    if (opened) {
        g_khd_test_project_opened = true;
        KHD_ROOT::get().debug_initialize(revision, full_path);
    }
    return opened;
}

// Resets the root while the project is still open, then closes the project. Clearing the flag
// keeps a second call from closing again. The result is true in every case.
bool KHD_TEST::close_project_and_revision() {
    KHD_ROOT::get().reset();
    if (g_khd_test_project_opened) {
        ACF_MANAGER::get_acf_manager()->close_project(false);
        g_khd_test_project_opened = false;
    }
    cfg_set_off("khd_mode");
    return true;
}

// Compares without regard to white space. The expected text is taken by value so it can be
// stripped in place, and the extraction below skips white space in the stream, so "a b\n" matches
// "ab".
bool KHD_TEST::verify_stream(std::istream& stream, std::string expected) {
    expected.erase(std::remove_if(expected.begin(), expected.end(),
                                  [](unsigned char c) { return std::isspace(c) != 0; }),
                   expected.end());
    std::string actual;
    char c;
    while (stream >> c)
        actual += c;
    // Reading to the end leaves the stream in a failed state; it must be cleared and then moved
    // back to the start so the caller can read it again.
    stream.clear();
    stream.seekg(0);
    return actual == expected;
}

// The exact counterpart of verify_stream: the buffer iterators do not skip white space, so every
// space and newline counts.
bool KHD_TEST::verify_streambuf(std::istream& stream, const std::string& expected) {
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string actual((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    stream.clear();
    stream.seekg(0);
    return actual == expected;
}

// ---- device families ----

bool KHD_TEST::build_includes_family(DEV_FAMILY_ENUM family) {
    auto row = std::find_if(families.begin(), families.end(),
                            [family](const FAMILY_INFO& info) { return info.family == family; });
    if (row == families.end())
        KHD_INTERNAL_ERROR("Family \"%d\" is not a recognized device family.", static_cast<int>(family));
    const char* value = std::getenv(("BUILD_INCLUDES_" + row->code_name).c_str());
    return value == nullptr || !equal_ignoring_case(value, "0");
}

// Returns the first included family in table order, so reordering the table changes the default
// device of the tests. The error macro stands where a return value would be needed, so it must not
// return.
DEV_FAMILY_ENUM KHD_TEST::find_included_family() {
    for (const FAMILY_INFO& info : families)
        if (build_includes_family(static_cast<DEV_FAMILY_ENUM>(info.family)))
            return static_cast<DEV_FAMILY_ENUM>(info.family);
    KHD_INTERNAL_ERROR("There are no recognized device families in the current build.");
}

// Takes the part from the first table row of the family that find_included_family chose.
int KHD_TEST::find_included_device() {
    const DEV_FAMILY_ENUM family = find_included_family();
    for (const FAMILY_INFO& info : families)
        if (info.family == family)
            return info.part;
    KHD_INTERNAL_ERROR("There are no recognized device parts in the current build.");
}

// ---- designs, partitions and models ----

KHD_DESIGN* KHD_TEST::create_design(HDB_MODEL* flat_model) {
    KHD_DESIGN* design = new KHD_DESIGN_IMPL();
    set_flat_block_model(*design, flat_model);
    return design;
}

// The flat model has to go in before the root model, because the root partition's identifier is
// derived from the flat block's.
KHD_DESIGN* KHD_TEST::create_design(HDB_MODEL* flat_model, HDB_MODEL* root_model) {
    KHD_DESIGN* design = create_design(flat_model);
    KHD_ASSERT(design);
    set_root_partition_model(*design, root_model);
    return design;
}

void KHD_TEST::set_flat_block_model(KHD_DESIGN& design, HDB_MODEL* model) {
    // The flat block takes its identifier from the model's path, which keeps the two in step. The
    // cast is to a reference, so a design of another class throws std::bad_cast.
    dynamic_cast<KHD_DESIGN_IMPL&>(design).set_flat_block_vlnv(model->get_path().get_vlnv());
    design.get_flat().get_kdb_state()->put_model(model);
}

// Reuses the partition at "|" when the design has one and otherwise creates it on the root of the
// flat namespace. Its identifier is a copy of the flat block's with only the name changed to
// "root_partition".
KHD_PARTITION* KHD_TEST::set_root_partition_model(KHD_DESIGN& design, HDB_MODEL* model) {
    KDB_VLNV vlnv = design.get_flat_block_vlnv();
    vlnv.name = "root_partition";
    KHD_PARTITION* partition = design.is_partition("|")
                                   ? &design.get_partition(std::string("|"))
                                   : design.create_partition(design.get_flat().get_hdb().get_root(), vlnv);
    KDB_STATE* state = partition->get_state(KHD_PARTITION::s_unspecified).get_kdb_state();
    state->put_model(model);
    state->delete_models_when_cleared();
    return partition;
}

KHD_PARTITION* KHD_TEST::create_top_partition(KHD_DESIGN& design, const KDB_VLNV& vlnv) {
    return design.create_partition(design.get_flat().get_hdb().get_root(), vlnv);
}

// Builds a complete child partition under a parent: the partition assignment, the partition, its
// names and netlist models, the link between the two hierarchies, and a blackbox in the parent's
// netlist that stands for the child. The parent must already have a netlist, and the name's
// namespace must already have a model linker.
KHD_PARTITION* KHD_TEST::create_partition(KHD_DESIGN& design, HDB_INSTANCE_NAME* name, const KDB_VLNV& vlnv,
                                          KHD_PARTITION& parent) {
    KHD_ASSERT(!vlnv.name.empty());
    KHD_ASSERT(name);
    // Recorded under the bare partition name, so the settings hierarchy agrees with the partition
    // created on the next line.
    create_partition_assignment(name, vlnv.name);
    KHD_PARTITION* partition = design.create_partition(name, vlnv);
    KHD_ASSERT(partition);

    HDB_MODEL* hdb_model = create_hdb_model(vlnv);
    // This call already puts the netlist model into the partition's state, which is why only the
    // names model is put there below.
    CDB_ATOM_KDB_MODEL* atom_model = create_cdb_atom_model(partition, vlnv);
    atom_model->get_atom_netlist()->set_namespace(hdb_model->get_namespace());
    KDB_STATE* state = partition->get_state(KHD_PARTITION::s_unspecified).get_kdb_state();
    state->put_model(hdb_model);

    HDB_MODEL_LINKER* model_linker = name->get_namespace()->get_model_linker();
    KHD_ASSERT(model_linker);
    // Joins the instance in the parent's hierarchy to the root of the child's own namespace, so
    // the two name trees meet at the partition boundary.
    model_linker->link(name, hdb_model->get_namespace()->get_root());

    CDB_ATOM_NODE* node = CDB_ATOM_FACTORY::create_node(static_cast<CDB_ATOM_TYPE>(1), false);
    // The node is created through a numeric type, so the cast checks that it really is a blackbox
    // before a child netlist is attached to it.
    auto* blackbox = dynamic_cast<CDB_ATOM_BLACKBOX*>(node);
    KHD_ASSERT(blackbox);
    add_new_atom(&parent.get_netlist(), blackbox, name);
    // Ties the child's netlist to the node in the parent, which completes the netlist side of the
    // hierarchy as the linker did for the names.
    blackbox->set_child_netlist(atom_model->get_atom_netlist());

    state->set_service(design.get_kdb_service());
    return partition;
}

// Prepares a design for create_partition: flat and root models, a link between their namespaces, a
// root netlist, snapshot paths and a chip database. Both identifiers come from the given one with
// only the name replaced, by "_flat" and "root_partition". Returns the root partition.
KHD_PARTITION* KHD_TEST::create_design_models(KHD_DESIGN& design, const KDB_VLNV& vlnv,
                                              KHD_SNAPSHOT snapshot) {
    KDB_VLNV flat_vlnv = vlnv;
    flat_vlnv.name = "_flat";
    KDB_VLNV root_vlnv = vlnv;
    root_vlnv.name = "root_partition";

    // The flat model comes first, since set_root_partition_model reads the flat block's identifier
    // and may need the flat root to create the partition.
    set_flat_block_model(design, create_hdb_model(flat_vlnv));
    KHD_PARTITION* root = set_root_partition_model(design, create_hdb_model(root_vlnv));
    HDB_NAMESPACE& flat_namespace = design.get_flat().get_hdb();
    HDB_NAMESPACE& root_namespace = root->get_hdb();
    // The linker is handed to keep_model_linker before it has any links and gets its link at once;
    // without that link the next call would release it.
    keep_model_linker(hdb_create_model_linker())->link(flat_namespace.get_root(), root_namespace.get_root());

    CDB_ATOM_KDB_MODEL* atom_model = create_cdb_atom_model(root, root_vlnv);
    atom_model->get_atom_netlist()->set_namespace(&root_namespace);

    // The snapshot name becomes part of both state paths below, so NONE is refused here.
    KHD_ASSERT(snapshot != KHD_SNAPSHOT::NONE);
    KDB_PATH flat_path(flat_vlnv);
    flat_path.set_snapshot(snapshot.to_string());
    flat_path.set_iteration(1);
    design.get_flat().get_kdb_state()->set_path(flat_path);
    KDB_PATH root_path(root_vlnv);
    root_path.set_snapshot(snapshot.to_string());
    root_path.set_iteration(1);
    root->get_state(KHD_PARTITION::s_unspecified).get_kdb_state()->set_path(root_path);

    // The chip entry's HDB chip is the flat namespace's chip.
    CDB_CHIP_KDB_MODEL* chip_model = create_chip_db_model(root_vlnv, k_chip_db_family);
    chip_model->get_chip_db()->set_chip(flat_namespace.get_chip());
    design.get_flat().get_kdb_state()->put_model(chip_model);
    return root;
}

// Builds a names model through the root's service and gives it the minimum the other builders
// need: a type database, a root name, a chip and an entity section "my_top" on the root's source
// component.
HDB_MODEL* KHD_TEST::create_hdb_model(const KDB_VLNV& vlnv) {
    KDB_PATH path(vlnv);
    path.set_model("names");
    HDB_MODEL* model = create_service_model<HDB_MODEL>(path);
    HDB_NAMESPACE* ns = model->get_namespace();
    ns->create_type_db();
    ns->initialize_name_vector("root");
    HDB_CHIP* chip = ns->create_chip("top", k_chip_type);
    KHD_ASSERT(ns->get_short_name_db());
    // The chip is given the namespace's own short-name database, so both look names up in the same
    // one.
    chip->set_short_name_db(ns->get_short_name_db());
    HDB_INSTANCE_NAME* top_root = ns->get_root();
    KHD_ASSERT(top_root);
    HDB_SOURCE_COMPONENT* component = top_root->get_source_component();
    HDB_SECTION* section =
        component != nullptr ? create_section(component, ACF_SECTION_TYPE_ENTITY, "my_top") : nullptr;
    // One check covers two failures: a root without a source component and a section that could
    // not be created.
    KHD_ASSERT(section);
    return model;
}

// Builds the model directly, without the root's service, so it works before the root is
// initialized. Unlike the overload taking an identifier, it adds no chip and no entity section.
// The model takes over the namespace and the caller gets the model.
HDB_MODEL* KHD_TEST::create_hdb_model(const KDB_PATH& path) {
    std::unique_ptr<HDB_NAMESPACE> ns = HDB_NAMESPACE::create("root", path.get_name());
    KHD_ASSERT(ns);
    return new HDB_MODEL(path, std::move(ns));
}

// Names the namespace after the library in the path. Library "work" gives a namespace "work" with
// the top "work_top". Like the path overload of create_hdb_model it needs no service, but it does
// create a chip.
HDB_MODEL* KHD_TEST::create_names_model(const KDB_PATH& path) {
    const std::string& library = path.get(KDB_PATH::LIBRARY);
    std::unique_ptr<HDB_NAMESPACE> ns = HDB_NAMESPACE::create(library, library + "_top");
    KHD_ASSERT(ns);
    ns->create_chip("test_setup_chip", k_chip_type);
    return new HDB_MODEL(path, std::move(ns));
}

CDB_ATOM_KDB_MODEL* KHD_TEST::create_netlist_model(const KDB_PATH& path) {
    return new CDB_ATOM_KDB_MODEL(path);
}

// Creates the netlist model and also stores it in the partition's unspecified state, so callers
// must not put it there again. The namespace of the netlist is left for the caller to set.
CDB_ATOM_KDB_MODEL* KHD_TEST::create_cdb_atom_model(const KHD_PARTITION* partition, const KDB_VLNV& vlnv) {
    KDB_PATH path(vlnv);
    path.set_model("netlist");
    CDB_ATOM_KDB_MODEL* atom_model = create_service_model<CDB_ATOM_KDB_MODEL>(path);
    // The partition arrives as const, but storing a model changes its state, hence the cast.
    const_cast<KHD_PARTITION*>(partition)
        ->get_state(KHD_PARTITION::s_unspecified)
        .get_kdb_state()
        ->put_model(atom_model);
    KHD_ASSERT(atom_model->get_atom_netlist());
    return atom_model;
}

// Keeps the identifier's other parts but fixes the name to "_flat". Base and user family are set
// to the same value.
CDB_CHIP_KDB_MODEL* KHD_TEST::create_chip_db_model(const KDB_VLNV& vlnv, DEV_FAMILY_ENUM family) {
    KDB_PATH path(vlnv);
    path.set_name("_flat");
    path.set_model(CDB_CHIP_KDB_MODEL::s_model_type_string);
    CDB_CHIP_KDB_MODEL* model = create_service_model<CDB_CHIP_KDB_MODEL>(path);
    model->get_chip_db()->set_base_family_enum(family);
    model->get_chip_db()->set_user_family_enum(family);
    return model;
}

// The version comes from the running program, so these paths follow it rather than a fixed number.
// Library "work" and name "top" give an identifier for that pair under "_compiler", at snapshot
// "synthesized", iteration 1.
KDB_PATH KHD_TEST::create_path(const std::string& library, const std::string& name) {
    KDB_PATH path(KDB_VLNV("_compiler", library, name, ver_get_version_with_minor()));
    path.set_snapshot("synthesized");
    path.set_iteration(1);
    return path;
}

// The node must be in the netlist and have its instance name before finish_creation is called, so
// the order of the three calls matters.
void KHD_TEST::add_new_atom(CDB_ATOM_NETLIST* netlist, CDB_ATOM_NODE* atom, HDB_INSTANCE_NAME* name) {
    netlist->add_node(atom, false);
    atom->set_instance_name(name);
    atom->finish_creation();
}

// ---- hierarchy namespaces, names, sections and assignments ----

HDB_NAMESPACE* KHD_TEST::create_namespace(const std::string& name) {
    // Ownership leaves the unique_ptr here, so the caller must delete the namespace.
    HDB_NAMESPACE* ns = HDB_NAMESPACE::create(name, name).release();
    ns->create_chip(name, k_chip_type);
    return ns;
}

// A null parent means the namespace's root, so top-level names can be made without looking the
// root up.
HDB_INSTANCE_NAME* KHD_TEST::create_name(HDB_NAMESPACE* hdb, const std::string& name,
                                         const std::string& entity, const std::string& library,
                                         HDB_INSTANCE_NAME* parent) {
    KHD_ASSERT(hdb);
    return hdb->create_instance_name(name, entity, library, parent != nullptr ? parent : hdb->get_root());
}

HDB_SECTION* KHD_TEST::create_section(HDB_SOURCE_COMPONENT* component, ACF_SECTION_TYPE_ENUM type,
                                      const std::string& name) {
    return component->create_section(type, name);
}

// The caller owns the returned maker. The given flags are only switched on; flags the constructor
// set by itself are not cleared.
HDB_CAP_ASSIGNMENT_MAKER* KHD_TEST::create_assignment_maker(
    HDB_NAMESPACE* hdb, HDB_CAP_ASSIGNMENT_MAKER::PROCESSING_FLAGS flags) {
    auto* maker = new HDB_CAP_ASSIGNMENT_MAKER(hdb, false);
    maker->set_processing_flag(flags, true);
    return maker;
}

// The common base of the section builders. Null source, target or value pointers become empty
// strings, so callers can leave out what an assignment does not have; the section is the one thing
// that must be given.
HDB_ASSIGNMENT* KHD_TEST::create_hdb_assignment(HDB_INSTANCE_NAME* name, const std::string* from,
                                                const std::string* to, ACF_SECTION_TYPE_ENUM section_type,
                                                ACF_VARIABLE_TYPE_ENUM type, const char* value,
                                                HDB_SECTION* section) {
    KHD_ASSERT(section);
    HDB_CREATE_ASGN_INFO info;
    info.section_type = section_type;
    info.variable = type;
    info.instance_name = name;
    info.to = to != nullptr ? *to : std::string();
    info.value = value != nullptr ? value : "";
    info.from = from != nullptr ? *from : std::string();
    return section->create_assignment(info);
}

HDB_ASSIGNMENT* KHD_TEST::create_hdb_assignment_in_section(ACF_VARIABLE_TYPE_ENUM type,
                                                           const std::string& value, HDB_SECTION* section,
                                                           const std::string& to, const std::string& from) {
    KHD_ASSERT(section);
    // The section type is read from the section itself, so the assignment cannot disagree with the
    // place it is stored in. No instance name is passed; the target is known only by its path
    // text.
    return create_hdb_assignment(nullptr, &from, &to, section->get_section_type(), type, value.c_str(),
                                 section);
}

// Creates the assignment alone. The overload that takes instance names also creates the option
// that applies it to them.
HDB_ASSIGNMENT* KHD_TEST::create_hdb_instance_assignment(ACF_VARIABLE_TYPE_ENUM type,
                                                         const std::string& value, HDB_SECTION* section,
                                                         const std::string& to, const std::string& from) {
    return create_hdb_assignment_in_section(type, value, section, to, from);
}

// Stores the assignment in a section of the root's source component in the target's namespace and
// then creates an option for it. That section must exist already, since it is looked up and not
// created. Source and target are written as short paths, so they must belong to the same
// namespace.
HDB_OPTION* KHD_TEST::create_hdb_instance_assignment(ACF_VARIABLE_TYPE_ENUM type, const std::string& value,
                                                     ACF_SECTION_TYPE_ENUM section_type,
                                                     HDB_INSTANCE_NAME* target, HDB_INSTANCE_NAME* source) {
    HDB_NAMESPACE* dest_ns = target->get_namespace();
    KHD_ASSERT(dest_ns != nullptr);
    HDB_SOURCE_COMPONENT* src_comp = dest_ns->get_root()->get_source_component();
    KHD_ASSERT(src_comp != nullptr);
    HDB_SECTION* section = src_comp->find_section(section_type, "");
    KHD_ASSERT(section != nullptr);
    std::string from;
    if (source != nullptr) {
        HDB_NAMESPACE* src_ns = source->get_namespace();
        KHD_ASSERT(src_ns != nullptr);
        if (src_ns != dest_ns)
            KHD_INTERNAL_ERROR("So, we are supporting P2P assignments now?");
        from = source->get_short_hpath();
    }
    HDB_ASSIGNMENT* assignment =
        create_hdb_assignment_in_section(type, value, section, target->get_short_hpath(), from);
    // With a source the option belongs to the pair of names, without one to the target alone.
    return source != nullptr ? assignment->create_option(source, target) : assignment->create_option(target);
}

// The assignment is stored on the source component of the given name, while the option is created
// for the whole namespace. A name without a source component fails the same assertion as a failed
// creation.
HDB_OPTION* KHD_TEST::create_hdb_global_assignment(HDB_NAMESPACE* hdb, HDB_INSTANCE_NAME* name,
                                                   ACF_VARIABLE_TYPE_ENUM type, std::string value) {
    HDB_CREATE_ASGN_INFO info;
    info.section_type = ACF_SECTION_TYPE_GLOBAL;
    info.variable = type;
    info.value = std::move(value);
    HDB_SOURCE_COMPONENT* component = name->get_source_component();
    HDB_ASSIGNMENT* assignment = component != nullptr ? component->create_assignment(info) : nullptr;
    KHD_ASSERT(assignment);
    return assignment->create_option(hdb);
}

// Stores the assignment on the source component of the namespace's root, not on the instance's
// own, and points to the instance by its short path. An instance with short path "u1" and
// partition name "cpu" gives target "u1" and value "cpu".
void KHD_TEST::create_partition_assignment(HDB_INSTANCE_NAME* inst_name, const std::string& partition_name) {
    KHD_ASSERT(inst_name);
    HDB_CREATE_ASGN_INFO info;
    info.section_type = ACF_SECTION_TYPE_INSTANCE;
    info.variable = ACF_VARIABLE_TYPE_PARTITION;
    info.instance_name = inst_name;
    info.to = inst_name->get_short_hpath();
    info.value = partition_name;
    HDB_NAMESPACE* ns = inst_name->get_namespace();
    KHD_ASSERT(ns);
    HDB_SOURCE_COMPONENT* root_entity = ns->get_root()->get_source_component();
    KHD_ASSERT(root_entity);
    HDB_ASSIGNMENT* asgn = root_entity->create_assignment(info);
    KHD_ASSERT(asgn);
    // The option is what attaches the stored assignment to the instance itself.
    asgn->create_option(inst_name);
}

// ---- settings-manager assignments ----

ACF_ASSIGNMENT* KHD_TEST::create_acf_assignment(
    ACF_VARIABLE_TYPE_ENUM type, const std::string& variable, const std::string& value,
    const std::string& entity, const std::string& to, const std::string& from,
    const std::map<ACF_ARGUMENT_TYPE_ENUM, std::string>& arguments) {
    ACF_MGR_INPUT_PARAMETERS params;
    params.set_variable_type(type);
    params.set_variable_string(variable);
    params.set_value_string(value);
    params.set_entity_name(entity, true);
    params.set_to(to);
    params.set_from(from);
    for (const auto& arg : arguments)
        KHD_ASSERT(params.add_argument(arg.first, arg.second.c_str()));
    ACF_REVISION_MANAGER* revision_manager = ACF_MANAGER::get_acf_manager();
    // Held only around the change. The parameters are complete before it is taken, and the result
    // is asserted after it is released, so neither assertion can fail while the lock is held.
    revision_manager->write_lock(false);
    ACF_ASSIGNMENT* assignment = revision_manager->set_assignment(params);
    revision_manager->write_unlock(true);
    KHD_ASSERT(assignment);
    return assignment;
}

// Passes an empty variable string, so the variable is identified by its type.
ACF_ASSIGNMENT* KHD_TEST::create_acf_instance_assignment(
    ACF_VARIABLE_TYPE_ENUM type, const std::string& value, const std::string& entity, const std::string& to,
    const std::string& from, const std::map<ACF_ARGUMENT_TYPE_ENUM, std::string>& arguments) {
    return create_acf_assignment(type, "", value, entity, to, from, arguments);
}

// Takes no lock, so the caller has to hold the write lock when one is needed. The result is
// returned unchecked, unlike in create_acf_assignment. With NEEDS_ENTITY_YES the assignment names
// the project's top-level entity.
ACF_ASSIGNMENT* KHD_TEST::create_acf_global_assignment_no_lock(ACF_VARIABLE_TYPE_ENUM type, std::string value,
                                                               NEEDS_ENTITY needs_entity) {
    ACF_MANAGER* acf_mgr = ACF_MANAGER::get_acf_manager();
    KHD_ASSERT(acf_mgr);
    ACF_MGR_INPUT_PARAMETERS params;
    params.set_variable_type(type);
    params.set_value_string(value);
    if (needs_entity == NEEDS_ENTITY_YES)
        params.set_entity_name(acf_mgr->get_top_level_entity_name(), true);
    return acf_mgr->set_assignment(params);
}

// ---- the design test fixture ----

KHD_DESIGN_TEST_HELPER::KHD_DESIGN_TEST_HELPER(const std::string& project_path,
                                               const std::string& project_name,
                                               const std::string& revision_name)
    : m_project_path(project_path), m_project_name(project_name), m_revision_name(revision_name) {}

// Runs the same clean-up as tear_down, so a test that ends early still unloads its design and
// closes its project.
KHD_DESIGN_TEST_HELPER::~KHD_DESIGN_TEST_HELPER() {
    concrete_tear_down();
}

// The old database folder is deleted before the project is opened, so no models of an earlier run
// are found; the mock databases can be saved only after open has set the service.
void KHD_DESIGN_TEST_HELPER::set_up() {
    FIO_FILE_SYSTEM::remove_recursively(
        FIO_PATH(absolute_project_path(m_project_path).directory()).joined(GEN_KDB_DIR_NAME));
    open();
    commit_mock_databases(KHD_SNAPSHOT::SYNTHESIZED);
}

// Requires unit-test mode. The root is reset and the naming and flat settings are made before the
// project is opened, so the project and root start under them. The service pointer is taken last,
// since the root is initialized just before.
void KHD_DESIGN_TEST_HELPER::open() {
    KHD_ASSERT(gen_is_utst_mode());
    KHD_UNIT_TEST::set_unit_test_mode();
    m_khd_root = &KHD_ROOT::get();
    m_khd_root->reset();
    hdb_set_simple_name_mode();
    cfg_set_on("khd_enable_flat");

    const FIO_PATH project_path = absolute_project_path(m_project_path);
    m_acf_manager = ACF_MANAGER::get_acf_manager();
    const ACF_MANAGER::STATUS status = m_acf_manager->open_project(
        project_path.directory(), m_project_name, m_revision_name, false, true, true, false, false, false);
    KHD_ASSERT(status == ACF_MANAGER::LEGAL);
    // The initialization call sits inside the assertion, so KHD_ASSERT has to evaluate its
    // argument in every build.
    KHD_ASSERT(m_khd_root->debug_initialize(m_revision_name, project_path.fullpath()));
    m_kdb_service = m_khd_root->get_kdb_service();
}

// Builds a names model from the project's settings and saves it twice: first alone for the flat
// block, then with a netlist for the root partition. One state object and one model serve both
// saves, with only the paths changed in between.
void KHD_DESIGN_TEST_HELPER::commit_mock_databases(KHD_SNAPSHOT snapshot) {
    const KDB_VLNV vlnv = m_kdb_service->get_flat_block_vlnv(m_revision_name);
    HDB_MODEL* hdb_model = HDB_CAP_ASSIGNMENT_MAKER::create_hdb_from_acf(vlnv, "", ACF_FILE_CATEGORY_ALL);
    KHD_ASSERT(hdb_model);
    KDB_PATH path = hdb_model->get_path();
    path.set_snapshot(snapshot.to_string());
    // The snapshot is set on a copy of the path, so it has to be written back to the model before
    // the save.
    hdb_model->set_path(path);

    KDB_BASIC_STATE state;
    state.set_path(path.state_path());
    state.put_model(hdb_model);
    KHD_ASSERT(state.save(m_kdb_service, path.state_path()));

    auto* atom_model = new CDB_ATOM_KDB_MODEL(path);
    atom_model->get_atom_netlist()->set_namespace(hdb_model->get_namespace());
    // From here the names model is reused under the name "root_partition". Its path is set before
    // the model part changes to "netlist", so the names model keeps its own model part and only
    // the netlist model gets the new one.
    path.set_name("root_partition");
    hdb_model->set_path(path);
    path.set_model("netlist");
    atom_model->set_path(path);
    state.set_path(path.state_path());
    // The state still holds the names model from the first save, so the second save covers both
    // models.
    state.put_model(atom_model);
    KHD_ASSERT(state.save(m_kdb_service, path.state_path()));

    // The netlist refers to the namespace, so it goes first.
    state.clear_models_by_filter("netlist");
    delete atom_model;
}

void KHD_DESIGN_TEST_HELPER::tear_down() {
    concrete_tear_down();
}

// Shared by tear_down and the destructor. The design is unloaded and destroyed first, then the
// root is reset, and the project is closed last. The null checks let it run when open was never
// called, and clearing m_khd_root makes a second pass skip the reset.
void KHD_DESIGN_TEST_HELPER::concrete_tear_down() {
    KHD_ROOT& root = KHD_ROOT::get();
    if (root.has_design("")) {
        root.get_design("")->get_db_utils().unload_design();
        root.destroy_design("");
    }
    m_kdb_service = nullptr;
    if (m_khd_root != nullptr)
        m_khd_root->reset();
    if (m_acf_manager != nullptr)
        m_acf_manager->close_project(false);
    m_khd_root = nullptr;
}

// Deletes every model the service lists for the path and stops with an assertion when one cannot
// be deleted. Without a service, as before open or after the tear-down, it does nothing.
void KHD_DESIGN_TEST_HELPER::delete_models(const KDB_PATH& path) {
    if (m_kdb_service == nullptr)
        return;
    for (const KDB_MODEL_HEADER& header : m_kdb_service->list_model_headers(path)) {
        KHD_ASSERT(header.has_type());
        // Starts as false, so a call that never reports success is taken as a failure.
        bool delete_success = false;
        m_kdb_service->delete_model(header.get_path(), delete_success);
        KHD_ASSERT(delete_success);
    }
}

// Only the identifier and the snapshot are set in the path; the models to delete are whatever the
// service lists for that pair.
void KHD_DESIGN_TEST_HELPER::delete_snapshot(const KDB_VLNV& vlnv, const std::string& snapshot_name) {
    KDB_PATH path(vlnv.to_path_string());
    path.set_snapshot(snapshot_name);
    delete_models(path);
}

// A null description is replaced with a default one, so tests that do not care about its content
// can pass null.
KDB_IP_XACT_MODEL* KHD_DESIGN_TEST_HELPER::create_new_ip_xact_model(KDB_IP_XACT_DESCRIPTION* description) {
    if (description == nullptr)
        description = new KDB_IP_XACT_DESCRIPTION();
    KDB_PATH path;
    path.set_model("meta");
    return new KDB_IP_XACT_MODEL(path, description);
}

// m_design must be set before this or the other partition getters are called; none of them checks
// it.
KHD_PARTITION& KHD_DESIGN_TEST_HELPER::get_partition(const std::string& hpath) {
    return m_design->get_partition(hpath);
}

const KHD_PARTITION& KHD_DESIGN_TEST_HELPER::get_partition(const std::string& hpath) const {
    // Constness of the fixture does not reach the object behind m_design, so as_const is needed to
    // select the const overload.
    return std::as_const(*m_design).get_partition(hpath);
}

KHD_PARTITION& KHD_DESIGN_TEST_HELPER::get_top_partition() {
    return m_design->get_top_partition();
}

const KHD_PARTITION& KHD_DESIGN_TEST_HELPER::get_top_partition() const {
    return std::as_const(*m_design).get_top_partition();
}

// ---- the test device ----

KHD_TEST_DEVICE_CREATOR::KHD_TEST_DEVICE_CREATOR(int part) {
    if (DMGR_UTILITY::get_current_device() != nullptr)
        KHD_INTERNAL_ERROR("Device has already been created!");
    KHD_ASSERT(DMGR_UTILITY::create_device(static_cast<DEV_PART_ENUM>(part)));
    DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    KHD_ASSERT(device != nullptr);
    const DEV_BASIC_INFO* basic_info = device->get_basic_info();
    KHD_ASSERT(basic_info != nullptr);
    DEV_DIE_INFO* die_info = device->get_die_info();
    KHD_ASSERT(die_info != nullptr);
    DYGR_DIE_INFO* dygr_die_info = die_info->get_dygr_die_info();
    KHD_ASSERT(dygr_die_info != nullptr);
    for (int key : {4, 2, 1})
        if (!dygr_die_info->is_loaded(static_cast<DEV_DIE_INFO_TYPE>(key)))
            dygr_die_info->load_data(static_cast<DEV_DIE_INFO_TYPE>(key), "");
}

KHD_TEST_DEVICE_CREATOR::KHD_TEST_DEVICE_CREATOR()
    : KHD_TEST_DEVICE_CREATOR(KHD_TEST::find_included_device()) {}

// Removes the global device, so the next creator finds none and can make its own.
KHD_TEST_DEVICE_CREATOR::~KHD_TEST_DEVICE_CREATOR() {
    DMGR_UTILITY::destroy_device();
}
