// The designhub benchmarks' project: a fresh folder <temporary directory>/<name>_<pid>, made current, holding
// project "proj" with revision "top" (its settings file holding the given lines), opened by the design test
// helper in unit-test mode. The helper is torn down and the folder removed with the object. A project
// another process of the benchmark made can be opened as it is; its folder stays.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core_fio.h"
#include "core_gen.h"
#include "khd_partition_sys.h"
#include "khd_test_sys.h"

// The shortest of count runs, in seconds.
inline double best_of(int count, const std::function<void()>& run) {
    double best = 1e30;
    for (int i = 0; i < count; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        best =
            std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

// The shortest of three runs, in seconds.
inline double best_of_three(const std::function<void()>& run) {
    return best_of(3, run);
}

class KHD_BENCH_PROJECT {
  public:
    explicit KHD_BENCH_PROJECT(const std::string& name, const std::string& settings = "")
        : m_folder(std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid()))) {
        gen_set_utst_mode(true);
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directories(m_folder);
        FIO_FILE_SYSTEM::change_current_directory(m_folder.string());
        if (!KHD_TEST::create_project_and_revision_files("proj", {{"top", settings}})) {
            std::fprintf(stderr, "cannot write the project\n");
            std::exit(1);
        }
        m_helper = std::make_unique<KHD_DESIGN_TEST_HELPER>(m_folder.string() + "/", "proj", "top");
        m_helper->set_up();
    }
    struct EXISTING {};
    KHD_BENCH_PROJECT(EXISTING, const std::filesystem::path& folder) : m_folder(folder), m_owned(false) {
        gen_set_utst_mode(true);
        FIO_FILE_SYSTEM::change_current_directory(m_folder.string());
        m_helper = std::make_unique<KHD_DESIGN_TEST_HELPER>(m_folder.string() + "/", "proj", "top");
        m_helper->open();
    }
    ~KHD_BENCH_PROJECT() {
        m_helper->tear_down();
        m_helper.reset();
        std::filesystem::current_path("/");
        if (m_owned)
            std::filesystem::remove_all(m_folder);
    }
    KHD_BENCH_PROJECT(const KHD_BENCH_PROJECT&) = delete;
    KHD_BENCH_PROJECT& operator=(const KHD_BENCH_PROJECT&) = delete;

    const std::filesystem::path& folder() const { return m_folder; }
    KHD_DESIGN_TEST_HELPER& helper() { return *m_helper; }

    // The design's test models at the snapshot with root partition "u_top", and count child partitions
    // p<i> (blocks u_p<i>) below the root; returns the root.
    static KHD_PARTITION* create_root_with_children(KHD_DESIGN& design, KHD_SNAPSHOT snapshot, int count,
                                                    std::vector<KHD_PARTITION*>* children) {
        const auto vlnv = [](const std::string& name) { return KDB_VLNV("_compiler", "top", name, "1.0"); };
        KHD_PARTITION* root = KHD_TEST::create_design_models(design, vlnv("u_top"), snapshot);
        for (int i = 0; i < count; ++i)
            children->push_back(KHD_TEST::create_partition(
                design, root->get_hdb().get_root()->create_child("p" + std::to_string(i)),
                vlnv("u_p" + std::to_string(i)), *root));
        return root;
    }

  private:
    std::filesystem::path m_folder;
    bool m_owned = true;
    std::unique_ptr<KHD_DESIGN_TEST_HELPER> m_helper;
};
