#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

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
    // A folder in the way: the rename fails and the temporary goes.
    fs::create_directories(m_dir / "folder" / "inside");
    FILE* f = osi_fopen((m_dir / "folder").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("x", f);
    EXPECT_EQ(osi_fclose(f), EOF);
    EXPECT_TRUE(fs::is_directory(m_dir / "folder" / "inside"));
    EXPECT_EQ(entries(), 1U);
    EXPECT_EQ(osi_fclose(nullptr), EOF);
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
