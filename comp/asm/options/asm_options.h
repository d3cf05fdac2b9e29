// The assembler assignments file: ASM_OPTIONS reads it with its includes (validated against
// "assembler_asgn.xsd"), keeps the asm_assignments elements that match the compile merged into one
// element, and answers the netlist questions; the bit-settings applier's context, its archgroup
// settings and its debug file; the DOM helpers the element readers share.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/sax/ErrorHandler.hpp>
#include <xercesc/sax/SAXParseException.hpp>

#include "cmp_asmcc.h"
#include "core_fio.h"
#include "devstore_dev.h"
#include "store_asmdb.h"

class CMP_FACADE;
class HDB_NAMESPACE;
class CDB_CHIP_DB_ENTRY;
class ASM_BIT_SETTINGS_APPLIER;

// Counts the parser's warnings, errors and fatal errors, posting each as the assignments-file error.
class ASM_XML_ERROR_HANDLER : public xercesc::ErrorHandler {
  public:
    ASM_XML_ERROR_HANDLER() = default;
    ~ASM_XML_ERROR_HANDLER() override;
    void warning(const xercesc::SAXParseException& e) override { report(e); }
    void error(const xercesc::SAXParseException& e) override { report(e); }
    void fatalError(const xercesc::SAXParseException& e) override { report(e); }
    void resetErrors() override {}

    int get_num_errors() const { return m_num_errors; }
    // Posts a problem the parser did not report itself (a refused external reference).
    void report_problem(const std::string& file, uint32_t line, const std::string& text, uint32_t column);

  private:
    void report(const xercesc::SAXParseException& e);
    int m_num_errors = 0;
};

// Content of the assembler assignments file's bit settings that cannot be applied; what() says why.
class ASM_BIT_SETTINGS_REFUSAL : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class ASM_OPTIONS {
  public:
    ASM_OPTIONS() = default;
    ~ASM_OPTIONS();
    ASM_OPTIONS(const ASM_OPTIONS&) = delete;
    ASM_OPTIONS& operator=(const ASM_OPTIONS&) = delete;

    void load(const FIO_PATH& path, const std::string& cmp, const std::string& device,
              const std::string& keyword);
    bool locate_and_load(CMP_FACADE* cmp, HDB_NAMESPACE* cap, CDB_CHIP_DB_ENTRY* chip);

    ASMCC_NETLIST_FAQ* read_netlist_spec();
    ASMCC_NETLIST_FAQ* get_netlist_faq();

    // Applies the bit settings of the merged element to the image (the applier made on the first call
    // from these pointers); appends the settings to force. Nothing when the options did not initialise.
    // Returns "" or why the element's content cannot be applied (nothing applied then).
    std::string apply_bit_settings(std::vector<DB_BIT_SETTING>& settings, ASM_BITFIELD* bitfield,
                                   DEV_DEVICE* device, ASMDB_DIE* asmdb_die, ASMDB_DIRT* asmdb_dirt,
                                   CDB_CHIP_DB_ENTRY* chip);

    xercesc::DOMElement* m_dom_element = nullptr;
    xercesc::DOMDocument* m_dom_document = nullptr;
    std::vector<FIO_PATH> m_parsed_files;
    std::vector<FIO_PATH> m_unparsed_files;
    std::string m_cmp;
    std::string m_device;
    std::string m_keyword;
    bool m_initialized = false;
    int32_t m_num_errors = 0;
    ASM_BIT_SETTINGS_APPLIER* m_bit_settings_applier = nullptr;

  private:
    void parse_next_file();
    void parse_document(const FIO_PATH& file, const FIO_PATH& schema);
    void make_default_attributes_explicit(xercesc::DOMNode* node);
    void select_asm_assignments(xercesc::DOMDocument* document);
    void process_includes(xercesc::DOMDocument* document);
    // False when the file cannot be written.
    bool write_debug_xml(xercesc::DOMNode* node, const FIO_PATH& path);

