/*
 * Loads an XML options file of assembler assignments, merges the matching elements of it and its
 * includes into one DOM element, and turns the result into netlist settings; a second part
 * converts arch group selections into bit settings and dumps them as text. locate_and_load finds
 * the file and load drains a stack of files, where each parse keeps or drops elements and pushes
 * further includes. Problems are counted across the files, and load sets m_initialized only when
 * an element was kept and the count is zero. read_netlist_spec asserts that flag, so loading comes
 * first.
 */
#include "options/asm_options.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>
#include <sstream>

#include <xercesc/framework/LocalFileInputSource.hpp>
#include <xercesc/framework/MemBufFormatTarget.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/internal/XMLScanner.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/Locator.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLEntityResolver.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLResourceIdentifier.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/util/XMLUni.hpp>

#include "asm_assert.h"
#include "asm_util.h"
#include "cmp_kcu_facade.h"
#include "core_big.h"
#include "core_cfg_ini.h"
#include "core_fio.h"
#include "core_gen.h"
#include "devstore_dmgr.h"
#include "devstore_dstr.h"
#include "progout_pgmio.h"
#include "store_cdb_mgr.h"
#include "store_hdb.h"

using namespace xercesc;

namespace {

constexpr const char* k_schema_name = "assembler_asgn.xsd";
// 16 * 1024 * 1024 is 16777216 bytes. parse_next_file refuses only sizes above this, so a file of
// exactly that size is still read.
constexpr uintmax_t k_max_options_file_bytes = 16u * 1024 * 1024;

// A narrow text as the parser's wide text, released with the object.
class XML_TEXT {
  public:
    // Transcoding needs an initialised Xerces, so no object of this class may exist before load
    // has called XMLPlatformUtils::Initialize.
    explicit XML_TEXT(const std::string& text) : m_text(XMLString::transcode(text.c_str())) {}
    ~XML_TEXT() { XMLString::release(&m_text); }
    // A copy would hold the same buffer and release it a second time.
    XML_TEXT(const XML_TEXT&) = delete;
    XML_TEXT& operator=(const XML_TEXT&) = delete;
    // The pointer lives as long as the object. A temporary passed as an argument lasts until the
    // end of the full expression, which covers the call but not a pointer kept after it.
    operator const XMLCh*() const { return m_text; }  // NOLINT: used where the parser wants its text

  private:
    XMLCh* m_text;
};

// Null text and a failed transcoding both come back as an empty string, so callers can pass on a
// missing system id or message without a check.
std::string narrow(const XMLCh* text) {
    if (text == nullptr)
        return {};
    char* chars = XMLString::transcode(text);
    std::string out = chars != nullptr ? chars : "";
    // The buffer was allocated by Xerces, so it goes back through XMLString::release and not
    // through delete or free. The characters have been copied into out by now.
    XMLString::release(&chars);
    return out;
}

// Supplies the schema alone: every other external reference (a DTD, an entity, another schema) gets an
// empty source and counts as a parser problem, so nothing outside the file reaches the document.
class ASM_XML_ENTITY_RESOLVER : public XMLEntityResolver {
  public:
    ASM_XML_ENTITY_RESOLVER(std::string schema, std::string file, ASM_XML_ERROR_HANDLER& handler)
        : m_schema(std::move(schema)), m_file(std::move(file)), m_handler(handler) {}

    // The parser takes ownership of the returned source. The schema is recognised by comparing the
    // system id with m_schema character by character, so parse_document has to give the parser and
    // this resolver the same path string.
    InputSource* resolveEntity(XMLResourceIdentifier* resource) override {
        const std::string system_id = narrow(resource->getSystemId());
        if (resource->getResourceIdentifierType() == XMLResourceIdentifier::SchemaGrammar &&
            system_id == m_schema)
            return new LocalFileInputSource(XML_TEXT(m_schema));
        const Locator* locator = resource->getLocator();
        // Reporting through the handler raises its error count, which parse_document adds to the
        // total, so a single refused reference keeps the options from becoming initialised.
        // Without a locator the position is given as 0.
        m_handler.report_problem(m_file,
                                 locator != nullptr ? static_cast<uint32_t>(locator->getLineNumber()) : 0,
                                 "external reference \"" + system_id + "\" is not read",
                                 locator != nullptr ? static_cast<uint32_t>(locator->getColumnNumber()) : 0);
        // The source is told not to adopt this buffer, so the buffer has to outlive it; being
        // static, it does.
        static const XMLByte k_nothing[] = {0};
        return new MemBufInputSource(k_nothing, 0, "", false);
    }

  private:
    std::string m_schema;
    std::string m_file;
    ASM_XML_ERROR_HANDLER& m_handler;
};

// Whether the path has a directory part.
bool has_directory(const FIO_PATH& path) {
    // "opts.xml" has no directory part, while "./opts.xml" and "/work/opts.xml" have one.
    return path.fullpath().find('/') != std::string::npos;
}

// Deeper nesting than any options file needs; the parser's namespace scopes cost time with the depth.
constexpr int k_max_element_depth = 256;

// Where the parser stopped a document nested deeper than the limit.
struct ASM_XML_TOO_DEEP {
    uint32_t line;
    uint32_t column;
};

// The parser of one options file: document type declarations are refused by the scanner, whatever
// the file's encoding, so the file declares no entity of its own; an element nested deeper than the
// limit stops the parse.
class ASM_XML_PARSER : public XercesDOMParser {
  public:
    ASM_XML_PARSER() { getScanner()->setDisallowDTD(true); }

    void startElement(const XMLElementDecl& decl, const unsigned int uri_id, const XMLCh* const prefix,
                      const RefVectorOf<XMLAttr>& attributes, const XMLSize_t count, const bool empty,
                      const bool root) override {
        // The count rises before the test, so the 256th level is still accepted and the 257th
        // throws. The exception passes through the Xerces parse call and is caught in
        // parse_document.
        if (++m_depth > k_max_element_depth) {
            const Locator* at = getScanner()->getLocator();
            throw ASM_XML_TOO_DEEP{static_cast<uint32_t>(at->getLineNumber()),
                                   static_cast<uint32_t>(at->getColumnNumber())};
        }
        // For an empty element the base class calls the virtual endElement itself, so the depth
        // falls again for those elements too.
        XercesDOMParser::startElement(decl, uri_id, prefix, attributes, count, empty, root);
    }

    void endElement(const XMLElementDecl& decl, const unsigned int uri_id, const bool root,
                    const XMLCh* const prefix) override {
        --m_depth;
        XercesDOMParser::endElement(decl, uri_id, root, prefix);
    }

