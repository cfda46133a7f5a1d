#include "batch/dpi_tool.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <zlib.h>

#include "archive/archive_names.h"
#include "batch/archive_batch.h"
#include "batch/batch_log.h"
#include "batch/dpi_patcher.h"
#include "formats/format_registry.h"
#include "formats/mapped_file.h"
#include "formats/reason.h"
#include "formats/safe_file.h"
#include "formats/tiff.h"
#include "image/dpi.h"
#include "util/byte_order.h"

namespace tintora {

namespace {

constexpr const char* kDpiRangeMessage = "抱歉，DPI须在80～1000之间";
constexpr const char* kNoFolderMessage = "请先选择源文件夹。";
constexpr const char* kBadFolderMessage = "源文件夹无效，请重新选择。";
constexpr const char* kNoTypeMessage = "请勾选需要设置的文件。";
constexpr const char* kDoneMessage = "处理完毕。";
constexpr const char* kDoneQuestion = "处理完毕。您想查看错误记录吗？";
constexpr const char* kLogQuestion = "您想查看错误记录吗？";

// The resolution fields of the BMP info header (14-byte file header first),
// and the smallest info header that has them.
constexpr size_t kBmpXResOffset = 38;
constexpr size_t kBmpYResOffset = 42;
constexpr uint32_t kBmpMinInfoHeader = 40;
// The JFIF APP0 fields: unit at 13, x density at 14, y density at 16.
constexpr size_t kJfifMinSize = 18;
constexpr uint32_t kJfifMinSegment = 16;

// A file we may change: a regular file with at least one write permission bit
// that this process may write. The bit test keeps root from patching a file
// its owner marked read-only, and the replacing patchers need the check
// because a rename ignores the permissions of the file it replaces.
bool MayWrite(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & 0222) == 0)
        return false;
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

// The file a replacing patcher writes: a link's target, so that the link
// stays a link and the file it names gets the new resolution.
bool ReplaceTarget(const std::string& path, std::string& target)
{
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real)
        return false;
    target = real;
    std::free(real);
    return MayWrite(target);
}

bool IsLetter(uint8_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool ChunkIs(const uint8_t* chunk, const char* type)
{
    return std::memcmp(chunk + 4, type, 4) == 0;
}

bool ChunkCrcOk(const uint8_t* chunk, uint32_t length)
{
    const uLong crc = crc32_z(crc32_z(0, nullptr, 0), chunk + 4, size_t{length} + 4);
    return static_cast<uint32_t>(crc) == ReadBe32(chunk + 8 + length);
}

}  // namespace

int SetDpiBmp(const std::string& path, int dpi)
{
    const uint32_t perMetre = static_cast<uint32_t>(ClampDpi(dpi, true));
    if (!MayWrite(path))
        return 0;
    MappedFile file;
    uint8_t* data = nullptr;
    size_t size = 0;
    if (!file.Open(false, path, data, size))
        return 0;
    // Offsets 38 and 42 are resolutions only in an info header of 40 bytes or
    // more; in a 12-byte core header they would be pixels or palette.
    if (size < kBmpYResOffset + 4 || data[0] != 'B' || data[1] != 'M' || ReadLe32(data + 14) < kBmpMinInfoHeader)
        return 0;
    WriteLe32(data + kBmpXResOffset, perMetre);
    WriteLe32(data + kBmpYResOffset, perMetre);
    return 1;
}

int SetDpiJpeg(const std::string& path, int dpi)
{
    ClampDpi(dpi, false);
    if (!MayWrite(path))
        return 0;
    MappedFile file;
    uint8_t* data = nullptr;
    size_t size = 0;
    if (!file.Open(false, path, data, size))
        return 0;
    if (size < kJfifMinSize)
        return 0;
    // The density fields belong to a JFIF APP0 segment only: another APP0
    // (or one too short to hold them) would be damaged by the write.
    const bool jfif = data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF && data[3] == 0xE0 &&
                      ReadBe16(data + 4) >= kJfifMinSegment && std::memcmp(data + 6, "JFIF", 5) == 0;
    if (!jfif) {
        file.Close();
        TheBatchLog().LogFailure(path, kNotJfif);
        return 1;
    }
    data[13] = 1;  // dots per inch
    WriteBe16(data + 14, static_cast<uint16_t>(dpi));
    WriteBe16(data + 16, static_cast<uint16_t>(dpi));
    return 1;
}

