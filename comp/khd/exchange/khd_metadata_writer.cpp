// The exported-partition metadata writer: product metadata as IP-XACT components, User Metadata
// copied as the user's configuration file names it, and the directory model that carries both.
#include "khd_metadata_writer_sys.h"

#include <ctime>
#include <fstream>
#include <regex>
#include <set>

#include "core_fio.h"
#include "core_msg.h"
#include "core_verno.h"
#include "devstore_dstr.h"
#include "khd_assert.h"
#include "khd_check_design.h"
#include "khd_msg.h"
#include "khd_partition_sys.h"
#include "khd_sdc_dir_model_utils_sys.h"
#include "khd_state_sys.h"
#include "store_acf.h"
#include "store_hdb.h"
#include "store_kdb.h"
#include "store_rdb.h"

namespace {

// Shared by the debug lines in this file, which trace each decision. Text meant for the user
// travels separately, as sub-messages added to the MSG_POST passed down the calls.
constexpr unsigned s_debug_level = 2;

// Empties the subdirectory by removing and re-creating it; false (debug line) when that fails.
bool prepare_export_subdirectory(const FIO_PATH& directory) {
    // Files left by an earlier export have to go first. The model is a plain directory, so
    // anything that stayed behind would be carried along as if this run had written it.
    if (FIO_FILE_SYSTEM::exists(directory) && !FIO_FILE_SYSTEM::remove_recursively(directory)) {
        khd_debug_printf(s_debug_level, "Failed to delete existing export subdirectory at \"%s\".",
                         directory.fullpath().c_str());
        return false;
    }
    if (!FIO_FILE_SYSTEM::create(directory)) {
        khd_debug_printf(s_debug_level, "Failed to create export subdirectory at \"%s\".",
                         directory.fullpath().c_str());
        return false;
    }
    return true;
}

// Posts the warning when the work failed or collected sub-messages.
void post_metadata_warning(MSG_POST& warning, bool succeeded) {
    // A successful step can still have collected sub-messages, for example one skipped
    // configuration line among several good ones, so success alone does not keep the warning
    // quiet.
    if (!succeeded || warning.get_num_submsg() != 0)
        warning.post();
}

// The asctime layout without its closing newline, independent of the locale.
std::string asctime_text(const std::tm& time) {
    // Fixed English names, because strftime would take them from the current locale and the
    // exported text would then vary with the environment.
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char text[64];
    // tm_mon counts from 0 and tm_year from 1900, and a one-digit day is padded with a blank. With
    // tm_wday 1, tm_mon 1, tm_mday 5, tm_year 124 and the time 09:03:07, the text is "Mon Feb  5
    // 09:03:07 2024", with two blanks before the 5.
    std::snprintf(text, sizeof(text), "%.3s %.3s %2d %.2d:%.2d:%.2d %d", days[time.tm_wday % 7],
                  months[time.tm_mon % 12], time.tm_mday, time.tm_hour, time.tm_min, time.tm_sec,
                  1900 + time.tm_year);
    return text;
}

// Spelled out instead of calling std::isspace, which depends on the locale and is undefined for
// negative char values such as bytes of UTF-8 names.
bool is_separator(char c) {
    return c == ' ' || c == '\f' || c == '\n' || c == '\r' || c == '\t' || c == '\v';
}

// The same six characters as in is_separator. Keep both in step: trimming uses this list and
// splitting uses the function, so a character known to only one of them would be treated
// differently at the ends of a line and inside it.
const char* const s_blanks = " \t\n\v\f\r";

// A trimmed line without its comment split into tokens: either quote toggles quoting and is dropped, a
// quote left open runs to the end, empty tokens are dropped.
std::vector<std::string> split_user_metadata_tokens(const std::string& line) {
    std::vector<std::string> tokens;
    std::string token;
    bool quoted = false;
    for (char c : line) {
        // One flag serves both quote characters, so a single quote closes what a double quote
        // opened. The text "my dir/a.txt" out/... gives the tokens my dir/a.txt and out/..., while
        // a"b c"d gives the single token ab cd. Backslash has no special meaning here.
        if (c == '"' || c == '\'') {
            quoted = !quoted;
        } else if (!quoted && is_separator(c)) {
            // A run of separators reaches this point with an empty token after the first one, so
            // only the first ends a token.
            if (!token.empty())
                tokens.push_back(token);
            token.clear();
        } else {
            token += c;
        }
    }
    // The last token has no separator after it and is still pending when the loop ends.
    if (!token.empty())
        tokens.push_back(token);
    return tokens;
}

// Searches instead of matching the whole token, so an expression that must hold at the start or
// end has to carry its own anchors. The expression comes first; both parameters are strings, so a
// swapped call would still compile.
bool token_matches(const std::string& expression, const std::string& token) {
    return std::regex_search(token, std::regex(expression, std::regex::ECMAScript));
}

// Snapshot indexes this writer compares with.
constexpr int32_t s_synthesized = KHD_SNAPSHOT::SYNTHESIZED;
// The last snapshot whose figures are taken from the synthesis report; later ones use the fitter
// report unless the partition is a lone root. The comparisons rely on snapshot indexes growing
// with the progress of the flow.
constexpr int32_t s_early_placed = KHD_SNAPSHOT::EARLY_PLACED;

// True for a design that consists of the root partition only. The report path and the report
// column both depend on this test and have to agree on it, since a path for one table with a
// column for the other would read wrong figures.
bool is_root_alone(const KHD_PARTITION& partition) {
    return partition.get_parent() == nullptr && partition.children().empty();
}

// Returns a reference into the KDB state, so it is usable only as long as that state keeps its
// path. The unspecified snapshot selects the partition's current state, the same one
// export_metadata writes to.
const KDB_PATH& current_state_path(const KHD_PARTITION& partition) {
    const KDB_STATE* state = partition.get_state(KHD_PARTITION::s_unspecified).get_kdb_state();
    KHD_ASSERT(state != nullptr);
    return state->get_path();
}

}  // namespace

