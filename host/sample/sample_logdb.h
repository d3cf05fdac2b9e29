// The sample's log database: the I/O rule check's findings as an earlier compile stage logs them.
#pragma once

#include <ostream>
#include <string>

// Writes the revision's compiler log database into the project folder DIR: one summary record, two
// rule records (the OCT disclaimer and one rule) and two matrix records; false, with the reason on err,
// when the project cannot be opened or the file written.
bool sample_write_log_database(const std::string& dir, const std::string& revision, std::ostream& err);
