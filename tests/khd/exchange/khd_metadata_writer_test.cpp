// The exported-partition metadata writer: the work directory and its directory model, the
// project-information and resource-utilisation components, and User Metadata copying.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>

#include "core_fio.h"
#include "core_msg.h"
#include "devstore_dstr.h"
#include "khd_export_import_sys.h"
#include "khd_metadata_writer_sys.h"
#include "khd_partition_sys.h"
#include "khd_startup_tables.h"
#include "khd_state_sys.h"
#include "khd_utils_design.h"
#include "store_acf.h"
#include "store_hdb.h"
#include "store_kcd.h"
#include "store_kdb.h"
#include "store_rdb.h"
#include "testkit.h"

namespace khd_metadata_writer_test {

namespace fs = std::filesystem;
using PARAMETERS = std::vector<std::pair<std::string, std::string>>;
using ROWS = std::vector<std::vector<std::string>>;
using OPTION = KHD_METADATA_STATE::KORVANE_METADATA_BASE;

// The warning that heads a failed metadata export. The premature-snapshot and report-not-available
// ids below are expected as sub-messages under it.
const unsigned s_metadata_export_failure = 19897;
const unsigned s_premature_snapshot = 19938;
const unsigned s_report_not_available = 19939;

// The ampersand entity comes last in the list on purpose. The text "&amp;lt;" must become "&lt;";
// if "&amp;" were replaced first, the later "&lt;" step would turn the result into "<".
std::string unescaped(std::string text) {
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}})
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    return text;
}

// The (name, value) parameters of an IP-XACT component file, in file order.
PARAMETERS parameters_of(const fs::path& file) {
    // A file that cannot be opened gives an empty text and so an empty list, which then fails the
    // caller's comparison instead of throwing.
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    const std::string xml = text.str();
    // Takes a name only when its value element follows directly. Excluding "<" from both texts
    // works because a literal "<" in XML content is written as an entity, which unescaped() turns
    // back.
    static const std::regex parameter(
        "<ipxact:parameter>\\s*<ipxact:name>([^<]*)</ipxact:name>\\s*<ipxact:value>([^<]*)</ipxact:value>");
    PARAMETERS result;
    // The iterator refers to the string and the expression without copying them, so both must be
    // named objects that outlive the loop.
    for (std::sregex_iterator it(xml.begin(), xml.end(), parameter), end; it != end; ++it)
        result.emplace_back(unescaped((*it)[1]), unescaped((*it)[2]));
    return result;
}

std::vector<std::string> names_of(const PARAMETERS& parameters) {
    std::vector<std::string> names;
    for (const auto& parameter : parameters)
        names.push_back(parameter.first);
    return names;
}

// Returns the first match. The marker "<absent>" keeps a missing parameter apart from one that is
// present with an empty value.
std::string value_of(const PARAMETERS& parameters, const std::string& name) {
    for (const auto& [key, value] : parameters)
        if (key == name)
            return value;
    return "<absent>";
}

// Files below a directory as sorted relative paths.
std::vector<std::string> files_below(const fs::path& directory) {
    std::vector<std::string> files;
    // A directory that was not created counts as empty; the recursive iterator would throw on it.
    if (!fs::is_directory(directory))
        return files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(directory))
        if (entry.is_regular_file())
            files.push_back(fs::relative(entry.path(), directory).generic_string());
    // Directory iteration has no fixed order, so sorting is what makes the lists comparable with
    // literals.
    std::sort(files.begin(), files.end());
    return files;
}

// The tag must match as well as the text, so the same words recorded under another tag do not
// count.
bool has_debug_line(const std::string& text) {
    for (const MSG_DEBUG_LINE& line : msg_debug_lines())
        if (line.tag == "KHD" && line.text == text)
            return true;
    return false;
}

// Adds to the shared design what the metadata writer reads from a partition: an entity, an SDC
// model and a state with a snapshot. The helpers move a partition to another snapshot, locate its
// work directory and build the report tables that the resource figures come from.
class KhdMetadataWriter : public KHD_UTILS_DESIGN {
  protected:
    void SetUp() override {
        KHD_UTILS_DESIGN::SetUp();
        build_tree("set_global_assignment -name DEVICE \"AUTO\"\n");
        // A source component for every partition, an SDC model and a state at "synthesized".
        for (KHD_PARTITION* partition : {m_root, m_a, m_b, m_c}) {
            // A partition may have no instance name, or one that already has a source component,
            // and both are left as they are. The entity is derived from the partition name, so
            // "u_a" gets "u_a_entity", which the project-information test expects.
            HDB_INSTANCE_NAME* instance = partition->get_instance_name();
            if (instance != nullptr && instance->get_source_component() == nullptr)
                instance->set_source_component(partition->get_hdb().create_source_component(
                    partition->get_partition_name() + "_entity"));
            KDB_PATH sdc_path;
            sdc_path.set_model(KHD_SDC_DATABASE_MODEL::s_model_type_string);
            state_of(*partition).put_model(new KHD_SDC_DATABASE_MODEL(sdc_path));
            set_snapshot(*partition, "synthesized");
        }
        // Drops what building the design recorded, so that a test finds just its own debug lines.
        msg_clear_debug_lines();
    }

    void TearDown() override {
        // The report is registered under the revision name and type, not held by the fixture.
        // Without this, add_table() in a later test would find it and add to the old tables.
        RDB_REPORT::free_report("top", RDB_REPORT_TYPE(1, 0));
        KHD_UTILS_DESIGN::TearDown();
    }

