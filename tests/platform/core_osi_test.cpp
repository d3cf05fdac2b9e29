#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core_fio.h"
#include "core_gen.h"
#include "core_osi.h"

namespace core_osi_test {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class CoreOsi : public ::testing::Test {
  protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() / "core_osi_test";
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }
    size_t entries() const {
        return static_cast<size_t>(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()));
    }
    fs::path m_dir;
};

TEST_F(CoreOsi, AFileWrittenAppearsWholeOnlyOnceClosed) {
    const fs::path file = m_dir / "out.txt";
    std::ofstream(file) << "old contents, longer than the new";
    FILE* f = osi_fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("new", f);
    std::fflush(f);
    EXPECT_EQ(read_file(file), "old contents, longer than the new");
    EXPECT_EQ(entries(), 2U);  // the temporary beside it
    EXPECT_EQ(osi_fclose(f), 0);
    EXPECT_EQ(read_file(file), "new");
    EXPECT_EQ(entries(), 1U);
    // Reading opens the path itself.
    f = osi_fopen(file.c_str(), "r");
    ASSERT_NE(f, nullptr);
    char text[8] = {};
    EXPECT_EQ(std::fread(text, 1, sizeof text - 1, f), 3U);
    EXPECT_EQ(osi_fclose(f), 0);
    EXPECT_STREQ(text, "new");
}

TEST_F(CoreOsi, AFileThatCannotBeCreatedOrPutInPlaceLeavesNothing) {
    EXPECT_EQ(osi_fopen((m_dir / "missing" / "out.txt").c_str(), "w"), nullptr);
    EXPECT_EQ(osi_fopen("", "w"), nullptr);
    EXPECT_EQ(osi_fopen(nullptr, "w"), nullptr);
    EXPECT_EQ(osi_fopen((m_dir / "none.txt").c_str(), "r"), nullptr);
    // A folder in the way is refused, before any temporary is made.
    fs::create_directories(m_dir / "folder" / "inside");
    EXPECT_EQ(osi_fopen((m_dir / "folder").c_str(), "w"), nullptr);
    EXPECT_TRUE(fs::is_directory(m_dir / "folder" / "inside"));
    // One that appears while the file is written: the close fails and the temporary goes.
    FILE* f = osi_fopen((m_dir / "later").c_str(), "w");
    ASSERT_NE(f, nullptr);
    fs::create_directories(m_dir / "later" / "inside");
    std::fputs("x", f);
    EXPECT_EQ(osi_fclose(f), EOF);
    EXPECT_TRUE(fs::is_directory(m_dir / "later" / "inside"));
    fs::remove_all(m_dir / "later");
    EXPECT_EQ(entries(), 1U);
    EXPECT_EQ(osi_fclose(nullptr), EOF);
}

// Output files beside a victim a wrong write would change.
class CoreOutputFile : public CoreOsi {
  protected:
    void SetUp() override {
        CoreOsi::SetUp();
        std::ofstream(m_dir / "victim.txt") << "precious";
    }
    void TearDown() override {
        fs::permissions(m_dir, fs::perms::owner_all, fs::perm_options::add);
        CoreOsi::TearDown();
    }
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(m_dir))
            found.push_back(entry.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    }
    // A socket bound at the path.
    void make_socket(const fs::path& path) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
};

