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
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core_fio.h"
#include "core_gen.h"
#include "core_ktl.h"
#include "core_msg.h"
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

// Runs the check in a child that has given up root (root reads and writes any file); true when it passed.
bool as_ordinary_user(const std::function<bool()>& check) {
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(2);
        ::_exit(check() ? 0 : 1);
    }
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Every kind of input path through the one input routine and the readers over it: only a regular file is
// read, everything else is refused at once with what it is (a FIFO with no writer would hold a blocking
// open for ever; the test would then never end).
TEST_F(CoreOutputFile, TheInputRoutineReadsOnlyRegularFilesAndNeverWaits) {
    fs::create_directory(m_dir / "folder");
    ASSERT_EQ(::mkfifo((m_dir / "fifo").c_str(), 0666), 0);
    make_socket(m_dir / "sock");
    fs::create_symlink(m_dir / "victim.txt", m_dir / "link");
    const struct {
        std::string path;
        const char* reason;
        int error;
    } cases[] = {
        {(m_dir / "victim.txt").string(), "", 0},
        {(m_dir / "link").string(), "", 0},
        {(m_dir / "folder").string(), "it is a folder", EISDIR},
        {(m_dir / "fifo").string(), "it is a FIFO", ENXIO},
        {(m_dir / "sock").string(), "it is a socket", ENXIO},
        {"/dev/null", "it is a device", ENODEV},
        {(m_dir / "missing.txt").string(), "it does not exist", ENOENT},
        {(m_dir / std::string(300, 'n')).string(), "its name is longer than the file system allows",
         ENAMETOOLONG},
        {"", "no file name", EINVAL},
    };
    for (const auto& c : cases) {
        const bool regular = *c.reason == '\0';
        FIO_INPUT_FILE input(c.path);
        EXPECT_EQ(input.open(), regular) << c.path;
        EXPECT_EQ(input.reason(), c.reason) << c.path;
        EXPECT_EQ(fio_input_refusal(c.path), c.reason) << c.path;
        std::string bytes = "stale";
        std::string why;
        EXPECT_EQ(fio_read_file(c.path, bytes, &why), regular) << c.path;
        EXPECT_EQ(bytes, regular ? "precious" : "") << c.path;
        EXPECT_EQ(why, c.reason) << c.path;
        errno = 0;
        FILE* file = osi_fopen(c.path.c_str(), "r");
        EXPECT_EQ(file != nullptr, regular) << c.path;
        if (file != nullptr)
            std::fclose(file);
        else
            EXPECT_EQ(errno, c.error) << c.path;
        KTL_ZIFSTREAM zipped;
        EXPECT_EQ(zipped.open(c.path), regular) << c.path;
    }
    // The stream reads and seeks the file it opened.
    FIO_INPUT_FILE input((m_dir / "victim.txt").string());
    ASSERT_TRUE(input.open());
    std::string word;
    input.stream().seekg(3);
    input.stream() >> word;
    EXPECT_EQ(word, "cious");
    EXPECT_TRUE(fs::is_fifo(m_dir / "fifo"));
}

