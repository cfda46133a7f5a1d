#pragma once

// The functions tintora-codecs.so carries (the codecs with large libraries),
// as one table the module hands to the program that loads it. The program and
// the module are built together; `version` and `size` refuse a module from
// another build.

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
inline constexpr uint32_t kCodecTableVersion = 1;

// The module's one exported symbol: extern "C" const CodecTable* <this name>().
inline constexpr const char* kCodecTableEntry = "tintora_codec_table";

// The module's file name, looked for beside the program and then in the
// installed library folder.
inline constexpr const char* kCodecModuleName = "tintora-codecs.so";

}  // namespace tintora
