// A codec module (tintora-avif.so, ...): the codecs of one library family,
// handed to the program as a table (codec_table.h). The build makes one
// module per family from this file, naming the family with one of the
// TINTORA_CODEC_MODULE_* definitions.

#include "codecs/codec_table.h"

namespace {

tintora::CodecTable MakeTable()
{
    tintora::CodecTable t{};
    t.version = tintora::kCodecTableVersion;
    t.size = sizeof(tintora::CodecTable);
#if defined(TINTORA_CODEC_MODULE_AVIF)
    t.decodeAvif = tintora::DecodeAvifBuffer;
    t.measureAvif = tintora::MeasureAvifBuffer;
    t.writeAvif = tintora::WriteAvifFile;
#elif defined(TINTORA_CODEC_MODULE_HEIF)
    t.decodeHeif = tintora::DecodeHeifBuffer;
    t.measureHeif = tintora::MeasureHeifBuffer;
#elif defined(TINTORA_CODEC_MODULE_JXL)
    t.decodeJxl = tintora::DecodeJxlBuffer;
    t.measureJxl = tintora::MeasureJxlBuffer;
    t.writeJxl = tintora::WriteJxlFile;
    t.recompressJpegToJxl = tintora::RecompressJpegToJxlFile;
    t.reconstructJpegFromJxl = tintora::ReconstructJpegFromJxl;
#elif defined(TINTORA_CODEC_MODULE_METAFILE)
    t.decodeMetafile = tintora::DecodeMetafileBuffer;
#elif defined(TINTORA_CODEC_MODULE_PDF)
    t.makePdfBackend = tintora::archive_detail::MakePdfBackend;
#else
#error "which codec module: define one of TINTORA_CODEC_MODULE_AVIF, _HEIF, _JXL, _METAFILE, _PDF"
#endif
    return t;
}

const tintora::CodecTable kTable = MakeTable();

}  // namespace

extern "C" __attribute__((visibility("default"))) const tintora::CodecTable* tintora_codec_table()
{
    return &kTable;
}
