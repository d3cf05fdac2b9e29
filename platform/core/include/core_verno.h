// Version library: the version of the running software.
//
// Stand-in model: the software is version 1.0.0; the text with the minor version ("1.0") is also the
// version of the blocks the design database names by default. The build is not a release-branch
// build unless a test or the host says so (ver_set_release_branch).
// Releases are numbered by a version index (the running one is 40 unless set); every ten indices
// make one major version, so the major-version offset of an index is index / 10. A database is
// compatible by the library's own verdict only when it was written by the running version text.
#pragma once

#include <string>

std::string ver_get_full_version();  // "1.0.0"
// The same; with_build adds nothing in the stand-in.
std::string ver_get_full_version(bool with_build);
std::string ver_get_version_with_minor();  // "1.0"
// The product's name as output files name it: "Korvane Crest".
std::string ver_get_mervan_product_name();
// The version as reports show it: "Version " and the full version; with_build adds nothing here.
std::string ver_get_full_version_for_reports(bool with_build);

// Whether the running software is a release-branch build.
bool ver_is_release_branch();
void ver_set_release_branch(bool release_branch);

int ver_get_current_version_index_number();
int ver_get_version_offset_from_version_index(int version_index);
// Whether a database written by that version text can be read without conversion.
bool ver_is_db_compatible(const std::string& version);

// Test support: the running version text and index (an empty text restores "1.0.0").
void ver_set_current_version(const std::string& full_version, int version_index);
