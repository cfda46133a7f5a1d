#include "formats/heif_boxes.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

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

namespace {

struct Item {
    uint32_t id = 0;
    bool picture = false;
    bool derived = false;  // "grid", "iden" or "iovl"
};

struct Reference {
    uint32_t from = 0, to = 0;
};

// The items `iinf` declares: their ids and whether their type is a picture.
// `clean` is cleared when a box in it is not an `infe` that can be read.
std::vector<Item> DeclaredItems(const Box& iinf, bool& clean)
{
    std::vector<Item> items;
    const size_t length = static_cast<size_t>(iinf.next - iinf.body);
    if (length < 6)
        return items;
    // A full box, then the entry count in 16 bits (version 0) or 32.
    const uint8_t* first = iinf.body + (iinf.body[0] == 0 ? 6 : 8);
    if (first > iinf.next)
        return items;
    Box infe;
    const uint8_t* at = first;
    for (; ReadBox(at, iinf.next, infe); at = infe.next) {
        if (!IsType(infe.type, "infe")) {
            clean = false;
            continue;
        }
        const size_t n = static_cast<size_t>(infe.next - infe.body);
        const uint8_t version = n > 0 ? infe.body[0] : 0;
        Item item;
        const uint8_t* type = nullptr;
        if (version == 2 && n >= 12) {
            item.id = ReadBe16(infe.body + 4);
            type = infe.body + 8;
        } else if (version == 3 && n >= 14) {
            item.id = ReadBe32(infe.body + 4);
            type = infe.body + 10;
        } else if (n >= 6) {
            item.id = ReadBe16(infe.body + 4);
        } else {
            clean = false;
            continue;
        }
        if (type) {
            // libheif 1.15's own list: it has no picture for a "jpeg" item.
            item.picture = IsAnyOf(type, {"hvc1", "av01", "grid", "iden", "iovl"});
            item.derived = IsAnyOf(type, {"grid", "iden", "iovl"});
        }
        items.push_back(item);
    }
    if (at != iinf.next)
        clean = false;
    return items;
}

// The `dimg` references of `iref`: each derived picture and one of its
// sources. `clean` is cleared when a reference box cannot be read whole.
std::vector<Reference> Derivations(const Box& iref, bool& clean)
{
    std::vector<Reference> refs;
    if (iref.next - iref.body < 4)
        return refs;
    const bool wide = iref.body[0] != 0;  // version 1: 32-bit item ids
    const size_t idBytes = wide ? 4 : 2;
    Box ref;
    const uint8_t* at = iref.body + 4;
    for (; ReadBox(at, iref.next, ref); at = ref.next) {
        const size_t n = static_cast<size_t>(ref.next - ref.body);
        if (n < idBytes + 2 || idBytes + 2 + idBytes * size_t{ReadBe16(ref.body + idBytes)} > n) {
            clean = false;
            continue;
        }
        if (!IsType(ref.type, "dimg"))
            continue;
        const uint32_t from = wide ? ReadBe32(ref.body) : ReadBe16(ref.body);
        const size_t count = ReadBe16(ref.body + idBytes);
        for (size_t i = 0; i < count && idBytes + 2 + (i + 1) * idBytes <= n; ++i) {
            const uint8_t* p = ref.body + idBytes + 2 + i * idBytes;
            refs.push_back({from, wide ? ReadBe32(p) : ReadBe16(p)});
        }
    }
    if (at != iref.next)
        clean = false;
    return refs;
}

}  // namespace

