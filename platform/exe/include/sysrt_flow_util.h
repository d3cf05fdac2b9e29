// Flow utilities: facts about the files of a flow.
//
// Stand-in model: one process-wide utility object. The digest of a file on disk is the MD5 of its
// bytes as 32 lower-case hexadecimal digits; a file that cannot be read has the digest "". Relative
// names are taken from the current directory.
#pragma once

#include <string>

class FLOW_FILE_UTIL {
  public:
    static FLOW_FILE_UTIL* get_instance();
    // The flag asks for the digest of the file as stored (the only kind here).
    std::string get_md5_digest_on_disk(const std::string& path, bool as_stored) const;

  private:
    FLOW_FILE_UTIL() = default;
};