    // The keys of the files waiting in m_unparsed_files (the path as the caller gave it for the main
    // file, the lower-cased path for an include); a parsed file's key goes to m_parsed_files.
    std::vector<FIO_PATH> m_unparsed_keys;
    int m_xerces_initializations = 0;
};

// A bit setting with its process-wide entry id.
struct ASM_BIT_SETTING_ENTRY {
    DB_BIT_SETTING setting;
    uint32_t id = 0;
};
using ASM_BIT_SETTING_LIST = std::vector<ASM_BIT_SETTING_ENTRY>;
// Descriptions of a bit-settings scope by entry id.
using ASM_BIT_SETTING_DESCRIPTIONS = std::map<uint32_t, std::string>;

// A named address range of a token file: bit addresses (columns -1), or CRAM rows and columns.
struct ASM_TOKEN {
    int32_t row_begin = 0;
    int32_t row_end = 0;
    int32_t column_begin = -1;
    int32_t column_end = -1;
    bool is_1d() const { return column_begin == -1 && column_end == -1; }
    bool is_2d() const { return column_begin != -1 && column_end != -1; }
    bool is_single_address() const { return row_begin == row_end && column_begin == column_end; }
};
using ASM_TOKEN_TABLE = std::map<std::string, ASM_TOKEN>;
// Token arrays hold copies of their member tokens, in order.
using ASM_TOKEN_ARRAY_TABLE = std::map<std::string, std::vector<ASM_TOKEN>>;
using ASM_ADDRESS_PACKAGE_TABLE = std::map<std::string, ASM_BIT_SETTING_LIST>;

// The names of one bit-settings scope.
struct ASM_BIT_SETTINGS_SCOPE {
    ASM_TOKEN_TABLE tokens;
    ASM_TOKEN_ARRAY_TABLE token_arrays;
    ASM_ADDRESS_PACKAGE_TABLE address_packages;
    ASM_BIT_SETTING_DESCRIPTIONS descriptions;
};

// Space tags of bit addresses; the 2-D marker stands for the tag of 2-D address references.
constexpr uint32_t ASM_BIT_TAG_CRAM = 0;
constexpr uint32_t ASM_BIT_TAG_CFF = 0xA0000000u;
constexpr uint32_t ASM_BIT_TAG_UNVM = 0x90000000u;
constexpr uint32_t ASM_BIT_TAG_OPTION_REG = 0x88000000u;
constexpr uint32_t ASM_BIT_TAG_2D = 1;

class ASM_BIT_SETTINGS_APPLIER {
  public:
    ASM_BIT_SETTINGS_APPLIER(ASM_BITFIELD* bitfield, DEV_DEVICE* device, ASMDB_DIE* asmdb_die,
                             ASMDB_DIRT* asmdb_dirt, CDB_CHIP_DB_ENTRY* chip);
    ~ASM_BIT_SETTINGS_APPLIER();
    ASM_BIT_SETTINGS_APPLIER(const ASM_BIT_SETTINGS_APPLIER&) = delete;
    ASM_BIT_SETTINGS_APPLIER& operator=(const ASM_BIT_SETTINGS_APPLIER&) = delete;

    void add_archgroup_settings(ASM_BIT_SETTING_LIST& list, ASM_BIT_SETTING_DESCRIPTIONS& descriptions,
                                const std::string& description, int group_index, int alt_group_index,
                                ASMDB_ARCH_GROUP_BLOCK_TYPE block_type, ASMDB_ARCH_GROUP_TYPE arch_type,
                                int arch_index, uint32_t arg, const std::string& arg_string, bool has_value,
                                bool value, bool all_elements, int array_index, int array_index_value,
                                const std::string& bcm_block);
    void write_debug_file(const ASM_BIT_SETTING_LIST& list, const ASM_BIT_SETTING_DESCRIPTIONS& descriptions,
                          const FIO_PATH& path, bool cram_2d, uint32_t option_register_value,
                          uint32_t option_register_mask, uint32_t jtag_user_code, bool has_jtag_user_code);

    int get_num_cram_columns() const { return m_num_cram_columns; }