KHD_METADATA_WRITER::KHD_METADATA_WRITER() = default;
KHD_METADATA_WRITER::~KHD_METADATA_WRITER() = default;

// Builds a temporary directory model, fills one subdirectory with product metadata and one with
// user metadata, and puts the model into the partition's state if at least one file came out. The
// result is true only when both halves succeeded; it does not tell whether a model was inserted.
// If the product half fails but a user file was copied, the model goes in and the result is still
// false.
bool KHD_METADATA_WRITER::export_metadata(KDB_SERVICE& kdb, const KHD_PARTITION& partition, EXPORT_FLOW flow,
                                          bool version_compatible, bool sdc_listing_flag,
                                          bool include_sdc) const {
    KDB_STATE* state = partition.get_state(KHD_PARTITION::s_unspecified).get_kdb_state();
    KHD_ASSERT(state != nullptr);
    // A copy, not a reference: model_path is derived from it below, and the state itself is
    // changed at the end by put_model.
    const KDB_PATH state_path = state->get_path();
    // The model is a component of the state path, never text glued to the iteration.
    KDB_PATH model_path = state_path;
    model_path.set_model(MODEL_NAME);

    // The files are produced below the state's own directory, in a work directory named after the
    // model, and the model is then pointed at that directory.
    const FIO_PATH work = kdb.get_state_directory(state_path).joined(".temp/" + MODEL_NAME);
    const FIO_PATH korvane_directory = work.joined("_korvane");
    const FIO_PATH user_directory = work.joined("_user");

    // The unique_ptr owns the model until it is handed to the state, so leaving early or finding
    // no files destroys it.
    std::unique_ptr<KDB_MODEL> model(
        kdb.create_model(KDB_DIRECTORY_MODEL::s_model_type_string, model_path, KDB_MODEL_TRAIT_TEMPORARY));
    if (model == nullptr)
        MSG_INTERNAL_ERROR::report("model", "KHD", khd_unit_path, __LINE__);
    // Guards the static_cast that follows, which does no check of its own: set_fio_path exists for
    // the directory model, and any other type would make the cast undefined behaviour.
    if (model->get_type() != KDB_DIRECTORY_MODEL::s_model_type_string)
        MSG_INTERNAL_ERROR::report("dir_model", "KHD", khd_unit_path, __LINE__);
    static_cast<KDB_DIRECTORY_MODEL&>(*model).set_fio_path(work);

    const std::unique_ptr<MSG_W> korvane_warning(khd_msg_metadata_export_failure("Korvane"));
    // The order matters: the export runs only into a freshly emptied directory, and when preparing
    // it fails the && skips the export and the warning is posted without sub-messages.
    const bool korvane = prepare_export_subdirectory(korvane_directory) &&
                         export_korvane_metadata(*korvane_warning, korvane_directory, partition, flow,
                                                 version_compatible, sdc_listing_flag, include_sdc);
    post_metadata_warning(*korvane_warning, korvane);

    // Runs whatever the outcome of the first half was. Each half has its own warning, so a failure
    // in one neither stops nor hides the other.
    const std::unique_ptr<MSG_W> user_warning(khd_msg_metadata_export_failure("User"));
    const bool user =
        prepare_export_subdirectory(user_directory) && export_user_metadata(*user_warning, user_directory);
    post_metadata_warning(*user_warning, user);

    // Looks for regular files only, because the two subdirectories created above are listed as
    // well and would make an empty export look filled. One hit is enough, so the search stops
    // there.
    bool any_file = false;
    for (const FIO_PATH& entry : FIO_FILE_SYSTEM::list_recursively(work))
        if (FIO_FILE_SYSTEM::is_regular_file(entry)) {
            any_file = true;
            break;
        }
    if (any_file) {
        khd_debug_printf(s_debug_level,
                         "Inserting KDB metadata model into KDB state: one or more metadata "
                         "files were generated.");
        // release() gives up ownership in favour of the state. On the other branch the unique_ptr
        // still owns the model and deletes it at the end of the function.
        state->put_model(model.release());
    } else {
        khd_debug_printf(s_debug_level,
                         "Skipping insertion of KDB metadata model into KDB state: no metadata "
                         "files were generated.");
    }
    return korvane && user;
}

