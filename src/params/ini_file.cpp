/*
 * Keeps a settings file as a list of lines. Each line holds its raw text and its line ending, and
 * header and key lines also hold a trimmed name and value, so Serialize writes unchanged lines
 * back as they were read. Load reads the file under a size cap and hands the bytes to Parse.
 * Lookups scan the lines in order, matching names without regard to ASCII case, and the first
 * match wins. Set and the deletes edit the list in place, and Save writes the serialized text
 * through SafeFileWriter.
 */
#include "params/ini_file.h"
#include "util/ascii_case.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <unordered_set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "formats/safe_file.h"

namespace tintora {

namespace {

constexpr size_t npos = std::string::npos;

// Blanks are the six ASCII whitespace characters; every other byte, non-ASCII ones included,
// survives the trims.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// The explicit length 3 puts the NUL byte in the set, where a plain literal would end before it.
bool HasLineBreakOrNul(std::string_view text)
{
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

void SetReason(std::string* reason, std::string text)
{
    if (reason)
        *reason = std::move(text);
}

}  // namespace

std::string_view TrimBlanks(std::string_view text)
{
    size_t begin = 0, end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

// After leading blanks, reads an optional sign and then digits up to the first other character, so
// "  -42px" gives -42 and "px" gives 0. The magnitude is capped at INT_MAX + 1, so "-2147483648"
// yields INT_MIN and larger values saturate.
int LeadingInt(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    long long magnitude = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        magnitude = magnitude * 10 + (text[i] - '0');
        if (magnitude > 1LL + INT_MAX)  // keeps the accumulator from overflowing
            magnitude = 1LL + INT_MAX;
    }
    const long long v = negative ? -magnitude : magnitude;
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return static_cast<int>(v);
}

// Replaces any earlier content, and input over kMaxIniBytes fails with the list left empty. The
// file's ending defaults to a newline and becomes that of the first line that has one.
bool IniFile::Parse(std::string_view bytes, std::string* reason)
{
    lines_.clear();
    eol_ = "\n";
    if (bytes.size() > kMaxIniBytes) {
        SetReason(reason, "settings file too large");
        return false;
    }
    // Every leading mark goes: one left behind would hide the first line from
    // this parser but not from the next load after a save.
    while (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        bytes.remove_prefix(3);
    lines_.reserve(static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\n')) + 1);
    bool eolSeen = false;
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t nl = bytes.find('\n', pos);
        Line line;
        if (nl == std::string_view::npos) {
            line.raw.assign(bytes.substr(pos));
            pos = bytes.size();
        } else {
            size_t end = nl;
            // Only a \r directly before the \n counts as part of the ending; any other \r stays in
            // the raw text and is trimmed from the name and value as a blank.
            if (end > pos && bytes[end - 1] == '\r') {
                --end;
                line.eol = "\r\n";
            } else {
                line.eol = "\n";
            }
            line.raw.assign(bytes.substr(pos, end - pos));
            pos = nl + 1;
            if (!eolSeen) {
                eol_ = line.eol;
                eolSeen = true;
            }
        }
        const std::string_view t = TrimBlanks(line.raw);
        if (!t.empty() && t.front() == '[') {
            // The last ] closes the header, so "[a]b]" names a]b and any text after it is ignored.
            // A [ line with no ] is kept as plain text.
            const size_t close = t.rfind(']');
            if (close != std::string_view::npos) {
                line.kind = Kind::Section;
                line.name.assign(TrimBlanks(t.substr(1, close - 1)));
            }
        } else if (!t.empty() && t.front() != ';' && t.front() != '#') {
            // The first = splits name from value, so a value may itself hold =. Lines without =
            // and comment lines keep only their raw text.
            const size_t eq = t.find('=');
            if (eq != std::string_view::npos) {
                line.kind = Kind::Key;
                line.name.assign(TrimBlanks(t.substr(0, eq)));
                line.value.assign(TrimBlanks(t.substr(eq + 1)));
            }
        }
        lines_.push_back(std::move(line));
    }
    return true;
}

// A missing file counts as success with no lines, so a later Save can create it.
bool IniFile::Load(const std::string& path, std::string* reason)
{
    lines_.clear();
    eol_ = "\n";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return true;
        SetReason(reason, std::string("cannot open settings file: ") + std::strerror(errno));
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        SetReason(reason, "settings file is not a regular file");
        return false;
    }
    // Read at most one byte past the limit, whatever the size claims, so a
    // file that grows while we read cannot make us read without bound.
    std::string bytes;
    if (static_cast<unsigned long long>(st.st_size) > kMaxIniBytes) {
        ::close(fd);
        SetReason(reason, "settings file too large");
        return false;
    }
    // The buffer starts one byte past the stated size, so filling it means the file grew. It then
    // grows to at most kMaxIniBytes + 1, and once that is full the loop stops and Parse rejects
    // the text. A 10-byte file gets an 11-byte buffer, and if all 11 bytes fill, the buffer grows
    // to 4118.
    bytes.resize(static_cast<size_t>(st.st_size) + 1);
    size_t got = 0;
    for (;;) {
        if (got == bytes.size()) {
            if (bytes.size() > kMaxIniBytes)
                break;
            bytes.resize(std::min(bytes.size() * 2 + 4096, kMaxIniBytes + 1));
        }
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int err = errno;
            ::close(fd);
            SetReason(reason, std::string("cannot read settings file: ") + std::strerror(err));
            return false;
        }
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    bytes.resize(got);
    return Parse(bytes, reason);
}

// Concatenates each line's raw text and ending, so lines never edited come out as read, apart from
// the leading byte-order marks that Parse removed.
std::string IniFile::Serialize() const
{
    size_t total = 0;
    for (const Line& l : lines_)
        total += l.raw.size() + std::strlen(l.eol);
    std::string out;
    out.reserve(total);
    for (const Line& l : lines_) {
        out += l.raw;
        out += l.eol;
    }
    return out;
}

bool IniFile::Save(const std::string& path, std::string* reason) const
{
    const std::string bytes = Serialize();
    if (bytes.size() > kMaxIniBytes) {
        SetReason(reason, "settings file would grow too large");
        return false;
    }
    SafeFileWriter writer;
    if (!writer.Open(path, reason))
        return false;
    if (!writer.Write(bytes.data(), bytes.size())) {
        SetReason(reason, "cannot write settings file");
        return false;
    }
    return writer.Commit(reason);
}

// Returns the first header whose name matches the trimmed argument ignoring ASCII case, or npos.
// Later headers with the same name are never reached by the lookups built on this.
size_t IniFile::FindSection(std::string_view section) const
{
    section = TrimBlanks(section);
    for (size_t i = 0; i < lines_.size(); ++i)
        if (lines_[i].kind == Kind::Section && EqualsIgnoringAsciiCase(lines_[i].name, section))
            return i;
    return npos;
}

// A section runs up to the next header line or the end of the list, so blank and comment lines
// before the next header belong to it.
size_t IniFile::SectionEnd(size_t header) const
{
    size_t i = header + 1;
    while (i < lines_.size() && lines_[i].kind != Kind::Section)
        ++i;
    return i;
}

// Finds only the first matching key inside the section, so Get, Set and DeleteKey all act on that
// one when a key repeats.
size_t IniFile::FindKey(size_t header, std::string_view key) const
{
    key = TrimBlanks(key);
    const size_t end = SectionEnd(header);
    for (size_t i = header + 1; i < end; ++i)
        if (lines_[i].kind == Kind::Key && EqualsIgnoringAsciiCase(lines_[i].name, key))
            return i;
    return npos;
}

// Lists each name once, in the spelling of its first header. Names differing only in ASCII case
// count as one, and empty names are skipped.
std::vector<std::string> IniFile::SectionNames() const
{
    std::vector<std::string> names;
    std::unordered_set<std::string> seen;
    for (const Line& l : lines_) {
        if (l.kind != Kind::Section || l.name.empty())
            continue;
        std::string folded = l.name;
        for (char& c : folded)
            c = FoldAscii(c);
        if (seen.insert(std::move(folded)).second)
            names.push_back(l.name);
    }
    return names;
}

bool IniFile::HasSection(std::string_view section) const
{
    return FindSection(section) != npos;
}

std::vector<std::pair<std::string, std::string>> IniFile::Keys(std::string_view section) const
{
    std::vector<std::pair<std::string, std::string>> keys;
    const size_t header = FindSection(section);
    if (header == npos)
        return keys;
    const size_t end = SectionEnd(header);
    for (size_t i = header + 1; i < end; ++i)
        if (lines_[i].kind == Kind::Key)
            keys.emplace_back(lines_[i].name, lines_[i].value);
    return keys;
}

std::optional<std::string> IniFile::Get(std::string_view section, std::string_view key) const
{
    const size_t header = FindSection(section);
    if (header == npos)
        return std::nullopt;
    const size_t at = FindKey(header, key);
    if (at == npos)
        return std::nullopt;
    return lines_[at].value;
}

std::string IniFile::GetString(std::string_view section, std::string_view key, std::string_view fallback) const
{
    std::optional<std::string> v = Get(section, key);
    return v ? std::move(*v) : std::string(fallback);
}

// A missing or empty value gives the fallback, but any other text gives LeadingInt's result, so
// "abc" reads as 0.
int IniFile::GetInt(std::string_view section, std::string_view key, int fallback) const
{
    const std::optional<std::string> v = Get(section, key);
    if (!v || v->empty())
        return fallback;
    return LeadingInt(*v);
}

// Returns a reason or nullptr. Brackets are refused because Parse would cut the name at the last ]
// on reload.
const char* IniFile::SectionNameProblem(std::string_view section)
{
    section = TrimBlanks(section);
    if (section.empty())
        return "empty section name";
    if (HasLineBreakOrNul(section))
        return "section name holds a line break";
    if (section.find_first_of("[]") != std::string_view::npos)
        return "section name holds [ or ]";
    return nullptr;
}

// An = would move the split point on reparse, and a leading [, ; or # would make Parse read the
// line as a header or a comment.
const char* IniFile::KeyNameProblem(std::string_view key)
{
    key = TrimBlanks(key);
    if (key.empty())
        return "empty key name";
    if (HasLineBreakOrNul(key))
        return "key name holds a line break";
    if (key.find('=') != std::string_view::npos)
        return "key name holds =";
    if (key.front() == '[' || key.front() == ';' || key.front() == '#')
        return "key name starts with [, ; or #";
    return nullptr;
}

// Refuses, changing nothing, any name or value that would not survive a reparse; what it stores is
// trimmed.
bool IniFile::Set(std::string_view section, std::string_view key, std::string_view value)
{
    if (SectionNameProblem(section) || KeyNameProblem(key) || HasLineBreakOrNul(value))
        return false;
    section = TrimBlanks(section);
    key = TrimBlanks(key);
    value = TrimBlanks(value);

    Line keyLine;
    keyLine.kind = Kind::Key;
    keyLine.name.assign(key);
    keyLine.value.assign(value);
    keyLine.eol = eol_;

    const size_t header = FindSection(section);
    if (header != npos) {
        const size_t at = FindKey(header, key);
        if (at != npos) {
            // Keep the spelling of the key already in the file and the line's ending.
            Line& l = lines_[at];
            // The old line's spacing and any text after the value give way to name=value.
            l.raw = l.name + "=" + std::string(value);
            l.value.assign(value);
            return true;
        }
        // After the section's last key, so trailing blank lines and comments
        // keep separating it from the next section.
        size_t insertAt = header + 1;
        const size_t end = SectionEnd(header);
        for (size_t i = header + 1; i < end; ++i)
            if (lines_[i].kind == Kind::Key)
                insertAt = i + 1;
        // If the preceding line was the file's last and had no newline, it gets the file's ending
        // so the new key line is not joined onto it.
        if (!*lines_[insertAt - 1].eol)
            lines_[insertAt - 1].eol = eol_;
        keyLine.raw = keyLine.name + "=" + keyLine.value;
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAt), std::move(keyLine));
        return true;
    }