  private:
    // Number of elements open at the moment. It starts at 0 and is not reset, so one parser object
    // serves one document, as parse_document uses it.
    int m_depth = 0;
};

// Visits every node below the root, depth first in document order, without recursion; children by
// their sibling links (a child list's length and items walk the list on every call).
template <class VISIT>
void walk_below(DOMNode* root, VISIT visit) {
    // A root without children ends the walk at once. Each node is visited before its links are
    // read, so the visitor must leave the node in its place in the tree.
    DOMNode* node = root->getFirstChild();
    while (node != nullptr) {
        visit(node);
        if (DOMNode* child = node->getFirstChild()) {
            node = child;
            continue;
        }
        // Climbs from a finished branch to the nearest ancestor with a next sibling, or to the
        // root. For a root with children a and b, where a holds c, the order is a, c, b: from c
        // the walk climbs to a and steps to b; from b it climbs to the root and stops.
        while (node != root && node->getNextSibling() == nullptr)
            node = node->getParentNode();
        node = node == root ? nullptr : node->getNextSibling();
    }
}

std::string first_99(const std::string& text) {
    return text.substr(0, 99);
}

}  // namespace

// Tells whether a file would land below the project or the output folder. The file itself need not
// exist, because weakly_canonical resolves the part of the folder that exists and keeps the rest.
// A folder that cannot be resolved gives false.
bool asm_is_inside_project_folders(const FIO_PATH& file) {
    namespace fs = std::filesystem;
    std::error_code error;
    // The folder as it resolves (links followed), the file's name as given.
    const fs::path target = fs::weakly_canonical(fs::path(file.fullpath()).parent_path(), error) /
                            fs::path(file.fullpath()).filename();
    if (error)
        return false;
    // The current directory stands in only when neither folder is known; one known folder is
    // enough to leave it out.
    std::vector<std::string> folders = {gen_get_project_dir_path(), gen_get_project_output_directory()};
    if (folders[0].empty() && folders[1].empty())
        folders.push_back(FIO_FILE_SYSTEM::get_current_directory());
    for (const std::string& folder : folders) {
        if (folder.empty())
            continue;
        // The root is resolved like the target, otherwise a project reached through a link would
        // not match its own files.
        const fs::path root = fs::weakly_canonical(fs::path(folder), error);
        if (error)
            continue;
        // With root /work/prj, the target /work/prj/out/a.txt gives out/a.txt and is inside, while
        // /work/other/a.txt gives ../other/a.txt and is outside. The relative path is empty when
        // none can be formed, and "." when the target is the root itself, which does not count as
        // inside.
        const fs::path relative = target.lexically_relative(root);
        if (!relative.empty() && *relative.begin() != ".." && relative != ".")
            return true;
    }
    return false;
}

// ---- the parser's problems ----

ASM_XML_ERROR_HANDLER::~ASM_XML_ERROR_HANDLER() = default;

// Turns a parser exception into the same message and count as problems found by this code, so both
// kinds end up in one total.
void ASM_XML_ERROR_HANDLER::report(const SAXParseException& e) {
    report_problem(narrow(e.getSystemId()), static_cast<uint32_t>(e.getLineNumber()), narrow(e.getMessage()),
                   static_cast<uint32_t>(e.getColumnNumber()));
}

// Posts the message at once and counts it. Callers add the handler's count to
// ASM_OPTIONS::m_num_errors when they want the problem to fail the load; read_netlist_spec does
// not.
void ASM_XML_ERROR_HANDLER::report_problem(const std::string& file, uint32_t line, const std::string& text,
                                           uint32_t column) {
    asm_post_message(asm_msg_asm_assignments_file_error(file, line, text, column), msg_get_default_report());
    ++m_num_errors;
}

// ---- DOM helpers ----

std::string asm_xml_get_attribute(const char* attr_name, DOMElement* element) {
    ASM_ASSERT(attr_name != NULL);
    ASM_ASSERT(element != NULL);
    // The DOM returns an empty string, not null, for an attribute that is absent. Callers
    // therefore cannot tell a missing attribute from an empty one.
    const XMLCh* xmlstr_const = element->getAttribute(XML_TEXT(attr_name));
    ASM_ASSERT(xmlstr_const != NULL);
    return narrow(xmlstr_const);
}

// Appends to the list and keeps what it already holds, unlike the overload for several names,
// which starts its lists afresh.
void asm_xml_get_child_elements(std::vector<DOMElement*>& list, DOMElement* element, const char* name) {
    std::vector<std::vector<DOMElement*>> lists;
    asm_xml_get_child_elements(lists, element, {name});
    list.insert(list.end(), lists[0].begin(), lists[0].end());
}

// Sorts the direct children of an element by tag name in one pass: lists[i] receives the children
// named names[i], in document order. Deeper descendants are not looked at. The pointers are
// collected before anything is done with them, so a caller can remove the elements from the tree
// while it goes through a list.
void asm_xml_get_child_elements(std::vector<std::vector<DOMElement*>>& lists, DOMElement* element,
                                std::initializer_list<const char*> names) {
    ASM_ASSERT(element != NULL);
    // XML_TEXT cannot be copied or moved, so the vector holds pointers. The names are converted
    // once here instead of once for each child.
    std::vector<std::unique_ptr<XML_TEXT>> tags;
    for (const char* name : names) {
        ASM_ASSERT(name != NULL);
        tags.push_back(std::make_unique<XML_TEXT>(name));
    }
    // Gives one empty list per name, also for names that no child bears, so callers can index the
    // result without checking its size.
    lists.assign(tags.size(), {});
    for (DOMNode* child = element->getFirstChild(); child != nullptr; child = child->getNextSibling()) {
        if (child->getNodeType() != DOMNode::ELEMENT_NODE)
            continue;
        const XMLCh* tag = child->getNodeName();
        for (size_t i = 0; i < tags.size(); ++i)
            if (XMLString::equals(tag, *tags[i])) {
                // The first equal name takes the child; if a name is given twice, its second list
                // stays empty.
                lists[i].push_back(static_cast<DOMElement*>(child));
                break;
            }
    }
}

// Finds matching elements at any depth below the element, which is itself not a candidate. Results
// are appended in document order.
void asm_xml_get_descendant_elements(std::vector<DOMElement*>& list, DOMElement* element, const char* name) {
    ASM_ASSERT(element != NULL);
    ASM_ASSERT(name != NULL);
    const XML_TEXT tag(name);
    walk_below(element, [&](DOMNode* node) {
        if (node->getNodeType() == DOMNode::ELEMENT_NODE && XMLString::equals(node->getNodeName(), tag))
            list.push_back(static_cast<DOMElement*>(node));
    });
}

// The returned list belongs to the document and is live: it follows later changes to the tree. It
// covers all depths, not only direct children.
DOMNodeList* asm_xml_get_elements_by_tag_name(const char* name, DOMElement* element) {
    ASM_ASSERT(name != NULL);
    ASM_ASSERT(element != NULL);
    DOMNodeList* result = element->getElementsByTagName(XML_TEXT(name));
    ASM_ASSERT(result != NULL);
    return result;
}