// Writes one IP-XACT file for each requested option. An option that cannot be sourced or written
// does not stop the next one, and the result is true as soon as one file was written; what went
// wrong with the others shows up as sub-messages in post.
bool KHD_METADATA_WRITER::export_korvane_metadata(MSG_POST& post, const FIO_PATH& directory,
                                                  const KHD_PARTITION& partition, EXPORT_FLOW flow,
                                                  bool version_compatible, bool sdc_listing_flag,
                                                  bool include_sdc) const {
    // Nothing was requested, which counts as success. Without this test the loop would not run,
    // written would stay false and a warning would be posted for an export nobody asked for.
    if (get_korvane_metadata_options().empty())
        return true;
    const KDB_PATH& path = current_state_path(partition);
    KHD_SNAPSHOT snapshot;
    snapshot.from_string(path.get_snapshot());
    const KDB_VLNV vlnv = path.get_vlnv();

    bool written = false;
    for (KORVANE_METADATA_BASE::ENUM value : get_korvane_metadata_options()) {
        const KHD_METADATA_OPTION option(value);
        // A new component for every option, so parameters of one kind of metadata do not end up in
        // the file of another. They share the VLNV of the state's path.
        const auto component = std::make_unique<KDB_IP_XACT_COMPONENT>(vlnv);
        bool sourced = false;
        switch (option.get_enum()) {
            case KORVANE_METADATA_BASE::PROJECT_INFORMATION:
                // The clock is read here and passed in as a value, which leaves
                // source_project_information dependent on its argument for the date. The cast
                // adapts the clock's own resolution to that of KHD_METADATA_TIME.
                sourced = source_project_information(
                    *component,
                    std::chrono::time_point_cast<KHD_METADATA_TIME::duration>(
                        std::chrono::system_clock::now()),
                    snapshot, partition, flow, version_compatible, sdc_listing_flag, include_sdc);
                break;
            case KORVANE_METADATA_BASE::RESOURCE_UTILIZATION:
                sourced = source_resource_utilization(post, *component, snapshot, partition);
                break;
            default:
                // The index is tested against the bounds of the name table before it is used
                // there; an option outside the table is reported by its number.
                KHD_INTERNAL_ERROR(
                    "Korvane Metadata option \"%s\" does not have an IP-XACT component implementation.",
                    option.get_index() >= 0 && option.get_index() < KORVANE_METADATA_BASE::s_count
                        ? KORVANE_METADATA_BASE::s_names[option.get_index()]
                        : std::to_string(option.get_index()).c_str());
        }
        // A component that was not sourced may be empty or incomplete, so the && keeps it from
        // being written.
        if (sourced && write_korvane_metadata(directory, option, *component))
            written = true;
    }
    return written;
}

// The file name comes from the option's entry in the name table, plus ".xml". The index is used
// without a check, which holds because the switch in export_korvane_metadata lets through only
// options it knows.
bool KHD_METADATA_WRITER::write_korvane_metadata(const FIO_PATH& directory, const KHD_METADATA_OPTION& option,
                                                 const KDB_IP_XACT_COMPONENT& component) const {
    return kdb_write_ip_xact(
        component,
        directory.joined(std::string(KORVANE_METADATA_BASE::s_names[option.get_index()]) + ".xml"));
}