    KDB_STATE& state_of(const KHD_PARTITION& partition) {
        return *partition.get_state(KHD_PARTITION::s_unspecified).get_kdb_state();
    }
    // Replaces the whole state path. Since work_directory() is computed from that path, a test
    // must set the snapshot before it asks for the directory.
    void set_snapshot(const KHD_PARTITION& partition, const std::string& snapshot) {
        KDB_PATH path(partition.get_vlnv());
        path.set_snapshot(snapshot);
        path.set_iteration(1);
        state_of(partition).set_path(path);
    }
    KDB_SERVICE& kdb() { return *m_helper->service(); }
    // The work directory lies below the state's own directory, in ".temp" under the model name. It
    // can be computed before an export has created it, which the stale-file test uses.
    fs::path work_directory(const KHD_PARTITION& partition) {
        return fs::path(kdb().get_state_directory(state_of(partition).get_path()).fullpath()) / ".temp" /
               KHD_METADATA_STATE::MODEL_NAME;
    }
    // Looks through the models the state holds now, so it tells whether the export inserted one
    // and not whether files exist on disk.
    bool has_metadata_model(const KHD_PARTITION& partition) {
        for (const KDB_MODEL* model : state_of(partition).get_models())
            if (model->get_name() == KHD_METADATA_STATE::MODEL_NAME)
                return true;
        return false;
    }
    static KHD_METADATA_WRITER writer_with(std::initializer_list<OPTION::ENUM> options) {
        KHD_METADATA_WRITER writer;
        for (OPTION::ENUM option : options)
            writer.add_korvane_metadata_option(option);
        return writer;
    }

    // The revision's report with a table at the folders named, rows given as texts.
    RDB_TABLE_OBJECT* add_table(const std::vector<std::string>& folders, const std::string& name,
                                const ROWS& rows) {
        // Repeated calls within a test extend the same report, so a synthesis table and a fitter
        // table can stand side by side.
        RDB_REPORT* report = RDB_REPORT::get_report("top", RDB_REPORT_TYPE(1, 0));
        if (report == nullptr) {
            report = new RDB_REPORT("top");
            RDB_REPORT::add_report("top", RDB_REPORT_TYPE(1, 0), report);
        }
        RDB_FOLDER_OBJECT* folder = report->get_main_folder();
        for (const std::string& level : folders) {
            // Reuses a folder of that name and creates it when absent. An object of the same name
            // that is not a folder also counts as absent, because the cast gives null.
            auto* next = dynamic_cast<RDB_FOLDER_OBJECT*>(folder->find_object(level));
            if (next == nullptr) {
                next = new RDB_FOLDER_OBJECT(level);
                folder->add_object_to_list(next);
            }
            folder = next;
        }
        auto* table = new RDB_TABLE_OBJECT(name);
        // Rows may differ in length, down to no cells at all. The resource tests need such rows to
        // check missing cells.
        for (const std::vector<std::string>& texts : rows) {
            auto* row = new RDB_TABLE_ROW;
            for (const std::string& text : texts)
                row->push_back(new RDB_TABLE_STRING_ELEMENT(text));
            table->add_row(row);
        }
        folder->add_object_to_list(table);
        return table;
    }
    // Each partition has a synthesis table of its own, with the quoted name in both the folder and
    // the title. For "u_a" the folders are Synthesis and Partition "u_a".
    void add_synthesis_table(const KHD_PARTITION& partition, const ROWS& rows) {
        const std::string quoted = "\"" + partition.get_partition_name() + "\"";
        add_table({"Synthesis", "Partition " + quoted},
                  "Synthesis Resource Usage Summary for Partition " + quoted, rows);
    }
    // One table serves all partitions here. The partition is picked by a column heading and not by
    // the folder.
    void add_fitter_table(const ROWS& rows) {
        add_table({"Fitter", "Place Stage"}, "Fitter Partition Statistics", rows);
    }
};

TEST_F(KhdMetadataWriter, NothingAskedLeavesBothSubdirectoriesEmptyAndTheStateAlone) {
    const fs::path work = work_directory(*m_a);
    fs::create_directories(work / "_korvane");
    // Old files in both subdirectories, one of them nested, show that the export clears them even
    // when nothing is asked for.
    std::ofstream(work / "_korvane" / "stale.xml") << "old";
    fs::create_directories(work / "_user" / "docs");
    std::ofstream(work / "_user" / "docs" / "stale.txt") << "old";
    TK_MESSAGES messages;

    // A writer without options and without a user metadata path. Having nothing to do is a
    // success, not a failure.
    EXPECT_TRUE(KHD_METADATA_WRITER().export_metadata(kdb(), *m_a, KHD_METADATA_STATE::EXPORT_FLOW_PARTITION,
                                                      false, false, false));
    EXPECT_TRUE(fs::is_directory(work / "_korvane"));
    EXPECT_TRUE(fs::is_directory(work / "_user"));
    EXPECT_TRUE(fs::is_empty(work / "_korvane"));
    EXPECT_TRUE(fs::is_empty(work / "_user"));
    EXPECT_EQ(messages.size(), 0u);
    // The model goes into the state only when files were generated; empty subdirectories do not
    // count.
    EXPECT_FALSE(has_metadata_model(*m_a));
    EXPECT_TRUE(
        has_debug_line("Skipping insertion of KDB metadata model into KDB state: no metadata files were "
                       "generated."));
}

