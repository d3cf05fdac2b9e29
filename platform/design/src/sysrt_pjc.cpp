/*
 * Keeps the one current project of the process and drives the settings manager to open and close
 * it. Opening resolves the path, lets the manager load the files, copies the resulting names into
 * a new project object, installs it and then tells the listeners. Closing undoes this in an order
 * that keeps the object alive for the first notice. Creating only writes files and leaves the
 * current project as it is.
 */
#include "sysrt_pjc.h"

#include <filesystem>
#include <fstream>
#include <memory>

#include "core_fio.h"
#include "core_ntf.h"
#include "core_ntfq.h"
#include "store_acf.h"

namespace fs = std::filesystem;

namespace {

// Owns the project object: assigning to the returned reference frees the one held before, and
// pointers from get_current_project die with it.
std::unique_ptr<PJC_PROJECT>& current() {
    static std::unique_ptr<PJC_PROJECT> project;
    return project;
}

// The folder and the project name of a project path; false when a folder holds no single project file.
bool split_project_path(const std::string& project_path, fs::path* directory, std::string* name) {
    // The error-code overloads report failures here instead of throwing.
    std::error_code ec;
    fs::path path = fs::absolute(project_path.empty() ? fs::path(".") : fs::path(project_path), ec);
    // A folder stands for a project only when it holds exactly one ".kpf" file; with none or
    // several the outputs stay untouched. For other paths only that extension is cut:
    // "/w/chip.kpf" gives "chip", but "/w/chip.v2" keeps "chip.v2".
    if (fs::is_directory(path, ec)) {
        fs::path found;
        int count = 0;
        for (const auto& entry : fs::directory_iterator(path, ec))
            if (entry.path().extension() == ".kpf") {
                found = entry.path();
                ++count;
            }
        if (count != 1)
            return false;
        path = found;
    }
    *directory = path.parent_path();
    *name = path.extension() == ".kpf" ? path.stem().string() : path.filename().string();
    return true;
}

}  // namespace

int PJC_PROJECT::open(const std::string& project_path, const std::string& revision, bool, bool) {
    ACF_MANAGER* acf = ACF_MANAGER::get_acf_manager();
    fs::path directory;
    std::string name;
    // The directory stays empty here, and the manager's status decides the outcome.
    if (!split_project_path(project_path, &directory, &name))
        name = fs::path(project_path).filename().string();
    int status =
        acf->open_project(directory.string(), name, revision, false, true, true, false, false, false);
    // Returning before current() is touched leaves the earlier project object installed.
    if (status != ACF_MANAGER::LEGAL)
        return status;
    std::unique_ptr<PJC_PROJECT> project(new PJC_PROJECT);
    project->m_name = acf->get_project_name();
    project->m_directory = acf->get_project_path();
    project->m_path = acf->get_project_full_path();
    project->m_revision.m_name = acf->get_active_revision_name();
    project->m_revision.m_settings_file = acf->get_active_revision_path();
    // Installed before the broadcasts, so a listener that calls get_current_project gets the new
    // project.
    current() = std::move(project);
    PJC_PROJECT* opened = current().get();
    ntf_broadcast("PJC_NOTIFY_PROJECT_OPEN", reinterpret_cast<uint64_t>(opened));
    // A local record: its address is good only until open returns.
    NTFQ_PROJECT_RECORD record{1, opened};
    ntfq_broadcast("NTFQ_MSG_NOTIFY_PROJECT_OPEN", reinterpret_cast<uint64_t>(&record), true);
    return ACF_MANAGER::LEGAL;
}

int PJC_PROJECT::create(const std::string& project_path, const std::string& revision, bool) {
    std::error_code ec;
    fs::path path = fs::absolute(project_path, ec);
    // Appends rather than replaces, so "chip.v2" becomes "chip.v2.kpf".
    if (path.extension() != ".kpf")
        path += ".kpf";
    // Refuses to overwrite a project, and does not create the parent folder.
    if (fs::exists(path, ec) || !fs::is_directory(path.parent_path(), ec))
        return ACF_MANAGER::PROJECT_FILE_ERROR;
    std::string name = revision.empty() ? path.stem().string() : revision;
    std::string illegal;
    if (contains_illegal_characters(name, &illegal))
        return ACF_MANAGER::PROJECT_FILE_ERROR;
    if (!FIO_FILE_SYSTEM::write_replacing(path.string(),
                                          "KHD_MODE = \"on\"\n\nPROJECT_REVISION = \"" + name + "\"\n"))
        return ACF_MANAGER::PROJECT_FILE_ERROR;
    fs::path ksf = path.parent_path() / (name + ".ksf");
    // An existing settings file keeps its contents.
    if (!fs::exists(ksf, ec) && !FIO_FILE_SYSTEM::write_replacing(ksf.string(), ""))
        return ACF_MANAGER::SETTINGS_FILE_ERROR;
    return ACF_MANAGER::LEGAL;
}

void PJC_PROJECT::close() {
    if (!current())
        return;
    // Sent first, while the pointer is still valid; the last notice goes out after the reset and
    // carries 0 instead.
    ntf_broadcast("PJC_NOTIFY_PROJECT_CLOSE", reinterpret_cast<uint64_t>(current().get()));
    ACF_MANAGER::get_acf_manager()->close_project(false);
    current().reset();
    ntfq_broadcast("NTFQ_MSG_POST_NOTIFY_PROJECT_CLOSE", 0, true);
}

PJC_PROJECT* PJC_PROJECT::get_current_project() {
    return current().get();
}

// Collects each offending character once, in order of appearance: "a:b*c:" gives ":*". The
// unsigned cast keeps bytes from 0x80 up from counting as control characters. The output pointer
// may be null.
bool PJC_PROJECT::contains_illegal_characters(const std::string& name, std::string* characters) {
    static const std::string k_illegal = "\\/:*?\"<>|";
    std::string found;
    for (char c : name)
        if ((k_illegal.find(c) != std::string::npos || static_cast<unsigned char>(c) < 0x20) &&
            found.find(c) == std::string::npos)
            found += c;
    if (characters)
        *characters = found;
    return !found.empty();
}
