// tintora-codecs.so: the codecs with large libraries, handed to the program
// as one table (codec_table.h).

#include "codecs/codec_table.h"

namespace {

const tintora::CodecTable kTable{
    .version = tintora::kCodecTableVersion,
    .size = sizeof(tintora::CodecTable),
    .decodeAvif = tintora::DecodeAvifBuffer,
    .measureAvif = tintora::MeasureAvifBuffer,
    .writeAvif = tintora::WriteAvifFile,
    .decodeHeif = tintora::DecodeHeifBuffer,
    .measureHeif = tintora::MeasureHeifBuffer,
    .decodeJxl = tintora::DecodeJxlBuffer,
    .measureJxl = tintora::MeasureJxlBuffer,
    .writeJxl = tintora::WriteJxlFile,
    .recompressJpegToJxl = tintora::RecompressJpegToJxlFile,
    .reconstructJpegFromJxl = tintora::ReconstructJpegFromJxl,
    .decodeMetafile = tintora::DecodeMetafileBuffer,
    .makePdfBackend = tintora::archive_detail::MakePdfBackend,
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const tintora::CodecTable* tintora_codec_table()
{
    return &kTable;
}
