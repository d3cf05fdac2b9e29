// The sample's log databases: the records synthesis and the fitter's engines would have logged for the
// reports (I/O rule check, DLL, DQS and DQ settings, transceiver reconfiguration cells).
#pragma once

#include <ostream>
#include <string>

class KDB_SERVICE;

// Writes the synthesis and compiler log databases of the revision, both with the records, into the
// project database folder a compile of the project in dir uses. False (with the reason on err) when it cannot be written.
bool sample_write_log_database(const std::string& dir, const KDB_SERVICE& service,
                               const std::string& revision, std::ostream& err);
