/*
 * Checks BatchLog against a temporary folder by reading back the exact bytes of the log file. It
 * covers how repeated paths are dropped, what clearing and showing the log do, how a write that
 * fails is handled, and the UTF-8 to UTF-16LE conversion the log writes with. Each fixture test
 * points the log at a file in a subfolder that the test does not create first.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "batch/batch_log.h"
#include "temp_folder_test.h"

namespace tintora {
namespace {

namespace fs = std::filesystem;

class BatchLogTest : public test::TempFolderTest {
protected:
    // The first test never creates "sub", so logging there has to succeed without the test making
    // the folder.
    void SetUp() override { log_.SetPath(Path("sub/Tintora_log.txt")); }

    std::string Contents() const { return test::ReadText(log_.Path()); }

    BatchLog log_;
};

TEST_F(BatchLogTest, OneUtf16LinePerFailedFile)
{
    log_.ClearLog();
    EXPECT_TRUE(log_.LogFailure("/in/页1.jpg", kReadFailed));
    // A repeat is judged against the last logged path, ignoring case. A refused line returns false
    // and is not counted, and an empty path is refused the same way.
    EXPECT_FALSE(log_.LogFailure("/IN/页1.JPG", kWriteFailed));  // the same file, ignoring case
    EXPECT_FALSE(log_.LogFailure("", kWriteFailed));
    EXPECT_TRUE(log_.LogFailure("/out/a.png", kWriteFailed));
    // Only back-to-back repeats are dropped, so the count of 3 equals the lines actually written.
    EXPECT_TRUE(log_.LogFailure("/in/页1.jpg", kNotJfif));  // not the last one any more
    EXPECT_EQ(log_.Count(), 3);

    // One mark, then each line as path, TAB, message, CR LF in UTF-16LE, in the order the lines
    // were logged.
    const std::string expected = std::string("\xFF\xFE") + Utf8ToUtf16Le("/in/页1.jpg\t读取失败\r\n") +
                                 Utf8ToUtf16Le("/out/a.png\t写入失败\r\n") +
                                 Utf8ToUtf16Le("/in/页1.jpg\t不是JFIF格式的JPEG文件\r\n");
    EXPECT_EQ(Contents(), expected);
}

TEST_F(BatchLogTest, ClearLogStartsAFreshFile)
{
    fs::create_directories(Path("sub"));
    std::ofstream(log_.Path()) << "old text from another program";
    // ClearLog removes the file rather than emptying it, and resets the count.
    log_.ClearLog();
    EXPECT_FALSE(fs::exists(log_.Path()));
    EXPECT_EQ(log_.Count(), 0);

    std::vector<std::string> opened, messages;
    auto open = [&](const std::string& p) { opened.push_back(p); };
    auto message = [&](const std::string& t) { messages.push_back(t); };
    // With no file, ShowLog returns false and passes a message to the message callback instead of
    // calling open.
    EXPECT_FALSE(log_.ShowLog(open, message));
    EXPECT_EQ(messages, std::vector<std::string>{"抱歉，目前没有日志可看。"});

    ASSERT_TRUE(log_.LogFailure("/x.bmp", kConvertFailed));
    EXPECT_EQ(Contents(), std::string("\xFF\xFE") + Utf8ToUtf16Le("/x.bmp\t转换失败\r\n"));
    EXPECT_TRUE(log_.ShowLog(open, message));
    // Once a line exists, ShowLog hands the log's own path to the open callback.
    EXPECT_EQ(opened, std::vector<std::string>{log_.Path()});
    // After clearing, the same path may be logged again.
    log_.ClearLog();
    EXPECT_TRUE(log_.LogFailure("/x.bmp", kConvertFailed));
    EXPECT_EQ(log_.Count(), 1);
}

TEST_F(BatchLogTest, AnUnwritableLogLosesOnlyTheLine)
{
    fs::create_directories(Path("blocked"));
    // A folder at the log path makes every write fail.
    log_.SetPath(Path("blocked"));  // a folder where the file should be
    log_.ClearLog();
    EXPECT_FALSE(log_.LogFailure("/a.jpg", kReadFailed));
    EXPECT_EQ(log_.Count(), 0);
    log_.SetPath(Path("ok.txt"));
    // The failed write was not remembered as the last path, so the same path is accepted once the
    // log points at a writable file.
    EXPECT_TRUE(log_.LogFailure("/a.jpg", kReadFailed));  // the failed line did not count as last
}

TEST(BatchLogText, Utf16Conversion)
{
    const struct {
        std::string in;
        std::vector<uint16_t> units;
    } cases[] = {
        {"A", {0x41}},
        {"页", {0x9875}},
        {"\xF0\x9F\x98\x80", {0xD83D, 0xDE00}},
        {"\xFF"
         "a",
         {0xFFFD, 0x61}},                // a stray byte
        {"\xE9\xA1", {0xFFFD}},          // a sequence cut short
        {"\xC0\xAF", {0xFFFD, 0xFFFD}},  // overlong
        {"\xED\xA0\x80", {0xFFFD}},      // an encoded surrogate
    };
    for (const auto& c : cases) {
        const std::string out = Utf8ToUtf16Le(c.in);
        std::vector<uint16_t> units;
        // Reads the output back as little-endian unit pairs. Bad input becomes U+FFFD: an overlong
        // pair gives one per byte, while a cut-short sequence gives only one. A four-byte sequence
        // becomes a surrogate pair.
        for (size_t i = 0; i + 1 < out.size(); i += 2)
            units.push_back(
                static_cast<uint16_t>(static_cast<uint8_t>(out[i]) | (static_cast<uint8_t>(out[i + 1]) << 8)));
        EXPECT_EQ(units, c.units) << c.in;
    }
}

}  // namespace
}  // namespace tintora