// Each kind of target is named for what it is: only an absent path or a regular file in a writable folder
// may be written. The device is read, never opened.
TEST_F(CoreOutputFile, TheTargetCheckNamesWhatThePathIs) {
    fs::create_directory(m_dir / "folder");
    ASSERT_EQ(::mkfifo((m_dir / "fifo").c_str(), 0666), 0);
    make_socket(m_dir / "sock");
    fs::create_symlink(m_dir / "victim.txt", m_dir / "link");
    fs::create_symlink(m_dir / "nowhere", m_dir / "dangling");
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {
        {(m_dir / "new.txt").string(), ""},
        {(m_dir / "victim.txt").string(), ""},
        {"relative_new.txt", ""},
        {(m_dir / "folder").string(), "it is a folder"},
        {(m_dir / "folder/").string(), "it names a folder"},
        {(m_dir / "fifo").string(), "it is a FIFO"},
        {(m_dir / "sock").string(), "it is a socket"},
        {(m_dir / "link").string(), "it is a link"},
        {(m_dir / "dangling").string(), "it is a link"},
        {"/dev/null", "it is a device"},
        {(m_dir / "missing" / "x.txt").string(), "its folder does not exist"},
        {(m_dir / "victim.txt" / "x.txt").string(), "a part of its folder is not a folder"},
        {(m_dir / std::string(300, 'n')).string(), "its name is longer than the file system allows"},
        {"", "no file name"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fio_output_target_refusal(c.path), c.reason) << c.path;
}

// A refused target is left exactly as it was, the open never blocks on the FIFO, and no temporary
// file stays behind.
TEST_F(CoreOutputFile, ARefusedTargetIsLeftAsItWasAndNothingIsAdded) {
    fs::create_directory(m_dir / "folder");
    ASSERT_EQ(::mkfifo((m_dir / "fifo").c_str(), 0666), 0);
    fs::create_symlink(m_dir / "victim.txt", m_dir / "link");
    fs::create_symlink(m_dir / "nowhere", m_dir / "dangling");
    const std::vector<std::string> before = names();
    for (const char* name : {"folder", "fifo", "link", "dangling", "missing/x.txt"}) {
        const std::string target = (m_dir / name).string();
        FIO_OUTPUT_FILE output(target);
        EXPECT_FALSE(output.open()) << name;
        output.stream() << "written";
        EXPECT_FALSE(output.commit()) << name;
        EXPECT_EQ(output.error(), "cannot write " + target + ": " + fio_output_target_refusal(target));
        std::string why;
        EXPECT_FALSE(FIO_FILE_SYSTEM::write_replacing(target, "written", &why)) << name;
        EXPECT_EQ(why, fio_output_target_refusal(target)) << name;
        EXPECT_EQ(osi_fopen(target.c_str(), "w"), nullptr) << name;
    }
    EXPECT_TRUE(fs::is_fifo(m_dir / "fifo"));
    EXPECT_TRUE(fs::is_symlink(m_dir / "link"));
    EXPECT_TRUE(fs::is_symlink(m_dir / "dangling"));
    EXPECT_FALSE(fs::exists(m_dir / "nowhere"));
    EXPECT_TRUE(fs::is_empty(m_dir / "folder"));
    EXPECT_EQ(read_file(m_dir / "victim.txt"), "precious");
    EXPECT_EQ(names(), before);
}

// The text reaches the target only on a commit of everything written; a failed or abandoned write keeps
// the previous file. A name near the limit still gets its temporary beside it.
TEST_F(CoreOutputFile, TheFileIsReplacedWholeOrNotAtAll) {
    const fs::path target = m_dir / "victim.txt";
    {
        FIO_OUTPUT_FILE output(target.string());
        ASSERT_TRUE(output.open());
        output.stream() << "half";
        EXPECT_FALSE(output.commit(false));
        EXPECT_EQ(output.reason(), "its text could not be written whole");
    }
    {
        FIO_OUTPUT_FILE output(target.string());
        ASSERT_TRUE(output.open());
        output.stream() << "abandoned";
    }
    EXPECT_EQ(read_file(target), "precious");
    {
        // The file-size limit makes the write itself fail.
        const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit old_limit{};
        ::getrlimit(RLIMIT_FSIZE, &old_limit);
        rlimit limit = old_limit;
        limit.rlim_cur = 4;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::string why;
        const bool written =
            FIO_FILE_SYSTEM::write_replacing(target.string(), "longer than four bytes", &why);
        ::setrlimit(RLIMIT_FSIZE, &old_limit);
        std::signal(SIGXFSZ, old_handler);
        EXPECT_FALSE(written);
        EXPECT_EQ(why, std::strerror(EFBIG));
    }
    EXPECT_EQ(read_file(target), "precious");
    EXPECT_EQ(names(), std::vector<std::string>{"victim.txt"});
    EXPECT_TRUE(FIO_FILE_SYSTEM::write_replacing(target.string(), "new"));
    EXPECT_EQ(read_file(target), "new");
    const fs::path long_name = m_dir / std::string(250, 'l');
    EXPECT_TRUE(FIO_FILE_SYSTEM::write_replacing(long_name.string(), "long"));
    EXPECT_EQ(read_file(long_name), "long");
    EXPECT_EQ(names().size(), 2U);
}

// What appears at the target while the file is being written is not replaced by the commit.
TEST_F(CoreOutputFile, ATargetThatBecomesAFifoMeanwhileIsNotReplaced) {
    const fs::path target = m_dir / "out.txt";
    FIO_OUTPUT_FILE output(target.string());
    ASSERT_TRUE(output.open());
    output.stream() << "text";
    ASSERT_EQ(::mkfifo(target.c_str(), 0666), 0);
    EXPECT_FALSE(output.commit());
    EXPECT_EQ(output.reason(), "it is a FIFO");
    EXPECT_TRUE(fs::is_fifo(target));
    EXPECT_EQ(names(), (std::vector<std::string>{"out.txt", "victim.txt"}));
}

// A folder the process may not write is refused. Root writes any folder, so the check runs in a child
// that gives up root first.
TEST_F(CoreOutputFile, AReadOnlyFolderIsRefusedToAnOrdinaryUser) {
    const fs::path folder = m_dir / "read_only";
    fs::create_directory(folder);
    fs::permissions(m_dir, fs::perms::all);
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(2);
        FIO_OUTPUT_FILE output((folder / "x.txt").string());
        const bool refused = !output.open() && output.reason() == "its folder is not writable" &&
                             fio_output_target_refusal((folder / "x.txt").string()) == output.reason();
        ::_exit(refused ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(fs::is_empty(folder));
}

TEST(CoreGen, AtoiReadsTheLeadingNumberAndSaturates) {
    const struct {
        const char* text;
        int value;
    } cases[] = {{"42", 42},
                 {"  -7x", -7},
                 {"+5", 5},
                 {"", 0},
                 {"x1", 0},
                 {"-", 0},
                 {"2147483647", INT_MAX},
                 {"2147483648", INT_MAX},
                 {"99999999999999999999999", INT_MAX},
                 {"-2147483648", INT_MIN},
                 {"-2147483649", INT_MIN},
                 {"-99999999999999999999999", INT_MIN},
                 {"0007", 7}};
    for (const auto& c : cases)
        EXPECT_EQ(gen_atoi(c.text), c.value) << c.text;
    EXPECT_EQ(gen_atoi(nullptr), 0);
}

}  // namespace core_osi_test