int PlanPngDpiEdit(const uint8_t* data, size_t size, int dpi, PngDpiEdit& edit, std::string* reason)
{
    static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (!data || size < sizeof kSignature || std::memcmp(data, kSignature, sizeof kSignature) != 0)
        return Fail(reason, "not a PNG");
    size_t pos = sizeof kSignature;
    size_t firstIdat = 0;
    size_t phys = 0;
    for (bool first = true;; first = false) {
        if (size - pos < 12)
            return Fail(reason, "truncated");
        const uint8_t* chunk = data + pos;
        const uint32_t length = ReadBe32(chunk);
        if (length > 0x7FFFFFFFu)
            return Fail(reason, "bad chunk length");
        for (int i = 4; i < 8; ++i)
            if (!IsLetter(chunk[i]))
                return Fail(reason, "bad chunk type");
        if (length > size - pos - 12)
            return Fail(reason, "truncated");
        if (first && (!ChunkIs(chunk, "IHDR") || length != 13 || !ChunkCrcOk(chunk, length)))
            return Fail(reason, "bad IHDR");
        if (ChunkIs(chunk, "IEND"))
            break;
        if (ChunkIs(chunk, "IDAT")) {
            if (!firstIdat)
                firstIdat = pos;
        } else if (ChunkIs(chunk, "pHYs")) {
            if (phys || firstIdat || length != 9 || !ChunkCrcOk(chunk, length))
                return Fail(reason, "bad pHYs");
            phys = pos;
        }
        pos += size_t{12} + length;
    }
    if (!firstIdat)
        return Fail(reason, "no image data");

    const uint32_t perMetre = static_cast<uint32_t>(std::floor(dpi * kInchesPerMetre + 0.5));
    uint8_t* c = edit.chunk;
    WriteBe32(c, 9);
    std::memcpy(c + 4, "pHYs", 4);
    WriteBe32(c + 8, perMetre);
    WriteBe32(c + 12, perMetre);
    c[16] = 1;  // metres
    WriteBe32(c + 17, static_cast<uint32_t>(crc32_z(crc32_z(0, nullptr, 0), c + 4, 13)));
    edit.cutBegin = phys ? phys : firstIdat;
    edit.cutEnd = phys ? phys + sizeof edit.chunk : firstIdat;
    return 1;
}

int PatchPngDpiBytes(const uint8_t* data, size_t size, int dpi, std::vector<uint8_t>& out, std::string* reason)
{
    out.clear();
    ClampDpi(dpi, false);
    PngDpiEdit edit;
    if (!PlanPngDpiEdit(data, size, dpi, edit, reason))
        return 0;
    out.reserve(size - (edit.cutEnd - edit.cutBegin) + sizeof edit.chunk);
    out.insert(out.end(), data, data + edit.cutBegin);
    out.insert(out.end(), edit.chunk, edit.chunk + sizeof edit.chunk);
    out.insert(out.end(), data + edit.cutEnd, data + size);
    return 1;
}

int SetDpiPng(const std::string& path, int dpi)
{
    ClampDpi(dpi, false);
    std::string target;
    if (!ReplaceTarget(path, target))
        return 0;
    MappedFile file;
    uint8_t* data = nullptr;
    size_t size = 0;
    if (!file.Open(true, target, data, size))
        return 0;
    PngDpiEdit edit;
    if (!PlanPngDpiEdit(data, size, dpi, edit))
        return 0;
    SafeFileWriter writer;
    if (!writer.Open(target))
        return 0;
    writer.Write(data, edit.cutBegin);
    writer.Write(edit.chunk, sizeof edit.chunk);
    writer.Write(data + edit.cutEnd, size - edit.cutEnd);
    return writer.Commit() ? 1 : 0;
}

