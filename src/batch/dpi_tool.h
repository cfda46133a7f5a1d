#pragma once

// The batch DPI tool: writes a chosen resolution into the BMP, JPEG (JFIF),
// PNG and TIFF files of a folder tree without converting their pixels, and
// logs each file it could not patch in TheBatchLog().
//
// Every patcher leaves a file it cannot patch exactly as it was:
// - BMP and JPEG change only their resolution bytes, through a mapping of the
//   file, after the header has shown those bytes are resolution fields.
// - PNG gets a new or replaced pHYs chunk; every other byte is copied, and the
//   result replaces the file only when it has been written completely.
// - TIFF gets its first directory rewritten by libtiff in a copy that replaces
//   the file only on success; later pages keep their directories.
// A file that nobody may write (no write permission bit at all, or no write
// access for this process) is refused by every patcher, root included.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "batch/folder_scan.h"

namespace tintora {

// Each returns 1 when the file now holds `dpi` (brought into 80..1000 by
// ClampDpi first), 0 when it could not be patched. SetDpiJpeg also returns 1
// for a JPEG without a JFIF header: it logs "不是JFIF格式的JPEG文件" for it
// itself and leaves it unchanged.
int SetDpiBmp(const std::string& path, int dpi);
int SetDpiJpeg(const std::string& path, int dpi);
int SetDpiPng(const std::string& path, int dpi);
int SetDpiTiff(const std::string& path, int dpi);

// Where a pHYs chunk goes in a PNG file: bytes [cutBegin, cutEnd) of the file
// (an old pHYs chunk, or nothing just before the first IDAT) are replaced by
// `chunk`.
struct PngDpiEdit {
    size_t cutBegin = 0;
    size_t cutEnd = 0;
    uint8_t chunk[21] = {};  // length, "pHYs", x and y per metre, unit 1, CRC
};

// Plans the edit of a PNG held in memory. Checks the signature, that IHDR
// (13 bytes, CRC correct) comes first, that every chunk up to IEND lies
// inside the data with a length below 2^31 and a type of four letters, that
// an IDAT exists, and that a pHYs chunk, if any, is single, 9 bytes long,
// before the first IDAT and has a correct CRC. 0 (with `reason`) otherwise.
// The value written is floor(dpi × 39.37007874015748 + 0.5) per metre, `dpi`
// already clamped by the caller.
int PlanPngDpiEdit(const uint8_t* data, size_t size, int dpi, PngDpiEdit& edit, std::string* reason = nullptr);

// The whole patched file in `out` (left empty on failure); `dpi` is clamped.
int PatchPngDpiBytes(const uint8_t* data, size_t size, int dpi, std::vector<uint8_t>& out,
                     std::string* reason = nullptr);

// The tool's inputs, with the initial values of its dialog.
struct DpiToolInputs {
    std::string folder;
    bool includeSubfolders = true;
    bool doBmp = true;
    bool doPng = true;
    bool doJpeg = true;
    bool doTiff = true;
    int targetDpi = 300;
};

// How a run talks to its owner (the dialog, or the command line).
struct DpiToolCallbacks {
    std::function<void(const std::string& text)> message;      // a message with OK
    std::function<bool(const std::string& text)> ask;          // Yes/No; true for Yes
    std::function<void(const std::string& path)> currentFile;  // empty text clears the line
    StopQuery stopRequested;                                   // asked before every file
    std::function<void(const std::string& logPath)> openLog;   // ShowLog's viewer
};

struct DpiRunResult {
    bool refused = false;     // a refusal message was shown, nothing was touched
    bool stopped = false;     // the owner asked to stop
    int logged = 0;           // log lines of this run
    int skippedArchives = 0;  // comic archives found and left as they were
};

// The pattern text of the ticked types: "*.bmp;", "*.jpg;*.jpeg;*.jpe;",
// "*.png;", "*.tif;*.tiff;" in this order; empty when none is ticked.
std::string DpiPatternText(const DpiToolInputs& in);

// One run: checks the inputs (DPI range, folder, ticked types) in this order
// and refuses with their messages; otherwise clears the log, patches every
// matching file by its content, and ends with "处理完毕。", or with the question
// "处理完毕。您想查看错误记录吗？" (Yes opens the log) when the run logged a line.
// Comic archives (by extension, then signature) are never rewritten: they are
// counted, and a run that met any says how many (DpiSkippedArchivesText).
DpiRunResult RunDpiTool(const DpiToolInputs& in, const DpiToolCallbacks& cb);

// "跳过N个压缩包（压缩包不作修改）。(N archives skipped: archives are never
// modified.)", on a line of its own after "处理完毕。" (and before the log
// question).
std::string DpiSkippedArchivesText(int count);

// The processing of one file in a run: routes it by its content to a patcher
// and logs "转换失败" when that fails. Other formats are skipped.
void PatchFileDpi(const std::string& path, int dpi);

}  // namespace tintora