// A file that may not be read or written by the user is refused as opening it in place would be: a
// read-only file is not replaced behind its mode.
TEST_F(CoreOutputFile, ReadOnlyAndUnreadableFilesAreRefusedToAnOrdinaryUser) {
    fs::permissions(m_dir, fs::perms::all);
    const fs::path read_only = m_dir / "read_only.txt";
    const fs::path unreadable = m_dir / "unreadable.txt";
    std::ofstream(read_only) << "kept";
    std::ofstream(unreadable) << "secret";
    fs::permissions(read_only, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(unreadable, fs::perms::none);
    EXPECT_TRUE(as_ordinary_user([&] {
        FIO_OUTPUT_FILE output(read_only.string());
        errno = 0;
        FILE* file = osi_fopen(read_only.c_str(), "w");
        const bool write_refused = file == nullptr && errno == EACCES;
        errno = 0;
        FILE* appended = osi_fopen(read_only.c_str(), "a");
        const bool append_refused = appended == nullptr && errno == EACCES;
        return !output.open() && output.reason() == "it is read-only" && write_refused && append_refused &&
               !FIO_FILE_SYSTEM::write_replacing(read_only.string(), "replaced") &&
               fio_input_refusal(unreadable.string()) == "it is not readable";
    }));
    EXPECT_EQ(read_file(read_only), "kept");
    EXPECT_EQ(fs::status(read_only).permissions(),
              fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}

// Appending writes the file itself: a writable file in a folder the user may not write is appended to,
// by the routine and by osi_fopen; replacing it, or appending to a file not there yet, needs the folder.
TEST_F(CoreOutputFile, AppendingNeedsOnlyAWritableFileNotItsFolder) {
    fs::permissions(m_dir, fs::perms::all);
    const fs::path folder = m_dir / "sealed";
    fs::create_directory(folder);
    const fs::path log = folder / "log.txt";
    std::ofstream(log) << "one";
    const auto read_write = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                            fs::perms::group_write | fs::perms::others_read | fs::perms::others_write;
    fs::permissions(log, read_write);
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    EXPECT_TRUE(as_ordinary_user([&] {
        FIO_OUTPUT_FILE appended(log.string(), true);
        const bool opened = appended.open();
        appended.stream() << " two";
        const bool committed = opened && appended.commit();
        FILE* file = osi_fopen(log.c_str(), "a");
        const bool reopened = file != nullptr && std::fputs(" three", file) >= 0 && osi_fclose(file) == 0;
        FIO_OUTPUT_FILE replaced(log.string());
        FIO_OUTPUT_FILE made((folder / "new.txt").string(), true);
        return committed && reopened && !replaced.open() &&
               replaced.reason() == "its folder is not writable" && !made.open() &&
               made.reason() == "its folder is not writable";
    }));
    fs::permissions(folder, fs::perms::owner_all);
    EXPECT_EQ(read_file(log), "one two three");
    EXPECT_EQ(FIO_FILE_SYSTEM::list(FIO_PATH(folder.string())), std::vector<std::string>{"log.txt"});
}

// A file replaced keeps its permission bits; a new file takes the process's default.
TEST_F(CoreOutputFile, AReplacedFileKeepsItsPermissionBits) {
    for (const fs::perms mode : {fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
                                 fs::perms::owner_all | fs::perms::group_read | fs::perms::others_exec}) {
        const fs::path target = m_dir / "victim.txt";
        fs::permissions(target, mode);
        ASSERT_TRUE(FIO_FILE_SYSTEM::write_replacing(target.string(), "replaced"));
        EXPECT_EQ(fs::status(target).permissions(), mode);
        EXPECT_EQ(read_file(target), "replaced");
    }
}

// What is written goes to the temporary as it is written, not into memory until the commit.
TEST_F(CoreOutputFile, TheTextStreamsToTheTemporaryAsItIsWritten) {
    FIO_OUTPUT_FILE output((m_dir / "big.txt").string());
    ASSERT_TRUE(output.open());
    const std::string block(1 << 20, 'x');
    for (int i = 0; i < 4; ++i)
        output.stream() << block;
    EXPECT_GE(fs::file_size(output.temporary_path()), 3U << 20);
    EXPECT_FALSE(fs::exists(m_dir / "big.txt"));
    ASSERT_TRUE(output.commit());
    EXPECT_EQ(fs::file_size(m_dir / "big.txt"), 4U << 20);
}

// Every writer over the routine discards a file it was destroyed writing: only the commit puts text in
// place. An append is cut back to what the file held; a file the append made goes again.
TEST_F(CoreOutputFile, AWriterDestroyedBeforeItsCommitLeavesTheTargetAsItWas) {
    const fs::path target = m_dir / "victim.txt";
    {
        KTL_ZOFSTREAM zipped;
        ASSERT_TRUE(zipped.open(target.string()));
        zipped << "half a file";
    }
    {
        FIO_OUTPUT_FILE appended(target.string(), true);
        ASSERT_TRUE(appended.open());
        appended.stream() << std::string(100000, 'a');
    }
    {
        FIO_OUTPUT_FILE appended((m_dir / "new.txt").string(), true);
        ASSERT_TRUE(appended.open());
        appended.stream() << "made";
    }
    EXPECT_EQ(read_file(target), "precious");
    EXPECT_EQ(names(), std::vector<std::string>{"victim.txt"});
    FIO_OUTPUT_FILE appended(target.string(), true);
    ASSERT_TRUE(appended.open());
    appended.stream() << " stone";
    ASSERT_TRUE(appended.commit());
    EXPECT_EQ(read_file(target), "precious stone");
    FILE* file = osi_fopen(target.c_str(), "a");
    ASSERT_NE(file, nullptr);
    std::fputs("s", file);
    EXPECT_EQ(osi_fclose(file), 0);
    EXPECT_EQ(read_file(target), "precious stones");
}

// A refusal keeps its cause: osi_fopen says in errno what the path is, and a mode that writes in place
// is refused.
TEST_F(CoreOutputFile, OsiFopenTellsWhyATargetWasRefused) {
    fs::create_directory(m_dir / "folder");
    ASSERT_EQ(::mkfifo((m_dir / "fifo").c_str(), 0666), 0);
    fs::create_symlink(m_dir / "victim.txt", m_dir / "link");
    const struct {
        std::string path;
        const char* mode;
        int error;
    } cases[] = {
        {(m_dir / "folder").string(), "w", EISDIR},      {(m_dir / "fifo").string(), "w", ENXIO},
        {(m_dir / "fifo").string(), "a", ENXIO},         {(m_dir / "link").string(), "w", ELOOP},
        {(m_dir / "link").string(), "a", ELOOP},         {(m_dir / "missing/x").string(), "w", ENOENT},
        {(m_dir / "victim.txt").string(), "r+", EINVAL},
    };
    for (const auto& c : cases) {
        errno = 0;
        EXPECT_EQ(osi_fopen(c.path.c_str(), c.mode), nullptr) << c.path << " " << c.mode;
        EXPECT_EQ(errno, c.error) << c.path << " " << c.mode;
    }
    EXPECT_EQ(read_file(m_dir / "victim.txt"), "precious");
}

// The message log is appended to with no link followed: a log that cannot be written is told once, by a
// warning naming it and why, and the link's target stays as it was.
TEST_F(CoreOutputFile, ARefusedMessageLogIsToldAndNoLinkIsFollowed) {
    MSG_REPORT* report = msg_get_default_report();
    const std::string kept = report->get_output_file();
    const auto warnings_about = [](const std::string& path, const std::string& reason) {
        int found = 0;
        for (const MSG_RECORD& record : msg_posted_messages())
            if (record.id == k_msg_output_refused &&
                record.text == "Cannot write file \"" + path + "\": " + reason)
                ++found;
        return found;
    };
    msg_clear_posted_messages();
    ASSERT_EQ(::mkfifo((m_dir / "fifo").c_str(), 0666), 0);
    report->set_output_file((m_dir / "fifo").string());
    EXPECT_EQ(warnings_about((m_dir / "fifo").string(), "it is a FIFO"), 1);
    MSG_I unwritten;
    unwritten.fill_args("unwritten");
    unwritten.post();
    EXPECT_EQ(warnings_about((m_dir / "fifo").string(), "it is a FIFO"), 1);

    const fs::path log = m_dir / "messages.txt";
    report->set_output_file(log.string());
    MSG_I first;
    first.fill_args("first");
    first.post();
    EXPECT_EQ(read_file(log), "Info (0): first\n");
    fs::remove(log);
    fs::create_symlink(m_dir / "victim.txt", log);
    for (const char* text : {"second", "third"}) {
        MSG_I message;
        message.fill_args(text);
        message.post();
    }
    EXPECT_EQ(read_file(m_dir / "victim.txt"), "precious");
    EXPECT_EQ(warnings_about(log.string(), "it is a link"), 1);
    report->set_output_file(kept);
    msg_clear_posted_messages();
}

}  // namespace core_osi_test
