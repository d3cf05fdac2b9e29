// Configuration-bit rule checker library, and the device database storage.
//
// Stand-in model: a check finds nothing; every call is recorded for tests with its chip and the two
// name lists as given.
#pragma once

#include <istream>
#include <memory>
#include <string>
#include <vector>

class DBCM_CHIP;

// Runs the rule checks of the block types named in the first list on the chip; the second list is
// the checker's own business.
void constra_check_bcm_chip(DBCM_CHIP* chip, const std::vector<std::string>& block_types,
                            const std::vector<std::string>& second_list);

struct CONSTRA_CHECK_CALL {
    DBCM_CHIP* chip = nullptr;
    std::vector<std::string> block_types;
    std::vector<std::string> second_list;
};
std::vector<CONSTRA_CHECK_CALL> constra_check_calls();
void constra_clear_check_calls();

// ---- device database storage ----
// Stand-in model: the device database of the current device is the device data folder
// (dev_data_directory, or the folder a test sets); a folder's entries are its regular files, listed
// as "<folder>/<file>" in byte order of the file names. An entry name outside the database (absolute,
// or with a ".." part) cannot be opened.
namespace CONSTRA {

class PROJECT_STORAGE {
  public:
    explicit PROJECT_STORAGE(std::string root) : m_root(std::move(root)) {}
    virtual ~PROJECT_STORAGE() = default;
    PROJECT_STORAGE(const PROJECT_STORAGE&) = delete;
    PROJECT_STORAGE& operator=(const PROJECT_STORAGE&) = delete;
    // The entries of the folder; none for a folder the database does not have.
    virtual std::vector<std::string> list_files(const std::string& folder) const;
    // The entry as an input stream that throws std::ios_base::failure when it goes bad; an entry that
    // cannot be opened throws std::runtime_error naming it.
    virtual std::unique_ptr<std::istream> open_file(const std::string& entry) const;

  private:
    std::string m_root;
};

// The device database of the current device; null without a current device.
std::unique_ptr<PROJECT_STORAGE> load_device_database_for_current_device();
// Tests: the folder that stands for every device's database (empty: the device data folder again).
void set_device_database_folder(const std::string& folder);

}  // namespace CONSTRA