// The node type check is what justifies the static_cast; a node of another type fails the
// assertion. The two functions below work the same way for elements and texts.
DOMAttr* asm_xml_to_attr(DOMNode* node) {
    ASM_ASSERT(node != NULL);
    const DOMNode::NodeType temp_node_type = node->getNodeType();
    ASM_ASSERT(temp_node_type == DOMNode::ATTRIBUTE_NODE);
    return static_cast<DOMAttr*>(node);
}

DOMElement* asm_xml_to_element(DOMNode* node) {
    ASM_ASSERT(node != NULL);
    const DOMNode::NodeType temp_node_type = node->getNodeType();
    ASM_ASSERT(temp_node_type == DOMNode::ELEMENT_NODE);
    return static_cast<DOMElement*>(node);
}

DOMText* asm_xml_to_text(DOMNode* node) {
    ASM_ASSERT(node != NULL);
    const DOMNode::NodeType temp_node_type = node->getNodeType();
    ASM_ASSERT(temp_node_type == DOMNode::TEXT_NODE);
    return static_cast<DOMText*>(node);
}

// ---- loading ----

ASM_OPTIONS::~ASM_OPTIONS() {
    m_parsed_files.clear();
    m_unparsed_files.clear();
    m_unparsed_keys.clear();
    // The document has to go before Xerces is terminated, because its memory is managed by Xerces.
    // m_dom_element is a node inside it and goes with it, so it is only set to null.
    if (m_dom_document != nullptr)
        m_dom_document->release();
    m_dom_document = nullptr;
    m_dom_element = nullptr;
    // Xerces counts its initialisations, so each Initialize made by load is matched by one
    // Terminate.
    for (; m_xerces_initializations > 0; --m_xerces_initializations)
        XMLPlatformUtils::Terminate();
    delete m_bit_settings_applier;
}

// Returns false when the file option is not set or the file does not exist. True says only that a
// file was found and load ran; whether the content was usable is shown by m_initialized.
bool ASM_OPTIONS::locate_and_load(CMP_FACADE* cmp, HDB_NAMESPACE* cap, CDB_CHIP_DB_ENTRY* chip) {
    ASM_ASSERT(cmp != NULL);
    ASM_ASSERT(cap != NULL);
    ASM_ASSERT(chip != NULL);
    const FIO_PATH project_path = cmp->get_project_path();
    const auto* file_option =
        HDB_DERIVED_OPTION<2>::get_single_option(cap, ACF_VARIABLE_TYPE_ASSEMBLER_OPTIONS_FILE, true);
    const auto* keyword_option =
        HDB_DERIVED_OPTION<2>::get_single_option(cap, ACF_VARIABLE_TYPE_ASSEMBLER_OPTIONS_KEYWORD, true);
    if (file_option == nullptr)
        return false;
    FIO_PATH file(file_option->get_value());
    // A bare file name is taken from the project folder; a name with a directory part is used as
    // given.
    if (!has_directory(file))
        file = project_path.joined(file.fullpath());
    // The keyword is optional: without the option load still runs, with an empty keyword.
    const std::string keyword = keyword_option != nullptr ? keyword_option->get_value() : std::string();
    if (!FIO_FILE_SYSTEM::exists(file)) {
        asm_debug_print(2, "Failed to find Assembler assignments file %s", file.fullpath().c_str());
        return false;
    }
    load(file, cmp->get_design_base_name(), chip->get_device_name(), keyword);
    return true;
}

// Parses the main file and whatever it includes, directly or through other includes, before
// judging the result. The three strings select the asm_assignments elements, so they are stored
// before the first file is parsed.
void ASM_OPTIONS::load(const FIO_PATH& path, const std::string& cmp, const std::string& device,
                       const std::string& keyword) {
    const FIO_PATH main_file = asm_absolute_path(path);
    // m_unparsed_files and m_unparsed_keys are parallel stacks: one holds the path to open, the
    // other the path used for comparison. They must be pushed and popped together.
    m_unparsed_files.push_back(main_file);
    m_unparsed_keys.push_back(main_file);
    m_cmp = cmp;
    m_device = device;
    m_keyword = keyword;
    // Comes before any parsing, since each XML_TEXT and parser object needs it; the count lets the
    // destructor undo it.
    XMLPlatformUtils::Initialize(XMLUni::fgXercescDefaultLocale);
    ++m_xerces_initializations;
    // parse_next_file may push further files, so the stack is tested again on each round. The last
    // file pushed is parsed first, which means the includes of one file are taken from the last to
    // the first.
    while (!m_unparsed_files.empty())
        parse_next_file();
    for (const FIO_PATH& parsed : m_parsed_files)
        asm_debug_print(2, "Successfully parsed XML file %s", parsed.fullpath().c_str());
    if (m_dom_element == nullptr) {
        asm_debug_print(
            2, "ASM_OPTIONS failed to initialize... no valid asm_assignments elements found in XML file");
        return;
    }
    // One problem in any of the files is enough to leave the options uninitialised, even though a
    // matching element was found. get_netlist_faq then answers with its defaults.
    if (m_num_errors != 0) {
        asm_debug_print(2, "ASM_OPTIONS failed to initialize... errors found in XML file");
        return;
    }
    m_initialized = true;
    if (cfg_is_on("asm_dump_options")) {
        const std::string directory = main_file.directory();
        const FIO_PATH debug_path(directory + "/" + main_file.base() + "_debug.xml");
        if (write_debug_xml(m_dom_document, debug_path))
            asm_debug_print(2, "Successfully generated output XML file %s", debug_path.fullpath().c_str());
        else
            asm_debug_print(2, "Failed to write output XML file %s", debug_path.fullpath().c_str());
    }
}