TEST_F(KhdMetadataWriter, ProjectInformationListsItsParametersInOrder) {
    // The order of the names is part of the expectation. The partition flow adds "Partition Name"
    // and "Entity" after "Contents", which moves "Family" and "Device" back by two places.
    struct CASE {
        KHD_METADATA_STATE::EXPORT_FLOW flow;
        bool version_compatible;
        std::vector<std::string> names;
    };
    const CASE cases[] = {
        {KHD_METADATA_STATE::EXPORT_FLOW_DESIGN,
         true,
         {"Version", "Date", "Revision Name", "Revision Type", "Version-Compatible", "Snapshot", "Contents",
          "Family", "Device"}},
        {KHD_METADATA_STATE::EXPORT_FLOW_PARTITION,
         false,
         {"Version", "Date", "Revision Name", "Revision Type", "Version-Compatible", "Snapshot", "Contents",
          "Partition Name", "Entity", "Family", "Device"}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.flow);
        TK_MESSAGES messages;
        // The design flow exports the root and the partition flow a child, so the two cases also
        // work in different directories.
        const KHD_PARTITION& partition = c.flow == KHD_METADATA_STATE::EXPORT_FLOW_DESIGN ? *m_root : *m_a;
        ASSERT_TRUE(writer_with({OPTION::PROJECT_INFORMATION})
                        .export_metadata(kdb(), partition, c.flow, c.version_compatible, false, false));
        EXPECT_EQ(messages.size(), 0u);
        const fs::path work = work_directory(partition);
        EXPECT_EQ(files_below(work), std::vector<std::string>{"_korvane/project_information.xml"});
        const PARAMETERS parameters = parameters_of(work / "_korvane" / "project_information.xml");
        EXPECT_EQ(names_of(parameters), c.names);
        EXPECT_EQ(value_of(parameters, "Version"), "Version 1.0.0");
        // The day may start with a blank, since asctime pads single-digit days. The time itself is
        // the moment of the export, so just its shape can be checked here.
        EXPECT_TRUE(std::regex_match(
            value_of(parameters, "Date"),
            std::regex("[A-Z][a-z]{2} [A-Z][a-z]{2} [ 1-3][0-9] \\d\\d:\\d\\d:\\d\\d \\d{4}")))
            << value_of(parameters, "Date");
        EXPECT_EQ(value_of(parameters, "Revision Name"), "top");
        // Neither REVISION_TYPE nor a specific part is set (DEVICE "AUTO" is the generic part).
        EXPECT_EQ(value_of(parameters, "Revision Type"), KHD_METADATA_STATE::DEFAULT_REVISION_TYPE);
        EXPECT_EQ(value_of(parameters, "Device"), KHD_METADATA_STATE::DEFAULT_DEVICE_NAME);
        EXPECT_EQ(value_of(parameters, "Family"), "Zedra Pelorn");
        EXPECT_EQ(value_of(parameters, "Version-Compatible"), c.version_compatible ? "Yes" : "No");
        EXPECT_EQ(value_of(parameters, "Snapshot"), "synthesized");
        if (c.flow == KHD_METADATA_STATE::EXPORT_FLOW_DESIGN) {
            EXPECT_EQ(value_of(parameters, "Contents"), "Design");
        } else {
            EXPECT_EQ(value_of(parameters, "Contents"), "Partition");
            EXPECT_EQ(value_of(parameters, "Partition Name"), "u_a");
            EXPECT_EQ(value_of(parameters, "Entity"), "u_a_entity");
        }
        // The model names the work directory and sits in the state at the state path's model component.
        ASSERT_TRUE(has_metadata_model(partition));
        const auto* model = dynamic_cast<const KDB_DIRECTORY_MODEL*>(
            state_of(partition).get_model(KHD_METADATA_STATE::MODEL_NAME));
        ASSERT_NE(model, nullptr);
        // The model refers to the work directory in place, so the files in it must still be there
        // when the state is saved.
        EXPECT_EQ(fs::path(model->get_fio_path().fullpath()), work);
        KDB_PATH expected = state_of(partition).get_path();
        expected.set_model(KHD_METADATA_STATE::MODEL_NAME);
        EXPECT_EQ(model->get_path(), expected);
        // The directory below ".temp" is working space, and the model's header carries the
        // matching temporary trait.
        EXPECT_EQ(model->get_header().get_trait(), KDB_MODEL_TRAIT_TEMPORARY);
    }
}

TEST_F(KhdMetadataWriter, DateIsTheLocalAsctimeWithoutItsNewline) {
    // The first moment falls on a single-digit day of the month and the second on a two-digit day,
    // in any time zone. That covers both the padded and the unpadded form of the day.
    for (const std::time_t seconds : {std::time_t(1699056000), std::time_t(1702563753)}) {
        KDB_IP_XACT_COMPONENT component(m_a->get_vlnv());
        const auto now = std::chrono::time_point_cast<KHD_METADATA_TIME::duration>(
                             std::chrono::system_clock::from_time_t(seconds)) +
                         KHD_METADATA_TIME::duration(1234567);  // below a second: dropped
        ASSERT_TRUE(KHD_METADATA_WRITER().source_project_information(
            component, now, KHD_SNAPSHOT::SYNTHESIZED, *m_a, KHD_METADATA_STATE::EXPORT_FLOW_DESIGN, false,
            false, false));
        // asctime returns a shared buffer that ends in a newline. Copying it into a string keeps
        // the text, and pop_back() removes the newline.
        std::string expected = std::asctime(std::localtime(&seconds));
        expected.pop_back();
        // Index 1 is "Date", because "Version" comes first at index 0.
        EXPECT_EQ(component.get_parameters().at(1)->get_name(), "Date");
        EXPECT_EQ(component.get_parameters().at(1)->get_value(), expected);
    }
}

