/*
 * Tells archive kinds from leading bytes, judges and rewrites entry names, and builds and splits
 * page names. DetectArchiveFile reads the head of a regular file into DetectArchiveKind, and
 * SplitArchivePageName walks a name's leading components on disk and asks DetectArchiveFile about
 * the first regular file. InnerNameFlags, SanitiseInnerName and IsHiddenInnerPath share one
 * component walk in which '/' and '\' both separate and the text's end closes the last component;
 * the first two also share Utf8SequenceAt. IsPageInnerPath combines the hidden check and
 * InnerExtension with IsImageExtension. The only shared state is the pattern string
 * ArchivePatterns builds once.
 */
#include "archive/archive_names.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "formats/format_registry.h"
#include "formats/mapped_file.h"
#include "util/ascii_case.h"

namespace tintora {

namespace {

bool Starts(const uint8_t* d, size_t size, const char* magic, size_t n)
{
    // False when fewer than n bytes are available, so short heads are never read past their size.
    return size >= n && std::memcmp(d, magic, n) == 0;
}

// An octal field of a tar header: optional blanks, digits, then blanks or NULs.
bool ReadTarOctal(const uint8_t* field, size_t n, uint64_t* value)
{
    size_t i = 0;
    while (i < n && field[i] == ' ')
        ++i;
    uint64_t v = 0;
    size_t digits = 0;
    // Digits must be followed only by blanks or NULs: "  0001750\0" gives 1000, "12x" fails, and a
    // field with no digits fails.
    for (; i < n && field[i] >= '0' && field[i] <= '7'; ++i, ++digits)
        v = v * 8 + uint64_t(field[i] - '0');
    for (; i < n; ++i)
        if (field[i] != ' ' && field[i] != 0)
            return false;
    *value = v;
    return digits > 0;
}

// A v7 tar header has no magic: its checksum (bytes summed with the checksum
// field as blanks, unsigned or, from old tools, signed) and a name decide.
bool IsTarHeader(const uint8_t* h)
{
    // A NUL first name byte is an end-of-archive block or no header at all. The caller must supply
    // 512 bytes; DetectArchiveKind checks this.
    if (h[0] == 0)
        return false;
    uint64_t stored = 0;
    if (!ReadTarOctal(h + 148, 8, &stored))
        return false;
    uint64_t unsignedSum = 0;
    int64_t signedSum = 0;
    for (size_t i = 0; i < 512; ++i) {
        // The checksum field counts as eight blanks whatever it holds; the signed sum matches
        // tools that added bytes as signed char.
        const uint8_t b = (i >= 148 && i < 156) ? uint8_t(' ') : h[i];
        unsignedSum += b;
        signedSum += static_cast<int8_t>(b);
    }
    return stored == unsignedSum || int64_t(stored) == signedSum;
}

bool IsSep(char c)
{
    return c == '/' || c == '\\';
}

// Length of the well-formed UTF-8 sequence at text[i], 0 when there is none.
size_t Utf8SequenceAt(std::string_view text, size_t i)
{
    const auto b = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
    // Requires i < text.size().
    const uint8_t c = b(i);
    if (c < 0x80)
        return 1;
    size_t len;
    uint8_t lo = 0x80;
    uint8_t hi = 0xBF;
    // Lead bytes C0 and C1 are excluded because they could only start overlong two-byte forms; E0
    // 80 80 fails on its second byte being below A0, and ED A0 80, a surrogate, on its being above
    // 9F.
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        if (c == 0xE0)
            lo = 0xA0;  // overlong
        else if (c == 0xED)
            hi = 0x9F;  // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        if (c == 0xF0)
            lo = 0x90;  // overlong
        else if (c == 0xF4)
            hi = 0x8F;  // above U+10FFFF
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is invalid.
    if (i + len > text.size())
        return 0;
    if (b(i + 1) < lo || b(i + 1) > hi)
        return 0;
    for (size_t k = 2; k < len; ++k)
        if (b(i + k) < 0x80 || b(i + k) > 0xBF)
            return 0;
    return len;
}

bool IsControl(uint8_t c)
{
    return c < 0x20 || c == 0x7F;
}

// One byte as three characters in uppercase hex: 0x1F becomes "%1F".
void AppendEscaped(std::string& out, uint8_t c)
{
    static const char kHex[] = "0123456789ABCDEF";
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 15];
}

// A PDF book reads like an archive of its pages.
constexpr std::string_view kArchiveExtensions[] = {".cbz", ".zip", ".cbr", ".rar", ".cb7",
                                                   ".7z",  ".cbt", ".tar", ".pdf"};

}  // namespace