// Collects name and value pairs first and turns them into IP-XACT parameters at the end, in the
// order they were collected. Values that cannot be determined fall back to defaults, while a
// missing partition instance or entity is an internal error. There is no false result, so this
// component is sourced whenever it is requested.
bool KHD_METADATA_WRITER::source_project_information(KDB_IP_XACT_COMPONENT& component, KHD_METADATA_TIME now,
                                                     const KHD_SNAPSHOT& snapshot,
                                                     const KHD_PARTITION& partition, EXPORT_FLOW flow,
                                                     bool version_compatible, bool sdc_listing_flag,
                                                     bool include_sdc) const {
    std::vector<std::pair<std::string, std::string>> parameters;
    // Room for the longest case without reallocation: seven common entries, two for a partition,
    // two for the device and one for the SDC files make twelve.
    parameters.reserve(16);
    parameters.emplace_back("Version", ver_get_full_version_for_reports(true));

    const std::time_t seconds =
        std::chrono::system_clock::to_time_t(std::chrono::time_point_cast<std::chrono::seconds>(now));
    // localtime_r fills this caller-owned structure, whereas localtime would return a buffer
    // shared with other callers in the process. The date is in the local time zone.
    std::tm local{};
    if (localtime_r(&seconds, &local) == nullptr)
        MSG_INTERNAL_ERROR::report("local", "KHD", khd_unit_path, __LINE__);
    parameters.emplace_back("Date", asctime_text(local));

    ACF_MANAGER* acf = ACF_MANAGER::get_acf_manager();
    KHD_ASSERT(acf);
    parameters.emplace_back("Revision Name", acf->get_active_revision_name());
    parameters.emplace_back("Revision Type", source_revision_type(acf).value_or(DEFAULT_REVISION_TYPE));
    parameters.emplace_back("Version-Compatible", version_compatible ? "Yes" : "No");
    parameters.emplace_back("Snapshot", snapshot.to_string());
    parameters.emplace_back("Contents", flow == EXPORT_FLOW_DESIGN ? "Design" : "Partition");
    // A whole design has no single partition or entity to name, so these two parameters are left
    // out for that flow, not written empty.
    if (flow != EXPORT_FLOW_DESIGN) {
        parameters.emplace_back("Partition Name", partition.get_partition_name());
        const HDB_INSTANCE_NAME* instance = partition.get_instance_name();
        if (instance == nullptr)
            MSG_INTERNAL_ERROR::report("Partition does not have an HDB instance name.", "KHD", khd_unit_path,
                                       __LINE__);
        // A name read back from a stored namespace keeps its component as its entity name.
        const HDB_SOURCE_COMPONENT* source = instance->get_source_component();
        // Only the absence of both sources is an error. The component wins when it is there, and
        // the entity name stands in for it otherwise.
        if (source == nullptr && instance->get_entity_name().empty())
            MSG_INTERNAL_ERROR::report("Partition does not have an HDB source component.", "KHD",
                                       khd_unit_path, __LINE__);
        parameters.emplace_back(
            "Entity", source != nullptr ? source->get_component_name() : instance->get_entity_name());
    }

    const DEV_FAMILY_ENUM family = acf->get_project_family_enum();
    // Only a family from 1 to 71 is looked up, both ends included; anything else gets the default
    // name.
    parameters.emplace_back("Family",
                            family >= 1 && family <= 71 ? dstr_get_user_string(family) : DEFAULT_FAMILY_NAME);
    const DEV_PART_ENUM part = acf->get_project_part_enum();
    // Both bounds are exclusive here, unlike the family test: neither the invalid marker nor the
    // generic part is looked up.
    parameters.emplace_back("Device", part > DEV_PART_INVALID && part < DEV_PART_GENERIC
                                          ? dstr_get_user_string(part)
                                          : DEFAULT_DEVICE_NAME);
    if (include_sdc) {
        // The set removes duplicates and sorts the names, so the value does not depend on the
        // order of the list. Only the first member of each entry is used.
        std::set<std::string> files;
        for (const auto& entry :
             KHD_SDC_DIR_MODEL_UTILS::get_list_of_sdc_files_to_export(partition, sdc_listing_flag))
            files.insert(entry.first);
        std::string value;
        // Each name is closed by "!", the last one too: b.sdc, a.sdc, b.sdc become "a.sdc!b.sdc!".
        // With no files the value is empty, but the parameter is still written.
        for (const std::string& file : files)
            value += file + "!";
        parameters.emplace_back("SDC Entity Files", value);
    }

    for (auto& [name, value] : parameters)
        component.add_parameter(new KDB_IP_XACT_PARAMETER(name, value));
    return true;
}

// Reads the global assignment and converts it to the enum and back to text. A lookup error and a
// missing assignment both give nullopt and differ only in the debug line;
// source_project_information then uses its default.
std::optional<std::string> KHD_METADATA_WRITER::source_revision_type(ACF_MANAGER* acf) const {
    KHD_ASSERT(acf);
    ACF_MGR_INPUT_PARAMETERS parameters;
    parameters.set_variable_type(ACF_VARIABLE_TYPE_REVISION_TYPE);
    // The lock is taken only if neither a read nor a write lock is held, and released only if it
    // was taken here. That way a caller's own lock is neither taken a second time nor dropped too
    // early.
    const bool take_lock = !acf->is_read_locked() && !acf->is_write_locked();
    if (take_lock)
        acf->read_lock();
    const ACF_ASSIGNMENT* assignment = acf->get_global_assignment_ptr(parameters);
    // Converted while the lock is held, because the assignment pointer refers to data of the
    // manager that may change once it is released. After the unlock only the enum value and the
    // status are used.
    const ACF_ENUM_VALUE_ENUM value =
        assignment != nullptr
            ? acf_string_to_enum_value(ACF_VARIABLE_TYPE_REVISION_TYPE, assignment->get_value())
            : ACF_ENUM_VALUE_INVALID;
    // Fetched before the unlock, so that the status belongs to the lookup just made and not to a
    // later operation on the manager.
    const int status = acf->get_last_error_status();
    if (take_lock)
        acf->read_unlock();
    if (status != 0) {
        khd_debug_printf(s_debug_level, "Failed to source the REVISION_TYPE assignment: ACF error %d.",
                         status);
        return std::nullopt;
    }
    if (value == ACF_ENUM_VALUE_INVALID) {
        khd_debug_printf(
            s_debug_level,
            "Failed to source the REVISION_TYPE assignment: ACF returned an empty revision type.");
        return std::nullopt;
    }
    return acf_enum_type_to_string(value);
}