// Takes one file off the stack, checks that it can be read, and parses it. Problems with the file
// itself are counted and the method returns, so load goes on to the remaining files and their
// problems are reported in the same run.
void ASM_OPTIONS::parse_next_file() {
    const size_t unparsed_size = m_unparsed_files.size();
    ASM_ASSERT(unparsed_size > 0);
    // Copied, not referenced: the entry is popped on the next line, and process_includes may push
    // onto the same vector during the parse.
    const FIO_PATH file = m_unparsed_files.back();
    m_unparsed_files.pop_back();
    // Recorded before parsing, so an included file that includes itself finds its own key here and
    // is not queued again.
    m_parsed_files.push_back(m_unparsed_keys.back());
    m_unparsed_keys.pop_back();

    // The schema name is appended without a separator, so the module path has to end in one.
    const FIO_PATH schema(gen_get_module_path() + k_schema_name);
    if (!FIO_FILE_SYSTEM::exists(schema))
        MSG_INTERNAL_ERROR::report(("Can't find Assembler XML schema file " + schema.fullpath()).c_str(),
                                   "ASM", asm_unit_path, __LINE__);
    // Only a regular file is read: a folder, a device or a pipe counts as a problem, like a missing
    // include, and the load goes on without it.
    // Options files are kilobytes: one beyond the bound is refused before it is read.
    std::error_code size_error;
    const bool regular = FIO_FILE_SYSTEM::is_regular_file(file);
    // The size is asked only of a regular file. The error_code overload keeps a failing query from
    // throwing, so it becomes a counted problem like the others.
    const uintmax_t size = regular ? std::filesystem::file_size(file.fullpath(), size_error) : 0;
    if (!regular || size_error || size > k_max_options_file_bytes) {
        // Nothing has been parsed yet, so there is no handler to reuse. This one exists only to
        // post the message and count it.
        ASM_XML_ERROR_HANDLER handler;
        const std::string problem =
            !regular     ? (FIO_FILE_SYSTEM::exists(file) ? "not a regular file" : "file not found")
            : size_error ? "size not readable"
                         : "larger than " + std::to_string(k_max_options_file_bytes) + " bytes";
        handler.report_problem(file.fullpath(), 0, problem, 0);
        m_num_errors += handler.get_num_errors();
        return;
    }
    try {
        parse_document(file, schema);
    } catch (const SAXParseException& e) {
        MSG_INTERNAL_ERROR::report_varg(
            "ASM", asm_unit_path, __LINE__, "XML Parser error: File \"%s\" Line %lu : %s",
            narrow(e.getSystemId()).c_str(), static_cast<unsigned long>(e.getLineNumber()),
            narrow(e.getMessage()).c_str());
    } catch (const XMLException& e) {
        MSG_INTERNAL_ERROR::report_varg(
            "ASM", asm_unit_path, __LINE__, "Assembler XML %s (File %s Line %lu): %s",
            narrow(e.getType()).c_str(), e.getSrcFile(), static_cast<unsigned long>(e.getSrcLine()),
            narrow(e.getMessage()).c_str());
    } catch (const DOMException& e) {
        MSG_INTERNAL_ERROR::report_varg(
            "ASM", asm_unit_path, __LINE__,
            "Assembler XML processing error: (Filename = %s Exception code = %d) %s", file.fullpath().c_str(),
            static_cast<int>(e.code), narrow(e.getMessage()).c_str());
    } catch (const std::runtime_error&) {
        // This handler has to stand before the catch-all, which would otherwise report the same
        // internal error a second time as an unknown one.
        throw;  // an internal error raised while processing, already reported
    } catch (...) {
        MSG_INTERNAL_ERROR::report_varg("ASM", asm_unit_path, __LINE__,
                                        "Unknown error encountered processing Assembler XML file %s",
                                        file.fullpath().c_str());
    }
}

// Parses one file, then merges its content in three steps whose order matters: defaults are made
// explicit, matching elements are selected, includes are queued.
void ASM_OPTIONS::parse_document(const FIO_PATH& file, const FIO_PATH& schema) {
    ASM_XML_ERROR_HANDLER handler;
    // The resolver refers to the handler, and the parser holds plain pointers to both, so the two
    // are declared before the parser and outlive it.
    ASM_XML_ENTITY_RESOLVER resolver(schema.fullpath(), file.fullpath(), handler);
    auto parser = std::make_unique<ASM_XML_PARSER>();
    parser->setValidationScheme(XercesDOMParser::Val_Auto);
    parser->setDoNamespaces(true);
    // Schema processing relies on namespace processing, which is why both are switched on.
    parser->setDoSchema(true);
    // Binds the schema from outside, so an options file need not name one. The parser asks the
    // resolver for this path, which must equal the one given to the resolver.
    parser->setExternalNoNamespaceSchemaLocation(XML_TEXT(schema.fullpath()));
    parser->setValidationSchemaFullChecking(true);
    parser->setValidationConstraintFatal(true);
    // Keeps the parser from opening a reference by itself, so the resolver is the one way to
    // external content.
    parser->setDisableDefaultEntityResolution(true);
    parser->setXMLEntityResolver(&resolver);
    parser->setErrorHandler(&handler);

    try {
        parser->parse(XML_TEXT(file.fullpath()));
    } catch (const ASM_XML_TOO_DEEP& at) {
        handler.report_problem(
            file.fullpath(), at.line,
            "elements nested deeper than " + std::to_string(k_max_element_depth) + " levels", at.column);
        // adoptDocument has not been reached, so the parser still owns the partial document and
        // frees it when it is destroyed.
        m_num_errors += handler.get_num_errors();
        return;
    }
    // From here on the document is ours to release; the parser no longer frees it. The guard below
    // takes over that duty.
    DOMDocument* dom_document = parser->adoptDocument();
    ASM_ASSERT(dom_document != NULL);
    // The document goes with this step unless it became the merged one, also when a step fails.
    struct RELEASE {
        DOMDocument* document;
        const ASM_OPTIONS* options;
        ~RELEASE() {
            // The document is kept if select_asm_assignments made it the merged one; the
            // destructor of ASM_OPTIONS releases it then. In all other cases it goes here, on a
            // return as well as on an exception.
            if (options->m_dom_document == nullptr || !document->isSameNode(options->m_dom_document))
                document->release();
        }
    } release{dom_document, this};
    // A document the parser gave up on before its first element has nothing to select or include.
    if (dom_document->getDocumentElement() == nullptr) {
        // A parser message already counted is enough. Only when there was none is a problem added,
        // so that an empty result still fails the load.
        if (handler.get_num_errors() == 0)
            handler.report_problem(file.fullpath(), 1, "no document element", 1);
        m_num_errors += handler.get_num_errors();
        return;
    }
    // Has to run before the selection: importNode copies only specified attributes, so values that
    // came from the schema's defaults would be lost when an element moves into another document.
    make_default_attributes_explicit(dom_document);
    select_asm_assignments(dom_document);
    process_includes(dom_document);
    m_num_errors += handler.get_num_errors();
}

// Setting an attribute to the value it already has marks it as specified. The value stays the
// same; only the flag changes, and the attribute then survives an import.
void ASM_OPTIONS::make_default_attributes_explicit(DOMNode* node) {
    walk_below(node, [](DOMNode* temp_node) {
        if (!temp_node->hasAttributes())
            return;
        DOMNamedNodeMap* named_map = temp_node->getAttributes();
        ASM_ASSERT(named_map != NULL);
        const XMLSize_t count = named_map->getLength();
        for (XMLSize_t a = 0; a < count; ++a) {
            DOMAttr* temp_attrib = static_cast<DOMAttr*>(named_map->item(a));
            ASM_ASSERT(temp_attrib != NULL);
            if (!temp_attrib->getSpecified())
                temp_attrib->setValue(temp_attrib->getValue());
        }
    });
}

