/*
 * Checks how mervan_ofstream and mervan_ifstream open, publish and close, using real files in a
 * folder made for each test. Written text reaches the target at publish or close, not at flush, so
 * a stream destroyed while open leaves the target as it was. The tests also cover targets that
 * must be refused: a symbolic link for output, a FIFO for input, and paths that do not exist.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "asm_util.h"

namespace asm_streams_test {

class AsmStreams : public ::testing::Test {
  protected:
    void SetUp() override {
        // The test name keeps the tests of one run apart. The seed can repeat between runs, so a
        // folder left by a run that stopped before TearDown is removed first.
        m_dir = std::filesystem::temp_directory_path() /
                ("asm_streams_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }
    std::filesystem::path m_dir;
};

TEST_F(AsmStreams, AnOpenStreamStaysOnItsFileAndAFailedOpenSetsTheFailBit) {
    const std::string first = (m_dir / "first.txt").string();
    const std::string second = (m_dir / "second.txt").string();
    mervan_ofstream out;
    out.open(first);
    ASSERT_TRUE(out.is_open());
    EXPECT_TRUE(out.good());
    out.open(second);  // nothing: the stream is open
    out << "one";
    // The close puts "one" into the file, which the input stream below depends on.
    out.close();
    EXPECT_FALSE(std::filesystem::exists(second));

    mervan_ifstream in;
    in.open(first);
    ASSERT_TRUE(in.is_open());
    std::string word;
    in >> word;
    EXPECT_EQ(word, "one");

    mervan_ifstream missing;
    missing.open((m_dir / "none.txt").string());
    EXPECT_FALSE(missing.is_open());
    EXPECT_TRUE(missing.fail());
    mervan_ofstream nowhere;
    // The folder "no" was never made, and the open fails instead of creating it.
    nowhere.open((m_dir / "no" / "folder.txt").string());
    EXPECT_TRUE(nowhere.fail());
}

TEST_F(AsmStreams, AnOutputStreamNeverWritesThroughALink) {
    const std::string victim = (m_dir / "victim.txt").string();
    {
        // The inner block closes this stream, so "kept" is on disk before the link is tried.
        std::ofstream keep(victim);
        keep << "kept";
    }
    const std::string link = (m_dir / "dump.asmre").string();
    std::filesystem::create_symlink(victim, link);
    // Through a link, a plain open would empty victim.txt and an appending one would add to it, so
    // both modes are tried.
    for (const std::ios_base::openmode mode : {std::ios_base::out, std::ios_base::out | std::ios_base::app}) {
        mervan_ofstream out;
        out.open(link, mode);
        EXPECT_FALSE(out.is_open()) << mode;
        EXPECT_TRUE(out.fail()) << mode;
        // The fail bit is set, so this write is dropped.
        out << "dump";
    }
    std::ifstream in(victim);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "kept");
    // The link must also not have been replaced by a regular file.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
}

TEST_F(AsmStreams, ARelativePathOpensInTheCurrentFolder) {
    const auto here = std::filesystem::current_path();
    std::filesystem::current_path(m_dir);
    mervan_ofstream out;
    // There is no folder "sub", so the system would not find this path as written; the open works
    // only if "sub/.." is folded away first.
    out.open("./sub/../rel.txt", std::ios_base::out);
    // The result is kept and checked later, so that the current folder, which belongs to the whole
    // process, is restored first. The close comes before that too, while the relative path still
    // leads to m_dir.
    const bool opened = out.is_open();
    out << "x";
    out.close();
    std::filesystem::current_path(here);
    EXPECT_TRUE(opened);
    EXPECT_TRUE(std::filesystem::exists(m_dir / "rel.txt"));
}

// Reads the whole file with its line ends unchanged. A file that cannot be opened gives an empty
// string.
std::string text_of(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A stream destroyed before its close (an exception on the way) leaves the target as it was; the input
// stream never waits on a FIFO.
TEST_F(AsmStreams, AStreamDestroyedOpenLeavesTheTargetAndAFifoIsNeverWaitedOn) {
    const std::filesystem::path target = m_dir / "dump.asmre";
    std::ofstream(target) << "before";
    {
        mervan_ofstream out;
        out.open(target.string());
        ASSERT_TRUE(out.is_open());
        out << "half a dump";
        // Even flushed text must not show in the target.
        out.flush();
    }
    EXPECT_EQ(text_of(target), "before");
    // One entry means that the target stands alone and no working file is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir), {}), 1);
    const std::filesystem::path fifo = m_dir / "options.fifo";
    // Nothing ever opens this FIFO for writing, so a plain blocking open for reading would hang
    // the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    mervan_ifstream in;
    in.open(fifo.string());
    EXPECT_FALSE(in.is_open());
    EXPECT_TRUE(in.fail());
}

// Each publish puts what was written since the last one after it in the file: the file is appended to,
// never read back and rewritten, so what stands in the file stays (here a line added between dumps). Text
// written after the last publish and not closed is not kept.
TEST_F(AsmStreams, APublishAppendsToWhatTheFileHolds) {
    const std::filesystem::path target = m_dir / "dump.asmre";
    std::ofstream(target) << "an older run's dump\n";
    mervan_ofstream out;
    out.open(target.string());
    out << "first dump\n";
    // The stream was opened without the append mode, so its first publish replaces the older dump;
    // later ones add to the file.
    ASSERT_TRUE(out.publish());
    EXPECT_EQ(text_of(target), "first dump\n");
    std::ofstream(target, std::ios::app) << "between\n";
    out << "second dump\n";
    ASSERT_TRUE(out.publish());
    EXPECT_EQ(text_of(target), "first dump\nbetween\nsecond dump\n");
    {
        mervan_ofstream later;
        later.open(target.string(), std::ios_base::out | std::ios_base::app);
        // Destroyed without a publish or close, so this text is lost and what the other stream
        // published stays.
        later << "an unfinished dump";
    }
    EXPECT_EQ(text_of(target), "first dump\nbetween\nsecond dump\n");
    out << "third dump\n";
    // A close publishes the text still waiting and, like publish, reports success.
    ASSERT_TRUE(out.close());
    EXPECT_EQ(text_of(target), "first dump\nbetween\nsecond dump\nthird dump\n");
}

}  // namespace asm_streams_test
