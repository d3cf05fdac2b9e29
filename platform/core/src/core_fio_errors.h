// Texts of the file routines' refusals, shared by the output and input files.
#pragma once

#include <string>

// The reason for an errno of a file call ("its folder does not exist", ...).
std::string fio_error_text(int error);
// The reason for a path that is there but no regular file (a stat mode), with the errno it stands for.
std::string fio_kind_refusal(unsigned mode, int& code);
