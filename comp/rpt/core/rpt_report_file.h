// Report files written whole or not at all: the text goes to a new file created beside the target and
// replaces the target by a rename once complete, so a link at the target is replaced, never followed,
// and a run that stops half-way leaves the previous file. A target that cannot be written is named in
// a warning with the reason.
#pragma once

#include <functional>
#include <string>

class RPT_REPORT_FILE {
  public:
    explicit RPT_REPORT_FILE(std::string target);
    // Removes the temporary file unless it was renamed over the target.
    ~RPT_REPORT_FILE();
    RPT_REPORT_FILE(const RPT_REPORT_FILE&) = delete;
    RPT_REPORT_FILE& operator=(const RPT_REPORT_FILE&) = delete;

    // Creates the temporary file (new, empty) beside the target; false, with the warning, when the
    // target's folder cannot take it.
    bool create();
    const std::string& temporary_path() const { return m_temporary; }
    // Renames the temporary file over the target when its text was written whole; false, with the
    // warning, otherwise or when the rename failed (the target then stays as it was).
    bool commit(bool written_whole);
    const std::string& target() const { return m_target; }

  private:
    bool fail(const std::string& reason);
    void discard();

    std::string m_target;
    std::string m_temporary;
};

// Writes the target through a writer that writes the temporary file's path it is given and tells
// whether it wrote the text whole; false, with the warning, when the target could not be written.
bool rpt_write_report_file(const std::string& target, const std::function<bool(const std::string&)>& write);
