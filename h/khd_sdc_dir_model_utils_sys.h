// The design's SDC file order, the entity-bound constraint files in its hierarchy namespaces and the
// partitions' SDC database models.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

class HDB_NAMESPACE;
class HDB_SOURCE_FILE;
class KHD_PARTITION;
class KHD_SDC_DATABASE_MODEL;

// One constraint file of the design: the record in a hierarchy namespace, the partition whose
// namespace holds it (null for a global file) and its read-order number.
struct KHD_SDC_FILE_INTERFACE {
    KHD_SDC_FILE_INTERFACE(HDB_SOURCE_FILE* file, KHD_PARTITION* partition) : file(file), partition(partition) {}
    // Equal when the records name the same library and the same file as written.
    bool operator==(const KHD_SDC_FILE_INTERFACE& other) const;

    int order = 0;  // set by the ordering step of get_sdc_files_in_design
    HDB_SOURCE_FILE* file;
    KHD_PARTITION* partition;
};

class KHD_SDC_DIR_MODEL_UTILS {
  public:
    // Rebuilds the flat namespace's read-order table from the settings; the entries that left it go
    // to its difference list.
    static void read_sdc_read_order(HDB_NAMESPACE& name_space);
    // Merges the preserved partitions' orders into the flat table and rebuilds the entity constraint
    // files of the writable partitions; false when an entity assignment lacks its entity or a merge
    // failed.
    static bool create_sdc_read_order_and_src();
    // Destroys the entity constraint file records of the writable partitions.
    static void delete_sdc_entity_file_src_files();
    // Always true: no check is made.
    static bool check_for_sdc_entity_collisions(bool);
    // Numbers a debug-IP constraint file and enters it in the flat namespace and in the namespaces of
    // the partition and of every partition above it.
    static void push_sld_sdc_entity_file_to_sdc_ordering(HDB_NAMESPACE& flat, KHD_PARTITION& partition,
                                                         HDB_SOURCE_FILE* src_file);

    // The constraint files of the design in read order: entity-bound files of every partition, then
    // the flat namespace's global files (only the namespace's global files when there is no design).
    // Empty when refilling the SDC models failed.
    static std::optional<std::vector<KHD_SDC_FILE_INTERFACE>> get_sdc_files_in_design(const HDB_NAMESPACE* ns,
                                                                                      bool dedupe,
                                                                                      bool include_tcl);
    // Refills the SDC models of the partitions from their entity constraint files on disk; false when
    // a model refused a file.
    static bool move_from_src_to_models();
    static bool file_exists_in_sdc_database(KHD_PARTITION* partition, const std::string& path);
    static std::optional<std::string> get_contents_of_sdc_file(const KHD_PARTITION& partition,
                                                               const std::string& path);
    // (library, entity) of the entity constraint file the path names in the partition's model.
    static std::optional<std::pair<std::string, std::string>> get_library_and_entity_from_sdc_entity_file(
        const KHD_PARTITION& partition, const std::string& path);
    static std::vector<std::string> get_list_of_sdc_files_from_partition(const KHD_PARTITION& partition);
    // (path, entity) of the partition's model files, then those of its children, recursively; with the
    // flag, reconfigurable child subtrees are left out.
    static std::vector<std::pair<std::string, std::string>> get_list_of_sdc_files_to_export(
        const KHD_PARTITION& partition, bool skip_root_recompilable);

  private:
    friend struct KHD_SDC_DIR_MODEL_UTILS_TEST_ACCESS;
    static bool check_for_bad_sdc_tcl_entity_asgn(bool as_warning);
    static void add_sdc_tcl_files_from_hdb(std::vector<KHD_SDC_FILE_INTERFACE>& files, const HDB_NAMESPACE& ns,
                                           KHD_PARTITION* partition, bool include_tcl);
    static bool namespace_must_be_readonly(const HDB_NAMESPACE& ns);
    static bool is_sdc_preserved_partition(const KHD_PARTITION& partition);
    static void create_sdc_entity_file_src_files(HDB_NAMESPACE& ns, HDB_NAMESPACE& flat);
    static void clone_sdc_order_from_children(KHD_PARTITION& partition);
    static KHD_SDC_DATABASE_MODEL* get_or_create_sdc_database_model(KHD_PARTITION& partition, bool reset);
};