TEST_F(KhdMetadataWriter, SettingsGiveRevisionTypeAndDevice) {
    ACF_MANAGER* acf = ACF_MANAGER::get_acf_manager();
    // Both settings are made before the component is filled, so neither default should show up in
    // the results below.
    for (const auto& [variable, value] : std::vector<std::pair<ACF_VARIABLE_TYPE_ENUM, std::string>>{
             {ACF_VARIABLE_TYPE_REVISION_TYPE, "PR_BASE"},
             {ACF_VARIABLE_TYPE_DEVICE, "MORVALEST5_F1932BC2"}}) {
        ACF_MGR_INPUT_PARAMETERS parameters;
        parameters.set_variable_type(variable);
        parameters.set_value_string(value);
        ASSERT_NE(acf->set_assignment(parameters), nullptr) << value;
    }
    EXPECT_EQ(KHD_METADATA_WRITER().source_revision_type(acf), std::optional<std::string>("PR_BASE"));
    // source_revision_type() locks the assignments for reading. A lock still held after the call
    // would get in the way of later writers.
    EXPECT_FALSE(acf->is_read_locked()) << "the lock taken for the read is given back";
    KDB_IP_XACT_COMPONENT component(m_a->get_vlnv());
    // The empty braces pass a default time point; the date does not matter to this test.
    ASSERT_TRUE(KHD_METADATA_WRITER().source_project_information(component, {}, KHD_SNAPSHOT::SYNTHESIZED,
                                                                 *m_a, KHD_METADATA_STATE::EXPORT_FLOW_DESIGN,
                                                                 false, false, false));
    // Index 3 follows "Version", "Date" and "Revision Name".
    EXPECT_EQ(component.get_parameters().at(3)->get_value(), "PR_BASE");
    EXPECT_EQ(component.get_parameters().back()->get_name(), "Device");
    // The expected text is taken from the resolved part through the device store, not from the
    // assignment's own spelling.
    EXPECT_EQ(component.get_parameters().back()->get_value(),
              dstr_get_user_string(acf->get_project_part_enum()));
    // Guards the comparison above: if the part were not resolved, both sides might agree on a
    // fallback and prove nothing.
    EXPECT_NE(component.get_parameters().back()->get_value(), KHD_METADATA_STATE::DEFAULT_DEVICE_NAME);
    // A null manager is a programming error, reported with the failed condition as its text.
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(KHD_METADATA_WRITER().source_revision_type(nullptr)), "acf");
}

// A name without a source component that records its entity (as names read back from a stored
// namespace do) gives that entity; a name with neither is an internal error.
TEST_F(KhdMetadataWriter, EntityComesFromTheSourceComponentElseTheNamesEntity) {
    HDB_NAMESPACE& ns = m_root->get_hdb();
    // Replaces the name to which the fixture gave a source component with one that just records
    // "c_entity".
    m_c->set_instance_name(ns.create_instance_name("c_stored", "c_entity", "work", ns.get_root()));
    KDB_IP_XACT_COMPONENT component(m_c->get_vlnv());
    ASSERT_TRUE(KHD_METADATA_WRITER().source_project_information(
        component, {}, KHD_SNAPSHOT::SYNTHESIZED, *m_c, KHD_METADATA_STATE::EXPORT_FLOW_PARTITION, false,
        false, false));
    // "Entity" is at index 8 in the partition flow: seven common parameters from "Version" to
    // "Contents" take 0 to 6, and "Partition Name" takes 7.
    EXPECT_EQ(component.get_parameters().at(8)->get_name(), "Entity");
    EXPECT_EQ(component.get_parameters().at(8)->get_value(), "c_entity");
    // A child created from a bare name has neither a source component nor an entity, so there is
    // nothing left to fall back on.
    m_c->set_instance_name(ns.get_root()->create_child("c_bare"));
    KDB_IP_XACT_COMPONENT bare(m_c->get_vlnv());
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(KHD_METADATA_WRITER().source_project_information(
                  bare, {}, KHD_SNAPSHOT::SYNTHESIZED, *m_c, KHD_METADATA_STATE::EXPORT_FLOW_PARTITION, false,
                  false, false)),
              "Partition does not have an HDB source component.");
}

TEST_F(KhdMetadataWriter, SdcEntityFilesAreSortedOnceEachWithAClosingMark) {
    // "/p/b.sdc" is registered in the root and again in a child. The export names just the root,
    // yet "/p/a.sdc", known to the child alone, must be listed as well.
    static_cast<KHD_SDC_DATABASE_MODEL*>(
        state_of(*m_root).get_model(KHD_SDC_DATABASE_MODEL::s_model_type_string))
        ->get_files()["/p/b.sdc"] = "";
    auto& a_files = static_cast<KHD_SDC_DATABASE_MODEL*>(
                        state_of(*m_a).get_model(KHD_SDC_DATABASE_MODEL::s_model_type_string))
                        ->get_files();
    a_files["/p/a.sdc"] = "";
    a_files["/p/b.sdc"] = "";
    // The last argument decides whether the SDC files are listed. Without it the parameter is left
    // out, not written empty.
    for (const bool include : {true, false}) {
        KDB_IP_XACT_COMPONENT component(m_root->get_vlnv());
        ASSERT_TRUE(KHD_METADATA_WRITER().source_project_information(
            component, {}, KHD_SNAPSHOT::SYNTHESIZED, *m_root, KHD_METADATA_STATE::EXPORT_FLOW_DESIGN, false,
            false, include));
        PARAMETERS parameters;
        for (const auto& parameter : component.get_parameters())
            parameters.emplace_back(parameter->get_name(), parameter->get_value());
        // Three registrations give two entries, and each entry, the last one included, is followed
        // by "!".
        EXPECT_EQ(value_of(parameters, "SDC Entity Files"), include ? "/p/a.sdc!/p/b.sdc!" : "<absent>");
        if (include) {
            EXPECT_EQ(parameters.back().first, "SDC Entity Files");
        }
    }
}

TEST_F(KhdMetadataWriter, PrematureSnapshotWritesOnlyProjectInformationAndWarns) {
    // "partitioned" comes before synthesis, so there are no resource figures to derive yet.
    set_snapshot(*m_a, "partitioned");
    TK_MESSAGES messages;
    // The call still succeeds, because the project information could be written; the missing
    // component shows up as a warning.
    EXPECT_TRUE(
        writer_with({OPTION::RESOURCE_UTILIZATION, OPTION::PROJECT_INFORMATION})
            .export_metadata(kdb(), *m_a, KHD_METADATA_STATE::EXPORT_FLOW_PARTITION, false, false, false));
    EXPECT_EQ(files_below(work_directory(*m_a)),
              std::vector<std::string>{"_korvane/project_information.xml"});
    const std::vector<MSG_RECORD> warnings = messages.with_id(s_metadata_export_failure);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].type, MSG_POST_TYPE_WARNING);
    EXPECT_EQ(warnings[0].text,
              "At least one specified Korvane Metadata file was not exported to the generated "
              "Partition Database File (.kdb).");
    // The warning stays general, and the reason is in its single sub-message, which names the
    // snapshot.
    ASSERT_EQ(warnings[0].subs.size(), 1u);
    EXPECT_EQ(warnings[0].subs[0].id, s_premature_snapshot);
    EXPECT_EQ(warnings[0].subs[0].text,
              "The \"partitioned\" snapshot is too early in the compilation flow to derive "
              "meaningful resource utilization statistics.");
    // One generated file is enough for the model to be inserted.
    EXPECT_TRUE(has_metadata_model(*m_a));
}