    // An unknown section is appended at the end as a header plus the key, each ending with the
    // file's ending.
    if (!lines_.empty() && !*lines_.back().eol)
        lines_.back().eol = eol_;
    Line headerLine;
    headerLine.kind = Kind::Section;
    headerLine.name.assign(section);
    headerLine.raw = "[" + headerLine.name + "]";
    headerLine.eol = eol_;
    lines_.push_back(std::move(headerLine));
    keyLine.raw = keyLine.name + "=" + keyLine.value;
    lines_.push_back(std::move(keyLine));
    return true;
}

bool IniFile::DeleteKey(std::string_view section, std::string_view key)
{
    const size_t header = FindSection(section);
    if (header == npos)
        return false;
    const size_t at = FindKey(header, key);
    if (at == npos)
        return false;
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(at));
    return true;
}

// Drops every section whose name matches, each header together with all lines up to the next
// header. Lines before the first header are never removed.
bool IniFile::DeleteSection(std::string_view section)
{
    section = TrimBlanks(section);
    bool removed = false, inDeleted = false;
    std::vector<Line> kept;
    kept.reserve(lines_.size());
    for (Line& l : lines_) {
        if (l.kind == Kind::Section)
            inDeleted = EqualsIgnoringAsciiCase(l.name, section);
        if (inDeleted)
            removed = true;
        else
            kept.push_back(std::move(l));
    }
    lines_ = std::move(kept);
    return removed;
}

}  // namespace tintora