// Keeps the elements that fit the stored cmp, device and keyword and removes the others. The first
// match over all files becomes m_dom_element, and its document becomes m_dom_document; later
// matches hand their children over to it.
void ASM_OPTIONS::select_asm_assignments(DOMDocument* document) {
    DOMElement* root_element = document->getDocumentElement();
    ASM_ASSERT(root_element != NULL);
    std::vector<DOMElement*> elements;
    asm_xml_get_child_elements(elements, root_element, "asm_assignments");
    for (DOMElement* element : elements) {
        const std::string cmp = asm_xml_get_attribute("cmp", element);
        const std::string device = asm_xml_get_attribute("device", element);
        const std::string keyword = asm_xml_get_attribute("keyword", element);
        // All three attributes must fit, each by equality or by "any". With cmp "top", device "D1"
        // and keyword "fast" loaded, an element with "any", "D1", "fast" is kept, and one with
        // "any", "D1", "slow" is removed. The comparison is case-sensitive.
        const bool matches = (cmp == m_cmp || cmp == "any") && (device == m_device || device == "any") &&
                             (keyword == m_keyword || keyword == "any");
        const std::string device_check = asm_xml_get_attribute("device_check", element);
        // Stands before the match test, so a device_check other than "any" is applied to elements
        // that do not match as well. Without a current device the check is skipped with a debug
        // line.
        if (device_check != "any") {
            const DEV_DEVICE* current = DMGR_UTILITY::get_current_device();
            if (current == nullptr)
                asm_debug_print(2, "Device check is NOT working !!!");
            else if (dstr_get_debug_string(current->get_basic_info()->get_device_enum()) != device_check)
                ASM_INTERNAL_ERROR(
                    "device used in the design is not matching with device specify in ASM option file");
        }
        if (!matches) {
            DOMNode* removed = root_element->removeChild(element);
            ASM_ASSERT(removed == element);
            // A node without a parent is among no element's children.
            ASM_ASSERT_TEXT(removed->getParentNode() == NULL, "!is_child_of(root_element, removed)");
            ASM_ASSERT(removed->getParentNode() == NULL);
            // Xerces refuses to release a node that still has a parent, so the element is detached
            // first.
            removed->release();
            continue;
        }
        if (m_dom_element == nullptr) {
            // Storing the document here is also what keeps the guard in parse_document from
            // releasing it.
            m_dom_element = element;
            m_dom_document = document;
            // The selectors, which may have said "any", are replaced by the values actually in
            // use, each cut to 99 characters. The match was decided above on the full strings.
            element->setAttribute(XML_TEXT("cmp"), XML_TEXT(first_99(m_cmp)));
            element->setAttribute(XML_TEXT("device"), XML_TEXT(first_99(m_device)));
            element->setAttribute(XML_TEXT("keyword"), XML_TEXT(first_99(m_keyword)));
            continue;
        }
        DOMElement* source = element;
        DOMNode* removed = root_element->removeChild(element);
        ASM_ASSERT(removed == element);
        ASM_ASSERT_TEXT(removed->getParentNode() == NULL, "!is_child_of(root_element, removed)");
        // A node can only be appended within the document that owns it. An element from another
        // file is therefore copied into the merged document, and the original is released; one
        // from the same document is moved as it is.
        if (!document->isSameNode(m_dom_document)) {
            source = static_cast<DOMElement*>(m_dom_document->importNode(element, true));
            element->release();
        }
        // Takes the first child until none is left, so the children keep their order and land
        // behind those already merged. The attributes of the source are not carried over.
        while (DOMNode* child = source->getFirstChild()) {
            DOMNode* moved = source->removeChild(child);
            ASM_ASSERT(moved == child);
            m_dom_element->appendChild(moved);
            ASM_ASSERT(moved->getParentNode() == m_dom_element);
        }
        ASM_ASSERT(source->getParentNode() == NULL);
        // Only the emptied shell is left, and it has no parent: it was either detached above or
        // freshly imported.
        source->release();
    }
}

// Queues the files named by include elements directly below the root. This does not depend on
// whether the file had a matching asm_assignments element, so a file may consist of includes
// alone.
void ASM_OPTIONS::process_includes(DOMDocument* document) {
    DOMElement* root_element = document->getDocumentElement();
    ASM_ASSERT(root_element != NULL);
    std::vector<DOMElement*> includes;
    asm_xml_get_child_elements(includes, root_element, "include");
    for (DOMElement* include : includes) {
        const std::string path = asm_xml_get_attribute("path", include);
        if (path.empty())
            ASM_INTERNAL_ERROR("illegal filename found in INCLUDE statement in ASM Options file");
        const FIO_PATH full = asm_absolute_path(FIO_PATH(path));
        // The key is lower case, so paths that differ only in case count as one file. The path as
        // written is kept for opening, since the file system may tell the cases apart.
        const FIO_PATH key(gen_tolower(full.fullpath()));
        bool parsed = false;
        for (const FIO_PATH& done : m_parsed_files)
            parsed = parsed || done == key;
        if (!parsed) {
            m_unparsed_files.push_back(full);
            m_unparsed_keys.push_back(key);
        }
        // The include has been dealt with, so it is taken out and does not show up in the debug
        // dump of a merged document.
        DOMNode* removed = root_element->removeChild(include);
        ASM_ASSERT(removed == include);
        removed->release();
    }
}

// Returns whether the file was written; load only logs the outcome, so a failed dump does not
// affect the options.
bool ASM_OPTIONS::write_debug_xml(DOMNode* node, const FIO_PATH& path) {
    ASM_ASSERT(node != NULL);
    // Serialised in memory, then written beside the file and renamed into place.
    MemBufFormatTarget target;
    // Asking the registry for the "LS" feature yields an implementation that supports load and
    // save, which the casts below depend on.
    DOMImplementation* impl = DOMImplementationRegistry::getDOMImplementation(XML_TEXT("LS"));
    ASM_ASSERT(impl != NULL);
    DOMLSSerializer* writer = static_cast<DOMImplementationLS*>(impl)->createLSSerializer();
    ASM_ASSERT(writer != NULL);
    DOMConfiguration* config = writer->getDomConfig();
    // Each parameter is set only if the serializer accepts it, because setting an unsupported one
    // throws. Turning the discarding of defaults off keeps default attributes in the output.
    if (config->canSetParameter(XMLUni::fgDOMWRTDiscardDefaultContent, false))
        config->setParameter(XMLUni::fgDOMWRTDiscardDefaultContent, false);
    if (config->canSetParameter(XMLUni::fgDOMWRTValidation, true))
        config->setParameter(XMLUni::fgDOMWRTValidation, true);
    if (config->canSetParameter(XMLUni::fgDOMWRTFormatPrettyPrint, true))
        config->setParameter(XMLUni::fgDOMWRTFormatPrettyPrint, true);
    DOMLSOutput* dom_ls_output = static_cast<DOMImplementationLS*>(impl)->createLSOutput();
    ASM_ASSERT_TEXT(dom_ls_output != NULL, "dom_ls_output");
    dom_ls_output->setByteStream(&target);
    ASM_ASSERT(writer->write(node, dom_ls_output));
    dom_ls_output->release();
    writer->release();
    // The length is passed explicitly because the buffer holds encoded bytes, which may include
    // zeros.
    return FIO_FILE_SYSTEM::write_replacing(
        path.fullpath(), std::string(reinterpret_cast<const char*>(target.getRawBuffer()), target.getLen()));
}