// Checks the configuration file, splits it into pairs and copies what they name, each step needing
// the one before. The steps put user-visible details into post; the debug lines here only tell
// which step ended the export.
bool KHD_METADATA_WRITER::export_user_metadata(MSG_POST& post, const FIO_PATH& directory) const {
    // User metadata is optional, so having no configuration file is success and leaves the
    // directory empty.
    if (!get_user_metadata_path()) {
        khd_debug_printf(s_debug_level, "No User Metadata configuration file was specified.");
        return true;
    }
    if (!check_user_metadata(post)) {
        khd_debug_printf(s_debug_level,
                         "Failed to export User Metadata: could not verify existence of User "
                         "Metadata configuration file.");
        return false;
    }
    const std::optional<std::list<TOKEN_PAIR>> pairs = tokenize_user_metadata(post);
    if (!pairs) {
        khd_debug_printf(
            s_debug_level,
            "Failed to export User Metadata: could not tokenize User Metadata configuration file.");
        return false;
    }
    if (!source_user_metadata(post, *pairs, directory)) {
        khd_debug_printf(s_debug_level,
                         "Failed to export User Metadata: could not source User Metadata contents.");
        return false;
    }
    return true;
}

bool KHD_METADATA_WRITER::check_user_metadata(MSG_POST& post) const {
    const std::optional<FIO_PATH>& path = get_user_metadata_path();
    if (!path) {
        khd_debug_printf(s_debug_level,
                         "Failed to verify User Metadata configuration file: no path was specified.");
        return false;
    }
    const std::string& full = path->fullpath();
    if (!FIO_FILE_SYSTEM::exists(*path)) {
        post.add_msg(khd_msg_user_metadata_configuration_file_not_found(full));
        khd_debug_printf(s_debug_level,
                         "Failed to verify User Metadata configuration file: no file exists at \"%s\".",
                         full.c_str());
        return false;
    }
    // A directory or other special file gets the same user message as a missing file; only the
    // debug line tells the two apart.
    if (!FIO_FILE_SYSTEM::is_regular_file(*path)) {
        post.add_msg(khd_msg_user_metadata_configuration_file_not_found(full));
        khd_debug_printf(
            s_debug_level,
            "Failed to verify User Metadata configuration file: the file at \"%s\" is not a regular file.",
            full.c_str());
        return false;
    }
    return true;
}

// Returns nullopt only when the file cannot be opened. A line that cannot be used is skipped and
// the rest is still read, so a file of blanks and comments gives an empty list, which
// source_user_metadata accepts as success.
std::optional<std::list<KHD_METADATA_WRITER::TOKEN_PAIR>> KHD_METADATA_WRITER::tokenize_user_metadata(
    MSG_POST& post) const {
    const std::optional<FIO_PATH>& path = get_user_metadata_path();
    if (!path)
        MSG_INTERNAL_ERROR::report("A User Metadata configuration file is required for lexical analysis.",
                                   "KHD", khd_unit_path, __LINE__);
    FIO_INPUT_FILE input(path->fullpath());
    std::istream& in = input.stream();
    if (!input.open()) {
        khd_debug_printf(
            s_debug_level,
            "Failed to tokenize User Metadata: could not open file stream to configuration file.");
        return std::nullopt;
    }
    std::list<TOKEN_PAIR> pairs;
    std::string line;
    // The number is advanced in the loop header, so blank and comment lines skipped by continue
    // are counted too and messages show the line as an editor does.
    for (int number = 1; std::getline(in, line); ++number) {
        // Without a "#", find returns npos and substr keeps the whole line. The cut happens before
        // quotes are looked at, so a "#" starts a comment even inside quotes.
        const std::string text = line.substr(0, line.find('#'));
        // Carriage return is among the blanks, so a line from a file with CRLF endings loses it
        // here.
        const size_t first = text.find_first_not_of(s_blanks);
        if (first == std::string::npos)
            continue;
        // Trimmed first: a quote left open ends at the last character that is not blank.
        const std::vector<std::string> tokens =
            split_user_metadata_tokens(text.substr(first, text.find_last_not_of(s_blanks) - first + 1));
        // Reached by a line that is not blank but holds only quotes, such as "". It leaves a debug
        // line and no user message.
        if (tokens.empty()) {
            khd_debug_printf(s_debug_level,
                             "Failed to tokenize User Metadata: could not find any tokens in line %d.",
                             number);
        } else if (tokens.size() == 1) {
            pairs.emplace_back(tokens[0], DEFAULT_USER_METADATA_DESTINATION);
        } else if (tokens.size() == 2) {
            pairs.emplace_back(tokens[0], tokens[1]);
        } else {
            // With three or more tokens the entire line is dropped, not just the surplus, since it
            // is unclear which two were meant. An unquoted blank in a path is a typical way to get
            // here. Only the first surplus token is named.
            post.add_msg(khd_msg_unexpected_path_token(number, tokens[2]));
            khd_debug_printf(s_debug_level,
                             "Failed to tokenize User Metadata: unexpected token \"%s\" in line %d.",
                             tokens[2].c_str(), number);
        }
    }
    return pairs;
}