int SetDpiTiff(const std::string& path, int dpi)
{
    ClampDpi(dpi, false);
    std::string target;
    if (!ReplaceTarget(path, target))
        return 0;
    SafeFileWriter writer;
    {
        MappedFile file;
        uint8_t* data = nullptr;
        size_t size = 0;
        if (!file.Open(true, target, data, size) || !writer.Open(target) || !writer.Write(data, size))
            return 0;
    }

    // libtiff rewrites the directory in the copy; the original is replaced
    // only once that has worked.
    if (!WriteTiffResolution(writer.TempPath(), dpi))
        return 0;
    return writer.Commit() ? 1 : 0;
}

void PatchFileDpi(const std::string& path, int dpi)
{
    int ok = 0;
    switch (DetectImageFormat(path, true)) {
    case FORMAT_JPEG: ok = SetDpiJpeg(path, dpi); break;
    case FORMAT_BMP: ok = SetDpiBmp(path, dpi); break;
    case FORMAT_PNG: ok = SetDpiPng(path, dpi); break;
    case FORMAT_TIFF: ok = SetDpiTiff(path, dpi); break;
    default: return;
    }
    if (!ok)
        TheBatchLog().LogFailure(path, kConvertFailed);
}

std::string DpiPatternText(const DpiToolInputs& in)
{
    std::string patterns;
    if (in.doBmp)
        patterns += "*.bmp;";
    if (in.doJpeg)
        patterns += "*.jpg;*.jpeg;*.jpe;";
    if (in.doPng)
        patterns += "*.png;";
    if (in.doTiff)
        patterns += "*.tif;*.tiff;";
    return patterns;
}

std::string DpiSkippedArchivesText(int count)
{
    char text[200];
    std::snprintf(text, sizeof text,
                  "跳过%d个压缩包（压缩包不作修改）。(%d archive%s skipped: archives are never modified.)", count,
                  count, count == 1 ? "" : "s");
    return text;
}

DpiRunResult RunDpiTool(const DpiToolInputs& in, const DpiToolCallbacks& cb)
{
    DpiRunResult result;
    auto refuse = [&](const char* text) {
        if (cb.message)
            cb.message(text);
        result.refused = true;
        return result;
    };
    if (in.targetDpi < 80 || in.targetDpi > 1000)
        return refuse(kDpiRangeMessage);
    if (in.folder.empty())
        return refuse(kNoFolderMessage);
    struct stat st {};
    if (::stat(in.folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return refuse(kBadFolderMessage);
    const std::string patterns = DpiPatternText(in);
    if (patterns.empty())
        return refuse(kNoTypeMessage);

    TheBatchLog().ClearLog();
    DpiPatcher patcher;
    // Archives are looked for too, only to be counted: patching a page in
    // place inside one would mean rewriting the whole archive.
    patcher.Run(
        in.folder, patterns + ArchivePatterns(), in.includeSubfolders,
        [&cb] { return cb.stopRequested && cb.stopRequested(); },
        [&](const std::string& path) {
            if (HasArchiveExtension(path)) {
                if (DetectArchiveFile(path) != ArchiveKind::None)
                    ++result.skippedArchives;
                return;
            }
            if (cb.currentFile)
                cb.currentFile(path);
            PatchFileDpi(path, in.targetDpi);
        });
    result.stopped = patcher.stop;
    result.logged = TheBatchLog().Count();

    // Without archives the texts are exactly the tool's usual ones.
    std::string done = kDoneMessage;
    if (result.skippedArchives > 0) {
        done += '\n';
        done += DpiSkippedArchivesText(result.skippedArchives);
    }
    if (result.logged > 0) {
        std::string question = kDoneQuestion;
        if (result.skippedArchives > 0) {
            question = done;
            question += '\n';
            question += kLogQuestion;
        }
        if (cb.ask && cb.ask(question))
            TheBatchLog().ShowLog(cb.openLog, cb.message);
    } else if (cb.message) {
        cb.message(done);
    }
    if (cb.currentFile)
        cb.currentFile(std::string());
    return result;
}

}  // namespace tintora