bool DerivationsComplete(const uint8_t* data, size_t size)
{
    if (!data)
        return true;
    // libheif goes by the last top-level `meta` box and these checks by the
    // first; a file with two is refused rather than judged by the wrong one.
    int metas = 0;
    Box top;
    for (const uint8_t* at = data; ReadBox(at, data + size, top); at = top.next)
        if (IsType(top.type, "meta") && ++metas > 1)
            return false;
    Box meta, pitm, iinf, iref;
    if (!FindChild(data, data + size, "meta", meta) || meta.next - meta.body < 4)
        return true;
    const uint8_t* children = meta.body + 4;
    if (!FindChild(children, meta.next, "iref", iref) || !FindChild(children, meta.next, "pitm", pitm) ||
        !FindChild(children, meta.next, "iinf", iinf))
        return true;  // nothing derived, or libheif refuses the file itself
    const size_t pitmLength = static_cast<size_t>(pitm.next - pitm.body);
    if (pitmLength < 6)
        return true;
    const uint32_t primary = pitm.body[0] == 0 ? ReadBe16(pitm.body + 4)
                             : pitmLength >= 8 ? ReadBe32(pitm.body + 4)
                                               : 0;
    bool clean = true;
    std::vector<Item> items = DeclaredItems(iinf, clean);
    std::vector<Reference> refs = Derivations(iref, clean);
    // Sorted, so that a grid of thousands of tiles costs n log n, not n².
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.id < b.id; });
    std::sort(refs.begin(), refs.end(), [](const Reference& a, const Reference& b) { return a.from < b.from; });
    auto isPicture = [&items](uint32_t id) {
        const auto it =
            std::lower_bound(items.begin(), items.end(), id, [](const Item& item, uint32_t v) { return item.id < v; });
        return it != items.end() && it->id == id && it->picture;
    };
    // A derived primary picture in a file whose items or references cannot
    // all be read: what libheif makes of them is not what is read here.
    if (!clean) {
        for (const Item& item : items)
            if (item.id == primary && item.derived)
                return false;
        if (std::none_of(items.begin(), items.end(), [primary](const Item& item) { return item.id == primary; }))
            return false;
    }
    // Every picture the primary one is made from, however deep; each item's
    // references are followed once.
    std::vector<uint32_t> pending = {primary};
    std::set<uint32_t> seen;
    while (!pending.empty()) {
        const uint32_t id = pending.back();
        pending.pop_back();
        if (!seen.insert(id).second)
            continue;
        auto first =
            std::lower_bound(refs.begin(), refs.end(), id, [](const Reference& r, uint32_t v) { return r.from < v; });
        for (; first != refs.end() && first->from == id; ++first) {
            if (!isPicture(first->to))
                return false;
            pending.push_back(first->to);
        }
    }
    return true;
}

namespace {

// Bits of a NAL unit's payload, emulation prevention bytes (00 00 03) left out.
class BitReader {
public:
    BitReader(const uint8_t* data, size_t size)
    {
        bytes_.reserve(size);
        int zeros = 0;
        for (size_t i = 0; i < size; ++i) {
            if (zeros >= 2 && data[i] == 3) {
                zeros = 0;
                continue;
            }
            zeros = data[i] == 0 ? zeros + 1 : 0;
            bytes_.push_back(data[i]);
        }
    }

    // The next `n` (at most 32) bits; false once past the end.
    bool Bits(int n, uint32_t& v)
    {
        v = 0;
        for (int i = 0; i < n; ++i) {
            if (pos_ >= 8 * bytes_.size())
                return false;
            v = v << 1 | ((bytes_[pos_ / 8] >> (7 - pos_ % 8)) & 1);
            ++pos_;
        }
        return true;
    }
    bool Skip(size_t n)
    {
        pos_ += n;
        return pos_ <= 8 * bytes_.size();
    }
    // Unsigned Exp-Golomb; values above 32 bits are refused.
    bool Golomb(uint32_t& v)
    {
        int zeros = 0;
        uint32_t bit = 0;
        while (Bits(1, bit) && bit == 0)
            if (++zeros > 31)
                return false;
        if (bit != 1)
            return false;
        uint32_t rest = 0;
        if (!Bits(zeros, rest))
            return false;
        v = (uint32_t{1} << zeros) - 1 + rest;
        return true;
    }

private:
    std::vector<uint8_t> bytes_;
    size_t pos_ = 0;
};

// pic_width_in_luma_samples and pic_height_in_luma_samples of an SPS NAL
// unit (its two-byte header included).
bool SpsSize(const uint8_t* nal, size_t size, uint32_t& width, uint32_t& height)
{
    if (size < 3)
        return false;
    BitReader r(nal + 2, size - 2);
    uint32_t v = 0, subLayers = 0;
    if (!r.Bits(4, v) || !r.Bits(3, subLayers) || !r.Skip(1))
        return false;
    // profile_tier_level: the general profile and level, then the sub-layers'.
    if (!r.Skip(96))
        return false;
    bool profile[8] = {}, level[8] = {};
    for (uint32_t i = 0; i < subLayers; ++i) {
        uint32_t p = 0, l = 0;
        if (!r.Bits(1, p) || !r.Bits(1, l))
            return false;
        profile[i] = p != 0;
        level[i] = l != 0;
    }
    if (subLayers > 0 && !r.Skip(2 * (8 - subLayers)))
        return false;
    for (uint32_t i = 0; i < subLayers; ++i)
        if ((profile[i] && !r.Skip(88)) || (level[i] && !r.Skip(8)))
            return false;
    uint32_t chroma = 0;
    if (!r.Golomb(v) || !r.Golomb(chroma))
        return false;
    if (chroma == 3 && !r.Skip(1))
        return false;
    return r.Golomb(width) && r.Golomb(height);
}

}  // namespace

