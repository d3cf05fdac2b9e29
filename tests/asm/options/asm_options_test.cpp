/*
 * Checks how an options file is found, parsed with its includes, and merged into one element. The
 * tests write small XML files, load them with a name, a device and a keyword, and look at
 * m_initialized, m_parsed_files and the ids of the merged bit_settings. Problems in a file are
 * expected as messages with id 115013 and a raised error count, while a failed device check stops
 * with an internal error. Small helpers build the documents, and the id given to an element shows
 * later whether and where it was merged.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLString.hpp>

#include "asm_test_project.h"
#include "core_gen.h"
#include "core_msg.h"
#include "kcu_utility_sys.h"
#include "options/asm_options.h"
#include "testkit.h"

namespace asm_options_test {

using asm_test_project::ASM_PROJECT_TEST;

// transcode allocates the buffer, so the text is copied first and the buffer then goes back
// through Xerces' own release.
std::string text_of(const XMLCh* text) {
    char* chars = xercesc::XMLString::transcode(text);
    std::string out = chars;
    xercesc::XMLString::release(&chars);
    return out;
}

// The "id" attributes of the merged element's bit_settings children, in order.
std::vector<std::string> merged_ids(const ASM_OPTIONS& options) {
    std::vector<xercesc::DOMElement*> children;
    // m_dom_element is the merged element. An element built by assignments() brings one
    // bit_settings child, so the ids tell which elements took part and in what order.
    asm_xml_get_child_elements(children, options.m_dom_element, "bit_settings");
    std::vector<std::string> ids;
    for (xercesc::DOMElement* child : children)
        ids.push_back(asm_xml_get_attribute("id", child));
    return ids;
}

// One asm_assignments element marked by its id. The default attributes match whatever names load
// is given; tests of the matching pass their own.
std::string assignments(const std::string& id,
                        const std::string& attributes = R"(cmp="any" device="any" keyword="any")") {
    return "  <asm_assignments " + attributes + "><bit_settings id=\"" + id + "\"/></asm_assignments>\n";
}

std::string include(const std::string& path) {
    return "  <include path=\"" + path + "\"/>\n";
}

// The text as UTF-16 (little-endian, with its byte-order mark); the text is ASCII.
std::string utf16(const std::string& text) {
    // An ASCII character becomes its own byte followed by a zero byte, so "<" turns into 3C 00.
    // The zeros are real content, as std::string counts its length and does not end at a zero.
    std::string out = "\xFF\xFE";
    for (char c : text) {
        out += c;
        out += '\0';
    }
    return out;
}

// Puts depth elements inside one another below bit_settings. With the three elements around them
// the deepest level is depth + 3, so 300 gives 303 and 253 gives 256.
std::string nested(int depth) {
    std::string open;
    std::string close;
    for (int i = 0; i < depth; ++i) {
        open += "<x>";
        close += "</x>";
    }
    return "  <asm_assignments cmp=\"any\" device=\"any\" keyword=\"any\"><bit_settings "
           "action=\"override\">" +
           open + close + "</bit_settings></asm_assignments>\n";
}

bool has_debug_line(const std::string& text) {
    const auto lines = msg_debug_lines();
    // The whole line has to be equal; a line that merely contains the text does not count.
    return std::any_of(lines.begin(), lines.end(), [&](const MSG_DEBUG_LINE& l) { return l.text == text; });
}

class AsmOptions : public ASM_PROJECT_TEST {};

TEST_F(AsmOptions, LocateAndLoadLooksForABareNameInTheProjectDirectory) {
    ASM_OPTIONS absent;
    TK_MESSAGES messages;
    msg_clear_debug_lines();
    // With no options file assigned this is a normal case: the answer is false, with neither a
    // message nor a debug line.
    EXPECT_FALSE(absent.locate_and_load(m_facade, m_facade->get_hdb_section(), chip()));
    EXPECT_EQ(messages.size(), 0U);
    EXPECT_TRUE(msg_debug_lines().empty());

    const FIO_PATH project = m_facade->get_project_path();
    // The file is placed in the project directory while the assignment holds its bare name, so it
    // is found only if the two are joined.
    write(project.joined("opts.xml").fullpath(), options_text(assignments("found")));
    ASSERT_TRUE(kcu_set_assignment(m_facade, ACF_VARIABLE_TYPE_ASSEMBLER_OPTIONS_FILE, "opts.xml"));
    ASM_OPTIONS found;
    EXPECT_TRUE(found.locate_and_load(m_facade, m_facade->get_hdb_section(), chip()));
    EXPECT_TRUE(found.m_initialized);
    EXPECT_EQ(merged_ids(found), std::vector<std::string>{"found"});

    // Replaces the assignment made above with a name that has no file behind it.
    ASSERT_TRUE(kcu_set_assignment(m_facade, ACF_VARIABLE_TYPE_ASSEMBLER_OPTIONS_FILE, "missing.xml"));
    ASM_OPTIONS missing;
    EXPECT_FALSE(missing.locate_and_load(m_facade, m_facade->get_hdb_section(), chip()));
    EXPECT_TRUE(has_debug_line("Failed to find Assembler assignments file " +
                               project.joined("missing.xml").fullpath()));
    // The recorder has been there since the first case, so this covers the three calls together. A
    // missing file leaves a debug line and no message.
    EXPECT_EQ(messages.size(), 0U);
}

TEST_F(AsmOptions, IncludesAreParsedAsAStackAndMergedInParseOrder) {
    // Included files are written before the files that name them, because write returns the path
    // to put into the include.
    const std::string a = write("a.xml", options_text(assignments("a")));
    const std::string c = write("c.xml", options_text(assignments("c")));
    const std::string b = write("b.xml", options_text(include(c) + assignments("b")));
    const std::string main = write("main.xml", options_text(include(a) + include(b) + assignments("main")));
    ASM_OPTIONS options;
    options.load(main, "top", "VT6_PART1", "");
    ASSERT_TRUE(options.m_initialized);
    // main is parsed first and puts a, then b, on the stack. b is on top and comes next, it adds
    // c, c follows, and a is left for last.
    EXPECT_EQ(merged_ids(options), (std::vector<std::string>{"main", "b", "c", "a"}));
    ASSERT_EQ(options.m_parsed_files.size(), 4U);
    // The main file is kept with the path it was given, the included ones under a lower-case key.
    EXPECT_EQ(options.m_parsed_files[0].fullpath(), main);
    EXPECT_EQ(options.m_parsed_files[1].fullpath(), gen_tolower(b));
    EXPECT_EQ(options.m_parsed_files[3].fullpath(), gen_tolower(a));
}

TEST_F(AsmOptions, MatchingElementsMergeAndOthersAreDropped) {
    // "other" fails on cmp. "no_keyword" matches in cmp and device, but a missing keyword does not
    // count as "any", so it is dropped as well.
    const std::string path =
        write("match.xml", options_text(assignments("first", R"(cmp="top" device="VT6_PART1" keyword="kw")") +
                                        assignments("other", R"(cmp="other" device="any" keyword="any")") +
                                        assignments("any", R"(cmp="any" device="any" keyword="any")") +
                                        assignments("no_keyword", R"(cmp="top" device="VT6_PART1")")));
    ASM_OPTIONS options;
    options.load(path, "top", "VT6_PART1", "kw");
    ASSERT_TRUE(options.m_initialized);
    EXPECT_EQ(merged_ids(options), (std::vector<std::string>{"first", "any"}));
    // The merged element carries the keyword given to load, not the "any" of an element that went
    // into it.
    EXPECT_EQ(asm_xml_get_attribute("keyword", options.m_dom_element), "kw");

    // Clears what earlier loads left, so that the line looked for below must come from this one.
    msg_clear_debug_lines();
    const std::string unmatched = write(
        "unmatched.xml", options_text(assignments("other", R"(cmp="other" device="any" keyword="any")")));
    ASM_OPTIONS none;
    none.load(unmatched, "top", "VT6_PART1", "kw");
    EXPECT_FALSE(none.m_initialized);
    EXPECT_TRUE(has_debug_line(
        "ASM_OPTIONS failed to initialize... no valid asm_assignments elements found in XML file"));
    // Options that failed to initialise can still be asked, and answer with the default type 2.
    std::unique_ptr<ASMCC_NETLIST_FAQ> faq(none.get_netlist_faq());
    EXPECT_EQ(faq->get_source_netlist_type(), 2);
}

TEST_F(AsmOptions, ASchemaViolationIsOneMessageAndTheLaterFilesAreStillParsed) {
    const std::string good = write("good.xml", options_text(assignments("good")));
    const std::string bad =
        write("bad.xml", options_text("  <asm_assignments cmp=\"any\" device=\"any\" keyword=\"any\">\n"
                                      "    <bogus/>\n  </asm_assignments>\n"));
    // The order of the includes matters. The last one is parsed first, so bad comes before good,
    // and a count of three files shows that parsing went on after the error.
    const std::string main =
        write("main.xml", options_text(include(good) + include(bad) + assignments("main")));
    TK_MESSAGES messages;
    ASM_OPTIONS options;
    options.load(main, "top", "VT6_PART1", "");
    EXPECT_FALSE(options.m_initialized);
    EXPECT_EQ(options.m_num_errors, 1);
    EXPECT_EQ(options.m_parsed_files.size(), 3U);
    const auto errors = messages.with_id(115013);
    ASSERT_EQ(errors.size(), 1U);
    EXPECT_EQ(errors[0].type, MSG_POST_TYPE_ERROR);
    EXPECT_EQ(errors[0].text.rfind("Assembler Options File \"" + bad + "\", line 4, column ", 0), 0U)
        << errors[0].text;
}

TEST_F(AsmOptions, AWarningCountsLikeAnError) {
    // Xerces has to be initialised before transcode can be used, as no options object does it
    // here. The inner block makes sure that the handler is destroyed before Terminate.
    xercesc::XMLPlatformUtils::Initialize();
    {
        ASM_XML_ERROR_HANDLER handler;
        TK_MESSAGES messages;
        XMLCh* text = xercesc::XMLString::transcode("a warning");
        XMLCh* file = xercesc::XMLString::transcode("w.xml");
        handler.warning(xercesc::SAXParseException(text, nullptr, file, 3, 7));
        // The exception was a temporary and is gone by now, so the buffers it was built from can
        // be released.
        xercesc::XMLString::release(&text);
        xercesc::XMLString::release(&file);
        EXPECT_EQ(handler.get_num_errors(), 1);
        ASSERT_EQ(messages.count(115013), 1U);
        EXPECT_EQ(messages.with_id(115013)[0].text,
                  "Assembler Options File \"w.xml\", line 3, column 7: a warning");
    }
    xercesc::XMLPlatformUtils::Terminate();
}

TEST_F(AsmOptions, ADeviceCheckOfAnotherDeviceStopsEvenOnANonMatchingElement) {
    // The element's cmp does not match "top", so it would be dropped in the merge, yet its
    // device_check is still looked at.
    const std::string path = write(
        "check.xml",
        options_text(assignments("x", R"(cmp="nomatch" device="any" keyword="any" device_check="OTHER")")));
    ASM_OPTIONS options;
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(options.load(path, "top", "VT6_PART1", "")),
              "device used in the design is not matching with device specify in ASM option file");
    // The check accepts "VT6" while load is given "VT6_PART1", so it does not compare with the
    // whole part name.
    const std::string same =
        write("same.xml",
              options_text(assignments("x", R"(cmp="any" device="any" keyword="any" device_check="VT6")")));
    ASM_OPTIONS passing;
    passing.load(same, "top", "VT6_PART1", "");
    EXPECT_TRUE(passing.m_initialized);
}

TEST_F(AsmOptions, IncludesOpenByTheirOwnPathAndAParsedKeyIsSkipped) {
    // The name added here is in lower case because an include is looked up by its lower-case key
    // while the main file is kept as given. The process id keeps runs at the same time apart.
    const std::filesystem::path lower =
        std::filesystem::temp_directory_path() / ("asm_lower_" + std::to_string(::getpid()));
    const std::string self = (lower / "self.xml").string();
    // The file includes itself. Unless the parsed key is recognised, the load would go on without
    // end.
    write(self, options_text(include(self) + assignments("self")));
    ASM_OPTIONS once;
    once.load(self, "top", "VT6_PART1", "");
    EXPECT_TRUE(once.m_initialized);
    EXPECT_EQ(once.m_parsed_files.size(), 1U);

    // The key is in lower case, but the file has to be opened by the spelling in the include. On a
    // case-sensitive file system, opening sub/inc.xml would fail.
    const std::string mixed = write("Sub/Inc.XML", options_text(assignments("mixed")));
    const std::string main =
        write((lower / "main.xml").string(), options_text(include(mixed) + assignments("main")));
    ASM_OPTIONS options;
    options.load(main, "top", "VT6_PART1", "");
    EXPECT_TRUE(options.m_initialized);
    EXPECT_EQ(merged_ids(options), (std::vector<std::string>{"main", "mixed"}));
    // This directory is not below m_dir, so the test removes it itself.
    std::filesystem::remove_all(lower);
}

TEST_F(AsmOptions, ExternalReferencesAreRefusedAndNothingIsRead) {
    // The file exists and can be read, so a parser that followed the reference would bring its
    // text into the document.
    const std::string secret = write("secret.txt", "TOP SECRET");
    const std::string dtd = write("outside.dtd", "<!ENTITY leak SYSTEM \"" + secret + "\">");
    // Two ways to an outside file: an entity declared in the document itself, and an external
    // document type that declares it.
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"entity.xml", "<?xml version=\"1.0\"?>\n<!DOCTYPE asm_options [<!ENTITY leak SYSTEM \"" + secret +
                           "\">]>\n<asm_options><asm_assignments cmp=\"any\" device=\"any\" keyword=\"any\">"
                           "<bit_settings id=\"x\">&leak;</bit_settings></asm_assignments></asm_options>\n"},
        {"dtd.xml", "<?xml version=\"1.0\"?>\n<!DOCTYPE asm_options SYSTEM \"" + dtd +
                        "\">\n<asm_options><asm_assignments cmp=\"any\" device=\"any\" keyword=\"any\"/>"
                        "</asm_options>\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TK_MESSAGES messages;
        ASM_OPTIONS options;
        options.load(write(c.name, c.text), "top", "VT6_PART1", "");
        EXPECT_FALSE(options.m_initialized);
        // At least one, because the number of problems the parser reports for one document is not
        // fixed here.
        EXPECT_GE(messages.count(115013), 1U);
        // A message could quote what was read, so the text is looked for here as well as in the
        // document.
        for (const MSG_RECORD& m : messages.all())
            EXPECT_EQ(m.text.find("TOP SECRET"), std::string::npos);
        // A refused load may leave no merged element, and merged_ids needs one.
        if (options.m_dom_element != nullptr) {
            EXPECT_EQ(text_of(options.m_dom_element->getTextContent()).find("TOP SECRET"), std::string::npos);
            for (const std::string& id : merged_ids(options))
                EXPECT_EQ(id.find("TOP SECRET"), std::string::npos);
        }
    }
}

// Each file is a parser problem (115013 naming the file) that leaves the options uninitialised, and
// the process goes on.
TEST_F(AsmOptions, HostileFilesAreProblemsAndTheLoadGoesOn) {
    std::filesystem::create_directories(m_dir / "folder");
    const std::string folder = (m_dir / "folder").string();
    const std::string text = write("notes.txt", "just some notes\n");
    // Sparse: the bound is decided before a byte is read.
    const std::string huge = write("huge.xml", "<!-- one comment -->\n");
    // The limit is 16 * 1024 * 1024 = 16777216 bytes, so 300 MiB is far above it. Growing the file
    // this way writes no data.
    std::filesystem::resize_file(huge, 300u * 1024 * 1024);
    // Goes through utf16() below. With a zero after each character, a plain search of the bytes
    // for the document type would not find it.
    const std::string entity_doc =
        "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n"
        "<!DOCTYPE asm_options [<!ENTITY a \"expanded\">]>\n"
        "<asm_options><asm_assignments cmp=\"any\" device=\"any\" keyword=\"any\">"
        "<bit_settings id=\"&a;\"/></asm_assignments></asm_options>\n";
    const struct {
        const char* name;
        std::string main;     // the file loaded, or its text
        bool main_is_path;    // main names the file loaded
        std::string problem;  // the problem file named by the message
        std::string text;     // part of the message's text
    } cases[] = {
        {"empty", "", false, "", ""},
        {"not xml", "hello", false, "", ""},
        {"broken utf-8", "<\xE9\x41>", false, "", ""},
        {"include of a text file", options_text(include(text) + assignments("main")), false, text, ""},
        {"a folder", folder, true, folder, "not a regular file"},
        {"include of a folder", options_text(include(folder) + assignments("main")), false, folder,
         "not a regular file"},
        {"include of a device", options_text(include("/dev/zero") + assignments("main")), false, "/dev/zero",
         "not a regular file"},
        {"include of a missing file",
         options_text(include((m_dir / "none.xml").string()) + assignments("main")), false,
         (m_dir / "none.xml").string(), "file not found"},
        {"a file above 16 MiB", huge, true, huge, "larger than 16777216 bytes"},
        {"include of a file above 16 MiB", options_text(include(huge) + assignments("main")), false, huge,
         "larger than 16777216 bytes"},
        {"utf-16 document type", utf16(entity_doc), false, "", ""},
        {"deep nesting", options_text(nested(300)), false, "", "elements nested deeper than 256 levels"},
    };
    // Rises only for cases that write their text to a file, so the number in a file's name need
    // not be the position of its case.
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A case either names an existing file or folder or gives the text of a new file.
        const std::string path =
            c.main_is_path ? c.main : write("hostile" + std::to_string(index++) + ".xml", c.main);
        TK_MESSAGES messages;
        ASM_OPTIONS options;
        options.load(path, "top", "VT6_PART1", "");
        EXPECT_FALSE(options.m_initialized);
        EXPECT_GE(options.m_num_errors, 1);
        const auto errors = messages.with_id(115013);
        ASSERT_GE(errors.size(), 1U);
        // An empty problem means that the loaded file itself is the one to be named, as opposed to
        // one of its includes.
        const std::string named = "Assembler Options File \"" + (c.problem.empty() ? path : c.problem) + "\"";
        // One fitting message is enough, as others may come with it. An empty text is found in
        // every string, so those cases check just the named file.
        EXPECT_TRUE(std::any_of(errors.begin(), errors.end(), [&](const MSG_RECORD& m) {
            return m.text.rfind(named, 0) == 0 && m.text.find(c.text) != std::string::npos;
        })) << errors[0].text;
        std::unique_ptr<ASMCC_NETLIST_FAQ> faq(options.get_netlist_faq());
        EXPECT_EQ(faq->get_source_netlist_type(), 2);
    }
}

// Nesting up to the limit is read; empty siblings take no level.
TEST_F(AsmOptions, NestingUpToTheLimitIsRead) {
    // The document, asm_assignments and bit_settings elements take three levels.
    ASM_OPTIONS deep;
    // Three levels and 253 more make 256, exactly the limit.
    deep.load(write("deep.xml", options_text(nested(253))), "top", "VT6_PART1", "");
    EXPECT_TRUE(deep.m_initialized);
    // Each element closes before the next one opens. A count that went up and never down would
    // pass 256 here, although the depth stays at four.
    std::string siblings;
    for (int i = 0; i < 1000; ++i)
        siblings += "<x/>";
    ASM_OPTIONS wide;
    wide.load(write("wide.xml", options_text("  <asm_assignments cmp=\"any\" device=\"any\" keyword=\"any\">"
                                             "<bit_settings action=\"override\">" +
                                             siblings + "</bit_settings></asm_assignments>\n")),
              "top", "VT6_PART1", "");
    EXPECT_TRUE(wide.m_initialized);
}

TEST_F(AsmOptions, TheMergedElementKeepsAtMost99CharactersOfEachValue) {
    // The lengths lie around the limit: 120 is cut to 99, 99 stays whole, and 100 loses one
    // character. The element matches through "any", so the long values play no part in the
    // matching.
    const std::string cmp(120, 'c');
    const std::string device(99, 'd');
    const std::string keyword(100, 'k');
    ASM_OPTIONS options;
    options.load(write("long.xml", options_text(assignments("x"))), cmp, device, keyword);
    ASSERT_TRUE(options.m_initialized);
    EXPECT_EQ(asm_xml_get_attribute("cmp", options.m_dom_element), cmp.substr(0, 99));
    EXPECT_EQ(asm_xml_get_attribute("device", options.m_dom_element), device);
    EXPECT_EQ(asm_xml_get_attribute("keyword", options.m_dom_element), keyword.substr(0, 99));
}

// An included file's element is imported into the main document, which keeps only attributes that
// were made explicit: the schema's default of a netlist specification in an include still holds.
TEST_F(AsmOptions, AnIncludedNetlistSpecificationKeepsItsSchemaDefaults) {
    const std::string spec =
        write("netlist.xml", options_text("  <asm_assignments cmp=\"any\" device=\"any\" keyword=\"any\">"
                                          "<netlist_spec source_netlist=\"post_map\"/></asm_assignments>\n"));
    // The main file has no netlist_spec of its own, so the answers below must come from the
    // included one.
    const std::string main = write("main.xml", options_text(include(spec) + assignments("main")));
    ASM_OPTIONS options;
    options.load(main, "top", "VT6_PART1", "");
    ASSERT_TRUE(options.m_initialized);
    std::unique_ptr<ASMCC_NETLIST_FAQ> faq(options.get_netlist_faq());
    // Without a spec the type would be 2, so 0 shows that the included spec was read.
    EXPECT_EQ(faq->get_source_netlist_type(), 0);
    // The include does not write this attribute; it has to survive the import as a schema default.
    EXPECT_TRUE(faq->get_prewired_periphery());
}

// A debug copy that cannot be written costs a debug line, not the load.
TEST_F(AsmOptions, ADebugCopyThatCannotBeWrittenIsADebugLine) {
    TK_INI_SCOPE ini{{"asm_dump_options", "on"}};
    // Writing a file below blocked_debug.xml makes that name a directory. The debug copy of
    // blocked.xml takes the same name and so can't be created.
    write("blocked_debug.xml/kept.txt", "kept");
    const std::string path = write("blocked.xml", options_text(assignments("x")));
    msg_clear_debug_lines();
    ASM_OPTIONS options;
    options.load(path, "top", "VT6_PART1", "");
    EXPECT_TRUE(options.m_initialized);
    EXPECT_TRUE(has_debug_line("Failed to write output XML file " + (m_dir / "blocked_debug.xml").string()));
    // The failed write must leave the directory and its content as they were.
    EXPECT_EQ(asm_test_project::read_text((m_dir / "blocked_debug.xml/kept.txt").string()), "kept");
}

TEST_F(AsmOptions, TheDebugCopyShowsDefaultedAttributes) {
    TK_INI_SCOPE ini{{"asm_dump_options", "on"}};
    const std::string path = write("opts.xml", options_text(assignments("dumped")));
    ASM_OPTIONS options;
    options.load(path, "top", "VT6_PART1", "");
    ASSERT_TRUE(options.m_initialized);
    const std::string debug = asm_test_project::read_text((m_dir / "opts_debug.xml").string());
    // assignments() writes no device_check, so its presence in the copy shows that the schema's
    // default was filled in before the file was written.
    EXPECT_NE(debug.find("device_check=\"any\""), std::string::npos) << debug;
    EXPECT_NE(debug.find("id=\"dumped\""), std::string::npos);
}

}  // namespace asm_options_test
