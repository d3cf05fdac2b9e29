// Project layer: the host's current project and its active revision.
//
// Stand-in model: one current project per process, opened through the settings manager
// (store_acf.h). PJC_PROJECT::open takes the project file's path (with or without ".kpf"), or a
// folder that holds exactly one project file. After a successful open it broadcasts
// "PJC_NOTIFY_PROJECT_OPEN" (core_ntf, data: the project's address) and "NTFQ_MSG_NOTIFY_PROJECT_OPEN"
// (core_ntfq, data: the address of an NTFQ_PROJECT_RECORD whose second word is the project); close
// broadcasts "PJC_NOTIFY_PROJECT_CLOSE" before the settings manager closes the project and
// "NTFQ_MSG_POST_NOTIFY_PROJECT_CLOSE" after it. Statuses are the settings manager's (0 success).
#pragma once

#include <string>

class PJC_REVISION {
  public:
    const std::string& get_name() const { return m_name; }
    // The full path of the revision's settings file.
    const std::string& get_settings_file() const { return m_settings_file; }

  private:
    friend class PJC_PROJECT;
    std::string m_name;
    std::string m_settings_file;
};

class PJC_PROJECT {
  public:
    // Opens the project (the first revision of the project file when the revision is empty) and
    // makes it current; the flags are the callers' (unused). 0 on success.
    static int open(const std::string& project_path, const std::string& revision, bool flag1 = true,
                    bool flag2 = true);
    // Writes a new project file naming the revision (the project's name when empty) and an empty
    // settings file for it; fails when the project file exists. 0 on success.
    static int create(const std::string& project_path, const std::string& revision, bool flag = true);
    // Closes the current project (nothing when none is open).
    static void close();
    static PJC_PROJECT* get_current_project();
    // Whether the name holds characters a project or revision name may not hold; they are returned.
    static bool contains_illegal_characters(const std::string& name, std::string* characters);

    const std::string& get_name() const { return m_name; }
    const std::string& get_directory() const { return m_directory; }
    // The full path of the project file.
    const std::string& get_path() const { return m_path; }
    const PJC_REVISION* get_active_revision() const { return &m_revision; }
    void set_write_assignments_on_project_close_in_regtest_mode(bool write) { m_write_in_regtest = write; }
    bool get_write_assignments_on_project_close_in_regtest_mode() const { return m_write_in_regtest; }

  private:
    PJC_PROJECT() = default;
    std::string m_name;
    std::string m_directory;
    std::string m_path;
    PJC_REVISION m_revision;
    bool m_write_in_regtest = true;
};

// The version of another build that wrote the project's design databases: the first line of
// "<project folder>/kdb/build.txt" when it differs from ver_get_full_version; "" otherwise. The
// project path is the folder or a file in it.
std::string pjc_has_databases_from_different_build(const std::string& project_path,
                                                   const std::string& revision);