namespace {

// Reads an unsigned field of 0, 4 or 8 bytes; false past `end`.
bool ReadSized(const uint8_t*& p, const uint8_t* end, int bytes, uint64_t& v)
{
    if (bytes != 0 && bytes != 4 && bytes != 8)
        return false;
    if (end - p < bytes)
        return false;
    v = bytes == 4 ? ReadBe32(p) : bytes == 8 ? ReadBe64(p) : 0;
    p += bytes;
    return true;
}

// The output sizes of every `grid` item and the canvas sizes of every `iovl`
// item (libheif allocates the whole picture by them, whatever `ispe` says),
// their data found through `iloc` in the file or in `idat`. False when such
// an item's data cannot be found.
bool GridSizes(const uint8_t* data, size_t size, std::vector<std::pair<uint64_t, uint64_t>>& sizes)
{
    Box meta, iinf, iloc, idat;
    if (!FindChild(data, data + size, "meta", meta) || meta.next - meta.body < 4)
        return true;
    const uint8_t* children = meta.body + 4;
    if (!FindChild(children, meta.next, "iinf", iinf))
        return true;
    std::vector<uint32_t> grids, overlays;
    {
        Box infe;
        const uint8_t* first = iinf.body + (iinf.next - iinf.body >= 1 && iinf.body[0] == 0 ? 6 : 8);
        for (const uint8_t* at = first; first <= iinf.next && ReadBox(at, iinf.next, infe); at = infe.next) {
            const size_t n = static_cast<size_t>(infe.next - infe.body);
            if (!IsType(infe.type, "infe") || n < 12)
                continue;
            const uint8_t* type = infe.body[0] == 2              ? infe.body + 8
                                  : infe.body[0] == 3 && n >= 14 ? infe.body + 10
                                                                 : nullptr;
            if (!type)
                continue;
            const uint32_t id = infe.body[0] == 2 ? ReadBe16(infe.body + 4) : ReadBe32(infe.body + 4);
            if (IsType(type, "grid"))
                grids.push_back(id);
            else if (IsType(type, "iovl"))
                overlays.push_back(id);
        }
    }
    if (grids.empty() && overlays.empty())
        return true;
    if (!FindChild(children, meta.next, "iloc", iloc))
        return false;
    const bool haveIdat = FindChild(children, meta.next, "idat", idat);
    const uint8_t* p = iloc.body;
    const uint8_t* end = iloc.next;
    if (end - p < 6)
        return false;
    const int version = p[0];
    const int offsetSize = p[4] >> 4, lengthSize = p[4] & 15, baseSize = p[5] >> 4;
    const int indexSize = version >= 1 ? p[5] & 15 : 0;
    p += 6;
    uint64_t count = 0;
    if (!ReadSized(p, end, version < 2 ? 0 : 4, count))
        return false;
    if (version < 2) {
        if (end - p < 2)
            return false;
        count = ReadBe16(p);
        p += 2;
    }
    size_t found = 0;
    for (uint64_t i = 0; i < count; ++i) {
        uint64_t id = 0, base = 0, extents = 0;
        int method = 0;
        if (version < 2) {
            if (end - p < 2)
                return false;
            id = ReadBe16(p);
            p += 2;
        } else if (!ReadSized(p, end, 4, id)) {
            return false;
        }
        if (version >= 1) {
            if (end - p < 2)
                return false;
            method = p[1] & 15;
            p += 2;
        }
        if (end - p < 2)
            return false;
        p += 2;  // data_reference_index
        if (!ReadSized(p, end, baseSize, base) || end - p < 2)
            return false;
        extents = ReadBe16(p);
        p += 2;
        uint64_t firstOffset = 0;
        for (uint64_t e = 0; e < extents; ++e) {
            uint64_t index = 0, offset = 0, length = 0;
            if ((indexSize && !ReadSized(p, end, indexSize, index)) || !ReadSized(p, end, offsetSize, offset) ||
                !ReadSized(p, end, lengthSize, length))
                return false;
            if (e == 0)
                firstOffset = offset;
        }
        const bool grid = std::find(grids.begin(), grids.end(), id) != grids.end();
        const bool overlay = std::find(overlays.begin(), overlays.end(), id) != overlays.end();
        if ((!grid && !overlay) || extents == 0)
            continue;
        // The grid's description: version, flags (bit 0: 32-bit sides), rows and
        // columns less one, then the output width and height. The overlay's:
        // version, flags (the same bit), four 16-bit background samples, then
        // the canvas width and height.
        const uint8_t* from = nullptr;
        size_t left = 0;
        if (method == 0 && base + firstOffset < size) {
            from = data + base + firstOffset;
            left = static_cast<size_t>(size - (base + firstOffset));
        } else if (method == 1 && haveIdat && base + firstOffset < static_cast<uint64_t>(idat.next - idat.body)) {
            from = idat.body + base + firstOffset;
            left = static_cast<size_t>(idat.next - from);
        } else {
            return false;
        }
        const bool wide = left >= 2 && (from[1] & 1);
        const size_t at = grid ? 4 : 10;
        if (left < at + (wide ? 8u : 4u))
            return false;
        sizes.emplace_back(wide ? ReadBe32(from + at) : ReadBe16(from + at),
                           wide ? ReadBe32(from + at + 4) : ReadBe16(from + at + 2));
        ++found;
    }
    return found >= grids.size() + overlays.size();
}

}  // namespace

