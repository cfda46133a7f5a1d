#pragma once

// The progress line of `batch` and `dpi` on a terminal: files done of the
// total, pages a second, the time left and the current file, shortened in
// the middle to fit the width, redrawn in place on stderr at most ten times a
// second and cleared at the end. Only when stderr is a terminal: on a pipe or
// in a file nothing is drawn, and stdout (the summary, or --json) is never
// touched.

#include <chrono>
#include <string>

namespace tintora::cli {

class ProgressLine {
public:
    // `sourceFolder`: names below it are shown relative to it.
    explicit ProgressLine(std::string sourceFolder);

    bool Enabled() const { return enabled_; }
    void SetTotal(int files);
    // The file now being worked on.
    void Current(const std::string& path);
    // One more file finished.
    void Finished();
    // Removes the line (before any other output, and at the end).
    void Clear();

private:
    void Draw(bool force);

    bool enabled_;
    std::string source_;
    bool drawn_ = false;
    int total_ = 0;
    int done_ = 0;
    std::string name_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastDraw_;
};

// `text` shortened to at most `columns` terminal columns by putting "…" in
// its middle (CJK characters take two columns); unchanged when it fits.
std::string ShortenMiddle(const std::string& text, size_t columns);

// "1:05", "1:02:03" for a number of seconds.
std::string ClockText(long seconds);

}  // namespace tintora::cli