// Decides from the text of the token alone, without looking at the disk. The file expression is
// tried first, so it wins if both should match.
std::optional<KHD_METADATA_STATE::FILE_TYPE> KHD_METADATA_WRITER::parse_user_metadata_type(
    MSG_POST& post, const std::string& token) const {
    if (token_matches(USER_METADATA_FILE_RE, token))
        return FILE_TYPE_FILE;
    if (token_matches(USER_METADATA_DIRECTORY_RE, token))
        return FILE_TYPE_DIRECTORY;
    post.add_msg(khd_msg_unknown_path_suffix(token));
    khd_debug_printf(
        s_debug_level,
        "Failed to parse User Metadata type: path \"%s\" does not represent a file or directory.",
        token.c_str());
    return std::nullopt;
}

std::optional<FIO_PATH> KHD_METADATA_WRITER::parse_user_metadata_path(MSG_POST& post,
                                                                      const std::string& token) const {
    // Tested before the type, so a token with an illegal sequence gets that message and not one
    // about its suffix.
    if (token_matches(USER_METADATA_PATH_ILLEGAL_RE, token)) {
        post.add_msg(khd_msg_illegal_path_sequence(token));
        khd_debug_printf(s_debug_level,
                         "Failed to parse User Metadata path: path \"%s\" contains an illegal path sequence.",
                         token.c_str());
        return std::nullopt;
    }
    // source_user_metadata has already classified the token before calling this, so an unknown
    // suffix normally ends there and its message is not added a second time here.
    const std::optional<FILE_TYPE> type = parse_user_metadata_type(post, token);
    if (!type) {
        khd_debug_printf(s_debug_level,
                         "Failed to parse User Metadata path: could not determine file type of path \"%s\".",
                         token.c_str());
        return std::nullopt;
    }
    if (*type == FILE_TYPE_FILE)
        return FIO_PATH(token);
    // Guards the subtraction below: size() is unsigned, and a length under 3 would wrap to a huge
    // count and return the token uncut.
    if (token.size() < 3)
        KHD_INTERNAL_ERROR(
            "Failed to parse User Metadata path: directory \"%s\" does not have a \"...\" suffix.",
            token.c_str());
    // Drops the three dots that mark a directory and keeps the slash before them: "docs/..." has 8
    // characters, and the first 5 give "docs/".
    return FIO_PATH(token.substr(0, token.size() - 3));
}

// Handles each pair on its own: any failed check skips that pair and goes on with the next. The
// result is true when at least one copy succeeded, so a partly failed list still counts as success
// and its problems reach the user through the sub-messages in post.
bool KHD_METADATA_WRITER::source_user_metadata(MSG_POST& post, const std::list<TOKEN_PAIR>& pairs,
                                               const FIO_PATH& directory) const {
    if (!FIO_FILE_SYSTEM::exists(directory))
        KHD_INTERNAL_ERROR("Failed to source User Metadata: export directory \"%s\" does not exist.",
                           directory.fullpath().c_str());
    // An empty list asks for nothing and succeeds; past this point a result of true needs an
    // actual copy.
    if (pairs.empty())
        return true;
    bool result = false;
    for (const auto& [source_token, destination_token] : pairs) {
        const std::optional<FILE_TYPE> source_type = parse_user_metadata_type(post, source_token);
        if (!source_type) {
            khd_debug_printf(
                s_debug_level,
                "Failed to source User Metadata: token \"%s\" does not match a file or directory suffix.",
                source_token.c_str());
            continue;
        }
        const std::optional<FIO_PATH> source = parse_user_metadata_path(post, source_token);
        if (!source) {
            khd_debug_printf(
                s_debug_level,
                "Failed to source User Metadata: token \"%s\" does not represent a valid FIO path.",
                source_token.c_str());
            continue;
        }
        const std::optional<FILE_TYPE> destination_type = parse_user_metadata_type(post, destination_token);
        if (!destination_type) {
            khd_debug_printf(
                s_debug_level,
                "Failed to source User Metadata: token \"%s\" does not match a file or directory suffix.",
                destination_token.c_str());
            continue;
        }
        // A source keeps its own name below the destination, so a destination written as a file
        // has no meaning here and is refused.
        if (*destination_type != FILE_TYPE_DIRECTORY) {
            post.add_msg(khd_msg_destination_path_not_directory(destination_token));
            khd_debug_printf(
                s_debug_level,
                "Failed to source User Metadata: token \"%s\" does not match a directory suffix.",
                destination_token.c_str());
            continue;
        }
        const std::optional<FIO_PATH> destination = parse_user_metadata_path(post, destination_token);
        if (!destination) {
            khd_debug_printf(
                s_debug_level,
                "Failed to source User Metadata: token \"%s\" does not represent a valid FIO path.",
                destination_token.c_str());
            continue;
        }
        // The destination is joined to the export directory, and only what lies below that
        // directory becomes part of the model, so an absolute path is refused.
        if (!destination->relative()) {
            post.add_msg(khd_msg_destination_path_not_relative(destination_token));
            khd_debug_printf(
                s_debug_level,
                "Failed to source User Metadata: token \"%s\" does not represent a relative path.",
                destination_token.c_str());
            continue;
        }
        const FIO_PATH target_directory = directory.joined(destination->fullpath());
        // Several lines may name the same destination, so a directory that already exists is used
        // as it is.
        if (!FIO_FILE_SYSTEM::exists(target_directory) && !FIO_FILE_SYSTEM::create(target_directory)) {
            khd_debug_printf(
                s_debug_level,
                "Failed to source User Metadata: could not create destination directory at \"%s\".",
                target_directory.fullpath().c_str());
            continue;
        }
        // The source's last name; a directory named with a closing "/" keeps its name too.
        const FIO_PATH target = target_directory.joined(source->tail());
        // The type of the source picks the copy routine. With the source docs/... and the
        // destination out/..., the directory docs is copied to out/docs below the export
        // directory.
        const bool copied = *source_type == FILE_TYPE_FILE
                                ? FIO_FILE_SYSTEM::copy(*source, target, true, false)
                                : FIO_FILE_SYSTEM::copy_dir(*source, target, true, false);
        if (copied) {
            result = true;
        } else {
            post.add_msg(khd_msg_user_metadata_copy_failure(source_token, destination_token));
            khd_debug_printf(s_debug_level,
                             "Failed to source User Metadata: could not copy \"%s\" to \"%s\".",
                             source_token.c_str(), target.fullpath().c_str());
        }
    }
    return result;
}

