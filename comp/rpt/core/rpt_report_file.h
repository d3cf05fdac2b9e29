// Report files written whole or not at all, through FIO_OUTPUT_FILE: a target it refuses (a link, a
// folder, a FIFO, ...) is never written, and a run that stops half-way leaves the previous file. A target
// that cannot be written is named in a warning with the reason.
#pragma once

#include <functional>
#include <string>

#include "core_fio.h"

class RPT_REPORT_FILE {
  public:
    explicit RPT_REPORT_FILE(std::string target);
    // Removes the temporary file unless it was put in place.
    ~RPT_REPORT_FILE();
    RPT_REPORT_FILE(const RPT_REPORT_FILE&) = delete;
    RPT_REPORT_FILE& operator=(const RPT_REPORT_FILE&) = delete;

    // Creates the temporary file (new, empty) beside the target; false, with the warning, when the
    // target is refused or its folder cannot take it.
    bool create();
    const std::string& temporary_path() const { return m_output.temporary_path(); }
    // Puts the temporary file in place when its text was written whole; false, with the warning,
    // otherwise (the target then stays as it was).
    bool commit(bool written_whole);
    const std::string& target() const { return m_output.target(); }

  private:
    bool fail();

    FIO_OUTPUT_FILE m_output;
};

// Writes the target through a writer that writes the temporary file's path it is given and tells
// whether it wrote the text whole; false, with the warning, when the target could not be written.
bool rpt_write_report_file(const std::string& target, const std::function<bool(const std::string&)>& write);