TEST_F(KhdMetadataWriter, TheModelIsStoredUnderTheStatePathAndFoundByALaterService) {
    ASSERT_TRUE(
        writer_with({OPTION::PROJECT_INFORMATION})
            .export_metadata(kdb(), *m_a, KHD_METADATA_STATE::EXPORT_FLOW_PARTITION, false, false, false));
    const KDB_PATH state_path = state_of(*m_a).get_path();
    // Saving the state stores the directory model along with it. The checks below depend on that
    // stored copy.
    ASSERT_TRUE(kdb().save_state(state_of(*m_a), state_path, nullptr));
    KDB_PATH model_path = state_path;
    model_path.set_model(KHD_METADATA_STATE::MODEL_NAME);
    EXPECT_EQ(model_path.as_string(), state_path.as_string() + "/" + KHD_METADATA_STATE::MODEL_NAME);

    // A second service on the same root has none of the first one's loaded models, so finding the
    // model here proves that it was stored.
    auto later = kdb_start_service("later", kdb().get_root_directory(), false);
    // The new service needs its own handler for directory models before it can load one.
    later->register_handler(new KDB_DIRECTORY_MODEL_HANDLER, {});
    EXPECT_TRUE(later->model_exists(model_path));
    std::unique_ptr<KDB_MODEL> model(later->load_model(model_path));
    ASSERT_NE(model, nullptr);
    std::vector<std::string> names;
    // The names are relative to the work directory, so the "_korvane" level is kept in the stored
    // model.
    for (const auto& [name, contents] : static_cast<KDB_DIRECTORY_MODEL&>(*model).get_files())
        names.push_back(name);
    EXPECT_EQ(names, std::vector<std::string>{"_korvane/project_information.xml"});
    // The archive restore leaves exactly this model's stored file and its work directory out.
    const std::regex filter(KHD_DATABASE_UTILS::RESTORATION_PATH_FILTER);
    std::vector<std::string> stored;
    for (const std::string& file : FIO_FILE_SYSTEM::list(kdb().get_state_directory(state_path)))
        if (file.rfind(KHD_METADATA_STATE::MODEL_NAME + ".", 0) == 0)
            stored.push_back(file);
    ASSERT_EQ(stored.size(), 1u);
    // A path that matches the filter is restored. The stored model and anything in its work
    // directory must therefore fail to match, while an ordinary file such as "names.hdb" must
    // match.
    EXPECT_FALSE(std::regex_match(state_path.as_string() + "/" + stored[0], filter)) << stored[0];
    EXPECT_FALSE(
        std::regex_match(state_path.as_string() + "/.temp/" + KHD_METADATA_STATE::MODEL_NAME + "/x", filter));
    EXPECT_TRUE(std::regex_match(state_path.as_string() + "/names.hdb", filter));
}

// ---- resource utilisation ----