const char* ArchiveKindName(ArchiveKind kind)
{
    // None and any value outside the enum fall through to "none".
    switch (kind) {
    case ArchiveKind::Zip: return "zip";
    case ArchiveKind::Rar4: return "rar4";
    case ArchiveKind::Rar5: return "rar5";
    case ArchiveKind::SevenZip: return "7z";
    case ArchiveKind::Tar: return "tar";
    case ArchiveKind::Pdf: return "pdf";
    case ArchiveKind::None: break;
    }
    return "none";
}

ArchiveKind DetectArchiveKind(const uint8_t* d, size_t size)
{
    if (!d)
        return ArchiveKind::None;
    // A local header, an empty archive's end record, or the spanning marker
    // some writers put before the first local header.
    if (Starts(d, size, "PK\x03\x04", 4) || Starts(d, size, "PK\x05\x06", 4) ||
        Starts(d, size, "PK\x07\x08PK\x03\x04", 8))
        return ArchiveKind::Zip;
    // The seventh byte, 0x00 here and 0x01 for RAR 5, keeps the two RAR signatures apart.
    if (Starts(d, size, "Rar!\x1a\x07\x00", 7))
        return ArchiveKind::Rar4;
    if (Starts(d, size, "Rar!\x1a\x07\x01\x00", 8))
        return ArchiveKind::Rar5;
    if (Starts(d, size, "7z\xbc\xaf\x27\x1c", 6))
        return ArchiveKind::SevenZip;
    if (Starts(d, size, "%PDF-", 5))
        return ArchiveKind::Pdf;
    // Tar comes after every signature at offset 0 and needs a full header either way: "ustar" at
    // offset 257, or a v7 checksum that adds up.
    if (size >= 512 && (std::memcmp(d + 257, "ustar", 5) == 0 || IsTarHeader(d)))
        return ArchiveKind::Tar;
    // PDF readers accept a header after some leading bytes (mail and web
    // tools leave some); the bytes looked at are few enough to be sure.
    if (size >= 5 && memmem(d, size, "%PDF-", 5))
        return ArchiveKind::Pdf;
    return ArchiveKind::None;
}

ArchiveKind DetectArchiveFile(const std::string& path)
{
    // O_NONBLOCK keeps opening a FIFO or device from blocking before fstat rejects anything that
    // is not a regular file.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return ArchiveKind::None;
    struct stat st {};
    ArchiveKind kind = ArchiveKind::None;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        uint8_t head[kArchiveSniffBytes];
        const size_t n = ReadUpTo(fd, head, sizeof head);
        // A file shorter than the sniff size passes only its bytes, which rules out tar.
        kind = DetectArchiveKind(head, n);
    }
    close(fd);
    return kind;
}

const std::string& ArchivePatterns()
{
    // Built once, on the first call, by joining "*" plus each extension with ';'.
    static const std::string patterns = [] {
        std::string p;
        for (std::string_view ext : kArchiveExtensions) {
            if (!p.empty())
                p += ';';
            p += '*';
            p += ext;
        }
        return p;
    }();
    return patterns;
}

bool IsArchiveExtension(std::string_view ext)
{
    for (std::string_view known : kArchiveExtensions)
        if (EqualsIgnoringAsciiCase(ext, known))
            return true;
    return false;
}