// Finds the table for the snapshot, then the partition's column in it, and turns its rows into
// parameters. Nothing is added to the component until table and column are both found, so a false
// result leaves it untouched.
bool KHD_METADATA_WRITER::source_resource_utilization(MSG_POST& post, KDB_IP_XACT_COMPONENT& component,
                                                      const KHD_SNAPSHOT& snapshot,
                                                      const KHD_PARTITION& partition) const {
    const std::string snapshot_name = snapshot.to_string();
    // Checked before any report is opened, so an early snapshot gets its own message instead of
    // the one about a missing report.
    if (snapshot.get_index() < s_synthesized) {
        post.add_msg(khd_msg_resource_utilization_premature_snapshot(snapshot_name));
        khd_debug_printf(
            s_debug_level,
            "Failed to source the Resource Utilization Report: no reports are available for snapshot "
            "\"%s\".",
            snapshot_name.c_str());
        return false;
    }
    ACF_MANAGER* acf = ACF_MANAGER::get_acf_manager();
    KHD_ASSERT(acf);
    // A revision without a report (or one without its main folder) has no figures to give: like a
    // missing table, the export goes on without this component.
    const RDB_REPORT* report = RDB_REPORT::get_report(acf->get_active_revision_name(), RDB_REPORT_TYPE(1, 0));
    const RDB_FOLDER_OBJECT* folder = report != nullptr ? report->get_main_folder() : nullptr;
    if (folder == nullptr) {
        post.add_msg(
            khd_msg_resource_utilization_report_not_available(partition.get_partition_name(), snapshot_name));
        khd_debug_printf(s_debug_level,
                         "Failed to source the Resource Utilization Report: no report is available "
                         "for the active revision.");
        return false;
    }
    const std::optional<std::string> path =
        derive_resource_utilization_report_path(post, snapshot, partition);
    // The path function fails only for a snapshot before synthesis, and that case has already
    // returned above, so a missing path means the two checks have drifted apart.
    if (!path)
        MSG_INTERNAL_ERROR::report(
            "Failed to source the Resource Utilization Report: could not derive the RDB path.", "KHD",
            khd_unit_path, __LINE__);
    // The cast gives null both when nothing is found at the path and when the object found there
    // is not a table, so one test covers the two cases.
    const auto* table = dynamic_cast<const RDB_TABLE_OBJECT*>(folder->find_object_by_path(*path));
    if (table == nullptr) {
        post.add_msg(
            khd_msg_resource_utilization_report_not_available(partition.get_partition_name(), snapshot_name));
        khd_debug_printf(
            s_debug_level,
            "Failed to source the Resource Utilization Report: could not find RDB table at RDB path "
            "\"%s\".",
            path->c_str());
        return false;
    }
    const std::optional<unsigned> column =
        derive_resource_utilization_report_column(post, *table, snapshot, partition);
    // No message is needed here, because the column search has already added one to post.
    if (!column)
        return false;
    // The temporary vector lives until the loop ends. Each parameter is released from its
    // unique_ptr as it is handed to the component, leaving only empty pointers behind.
    for (std::unique_ptr<KDB_IP_XACT_PARAMETER>& parameter :
         parse_resource_utilization_report_table(*table, *column))
        component.add_parameter(parameter.release());
    return true;
}

