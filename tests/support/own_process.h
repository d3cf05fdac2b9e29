// Runs this test program again as a process of its own, in a fresh folder that holds the given
// korvane.ini, for settings a library reads once at load.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace kv_test_support {

struct OWN_PROCESS_RUN {
    int status = -1;
    std::string out;  // standard output and error
};

// The program with --gtest_filter=filter, after environment assignments env ("NAME=value ..." or empty),
// in the folder "<tmp>/<folder>_<pid>" holding ini as korvane.ini; the folder is removed afterwards.
inline OWN_PROCESS_RUN run_with_ini(const std::string& folder, const std::string& ini,
                                    const std::string& filter, const std::string& env = "") {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / (folder + "_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "korvane.ini") << ini;
    const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string command = "cd '" + dir.string() + "' && " + (env.empty() ? "" : env + " ") + "'" +
                                program + "' --gtest_filter=" + filter + " > out.txt 2>&1";
    OWN_PROCESS_RUN run;
    run.status = std::system(command.c_str());
    std::ifstream in(dir / "out.txt");
    run.out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    in.close();
    std::filesystem::remove_all(dir);
    return run;
}

}  // namespace kv_test_support
