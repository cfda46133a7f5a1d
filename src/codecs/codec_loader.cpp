// The programs' side of the codec modules: the functions of codec_table.h,
// each loading its module the first time it is needed and calling on into
// it. A program that reads only JPEG, PNG or WebP pages never loads the
// libraries of AVIF, HEIF, JPEG XL, the metafiles or PDF, and a JPEG XL page
// loads libjxl's alone.
//
// A module is looked for beside the program (the build folder) and then in
// the installed library folder; never on a path the environment or the
// current folder could choose. When it cannot be loaded, its functions fail
// with the loader's reason, as a reader fails on a damaged file.

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "codecs/codec_table.h"

namespace tintora {
namespace {

struct Loaded {
    const CodecTable* table = nullptr;
    std::string refusal;  // why there is no table
};

std::string ProgramFolder()
{
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return {};
    std::string text(path, size_t(n));
    const size_t slash = text.rfind('/');
    return slash == std::string::npos ? std::string() : text.substr(0, slash);
}

// Whether `t` carries the family of `module` (each family's first function).
bool Carries(const CodecTable& t, CodecModule module)
{
    switch (module) {
    case CodecModule::Avif: return t.decodeAvif != nullptr;
    case CodecModule::Heif: return t.decodeHeif != nullptr;
    case CodecModule::Jxl: return t.decodeJxl != nullptr;
    case CodecModule::Metafile: return t.decodeMetafile != nullptr;
    case CodecModule::Pdf: return t.makePdfBackend != nullptr;
    }
    return false;
}

Loaded Load(CodecModule module)
{
    const char* name = kCodecModuleNames[static_cast<int>(module)];
    Loaded loaded;
    const std::string folder = ProgramFolder();
    if (folder.empty()) {
        loaded.refusal = std::string("cannot load ") + name + ": the program's folder is unknown";
        return loaded;
    }
    std::string firstError;
    for (const std::string& path : {folder + "/" + name, folder + "/" TINTORA_CODECS_FROM_BIN "/" + name}) {
        if (access(path.c_str(), F_OK) != 0)
            continue;
        // Never closed: pages and PDF backends made by the module live on.
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* error = dlerror();
            if (firstError.empty())
                firstError = error ? error : path;
            continue;
        }
        using Entry = const CodecTable* (*)();
        auto entry = reinterpret_cast<Entry>(dlsym(handle, kCodecTableEntry));
        const CodecTable* table = entry ? entry() : nullptr;
        if (!table || table->version != kCodecTableVersion || table->size != sizeof(CodecTable) ||
            !Carries(*table, module)) {
            if (firstError.empty())
                firstError = path + ": from another build";
            continue;
        }
        loaded.table = table;
        return loaded;
    }
    loaded.refusal = std::string("cannot load ") + name + ": " +
                     (firstError.empty() ? std::string("not installed beside the program") : firstError);
    return loaded;
}

// The table of `module` (loaded once, by the first caller), or nullptr with
// the refusal in `reason`.
template <CodecModule module>
const CodecTable* Table(std::string* reason)
{
    static const Loaded loaded = Load(module);
    if (!loaded.table && reason)
        *reason = loaded.refusal;
    return loaded.table;
}

// Stands in for the PDF backend when the module is missing: the book cannot
// be listed, and says why.
class UnavailableBackend final : public archive_detail::Backend {
public:
    explicit UnavailableBackend(std::string refusal) : refusal_(std::move(refusal)) {}
    int List(archive_detail::Listing&, std::string* reason) override { return Refuse(reason); }
    int Read(const ArchivePage&, const archive_detail::PageRecord&, std::vector<uint8_t>&, std::string* reason) override
    {
        return Refuse(reason);
    }
    bool Serial() const override { return false; }

private:
    int Refuse(std::string* reason) const
    {
        if (reason)
            *reason = refusal_;
        return 0;
    }
    std::string refusal_;
};

}  // namespace

int DecodeAvifBuffer(const uint8_t* data, size_t size, CDibImage& page, int& grey, std::string* reason)
{
    const CodecTable* t = Table<CodecModule::Avif>(reason);
    return t ? t->decodeAvif(data, size, page, grey, reason) : 0;
}

int MeasureAvifBuffer(const uint8_t* data, size_t size, int& width, int& height)
{
    const CodecTable* t = Table<CodecModule::Avif>(nullptr);
    return t ? t->measureAvif(data, size, width, height) : 0;
}

int WriteAvifFile(const std::string& path, CDibImage& page, int grey, int quality, std::string* reason)
{
    const CodecTable* t = Table<CodecModule::Avif>(reason);
    return t ? t->writeAvif(path, page, grey, quality, reason) : 0;
}

int DecodeHeifBuffer(const uint8_t* data, size_t size, CDibImage& page, int& grey, std::string* reason)
{
    const CodecTable* t = Table<CodecModule::Heif>(reason);
    return t ? t->decodeHeif(data, size, page, grey, reason) : 0;
}

int MeasureHeifBuffer(const uint8_t* data, size_t size, int& width, int& height)
{
    const CodecTable* t = Table<CodecModule::Heif>(nullptr);
    return t ? t->measureHeif(data, size, width, height) : 0;
}

int DecodeJxlBuffer(const uint8_t* data, size_t size, CDibImage& page, int& grey, std::string* reason)
{
    const CodecTable* t = Table<CodecModule::Jxl>(reason);
    return t ? t->decodeJxl(data, size, page, grey, reason) : 0;
}

int MeasureJxlBuffer(const uint8_t* data, size_t size, int& width, int& height)
{
    const CodecTable* t = Table<CodecModule::Jxl>(nullptr);
    return t ? t->measureJxl(data, size, width, height) : 0;
}

int WriteJxlFile(const std::string& path, const CDibImage& page, int grey, int quality, int dpi, std::string* reason)
{
    const CodecTable* t = Table<CodecModule::Jxl>(reason);
    return t ? t->writeJxl(path, page, grey, quality, dpi, reason) : 0;
}

int RecompressJpegToJxlFile(const std::string& path, const uint8_t* jpeg, size_t size, std::string* reason)
{
    const CodecTable* t = Table<CodecModule::Jxl>(reason);
    return t ? t->recompressJpegToJxl(path, jpeg, size, reason) : 0;
}

int ReconstructJpegFromJxl(const uint8_t* data, size_t size, std::vector<uint8_t>& jpeg)
{
    const CodecTable* t = Table<CodecModule::Jxl>(nullptr);
    return t ? t->reconstructJpegFromJxl(data, size, jpeg) : 0;
}

int DecodeMetafileBuffer(const uint8_t* data, size_t size, CDibImage& page, int& grey, std::string* reason)
{
    const CodecTable* t = Table<CodecModule::Metafile>(reason);
    return t ? t->decodeMetafile(data, size, page, grey, reason) : 0;
}

namespace archive_detail {

std::unique_ptr<Backend> MakePdfBackend(const ByteSource& source, const ArchiveLimits& limits, int dpi)
{
    std::string refusal;
    const CodecTable* t = Table<CodecModule::Pdf>(&refusal);
    if (!t)
        return std::make_unique<UnavailableBackend>(std::move(refusal));
    return t->makePdfBackend(source, limits, dpi);
}

}  // namespace archive_detail
}  // namespace tintora
