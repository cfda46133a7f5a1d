#pragma once

// A small INI ("private profile") reader and writer that edits a file in
// place: changing one key or section keeps every other section, key, comment,
// blank line and line ending where it was.
//
// Rules, chosen to read files the way the Windows profile service does:
// - Text is UTF-8; leading UTF-8 byte-order marks are accepted and not
//   written back. Lines end in LF or CRLF; new lines take the ending of the
//   file's first line (LF for a new file).
// - A section starts at a line whose first non-blank character is "[" and
//   that holds a "]"; its name is the text between the "[" and the last "]",
//   trimmed. Lines before the first section belong to no section.
// - A key line is "key = value": the key is the text before the first "=",
//   the value the text after it, both trimmed of blanks (space, tab, CR, LF,
//   VT, FF). Lines starting with ";" or "#" are comments; other lines without
//   "=" are kept but hold no key.
// - Section and key names compare case-insensitively with ASCII case folding
//   only (bytes above 127 compare exactly); that matches the Windows service
//   for every name made of ASCII letters.
// - When a name occurs twice, the first occurrence is read and written;
//   DeleteSection removes every section of that name.
// - Files over kMaxIniBytes are refused rather than read.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/ascii_case.h"

namespace tintora {

inline constexpr size_t kMaxIniBytes = size_t{16} << 20;

class IniFile {
public:
    // Reads `path`; a file that does not exist gives an empty document. False
    // (document emptied) when the file cannot be read or is too large.
    bool Load(const std::string& path, std::string* reason = nullptr);
    // The same from bytes in memory; false only when over kMaxIniBytes.
    bool Parse(std::string_view bytes, std::string* reason = nullptr);
    // Writes the document through a temporary file renamed over `path`.
    // Refuses a result over kMaxIniBytes, so the file always loads again.
    bool Save(const std::string& path, std::string* reason = nullptr) const;
    std::string Serialize() const;

    // Section names in file order, each name once (first spelling), empty
    // names left out.
    std::vector<std::string> SectionNames() const;
    bool HasSection(std::string_view section) const;
    // Key names and values of the first section of that name, in file order.
    std::vector<std::pair<std::string, std::string>> Keys(std::string_view section) const;

    std::optional<std::string> Get(std::string_view section, std::string_view key) const;
    std::string GetString(std::string_view section, std::string_view key, std::string_view fallback) const;
    // Like GetPrivateProfileInt: an absent or empty value gives `fallback`;
    // otherwise the leading decimal integer (optional sign, clamped to the int
    // range), 0 when the value does not start with one.
    int GetInt(std::string_view section, std::string_view key, int fallback) const;

    // Replaces the value of an existing key in place, or appends the key
    // after the section's last key, or appends a new section at the end.
    // Names and value are trimmed. False, with nothing changed, for a name or
    // value that the file could not hold (see SectionNameProblem/KeyNameProblem,
    // or a value with a line break).
    bool Set(std::string_view section, std::string_view key, std::string_view value);
    // True when a key was removed.
    bool DeleteKey(std::string_view section, std::string_view key);
    // True when a section was removed (with all its lines).
    bool DeleteSection(std::string_view section);

    // Why a name cannot be written as a section or key name (trimmed), or
    // nullptr when it can.
    static const char* SectionNameProblem(std::string_view section);
    static const char* KeyNameProblem(std::string_view key);

private:
    enum class Kind { Other, Section, Key };
    struct Line {
        std::string raw;       // without the line ending
        const char* eol = "";  // "\n", "\r\n" or "" for a last line without one
        Kind kind = Kind::Other;
        std::string name;   // section or key name, trimmed
        std::string value;  // key value, trimmed
    };

    // Index of the header of the first section named `section`, or npos.
    size_t FindSection(std::string_view section) const;
    // End (exclusive) of the section whose header is at `header`.
    size_t SectionEnd(size_t header) const;
    size_t FindKey(size_t header, std::string_view key) const;

    std::vector<Line> lines_;
    const char* eol_ = "\n";  // ending of new lines
};

// Shared helpers for profile text.
std::string_view TrimBlanks(std::string_view text);
// The leading decimal integer of `text` after blanks, like atoi but clamped
// to the int range; 0 when there is none.
int LeadingInt(std::string_view text);

}  // namespace tintora
