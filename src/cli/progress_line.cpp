#include "cli/progress_line.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "cli/cli_text.h"
#include "util/path_text.h"

namespace tintora::cli {

namespace {

// At most ten updates a second.
constexpr auto kMinInterval = std::chrono::milliseconds(100);

// One character of UTF-8 text and its terminal columns.
struct Glyph {
    std::string bytes;
    size_t width;
};

std::vector<Glyph> Glyphs(const std::string& text)
{
    std::vector<Glyph> glyphs;
    for (size_t i = 0; i < text.size();) {
        size_t n = 1;
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0xC0)
            n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        while (i + n > text.size() || (n > 1 && (static_cast<unsigned char>(text[i + n - 1]) & 0xC0) != 0x80))
            --n;  // a broken sequence: its bytes one by one
        const std::string bytes = text.substr(i, n);
        glyphs.push_back({bytes, DisplayWidth(bytes)});
        i += n;
    }
    return glyphs;
}

}  // namespace

std::string ShortenMiddle(const std::string& text, size_t columns)
{
    if (DisplayWidth(text) <= columns)
        return text;
    // The ellipsis is one column or two (East Asian terminals): two are kept.
    const std::string ellipsis = "\xE2\x80\xA6";
    const size_t mark = DisplayWidth(ellipsis);
    if (columns < mark)
        return std::string();
    const std::vector<Glyph> glyphs = Glyphs(text);
    // The start and the end share what is left beside the ellipsis; the end
    // (the file name) gets the larger half.
    const size_t room = columns - mark;
    size_t headRoom = room / 2, tailRoom = room - headRoom;
    std::string head, tail;
    size_t used = 0;
    for (size_t i = 0; i < glyphs.size() && used + glyphs[i].width <= headRoom; ++i) {
        head += glyphs[i].bytes;
        used += glyphs[i].width;
    }
    tailRoom += headRoom - used;
    used = 0;
    for (size_t i = glyphs.size(); i > 0 && used + glyphs[i - 1].width <= tailRoom; --i) {
        tail.insert(0, glyphs[i - 1].bytes);
        used += glyphs[i - 1].width;
    }
    return head + ellipsis + tail;
}

std::string ClockText(long seconds)
{
    if (seconds < 0)
        seconds = 0;
    char text[32];
    if (seconds >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", seconds / 3600, seconds / 60 % 60, seconds % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", seconds / 60, seconds % 60);
    return text;
}

ProgressLine::ProgressLine(std::string sourceFolder)
    : enabled_(::isatty(STDERR_FILENO) == 1),
      source_(WithTrailingSlash(sourceFolder)),
      start_(std::chrono::steady_clock::now())
{
}

void ProgressLine::SetTotal(int files)
{
    total_ = files;
    start_ = std::chrono::steady_clock::now();
}

void ProgressLine::Current(const std::string& path)
{
    if (path.empty())
        return;
    // A page inside an archive shows as "vol01.cbz/ch1/003.jpg".
    name_ = path.compare(0, source_.size(), source_) == 0 ? path.substr(source_.size()) : path;
    Draw(false);
}

void ProgressLine::Finished()
{
    ++done_;
    Draw(done_ == total_);
}

void ProgressLine::Clear()
{
    if (enabled_ && drawn_) {
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
    }
    drawn_ = false;
}

void ProgressLine::Draw(bool force)
{
    if (!enabled_ || total_ <= 0)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (drawn_ && !force && now - lastDraw_ < kMinInterval)
        return;
    lastDraw_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const double rate = seconds > 0 && done_ > 0 ? done_ / seconds : 0;
    char speed[32];
    std::snprintf(speed, sizeof speed, "%.1f", rate);
    const std::string left = rate > 0 ? ClockText(static_cast<long>((total_ - done_) / rate + 0.5)) : "--:--";
    std::string line = Fill(T(QT_TRANSLATE_NOOP("cli", "%1/%2 个文件  %3 页/秒  剩余 %4  ")),
                            {std::to_string(done_), std::to_string(total_), speed, left});
    winsize ws{};
    const size_t width = ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 ? ws.ws_col : 80;
    const size_t used = DisplayWidth(line);
    // One column spare: a line that fills the last column wraps on some terminals.
    line += ShortenMiddle(name_, width > used + 1 ? width - used - 1 : 0);
    std::fputs("\r", stderr);
    std::fputs(line.c_str(), stderr);
    std::fputs("\033[K", stderr);
    std::fflush(stderr);
    drawn_ = true;
}

}  // namespace tintora::cli