// ---- netlist questions ----

namespace {

// Maps an attribute value through a table; anything else is an internal error.
template <class T, size_t N>
T map_value(const std::string& text, const std::pair<const char*, T> (&table)[N]) {
    // The comparison is exact and case-sensitive, so "On" is not found in k_on_off. No value is
    // returned after the loop, so the error macro must not come back.
    for (const auto& [name, value] : table)
        if (text == name)
            return value;
    ASM_INTERNAL_ERROR("Illegal string");
}

const std::pair<const char*, int> k_source_netlists[] = {
    {"post_map", 0}, {"early_timing_estimate", 1}, {"full_place_and_route", 2}};
const std::pair<const char*, bool> k_on_off[] = {{"on", true}, {"off", false}};
// The value answers whether the list is exclusive, hence true for "exclusive". It is stored in the
// exclusive array of read_netlist_spec.
const std::pair<const char*, bool> k_list_types[] = {{"inclusive", false}, {"exclusive", true}};

// One of the three block sets of a netlist specification.
struct NETLIST_SET {
    const char* tag;
    bool exclusive_by_default;
    void (ASMCC_NETLIST_FAQ::*add)(ASMDB_ARCH_GROUP_BLOCK_TYPE);
};
// The order of the rows is fixed: read_netlist_spec passes the flags of rows 0, 1 and 2 to the
// ASMCC_NETLIST_FAQ constructor by position.
const NETLIST_SET k_netlist_sets[] = {
    {"assembler_block_processing_set", true, &ASMCC_NETLIST_FAQ::add_block_to_block_processing_set},
    {"bcm_transform_set", true, &ASMCC_NETLIST_FAQ::add_block_to_bcm_transform_set},
    {"bcm_parameters_mapped_to_bits_set", false,
     &ASMCC_NETLIST_FAQ::add_block_to_bcm_parameters_mapped_to_bits_set},
};

}  // namespace

// Builds the netlist settings from the netlist_spec element, or returns null if there is none. The
// caller owns the result. The one-element limit holds for the merged tree, so two files that each
// contribute a netlist_spec fail the assertion.
ASMCC_NETLIST_FAQ* ASM_OPTIONS::read_netlist_spec() {
    ASM_ASSERT(m_initialized);
    DOMNodeList* netlist_spec_list = asm_xml_get_elements_by_tag_name("netlist_spec", m_dom_element);
    ASM_ASSERT(netlist_spec_list != NULL);
    const XMLSize_t num_netlist_specs = netlist_spec_list->getLength();
    ASM_ASSERT(num_netlist_specs <= 1);
    if (num_netlist_specs == 0)
        return nullptr;
    DOMNode* temp_node = netlist_spec_list->item(0);
    ASM_ASSERT(temp_node != NULL);
    DOMElement* spec = asm_xml_to_element(temp_node);

    const std::string source_netlist_name = asm_xml_get_attribute("source_netlist", spec);
    ASM_ASSERT(source_netlist_name.size() > 0);
    asm_debug_print(2, "source_netlist -> %s", source_netlist_name.c_str());
    const int source_netlist = map_value(source_netlist_name, k_source_netlists);
    const std::string prewired_periphery_name = asm_xml_get_attribute("prewired_periphery", spec);
    ASM_ASSERT(prewired_periphery_name.size() > 0);
    asm_debug_print(2, "prewired_periphery -> %s", prewired_periphery_name.c_str());
    const bool prewired_periphery = map_value(prewired_periphery_name, k_on_off);

    // The constructor needs all three flags before any block can be added, so this first pass
    // reads the flags and collects the names, and a second pass adds the blocks.
    bool exclusive[3];
    std::vector<DOMElement*> block_names[3];
    for (size_t s = 0; s < 3; ++s) {
        std::vector<DOMElement*> sets;
        asm_xml_get_child_elements(sets, spec, k_netlist_sets[s].tag);
        const size_t num_sets = sets.size();
        if (num_sets > 1)
            MSG_INTERNAL_ERROR::report_varg("ASM", asm_unit_path, __LINE__, "num_%ss <= 1",
                                            k_netlist_sets[s].tag);
        // Holds if the set is absent. If it is present, its list_type decides instead.
        exclusive[s] = k_netlist_sets[s].exclusive_by_default;
        if (num_sets == 0)
            continue;
        const std::string list_type_name = asm_xml_get_attribute("list_type", sets.front());
        ASM_ASSERT(list_type_name.size() > 0);
        asm_debug_print(2, "list_type -> %s", list_type_name.c_str());
        exclusive[s] = map_value(list_type_name, k_list_types);
        asm_xml_get_child_elements(block_names[s], sets.front(), "block_name");
    }

    auto* faq =
        new ASMCC_NETLIST_FAQ(source_netlist, prewired_periphery, exclusive[0], exclusive[1], exclusive[2]);
    for (size_t s = 0; s < 3; ++s) {
        const NETLIST_SET& set = k_netlist_sets[s];
        for (DOMElement* block : block_names[s]) {
            const std::string name = narrow(block->getTextContent());
            asm_debug_print(2, "block_name -> %s", name.c_str());
            const ASMDB_ARCH_GROUP_BLOCK_TYPE type = asmdb_get_asmdb_arch_group_block_type_by_string(name);
            // A name the assembler database does not know is the file's problem: left out of the set.
            if (type == ASMDB_ARCH_GROUP_BLOCK_INVALID) {
                // This handler's count is not added to m_num_errors, so the message is posted but
                // the options stay initialised. The file named is the first one parsed, which is
                // the main file, even if the set came from an include.
                ASM_XML_ERROR_HANDLER handler;
                handler.report_problem(
                    m_parsed_files.empty() ? std::string() : m_parsed_files.front().fullpath(), 0,
                    "unknown block_name \"" + name + "\" in " + set.tag, 0);
                continue;
            }
            (faq->*set.add)(type);
        }
    }
    return faq;
}