TEST_F(KhdMetadataWriter, ResourceUtilizationReadsTheTableOfTheSnapshot) {
    struct CASE {
        const char* name;
        KHD_PARTITION* partition;
        const char* snapshot;
        PARAMETERS expected;
    };
    // The first row is the heading. Rows with an empty name, a name with a line break or no cells
    // are skipped. "Registers" has no second cell and gives an empty value, and the third cell of
    // "DSP blocks" is ignored.
    add_synthesis_table(*m_a, {{"Resource", "Usage"},
                               {"ALMs", "12"},
                               {"", "skipped: no name"},
                               {"Two\nlines", "skipped"},
                               {},
                               {"Registers"},
                               {"DSP blocks", "2", "extra"}});
    // The heading puts "|" in column 1, the path of m_a in column 2 and that of m_b in column 3.
    // For m_b, "ALMs" therefore gives 7, while "Pins" has no cell there and gives an empty text.
    // The root reads column 1 and gets 100 and 9.
    add_fitter_table(
        {{"Statistic", "|", m_a->get_hpath(), m_b->get_hpath()}, {"ALMs", "100", "40", "7"}, {"Pins", "9"}});
    // The snapshot picks the table. "synthesized" and "early_placed" use the partition's own
    // synthesis table, while "routed" and "final" use the shared fitter table, where the
    // partition's heading selects the column.
    const CASE cases[] = {
        {"synthesized: the partition's synthesis table, column 1",
         m_a,
         "synthesized",
         {{"ALMs", "12"}, {"Registers", ""}, {"DSP blocks", "2"}}},
        {"early_placed is still synthesis",
         m_a,
         "early_placed",
         {{"ALMs", "12"}, {"Registers", ""}, {"DSP blocks", "2"}}},
        {"routed child: the column headed by its path", m_b, "routed", {{"ALMs", "7"}, {"Pins", ""}}},
        {"final root with children: the column headed |", m_root, "final", {{"ALMs", "100"}, {"Pins", "9"}}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        // The state and the argument are kept in step, as the snapshot is also passed to the call
        // below.
        set_snapshot(*c.partition, c.snapshot);
        KHD_SNAPSHOT snapshot;
        snapshot.from_string(c.snapshot);
        MSG_W post;
        KDB_IP_XACT_COMPONENT component(c.partition->get_vlnv());
        ASSERT_TRUE(
            KHD_METADATA_WRITER().source_resource_utilization(post, component, snapshot, *c.partition));
        // Empty cells and skipped rows are normal and must not be reported.
        EXPECT_EQ(post.get_num_submsg(), 0u);
        PARAMETERS parameters;
        for (const auto& parameter : component.get_parameters())
            parameters.emplace_back(parameter->get_name(), parameter->get_value());
        EXPECT_EQ(parameters, c.expected);
    }
}

TEST_F(KhdMetadataWriter, ARootAloneReadsItsSynthesisTableAtAnySnapshot) {
    // A design of the root partition only.
    KHD_UTILS_DESIGN::TearDown();
    // The calls name the base class on purpose: this class's own SetUp() would build the tree with
    // children again. None of the additions it makes to the partitions exist after this point.
    KHD_UTILS_DESIGN::SetUp();
    build();
    // At "final" a root with children reads the fitter table, as the test above shows. A root
    // without children must still read its synthesis table.
    set_snapshot(*m_root, "final");
    add_synthesis_table(*m_root, {{"Resource", "Usage"}, {"ALMs", "5"}});
    MSG_W post;
    KDB_IP_XACT_COMPONENT component(m_root->get_vlnv());
    ASSERT_TRUE(
        KHD_METADATA_WRITER().source_resource_utilization(post, component, KHD_SNAPSHOT::FINALIZED, *m_root));
    ASSERT_EQ(component.get_parameters().size(), 1u);
    EXPECT_EQ(component.get_parameters()[0]->get_value(), "5");
    // The path joins the folders and the table title with "||", the same levels that
    // add_synthesis_table() creates.
    EXPECT_EQ(
        KHD_METADATA_WRITER().derive_resource_utilization_report_path(post, KHD_SNAPSHOT::FINALIZED, *m_root),
        "Synthesis||Partition \"" + m_root->get_partition_name() +
            "\"||Synthesis Resource Usage Summary for Partition \"" + m_root->get_partition_name() + "\"");
}

// A report that is missing, has no table at the path, or whose fitter table has no column for the
// partition: a 19939 sub-message and no component; the export goes on.
TEST_F(KhdMetadataWriter, UnavailableFiguresAreASubMessageAndTheExportGoesOn) {
    struct CASE {
        const char* name;
        // Runs after the old report has been freed, so each case starts without one and adds what
        // it needs. The first adds nothing.
        std::function<void()> set_up;
        const char* debug_line;
    };
    const CASE cases[] = {
        {"no report for the revision", [] {},
         "Failed to source the Resource Utilization Report: no report is available for the active revision."},
        {"no table at the path",
         [&] {
             // Adding a synthesis table for another partition makes the report exist, so the
             // lookup gets past the missing-report check and fails at the fitter path.
             add_synthesis_table(*m_a, {{"Resource", "Usage"}});
         },
         "Failed to source the Resource Utilization Report: could not find RDB table at RDB path "
         "\"Fitter||Place "
         "Stage||Fitter Partition Statistics\"."},
        {"a stale fitter table without the partition's column",
         [&] {
             // The table is found, but its headings are "|" and "old_name", and neither is the
             // path "a|b" of m_b.
             add_fitter_table({{"Statistic", "|", "old_name"}, {"ALMs", "1", "2"}});
         },
         "Failed to find a column index for \"a|b\" in the Resource Utilization Report."},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        RDB_REPORT::free_report("top", RDB_REPORT_TYPE(1, 0));
        c.set_up();
        set_snapshot(*m_b, "routed");
        // Without this, a debug line from an earlier case could satisfy the check below.
        msg_clear_debug_lines();
        TK_MESSAGES messages;
        // Project information does not depend on the report, so it is written in all three cases
        // and the export succeeds.
        EXPECT_TRUE(writer_with({OPTION::PROJECT_INFORMATION, OPTION::RESOURCE_UTILIZATION})
                        .export_metadata(kdb(), *m_b, KHD_METADATA_STATE::EXPORT_FLOW_PARTITION, false, false,
                                         false));
        EXPECT_EQ(files_below(work_directory(*m_b)),
                  std::vector<std::string>{"_korvane/project_information.xml"});
        const std::vector<MSG_RECORD> warnings = messages.with_id(s_metadata_export_failure);
        ASSERT_EQ(warnings.size(), 1u);
        ASSERT_EQ(warnings[0].subs.size(), 1u);
        EXPECT_EQ(warnings[0].subs[0].id, s_report_not_available);
        // The message names the partition as "u_b", whereas the table headings and the debug line
        // use its hierarchy path "a|b".
        EXPECT_EQ(warnings[0].subs[0].text,
                  "Could not find any resource utilization statistics for the \"u_b\" "
                  "partition during the \"routed\" snapshot.");
        EXPECT_TRUE(has_debug_line(c.debug_line)) << c.debug_line;
    }
    // The expected debug line holds this path as a literal. If the design changes, this check says
    // why the case fails.
    EXPECT_EQ(m_b->get_hpath(), "a|b") << "the stale-table case names this header";
}

TEST_F(KhdMetadataWriter, AnEmptyTableIsAnInternalError) {
    // A table without rows has no heading to search for the partition's column. That breaks a
    // precondition, unlike a heading that lacks the column, which is reported as a sub-message.
    RDB_TABLE_OBJECT table("empty");
    MSG_W post;
    EXPECT_EQ(TK_INTERNAL_ERROR_OF(KHD_METADATA_WRITER().derive_resource_utilization_report_column(
                  post, table, KHD_SNAPSHOT::ROUTED, *m_b)),
              "table.get_number_of_rows() > 0");
}

// ---- User Metadata ----

class KhdUserMetadata : public KhdMetadataWriter {
  protected:
    void SetUp() override {
        KhdMetadataWriter::SetUp();
        // The source tree that the configuration lines name by relative path. "my docs" has a
        // blank in it so that the path needs quotes, and a nested folder so that a copy has to
        // recurse.
        fs::create_directories(m_folder / "rtl");
        std::ofstream(m_folder / "rtl" / "top.v") << "module top; endmodule\n";
        for (const char* name : {"a.txt", "b.txt", "c.txt"})
            std::ofstream(m_folder / name) << name;
        fs::create_directories(m_folder / "my docs" / "sub");
        std::ofstream(m_folder / "my docs" / "readme.txt") << "read me";
        std::ofstream(m_folder / "my docs" / "sub" / "notes.txt") << "notes";
    }
    // Runs the export with the configuration text; the warning's sub-messages as "id: text".
    bool run(const std::string& configuration, std::vector<std::string>* subs, bool* warned) {
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before the export reads it. Opening it again replaces the configuration of an earlier
        // run.
        std::ofstream(m_folder / "user_metadata.txt") << configuration;
        KHD_METADATA_WRITER writer;
        writer.set_user_metadata_path(FIO_PATH((m_folder / "user_metadata.txt").string()));
        TK_MESSAGES messages;
        // No Korvane options are set, so any export warning must concern user metadata, and the
        // warning text below can be checked without telling the two kinds apart.
        const bool result = writer.export_metadata(kdb(), *m_a, KHD_METADATA_STATE::EXPORT_FLOW_PARTITION,
                                                   false, false, false);
        const std::vector<MSG_RECORD> warnings = messages.with_id(s_metadata_export_failure);
        *warned = !warnings.empty();
        // Sub-messages are appended to the caller's list and not cleared first, so a caller that
        // compares them needs a fresh list for each run.
        for (const MSG_RECORD& warning : warnings) {
            EXPECT_EQ(warning.text,
                      "At least one specified User Metadata file was not exported to the generated "
                      "Partition Database File (.kdb).");
            for (const MSG_RECORD& sub : warning.subs)
                subs->push_back(std::to_string(sub.id) + ": " + sub.text);
        }
        return result;
    }
};

TEST_F(KhdUserMetadata, ConfigurationLinesAreCopiedOrReported) {
    struct CASE {
        const char* name;
        const char* configuration;
        // The result is false when a line fails on its path or its copy and no other line is
        // copied. An absolute destination beside a good "b.txt" still gives true. A line with too
        // many tokens is skipped and does not fail the run, even when it stands alone, as the
        // tokenizer test below shows.
        bool result;
        // A single file keeps just its last name, so "rtl/top.v" lands in "user/top.v" by default.
        // A directory given with "/..." is copied with its own name and everything below it, so
        // "my docs/..." into "docs/..." gives "docs/my docs/sub/notes.txt".
        std::vector<std::string> copied;  // below _user
        std::vector<std::string> subs;
    };
    // A "#" ends the line before quotes are looked at, so the quoted "rtl/top.v # docs/..." leaves
    // just "rtl/top.v", which goes to the default destination. Single and double quotes both work.
    // Line numbers in the messages count from 1.
    const CASE cases[] = {
        {"comments and blank lines only", "# nothing here\n\n   \t # still nothing\n", true, {}, {}},
        {"one token goes to the default destination", "rtl/top.v\n", true, {"user/top.v"}, {}},
        {"a quoted directory with a blank into a new directory",
         "\"my docs/...\" docs/...   # the docs\n",
         true,
         {"docs/my docs/readme.txt", "docs/my docs/sub/notes.txt"},
         {}},
        {"three tokens: that line is skipped, its neighbours copied",
         "a.txt docs/...\nb.txt docs/... extra\n'c.txt' \"docs/...\"\n",
         true,
         {"docs/a.txt", "docs/c.txt"},
         {"19948: Unexpected path \"extra\" found on line 2 of the User Metadata configuration file.  No "
          "more than "
          "two paths are allowed to appear on each line of a User Metadata configuration file."}},
        {"a destination without the directory suffix",
         "a.txt docs\n",
         false,
         {},
         {"19949: The destination path \"docs\" does not represent a directory.  All destination paths in "
          "the User "
          "Metadata configuration file must be relative directory paths."}},
        {"an absolute destination",
         "a.txt /abs/...\nb.txt\n",
         true,
         {"user/b.txt"},
         {"19950: The destination path \"/abs/...\" is not a relative path.  All destination paths in the "
          "User "
          "Metadata configuration file must be relative directory paths."}},
        {"a . or .. component in a source or a destination",
         "rtl/../a.txt docs/...\nb.txt ./...\n",
         false,
         {},
         {"19953: The path \"rtl/../a.txt\" is illegal.  The use of \".\" or \"..\" directories in a source "
          "or "
          "destination path is prohibited.  Sources can be specified as absolute paths to include files "
          "outside of "
          "the current directory hierarchy.  Destinations require the extraction directory to be in the "
          "current "
          "hierarchy.",
          "19953: The path \"./...\" is illegal.  The use of \".\" or \"..\" directories in a source or "
          "destination "
          "path is prohibited.  Sources can be specified as absolute paths to include files outside of the "
          "current "
          "directory hierarchy.  Destinations require the extraction directory to be in the current "
          "hierarchy."}},
        {"a # inside quotes cuts the line there",
         "'rtl/top.v # docs/...' ignored\n",
         true,
         {"user/top.v"},
         {}},
        {"an empty quoted text is no token", "\"\"\n", true, {}, {}},
        {"a source that is not there",
         "missing.txt docs/...\n",
         false,
         {},
         {"19951: Failed to copy one or more User Metadata files from the source path \"missing.txt\" to the "
          "destination path \"docs/...\".  Verify that the source path exists and the correct permissions "
          "are set "
          "on the source path before including this line in a User Metadata configuration file."}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> subs;
        bool warned = false;
        EXPECT_EQ(run(c.configuration, &subs, &warned), c.result);
        // Each export empties the subdirectory first, so files copied by an earlier case do not
        // show up here.
        EXPECT_EQ(files_below(work_directory(*m_a) / "_user"), c.copied);
        EXPECT_EQ(subs, c.subs);
        // A warning is due when something was reported, which can happen even though the export
        // succeeds.
        EXPECT_EQ(warned, !c.result || !c.subs.empty());
        // Only a copied file makes a model.
        EXPECT_EQ(has_metadata_model(*m_a), !c.copied.empty());
        // The design is shared by all cases, so the model a case inserted is removed again.
        // Otherwise the check above would find it in a later case that copies nothing. The first
        // call makes the state delete the models that the second one clears.
        state_of(*m_a).delete_models_when_cleared();
        state_of(*m_a).clear_models_by_filter(KHD_METADATA_STATE::MODEL_NAME);
    }
}

TEST_F(KhdUserMetadata, TokenizerDebugLinesNameTheLine) {
    std::vector<std::string> subs;
    bool warned = false;
    msg_clear_debug_lines();
    EXPECT_TRUE(run("# one\n\"\"\n", &subs, &warned));
    EXPECT_TRUE(has_debug_line("Failed to tokenize User Metadata: could not find any tokens in line 2."));
    // The third token is one too many. The line is skipped and nothing is copied, yet the result
    // is still true.
    EXPECT_TRUE(run("a.txt b.txt c.txt\n", &subs, &warned));
    EXPECT_TRUE(has_debug_line("Failed to tokenize User Metadata: unexpected token \"c.txt\" in line 1."));
}

TEST_F(KhdUserMetadata, AMissingConfigurationFileFailsUserMetadataAsAWhole) {
    // A directory at the configured path is treated like a missing file, with the same message,
    // although the path exists.
    for (const bool directory : {false, true}) {
        const fs::path path = m_folder / (directory ? "rtl" : "no_such_file.txt");
        KHD_METADATA_WRITER writer;
        writer.set_user_metadata_path(FIO_PATH(path.string()));
        TK_MESSAGES messages;
        EXPECT_FALSE(writer.export_metadata(kdb(), *m_a, KHD_METADATA_STATE::EXPORT_FLOW_PARTITION, false,
                                            false, false));
        const std::vector<MSG_RECORD> warnings = messages.with_id(s_metadata_export_failure);
        ASSERT_EQ(warnings.size(), 1u);
        ASSERT_EQ(warnings[0].subs.size(), 1u);
        EXPECT_EQ(warnings[0].subs[0].id, 19947u);
        EXPECT_EQ(warnings[0].subs[0].text,
                  "File not found: Verify that a User Metadata configuration file exists at \"" +
                      path.string() + "\".");
        // Without a readable configuration nothing is copied, so no model is inserted either.
        EXPECT_FALSE(has_metadata_model(*m_a));
    }
}

TEST_F(KhdUserMetadata, TheExportStepDelegatesToTheWriter) {
    std::ofstream(m_folder / "user_metadata.txt") << "a.txt docs/...\nb.txt\n";
    KHD_EXPORT_IMPORT::KHD_EXPORT_BLOCK_SETTING setting;
    // An entry may hold several names separated by commas, in any case. The unknown "bogus" is
    // passed over here without a message and without failing the export.
    setting.metadata_options = {"project_information, Resource_Utilization", "bogus"};
    setting.user_metadata_path = (m_folder / "user_metadata.txt").string();
    // The partition is at "synthesized", so the resource figures come from its synthesis table and
    // a fitter table is not needed.
    add_synthesis_table(*m_a, {{"Resource", "Usage"}, {"ALMs", "3"}});
    TK_MESSAGES messages;
    EXPECT_TRUE(KHD_EXPORT_IMPORT::export_metadata(*m_a, 1, setting));
    EXPECT_EQ(messages.size(), 0u);
    // A single call fills both subdirectories: "a.txt" goes to the destination given on its line
    // and "b.txt" to the default one.
    EXPECT_EQ(
        files_below(work_directory(*m_a)),
        (std::vector<std::string>{"_korvane/project_information.xml", "_korvane/resource_utilization.xml",
                                  "_user/docs/a.txt", "_user/user/b.txt"}));
    EXPECT_EQ(parameters_of(work_directory(*m_a) / "_korvane" / "resource_utilization.xml"),
              (PARAMETERS{{"ALMs", "3"}}));
}

TEST(KhdMetadataOptions, NamesParseInOrderOnceEachIgnoringCase) {
    std::vector<std::string> unknown;
    // The result keeps the order of first appearance and drops the repeated name. The blank piece
    // before the comma in " ,bogus" is ignored and not reported as unknown.
    EXPECT_EQ(KHD_METADATA_EXPERT::parse_korvane_metadata_options(
                  {"resource_utilization, PROJECT_INFORMATION", " ,bogus", "resource_utilization"}, &unknown),
              (std::vector<OPTION::ENUM>{OPTION::RESOURCE_UTILIZATION, OPTION::PROJECT_INFORMATION}));
    EXPECT_EQ(unknown, std::vector<std::string>{"bogus"});
    KHD_METADATA_STATE state;
    // Unlike the parser, the state does not keep the order of insertion. Resource utilisation is
    // added first and again last, yet it comes out once and after project information.
    state.add_korvane_metadata_option(OPTION::RESOURCE_UTILIZATION);
    state.add_korvane_metadata_option(OPTION::PROJECT_INFORMATION);
    state.add_korvane_metadata_option(OPTION::RESOURCE_UTILIZATION);
    EXPECT_EQ(std::vector<OPTION::ENUM>(state.get_korvane_metadata_options().begin(),
                                        state.get_korvane_metadata_options().end()),
              (std::vector<OPTION::ENUM>{OPTION::PROJECT_INFORMATION, OPTION::RESOURCE_UTILIZATION}));
}

}  // namespace khd_metadata_writer_test
