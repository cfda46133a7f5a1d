/*
 * Checks the byte-order helpers at compile time and at run time. Each reader gets bytes with their
 * top bit set, so sign extension or swapped halves would show. The readers are tried on uint8_t,
 * char and std::byte buffers, and each writer is checked by reading its value back and by the
 * guard bytes around it staying untouched.
 */
#include "util/byte_order.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace tintora {
namespace {

// Bytes with the top bit set: a char buffer must not sign-extend them.
constexpr uint8_t kBytes[4] = {0xF1, 0x82, 0x03, 0xA4};

// These are static_asserts, so each reader must also work in a constant expression or the file
// does not compile.
static_assert(ReadLe16(kBytes) == 0x82F1);
static_assert(ReadLe32(kBytes) == 0xA40382F1u);
static_assert(ReadBe16(kBytes) == 0xF182);
static_assert(ReadBe32(kBytes) == 0xF18203A4u);

// Eight bytes whose halves differ, each with its top bit set: a swapped or
// sign-extended half shows.
constexpr uint8_t kLong[8] = {0x81, 0x02, 0x93, 0x04, 0xA5, 0x06, 0xB7, 0x08};
static_assert(ReadLe64(kLong) == 0x08B706A5'04930281u);
static_assert(ReadBe64(kLong) == 0x81029304'A506B708u);

TEST(ByteOrder, ReadsEveryOneByteType)
{
    const std::string text("\xF1\x82\x03\xA4", 4);
    // Little-endian puts the lowest address in the low byte: F1 82 reads as 0x82F1, while
    // big-endian reads the same bytes as 0xF182.
    EXPECT_EQ(ReadLe16(text.data()), 0x82F1);
    EXPECT_EQ(ReadLe32(text.data()), 0xA40382F1u);
    EXPECT_EQ(ReadBe16(text.data()), 0xF182);
    EXPECT_EQ(ReadBe32(text.data()), 0xF18203A4u);
    const std::byte bytes[4] = {std::byte{0xF1}, std::byte{0x82}, std::byte{0x03}, std::byte{0xA4}};
    EXPECT_EQ(ReadLe32(bytes), 0xA40382F1u);
    EXPECT_EQ(ReadBe32(bytes), 0xF18203A4u);
    const std::string eight("\x81\x02\x93\x04\xA5\x06\xB7\x08", 8);
    EXPECT_EQ(ReadLe64(eight.data()), 0x08B706A5'04930281u);
    EXPECT_EQ(ReadBe64(eight.data()), 0x81029304'A506B708u);
}

TEST(ByteOrder, WritesWhatItReadsAndTouchesNothingElse)
{
    struct Case {
        const char* name;
        uint32_t value;
        int size;
        void (*write)(uint8_t*, uint32_t);
        uint32_t (*read)(const uint8_t*);
        uint8_t first;  // the byte written at the lowest address
    };
    // Capture-less lambdas convert to the plain function pointers in Case; the 16-bit ones narrow
    // on write and widen on read so all four share one signature.
    const Case cases[] = {
        {"LE16", 0xBEEF, 2, [](uint8_t* p, uint32_t v) { WriteLe16(p, static_cast<uint16_t>(v)); },
         [](const uint8_t* p) -> uint32_t { return ReadLe16(p); }, 0xEF},
        {"BE16", 0xBEEF, 2, [](uint8_t* p, uint32_t v) { WriteBe16(p, static_cast<uint16_t>(v)); },
         [](const uint8_t* p) -> uint32_t { return ReadBe16(p); }, 0xBE},
        {"LE32", 0xDEADBEEF, 4, [](uint8_t* p, uint32_t v) { WriteLe32(p, v); },
         [](const uint8_t* p) { return ReadLe32(p); }, 0xEF},
        {"BE32", 0xDEADBEEF, 4, [](uint8_t* p, uint32_t v) { WriteBe32(p, v); },
         [](const uint8_t* p) { return ReadBe32(p); }, 0xDE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Writing at buffer + 1 leaves guards on both sides: LE32 fills indexes 1 to 4, so indexes
        // 0 and 5 must still be 0x55.
        uint8_t buffer[8] = {0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55};
        c.write(buffer + 1, c.value);
        EXPECT_EQ(c.read(buffer + 1), c.value);
        EXPECT_EQ(buffer[1], c.first);
        EXPECT_EQ(buffer[0], 0x55);
        EXPECT_EQ(buffer[1 + c.size], 0x55);
    }
    char text[4] = {};
    // Big-endian order writes 89 50 4E 47, which compares equal to the text "\x89PNG".
    WriteBe32(text, 0x89504E47u);
    EXPECT_EQ(std::string(text, 4), "\x89PNG");
}

}  // namespace
}  // namespace tintora