// Always returns a new object that the caller owns. The fallback, used when nothing was loaded or
// no netlist_spec exists, matches the tables above: 2 is "full_place_and_route", true is a
// prewired periphery, and true, true, false are the defaults of the three sets.
ASMCC_NETLIST_FAQ* ASM_OPTIONS::get_netlist_faq() {
    if (m_initialized)
        if (ASMCC_NETLIST_FAQ* faq = read_netlist_spec())
            return faq;
    return new ASMCC_NETLIST_FAQ(2, true, true, true, false);
}

// ---- hexadecimal values ----

uint32_t asm_xml_hex_to_unsigned(const std::string& text) {
    const std::string upper = gen_toupper(text);
    const std::string quoted = "Address value \"" + text + "\" is not a valid HEXADECIMAL number";
    const std::string where = " in the Assembler assignments file";
    if (!big_string_is_legal(upper, BIG_RADIX_HEXADECIMAL))
        ASM_INTERNAL_ERROR((quoted + where).c_str());
    if (upper.size() > 8)
        ASM_INTERNAL_ERROR((quoted + " (size limited to 32 bits)" + where).c_str());
    // At most eight hexadecimal digits always fit 32 bits.
    return static_cast<uint32_t>(std::strtoul(upper.c_str(), nullptr, 16));
}

// ---- bit-settings applier ----

uint32_t asm_next_bit_setting_entry_id() {
    static std::atomic<uint32_t> next{0};
    return next++;
}

// The pointers are borrowed: the destructor clears them and deletes nothing, so they must stay
// valid while the applier is in use. The chip alone may be null, and m_has_chip records that.
ASM_BIT_SETTINGS_APPLIER::ASM_BIT_SETTINGS_APPLIER(ASM_BITFIELD* bitfield, DEV_DEVICE* device,
                                                   ASMDB_DIE* asmdb_die, ASMDB_DIRT* asmdb_dirt,
                                                   CDB_CHIP_DB_ENTRY* chip)
    : m_bitfield(bitfield),
      m_device(device),
      m_asmdb_die(asmdb_die),
      m_asmdb_dirt(asmdb_dirt),
      m_chip(chip),
      m_has_chip(chip != nullptr) {
    ASM_ASSERT(device != NULL);
    ASM_ASSERT(asmdb_die != NULL);
    ASM_ASSERT(bitfield != NULL);
    const DEV_BASIC_INFO* basic_info = device->get_basic_info();
    ASM_ASSERT(basic_info != NULL);
    ASM_ASSERT(basic_info->is_valid_int_enum(DEV_BASIC_INFO_INT_CRAM_COLS));
    this->m_num_cram_columns = basic_info->get_int_data(DEV_BASIC_INFO_INT_CRAM_COLS);
    // write_debug_file divides by this number to split an address into two coordinates, so zero
    // must not get through.
    ASM_ASSERT(this->m_num_cram_columns > 0);
}

ASM_BIT_SETTINGS_APPLIER::~ASM_BIT_SETTINGS_APPLIER() {
    m_bitfield = nullptr;
    m_device = nullptr;
    m_asmdb_die = nullptr;
    m_asmdb_dirt = nullptr;
    m_chip = nullptr;
}

// Finds the arch group for a type, index and block type, asks it for its bit settings, optionally
// narrows them to one array element, and appends them to the list. If no group fits, that is an
// internal error.
void ASM_BIT_SETTINGS_APPLIER::add_archgroup_settings(
    ASM_BIT_SETTING_LIST& list, ASM_BIT_SETTING_DESCRIPTIONS& descriptions, const std::string& description,
    int group_index, int alt_group_index, ASMDB_ARCH_GROUP_BLOCK_TYPE block_type,
    ASMDB_ARCH_GROUP_TYPE arch_type, int arch_index, uint32_t arg, const std::string& arg_string,
    bool has_value, bool value, bool all_elements, int array_index, int array_index_value,
    const std::string& bcm_block) {
    ASMDB_SETTING_STREAMS settings;
    const int n = m_asmdb_die->get_num_groups();
    const ASMDB_ARCH_GROUP_BASE* group = nullptr;
    // First pass: the first group whose type, index and block type fit wins. A given bcm_block
    // must also match, ignoring case, and the selection must be legal for the group unless
    // asm_xml_relax_bcm_index is on.
    for (int position = 0; position < n && group == nullptr; ++position) {
        const ASMDB_ARCH_GROUP_BASE* candidate = m_asmdb_die->get_arch_group(position);
        const std::string block_name =
            bcm_block.empty() ? std::string() : asmdb_get_debug_string(candidate->get_bcm_block_type());
        if (candidate->get_type() != arch_type ||
            (!bcm_block.empty() && gen_stricmp(bcm_block.c_str(), block_name.c_str()) != 0))
            continue;
        const bool relax = cfg_is_on("asm_xml_relax_bcm_index");
        if (candidate->get_index() == arch_index && candidate->get_block_type() == block_type &&
            (relax || candidate->is_select_legal(group_index, arg, settings)))
            group = candidate;
    }
    // Second pass, used only if the first found nothing: a group without a block type is accepted
    // on type and index alone. The bcm_block and the legality of the selection are not considered
    // here.
    for (int position = 0; position < n && group == nullptr; ++position) {
        const ASMDB_ARCH_GROUP_BASE* candidate = m_asmdb_die->get_arch_group(position);
        if (candidate->get_type() == arch_type && candidate->get_index() == arch_index &&
            candidate->get_block_type() == ASMDB_ARCH_GROUP_BLOCK_NO_TYPE)
            group = candidate;
    }
    const std::string group_text = "(type = " + asmdb_get_debug_string(arch_type) +
                                   ", index = " + std::to_string(arch_index) +
                                   ", block_type = " + asmdb_get_debug_string(block_type) + ")";
    if (group == nullptr)
        ASM_INTERNAL_ERROR(("Archgroup not found in Assembler database " + group_text).c_str());

    // has_value and all_elements choose among four cases: both is an error, has_value alone sets a
    // RAM select, all_elements alone addresses the whole group by string or number, and neither
    // addresses one element by number.
    if (has_value && all_elements) {
        ASM_INTERNAL_ERROR(
            ("No support available for RAM-based select function upon all muxes for this archgroup " +
             group_text)
                .c_str());
    } else if (has_value) {
        // m_has_chip is tested first because m_chip may be null. alt_group_index matters only for
        // this one pairing of family and arch type; everywhere else group_index is used.
        const bool alternative = m_has_chip &&
                                 m_chip->get_base_family_enum() == static_cast<DEV_FAMILY_ENUM>(61) &&
                                 arch_type == static_cast<ASMDB_ARCH_GROUP_TYPE>(5);
        group->get_ram_select_settings(alternative ? alt_group_index : group_index, arg, value, settings);
    } else if (all_elements) {
        if (!arg_string.empty())
            group->get_all_element_settings(arg_string, settings);
        else
            group->get_all_element_settings(arg, settings);
    } else {
        if (!arg_string.empty())
            ASM_INTERNAL_ERROR("SOF XML dump for generic atom not implemented");
        group->get_element_settings(group_index, arg, settings);
    }

    std::vector<DB_BIT_SETTING> taken;
    // -1 means no array selection: the settings are taken as they came, and array_index_value is
    // ignored.
    if (array_index == -1) {
        taken = settings.settings();
    } else {
        const int group_size = group->get_group_size();
        ASM_ASSERT(group_size > 0);
        // The settings are read as one equal stretch per group element. With 12 settings and a
        // group size of 4 the stride is 3, so array_index 1 picks positions 1, 4, 7 and 10.
        const size_t stride = settings.size() / static_cast<size_t>(group_size);
        // A stride of 0 (fewer settings than elements) takes the one position once.
        for (size_t position = static_cast<size_t>(array_index);
             array_index >= 0 && position < settings.size(); position += stride) {
            DB_BIT_SETTING setting = settings[position];
            // The stream supplies only the address here; the bit comes from array_index_value,
            // where anything but 0 counts as 1.
            setting.bit = array_index_value != 0 ? 1 : 0;
            taken.push_back(setting);
            if (stride == 0)
                break;
        }
    }
    for (const DB_BIT_SETTING& setting : taken) {
        // The id links an entry to its description. Each setting gets its own id, so one
        // description is stored once per setting, and entries without a description have no record
        // in the map.
        const uint32_t id = asm_next_bit_setting_entry_id();
        list.push_back({setting, id});
        if (!description.empty())
            descriptions[id] = description;
    }
}

