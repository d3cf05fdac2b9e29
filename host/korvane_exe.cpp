// korvane_exe [--ipc | --ipc_json] [--revision NAME] [compileutil options] PROJECT_FILE: a stand-in
// compiler executable (the fitter's framework). Its command line goes through compileutil's common,
// settings-file and multithread option tables (--set, --parallel, -c and the others). It opens the
// project, binds the compile facade to the revision's settings, applies the --set assignments and
// the settings they imply (printing the INI variables that sets), decides the processor counts of
// its parallel phase and runs the "place" stage with its progress, writing the GUI's status lines on
// standard output in an IPC mode and its messages to the revision's report file.
// With --synthesis it is the synthesis executable ("Analysis & Synthesis") instead: it prepares its
// report folder, loads the design at "synthesized", prints the synthesis reports (analysis and
// elaboration, partition "core", the final report) with the design-units dump on, then lists the
// results folder's panels in their final order and the rows of core's resource usage summary.
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "cmp_kexe.h"
#include "core_cfg_ini.h"
#include "core_fio.h"
#include "core_msg.h"
#include "devstore_dev.h"
#include "kcu_framework_sys.h"
#include "kcu_implied_settings_sys.h"
#include "kcu_kis_utility_sys.h"
#include "kcu_options_sys.h"
#include "kcu_report_sys.h"
#include "khd_database_utils_sys.h"
#include "khd_design_sys.h"
#include "khd_root_sys.h"
#include "khd_state_sys.h"
#include "store_hdb.h"
#include "store_rdb.h"
#include "sysrt_pjc.h"

