#pragma once

// The functions the codec modules carry (the codecs with large libraries),
// as one table each module hands to the program that loads it, with its own
// functions filled in and the others null. The program and the modules are
// built together; `version` and `size` refuse a module from another build.

#include <cstddef>
#include <cstdint>

#include "archive/archive_backend.h"
#include "formats/avif.h"
#include "formats/heif.h"
#include "formats/jxl.h"
#include "formats/metafile.h"

namespace tintora {

struct CodecTable {
    uint32_t version;
    uint32_t size;  // sizeof(CodecTable)
    decltype(&DecodeAvifBuffer) decodeAvif;
    decltype(&MeasureAvifBuffer) measureAvif;
    decltype(&WriteAvifFile) writeAvif;
    decltype(&DecodeHeifBuffer) decodeHeif;
    decltype(&MeasureHeifBuffer) measureHeif;
    decltype(&DecodeJxlBuffer) decodeJxl;
    decltype(&MeasureJxlBuffer) measureJxl;
    decltype(&WriteJxlFile) writeJxl;
    decltype(&RecompressJpegToJxlFile) recompressJpegToJxl;
    decltype(&ReconstructJpegFromJxl) reconstructJpegFromJxl;
    decltype(&DecodeMetafileBuffer) decodeMetafile;
    decltype(&archive_detail::MakePdfBackend) makePdfBackend;
};

// Raised whenever the table or any signature in it changes.
inline constexpr uint32_t kCodecTableVersion = 2;

// A module's one exported symbol: extern "C" const CodecTable* <this name>().
inline constexpr const char* kCodecTableEntry = "tintora_codec_table";

// One module per library family, so that a page loads only its own codec's
// libraries. Their file names, looked for beside the program and then in the
// installed library folder, are those of kCodecModuleNames.
enum class CodecModule { Avif, Heif, Jxl, Metafile, Pdf };
inline constexpr int kCodecModuleCount = 5;
inline constexpr const char* kCodecModuleNames[kCodecModuleCount] = {
    "tintora-avif.so", "tintora-heif.so", "tintora-jxl.so", "tintora-metafile.so", "tintora-pdf.so"};

}  // namespace tintora