// Writes the settings as text, grouped by the kind of address: CRAM first, then the tagged
// sections, the option register and the JTAG user code. Parts without content are left out. The
// text is built in memory, so the file is written in one go at the end.
void ASM_BIT_SETTINGS_APPLIER::write_debug_file(const ASM_BIT_SETTING_LIST& list,
                                                const ASM_BIT_SETTING_DESCRIPTIONS& descriptions,
                                                const FIO_PATH& path, bool cram_2d,
                                                uint32_t option_register_value, uint32_t option_register_mask,
                                                uint32_t jtag_user_code, bool has_jtag_user_code) {
    FIO_PATH full = path;
    // The folder check needs a full path, so a bare name is placed in the current directory first.
    if (!has_directory(full))
        full = FIO_PATH(FIO_FILE_SYSTEM::get_current_directory()).joined(path.fullpath());
    // The options file names the file, so it may only land in the project or output folder; it is
    // written beside its path and renamed into place, a link there replaced, not followed.
    if (!asm_is_inside_project_folders(full)) {
        asm_debug_print(2, "Bit settings debug file %s is outside the project and output folders",
                        full.fullpath().c_str());
        asm_post_message(asm_msg_asm_fail_to_open_file(full.fullpath()), msg_get_default_report());
        return;
    }
    std::ostringstream out;

    // Produces "address : bit", followed by " : description" when the entry's id has one.
    auto entry_line = [&](const ASM_BIT_SETTING_ENTRY& entry, const std::string& address) {
        out << address << " : " << (entry.setting.bit != 0 ? "1" : "0");
        auto it = descriptions.find(entry.id);
        if (it != descriptions.end())
            out << " : " << it->second;
        out << "\n";
    };
    bool has_cram = false;
    // CRAM entries are those with a non-negative address. The tagged kinds have the top bit set
    // and are therefore negative as int32_t. The header is written only if at least one CRAM entry
    // exists.
    for (const ASM_BIT_SETTING_ENTRY& entry : list)
        has_cram = has_cram || entry.setting.address >= 0;
    if (has_cram) {
        out << "$CRAM\n";
        for (const ASM_BIT_SETTING_ENTRY& entry : list) {
            const int32_t address = entry.setting.address;
            if (address < 0)
                continue;
            // In the two-dimensional form the address is split by the column count: with 100
            // columns, address 250 is written as "2 50", otherwise as "250".
            entry_line(entry, cram_2d ? std::to_string(address / m_num_cram_columns) + " " +
                                            std::to_string(address % m_num_cram_columns)
                                      : std::to_string(address));
        }
        out << "\n";
    }
    struct TAGGED_SECTION {
        const char* header;
        uint32_t tag;
        uint32_t mask;
    };
    // Each mask is the complement of its tag and strips the marker bits from the printed address.
    const TAGGED_SECTION sections[] = {{"$CFF", 0xA0000000u, 0x5FFFFFFFu},
                                       {"$UNVM", 0x90000000u, 0x6FFFFFFFu},
                                       {"$OPTION_REG", 0x88000000u, 0x77FFFFFFu}};
    for (const TAGGED_SECTION& section : sections) {
        auto in_section = [&](const ASM_BIT_SETTING_ENTRY& entry) {
            const auto address = static_cast<uint32_t>(entry.setting.address);
            // Both bits of the tag must be set and bit 30 must be clear. For example 0xA0000010
            // belongs to $CFF and is printed as 16, while -1, which is 0xFFFFFFFF, has bit 30 set
            // and falls in no section.
            return (address & section.tag) == section.tag && (address & 0x40000000u) == 0;
        };
        bool any = false;
        for (const ASM_BIT_SETTING_ENTRY& entry : list)
            any = any || in_section(entry);
        if (!any)
            continue;
        out << section.header << "\n";
        for (const ASM_BIT_SETTING_ENTRY& entry : list)
            if (in_section(entry))
                entry_line(entry,
                           std::to_string(static_cast<uint32_t>(entry.setting.address) & section.mask));
        out << "\n";
    }
    // The mask says which bits are printed, the value what they are. Mask 5 with value 4 gives the
    // lines "0 : 0" and "2 : 1"; a mask of 0 omits the section.
    if (option_register_mask != 0) {
        out << "\n$OPTION_REGISTER\n";
        for (int bit = 0; bit < 32; ++bit)
            if ((option_register_mask >> bit) & 1u)
                out << bit << " : " << ((option_register_value >> bit) & 1u) << "\n";
    }
    // Widening to 64 bits keeps a code with its top bit set from turning negative.
    if (has_jtag_user_code)
        out << "\n$JTAG_USER_CODE : " << gen_itoa(static_cast<int64_t>(jtag_user_code), 2) << "\n";
    if (!FIO_FILE_SYSTEM::write_replacing(full.fullpath(), out.str())) {
        asm_post_message(asm_msg_asm_fail_to_open_file(full.fullpath()), msg_get_default_report());
        return;
    }
    asm_debug_print(2, "Successfully generated debug output file %s", full.fullpath().c_str());
}
