/*
 * Keeps one shared failure log on disk as UTF-16LE lines, with a byte-order mark at the start of
 * the file. BatchLog's mutex serialises SetPath, ClearLog, LogFailure, Count and Path, so
 * concurrent callers never interleave lines. ClearLog resets the state that LogFailure relies on:
 * the next logged line truncates or creates the file, and duplicate detection starts over.
 */
#include "batch/batch_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "params/settings_folder.h"
#include "util/ascii_case.h"

namespace tintora {

namespace {

void TruncateTo(const std::string& path, off_t size)
{
    if (::truncate(path.c_str(), size) != 0) {
        // Nothing more to try: the next line is appended after the rest.
    }
}

}  // namespace

const char* MessageText(int code)
{
    switch (code) {
    case kWriteFailed: return "写入失败";
    case kReadFailed: return "读取失败";
    case kConvertFailed: return "转换失败";
    case kNotJfif: return "不是JFIF格式的JPEG文件";
    case kIncompleteFile: return "文件不完整";
    case kRenamedPage: return "名称不能用作文件名，已改名保存 (unusable name, written under a safe name)";
    default: return "";
    }
}

std::string Utf8ToUtf16Le(const std::string& text)
{
    std::string out;
    out.reserve(text.size() * 2);
    // Emits one UTF-16 code unit with the low byte first, as little-endian order requires.
    auto unit = [&out](uint32_t u) {
        out.push_back(static_cast<char>(u & 0xFF));
        out.push_back(static_cast<char>(u >> 8));
    };
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const unsigned char c = s[i];
        uint32_t cp = 0xFFFD;
        size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else if (c >= 0xC2 && c <= 0xF4) {
            // The lead byte gives the sequence length: C2–DF means 2, E0–EF means 3, F0–F4 means
            // 4; C0, C1, F5 and above fall through and become U+FFFD.
            const size_t need = c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            uint32_t v = c & (need == 2 ? 0x1F : need == 3 ? 0x0F : 0x07);
            size_t k = 1;
            for (; k < need && i + k < n && (s[i + k] & 0xC0) == 0x80; ++k)
                v = (v << 6) | (s[i + k] & 0x3F);
            // Two-byte overlongs are already excluded by the C2 minimum.
            const bool overlong = (need == 3 && v < 0x800) || (need == 4 && v < 0x10000);
            if (k == need && !overlong && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF)) {
                cp = v;
                len = need;
            } else {
                // For example, E2 82 followed by 'A' stops at k=2, so both bytes become one U+FFFD
                // and 'A' is decoded next.
                len = k;  // skip the broken sequence as one replacement
            }
        }
        i += len;
        // Values above the BMP are split into a surrogate pair: U+1F600 becomes 0xF600, then high
        // 0xD800+0x3D=0xD83D and low 0xDC00+0x200=0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            unit(0xD800 + (cp >> 10));
            unit(0xDC00 + (cp & 0x3FF));
        } else {
            unit(cp);
        }
    }
    return out;
}

void BatchLog::SetPath(std::string path)
{
    std::lock_guard<std::mutex> lock(mutex_);
    path_ = std::move(path);
}

std::string BatchLog::Path() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return path_;
}

void BatchLog::ClearLog()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!path_.empty())
        ::unlink(path_.c_str());
    count_ = 0;
    lastPath_.clear();
    created_ = false;
}

bool BatchLog::LogFailure(const std::string& path, int code)
{
    return LogFailure(path, code, std::string());
}

bool BatchLog::LogFailure(const std::string& path, int code, const std::string& detail)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // An empty log path means there is nowhere to write. Comparing against lastPath_ keeps several
    // failing steps of one file to a single line.
    if (path.empty() || path_.empty() || EqualsIgnoringAsciiCase(path, lastPath_))
        return false;
    if (!created_) {
        // The settings folder is created on first write.
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), ec);
    }
    // The first line after ClearLog replaces whatever file has the name.
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (created_ ? O_APPEND : O_TRUNC);
    const int fd = ::open(path_.c_str(), flags, 0666);
    if (fd < 0)
        return false;
    std::string line;
    struct stat st {};
    // The size before writing decides whether a BOM is needed (only for an empty file) and where a
    // failed line is cut back to. If fstat fails the size is -1, so no BOM is written and no
    // truncation is done.
    const off_t oldSize = ::fstat(fd, &st) == 0 ? st.st_size : -1;
    if (oldSize == 0)
        line = "\xFF\xFE";
    std::string text = MessageText(code);
    if (!detail.empty())
        text += " (" + detail + ")";
    line += Utf8ToUtf16Le(path);
    line += Utf8ToUtf16Le("\t" + text);
    // Empty text, from an unknown code, still gets a CRLF.
    if (text.empty() || text.back() != '\n')
        line += Utf8ToUtf16Le("\r\n");
    size_t done = 0;
    while (done < line.size()) {
        const ssize_t w = ::write(fd, line.data() + done, line.size() - done);
        // Interrupted writes are retried. A zero return or any other error ends the loop, leaving
        // only a partial line.
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            break;
        done += static_cast<size_t>(w);
    }
    const bool whole = done == line.size();
    if (::close(fd) != 0 || !whole) {
        // A line that did not fit (a full disk, a file-size limit) is taken
        // back, so the log holds whole lines only; a log whose first line
        // failed goes.
        if (!created_)
            ::unlink(path_.c_str());
        else if (oldSize > 0)
            TruncateTo(path_, oldSize);
        return false;
    }
    // State changes only after the whole line is on disk and closed.
    created_ = true;
    ++count_;
    lastPath_ = path;
    return true;
}

int BatchLog::Count() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return count_;
}

bool BatchLog::ShowLog(const std::function<void(const std::string&)>& open,
                       const std::function<void(const std::string&)>& message) const
{
    // Path() takes the lock briefly, so the callbacks run without holding the mutex.
    const std::string path = Path();
    struct stat st {};
    // A directory with the log's name counts as no log.
    if (!path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        if (open)
            open(path);
        return true;
    }
    if (message)
        message("抱歉，目前没有日志可看。");
    return false;
}

BatchLog& TheBatchLog()
{
    // The log is created once, on first use, with thread-safe static initialisation. It is never
    // deleted, so it stays usable while other statics are destroyed.
    static BatchLog* log = [] {
        auto* l = new BatchLog;
        l->SetPath(BatchLogPath());
        return l;
    }();
    return *log;
}

}  // namespace tintora
