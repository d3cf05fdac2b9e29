// The assembler assignments file: ASM_OPTIONS reads it with its includes (validated against
// "assembler_asgn.xsd"), keeps the asm_assignments elements that match the compile merged into one
// element, and answers the netlist questions; the bit-settings applier's context, its archgroup
// settings and its debug file; the DOM helpers the element readers share.
#pragma once

#include <cstdint>
#include <map>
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
    void write_debug_xml(xercesc::DOMNode* node, const FIO_PATH& path);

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

  private:
    ASM_BITFIELD* m_bitfield;
    DEV_DEVICE* m_device;
    ASMDB_DIE* m_asmdb_die;
    ASMDB_DIRT* m_asmdb_dirt;
    CDB_CHIP_DB_ENTRY* m_chip;
    bool m_has_chip;
    int32_t m_num_cram_columns = 0;
};

// The next value of the process-wide bit-setting entry id counter.
uint32_t asm_next_bit_setting_entry_id();

// The 32-bit value of a hexadecimal text of at most 8 digits; anything else is an internal error.
uint32_t asm_xml_hex_to_unsigned(const std::string& text);

std::string asm_xml_get_attribute(const char* attr_name, xercesc::DOMElement* element);
void asm_xml_get_child_elements(std::vector<xercesc::DOMElement*>& list, xercesc::DOMElement* element,
                                const char* name);
xercesc::DOMNodeList* asm_xml_get_elements_by_tag_name(const char* name, xercesc::DOMElement* element);
xercesc::DOMAttr* asm_xml_to_attr(xercesc::DOMNode* node);
xercesc::DOMElement* asm_xml_to_element(xercesc::DOMNode* node);
xercesc::DOMText* asm_xml_to_text(xercesc::DOMNode* node);
