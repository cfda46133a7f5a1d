#pragma once

// The log of failed files that batch conversion and the DPI tool share:
// UTF-16LE text with a byte-order mark, one line "path<TAB>message<CR><LF>"
// per failed file. One program-wide instance, TheBatchLog().

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace tintora {

enum MessageCode : int {
    kWriteFailed = 2,     // "写入失败": the output could not be written
    kReadFailed = 3,      // "读取失败": the source could not be read
    kConvertFailed = 25,  // "转换失败": the DPI tool could not patch a file
    kNotJfif = 26,        // "不是JFIF格式的JPEG文件"
    // A page of an archive whose name could not be used as a path: converted
    // under its sanitised name, which the line gives.
    kRenamedPage = 27,
    // A source read only in part (it broke off or was damaged part-way): its
    // page was still written, the missing part white. "文件不完整".
    kIncompleteFile = 28,
};

// The fixed text of a message code; empty for other codes.
const char* MessageText(int code);

class BatchLog {
public:
    // Start-up sets the path once (the settings folder's "Tintora_log.txt").
    void SetPath(std::string path);
    std::string Path() const;

    // Deletes the log file, forgets the last path and zeroes the count.
    void ClearLog();

    // Adds one line for `path` unless it is empty or equals the last logged
    // path ignoring case (one line per file even if several steps fail).
    // The first line after ClearLog creates the file. False when nothing was
    // written; a file error changes neither the count nor the last path, and
    // takes back the part of the line that was written (the file holds whole
    // lines only, and is not left behind when its first line failed).
    bool LogFailure(const std::string& path, int code);
    // The same with the reason after the message: "读取失败 (encrypted)".
    // An empty `detail` writes exactly what the two-argument call writes.
    bool LogFailure(const std::string& path, int code, const std::string& detail);

    // Lines written since the last ClearLog.
    int Count() const;

    // When the log file exists, hands its path to `open` (the viewer opens it
    // with the desktop's program, the CLI prints it) and returns true;
    // otherwise passes "抱歉，目前没有日志可看。" to `message` and returns false.
    bool ShowLog(const std::function<void(const std::string& path)>& open,
                 const std::function<void(const std::string& text)>& message) const;

private:
    mutable std::mutex mutex_;
    std::string path_;
    std::string lastPath_;
    int count_ = 0;
    bool created_ = false;  // a line was written since ClearLog
};

// The one log of the program; its path starts as BatchLogPath().
BatchLog& TheBatchLog();

// UTF-8 to UTF-16LE bytes; invalid sequences become U+FFFD.
std::string Utf8ToUtf16Le(const std::string& text);

}  // namespace tintora
