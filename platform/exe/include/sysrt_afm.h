// Archive file manager: what a partition database archive holds, without restoring it.
#pragma once

#include <list>
#include <string>

class AFM_FILE_INFO_LIST {
  public:
    // Reads the entry names of the archive file in stored order; false (list emptied) when the file
    // cannot be read or is no valid archive.
    bool content(const std::string& archive);
    const std::list<std::string>& get_names() const { return m_names; }

  private:
    std::list<std::string> m_names;
};
