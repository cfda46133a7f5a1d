/*
 * Reads the batch log back for checks: it expects the UTF-16LE byte-order mark, joins each
 * little-endian byte pair into a code unit, re-encodes the units as UTF-8, and splits lines on LF
 * while dropping CR.
 */
#pragma once

// The batch log read back as UTF-8 lines "path<TAB>message".

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "file_bytes.h"

namespace tintora::test {

inline std::vector<std::string> LogLines(const std::string& path)
{
    // An empty read gives no lines and skips the mark check.
    const std::string bytes = ReadText(path);
    if (bytes.empty())
        return {};
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    std::u16string text;
    // Units start after the two mark bytes. The i + 1 bound stops before an odd trailing byte,
    // which is ignored; FF FE 41 00 gives the single unit 0x0041.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
        text += static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8));
    std::vector<std::string> lines;
    std::string line;
    for (char16_t c : text) {
        if (c == u'\r')
            continue;
        if (c == u'\n') {
            lines.push_back(line);
            line.clear();
            continue;
        }
        // Enough UTF-8 for the texts used here (no surrogates).
        if (c < 0x80) {
            line += static_cast<char>(c);
        } else if (c < 0x800) {
            // Two-byte form for U+0080..U+07FF; for example, 0xE9 becomes C3 A9.
            line += static_cast<char>(0xC0 | (c >> 6));
            line += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            line += static_cast<char>(0xE0 | (c >> 12));
            line += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            line += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    // Every line must end in LF, so text left here means the final line lacked its terminator, and
    // that text is not returned.
    EXPECT_TRUE(line.empty()) << "last line without CR LF";
    return lines;
}

}  // namespace tintora::test