    // Works through the bit_settings elements of the merged asm_assignments element; appends the
    // settings to force and writes the option register and JTAG user code they force.
    void apply(xercesc::DOMElement* element, std::vector<DB_BIT_SETTING>& settings);

    // Token files and address packages.
    // Adds the file's tokens and arrays to the tables (their names also to added_names when given).
    void read_token_file(const FIO_PATH& path, ASM_TOKEN_TABLE& tokens, ASM_TOKEN_ARRAY_TABLE& token_arrays,
                         std::vector<std::string>* added_names = nullptr);
    void read_address_packages(const std::vector<xercesc::DOMElement*>& elements,
                               ASM_BIT_SETTING_DESCRIPTIONS& descriptions, const ASM_TOKEN_TABLE& tokens,
                               const ASM_TOKEN_ARRAY_TABLE& token_arrays,
                               ASM_ADDRESS_PACKAGE_TABLE& packages);

    // Archgroup selections.
    void read_archgroups(xercesc::DOMElement* element, ASM_BIT_SETTING_LIST& list,
                         ASM_BIT_SETTING_DESCRIPTIONS& descriptions);
    void read_element_index_selections(xercesc::DOMElement* element, ASM_BIT_SETTING_LIST& list,
                                       ASM_BIT_SETTING_DESCRIPTIONS& descriptions);
    void read_all_elements_selections(xercesc::DOMElement* element, ASM_BIT_SETTING_LIST& list,
                                      ASM_BIT_SETTING_DESCRIPTIONS& descriptions);
    void read_archgroup_selects(xercesc::DOMElement* element, ASM_BIT_SETTING_LIST& list,
                                ASM_BIT_SETTING_DESCRIPTIONS& descriptions, int group_index,
                                ASMDB_ARCH_GROUP_BLOCK_TYPE block_type, bool all_elements);

    // Entry readers.
    void read_address_1d(const std::vector<xercesc::DOMElement*>& elements,
                         ASM_BIT_SETTING_DESCRIPTIONS& descriptions, ASM_BIT_SETTING_LIST& list, uint32_t tag,
                         int32_t offset);
    void read_token_1d(const std::vector<xercesc::DOMElement*>& elements,
                       ASM_BIT_SETTING_DESCRIPTIONS& descriptions, ASM_BIT_SETTING_LIST& list,
                       const ASM_TOKEN_TABLE& tokens, const ASM_TOKEN_ARRAY_TABLE& token_arrays, uint32_t tag,
                       int32_t offset);
    void read_address_2d(const std::vector<xercesc::DOMElement*>& elements,
                         ASM_BIT_SETTING_DESCRIPTIONS& descriptions, ASM_BIT_SETTING_LIST& list,
                         int32_t offset);
    void read_token_2d(const std::vector<xercesc::DOMElement*>& elements,
                       ASM_BIT_SETTING_DESCRIPTIONS& descriptions, ASM_BIT_SETTING_LIST& list,
                       const ASM_TOKEN_TABLE& tokens, const ASM_TOKEN_ARRAY_TABLE& token_arrays,
                       int32_t offset);
    void read_base_address_1d(const std::vector<xercesc::DOMElement*>& elements,
                              ASM_BIT_SETTING_DESCRIPTIONS& descriptions, ASM_BIT_SETTING_LIST& list,
                              const ASM_TOKEN_TABLE& tokens, const ASM_TOKEN_ARRAY_TABLE& token_arrays,
                              uint32_t tag, const ASM_ADDRESS_PACKAGE_TABLE& packages);
    void read_base_address_2d(const std::vector<xercesc::DOMElement*>& elements,
                              ASM_BIT_SETTING_DESCRIPTIONS& descriptions, ASM_BIT_SETTING_LIST& list,
                              const ASM_TOKEN_TABLE& tokens, const ASM_TOKEN_ARRAY_TABLE& token_arrays,
                              const ASM_ADDRESS_PACKAGE_TABLE& packages);
    void read_address_references(const std::vector<xercesc::DOMElement*>& elements,
                                 ASM_BIT_SETTING_LIST& list, const ASM_ADDRESS_PACKAGE_TABLE& packages,
                                 uint32_t tag, int32_t offset);
    void read_section(xercesc::DOMElement* element, uint32_t tag, ASM_BIT_SETTING_LIST& list,
                      ASM_BIT_SETTINGS_SCOPE& scope);
    void read_option_register(const std::vector<xercesc::DOMElement*>& elements, bool write_mode);
    void read_jtag_user_code(const std::vector<xercesc::DOMElement*>& elements, bool write_mode);