bool IsValidUtf8(std::string_view text)
{
    // The empty string is valid.
    for (size_t i = 0; i < text.size();) {
        const size_t n = Utf8SequenceAt(text, i);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

unsigned InnerNameFlags(std::string_view name)
{
    unsigned flags = 0;
    if (!IsValidUtf8(name))
        flags |= kNameNotUtf8;
    // An empty name is only unusual; a leading separator makes it absolute.
    if (name.empty() || IsSep(name[0]))
        flags |= name.empty() ? kNameUnusual : kNameAbsolute;
    size_t start = 0;
    // A component ends at each separator; the text's end closes the last one,
    // and a trailing separator (a folder's name) leaves no empty component.
    for (size_t i = 0; i <= name.size(); ++i) {
        if (i < name.size() && !IsSep(name[i])) {
            const uint8_t c = static_cast<uint8_t>(name[i]);
            if (IsControl(c))
                flags |= kNameUnusual;
            continue;
        }
        // A backslash separator is always unusual, so "\a" is both absolute and unusual.
        if (i < name.size() && name[i] == '\\')
            flags |= kNameUnusual;
        const std::string_view part = name.substr(start, i - start);
        if (part == "..")
            flags |= kNameDotDot;
        else if (part == "." || (part.empty() && start > 0 && i < name.size()))
            flags |= kNameUnusual;
        start = i + 1;
    }
    return flags;
}

std::string SanitiseInnerName(std::string_view name)
{
    if (InnerNameFlags(name) == 0)
        return std::string(name);
    std::string out;
    out.reserve(name.size() + 8);
    size_t start = 0;
    for (size_t i = 0; i <= name.size(); ++i) {
        if (i < name.size() && !IsSep(name[i]))
            continue;
        const std::string_view part = name.substr(start, i - start);
        start = i + 1;
        // Dropping empty and "." components removes leading separators, which makes the result
        // relative: "\x\..\y" becomes "x/%2E%2E/y".
        if (part.empty() || part == ".")
            continue;
        if (!out.empty())
            out += '/';
        if (part == "..") {
            out += "%2E%2E";
            continue;
        }
        for (size_t k = 0; k < part.size();) {
            const uint8_t c = static_cast<uint8_t>(part[k]);
            const size_t n = Utf8SequenceAt(part, k);
            // Each invalid or control byte is escaped on its own and the walk moves one byte on:
            // "a\x01b" becomes "a%01b".
            if (n == 0 || IsControl(c)) {
                AppendEscaped(out, c);
                ++k;
            } else {
                out.append(part.substr(k, n));
                k += n;
            }
        }
    }
    // A name of separators and dots alone, such as "//" or "./", becomes "_".
    if (out.empty())
        out.push_back('_');
    return out;
}

bool IsHiddenInnerPath(std::string_view name)
{
    size_t start = 0;
    for (size_t i = 0; i <= name.size(); ++i) {
        if (i < name.size() && !IsSep(name[i]))
            continue;
        const std::string_view part = name.substr(start, i - start);
        start = i + 1;
        // Every component is checked, folders included, so "a/.b/c.jpg" is hidden; "../x" is not,
        // since ".." is excluded.
        if (part == "__MACOSX" || part == "@eaDir")
            return true;
        if (!part.empty() && part[0] == '.' && part != "." && part != "..")
            return true;
    }
    return false;
}

std::string_view InnerExtension(std::string_view name)
{
    size_t dot = std::string_view::npos;
    for (size_t k = 0; k < name.size(); ++k) {
        const char c = name[k];
        // A separator or blank forgets any dot seen so far: "p.001.jpg" gives ".jpg", "a.b/c" and
        // "x.tar gz" give nothing, "a." gives ".".
        if (IsSep(c) || c == ' ')
            dot = std::string_view::npos;
        else if (c == '.')
            dot = k;
    }
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot);
}

bool IsPageInnerPath(std::string_view name)
{
    // A trailing '\' also counts as a folder name here.
    if (name.empty() || IsSep(name.back()) || IsHiddenInnerPath(name))
        return false;
    const std::string_view ext = InnerExtension(name);
    return !ext.empty() && IsImageExtension(ext);
}

std::string JoinArchivePageName(std::string_view archivePath, std::string_view innerPath)
{
    std::string name;
    name.reserve(archivePath.size() + 1 + innerPath.size());
    name.append(archivePath);
    name += '/';
    name.append(innerPath);
    return name;
}

bool SplitArchivePageName(std::string_view name, std::string* archivePath, std::string* innerPath)
{
    // The search starts at 1 so an absolute path's leading '/' never yields an empty prefix.
    for (size_t slash = name.find('/', 1); slash != std::string_view::npos; slash = name.find('/', slash + 1)) {
        if (name[slash - 1] == '/')
            continue;  // "a//b": the prefix "a/" was already looked at as "a"
        const std::string prefix(name.substr(0, slash));
        struct stat st {};
        // A missing prefix ends the search, since nothing below it can exist.
        if (stat(prefix.c_str(), &st) != 0)
            return false;
        if (S_ISDIR(st.st_mode))
            continue;
        // The first regular file decides alone: it must carry an archive signature and be followed
        // by at least one byte, so "vol.cbz/" is refused. stat follows symbolic links.
        if (!S_ISREG(st.st_mode) || slash + 1 >= name.size() || DetectArchiveFile(prefix) == ArchiveKind::None)
            return false;
        if (archivePath)
            *archivePath = prefix;
        if (innerPath)
            *innerPath = std::string(name.substr(slash + 1));
        return true;
    }
    return false;
}

}  // namespace tintora