CodedSizes CheckCodedSizes(const uint8_t* data, size_t size)
{
    Box ipco, box;
    if (!FindProperties(data, size, ipco))
        return CodedSizes::Allowed;  // no properties: libheif refuses the file itself
    // The largest sides any `ispe` declares, with the coding blocks' padding.
    constexpr uint64_t kPadding = 64;
    uint64_t maxW = 0, maxH = 0;
    for (const uint8_t* at = ipco.body; ReadBox(at, ipco.next, box); at = box.next)
        if (IsType(box.type, "ispe") && box.next - box.body >= 12) {
            maxW = std::max<uint64_t>(maxW, ReadBe32(box.body + 4));
            maxH = std::max<uint64_t>(maxH, ReadBe32(box.body + 8));
        }
    std::vector<std::pair<uint64_t, uint64_t>> grids;
    if (!GridSizes(data, size, grids))
        return CodedSizes::Bad;
    for (const auto& [gw, gh] : grids) {
        if (!PageSizeAllowed(static_cast<int64_t>(std::min<uint64_t>(gw, INT32_MAX)),
                             static_cast<int64_t>(std::min<uint64_t>(gh, INT32_MAX))))
            return CodedSizes::TooLarge;
        if (gw > maxW || gh > maxH)
            return CodedSizes::Bad;
    }
    for (const uint8_t* at = ipco.body; ReadBox(at, ipco.next, box); at = box.next) {
        if (!IsType(box.type, "hvcC"))
            continue;
        // 22 bytes of configuration, the number of arrays, then each array:
        // its NAL unit type, a count, and units each after a 16-bit length.
        const uint8_t* p = box.body + 23;
        if (p > box.next)
            return CodedSizes::Bad;
        const size_t arrays = box.body[22];
        bool found = false;
        for (size_t a = 0; a < arrays; ++a) {
            if (box.next - p < 3)
                return CodedSizes::Bad;
            const int type = p[0] & 0x3F;
            const size_t units = ReadBe16(p + 1);
            p += 3;
            for (size_t u = 0; u < units; ++u) {
                if (box.next - p < 2)
                    return CodedSizes::Bad;
                const size_t length = ReadBe16(p);
                p += 2;
                if (static_cast<size_t>(box.next - p) < length)
                    return CodedSizes::Bad;
                if (type == 33) {
                    uint32_t w = 0, h = 0;
                    if (!SpsSize(p, length, w, h))
                        return CodedSizes::Bad;
                    if (!PageSizeAllowed(w, h))
                        return CodedSizes::TooLarge;
                    if (w > maxW + kPadding || h > maxH + kPadding)
                        return CodedSizes::Bad;
                    found = true;
                }
                p += length;
            }
        }
        if (!found)
            return CodedSizes::Bad;
    }
    return CodedSizes::Allowed;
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
