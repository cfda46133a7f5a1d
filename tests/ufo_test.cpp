/*
 * Checks that a JPEG whose first ten bytes are zeroed reads the same as the intact file, both
 * through LoadImageFile and through DecodeUfoBuffer. It also checks that short, foreign, missing
 * or folder inputs fail without touching the caller's page or grey flag. The fixture writes the
 * JPEG with the library's own writer and keeps both byte versions for the test to use.
 */
#include "formats/ufo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "file_bytes.h"
#include "formats/format_registry.h"
#include "formats/jpeg.h"
#include "temp_folder_test.h"
#include "test_pages.h"

using namespace tintora;
using namespace tintora::test;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

class Ufo : public test::TempFolderTest {
protected:
    // A JFIF file written by our own writer, and the same with its first ten bytes zeroed.
    void MakePage(int grey)
    {
        // The same random seed is used each time, so both grey settings encode the same picture.
        ASSERT_EQ(WriteJpegFile(Path("page.jpg"), Random(29, 17, 5), 80, grey, 300), 1);
        jfif_ = ReadBytes(Path("page.jpg"));
        ufo_ = jfif_;
        // Only the first ten bytes are zeroed; the rest of the JPEG body stays whole.
        std::fill(ufo_.begin(), ufo_.begin() + 10, 0);
        WriteBytes(Path("page.ufo"), ufo_);
    }

    Bytes jfif_;
    Bytes ufo_;
};

}  // namespace

TEST_F(Ufo, ZeroedStartReadsLikeTheOriginal)
{
    for (int grey : {0, 1}) {
        SCOPED_TRACE(grey);
        MakePage(grey);
        CDibImage expected;
        int expectedGrey = -1;
        // The intact JFIF bytes, decoded by the JPEG decoder, are the reference for both
        // zeroed-start reads.
        ASSERT_EQ(DecodeJpegBuffer(jfif_.data(), jfif_.size(), expected, expectedGrey), 1);

        CDibImage fromFile, fromBuffer;
        int fileGrey = -1, bufferGrey = -1;
        ASSERT_EQ(LoadImageFile(Path("page.ufo"), fromFile, fileGrey), 1);
        ASSERT_EQ(DecodeUfoBuffer(ufo_.data(), ufo_.size(), fromBuffer, bufferGrey), 1);
        EXPECT_TRUE(SameBlock(fromFile, expected));
        EXPECT_TRUE(SameBlock(fromBuffer, expected));
        EXPECT_EQ(fileGrey, grey);
        EXPECT_EQ(bufferGrey, grey);
        // The caller's bytes are not touched.
        EXPECT_EQ(ufo_[0], 0);
    }
}

TEST_F(Ufo, ShortOrForeignFilesFail)
{
    MakePage(0);
    Bytes notJpeg(4000, 0x33);
    struct Case {
        const char* name;
        Bytes bytes;
    };
    const Case cases[] = {
        {"ten bytes", Bytes(ufo_.begin(), ufo_.begin() + 10)},
        {"eleven bytes", Bytes(ufo_.begin(), ufo_.begin() + 11)},
        {"not a JPEG body", notJpeg},
    };
    // Ten or eleven bytes of the zeroed start, or 4000 repeated 0x33 bytes, must each fail both
    // from a file and from a buffer.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(Path("bad.ufo"), c.bytes);
        // Starting from a marked random page and grey 5 shows whether a failed read wrote
        // anything.
        CDibImage page = MarkedRandom(3, 3, 1);
        const CDibImage before = page;
        int grey = 5;
        EXPECT_EQ(LoadImageFile(Path("bad.ufo"), page, grey), 0);
        EXPECT_EQ(DecodeUfoBuffer(c.bytes.data(), c.bytes.size(), page, grey), 0);
        EXPECT_TRUE(SameBlock(page, before));
        EXPECT_EQ(grey, 5);
    }
    CDibImage page;
    int grey = 0;
    EXPECT_EQ(LoadImageFile(Path("missing.ufo"), page, grey), 0);
    EXPECT_EQ(LoadImageFile(tree_.Root(), page, grey), 0);  // a folder
}