  private:
    // What one apply call keeps.
    struct APPLY_STATE {
        ASM_BIT_SETTING_LIST write_list;
        ASM_BIT_SETTING_LIST read_list;
        uint32_t option_register = 0;
        uint32_t forced_mask = 0;
        uint32_t forced_values = 0;
        uint32_t read_mask = 0;
        uint32_t expected_values = 0;
        uint32_t jtag_user_code = 0;
        uint32_t forced_jtag_user_code = 0;
        bool jtag_forced = false;
        bool jtag_requested = false;
    };
    void evaluate_read_list(bool compare_mode);
    void read_token_entries(xercesc::DOMElement* element, ASM_BIT_SETTING_DESCRIPTIONS& descriptions,
                            ASM_BIT_SETTING_LIST& list, const ASM_TOKEN_TABLE& tokens,
                            const ASM_TOKEN_ARRAY_TABLE& token_arrays, bool two_d, uint32_t tag,
                            int32_t offset);
    static void append_1d(ASM_BIT_SETTING_LIST& list, ASM_BIT_SETTING_DESCRIPTIONS& descriptions,
                          const std::string& desc, uint32_t tag, int32_t start, int32_t end, uint64_t value);
    void append_2d(ASM_BIT_SETTING_LIST& list, ASM_BIT_SETTING_DESCRIPTIONS& descriptions,
                   const std::string& desc, int32_t r1, int32_t r2, int32_t c1, int32_t c2, int32_t offset,
                   uint64_t value);
    FIO_PATH debug_file_path(const std::string& filename) const;
    APPLY_STATE m_state;

    ASM_BITFIELD* m_bitfield;
    DEV_DEVICE* m_device;
    ASMDB_DIE* m_asmdb_die;
    ASMDB_DIRT* m_asmdb_dirt;
    CDB_CHIP_DB_ENTRY* m_chip;
    bool m_has_chip;
    int32_t m_num_cram_columns = 0;
};

// Whether the file lies inside the project folder or the project output folder (the current folder
// when neither is known), its folder's links followed.
bool asm_is_inside_project_folders(const FIO_PATH& file);

// The path made absolute against the current directory.
FIO_PATH asm_absolute_path(const FIO_PATH& path);

// The next value of the process-wide bit-setting entry id counter.
uint32_t asm_next_bit_setting_entry_id();

// The 32-bit value of a hexadecimal text of at most 8 digits; anything else is an internal error.
uint32_t asm_xml_hex_to_unsigned(const std::string& text);

std::string asm_xml_get_attribute(const char* attr_name, xercesc::DOMElement* element);
void asm_xml_get_child_elements(std::vector<xercesc::DOMElement*>& list, xercesc::DOMElement* element,
                                const char* name);
// The child elements of each of the names, one list per name in document order, from one walk over the
// children.
void asm_xml_get_child_elements(std::vector<std::vector<xercesc::DOMElement*>>& lists,
                                xercesc::DOMElement* element, std::initializer_list<const char*> names);
// Appends the descendants of element (at any depth, in document order) whose tag name is name.
void asm_xml_get_descendant_elements(std::vector<xercesc::DOMElement*>& list, xercesc::DOMElement* element,
                                     const char* name);
xercesc::DOMNodeList* asm_xml_get_elements_by_tag_name(const char* name, xercesc::DOMElement* element);
xercesc::DOMAttr* asm_xml_to_attr(xercesc::DOMNode* node);
xercesc::DOMElement* asm_xml_to_element(xercesc::DOMNode* node);
xercesc::DOMText* asm_xml_to_text(xercesc::DOMNode* node);
