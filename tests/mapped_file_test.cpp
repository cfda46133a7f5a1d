/*
 * Exercises MappedFile and UseFileBytes against files made in a temporary folder. Open takes a
 * flag (true for a read-only mapping, false for one whose writes reach the file), a path, and an
 * output pointer and size. It returns 1 on success and 0 on failure, clearing the outputs on
 * failure and optionally filling a reason string. Close, reopening and the destructor are each
 * checked to drop the mapping. UseFileBytes passes the mapped bytes to a callback and returns the
 * callback's value, or returns 0 without calling it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "formats/mapped_file.h"
#include "temp_folder_test.h"

namespace tintora {
namespace {

namespace fs = std::filesystem;

// Adds nothing to TempFolderTest; tree_.File and Path used below come from that fixture.
class MappedFileTest : public test::TempFolderTest {};

TEST_F(MappedFileTest, MapsTheWholeFileReadOnly)
{
    const std::string path = tree_.File("page.bin", "abcdefg");
    MappedFile file;
    uint8_t* data = nullptr;
    size_t size = 0;
    ASSERT_EQ(file.Open(true, path, data, size), 1);
    // Seven bytes were written, so a size of 7 shows the mapping covers the whole file.
    ASSERT_EQ(size, 7u);
    EXPECT_EQ(std::memcmp(data, "abcdefg", 7), 0);
    file.Close();
    // After Close both accessors report no mapping: null data and size 0.
    EXPECT_EQ(file.Data(), nullptr);
    EXPECT_EQ(file.Size(), 0u);
}

TEST_F(MappedFileTest, ReadWriteMappingChangesTheFile)
{
    const std::string path = tree_.File("page.bin", "abc");
    {
        MappedFile file;
        uint8_t* data = nullptr;
        size_t size = 0;
        ASSERT_EQ(file.Open(false, path, data, size), 1);
        // The file is read back only after this block ends, so the object has already been
        // destroyed and unmapped.
        data[1] = 'X';
    }  // the destructor unmaps
    EXPECT_EQ(test::ReadText(path), "aXc");
}

TEST_F(MappedFileTest, RefusesWhatCannotBeMapped)
{
    // An empty file is refused along with a missing path, a directory and a FIFO.
    const std::string empty = tree_.File("empty.bin", "");
    fs::create_directory(Path("folder"));
    const std::string fifo = Path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {empty, Path("missing"), Path("folder"), fifo}) {
        MappedFile file;
        // Non-null, non-zero starting values show that a failed Open overwrites the outputs with
        // nullptr and 0 rather than leaving them as they were.
        uint8_t* data = reinterpret_cast<uint8_t*>(1);
        size_t size = 99;
        EXPECT_EQ(file.Open(true, path, data, size), 0) << path;
        EXPECT_EQ(data, nullptr) << path;
        EXPECT_EQ(size, 0u) << path;
    }
}

// Opening again closes what was open, and a failed open leaves nothing mapped.
TEST_F(MappedFileTest, ReopeningReplacesTheMapping)
{
    const std::string a = tree_.File("a.bin", "first");
    const std::string b = tree_.File("b.bin", "second!");
    MappedFile file;
    uint8_t* data = nullptr;
    size_t size = 0;
    ASSERT_EQ(file.Open(true, a, data, size), 1);
    // Opening b on the same object replaces a's mapping, so data and size now describe b's seven
    // bytes.
    ASSERT_EQ(file.Open(true, b, data, size), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), "second!");
    // A failed reopen also drops b's mapping, which is why Data() is null afterwards.
    EXPECT_EQ(file.Open(true, Path("missing"), data, size), 0);
    EXPECT_EQ(file.Data(), nullptr);
}

// Every refusal names its cause, and the bytes reach UseFileBytes' caller
// only when there are some.
TEST_F(MappedFileTest, RefusalsSayWhyAndUseSeesOnlyWholeFiles)
{
    fs::create_directory(Path("folder"));
    const std::string fifo = Path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Each failing path is paired with the exact reason text; the directory and the FIFO share
    // "not a file".
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {
        {tree_.File("empty.bin", ""), "empty"},
        {Path("missing"), "cannot open"},
        {Path("folder"), "not a file"},
        {fifo, "not a file"},
    };
    for (const auto& c : cases) {
        MappedFile file;
        uint8_t* data = nullptr;
        size_t size = 0;
        std::string reason;
        EXPECT_EQ(file.Open(true, c.path, data, size, &reason), 0) << c.path;
        EXPECT_EQ(reason, c.reason) << c.path;
        bool used = false;
        reason.clear();
        // For these paths UseFileBytes returns 0, never runs the callback, and reports the same
        // reason Open gave.
        EXPECT_EQ(UseFileBytes(
                      c.path,
                      [&](const uint8_t*, size_t) {
                          used = true;
                          return 1;
                      },
                      &reason),
                  0);
        EXPECT_FALSE(used) << c.path;
        EXPECT_EQ(reason, c.reason) << c.path;
    }
    const std::string page = tree_.File("page.bin", "abc");
    std::string seen;
    // On success the callback sees the file's bytes and length, and its own return value, 7 here,
    // is what UseFileBytes returns.
    EXPECT_EQ(UseFileBytes(page,
                           [&](const uint8_t* data, size_t size) {
                               seen.assign(reinterpret_cast<const char*>(data), size);
                               return 7;
                           }),
              7);
    EXPECT_EQ(seen, "abc");
}

}  // namespace
}  // namespace tintora