// Chooses between two layouts: synthesis has one table per partition, with the name in its path,
// while the fitter has a single table with the partitions side by side. The folder levels are
// separated by "||".
std::optional<std::string> KHD_METADATA_WRITER::derive_resource_utilization_report_path(
    MSG_POST& post, const KHD_SNAPSHOT& snapshot, const KHD_PARTITION& partition) const {
    if (snapshot.get_index() < s_synthesized) {
        const std::string name = snapshot.to_string();
        post.add_msg(khd_msg_resource_utilization_premature_snapshot(name));
        khd_debug_printf(
            s_debug_level,
            "Failed to derive Resource Utilization Report path: no reports are available for snapshot "
            "\"%s\".",
            name.c_str());
        return std::nullopt;
    }
    // For a partition named top the path is Synthesis||Partition "top"||Synthesis Resource Usage
    // Summary for Partition "top". The quotes are part of the names in the report, so they have to
    // be kept.
    if (snapshot.get_index() <= s_early_placed || is_root_alone(partition)) {
        const std::string quoted = "\"" + partition.get_partition_name() + "\"";
        return "Synthesis||Partition " + quoted + "||Synthesis Resource Usage Summary for Partition " +
               quoted;
    }
    return std::string("Fitter||Place Stage||Fitter Partition Statistics");
}

// Expects the table found through derive_resource_utilization_report_path for the same snapshot
// and partition, because the column is chosen by the same rule as the path.
std::optional<unsigned> KHD_METADATA_WRITER::derive_resource_utilization_report_column(
    MSG_POST& post, const RDB_TABLE_OBJECT& table, const KHD_SNAPSHOT& snapshot,
    const KHD_PARTITION& partition) const {
    // Row 0 holds the headers searched below, so a table without rows cannot be used.
    KHD_ASSERT(table.get_number_of_rows() > 0);
    if (snapshot.get_index() < s_synthesized) {
        const std::string name = snapshot.to_string();
        post.add_msg(khd_msg_resource_utilization_premature_snapshot(name));
        khd_debug_printf(
            s_debug_level,
            "Failed to derive Resource Utilization Report path: no Resource Utilization Reports are "
            "available for snapshot \"%s\".",
            name.c_str());
        return std::nullopt;
    }
    // A synthesis table belongs to one partition, so no search is needed: names are in column 0
    // and the figures in column 1. The condition has to stay equal to the one that picks the path.
    if (snapshot.get_index() <= s_early_placed || is_root_alone(partition))
        return 1u;
    // The root partition is headed by "|" and the others by their hierarchical path. The
    // comparison is exact: with the headers Statistic, | and a|b, a child whose path is a|b gets
    // column 2.
    const std::string header = partition.get_parent() == nullptr ? "|" : partition.get_hpath();
    for (size_t column = 0; column < table.get_number_of_columns(); ++column) {
        const RDB_TABLE_ELEMENT* element = table.get_element(0, column);
        if (element != nullptr && element->get_string() == header)
            return static_cast<unsigned>(column);
    }
    // A stale report or a renamed partition: no figures for this partition, the export goes on.
    post.add_msg(khd_msg_resource_utilization_report_not_available(partition.get_partition_name(),
                                                                   snapshot.to_string()));
    khd_debug_printf(s_debug_level,
                     "Failed to find a column index for \"%s\" in the Resource Utilization Report.",
                     header.c_str());
    return std::nullopt;
}

std::vector<std::unique_ptr<KDB_IP_XACT_PARAMETER>>
KHD_METADATA_WRITER::parse_resource_utilization_report_table(const RDB_TABLE_OBJECT& table,
                                                             unsigned column) const {
    khd_debug_printf(s_debug_level, "Starting to source RDB table \"%s\".", table.get_name().c_str());
    // Rejects empty names. The dot does not match a line break, so a name that contains one is
    // rejected too. Being static, the expression is compiled only once.
    static const std::regex name_pattern("^.+$", std::regex::ECMAScript);
    std::vector<std::unique_ptr<KDB_IP_XACT_PARAMETER>> parameters;
    // Starts at 1 because row 0 is the header row.
    for (size_t row = 1; row < table.get_number_of_rows(); ++row) {
        const RDB_TABLE_ROW& cells = table.get_row(row);
        if (cells.empty() || cells[0] == nullptr)
            continue;
        const std::string name = cells[0]->get_string();
        if (!std::regex_match(name, name_pattern))
            continue;
        // A row may be shorter than the header or have no cell in this column, as a heading
        // between groups would. Its name is kept with an empty value, so the parameter still shows
        // that the row exists.
        const std::string value =
            cells.size() > column && cells[column] != nullptr ? cells[column]->get_string() : std::string();
        khd_debug_printf(s_debug_level, "Adding parameter (%s, %s) as an IP-XACT parameter.", name.c_str(),
                         value.c_str());
        parameters.push_back(std::make_unique<KDB_IP_XACT_PARAMETER>(name, value));
    }
    khd_debug_printf(s_debug_level, "Finished sourcing the RDB table.");
    return parameters;
}
