#include "formats/heif_boxes.h"

#include <cstring>

#include "formats/format_registry.h"
#include "image/limits.h"
#include "util/byte_order.h"

namespace tintora {

namespace {

bool IsType(const uint8_t* p, const char* type)
{
    return std::memcmp(p, type, 4) == 0;
}

bool IsAnyOf(const uint8_t* p, std::initializer_list<const char*> types)
{
    for (const char* t : types)
        if (IsType(p, t))
            return true;
    return false;
}

// One box within [begin, end): its type and body. Boxes of size 0 run to the
// end; 64-bit sizes are read; a box that would reach past `end` is cut to it.
struct Box {
    const uint8_t* type = nullptr;
    const uint8_t* body = nullptr;
    const uint8_t* next = nullptr;
};

bool ReadBox(const uint8_t* at, const uint8_t* end, Box& box)
{
    const size_t left = static_cast<size_t>(end - at);
    if (left < 8)
        return false;
    uint64_t size = ReadBe32(at);
    size_t header = 8;
    if (size == 1) {
        if (left < 16)
            return false;
        size = ReadBe64(at + 8);
        header = 16;
    } else if (size == 0) {
        size = left;
    }
    if (size < header)
        return false;
    box.type = at + 4;
    box.body = at + header;
    box.next = size > left ? end : at + size;
    return true;
}

// The first child of type `type` among the boxes in [begin, end).
bool FindChild(const uint8_t* begin, const uint8_t* end, const char* type, Box& found)
{
    // Every box is at least 8 bytes, so the walk ends after size / 8 steps.
    Box box;
    for (const uint8_t* at = begin; ReadBox(at, end, box); at = box.next) {
        if (IsType(box.type, type)) {
            found = box;
            return true;
        }
    }
    return false;
}

}  // namespace

int SniffHeifFamily(const uint8_t* data, size_t size)
{
    if (!data || size < 16 || !IsType(data + 4, "ftyp"))
        return 0;
    const uint8_t* major = data + 8;
    if (IsAnyOf(major, {"avif", "avis"}))
        return FORMAT_AVIF;
    if (IsAnyOf(major, {"heic", "heix", "hevc", "hevx", "heim", "heis"}))
        return FORMAT_HEIF;
    if (!IsAnyOf(major, {"mif1", "msf1"}))
        return 0;
    // The compatible brands follow the minor version, up to the box's end.
    const uint32_t boxSize = ReadBe32(data);
    const size_t end = boxSize >= 16 && boxSize <= size ? boxSize : size;
    for (size_t at = 16; at + 4 <= end; at += 4)
        if (IsAnyOf(data + at, {"avif", "avis"}))
            return FORMAT_AVIF;
    return FORMAT_HEIF;
}

namespace {

// The item property container `ipco` of the file's `meta` box.
bool FindProperties(const uint8_t* data, size_t size, Box& ipco)
{
    if (!data)
        return false;
    const uint8_t* end = data + size;
    Box meta, iprp;
    if (!FindChild(data, end, "meta", meta) || meta.next - meta.body < 4)
        return false;
    // `meta` is a full box: version and flags before its children.
    return FindChild(meta.body + 4, meta.next, "iprp", iprp) && FindChild(iprp.body, iprp.next, "ipco", ipco);
}

}  // namespace

bool HasTransformProperty(const uint8_t* data, size_t size)
{
    Box ipco, box;
    if (!FindProperties(data, size, ipco))
        return false;
    for (const uint8_t* at = ipco.body; ReadBox(at, ipco.next, box); at = box.next)
        if (IsAnyOf(box.type, {"irot", "imir"}))
            return true;
    return false;
}

bool DeclaresPictureAboveLimit(const uint8_t* data, size_t size)
{
    Box ipco, box;
    if (!FindProperties(data, size, ipco))
        return false;
    for (const uint8_t* at = ipco.body; ReadBox(at, ipco.next, box); at = box.next) {
        // A full box: version and flags, then the width and the height.
        if (IsType(box.type, "ispe") && box.next - box.body >= 12 &&
            !PageSizeAllowed(ReadBe32(box.body + 4), ReadBe32(box.body + 8)))
            return true;
    }
    return false;
}

bool AllPicturesMonochrome(const uint8_t* data, size_t size)
{
    Box ipco, box;
    if (!FindProperties(data, size, ipco))
        return false;
    int pictures = 0;
    for (const uint8_t* at = ipco.body; ReadBox(at, ipco.next, box); at = box.next) {
        const size_t length = static_cast<size_t>(box.next - box.body);
        bool mono = false;
        if (IsType(box.type, "hvcC")) {
            // chroma_format_idc, the low two bits of byte 16: 0 is 4:0:0.
            if (length < 17)
                return false;
            mono = (box.body[16] & 3) == 0;
        } else if (IsType(box.type, "av1C")) {
            // The monochrome flag of the third byte.
            if (length < 3)
                return false;
            mono = (box.body[2] & 0x10) != 0;
        } else {
            continue;
        }
        if (!mono)
            return false;
        ++pictures;
    }
    return pictures > 0;
}

}  // namespace tintora