namespace {

const std::vector<const KEXE_OPTION_DEFINITION*>& option_tables() {
    static const std::vector<const KEXE_OPTION_DEFINITION*> tables = {
        kcu_get_common_options(), kcu_get_ksf_options(), kcu_get_multithread_options()};
    return tables;
}

// The options of compileutil's tables, one bracket per handler ("-c/--rev/--csf <revision name>"):
// short names first, then the listed long names, then the hidden ones; a listed row names the value.
std::string table_usage() {
    struct GROUP {
        KEXE_OPTION_HANDLER handler;
        std::vector<std::pair<int, std::string>> names;  // (order, name)
        std::string argument;
    };
    std::vector<GROUP> groups;
    for (const KEXE_OPTION_DEFINITION* table : option_tables())
        for (const KEXE_OPTION_DEFINITION* row = table; !kexe_is_end_of_options(*row); ++row) {
            auto group = std::find_if(groups.begin(), groups.end(),
                                      [&](const GROUP& g) { return g.handler == row->handler; });
            if (group == groups.end())
                group = groups.insert(groups.end(), GROUP{row->handler, {}, {}});
            if (row->short_name != 0)
                group->names.emplace_back(0, std::string("-") + static_cast<char>(row->short_name));
            if (row->long_name != nullptr)
                group->names.emplace_back(row->hidden ? 2 : 1, std::string("--") + row->long_name);
            if ((group->argument.empty() || !row->hidden) && row->placeholder != nullptr)
                group->argument = row->argument_kind == 3 ? std::string("[=<") + row->placeholder + ">]"
                                                          : std::string(" <") + row->placeholder + ">";
        }
    std::string text;
    for (GROUP& group : groups) {
        std::stable_sort(group.names.begin(), group.names.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::string names;
        for (const auto& name : group.names)
            names += (names.empty() ? "" : "/") + name.second;
        text += " [" + names + group.argument + "]";
    }
    return text;
}

// The word after each option of the tables that takes its value only as "--name=value" when it is given
// as "--name value": (the word, the option).
std::vector<std::pair<std::string, std::string>> words_after_attached_only_options(int argc, char** argv) {
    std::vector<std::pair<std::string, std::string>> words;
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string word = argv[i];
        if (word.size() <= 2 || word.compare(0, 2, "--") != 0 || word.find('=') != std::string::npos ||
            argv[i + 1][0] == '-')
            continue;
        for (const KEXE_OPTION_DEFINITION* table : option_tables())
            for (const KEXE_OPTION_DEFINITION* row = table; !kexe_is_end_of_options(*row); ++row)
                if (row->argument_kind == 3 && row->long_name != nullptr && word.substr(2) == row->long_name)
                    words.emplace_back(argv[i + 1], word);
    }
    return words;
}

// Why the path cannot be a project file: a folder, or a link to nothing; "" otherwise (a missing file is
// the project's own error).
std::string project_file_refusal(const std::string& path) {
    std::error_code error;
    const std::filesystem::file_status target = std::filesystem::status(path, error);
    if (target.type() == std::filesystem::file_type::directory)
        return path + ": a folder, not a project file";
    if (target.type() == std::filesystem::file_type::not_found &&
        std::filesystem::symlink_status(path, error).type() == std::filesystem::file_type::symlink)
        return path + ": a link to nothing, not a project file";
    return "";
}

int usage(const std::string& reason = {}) {
    if (!reason.empty())
        std::cerr << "korvane_exe: " << reason << "\n";
    std::cerr << "usage: korvane_exe [--synthesis] [--ipc | --ipc_json] [--revision NAME]" << table_usage()
              << " PROJECT_FILE\n";
    return 2;
}

constexpr const char* k_synthesized_partition = "core";

// The synthesis reports of the design at "synthesized"; false when it cannot be loaded.
bool run_synthesis(KCU_FRAMEWORK& framework, HDB_NAMESPACE* settings) {
    CMP_FACADE* facade = framework.get_facade();
    KHD_ROOT& root = KHD_ROOT::get();
    if (!root.ensure_initialized())
        return false;
    if (root.get_kdb_service() == nullptr) {
        std::cerr << "korvane_exe: the project's design database did not start\n";
        return false;
    }
    KHD_DESIGN* design = root.create_design("");
    if (!design->get_db_utils().load_design(KHD_SNAPSHOT::SYNTHESIZED, KHD_DATABASE_UTILS::LOAD_TYPE::NORMAL,
                                            KHD_DATABASE_UTILS::LOAD_SETTING())) {
        root.destroy_design("");
        std::cerr << "korvane_exe: cannot load the design at snapshot synthesized\n";
        return false;
    }
    facade->set_hdb_section(&design->get_flat().get_hdb(), 0);
    cfg_set_on("kcu_pjnq_dump");
    kcu_prep_report_folder(&framework);
    kcu_kis_print_analysis_and_elaboration_report(true);
    facade->set_kis_current_partition(k_synthesized_partition);
    kcu_kis_print_korvane_syn_report(true);
    kcu_kis_print_korvane_syn_final_report(true);

    const RDB_FOLDER_OBJECT* results = facade->get_current_rdb_report()->get_current_folder();
    std::cout << "Panels of \"" << results->get_name() << "\":\n";
    for (const RDB_OBJECT* object : *results)
        std::cout << "  " << object->get_name() << (object->get_type() == RDB_FOLDER_TYPE ? "/" : "") << "\n";
    const std::string usage_name = std::string(framework.get_app_name()) + " " +
                                   RDB_RESOURCE_USAGE_SUMMARY_NAME + " for Partition \"" +
                                   k_synthesized_partition + "\"";
    if (const auto* usage = dynamic_cast<const RDB_TABLE_OBJECT*>(results->find_object(usage_name))) {
        std::cout << usage_name << ":\n";
        for (size_t row = 0; row < usage->get_number_of_rows(); ++row) {
            std::string line;
            for (size_t column = 0; column < usage->get_row(row).size(); ++column)
                line += (column == 0 ? "" : " ; ") + usage->get_cell_string(row, column);
            std::cout << "  " << line << "\n";
        }
    }
    facade->set_hdb_section(settings, 0);
    design->get_db_utils().unload_design();
    root.destroy_design("");
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (const std::string why = dev_data_error(); !why.empty()) {
        std::cerr << "korvane_exe: the device data cannot be read: " << why << "\n";
        return 1;
    }
    // The option handlers act on the process's framework: it exists before the command line is read.
    const bool synthesis = std::find_if(argv + 1, argv + argc, [](const char* word) {
                               return std::string(word) == "--synthesis";
                           }) != argv + argc;
    KCU_PLAIN_FRAMEWORK framework(synthesis ? FSTR_EXECUTABLE_MAP : FSTR_EXECUTABLE_FIT, false);
    std::vector<std::string> rest;
    // A refused option has said which one and why.
    if (!kexe_parse_options(argc, argv, option_tables(), &framework, &rest))
        return usage();

    std::vector<std::string> project_files;
    std::string revision;
    bool ipc = false;
    bool ipc_json = false;
    std::string command_line = "korvane_exe";
    for (int i = 1; i < argc; ++i)
        command_line += std::string(" ") + argv[i];
    for (size_t i = 0; i < rest.size(); ++i) {
        const std::string& word = rest[i];
        if (word == "--synthesis")
            continue;
        if (word == "--ipc")
            ipc = true;
        else if (word == "--ipc_json")
            ipc_json = true;
        else if (word == "--revision" && i + 1 < rest.size())
            revision = rest[++i];
        else if (word == "--revision")
            return usage("--revision: a revision name is required");
        else if (!word.empty() && word[0] == '-')
            return usage(word + ": unknown option");
        else
            project_files.push_back(word);
    }
    if (project_files.empty())
        return usage("no project file given");
    if (project_files.size() > 1) {
        // "--parallel 3 p.kpf": the 3 is no project file but a value given apart from its option.
        for (const auto& [word, option] : words_after_attached_only_options(argc, argv))
            if (std::find(project_files.begin(), project_files.end(), word) != project_files.end())
                return usage(word + ": a stray word after " + option + " (its value is written " + option +
                             "=" + word + ")");
        return usage(project_files[1] + ": a second project file (" + project_files[0] + " is the first)");
    }
    const std::string project_file = project_files.front();
    if (const std::string refusal = project_file_refusal(project_file); !refusal.empty()) {
        std::cerr << "korvane_exe: " << refusal << "\n";
        return 1;
    }
    if (const std::string named = framework.get_cap();
        !revision.empty() && !named.empty() && named != revision)
        return usage("--revision " + revision + " and -c " + named + " name different revisions");
    kexe_set_command_line(command_line);
    kexe_set_ipc_mode(ipc, ipc_json);

    // The facade enters the project's directory: keep the file's path absolute, and open exactly
    // that file (not whichever project file its folder holds).
    FIO_PATH project_path(project_file);
    project_path.become_absolute("");

    framework.process_file_argument(project_file.c_str());
    if (!revision.empty())
        framework.set_cap(revision.c_str());
    if (!framework.create_facade()) {
        std::cerr << "korvane_exe: cannot compile " << project_file << "\n";
        return 1;
    }
    CMP_FACADE* facade = framework.get_facade();

    if (PJC_PROJECT::open(project_path.fullpath(), facade->get_revision_name()) != 0) {
        std::cerr << "korvane_exe: cannot open the project of " << project_file << "\n";
        return 1;
    }
    std::unique_ptr<HDB_NAMESPACE> settings =
        HDB_CAP_ASSIGNMENT_MAKER::create_namespace_from_acf("", ACF_FILE_CATEGORY_ALL);
    facade->set_hdb_section(settings.get(), 0);

    // Settings files are never written here: the framework says so.
    if (framework.is_write_ksf())
        framework.write_ksf();
    int status = 0;
    if (synthesis) {
        status = run_synthesis(framework, settings.get()) ? 0 : 1;
    } else if (!framework.set_assignments()) {
        status = 1;
    } else {
        msg_clear_debug_lines();
        kcu_process_implied_assignments(facade, false);
        // The INI variables the implied settings set, from the step's debug lines.
        const std::string prefix = "Setting INI ";
        for (const MSG_DEBUG_LINE& line : msg_debug_lines()) {
            if (line.tag != "KCU" || line.text.compare(0, prefix.size(), prefix) != 0)
                continue;
            const std::string name = line.text.substr(prefix.size(), line.text.find(" to ") - prefix.size());
            std::cout << name << " = " << cfg_get_value(name) << "\n";
        }
        if (!framework.parallel_begin()) {
            status = 1;
        } else {
            facade->begin_compile_stage("place");
            for (int percent : {0, 1, 50, 100})
                facade->set_progress(percent);
            facade->end_compile_stage("place", true);
            framework.parallel_end();
        }
    }
    framework.release_databases();
    framework.set_facade(nullptr);
    settings.reset();
    PJC_PROJECT::close();
    // An error posted on the way (a design-database folder that is not there, say) fails the run.
    if (status == 0 && msg_error_count() > 0)
        status = 1;
    return status;
}
